// EUDependenceOracle.cpp: the instruction model of the dependence oracle and the check of a
// block's new order.
#include "support/eu/EUDependenceOracle.h"

#include <cstdio>
#include <cstring>

using namespace G4HDL;

namespace gfxtest
{
namespace
{
// Checks that a reordered block of EU instructions still respects the dependences of the original
// order. DescribeEffects reduces an instruction to sets of registers read and written plus flags
// for what the sets can't express, and MustKeepOrder compares two such descriptions.
// CheckScheduledBlock first matches the instructions of both blocks, then tests conflicting pairs,
// dependency-control pairs, instruction-pointer reads and accumulator reads, and returns a text
// for the first violation it meets. Registers are pairs of a file number, from the constants here,
// and an index. Where an operand is known only at run time, the model assumes a wider effect.
constexpr unsigned int kGrfFile = 0;
constexpr unsigned int kMrfFile = 1;
constexpr unsigned int kFlagFile = 2;
// Architecture registers get the file number 3 plus their kind, so this has to stay above the
// other file numbers; the address register a0 is file 4.
constexpr unsigned int kArfFileBase = 3;
constexpr unsigned int kRegisterBytes = 32;

unsigned int ElementBytes(unsigned int type)
{
    switch (type)
    {
    case EU_REGISTER_TYPE_UW:
    case EU_REGISTER_TYPE_W:
    case 6:
        return 2;
    case EU_REGISTER_TYPE_UB:
    case EU_REGISTER_TYPE_B:
        return 1;
    // Types not listed above count as four bytes wide.
    default:
        return 4;
    }
}

// Strides of the 2-bit horizontal and 4-bit vertical codes (code 0 is 0, code c is 2^(c-1)).
unsigned int StrideOfCode(unsigned int code)
{
    // Code 0 has to be handled apart, because code - 1 would wrap around and make the shift
    // undefined.
    return code == 0 ? 0 : 1u << (code - 1);
}

// Holds how an instruction's channels are split for addressing: channels is always halves times
// halfChannels. In a compressed instruction the second half addresses registers further on, so
// operands are walked half by half.
struct SInstructionShape
{
    unsigned int opcode = 0;
    bool align16 = false;
    unsigned int channels = 1;
    unsigned int halves = 1;
    unsigned int halfChannels = 1;
    bool valid = true;
};

SInstructionShape Shape(const SEUInstruction& i)
{
    SInstructionShape s;
    s.opcode = i.Get(EU_FIELD_OPCODE);
    s.align16 = i.Get(EU_FIELD_ACCESS_MODE) != 0;
    const unsigned int code = i.Get(EU_FIELD_EXECUTION_SIZE);
    // A size code above 5 would mean more than 32 channels. DescribeEffects turns such an
    // instruction into a barrier without looking at its operands.
    if (code > 5)
    {
        s.valid = false;
        return s;
    }
    s.channels = 1u << code;
    // Compression counts only above 8 channels. Size code 4 with compression gives 16 channels as
    // two halves of 8; without it, one half of 16.
    const bool compressed =
        i.Get(EU_FIELD_COMPRESSION_CONTROL) == EU_COMPRESSION_CONTROL_COMPRESSED && s.channels > 8;
    s.halves = compressed ? 2 : 1;
    s.halfChannels = s.channels / s.halves;
    return s;
}

// Both ends of the byte range are inclusive, and a register touched in part counts as a whole.
// Bytes 28 to 35 add registers 0 and 1.
void AddBytes(std::set<SEUEffects::Register>& set, unsigned int file, uint64_t first, uint64_t last)
{
    for (uint64_t r = first / kRegisterBytes; r <= last / kRegisterBytes; ++r)
    {
        set.insert(SEUEffects::Register(file, unsigned(r)));
    }
}

// The registers of an architecture-register operand: flags by 16-bit word, the accumulator
// apart, the others by kind and number.
void AddArchitecture(SEUEffects& e, bool write, unsigned int number, unsigned int firstByte,
                     unsigned int lastByte)
{
    // The high four bits of the number give the kind of register, the low four bits which one of
    // that kind.
    const unsigned int kind = number & 0xF0;
    if (kind == EU_ARCHITECTURE_REGISTER_TYPE_NULL)
    {
        return;
    }
    // The accumulator is kept out of the register sets because ordinary arithmetic writes it
    // implicitly; in the sets, any two adds would conflict. CheckScheduledBlock checks instead
    // that each read still sees the same write.
    if (kind == EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR)
    {
        (write ? e.accWrite : e.accRead) = true;
        return;
    }
    std::set<SEUEffects::Register>& set = write ? e.writes : e.reads;
    if (kind == EU_ARCHITECTURE_REGISTER_TYPE_FLAG)
    {
        // A flag register spans 16 words in this numbering, so bytes 2-3 of flag register 0 are
        // word 1. Instructions that use different flag words therefore stay free to change places.
        const unsigned int base = (number & 0x0F) * (kRegisterBytes / 2);
        for (unsigned int w = firstByte / 2; w <= lastByte / 2; ++w)
        {
            set.insert(SEUEffects::Register(kFlagFile, base + w));
        }
        return;
    }
    set.insert(SEUEffects::Register(kArfFileBase + (kind >> 4), number & 0x0F));
    // The value read depends on where the instruction stands, so CheckScheduledBlock demands that
    // it keep its position.
    if (!write && kind == EU_ARCHITECTURE_REGISTER_TYPE_IP)
    {
        e.readsIp = true;
    }
    // Writing the instruction pointer or a control register can change how the following
    // instructions run, so nothing with an effect may cross it.
    if (write &&
        (kind == EU_ARCHITECTURE_REGISTER_TYPE_IP || kind == EU_ARCHITECTURE_REGISTER_TYPE_CONTROL))
    {
        e.barrier = true;
    }
}

// Source i (0 or 1) of an instruction that is no send.
void AddSource(SEUEffects& e, const SEUInstruction& i, const SInstructionShape& s,
               unsigned int source)
{
    // The file and type fields of both sources lie in the second dword, 5 bits apart.
    const unsigned int file =
        i.Get(source == 0 ? EU_FIELD_SRC0_REGISTER_FILE : EU_FIELD_SRC1_REGISTER_FILE);
    if (file == EU_REGISTER_FILE_IMM)
    {
        return;
    }
    const unsigned int size = ElementBytes(
        i.Get(source == 0 ? EU_FIELD_SRC0_REGISTER_TYPE : EU_FIELD_SRC1_REGISTER_TYPE));
    // The register of an indirect operand depends on the address register, so the model assumes
    // any general register may be read and records a0 as the one known read.
    if (i.Get(EUSourceField(EU_FIELD_SRC_ADDRESS_MODE, source)) != 0)
    {
        e.readsAnyGRF = true;
        e.reads.insert(SEUEffects::Register(kArfFileBase + 1, 0)); // a0
        return;
    }
    const unsigned int number = i.Get(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, source));
    const unsigned int vstride =
        StrideOfCode(i.Get(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, source)));
    // The source is reduced to one byte range from the lowest to the highest byte read. Gaps in a
    // strided region count as read, which can add a conflict but not lose one.
    uint64_t lowest = ~0ull;
    uint64_t highest = 0;
    for (unsigned int half = 0; half < s.halves; ++half)
    {
        for (unsigned int k = 0; k < s.halfChannels; ++k)
        {
            uint64_t offset = 0;
            bool scalar = false;
            // In this mode each group of four channels picks its components by swizzle. Channel 5
            // with vertical stride 4, 4-byte elements and y selected reads offset (1 * 4 + 1) * 4
            // = 20, plus 16 if the upper half of the register is addressed.
            if (s.align16)
            {
                const unsigned int sub =
                    i.Get(EUSourceField(EU_FIELD_SRC_HALF, source)) != 0 ? 16 : 0;
                const unsigned int swizzle =
                    (k % 4) < 2
                        ? (i.Get(EUSourceField(EU_FIELD_SRC_SWIZZLE_XY, source)) >> (2 * (k % 2))) &
                              3
                        : (i.Get(EUSourceField(EU_FIELD_SRC_SWIZZLE_ZW, source)) >> (2 * (k % 2))) &
                              3;
                offset = sub + uint64_t((k / 4) * vstride + swizzle) * size;
                scalar = vstride == 0;
            }
            else
            {
                // Channels run along rows of width elements. With width 8, vertical stride 8,
                // horizontal stride 1 and 4-byte elements, channel 9 is at 1 * 8 * 4 + 1 * 4 = 36
                // bytes, in the next register.
                const unsigned int width = 1u << i.Get(EUSourceField(EU_FIELD_SRC_WIDTH, source));
                const unsigned int hstride =
                    StrideOfCode(i.Get(EUSourceField(EU_FIELD_SRC_HORIZONTAL_STRIDE, source)));
                offset = i.Get(EUSourceField(EU_FIELD_SRC_SUBREGISTER, source)) +
                         uint64_t(k / width) * vstride * size +
                         uint64_t(k % width) * hstride * size;
                scalar = vstride == 0 && width == 1 && hstride == 0;
            }
            // A scalar source is the same element for both halves, so it must not move on. Adding
            // the step would claim a read of the next register and forbid valid orders.
            if (!scalar)
            {
                offset += uint64_t(half) * kRegisterBytes;
            }
            lowest = offset < lowest ? offset : lowest;
            highest = offset + size - 1 > highest ? offset + size - 1 : highest;
        }
    }
    if (file == EU_REGISTER_FILE_ARF)
    {
        AddArchitecture(e, false, number, unsigned(lowest), unsigned(highest));
        return;
    }
    // From here offsets count from the start of the register file. Register 3 with offsets 0 to 63
    // covers bytes 96 to 159, which are registers 3 and 4.
    const uint64_t base = uint64_t(number) * kRegisterBytes;
    AddBytes(e.reads, file == EU_REGISTER_FILE_GRF ? kGrfFile : kMrfFile, base + lowest,
             base + highest);
}

