// Tests of the plain code-generator context: its initial state, the stream and kernel kind
// with the boundary list each kind selects, the forwards that need a stream (their EU output
// read back through the disassembler), Reset, the basic-block boundaries (recording, reset,
// and the updates label resolution asks for), and creation and boundaries under allocation
// failure.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeGhalInterface.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
typedef CGen4CodeGeneratorContext::CKernelStream CKernelStream;

const PLATFORM kFamily7 = {10, 7, 7};

// A context of family 7 and a stream for it, both owned by the test.
struct ContextFixture
{
    gfxtest::FakeGhalInterface wa;
    CGen4CodeGeneratorContext* context = nullptr;
    CKernelStream* stream = new CKernelStream();

    ContextFixture()
    {
        stream->Acquire();
        EXPECT_EQ(CGen4CodeGeneratorContext::Create(wa.GlobalData(), kFamily7,
                                                    g_cGen5_75HwCaps.Kernel, context),
                  1u);
    }
    ~ContextFixture()
    {
        CGen4CodeGeneratorContext::Delete(context);
        stream->Release();
    }
    ContextFixture(const ContextFixture&) = delete;
    ContextFixture& operator=(const ContextFixture&) = delete;

    // The emitted code as the disassembler lists it.
    std::string Listing() const
    {
        CDisassemblyText text;
        CGen4EUKernelDisassembler::Disassemble(*context->Decoder(), stream->GetLinearAddress(),
                                               stream->GetUsedSpace(), text);
        return text != nullptr ? static_cast<const char*>(text) : "";
    }
    // Appends count plain instructions to the stream, past the sink.
    void Emit(unsigned int count)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            const SEUInstruction nop = {};
            ASSERT_EQ(context->CKernelLibrary::AddInstruction(&nop, 16), 1u);
        }
    }
    std::vector<unsigned int> Boundaries() const
    {
        std::vector<unsigned int> out;
        const CGen4CodeGeneratorContext::CBoundaryList* list = context->GetBBBoundaries();
        for (unsigned int i = 0; list != nullptr && i < list->GetSize(); ++i)
        {
            out.push_back(list->GetElement(i));
        }
        return out;
    }
    // Starts the emission walk of a kernel of the kind and records the blocks, each closed
    // after the given count of instructions.
    void Blocks(Gen4ISACodeSchedulerMode mode, std::vector<unsigned int> sizes)
    {
        context->SetStream(stream, mode);
        context->ResetBBBoundaries();
        for (unsigned int size : sizes)
        {
            Emit(size);
            ASSERT_EQ(context->AddBBBoundary(), 1u);
        }
    }
};

// mov (8) r<dst>:f r<src><8;8,1>:f, through the context's own encoder.
SEUInstruction Mov(CGen4CodeGeneratorContext& context, unsigned int dst, unsigned int src)
{
    CGen4EUInstructionEncoder_Align1& e = *context.Align1Encoder();
    e.Init();
    e.SetOpCode(EU_OPCODE_MOV);
    e.SetExecutionSize(8);
    e.SetDst(EU_REGISTER_FILE_GRF, dst, 0, EU_REGISTER_TYPE_F);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, src, 0, EU_REGISTER_TYPE_F);
    return *e.GetInstructionPointer();
}
} // namespace

