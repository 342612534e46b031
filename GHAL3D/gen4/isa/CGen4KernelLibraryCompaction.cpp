// CGen4KernelLibraryCompaction.cpp: the compaction driver, the last step of a kernel build.
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"

#include "GHAL3D/gen4/isa/CInstCompactBlock.h"

using namespace G4HDL;

namespace GHAL3D
{
RETVAL CGen4KernelLibrary::InstructionCompaction()
{
    if (!IsGen6Family() && (KernelCap(KERNELCAPS_FEATURES) & KERNELCAPS_FEATURE_COMPACTION) == 0)
    {
        return 1;
    }
    CInstCompactBlock* block = nullptr;
    RETVAL result = CInstCompactBlock::Create(Platform(), GetOutputStream(), block);
    if (!Succeeded(result))
    {
        return result;
    }
    // A kernel whose jumps cannot be re-targeted, or with nothing to compact, stays native.
    if (!block->GenerateLabel() || !block->Compact())
    {
        CInstCompactBlock::Delete(block);
        return 1;
    }
    result = block->Alignment();
    if (Succeeded(result))
    {
        result = block->CommitLabels();
        if (Succeeded(result))
        {
            block->InstListCopy();
        }
    }
    CInstCompactBlock::Delete(block);
    return result;
}
} // namespace GHAL3D
