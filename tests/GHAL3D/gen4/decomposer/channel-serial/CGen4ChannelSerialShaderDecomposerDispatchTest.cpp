// Tests of the channel-serial dispatch: which handler every IR opcode byte reaches in each
// family class (through the probe, whose handlers leave markers), the answers of the slots not
// on this path, the if and loop depth bookkeeping with the For and While stacks on IR
// sequences (the maxima kept by the pixel stage decomposer as owner), and the failures of
// reading an instruction and of the stacks.
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/AllocFailure.h"
#include "support/lir/ChannelSerialProbe.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::EPixelShape;
using lirtest::SPixelSymbolTable;
using lirtest::SProbeScript;
using lirtest::TChannelSerialProbe;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelSerialShaderDecomposer CS;

PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, family, family};
}

// The handler of every IR opcode the dispatch knows, as the dispatch table names them; an
// opcode not listed answers 2 without a handler, 165 succeeds without one.
std::map<unsigned int, std::string> HandlerTable()
{
    std::map<unsigned int, std::string> t;
    // Assigning through the map means that an opcode listed twice would silently keep the later
    // handler, so each number should appear in one place only.
    auto put = [&t](std::initializer_list<unsigned int> opcodes, const char* handler)
    {
        for (unsigned int op : opcodes)
        {
            t[op] = handler;
        }
    };
    // Both ends are included: range(70, 77) enters eight opcodes.
    auto range = [&t](unsigned int first, unsigned int last, const char* handler)
    {
        for (unsigned int op = first; op <= last; ++op)
        {
            t[op] = handler;
        }
    };
    put({1, 21, 40, 50, 51, 58, 64, 65, 66, 67, 69}, "UnarySIMD");
    put({2, 3, 4}, "QuaternarySIMD");
    put({5, 30, 54, 60}, "TernarySIMD");
    put({6}, "SWZ");
    put({7, 14, 33, 52, 68}, "BinarySIMD");
    range(70, 77, "BinarySIMD");
    put({8, 9, 10, 12, 19, 20, 23, 24, 37, 38, 43, 45, 46, 47, 48, 49, 53, 59}, "Math");
    put({13, 15, 16, 17, 18}, "BinaryVector");
    put({22}, "FLERP");
    put({31, 32, 55, 56, 61, 62}, "MinMax");
    put({34, 35, 36}, "UnaryVector");
    put({39, 41, 42}, "FRND");
    put({44}, "FSGN");
    put({57, 63}, "BinaryTwoLValue");
    put({78, 79, 80, 90}, "BinaryFlowControl");
    put({81, 87, 89, 95, 103}, "UnaryFlowControl");
    put({82, 83, 84, 85, 86, 88, 91, 93, 94, 102}, "SimpleFlowControl");
    put({96}, "SwitchFlowControl");
    put({97}, "CaseFlowControl");
    put({98}, "DefaultFlowControl");
    put({99}, "EndSwitchFlowControl");
    put({100}, "WhileFlowControl");
    put({104}, "ForFlowControl");
    put({106, 127}, "Load");
    put({107, 108, 110, 111, 112, 116, 117, 118, 128, 129}, "Sample");
    put({109}, "SampleGradient");
    put({113, 114, 115, 119, 120}, "SampleSIMD8");
    put({121, 122, 123}, "Resinfo");
    put({124, 125}, "Sampleinfo");
    put({126}, "Samplepos");
    put({130, 131, 132}, "BinaryDiscard");
    put({133}, "UnaryDiscard");
    put({137}, "LdUAVTyped");
    put({138}, "StoreUAVTyped");
    put({139, 140}, "LdRawOrStructured");
    put({141, 142}, "StoreRawOrStructured");
    range(143, 151, "Atomic");
    put({152, 153}, "ImmAtomicAllocOrConsume");
    range(154, 159, "ImmAtomic");
    // Opcode 160 is skipped between the two groups, so CheckDispatch expects it to answer 2.
    put({161, 162, 163}, "ImmAtomic");
    return t;
}

