// Tests of the split and join instructions: operand shapes and refused shapes, the answers they
// give the passes, pruning of unread split parts, conversion read back through the
// disassembler (parts already in place, compression by part, mask control, execution size 4,
// half registers) and run on the EU interpreter, the value-numbering keys, and creation, keys
// and conversion under allocation failure.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "support/AllocFailure.h"
#include "support/eu/EUInterpreter.h"
#include "support/lir/LIRConvertListing.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRSplitJoinFamilies.h"
#include "tSTD/CDisjointSet.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace lirtest;

namespace
{
// Instructions are built either by calling Create directly or from a short description through
// MakeOwned, and then questioned, pruned, keyed or converted. Conversion emits one EU move for a
// part that is not already in place; the emitted code is compared as disassembled text or executed
// on the interpreter. Splits and joins mirror each other: part j of a split reads the wide source
// at j times the part size, and part j of a join writes the wide destination there. Throughout, a
// result of 1 means success, 2 a refusal, and 8 an unaccepted family or a failed allocation.
const PLATFORM kFamily7 = {10, 7, 7};
typedef CGen4CommonSplitInstruction CSplit;
typedef CGen4CommonJoinInstruction CJoin;
typedef CGen4LIRInstruction::CRegisterSet CRegisterSet;

// Descriptions carry the opcode as a plain number, so these two are unsigned integers; direct
// calls to Create pass the enumerator itself.
constexpr unsigned int kSplit = GEN4_COMMONIL_OPCODE_SPLITREG;
constexpr unsigned int kPruneable = GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE;

// The instruction's code in a fresh context: the result and the disassembly.
struct Converted
{
    // Starting at 0 keeps an unset result apart from the 1, 2 and 8 that the tests expect.
    RETVAL result = 0;
    std::string lines;
    unsigned int count = 0;
};
// A new fixture for each call means the lines and the count hold this instruction's output alone.
// Both are read even when the conversion fails, which lets a test show that a refusal left no code
// behind. They are copied out before the fixture goes out of scope.
Converted Convert(const CGen4LIRInstruction& instruction)
{
    gfxtest::ContextFixture f;
    Converted c;
    c.result = instruction.Convert(*f.library);
    c.lines = DisassembledLines(*f.stream);
    c.count = f.Count();
    return c;
}

// A set of the given size with the given bits set.
struct Bits
{
    // The size is the number of bits and the list names bits below it: a set of 40 with bits 20,
    // 25 and 30 describes registers r0 to r39 with three of them live. Size 0 with an empty list
    // gives a set holding nothing.
    CRegisterSet set;
    Bits(unsigned int size, std::initializer_list<unsigned int> bits) : set(size)
    {
        for (unsigned int b : bits)
        {
            set.Set(b);
        }
    }
};
} // namespace

