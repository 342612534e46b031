// CGen4LoadBufferBlock.cpp: a group of buffer loads for load-buffer merging.
#include "GHAL3D/gen4/lir/passes/CGen4LoadBufferBlock.h"

#include <new>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

namespace GHAL3D
{
// Collects the loads that share one key in two parallel arrays, where slot i of m_Offsets and slot
// i of m_Positions describe load i. m_NumLoads is both the count and the next slot to write. The
// positions are heap copies owned by the group, which its destructor frees.
RETVAL CGen4LoadBufferBlock::Create(const SGen4LoadBufferKey* key, CGen4LoadBufferBlock*& out)
{
    return CompleteInstructionCreate(new CGen4LoadBufferBlock, out, key);
}

RETVAL CGen4LoadBufferBlock::Initialize(const SGen4LoadBufferKey* key)
{
    m_Key = *key;
    m_NumLoads = 0;
    return 1;
}

CGen4LoadBufferBlock::~CGen4LoadBufferBlock()
{
    for (unsigned int i = 0; i < m_Positions.GetSize(); ++i)
    {
        CIterator* position = m_Positions.GetElement(i);
        if (position != nullptr)
        {
            // The copy was built by placement new in allocator memory, so it needs an explicit
            // destructor call before that memory goes back.
            position->~CIterator();
            CAllocator::Free(position);
        }
    }
}

bool CGen4LoadBufferBlock::IsSameBlock(const SGen4LoadBufferKey* key) const
{
    return key->m_ResourceIndex == m_Key.m_ResourceIndex &&
           key->m_BaseRegister == m_Key.m_BaseRegister && key->m_Channel == m_Key.m_Channel &&
           key->m_AddressAbsolute == m_Key.m_AddressAbsolute &&
           key->m_AddressNegate == m_Key.m_AddressNegate;
}

RETVAL CGen4LoadBufferBlock::AddLoadInstruction(int offset, CIterator position)
{
    if (!m_Offsets.SetElement(m_NumLoads, offset))
    {
        return 8;
    }
    void* storage = CAllocator::Malloc(sizeof(CIterator));
    if (storage == nullptr)
    {
        return 8;
    }
    CIterator* copy = new (storage) CIterator(position);
    if (!m_Positions.SetElement(m_NumLoads, copy))
    {
        copy->~CIterator();
        CAllocator::Free(copy);
        return 8;
    }
    // Counting comes last: if a store fails with three loads held, the count stays 3 and the next
    // call writes slot 3 again.
    ++m_NumLoads;
    return 1;
}
} // namespace GHAL3D
