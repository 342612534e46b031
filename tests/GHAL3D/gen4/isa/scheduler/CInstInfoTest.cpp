// Tests of the scheduler's instruction information: the decode cases (accumulator slots,
// opcodes without operands, an undecodable execution size, compressed and Align16 ranges and
// footprints, message-register steps, flag ranges), footprint and range arithmetic, the
// operand map and its one filling when compiles start on several threads at once, the family
// factory, and instructions whose registers or functions lie past the scheduler's tables.
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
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
// One entry per slot in slot order: source 0, source 1, source 2, destination, message,
// accumulator write, accumulator read. Comparing the whole vector also catches a slot that is in
// use when it should not be.
std::vector<bool> SlotsInUse(const CInstInfo& info)
{
    std::vector<bool> out;
    for (unsigned int s = 0; s < kOperandSlotCount; ++s)
    {
        out.push_back(info.GetOperandInfo(OpndRegType(s)).IsInUse());
    }
    return out;
}

// The length must equal kOperandSlotCount, since vectors of different length never compare equal.
const std::vector<bool> kNoSlots(7, false);

CRegIterator Range(const CInstInfo& info, OpndRegType slot)
{
    return info.GetOperandInfo(slot).GetRegIterator();
}

uint32_t Footprint(const CInstInfo& info, OpndRegType slot)
{
    return info.GetOperandInfo(slot).GetFootprint().GetFootprint();
}

// Lists the registers by walking the range. GetNextRegister uses up the range it is called on, so
// the parameter is a copy and the caller's range stays whole.
std::vector<uint32_t> Registers(CRegIterator range)
{
    std::vector<uint32_t> out;
    uint32_t reg = 0;
    while (range.GetNextRegister(reg))
    {
        out.push_back(reg);
    }
    return out;
}
} // namespace

// The operands given here name no accumulator until the last case; the slots come from the
// opcode's map row. ADD has the write slot, MAC both and MOV neither.
TEST(CInstInfoTest, AccumulatorSlots)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
    const CInstInfo* add = f.Decode(b.Last());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(f.LastResult(), 1u);
    EXPECT_EQ(SlotsInUse(*add), (std::vector<bool>{true, true, false, true, false, true, false}));
    const COpndInfo& accWrite = add->GetOperandInfo(OPND_ACC_WRITE);
    EXPECT_EQ(accWrite.GetRegFile(), EU_REGISTER_FILE_ARF);
    EXPECT_EQ(accWrite.GetArchRegType(), 0x20u);
    EXPECT_EQ(accWrite.GetRegisterType(), ARF_ACC);
    EXPECT_EQ(accWrite.GetRegIterator(), CRegIterator(ARF_ACC, 0, 0, 0));
    EXPECT_TRUE(add->WritesAcc());
    EXPECT_TRUE(add->GetAccWrEnable());

    b.Op(EU_OPCODE_MAC, 8, R(2, F), R(3, F), R(4, F));
    const CInstInfo* mac = f.Decode(b.Last());
    EXPECT_TRUE(mac->GetOperandInfo(OPND_ACC_WRITE).IsInUse());
    EXPECT_TRUE(mac->GetOperandInfo(OPND_ACC_READ).IsInUse());

    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    const CInstInfo* mov = f.Decode(b.Last());
    EXPECT_FALSE(mov->GetOperandInfo(OPND_ACC_WRITE).IsInUse());
    EXPECT_FALSE(mov->GetOperandInfo(OPND_ACC_READ).IsInUse());
    EXPECT_FALSE(mov->WritesAcc());

    // An explicit accumulator destination is an accumulator write too.
    b.Op(EU_OPCODE_MOV, 8, A(0x20, F), R(3, F));
    // MOV has no accumulator-write slot, as shown above, so WritesAcc has to find this write from
    // the destination operand.
    EXPECT_TRUE(f.Decode(b.Last())->WritesAcc());
}

