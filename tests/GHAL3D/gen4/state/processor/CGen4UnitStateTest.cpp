// Tests of the unit-record setters and of the pipelined-pointer, constant-buffer and
// command-streamer URB commands: every field's place and code in one table (register blocks,
// scratch and sampler codes, binding-table counts, the family-7 VS entry rule, pointers and
// their alignments), then the rules around the fields: the enables that follow a pointer, the
// windower's kernel slots, the key data the cache reads, the dirty flags and the clip toggle.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/AllocFailure.h"
#include "support/Gen4StateProcessorFixture.h"
#include "support/PackedValue.h"

using namespace GHAL3D;

namespace
{
using Processor = CGen4PrivateStateProcessor;
using Images = G4HDL::S3DStateContext;

// The setters take GPU offsets in the type of a pointer, and no memory stands behind these
// addresses. uintptr_t has to be 64 bits wide for the table row with 0x100000040 to keep its upper
// bit.
const void* At(uint64_t offset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

// A state processor of the family, with the work-around bits set before it is made.
struct Unit
{
    // The pair is an index and a value for the harness's settings; a value of 0 means that nothing
    // is set. They have to go in before Create(), which is when the state processor comes into
    // being.
    explicit Unit(unsigned int family, std::pair<unsigned int, unsigned char> wa = {0, 0})
        : h(family)
    {
        if (wa.second != 0)
        {
            h.ghal.Set(wa.first, wa.second);
        }
        // A constructor cannot use ASSERT_EQ, which returns a value-less return from the function,
        // so a failed creation is recorded here and the constructor carries on.
        EXPECT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        context = sp->CurrentSWStateContext();
    }
    // Returns the live images, not a copy: tests plant values through it before a setter runs and
    // read the outcome from the same place.
    Images& hw() const { return context->Hardware; }

    // Owns what sp and context point to, so neither may be used after the Unit is gone.
    gfxtest::Gen4StateProcessorHarness h;
    Processor* sp = nullptr;
    SGen4StateProcessorContext* context = nullptr;
};

// One row of the table: call `set` with `value` on a processor of `family`, then expect `expected`
// in bits hi:lo of the dword that `dword` picks. Rows are plain aggregates, so the order of the
// members is the order of the initialisers.
struct Field
{
    // Used in the failure trace alone, and shared by several rows, so it does not identify a row
    // by itself.
    const char* what;
    unsigned int family;
    std::pair<unsigned int, unsigned char> wa;
    // A plain function pointer, which is why the lambdas that fill it capture nothing and get the
    // processor and the value as arguments.
    void (*set)(Processor&, uint64_t);
    uint32_t& (*dword)(Images&);
    // Both ends are inclusive, so a flag has hi equal to lo.
    unsigned int hi, lo;
    uint64_t value;
    // The field shifted down to bit 0. As the dword starts as all ones, a setter that must leave
    // its field alone is expected to show all ones of the field's width, such as 0x3FFFFFF for the
    // 26 bits 31:6.
    uint32_t expected;
    // Bits of the dword outside the field that the setter also writes.
    uint32_t alsoWritten = 0;
};

// A zero second member is what tells Unit to set nothing, and the allocation test uses the same
// member to pick its rows.
constexpr std::pair<unsigned int, unsigned char> kNoWa = {0, 0};
// Family 7 with the entry counts 96 and 128 not allowed: the list is 8, 12, 16, 32, 64, 64,
// 64, 168, 192, 224, 256.
constexpr std::pair<unsigned int, unsigned char> kNo128 = {21, 0x08};
// Starting value for images under test: a field that is cleared, or a stray bit that is cleared,
// stands out against it.
constexpr uint32_t kOnes = 0xFFFFFFFFu;

// Makes a captureless lambda that returns a reference to dword n of the named image, so that the
// caller can preset the dword and read it after the setter has run.
#define DW(record, n)                                                                              \
    [](Images& i) -> uint32_t& { return i.record.DW[n]; }
// Wraps a member call in a captureless lambda with p as the processor and v as the value. The cast
// to void keeps a call that does not mention v from raising an unused-parameter warning.
#define SET(call)                                                                                  \
    [](Processor& p, uint64_t v)                                                                   \
    {                                                                                              \
        (void)v;                                                                                   \
        p.call;                                                                                    \
    }
// U, P and B pass the row's 64-bit value as a count, a pointer or a flag. Names this short would
// replace any later identifier spelled the same way, so they are undefined right after the table.
#define U unsigned(v)
#define P At(v)
#define B (v != 0)

// Each row starts from a dword of all ones. An expected 0 therefore proves a write, while all ones
// of the field's width means the setter refused the value: VS kernel 0x1040 gives 0x1040 >> 6 =
// 0x41, but 0x1050 is no multiple of 64 and leaves 0x3FFFFFF. The last member lists neighbouring
// fields that a two-argument setter fills in the same dword; VS entry rows name the entry size in
// bits 23:19, 0x00F80000. A new row needs it whenever its setter writes more than hi:lo.
const Field kFields[] = {
    // Register blocks of 16: 1 to 16 give 0, 17 gives 1, 128 gives 7, 129 wraps to 0.
    {"SF registers", 3, kNoWa, SET(SetStripsFansGRFRegisterCount(U)), DW(StripsFansUnit, 0), 3, 1,
     1, 0},
    {"SF registers", 3, kNoWa, SET(SetStripsFansGRFRegisterCount(U)), DW(StripsFansUnit, 0), 3, 1,
     16, 0},
    {"SF registers", 3, kNoWa, SET(SetStripsFansGRFRegisterCount(U)), DW(StripsFansUnit, 0), 3, 1,
     17, 1},
    {"SF registers", 3, kNoWa, SET(SetStripsFansGRFRegisterCount(U)), DW(StripsFansUnit, 0), 3, 1,
     33, 2},
    {"SF registers", 3, kNoWa, SET(SetStripsFansGRFRegisterCount(U)), DW(StripsFansUnit, 0), 3, 1,
     128, 7},
    {"SF registers", 3, kNoWa, SET(SetStripsFansGRFRegisterCount(U)), DW(StripsFansUnit, 0), 3, 1,
     129, 0},
    {"WM registers", 4, kNoWa, SET(SetWindowerGRFRegisterCount(2, U)), DW(WindowerUnit, 0), 3, 1,
     32, 1},
    {"WM registers", 7, kNoWa, SET(SetWindowerGRFRegisterCount(0, U)), DW(WindowerUnit, 0), 3, 1,
     100, 6},
    {"WM registers 3", 7, kNoWa, SET(SetWindowerGRFRegisterCount(3, U)), DW(WindowerUnit, 10), 3, 1,
     48, 2},
    // Per-thread scratch: log2(KB) for the powers of two from 1 KB to 2 MB, else 0 (the field
    // is cleared first).
    {"VS scratch", 3, kNoWa, SET(SetVertexShaderScratchSpacePerThread(U)), DW(VertexShaderUnit, 2),
     3, 0, 0, 0},
    {"VS scratch", 3, kNoWa, SET(SetVertexShaderScratchSpacePerThread(U)), DW(VertexShaderUnit, 2),
     3, 0, 512, 0},
    {"VS scratch", 3, kNoWa, SET(SetVertexShaderScratchSpacePerThread(U)), DW(VertexShaderUnit, 2),
     3, 0, 1024, 0},
    {"VS scratch", 3, kNoWa, SET(SetVertexShaderScratchSpacePerThread(U)), DW(VertexShaderUnit, 2),
     3, 0, 1025, 0},
    {"VS scratch", 3, kNoWa, SET(SetVertexShaderScratchSpacePerThread(U)), DW(VertexShaderUnit, 2),
     3, 0, 2048, 1},
    {"SF scratch", 4, kNoWa, SET(SetStripsFansScratchSpacePerThread(U)), DW(StripsFansUnit, 2), 3,
     0, 3072, 0},
    {"SF scratch", 4, kNoWa, SET(SetStripsFansScratchSpacePerThread(U)), DW(StripsFansUnit, 2), 3,
     0, 4096, 2},
    {"SF scratch", 4, kNoWa, SET(SetStripsFansScratchSpacePerThread(U)), DW(StripsFansUnit, 2), 3,
     0, 8192, 3},
    {"SF scratch", 4, kNoWa, SET(SetStripsFansScratchSpacePerThread(U)), DW(StripsFansUnit, 2), 3,
     0, 65536, 6},
    {"WM scratch", 7, kNoWa, SET(SetWindowerScratchSpacePerThread(U)), DW(WindowerUnit, 2), 3, 0,
     1048576, 10},
    {"WM scratch", 7, kNoWa, SET(SetWindowerScratchSpacePerThread(U)), DW(WindowerUnit, 2), 3, 0,
     2097152, 11},
    {"WM scratch", 7, kNoWa, SET(SetWindowerScratchSpacePerThread(U)), DW(WindowerUnit, 2), 3, 0,
     4194304, 0},
    // Samplers in groups of four: 0 gives 0, 1 to 4 give 1, 16 gives 4, 32 wraps to 0.
    {"VS samplers", 6, kNoWa, SET(SetVertexShaderSamplerCount(U)), DW(VertexShaderUnit, 5), 2, 0, 0,
     0},
    {"VS samplers", 6, kNoWa, SET(SetVertexShaderSamplerCount(U)), DW(VertexShaderUnit, 5), 2, 0, 1,
     1},
    {"VS samplers", 6, kNoWa, SET(SetVertexShaderSamplerCount(U)), DW(VertexShaderUnit, 5), 2, 0, 4,
     1},
    {"VS samplers", 6, kNoWa, SET(SetVertexShaderSamplerCount(U)), DW(VertexShaderUnit, 5), 2, 0, 5,
     2},
    {"WM samplers", 7, kNoWa, SET(SetWindowerSamplerCount(U)), DW(WindowerUnit, 4), 4, 2, 16, 4},
    {"WM samplers", 7, kNoWa, SET(SetWindowerSamplerCount(U)), DW(WindowerUnit, 4), 4, 2, 28, 7},
    {"WM samplers", 7, kNoWa, SET(SetWindowerSamplerCount(U)), DW(WindowerUnit, 4), 4, 2, 32, 0},
    // Binding-table entries: at most 16, bits 25:24 cleared.
    {"VS binding table", 3, kNoWa, SET(SetVertexShaderBindingTableEntryCount(U)),
     DW(VertexShaderUnit, 1), 25, 18, 15, 15},
    {"VS binding table", 3, kNoWa, SET(SetVertexShaderBindingTableEntryCount(U)),
     DW(VertexShaderUnit, 1), 25, 18, 40, 16},
    {"SF binding table", 7, kNoWa, SET(SetStripsFansBindingTableEntryCount(U)),
     DW(StripsFansUnit, 1), 25, 18, 16, 16},
    {"WM binding table", 7, kNoWa, SET(SetWindowerBindingTableEntryCount(U)), DW(WindowerUnit, 1),
     25, 18, 0, 0},
    // VS URB entries: family 7 snaps down to a choice and stores a quarter; the others store
    // the low 7 bits.
    {"VS entries", 7, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 5, 2, 0x00F80000u},
    {"VS entries", 7, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 12, 3, 0x00F80000u},
    {"VS entries", 7, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 100, 24, 0x00F80000u},
    {"VS entries", 7, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 167, 32, 0x00F80000u},
    {"VS entries", 7, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 255, 56, 0x00F80000u},
    {"VS entries", 7, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 1000, 64, 0x00F80000u},
    {"VS entries", 7, kNo128, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 160, 16, 0x00F80000u},
    {"VS entries", 6, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 100, 100, 0x00F80000u},
    {"VS entries", 6, kNoWa, SET(SetVertexShaderURBEntryInfo(U, 1)), DW(VertexShaderUnit, 4), 17,
     11, 130, 2, 0x00F80000u},
    {"VS entry size", 7, kNoWa, SET(SetVertexShaderURBEntryInfo(8, U)), DW(VertexShaderUnit, 4), 23,
     19, 32, 31, 0x0003F800u},
    {"SF entries", 3, kNoWa, SET(SetStripsFansURBEntryInfo(U, 1)), DW(StripsFansUnit, 4), 18, 11,
     200, 200, 0x01F80000u},
    {"SF entry size", 3, kNoWa, SET(SetStripsFansURBEntryInfo(1, U)), DW(StripsFansUnit, 4), 24, 19,
     64, 63, 0x0007F800u},
    // Constant-buffer length in 64-byte units minus one (6 bits); CS entries modulo 8 and
    // size minus one.
    {"CB length", 7, kNoWa, SET(SetConstantBufferPointer(At(0x2000), U)), DW(ConstantBuffer, 1), 5,
     0, 1, 0, 0xFFFFFFC0u},
    {"CB length", 7, kNoWa, SET(SetConstantBufferPointer(At(0x2000), U)), DW(ConstantBuffer, 1), 5,
     0, 64, 0, 0xFFFFFFC0u},
    {"CB length", 7, kNoWa, SET(SetConstantBufferPointer(At(0x2000), U)), DW(ConstantBuffer, 1), 5,
     0, 65, 1, 0xFFFFFFC0u},
    {"CB length", 7, kNoWa, SET(SetConstantBufferPointer(At(0x2000), U)), DW(ConstantBuffer, 1), 5,
     0, 4096, 63, 0xFFFFFFC0u},
    {"CS entries", 4, kNoWa, SET(SetCommandStreamerURBEntryInfo(U, 1)), DW(CommandStreamerUnit, 1),
     2, 0, 9, 1, 0x1F0u},
    {"CS entry size", 4, kNoWa, SET(SetCommandStreamerURBEntryInfo(1, U)),
     DW(CommandStreamerUnit, 1), 8, 4, 32, 31, 0x7u},
    // Thread counts minus one, not clamped.
    {"SF threads", 6, kNoWa, SET(SetStripsFansMaximumThreads(U)), DW(StripsFansUnit, 4), 30, 25, 24,
     23},
    {"SF threads", 6, kNoWa, SET(SetStripsFansMaximumThreads(U)), DW(StripsFansUnit, 4), 30, 25, 65,
     0},
    {"WM threads", 7, kNoWa, SET(SetWindowerMaximumThreads(U)), DW(WindowerUnit, 5), 31, 25, 72,
     71},
    // Read locations, payload start registers and offsets: the low bits of the value.
    {"SF constant length", 3, kNoWa, SET(SetStripsFansConstantURBEntryReadLocation(0, U)),
     DW(StripsFansUnit, 3), 30, 25, 63, 63, 0x00FC0000u},
    {"SF constant offset", 3, kNoWa, SET(SetStripsFansConstantURBEntryReadLocation(U, 0)),
     DW(StripsFansUnit, 3), 23, 18, 65, 1, 0x7E000000u},
    {"SF vertex length", 3, kNoWa, SET(SetStripsFansVertexURBEntryReadLocation(0, U)),
     DW(StripsFansUnit, 3), 16, 11, 5, 5, 0x000003F0u},
    {"SF vertex offset", 3, kNoWa, SET(SetStripsFansVertexURBEntryReadLocation(U, 0)),
     DW(StripsFansUnit, 3), 9, 4, 1, 1, 0x0001F800u},
    {"SF payload", 3, kNoWa, SET(SetStripsFansURBPayloadStartRegister(U)), DW(StripsFansUnit, 3), 3,
     0, 3, 3},
    {"WM constant length", 7, kNoWa, SET(SetWindowerConstantURBEntryReadLocation(0, U)),
     DW(WindowerUnit, 3), 30, 25, 2, 2, 0x00FC0000u},
    {"WM setup length", 7, kNoWa, SET(SetWindowerSetupURBEntryReadLocation(0, U)),
     DW(WindowerUnit, 3), 17, 11, 65, 65, 0x000003F0u},
    {"WM setup offset", 7, kNoWa, SET(SetWindowerSetupURBEntryReadLocation(U, 0)),
     DW(WindowerUnit, 3), 9, 4, 1, 1, 0x0003F800u},
    {"WM payload", 7, kNoWa, SET(SetWindowerURBPayloadStartRegister(U)), DW(WindowerUnit, 3), 3, 0,
     2, 2},
    {"WM depth offset", 7, kNoWa, SET(SetWindowerDepthCoefficientURBReadOffset(U)),
     DW(WindowerUnit, 1), 13, 8, 1, 1},
    // Flags.
    {"VS vertex cache", 3, kNoWa, SET(SetVertexShaderVertexCacheEnable(v != 0)),
     DW(VertexShaderUnit, 6), 1, 1, 1, 0},
    {"SF single flow", 3, kNoWa, SET(SetStripsFansSingleProgramFlow(v != 0)), DW(StripsFansUnit, 1),
     31, 31, 0, 0},
    {"SF statistics", 3, kNoWa, SET(SetStripsFansStatisticsEnable(v != 0)), DW(StripsFansUnit, 4),
     10, 10, 0, 0},
    {"WM exception", 7, kNoWa, SET(SetWindowerSoftwareExceptionEnable(v != 0)), DW(WindowerUnit, 1),
     1, 1, 0, 0},
    {"WM statistics", 7, kNoWa, SET(SetWindowerStatisticsEnable(v != 0)), DW(WindowerUnit, 4), 0, 0,
     0, 0},
    {"WM kills pixel", 7, kNoWa, SET(SetWindowerKernelKillsPixel(v != 0)), DW(WindowerUnit, 5), 22,
     22, 0, 0},
    {"WM computes depth", 7, kNoWa, SET(SetWindowerKernelComputesDepth(v != 0)),
     DW(WindowerUnit, 5), 21, 21, 0, 0},
    {"WM source depth", 7, kNoWa, SET(SetWindowerKernelUsesSourceDepth(v != 0)),
     DW(WindowerUnit, 5), 20, 20, 0, 0},
    {"WM thread dispatch", 7, kNoWa, SET(SetWindowerThreadDispatchEnable(v != 0)),
     DW(WindowerUnit, 5), 19, 19, 0, 0},
    {"WM dispatch 8", 7, kNoWa, SET(SetWindowerPixelDispatchEnables(v == 8, v == 16, v == 32)),
     DW(WindowerUnit, 5), 2, 0, 8, 1},
    {"WM dispatch 16", 7, kNoWa, SET(SetWindowerPixelDispatchEnables(v == 8, v == 16, v == 32)),
     DW(WindowerUnit, 5), 2, 0, 16, 2},
    {"WM dispatch 32", 7, kNoWa, SET(SetWindowerPixelDispatchEnables(v == 8, v == 16, v == 32)),
     DW(WindowerUnit, 5), 2, 0, 32, 4},
    {"WM depth resolve", 7, kNoWa, SET(SetWindowerDepthBufferResolveEnable(v != 0)),
     DW(WindowerUnit, 5), 8, 8, 0, 0},
    {"WM HiZ resolve", 7, kNoWa, SET(SetWindowerHierDepthBufferResolveEnable(v != 0)),
     DW(WindowerUnit, 5), 9, 9, 0, 0},
    {"CC statistics", 7, kNoWa, SET(SetColorCalculatorStatisticsEnable(v != 0)),
     DW(ColorCalculatorUnit, 5), 15, 15, 0, 0},
    // Pointers: an offset that is a multiple of the record kind's alignment is stored in
    // place; any other (and one past 32 bits) leaves the field as it was.
    {"VS kernel", 3, kNoWa, SET(SetVertexShaderKernelPointer(P)), DW(VertexShaderUnit, 0), 31, 6,
     0x1040, 0x1040 >> 6},
    {"VS kernel", 3, kNoWa, SET(SetVertexShaderKernelPointer(P)), DW(VertexShaderUnit, 0), 31, 6,
     0x1050, 0x3FFFFFF},
    {"SF kernel", 4, kNoWa, SET(SetStripsFansKernelPointer(P)), DW(StripsFansUnit, 0), 31, 6,
     0x1040, 0x1040 >> 6},
    {"SF kernel", 4, kNoWa, SET(SetStripsFansKernelPointer(P)), DW(StripsFansUnit, 0), 31, 6,
     0x1050, 0x3FFFFFF},
    {"SF kernel", 4, kNoWa, SET(SetStripsFansKernelPointer(P)), DW(StripsFansUnit, 0), 31, 6,
     0x100000040ull, 0x3FFFFFF},
    {"VS scratch space", 6, kNoWa, SET(SetVertexShaderScratchSpacePointer(P)),
     DW(VertexShaderUnit, 2), 31, 10, 0x8000, 0x20},
    {"SF scratch space", 6, kNoWa, SET(SetStripsFansScratchSpacePointer(P)), DW(StripsFansUnit, 2),
     31, 10, 0x8200, 0x3FFFFF},
    {"WM scratch space", 7, kNoWa, SET(SetWindowerScratchSpacePointer(P)), DW(WindowerUnit, 2), 31,
     10, 0x400, 1},
    {"VS samplers", 7, kNoWa, SET(SetVertexShaderSamplerStatePointer(P)), DW(VertexShaderUnit, 5),
     31, 5, 0x60, 3},
    {"VS samplers", 7, kNoWa, SET(SetVertexShaderSamplerStatePointer(P)), DW(VertexShaderUnit, 5),
     31, 5, 0x70, 0x7FFFFFF},
    {"WM samplers", 7, kNoWa, SET(SetWindowerSamplerStatePointer(P)), DW(WindowerUnit, 4), 31, 5,
     0x20, 1},
    {"SF viewport", 7, kNoWa, SET(SetStripsFansViewportStatePointer(P)), DW(StripsFansUnit, 5), 31,
     5, 0xA0, 5},
    {"CC viewport", 7, kNoWa, SET(SetColorCalculatorViewportStatePointer(P)),
     DW(ColorCalculatorUnit, 4), 31, 5, 0x40, 2},
    {"CC viewport", 7, kNoWa, SET(SetColorCalculatorViewportStatePointer(P)),
     DW(ColorCalculatorUnit, 4), 31, 5, 0x41, 0x7FFFFFF},
    {"VS record", 7, kNoWa, SET(SetPipelinedStateVertexShaderPointer(P)), DW(PipelinedPointers, 1),
     31, 5, 0x20, 1},
    {"GS record", 7, kNoWa, SET(SetPipelinedStateGeometryShaderPointer(P)),
     DW(PipelinedPointers, 2), 31, 5, 0x40, 2},
    {"CLIP record", 7, kNoWa, SET(SetPipelinedStateClipperPointer(P)), DW(PipelinedPointers, 3), 31,
     5, 0x60, 3},
    {"SF record", 7, kNoWa, SET(SetPipelinedStateStripsFansPointer(P)), DW(PipelinedPointers, 4),
     31, 5, 0x80, 4},
    {"WM record", 7, kNoWa, SET(SetPipelinedStateWindowerPointer(P)), DW(PipelinedPointers, 5), 31,
     5, 0x90, 0x7FFFFFF},
    {"CC record", 7, kNoWa, SET(SetPipelinedStateColorCalculatorPointer(P)),
     DW(PipelinedPointers, 6), 31, 6, 0x60, 0x3FFFFFF},
    {"CC record", 7, kNoWa, SET(SetPipelinedStateColorCalculatorPointer(P)),
     DW(PipelinedPointers, 6), 31, 6, 0x80, 2},
    {"CB", 7, kNoWa, SET(SetConstantBufferPointer(P, 64)), DW(ConstantBuffer, 1), 31, 6, 0x2000,
     0x80, 0x3F},
    {"CB", 7, kNoWa, SET(SetConstantBufferPointer(P, 64)), DW(ConstantBuffer, 1), 31, 6, 0x2010,
     0x3FFFFFF},
    // The windower's kernel pointer is divided by the kernel alignment without a remainder
    // test; family 7 writes kernel slots 1 to 3 into DW8 to DW10.
    {"WM kernel", 3, kNoWa, SET(SetWindowerKernelPointer(3, P)), DW(WindowerUnit, 0), 31, 6, 0x1050,
     0x41},
    {"WM kernel 1", 7, kNoWa, SET(SetWindowerKernelPointer(1, P)), DW(WindowerUnit, 8), 31, 6,
     0x1040, 0x41},
    {"WM kernel 2", 7, kNoWa, SET(SetWindowerKernelPointer(2, P)), DW(WindowerUnit, 9), 31, 6,
     0x1070, 0x41},
    // Geometry shader, clipper and the remaining vertex-shader, strips-and-fans, windower and
    // colour-calculator fields (kernels at 64 bytes, scratch at 1 KB from 1 KB to 2 MB,
    // sampler states and viewports at 32 bytes, registers in blocks of 16).
    // Register blocks of 16, minus one.
    {"VS registers", 3, kNoWa, SET(SetVertexShaderGRFRegisterCount(U)), DW(VertexShaderUnit, 0), 3,
     1, 17, 1},
    {"GS registers", 4, kNoWa, SET(SetGeometryShaderGRFRegisterCount(U)), DW(GeometryShaderUnit, 0),
     3, 1, 16, 0},
    {"CLIP registers", 6, kNoWa, SET(SetClipperGRFRegisterCount(U)), DW(ClipperUnit, 0), 3, 1, 128,
     7},
    // Kernel pointers: 64-aligned offsets in place, others ignored.
    {"GS kernel", 3, kNoWa, SET(SetGeometryShaderKernelPointer(P)), DW(GeometryShaderUnit, 0), 31,
     6, 0x2040, 0x2040 >> 6},
    {"GS kernel", 3, kNoWa, SET(SetGeometryShaderKernelPointer(P)), DW(GeometryShaderUnit, 0), 31,
     6, 0x2044, 0x3FFFFFF},
    {"CLIP kernel", 7, kNoWa, SET(SetClipperKernelPointer(P)), DW(ClipperUnit, 0), 31, 6, 0x80, 2},
    {"CLIP kernel", 7, kNoWa, SET(SetClipperKernelPointer(P)), DW(ClipperUnit, 0), 31, 6, 0x81,
     0x3FFFFFF},
    // Scratch pointers at 1 KB.
    {"GS scratch space", 4, kNoWa, SET(SetGeometryShaderScratchSpacePointer(P)),
     DW(GeometryShaderUnit, 2), 31, 10, 0x8000, 0x20},
    {"CLIP scratch space", 4, kNoWa, SET(SetClipperScratchSpacePointer(P)), DW(ClipperUnit, 2), 31,
     10, 0x8200, 0x3FFFFF},
    // Sampler-state and viewport pointers at 32 bytes.
    {"GS samplers pointer", 6, kNoWa, SET(SetGeometryShaderSamplerStatePointer(P)),
     DW(GeometryShaderUnit, 5), 31, 5, 0x1020, 0x1020 >> 5},
    {"GS samplers pointer", 6, kNoWa, SET(SetGeometryShaderSamplerStatePointer(P)),
     DW(GeometryShaderUnit, 5), 31, 5, 0x1010, 0x7FFFFFF},
    {"CLIP viewport pointer", 3, kNoWa, SET(SetClipperViewportStatePointer(P)), DW(ClipperUnit, 6),
     31, 5, 0x60, 3},
    {"CLIP viewport pointer", 3, kNoWa, SET(SetClipperViewportStatePointer(P)), DW(ClipperUnit, 6),
     31, 5, 0x61, 0x7FFFFFF},
    // Scratch per thread: 0 clears; log2 of the KB, rounded up; out of range or off the
    // granularity leaves the field.
    {"GS scratch", 3, kNoWa, SET(SetGeometryShaderScratchSpacePerThread(U)),
     DW(GeometryShaderUnit, 2), 3, 0, 0, 0},
    {"GS scratch", 3, kNoWa, SET(SetGeometryShaderScratchSpacePerThread(U)),
     DW(GeometryShaderUnit, 2), 3, 0, 1024, 0},
    {"GS scratch", 3, kNoWa, SET(SetGeometryShaderScratchSpacePerThread(U)),
     DW(GeometryShaderUnit, 2), 3, 0, 4096, 2},
    {"GS scratch", 3, kNoWa, SET(SetGeometryShaderScratchSpacePerThread(U)),
     DW(GeometryShaderUnit, 2), 3, 0, 3072, 2},
    {"GS scratch", 3, kNoWa, SET(SetGeometryShaderScratchSpacePerThread(U)),
     DW(GeometryShaderUnit, 2), 3, 0, 512, 0xF},
    {"GS scratch", 3, kNoWa, SET(SetGeometryShaderScratchSpacePerThread(U)),
     DW(GeometryShaderUnit, 2), 3, 0, 1536, 0xF},
    {"CLIP scratch", 7, kNoWa, SET(SetClipperScratchSpacePerThread(U)), DW(ClipperUnit, 2), 3, 0,
     2097152, 11},
    {"CLIP scratch", 7, kNoWa, SET(SetClipperScratchSpacePerThread(U)), DW(ClipperUnit, 2), 3, 0,
     4194304, 0xF},
    // Binding-table entries: at most 16 (bits 25:24 cleared).
    {"CLIP binding table", 4, kNoWa, SET(SetClipperBindingTableEntryCount(U)), DW(ClipperUnit, 1),
     25, 18, 40, 16},
    {"GS binding table", 4, kNoWa, SET(SetGeometryShaderBindingTableEntryCount(U)),
     DW(GeometryShaderUnit, 1), 25, 18, 7, 7},
    // Samplers in groups of four.
    {"GS samplers", 6, kNoWa, SET(SetGeometryShaderSamplerCount(U)), DW(GeometryShaderUnit, 5), 2,
     0, 5, 2},
    {"GS samplers", 6, kNoWa, SET(SetGeometryShaderSamplerCount(U)), DW(GeometryShaderUnit, 5), 2,
     0, 0, 0},
    // Read locations, payload starts, URB entries.
    {"VS vertex offset", 3, kNoWa, SET(SetVertexShaderVertexURBEntryReadLocation(U, 0)),
     DW(VertexShaderUnit, 3), 9, 4, 65, 1, 0x0001F800u},
    {"VS vertex length", 3, kNoWa, SET(SetVertexShaderVertexURBEntryReadLocation(0, U)),
     DW(VertexShaderUnit, 3), 16, 11, 9, 9, 0x000003F0u},
    {"GS constant offset", 4, kNoWa, SET(SetGeometryShaderConstantURBEntryReadLocation(U, 0)),
     DW(GeometryShaderUnit, 3), 23, 18, 3, 3, 0x7E000000u},
    {"CLIP constant length", 6, kNoWa, SET(SetClipperConstantURBEntryReadLocation(0, U)),
     DW(ClipperUnit, 3), 30, 25, 64, 0, 0x00FC0000u},
    {"CLIP vertex length", 6, kNoWa, SET(SetClipperVertexURBEntryReadLocation(0, U)),
     DW(ClipperUnit, 3), 16, 11, 2, 2, 0x000003F0u},
    {"GS vertex offset", 6, kNoWa, SET(SetGeometryShaderVertexURBEntryReadLocation(U, 0)),
     DW(GeometryShaderUnit, 3), 9, 4, 4, 4, 0x0001F800u},
    {"VS constant length", 7, kNoWa, SET(SetVertexShaderConstantURBEntryReadLocation(0, U)),
     DW(VertexShaderUnit, 3), 30, 25, 5, 5, 0x00FC0000u},
    {"VS payload", 3, kNoWa, SET(SetVertexShaderURBPayloadStartRegister(U)),
     DW(VertexShaderUnit, 3), 3, 0, 17, 1},
    {"GS payload", 3, kNoWa, SET(SetGeometryShaderURBPayloadStartRegister(U)),
     DW(GeometryShaderUnit, 3), 3, 0, 2, 2},
    {"CLIP payload", 3, kNoWa, SET(SetClipperURBPayloadStartRegister(U)), DW(ClipperUnit, 3), 3, 0,
     1, 1},
    {"GS entries", 4, kNoWa, SET(SetGeometryShaderURBEntryInfo(U, 1)), DW(GeometryShaderUnit, 4),
     17, 11, 24, 24, 0x00F80000u},
    {"CLIP entry size", 4, kNoWa, SET(SetClipperURBEntryInfo(1, U)), DW(ClipperUnit, 4), 23, 19, 5,
     4, 0x0003F800u},
    // Thread counts minus one: VS seven bits; GS and CLIP one bit on families 3, 4 and 6.
    {"VS threads", 6, kNoWa, SET(SetVertexShaderMaximumThreads(U)), DW(VertexShaderUnit, 4), 31, 25,
     32, 31},
    {"GS threads", 4, kNoWa, SET(SetGeometryShaderMaximumThreads(U)), DW(GeometryShaderUnit, 4), 25,
     25, 2, 1},
    {"GS threads", 4, kNoWa, SET(SetGeometryShaderMaximumThreads(U)), DW(GeometryShaderUnit, 4), 25,
     25, 3, 0},
    {"CLIP threads", 3, kNoWa, SET(SetClipperMaximumThreads(U)), DW(ClipperUnit, 4), 25, 25, 16, 1},
    // Bits and small fields.
    {"VS software exception", 3, kNoWa, SET(SetVertexShaderSoftwareExceptionEnable(B)),
     DW(VertexShaderUnit, 1), 7, 7, 0, 0},
    {"VS mask stack", 3, kNoWa, SET(SetVertexShaderMaskStackExceptionEnable(B)),
     DW(VertexShaderUnit, 1), 11, 11, 0, 0},
    {"GS software exception", 4, kNoWa, SET(SetGeometryShaderSoftwareExceptionEnable(B)),
     DW(GeometryShaderUnit, 1), 7, 7, 0, 0},
    {"GS mask stack", 4, kNoWa, SET(SetGeometryShaderMaskStackExceptionEnable(B)),
     DW(GeometryShaderUnit, 1), 11, 11, 0, 0},
    {"WM mask stack", 6, kNoWa, SET(SetWindowerMaskStackExceptionEnable(B)), DW(WindowerUnit, 1), 2,
     2, 0, 0},
    {"GS discard adjacency", 6, kNoWa, SET(SetGeometryShaderDiscardAdjacency(B)),
     DW(GeometryShaderUnit, 6), 29, 29, 0, 0},
    {"GS reorder", 6, kNoWa, SET(SetGeometryShaderReorderEnable(B)), DW(GeometryShaderUnit, 6), 30,
     30, 0, 0},
    {"GS viewport index", 6, kNoWa, SET(SetGeometryShaderMaximumVPIndex(U)),
     DW(GeometryShaderUnit, 6), 3, 0, 17, 1},
    {"GS payload bit", 4, kNoWa, SET(SetGeometryShaderSVBIPayloadEnable(B)),
     DW(GeometryShaderUnit, 6), 28, 28, 0, 0},
    {"GS payload bit", 3, kNoWa, SET(SetGeometryShaderSVBIPayloadEnable(B)),
     DW(GeometryShaderUnit, 6), 28, 28, 0, 1},
    {"CLIP mode", 4, kNoWa, SET(SetClipperClipMode(U)), DW(ClipperUnit, 5), 15, 13, 4, 4},
    {"CLIP statistics", 4, kNoWa, SET(SetClipperStatisticsEnable(v & 1, v & 2)), DW(ClipperUnit, 4),
     10, 9, 1, 2},
    {"CLIP statistics", 4, kNoWa, SET(SetClipperStatisticsEnable(v & 1, v & 2)), DW(ClipperUnit, 4),
     10, 9, 2, 1},
    {"SF fan provoking", 3, kNoWa, SET(SetStripsFansTriangleFanProvokingVertexSelect(U)),
     DW(StripsFansUnit, 7), 26, 25, 6, 2},
    {"SF line provoking", 3, kNoWa, SET(SetStripsFansLineStripListProvokingVertexSelect(U)),
     DW(StripsFansUnit, 7), 28, 27, 1, 1},
    {"SF strip provoking", 3, kNoWa, SET(SetStripsFansTriangleStripListProvokingVertexSelect(U)),
     DW(StripsFansUnit, 7), 30, 29, 0, 0},
    {"SF point width from state", 7, kNoWa, SET(SetStripsFansPointWidthStateEnable(B)),
     DW(StripsFansUnit, 7), 11, 11, 0, 0},
    // Colour calculator, through the conversion tables (a value past a table leaves the
    // field).
    {"CC source factor", 7, kNoWa,
     SET(SetColorCalculatorSourceBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 6), 28, 24, 0, 17},
    {"CC source factor", 7, kNoWa,
     SET(SetColorCalculatorSourceBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 6), 28, 24, 23, 0},
    {"CC source factor", 7, kNoWa,
     SET(SetColorCalculatorSourceBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 6), 28, 24, 24, 0x1F},
    {"CC destination factor", 7, kNoWa,
     SET(SetColorCalculatorDestinationBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 6), 23, 19, 15, 9},
    {"CC source alpha factor", 7, kNoWa,
     SET(SetColorCalculatorSourceAlphaBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 5), 11, 7, 3, 18},
    {"CC destination alpha factor", 7, kNoWa,
     SET(SetColorCalculatorDestinationAlphaBlendFactor(RENDERSTATE_BLEND_FACTOR(v))),
     DW(ColorCalculatorUnit, 5), 6, 2, 18, 26},
    {"CC alpha function", 7, kNoWa,
     SET(SetColorCalculatorAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION(v))),
     DW(ColorCalculatorUnit, 5), 14, 12, 4, 4},
    {"CC alpha function", 7, kNoWa,
     SET(SetColorCalculatorAlphaBlendFunction(RENDERSTATE_BLEND_FUNCTION(v))),
     DW(ColorCalculatorUnit, 5), 14, 12, 5, 7},
    {"CC alpha test function", 7, kNoWa,
     SET(SetColorCalculatorAlphaTestFunction(RENDERSTATE_COMPARE_FUNCTION(v))),
     DW(ColorCalculatorUnit, 3), 10, 8, 2, 2},
    {"CC depth function", 7, kNoWa,
     SET(SetColorCalculatorDepthTestFunction(RENDERSTATE_COMPARE_FUNCTION(v))),
     DW(ColorCalculatorUnit, 2), 14, 12, 5, 5},
    {"CC blend", 7, kNoWa, SET(SetColorCalculatorColorBufferBlendEnable(B)),
     DW(ColorCalculatorUnit, 3), 12, 12, 0, 0},
    {"CC independent alpha", 7, kNoWa, SET(SetColorCalculatorIndependentAlphaBlendEnable(B)),
     DW(ColorCalculatorUnit, 3), 13, 13, 0, 0},
    {"CC depth write", 7, kNoWa, SET(SetColorCalculatorDepthBufferWriteEnable(B)),
     DW(ColorCalculatorUnit, 2), 11, 11, 0, 0},
    {"CC depth test", 7, kNoWa, SET(SetColorCalculatorDepthTestEnable(B)),
     DW(ColorCalculatorUnit, 2), 15, 15, 0, 0},
    {"CC stencil write", 7, kNoWa, SET(SetColorCalculatorStencilBufferWriteEnable(B)),
     DW(ColorCalculatorUnit, 0), 18, 18, 0, 0},
};

#undef B
#undef P
#undef U
#undef SET
#undef DW

// Gives the mask in its place within the dword: MaskOf(17, 11) is 0x7F << 11 = 0x3F800. A 32-bit
// field takes the other branch, since shifting 1u by 32 is undefined.
uint32_t MaskOf(unsigned int hi, unsigned int lo)
{
    return (hi - lo >= 31 ? ~0u : ((1u << (hi - lo + 1)) - 1)) << lo;
}
} // namespace

