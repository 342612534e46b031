// g575_listing.h: the program listing: a host program stream printed as assembly-style text in
// the manner of the ARB and NV program languages (glrHideousPPHack), for profiling tools and
// the counter interface's program-text groups.
//
// The listing is made in one pass: header line, options, address registers, the register
// maps of temporaries (shader targets) and parameters, the temporary, attribute, parameter
// and output declarations (g575_listing.cpp), the instruction lines with their labels and
// operands (g575_listinginstructions.cpp) and "END". The stream is read only through the host
// program stream reader, so nothing past the stream's size is ever read, and every register
// index is checked by the reader before it selects a register-map entry: an index the reader
// refuses prints as its plain number.
//
// The text goes through G575ListingText, which checks every append against the buffer's
// capacity and grows the buffer in 2048-byte steps as an append needs; besides, after every
// declaration and instruction line the buffer grows by 2048 bytes whenever 255 bytes or less
// are left, and the finished text is shrunk to its exact size. No line can overrun the buffer,
// however deep its indentation or long its operands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "tSTD/Export.h"

extern "C"
{
    // The listing of the stream of `bytes` bytes for a program of GL target `target`: a
    // NUL-terminated text from the system heap, exactly its length plus the NUL, which the
    // caller frees with the system heap's free. Null when memory runs out, when the stream
    // reader refuses the stream, or when the stream claims more address registers than a
    // register index can name (kG575ListingMaxAddressRegisters).
    GFX_EXPORT char* glrHideousPPHack(const PPStream* stream, uint32_t target, uint64_t bytes);
}

// More address registers than a 16-bit register index can name mark a malformed stream.
constexpr uint32_t kG575ListingMaxAddressRegisters = 65536;

// The name of `code` in a table of names; null past its end (or where the table has none).
template <size_t N> const char* g575ListingName(const char* const (&names)[N], uint32_t code)
{
    return code < N ? names[code] : nullptr;
}

// The mnemonics of the host opcodes, by opcode.
extern const char* const ppstreamOpString[kG575PPOpcodeCount];

// Writes the decimal digits of a positive n, most significant first, at `position`, which it
// advances.
void handleDigit(char*& position, uint32_t n);
// Writes the signed n in decimal ("-" first when negative) at `out`, without terminator;
// returns the number of characters (at most 11).
uint32_t ncpy(char* out, int32_t n);
// The line check: when `capacity` minus the used bytes (`position` − `start`) is 255 or less,
// the buffer grows by 2048 bytes and all three follow it. Returns 1 when there is room, 0 when
// the reallocation failed (the buffer then stays as it was).
int adjustAllocation(uint64_t& capacity, char*& start, char*& position);

// The listing's text: a system-heap buffer of 2048 bytes at first. Every append reserves its
// room first; a failed growth marks the text failed, and every later append does nothing.
class G575ListingText
{
public:
    static constexpr uint64_t kGrowthStep = 2048;
    // Room that glr_dtostr needs for any double at the listing's precision, NUL included.
    static constexpr uint64_t kNumberRoom = 64;
    // At most this many indentation levels (two blanks each) are printed.
    static constexpr int64_t kMaxIndentLevels = 50;

    G575ListingText() = default;
    ~G575ListingText();
    G575ListingText(const G575ListingText&) = delete;
    G575ListingText& operator=(const G575ListingText&) = delete;

    // Allocates the first 2048 bytes; false when memory ran out.
    bool Start();
    bool Failed() const { return m_failed; }
    // Marks the text failed (an allocation of the listing other than the text's ran out).
    void Fail() { m_failed = true; }
    uint64_t Length() const { return m_used; }
    uint64_t Capacity() const { return m_capacity; }

    void Append(const char* text, size_t length);
    void Append(const char* text);
    void Append(char c);
    // A name of a table (g575ListingName); nothing for null.
    void AppendName(const char* name)
    {
        if (name != nullptr)
        {
            Append(name);
        }
    }
    void AppendSigned(int32_t n);
    void AppendUnsigned(uint64_t n);
    // A double by glr_dtostr at precision 1e-7.
    void AppendDouble(double value);
    // `levels` indentation levels (none for 0 or fewer, at most kMaxIndentLevels).
    void Indent(int64_t levels);
    // The line check after a declaration or instruction line; false once the text failed.
    bool AdjustAllocation();
    // Ends the text with its NUL, shrinks the buffer to exactly its length and hands it over;
    // null (and the buffer freed) when the text failed or the shrinking failed.
    char* Finish();

private:
    // Makes room for `bytes` more bytes; null when the text failed.
    char* Reserve(uint64_t bytes);

    char* m_start = nullptr;
    uint64_t m_used = 0;
    uint64_t m_capacity = 0;
    bool m_failed = false;
};

