// Tests of the scheduler's send descriptors: the two layouts, FF sync, the message mask's wrap,
// a word of 0, descriptors made by the driver's descriptor library for each shared function
// on families 6 and 7 decoded from real sends, send latencies and the indirect mark, the a0.0
// descriptor, an allocation failure, and the interference tests over decoded operands.
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/scheduler/SendMsgDescriptor.h"
#include "SchedulerTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// Holds the descriptors a test makes so that each is given back once. The pool is declared first
// because the member after it is built from it, and C++ builds members in the order they are
// declared.
struct Pooled
{
    CISPoolAllocator pool;
    CMemStatsEn<> stats{pool};

    // A descriptor the test owns through the holder's destructor.
    SendMsgDescriptor* Make(uint32_t word, uint32_t m0, const uint16_t* extended)
    {
        SendMsgDescriptor* d = nullptr;
        // EXPECT rather than ASSERT, since an ASSERT returns from its function without a value and
        // would not compile in one that returns a pointer. A result of 1 is success throughout
        // these tests.
        EXPECT_EQ(SendMsgDescriptor::Create(pool, word, m0, extended, d), 1u);
        made.push_back(d);
        return d;
    }
    // A destructor's body runs before the members are destroyed, so the pool is still alive while
    // the descriptors are deleted.
    ~Pooled()
    {
        for (SendMsgDescriptor*& d : made)
        {
            SendMsgDescriptor::Delete(d);
        }
    }
    std::vector<SendMsgDescriptor*> made;
};

// Builds the extended word of the later layout: the function in the low bits and end of thread in
// bit 5, so Extended(2, true) is 0x22. The function is not masked, so a value of 32 or more would
// spill into the end of thread bits.
uint16_t Extended(uint32_t function, bool eot)
{
    return uint16_t(function | (eot ? 0x20 : 0));
}
} // namespace

TEST(SendMsgDescriptorTest, EarlierAndLaterLayouts)
{
    Pooled p;
    // Function 2 in 27:24, message length 2 in 23:20, response length 1 in 19:16, from m1.
    const SendMsgDescriptor* early = p.Make((2u << 24) | (2u << 20) | (1u << 16), 1, nullptr);
    EXPECT_TRUE(early->IsValid());
    EXPECT_EQ(early->GetFunction(), 2u);
    EXPECT_EQ(early->GetRspLength(), 1u);
    EXPECT_EQ(early->GetMsgLength(), 2u);
    EXPECT_FALSE(early->IsEOT());
    EXPECT_FALSE(early->IsFFSync());
    // The message mask is absolute: two registers from m1 are ((1 << 2) - 1) << 1 = 0x6. The
    // response mask counts from the destination register instead, which Create is not told, so one
    // register is bit 0 wherever it lands.
    EXPECT_EQ(early->GetFootprint().m_MessageMask, 0x00000006u);
    EXPECT_EQ(early->GetFootprint().m_ResponseMask, 0x00000001u);
    EXPECT_TRUE(p.Make((1u << 31) | (1u << 20), 0, nullptr)->IsEOT()) << "bit 31";

    // Message length 3 in 28:25, response length 4 in 24:20; function 2 and end of thread in
    // the extended word.
    const uint16_t x = Extended(2, true);
    const SendMsgDescriptor* late = p.Make((3u << 25) | (4u << 20), 2, &x);
    EXPECT_TRUE(late->IsValid());
    EXPECT_EQ(late->GetFunction(), 2u);
    EXPECT_EQ(late->GetRspLength(), 4u);
    EXPECT_EQ(late->GetMsgLength(), 3u);
    EXPECT_TRUE(late->IsEOT());
    EXPECT_FALSE(late->IsFFSync());
    // Three registers from m2 set bits 2, 3 and 4, which is 0x1C; four response registers give
    // 0xF.
    EXPECT_EQ(late->GetFootprint().m_MessageMask, 0x1Cu);
    EXPECT_EQ(late->GetFootprint().m_ResponseMask, 0xFu);
    // 0x102 has bit 5 clear and bit 8 set, so a decoder that looked at bit 5 alone would fail
    // here.
    const uint16_t high = uint16_t(2 | 0x100);
    EXPECT_TRUE(p.Make(1u << 25, 0, &high)->IsEOT()) << "any bit from 5 up";
    const uint16_t bit4 = uint16_t(2 | 0x10);
    EXPECT_FALSE(p.Make(1u << 25, 0, &bit4)->IsEOT()) << "bit 4 is unused";
    // The extended word is 0x12; reading the function as 2 and not 18 shows that only the low four
    // bits count.
    EXPECT_EQ(p.Make(1u << 25, 0, &bit4)->GetFunction(), 2u);
    // These limits do not bound the decoding: the interference tests below build responses of 11
    // and 31 registers, and their masks are honoured past bit 8.
    EXPECT_EQ(SendMsgDescriptor::MaxResponseLength(), 8u);
    EXPECT_EQ(SendMsgDescriptor::MaxMessageLength(), 15u);
}

