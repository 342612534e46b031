// Tests of label recording and jump resolution: short jumps of every branch kind and unit,
// the fix-up flag, long jumps under the three policies with the moved labels, the inserted
// instructions and the basic-block boundaries the code-generator context keeps current, the
// discovery passes, branches to labels never recorded, the family-8/9 jump fields, and both
// operations under allocation failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "KernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::ContextFixture;
using gfxtest::Instruction;
using gfxtest::LibraryFixture;
using gfxtest::Mov;

namespace
{
// Sets the long-jump policy for one test.
class PolicyScope
{
public:
    explicit PolicyScope(unsigned int policy) : m_Saved(g_CompilerForceLongJumpPolicy)
    {
        g_CompilerForceLongJumpPolicy = policy;
    }
    ~PolicyScope() { g_CompilerForceLongJumpPolicy = m_Saved; }

private:
    unsigned int m_Saved;
};

// Appends raw instructions (no sink) up to the given count.
template <class Fixture> void Fill(Fixture& f, unsigned int count, const SEUInstruction& i = Mov())
{
    while (f.Count() < count)
    {
        ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
    }
}

template <class Fixture> void Put(Fixture& f, const SEUInstruction& i)
{
    ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
}

// Capabilities of the family with a jump range of -limit..limit.
G4HDL::S3DKernelHardwareCapabilities NarrowRange(unsigned int family, int64_t limit)
{
    G4HDL::S3DKernelHardwareCapabilities caps = gfxtest::KernelCapsOf(family);
    const uint64_t low = static_cast<uint64_t>(-limit);
    caps.Word[KERNELCAPS_MIN_JUMP] = static_cast<uint32_t>(low);
    caps.Word[KERNELCAPS_MIN_JUMP + 1] = static_cast<uint32_t>(low >> 32);
    caps.Word[KERNELCAPS_MAX_JUMP] = static_cast<uint32_t>(limit);
    caps.Word[KERNELCAPS_MAX_JUMP + 1] = 0;
    return caps;
}
} // namespace

TEST(CGen4KernelLibraryLabels, RecordLabelBindsTheEndOfTheStream)
{
    LibraryFixture off(7, false);
    EXPECT_EQ(off.library->RecordLabel(5), 2u);
    EXPECT_EQ(off.library->GetLabelCount(), 0u);

    LibraryFixture f(7, true);
    ASSERT_EQ(f.library->RecordLabel(5), 1u);
    EXPECT_EQ(f.library->LabelOffset(5), 0u);
    Fill(f, 3);
    ASSERT_EQ(f.library->RecordLabel(58), 1u); // the same bucket as 5
    ASSERT_EQ(f.library->RecordLabel(5), 1u);  // again: the newer record is found
    EXPECT_EQ(f.library->LabelOffset(5), 48u);
    EXPECT_EQ(f.library->LabelOffset(58), 48u);
    EXPECT_EQ(f.library->GetLabelCount(), 3u);
    EXPECT_EQ(f.library->LabelOffset(6), 0xFFFFFFFFu);

    // Out of memory: nothing recorded, and a later record works.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LibraryFixture g(7, true);
            for (unsigned int id = 0; id < 40; ++id)
            {
                ASSERT_EQ(g.library->RecordLabel(id), 1u);
            }
            Fill(g, 2);
            p.Arm();
            const RETVAL result = g.library->RecordLabel(1000);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                EXPECT_FALSE(g.library->FindLabel(1000));
                EXPECT_EQ(g.library->GetLabelCount(), 40u);
                EXPECT_EQ(g.library->RecordLabel(1001), 1u);
                EXPECT_EQ(g.library->LabelOffset(1001), 32u);
                EXPECT_EQ(g.library->GetLabelCount(), 41u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(g.library->LabelOffset(1000), 32u);
            }
        });
    // The first record of all, under failure: the arrays are left empty.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LibraryFixture g(7, true);
            p.Arm();
            const RETVAL result = g.library->RecordLabel(3);
            const bool failed = p.Disarm();
            EXPECT_EQ(result, failed ? 8u : 1u);
            EXPECT_EQ(g.library->GetLabelCount(), failed ? 0u : 1u);
            EXPECT_EQ(g.library->FindLabel(3), !failed);
        });
}