TEST(CGen4CommonSplitJoinInstruction, Shapes)
{
    // A split of total 8 into parts of 2: one source of 8, four destinations of 2, lined up.
    CSplit* split = nullptr;
    // The arguments after the opcode are the execution size, the total and the part size, so 16,
    // 8, 2 asks for 8 / 2 = 4 parts.
    ASSERT_EQ(CSplit::Create(kFamily7, GEN4_COMMONIL_OPCODE_SPLITREG, 16, 8, 2, split), 1u);
    EXPECT_EQ(split->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT);
    EXPECT_EQ(split->GetOpcode(), GEN4_COMMONIL_OPCODE_SPLITREG);
    EXPECT_EQ(split->GetNumRegSources(), 1u);
    EXPECT_EQ(split->GetSourceRegSize(0), 8u);
    EXPECT_EQ(split->GetNumRegDestinations(), 4u);
    for (unsigned int j = 0; j < 4; ++j)
    {
        EXPECT_EQ(split->GetDestinationRegSize(j), 2u);
        EXPECT_EQ(split->GetDestinationRegOffset(j), 2 * j) << "part j at raw j * part";
    }
    // Raw counts are in registers, not operands: the one source of 8 counts 8, and the four
    // destinations of 2 count 8 as well.
    EXPECT_EQ(split->GetNumRawSources(), 8u);
    EXPECT_EQ(split->GetNumRawDestinations(), 8u);
    // The counts are unsigned, so a sum of zero proves that all three are zero.
    EXPECT_EQ(split->GetNumFlagSources() + split->GetNumFlagDestinations() +
                  split->GetNumImmSources(),
              0u);
    // The set has one bit for each raw source register, and the plain split has it too although it
    // never gets marks.
    EXPECT_EQ(split->GetPruneableSet().GetSize(), 8u);
    EXPECT_TRUE(split->IsSplitInstruction());
    EXPECT_FALSE(split->IsJoinInstruction());
    EXPECT_TRUE(split->ExtendSourceLiveRanges()) << "one-register parts of a wide source";
    EXPECT_FALSE(split->SupportsLocalValueNumbering());
    // Delete takes the pointer by reference and clears it, so the variable can go straight into
    // the next Create and be compared with null afterwards.
    CSplit::Delete(split);
    EXPECT_EQ(split, nullptr);

    // A join of parts of 1 into a total of 2: two sources of 1, one destination of 2.
    CJoin* join = nullptr;
    // A join takes its sizes the other way round from a split: first the part size, then the
    // total. Here 1, 2 means two parts of one register making up a destination of two.
    ASSERT_EQ(CJoin::Create(kFamily7, GEN4_COMMONIL_OPCODE_JOINREG, 16, 1, 2, join), 1u);
    EXPECT_EQ(join->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN);
    EXPECT_EQ(join->GetNumRegSources(), 2u);
    EXPECT_EQ(join->GetSourceRegSize(1), 1u);
    EXPECT_EQ(join->GetNumRegDestinations(), 1u);
    EXPECT_EQ(join->GetDestinationRegSize(0), 2u);
    EXPECT_TRUE(join->IsJoinInstruction());
    EXPECT_FALSE(join->IsSplitInstruction());
    EXPECT_TRUE(join->ExtendSourceLiveRanges()) << "one-register sources still stay live";
    CJoin::Delete(join);

    // The pruneable split is a split too; the opcodes of the other class, other opcodes and a
    // part size of 0 are refused with 2; families outside 3 to 9 with 8.
    ASSERT_EQ(CSplit::Create(kFamily7, GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE, 8, 4, 1, split),
              1u);
    EXPECT_TRUE(split->IsSplitInstruction());
    CSplit::Delete(split);
    // The sizes a and b go to Create in the order the class takes them: total and part for a
    // split, part and total for a join. A part size of 0 is therefore b in the split row and a in
    // the join row.
    struct Refused
    {
        bool isSplit;
        unsigned int family, opcode, a, b;
        RETVAL result;
    };
    // In the rows that expect 8 the opcode and the sizes are acceptable, so the family alone
    // decides them. The rows that expect 2 use family 7, which is accepted.
    const Refused refused[] = {
        {true, 7, GEN4_COMMONIL_OPCODE_JOINREG, 2, 1, 2},
        {true, 7, GEN4_COMMONIL_OPCODE_COPYREG, 2, 1, 2},
        {true, 7, GEN4_COMMONIL_OPCODE_SPLITREG, 2, 0, 2},
        {false, 7, GEN4_COMMONIL_OPCODE_SPLITREG, 1, 2, 2},
        {false, 7, GEN4_COMMONIL_OPCODE_JOINREG, 0, 2, 2},
        {true, 2, GEN4_COMMONIL_OPCODE_SPLITREG, 2, 1, 8},
        {true, 10, GEN4_COMMONIL_OPCODE_SPLITREG, 2, 1, 8},
        {false, 2, GEN4_COMMONIL_OPCODE_JOINREG, 1, 2, 8},
        {false, 10, GEN4_COMMONIL_OPCODE_JOINREG, 1, 2, 8},
    };
    for (const Refused& r : refused)
    {
        SCOPED_TRACE(std::string(r.isSplit ? "split" : "join") + " family " +
                     std::to_string(r.family) + " opcode " + std::to_string(r.opcode) + " " +
                     std::to_string(r.a) + "/" + std::to_string(r.b));
        // The third member of PLATFORM is the one that selects the family.
        const PLATFORM platform = {10, 7, r.family};
        const GEN4_COMMONIL_OPCODE opcode = static_cast<GEN4_COMMONIL_OPCODE>(r.opcode);
        if (r.isSplit)
        {
            // The pointer was cleared by the Delete before the loop, so finding it null here shows
            // that a refused Create hands nothing out that would need freeing.
            EXPECT_EQ(CSplit::Create(platform, opcode, 8, r.a, r.b, split), r.result);
            EXPECT_EQ(split, nullptr);
        }
        else
        {
            EXPECT_EQ(CJoin::Create(platform, opcode, 8, r.a, r.b, join), r.result);
            EXPECT_EQ(join, nullptr);
        }
    }
    // These are the two ends of the accepted range; their outer neighbours, 2 and 10, were refused
    // above.
    for (unsigned int family : {3u, 9u})
    {
        ASSERT_EQ(
            CSplit::Create(PLATFORM{10, 7, family}, GEN4_COMMONIL_OPCODE_SPLITREG, 8, 2, 1, split),
            1u);
        CSplit::Delete(split);
        ASSERT_EQ(
            CJoin::Create(PLATFORM{10, 7, family}, GEN4_COMMONIL_OPCODE_JOINREG, 8, 1, 2, join),
            1u);
        CJoin::Delete(join);
    }
}

