// MemCopy.cpp: the SSE2 block copies, the cached general copy (32 bytes wide where the
// processor has AVX), the streaming-load copies out of write-combined memory (SSE4.1, or
// 32 bytes wide with AVX2), and the index-buffer scans.
//
// Every named block loop has one shape: prefetch the source and source + 32, then two
// 16-byte blocks per step with a prefetch 64 bytes ahead, then the odd last block. Loads
// and stores go through the intrinsics only; pointers are never dereferenced as vector
// types, so unaligned variants are well defined. Instruction sets beyond SSE2 live in
// functions compiled for them and are entered only after the processor reported them.
#include "tSTD/MemCopy.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
// Defined as 1 or 0 in either case, so it is tested with #if and not #ifdef.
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
    // Needs a 16-byte aligned address; a misaligned one faults. The load and store types hold no
    // data: they are template arguments that fix the instruction of a BlockLoop at compile time.
    static __m128i Do(const Byte* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
};
struct LoadU
{
    static __m128i Do(const Byte* p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
};
// Streaming stores bypass the caches and need a 16-byte aligned destination.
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

// Copies blocks * 16 bytes between ranges that must not overlap. Load and Store must come from the
// same domain, both integer or both float, because the loaded value is handed straight to the
// store. With 5 blocks the loop runs twice (64 bytes) and the last 16 bytes follow on their own.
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
        // The two prefetches ahead of the loop cover its first two steps of 32 bytes, so this one
        // always works two steps ahead. Near the end it points past the source, which is harmless
        // because a prefetch never faults.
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

// Without SSE2 the load and store names below all become this one empty type, so the callers of
// BlockLoop compile unchanged and each of them ends in the same memcpy.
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

// Instruction sets beyond SSE2, as the processor (and the operating system, for the wider
// registers) reports them. A caller's CPU_INSTRUCTION_LEVEL is trusted only as far as the
// processor confirms it, so a wrong level costs speed, never an illegal instruction.
struct SFeatures
{
    bool sse41; // 16-byte streaming loads
    bool avx;   // 32-byte loads and stores
    bool avx2;  // 32-byte streaming loads
};

// Set by UseBaselineInstructionsOnly. It turns off the instruction sets beyond SSE2; the SSE2
// loops are still used.
bool gBaselineOnly = false;

[[maybe_unused]] const SFeatures& Features()
{
    static const SFeatures kBaseline = {false, false, false};
#if TSTD_HAVE_SSE2 && (defined(__GNUC__) || defined(__clang__))
    // Detection runs once, on the first call, and the language makes that initialisation
    // thread-safe.
    static const SFeatures detected = []
    {
        // Required before __builtin_cpu_supports if the first copy happens in a static
        // initialiser, ahead of the runtime's own setup.
        __builtin_cpu_init();
        return SFeatures{__builtin_cpu_supports("sse4.1") != 0, __builtin_cpu_supports("avx") != 0,
                         __builtin_cpu_supports("avx2") != 0};
    }();
    // The flag is read on every call and detection does not depend on it, so switching it back and
    // forth takes effect on the next copy.
    return gBaselineOnly ? kBaseline : detected;
#else
    return kBaseline;
#endif
}

// Copies below this size keep their destination in the caches: their readers (flattened
// kernels, instruction lists, scheduler records) usually follow at once, and at these
// sizes cached stores beat streaming stores several times over. From this size on the
// destination could not stay cached anyway, and the copy streams its stores past the
// caches.
constexpr unsigned long kStreamingCopySize = 8ul << 20;

#if TSTD_HAVE_SSE2
struct StoreA
{
    static void Do(Byte* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
};

// Copies blocks * 64 bytes. The source must be 16-byte aligned for the streaming loads, and
// destinationAligned may be true only for a 16-byte aligned destination, since it selects stores
// that fault otherwise.
__attribute__((target("sse4.1"))) void StreamBlocks64(Byte* d, const Byte* s, unsigned long blocks,
                                                      bool destinationAligned)
{
    // The const is cast away because the streaming load intrinsic may be declared with a non-const
    // pointer; the source is only read.
    __m128i* source = reinterpret_cast<__m128i*>(const_cast<Byte*>(s));
    for (; blocks != 0; --blocks, source += 4, d += 64)
    {
        // All four loads of a 64-byte line come before the first store. Write-combined memory is
        // not cached, so a streaming load fetches the line into a temporary buffer, and the loads
        // right after it can be served from there.
        const __m128i a = _mm_stream_load_si128(source);
        const __m128i b = _mm_stream_load_si128(source + 1);
        const __m128i c = _mm_stream_load_si128(source + 2);
        const __m128i e = _mm_stream_load_si128(source + 3);
        if (destinationAligned)
        {
            StoreA::Do(d, a);
            StoreA::Do(d + 16, b);
            StoreA::Do(d + 32, c);
            StoreA::Do(d + 48, e);
        }
        else
        {
            StoreU::Do(d, a);
            StoreU::Do(d + 16, b);
            StoreU::Do(d + 32, c);
            StoreU::Do(d + 48, e);
        }
    }
}

// The same with 32-byte streaming loads and stores.
__attribute__((target("avx2"))) void
StreamBlocks64Wide(Byte* d, const Byte* s, unsigned long blocks, bool destinationAligned)
{
    // The 32-byte forms raise the alignment needs: the source must be 32-byte aligned, and
    // destinationAligned here means 32 bytes, not 16.
    __m256i* source = reinterpret_cast<__m256i*>(const_cast<Byte*>(s));
    __m256i* destination = reinterpret_cast<__m256i*>(d);
    for (; blocks != 0; --blocks, source += 2, destination += 2)
    {
        const __m256i a = _mm256_stream_load_si256(source);
        const __m256i b = _mm256_stream_load_si256(source + 1);
        if (destinationAligned)
        {
            _mm256_store_si256(destination, a);
            _mm256_store_si256(destination + 1, b);
        }
        else
        {
            _mm256_storeu_si256(destination, a);
            _mm256_storeu_si256(destination + 1, b);
        }
    }
}

// 64 bytes per step into a 16-byte aligned destination, then 16-byte steps; returns the
// bytes left (below 16).
template <class Load> unsigned long AlignedStoreLoop(Byte*& d, const Byte*& s, unsigned long n)
{
    for (; n >= 64; n -= 64, d += 64, s += 64)
    {
        const __m128i a = Load::Do(s);
        const __m128i b = Load::Do(s + 16);
        const __m128i c = Load::Do(s + 32);
        const __m128i e = Load::Do(s + 48);
        StoreA::Do(d, a);
        StoreA::Do(d + 16, b);
        StoreA::Do(d + 32, c);
        StoreA::Do(d + 48, e);
    }
    for (; n >= 16; n -= 16, d += 16, s += 16)
    {
        StoreA::Do(d, Load::Do(s));
    }
    return n;
}

// The cached copy with 32-byte registers, for size >= 32: as CachedCopy below, aligned to
// 32 bytes.
__attribute__((target("avx"))) void CachedCopyWide(Byte* d, const Byte* s, unsigned long size)
{
    // The ends are taken before d and s move, because the closing store is placed backwards from
    // them.
    Byte* const end = d + size;
    const Byte* const sourceEnd = s + size;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    // Ranges from 1 to 32: an aligned destination gives 32 and not 0, since the store above has
    // already written those 32 bytes. As size is at least 32, the subtraction below cannot wrap.
    const unsigned long head = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
    d += head;
    s += head;
    unsigned long n = size - head;
    for (; n >= 128; n -= 128, d += 128, s += 128)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 96));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d), a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + 32), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + 64), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + 96), e);
    }
    for (; n >= 32; n -= 32, d += 32, s += 32)
    {
        _mm256_store_si256(reinterpret_cast<__m256i*>(d),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    }
    // Example: size 100 with d 8 bytes past a 32-byte boundary. The head is 24, two aligned steps
    // write bytes 24 to 87, and 12 bytes are left; this store writes bytes 68 to 99. Reading the
    // source again here is one reason why the two ranges must not overlap.
    if (n != 0)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(end - 32),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sourceEnd - 32)));
    }
}
#endif

