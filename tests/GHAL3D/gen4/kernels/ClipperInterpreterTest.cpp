// Runs of clipper code on the EU interpreter: the end of the thread of every family, reached
// by falling through and by a jump to its label, with the URB messages and their flags; and
// the operand forms of the library whose effect the listing only describes (indirect
// addressing, the paired and scalar regions, one-element sources, vector immediates, the
// predicated select, the compare's flags and the math-box reciprocal).
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperProgramTestSupport.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::Arf;
using gfxtest::CEUInterpreter;
using gfxtest::Grf;
using gfxtest::KeyBuilder;
using gfxtest::Mrf;
using gfxtest::SEUMessage;

namespace
{
constexpr unsigned int kHeaderCopy = 33;
const uint32_t kHeader[8] = {0x1234, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

// The program's end of the thread, after a jump to its label when jump is set.
std::vector<SEUInstruction> EndOfThreadKernel(unsigned int family, bool jump, bool headerRead)
{
    gfxtest::ProgramFixture f;
    f.wa.Set(14, 0x80, headerRead);
    gfxtest::CTestClipperProgram& p = f.Make(KeyBuilder().Topology(10), family);
    EXPECT_EQ(p.Prepare(), 1u);
    p.m_HeaderCopy = Grf(kHeaderCopy);
    if (jump)
    {
        EXPECT_EQ(p.m_pLibrary->InsJump(CGen4ClipperKernelProgram::END_OF_THREAD_LABEL, 0), 1u);
    }
    EXPECT_EQ(p.EndOfThread(), 1u);
    EXPECT_EQ(p.m_pLibrary->ResolveLabels(), 1u);
    return gfxtest::Instructions(*p.GetProgram());
}

// Runs the kernel with the header copy in its register; the run's messages.
std::vector<SEUMessage> RunWithHeader(unsigned int family,
                                      const std::vector<SEUInstruction>& kernel)
{
    CEUInterpreter eu(family);
    EXPECT_TRUE(eu.Load(kernel)) << eu.Error();
    eu.SetGRF<uint32_t>(kHeaderCopy, 0,
                        {kHeader[0], kHeader[1], kHeader[2], kHeader[3], kHeader[4], kHeader[5],
                         kHeader[6], kHeader[7]});
    EXPECT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
    return eu.Messages();
}

void ExpectHeaderPayload(const SEUMessage& m)
{
    for (unsigned int d = 0; d < 8; ++d)
    {
        EXPECT_EQ(m.Dword(0, d), kHeader[d]) << "header dword " << d;
    }
}

// The URB write that ends the thread: the header and one row at offset 0, completing the
// entry, no reply.
void ExpectFinalURBWrite(const SEUMessage& m)
{
    EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_URB_WRITE);
    EXPECT_EQ(m.SharedFunction, 6u);
    EXPECT_EQ(m.MessageRegister, 2u);
    EXPECT_EQ(m.MessageLength, 2u);
    EXPECT_EQ(m.ResponseLength, 0u);
    EXPECT_EQ(m.UrbOffset, 0u);
    EXPECT_TRUE(m.EndOfThread);
    EXPECT_TRUE(m.Complete);
    EXPECT_FALSE(m.Used);
    EXPECT_FALSE(m.Allocate);
    ExpectHeaderPayload(m);
}
} // namespace

TEST(ClipperOnTheInterpreter, EndOfThreadFallingThrough)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (bool headerRead : {false, true})
        {
            SCOPED_TRACE(::testing::Message()
                         << "family " << family << " work-around " << headerRead);
            const std::vector<SEUMessage> messages =
                RunWithHeader(family, EndOfThreadKernel(family, false, headerRead));
            ASSERT_EQ(messages.size(), 1u);
            ExpectFinalURBWrite(messages[0]);
        }
    }
}

