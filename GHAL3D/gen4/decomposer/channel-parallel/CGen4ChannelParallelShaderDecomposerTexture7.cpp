// CGen4ChannelParallelShaderDecomposerTexture7.cpp: the texel loads, samples and gradient
// samples of the family-7 channel-parallel decomposer. Each IR sampling opcode selects a
// message form: where the level of detail and the comparison reference travel (both in the
// parameter vector S(1), the level in every channel and the reference over x), and whether the
// coordinates are divided by w first. The message reads the address through a swizzle widened
// by resource type, and under a workaround the array index of an array resource is clamped to
// the last slice the sampler can address.
#include <initializer_list>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelSampleFrame.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
using namespace cparith;

namespace
{
// Workaround byte and bit: array indices above the last addressable slice are clamped to it.
constexpr unsigned int kArrayClampWaByte = 22;
constexpr unsigned int kArrayClampWaMask = 0x1;
constexpr float kLastArraySlice = 511.0f;
constexpr unsigned int kCubeFaces = 6;

// Where the level of detail of a form comes from.
enum ELevel
{
    kNoLevel,      // the texel load: its level rides in the address's w
    kLevelZero,    // the immediate 0
    kLevelAddress, // the address, channel of its swizzle's w selector
    kLevelSource3, // source 3, channel of its swizzle's x selector
};

struct SForm
{
    GEN4_CPIL_OPCODE message;
    unsigned int reference; // the IR source of the comparison reference; 0 for none
    bool projective;
    ELevel level;
};

// The form of an IR sampling opcode; false for one this handler does not take.
bool FormOf(unsigned int op, SForm& form)
{
    switch (op)
    {
    case 106:
        form = {GEN4_CPIL_OPCODE_GEN6_LOAD, 0, false, kNoLevel};
        return true;
    case 110:
        form = {GEN4_CPIL_OPCODE_GEN6_SAMPLE_L, 0, false, kLevelAddress};
        return true;
    case 113:
        form = {GEN4_CPIL_OPCODE_GEN6_SAMPLE_C, 3, false, kLevelZero};
        return true;
    case 115:
        form = {GEN4_CPIL_OPCODE_GEN6_SAMPLE_C, 3, false, kLevelAddress};
        return true;
    case 118:
        form = {GEN4_CPIL_OPCODE_GEN6_SAMPLE_L, 0, true, kLevelSource3};
        return true;
    case 120:
        form = {GEN4_CPIL_OPCODE_GEN6_SAMPLE_C, 4, true, kLevelSource3};
        return true;
    default:
        return false;
    }
}

// The address swizzle the message reads, widened by resource type: the coordinates a type has
// and the last of them repeated.
SShaderSwizzle Widened(unsigned int type, SShaderSwizzle swizzle)
{
    const uint32_t x = static_cast<uint32_t>(swizzle[0]) & 3u;
    const uint32_t y = static_cast<uint32_t>(swizzle[1]) & 3u;
    const uint32_t z = static_cast<uint32_t>(swizzle[2]) & 3u;
    switch (type)
    {
    case 1:
    case 2:
    case 3:
        return SShaderSwizzle(x | y << 2 | y << 4 | y << 6);
    case 4:
    case 5:
        return SShaderSwizzle(x | y << 2 | z << 4 | z << 6);
    default:
        return swizzle;
    }
}

// The channel holding the array index of an array resource (y for a one-dimensional array, z
// for a two-dimensional one); 0 for another type.
unsigned int ArrayIndexChannel(unsigned int type)
{
    return type == 3 ? 0x2u : type == 5 ? 0x4u : 0u;
}

// The array-index clamp on the loaded address S(0): F(0) = S(0) < 511.0, then S(0) = F(0) ?
// S(0) : 511.0 on the index channel alone, so that the register's own y or z never exceeds the
// last slice. 2 with nothing emitted for a type without an array index.
RETVAL ArrayClamp(const CFrame& a, unsigned int type)
{
    const unsigned int channel = ArrayIndexChannel(type);
    if (channel == 0)
    {
        return kUnsupported;
    }
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    CGen4CPComparisonInstruction* less = nullptr;
    RETVAL result = a.Compare(GEN4_CPIL_OPCODE_FCMP_I, SHADER_COMPARISON_LT, 0, less);
    if (!Succeeded(result))
    {
        return result;
    }
    less->SetRegSource(0, 0, t.S(0, 0));
    less->SetImmSourceValue(0, kLastArraySlice);
    result = a.Append(less);
    CGen4CPALUInstruction* select = nullptr;
    if (Succeeded(result))
    {
        result = a.Alu(GEN4_CPIL_OPCODE_FSEL_I, a.Parts(), false, select);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    SetRowDestination(*select, a, 0);
    SetRowSource(*select, 0, a, 0);
    select->SetFlagSource(0, t.F(0));
    select->SetImmSourceValue(0, kLastArraySlice);
    select->SetRegDestinationWriteMask(0, SShaderWriteMask(channel));
    return a.Append(select);
}

// A float move into row `row` under `mask` from row `from` through `swizzle`, of size `size`
// (1 or R), with IR source `modifiers`' negate and absolute when it is not negative.
RETVAL RowMove(const CFrame& a, unsigned int size, unsigned int row, unsigned int mask,
               unsigned int from, SShaderSwizzle swizzle, int modifiers = -1)
{
    CGen4CPALUInstruction* move = nullptr;
    const RETVAL result = a.Alu(GEN4_CPIL_OPCODE_FMOV, size, false, move);
    if (!Succeeded(result))
    {
        return result;
    }
    SetRowDestination(*move, a, row);
    SetRowSource(*move, 0, a, from);
    if (modifiers >= 0)
    {
        a.SetSourceModifiers(*move, 0, static_cast<unsigned int>(modifiers));
    }
    move->SetRegSourceSwizzle(0, swizzle);
    move->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
    return a.Append(move);
}

// The message's fields every form shares: destination D(1), offsets, address modifiers,
// resource, sampler and partial precision.
void SetMessageFields(CGen4CPSampleInstruction& message, const CFrame& a, const long offsets[3],
                      unsigned int sampler)
{
    const SShaderSourceRegisterToken& address = a.Instruction().GetSourceRegister(0);
    SetRowDestination(message, a, kDestinationRow + 1);
    message.SetAddressOffsetImmediate(offsets[0], offsets[1], offsets[2]);
    message.SetAddressNegate(address.GetNegateEnable());
    message.SetAddressAbsolute(address.GetAbsoluteEnable());
    message.SetResourceIndex(a.Instruction().GetSourceRegister(1).GetNumber());
    message.SetSamplerIndex(sampler);
    message.SetPartialPrecisionEnable(a.PartialPrecision());
}

// The message appended and D(1) split after it, the answer copied into D(0), the store.
RETVAL SendAndDeliver(CGen4ChannelParallelShaderDecomposer& cp, const CFrame& a,
                      CGen4CPSampleInstruction* message)
{
    RETVAL result = a.Append(message);
    if (Succeeded(result) && a.Parts() >= 2)
    {
        result = a.Split(a.Row(kDestinationRow + 1, 0), a.Parts());
    }
    if (Succeeded(result))
    {
        result = ResultCopy(cp, a);
    }
    return Succeeded(result) ? a.Store() : result;
}

// The join of D(1) before a message whose answer keeps old channels of a two-part value.
RETVAL DestinationJoin(const CFrame& a)
{
    return a.Parts() >= 2 && a.Partial() ? a.Join(a.Row(kDestinationRow + 1, 0), a.Parts()) : 1;
}

// A flow-control instruction of R parts, reading F(0) when `flag`.
RETVAL Block(CGen4ChannelParallelShaderDecomposer& cp, const CFrame& a, GEN4_COMMONIL_OPCODE opcode,
             bool flag)
{
    CGen4CommonFlowControlInstruction* flow = nullptr;
    const RETVAL result = CGen4CommonFlowControlInstruction::Create(
        cp.Platform(), opcode, cp.GetExecutionSize(), a.Parts(), flow);
    if (!Succeeded(result))
    {
        return result;
    }
    if (flag)
    {
        flow->SetFlagSource(0, a.Table().F(0));
    }
    return a.Append(flow);
}
} // namespace

RETVAL CGen5_75ChannelParallelShaderDecomposer::ClampArrayIndexWA(
    CGen4LIRInstructionList* list, SHADER_RESOURCE_TYPE type,
    const SShaderSourceRegisterToken& /*address*/)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CShaderInstruction none;
    const CFrame a(*this, none, *list);
    return ArrayClamp(a, static_cast<unsigned int>(type));
}