// Without a map row the operands are unknown, but the decode still succeeds and the fields common
// to instructions (predicate, compression, execution size) are read. IsUnmodelled is then the sign
// that the empty slots do not mean "touches nothing".
TEST(CInstInfoTest, OpcodesWithoutMapRowsKeepTheirFlags)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    for (unsigned int opcode : {10u, 88u, 50u})
    {
        SCOPED_TRACE(opcode);
        b.Op(EU_OPCODE(opcode), 16, R(2, F), R(4, F), R(6, F))
            .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        b.Last().Set(EU_FIELD_COMPRESSION_CONTROL, EU_COMPRESSION_CONTROL_COMPRESSED);
        const CInstInfo* info = f.Decode(b.Last());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(f.LastResult(), 1u);
        EXPECT_EQ(SlotsInUse(*info), kNoSlots);
        EXPECT_TRUE(info->IsPredicated());
        EXPECT_TRUE(info->IsCompressed());
        EXPECT_EQ(info->GetExecSize(), 16u);
        EXPECT_FALSE(info->IsSend()) << "50 is no send on family 7";
        EXPECT_TRUE(info->IsUnmodelled()) << "nothing says what it reads or writes";
    }
}

// The code is a power of two, so 6 and 7 would mean 64 and 128 channels. The decode gives result 2
// and stops before the operands, leaving size 0 and no slot in use.
TEST(CInstInfoTest, ExecutionSizeCodesSixAndSevenDoNotDecode)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    for (uint32_t code : {6u, 7u})
    {
        b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F))
            .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        b.Last().Set(EU_FIELD_EXECUTION_SIZE, code); // no encoder writes these codes
        const CInstInfo* info = f.Decode(b.Last());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(f.LastResult(), 2u);
        EXPECT_EQ(info->GetExecSize(), 0u);
        EXPECT_EQ(SlotsInUse(*info), kNoSlots);
        // The instruction is predicated, yet its flag range stays empty, because the number of
        // flags follows from an execution size that was not decoded.
        EXPECT_EQ(info->GetFlagRegIterator(true), CRegIterator(ARF_FLAG, 0, 0, 0));
        EXPECT_TRUE(info->GetAccWrEnable()) << "the family flags are set already";
        EXPECT_TRUE(info->IsUnmodelled());
    }
}

TEST(CInstInfoTest, RangesAndFootprints)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);

    // add (16) compressed with source 1 of vertical stride 0.
    b.Op(EU_OPCODE_ADD, 16, R(2, F), R(4, F), R(6, F).Region(0, 1, 0))
        .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
    const CInstInfo* add = f.Decode(b.Last());
    // Sixteen channels make two rows, hence r2 and r3.
    EXPECT_EQ(Range(*add, OPND_DST), CRegIterator(GRF, 2, 1, 2));
    EXPECT_EQ(Range(*add, OPND_SRC0), CRegIterator(GRF, 4, 1, 2));
    // With vertical stride 0 both halves read the same row, so the range holds r6 alone. The
    // footprint checked below still covers two registers, since it goes by the execution size and
    // not by the stride.
    EXPECT_EQ(Range(*add, OPND_SRC1), CRegIterator(GRF, 6, 1, 1));
    EXPECT_EQ(Footprint(*add, OPND_DST), 0xFFFFFFFFu);
    EXPECT_EQ(Footprint(*add, OPND_SRC0), 0xFFFFFFFFu);
    EXPECT_EQ(Footprint(*add, OPND_SRC1), 0xFFFFFFFFu);

    // mov (4) r8.xy r9.yyzw
    b.Op16(EU_OPCODE_MOV, 4, R(8, F).Mask(0x3),
           R(9, F).Swz(EU_CHANNEL_Y, EU_CHANNEL_Y, EU_CHANNEL_Z, EU_CHANNEL_W));
    const CInstInfo* mov16 = f.Decode(b.Last());
    // Only x and y are written, and both select y, so the source marks the y nibble alone. The z
    // and w selectors feed no written channel and add nothing. The destination marks its own x and
    // y nibbles.
    EXPECT_EQ(Footprint(*mov16, OPND_SRC0), 0x00F0u);
    EXPECT_EQ(Footprint(*mov16, OPND_DST), 0x00FFu);
    EXPECT_EQ(mov16->GetAlign(), 16u);

    // A 16-channel write of message register field 0x82: m2, and its second half at m6.
    b.Op(EU_OPCODE_MOV, 16, M(0x82, F), R(3, F));
    const CInstInfo* toMrf = f.Decode(b.Last());
    const COpndInfo& dst = toMrf->GetOperandInfo(OPND_DST);
    // The 0x80 bit asks for the step of 4 and is not part of the number, so the slot reports 2 and
    // not 0x82.
    EXPECT_EQ(dst.GetRegNum(), 2u);
    EXPECT_EQ(dst.GetRegIterator(), CRegIterator(MRF, 2, 4, 2));
    EXPECT_EQ(Registers(dst.GetRegIterator()), (std::vector<uint32_t>{2, 6}));
    // m3 is where a step of 1 would put the second half, m4 lies between the two halves, and m10
    // is where a third step would land.
    for (uint32_t r : {3u, 4u, 10u})
    {
        EXPECT_FALSE(dst.GetRegIterator().ContainsRegister(r)) << r;
    }
    EXPECT_TRUE(dst.GetRegIterator().ContainsRegister(6));

    // plane: source 0 one register, source 1 two per row.
    b.Op(EU_OPCODE_PLANE, 16, R(2, F), R(4, F), R(6, F));
    const CInstInfo* plane = f.Decode(b.Last());
    EXPECT_EQ(Range(*plane, OPND_SRC0), CRegIterator(GRF, 4, 1, 1));
    // Two rows of two registers each make r6 to r9, while source 0 stays at one register however
    // many channels run.
    EXPECT_EQ(Range(*plane, OPND_SRC1), CRegIterator(GRF, 6, 1, 4));
}

