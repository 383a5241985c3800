#pragma once

#include <cstddef>

namespace vellomar::bench {

// How many allocations the program has made so far: every call of the global operator new
// (replaced in allocation_counter.cpp) and every call of count_allocation(). Any thread.
std::size_t allocations();

// Counts one allocation made outside operator new (libcurl's malloc callbacks).
void count_allocation();

}  // namespace vellomar::bench
