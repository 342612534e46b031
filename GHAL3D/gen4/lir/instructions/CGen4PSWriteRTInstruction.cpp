// CGen4PSWriteRTInstruction.cpp: the form table, creation, layouts and answers of the
// render-target write.
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"

#include "GHAL3D/gen4/lir/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int DD = 0x01;
constexpr unsigned int SD = 0x02;
constexpr unsigned int C = 0x04;
constexpr unsigned int SA = 0x08;
constexpr unsigned int CL = 0x10;
constexpr unsigned int DS = 0x20;

// The parts of forms 23 to 64, in opcode order.
// clang-format off
const unsigned char kForms[] = {
    0,           DD,           SD,           DD | SD,           C,                 // 23-27
    C,           DD | C,       SD | C,       DD | SD | C,       SA,                // 28-32
    DD | SA,     SD | SA,      DD | SD | SA, C | SA,            DD | C | SA,       // 33-37
    SD | C | SA, DD | SD | C | SA,                                                 // 38-39
    CL,          SD | CL,      C | CL,       SD | C | CL,       SA | CL,           // 40-44
    SD | SA | CL, C | SA | CL, SD | C | SA | CL,                                   // 45-47
    C | DS,      DD | C | DS,  SD | C | DS,  DD | SD | C | DS,  C | SA | DS,       // 48-52
    DD | C | SA | DS, SD | C | SA | DS, DD | SD | C | SA | DS,                     // 53-55
    C,           C,            DD | C,       SD | C,            DD | SD | C,       // 56-60
    C | SA,      DD | C | SA,  SD | C | SA,  DD | SD | C | SA,                     // 61-64
};
// clang-format on
constexpr unsigned int kFirst = GEN4_PSIL_WRITERT_FIRST;
constexpr unsigned int kLast = GEN4_PSIL_WRITERT_LAST;
static_assert(sizeof(kForms) == kLast - kFirst + 1, "one row per form");

bool IsAlphaImmediate(unsigned int op)
{
    return op == GEN4_PSIL_WRITERT_COLOR_ALPHA_I ||
           op == GEN4_PSIL_WRITERT_COMPRESSED_COLOR_ALPHA_I;
}
} // namespace

CGen4PSWriteRTInstruction::CGen4PSWriteRTInstruction(PLATFORM platform, GEN4_PSIL_OPCODE opcode,
                                                     unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT, executionSize), m_Opcode(opcode),
      m_Platform(platform)
{
}

RETVAL CGen4PSWriteRTInstruction::Create(PLATFORM platform, GEN4_PSIL_OPCODE opcode,
                                         unsigned int executionSize, unsigned int size,
                                         CGen4PSWriteRTInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 7, out,
        [=] { return new CGen4PSWriteRTInstruction(platform, opcode, executionSize); }, size);
}

unsigned int CGen4PSWriteRTInstruction::Form() const
{
    return m_Opcode >= kFirst && m_Opcode <= kLast ? kForms[m_Opcode - kFirst] : 0;
}

RETVAL CGen4PSWriteRTInstruction::Initialize(unsigned int size)
{
    if (m_Opcode < kFirst || m_Opcode > kLast)
    {
        return 2;
    }
    const unsigned int form = Form();
    SOperandLayout layout;
    unsigned int& n = layout.regSources;
    if ((form & SA) != 0)
    {
        layout.regSourceSizes[n++] = 1;
    }
    if ((form & C) != 0 && (form & CL) != 0)
    {
        layout.regSourceSizes[n++] = 2;
    }
    else if ((form & C) != 0)
    {
        const unsigned int components = (form & DS) != 0 ? 8 : IsAlphaImmediate(m_Opcode) ? 3 : 4;
        for (unsigned int k = 0; k < components; ++k)
        {
            layout.regSourceSizes[n++] = size;
        }
    }
    if ((form & SD) != 0)
    {
        layout.regSourceSizes[n++] = size;
    }
    if ((form & DD) != 0)
    {
        layout.regSourceSizes[n++] = size;
    }
    layout.regSourceSizes[n++] = 1;
    layout.regSourceSizes[n++] = 1;
    layout.immediates = IsAlphaImmediate(m_Opcode) ? 1 : 0;
    const RETVAL result = AllocateLayout(layout);
    if ((result & 1) == 0)
    {
        return result;
    }
    unsigned int need = (form & SA) != 0 ? 3 : 2;
    const unsigned int colour = size * ((form & DS) != 0 ? 8 : 4);
    if ((form & CL) != 0 && (form & C) != 0 && (form & (DD | SA)) == 0)
    {
        need += (form & SD) == 0 ? 2 : colour;
    }
    else
    {
        need += colour;
    }
    need += (form & SD) != 0 ? size : 0;
    need += (form & DD) != 0 ? size : 0;
    SetNumMrfRegSources(need);
    return result;
}

bool CGen4PSWriteRTInstruction::IsOutputInstruction() const
{
    return true;
}

bool CGen4PSWriteRTInstruction::IsEndOfThreadInstruction() const
{
    return m_LastWrite != 0;
}

bool CGen4PSWriteRTInstruction::HasSourceDepth() const
{
    return (Form() & SD) != 0;
}

bool CGen4PSWriteRTInstruction::HasDestinationDepth() const
{
    return (Form() & DD) != 0;
}

bool CGen4PSWriteRTInstruction::HasColor() const
{
    return (Form() & C) != 0;
}

bool CGen4PSWriteRTInstruction::HasDestinationStencilAntialiasAlpha() const
{
    return (Form() & SA) != 0;
}

bool CGen4PSWriteRTInstruction::IsClearPrimitive() const
{
    return (Form() & CL) != 0;
}

bool CGen4PSWriteRTInstruction::DualSourceBlending() const
{
    return (Form() & DS) != 0;
}

bool CGen4PSWriteRTInstruction::UsesGTMessageFormat() const
{
    return false;
}
} // namespace GHAL3D
