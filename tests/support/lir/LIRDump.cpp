// LIRDump.cpp: the text of LIR instructions and lists.
#include "support/lir/LIRDump.h"

#include <cstdio>

#include "support/lir/LIRFamilies.h"
#include "support/lir/LIRTestInstruction.h"

using GHAL3D::CGen4LIRInstruction;

namespace lirtest
{
namespace
{
// Channel c of a mask is bit c and channel c of a swizzle is selector value c, so one table serves
// both: 0 is x and 3 is w.
const char kChannels[] = "xyzw";

std::string Hex(uint64_t value)
{
    // Two characters of prefix, up to 16 digits and the terminator make 19, so every 64-bit value
    // fits.
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The raw registers of an operand: "r4", "r[4,5]", or "-" when it is empty.
std::string Registers(char file, const unsigned int* raw, unsigned int size)
{
    // Returning here also keeps raw from being read: the callers pass data() of an empty vector,
    // which may be null.
    if (size == 0)
    {
        return "-";
    }
    std::string text(1, file);
    if (size == 1)
    {
        return text + std::to_string(raw[0]);
    }
    text += '[';
    for (unsigned int k = 0; k < size; ++k)
    {
        text += (k == 0 ? "" : ",") + std::to_string(raw[k]);
    }
    return text + ']';
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        text += (i == 0 ? "" : ", ") + parts[i];
    }
    return text;
}

// Tries the names from most to least specific: the test instruction's own name, the family's name,
// the family's opcode number, and last the type number as "kind<N>". A data-movement instruction
// with opcode 30 has no table name and prints "op30".
std::string OpcodeName(const CGen4LIRInstruction& in)
{
    // Test instructions are picked out before the family lookup because family callbacks cast to
    // their own class without a check, as DataMovementOpcode does.
    if (const CTestInstruction* test = dynamic_cast<const CTestInstruction*>(&in))
    {
        return test->GetName() != nullptr ? test->GetName()
                                          : "op" + std::to_string(test->GetOpcode());
    }
    const SFamily* family = FindFamily(in.GetLIRInstructionType());
    if (family != nullptr && family->OpcodeName != nullptr)
    {
        const char* name = family->OpcodeName(in);
        if (name != nullptr)
        {
            return name;
        }
    }
    if (family != nullptr && family->Opcode != nullptr)
    {
        return "op" + std::to_string(family->Opcode(in));
    }
    return "kind" + std::to_string(unsigned(in.GetLIRInstructionType()));
}

std::string Destination(const CGen4LIRInstruction& in, unsigned int entry, char file)
{
    // `entry` counts flag destinations first and register destinations after them. The size
    // getters take a number within their own kind, while the offset and mask getters take the
    // combined entry: with one flag destination, entry 2 is register destination 1.
    const unsigned int size = entry < in.GetNumFlagDestinations()
                                  ? in.GetDestinationFlagSize(entry)
                                  : in.GetDestinationRegSize(entry - in.GetNumFlagDestinations());
    std::vector<unsigned int> raw;
    for (unsigned int k = 0; k < size; ++k)
    {
        // Raw destinations form one flat array across all the entries, so register k of this entry
        // sits at the entry's offset plus k.
        raw.push_back(in.GetRawDestination(in.GetDestinationOffset(entry) + k));
    }
    std::string text = Registers(file, raw.data(), size);
    // Only the four channel bits are compared, so higher bits in the stored mask cannot make a
    // full mask look partial. A mask of 0x3 prints ".xy".
    const uint32_t mask = in.GetDestinationWriteMaskOnly(entry).m_value & 0x0F;
    const uint32_t live = in.GetDestinationLivenessMask(entry).m_value & 0x0F;
    if (mask != 0x0F)
    {
        text += "." + ChannelsOf(mask);
    }
    if (live != 0x0F)
    {
        text += "(live:" + ChannelsOf(live) + ")";
    }
    return text;
}

// Source entry e: the registers with swizzle, replicate mark, predicate use mask and the
// family's modifiers.
std::string Source(const CGen4LIRInstruction& in, unsigned int entry, const SModifierText& mods)
{
    const unsigned int flags = in.GetNumFlagSources();
    const bool isFlag = entry < flags;
    // As with destinations, `entry` is the combined number used for the offset and `i` the number
    // within flags or registers used by the size, swizzle and modifier lookups. Mixing them goes
    // unnoticed until an instruction has a flag source.
    const unsigned int i = isFlag ? entry : entry - flags; // flag or register source number
    const unsigned int size = isFlag ? in.GetSourceFlagSize(i) : in.GetSourceRegSize(i);
    std::vector<unsigned int> raw;
    for (unsigned int k = 0; k < size; ++k)
    {
        raw.push_back(in.GetRawSource(in.GetSourceOffset(entry) + k));
    }
    std::string text = Registers(isFlag ? 'f' : 'r', raw.data(), size);

    // Predicate sources are the last ones of their kind. With three register sources of which one
    // is a predicate, the first predicate is source 2, and it is number 0 for the use-mask getter.
    const unsigned int firstPredicate =
        isFlag ? flags - in.GetNumPredicateFlagSources()
               : in.GetNumRegSources() - in.GetNumPredicateRegSources();
    const uint32_t swizzle =
        (isFlag ? in.GetFlagSourceSwizzle(i) : in.GetRegSourceSwizzle(i)).m_value & 0xFF;
    if (i >= firstPredicate)
    {
        const unsigned int p = i - firstPredicate;
        const uint32_t use =
            (isFlag ? in.GetPredicateFlagUseMask(p) : in.GetPredicateRegUseMask(p)).m_value;
        // The use mask takes the swizzle's place in the text, so a swizzle on a predicate source
        // does not show in the dump.
        text = "pred " + text + "." + ChannelsOf(use & 0x0F);
    }
    else if (!isFlag && (in.GetReplicateSourceScalar(i) || in.GetReplicateSourceVector(i)))
    {
        const unsigned int c = in.GetSourceComponent(i);
        // Components 0 to 3 print as letters; a larger one prints as its number, which also keeps
        // the index inside the letter table.
        const std::string component = c < 4 ? std::string(1, kChannels[c]) : std::to_string(c);
        text = std::string(in.GetReplicateSourceScalar(i) ? "scalar(" : "vector(") + text + "." +
               component + ")";
        // 0xE4 is binary 11 10 01 00, read from the low end as selectors 0, 1, 2, 3: the identity
        // xyzw, which is left out.
        if (swizzle != 0xE4)
        {
            text += "." + SelectorsOf(swizzle);
        }
    }
    else if (swizzle != 0xE4)
    {
        text += "." + SelectorsOf(swizzle);
    }
    // The modifier lists are indexed by register source number and may be shorter than the operand
    // list, so a family fills them only as far as it needs. The prefix goes on the finished text:
    // "-" before a replicated source gives "-scalar(r4.y)".
    if (!isFlag && i < mods.sourcePrefix.size())
    {
        text = mods.sourcePrefix[i] + text;
    }
    if (!isFlag && i < mods.sourceSuffix.size())
    {
        text += mods.sourceSuffix[i];
    }
    return text;
}

// Collects the marks in the order that LIRDump.h documents. Tests compare whole lines, so moving a
// block here changes expected texts although the instruction is the same.
std::vector<std::string> Marks(const CGen4LIRInstruction& in, const SModifierText& mods)
{
    std::vector<std::string> marks;
    const GHAL3D::SGen4LIRInstructionFlags& flags = in.GetFlags();
    if (flags.GetPartialPrecisionEnable())
    {
        marks.push_back("PartialPrecision");
    }
    if (flags.GetSecondHalf())
    {
        marks.push_back("SecondHalf");
    }
    if (flags.GetNoCMask())
    {
        marks.push_back("NoCMask");
    }
    if (flags.GetNoMask())
    {
        marks.push_back("NoMask");
    }
    // The family's marks go between the common flags and the state marks.
    marks.insert(marks.end(), mods.marks.begin(), mods.marks.end());
    if (in.IsDead())
    {
        marks.push_back("Dead");
    }
    if (in.IsGen6SampleInst())
    {
        marks.push_back("Gen6Sample");
    }
    if (in.GetUseMrfAsDestination())
    {
        std::string mrf = "MrfDst(m" + std::to_string(in.GetRawMrfRegDestination(0));
        // Message register 0 as the second destination counts as none, so only the first is
        // printed: "MrfDst(m2)" against "MrfDst(m2,m3)".
        if (in.GetRawMrfRegDestination(1) != 0)
        {
            mrf += ",m" + std::to_string(in.GetRawMrfRegDestination(1));
        }
        marks.push_back(mrf + ")");
    }
    if (in.GetNumMrfRegSources() != 0)
    {
        marks.push_back("MrfSrc(" + std::to_string(in.GetNumMrfRegSources()) + ")");
    }
    // Packs the per-source answers into one 64-bit set, with bit k for raw source k: sources 0 and
    // 2 give "MrfRaw(0x5)". The 64-bit 1 in the shift is needed for k of 32 and above.
    uint64_t mrfRaw = 0;
    for (unsigned int k = 0; k < 64; ++k)
    {
        mrfRaw |= in.GetUseMrfAsRawSource(k) ? uint64_t(1) << k : 0;
    }
    if (mrfRaw != 0)
    {
        marks.push_back("MrfRaw(" + Hex(mrfRaw) + ")");
    }
    // Lists raw destination indices, not register numbers: a two-register destination takes two
    // consecutive indices.
    std::string last;
    for (unsigned int k = 0; k < in.GetNumRawDestinations(); ++k)
    {
        if (in.IsLastSsaAssign(k))
        {
            last += (last.empty() ? "" : ",") + std::to_string(k);
        }
    }
    if (!last.empty())
    {
        marks.push_back("LastSsa(" + last + ")");
    }
    // From here on zero means that nothing was recorded, so instructions no pass has numbered or
    // classified print without these marks. An instruction whose index really is 0 therefore looks
    // the same as one without an index.
    if (in.GetScalar() != 0)
    {
        marks.push_back("Scalar(" + Hex(in.GetScalar()) + ")");
    }
    if (in.GetSimdReducible() != 0)
    {
        marks.push_back("Simd(" + std::to_string(in.GetSimdReducible()) + ")");
    }
    if (in.GetId() != 0)
    {
        marks.push_back("Id(" + std::to_string(in.GetId()) + ")");
    }
    if (in.GetInstructionIndex() != 0)
    {
        marks.push_back("Index(" + std::to_string(in.GetInstructionIndex()) + ")");
    }
    return marks;
}
} // namespace

// Bit 0 is x, so 0x5 gives "xz". Bits above the fourth are ignored.
std::string ChannelsOf(uint32_t mask)
{
    std::string text;
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask >> c) & 1)
        {
            text += kChannels[c];
        }
    }
    return text.empty() ? "_" : text;
}

