// VEXAL_FORCE_INLINE: inlining the search's inner helpers is not left to the compiler.
#ifndef VEXAL_PF_FORCE_INLINE_H
#define VEXAL_PF_FORCE_INLINE_H

// The search's inner loop is built from small helpers that must be inlined: measured on the
// benchmark maps, with them out of line a search runs 40 % more instructions and takes about
// 1.5 times as long, so they are forced rather than left to the compiler's judgement.
#if defined(_MSC_VER)
#  define VEXAL_FORCE_INLINE __forceinline
#else
#  define VEXAL_FORCE_INLINE inline __attribute__((always_inline))
#endif

#endif
