// Scheduling never changes what a kernel computes: kernels placed in a code-generator
// context's stream with their basic-block boundaries are scheduled by LocalScheduling, every
// block of the result must hold exactly its instructions and pass the dependence oracle, and
// the kernel before and after runs on the EU interpreter to the same registers, scratch
// memory and logged messages. The kernels: seeded random straight-line blocks on families 6
// and 7, a kernel with structured flow control made through the kernel library and then
// compacted and listed, and the landed clipper, setup and system-routine kernels (taken
// before compaction) with the inputs their own interpreter tests use.
//
// The same messages: the same multiset, the instruction offsets aside, and the same order
// among the messages whose order the machine keeps (URB writes, FF_SYNC, data-port writes,
// system-routine requests, the end of the thread). The same registers: every general and
// message register and the architecture registers but the accumulator and the instruction
// pointer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"
#include "GHAL3D/gen4/isa/ExitCodeImm.h"
#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"
#include "GHAL3D/gen4/isa/scheduler/RandomBlockSupport.h"
#include "SchedulerTestSupport.h"
#include "support/eu/EUDependenceOracle.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// ----- what a run leaves behind -----

std::string MessageKey(const SEUMessage& m)
{
    char head[256];
    std::snprintf(head, sizeof(head),
                  "kind %d function %u descriptor %08X m%u len %u/%u eot %d urb %u/%u/%d%d%d "
                  "handle %08X bti %u control %u offset %u math %u reasons %08X payload",
                  int(m.Kind), m.SharedFunction, m.Descriptor, m.MessageRegister, m.MessageLength,
                  m.ResponseLength, m.EndOfThread ? 1 : 0, m.UrbOffset, m.Swizzle,
                  m.Complete ? 1 : 0, m.Used ? 1 : 0, m.Allocate ? 1 : 0, m.ReturnedHandle,
                  m.BindingTableIndex, m.MessageControl, m.GlobalOffset, m.MathFunction, m.Reasons);
    std::string key = head;
    for (uint32_t d : m.Payload)
    {
        char word[12];
        std::snprintf(word, sizeof(word), " %08X", d);
        key += word;
    }
    return key;
}

bool KeepsItsOrder(const SEUMessage& m)
{
    return m.Kind == EU_MESSAGE_URB_WRITE || m.Kind == EU_MESSAGE_FF_SYNC ||
           m.Kind == EU_MESSAGE_DATA_PORT_WRITE || m.Kind == EU_MESSAGE_SYSTEM_ROUTINE_REQUEST ||
           m.EndOfThread;
}

struct Outcome
{
    EURunResult result = EU_RUN_ERROR;
    std::string error;
    std::vector<uint8_t> grf;
    std::vector<uint8_t> mrf;
    std::vector<uint8_t> arf;
    std::vector<uint8_t> scratch;
    std::vector<std::string> messages; // sorted
    std::vector<std::string> ordered;  // in the order sent
};

// The architecture registers compared: a0, f0 and f1, the masks, the mask stack and its
// depths, the state, control and notification registers.
const unsigned int kComparedArf[] = {0x10, 0x30, 0x31, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};

Outcome Capture(CEUInterpreter& eu, unsigned int family, EURunResult result)
{
    Outcome o;
    o.result = result;
    o.error = eu.Error();
    const S3DKernelHardwareCapabilities& caps = KernelCapsOf(family);
    for (unsigned int r = 0; r < caps.GetWord(KERNELCAPS_GRF_COUNT); ++r)
    {
        const std::vector<uint8_t> row = eu.Get<uint8_t>(EU_REGISTER_FILE_GRF, r, 0, 32);
        o.grf.insert(o.grf.end(), row.begin(), row.end());
    }
    for (unsigned int r = 0; r < caps.GetWord(KERNELCAPS_MRF_COUNT); ++r)
    {
        const std::vector<uint8_t> row = eu.Get<uint8_t>(EU_REGISTER_FILE_MRF, r, 0, 32);
        o.mrf.insert(o.mrf.end(), row.begin(), row.end());
    }
    for (unsigned int number : kComparedArf)
    {
        const std::vector<uint8_t> row = eu.Get<uint8_t>(EU_REGISTER_FILE_ARF, number, 0, 32);
        o.arf.insert(o.arf.end(), row.begin(), row.end());
    }
    o.scratch = eu.Scratch();
    for (const SEUMessage& m : eu.Messages())
    {
        o.messages.push_back(MessageKey(m));
        if (KeepsItsOrder(m))
        {
            o.ordered.push_back(o.messages.back());
        }
    }
    std::sort(o.messages.begin(), o.messages.end());
    return o;
}

