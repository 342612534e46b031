// g575_shaderoperands.cpp: the operand builders with every mapping rule from host operands to
// IR operands, the instruction builders, and the scratch temporaries.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderoperands.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"

using namespace GHAL3D;

namespace
{
// Two bits per channel, x in the lowest pair: 0xE4 is 11 10 01 00, so x reads 0, y reads 1, z
// reads 2 and w reads 3.
constexpr uint32_t kIdentitySwizzle = 0xE4;
constexpr uint32_t kSignBit = 0x80000000u;
// Shared diagnostic for a host register index that its map or table cannot resolve.
constexpr char kOutsideTable[] = "register outside its table";

// Output-map values with a rule of their own.
constexpr uint32_t kOutputPointSize = 1;
// These are compared with values read from the output map, never with host result indices. The two
// colour values matter only in vertex programs, where they select the clamp flag to obey.
constexpr uint32_t kOutputColor = 2;
constexpr uint32_t kOutputSecondaryColor = 3;
// In a fragment program this output stays out of the colour broadcast and is written in x alone.
constexpr uint32_t kOutputDepth = 8;

// The selector of channel k.
uint32_t Selector(uint32_t swizzle, uint32_t k)
{
    return (swizzle >> (2 * k)) & 3u;
}

// Multiplying by 0x55 copies the two-bit selector into all four pairs: channel 2 gives 0xAA, which
// reads z everywhere. The mask keeps a larger number from spilling into neighbouring pairs.
uint32_t Replicate(uint32_t channel)
{
    return (channel & 3u) * 0x55u;
}

// Channel k of the result reads the base channel that `selectors` names for k.
uint32_t Compose(uint32_t base, uint32_t selectors)
{
    uint32_t out = 0;
    for (uint32_t k = 0; k < 4; ++k)
    {
        // Two lookups: `selectors` says which channel of the operand is wanted, `base` says where
        // that channel really comes from. With base 0x1B (w, z, y, x) and selectors 0x00, each
        // channel asks for x, which base takes from w, so the result is 0xFF. Swapping the
        // arguments gives a different swizzle in general.
        out |= Selector(base, Selector(selectors, k)) << (2 * k);
    }
    return out;
}

// An IR temporary number the token can carry.
bool FitsTemporary(uint64_t number)
{
    // Takes 64 bits so that callers can pass a sum of base and index that has not wrapped.
    return number < CShader::kTemporaryRegisters;
}

// The index register of a relatively addressed operand: the host address register's
// temporary, read in the chosen component.
bool AddressIndex(const GLDPipelineProgramRec& program, uint32_t addressRegister,
                  uint32_t component, SShaderSourceRegisterToken& indirect)
{
    // The sum is widened before the addition, so a large base cannot wrap round to a small number
    // that would pass the limit.
    if (addressRegister >= program.reader->AddressRegisterCount() ||
        !FitsTemporary(uint64_t(program.addressBase) + addressRegister))
    {
        return G575_MALFORMED(kOutsideTable);
    }
    indirect = g_cInitShaderSourceRegisterToken;
    indirect.SetFile(SHADER_REGISTER_FILE_TEMP);
    indirect.SetNumber(program.addressBase + addressRegister);
    // The index is a single value, so the chosen component is replicated: component 1 gives
    // swizzle 0x55, and the register delivers y whichever channel is consumed.
    indirect.SetSwizzle(SShaderSwizzle(Replicate(component)));
    return true;
}

// Indexes the record by the operand's address register: an offset-only record (an array
// element, a buffer slot) keeps its offset.
template <class Word, class Record>
bool AddressRecord(const GLDPipelineProgramRec& program, Word word, Record& record)
{
    // `record.kind` must already hold what the register mapping chose, because the new kind
    // depends on it. Calling this before the mapping would lose the offset of an array element or
    // buffer slot.
    if (!AddressIndex(program, word.AddressRegister(), word.AddressComponent(), record.indirect))
    {
        return false;
    }
    // The token bit and the kind go together: the bit marks the operand as indexed, while the kind
    // tells InitInstruction to store the index register beside the token.
    record.token.SetIndirectRegisterEnable(true);
    record.kind =
        record.kind == kG575OperandOffset ? kG575OperandIndirectOffset : kG575OperandIndirect;
    return true;
}

// The temporary-table entry of host temporary `index`, bounded by the table and by the
// stream's temporaries.
const G575TemporaryEntry* TemporaryEntry(const GLDPipelineProgramRec& program, uint64_t index)
{
    // The index must lie inside the table, inside the count the stream declares and inside the
    // range of IR temporary numbers. The last test also makes the later narrowing to 32 bits
    // lossless.
    if (program.temporaryTable == nullptr || index >= program.temporaryCount ||
        index >= program.reader->Count(kG575PPTemporaries) || !FitsTemporary(index))
    {
        return nullptr;
    }
    return &program.temporaryTable[index];
}

// Host temporary `index`: its own IR temporary, or an element of an indexed array (the
// array's first register, the element's position as the offset).
template <class Token, class Offset>
bool MapTemporary(const GLDPipelineProgramRec& program, uint64_t index, Token& token,
                  uint16_t& kind, Offset& offset)
{
    // The index arrives as a 64-bit sum of register and index offset, so 0xFFFFFFFF plus 1 is
    // refused here instead of wrapping to temporary 0.
    const G575TemporaryEntry* entry = TemporaryEntry(program, index);
    if (entry == nullptr)
    {
        return G575_MALFORMED(kOutsideTable);
    }
    token.SetFile(SHADER_REGISTER_FILE_TEMP);
    switch (entry->type)
    {
    // A plain temporary keeps its host number, and `kind` and `offset` stay as the caller
    // initialised them.
    case kG575TemporaryPlain:
        token.SetNumber(static_cast<uint32_t>(index));
        return true;
    // For an array starting at temporary 8, the element at position 3 becomes number 8 with offset
    // 3, not number 11. A relative operand can then add its index register to the same offset.
    case kG575TemporaryArrayElement:
        token.SetNumber(entry->first);
        token.SetIndirectOffsetEnable(true);
        kind = kG575OperandOffset;
        offset = static_cast<Offset>(entry->position);
        return true;
    default:
        return G575_MALFORMED("Unknown temp register type");
    }
}

// The output-map value of host result `index`.
bool OutputMapValue(const GLDPipelineProgramRec& program, uint64_t index, uint32_t& value)
{
    // Prints nothing itself; the callers report the refusal with their own diagnostic.
    if (program.outputMap == nullptr || index >= program.outputCount)
    {
        return false;
    }
    value = program.outputMap[index];
    return true;
}

// The first channel at or after `channel` that the mask enables, as a mask; empty when none
// is or the channel is out of range.
uint32_t SingleChannel(uint32_t mask, int32_t channel)
{
    // The range test comes before the cast to unsigned, which would turn a negative channel into a
    // huge one.
    if (channel < 0 || channel > 3)
    {
        return 0;
    }
    // The search only goes upwards. With mask 0xA (y and w), channel 0 gives 2 (y), channel 2
    // gives 8 (w), and mask 0x3 with channel 2 gives 0, an empty write mask.
    for (uint32_t k = static_cast<uint32_t>(channel); k < 4; ++k)
    {
        if ((mask >> k) & 1u)
        {
            return 1u << k;
        }
    }
    return 0;
}

// A parameter folded as a literal: the four values of its pool entry in the final swizzle,
// integers converted to floats, with the negation and absolute value applied to the bits.
bool FoldLiteral(shdrSourceRegister& record, const GLDPipelineProgramRec& program,
                 const G575ConstantBinding& binding, uint32_t parameter, G575PPSourceWord source,
                 uint32_t swizzle, uint32_t flags)
{
    G575PPParameterWord word;
    uint32_t values[4];
    // Two lookups: the parameter's word names a literal, and the literal supplies the four values.
    // If the first fails the second is skipped, and `result` carries whichever error occurred to
    // the single diagnostic below.
    G575PPResult result = program.reader->Parameter(parameter, word);
    if (result == kG575PPOK)
    {
        result = program.reader->Literal(word.LiteralNumber(), values);
    }
    if (result != kG575PPOK)
    {
        return G575_MALFORMED(g575PPResultText(result));
    }
    const bool negate = source.Negate() != ((flags & kG575OperandNegate) != 0);
    for (uint32_t& value : values)
    {
        // Conversion has to come before the sign bit is touched, since flipping bit 31 of the
        // integer 1 would make it a large negative integer. Integer 3 becomes 3.0, stored as
        // 0x40400000; values of other types keep their bits.
        if (binding.convert == kG575PPTypeInt || binding.convert == kG575PPTypeBool)
        {
            const float converted = static_cast<float>(static_cast<int32_t>(value));
            // Copies the float's bits. A plain assignment would convert 3.0 back to the integer 3.
            std::memcpy(&value, &converted, sizeof(value));
        }
        value ^= negate ? kSignBit : 0u;
        value &= (flags & kG575OperandAbsolute) != 0 ? ~kSignBit : ~0u;
    }
    record.kind = kG575OperandImmediate;
    record.token.SetFile(SHADER_REGISTER_FILE_IMMEDIATE);
    // The number of an immediate token is its component count. InitInstruction copies four values
    // when it is 4 and only the first otherwise.
    record.token.SetNumber(4);
    for (uint32_t k = 0; k < 4; ++k)
    {
        // The swizzle is used up here by reordering the values, so the token is given none. A pool
        // entry of (0.5, 1, 2, 4) read with swizzle 0xFF is stored as 4 in every channel.
        record.values[k] = values[Selector(swizzle, k)];
    }
    return true;
}

// Common body of the five public instruction builders. Each record's kind decides which extra
// words go in beside its token, so the kind must agree with the enable bits the operand builders
// set. After a false return the instruction is only partly filled and must not be added to a
// shader.
bool InitInstruction(CShaderInstruction& instruction, SShaderOpcodeToken opcode,
                     const shdrDestinationRegister* destination,
                     const shdrSourceRegister* const* sources, unsigned int count)
{
    instruction.Init();
    instruction.SetHeader(opcode);
    // Null stands for an instruction without a destination; the sources are still numbered from 0.
    if (destination != nullptr)
    {
        instruction.SetDestinationRegister(0, destination->token);
        switch (destination->kind)
        {
        case kG575OperandDirect:
            break;
        case kG575OperandIndirect:
            instruction.SetDestinationIndirectRegister(0, destination->indirect);
            break;
        case kG575OperandIndirectOffset:
            instruction.SetDestinationIndirectRegister(0, destination->indirect);
            instruction.SetDestinationIndirectOffset(0, destination->offset);
            break;
        case kG575OperandOffset:
            instruction.SetDestinationIndirectOffset(0, destination->offset);
            break;
        // A destination cannot be an immediate, so those kinds are refused along with unknown
        // ones.
        default:
            return G575_MALFORMED("");
        }
    }
    for (unsigned int n = 0; n < count; ++n)
    {
        const shdrSourceRegister& source = *sources[n];
        instruction.SetSourceRegister(n, source.token);
        // Points at the first block unless the kind is kG575OperandSecondImmediate, which
        // redirects it and then shares the copy loop.
        const uint32_t* values = source.values;
        switch (source.kind)
        {
        case kG575OperandDirect:
            break;
        case kG575OperandIndirect:
            instruction.SetSourceIndirectRegister(n, source.indirect);
            break;
        case kG575OperandIndirectOffset:
            instruction.SetSourceIndirectRegister(n, source.indirect);
            instruction.SetSourceIndirectOffset(n, source.offset);
            break;
        case kG575OperandOffset:
            instruction.SetSourceIndirectOffset(n, source.offset);
            break;
        case kG575OperandSecondImmediate:
            values = source.secondValues;
            [[fallthrough]];
        case kG575OperandImmediate:
        {
            // A token number of 4 means one value per channel; any other number means a single
            // value, taken from element 0.
            const uint32_t channels = source.token.GetNumber() == 4 ? 4 : 1;
            for (uint32_t c = 0; c < channels; ++c)
            {
                instruction.SetSourceImmediateValue(n, static_cast<SHADER_CHANNEL>(c), &values[c]);
            }
            break;
        }
        default:
            return G575_MALFORMED("Unknown source register type\n");
        }
    }
    return true;
}
} // namespace

