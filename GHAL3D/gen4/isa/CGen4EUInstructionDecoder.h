// CGen4EUInstructionDecoder.h: GHAL3D::CGen4EUInstructionDecoder, named getters over the
// fields of one native EU instruction, with the per-generation variants
// CGen4_0EUInstructionDecoder (core families 3, 4 and 6) and CGen5_75EUInstructionDecoder
// (core family 7), which answer where a send names its shared function.
//
// The decoder neither owns nor copies the instruction: SetInstruction stores the pointer and
// every getter reads through it, so the 16 bytes must stay in place while they are decoded.
// Getters read only those 16 bytes and cannot fail: a field value without a meaning comes back
// as it stands, and an out-of-range source index gives fixed values. Getters that a
// three-source (ternary) form would change ask the ternary flag first and defer to the virtual
// ternary hooks; no generation here sets the flag, so the hooks return fixed values.
#pragma once

#include <cstdint>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace tSTD
{
template <class Allocator> class CString;
} // namespace tSTD

namespace GHAL3D
{
class CGen4EUInstructionDecoder : public tSTD::CObject<CAllocator>
{
public:
    // Families 3, 4 and 6 get the Gen4_0 variant, family 7 the Gen5_75 variant; any other
    // family gives 10 and a failed allocation 8, with out null. On success out holds the
    // caller's reference and the result is Initialize's.
    static RETVAL Create(PLATFORM platform, CGen4EUInstructionDecoder*& out);
    // Drops the caller's reference (destroying the decoder when none is left) and nulls p.
    static void Delete(CGen4EUInstructionDecoder*& p);

    CGen4EUInstructionDecoder() = default;
    ~CGen4EUInstructionDecoder() override = default;

    // Generation queries.
    virtual bool SupportsGT() const;
    virtual bool HasMessageDestination() const;
    virtual bool HasAccWrControl() const;
    virtual bool HasMaskControl() const;
    virtual bool HasExtendedMessageDescriptor() const;
    // Appends the disassembly line of the instruction.
    virtual void Print(tSTD::CString<CAllocator>& text) const;
    // Bit 9 as value bit 0, bit 28 as value bit 1.
    virtual G4HDL::EU_MASK_CONTROL GetMaskControl() const;
    virtual G6HDL::EU_WREN_CONTROL GetWrEnControl() const;
    // The shared function of a send: descriptor bits 27:24 on the first-generation family,
    // bits 95:92 on core family 7 (the base class reads bits 27:24 of the header).
    virtual unsigned int GetSharedFunctionId() const;
    virtual G4HDL::EU_MATHBOX_FUNCTION GetFunctionControl_func() const;
    virtual G6HDL::EU_ACCWR_CONTROL GetAccWrControl() const;
    // Returns 1.
    virtual RETVAL Initialize();
    // Clears the ternary flag.
    virtual void InitializeTernaryFlag();

    // Three-source hooks.
    virtual G4HDL::EU_REGISTER_FILE GetTernaryDstRegisterFile() const;
    virtual unsigned int GetTernaryDstRegisterNumber() const;
    virtual unsigned int GetTernaryDstSubRegisterNumber() const;
    virtual bool GetTernaryDstChannelWriteMaskX() const;
    virtual bool GetTernaryDstChannelWriteMaskY() const;
    virtual bool GetTernaryDstChannelWriteMaskZ() const;
    virtual bool GetTernaryDstChannelWriteMaskW() const;
    virtual unsigned int GetTernarySrcModifierNegate(unsigned int i) const;
    virtual unsigned int GetTernarySrcModifierAbsolute(unsigned int i) const;
    virtual G4HDL::EU_REGISTER_FILE GetTernarySrcRegisterFile(unsigned int i) const;
    virtual unsigned int GetTernarySrcRegisterNumber(unsigned int i) const;
    virtual unsigned int GetTernarySrcSubRegisterNumber(unsigned int i) const;
    virtual G4HDL::EU_CHANNEL GetTernarySrcChannelSelectX(unsigned int i) const;
    virtual G4HDL::EU_CHANNEL GetTernarySrcChannelSelectY(unsigned int i) const;
    virtual G4HDL::EU_CHANNEL GetTernarySrcChannelSelectZ(unsigned int i) const;
    virtual G4HDL::EU_CHANNEL GetTernarySrcChannelSelectW(unsigned int i) const;
    virtual unsigned int GetTernaryFlagRegisterNumber() const;
    virtual G4HDL::EU_MATHBOX_DATA_TYPE GetTernarySrcMathboxDataType(unsigned int i) const;

    // Points the decoder at an instruction and clears the ternary flag. A null pointer
    // decodes as an all-zero instruction.
    void SetInstruction(const G4HDL::SEUInstruction* instruction);
    bool IsTernaryInstruction() const { return m_Ternary; }

