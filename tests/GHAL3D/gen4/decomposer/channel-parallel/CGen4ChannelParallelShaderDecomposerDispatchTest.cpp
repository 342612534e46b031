// Tests of the channel-parallel dispatch: every IR opcode reaches the handler of its row in
// every family (a probe replaces the handlers), the if and loop depths and the maxima the
// owner receives, the pairing of loop ends with their openings, the refusals, and the real
// handlers reached through it.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;
typedef std::vector<std::string> Log;

// The family number fills both the second and the third member, so one argument is enough to move
// a test to another family.
PLATFORM FamilyPlatform(unsigned int family)
{
    return PLATFORM{10, family, family};
}

// "Name(opcode)", a loop end "Name(opcode,opening opcode:opening destination 0)"; a handler
// answers answers[opcode] when the test scripted one, else 1. Nothing is emitted.
struct SScript
{
    Log log;
    // Answers are keyed by opcode and not by position, so a scripted one holds for each later
    // instruction of that opcode in the same scene.
    std::map<unsigned int, RETVAL> answers;

    // The entry is logged before the answer is looked up, so a handler scripted to fail still
    // shows up in the log. Handlers that have no opening pass nullptr and get the short form, such
    // as "For(104)".
    RETVAL Note(const char* name, const CShaderInstruction& in, const CShaderInstruction* opening)
    {
        const unsigned int op = in.GetHeader().GetOpcode();
        std::string entry = std::string(name) + "(" + std::to_string(op);
        if (opening != nullptr)
        {
            entry += "," + std::to_string(opening->GetHeader().GetOpcode());
            // A while has no destination, so its end logs as "EndWhile(101,100)", while the end of
            // a for with counter 6 logs as "EndFor(105,104:6)". The count is tested first because
            // destination 0 may only be read when there is one.
            if (opening->GetHeader().GetDestinationRegisterCount() > 0)
            {
                entry += ":" + std::to_string(opening->GetDestinationRegister(0).GetNumber());
            }
        }
        log.push_back(entry + ")");
        const auto a = answers.find(op);
        return a != answers.end() ? a->second : 1;
    }
};

// The LIR list parameter stays unnamed because a probe writes nothing to it. The override keyword
// ties each probe to a virtual handler of the family class: if that handler's signature changes,
// the probe stops compiling instead of silently letting the real handler run.
#define CP_PROBE(Method, Name)                                                                     \
    RETVAL Method(const CShaderInstruction& in, CGen4LIRInstructionList*) override                 \
    {                                                                                              \
        return m_Script.Note(Name, in, nullptr);                                                   \
    }
// Handlers of loop ends also get the opening instruction by reference, so Note receives a non-null
// pointer here and adds the opening to the entry.
#define CP_PROBE_CLOSING(Method, Name)                                                             \
    RETVAL Method(const CShaderInstruction& in, const CShaderInstruction& opening,                 \
                  CGen4LIRInstructionList*) override                                               \
    {                                                                                              \
        return m_Script.Note(Name, in, &opening);                                                  \
    }

