// CGen4EUInstructionEncoder.cpp: header, operand-type and immediate setters shared by both
// access modes, and the later-generation hooks.
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder.h"

#include <cstring>

#include "tSTD/Numeric.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// The exponent of value when it is a power of two no larger than 1 << maxLog.
bool PowerOfTwoLog(unsigned int value, unsigned int maxLog, unsigned int& log)
{
    // Zero is rejected first because it has no set bit for bsf to find. With maxLog 4, 16 passes
    // with log 4, while 12 and 32 fail.
    if (value == 0 || !tSTD::IsPowerOfTwo(value) || tSTD::bsf(value) > maxLog)
    {
        // log is left untouched on failure, so callers must test the result before using it.
        return false;
    }
    log = tSTD::bsf(value);
    return true;
}

// A stride code: 0 for stride 0, otherwise one above the exponent.
bool StrideCode(unsigned int stride, unsigned int maxLog, unsigned int& code)
{
    if (stride == 0)
    {
        code = 0;
        return true;
    }
    if (!PowerOfTwoLog(stride, maxLog, code))
    {
        return false;
    }
    // Code 0 is taken by stride 0, so the exponents move up by one: a stride of 4 has exponent 2
    // and becomes code 3.
    ++code;
    return true;
}
} // namespace

void CGen4EUInstructionEncoder::SetCompressionControl(EU_COMPRESSION_CONTROL control)
{
    Set(EU_FIELD_COMPRESSION_CONTROL, control);
}

void CGen4EUInstructionEncoder::SetMaskControl(EU_MASK_CONTROL control)
{
    // The inverse of the decoder's GetMaskControl: a control of 2 clears NoMask and sets NoCMask.
    // Bits above the lowest two are dropped.
    Set(EU_FIELD_MASK_CONTROL_NOMASK, control & 1u);
    Set(EU_FIELD_MASK_CONTROL_NOCMASK, (control >> 1) & 1u);
}

// The setters with empty bodies from here to SetAccWrControl accept the call and leave the
// instruction as it was, so a caller gets no sign that the value was not stored.
void CGen4EUInstructionEncoder::SetWrEnControl(G6HDL::EU_WREN_CONTROL) {}
void CGen4EUInstructionEncoder::SetMessageDstRegisterNumber(unsigned int) {}
void CGen4EUInstructionEncoder::SetSharedFunctionID(unsigned int) {}
void CGen4EUInstructionEncoder::SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE) {}
void CGen4EUInstructionEncoder::SetConditionalBranchJIP(unsigned int) {}
void CGen4EUInstructionEncoder::SetBreakJIP(unsigned int) {}
void CGen4EUInstructionEncoder::SetBreakUIP(unsigned int) {}
void CGen4EUInstructionEncoder::SetFunctionControl(EU_MATHBOX_FUNCTION) {}
void CGen4EUInstructionEncoder::SetAccWrControl(G6HDL::EU_ACCWR_CONTROL) {}

// The offset comes back unchanged, whatever alignment is passed.
long CGen4EUInstructionEncoder::AdjustDataPortMessageOffset(long offset, DATA_PORT_MESSAGE_ALIGN)
{
    return offset;
}

// Answers false for every family; a class that serves one has to override this.
bool CGen4EUInstructionEncoder::SupportsPlatform(GFXCORE_FAMILY)
{
    return false;
}

// Send payloads are taken from the MRF unless a derived class says otherwise.
EU_REGISTER_FILE CGen4EUInstructionEncoder::GetSendPayloadRegisterFile()
{
    return EU_REGISTER_FILE_MRF;
}

void CGen4EUInstructionEncoder::SetOpCode(EU_OPCODE opcode)
{
    Set(EU_FIELD_OPCODE, opcode);
}

void CGen4EUInstructionEncoder::SetAccessMode(EU_ACCESS_MODE mode)
{
    Set(EU_FIELD_ACCESS_MODE, mode);
}

void CGen4EUInstructionEncoder::SetDependencyControl(EU_DEPENDENCY_CONTROL control)
{
    Set(EU_FIELD_DEPENDENCY_CONTROL, control);
}

void CGen4EUInstructionEncoder::SetThreadControl(EU_THREAD_CONTROL control)
{
    Set(EU_FIELD_THREAD_CONTROL, control);
}

void CGen4EUInstructionEncoder::SetPredicateInverse(bool inverse)
{
    Set(EU_FIELD_PREDICATE_INVERSE, inverse ? 1u : 0u);
}

// Takes the channel count and stores its exponent: 8 is written as code 3. A count other than 1,
// 2, 4, 8, 16 or 32 leaves the field as it was, without an error.
void CGen4EUInstructionEncoder::SetExecutionSize(unsigned int channels)
{
    for (unsigned int code = 0; code <= 5; ++code)
    {
        if (channels == (1u << code))
        {
            Set(EU_FIELD_EXECUTION_SIZE, code);
            return;
        }
    }
}

// The decoder returns this same field from GetMessageDstRegisterNumber, so a modifier written on a
// send would be read back as a register number.
void CGen4EUInstructionEncoder::SetConditionalModifier(EU_CONDITIONAL_MODIFIER modifier)
{
    Set(EU_FIELD_CONDITIONAL_MODIFIER, modifier);
}

void CGen4EUInstructionEncoder::SetDstSaturate(bool saturate)
{
    Set(EU_FIELD_SATURATE, saturate ? 1u : 0u);
}

void CGen4EUInstructionEncoder::SetFlagRegisterNumber(unsigned int flag)
{
    // Only 0 and 1 are accepted; a larger number is ignored and the earlier flag stays.
    if (flag <= 1)
    {
        Set(EU_FIELD_FLAG_SUBREGISTER, flag);
    }
}