// 64-byte blocks from a 64-byte aligned write-combined source: streaming loads where the
// processor has them (32 bytes wide where it can), ordinary aligned loads otherwise.
void CopyBlocks64FromWC(Byte* d, const Byte* s, unsigned long blocks)
{
#if TSTD_HAVE_SSE2
    // The widest available form wins. The source alignment of 64 bytes satisfies each of the load
    // forms, so only the destination's alignment is tested, against the register width of the
    // chosen form.
    const SFeatures& features = Features();
    if (features.avx2)
    {
        StreamBlocks64Wide(d, s, blocks, (reinterpret_cast<uintptr_t>(d) & 31) == 0);
    }
    else if (features.sse41)
    {
        StreamBlocks64(d, s, blocks, IsAligned16(d));
    }
    else if (IsAligned16(d))
    {
        // BlockLoop counts 16-byte blocks, hence four for each block of 64 bytes.
        BlockLoop<LoadA, StoreA>(d, s, blocks * 4);
    }
    else
    {
        BlockLoop<LoadA, StoreU>(d, s, blocks * 4);
    }
#else
    std::memcpy(d, s, blocks * 64);
#endif
}

// The cached copy: the first 16 bytes with an unaligned store, then aligned stores from the
// destination's next 16-byte boundary, and the last 16 bytes again with an unaligned store.
// The edge stores overlap the aligned ones with the same bytes, so heads and tails cost
// one store each instead of a byte-wise copy. Processors with 32-byte registers use them.
void CachedCopy(Byte* d, const Byte* s, unsigned long size)
{
#if TSTD_HAVE_SSE2
    // Below 16 bytes the edge loads and stores would reach outside the two ranges.
    if (size < 16)
    {
        std::memcpy(d, s, size);
        return;
    }
    // The wide copy begins and ends with a full 32-byte access, so sizes 16 to 31 stay on the
    // 16-byte path even with AVX.
    if (size >= 32 && Features().avx)
    {
        CachedCopyWide(d, s, size);
        return;
    }
    Byte* const end = d + size;
    const Byte* const sourceEnd = s + size;
    StoreU::Do(d, LoadU::Do(s));
    // Ranges from 1 to 16, with 16 for an aligned destination, whose first block is already
    // written. Example: size 40 with d 5 bytes past a boundary gives head 11 and rest 29. One
    // aligned step writes bytes 11 to 26, 13 bytes are left, and the last store writes bytes 24 to
    // 39.
    const unsigned long head = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
    d += head;
    s += head;
    const unsigned long rest = size - head;
    // The source is tested after the head has been skipped: it is aligned now if it shared the
    // destination's misalignment at the start.
    const unsigned long left =
        IsAligned16(s) ? AlignedStoreLoop<LoadA>(d, s, rest) : AlignedStoreLoop<LoadU>(d, s, rest);
    if (left != 0)
    {
        StoreU::Do(end - 16, LoadU::Do(sourceEnd - 16));
    }
#else
    std::memcpy(d, s, size);
#endif
}

