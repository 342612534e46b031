// CGen4ChannelParallelShaderDecomposerNormalise.cpp: vector normalisation in the
// channel-parallel decomposer (every family). A vector of two, three or four channels becomes
// v x 1/sqrt(v.v): a dot product of the swizzled source with itself, the reciprocal square root
// of it, and one multiply that applies the source's modifiers, the predicate, saturation and
// the write mask. A zero vector is not guarded: it gives the reciprocal square root of 0.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelArithmeticFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"

namespace GHAL3D
{
using namespace cparith;

RETVAL CGen4ChannelParallelShaderDecomposer::DecomposeUnaryVectorInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    GEN4_CPIL_OPCODE dot;
    unsigned int channels;
    switch (instruction.GetHeader().GetOpcode())
    {
    case 34:
        dot = GEN4_CPIL_OPCODE_FDP2, channels = 0x3;
        break;
    case 35:
        dot = GEN4_CPIL_OPCODE_FDP3, channels = 0x7;
        break;
    case 36:
        dot = GEN4_CPIL_OPCODE_FDP4, channels = 0xF;
        break;
    default:
        return kUnsupported;
    }
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int parts = a.Parts();
    const SShaderSourceRegisterToken& source = instruction.GetSourceRegister(0);
    const SRegisters work = a.Row(kDestinationRow + 1, 0);

    RETVAL result = a.LoadSource(0, SShaderWriteMask(static_cast<unsigned char>(channels)));
    // v.v into D(1).
    if (Succeeded(result))
    {
        CGen4CPALUInstruction* product = nullptr;
        result = a.Alu(dot, 1, false, product);
        if (Succeeded(result))
        {
            product->SetRegDestination(0, 0, t.D(1, 0));
            product->SetRegSource(0, 0, t.S(0, 0));
            product->SetRegSource(1, 0, t.S(0, 0));
            product->SetRegSourceSwizzle(0, source.GetSwizzle());
            product->SetRegSourceSwizzle(1, source.GetSwizzle());
            product->SetPartialPrecisionEnable(a.PartialPrecision());
            result = a.Append(product);
        }
    }
    if (Succeeded(result) && parts >= 2)
    {
        for (unsigned int k = 1; k < parts && Succeeded(result); ++k)
        {
            CGen4InitInstruction* init = nullptr;
            result = CGen4InitInstruction::Create(Platform(), GEN4_INITIL_OPCODE_REGISTER, 1, init);
            if (Succeeded(result))
            {
                init->SetRegDestination(0, 0, work.reg[k]);
                result = a.Append(init);
            }
        }
        if (Succeeded(result))
        {
            result = a.Join(work, parts);
        }
    }
    // 1/sqrt(v.v) into D(1).x.
    if (Succeeded(result))
    {
        CGen4CPALUInstruction* root = nullptr;
        result = a.Math(GEN4_CPIL_OPCODE_FRSQ, parts, false, root);
        if (Succeeded(result))
        {
            for (unsigned int k = 0; k < parts && k < root->GetDestinationRegSize(0); ++k)
            {
                root->SetRegDestination(0, k, work.reg[k]);
            }
            for (unsigned int k = 0; k < parts && k < root->GetSourceRegSize(0); ++k)
            {
                root->SetRegSource(0, k, work.reg[k]);
            }
            root->SetRegDestinationWriteMask(0, SShaderWriteMask(0x1));
            root->SetPartialPrecisionEnable(a.PartialPrecision());
            result = a.Append(root);
        }
    }
    if (Succeeded(result) && parts >= 2)
    {
        result = a.Split(work, parts);
    }
    if (Succeeded(result))
    {
        result = a.LoadDestination();
    }
    if (Succeeded(result) && a.Predicated())
    {
        result = a.PredicateToFlag();
    }
    // The modified source times the reciprocal length, under the instruction's predicate,
    // saturation and write mask.
    if (Succeeded(result))
    {
        CGen4CPALUInstruction* multiply = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_FMUL, 1, a.Predicated(), multiply);
        if (Succeeded(result))
        {
            multiply->SetRegDestination(0, 0, t.D(0, 0));
            multiply->SetRegSource(0, 0, t.S(0, 0));
            multiply->SetRegSourceSwizzle(0, source.GetSwizzle());
            multiply->SetSourceNegate(0, source.GetNegateEnable());
            multiply->SetSourceAbsolute(0, source.GetAbsoluteEnable());
            multiply->SetRegSource(1, 0, t.D(1, 0));
            multiply->SetRegSourceSwizzle(1, SShaderSwizzle(0x00));
            result = a.Finish(multiply, a.Saturate());
        }
    }
    return Succeeded(result) ? a.Store() : result;
}
} // namespace GHAL3D
