// Tests of the dependency-control pass (pairs of writes to one register, sources reading it
// directly or through a region that runs into it, sends, compression, access modes, runs of
// three) and of the compaction driver by family.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "KernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::LibraryFixture;

namespace
{
// op (8) r<dst>:f r<s0>.<sub0><8;8,1>:f r<s1><8;8,1>:f (s1 = 0: an immediate source 1).
SEUInstruction Alu(unsigned int opcode, unsigned int dst, unsigned int s0, unsigned int s1 = 0,
                   unsigned int sub0 = 0)
{
    // Starts from a mov and rewrites what differs, so the destination and the region of source 0
    // are those Mov sets. Since s1 = 0 selects the immediate form, r0 cannot be asked for as
    // source 1.
    SEUInstruction i = gfxtest::Mov(dst, s0);
    i.Set(EU_FIELD_OPCODE, opcode);
    i.Set(EU_FIELD_SRC_SUBREGISTER, sub0);
    if (s1 != 0)
    {
        i.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_GRF);
        i.Set(EU_FIELD_SRC1_REGISTER_TYPE, EU_REGISTER_TYPE_F);
        i.Set(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, 1), s1);
        // The codes 4, 3 and 1 stand for the region <8;8,1>: vertical stride 8, width 8,
        // horizontal stride 1.
        i.Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, 1), 4);
        i.Set(EUSourceField(EU_FIELD_SRC_WIDTH, 1), 3);
        i.Set(EUSourceField(EU_FIELD_SRC_HORIZONTAL_STRIDE, 1), 1);
    }
    else
    {
        i.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_IMM);
        i.Set(EU_FIELD_SRC1_REGISTER_TYPE, EU_REGISTER_TYPE_F);
    }
    return i;
}

// The dependency-control fields of the stream after the pass.
std::vector<unsigned int> DependencyBits(const std::vector<SEUInstruction>& kernel,
                                         bool sendWorkAround = false)
{
    LibraryFixture f(7, false);
    // Set before the pass runs, as it decides whether a send may be the second write of a pair.
    f.wa.Set(14, 0x80, sendWorkAround);
    for (const SEUInstruction& i : kernel)
    {
        // The qualified name calls the base class's function without virtual dispatch, so no
        // override takes part in adding the instruction.
        EXPECT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
    }
    EXPECT_EQ(f.library->OptimizeDependencies(), 1u);
    std::vector<unsigned int> bits;
    for (unsigned int n = 0; n < f.Count(); ++n)
    {
        bits.push_back(f.At(n).Get(EU_FIELD_DEPENDENCY_CONTROL));
    }
    return bits;
}

// The earlier write of a pair gets NODDCLR, leaving the register's dependency uncleared, and the
// later one gets NODDCHK, so that it does not wait for it. A write in the middle of a run is both
// later and earlier and carries both.
const unsigned int CLR = EU_DEPENDENCY_CONTROL_NODDCLR;
const unsigned int CHK = EU_DEPENDENCY_CONTROL_NODDCHK;
} // namespace

