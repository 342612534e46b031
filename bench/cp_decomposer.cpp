// The channel-parallel decomposer: a vertex shader of 100 IR instructions decomposed through the
// dispatch, then VirtualRegistersToRegisters on its LIR, with the floor any decomposition pays
// measured beside it in the same iterations: the same LIR instructions created through their
// classes' Create, their operands set directly and appended with AddInstruction.
//
//   BM_ChannelParallelCompile  the time per iteration is decomposition + back end; counters:
//     decompose_us   the 100 instructions through Decompose
//     floor_us       the same LIR made directly
//     ratio          decompose_us / floor_us (the goal: at most 2)
//     backend_us     VirtualRegistersToRegisters (roomy budget) on the decomposed kernel
//     decompose_share, backend_share   of decompose_us + backend_us
//
// The shader: float arithmetic, multiply-adds, dot products, minimum and maximum, swizzled and
// partial writes over twelve temporaries and six constants, every temporary written before it
// is read; its outputs are read after the last instruction.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/ChannelParallelProgramOwner.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;

namespace
{
// The benchmark code below spells the decomposer CP. In this benchmark a return value of 1 means
// success, and anything else stops the run.
typedef CGen4ChannelParallelShaderDecomposer CP;
constexpr PLATFORM kPlatform{10, 3, 3};
constexpr unsigned int kInstructions = 100;
constexpr unsigned int kTemporaries = 12;

// Builds exactly 100 instructions: 12 that initialise the temporaries, 86 from the mixing loop and
// 2 that write the outputs. Nothing here is random, so repeated runs compile the same program.
ir::Program Shader()
{
    using ir::C;
    using ir::DR;
    using ir::R;
    ir::Program code;
    // Each temporary gets a full write first, because the partial writes further down leave the
    // other components at their former values and later instructions read them.
    for (unsigned int n = 0; n < kTemporaries; ++n)
    {
        code.push_back(ir::Add(DR(n), C(n % 6), ir::ImmF(float(n) + 0.5f)));
    }
    // The 2 keeps room for the output instructions after the loop. The loop starts at size 12 and
    // stops at 98, so i runs from 0 to 85. Each pass must append exactly one instruction for the
    // total to stay at 100.
    for (unsigned int i = 0; code.size() + 2 < kInstructions; ++i)
    {
        // The operation repeats every 7 passes and the destination every 12. The two periods share
        // no factor, so 84 passes pair every operation with every destination. The offsets 3 and 7
        // keep both sources different from the destination: i = 8 gives operation 1, d = 8, a = 11
        // and b = 3.
        const unsigned int d = i % kTemporaries;
        const unsigned int a = (i + 3) % kTemporaries;
        const unsigned int b = (i + 7) % kTemporaries;
        switch (i % 7)
        {
        case 0:
            code.push_back(ir::Add(DR(d), R(a), R(b).Neg()));
            break;
        case 1:
            code.push_back(ir::Mul(DR(d, 0x7), R(a).Swizzle(0x1B), C(i % 6)));
            break;
        case 2:
            code.push_back(ir::Op(SHADER_OPCODE_FMAD, {DR(d)}, {R(a), R(b), C(i % 6)}));
            break;
        case 3:
            code.push_back(ir::Op(SHADER_OPCODE_FDP3, {DR(d, 0x1)}, {R(a), R(b)}));
            break;
        case 4:
            code.push_back(ir::Op(SHADER_OPCODE_FMAX, {DR(d)}, {R(a), C(i % 6).Abs()}));
            break;
        case 5:
            code.push_back(ir::Op(SHADER_OPCODE_FMIN, {DR(d, 0x3)}, {R(a), R(b).X()}));
            break;
        default:
            code.push_back(ir::Mov(DR(d), R(a).Y()));
            break;
        }
    }
    // These two reads keep temporaries 0 to 3 live to the end of the shader. They are counted in
    // the loop bound above.
    code.push_back(ir::Add(ir::DOut(0), R(0), R(1)));
    code.push_back(ir::Add(ir::DOut(1), R(2), R(3)));
    return code;
}

// One compile's objects: the IR list, the owner double, the table, the decomposer.
struct SCompile
{
    // The destructor body runs before any member is destroyed, so the decomposer is deleted while
    // the owner and the binder's table it was created with still exist. The binder is declared
    // after the owner it points to and is therefore destroyed before it.
    gfxtest::FakeGhalInterface ghal;
    lirtest::CChannelParallelProgramOwner owner;
    std::unique_ptr<lirtest::CChannelParallelBinder> binder;
    CShaderInstructionList* instructions = nullptr;
    CP* cp = nullptr;
    // Stays false on every early return, so callers must test it before they use instructions or
    // cp.
    bool ok = false;