void ExpectSameOutcome(const Outcome& before, const Outcome& after)
{
    EXPECT_EQ(after.result, before.result) << after.error;
    EXPECT_EQ(after.error.empty(), before.error.empty()) << before.error << " / " << after.error;
    for (size_t i = 0; i < before.grf.size() && i < after.grf.size(); ++i)
    {
        if (before.grf[i] != after.grf[i])
        {
            ADD_FAILURE() << "r" << i / 32 << " byte " << i % 32 << " differs";
            break;
        }
    }
    EXPECT_TRUE(after.grf == before.grf);
    EXPECT_TRUE(after.mrf == before.mrf) << "the message registers";
    EXPECT_TRUE(after.arf == before.arf) << "the architecture registers";
    EXPECT_TRUE(after.scratch == before.scratch) << "the scratch memory";
    EXPECT_EQ(after.messages, before.messages);
    EXPECT_EQ(after.ordered, before.ordered);
}

typedef std::function<void(CEUInterpreter&)> Prepare;

// Runs the kernel (with a system routine behind it when one is given) from the state the
// preparation sets, to the end.
Outcome RunKernel(unsigned int family, const void* kernel, size_t size, const Prepare& prepare,
                  const std::vector<uint8_t>& routine = {})
{
    CEUInterpreter eu(family);
    prepare(eu);
    if (!eu.Load(kernel, size))
    {
        Outcome o;
        o.error = eu.Error();
        return o;
    }
    if (!routine.empty() && !eu.LoadSystemRoutine(routine.data(), routine.size()))
    {
        Outcome o;
        o.error = eu.Error();
        return o;
    }
    const EURunResult result = eu.Run();
    return Capture(eu, family, result);
}

Outcome RunKernel(unsigned int family, const std::vector<SEUInstruction>& kernel,
                  const Prepare& prepare, const std::vector<uint8_t>& routine = {})
{
    return RunKernel(family, kernel.data(), kernel.size() * sizeof(SEUInstruction), prepare,
                     routine);
}

// ----- blocks -----

bool IsFlowControl(unsigned int opcode)
{
    switch (opcode)
    {
    case EU_OPCODE_JMPI:
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
    case EU_OPCODE_ELSE:
    case EU_OPCODE_ENDIF:
    case EU_OPCODE_DO:
    case EU_OPCODE_WHILE:
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
    case EU_OPCODE_HALT:
        return true;
    default:
        return false;
    }
}

// The boundaries code generation records for a finished kernel: every flow-control
// instruction and every write of the instruction pointer ends a block, and so does the
// instruction before every jump target (structured jumps count from the jumping instruction,
// jmpi from the one after it, an add to ip in bytes from the instruction).
std::vector<unsigned int> FlowBoundaries(unsigned int family,
                                         const std::vector<SEUInstruction>& code)
{
    const int64_t unit = family == 7 ? 8 : 16;
    const int64_t n = int64_t(code.size());
    std::set<unsigned int> ends;
    // A target that is itself a flow-control instruction needs no boundary before it: it ends
    // its own block, and a block's barrier stays its last instruction.
    auto target = [&](int64_t byte)
    {
        const int64_t t = byte / 16;
        if (byte % 16 == 0 && t > 0 && t <= n &&
            (t == n || !IsFlowControl(code[size_t(t)].Get(EU_FIELD_OPCODE))))
        {
            ends.insert(unsigned(t - 1));
        }
    };
    for (int64_t i = 0; i < n; ++i)
    {
        const SEUInstruction& in = code[size_t(i)];
        const unsigned int opcode = in.Get(EU_FIELD_OPCODE);
        const bool ipWrite =
            in.Get(EU_FIELD_DST_REGISTER_FILE) == EU_REGISTER_FILE_ARF &&
            (in.Get(EU_FIELD_DST_REGISTER_NUMBER) & 0xF0) == EU_ARCHITECTURE_REGISTER_TYPE_IP;
        if (!IsFlowControl(opcode) && !ipWrite)
        {
            continue;
        }
        ends.insert(unsigned(i));
        if (opcode == EU_OPCODE_JMPI)
        {
            if (in.Get(EU_FIELD_SRC1_REGISTER_FILE) == EU_REGISTER_FILE_IMM)
            {
                target(16 * (i + 1) + int64_t(int32_t(in.Get(EU_FIELD_IMMEDIATE))) * unit);
            }
        }
        else if (ipWrite)
        {
            if (opcode == EU_OPCODE_ADD &&
                in.Get(EU_FIELD_SRC1_REGISTER_FILE) == EU_REGISTER_FILE_IMM)
            {
                target(16 * i + int64_t(int32_t(in.Get(EU_FIELD_IMMEDIATE))));
            }
        }
        else
        {
            long jump = 0;
            unsigned int pop = 0;
            GetExitCodeImm(unsigned(in.Get(EU_FIELD_IMMEDIATE)), jump, pop);
            target(16 * i + int64_t(jump) * unit);
        }
    }
    return std::vector<unsigned int>(ends.begin(), ends.end());
}

