// PPStreamBuilder.cpp: the stand-in host's program-stream encoders and layout.
#include "Platform/Host/PPStreamBuilder.h"

#include <cstring>

namespace PlatformHost
{
namespace
{
// Turns declarations, literals and instructions gathered in lists into a program stream: a fixed
// header followed by sections of 64-bit words. The Add calls only append and hand back an index;
// Build encodes the lists section by section, notes where each one starts, and writes the counts
// and starts into the header afterwards, when the layout is known. The encoders pack their fields
// through WordWriter, which can fill unused bits with a poison pattern so that a reader of the
// wrong bits shows up. Overrides are applied last and can therefore replace anything Build
// computed. HostProgram then keeps a finished image and points a host record at it.
constexpr uint64_t kPoisonWord = 0xA5A5A5A5A5A5A5A5ull;
// 17 words are 136 bytes, just enough for the last header field, four bytes at 0x84. Section
// starts count words from the beginning of the stream, so without a gap the first section starts
// at 17.
constexpr uint32_t kHeaderWords = 17;

// Collects the fields of one word and the mask of the bits they occupy; the bits outside
// every field are unused and take the poison when asked.
class WordWriter
{
public:
    // Places the low `count` bits of the value at bit `first`. Excess bits are cut off, so an
    // oversized value cannot spill into a neighbouring field. Fields are ORed in, which lets
    // encoders put alternative fields over the same bits as long as the ones not in use are zero.
    void Put(uint32_t first, uint32_t count, uint64_t value)
    {
        // Shifting a 64-bit value by 64 is undefined, hence the separate case for a full word.
        const uint64_t mask = count >= 64 ? ~0ull : ((1ull << count) - 1);
        m_word |= (value & mask) << first;
        m_used |= mask << first;
    }
    uint64_t Finish(bool poison) const
    {
        return poison ? m_word | (kPoisonWord & ~m_used) : m_word;
    }

private:
    uint64_t m_word = 0;
    // Kept apart from m_word because a field holding zero still counts as used and must not be
    // poisoned.
    uint64_t m_used = 0;
};

void PutDeclaration(WordWriter& w, const PPDeclaration& declaration)
{
    w.Put(0, 8, EncodeDeclaration(declaration));
}

// Header byte offsets the reader looks at.
struct HeaderField
{
    uint32_t offset;
    uint32_t bytes;
};
// The ranges match the header offsets Build writes; with poison on, header bytes outside them keep
// the pattern, apart from bit 1 of byte 9.
constexpr HeaderField kReadHeaderFields[] = {
    {0x18, 12}, // temporaries count and start, address-register count
    {0x28, 40}, // attributes, parameters, outputs, parameter arrays, temporary arrays
    {0x58, 16}, // options, instructions
    {0x84, 4},  // literal pool
};

// Stores the value low byte first at a byte offset. It checks no bounds, so the offset plus 4 must
// lie within the words; Build tests overrides before passing them here.
void PutHeader32(std::vector<_PPStreamToken>& words, uint32_t offset, uint32_t value)
{
    unsigned char* bytes = reinterpret_cast<unsigned char*>(words.data());
    for (uint32_t i = 0; i < 4; ++i)
    {
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
}
} // namespace

// Packs precision into bits 0-2, type into bits 3-5 and components less one into bits 6-7.
// Precision 1, type 2 and 4 components give 1 | 16 | 192 = 0xD1. Zero components encode like one.
uint8_t EncodeDeclaration(const PPDeclaration& declaration)
{
    const uint32_t components = declaration.components == 0 ? 0 : declaration.components - 1u;
    return static_cast<uint8_t>((declaration.precision & 7u) | ((declaration.type & 7u) << 3) |
                                ((components & 3u) << 6));
}

uint64_t EncodeTemporary(const PPDeclaration& declaration, bool poison)
{
    WordWriter w;
    PutDeclaration(w, declaration);
    return w.Finish(poison);
}

// The five bits from 32 hold either the index or, for colours and materials, a flag in bit 32 with
// the material property above it. Back face with property 3 reads as 7 there. An attribute should
// set only one of these forms, since both would be ORed together.
uint64_t EncodeAttribute(const PPAttribute& a, bool poison)
{
    WordWriter w;
    PutDeclaration(w, a.declaration);
    w.Put(8, 1, a.noPerspective);
    w.Put(9, 1, a.centroid);
    w.Put(10, 5, a.kind);
    w.Put(15, 1, a.flat);
    w.Put(32, 5, a.index);
    w.Put(32, 1, a.alternativeColor || a.backFace);
    w.Put(33, 4, a.materialProperty);
    w.Put(48, 16, a.genericIndex);
    return w.Finish(poison);
}

// Index, stride, literal number and the byte pair are views of the same bits from 32 up, and the
// kind tells which one applies. The factories below set just the view of their kind.
// LightProduct(2, true, 1) stores byte4 = 2 and byte5 = 3, so bits 32-47 hold 0x0302.
uint64_t EncodeParameter(const PPParameter& p, bool poison)
{
    WordWriter w;
    PutDeclaration(w, p.declaration);
    w.Put(8, 5, p.kind);
    w.Put(16, 16, p.genericIndex);
    w.Put(32, 14, p.index);
    w.Put(32, 3, p.strideWords);
    w.Put(32, 16, p.literal);
    w.Put(32, 8, p.byte4);
    w.Put(40, 8, p.byte5);
    return w.Finish(poison);
}

// As with attributes, the index shares its bits with the face flag and the draw buffer: draw
// buffer 2 on a front face reads as 4 in the index field.
uint64_t EncodeOutput(const PPOutput& o, bool poison)
{
    WordWriter w;
    PutDeclaration(w, o.declaration);
    w.Put(8, 4, o.kind);
    w.Put(12, 1, o.invariant);
    w.Put(32, 5, o.index);
    w.Put(32, 1, o.backFace);
    w.Put(33, 3, o.drawBuffer);
    w.Put(48, 16, o.genericIndex);
    return w.Finish(poison);
}

// Each bound takes the upper half of its 32-bit half-word pair: 3 and 7 give 0x0007000000030000
// without poison.
uint64_t EncodeArray(uint16_t first, uint16_t last, bool poison)
{
    WordWriter w;
    w.Put(16, 16, first);
    w.Put(48, 16, last);
    return w.Finish(poison);
}

uint64_t EncodeOption(uint8_t code, bool poison)
{
    WordWriter w;
    w.Put(24, 8, code);
    return w.Finish(poison);
}

// The word count has three bits, so it can state at most 7 words after the destination.
uint64_t EncodeOpcode(const PPOpcodeFields& f, uint32_t wordsAfterDestination, bool poison)
{
    WordWriter w;
    w.Put(0, 3, wordsAfterDestination);
    w.Put(6, 8, f.opcode);
    w.Put(14, 1, f.mainEntry);
    w.Put(17, 1, f.samplerParameter);
    w.Put(18, 1, f.offsetForm);
    w.Put(19, 3, f.precision);
    // Columns and components are stored less one, in two bits. Unlike in EncodeDeclaration, a zero
    // wraps and encodes as four.
    w.Put(34, 2, f.columns - 1u);
    w.Put(36, 2, f.components - 1u);
    w.Put(38, 3, f.type);
    w.Put(41, 1, f.updateCondition);
    w.Put(42, 1, f.conditionRegister1);
    w.Put(43, 1, f.saturate);
    // Bits 46-63 hold targets up to 262143; higher bits of a larger number are cut off.
    w.Put(46, 18, f.branchTarget);
    return w.Finish(poison);
}

// The destination carries much the same fields as a source word, but at other bit positions; of
// the shared ones only the index, at bits 48-63, lies in the same place.
uint64_t EncodeDestination(const PPDestination& d, bool poison)
{
    WordWriter w;
    w.Put(0, 1, d.conditionRegister1);
    w.Put(1, 3, d.conditionTest);
    w.Put(4, 8, d.conditionSwizzle);
    w.Put(12, 3, d.file);
    // The stream holds the write mask in reverse order: x is bit 0 of writeMask but bit 18 of the
    // word, and w is bit 3 but bit 15. A mask of 3 (x and y) sets bits 18 and 17.
    w.Put(15, 1, (d.writeMask >> 3) & 1); // w
    w.Put(16, 1, (d.writeMask >> 2) & 1); // z
    w.Put(17, 1, (d.writeMask >> 1) & 1); // y
    w.Put(18, 1, d.writeMask & 1);        // x
    w.Put(19, 2, d.columns - 1u);
    w.Put(21, 2, d.components - 1u);
    w.Put(23, 8, d.swizzle);
    w.Put(32, 1, d.relative);
    w.Put(33, 1, d.addressRegister);
    w.Put(34, 2, d.addressComponent);
    // The cast keeps a negative offset to its low byte, so -3 goes in as 0xFD.
    w.Put(36, 8, static_cast<uint8_t>(d.offset));
    w.Put(48, 16, d.index);
    return w.Finish(poison);
}

uint64_t EncodeSource(const PPSource& s, bool poison)
{
    WordWriter w;
    w.Put(0, 1, s.relative);
    w.Put(1, 1, s.addressRegister);
    w.Put(2, 2, s.addressComponent);
    w.Put(4, 1, s.negate);
    w.Put(5, 1, s.absolute);
    w.Put(6, 3, s.file);
    w.Put(9, 8, s.swizzle);
    w.Put(17, 2, s.columns - 1u);
    w.Put(19, 2, s.components - 1u);
    w.Put(24, 8, static_cast<uint8_t>(s.offset));
    w.Put(48, 16, s.index);
    return w.Finish(poison);
}

// Four bits per selector, x lowest: selectors 0, 1, 2, 3 give 0x32100000 without poison.
uint64_t EncodeExtendedSwizzle(const uint8_t selectors[4], bool poison)
{
    WordWriter w;
    for (uint32_t c = 0; c < 4; ++c)
    {
        w.Put(16 + 4 * c, 4, selectors[c]);
    }
    return w.Finish(poison);
}

// Bits 4-6 between target and unit belong to no field and take the poison. Target 2 with unit 3
// gives 0x182 without it.
uint64_t EncodeTexture(uint8_t target, uint8_t unit, bool poison)
{
    WordWriter w;
    w.Put(0, 4, target);
    w.Put(7, 5, unit);
    return w.Finish(poison);
}

PPParameter PPParameter::OfKind(uint8_t kind)
{
    PPParameter p;
    p.kind = kind;
    return p;
}

// Local and Environment differ only in the kind they pass here, 1 and 3.
PPParameter PPParameter::Indexed(uint8_t kind, uint16_t index)
{
    PPParameter p = OfKind(kind);
    p.index = index;
    return p;
}

PPParameter PPParameter::Local(uint16_t i)
{
    return Indexed(1, i);
}

PPParameter PPParameter::Environment(uint16_t i)
{
    return Indexed(3, i);
}

PPParameter PPParameter::Light(uint8_t light, uint8_t property)
{
    PPParameter p = OfKind(4);
    p.byte4 = light;
    p.byte5 = property & 15u;
    return p;
}

PPParameter PPParameter::LightProduct(uint8_t light, bool backFace, uint8_t property)
{
    PPParameter p = OfKind(5);
    p.byte4 = light;
    p.byte5 = static_cast<uint8_t>((backFace ? 1u : 0u) | ((property & 3u) << 1));
    return p;
}

// The face is bit 0 and the property bits 1-3, so property 3 of the back face is 7.
PPParameter PPParameter::Material(bool backFace, uint8_t property)
{
    PPParameter p = OfKind(6);
    p.byte4 = static_cast<uint8_t>((backFace ? 1u : 0u) | ((property & 7u) << 1));
    return p;
}

// Unit in bits 0-4, coordinate in bits 5-7: unit 2 with coordinate 1 gives 34.
PPParameter PPParameter::TexGen(bool eyeLinear, uint8_t unit, uint8_t coordinate)
{
    PPParameter p = OfKind(eyeLinear ? 8 : 9);
    p.byte4 = static_cast<uint8_t>((unit & 31u) | ((coordinate & 7u) << 5));
    return p;
}

PPParameter PPParameter::TexEnvColor(uint8_t unit)
{
    PPParameter p = OfKind(10);
    p.byte4 = unit & 31u;
    return p;
}

PPParameter PPParameter::ClipPlane(uint8_t plane)
{
    PPParameter p = OfKind(11);
    p.byte4 = plane;
    return p;
}

// byte5 packs the modifier in bits 0-1, the row in bits 2-3 and the matrix in bits 4-6. Modifier
// 1, row 2 and matrix 3 give 1 | 8 | 48 = 0x39.
PPParameter PPParameter::MatrixRow(uint8_t matrixIndex, uint8_t modifier, uint8_t row,
                                   uint8_t matrix)
{
    PPParameter p = OfKind(17);
    p.byte4 = matrixIndex;
    p.byte5 = static_cast<uint8_t>((modifier & 3u) | ((row & 3u) << 2) | ((matrix & 7u) << 4));
    return p;
}

// The offset travels in the generic index at bits 16-31. The stride goes to the three bits from
// 32, so strides above 7 lose their high bits.
PPParameter PPParameter::Generic(uint16_t offsetWords, uint8_t strideWords)
{
    PPParameter p = OfKind(21);
    p.genericIndex = offsetWords;
    p.strideWords = strideWords;
    return p;
}

PPSource PPSource::Of(uint8_t file, uint16_t index, uint8_t swizzle)
{
    PPSource s;
    s.file = file;
    s.index = index;
    s.swizzle = swizzle;
    return s;
}

PPDestination PPDestination::Of(uint8_t file, uint16_t index, uint8_t writeMask)
{
    PPDestination d;
    d.file = file;
    d.index = index;
    d.writeMask = writeMask;
    return d;
}

// A second call replaces the destination, whereas the calls that add operands append.
PPInstruction& PPInstruction::Destination(const PPDestination& d)
{
    destination = d;
    return *this;
}

// Operands are emitted in the order of the calls, each as one word, which is why Build can take
// the number of extras as the opcode's word count.
PPInstruction& PPInstruction::Source(const PPSource& source)
{
    Extra e = {};
    e.kind = Extra::Source;
    e.source = source;
    extras.push_back(e);
    return *this;
}

PPInstruction& PPInstruction::ExtendedSwizzle(uint8_t x, uint8_t y, uint8_t z, uint8_t w)
{
    Extra e = {};
    e.kind = Extra::Swizzle;
    e.selectors[0] = x;
    e.selectors[1] = y;
    e.selectors[2] = z;
    e.selectors[3] = w;
    extras.push_back(e);
    return *this;
}

PPInstruction& PPInstruction::Texture(uint8_t target, uint8_t unit)
{
    Extra e = {};
    e.kind = Extra::Texture;
    e.target = target;
    e.unit = unit;
    extras.push_back(e);
    return *this;
}

// The word goes into the stream as given, with no poison even when poisoning is on.
PPInstruction& PPInstruction::Word(uint64_t word)
{
    Extra e = {};
    e.kind = Extra::Raw;
    e.raw = word;
    extras.push_back(e);
    return *this;
}

PPInstruction& PPInstruction::Saturate()
{
    fields.saturate = true;
    return *this;
}

PPInstruction& PPInstruction::MainEntry()
{
    fields.mainEntry = true;
    return *this;
}

PPInstruction& PPInstruction::SamplerParameter()
{
    fields.samplerParameter = true;
    return *this;
}

PPInstruction& PPInstruction::OffsetForm()
{
    fields.offsetForm = true;
    return *this;
}

PPInstruction& PPInstruction::Precision(uint8_t precision)
{
    fields.precision = precision;
    return *this;
}

PPInstruction& PPInstruction::Shape(uint8_t columns, uint8_t components, uint8_t type)
{
    fields.columns = columns;
    fields.components = components;
    fields.type = type;
    return *this;
}

PPInstruction& PPInstruction::UpdateCondition(bool register1)
{
    fields.updateCondition = true;
    fields.conditionRegister1 = register1;
    return *this;
}

// The number is taken as given; nothing checks that such an instruction exists.
PPInstruction& PPInstruction::Target(uint32_t instructionNumber)
{
    fields.branchTarget = instructionNumber;
    return *this;
}

// Makes the opcode announce a count that may differ from the words that follow, for streams that
// are malformed on purpose. The words themselves are still all emitted. Any value from 0 to 7
// counts as forced; Build falls back to the real count only when forcedN is negative.
PPInstruction& PPInstruction::ForceWordsAfterDestination(uint32_t n)
{
    forcedN = static_cast<int32_t>(n & 7u);
    return *this;
}

// Like the other Add calls for declarations, returns the entry's position within its own section,
// not its word position in the stream.
uint32_t PPStreamBuilder::AddTemporary(const PPDeclaration& declaration)
{
    m_temporaries.push_back(declaration);
    return static_cast<uint32_t>(m_temporaries.size() - 1);
}

uint32_t PPStreamBuilder::AddAttribute(const PPAttribute& attribute)
{
    m_attributes.push_back(attribute);
    return static_cast<uint32_t>(m_attributes.size() - 1);
}

uint32_t PPStreamBuilder::AddParameter(const PPParameter& parameter)
{
    m_parameters.push_back(parameter);
    return static_cast<uint32_t>(m_parameters.size() - 1);
}

uint32_t PPStreamBuilder::AddOutput(const PPOutput& output)
{
    m_outputs.push_back(output);
    return static_cast<uint32_t>(m_outputs.size() - 1);
}

uint32_t PPStreamBuilder::AddParameterArray(uint16_t first, uint16_t last)
{
    m_parameterArrays.push_back(Array{first, last});
    return static_cast<uint32_t>(m_parameterArrays.size() - 1);
}

uint32_t PPStreamBuilder::AddTemporaryArray(uint16_t first, uint16_t last)
{
    m_temporaryArrays.push_back(Array{first, last});
    return static_cast<uint32_t>(m_temporaryArrays.size() - 1);
}

uint32_t PPStreamBuilder::AddOption(uint8_t code)
{
    m_options.push_back(code);
    return static_cast<uint32_t>(m_options.size() - 1);
}

// A literal takes two words, with x and z in the low halves. The result counts literals, not
// words: the third call leaves six words and returns 6 / 2 - 1 = 2.
uint32_t PPStreamBuilder::AddLiteral(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    m_literals.push_back(uint64_t(x) | (uint64_t(y) << 32));
    m_literals.push_back(uint64_t(z) | (uint64_t(w) << 32));
    return static_cast<uint32_t>(m_literals.size() / 2 - 1);
}

uint32_t PPStreamBuilder::AddLiteralFloats(float x, float y, float z, float w)
{
    uint32_t bits[4];
    const float values[4] = {x, y, z, w};
    // Copying the bytes keeps the exact bit patterns, including negative zero and NaN payloads.
    std::memcpy(bits, values, sizeof(bits));
    return AddLiteral(bits[0], bits[1], bits[2], bits[3]);
}

// Returns the index of the parameter, not of the literal. The literal's own number goes into the
// parameter and is narrowed to 16 bits.
uint32_t PPStreamBuilder::AddLiteralParameter(float x, float y, float z, float w)
{
    PPParameter p = PPParameter::OfKind(18);
    p.literal = static_cast<uint16_t>(AddLiteralFloats(x, y, z, w));
    return AddParameter(p);
}

// The reference points into the instruction list. Finish chaining on it before adding another
// instruction, since growth of the list may move its elements.
PPInstruction& PPStreamBuilder::AddInstruction(uint8_t opcode)
{
    m_instructions.emplace_back();
    m_instructions.back().fields.opcode = opcode;
    return m_instructions.back();
}

// The offset counts bytes, while OverrideWord counts words. Overrides are replayed in call order,
// so the last one for a place wins.
void PPStreamBuilder::OverrideHeader(uint32_t byteOffset, uint32_t value)
{
    m_headerOverrides.emplace_back(byteOffset, value);
}

void PPStreamBuilder::OverrideWord(uint32_t position, uint64_t word)
{
    m_wordOverrides.emplace_back(position, word);
}

PPStreamImage PPStreamBuilder::Build() const
{
    PPStreamImage image;
    std::vector<_PPStreamToken>& words = image.words;
    const bool poison = m_poison;
    words.assign(kHeaderWords, _PPStreamToken{poison ? kPoisonWord : 0});
    if (poison)
    {
        // Clear the fields the reader reads; byte 9 keeps only bit 1 for the sprite flag.
        unsigned char* bytes = reinterpret_cast<unsigned char*>(words.data());
        for (const HeaderField& field : kReadHeaderFields)
        {
            std::memset(bytes + field.offset, 0, field.bytes);
        }
        bytes[9] &= static_cast<unsigned char>(~2u);
    }
    // Set after the poison step, so the flag is right with poison on or off.
    if (m_spriteFlag)
    {
        reinterpret_cast<unsigned char*>(words.data())[9] |= 2;
    }

    // Sections named by the caller come first, and the rest follow in enum order, so every section
    // gets a start even when the order is partial. A section listed twice is emitted twice, and
    // the header points at the later copy.
    std::vector<PPSection> order = m_order;
    // Relies on Instructions being the last enumerator; a section added after it would not be
    // appended here.
    for (int s = 0; s <= static_cast<int>(PPSection::Instructions); ++s)
    {
        bool listed = false;
        for (PPSection o : order)
        {
            listed = listed || o == static_cast<PPSection>(s);
        }
        if (!listed)
        {
            order.push_back(static_cast<PPSection>(s));
        }
    }

    auto push = [&](uint64_t word) { words.push_back(_PPStreamToken{word}); };
    for (PPSection section : order)
    {
        // The gap goes in front of every section, the first included, so a reader that assumes
        // sections adjoin instead of using their starts goes wrong.
        for (uint32_t g = 0; g < m_gap; ++g)
        {
            push(poison ? kPoisonWord : 0);
        }
        // Recorded even for an empty section, whose start then equals the next section's when
        // there is no gap.
        const uint32_t start = static_cast<uint32_t>(words.size());
        image.start[static_cast<int>(section)] = start;
        switch (section)
        {
        case PPSection::Temporaries:
            for (const PPDeclaration& t : m_temporaries)
            {
                push(EncodeTemporary(t, poison));
            }
            break;
        case PPSection::Attributes:
            for (const PPAttribute& a : m_attributes)
            {
                push(EncodeAttribute(a, poison));
            }
            break;
        case PPSection::Parameters:
            for (const PPParameter& p : m_parameters)
            {
                push(EncodeParameter(p, poison));
            }
            break;
        case PPSection::Outputs:
            for (const PPOutput& o : m_outputs)
            {
                push(EncodeOutput(o, poison));
            }
            break;
        case PPSection::ParameterArrays:
            for (const Array& a : m_parameterArrays)
            {
                push(EncodeArray(a.first, a.last, poison));
            }
            break;
        case PPSection::TemporaryArrays:
            for (const Array& a : m_temporaryArrays)
            {
                push(EncodeArray(a.first, a.last, poison));
            }
            break;
        case PPSection::Options:
            for (uint8_t code : m_options)
            {
                push(EncodeOption(code, poison));
            }
            break;
        case PPSection::Literals:
            // Literal words use all 64 bits, so there is nothing to poison.
            for (uint64_t word : m_literals)
            {
                push(word);
            }
            break;
        case PPSection::Instructions:
            for (const PPInstruction& in : m_instructions)
            {
                // An instruction takes two words plus its extras: one with two sources has n = 2
                // and fills four words.
                const uint32_t n = in.forcedN >= 0 ? static_cast<uint32_t>(in.forcedN)
                                                   : static_cast<uint32_t>(in.extras.size());
                push(EncodeOpcode(in.fields, n, poison));
                push(EncodeDestination(in.destination, poison));
                for (const PPInstruction::Extra& e : in.extras)
                {
                    switch (e.kind)
                    {
                    case PPInstruction::Extra::Source:
                        push(EncodeSource(e.source, poison));
                        break;
                    case PPInstruction::Extra::Swizzle:
                        push(EncodeExtendedSwizzle(e.selectors, poison));
                        break;
                    case PPInstruction::Extra::Texture:
                        push(EncodeTexture(e.target, e.unit, poison));
                        break;
                    case PPInstruction::Extra::Raw:
                        push(e.raw);
                        break;
                    }
                }
            }
            break;
        }
    }

    auto count = [](size_t n) { return static_cast<uint32_t>(n); };
    const uint32_t* starts = image.start;
    auto at = [&](PPSection s) { return starts[static_cast<int>(s)]; };
    // Written only now because the starts are known after the last push. PutHeader32 fetches the
    // data pointer afresh on each call, so earlier growth of the vector does no harm.
    PutHeader32(words, 0x18, count(m_temporaries.size()));
    PutHeader32(words, 0x1c, at(PPSection::Temporaries));
    PutHeader32(words, 0x20, m_addressRegisters);
    PutHeader32(words, 0x28, count(m_attributes.size()));
    PutHeader32(words, 0x2c, at(PPSection::Attributes));
    PutHeader32(words, 0x30, count(m_parameters.size()));
    PutHeader32(words, 0x34, at(PPSection::Parameters));
    PutHeader32(words, 0x38, count(m_outputs.size()));
    PutHeader32(words, 0x3c, at(PPSection::Outputs));
    PutHeader32(words, 0x40, count(m_parameterArrays.size()));
    PutHeader32(words, 0x44, at(PPSection::ParameterArrays));
    PutHeader32(words, 0x48, count(m_temporaryArrays.size()));
    PutHeader32(words, 0x4c, at(PPSection::TemporaryArrays));
    PutHeader32(words, 0x58, count(m_options.size()));
    PutHeader32(words, 0x5c, at(PPSection::Options));
    // Counts instructions, not words; their lengths vary, so a reader has to step through them by
    // each opcode's word count.
    PutHeader32(words, 0x60, count(m_instructions.size()));
    PutHeader32(words, 0x64, at(PPSection::Instructions));
    // The literal pool gets a start but no count in the header.
    PutHeader32(words, 0x84, at(PPSection::Literals));

    for (const auto& o : m_headerOverrides)
    {
        // Offsets up to 132 (0x84) fit; overrides that would reach past the header are ignored.
        if (o.first + 4 <= kHeaderWords * 8)
        {
            PutHeader32(words, o.first, o.second);
        }
    }
    for (const auto& o : m_wordOverrides)
    {
        // An override past the end lengthens the stream, with zero words rather than poison in
        // between: position 25 in a 20-word stream makes it 26 words long.
        if (o.first >= words.size())
        {
            words.resize(o.first + 1, _PPStreamToken{0});
        }
        words[o.first].value = o.second;
    }
    return image;
}

// The record points into the members `stream` and `parameterValues`, which are filled before the
// body runs. It is valid only while this object lives and neither vector is reallocated.
HostProgram::HostProgram(uint16_t target, uint8_t stage, PPStreamImage image,
                         std::vector<GLDHostParameterValue> values)
    : stream(std::move(image)), parameterValues(std::move(values))
{
    record = GLDHostProgramRec{};
    record.target = target;
    record.stage = stage;
    record.parameterValueCount = static_cast<uint32_t>(parameterValues.size());
    // An image from Build has at least its header, so null arises only for an image left empty.
    record.stream = stream.words.empty() ? nullptr : stream.Data();
    record.streamBytes = stream.Bytes();
    record.parameterValues = parameterValues.empty() ? nullptr : parameterValues.data();
}
} // namespace PlatformHost