// Reads through memcpy, so an odd address or a buffer of another type is well defined.
template <class T> T ReadUnaligned(const Byte* p)
{
    T v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
} // namespace

// The flag is a plain bool without synchronisation, so set it while no other thread is copying.
void UseBaselineInstructionsOnly(bool baselineOnly)
{
    gBaselineOnly = baselineOnly;
}

void PrefetchBuffer(const void* address, unsigned long size)
{
    const Byte* p = static_cast<const Byte*>(address);
    // One prefetch per 32 bytes, with both ends included: size 0 still touches the first address,
    // and size 64 touches offsets 0, 32 and 64. The last may lie past the buffer, which a prefetch
    // tolerates.
    for (unsigned long step = 0; step <= size / 32; ++step)
    {
        PrefetchNTA(p + step * 32);
    }
}

void Prefetch(const void* address)
{
    PrefetchNTA(static_cast<const Byte*>(address));
}

// Writes back and evicts the whole cache line that contains address, so neighbouring data in that
// line leaves the caches too. Does nothing without SSE2.
void CachelineFlush(const void* address)
{
#if TSTD_HAVE_SSE2
    _mm_clflush(address);
#else
    (void)address;
#endif
}

// In these names the store comes first and the load second, the reverse of the BlockLoop
// arguments. An "a" form (movaps, movdqa) needs that side 16-byte aligned, a "u" form takes any
// address, and movntdq streams to an aligned destination. The count is in blocks of 16 bytes.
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