std::vector<SEUInstruction> Slice(const std::vector<SEUInstruction>& code, size_t first, size_t end)
{
    return std::vector<SEUInstruction>(code.begin() + first, code.begin() + end);
}

// Every block of the boundaries (a valid list: ascending, inside the kernel) holds exactly its
// instructions and passes the oracle.
void ExpectBlocksKept(unsigned int family, const std::vector<SEUInstruction>& before,
                      const std::vector<SEUInstruction>& after,
                      const std::vector<unsigned int>& boundaries)
{
    ASSERT_EQ(after.size(), before.size());
    size_t start = 0;
    for (unsigned int b : boundaries)
    {
        const size_t end = size_t(b) + 1;
        EXPECT_EQ(CheckScheduledBlock(family, Slice(before, start, end), Slice(after, start, end)),
                  "")
            << "block ending at " << b;
        start = end;
    }
    EXPECT_EQ(std::memcmp(before.data() + start, after.data() + start,
                          (before.size() - start) * sizeof(SEUInstruction)),
              0)
        << "the instructions after the last boundary keep their order";
}

// Schedules the native kernel in a context's stream with the boundaries; the result.
std::vector<SEUInstruction> Scheduled(unsigned int family, Gen4ISACodeSchedulerMode mode,
                                      const std::vector<SEUInstruction>& kernel,
                                      const std::vector<unsigned int>& boundaries)
{
    ContextKernel k(family, mode);
    k.Add(kernel);
    k.SetBoundaries(boundaries);
    EXPECT_EQ(k.Schedule(), 1u);
    EXPECT_TRUE(k.Boundaries().empty());
    return k.Code();
}

// The whole check for one kernel: scheduled with the boundaries, each block kept, the same
// outcome. Returns whether the order changed.
bool ExpectSameMeaning(unsigned int family, Gen4ISACodeSchedulerMode mode,
                       const std::vector<SEUInstruction>& kernel,
                       const std::vector<unsigned int>& boundaries, const Prepare& prepare,
                       const std::vector<uint8_t>& routine = {})
{
    const std::vector<SEUInstruction> after = Scheduled(family, mode, kernel, boundaries);
    ExpectBlocksKept(family, kernel, after, boundaries);
    const Outcome a = RunKernel(family, kernel, prepare, routine);
    EXPECT_TRUE(a.error.empty()) << a.error;
    EXPECT_NE(a.result, EU_RUN_STEP_LIMIT);
    ExpectSameOutcome(a, RunKernel(family, after, prepare, routine));
    return after.size() == kernel.size() &&
           std::memcmp(after.data(), kernel.data(), kernel.size() * sizeof(SEUInstruction)) != 0;
}
} // namespace

TEST(SchedulingMeaningTest, RandomStraightLineBlocks)
{
    // Blocks of 3 to 24 instructions, the last one without a boundary, the dependency bits set
    // as the kernel library sets them.
    for (unsigned int family : {6u, 7u})
    {
        unsigned int changed = 0;
        const unsigned int kernels = 60;
        for (uint32_t seed = 1; seed <= kernels; ++seed)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << " seed " << seed);
            CEUImageBuilder b(family);
            RandomBlocks gen(seed * 7 + family);
            std::vector<unsigned int> boundaries;
            const unsigned int blocks = 1 + gen.Below(5);
            for (unsigned int k = 0; k < blocks; ++k)
            {
                gen.Append(b, 3 + gen.Below(22));
                if (k + 1 < blocks || gen.Below(2) == 0)
                {
                    boundaries.push_back(b.Count() - 1);
                }
            }
            ContextKernel k(family, family == 7 ? GEN4_ISA_SCHEDULER_MODE_PIXEL16
                                                : GEN4_ISA_SCHEDULER_MODE_VERTEX);
            k.Add(b.Code());
            ASSERT_EQ(k.context->OptimizeDependencies(), 1u);
            const std::vector<SEUInstruction> kernel = k.Code();
            if (ExpectSameMeaning(family, k.context->GetSchedulerMode(), kernel, boundaries,
                                  [&gen](CEUInterpreter& eu) { gen.LoadState(eu); }))
            {
                ++changed;
            }
        }
        // The scheduler had work: most kernels came out in another order.
        EXPECT_GT(changed, kernels / 2) << "family " << family;
    }
}

