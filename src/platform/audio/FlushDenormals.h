#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

// Denormals cost dozens of cycles each in decaying filters, reverb tails and envelopes:
// flush them to zero while this object lives, and put the caller's mode back afterwards.
// Scopes nest, so a block that flushes for itself gives the same samples whether its
// caller already flushes (the live callback) or not (an offline render).
class FlushDenormals {
public:
    FlushDenormals()
    {
#if defined(__x86_64__) || defined(__i386__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040); // flush-to-zero and denormals-are-zero
#elif defined(__aarch64__)
        asm volatile("mrs %0, fpcr" : "=r"(saved_));
        const uint64_t ftz = saved_ | (uint64_t(1) << 24);
        asm volatile("msr fpcr, %0" : : "r"(ftz));
#endif
    }
    ~FlushDenormals()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_setcsr(saved_);
#elif defined(__aarch64__)
        asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
#if defined(__aarch64__)
    uint64_t saved_ = 0;
#else
    unsigned saved_ = 0;
#endif
};
