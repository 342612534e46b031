// Tests of the Align1 and Align16 EU instruction encoders: factories, the initial images and
// the image every setter produces. Expected dwords are worked out by hand from the
// instruction's bit table (D0 bits 31:0 .. D3 bits 127:96).
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
struct Image
{
    // Dword i holds instruction bits 32*i+31 to 32*i, so a field at bits 87:80 of the bit table is
    // bits 23:16 of dw[2].
    uint32_t dw[4];
};

::testing::AssertionResult ImageIs(const CGen4EUInstructionEncoder& e, const Image& expected)
{
    // This points at the encoder's live dwords, so the comparison sees whatever the setters have
    // written up to this call.
    const SEUInstruction* inst = e.GetInstructionPointer();
    for (int i = 0; i < 4; ++i)
    {
        if (inst->DW[i] != expected.dw[i])
        {
            // The comparison stops at the first dword that differs, but the message prints the
            // whole image, since one wrong setter can disturb several dwords.
            return ::testing::AssertionFailure()
                   << std::hex << "D" << i << " is 0x" << inst->DW[i] << ", expected 0x"
                   << expected.dw[i] << " (image 0x" << inst->DW[0] << " 0x" << inst->DW[1] << " 0x"
                   << inst->DW[2] << " 0x" << inst->DW[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Builds the platform descriptor for a core family. The other two members are the same in all
// these tests, so the family alone decides which encoder the factories pick.
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

// Releases an encoder when the scope ends. ASSERT_* returns from the test function on failure, so
// a plain Delete at the end of the test would be skipped. Delete accepts the null that p still
// holds when Create failed.
template <class T> struct Owned
{
    // Public because Create takes the pointer by reference and stores the new encoder here.
    T* p = nullptr;
    ~Owned() { CGen4EUInstructionEncoder::Delete(p); }
};

// Only the opcode, 0x7E, is set. The execution-size code in D0 bits 23:21 is 0, which means one
// channel, and bit 8 is clear for Align1.
constexpr Image kAlign1Init = {{0x7E, 0, 0, 0}};
// Opcode 0x31. D1 0x421 is three register-file fields, each holding 1 (GRF): destination in bits
// 1:0, source 0 in bits 6:5 and source 1 in bits 11:10. The type fields between them stay 0 (UD).
constexpr Image kAlign1InitSend = {{0x31, 0x421, 0, 0}};
// D0 adds the Align16 bit 8 and execution-size code 4 (16 channels) to opcode 0x7E. D1 bits 19:16
// enable all four write channels. 0x000E0004 is the identity swizzle: X=0 and Y=1 in bits 3:0 give
// 4, Z=2 and W=3 in bits 19:16 give 0xE.
constexpr Image kAlign16Init = {{0x0080017E, 0x000F0000, 0x000E0004, 0x000E0004}};
// Unlike the plain image, the execution-size code is 0 and D3 is empty: source 1 gets no swizzle
// here. The write mask and source 0's swizzle are still filled in.
constexpr Image kAlign16InitSend = {{0x0131, 0x000F0421, 0x000E0004, 0}};
} // namespace

// Runs both factories over families 0 to 9. Families 3, 4 and 6 share one pair of classes, 7 has
// its own, and the rest must be refused with code 10 and a null pointer.
TEST(EUInstructionEncoderTest, FactoriesChooseTheVariantByCoreFamily)
{
    for (unsigned int family = 0; family <= 9; ++family)
    {
        const bool gen4_0 = family == 3 || family == 4 || family == 6;
        const bool gen5_75 = family == 7;

        // A non-null starting value that is never dereferenced. It makes the null checks below
        // meaningful: a refused Create has to write null itself, not just leave the argument as it
        // was.
        CGen4EUInstructionEncoder_Align1* a1 =
            reinterpret_cast<CGen4EUInstructionEncoder_Align1*>(1);
        const RETVAL r1 = CGen4EUInstructionEncoder_Align1::Create(Family(family), a1);
        CGen4EUInstructionEncoder_Align16* a16 =
            reinterpret_cast<CGen4EUInstructionEncoder_Align16*>(1);
        const RETVAL r16 = CGen4EUInstructionEncoder_Align16::Create(Family(family), a16);
        if (!gen4_0 && !gen5_75)
        {
            EXPECT_EQ(r1, 10u) << family;
            EXPECT_EQ(r16, 10u) << family;
            EXPECT_EQ(a1, nullptr);
            EXPECT_EQ(a16, nullptr);
            continue;
        }
        ASSERT_EQ(r1, 1u) << family;
        ASSERT_EQ(r16, 1u) << family;
        // Both casts are checked against both flags, so the wrong derived class fails twice: once
        // for being present and once for the expected one being absent.
        EXPECT_EQ(dynamic_cast<CGen4_0EUInstructionEncoder_Align1*>(a1) != nullptr, gen4_0);
        EXPECT_EQ(dynamic_cast<CGen5_75EUInstructionEncoder_Align1*>(a1) != nullptr, gen5_75);
        EXPECT_EQ(dynamic_cast<CGen4_0EUInstructionEncoder_Align16*>(a16) != nullptr, gen4_0);
        EXPECT_EQ(dynamic_cast<CGen5_75EUInstructionEncoder_Align16*>(a16) != nullptr, gen5_75);
        EXPECT_EQ(a1->GetRefCount(), 1u);
        EXPECT_TRUE(ImageIs(*a1, kAlign1Init)); // Create runs Init
        EXPECT_TRUE(ImageIs(*a16, kAlign16Init));
        EXPECT_TRUE(a1->Validate());
        // False even for the family the encoder was just created for, so the result can't be used
        // to find out which platform an encoder serves.
        EXPECT_FALSE(a1->SupportsPlatform(static_cast<GFXCORE_FAMILY>(family)));
        EXPECT_EQ(a16->GetSendPayloadRegisterFile(), EU_REGISTER_FILE_MRF);
        // The offset comes back unchanged, a negative one included; these encoders apply no
        // alignment scaling to it.
        EXPECT_EQ(a1->AdjustDataPortMessageOffset(-24, static_cast<DATA_PORT_MESSAGE_ALIGN>(1)),
                  -24);
        // Delete takes the pointer by reference and nulls it, which is what the next checks and
        // the repeated call rely on.
        CGen4EUInstructionEncoder::Delete(a1);
        CGen4EUInstructionEncoder::Delete(a16);
        EXPECT_EQ(a1, nullptr);
        EXPECT_EQ(a16, nullptr);
        CGen4EUInstructionEncoder::Delete(a1); // null stays null
        EXPECT_EQ(a1, nullptr);
    }
}

TEST(EUInstructionEncoderTest, CreateReportsExhaustedMemory)
{
    // One family for each variant: 3 creates the 4_0 classes and 7 the 5_75 classes.
    for (unsigned int family : {3u, 7u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4EUInstructionEncoder_Align1* a1 = nullptr;
                // Armed just before Create and disarmed straight after it, so that only
                // allocations made by the factory can be hit and not those of the test framework.
                p.Arm();
                const RETVAL r = CGen4EUInstructionEncoder_Align1::Create(Family(family), a1);
                // Disarm tells whether this run hit the failure. If it did, Create must return 8
                // and leave null; otherwise the run has to succeed.
                if (p.Disarm())
                {
                    EXPECT_EQ(r, 8u);
                    EXPECT_EQ(a1, nullptr);
                }
                else
                {
                    EXPECT_EQ(r, 1u);
                }
                // Reached on both paths: it frees the encoder after a success and does nothing to
                // the null left by a failure.
                CGen4EUInstructionEncoder::Delete(a1);
            });
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4EUInstructionEncoder_Align16* a16 = nullptr;
                p.Arm();
                const RETVAL r = CGen4EUInstructionEncoder_Align16::Create(Family(family), a16);
                if (p.Disarm())
                {
                    EXPECT_EQ(r, 8u);
                    EXPECT_EQ(a16, nullptr);
                }
                else
                {
                    EXPECT_EQ(r, 1u);
                }
                CGen4EUInstructionEncoder::Delete(a16);
            });
    }
}