TEST(SendMsgDescriptorTest, FFSyncAndTheMessageMaskWrap)
{
    Pooled p;
    const uint16_t urb = Extended(6, false);
    const uint16_t dataPortWrite = Extended(5, false);
    // FF sync takes three things together: the later layout, function 6 and bit 0 of the
    // descriptor word. Each of the next three checks takes away one of them.
    EXPECT_TRUE(p.Make((1u << 25) | 1, 0, &urb)->IsFFSync());
    EXPECT_FALSE(p.Make(1u << 25, 0, &urb)->IsFFSync()) << "bit 0 clear";
    EXPECT_FALSE(p.Make((1u << 25) | 1, 0, &dataPortWrite)->IsFFSync()) << "function 5";
    // The word has function 6 in bits 27:24 and bit 0 set, so the missing extended word is all
    // that makes the answer false.
    EXPECT_FALSE(p.Make((6u << 24) | (1u << 20) | 1, 0, nullptr)->IsFFSync())
        << "never in the earlier layout";

    // Four registers from m30 would need bits 30 to 33. A plain 32-bit shift of 0xF by 30 gives
    // 0xC0000000 and loses the last two; the mask has to rotate so that they come back as bits 0
    // and 1.
    const SendMsgDescriptor* wrap = p.Make(4u << 25, 30, &urb);
    EXPECT_EQ(wrap->GetFootprint().m_MessageMask, 0xC0000003u) << "bits 30, 31, 0 and 1";
}

TEST(SendMsgDescriptorTest, AWordOfZeroIsNotValid)
{
    Pooled p;
    const uint16_t x = Extended(2, false);
    // A null pointer picks the earlier layout and &x the later one. The cast is needed because the
    // braced list must deduce a single element type, and a bare nullptr has a type of its own.
    for (const uint16_t* extended : {static_cast<const uint16_t*>(nullptr), &x})
    {
        const SendMsgDescriptor* d = p.Make(0, 3, extended);
        EXPECT_FALSE(d->IsValid());
        // Function 12 stands for no known function, and it is the answer even when the extended
        // word names function 2. The lengths are all ones rather than 0, so a caller must ask
        // IsValid before it counts with them.
        EXPECT_EQ(d->GetFunction(), 12u);
        EXPECT_EQ(d->GetRspLength(), 0xFFFFFFFFu);
        EXPECT_EQ(d->GetMsgLength(), 0xFFFFFFFFu);
        EXPECT_FALSE(d->IsEOT());
        EXPECT_EQ(d->GetFootprint().m_MessageMask, 0u);
        EXPECT_EQ(d->GetFootprint().m_ResponseMask, 0u);
    }

    // A send whose immediate descriptor is 0 is marked indirect and has empty ranges.
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    b.Send(8, R(20, UD), 1, 2, 0);
    const CInstInfo* send = f.Decode(b.Last());
    EXPECT_EQ(f.LastResult(), 1u);
    EXPECT_TRUE(send->IsIndirect());
    EXPECT_FALSE(send->GetMsgDesc()->IsValid());
    // The instruction names r20 and m1, yet both ranges are empty: the all-ones lengths must not
    // reach the iterators as register counts.
    EXPECT_EQ(send->GetOperandInfo(OPND_DST).GetRegIterator().GetRemaining(), 0u);
    EXPECT_EQ(send->GetOperandInfo(OPND_MSG).GetRegIterator().GetRemaining(), 0u);
}

