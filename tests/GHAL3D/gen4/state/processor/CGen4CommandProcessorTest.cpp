// Tests of the Gen4 command processors: the class of each family, one table of every command's
// size query against the bytes its Send writes in every family, the dwords of every command,
// the pipe-control encodings per family, the address-and-offset form and the front end's
// notice, the patched store forms and their tokens, and creation under allocation failure.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/processor/CGen4CommandProcessor.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/Gen4CommandRows.h"
#include "support/HalDoubles.h"

using namespace GHAL3D;
using gfxtest::GhalCall;

namespace
{
// Family 5 is left out because the default factory table has no command processor for it, which
// the first test checks.
const unsigned int kFamilies[] = {3, 4, 6, 7};
constexpr unsigned char kCanary = 0xEE;

// The list holds bit numbers, not masks: Flags({0, 1, 2}) sets three separate bits on top of
// g_cInitFlushType, and Flags({}) is that initial value unchanged.
FLUSH_TYPE Flags(std::initializer_list<unsigned int> flags)
{
    FLUSH_TYPE flush = g_cInitFlushType;
    for (unsigned int flag : flags)
    {
        flush.Set(flag);
    }
    return flush;
}

const void* Address(uintptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

// A context of the family whose transport made the real command processor.
struct CommandProcessorTest : ::testing::Test
{
    // May be called again and again in one test. Each call replaces the context, so a cp taken
    // from an earlier call must not be used afterwards. It returns void because the ASSERT macros
    // need that.
    void Make(unsigned int family)
    {
        // The context of the family before goes first, since the creation below stores a new
        // pointer into context.p.
        CContext::Delete(context.p);
        // This has to come before the context is created, because the transport takes its command
        // processor from this table while it is being made.
        doubles.Table().commandProcessor = DefaultInterfaceFactoryTable().commandProcessor;
        ASSERT_EQ(gfxtest::CreateFrontEndContext(ghal.GlobalData(), family, context.p), 1u);
        cp = context->CommandTransport()->CommandProcessor();
        ASSERT_NE(cp, nullptr);
    }

    // Runs the send on a buffer of canaries: the dwords it wrote (bytes / 4 of them).
    std::vector<uint32_t> Written(const std::function<void(unsigned char*&)>& send)
    {
        // Filling the whole buffer on every call keeps the bytes of an earlier command from
        // passing for those of this one.
        std::memset(buffer, kCanary, sizeof(buffer));
        unsigned char* position = buffer;
        send(position);
        // The length is how far the send moved the position, not how much it stored. A dword
        // skipped over but not written shows up as 0xEEEEEEEE in the result.
        const size_t bytes = static_cast<size_t>(position - buffer);
        EXPECT_EQ(bytes % 4, 0u);
        // A send that stores more than it advances is caught here, as far as the end of the
        // buffer.
        for (size_t i = bytes; i < sizeof(buffer); ++i)
        {
            EXPECT_EQ(buffer[i], kCanary) << "byte " << i << " written past the command";
        }
        std::vector<uint32_t> dwords(bytes / 4);
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (bytes != 0)
        {
            std::memcpy(dwords.data(), buffer, bytes);
        }
        return dwords;
    }
    // The count runs on over all the contexts of a test, because they share one ghal. Tests
    // therefore take it after Make and compare the difference.
    unsigned int NoticesSoFar() const { return ghal.CountOf(GhalCall::SetPipeControlInfo); }

    // Members are destroyed in reverse order, so the context goes before the doubles and the
    // interface it was created with. Keep it declared after them.
    gfxtest::FakeGhalInterface ghal;
    gfxtest::HalDoubles doubles;
    gfxtest::OwnedContext context;
    CCommandProcessor* cp = nullptr;
    // A send gets no size limit, so every command run through Written has to fit into these 128
    // bytes. The longest one spelled out here, a patched store, takes 32.
    unsigned char buffer[128];
};
} // namespace

TEST_F(CommandProcessorTest, EachFamilyGetsItsClass)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Make(family);
        EXPECT_EQ(dynamic_cast<CGen4_0CommandProcessor*>(cp) != nullptr, family == 3);
        // For family 7 this cast and the next one both succeed: its processor is a
        // CGen5_75CommandProcessor that is also a CGen4_5CommandProcessor. Families 4 and 6 pass
        // this one alone.
        EXPECT_EQ(dynamic_cast<CGen4_5CommandProcessor*>(cp) != nullptr, family != 3);
        EXPECT_EQ(dynamic_cast<CGen5_75CommandProcessor*>(cp) != nullptr, family == 7);
        EXPECT_EQ(cp->CommandTransport(), context->CommandTransport());
        EXPECT_EQ(static_cast<CGen4CommandProcessor*>(cp)->Ghal(),
                  static_cast<GhalInterface*>(ghal.GlobalData()));
        EXPECT_EQ(cp->Initialize(), 1u);
    }
    EXPECT_EQ(DefaultInterfaceFactoryTable().commandProcessor.For(5).implementation, nullptr);
}