TEST(CGen4KernelLibraryLabels, ShortJumpsByUnit)
{
    // A branch at instruction 10 to a label recorded at byte 32 (instruction 2).
    struct Case
    {
        unsigned int family;
        unsigned int opcode;
        uint32_t low16;
    };
    const Case cases[] = {
        {3, EU_OPCODE_WHILE, 0xFFF8}, {7, EU_OPCODE_WHILE, 0xFFF0}, {3, EU_OPCODE_JMPI, 0xFFF7},
        {7, EU_OPCODE_JMPI, 0xFFEE},  {4, EU_OPCODE_IF, 0xFFF8},    {6, EU_OPCODE_ELSE, 0xFFF8},
        {3, EU_OPCODE_IFF, 0xFFF8},   {3, EU_OPCODE_BREAK, 0xFFF8}, {3, EU_OPCODE_CONT, 0xFFF8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.opcode);
        ContextFixture f(c.family, true);
        ASSERT_EQ(f.initialized, 1u);
        Fill(f, 2);
        ASSERT_EQ(f.library->RecordLabel(9), 1u);
        Fill(f, 10);
        Put(f, Instruction(c.opcode, 0x00030009)); // pop count 3, label 9
        ASSERT_EQ(f.CloseBlock(), 1u);
        ASSERT_EQ(f.library->ResolveLabels(), 1u);
        if (c.opcode == EU_OPCODE_JMPI)
        {
            // jmpi's whole immediate is the signed count.
            EXPECT_EQ(f.D3At(10), 0xFFFF0000u | c.low16) << "sign-extended";
        }
        else
        {
            EXPECT_EQ(f.D3At(10), 0x00030000u | c.low16) << "the pop count stays";
        }
        EXPECT_EQ(f.Count(), 11u);
        EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{10})) << "nothing inserted";
    }
}

TEST(CGen4KernelLibraryLabels, FixUpFlagMovesTheTargetOnePastTheLabel)
{
    LibraryFixture f(3, true);
    Fill(f, 5);
    Put(f, Instruction(EU_OPCODE_BREAK, 0x80020007)); // flag, pop count 2, label 7
    Fill(f, 6);
    ASSERT_EQ(f.library->RecordLabel(7), 1u); // byte 96, instruction 6
    Fill(f, 8);
    ASSERT_EQ(f.library->ResolveLabels(nullptr), 1u);
    EXPECT_EQ(f.D3At(5), 0x00020002u) << "to instruction 7, flag cleared";
}

TEST(CGen4KernelLibraryLabels, ABranchToAnUnrecordedLabelFailsTheResolution)
{
    // A branch whose label was never recorded has no target: status 2, found before anything
    // is rewritten (the branch in front keeps its label id, no long jump is made). Once the
    // label is recorded the same kernel resolves; an immediate that is not a branch's is
    // never read as a label.
    for (unsigned int policy : {2u, 1u})
    {
        SCOPED_TRACE(policy);
        PolicyScope scope(policy);
        LibraryFixture f(7, true);
        ASSERT_EQ(f.library->RecordLabel(5), 1u);
        Put(f, Instruction(EU_OPCODE_IF, 0x00000005));    // 0: to itself
        Put(f, Instruction(EU_OPCODE_MOV, 0x00000063));   // 1: not a branch: an immediate
        Put(f, Instruction(EU_OPCODE_WHILE, 0x00010063)); // 2: label 99, pop count 1
        EXPECT_EQ(f.library->ResolveLabels(nullptr), 2u);
        EXPECT_EQ(f.D3At(0), 5u) << "nothing rewritten";
        EXPECT_EQ(f.D3At(2), 0x00010063u);
        EXPECT_EQ(f.Count(), 3u) << "no long jump";

        if (policy == 2)
        {
            ASSERT_EQ(f.library->RecordLabel(99), 1u); // byte 48, instruction 3
            ASSERT_EQ(f.library->ResolveLabels(nullptr), 1u);
            EXPECT_EQ(f.D3At(0), 0u) << "a label on the branch itself";
            EXPECT_EQ(f.D3At(1), 0x63u);
            EXPECT_EQ(f.D3At(2), 0x00010002u) << "one instruction on, unit 2";
        }
    }
    // Families 8 and 9 refuse a jmpi to an unrecorded label as well.
    LibraryFixture g(8, true, g_cGen4_0HwCaps.Kernel);
    Put(g, Instruction(EU_OPCODE_JMPI, 0x00000003));
    EXPECT_EQ(g.library->ResolveLabels(nullptr), 2u);
    EXPECT_EQ(g.D3At(0), 3u);
}

