// CShaderInstructionList.cpp: appending, joining and indexing of a shader IR token stream.
#include "GHAL3D/shader/CShaderInstructionList.h"

#include "GHAL3D/ObjectLifetime.h"

#include <cstring>

namespace GHAL3D
{
// Builds a shader's token stream by appending encoded instructions or raw bytes, then joins it
// into one buffer and indexes where each instruction starts. AddInstruction and AddToken only
// extend the stream; FindInstructionPointers has to run before the indexed getters see the new
// content. Those getters share the recorded positions, the buffer base and its size, which must
// all describe the same joined buffer.
RETVAL CShaderInstructionList::Create(CShaderInstructionList*& out)
{
    return CompleteCreate(new CShaderInstructionList, out);
}

void CShaderInstructionList::Delete(CShaderInstructionList*& list)
{
    DeleteObject(list);
}

RETVAL CShaderInstructionList::Initialize()
{
    return g_cInitRetVal;
}

RETVAL CShaderInstructionList::AddInstruction(CShaderInstruction& instruction)
{
    const RETVAL result = instruction.Compile();
    // Success is the low bit: 1 passes, while 2 and 8 stop here before any stream space is taken.
    if ((result & 1) == 0)
    {
        return result;
    }
    void* space = m_tokenStream.GetSpace(instruction.GetLength());
    if (space == nullptr)
    {
        return 8;
    }
    return instruction.WriteToStream(space);
}

RETVAL CShaderInstructionList::AddToken(const void* data, unsigned int size)
{
    // Size is tested before the pointer, so null data with size 0 succeeds without touching the
    // stream.
    if (size == 0)
    {
        return 1;
    }
    if (data == nullptr)
    {
        return 2;
    }
    void* space = m_tokenStream.GetSpace(size);
    if (space == nullptr)
    {
        return 8;
    }
    std::memcpy(space, data, size);
    return 1;
}

RETVAL CShaderInstructionList::FindInstructionPointers()
{
    // Joining copies the bytes of an earlier joined buffer to the start of the new one, so a
    // recorded position keeps its offset; positions are moved with the bytes, and none is
    // left pointing into a released buffer even when the walk below stops early.
    const uint8_t* base = static_cast<const uint8_t*>(m_tokenStream.GetLinearAddress());
    if (base == nullptr)
    {
        return 8;
    }
    const unsigned int total = m_tokenStream.GetUsedSpace();
    if (m_indexedBase != nullptr && base != m_indexedBase)
    {
        const unsigned int count = m_instructionPointers.GetSize();
        for (unsigned int i = 0; i < count; ++i)
        {
            // With an old base of 1000 and a recorded position of 1024 the offset is 24; a new
            // base of 5000 turns it into 5024.
            const uintptr_t offset =
                reinterpret_cast<uintptr_t>(m_instructionPointers.GetElement(i)) -
                reinterpret_cast<uintptr_t>(m_indexedBase);
            m_instructionPointers.SetElement(i, base + offset);
        }
    }
    // Must follow the loop above, which still needs the old base to compute offsets.
    m_indexedBase = base;
    m_indexedSize = total;

    CShaderInstruction scratch;
    unsigned int position = 0;
    // The walk restarts at byte 0 and rewrites the table from index 0, so a repeated call does not
    // add duplicates.
    for (unsigned int i = 0; position < total; ++i)
    {
        const RETVAL result = scratch.ReadFromStream(base + position, total - position);
        if ((result & 1) == 0)
        {
            return result;
        }
        // A table that cannot grow would leave the shader silently truncated.
        if (!m_instructionPointers.SetElement(i, base + position))
        {
            return 8;
        }
        position += scratch.GetLength();
    }
    return 1;
}

RETVAL CShaderInstructionList::GetInstructionPointer(unsigned int i, const void*& out) const
{
    unsigned int available = 0;
    return GetInstructionPointer(i, out, available);
}

RETVAL CShaderInstructionList::GetInstructionPointer(unsigned int i, const void*& out,
                                                     unsigned int& available) const
{
    out = m_instructionPointers.GetElement(i);
    available = 0;
    if (out != nullptr)
    {
        // In a 100-byte buffer, an instruction starting at byte 24 has 76 bytes available.
        available = m_indexedSize -
                    static_cast<unsigned int>(static_cast<const uint8_t*>(out) - m_indexedBase);
    }
    return 1;
}

RETVAL CShaderInstructionList::GetInstruction(unsigned int i, CShaderInstruction& out) const
{
    const void* position = nullptr;
    unsigned int available = 0;
    GetInstructionPointer(i, position, available);
    // GetInstructionPointer returns 1 even for an index past the count, so the null position is
    // the only sign of it.
    if (position == nullptr)
    {
        return 1;
    }
    return out.ReadFromStream(position, available);
}

void CShaderInstructionList::Print(tSTD::CString<CAllocator>&) const {}

void CShaderInstructionList::DebugOneInstruction(tSTD::CString<CAllocator>&, unsigned int,
                                                 bool) const
{
}
} // namespace GHAL3D