// Every command, its size query and the bytes it writes in every family, from the one table
// of commands.
TEST_F(CommandProcessorTest, EverySizeQueryEqualsTheBytesItsSendWrites)
{
    for (unsigned int family : kFamilies)
    {
        Make(family);
        for (const gfxtest::Gen4CommandRow& row : gfxtest::Gen4CommandRows())
        {
            SCOPED_TRACE(std::string(row.command) + ", family " + std::to_string(family));
            // The size query and the written length are each compared with the row's own number,
            // so a mistake shared by both is still seen.
            EXPECT_EQ(row.size(*cp), row.bytes);
            const std::vector<uint32_t> dwords =
                Written([&](unsigned char*& p) { row.send(*cp, p); });
            EXPECT_EQ(dwords.size() * 4, row.bytes);
        }
    }
}

TEST_F(CommandProcessorTest, TheFlushTakesItsBitsFromTheFlushFlags)
{
    Make(7);
    struct Case
    {
        FLUSH_TYPE flush;
        uint32_t dword;
    };
    // Flag 0 sets bit 1 of the dword and flag 1 sets bit 0, while flag 2 works the other way round
    // and clears bit 2. So no flags give 4, flag 0 gives 4 + 2 = 6, and flags 0 to 2 together give
    // 2 + 1 = 3. Flags 3, 4, 5 and 17 leave the dword alone.
    const Case cases[] = {
        {Flags({}), 0x02000004u},
        {Flags({2}), 0x02000000u},
        {Flags({0}), 0x02000006u},
        {Flags({1}), 0x02000005u},
        {Flags({0, 1, 2}), 0x02000003u},
        {g_cInitCacheFlush, 0x02000003u},
        {Flags({3, 4, 5, 17}), 0x02000004u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flush.Flags);
        EXPECT_EQ(Written([&](unsigned char*& p) { cp->SendFlush(p, c.flush); }),
                  (std::vector<uint32_t>{c.dword}));
    }
}

