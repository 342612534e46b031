// CGen4PSALUInstruction.cpp: creation, layouts, the fog component, the value-numbering key,
// the live-range answer and the conversion dispatch of the pixel-stage ALU instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

namespace GHAL3D
{
namespace
{
// Bounds both the layout table and the check in Initialize. A new opcode needs this value raised,
// a row at its own index in the table and a case in Convert.
constexpr unsigned int kLastOpcode = 22;
// A size in a row of the layout table: 1, S or 2S.
constexpr unsigned int kOne = 1;
// kS and kTwoS are markers that SizeOf replaces, not register counts, so a row cannot ask for a
// literal 100 or 200 registers.
constexpr unsigned int kS = 100;
constexpr unsigned int kTwoS = 200;

// One opcode's operands. Each list is read up to its first 0, so entries have to be packed to the
// front; a size after a 0 would be ignored.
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
    // With s = 2, kOne stays 1, kS becomes 2 and kTwoS becomes 4.
    return entry == kS ? s : entry == kTwoS ? 2 * s : entry;
}
} // namespace

RETVAL SGen4PSALUValueNumberingHashKey::Create(SGen4PSALUValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, key);
}

// CreateHashKey copies operands into fixed arrays with the instruction's own counts as loop
// bounds, so this test is what keeps those loops inside the key.
bool SGen4PSALUValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    return in.GetNumImmSources() <= kImmediates && in.GetNumRawSources() <= kRawSources &&
           in.GetNumRegSources() <= kRegSources;
}

bool SGen4PSALUValueNumberingHashKey::operator==(const SGen4LIRValueNumberingHashKey& other) const
{
    // The full size of this key is read from the other object too, so the other key has to be of
    // this same type. The one-byte packing leaves no padding whose contents could make equal keys
    // differ.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int SGen4PSALUValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    // Gives a consistent order that agrees with operator==. It is a byte order, not a numeric
    // order of the fields.
    return std::memcmp(this, &other, sizeof(*this));
}

CGen4PSALUInstruction::CGen4PSALUInstruction(GEN4_PSIL_OPCODE opcode, unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4PSALUInstruction::Create(PLATFORM platform, GEN4_PSIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int size,
                                     CGen4PSALUInstruction*& out)
{
    // Core families 3 to 7 are accepted. The lambda only constructs the object; the operands are
    // laid out afterwards from size, which is why an opcode without a layout is reported through
    // Create as well.
    return CreateForFamilies(
        platform, 3, 7, out, [=] { return new CGen4PSALUInstruction(opcode, executionSize); },
        size);
}

RETVAL CGen4PSALUInstruction::Initialize(unsigned int size)
{
    // Must come before the table is indexed, since the opcode is stored unchecked by the
    // constructor.
    if (m_Opcode > kLastOpcode)
    {
        return 2;
    }
    const SRow& row = kRows[m_Opcode];
    SOperandLayout layout;
    // Turns the row into a layout. Opcode 9 with size 2 gives sources of 2, 2 and 2 registers and
    // a destination of 4; opcode 20 with size 2 gives sources of 1 and 1, destinations of 2 and 1,
    // and one immediate.
    for (unsigned int i = 0; i < 3 && row.sources[i] != 0; ++i)
    {
        layout.regSourceSizes[layout.regSources++] = SizeOf(row.sources[i], size);
    }
    for (unsigned int i = 0; i < 2 && row.destinations[i] != 0; ++i)
    {
        layout.regDestinationSizes[layout.regDestinations++] = SizeOf(row.destinations[i], size);
    }
    // The front-facing result goes to a flag, so its row lists no register destination and the
    // flag is added here.
    layout.flagDestinations = m_Opcode == GEN4_PSIL_FRONTFACING ? 1 : 0;
    layout.immediates = row.immediates;
    const RETVAL result = AllocateLayout(layout);
    // Bit 0 marks success: 1 has it set, while the failure codes 2 and 8 do not. The source counts
    // used below are meaningful only once the layout has been allocated.
    if ((result & 1) != 0 &&
        (m_Opcode == GEN4_PSIL_PIXELFOGEXP || m_Opcode == GEN4_PSIL_PIXELFOGEXP2))
    {
        // The exponential fog forms send a math message of their sources.
        SetNumMrfRegSources(GetNumRawSources() - GetNumFlagSources());
    }
    return result;
}

// Staying within 0-3 also keeps the hash key unambiguous, because CreateHashKey places the
// execution size in the next byte: component 2 with 16 channels is stored as 0x1002.
void CGen4PSALUInstruction::SetFogComponent(unsigned int component)
{
    if (component < 4)
    {
        m_FogComponent = component;
    }
}

bool CGen4PSALUInstruction::SupportsLocalValueNumbering() const
{
    // The same fit test guards CreateHashKey, so an instruction that would be refused a key there
    // is already excluded here and in the global variant.
    return SGen4PSALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

bool CGen4PSALUInstruction::SupportsGlobalValueNumbering() const
{
    return SGen4PSALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsGlobalValueNumbering();
}

RETVAL CGen4PSALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    SGen4PSALUValueNumberingHashKey* own = nullptr;
    // Yields one object through two pointers: key for the caller and own for filling in the fields
    // of this kind.
    const RETVAL made =
        CreateOwnHashKey(*this, SGen4PSALUValueNumberingHashKey::Fits(*this), key, own);
    if ((made & 1) == 0)
    {
        return made;
    }
    own->m_Opcode = m_Opcode;
    // The fog component (0-3) in the low byte; the execution size in the second byte, so that
    // an eight-channel instruction never stands for a sixteen-channel one of equal sources.
    own->m_FogComponent = m_FogComponent | ((GetExecutionSize() & 0xFF) << 8);
    for (unsigned int i = 0; i < GetNumImmSources(); ++i)
    {
        own->m_ImmSourceValues[i] = GetImmSourceValue(i);
    }
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    // The raw register numbers alone do not tell two reads apart: the same register read at
    // another component, or as a replicated scalar, supplies different values and must give a
    // different key.
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
        own->m_RegSourceComponents[i] = GetSourceComponent(i);
        own->m_RegSourceReplicateScalar[i] = GetReplicateSourceScalar(i) ? 1 : 0;
    }
    return 1;
}

