// g575_ppstream.cpp: opening a host program stream and the checked reads of its sections,
// literals, registers, operands and texture units.
//
// All position arithmetic is done in 64 bits, so no sum of 32-bit fields from the stream can
// wrap past the end of the stream and land inside it again.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"

#include <cstring>

// Opens a host program stream in place and serves bounded reads from it. Open checks the sections
// and walks all instructions once, keeping the counts and starts that later reads are tested
// against. First and Next then load instructions along that same walk; their operand words go to
// the register, declaration and texture-unit lookups, which go back to the kept counts. A read
// that fails leaves its output argument as it was. Words are copied out byte for byte, so the
// build must be little-endian for the bit fields to fall where the word classes expect them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stream words are read as they lie");

namespace
{
// Header offsets of each section's count and start, in G575PPSection order.
constexpr uint32_t kSectionCountOffset[kG575PPSectionCount] = {0x18, 0x28, 0x30, 0x38,
                                                               0x40, 0x48, 0x58};
constexpr uint32_t kSectionStartOffset[kG575PPSectionCount] = {0x1c, 0x2c, 0x34, 0x3c,
                                                               0x44, 0x4c, 0x5c};
// Address registers have a count but no start, since they have no declaration words; CheckRegister
// therefore treats them apart from the sections.
constexpr uint32_t kAddressCountOffset = 0x20;
constexpr uint32_t kInstructionCountOffset = 0x60;
constexpr uint32_t kInstructionStartOffset = 0x64;
// This field ends at byte 0x84 + 4 = 136 = 17 * 8, which is why a stream of kG575PPHeaderWords
// words holds every header field read here.
constexpr uint32_t kLiteralPoolOffset = 0x84;
constexpr uint32_t kSpriteFlagByte = 9;

// A count is empty when its signed reading is 0 or less.
uint32_t EffectiveCount(uint32_t raw)
{
    // 0xffffffff reads as -1 and becomes 0, so a count that passes is at most 0x7fffffff.
    return static_cast<int32_t>(raw) <= 0 ? 0 : raw;
}

// The section whose declarations number the registers of a file; kG575PPSectionCount for
// files without declaration words.
G575PPSection SectionOfFile(uint32_t file)
{
    switch (file)
    {
    case kG575PPFileAttribute:
        return kG575PPAttributes;
    case kG575PPFileTemporary:
        return kG575PPTemporaries;
    case kG575PPFileParameter:
        return kG575PPParameters;
    case kG575PPFileOutput:
        return kG575PPOutputs;
    default:
        // The address file lands here too, so Declaration refuses it while CheckRegister handles
        // it before asking.
        return kG575PPSectionCount;
    }
}
} // namespace

const char* g575PPResultText(G575PPResult result)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a result added without a text; a value outside the enum falls through to the last return.
    switch (result)
    {
    case kG575PPOK:
        return "no error";
    case kG575PPNoStream:
        return "no program stream";
    case kG575PPShortHeader:
        return "stream shorter than its header";
    case kG575PPSectionOutside:
        return "declaration section outside the stream";
    case kG575PPInstructionOutside:
        return "instruction outside the stream";
    case kG575PPNoSuchEntry:
        return "declaration beyond its section";
    case kG575PPNoSuchOperand:
        return "operand beyond the instruction's words";
    case kG575PPBadRegisterFile:
        return "register file not allowed here";
    case kG575PPRegisterOutside:
        return "register index beyond its declarations";
    case kG575PPLiteralOutside:
        return "literal outside the stream";
    case kG575PPArrayOutside:
        return "array range beyond its registers";
    case kG575PPParameterValueOutside:
        return "parameter-value index beyond the program's table";
    }
    return "unknown stream error";
}

G575PPResult G575PPInstruction::Operand(uint32_t i, uint64_t& word) const
{
    // A default-constructed instruction has no operands and a null pointer, so it is refused here
    // as well.
    if (i >= m_operandCount || m_operands == nullptr)
    {
        return kG575PPNoSuchOperand;
    }
    // memcpy because the stream pointer is only known as bytes: nothing here establishes that it
    // is aligned for a 64-bit load.
    std::memcpy(&word, m_operands + 8 * static_cast<size_t>(i), sizeof(word));
    return kG575PPOK;
}

G575PPResult G575PPInstruction::Source(uint32_t i, G575PPSourceWord& source) const
{
    uint64_t word = 0;
    const G575PPResult result = Operand(i, word);
    if (result == kG575PPOK)
    {
        source = G575PPSourceWord(word);
    }
    return result;
}

