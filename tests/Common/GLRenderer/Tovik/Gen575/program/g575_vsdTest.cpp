// g575_vsdTest.cpp: the performance-counter interface through the linked front end and the
// loaded plug-in: group and counter information, the built-in counter names, status bytes,
// group operations, the extension table, counter data records and their elements, packed
// names, the current program as text with its held listing, and calls from two threads.
//
// The linked road starts every test from a fresh process's tables (g575VsdResetTables); the
// plug-in keeps its tables for the process, so every test leaves them as it found them: status
// bits it sets it clears, and an extension table it defines it empties again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Host/PPStreamBuilder.h"
#include "support/AllocFailure.h"
#include "support/CounterRecord.h"
#include "support/FrontEndFixture.h"
#include "support/MutexProbe.h"
#include "support/ProgramListing.h"
#include "tools/programs/SamplePrograms.h"

namespace
{
using gfxtest::CounterRecordBytes;
using gfxtest::Road;

// ----- A host extension that records its calls -----

struct ExtensionCall
{
    // The slot constant lets a test tell two functions of the same signature apart, as with set
    // and clear status, where the other recorded fields could be equal.
    uint32_t slot = 0;
    // Stays null for the set and clear status calls, whose signatures carry no context.
    GLDContextRec* context = nullptr;
    // The group as the extension receives it, which is the caller's number less 5. It is signed
    // because a forwarded operation on group 0 arrives as -5.
    int32_t group = 0;
    uint32_t value = 0; // counter, operation or count
    uint32_t bits = 0;
    // Tests compare these two addresses with the ones they passed in; nothing reads through them
    // after the call has returned.
    const void* pointer = nullptr; // the first pointer argument
    const void* pointer2 = nullptr;
};
// A global, because the extension functions are plain function pointers and have nowhere else to
// leave their record. It has no lock, so a test that calls extensions from several threads would
// need one.
std::vector<ExtensionCall> gExtensionCalls;
// Differs from 0, 1281 and 1282, so a test can see whether an entry hands the extension's result
// through or puts its own in its place.
constexpr int32_t kExtensionResult = 77;

// The 3 returned here is added to the five built-in groups, which is why the group count test
// expects 8.
int32_t ExtNumGroups(GLDContextRec* context, void* argument)
{
    gExtensionCalls.push_back({kGLRInternalNumGroups, context, 0, 0, 0, argument, nullptr});
    return 3;
}
int32_t ExtGroupInfo(GLDContextRec* context, uint32_t count, uint32_t* counters, const char** names,
                     const char**)
{
    gExtensionCalls.push_back({kGLRInternalGroupInfo, context, 0, count, 0, counters, names});
    // Fills just the first of the entries it is offered. The caller passes its arrays from the
    // sixth entry on, so this 9 shows up as counters[5] there.
    counters[0] = 9;
    names[0] = "EXT_GROUP";
    return kExtensionResult;
}
// Leaves the caller's output pointers as they are; the tests check the arguments and the result,
// not any names.
int32_t ExtCtrInfo(GLDContextRec* context, int32_t group, const char* const** names,
                   const char* const**)
{
    gExtensionCalls.push_back({kGLRInternalCtrInfo, context, group, 0, 0, names, nullptr});
    return kExtensionResult;
}
int32_t ExtSetStatus(int32_t group, uint32_t counter, uint32_t bits, uint32_t* error)
{
    gExtensionCalls.push_back(
        {kGLRInternalSetCtrStatus, nullptr, group, counter, bits, error, nullptr});
    return kExtensionResult;
}
int32_t ExtClearStatus(int32_t group, uint32_t counter, uint32_t bits, uint32_t* error)
{
    gExtensionCalls.push_back(
        {kGLRInternalClearCtrStatus, nullptr, group, counter, bits, error, nullptr});
    // One more than the set function returns, so that a clear sent to the set slot by mistake
    // would show in the result.
    return kExtensionResult + 1;
}
int32_t ExtGroupOp(GLDContextRec* context, int32_t group, uint32_t operation, void* data)
{
    gExtensionCalls.push_back({kGLRInternalGroupOp, context, group, operation, 0, data, nullptr});
    return kExtensionResult;
}
int32_t ExtCtrData(GLDContextRec* context, int32_t group, GLDCounterDataRec* record)
{
    gExtensionCalls.push_back({kGLRInternalCtrData, context, group, 0, 0, record, nullptr});
    return kExtensionResult;
}

// What the host's define function saw, and which slots it fills.
struct Definition
{
    // A copy of the table as the host first sees it, taken before Define changes a slot.
    GLRInternalFunc seen[kGLRInternalSlots] = {};
    GLRInternalFunc* table = nullptr;
    bool serveAll = false;
    bool empty = false; // set every slot back to empty (the plug-in's table is the process's)
};

// The order of the steps matters. The copy comes first, so that it shows what the entry prepared,
// and emptying comes before filling, so that with both flags set the table ends up holding the
// functions below. The tests expect the 5 returned here as the entry's result, so the two must
// change together.
int32_t Define(GLRInternalFunc* table, void* argument)
{
    Definition* d = static_cast<Definition*>(argument);
    d->table = table;
    for (uint32_t i = 0; i < kGLRInternalSlots; ++i)
    {
        d->seen[i] = table[i];
    }
    if (d->empty)
    {
        for (uint32_t i = 0; i < kGLRInternalSlots; ++i)
        {
            table[i] = nullptr;
        }
    }
    if (d->serveAll)
    {
        // The casts drop the real signatures, and C++ leaves a call through a wrong function type
        // undefined. A function therefore has to go into the slot whose caller uses exactly its
        // parameters and result.
        table[kGLRInternalNumGroups] = reinterpret_cast<GLRInternalFunc>(&ExtNumGroups);
        table[kGLRInternalGroupInfo] = reinterpret_cast<GLRInternalFunc>(&ExtGroupInfo);
        table[kGLRInternalCtrInfo] = reinterpret_cast<GLRInternalFunc>(&ExtCtrInfo);
        table[kGLRInternalSetCtrStatus] = reinterpret_cast<GLRInternalFunc>(&ExtSetStatus);
        table[kGLRInternalClearCtrStatus] = reinterpret_cast<GLRInternalFunc>(&ExtClearStatus);
        table[kGLRInternalGroupOp] = reinterpret_cast<GLRInternalFunc>(&ExtGroupOp);
        table[kGLRInternalCtrData] = reinterpret_cast<GLRInternalFunc>(&ExtCtrData);
    }
    return 5;
}

// Runs its tests once for each road, calling the entries through m_gld. The helpers below change
// tables that outlive the test object, so a test that uses DefineExtensions has to end with
// EmptyExtensions.
class VsdTest : public gfxtest::FrontEndTest
{
protected:
    void SetUp() override
    {
        gfxtest::FrontEndTest::SetUp();
        if (GetParam() == Road::Direct)
        {
            // Called directly and not through m_gld, since it resets the linked copy of the tables
            // and does nothing for the plug-in's.
            g575VsdResetTables();
        }
        // The record is a global and would otherwise still hold the calls of the test before,
        // which would upset the checks on its size.
        gExtensionCalls.clear();
    }