// The family class with every handler the dispatch calls replaced by the script's note; the
// dispatch and its bookkeeping are the real ones.
template <class Family> class TProbe : public Family
{
public:
    // The script is kept by reference and must outlive the probe. The first base argument is
    // nullptr where the tests of the real classes pass the interface's global data; the handlers
    // probed here do not use it.
    TProbe(PLATFORM platform, CGen4ShaderDecomposer* owner,
           const CGen4ChannelParallelShaderSymbolTable* table, SScript& script)
        : Family(nullptr, platform, 8, owner, table), m_Script(script)
    {
    }
    // The class comes from the template argument and not from the platform, so the caller has to
    // pass a family number that suits it. CheckEveryOpcode is called with 3, 4 and 7 for its three
    // classes.
    static RETVAL Create(PLATFORM platform, CGen4ShaderDecomposer* owner,
                         const CGen4ChannelParallelShaderSymbolTable* table, SScript& script,
                         CP*& out)
    {
        return CompleteCreate(new TProbe(platform, owner, table, script), out);
    }

    CP_PROBE(DecomposeUnarySIMDInstruction, "UnarySIMD")
    CP_PROBE(DecomposeQuaternarySIMDInstruction, "QuaternarySIMD")
    CP_PROBE(DecomposeMOVCNDInstruction, "MOVCND")
    CP_PROBE(DecomposeMOVSWZInstruction, "MOVSWZ")
    CP_PROBE(DecomposeBinarySIMDInstruction, "BinarySIMD")
    CP_PROBE(DecomposeMathInstruction, "Math")
    CP_PROBE(DecomposeCLAMPInstruction, "CLAMP")
    CP_PROBE(DecomposeBinaryVectorInstruction, "BinaryVector")
    CP_PROBE(DecomposeFLERPInstruction, "FLERP")
    CP_PROBE(DecomposeTernarySIMDInstruction, "TernarySIMD")
    CP_PROBE(DecomposeMinMaxInstruction, "MinMax")
    CP_PROBE(DecomposeUnaryVectorInstruction, "UnaryVector")
    CP_PROBE(DecomposeFRNDInstruction, "FRND")
    CP_PROBE(DecomposeFSGNInstruction, "FSGN")
    CP_PROBE(DecomposeBinaryTwoLValueInstruction, "BinaryTwoLValue")
    CP_PROBE(DecomposeBinaryFlowControlInstruction, "BinaryFlowControl")
    CP_PROBE(DecomposeUnaryFlowControlInstruction, "UnaryFlowControl")
    CP_PROBE(DecomposeSimpleFlowControlInstruction, "SimpleFlowControl")
    CP_PROBE(DecomposeSwitchFlowControlInstruction, "Switch")
    CP_PROBE(DecomposeCaseFlowControlInstruction, "Case")
    CP_PROBE(DecomposeDefaultFlowControlInstruction, "Default")
    CP_PROBE(DecomposeEndSwitchFlowControlInstruction, "EndSwitch")
    CP_PROBE(DecomposeWhileFlowControlInstruction, "While")
    CP_PROBE_CLOSING(DecomposeEndWhileFlowControlInstruction, "EndWhile")
    CP_PROBE(DecomposeForFlowControlInstruction, "For")
    CP_PROBE_CLOSING(DecomposeEndForFlowControlInstruction, "EndFor")
    CP_PROBE(DecomposeSampleInstruction, "Sample")
    CP_PROBE(DecomposeSampleInstructionGradient, "SampleGradient")
    CP_PROBE(DecomposeSampleInstructionSimd8, "SampleSimd8")
    CP_PROBE(DecomposeResinfoInstruction, "Resinfo")
    CP_PROBE(DecomposeSampleinfoInstruction, "Sampleinfo")
    CP_PROBE(DecomposeSampleposInstruction, "Samplepos")
    CP_PROBE(DecomposeLdRawOrStructuredInstruction, "LdRawOrStructured")

private:
    // A reference, so that the notes land in the script the scene owns and the test reads.
    SScript& m_Script;
};

// The handler row of every IR opcode that has one; 165 succeeds without one, the rest give 2.
std::map<unsigned int, std::string> HandlerTable()
{
    // The expected rows are written out by hand, independent of the dispatch under test. The loop
    // ends 101 and 105 are left out on purpose: run alone they find no open loop and answer 2, so
    // their handlers are checked in LoopEndsPairWithTheirOpenings.
    std::map<unsigned int, std::string> t;
    auto put = [&t](std::initializer_list<unsigned int> opcodes, const char* handler)
    {
        for (unsigned int op : opcodes)
        {
            // A number listed in two rows would keep the later handler without any warning, so a
            // new opcode belongs in exactly one row.
            t[op] = handler;
        }
    };
    put({1, 21, 58, 64, 65, 66, 67, 69}, "UnarySIMD");
    put({2, 3, 4}, "QuaternarySIMD");
    put({5}, "MOVCND");
    put({6}, "MOVSWZ");
    put({7, 14, 33, 52, 68, 70, 71, 72, 73, 74, 75, 76, 77}, "BinarySIMD");
    put({8, 9, 10, 12, 19, 20, 23, 24, 37, 38, 43, 45, 46, 47, 48, 49, 53, 59}, "Math");
    put({11}, "CLAMP");
    put({13, 15, 16, 17, 18}, "BinaryVector");
    put({22}, "FLERP");
    put({30, 54, 60}, "TernarySIMD");
    put({31, 32, 55, 56, 61, 62}, "MinMax");
    put({34, 35, 36}, "UnaryVector");
    put({39, 40, 41, 42}, "FRND");
    put({44}, "FSGN");
    put({57, 63}, "BinaryTwoLValue");
    put({78, 79, 80, 90}, "BinaryFlowControl");
    put({81, 87, 89, 103}, "UnaryFlowControl");
    put({82, 83, 84, 85, 86, 88, 91, 93, 94, 102}, "SimpleFlowControl");
    put({96}, "Switch");
    put({97}, "Case");
    put({98}, "Default");
    put({99}, "EndSwitch");
    put({100}, "While");
    put({104}, "For");
    put({106, 110, 113, 118, 128}, "Sample");
    put({109}, "SampleGradient");
    put({115, 120, 127}, "SampleSimd8");
    put({121, 122, 123}, "Resinfo");
    put({124, 125}, "Sampleinfo");
    put({126}, "Samplepos");
    put({139, 140}, "LdRawOrStructured");
    return t;
}

