// LIRBuilder.cpp: descriptions of LIR instructions, their creation through the family table
// or as test instructions, the filling of their operands, and the list owner.
#include "support/lir/LIRBuilder.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/lir/LIRDump.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRFamilies.h"

using GHAL3D::CGen4LIRInstruction;
using GHAL3D::RETVAL;
using GHAL3D::SShaderSwizzle;
using GHAL3D::SShaderWriteMask;

namespace lirtest
{
namespace
{
// Gives the bit or field position of a channel letter, and -1 for any other character, so each
// caller decides what else it accepts: MaskOf lets '_' through, SwizzleOf nothing.
int ChannelOf(char c)
{
    switch (c)
    {
    case 'x':
        return 0;
    case 'y':
        return 1;
    case 'z':
        return 2;
    case 'w':
        return 3;
    default:
        return -1;
    }
}

// Compares one count of the description with the instruction's; a test failure when they
// differ.
bool SameCount(const char* what, size_t described, unsigned int made, const Ins& d)
{
    if (described == made)
    {
        return true;
    }
    // ADD_FAILURE records the failure without leaving the function, so Fill has to act on the
    // false result itself.
    ADD_FAILURE() << "instruction kind " << d.kind << " opcode " << d.opcode << ": " << what
                  << " described " << described << ", the class made " << made;
    return false;
}
} // namespace

PLATFORM DefaultPlatform()
{
    return PLATFORM{10, 7, 7};
}

// The letters count, not their places: "xz", "zx" and "x_z_" all give 1 | 4 = 5. A repeated letter
// changes nothing and an empty string gives 0. A wrong letter fails the test but the remaining
// letters are still taken.
uint32_t MaskOf(const char* channels)
{
    uint32_t mask = 0;
    for (const char* c = channels; *c != '\0'; ++c)
    {
        const int channel = ChannelOf(*c);
        if (channel >= 0)
        {
            mask |= 1u << channel;
        }
        else if (*c != '_')
        {
            ADD_FAILURE() << "not a channel letter: " << *c;
        }
    }
    return mask;
}

// Packs four two-bit channel numbers, the first in the lowest bits. "xyzw" gives 0 | 1 << 2 | 2 <<
// 4 | 3 << 6 = 0xE4. After a reported error the initial swizzle is returned, so the caller always
// has a usable value.
uint32_t SwizzleOf(const char* channels)
{
    const size_t n = std::strlen(channels);
    if (n == 0 || n > 4)
    {
        ADD_FAILURE() << "a swizzle names one to four channels: \"" << channels << "\"";
        return GHAL3D::g_cInitShaderSwizzle.m_value;
    }
    uint32_t swizzle = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        // A short string repeats its last letter up to four channels: "xy" is read as "xyyy" and
        // gives 0x54, "y" gives 0x55. The length test above keeps n - 1 from wrapping on an empty
        // string.
        const int channel = ChannelOf(channels[i < n ? i : n - 1]);
        if (channel < 0)
        {
            ADD_FAILURE() << "not a channel letter in \"" << channels << "\"";
            return GHAL3D::g_cInitShaderSwizzle.m_value;
        }
        swizzle |= uint32_t(channel) << (2 * i);
    }
    return swizzle;
}

// The write mask and the liveness mask are separate fields, so narrowing one leaves the other as
// it was; a test that wants both narrowed calls Mask and Live.
Reg& Reg::Mask(const char* channels)
{
    mask = MaskOf(channels);
    return *this;
}
Reg& Reg::Mask(uint32_t m)
{
    mask = m;
    return *this;
}
Reg& Reg::Live(const char* channels)
{
    liveness = MaskOf(channels);
    return *this;
}
Reg& Reg::Live(uint32_t m)
{
    liveness = m;
    return *this;
}
Reg& Reg::Swizzle(const char* channels)
{
    swizzle = SwizzleOf(channels);
    return *this;
}
Reg& Reg::Swizzle(uint32_t s)
{
    swizzle = s;
    return *this;
}
// Scalar and Vector also set the component, so a Component call after them replaces their
// argument, and one before them is lost. Neither clears the other's flag.
Reg& Reg::Scalar(unsigned int c)
{
    scalar = true;
    component = c;
    return *this;
}
Reg& Reg::Vector(unsigned int c)
{
    vector = true;
    component = c;
    return *this;
}
Reg& Reg::Component(unsigned int c)
{
    component = c;
    return *this;
}