TEST(SchedulingMeaningTest, AKernelOfTheKernelLibraryEndToEnd)
{
    // cmp; if; a random block; else; a random block; endif; a random block, through the
    // library's sink (which fills the jumps), a boundary after each flow-control instruction
    // and at the end, then label resolution, the dependency bits, scheduling, compaction and
    // the listing. The compacted scheduled kernel computes what the unscheduled one does.
    for (unsigned int family : {6u, 7u})
    {
        SCOPED_TRACE(family);
        ContextKernel k(family, GEN4_ISA_SCHEDULER_MODE_PIXEL8);
        CGen4CodeGeneratorContext& c = *k.context;
        RandomBlocks gen(40 + family);
        auto emit = [&](const std::vector<SEUInstruction>& code)
        {
            for (SEUInstruction i : code)
            {
                ASSERT_EQ(c.AddInstruction(&i), 1u);
            }
        };
        auto straight = [&](unsigned int count)
        {
            CEUImageBuilder b(family);
            gen.Append(b, count);
            emit(b.Code());
        };
        auto flow = [&](EU_OPCODE opcode, bool predicated)
        {
            CEUImageBuilder b(family);
            b.Flow(opcode, 8);
            if (predicated)
            {
                b.Last().Set(EU_FIELD_PREDICATE_CONTROL, EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
            }
            b.Last().DW[3] = 0;
            emit(b.Code());
            ASSERT_EQ(c.AddBBBoundary(), 1u);
        };
        straight(12);
        {
            CEUImageBuilder b(family);
            b.Op(EU_OPCODE_CMP, 8, Null(F), R(2, F), R(3, F))
                .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
            emit(b.Code());
        }
        flow(EU_OPCODE_IF, true);
        straight(10);
        flow(EU_OPCODE_ELSE, false);
        straight(10);
        flow(EU_OPCODE_ENDIF, false);
        straight(12);
        ASSERT_EQ(c.AddBBBoundary(), 1u);
        ASSERT_EQ(c.ResolveLabels(), 1u);
        ASSERT_EQ(c.OptimizeDependencies(), 1u);
        const std::vector<SEUInstruction> before = k.Code();
        const std::vector<unsigned int> boundaries = k.Boundaries();
        ASSERT_GE(boundaries.size(), 4u);
        std::vector<unsigned int> expected = FlowBoundaries(family, before);
        expected.push_back(unsigned(before.size()) - 1);
        EXPECT_EQ(boundaries, expected) << "a block ends at each jump";

        ASSERT_EQ(k.Schedule(), 1u);
        const std::vector<SEUInstruction> after = k.Code();
        ExpectBlocksKept(family, before, after, boundaries);
        EXPECT_NE(std::memcmp(after.data(), before.data(), before.size() * 16), 0)
            << "the blocks were reordered";

        ASSERT_EQ(c.InstructionCompaction(), 1u);
        const std::vector<uint8_t> compacted = KernelBytes(*k.stream);
        ASSERT_LT(compacted.size(), before.size() * 16) << "some instructions were compacted";
        CDisassemblyText text;
        CGen4InstCompactUncompactor uncompactor;
        EXPECT_EQ(CGen4EUKernelDisassembler::Disassemble(*c.Decoder(), compacted.data(),
                                                         compacted.size(), text, &uncompactor),
                  compacted.size());
        const std::string listing = text != nullptr ? static_cast<const char*>(text) : "";
        EXPECT_EQ(listing.find("UNKNOWN"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("COMPACTED"), std::string::npos) << listing;
        // Every instruction once, besides the padding compaction adds.
        size_t lines = size_t(std::count(listing.begin(), listing.end(), '\n'));
        for (size_t at = listing.find("nenop"); at != std::string::npos;
             at = listing.find("nenop", at + 1))
        {
            --lines;
        }
        EXPECT_EQ(lines, before.size()) << listing;
        const Prepare prepare = [&gen](CEUInterpreter& eu) { gen.LoadState(eu); };
        ExpectSameOutcome(RunKernel(family, before, prepare),
                          RunKernel(family, compacted.data(), compacted.size(), prepare));
    }
}

namespace
{
// The family's kernel capabilities without instruction compaction: the kernel programs then
// leave their code native, as it is when the scheduler runs.
S3DKernelHardwareCapabilities NativeCaps(unsigned int family)
{
    S3DKernelHardwareCapabilities caps = KernelCapsOf(family);
    caps.Word[KERNELCAPS_FEATURES] &= ~KERNELCAPS_FEATURE_COMPACTION;
    return caps;
}
} // namespace

TEST(SchedulingMeaningTest, TheClipperKernels)
{
    using namespace clipper_inputs;
    struct Case
    {
        const char* name;
        unsigned int topology;
        unsigned int fill;
        const std::vector<ClipperPosition>* positions;
        unsigned int vertices;
        uint32_t word;
    };
    const uint32_t all = HardwareClipFlags(0x3F);
    const Case cases[] = {
        {"a triangle inside, solid", kTriangleList, 0, &kClipperInside, 3,
         kListCode | kPolygonEdges},
        {"a triangle clipped once, solid", kTriangleList, 0, &kClipperOneClip, 3, kListCode | all},
        {"a triangle clipped twice, lines", kTriangleList, 1, &kClipperTwoClips, 3,
         kListCode | all},
        {"a triangle clipped, points", kTriangleList, 2, &kClipperOneClip, 3, kListCode | all},
        {"a polygon clipped twice", kPolygon, 0, &kClipperTwoClips, 3, kListCode | all},
        {"a line clipped", kLineList, 0, &kClipperOneClip, 2, all},
        {"a point", kPointList, 0, &kClipperInside, 1, 0},
    };
    for (unsigned int family : {6u, 7u})
    {
        const S3DKernelHardwareCapabilities caps = NativeCaps(family);
        unsigned int changed = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << ", " << c.name);
            ProgramFixture f;
            f.caps = &caps;
            ClipperLayout l;
            l.family = family;
            const KeyBuilder key = ClipperPathKey(l, c.topology, c.fill);
            CTestClipperProgram& p = f.Make(key, family);
            ASSERT_EQ(p.Initialize(), 1u);
            const std::vector<SEUInstruction> kernel = Instructions(*p.GetProgram());
            const std::vector<ClipperPosition> positions(c.positions->begin(),
                                                         c.positions->begin() + c.vertices);
            const std::vector<std::vector<Row>> inputs = ClipperInputs(l, positions);
            const Prepare prepare = [&](CEUInterpreter& eu)
            { LoadPayload(eu, p, ClipperHeader(c.word), {ClipConstants()}, inputs); };
            if (ExpectSameMeaning(family, GEN4_ISA_SCHEDULER_MODE_CLIPPER, kernel,
                                  FlowBoundaries(family, kernel), prepare))
            {
                ++changed;
            }
        }
        EXPECT_GT(changed, 0u) << "family " << family;
    }
}