    // Header.
    G4HDL::EU_OPCODE GetOpCode() const;
    G4HDL::EU_ACCESS_MODE GetAccessMode() const;
    G4HDL::EU_DEPENDENCY_CONTROL GetDependencyControl() const;
    G4HDL::EU_COMPRESSION_CONTROL GetCompressionControl() const;
    G4HDL::EU_THREAD_CONTROL GetThreadControl() const;
    G4HDL::EU_PREDICATE_CONTROL_ALIGN1 GetPredicateControlAlign1() const;
    G4HDL::EU_PREDICATE_CONTROL_ALIGN16 GetPredicateControlAlign16() const;
    bool GetPredicateInverse() const;
    // The code in bits 23:21 (2^code channels), not the channel count.
    unsigned int GetExecutionSize() const;
    G4HDL::EU_CONDITIONAL_MODIFIER GetConditionalModifier() const;
    unsigned int GetMessageDstRegisterNumber() const;
    bool GetCompactionControl() const;
    bool GetDebugControl() const;
    // The saturate bit.
    bool GetInstructionModifier() const;
    bool GetEndOfThread() const;
    // D3: an immediate source, a send's descriptor or a flow-control immediate.
    uint32_t GetSrcImmediate() const;
    uint16_t GetConditionalBranchJIP() const;
    uint16_t GetBreakJIP() const;
    uint16_t GetBreakUIP() const;

    // Destination.
    G4HDL::EU_REGISTER_FILE GetDstRegisterFile() const;
    G4HDL::EU_REGISTER_TYPE GetDstRegisterType() const;
    unsigned int GetDstElementSize() const;
    // Seven bits: an MRF destination's bit 7 is the "Compr4" marker, not part of the number.
    unsigned int GetDstRegisterNumber() const;
    // Align1: the byte sub-register; Align16: 16 for the second half, else 0.
    unsigned int GetDstSubRegisterNumber() const;
    bool GetDstAddressMode() const;
    unsigned int GetDstAddressSubRegisterNumber() const;
    // Align1: the 10-bit byte offset; Align16: the 6-bit field times 16 (unsigned).
    unsigned int GetDstAddressImmediate() const;
    unsigned int GetDstHorizontalStride() const;
    G4HDL::EU_ARCHITECTURE_REGISTER_TYPE GetDstArchitectureRegisterType() const;
    unsigned int GetDstArchitectureRegisterNumber() const;
    bool GetDstChannelWriteMaskX() const;
    bool GetDstChannelWriteMaskY() const;
    bool GetDstChannelWriteMaskZ() const;
    bool GetDstChannelWriteMaskW() const;
    // An MRF destination with bit 7 of its number set, whatever the compression field holds.
    bool IsCompr4CompressionControl() const;
    unsigned int GetFlagRegisterNumber() const;

    // Sources 0 and 1; any other index gives the fixed value named on each getter.
    G4HDL::EU_REGISTER_FILE GetSrcRegisterFile(unsigned int i) const;  // other: GRF
    G4HDL::EU_REGISTER_TYPE GetSrcRegisterType(unsigned int i) const;  // other: f
    unsigned int GetSrcElementSize(unsigned int i) const;              // other: 4
    unsigned int GetSrcRegisterNumber(unsigned int i) const;           // other: 0
    unsigned int GetSrcSubRegisterNumber(unsigned int i) const;        // other: 0
    bool GetSrcAddressMode(unsigned int i) const;                      // other: 0
    unsigned int GetSrcAddressSubRegisterNumber(unsigned int i) const; // other: 0
    // Align1: the 10-bit byte offset; Align16: the 6-bit field in 16-byte units, not scaled.
    unsigned int GetSrcAddressImmediate(unsigned int i) const;               // other: 0
    unsigned int GetSrcVerticalStride(unsigned int i) const;                 // other: 0
    unsigned int GetSrcWidth(unsigned int i) const;                          // other: 0
    unsigned int GetSrcHorizontalStride(unsigned int i) const;               // other: 0
    bool GetSrcModifierNegate(unsigned int i) const;                         // other: 0
    bool GetSrcModifierAbsolute(unsigned int i) const;                       // other: 0
    G4HDL::EU_CHANNEL GetSrcChannelSelectX(unsigned int i) const;            // other: x
    G4HDL::EU_CHANNEL GetSrcChannelSelectY(unsigned int i) const;            // other: y
    G4HDL::EU_CHANNEL GetSrcChannelSelectZ(unsigned int i) const;            // other: z
    G4HDL::EU_CHANNEL GetSrcChannelSelectW(unsigned int i) const;            // other: w
    G4HDL::EU_MATHBOX_DATA_TYPE GetSrcMathboxDataType(unsigned int i) const; // always 0
    unsigned int GetSrcArchitectureRegisterNumber(unsigned int i) const;     // other: 0
    G4HDL::EU_ARCHITECTURE_REGISTER_TYPE GetSrcArchitectureRegisterType(unsigned int i) const;

protected:
    uint32_t Field(G4HDL::EUField field) const { return m_Instruction->Get(field); }
    uint32_t SrcField(G4HDL::EUField source0Field, unsigned int i) const
    {
        return m_Instruction->Get(G4HDL::EUSourceField(source0Field, i));
    }
    bool IsAlign16() const { return Field(G4HDL::EU_FIELD_ACCESS_MODE) != 0; }

    // Set by a three-source form's InitializeTernaryFlag; always false here.
    bool m_Ternary = false;

private:
    const G4HDL::SEUInstruction* m_Instruction = &s_ZeroInstruction;

    static const G4HDL::SEUInstruction s_ZeroInstruction;
};

class CGen4_0EUInstructionDecoder : public CGen4EUInstructionDecoder
{
public:
    bool HasExtendedMessageDescriptor() const override;
    // Descriptor bits 27:24 (instruction bits 123:120).
    unsigned int GetSharedFunctionId() const override;
};

class CGen5_75EUInstructionDecoder : public CGen4EUInstructionDecoder
{
public:
    bool HasExtendedMessageDescriptor() const override;
    // Bits 95:92.
    unsigned int GetSharedFunctionId() const override;
};
} // namespace GHAL3D