// Predicate and condition have separate ranges, though both start from the same flag sub-register
// field. The one the instruction does not use is empty.
TEST(CInstInfoTest, FlagRanges)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_MOV, 32, R(2, F), R(4, F))
        .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    b.Last().Set(EU_FIELD_FLAG_SUBREGISTER, 1);
    const CInstInfo* predicated = f.Decode(b.Last());
    // A flag sub-register holds 16 channel bits, so 32 channels need two. Starting at sub-register
    // 1, they are flags 1 and 2.
    EXPECT_EQ(predicated->GetPredRegIterator(), CRegIterator(ARF_FLAG, 1, 1, 2));
    EXPECT_EQ(predicated->GetCondRegIterator(), CRegIterator(ARF_FLAG, 0, 0, 0));

    b.Op(EU_OPCODE_CMP, 8, Null(F), R(4, F), R(5, F))
        .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
    const CInstInfo* cmp = f.Decode(b.Last());
    EXPECT_TRUE(cmp->IsConditioned());
    EXPECT_EQ(cmp->GetCondRegIterator(), CRegIterator(ARF_FLAG, 0, 0, 1));
    EXPECT_EQ(cmp->GetPredRegIterator(), CRegIterator(ARF_FLAG, 0, 0, 0)) << "not predicated";
    // The null destination is an architecture register of no kind: an empty range.
    EXPECT_EQ(Range(*cmp, OPND_DST), CRegIterator(ARF_OTHER, 0, 0, 0));

    // A flag destination names the flag by its sub-register: f0.1.
    b.Op(EU_OPCODE_MOV, 1, A(0x30, UW, 1), ImmD(3));
    const CInstInfo* toFlag = f.Decode(b.Last());
    EXPECT_EQ(Range(*toFlag, OPND_DST), CRegIterator(ARF_FLAG, 1, 1, 1));
}