// Several converters write a destination before their last source read. Convert_SIMD32PAYLOADR0,
// for instance, fills d0 from source 1 and only then reads source 0, so a destination sharing that
// register would destroy it. The front-facing form has no such overlap, as it is a single compare
// into a flag.
bool CGen4PSALUInstruction::ExtendSourceLiveRanges() const
{
    if (CGen4LIRInstruction::ExtendSourceLiveRanges())
    {
        return true;
    }
    return m_Opcode != GEN4_PSIL_FRONTFACING && m_Opcode != GEN4_PSIL_FANTIALIASALPHA0 &&
           m_Opcode != GEN4_PSIL_FANTIALIASALPHA1;
}

void CGen4PSALUInstruction::PrintCFG(CText&) const {}

void CGen4PSALUInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4PSALUInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    // Several opcodes share a converter and differ only in an argument. For the interpolation
    // pairs it is the first float of the coefficients in their register, 0 or 4; for the
    // antialiasing alphas it is a bool.
    switch (m_Opcode)
    {
    case GEN4_PSIL_SIMD32PAYLOADR0:
        return Convert_SIMD32PAYLOADR0(context);
    case GEN4_PSIL_SIMD32PAYLOADR1:
        return Convert_SIMD32PAYLOADR1(context);
    case GEN4_PSIL_UWX:
        return Convert_UWX(context);
    case GEN4_PSIL_UWY:
        return Convert_UWY(context);
    case GEN4_PSIL_FX:
        return Convert_FX(context);
    case GEN4_PSIL_FY:
        return Convert_FY(context);
    case GEN4_PSIL_FDELTAX:
        return Convert_FDELTAX(context);
    case GEN4_PSIL_FDELTAY:
        return Convert_FDELTAY(context);
    case GEN4_PSIL_FDELTAXY:
        return Convert_FDELTAXY(context);
    case GEN4_PSIL_FWMULTIPLE:
        return Convert_FWMULTIPLE(context);
    case GEN4_PSIL_FBARYCENTRICINTERPOLATE0:
        return Convert_FBARYCENTRICINTERPOLATE(context, 0);
    case GEN4_PSIL_FBARYCENTRICINTERPOLATE1:
        return Convert_FBARYCENTRICINTERPOLATE(context, 4);
    case GEN4_PSIL_FBARYCENTRICCOORDINATE:
        return Convert_FBARYCENTRICCOORDINATE(context);
    case GEN4_PSIL_FLINEARINTERPOLATE0:
        return Convert_FLINEARINTERPOLATE(context, 0);
    case GEN4_PSIL_FLINEARINTERPOLATE1:
        return Convert_FLINEARINTERPOLATE(context, 4);
    case GEN4_PSIL_PIXELFOGLINEAR:
        return Convert_PIXELFOGLINEAR(context);
    case GEN4_PSIL_PIXELFOGEXP:
        return Convert_PIXELFOGEXP(context);
    case GEN4_PSIL_PIXELFOGEXP2:
        return Convert_PIXELFOGEXP2(context);
    case GEN4_PSIL_APPLYFOG:
        return Convert_APPLYFOG(context);
    case GEN4_PSIL_FRONTFACING:
        return Convert_FRONTFACING(context);
    case GEN4_PSIL_FANTIALIASALPHA0:
        return Convert_FANTIALIASALPHA(false, context);
    case GEN4_PSIL_FANTIALIASALPHA1:
        return Convert_FANTIALIASALPHA(true, context);
    case GEN4_PSIL_FTOUD:
        return Convert_FTOUD(context);
    default:
        return 2;
    }
}
} // namespace GHAL3D
