// CGen4PSWriteRTInstruction.cpp: the form table, creation, layouts and answers of the
// render-target write.
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

namespace GHAL3D
{
// clang-format off
const unsigned char g_cWriteRTStateTable[42][6] = {
    // DD SD  C SA CL DS
    {0, 0, 0, 0, 0, 0}, // 23
    {1, 0, 0, 0, 0, 0}, // 24
    {0, 1, 0, 0, 0, 0}, // 25
    {1, 1, 0, 0, 0, 0}, // 26
    {0, 0, 1, 0, 0, 0}, // 27
    {0, 0, 1, 0, 0, 0}, // 28
    {1, 0, 1, 0, 0, 0}, // 29
    {0, 1, 1, 0, 0, 0}, // 30
    {1, 1, 1, 0, 0, 0}, // 31
    {0, 0, 0, 1, 0, 0}, // 32
    {1, 0, 0, 1, 0, 0}, // 33
    {0, 1, 0, 1, 0, 0}, // 34
    {1, 1, 0, 1, 0, 0}, // 35
    {0, 0, 1, 1, 0, 0}, // 36
    {1, 0, 1, 1, 0, 0}, // 37
    {0, 1, 1, 1, 0, 0}, // 38
    {1, 1, 1, 1, 0, 0}, // 39
    {0, 0, 0, 0, 1, 0}, // 40
    {0, 1, 0, 0, 1, 0}, // 41
    {0, 0, 1, 0, 1, 0}, // 42
    {0, 1, 1, 0, 1, 0}, // 43
    {0, 0, 0, 1, 1, 0}, // 44
    {0, 1, 0, 1, 1, 0}, // 45
    {0, 0, 1, 1, 1, 0}, // 46
    {0, 1, 1, 1, 1, 0}, // 47
    {0, 0, 1, 0, 0, 1}, // 48
    {1, 0, 1, 0, 0, 1}, // 49
    {0, 1, 1, 0, 0, 1}, // 50
    {1, 1, 1, 0, 0, 1}, // 51
    {0, 0, 1, 1, 0, 1}, // 52
    {1, 0, 1, 1, 0, 1}, // 53
    {0, 1, 1, 1, 0, 1}, // 54
    {1, 1, 1, 1, 0, 1}, // 55
    {0, 0, 1, 0, 0, 0}, // 56
    {0, 0, 1, 0, 0, 0}, // 57
    {1, 0, 1, 0, 0, 0}, // 58
    {0, 1, 1, 0, 0, 0}, // 59
    {1, 1, 1, 0, 0, 0}, // 60
    {0, 0, 1, 1, 0, 0}, // 61
    {1, 0, 1, 1, 0, 0}, // 62
    {0, 1, 1, 1, 0, 0}, // 63
    {1, 1, 1, 1, 0, 0}, // 64
};
// clang-format on

namespace
{
// One bit per column of the form table, so a form can be tested for several parts at once, as
// Initialize does with DD | SA.
constexpr unsigned int DD = 0x01;
constexpr unsigned int SD = 0x02;
constexpr unsigned int C = 0x04;
constexpr unsigned int SA = 0x08;
constexpr unsigned int CL = 0x10;
constexpr unsigned int DS = 0x20;

constexpr unsigned int kFirst = GEN4_PSIL_WRITERT_FIRST;
constexpr unsigned int kLast = GEN4_PSIL_WRITERT_LAST;
// Form indexes the table with the opcode less kFirst, so a missing row would let the last opcodes
// read past its end.
static_assert(sizeof(g_cWriteRTStateTable) / sizeof(g_cWriteRTStateTable[0]) == kLast - kFirst + 1,
              "one row per form");

// The table cannot answer this: 28 and 57 have the same row as 27 and 56, so the opcode itself is
// compared.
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

// Turns the opcode's table row into a bit mask. Opcode 30 reads row 7, {0, 1, 1, 0, 0, 0}, which
// gives SD | C, 0x06.
unsigned int CGen4PSWriteRTInstruction::Form() const
{
    // Keeps the row index inside the table. The 0 returned here is also the valid form of opcode
    // 23, so a caller that must tell them apart checks the opcode itself, as Initialize does.
    if (m_Opcode < kFirst || m_Opcode > kLast)
    {
        return 0;
    }
    const unsigned char* row = g_cWriteRTStateTable[m_Opcode - kFirst];
    // Must stay in the column order of the table.
    static const unsigned int kBits[6] = {DD, SD, C, SA, CL, DS};
    unsigned int form = 0;
    for (unsigned int column = 0; column < 6; ++column)
    {
        form |= row[column] != 0 ? kBits[column] : 0;
    }
    return form;
}

// Lays out the operands, then works out how many message registers the send needs. Opcode 31 with
// size 2 gets eight register sources (four colour, two depth, two header) and 2 + 8 + 2 + 2 = 14
// message registers. The operand order is a contract with Convert_WRITERT, which walks the sources
// by position, and with the fixed indices in ConstantFolding.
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
        // A single operand of two registers, whatever the size: conversion takes the four
        // components from dwords 3 and 7 of each register.
        layout.regSourceSizes[n++] = 2;
    }
    else if ((form & C) != 0)
    {
        // The immediate-alpha forms have no operand for alpha, so the header registers follow blue
        // directly.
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
    // The header registers come last in every form; conversion finds them at the index left after
    // stepping over the other parts.
    layout.regSourceSizes[n++] = 1;
    layout.regSourceSizes[n++] = 1;
    layout.immediates = IsAlphaImmediate(m_Opcode) ? 1 : 0;
    const RETVAL result = AllocateLayout(layout);
    // An odd result is success; 2 and 8 are failures.
    if ((result & 1) == 0)
    {
        return result;
    }
    // Starts with the two header registers, plus one for the stencil or antialias alpha.
    unsigned int need = (form & SA) != 0 ? 3 : 2;
    // Counted even for a form without colour, because conversion still steps over that space. An
    // immediate alpha also fills a message register, so 28 and 57 count four components although
    // they have three colour operands.
    const unsigned int colour = size * ((form & DS) != 0 ? 8 : 4);
    if ((form & CL) != 0 && (form & C) != 0 && (form & (DD | SA)) == 0)
    {
        // Opcode 42 needs 2 + 2 = 4. Opcode 43 with size 1 has source depth, so it counts the full
        // colour: 2 + 4 + 1 = 7.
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
    // The same mark goes into the message descriptor during conversion.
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
void CGen4PSWriteRTInstruction::SetSIMD32SecondHalf(bool) {}

bool CGen4PSWriteRTInstruction::IsSIMD32SecondHalf() const
{
    return false;
}

void CGen4PSWriteRTInstruction::PrintCFG(CText&) const {}

void CGen4PSWriteRTInstruction::Print(CRegisterSets*) const {}

// Builds a new write rather than changing this one, since the operand count drops from six to
// five. This write is left untouched.
RETVAL CGen4PSWriteRTInstruction::ConstantFolding(CGen4LIRInstruction*& replacement,
                                                  CGen4SSAMappingTable*, CGen4RegImmedMap* map)
{
    replacement = nullptr;
    if (m_Opcode != GEN4_PSIL_WRITERT_COLOR && m_Opcode != GEN4_PSIL_WRITERT_COMPRESSED_COLOR)
    {
        return 1;
    }
    bool found = false;
    unsigned int alpha = 0;
    // Source 3 is alpha because neither foldable form has a stencil or antialias-alpha operand
    // ahead of the colour.
    const RETVAL looked =
        FindImmediate(3, G4HDL::EU_REGISTER_TYPE_F, false, false, map, found, alpha);
    // Serves both exits: a failed look-up returns its failure code, an unknown alpha returns the
    // look-up's success, and replacement stays null in both.
    if ((looked & 1) == 0 || !found)
    {
        return looked;
    }
    // Each opcode folds within its own group, so Convert still picks the same per-half or
    // compressed path.
    const GEN4_PSIL_OPCODE folded = m_Opcode == GEN4_PSIL_WRITERT_COLOR
                                        ? GEN4_PSIL_WRITERT_COLOR_ALPHA_I
                                        : GEN4_PSIL_WRITERT_COMPRESSED_COLOR_ALPHA_I;
    CGen4PSWriteRTInstruction* out = nullptr;
    const RETVAL made = Create(m_Platform, folded, GetExecutionSize(), GetSourceRegSize(0), out);
    if ((made & 1) == 0)
    {
        return made;
    }
    // Red, green, blue and the two header registers keep their places; the alpha goes.
    static const unsigned int kKept[] = {0, 1, 2, 4, 5};
    for (unsigned int to = 0; to < 5; ++to)
    {
        const unsigned int from = kKept[to];
        // The smaller count bounds the copy, so neither operand is indexed beyond its registers.
        const unsigned int registers = GetSourceRegSize(from) < out->GetSourceRegSize(to)
                                           ? GetSourceRegSize(from)
                                           : out->GetSourceRegSize(to);
        for (unsigned int k = 0; k < registers; ++k)
        {
            out->SetRegSource(to, k, GetRegSource(from, k));
        }
        out->SetSourceComponent(to, GetSourceComponent(from));
        if (GetReplicateSourceScalar(from))
        {
            // Without this mark, conversion would read the source as a full region instead of one
            // repeated scalar.
            out->SetReplicateSourceScalar(to, true);
            // The operand size only shrinks: the new operand's registers are laid out.
            if (GetSourceRegSize(from) <= out->GetSourceRegSize(to))
            {
                out->SetSourceRegSize(to, GetSourceRegSize(from));
            }
        }
    }
    for (unsigned int i = 0; i < GetNumFlagSources() && i < out->GetNumFlagSources(); ++i)
    {
        out->SetFlagSource(i, GetFlagSource(i));
    }
    // The raw float bits, which conversion moves into the fourth colour register with type F.
    out->SetImmSourceValue(0, alpha);
    // A new write starts with these fields at zero, so each must be carried over; losing
    // m_LastWrite, for example, would leave the thread without its end mark. A field added to the
    // class needs a line here too.
    out->m_ColorBufferIndex = m_ColorBufferIndex;
    out->m_PixelScoreboardClear = m_PixelScoreboardClear;
    out->m_LastWrite = m_LastWrite;
    out->m_ColorSaturate = m_ColorSaturate;
    out->m_DepthSaturate = m_DepthSaturate;
    out->SetFlags(GetFlags());
    // Set only once the new write is complete, so a failure above never hands out a partly filled
    // one.
    replacement = out;
    return 1;
}
} // namespace GHAL3D