void AddDestination(SEUEffects& e, const SEUInstruction& i, const SInstructionShape& s)
{
    const unsigned int file = i.Get(EU_FIELD_DST_REGISTER_FILE);
    if (file == EU_REGISTER_FILE_IMM)
    {
        return;
    }
    // An indirect write may hit any general register, yet the instruction also reads a0 to find
    // it, so a later change of a0 has to stay behind it.
    if (i.Get(EU_FIELD_DST_ADDRESS_MODE) != 0)
    {
        e.writesAnyGRF = true;
        e.reads.insert(SEUEffects::Register(kArfFileBase + 1, 0)); // a0
        return;
    }
    const unsigned int size = ElementBytes(i.Get(EU_FIELD_DST_REGISTER_TYPE));
    // Outside the architecture file the number is taken from the low seven bits; the COMPR4 flag
    // is read as a field of its own below.
    const unsigned int number = file == EU_REGISTER_FILE_ARF
                                    ? i.Get(EU_FIELD_DST_REGISTER_NUMBER)
                                    : i.Get(EU_FIELD_DST_REGISTER_NUMBER_LOW7);
    // The second half normally goes to the next register. With COMPR4 it goes four registers on,
    // so a compressed write to m2 fills m2 and m6.
    uint64_t halfStep = kRegisterBytes;
    if (file == EU_REGISTER_FILE_MRF && i.Get(EU_FIELD_DST_COMPR4) != 0)
    {
        halfStep = 4 * kRegisterBytes;
    }
    std::set<SEUEffects::Register> registers;
    uint64_t lowest = ~0ull;
    uint64_t highest = 0;
    for (unsigned int half = 0; half < s.halves; ++half)
    {
        for (unsigned int k = 0; k < s.halfChannels; ++k)
        {
            uint64_t offset = 0;
            if (s.align16)
            {
                // The channel write mask is not consulted, so all four components count as
                // written.
                offset = (i.Get(EU_FIELD_DST_HALF) != 0 ? 16 : 0) + uint64_t(k / 4) * 16 +
                         uint64_t(k % 4) * size;
            }
            else
            {
                const unsigned int hstride = StrideOfCode(i.Get(EU_FIELD_DST_HORIZONTAL_STRIDE));
                offset = i.Get(EU_FIELD_DST_SUBREGISTER) +
                         uint64_t(k) * (hstride == 0 ? 1 : hstride) * size;
            }
            offset += uint64_t(half) * halfStep;
            lowest = offset < lowest ? offset : lowest;
            highest = offset + size - 1 > highest ? offset + size - 1 : highest;
            // Writes are added element by element and not as one range, since with COMPR4 a range
            // would also claim the registers between the two halves. Architecture destinations are
            // added once, after the loop, from the byte range.
            if (file != EU_REGISTER_FILE_ARF)
            {
                const uint64_t byte = uint64_t(number) * kRegisterBytes + offset;
                AddBytes(e.writes, file == EU_REGISTER_FILE_GRF ? kGrfFile : kMrfFile, byte,
                         byte + size - 1);
            }
        }
    }
    if (file == EU_REGISTER_FILE_ARF)
    {
        AddArchitecture(e, true, number, unsigned(lowest), unsigned(highest));
    }
}

