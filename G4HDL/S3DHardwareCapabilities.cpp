// S3DHardwareCapabilities.cpp: the hardware capability tables of the four generations and the
// routines that copy them with their work-around corrections.
#include "G4HDL/S3DHardwareCapabilities.h"

#include "G4HDL/S3DIzTable.h"
#include "G4HDL/S3DSurfaceCapabilities.h"
#include "GHAL3D/GhalInterface.h"

namespace G4HDL
{
namespace
{
// Generations in the order of the value columns below.
enum GENERATION : unsigned int
{
    // These enumerators are column indices into SWordRun::Value, not core-family numbers: family 3
    // uses column 0 and family 7 column 3. Reordering them would give each generation another
    // one's limits.
    GEN4_0,
    GEN4_5,
    GEN5_5,
    GEN5_75,
    // Sizes the value columns, so it has to stay last.
    GENERATION_COUNT,
};

// Words first to last (inclusive) hold the value of the generation's column.
struct SWordRun
{
    // A run with First equal to Last describes a single word; {17, 18, ALL(8192)} writes the same
    // value to two words.
    unsigned int First;
    unsigned int Last;
    uint32_t Value[GENERATION_COUNT];
};

// Low and High split a signed value into the two words that GetInt64 joins again. Example: -8192
// becomes FFFFE000 and FFFFFFFF, and 8191 becomes 00001FFF and 00000000.
constexpr uint32_t Low(int64_t v)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}
constexpr uint32_t High(int64_t v)
{
    // The shift is done on the unsigned value, so the result for a negative range limit does not
    // depend on how the language treats signed right shifts.
    return static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
}

// Float words by bit pattern.
constexpr uint32_t F_8192 = 0x46000000;     // 8192.0
// Used for the guard-band extent of Gen5_75 alone; the other three columns hold 8192.0.
constexpr uint32_t F_16384 = 0x46800000;    // 16384.0
constexpr uint32_t F_7_5 = 0x40F00000;      // 7.5
constexpr uint32_t F_0_125 = 0x3E000000;    // 0.125
constexpr uint32_t F_255_875 = 0x437FE000;  // 255.875
constexpr uint32_t F_0 = 0x00000000;        // 0.0
constexpr uint32_t F_13 = 0x41500000;       // 13.0
constexpr uint32_t F_MINUS_16 = 0xC1800000; // -16.0
// Paired with F_MINUS_16 as the LOD bias limits, this makes 16.0 itself the first value out of
// range.
constexpr uint32_t F_BELOW_16 = 0x417FFFFF; // the largest float below 16.0

// clang-format off
#define ALL(v) {v, v, v, v}
// A signed 64-bit range (minimum, maximum) in four words from first.
#define RANGE(first, lo, hi)                                                                       \
    {first, first, ALL(Low(lo))},                                                                  \
    {first + 1, first + 1, ALL(High(lo))},                                                         \
    {first + 2, first + 2, ALL(Low(hi))},                                                          \
    {first + 3, first + 3, ALL(High(hi))}
// The same range, zero on Gen4_0.
#define RANGE_NOT_GEN4_0(first, lo, hi)                                                            \
    {first, first, {0, Low(lo), Low(lo), Low(lo)}},                                                \
    {first + 1, first + 1, {0, High(lo), High(lo), High(lo)}},                                     \
    {first + 2, first + 2, {0, Low(hi), Low(hi), Low(hi)}},                                        \
    {first + 3, first + 3, {0, High(hi), High(hi), High(hi)}}
// clang-format on

constexpr SWordRun kRuns[] = {
    {0, 0, ALL(4)},
    {1, 1, ALL(16)},
    {2, 2, ALL(32)},
    {3, 3, ALL(8)},
    {4, 4, ALL(16)},
    {5, 5, ALL(256)},
    {6, 6, ALL(17)},
    {7, 7, ALL(18)},
    {8, 8, ALL(4)},
    {9, 9, ALL(16)},
    {10, 10, ALL(3)},
    {11, 11, ALL(256)},
    {12, 12, ALL(31)},
    {13, 13, ALL(16)},
    {14, 14, ALL(8192)},
    {15, 15, ALL(0)},
    {16, 16, ALL(512)},
    {17, 18, ALL(8192)},
    {19, 19, ALL(512)},
    {20, 22, ALL(2048)},
    {23, 24, ALL(8192)},
    {25, 25, ALL(0)},
    {26, 26, ALL(13)},
    {27, 27, ALL(67108863)},
    {28, 29, ALL(131072)},
    {30, 30, ALL(2048)},
    RANGE(31, -8192, 8191),
    RANGE(35, -8192, 8191),
    {39, 39, {F_8192, F_8192, F_8192, F_16384}},
    {40, 40, ALL(0)},
    {41, 41, ALL(F_7_5)},
    {42, 42, ALL(F_0_125)},
    {43, 43, ALL(F_255_875)},
    {44, 44, ALL(F_0)},
    {45, 45, ALL(F_13)},
    {46, 46, ALL(F_MINUS_16)},
    {47, 47, ALL(F_BELOW_16)},
    {48, 48, ALL(1)},
    {49, 49, ALL(7)},
    {50, 50, ALL(1)},
    {51, 51, ALL(7)},
    RANGE_NOT_GEN4_0(52, -8192, 8191),
    RANGE_NOT_GEN4_0(56, -8192, 8191),
    {60, 60, ALL(11)},
    {61, 61, {1, 1, 1, 4}},
    {62, 62, ALL(1)},
    {63, 63, {16, 16, 32, 72}},
    {64, 64, ALL(1)},
    {65, 65, {2, 2, 2, 32}},
    {66, 66, ALL(1)},
    {67, 67, {1, 1, 1, 32}},
    {68, 68, ALL(1)},
    {69, 69, {2, 2, 2, 16}},
    {70, 70, ALL(1)},
    {71, 71, {24, 24, 24, 48}},
    {72, 72, ALL(1)},
    {73, 73, {32, 40, 50, 72}},
    {74, 75, {1, 1, 1, 2}},
    {76, 76, ALL(0)},
    {77, 77, ALL(63)},
    {78, 78, ALL(0)},
    {79, 79, ALL(63)},
    {80, 80, ALL(1)},
    {81, 81, ALL(63)},
    {82, 82, ALL(1)},
    {83, 83, {63, 63, 63, 65}},
    {84, 84, ALL(0)},
    {85, 85, ALL(4)},
    {86, 86, ALL(8)},
    {87, 87, ALL(12)},
    {88, 88, ALL(16)},
    {89, 89, ALL(32)},
    {90, 90, {32, 32, 64, 64}},
    {91, 91, {32, 32, 64, 96}},
    {92, 92, {32, 32, 64, 128}},
    {93, 93, {32, 32, 64, 168}},
    {94, 94, {32, 32, 64, 192}},
    {95, 95, {32, 32, 64, 224}},
    {96, 96, {32, 32, 64, 256}},
    {97, 97, {1, 1, 1, 0}},
    {98, 98, ALL(32)},
    {99, 99, {1, 1, 1, 0}},
    {100, 100, ALL(32)},
    {101, 101, ALL(1)},
    {102, 102, {64, 64, 64, 128}},
    {103, 103, ALL(0)},
    {104, 104, ALL(4)},
    {105, 105, ALL(15)},
    {106, 106, ALL(1)},
    {107, 107, ALL(32)},
    {108, 108, ALL(1)},
    {109, 109, ALL(32)},
    {110, 110, ALL(1)},
    {111, 111, ALL(32)},
    {112, 112, ALL(1)},
    {113, 113, ALL(32)},
    {114, 114, ALL(1)},
    {115, 115, {32, 32, 32, 64}},
    {116, 117, ALL(2)},
    {118, 118, ALL(64)},
    {119, 119, ALL(32)},
    {120, 120, {16384, 16384, 24576, 65536}},
    {121, 121, {32, 32, 64, 256}},
    {122, 122, {2, 2, 2, 48}},
    {123, 123, {48, 48, 48, 128}},
    {124, 124, ALL(262144)},
    {125, 125, ALL(131072)},
    {126, 126, ALL(1048576)},
    {127, 127, ALL(64)},
    {128, 132, ALL(32)},
    {133, 133, ALL(64)},
    {134, 137, ALL(32)},
    {138, 138, ALL(1024)},
    {139, 139, ALL(32)},
    {140, 141, ALL(4096)},
    {142, 142, ALL(64)},
    {143, 143, ALL(16)},
    {144, 144, {0, 0, 0, 1023}},
    // The kernel block.
    {145, 145, ALL(8)},
    {146, 146, {256, 256, 320, 480}},
    {147, 147, ALL(128)},
    {148, 149, ALL(16)},
    {150, 150, {4, 3, 3, 3}},
    {151, 151, {8, 10, 10, 12}},
    {152, 152, {8, 12, 12, 12}},
    {153, 153, {4, 4, 5, 6}},
    {154, 154, ALL(0)},
    {155, 155, ALL(4)},
    {156, 156, ALL(32)},
    {157, 157, ALL(1u << 24)},
    {158, 158, ALL(1u << 25)},
    {159, 159, ALL(1u << 26)},
    {160, 160, ALL(1u << 27)},
    {161, 161, ALL(1u << 28)},
    {162, 162, ALL(1u << 29)},
    {163, 163, ALL(14)},
    {164, 164, ALL(15)},
    {165, 165, ALL(0)},
    {166, 166, ALL(1u << 24)},
    {167, 167, ALL(1u << 25)},
    {168, 168, ALL(1u << 26)},
    {169, 169, ALL(1u << 27)},
    {170, 170, {1, 1, 1, 2}},
    RANGE(171, -32768, 32767),
    {175, 175, ALL(1024)},
    {176, 176, ALL(2097152)},
    {177, 177, ALL(32768)},
    {178, 178, ALL(64)},
    {179, 179, {0x30000, 0x30000, 0x30003, 0x30003}},
    {180, 180, ALL(131072)},
    {181, 181, ALL(262144)},
    {182, 182, ALL(524288)},
    {183, 183, ALL(131072)},
    {184, 184, ALL(65536)},
    {185, 185, ALL(262144)},
};

#undef RANGE_NOT_GEN4_0
#undef RANGE
#undef ALL

// Expands the runs into a full block for one column. It is constexpr, so the four tables are
// computed at compile time and need no start-up code.
constexpr S3DHardwareCapabilities BuildHwCaps(GENERATION generation)
{
    // The empty braces zero the whole block, including the two reserved bytes at its end, which no
    // run reaches.
    S3DHardwareCapabilities caps{};
    for (const SWordRun& run : kRuns)
    {
        for (unsigned int i = run.First; i <= run.Last; ++i)
        {
            // Word numbers in the runs count through the whole block, but words from 145 on live
            // in the nested kernel block. Example: run 179 lands in Kernel.Word[34], the feature
            // bits, and the range starting at 171 fills kernel words 26 to 29.
            if (i < HWCAPS_KERNEL)
            {
                caps.Word[i] = run.Value[generation];
            }
            else
            {
                caps.Kernel.Word[i - HWCAPS_KERNEL] = run.Value[generation];
            }
        }
    }
    return caps;
}

// Every word is given exactly once, in ascending order.
constexpr bool RunsCoverEveryWordOnce()
{
    // The next word expected to start a run. A gap or an overlap makes First differ from it, and
    // the final comparison catches runs that stop short of word 185 or go beyond it.
    unsigned int next = 0;
    for (const SWordRun& run : kRuns)
    {
        if (run.First != next || run.Last < run.First)
        {
            return false;
        }
        next = run.Last + 1;
    }
    return next == HWCAPS_WORD_COUNT;
}
// Stops the build when a run is missing or repeated. Without it, BuildHwCaps would leave a skipped
// word at zero and let a later run overwrite an earlier one.
static_assert(RunsCoverEveryWordOnce(), "the capability runs must cover words 0 to 185 once");

// Work-around bits the corrections test (byte of the table, mask).
constexpr unsigned int WA_VS_URB_ENTRIES_16_BYTE = 14;
constexpr unsigned char WA_VS_URB_ENTRIES_16_MASK = 0x40;
constexpr unsigned int WA_VS_URB_NO_224_BYTE = 20;
constexpr unsigned char WA_VS_URB_NO_224_MASK = 0x08;
constexpr unsigned int WA_VS_URB_NO_128_96_BYTE = 21;
constexpr unsigned char WA_VS_URB_NO_128_96_MASK = 0x08;
// Shares byte 20 with WA_VS_URB_NO_224 and differs only in the mask, 20 against 08 in hexadecimal;
// a byte and its mask must therefore be used as a pair.
constexpr unsigned int WA_SINGLE_THREAD_UNITS_BYTE = 20;
constexpr unsigned char WA_SINGLE_THREAD_UNITS_MASK = 0x20;
constexpr unsigned int WA_TWO_GS_THREADS_BYTE = 35;
constexpr unsigned char WA_TWO_GS_THREADS_MASK = 0x02;

// In ascending order over the list as it changes, so a replaced entry feeds the next
// comparison: every entry equal to value takes the value of the entry before it.
void ReplaceUrbChoice(S3DHardwareCapabilities& caps, uint32_t value)
{
    const unsigned int n = VSURBEntryChoiceCount(caps);
    // Writing the bound as i + 1 < n keeps an empty list safe, where n - 1 would wrap around. The
    // first entry is never replaced, as it has no predecessor.
    for (unsigned int i = 0; i + 1 < n; ++i)
    {
        if (caps.Word[HWCAPS_VS_URB_ENTRY_CHOICES + i + 1] == value)
        {
            // The list keeps its length and its ascending order, but now holds a duplicate.
            // Example: in the Gen5_75 list, replacing 224 turns 168, 192, 224, 256 into 168, 192,
            // 192, 256.
            caps.Word[HWCAPS_VS_URB_ENTRY_CHOICES + i + 1] =
                caps.Word[HWCAPS_VS_URB_ENTRY_CHOICES + i];
        }
    }
}

// Overwrites whole blocks, so corrections have to be applied after this call. Each destination is
// optional and tested separately, letting a caller ask for just one of the tables.
void CopyTables(const S3DHardwareCapabilities& hwTable, const S3DSurfaceCapabilities& surfaceTable,
                S3DHardwareCapabilities* hwCaps, S3DSurfaceCapabilities* surfaceCaps,
                S3DIzTable* izTable)
{
    if (hwCaps != nullptr)
    {
        *hwCaps = hwTable;
    }
    if (surfaceCaps != nullptr)
    {
        *surfaceCaps = surfaceTable;
    }
    // The IZ table is the same for every generation, so it is not a parameter like the other two.
    if (izTable != nullptr)
    {
        *izTable = g_cGen4IZTable;
    }
}
} // namespace