// A footprint is a mask counted from its own register number, so two of them can be compared only
// after one is shifted by the distance between their registers, at 16 bits a register.
TEST(CInstInfoTest, FootprintOverlapAndEquality)
{
    CRegFootprint wide, next, farAway;
    wide.Initialize(0xFFFFFFFF, 10); // r10 and r11 whole
    next.Initialize(0x0000FFFF, 11); // r11 whole
    farAway.Initialize(0xFFFFFFFF, 12);
    // The upper half of wide is r11. Moved down by 16 bits it meets the low half of next, and the
    // answer is the same in either order.
    EXPECT_EQ(wide & next, 0xFFFFu);
    EXPECT_EQ(next & wide, 0xFFFFu);
    // Two registers apart means a shift of 32 bits, the full width of the mask, so nothing can be
    // left in common.
    EXPECT_EQ(wide & farAway, 0u) << "registers 10 and 12 never overlap";
    EXPECT_EQ(farAway & wide, 0u);

    CRegFootprint x, y;
    x.Initialize(CRegFootprint::GetMaskFromChannel(EU_CHANNEL_X), 4);
    y.Initialize(CRegFootprint::GetMaskFromChannel(EU_CHANNEL_Y), 4);
    EXPECT_EQ(x & y, 0u) << "disjoint channel nibbles";
    EXPECT_EQ(CRegFootprint::GetMaskFromChannel(EU_CHANNEL_W), 0xF000u);

    // The upper row of r10 described from r10 and from r11 is the same.
    CRegFootprint upper, lower;
    upper.Initialize(0xFFFF0000, 10);
    lower.Initialize(0x0000FFFF, 11);
    // Moving 0xFFFF0000 from r10 down by one register gives 0x0000FFFF at r11, which is exactly
    // lower.
    EXPECT_TRUE(upper == lower);
    EXPECT_TRUE(lower == upper);
    EXPECT_FALSE(wide == lower) << "wide also covers r10";
    EXPECT_TRUE(wide == wide);
    EXPECT_FALSE(wide == farAway);
}

// A range is a first register, a step and a count. Membership must respect both step and count:
// from 2 by 4, three times, the end is 10, so 14 is out although it fits the step.
TEST(CInstInfoTest, RegisterRanges)
{
    CRegIterator step4(MRF, 2, 4, 3);
    EXPECT_EQ(Registers(step4), (std::vector<uint32_t>{2, 6, 10}));
    EXPECT_TRUE(step4.ContainsRegister(10));
    EXPECT_FALSE(step4.ContainsRegister(14));
    EXPECT_FALSE(step4.ContainsRegister(1));
    // With a step of 0 the count alone ends the walk, after a single register.
    CRegIterator one(ARF_OTHER, 10, 0, 1);
    EXPECT_EQ(Registers(one), (std::vector<uint32_t>{10}));
    EXPECT_FALSE(CRegIterator(GRF, 5, 1, 0).ContainsRegister(5)) << "an empty range";
    EXPECT_FALSE(CRegIterator().IsInitialized());
    // The initialised byte is not compared.
    CRegIterator uninitialised;
    // An unset range therefore equals an empty GRF range at register 0; code that must tell them
    // apart has to ask IsInitialized.
    EXPECT_TRUE(uninitialised == CRegIterator(GRF, 0, 0, 0));
}

// A full overwrite means that no old content of the destination survives. Eight floats are 32
// bytes, a whole register, and eight words are 16. A predicate may switch channels off, which
// leaves old values in place.
TEST(CInstInfoTest, FullDestinationOverwrite)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    EXPECT_TRUE(f.Decode(b.Last())->DoesFullDstOverwrite()) << "8 floats fill a register";
    b.Op(EU_OPCODE_MOV, 8, R(2, W), R(3, W));
    EXPECT_FALSE(f.Decode(b.Last())->DoesFullDstOverwrite()) << "8 words fill half";
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F))
        .SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    EXPECT_FALSE(f.Decode(b.Last())->DoesFullDstOverwrite()) << "predicated";
    b.Send(8, R(20, UD), 1, 4, b.Descriptors().DataPortRead(1, 1, true, {}, 0, false, {}, 3));
    EXPECT_TRUE(f.Decode(b.Last())->DoesFullDstOverwrite()) << "a send";
}

