// PPStreamBuilder.h: the stand-in host's producer of program streams (PPStream), as the host
// framework's program compiler would write them: the header of counts and starts,
// declaration words, a literal pool and instructions.
//
// Declarations are added one at a time and numbered from 0 per kind (the register index
// operands use). Sections are placed after the 17-word header in a chosen order, with a
// chosen gap between them; the unread header bytes, the gaps and the unused bits of every
// word can be filled with a poison pattern, so tests can show that a reader looks only at the
// fields it should. For malformed streams, header fields and whole words can be overridden
// and an instruction's N can be set apart from the words it carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Platform/Host/HostProgram.h"

namespace PlatformHost
{
// The declaration byte of temporary, attribute, parameter and output words.
struct PPDeclaration
{
    uint8_t precision = 0;  // 0-7
    uint8_t type = 0;       // 0 float, 1 fixed, 2 and 3 signed integer, 4 unsigned
    uint8_t components = 4; // 1-4
};

struct PPAttribute
{
    PPDeclaration declaration;
    uint8_t kind = 0; // 0-17
    bool noPerspective = false;
    bool centroid = false;
    bool flat = false;
    uint8_t index = 0;             // byte 4 bits 0-4
    bool alternativeColor = false; // byte 4 bit 0 (colours)
    bool backFace = false;         // byte 4 bit 0 (material)
    uint8_t materialProperty = 0;  // byte 4 bits 1-4
    uint16_t genericIndex = 0;     // u16 at byte 6
};

struct PPParameter
{
    PPDeclaration declaration;
    uint8_t kind = 0;          // 0-21
    uint16_t genericIndex = 0; // u16 at byte 2 (kind 21: byte offset / 4)
    uint16_t index = 0;        // bits 32-45: local, environment or parameter-value index
    uint8_t strideWords = 0;   // bits 32-34 (kind 21: component stride / 4)
    uint16_t literal = 0;      // u16 at byte 4 (kind 18)
    uint8_t byte4 = 0;         // state selections
    uint8_t byte5 = 0;

    static PPParameter Local(uint16_t i);
    static PPParameter Environment(uint16_t i);
    static PPParameter Light(uint8_t light, uint8_t property);
    static PPParameter LightProduct(uint8_t light, bool backFace, uint8_t property);
    static PPParameter Material(bool backFace, uint8_t property);
    static PPParameter TexGen(bool eyeLinear, uint8_t unit, uint8_t coordinate);
    static PPParameter TexEnvColor(uint8_t unit);
    static PPParameter ClipPlane(uint8_t plane);
    static PPParameter MatrixRow(uint8_t matrixIndex, uint8_t modifier, uint8_t row,
                                 uint8_t matrix);
    static PPParameter Generic(uint16_t offsetWords, uint8_t strideWords);
    // A parameter of any kind with the index of bits 32-45 (a sampler's parameter-value
    // table index, for one).
    static PPParameter Indexed(uint8_t kind, uint16_t index);
    static PPParameter OfKind(uint8_t kind);
};

struct PPOutput
{
    PPDeclaration declaration;
    uint8_t kind = 0; // 0-12
    bool invariant = false;
    bool backFace = false;     // byte 4 bit 0
    uint8_t drawBuffer = 0;    // byte 4 bits 1-3
    uint8_t index = 0;         // byte 4 bits 0-4
    uint16_t genericIndex = 0; // u16 at byte 6
};

struct PPSource
{
    uint8_t file = 1; // 0 attribute, 1 temporary, 2 parameter, 3 output, 4 address
    uint16_t index = 0;
    uint8_t swizzle = 0xE4;
    bool negate = false;
    bool absolute = false;
    bool relative = false;
    uint8_t addressRegister = 0;  // 0-1
    uint8_t addressComponent = 0; // 0-3
    int8_t offset = 0;
    uint8_t columns = 1;    // 1-4
    uint8_t components = 4; // 1-4

