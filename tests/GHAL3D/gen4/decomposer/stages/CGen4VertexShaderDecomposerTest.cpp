// Tests of the vertex stage decomposer's object and layout: creation per render-core family,
// the label space, counters and depths it keeps for the whole kernel, the answers without a
// shader, the function layout (prolog, body through the channel-parallel decomposer, epilog,
// the per-instruction pass), the prolog and register access, the structure of the URB entry
// header, the split of the URB writes, the kernel without a shader, the newer key, the URB
// write instruction, the kernel function list over the real decomposer and the
// allocation-failure walk. What the code computes is checked end to end on the evaluator in
// CGen4VertexShaderDecomposerEndToEndTest.cpp.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen6VertexShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
namespace vsreg = lirtest::vsreg;
using VS = CGen4VertexShaderDecomposer;
using Key = SGen4VertexShaderKernelProgramCacheKey;

namespace
{
// One compile: the work-around table, a filled vertex table, a key and the decomposer.
struct SScene
{
    // The decomposer is given the addresses of these members, so the scene has to live as long as
    // d does.
    gfxtest::FakeGhalInterface ghal;
    lirtest::SVertexSymbolTable t;
    Key key{};
    const CVertexShader* shader;
    unsigned int family;
    // Null until Create succeeds. The tests of refused creation check that it is still null
    // afterwards.
    VS* d = nullptr;

    explicit SScene(unsigned int f, const CVertexShader* s = nullptr,
                    const lirtest::SVertexShape& shape = lirtest::SVertexShape())
        : t(shape), shader(s), family(f)
    {
    }
    // The destructor body runs before the members go away, so the table, the key and the
    // work-around table still exist while the decomposer is deleted. It also runs with d null
    // after a refused Create.
    ~SScene() { VS::Delete(d); }
    // A copy would hold the same d and delete it a second time.
    SScene(const SScene&) = delete;
    SScene& operator=(const SScene&) = delete;

    // Separate from the constructor, so a test can first fill in key bits and work-around bytes.
    // The result is returned unchecked because some tests expect a refusal.
    RETVAL Create()
    {
        return VS::Create(ghal.GlobalData(), PLATFORM{10, family, family}, 8, shader, &key, t.table,
                          d);
    }
};

// The dump of each instruction of the list, one an element.
std::vector<std::string> Lines(const CGen4LIRInstructionList& list)
{
    // One string for each instruction lets a test compare a whole sequence with a vector literal.
    // A changed order, a missing instruction or an extra one then fails in the same way.
    std::vector<std::string> out;
    for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
    {
        out.push_back(lirtest::DumpInstruction(*list.GetInstruction(i)));
    }
    return out;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
    {
        text += line + "\n";
    }
    return text;
}

// The URB writes of the list: (data registers, offset, last write), and their data sources.
struct SMessage
{
    // The number of data registers, without the message header, which is kept apart in the last
    // member.
    unsigned int n;
    unsigned int offset;
    bool last;
    std::vector<unsigned int> data;
    unsigned int header;
};
// Reduces the list to its URB writes in emission order. An empty result means that no epilog was
// emitted, which the failure tests rely on.
[[maybe_unused]] std::vector<SMessage> Messages(const CGen4LIRInstructionList& list)
{
    std::vector<SMessage> out;
    for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
    {
        const CGen4LIRInstruction* in = list.GetInstruction(i);
        if (in->GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB)
        {
            continue;
        }
        // The cast needs no run-time check because the instruction type was compared just above.
        const CGen4VSWriteURBInstruction& w = static_cast<const CGen4VSWriteURBInstruction&>(*in);
        SMessage m{w.GetNumDataRegisters(), w.GetURBOffset(), w.GetLastWrite(), {}, 0};
        for (unsigned int s = 0; s < m.n; ++s)
        {
            m.data.push_back(w.GetRegSource(s, 0));
        }
        // The data registers are sources 0 to n - 1, so the source at index n is the message
        // header.
        m.header = w.GetRegSource(m.n, 0);
        out.push_back(m);
    }
    return out;
}

[[maybe_unused]] ir::SVertexDecls Outputs(std::initializer_list<unsigned int> regs)
{
    ir::SVertexDecls d;
    for (unsigned int r : regs)
    {
        d.Output(r);
    }
    return d;
}
} // namespace

// ----- the object -----

TEST(CGen4VertexShaderDecomposer, CreatesTheClassOfTheFamilyAndRefusesOthers)
{
    // Family 3 has a class of its own, 4 and 6 share one and 7 has its own. The three casts below
    // must be exclusive, so on family 7 the cast to the class of families 4 and 6 has to fail.
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SScene s(family);
        ASSERT_EQ(s.Create(), 1u) << family;
        const bool gen4_0 = dynamic_cast<CGen4_0VertexShaderDecomposer*>(s.d) != nullptr;
        const bool gen4_5 = dynamic_cast<CGen4_5VertexShaderDecomposer*>(s.d) != nullptr;
        const bool gen5_75 = dynamic_cast<CGen5_75VertexShaderDecomposer*>(s.d) != nullptr;
        EXPECT_EQ(gen4_0, family == 3);
        EXPECT_EQ(gen4_5, family == 4 || family == 6);
        EXPECT_EQ(gen5_75, family == 7);
        // The channel-parallel decomposer of the same family, owned by this object.
        CGen4ChannelParallelShaderDecomposer* cp = s.d->ChannelParallelDecomposer();
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->Owner(), s.d);
        EXPECT_EQ(dynamic_cast<CGen5_75ChannelParallelShaderDecomposer*>(cp) != nullptr,
                  family == 7);
        EXPECT_EQ(cp->GetExecutionSize(), 8u);
    }
    // The families next to and between the supported ones are refused with 2, and the output
    // pointer stays null.
    for (unsigned int family : {2u, 5u, 8u, 9u})
    {
        SScene s(family);
        EXPECT_EQ(s.Create(), 2u) << family;
        EXPECT_EQ(s.d, nullptr);
    }
}