// An IR list of the program's instructions, released at the end of the scope.
struct SList
{
    CShaderInstructionList* list = nullptr;
    // The checks are EXPECT and not ASSERT because GoogleTest's fatal assertions return from the
    // function and cannot be used in a constructor. Construction therefore goes on after a failed
    // step.
    explicit SList(const ir::Program& program)
    {
        EXPECT_EQ(CShaderInstructionList::Create(list), 1u);
        for (const ir::CIns& i : program)
        {
            CShaderInstruction in = i.Get();
            EXPECT_EQ(list->AddInstruction(in), 1u);
        }
        // Runs once, after the last instruction has been added and before the list is handed to a
        // decomposer.
        EXPECT_EQ(list->FindInstructionPointers(), 1u);
    }
    ~SList() { CShaderInstructionList::Delete(list); }
    // The struct owns the raw list pointer; a copy would delete the same list a second time.
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;
};

// A probe of the family over a binder's table, owned by a stage owner that keeps the maxima.
template <class Family> struct TScene
{
    // The order of the members matters: the binder is initialised with the owner's address, and
    // the probe created in the constructor refers to the owner, the binder's table and the script.
    // The destructor body deletes the probe before any of these members goes away.
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder{lirtest::SChannelParallelLayout{}, &owner};
    SScript script;
    CP* cp = nullptr;

    // The default of 3 fits the Scene typedef below; scenes of other classes pass their own
    // family.
    explicit TScene(unsigned int family = 3)
    {
        owner.Labels(1);
        // A failure here cannot stop the test from inside the constructor, which is why the tests
        // assert that cp is not null before they use it.
        EXPECT_EQ(TProbe<Family>::Create(FamilyPlatform(family), &owner, binder.Table(), script, cp), 1u);
    }
    ~TScene() { CP::Delete(cp); }
    TScene(const TScene&) = delete;
    TScene& operator=(const TScene&) = delete;

    // Every instruction in order; the results.
    std::vector<RETVAL> Run(const ir::Program& program)
    {
        // The IR list is new in each call but the decomposer is not, so if and loop depths carry
        // over from one Run to the next. A for or while has to be closed in the call that opened
        // it, since its end reads the opening from the list.
        SList ir(program);
        lirtest::LIRList lir;
        std::vector<RETVAL> results;
        for (unsigned int i = 0; i < program.size(); ++i)
        {
            results.push_back(cp->Decompose(i, ir.list, lir.get()));
        }
        // The probes emit nothing, so any LIR found here would come from the dispatch itself or
        // from a handler that has no probe.
        EXPECT_EQ(lir.size(), 0u);
        return results;
    }
};
typedef TScene<CGen4_0ChannelParallelShaderDecomposer> Scene;