TEST(EUInstructionEncoderTest, InitialImages)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        Owned<CGen4EUInstructionEncoder_Align1> a1;
        Owned<CGen4EUInstructionEncoder_Align16> a16;
        ASSERT_EQ(CGen4EUInstructionEncoder_Align1::Create(Family(family), a1.p), 1u);
        ASSERT_EQ(CGen4EUInstructionEncoder_Align16::Create(Family(family), a16.p), 1u);
        // Create has already run Init, so this and the later Init each start from a used image.
        // They pass only if an initialiser replaces all four dwords: leftovers of D1 0x421, for
        // instance, would break the second check.
        a1.p->InitSend();
        EXPECT_TRUE(ImageIs(*a1.p, kAlign1InitSend));
        a1.p->Init();
        EXPECT_TRUE(ImageIs(*a1.p, kAlign1Init));
        a16.p->InitSend();
        EXPECT_TRUE(ImageIs(*a16.p, kAlign16InitSend));
        a16.p->Init();
        EXPECT_TRUE(ImageIs(*a16.p, kAlign16Init));
    }
}

namespace
{
struct Align1Case
{
    const char* name;
    unsigned int family;
    std::function<void(CGen4EUInstructionEncoder_Align1&)> build; // after Init
    Image expected;
};

// Source fields used below, for D2 (source 0) and D3 (source 1): bits 24:21 vertical stride, 20:18
// width, 17:16 horizontal stride, 15 indirect, 14 negate, 13 absolute, 12:0 register or address.
// Vertical stride codes run 0, 1, 2, 4, 8 and so on, so the region 256, 16, 0 is 1001 100 00, or
// 0x130.
const Align1Case kAlign1Cases[] = {
    {"header fields",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         e.SetOpCode(EU_OPCODE_ADD);
         // This setting spans two separate bits, 9 and 28 of D0. Together with dependency value 3
         // in bits 11:10 it gives the 0xE in the third-lowest digit, and with saturate in bit 31
         // it gives the leading 9.
         e.SetMaskControl(EU_MASK_CONTROL_NOMASK_NOCMASK);
         e.SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR_NODDCHK);
         e.SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
         e.SetThreadControl(EU_THREAD_CONTROL_ATOMIC);
         e.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_ALL16H);
         e.SetPredicateInverse(true);
         // Stored as a base-2 logarithm: 32 becomes code 5 in bits 23:21. With the inverse bit 20
         // and predicate code 0xB in bits 19:16 that makes 0xBB.
         e.SetExecutionSize(32);
         e.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_O);
         e.SetDstSaturate(true);
         // The only header field here that lives outside D0: it is bit 25 of D2, hence 0x02000000.
         e.SetFlagRegisterNumber(1);
         // Values outside their code tables change nothing.
         e.SetExecutionSize(3);
         e.SetExecutionSize(0);
         e.SetExecutionSize(64);
         e.SetFlagRegisterNumber(2);
     },
     {{0x98BB6E40, 0, 0x02000000, 0}}},
    {"header fields cleared again",
     7,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         e.SetMaskControl(EU_MASK_CONTROL_NOMASK_NOCMASK);
         e.SetDstSaturate(true);
         e.SetFlagRegisterNumber(1);
         e.SetPredicateInverse(true);
         // Must clear bit 9 from the earlier call and keep bit 28, so the setter has to rewrite
         // both bits each time. The leading 1 of the expected D0 is that bit 28.
         e.SetMaskControl(EU_MASK_CONTROL_NOCMASK);
         e.SetDstSaturate(false);
         e.SetFlagRegisterNumber(0);
         e.SetPredicateInverse(false);
         e.SetAccessMode(EU_ACCESS_MODE_ALIGN16);
     },
     {{0x1000017E, 0, 0, 0}}},
    {"opcode keeps bit 7 and is masked",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // Bit 7 lies just above the opcode field and must survive. The value passed next also has
         // bit 8 set, which is the access-mode bit; without masking it would turn the instruction
         // into Align16. 0x80 | 0x41 is 0xC1.
         e.GetInstructionPointer()->DW[0] |= 0x80;
         e.SetOpCode(static_cast<EU_OPCODE>(0x1C1)); // 7 bits: 0x41
     },
     {{0xC1, 0, 0, 0}}},
    {"direct source by execution size 8",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // Has to come before SetSrc, which picks the region from the execution size already in
         // D0. Code 3 gives region 0x8D; register 10 becomes 10 << 5 = 0x140, and sub-register 3
         // of a 4-byte type adds 12, giving 0x14C.
         e.SetExecutionSize(8);
         e.SetSrc(0, EU_REGISTER_FILE_GRF, 10, 3, EU_REGISTER_TYPE_F); // <8;8,1>, byte 12
     },
     {{0x0060007E, 0x000003A0, 0x008D014C, 0}}},
    {"direct destination",
     4,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         e.SetExecutionSize(16);
         // The sub-register counts elements, so 1 of a 2-byte type is byte 2. Register 2 << 5 plus
         // 2 is 0x42 in the upper half of D1, and stride code 1 in bits 30:29 adds 0x2000.
         e.SetDst(EU_REGISTER_FILE_GRF, 2, 1, EU_REGISTER_TYPE_W); // byte 2, stride 1
     },
     {{0x0080007E, 0x2042000D, 0, 0}}},
    {"destination region",
     6,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // Stride 4 is stored as code 3 in bits 30:29, that is 0x60000000. The two rejected calls
         // must leave that code alone and not fall back to 0.
         e.SetDstRegion(4);
         e.SetDstRegion(3); // not a stride: unchanged
         e.SetIndirectDstRegion(5);
     },
     {{0x7E, 0x60000000, 0, 0}}},
    {"indirect destination",
     7,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // D1 bit 31 marks the operand indirect, bits 28:26 hold the address sub-register 2, and
         // bits 25:16 hold the byte offset as a 10-bit two's complement number. Stride code 1 is
         // filled in as well, so the upper half is 0xABFC.
         e.SetIndirectDst(EU_REGISTER_FILE_GRF, 2, -4, EU_REGISTER_TYPE_F); // imm 0x3FC
     },
     {{0x7E, 0xABFC001D, 0, 0}}},
    {"indirect source 1",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // The region here does not follow the execution size: Init leaves code 0, for which a
         // direct source would get region 0, yet 0x69 is expected. The low half 0x8428 is indirect
         // bit 15, address sub-register 1 << 10 and offset 40.
         e.SetIndirectSrc(1, EU_REGISTER_FILE_GRF, 1, 40, EU_REGISTER_TYPE_UD); // <4;4,1>
     },
     {{0x7E, 0x400, 0, 0x00698428}}},
    {"source region, then values outside the tables",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // Vertical stride 16 is code 5, width 8 is code 3 and horizontal stride 2 is code 2: 0101
         // 011 10 is 0xAE.
         e.SetSrcRegion(0, 16, 8, 2);
         e.SetSrcRegion(0, 3, 5, 3);
         e.SetIndirectSrcRegion(0, 512, 32, 8);
         e.SetSrcRegion(2, 1, 1, 1); // no source 2
     },
     {{0x7E, 0, 0x00AE0000, 0}}},
    {"indirect source region VxH",
     7,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // This overload takes only width and horizontal stride. Width 4 is stored as code 2, so
         // the nine region bits are 1111 010 01, or 0x1E9, which spills into bit 24.
         e.SetIndirectSrcRegion(1, 4, 1); // vertical stride code 15, width 2, stride 1
     },
     {{0x7E, 0, 0, 0x01E90000}}},
    {"four-argument indirect region",
     7,
     [](CGen4EUInstructionEncoder_Align1& e) { e.SetIndirectSrcRegion(1, 256, 16, 0); },
     {{0x7E, 0, 0, 0x01300000}}},
    {"source with a type of 8 gets sub-register 0",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     { e.SetSrc(0, EU_REGISTER_FILE_GRF, 1, 5, static_cast<EU_REGISTER_TYPE>(8)); },
     {{0x7E, 0x20, 0x20, 0}}},
    {"source keeps absolute and negate; index 2 ignored",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // Set before SetSrc on purpose: SetSrc rewrites the register, region and addressing bits
         // but must leave bits 13 and 14, so 0x6000 is still there beside register 1 << 5.
         e.SetSrcAbsolute(0, true);
         e.SetSrcNegate(0, true);
         e.SetSrc(0, EU_REGISTER_FILE_GRF, 1, 0, EU_REGISTER_TYPE_UD);
         e.SetSrcNegate(2, true);
         e.SetSrcAbsolute(5, true);
         e.SetSrc(2, EU_REGISTER_FILE_GRF, 1, 0, EU_REGISTER_TYPE_UD);
         e.SetIndirectSrc(2, EU_REGISTER_FILE_GRF, 1, 0, EU_REGISTER_TYPE_UD);
         e.SetSrcRegisterFile(2, EU_REGISTER_FILE_MRF);
         e.SetSrcRegisterType(2, EU_REGISTER_TYPE_F);
     },
     {{0x7E, 0x20, 0x6020, 0}}},
    {"source 1 modifiers",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         e.SetSrcAbsolute(1, true);
         e.SetSrcNegate(1, true);
         e.SetSrcAbsolute(1, false);
     },
     {{0x7E, 0, 0, 0x4000}}},
    {"immediate source 0 keeps source 1's file and type",
     7,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // Written first to show that the immediate leaves them alone: file 2 << 10 and type 1 <<
         // 12 give 0x1800. Source 0 then adds file 3 << 5 and type 7 << 7, which is 0x3E0.
         e.SetSrcRegisterFile(1, EU_REGISTER_FILE_MRF);
         e.SetSrcRegisterType(1, EU_REGISTER_TYPE_D);
         // The immediate always sits in D3, even for source 0, and a float is stored as its raw
         // bit pattern: 1.0f is 0x3F800000.
         e.SetSrcImmediate(0, 1.0f, EU_REGISTER_TYPE_F);
     },
     {{0x7E, 0x1BE0, 0, 0x3F800000}}},
    {"immediate source 1 keeps source 0",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         e.SetSrc(0, EU_REGISTER_FILE_GRF, 4, 0, EU_REGISTER_TYPE_F);
         e.SetSrcImmediate(1u, 7u, EU_REGISTER_TYPE_UD);
     },
     {{0x7E, 0xFA0, 0x80, 7}}},
    {"a 64-bit immediate keeps its low 32 bits",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     { e.SetSrcImmediate(0, static_cast<long>((1LL << 32) + 2), EU_REGISTER_TYPE_D); },
     {{0x7E, 0xE0, 0, 2}}},
    {"immediate overloads",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // Both sources share D3 for their immediates, so the second call overwrites the value of
         // the first, while source 0 keeps its immediate file and type in D1: 0xE0 beside source
         // 1's 0x7C00.
         e.SetSrcImmediate(0, -1, EU_REGISTER_TYPE_D);
         e.SetSrcImmediate(1u, -2.0f, EU_REGISTER_TYPE_F); // last write wins in D3
     },
     {{0x7E, 0x7CE0, 0, 0xC0000000}}},
    {"immediate for source 2 writes only D3",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // The source index guards only the file and type fields in D1. The value is written
         // regardless, so D3 ends as the last one, 9.
         e.SetSrcImmediate(2, 5, EU_REGISTER_TYPE_D);
         e.SetSrcImmediate(-1, 6u, EU_REGISTER_TYPE_D);
         e.SetSrcImmediate(2u, 9, EU_REGISTER_TYPE_D);
     },
     {{0x7E, 0, 0, 9}}},
    {"file and type setters mask their values",
     3,
     [](CGen4EUInstructionEncoder_Align1& e)
     {
         // File 7 is cut to two bits (3) and type 0xF to three bits (7), giving 0x1F. Unmasked,
         // either value would spill into the neighbouring fields of D1.
         e.SetDstRegisterFile(static_cast<EU_REGISTER_FILE>(7));
         e.SetDstRegisterType(static_cast<EU_REGISTER_TYPE>(0xF));
         e.SetSrcRegisterType(0, EU_REGISTER_TYPE_F);
         e.SetSrcRegisterFile(1, EU_REGISTER_FILE_IMM);
         e.SetSrcRegisterType(1, EU_REGISTER_TYPE_F);
     },
     {{0x7E, 0x7F9F, 0, 0}}},
};
} // namespace