// A register map of one register kind: the printed number and array offset of every register,
// and the sizes of the kind's arrays in the order of their first registers. One system-heap
// block holds the three arrays and the walk's range lookup.
struct G575ListingMap
{
    static constexpr uint32_t kNoArray = 0xFFFFFFFF;

    uint32_t* numbers = nullptr;
    uint32_t* offsets = nullptr; // kNoArray for a register outside arrays
    uint32_t* sizes = nullptr;
    uint32_t sizeCount = 0;
    uint32_t count = 0; // registers
    void* block = nullptr;

    bool Present() const { return numbers != nullptr; }
};

// One listing in the making.
class G575Listing
{
public:
    G575Listing(const G575PPStreamReader& reader, uint32_t target);
    ~G575Listing();
    G575Listing(const G575Listing&) = delete;
    G575Listing& operator=(const G575Listing&) = delete;

    // The whole text, or null when memory ran out.
    char* Make();

private:
    // Frame and declarations (g575_listing.cpp).
    void Header();
    void Options();
    void AddressRegisters();
    bool MakeMap(G575ListingMap& map, G575PPSection registers, G575PPSection arrays);
    void Temporaries();
    void Attributes();
    void Parameters();
    void ParameterBinding(const G575PPParameterWord& parameter);
    void Literal(const G575PPParameterWord& parameter);
    void Outputs();
    void SizeSuffix(const G575PPDeclarationWord& declaration);

    // Instructions and operands (g575_listinginstructions.cpp).
    bool MakeLabels();
    void Instructions();
    void Operands(const G575PPInstruction& instruction, int64_t& depth);
    void TextureOperands(const G575PPInstruction& instruction);
    void Comment(const G575PPInstruction& instruction);
    uint32_t LabelNumber(uint32_t target) const;
    void ConditionInParentheses(const G575PPDestinationWord& word);
    void BareCondition(const G575PPDestinationWord& word);
    // The test name, "1" for condition register 1, "." and the condition swizzle's letters.
    void ConditionTest(const G575PPDestinationWord& word);
    // `prefix` and the source operand in word n (2 for the first word after the
    // destination); nothing and false when the instruction has no such word. SWZ reads its
    // selectors from word n + 1.
    bool Source(const G575PPInstruction& instruction, uint32_t n, const char* prefix,
                bool extendedSwizzle = false);
    void Destination(const G575PPDestinationWord& word);

    const G575PPStreamReader& m_reader;
    const uint32_t m_target;
    const bool m_shaderMode;
    G575ListingText m_text;
    G575ListingMap m_temporaries; // shader targets only
    G575ListingMap m_parameters;
    uint32_t* m_labels = nullptr; // BRA and CAL targets, ascending, distinct
    uint32_t m_labelCount = 0;
};

// Operand and suffix writers (g575_listinginstructions.cpp, and the declarations' size suffix).
// Each appends to the text.
// "R", "H" or "X" for 1, 2, 3.
void glpWritePrecision(G575ListingText& out, uint32_t precision);
// "C" when the condition is updated, then "1" for condition register 1; "_SAT" when saturated.
void glpWriteClampSat(G575ListingText& out, bool update, uint32_t conditionRegister, bool saturate);
// ":" and the component count, ":" and the column count when columns − 1 is not 0, then the
// type letter ("F", "X", "I", "B", "U"; nothing above 4).
void glpWriteSizeType(G575ListingText& out, uint32_t componentsLess1, uint32_t columnsLess1,
                      uint32_t type);
// Nothing for four components without columns; else ":" and the component count and, when
// columns − 1 is not 0, ":" and the column count.
void glpWriteOperandSize(G575ListingText& out, uint32_t componentsLess1, uint32_t columnsLess1);
// As glpWriteSizeType (with a second size in place of the columns), then the precision digits
// ("32", "16", "12" for 1, 2, 3).
void glpWriteSizeTypePrecision(G575ListingText& out, uint32_t componentsLess1, uint32_t secondLess1,
                               uint32_t type, uint32_t precision);
// The destination in word 1 and a source word, with the register maps (absent maps print plain
// indices); `selectors` is SWZ's extended-swizzle word, null for every other source.
void glpWriteDestinationOperand(G575ListingText& out, const G575PPStreamReader& reader,
                                G575PPDestinationWord word, const G575ListingMap& temporaries,
                                bool shaderMode);
void glpWriteSourceOperand(G575ListingText& out, const G575PPStreamReader& reader,
                           G575PPSourceWord word, const G575ListingMap& parameters,
                           const G575ListingMap& temporaries, bool shaderMode,
                           const G575PPExtendedSwizzleWord* selectors);
