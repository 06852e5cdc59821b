#pragma once
// Hot loops of the rebuild: finding the few interesting bytes in a buffer
// sixteen at a time where the processor allows it.
#include <cstddef>
#include <cstdint>
#ifdef _MSC_VER
#include <intrin.h>
#endif

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TRELLANT_SSE2 1
#endif

namespace trellant::bytescan {

inline int lowestBit(unsigned mask)
{
#ifdef _MSC_VER
    unsigned long i;
    _BitScanForward(&i, mask);
    return int(i);
#else
    return __builtin_ctz(mask);
#endif
}

// The first byte in [p, end) whose value is at most `limit`, or end.
inline const char *findAtMost(const char *p, const char *end, unsigned char limit)
{
#ifdef TRELLANT_SSE2
    const __m128i lim = _mm_set1_epi8(static_cast<char>(limit));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // v <= limit (unsigned) exactly when min(v, limit) == v
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, lim), v));
        if (mask)
            return p + lowestBit(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p<end &&static_cast<unsigned char>(*p)> limit)
        ++p;
    return p;
}

// The first byte in [p, end) equal to a, b or c, or end. Tabs, NULs and the
// other control bytes of odd files stay on the fast path this way.
inline const char *findAnyOf3(const char *p, const char *end, char a, char b, char c)
{
#ifdef TRELLANT_SSE2
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)), _mm_cmpeq_epi8(v, vc));
        const int mask = _mm_movemask_epi8(hit);
        if (mask)
            return p + lowestBit(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && *p != a && *p != b && *p != c)
        ++p;
    return p;
}

// A bit for each of the 16 bytes at p that is `upper` or its lower-case
// letter, the first byte in the lowest bit; p must have 16 bytes.
inline unsigned letterMask16(const char *p, char upper)
{
    const unsigned char lower = static_cast<unsigned char>(upper | 0x20);
#ifdef TRELLANT_SSE2
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(static_cast<char>(lower)))));
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i)
        mask |= unsigned((static_cast<unsigned char>(p[i]) | 0x20) == lower) << i;
    return mask;
#endif
}

} // namespace trellant::bytescan