TEST(EUInstructionEncoderTest, Align1Images)
{
    for (const Align1Case& c : kAlign1Cases)
    {
        SCOPED_TRACE(c.name);
        Owned<CGen4EUInstructionEncoder_Align1> e;
        ASSERT_EQ(CGen4EUInstructionEncoder_Align1::Create(Family(c.family), e.p), 1u);
        // Create has left the same image already; the call makes the starting point of each case
        // explicit.
        e.p->Init();
        c.build(*e.p);
        EXPECT_TRUE(ImageIs(*e.p, c.expected));
    }
}

// Checks the region SetSrc derives from the execution size for all eight codes, including 6 and 7,
// which no size maps to and which give region 0. From code 3 upwards the region stays at <8;8,1>,
// so 16 and 32 channels use the same 0x8D as 8.
TEST(EUInstructionEncoderTest, Align1DefaultSourceRegionByExecutionSize)
{
    struct Case
    {
        unsigned int code; // execution-size code written into bits 23:21
        uint32_t region;   // expected bits 87:80
    };
    const Case cases[] = {{0, 0x00}, {1, 0x45}, {2, 0x69}, {3, 0x8D},
                          {4, 0x8D}, {5, 0x8D}, {6, 0x00}, {7, 0x00}};
    Owned<CGen4EUInstructionEncoder_Align1> e;
    ASSERT_EQ(CGen4EUInstructionEncoder_Align1::Create(Family(7), e.p), 1u);
    for (const Case& c : cases)
    {
        for (unsigned int i = 0; i < 2; ++i)
        {
            e.p->Init();
            SEUInstruction* inst = e.p->GetInstructionPointer();
            // Written directly because SetExecutionSize can't produce codes 6 and 7. The OR is
            // enough, since Init leaves bits 23:21 at zero.
            inst->DW[0] |= c.code << 21;
            // Starting from all ones shows which bits SetSrc clears as well as which it sets; from
            // a zeroed dword a forgotten clear would go unnoticed.
            inst->DW[2 + i] = 0xFFFFFFFF; // every region bit set, bit 88 (120) included
            e.p->SetSrc(i, EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_UD);
            // Region byte, bit 88 cleared, register 0, direct, abs and negate kept, sub 0.
            EXPECT_EQ(inst->DW[2 + i], 0xFE006000u | c.region << 16) << c.code << " src " << i;
        }
    }
    // SetExecutionSize feeds the same table.
    const unsigned int sizes[] = {1, 2, 4, 8, 16, 32};
    const uint32_t regions[] = {0x00, 0x45, 0x69, 0x8D, 0x8D, 0x8D};
    for (int k = 0; k < 6; ++k)
    {
        e.p->Init();
        e.p->SetExecutionSize(sizes[k]);
        e.p->SetSrc(1, EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_UD);
        // Init leaves D3 at zero, and register 0, sub-register 0 without modifiers adds nothing,
        // so the region is all that remains.
        EXPECT_EQ(e.p->GetInstructionPointer()->DW[3], regions[k] << 16) << sizes[k];
    }
}