TEST(CGen4KernelLibraryLabels, LabelsOffAndEmptyKernels)
{
    LibraryFixture off(7, false);
    Put(off, Instruction(EU_OPCODE_WHILE, 0x00000001));
    EXPECT_EQ(off.library->ResolveLabels(nullptr), 1u);
    EXPECT_EQ(off.D3At(0), 1u);
    // An empty kernel resolves to nothing.
    LibraryFixture empty(7, true);
    EXPECT_EQ(empty.library->ResolveLabels(nullptr), 1u);
}

TEST(CGen4KernelLibraryLabels, PolicyOneMakesEveryLabelledBranchLong)
{
    PolicyScope policy(1);
    ContextFixture f(3, true);
    ASSERT_EQ(f.initialized, 1u);
    Put(f, Instruction(EU_OPCODE_IF, 0x00000004)); // label 4
    ASSERT_EQ(f.CloseBlock(), 1u);                 // block 0: the if
    Fill(f, 4);
    ASSERT_EQ(f.library->RecordLabel(4), 1u); // byte 64
    Put(f, Mov(7, 8));
    ASSERT_EQ(f.CloseBlock(), 1u); // block 1..4
    ASSERT_EQ(f.library->ResolveLabels(), 1u);
    EXPECT_EQ(f.stream->GetUsedSpace(), 7u * 16) << "grown by 32 bytes";
    EXPECT_EQ(f.library->LabelOffset(4), 96u);
    EXPECT_EQ(f.library->GetInstructionCount(), 2u) << "the two inserted instructions";
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{0, 1, 2, 6}))
        << "the skip at 1 and the long jump at 2 are blocks of their own";
    EXPECT_EQ(f.OpcodeAt(0), unsigned(EU_OPCODE_IF));
    EXPECT_EQ(f.D3At(0), 2u) << "to the long jump";

    CGen4EUInstructionDecoder* d = f.library->Decoder();
    for (unsigned int i : {1u, 2u})
    {
        const SEUInstruction jump = f.At(i);
        d->SetInstruction(&jump);
        EXPECT_EQ(d->GetOpCode(), i == 1 ? EU_OPCODE_JMPI : EU_OPCODE_ADD);
        EXPECT_EQ(d->GetExecutionSize(), 0u);
        EXPECT_EQ(d->GetMaskControl(), EU_MASK_CONTROL_NOMASK);
        EXPECT_EQ(d->GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
        EXPECT_EQ(d->GetDstArchitectureRegisterType(), EU_ARCHITECTURE_REGISTER_TYPE_IP);
        EXPECT_EQ(d->GetDstRegisterType(), EU_REGISTER_TYPE_D);
        EXPECT_EQ(d->GetDstHorizontalStride(), 1u);
        EXPECT_EQ(d->GetSrcArchitectureRegisterType(0), EU_ARCHITECTURE_REGISTER_TYPE_IP);
        EXPECT_EQ(d->GetSrcVerticalStride(0), 0u);
        EXPECT_EQ(d->GetSrcWidth(0), 0u);
        EXPECT_EQ(d->GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
        EXPECT_EQ(d->GetSrcRegisterType(1), EU_REGISTER_TYPE_D);
    }
    d->SetInstruction(nullptr);
    EXPECT_EQ(f.D3At(1), 1u) << "the skip passes the long jump";
    EXPECT_EQ(f.D3At(2), 64u) << "from index 2 to the instruction now at index 6";
    EXPECT_EQ(f.At(6).Get(EU_FIELD_DST_REGISTER_NUMBER), 7u);
}

TEST(CGen4KernelLibraryLabels, LongJumpsWhereNeededAndTheBranchesAround)
{
    // Range -3..3 (unit 1): the if at 0 to instruction 5 is out of range, the jmpi at 3 to 6
    // and the while at 4 back to 1 fit and are measured from their new places.
    // Every branch ends a block: {0, 3, 4, 6}.
    ContextFixture f(3, true, NarrowRange(3, 3));
    ASSERT_EQ(f.initialized, 1u);
    Put(f, Instruction(EU_OPCODE_IF, 0x00000001));
    ASSERT_EQ(f.CloseBlock(), 1u);
    ASSERT_EQ(f.library->RecordLabel(2), 1u); // byte 16
    Fill(f, 3);
    Put(f, Instruction(EU_OPCODE_JMPI, 0x00000003));
    ASSERT_EQ(f.CloseBlock(), 1u);
    Put(f, Instruction(EU_OPCODE_WHILE, 0x00000002));
    ASSERT_EQ(f.CloseBlock(), 1u);
    ASSERT_EQ(f.library->RecordLabel(1), 1u); // byte 80
    Fill(f, 6);
    ASSERT_EQ(f.library->RecordLabel(3), 1u); // byte 96
    Fill(f, 7);
    ASSERT_EQ(f.CloseBlock(), 1u);
    ASSERT_EQ(f.library->ResolveLabels(), 1u);
    EXPECT_EQ(f.library->LongJumpCount(), 1u);
    EXPECT_EQ(f.Count(), 9u);
    EXPECT_EQ(f.library->LabelOffset(1), 112u);
    EXPECT_EQ(f.library->LabelOffset(2), 48u);
    EXPECT_EQ(f.library->LabelOffset(3), 128u);
    EXPECT_EQ(f.D3At(0), 2u);
    EXPECT_EQ(f.D3At(2), 5u * 16) << "from index 2 to 7 (the old 5)";
    EXPECT_EQ(f.OpcodeAt(5), unsigned(EU_OPCODE_JMPI));
    EXPECT_EQ(f.D3At(5), 2u) << "from 5 (the old 3), counted from 6, to 8 (the old 6)";
    EXPECT_EQ(f.D3At(6), 0xFFFDu) << "from 6 (the old 4) back to 3 (the old 1)";
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{0, 1, 2, 5, 6, 8}))
        << "the inserted 1 and 2 on their own, the later blocks moved by two";
}