// Names consecutive registers: R(4, 2) is registers 4 and 5, and size 0 gives an operand with no
// registers. The list form below is for registers that don't follow one another.
Reg R(unsigned int first, unsigned int size)
{
    Reg r;
    for (unsigned int k = 0; k < size; ++k)
    {
        r.registers.push_back(first + k);
    }
    return r;
}

Reg R(std::initializer_list<unsigned int> registers)
{
    Reg r;
    r.registers.assign(registers);
    return r;
}

// Flags share the Reg type with registers, so the operand's role comes from the Ins method it is
// passed to. Fill reads only the first number of a flag operand.
Reg F(unsigned int flag)
{
    return R(flag, 1);
}

Reg Empty()
{
    return Reg();
}

// Operands are numbered by the order of the calls within their own kind: the second Dst is
// register destination 1 however many Src calls lie between.
Ins& Ins::Dst(const Reg& r)
{
    regDestinations.push_back(r);
    return *this;
}
Ins& Ins::FlagDst(const Reg& r)
{
    flagDestinations.push_back(r);
    return *this;
}
Ins& Ins::Src(const Reg& r)
{
    regSources.push_back(r);
    return *this;
}
Ins& Ins::FlagSrc(const Reg& r)
{
    flagSources.push_back(r);
    return *this;
}
Ins& Ins::Imm(uint32_t value)
{
    immediates.push_back(value);
    return *this;
}
// Without this overload a plain literal such as Imm(1) would be ambiguous between the uint32_t and
// float forms. Negative values keep their two's complement bits, so -1 is stored as 0xFFFFFFFF.
Ins& Ins::Imm(int value)
{
    immediates.push_back(static_cast<uint32_t>(value));
    return *this;
}
// Stores the bit pattern, not the converted number: 1.0f becomes 0x3F800000. The copy through
// memcpy avoids reading a float through an integer pointer, which the language doesn't allow.
Ins& Ins::Imm(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    immediates.push_back(bits);
    return *this;
}
Ins& Ins::PredSrc(const Reg& r)
{
    predicateRegSources.push_back(r);
    return *this;
}
Ins& Ins::PredFlagSrc(const Reg& r)
{
    predicateFlagSources.push_back(r);
    return *this;
}
// Replaces the whole byte, while NoMask, NoCMask, SecondHalf and PartialPrecision add their bit to
// it. Flags must therefore come before them in a chain, or their bits are lost.
Ins& Ins::Flags(uint8_t byte)
{
    flags = byte;
    return *this;
}
Ins& Ins::NoMask()
{
    flags |= GHAL3D::SGen4LIRInstructionFlags::NO_MASK;
    return *this;
}
Ins& Ins::NoCMask()
{
    flags |= GHAL3D::SGen4LIRInstructionFlags::NO_CMASK;
    return *this;
}
Ins& Ins::SecondHalf()
{
    flags |= GHAL3D::SGen4LIRInstructionFlags::SECOND_HALF;
    return *this;
}
Ins& Ins::PartialPrecision()
{
    flags |= GHAL3D::SGen4LIRInstructionFlags::PARTIAL_PRECISION_ENABLE;
    return *this;
}
Ins& Ins::Dead()
{
    dead = true;
    return *this;
}
Ins& Ins::MrfSrc(unsigned int n, unsigned int first)
{
    mrfSources = n;
    mrfFirst = first;
    return *this;
}