TEST(CGen4CommonSplitJoinInstruction, NullWhenEveryPartIsInPlace)
{
    // One set per register number, indexed by that number; 32 of them cover the highest register
    // used below, r21.
    CGen4LIRInstruction::CRegisterSets* sets = new CGen4LIRInstruction::CRegisterSets[32];
    for (unsigned int r = 0; r < 32; ++r)
    {
        // Each register begins alone in a set that carries its own number, so before the union the
        // sets answer just as the bare register numbers would.
        sets[r].SetValue(r);
    }
    CGen4LIRInstruction::CRegisterSets::Union(&sets[20], &sets[11]); // coalesced
    struct Row
    {
        const char* what;
        Ins description;
        bool withoutSets, withSets;
    };
    // The split rows read r10 and r11. In the second row part 1 moves r11 to r20: by number these
    // differ, so the instruction is needed, but once r20 and r11 share a set the move does
    // nothing. r21 was joined with nothing, so the third row needs its move either way.
    const Row rows[] = {
        {"split in place", Split(kSplit, 16, 10, 2, 1, {10, 11}), true, true},
        {"split, second part coalesced", Split(kSplit, 16, 10, 2, 1, {10, 20}), false, true},
        {"split, a part elsewhere", Split(kSplit, 16, 10, 2, 1, {10, 21}), false, false},
        {"join in place", Join(16, 10, 2, 1, {10, 11}), true, true},
        {"join, parts swapped", Join(16, 10, 2, 1, {11, 10}), false, false},
    };
    for (const Row& row : rows)
    {
        Ref<CGen4LIRInstruction> in = MakeOwned(row.description);
        ASSERT_NE(in.get(), nullptr) << row.what;
        // A null pointer for the sets means that the registers are compared by number only.
        EXPECT_EQ(in->IsNullInstruction(nullptr), row.withoutSets) << row.what;
        EXPECT_EQ(in->IsNullInstruction(sets), row.withSets) << row.what << ", with the sets";
    }
    tSTD::SafeDeleteArray(sets);
}