    void TearDown() override
    {
        if (GetParam() == Road::Direct)
        {
            g575VsdResetTables();
        }
        gfxtest::FrontEndTest::TearDown();
    }

    // Defines the extension table: every slot served, or every slot a no-operation.
    void DefineExtensions(bool serveAll)
    {
        // Calls recorded earlier in the same test are kept, because defining the table does not
        // clear gExtensionCalls.
        Definition d;
        d.serveAll = serveAll;
        // The entry fills slots that are empty and keeps those that are set, so functions from an
        // earlier definition would stay in place if they were not removed here.
        d.empty = true;
        EXPECT_EQ(m_gld.glrDefineInternalFunctions(&Define, &d), 5);
        if (!serveAll)
        {
            // Empty again, then filled with no-operations by the entry itself.
            Definition nop;
            // With both flags false Define changes nothing, and the no-operations put in just
            // before it was called remain.
            EXPECT_EQ(m_gld.glrDefineInternalFunctions(&Define, &nop), 5);
        }
    }
    // Back to the empty table of a fresh process.
    void EmptyExtensions()
    {
        // The entry first puts no-operations into the empty slots, then Define sets them all to
        // null. The table is therefore null when the call returns, and groups from 5 up are
        // refused with 1282 again.
        Definition d;
        d.empty = true;
        m_gld.glrDefineInternalFunctions(&Define, &d);
    }
    // The status byte of a built-in counter: set and clear nothing (bits 0x20 and 0x40 are
    // never changed by callers).
    int32_t Status(uint32_t group, uint32_t counter)
    {
        uint32_t error = 0;
        // A set returns the byte after the change, and these two bits are ignored, so the call
        // works as a read.
        const int32_t status = m_gld.vsdSetCtrStatus(group, counter, 0x60, &error);
        EXPECT_EQ(error, 0u);
        return status;
    }
};

GFXTEST_INSTANTIATE_ROADS(VsdTest);

TEST_P(VsdTest, PlainEntries)
{
    EXPECT_EQ(m_gld.vsdIsDriver(), 1);
    // These two calls stand on either side of a border: the largest value of 16 bits gives 0, and
    // the next number up gives 1284.
    EXPECT_EQ(m_gld.vsdIsSupported0(0x0000FFFF), 0);
    EXPECT_EQ(m_gld.vsdIsSupported0(0x00010000), 1284);
    EXPECT_EQ(m_gld.vsdIsSupported0(0xFFFF0000), 1284);
    EXPECT_EQ(m_gld.vsdctxGetState(nullptr, 2, 7), 0);
    EXPECT_EQ(m_gld.vsdctxSetState(nullptr, 0, 0, 5), -1);
    EXPECT_EQ(m_gld.glrInternalNop(), 0);
    // The entries without a context serve nothing and never end the process.
    EXPECT_EQ(m_gld.vsdGetCtrData(), 1282);
    EXPECT_EQ(m_gld.vsdGroupOp(), 1282);
    EXPECT_EQ(m_gld.vsdGetCtrInfo(), 1282);
    EXPECT_EQ(m_gld.vsdGetGroupInfo(), 1282);
    EXPECT_EQ(m_gld.vsdGetNumGroups(), 1282);
    // Without an extension table the answer is the five built-in groups, and neither the context
    // nor the argument has to be there.
    EXPECT_EQ(m_gld.vsdctxGetNumGroups(nullptr, nullptr), 5);
}

TEST_P(VsdTest, GroupInformation)
{
    uint32_t counters[8];
    const char* names[8];
    const char* descriptions[8];
    // A marker no group has as its counter count, so an entry that was left alone can be told from
    // one that was written.
    std::fill(std::begin(counters), std::end(counters), 0xEEu);
    std::fill(std::begin(names), std::end(names), nullptr);
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(nullptr, 3, counters, names, descriptions), 0);
    EXPECT_EQ(counters[0], 144u);
    EXPECT_EQ(counters[1], 1u);
    EXPECT_EQ(counters[2], 8u);
    // Asking for three groups writes indices 0 to 2, and the fourth entry keeps its marker.
    EXPECT_EQ(counters[3], 0xEEu);
    EXPECT_STREQ(names[0], "COMG_GROUP0");
    EXPECT_STREQ(names[2], "COMG_VP");
    EXPECT_EQ(names[3], nullptr);
    EXPECT_STREQ(descriptions[1], "Common Vertex Program string from PPStream");

    // Seven groups without an extension table: five filled, and the rest cannot be served.
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(nullptr, 7, counters, names, descriptions), 1282);
    EXPECT_EQ(counters[3], 1u);
    EXPECT_EQ(counters[4], 8u);
    // The refusal comes after the built-in part: the first five entries are valid although the
    // call returned 1282, and the sixth was not touched.
    EXPECT_EQ(counters[5], 0xEEu);
    EXPECT_STREQ(names[3], "COMG_FP_STRING");
    EXPECT_STREQ(names[4], "COMG_FP");
    EXPECT_STREQ(descriptions[0], "standard Group 0 counters");
    EXPECT_STREQ(descriptions[2], "Common Vertex Program counters");
    EXPECT_STREQ(descriptions[3], "Common Fragment Program string from PPStream");
    EXPECT_STREQ(descriptions[4], "Common Fragment Program counters");

    // A count of 0 and each missing array are tried one at a time, so that no refusal can hide
    // behind another.
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(nullptr, 0, counters, names, descriptions), 1282);
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(nullptr, 2, nullptr, names, descriptions), 1282);
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(nullptr, 2, counters, nullptr, descriptions), 1282);
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(nullptr, 2, counters, names, nullptr), 1282);

    // With no-operation slots the rest is served by nothing.
    DefineExtensions(false);
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(nullptr, 7, counters, names, descriptions), 0);
    EXPECT_EQ(counters[5], 0xEEu);
    // The no-operation returns 0, so the total stays at 5 + 0.
    EXPECT_EQ(m_gld.vsdctxGetNumGroups(nullptr, nullptr), 5);

    // An extension gets the count less five and the arrays from their sixth entry; its result
    // is not the entry's.
    DefineExtensions(true);
    // Just an address to compare with. The extension functions store the context without reading
    // through it, so it need not point to a real one.
    GLDContextRec* context = reinterpret_cast<GLDContextRec*>(&counters);
    EXPECT_EQ(m_gld.vsdctxGetGroupInfo(context, 7, counters, names, descriptions), 0);
    ASSERT_EQ(gExtensionCalls.size(), 1u);
    EXPECT_EQ(gExtensionCalls[0].slot, kGLRInternalGroupInfo);
    EXPECT_EQ(gExtensionCalls[0].context, context);
    // Seven groups asked for, less the five built in, leaves two for the extension.
    EXPECT_EQ(gExtensionCalls[0].value, 2u);
    EXPECT_EQ(gExtensionCalls[0].pointer, counters + 5);
    EXPECT_EQ(gExtensionCalls[0].pointer2, names + 5);
    EXPECT_EQ(counters[5], 9u);
    EXPECT_STREQ(names[5], "EXT_GROUP");
    int argument = 0;
    // 5 built-in groups and the 3 from ExtNumGroups. The group information call is still in the
    // record, so the next check looks at the last entry.
    EXPECT_EQ(m_gld.vsdctxGetNumGroups(context, &argument), 8);
    EXPECT_EQ(gExtensionCalls.back().pointer, &argument);
    EmptyExtensions();
}