TEST(UnitStateEncodings, EveryFieldTakesItsCodeInPlace)
{
    for (const Field& f : kFields)
    {
        // Names repeat across rows, so the family and the value are added to tell which one
        // failed.
        SCOPED_TRACE(testing::Message()
                     << f.what << " family " << f.family << " value 0x" << std::hex << f.value);
        // A new processor for each row keeps one setter's leftovers out of the next row, and the
        // work-around bits can only be given at creation.
        Unit unit(f.family, f.wa);
        // Refers to the image inside the context, so the setter's write shows through it without a
        // second lookup.
        uint32_t& dword = f.dword(unit.hw());
        // Also catches a setter that ORs its code in without clearing the field first: with ones
        // underneath, the result would stay all ones.
        dword = kOnes;
        f.set(*unit.sp, f.value);
        const uint32_t mask = MaskOf(f.hi, f.lo);
        EXPECT_EQ((dword & mask) >> f.lo, f.expected);
        // Forces the tested field and the declared neighbours to ones; any zero that remains is a
        // bit the setter cleared outside them.
        EXPECT_EQ(dword | mask | f.alsoWritten, kOnes) << "bits outside the field";
    }
}

// The VS kernel pointer also turns the function on (or off, for offset 0); a misaligned
// offset touches neither. The GS and CLIP records' enables follow their pointers the same way.
TEST(UnitStateEncodings, EnablesFollowTheirPointers)
{
    Unit unit(7);
    uint32_t* vs = unit.hw().VertexShaderUnit.DW;
    // Bit 0 of DW6 is the enable. It is cleared here so that the 1 seen below has to come from the
    // pointer setter.
    vs[6] = 0;
    unit.sp->SetVertexShaderKernelPointer(At(0x1040));
    // The low six bits of DW0 belong to other fields, among them the register count in bits 3:1,
    // so they are masked away before the offset is compared.
    EXPECT_EQ(vs[0] & ~0x3Fu, 0x1040u);
    EXPECT_EQ(vs[6] & 1u, 1u);
    // 0x1050 is 0x10 past a multiple of 64. The old pointer and the enable both have to survive,
    // so a refused pointer does not switch the shader off.
    unit.sp->SetVertexShaderKernelPointer(At(0x1050));
    EXPECT_EQ(vs[0] & ~0x3Fu, 0x1040u);
    EXPECT_EQ(vs[6] & 1u, 1u);
    // Null is offset 0, which is aligned and therefore accepted: it clears the pointer and turns
    // the function off.
    unit.sp->SetVertexShaderKernelPointer(nullptr);
    EXPECT_EQ(vs[0] & ~0x3Fu, 0u);
    EXPECT_EQ(vs[6] & 1u, 0u);

    // Here the enable shares a dword with its pointer: bit 0 of DW2 for the geometry shader and of
    // DW3 for the clipper. Offset 0x40 thus reads back as 0x41.
    uint32_t* pp = unit.hw().PipelinedPointers.DW;
    unit.sp->SetPipelinedStateGeometryShaderPointer(At(0x40));
    unit.sp->SetPipelinedStateClipperPointer(At(0x80));
    EXPECT_EQ(pp[2], 0x41u);
    EXPECT_EQ(pp[3], 0x81u);
    // These records are aligned to 32 bytes and 0x44 is not a multiple of that.
    unit.sp->SetPipelinedStateGeometryShaderPointer(At(0x44));
    EXPECT_EQ(pp[2], 0x41u) << "misaligned: nothing";
    // Comparing the whole dword with 0 shows that the enable bit goes together with the offset.
    unit.sp->SetPipelinedStateGeometryShaderPointer(nullptr);
    unit.sp->SetPipelinedStateClipperPointer(nullptr);
    EXPECT_EQ(pp[2], 0u);
    EXPECT_EQ(pp[3], 0u);
}