TEST(CGen4CommonSplitJoinInstruction, PruningUnreadParts)
{
    // Four parts of two registers; parts 1 and 3 (r22-23, r26-27) are read by nobody.
    Ref<CGen4LIRInstruction> in = MakeOwned(Split(kPruneable, 16, 10, 8, 2, {20, 22, 24, 26}));
    ASSERT_NE(in.get(), nullptr);
    CSplit& split = static_cast<CSplit&>(*in);
    // Part 0 is kept alive by r20 alone and part 2 by r25 alone: one live register is enough to
    // keep both registers of its part. r30 belongs to no part and must not matter.
    Bits live(40, {20, 25, 30});
    Bits none(0, {});
    split.FindPruneableSources(live.set, none.set);
    for (unsigned int k = 0; k < 8; ++k)
    {
        // The index k counts registers within source 0, so k / 2 is the part: 2 and 3 fall in part
        // 1, 6 and 7 in part 3.
        const bool dead = k == 2 || k == 3 || k == 6 || k == 7;
        EXPECT_EQ(split.GetPruneableSet().IsSet(k), dead) << k;
        EXPECT_EQ(split.IsSourceRegPruneable(0, k), dead) << k;
        EXPECT_FALSE(split.IsSourceRegPruneable(1, k)) << "only source 0";
    }
    // FindPruneableSources has to run first, because Prune acts on the marks it left. The sets
    // given here are empty, and parts 0 and 2 survive all the same, so liveness is not judged
    // again at this point.
    split.Prune(none.set, none.set);
    EXPECT_EQ(DumpInstruction(split),
              "SPLITREG_PRUNEABLE (16) r[20,21], -, r[24,25], - <- r[10,11,14,15]");
    EXPECT_EQ(split.GetNumRawSources(), 4u);
    EXPECT_EQ(split.GetNumRawDestinations(), 4u);
    // A removed part keeps its operand slot with size 0, so the indexes of the later parts do not
    // shift.
    EXPECT_EQ(split.GetDestinationRegSize(1), 0u);
    EXPECT_EQ(split.GetDestinationRegSize(3), 0u);
    // Part 2 began at raw 4 and now begins at raw 2, because the two registers of part 1 are gone.
    // The source list closed up in the same way, so raw source k still goes to raw destination k.
    EXPECT_EQ(split.GetDestinationRegOffset(2), 2u) << "the parts stay lined up";
    for (unsigned int k = 0; k < 8; ++k)
    {
        EXPECT_FALSE(split.IsSourceRegPruneable(0, k)) << "the marks left with their parts";
    }
    // A live set too short for the destinations reads as not live beyond it: everything
    // pruneable, and the pruned split converts what is left.
    Bits shortLive(21, {20});
    // A set of 21 bits ends at r20, so r24 and r25 of part 2 lie beyond it. After the pruning
    // index 2 stands for r14, the first register of that part, and index 0 for r10.
    split.FindPruneableSources(shortLive.set, none.set);
    EXPECT_FALSE(split.IsSourceRegPruneable(0, 0));
    EXPECT_TRUE(split.IsSourceRegPruneable(0, 2));
    // Marks alone change no code: part 2 is marked again but has not been pruned, so its move is
    // still emitted along with that of part 0. The slots of size 0 emit nothing.
    EXPECT_EQ(Convert(split).count, 2u);

    // Parts of one register are marked but never removed.
    Ref<CGen4LIRInstruction> narrow = MakeOwned(Split(kPruneable, 8, 10, 2, 1, {20, 21}));
    // r20 is not in the live set, so the register that feeds it, index 0, gets a mark.
    Bits live21(40, {21});
    narrow->FindPruneableSources(live21.set, none.set);
    EXPECT_TRUE(narrow->IsSourceRegPruneable(0, 0));
    narrow->Prune(none.set, none.set);
    EXPECT_EQ(DumpInstruction(*narrow), "SPLITREG_PRUNEABLE (8) r20, r21 <- r[10,11]");

    // The plain split marks nothing and keeps everything.
    Ref<CGen4LIRInstruction> plain = MakeOwned(Split(kSplit, 16, 10, 4, 2, {20, 22}));
    // With nothing live, a pruneable split would have all its parts marked; here only the opcode
    // keeps them.
    plain->FindPruneableSources(none.set, none.set);
    EXPECT_FALSE(plain->IsSourceRegPruneable(0, 0));
    plain->Prune(none.set, none.set);
    EXPECT_EQ(plain->GetNumRawSources(), 4u);
}