TEST_P(VsdTest, CounterNamesAndDescriptions)
{
    const char* const* names = nullptr;
    const char* const* descriptions = nullptr;
    ASSERT_EQ(m_gld.vsdctxGetCtrInfo(nullptr, 0, &names, &descriptions), 0);
    ASSERT_NE(names, nullptr);
    // Samples from the named parts of the table, with a few ends of ranges. The trailing space in
    // the description of counter 80 belongs to the text and must stay.
    const struct
    {
        uint32_t index;
        const char* name;
        const char* description;
    } named[] = {
        {0, "VSD0_GPU_TOTAL_CYCLES", "total GPU cycles"},
        {6, "VSD0_VERTEX_IN", "vertices processed (input to vertex stage)"},
        {44, "VSD0_GP_QUADS_CLIPPED", "quads partially clipped"},
        {48, "VSD0_VP_SHADER_INSTRUCTIONS", "VP instructions executed"},
        {54, "VSD0_VP_TEXTURE_OP", "VP TEXTURE instruction cycles"},
        {66, "VSD0_FP_PIXEL_COUNT_BLENDED", "blended pixels (implies R/W)"},
        {71, "VSD0_FP_PIXEL_TOSS_DEPTH_TEST", "tossed due to depth test"},
        {80, "VSD1_TEXEL_BYTES_READ", "texture texel bytes read "},
        {81, "VSD1_TEXEL_BYTES_WRITTEN", "texture texel bytes written"},
        {99, "VSD0_SW_FALLBACK", "bits describing SW fallback cases"},
        {45, "VSD0_RESERVED_1D", "reserved Group 0 counter 1D"},
        {143, "VSD0_RESERVED_7F", "reserved Group 0 counter 7F"},
    };
    for (const auto& n : named)
    {
        EXPECT_STREQ(names[n.index], n.name);
        EXPECT_STREQ(descriptions[n.index], n.description);
    }
    // Every counter of the reserved ranges, named by its index less 16 in hexadecimal.
    const uint32_t reservedRanges[][2] = {{45, 47}, {55, 63}, {72, 79}, {82, 95}, {100, 143}};
    // Counts the names checked, with both ends of a range included: 3 + 9 + 8 + 14 + 44 = 78. A
    // range shortened by mistake would show in this sum.
    uint32_t reserved = 0;
    for (const auto& range : reservedRanges)
    {
        for (uint32_t i = range[0]; i <= range[1]; ++i, ++reserved)
        {
            // Two digits and the NUL. The highest index gives 143 - 16 = 127, or 7F, so two digits
            // are enough.
            char digits[3];
            // For example, counter 45 gives 45 - 16 = 29, which is 1D in hexadecimal.
            std::snprintf(digits, sizeof(digits), "%02X", i - 16);
            EXPECT_EQ(std::string(names[i]), std::string("VSD0_RESERVED_") + digits);
            EXPECT_EQ(std::string(descriptions[i]),
                      std::string("reserved Group 0 counter ") + digits);
        }
    }
    EXPECT_EQ(reserved, 78u);

    // The program groups; group 4 is group 2 with VP replaced by FP.
    const char* const* vpNames = nullptr;
    const char* const* vpDescriptions = nullptr;
    const char* const* fpNames = nullptr;
    const char* const* fpDescriptions = nullptr;
    ASSERT_EQ(m_gld.vsdctxGetCtrInfo(nullptr, 2, &vpNames, &vpDescriptions), 0);
    ASSERT_EQ(m_gld.vsdctxGetCtrInfo(nullptr, 4, &fpNames, &fpDescriptions), 0);
    EXPECT_STREQ(vpNames[0], "VP_SQID_NUM_INSTRUCTIONS");
    EXPECT_STREQ(vpNames[4], "VP_SQID_NUM_ADDRESS_REGISTERS");
    EXPECT_STREQ(vpNames[7], "VP_SQID_NUM_NATIVE_TEX_INDIRECTIONS");
    EXPECT_STREQ(vpDescriptions[1], "VP num temporaries");
    EXPECT_STREQ(vpDescriptions[6], "VP num texture instructions");
    for (int i = 0; i < 8; ++i)
    {
        // Works on copies, as the arrays belong to the library. Replacing the first two characters
        // turns VP_SQID_STRING into FP_SQID_STRING, for instance, and leaves the rest to be
        // compared as it is.
        std::string name = vpNames[i];
        std::string description = vpDescriptions[i];
        name.replace(0, 2, "FP");
        description.replace(0, 2, "FP");
        EXPECT_EQ(fpNames[i], name);
        EXPECT_EQ(fpDescriptions[i], description);
    }
    // Either output may be null when the caller wants just the other; this call leaves out the
    // descriptions and the one for group 3 leaves out the names.
    ASSERT_EQ(m_gld.vsdctxGetCtrInfo(nullptr, 1, &names, nullptr), 0);
    EXPECT_STREQ(names[0], "VP_SQID_STRING");
    ASSERT_EQ(m_gld.vsdctxGetCtrInfo(nullptr, 3, nullptr, &descriptions), 0);
    EXPECT_STREQ(descriptions[0], "FP shader string");

    // Groups 5 and up go to the extension, renumbered from 0.
    EXPECT_EQ(m_gld.vsdctxGetCtrInfo(nullptr, 5, &names, &descriptions), 1282);
    DefineExtensions(true);
    EXPECT_EQ(m_gld.vsdctxGetCtrInfo(nullptr, 6, &names, &descriptions), kExtensionResult);
    ASSERT_EQ(gExtensionCalls.size(), 1u);
    // Group 6 less the five built-in groups is 1.
    EXPECT_EQ(gExtensionCalls[0].group, 1);
    EXPECT_EQ(gExtensionCalls[0].pointer, &names);
    EmptyExtensions();
}