// Runs the same send setup on both variants. The images may differ only in D2 bits 31:28, where
// the 5_75 encoder stores the shared function and the 4_0 encoder stores nothing.
TEST(EUInstructionEncoderTest, Align1SendFieldsByGeneration)
{
    Owned<CGen4EUInstructionEncoder_Align1> gen4;
    Owned<CGen4EUInstructionEncoder_Align1> gen575;
    ASSERT_EQ(CGen4EUInstructionEncoder_Align1::Create(Family(3), gen4.p), 1u);
    ASSERT_EQ(CGen4EUInstructionEncoder_Align1::Create(Family(7), gen575.p), 1u);
    for (auto* e : {gen4.p, gen575.p})
    {
        e->InitSend();
        // Needed before SetSendSrc0NoMove, which takes its <8;8,1> region from this size.
        e->SetExecutionSize(8);
        e->SetSrc(0, EU_REGISTER_FILE_GRF, 9, 2, EU_REGISTER_TYPE_UD);
        e->SetSrcNegate(0, true);
        // Replaces the register set above: source 0's file drops from 1 to 0, turning D1 0x421
        // into 0x401, and register 9 with its sub-register disappears from D2. The first argument,
        // 123, leaves no trace in the image.
        e->SetSendSrc0NoMove(123, EU_REGISTER_TYPE_UD);
        // Stored in D0 bits 27:24, the same bits the conditional modifier uses in other
        // instructions, so a send can't carry both.
        e->SetMessageDstRegisterNumber(0x12); // 4 bits: 2
        e->SetSharedFunctionID(6);
    }
    // Source 0 is the null register with <8;8,1>, its negate kept.
    EXPECT_TRUE(ImageIs(*gen4.p, {{0x02600031, 0x401, 0x008D4000, 0}}));
    EXPECT_TRUE(ImageIs(*gen575.p, {{0x02600031, 0x401, 0x608D4000, 0}}));
    // The 5_75 encoder writes function 4 over the earlier 6, while the 4_0 encoder again leaves D2
    // alone. The target cache does not reach these bits: the value 0 in an Align16 case below
    // gives 4 too.
    gen4.p->SetSharedFunctionID_DataPortRead(static_cast<DATA_PORT_TARGET_CACHE>(2));
    gen575.p->SetSharedFunctionID_DataPortRead(static_cast<DATA_PORT_TARGET_CACHE>(2));
    EXPECT_EQ(gen4.p->GetInstructionPointer()->DW[2], 0x008D4000u);
    EXPECT_EQ(gen575.p->GetInstructionPointer()->DW[2], 0x408D4000u);
    gen575.p->SetSharedFunctionID(0x1F); // 4 bits
    EXPECT_EQ(gen575.p->GetInstructionPointer()->DW[2], 0xF08D4000u);

    // The later-generation hooks leave the image alone.
    const SEUInstruction before = *gen575.p->GetInstructionPointer();
    gen575.p->SetConditionalBranchJIP(0xFFFF);
    gen575.p->SetBreakJIP(5);
    gen575.p->SetBreakUIP(7);
    gen575.p->SetWrEnControl(static_cast<G6HDL::EU_WREN_CONTROL>(1));
    gen575.p->SetAccWrControl(static_cast<G6HDL::EU_ACCWR_CONTROL>(1));
    gen575.p->SetFunctionControl(EU_MATHBOX_FUNCTION_SQRT);
    unsigned int scratch = 0;
    gen575.p->EncodeGen6SendMove(1, 2, 3, 4, EU_REGISTER_TYPE_F, true, true, &scratch);
    // A pointer to the live instruction, whereas before is a copy taken ahead of the calls; two
    // pointers would compare the image with itself.
    const SEUInstruction* after = gen575.p->GetInstructionPointer();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(after->DW[i], before.DW[i]);
    }
    EXPECT_EQ(scratch, 0u);
}