namespace
{
// One send made through the family's descriptor library, and what it must decode to.
struct SLibrarySend
{
    const char* name;
    unsigned int family;
    unsigned int function;
    // Called only inside the test loop, because the library it needs belongs to the builder made
    // for the row's family.
    std::function<uint32_t(const CGen4MessageDescriptorKernelLibrary&)> descriptor;
    uint32_t messageLength, responseLength;
    bool eot, ffSync;
    // The expected latency follows the function and is the same on both families: 75 for function
    // 1, 200 for 2 and 4, 2 for 5 and 50 for 6.
    uint32_t latency;
};

// In each row the first two arguments of the library call are the message and response lengths,
// and the numbers after the lambda repeat them as the expected values. Change both together. The
// FF sync row shares function 6 with the URB writes, so its ffSync flag has to come from the
// descriptor word.
const SLibrarySend kLibrarySends[] = {
    {"math box", 6, 1,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     { return l.Mathbox(2, 1, EU_MATHBOX_FUNCTION_INV, {}, {}, {}, {}); },
     2, 1, false, false, 75},
    {"sampler", 6, 2,
     [](const CGen4MessageDescriptorKernelLibrary& l) { return l.Sampler(5, 4, {}, {}, 1, 2); }, 5,
     4, false, false, 200},
    {"data-port read", 6, 4,
     [](const CGen4MessageDescriptorKernelLibrary& l) {
         return l.DataPortRead(1, 2, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 0, false, {},
                               3);
     },
     1, 2, false, false, 200},
    {"data-port write", 6, 5,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     { return l.DataPortWrite(6, 0, true, false, true, {}, 4, 0); },
     6, 0, true, false, 2},
    {"URB write", 6, 6,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     { return l.UrbWrite(3, 0, 0, true, false, false, false, {}, EU_URB_OPCODE_WRITE); },
     3, 0, true, false, 50},
    {"math box", 7, 1,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     { return l.Mathbox(2, 2, EU_MATHBOX_FUNCTION_SQRT, {}, {}, {}, {}); },
     2, 2, false, false, 75},
    {"sampler", 7, 2,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     {
         // The enum values are spelled with their types because a bare {} can convert to many
         // parameter types and gives overload resolution little to choose by.
         return l.Sampler(3, 8, true, G6HDL::EU_SAMPLER_SIMD_MODE{},
                          G6HDL::EU_SAMPLER_MESSAGE_TYPE{}, 1, 2);
     },
     3, 8, false, false, 200},
    {"data-port read", 7, 4,
     [](const CGen4MessageDescriptorKernelLibrary& l) {
         return l.DataPortRead(1, 1, true, EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK, 0, false, {},
                               3);
     },
     1, 1, false, false, 200},
    {"data-port write with end of thread", 7, 5,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     { return l.DataPortWrite(10, 0, true, false, true, {}, 4, 0); },
     10, 0, true, false, 2},
    {"URB write", 7, 6,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     { return l.UrbWrite(9, 0, 0, false, false, false, false, {}, EU_URB_OPCODE_WRITE); },
     9, 0, false, false, 50},
    {"FF sync", 7, 6,
     [](const CGen4MessageDescriptorKernelLibrary& l)
     { return l.FFSync(1, 1, false, EU_URB_OPCODE_FF_SYNC); },
     1, 1, false, true, 50},
};
} // namespace

TEST(SendMsgDescriptorTest, LibraryDescriptorsDecodeToWhatTheLibraryWasGiven)
{
    for (const SLibrarySend& c : kLibrarySends)
    {
        SCOPED_TRACE(std::string(c.name) + " on family " + std::to_string(c.family));
        // The fixture and the builder are tied to one family, so each row gets new ones, and
        // nothing decoded for one row is left for the next.
        SchedulerFixture f(c.family);
        CEUImageBuilder b(c.family);
        // Not 0 on purpose of the checks below: the shift in the message mask shows, and a decoder
        // that took the message register for a condition would see a condition set.
        const uint32_t m0 = 3;
        b.Send(8, R(40, UD), m0, c.function, c.descriptor(b.Descriptors()));
        const CInstInfo* send = f.Decode(b.Last());
        // A failed ASSERT leaves the whole test, so the rows after it are not run; it is used just
        // where the next lines would follow a null pointer.
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(f.LastResult(), 1u);
        const SendMsgDescriptor* d = send->GetMsgDesc();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->IsValid());
        EXPECT_EQ(d->GetFunction(), c.function);
        EXPECT_EQ(d->GetMsgLength(), c.messageLength);
        EXPECT_EQ(d->GetRspLength(), c.responseLength);
        EXPECT_EQ(d->IsEOT(), c.eot);
        EXPECT_EQ(d->IsFFSync(), c.ffSync);
        // For the sampler on family 6, 5 registers from m3 give 0x1F << 3 = 0xF8. The largest row
        // reaches m12, so this plain shift needs no wrap. A length of 0 gives an empty mask.
        const uint32_t messageMask = ((1u << c.messageLength) - 1u) << m0;
        const uint32_t responseMask = (1u << c.responseLength) - 1u;
        EXPECT_EQ(d->GetFootprint().m_MessageMask, messageMask);
        EXPECT_EQ(d->GetFootprint().m_ResponseMask, responseMask);
        EXPECT_EQ(send->GetSendLatency(), c.latency);
        EXPECT_FALSE(send->IsIndirect());
        EXPECT_FALSE(send->IsConditioned()) << "the modifier field holds the message register";

        // The operands follow: the payload from m3, the response from r40.
        const COpndInfo& msg = send->GetOperandInfo(OPND_MSG);
        EXPECT_EQ(msg.GetRegFile(), EU_REGISTER_FILE_MRF);
        EXPECT_EQ(msg.GetRegIterator(), CRegIterator(MRF, m0, 1, c.messageLength));
        EXPECT_EQ(msg.GetSendRegMask(), messageMask);
        const COpndInfo& dst = send->GetOperandInfo(OPND_DST);
        EXPECT_EQ(dst.GetRegIterator(), CRegIterator(GRF, 40, 1, c.responseLength));
        // Bit 0 here means r40, the operand's own first register, whereas bit 3 of the message
        // operand's mask means m3 itself. Code that compares two masks has to keep the two
        // conventions apart.
        EXPECT_EQ(dst.GetSendRegMask(), responseMask);
    }
}