TEST_P(VsdTest, StatusBytes)
{
    // The first and the last counter of group 0 are read, to cover both ends of its 144 bytes.
    EXPECT_EQ(Status(0, 0), 0x60);
    EXPECT_EQ(Status(0, 143), 0x60);
    for (uint32_t group = 1; group < 5; ++group)
    {
        EXPECT_EQ(Status(group, 0), 0x20) << group;
    }

    // Bit 0x10 needs bit 0x40, which only group 0 has.
    uint32_t error = 99;
    // 0x60 with 0x10 added is 0x70. The error word starts at 99, so finding 0 in it afterwards
    // shows that success writes it too.
    EXPECT_EQ(m_gld.vsdSetCtrStatus(0, 5, 0x10, &error), 0x70);
    EXPECT_EQ(error, 0u);
    error = 0;
    EXPECT_EQ(m_gld.vsdSetCtrStatus(2, 3, 0x10, &error), 0);
    EXPECT_EQ(error, 1282u);
    // The refused call returned 0, which is not the state of the byte; reading it again shows that
    // nothing changed.
    EXPECT_EQ(Status(2, 3), 0x20);
    // Bits 0x20 and 0x40 are never changed by callers.
    EXPECT_EQ(m_gld.vsdClearCtrStatus(0, 5, 0x20, &error), 0x70);
    // Counter 3 of group 2 holds 0x20 and that bit is protected, so clearing 0x60 returns the same
    // byte.
    EXPECT_EQ(m_gld.vsdClearCtrStatus(2, 3, 0x60, &error), 0x20);
    // The host's bits; the byte comes back as a signed byte.
    EXPECT_EQ(m_gld.vsdSetCtrStatus(1, 0, 0x8C, &error), static_cast<int8_t>(0xAC));
    EXPECT_EQ(error, 0u);
    // The byte was 0x20 with 0x8C added, so 0xAC, or -84 as a signed byte. Clearing 0xFF takes
    // away all but the protected 0x20. A null error pointer is accepted.
    EXPECT_EQ(m_gld.vsdClearCtrStatus(1, 0, 0xFF, nullptr), 0x20);
    // Takes back the 0x10 set near the start, as the plug-in would carry it into later tests.
    EXPECT_EQ(m_gld.vsdClearCtrStatus(0, 5, 0x10, nullptr), 0x60);

    // Counters out of range.
    EXPECT_EQ(m_gld.vsdSetCtrStatus(0, 144, 0x04, &error), 0);
    EXPECT_EQ(error, 1282u);
    // Group 3 has one counter and group 2 has eight, so 1 and 8 are the first indices past their
    // ends.
    EXPECT_EQ(m_gld.vsdSetCtrStatus(3, 1, 0x04, &error), 0);
    EXPECT_EQ(m_gld.vsdSetCtrStatus(2, 8, 0x04, nullptr), 0);

    // The status operation on any status arrays.
    uint8_t bytes[2] = {0x40, 0x20};
    // The first group has no array and the second has two bytes, so one list serves both the good
    // calls and the refusals.
    uint8_t* arrays[2] = {nullptr, bytes};
    // The first argument chooses between set (1) and clear (0). Here 0x40 with 0x10 added gives
    // 0x50.
    EXPECT_EQ(m_gld.vsdOpStatus(1, 2, arrays, 1, 0, 0x10, &error), 0x50);
    // Clearing 0x20 leaves the byte at 0x20, so the protection is part of this operation and not
    // of the entries for the built-in groups.
    EXPECT_EQ(m_gld.vsdOpStatus(0, 2, arrays, 1, 1, 0x20, &error), 0x20);
    EXPECT_EQ(m_gld.vsdOpStatus(1, 2, arrays, 1, 2, 0x10, &error), 0);
    EXPECT_EQ(error, 1282u);
    // A group without an array, and below it a missing list, both give 0 where a read through the
    // null pointer would crash.
    EXPECT_EQ(m_gld.vsdOpStatus(1, 2, arrays, 0, 0, 0x10, &error), 0);
    EXPECT_EQ(m_gld.vsdOpStatus(1, 2, nullptr, 1, 0, 0x10, &error), 0);
    // The first set was written into the caller's own array, and the refused calls after it left
    // that byte alone.
    EXPECT_EQ(bytes[0], 0x50);

    // Groups 5 and up: set and clear go to their own slots.
    EXPECT_EQ(m_gld.vsdSetCtrStatus(5, 0, 1, &error), 1282);
    DefineExtensions(false);
    EXPECT_EQ(m_gld.vsdSetCtrStatus(5, 0, 1, &error), 0);
    DefineExtensions(true);
    // Group 7 arrives as 2. The bits and the error pointer are passed on as they are, without the
    // built-in rule that 0x10 needs 0x40.
    EXPECT_EQ(m_gld.vsdSetCtrStatus(7, 3, 0x10, &error), kExtensionResult);
    EXPECT_EQ(m_gld.vsdClearCtrStatus(5, 4, 0x01, nullptr), kExtensionResult + 1);
    // Just these two, since the no-operation used before does not record its calls.
    ASSERT_EQ(gExtensionCalls.size(), 2u);
    EXPECT_EQ(gExtensionCalls[0].slot, kGLRInternalSetCtrStatus);
    EXPECT_EQ(gExtensionCalls[0].group, 2);
    EXPECT_EQ(gExtensionCalls[0].value, 3u);
    EXPECT_EQ(gExtensionCalls[0].bits, 0x10u);
    EXPECT_EQ(gExtensionCalls[0].pointer, &error);
    EXPECT_EQ(gExtensionCalls[1].slot, kGLRInternalClearCtrStatus);
    EXPECT_EQ(gExtensionCalls[1].group, 0);
    EmptyExtensions();
}

TEST_P(VsdTest, GroupOperations)
{
    // The 30 upper bits are set as well, so the checks below would fail if more than the two mode
    // bits reached a status byte.
    uint32_t word = 0xFFFFFFF5; // mode bits 01
    // Groups 5 and 100 are past the built-in ones and no extension table is defined, yet these
    // codes are answered in the same way for all four.
    for (uint32_t group : {0u, 4u, 5u, 100u})
    {
        EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, group, 4097, nullptr), 0);
        for (uint32_t operation : {8193u, 8194u, 8195u})
        {
            EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, group, operation, &word), 0);
            EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, group, operation, nullptr), 1282);
        }
    }
    EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, 0, 4098, &word), 1282); // no extension table
    // An unknown code on a built-in group gives 1281, while a known code without its data gives
    // 1282.
    EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, 2, 12345, &word), 1281);
    EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, 2, 12292, nullptr), 1282);

    // 12292 replaces the mode bits of every status byte of the group, and succeeds.
    uint32_t error = 0;
    // Puts mode bits 10 and two of the host's bits into one counter, so that the next step has
    // something to replace and something to keep.
    EXPECT_EQ(m_gld.vsdSetCtrStatus(2, 5, 0x0E, &error), 0x2E);
    EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, 2, 12292, &word), 0);
    for (uint32_t i = 0; i < 8; ++i)
    {
        // For counter 5, 0x2E without its two low bits is 0x2C, and mode 01 makes it 0x2D. The
        // other seven go from 0x20 to 0x21.
        EXPECT_EQ(Status(2, i), i == 5 ? 0x2D : 0x21) << i;
    }
    EXPECT_EQ(Status(4, 0), 0x20);
    EXPECT_EQ(Status(0, 0), 0x60);
    // Unaligned data, mode bits 10; then back to the starting bytes.
    unsigned char unaligned[8] = {0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0};
    // On a little-endian machine the four bytes from offset 1 read as 0xFFFFFFFE, whose low two
    // bits are 10, so 0x60 becomes 0x62. The entry may not assume that its data is aligned.
    EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, 0, 12292, unaligned + 1), 0);
    EXPECT_EQ(Status(0, 143), 0x62);
    uint32_t zero = 0;
    // A zero word removes the mode bits from both groups: 0x62 goes back to 0x60 and 0x21 to 0x20.
    // Counter 5 of group 2 is left at 0x2C, which the clear below finishes.
    EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, 0, 12292, &zero), 0);
    EXPECT_EQ(m_gld.vsdctxGroupOp(nullptr, 2, 12292, &zero), 0);
    EXPECT_EQ(m_gld.vsdClearCtrStatus(2, 5, 0x0C, &error), 0x20);

    // Forwarded: 4098 to 4100 for every group, other codes for groups 5 and up.
    DefineExtensions(true);
    GLDContextRec* context = reinterpret_cast<GLDContextRec*>(&word);
    EXPECT_EQ(m_gld.vsdctxGroupOp(context, 0, 4099, &word), kExtensionResult);
    // Null data was refused for 12292 on group 2, but here it goes through, because checking it is
    // up to the extension.
    EXPECT_EQ(m_gld.vsdctxGroupOp(context, 9, 12292, nullptr), kExtensionResult);
    EXPECT_EQ(m_gld.vsdctxGroupOp(context, 5, 31, &word), kExtensionResult);
    ASSERT_EQ(gExtensionCalls.size(), 3u);
    // Codes 4098 to 4100 are forwarded before the group is looked at, and the renumbering still
    // applies: 0 - 5 = -5.
    EXPECT_EQ(gExtensionCalls[0].group, -5);
    EXPECT_EQ(gExtensionCalls[0].value, 4099u);
    EXPECT_EQ(gExtensionCalls[0].context, context);
    EXPECT_EQ(gExtensionCalls[0].pointer, &word);
    EXPECT_EQ(gExtensionCalls[1].group, 4);
    EXPECT_EQ(gExtensionCalls[1].value, 12292u);
    EXPECT_EQ(gExtensionCalls[2].group, 0);
    EmptyExtensions();
    DefineExtensions(false);
    EXPECT_EQ(m_gld.vsdctxGroupOp(context, 6, 31, &word), 0);
    EmptyExtensions();
}

