// CGen4EUInstructionEncoder_Align1.cpp: the Align1 encoder, its factory and its variants.
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"

#include "GHAL3D/gen4/isa/Gen4VariantFactory.h"

#include "G4HDL/EUValueHelpers.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Default source region byte (bits 87:80 of the source) by execution-size code.
uint32_t DefaultRegionByte(uint32_t executionSizeCode)
{
    switch (executionSizeCode)
    {
    case 1:
        return 0x45; // <2;2,1>
    case 2:
        return 0x69; // <4;4,1>
    case 3:
    case 4:
    case 5:
        return 0x8D; // <8;8,1>
    default:
        return 0x00; // <0;1,0>
    }
}

constexpr uint32_t kIndirectRegionByte = 0x69; // <4;4,1>
constexpr uint32_t kVerticalStrideVxH = 15;
} // namespace

RETVAL CGen4EUInstructionEncoder_Align1::Create(PLATFORM platform,
                                                CGen4EUInstructionEncoder_Align1*& out)
{
    return CreateGen4Variant<CGen4_0EUInstructionEncoder_Align1,
                             CGen5_75EUInstructionEncoder_Align1>(platform, out);
}

void CGen4EUInstructionEncoder_Align1::Init()
{
    m_Instruction.DW[0] = EU_OPCODE_NOP;
    m_Instruction.DW[1] = 0;
    m_Instruction.DW[2] = 0;
    m_Instruction.DW[3] = 0;
}

void CGen4EUInstructionEncoder_Align1::InitSend()
{
    m_Instruction.DW[0] = EU_OPCODE_SEND;
    m_Instruction.DW[1] = 0x0421; // GRF destination and sources, type ud
    m_Instruction.DW[2] = 0;
    m_Instruction.DW[3] = 0;
}

void CGen4EUInstructionEncoder_Align1::EncodeGen6SendMove(unsigned int, unsigned int, unsigned int,
                                                          unsigned int, EU_REGISTER_TYPE, bool,
                                                          bool, unsigned int*)
{
}

void CGen4EUInstructionEncoder_Align1::SetSendSrc0NoMove(unsigned int, EU_REGISTER_TYPE type)
{
    SetSrcFileAndType(0, EU_REGISTER_FILE_ARF, type);
    SetDefaultSrcRegion(0);
    Set(EU_FIELD_SRC_REGISTER_NUMBER, 0);
    Set(EU_FIELD_SRC_ADDRESS_MODE, 0);
    Set(EU_FIELD_SRC_SUBREGISTER, 0);
}

RETVAL CGen4EUInstructionEncoder_Align1::Initialize()
{
    Init();
    return 1;
}

void CGen4EUInstructionEncoder_Align1::SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1 control)
{
    Set(EU_FIELD_PREDICATE_CONTROL, control);
}

void CGen4EUInstructionEncoder_Align1::SetDst(EU_REGISTER_FILE file, unsigned int reg,
                                              unsigned int sub, EU_REGISTER_TYPE type)
{
    SetDstRegisterFile(file);
    SetDstRegisterType(type);
    Set(EU_FIELD_DST_REGISTER_NUMBER, reg);
    Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    Set(EU_FIELD_DST_ADDRESS_MODE, 0);
    Set(EU_FIELD_DST_SUBREGISTER, SubRegisterNumber(type, sub));
}

void CGen4EUInstructionEncoder_Align1::SetIndirectDst(EU_REGISTER_FILE file, unsigned int addrSub,
                                                      int imm, EU_REGISTER_TYPE type)
{
    SetDstRegisterFile(file);
    SetDstRegisterType(type);
    Set(EU_FIELD_DST_ADDRESS_IMMEDIATE, static_cast<uint32_t>(imm));
    Set(EU_FIELD_DST_ADDRESS_SUBREGISTER, addrSub);
    Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    Set(EU_FIELD_DST_ADDRESS_MODE, 1);
}

void CGen4EUInstructionEncoder_Align1::SetDstRegion(unsigned int horizontalStride)
{
    unsigned int code;
    if (HorizontalStrideCode(horizontalStride, code))
    {
        Set(EU_FIELD_DST_HORIZONTAL_STRIDE, code);
    }
}

