// CGen4EUInstructionEncoder.h: GHAL3D::CGen4EUInstructionEncoder, the base of the two EU
// instruction encoders (Align1 and Align16).
//
// An encoder holds one native instruction image and offers one setter per field; code
// generators fill the image field by field and copy the 16 bytes out through
// GetInstructionPointer. Setters never fail: values are masked to their field, and a value
// outside a field's code table (an execution size of 3, a stride of 5, a source index of 2)
// leaves the field as it was. The setters here are those that do not depend on the access
// mode; the Align1 and Align16 classes add the operand setters, and their per-generation
// variants know where a send's shared-function identifier goes.
#pragma once

#include <cstdint>
#include "GHAL3D/ObjectLifetime.h"

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
// Cache a data-port read goes through, as the LIR names it; the encoder and the descriptor
// library map it to each generation's selection.
enum DATA_PORT_TARGET_CACHE : unsigned int;
// Alignment of a data-port message offset, for the later-generation offset adjustment.
enum DATA_PORT_MESSAGE_ALIGN : unsigned int;

class CGen4EUInstructionEncoder : public tSTD::CObject<CAllocator>
{
public:
    CGen4EUInstructionEncoder() = default;
    ~CGen4EUInstructionEncoder() override = default;

    // Drops the caller's reference (destroying the encoder when none is left) and nulls p.
    template <class T> static void Delete(T*& p) { DeleteObject(p); }

    // Starts a new instruction: a nop, or a send with GRF operands of type ud.
    virtual void Init() = 0;
    virtual void InitSend() = 0;

    virtual void SetCompressionControl(G4HDL::EU_COMPRESSION_CONTROL control);
    // Bit 0 of the value is the no-mask bit (9), bit 1 the no-channel-enable bit (28).
    virtual void SetMaskControl(G4HDL::EU_MASK_CONTROL control);
    virtual void SetWrEnControl(G6HDL::EU_WREN_CONTROL control);
    // The first message register of a send (bits 27:24); no effect in the base class.
    virtual void SetMessageDstRegisterNumber(unsigned int reg);
    // Where the send's shared function is named; no effect in the base class.
    virtual void SetSharedFunctionID(unsigned int id);
    virtual void SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE target);
    // Later-generation jump and function fields: hooks that do nothing here.
    virtual void SetConditionalBranchJIP(unsigned int jip);
    virtual void SetBreakJIP(unsigned int jip);
    virtual void SetBreakUIP(unsigned int uip);
    virtual void SetFunctionControl(G4HDL::EU_MATHBOX_FUNCTION function);
    virtual void SetAccWrControl(G6HDL::EU_ACCWR_CONTROL control);
    // Returns the offset unchanged.
    virtual long AdjustDataPortMessageOffset(long offset, DATA_PORT_MESSAGE_ALIGN align);
    // False: no family is served through this hook.
    virtual bool SupportsPlatform(GFXCORE_FAMILY family);
    // The message payload of a send lives in the MRF.
    virtual G4HDL::EU_REGISTER_FILE GetSendPayloadRegisterFile();

    G4HDL::SEUInstruction* GetInstructionPointer() { return &m_Instruction; }
    const G4HDL::SEUInstruction* GetInstructionPointer() const { return &m_Instruction; }
    bool Validate() const { return true; }

    // Header fields.
    void SetOpCode(G4HDL::EU_OPCODE opcode); // bits 6:0, bit 7 kept
    void SetAccessMode(G4HDL::EU_ACCESS_MODE mode);
    void SetDependencyControl(G4HDL::EU_DEPENDENCY_CONTROL control);
    void SetThreadControl(G4HDL::EU_THREAD_CONTROL control);
    void SetPredicateInverse(bool inverse);
    // n channels for n in {1, 2, 4, 8, 16, 32}; any other n changes nothing.
    void SetExecutionSize(unsigned int channels);
    void SetConditionalModifier(G4HDL::EU_CONDITIONAL_MODIFIER modifier);
    void SetDstSaturate(bool saturate);
    // f0.0 (0) or f0.1 (1); any other number changes nothing.
    void SetFlagRegisterNumber(unsigned int flag);
    unsigned int GetFlagRegisterNumber() const;

    // Operand files, types and modifiers; a source index other than 0 or 1 changes nothing.
    void SetDstRegisterFile(G4HDL::EU_REGISTER_FILE file);
    void SetDstRegisterType(G4HDL::EU_REGISTER_TYPE type);
    void SetSrcRegisterFile(unsigned int i, G4HDL::EU_REGISTER_FILE file);
    void SetSrcRegisterType(unsigned int i, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcAbsolute(unsigned int i, bool absolute);
    void SetSrcNegate(unsigned int i, bool negate);

    // An immediate always fills D3, whichever source it is; source i then gets file
    // immediate and the type. For an index other than 0 or 1 only D3 is written. A float is
    // stored as its bit pattern, a long as its low 32 bits.
    void SetSrcImmediate(int i, float value, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcImmediate(int i, int value, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcImmediate(int i, unsigned int value, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcImmediate(int i, long value, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcImmediate(unsigned int i, int value, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcImmediate(unsigned int i, float value, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcImmediate(unsigned int i, unsigned int value, G4HDL::EU_REGISTER_TYPE type);

protected:
    // Region value to hardware code; false for a value outside the code table.
    static bool VerticalStrideCode(unsigned int stride, unsigned int& code);
    static bool WidthCode(unsigned int width, unsigned int& code);
    static bool HorizontalStrideCode(unsigned int stride, unsigned int& code);

    void WriteImmediate(long long i, uint32_t bits, G4HDL::EU_REGISTER_TYPE type);
    void SetSrcFileAndType(unsigned int i, G4HDL::EU_REGISTER_FILE file,
                           G4HDL::EU_REGISTER_TYPE type);
    // The send fields the per-generation variants write.
    void WriteMessageRegister(unsigned int reg) { Set(G4HDL::EU_FIELD_CONDITIONAL_MODIFIER, reg); }
    void WriteSharedFunctionID(unsigned int id) { Set(G4HDL::EU_FIELD_SHARED_FUNCTION_ID, id); }
    void Set(G4HDL::EUField field, uint32_t value) { m_Instruction.Set(field, value); }
    uint32_t Get(G4HDL::EUField field) const { return m_Instruction.Get(field); }

    // The image is zeroed at construction so it never holds indeterminate bytes; it is
    // meaningful only after Init or InitSend.
    G4HDL::SEUInstruction m_Instruction = {};
};
} // namespace GHAL3D
