// CGen4PSWriteRTInstruction.h: GHAL3D::CGen4PSWriteRTInstruction (instruction kind 21), the
// render-target write that ends a pixel shader: it gathers a pixel's outputs into one
// render-target write message, which may also end the thread.
//
// The write form (opcode 23-64) says which parts the message has: destination depth (DD),
// source depth (SD), colour (C), destination stencil or antialias alpha (SA), a clear (CL),
// dual-source blending (DS). With s the operand register count given to Create, the register
// sources come in this order, each part present only when its flag is set: SA (1 register);
// the colour (four components of s registers; eight for DS; one two-register clear colour for
// a clear; three for 28 and 57, whose alpha is immediate 0); SD (s); DD (s); payload header
// registers 0 and 1 (one each). The message-register need is 3 with SA, else 2, plus the
// colour's (2 for a clear colour without SD, DD and SA, else s times 8 with DS or 4 without)
// and s for each depth.
//
// It has no destination and no value-numbering key of its own (it is an output instruction,
// which value numbering leaves alone). Constant folding turns a colour write whose alpha is a
// known constant (27, 56) into its immediate-alpha form (28, 57). Conversion
// (CGen4PSWriteRTInstructionConvert.cpp) moves the parts into the message registers from the
// first one the allocator gave, skipping the payload registers it marked as already in place,
// and sends one render-target write message to the data port.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
// The parts of the write forms 23 to 64, row opcode - 23, one byte per part in this order:
// destination depth, source depth, colour, destination stencil or antialias alpha, clear,
// dual-source blending.
extern const unsigned char g_cWriteRTStateTable[42][6];

class CGen4PSWriteRTInstruction : public CGen4LIRInstruction
{
public:
    // The write of the form holding the caller's reference: 1; 8 (out null) for a core family
    // outside 3..7 or without memory; 2 (out null) for an opcode outside 23..64.
    static RETVAL Create(PLATFORM platform, GEN4_PSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, CGen4PSWriteRTInstruction*& out);
    static void Delete(CGen4PSWriteRTInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_PSIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }
    unsigned int GetColorBufferIndex() const { return m_ColorBufferIndex; }
    void SetColorBufferIndex(unsigned int index) { m_ColorBufferIndex = index; }
    bool GetPixelScoreboardClear() const { return m_PixelScoreboardClear != 0; }
    void SetPixelScoreboardClear(bool on) { m_PixelScoreboardClear = on ? 1 : 0; }
    bool GetLastWrite() const { return m_LastWrite != 0; }
    void SetLastWrite(bool on) { m_LastWrite = on ? 1 : 0; }
    bool GetColorSaturate() const { return m_ColorSaturate != 0; }
    void SetColorSaturate(bool on) { m_ColorSaturate = on ? 1 : 0; }
    bool GetDepthSaturate() const { return m_DepthSaturate != 0; }
    void SetDepthSaturate(bool on) { m_DepthSaturate = on ? 1 : 0; }

    // True.
    bool IsOutputInstruction() const override;
    // The last-write mark.
    bool IsEndOfThreadInstruction() const override;

    // The parts of the form.
    virtual bool HasSourceDepth() const;
    virtual bool HasDestinationDepth() const;
    virtual bool HasColor() const;
    virtual bool HasDestinationStencilAntialiasAlpha() const;
    virtual bool IsClearPrimitive() const;
    virtual bool DualSourceBlending() const;
    // False for every render-target write.
    virtual bool UsesGTMessageFormat() const;

    // No SIMD32 form: nothing, and false.
    virtual void SetSIMD32SecondHalf(bool on);
    virtual bool IsSIMD32SecondHalf() const;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;

    // 27 and 56 whose alpha (register source 3) is a known float become 28 and 57 with the
    // alpha as immediate 0 (replacement the new write, holding the caller's reference): 1; the
    // failure of the look-up or of making the new write. Every other write, and an alpha not
    // known: 1 with no replacement.
    RETVAL ConstantFolding(CGen4LIRInstruction*& replacement, CGen4SSAMappingTable* table,
                           CGen4RegImmedMap* map) override;
    // 23-55 per half, 56-64 with compressed colour moves: the moves and the send; 2 for
    // another opcode, an execution size other than 8 or 16 outside dual-source blending, or a
    // context without an Align1 encoder, stream or descriptor library.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    RETVAL Convert_WRITERT(bool compressed, CGen4CodeGeneratorContext& context) const;

    using CGen4LIRInstruction::Initialize;
    // The register sources of the form: 1; 2 for an opcode outside 23..64; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4PSWriteRTInstruction(PLATFORM platform, GEN4_PSIL_OPCODE opcode,
                              unsigned int executionSize);
    ~CGen4PSWriteRTInstruction() override = default;

private:
    // The form's parts (a bit per column of the form table), 0 outside 23..64.
    unsigned int Form() const;

    GEN4_PSIL_OPCODE m_Opcode;
    uint32_t m_ColorBufferIndex = 0;
    uint8_t m_PixelScoreboardClear = 0;
    uint8_t m_LastWrite = 0;
    uint8_t m_ColorSaturate = 0;
    uint8_t m_DepthSaturate = 0;
    PLATFORM m_Platform;
};
} // namespace GHAL3D