TEST_P(VsdTest, DefiningTheExtensionTable)
{
    // With both flags false Define just takes its copy, so this shows the table exactly as the
    // entry hands it over.
    Definition first;
    EXPECT_EQ(m_gld.glrDefineInternalFunctions(&Define, &first), 5);
    // The copy was made at the start of Define, so a slot that is not null here was filled before
    // the host was called.
    const GLRInternalFunc nop = first.seen[0];
    ASSERT_NE(nop, nullptr);
    for (uint32_t i = 0; i < kGLRInternalSlots; ++i)
    {
        EXPECT_EQ(first.seen[i], nop) << i; // every empty slot got the no-operation
    }
    // A second definition keeps the slots that are set; the host may replace any.
    Definition second;
    second.serveAll = true;
    EXPECT_EQ(m_gld.glrDefineInternalFunctions(&Define, &second), 5);
    // The host gets the same table on both calls, so the functions it writes now are still there
    // for the third definition to see.
    EXPECT_EQ(second.table, first.table);
    // The copy comes before the functions are written, so it still shows the no-operation in a
    // slot this same call may replace.
    EXPECT_EQ(second.seen[3], nop);
    Definition third;
    EXPECT_EQ(m_gld.glrDefineInternalFunctions(&Define, &third), 5);
    EXPECT_EQ(third.seen[kGLRInternalCtrData], reinterpret_cast<GLRInternalFunc>(&ExtCtrData));
    EXPECT_EQ(m_gld.glrDefineInternalFunctions(nullptr, nullptr), 1281);
    EmptyExtensions();
    // With null slots the answer is 1282. No-operations would have given 0, so this also shows
    // that the entry does not fill the table again after Define has emptied it.
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 5, nullptr), 1282);
}

TEST_P(VsdTest, CounterDataRecords)
{
    // The shape of group 0, in a record at an odd address full of other bytes.
    CounterRecordBytes bytes;
    // With the whole record filled, a field that the call leaves unwritten keeps a pattern that
    // none of the expected values match.
    bytes.Fill(0xA5);
    // The word at 0 and the pointer at 4 are the caller's input. With 0 and a null pointer the
    // call describes the group and returns no values.
    bytes.SetU32(0, 0);
    bytes.SetPointer(4, nullptr);
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 0, bytes.Record()), 0);
    EXPECT_EQ(bytes.U32(12), 1u);
    EXPECT_EQ(bytes.U32(16), 24u);
    EXPECT_EQ(bytes.U32(20), 144u);
    EXPECT_EQ(bytes.U32(24), 1u);
    EXPECT_EQ(bytes.U32(28), 144u);
    EXPECT_EQ(bytes.U32(32), 0u);
    EXPECT_EQ(bytes.U32(36), 144u);
    EXPECT_EQ(bytes.Pointer(40), nullptr);
    EXPECT_EQ(bytes.U32(48), 8u);
    // The size in bytes is the count times the stride, 144 * 8 = 1152, and matches the fields at
    // 20 and 48.
    EXPECT_EQ(bytes.U32(52), 1152u);
    EXPECT_EQ(bytes.Pointer(4), nullptr);

    // Group 0 with selectors: each widened with its sign.
    std::vector<uint32_t> selectors(144);
    for (uint32_t i = 0; i < 144; ++i)
    {
        // One selector has its top bit set. Widened with its sign, 0xFFFFFFFE becomes -2; without
        // it, the value would be 4294967294.
        selectors[i] = i == 3 ? 0xFFFFFFFE : i * 1000;
    }
    // Starts at 99, so the 0 expected in data[0] must have been written by the call.
    std::vector<int64_t> data(144, 99);
    CounterRecordBytes query;
    query.Fill(0x5A);
    query.SetU32(0, 0);
    query.SetPointer(4, selectors.data());
    query.SetPointer(40, data.data());
    query.SetU32(36, 0xABCD);
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 0, query.Record()), 0);
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[3], -2);
    EXPECT_EQ(data[143], 143000);
    EXPECT_EQ(query.U32(16), 24u);
    EXPECT_EQ(query.U32(20), 144u);
    EXPECT_EQ(query.U32(36), 0xABCDu); // the shape count only for the shape query
    // The buffer stays the caller's: the call writes into it and leaves the pointer in place.
    EXPECT_EQ(query.Pointer(40), data.data());

    // Groups 2 and 4 read zeroes.
    std::vector<int64_t> program(8, 99);
    // The selector list still has 144 entries, but the new buffer has room for the eight values of
    // group 4. The number written must follow the group, or the call would run past the buffer.
    query.SetPointer(40, program.data());
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 4, query.Record()), 0);
    EXPECT_EQ(program, std::vector<int64_t>(8, 0));
    EXPECT_EQ(query.U32(20), 8u);

    // Refusals: a word at offset 0 that is not 0, selectors for a program-text group, no
    // buffer for the selected values.
    for (uint32_t word0 : {1u, 0x80000000u})
    {
        query.SetU32(0, word0);
        EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 0, query.Record()), 1282);
    }
    // Put back to 0, so that the refusals that follow come from the selectors and the buffer and
    // not from this word.
    query.SetU32(0, 0);
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 1, query.Record()), 1282);
    query.SetPointer(40, nullptr);
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 2, query.Record()), 1282);
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 0, nullptr), 1282);

    // Group 1 without a context: no text.
    CounterRecordBytes text;
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 1, text.Record()), 0);
    // Type 129 is character data, with a stride of 1. With no text to give, the type and the count
    // are still filled in, while the pointer is null and the size is 0.
    EXPECT_EQ(text.U32(16), 129u);
    EXPECT_EQ(text.U32(20), 1u);
    EXPECT_EQ(text.U32(48), 1u);
    EXPECT_EQ(text.Pointer(40), nullptr);
    EXPECT_EQ(text.U32(52), 0u);

    // Groups 5 and up go to the extension.
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 5, text.Record()), 1282);
    DefineExtensions(true);
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 8, text.Record()), kExtensionResult);
    ASSERT_EQ(gExtensionCalls.size(), 1u);
    EXPECT_EQ(gExtensionCalls[0].group, 3);
    EXPECT_EQ(gExtensionCalls[0].pointer, text.Record());
    EmptyExtensions();
    DefineExtensions(false);
    // The no-operation answers 0, where an empty table gave 1282 for the same call.
    EXPECT_EQ(m_gld.vsdctxGetCtrData(nullptr, 5, text.Record()), 0);
    EmptyExtensions();
}

