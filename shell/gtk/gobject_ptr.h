#pragma once

#include <memory>
#include <utility>

#include <glib-object.h>

namespace vellomar::shell::gtk {

// Holds one reference to a GObject. Construction adopts a reference the caller owns (a
// "transfer full" return or a sunk floating one); retain() adds a reference of its own.
template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;

    explicit GObjectPtr(T* adopted) : m_ptr(adopted) {}

    static GObjectPtr retain(T* borrowed) {
        if (borrowed != nullptr) {
            g_object_ref(borrowed);
        }
        return GObjectPtr(borrowed);
    }

    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;

    GObjectPtr(GObjectPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}

    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_ptr, nullptr));
        }
        return *this;
    }

    ~GObjectPtr() { reset(); }

    T* get() const { return m_ptr; }

    explicit operator bool() const { return m_ptr != nullptr; }

    // Gives the reference to the caller.
    [[nodiscard]] T* release() { return std::exchange(m_ptr, nullptr); }

    // Drops the held reference and adopts `adopted`.
    void reset(T* adopted = nullptr) {
        T* old = std::exchange(m_ptr, adopted);
        if (old != nullptr) {
            g_object_unref(old);
        }
    }

private:
    T* m_ptr = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};

// A string from g_malloc kept beyond the current scope.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

}  // namespace vellomar::shell::gtk