G575PPResult G575PPInstruction::Texture(G575PPTextureWord& texture) const
{
    // Without operands the index below would wrap to 0xffffffff; this returns the same result
    // Operand would give, without relying on the wrap.
    if (m_operandCount == 0)
    {
        return kG575PPNoSuchOperand;
    }
    uint64_t word = 0;
    const G575PPResult result = Operand(m_operandCount - 1, word);
    if (result == kG575PPOK)
    {
        texture = G575PPTextureWord(word);
    }
    return result;
}

G575PPResult G575PPInstruction::ExtendedSwizzle(G575PPExtendedSwizzleWord& selectors) const
{
    uint64_t word = 0;
    // Operand 0 is the source being swizzled. The opcode is not tested here, so the caller must
    // know that the instruction is a SWZ.
    const G575PPResult result = Operand(1, word);
    if (result == kG575PPOK)
    {
        selectors = G575PPExtendedSwizzleWord(word);
    }
    return result;
}

// Assigning a default reader zeroes the counts and the base pointer together, and those are what
// the later reads test, so an empty reader refuses them without a separate flag.
void G575PPStreamReader::Reset()
{
    *this = G575PPStreamReader();
}

uint64_t G575PPStreamReader::ReadWord(uint64_t position) const
{
    // Every caller has checked the position; this guard only keeps a slip from reading out.
    if (m_base == nullptr || position >= m_words)
    {
        return 0;
    }
    uint64_t word = 0;
    std::memcpy(&word, m_base + 8 * position, sizeof(word));
    return word;
}

// Has no bounds check of its own: call it only once m_base is set and the stream is known to hold
// the whole header, as Open does.
uint32_t G575PPStreamReader::ReadHeader32(uint32_t offset) const
{
    uint32_t value = 0;
    std::memcpy(&value, m_base + offset, sizeof(value));
    return value;
}

G575PPResult G575PPStreamReader::Open(const PPStream* stream, uint64_t bytes)
{
    // Clearing first means that a failed reopening cannot leave the previous stream readable.
    Reset();
    if (stream == nullptr)
    {
        return kG575PPNoStream;
    }
    // Rounds down: 143 bytes give 17 words and pass, 135 bytes give 16 and are refused.
    const uint64_t words = bytes / 8;
    if (words < kG575PPHeaderWords)
    {
        return kG575PPShortHeader;
    }
    // Set before the checks because the read helpers go through these members; each failure below
    // must therefore Reset before it returns.
    m_base = reinterpret_cast<const unsigned char*>(stream);
    m_words = words;

    for (uint32_t s = 0; s < kG575PPSectionCount; ++s)
    {
        const uint32_t count = EffectiveCount(ReadHeader32(kSectionCountOffset[s]));
        const uint32_t start = ReadHeader32(kSectionStartOffset[s]);
        // In 32 bits a start of 0xfffffff0 with a count of 0x20 would sum to 0x10 and seem to fit;
        // the 64-bit sum is refused.
        if (count != 0 && uint64_t(start) + count > words)
        {
            Reset();
            return kG575PPSectionOutside;
        }
        m_counts[s] = count;
        // The start of an empty section was not checked, so it is dropped rather than kept.
        m_starts[s] = count == 0 ? 0 : start;
    }
    m_addressRegisters = EffectiveCount(ReadHeader32(kAddressCountOffset));
    // The header fields read here give no literal count, so the pool start is stored unchecked and
    // Literal tests each access instead.
    m_literalPool = ReadHeader32(kLiteralPoolOffset);

    // Walk every instruction once: each has at least its opcode and destination words, so a
    // count above half the words left can be refused before walking.
    const uint32_t count = EffectiveCount(ReadHeader32(kInstructionCountOffset));
    const uint32_t start = count == 0 ? 0 : ReadHeader32(kInstructionStartOffset);
    if (count != 0)
    {
        // The start is compared first because words - start would wrap if it were larger. With 100
        // words and a start of 90, a count of 5 goes on to the walk and 6 is refused.
        if (start > words || count > (words - start) / 2)
        {
            Reset();
            return kG575PPInstructionOutside;
        }
        uint64_t position = start;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The opcode word must lie inside the stream before its length field can be believed.
            if (position + 2 > words)
            {
                Reset();
                return kG575PPInstructionOutside;
            }
            // The length field has three bits, so an instruction takes 2 to 9 words: with 3
            // operand words, position 40 moves to 45.
            position += G575PPOpcodeWord(ReadWord(position)).WordsAfterDestination() + 2;
            // Equality is allowed: the last instruction may end exactly at the end of the stream.
            if (position > words)
            {
                Reset();
                return kG575PPInstructionOutside;
            }
        }
    }
    m_instructions = count;
    m_instructionStart = start;
    return kG575PPOK;
}

