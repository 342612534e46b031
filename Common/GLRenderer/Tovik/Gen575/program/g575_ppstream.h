// g575_ppstream.h: the reader of the host's program stream (PPStream): the header's counts and
// starts, the declaration sections, the literal pool, the instruction walk and the fields of
// every word kind.
//
// A stream is a header of counts and start positions (positions count words from the first
// byte of the header), declaration words, a literal pool and instructions of an opcode word,
// a destination word and N further words (N = opcode word bits 0-2). The reader reads it in
// place and never writes it.
//
// The stream comes from outside the driver, so the reader trusts none of its numbers: Open
// checks once that the header, every non-empty section and the whole instruction walk lie
// inside the stream's size, and every later read that takes a number from the stream (a
// section entry, an operand position, a register index, a literal number, an array range, a
// parameter-value table index) is checked against the size, the section or the table it
// names. A read that does not fit reports a G575PPResult and reads nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Host/HostProgram.h"

// Outcome of opening a stream or of a checked read.
enum G575PPResult : uint32_t
{
    kG575PPOK = 0,
    kG575PPNoStream,              // no stream was given
    kG575PPShortHeader,           // the stream is shorter than its header
    kG575PPSectionOutside,        // a declaration section runs past the end of the stream
    kG575PPInstructionOutside,    // the instruction walk runs past the end of the stream
    kG575PPNoSuchEntry,           // an entry beyond its section's count
    kG575PPNoSuchOperand,         // an operand word beyond the instruction's N words
    kG575PPBadRegisterFile,       // a register file the operand cannot name
    kG575PPRegisterOutside,       // a register index beyond its file's declarations
    kG575PPLiteralOutside,        // a literal beyond the end of the stream
    kG575PPArrayOutside,          // an array range that is reversed or beyond its registers
    kG575PPParameterValueOutside, // a parameter-value index beyond the program's table
};

// A short text for a result, for diagnostics.
const char* g575PPResultText(G575PPResult result);

// Size of the header: the last field read is the u32 at byte 0x84.
constexpr uint32_t kG575PPHeaderWords = 17;

// Declaration sections, each a count and a start in the header.
enum G575PPSection : uint32_t
{
    kG575PPTemporaries = 0,
    kG575PPAttributes,
    kG575PPParameters,
    kG575PPOutputs,
    kG575PPParameterArrays,
    kG575PPTemporaryArrays,
    kG575PPOptions,
    kG575PPSectionCount,
};

// Register files of operands.
enum : uint32_t
{
    kG575PPFileAttribute = 0,
    kG575PPFileTemporary = 1,
    kG575PPFileParameter = 2,
    kG575PPFileOutput = 3,
    kG575PPFileAddress = 4,
};

// Element types of the declaration byte and of shader-target opcodes.
enum : uint32_t
{
    kG575PPTypeFloat = 0,
    kG575PPTypeFixed = 1,
    kG575PPTypeInt = 2,
    kG575PPTypeBool = 3,
    kG575PPTypeUnsigned = 4,
};

// Attribute kinds.
enum : uint32_t
{
    kG575PPAttribNone = 0,
    kG575PPAttribPosition = 1,
    kG575PPAttribPrimaryColor = 2,
    kG575PPAttribSecondaryColor = 3,
    kG575PPAttribNormal = 4,
    kG575PPAttribFogCoord = 5,
    kG575PPAttribWeight = 6,
    kG575PPAttribTexCoord = 7,
    kG575PPAttribMatrixIndex = 8,
    kG575PPAttribGenericIndexed = 9,
    kG575PPAttribMaterial = 10,
    kG575PPAttribFacing = 11,
    kG575PPAttribPointCoord = 12,
    kG575PPAttribClipVertex = 13,
    kG575PPAttribPointSize = 14,
    kG575PPAttribPrimitiveId = 15,
    kG575PPAttribGeneric = 16,
    kG575PPAttribVertexId = 17,
};

// Parameter kinds.
enum : uint32_t
{
    kG575PPParamNone = 0,
    kG575PPParamLocal = 1,
    kG575PPParamBindable = 2,
    kG575PPParamEnvironment = 3,
    kG575PPParamLight = 4,
    kG575PPParamLightProduct = 5,
    kG575PPParamMaterial = 6,
    kG575PPParamLightModelAmbient = 7,
    kG575PPParamTexGenEye = 8,
    kG575PPParamTexGenObject = 9,
    kG575PPParamTexEnvColor = 10,
    kG575PPParamClipPlane = 11,
    kG575PPParamFogColor = 12,
    kG575PPParamFogParameters = 13,
    kG575PPParamPointSize = 14,
    kG575PPParamPointAttenuation = 15,
    kG575PPParamDepthRange = 16,
    kG575PPParamMatrixRow = 17,
    kG575PPParamLiteral = 18,
    kG575PPParamNormalScale = 19,
    kG575PPParamVerticesIn = 20,
    kG575PPParamGenericUniform = 21,
};

