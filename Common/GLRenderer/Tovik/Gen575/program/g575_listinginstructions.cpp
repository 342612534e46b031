// g575_listinginstructions.cpp: the instruction section of the program listing: the label
// pass, one line per instruction with its indentation, mnemonic, suffixes and operands, the
// flow-control comments of shader targets, and the operand and suffix writers.
//
// The walk is the stream reader's: every instruction advances by its N + 2 words, whatever its
// operand group printed, as the label pass does, so the lines never fall out of step with the
// stream. An operand the instruction does not carry (its word lies beyond the instruction's N)
// is left out together with the operands after it.
#include <algorithm>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_listing.h"
#include "tSTD/Alloc.h"

const char* const ppstreamOpString[kG575PPOpcodeCount] = {
#define G575_LISTING_MNEMONIC(name) #name,
    G575_PP_OPCODES(G575_LISTING_MNEMONIC)
#undef G575_LISTING_MNEMONIC
};

namespace
{
// Operand groups of the host opcodes.
enum class Group : uint8_t
{
    OneSource,
    TwoSources,
    ThreeSources,
    Swizzle,
    Texture,
    AddressLoad,
    Branch,
    Return,
    Kill,
    If,
    Loop,
    Else,
    None,
    Stack,
};

Group GroupOf(uint32_t opcode)
{
    if (opcode <= kG575PPOpATN)
    {
        return Group::OneSource;
    }
    if (opcode <= kG575PPOpDIV)
    {
        return Group::TwoSources;
    }
    if (opcode <= kG575PPOpSMS)
    {
        return Group::ThreeSources;
    }
    switch (opcode)
    {
    case kG575PPOpSWZ:
        return Group::Swizzle;
    case kG575PPOpTEX:
    case kG575PPOpTXP:
    case kG575PPOpTXB:
    case kG575PPOpTXPB:
    case kG575PPOpTXL:
    case kG575PPOpTXPL:
    case kG575PPOpTXD:
    case kG575PPOpTXPD:
    case kG575PPOpTEXEL_FETCH:
    case kG575PPOpTEXTURE_SIZE:
        return Group::Texture;
    case kG575PPOpARL:
    case kG575PPOpARR:
    case kG575PPOpARA:
        return Group::AddressLoad;
    case kG575PPOpBRA:
    case kG575PPOpCAL:
        return Group::Branch;
    case kG575PPOpRET:
    case kG575PPOpBRK:
        return Group::Return;
    case kG575PPOpKIL:
        return Group::Kill;
    case kG575PPOpIF:
        return Group::If;
    case kG575PPOpLOOP:
    case kG575PPOpREP:
        return Group::Loop;
    case kG575PPOpELSE:
    case kG575PPOpWHILE:
        return Group::Else;
    case kG575PPOpPOPA:
    case kG575PPOpPUSHA:
    case kG575PPOpVRL:
        return Group::Stack;
    case kG575PPOpFTR:
    case kG575PPOpDP2:
    case kG575PPOpDSL:
    case kG575PPOpOUTERPRODUCT:
    case kG575PPOpBDL:
    case kG575PPOpAND:
    case kG575PPOpOR:
    case kG575PPOpXOR:
    case kG575PPOpSHL:
    case kG575PPOpSHR:
    case kG575PPOpDISTANCE:
        return Group::TwoSources;
    case kG575PPOpDP2A:
    case kG575PPOpX2D:
    case kG575PPOpRFR:
        return Group::ThreeSources;
    case kG575PPOpENDIF:
    case kG575PPOpENDLOOP:
    case kG575PPOpENDREP:
    case kG575PPOpCONT:
    case kG575PPOpENDWHILE:
    case kG575PPOpNOOP:
    case kG575PPOpTARGBRA:
    case kG575PPOpTARGCONT:
    case kG575PPOpTARGBRK:
    case kG575PPOpEMITVERTEX:
    case kG575PPOpENDPRIMITIVE:
    case kG575PPOpTARGCAL:
        return Group::None;
    default:
        // DDX, DDY, the packs and unpacks, MTC, EXPE, LOGE, TRANSPOSE, ROUND, TRUNCATE, COMP,
        // INVERSESQRT.
        return opcode < kG575PPOpcodeCount ? Group::OneSource : Group::None;
    }
}

// Block ends lower the depth before their line.
bool EndsBlock(uint32_t opcode)
{
    return opcode == kG575PPOpELSE || opcode == kG575PPOpENDIF || opcode == kG575PPOpENDLOOP ||
           opcode == kG575PPOpENDREP || opcode == kG575PPOpENDWHILE;
}

const char kChannels[] = {'x', 'y', 'z', 'w'};
const char* const kTests[] = {"TR", "EQ", "GE", "GT", "LE", "LT", "NE", "FL"};
const char* const kTypeLetters[] = {"F", "X", "I", "B", "U"};
const char* const kTextureTargets[] = {
    "CUBE",          "3D",       "RECT",       "2D",      "1D",      "SHADOWRECT",
    "SHADOW2D",      "SHADOW1D", "SHADOWCUBE", "ARRAY1D", "ARRAY2D", "SHADOWARRAY1D",
    "SHADOWARRAY2D", "BUFFER",
};
const char* const kExtendedSelectors[] = {"x",  "y",  "z", "w", "-x", "-y",
                                          "-z", "-w", "1", "0", "-1"};

// The address-relative part "[adrN.c+o]"; the offset only when not 0.
void RelativeAddress(G575ListingText& out, uint32_t addressRegister, uint32_t component,
                     int64_t offset)
{
    out.Append("[adr");
    out.AppendUnsigned(addressRegister);
    out.Append('.');
    out.Append(kChannels[component & 3]);
    if (offset > 0)
    {
        out.Append('+');
        out.AppendUnsigned(static_cast<uint64_t>(offset));
    }
    else if (offset < 0)
    {
        out.Append('-');
        out.AppendUnsigned(static_cast<uint64_t>(-offset));
    }
    out.Append(']');
}

// The printed number and array offset of a register of a mapped kind, when the reader accepts
// the register; otherwise its plain index, outside arrays.
struct MappedRegister
{
    uint32_t number;
    uint32_t offset;
    bool InArray() const { return offset != G575ListingMap::kNoArray; }
};

MappedRegister Lookup(const G575ListingMap& map, uint32_t index, bool accepted)
{
    if (map.Present() && accepted && index < map.count)
    {
        return MappedRegister{map.numbers[index], map.offsets[index]};
    }
    return MappedRegister{index, G575ListingMap::kNoArray};
}
} // namespace

