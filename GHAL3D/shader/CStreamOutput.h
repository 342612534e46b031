// CStreamOutput.h: GHAL3D::CStreamOutput, the stream output of a geometry shader: which output
// registers and channels go to which of four output buffers, the stride of a buffer that
// takes every entry, the input and output signatures of the shader it belongs to, and the
// geometry shader itself.
//
// A stream output and its geometry shader hold a reference on each other; the owner clears
// one of the links before releasing them.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/shader/CShaderDecl.h"
#include "tSTD/CArray.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGeometryShader;

// One stream-output entry.
struct SStreamOutputDeclaration
{
    uint32_t m_slot;     // output buffer 0 to 3
    uint32_t m_register; // output register written; 0xFFFFFFFF for an entry that writes none
    uint32_t m_mask;     // SHADER_MASK of the channels written
};
static_assert(sizeof(SStreamOutputDeclaration) == 12, "three 32-bit fields");

class CStreamOutput : public tSTD::CObject<CAllocator>
{
public:
    static constexpr unsigned int kSlots = 4;
    static constexpr unsigned int kInputSignatureRegisters = 204;
    static constexpr unsigned int kOutputSignatureRegisters = 34;
    static constexpr unsigned int kNoRegister = 0xFFFFFFFFu;

    // Makes a stream output of `entries` zeroed entries holding one reference; on failure
    // (8: no memory) out is null.
    static RETVAL Create(unsigned int entries, unsigned int strideInBytes, CStreamOutput*& out);
    // Releases one reference (destroying the object at zero) and nulls the pointer.
    static void Delete(CStreamOutput*& streamOutput);

    // Prints nothing.
    virtual void DebugPrint() const;
    // Allocates the zeroed entries, then the input and output signature sets: 1, or 8.
    RETVAL Initialize();

    // Marks a slot below 4 declared, counts a surface state for a register other than
    // 0xFFFFFFFF and writes the entry when it exists; 2 when the slot is 4 or more or the entry
    // is beyond the array (the other effects take place all the same), else 1.
    RETVAL SetStreamOutputDeclaration(unsigned int entry, unsigned int slot, unsigned int reg,
                                      unsigned int mask);
    // Null beyond the entries.
    const SStreamOutputDeclaration* GetStreamOutputDeclaration(unsigned int entry) const
    {
        return m_declarations.GetElement(entry);
    }
    // Takes a reference on the new shader (when not null) before releasing the one held.
    RETVAL SetGeometryShader(CGeometryShader* shader);

    CGeometryShader* GetGeometryShader() const { return m_geometryShader; }
    unsigned int GetNumEntries() const { return m_numEntries; }
    unsigned int GetNumSurfaceStates() const { return m_numSurfaceStates; }
    unsigned int GetStreamOutputStrideInBytes() const { return m_strideInBytes; }
    bool DeclaresPrimitveID() const { return m_declaresPrimitiveId; }
    CShaderInputDecl* GetShaderInputSignatureDeclarations() const { return m_inputSignature; }
    CShaderOutputDecl* GetShaderOutputSignatureDeclarations() const { return m_outputSignature; }
    bool IsSlotDeclared(unsigned int slot) const { return slot < kSlots && m_slotDeclared[slot]; }
    unsigned int GetNumDeclaredSlots() const;
    // Slot 0 alone is declared: every entry goes to one buffer with the given stride.
    bool IsMultipleElementBuffer() const
    {
        return m_slotDeclared[0] && !m_slotDeclared[1] && !m_slotDeclared[2] && !m_slotDeclared[3];
    }

    // Register 0xFFFFFFFF with usage 25 records the primitive id and nothing else; otherwise
    // declares the register with the mask and the usage on each of its channels.
    RETVAL DeclareShaderInputSignature(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask);
    // Declares the register with the mask; each channel gets the usage and, as usage index,
    // the register number.
    RETVAL DeclareShaderOutputSignature(unsigned int reg, SHADER_USAGE usage, SHADER_MASK mask);

protected:
    CStreamOutput(unsigned int entries, unsigned int strideInBytes)
        : m_declarations(entries), m_numEntries(entries), m_strideInBytes(strideInBytes)
    {
    }
    ~CStreamOutput() override;

private:
    tSTD::CArray<SStreamOutputDeclaration*, CAllocator> m_declarations;
    CShaderInputDecl* m_inputSignature = nullptr;
    CShaderOutputDecl* m_outputSignature = nullptr;
    bool m_declaresPrimitiveId = false;
    CGeometryShader* m_geometryShader = nullptr;
    uint32_t m_numEntries;
    uint32_t m_numSurfaceStates = 0;
    uint32_t m_strideInBytes;
    bool m_slotDeclared[kSlots] = {};
};
} // namespace GHAL3D