namespace
{
struct Align16Case
{
    const char* name;
    unsigned int family;
    bool send; // start from InitSend instead of Init
    std::function<void(CGen4EUInstructionEncoder_Align16&)> build;
    Image expected;
};

// In Align16 the swizzle takes bits 3:0 and 19:16 of a source dword, so a direct register keeps
// only bit 4 of its byte offset, the 16-byte half. Register 5, sub-register 4 of a float is byte
// 16: 0xA0 + 0x10 + the identity swizzle's 4 is 0xB4.
const Align16Case kAlign16Cases[] = {
    {"source 1 in the second half keeps its swizzle",
     3,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     { e.SetSrc(1, EU_REGISTER_FILE_GRF, 5, 4, EU_REGISTER_TYPE_F); },
     {{0x0080017E, 0x000F7400, 0x000E0004, 0x006E00B4}}},
    {"half bit cleared by a first-half source",
     7,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         // Byte 16 sets the half bit; the next call, at byte 4, must clear it again. Byte 4 itself
         // can't be expressed, so the result is 7 << 5 plus the swizzle's 4, or 0xE4.
         e.SetSrc(0, EU_REGISTER_FILE_GRF, 7, 4, EU_REGISTER_TYPE_F);
         e.SetSrc(0, EU_REGISTER_FILE_GRF, 7, 1, EU_REGISTER_TYPE_F);
     },
     {{0x0080017E, 0x000F03A0, 0x006E00E4, 0x000E0004}}},
    {"MRF destination 130, compressed",
     7,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         e.SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
         // The register number is kept in full, 130 << 5 = 0x1040, beside the write mask 0xF. Bit
         // 7 of the number must not be cut off, although it is beyond 127.
         e.SetDst(EU_REGISTER_FILE_MRF, 130, 0, EU_REGISTER_TYPE_UD);
     },
     {{0x0080217E, 0x104F0002, 0x000E0004, 0x000E0004}}},
    {"destination in the second half keeps mask and stride",
     4,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         // Both bits are planted by hand so that SetDst can be seen to clear the indirect bit 31
         // yet keep the stride. The upper half becomes 0x2000 + (3 << 5) + 0x10 for the half +
         // mask 0xF = 0x207F.
         e.GetInstructionPointer()->DW[1] |= 0x80000000 | 0x20000000; // indirect, stride 1
         e.SetDst(EU_REGISTER_FILE_GRF, 3, 9, EU_REGISTER_TYPE_UW);   // byte 18: half 1
     },
     {{0x0080017E, 0x207F0009, 0x000E0004, 0x000E0004}}},
    {"indirect destination -17 bytes stored as -1",
     3,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     { e.SetIndirectDst(EU_REGISTER_FILE_GRF, 1, -17, EU_REGISTER_TYPE_F); },
     {{0x0080017E, 0x87FF001D, 0x000E0004, 0x000E0004}}},
    {"indirect source 0",
     6,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     { e.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, 3, 48, EU_REGISTER_TYPE_D); },
     {{0x0080017E, 0x000F00A0, 0x008E8C34, 0x000E0004}}},
    {"indirect source 1, negative offset",
     7,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         // Align16 offsets are stored in units of 16 bytes, in six bits at 9:4. The division
         // rounds towards zero, which is why -17 in the destination case above becomes -1 and not
         // -2. Here 0x8000 + (7 << 10) + (0x3E << 4) + swizzle 4 is 0x9FE4.
         e.SetIndirectSrc(1, EU_REGISTER_FILE_GRF, 7, -32, EU_REGISTER_TYPE_UD); // -2: 0x3E
     },
     {{0x0080017E, 0x000F0400, 0x000E0004, 0x008E9FE4}}},
    {"write mask, swizzle and vertical stride",
     3,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         // The arguments run x, y, z, w from the lowest bit up, so x and z alone give 0101, or 5,
         // in D1 bits 19:16.
         e.SetDstWriteMask(true, false, true, false);
         // X takes W (3) and Y takes Z (2), giving 0xB in bits 3:0; Z takes Y (1) and W takes X
         // (0), giving 1 in bits 19:16.
         e.SetSrcSwizzle(0, EU_CHANNEL_W, EU_CHANNEL_Z, EU_CHANNEL_Y, EU_CHANNEL_X);
         e.SetSrcRegion(1, 2);
         e.SetSrcRegion(1, 3);           // not a stride: unchanged
         e.SetIndirectSrcRegion(0, 600); // not a stride: unchanged
         e.SetSrcSwizzle(2, EU_CHANNEL_W, EU_CHANNEL_W, EU_CHANNEL_W, EU_CHANNEL_W);
         e.SetSrcRegion(2, 4);
     },
     {{0x0080017E, 0x00050000, 0x0001000B, 0x004E0004}}},
    {"predicate, immediate and modifiers",
     7,
     false,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         e.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_W);
         // The value fills the whole of D3 and so replaces source 1's identity swizzle. Source 0's
         // own swizzle in D2 stays, and the negate bit 14 is then added to it.
         e.SetSrcImmediate(0, -3, EU_REGISTER_TYPE_D);
         e.SetSrcNegate(0, true);
     },
     {{0x0085017E, 0x000F00E0, 0x000E4004, 0xFFFFFFFD}}},
    {"send source 0 without a move",
     3,
     true,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         e.SetSrc(0, EU_REGISTER_FILE_GRF, 9, 4, EU_REGISTER_TYPE_F);
         // YYYY is 5 in both swizzle halves. It must survive SetSendSrc0NoMove, which clears
         // register 9 and the half bit but leaves 0x00650005.
         e.SetSrcSwizzle(0, EU_CHANNEL_Y, EU_CHANNEL_Y, EU_CHANNEL_Y, EU_CHANNEL_Y);
         e.SetSendSrc0NoMove(0, EU_REGISTER_TYPE_UD);
         e.SetMessageDstRegisterNumber(3);
         e.SetSharedFunctionID(6); // first generation: part of the descriptor
     },
     {{0x03000131, 0x000F0401, 0x00650005, 0}}},
    {"send shared function on core family 7",
     7,
     true,
     [](CGen4EUInstructionEncoder_Align16& e)
     {
         // The type argument does reach the image: type 7 << 7 adds 0x380 to 0x401, giving D1
         // 0x781.
         e.SetSendSrc0NoMove(0, EU_REGISTER_TYPE_F);
         e.SetSharedFunctionID(6);
         e.SetMessageDstRegisterNumber(1);
     },
     {{0x01000131, 0x000F0781, 0x606E0004, 0}}},
    {"send data-port read function on core family 7",
     7,
     true,
     [](CGen4EUInstructionEncoder_Align16& e)
     { e.SetSharedFunctionID_DataPortRead(static_cast<DATA_PORT_TARGET_CACHE>(0)); },
     {{0x0131, 0x000F0421, 0x400E0004, 0}}},
};
} // namespace