RETVAL CGen5_75ChannelParallelShaderDecomposer::DecomposeSampleInstruction(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int op = instruction.GetHeader().GetOpcode();
    const bool texelLoad = op == 106;
    const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
    const unsigned int sampler = texelLoad ? 0 : instruction.GetSourceRegister(2).GetNumber();
    if (resource >= kResourceLimit || sampler >= kSamplerLimit)
    {
        return kUnsupported;
    }
    const unsigned int type = GetShaderResourceType(resource);
    long offsets[3];
    SForm form;
    if (!SampleOffsets(type, instruction, offsets) || !FormOf(op, form))
    {
        return kUnsupported;
    }
    const SShaderSourceRegisterToken& address = instruction.GetSourceRegister(0);
    const SShaderSwizzle widened =
        texelLoad ? address.GetSwizzle() : Widened(type, address.GetSwizzle());
    const bool cube = type == kCubeResource;
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int parts = a.Parts();
    const SShaderWriteMask all(kAllChannels);

    RETVAL result = a.LoadDestination();
    if (Succeeded(result))
    {
        result = a.LoadSource(0, all);
    }
    if (Succeeded(result) && form.reference != 0)
    {
        result = a.LoadSource(form.reference, all);
    }
    unsigned int zeroed = 0;
    if (Succeeded(result) && texelLoad)
    {
        if (!ZeroedChannels(type, GhalWaBit(GlobalData(), kTexelLoadWaByte, kTexelLoadWaMask),
                            zeroed))
        {
            return kUnsupported;
        }
        result = ZeroAddressChannels(a, address.GetSwizzle(), zeroed);
    }
    else if (Succeeded(result) && form.level == kLevelZero)
    {
        CGen4CPALUInstruction* zero = nullptr;
        result = a.Alu(GEN4_CPIL_OPCODE_MOV_I, 1, false, zero);
        if (Succeeded(result))
        {
            zero->SetRegDestination(0, 0, t.S(1, 0));
            zero->SetImmSourceValue(0, kZero);
            result = a.Append(zero);
        }
    }
    else if (Succeeded(result))
    {
        // The level in all four channels of the parameter vector, with its source's modifiers.
        const unsigned int source = form.level == kLevelAddress ? 0 : 3;
        const SShaderSwizzle selector = ReplicatedSelector(
            instruction.GetSourceRegister(source).GetSwizzle(), source == 0 ? 3 : 0);
        result = a.LoadSource(source, all);
        if (Succeeded(result))
        {
            result = RowMove(a, 1, 1, kAllChannels, source, selector, static_cast<int>(source));
        }
    }
    if (Succeeded(result) && cube)
    {
        result = CubeMapTextureCoordinates(instruction, form.projective, list);
    }
    // Projective forms: 1/w into the address's w, the coordinates (not an array index) and the
    // reference multiplied by it. A cube without a reference takes no divide: its scaling to a
    // major magnitude of 1 leaves the direction unchanged by a common factor.
    const bool divided = form.projective && !(cube && form.reference == 0);
    if (Succeeded(result) && divided)
    {
        const SRegisters s0 = a.Row(0, 0);
        if (parts >= 2)
        {
            result = a.Join(s0, parts);
        }
        CGen4CPALUInstruction* reciprocal = nullptr;
        if (Succeeded(result))
        {
            result = a.Math(GEN4_CPIL_OPCODE_FRCP, parts, false, reciprocal);
        }
        if (Succeeded(result))
        {
            SetRowDestination(*reciprocal, a, 0);
            SetRowSource(*reciprocal, 0, a, 0);
            reciprocal->SetRegDestinationWriteMask(0, SShaderWriteMask(0x8));
            // The cube scaling left the direction in order, its w the address's w.
            reciprocal->SetRegSourceSwizzle(0, cube ? SShaderSwizzle() : address.GetSwizzle());
            result = a.Append(reciprocal);
        }
        if (Succeeded(result) && parts >= 2)
        {
            result = a.Split(s0, parts);
        }
        if (Succeeded(result) && !cube)
        {
            const unsigned int mask = type <= 3 ? 0x1u : type <= 5 ? 0x3u : 0x7u;
            CGen4CPALUInstruction* multiply = nullptr;
            result = a.Alu(GEN4_CPIL_OPCODE_FMUL, 1, false, multiply);
            if (Succeeded(result))
            {
                multiply->SetRegDestination(0, 0, t.S(0, 0));
                multiply->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
                multiply->SetRegSource(0, 0, t.S(0, 0));
                multiply->SetRegSourceSwizzle(0, address.GetSwizzle());
                multiply->SetRegSource(1, 0, t.S(0, 0));
                multiply->SetRegSourceSwizzle(1, SShaderSwizzle(0xFF));
                result = a.Append(multiply);
            }
        }
        if (Succeeded(result) && form.reference == 4)
        {
            CGen4CPALUInstruction* multiply = nullptr;
            result = a.Alu(GEN4_CPIL_OPCODE_FMUL, parts, false, multiply);
            if (Succeeded(result))
            {
                SetRowDestination(*multiply, a, 4);
                SetRowSource(*multiply, 0, a, 4);
                SetRowSource(*multiply, 1, a, 0);
                multiply->SetRegDestinationWriteMask(0, SShaderWriteMask(0x1));
                multiply->SetRegSourceSwizzle(0, instruction.GetSourceRegister(4).GetSwizzle());
                multiply->SetRegSourceSwizzle(1, SShaderSwizzle(0xFF));
                result = a.Append(multiply);
            }
        }
    }
    // The reference over x of the parameter vector, with its modifiers; the divided one stands
    // in channel x.
    if (Succeeded(result) && form.reference != 0)
    {
        const SShaderSwizzle selector =
            divided && form.reference == 4
                ? SShaderSwizzle(0x00)
                : ReplicatedSelector(instruction.GetSourceRegister(form.reference).GetSwizzle(), 0);
        result =
            RowMove(a, parts, 1, 0x1, form.reference, selector, static_cast<int>(form.reference));
    }
    if (Succeeded(result))
    {
        result = DestinationJoin(a);
    }
    if (Succeeded(result) && ArrayIndexChannel(type) != 0 &&
        GhalWaBit(GlobalData(), kArrayClampWaByte, kArrayClampWaMask))
    {
        result = ArrayClamp(a, type);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPSampleInstruction* message = nullptr;
    result = CGen4CPSampleInstruction::Create(Platform(), form.message, GetExecutionSize(), parts,
                                              message);
    if (!Succeeded(result))
    {
        return result;
    }
    SetMessageFields(*message, a, offsets, sampler);
    message->SetRegSource(0, 0, t.S(0, 0));
    message->SetRegSourceSwizzle(0, cube || form.projective || zeroed != 0 ? SShaderSwizzle()
                                                                           : widened);
    unsigned int header = 1;
    if (!texelLoad)
    {
        SetRowSource(*message, 1, a, 1);
        header = 2;
    }
    SetHeaderSource(*message, header, a);
    return SendAndDeliver(*this, a, message);
}

RETVAL CGen5_75ChannelParallelShaderDecomposer::DecomposeSampleInstructionSimd8(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    return DecomposeSampleInstruction(instruction, list);
}

RETVAL CGen5_75ChannelParallelShaderDecomposer::DecomposeSampleInstructionGradient(
    const CShaderInstruction& instruction, CGen4LIRInstructionList* list)
{
    if (list == nullptr || ChannelParallelSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
    const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
    if (resource >= kResourceLimit || sampler >= kSamplerLimit)
    {
        return kUnsupported;
    }
    const unsigned int type = GetShaderResourceType(resource);
    long offsets[3];
    const bool cube = type == kCubeResource;
    // A cube needs the scratch rows of the face computation; without them they would name the
    // payload header.
    if (!SampleOffsets(type, instruction, offsets) || (cube && !HasCubeMapGradientRows()))
    {
        return kUnsupported;
    }
    const bool volume = type == 6;
    const CFrame a(*this, instruction, *list);
    const CGen4ChannelParallelShaderSymbolTable& t = a.Table();
    const unsigned int parts = a.Parts();
    const SShaderWriteMask all(kAllChannels);
    const SShaderSwizzle ddx = instruction.GetSourceRegister(3).GetSwizzle();
    const SShaderSwizzle ddy = instruction.GetSourceRegister(4).GetSwizzle();
    // (sx, sx, sy, sy) of a derivative's selectors: its x and y over the packed channel pairs.
    const auto paired = [](SShaderSwizzle s)
    {
        const uint32_t x = static_cast<uint32_t>(s[0]) & 3u;
        const uint32_t y = static_cast<uint32_t>(s[1]) & 3u;
        return SShaderSwizzle(x | x << 2 | y << 4 | y << 6);
    };

    RETVAL result = a.LoadDestination();
    for (unsigned int i : {0u, 3u, 4u})
    {
        if (Succeeded(result))
        {
            result = a.LoadSource(i, all);
        }
    }
    if (Succeeded(result) && cube)
    {
        result = CubeMapGradientTextureCoordinates(instruction, list);
        // One conditional block a face: its derivatives where S(5).x names it.
        for (unsigned int f = 0; f < kCubeFaces && Succeeded(result); ++f)
        {
            CGen4CPComparisonInstruction* compare = nullptr;
            result = a.Compare(GEN4_CPIL_OPCODE_UCMP_I, SHADER_COMPARISON_EQ, 0, compare);
            if (Succeeded(result))
            {
                compare->SetPartialPrecisionEnable(false);
                compare->SetRegSource(0, 0, t.S(5, 0));
                compare->SetRegSourceSwizzle(0, SShaderSwizzle(0x00));
                compare->SetImmSourceValue(0, f);
                result = a.Append(compare);
            }
            if (Succeeded(result))
            {
                result = Block(*this, a, GEN4_COMMONIL_OPCODE_IF_F, true);
            }
            if (Succeeded(result))
            {
                SCubeMapDerivatives record = CubeMapFace(f);
                result = ComputeSecondDerivatives(record, list);
            }
            if (Succeeded(result))
            {
                result = Block(*this, a, GEN4_COMMONIL_OPCODE_ENDIF, false);
            }
        }
        // The face number as the array slice of the message.
        if (Succeeded(result))
        {
            CGen4CPALUInstruction* convert = nullptr;
            result = a.Alu(GEN4_CPIL_OPCODE_ITOF, 1, false, convert);
            if (Succeeded(result))
            {
                convert->SetRegDestination(0, 0, t.S(2, 0));
                convert->SetRegDestinationWriteMask(0, SShaderWriteMask(0x4));
                convert->SetRegSource(0, 0, t.S(5, 0));
                convert->SetRegSourceSwizzle(0, SShaderSwizzle(0x00));
                result = a.Append(convert);
            }
        }
        // ds/dx, dt/dx into x and z, ds/dy, dt/dy into y and w of S(6).
        if (Succeeded(result))
        {
            result = RowMove(a, parts, 6, 0x5, 6, SShaderSwizzle(0x50));
        }
        if (Succeeded(result))
        {
            result = RowMove(a, parts, 6, 0xA, 7, SShaderSwizzle(0x50));
        }
    }
    else
    {
        // The third-coordinate derivatives first (ddx.z in x, z and w, ddy.z in y): the
        // packing below overwrites ddx's register.
        if (Succeeded(result) && volume)
        {
            result = RowMove(a, 1, 5, kAllChannels, 3, ReplicatedSelector(ddx, 2));
        }
        if (Succeeded(result) && volume)
        {
            result = RowMove(a, 1, 5, 0x2, 4, ReplicatedSelector(ddy, 2));
        }
        // ddx.x, ddy.x, ddx.y, ddy.y; ddx stays where it is when already so placed.
        const bool ddxPlaced = ddx[0] == SHADER_CHANNEL_X && ddx[1] == SHADER_CHANNEL_Z;
        if (Succeeded(result) && !ddxPlaced)
        {
            result = RowMove(a, parts, 3, 0x5, 3, paired(ddx));
        }
        if (Succeeded(result))
        {
            result = RowMove(a, 1, 3, 0xA, 4, paired(ddy));
        }
    }
    if (Succeeded(result))
    {
        result = DestinationJoin(a);
    }
    if (Succeeded(result) && ArrayIndexChannel(type) != 0 &&
        GhalWaBit(GlobalData(), kArrayClampWaByte, kArrayClampWaMask))
    {
        result = ArrayClamp(a, type);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CPSampleInstruction* message = nullptr;
    result = CGen4CPSampleInstruction::Create(
        Platform(), volume ? GEN4_CPIL_OPCODE_GEN6_SAMPLE_G : GEN4_CPIL_OPCODE_GEN6_SAMPLE_D,
        GetExecutionSize(), parts, message);
    if (!Succeeded(result))
    {
        return result;
    }
    SetMessageFields(*message, a, offsets, sampler);
    SetRowSource(*message, 0, a, cube ? 2 : 0);
    message->SetRegSourceSwizzle(0, cube ? SShaderSwizzle()
                                         : instruction.GetSourceRegister(0).GetSwizzle());
    SetRowSource(*message, 1, a, cube ? 6 : 3);
    unsigned int header = 2;
    if (volume)
    {
        SetRowSource(*message, 2, a, 5);
        header = 3;
    }
    SetHeaderSource(*message, header, a);
    return SendAndDeliver(*this, a, message);
}
} // namespace GHAL3D
