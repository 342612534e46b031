// MemCopy.cpp: the SSE2 block copies, the SSE4.1 streaming-load copies out of
// write-combined memory, and the index-buffer scans.
//
// Every block loop has one shape: prefetch the source and source + 32, then two 16-byte
// blocks per step with a prefetch 64 bytes ahead, then the odd last block. Loads and
// stores go through the named intrinsics only; pointers are never dereferenced as vector
// types, so unaligned variants are well defined.
#include "tSTD/MemCopy.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#define TSTD_HAVE_SSE2 1
#else
#define TSTD_HAVE_SSE2 0
#endif

namespace tSTD
{
namespace
{
using Byte = unsigned char;

bool IsAligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

#if TSTD_HAVE_SSE2
inline void PrefetchNTA(const Byte* p)
{
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_NTA);
}

// Integer-domain loads and stores.
struct LoadA
{
    static __m128i Do(const Byte* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
};
struct LoadU
{
    static __m128i Do(const Byte* p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
};
struct StoreNT
{
    static void Do(Byte* p, __m128i v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
};
struct StoreU
{
    static void Do(Byte* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};
// Float-domain loads and stores of the SSE loops.
struct LoadPsA
{
    static __m128 Do(const Byte* p) { return _mm_load_ps(reinterpret_cast<const float*>(p)); }
};
struct LoadPsU
{
    static __m128 Do(const Byte* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
};
struct StorePsA
{
    static void Do(Byte* p, __m128 v) { _mm_store_ps(reinterpret_cast<float*>(p), v); }
};
struct StorePsU
{
    static void Do(Byte* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
};

template <class Load, class Store>
inline void BlockLoop(Byte* d, const Byte* s, unsigned long blocks)
{
    if (blocks == 0)
    {
        return;
    }
    PrefetchNTA(s);
    PrefetchNTA(s + 32);
    while (blocks > 1)
    {
        PrefetchNTA(s + 64);
        const auto a = Load::Do(s);
        const auto b = Load::Do(s + 16);
        Store::Do(d, a);
        Store::Do(d + 16, b);
        s += 32;
        d += 32;
        blocks -= 2;
    }
    if (blocks != 0)
    {
        Store::Do(d, Load::Do(s));
    }
}
#else
inline void PrefetchNTA(const Byte*) {}

struct Portable
{
};

template <class Load, class Store>
inline void BlockLoop(Byte* d, const Byte* s, unsigned long blocks)
{
    std::memcpy(d, s, blocks * 16);
}
using LoadA = Portable;
using LoadU = Portable;
using StoreNT = Portable;
using StoreU = Portable;
using LoadPsA = Portable;
using LoadPsU = Portable;
using StorePsA = Portable;
using StorePsU = Portable;
#endif

// Streaming loads need SSE4.1; a caller's level is trusted only as far as the processor
// confirms it, so a wrong level costs speed, never an illegal instruction.
bool HaveStreamingLoads()
{
#if TSTD_HAVE_SSE2 && (defined(__GNUC__) || defined(__clang__))
    static const bool have = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse4.1") != 0;
    }();
    return have;
#else
    return false;
#endif
}

#if TSTD_HAVE_SSE2
__attribute__((target("sse4.1"))) void StreamBlocks64(Byte* d, const Byte* s, unsigned long blocks,
                                                      bool destinationAligned)
{
    __m128i* source = reinterpret_cast<__m128i*>(const_cast<Byte*>(s));
    for (; blocks != 0; --blocks, source += 4, d += 64)
    {
        const __m128i a = _mm_stream_load_si128(source);
        const __m128i b = _mm_stream_load_si128(source + 1);
        const __m128i c = _mm_stream_load_si128(source + 2);
        const __m128i e = _mm_stream_load_si128(source + 3);
        if (destinationAligned)
        {
            _mm_store_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), b);
            _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), c);
            _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), e);
        }
        else
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), c);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), e);
        }
    }
}
#endif

// 64-byte blocks out of write-combined memory: streaming loads where the processor has
// them, ordinary SSE2 loads otherwise.
void CopyBlocks64FromWC(Byte* d, const Byte* s, unsigned long blocks)
{
#if TSTD_HAVE_SSE2
    if (HaveStreamingLoads())
    {
        StreamBlocks64(d, s, blocks, IsAligned16(d));
        return;
    }
    if (IsAligned16(d))
    {
        BlockLoop<LoadA, StoreNT>(d, s, blocks * 4);
    }
    else
    {
        BlockLoop<LoadA, StoreU>(d, s, blocks * 4);
    }
#else
    std::memcpy(d, s, blocks * 64);
#endif
}