// ----- Suffix writers -----

void glpWritePrecision(G575ListingText& out, uint32_t precision)
{
    static const char* const kPrecisions[] = {nullptr, "R", "H", "X"};
    out.AppendName(g575ListingName(kPrecisions, precision));
}

void glpWriteClampSat(G575ListingText& out, bool update, uint32_t conditionRegister, bool saturate)
{
    if (update)
    {
        out.Append('C');
        if (conditionRegister > 0)
        {
            out.Append('1');
        }
    }
    if (saturate)
    {
        out.Append("_SAT");
    }
}

void glpWriteSizeType(G575ListingText& out, uint32_t componentsLess1, uint32_t columnsLess1,
                      uint32_t type)
{
    out.Append(':');
    out.AppendUnsigned(uint64_t(componentsLess1) + 1);
    if (columnsLess1 != 0)
    {
        out.Append(':');
        out.AppendUnsigned(uint64_t(columnsLess1) + 1);
    }
    out.AppendName(g575ListingName(kTypeLetters, type));
}

void glpWriteOperandSize(G575ListingText& out, uint32_t componentsLess1, uint32_t columnsLess1)
{
    if (componentsLess1 == 3 && columnsLess1 == 0)
    {
        return;
    }
    out.Append(':');
    out.AppendUnsigned(uint64_t(componentsLess1) + 1);
    if (columnsLess1 != 0)
    {
        out.Append(':');
        out.AppendUnsigned(uint64_t(columnsLess1) + 1);
    }
}

// ----- Operand writers -----