// Compares an instruction's operands with R, here r10 and r11. The return value tells whether
// anything overlaps, partial whether the overlap is less than a clean match, and hit which sources
// take part.
TEST(CInstInfoTest, AntiDependenceAnalysis)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    const CRegIterator R10(GRF, 10, 1, 2);

    // Source 0 overlaps R in part, source 1 equals it: the walk ends at source 0.
    b.Op(EU_OPCODE_ADD, 16, R(20, F), R(11, F), R(10, F));
    const CInstInfo* add = f.Decode(b.Last());
    bool partial = false;
    // The start values make a stray write visible: source 1 would turn its entry true if the walk
    // reached it, and the last entry would lose its true if it were cleared.
    bool hit[3] = {false, false, true};
    EXPECT_TRUE(add->ADepAnalyzeSource(R10, partial, hit));
    EXPECT_TRUE(partial);
    EXPECT_TRUE(hit[0]);
    EXPECT_FALSE(hit[1]) << "not written: it would have become true";
    EXPECT_TRUE(hit[2]) << "not written";

    // Only source 1 touches R, and equals it.
    b.Op(EU_OPCODE_ADD, 16, R(20, F), R(30, F), R(10, F));
    // hit is not reset, so its first entry is still true from the call before. Finding it false
    // shows that a source without overlap is written too.
    partial = false;
    EXPECT_TRUE(f.Decode(b.Last())->ADepAnalyzeSource(R10, partial, hit));
    EXPECT_FALSE(partial);
    EXPECT_FALSE(hit[0]);
    EXPECT_TRUE(hit[1]);

    // Destinations: equal, partial, apart, and not a GRF.
    struct Case
    {
        unsigned int dst;
        EU_REGISTER_FILE file;
        bool result;
        bool partial;
    };
    const Case cases[] = {
        {10, EU_REGISTER_FILE_GRF, true, false},
        {11, EU_REGISTER_FILE_GRF, true, true},
        {12, EU_REGISTER_FILE_GRF, false, false},
        {10, EU_REGISTER_FILE_MRF, false, false},
    };
    // The last case uses the same number, 10, in the message registers: equal numbers in different
    // files are no overlap.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dst);
        b.Op(EU_OPCODE_MOV, 16, Reg(c.file, c.dst, 0, F), R(30, F));
        bool p = false;
        EXPECT_EQ(f.Decode(b.Last())->ADepAnalyzeDestination(R10, p), c.result);
        EXPECT_EQ(p, c.partial);
    }

    bool p = false;
    EXPECT_FALSE(CInstInfo::ADepAnalyzeRegOverlap(R10, CRegIterator(GRF, 12, 1, 2), true, p));
    EXPECT_FALSE(p);
    EXPECT_TRUE(CInstInfo::ADepAnalyzeRegOverlap(R10, CRegIterator(GRF, 10, 1, 2), true, p));
    EXPECT_FALSE(p) << "wholly inside";
    // The second range is r11 and r12, and only r11 is shared.
    EXPECT_TRUE(CInstInfo::ADepAnalyzeRegOverlap(R10, CRegIterator(GRF, 11, 1, 2), true, p));
    EXPECT_TRUE(p) << "r12 lies outside";
    // The call above left p true. Without this reset the next check would pass even if the call
    // wrote nothing.
    p = false;
    EXPECT_TRUE(CInstInfo::ADepAnalyzeRegOverlap(R10, CRegIterator(GRF, 10, 1, 1), false, p));
    EXPECT_TRUE(p) << "not asked for a whole match";
}

