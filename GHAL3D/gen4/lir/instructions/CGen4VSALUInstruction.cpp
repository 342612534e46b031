// CGen4VSALUInstruction.cpp: creation, layout, value-numbering key and conversion of the
// vertex-stage ALU instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

using namespace G4HDL;

namespace GHAL3D
{
// Turns a point size into fixed point and lets equal conversions be recognised by value numbering.
// The instruction is created for a family range and laid out by Initialize; Convert later appends
// its EU code through the context's encoder, stopping at the first append that fails. For value
// numbering, CreateHashKey copies the opcode and source operands into a packed key that is
// compared as raw bytes. One test, Fits, guards both the value-numbering answers and the filling
// of the key.
RETVAL SGen4VSALUValueNumberingHashKey::Create(SGen4VSALUValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, key);
}

bool SGen4VSALUValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    // The key has no field for immediates, so instructions differing only in one would look equal;
    // the two limits also keep the loops in CreateHashKey inside the key's arrays.
    return in.GetNumImmSources() == 0 && in.GetNumRawSources() <= kRawSources &&
           in.GetNumRegSources() <= kRegSources;
}

bool SGen4VSALUValueNumberingHashKey::operator==(const SGen4LIRValueNumberingHashKey& other) const
{
    // Packing leaves no padding bytes to upset the comparison. The other key must also be of this
    // type, since the full derived size is read from it.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int SGen4VSALUValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    // The sign gives a consistent order, not a numeric one: stored little-endian, 256 sorts before
    // 1 because its first byte is 0.
    return std::memcmp(this, &other, sizeof(*this));
}

CGen4VSALUInstruction::CGen4VSALUInstruction(GEN4_VSIL_OPCODE opcode, unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4VSALUInstruction::Create(PLATFORM platform, GEN4_VSIL_OPCODE opcode,
                                     unsigned int executionSize, CGen4VSALUInstruction*& out)
{
    return CreateForFamilies(platform, 3, 9, out,
                             [=] { return new CGen4VSALUInstruction(opcode, executionSize); });
}

RETVAL CGen4VSALUInstruction::Initialize()
{
    if (m_Opcode != GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED)
    {
        return 2;
    }
    SOperandLayout layout;
    layout.regSources = 1;
    layout.regDestinations = 1;
    return AllocateLayout(layout);
}

bool CGen4VSALUInstruction::SupportsLocalValueNumbering() const
{
    return SGen4VSALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

bool CGen4VSALUInstruction::SupportsGlobalValueNumbering() const
{
    return SGen4VSALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsGlobalValueNumbering();
}

RETVAL CGen4VSALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    SGen4VSALUValueNumberingHashKey* own = nullptr;
    // The typed pointer gives access to the fields after the header; they may be filled only once
    // this call has succeeded.
    const RETVAL made =
        CreateOwnHashKey(*this, SGen4VSALUValueNumberingHashKey::Fits(*this), key, own);
    if ((made & 1) == 0)
    {
        return made;
    }
    own->m_Opcode = m_Opcode;
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
        own->m_RegSourceComponents[i] = GetSourceComponent(i);
        // The flag is stored as exactly 0 or 1, so equal flags have equal bytes.
        own->m_RegSourceReplicateVector[i] = GetReplicateSourceVector(i) ? 1 : 0;
        own->m_RegSourceSwizzles[i] = GetRegSourceSwizzle(i).m_value;
    }
    return 1;
}

void CGen4VSALUInstruction::PrintCFG(CText&) const {}

void CGen4VSALUInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4VSALUInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    if (m_Opcode != GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED)
    {
        return 2;
    }
    return Convert_POINTSIZEFLOATTOFIXED(context);
}