bool G575PPStreamReader::SpriteFlag() const
{
    // The null test covers an empty reader; on an open one, byte 9 lies within the header that
    // Open required.
    return m_base != nullptr && (m_base[kSpriteFlagByte] & 2) != 0;
}

uint32_t G575PPStreamReader::Count(G575PPSection section) const
{
    return section < kG575PPSectionCount ? m_counts[section] : 0;
}

uint32_t G575PPStreamReader::Start(G575PPSection section) const
{
    return section < kG575PPSectionCount ? m_starts[section] : 0;
}

G575PPResult G575PPStreamReader::Entry(G575PPSection section, uint32_t i, uint64_t& word) const
{
    // An empty reader has zero counts, so this one test also covers the case of no stream.
    if (section >= kG575PPSectionCount || i >= m_counts[section])
    {
        return kG575PPNoSuchEntry;
    }
    word = ReadWord(uint64_t(m_starts[section]) + i);
    return kG575PPOK;
}

namespace
{
// Wraps a checked Entry in the word class W, so the typed readers below share one bounds check.
template <class W>
G575PPResult TypedEntry(const G575PPStreamReader& reader, G575PPSection section, uint32_t i, W& out)
{
    uint64_t word = 0;
    const G575PPResult result = reader.Entry(section, i, word);
    if (result == kG575PPOK)
    {
        out = W(word);
    }
    return result;
}
} // namespace

G575PPResult G575PPStreamReader::Temporary(uint32_t i, G575PPTemporaryWord& word) const
{
    return TypedEntry(*this, kG575PPTemporaries, i, word);
}

G575PPResult G575PPStreamReader::Attribute(uint32_t i, G575PPAttributeWord& word) const
{
    return TypedEntry(*this, kG575PPAttributes, i, word);
}

G575PPResult G575PPStreamReader::Parameter(uint32_t i, G575PPParameterWord& word) const
{
    return TypedEntry(*this, kG575PPParameters, i, word);
}

G575PPResult G575PPStreamReader::Output(uint32_t i, G575PPOutputWord& word) const
{
    return TypedEntry(*this, kG575PPOutputs, i, word);
}

G575PPResult G575PPStreamReader::Option(uint32_t i, G575PPOptionWord& word) const
{
    return TypedEntry(*this, kG575PPOptions, i, word);
}

G575PPResult G575PPStreamReader::Array(G575PPSection section, uint32_t i,
                                       G575PPArrayWord& word) const
{
    // Other sections hold words without a first and last register, so reading them as ranges is
    // refused.
    if (section != kG575PPParameterArrays && section != kG575PPTemporaryArrays)
    {
        return kG575PPNoSuchEntry;
    }
    G575PPArrayWord read;
    const G575PPResult result = TypedEntry(*this, section, i, read);
    if (result != kG575PPOK)
    {
        return result;
    }
    // Parameter arrays range over parameters and temporary arrays over temporaries, so the limit
    // follows the section.
    const uint32_t registers =
        m_counts[section == kG575PPParameterArrays ? kG575PPParameters : kG575PPTemporaries];
    // With first <= last, testing the last register bounds both. Of 8 registers, 2 to 7 passes and
    // 2 to 8 is refused; with none declared, no range passes.
    if (read.First() > read.Last() || read.Last() >= registers)
    {
        return kG575PPArrayOutside;
    }
    // Handed out only now, so a word with a refused range never reaches the caller.
    word = read;
    return kG575PPOK;
}

G575PPResult G575PPStreamReader::Literal(uint32_t n, uint32_t values[4]) const
{
    // A literal takes two words: with the pool at word 50, literal 3 is words 56 and 57.
    const uint64_t position = uint64_t(m_literalPool) + 2 * uint64_t(n);
    if (m_base == nullptr || position + 2 > m_words)
    {
        return kG575PPLiteralOutside;
    }
    std::memcpy(values, m_base + 8 * position, 4 * sizeof(uint32_t));
    return kG575PPOK;
}

G575PPResult G575PPStreamReader::CheckRegister(uint32_t file, uint32_t index) const
{
    if (file == kG575PPFileAddress)
    {
        return index < m_addressRegisters ? kG575PPOK : kG575PPRegisterOutside;
    }
    const G575PPSection section = SectionOfFile(file);
    if (section == kG575PPSectionCount)
    {
        return kG575PPBadRegisterFile;
    }
    return index < m_counts[section] ? kG575PPOK : kG575PPRegisterOutside;
}