TEST(CGen4VertexShaderDecomposer, LabelsCountersAndDepthsServeTheWholeKernel)
{
    SScene s(4);
    ASSERT_EQ(s.Create(), 1u);
    VS& d = *s.d;
    // Popping an empty stack reports 2 and changes nothing. The label query then answers 0, which
    // is also the first real label, so the label value alone does not tell whether a loop is open.
    EXPECT_EQ(d.PopLoopLabels(), 2u);
    EXPECT_EQ(d.GetLoopLabel(), 0u);
    // A push takes three labels in a row from one counter, for loop, continue and break: here 0, 1
    // and 2.
    ASSERT_EQ(d.PushLoopLabels(), 1u);
    EXPECT_EQ(d.GetLoopLabel(), 0u);
    EXPECT_EQ(d.GetContinueLabel(), 1u);
    EXPECT_EQ(d.GetBreakLabel(), 2u);
    unsigned int label = 99;
    // Function labels come from the same counter as loop labels, so the next free number is 3.
    // Asking again for function 5 returns the stored label and uses up no new one.
    ASSERT_EQ(d.GetFunctionLabel(5, label), 1u);
    EXPECT_EQ(label, 3u);
    ASSERT_EQ(d.GetFunctionLabel(5, label), 1u);
    EXPECT_EQ(label, 3u);
    // A collision in the bucket must not return the label of function 5, so function 58 gets the
    // next number, 4.
    ASSERT_EQ(d.GetFunctionLabel(58, label), 1u); // the same bucket as 5
    EXPECT_EQ(label, 4u);
    // This nested loop takes 5, 6 and 7. Popping it brings back the outer loop's labels, hence
    // break label 2 again.
    ASSERT_EQ(d.PushLoopLabels(), 1u);
    EXPECT_EQ(d.GetBreakLabel(), 7u);
    EXPECT_EQ(d.PopLoopLabels(), 1u);
    EXPECT_EQ(d.GetBreakLabel(), 2u);
    EXPECT_EQ(d.PopLoopLabels(), 1u);
    EXPECT_EQ(d.PopLoopLabels(), 2u);
    // The channel-parallel decomposer reaches the same state through its forwarders.
    CGen4ChannelParallelShaderDecomposer& cp = *d.ChannelParallelDecomposer();
    // Labels of closed loops are not given out again: after 0 to 7 the next push starts at 8.
    // Reuse would give two places in one kernel the same label.
    ASSERT_EQ(cp.PushLoopLabels(), 1u);
    EXPECT_EQ(d.GetLoopLabel(), 8u);
    // Counts are added through one object and read through the other in both directions, which
    // shows that there is a single set of counters.
    cp.AddOutputScratchSpaceWrite();
    cp.AddOutputScratchSpaceWrite();
    cp.AddTemporaryScratchSpaceWrite();
    d.AddSpillFillScratchSpaceReadWrite();
    EXPECT_EQ(d.GetNumOutputScratchSpaceWrites(), 2u);
    EXPECT_EQ(d.GetNumTemporaryScratchSpaceWrites(), 1u);
    EXPECT_EQ(cp.GetNumSpillFillScratchSpaceReadWrites(), 1u);
    // The depths keep a maximum, so the later and smaller 2 leaves the 3 in place.
    cp.TrackMaxIfDepth(3);
    cp.TrackMaxIfDepth(2);
    d.TrackMaxLoopDepth(4);
    EXPECT_EQ(d.GetMaxIfDepth(), 3u);
    EXPECT_EQ(d.GetMaxLoopDepth(), 4u);
}

TEST(CGen4VertexShaderDecomposer, WithoutAShaderItIsTheMainFunctionWithNothingDeclared)
{
    SScene s(7);
    ASSERT_EQ(s.Create(), 1u);
    // True before any function has been decomposed. With a shader the same query is false at this
    // point, as the next test checks.
    EXPECT_TRUE(s.d->DecomposingMainFunction());
    EXPECT_EQ(s.d->GetShaderResourceType(0), 0u);
    EXPECT_FALSE(s.d->IsOutputRegisterIndexed(0));
    EXPECT_EQ(s.d->CurrentShaderFunctionNumber(), 0u);
}

TEST(CGen4VertexShaderDecomposer, ShaderQueriesFollowTheDeclarations)
{
    // Output 3 is the one indexed register and slot 2 the one declared resource. The queries below
    // ask for those and for numbers outside them.
    ir::SBuiltVertexShader v({ir::Mov(ir::DOut(1), ir::In(0))},
                             ir::SVertexDecls().Output(1).Output(3).IndexedOutputs(3, 3).Resource(
                                 2, SHADER_RESOURCE_TYPE(5)));
    SScene s(4, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    EXPECT_EQ(s.d->GetShaderResourceType(2), 5u);
    // Slot 40 is undeclared and answers 0, the same as without a shader. Register 200 further down
    // is far beyond the declarations and must answer false and not fail.
    EXPECT_EQ(s.d->GetShaderResourceType(40), 0u);
    EXPECT_TRUE(s.d->IsOutputRegisterIndexed(3));
    EXPECT_FALSE(s.d->IsOutputRegisterIndexed(1));
    EXPECT_FALSE(s.d->IsOutputRegisterIndexed(200));
    // Before the first function the current one is null: not the shader's main function.
    EXPECT_FALSE(s.d->DecomposingMainFunction());
}

// ----- the function layout -----

TEST(CGen4VertexShaderDecomposerLayout, TheMainFunctionIsPrologBodyEpilog)
{
    ir::SBuiltVertexShader v({ir::Mov(ir::DOut(0), ir::In(1))}, ir::SVertexDecls().Output(0));
    SScene s(4, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    ASSERT_EQ(s.d->DecomposeFunction(v.main, list.get()), 1u);
    EXPECT_EQ(s.d->CurrentFunction(), v.main);
    EXPECT_TRUE(s.d->DecomposingMainFunction());
    // Prolog: (0, 0, 0, 1) into output 0. Body: the move through the channel-parallel
    // decomposer. Epilog: output 0 staged in S(0, 0), one URB write that ends the thread.
    const std::vector<std::string> lines = Lines(*list.get());
    // Two prolog instructions, at least one for the body, the staging copy and the URB write make
    // five. The assertion also keeps the index from the end below valid.
    ASSERT_GE(lines.size(), 5u) << Joined(lines);
    // The immediate is (0, 0, 0, 1) packed into one dword. It is expanded once into a scratch
    // register and copied from there to the registers that need it.
    EXPECT_EQ(lines[0], "VFMOV_I (8) r1400 <- #0x30000000");
    EXPECT_EQ(lines[1], "COPYREG (8) r300 <- r1400");
    // The body is not compared here, so the epilog is found by counting from the end of the list.
    EXPECT_EQ(lines[lines.size() - 2], "COPYREG (8) r1000 <- r300");
    EXPECT_EQ(lines.back(), "WRITEURB (8) <- r1000, r1 {MrfSrc(2)}");
    const std::vector<SMessage> m = Messages(*list.get());
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].last);
    EXPECT_EQ(m[0].offset, 0u);
    EXPECT_TRUE(list.get()->GetInstruction(list.size() - 1)->IsEndOfThreadInstruction());
}