TEST(CGen4CodeGeneratorContext, InitialState)
{
    ContextFixture f;
    ASSERT_NE(f.context, nullptr);
    CGen4CodeGeneratorContext& c = *f.context;
    EXPECT_EQ(c.GetRefCount(), 1u);
    EXPECT_EQ(c.GetStream(), nullptr);
    EXPECT_EQ(c.GetSchedulerMode(), GEN4_ISA_SCHEDULER_MODE_NONE);
    EXPECT_EQ(c.GetBBBoundaries(), nullptr);
    EXPECT_EQ(c.GetLastBBBoundary(), 0u);
    EXPECT_EQ(c.GetCompiledExecutionSize(), 0u);
    EXPECT_FALSE(c.FuncIStackCanOverflow());
    EXPECT_FALSE(c.FuncLStackCanOverflow());
    EXPECT_TRUE(c.UseLabels());
    EXPECT_EQ(c.GlobalData(), f.wa.GlobalData());
    EXPECT_EQ(c.Platform().CoreFamily, 7u);
    // The kernel library's objects exist.
    EXPECT_NE(c.Decoder(), nullptr);
    EXPECT_NE(c.Align1Encoder(), nullptr);
    EXPECT_NE(c.Align16Encoder(), nullptr);
    EXPECT_NE(c.MessageDescriptors(), nullptr);
    EXPECT_NE(c.RegisterAllocator(), nullptr);

    // Every list starts with 16 zero entries in room for 32.
    for (Gen4ISACodeSchedulerMode mode :
         {GEN4_ISA_SCHEDULER_MODE_VERTEX, GEN4_ISA_SCHEDULER_MODE_PIXEL16,
          GEN4_ISA_SCHEDULER_MODE_PIXEL32})
    {
        c.SetStream(f.stream, mode);
        ASSERT_NE(c.GetBBBoundaries(), nullptr);
        EXPECT_EQ(c.GetBBBoundaries()->GetSize(), 16u);
        EXPECT_EQ(c.GetBBBoundaries()->GetMaxSize(), 32u);
        EXPECT_EQ(f.Boundaries(), std::vector<unsigned int>(16, 0u));
    }

    // The plain context's stage answers.
    EXPECT_EQ(c.GetResourceBindingTableIndex(3), 0u);
    EXPECT_EQ(c.GetConstantBufferBindingTableIndex(3), 0u);
    EXPECT_EQ(c.GetColorBufferBindingTableIndex(3), 0u);
    EXPECT_EQ(c.GetResourceReturnType(3), 0u);
    EXPECT_EQ(c.GetPhysicalRegister(7), 7u);
    EXPECT_EQ(c.GetPhysicalSubRegister(7), 0u);
    EXPECT_FALSE(c.IsInputRegisterIndexed(0));
    EXPECT_EQ(c.GetMaxDeclaredInputRegister(), 0u);
}