bool g575BroadcastsColor(const ShaderInfoRec* info)
{
    const GLDPipelineProgramRec& program = *info->program;
    // A mask of 1 selects buffer 0 alone, so no copies are needed. Mask 2 qualifies although it
    // has a single bit, and so does mask 3. The count of exactly one covers every declared output,
    // so a program that also declares a second one does not broadcast.
    return !g575IsVertexProgram(&program) && (program.optionFlags & kG575OptionDrawBuffers) == 0 &&
           program.reader->Count(kG575PPOutputs) == 1 && ((info->key >> 32) & 0xFFu) > 1;
}

// Works in stages: clear the record, let the reader check the word, map the host register to an IR
// one, then add saturate, relative addressing and the write mask. The later stages read `flags`,
// `record.kind` and `mapped` as the mapping left them, so the order matters. On failure the record
// may be half filled.
bool initDestinationRegister(shdrDestinationRegister& record, const G575PPInstruction& instruction,
                             ShaderInfoRec* info, uint32_t indexOffset, int32_t channel,
                             uint32_t flags)
{
    const GLDPipelineProgramRec& program = *info->program;
    const G575PPDestinationWord destination = instruction.Destination();
    const uint32_t file = destination.File();
    const uint32_t i = destination.Index();
    const bool vertex = g575IsVertexProgram(&program);
    // Every field is set here, since the record may come from the caller uninitialised or still
    // hold an earlier operand.
    record.kind = kG575OperandDirect;
    record.offset = 0;
    record.token = g_cInitShaderDestinationRegisterToken;
    record.indirect = g_cInitShaderSourceRegisterToken;

    // The reader's check precedes any use of the index. The switch below still refuses each
    // register file it has no case for.
    const G575PPResult check = program.reader->CheckDestination(destination);
    if (check == kG575PPBadRegisterFile)
    {
        return G575_MALFORMED("");
    }
    if (check != kG575PPOK)
    {
        return G575_MALFORMED(g575PPResultText(check));
    }
    uint32_t mapped = 0;
    switch (file)
    {
    case kG575PPFileOutput:
        if (!OutputMapValue(program, i, mapped))
        {
            return G575_MALFORMED(kOutsideTable);
        }
        // Assumes a temporary, because every redirect below names one; only the final branch
        // switches to the output file.
        record.token.SetFile(SHADER_REGISTER_FILE_TEMP);
        // The first matching test wins. This one compares the host index, while those after it
        // compare the mapped value, so it takes precedence whatever the output maps to. The index
        // is widened to signed 64 bits so that a large one cannot equal a negative redirectIndex.
        if (static_cast<int64_t>(i) == program.redirectIndex)
        {
            record.token.SetNumber(program.redirectTemporary);
        }
        else if (program.pointSizeRedirect >= 0 && mapped == kOutputPointSize)
        {
            record.token.SetNumber(static_cast<uint32_t>(program.pointSizeRedirect));
        }
        else if (g575BroadcastsColor(info) && mapped != kOutputDepth)
        {
            // Before the colour redirect: the copies into the draw buffers then carry the
            // colour the program wrote, the redirect receiving the copy of output 0.
            record.token.SetNumber(program.broadcastTemporary);
        }
        else if (program.colorRedirect >= 0 && mapped == 0)
        {
            record.token.SetNumber(static_cast<uint32_t>(program.colorRedirect));
        }
        else
        {
            record.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
            record.token.SetNumber(mapped);
            if (vertex && ((mapped == kOutputColor && program.clampColor[0]) ||
                           (mapped == kOutputSecondaryColor && program.clampColor[1])))
            {
                // Clamps a vertex colour by adding to the local `flags`, which the saturate
                // setting after the switch reads. It applies only on this path, where the write
                // goes straight to an output register.
                flags |= kG575OperandSaturate;
            }
        }
        break;
    case kG575PPFileTemporary:
        if (!MapTemporary(program, uint64_t(i) + indexOffset, record.token, record.kind,
                          record.offset))
        {
            return false;
        }
        break;
    case kG575PPFileAddress:
    {
        // Address registers live in consecutive IR temporaries from addressBase: register 1 with
        // an index offset of 1 is temporary addressBase + 2.
        const uint64_t index = uint64_t(i) + indexOffset;
        if (index >= program.reader->AddressRegisterCount() ||
            !FitsTemporary(program.addressBase + index))
        {
            return G575_MALFORMED(kOutsideTable);
        }
        record.token.SetFile(SHADER_REGISTER_FILE_TEMP);
        record.token.SetNumber(static_cast<uint32_t>(program.addressBase + index));
        break;
    }
    default:
        return G575_MALFORMED("");
    }

    // Saturation is on if either the caller or the instruction's own opcode asks for it.
    record.token.SetSaturateEnable((flags & kG575OperandSaturate) != 0 ||
                                   instruction.Opcode().Saturate());
    // Must follow the switch: an array element is marked kG575OperandOffset there, and this turns
    // it into kG575OperandIndirectOffset, keeping the element's position.
    if (destination.Relative() && !AddressRecord(program, destination, record))
    {
        return false;
    }
    uint32_t mask = destination.WriteMask();
    if ((flags & kG575OperandChannel) != 0)
    {
        // Replaces the host mask by at most one of its channels. The result may be empty when the
        // host enables nothing from `channel` upwards.
        mask = SingleChannel(mask, channel);
    }
    if (!vertex && file == kG575PPFileOutput && mapped == kOutputDepth)
    {
        // A fragment depth write keeps x at most, so a mask of 0xF becomes 1. This holds for a
        // redirected depth output too, since `mapped` is the output-map value and not the number
        // in the token.
        mask &= 1u;
    }
    record.token.SetWriteMask(SShaderWriteMask(mask));
    return true;
}

