// CGen4EUInstructionDecoder.cpp: the decoder's getters, its factory and its variants.
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"

#include "G4HDL/EUValueHelpers.h"

#include "GHAL3D/gen4/isa/Gen4VariantFactory.h"

#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"

using namespace G4HDL;

namespace GHAL3D
{
// Turns the bit fields of one EU instruction into enums, flags and numbers for callers such as the
// disassembler. Create picks the variant for the platform, then SetInstruction chooses the
// instruction that later getter calls read; until then they read the zero instruction defined
// here. Plain fields go through Field, and most source fields through SrcField, which maps a
// source 0 position to the requested source. Getters whose layout depends on the access mode ask
// IsAlign16. The two variants override only HasExtendedMessageDescriptor and GetSharedFunctionId.
const SEUInstruction CGen4EUInstructionDecoder::s_ZeroInstruction = {};

RETVAL CGen4EUInstructionDecoder::Create(PLATFORM platform, CGen4EUInstructionDecoder*& out)
{
    // The order of the types matters: the first serves families 3, 4 and 6, the second family 7.
    // Swapped, GetSharedFunctionId would read the wrong bits for both.
    return CreateGen4Variant<CGen4_0EUInstructionDecoder, CGen5_75EUInstructionDecoder>(platform,
                                                                                        out);
}

void CGen4EUInstructionDecoder::Delete(CGen4EUInstructionDecoder*& p)
{
    DeleteObject(p);
}

// Neither variant overrides this, so both answer false.
bool CGen4EUInstructionDecoder::SupportsGT() const
{
    return false;
}
// True because GetMessageDstRegisterNumber reads a real field of the header.
bool CGen4EUInstructionDecoder::HasMessageDestination() const
{
    return true;
}
// Goes with GetAccWrControl, which returns a constant 0 instead of reading a field.
bool CGen4EUInstructionDecoder::HasAccWrControl() const
{
    return false;
}
bool CGen4EUInstructionDecoder::HasMaskControl() const
{
    return true;
}
// The base answer is true; CGen4_0EUInstructionDecoder turns it to false, while
// CGen5_75EUInstructionDecoder restates it.
bool CGen4EUInstructionDecoder::HasExtendedMessageDescriptor() const
{
    return true;
}

// The line's text comes from the disassembler.
void CGen4EUInstructionDecoder::Print(tSTD::CString<CAllocator>& text) const
{
    // Hands over the decoder instead of the raw instruction, so virtual getters such as
    // GetSharedFunctionId answer for the variant in use.
    disassembleInstruction(*this, text);
}

EU_MASK_CONTROL CGen4EUInstructionDecoder::GetMaskControl() const
{
    // The two flags lie apart in the instruction and are joined here; the shift binds tighter than
    // the OR. NoMask 0 with NoCMask 1 gives 2, and both set give 3. SetMaskControl in the encoder
    // splits the value the same way.
    return static_cast<EU_MASK_CONTROL>(Field(EU_FIELD_MASK_CONTROL_NOMASK) |
                                        Field(EU_FIELD_MASK_CONTROL_NOCMASK) << 1);
}

// A constant: the instruction is not consulted.
G6HDL::EU_WREN_CONTROL CGen4EUInstructionDecoder::GetWrEnControl() const
{
    return static_cast<G6HDL::EU_WREN_CONTROL>(0);
}

// Both variants override this. The base reads the very field that GetConditionalModifier and
// GetMessageDstRegisterNumber return, so its meaning depends on the opcode.
unsigned int CGen4EUInstructionDecoder::GetSharedFunctionId() const
{
    return Field(EU_FIELD_CONDITIONAL_MODIFIER);
}

EU_MATHBOX_FUNCTION CGen4EUInstructionDecoder::GetFunctionControl_func() const
{
    return static_cast<EU_MATHBOX_FUNCTION>(1);
}

G6HDL::EU_ACCWR_CONTROL CGen4EUInstructionDecoder::GetAccWrControl() const
{
    return static_cast<G6HDL::EU_ACCWR_CONTROL>(0);
}

// There is nothing to set up, since the member initialisers already select the zero instruction
// and clear the flag. Create passes this result on to its caller.
RETVAL CGen4EUInstructionDecoder::Initialize()
{
    return 1;
}

// Runs on every SetInstruction, so a flag raised for one instruction cannot carry over to the
// next.
void CGen4EUInstructionDecoder::InitializeTernaryFlag()
{
    m_Ternary = false;
}

// The GetTernary hooks are reached only while m_Ternary is set. A derived class that sets the flag
// must override them as well, or each of its three-source instructions decodes as GRF register 0
// with all channels written and all sources negated and absolute.
EU_REGISTER_FILE CGen4EUInstructionDecoder::GetTernaryDstRegisterFile() const
{
    return EU_REGISTER_FILE_GRF;
}
unsigned int CGen4EUInstructionDecoder::GetTernaryDstRegisterNumber() const
{
    return 0;
}
unsigned int CGen4EUInstructionDecoder::GetTernaryDstSubRegisterNumber() const
{
    return 0;
}
bool CGen4EUInstructionDecoder::GetTernaryDstChannelWriteMaskX() const
{
    return true;
}
bool CGen4EUInstructionDecoder::GetTernaryDstChannelWriteMaskY() const
{
    return true;
}
bool CGen4EUInstructionDecoder::GetTernaryDstChannelWriteMaskZ() const
{
    return true;
}
bool CGen4EUInstructionDecoder::GetTernaryDstChannelWriteMaskW() const
{
    return true;
}
// The result is a number, not a bool; GetSrcModifierNegate tests its low byte, so 1 means negated.
unsigned int CGen4EUInstructionDecoder::GetTernarySrcModifierNegate(unsigned int) const
{
    return 1;
}
unsigned int CGen4EUInstructionDecoder::GetTernarySrcModifierAbsolute(unsigned int) const
{
    return 1;
}
EU_REGISTER_FILE CGen4EUInstructionDecoder::GetTernarySrcRegisterFile(unsigned int) const
{
    return EU_REGISTER_FILE_GRF;
}
unsigned int CGen4EUInstructionDecoder::GetTernarySrcRegisterNumber(unsigned int) const
{
    return 0;
}
unsigned int CGen4EUInstructionDecoder::GetTernarySrcSubRegisterNumber(unsigned int) const
{
    return 0;
}
// All four channel hooks return x, which amounts to an xxxx swizzle, unlike the xyzw that the
// ordinary getters give for an index above 1.
EU_CHANNEL CGen4EUInstructionDecoder::GetTernarySrcChannelSelectX(unsigned int) const
{
    return EU_CHANNEL_X;
}
EU_CHANNEL CGen4EUInstructionDecoder::GetTernarySrcChannelSelectY(unsigned int) const
{
    return EU_CHANNEL_X;
}
EU_CHANNEL CGen4EUInstructionDecoder::GetTernarySrcChannelSelectZ(unsigned int) const
{
    return EU_CHANNEL_X;
}
EU_CHANNEL CGen4EUInstructionDecoder::GetTernarySrcChannelSelectW(unsigned int) const
{
    return EU_CHANNEL_X;
}
unsigned int CGen4EUInstructionDecoder::GetTernaryFlagRegisterNumber() const
{
    return 0;
}
EU_MATHBOX_DATA_TYPE CGen4EUInstructionDecoder::GetTernarySrcMathboxDataType(unsigned int) const
{
    return EU_MATHBOX_DATA_TYPE_DEFAULT;
}

void CGen4EUInstructionDecoder::SetInstruction(const SEUInstruction* instruction)
{
    // m_Instruction is never left null, which is why Field and SrcField can dereference it without
    // a check.
    m_Instruction = instruction != nullptr ? instruction : &s_ZeroInstruction;
    // Must follow the pointer assignment: the call is virtual, and an override that inspects the
    // opcode would otherwise see the previous instruction.
    InitializeTernaryFlag();
}

// Header.

EU_OPCODE CGen4EUInstructionDecoder::GetOpCode() const
{
    return static_cast<EU_OPCODE>(Field(EU_FIELD_OPCODE));
}

EU_ACCESS_MODE CGen4EUInstructionDecoder::GetAccessMode() const
{
    return static_cast<EU_ACCESS_MODE>(Field(EU_FIELD_ACCESS_MODE));
}

EU_DEPENDENCY_CONTROL CGen4EUInstructionDecoder::GetDependencyControl() const
{
    return static_cast<EU_DEPENDENCY_CONTROL>(Field(EU_FIELD_DEPENDENCY_CONTROL));
}

EU_COMPRESSION_CONTROL CGen4EUInstructionDecoder::GetCompressionControl() const
{
    return static_cast<EU_COMPRESSION_CONTROL>(Field(EU_FIELD_COMPRESSION_CONTROL));
}

EU_THREAD_CONTROL CGen4EUInstructionDecoder::GetThreadControl() const
{
    return static_cast<EU_THREAD_CONTROL>(Field(EU_FIELD_THREAD_CONTROL));
}

// Reads the same bits as GetPredicateControlAlign16 but names them by another enum. The caller
// picks the getter that fits GetAccessMode; neither one checks it.
EU_PREDICATE_CONTROL_ALIGN1 CGen4EUInstructionDecoder::GetPredicateControlAlign1() const
{
    return static_cast<EU_PREDICATE_CONTROL_ALIGN1>(Field(EU_FIELD_PREDICATE_CONTROL));
}

EU_PREDICATE_CONTROL_ALIGN16 CGen4EUInstructionDecoder::GetPredicateControlAlign16() const
{
    return static_cast<EU_PREDICATE_CONTROL_ALIGN16>(Field(EU_FIELD_PREDICATE_CONTROL));
}

bool CGen4EUInstructionDecoder::GetPredicateInverse() const
{
    return Field(EU_FIELD_PREDICATE_INVERSE) != 0;
}

// Callers that need the channel count compute 1 << code, so 4 stands for 16 channels. The
// encoder's SetExecutionSize takes the count itself.
unsigned int CGen4EUInstructionDecoder::GetExecutionSize() const
{
    return Field(EU_FIELD_EXECUTION_SIZE);
}

EU_CONDITIONAL_MODIFIER CGen4EUInstructionDecoder::GetConditionalModifier() const
{
    return static_cast<EU_CONDITIONAL_MODIFIER>(Field(EU_FIELD_CONDITIONAL_MODIFIER));
}

// Shares its bits with GetConditionalModifier: on a send they hold a register number, elsewhere a
// condition. Only the opcode tells which reading applies.
unsigned int CGen4EUInstructionDecoder::GetMessageDstRegisterNumber() const
{
    return Field(EU_FIELD_CONDITIONAL_MODIFIER);
}

bool CGen4EUInstructionDecoder::GetCompactionControl() const
{
    return Field(EU_FIELD_COMPACTION_CONTROL) != 0;
}

bool CGen4EUInstructionDecoder::GetDebugControl() const
{
    return Field(EU_FIELD_DEBUG_CONTROL) != 0;
}

bool CGen4EUInstructionDecoder::GetInstructionModifier() const
{
    return Field(EU_FIELD_SATURATE) != 0;
}

bool CGen4EUInstructionDecoder::GetEndOfThread() const
{
    return Field(EU_FIELD_END_OF_THREAD) != 0;
}

// The bits come back unconverted, and the source's register type says how to read them: a float
// 1.0 appears as 0x3F800000.
uint32_t CGen4EUInstructionDecoder::GetSrcImmediate() const
{
    return Field(EU_FIELD_IMMEDIATE);
}

// The 16 bits come back unsigned. A caller that wants a signed distance must cast to int16_t:
// 0xFFFE is 65534 here and -2 after the cast.
uint16_t CGen4EUInstructionDecoder::GetConditionalBranchJIP() const
{
    return static_cast<uint16_t>(Field(EU_FIELD_CONDITIONAL_BRANCH_JIP));
}

uint16_t CGen4EUInstructionDecoder::GetBreakJIP() const
{
    return static_cast<uint16_t>(Field(EU_FIELD_BREAK_JIP));
}

uint16_t CGen4EUInstructionDecoder::GetBreakUIP() const
{
    return static_cast<uint16_t>(Field(EU_FIELD_BREAK_UIP));
}

// Destination.

EU_REGISTER_FILE CGen4EUInstructionDecoder::GetDstRegisterFile() const
{
    // The ternary test comes first because the field below belongs to the one- and two-source
    // layout.
    if (m_Ternary)
    {
        return GetTernaryDstRegisterFile();
    }
    return static_cast<EU_REGISTER_FILE>(Field(EU_FIELD_DST_REGISTER_FILE));
}

EU_REGISTER_TYPE CGen4EUInstructionDecoder::GetDstRegisterType() const
{
    if (m_Ternary)
    {
        // Three-source forms have no type hook; the fixed float type agrees with the 4 bytes that
        // GetDstElementSize returns for them.
        return EU_REGISTER_TYPE_F;
    }
    return static_cast<EU_REGISTER_TYPE>(Field(EU_FIELD_DST_REGISTER_TYPE));
}

unsigned int CGen4EUInstructionDecoder::GetDstElementSize() const
{
    if (m_Ternary)
    {
        return 4;
    }
    return ElementSize(GetDstRegisterType());
}

unsigned int CGen4EUInstructionDecoder::GetDstRegisterNumber() const
{
    if (m_Ternary)
    {
        return GetTernaryDstRegisterNumber();
    }
    // With 0x82 in the eight number bits this gives 2; the dropped top bit is what
    // IsCompr4CompressionControl looks at.
    return Field(EU_FIELD_DST_REGISTER_NUMBER_LOW7);
}

unsigned int CGen4EUInstructionDecoder::GetDstSubRegisterNumber() const
{
    if (m_Ternary)
    {
        return GetTernaryDstSubRegisterNumber();
    }
    if (IsAlign16())
    {
        // In Align16 a single bit picks the half of the 32-byte register, so the byte offset can
        // only be 0 or 16.
        return Field(EU_FIELD_DST_HALF) != 0 ? 16 : 0;
    }
    return Field(EU_FIELD_DST_SUBREGISTER);
}

bool CGen4EUInstructionDecoder::GetDstAddressMode() const
{
    if (m_Ternary)
    {
        return false;
    }
    return Field(EU_FIELD_DST_ADDRESS_MODE) != 0;
}

// Meaningful only when GetDstAddressMode is true; that is left to the caller to check.
unsigned int CGen4EUInstructionDecoder::GetDstAddressSubRegisterNumber() const
{
    return Field(EU_FIELD_DST_ADDRESS_SUBREGISTER);
}

unsigned int CGen4EUInstructionDecoder::GetDstAddressImmediate() const
{
    if (IsAlign16())
    {
        // A field of 3 gives 48 bytes and the largest, 63, gives 1008. GetSrcAddressImmediate does
        // not scale its Align16 field, so callers cannot treat the two results alike.
        return Field(EU_FIELD_DST_ADDRESS_IMMEDIATE16) * 16;
    }
    return Field(EU_FIELD_DST_ADDRESS_IMMEDIATE);
}

// This is the encoded stride, not a count of elements: in the coding of the encoder's
// HorizontalStrideCode, 3 stands for a stride of 4.
unsigned int CGen4EUInstructionDecoder::GetDstHorizontalStride() const
{
    return Field(EU_FIELD_DST_HORIZONTAL_STRIDE);
}

EU_ARCHITECTURE_REGISTER_TYPE CGen4EUInstructionDecoder::GetDstArchitectureRegisterType() const
{
    // The enum keeps the kind in its high nibble, so a field of 3 becomes 0x30. The register
    // number is returned separately.
    return static_cast<EU_ARCHITECTURE_REGISTER_TYPE>(Field(EU_FIELD_DST_ARCHITECTURE_KIND) << 4);
}

unsigned int CGen4EUInstructionDecoder::GetDstArchitectureRegisterNumber() const
{
    return Field(EU_FIELD_DST_ARCHITECTURE_NUMBER);
}

bool CGen4EUInstructionDecoder::GetDstChannelWriteMaskX() const
{
    // The mask holds one bit per channel, X lowest: a mask of 5 enables X and Z. The access mode
    // is not checked.
    return m_Ternary ? GetTernaryDstChannelWriteMaskX() : (Field(EU_FIELD_DST_WRITE_MASK) & 1) != 0;
}

bool CGen4EUInstructionDecoder::GetDstChannelWriteMaskY() const
{
    return m_Ternary ? GetTernaryDstChannelWriteMaskY() : (Field(EU_FIELD_DST_WRITE_MASK) & 2) != 0;
}

bool CGen4EUInstructionDecoder::GetDstChannelWriteMaskZ() const
{
    return m_Ternary ? GetTernaryDstChannelWriteMaskZ() : (Field(EU_FIELD_DST_WRITE_MASK) & 4) != 0;
}

bool CGen4EUInstructionDecoder::GetDstChannelWriteMaskW() const
{
    return m_Ternary ? GetTernaryDstChannelWriteMaskW() : (Field(EU_FIELD_DST_WRITE_MASK) & 8) != 0;
}

bool CGen4EUInstructionDecoder::IsCompr4CompressionControl() const
{
    // The file test is needed because the top number bit is a marker only for MRF. In the ternary
    // case the hook answers GRF, so the result is false.
    return GetDstRegisterFile() == EU_REGISTER_FILE_MRF && Field(EU_FIELD_DST_COMPR4) != 0;
}

unsigned int CGen4EUInstructionDecoder::GetFlagRegisterNumber() const
{
    if (m_Ternary)
    {
        return GetTernaryFlagRegisterNumber();
    }
    return Field(EU_FIELD_FLAG_SUBREGISTER);
}

// Sources.

EU_REGISTER_FILE CGen4EUInstructionDecoder::GetSrcRegisterFile(unsigned int i) const
{
    // Has to precede the index check: source 2 is valid in a three-source form and must reach the
    // hook.
    if (m_Ternary)
    {
        return GetTernarySrcRegisterFile(i);
    }
    if (i > 1)
    {
        return EU_REGISTER_FILE_GRF;
    }
    // File and type have a separate field for each source, so they are picked by name instead of
    // through SrcField.
    return static_cast<EU_REGISTER_FILE>(
        Field(i == 0 ? EU_FIELD_SRC0_REGISTER_FILE : EU_FIELD_SRC1_REGISTER_FILE));
}

EU_REGISTER_TYPE CGen4EUInstructionDecoder::GetSrcRegisterType(unsigned int i) const
{
    if (m_Ternary || i > 1)
    {
        return EU_REGISTER_TYPE_F;
    }
    return static_cast<EU_REGISTER_TYPE>(
        Field(i == 0 ? EU_FIELD_SRC0_REGISTER_TYPE : EU_FIELD_SRC1_REGISTER_TYPE));
}

unsigned int CGen4EUInstructionDecoder::GetSrcElementSize(unsigned int i) const
{
    if (m_Ternary || i > 1)
    {
        return 4;
    }
    return ElementSize(GetSrcRegisterType(i));
}

unsigned int CGen4EUInstructionDecoder::GetSrcRegisterNumber(unsigned int i) const
{
    if (m_Ternary)
    {
        return GetTernarySrcRegisterNumber(i);
    }
    // The index check keeps SrcField from being asked for a source other than 0 or 1.
    return i > 1 ? 0 : SrcField(EU_FIELD_SRC_REGISTER_NUMBER, i);
}

unsigned int CGen4EUInstructionDecoder::GetSrcSubRegisterNumber(unsigned int i) const
{
    if (m_Ternary)
    {
        return GetTernarySrcSubRegisterNumber(i);
    }
    if (i > 1)
    {
        return 0;
    }
    if (IsAlign16())
    {
        return SrcField(EU_FIELD_SRC_HALF, i) != 0 ? 16 : 0;
    }
    return SrcField(EU_FIELD_SRC_SUBREGISTER, i);
}

bool CGen4EUInstructionDecoder::GetSrcAddressMode(unsigned int i) const
{
    if (m_Ternary || i > 1)
    {
        return false;
    }
    return SrcField(EU_FIELD_SRC_ADDRESS_MODE, i) != 0;
}

unsigned int CGen4EUInstructionDecoder::GetSrcAddressSubRegisterNumber(unsigned int i) const
{
    return i > 1 ? 0 : SrcField(EU_FIELD_SRC_ADDRESS_SUBREGISTER, i);
}

unsigned int CGen4EUInstructionDecoder::GetSrcAddressImmediate(unsigned int i) const
{
    if (i > 1)
    {
        return 0;
    }
    return IsAlign16() ? SrcField(EU_FIELD_SRC_ADDRESS_IMMEDIATE16, i)
                       : SrcField(EU_FIELD_SRC_ADDRESS_IMMEDIATE, i);
}

// Returns the encoded stride; by the encoder's VerticalStrideCode, 4 stands for a stride of 8.
unsigned int CGen4EUInstructionDecoder::GetSrcVerticalStride(unsigned int i) const
{
    return i > 1 ? 0 : SrcField(EU_FIELD_SRC_VERTICAL_STRIDE, i);
}

// Returns the exponent of the width: 3 stands for 8 elements.
unsigned int CGen4EUInstructionDecoder::GetSrcWidth(unsigned int i) const
{
    return i > 1 ? 0 : SrcField(EU_FIELD_SRC_WIDTH, i);
}

unsigned int CGen4EUInstructionDecoder::GetSrcHorizontalStride(unsigned int i) const
{
    return i > 1 ? 0 : SrcField(EU_FIELD_SRC_HORIZONTAL_STRIDE, i);
}

bool CGen4EUInstructionDecoder::GetSrcModifierNegate(unsigned int i) const
{
    if (m_Ternary)
    {
        // Only the low byte of the hook's result counts, so 0x100 would read as not negated.
        return (GetTernarySrcModifierNegate(i) & 0xFF) != 0;
    }
    return i <= 1 && SrcField(EU_FIELD_SRC_NEGATE, i) != 0;
}

bool CGen4EUInstructionDecoder::GetSrcModifierAbsolute(unsigned int i) const
{
    if (m_Ternary)
    {
        return (GetTernarySrcModifierAbsolute(i) & 0xFF) != 0;
    }
    return i <= 1 && SrcField(EU_FIELD_SRC_ABSOLUTE, i) != 0;
}

EU_CHANNEL CGen4EUInstructionDecoder::GetSrcChannelSelectX(unsigned int i) const
{
    if (m_Ternary)
    {
        return GetTernarySrcChannelSelectX(i);
    }
    // Two selectors share this field, X in the low two bits and Y above them. A value of 4 selects
    // channel 0 for X and channel 1 for Y.
    return i > 1 ? EU_CHANNEL_X : static_cast<EU_CHANNEL>(SrcField(EU_FIELD_SRC_SWIZZLE_XY, i) & 3);
}

EU_CHANNEL CGen4EUInstructionDecoder::GetSrcChannelSelectY(unsigned int i) const
{
    if (m_Ternary)
    {
        return GetTernarySrcChannelSelectY(i);
    }
    // There is no mask after the shift, so this relies on the field being four bits wide.
    return i > 1 ? EU_CHANNEL_Y
                 : static_cast<EU_CHANNEL>(SrcField(EU_FIELD_SRC_SWIZZLE_XY, i) >> 2);
}

EU_CHANNEL CGen4EUInstructionDecoder::GetSrcChannelSelectZ(unsigned int i) const
{
    if (m_Ternary)
    {
        return GetTernarySrcChannelSelectZ(i);
    }
    return i > 1 ? EU_CHANNEL_Z : static_cast<EU_CHANNEL>(SrcField(EU_FIELD_SRC_SWIZZLE_ZW, i) & 3);
}

EU_CHANNEL CGen4EUInstructionDecoder::GetSrcChannelSelectW(unsigned int i) const
{
    if (m_Ternary)
    {
        return GetTernarySrcChannelSelectW(i);
    }
    return i > 1 ? EU_CHANNEL_W
                 : static_cast<EU_CHANNEL>(SrcField(EU_FIELD_SRC_SWIZZLE_ZW, i) >> 2);
}

// Only a three-source form can supply another type; otherwise every index gets the default.
EU_MATHBOX_DATA_TYPE CGen4EUInstructionDecoder::GetSrcMathboxDataType(unsigned int i) const
{
    if (m_Ternary)
    {
        return GetTernarySrcMathboxDataType(i);
    }
    return EU_MATHBOX_DATA_TYPE_DEFAULT;
}

unsigned int CGen4EUInstructionDecoder::GetSrcArchitectureRegisterNumber(unsigned int i) const
{
    return i > 1 ? 0 : SrcField(EU_FIELD_SRC_ARCHITECTURE_NUMBER, i);
}

EU_ARCHITECTURE_REGISTER_TYPE
CGen4EUInstructionDecoder::GetSrcArchitectureRegisterType(unsigned int i) const
{
    if (i > 1)
    {
        return EU_ARCHITECTURE_REGISTER_TYPE_NULL;
    }
    // Source 0 in indirect mode keeps the kind in the high nibble of byte 8.
    const bool indirectSource0 =
        i == 0 && !m_Ternary && SrcField(EU_FIELD_SRC_ADDRESS_MODE, 0) != 0;
    // In indirect mode source 0 has its kind elsewhere, so the usual position must not be read.
    // Source 1 and a direct source 0 use the usual one.
    const uint32_t kind = indirectSource0 ? Field(EU_FIELD_SRC_INDIRECT_KIND)
                                          : SrcField(EU_FIELD_SRC_ARCHITECTURE_KIND, i);
    return static_cast<EU_ARCHITECTURE_REGISTER_TYPE>(kind << 4);
}

// Variants.

bool CGen4_0EUInstructionDecoder::HasExtendedMessageDescriptor() const
{
    return false;
}

unsigned int CGen4_0EUInstructionDecoder::GetSharedFunctionId() const
{
    // These bits lie inside the dword GetSrcImmediate returns, so a descriptor of 0x05000000 names
    // function 5.
    return Field(EU_FIELD_DESCRIPTOR_FUNCTION_ID);
}

bool CGen5_75EUInstructionDecoder::HasExtendedMessageDescriptor() const
{
    return true;
}

unsigned int CGen5_75EUInstructionDecoder::GetSharedFunctionId() const
{
    // This field lies just below the descriptor dword, so the answer does not depend on the
    // descriptor's contents.
    return Field(EU_FIELD_SHARED_FUNCTION_ID);
}
} // namespace GHAL3D