TEST_P(VsdTest, ElementsByType)
{
    // Aligned to 8, so that an element is unaligned just where a test asks for it by its stride or
    // by an offset pointer.
    alignas(8) unsigned char buffer[64];
    std::memset(buffer, 0, sizeof(buffer));
    CounterRecordBytes r;
    uint32_t error = 99;

    // 64-bit integers at stride 8.
    const int64_t values[2] = {-5, INT64_MAX};
    std::memcpy(buffer, values, sizeof(values));
    // The arguments are type, count, stride, size in bytes and data. The record points at the
    // buffer, so what a setter writes can be checked in the buffer itself.
    r.Describe(24, 2, 8, 16, buffer);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 1, &error), INT64_MAX);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 0, &error), -5.0);
    // Doubles are cut toward zero, so -7.9 is stored as -7.
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 0, -7.9), 0);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 0, nullptr), -7);
    // Too large for 64 bits, so the largest value is stored, and NaN below becomes 0. A plain C++
    // cast is undefined for both, so the entry has to test for them before it converts.
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 0, 1e300), 0);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 0, nullptr), INT64_MAX);
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 0, NAN), 0);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 0, nullptr), 0);
    // The index must be below the count and the element inside the size.
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 2, &error), 0);
    EXPECT_EQ(error, 1282u);
    // Element 1 takes bytes 8 to 15 and needs a size of 16. With 15 its last byte falls outside,
    // although the index is still below the count.
    r.SetU32(52, 15);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 1, &error), 0);
    EXPECT_EQ(error, 1282u);
    // Setters return the code itself; getters return 0 and put the code in the error word.
    EXPECT_EQ(m_gld.vsdSetElement64i(r.Record(), 1, 1), 1282);
    r.SetPointer(40, nullptr);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 0, &error), 0.0);
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 0, 1.0), 1282);
    EXPECT_EQ(m_gld.vsdGetElement64i(nullptr, 0, &error), 0);

    // 32-bit integers at stride 4: sign-extended; written as their low 32 bits.
    std::memset(buffer, 0, sizeof(buffer));
    r.Describe(20, 4, 4, 16, buffer);
    // The low 32 bits of 0x1FFFFFFFE are 0xFFFFFFFE, which reads back as -2 with its sign
    // extended.
    EXPECT_EQ(m_gld.vsdSetElement64i(r.Record(), 2, 0x1FFFFFFFEll), 0);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 2, nullptr), -2);
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 1, -3.5), 0);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 1, nullptr), -3.0);

    // 8-bit integers at an odd stride, and character data.
    std::memset(buffer, 0, sizeof(buffer));
    r.Describe(17, 5, 3, 16, buffer);
    // Index 4 at stride 3 is byte 12. The low 8 bits of 0x1FF are 0xFF, which a signed read
    // returns as -1.
    EXPECT_EQ(m_gld.vsdSetElement64i(r.Record(), 4, 0x1FF), 0);
    EXPECT_EQ(buffer[12], 0xFF);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 4, nullptr), -1);
    // 258.7 is cut to 258, or 0x102, and its low byte 2 goes to byte 3. Small types keep the low
    // bits here and do not stop at their largest value.
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 1, 258.7), 0);
    EXPECT_EQ(buffer[3], 2);
    r.Describe(129, 16, 1, 16, buffer);
    // For character data a getter returns the address of the element and not the character, while
    // the setter below stores a character at that address.
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 5, &error),
              static_cast<int64_t>(reinterpret_cast<uintptr_t>(buffer + 5)));
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 5, nullptr),
              static_cast<double>(reinterpret_cast<uintptr_t>(buffer + 5)));
    EXPECT_EQ(m_gld.vsdSetElement64i(r.Record(), 7, 'q'), 0);
    EXPECT_EQ(buffer[7], 'q');

    // Floats and doubles.
    r.Describe(36, 2, 4, 8, buffer);
    // 2.75 has an exact float value, so it can be compared without a tolerance.
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 1, 2.75), 0);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 1, nullptr), 2.75);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 1, nullptr), 2);
    // Past the range of a float the stored value becomes infinity, unlike the 64-bit integers
    // above, which stop at their largest value.
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 0, 1e300), 0);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 0, nullptr), INFINITY);
    EXPECT_EQ(m_gld.vsdSetElement64i(r.Record(), 0, -9), 0);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 0, nullptr), -9.0);
    r.Describe(72, 1, 8, 8, buffer + 1); // unaligned
    // The double starts at offset 1 of an aligned buffer, so the entry has to read and write it
    // without relying on alignment.
    EXPECT_EQ(m_gld.vsdSetElement64i(r.Record(), 0, 12), 0);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 0, nullptr), 12.0);
    EXPECT_EQ(m_gld.vsdSetElement64d(r.Record(), 0, -0.5), 0);
    // Reading as an integer cuts -0.5 to 0. The stored double is not changed, as the next check
    // shows.
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 0, nullptr), 0);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 0, nullptr), -0.5);

    // An unknown type.
    r.Describe(21, 1, 8, 8, buffer);
    EXPECT_EQ(m_gld.vsdGetElement64i(r.Record(), 0, &error), 0);
    EXPECT_EQ(error, 1282u);
    EXPECT_EQ(m_gld.vsdGetElement64d(r.Record(), 0, &error), 0.0);
    EXPECT_EQ(m_gld.vsdSetElement64i(r.Record(), 0, 1), 1282);
}

