// CGen4CPALUInstruction.cpp: creation, operand layouts, modifiers, the questions the passes ask
// and the value-numbering key of the channel-parallel ALU instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Both bounds are included, so In(op, 8, 12) accepts five opcodes.
bool In(unsigned int op, unsigned int first, unsigned int last)
{
    return op >= first && op <= last;
}

// The layout of the opcode (see the header); false for an opcode without one.
bool LayoutOf(unsigned int op, unsigned int n, bool predicated,
              CGen4LIRInstruction::SOperandLayout& l)
{
    // l must arrive with its defaults in place: each branch writes only what differs from them,
    // and a destination size left alone means one register. The opcode ranges of the branches do
    // not overlap, so their order is free.
    const unsigned int p = predicated ? 1 : 0;
    l.flagSources = p;
    l.regDestinations = 1;
    if (op <= 1)
    {
        l.immediates = 1;
        l.regDestinationSizes[0] = n;
    }
    else if (In(op, 2, 7) || op == 22)
    {
        l.regSources = 1;
    }
    else if (In(op, 8, 12) || In(op, 19, 21) || op == 67)
    {
        l.regSources = 1;
        l.regDestinationSizes[0] = n;
    }
    else if (op == 13 || op == 14)
    {
        l.regSources = 1;
        l.flagDestinations = 1;
        // The size is fixed at 10 registers here; n plays no part.
        l.regDestinationSizes[0] = 10;
    }
    else if (In(op, 15, 18))
    {
        // Takes back the slot counted above: rounding gets no flag source even when predicated is
        // true.
        l.flagSources = 0;
        l.regSources = 1;
        l.flagDestinations = 1;
    }
    else if (In(op, 28, 31) || op == 34 || op == 35 || In(op, 38, 42))
    {
        l.immediates = 1;
        l.regSources = 1;
    }
    else if (op == 36 || op == 37)
    {
        l.immediates = 1;
        l.regSources = 1;
        l.regDestinations = 2;
    }
    else if (In(op, 47, 54) || In(op, 56, 59) || op == 66)
    {
        l.regSources = 2;
    }
    else if (op == 55 || In(op, 62, 65))
    {
        l.regSources = 2;
        l.regDestinationSizes[0] = n;
    }
    else if (op == 60 || op == 61)
    {
        l.regSources = 2;
        l.regDestinations = 2;
    }
    else if (In(op, 68, 70))
    {
        l.immediates = 2;
        l.regSources = 1;
    }
    else if (In(op, 71, 76))
    {
        l.immediates = 1;
        l.regSources = 2;
    }
    else if (In(op, 77, 79))
    {
        l.immediates = 1;
        // Set, not added to p: the selecting flag takes the one flag slot, so the count is 1
        // whether or not predicated is true.
        l.flagSources = 1;
        l.regSources = 1;
    }
    else if (In(op, 80, 82))
    {
        l.regSources = 3;
    }
    else if (In(op, 83, 85))
    {
        l.flagSources = 1;
        l.regSources = 2;
    }
    else
    {
        // l already holds the common counts at this point, so a caller must not use it after
        // false. Opcode 43, for example, ends here.
        return false;
    }
    return true;
}
} // namespace

RETVAL SGen4CPALUValueNumberingHashKey::Create(SGen4CPALUValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, key);
}

bool SGen4CPALUValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    // Register sources need no test of their own: they occupy raw slots, and the per-source arrays
    // of the key have kRawSources entries. CreateHashKey copies without further bounds checks, so
    // a new array or a smaller limit has to be matched here.
    return in.GetNumImmSources() <= kImmediates && in.GetNumRawSources() <= kRawSources &&
           in.GetNumFlagSources() <= 1 && in.GetNumRegDestinations() <= kDestinations &&
           in.GetNumPredicateRegSources() <= kPredicateRegSources;
}

bool SGen4CPALUValueNumberingHashKey::operator==(const SGen4LIRValueNumberingHashKey& other) const
{
    // The structure is packed and zero-filled, so no padding or unused entry can make equal keys
    // differ. The full key size is read from other, which must therefore be a whole key of this
    // type and not just the header.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int SGen4CPALUValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    // Gives a consistent order that is 0 exactly when operator== holds. It goes byte by byte, so
    // it does not follow the numeric order of the multi-byte fields.
    return std::memcmp(this, &other, sizeof(*this));
}

CGen4CPALUInstruction::CGen4CPALUInstruction(PLATFORM platform, GEN4_CPIL_OPCODE opcode,
                                             unsigned int executionSize, bool predicated)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_CP_ALU, executionSize), m_Opcode(opcode),
      m_Predicated(predicated ? 1 : 0), m_Platform(platform), m_ArityClass(0)
{
    // Runs in the body because it reads m_Opcode, which the initializer list has set by then. The
    // class depends on the opcode alone, so it is worked out once.
    m_ArityClass = op2opType();
}

RETVAL CGen4CPALUInstruction::Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int size, bool predicated,
                                     CGen4CPALUInstruction*& out)
{
    // The constructor is protected; a lambda written inside this member may call it, so the shared
    // helper needs no access of its own.
    return CreateForFamilies(
        platform, 3, 7, out,
        [=] { return new CGen4CPALUInstruction(platform, opcode, executionSize, predicated); },
        size);
}

