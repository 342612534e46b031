// ShaderListing.cpp: the one-line text form of shader IR instructions.
#include "support/shader/ShaderListing.h"

#include <cstdio>
#include <cstring>

namespace gfxtest
{
using namespace GHAL3D;

namespace
{
// clang-format off
const char* const kNames[] = {
    "none", "mov", "fcmpsel", "icmpsel", "ucmpsel", "movcnd", "movswz", "fadd", "facos", "fasin",
    "fatan", "clamp", "fcos", "fcrs", "fdiv", "fdp2", "fdp3", "fdp4", "fdph", "fexp2", "fexp",
    "ffrc", "flerp", "flog2", "flog", "fop25", "fop26", "fop27", "fop28", "fop29", "fmad", "fmax",
    "fmin", "fmul", "fnrm2", "fnrm3", "fnrm4", "fpow", "frcp", "frnde", "frndd", "frndu", "frndz",
    "frsq", "fsgn", "fsin", "fsincos", "fsincos2", "fsqrt", "ftan", "fddx", "fddy", "iadd", "idiv",
    "imad", "imax", "imin", "imul", "imov", "udiv", "umad", "umax", "umin", "umul", "ftoi", "ftou",
    "itof", "utof", "and", "not", "or", "ishr", "shl", "ushr", "xor", "fcmp", "icmp", "ucmp",
    "if_fcmp", "if_icmp", "if_ucmp", "if", "else", "endif", "loop", "endloop", "continue",
    "continuec", "break", "breakc", "break_fcmp", "call", "callc", "label", "ret", "retc", "switch",
    "case", "default", "endswitch", "while", "endwhile", "do", "enddoc", "for", "endfor", "ld",
    "sample", "sample_b", "sample_g", "sample_l", "sample_p", "sample_c", "sample_s8a",
    "sample_s8b", "sample_s8c", "sample_c2", "sample_b2", "sample_l2", "sample_s8d", "sample_s8e",
    "resinfo_a", "resinfo", "resinfo_b", "sampleinfo", "sampleinfo_u", "samplepos", "ld_b",
    "sample_x", "sample_y", "discard_fcmp", "discard_icmp", "discard_ucmp", "discard", "cut",
    "emit", "emitcut", "ld_uav_typed", "store_uav_typed", "ld_raw", "ld_structured", "store_raw",
    "store_structured", "atomic0", "atomic1", "atomic2", "atomic3", "atomic4", "atomic5", "atomic6",
    "atomic7", "atomic8", "imm_atomic_ac0", "imm_atomic_ac1", "imm_atomic0", "imm_atomic1",
    "imm_atomic2", "imm_atomic3", "imm_atomic4", "imm_atomic5", "imm_atomic6", "imm_atomic7",
    "imm_atomic8", "imm_atomic9", "unused164", "end"};
// clang-format on
static_assert(sizeof(kNames) / sizeof(kNames[0]) == SHADER_OPCODE_END + 1, "one name per opcode");

// Prints one immediate word. The word carries no type, so its value decides: small magnitudes of
// either sign read as integers and the rest as floats. Float zero has the bits 0 and therefore
// prints as "0", not "0f".
std::string Word(uint32_t w)
{
    char text[32];
    // The upper range includes 0xFFFF0000 itself, which prints as -65536. For example, 0xFFFFFFFF
    // gives "-1", while 0x3F000000 lies between the two ranges and gives "0.5f".
    if (w < 0x10000u || w >= 0xFFFF0000u)
    {
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(w));
    }
    else
    {
        float f;
        // Copying the bytes reinterprets the bits without breaking the aliasing rules, which a
        // pointer cast would do.
        std::memcpy(&f, &w, sizeof f);
        std::snprintf(text, sizeof text, "%gf", f);
    }
    return text;
}

// Turns a write mask into a suffix, with bit 0 standing for x and bit 3 for w. Mask 5 (binary
// 0101) gives ".xz", and a mask with none of the four bits set gives a bare ".", so it stays
// distinct from the full mask.
std::string Mask(uint32_t mask)
{
    // Only the low four bits count here, so higher bits can't stop a full mask from being dropped.
    if ((mask & 0xF) == 0xF)
    {
        return "";
    }
    std::string text = ".";
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask >> c & 1) != 0)
        {
            text += "xyzw"[c];
        }
    }
    return text;
}