// Tests both addresses once and picks the matching loop. One test is enough because the loops
// advance in multiples of 16 bytes, which keeps the alignment. Both sides go through the caches.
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

// The same choice in the integer domain, except that an aligned destination gets streaming stores.
// An unaligned one gets ordinary unaligned stores, as there is no unaligned streaming store.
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

// The count is in units of 8 bytes, and neither address needs any alignment, because the registers
// are filled and emptied through memcpy.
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
    // MMX registers share their state with the x87 unit; without this, later x87 floating-point
    // code could produce wrong results.
    _mm_empty();
#endif
    // Copies the 0 to 3 units that the loop leaves, or the whole range where the loop is not
    // compiled in.
    std::memcpy(d, s, units * 8);
}

// The named single-block forms keep to 16-byte streaming loads; without SSE4.1 they read
// with ordinary aligned loads.
void FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqa(void* destination, const void* source)
{
    Byte* d = static_cast<Byte*>(destination);
    const Byte* s = static_cast<const Byte*>(source);
#if TSTD_HAVE_SSE2
    // One block of 64 bytes, which is four blocks for BlockLoop. Source and destination must both
    // be 16-byte aligned here; the movdqu form below drops that need for the destination only.
    Features().sse41 ? StreamBlocks64(d, s, 1, true) : BlockLoop<LoadA, StoreA>(d, s, 4);
#else
    std::memcpy(d, s, 64);
#endif
}

void FastBlockCopyFromUSWC_SSE4_1_movntdqa_movdqu(void* destination, const void* source)
{
    Byte* d = static_cast<Byte*>(destination);
    const Byte* s = static_cast<const Byte*>(source);
#if TSTD_HAVE_SSE2
    Features().sse41 ? StreamBlocks64(d, s, 1, false) : BlockLoop<LoadA, StoreU>(d, s, 4);
#else
    std::memcpy(d, s, 64);
#endif
}

// Splits by the destination's alignment, because the streaming stores need it. Example: 100 bytes
// to an address 5 past a 16-byte boundary give head 11, 5 blocks and tail 9 (11 + 80 + 9). The
// third value is the block size in bytes.
SCopySplit GetCopySplitToWC(const void* destination, unsigned long size)
{
    SCopySplit split = {size, 0, 16, 0};
    // Everything becomes head. This also protects the subtractions below: the head can be up to 15
    // bytes, so from size 16 on it always fits.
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
        // Without streaming loads there is no alignment to reach, so the head is 0 and blocks are
        // 16 bytes: size 100 gives 6 blocks and tail 4.
        return SCopySplit{0, size / 16, 16, size % 16};
    }
    SCopySplit split = {size, 0, 64, 0};
    if (size <= 63)
    {
        return split;
    }
    // Here the source's alignment counts, since streaming loads work on whole 64-byte lines.
    // Example: 200 bytes from an address 48 past a line start give head 16, 2 blocks and tail 56
    // (16 + 128 + 56).
    const unsigned long misalignment = reinterpret_cast<uintptr_t>(source) & 63;
    split.head = misalignment == 0 ? 0 : 64 - misalignment;
    split.blocks = (size - split.head) / 64;
    split.tail = (size - split.head) % 64;
    return split;
}

void FastMemCopy(void* destination, const void* source, unsigned long size)
{
    if (size < kStreamingCopySize)
    {
        CachedCopy(static_cast<Byte*>(destination), static_cast<const Byte*>(source), size);
        return;
    }
    PrefetchBuffer(source, size);
    const unsigned long blocks = size / 16;
    FastMemCopy_SSE2(destination, source, blocks);
    // The block copy covers whole multiples of 16: a size of 8388613 gives 524288 blocks and
    // leaves 5 bytes for memcpy.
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
        // After the head the destination is 16-byte aligned, as StoreNT demands. The source may
        // have any alignment, so its load is chosen here, after it has moved by the same head.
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
    // The caller's level only chooses between the plain copy and the split for streaming loads.
    // Which instructions then run is decided in CopyBlocks64FromWC from the detected features.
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
        // With a nonzero block count the head has brought s to a 64-byte boundary, which
        // CopyBlocks64FromWC relies on without testing it.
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
    // Pitches are byte distances between row starts, and only width bytes per row are written, so
    // padding between destination rows stays untouched. Each row picks its copy path from width
    // alone, not from the size of the whole rectangle.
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
        // The head and tail are worked out anew for each row, because a pitch that is not a
        // multiple of 64 changes the source's alignment from row to row.
        FastMemCopyFromWC(d, s, width, level);
    }
}