TEST(SchedulingMeaningTest, TheSetupKernels)
{
    struct Case
    {
        const char* name;
        SetupKeyBuilder key;
        unsigned int vertices;
        bool backFacing;
    };
    const Case cases[] = {
        {"triangles, perspective and not", SetupMixedKey(2), 3, false},
        {"lines, flat inputs", SetupFlatKey(1), 2, false},
        {"triangles, two-sided, back-facing", SetupTwoSidedKey(2), 3, true},
        {"points", SetupMixedKey(0), 1, false},
    };
    for (unsigned int family : {6u, 7u})
    {
        const S3DKernelHardwareCapabilities caps = NativeCaps(family);
        unsigned int changed = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << ", " << c.name);
            FakeGhalInterface wa;
            CGen4SetupKernelProgram* program = nullptr;
            ASSERT_EQ(CGen4SetupKernelProgram::Create(wa.GlobalData(), KernelFamily(family), caps,
                                                      nullptr, nullptr, nullptr, &c.key.key,
                                                      nullptr, program),
                      1u);
            const std::vector<SEUInstruction> kernel = Instructions(*program->GetProgram());
            SetupPrimitive primitive;
            primitive.backFacing = c.backFacing;
            const Prepare prepare = [&](CEUInterpreter& eu)
            { LoadSetupPayload(eu, *program, primitive, c.vertices); };
            if (ExpectSameMeaning(family, GEN4_ISA_SCHEDULER_MODE_SETUP, kernel,
                                  FlowBoundaries(family, kernel), prepare))
            {
                ++changed;
            }
            CGen4SetupKernelProgram::Delete(program);
        }
        EXPECT_GT(changed, 0u) << "family " << family;
    }
}