TEST_P(VsdTest, PackedNames)
{
    const char* texts[] = {"ab", "abcdefgh"};
    uint32_t size = 0;
    void* block = m_gld.vsdMallocPackNames(2, texts, &size);
    ASSERT_NE(block, nullptr);
    // Two 8-byte offsets take 16. Each text with its NUL is rounded up to a multiple of 8: "ab"
    // needs 3 and takes 8, "abcdefgh" needs 9 and takes 16. Together 16 + 8 + 16 = 40.
    EXPECT_EQ(size, 40u);
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    uint64_t offsets[2];
    // Before unpacking, the leading words are offsets from the start of the block, so its contents
    // do not depend on where it lies in memory.
    std::memcpy(offsets, bytes, sizeof(offsets));
    EXPECT_EQ(offsets[0], 16u);
    EXPECT_EQ(offsets[1], 24u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 16), "ab");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 24), "abcdefgh");
    // Turns the offsets into addresses inside the same block. From here on the words hold for this
    // block at this place and end with its release.
    EXPECT_EQ(m_gld.vsdUnpackNames(2, block), block);
    const char* addresses[2];
    std::memcpy(addresses, bytes, sizeof(addresses));
    EXPECT_EQ(addresses[0], reinterpret_cast<const char*>(bytes + 16));
    EXPECT_STREQ(addresses[1], "abcdefgh");
    m_gld.vsdFreePackNames(block);

    // No texts: an empty block of size 0.
    size = 5;
    block = m_gld.vsdMallocPackNames(0, nullptr, &size);
    // The block is not null even with nothing to pack, so null can mean failure. It has to be
    // freed like any other.
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(size, 0u);
    m_gld.vsdFreePackNames(block);
    m_gld.vsdFreePackNames(nullptr);
    EXPECT_EQ(m_gld.vsdUnpackNames(3, nullptr), nullptr);

    // A missing text or list.
    const char* missing[] = {"a", nullptr};
    // Starts at 5, so the 0 below shows that a failed call writes the size as well.
    size = 5;
    EXPECT_EQ(m_gld.vsdMallocPackNames(2, missing, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(m_gld.vsdMallocPackNames(1, nullptr, nullptr), nullptr);
}

// Uses TEST and the linked function itself, without a road, because the plug-in's allocations are
// its own and the failure could not be made to happen there.
TEST(VsdLinked, PackingNamesWithoutMemoryGivesNothing)
{
    const char* texts[] = {"group", "", "counter"};
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            uint32_t size = 1;
            // Armed directly before the call and disarmed directly after it, so that the failure
            // cannot strike an allocation made by the test framework.
            point.Arm();
            void* block = vsdMallocPackNames(3, texts, &size);
            if (point.Disarm())
            {
                EXPECT_EQ(block, nullptr);
                EXPECT_EQ(size, 0u);
            }
            else
            {
                // Three offsets take 24. "group" with its NUL is 6 bytes, the empty text 1 and
                // "counter" exactly 8, and each of them takes 8.
                EXPECT_EQ(size, 24u + 8u + 8u + 8u);
            }
            // Runs on both branches, since freeing null is allowed.
            vsdFreePackNames(block);
        });
}

// ----- The current program as text -----

class VsdProgramTest : public VsdTest
{
protected:
    void SetUp() override
    {
        // The tables are reset and the call record cleared before any program exists; the steps
        // after this build on the fixture below.
        VsdTest::SetUp();
        AddDisplayServices();
        Initialize(0b1);
        for (GLDSharedRec*& shared : m_shared)
        {
            ASSERT_EQ(m_gld.gldCreateShared(&shared, 0b1, nullptr), 0);
            shared->locking = 1;
        }
        // The host programs are members, so that they outlive the programs created from their
        // records; TearDown destroys those before the members go away.
        m_vertex = std::make_unique<PlatformHost::HostProgram>(
            kGLDTargetVertexProgram, kGLDStageVertex, gfxprograms::TenLineExample().Build());
        m_fragment = std::make_unique<PlatformHost::HostProgram>(
            kGLDTargetFragmentProgram, kGLDStageFragment, gfxprograms::FragmentExample().Build());
        for (int i = 0; i < 2; ++i)
        {
            // The context array has no initializer, so this is what makes the program slots null,
            // including slot 1, which the tests rely on as a stage without a program.
            std::memset(&m_context[i], 0, sizeof(m_context[i]));
            m_context[i].shared = m_shared[i];
            ASSERT_EQ(
                m_gld.gldCreatePipelineProgram(m_shared[i], &m_programs[i][0], &m_vertex->record),
                0);
            ASSERT_EQ(
                m_gld.gldCreatePipelineProgram(m_shared[i], &m_programs[i][1], &m_fragment->record),
                0);
            // Slot 0 takes the vertex program and slot 2 the fragment program, although the latter
            // is at index 1 of m_programs.
            m_context[i].currentPrograms[0] = m_programs[i][0];
            m_context[i].currentPrograms[2] = m_programs[i][1];
        }
        // The expected texts are listed from the same sample programs, so a change to a sample
        // changes both sides of the comparison.
        m_vertexText = gfxtest::List(gfxprograms::TenLineExample(), kGLDTargetVertexProgram);
        m_fragmentText = gfxtest::List(gfxprograms::FragmentExample(), kGLDTargetFragmentProgram);
    }

    void TearDown() override
    {
        // Programs go before their share record, which the call that destroys them still needs.
        // The null checks matter because a failed ASSERT in SetUp still leads here, with some of
        // the pointers not yet set.
        for (int i = 0; i < 2; ++i)
        {
            for (GLDPipelineProgramRec* program : m_programs[i])
            {
                if (program != nullptr)
                {
                    m_gld.gldDestroyPipelineProgram(m_shared[i], program);
                }
            }
            if (m_shared[i] != nullptr)
            {
                // Tried from another thread while the record still exists; a lock left held by a
                // test would show here.
                EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared[i]->mutex));
                m_gld.gldDestroyShared(m_shared[i]);
            }
        }
        VsdTest::TearDown();
    }

    GLDSharedRec* m_shared[2] = {};
    GLDContextRec m_context[2];
    GLDPipelineProgramRec* m_programs[2][2] = {};
    std::unique_ptr<PlatformHost::HostProgram> m_vertex;
    std::unique_ptr<PlatformHost::HostProgram> m_fragment;
    std::string m_vertexText;
    std::string m_fragmentText;
};

GFXTEST_INSTANTIATE_ROADS(VsdProgramTest);