// Output kinds.
enum : uint32_t
{
    kG575PPOutputNone = 0,
    kG575PPOutputPosition = 1,
    kG575PPOutputFogCoord = 2,
    kG575PPOutputPointSize = 3,
    kG575PPOutputPrimaryColor = 4,
    kG575PPOutputSecondaryColor = 5,
    kG575PPOutputTexCoord = 6,
    kG575PPOutputDepth = 7,
    kG575PPOutputClipVertex = 8,
    kG575PPOutputGenericIndexed = 9,
    kG575PPOutputPrimitiveId = 10,
    kG575PPOutputLayer = 11,
    kG575PPOutputGeneric = 12,
};

// Option codes.
enum : uint32_t
{
    kG575PPOptionPositionInvariant = 0,
    kG575PPOptionFogExp = 1,
    kG575PPOptionFogExp2 = 2,
    kG575PPOptionFogLinear = 3,
    kG575PPOptionPrecisionFastest = 4,
    kG575PPOptionPrecisionNicest = 5,
    kG575PPOptionFogSigned = 6,
    kG575PPOptionNone = 7,
    kG575PPOptionNVFragment = 8,
    kG575PPOptionNVFragment2 = 9,
    kG575PPOptionNVVertex2 = 10,
    kG575PPOptionNVVertex3 = 11,
    kG575PPOptionDrawBuffers = 12,
    kG575PPOptionFragmentShadow = 13,
};

// Texture targets of the texture word.
enum : uint32_t
{
    kG575PPTexCube = 0,
    kG575PPTex3D = 1,
    kG575PPTexRect = 2,
    kG575PPTex2D = 3,
    kG575PPTex1D = 4,
    kG575PPTexShadowRect = 5,
    kG575PPTexShadow2D = 6,
    kG575PPTexShadow1D = 7,
    kG575PPTexShadowCube = 8,
    kG575PPTexArray1D = 9,
    kG575PPTexArray2D = 10,
    kG575PPTexShadowArray1D = 11,
    kG575PPTexShadowArray2D = 12,
    kG575PPTexBuffer = 13,
};

// Condition tests of the destination word.
enum : uint32_t
{
    kG575PPConditionAlways = 0,
    kG575PPConditionEQ = 1,
    kG575PPConditionGE = 2,
    kG575PPConditionGT = 3,
    kG575PPConditionLE = 4,
    kG575PPConditionLT = 5,
    kG575PPConditionNE = 6,
    kG575PPConditionNever = 7,
};

// Extended-swizzle selectors above the four channels and their negations.
enum : uint32_t
{
    kG575PPSelectOne = 8,
    kG575PPSelectZero = 9,
    kG575PPSelectMinusOne = 10,
};

// X(mnemonic): the host opcodes, numbered by their position from 0.
// clang-format off
#define G575_PP_OPCODES(X)                                                                         \
    X(MOV) X(LIT) X(ABS) X(CEI) X(FRC) X(FLR) X(FWD) X(SSG) X(ANY) X(ALL) X(NOT) X(NSE) X(SQT)     \
    X(RSQ) X(RCP) X(RCC) X(EX2) X(EXP) X(LEN) X(LG2) X(LOG) X(NRM) X(RAD) X(DEG) X(SCS) X(SIN)     \
    X(COS) X(TAN) X(ASN) X(ACS) X(ATN) X(ADD) X(SUB) X(MOD) X(MUL) X(MLC) X(ANL) X(ORL) X(XRL)     \
    X(DOT) X(DP3) X(DP4) X(DPH) X(DST) X(MIN) X(MAX) X(XPD) X(RFL) X(STR) X(SEQ) X(SGE) X(SGT)     \
    X(SLE) X(SLT) X(SNE) X(SFL) X(POW) X(SEL) X(DIV) X(FFW) X(LRP) X(CLM) X(CMP) X(MAD) X(SMS)     \
    X(SWZ) X(TEX) X(TXP) X(TXB) X(TXPB) X(TXL) X(TXPL) X(ARL) X(ARR) X(ARA) X(BRA) X(CAL) X(RET)   \
    X(FTR) X(KIL) X(DDX) X(DDY) X(DP2) X(DP2A) X(BRK) X(IF) X(LOOP) X(REP) X(ELSE) X(ENDIF)        \
    X(ENDLOOP) X(ENDREP) X(PK2H) X(PK2US) X(PK4B) X(PK4UB) X(POPA) X(PUSHA) X(TXD) X(TXPD)         \
    X(UP2H) X(UP2US) X(UP4B) X(UP4UB) X(X2D) X(RFR) X(CONT) X(WHILE) X(ENDWHILE) X(MTC) X(DSL)     \
    X(NOOP) X(EXPE) X(LOGE) X(TARGBRA) X(TARGCONT) X(TARGBRK) X(TRANSPOSE) X(OUTERPRODUCT)         \
    X(EMITVERTEX) X(ENDPRIMITIVE) X(VRL) X(BDL) X(ROUND) X(TRUNCATE) X(AND) X(OR) X(XOR) X(SHL)    \
    X(SHR) X(TEXEL_FETCH) X(TEXTURE_SIZE) X(COMP) X(DISTANCE) X(INVERSESQRT) X(TARGCAL)