    // Register `index` of `file`, read through the swizzle.
    static PPSource Of(uint8_t file, uint16_t index, uint8_t swizzle = 0xE4);
};

struct PPDestination
{
    uint8_t file = 1; // 1 temporary, 3 output, 4 address
    uint16_t index = 0;
    uint8_t writeMask = 0xF; // x 1, y 2, z 4, w 8
    uint8_t swizzle = 0xE4;
    bool conditionRegister1 = false;
    uint8_t conditionTest = 0; // 0 always .. 7 never
    uint8_t conditionSwizzle = 0xE4;
    uint8_t columns = 1;
    uint8_t components = 4;
    bool relative = false;
    uint8_t addressRegister = 0;
    uint8_t addressComponent = 0;
    int8_t offset = 0;

    // Register `index` of `file`, writing the channels of the mask.
    static PPDestination Of(uint8_t file, uint16_t index, uint8_t writeMask = 0xF);
};

// The fields of an opcode word besides N.
struct PPOpcodeFields
{
    uint8_t opcode = 0; // 0-135 (any 8-bit value for malformed streams)
    bool mainEntry = false;
    bool samplerParameter = false;
    bool offsetForm = false;
    uint8_t precision = 0;
    uint8_t columns = 1;
    uint8_t components = 4;
    uint8_t type = 0;
    bool updateCondition = false;
    bool conditionRegister1 = false;
    bool saturate = false;
    uint32_t branchTarget = 0; // 18 bits
};

// Word encoders. With `poison` the bits no reader looks at carry the poison pattern.
uint8_t EncodeDeclaration(const PPDeclaration& declaration);
uint64_t EncodeTemporary(const PPDeclaration& declaration, bool poison = false);
uint64_t EncodeAttribute(const PPAttribute& attribute, bool poison = false);
uint64_t EncodeParameter(const PPParameter& parameter, bool poison = false);
uint64_t EncodeOutput(const PPOutput& output, bool poison = false);
uint64_t EncodeArray(uint16_t first, uint16_t last, bool poison = false);
uint64_t EncodeOption(uint8_t code, bool poison = false);
uint64_t EncodeOpcode(const PPOpcodeFields& fields, uint32_t wordsAfterDestination,
                      bool poison = false);
uint64_t EncodeDestination(const PPDestination& destination, bool poison = false);
uint64_t EncodeSource(const PPSource& source, bool poison = false);
// Selectors for x, y, z, w: 0-3 channel, 4-7 negated channel, 8 one, 9 zero, 10 minus one.
uint64_t EncodeExtendedSwizzle(const uint8_t selectors[4], bool poison = false);
uint64_t EncodeTexture(uint8_t target, uint8_t unit, bool poison = false);

// The poison pattern, one byte repeated.
constexpr uint8_t kPPPoisonByte = 0xA5;

// Places of the stream after the header.
enum class PPSection
{
    Temporaries,
    Attributes,
    Parameters,
    Outputs,
    ParameterArrays,
    TemporaryArrays,
    Options,
    Literals,
    Instructions,
};

// A built stream: the words and their size.
struct PPStreamImage
{
    std::vector<_PPStreamToken> words;

    const PPStream* Data() const { return words.data(); }
    uint64_t Bytes() const { return words.size() * sizeof(_PPStreamToken); }
    // Word positions of each section as built.
    uint32_t start[9] = {};
    uint32_t Start(PPSection section) const { return start[static_cast<int>(section)]; }
};

class PPStreamBuilder;

// One instruction being added; the builder keeps it. Words after the destination are
// appended in call order.
class PPInstruction
{
public:
    PPInstruction& Destination(const PPDestination& destination);
    PPInstruction& Source(const PPSource& source);
    PPInstruction& ExtendedSwizzle(uint8_t x, uint8_t y, uint8_t z, uint8_t w);
    PPInstruction& Texture(uint8_t target, uint8_t unit = 0);
    // A word as it stands.
    PPInstruction& Word(uint64_t word);
    PPInstruction& Saturate();
    PPInstruction& MainEntry();
    PPInstruction& SamplerParameter();
    PPInstruction& OffsetForm();
    PPInstruction& Precision(uint8_t precision);
    PPInstruction& Shape(uint8_t columns, uint8_t components, uint8_t type);
    PPInstruction& UpdateCondition(bool register1 = false);
    // BRA and CAL: the 1-based number of the instruction the label precedes.
    PPInstruction& Target(uint32_t instructionNumber);
    // Writes N as given instead of the number of words carried (malformed streams).
    PPInstruction& ForceWordsAfterDestination(uint32_t n);