TEST(SchedulingMeaningTest, TheMaskStackSystemRoutine)
{
    // The routine behind a kernel that nests its ifs deeper than the hardware stack: the
    // routine spills and refills the stack at the two requests. Scheduled as a kernel of its
    // own, it must leave the thread as it did.
    for (unsigned int family : {6u, 7u})
    {
        SCOPED_TRACE(family);
        const S3DKernelHardwareCapabilities caps = NativeCaps(family);
        const std::vector<uint8_t> bytes = RoutineBytes(family, GEN4_SIP_HANDLE_MASK_STACK, &caps);
        ASSERT_EQ(bytes.size() % 16, 0u);
        std::vector<SEUInstruction> routine(bytes.size() / 16);
        std::memcpy(routine.data(), bytes.data(), bytes.size());
        const std::vector<unsigned int> boundaries = FlowBoundaries(family, routine);
        const std::vector<SEUInstruction> scheduled =
            Scheduled(family, GEN4_ISA_SCHEDULER_MODE_VERTEX, routine, boundaries);
        ExpectBlocksKept(family, routine, scheduled, boundaries);
        EXPECT_NE(std::memcmp(scheduled.data(), routine.data(), bytes.size()), 0);

        const std::vector<uint8_t> kernel = NestedIfKernel(family, 20);
        const Prepare prepare = [family](CEUInterpreter& eu) { LoadNestedIfThread(eu, family); };
        std::vector<uint8_t> after(bytes.size());
        std::memcpy(after.data(), scheduled.data(), bytes.size());
        const Outcome a = RunKernel(family, kernel.data(), kernel.size(), prepare, bytes);
        EXPECT_EQ(a.result, EU_RUN_END_OF_KERNEL) << a.error;
        ExpectSameOutcome(a, RunKernel(family, kernel.data(), kernel.size(), prepare, after));
    }
}

TEST(SchedulingMeaningTest, TheDebugSystemRoutine)
{
    // The routine saves the whole thread into its scratch slice, flushes the render cache
    // through the flush slice, repairs the mask stack when it overflowed, waits unless the
    // kernel raised it, and restores the thread: scheduled as a kernel of its own it must
    // leave the same thread and the same scratch, on the paths of its own tests' runs.
    struct Case
    {
        const char* name;
        uint32_t exceptions;
        uint32_t reasons;
        unsigned int stateRegisters;
        bool ifStack;
    };
    const Case cases[] = {
        {"raised by the kernel, an underflow", kSystemRoutineRequest, kUnderflowReason, 128, false},
        {"another exception: the wait", 0, 0, 128, false},
        {"an if-mask stack overflow repaired", kSystemRoutineRequest, kIfStackReason, 128, true},
        {"64 registers restored", kSystemRoutineRequest, 0, 64, false},
    };
    for (unsigned int family : {6u, 7u})
    {
        const S3DKernelHardwareCapabilities caps = NativeCaps(family);
        const std::vector<uint8_t> bytes = RoutineBytes(family, GEN4_SIP_HANDLE_DEBUG, &caps);
        ASSERT_EQ(bytes.size() % 16, 0u);
        std::vector<SEUInstruction> routine(bytes.size() / 16);
        std::memcpy(routine.data(), bytes.data(), bytes.size());
        const unsigned int slice =
            (kRoutineThreadEu * caps.GetWord(KERNELCAPS_THREADS_PER_EU) + kRoutineThreadSlot) *
            kDebugSaveSlice;
        unsigned int changed = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << ", " << c.name);
            const Prepare prepare = [&](CEUInterpreter& eu)
            {
                LoadDebugRoutineThread(eu, family, c.exceptions, c.reasons, c.stateRegisters);
                if (c.ifStack)
                {
                    // Both stack copies hold a pattern; the hardware if-mask stack has
                    // counters 1 and depth 14.
                    for (unsigned int b = 5088; b < 5280; ++b)
                    {
                        eu.Scratch()[slice + b] = uint8_t(b);
                    }
                    eu.Set<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, 0, std::vector<uint8_t>(16, 1));
                    eu.SetARF<uint16_t>(0x60, 0, {14});
                    eu.SetARF<uint16_t>(0x40, 1, {0x00FF});
                }
            };
            if (ExpectSameMeaning(family, GEN4_ISA_SCHEDULER_MODE_VERTEX, routine,
                                  FlowBoundaries(family, routine), prepare))
            {
                ++changed;
            }
        }
        EXPECT_GT(changed, 0u) << "family " << family;
    }
}

// ----- with anti-dependence renaming -----