RETVAL CGen4CPALUInstruction::Initialize(unsigned int size)
{
    SOperandLayout layout;
    if (!LayoutOf(m_Opcode, size, m_Predicated != 0, layout))
    {
        return 2;
    }
    const RETVAL result = AllocateLayout(layout);
    // The extended-math and emulated operations send their operands to the math box: every
    // register source slot (predicates are added later) is a payload unit of n registers.
    static const unsigned int kMath[] = {8, 9, 11, 12, 13, 14, 19, 20, 21, 55, 62, 63, 64, 65, 67};
    for (unsigned int op : kMath)
    {
        if ((result & 1) != 0 && m_Opcode == op && !IsGen6MathInst())
        {
            // Flag slots carry no payload and are subtracted. A predicated power (55) of size 2
            // has three raw slots, one of them the flag, which gives 2 * (3 - 1) = 4 registers.
            SetNumMrfRegSources(size * (GetNumRawSources() - GetNumFlagSources()));
        }
    }
    return result;
}

bool CGen4CPALUInstruction::IsMoveImmediateInstruction() const
{
    return m_Opcode == GEN4_CPIL_OPCODE_MOV_I || m_Opcode == GEN4_CPIL_OPCODE_VFMOV_I;
}

bool CGen4CPALUInstruction::IsPredicateInstruction() const
{
    return m_Predicated != 0;
}

bool CGen4CPALUInstruction::SupportsWriteMasks() const
{
    return true;
}

bool CGen4CPALUInstruction::IsSIMD() const
{
    // The ranges cover the comparison values with and without an immediate, which have no layout.
    if (m_Opcode > GEN4_CPIL_OPCODE_USEL || In(m_Opcode, GEN4_CPIL_OPCODE_FCMP_I, 27) ||
        In(m_Opcode, GEN4_CPIL_OPCODE_FCMP, GEN4_CPIL_OPCODE_UCMP))
    {
        return false;
    }
    return !In(m_Opcode, GEN4_CPIL_OPCODE_FDP2, GEN4_CPIL_OPCODE_FDP4) &&
           m_Opcode != GEN4_CPIL_OPCODE_FSINCOS;
}

bool CGen4CPALUInstruction::ExtendSourceLiveRanges() const
{
    // This test comes first because it holds whatever the masks say: such a source does not line
    // up channel for channel with a one-register destination.
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        if (GetReplicateSourceScalar(i) || GetSourceRegSize(i) > 1)
        {
            return true;
        }
    }
    // A previous value shares a register with the destination it completes: the channels it
    // keeps must not be overwritten by a source placed there.
    const auto overlaps = [this](unsigned int useMask)
    {
        for (unsigned int d = 0; d < GetNumRegDestinations(); ++d)
        {
            // A use mask of 0x3 against a write mask of 0x6 shares channel 0x2 and forbids
            // sharing; against 0xC nothing is shared. Operands of size 0 are passed over.
            if (GetDestinationRegSize(d) != 0 &&
                (useMask & GetRegDestinationWriteMask(d).m_value & 0xF) != 0)
            {
                return true;
            }
        }
        return false;
    };
    for (unsigned int j = 0; j < GetNumPredicateRegSources(); ++j)
    {
        if (GetPredicateSourceRegSize(j) != 0 && overlaps(GetPredicateRegUseMask(j).m_value))
        {
            return true;
        }
    }
    for (unsigned int j = 0; j < GetNumPredicateFlagSources(); ++j)
    {
        if (GetPredicateSourceFlagSize(j) != 0 && overlaps(GetPredicateFlagUseMask(j).m_value))
        {
            return true;
        }
    }
    return m_Opcode == GEN4_CPIL_OPCODE_FACOS || m_Opcode == GEN4_CPIL_OPCODE_FATAN;
}

bool CGen4CPALUInstruction::isUnary() const
{
    return In(m_Opcode, 2, 22) || m_Opcode == GEN4_CPIL_OPCODE_FSINCOS;
}

bool CGen4CPALUInstruction::isBinary() const
{
    // Below 28 the subtraction wraps to a large value; the range tests come before the shift,
    // which would be undefined for a count of 64 or more. Bit k stands for opcode 28 + k: 47 gives
    // bit 19, which is set, while the dot product 57 gives bit 29, which is clear, and so falls to
    // class 4.
    const unsigned int bit = m_Opcode - 28u;
    return m_Opcode >= 28 && bit < 64 && ((0xFC00003F1FF873C5ull >> bit) & 1) != 0;
}

bool CGen4CPALUInstruction::isTernary() const
{
    // The same scheme from opcode 68 up: 68, 71 and 80 give bits 0, 3 and 12, all set. The
    // neighbours 69 and 70 are clear and land in class 4 although they have a multiply-add layout.
    const unsigned int bit = m_Opcode - 68u;
    return m_Opcode >= 68 && bit < 48 && ((0x800000001019ull >> bit) & 1) != 0;
}