// Builds the final swizzle first, then maps the register file, then adds relative addressing and
// the modifiers. The swizzle has to be complete before the switch because a folded literal returns
// from inside it and applies the swizzle to its values.
bool initSourceRegister(shdrSourceRegister& record, const G575PPInstruction& instruction,
                        ShaderInfoRec* info, uint32_t word, uint32_t indexOffset, uint32_t c,
                        uint32_t flags)
{
    const GLDPipelineProgramRec& program = *info->program;
    // Also zeroes both immediate blocks, so nothing is left over from an earlier use of the
    // record.
    record = shdrSourceRegister();
    record.token = g_cInitShaderSourceRegisterToken;
    record.indirect = g_cInitShaderSourceRegisterToken;

    G575PPSourceWord source;
    // Sources are counted from word 2, so word 3 is source 1. Words 0 and 1 are refused before the
    // subtraction, which would wrap.
    G575PPResult result = word < 2 ? kG575PPNoSuchOperand : instruction.Source(word - 2, source);
    if (result == kG575PPOK)
    {
        result = program.reader->CheckSource(source);
    }
    if (result != kG575PPOK)
    {
        return G575_MALFORMED(g575PPResultText(result));
    }
    const uint32_t i = source.Index();

    // Takes one component of the host swizzle and spreads it: with host swizzle 0x1B and c = 0,
    // component x names w, giving 0xFF.
    uint32_t swizzle = (flags & kG575OperandReplicate) != 0
                           ? Replicate(source.SwizzleChannel(c & 3u))
                           : source.Swizzle();
    // With this flag `c` is a whole swizzle and not a channel number. It is applied on top of the
    // host's swizzle, or on top of the replicated one.
    if ((flags & kG575OperandSwizzle) != 0)
    {
        swizzle = Compose(swizzle, c);
    }
    // Composed last, so it reorders the outcome of the steps above. The identity is skipped
    // because composing with it changes nothing.
    const uint32_t destinationSwizzle = instruction.Destination().Swizzle();
    if ((flags & kG575OperandDestinationSwizzle) != 0 && destinationSwizzle != kIdentitySwizzle)
    {
        swizzle = Compose(swizzle, destinationSwizzle);
    }

    switch (source.File())
    {
    case kG575PPFileAttribute:
        // The substitute is tested before the attribute map: reads of that one attribute then come
        // from a temporary, whatever the map holds for it.
        if (program.positionInputSubstitute &&
            static_cast<int64_t>(i) == program.positionInputIndex)
        {
            record.token.SetFile(SHADER_REGISTER_FILE_TEMP);
            record.token.SetNumber(program.positionInputTemporary);
        }
        else if (program.attributeMap != nullptr && i < program.attributeCount)
        {
            record.token.SetFile(SHADER_REGISTER_FILE_INPUT);
            record.token.SetNumber(program.attributeMap[i]);
        }
        else
        {
            return G575_MALFORMED(kOutsideTable);
        }
        break;
    case kG575PPFileTemporary:
        // An array element, relatively addressed or not, is the array's first register with
        // the element's position: an index register counts from the element the host named.
        if (!MapTemporary(program, uint64_t(i) + indexOffset, record.token, record.kind,
                          record.offset))
        {
            return false;
        }
        break;
    case kG575PPFileParameter:
    {
        const uint64_t index = uint64_t(i) + indexOffset;
        // The index is checked against the declared parameters before the binding table is
        // consulted. An index past the count and a missing record both end as null and share one
        // diagnostic.
        const G575ConstantBinding* binding =
            index < program.reader->Count(kG575PPParameters)
                ? g575ConstantRecord(info, static_cast<int64_t>(index))
                : nullptr;
        if (binding == nullptr)
        {
            return G575_MALFORMED(kOutsideTable);
        }
        switch (binding->placement)
        {
        case kG575PlacementRegister:
            // The kind stays direct here; if the operand is relative, AddressRecord below makes it
            // indirect.
            record.token.SetFile(SHADER_REGISTER_FILE_CONSTANT);
            record.token.SetNumber(binding->number);
            break;
        case kG575PlacementBuffer:
            // The token's number is the buffer and the record's offset is the slot within it. With
            // baseIndex 16, number 3 and a relative offset of -2, the slot is 17, to which the
            // index register is added. `indexOffset` already took part in choosing the binding, so
            // it is not added again.
            record.kind = kG575OperandOffset;
            record.token.SetFile(SHADER_REGISTER_FILE_CONSTANT_BUFFER);
            record.token.SetNumber(g575IsVertexProgram(&program) ? kG575VertexConstantBuffer
                                                                 : kG575FragmentConstantBuffer);
            record.token.SetIndirectOffsetEnable(true);
            record.offset = static_cast<int16_t>(binding->baseIndex + binding->number +
                                                 (source.Relative() ? source.RelativeOffset() : 0));
            break;
        case kG575PlacementLiteral:
            // Folded: no relative addressing, negation or absolute value in the token.
            return FoldLiteral(record, program, *binding, static_cast<uint32_t>(index), source,
                               swizzle, flags);
        default:
            return G575_MALFORMED(kOutsideTable);
        }
        break;
    }
    case kG575PPFileOutput:
    {
        uint32_t mapped = 0;
        if (!OutputMapValue(program, uint64_t(i) + indexOffset, mapped))
        {
            return G575_MALFORMED(kOutsideTable);
        }
        record.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
        record.token.SetNumber(mapped);
        break;
    }
    default:
        // An address register: the caller supplies the register.
        break;
    }

    // Runs after the mapping for the same reason as in initDestinationRegister: it reads the kind
    // that the switch chose.
    if (source.Relative() && !AddressRecord(program, source, record))
    {
        return false;
    }
    record.token.SetSwizzle(SShaderSwizzle(swizzle));
    // The two negations cancel: a source the host negates, negated again by the caller, is read
    // with its own sign. Absolute value is a plain "or", as asking twice changes nothing.
    record.token.SetNegateEnable(source.Negate() != ((flags & kG575OperandNegate) != 0));
    record.token.SetAbsoluteEnable((flags & kG575OperandAbsolute) != 0 || source.Absolute());
    return true;
}

