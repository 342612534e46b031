// Channel-serial ALU decomposition throughput: a 100-instruction pixel-shader body of the
// opcodes the arithmetic handlers serve (one- and two-source arithmetic, the math-box
// functions, division, minimum and maximum, set-on-compare, two-result forms, sign and
// rounding, the arc functions and tangent, lerp, selects, multiply-add, swizzle, dot and
// cross products, normalisation; some predicated), decomposed instruction by instruction
// into a fresh LIR list, in SIMD16 and SIMD32:
//
//   BM_Decompose/<shape>   the decomposer's Decompose for every instruction
//   BM_Floor/<shape>       creating the same LIR instructions through their classes' Create,
//                          setting their operands directly and appending them (what any
//                          decomposition pays)
// The ratio of the two is the decomposition's own cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;

namespace
{
// Handed both to the decomposer and to every Create in Make, so the two benchmarks build for the
// same platform.
const PLATFORM kFamily7 = {10, 7, 7};

// Twenty-five instructions, so the body of 100 goes through them exactly four times. Many read
// registers written by earlier ones: the multiply reads register 1, which the add before it wrote.
// Changing the number of entries changes the mix of the body.
std::vector<ir::CIns> Kinds()
{
    using namespace ir;
    // Shared by the two predicated instructions, the division and the reciprocal square root.
    const SOperand p = Pred(0);
    return {
        Add(DR(1), In(0), In(1)),
        Mul(DR(2, 0x7).Saturate(), R(1), In(2).Neg()),
        Op(SHADER_OPCODE_FMAD, {DR(3)}, {R(1), R(2), In(0)}),
        Op(SHADER_OPCODE_FDP3, {DR(4, 0x1)}, {R(3), In(1)}),
        Op(SHADER_OPCODE_FRCP, {DR(4, 0x2)}, {R(4).X()}),
        Op(SHADER_OPCODE_FDIV, {DR(5)}, {R(1), R(2)}).Predicate(p),
        Op(SHADER_OPCODE_FMAX, {DR(5, 0x3)}, {R(5), In(0)}),
        Cmp(SHADER_OPCODE_FCMP, SHADER_COMPARISON_LT, DR(6), {R(5), In(1)}),
        Op(SHADER_OPCODE_FLERP, {DR(7)}, {In(2), R(1), R(3)}),
        Op(SHADER_OPCODE_FNRM3, {DR(0, 0x7)}, {R(7)}),
        Mov(DR(1, 0x8), In(3)),
        Op(SHADER_OPCODE_FEXP, {DR(2)}, {R(0)}),
        Op(SHADER_OPCODE_FLOG2, {DR(3, 0x3)}, {R(2).Abs()}),
        Op(SHADER_OPCODE_FSINCOS, {DR(4, 0x3)}, {R(3).X()}),
        Op(SHADER_OPCODE_FRSQ, {DR(5)}, {R(4)}).Predicate(p),
        Op(SHADER_OPCODE_FCRS, {DR(6, 0x7)}, {R(5), R(4)}),
        Op(SHADER_OPCODE_FDP4, {DR(7, 0x1)}, {R(6), In(0)}),
        Op(SHADER_OPCODE_FRNDE, {DR(1)}, {R(7)}),
        Op(SHADER_OPCODE_FSGN, {DR(2, 0x3)}, {R(1)}),
        Op(SHADER_OPCODE_FTAN, {DR(3, 0x1)}, {R(2)}),
        Op(SHADER_OPCODE_FATAN, {DR(3, 0x2)}, {R(2)}),
        Op(SHADER_OPCODE_MOVSWZ, {DR(4)}, {R(1), R(2).Y(), R(3).Z(), In(0)}),
        Cmp(SHADER_OPCODE_FCMPSEL, SHADER_COMPARISON_GE, DR(5), {R(4), In(1), R(1), R(2)}),
        IAdd(DR(6), In(3), In(3)),
        Op(SHADER_OPCODE_FDP2, {DR(7, 0x3)}, {R(5), R(6)}),
    };
}

// The instruction list of the body: the kinds over and over, 100 instructions.
struct SBody
{
    // Owned by the body: created in the constructor and deleted in the destructor.
    CShaderInstructionList* list = nullptr;
    unsigned int count = 0;
    SBody()
    {
        CShaderInstructionList::Create(list);
        const std::vector<ir::CIns> kinds = Kinds();
        for (unsigned int i = 0; i < 100; ++i)
        {
            CShaderInstruction in = kinds[i % kinds.size()].Get();
            list->AddInstruction(in);
        }
        // Runs once, after the last add, so that it works on the complete body.
        list->FindInstructionPointers();
        // The bound of the decomposing loops, which pass the instruction's index and the list
        // rather than the instruction; it must match the number added above.
        count = 100;
    }
    ~SBody() { CShaderInstructionList::Delete(list); }
};

struct SScene
{
    // Declared before the decomposer because Create takes the execution size and the symbol table
    // from it. It also outlives the decomposer, which the destructor's body deletes before the
    // members are destroyed.
    lirtest::SPixelSymbolTable table;
    CGen4ChannelSerialShaderDecomposer* cs = nullptr;
    explicit SScene(lirtest::EPixelShape shape) : table(shape, 8, 8, 8)
    {
        CGen4ChannelSerialShaderDecomposer::Create(nullptr, kFamily7, table.shape.executionSize,
                                                   nullptr, table.table, cs);
    }
    ~SScene() { CGen4ChannelSerialShaderDecomposer::Delete(cs); }
};

lirtest::EPixelShape ShapeOf(const benchmark::State& state)
{
    // Only an argument of 32 selects SIMD32; every other value runs as SIMD16.
    return state.range(0) == 32 ? lirtest::EPixelShape::SIMD32 : lirtest::EPixelShape::SIMD16;
}

// The scene and the body are built once, outside the timed loop, and the same decomposer serves
// every iteration. Creating and deleting the output list is timed, as it is in BM_Floor, so both
// carry that cost.
void BM_Decompose(benchmark::State& state)
{
    SScene scene(ShapeOf(state));
    SBody body;
    for (auto _ : state)
    {
        CGen4LIRInstructionList* list = nullptr;
        CGen4LIRInstructionList::Create(list);
        for (unsigned int i = 0; i < body.count; ++i)
        {
            // Consuming the result keeps the compiler from treating the call's return value as
            // unused.
            benchmark::DoNotOptimize(scene.cs->Decompose(i, body.list, list));
        }
        benchmark::DoNotOptimize(list->GetNumInstructions());
        CGen4LIRInstructionList::Delete(list);
    }
    // One iteration decomposes the whole body, so this is bodies per second: at 50 microseconds an
    // iteration it reads 20,000.
    state.counters["shaders/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One instruction of the decomposition's result, to be made again through its class.
struct SRecipe
{
    // Borrowed from the reference list, which must live as long as the recipes do; Make reads the
    // operands and flags through it.
    const CGen4LIRInstruction* original;
    unsigned int type;
    // Held as a plain number because its enumeration depends on the type: Make casts it to a
    // channel-serial opcode for arithmetic and comparisons, and to a common opcode for the rest.
    unsigned int opcode;
    // The register size given to Create. For a split it is the size of the source, and the next
    // field is the second size its Create takes; the other types ignore that field.
    unsigned int size;
    unsigned int part;
    bool predicated;
};

// Rebuilds one instruction in two steps: the class chosen by the recipe's type creates an empty
// one, then the operands and flags are copied from the original. The caller owns the result until
// it is added to a list.
CGen4LIRInstruction* Make(const SRecipe& r)
{
    const unsigned int e = r.original->GetExecutionSize();
    CGen4LIRInstruction* made = nullptr;
    switch (r.type)
    {
    // Both arithmetic types are made by the same class, which is also the only one here that takes
    // the predicated flag.
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
    case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2:
    {
        CGen4CSALUInstruction* in = nullptr;
        CGen4CSALUInstruction::Create(kFamily7, GEN4_CSIL_OPCODE(r.opcode), e, r.size, r.predicated,
                                      in);
        made = in;
        break;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON:
    {
        CGen4CSComparisonInstruction* in = nullptr;
        CGen4CSComparisonInstruction::Create(kFamily7, GEN4_CSIL_OPCODE(r.opcode), e, r.size, in);
        made = in;
        break;
    }
    case GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT:
    {
        CGen4CommonSplitInstruction* in = nullptr;
        CGen4CommonSplitInstruction::Create(kFamily7, GEN4_COMMONIL_OPCODE(r.opcode), e, r.size,
                                            r.part, in);
        made = in;
        break;
    }
    // Every remaining type is made as a data movement. BM_Floor's default case reads the opcode
    // through the same class, so a type given its own case in one switch needs one in the other.
    default:
    {
        CGen4CommonDataMovementInstruction* in = nullptr;
        CGen4CommonDataMovementInstruction::Create(kFamily7, GEN4_COMMONIL_OPCODE(r.opcode), e,
                                                   r.size, in);
        made = in;
        break;
    }
    }
    // Nothing was created, so there is nothing to fill in; BM_Floor skips the append for a null
    // result.
    if (made == nullptr)
    {
        return nullptr;
    }
    const CGen4LIRInstruction& o = *r.original;
    // Bounded by both counts, so only slots that both instructions have are touched: with three
    // sources in the original and two in the new one, two are copied. The destination and
    // immediate loops work the same way.
    for (unsigned int k = 0; k < o.GetNumRawSources() && k < made->GetNumRawSources(); ++k)
    {
        made->SetRawSource(k, o.GetRawSource(k));
    }
    for (unsigned int k = 0; k < o.GetNumRawDestinations() && k < made->GetNumRawDestinations();
         ++k)
    {
        made->SetRawDestination(k, o.GetRawDestination(k));
    }
    for (unsigned int k = 0; k < o.GetNumImmSources() && k < made->GetNumImmSources(); ++k)
    {
        made->SetImmSourceValue(k, o.GetImmSourceValue(k));
    }
    made->SetFlags(o.GetFlags());
    return made;
}

// Decomposes the body once outside the clock, notes for each resulting instruction what Make
// needs, and then times only the making and appending. Type tests, casts and size queries on the
// reference are thus settled before the loop starts.
void BM_Floor(benchmark::State& state)
{
    SScene scene(ShapeOf(state));
    SBody body;
    CGen4LIRInstructionList* reference = nullptr;
    CGen4LIRInstructionList::Create(reference);
    for (unsigned int i = 0; i < body.count; ++i)
    {
        scene.cs->Decompose(i, body.list, reference);
    }
    std::vector<SRecipe> recipes;
    // The shape's register size, used for both sizes of a recipe unless a case below replaces the
    // first.
    const unsigned int r = scene.table.shape.regSize;
    for (unsigned int i = 0; i < reference->GetNumInstructions(); ++i)
    {
        const CGen4LIRInstruction* in = reference->GetInstruction(i);
        SRecipe recipe{in, unsigned(in->GetLIRInstructionType()), 0, r, r, false};
        // The type tag decides which cast is valid, so the cases must name the same classes as
        // those in Make.
        switch (recipe.type)
        {
        case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU:
        case GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2:
            recipe.opcode = static_cast<const CGen4CSALUInstruction*>(in)->GetOpcode();
            recipe.predicated = in->IsPredicateInstruction();
            break;
        case GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON:
            recipe.opcode = static_cast<const CGen4CSComparisonInstruction*>(in)->GetOpcode();
            break;
        case GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT:
            recipe.opcode = static_cast<const CGen4CommonSplitInstruction*>(in)->GetOpcode();
            // Replaces only the first size; the second keeps the shape's register size.
            recipe.size = in->GetSourceRegSize(0);
            break;
        default:
            recipe.opcode = static_cast<const CGen4CommonDataMovementInstruction*>(in)->GetOpcode();
            // The destination's size is asked for only when there is a register destination;
            // without one the size is 1.
            recipe.size = in->GetNumRegDestinations() != 0 ? in->GetDestinationRegSize(0) : 1;
            break;
        }
        recipes.push_back(recipe);
    }
    for (auto _ : state)
    {
        CGen4LIRInstructionList* list = nullptr;
        CGen4LIRInstructionList::Create(list);
        for (const SRecipe& recipe : recipes)
        {
            CGen4LIRInstruction* in = Make(recipe);
            if (in != nullptr)
            {
                list->AddInstruction(in);
            }
        }
        // The same closing steps as in BM_Decompose, so the two timed loops differ only in how the
        // instructions come about.
        benchmark::DoNotOptimize(list->GetNumInstructions());
        CGen4LIRInstructionList::Delete(list);
    }
    // A plain count, not a rate: the number of LIR instructions one body decomposes into, which
    // need not be 100.
    state.counters["instructions"] = double(recipes.size());
    // Deleted only after the timed loop, because every recipe points into this list.
    CGen4LIRInstructionList::Delete(reference);
}
} // namespace

// The arguments are the SIMD widths that ShapeOf reads. Both benchmarks take the same pair, so
// each decomposition time has a floor of the same shape to be divided by.
BENCHMARK(BM_Decompose)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);