// Names the opcodes that DescribeEffects makes barriers: those that steer the flow of control, and
// the wait.
bool IsFlowControl(unsigned int opcode)
{
    switch (opcode)
    {
    case EU_OPCODE_JMPI:
    case EU_OPCODE_IF:
    case EU_OPCODE_IFF:
    case EU_OPCODE_ELSE:
    case EU_OPCODE_ENDIF:
    case EU_OPCODE_DO:
    case EU_OPCODE_WHILE:
    case EU_OPCODE_BREAK:
    case EU_OPCODE_CONT:
    case EU_OPCODE_HALT:
    case EU_OPCODE_MSAVE:
    case EU_OPCODE_MRESTORE:
    case EU_OPCODE_PUSH:
    case EU_OPCODE_POP:
    case EU_OPCODE_WAIT:
        return true;
    default:
        return false;
    }
}

// Takes the effects of a send from its descriptor: which message registers it reads, which general
// registers the reply fills, and which shared function it reaches.
void DescribeSend(unsigned int family, SEUEffects& e, const SEUInstruction& i,
                  const SInstructionShape& s)
{
    if (i.Get(EU_FIELD_SRC1_REGISTER_FILE) != EU_REGISTER_FILE_IMM)
    {
        // The descriptor is known only at run time.
        e.barrier = true;
        return;
    }
    const uint32_t descriptor = i.Get(EU_FIELD_IMMEDIATE);
    unsigned int function = 0;
    unsigned int response = 0;
    unsigned int message = 0;
    // Family 7 keeps the function in the instruction and has a wider response field; the other
    // families hold all three values in the descriptor. There 0x06310000 means function 6, message
    // length 3 and response length 1. On family 7, 0x02100000 has message length 1 and response
    // length 1.
    if (family == 7)
    {
        function = i.Get(EU_FIELD_SHARED_FUNCTION_ID);
        response = (descriptor >> 20) & 0x1F;
        message = (descriptor >> 25) & 0xF;
    }
    else
    {
        function = (descriptor >> 24) & 0xF;
        response = (descriptor >> 16) & 0xF;
        message = (descriptor >> 20) & 0xF;
    }
    if (i.Get(EU_FIELD_END_OF_THREAD) != 0)
    {
        e.barrier = true;
    }
    // In a send this field holds the number of the first message register, not a condition. First
    // 2 with message length 3 reads m2 to m4.
    const unsigned int first = i.Get(EU_FIELD_CONDITIONAL_MODIFIER);
    for (unsigned int m = 0; m < message; ++m)
    {
        e.reads.insert(SEUEffects::Register(kMrfFile, first + m));
    }
    if (i.Get(EU_FIELD_SRC0_REGISTER_FILE) == EU_REGISTER_FILE_GRF)
    {
        // Source 0 is moved into the first message register.
        AddSource(e, i, s, 0);
        e.writes.insert(SEUEffects::Register(kMrfFile, first));
    }
    const unsigned int dstFile = i.Get(EU_FIELD_DST_REGISTER_FILE);
    // The reply fills consecutive registers from the destination on: destination 10 with response
    // length 4 writes r10 to r13. A response length of 0 writes none.
    if (dstFile == EU_REGISTER_FILE_GRF && response != 0)
    {
        const unsigned int dst = i.Get(EU_FIELD_DST_REGISTER_NUMBER_LOW7);
        for (unsigned int r = 0; r < response; ++r)
        {
            e.writes.insert(SEUEffects::Register(kGrfFile, dst + r));
        }
    }
    else if (dstFile != EU_REGISTER_FILE_GRF && dstFile != EU_REGISTER_FILE_IMM)
    {
        AddDestination(e, i, s);
    }
    // Accesses to memory behind a shared function can depend on each other without sharing a
    // register, so they are kept as flags for MustKeepOrder. Functions not listed have register
    // effects only.
    switch (function)
    {
    case 4:
        e.dataPortRead = true;
        break;
    case 5:
        e.dataPortWrite = true;
        break;
    case 6:
        e.urb = true;
        if (family == 7 && (descriptor & 1) != 0)
        {
            e.barrier = true; // FF sync
        }
        break;
    default:
        break;
    }
}