// There is no failure return, so `t` must already be a valid temporary number, such as one from
// allocTemporaryRegister. `swizzle` is ignored unless kG575OperandSwizzle is set.
void initSourceRegisterUsingTemporary(shdrSourceRegister& record, uint32_t t, uint32_t swizzle,
                                      uint32_t flags)
{
    record = shdrSourceRegister();
    record.kind = kG575OperandDirect;
    record.token = g_cInitShaderSourceRegisterToken;
    record.indirect = g_cInitShaderSourceRegisterToken;
    record.token.SetFile(SHADER_REGISTER_FILE_TEMP);
    record.token.SetNumber(t);
    record.token.SetSwizzle(
        SShaderSwizzle((flags & kG575OperandSwizzle) != 0 ? swizzle : kIdentitySwizzle));
    record.token.SetNegateEnable((flags & kG575OperandNegate) != 0);
    record.token.SetAbsoluteEnable((flags & kG575OperandAbsolute) != 0);
}

// The write mask stays as the initial token has it. A caller that wants fewer channels narrows it
// afterwards, as g575TemporaryMask does.
void g575TemporaryDestination(shdrDestinationRegister& record, uint32_t t, bool saturate)
{
    record.kind = kG575OperandDirect;
    record.offset = 0;
    record.token = g_cInitShaderDestinationRegisterToken;
    record.token.SetFile(SHADER_REGISTER_FILE_TEMP);
    record.token.SetNumber(t);
    record.token.SetSaturateEnable(saturate);
    record.indirect = g_cInitShaderSourceRegisterToken;
}

