// CGen4PixelAlign1Emission.h: GHAL3D::CGen4PixelAlign1Emission, the building of the Align1 EU
// instructions of one pixel-stage LIR instruction (the pixel ALU converters and the
// render-target write).
//
// Each instruction starts from the encoder's Init image (InitSend for a send), takes the
// fields the converter names and is appended to the context's stream before the next is
// built; once an append fails nothing more is built and its result stays the emission's
// result. A LIR register r is GRF GetPhysicalRegister(r) from dword GetPhysicalSubRegister(r);
// elements are counted in the operand's type. Message registers are given by number.
#pragma once

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

namespace GHAL3D
{
class CGen4PixelAlign1Emission
{
public:
    typedef CGen4EUInstructionEncoder_Align1 CAlign1;

    explicit CGen4PixelAlign1Emission(CGen4CodeGeneratorContext& context)
        : m_Context(context), m_Encoder(context.Align1Encoder())
    {
    }

    // Whether anything may be emitted: an Align1 encoder and a stream, and with `descriptors`
    // a message-descriptor library.
    bool Ready(bool descriptors = false) const
    {
        return m_Encoder != nullptr && m_Context.GetStream() != nullptr &&
               (!descriptors || m_Context.MessageDescriptors() != nullptr);
    }
    bool Succeeded() const { return (m_Result & 1) != 0; }
    RETVAL Result() const { return m_Result; }
    CAlign1& Encoder() { return *m_Encoder; }
    unsigned int Family() const { return m_Context.Platform().CoreFamily; }
    bool LaterFamily() const { return Family() == 8 || Family() == 9; }

    // Init, opcode, execution size, compression and (noMask) mask control.
    CAlign1& Begin(G4HDL::EU_OPCODE opcode, unsigned int executionSize,
                   G4HDL::EU_COMPRESSION_CONTROL compression, bool noMask = false)
    {
        CAlign1& e = *m_Encoder;
        e.Init();
        e.SetOpCode(opcode);
        e.SetExecutionSize(executionSize);
        e.SetCompressionControl(compression);
        e.SetMaskControl(noMask ? G4HDL::EU_MASK_CONTROL_NOMASK : G4HDL::EU_MASK_CONTROL_NORMAL);
        return e;
    }

    // InitSend, then the send opcode, execution size and compression control.
    CAlign1& BeginSend(unsigned int executionSize, G4HDL::EU_COMPRESSION_CONTROL compression)
    {
        CAlign1& e = *m_Encoder;
        e.InitSend();
        e.SetOpCode(G4HDL::EU_OPCODE_SEND);
        e.SetExecutionSize(executionSize);
        e.SetCompressionControl(compression);
        return e;
    }

    static unsigned int ElementBytes(G4HDL::EU_REGISTER_TYPE type)
    {
        switch (type)
        {
        case G4HDL::EU_REGISTER_TYPE_UW:
        case G4HDL::EU_REGISTER_TYPE_W:
            return 2;
        case G4HDL::EU_REGISTER_TYPE_UB:
        case G4HDL::EU_REGISTER_TYPE_B:
            return 1;
        default:
            return 4;
        }
    }
    // The element of LIR register r (plus `element`) in the operand's type.
    unsigned int Element(unsigned int r, unsigned int element, G4HDL::EU_REGISTER_TYPE type) const
    {
        return m_Context.GetPhysicalSubRegister(r) * 4 / ElementBytes(type) + element;
    }

    void DstGrf(unsigned int r, G4HDL::EU_REGISTER_TYPE type, unsigned int element = 0)
    {
        m_Encoder->SetDst(G4HDL::EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          Element(r, element, type), type);
    }
    void DstMrf(unsigned int m, G4HDL::EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(G4HDL::EU_REGISTER_FILE_MRF, m, 0, type);
    }
    void DstArf(unsigned int reg, G4HDL::EU_REGISTER_TYPE type)
    {
        m_Encoder->SetDst(G4HDL::EU_REGISTER_FILE_ARF, reg, 0, type);
    }
    // LIR register r from `element` with the default region for the execution size.
    void SrcGrf(unsigned int slot, unsigned int r, unsigned int element,
                G4HDL::EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, G4HDL::EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          Element(r, element, type), type);
    }
    void SrcGrf(unsigned int slot, unsigned int r, unsigned int element,
                G4HDL::EU_REGISTER_TYPE type, unsigned int verticalStride, unsigned int width,
                unsigned int horizontalStride)
    {
        SrcGrf(slot, r, element, type);
        m_Encoder->SetSrcRegion(slot, verticalStride, width, horizontalStride);
    }
    // The scalar region <0;1,0>.
    void SrcScalar(unsigned int slot, unsigned int r, unsigned int element,
                   G4HDL::EU_REGISTER_TYPE type)
    {
        SrcGrf(slot, r, element, type, 0, 1, 0);
    }
    void SrcArf(unsigned int slot, unsigned int reg, G4HDL::EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrc(slot, G4HDL::EU_REGISTER_FILE_ARF, reg, 0, type);
    }
    void SrcImmediate(unsigned int slot, unsigned int value, G4HDL::EU_REGISTER_TYPE type)
    {
        m_Encoder->SetSrcImmediate(slot, value, type);
    }

    // Appends the instruction built since Begin, unless an append failed before.
    RETVAL Emit()
    {
        if (Succeeded())
        {
            m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        }
        return m_Result;
    }

private:
    CGen4CodeGeneratorContext& m_Context;
    CAlign1* m_Encoder;
    RETVAL m_Result = 1;
};
} // namespace GHAL3D