// Renaming has to change two things together: the range the scheduler reasons with and the
// register field in the instruction image. The test reads the first through Range and the second
// through the driver's decoder.
TEST(CInstInfoTest, RenamingRewritesRangesAndRegisterFields)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_ADD, 16, R(10, F), R(12, F), R(14, F));
    CInstInfo* add = f.Decode(b.Last());
    CGen4EUInstructionDecoder* d = nullptr;
    ASSERT_EQ(CGen4EUInstructionDecoder::Create(KernelFamily(7), d), 1u);
    // The decoder is set on the instruction's own image and not on a copy, so its getters show
    // each rename as soon as it is made.
    d->SetInstruction(add->GetISAInstruction());

    EXPECT_EQ(add->ADepRenameDst(CRegIterator(GRF, 10, 1, 2), CRegIterator(GRF, 40, 1, 2)), 1u);
    EXPECT_EQ(d->GetDstRegisterNumber(), 40u);
    EXPECT_EQ(Range(*add, OPND_DST), CRegIterator(GRF, 40, 1, 2)) << "increment and count kept";

    EXPECT_EQ(
        add->ADepRenameSrc(OPND_SRC0, CRegIterator(GRF, 12, 1, 2), CRegIterator(GRF, 50, 1, 2)),
        1u);
    EXPECT_EQ(
        add->ADepRenameSrc(OPND_SRC1, CRegIterator(GRF, 14, 1, 2), CRegIterator(GRF, 60, 1, 2)),
        1u);
    EXPECT_EQ(d->GetSrcRegisterNumber(0), 50u);
    EXPECT_EQ(d->GetSrcRegisterNumber(1), 60u);
    EXPECT_EQ(Range(*add, OPND_SRC1), CRegIterator(GRF, 60, 1, 2));
    EXPECT_EQ(d->GetOpCode(), EU_OPCODE_ADD) << "nothing else changed";
    EXPECT_EQ(d->GetExecutionSize(), 4u);

    // Taken by value, because a pointer to the image would show the state after the call as well
    // and the comparison could never fail.
    const SEUInstruction before = *add->GetISAInstruction();
    EXPECT_EQ(
        add->ADepRenameSrc(OPND_SRC2, CRegIterator(GRF, 0, 1, 2), CRegIterator(GRF, 70, 1, 2)), 0u)
        << "source 2 has no register field here";
    EXPECT_EQ(Range(*add, OPND_SRC2).GetCurrentReg(), 70u) << "the range moves all the same";
    // All four words are compared, so a write to any field of the 128-bit image would show.
    EXPECT_EQ(
        std::vector<uint32_t>(before.DW, before.DW + 4),
        std::vector<uint32_t>(add->GetISAInstruction()->DW, add->GetISAInstruction()->DW + 4));
    CGen4EUInstructionDecoder::Delete(d);
}

TEST(CInstInfoTest, OperandMapRows)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    // Decoded for its side effect alone: the static map must be filled before the queries below
    // can be answered.
    f.Decode(b.Last());
    ASSERT_TRUE(CInstInfo::IsOpndMapInitialized());
    // Row 49 (send): source 0, destination and message.
    EXPECT_TRUE(CInstInfo::HasOperand(49, OPND_SRC0));
    EXPECT_TRUE(CInstInfo::HasOperand(49, OPND_DST));
    EXPECT_TRUE(CInstInfo::HasOperand(49, OPND_MSG));
    for (OpndRegType slot : {OPND_SRC1, OPND_SRC2, OPND_ACC_WRITE, OPND_ACC_READ})
    {
        EXPECT_FALSE(CInstInfo::HasOperand(49, slot)) << slot;
    }
    EXPECT_FALSE(CInstInfo::HasOperand(50, OPND_DST)) << "no second send opcode";
    EXPECT_FALSE(CInstInfo::IsKnownOpcode(50));
    EXPECT_TRUE(CInstInfo::IsKnownOpcode(34)) << "if: known, without operands";
    EXPECT_FALSE(CInstInfo::HasOperand(34, OPND_SRC0));
    EXPECT_FALSE(CInstInfo::IsKnownOpcode(10));
    EXPECT_FALSE(CInstInfo::IsKnownOpcode(88));
    // Opcodes from 128 up and slots from 7 up lie outside the map. The queries must answer false
    // for them and not index the map with them.
    EXPECT_FALSE(CInstInfo::HasOperand(200, OPND_DST)) << "past the map";
    EXPECT_FALSE(CInstInfo::IsKnownOpcode(128));
    EXPECT_FALSE(CInstInfo::HasOperand(1, OpndRegType(7)));
}