TEST(SendMsgDescriptorTest, FunctionTwelveAndTheAddressRegisterDescriptor)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    // A valid descriptor for shared function 12 is no known message: indirect.
    b.Send(8, R(20, UD), 1, 12, 1u << 25);
    const CInstInfo* twelve = f.Decode(b.Last());
    // Being valid and being indirect are separate answers: the word is not 0, so the descriptor is
    // valid with a message length of 1, but its function is not a known one.
    EXPECT_TRUE(twelve->GetMsgDesc()->IsValid());
    EXPECT_TRUE(twelve->IsIndirect());
    EXPECT_EQ(twelve->GetSendLatency(), 200u);

    // The descriptor in a0.0: none is found without help, the word given before Initialize
    // is decoded as if it were the immediate.
    const uint32_t word = b.Descriptors().DataPortRead(2, 3, true, {}, 0, false, {}, 1);
    b.SendA0(8, R(20, UD), 1, 4);
    // A copy, so that both decodes below start from the same instruction bits and differ only in
    // the word they are given.
    const SEUInstruction viaA0 = b.Last();
    const CInstInfo* unresolved = f.Decode(viaA0);
    EXPECT_FALSE(unresolved->GetMsgDesc()->IsValid());
    EXPECT_TRUE(unresolved->IsIndirect());
    const CInstInfo* resolved = f.Decode(viaA0, word);
    EXPECT_EQ(resolved->GetDescriptorWord(), word);
    // ASSERT, because the length checks would only report all ones for a descriptor that is not
    // valid.
    ASSERT_TRUE(resolved->GetMsgDesc()->IsValid());
    EXPECT_EQ(resolved->GetMsgDesc()->GetMsgLength(), 2u);
    EXPECT_EQ(resolved->GetMsgDesc()->GetRspLength(), 3u);
    // The word from a0.0 holds lengths but no function in this layout; the 4 comes from the send
    // instruction itself.
    EXPECT_EQ(resolved->GetMsgDesc()->GetFunction(), 4u);
    EXPECT_FALSE(resolved->IsIndirect());
    EXPECT_EQ(resolved->GetOperandInfo(OPND_DST).GetRegIterator(), CRegIterator(GRF, 20, 1, 3));
}

TEST(SendMsgDescriptorTest, ADescriptorThatCannotBeAllocatedLeavesTheSendUndecoded)
{
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            SchedulerFixture f(7);
            CEUImageBuilder b(7);
            b.Send(8, R(20, UD), 1, 2,
                   b.Descriptors().DataPortRead(2, 3, true, {}, 0, false, {}, 1));
            CInstInfo* info = nullptr;
            // Created before the failure is armed, so that only allocations made by Initialize can
            // fail. The lambda returns void, so a failed ASSERT leaves just this round.
            ASSERT_EQ(CInstInfo::Create(f.pool, f.Keep(b.Last()), *f.graph, info), 1u);
            // Without this the pool could serve the descriptor from the chunk it already has, no
            // new memory would be asked for, and there would be nothing to fail.
            gfxtest::UseUpChunk(f.pool, sizeof(SendMsgDescriptor));
            point.Arm();
            const RETVAL result = info->Initialize();
            // Disarmed before the checks, so that whatever they allocate is not affected. True
            // means that a failure did happen in this round.
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_TRUE(info->IsIndirect());
                // Null, unlike a send with a word of 0, which has a descriptor that answers not
                // valid. Code that handles sends whose Initialize failed must test the pointer
                // first.
                EXPECT_EQ(info->GetMsgDesc(), nullptr);
                for (unsigned int s = 0; s < kOperandSlotCount; ++s)
                {
                    EXPECT_FALSE(info->GetOperandInfo(OpndRegType(s)).IsInUse()) << s;
                }
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            // Deleted on both paths: an instruction that failed to initialize must still be fit to
            // delete, and this has to happen while the fixture's pool exists.
            CInstInfo::Delete(info);
        });
    // Guards against an empty pass: if no allocation had been failed, the checks in the failure
    // branch would never have run.
    EXPECT_GE(failures, 1u) << "an allocation was failed";
}