// Unlike a write mask, a swizzle that is printed has four letters, because order and repetition
// matter: a replicated x reads ".xxxx". Each component indexes the letters, so it must be 0 to 3.
std::string Swizzle(SShaderSwizzle swizzle)
{
    if (swizzle == g_cInitShaderSwizzle)
    {
        return "";
    }
    std::string text = ".";
    for (int c = 0; c < 4; ++c)
    {
        text += "xyzw"[swizzle[c]];
    }
    return text;
}

// Gives the letters that go before a register number. The indexed flag matters for temporaries
// alone, where it separates an array element (x) from a plain register (r).
std::string FilePrefix(SHADER_REGISTER_FILE file, bool indexed)
{
    switch (file)
    {
    case SHADER_REGISTER_FILE_TEMP:
        return indexed ? "x" : "r";
    case SHADER_REGISTER_FILE_INPUT:
        return "v";
    case SHADER_REGISTER_FILE_OUTPUT:
        return "o";
    case SHADER_REGISTER_FILE_CONSTANT:
        return "c";
    case SHADER_REGISTER_FILE_CONSTANT_BUFFER:
        return "cb";
    case SHADER_REGISTER_FILE_RESOURCE:
        return "t";
    case SHADER_REGISTER_FILE_SAMPLER:
        return "s";
    case SHADER_REGISTER_FILE_PREDICATE:
        return "p";
    default:
        // A file with no letter of its own still gets a distinct prefix. The colon keeps the file
        // number apart from the register number the callers append, as in "file40:3".
        return "file" + std::to_string(unsigned(file)) + ":";
    }
}

// Builds the bracketed index of a register: a constant offset, then optionally a register that is
// added to it. Offset 2 with temporary 1, channel x, gives "[2 + r1.x]". If that temporary has an
// offset of its own, 3, it is an array element and the result is "[2 + x1[3].x]".
std::string Index(bool offsetEnabled, int64_t offset, bool registerEnabled,
                  const SShaderSourceRegisterToken& index, int64_t indexOffset)
{
    std::string text = "[";
    // A disabled offset prints as 0, whatever the offset argument holds, so a purely
    // register-driven index reads "[0 + r1.x]".
    text += offsetEnabled ? std::to_string(offset) : "0";
    if (registerEnabled)
    {
        // A temporary index with an offset is an element of an indexed array.
        const bool element =
            index.GetFile() == SHADER_REGISTER_FILE_TEMP && index.GetIndirectOffsetEnable();
        text += " + " + FilePrefix(index.GetFile(), element) + std::to_string(index.GetNumber());
        text += element ? "[" + std::to_string(indexOffset) + "]." : ".";
        // The index is a single value, so the first swizzle component alone names its channel.
        text += "xyzw"[index.GetSwizzle()[0]];
        // An array element already shows its offset inside its own brackets. For other files the
        // offset is added at the end, as in "[2 + v1.x + 3]".
        if (index.GetIndirectOffsetEnable() && !element)
        {
            text += " + " + std::to_string(indexOffset);
        }
    }
    return text + "]";
}

// Prints one source operand from the inside out: prefix, vertex, number, index, swizzle, then the
// modifiers around the whole.
std::string Source(const CShaderInstruction& in, unsigned int s)
{
    const SShaderSourceRegisterToken& t = in.GetSourceRegister(s);
    if (t.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE)
    {
        std::string text = "l(";
        // For an immediate the register number holds the count of values. A count of 1 prints one
        // value and any other count prints four.
        const unsigned int n = t.GetNumber() == 1 ? 1 : 4;
        for (unsigned int c = 0; c < n; ++c)
        {
            text += (c ? ", " : "") + Word(in.GetSourceImmediateValue(s, SHADER_CHANNEL(c)));
        }
        return text + ")";
    }
    // Either kind of indexing is enough for the bracket, and it also selects the x prefix for
    // temporaries. A constant buffer with a plain offset reads like "cb1[4]".
    const bool indexed = t.GetIndirectOffsetEnable() || t.GetIndirectRegisterEnable();
    std::string text = FilePrefix(t.GetFile(), indexed);
    // An input of one input vertex of a geometry shader: v[vertex]register.
    if (t.GetVertexAccessOffsetEnable())
    {
        text += "[" + std::to_string(in.GetSourceVertexAccessOffset(s)) + "]";
    }
    text += std::to_string(t.GetNumber());
    if (indexed)
    {
        text += Index(t.GetIndirectOffsetEnable(), in.GetSourceIndirectOffset(s),
                      t.GetIndirectRegisterEnable(), in.GetSourceIndirectRegister(s),
                      in.GetSourceIndirectRegisterOffset(s));
    }
    text += Swizzle(t.GetSwizzle());
    // The absolute value is wrapped first and the minus put in front afterwards, so a source with
    // both reads "-|r0|", the negated absolute value.
    if (t.GetAbsoluteEnable())
    {
        text = "|" + text + "|";
    }
    return t.GetNegateEnable() ? "-" + text : text;
}