TEST(CInstInfoTest, TheMapIsFilledOnceWhenCompilesStartTogether)
{
    // Each thread is a compile of its own (context, pool, graph) that decodes right away; in
    // a fresh test process the first of them fills the map. Every thread must see it whole.
    constexpr unsigned int kThreads = 6;
    // One int per thread, so each thread writes an element of its own and needs no lock. A vector
    // of bool would pack neighbours into shared storage and make these writes a data race.
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < kThreads; ++t)
    {
        // t is captured by value, because the loop goes on changing it while the threads run.
        // wrong is captured by reference and outlives them, since they are joined below.
        threads.emplace_back(
            [t, &wrong]()
            {
                // Alternating the families makes compiles for 7 and for 6 share the one static
                // map.
                SchedulerFixture f(t % 2 == 0 ? 7 : 6);
                CEUImageBuilder b(t % 2 == 0 ? 7 : 6);
                b.Op(EU_OPCODE_MAC, 8, R(2, F), R(3, F), R(4, F));
                const CInstInfo* mac = f.Decode(b.Last());
                // The queries include slots that must be set, on several rows, and row 88, which
                // must stay empty, so a thread that sees a half-filled map is likely to notice.
                if (mac == nullptr || !mac->GetOperandInfo(OPND_ACC_READ).IsInUse() ||
                    !CInstInfo::HasOperand(49, OPND_MSG) ||
                    !CInstInfo::HasOperand(EU_OPCODE_PLANE, OPND_SRC1) ||
                    CInstInfo::HasOperand(88, OPND_DST) || !CInstInfo::IsOpndMapInitialized())
                {
                    ++wrong[t];
                }
            });
    }
    for (std::thread& thread : threads)
    {
        // Joining comes before wrong is read, so the results are complete. Destroying a thread
        // that was never joined would also end the process.
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

// Create only makes the object, with one reference and nothing decoded; Initialize does the rest.
// Delete sets the caller's pointer to null.
TEST(CInstInfoTest, CreateServesFamiliesSixAndSevenOnly)
{
    SchedulerFixture f(7);
    SEUInstruction image = Mov();
    CInstInfo* info = nullptr;
    EXPECT_EQ(CInstInfo::Create(f.pool, &image, *f.graph, info), 1u);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetRefCount(), 1u);
    EXPECT_EQ(info->GetExecSize(), 0u) << "nothing decoded before Initialize";
    EXPECT_EQ(info->GetMsgDesc(), nullptr);
    EXPECT_FALSE(info->GetOperandInfo(OPND_DST).IsInUse());
    CInstInfo::Delete(info);
    EXPECT_EQ(info, nullptr);

    // A graph for family 4 (its decoder exists) makes no instruction information.
    CISPlatform family4 = f.platform;
    // The family is changed in a copy, so the fixture's platform and graph stay at 7. The graph
    // accepts the family; it is the instruction information that refuses it, with result 8.
    family4.m_Table[CISPlatform::PLATFORM_FAMILY] = 4;
    CDependenceDAG* graph = nullptr;
    ASSERT_EQ(CDependenceDAG::Create(f.pool, family4, graph), 1u);
    info = f.Decode(image); // out is nulled
    EXPECT_EQ(CInstInfo::Create(f.pool, &image, *graph, info), 8u);
    EXPECT_EQ(info, nullptr);
    CDependenceDAG::Delete(graph);

    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            SchedulerFixture g(7);
            SEUInstruction mov = Mov();
            // Armed only after the fixture and the image exist, so that the failures fall on the
            // allocations made by Create and not on those of the setup.
            point.Arm();
            CInstInfo* made = nullptr;
            const RETVAL result = CInstInfo::Create(g.pool, &mov, *g.graph, made);
            // Disarm tells whether an allocation was failed in this pass. If none was, Create is
            // free to succeed and its result is not checked.
            if (point.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(made, nullptr);
            }
            CInstInfo::Delete(made);
        });
    EXPECT_GE(failures, 1u) << "an allocation was failed";
}