bool initSourceRegisterFromConstant(shdrSourceRegister& record, const ShaderInfoRec* info,
                                    int64_t index, const char* missing)
{
    const G575ConstantBinding* binding = g575ConstantRecord(info, index);
    // A folded parameter has no register or slot to name, so it is refused like a missing one. The
    // record is not touched in either case.
    if (binding == nullptr || binding->placement == kG575PlacementLiteral)
    {
        return G575_MALFORMED(missing);
    }
    // No swizzle or modifier is set in this function; the token keeps those of the initial token
    // until the caller changes them.
    record = shdrSourceRegister();
    record.token = g_cInitShaderSourceRegisterToken;
    record.indirect = g_cInitShaderSourceRegisterToken;
    if (binding->placement == kG575PlacementRegister)
    {
        record.kind = kG575OperandDirect;
        record.token.SetFile(SHADER_REGISTER_FILE_CONSTANT);
        record.token.SetNumber(binding->number);
        return true;
    }
    record.kind = kG575OperandOffset;
    record.token.SetFile(SHADER_REGISTER_FILE_CONSTANT_BUFFER);
    record.token.SetNumber(g575IsVertexProgram(info->program) ? kG575VertexConstantBuffer
                                                              : kG575FragmentConstantBuffer);
    // Needed together with kG575OperandOffset: the bit announces the offset in the token, and the
    // kind makes InitInstruction store it.
    record.token.SetIndirectOffsetEnable(true);
    record.offset = static_cast<int16_t>(binding->baseIndex + binding->number);
    return true;
}