TEST(CGen4CodeGeneratorContext, TheKindSelectsTheBoundaryList)
{
    ContextFixture f;
    CGen4CodeGeneratorContext& c = *f.context;
    c.SetStream(f.stream, GEN4_ISA_SCHEDULER_MODE_VERTEX);
    const CGen4CodeGeneratorContext::CBoundaryList* first = c.GetBBBoundaries();
    c.SetStream(f.stream, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    const CGen4CodeGeneratorContext::CBoundaryList* second = c.GetBBBoundaries();
    c.SetStream(f.stream, GEN4_ISA_SCHEDULER_MODE_PIXEL32);
    const CGen4CodeGeneratorContext::CBoundaryList* third = c.GetBBBoundaries();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_NE(first, third);

    struct Case
    {
        unsigned int mode;
        const CGen4CodeGeneratorContext::CBoundaryList* list;
    };
    const Case cases[] = {{0, nullptr}, {1, first},  {2, first}, {3, first},   {4, first},
                          {5, first},   {6, second}, {7, third}, {8, nullptr}, {100, nullptr}};
    for (const Case& k : cases)
    {
        c.SetStream(f.stream, static_cast<Gen4ISACodeSchedulerMode>(k.mode));
        EXPECT_EQ(c.GetBBBoundaries(), k.list) << "mode " << k.mode;
        EXPECT_EQ(c.GetSchedulerMode(), k.mode);
        EXPECT_EQ(c.GetStream(), f.stream);
    }
    // Mode 8: no list, so closing a block records nothing and succeeds.
    c.SetStream(f.stream, static_cast<Gen4ISACodeSchedulerMode>(8));
    f.Emit(2);
    EXPECT_EQ(c.AddBBBoundary(), 1u);
    EXPECT_EQ(c.GetLastBBBoundary(), 0u);
    c.ResetBBBoundaries();
    EXPECT_EQ(c.UpdateBBBoundaries(1), 1u);

    // The one-argument form: kind 0 and no list; a null stream detaches.
    c.SetStream(f.stream, GEN4_ISA_SCHEDULER_MODE_PIXEL8);
    c.SetStream(f.stream);
    EXPECT_EQ(c.GetSchedulerMode(), GEN4_ISA_SCHEDULER_MODE_NONE);
    EXPECT_EQ(c.GetBBBoundaries(), nullptr);
    c.SetStream(nullptr, GEN4_ISA_SCHEDULER_MODE_PIXEL8);
    EXPECT_EQ(c.GetStream(), nullptr);
    EXPECT_EQ(f.stream->GetRefCount(), 1u) << "the context let go of the stream";
}

TEST(CGen4CodeGeneratorContext, ForwardsNeedAStream)
{
    ContextFixture f;
    CGen4CodeGeneratorContext& c = *f.context;
    const SEUInstruction mov = Mov(c, 2, 3);
    EXPECT_EQ(c.AddInstruction(&mov), 2u);
    EXPECT_EQ(c.OptimizeDependencies(), 2u);
    EXPECT_EQ(c.AddIStackOverflow(false), 2u);
    EXPECT_EQ(c.AddIStackUnderflow(false), 2u);
    EXPECT_EQ(c.AddLStackOverflow(false), 2u);
    EXPECT_EQ(c.AddLStackUnderflow(false), 2u);
    EXPECT_EQ(c.AddILStackOverflow(false), 2u);
    EXPECT_EQ(c.AddILStackUnderflow(false), 2u);
    EXPECT_EQ(c.RecordLabel(1), 2u);
    EXPECT_EQ(c.ResolveLabels(), 2u);
    EXPECT_FALSE(c.NeedsSystemThread());

    // With a stream (selected, then detached again) nothing was emitted before.
    c.SetStream(f.stream, GEN4_ISA_SCHEDULER_MODE_VERTEX);
    EXPECT_EQ(f.stream->GetUsedSpace(), 0u);
}

TEST(CGen4CodeGeneratorContext, EmittedCodeDecodes)
{
    ContextFixture f;
    CGen4CodeGeneratorContext& c = *f.context;
    c.SetStream(f.stream, GEN4_ISA_SCHEDULER_MODE_VERTEX);
    const SEUInstruction first = Mov(c, 2, 3);
    const SEUInstruction second = Mov(c, 2, 4);
    ASSERT_EQ(c.AddInstruction(&first), 1u);
    ASSERT_EQ(c.AddInstruction(&second), 1u);
    EXPECT_EQ(f.Listing(), "0x0000:       mov       (8) r2.0<1>:f   r3.0<8;8,1>:f   { Align1 }\n"
                           "0x0010:       mov       (8) r2.0<1>:f   r4.0<8;8,1>:f   { Align1 }\n");
    // Two writes of r2 in a row, the second not reading it: the dependency check between them
    // can go.
    ASSERT_EQ(c.OptimizeDependencies(), 1u);
    EXPECT_EQ(f.Listing(),
              "0x0000:       mov       (8) r2.0<1>:f   r3.0<8;8,1>:f   { Align1, NoDDClr }\n"
              "0x0010:       mov       (8) r2.0<1>:f   r4.0<8;8,1>:f   { Align1, NoDDChk }\n");
}

TEST(CGen4CodeGeneratorContext, SystemRoutineRequestsDecode)
{
    // Each request: the reason into r0.6, then the request bit into cr0.1; in a function the
    // function reason 0x08000000 joins the reasons.
    typedef RETVAL (CGen4CodeGeneratorContext::*Request)(bool);
    struct Case
    {
        const char* what;
        Request request;
        bool inFunction;
        const char* reason;
    };
    const Case cases[] = {
        {"if-stack overflow", &CGen4CodeGeneratorContext::AddIStackOverflow, false, "0x02000000"},
        {"if-stack underflow", &CGen4CodeGeneratorContext::AddIStackUnderflow, true, "0x0B000000"},
        {"loop-stack overflow", &CGen4CodeGeneratorContext::AddLStackOverflow, false, "0x04000000"},
        {"loop-stack underflow", &CGen4CodeGeneratorContext::AddLStackUnderflow, true,
         "0x0D000000"},
        {"both stacks overflow", &CGen4CodeGeneratorContext::AddILStackOverflow, false,
         "0x06000000"},
        {"both stacks underflow", &CGen4CodeGeneratorContext::AddILStackUnderflow, true,
         "0x0F000000"},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        ContextFixture f;
        CGen4CodeGeneratorContext& c = *f.context;
        c.SetStream(f.stream, GEN4_ISA_SCHEDULER_MODE_VERTEX);
        ASSERT_EQ((c.*k.request)(k.inFunction), 1u);
        EXPECT_TRUE(c.NeedsSystemThread());
        EXPECT_EQ(f.Listing(),
                  std::string("0x0000:        or       (1) r0.6<1>:ud  r0.6<0;1,0>:ud ") +
                      k.reason +
                      ":ud  { Align1, NoMask }\n"
                      "0x0010:        or       (1) cr0:ud  cr0:ud 0x20000000:ud  "
                      "{ Align1, Switch, NoMask }\n");
    }
}

TEST(CGen4CodeGeneratorContext, ResetClearsTheStackFlagsOnly)
{
    ContextFixture f;
    CGen4CodeGeneratorContext& c = *f.context;
    f.Blocks(GEN4_ISA_SCHEDULER_MODE_PIXEL16, {2, 3});
    c.SetCompiledExecutionSize(16);
    c.SetFuncIStackOverflow(true);
    c.SetFuncLStackOverflow(true);
    ASSERT_EQ(c.RecordLabel(4), 1u);
    ASSERT_EQ(c.GetLabelCount(), 1u);
    c.Reset();
    EXPECT_FALSE(c.FuncIStackCanOverflow());
    EXPECT_FALSE(c.FuncLStackCanOverflow());
    EXPECT_EQ(c.GetLabelCount(), 0u) << "the kernel library's reset";
    EXPECT_EQ(c.GetCompiledExecutionSize(), 16u);
    EXPECT_EQ(c.GetStream(), f.stream);
    EXPECT_EQ(c.GetSchedulerMode(), GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{1, 4}));
}