namespace
{
// The general registers the instructions name directly (destination, sources 0 and 1).
std::set<unsigned int> NamedGRFs(const std::vector<SEUInstruction>& code)
{
    std::set<unsigned int> out;
    for (const SEUInstruction& in : code)
    {
        if (in.Get(EU_FIELD_DST_REGISTER_FILE) == EU_REGISTER_FILE_GRF &&
            in.Get(EU_FIELD_DST_ADDRESS_MODE) == 0)
        {
            out.insert(in.Get(EU_FIELD_DST_REGISTER_NUMBER));
        }
        const EUField files[2] = {EU_FIELD_SRC0_REGISTER_FILE, EU_FIELD_SRC1_REGISTER_FILE};
        for (unsigned int s = 0; s < 2; ++s)
        {
            if (in.Get(files[s]) == EU_REGISTER_FILE_GRF &&
                in.Get(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, s)) == 0)
            {
                out.insert(in.Get(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, s)));
            }
        }
    }
    return out;
}

SKernelCompilerControls RenamingControls()
{
    SKernelCompilerControls controls = g_cGen4InitPSKernelCompilerControls;
    controls.Byte1 |= SKernelCompilerControls::ANTI_DEPENDENCE_RENAMING;
    return controls;
}

// Schedules the kernel of a pixel mode with renaming asked for and runs both versions: the
// same messages and the same registers, those renaming took aside (the registers the
// scheduled kernel names and the original does not, all above every register the original
// names). Returns how many registers renaming took.
size_t ExpectSameMeaningRenamed(unsigned int family, Gen4ISACodeSchedulerMode mode,
                                const std::vector<SEUInstruction>& kernel,
                                const std::vector<unsigned int>& boundaries, const Prepare& prepare)
{
    ContextKernel k(family, mode);
    k.Add(kernel);
    k.SetBoundaries(boundaries);
    EXPECT_EQ(k.Schedule(RenamingControls()), 1u);
    const std::vector<SEUInstruction> after = k.Code();
    EXPECT_EQ(after.size(), kernel.size());
    const std::set<unsigned int> before = NamedGRFs(kernel);
    std::set<unsigned int> taken;
    for (unsigned int r : NamedGRFs(after))
    {
        if (before.count(r) == 0)
        {
            taken.insert(r);
            EXPECT_GT(r, *before.rbegin()) << "only registers above the kernel's are taken";
        }
    }
    Outcome a = RunKernel(family, kernel, prepare);
    EXPECT_TRUE(a.error.empty()) << a.error;
    Outcome b = RunKernel(family, after, prepare);
    for (unsigned int r : taken)
    {
        // Two rows: a footprint of two registers names only its first.
        for (unsigned int row = r; row < r + 2 && (row + 1) * 32 <= a.grf.size(); ++row)
        {
            std::copy(a.grf.begin() + row * 32, a.grf.begin() + (row + 1) * 32,
                      b.grf.begin() + row * 32);
        }
    }
    ExpectSameOutcome(a, b);
    return taken.size();
}

// The chain a WAR edge on r10 is removed from: A writes r10, P reads it, S rewrites it
// (covered by W), X reads S's value, W rewrites r10 completely, and the block goes on reading
// r10, r2 and r4.
void RenameChain(CEUImageBuilder& b, unsigned int width)
{
    b.Op(EU_OPCODE_ADD, width, R(10, F), R(1, F), R(3, F));
    b.Op(EU_OPCODE_MUL, width, R(2, F), R(10, F), R(5, F));
    b.Op(EU_OPCODE_ADD, width, R(10, F), R(6, F), R(7, F));
    b.Op(EU_OPCODE_MUL, width, R(4, F), R(10, F), R(8, F));
    b.Op(EU_OPCODE_MOV, width, R(10, F), R(9, F));
    b.Op(EU_OPCODE_ADD, width, R(12, F), R(10, F), R(4, F));
}
} // namespace