// clang-format on

enum G575PPOpcode : uint32_t
{
#define G575_PP_OPCODE_ENUM(name) kG575PPOp##name,
    G575_PP_OPCODES(G575_PP_OPCODE_ENUM)
#undef G575_PP_OPCODE_ENUM
        kG575PPOpcodeCount
};
static_assert(kG575PPOpTARGCAL == 135 && kG575PPOpcodeCount == 136, "136 host opcodes");

// One stream word and its bit fields.
class G575PPWord
{
public:
    constexpr G575PPWord() = default;
    constexpr explicit G575PPWord(uint64_t word) : m_word(word) {}
    constexpr uint64_t Word() const { return m_word; }
    // `count` bits from bit `first` up.
    constexpr uint32_t Bits(uint32_t first, uint32_t count) const
    {
        return static_cast<uint32_t>((m_word >> first) & ((uint64_t(1) << count) - 1));
    }
    constexpr bool Bit(uint32_t bit) const { return ((m_word >> bit) & 1) != 0; }
    // Byte n holds bits 8n to 8n + 7.
    constexpr uint32_t Byte(uint32_t n) const { return Bits(8 * n, 8); }
    constexpr uint32_t U16At(uint32_t byte) const { return Bits(8 * byte, 16); }

private:
    uint64_t m_word = 0;
};

// The declaration byte (byte 0) of temporary, attribute, parameter and output words.
class G575PPDeclarationWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    constexpr uint32_t Precision() const { return Bits(0, 3); }
    constexpr uint32_t Type() const { return Bits(3, 3); }
    constexpr uint32_t Components() const { return Bits(6, 2) + 1; }
};

// A temporary word: the declaration byte only.
typedef G575PPDeclarationWord G575PPTemporaryWord;

class G575PPAttributeWord : public G575PPDeclarationWord
{
public:
    using G575PPDeclarationWord::G575PPDeclarationWord;
    constexpr bool NoPerspective() const { return Bit(8); }
    constexpr bool Centroid() const { return Bit(9); }
    constexpr uint32_t Kind() const { return Bits(10, 5); }
    constexpr bool Flat() const { return Bit(15); }
    // Weight, texture coordinate, matrix index and indexed generic attributes.
    constexpr uint32_t Index() const { return Bits(32, 5); }
    // Colour attributes: the alternative colour usage.
    constexpr bool AlternativeColor() const { return Bit(32); }
    // Material attributes.
    constexpr bool BackFace() const { return Bit(32); }
    constexpr uint32_t MaterialProperty() const { return Bits(33, 4); }
    // Kind 16.
    constexpr uint32_t GenericIndex() const { return U16At(6); }
};