TEST(ClipperOnTheInterpreter, EndOfThreadReachedByAJumpToItsLabel)
{
    // Families 3, 4 and 6 end a dropped primitive with the same URB write; family 7 jumps past
    // it to an FF_SYNC that ends the thread without a reply or an allocation.
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (bool headerRead : {false, true})
        {
            SCOPED_TRACE(::testing::Message()
                         << "family " << family << " work-around " << headerRead);
            const std::vector<SEUMessage> messages =
                RunWithHeader(family, EndOfThreadKernel(family, true, headerRead));
            ASSERT_EQ(messages.size(), 1u);
            const SEUMessage& m = messages[0];
            if (family != 7)
            {
                ExpectFinalURBWrite(m);
                continue;
            }
            EXPECT_EQ(m.Kind, gfxtest::EU_MESSAGE_FF_SYNC);
            EXPECT_EQ(m.SharedFunction, 6u);
            EXPECT_EQ(m.MessageRegister, 2u);
            EXPECT_EQ(m.MessageLength, 1u);
            EXPECT_EQ(m.ResponseLength, 0u);
            EXPECT_TRUE(m.EndOfThread);
            EXPECT_FALSE(m.Allocate);
            EXPECT_FALSE(m.Complete);
            ExpectHeaderPayload(m);
        }
    }
}

TEST(ClipperOnTheInterpreter, OperandFormsDoWhatTheIdiomsSay)
{
    gfxtest::ClipperLibraryFixture f(7);
    CGen4ClipperKernelLibrary& l = *f.library;
    const SKernelProgramRegister a0 = Arf(16, 0);
    // a0.0 = r10's byte address; r20 = r10 + 32 bytes (r11) read through it, as floats.
    ASSERT_EQ(l.InsAdd(a0, Grf(5), Grf(5, 1), 1, 0), 1u); // 0 + 0: a0.0 = 0
    ASSERT_EQ(
        l.InsAddImmediate<unsigned short>(a0, a0, 10 * 32, 1, 0, EU_CONDITIONAL_MODIFIER_NONE), 1u);
    ASSERT_EQ(l.InsMoveIndirect<float>(Grf(20), 0, a0, 32, 8, 0), 1u);
    // r21 = r[a0.0 + 32] - r12 read in pairs (x, x, y, y, z, z, w, w).
    ASSERT_EQ(l.InsAddIndirect2Step(Grf(21), 0, a0, 32, Grf(12), 8, CKL_SRC1_NEGATE), 1u);
    // r22 = r11 × r12.3 for every channel.
    ASSERT_EQ(l.InsMultiplyIndirectScalar(Grf(22), 0, Grf(11), 0, Grf(12, 3), 8, 0), 1u);
    // r23.0-3 = the vector immediate of vertex 0, channel i from byte i: (1, 0, 0, 1).
    ASSERT_EQ(l.InsMoveVectorImmediate(Grf(23), 0x01000001, 4, EU_REGISTER_TYPE_UD, 0), 1u);
    ASSERT_EQ(l.InsCompareImmediate<float>(Arf(0), Grf(11), 2.5f, 8, EU_CONDITIONAL_MODIFIER_G, 0),
              1u);
    ASSERT_EQ(l.InsMove<unsigned int>(Grf(24), Arf(48), 1, 0), 1u); // the flags
    ASSERT_EQ(l.InsSelect<unsigned short>(Grf(24, 2), Grf(4, 4), Grf(4, 5), 1, 0), 1u);
    // r25.4 = 1 / r12.1 through the math box.
    ASSERT_EQ(l.InvertValue(Grf(25, 4), Grf(12, 1), 1), 1u);

    CEUInterpreter eu(7);
    ASSERT_TRUE(eu.Load(gfxtest::Instructions(*f.stream))) << eu.Error();
    eu.SetGRF<float>(11, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    eu.SetGRF<float>(11, 8, {10, 20, 30, 40, 50, 60, 70, 80}); // r12
    eu.SetGRF<uint16_t>(4, 4, {7, 9});
    ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();

    EXPECT_EQ(eu.GRF<float>(20, 0, 8), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(eu.GRF<float>(21, 0, 8), (std::vector<float>{-9, -8, -17, -16, -25, -24, -33, -32}));
    EXPECT_EQ(eu.GRF<float>(22, 0, 8), (std::vector<float>{40, 80, 120, 160, 200, 240, 280, 320}));
    EXPECT_EQ(eu.GRF<uint32_t>(23, 0, 4), (std::vector<uint32_t>{1, 0, 0, 1}));
    EXPECT_EQ(eu.GRF<uint32_t>(24, 0) & 0xFF, 0xFCu) << "r11 above 2.5 from channel 2 on";
    EXPECT_EQ(eu.GRF<uint16_t>(24, 2), 9u) << "f0.0 bit 0 is clear: source 1";
    EXPECT_FLOAT_EQ(eu.GRF<float>(25, 4), 0.05f);
}
