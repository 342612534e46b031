// S3DHardwareCapabilities.h: G4HDL::S3DHardwareCapabilities, the per-generation block of GPU
// limits, with its last part G4HDL::S3DKernelHardwareCapabilities (the block handed to every
// kernel program and kernel library), the constant tables of the four generations and the
// routines that copy them and apply the work-around corrections.
//
// The block is a packed run of 186 32-bit words followed by two zero bytes (746 bytes); the
// kernel block is the run from word 145 to the end (166 bytes), so kernel word k is word
// 145 + k of the whole block. Most words are unsigned integers; a few are 32-bit floats and
// five pairs of words are signed 64-bit values (low word first). Words are read by index
// through the accessors; the index names below are those whose readers settle a meaning, the
// other words keep their values unnamed.
//
// A Gen4 public state processor copies the tables of its generation once, through the
// InitializeCaps routine of that generation, and reads its own copy afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace G4HDL
{
struct S3DSurfaceCapabilities;
struct S3DIzTable;

// Word indices of the whole block.
enum HWCAPS_WORD : unsigned int
{
    HWCAPS_MAX_RENDER_TARGETS = 3,
    HWCAPS_SAMPLER_SLOTS = 4,
    HWCAPS_SURFACE_SLOTS = 5,
    HWCAPS_MAX_VERTEX_BUFFERS = 6,
    HWCAPS_MAX_VERTEX_ELEMENTS = 7,
    HWCAPS_MAX_STREAM_OUTPUT_BUFFERS = 8,
    HWCAPS_MAX_ANISOTROPY = 13,
    HWCAPS_MAX_BASE_MIP_LEVEL = 26,
    HWCAPS_MAX_VERTEX_BUFFER_PITCH = 30,
    HWCAPS_GUARD_BAND_EXTENT = 39, // float
    HWCAPS_MIN_POINT_WIDTH = 42,   // float
    HWCAPS_MAX_POINT_WIDTH = 43,   // float
    HWCAPS_MIN_LOD = 44,           // float
    HWCAPS_MAX_LOD = 45,           // float
    HWCAPS_MIN_LOD_BIAS = 46,      // float
    HWCAPS_MAX_LOD_BIAS = 47,      // float
    HWCAPS_MIN_MONOCHROME_WIDTH = 48,
    HWCAPS_MAX_MONOCHROME_WIDTH = 49,
    HWCAPS_MIN_MONOCHROME_HEIGHT = 50,
    HWCAPS_MAX_MONOCHROME_HEIGHT = 51,
    HWCAPS_VS_URB_ENTRY_CHOICE_COUNT = 60,
    HWCAPS_WM_KERNEL_POINTER_COUNT = 61, // kernel slots of the windower record
    HWCAPS_MIN_VS_THREADS = 62,
    HWCAPS_MAX_VS_THREADS = 63,
    HWCAPS_MIN_GS_THREADS = 64,
    HWCAPS_MAX_GS_THREADS = 65,
    HWCAPS_MIN_GS_STREAM_OUTPUT_THREADS = 66,
    HWCAPS_MAX_GS_STREAM_OUTPUT_THREADS = 67,
    HWCAPS_MIN_CLIP_THREADS = 68,
    HWCAPS_MAX_CLIP_THREADS = 69,
    HWCAPS_MAX_STREAM_OUTPUT_WRITER_THREADS = 71,
    HWCAPS_MAX_SF_THREADS = 71, // the same word: the strips-and-fans thread maximum
    HWCAPS_MIN_SF_THREADS = 70,
    HWCAPS_MIN_WM_THREADS = 72,
    HWCAPS_MAX_WM_THREADS = 73,
    HWCAPS_GS_THREAD_GRANULARITY = 74,
    // Ranges of the URB read fields of the unit records.
    HWCAPS_MIN_URB_READ_OFFSET = 76,
    HWCAPS_MAX_URB_READ_OFFSET = 77,
    HWCAPS_MIN_CONSTANT_URB_READ_LENGTH = 78,
    HWCAPS_MAX_CONSTANT_URB_READ_LENGTH = 79,
    HWCAPS_MIN_VERTEX_URB_READ_LENGTH = 80,
    HWCAPS_MAX_VERTEX_URB_READ_LENGTH = 81,
    HWCAPS_MIN_WM_SETUP_URB_READ_LENGTH = 82,
    HWCAPS_MAX_WM_SETUP_URB_READ_LENGTH = 83,
    HWCAPS_VS_URB_ENTRY_CHOICES = 86, // the first of up to 11 ascending entries
    // URB partition limits: entry counts, entry sizes in URB rows, the factor a unit's minimum
    // entry count takes when it runs several threads, and the URB's geometry.
    HWCAPS_MIN_GS_URB_ENTRIES = 97,
    HWCAPS_MAX_GS_URB_ENTRIES = 98,
    HWCAPS_MIN_CLIP_URB_ENTRIES = 99,
    HWCAPS_MAX_CLIP_URB_ENTRIES = 100,
    HWCAPS_MIN_SF_URB_ENTRIES = 101,
    HWCAPS_MAX_SF_URB_ENTRIES = 102,
    HWCAPS_MIN_CS_URB_ENTRIES = 103,
    HWCAPS_MAX_CS_URB_ENTRIES = 104,
    HWCAPS_MIN_CS_URB_ENTRY_SIZE = 106,
    HWCAPS_MAX_CS_URB_ENTRY_SIZE = 107,
    HWCAPS_MIN_VS_URB_ENTRY_SIZE = 108,
    HWCAPS_MAX_VS_URB_ENTRY_SIZE = 109,
    HWCAPS_MIN_GS_URB_ENTRY_SIZE = 110,
    HWCAPS_MAX_GS_URB_ENTRY_SIZE = 111,
    HWCAPS_MIN_CLIP_URB_ENTRY_SIZE = 112,
    HWCAPS_MAX_CLIP_URB_ENTRY_SIZE = 113,
    HWCAPS_MIN_SF_URB_ENTRY_SIZE = 114,
    HWCAPS_MAX_SF_URB_ENTRY_SIZE = 115,
    HWCAPS_CLIP_URB_ENTRIES_THREAD_FACTOR = 116,
    HWCAPS_GS_URB_ENTRIES_THREAD_FACTOR = 117,
    HWCAPS_URB_ROW_SIZE = 118,        // bytes
    HWCAPS_URB_ALLOCATION_UNIT = 119, // bytes of the kernels' URB sizes and read lengths
    HWCAPS_URB_SIZE = 120,            // bytes
    HWCAPS_MIN_SF_URB_ENTRIES_PREFERRED = 122,
    HWCAPS_MAX_SF_URB_ENTRIES_PREFERRED = 123,
    HWCAPS_VS_SCRATCH_BUDGET = 124,
    HWCAPS_GS_SCRATCH_BUDGET = 125,
    HWCAPS_WM_SCRATCH_BUDGET = 126,
    // Half the zero bytes placed behind every kernel in the general-state heap.
    HWCAPS_KERNEL_TAIL_COUNT = 127,
    // Alignments in bytes of the records the pipelined pointers and the unit records point at.
    HWCAPS_VS_UNIT_STATE_ALIGNMENT = 128,
    HWCAPS_GS_UNIT_STATE_ALIGNMENT = 129,
    HWCAPS_CLIP_UNIT_STATE_ALIGNMENT = 130,
    HWCAPS_SF_UNIT_STATE_ALIGNMENT = 131,
    HWCAPS_WM_UNIT_STATE_ALIGNMENT = 132,
    HWCAPS_CC_UNIT_STATE_ALIGNMENT = 133,
    HWCAPS_BINDING_TABLE_ALIGNMENT = 134,
    HWCAPS_SAMPLER_STATE_ALIGNMENT = 135,
    HWCAPS_VIEWPORT_STATE_ALIGNMENT = 136,
    HWCAPS_SCRATCH_SPACE_ALIGNMENT = 138, // also the granularity of per-thread scratch sizes
    HWCAPS_DEFAULT_COLOR_ALIGNMENT = 139,
    HWCAPS_STATE_BASE_ADDRESS_GRANULARITY = 140,
    HWCAPS_CONSTANT_BUFFER_ALIGNMENT = 142,
    HWCAPS_SYSTEM_INSTRUCTION_POINTER_ALIGNMENT = 143,
    HWCAPS_KERNEL = 145, // the first word of the kernel block
    HWCAPS_WORD_COUNT = 186,
};

// Word indices of the kernel block.
enum KERNELCAPS_WORD : unsigned int
{
    KERNELCAPS_GRF_COUNT = 2,
    KERNELCAPS_GRF_BLOCK_SIZE = 3, // registers per count unit of the unit records
    KERNELCAPS_MRF_COUNT = 4,
    KERNELCAPS_URB_WRITE_STRIDE = 5,            // URB rows between setup-kernel output writes
    KERNELCAPS_MAX_EU_COUNT = 7,                // with the thread slots, sizes the system
    KERNELCAPS_THREADS_PER_EU = 8,              // routine's scratch buffer
    KERNELCAPS_SCRATCH_OFFSET_REGISTER = 9,     // GRF and dword of the system routine's
    KERNELCAPS_SCRATCH_OFFSET_SUBREGISTER = 10, // scratch byte offset
    KERNELCAPS_REGISTER_SIZE = 11,              // bytes
    KERNELCAPS_SYSTEM_ROUTINE_REQUEST_BIT = 17, // ORed into cr0.1
    KERNELCAPS_MASK_STACK_DEPTH = 18,           // if entries; loops count half of it
    KERNELCAPS_OVERFLOW_REASON = 20,            // reason bits ORed into r0.6
    KERNELCAPS_UNDERFLOW_REASON = 21,
    KERNELCAPS_IF_STACK_REASON = 22,
    KERNELCAPS_LOOP_STACK_REASON = 23,
    KERNELCAPS_FUNCTION_REASON = 24,
    KERNELCAPS_JUMP_UNIT = 25,        // jump-field units per instruction
    KERNELCAPS_MIN_JUMP = 26,         // signed 64-bit, words 26 and 27
    KERNELCAPS_MAX_JUMP = 28,         // signed 64-bit, words 28 and 29
    KERNELCAPS_MIN_SCRATCH_SIZE = 30, // bytes per thread
    KERNELCAPS_MAX_SCRATCH_SIZE = 31, // bytes per thread
    KERNELCAPS_KERNEL_ALIGNMENT = 33, // bytes
    KERNELCAPS_FEATURES = 34,         // KERNELCAPS_FEATURE_* bits
    KERNELCAPS_WORD_COUNT = 41,
};

// Bits of kernel word KERNELCAPS_FEATURES.
constexpr uint32_t KERNELCAPS_FEATURE_BARYCENTRIC = 0x1;
constexpr uint32_t KERNELCAPS_FEATURE_COMPACTION = 0x2;

#pragma pack(push, 1)
// The sizes of the data port's constant reads, in 16-byte constant entries: the block reads and
// the dual-block reads. The same in every generation.
struct S3DDataPortCapabilities
{
    uint32_t NumBlockSizes;
    uint32_t BlockSizes[3];
    uint32_t NumDualBlockSizes;
    uint32_t DualBlockSizes[2];
};

// Block reads of 2, 4 and 8 entries; dual-block reads of 1 and 4.
inline constexpr S3DDataPortCapabilities g_cDataPortCapabilities = {3, {2, 4, 8}, 2, {1, 4}};

struct S3DKernelHardwareCapabilities
{
    uint32_t Word[KERNELCAPS_WORD_COUNT];
    uint8_t Reserved[2]; // always zero

    // Word k (0 past the end).
    uint32_t GetWord(unsigned int k) const { return k < KERNELCAPS_WORD_COUNT ? Word[k] : 0; }
    // Words k and k + 1 as one signed 64-bit value, low word first (0 past the end).
    int64_t GetInt64(unsigned int k) const
    {
        return static_cast<int64_t>(uint64_t(GetWord(k)) | uint64_t(GetWord(k + 1)) << 32);
    }
    // The data port's read sizes; no generation's words differ in them, so the block keeps
    // no copy of its own.
    const S3DDataPortCapabilities& GetDataPortCapabilities() const
    {
        return g_cDataPortCapabilities;
    }
};

struct S3DHardwareCapabilities
{
    uint32_t Word[HWCAPS_KERNEL];
    S3DKernelHardwareCapabilities Kernel;

    // Word i of the whole block, the kernel words included (0 past the end).
    uint32_t GetWord(unsigned int i) const
    {
        return i < HWCAPS_KERNEL ? Word[i] : Kernel.GetWord(i - HWCAPS_KERNEL);
    }
    void SetWord(unsigned int i, uint32_t value)
    {
        if (i < HWCAPS_KERNEL)
        {
            Word[i] = value;
        }
        else if (i < HWCAPS_WORD_COUNT)
        {
            Kernel.Word[i - HWCAPS_KERNEL] = value;
        }
    }
    // Word i read as a 32-bit float.
    float GetFloat(unsigned int i) const
    {
        const uint32_t bits = GetWord(i);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    // Words i and i + 1 as one signed 64-bit value, low word first.
    int64_t GetInt64(unsigned int i) const
    {
        return static_cast<int64_t>(uint64_t(GetWord(i)) | uint64_t(GetWord(i + 1)) << 32);
    }
};
#pragma pack(pop)

static_assert(sizeof(S3DDataPortCapabilities) == 28, "the data-port record is 28 bytes");
static_assert(offsetof(S3DDataPortCapabilities, NumDualBlockSizes) == 16, "the dual sizes at 16");
static_assert(sizeof(S3DKernelHardwareCapabilities) == 166, "kernel block is 166 bytes");
static_assert(offsetof(S3DKernelHardwareCapabilities, Reserved) == 164, "two bytes close it");
static_assert(sizeof(S3DHardwareCapabilities) == 746, "capability block is 746 bytes");
static_assert(offsetof(S3DHardwareCapabilities, Kernel) == 4 * HWCAPS_KERNEL,
              "the kernel block starts at word 145");

// Entries of the list of permitted vertex-shader URB entry counts (words 86 to 96) that word 60
// counts, bounded by the list's room so that a corrupt count cannot reach past it.
constexpr unsigned int kVSURBEntryChoiceRoom = 11;
inline unsigned int VSURBEntryChoiceCount(const S3DHardwareCapabilities& caps)
{
    const uint32_t n = caps.GetWord(HWCAPS_VS_URB_ENTRY_CHOICE_COUNT);
    return n < kVSURBEntryChoiceRoom ? n : kVSURBEntryChoiceRoom;
}

// The constant tables, one per generation (Gen5_5 is core family 6).
extern const S3DHardwareCapabilities g_cGen4_0HwCaps;
extern const S3DHardwareCapabilities g_cGen4_5HwCaps;
extern const S3DHardwareCapabilities g_cGen5_5HwCaps;
extern const S3DHardwareCapabilities g_cGen5_75HwCaps;

// Copy the generation's hardware, surface and IZ tables into the three blocks and apply the
// generation's work-around corrections, reading the work-around table of the global data
// (a GhalInterface) afresh for each test. A null block is skipped. They cannot fail.
void InitializeCapsGen4_0(const void* globalData, S3DHardwareCapabilities* hwCaps,
                          S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable);
void InitializeCapsGen4_5(const void* globalData, S3DHardwareCapabilities* hwCaps,
                          S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable);
void InitializeCapsGen5_5(const void* globalData, S3DHardwareCapabilities* hwCaps,
                          S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable);
void InitializeCapsGen5_75(const void* globalData, S3DHardwareCapabilities* hwCaps,
                           S3DSurfaceCapabilities* surfaceCaps, S3DIzTable* izTable);

// The routine of the core family (3 Gen4_0, 4 Gen4_5, 6 Gen5_5, 7 Gen5_75); false, with the
// blocks untouched, for any other family.
bool InitializeCaps(const void* globalData, unsigned int coreFamily,
                    S3DHardwareCapabilities* hwCaps, S3DSurfaceCapabilities* surfaceCaps,
                    S3DIzTable* izTable);

// A hook for platform-specific overrides; there are none, so it changes nothing.
void OverrideCaps(const void* globalData, S3DHardwareCapabilities* hwCaps);
} // namespace G4HDL