class G575PPParameterWord : public G575PPDeclarationWord
{
public:
    using G575PPDeclarationWord::G575PPDeclarationWord;
    constexpr uint32_t Kind() const { return Bits(8, 5); }
    // Program-local or environment index, or the parameter-value table index of a sampler.
    constexpr uint32_t Index() const { return Bits(32, 14); }
    // Kind 18: the literal's number in the pool.
    constexpr uint32_t LiteralNumber() const { return U16At(4); }
    // Kind 21: the u16 at byte 2 and what it gives: the byte offset (times 4); the component
    // stride in bytes is bits 32-34 times 4.
    constexpr uint32_t GenericIndex() const { return U16At(2); }
    constexpr uint32_t GenericByteOffset() const { return GenericIndex() * 4; }
    constexpr uint32_t GenericByteStride() const { return Bits(32, 3) * 4; }
    // The state kinds select with bytes 4 and 5.
    constexpr uint32_t Byte4() const { return Byte(4); }
    constexpr uint32_t Byte5() const { return Byte(5); }
    // Kind 4 (light) and 5 (light product): the light; kind 4's property (0-9).
    constexpr uint32_t Light() const { return Byte4(); }
    constexpr uint32_t LightProperty() const { return Bits(40, 4); }
    // Kind 5: back face and property (ambient, diffuse, specular).
    constexpr bool ProductBackFace() const { return Bit(40); }
    constexpr uint32_t ProductProperty() const { return Bits(41, 2); }
    // Kind 6: back face and property.
    constexpr bool MaterialBackFace() const { return Bit(32); }
    constexpr uint32_t MaterialProperty() const { return Bits(33, 3); }
    // Kinds 8 and 9: unit and coordinate (s, t, r, q).
    constexpr uint32_t TexGenUnit() const { return Bits(32, 5); }
    constexpr uint32_t TexGenCoordinate() const { return Bits(37, 3); }
    // Kind 10.
    constexpr uint32_t TexEnvUnit() const { return Bits(32, 5); }
    // Kind 11.
    constexpr uint32_t ClipPlane() const { return Byte4(); }
    // Kind 17: matrix index, modifier (0 none, 1 transpose, 2 inverse, 3 inverse transpose),
    // row, and matrix (0 modelview-projection, 1 projection, 2 colour, 3 modelview, 4 texture,
    // 5 program, 6 palette).
    constexpr uint32_t MatrixIndex() const { return Byte4(); }
    constexpr uint32_t MatrixModifier() const { return Bits(40, 2); }
    constexpr uint32_t MatrixRow() const { return Bits(42, 2); }
    constexpr uint32_t Matrix() const { return Bits(44, 3); }
};

class G575PPOutputWord : public G575PPDeclarationWord
{
public:
    using G575PPDeclarationWord::G575PPDeclarationWord;
    constexpr uint32_t Kind() const { return Bits(8, 4); }
    constexpr bool Invariant() const { return Bit(12); }
    // Colours: back face; fragment colour: the draw buffer.
    constexpr bool BackFace() const { return Bit(32); }
    constexpr uint32_t DrawBuffer() const { return Bits(33, 3); }
    // Texture coordinates and indexed generic attributes.
    constexpr uint32_t Index() const { return Bits(32, 5); }
    // Kind 12.
    constexpr uint32_t GenericIndex() const { return U16At(6); }
};

// Parameter-array and temporary-array words: the first and the last register (inclusive).
class G575PPArrayWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    constexpr uint32_t First() const { return U16At(2); }
    constexpr uint32_t Last() const { return U16At(6); }
};

class G575PPOptionWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    constexpr uint32_t Code() const { return Byte(3); }
};

class G575PPOpcodeWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    // The number of words after the destination word.
    constexpr uint32_t WordsAfterDestination() const { return Bits(0, 3); }
    constexpr uint32_t Opcode() const { return Bits(6, 8); }
    constexpr bool IsKnownOpcode() const { return Opcode() < kG575PPOpcodeCount; }
    constexpr bool MainEntry() const { return Bit(14); }
    // Texture opcodes: the unit comes from a sampler parameter source.
    constexpr bool SamplerParameter() const { return Bit(17); }
    constexpr bool OffsetForm() const { return Bit(18); }
    constexpr uint32_t Precision() const { return Bits(19, 3); }
    // Shader targets.
    constexpr uint32_t Columns() const { return Bits(34, 2) + 1; }
    constexpr uint32_t Components() const { return Bits(36, 2) + 1; }
    constexpr uint32_t Type() const { return Bits(38, 3); }
    constexpr bool UpdateCondition() const { return Bit(41); }
    constexpr bool ConditionRegister1() const { return Bit(42); }
    constexpr bool Saturate() const { return Bit(43); }
    // BRA and CAL: the 1-based number of the instruction the label precedes. A label
    // number only: it is never used to read the stream.
    constexpr uint32_t BranchTarget() const { return Bits(46, 18); }
};