void glpWriteDestinationOperand(G575ListingText& out, const G575PPStreamReader& reader,
                                G575PPDestinationWord word, const G575ListingMap& temporaries,
                                bool shaderMode)
{
    const uint32_t file = word.File();
    const uint32_t index = word.Index();
    MappedRegister reg{index, G575ListingMap::kNoArray};
    if (file == kG575PPFileTemporary)
    {
        reg = Lookup(temporaries, index, reader.CheckDestination(word) == kG575PPOK);
        out.Append("tmp");
        out.AppendUnsigned(reg.number);
        if (reg.InArray() && !word.Relative())
        {
            out.Append('[');
            out.AppendUnsigned(reg.offset);
            out.Append(']');
        }
    }
    else if (file == kG575PPFileOutput)
    {
        out.Append("res");
        out.AppendUnsigned(index);
    }

    if (shaderMode)
    {
        if (word.Relative())
        {
            const int64_t base = reg.InArray() ? reg.offset : 0;
            RelativeAddress(out, word.AddressRegister(), word.AddressComponent(),
                            base + word.RelativeOffset());
        }
        const uint32_t components = word.Components() - 1;
        const bool written[4] = {word.WriteX(), word.WriteY(), word.WriteZ(), word.WriteW()};
        out.Append('.');
        for (uint32_t slot = 0; slot < 4 && slot <= components; ++slot)
        {
            out.Append(written[slot] ? kChannels[word.SwizzleChannel(slot)] : '_');
        }
        glpWriteOperandSize(out, components, word.Columns() - 1);
    }
    else if (word.WriteMask() != 0xF)
    {
        out.Append('.');
        for (uint32_t channel = 0; channel < 4; ++channel)
        {
            if ((word.WriteMask() & (1u << channel)) != 0)
            {
                out.Append(kChannels[channel]);
            }
        }
    }
}

void glpWriteSourceOperand(G575ListingText& out, const G575PPStreamReader& reader,
                           G575PPSourceWord word, const G575ListingMap& parameters,
                           const G575ListingMap& temporaries, bool shaderMode,
                           const G575PPExtendedSwizzleWord* selectors)
{
    if (word.Negate())
    {
        out.Append('-');
    }
    if (word.Absolute())
    {
        out.Append('|');
    }
    const uint32_t file = word.File();
    const uint32_t index = word.Index();
    MappedRegister reg{index, G575ListingMap::kNoArray};
    switch (file)
    {
    case kG575PPFileAttribute:
        out.Append("att");
        out.AppendUnsigned(index);
        break;
    case kG575PPFileTemporary:
    case kG575PPFileParameter:
        reg = Lookup(file == kG575PPFileTemporary ? temporaries : parameters, index,
                     reader.CheckSource(word) == kG575PPOK);
        out.Append(file == kG575PPFileTemporary ? "tmp" : "prm");
        out.AppendUnsigned(reg.number);
        if (reg.InArray() && !word.Relative())
        {
            out.Append('[');
            out.AppendUnsigned(reg.offset);
            out.Append(']');
        }
        break;
    case kG575PPFileOutput:
        out.Append("res");
        out.AppendUnsigned(index);
        break;
    case kG575PPFileAddress:
        out.Append("adr");
        out.AppendUnsigned(index);
        break;
    default:
        break;
    }
    if (word.Relative())
    {
        const int64_t base = reg.InArray() ? reg.offset : 0;
        RelativeAddress(out, word.AddressRegister(), word.AddressComponent(),
                        base + word.RelativeOffset());
    }

    const uint32_t components = word.Components() - 1;
    const uint32_t columns = word.Columns() - 1;
    if (file == kG575PPFileAddress)
    {
        if (shaderMode)
        {
            glpWriteOperandSize(out, components, columns);
        }
    }
    else if (selectors != nullptr)
    {
        out.Append(", ");
        for (uint32_t channel = 0; channel < 4; ++channel)
        {
            if (channel != 0)
            {
                out.Append(',');
            }
            out.AppendName(g575ListingName(kExtendedSelectors, selectors->Selector(channel)));
        }
        if (shaderMode)
        {
            glpWriteOperandSize(out, components, columns);
        }
    }
    else if (shaderMode)
    {
        out.Append('.');
        for (uint32_t channel = 0; channel < 4 && channel <= components; ++channel)
        {
            out.Append(kChannels[word.SwizzleChannel(channel)]);
        }
        glpWriteOperandSize(out, components, columns);
    }
    else if (word.Swizzle() != 0xE4)
    {
        out.Append('.');
        const uint32_t x = word.SwizzleChannel(0);
        if (x == word.SwizzleChannel(1) && x == word.SwizzleChannel(2) &&
            x == word.SwizzleChannel(3))
        {
            out.Append(kChannels[x]);
        }
        else
        {
            for (uint32_t channel = 0; channel < 4; ++channel)
            {
                out.Append(kChannels[word.SwizzleChannel(channel)]);
            }
        }
    }
    if (word.Absolute())
    {
        out.Append('|');
    }
}