Ins& Ins::MrfDst(unsigned int m0, unsigned int m1)
{
    mrfDestination = true;
    mrfRegisters[0] = m0;
    mrfRegisters[1] = m1;
    return *this;
}
// Fill doesn't read the label, nor the phi register, comparison, resource, size or the source
// modifiers below. They reach an instruction only through a family's Make, which is handed the
// whole description.
Ins& Ins::Label(unsigned int function)
{
    label = function;
    return *this;
}
Ins& Ins::PhiOf(unsigned int virtualRegister)
{
    phiRegister = virtualRegister;
    return *this;
}
Ins& Ins::Name(const char* text)
{
    name = text;
    return *this;
}
Ins& Ins::Generic()
{
    generic = true;
    return *this;
}
Ins& Ins::Answers(unsigned int bits)
{
    answers = bits;
    return *this;
}
// One bit per operand, so calls add up: Neg(0).Neg(2) gives 5. The index must stay below 32 for
// the shift to be defined; Abs and Sat work alike.
Ins& Ins::Neg(unsigned int source)
{
    negate |= 1u << source;
    return *this;
}
Ins& Ins::Abs(unsigned int source)
{
    absolute |= 1u << source;
    return *this;
}
Ins& Ins::Sat(unsigned int destination)
{
    saturate |= 1u << destination;
    return *this;
}
Ins& Ins::Inverse()
{
    inverse = true;
    return *this;
}
Ins& Ins::Compare(unsigned int shaderComparison)
{
    comparison = shaderComparison;
    return *this;
}
Ins& Ins::Pixel()
{
    pixel = true;
    return *this;
}
Ins& Ins::Resource(unsigned int index)
{
    resource = index;
    return *this;
}
Ins& Ins::Size(unsigned int registers)
{
    size = registers;
    return *this;
}

// Predicate sources are not part of the shape, since Fill adds them to the finished instruction.
// The sizes stop at kMaxTestOperands but the counts don't, so an overlong description still shows
// its full count to the creation.
STestShape ShapeOf(const Ins& d)
{
    STestShape shape;
    shape.flagSources = static_cast<unsigned int>(d.flagSources.size());
    shape.regSources = static_cast<unsigned int>(d.regSources.size());
    shape.flagDestinations = static_cast<unsigned int>(d.flagDestinations.size());
    shape.regDestinations = static_cast<unsigned int>(d.regDestinations.size());
    shape.immediates = static_cast<unsigned int>(d.immediates.size());
    for (unsigned int i = 0; i < shape.regSources && i < kMaxTestOperands; ++i)
    {
        shape.regSourceSizes[i] = static_cast<unsigned int>(d.regSources[i].registers.size());
    }
    for (unsigned int i = 0; i < shape.regDestinations && i < kMaxTestOperands; ++i)
    {
        shape.regDestinationSizes[i] =
            static_cast<unsigned int>(d.regDestinations[i].registers.size());
    }
    return shape;
}