TEST(CGen4KernelLibraryDependencies, PairsOfWritesToOneRegister)
{
    struct Case
    {
        const char* what;
        std::vector<SEUInstruction> kernel;
        std::vector<unsigned int> bits;
        // Rows that leave this out run without the work-around.
        bool sendWorkAround = false;
    };
    SEUInstruction send = Alu(EU_OPCODE_SEND, 5, 6);
    SEUInstruction compressed = Alu(EU_OPCODE_ADD, 5, 6, 7);
    // The mov before it has compression control 0, and the differing value alone prevents the
    // pair: the same add without it is paired in the first row.
    compressed.Set(EU_FIELD_COMPRESSION_CONTROL, 2);
    SEUInstruction align16 = Alu(EU_OPCODE_ADD, 5, 6, 7);
    align16.Set(EU_FIELD_ACCESS_MODE, 1);
    // Both instructions of the Align16 row use that mode, so the row tests the mode itself and not
    // a mismatch between the two.
    SEUInstruction align16Mov = gfxtest::Mov(5, 9);
    align16Mov.Set(EU_FIELD_ACCESS_MODE, 1);
    SEUInstruction mrf = gfxtest::Mov(5, 9);
    mrf.Set(EU_FIELD_DST_REGISTER_FILE, EU_REGISTER_FILE_MRF);
    SEUInstruction indirectDst = Alu(EU_OPCODE_ADD, 5, 6, 7);
    indirectDst.Set(EU_FIELD_DST_ADDRESS_MODE, 1);
    SEUInstruction indirectSrc = Alu(EU_OPCODE_ADD, 5, 6, 7);
    indirectSrc.Set(EU_FIELD_SRC_ADDRESS_MODE, 1);
    // The pass must add to the field and not overwrite it: this first write starts with CHK and
    // ends with CLR | CHK.
    SEUInstruction alreadySet = gfxtest::Mov(5, 9);
    alreadySet.Set(EU_FIELD_DEPENDENCY_CONTROL, CHK);
    // A pair needs two direct writes to the same general register, with no source of the second
    // reading it. A send in first place gets no bits even under the work-around, while one in
    // second place does.
    const Case cases[] = {
        {"mov r5, add r5 = r6 + r7", {gfxtest::Mov(5, 9), Alu(EU_OPCODE_ADD, 5, 6, 7)}, {CLR, CHK}},
        {"the add reads r5", {gfxtest::Mov(5, 9), Alu(EU_OPCODE_ADD, 5, 5, 7)}, {0, 0}},
        {"source 1 reads r5", {gfxtest::Mov(5, 9), Alu(EU_OPCODE_ADD, 5, 6, 5)}, {0, 0}},
        {"different registers", {gfxtest::Mov(5, 9), Alu(EU_OPCODE_ADD, 6, 7, 8)}, {0, 0}},
        {"a send second", {gfxtest::Mov(5, 9), send}, {0, 0}},
        {"a send second under the work-around", {gfxtest::Mov(5, 9), send}, {CLR, CHK}, true},
        {"a send first", {send, gfxtest::Mov(5, 9)}, {0, 0}, true},
        {"compression 0 and 2", {gfxtest::Mov(5, 9), compressed}, {0, 0}},
        {"an Align16 pair", {align16Mov, align16}, {CLR, CHK}},
        {"an MRF destination", {mrf, gfxtest::Mov(5, 9)}, {0, 0}},
        {"an indirect destination", {gfxtest::Mov(5, 9), indirectDst}, {0, 0}},
        {"an indirect source 0", {gfxtest::Mov(5, 9), indirectSrc}, {0, 0}},
        {"a run of three",
         {gfxtest::Mov(5, 9), gfxtest::Mov(5, 10), gfxtest::Mov(5, 11)},
         {CLR, CLR | CHK, CHK}},
        {"bits already set stay", {alreadySet, Alu(EU_OPCODE_ADD, 5, 6, 7)}, {CLR | CHK, CHK}},
        // Regions starting in r4: <8;8,1>:f from r4.0 ends in r4; from r4.4 it reaches r5.
        {"a region ending in R - 1", {gfxtest::Mov(5, 9), Alu(EU_OPCODE_ADD, 5, 4, 7)}, {CLR, CHK}},
        {"a region running into R", {gfxtest::Mov(5, 9), Alu(EU_OPCODE_ADD, 5, 4, 7, 4)}, {0, 0}},
        {"an Align16 source in R - 1",
         {align16Mov,
          []
          {
              // Starting at byte 16, a <8;8,1>:f region would cover bytes 16 to 47 in Align1 and
              // run into r5. In Align16 it counts as staying in r4, so the pair still gets its
              // bits.
              SEUInstruction i = Alu(EU_OPCODE_ADD, 5, 4, 7, 16);
              i.Set(EU_FIELD_ACCESS_MODE, 1);
              return i;
          }()},
         {CLR, CHK}},
    };
    for (const Case& c : cases)
    {
        // Each row gets a fixture of its own inside DependencyBits, so neither instructions nor
        // the work-around setting carry over.
        EXPECT_EQ(DependencyBits(c.kernel, c.sendWorkAround), c.bits) << c.what;
    }
    // One instruction, and an empty stream.
    EXPECT_EQ(DependencyBits({gfxtest::Mov(5, 9)}), (std::vector<unsigned int>{0}));
    // A pass over no instructions still has to return 1, which DependencyBits checks.
    EXPECT_EQ(DependencyBits({}), (std::vector<unsigned int>{}));
}