    PPOpcodeFields fields;
    PPDestination destination;
    // The words after the destination: (word, kind) so poison can be applied per kind.
    struct Extra
    {
        enum Kind
        {
            Raw,
            Source,
            Swizzle,
            Texture,
        } kind;
        PPSource source;
        uint8_t selectors[4];
        uint8_t target;
        uint8_t unit;
        uint64_t raw;
    };
    std::vector<Extra> extras;
    int32_t forcedN = -1;
};

class PPStreamBuilder
{
public:
    PPStreamBuilder() = default;

    // Declarations; each returns its register index.
    uint32_t AddTemporary(const PPDeclaration& declaration = PPDeclaration());
    uint32_t AddAttribute(const PPAttribute& attribute);
    uint32_t AddParameter(const PPParameter& parameter);
    uint32_t AddOutput(const PPOutput& output);
    uint32_t AddParameterArray(uint16_t first, uint16_t last);
    uint32_t AddTemporaryArray(uint16_t first, uint16_t last);
    uint32_t AddOption(uint8_t code);
    // A literal (four 32-bit values, x first); returns its number in the pool.
    uint32_t AddLiteral(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
    uint32_t AddLiteralFloats(float x, float y, float z, float w);
    // A literal and the parameter of kind 18 that names it; returns the parameter's index.
    uint32_t AddLiteralParameter(float x, float y, float z, float w);

    void SetAddressRegisters(uint32_t count) { m_addressRegisters = count; }
    void SetSpriteFlag(bool flag) { m_spriteFlag = flag; }

    // Adds an instruction; the reference stays valid until the next AddInstruction.
    PPInstruction& AddInstruction(uint8_t opcode);
    uint32_t InstructionCount() const { return static_cast<uint32_t>(m_instructions.size()); }

    // Layout: the order of the sections after the header (sections left out follow in their
    // usual order), the words left free before each section, and poison.
    void SetOrder(const std::vector<PPSection>& order) { m_order = order; }
    void SetGap(uint32_t words) { m_gap = words; }
    void SetPoison(bool poison) { m_poison = poison; }
    // After the layout: the u32 at a header byte offset, or a whole word, as given.
    void OverrideHeader(uint32_t byteOffset, uint32_t value);
    void OverrideWord(uint32_t position, uint64_t word);

    PPStreamImage Build() const;

private:
    struct Array
    {
        uint16_t first;
        uint16_t last;
    };
    std::vector<PPDeclaration> m_temporaries;
    std::vector<PPAttribute> m_attributes;
    std::vector<PPParameter> m_parameters;
    std::vector<PPOutput> m_outputs;
    std::vector<Array> m_parameterArrays;
    std::vector<Array> m_temporaryArrays;
    std::vector<uint8_t> m_options;
    std::vector<uint64_t> m_literals; // two words each
    std::vector<PPInstruction> m_instructions;
    uint32_t m_addressRegisters = 0;
    bool m_spriteFlag = false;
    std::vector<PPSection> m_order;
    uint32_t m_gap = 0;
    bool m_poison = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_headerOverrides;
    std::vector<std::pair<uint32_t, uint64_t>> m_wordOverrides;
};

// A host program record with the stream and parameter-value table it points at.
struct HostProgram
{
    HostProgram(uint16_t target, uint8_t stage, PPStreamImage image,
                std::vector<GLDHostParameterValue> parameterValues = {});
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    PPStreamImage stream;
    std::vector<GLDHostParameterValue> parameterValues;
    GLDHostProgramRec record;
};
} // namespace PlatformHost