// Counts and sizes are all compared before the first setter runs, so a mismatch leaves the
// instruction untouched. A predicate that finds no room comes later and leaves it partly filled;
// either way the result is false.
bool Fill(const Ins& d, CGen4LIRInstruction& in)
{
    // The counts come first because the size questions below are asked by operand index. The chain
    // stops at the first difference, so one call reports one mismatch.
    if (!SameCount("flag sources", d.flagSources.size(), in.GetNumFlagSources(), d) ||
        !SameCount("register sources", d.regSources.size(), in.GetNumRegSources(), d) ||
        !SameCount("flag destinations", d.flagDestinations.size(), in.GetNumFlagDestinations(),
                   d) ||
        !SameCount("register destinations", d.regDestinations.size(), in.GetNumRegDestinations(),
                   d) ||
        !SameCount("immediates", d.immediates.size(), in.GetNumImmSources(), d))
    {
        return false;
    }
    for (unsigned int i = 0; i < d.regSources.size(); ++i)
    {
        if (!SameCount("register source size", d.regSources[i].registers.size(),
                       in.GetSourceRegSize(i), d))
        {
            return false;
        }
    }
    for (unsigned int i = 0; i < d.regDestinations.size(); ++i)
    {
        if (!SameCount("register destination size", d.regDestinations[i].registers.size(),
                       in.GetDestinationRegSize(i), d))
        {
            return false;
        }
    }

    for (unsigned int i = 0; i < d.flagDestinations.size(); ++i)
    {
        const Reg& r = d.flagDestinations[i];
        // An Empty() flag keeps whatever number the creation gave it, but its masks are still
        // written.
        if (!r.registers.empty())
        {
            in.SetFlagDestination(i, r.registers[0]);
        }
        in.SetFlagDestinationWriteMask(i, SShaderWriteMask(r.mask));
        in.SetFlagDestinationLivenessMask(i, SShaderWriteMask(r.liveness));
    }
    for (unsigned int i = 0; i < d.regDestinations.size(); ++i)
    {
        const Reg& r = d.regDestinations[i];
        for (unsigned int k = 0; k < r.registers.size(); ++k)
        {
            in.SetRegDestination(i, k, r.registers[k]);
        }
        in.SetRegDestinationWriteMask(i, SShaderWriteMask(r.mask));
        in.SetRegDestinationLivenessMask(i, SShaderWriteMask(r.liveness));
    }
    for (unsigned int i = 0; i < d.flagSources.size(); ++i)
    {
        const Reg& r = d.flagSources[i];
        if (!r.registers.empty())
        {
            in.SetFlagSource(i, r.registers[0]);
        }
        in.SetFlagSourceSwizzle(i, SShaderSwizzle(r.swizzle));
    }
    for (unsigned int i = 0; i < d.regSources.size(); ++i)
    {
        const Reg& r = d.regSources[i];
        for (unsigned int k = 0; k < r.registers.size(); ++k)
        {
            in.SetRegSource(i, k, r.registers[k]);
        }
        in.SetRegSourceSwizzle(i, SShaderSwizzle(r.swizzle));
        in.SetSourceComponent(i, r.component);
        in.SetReplicateSourceScalar(i, r.scalar);
        in.SetReplicateSourceVector(i, r.vector);
    }
    for (unsigned int i = 0; i < d.immediates.size(); ++i)
    {
        in.SetImmSourceValue(i, d.immediates[i]);
    }
    in.SetFlags(GHAL3D::SGen4LIRInstructionFlags(d.flags));

    // Flag predicates first: their use masks come before the register ones.
    for (unsigned int j = 0; j < d.predicateFlagSources.size(); ++j)
    {
        const Reg& r = d.predicateFlagSources[j];
        // Slot j is the one just added only if the instruction had no predicate flag sources
        // before; the same holds for the register predicates below.
        if (!in.AddPredicateFlagSource())
        {
            ADD_FAILURE() << "no room for predicate flag source " << j;
            return false;
        }
        // An empty operand names flag 0 here, unlike the ordinary flag operands above, which are
        // then left alone.
        in.SetPredicateFlagSource(j, r.registers.empty() ? 0 : r.registers[0]);
        in.SetPredicateFlagUseMask(j, SShaderWriteMask(r.mask));
    }
    for (unsigned int j = 0; j < d.predicateRegSources.size(); ++j)
    {
        const Reg& r = d.predicateRegSources[j];
        if (!in.AddPredicateRegSource(static_cast<unsigned int>(r.registers.size())))
        {
            ADD_FAILURE() << "no room for predicate register source " << j;
            return false;
        }
        for (unsigned int k = 0; k < r.registers.size(); ++k)
        {
            in.SetPredicateRegSource(j, k, r.registers[k]);
        }
        in.SetPredicateRegUseMask(j, SShaderWriteMask(r.mask));
    }
    if (d.mrfDestination)
    {
        in.SetUseMrfAsDestination(true);
        in.SetMrfRegDestination(0, d.mrfRegisters[0]);
        in.SetMrfRegDestination(1, d.mrfRegisters[1]);
    }
    if (d.mrfSources != 0)
    {
        in.SetNumMrfRegSources(d.mrfSources);
    }
    // Written after MrfDst's registers and to the same slot 0, so a nonzero first register wins:
    // MrfDst(2, 3).MrfSrc(1, 5) ends with 5 and 3. Zero counts as not given and leaves the slot as
    // it is.
    if (d.mrfFirst != 0)
    {
        in.SetMrfRegDestination(0, d.mrfFirst);
    }
    if (d.dead)
    {
        in.MarkDead();
    }
    return true;
}