template <class Class> void CheckEveryOpcode(unsigned int family)
{
    SCOPED_TRACE("family " + std::to_string(family));
    const std::map<unsigned int, std::string> handlers = HandlerTable();
    // The range goes past the last row of the table, 140, so the refusal of unknown numbers is
    // covered as well.
    for (unsigned int op = 0; op < 256; ++op)
    {
        SCOPED_TRACE("IR opcode " + std::to_string(op));
        // A new scene for each opcode keeps them independent. With a shared one, 100 would leave a
        // while open and 101 would then close it and reach EndWhile, instead of answering 2.
        TScene<Class> s(family);
        ASSERT_NE(s.cp, nullptr);
        const std::vector<RETVAL> results = s.Run({ir::AnyOpcode(op)});
        const auto handler = handlers.find(op);
        if (handler != handlers.end())
        {
            EXPECT_EQ(results[0], 1u);
            // Comparing the whole log also proves that the handler ran exactly once and that no
            // other probed handler ran with it.
            EXPECT_EQ(s.script.log, (Log{handler->second + "(" + std::to_string(op) + ")"}));
        }
        else
        {
            // 165 ends the shader; the loop ends find no open loop; the rest have no row.
            EXPECT_EQ(results[0], op == 165 ? 1u : 2u);
            EXPECT_TRUE(s.script.log.empty());
        }
    }
}
} // namespace

TEST(CGen4ChannelParallelDispatch, EveryOpcodeReachesItsHandlerInEveryFamily)
{
    CheckEveryOpcode<CGen4_0ChannelParallelShaderDecomposer>(3);
    CheckEveryOpcode<CGen4_5ChannelParallelShaderDecomposer>(4);
    CheckEveryOpcode<CGen5_75ChannelParallelShaderDecomposer>(7);
}

TEST(CGen4ChannelParallelDispatch, AnIndexWithoutAnInstructionIsTheEmptyOne)
{
    Scene s;
    ASSERT_NE(s.cp, nullptr);
    // The list holds one instruction, so index 1 is just past its end and 1000 far beyond it. A
    // null list has to be refused in the same way, and the valid call at the end shows that the
    // refusals left the decomposer usable.
    SList ir({ir::Mov(ir::DR(0), ir::R(1))});
    lirtest::LIRList lir;
    EXPECT_EQ(s.cp->Decompose(1, ir.list, lir.get()), 2u);
    EXPECT_EQ(s.cp->Decompose(1000, ir.list, lir.get()), 2u);
    EXPECT_EQ(s.cp->Decompose(0, nullptr, lir.get()), 2u);
    EXPECT_TRUE(s.script.log.empty());
    EXPECT_EQ(s.cp->Decompose(0, ir.list, lir.get()), 1u);
    EXPECT_EQ(s.script.log, (Log{"UnarySIMD(1)"}));
}

// Loop ends receive the innermost opening of their own kind, read again from the list.
TEST(CGen4ChannelParallelDispatch, LoopEndsPairWithTheirOpenings)
{
    // The counter becomes destination 0, which the script adds to the entry of the loop end.
    // Distinct counters are what tells the three for loops apart in the log.
    auto forLoop = [](unsigned int counter)
    { return ir::CIns(SHADER_OPCODE_FOR).D(ir::DR(counter)).S(ir::R(1)).S(ir::R(2)).S(ir::R(3)); };
    const ir::CIns whileLoop =
        ir::CIns(SHADER_OPCODE_WHILE).S(ir::R(4)).Cond(SHADER_CONDITIONAL_NONZERO);
    Scene s;
    ASSERT_NE(s.cp, nullptr);
    // The for loops with counters 5 and 6 enclose a while between them. The first ENDFOR must take
    // 6, ENDWHILE must find the while although a for was opened after it, and the last two ENDFORs
    // must take 7 and then 5.
    const std::vector<RETVAL> results =
        s.Run({forLoop(5), whileLoop, forLoop(6), ir::Bare(SHADER_OPCODE_ENDFOR),
               ir::Bare(SHADER_OPCODE_ENDWHILE), forLoop(7), ir::Bare(SHADER_OPCODE_ENDFOR),
               ir::Bare(SHADER_OPCODE_ENDFOR)});
    EXPECT_EQ(results, std::vector<RETVAL>(8, 1u));
    EXPECT_EQ(s.script.log, (Log{"For(104)", "While(100)", "For(104)", "EndFor(105,104:6)",
                                 "EndWhile(101,100)", "For(104)", "EndFor(105,104:7)",
                                 "EndFor(105,104:5)"}));
    // For and while loops count in one common depth, which runs 1, 2, 3, 2, 1, 2, 1, 0 over the
    // eight instructions and so peaks at 3.
    EXPECT_EQ(s.owner.GetMaxLoopDepth(), 3u);
    EXPECT_EQ(s.cp->GetLoopDepth(), 0u);
    EXPECT_TRUE(s.cp->ForLoopStack().IsEmpty());
    EXPECT_TRUE(s.cp->WhileLoopStack().IsEmpty());
    // An end without an open loop of its kind: 2, no handler, the depth kept at 0.
    Scene t;
    ASSERT_NE(t.cp, nullptr);
    // The refused ENDWHILE must not consume the open for: the ENDFOR after it still pairs with
    // counter 5, and only the second ENDFOR finds nothing.
    EXPECT_EQ(t.Run({forLoop(5), ir::Bare(SHADER_OPCODE_ENDWHILE), ir::Bare(SHADER_OPCODE_ENDFOR),
                     ir::Bare(SHADER_OPCODE_ENDFOR)}),
              (std::vector<RETVAL>{1, 2, 1, 2}));
    EXPECT_EQ(t.script.log, (Log{"For(104)", "EndFor(105,104:5)"}));
    EXPECT_EQ(t.cp->GetLoopDepth(), 0u);
}