TEST(CGen4KernelLibraryDependencies, SourceRegionRunsIntoTheNextRegister)
{
    struct Case
    {
        // These are encoded values. Size and width code n means 2 to the power n, so size 4 is 16
        // channels and width 3 is 8 elements. Stride code 0 is 0 and code n is 2 to the power n -
        // 1, so vertical 4 is 8 elements. The subregister is in bytes.
        unsigned int sizeCode, vertical, width, horizontal, type, sub, index, access;
        bool reads;
    };
    // The answer is yes when the region's last byte lies beyond byte 31. Sixteen floats in <8;8,1>
    // make two rows, the second starting at byte 32, so yes. Sixteen words put the second row at
    // bytes 16 to 31, so no. Sixteen bytes from byte 16 end at 31, and from byte 17 at 32. Codes
    // without a direct meaning answer yes, which at worst costs a pair its bits.
    const Case cases[] = {
        {3, 4, 3, 1, EU_REGISTER_TYPE_F, 0, 0, 0, false}, // <8;8,1>:f, 8 channels: 32 bytes
        {3, 4, 3, 1, EU_REGISTER_TYPE_F, 4, 0, 0, true},  // from byte 4
        {4, 4, 3, 1, EU_REGISTER_TYPE_F, 0, 0, 0, true},  // 16 channels: two rows
        {4, 4, 3, 1, EU_REGISTER_TYPE_W, 0, 0, 0, false}, // 16 words: 32 bytes
        {4, 4, 3, 1, EU_REGISTER_TYPE_B, 16, 1, 0, false},
        {4, 4, 3, 1, EU_REGISTER_TYPE_B, 17, 1, 0, true},
        {0, 0, 0, 0, EU_REGISTER_TYPE_F, 28, 0, 0, false}, // <0;1,0>: one element
        {3, 0, 0, 0, EU_REGISTER_TYPE_D, 28, 1, 0, false}, // scalar broadcast
        {3, 0, 3, 2, EU_REGISTER_TYPE_F, 0, 0, 0, true},   // <0;8,2>: 8 elements 8 bytes apart
        {3, 1, 1, 0, EU_REGISTER_TYPE_UD, 0, 0, 0, false}, // <1;2,0> reaches byte 15
        {3, 4, 3, 1, EU_REGISTER_TYPE_F, 4, 0, 1, false},  // Align16: never
        {3, 4, 3, 1, EU_REGISTER_TYPE_F, 4, 2, 0, false},  // no source 2
        {3, 15, 3, 1, EU_REGISTER_TYPE_F, 0, 0, 0, true},  // no direct meaning: assume it does
        {6, 4, 3, 1, EU_REGISTER_TYPE_F, 0, 0, 0, true},
    };
    // One fixture serves all rows, since the query gets its instruction as an argument and nothing
    // is added to the stream.
    LibraryFixture f(7, false);
    for (const Case& c : cases)
    {
        SEUInstruction i = {};
        i.Set(EU_FIELD_ACCESS_MODE, c.access);
        i.Set(EU_FIELD_EXECUTION_SIZE, c.sizeCode);
        // For index 2 the region is written to source 0, where from byte 4 it would answer yes.
        // The expected no therefore shows that the index is rejected and not read as source 0.
        const unsigned int s = c.index > 1 ? 0 : c.index;
        i.Set(s == 0 ? EU_FIELD_SRC0_REGISTER_TYPE : EU_FIELD_SRC1_REGISTER_TYPE, c.type);
        i.Set(EUSourceField(EU_FIELD_SRC_SUBREGISTER, s), c.sub);
        i.Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, s), c.vertical);
        i.Set(EUSourceField(EU_FIELD_SRC_WIDTH, s), c.width);
        i.Set(EUSourceField(EU_FIELD_SRC_HORIZONTAL_STRIDE, s), c.horizontal);
        EXPECT_EQ(f.library->DoesSourceRegisterPlus1GetSourced(c.index, &i), c.reads)
            << "size " << c.sizeCode << " <" << c.vertical << ";" << c.width << "," << c.horizontal
            << "> type " << c.type << " sub " << c.sub << " index " << c.index;
    }
}