RETVAL
CGen4VSALUInstruction::Convert_POINTSIZEFLOATTOFIXED(CGen4CodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align16* encoder = context.Align16Encoder();
    // All preconditions are tested before the first append, so a result of 2 leaves the stream
    // untouched. The opcode is tested again because this method can be called without going
    // through Convert.
    if (m_Opcode != GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED || encoder == nullptr ||
        context.GetStream() == nullptr || GetNumRegSources() < 1 || GetNumRegDestinations() < 1)
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align16& e = *encoder;
    // Later families write the product as a float and convert it with a move.
    const bool laterFamily = context.Platform().CoreFamily > 7;
    const unsigned int d = GetRegDestination(0, 0);
    const unsigned int s = GetRegSource(0, 0);
    const unsigned int mask = GetRegDestinationWriteMask(0).m_value;
    // The low two bits of the swizzle are its x selector and keep the table index within 0 to 3;
    // the result is replicated to all four channels of the mac source.
    const EU_CHANNEL c =
        static_cast<EU_CHANNEL>(g_cConvertSwizzle[GetRegSourceSwizzle(0).m_value & 3]);
    const auto begin = [&](EU_OPCODE opcode)
    {
        // Init must come first, so that fields set for the previous instruction do not carry over
        // into this one.
        e.Init();
        e.SetOpCode(opcode);
        e.SetExecutionSize(8);
    };
    const auto dst = [&](EU_REGISTER_TYPE type)
    {
        e.SetDst(EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(d),
                 context.GetPhysicalSubRegister(d), type);
        e.SetDstWriteMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    };
    const auto srcD = [&](EU_REGISTER_TYPE type)
    {
        // The steps after the mac work in place, reading back the register they are about to
        // overwrite.
        e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(d),
                 context.GetPhysicalSubRegister(d), type);
    };
    RETVAL result = 1;
    const auto emit = [&]
    {
        result = context.AddInstruction(e.GetInstructionPointer());
        return (result & 1) != 0;
    };

    // acc0 = 0.5
    begin(EU_OPCODE_MOV);
    // The mac adds the accumulator implicitly, so this move has to come directly before it. The
    // half makes the truncating conversion to integer round to the nearest eighth.
    e.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR, 0,
             EU_REGISTER_TYPE_F);
    e.SetSrcImmediate(0u, 0x3F000000u, EU_REGISTER_TYPE_F);
    if (!emit())
    {
        return result;
    }
    // D = S.cccc * 8.0 + acc0
    begin(EU_OPCODE_MAC);
    // For a size of 1.2, 1.2 * 8 + 0.5 is 10.1, which becomes 10, or 1.25 in eighths; without the
    // half, 9.6 would become 9.
    dst(laterFamily ? EU_REGISTER_TYPE_F : EU_REGISTER_TYPE_UD);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, context.GetPhysicalRegister(s),
             context.GetPhysicalSubRegister(s), EU_REGISTER_TYPE_F);
    e.SetSrcSwizzle(0, c, c, c, c);
    e.SetSrcImmediate(1u, 0x41000000u, EU_REGISTER_TYPE_F);
    if (!emit())
    {
        return result;
    }
    // The value in D is still a float here, and shifting its bits as an integer would give a
    // meaningless result, so the conversion must precede the shift.
    if (laterFamily)
    {
        begin(EU_OPCODE_MOV);
        dst(EU_REGISTER_TYPE_UD);
        srcD(EU_REGISTER_TYPE_F);
        if (!emit())
        {
            return result;
        }
    }
    // D = D << 8
    begin(EU_OPCODE_SHL);
    // Continuing the example, 10 << 8 is 0xA00: the fraction takes bits 8 to 10 and the whole part
    // starts at bit 11.
    dst(EU_REGISTER_TYPE_UD);
    srcD(EU_REGISTER_TYPE_UD);
    e.SetSrcImmediate(1u, 8u, EU_REGISTER_TYPE_UD);
    // The returned flag is not needed here, because the result is returned whether or not this
    // last append succeeds.
    emit();
    return result;
}
} // namespace GHAL3D
