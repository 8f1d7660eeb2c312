#include "Platform/Cpu/VectorState.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Cpu {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// Only this function is built for AVX; it runs only where the processor has it.
__attribute__((target("avx"))) void zeroUpperHalves()
{
    _mm256_zeroupper();
}

const bool HasAvx = __builtin_cpu_supports("avx");

} // namespace

void clearWideVectorState()
{
    if (HasAvx)
        zeroUpperHalves();
}

#else

void clearWideVectorState() {}

#endif

} // namespace Cpu