void CGen4EUInstructionEncoder_Align1::SetIndirectDstRegion(unsigned int horizontalStride)
{
    SetDstRegion(horizontalStride);
}

void CGen4EUInstructionEncoder_Align1::SetDefaultSrcRegion(unsigned int i)
{
    Set(EUSourceField(EU_FIELD_SRC_REGION, i), DefaultRegionByte(Get(EU_FIELD_EXECUTION_SIZE)));
    m_Instruction.SetBit(EU_FIELD_SRC_VERTICAL_STRIDE.Hi + 32 * i, false);
}

void CGen4EUInstructionEncoder_Align1::SetSrc(unsigned int i, EU_REGISTER_FILE file,
                                              unsigned int reg, unsigned int sub,
                                              EU_REGISTER_TYPE type)
{
    if (i > 1)
    {
        return;
    }
    SetSrcFileAndType(i, file, type);
    SetDefaultSrcRegion(i);
    Set(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, i), reg);
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, i), 0);
    Set(EUSourceField(EU_FIELD_SRC_SUBREGISTER, i), SubRegisterNumber(type, sub));
}

void CGen4EUInstructionEncoder_Align1::SetIndirectSrc(unsigned int i, EU_REGISTER_FILE file,
                                                      unsigned int addrSub, int imm,
                                                      EU_REGISTER_TYPE type)
{
    if (i > 1)
    {
        return;
    }
    SetSrcFileAndType(i, file, type);
    Set(EUSourceField(EU_FIELD_SRC_REGION, i), kIndirectRegionByte);
    m_Instruction.SetBit(EU_FIELD_SRC_VERTICAL_STRIDE.Hi + 32 * i, false);
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_IMMEDIATE, i), static_cast<uint32_t>(imm));
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_SUBREGISTER, i), addrSub);
    Set(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, i), 1);
}

void CGen4EUInstructionEncoder_Align1::SetSrcRegion(unsigned int i, unsigned int verticalStride,
                                                    unsigned int width,
                                                    unsigned int horizontalStride)
{
    if (i > 1)
    {
        return;
    }
    unsigned int code;
    if (VerticalStrideCode(verticalStride, code))
    {
        Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, i), code);
    }
    if (WidthCode(width, code))
    {
        Set(EUSourceField(EU_FIELD_SRC_WIDTH, i), code);
    }
    if (HorizontalStrideCode(horizontalStride, code))
    {
        Set(EUSourceField(EU_FIELD_SRC_HORIZONTAL_STRIDE, i), code);
    }
}

void CGen4EUInstructionEncoder_Align1::SetIndirectSrcRegion(unsigned int i,
                                                            unsigned int verticalStride,
                                                            unsigned int width,
                                                            unsigned int horizontalStride)
{
    SetSrcRegion(i, verticalStride, width, horizontalStride);
}

void CGen4EUInstructionEncoder_Align1::SetIndirectSrcRegion(unsigned int i, unsigned int width,
                                                            unsigned int horizontalStride)
{
    if (i > 1)
    {
        return;
    }
    Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, i), kVerticalStrideVxH);
    unsigned int code;
    if (WidthCode(width, code))
    {
        Set(EUSourceField(EU_FIELD_SRC_WIDTH, i), code);
    }
    if (HorizontalStrideCode(horizontalStride, code))
    {
        Set(EUSourceField(EU_FIELD_SRC_HORIZONTAL_STRIDE, i), code);
    }
}

void CGen4_0EUInstructionEncoder_Align1::SetMessageDstRegisterNumber(unsigned int reg)
{
    WriteMessageRegister(reg);
}

void CGen4_0EUInstructionEncoder_Align1::SetSharedFunctionID(unsigned int) {}

void CGen4_0EUInstructionEncoder_Align1::SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE) {}

void CGen5_75EUInstructionEncoder_Align1::SetMessageDstRegisterNumber(unsigned int reg)
{
    WriteMessageRegister(reg);
}

void CGen5_75EUInstructionEncoder_Align1::SetSharedFunctionID(unsigned int id)
{
    WriteSharedFunctionID(id);
}

void CGen5_75EUInstructionEncoder_Align1::SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE)
{
    WriteSharedFunctionID(4);
}
} // namespace GHAL3D