// An IR list of the program's instructions, released at the end of the scope.
struct SList
{
    CShaderInstructionList* list = nullptr;
    // The checks here are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. The instruction pointers are looked up once, after the last
    // instruction has been added.
    explicit SList(const ir::Program& program)
    {
        EXPECT_EQ(CShaderInstructionList::Create(list), 1u);
        for (const ir::CIns& i : program)
        {
            CShaderInstruction in = i.Get();
            EXPECT_EQ(list->AddInstruction(in), 1u);
        }
        EXPECT_EQ(list->FindInstructionPointers(), 1u);
    }
    ~SList() { CShaderInstructionList::Delete(list); }
    // The destructor deletes the list, so a copy would delete it a second time.
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;
};

// Runs every byte value through a probe built on Class. Owner, probe, decomposer and lists are
// made anew for each opcode, so that no open loop or depth left by one opcode can change the
// answer of the next.
template <class Class>
void CheckDispatch(const char* family, unsigned int platformFamily,
                   const CGen4ChannelSerialShaderSymbolTable* table)
{
    SCOPED_TRACE(family);
    const std::map<unsigned int, std::string> handlers = HandlerTable();
    for (unsigned int op = 0; op < 256; ++op)
    {
        SCOPED_TRACE("IR opcode " + std::to_string(op));
        lirtest::CStageOwnerDecomposer owner;
        owner.Labels(1);
        SProbeScript probe;
        CS* d = nullptr;
        ASSERT_EQ(TChannelSerialProbe<Class>::Create(nullptr, Family(platformFamily), 16, &owner,
                                                     table, probe, d),
                  1u);
        SList ir({ir::AnyOpcode(op)});
        lirtest::LIRList lir;
        const RETVAL result = d->Decompose(0, ir.list, lir.get());
        const auto handler = handlers.find(op);
        if (handler != handlers.end())
        {
            EXPECT_EQ(result, 1u);
            // The log must hold exactly one entry, the handler's name with the opcode it was
            // given, such as "SWZ(6)" for opcode 6. This catches a wrong handler as well as one
            // that is called twice.
            EXPECT_EQ(probe.log,
                      (lirtest::CProbeLog{handler->second + "(" + std::to_string(op) + ")"}));
            // The single LIR instruction is the marker left by the probe's handler.
            EXPECT_EQ(lir.size(), 1u);
        }
        else
        {
            // 165 ends the shader: nothing to emit. The loop ends find no open loop.
            EXPECT_EQ(result, op == 165 ? 1u : 2u);
            EXPECT_TRUE(probe.log.empty());
            EXPECT_EQ(lir.size(), 0u);
        }
        CS::Delete(d);
    }
}
} // namespace

TEST(CGen4ChannelSerialShaderDecomposerDispatch, EveryOpcodeReachesItsHandlerInEveryFamily)
{
    // One symbol table serves all three classes; what changes between the calls is the class under
    // the probe and the platform's family number.
    SPixelSymbolTable t(EPixelShape::SIMD16);
    CheckDispatch<CGen4_0ChannelSerialShaderDecomposer>("family 3", 3, t.table);
    CheckDispatch<CGen4_5ChannelSerialShaderDecomposer>("family 4", 4, t.table);
    CheckDispatch<CGen5_75ChannelSerialShaderDecomposer>("family 7", 7, t.table);
}