// ----- G575Listing: instructions -----

// The distinct BRA and CAL targets in ascending order.
bool G575Listing::MakeLabels()
{
    uint32_t branches = 0;
    G575PPInstruction instruction;
    for (bool more = m_reader.First(instruction); more; more = m_reader.Next(instruction))
    {
        const uint32_t opcode = instruction.Opcode().Opcode();
        branches += opcode == kG575PPOpBRA || opcode == kG575PPOpCAL ? 1 : 0;
    }
    if (branches == 0)
    {
        return true;
    }
    m_labels = static_cast<uint32_t*>(gfxSystemAlloc(uint64_t(branches) * sizeof(uint32_t)));
    if (m_labels == nullptr)
    {
        return false;
    }
    uint32_t count = 0;
    for (bool more = m_reader.First(instruction); more; more = m_reader.Next(instruction))
    {
        const uint32_t opcode = instruction.Opcode().Opcode();
        if (opcode == kG575PPOpBRA || opcode == kG575PPOpCAL)
        {
            m_labels[count++] = instruction.Opcode().BranchTarget();
        }
    }
    std::sort(m_labels, m_labels + count);
    m_labelCount = static_cast<uint32_t>(std::unique(m_labels, m_labels + count) - m_labels);
    return true;
}

uint32_t G575Listing::LabelNumber(uint32_t target) const
{
    return static_cast<uint32_t>(std::lower_bound(m_labels, m_labels + m_labelCount, target) -
                                 m_labels);
}

void G575Listing::Instructions()
{
    if (!MakeLabels())
    {
        m_text.Fail();
        return;
    }
    int64_t depth = 1;
    uint32_t nextLabel = 0;
    G575PPInstruction instruction;
    for (bool more = m_reader.First(instruction); more && !m_text.Failed();
         more = m_reader.Next(instruction))
    {
        const uint32_t k = instruction.Number() + 1;
        const G575PPOpcodeWord op = instruction.Opcode();
        const uint32_t opcode = op.Opcode();
        if (op.MainEntry())
        {
            m_text.Append("main:\n");
        }
        if (nextLabel < m_labelCount && k == m_labels[nextLabel])
        {
            m_text.Indent(depth - 1);
            m_text.Append("label_");
            m_text.AppendUnsigned(nextLabel);
            m_text.Append(":\n");
            ++nextLabel;
        }
        if (EndsBlock(opcode))
        {
            --depth;
        }
        m_text.Indent(depth);
        if (op.IsKnownOpcode())
        {
            m_text.Append(ppstreamOpString[opcode]);
        }
        else
        {
            m_text.Append("UNKNOWN_");
            m_text.AppendUnsigned(opcode);
        }
        if (op.OffsetForm())
        {
            m_text.Append(" OFFSET");
        }
        if (op.IsKnownOpcode())
        {
            Operands(instruction, depth);
        }
        m_text.Append(';');
        if (m_shaderMode)
        {
            Comment(instruction);
        }
        m_text.Append('\n');
        m_text.AdjustAllocation();
    }
    if (nextLabel < m_labelCount &&
        uint64_t(m_labels[nextLabel]) == uint64_t(m_reader.InstructionCount()) + 1)
    {
        m_text.Append("  label_");
        m_text.AppendUnsigned(nextLabel);
        m_text.Append(":\n");
    }
}