// The numbered builders differ only in how many sources they gather. They pass pointers, which
// spares copying the 56-byte records, and the argument order becomes the source order, s0 being
// source 0.
bool initInstruction1(CShaderInstruction& instruction, SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0)
{
    const shdrSourceRegister* sources[] = {&s0};
    return InitInstruction(instruction, opcode, destination, sources, 1);
}

bool initInstruction2(CShaderInstruction& instruction, SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1)
{
    const shdrSourceRegister* sources[] = {&s0, &s1};
    return InitInstruction(instruction, opcode, destination, sources, 2);
}

bool initInstruction3(CShaderInstruction& instruction, SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1, const shdrSourceRegister& s2)
{
    const shdrSourceRegister* sources[] = {&s0, &s1, &s2};
    return InitInstruction(instruction, opcode, destination, sources, 3);
}

bool initInstruction4(CShaderInstruction& instruction, SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1, const shdrSourceRegister& s2,
                      const shdrSourceRegister& s3)
{
    const shdrSourceRegister* sources[] = {&s0, &s1, &s2, &s3};
    return InitInstruction(instruction, opcode, destination, sources, 4);
}

// The count passed on must match the array, because InitInstruction reads exactly that many
// pointers.
bool initInstruction5(CShaderInstruction& instruction, SShaderOpcodeToken opcode,
                      const shdrDestinationRegister* destination, const shdrSourceRegister& s0,
                      const shdrSourceRegister& s1, const shdrSourceRegister& s2,
                      const shdrSourceRegister& s3, const shdrSourceRegister& s4)
{
    const shdrSourceRegister* sources[] = {&s0, &s1, &s2, &s3, &s4};
    return InitInstruction(instruction, opcode, destination, sources, 5);
}