// ----- interference tests -----

namespace
{
// Decoded instructions whose operands the interference cases compare.
struct Interference : SchedulerFixture
{
    CEUImageBuilder b{7};

    // The tests keep several of these pointers at once and compare their operands, so a decoded
    // instruction must outlive later calls that add and decode others.
    const CInstInfo* Op(EU_OPCODE opcode, unsigned int n, const Opnd& dst, const Opnd& s0,
                        const Opnd& s1 = Opnd())
    {
        b.Op(opcode, n, dst, s0, s1);
        return Decode(b.Last());
    }
    const CInstInfo* Op16(EU_OPCODE opcode, const Opnd& dst, const Opnd& s0)
    {
        b.Op16(opcode, 8, dst, s0);
        return Decode(b.Last());
    }
    // A data-port read from m1 (message length mlen) into dst with rlen registers.
    const CInstInfo* Send(unsigned int dst, unsigned int m, unsigned int mlen, unsigned int rlen)
    {
        // The payload is m to m + mlen - 1 and the response dst to dst + rlen - 1, so Send(20, 1,
        // 2, 2) reads m1 and m2 and writes r20 and r21.
        b.Send(8, R(dst, UD), m, 4,
               b.Descriptors().DataPortRead(mlen, rlen, true, {}, 0, false, {}, 1));
        return Decode(b.Last());
    }
};

const COpndInfo& Dst(const CInstInfo* i)
{
    // The reference points into the decoded instruction and is good only as long as that lives.
    return i->GetOperandInfo(OPND_DST);
}
const COpndInfo& Src0(const CInstInfo* i)
{
    return i->GetOperandInfo(OPND_SRC0);
}
const COpndInfo& Msg(const CInstInfo* i)
{
    return i->GetOperandInfo(OPND_MSG);
}
} // namespace