TEST(CGen4ChannelSerialShaderDecomposerDispatch, APositionPastTheListIsTheDefaultInstruction)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    SProbeScript probe;
    CS* d = nullptr;
    ASSERT_EQ(TChannelSerialProbe<CGen5_75ChannelSerialShaderDecomposer>::Create(
                  nullptr, Family(7), 16, nullptr, t.table, probe, d),
              1u);
    SList ir({ir::Mov(ir::DR(0), ir::R(1))});
    lirtest::LIRList lir;
    // The list has one instruction, so 1 is the first position past its end and 1000 one far
    // beyond it. A null list gets the same answer, 2.
    EXPECT_EQ(d->Decompose(1, ir.list, lir.get()), 2u);
    EXPECT_EQ(d->Decompose(1000, ir.list, lir.get()), 2u);
    EXPECT_EQ(d->Decompose(0, nullptr, lir.get()), 2u);
    EXPECT_TRUE(probe.log.empty());
    EXPECT_EQ(lir.size(), 0u);
    // The valid position comes last to show that the refusals left the decomposer usable and that
    // the 2 was due to the position, not to the instruction.
    EXPECT_EQ(d->Decompose(0, ir.list, lir.get()), 1u);
    EXPECT_EQ(probe.log, (lirtest::CProbeLog{"UnarySIMD(1)"}));
    CS::Delete(d);
}

// Until their translations are built, the real classes answer 2 and emit nothing for every
// opcode they hand to a handler of their own (the simple flow control is the base's).
TEST(CGen4ChannelSerialShaderDecomposerDispatch, HandlersNotYetBuiltAnswerTwo)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    const std::map<unsigned int, std::string> handlers = HandlerTable();
    // Here CS::Create is given the family and no probe is involved. Family 6 is covered as well,
    // which the probe test above does not do.
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        CS* d = nullptr;
        ASSERT_EQ(CS::Create(nullptr, Family(family), 16, nullptr, t.table, d), 1u);
        for (const auto& h : handlers)
        {
            // The flow control, the discards, the arithmetic and the resource queries are built
            // (their own tests).
            static const std::set<std::string> built = {"SimpleFlowControl",
                                                        "UnaryFlowControl",
                                                        "BinaryFlowControl",
                                                        "ForFlowControl",
                                                        "WhileFlowControl",
                                                        "UnaryDiscard",
                                                        "BinaryDiscard",
                                                        "BinarySIMD",
                                                        "BinaryTwoLValue",
                                                        "BinaryVector",
                                                        "FLERP",
                                                        "FRND",
                                                        "FSGN",
                                                        "Math",
                                                        "MinMax",
                                                        "QuaternarySIMD",
                                                        "Resinfo",
                                                        "SWZ",
                                                        "TernarySIMD",
                                                        "UnarySIMD",
                                                        "UnaryVector"};
            // What remains after this is the switch group, the loads and samples, the sample info
            // and position, the typed, raw and structured accesses and the atomics. A handler that
            // begins to emit must have its name added to the set, or its opcodes fail here.
            if (built.count(h.second) != 0)
            {
                continue;
            }
            // The lists are new for each opcode, so a size of 0 speaks for this opcode alone,
            // while the decomposer is shared by all opcodes of the family.
            SList ir({ir::AnyOpcode(h.first)});
            lirtest::LIRList lir;
            EXPECT_EQ(d->Decompose(0, ir.list, lir.get()), 2u) << h.first;
            EXPECT_EQ(lir.size(), 0u) << h.first;
        }
        CS::Delete(d);
    }
}

namespace
{
// A pixel shader of the program with a probe pixel decomposer (the owner that keeps the
// maxima) over the probe channel-serial decomposer; Step decomposes one instruction.
struct SDepthScene
{
    ir::SBuiltPixelShader shader;
    SPixelSymbolTable table{EPixelShape::SIMD16};
    SGen4PixelShaderKernelProgramCacheKey key{};
    SProbeScript probe;
    // Stays null until Create fills it. The constructor can only report a failure and carry on, so
    // each test asserts that this is not null before it walks the program.
    CGen4PixelShaderDecomposer* pixel = nullptr;
    lirtest::LIRList lir;

    explicit SDepthScene(const ir::Program& program) : shader(program)
    {
        EXPECT_EQ(lirtest::CPixelProbe::Create(nullptr, Family(7), 16, shader.shader, &key,
                                               table.table, probe, pixel),
                  1u);
    }
    // Runs before the members are destroyed, so the shader, table, key and probe that were handed
    // to Create still exist while the pixel decomposer is deleted.
    ~SDepthScene() { CGen4PixelShaderDecomposer::Delete(pixel); }
    SDepthScene(const SDepthScene&) = delete;
    SDepthScene& operator=(const SDepthScene&) = delete;