TEST(CGen4KernelLibraryLabels, DiscoveryRepeatsUntilNothingChanges)
{
    // Range -4..4: the branch at 0 to 4 fits until the long jump of the branch at 2 to 8 is
    // placed between them; then it is long too, found by the second pass.
    ContextFixture f(3, true, NarrowRange(3, 4));
    ASSERT_EQ(f.initialized, 1u);
    Put(f, Instruction(EU_OPCODE_IF, 0x00000001));
    ASSERT_EQ(f.CloseBlock(), 1u);
    Fill(f, 2);
    Put(f, Instruction(EU_OPCODE_IF, 0x00000002));
    ASSERT_EQ(f.CloseBlock(), 1u);
    Fill(f, 4);
    ASSERT_EQ(f.library->RecordLabel(1), 1u);
    Fill(f, 8);
    ASSERT_EQ(f.library->RecordLabel(2), 1u);
    Fill(f, 9);
    ASSERT_EQ(f.CloseBlock(), 1u);
    ASSERT_EQ(f.library->ResolveLabels(), 1u);
    EXPECT_EQ(f.library->LongJumpCount(), 2u);
    EXPECT_EQ(f.Count(), 13u);
    // {0, 2, 8} before; the inserted 1, 2, 5 and 6 become blocks of their own.
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{0, 1, 2, 4, 5, 6, 12}));
    // Long jump 1 at index 2: to label 1, now at 4 + 4 = 8. Long jump 2 at 6: to 8 + 4 = 12.
    EXPECT_EQ(f.D3At(2), (8u - 2) * 16);
    EXPECT_EQ(f.D3At(6), (12u - 6) * 16);
}