// A range that would run past its kind's capacity is cut to the part that fits, so walking it
// never gives an index outside the scheduler's tables. The instruction is marked unmodelled
// because the shortened range no longer tells all it touches.
TEST(CInstInfoTest, IndicesPastTheTablesMarkTheInstructionUnmodelled)
{
    SchedulerFixture f(7);
    CEUImageBuilder b(7);
    // The ranges are cut at the kind's capacity. mov (16) r127: its second row would be r128.
    b.Op(EU_OPCODE_MOV, 16, R(127, F), R(3, F));
    const CInstInfo* dst127 = f.Decode(b.Last());
    EXPECT_TRUE(dst127->IsUnmodelled());
    EXPECT_EQ(Range(*dst127, OPND_DST), CRegIterator(GRF, 127, 1, 1));

    // A source register number of 200 (the field has 8 bits).
    b.Op(EU_OPCODE_MOV, 8, R(2, F), R(3, F));
    b.Last().Set(EU_FIELD_SRC_REGISTER_NUMBER, 200);
    const CInstInfo* src200 = f.Decode(b.Last());
    EXPECT_TRUE(src200->IsUnmodelled());
    // Even the first register lies past 127, so nothing of the range is left.
    EXPECT_EQ(Range(*src200, OPND_SRC0).GetRemaining(), 0u);

    // A sampler send of 8 response registers into r124.
    b.Send(8, R(124, UD), 1, 2,
           b.Descriptors().Sampler(2, 8, false, G6HDL::EU_SAMPLER_SIMD_MODE{},
                                   G6HDL::EU_SAMPLER_MESSAGE_TYPE{}, 0, 1));
    const CInstInfo* send = f.Decode(b.Last());
    ASSERT_NE(send->GetMsgDesc(), nullptr);
    EXPECT_EQ(send->GetMsgDesc()->GetRspLength(), 8u);
    EXPECT_TRUE(send->IsUnmodelled());
    // The eight registers would be r124 to r131; r124 to r127 fit, so four remain. The descriptor
    // keeps its length of 8, as checked above.
    EXPECT_EQ(Range(*send, OPND_DST), CRegIterator(GRF, 124, 1, 4));

    // A message-register write at m30 of 16 channels with the step of 4: m30 and m34.
    b.Op(EU_OPCODE_MOV, 16, M(30 | 0x80, F), R(3, F));
    const CInstInfo* mrf = f.Decode(b.Last());
    EXPECT_TRUE(mrf->IsUnmodelled());
    // m34 lies past the capacity of 32, so one of the two steps is kept, with the increment still
    // 4.
    EXPECT_EQ(Range(*mrf, OPND_DST), CRegIterator(MRF, 30, 4, 1));

    // A flag named by byte 7 of f0 in bytes: flag 7 of 4.
    b.Op(EU_OPCODE_MOV, 1, A(0x30, UB, 7), ImmD(1));
    const CInstInfo* flag = f.Decode(b.Last());
    EXPECT_TRUE(flag->IsUnmodelled());
    // Byte 7 divided by the element size of 1 is flag 7, and the flags end at 3, so the range is
    // empty.
    EXPECT_EQ(Range(*flag, OPND_DST).GetRemaining(), 0u);

    // A valid send to shared function 13, which has no latency entry.
    b.Send(8, R(20, UD), 1, 13, b.Descriptors().DataPortRead(1, 1, true, {}, 0, false, {}, 3));
    // The descriptor itself decodes and is valid. What marks this instruction is the latency
    // table, which ends at function 12, so its latency stays 0.
    const CInstInfo* function13 = f.Decode(b.Last());
    ASSERT_NE(function13->GetMsgDesc(), nullptr);
    EXPECT_TRUE(function13->GetMsgDesc()->IsValid());
    EXPECT_EQ(function13->GetMsgDesc()->GetFunction(), 13u);
    EXPECT_TRUE(function13->IsUnmodelled());
    EXPECT_EQ(function13->GetSendLatency(), 0u);

    // Within the tables nothing is marked.
    b.Op(EU_OPCODE_MOV, 16, R(126, F), R(3, F));
    // The upper borders: r126 with two rows ends at r127, the last register that fits.
    EXPECT_FALSE(f.Decode(b.Last())->IsUnmodelled());
    b.Op(EU_OPCODE_MOV, 16, M(27 | 0x80, F), R(3, F));
    // The limit is the capacity of 32 for this kind, not the 24 message registers in the family 7
    // platform table.
    EXPECT_FALSE(f.Decode(b.Last())->IsUnmodelled()) << "m27 and m31";
}