// Answers take precedence over everything, then comes the family table unless the description is
// generic, and a plain test instruction serves kinds without a family or without a maker. On
// success the caller owns the instruction.
RETVAL Make(const Ins& d, CGen4LIRInstruction*& out, PLATFORM platform)
{
    out = nullptr;
    const SFamily* family = d.generic || d.answers != 0 ? nullptr : FindFamily(d.kind);
    RETVAL result = 0;
    if (d.answers != 0)
    {
        CAnsweringInstruction* instruction = nullptr;
        result = CAnsweringInstruction::Create(d, d.answers, 0, instruction);
        out = instruction;
    }
    else if (family != nullptr && family->Make != nullptr)
    {
        result = family->Make(platform, d, out);
    }
    else
    {
        CTestInstruction* instruction = nullptr;
        result = CTestInstruction::Create(d.kind, d.opcode, d.executionSize, ShapeOf(d),
                                          instruction, d.name);
        out = instruction;
    }
    // Bit 0 of a result means success, so 1 passes while 2 and 8 fail. The pointer is cleared here
    // because the branches above assign it whatever the result was.
    if ((result & 1) == 0)
    {
        out = nullptr;
        return result;
    }
    if (!Fill(d, *out))
    {
        CGen4LIRInstruction::Delete(out);
        // Any value with bit 0 clear tells the caller of the failure; SameCount or Fill has
        // already reported the reason.
        return 2;
    }
    return result;
}

Ref<CGen4LIRInstruction> MakeOwned(const Ins& d, PLATFORM platform)
{
    Ref<CGen4LIRInstruction> owned;
    // Make writes straight into the Ref, so the instruction has an owner as soon as it exists. The
    // test below wants exactly 1, which is stricter than the bit test inside Make.
    const RETVAL result = Make(d, owned.out(), platform);
    EXPECT_EQ(result, 1u) << "making an instruction of kind " << d.kind;
    return owned;
}

LIRList::LIRList(PLATFORM platform) : m_Platform(platform)
{
    EXPECT_EQ(GHAL3D::CGen4LIRInstructionList::Create(m_pList), 1u);
}

// Delegating first means the list exists before the first Add. A description that can't be made is
// reported and left out, so the ones after it move down by one index.
LIRList::LIRList(std::initializer_list<Ins> descriptions, PLATFORM platform) : LIRList(platform)
{
    for (const Ins& d : descriptions)
    {
        Add(d);
    }
}

LIRList::~LIRList()
{
    GHAL3D::CGen4LIRInstructionList::Delete(m_pList);
}

CGen4LIRInstruction* LIRList::Add(const Ins& d)
{
    CGen4LIRInstruction* instruction = nullptr;
    const RETVAL made = Make(d, instruction, m_Platform);
    // Without a list a well-made instruction has nowhere to go, so it is deleted here just as
    // after a failed creation.
    if ((made & 1) == 0 || m_pList == nullptr)
    {
        ADD_FAILURE() << "making an instruction of kind " << d.kind << " gave " << made;
        CGen4LIRInstruction::Delete(instruction);
        return nullptr;
    }
    const RETVAL added = m_pList->AddInstruction(instruction);
    if ((added & 1) == 0)
    {
        ADD_FAILURE() << "appending an instruction gave " << added;
        return nullptr;
    }
    return instruction;
}

// A failed list creation only marks the test as failed, so this and the methods below check the
// pointer and answer as for an empty list.
CGen4LIRInstruction* LIRList::operator[](unsigned int i) const
{
    return m_pList != nullptr ? m_pList->GetInstruction(i) : nullptr;
}

unsigned int LIRList::size() const
{
    return m_pList != nullptr ? m_pList->GetNumInstructions() : 0;
}

std::string LIRList::Dump() const
{
    return m_pList != nullptr ? DumpList(*m_pList) : std::string();
}

std::vector<std::string> LIRList::Lines() const
{
    std::vector<std::string> lines;
    // size() is 0 without a list, so the null that operator[] would return then is never
    // dereferenced.
    for (unsigned int i = 0; i < size(); ++i)
    {
        lines.push_back(DumpInstruction(*(*this)[i]));
    }
    return lines;
}
} // namespace lirtest