bool Shares(const std::set<SEUEffects::Register>& a, const std::set<SEUEffects::Register>& b)
{
    for (const SEUEffects::Register& r : a)
    {
        if (b.count(r) != 0)
        {
            return true;
        }
    }
    return false;
}

bool TouchesGRF(const std::set<SEUEffects::Register>& set)
{
    // The set is sorted by file first and the general registers are file 0, the lowest, so looking
    // at the first element is enough. This breaks if kGrfFile stops being the smallest file
    // number.
    return !set.empty() && set.begin()->first == kGrfFile;
}

std::string Describe(const char* what, unsigned int a, unsigned int b, const SEUInstruction& ia,
                     const SEUInstruction& ib)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "%s: instruction %u (opcode %u) and instruction %u (opcode %u)", what, a,
                  ia.Get(EU_FIELD_OPCODE), b, ib.Get(EU_FIELD_OPCODE));
    return text;
}
} // namespace

SEUEffects DescribeEffects(unsigned int family, const SEUInstruction& i)
{
    SEUEffects e;
    const SInstructionShape s = Shape(i);
    if (!s.valid)
    {
        e.barrier = true;
        return e;
    }
    if (IsFlowControl(s.opcode))
    {
        e.barrier = true;
    }
    // Done before the send branch returns, because a send can be predicated as well.
    if (i.Get(EU_FIELD_PREDICATE_CONTROL) != 0)
    {
        const unsigned int flag = i.Get(EU_FIELD_FLAG_SUBREGISTER);
        e.reads.insert(SEUEffects::Register(kFlagFile, flag));
        // Thirty-two channels need 32 flag bits, which is two 16-bit flag words.
        if (s.channels == 32)
        {
            e.reads.insert(SEUEffects::Register(kFlagFile, flag + 1));
        }
    }
    // Sends have to leave here: the code below would take their first message register for a
    // condition and record a flag write that does not happen.
    if (IsSendOpcode(s.opcode))
    {
        DescribeSend(family, e, i, s);
        return e;
    }
    switch (s.opcode)
    {
    case EU_OPCODE_NOP:
    case EU_OPCODE_NENOP:
    case EU_OPCODE_ILLEGAL:
        return e;
    default:
        break;
    }
    AddSource(e, i, s, 0);
    // One-operand instructions make no use of the source 1 fields, and reading those would add
    // false dependences.
    const bool unary = s.opcode == EU_OPCODE_MOV || s.opcode == EU_OPCODE_NOT ||
                       (s.opcode >= EU_OPCODE_FRC && s.opcode <= EU_OPCODE_RNDZ) ||
                       s.opcode == EU_OPCODE_LZD;
    if (!unary)
    {
        AddSource(e, i, s, 1);
    }
    AddDestination(e, i, s);
    const unsigned int modifier = i.Get(EU_FIELD_CONDITIONAL_MODIFIER);
    // In a SEL the modifier chooses between the two sources, as in a minimum or maximum, and
    // leaves the flag alone.
    if (modifier != 0 && s.opcode != EU_OPCODE_SEL)
    {
        const unsigned int flag = i.Get(EU_FIELD_FLAG_SUBREGISTER);
        e.writes.insert(SEUEffects::Register(kFlagFile, flag));
        if (s.channels == 32)
        {
            e.writes.insert(SEUEffects::Register(kFlagFile, flag + 1));
        }
    }
    // These opcodes update the accumulator even when it is not their destination, and MAC and MACH
    // also take it as an implicit input. Explicit accumulator operands were recorded by
    // AddArchitecture.
    if (s.opcode == EU_OPCODE_ADD || s.opcode == EU_OPCODE_MUL || s.opcode == EU_OPCODE_MAC ||
        s.opcode == EU_OPCODE_MACH)
    {
        e.accWrite = true;
    }
    if (s.opcode == EU_OPCODE_MAC || s.opcode == EU_OPCODE_MACH)
    {
        e.accRead = true;
    }
    return e;
}

