// The region of a kernel file that is compiled for one instruction set,
// between TOLMARIN_ISA_BEGIN("avx2,fma") and TOLMARIN_ISA_END: every
// function defined there may use it, and the caller checks the processor
// first (signif_kernels). Headers stay above the region, at the baseline,
// so that no inline function of theirs is compiled for it.
#pragma once

#define TOLMARIN_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define TOLMARIN_ISA_BEGIN(isa_name)                                                                 \
    TOLMARIN_PRAGMA(clang attribute push(__attribute__((target(isa_name))), apply_to = function))
#define TOLMARIN_ISA_END TOLMARIN_PRAGMA(clang attribute pop)
#else
#define TOLMARIN_ISA_BEGIN(isa_name)                                                                 \
    TOLMARIN_PRAGMA(GCC push_options) TOLMARIN_PRAGMA(GCC target(isa_name))
#define TOLMARIN_ISA_END TOLMARIN_PRAGMA(GCC pop_options)
#endif