template <class T> T ReadUnaligned(const Byte* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
} // namespace

void PrefetchBuffer(const void* address, unsigned long size)
{
    const Byte* p = static_cast<const Byte*>(address);
    for (unsigned long step = 0; step <= size / 32; ++step)
    {
        PrefetchNTA(p + step * 32);
    }
}

void Prefetch(const void* address)
{
    PrefetchNTA(static_cast<const Byte*>(address));
}

void CachelineFlush(const void* address)
{
#if TSTD_HAVE_SSE2
    _mm_clflush(address);
#else
    (void)address;
#endif
}

void FastMemCopy_SSE_movaps_movaps(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadPsA, StorePsA>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                                 blocks);
}
void FastMemCopy_SSE_movaps_movups(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadPsU, StorePsA>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                                 blocks);
}
void FastMemCopy_SSE_movups_movaps(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadPsA, StorePsU>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                                 blocks);
}
void FastMemCopy_SSE_movups_movups(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadPsU, StorePsU>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                                 blocks);
}
void FastMemCopy_SSE2_movntdq_movdqa(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadA, StoreNT>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                              blocks);
}
void FastMemCopy_SSE2_movntdq_movdqu(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadU, StoreNT>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                              blocks);
}
void FastMemCopy_SSE2_movdqu_movdqa(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadA, StoreU>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                             blocks);
}
void FastMemCopy_SSE2_movdqu_movdqu(void* destination, const void* source, unsigned long blocks)
{
    BlockLoop<LoadU, StoreU>(static_cast<Byte*>(destination), static_cast<const Byte*>(source),
                             blocks);
}

void FastMemCopy_SSE(void* destination, const void* source, unsigned long blocks)
{
    const bool sourceAligned = IsAligned16(source);
    if (IsAligned16(destination))
    {
        sourceAligned ? FastMemCopy_SSE_movaps_movaps(destination, source, blocks)
                      : FastMemCopy_SSE_movaps_movups(destination, source, blocks);
    }
    else
    {
        sourceAligned ? FastMemCopy_SSE_movups_movaps(destination, source, blocks)
                      : FastMemCopy_SSE_movups_movups(destination, source, blocks);
    }
}

void FastMemCopy_SSE2(void* destination, const void* source, unsigned long blocks)
{
    const bool sourceAligned = IsAligned16(source);
    if (IsAligned16(destination))
    {
        sourceAligned ? FastMemCopy_SSE2_movntdq_movdqa(destination, source, blocks)
                      : FastMemCopy_SSE2_movntdq_movdqu(destination, source, blocks);
    }
    else
    {
        sourceAligned ? FastMemCopy_SSE2_movdqu_movdqa(destination, source, blocks)
                      : FastMemCopy_SSE2_movdqu_movdqu(destination, source, blocks);
    }
}

void FastMemCopy_MMX(void* destination, const void* source, unsigned long units)
{
    Byte* d = static_cast<Byte*>(destination);
    const Byte* s = static_cast<const Byte*>(source);
#if TSTD_HAVE_SSE2 && defined(__MMX__)
    for (; units >= 4; units -= 4, s += 32, d += 32)
    {
        __m64 a, b, c, e;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + 8, 8);
        std::memcpy(&c, s + 16, 8);
        std::memcpy(&e, s + 24, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + 8, &b, 8);
        std::memcpy(d + 16, &c, 8);
        std::memcpy(d + 24, &e, 8);
    }
    _mm_empty();
#endif
    std::memcpy(d, s, units * 8);
}

void FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqa(void* destination, const void* source)
{
    CopyBlocks64FromWC(static_cast<Byte*>(destination), static_cast<const Byte*>(source), 1);
}

void FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqu(void* destination, const void* source)
{
    CopyBlocks64FromWC(static_cast<Byte*>(destination), static_cast<const Byte*>(source), 1);
}

SCopySplit GetCopySplitToWC(const void* destination, unsigned long size)
{
    SCopySplit split = {size, 0, 16, 0};
    if (size <= 15)
    {
        return split;
    }
    const unsigned long misalignment = reinterpret_cast<uintptr_t>(destination) & 15;
    split.head = misalignment == 0 ? 0 : 16 - misalignment;
    split.blocks = (size - split.head) / 16;
    split.tail = (size - split.head) % 16;
    return split;
}

