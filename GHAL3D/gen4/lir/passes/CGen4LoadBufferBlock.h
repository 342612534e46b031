// CGen4LoadBufferBlock.h: GHAL3D::CGen4LoadBufferBlock, one group of load-buffer merging: the
// buffer loads of one basic block that share a SGen4LoadBufferKey, in block order, each with
// the constant its address adds to the key's register and its position in the block.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/passes/SGen4LoadBufferKey.h"
#include "tSTD/CArray.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4LoadBufferBlock : public tSTD::CObject<CAllocator>
{
public:
    typedef CGen4LIRBasicBlock::CIterator CIterator;

    // An empty group of the key holding the caller's reference: 1; 8 (out null) without
    // memory.
    static RETVAL Create(const SGen4LoadBufferKey* key, CGen4LoadBufferBlock*& out);
    // Drops the caller's reference (destroying the group at the last) and nulls the pointer.
    static void Delete(CGen4LoadBufferBlock*& group) { DeleteObject(group); }

    // Copies the key; no loads. 1.
    virtual RETVAL Initialize(const SGen4LoadBufferKey* key);

    // Whether every field of the key equals the group's.
    bool IsSameBlock(const SGen4LoadBufferKey* key) const;
    // Appends a load at the position with its offset: 1; 8, with the count unchanged, when the
    // offset or the copy of the position cannot be stored.
    RETVAL AddLoadInstruction(int offset, CIterator position);

    const SGen4LoadBufferKey& GetKey() const { return m_Key; }
    unsigned int GetNumLoads() const { return m_NumLoads; }
    // The offset of load i; 0 beyond the loads.
    int GetOffset(unsigned int i) const { return m_Offsets.GetElement(i); }
    // The position of load i; null beyond the loads.
    const CIterator* GetPosition(unsigned int i) const { return m_Positions.GetElement(i); }
    void Print() const {}

protected:
    CGen4LoadBufferBlock() = default;
    // Frees the copies of the positions, then the arrays.
    ~CGen4LoadBufferBlock() override;

private:
    CGen4LoadBufferBlock(const CGen4LoadBufferBlock&) = delete;
    CGen4LoadBufferBlock& operator=(const CGen4LoadBufferBlock&) = delete;

    SGen4LoadBufferKey m_Key = {};
    unsigned int m_NumLoads = 0;
    tSTD::CArray<int, CAllocator> m_Offsets;
    tSTD::CArray<CIterator*, CAllocator> m_Positions;
};
} // namespace GHAL3D