// The answer does not depend on which of the two comes first. Accumulator and instruction-pointer
// effects are not weighed here, because CheckScheduledBlock tests them on the whole block.
bool MustKeepOrder(const SEUEffects& a, const SEUEffects& b)
{
    if ((a.barrier && b.HasEffect()) || (b.barrier && a.HasEffect()))
    {
        return true;
    }
    // Covers read after write, write after write and write after read. Two instructions that
    // merely read the same register may change places.
    if (Shares(a.writes, b.reads) || Shares(a.writes, b.writes) || Shares(a.reads, b.writes))
    {
        return true;
    }
    // An indirect operand may touch any general register.
    if ((a.writesAnyGRF &&
         (TouchesGRF(b.reads) || TouchesGRF(b.writes) || b.readsAnyGRF || b.writesAnyGRF)) ||
        (b.writesAnyGRF && (TouchesGRF(a.reads) || TouchesGRF(a.writes) || a.readsAnyGRF)) ||
        (a.readsAnyGRF && TouchesGRF(b.writes)) || (b.readsAnyGRF && TouchesGRF(a.writes)))
    {
        return true;
    }
    // Two data-port reads may swap, but a data-port write keeps its order with reads and other
    // writes. Two URB messages always keep theirs.
    if ((a.dataPortWrite && (b.dataPortRead || b.dataPortWrite)) ||
        (b.dataPortWrite && a.dataPortRead) || (a.urb && b.urb))
    {
        return true;
    }
    return false;
}