G575PPResult G575PPStreamReader::CheckSource(G575PPSourceWord source) const
{
    // Tests the index field alone; the run-time value of an address register is not known here.
    return CheckRegister(source.File(), source.Index());
}

G575PPResult G575PPStreamReader::CheckDestination(G575PPDestinationWord destination) const
{
    const uint32_t file = destination.File();
    // Attributes and parameters cannot be written, so they are refused for their file whatever the
    // index.
    if (file != kG575PPFileTemporary && file != kG575PPFileOutput && file != kG575PPFileAddress)
    {
        return kG575PPBadRegisterFile;
    }
    return CheckRegister(file, destination.Index());
}

G575PPResult G575PPStreamReader::Declaration(uint32_t file, uint32_t index, uint64_t& word) const
{
    const G575PPSection section = SectionOfFile(file);
    if (section == kG575PPSectionCount)
    {
        return kG575PPBadRegisterFile;
    }
    // Tested ahead of Entry so that the caller gets a register error rather than
    // kG575PPNoSuchEntry.
    if (index >= m_counts[section])
    {
        return kG575PPRegisterOutside;
    }
    return Entry(section, index, word);
}

G575PPResult G575PPStreamReader::TextureUnit(const G575PPInstruction& instruction,
                                             const GLDHostParameterValue* table,
                                             uint32_t tableCount, uint32_t& unit) const
{
    G575PPTextureWord texture;
    G575PPResult result = instruction.Texture(texture);
    if (result != kG575PPOK)
    {
        return result;
    }
    // Without the sampler bit, the texture word itself holds the unit in five bits, 0 to 31, and
    // the table is not needed.
    if (!instruction.Opcode().SamplerParameter())
    {
        unit = texture.Unit();
        return kG575PPOK;
    }
    // The sampler form needs a source and the texture word; with one operand, the subtraction
    // below would wrap.
    if (instruction.OperandCount() < 2)
    {
        return kG575PPNoSuchOperand;
    }
    G575PPSourceWord sampler;
    // With three operands, operand 1 is the sampler source and operand 2 the texture word.
    result = instruction.Source(instruction.OperandCount() - 2, sampler);
    if (result != kG575PPOK)
    {
        return result;
    }
    if (sampler.File() != kG575PPFileParameter)
    {
        return kG575PPBadRegisterFile;
    }
    G575PPParameterWord parameter;
    result = Parameter(sampler.Index(), parameter);
    if (result != kG575PPOK)
    {
        // The index came from an operand, so Parameter's missing-entry result is reported as a
        // register outside its declarations.
        return kG575PPRegisterOutside;
    }
    // The index comes from the stream but the table from the caller, so Open could not have
    // checked one against the other.
    if (table == nullptr || parameter.Index() >= tableCount)
    {
        return kG575PPParameterValueOutside;
    }
    unit = table[parameter.Index()].values[0];
    return kG575PPOK;
}

// Checks nothing itself: the position must be one that Open's walk visited.
void G575PPStreamReader::Load(G575PPInstruction& instruction, uint64_t position,
                              uint32_t number) const
{
    instruction.m_position = position;
    instruction.m_number = number;
    instruction.m_opcode = ReadWord(position);
    instruction.m_destination = ReadWord(position + 1);
    instruction.m_operandCount = G575PPOpcodeWord(instruction.m_opcode).WordsAfterDestination();
    // For an instruction without operands at the end of the stream this points just past the last
    // word; the zero count keeps Operand from reading there.
    instruction.m_operands = m_base + 8 * (position + 2);
}

bool G575PPStreamReader::First(G575PPInstruction& instruction) const
{
    if (m_instructions == 0)
    {
        return false;
    }
    Load(instruction, m_instructionStart, 0);
    return true;
}

// The pointer comparison ties the instruction to this reader's base, so one loaded from a stream
// at another address is refused. When it returns false, the instruction keeps its contents.
bool G575PPStreamReader::Next(G575PPInstruction& instruction) const
{
    // Only instructions of this reader's walk may be stepped: Open checked those.
    if (m_base == nullptr || instruction.m_operands == nullptr ||
        instruction.m_number + 1 >= m_instructions ||
        instruction.m_position + instruction.WordCount() > m_words ||
        instruction.m_operands != m_base + 8 * (instruction.m_position + 2))
    {
        return false;
    }
    // Position and number are passed by value, so both are worked out from the old instruction
    // before Load overwrites it.
    Load(instruction, instruction.m_position + instruction.WordCount(), instruction.m_number + 1);
    return true;
}
