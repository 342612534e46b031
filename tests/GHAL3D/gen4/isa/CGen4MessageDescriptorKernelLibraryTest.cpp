// Tests of the SEND message descriptors: one table of cases per library class, the factory,
// and the free functions against the library operations. Expected descriptors are worked out
// by hand from the descriptor bit tables.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
// Varies just the core family, the value by which the factory chooses a class.
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

// Deletes the library at the end of the scope, also when an ASSERT returns early. Delete accepts
// the null pointer that is left if Create failed or was never reached.
struct Owned
{
    CGen4MessageDescriptorKernelLibrary* p = nullptr;
    ~Owned() { CGen4MessageDescriptorKernelLibrary::Delete(p); }
};

// A std::function lets one table mix the shared functions below with lambdas. The library is
// passed in at run time, so the same rows can be run for several core families.
typedef std::function<unsigned int(const CGen4MessageDescriptorKernelLibrary&)> Op;

struct Case
{
    const char* name;
    Op op;
    unsigned int expected;
};

// Turns a plain number into an enum value, including numbers that have no enumerator, which the
// masking and no-code cases need.
template <class E> E As(unsigned int v)
{
    return static_cast<E>(v);
}

// Raw target codes. The library writes 0 to 2 unchanged into the two bits from bit 14, while 3 has
// no code and is written as 0.
const DATA_PORT_TARGET_CACHE kTarget0 = As<DATA_PORT_TARGET_CACHE>(0);
const DATA_PORT_TARGET_CACHE kTarget1 = As<DATA_PORT_TARGET_CACHE>(1);
const DATA_PORT_TARGET_CACHE kTarget2 = As<DATA_PORT_TARGET_CACHE>(2);
const DATA_PORT_TARGET_CACHE kTarget3 = As<DATA_PORT_TARGET_CACHE>(3);

// Operations whose arguments every table shares.
unsigned int MathboxExample(const CGen4MessageDescriptorKernelLibrary& l)
{
    // The low byte is the same for all classes: function 3 in the low bits, precision 1 at bit 5
    // and data type 1 at bit 7, so 0x03 + 0x20 + 0x80 = 0xA3. The two lengths, 2 and 1, move with
    // the class.
    return l.Mathbox(2, 1, As<EU_MATHBOX_FUNCTION>(3), As<EU_MATHBOX_INTEGER_TYPE>(0),
                     As<EU_MATHBOX_PRECISION>(1), As<EU_MATHBOX_SATURATE_CONTROL>(0),
                     As<EU_MATHBOX_DATA_TYPE>(1));
}

unsigned int MathboxMasked(const CGen4MessageDescriptorKernelLibrary& l)
{
    // The length field has four bits, so 16 leaves 0 there. The low byte is 1 for the function,
    // 0x10 for signed and 0x40 for saturate, together 0x51.
    return l.Mathbox(16, 1, EU_MATHBOX_FUNCTION_INV, EU_MATHBOX_INTEGER_TYPE_SIGNED,
                     EU_MATHBOX_PRECISION_FULL, EU_MATHBOX_SATURATE_CONTROL_SATURATE,
                     EU_MATHBOX_DATA_TYPE_DEFAULT);
}

unsigned int WriteExample(const CGen4MessageDescriptorKernelLibrary& l)
{
    // The low half is 0x8000 for the flag at bit 15, type 3 at bit 12, 0x0A at bit 8 and 5 at bit
    // 0, which makes 0xBA05 in all three tables. The end-of-thread flag goes to bit 31.
    return l.DataPortWrite(3, 0, true, true, true, As<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(3), 0x0A, 5);
}

unsigned int FirstSamplerExample(const CGen4MessageDescriptorKernelLibrary& l, unsigned int type)
{
    // The type is a parameter because its field differs: two bits from bit 14 on core family 3,
    // next to the return format at bit 12, and four bits from bit 12 on families 4 and 6, where
    // the format has no room.
    return l.Sampler(2, 4, As<EU_SAMPLER_MESSAGE_TYPE>(type), As<EU_SAMPLER_RETURN_FORMAT>(2), 5,
                     9);
}

