// End to end: small vertex-shader IR programs decomposed instruction by instruction through the
// channel-parallel dispatch by the program owner, run through the back-end driver
// (VirtualRegistersToRegisters) with a roomy budget and with one that spills, give on the LIR
// evaluator, before and after allocation, the outputs the IR evaluator gives, and pass the
// allocation check and the message-register check.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/core/CGen4BackEndSteps.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/ChannelParallelProgramOwner.h"
#include "support/lir/LIRAllocationChecker.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRMrfChecker.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
using gfxtest::SEvalVec4;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;

struct SList
{
    CShaderInstructionList* list = nullptr;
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
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;
};

// The inputs of vertex h: constant registers 0-5 (uniform, the first vertex's), constant buffer
// 0 elements 0-3, and the vertex's own input 0 (x is h); nothing else: every temporary is
// written before it is read, so that allocation may give it any register.
gfxtest::CShaderEvaluator State(unsigned int h = 0)
{
    gfxtest::CShaderEvaluator v;
    v.SetInput(0, SEvalVec4::Floats(float(h), 1, 2, 3));
    v.SetConstant(0, SEvalVec4::Floats(1.5f, -2, 3, 0.25f));
    v.SetConstant(1, SEvalVec4::Floats(4, 0.5f, -1, 2));
    v.SetConstant(2, SEvalVec4::Ints(3, -7, 12, 0));
    v.SetConstant(3, SEvalVec4::Ints(2, 3, -4, 1));
    v.SetConstant(4, SEvalVec4::Floats(0.3f, 0.6f, -0.9f, 1.2f));
    v.SetConstant(5, SEvalVec4::Ints(1, 1, 1, 5));
    for (unsigned int e = 0; e < 4; ++e)
    {
        v.SetConstantBuffer(0, e, SEvalVec4::Floats(float(e) + 0.5f, -float(e), 2.0f * float(e), 1));
    }
    for (unsigned int n = 0; n < 4; ++n)
    {
        v.SetOutput(n, SEvalVec4::Ints(0, 0, 0, 0));
    }
    for (unsigned int n = 0; n < 24; ++n)
    {
        v.SetTemporary(n, SEvalVec4::Ints(0, 0, 0, 0));
    }
    return v;
}

struct SCompile
{
    gfxtest::FakeGhalInterface ghal;
    lirtest::CChannelParallelProgramOwner owner;
    std::unique_ptr<lirtest::CChannelParallelBinder> binder;
    CP* cp = nullptr;
    CGen4KernelFunctionList* list = nullptr;

    SCompile(const SList& ir, const std::vector<unsigned int>& outputs,
             SKernelCompilerControls controls = g_cGen4InitKernelCompilerControls)
    {
        owner.Labels(10);
        owner.Outputs(outputs);
        lirtest::SChannelParallelLayout layout;
        layout.temporaries = 24;
        layout.arrays = {4};
        // Input 0, the one the programs read, arrives in the payload as a kernel's vertex data
        // does, so that its register is the same before and after allocation.
        layout.inputs = 1;
        layout.inputsInPayload = true;
        binder.reset(new lirtest::CChannelParallelBinder(layout, &owner));
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, 3, 3}, 8, &owner, binder->Table(), cp),
                  1u);
        owner.Program(ir.list, cp);
        owner.PassSpillsTo(cp);
        EXPECT_EQ(CGen4KernelFunctionList::Create(PLATFORM{10, 3, 3}, nullptr, controls, &owner,
                                                  list),
                  1u)
            << "instruction " << owner.FailedIndex();
    }
    ~SCompile()
    {
        CGen4KernelFunctionList::Delete(list);
        CP::Delete(cp);
    }
    SCompile(const SCompile&) = delete;
    SCompile& operator=(const SCompile&) = delete;

    // The outputs of both vertices after a run of the list.
    std::vector<SEvalVec4> Outputs(const std::vector<unsigned int>& outputs, std::string& error)
    {
        std::vector<gfxtest::CShaderEvaluator> states = {State(0), State(1)};
        lirtest::CLIREvaluator e(8);
        e.SetStepLimit(100000);
        binder->Bind({&states[0], &states[1]}, e);
        std::vector<SEvalVec4> values;
        if (!e.Run(*list))
        {
            error = e.Error();
            return values;
        }
        for (unsigned int h = 0; h < 2; ++h)
        {
            for (unsigned int n : outputs)
            {
                values.push_back(binder->Output(e, n, h));
            }
        }
        return values;
    }
};
} // namespace

namespace
{
// The back end's steps as they are, with the checkers made at their moments: the message-
// register check just before message-register allocation, the allocation check just before
// live-range construction (each step runs once a compile).
class CCheckedSteps : public CGen4BackEndSteps
{
public:
    std::unique_ptr<lirtest::CMrfChecker> mrf;
    std::unique_ptr<lirtest::CAllocationChecker> allocation;