void G575Listing::Comment(const G575PPInstruction& instruction)
{
    const uint32_t k = instruction.Number() + 1;
    switch (instruction.Opcode().Opcode())
    {
    case kG575PPOpBRA:
    case kG575PPOpCAL:
    case kG575PPOpBRK:
    case kG575PPOpIF:
    case kG575PPOpLOOP:
    case kG575PPOpREP:
    case kG575PPOpELSE:
    case kG575PPOpENDLOOP:
    case kG575PPOpENDREP:
    case kG575PPOpCONT:
    case kG575PPOpWHILE:
    case kG575PPOpENDWHILE:
        m_text.Append("    # Target: ");
        m_text.AppendUnsigned(instruction.Opcode().BranchTarget());
        m_text.Append(" Index: ");
        m_text.AppendUnsigned(k);
        break;
    case kG575PPOpENDIF:
    case kG575PPOpTARGBRA:
    case kG575PPOpTARGCONT:
    case kG575PPOpTARGBRK:
    case kG575PPOpTARGCAL:
        m_text.Append("    # Index: ");
        m_text.AppendUnsigned(k);
        break;
    default:
        break;
    }
}

void G575Listing::ConditionInParentheses(const G575PPDestinationWord& word)
{
    m_text.Append(" (");
    ConditionTest(word);
    m_text.Append(')');
}

void G575Listing::BareCondition(const G575PPDestinationWord& word)
{
    m_text.Append(' ');
    ConditionTest(word);
}

void G575Listing::ConditionTest(const G575PPDestinationWord& word)
{
    m_text.Append(kTests[word.ConditionTest()]);
    if (word.ConditionRegister1())
    {
        m_text.Append('1');
    }
    m_text.Append('.');
    for (uint32_t channel = 0; channel < 4; ++channel)
    {
        m_text.Append(kChannels[word.ConditionChannel(channel)]);
    }
}

void G575Listing::Destination(const G575PPDestinationWord& word)
{
    glpWriteDestinationOperand(m_text, m_reader, word, m_temporaries, m_shaderMode);
    if (word.ConditionTest() != kG575PPConditionAlways)
    {
        ConditionInParentheses(word);
    }
}

bool G575Listing::Source(const G575PPInstruction& instruction, uint32_t n, const char* prefix,
                         bool extendedSwizzle)
{
    G575PPSourceWord source;
    if (n < 2 || instruction.Source(n - 2, source) != kG575PPOK)
    {
        return false;
    }
    G575PPExtendedSwizzleWord selectors;
    if (extendedSwizzle)
    {
        uint64_t word = 0;
        if (instruction.Operand(n - 1, word) != kG575PPOK)
        {
            return false;
        }
        selectors = G575PPExtendedSwizzleWord(word);
    }
    m_text.Append(prefix);
    glpWriteSourceOperand(m_text, m_reader, source, m_parameters, m_temporaries, m_shaderMode,
                          extendedSwizzle ? &selectors : nullptr);
    return true;
}

void G575Listing::TextureOperands(const G575PPInstruction& instruction)
{
    const G575PPOpcodeWord op = instruction.Opcode();
    const int64_t m = int64_t(instruction.OperandCount()) - (op.SamplerParameter() ? 1 : 0);
    for (int64_t n = 2; n <= m; ++n)
    {
        G575PPSourceWord source;
        if (instruction.Source(static_cast<uint32_t>(n - 2), source) != kG575PPOK)
        {
            return;
        }
        m_text.Append(", ");
        glpWriteSourceOperand(m_text, m_reader, source, m_parameters, m_temporaries, m_shaderMode,
                              nullptr);
    }
    const uint32_t t = m < 2 ? 2 : static_cast<uint32_t>(m + 1);
    uint64_t unitWord = 0;
    uint64_t targetWord = 0;
    if (instruction.Operand(t - 2, unitWord) != kG575PPOK ||
        instruction.Operand(m_shaderMode ? t - 1 : t - 2, targetWord) != kG575PPOK)
    {
        return;
    }
    m_text.Append(", texture[");
    if (m_shaderMode)
    {
        glpWriteSourceOperand(m_text, m_reader, G575PPSourceWord(unitWord), m_parameters,
                              m_temporaries, true, nullptr);
    }
    else
    {
        m_text.AppendUnsigned(G575PPTextureWord(unitWord).Unit());
    }
    m_text.Append("], ");
    m_text.AppendName(g575ListingName(kTextureTargets, G575PPTextureWord(targetWord).Target()));
}