// Mirrors Source for a destination, with a write mask in place of the swizzle. The saturate mark
// comes after the mask, as in "r0.xy_sat".
std::string Destination(const CShaderInstruction& in, unsigned int d)
{
    const SShaderDestinationRegisterToken& t = in.GetDestinationRegister(d);
    const bool indexed = t.GetIndirectOffsetEnable() || t.GetIndirectRegisterEnable();
    std::string text = FilePrefix(t.GetFile(), indexed) + std::to_string(t.GetNumber());
    if (indexed)
    {
        text += Index(t.GetIndirectOffsetEnable(), in.GetDestinationIndirectOffset(d),
                      t.GetIndirectRegisterEnable(), in.GetDestinationIndirectRegister(d),
                      in.GetDestinationIndirectRegisterOffset(d));
    }
    text += Mask(t.GetWriteMask().m_value);
    return t.GetSaturateEnable() ? text + "_sat" : text;
}
} // namespace

std::string Listing(const CShaderInstruction& in)
{
    // Both tables are indexed directly by the header's field value, so their order must follow the
    // encoding. Value 0 adds nothing, and "_c7" and "_c3" keep the last value of each table
    // visible in a listing.
    static const char* const kComparisons[] = {"", "_gt", "_eq", "_ge", "_lt", "_ne", "_le", "_c7"};
    static const char* const kConditionals[] = {"", "_z", "_nz", "_c3"};
    const SShaderOpcodeToken& header = in.GetHeader();
    const unsigned int op = header.GetOpcode();
    // The name table ends at SHADER_OPCODE_END. A higher opcode prints as its number, such as
    // "op200", instead of reading past the table.
    std::string text = op <= SHADER_OPCODE_END ? kNames[op] : "op" + std::to_string(op);
    if (header.HasComparison())
    {
        text += kComparisons[header.GetComparison()];
    }
    if (header.HasConditional())
    {
        text += kConditionals[header.GetConditional()];
    }
    // Destinations and sources go into one list, destinations first, so that the separators don't
    // depend on how many there are of either.
    std::vector<std::string> operands;
    for (unsigned int d = 0; d < header.GetDestinationRegisterCount(); ++d)
    {
        operands.push_back(Destination(in, d));
    }
    for (unsigned int s = 0; s < header.GetSourceRegisterCount(); ++s)
    {
        operands.push_back(Source(in, s));
    }
    for (size_t i = 0; i < operands.size(); ++i)
    {
        // A space precedes the first operand and a comma the others. An instruction with no
        // operands is left without a trailing space, which matters when tests compare lines
        // exactly.
        text += (i ? ", " : " ") + operands[i];
    }
    if (header.HasLabel())
    {
        text += " @" + std::to_string(in.GetLabel());
    }
    return text;
}

std::vector<std::string> Listing(const CShaderInstructionList* list)
{
    std::vector<std::string> lines;
    // A null list counts as empty and gives no lines.
    const unsigned int count = list != nullptr ? list->GetInstructionCount() : 0;
    CShaderInstruction in;
    for (unsigned int i = 0; i < count; ++i)
    {
        // Bit 0 of the result tells success. When it is clear the decoded object isn't read, and
        // the placeholder keeps line i matched to instruction i.
        lines.push_back((list->GetInstruction(i, in) & 1) != 0 ? Listing(in) : "<undecodable>");
    }
    return lines;
}

// An empty or null list gives an empty string, since each line feed belongs to a line.
std::string ListingText(const CShaderInstructionList* list)
{
    std::string text;
    for (const std::string& line : Listing(list))
    {
        text += line + "\n";
    }
    return text;
}
} // namespace gfxtest