TEST(CGen4VertexShaderDecomposerLayout, AnEmptyMainFunctionStillGetsPrologAndEpilog)
{
    // Output 2 is register r302 in the table and its staging row is r1016, eight registers a row
    // from r1000. With no body the list is exactly the prolog followed by the epilog.
    ir::SBuiltVertexShader v({}, ir::SVertexDecls().Output(2));
    SScene s(3, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    ASSERT_EQ(s.d->DecomposeFunction(v.main, list.get()), 1u);
    EXPECT_EQ(Lines(*list.get()),
              (std::vector<std::string>{"VFMOV_I (8) r1400 <- #0x30000000",
                                        "COPYREG (8) r302 <- r1400", "COPYREG (8) r1016 <- r302",
                                        "WRITEURB (8) <- r1016, r1 {MrfSrc(2)}"}));
}

TEST(CGen4VertexShaderDecomposerLayout, AFailureKeepsWhatWasDoneAndSkipsTheEpilog)
{
    // The second instruction has no handler on this path (a sample-info query): 2.
    ir::SBuiltVertexShader v({ir::Mov(ir::DOut(0), ir::In(0)),
                              ir::AnyOpcode(SHADER_OPCODE_SAMPLEINFO),
                              ir::Mov(ir::DOut(0), ir::In(1))},
                             ir::SVertexDecls().Output(0));
    SScene s(4, v.shader);
    // With the header enabled an epilog would emit many instructions, so one that ran after the
    // failure could not go unnoticed.
    s.key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    // The error of the second instruction is passed on unchanged. The third instruction is valid,
    // but decomposition has stopped before it.
    EXPECT_EQ(s.d->DecomposeFunction(v.main, list.get()), 2u);
    EXPECT_TRUE(Messages(*list.get()).empty());
    // The list is not rolled back: the prolog and whatever the first instruction produced are
    // still in it.
    const std::vector<std::string> lines = Lines(*list.get());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "VFMOV_I (8) r1400 <- #0x30000000");
    // The per-instruction pass did not run: no unwritten destination became a source.
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find("pred "), std::string::npos) << line;
    }
}