    // Goes through the pixel decomposer, not straight to the channel-serial one, so that the owner
    // whose maxima are checked is the one in use. The LIR of all steps collects in one list.
    RETVAL Step(unsigned int index)
    {
        return pixel->Decompose(index, shader.main->GetInstructionList(), lir.get());
    }
    const CS* ChannelSerial() const { return pixel->ChannelSerialDecomposer(); }
};

// What must hold after one instruction: its return value, the current depths, and the highest
// depths seen so far, which stay up when the current ones fall.
struct SDepths
{
    RETVAL result;
    unsigned int ifDepth, loopDepth, maxIf, maxLoop;
    const char* logged; // the handler's entry, or "" for none
};

// Entry i of steps belongs to instruction i of the program, so both must be kept in the same order
// and length. Depths carry over from step to step, and a wrong early step usually makes the later
// ones fail too.
void Walk(SDepthScene& s, const std::vector<SDepths>& steps)
{
    for (unsigned int i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE("instruction " + std::to_string(i));
        const size_t before = s.probe.log.size();
        EXPECT_EQ(s.Step(i), steps[i].result);
        EXPECT_EQ(s.ChannelSerial()->GetIfDepth(), steps[i].ifDepth);
        EXPECT_EQ(s.ChannelSerial()->GetLoopDepth(), steps[i].loopDepth);
        EXPECT_EQ(s.pixel->GetMaxIfDepth(), steps[i].maxIf);
        EXPECT_EQ(s.pixel->GetMaxLoopDepth(), steps[i].maxLoop);
        // The size before the step tells whether this step logged anything; without it, a step
        // that reaches no handler would be credited with the entry of an earlier one.
        const std::string logged = s.probe.log.size() > before ? s.probe.log.back() : "";
        EXPECT_EQ(logged, steps[i].logged);
    }
}
} // namespace

TEST(CGen4ChannelSerialShaderDecomposerDispatch, NestedLoopsCloseTheInnermostOfTheirKind)
{
    // The For at step 0 and the While at step 1 nest, and a second For opens at step 6 after the
    // While has closed. The two 105s at steps 7 and 8 then close the inner and the outer For in
    // turn, taking the loop depth from 2 to 0. The last four opcodes raise it to 2 and lower it
    // again.
    SDepthScene s({ir::AnyOpcode(104), ir::AnyOpcode(100), ir::AnyOpcode(81), ir::AnyOpcode(109),
                   ir::AnyOpcode(83), ir::AnyOpcode(101), ir::AnyOpcode(104), ir::AnyOpcode(105),
                   ir::AnyOpcode(105), ir::AnyOpcode(84), ir::AnyOpcode(102), ir::AnyOpcode(103),
                   ir::AnyOpcode(85)});
    ASSERT_NE(s.pixel, nullptr);
    Walk(s, {
                {1, 0, 1, 0, 1, "ForFlowControl(104)"},
                {1, 0, 2, 0, 2, "WhileFlowControl(100)"},
                {1, 1, 2, 1, 2, "UnaryFlowControl(81)"},
                // The gradient sample's own IF counts one level deeper.
                {1, 1, 2, 2, 2, "SampleGradient(109)"},
                {1, 0, 2, 2, 2, "SimpleFlowControl(83)"},
                // The While was opened inside the For: the end of while closes the While.
                {1, 0, 1, 2, 2, "EndWhileFlowControl(101,100)"},
                {1, 0, 2, 2, 2, "ForFlowControl(104)"},
                {1, 0, 1, 2, 2, "EndForFlowControl(105,104)"},
                {1, 0, 0, 2, 2, "EndForFlowControl(105,104)"},
                {1, 0, 1, 2, 2, "SimpleFlowControl(84)"},
                {1, 0, 2, 2, 2, "SimpleFlowControl(102)"},
                {1, 0, 1, 2, 2, "UnaryFlowControl(103)"},
                {1, 0, 0, 2, 2, "SimpleFlowControl(85)"},
            });
    // Equal numbers of openings and ends must leave nothing behind; a leftover position would be
    // matched by a later, unrelated end.
    EXPECT_TRUE(s.ChannelSerial()->ForLoopStack().IsEmpty());
    EXPECT_TRUE(s.ChannelSerial()->WhileLoopStack().IsEmpty());
}