unsigned int CGen4EUInstructionEncoder::GetFlagRegisterNumber() const
{
    return Get(EU_FIELD_FLAG_SUBREGISTER);
}

void CGen4EUInstructionEncoder::SetDstRegisterFile(EU_REGISTER_FILE file)
{
    Set(EU_FIELD_DST_REGISTER_FILE, file);
}

void CGen4EUInstructionEncoder::SetDstRegisterType(EU_REGISTER_TYPE type)
{
    Set(EU_FIELD_DST_REGISTER_TYPE, type);
}

void CGen4EUInstructionEncoder::SetSrcRegisterFile(unsigned int i, EU_REGISTER_FILE file)
{
    // Without this check an index of 2 or more would fall through to the source 1 field and
    // overwrite it.
    if (i <= 1)
    {
        Set(i == 0 ? EU_FIELD_SRC0_REGISTER_FILE : EU_FIELD_SRC1_REGISTER_FILE, file);
    }
}

void CGen4EUInstructionEncoder::SetSrcRegisterType(unsigned int i, EU_REGISTER_TYPE type)
{
    if (i <= 1)
    {
        Set(i == 0 ? EU_FIELD_SRC0_REGISTER_TYPE : EU_FIELD_SRC1_REGISTER_TYPE, type);
    }
}

void CGen4EUInstructionEncoder::SetSrcAbsolute(unsigned int i, bool absolute)
{
    if (i <= 1)
    {
        // One source 0 field constant serves both sources; EUSourceField turns it into the
        // position for source i.
        Set(EUSourceField(EU_FIELD_SRC_ABSOLUTE, i), absolute ? 1u : 0u);
    }
}

void CGen4EUInstructionEncoder::SetSrcNegate(unsigned int i, bool negate)
{
    if (i <= 1)
    {
        Set(EUSourceField(EU_FIELD_SRC_NEGATE, i), negate ? 1u : 0u);
    }
}

// An index above 1 changes nothing, since both setters ignore it.
void CGen4EUInstructionEncoder::SetSrcFileAndType(unsigned int i, EU_REGISTER_FILE file,
                                                  EU_REGISTER_TYPE type)
{
    SetSrcRegisterFile(i, file);
    SetSrcRegisterType(i, type);
}

// The index is a long long so that both int and unsigned int callers reach it with their value
// intact; a negative index stays negative and matches neither source.
void CGen4EUInstructionEncoder::WriteImmediate(long long i, uint32_t bits, EU_REGISTER_TYPE type)
{
    // The immediate is written whatever the index is. With an index other than 0 or 1 no source is
    // marked as immediate, so only the data bits change.
    Set(EU_FIELD_IMMEDIATE, bits);
    if (i == 0 || i == 1)
    {
        SetSrcFileAndType(static_cast<unsigned int>(i), EU_REGISTER_FILE_IMM, type);
    }
}

void CGen4EUInstructionEncoder::SetSrcImmediate(int i, float value, EU_REGISTER_TYPE type)
{
    uint32_t bits;
    // Copies the bit pattern without converting the number: 1.0 becomes 0x3F800000. The type
    // argument is only recorded and does not alter the bits.
    std::memcpy(&bits, &value, sizeof(bits));
    WriteImmediate(i, bits, type);
}

void CGen4EUInstructionEncoder::SetSrcImmediate(int i, int value, EU_REGISTER_TYPE type)
{
    // A negative value keeps its two's complement form: -1 is stored as 0xFFFFFFFF.
    WriteImmediate(i, static_cast<uint32_t>(value), type);
}

void CGen4EUInstructionEncoder::SetSrcImmediate(int i, unsigned int value, EU_REGISTER_TYPE type)
{
    WriteImmediate(i, value, type);
}

void CGen4EUInstructionEncoder::SetSrcImmediate(int i, long value, EU_REGISTER_TYPE type)
{
    // Only the low 32 bits are kept; where long is 64 bits wide, the upper half is lost without
    // notice.
    WriteImmediate(i, static_cast<uint32_t>(static_cast<unsigned long>(value)), type);
}

void CGen4EUInstructionEncoder::SetSrcImmediate(unsigned int i, int value, EU_REGISTER_TYPE type)
{
    WriteImmediate(i, static_cast<uint32_t>(value), type);
}

void CGen4EUInstructionEncoder::SetSrcImmediate(unsigned int i, float value, EU_REGISTER_TYPE type)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteImmediate(i, bits, type);
}

void CGen4EUInstructionEncoder::SetSrcImmediate(unsigned int i, unsigned int value,
                                                EU_REGISTER_TYPE type)
{
    WriteImmediate(i, value, type);
}

// Accepts 0 and powers of two up to 256, which gets code 9. A result of false leaves code
// unchanged.
bool CGen4EUInstructionEncoder::VerticalStrideCode(unsigned int stride, unsigned int& code)
{
    // 0, or 1 << (code - 1) for the codes 1 to 9.
    return StrideCode(stride, 8, code);
}

// Unlike the strides, a width of 0 is refused and the exponent is used as it is: 16 gives 4.
bool CGen4EUInstructionEncoder::WidthCode(unsigned int width, unsigned int& code)
{
    // 1 << code for the codes 0 to 4.
    return PowerOfTwoLog(width, 4, code);
}

// Accepts only 0, 1, 2 and 4, coded as 0 to 3; a stride of 8 is refused.
bool CGen4EUInstructionEncoder::HorizontalStrideCode(unsigned int stride, unsigned int& code)
{
    // 0, or 1 << (code - 1) for the codes 1 to 3.
    return StrideCode(stride, 2, code);
}
} // namespace GHAL3D