    explicit SCompile(const ir::Program& code)
    {
        owner.Labels(10);
        owner.Outputs({0, 1});
        lirtest::SChannelParallelLayout layout;
        layout.temporaries = kTemporaries;
        binder.reset(new lirtest::CChannelParallelBinder(layout, &owner));
        if (CShaderInstructionList::Create(instructions) != 1)
        {
            return;
        }
        for (const ir::CIns& i : code)
        {
            CShaderInstruction in = i.Get();
            if (instructions->AddInstruction(in) != 1)
            {
                return;
            }
        }
        // The instruction pointers are resolved only after the whole list has been filled, and the
        // decomposer is created only if that worked.
        ok = instructions->FindInstructionPointers() == 1 &&
             CP::Create(ghal.GlobalData(), kPlatform, 8, &owner, binder->Table(), cp) == 1;
        // The owner receives plain pointers to both objects. SCompile still deletes them, so the
        // owner must not be used for compiling after this object is gone.
        owner.Program(instructions, cp);
        owner.PassSpillsTo(cp);
    }
    ~SCompile()
    {
        CP::Delete(cp);
        CShaderInstructionList::Delete(instructions);
    }
    // Copying is disabled because two copies would hold the same raw pointers and both destructors
    // would delete them.
    SCompile(const SCompile&) = delete;
    SCompile& operator=(const SCompile&) = delete;
};

// What the floor creates for one decomposed instruction.
struct SRecipe
{
    GEN4_LIR_INSTRUCTION_TYPE type;
    unsigned int opcode;
    unsigned int executionSize;
    // Register count of the first destination, or 1 for an instruction without destinations.
    unsigned int size;
    bool predicated;
    // Borrowed from the model list, which must stay alive until the last iteration has read its
    // operands.
    const CGen4LIRInstruction* model;
};

// The operands of the model set on the new instruction one by one, as a decomposer sets them.
void SetOperands(CGen4LIRInstruction& in, const CGen4LIRInstruction& model)
{
    // The loop bounds come from the model, so the new instruction must have been created with
    // matching operand counts and sizes. Modifiers, flags and saturation are not handled here;
    // Make sets them through the concrete type.
    for (unsigned int i = 0; i < model.GetNumRegSources(); ++i)
    {
        for (unsigned int k = 0; k < model.GetSourceRegSize(i); ++k)
        {
            in.SetRegSource(i, k, model.GetRegSource(i, k));
        }
        in.SetRegSourceSwizzle(i, model.GetRegSourceSwizzle(i));
    }
    // A destination can span several registers but carries one write mask, so the mask is set once
    // after its registers.
    for (unsigned int d = 0; d < model.GetNumRegDestinations(); ++d)
    {
        for (unsigned int k = 0; k < model.GetDestinationRegSize(d); ++k)
        {
            in.SetRegDestination(d, k, model.GetRegDestination(d, k));
        }
        in.SetRegDestinationWriteMask(d, model.GetRegDestinationWriteMask(d));
    }
    for (unsigned int i = 0; i < model.GetNumImmSources(); ++i)
    {
        in.SetImmSourceValue(i, model.GetImmSourceValue(i));
    }
}

// Creates one instruction from a recipe and copies the model's operands to it. On success it
// returns 1 with the instruction in out. A failed Create or a type without a case leaves out null
// and returns a value other than 1, which the benchmark reports as a failed step.
RETVAL Make(const SRecipe& r, CGen4LIRInstruction*& out)
{
    out = nullptr;
    RETVAL result = 2;
    switch (r.type)
    {
    case GEN4_LIR_INSTRUCTION_TYPE_CP_ALU:
    {
        // The cast is valid because r.type was read from this same model. The same holds for the
        // casts in the other cases.
        const CGen4CPALUInstruction& model = static_cast<const CGen4CPALUInstruction&>(*r.model);
        CGen4CPALUInstruction* alu = nullptr;
        result = CGen4CPALUInstruction::Create(kPlatform, model.GetOpcode(), r.executionSize,
                                               r.size, r.predicated, alu);
        if (result == 1)
        {
            SetOperands(*alu, model);
            // Negate and absolute are kept per source, apart from the register operands, so they
            // need their own loop.
            for (unsigned int i = 0; i < model.GetNumRegSources(); ++i)
            {
                alu->SetSourceNegate(i, model.GetSourceNegate(i));
                alu->SetSourceAbsolute(i, model.GetSourceAbsolute(i));
            }
            for (unsigned int i = 0; i < model.GetNumFlagSources(); ++i)
            {
                alu->SetFlagSource(i, model.GetFlagSource(i));
            }
            alu->SetPredicateInverse(model.GetPredicateInverse());
            alu->SetDestinationSaturate(0, model.GetDestinationSaturate(0));
            out = alu;
        }
        break;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON:
    {
        const CGen4CPComparisonInstruction& model =
            static_cast<const CGen4CPComparisonInstruction&>(*r.model);
        CGen4CPComparisonInstruction* compare = nullptr;
        // Unlike the ALU case, Create takes neither a size nor a predicate flag here. The result
        // goes to a flag destination, which is set separately below.
        result = CGen4CPComparisonInstruction::Create(kPlatform, model.GetOpcode(),
                                                      r.executionSize, compare);
        if (result == 1)
        {
            SetOperands(*compare, model);
            compare->SetComparison(model.GetComparison());
            for (unsigned int i = 0; i < model.GetNumRegSources(); ++i)
            {
                compare->SetSourceNegate(i, model.GetSourceNegate(i));
                compare->SetSourceAbsolute(i, model.GetSourceAbsolute(i));
            }
            compare->SetFlagDestination(0, model.GetFlagDestination(0));
            out = compare;
        }
        break;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT:
    {
        const CGen4CommonDataMovementInstruction& model =
            static_cast<const CGen4CommonDataMovementInstruction&>(*r.model);
        CGen4CommonDataMovementInstruction* move = nullptr;
        result = CGen4CommonDataMovementInstruction::Create(kPlatform, model.GetOpcode(),
                                                            r.executionSize, r.size, move);
        if (result == 1)
        {
            SetOperands(*move, model);
            out = move;
        }
        break;
    }
    default:
        break;
    }
    return result;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Decomposes the shader once to learn which LIR it yields, then times three stages per iteration:
// decomposition, the direct build of the same LIR, and the back end. Objects are created and
// deleted outside the timed spans.
void BM_ChannelParallelCompile(benchmark::State& state)
{
    const ir::Program code = Shader();
    // The recipes, from one decomposition.
    SCompile model(code);
    CGen4LIRInstructionList* modelList = nullptr;
    if (!model.ok || CGen4LIRInstructionList::Create(modelList) != 1)
    {
        state.SkipWithError("the shader could not be prepared");
        return;
    }
    // Instructions are decomposed in program order into one list, as in the timed loop, so the
    // recipes describe the same sequence the timed decomposition produces.
    for (unsigned int i = 0; i < model.instructions->GetInstructionCount(); ++i)
    {
        if (model.cp->Decompose(i, model.instructions, modelList) != 1)
        {
            state.SkipWithError("the shader does not decompose");
            CGen4LIRInstructionList::Delete(modelList);
            return;
        }
    }
    std::vector<SRecipe> recipes;
    for (unsigned int k = 0; k < modelList->GetNumInstructions(); ++k)
    {
        const CGen4LIRInstruction* in = modelList->GetInstruction(k);
        const unsigned int size =
            in->GetNumRegDestinations() != 0 ? in->GetDestinationRegSize(0) : 1;
        // The opcode field is filled with 0 because Make reads the opcode from the model instead.
        recipes.push_back({in->GetLIRInstructionType(), 0, in->GetExecutionSize(), size,
                           in->GetNumPredicateRegSources() != 0, in});
    }
    double decompose = 0, floor = 0, backend = 0;
    G4HDL::S3DKernelHardwareCapabilities caps{};
    caps.Word[4] = 16;
    for (auto _ : state)
    {
        // A new decomposer and empty lists for every iteration keep earlier iterations from
        // influencing this one. This setup comes before t0 and is not timed.
        SCompile c(code);
        CGen4LIRInstructionList* list = nullptr;
        CGen4LIRInstructionList* direct = nullptr;
        CGen4KernelFunctionList* kernel = nullptr;
        CGen4EURegisterAllocator* allocator = nullptr;
        if (!c.ok || CGen4LIRInstructionList::Create(list) != 1 ||
            CGen4LIRInstructionList::Create(direct) != 1 ||
            CGen4EURegisterAllocator::Create(128, 16, allocator) != 1)
        {
            state.SkipWithError("an iteration could not be prepared");
            break;
        }
        bool ok = true;
        auto t0 = std::chrono::steady_clock::now();
        // Testing ok in the loop condition stops at the first failure, and the later stages are
        // then skipped as well.
        for (unsigned int i = 0; ok && i < c.instructions->GetInstructionCount(); ++i)
        {
            ok = c.cp->Decompose(i, c.instructions, list) == 1;
        }
        auto t1 = std::chrono::steady_clock::now();
        // The floor covers creation, operand copying and appending. It also pays for reading the
        // operands back from the model, a small cost the decomposer does not have in this form.
        for (size_t k = 0; ok && k < recipes.size(); ++k)
        {
            CGen4LIRInstruction* in = nullptr;
            ok = Make(recipes[k], in) == 1 && direct->AddInstruction(in) == 1;
        }
        auto t2 = std::chrono::steady_clock::now();
        // The kernel of the same shader (decomposed again through the owner), then the back end.
        SCompile k(code);
        ok = ok && k.ok &&
             CGen4KernelFunctionList::Create(kPlatform, nullptr, g_cGen4InitKernelCompilerControls,
                                             &k.owner, kernel) == 1;
        bool spilled = false;
        unsigned int used = 0, flags = 0;
        auto t3 = std::chrono::steady_clock::now();
        // The 128 and 16 repeat the values the allocator was created with; change them together.
        ok = ok && kernel->VirtualRegistersToRegisters(allocator, true, &k.owner, k.binder->Table(),
                                                       caps, 128, 16, 2, spilled, used,
                                                       flags) == 1;
        auto t4 = std::chrono::steady_clock::now();
        // The deletes come before the test of ok, so an iteration with a failed step releases its
        // objects too. The kernel goes while k still exists, since it was created with k's owner.
        CGen4KernelFunctionList::Delete(kernel);
        CGen4EURegisterAllocator::Delete(allocator);
        CGen4LIRInstructionList::Delete(direct);
        CGen4LIRInstructionList::Delete(list);
        if (!ok)
        {
            state.SkipWithError("a step failed");
            break;
        }
        // Only iterations in which every step succeeded reach these sums, which are kept in
        // seconds.
        decompose += Seconds(t0, t1);
        floor += Seconds(t1, t2);
        backend += Seconds(t3, t4);
        // The reported time leaves out the floor, which is only a yardstick. For example, 50 us of
        // decomposition, 30 us of floor and 150 us of back end are reported as 200 us.
        state.SetIterationTime(Seconds(t0, t1) + Seconds(t3, t4));
    }
    // The recipes point into this list, so it can be deleted only after the loop.
    CGen4LIRInstructionList::Delete(modelList);
    const double n = double(state.iterations());
    // Avoids dividing by zero when no iteration was counted.
    if (n > 0)
    {
        // The number of LIR instructions the 100 IR instructions expand to, which helps to explain
        // a change in the times.
        state.counters["lir_instructions"] = double(recipes.size());
        state.counters["decompose_us"] = decompose / n * 1e6;
        state.counters["floor_us"] = floor / n * 1e6;
        // A ratio of the summed times, not a mean of per-iteration ratios, so one very short floor
        // measurement cannot dominate it.
        state.counters["ratio"] = floor > 0 ? decompose / floor : 0;
        state.counters["backend_us"] = backend / n * 1e6;
        state.counters["decompose_share"] = decompose / (decompose + backend);
        state.counters["backend_share"] = backend / (decompose + backend);
    }
}
} // namespace

// Manual time makes the library use the value given to SetIterationTime. Without it, setup, the
// floor and the second decomposition would count as well.
BENCHMARK(BM_ChannelParallelCompile)->UseManualTime()->Unit(benchmark::kMicrosecond);