TEST(CGen4ChannelSerialShaderDecomposerDispatch, AnEndWhileAfterAnOpenForAndWhilePopsTheWhile)
{
    // The same nesting without anything in between. In the log entry of an end the first number is
    // the end's own opcode and the second that of the loop it closes, so "(101,100)" shows that
    // the While was found and not the For around it.
    SDepthScene s({ir::AnyOpcode(104), ir::AnyOpcode(100), ir::AnyOpcode(101), ir::AnyOpcode(105)});
    ASSERT_NE(s.pixel, nullptr);
    Walk(s, {
                {1, 0, 1, 0, 1, "ForFlowControl(104)"},
                {1, 0, 2, 0, 2, "WhileFlowControl(100)"},
                {1, 0, 1, 0, 2, "EndWhileFlowControl(101,100)"},
                {1, 0, 0, 0, 2, "EndForFlowControl(105,104)"},
            });
}

TEST(CGen4ChannelSerialShaderDecomposerDispatch, UnbalancedEndsNeverTakeADepthBelowZero)
{
    // The depths are unsigned, so lowering one at zero would wrap to a huge value and spoil the
    // maxima as well. The ends 83, 85 and 103 still reach their handlers at depth 0, while 105 and
    // 101 need an entry on their stack.
    SDepthScene s({ir::AnyOpcode(83), ir::AnyOpcode(85), ir::AnyOpcode(105), ir::AnyOpcode(101),
                   ir::AnyOpcode(103), ir::AnyOpcode(104), ir::AnyOpcode(101), ir::AnyOpcode(105),
                   ir::AnyOpcode(79), ir::AnyOpcode(80)});
    ASSERT_NE(s.pixel, nullptr);
    Walk(s, {
                {1, 0, 0, 0, 0, "SimpleFlowControl(83)"},
                {1, 0, 0, 0, 0, "SimpleFlowControl(85)"},
                // An end without its opening loop: 2, no handler, no LIR.
                {2, 0, 0, 0, 0, ""},
                {2, 0, 0, 0, 0, ""},
                {1, 0, 0, 0, 0, "UnaryFlowControl(103)"},
                {1, 0, 1, 0, 1, "ForFlowControl(104)"},
                // An end of while inside a For finds no While: it still lowers the depth.
                {2, 0, 0, 0, 1, ""},
                {1, 0, 0, 0, 1, "EndForFlowControl(105,104)"},
                {1, 1, 0, 1, 1, "BinaryFlowControl(79)"},
                {1, 2, 0, 2, 1, "BinaryFlowControl(80)"},
            });
}