TEST(SendMsgDescriptorTest, RegisterFootprintInterference)
{
    Interference t;
    const CInstInfo* writeR5 = t.Op(EU_OPCODE_MOV, 8, R(5, F), R(6, F));
    const CInstInfo* readR5 = t.Op(EU_OPCODE_MOV, 8, R(7, F), R(5, F));
    // The caller states the kind of dependency; the test only decides whether the two footprints
    // meet and picks the code for that kind. The last argument, for compressed instructions,
    // selects the other code of the pair.
    EXPECT_EQ(DoInterfere(Dst(writeR5), Src0(readR5), RETDEP_RAW, false), DEP_RAW);
    EXPECT_EQ(DoInterfere(Dst(writeR5), Src0(readR5), RETDEP_RAW, true), DEP_RAW_COMPR);
    EXPECT_EQ(DoInterfere(Src0(readR5), Dst(writeR5), RETDEP_WAR, false), DEP_WAR);
    EXPECT_EQ(DoInterfere(Src0(readR5), Dst(writeR5), RETDEP_WAR, true), DEP_WAR_COMPR);
    EXPECT_EQ(DoInterfere(Dst(writeR5), Dst(writeR5), RETDEP_WAW, false), DEP_WAW);
    EXPECT_EQ(DoInterfere(Dst(writeR5), Dst(writeR5), RETDEP_WAW, true), DEP_WAW_COMPR);
    // The footprints still meet on r5, but a kind that is none of RAW, WAR and WAW has no code to
    // answer with.
    EXPECT_EQ(DoInterfere(Dst(writeR5), Src0(readR5), RetDepType(0), false), DEP_NONE);
    EXPECT_EQ(DoInterfere(Dst(writeR5), Src0(readR5), RetDepType(4), false), DEP_NONE);
    EXPECT_EQ(DoInterfere(Dst(writeR5), Src0(writeR5), RETDEP_RAW, false), DEP_NONE) << "r5 and r6";

    // Disjoint Align16 channels of one register: r5.x against r5.y.
    const CInstInfo* x = t.Op16(EU_OPCODE_MOV, R(5, F).Mask(0x1), R(6, F));
    // The swizzle repeats y in all four places, so this source reads r5.y alone and misses the
    // r5.x that the mask 0x1 lets the first instruction write.
    const CInstInfo* y =
        t.Op16(EU_OPCODE_MOV, R(8, F),
               R(5, F).Swz(EU_CHANNEL_Y, EU_CHANNEL_Y, EU_CHANNEL_Y, EU_CHANNEL_Y));
    const CInstInfo* alsoX = t.Op16(EU_OPCODE_MOV, R(8, F).Mask(0x1), R(5, F));
    EXPECT_EQ(DoInterfere(Dst(x), Src0(y), RETDEP_RAW, false), DEP_NONE);
    EXPECT_EQ(DoInterfere(Dst(x), Src0(alsoX), RETDEP_RAW, false), DEP_RAW);

    // Indirect operands answer the kind's indirect code, other kinds nothing.
    const CInstInfo* indirect = t.Op(EU_OPCODE_MOV, 8, R(9, F), Ind(0, 0, F));
    // The register behind an indirect operand is not known from the instruction, so it is taken to
    // meet r5 without comparing footprints.
    EXPECT_EQ(DoInterfere(Dst(writeR5), Src0(indirect), RETDEP_RAW, false), DEP_RAW_INDIRECT);
    EXPECT_EQ(DoInterfere(Src0(indirect), Dst(writeR5), RETDEP_WAR, false), DEP_WAR_INDIRECT);
    EXPECT_EQ(DoInterfere(Src0(indirect), Dst(writeR5), RETDEP_WAW, false), DEP_WAW_INDIRECT);
    EXPECT_EQ(DoInterfere(Src0(indirect), Dst(writeR5), RetDepType(7), false), DEP_NONE);

    // Different files, the null register, the accumulator and two architecture kinds.
    const CInstInfo* toMrf = t.Op(EU_OPCODE_MOV, 8, M(5, F), R(6, F));
    // Both operands have register number 5, so only the file, m5 against r5, keeps them apart.
    EXPECT_EQ(DoInterfere(Dst(toMrf), Src0(readR5), RETDEP_RAW, false), DEP_NONE);
    const CInstInfo* toNull = t.Op(EU_OPCODE_MOV, 8, Null(F), A(0, F));
    EXPECT_EQ(DoInterfere(Dst(toNull), Src0(toNull), RETDEP_RAW, false), DEP_NONE);
    const CInstInfo* toAcc = t.Op(EU_OPCODE_MOV, 8, A(0x20, F), A(0x20, F));
    EXPECT_EQ(DoInterfere(Dst(toAcc), Src0(toAcc), RETDEP_RAW, false), DEP_NONE);
    const CInstInfo* flagFromAddress = t.Op(EU_OPCODE_MOV, 1, A(0x30, UW), A(0x10, UW));
    EXPECT_EQ(DoInterfere(Dst(flagFromAddress), Src0(flagFromAddress), RETDEP_RAW, false),
              DEP_NONE);
    const CInstInfo* flagFromFlag = t.Op(EU_OPCODE_MOV, 1, A(0x30, UW), A(0x30, UW));
    EXPECT_EQ(DoInterfere(Dst(flagFromFlag), Src0(flagFromAddress), RETDEP_WAR, false), DEP_NONE)
        << "a flag against an address register";
    // The one pair of architecture registers here that does interfere: both sides are the flag, so
    // the same kind and the same footprint.
    EXPECT_EQ(DoInterfere(Dst(flagFromFlag), Src0(flagFromFlag), RETDEP_RAW, false), DEP_RAW);
}

