// CShaderInstructionList.h: GHAL3D::CShaderInstructionList, the instructions of one shader or
// shader function as a shader IR token stream, with indexed access.
//
// A list is filled in a write phase (AddInstruction, AddToken) that appends to a segmented
// stream: segments of at least 4096 bytes are filled front to back with no copying, and no
// append is split over two segments. FindInstructionPointers then joins the written bytes into
// one contiguous buffer (the only copy) and walks it, recording where each instruction starts.
// Instructions appended after the last FindInstructionPointers are not counted until it runs
// again; pointers handed out stay valid until then or until the list is destroyed.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "tSTD/CArray.h"
#include "tSTD/CObject.h"
#include "tSTD/CStream.h"
#include "tSTD/CString.h"

namespace GHAL3D
{
class CShaderInstructionList : public tSTD::CObject<CAllocator>
{
public:
    // Makes an empty list holding one reference; on failure out is null and the result says
    // why (8: no memory).
    static RETVAL Create(CShaderInstructionList*& out);
    // Releases one reference (destroying the list at zero) and nulls the pointer.
    static void Delete(CShaderInstructionList*& list);

    virtual RETVAL Initialize();

    // Validates the instruction (Compile) and appends its encoding: 2, with the list
    // unchanged, when it is invalid; 8 when no stream space can be had.
    RETVAL AddInstruction(CShaderInstruction& instruction);
    // Appends size raw bytes: 1, or 8 when no stream space can be had; 2 for null data with a
    // non-zero size.
    RETVAL AddToken(const void* data, unsigned int size);

    // Joins the stream and records the start of every instruction: 1; 8 when nothing was
    // ever written, when the joined buffer cannot be made (the list is then unchanged) or when
    // the table of positions cannot grow; otherwise the failure (2, or 8) of the first
    // instruction that does not decode within the bytes written. The entries recorded before a
    // failure remain.
    RETVAL FindInstructionPointers();

    // The number of instruction positions recorded by the walks so far.
    unsigned int GetInstructionCount() const { return m_instructionPointers.GetSize(); }
    // out = start of instruction i, or null when i is not below the count; returns 1.
    RETVAL GetInstructionPointer(unsigned int i, const void*& out) const;
    // The start of instruction i, or null when i is not below the count (the same position,
    // without a result word: for walks that read every instruction's opcode).
    const void* GetInstructionPosition(unsigned int i) const
    {
        return m_instructionPointers.GetElement(i);
    }
    // Bytes of the joined buffer from the start of instruction i to its end (0 beyond the
    // count).
    unsigned int GetBytesFrom(unsigned int i) const
    {
        const void* position = m_instructionPointers.GetElement(i);
        return position == nullptr
                   ? 0
                   : m_indexedSize - static_cast<unsigned int>(
                                         static_cast<const uint8_t*>(position) - m_indexedBase);
    }
    // The same, with the number of indexed bytes from that position to the end of the joined
    // buffer (0 with a null position): the bound to hand to ReadFromStream.
    RETVAL GetInstructionPointer(unsigned int i, const void*& out, unsigned int& available) const;
    // Decodes instruction i into out and returns the result of ReadFromStream; when i is not
    // below the count, leaves out untouched and returns 1.
    RETVAL GetInstruction(unsigned int i, CShaderInstruction& out) const;

    // Hooks for a text listing; they print nothing.
    void Print(tSTD::CString<CAllocator>& out) const;
    void DebugOneInstruction(tSTD::CString<CAllocator>& out, unsigned int i, bool verbose) const;

    // The written bytes, for tests and diagnostics.
    const tSTD::CStream<CAllocator>& GetTokenStream() const { return m_tokenStream; }

protected:
    CShaderInstructionList() = default;
    ~CShaderInstructionList() override = default;

private:
    tSTD::CStream<CAllocator> m_tokenStream;
    tSTD::CArray<const void*, CAllocator> m_instructionPointers;
    // The joined buffer the recorded positions point into, and its size in bytes.
    const uint8_t* m_indexedBase = nullptr;
    unsigned int m_indexedSize = 0;
};
} // namespace GHAL3D