TEST_F(CommandProcessorTest, EachCommandStoresItsArgumentsIntoItsImage)
{
    Make(3);
    EXPECT_EQ(Written([&](unsigned char*& p) { cp->SendArbitration(p, true); }),
              (std::vector<uint32_t>{0x04000001u}));
    EXPECT_EQ(Written([&](unsigned char*& p) { cp->SendArbitration(p, false); }),
              (std::vector<uint32_t>{0x04000000u}));
    EXPECT_EQ(Written([&](unsigned char*& p) { cp->SendBatchBufferEnd(p); }),
              (std::vector<uint32_t>{0x05000000u}));
    // The low six bits of the address are dropped: 0x1234567F becomes 0x12345640.
    EXPECT_EQ(Written([&](unsigned char*& p)
                      { cp->SendBatchBufferStart(p, const_cast<void*>(Address(0x1234567F))); }),
              (std::vector<uint32_t>{0x18800680u, 0x12345640u}));
    // The register offset loses its low two bits, so 0x2083 is written as 0x2080.
    EXPECT_EQ(Written([&](unsigned char*& p) { cp->SendLoadRegisterImmediate(p, 0x2083, 0xCAFE); }),
              (std::vector<uint32_t>{0x11000001u, 0x2080u, 0xCAFEu}));
    // The address is cut to a multiple of 4, and the 64-bit value goes out with its low dword
    // first.
    EXPECT_EQ(Written([&](unsigned char*& p)
                      { cp->SendStoreDataImmediate(p, Address(0x1003), 0x1122334455667788ull); }),
              (std::vector<uint32_t>{0x10400003u, 0, 0x1000u, 0x55667788u, 0x11223344u}));
    // An offset of all ones shows which bits the register field keeps: bits 2 to 18, or
    // 0x0007FFFC. The register comes before the address in the command, the reverse of the
    // argument order.
    EXPECT_EQ(Written([&](unsigned char*& p)
                      { cp->SendStoreRegisterToMemory(p, Address(0x2006), 0xFFFFFFFFu); }),
              (std::vector<uint32_t>{0x12400001u, 0x0007FFFCu, 0x2004u}));
    // The arguments are not stored in call order. The second address, 0x8000, lands in dword 3 and
    // the first, 0x4000, in dword 5 after 0x200, while 0x300 and 0x100 fill the low halves of
    // dwords 1 and 2.
    EXPECT_EQ(
        Written([&](unsigned char*& p)
                { cp->SendSrcCopyBlt(p, 0x100, Address(0x4000), 0x200, Address(0x8000), 0x300); }),
        (std::vector<uint32_t>{0x50f00004u, 0x03cc0300u, 0x00010100u, 0x8000u, 0x200u, 0x4000u}));
    // On this family the command writes nothing and leaves the position where it was.
    EXPECT_TRUE(Written([&](unsigned char*& p)
                        { cp->SendLoadRegisterFromMemory(p, Address(0x4000), 0x2080); })
                    .empty());
}

TEST_F(CommandProcessorTest, APatchedStoreWritesItsRecordAndCommandAndTheFrontEndMakesTheToken)
{
    Make(7);
    // An address stored before must not survive into the patched form.
    Written([&](unsigned char*& p) { cp->SendStoreDataImmediate(p, Address(0xFFFFFFF0u), 0); });
    Written([&](unsigned char*& p) { cp->SendStoreRegisterToMemory(p, Address(0xFFFFFFF0u), 0); });
    // Unsigned arguments in place of a pointer select the patched overload. It writes a
    // three-dword record (token, 77, 0x20) and then the five-dword store, whose address dwords
    // stay zero.
    EXPECT_EQ(Written([&](unsigned char*& p)
                      { cp->SendStoreDataImmediate(p, 77u, 0x20u, 0xAABBCCDD00112233ull); }),
              (std::vector<uint32_t>{0x2c000000u, 77, 0x20, 0x10400003u, 0, 0, 0x00112233u,
                                     0xAABBCCDDu}));
    EXPECT_EQ(ghal.Calls().back().call, GhalCall::WritePatchToken);
    EXPECT_EQ(ghal.Calls().back().position, buffer) << "the record's first dword";
    // The record takes 5 and 6, and the register offset 0x2358 goes into the command itself, ahead
    // of the zero address.
    EXPECT_EQ(
        Written([&](unsigned char*& p) { cp->SendStoreRegisterToMemory(p, 5u, 6u, 0x2358u); }),
        (std::vector<uint32_t>{0x2b000000u, 5, 6, 0x12400001u, 0x2358u, 0}));
    EXPECT_EQ(ghal.Calls().back().position, buffer);

    // Without a GhalInterface the record keeps its zero first dword.
    CGen4_0CommandProcessor bare(nullptr);
    EXPECT_EQ(Written([&](unsigned char*& p) { bare.SendStoreDataImmediate(p, 1u, 2u, 3); }),
              (std::vector<uint32_t>{0, 1, 2, 0x10400003u, 0, 0, 3, 0}));
}

