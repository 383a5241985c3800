// Replaces the global operator new and delete for the benchmark binary so it can count
// allocations. It lives in its own file so the compiler never sees a replaced operator delete
// next to an inlined allocation.

#include "bench/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vellomar::bench {

namespace {

std::atomic<std::size_t> count{0};

}  // namespace

std::size_t allocations() {
    return count.load(std::memory_order_relaxed);
}

void count_allocation() {
    count.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vellomar::bench

void* operator new(std::size_t size) {
    vellomar::bench::count_allocation();
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    std::abort();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