TEST(EUInstructionEncoderTest, Align16Images)
{
    for (const Align16Case& c : kAlign16Cases)
    {
        SCOPED_TRACE(c.name);
        Owned<CGen4EUInstructionEncoder_Align16> e;
        ASSERT_EQ(CGen4EUInstructionEncoder_Align16::Create(Family(c.family), e.p), 1u);
        if (c.send)
        {
            // Send cases need the other starting image, because Init would leave opcode 0x7E,
            // execution-size code 4 and a source 1 swizzle in D3.
            e.p->InitSend();
        }
        else
        {
            e.p->Init();
        }
        c.build(*e.p);
        EXPECT_TRUE(ImageIs(*e.p, c.expected));
    }
}

// Uses family 3, where SetSharedFunctionID_DataPortRead belongs with the calls that change
// nothing; on family 7 the same call writes D2, as the last Align16 case shows.
TEST(EUInstructionEncoderTest, Align16HooksLeaveTheImageAlone)
{
    Owned<CGen4EUInstructionEncoder_Align16> e;
    ASSERT_EQ(CGen4EUInstructionEncoder_Align16::Create(Family(3), e.p), 1u);
    // Passed to EncodeGen6SendMove as an array it could write to; the check at the end confirms
    // that the first entry is still X.
    EU_CHANNEL channels[4] = {EU_CHANNEL_X, EU_CHANNEL_X, EU_CHANNEL_X, EU_CHANNEL_X};
    e.p->EncodeGen6SendMove(1, 2, 3, 4, EU_REGISTER_TYPE_F, true, false, 7, channels);
    e.p->SetSharedFunctionID_DataPortRead(static_cast<DATA_PORT_TARGET_CACHE>(1));
    e.p->SetBreakUIP(3);
    EXPECT_TRUE(ImageIs(*e.p, kAlign16Init));
    EXPECT_EQ(channels[0], EU_CHANNEL_X);
}
