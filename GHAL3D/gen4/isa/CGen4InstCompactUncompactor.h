// CGen4InstCompactUncompactor.h: GHAL3D::CGen4InstCompactUncompactor, the adapter that lets
// the kernel listing expand compacted instructions through compaction's own tables, so a
// compacted kernel lists like the native one it came from.
#pragma once

#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"

namespace GHAL3D
{
class CGen4InstCompactUncompactor : public CEUInstructionUncompactor
{
public:
    // The native form of the compacted instruction in the first 8 bytes; false when bit 29
    // (compaction control) is clear. Needs no memory.
    bool UnCompact(const G4HDL::SEUInstruction& compacted,
                   G4HDL::SEUInstruction& native) const override;
};
} // namespace GHAL3D