TEST(CGen4CommonSplitJoinInstruction, ConversionEmitsTheMovesOfPartsNotInPlace)
{
    // Result and lines are checked together because empty lines occur with both outcomes: with 1
    // when all parts are in place, and with 2 when a part size is refused.
    struct Case
    {
        const char* what;
        Ins description;
        RETVAL result;
        const char* lines;
    };
    // Part size sets the width of a move: two registers give one compressed move of 16 channels,
    // one register a move of 8, or of 4 at execution size 4. In the split to r20 and r12, part 1
    // would copy r12 onto itself and is skipped. SecHalf appears only for the second part of a
    // two-part join at execution size 8, and it stays when the first part is in place and emits
    // nothing.
    const Case cases[] = {
        {"split 8/2: four compressed moves of 16 channels",
         Split(kSplit, 16, 10, 8, 2, {20, 22, 24, 26}), 1,
         "mov      (16) r20.0<1>:ud  r10.0<8;8,1>:ud  { Align1, Compr }\n"
         "mov      (16) r22.0<1>:ud  r12.0<8;8,1>:ud  { Align1, Compr }\n"
         "mov      (16) r24.0<1>:ud  r14.0<8;8,1>:ud  { Align1, Compr }\n"
         "mov      (16) r26.0<1>:ud  r16.0<8;8,1>:ud  { Align1, Compr }\n"},
        {"split whose second part is in place", Split(kSplit, 16, 10, 4, 2, {20, 12}), 1,
         "mov      (16) r20.0<1>:ud  r10.0<8;8,1>:ud  { Align1, Compr }\n"},
        {"split with every part in place", Split(kSplit, 16, 10, 4, 2, {10, 12}), 1, ""},
        {"split of one-register parts at 16 channels", Split(kSplit, 16, 10, 2, 1, {30, 31}), 1,
         "mov       (8) r30.0<1>:ud  r10.0<8;8,1>:ud  { Align1 }\n"
         "mov       (8) r31.0<1>:ud  r11.0<8;8,1>:ud  { Align1 }\n"},
        {"split at execution size 4", Split(kSplit, 4, 10, 2, 1, {30, 31}), 1,
         "mov       (4) r30.0<1>:ud  r10.0<4;4,1>:ud  { Align1 }\n"
         "mov       (4) r31.0<1>:ud  r11.0<4;4,1>:ud  { Align1 }\n"},
        {"join of two parts: the second as the second half", Join(8, 40, 2, 1, {30, 31}), 1,
         "mov       (8) r40.0<1>:ud  r30.0<8;8,1>:ud  { Align1 }\n"
         "mov       (8) r41.0<1>:ud  r31.0<8;8,1>:ud  { Align1, SecHalf }\n"},
        {"join of two parts, the first in place", Join(8, 40, 2, 1, {40, 31}), 1,
         "mov       (8) r41.0<1>:ud  r31.0<8;8,1>:ud  { Align1, SecHalf }\n"},
        {"join of four parts: no second half", Join(8, 40, 4, 1, {30, 31, 32, 33}), 1,
         "mov       (8) r40.0<1>:ud  r30.0<8;8,1>:ud  { Align1 }\n"
         "mov       (8) r41.0<1>:ud  r31.0<8;8,1>:ud  { Align1 }\n"
         "mov       (8) r42.0<1>:ud  r32.0<8;8,1>:ud  { Align1 }\n"
         "mov       (8) r43.0<1>:ud  r33.0<8;8,1>:ud  { Align1 }\n"},
        {"join at execution size 4", Join(4, 40, 2, 1, {30, 31}), 1,
         "mov       (4) r40.0<1>:ud  r30.0<4;4,1>:ud  { Align1 }\n"
         "mov       (4) r41.0<1>:ud  r31.0<4;4,1>:ud  { Align1 }\n"},
        {"join of two-register parts", Join(16, 40, 4, 2, {30, 32}), 1,
         "mov      (16) r40.0<1>:ud  r30.0<8;8,1>:ud  { Align1, Compr }\n"
         "mov      (16) r42.0<1>:ud  r32.0<8;8,1>:ud  { Align1, Compr }\n"},
        {"NoMask wins over NoCMask", Join(8, 40, 2, 1, {30, 31}).NoMask().NoCMask(), 1,
         "mov       (8) r40.0<1>:ud  r30.0<8;8,1>:ud  { Align1, NoMask }\n"
         "mov       (8) r41.0<1>:ud  r31.0<8;8,1>:ud  { Align1, SecHalf, NoMask }\n"},
        {"NoCMask", Split(kSplit, 8, 10, 2, 1, {30, 31}).NoCMask(), 1,
         "mov       (8) r30.0<1>:ud  r10.0<8;8,1>:ud  { Align1, NoCMask }\n"
         "mov       (8) r31.0<1>:ud  r11.0<8;8,1>:ud  { Align1, NoCMask }\n"},
        {"a part of four registers is refused, and nothing after it",
         Split(kSplit, 16, 10, 12, 4, {20, 24, 28}), 2, ""},
        {"a join part of three registers is refused", Join(16, 40, 6, 3, {30, 33}), 2, ""},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        Ref<CGen4LIRInstruction> in = MakeOwned(k.description);
        ASSERT_NE(in.get(), nullptr);
        const Converted c = Convert(*in);
        EXPECT_EQ(c.result, k.result);
        // For the refused rows this also shows that the part size is turned down before the first
        // move is emitted, since no partial code is left.
        EXPECT_EQ(c.lines, k.lines);
    }
}