class G575PPDestinationWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    constexpr bool ConditionRegister1() const { return Bit(0); }
    constexpr uint32_t ConditionTest() const { return Bits(1, 3); }
    constexpr uint32_t ConditionSwizzle() const { return Bits(4, 8); }
    constexpr uint32_t ConditionChannel(uint32_t channel) const
    {
        return (ConditionSwizzle() >> (2 * (channel & 3))) & 3;
    }
    constexpr uint32_t File() const { return Bits(12, 3); }
    constexpr bool WriteW() const { return Bit(15); }
    constexpr bool WriteZ() const { return Bit(16); }
    constexpr bool WriteY() const { return Bit(17); }
    constexpr bool WriteX() const { return Bit(18); }
    // The written channels as a mask: x 1, y 2, z 4, w 8.
    constexpr uint32_t WriteMask() const
    {
        return (WriteX() ? 1u : 0u) | (WriteY() ? 2u : 0u) | (WriteZ() ? 4u : 0u) |
               (WriteW() ? 8u : 0u);
    }
    constexpr uint32_t Columns() const { return Bits(19, 2) + 1; }
    constexpr uint32_t Components() const { return Bits(21, 2) + 1; }
    // 2 bits per channel x, y, z, w: the result channel each written channel receives.
    constexpr uint32_t Swizzle() const { return Bits(23, 8); }
    constexpr uint32_t SwizzleChannel(uint32_t channel) const
    {
        return (Swizzle() >> (2 * (channel & 3))) & 3;
    }
    constexpr bool Relative() const { return Bit(32); }
    constexpr uint32_t AddressRegister() const { return Bits(33, 1); }
    constexpr uint32_t AddressComponent() const { return Bits(34, 2); }
    constexpr int32_t RelativeOffset() const { return static_cast<int8_t>(Bits(36, 8)); }
    constexpr uint32_t Index() const { return Bits(48, 16); }
};

class G575PPSourceWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    constexpr bool Relative() const { return Bit(0); }
    constexpr uint32_t AddressRegister() const { return Bits(1, 1); }
    constexpr uint32_t AddressComponent() const { return Bits(2, 2); }
    constexpr bool Negate() const { return Bit(4); }
    constexpr bool Absolute() const { return Bit(5); }
    constexpr uint32_t File() const { return Bits(6, 3); }
    constexpr uint32_t Swizzle() const { return Bits(9, 8); }
    constexpr uint32_t SwizzleChannel(uint32_t channel) const
    {
        return (Swizzle() >> (2 * (channel & 3))) & 3;
    }
    constexpr uint32_t Columns() const { return Bits(17, 2) + 1; }
    constexpr uint32_t Components() const { return Bits(19, 2) + 1; }
    constexpr int32_t RelativeOffset() const { return static_cast<int8_t>(Bits(24, 8)); }
    constexpr uint32_t Index() const { return Bits(48, 16); }
};

// SWZ: one selector per channel x, y, z, w.
class G575PPExtendedSwizzleWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    // 0-3 the source channel, 4-7 its negation, 8 one, 9 zero, 10 minus one; 11-15 name
    // nothing.
    constexpr uint32_t Selector(uint32_t channel) const { return Bits(16 + 4 * (channel & 3), 4); }
    constexpr bool IsValidSelector(uint32_t channel) const
    {
        return Selector(channel) <= kG575PPSelectMinusOne;
    }
};

class G575PPTextureWord : public G575PPWord
{
public:
    using G575PPWord::G575PPWord;
    constexpr uint32_t Target() const { return Bits(0, 4); }
    constexpr bool IsKnownTarget() const { return Target() <= kG575PPTexBuffer; }
    // The unit, when the opcode word's bit 17 is clear.
    constexpr uint32_t Unit() const { return Bits(7, 5); }
};

class G575PPStreamReader;

// One instruction of the walk. Its words lie inside the stream (Open checked the walk);
// operand words are read only below its N. It reads the stream in place, so it is valid as
// long as the stream it came from.
class G575PPInstruction
{
public:
    G575PPInstruction() = default;
    // 0-based position in the walk; branch targets count from 1.
    uint32_t Number() const { return m_number; }
    // Word position of the opcode word.
    uint64_t Position() const { return m_position; }
    G575PPOpcodeWord Opcode() const { return G575PPOpcodeWord(m_opcode); }
    G575PPDestinationWord Destination() const { return G575PPDestinationWord(m_destination); }
    // N: the words after the destination word.
    uint32_t OperandCount() const { return m_operandCount; }
    // Words the instruction occupies, N + 2.
    uint32_t WordCount() const { return m_operandCount + 2; }