// Family 7's windower slots take index 0 to 3 and mark the record dirty; another index writes
// nothing. The other families write DW0 whatever the index and mark nothing.
TEST(UnitStateEncodings, WindowerKernelSlots)
{
    Unit seven(7);
    Images& hw = seven.hw();
    // With the image zeroed, the loop below can compare whole dwords instead of single fields.
    std::memset(hw.WindowerUnit.DW, 0, sizeof(hw.WindowerUnit.DW));
    seven.context->SetIndirectStateDirtyFlags(0);
    // A copy of all 11 dwords, so that a write to any part of the record by the out-of-range calls
    // would be noticed.
    const std::vector<uint32_t> before(hw.WindowerUnit.DW, hw.WindowerUnit.DW + 11);
    // Index 4 is the first one past the last slot. Both setters must drop it without touching the
    // image or the dirty flag.
    seven.sp->SetWindowerKernelPointer(4, At(0x40));
    seven.sp->SetWindowerGRFRegisterCount(4, 64);
    EXPECT_EQ(std::vector<uint32_t>(hw.WindowerUnit.DW, hw.WindowerUnit.DW + 11), before);
    EXPECT_FALSE(seven.context->IsIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER));
    // The slots are not contiguous: slot 0 is in DW0, slots 1 to 3 are in DW8 to DW10.
    const unsigned int kDwords[] = {0, 8, 9, 10};
    for (unsigned int k = 0; k < 4; ++k)
    {
        // The flag is cleared before each of the two setters, so each has to raise it by its own
        // write.
        seven.context->SetIndirectStateDirtyFlags(0);
        seven.sp->SetWindowerKernelPointer(k, At(0x40 * (k + 1)));
        EXPECT_TRUE(seven.context->IsIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER));
        seven.context->SetIndirectStateDirtyFlags(0);
        seven.sp->SetWindowerGRFRegisterCount(k, 16 * (k + 1));
        EXPECT_TRUE(seven.context->IsIndirectStateDirty(INDIRECT_STATE_DIRTY_WINDOWER));
        // The offset sits in bits 31:6 and the register blocks minus one in bits 3:1. For slot 2
        // that is offset 0xC0 and 48 registers, three blocks, code 2, so the dword is 0xC0 | 2 <<
        // 1 = 0xC4.
        EXPECT_EQ(hw.WindowerUnit.DW[kDwords[k]], 0x40u * (k + 1) | k << 1) << "slot " << k;
    }

    Unit six(6);
    six.context->SetIndirectStateDirtyFlags(0);
    // DW8 is where family 7 would put slot 1; zeroing it makes a write there visible.
    six.hw().WindowerUnit.DW[8] = 0;
    six.sp->SetWindowerKernelPointer(1, At(0x80));
    six.sp->SetWindowerGRFRegisterCount(1, 17);
    // 17 registers need a second block, code 1, which is 2 in place; with offset 0x80 that makes
    // 0x82. The mask drops bits 0, 4 and 5, which lie outside both fields.
    EXPECT_EQ(six.hw().WindowerUnit.DW[0] & ~0x31u, 0x82u);
    EXPECT_EQ(six.hw().WindowerUnit.DW[8], 0u);
    EXPECT_EQ(six.context->GetIndirectStateDirtyFlags(), 0u);
}