TEST(SendMsgDescriptorTest, AccumulatorInterference)
{
    Interference t;
    // ADD and MAC name no accumulator in their operands; the write by ADD and the read by MAC are
    // implicit and sit in operand slots of their own.
    const CInstInfo* add = t.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    const CInstInfo* mac = t.Op(EU_OPCODE_MAC, 8, R(5, F), R(3, F), R(4, F));
    const COpndInfo& addWrite = add->GetOperandInfo(OPND_ACC_WRITE);
    const COpndInfo& macRead = mac->GetOperandInfo(OPND_ACC_READ);
    EXPECT_EQ(DoInterfereAcc(addWrite, macRead, RETDEP_RAW), DEP_RAW_ACC);
    EXPECT_EQ(DoInterfereAcc(macRead, addWrite, RETDEP_WAR), DEP_WAR_ACC);
    EXPECT_EQ(DoInterfereAcc(addWrite, mac->GetOperandInfo(OPND_ACC_WRITE), RETDEP_WAW),
              DEP_WAW_ACC);
    EXPECT_EQ(DoInterfereAcc(addWrite, macRead, RetDepType(0)), DEP_NONE);
    EXPECT_EQ(DoInterfere(addWrite, macRead, RETDEP_RAW, false), DEP_NONE)
        << "the register test leaves the accumulator to this one";

    // An explicit accumulator destination's footprint lies on its number field (32), the
    // implicit read's on 0.
    const CInstInfo* toAcc = t.Op(EU_OPCODE_MOV, 8, A(0x20, F), R(3, F));
    EXPECT_EQ(Dst(toAcc).GetFootprint().GetRegNum(), 32u);
    EXPECT_EQ(DoInterfereAcc(Dst(toAcc), macRead, RETDEP_RAW), DEP_NONE);
    // Align16 implicit slots have empty footprints.
    t.b.Op16(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    // Decoded before the next instruction is added, because Last gives the newest one.
    const CInstInfo* add16 = t.Decode(t.b.Last());
    t.b.Op16(EU_OPCODE_MAC, 8, R(2, F), R(3, F), R(4, F));
    const CInstInfo* mac16 = t.Decode(t.b.Last());
    EXPECT_EQ(DoInterfereAcc(add16->GetOperandInfo(OPND_ACC_WRITE),
                             mac16->GetOperandInfo(OPND_ACC_READ), RETDEP_RAW),
              DEP_NONE);
    // Not the accumulator on both sides.
    EXPECT_EQ(DoInterfereAcc(addWrite, Src0(add), RETDEP_RAW), DEP_NONE);
}

TEST(SendMsgDescriptorTest, SendInterference)
{
    Interference t;
    // Response r20..r21 (mask 0x3) against single registers of another instruction.
    const CInstInfo* send = t.Send(20, 1, 2, 2);
    ASSERT_EQ(Dst(send).GetSendRegMask(), 0x3u);
    struct Case
    {
        unsigned int reg;
        RetDepType kind;
        bool compressed;
        DepCode expected;
    };
    // A register is found by its distance from r20 used as a bit number in the mask 0x3: r21 is
    // bit 1, which is set, and r22 is bit 2, which is clear. A write after write answers
    // DEP_SEND_GRF, not a code named after the kind.
    const Case cases[] = {
        {21, RETDEP_RAW, false, DEP_RAW_SEND},
        {21, RETDEP_WAR, false, DEP_WAR_SEND},
        {20, RETDEP_WAW, false, DEP_SEND_GRF},
        {19, RETDEP_RAW, false, DEP_NONE}, // the distance wraps to 0xFFFFFFFF
        {19, RETDEP_RAW, true, DEP_NONE},
        {22, RETDEP_RAW, false, DEP_NONE},
        {21, RetDepType(0), false, DEP_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reg);
        // The register is placed in a source even for the WAR and WAW rows; the kind passed in
        // decides, not the operand's role.
        const CInstInfo* other = t.Op(EU_OPCODE_MOV, 8, R(60, F), R(c.reg, F));
        EXPECT_EQ(DoInterfereSend(send, nullptr, Dst(send), Src0(other), c.kind, c.compressed),
                  c.expected);
    }

    // The window of 9 registers: a response of 11 registers reaches r30, but b is only looked
    // at up to 9 registers from the destination.
    const CInstInfo* longSend = t.Send(20, 1, 1, 11);
    // The response mask is 0x7FF, so bits 9 and 10 are both set. r29 at distance 9 is found and
    // r30 at distance 10 is not, which shows that the window ends the search and not the mask.
    const CInstInfo* at29 = t.Op(EU_OPCODE_MOV, 8, R(60, F), R(29, F));
    const CInstInfo* at30 = t.Op(EU_OPCODE_MOV, 8, R(60, F), R(30, F));
    EXPECT_EQ(DoInterfereSend(longSend, nullptr, Dst(longSend), Src0(at29), RETDEP_RAW, false),
              DEP_RAW_SEND);
    EXPECT_EQ(DoInterfereSend(longSend, nullptr, Dst(longSend), Src0(at30), RETDEP_RAW, false),
              DEP_NONE);

    // Message registers m1..m2 against one other write (two registers when compressed).
    const CInstInfo* toM2 = t.Op(EU_OPCODE_MOV, 8, M(2, F), R(3, F));
    const CInstInfo* toM3 = t.Op(EU_OPCODE_MOV, 8, M(3, F), R(3, F));
    const CInstInfo* toM0 = t.Op(EU_OPCODE_MOV, 8, M(0, F), R(3, F));
    // The send's mask is 0x6. m2 is bit 2 and meets it, m3 is bit 3 and m0 is bit 0 and neither
    // does. Compressed, m0 covers 0x3, and 0x3 & 0x6 leaves m1.
    EXPECT_EQ(DoInterfereSend(send, nullptr, Msg(send), Dst(toM2), RETDEP_WAR, false),
              DEP_SEND_MRF);
    EXPECT_EQ(DoInterfereSend(send, nullptr, Msg(send), Dst(toM3), RETDEP_WAR, false), DEP_NONE);
    EXPECT_EQ(DoInterfereSend(send, nullptr, Msg(send), Dst(toM0), RETDEP_WAR, false), DEP_NONE);
    EXPECT_EQ(DoInterfereSend(send, nullptr, Msg(send), Dst(toM0), RETDEP_WAR, true), DEP_SEND_MRF)
        << "m0 and m1";
    // Different files, and the architecture file, never interfere.
    EXPECT_EQ(DoInterfereSend(send, nullptr, Msg(send), Src0(toM2), RETDEP_RAW, false), DEP_NONE);
    const CInstInfo* flags = t.Op(EU_OPCODE_MOV, 1, A(0x30, UW), A(0x30, UW));
    // The same flag operands that the plain register test reports as RAW; the send test leaves the
    // architecture file alone.
    EXPECT_EQ(DoInterfereSend(send, nullptr, Dst(flags), Src0(flags), RETDEP_RAW, false), DEP_NONE);
}

TEST(SendMsgDescriptorTest, TwoSendsInterfere)
{
    Interference t;
    const CInstInfo* a = t.Send(20, 1, 3, 31); // r20..r50, m1..m3
    // The responses at r80 are far from r20 to r50, so only the message registers can meet: m3 is
    // the last of m1 to m3, and m4 is just past it.
    const CInstInfo* shares3 = t.Send(80, 3, 1, 1);
    const CInstInfo* apart = t.Send(80, 4, 1, 1);
    for (RetDepType kind : {RETDEP_RAW, RETDEP_WAR, RETDEP_WAW, RetDepType(0)})
    {
        SCOPED_TRACE(kind);
        // With a second send given, the kind plays no part: even kind 0, which gives nothing
        // against an ordinary instruction, answers DEP_SEND_MRF.
        EXPECT_EQ(DoInterfereSend(a, shares3, Msg(a), Msg(shares3), kind, false), DEP_SEND_MRF);
        EXPECT_EQ(DoInterfereSend(a, apart, Msg(a), Msg(apart), kind, false), DEP_NONE);
    }
    // Response registers: another send's response at r50 (distance 30) overlaps, at r51
    // (distance 31) the mask has no such bit, at r52 it is past the window.
    const CInstInfo* at50 = t.Send(50, 5, 1, 1);
    const CInstInfo* at51 = t.Send(51, 5, 1, 1);
    const CInstInfo* at52 = t.Send(52, 5, 1, 1);
    const CInstInfo* at19 = t.Send(19, 5, 1, 2);
    // r50 is bit 30, the highest bit that a response of 31 registers sets. The 9 register window
    // used against ordinary instructions does not apply between two sends.
    EXPECT_EQ(DoInterfereSend(a, at50, Dst(a), Dst(at50), RETDEP_WAW, false), DEP_SEND_GRF);
    EXPECT_EQ(DoInterfereSend(a, at50, Dst(a), Dst(at50), RetDepType(0), false), DEP_SEND_GRF);
    EXPECT_EQ(DoInterfereSend(a, at51, Dst(a), Dst(at51), RETDEP_WAW, false), DEP_NONE);
    EXPECT_EQ(DoInterfereSend(a, at52, Dst(a), Dst(at52), RETDEP_WAW, false), DEP_NONE);
    EXPECT_EQ(DoInterfereSend(a, at19, Dst(a), Dst(at19), RETDEP_WAW, false), DEP_NONE)
        << "a register before a's start is a very large distance";

    // A send whose descriptor is not valid, on either side, whatever the kind.
    t.b.Send(8, R(20, UD), 1, 4, 0);
    const CInstInfo* invalid = t.Decode(t.b.Last());
    const CInstInfo* readR20 = t.Op(EU_OPCODE_MOV, 8, R(60, F), R(20, F));
    // With no valid lengths nobody can tell which registers the send touches, so the answer is a
    // code of its own and not DEP_NONE.
    EXPECT_EQ(DoInterfereSend(invalid, nullptr, Dst(invalid), Src0(readR20), RETDEP_RAW, false),
              DEP_SEND_INVALID);
    // Validity is settled before the kind is looked at; for a valid send, kind 0 gave DEP_NONE.
    EXPECT_EQ(DoInterfereSend(invalid, nullptr, Dst(invalid), Src0(readR20), RetDepType(0), false),
              DEP_SEND_INVALID);
    EXPECT_EQ(DoInterfereSend(invalid, nullptr, Msg(invalid),
                              Dst(t.Op(EU_OPCODE_MOV, 8, M(9, F), R(3, F))), RETDEP_WAR, false),
              DEP_SEND_INVALID)
        << "any shared file but the architecture file";
    // Here the first send is valid and the second is not, so both descriptors have to be tested
    // before any masks are compared.
    EXPECT_EQ(DoInterfereSend(a, invalid, Msg(a), Msg(invalid), RETDEP_WAR, false),
              DEP_SEND_INVALID);
}