void G575Listing::Operands(const G575PPInstruction& instruction, int64_t& depth)
{
    const G575PPOpcodeWord op = instruction.Opcode();
    const G575PPDestinationWord destination = instruction.Destination();
    const Group group = GroupOf(op.Opcode());
    const bool arithmetic =
        group == Group::OneSource || group == Group::TwoSources || group == Group::ThreeSources;
    if (arithmetic)
    {
        glpWritePrecision(m_text, op.Precision());
    }
    if (arithmetic || group == Group::Swizzle || group == Group::Texture)
    {
        glpWriteClampSat(m_text, op.UpdateCondition(), op.ConditionRegister1() ? 1 : 0,
                         op.Saturate());
    }
    if (m_shaderMode && (arithmetic || group == Group::Swizzle || group == Group::Texture ||
                         group == Group::AddressLoad || group == Group::If))
    {
        glpWriteSizeType(m_text, op.Components() - 1, op.Columns() - 1, op.Type());
    }

    switch (group)
    {
    case Group::OneSource:
    case Group::TwoSources:
    case Group::ThreeSources:
    {
        m_text.Append(' ');
        Destination(destination);
        const uint32_t last = group == Group::ThreeSources      ? 4
                              : group == Group::TwoSources      ? 3
                              : instruction.OperandCount() == 2 ? 3
                                                                : 2;
        for (uint32_t n = 2; n <= last; ++n)
        {
            if (!Source(instruction, n, ", "))
            {
                break;
            }
        }
        break;
    }
    case Group::Swizzle:
        m_text.Append(' ');
        Destination(destination);
        Source(instruction, 2, ", ", true);
        break;
    case Group::Texture:
        m_text.Append(' ');
        Destination(destination);
        TextureOperands(instruction);
        break;
    case Group::AddressLoad:
        m_text.Append(' ');
        if (destination.File() == kG575PPFileAddress)
        {
            m_text.Append("adr");
            m_text.AppendUnsigned(destination.Index());
        }
        if (destination.WriteMask() != 0xF)
        {
            m_text.Append('.');
            if (!m_shaderMode)
            {
                for (uint32_t channel = 0; channel < 4; ++channel)
                {
                    if ((destination.WriteMask() & (1u << channel)) != 0)
                    {
                        m_text.Append(kChannels[channel]);
                    }
                }
            }
            else
            {
                const uint32_t components = destination.Components() - 1;
                if (destination.WriteX())
                {
                    m_text.Append('x');
                }
                if (components != 0 && destination.WriteY())
                {
                    m_text.Append('y');
                }
                if (components >= 2 && destination.WriteZ())
                {
                    m_text.Append('z');
                }
                if (components == 3 && destination.WriteW())
                {
                    m_text.Append('w');
                }
            }
        }
        Source(instruction, 2, ", ");
        break;
    case Group::Branch:
        m_text.Append(" label_");
        m_text.AppendUnsigned(LabelNumber(op.BranchTarget()));
        ConditionInParentheses(destination);
        break;
    case Group::Return:
        ConditionInParentheses(destination);
        break;
    case Group::Kill:
        if (instruction.OperandCount() != 0)
        {
            Source(instruction, 2, " ");
        }
        else
        {
            BareCondition(destination);
        }
        break;
    case Group::If:
        if (m_shaderMode)
        {
            Source(instruction, 2, " ");
        }
        else
        {
            BareCondition(destination);
        }
        ++depth;
        break;
    case Group::Loop:
        Source(instruction, 2, " ");
        ++depth;
        break;
    case Group::Else:
        ++depth;
        break;
    case Group::Stack:
        Source(instruction, 2, " ");
        break;
    case Group::None:
        break;
    }
}
