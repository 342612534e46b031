// CGen4PSALUInstruction.cpp: creation, layouts, the fog component and the value-numbering key
// of the pixel-stage ALU instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kLastOpcode = 22;
// A size in a row of the layout table: 1, S or 2S.
constexpr unsigned int kOne = 1;
constexpr unsigned int kS = 100;
constexpr unsigned int kTwoS = 200;

struct SRow
{
    unsigned int sources[3];
    unsigned int destinations[2];
    unsigned int immediates;
};

// Indexed by opcode; 0 ends a list.
// clang-format off
const SRow kRows[kLastOpcode + 1] = {
    {{kOne, kOne, 0}, {kOne, 0}, 0},      // 0
    {{kOne, kOne, 0}, {kOne, 0}, 0},      // 1
    {{kOne, 0, 0}, {kOne, 0}, 0},         // 2
    {{kOne, 0, 0}, {kOne, 0}, 0},         // 3
    {{kOne, 0, 0}, {kS, 0}, 0},           // 4
    {{kOne, 0, 0}, {kS, 0}, 0},           // 5
    {{kOne, kOne, 0}, {kS, 0}, 0},        // 6
    {{kOne, kOne, 0}, {kS, 0}, 0},        // 7
    {{kOne, kOne, kOne}, {kS, 0}, 0},     // 8
    {{kS, kS, kS}, {kTwoS, 0}, 0},        // 9
    {{kOne, kTwoS, 0}, {kS, 0}, 0},       // 10
    {{kOne, kTwoS, 0}, {kS, 0}, 0},       // 11
    {{kOne, kTwoS, 0}, {kTwoS, 0}, 0},    // 12
    {{kS, kS, kOne}, {kS, 0}, 0},         // 13
    {{kS, kS, kOne}, {kS, 0}, 0},         // 14
    {{kS, kOne, 0}, {kS, 0}, 0},          // 15
    {{kS, kOne, 0}, {kS, 0}, 0},          // 16
    {{kS, kOne, 0}, {kS, 0}, 0},          // 17
    {{kS, kS, kOne}, {kS, 0}, 0},         // 18
    {{kOne, 0, 0}, {0, 0}, 0},            // 19: a flag destination
    {{kOne, kOne, 0}, {kS, kOne}, 1},     // 20
    {{kOne, kOne, 0}, {kS, kOne}, 1},     // 21
    {{kS, 0, 0}, {kS, 0}, 0},             // 22
};
// clang-format on

unsigned int SizeOf(unsigned int entry, unsigned int s)
{
    return entry == kS ? s : entry == kTwoS ? 2 * s : entry;
}
} // namespace

bool SGen4PSALUValueNumberingHashKey::operator==(const SGen4PSALUValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

CGen4PSALUInstruction::CGen4PSALUInstruction(GEN4_PSIL_OPCODE opcode, unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4PSALUInstruction::Create(PLATFORM platform, GEN4_PSIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int size,
                                     CGen4PSALUInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 7, out, [=] { return new CGen4PSALUInstruction(opcode, executionSize); },
        size);
}

RETVAL CGen4PSALUInstruction::Initialize(unsigned int size)
{
    if (m_Opcode > kLastOpcode)
    {
        return 2;
    }
    const SRow& row = kRows[m_Opcode];
    SOperandLayout layout;
    for (unsigned int i = 0; i < 3 && row.sources[i] != 0; ++i)
    {
        layout.regSourceSizes[layout.regSources++] = SizeOf(row.sources[i], size);
    }
    for (unsigned int i = 0; i < 2 && row.destinations[i] != 0; ++i)
    {
        layout.regDestinationSizes[layout.regDestinations++] = SizeOf(row.destinations[i], size);
    }
    layout.flagDestinations = m_Opcode == GEN4_PSIL_FRONTFACING ? 1 : 0;
    layout.immediates = row.immediates;
    const RETVAL result = AllocateLayout(layout);
    if ((result & 1) != 0 && (m_Opcode == 16 || m_Opcode == 17))
    {
        // The exponential fog forms send a math message of their sources.
        SetNumMrfRegSources(GetNumRawSources() - GetNumFlagSources());
    }
    return result;
}

void CGen4PSALUInstruction::SetFogComponent(unsigned int component)
{
    if (component < 4)
    {
        m_FogComponent = component;
    }
}

bool CGen4PSALUInstruction::SupportsLocalValueNumbering() const
{
    return SupportsOperandHashKey<SGen4PSALUValueNumberingHashKey>(*this);
}

RETVAL CGen4PSALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    return CreateOperandHashKey<SGen4PSALUValueNumberingHashKey>(
        *this, GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, key,
        [&](SGen4PSALUValueNumberingHashKey& own)
        {
            own.m_Opcode = m_Opcode;
            own.m_FogComponent = m_FogComponent;
        });
}
} // namespace GHAL3D
