// CGen4EUInstructionEncoder_Align16.cpp: the Align16 encoder, its factory and its variants.
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"

#include "GHAL3D/gen4/isa/Gen4VariantFactory.h"

#include "G4HDL/EUValueHelpers.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr uint32_t kDirectVerticalStrideCode = 3;   // 4
constexpr uint32_t kIndirectVerticalStrideCode = 4; // 8

// Bit 4 of the byte sub-register: which 16-byte half of the register.
uint32_t HalfOf(EU_REGISTER_TYPE type, unsigned int sub)
{
    return (SubRegisterNumber(type, sub) >> 4) & 1u;
}

// Byte offset in 16-byte units, rounding toward zero (-17 gives -1).
uint32_t OwordOffset(int imm)
{
    return static_cast<uint32_t>(imm / 16);
}
} // namespace

RETVAL CGen4EUInstructionEncoder_Align16::Create(PLATFORM platform,
                                                 CGen4EUInstructionEncoder_Align16*& out)
{
    return CreateGen4Variant<CGen4_0EUInstructionEncoder_Align16,
                             CGen5_75EUInstructionEncoder_Align16>(platform, out);
}

void CGen4EUInstructionEncoder_Align16::Init()
{
    m_Instruction.DW[0] = 0x0080017E; // nop, Align16, execution size 16
    m_Instruction.DW[1] = 0x000F0000; // write mask xyzw
    m_Instruction.DW[2] = 0x000E0004; // swizzle xyzw
    m_Instruction.DW[3] = 0x000E0004;
}

void CGen4EUInstructionEncoder_Align16::InitSend()
{
    m_Instruction.DW[0] = 0x00000131; // send, Align16, execution size 1
    m_Instruction.DW[1] = 0x000F0421; // GRF operands of type ud, write mask xyzw
    m_Instruction.DW[2] = 0x000E0004;
    m_Instruction.DW[3] = 0;
}

void CGen4EUInstructionEncoder_Align16::EncodeGen6SendMove(unsigned int, unsigned int, unsigned int,
                                                           unsigned int, EU_REGISTER_TYPE, bool,
                                                           bool, unsigned int, EU_CHANNEL*)
{
}

void CGen4EUInstructionEncoder_Align16::SetSendSrc0NoMove(unsigned int, EU_REGISTER_TYPE type)
{
    SetSrcFileAndType(0, EU_REGISTER_FILE_ARF, type);
    Set(EU_FIELD_SRC_VERTICAL_STRIDE, kDirectVerticalStrideCode);
    Set(EU_FIELD_SRC_REGISTER_NUMBER, 0);
    Set(EU_FIELD_SRC_ADDRESS_MODE, 0);
    Set(EU_FIELD_SRC_HALF, 0);
}

RETVAL CGen4EUInstructionEncoder_Align16::Initialize()
{
    Init();
    return 1;
}

void CGen4EUInstructionEncoder_Align16::SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16 control)
{
    Set(EU_FIELD_PREDICATE_CONTROL, control);
}

void CGen4EUInstructionEncoder_Align16::SetDst(EU_REGISTER_FILE file, unsigned int reg,
                                               unsigned int sub, EU_REGISTER_TYPE type)
{
    SetDstRegisterFile(file);
    SetDstRegisterType(type);
    Set(EU_FIELD_DST_REGISTER_NUMBER, reg);
    Set(EU_FIELD_DST_ADDRESS_MODE, 0);
    Set(EU_FIELD_DST_HALF, HalfOf(type, sub));
}

void CGen4EUInstructionEncoder_Align16::SetIndirectDst(EU_REGISTER_FILE file, unsigned int addrSub,
                                                       int imm, EU_REGISTER_TYPE type)
{
    SetDstRegisterFile(file);
    SetDstRegisterType(type);
    Set(EU_FIELD_DST_ADDRESS_IMMEDIATE16, OwordOffset(imm));
    Set(EU_FIELD_DST_ADDRESS_SUBREGISTER, addrSub);
    Set(EU_FIELD_DST_ADDRESS_MODE, 1);
}

void CGen4EUInstructionEncoder_Align16::SetDstWriteMask(bool x, bool y, bool z, bool w)
{
    Set(EU_FIELD_DST_WRITE_MASK, (x ? 1u : 0u) | (y ? 2u : 0u) | (z ? 4u : 0u) | (w ? 8u : 0u));
}

void CGen4EUInstructionEncoder_Align16::SetSrc(unsigned int i, EU_REGISTER_FILE file,
                                               unsigned int reg, unsigned int sub,
                                               EU_REGISTER_TYPE type)
{
    if (i > 1)
    {
        return;
    }
    SetSrcFileAndType(i, file, type);
    Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, i), kDirectVerticalStrideCode);
    Set(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, i), reg);
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, i), 0);
    Set(EUSourceField(EU_FIELD_SRC_HALF, i), HalfOf(type, sub));
}

void CGen4EUInstructionEncoder_Align16::SetIndirectSrc(unsigned int i, EU_REGISTER_FILE file,
                                                       unsigned int addrSub, int imm,
                                                       EU_REGISTER_TYPE type)
{
    if (i > 1)
    {
        return;
    }
    SetSrcFileAndType(i, file, type);
    Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, i), kIndirectVerticalStrideCode);
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_IMMEDIATE16, i), OwordOffset(imm));
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_SUBREGISTER, i), addrSub);
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, i), 1);
}

void CGen4EUInstructionEncoder_Align16::SetSrcRegion(unsigned int i, unsigned int verticalStride)
{
    unsigned int code;
    if (i <= 1 && VerticalStrideCode(verticalStride, code))
    {
        Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, i), code);
    }
}

void CGen4EUInstructionEncoder_Align16::SetIndirectSrcRegion(unsigned int i,
                                                             unsigned int verticalStride)
{
    SetSrcRegion(i, verticalStride);
}

void CGen4EUInstructionEncoder_Align16::SetSrcSwizzle(unsigned int i, EU_CHANNEL x, EU_CHANNEL y,
                                                      EU_CHANNEL z, EU_CHANNEL w)
{
    if (i > 1)
    {
        return;
    }
    Set(EUSourceField(EU_FIELD_SRC_SWIZZLE_XY, i), (x & 3u) | (y & 3u) << 2);
    Set(EUSourceField(EU_FIELD_SRC_SWIZZLE_ZW, i), (z & 3u) | (w & 3u) << 2);
}

void CGen4_0EUInstructionEncoder_Align16::SetMessageDstRegisterNumber(unsigned int reg)
{
    WriteMessageRegister(reg);
}

void CGen4_0EUInstructionEncoder_Align16::SetSharedFunctionID(unsigned int) {}

void CGen4_0EUInstructionEncoder_Align16::SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE)
{
}

void CGen5_75EUInstructionEncoder_Align16::SetMessageDstRegisterNumber(unsigned int reg)
{
    WriteMessageRegister(reg);
}

void CGen5_75EUInstructionEncoder_Align16::SetSharedFunctionID(unsigned int id)
{
    WriteSharedFunctionID(id);
}

void CGen5_75EUInstructionEncoder_Align16::SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE)
{
    WriteSharedFunctionID(4);
}
} // namespace GHAL3D