    RETVAL AllocateMrfRegisters(CList& list, bool writeThrough, bool spillAllowed, bool spilled,
                                CGen4EURegisterAllocator* allocator, unsigned int n,
                                unsigned int executionSize,
                                const G4HDL::S3DKernelHardwareCapabilities& caps) override
    {
        mrf.reset(new lirtest::CMrfChecker(list));
        return CGen4BackEndSteps::AllocateMrfRegisters(list, writeThrough, spillAllowed, spilled,
                                                       allocator, n, executionSize, caps);
    }
    RETVAL Renumber(CList& list, CGen4ShaderSymbolTable* symbols, CLiveRangeSets* sets) override
    {
        allocation.reset(
            new lirtest::CAllocationChecker(list, symbols->GetNumPayloadGRFRegisters()));
        allocation->spillFill = lirtest::CAllocationChecker::SpillCodeOperands;
        return CGen4BackEndSteps::Renumber(list, symbols, sets);
    }
};

// The message registers the compile may use.
const unsigned int kMessageRegisters = 16;

// The program through the back end at each budget: its outputs before and after allocation
// equal the IR evaluator's, and the allocated program passes the allocation check and the
// message-register check; true when some budget spilled.
bool CheckThroughAllocation(const ir::Program& code, SKernelCompilerControls controls)
{
    const std::vector<unsigned int> outputs = {0, 1};
    const struct
    {
        const char* name;
        unsigned int budget, granule;
    } budgets[] = {{"roomy", 128, 16}, {"spilling", 19, 1}};
    const std::vector<CShaderInstruction> instructions = ir::Instructions(code);
    std::vector<SEvalVec4> expected;
    for (unsigned int h = 0; h < 2; ++h)
    {
        gfxtest::CShaderEvaluator state = State(h);
        const gfxtest::SEvalResult result = state.Run(instructions);
        EXPECT_TRUE(result.ok) << result.error;
        for (unsigned int n : outputs)
        {
            expected.push_back(result.Output(n));
        }
    }
    bool anySpilled = false;
    for (const auto& b : budgets)
    {
        SCOPED_TRACE(b.name);
        CCheckedSteps steps;
        SList ir(code);
        SCompile c(ir, outputs, controls);
        if (c.list == nullptr)
        {
            ADD_FAILURE() << "no kernel";
            continue;
        }
        std::string error;
        EXPECT_EQ(c.Outputs(outputs, error), expected) << error;
        CGen4EURegisterAllocator* allocator = nullptr;
        EXPECT_EQ(CGen4EURegisterAllocator::Create(128, 16, allocator), 1u);
        G4HDL::S3DKernelHardwareCapabilities caps{};
        caps.Word[4] = kMessageRegisters;
        bool spilled = false;
        unsigned int used = 0, flags = 0;
        c.list->SetBackEndSteps(&steps);
        const RETVAL result = c.list->VirtualRegistersToRegisters(
            allocator, true, &c.owner, c.binder->Table(), caps, b.budget, b.granule, 2, spilled,
            used, flags);
        CGen4EURegisterAllocator::Delete(allocator);
        EXPECT_EQ(result, 1u);
        EXPECT_LE(used, b.budget);
        EXPECT_EQ(c.Outputs(outputs, error), expected) << error;
        if (steps.allocation == nullptr || steps.mrf == nullptr)
        {
            ADD_FAILURE() << "the checkers were not made";
        }
        else
        {
            EXPECT_EQ(steps.allocation->Check(*c.list, used), "");
            EXPECT_EQ(steps.mrf->Check(*c.list, kMessageRegisters), "");
        }
        anySpilled = anySpilled || spilled;
    }
    return anySpilled;
}

const ir::Program kIndexed = {
    ir::Mov(ir::DIndexed(0, 1), ir::C(0)), ir::Mov(ir::DIndexed(0, 2), ir::C(1)),
    ir::Add(ir::DOut(0), ir::Indexed(0, 1), ir::Indexed(0, 2)),
    ir::Mov(ir::DOut(1), ir::Indexed(0, 2).Neg())};
} // namespace

