#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vellomar {

// An error with a message written for a diagnostics line.
struct Error {
    std::string message;
};

template <typename E>
class Unexpected {
public:
    explicit Unexpected(E error) : m_error(std::move(error)) {}

    const E& error() const& { return m_error; }

    E&& error() && { return std::move(m_error); }

private:
    E m_error;
};

template <typename E>
Unexpected(E) -> Unexpected<E>;

namespace detail {

[[noreturn]] inline void bad_result_access(const Error& error) {
    std::fprintf(stderr, "value() called on an error result: %s\n", error.message.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace detail

// A stand-in for std::expected<T, Error> with the same member names, so it can become an alias
// of it once the toolchain ships one. Calling value() on an error ends the program.
template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}  // NOLINT

    Result(Unexpected<Error> error)  // NOLINT
        : m_storage(std::in_place_index<1>, std::move(error).error()) {}

    bool has_value() const { return m_storage.index() == 0; }

    explicit operator bool() const { return has_value(); }

    T& value() & {
        check();
        return std::get<0>(m_storage);
    }

    const T& value() const& {
        check();
        return std::get<0>(m_storage);
    }

    T&& value() && {
        check();
        return std::get<0>(std::move(m_storage));
    }

    const Error& error() const { return std::get<1>(m_storage); }

    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(m_storage) : static_cast<T>(std::forward<U>(fallback));
    }

    T& operator*() & { return value(); }

    const T& operator*() const& { return value(); }

    T* operator->() { return &value(); }

    const T* operator->() const { return &value(); }

private:
    void check() const {
        if (!has_value()) {
            detail::bad_result_access(std::get<1>(m_storage));
        }
    }

    std::variant<T, Error> m_storage;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default;

    Result(Unexpected<Error> error) : m_error(std::move(error).error()), m_ok(false) {}  // NOLINT

    bool has_value() const { return m_ok; }

    explicit operator bool() const { return m_ok; }

    void value() const {
        if (!m_ok) {
            detail::bad_result_access(m_error);
        }
    }

    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_ok = true;
};

}  // namespace vellomar
