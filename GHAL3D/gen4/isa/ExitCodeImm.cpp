// ExitCodeImm.cpp: the flow-control immediate in its two forms.
#include "GHAL3D/gen4/isa/ExitCodeImm.h"

#include <cstdint>

namespace GHAL3D
{
void GetExitCodeImm(unsigned int imm, long& jump, unsigned int& pop)
{
    // The cast through int16_t restores the sign: 0xFFFE comes back as -2, where the mask alone
    // would give 65534.
    jump = static_cast<int16_t>(imm & 0xFFFFu);
    pop = (imm >> 16) & 0xFu;
}

void GetExitCodeImm(unsigned long imm, long& jip, long& uip)
{
    jip = static_cast<int16_t>(imm & 0xFFFFu);
    uip = static_cast<int16_t>((imm >> 16) & 0xFFFFu);
}

unsigned int SetExitCodeImm(long jump, unsigned int pop)
{
    // Masking drops the sign bits of a negative jump, which would otherwise overwrite pop: -1 and
    // 3 give 0x0003FFFF.
    return (static_cast<unsigned int>(jump) & 0xFFFFu) | (pop & 0xFu) << 16;
}

unsigned int SetExitCodeImm(long jip, long uip)
{
    return (static_cast<unsigned int>(jip) & 0xFFFFu) | (static_cast<unsigned int>(uip) & 0xFFFFu)
                                                            << 16;
}
} // namespace GHAL3D
