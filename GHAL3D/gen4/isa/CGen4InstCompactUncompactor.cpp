// CGen4InstCompactUncompactor.cpp: the listing's un-compactor.
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"

#include "GHAL3D/gen4/isa/CBasicInstCompaction.h"

using namespace G4HDL;

namespace GHAL3D
{
bool CGen4InstCompactUncompactor::UnCompact(const SEUInstruction& compacted,
                                            SEUInstruction& native) const
{
    // A clear bit returns before native is written, so the caller's instruction stays as it was.
    if (!compacted.GetBit(EU_FIELD_COMPACTION_CONTROL.Lo))
    {
        return false;
    }
    // Only the first two dwords are passed on; the 8 bytes behind them play no part.
    native = CGen4InstCompactItem::Expand(compacted.DW[0], compacted.DW[1]);
    return true;
}
} // namespace GHAL3D