SCopySplit GetCopySplitFromWC(const void* source, unsigned long size, CPU_INSTRUCTION_LEVEL level)
{
    if (level < CPU_INSTRUCTION_LEVEL_SSE4_1)
    {
        return SCopySplit{0, size / 16, 16, size % 16};
    }
    SCopySplit split = {size, 0, 64, 0};
    if (size <= 63)
    {
        return split;
    }
    const unsigned long misalignment = reinterpret_cast<uintptr_t>(source) & 63;
    split.head = misalignment == 0 ? 0 : 64 - misalignment;
    split.blocks = (size - split.head) / 64;
    split.tail = (size - split.head) % 64;
    return split;
}

void FastMemCopy(void* destination, const void* source, unsigned long size)
{
    PrefetchBuffer(source, size);
    const unsigned long blocks = size / 16;
    if (blocks != 0)
    {
        FastMemCopy_SSE2(destination, source, blocks);
    }
    const unsigned long done = blocks * 16;
    if (done != size)
    {
        std::memcpy(static_cast<Byte*>(destination) + done, static_cast<const Byte*>(source) + done,
                    size - done);
    }
}

void FastMemCopyWC(void* destination, const void* source, unsigned long size)
{
    PrefetchBuffer(source, size);
    Byte* d = static_cast<Byte*>(destination);
    const Byte* s = static_cast<const Byte*>(source);
    const SCopySplit split = GetCopySplitToWC(destination, size);
    if (split.head != 0)
    {
        std::memcpy(d, s, split.head);
        d += split.head;
        s += split.head;
    }
    if (split.blocks != 0)
    {
        IsAligned16(s) ? BlockLoop<LoadA, StoreNT>(d, s, split.blocks)
                       : BlockLoop<LoadU, StoreNT>(d, s, split.blocks);
        d += split.blocks * 16;
        s += split.blocks * 16;
    }
    if (split.tail != 0)
    {
        std::memcpy(d, s, split.tail);
    }
}

void FastMemCopyFromWC(void* destination, const void* source, unsigned long size,
                       CPU_INSTRUCTION_LEVEL level)
{
    if (level < CPU_INSTRUCTION_LEVEL_SSE4_1)
    {
        FastMemCopy(destination, source, size);
        return;
    }
    Byte* d = static_cast<Byte*>(destination);
    const Byte* s = static_cast<const Byte*>(source);
    const SCopySplit split = GetCopySplitFromWC(source, size, level);
    if (split.head != 0)
    {
        std::memcpy(d, s, split.head);
        d += split.head;
        s += split.head;
    }
    if (split.blocks != 0)
    {
        CopyBlocks64FromWC(d, s, split.blocks);
        d += split.blocks * 64;
        s += split.blocks * 64;
    }
    if (split.tail != 0)
    {
        std::memcpy(d, s, split.tail);
    }
}

void FastCpuBlt(void* destination, unsigned int destinationPitch, const void* source,
                unsigned int sourcePitch, unsigned int width, unsigned int rows)
{
    Byte* d = static_cast<Byte*>(destination);
    const Byte* s = static_cast<const Byte*>(source);
    for (unsigned int row = 0; row < rows; ++row, d += destinationPitch, s += sourcePitch)
    {
        FastMemCopy(d, s, width);
    }
}

void FastCpuBltFromUSWC(void* destination, unsigned int destinationPitch, const void* source,
                        unsigned int sourcePitch, unsigned int width, unsigned int rows,
                        CPU_INSTRUCTION_LEVEL level)
{
    Byte* d = static_cast<Byte*>(destination);
    const Byte* s = static_cast<const Byte*>(source);
    for (unsigned int row = 0; row < rows; ++row, d += destinationPitch, s += sourcePitch)
    {
        FastMemCopyFromWC(d, s, width, level);
    }
}

void* SafeMemCopy(void* destination, const void* source, size_t size)
{
    return std::memcpy(destination, source, size);
}

void* SafeMemSet(void* destination, int value, size_t size)
{
    return std::memset(destination, value, size);
}

int SafeMemCompare(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size);
}

