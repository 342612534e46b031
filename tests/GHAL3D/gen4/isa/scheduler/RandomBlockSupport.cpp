// RandomBlockSupport.cpp: the random code and its starting state.
#include "GHAL3D/gen4/isa/scheduler/RandomBlockSupport.h"

#include "G4HDL/EUMessageTypes.h"

using namespace G4HDL;
using namespace gfxtest::eutest;

namespace gfxtest
{
namespace
{
// The registers the code reads and writes.
constexpr unsigned int kFirstData = 2;
// With the first register at 2, the pool is r2 to r15. Register 0 lies outside it, which lets Emit
// use 0 to mean that no data register was written.
constexpr unsigned int kDataCount = 14;
// Message headers of data-port messages start at one of these; math messages use any of 1-12.
constexpr unsigned int kHeaders[] = {1, 4, 7, 10};
constexpr unsigned int kScratchBytes = 4096;

// Emit indexes this table, kFunctions and kLogic with the literal sizes 6, 7 and 3, so a change in
// length needs the matching Below call changed too.
const EU_CONDITIONAL_MODIFIER kModifiers[] = {
    EU_CONDITIONAL_MODIFIER_G,  EU_CONDITIONAL_MODIFIER_GE, EU_CONDITIONAL_MODIFIER_L,
    EU_CONDITIONAL_MODIFIER_LE, EU_CONDITIONAL_MODIFIER_Z,  EU_CONDITIONAL_MODIFIER_NZ};
const EU_MATHBOX_FUNCTION kFunctions[] = {EU_MATHBOX_FUNCTION_INV, EU_MATHBOX_FUNCTION_LOG,
                                          EU_MATHBOX_FUNCTION_EXP, EU_MATHBOX_FUNCTION_SQRT,
                                          EU_MATHBOX_FUNCTION_RSQ, EU_MATHBOX_FUNCTION_SIN,
                                          EU_MATHBOX_FUNCTION_COS};
const EU_OPCODE kLogic[] = {EU_OPCODE_AND, EU_OPCODE_OR, EU_OPCODE_XOR};

// KIND_COUNT must stay last, because Append draws a kind with Below(KIND_COUNT). A new kind goes
// before it and needs its own case in Emit.
enum Kind : unsigned int
{
    KIND_MOV,
    KIND_ARITHMETIC,
    KIND_LOGIC,
    KIND_SHIFT,
    KIND_COMPARE,
    KIND_PREDICATED,
    KIND_SELECT,
    KIND_CHAIN,
    KIND_MATH,
    KIND_WRITE,
    KIND_READ,
    KIND_COUNT
};

// Clears all eight dwords of the message register, then puts the offset in dword 2. The order
// matters: the 8-wide move would wipe an offset written first.
void Header(CEUImageBuilder& b, unsigned int m, uint32_t offset)
{
    b.Op(EU_OPCODE_MOV, 8, M(m, UD), ImmUD(0));
    b.Op(EU_OPCODE_MOV, 1, M(m, UD, 2), ImmUD(offset));
}
} // namespace

// Each call advances the state, even for n of 0, so adding or removing a draw anywhere changes all
// the code generated after it for the same seed.
unsigned int RandomBlocks::Below(unsigned int n)
{
    // xorshift32: the same numbers on every machine.
    m_State ^= m_State << 13;
    m_State ^= m_State >> 17;
    m_State ^= m_State << 5;
    return n == 0 ? 0 : m_State % n;
}

unsigned int RandomBlocks::DataRegister()
{
    return kFirstData + Below(kDataCount);
}

// Redraws until the register differs from the last one recorded by Emit. The initial 0 is outside
// the pool, so the first call accepts any draw.
unsigned int RandomBlocks::FreshDestination()
{
    unsigned int r = DataRegister();
    while (r == m_LastDestination)
    {
        r = DataRegister();
    }
    return r;
}

// Appends one whole pattern of one to four instructions and records its final destination for
// FreshDestination. A compare into the null register still records the drawn dst, which merely
// keeps the next chain off one more register.
void RandomBlocks::Emit(CEUImageBuilder& b, unsigned int kind)
{
    const unsigned int flag = Below(2);
    unsigned int dst = DataRegister();
    switch (kind)
    {
    case KIND_MOV:
        b.Op(EU_OPCODE_MOV, 8, R(dst, F), R(DataRegister(), F));
        break;
    case KIND_ARITHMETIC:
        b.Op(Below(2) == 0 ? EU_OPCODE_ADD : EU_OPCODE_MUL, 8, R(dst, F), R(DataRegister(), F),
             R(DataRegister(), F));
        break;
    case KIND_LOGIC:
        b.Op(kLogic[Below(3)], 8, R(dst, UD), R(DataRegister(), UD), R(DataRegister(), UD));
        break;
    case KIND_SHIFT:
        b.Op(Below(2) == 0 ? EU_OPCODE_SHL : EU_OPCODE_SHR, 8, R(dst, UD), R(DataRegister(), UD),
             ImmUD(Below(8)));
        break;
    case KIND_COMPARE:
        b.Op(EU_OPCODE_CMP, 8, Below(2) == 0 ? Null(F) : R(dst, F), R(DataRegister(), F),
             R(DataRegister(), F))
            .SetConditionalModifier(kModifiers[Below(6)]);
        b.Last().Set(EU_FIELD_FLAG_SUBREGISTER, flag);
        break;
    case KIND_PREDICATED:
        if (Below(2) == 0)
        {
            b.Op(EU_OPCODE_MOV, 8, R(dst, F), R(DataRegister(), F));
        }
        else
        {
            b.Op(EU_OPCODE_ADD, 8, R(dst, F), R(DataRegister(), F), R(DataRegister(), F));
        }
        // Channels whose flag bit is clear keep their old value, so the destination of a
        // predicated instruction also acts as an input.
        b.Last().Set(EU_FIELD_PREDICATE_CONTROL, EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        b.Last().Set(EU_FIELD_FLAG_SUBREGISTER, flag);
        break;
    case KIND_SELECT:
        b.Op(EU_OPCODE_SEL, 8, R(dst, F), R(DataRegister(), F), R(DataRegister(), F));
        b.Last().Set(EU_FIELD_PREDICATE_CONTROL, EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        b.Last().Set(EU_FIELD_FLAG_SUBREGISTER, flag);
        break;
    case KIND_CHAIN:
    {
        // add (writes acc0), [an independent and], mac (reads and writes it), mov from acc0:
        // three different destinations, the first not the one written just before.
        dst = FreshDestination();
        b.Op(EU_OPCODE_ADD, 8, R(dst, F), R(DataRegister(), F), R(DataRegister(), F));
        if (Below(2) == 0)
        {
            unsigned int other = DataRegister();
            while (other == dst)
            {
                other = DataRegister();
            }
            b.Op(EU_OPCODE_AND, 8, R(other, UD), R(DataRegister(), UD), R(DataRegister(), UD));
            // From here dst is the register of the instruction directly before the mac. The mac
            // avoids only that one, so after an AND it may reuse the add's destination.
            dst = other;
        }
        unsigned int mac = DataRegister();
        while (mac == dst)
        {
            mac = DataRegister();
        }
        b.Op(EU_OPCODE_MAC, 8, R(mac, F), R(DataRegister(), F), R(DataRegister(), F));
        unsigned int copy = DataRegister();
        while (copy == mac)
        {
            copy = DataRegister();
        }
        b.Op(EU_OPCODE_MOV, 8, R(copy, F), A(0x20, F));
        dst = copy;
        break;
    }
    case KIND_MATH:
    {
        const unsigned int m = 1 + Below(12);
        b.Op(EU_OPCODE_MOV, 8, M(m, F), R(DataRegister(), F));
        b.Send(8, R(dst, F), m, 1,
               b.Descriptors().Mathbox(1, 1, kFunctions[Below(7)], {}, {}, {}, {}));
        break;
    }
    case KIND_WRITE:
    {
        const unsigned int h = kHeaders[Below(4)];
        // Offsets are multiples of 32 from 0 to 224, the same eight that KIND_READ draws from, so
        // reads often meet earlier writes.
        Header(b, h, 32 * Below(8));
        // The data must sit right after the header. The gaps of three in kHeaders keep h + 1 from
        // being another header's register.
        b.Op(EU_OPCODE_MOV, 8, M(h + 1, UD), R(DataRegister(), UD));
        b.Send(8, Null(UD), h, 5,
               b.Descriptors().DataPortWrite(2, 0, true, false, false,
                                             EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, 2, 3));
        // A write changes no data register, so the next chain may start with any of them.
        dst = 0;
        break;
    }
    case KIND_READ:
    {
        const unsigned int h = kHeaders[Below(4)];
        Header(b, h, 32 * Below(8));
        b.Send(8, R(dst, UD), h, 4,
               b.Descriptors().DataPortRead(1, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK,
                                            2, false, {}, 3));
        break;
    }
    default:
        break;
    }
    m_LastDestination = dst;
}

// The count is checked only between patterns, so up to three extra instructions can appear: with
// 23 of 24 done, a four-instruction write ends at 27. State carries over, so a second call
// continues the sequence.
void RandomBlocks::Append(CEUImageBuilder& b, unsigned int count)
{
    const unsigned int end = b.Count() + count;
    while (b.Count() < end)
    {
        Emit(b, Below(KIND_COUNT));
    }
}

void RandomBlocks::LoadState(CEUInterpreter& eu) const
{
    // A separate generator derived from the stored seed keeps the values independent of how much
    // code was appended, and repeated calls load the same registers.
    RandomBlocks values(m_Seed ^ 0x5EED5EEDu);
    for (unsigned int r = 0; r < 64; ++r)
    {
        // A draw of 0 gives -7.875, 31 gives -0.125, 32 gives 0.125 and 63 gives 7.875.
        std::vector<float> row;
        for (unsigned int d = 0; d < 8; ++d)
        {
            // Quarter steps between -8 and 8, never 0.
            row.push_back((float(values.Below(64)) - 32.0f) / 4.0f + 0.125f);
        }
        eu.SetGRF<float>(r, 0, row);
    }
    eu.SetScratchSize(kScratchBytes);
}
} // namespace gfxtest