TEST(CGen4CommonSplitJoinInstruction, ConversionThroughTheContext)
{
    // Half registers: register r lives in GRF r >> 1, an odd r in its upper half (dword 4).
    gfxtest::GeometryContextFixture g;
    ASSERT_EQ(g.created, 1u);
    // Worked through: source r20 is the lower half of GRF 10 and r21 its upper half, r10.4.
    // Destination r41 gives 41 >> 1 = 20 with an odd number, hence r20.4, and r50 gives r25.0.
    Ref<CGen4LIRInstruction> split = MakeOwned(Split(kSplit, 4, 20, 2, 1, {41, 50}));
    ASSERT_EQ(split->Convert(*g.context), 1u);
    EXPECT_EQ(DisassembledLines(*g.stream),
              "mov       (4) r20.4<1>:ud  r10.0<4;4,1>:ud  { Align1 }\n"
              "mov       (4) r25.0<1>:ud  r10.4<4;4,1>:ud  { Align1 }\n");

    // Without a stream nothing is emitted and the result is 2; a split in place needs none.
    gfxtest::ContextFixture f;
    // The stream is only detached from the library; the fixture still reaches it, which is what
    // allows the used space to be checked at the end.
    f.library->SetStream(nullptr);
    Ref<CGen4LIRInstruction> join = MakeOwned(Join(8, 40, 2, 1, {30, 31}));
    EXPECT_EQ(join->Convert(*f.library), 2u);
    Ref<CGen4LIRInstruction> inPlace = MakeOwned(Split(kSplit, 16, 10, 2, 1, {10, 11}));
    // A part in place asks for no move, so the conversion succeeds before a stream is needed.
    EXPECT_EQ(inPlace->Convert(*f.library), 1u);
    EXPECT_EQ(f.stream->GetUsedSpace(), 0u);
}