// First-fit search for n + 1 neighbouring temporaries, tracked by one bit each in
// scratchInUseMask. With mask 0b0011 in use and n = 1, positions 0 and 1 collide, position 2 is
// free, the mask becomes 0b1111 and scratchBase + 2 is returned.
uint16_t allocTemporaryRegister(CShader* shader, ShaderInfoRec* info, uint8_t n)
{
    GLDPipelineProgramRec& program = *info->program;
    // Refuses a block larger than the whole pool, for which the loop bound below would not be a
    // valid number of start positions.
    if (n >= kG575ScratchTemporaries)
    {
        return kG575NoTemporary;
    }
    // A run of n + 1 one bits: n = 0 gives 1, n = 2 gives 7.
    const uint32_t block = (1u << (n + 1)) - 1;
    // Stops where the block's last member, k + n, is still inside the pool.
    for (uint32_t k = 0; k < kG575ScratchTemporaries - n; ++k)
    {
        if (((block << k) & program.scratchInUseMask) != 0)
        {
            continue;
        }
        // Returns at once instead of trying further, since later positions would need still higher
        // numbers. Nothing has been declared or marked yet, so the pool is unchanged.
        if (!FitsTemporary(uint64_t(program.scratchBase) + k + n))
        {
            return kG575NoTemporary;
        }
        for (uint32_t j = k; j <= k + n; ++j)
        {
            // A temporary is declared once per program record. Its bit stays set after release, so
            // reuse does not declare it again.
            if ((program.scratchDeclaredMask & (1u << j)) == 0)
            {
                shader->DeclareTemporaryRegister(program.scratchBase + j);
                program.scratchDeclaredMask |= 1u << j;
            }
        }
        program.scratchInUseMask |= block << k;
        // Stored under the block's first position, so that a release needs only the returned
        // number and not the block's size.
        program.scratchReleaseMasks[k] = ~(block << k);
        return static_cast<uint16_t>(program.scratchBase + k);
    }
    return kG575NoTemporary;
}

// Expects the first number of a block, where its release mask is stored, and frees all its members
// together. A second release finds the in-use bit clear and does nothing.
void releaseTemporaryRegister(ShaderInfoRec* info, uint32_t t)
{
    GLDPipelineProgramRec& program = *info->program;
    // Only a block in use: the release mask of a position never allocated would free them all.
    if (t < program.scratchBase || t - program.scratchBase >= kG575ScratchTemporaries ||
        ((program.scratchInUseMask >> (t - program.scratchBase)) & 1u) == 0)
    {
        return;
    }
    // The mask has zeros only at the block's own bits, so other blocks stay in use: releasing the
    // block at position 2 from the example above takes 0b1111 back to 0b0011.
    program.scratchInUseMask &= program.scratchReleaseMasks[t - program.scratchBase];
}