unsigned int CGen4CPALUInstruction::op2opType() const
{
    if (m_Opcode == GEN4_CPIL_OPCODE_MOV_I || m_Opcode == GEN4_CPIL_OPCODE_VFMOV_I)
    {
        return 0;
    }
    // Class 4 collects whatever the three tests reject, so an opcode missing from the bit masks is
    // classed as other without any error.
    return isUnary() ? 1 : isBinary() ? 2 : isTernary() ? 3 : 4;
}

RETVAL CGen4CPALUInstruction::GetImmOpcode(GEN4_CPIL_OPCODE& opcode) const
{
    // All eight operations are commutative, so a known first source can become the immediate as
    // well as a known second one.
    static const struct
    {
        GEN4_CPIL_OPCODE reg, imm;
    } kForms[] = {
        {GEN4_CPIL_OPCODE_AND, GEN4_CPIL_OPCODE_AND_I},
        {GEN4_CPIL_OPCODE_OR, GEN4_CPIL_OPCODE_OR_I},
        {GEN4_CPIL_OPCODE_XOR, GEN4_CPIL_OPCODE_XOR_I},
        {GEN4_CPIL_OPCODE_FADD, GEN4_CPIL_OPCODE_FADD_I},
        {GEN4_CPIL_OPCODE_FMUL, GEN4_CPIL_OPCODE_FMUL_I},
        {GEN4_CPIL_OPCODE_ADD, GEN4_CPIL_OPCODE_ADD_I},
        {GEN4_CPIL_OPCODE_INTMUL, GEN4_CPIL_OPCODE_INTMUL_I},
        {GEN4_CPIL_OPCODE_UINTMUL, GEN4_CPIL_OPCODE_UINTMUL_I},
    };
    for (const auto& form : kForms)
    {
        if (form.reg == m_Opcode)
        {
            opcode = form.imm;
            return 1;
        }
    }
    return 2;
}

RETVAL CGen4CPALUInstruction::GetImmVec4fOpcode(GEN4_CPIL_OPCODE& opcode) const
{
    // Only these two have a vector-float form, which can hold a different value for each channel
    // where the 32-bit form repeats one.
    if (m_Opcode == GEN4_CPIL_OPCODE_FADD || m_Opcode == GEN4_CPIL_OPCODE_FMUL)
    {
        opcode =
            m_Opcode == GEN4_CPIL_OPCODE_FADD ? GEN4_CPIL_OPCODE_VFADD_I : GEN4_CPIL_OPCODE_VFMUL_I;
        return 1;
    }
    return 2;
}

bool CGen4CPALUInstruction::SupportsLocalValueNumbering() const
{
    // The same Fits test guards CreateHashKey, so an instruction accepted here is not refused
    // there for its operand counts.
    return SGen4CPALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

RETVAL CGen4CPALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    SGen4CPALUValueNumberingHashKey* own = nullptr;
    const RETVAL header =
        CreateOwnHashKey(*this, SGen4CPALUValueNumberingHashKey::Fits(*this), key, own);
    if ((header & 1) == 0)
    {
        return header;
    }
    // Whatever changes the computed result has to be copied below, or two different instructions
    // would compare equal and be treated as one value.
    own->m_Opcode = m_Opcode;
    own->m_Predicated = m_Predicated;
    CopySourceModifiers(own->m_SourceNegate, own->m_SourceAbsolute);
    CopyResultModifiers(own->m_DestinationSaturate, &own->m_PredicateInverse);
    for (unsigned int d = 0; d < GetNumRegDestinations(); ++d)
    {
        own->m_DestinationMasks[d] = GetRegDestinationWriteMask(d).m_value;
    }
    for (unsigned int j = 0; j < GetNumPredicateRegSources(); ++j)
    {
        own->m_PredicateRegUseMasks[j] = GetPredicateRegUseMask(j).m_value;
    }
    for (unsigned int k = 0; k < GetNumImmSources(); ++k)
    {
        own->m_ImmSourceValues[k] = GetImmSourceValue(k);
    }
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
        own->m_RegSourceComponents[i] = GetSourceComponent(i);
        // Both marks together give 3. They are kept apart because they select different channels
        // for the same swizzle.
        own->m_RegSourceReplicate[i] = static_cast<uint8_t>(
            (GetReplicateSourceVector(i) ? SGen4CPALUValueNumberingHashKey::kReplicateVector : 0) |
            (GetReplicateSourceScalar(i) ? SGen4CPALUValueNumberingHashKey::kReplicateScalar : 0));
        own->m_RegSourceSwizzles[i] = GetRegSourceSwizzle(i).m_value;
    }
    // Written even without a flag source, so the execution size takes part in every comparison.
    // Size 8 with a flag swizzle of 0xE4 gives 0x08E4.
    own->m_FlagSourceSwizzle = (GetExecutionSize() & 0xFF) << 8;
    if (GetNumFlagSources() != 0)
    {
        own->m_FlagSourceSwizzle |= GetFlagSourceSwizzle(0).m_value & 0xFF;
    }
    return 1;
}
} // namespace GHAL3D