TEST(CGen4ChannelParallelEndToEnd, ProgramsKeepTheirMeaningThroughAllocation)
{
    using ir::C;
    using ir::DOut;
    using ir::DR;
    using ir::Out;
    using ir::R;
    struct SProgram
    {
        const char* name;
        ir::Program code;
    };
    std::vector<SProgram> programs = {
        {"arithmetic",
         {ir::Add(DR(0), C(0), C(1)), ir::Mul(DR(1), R(0), C(1).Neg()),
          ir::Op(SHADER_OPCODE_FMAD, {DR(2)}, {R(0), R(1), C(4)}),
          ir::Op(SHADER_OPCODE_FMAX, {DOut(0)}, {R(2), C(0).Abs()}),
          ir::Op(SHADER_OPCODE_FDP3, {DOut(1, 0x3)}, {R(1), C(4)})}},
        {"transcendental functions",
         {ir::Op(SHADER_OPCODE_FSIN, {DR(0)}, {C(4)}), ir::Op(SHADER_OPCODE_FCOS, {DR(1)}, {C(4)}),
          ir::Op(SHADER_OPCODE_FATAN, {DR(2)}, {C(0)}), ir::Add(DOut(0), R(0), R(1)),
          ir::Op(SHADER_OPCODE_FEXP2, {DOut(1)}, {R(2)})}},
        {"comparisons",
         {ir::Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_GE, DR(0), {C(0), C(1)}),
          ir::Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_LT, DR(1), {C(2), C(3)}),
          ir::Op(SHADER_OPCODE_AND, {DOut(0)}, {R(0), R(1)}),
          ir::Op(SHADER_OPCODE_IADD, {DOut(1)}, {C(2), C(3).Neg()})}},
        {"a loop with a conditional break",
         {ir::Op(SHADER_OPCODE_IMOV, {DR(0)}, {ir::ImmI(0)}),
          ir::Mov(DR(1), C(0)), ir::Loop(), ir::IAdd(DR(0), R(0), C(5)),
          ir::Add(DR(1), R(1), C(1)),
          ir::Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(2), {R(0).X(), C(5).W()}),
          ir::If(SHADER_CONDITIONAL_NONZERO, R(2).X()), ir::Break(), ir::EndIf(), ir::EndLoop(),
          ir::Mov(DOut(0), R(1)), ir::Op(SHADER_OPCODE_ITOF, {DOut(1)}, {R(0)})}},
        {"branches",
         {ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, C(0).X(), C(1).X()),
          ir::Add(DR(0), C(0), C(1)), ir::Else(), ir::Mul(DR(0), C(0), C(1)), ir::EndIf(),
          ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GE, C(0).X(), C(1).X()),
          ir::Add(DR(1), C(0), C(4)), ir::Else(), ir::Mul(DR(1), C(4), C(4)), ir::EndIf(),
          ir::Mov(DOut(0), R(0)), ir::Add(DOut(1), R(1), C(4).Neg())}},
        {"constant buffers",
         {ir::Add(DR(0), ir::CB(0, 1), ir::CB(0, 3)), ir::Mul(DOut(0), R(0), C(1)),
          ir::Mov(DOut(1), ir::CB(0, 2).Y())}},
    };
    // Twenty values live at once: more than the registers a budget of 19 leaves besides the
    // constants still read.
    ir::Program many;
    for (unsigned int n = 0; n < 20; ++n)
    {
        const ir::SOperand a = C(n % 3 == 2 ? 4 : n % 3);
        many.push_back(n % 2 == 0 ? ir::Add(DR(n), a, ir::ImmF(float(n) + 0.5f))
                                  : ir::Mul(DR(n), a, ir::ImmF(float(n) + 1.25f)));
    }
    for (unsigned int n = 1; n < 20; ++n)
    {
        many.push_back(ir::Add(DR(0), R(0), R(n)));
    }
    many.push_back(ir::Mov(DOut(0), R(0)));
    many.push_back(ir::Mul(DOut(1), R(0), C(1)));
    programs.push_back({"many values live at once", many});
    for (const auto& p : programs)
    {
        SCOPED_TRACE(p.name);
        const bool spilled = CheckThroughAllocation(p.code, g_cGen4InitKernelCompilerControls);
        // The budget of 19 leaves too few registers for twenty live values.
        EXPECT_EQ(spilled, std::string(p.name) == "many values live at once");
    }
}

// Indexed temporaries end to end, with replicate folding off.
TEST(CGen4ChannelParallelEndToEnd, IndexedTemporariesKeepTheirMeaningThroughAllocation)
{
    SKernelCompilerControls controls = g_cGen4InitKernelCompilerControls;
    controls.Byte0 = uint8_t(controls.Byte0 & ~SKernelCompilerControls::REPLICATE_FOLDING);
    CheckThroughAllocation(kIndexed, controls);
}

// With the shipped controls: the load of an odd constant replicates lanes 4-7 of its payload
// register to both vertices, and replicate folding must not fold that replication into the
// scratch write that stores it into an indexed temporary (a scratch write carries no region,
// so each vertex would store its own half of the payload register).
TEST(CGen4ChannelParallelEndToEnd, ReplicateFoldingKeepsIndexedTemporaryStores)
{
    CheckThroughAllocation(kIndexed, g_cGen4InitKernelCompilerControls);
}