unsigned int LaterSamplerExample(const CGen4MessageDescriptorKernelLibrary& l)
{
    // On core family 7 this packs to 3 << 25, 4 << 20, the header flag at bit 19, SIMD mode 2 at
    // bit 16, type 0xC at bit 12, 0xF at bit 8 and 0x10, giving 0x064ACF10. The other classes
    // answer 0.
    return l.Sampler(3, 4, true, As<G6HDL::EU_SAMPLER_SIMD_MODE>(2),
                     As<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(0xC), 0xF, 0x10);
}

unsigned int UrbExample(const CGen4MessageDescriptorKernelLibrary& l)
{
    // Offset 0x45 masks to 5; opcode 1 is the FF-sync opcode.
    return l.UrbWrite(4, 1, 0x45, true, true, false, true, As<EU_URB_SWIZZLE_CONTROL>(1),
                      EU_URB_OPCODE_FF_SYNC);
}

unsigned int SamplerGen6Example(const CGen4MessageDescriptorKernelLibrary& l)
{
    // The same arguments as the form above, through the separate hook, which answers 0 in all
    // three classes.
    return l.SamplerGen6(3, 4, true, As<EU_GEN6_SAMPLER_SIMD_MODE>(2),
                         As<EU_GEN6_SAMPLER_MESSAGE_TYPE>(0xC), 0xF, 0x10);
}

void RunTable(unsigned int family, const Case* cases, size_t count)
{
    // A fresh library for the run of one table. The ASSERT below leaves just this helper, so the
    // calling test goes on.
    Owned l;
    ASSERT_EQ(CGen4MessageDescriptorKernelLibrary::Create(Family(family), l.p), 1u);
    for (size_t i = 0; i < count; ++i)
    {
        // The operation runs a second time for the message, which does no harm as it only computes
        // a value from a const library.
        EXPECT_EQ(cases[i].op(*l.p), cases[i].expected)
            << cases[i].name << ": 0x" << std::hex << cases[i].op(*l.p);
    }
}
} // namespace