TEST(CGen4KernelLibraryLabels, PolicyZeroRefusesOutOfRange)
{
    PolicyScope policy(0);
    LibraryFixture f(3, true, NarrowRange(3, 2));
    ASSERT_EQ(f.initialized, 1u);
    Put(f, Instruction(EU_OPCODE_IF, 0x00000001));
    Fill(f, 3);
    ASSERT_EQ(f.library->RecordLabel(1), 1u);
    Fill(f, 4);
    EXPECT_EQ(f.library->ResolveLabels(nullptr), 2u);
    EXPECT_EQ(f.D3At(0), 1u) << "still the label id";
    EXPECT_EQ(f.Count(), 4u);
    EXPECT_EQ(f.library->LongJumpCount(), 0u);

    // Within range policy 0 resolves as usual.
    LibraryFixture g(3, true, NarrowRange(3, 2));
    Put(g, Instruction(EU_OPCODE_IF, 0x00000001));
    Fill(g, 2);
    ASSERT_EQ(g.library->RecordLabel(1), 1u);
    Fill(g, 3);
    EXPECT_EQ(g.library->ResolveLabels(nullptr), 1u);
    EXPECT_EQ(g.D3At(0), 2u);
}

TEST(CGen4KernelLibraryLabels, ResolveJIPorUIP)
{
    LibraryFixture f(8, true);
    Fill(f, 3);
    ASSERT_EQ(f.library->RecordLabel(4), 1u); // byte 48
    int jump = 7;
    EXPECT_EQ(f.library->ResolveJIPorUIP(4, 80, jump), 1u);
    EXPECT_EQ(jump, -4);
    EXPECT_EQ(f.library->ResolveJIPorUIP(4, 16, jump), 1u);
    EXPECT_EQ(jump, 4);
    EXPECT_EQ(f.library->ResolveJIPorUIP(5, 80, jump), 2u);
    EXPECT_EQ(jump, 0);
}