void FindWordBufferMinMax(const void* buffer, unsigned int size, unsigned short& minimum,
                          unsigned short& maximum)
{
    const Byte* p = static_cast<const Byte*>(buffer);
    unsigned int count = size / 2;
    unsigned int lo = 0xFFFF;
    unsigned int hi = 0;
    PrefetchBuffer(buffer, size);
    auto scalar = [&](unsigned int n)
    {
        for (; n != 0; --n, --count, p += 2)
        {
            const unsigned int v = ReadUnaligned<uint16_t>(p);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    };
#if TSTD_HAVE_SSE2
    if (count > 7)
    {
        // An even address is first brought to 16 bytes; an odd one stays unaligned.
        if ((reinterpret_cast<uintptr_t>(p) & 1) == 0)
        {
            scalar(unsigned((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15) / 2);
        }
        // Unsigned lanes compared exactly: shift the range by 0x8000 into signed space.
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        __m128i vmin = _mm_set1_epi16(0x7FFF);
        __m128i vmax = _mm_set1_epi16(short(0x8000));
        for (; count >= 16; count -= 16, p += 32)
        {
            const __m128i a = _mm_xor_si128(LoadU::Do(p), bias);
            const __m128i b = _mm_xor_si128(LoadU::Do(p + 16), bias);
            vmin = _mm_min_epi16(vmin, _mm_min_epi16(a, b));
            vmax = _mm_max_epi16(vmax, _mm_max_epi16(a, b));
        }
        for (; count >= 8; count -= 8, p += 16)
        {
            const __m128i a = _mm_xor_si128(LoadU::Do(p), bias);
            vmin = _mm_min_epi16(vmin, a);
            vmax = _mm_max_epi16(vmax, a);
        }
        alignas(16) uint16_t mins[8];
        alignas(16) uint16_t maxs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(mins), _mm_xor_si128(vmin, bias));
        _mm_store_si128(reinterpret_cast<__m128i*>(maxs), _mm_xor_si128(vmax, bias));
        for (int lane = 0; lane < 8; ++lane)
        {
            lo = mins[lane] < lo ? mins[lane] : lo;
            hi = maxs[lane] > hi ? maxs[lane] : hi;
        }
    }
#endif
    scalar(count);
    minimum = static_cast<unsigned short>(lo);
    maximum = static_cast<unsigned short>(hi);
}

void FindDWordBufferMinMax(const void* buffer, unsigned int size, unsigned int& minimum,
                           unsigned int& maximum)
{
    const Byte* p = static_cast<const Byte*>(buffer);
    unsigned int count = size / 4;
    unsigned int lo = 0xFFFFFFFFu;
    unsigned int hi = 0;
    PrefetchBuffer(buffer, size);
    auto scalar = [&](unsigned int n)
    {
        for (; n != 0; --n, --count, p += 4)
        {
            const unsigned int v = ReadUnaligned<uint32_t>(p);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    };
#if TSTD_HAVE_SSE2
    if ((reinterpret_cast<uintptr_t>(p) & 3) == 0 && count > 3)
    {
        const unsigned int head = unsigned((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15) / 4;
        scalar(head < count ? head : count);
        // SSE2 has no unsigned 32-bit minimum: compare in signed space shifted by 2^31 and
        // blend, which is exact over the whole range.
        const __m128i bias = _mm_set1_epi32(int(0x80000000u));
        __m128i vmin = _mm_set1_epi32(0x7FFFFFFF);
        __m128i vmax = _mm_set1_epi32(int(0x80000000u));
        auto fold = [&](__m128i v)
        {
            const __m128i x = _mm_xor_si128(v, bias);
            const __m128i less = _mm_cmpgt_epi32(vmin, x);
            vmin = _mm_or_si128(_mm_and_si128(less, x), _mm_andnot_si128(less, vmin));
            const __m128i greater = _mm_cmpgt_epi32(x, vmax);
            vmax = _mm_or_si128(_mm_and_si128(greater, x), _mm_andnot_si128(greater, vmax));
        };
        for (; count > 7; count -= 8, p += 32)
        {
            fold(LoadA::Do(p));
            fold(LoadA::Do(p + 16));
        }
        for (; count >= 4; count -= 4, p += 16)
        {
            fold(LoadA::Do(p));
        }
        alignas(16) uint32_t mins[4];
        alignas(16) uint32_t maxs[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(mins), _mm_xor_si128(vmin, bias));
        _mm_store_si128(reinterpret_cast<__m128i*>(maxs), _mm_xor_si128(vmax, bias));
        for (int lane = 0; lane < 4; ++lane)
        {
            lo = mins[lane] < lo ? mins[lane] : lo;
            hi = maxs[lane] > hi ? maxs[lane] : hi;
        }
    }
#endif
    scalar(count);
    minimum = lo;
    maximum = hi;
}
} // namespace tSTD