TEST(MessageDescriptorTest, Gen4_0)
{
    // In this layout the response length starts at bit 16 and the message length at bit 20, four
    // bits each. The write example shows it: 3 << 20 is the 0x00300000 in 0x8530BA05. An operation
    // this class does not have answers 0, which the sampler and FF-sync rows check.
    const Case cases[] = {
        {"mathbox", MathboxExample, 0x012100A3},
        {"mathbox, message length 16 masked to 0", MathboxMasked, 0x01010051},
        {"read, type 5 written as 1, control 4 bits",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         {
             // Each field is cut to its width. Type 5 in two bits is 1, giving 0x1000; 0x1F in
             // four bits is 0xF, giving 0xF00; 0x1FF in eight bits is 0xFF. With target 2 as
             // 0x8000 the low half is 0x9FFF.
             return l.DataPortRead(1, 2, false, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(5), 0x1F, true,
                                   kTarget2, 0x1FF);
         },
         0x04129FFF},
        {"read, target cache without a code",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         {
             // Target 3 would fill both bits from bit 14. The library writes 0 instead, so the low
             // half stays empty.
             return l.DataPortRead(1, 1, false, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 0,
                                   false, kTarget3, 0);
         },
         0x04110000},
        {"write", WriteExample, 0x8530BA05},
        {"sampler, first form",
         [](const CGen4MessageDescriptorKernelLibrary& l) { return FirstSamplerExample(l, 3); },
         0x0224E509},
        {"sampler, core-family-7 form", LaterSamplerExample, 0},
        {"sampler, later-generation hook", SamplerGen6Example, 0},
        {"URB write ignores the opcode", UrbExample, 0x8641A450},
        {"FF sync",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         { return l.FFSync(1, 1, true, EU_URB_OPCODE_FF_SYNC); },
         0},
    };
    RunTable(3, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(MessageDescriptorTest, Gen4_5)
{
    // The lengths stand where core family 3 has them; the read and sampler type fields are what
    // changes. The read type is now a looked-up code in three bits from bit 11, which leaves three
    // bits for the control.
    const Case cases[] = {
        {"mathbox", MathboxExample, 0x012100A3},
        {"mathbox, message length 16 masked to 0", MathboxMasked, 0x01010051},
        {"read, type 5 coded as 3, control 3 bits",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         {
             // Type 5 has code 3, so 3 << 11 is 0x1800. The control 0xF is cut to 7, giving 0x700,
             // and target 1 adds 0x4000, so the low half is 0x5F07.
             return l.DataPortRead(1, 2, false, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(5), 0xF, false,
                                   kTarget1, 7);
         },
         0x04125F07},
        {"read, every type code",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         {
             // Collects the eight codes into one number, four bits per type with type 0 lowest.
             // Read from the right, 0x00316420 says that types 0 to 5 have the codes 0, 2, 4, 6, 1
             // and 3.
             unsigned int codes = 0;
             for (unsigned int t = 0; t < 8; ++t)
             {
                 const unsigned int d = l.DataPortRead(
                     0, 0, false, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(t), 0, false, kTarget0, 0);
                 // Takes the three type bits out of the descriptor and moves them to this type's
                 // digit; type 4, for instance, goes to bit 16.
                 codes |= ((d >> 11) & 7) << (4 * t);
             }
             return codes; // types 6 and 7 have no code
         },
         0x00316420},
        {"write", WriteExample, 0x8530BA05},
        {"sampler, first form, 4-bit type, no return format",
         [](const CGen4MessageDescriptorKernelLibrary& l) { return FirstSamplerExample(l, 0xB); },
         0x0224B509},
        {"sampler, core-family-7 form", LaterSamplerExample, 0},
        {"sampler, later-generation hook", SamplerGen6Example, 0},
        {"URB write ignores the opcode", UrbExample, 0x8641A450},
        {"FF sync",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         { return l.FFSync(1, 1, true, EU_URB_OPCODE_FF_SYNC); },
         0},
    };
    RunTable(4, cases, sizeof(cases) / sizeof(cases[0]));
    // Core families 4 and 6 share one class, so the same table must hold for both.
    RunTable(6, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(MessageDescriptorTest, Gen5_75)
{
    // Here the message length moves up to bit 25 and the response length to bit 20, which frees
    // bit 19 for the header flag. In the mathbox row 2 << 25 is 0x04000000 and 1 << 20 is
    // 0x00100000, and bit 19 stays clear.
    const Case cases[] = {
        {"mathbox, no header", MathboxExample, 0x041000A3},
        {"mathbox, message length 16 masked to 0", MathboxMasked, 0x00100051},
        {"read",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         {
             // Bit 19 is set although the third argument is false: 0x00280000 is response length 2
             // plus the header flag. The read does not take the flag from its caller.
             return l.DataPortRead(1, 2, false, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(3), 5, false,
                                   kTarget1, 7);
         },
         0x02287507},
        {"read, lengths masked",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         {
             // 16 in the four-bit message length leaves 0, and 0x21 in the five-bit response
             // length leaves 1. What remains is 1 << 20, the header flag and target 2 at bit 14.
             return l.DataPortRead(16, 0x21, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 0,
                                   true, kTarget2, 0);
         },
         0x00188000},
        {"write", WriteExample, 0x8608BA05},
        {"sampler, first form",
         [](const CGen4MessageDescriptorKernelLibrary& l) { return FirstSamplerExample(l, 3); }, 0},
        {"sampler, core-family-7 form", LaterSamplerExample, 0x064ACF10},
        {"sampler, core-family-7 form without header",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         {
             // For the sampler the header flag does follow the argument: false leaves bit 19
             // clear, and just the two lengths of 1 remain.
             return l.Sampler(1, 1, false, As<G6HDL::EU_SAMPLER_SIMD_MODE>(0),
                              As<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(0), 0, 0);
         },
         0x02100000},
        {"sampler, later-generation hook", SamplerGen6Example, 0},
        {"URB write with its opcode", UrbExample, 0x8818A451},
        {"FF sync that continues",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         { return l.FFSync(1, 1, true, EU_URB_OPCODE_FF_SYNC); },
         0x02182001},
        {"FF sync that ends",
         [](const CGen4MessageDescriptorKernelLibrary& l)
         { return l.FFSync(1, 0, false, EU_URB_OPCODE_FF_SYNC); },
         0x02080001},
    };
    RunTable(7, cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(MessageDescriptorTest, FactoryChoosesTheClassByCoreFamily)
{
    // Runs past the supported families on both sides and through the gap at 5, so an accidental
    // default in the choice would show.
    for (unsigned int family = 0; family <= 9; ++family)
    {
        // A non-null start value proves that a refused Create writes null to the output itself. It
        // is never dereferenced, because Create replaces it or the loop moves on.
        CGen4MessageDescriptorKernelLibrary* l =
            reinterpret_cast<CGen4MessageDescriptorKernelLibrary*>(1);
        const RETVAL r = CGen4MessageDescriptorKernelLibrary::Create(Family(family), l);
        if (family != 3 && family != 4 && family != 6 && family != 7)
        {
            EXPECT_EQ(r, 2u) << family;
            EXPECT_EQ(l, nullptr);
            continue;
        }
        ASSERT_EQ(r, 1u) << family;
        // Every library is cast to all three classes and just the one for its family may succeed.
        // This also requires that none of the three derives from another, or a second cast would
        // succeed too.
        EXPECT_EQ(dynamic_cast<CGen4_0MessageDescriptorKernelLibrary*>(l) != nullptr, family == 3);
        EXPECT_EQ(dynamic_cast<CGen4_5MessageDescriptorKernelLibrary*>(l) != nullptr,
                  family == 4 || family == 6);
        EXPECT_EQ(dynamic_cast<CGen5_75MessageDescriptorKernelLibrary*>(l) != nullptr, family == 7);
        // Create hands over one reference that the caller owns, so no Acquire is needed before
        // Delete.
        EXPECT_EQ(l->GetRefCount(), 1u);
        EXPECT_EQ(l->Initialize(), 1u);
        CGen4MessageDescriptorKernelLibrary::Delete(l);
        // Delete takes the pointer by reference and clears it, so a later Delete of the same
        // variable finds null.
        EXPECT_EQ(l, nullptr);
    }
    // Family 6 is left out because it builds the same class as family 4.
    for (unsigned int family : {3u, 4u, 7u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4MessageDescriptorKernelLibrary* l = nullptr;
                p.Arm();
                const RETVAL r = CGen4MessageDescriptorKernelLibrary::Create(Family(family), l);
                if (p.Disarm())
                {
                    EXPECT_EQ(r, 8u);
                    EXPECT_EQ(l, nullptr);
                }
                else
                {
                    EXPECT_EQ(r, 1u);
                }
                // Runs on both outcomes: it frees the library after a success and has nothing to
                // do with the null left by a failure.
                CGen4MessageDescriptorKernelLibrary::Delete(l);
            });
    }
}

TEST(MessageDescriptorTest, FreeFunctionsPackLikeTheLibrary)
{
    // One library for each class, kept for the whole sweep; the operations are const and carry
    // nothing from one pass to the next.
    Owned gen4_0, gen4_5, gen5_75;
    ASSERT_EQ(CGen4MessageDescriptorKernelLibrary::Create(Family(3), gen4_0.p), 1u);
    ASSERT_EQ(CGen4MessageDescriptorKernelLibrary::Create(Family(4), gen4_5.p), 1u);
    ASSERT_EQ(CGen4MessageDescriptorKernelLibrary::Create(Family(7), gen5_75.p), 1u);

    // A small sweep of argument values, each masked by its field.
    const unsigned int values[] = {0, 1, 2, 3, 5, 7, 15, 16, 0x21, 0x1FF};
    for (unsigned int a : values)
    {
        for (unsigned int b : values)
        {
            const auto f = As<EU_MATHBOX_FUNCTION>(a);
            const auto i = As<EU_MATHBOX_INTEGER_TYPE>(b);
            // Shifting and combining a and b gives the small fields values that differ from their
            // neighbours. For a = 3 and b = 1 the precision is 1, the saturate control 0 and the
            // data type 2, so swapped arguments would show.
            const auto pr = As<EU_MATHBOX_PRECISION>(a >> 1);
            const auto s = As<EU_MATHBOX_SATURATE_CONTROL>(b >> 1);
            const auto d = As<EU_MATHBOX_DATA_TYPE>(a ^ b);
            EXPECT_EQ(MathboxMessageDescriptor(a, b, f, i, pr, s, d),
                      gen4_0.p->Mathbox(a, b, f, i, pr, s, d));
            EXPECT_EQ(MathboxMessageDescriptorGen5_75(a, b, f, i, pr, s, d),
                      gen5_75.p->Mathbox(a, b, f, i, pr, s, d));

            const auto rt = As<EU_DATA_PORT_READ_MESSAGE_TYPE>(b);
            // Keeps the target to 0, 1 or 2, for example 5 % 3 = 2. With 3 the two sides would
            // differ, as the free function writes it unchanged.
            const unsigned int target = a % 3; // the codes the library maps one to one
            // The library's two extra bools have no counterpart in the free function, so equal
            // results show that the values given here do not enter the descriptor.
            EXPECT_EQ(DataPortReadMessageDescriptorGen4_0(
                          a, b, rt, a, As<EU_DATA_PORT_READ_TARGET_CACHE>(target), b),
                      gen4_0.p->DataPortRead(a, b, true, rt, a, true,
                                             As<DATA_PORT_TARGET_CACHE>(target), b));
            EXPECT_EQ(DataPortReadMessageDescriptorGen4_5(
                          a, b, rt, a, As<EU_DATA_PORT_READ_TARGET_CACHE>(target), b),
                      gen4_5.p->DataPortRead(a, b, false, rt, a, false,
                                             As<DATA_PORT_TARGET_CACHE>(target), b));
            EXPECT_EQ(DataPortReadMessageDescriptorGen5_75(
                          a, b, rt, a, As<EU_DATA_PORT_READ_TARGET_CACHE>(target), b),
                      gen5_75.p->DataPortRead(a, b, true, rt, a, false,
                                              As<DATA_PORT_TARGET_CACHE>(target), b));

            const auto wt = As<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(a);
            // Two flags from the low bits of a and b. As the values are both odd and even, all
            // four combinations occur.
            const bool b15 = (a & 1) != 0;
            const bool eot = (b & 1) != 0;
            EXPECT_EQ(DataPortWriteMessageDescriptorGen4_0(a, b, b15, eot, wt, b, a),
                      gen4_0.p->DataPortWrite(a, b, true, b15, eot, wt, b, a));
            EXPECT_EQ(DataPortWriteMessageDescriptorGen4_5(a, b, b15, eot, wt, b, a),
                      gen4_5.p->DataPortWrite(a, b, false, b15, eot, wt, b, a));
            EXPECT_EQ(DataPortWriteMessageDescriptorGen5_75(a, b, b15, eot, wt, b, a),
                      gen5_75.p->DataPortWrite(a, b, true, b15, eot, wt, b, a));

            const auto st = As<EU_SAMPLER_MESSAGE_TYPE>(a);
            const auto fmt = As<EU_SAMPLER_RETURN_FORMAT>(b);
            EXPECT_EQ(SamplerMessageDescriptorGen4_0(a, b, st, fmt, a, b),
                      gen4_0.p->Sampler(a, b, st, fmt, a, b));
            // This free function takes no return format, yet the library call gets one: it must be
            // dropped without touching the type field.
            EXPECT_EQ(SamplerMessageDescriptorGen4_5(a, b, st, a, b),
                      gen4_5.p->Sampler(a, b, st, fmt, a, b));
            const auto simd = As<G6HDL::EU_SAMPLER_SIMD_MODE>(b);
            const auto t6 = As<G6HDL::EU_SAMPLER_MESSAGE_TYPE>(a);
            EXPECT_EQ(G6HDL::SamplerMessageDescriptorGen5_75(a, b, eot, simd, t6, b, a),
                      gen5_75.p->Sampler(a, b, eot, simd, t6, b, a));
            // Compared with the library's Sampler and not its SamplerGen6, because that hook
            // answers 0 on this class while this free function packs the core-family-7 layout.
            EXPECT_EQ(SamplerMessageDescriptorGen6(a, b, eot, As<EU_GEN6_SAMPLER_SIMD_MODE>(b),
                                                   As<EU_GEN6_SAMPLER_MESSAGE_TYPE>(a), b, a),
                      gen5_75.p->Sampler(a, b, eot, simd, t6, b, a));

            const auto sw = As<EU_URB_SWIZZLE_CONTROL>(b);
            const auto op = As<EU_URB_OPCODE>(a);
            // The four flags are the two values and their negations, so two of them are set in
            // every pass and their positions change with a and b.
            EXPECT_EQ(UrbWriteMessageDescriptorGen4_0(a, b, a, eot, b15, !eot, !b15, sw, op),
                      gen4_0.p->UrbWrite(a, b, a, eot, b15, !eot, !b15, sw, op));
            EXPECT_EQ(UrbWriteMessageDescriptorGen4_5(a, b, a, eot, b15, !eot, !b15, sw, op),
                      gen4_5.p->UrbWrite(a, b, a, eot, b15, !eot, !b15, sw, op));
            EXPECT_EQ(UrbWriteMessageDescriptorGen5_75(a, b, a, eot, b15, !eot, !b15, sw, op),
                      gen5_75.p->UrbWrite(a, b, a, eot, b15, !eot, !b15, sw, op));
            // The free function takes a number where the library takes a bool. 3 and 2 differ just
            // in bit 0, so a stray bit 1 that leaked into the descriptor would break the equality.
            EXPECT_EQ(FFSyncMessageDescriptorGen5_75(a, b, b15 ? 3u : 2u, op),
                      gen5_75.p->FFSync(a, b, b15, op));
        }
    }
}

TEST(MessageDescriptorTest, FreeFunctionsOnly)
{
    struct FreeCase
    {
        const char* name;
        unsigned int value;
        unsigned int expected;
    };
    // The cache functions look up their type codes. For the data cache type 6 becomes 5, and 5 <<
    // 13 is the 0xA000 in 0xBF03. Render cache writes use a four-bit code: type 7 becomes 15,
    // giving 0x1E000, and type 0 becomes 8, giving 0x10000. That keeps type 0 apart from a type
    // without a code, which writes 0.
    const FreeCase cases[] = {
        // The free read function writes the target as it stands; the library maps 3 to 0.
        {"read target 3",
         DataPortReadMessageDescriptorGen4_0(1, 1, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 0,
                                             As<EU_DATA_PORT_READ_TARGET_CACHE>(3), 0),
         0x0411C000},
        {"FF sync uses bit 0 of b13",
         FFSyncMessageDescriptorGen5_75(1, 1, 2, EU_URB_OPCODE_FF_SYNC), 0x02180001},
        {"data cache",
         DataPortDataCacheMessageDescriptorGen6_0(2, 1, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(6), 0x1F,
                                                  3),
         0x0418BF03},
        {"sampler cache",
         DataPortSamplerCacheMessageDescriptorGen6_0(2, 1, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(6),
                                                     0x1F, 3),
         0x0418BF03},
        {"data cache, type without a code",
         DataPortDataCacheMessageDescriptorGen6_0(2, 1, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(7), 0,
                                                  0),
         0x04180000},
        {"render cache read",
         DataPortRenderCacheReadMessageDescriptorGen6_0(
             1, 4, true, true, true, As<EU_DATA_PORT_READ_MESSAGE_TYPE>(5), 2, 0),
         0x824A2200},
        {"render cache write",
         DataPortRenderCacheWriteMessageDescriptorGen6_0(
             5, 0, false, false, false, As<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(7), 0x21, 0xAB),
         0x0A01E1AB},
        {"render cache write, type without a code",
         DataPortRenderCacheWriteMessageDescriptorGen6_0(
             0, 0, false, false, false, As<EU_DATA_PORT_WRITE_MESSAGE_TYPE>(8), 0, 0),
         0},
        {"render cache write, type 0",
         DataPortRenderCacheWriteMessageDescriptorGen6_0(
             0, 0, true, false, false, EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK, 0, 0),
         0x00090000},
    };
    for (const FreeCase& c : cases)
    {
        EXPECT_EQ(c.value, c.expected) << c.name << ": 0x" << std::hex << c.value;
    }
}
