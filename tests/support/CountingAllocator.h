#pragma once

// Counts heap allocations made by the current thread while a CountAllocations object
// lives. Include in exactly one file of a test executable with
// VELMORA_DEFINE_COUNTING_ALLOCATOR defined there: it replaces the global operator new
// and delete for the whole executable (they forward to malloc and free).

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace counting {
inline thread_local bool active = false;
inline thread_local long allocations = 0;
inline thread_local long frees = 0;
} // namespace counting

class CountAllocations {
public:
    CountAllocations()
    {
        counting::allocations = 0;
        counting::frees = 0;
        counting::active = true;
    }
    ~CountAllocations() { counting::active = false; }
    long allocations() const { return counting::allocations; }
    long frees() const { return counting::frees; }
};

#ifdef VELMORA_DEFINE_COUNTING_ALLOCATOR
void* operator new(std::size_t size)
{
    if (counting::active)
        ++counting::allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting::active)
        ++counting::allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept
{
    if (p && counting::active)
        ++counting::frees;
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
#endif