// The key data the cache reads: the strips-and-fans image on families 4, 6 and 7, the
// windower image on family 7, with the fields the cache entry fills itself masked out.
TEST(UnitStateEncodings, DescriptorDataMasksWhatTheCacheEntryFills)
{
    // Family 3 is left out, as the strips-and-fans data is key data on these three families.
    for (unsigned int family : {4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        Unit unit(family);
        // With every bit set, a zero in the returned data marks a bit that is masked out.
        for (uint32_t& dw : unit.hw().StripsFansUnit.DW)
        {
            dw = kOnes;
        }
        // A recognisable pattern in one unmasked dword shows that the data is read from the image
        // and is not a constant.
        unit.hw().StripsFansUnit.DW[6] = 0x12345678;
        // DW4 loses bits 30:10, which hold the statistics enable, the URB entry count and size and
        // the thread count. DW5 loses the viewport pointer in bits 31:5. A key holding any of
        // these would differ between records that are otherwise equal.
        const uint32_t kExpected[] = {kOnes, kOnes,       kOnes, kOnes, 0x800003FFu,
                                      0x1Fu, 0x12345678u, kOnes, 0,     0};
        // The image has eight dwords; indices 8 and 9 lie past it and have to give 0 instead of
        // reading on.
        for (unsigned int i = 0; i < 10; ++i)
        {
            EXPECT_EQ(unit.sp->GetStripsFansStateDescriptorData(i), kExpected[i]) << i;
        }
    }
    Unit seven(7);
    for (uint32_t& dw : seven.hw().WindowerUnit.DW)
    {
        dw = kOnes;
    }
    // DW4 keeps bit 1 alone, without the sampler pointer, sampler count and statistics bit. DW5
    // loses the thread count (31:25), the kernel flags and thread dispatch (22:19), the depth
    // resolve (8) and the dispatch enables (2:0), while the hierarchical-depth resolve in bit 9
    // stays. DW8 to DW10, the kernel slots 1 to 3, read as 0 although the image holds ones there.
    const uint32_t kExpected[] = {kOnes, kOnes, kOnes, kOnes, 0x2u, 0x187FEF8u,
                                  kOnes, kOnes, 0,     0,     0};
    for (unsigned int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(seven.sp->GetWindowerStateDescriptorData(i), kExpected[i]) << i;
    }
}

// The unit-record setters mark nothing (a record's image is copied into its cache entry as it
// is built); the commands mark their own flag, and only when they write.
TEST(UnitStateEncodings, OnlyTheCommandsMarkTheirFlags)
{
    // The family matters: on family 7 the windower's kernel and register setters do mark their
    // record, so the first half of this test would not hold there.
    Unit unit(6);
    SGen4StateProcessorContext& c = *unit.context;
    // Resets the three sets of flags the test looks at. Word 0 of the direct flags is enough,
    // since the commands below use flags 35, 38 and 39, which fit in its 64 bits.
    auto clear = [&]()
    {
        c.SetDirectStateDirtyFlags(0, 0);
        c.SetIndirectStateDirtyFlags(0);
        c.Gen4.BindPipelineDirtyFlags = 0;
    };
    clear();
    Processor& sp = *unit.sp;
    // A sample of setters from several units, each with a value that is accepted, so the absence
    // of flags is not due to a refused write.
    sp.SetVertexShaderKernelPointer(At(0x40));
    sp.SetVertexShaderURBEntryInfo(16, 2);
    sp.SetStripsFansGRFRegisterCount(20);
    sp.SetStripsFansURBEntryInfo(32, 2);
    sp.SetWindowerKernelPointer(0, At(0x80));
    sp.SetWindowerGRFRegisterCount(0, 40);
    sp.SetWindowerDepthBufferResolveEnable(true);
    sp.SetColorCalculatorViewportStatePointer(At(0x20));
    sp.SetWindowerStackOverflow(false);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(0), 0u);
    EXPECT_EQ(c.GetIndirectStateDirtyFlags(), 0u);
    EXPECT_EQ(PackedValue(c.Gen4.BindPipelineDirtyFlags), 0u);

    // A command as a captureless lambda with fixed valid arguments, and the number of the direct
    // flag it must raise.
    struct Command
    {
        void (*write)(Processor&);
        unsigned int flag;
    };
    const Command kCommands[] = {
        {[](Processor& p) { p.SetPipelinedStateVertexShaderPointer(At(0x20)); }, 35},
        {[](Processor& p) { p.SetPipelinedStateColorCalculatorPointer(At(0x40)); }, 35},
        {[](Processor& p) { p.SetConstantBufferEnable(true); }, 39},
        {[](Processor& p) { p.SetConstantBufferPointer(At(0x40), 64); }, 39},
        {[](Processor& p) { p.SetCommandStreamerURBEntryInfo(4, 2); }, 38},
    };
    for (const Command& command : kCommands)
    {
        clear();
        command.write(sp);
        // Compares the whole word, so a command that raised a second flag would fail too. The 1 is
        // widened first because the flag numbers are above 31.
        EXPECT_EQ(c.GetDirectStateDirtyFlags(0), uint64_t(1) << command.flag);
    }
    // Nothing written, nothing marked.
    clear();
    // Each call is refused for its own reason: 0x21 is off the 32-byte grid, 0x20 fits the other
    // records but not the 64 bytes of the colour calculator's, 0x44 is off the constant buffer's
    // 64 bytes, and a null record has nothing to copy.
    sp.SetPipelinedStateVertexShaderPointer(At(0x21));
    sp.SetPipelinedStateColorCalculatorPointer(At(0x20));
    sp.SetConstantBufferPointer(At(0x44), 64);
    sp.SetPipelinedStatePointersCommand(nullptr);
    EXPECT_EQ(c.GetDirectStateDirtyFlags(0), 0u);
    // The enable bit of the constant buffer.
    sp.SetConstantBufferEnable(true);
    // The enable is bit 8 of DW0, apart from the address and length in DW1, so switching it does
    // not need the pointer to be set again.
    EXPECT_EQ(c.Hardware.ConstantBuffer.DW[0] & 0x100u, 0x100u);
    sp.SetConstantBufferEnable(false);
    EXPECT_EQ(c.Hardware.ConstantBuffer.DW[0] & 0x100u, 0u);
    // One byte at 0x2000: the offset in place and a length field of 0.
    c.Hardware.ConstantBuffer.DW[1] = kOnes;
    // One byte rounds up to one 64-byte unit, stored as 1 - 1 = 0. Since DW1 started as all ones,
    // the exact 0x2000 shows that both the address and the length field were overwritten.
    sp.SetConstantBufferPointer(At(0x2000), 1);
    EXPECT_EQ(c.Hardware.ConstantBuffer.DW[1], 0x2000u);
}