std::string CheckScheduledBlock(unsigned int family, const std::vector<SEUInstruction>& before,
                                const std::vector<SEUInstruction>& after)
{
    if (before.size() != after.size())
    {
        return "the block has " + std::to_string(after.size()) + " instructions instead of " +
               std::to_string(before.size());
    }
    const size_t n = before.size();
    // position[i]: where instruction i of `before` went (identical images in their order).
    std::vector<size_t> position(n, n);
    // Each new slot is matched once, so duplicates pair up in order. For A, A, B becoming A, B, A,
    // position is {0, 2, 1}. As the sizes are equal, a full match means that nothing was added
    // either.
    std::vector<bool> used(n, false);
    for (size_t i = 0; i < n; ++i)
    {
        for (size_t j = 0; j < n; ++j)
        {
            if (!used[j] && std::memcmp(&before[i], &after[j], sizeof(SEUInstruction)) == 0)
            {
                used[j] = true;
                position[i] = j;
                break;
            }
        }
        if (position[i] == n)
        {
            return "instruction " + std::to_string(i) + " is missing from the new order";
        }
    }
    std::vector<SEUEffects> effects;
    for (const SEUInstruction& i : before)
    {
        effects.push_back(DescribeEffects(family, i));
    }
    // Tests all pairs, not just neighbours, since a conflict may span other instructions. With
    // position {0, 2, 1} the pair (1, 2) is reversed, which is an error only if the two conflict.
    for (size_t a = 0; a < n; ++a)
    {
        for (size_t b = a + 1; b < n; ++b)
        {
            if (MustKeepOrder(effects[a], effects[b]) && position[a] > position[b])
            {
                return Describe("a conflicting pair changed its order", unsigned(a), unsigned(b),
                                before[a], before[b]);
            }
        }
    }
    // A "NoDDClr" instruction and the "NoDDChk" one after it stay next to each other.
    for (size_t a = 0; a + 1 < n; ++a)
    {
        const bool noClear =
            (before[a].Get(EU_FIELD_DEPENDENCY_CONTROL) & EU_DEPENDENCY_CONTROL_NODDCLR) != 0;
        const bool noCheck =
            (before[a + 1].Get(EU_FIELD_DEPENDENCY_CONTROL) & EU_DEPENDENCY_CONTROL_NODDCHK) != 0;
        if (noClear && noCheck && position[a + 1] != position[a] + 1)
        {
            return Describe("a dependency-control pair was pulled apart", unsigned(a),
                            unsigned(a + 1), before[a], before[a + 1]);
        }
    }
    for (size_t i = 0; i < n; ++i)
    {
        if (effects[i].readsIp && position[i] != i)
        {
            return "instruction " + std::to_string(i) +
                   " reads the instruction pointer and moved to " + std::to_string(position[i]);
        }
    }
    // Every accumulator read keeps the write it reads.
    std::vector<size_t> at(n);
    // Inverts position, so that at[p] is the original index of the instruction now in slot p. The
    // search for the new writer needs this to walk the new order.
    for (size_t i = 0; i < n; ++i)
    {
        at[position[i]] = i;
    }
    for (size_t r = 0; r < n; ++r)
    {
        if (!effects[r].accRead)
        {
            continue;
        }
        // The value n stands for no writer in the block, meaning the read takes a value from
        // before it. The search starts one below r, so an instruction that both reads and writes
        // the accumulator is not taken as its own writer.
        size_t writer = n;
        for (size_t w = r; w-- > 0;)
        {
            if (effects[w].accWrite)
            {
                writer = w;
                break;
            }
        }
        size_t newWriter = n;
        for (size_t p = position[r]; p-- > 0;)
        {
            if (effects[at[p]].accWrite)
            {
                newWriter = at[p];
                break;
            }
        }
        // A read that took its value from before the block must still do so, thus n has to match
        // n. With no writer to name, the message gives the reading instruction twice.
        if (writer != newWriter)
        {
            return Describe("an accumulator read lost its write",
                            unsigned(writer == n ? r : writer), unsigned(r),
                            before[writer == n ? r : writer], before[r]);
        }
    }
    return "";
}
} // namespace gfxtest