// Each channel has two bits, x lowest: 0x55 is 01 four times and gives "yyyy", 0xE4 gives "xyzw".
std::string SelectorsOf(uint32_t swizzle)
{
    std::string text;
    for (unsigned int c = 0; c < 4; ++c)
    {
        text += kChannels[(swizzle >> (2 * c)) & 3];
    }
    return text;
}

// Flag operands and immediates are given as counts, register operands as a list of sizes: two
// register sources of 1 and 2 registers and one single-register destination give "0/1,2/0 -> 0/1".
// An instruction without register sources leaves nothing between the slashes.
std::string OperandShape(const CGen4LIRInstruction& in)
{
    std::string text = std::to_string(in.GetNumFlagSources()) + "/";
    for (unsigned int i = 0; i < in.GetNumRegSources(); ++i)
    {
        text += (i == 0 ? "" : ",") + std::to_string(in.GetSourceRegSize(i));
    }
    text += "/" + std::to_string(in.GetNumImmSources()) + " -> " +
            std::to_string(in.GetNumFlagDestinations()) + "/";
    for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
    {
        text += (d == 0 ? "" : ",") + std::to_string(in.GetDestinationRegSize(d));
    }
    return text;
}

std::string DumpInstruction(const CGen4LIRInstruction& in)
{
    SModifierText mods;
    // A test instruction gets no family, whatever type it reports, for the same reason as in
    // OpcodeName: a family's Modifiers callback would cast it to the wrong class.
    const SFamily* family = dynamic_cast<const CTestInstruction*>(&in) != nullptr
                                ? nullptr
                                : FindFamily(in.GetLIRInstructionType());
    if (family != nullptr && family->Modifiers != nullptr)
    {
        // Filled once, before the operands, because Source takes its prefixes and suffixes from it
        // and Marks its family marks.
        family->Modifiers(in, mods);
    }

    std::string line = OpcodeName(in) + " (" + std::to_string(in.GetExecutionSize()) + ")";
    std::vector<std::string> destinations;
    const unsigned int flagDestinations = in.GetNumFlagDestinations();
    for (unsigned int e = 0; e < flagDestinations + in.GetNumRegDestinations(); ++e)
    {
        destinations.push_back(Destination(in, e, e < flagDestinations ? 'f' : 'r'));
    }
    std::vector<std::string> sources;
    for (unsigned int e = 0; e < in.GetNumFlagSources() + in.GetNumRegSources(); ++e)
    {
        sources.push_back(Source(in, e, mods));
    }
    // Immediates have no entry number in the flag and register sequence, so they are read
    // separately, and they follow the other sources in the line.
    for (unsigned int i = 0; i < in.GetNumImmSources(); ++i)
    {
        sources.push_back("#" + Hex(in.GetImmSourceValue(i)));
    }
    if (!destinations.empty())
    {
        line += " " + Join(destinations);
    }
    if (!sources.empty())
    {
        line += " <- " + Join(sources);
    }
    const std::vector<std::string> marks = Marks(in, mods);
    if (!marks.empty())
    {
        line += " {" + Join(marks) + "}";
    }
    return line;
}

std::string DumpList(const GHAL3D::CGen4LIRInstructionList& list)
{
    std::string text;
    for (unsigned int i = 0; i < list.GetNumInstructions(); ++i)
    {
        const CGen4LIRInstruction* in = list.GetInstruction(i);
        // A null entry still takes a line, so line n of the text remains index n of the list.
        text += (in != nullptr ? DumpInstruction(*in) : std::string("(null)")) + "\n";
    }
    return text;
}
} // namespace lirtest