TEST(CGen4ChannelSerialShaderDecomposerDispatch, FailedReadsAndStackNodesStopTheInstruction)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    // A comment makes reading the instruction allocate.
    ir::CIns forWithComment = ir::AnyOpcode(104);
    CShaderInstruction commented = forWithComment.Get();
    tSTD::CString<CAllocator> text;
    text = "loop";
    // Setting the text allocates too; without this check an empty comment could go unnoticed and
    // the read would have nothing to allocate.
    ASSERT_NE(static_cast<const char*>(text), nullptr);
    commented.SetComment(text);
    CShaderInstructionList* list = nullptr;
    ASSERT_EQ(CShaderInstructionList::Create(list), 1u);
    ASSERT_EQ(list->AddInstruction(commented), 1u);
    CShaderInstruction end = ir::AnyOpcode(105).Get();
    ASSERT_EQ(list->AddInstruction(end), 1u);
    ASSERT_EQ(list->FindInstructionPointers(), 1u);

    // The list is built once, outside the loop, and only read by the runs. Each run has its own
    // probe, decomposer and LIR list, so an open loop from a failed run cannot reach the next.
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            SProbeScript probe;
            CS* d = nullptr;
            ASSERT_EQ(TChannelSerialProbe<CGen5_75ChannelSerialShaderDecomposer>::Create(
                          nullptr, Family(7), 16, nullptr, t.table, probe, d),
                      1u);
            lirtest::LIRList lir;
            p.Arm();
            const RETVAL opened = d->Decompose(0, list, lir.get());
            // The low bit marks success: 1 has it, 2 and 8 do not. The end is tried only after the
            // opening worked, and a closed value of 0 means that it was not tried.
            const RETVAL closed = (opened & 1) != 0 ? d->Decompose(1, list, lir.get()) : 0;
            if (p.Disarm())
            {
                // The read, the stack node, the marker or the second read failed: 8, and the
                // handler of a failed read or push never ran.
                EXPECT_TRUE(opened == 8u || closed == 8u);
                // The end can fail only after a successful opening, so the opening's entry must be
                // first in the log. The end's own entry may or may not follow, depending on which
                // allocation failed.
                if (closed == 8u)
                {
                    EXPECT_GE(probe.log.size(), 1u);
                    EXPECT_EQ(probe.log[0], "ForFlowControl(104)");
                }
            }
            else
            {
                // With no failure both instructions go through, and the log shows the opening
                // before the end.
                EXPECT_EQ(opened, 1u);
                EXPECT_EQ(closed, 1u);
                EXPECT_EQ(probe.log, (lirtest::CProbeLog{"ForFlowControl(104)",
                                                         "EndForFlowControl(105,104)"}));
            }
            CS::Delete(d);
        });
    CShaderInstructionList::Delete(list);
}

TEST(CGen4ChannelSerialShaderDecomposerDispatch, AStackNodeThatCannotBeHadGivesEight)
{
    SPixelSymbolTable t(EPixelShape::SIMD16);
    // These instructions carry no comment, unlike the list in the test above, so the stack node is
    // the first allocation that can fail.
    SList ir({ir::AnyOpcode(100), ir::AnyOpcode(104)});
    // Each position is decomposed by a new decomposer, so the 104 at position 1 is not nested in
    // the 100 before it, and the loop depth expected below is 1 for both.
    for (unsigned int position : {0u, 1u})
    {
        SCOPED_TRACE("IR opcode " + std::string(position == 0 ? "100" : "104"));
        unsigned int refused = 0;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SProbeScript probe;
                CS* d = nullptr;
                ASSERT_EQ(TChannelSerialProbe<CGen4_5ChannelSerialShaderDecomposer>::Create(
                              nullptr, Family(4), 16, nullptr, t.table, probe, d),
                          1u);
                lirtest::LIRList lir;
                p.Arm();
                const RETVAL result = d->Decompose(position, ir.list, lir.get());
                // An empty log singles out the failure of the push. When a later allocation fails,
                // the handler has already logged its entry, and that run is not counted.
                if (p.Disarm() && probe.log.empty())
                {
                    // The push came first and failed: no handler, no position kept, but the
                    // loop depth was raised before.
                    ++refused;
                    EXPECT_EQ(result, 8u);
                    EXPECT_TRUE(d->ForLoopStack().IsEmpty());
                    EXPECT_TRUE(d->WhileLoopStack().IsEmpty());
                    EXPECT_EQ(d->GetLoopDepth(), 1u);
                    EXPECT_EQ(lir.size(), 0u);
                }
                CS::Delete(d);
            });
        // Exactly one allocation lies before the handler. A count of 0 would mean that the push
        // was never made to fail, and 2 that something else allocates ahead of the handler.
        EXPECT_EQ(refused, 1u);
    }
}