// A cached pipelined-pointers record replaces the image whole.
TEST(UnitStateEncodings, ACachedPipelinedPointersRecordReplacesTheImage)
{
    Unit unit(7);
    // Seven dwords, DW0 included, with values that all differ, so that a dword left out or put in
    // the wrong place would show.
    const uint32_t record[7] = {0x78000005, 0x20, 0x41, 0x80, 0xA0, 0xC0, 0x100};
    // Cleared so that the flag checked at the end must come from the copy itself.
    unit.context->SetDirectStateDirtyFlags(0, 0);
    unit.sp->SetPipelinedStatePointersCommand(record);
    EXPECT_EQ(std::memcmp(unit.hw().PipelinedPointers.DW, record, sizeof(record)), 0);
    // Flag 35 is the one the single-pointer setters raise as well, so the whole-record path and
    // the field path lead to the same command being marked.
    EXPECT_TRUE(unit.context->IsDirectStateDirty(35));
}

// Turning the clipper on or off against what the GPU has raises the clip toggle.
TEST(UnitStateEncodings, SwitchingTheClipperAgainstTheGPUsCopyRaisesTheClipToggle)
{
    Unit unit(7);
    SGen4StateProcessorContext& c = *unit.context;
    // The toggle depends on two contexts: the current one that the setter writes, and the last one
    // sent, which stands for what the GPU holds. The test plants values in the latter to choose
    // the starting situation.
    SGen4StateProcessorContext& sent = *unit.sp->LastSentSWStateContext();
    // Bit 0 of DW3 is the clipper's enable, so 0 means that the GPU has it off.
    sent.Hardware.PipelinedPointers.DW[3] = 0;
    c.Gen4.ClipToggle = 0;
    unit.sp->SetPipelinedStateClipperPointer(nullptr);
    EXPECT_EQ(c.Gen4.ClipToggle, 0u) << "off, as the GPU has it";
    // On now, off in the sent copy: the two enables differ and the toggle goes up.
    unit.sp->SetPipelinedStateClipperPointer(At(0x60));
    EXPECT_EQ(c.Gen4.ClipToggle, 1u);

    // The record at 0x60 with the enable bit set, so the GPU now counts as having the clipper on.
    sent.Hardware.PipelinedPointers.DW[3] = 0x61;
    // The toggle is still 1 from the step before and is put back by hand, so that the next checks
    // start from a known value.
    c.Gen4.ClipToggle = 0;
    // The address differs from the sent 0x60 but the enable does not. Moving to another clipper
    // record is therefore no reason to toggle.
    unit.sp->SetPipelinedStateClipperPointer(At(0x80));
    EXPECT_EQ(c.Gen4.ClipToggle, 0u) << "on, as the GPU has it";
    unit.sp->SetPipelinedStateClipperPointer(At(0x81));
    EXPECT_EQ(c.Gen4.ClipToggle, 0u) << "a misaligned pointer changes nothing";
    // Off now, on in the sent copy: the opposite change raises the toggle as well.
    unit.sp->SetPipelinedStateClipperPointer(nullptr);
    EXPECT_EQ(c.Gen4.ClipToggle, 1u);
}