// The pipe-control command of each family: dword 0 and dword 1 for flush flags and post-sync
// operations written to an address (0x12345678, whose low three bits give way to the image's).
TEST_F(CommandProcessorTest, ThePipeControlEncodingFollowsTheFamilyTable)
{
    struct Case
    {
        FLUSH_TYPE flush;
        unsigned int operation;
        // The columns follow the order of the families array below. Family 6 has no column of its
        // own, as it gets the same class checks as family 4.
        uint32_t dword0[3]; // Gen4_0, Gen4_5, Gen5_75
        uint32_t dword1[3];
    };
    const uint32_t a = 0x1234567Cu; // the address with bit 2 of the image
    // Operations 1 to 3 go into bits 14 and 15 of dword 0, flag 0 into bit 11, and flag 1 into bit
    // 10 except on Gen4_0. Flag 1 with operation 3 on Gen4_5 is thus 0x7a000002 + 0xC000 + 0x400 =
    // 0x7a00C402. Operation 5 counts as 1 on Gen5_75 and as none elsewhere. On Gen5_75 bit 0 of
    // dword 1 is set unless flag 3 is given.
    const Case cases[] = {
        {Flags({}), 0, {0x7a000002u, 0x7a000002u, 0x7a000002u}, {a, a, a | 1}},
        {Flags({0}), 1, {0x7a004802u, 0x7a004802u, 0x7a004802u}, {a, a, a | 1}},
        {Flags({1}), 3, {0x7a00C002u, 0x7a00C402u, 0x7a00C402u}, {a, a, a | 1}},
        {Flags({2}), 2, {0x7a00B002u, 0x7a00B002u, 0x7a00B002u}, {a, a, a | 1}},
        {Flags({3}), 0, {0x7a000002u, 0x7a000002u, 0x7a001002u}, {a, a, a}},
        {Flags({}), 5, {0x7a000002u, 0x7a000002u, 0x7a004002u}, {a, a, a | 1}},
        {Flags({0, 1, 2, 3}), 1, {0x7a005802u, 0x7a005C02u, 0x7a005C02u}, {a, a, a}},
        {Flags({}), 4, {0x7a000002u, 0x7a000002u, 0x7a000002u}, {a, a, a | 1}},
    };
    const unsigned int families[] = {3, 4, 7};
    for (unsigned int f = 0; f < 3; ++f)
    {
        Make(families[f]);
        const unsigned int notices = NoticesSoFar();
        // All rows run on one processor, so a bit left over from the row before would show in the
        // next one.
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(families[f]) + ": flags " + std::to_string(c.flush.Flags) +
                         ", operation " + std::to_string(c.operation));
            const std::vector<uint32_t> dwords = Written(
                [&](unsigned char*& p)
                {
                    cp->SendPipelineControl(p, c.flush,
                                            static_cast<PIPELINE_OPERATION>(c.operation),
                                            Address(0x12345678u), 0x1122334455667788ull);
                });
            EXPECT_EQ(dwords,
                      (std::vector<uint32_t>{c.dword0[f], c.dword1[f], 0x55667788u, 0x11223344u}));
        }
        EXPECT_EQ(NoticesSoFar(), notices) << "the address form tells the front end nothing";
    }
}