TEST_P(VsdProgramTest, TheCurrentProgramsListing)
{
    CounterRecordBytes r;
    r.Fill(0x33);
    EXPECT_EQ(m_gld.vsdGetProgramString(&m_context[0], 0, r.Record()), 0);
    // The text belongs to the library, which keeps it until a later listing replaces it, so it is
    // not freed here and must be read before the next call.
    const char* text = static_cast<const char*>(r.Pointer(40));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, m_vertexText);
    // The size counts the NUL, one more than the length of the string.
    EXPECT_EQ(r.U32(52), m_vertexText.size() + 1);
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared[0]->mutex));

    // Through the fragment program's text group: the shape, then the text.
    CounterRecordBytes group;
    EXPECT_EQ(m_gld.vsdctxGetCtrData(&m_context[0], 3, group.Record()), 0);
    EXPECT_EQ(group.U32(16), 129u);
    EXPECT_EQ(group.U32(36), 1u);
    EXPECT_EQ(group.U32(48), 1u);
    ASSERT_NE(group.Pointer(40), nullptr);
    EXPECT_EQ(static_cast<const char*>(group.Pointer(40)), m_fragmentText);
    EXPECT_EQ(group.U32(52), m_fragmentText.size() + 1);

    // No current program: the constant text, 24 bytes with its NUL. Slot 1 is never set.
    m_context[0].currentPrograms[0] = nullptr;
    // TearDown destroys programs through m_programs, so clearing the context's slot does not lose
    // the vertex program.
    EXPECT_EQ(m_gld.vsdctxGetCtrData(&m_context[0], 1, group.Record()), 0);
    EXPECT_STREQ(static_cast<const char*>(group.Pointer(40)), "// NO CURRENT PROGRAM;\n");
    EXPECT_EQ(group.U32(52), 24u);
    EXPECT_EQ(m_gld.vsdGetProgramString(&m_context[0], 1, r.Record()), 0);
    EXPECT_STREQ(static_cast<const char*>(r.Pointer(40)), "// NO CURRENT PROGRAM;\n");

    // Failures leave no data and size 0: a stage above 2 (1282, the lock released), no context
    // (0), no record, a stream the reader refuses.
    r.Fill(0x33);
    EXPECT_EQ(m_gld.vsdGetProgramString(&m_context[0], 3, r.Record()), 1282);
    // The record was filled with 0x33, so a null pointer here means that the failed call wrote the
    // field.
    EXPECT_EQ(r.Pointer(40), nullptr);
    EXPECT_EQ(r.U32(52), 0u);
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared[0]->mutex));
    r.Fill(0x33);
    // A missing context is not an error: the result is 0, and a caller has to look at the pointer
    // or the size to see that there is no text.
    EXPECT_EQ(m_gld.vsdGetProgramString(nullptr, 0, r.Record()), 0);
    EXPECT_EQ(r.Pointer(40), nullptr);
    EXPECT_EQ(r.U32(52), 0u);
    EXPECT_EQ(m_gld.vsdGetProgramString(&m_context[0], 0, nullptr), 1282);
    PlatformHost::HostProgram shortStream(kGLDTargetVertexProgram, kGLDStageVertex,
                                          gfxprograms::TenLineExample().Build());
    // The byte count is cut by 8 and the stream left as it is. Creating the program still
    // succeeds; the fault is noticed when the stream is read for the listing.
    shortStream.record.streamBytes -= 8;
    GLDPipelineProgramRec* refused = nullptr;
    ASSERT_EQ(m_gld.gldCreatePipelineProgram(m_shared[0], &refused, &shortStream.record), 0);
    m_context[0].currentPrograms[0] = refused;
    r.Fill(0x33);
    EXPECT_EQ(m_gld.vsdGetProgramString(&m_context[0], 0, r.Record()), 1282);
    EXPECT_EQ(r.Pointer(40), nullptr);
    EXPECT_EQ(r.U32(52), 0u);
    EXPECT_TRUE(gfxtest::FreeForAnotherThread(m_shared[0]->mutex));
    // This program is not in m_programs, so TearDown would not destroy it. The context still
    // points at it, but no listing is asked for after this.
    m_gld.gldDestroyPipelineProgram(m_shared[0], refused);
}

// The held listing and out-of-memory paths, seen through the linked front end's allocation
// counts (the plug-in's are its own).
class VsdLinkedProgramTest : public VsdProgramTest
{
};

INSTANTIATE_TEST_SUITE_P(Linked, VsdLinkedProgramTest, ::testing::Values(Road::Direct),
                         gfxtest::RoadName);

TEST_P(VsdLinkedProgramTest, TheHeldListingIsFreedByTheNextCall)
{
    // Taken after SetUp has created the programs, so the listing is what moves the count from here
    // on.
    const int64_t before = tSTD::AllocTest::Outstanding();
    CounterRecordBytes first;
    CounterRecordBytes second;
    EXPECT_EQ(vsdGetProgramString(&m_context[0], 0, first.Record()), 0);
    // The record hands out the held pointer itself and not a copy, so a caller must not free it.
    EXPECT_EQ(first.Pointer(40), pLastStringVSD);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1);
    // A context of the other share group replaces the text too: one listing is held for them all,
    // and the pointer in the first record is no longer valid.
    EXPECT_EQ(vsdGetProgramString(&m_context[1], 2, second.Record()), 0);
    EXPECT_EQ(second.Pointer(40), pLastStringVSD);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before + 1); // the first one is gone
    // A call without a listing frees the held one too.
    EXPECT_EQ(vsdGetProgramString(&m_context[0], 1, second.Record()), 0);
    // The text for a stage without a program is a constant, so nothing is held and the count
    // returns to where it started.
    EXPECT_EQ(pLastStringVSD, nullptr);
    EXPECT_EQ(tSTD::AllocTest::Outstanding(), before);
}

TEST_P(VsdLinkedProgramTest, WithoutMemoryTheListingIsNullAndNothingIsLeft)
{
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& point)
        {
            CounterRecordBytes r;
            // Done before arming, so that the failure falls on the listing's own work and the
            // pattern shows which fields were written.
            r.Fill(0x11);
            point.Arm();
            const int32_t result = vsdGetProgramString(&m_context[0], 2, r.Record());
            if (point.Disarm())
            {
                // Whichever allocation fails, the caller sees the same result as for a refused
                // stream: 1282, no pointer and size 0.
                EXPECT_EQ(result, 1282);
                EXPECT_EQ(r.Pointer(40), nullptr);
                EXPECT_EQ(r.U32(52), 0u);
            }
            else
            {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(r.U32(52), m_fragmentText.size() + 1);
            }
            g575VsdResetTables(); // frees the held listing, so each step ends where it began
        });
}

// Two share groups, one thread each, asking for their programs' texts and changing status
// bytes: the held listing and the status bytes are shared by both.
TEST_P(VsdProgramTest, TwoThreadsOfTwoShareGroups)
{
    // Read by both threads and not changed after this, so it needs no lock.
    const size_t sizes[2] = {m_vertexText.size() + 1, m_fragmentText.size() + 1};
    auto work = [&](int t)
    {
        for (int i = 0; i < 300; ++i)
        {
            CounterRecordBytes r;
            const uint32_t stage = t == 0 ? 0 : 2;
            EXPECT_EQ(m_gld.vsdGetProgramString(&m_context[t], stage, r.Record()), 0);
            // The text itself is not read, because the other thread's next call may already have
            // freed it. The pointer and the size are in this thread's own record.
            EXPECT_NE(r.Pointer(40), nullptr);
            EXPECT_EQ(r.U32(52), sizes[t]);
            uint32_t error = 0;
            // Thread 0 uses counters 0 to 49 and thread 1 uses 50 to 99. They share the array but
            // no byte, so the exact values below hold: 0x60 with 0x13 added is 0x73, and clearing
            // gives 0x60.
            const uint32_t counter = static_cast<uint32_t>(t * 50 + i % 50);
            EXPECT_EQ(m_gld.vsdSetCtrStatus(0, counter, 0x13, &error), 0x73);
            EXPECT_EQ(m_gld.vsdClearCtrStatus(0, counter, 0x13, &error), 0x60);
            uint32_t mode = 0;
            // Both threads write mode bits 00 to group 2, which has them already, so the order
            // does not matter. On group 0 this would wipe the mode bits that the checks above
            // expect.
            EXPECT_EQ(m_gld.vsdctxGroupOp(&m_context[t], 2, 12292, &mode), 0);
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    // Both threads use the fixture and the local sizes by reference, so they have to end before
    // this function returns.
    first.join();
    second.join();
}
} // namespace