// The three system-routine requests; any of them asks for the system routine.
TEST(UnitStateEncodings, AnyStackOverflowAsksForTheSystemRoutine)
{
    Unit unit(3);
    Processor& sp = *unit.sp;
    // A new processor has no request pending; without this the checks after each request would
    // prove little.
    EXPECT_FALSE(sp.HasSystemInstructionKernelProgram());
    // Maps an index to the setter of one stage, in the order of SystemRoutineRequests: 0 for the
    // vertex shader, 1 for the geometry shader, 2 for the windower.
    auto set = [&](unsigned int request, bool overflow)
    {
        if (request == 0)
        {
            sp.SetVertexShaderStackOverflow(overflow);
        }
        else if (request == 1)
        {
            sp.SetGeometryShaderStackOverflow(overflow);
        }
        else
        {
            sp.SetWindowerStackOverflow(overflow);
        }
    };
    // Each request is raised alone and withdrawn before the next, so one by itself has to be
    // enough, and withdrawing it must leave none behind.
    for (unsigned int r = 0; r < 3; ++r)
    {
        set(r, true);
        EXPECT_EQ(unit.context->Gen4.SystemRoutineRequests[r], 1u);
        EXPECT_TRUE(sp.HasSystemInstructionKernelProgram());
        set(r, false);
        EXPECT_FALSE(sp.HasSystemInstructionKernelProgram());
    }
}

// None of the setters allocates.
TEST(UnitStateEncodings, TheSettersAllocateNothing)
{
    // The processor is created before the counted section, so its own allocations play no part in
    // the result.
    Unit unit(7);
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            // Arm and Disarm enclose just the setter calls, which keeps allocations made around
            // them out of the count.
            point.Arm();
            for (const Field& f : kFields)
            {
                // All rows run on this one processor of family 7, so rows for other families or
                // with work-around bits do not apply to it and are passed over.
                if (f.family == 7 && f.wa.second == 0)
                {
                    // The results are not looked at here; the refused values run too, so the paths
                    // that reject a value are covered along with those that write.
                    f.set(*unit.sp, f.value);
                }
            }
            unit.sp->SetPipelinedStatePointersCommand(unit.hw().PipelinedPointers.DW);
            point.Disarm();
        });
    // Zero means that no allocation was there to be made to fail between Arm and Disarm.
    EXPECT_EQ(failures, 0u);
}