// A plain memcpy that returns destination; the ranges must not overlap.
void* SafeMemCopy(void* destination, const void* source, size_t size)
{
    return std::memcpy(destination, source, size);
}

// As with memset, only the low 8 bits of value are used: 0x1FF fills with 0xFF.
void* SafeMemSet(void* destination, int value, size_t size)
{
    return std::memset(destination, value, size);
}

// Only the sign of the result, or its being zero, has a meaning; bytes are compared as unsigned
// values.
int SafeMemCompare(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size);
}

void FindWordBufferMinMax(const void* buffer, unsigned int size, unsigned short& minimum,
                          unsigned short& maximum)
{
    const Byte* p = static_cast<const Byte*>(buffer);
    // The size is in bytes, and an odd last byte is ignored. With no whole word the start values
    // come back unchanged: minimum 0xFFFF and maximum 0.
    unsigned int count = size / 2;
    unsigned int lo = 0xFFFF;
    unsigned int hi = 0;
    PrefetchBuffer(buffer, size);
    // Changes p and count through the references, so the vector loops carry on exactly where a
    // scalar run stopped.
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
            // At most 7 words, which the count of at least 8 covers. Example: an address 6 past a
            // 16-byte boundary needs 10 bytes, so 5 words are read singly.
            scalar(unsigned((16 - (reinterpret_cast<uintptr_t>(p) & 15)) & 15) / 2);
        }
        // Unsigned lanes compared exactly: shift the range by 0x8000 into signed space.
        const __m128i bias = _mm_set1_epi16(short(0x8000));
        // The start values are already in shifted form: 0x7FFF stands for 0xFFFF and 0x8000 for 0.
        // If the head leaves fewer than 8 words, neither loop runs and these values change nothing
        // in the result.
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
        // The second XOR undoes the shift, so the lanes are compared with lo and hi as ordinary
        // unsigned values.
        _mm_store_si128(reinterpret_cast<__m128i*>(mins), _mm_xor_si128(vmin, bias));
        _mm_store_si128(reinterpret_cast<__m128i*>(maxs), _mm_xor_si128(vmax, bias));
        for (int lane = 0; lane < 8; ++lane)
        {
            lo = mins[lane] < lo ? mins[lane] : lo;
            hi = maxs[lane] > hi ? maxs[lane] : hi;
        }
    }
#endif
    // The last 0 to 7 words after the vector loops, or the whole buffer if it is shorter than 8
    // words or SSE2 is absent.
    scalar(count);
    minimum = static_cast<unsigned short>(lo);
    maximum = static_cast<unsigned short>(hi);
}

void FindDWordBufferMinMax(const void* buffer, unsigned int size, unsigned int& minimum,
                           unsigned int& maximum)
{
    const Byte* p = static_cast<const Byte*>(buffer);
    // Up to 3 trailing bytes are ignored; with no whole value the result is minimum 0xFFFFFFFF and
    // maximum 0.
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
    // The vector loops use aligned loads, and steps of 4 bytes reach a 16-byte boundary only from
    // a multiple of 4. Other addresses are scanned entirely by the scalar loop at the end.
    if ((reinterpret_cast<uintptr_t>(p) & 3) == 0 && count > 3)
    {
        // At most 3 values: an address 4 past a 16-byte boundary needs 12 bytes.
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
            // The comparison yields all ones in lanes where x is smaller. The blend takes x in
            // those lanes and keeps vmin in the others; the maximum works the same way with the
            // operands swapped.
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
    // The last 0 to 3 values after the vector loops, or everything when they were skipped.
    scalar(count);
    minimum = lo;
    maximum = hi;
}
} // namespace tSTD