// A namespace-scope constant is normally local to its source file. The extern declarations in the
// header, seen first, are what give these four tables external linkage.
constexpr S3DHardwareCapabilities g_cGen4_0HwCaps = BuildHwCaps(GEN4_0);
constexpr S3DHardwareCapabilities g_cGen4_5HwCaps = BuildHwCaps(GEN4_5);
constexpr S3DHardwareCapabilities g_cGen5_5HwCaps = BuildHwCaps(GEN5_5);
constexpr S3DHardwareCapabilities g_cGen5_75HwCaps = BuildHwCaps(GEN5_75);

void InitializeCapsGen4_0(const void* globalData, S3DHardwareCapabilities* hwCaps,
                          S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable)
{
    CopyTables(g_cGen4_0HwCaps, g_cGen4_0SurfaceCaps, hwCaps, surfaceCaps, izTable);
    // The surface and IZ blocks are complete at this point; only the hardware block has
    // corrections, and the code below writes through its pointer.
    if (hwCaps == nullptr)
    {
        return;
    }
    // Vertex-shader URB entry counts above 16 are not allowed.
    if (GHAL3D::GhalWaBit(globalData, WA_VS_URB_ENTRIES_16_BYTE, WA_VS_URB_ENTRIES_16_MASK))
    {
        // The count comes from the block just copied, and VSURBEntryChoiceCount limits it to 11,
        // so the loop stays within words 86 to 96.
        const unsigned int n = VSURBEntryChoiceCount(*hwCaps);
        for (unsigned int i = 0; i < n; ++i)
        {
            // Lowers entries in place and leaves the count alone. The Gen4_0 list 8, 12, 16, 32,
            // 32 and so on becomes 8, 12, 16, followed by 16 in all the remaining places.
            if (hwCaps->Word[HWCAPS_VS_URB_ENTRY_CHOICES + i] > 16)
            {
                hwCaps->Word[HWCAPS_VS_URB_ENTRY_CHOICES + i] = 16;
            }
        }
    }
}