// A split of a two-register value into its halves and a join of four registers from two
// pairs, run on the interpreter: every dword lands where the parts say.
TEST(CGen4CommonSplitJoinInstruction, MovesRunOnTheInterpreter)
{
    gfxtest::ContextFixture f;
    // The order matters, as the join reads what the first split wrote. The split puts r10-11 in
    // r20-21 and r12-13 in r30-31; the join then takes r30 first, so r40-43 receive the two pairs
    // swapped. The last split copies r12 to r50 and leaves r13 alone.
    LIRList list{Split(kSplit, 16, 10, 4, 2, {20, 30}), Join(16, 40, 4, 2, {30, 20}),
                 Split(kSplit, 8, 12, 2, 1, {50, 13})};
    for (unsigned int i = 0; i < list.size(); ++i)
    {
        ASSERT_EQ(list[i]->Convert(*f.library), 1u) << i;
    }
    // Two moves from the first split, two from the join and one from the last split.
    ASSERT_EQ(f.Count(), 5u) << "the last split's second part is in place";
    gfxtest::CEUInterpreter eu(7);
    for (unsigned int r = 10; r < 14; ++r)
    {
        std::vector<uint32_t> values;
        for (unsigned int d = 0; d < 8; ++d)
        {
            // The value names its own origin, so a misplaced dword can be traced: dword 3 of r12
            // holds 1203.
            values.push_back(100 * r + d);
        }
        eu.SetGRF<uint32_t>(r, 0, values);
    }
    ASSERT_TRUE(eu.Load(f.stream->GetLinearAddress(), f.stream->GetUsedSpace())) << eu.Error();
    ASSERT_EQ(eu.Run(100), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
    for (unsigned int d = 0; d < 8; ++d)
    {
        SCOPED_TRACE(d);
        EXPECT_EQ(eu.GRF<uint32_t>(20, d), 1000 + d);
        EXPECT_EQ(eu.GRF<uint32_t>(21, d), 1100 + d);
        EXPECT_EQ(eu.GRF<uint32_t>(30, d), 1200 + d);
        EXPECT_EQ(eu.GRF<uint32_t>(31, d), 1300 + d);
        // r40 came from r30, which the first split had filled from r12, hence 1200 and not 1000.
        EXPECT_EQ(eu.GRF<uint32_t>(40, d), 1200 + d) << "the join's first part was r30";
        EXPECT_EQ(eu.GRF<uint32_t>(41, d), 1300 + d);
        EXPECT_EQ(eu.GRF<uint32_t>(42, d), 1000 + d);
        EXPECT_EQ(eu.GRF<uint32_t>(43, d), 1100 + d);
        EXPECT_EQ(eu.GRF<uint32_t>(50, d), 1200 + d);
    }
}

TEST(CGen4CommonSplitJoinInstruction, Keys)
{
    // The split key: kind 2, the header, opcode 30 at 29, the raw sources from 33, the source
    // size at 65; the join key: kind 1, the raw sources from 33 and the sizes from 97.
    Ref<CGen4LIRInstruction> split = MakeOwned(Split(kSplit, 16, 10, 4, 2, {20, 22}).NoMask());
    SGen4LIRValueNumberingHashKey* key = nullptr;
    ASSERT_EQ(split->CreateHashKey(key), 1u);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(key);
    // Fields such as the one at byte 29 are not aligned to four bytes, so they are copied out
    // instead of being read through a cast pointer. The capture is by reference: once bytes points
    // at the join's key, the same lambda reads that one.
    auto word = [&bytes](size_t at)
    {
        uint32_t w = 0;
        std::memcpy(&w, bytes + at, 4);
        return w;
    };
    EXPECT_EQ(word(0), 2u);
    EXPECT_EQ(word(4), 0u) << "immediates";
    EXPECT_EQ(word(8), 1u) << "sources";
    EXPECT_EQ(word(12), 4u) << "raw sources";
    EXPECT_EQ(word(16), 4u) << "raw destinations";
    EXPECT_EQ(bytes[28], 0x08u) << "flags";
    EXPECT_EQ(word(29), 30u);
    EXPECT_EQ(word(33), 10u);
    // Raw source i sits at 33 + 4i, so byte 45 is i = 3, the last register, r13. The room runs up
    // to byte 65, which makes 32 / 4 = 8 registers.
    EXPECT_EQ(word(45), 13u);
    EXPECT_EQ(word(49), 0u) << "room beyond the raw sources is zero";
    EXPECT_EQ(word(65), 4u);
    SGen4LIRValueNumberingHashKey::Delete(key);

    Ref<CGen4LIRInstruction> join = MakeOwned(Join(16, 40, 4, 2, {30, 32}));
    ASSERT_EQ(join->CreateHashKey(key), 1u);
    // The split's key has been deleted, so the pointer must be set to the new key before word is
    // called again.
    bytes = reinterpret_cast<const unsigned char*>(key);
    EXPECT_EQ(word(0), 1u);
    EXPECT_EQ(word(8), 2u);
    EXPECT_EQ(word(29), 28u);
    EXPECT_EQ(word(33), 30u);
    EXPECT_EQ(word(45), 33u);
    EXPECT_EQ(word(49), 0u);
    // The raw sources have (97 - 33) / 4 = 16 places here. The two part sizes follow, and the
    // place of a third source at 105 is zero.
    EXPECT_EQ(word(97), 2u);
    EXPECT_EQ(word(101), 2u);
    EXPECT_EQ(word(105), 0u);
    SGen4LIRValueNumberingHashKey::Delete(key);

    // Equal splits give equal keys; a different source size or opcode, or other source
    // registers, differ. The destinations are not part of the key.
    auto keyOf = [](const Ins& d)
    {
        // The key is copied before it is deleted, so the returned value outlives both key and
        // instruction. The cast holds only for split descriptions, because a join's key has a
        // different layout. EXPECT is used since a lambda that returns a value cannot contain
        // ASSERT.
        Ref<CGen4LIRInstruction> in = MakeOwned(d);
        SGen4CommonSplitValueNumberingHashKey* k = nullptr;
        SGen4LIRValueNumberingHashKey* base = nullptr;
        EXPECT_EQ(in->CreateHashKey(base), 1u);
        k = static_cast<SGen4CommonSplitValueNumberingHashKey*>(base);
        SGen4CommonSplitValueNumberingHashKey copy = *k;
        SGen4LIRValueNumberingHashKey::Delete(k);
        return copy;
    };
    const SGen4CommonSplitValueNumberingHashKey a = keyOf(Split(kSplit, 16, 10, 4, 2, {20, 22}));
    EXPECT_TRUE(a == keyOf(Split(kSplit, 16, 10, 4, 2, {60, 62})));
    // Compare has to agree with equality: 0 for equal keys and something else for keys that
    // differ.
    EXPECT_EQ(a.Compare(keyOf(Split(kSplit, 16, 10, 4, 2, {60, 62}))), 0);
    // Nor are the part sizes: the same source registers come out, in the same order.
    EXPECT_TRUE(a == keyOf(Split(kSplit, 16, 10, 4, 1, {20, 21, 22, 23})));
    EXPECT_FALSE(a == keyOf(Split(kPruneable, 16, 10, 4, 2, {20, 22})));
    EXPECT_FALSE(a == keyOf(Split(kSplit, 16, 11, 4, 2, {20, 22})));
    EXPECT_NE(a.Compare(keyOf(Split(kSplit, 16, 10, 2, 2, {20}))), 0) << "source size 2";

    // Beyond the keys' room: no key, 2.
    for (const Ins& d : {Split(kSplit, 16, 10, 9, 1, {20, 21, 22, 23, 24, 25, 26, 27, 28}),
                         Join(16, 40, 9, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                         Join(16, 40, 18, 2, {1, 3, 5, 7, 9, 11, 13, 15, 17})})
    {
        Ref<CGen4LIRInstruction> in = MakeOwned(d);
        // Cleared so that the null check below speaks for this call and not for an earlier one.
        key = nullptr;
        EXPECT_EQ(in->CreateHashKey(key), 2u) << DumpInstruction(*in);
        EXPECT_EQ(key, nullptr);
    }
    // At the room's limits a key is made.
    for (const Ins& d : {Split(kSplit, 16, 10, 8, 1, {20, 21, 22, 23, 24, 25, 26, 27}),
                         Join(16, 40, 16, 2, {1, 3, 5, 7, 9, 11, 13, 15})})
    {
        Ref<CGen4LIRInstruction> in = MakeOwned(d);
        ASSERT_EQ(in->CreateHashKey(key), 1u) << DumpInstruction(*in);
        SGen4LIRValueNumberingHashKey::Delete(key);
    }
}

TEST(CGen4CommonSplitJoinInstruction, UnderAllocationFailure)
{
    // Creation: the object, its two blocks and the pruneable set's words.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // Both pointers start out null because the cleanup at the end deletes both on each
            // path, including the rounds in which one was never created.
            CSplit* split = nullptr;
            CJoin* join = nullptr;
            p.Arm();
            RETVAL result =
                CSplit::Create(kFamily7, GEN4_COMMONIL_OPCODE_SPLITREG_PRUNEABLE, 16, 4, 2, split);
            // The join is tried only after the split succeeded, so result holds the first failure
            // and is not overwritten.
            if (result == 1)
            {
                result = CJoin::Create(kFamily7, GEN4_COMMONIL_OPCODE_JOINREG, 16, 2, 4, join);
            }
            // Disarm reports whether the failure struck. It comes before the checks so that
            // allocations made by the checks themselves are outside the armed stretch.
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                // The join is null whichever creation failed, whereas the split may exist already
                // and is freed below.
                EXPECT_EQ(join, nullptr);
            }
            else
            {
                ASSERT_EQ(result, 1u);
                EXPECT_EQ(split->GetPruneableSet().GetSize(), 4u);
            }
            CSplit::Delete(split);
            CJoin::Delete(join);
        });
    // Keys and conversion.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // Fixture and instructions are built before Arm, so only the keys and the conversion
            // meet the failure.
            gfxtest::ContextFixture f;
            LIRList list{Split(kSplit, 16, 10, 4, 2, {20, 22}), Join(16, 40, 4, 2, {30, 32})};
            SGen4LIRValueNumberingHashKey* splitKey = nullptr;
            SGen4LIRValueNumberingHashKey* joinKey = nullptr;
            p.Arm();
            RETVAL result = list[0]->CreateHashKey(splitKey);
            if (result == 1)
            {
                result = list[1]->CreateHashKey(joinKey);
            }
            if (result == 1)
            {
                result = list[0]->Convert(*f.library);
            }
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                // The failure may strike any of the three steps, so at least one of their products
                // must be absent: the split's key, the join's key or the code.
                EXPECT_TRUE(splitKey == nullptr || joinKey == nullptr || f.Count() == 0);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                // Neither part of the split is in place, so each contributes one move.
                EXPECT_EQ(f.Count(), 2u);
            }
            SGen4LIRValueNumberingHashKey::Delete(splitKey);
            SGen4LIRValueNumberingHashKey::Delete(joinKey);
        });
}