TEST(CGen4CodeGeneratorContext, RecordingBoundaries)
{
    ContextFixture f;
    CGen4CodeGeneratorContext& c = *f.context;
    // A first block that emits nothing records 0xFFFFFFFF; a block that emits nothing after
    // another records nothing; each block records the index of its last instruction.
    f.Blocks(GEN4_ISA_SCHEDULER_MODE_VERTEX, {0, 3, 0, 0, 1, 4});
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{0xFFFFFFFFu, 2, 3, 7}));
    EXPECT_EQ(c.GetLastBBBoundary(), 7u);

    // Right after a reset the last boundary is 0, with nothing recorded since: a first block
    // of one instruction (index 0) records 0, a second call without an instruction nothing.
    c.ResetBBBoundaries();
    EXPECT_EQ(c.GetLastBBBoundary(), 0u);
    EXPECT_EQ(c.GetBBBoundaries()->GetMaxSize(), 0u) << "the storage is freed";
    CKernelStream* fresh = new CKernelStream();
    fresh->Acquire();
    c.SetStream(fresh, GEN4_ISA_SCHEDULER_MODE_VERTEX);
    const SEUInstruction nop = {};
    ASSERT_EQ(c.CKernelLibrary::AddInstruction(&nop, 16), 1u);
    ASSERT_EQ(c.AddBBBoundary(), 1u);
    ASSERT_EQ(c.AddBBBoundary(), 1u);
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{0}));
    ASSERT_EQ(c.CKernelLibrary::AddInstruction(&nop, 16), 1u);
    ASSERT_EQ(c.AddBBBoundary(), 1u);
    ASSERT_EQ(c.AddBBBoundary(), 1u);
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{0, 1}));
    c.SetStream(f.stream);
    fresh->Release();

    // The three lists are kept apart: a pixel kernel's widths each keep their own.
    ContextFixture g;
    g.Blocks(GEN4_ISA_SCHEDULER_MODE_PIXEL8, {2});
    g.Blocks(GEN4_ISA_SCHEDULER_MODE_PIXEL16, {3});
    g.Blocks(GEN4_ISA_SCHEDULER_MODE_PIXEL32, {1});
    g.context->SetStream(g.stream, GEN4_ISA_SCHEDULER_MODE_PIXEL8);
    EXPECT_EQ(g.Boundaries(), (std::vector<unsigned int>{1}));
    g.context->SetStream(g.stream, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    EXPECT_EQ(g.Boundaries(), (std::vector<unsigned int>{4}));
    g.context->SetStream(g.stream, GEN4_ISA_SCHEDULER_MODE_PIXEL32);
    EXPECT_EQ(g.Boundaries(), (std::vector<unsigned int>{5}));
}