TEST(CGen4ChannelParallelDispatch, DepthsAndTheirMaxima)
{
    const ir::CIns ifNonZero = ir::CIns(SHADER_OPCODE_IF).S(ir::R(1)).Cond(SHADER_CONDITIONAL_NONZERO);
    Scene s;
    ASSERT_NE(s.cp, nullptr);
    s.script.answers[SHADER_OPCODE_IF] = 2; // a failing if still opens its level
    // LOOP and DO share one depth as well, which gives 2 after both, while the if has its own
    // count of 1.
    EXPECT_EQ(s.Run({ifNonZero, ir::Bare(SHADER_OPCODE_LOOP), ir::Bare(SHADER_OPCODE_DO)}),
              (std::vector<RETVAL>{2, 1, 1}));
    EXPECT_EQ(s.cp->GetIfDepth(), 1u);
    EXPECT_EQ(s.cp->GetLoopDepth(), 2u);
    EXPECT_EQ(s.owner.GetMaxIfDepth(), 1u);
    EXPECT_EQ(s.owner.GetMaxLoopDepth(), 2u);
    // The gradient sample reports one level more than the current depth without entering it;
    // an if at the same level then reaches the same maximum.
    s.Run({ir::AnyOpcode(109)});
    // The current depth is 1, so the sample reports 1 + 1 = 2 to the owner. Only the maximum
    // moves.
    EXPECT_EQ(s.cp->GetIfDepth(), 1u);
    EXPECT_EQ(s.owner.GetMaxIfDepth(), 2u);
    // This if goes from depth 1 to 2. Had the sample really entered its level, the if would reach
    // 3 and raise the maximum with it.
    s.Run({ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, ir::R(1), ir::R(2))});
    EXPECT_EQ(s.cp->GetIfDepth(), 2u);
    EXPECT_EQ(s.owner.GetMaxIfDepth(), 2u);
    // The ends lower the depths, never below 0.
    s.Run({ir::Bare(SHADER_OPCODE_ENDIF), ir::Bare(SHADER_OPCODE_ENDIF),
           ir::Bare(SHADER_OPCODE_ENDIF), ir::Bare(SHADER_OPCODE_ENDLOOP),
           ir::CIns(SHADER_OPCODE_ENDDOC).S(ir::R(1)).Cond(SHADER_CONDITIONAL_ZERO),
           ir::Bare(SHADER_OPCODE_ENDLOOP)});
    // Both depths start at 2. The three ENDIFs give 1, 0, 0, and the three loop ends give 1, 0, 0.
    // These ends are not matched by kind: an ENDLOOP comes first although the DO was opened last.
    EXPECT_EQ(s.cp->GetIfDepth(), 0u);
    EXPECT_EQ(s.cp->GetLoopDepth(), 0u);
    // The maxima stay at their peak when the depths fall, because they describe the whole shader
    // and not the current position.
    EXPECT_EQ(s.owner.GetMaxIfDepth(), 2u);
    EXPECT_EQ(s.owner.GetMaxLoopDepth(), 2u);
}