TEST_F(CommandProcessorTest, TheAddressAndOffsetFormTellsTheFrontEndWhatGoesWhere)
{
    // The two halves differ, so a swap of the data dwords would be noticed.
    const uint64_t data = 0xAABBCCDD11223344ull;
    struct Case
    {
        unsigned int family;
        uint32_t dword1;
    };
    // Dword 1 is address plus offset with the image's low bits: 0x10000 + 0x18 = 0x10018, bit 2
    // makes it 0x1001C, and family 7 adds bit 0 for 0x1001D.
    for (const Case& c :
         {Case{3, 0x0001001Cu}, Case{4, 0x0001001Cu}, Case{6, 0x0001001Cu}, Case{7, 0x0001001Du}})
    {
        SCOPED_TRACE(c.family);
        Make(c.family);
        const unsigned int notices = NoticesSoFar();
        EXPECT_EQ(Written(
                      [&](unsigned char*& p)
                      {
                          // In this form the data comes before the address, the reverse of the
                          // form without an offset.
                          EXPECT_EQ(cp->SendPipelineControl(p, g_cInitFlushType,
                                                            PIPELINE_OPERATION_WRITE_IMMEDIATE,
                                                            data, Address(0x10000), 0x18),
                                    1u);
                      }),
                  (std::vector<uint32_t>{0x7a004002u, c.dword1, 0x11223344u, 0xAABBCCDDu}));
        EXPECT_EQ(NoticesSoFar(), notices + 1);
        // The notice carries the plain sum, without the low bits that dword 1 has.
        EXPECT_EQ(ghal.PipeControlInfo(), 0x10018u);
        // Despite its name, this value is the data to be written, not an address.
        EXPECT_EQ(ghal.PipeControlAddress(), data);

        // Without an operation the address stays as it was; the notice still goes out.
        const std::vector<uint32_t> none = Written(
            [&](unsigned char*& p) {
                cp->SendPipelineControl(p, g_cInitFlushType, PIPELINE_OPERATION_NONE, 5,
                                        Address(0x20000), 0);
            });
        // The size is asserted first because the next line indexes into the vector.
        ASSERT_EQ(none.size(), 4u);
        EXPECT_EQ(none[1], c.dword1);
        EXPECT_EQ(ghal.PipeControlInfo(), 0x20000u);

        // With no address nothing is written and nothing told.
        EXPECT_TRUE(Written(
                        [&](unsigned char*& p)
                        {
                            // A null address still counts as success: the call returns 1.
                            EXPECT_EQ(cp->SendPipelineControl(p, g_cInitFlushType,
                                                              PIPELINE_OPERATION_WRITE_IMMEDIATE,
                                                              data, nullptr, 0x18),
                                      1u);
                        })
                        .empty());
        // Two notices in all, one for each call that had an address.
        EXPECT_EQ(NoticesSoFar(), notices + 2);
    }
}

// Every family writes the tag command: a pipe control that stores the tag into the tag page,
// with the front end told which value goes where.
TEST_F(CommandProcessorTest, TheResourceManagersTagCommandStoresTheTagIntoTheTagPage)
{
    for (unsigned int family : kFamilies)
    {
        SCOPED_TRACE(family);
        Make(family);
        CPrivateResourceManager* rm = context->ResourceManager();
        // Two updates on the fresh context make the tag 2, the value expected in the data dwords
        // below.
        rm->UpdatePipelineTag();
        rm->UpdatePipelineTag();
        const uint32_t page = static_cast<uint32_t>(
            reinterpret_cast<uintptr_t>(rm->GetResourceTracker()->GetGraphicsAddress()));
        // The low three bits have to be free, or the OR with the command's own bits below would
        // not give a clear expectation.
        ASSERT_EQ(page % 8, 0u);
        const uint32_t low = family == 7 ? 5u : 4u;
        EXPECT_EQ(Written([&](unsigned char*& p) { EXPECT_EQ(rm->SendPipelineTag(p, true), 1u); }),
                  (std::vector<uint32_t>{0x7a005002u, page | low, 2, 0}));
        EXPECT_EQ(ghal.PipeControlInfo(), page);
        EXPECT_EQ(ghal.PipeControlAddress(), 2u);
    }
}

TEST_F(CommandProcessorTest, CreationUnderAllocationFailureLeavesNothing)
{
    // The context is made before anything is armed, so the failures hit the creation under test
    // and not the setup.
    Make(7);
    // The result must be above zero, or no allocation would have failed and the checks inside
    // would prove nothing.
    EXPECT_GT(gfxtest::ForEachAllocationFailure(
                  [&](gfxtest::AllocFailurePoint& p)
                  {
                      CCommandProcessor* made = nullptr;
                      p.Arm();
                      const RETVAL result =
                          CCommandProcessor::Create(context->CommandTransport(), made);
                      // Disarming comes before the checks, so that allocations made by the test
                      // framework are not the ones to fail.
                      if (p.Disarm())
                      {
                          EXPECT_EQ(result, 8u);
                          EXPECT_EQ(made, nullptr);
                      }
                      else
                      {
                          EXPECT_EQ(result, 1u);
                          EXPECT_NE(dynamic_cast<CGen5_75CommandProcessor*>(made), nullptr);
                      }
                      // After a failed creation this is handed the null pointer checked above.
                      CCommandProcessor::Delete(made);
                  }),
              0u);
}