TEST(CGen4CodeGeneratorContext, UpdatingBoundariesForInsertedInstructions)
{
    // From the last boundary down, each moves one place up and one on, until the first one
    // below the index, which is followed by itself plus one.
    struct Case
    {
        const char* what;
        std::vector<unsigned int> blocks; // instructions per block
        unsigned int index;               // where an instruction is inserted
        std::vector<unsigned int> expected;
    };
    const Case cases[] = {
        // Appended after the last block: one boundary more, the last plus one.
        {"appended after {3, 9}", {4, 6}, 10, {3, 9, 10}},
        // Behind the branch that ends the first block: later boundaries move on, the inserted
        // instruction is a block of its own.
        {"at the start of the second block", {4, 6}, 4, {3, 4, 10}},
        // {3, 9, 12} with index 7: 12 and 9 move on, 3 stays and is followed by 4.
        {"inside the second of three blocks", {4, 6, 3}, 7, {3, 4, 10, 13}},
        // {5} with index 2: the one boundary is followed by itself plus one.
        {"in a one-block kernel", {6}, 2, {5, 6}},
        {"at the very start", {4, 6}, 0, {3, 4, 10}},
        // An empty first block's boundary (before the first instruction) stays first.
        {"after an empty first block", {0, 4}, 0, {0xFFFFFFFFu, 0, 4}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        ContextFixture f;
        f.Blocks(GEN4_ISA_SCHEDULER_MODE_VERTEX, k.blocks);
        EXPECT_EQ(f.context->UpdateBBBoundaries(k.index), 1u);
        EXPECT_EQ(f.Boundaries(), k.expected);
    }

    // Without a list, or with an empty one, nothing happens.
    ContextFixture g;
    EXPECT_EQ(g.context->UpdateBBBoundaries(3), 1u);
    g.Blocks(GEN4_ISA_SCHEDULER_MODE_VERTEX, {});
    EXPECT_EQ(g.context->UpdateBBBoundaries(3), 1u);
    EXPECT_TRUE(g.Boundaries().empty());
}

TEST(CGen4CodeGeneratorContext, BoundariesUnderAllocationFailure)
{
    // The first boundary after a reset needs storage: without it the result is 8, nothing is
    // stored, and the index counts as recorded.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            ContextFixture f;
            f.Blocks(GEN4_ISA_SCHEDULER_MODE_VERTEX, {});
            f.Emit(3);
            p.Arm();
            const RETVAL result = f.context->AddBBBoundary();
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_TRUE(f.Boundaries().empty());
            }
            else
            {
                EXPECT_EQ(result, 1u); // only the optional free-index queue failed
                EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{2}));
            }
            EXPECT_EQ(f.context->GetLastBBBoundary(), 2u);
        });
    // Growing past 32 entries on an update: the boundary is lost, the result is still 1 and
    // the list stays in order.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            ContextFixture f;
            // 32 blocks of one instruction record 0 to 31, which fill the storage for 32.
            f.Blocks(GEN4_ISA_SCHEDULER_MODE_VERTEX, std::vector<unsigned int>(32, 1));
            ASSERT_EQ(f.Boundaries().size(), 32u);
            p.Arm();
            EXPECT_EQ(f.context->UpdateBBBoundaries(32), 1u);
            std::vector<unsigned int> expected;
            for (unsigned int i = 0; i < 32; ++i)
            {
                expected.push_back(i);
            }
            if (!p.Disarm())
            {
                expected.push_back(32);
            }
            EXPECT_EQ(f.Boundaries(), expected);
        });
}

TEST(CGen4CodeGeneratorContext, CreationUnderAllocationFailure)
{
    gfxtest::FakeGhalInterface wa;
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            CGen4CodeGeneratorContext* context =
                reinterpret_cast<CGen4CodeGeneratorContext*>(uintptr_t(1));
            p.Arm();
            const RETVAL result = CGen4CodeGeneratorContext::Create(
                wa.GlobalData(), kFamily7, g_cGen5_75HwCaps.Kernel, context);
            const bool failed = p.Disarm();
            if (result != 1)
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(context, nullptr);
                EXPECT_EQ(result & 1, 0u);
                return;
            }
            // Only optional storage failed (a boundary list's initial entries or an array's
            // free-index queue): the context works.
            ASSERT_NE(context, nullptr);
            EXPECT_NE(context->Decoder(), nullptr);
            CGen4CodeGeneratorContext::Delete(context);
            EXPECT_EQ(context, nullptr);
        });
    EXPECT_GT(failures, 5u);

    // An unsupported family: the kernel library's Initialize fails, and nothing is left.
    CGen4CodeGeneratorContext* context = nullptr;
    const int64_t outstanding = tSTD::AllocTest::Outstanding();
    EXPECT_EQ(CGen4CodeGeneratorContext::Create(wa.GlobalData(), PLATFORM{10, 7, 2},
                                                g_cGen5_75HwCaps.Kernel, context) &
                  1,
              0u);
    EXPECT_EQ(context, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), outstanding);
}