TEST(SchedulingMeaningTest, RenamedKernelsComputeTheSame)
{
    const RandomBlocks state(5);
    const Prepare prepare = [&state](CEUInterpreter& eu) { state.LoadState(eu); };
    // Hand kernels: the chain at 8 and 16 channels, two chains in one block, the chain with
    // a redefinition in the middle, and the chain in the second of two blocks.
    struct HandCase
    {
        const char* what;
        std::function<void(CEUImageBuilder&)> code;
        std::vector<unsigned int> boundaries;
        bool renames;
    };
    const HandCase cases[] = {
        {"the chain", [](CEUImageBuilder& b) { RenameChain(b, 8); }, {5}, true},
        // A 16-channel instruction takes 4 cycles, more than its WAR edge: the edge is never
        // on the critical path by its own latency, so nothing is renamed.
        {"the chain at 16 channels", [](CEUImageBuilder& b) { RenameChain(b, 16); }, {5}, false},
        {"two chains",
         [](CEUImageBuilder& b)
         {
             RenameChain(b, 8);
             b.Op(EU_OPCODE_ADD, 8, R(14, F), R(1, F), R(2, F));
             b.Op(EU_OPCODE_MUL, 8, R(15, F), R(14, F), R(3, F));
             b.Op(EU_OPCODE_ADD, 8, R(14, F), R(4, F), R(5, F));
             b.Op(EU_OPCODE_MUL, 8, R(16, F), R(14, F), R(6, F));
             b.Op(EU_OPCODE_MOV, 8, R(14, F), R(7, F));
         },
         {10},
         true},
        {"a redefinition in the chain",
         [](CEUImageBuilder& b)
         {
             RenameChain(b, 8);
             b.Op(EU_OPCODE_ADD, 8, R(10, F), R(10, F), R(2, F));
             b.Op(EU_OPCODE_MUL, 8, R(13, F), R(10, F), R(4, F));
             b.Op(EU_OPCODE_MOV, 8, R(10, F), R(1, F));
         },
         {8},
         true},
        {"the chain in the second block",
         [](CEUImageBuilder& b)
         {
             b.Op(EU_OPCODE_ADD, 8, R(11, F), R(1, F), R(2, F));
             b.Op(EU_OPCODE_MUL, 8, R(11, F), R(11, F), R(3, F));
             b.Op(EU_OPCODE_MOV, 8, R(13, F), R(11, F));
             RenameChain(b, 8);
         },
         {2, 8},
         true},
    };
    for (unsigned int family : {6u, 7u})
    {
        for (const HandCase& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "family " << family << ": " << c.what);
            CEUImageBuilder b(family);
            c.code(b);
            EXPECT_EQ(ExpectSameMeaningRenamed(family, GEN4_ISA_SCHEDULER_MODE_PIXEL16, b.Code(),
                                               c.boundaries, prepare) != 0,
                      c.renames);
        }
    }
    // Seeded random blocks of moves, adds and multiplies on r2 to r9 (so r10 to r15 are free
    // for renaming), in the three pixel modes.
    size_t renamed = 0;
    const Gen4ISACodeSchedulerMode modes[] = {GEN4_ISA_SCHEDULER_MODE_PIXEL8,
                                              GEN4_ISA_SCHEDULER_MODE_PIXEL16,
                                              GEN4_ISA_SCHEDULER_MODE_PIXEL32};
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        const unsigned int family = seed % 2 == 0 ? 6 : 7;
        SCOPED_TRACE(::testing::Message() << "family " << family << " seed " << seed);
        CEUImageBuilder b(family);
        RandomBlocks gen(seed * 11 + family);
        auto reg = [&gen]() { return R(2 + gen.Below(8), F); };
        std::vector<unsigned int> boundaries;
        for (unsigned int k = 0; k < 3; ++k)
        {
            const unsigned int count = 6 + gen.Below(12);
            for (unsigned int i = 0; i < count; ++i)
            {
                const unsigned int kind = gen.Below(3);
                if (kind == 0)
                {
                    b.Op(EU_OPCODE_MOV, 8, reg(), reg());
                }
                else
                {
                    b.Op(kind == 1 ? EU_OPCODE_ADD : EU_OPCODE_MUL, 8, reg(), reg(), reg());
                }
            }
            boundaries.push_back(b.Count() - 1);
        }
        renamed += ExpectSameMeaningRenamed(family, modes[seed % 3], b.Code(), boundaries,
                                            [&gen](CEUInterpreter& eu) { gen.LoadState(eu); });
    }
    EXPECT_GT(renamed, 10u) << "renaming had work in the random kernels";
}

TEST(SchedulingMeaningTest, AKernelWithIndirectOperandsRenamesNothing)
{
    // The chain is renamed on its own; with an indirect source anywhere in the kernel (here
    // in a block of its own after it) no register counts as free, and nothing is renamed.
    for (bool indirect : {false, true})
    {
        SCOPED_TRACE(indirect);
        CEUImageBuilder b(7);
        RenameChain(b, 8);
        b.Op(EU_OPCODE_MOV, 8, R(20, F), indirect ? Ind(0, 0, F) : R(21, F));
        b.Op(EU_OPCODE_MOV, 8, R(22, F), R(20, F));
        b.Op(EU_OPCODE_MOV, 8, R(23, F), R(24, F));
        const std::vector<SEUInstruction> code = b.Code();
        ContextKernel k(7, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
        k.Add(code);
        k.SetBoundaries({5, 8});
        ASSERT_EQ(k.Schedule(RenamingControls()), 1u);
        const std::set<unsigned int> named = NamedGRFs(k.Code());
        EXPECT_EQ(named == NamedGRFs(code), indirect);
    }
}