TEST(CGen4KernelLibraryLabels, FamiliesEightAndNineResolveTheirOwnFields)
{
    PolicyScope policy(1); // no long jumps on these families, whatever the policy
    ContextFixture f(8, true, g_cGen4_0HwCaps.Kernel);
    ASSERT_EQ(f.library->RecordLabel(1), 1u); // byte 0
    SEUInstruction conditional = Instruction(EU_OPCODE_IF, 0x12345678);
    conditional.DW[1] = (conditional.DW[1] & 0xFFFF) | 2u << 16; // label 2 in bits 63:48
    Put(f, conditional);                                         // 0
    SEUInstruction msave = Instruction(44, 0xABCD0001);          // label 1 in bits 111:96
    Put(f, msave);                                               // 1
    Put(f, Instruction(40, 0x00030063));                         // 2: missing first, label 3
    Put(f, Instruction(EU_OPCODE_JMPI, 0x00000002));             // 3
    Put(f, Mov());                                               // 4
    ASSERT_EQ(f.library->RecordLabel(2), 1u);                    // byte 80
    ASSERT_EQ(f.library->RecordLabel(3), 1u);
    Fill(f, 6);
    ASSERT_EQ(f.CloseBlock(), 1u);
    EXPECT_EQ(f.library->ResolveLabels(), 1u);
    EXPECT_EQ(f.At(0).DW[1] >> 16, 10u) << "5 instructions on, in 8-byte units";
    EXPECT_EQ(f.D3At(0), 0x12345678u);
    EXPECT_EQ(f.D3At(1), 0xABCD0000u | (uint32_t(-2) & 0xFFFF));
    EXPECT_EQ(f.D3At(2), 0x00060063u) << "first field left, second resolved";
    EXPECT_EQ(f.D3At(3), 1u) << "jmpi: (5 - 3 - 1) instructions times unit 1";
    EXPECT_EQ(f.Count(), 6u);
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{5})) << "nothing inserted";

    // A missing label where one is needed ends the rewrite with status 2; what came before
    // is patched, what comes after is not.
    LibraryFixture g(9, true, g_cGen4_0HwCaps.Kernel);
    ASSERT_EQ(g.library->RecordLabel(1), 1u);
    Put(g, Instruction(EU_OPCODE_JMPI, 0x00000001));
    // Bits 63:48 hold the destination fields, read as a label id that was never recorded.
    Put(g, Instruction(EU_OPCODE_ELSE, 0));
    Put(g, Instruction(EU_OPCODE_JMPI, 0x00000001));
    EXPECT_EQ(g.library->ResolveLabels(nullptr), 2u);
    EXPECT_EQ(g.D3At(0), 0xFFFFu);
    EXPECT_EQ(g.D3At(2), 1u);
}

TEST(CGen4KernelLibraryLabels, LongJumpsUnderAllocationFailure)
{
    PolicyScope policy(1);
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            ContextFixture f(7, true);
            ASSERT_EQ(f.initialized, 1u);
            // Several segments, several long jumps, one instruction whose immediate looks like
            // a label id; every while ends a block.
            for (unsigned int n = 0; n < 300; ++n)
            {
                if (n % 50 == 0)
                {
                    ASSERT_EQ(f.library->RecordLabel(n / 50 + 1), 1u);
                    Put(f, Instruction(EU_OPCODE_WHILE, n / 50 + 1));
                    ASSERT_EQ(f.CloseBlock(), 1u);
                }
                else
                {
                    Put(f, Mov(n % 100, 1));
                }
            }
            Put(f, Instruction(EU_OPCODE_MOV, 0x77));
            ASSERT_EQ(f.CloseBlock(), 1u);
            const unsigned int size = f.stream->GetUsedSpace();
            p.Arm();
            const RETVAL result = f.library->ResolveLabels();
            // Some allocations are optional (an array's free-index queue): failing one may
            // still resolve the whole kernel.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(f.stream->GetUsedSpace(), size) << "no half-grown stream";
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(f.stream->GetUsedSpace(), size + 6 * 32);
                // Each while with its skip and long jump, three blocks, then the last block.
                std::vector<unsigned int> boundaries;
                for (unsigned int k = 0; k < 6; ++k)
                {
                    boundaries.insert(boundaries.end(), {52 * k, 52 * k + 1, 52 * k + 2});
                }
                boundaries.push_back(312);
                EXPECT_EQ(f.Boundaries(), boundaries);
                // Each while lands on its long jump, which jumps back onto the while itself.
                for (unsigned int k = 0; k < 6; ++k)
                {
                    const unsigned int at = 50 * k + 2 * k;
                    EXPECT_EQ(f.OpcodeAt(at), unsigned(EU_OPCODE_WHILE));
                    EXPECT_EQ(f.D3At(at), 4u) << "2 instructions, unit 2";
                    EXPECT_EQ(f.D3At(at + 2), uint32_t(-2 * 16));
                }
                EXPECT_EQ(f.D3At(f.Count() - 1), 0x77u);
            }
        });
    EXPECT_GE(failures, 4u);
}