// This generation has no corrections, so the global data goes unused and the result is an exact
// copy of the tables.
void InitializeCapsGen4_5(const void*, S3DHardwareCapabilities* hwCaps,
                          S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable)
{
    CopyTables(g_cGen4_5HwCaps, g_cGen4_5SurfaceCaps, hwCaps, surfaceCaps, izTable);
}

void InitializeCapsGen5_5(const void*, S3DHardwareCapabilities* hwCaps,
                          S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable)
{
    // Gen5_5 has its own hardware table but takes the surface table of Gen4_5.
    CopyTables(g_cGen5_5HwCaps, g_cGen4_5SurfaceCaps, hwCaps, surfaceCaps, izTable);
}

void InitializeCapsGen5_75(const void* globalData, S3DHardwareCapabilities* hwCaps,
                           S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable)
{
    // The copy must come first: the corrections below edit the fresh values, and a later copy
    // would undo them.
    CopyTables(g_cGen5_75HwCaps, g_cGen5_75SurfaceCaps, hwCaps, surfaceCaps, izTable);
    if (hwCaps == nullptr)
    {
        return;
    }
    if (GHAL3D::GhalWaBit(globalData, WA_VS_URB_NO_224_BYTE, WA_VS_URB_NO_224_MASK))
    {
        // The entry holding 224 takes the 192 before it, so that count is no longer offered.
        ReplaceUrbChoice(*hwCaps, 224);
    }
    if (GHAL3D::GhalWaBit(globalData, WA_VS_URB_NO_128_96_BYTE, WA_VS_URB_NO_128_96_MASK))
    {
        // In the table the neighbours are 64, 96, 128. This call gives 64, 96, 96.
        ReplaceUrbChoice(*hwCaps, 128);
        // Removes both copies of 96 in one pass: the first takes 64, and the second then takes the
        // 64 just written. The three places end up as 64, 64, 64.
        ReplaceUrbChoice(*hwCaps, 96);
    }
    // Geometry, stream-output and clipper units run one thread each.
    if (GHAL3D::GhalWaBit(globalData, WA_SINGLE_THREAD_UNITS_BYTE, WA_SINGLE_THREAD_UNITS_MASK))
    {
        // Relies on words 64 to 69 being the adjacent minimum and maximum pairs of the three
        // units. Setting both halves to 1 leaves one permitted thread count; a word inserted into
        // this stretch of the enumeration would be overwritten too.
        for (unsigned int i = HWCAPS_MIN_GS_THREADS; i <= HWCAPS_MAX_CLIP_THREADS; ++i)
        {
            hwCaps->Word[i] = 1;
        }
    }
    if (GHAL3D::GhalWaBit(globalData, WA_TWO_GS_THREADS_BYTE, WA_TWO_GS_THREADS_MASK))
    {
        // This block changes minimums only, words 64 and 66, which the table sets to 1. It does
        // not write the maximums in words 65 and 67.
        hwCaps->Word[HWCAPS_MIN_GS_THREADS] = 2;
        hwCaps->Word[HWCAPS_MIN_GS_STREAM_OUTPUT_THREADS] = 2;
    }
}

// Chooses the routine by the raw core-family number, the third word of PLATFORM. The global data
// is passed on in every case, though only the Gen4_0 and Gen5_75 routines read it.
bool InitializeCaps(const void* globalData, unsigned int coreFamily,
                    S3DHardwareCapabilities* hwCaps, S3DSurfaceCapabilities* surfaceCaps,
                    S3DIzTable* izTable)
{
    switch (coreFamily)
    {
    case 3:
        InitializeCapsGen4_0(globalData, hwCaps, surfaceCaps, izTable);
        return true;
    case 4:
        InitializeCapsGen4_5(globalData, hwCaps, surfaceCaps, izTable);
        return true;
    case 6:
        InitializeCapsGen5_5(globalData, hwCaps, surfaceCaps, izTable);
        return true;
    case 7:
        InitializeCapsGen5_75(globalData, hwCaps, surfaceCaps, izTable);
        return true;
    // The accepted numbers are not contiguous: 5 ends up here as well. Nothing has been copied at
    // this point, so a caller must check the result before using its blocks.
    default:
        return false;
    }
}

// With an empty body it may be called before or after InitializeCaps, and with any arguments, to
// the same effect.
void OverrideCaps(const void*, S3DHardwareCapabilities*) {}
} // namespace G4HDL
