// CGen4ConstantBufferBlock.h: GHAL3D::CGen4ConstantBufferBlock, one candidate of constant-buffer
// load merging: the window of constants (block) that one merged load serves, as a
// SGen4ConstantBufferLoadKey with its own count per window slot of the loads that read it.
//
// The merging pass makes one for every load it handles, folds the ones of one window together
// (the masks ORed, the counts added, the lowest offset kept) and keeps the folded ones while
// the loads of its dominator-tree path may still reuse them; a second one per load records
// what that load added, so that its contribution can be taken back when the walk leaves the
// path.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/lir/passes/SGen4ConstantBufferLoadKey.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4ConstantBufferBlock : public tSTD::CObject<CAllocator>
{
public:
    // A block of the window size holding the caller's reference: 1; 8 (out null) without
    // memory.
    static RETVAL Create(unsigned int windowSize, CGen4ConstantBufferBlock*& out);
    static void Delete(CGen4ConstantBufferBlock*& block) { DeleteObject(block); }

    // The key zeroed with the identity index swizzle, and a zeroed slot count per window
    // entry: 1, or 8 when the counts cannot be allocated.
    virtual RETVAL Initialize(unsigned int windowSize);

    SGen4ConstantBufferLoadKey& GetConstantBufferLoadKey() { return m_Key; }
    const SGen4ConstantBufferLoadKey& GetConstantBufferLoadKey() const { return m_Key; }
    unsigned int GetWindowSize() const { return m_WindowSize; }

protected:
    CGen4ConstantBufferBlock() = default;
    // Frees the slot counts.
    ~CGen4ConstantBufferBlock() override;

private:
    CGen4ConstantBufferBlock(const CGen4ConstantBufferBlock&) = delete;
    CGen4ConstantBufferBlock& operator=(const CGen4ConstantBufferBlock&) = delete;

    SGen4ConstantBufferLoadKey m_Key = {};
    unsigned int m_WindowSize = 0;
};
} // namespace GHAL3D