TEST(CGen4KernelLibraryDependencies, CompactionDriverByFamily)
{
    // A kernel of compactable movs: mov (8) r<n>:ud r<n+1><8;8,1>:ud.
    auto kernel = [](LibraryFixture& f)
    {
        // Adds four native instructions, 64 bytes in all, each with different registers so that
        // the images differ.
        for (unsigned int n = 0; n < 4; ++n)
        {
            SEUInstruction mov = gfxtest::Mov(10 + n, 20 + n);
            mov.Set(EU_FIELD_DST_REGISTER_TYPE, EU_REGISTER_TYPE_UD);
            mov.Set(EU_FIELD_SRC0_REGISTER_TYPE, EU_REGISTER_TYPE_UD);
            EXPECT_EQ(f.library->CKernelLibrary::AddInstruction(&mov, 16), 1u);
        }
    };
    for (unsigned int family : {3u, 4u})
    {
        LibraryFixture f(family, false);
        kernel(f);
        // Copies are taken first because the driver works on the stream in place.
        std::vector<SEUInstruction> before;
        for (unsigned int n = 0; n < 4; ++n)
        {
            before.push_back(f.At(n));
        }
        // Success alone does not mean that anything was compacted: these families return 1 with
        // every byte unchanged.
        EXPECT_EQ(f.library->InstructionCompaction(), 1u) << family;
        for (unsigned int n = 0; n < 4; ++n)
        {
            const SEUInstruction after = f.At(n);
            EXPECT_EQ(std::memcmp(&before[n], &after, 16), 0) << "untouched " << family;
        }
    }
    for (unsigned int family : {6u, 7u})
    {
        LibraryFixture f(family, false);
        kernel(f);
        EXPECT_EQ(f.library->InstructionCompaction(), 1u) << family;
        // The four movs shrink from 64 to 32 bytes, but the used space does not. Slot 0 now holds
        // movs 0 and 1, slot 1 holds movs 2 and 3, and slots 2 and 3 are the tail.
        EXPECT_EQ(f.stream->GetUsedSpace(), 64u) << "the size stays";
        EXPECT_TRUE(f.At(0).GetBit(29)) << "compacted";
        EXPECT_TRUE(f.At(1).GetBit(29));
        // Samples the first and the last dword of the 32-byte tail, at bytes 32 and 60.
        EXPECT_EQ(f.At(2).DW[0] | f.At(3).DW[3], 0u) << "zero tail";
    }
    // Families 8 and 9 always try, and the block refuses them.
    LibraryFixture f8(8, false, g_cGen4_0HwCaps.Kernel);
    kernel(f8);
    // Here the refusal reaches the caller as result 10, unlike families 3 and 4, which are skipped
    // with result 1.
    EXPECT_EQ(f8.library->InstructionCompaction(), 10u);
    // The capabilities' bit decides, not the family.
    G4HDL::S3DKernelHardwareCapabilities caps = g_cGen5_75HwCaps.Kernel;
    // The bit is cleared in a local copy, which leaves the shared capability table as it was for
    // other tests.
    caps.Word[KERNELCAPS_FEATURES] &= ~KERNELCAPS_FEATURE_COMPACTION;
    LibraryFixture off(7, false, caps);
    kernel(off);
    EXPECT_EQ(off.library->InstructionCompaction(), 1u);
    EXPECT_FALSE(off.At(0).GetBit(29));
}

// The pass sees the kernel whole, which for a stream of several segments takes memory: when
// there is none it sets no bits and still succeeds.
TEST(CGen4KernelLibraryDependencies, KernelOfSeveralSegmentsUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            LibraryFixture f(7, false);
            // 300 instructions of 16 bytes are 4800 bytes, enough for several segments. They are
            // added before Arm, so that only allocations of the pass itself can fail.
            for (unsigned int n = 0; n < 300; ++n)
            {
                const SEUInstruction mov = gfxtest::Mov(5, 9);
                ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&mov, 16), 1u);
            }
            p.Arm();
            EXPECT_EQ(f.library->OptimizeDependencies(), 1u);
            const bool failed = p.Disarm();
            // The first, a middle and the last write of one long run show that the outcome is all
            // or nothing: either the whole run is marked or no bit is set. The result is 1 both
            // ways, so a caller cannot tell the two apart from it.
            EXPECT_EQ(f.At(0).Get(EU_FIELD_DEPENDENCY_CONTROL), failed ? 0u : CLR);
            EXPECT_EQ(f.At(299).Get(EU_FIELD_DEPENDENCY_CONTROL), failed ? 0u : CHK);
            EXPECT_EQ(f.At(150).Get(EU_FIELD_DEPENDENCY_CONTROL), failed ? 0u : (CLR | CHK));
        });
}