    // Operand word i (0 = the first word after the destination).
    G575PPResult Operand(uint32_t i, uint64_t& word) const;
    G575PPResult Source(uint32_t i, G575PPSourceWord& source) const;
    // Texture opcodes: the last word.
    G575PPResult Texture(G575PPTextureWord& texture) const;
    // SWZ: the word after the first source.
    G575PPResult ExtendedSwizzle(G575PPExtendedSwizzleWord& selectors) const;

private:
    friend class G575PPStreamReader;
    const unsigned char* m_operands = nullptr;
    uint64_t m_position = 0;
    uint64_t m_opcode = 0;
    uint64_t m_destination = 0;
    uint32_t m_number = 0;
    uint32_t m_operandCount = 0;
};

class G575PPStreamReader
{
public:
    G575PPStreamReader() = default;

    // Takes the stream of `bytes` bytes (whole words only: a trailing part word is not read)
    // and checks its header, sections and instruction walk. Anything but kG575PPOK leaves the
    // reader empty: no sections, no instructions.
    G575PPResult Open(const PPStream* stream, uint64_t bytes);
    bool IsOpen() const { return m_base != nullptr; }
    uint64_t WordCount() const { return m_words; }

    // Header fields. Counts are those of Open: a count whose signed reading is 0 or less is
    // empty.
    bool SpriteFlag() const;
    uint32_t Count(G575PPSection section) const;
    uint32_t Start(G575PPSection section) const;
    uint32_t AddressRegisterCount() const { return m_addressRegisters; }
    uint32_t InstructionCount() const { return m_instructions; }
    uint32_t InstructionStart() const { return m_instructionStart; }
    uint32_t LiteralPoolStart() const { return m_literalPool; }

    // Entry i of a section (i below its count).
    G575PPResult Entry(G575PPSection section, uint32_t i, uint64_t& word) const;
    G575PPResult Temporary(uint32_t i, G575PPTemporaryWord& word) const;
    G575PPResult Attribute(uint32_t i, G575PPAttributeWord& word) const;
    G575PPResult Parameter(uint32_t i, G575PPParameterWord& word) const;
    G575PPResult Output(uint32_t i, G575PPOutputWord& word) const;
    G575PPResult Option(uint32_t i, G575PPOptionWord& word) const;
    // Entry i of the parameter-array or temporary-array section, with its range checked:
    // first <= last, and last below the count of parameters or temporaries.
    G575PPResult Array(G575PPSection section, uint32_t i, G575PPArrayWord& word) const;

    // Literal n: the four 32-bit values at the pool start + 2n words, x first.
    G575PPResult Literal(uint32_t n, uint32_t values[4]) const;

    // Whether register `index` of `file` is declared: attributes, temporaries, parameters
    // and outputs by their sections, address registers by their count.
    G575PPResult CheckRegister(uint32_t file, uint32_t index) const;
    // The same for a source and for a destination (temporary, output or address register).
    G575PPResult CheckSource(G575PPSourceWord source) const;
    G575PPResult CheckDestination(G575PPDestinationWord destination) const;
    // The declaration word of a register of the attribute, temporary, parameter or output
    // file.
    G575PPResult Declaration(uint32_t file, uint32_t index, uint64_t& word) const;

    // The texture unit of a texture instruction: texture-word bits 7-11, or with opcode word
    // bit 17 the first value of the parameter-value table entry that the sampler parameter
    // (the source before the texture word) names with its bits 32-45.
    G575PPResult TextureUnit(const G575PPInstruction& instruction,
                             const GLDHostParameterValue* table, uint32_t tableCount,
                             uint32_t& unit) const;

    // The instruction walk: the first instruction (false when there is none) and the one
    // after `instruction` (false after the last).
    bool First(G575PPInstruction& instruction) const;
    bool Next(G575PPInstruction& instruction) const;

private:
    uint64_t ReadWord(uint64_t position) const;
    uint32_t ReadHeader32(uint32_t offset) const;
    void Load(G575PPInstruction& instruction, uint64_t position, uint32_t number) const;
    void Reset();

    const unsigned char* m_base = nullptr;
    uint64_t m_words = 0;
    uint32_t m_counts[kG575PPSectionCount] = {};
    uint32_t m_starts[kG575PPSectionCount] = {};
    uint32_t m_addressRegisters = 0;
    uint32_t m_instructions = 0;
    uint32_t m_instructionStart = 0;
    uint32_t m_literalPool = 0;
};