TEST(CGen4VertexShaderDecomposerLayout, AnotherFunctionHoldsOnlyItsOwnInstructions)
{
    ir::SBuiltVertexShader v({ir::Mov(ir::DOut(0), ir::In(0))}, ir::SVertexDecls().Output(0));
    CShaderFunction* other = nullptr;
    // This function is made by hand and is not the shader's main function, so the decomposer must
    // take it for a subroutine.
    ASSERT_EQ(CShaderFunction::Create(false, 1, 1, other), 1u);
    CShaderInstruction move = ir::Mov(ir::DR(1), ir::In(0)).Get();
    ASSERT_EQ(other->GetInstructionList()->AddInstruction(move), 1u);
    // The function's instruction pointers are looked up after the last instruction has been added
    // and before the function is decomposed.
    ASSERT_EQ(other->GetInstructionList()->FindInstructionPointers(), 1u);
    SScene s(7, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    ASSERT_EQ(s.d->DecomposeFunction(other, list.get()), 1u);
    EXPECT_FALSE(s.d->DecomposingMainFunction());
    // The number is the one of the function passed in, no longer the 0 reported without a shader.
    EXPECT_EQ(s.d->CurrentShaderFunctionNumber(), 1u);
    EXPECT_TRUE(Messages(*list.get()).empty());
    // Three moves: load input 0 into the staging row, move it to the result register, store it in
    // temporary 1. A prolog here would wipe the caller's registers and an epilog would end the
    // thread in the middle of a call.
    EXPECT_EQ(Lines(*list.get()),
              (std::vector<std::string>{"COPYREG (8) r1000 <- r200", "COPYREG (8) r1400 <- r1000",
                                        "COPYREG (8) r101 <- r1400"}))
        << Joined(Lines(*list.get()));
    // The test created the function and frees it itself.
    CShaderFunction::Delete(other);
}

// ----- the prolog and register access -----

TEST(CGen4VertexShaderDecomposerProlog, InitialValuesInRegisterOrder)
{
    // The program uses temporaries 0 and 2, so r100 and r102 are initialised and r101 is not.
    // Temporaries come before outputs, each group in rising register order.
    ir::SBuiltVertexShader v({ir::Mov(ir::DR(2), ir::R(0)), ir::Mov(ir::DOut(5), ir::R(2))},
                             ir::SVertexDecls().Output(0).Output(5).Input(1).Input(3));
    SScene s(4, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    ASSERT_EQ(s.d->AddProlog(list.get()), 1u);
    // Inputs without indexing are not mirrored; no call stack, no SETIPSTACK.
    EXPECT_EQ(Lines(*list.get()),
              (std::vector<std::string>{"VFMOV_I (8) r1400 <- #0x30000000",
                                        "COPYREG (8) r100 <- r1400", "COPYREG (8) r102 <- r1400",
                                        "COPYREG (8) r300 <- r1400", "COPYREG (8) r305 <- r1400"}));
}

// An indexed output is read from scratch by partial writes and by the epilog: its scratch copy
// starts at (0, 0, 0, 1) too, counted as an output scratch write.
TEST(CGen4VertexShaderDecomposerProlog, AnIndexedOutputStartsInScratchToo)
{
    // Output 3 is indexed and output 1 is not, so a single scratch write is expected. Its offset
    // 0xB is the base 8 of the output region plus register 3.
    ir::SBuiltVertexShader v({}, ir::SVertexDecls().Output(1).Output(3).IndexedOutputs(3, 3));
    SScene s(7, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    ASSERT_EQ(s.d->AddProlog(list.get()), 1u);
    EXPECT_EQ(
        Lines(*list.get()),
        (std::vector<std::string>{"VFMOV_I (8) r1400 <- #0x30000000", "COPYREG (8) r301 <- r1400",
                                  "COPYREG (8) r303 <- r1400",
                                  "WRITEBLOCKSCRATCHREG_I (8) <- r1, r1400, #0xB {MrfSrc(2)}"}));
    // The count goes into later scratch reads, which carry it in their dump as OutWrites. A write
    // left uncounted here would make that number too small.
    EXPECT_EQ(s.d->GetNumOutputScratchSpaceWrites(), 1u);
}

TEST(CGen4VertexShaderDecomposerProlog, IndexedInputsAreMirroredAndTheCallStackIsSet)
{
    ir::SBuiltVertexShader v({}, ir::SVertexDecls().Input(1).Input(2).Input(4).IndexedInputs(2, 4));
    lirtest::SVertexShape shape;
    // A stack size other than 0 is what makes the prolog emit SETIPSTACK; the scene without one
    // above has no such instruction.
    shape.ipStackSize = 2;
    SScene s(4, v.shader, shape);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    ASSERT_EQ(s.d->AddProlog(list.get()), 1u);
    // Offsets are the register numbers (no base); input 3 is indexed though not declared.
    EXPECT_EQ(Lines(*list.get()),
              (std::vector<std::string>{"VFMOV_I (8) r1400 <- #0x30000000",
                                        "WRITEBLOCKSCRATCHREG_I (8) <- r1, r202, #0x2 {MrfSrc(2)}",
                                        "WRITEBLOCKSCRATCHREG_I (8) <- r1, r203, #0x3 {MrfSrc(2)}",
                                        "WRITEBLOCKSCRATCHREG_I (8) <- r1, r204, #0x4 {MrfSrc(2)}",
                                        "SETIPSTACK (8) <- r3, #0x3"}))
        << Joined(Lines(*list.get()));
}

TEST(CGen4VertexShaderDecomposerProlog, LoadsAndStoresByFileAndIndexing)
{
    ir::SBuiltVertexShader v(
        {},
        ir::SVertexDecls().Input(2).Output(1).Output(3).IndexedOutputs(3, 3).IndexedInputs(2, 2));
    SScene s(4, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    VS& d = *s.d;
    lirtest::LIRList list;
    // The last argument picks the staging row, eight registers apart: row 4 is r1032 and row 1 is
    // r1008. Input 2 is indexed but is still read from its register.
    EXPECT_EQ(d.LoadRegister(list.get(), SHADER_REGISTER_FILE_INPUT, 2, 4), 1u);
    EXPECT_EQ(d.LoadRegister(list.get(), SHADER_REGISTER_FILE_OUTPUT, 1, 1), 1u);
    // Two writes are recorded first so that the read of indexed output 3 shows OutWrites(2). That
    // output is read from scratch, where writes through an index register land.
    d.AddOutputScratchSpaceWrite();
    d.AddOutputScratchSpaceWrite();
    EXPECT_EQ(d.LoadRegister(list.get(), SHADER_REGISTER_FILE_OUTPUT, 3, 3), 1u);
    // For a store the second argument picks the source, eight registers apart from r1400. An
    // indexed register is stored twice, in its own register and in scratch, so both copies agree;
    // output 1 is stored once.
    EXPECT_EQ(d.StoreRegister(list.get(), 1, SHADER_REGISTER_FILE_INPUT, 2), 1u);
    EXPECT_EQ(d.StoreRegister(list.get(), 2, SHADER_REGISTER_FILE_OUTPUT, 3), 1u);
    EXPECT_EQ(d.StoreRegister(list.get(), 0, SHADER_REGISTER_FILE_OUTPUT, 1), 1u);
    // The output scratch base is 8 (the shape's input region).
    EXPECT_EQ(Lines(*list.get()),
              (std::vector<std::string>{
                  "COPYREG (8) r1032 <- r202", "COPYREG (8) r1008 <- r301",
                  "READDUALSCRATCHREG_I (8) r1024 <- r1, #0xB {OutWrites(2), MrfSrc(2)}",
                  "COPYREG (8) r202 <- r1408",
                  "WRITEBLOCKSCRATCHREG_I (8) <- r1, r1408, #0x2 {MrfSrc(2)}",
                  "COPYREG (8) r303 <- r1416",
                  "WRITEBLOCKSCRATCHREG_I (8) <- r1, r1416, #0xB {MrfSrc(2)}",
                  "COPYREG (8) r301 <- r1400"}))
        << Joined(Lines(*list.get()));
    // Other files, and a staging row past the table, give 2 with nothing emitted.
    const unsigned int before = list.size();
    for (SHADER_REGISTER_FILE file : {SHADER_REGISTER_FILE_TEMP, SHADER_REGISTER_FILE_CONSTANT})
    {
        EXPECT_EQ(d.LoadRegister(list.get(), file, 0, 0), 2u);
        EXPECT_EQ(d.StoreRegister(list.get(), 0, file, 0), 2u);
    }
    // Rows are numbered from 0, so the constant itself is the first row past the end.
    EXPECT_EQ(d.LoadRegister(list.get(), SHADER_REGISTER_FILE_OUTPUT, 1,
                             CGen4VertexShaderSymbolTable::kNumCPScratchSources),
              2u);
    EXPECT_EQ(list.size(), before);
}

// A declared register without a table entry would be register 0, the thread header.
TEST(CGen4VertexShaderDecomposerProlog, RegistersPastTheTableAreRefused)
{
    // Registers count from 0: with two temporaries number 2 is the first without an entry, and
    // with three outputs number 3 is.
    lirtest::SVertexShape shape;
    shape.temporaries = 2;
    shape.outputs = 3;
    for (const ir::Program& program :
         {ir::Program{ir::Mov(ir::DR(2), ir::In(0))}, ir::Program{ir::Mov(ir::DOut(3), ir::In(0))}})
    {
        ir::SBuiltVertexShader v(program);
        SScene s(4, v.shader, shape);
        ASSERT_EQ(s.Create(), 1u);
        lirtest::LIRList list;
        EXPECT_EQ(s.d->AddProlog(list.get()), 2u);
        // The registers are checked before the first instruction is emitted, so not even the load
        // of the initial value is in the list.
        EXPECT_EQ(list.size(), 0u);
    }
    // Stores check their register against the table themselves, even without a shader whose
    // declarations could be consulted.
    SScene s(4, nullptr, shape);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    EXPECT_EQ(s.d->StoreRegister(list.get(), 0, SHADER_REGISTER_FILE_OUTPUT, 3), 2u);
    EXPECT_EQ(s.d->StoreRegister(list.get(), 0, SHADER_REGISTER_FILE_INPUT, 8), 2u);
    EXPECT_EQ(list.size(), 0u);
}

TEST(CGen4VertexShaderDecomposerProlog, DefaultDepthReplacesZOfThePosition)
{
    ir::SBuiltVertexShader v({}, ir::SVertexDecls().Output(0, SHADER_USAGE_POSITION));
    SScene s(4, v.shader);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    // Loads the output into a staging row, replaces z with channel z of the constants and stores
    // the result back through r1400, the source a store reads from.
    ASSERT_EQ(s.d->DefaultDepth(list.get(), SHADER_REGISTER_FILE_OUTPUT, 0), 1u);
    // The delivered position is already divided by w and holds 1/w in w. The depth is therefore
    // multiplied by r11.w before it goes into z, where the form above just copies it.
    ASSERT_EQ(s.d->DefaultDepthNull(list.get()), 1u);
    EXPECT_EQ(
        Lines(*list.get()),
        (std::vector<std::string>{"COPYREG (8) r1000 <- r300", "REPLICATEVECTOR (8) r1008 <- r13",
                                  "FMOV (8) r1000.z <- r1008", "COPYREG (8) r1400 <- r1000",
                                  "COPYREG (8) r300 <- r1400", "REPLICATEVECTOR (8) r1008 <- r13",
                                  "FMUL (8) r11.z <- r11.wwww, r1008.zzzz"}))
        << Joined(Lines(*list.get()));
}

// ----- the URB entry header -----

namespace
{
// The header of a shader with these output declarations, on a family, under the key bits and
// work-arounds given.
std::vector<std::string> HeaderOf(const ir::SVertexDecls& decls, unsigned int family,
                                  uint8_t keyBits = 0,
                                  std::initializer_list<std::pair<unsigned int, uint8_t>> wa = {},
                                  unsigned int* tableReads = nullptr)
{
    ir::SBuiltVertexShader v({}, decls);
    SScene s(family, v.shader);
    s.key.NonOrthogonalState.Value = keyBits;
    // Each pair is a byte of the work-around table and the bits to set in it.
    for (const auto& [byte, mask] : wa)
    {
        s.ghal.Set(byte, mask);
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns one.
    EXPECT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    // Taken after Create, so table reads made while the object was built are not counted as reads
    // of the header code.
    const unsigned int before = s.ghal.TableReads();
    EXPECT_EQ(s.d->CreateVertexHeader(list.get()), 1u);
    if (tableReads != nullptr)
    {
        *tableReads = s.ghal.TableReads() - before;
    }
    return Lines(*list.get());
}

constexpr uint8_t kDefaultDepth = 0x01;
constexpr uint8_t kClampPointWidth = 0x02;
constexpr uint8_t kScreenSpace = 0x40;
// The header pair is r11 for the position and r10 for the dword with point width and distance
// bits. Both are cleared first because later steps write single channels or write under a
// predicate.
const std::string kClearH = "MOV_I (8) r11 <- #0x0";
const std::string kClearL = "MOV_I (8) r10 <- #0x0";
} // namespace

TEST(CGen4VertexShaderDecomposerHeader, ThePositionNeedsAFullMaskOfPositionUsages)
{
    // No position: the header stays 0, and on family 7 the 4D register too.
    EXPECT_EQ(HeaderOf(ir::SVertexDecls().Output(0), 4),
              (std::vector<std::string>{kClearH, kClearL}));
    // Family 7 clears its 4D register before the pair. Without a position nothing else fills it,
    // and the epilog still writes it to two slots.
    EXPECT_EQ(HeaderOf(ir::SVertexDecls().Output(0), 7),
              (std::vector<std::string>{"MOV_I (8) r12 <- #0x0", kClearH, kClearL}));
    // Three channels are not enough. In the declaration after this one the fourth channel is there
    // but has a colour usage, and the register is refused just the same.
    EXPECT_EQ(HeaderOf(ir::SVertexDecls().Output(1, SHADER_USAGE_POSITION, SHADER_MASK_XYZ), 4),
              (std::vector<std::string>{kClearH, kClearL}));
    EXPECT_EQ(HeaderOf(ir::SVertexDecls()
                           .Output(1, SHADER_USAGE_POSITION, SHADER_MASK_XYZ)
                           .Output(1, SHADER_USAGE_COLOR, SHADER_MASK_W),
                       4),
              (std::vector<std::string>{kClearH, kClearL}));
    // Two position registers: the later one is taken. Screen space: one move, no work-around
    // read.
    unsigned int reads = 99;
    // Registers 1 and 4 both qualify and r304 is the one loaded. The work-around bits are set, yet
    // the result is a plain copy.
    EXPECT_EQ(
        HeaderOf(
            ir::SVertexDecls().Output(1, SHADER_USAGE_POSITION).Output(4, SHADER_USAGE_POSITION), 4,
            kScreenSpace, {{17, 0x18}, {18, 0x04}}, &reads),
        (std::vector<std::string>{kClearH, kClearL, "COPYREG (8) r1000 <- r304",
                                  "FMOV (8) r11 <- r1000"}));
    // Zero reads show that the screen-space test comes before the work-around table is consulted.
    EXPECT_EQ(reads, 0u);
}

TEST(CGen4VertexShaderDecomposerHeader, TheWorkAroundsChooseThePositionForm)
{
    const ir::SVertexDecls decls = ir::SVertexDecls().Output(0, SHADER_USAGE_POSITION);
    const std::string load = "COPYREG (8) r1000 <- r300";
    // Compares all four channels of the loaded position, but the predicated instructions below use
    // the w flag alone.
    const std::string compare = "FCMP_I (8) f1450 <- r1000, #0x0 {lt}";
    // Adding 0.0 turns -0.0 into +0.0 and leaves other numbers as they are. It has to come before
    // the multiply that uses the sum, and in form C it also follows the compare.
    const std::string addZero = "FADD_I (8) r1000 <- r1000, #0x0";
    // Form A, with and without the add of 0.0.
    EXPECT_EQ(HeaderOf(decls, 4), (std::vector<std::string>{
                                      kClearH, kClearL, load, "FRCP (8) r11.w <- r1000 {MrfSrc(1)}",
                                      "FMUL (8) r11.xyz <- r1000, r11.wwww"}));
    // The reciprocal is taken from the loaded w before the add, and the multiply uses its result
    // from r11.w, so the order of these three instructions is fixed.
    EXPECT_EQ(
        HeaderOf(decls, 4, 0, {{18, 0x04}}),
        (std::vector<std::string>{kClearH, kClearL, load, "FRCP (8) r11.w <- r1000 {MrfSrc(1)}",
                                  addZero, "FMUL (8) r11.xyz <- r1000, r11.wwww"}));
    // Form B.
    EXPECT_EQ(
        HeaderOf(decls, 4, 0, {{17, 0x10}}),
        (std::vector<std::string>{kClearH, kClearL, load, "FRCP (8) r11.w <- r1000 {MrfSrc(1)}",
                                  compare, "MOV_I (8) r11.xyz <- f1450.wwww, #0x0",
                                  "FMUL (8) r11.xyz <- f1450.wwww, r1000, r11.wwww {Inverse}"}));
    // Form C wins over B; on family 7 the position is copied into the 4D register first.
    EXPECT_EQ(HeaderOf(decls, 7, 0, {{17, 0x18}, {18, 0x04}}),
              (std::vector<std::string>{
                  "MOV_I (8) r12 <- #0x0", kClearH, kClearL, load, "COPYREG (8) r12 <- r1000",
                  "FRCP (8) r1400.w <- r1000 {MrfSrc(1)}", compare, addZero,
                  "OR_I (8) r10.w <- f1450.wwww, r10, #0x80",
                  "FMUL (8) r11.xyz <- f1450.wwww, r1000, r1400.wwww {Inverse}",
                  "FMOV (8) r11.w <- f1450.wwww, r1400 {Inverse}"}));
    // The default depth comes before the header form.
    const std::vector<std::string> depth = HeaderOf(decls, 4, kDefaultDepth);
    // The first three entries are the two clears and the load, so the replacement of z has to
    // start at index 3, ahead of the reciprocal. Later the divided position would miss the new
    // depth.
    ASSERT_GE(depth.size(), 4u);
    EXPECT_EQ(depth[3], "REPLICATEVECTOR (8) r1008 <- r13");
}

TEST(CGen4VertexShaderDecomposerHeader, ThePointWidthIsClampedOnlyWithItsConstants)
{
    // Point size in channel y of output 3.
    const ir::SVertexDecls decls =
        ir::SVertexDecls().Output(3, SHADER_USAGE_POINT_SIZE, SHADER_MASK_Y);
    const std::string load = "COPYREG (8) r1000 <- r303";
    // The width is ORed into r10.w and not moved there, because that dword also holds the distance
    // bits and bit 7 of form C.
    const std::string orIn = "OR (8) r10.w <- r10, r1400.xxxx";
    // Either bit must give the same sequence. The size is first raised to constant x where it is
    // not greater, then lowered to constant y where it is not less. There is no position here, so
    // the depth bit adds nothing of its own.
    for (uint8_t bits : {kClampPointWidth, kDefaultDepth})
    {
        EXPECT_EQ(
            HeaderOf(decls, 4, bits),
            (std::vector<std::string>{kClearH, kClearL, load, "REPLICATEVECTOR (8) r1008 <- r13",
                                      "FCMP (8) f1450 <- r1000.yyyy, r1008.xxxx {gt}",
                                      "FSEL (8) r1400 <- f1450.xxxx, r1000.yyyy, r1008.xxxx",
                                      "FCMP (8) f1450 <- r1400.xxxx, r1008.yyyy {lt}",
                                      "FSEL (8) r1400 <- f1450.xxxx, r1400.xxxx, r1008.yyyy",
                                      "POINTSIZEFLOATTOFIXED (8) r1400 <- r1400.xxxx", orIn}));
    }
    // Without either bit the kernel program supplies no constants: the size unclamped.
    EXPECT_EQ(HeaderOf(decls, 4),
              (std::vector<std::string>{kClearH, kClearL, load,
                                        "POINTSIZEFLOATTOFIXED (8) r1400 <- r1000.yyyy", orIn}));
}

TEST(CGen4VertexShaderDecomposerHeader, DistanceBitsAreNumberedAcrossRegistersAndChannels)
{
    // Output 2 takes bits 0 and 1 and output 5 takes bit 2, giving the masks 0x1, 0x2 and 0x4.
    // Output 4 has no distance usage, so it is not loaded and uses up no bit.
    const ir::SVertexDecls decls = ir::SVertexDecls()
                                       .Output(2, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK_XY)
                                       .Output(4)
                                       .Output(5, SHADER_USAGE_CULL_DISTANCE, SHADER_MASK_X);
    // One compare serves all channels of a register. The OR runs under the inverted ge flag, so a
    // bit is set where the distance is not at least 0, which includes NaN.
    EXPECT_EQ(HeaderOf(decls, 4),
              (std::vector<std::string>{kClearH, kClearL, "COPYREG (8) r1000 <- r302",
                                        "FCMP_I (8) f1450 <- r1000, #0x0 {ge}",
                                        "OR_I (8) r10.w <- f1450.xxxx, r10, #0x1 {Inverse}",
                                        "OR_I (8) r10.w <- f1450.yyyy, r10, #0x2 {Inverse}",
                                        "COPYREG (8) r1000 <- r305",
                                        "FCMP_I (8) f1450 <- r1000, #0x0 {ge}",
                                        "OR_I (8) r10.w <- f1450.xxxx, r10, #0x4 {Inverse}"}));
}

// ----- the URB writes -----

namespace
{
// One row: what goes into the entry, and how the epilog must cut it into messages.
struct SSplitCase
{
    const char* what;
    unsigned int family;
    bool header;
    bool primitiveId;
    std::vector<unsigned int> outputs;
    bool shortWrites; // workaround byte 36 bit 1
    // (data registers, offset) per message; the last one ends the thread.
    std::vector<std::pair<unsigned int, unsigned int>> messages;
};

// The register numbers 0 to n - 1, so Range(3) is 0, 1, 2.
std::vector<unsigned int> Range(unsigned int n)
{
    std::vector<unsigned int> out;
    for (unsigned int i = 0; i < n; ++i)
    {
        out.push_back(i);
    }
    return out;
}
} // namespace

TEST(CGen4VertexShaderDecomposerEpilog, MessagesFollowTheLimit)
{
    // The limit is 14 data registers, or 9 with the short-write bit. Offsets count pairs, so a
    // message that is not the last takes an even number: 10 registers under the limit 9 split as 8
    // and 2, not 9 and 1. The last may be odd, so 17 split as 8 and 9.
    const std::vector<SSplitCase> cases = {
        {"header only, family 3", 3, true, false, {}, false, {{2, 0}}},
        {"14 registers", 4, true, false, Range(12), false, {{14, 0}}},
        {"15 registers", 4, true, true, Range(12), false, {{14, 0}, {1, 7}}},
        {"10 under the limit 9", 4, true, false, Range(8), true, {{8, 0}, {2, 4}}},
        {"9 under the limit 9", 6, false, false, Range(9), true, {{9, 0}}},
        {"family 7, 17 registers", 7, true, true, Range(12), false, {{14, 0}, {3, 7}}},
        {"family 7, 17 under the limit 9", 7, true, true, Range(12), true, {{8, 0}, {9, 4}}},
        {"16 outputs, family 3", 3, false, false, Range(16), false, {{14, 0}, {2, 7}}},
    };
    for (const SSplitCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ir::SVertexDecls decls;
        for (unsigned int r : c.outputs)
        {
            decls.Output(r);
        }
        ir::SBuiltVertexShader v({}, decls);
        lirtest::SVertexShape shape;
        // The cases use up to 16 outputs, and an output without a table entry would be refused.
        shape.outputs = 32;
        SScene s(c.family, v.shader, shape);
        s.key.NonOrthogonalState.SetWriteVertexHeaderEnable(c.header);
        s.key.NonOrthogonalState.SetPassThroughPrimitiveId(c.primitiveId);
        if (c.shortWrites)
        {
            s.ghal.Set(36, 0x02);
        }
        ASSERT_EQ(s.Create(), 1u);
        lirtest::LIRList list;
        // The epilog is called on its own, so the list holds no prolog or body, just the header,
        // the staging copies and the writes.
        ASSERT_EQ(s.d->AddEpilog(list.get()), 1u);
        const std::vector<SMessage> m = Messages(*list.get());
        // Has to stop the test on a mismatch, since the loop indexes the expected messages by the
        // same number.
        ASSERT_EQ(m.size(), c.messages.size());
        std::vector<unsigned int> data;
        for (size_t i = 0; i < m.size(); ++i)
        {
            EXPECT_EQ(m[i].n, c.messages[i].first) << i;
            EXPECT_EQ(m[i].offset, c.messages[i].second) << i;
            EXPECT_EQ(m[i].last, i + 1 == m.size()) << i;
            // Each message carries the thread's payload register as its header, not just the first
            // one.
            EXPECT_EQ(m[i].header, vsreg::kPayloadR0);
            // Joining the data of the messages shows that no register is lost, repeated or
            // reordered where the entry is cut.
            data.insert(data.end(), m[i].data.begin(), m[i].data.end());
        }
        // Slot order: the header pair, the 4D register twice (family 7), the primitive ID,
        // then every output in register order.
        std::vector<unsigned int> expected;
        if (c.header)
        {
            expected = {vsreg::kVUEHeaderL, vsreg::kVUEHeaderH};
            if (c.family == 7)
            {
                // The same register fills two slots, so family 7 adds two to the length without a
                // second copy being computed.
                expected.push_back(vsreg::kVUEHeader4DNDCSpacePosition);
                expected.push_back(vsreg::kVUEHeader4DNDCSpacePosition);
            }
        }
        if (c.primitiveId)
        {
            expected.push_back(vsreg::kPrimitiveId);
        }
        for (unsigned int r : c.outputs)
        {
            expected.push_back(vsreg::S(r, 0));
        }
        EXPECT_EQ(data, expected);
    }
}

TEST(CGen4VertexShaderDecomposerEpilog, GapsTakeNoSlotAndNothingToWriteIsRefused)
{
    // Three outputs with gaps between them, plus the header pair, must give five data registers
    // and not ten.
    ir::SBuiltVertexShader v({}, ir::SVertexDecls().Output(0).Output(3).Output(7));
    SScene s(4, v.shader);
    s.key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
    ASSERT_EQ(s.Create(), 1u);
    lirtest::LIRList list;
    ASSERT_EQ(s.d->AddEpilog(list.get()), 1u);
    const std::vector<SMessage> m = Messages(*list.get());
    ASSERT_EQ(m.size(), 1u);
    // The slots are packed, while the staging row still follows the register number: output 7 is
    // in row 7 but in the fifth slot.
    EXPECT_EQ(m[0].data,
              (std::vector<unsigned int>{vsreg::kVUEHeaderL, vsreg::kVUEHeaderH, vsreg::S(0, 0),
                                         vsreg::S(3, 0), vsreg::S(7, 0)}));
    // No header, no primitive ID, no output: 2 and no write.
    ir::SBuiltVertexShader empty({});
    // The key is left at 0 and the shader declares nothing. A write without data would be
    // meaningless, so the call gives 2 and the list stays empty.
    SScene n(4, empty.shader);
    ASSERT_EQ(n.Create(), 1u);
    lirtest::LIRList none;
    EXPECT_EQ(n.d->AddEpilog(none.get()), 2u);
    EXPECT_EQ(none.size(), 0u);
}

namespace
{
// A vertex table with fewer staging rows than the vertex kernel program gives, so that a
// declared output has none.
class CNarrowVertexTable : public CGen4VertexShaderSymbolTable
{
public:
    CNarrowVertexTable() : CGen4VertexShaderSymbolTable(1, 8, 8, 8, 0)
    {
        // Rows 0 to 3 exist, so output 4 is the first one without a staging row, although it has a
        // register of its own in the table.
        SetNumCPScratchSources(4);
    }
};
} // namespace

TEST(CGen4VertexShaderDecomposerEpilog, AnOutputWithoutAStagingRowIsRefusedBeforeAnything)
{
    CGen4VertexShaderSymbolTable* table = nullptr;
    ASSERT_EQ(CompleteCreate(new CNarrowVertexTable(), table), 1u);
    lirtest::SVertexShape shape;
    lirtest::FillVertexTable(*table, shape);
    // Output 1 alone would be fine. It stands beside output 4 to show that one bad output refuses
    // the whole epilog.
    ir::SBuiltVertexShader v({}, ir::SVertexDecls().Output(1).Output(4));
    gfxtest::FakeGhalInterface ghal;
    Key key{};
    key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
    VS* d = nullptr;
    ASSERT_EQ(VS::Create(ghal.GlobalData(), PLATFORM{10, 4, 4}, 8, v.shader, &key, table, d), 1u);
    lirtest::LIRList list;
    // S(4, 0) would be register 0, the header of the URB message itself.
    EXPECT_EQ(d->AddEpilog(list.get()), 2u);
    // Nothing is emitted for the header or for output 1 either, so the rows are checked before any
    // code is generated.
    EXPECT_EQ(list.size(), 0u);
    // The table was made outside a scene and belongs to the test. The decomposer that was given it
    // goes first.
    VS::Delete(d);
    CGen4VertexShaderSymbolTable::Delete(table);
}

TEST(CGen4VertexShaderDecomposerEpilog, TheKernelWithoutAShaderWritesTheDeliveredHeader)
{
    {
        // With no key bit set there is nothing to adjust, and a single write of the delivered pair
        // is the entire kernel.
        SScene s(4);
        ASSERT_EQ(s.Create(), 1u);
        lirtest::LIRList list;
        ASSERT_EQ(s.d->DecomposeNull(list.get()), 1u);
        EXPECT_EQ(Lines(*list.get()),
                  (std::vector<std::string>{"WRITEURB (8) <- r10, r11, r1 {MrfSrc(3)}"}));
        const std::vector<SMessage> m = Messages(*list.get());
        ASSERT_EQ(m.size(), 1u);
        EXPECT_TRUE(m[0].last);
        EXPECT_EQ(m[0].offset, 0u);
    }
    {
        // Both bits: the point size is channel x of delivered element 5, then the depth.
        SScene s(7);
        s.key.NonOrthogonalState.SetClampPointWidthEnable(true);
        s.key.NonOrthogonalState.SetDefaultDepthOverrideEnable(true);
        // Element 5 is register r205, which the first line below must load.
        s.key.PreUnitOutput.SetPointSizeVertexElementOffset(5);
        ASSERT_EQ(s.Create(), 1u);
        lirtest::LIRList list;
        ASSERT_EQ(s.d->DecomposeNull(list.get()), 1u);
        const std::vector<std::string> lines = Lines(*list.get());
        // Eight instructions clamp the width and OR it into the header, two scale the depth and
        // one writes. Family 7 adds no 4D register here.
        ASSERT_EQ(lines.size(), 11u) << Joined(lines);
        EXPECT_EQ(lines[0], "COPYREG (8) r1000 <- r205");
        EXPECT_EQ(lines[2], "FCMP (8) f1450 <- r1000.xxxx, r1008.xxxx {gt}");
        // The multiply writes z alone. The per-instruction pass has added the other channels of
        // r11 as a source, so their delivered values count as still needed.
        EXPECT_EQ(lines[9], "FMUL (8) r11.z <- r11.wwww, r1008.zzzz, pred r11.xyw");
        EXPECT_EQ(lines[10], "WRITEURB (8) <- r10, r11, r1 {MrfSrc(3)}");
    }
}

// ----- the newer key and the URB write instruction -----

TEST(CGen4VertexShaderDecomposerKey, TheNewerKeyIsOneHandleWord)
{
    SGen6VertexShaderKernelProgramCacheKey a{};
    SGen6VertexShaderKernelProgramCacheKey b{};
    a.SetVertexShaderHandle(0x1234);
    EXPECT_EQ(a.GetVertexShaderHandle(), 0x1234u);
    EXPECT_EQ(a.GetHandle(), 0x1234u);
    // One handle is set and the other is still 0, so the keys differ; once both hold the same
    // handle they compare equal.
    EXPECT_FALSE(a == b);
    b.SetVertexShaderHandle(0x1234);
    EXPECT_TRUE(a == b);
}

TEST(CGen4VSWriteURBInstruction, ShapesAndFields)
{
    // Returns the operand shape as text, or the result code when creation fails, so that good and
    // bad arguments can be checked in the same form. A failed creation must leave the pointer
    // null.
    auto shape = [](unsigned int family, unsigned int opcode, unsigned int n)
    {
        CGen4VSWriteURBInstruction* w = nullptr;
        const RETVAL result = CGen4VSWriteURBInstruction::Create(PLATFORM{10, family, family},
                                                                 GEN4_VSIL_OPCODE(opcode), 8, n, w);
        if (result != 1)
        {
            EXPECT_EQ(w, nullptr);
            return "result " + std::to_string(result);
        }
        std::string text = lirtest::OperandShape(*w);
        EXPECT_EQ(w->GetNumDataRegisters(), n);
        CGen4VSWriteURBInstruction::Delete(w);
        return text;
    };
    // No data registers is allowed and leaves the message header as the one source. With two data
    // registers the sources become three.
    EXPECT_EQ(shape(3, 1, 0), "0/1/0 -> 0/");
    EXPECT_EQ(shape(9, 1, 2), "0/1,1,1/0 -> 0/");
    // 15 is one more than a message can carry. That and a wrong opcode give 2, while the
    // unsupported families below give 8.
    EXPECT_EQ(shape(7, 1, 15), "result 2");
    EXPECT_EQ(shape(7, 0, 2), "result 2");
    EXPECT_EQ(shape(2, 1, 2), "result 8");
    EXPECT_EQ(shape(10, 1, 2), "result 8");
    CGen4VSWriteURBInstruction* w = nullptr;
    ASSERT_EQ(
        CGen4VSWriteURBInstruction::Create(PLATFORM{10, 7, 7}, GEN4_VSIL_OPCODE_WRITEURB, 8, 14, w),
        1u);
    // The largest message: 14 data registers plus the header.
    EXPECT_EQ(w->GetNumRegSources(), 15u);
    EXPECT_TRUE(w->IsOutputInstruction());
    // The instruction ends the thread just when its last-write flag is set, which is off after
    // creation. The epilog has to set it on the final message.
    EXPECT_FALSE(w->IsEndOfThreadInstruction());
    w->SetURBOffset(7);
    w->SetLastWrite(true);
    EXPECT_EQ(w->GetURBOffset(), 7u);
    EXPECT_TRUE(w->GetLastWrite());
    EXPECT_TRUE(w->IsEndOfThreadInstruction());
    CGen4VSWriteURBInstruction::Delete(w);
}

// ----- the kernel function list over the real decomposer -----

TEST(CGen4VertexShaderDecomposerKernel, TheKernelFunctionListRunsOnTheRealDecomposer)
{
    // The list is built once over a shader and once without. In both cases the real decomposer
    // fills the main function.
    for (bool withShader : {true, false})
    {
        SCOPED_TRACE(withShader);
        ir::SBuiltVertexShader v({ir::Mov(ir::DOut(0), ir::In(0))},
                                 ir::SVertexDecls().Output(0, SHADER_USAGE_POSITION));
        SScene s(7, withShader ? v.shader : nullptr);
        s.key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
        ASSERT_EQ(s.Create(), 1u);
        CGen4KernelFunctionList* list = nullptr;
        ASSERT_EQ(CGen4KernelFunctionList::Create(PLATFORM{10, 7, 7},
                                                  withShader ? v.shader : nullptr,
                                                  g_cGen4InitKernelCompilerControls, s.d, list),
                  1u);
        ASSERT_EQ(list->GetFunctionCount(), 1u);
        // The checks look at the end of the main function, where the URB write that ends the
        // thread must stand.
        const CGen4LIRInstructionList* lir = list->GetMainFunction()->GetInstructionList();
        ASSERT_GT(lir->GetNumInstructions(), 0u);
        const CGen4LIRInstruction* last = lir->GetInstruction(lir->GetNumInstructions() - 1);
        ASSERT_EQ(last->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB);
        EXPECT_TRUE(last->IsEndOfThreadInstruction());
        // With the shader the entry is header, 4D twice and the output; without it the
        // delivered header pair.
        EXPECT_EQ(static_cast<const CGen4VSWriteURBInstruction*>(last)->GetNumDataRegisters(),
                  withShader ? 5u : 2u);
        // The function list is freed before the scene, which still owns the decomposer that was
        // passed to it.
        CGen4KernelFunctionList::Delete(list);
    }
}

// ----- allocation failures -----

TEST(CGen4VertexShaderDecomposerAllocation, EveryFailureGives8AndLeaksNothing)
{
    // A position, a point size and clip distances, with arithmetic in the body, take the walk
    // through the different parts of the header code as well as the body and the writes.
    ir::SBuiltVertexShader v({ir::Add(ir::DR(0), ir::In(0), ir::In(1)),
                              ir::Mov(ir::DOut(0), ir::R(0)), ir::Mov(ir::DOut(1), ir::In(1)),
                              ir::Mov(ir::DOut(2), ir::In(0))},
                             ir::SVertexDecls()
                                 .Output(0, SHADER_USAGE_POSITION)
                                 .Output(1, SHADER_USAGE_POINT_SIZE, SHADER_MASK_X)
                                 .Output(2, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK_XY));
    for (unsigned int family : {3u, 7u})
    {
        SCOPED_TRACE(family);
        // Count the runs in which an allocation really failed, separately for creation and for the
        // two kinds of kernel.
        unsigned int creates = 0, functions = 0, nulls = 0;
        // Create: a failed Initialize leaves no object.
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SScene s(family, v.shader);
                // Armed after the scene is built, so that the failure falls in Create and not in
                // the setup of the test.
                p.Arm();
                const RETVAL result = s.Create();
                // Some allocations only fill a pool: their failure leaves a working object.
                if (p.Disarm() && result == 8u)
                {
                    ++creates;
                    EXPECT_EQ(s.d, nullptr);
                }
                else
                {
                    // Reached when no allocation failed, or when the failed one was not needed.
                    // The object must then be usable, which the label request checks.
                    ASSERT_EQ(result, 1u);
                    unsigned int label = 0;
                    EXPECT_EQ(s.d->GetFunctionLabel(2, label), 1u);
                }
            });
        // The same object, created with a shader, is driven through both entry points:
        // DecomposeFunction first, then DecomposeNull.
        for (bool null : {false, true})
        {
            gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    SScene s(family, v.shader);
                    s.key.NonOrthogonalState.Value = 0x33; // header, primitive ID, clamp, depth
                    s.ghal.Set(17, 0x08);
                    ASSERT_EQ(s.Create(), 1u);
                    lirtest::LIRList list;
                    // Creation and the empty list are already done, so the failure falls within
                    // the decomposition alone.
                    p.Arm();
                    const RETVAL result = null ? s.d->DecomposeNull(list.get())
                                               : s.d->DecomposeFunction(v.main, list.get());
                    if (p.Disarm())
                    {
                        ++(null ? nulls : functions);
                        // Stricter than the walk over Create: here a failed allocation must be
                        // reported as 8 and may not be absorbed.
                        EXPECT_EQ(result, 8u);
                    }
                    else
                    {
                        EXPECT_EQ(result, 1u);
                    }
                });
        }
        // Lower bounds that keep the walk meaningful: if the armed failures were not reached, the
        // counts would stay at 0 and the checks for 8 would not have run.
        EXPECT_GT(creates, 3u);
        EXPECT_GT(functions, 40u);
        EXPECT_GT(nulls, 10u);
    }
}