// An output kept in scratch stored in both arms of an if that every vertex takes alike: the
// store in the arm no channel takes must store nothing (on the EU the branch jumps over that
// arm), or it would store a register holding another value over the output.
TEST(CGen4ChannelParallelEndToEnd, ScratchOutputsStoredInBothArmsOfAnIf)
{
    using ir::C;
    const ir::Program code = {
        ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, C(0).X(), C(1).X()),
        ir::Add(ir::DOut(0), C(0), C(1)), ir::Else(), ir::Mul(ir::DOut(0), C(0), C(1)),
        ir::EndIf(), ir::Mov(ir::DOut(1), C(4).Neg())};
    CheckThroughAllocation(code, g_cGen4InitKernelCompilerControls);
}

// Scratch-kept stores where the vertices take different paths: vertex 0 takes the if arm (its
// input x is 0) and vertex 1 the else arm, or vertex 1 runs a loop once more than vertex 0.
// Each store must move only the running vertex's half: a whole-register write in the second
// arm would store over vertex 0's result whatever that arm's register holds in its lanes.
TEST(CGen4ChannelParallelEndToEnd, ScratchOutputsStoredInArmsThatVerticesTakeApart)
{
    using ir::C;
    using ir::DR;
    using ir::R;
    const ir::SOperand vertex0 = ir::In(0).X();
    const ir::SDestination element = ir::DIndexed(0, 1);
    // Element 1 of array 0 through an index register holding 0, and read back the same way.
    const ir::SDestination addressed =
        ir::DIndexed(0, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 3, 0);
    const ir::SOperand addressedRead = ir::Indexed(0, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 3, 0);
    // Output 0 + 1 through an index register holding 1.
    const ir::SDestination outputAddressed = ir::DOut(0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 3, 0);
    struct SProgram
    {
        const char* name;
        ir::Program code;
    };
    const std::vector<SProgram> programs = {
        {"an output in both arms",
         {ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, vertex0, C(0).W()),
          ir::Add(ir::DOut(0), C(0), C(1)), ir::Else(), ir::Mul(ir::DOut(0), C(0), C(1)),
          ir::EndIf(), ir::Mov(ir::DOut(1), C(4).Neg())}},
        {"an output's channels in one arm each",
         {ir::Mov(ir::DOut(0), C(4)),
          ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, vertex0, C(0).W()),
          ir::Add(ir::DOut(0, 0x3), C(0), C(1)), ir::Else(), ir::Mul(ir::DOut(0, 0xC), C(0), C(1)),
          ir::EndIf(), ir::Mov(ir::DOut(1), C(1).Neg())}},
        {"an output stored in every round of a loop",
         {ir::Op(SHADER_OPCODE_IMOV, {DR(0)}, {ir::ImmI(0)}),
          ir::Op(SHADER_OPCODE_FTOI, {DR(1)}, {ir::In(0)}), ir::IAdd(DR(1), R(1), C(5)), ir::Loop(),
          ir::IAdd(DR(0), R(0), C(5)), ir::Op(SHADER_OPCODE_ITOF, {ir::DOut(0)}, {R(0)}),
          ir::Cmp(SHADER_OPCODE_ICMP, SHADER_COMPARISON_GE, DR(2), {R(0).X(), R(1).X()}),
          ir::If(SHADER_CONDITIONAL_NONZERO, R(2).X()), ir::Break(), ir::EndIf(), ir::EndLoop(),
          ir::Mov(ir::DOut(1), C(4).Neg())}},
        {"an indexed temporary in both arms",
         {ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, vertex0, C(0).W()),
          ir::Add(element, C(0), C(1)), ir::Else(), ir::Mul(element, C(0), C(1)), ir::EndIf(),
          ir::Mov(ir::DOut(0), ir::Indexed(0, 1)), ir::Mov(ir::DOut(1), C(4).Neg())}},
        {"an indexed temporary through an index register in both arms",
         {ir::Op(SHADER_OPCODE_IMOV, {DR(3)}, {ir::ImmI(0)}),
          ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, vertex0, C(0).W()),
          ir::Add(addressed, C(0), C(1)), ir::Else(), ir::Mul(addressed, C(0), C(1)), ir::EndIf(),
          ir::Mov(ir::DOut(0), addressedRead), ir::Mov(ir::DOut(1), ir::Indexed(0, 1).Neg())}},
        {"an output through an index register in both arms",
         {ir::Op(SHADER_OPCODE_IMOV, {DR(3)}, {ir::ImmI(1)}),
          ir::IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_LT, vertex0, C(0).W()),
          ir::Add(outputAddressed, C(0), C(1)), ir::Else(), ir::Mul(outputAddressed, C(0), C(1)),
          ir::EndIf(), ir::Mov(ir::DOut(0), C(4).Neg())}},
    };
    for (const auto& p : programs)
    {
        SCOPED_TRACE(p.name);
        CheckThroughAllocation(p.code, g_cGen4InitKernelCompilerControls);
    }
}