// Through the real classes: the not-yet-built handlers of the table answer 2 and emit nothing,
// opcode 165 succeeds and emits nothing.
TEST(CGen4ChannelParallelDispatch, RealClassesAnswerTwoForTheHandlersStillToCome)
{
    gfxtest::FakeGhalInterface ghal;
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder(lirtest::SChannelParallelLayout{}, &owner);
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        CP* cp = nullptr;
        ASSERT_EQ(CP::Create(ghal.GlobalData(), FamilyPlatform(family), 8, &owner, binder.Table(), cp), 1u);
        // 164 has no row in HandlerTable, so its 2 comes from the dispatch itself; the other
        // numbers have a row and are answered by their handlers.
        for (unsigned int op : {96u, 97u, 98u, 99u, 106u, 109u, 115u, 121u, 124u, 126u, 139u,
                                164u})
        {
            if (op == 121)
            {
                continue; // every family's resource information has its own tests
            }
            SList ir({ir::AnyOpcode(op)});
            lirtest::LIRList lir;
            // A non-fatal check, so a mismatch still lets the loops go on to the CP::Delete of
            // this family.
            EXPECT_EQ(cp->Decompose(0, ir.list, lir.get()), 2u) << op;
            EXPECT_EQ(lir.size(), 0u) << op;
        }
        SList end({ir::AnyOpcode(165)});
        lirtest::LIRList lir;
        EXPECT_EQ(cp->Decompose(0, end.list, lir.get()), 1u);
        EXPECT_EQ(lir.size(), 0u);
        CP::Delete(cp);
    }
}

namespace
{
// Two vertices' temporaries 0 to 3: floats in 0 and 1, integers in 2 and 3.
gfxtest::CShaderEvaluator ArithmeticState(unsigned int h)
{
    using gfxtest::SEvalVec4;
    // The argument h selects the vertex, 0 or 1. The two get different values in each temporary,
    // so a result taken from the wrong vertex shows up in the comparison.
    gfxtest::CShaderEvaluator v;
    v.SetTemporary(0, h == 0 ? SEvalVec4::Floats(1.5f, -2, 3, 0.25f)
                             : SEvalVec4::Floats(-0.5f, 8, 0, -6));
    v.SetTemporary(1, h == 0 ? SEvalVec4::Floats(4, 0.5f, -1, 2)
                             : SEvalVec4::Floats(2, -0.25f, 5, 1));
    v.SetTemporary(2, h == 0 ? SEvalVec4::Ints(3, -7, 12, 0) : SEvalVec4::Ints(-1, 5, 6, 9));
    // These values drive the loop program, which adds w of temporary 3 to temporary 5 until x
    // reaches z of temporary 2. Vertex 0 steps by 1 up to 12 and needs 12 passes; vertex 1 steps
    // by 3 up to 6 and needs 2. Vertex 1 must therefore keep its 6 while vertex 0 goes on looping.
    v.SetTemporary(3, h == 0 ? SEvalVec4::Ints(2, 3, -4, 1) : SEvalVec4::Ints(7, -2, 1, 3));
    // The remaining temporaries need a known start: the loop program reads temporary 5 before it
    // has written it, and components outside a write mask are compared too.
    for (unsigned int n = 4; n < 12; ++n)
    {
        v.SetTemporary(n, SEvalVec4::Ints(0, 0, 0, 0));
    }
    return v;
}
} // namespace

