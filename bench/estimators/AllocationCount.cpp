#include "AllocationCount.h"

#include <cstdlib>
#include <new>

// In a file of its own, so that the replaced operators are never inlined
// into their callers.
namespace {
long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

long AllocationCount() { return allocations; }
