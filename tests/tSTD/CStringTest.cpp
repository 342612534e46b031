// Tests of tSTD::CString: null versus empty text, assignment, appends, formatting, text
// that refers to the string itself, allocation failure.
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/allocator"
#include "support/AllocFailure.h"
#include "tSTD/CString.h"

namespace
{
using String = tSTD::CString<GHAL3D::CAllocator>;

// Goes through the conversion operator of the string, which returns a null pointer for a string
// without text.
const char* Text(const String& s)
{
    return static_cast<const char*>(s);
}
// Typed as a text pointer, so that calls passing it select the overloads for text.
const char* kNull = nullptr;
} // namespace

TEST(CStringTest, NewStringIsNull)
{
    String s;
    EXPECT_EQ(Text(s), nullptr);
    EXPECT_EQ(s.GetLength(), 0u);
    // Null text is no operation for both append and assignment, so the string stays without text
    // instead of becoming empty.
    s.Append(kNull);
    s = kNull;
    EXPECT_EQ(Text(s), nullptr);
    s = "";
    ASSERT_NE(Text(s), nullptr) << "assigned empty text is not null";
    EXPECT_STREQ(Text(s), "");
}

TEST(CStringTest, AppendsAndAssignments)
{
    String s;
    s.Append("a");
    s += "bc";
    EXPECT_STREQ(Text(s), "abc");
    EXPECT_EQ(s.GetLength(), 3u);
    s.Append(kNull);
    EXPECT_STREQ(Text(s), "abc");

    // The number 0 is appended as the digit "0"; it must not be mistaken for a null text pointer.
    s += 0u;
    s += 4294967295u;
    EXPECT_STREQ(Text(s), "abc04294967295");
    // 3 letters, 1 digit and the 10 digits of the largest 32-bit value make 14.
    EXPECT_EQ(s.GetLength(), 14u);

    s = "xy";
    EXPECT_STREQ(Text(s), "xy");
    // The length must follow the shorter text, or later appends would start at the old position
    // 14.
    EXPECT_EQ(s.GetLength(), 2u);

    String other;
    s = other; // a string without text changes nothing
    EXPECT_STREQ(Text(s), "xy");
    other = s;
    EXPECT_STREQ(Text(other), "xy");
    EXPECT_NE(Text(other), Text(s)) << "a copy of the text";
}

TEST(CStringTest, Formatting)
{
    String s;
    s = "abc";
    s.SetFormatted("%u", 7u);
    EXPECT_STREQ(Text(s), "7");
    EXPECT_EQ(s.GetLength(), 1u);
    s.AppendFormatted("-%02X-%s", 10u, "end");
    EXPECT_STREQ(Text(s), "7-0A-end");
    // "7" is kept and "-0A-end" adds 7 characters, which gives 8.
    EXPECT_EQ(s.GetLength(), 8u);
    // Through member pointers, which carry no format checking, to pass a null format.
    void (String::*append)(const char*, ...) = &String::AppendFormatted;
    void (String::*set)(const char*, ...) = &String::SetFormatted;
    (s.*append)(kNull);
    (s.*set)(kNull);
    // A null format changes nothing, even for SetFormatted, which otherwise replaces the text.
    EXPECT_STREQ(Text(s), "7-0A-end");

    String empty;
    // Formatted appends also work on a string that has no text yet.
    empty.AppendFormatted("%d", -5);
    EXPECT_STREQ(Text(empty), "-5");
}

TEST(CStringTest, OwnTextAsSource)
{
    String s;
    s = "abcdef";
    // The source points into the string's own buffer, so the new text must be copied before the
    // old block is released.
    s = Text(s) + 2;
    EXPECT_STREQ(Text(s), "cdef");
    // Growing may move the text, so the source and its length of 4 must stay valid until the copy
    // is done; the result doubles to 8 characters.
    s.Append(Text(s));
    EXPECT_STREQ(Text(s), "cdefcdef");
    // The argument is the text being replaced. The formatted result has to be complete before the
    // old text goes.
    s.SetFormatted("[%s]", Text(s));
    EXPECT_STREQ(Text(s), "[cdefcdef]");
    s.AppendFormatted("%s", Text(s));
    EXPECT_STREQ(Text(s), "[cdefcdef][cdefcdef]");
    String& alias = s;
    // Assigning a string to itself must keep the text, so it cannot start by freeing the target.
    s = alias;
    EXPECT_STREQ(Text(s), "[cdefcdef][cdefcdef]");
}

TEST(CStringTest, AllocationFailure)
{
    // Appends leave the string unchanged.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            String s;
            s = "abc";
            p.Arm();
            s += "def";
            if (p.Disarm())
            {
                // Both text and length must stay as they were; a length of 6 over the old block
                // would reach past its end.
                EXPECT_STREQ(Text(s), "abc");
                EXPECT_EQ(s.GetLength(), 3u);
            }
            else
            {
                EXPECT_STREQ(Text(s), "abcdef");
            }
        });
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            String s;
            s = "abc";
            p.Arm();
            s.AppendFormatted("%u", 12345u);
            if (p.Disarm())
            {
                EXPECT_STREQ(Text(s), "abc");
            }
            else
            {
                EXPECT_STREQ(Text(s), "abc12345");
            }
        });
    // Assignments and SetFormatted leave it empty.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            String s;
            s = "abc";
            p.Arm();
            // Assignment behaves differently from an append: on failure the old "abc" is gone as
            // well.
            s = "long replacement";
            if (p.Disarm())
            {
                // The string returns to the null state of a new one, not to "", so callers can
                // tell a failed assignment from assigned empty text.
                EXPECT_EQ(Text(s), nullptr);
                EXPECT_EQ(s.GetLength(), 0u);
            }
            else
            {
                EXPECT_STREQ(Text(s), "long replacement");
            }
        });
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            String s;
            s = "abc";
            p.Arm();
            s.SetFormatted("%d", 42);
            if (p.Disarm())
            {
                // SetFormatted replaces the text like an assignment, so its failure also leaves
                // null, whereas a failed AppendFormatted keeps "abc".
                EXPECT_EQ(Text(s), nullptr);
            }
            else
            {
                EXPECT_STREQ(Text(s), "42");
            }
        });
}