// Small programs decomposed instruction by instruction through the dispatch and run on the LIR
// evaluator give the IR evaluator's temporaries for both vertices.
TEST(CGen4ChannelParallelDispatch, ProgramsThroughTheDispatchMeanWhatTheirIRMeans)
{
    using ir::DR;
    using ir::R;
    // Later instructions read the results of earlier ones, so a lost or misplaced write carries on
    // into the final values. Partial masks, such as the second write to temporary 7 in the first
    // program, check that the unwritten components survive.
    const struct
    {
        const char* name;
        ir::Program code;
    } programs[] = {
        {"float arithmetic",
         {ir::Add(DR(4), R(0), R(1)), ir::Mul(DR(5), R(4), R(1).Neg()),
          ir::Op(SHADER_OPCODE_FMAD, {DR(6)}, {R(0), R(1), R(5)}),
          ir::Op(SHADER_OPCODE_FMAX, {DR(7)}, {R(0), R(1)}),
          ir::Op(SHADER_OPCODE_FMIN, {DR(7, 0x3)}, {R(6), R(5).X()})}},
        {"vector products",
         {ir::Op(SHADER_OPCODE_FDP3, {DR(4)}, {R(0), R(1)}),
          ir::Op(SHADER_OPCODE_FDP4, {DR(5, 0x2)}, {R(0), R(1).Abs()}),
          ir::Op(SHADER_OPCODE_FCRS, {DR(6, 0x7)}, {R(0), R(1)})}},
        {"integer arithmetic and comparisons",
         {ir::IAdd(DR(4), R(2), R(3)), ir::Op(SHADER_OPCODE_IMUL, {DR(5), DR(6)}, {R(2), R(3)}),
          ir::Op(SHADER_OPCODE_AND, {DR(7)}, {R(4), R(3)}),
          ir::Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT, DR(8), {R(2), R(3)}),
          ir::Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GE, DR(9), {R(0), R(1)})}},
        {"branches and a loop",
         {ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, R(0).X(), R(1).X()),
          ir::Add(DR(4), R(0), R(1)), ir::Else(), ir::Mul(DR(4), R(0), R(1)), ir::EndIf(),
          ir::Loop(), ir::IAdd(DR(5), R(5), R(3).W()),
          ir::Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(6), {R(5).X(), R(2).Z()}),
          ir::If(SHADER_CONDITIONAL_NONZERO, R(6).X()), ir::Break(), ir::EndIf(), ir::EndLoop()}},
    };
    for (const auto& p : programs)
    {
        SCOPED_TRACE(p.name);
        gfxtest::FakeGhalInterface ghal;
        lirtest::CStageOwnerDecomposer owner;
        owner.Labels(10);
        lirtest::SChannelParallelLayout layout;
        // Must cover the highest temporary used in the setup and the comparison, which both run
        // from 0 to 11.
        layout.temporaries = 12;
        lirtest::CChannelParallelBinder binder(layout, &owner);
        CP* cp = nullptr;
        ASSERT_EQ(CP::Create(ghal.GlobalData(), FamilyPlatform(3), 8, &owner, binder.Table(), cp),
                  1u);
        lirtest::BuiltGraph b;
        {
            // The inner block releases the IR list before the graph is built and run, so the
            // emitted LIR has to stand on its own.
            SList ir(p.code);
            for (unsigned int i = 0; i < p.code.size(); ++i)
            {
                // The index is printed on failure and names the instruction within the program
                // that was refused.
                ASSERT_EQ(cp->Decompose(i, ir.list, b.list.get()), 1u) << i;
            }
        }
        // The programs close what they open, so a depth left above 0 means that an opening or an
        // end was miscounted.
        EXPECT_EQ(cp->GetIfDepth(), 0u);
        EXPECT_EQ(cp->GetLoopDepth(), 0u);
        CP::Delete(cp);
        // The graph is built only after the whole program has been decomposed, since branches and
        // loops need both their ends in the list.
        b.Build();
        ASSERT_EQ(b.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> states = {ArithmeticState(0), ArithmeticState(1)};
        // The width of 8 is the same value that CP::Create was given above.
        lirtest::CLIREvaluator e(8);
        // The loop program ends only through its break. The limit turns a break that does not take
        // effect into a failed run instead of a hanging test.
        e.SetStepLimit(100000);
        // Bind takes the addresses of the vector's elements, so the vector must not grow from here
        // on. The IR evaluator below uses the same two states as its starting point.
        binder.Bind({&states[0], &states[1]}, e);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
        const std::vector<CShaderInstruction> code = ir::Instructions(p.code);
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            const gfxtest::SEvalResult result = states[h].Run(code);
            ASSERT_TRUE(result.ok) << result.error;
            // The inputs 0 to 3 are compared along with the results, so code that overwrites a
            // source register fails too.
            for (unsigned int n = 0; n < 12; ++n)
            {
                EXPECT_EQ(binder.Temporary(e, n, h), result.Temporary(n))
                    << "r" << n << "\n"
                    << lirtest::DumpList(*b.list.get());
            }
        }
    }
}
