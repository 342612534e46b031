// Tests of the setup kernel program's attribute layout: a table of keys with the slot table,
// active element list, texture-coordinate list, constant colour count and back colours each
// must give; the bound of the list; the attribute count and stride; the default-value code
// (listed, and run on the EU interpreter); the default interpolation modes and the
// texture-coordinate search.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "support/AllocFailure.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace gfxtest::setup_usage;
using gfxtest::Channels;
using gfxtest::CTestSetupProgram;
using gfxtest::SetupElement;
using gfxtest::SetupKeyBuilder;
using gfxtest::SetupProgramFixture;
using gfxtest::Unused;
using gfxtest::Usage;

namespace
{
// Post index of a record that no pixel-shader input reads, such as a position the shader leaves
// alone, the barycentric record or an unread clip distance.
constexpr unsigned int NONE = CGen4SetupKernelProgram::SETUP_NO_POST_UNIT_ELEMENT;
// Expected slot of an output that is disabled. Such an output takes no room in the vertex data, so
// the enabled outputs after it move up to close the gap.
constexpr unsigned int NO_SLOT = CGen4SetupKernelProgram::SETUP_NO_SLOT;

// Record flags.
constexpr unsigned int DEF = 1;   // use default value
// ABS changes how the register number is read: without it the number counts from the start of a
// vertex's data, with it the number is a register of the thread, such as the constant register.
constexpr unsigned int ABS = 2;   // source is an absolute register
constexpr unsigned int ADDV = 4;  // add the vertex index to the register
constexpr unsigned int PRI = 8;   // primary colour
constexpr unsigned int SEC = 16;  // secondary colour
constexpr unsigned int BARY = 32; // barycentric
constexpr unsigned int FOG = 64;  // the fog record
// Bit 7, the last name in the table of Describe. The bit order here and the name order there must
// stay the same, or failure texts would name the wrong flags.
constexpr unsigned int USES_PID = 128;

// An expected active element record. It is compared with the program's own record as text, so a
// failed case prints both records in readable form instead of raw bytes.
struct Rec
{
    // The output of the previous stage, the pixel-shader input, the register and its dword (0 or
    // 4), and the flag bits above. Braced initialisers list them in this order and may leave out
    // the members that follow, which then stay zero.
    unsigned int pre, post, reg, sub, flags;
    // The index the output declares, not the one the input declares. It stays 0 for a default
    // record, which has no output to take it from.
    unsigned int usageIndex = 0;
    // Back primary and back secondary locations (register, dword).
    unsigned int backPrimary[2] = {0, 0};
    unsigned int backSecondary[2] = {0, 0};
};

// Turns all fields of a record into one line, so that two equal lines mean equal records in every
// field given here. Both sides of a comparison go through this function, and a field added to Rec
// must be added here too or a difference in it goes unseen.
std::string Describe(unsigned int pre, unsigned int post, unsigned int reg, unsigned int sub,
                     unsigned int flags, unsigned int usageIndex, const unsigned int* backPrimary,
                     const unsigned int* backSecondary)
{
    static const char* const kNames[] = {"DEF", "ABS", "ADDV", "PRI", "SEC", "BARY", "FOG", "PID"};
    char text[200];
    // The text holds nine numbers of at most ten digits each and a few fixed words, so 200
    // characters are enough. The temporary string made for the post index lives until the call
    // ends, which keeps its c_str() pointer valid.
    std::snprintf(text, sizeof(text), "pre %u post %s at %u.%u ui %u back %u.%u/%u.%u {", pre,
                  post == NONE ? "none" : std::to_string(post).c_str(), reg, sub, usageIndex,
                  backPrimary[0], backPrimary[1], backSecondary[0], backSecondary[1]);
    std::string out = text;
    // Bit b selects name b: flags of DEF | PRI, which is 9, have bits 0 and 3 set and give " DEF
    // PRI".
    for (unsigned int b = 0; b < 8; ++b)
    {
        if ((flags & (1u << b)) != 0)
        {
            out += std::string(" ") + kNames[b];
        }
    }
    return out + " }";
}

std::string Describe(const Rec& r)
{
    return Describe(r.pre, r.post, r.reg, r.sub, r.flags, r.usageIndex, r.backPrimary,
                    r.backSecondary);
}

// Folds the separate flags of the program's record into the bits that Rec uses, then goes through
// the same formatter, so the two sides can differ only in their values.
std::string Describe(const SGen4SetupActiveElement& e)
{
    const unsigned int flags =
        (e.UseDefaultValue ? DEF : 0) | (e.SourceIsAbsoluteRegister ? ABS : 0) |
        (e.AddVertexIndexToRegister ? ADDV : 0) | (e.IsPrimaryColor ? PRI : 0) |
        (e.IsSecondaryColor ? SEC : 0) | (e.IsBarycentric ? BARY : 0) | (e.IsFog ? FOG : 0) |
        (e.UsesPrimitiveId ? USES_PID : 0);
    const unsigned int backPrimary[2] = {e.BackPrimaryColorRegister, e.BackPrimaryColorSubRegister};
    const unsigned int backSecondary[2] = {e.BackSecondaryColorRegister,
                                           e.BackSecondaryColorSubRegister};
    return Describe(e.PreUnitElementIndex, e.PostUnitElementIndex, e.SourceRegister,
                    e.SourceSubRegister, flags, e.UsageIndex, backPrimary, backSecondary);
}

// Reads just the first m_ActiveElementCount records. Entries behind the count may hold leftovers
// of an earlier or failed build and are not part of the list. A wrong count shows as vectors of
// different length.
std::vector<std::string> Records(const CTestSetupProgram& program)
{
    std::vector<std::string> out;
    for (unsigned int r = 0; r < program.m_ActiveElementCount; ++r)
    {
        out.push_back(Describe(program.m_ActiveElements[r]));
    }
    return out;
}

std::vector<std::string> Records(const std::vector<Rec>& expected)
{
    std::vector<std::string> out;
    for (const Rec& r : expected)
    {
        out.push_back(Describe(r));
    }
    return out;
}

// An expected entry of the texture-coordinate list: output, input, register and dword. Comparing
// vectors of these with EXPECT_EQ needs the operator== below.
struct Coord
{
    unsigned int pre, post, reg, sub;
    bool operator==(const Coord& o) const
    {
        return pre == o.pre && post == o.post && reg == o.reg && sub == o.sub;
    }
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Coord. Without it a mismatch would be printed as raw bytes.
void PrintTo(const Coord& c, std::ostream* out)
{
    *out << "{" << c.pre << ", " << c.post << ", " << c.reg << ", " << c.sub << "}";
}

// Returns a copy of the record with back-colour locations set. A primary colour record fills the
// first pair only; a secondary one passes 0, 0 for the first pair and its own location in the
// second.
Rec Back(Rec r, unsigned int pr, unsigned int ps, unsigned int sr = 0, unsigned int ss = 0)
{
    r.backPrimary[0] = pr;
    r.backPrimary[1] = ps;
    r.backSecondary[0] = sr;
    r.backSecondary[1] = ss;
    return r;
}

Rec Index(Rec r, unsigned int usageIndex)
{
    r.usageIndex = usageIndex;
    return r;
}

// One row of the key table: a key and what the layout must make of it. The members are in the
// order of the braces in LayoutCases, so a new member belongs at the end or every row has to
// change.
struct LayoutCase
{
    const char* name;
    SetupKeyBuilder key;
    std::vector<unsigned int> slots; // of elements 0 to size - 1
    // Registers of vertex data per vertex. Two four-dword slots share a register, so this is the
    // number of attributes halved and rounded up: 3 attributes need 2 registers.
    unsigned int stride;
    std::vector<Rec> records;
    std::vector<Coord> coordinates;
    // How many default colours the records read. It is a count, not an index: a key that needs the
    // secondary colour alone gives 1.
    unsigned int constantColors;
};

// Every expected list is worked out by hand from the list, classification and back-colour
// rules: slot k lies at register k / 2, dword (k % 2) * 4; pixel input i is fed by output i
// unless vertex-element binding remaps it.
std::vector<LayoutCase> LayoutCases()
{
    std::vector<LayoutCase> cases;
    // Output 0 has no reader, so the position gets its own record with no post index. Binding
    // sends output 1 (slot 1, r0.4) to input 0 and output 2 (slot 2, r1.0) to input 1.
    cases.push_back({"position, texture coordinate and colour bound to inputs 0 and 1",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T), Usage(C)})
                         .Inputs({Usage(T), Usage(C)})
                         .Bind(0, 1)
                         .Bind(1, 2),
                     {0, 1, 2},
                     2,
                     {{0, NONE, 0, 0, 0}, {1, 0, 0, 4, 0}, {2, 1, 1, 0, PRI}},
                     {{1, 0, 0, 4}},
                     0});
    // Input 0 asks for a texture coordinate but is fed the position, and no coordinate entry comes
    // of it. Output 1 is a texture coordinate read as a colour, so its record is marked primary
    // and is in the coordinate list as well.
    cases.push_back(
        {"the same key unbound: input i is fed by output i, classified by both usages",
         SetupKeyBuilder().Outputs({Usage(P), Usage(T), Usage(C)}).Inputs({Usage(T), Usage(C)}),
         {0, 1, 2},
         2,
         {{0, NONE, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 0, 4, PRI}},
         {{1, 1, 0, 4}},
         0});
    // An input that reads the position shares the position's record, which then has post index 0
    // instead of none. The inputs declare usage index 0 here, and the records show the 3 and 5 of
    // the outputs.
    cases.push_back({"the position as an input, texture coordinates with their usage indices",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T, 3), Usage(T, 5)})
                         .Inputs({Usage(P), Usage(T), Usage(T)}),
                     {0, 1, 2},
                     2,
                     {{0, 0, 0, 0, 0}, Index({1, 1, 0, 4, 0}, 3), Index({2, 2, 1, 0, 0}, 5)},
                     {{1, 1, 0, 4}, {2, 2, 1, 0}},
                     0});
    // The unused input 2 makes no record at all, while input 3, which the shader does read, gets
    // one marked DEF at r0.0. That place is only provisional: ProcessDefaultValues later points
    // the record at a register holding the default. A default record is not entered in the
    // coordinate list.
    cases.push_back({"an input the previous stage does not write is a default record",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T)})
                         .Inputs({Unused(), Usage(T), Unused(), Usage(T, 2)}),
                     {0, 1, NO_SLOT, NO_SLOT},
                     1,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, 0}, {3, 3, 0, 0, DEF}},
                     {{1, 1, 0, 4}},
                     0});
    cases.push_back(
        {"a missing primary colour needs the default primary colour",
         SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Usage(T), Usage(C)}),
         {0, 1, NO_SLOT},
         1,
         {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, 0}, {2, 2, 0, 0, DEF | PRI}},
         {{1, 1, 0, 4}},
         1});
    // The two defaults are counted separately, so the count is 2 whatever the order of the inputs;
    // here the secondary colour comes first.
    cases.push_back({"missing primary and secondary colours need both defaults",
                     SetupKeyBuilder().Outputs({Usage(P)}).Inputs({Unused(), Usage(S), Usage(C)}),
                     {0, NO_SLOT, NO_SLOT},
                     1,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 0, DEF | SEC}, {2, 2, 0, 0, DEF | PRI}},
                     {},
                     2});
    // Unlike a missing colour, an overridden one keeps its place r0.4, because the default is
    // later copied over the value in the vertex data.
    cases.push_back({"the primary override forces the default on a written colour",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(C)})
                         .Inputs({Unused(), Usage(C)})
                         .PrimaryOverride(),
                     {0, 1},
                     1,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, DEF | PRI}},
                     {},
                     1});
    cases.push_back({"the secondary override, with the colour read through a usage of the input",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T)})
                         .Inputs({Unused(), Usage(S)})
                         .SecondaryOverride(),
                     {0, 1},
                     1,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, DEF | SEC}},
                     {{1, 1, 0, 4}},
                     1});
    // The argument of Fog is the post index the fog value is to have. No input uses index 2, so a
    // record is appended for it; with no output carrying fog, it has pre index 0 and takes the
    // default secondary colour, which raises the constant count to 1.
    cases.push_back(
        {"fog without a fog output falls back to the default secondary colour",
         SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Usage(T)}).Fog(2),
         {0, 1},
         1,
         {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, 0}, {0, 2, 0, 0, FOG | SEC | DEF}},
         {{1, 1, 0, 4}},
         1});
    // The fog index names an input that already has a record, so that record gets the FOG flag and
    // nothing is appended.
    cases.push_back({"fog from a fog-coordinate output",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(FC), Usage(C)})
                         .Inputs({Unused(), Usage(FC), Usage(C)})
                         .Fog(1),
                     {0, 1, 2},
                     2,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, FOG}, {2, 2, 1, 0, PRI}},
                     {},
                     0});
    // No input reads output 2, yet it holds the fog source. The appended record therefore joins
    // output 2 (slot 2, r1.0) to post index 3, and as the value is written, no default is needed.
    cases.push_back({"fog in a secondary colour's channels: the fog record is a secondary colour",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T), Usage(S)})
                         .Inputs({Unused(), Usage(T)})
                         .Fog(3),
                     {0, 1, 2},
                     2,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, 0}, {2, 3, 1, 0, FOG | SEC}},
                     {{1, 1, 0, 4}},
                     0});
    cases.push_back({"fog disabled: the fog source index makes no record",
                     SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Usage(T)}),
                     {0, 1},
                     1,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, 0}},
                     {{1, 1, 0, 4}},
                     0});
    // The id takes slot 0, so the position moves to slot 1 (r0.4) and the texture coordinate to
    // slot 2 (r1.0). With the extra slot there are three attributes, hence stride 2 where two
    // outputs alone would give 1.
    cases.push_back(
        {"a primitive id only the pixel shader names moves every slot up by one",
         SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Usage(T), Usage(PID)}),
         {1, 2},
         2,
         {{0, NONE, 0, 4, 0}, {1, 1, 1, 0, 0}, {2, 2, 0, 0, DEF | USES_PID}},
         {{1, 1, 1, 0}},
         0});
    // An id that comes as an ordinary output has a slot of its own, slot 2 at r1.0, so its record
    // is not a default one and slot 0 remains the position's.
    cases.push_back({"a primitive id the previous stage writes moves nothing",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T), Usage(PID)})
                         .Inputs({Unused(), Usage(T), Usage(PID)}),
                     {0, 1, 2},
                     2,
                     {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, 0}, {2, 2, 1, 0, USES_PID}},
                     {{1, 1, 0, 4}},
                     0});
    cases.push_back(
        {"back colours are found by their plain ordinal, without the primitive-id slot",
         SetupKeyBuilder()
             .Outputs({Usage(P), Usage(C), Usage(BC)})
             .Inputs({Unused(), Usage(C), Unused(), Usage(PID)})
             .TwoSided(),
         {1, 2, 3},
         2,
         {{0, NONE, 0, 4, 0}, Back({1, 1, 1, 0, PRI}, 1, 0), {3, 3, 0, 0, DEF | USES_PID}},
         {},
         0});
    // With the front location repeated as the back one, picking either side gives the same colour.
    // The primary record holds r0.4 in its first pair, the secondary r1.0 in its second.
    cases.push_back(
        {"two-sided colour without back colours: each back location is the front one",
         SetupKeyBuilder()
             .Outputs({Usage(P), Usage(C), Usage(S)})
             .Inputs({Unused(), Usage(C), Usage(S)})
             .TwoSided(),
         {0, 1, 2},
         2,
         {{0, NONE, 0, 0, 0}, Back({1, 1, 0, 4, PRI}, 0, 4), Back({2, 2, 1, 0, SEC}, 0, 0, 1, 0)},
         {},
         0});
    // The disabled output 2 is skipped in the numbering: the secondary colour has slot 2 (r1.0),
    // the back colours slots 3 and 4 (r1.4 and r2.0). Five attributes round up to stride 3.
    cases.push_back(
        {"two-sided colour with both back colours, a disabled output before them",
         SetupKeyBuilder()
             .Outputs({Usage(P), Usage(C), Unused(), Usage(S), Usage(BC), Usage(BS)})
             .Inputs({Unused(), Usage(C), Unused(), Usage(S)})
             .TwoSided(),
         {0, 1, NO_SLOT, 2, 3, 4},
         3,
         {{0, NONE, 0, 0, 0}, Back({1, 1, 0, 4, PRI}, 1, 4), Back({3, 3, 1, 0, SEC}, 0, 0, 2, 0)},
         {},
         0});
    cases.push_back(
        {"back colours are not looked for without two-sided colour",
         SetupKeyBuilder().Outputs({Usage(P), Usage(C), Usage(BC)}).Inputs({Unused(), Usage(C)}),
         {0, 1, 2},
         2,
         {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, PRI}},
         {},
         0});
    // The header records (position, barycentric, clip distances) come before those of the other
    // inputs. A clip distance that an input reads is joined to it in the header, with post indices
    // 1 and 2 here, and gets no second record later.
    cases.push_back({"the barycentric record is record 1, the first clip distance record 2",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(CD, 0), Usage(CD, 1), Usage(T)})
                         .Inputs({Unused(), Usage(CD), Usage(CD), Usage(T)})
                         .Barycentric(),
                     {0, 1, 2, 3},
                     2,
                     {{0, NONE, 0, 0, 0},
                      {0, NONE, 0, 0, ABS | ADDV | BARY},
                      Index({1, 1, 0, 4, 0}, 0),
                      Index({2, 2, 1, 0, 0}, 1),
                      {3, 3, 1, 4, 0}},
                     {{3, 3, 1, 4}},
                     0});
    cases.push_back({"without clip distances record 2 is the first pixel-shader input",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T)})
                         .Inputs({Unused(), Usage(T)})
                         .Barycentric(3),
                     {0, 1},
                     1,
                     {{0, NONE, 0, 0, 0}, {0, NONE, 0, 0, ABS | ADDV | BARY}, {1, 1, 0, 4, 0}},
                     {{1, 1, 0, 4}},
                     0});
    // The clip distance still has its record and its slot, so the texture coordinate behind it
    // stays in slot 2, at r1.0.
    cases.push_back({"clip distances no input reads keep no pixel-shader element",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(CD), Usage(T)})
                         .Inputs({Unused(), Unused(), Usage(T)}),
                     {0, 1, 2},
                     2,
                     {{0, NONE, 0, 0, 0}, {1, NONE, 0, 4, 0}, {2, 2, 1, 0, 0}},
                     {{2, 2, 1, 0}},
                     0});
    cases.push_back(
        {"a clip-distance input without a clip-distance record is a default record",
         SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Usage(T), Usage(CD)}),
         {0, 1},
         1,
         {{0, NONE, 0, 0, 0}, {1, 1, 0, 4, 0}, {2, 2, 0, 0, DEF}},
         {{1, 1, 0, 4}},
         0});
    // After the position, records follow the order of the inputs, not that of the slots: output 2
    // at r1.0 comes before output 1 at r0.4. The usage index 4 goes with the output to input 1.
    cases.push_back({"vertex-element binding feeds input i from output BindingTable(i)",
                     SetupKeyBuilder()
                         .Outputs({Usage(P), Usage(T, 4), Usage(C)})
                         .Inputs({Usage(C), Usage(T)})
                         .Bind(0, 2)
                         .Bind(1, 1),
                     {0, 1, 2},
                     2,
                     {{0, NONE, 0, 0, 0}, {2, 0, 1, 0, PRI}, Index({1, 1, 0, 4, 0}, 4)},
                     {{1, 1, 0, 4}},
                     0});
    // Output 33 is enabled and the record keeps it as its pre index, but as it has no slot, the
    // input is treated as not written. The output still counts as an attribute: two attributes,
    // stride 1.
    cases.push_back({"binding to an output past the slot table gives a default record",
                     SetupKeyBuilder()
                         .Outputs({Usage(P)})
                         .Output(33, Usage(T))
                         .Inputs({Unused(), Usage(T)})
                         .Bind(1, 33),
                     {0},
                     1,
                     {{0, NONE, 0, 0, 0}, {33, 1, 0, 0, DEF}},
                     {},
                     0});
    // The position record is first in the list even though its output is the last. Output 1 is
    // disabled, so the position has slot 1 and lies at r0.4.
    cases.push_back({"the last channel-x position output wins; a disabled output has no slot",
                     SetupKeyBuilder().Outputs({Usage(T), Unused(), Usage(P)}).Inputs({Usage(T)}),
                     {0, NO_SLOT, 1},
                     1,
                     {{2, NONE, 0, 4, 0}, {0, 0, 0, 0, 0}},
                     {{0, 0, 0, 0}},
                     0});
    return cases;
}
} // namespace

// Builds each key's layout in a fresh program and compares the slots, stride, records, coordinates
// and constant colours with the table. The case name is added to each check, since the loop would
// otherwise not tell which key failed.
TEST(CGen4SetupKernelProgramLayout, KeyTable)
{
    for (const LayoutCase& c : LayoutCases())
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(c.key);
        SGen4SetupTextureCoordinate list[CGen4SetupKernelProgram::MAX_TEXTURE_COORDINATE_RECORDS] =
            {};
        // Starts at a value no case expects, so a layout that left the count unwritten for an
        // empty list would be noticed.
        unsigned int count = 99;
        ASSERT_EQ(program.PrepareAttributeLayout(list, count), 1u) << c.name;
        for (unsigned int e = 0; e < c.slots.size(); ++e)
        {
            EXPECT_EQ(program.m_ElementSlot[e], c.slots[e]) << c.name << ": slot of " << e;
        }
        EXPECT_EQ(program.GetVertexRegisterStride(), c.stride) << c.name;
        // The records are compared as lists of text, which also checks their number and order. The
        // order matters because other parts of the kernel program refer to records by index.
        EXPECT_EQ(Records(program), Records(c.records)) << c.name;
        std::vector<Coord> coordinates;
        for (unsigned int t = 0; t < count; ++t)
        {
            coordinates.push_back({list[t].PreUnitElementIndex, list[t].PostUnitElementIndex,
                                   list[t].Register, list[t].SubRegister});
        }
        EXPECT_EQ(coordinates, c.coordinates) << c.name;
        EXPECT_EQ(program.m_ConstantColorCount, c.constantColors) << c.name;
        // Both default colours, four dwords each, fit one register, so the read length is 1 for
        // one colour or two, and 0 when none is needed.
        EXPECT_EQ(program.m_ConstantURBReadLength, c.constantColors == 0 ? 0u : 1u) << c.name;
        EXPECT_EQ(f.Count(), 0u) << c.name << ": the layout emits nothing";
    }
}

// Calls the list builders on their own, without the steps PrepareAttributeLayout adds, and checks
// that they count the same records for every key of the table.
TEST(CGen4SetupKernelProgramLayout, OutOfLineFormsAgreeWithTheLayout)
{
    // BuildActiveVertexElementsList alone gives the same list before classification, and
    // BuildVertexElementsListHeader the same first records.
    for (const LayoutCase& c : LayoutCases())
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(c.key);
        SGen4SetupTextureCoordinate list[32] = {};
        unsigned int count = 0;
        const unsigned int records = program.BuildActiveVertexElementsList(list, &count);
        EXPECT_EQ(records, c.records.size()) << c.name;
        EXPECT_EQ(program.m_ActiveElementCount, records) << c.name;
        EXPECT_EQ(count, c.coordinates.size()) << c.name;
        // A null list records no coordinates and the same elements.
        SetupProgramFixture g;
        CTestSetupProgram& other = g.Make(c.key);
        EXPECT_EQ(other.BuildActiveVertexElementsList(nullptr, nullptr), records) << c.name;
        // The header: the position, the barycentric record and the clip distances.
        const unsigned int header =
            program.BuildVertexElementsListHeader(program.m_ActiveElements[0].PreUnitElementIndex);
        // The expected length starts with the position's record, adds one for the barycentric
        // record if the case lists it, and one for every enabled clip-distance output among the
        // first 32, read by an input or not.
        unsigned int expectedHeader = 1;
        for (const Rec& r : c.records)
        {
            expectedHeader += (r.flags & BARY) != 0 ? 1 : 0;
        }
        for (unsigned int e = 0; e < 32; ++e)
        {
            const SURBElementDeclExt& output = c.key.key.PreUnitOutput.Elements[e];
            if (output.GetEnable() && output.GetUsage(SHADER_CHANNEL_X) == CD)
            {
                ++expectedHeader;
            }
        }
        EXPECT_EQ(header, expectedHeader) << c.name;
    }
}

// Checks both sides of the limit of 32 records: 33 are refused without writing behind the array,
// 32 are accepted, and the header records alone can reach the limit too.
TEST(CGen4SetupKernelProgramLayout, TheListNeverGrowsPastItsRecords)
{
    // Barycentric setup with 31 written, non-position inputs: the position, the barycentric
    // record and 31 inputs need 33 records.
    SetupKeyBuilder key;
    key.Output(0, Usage(P)).Barycentric();
    for (unsigned int e = 1; e < 32; ++e)
    {
        key.Output(e, Usage(T, e)).Input(e, Usage(T));
    }
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(key);
        // Remembered before the build so that the check below can tell whether a write past the
        // list's last record changed a member of the program.
        const SGen4SetupKernelProgramCacheKey* keyPointer = program.m_pKey;
        SGen4SetupTextureCoordinate list[32] = {};
        unsigned int count = 99;
        // An overflow is reported as 0 records, and both counts are reset to 0, the 99 in count
        // included, so that a caller can't take the part already written for a usable list.
        EXPECT_EQ(program.BuildActiveVertexElementsList(list, &count), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(program.m_ActiveElementCount, 0u);
        // What follows the list in the program is untouched.
        EXPECT_EQ(program.m_pKey, keyPointer);
        EXPECT_EQ(program.m_FirstClipDistanceRecord, 0u);
        EXPECT_EQ(program.m_SecondClipDistanceRecord, 0u);
        EXPECT_EQ(program.m_Determinant, gfxtest::Grf(1, 2));
        // The last record written is the 30th input (element 30).
        EXPECT_EQ(program.m_ActiveElements[31].PreUnitElementIndex, 30u);
        // The overflow reaches callers as result 2, from the layout as well as from Initialize,
        // and not one instruction has been emitted by then.
        EXPECT_EQ(program.PrepareAttributeLayout(list, count), 2u);
        EXPECT_EQ(program.Initialize(), 2u);
        EXPECT_EQ(f.Count(), 0u);
    }
    {
        // Create passes on the same result and leaves the output pointer null, so there is no
        // program for the caller to delete.
        CGen4SetupKernelProgram* out = nullptr;
        gfxtest::FakeGhalInterface wa;
        EXPECT_EQ(CGen4SetupKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                  gfxtest::KernelCapsOf(7), nullptr, nullptr,
                                                  nullptr, &key.key, nullptr, out),
                  2u);
        EXPECT_EQ(out, nullptr);
    }

    // Without the barycentric record the same inputs fill the list exactly.
    key.key.NonOrthogonalState.SetBarycentricInterpolationMode(
        static_cast<BARYCENTRIC_INTERPOLATION_MODE>(0));
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(key);
        SGen4SetupTextureCoordinate list[32] = {};
        unsigned int count = 0;
        EXPECT_EQ(program.BuildActiveVertexElementsList(list, &count), 32u);
        EXPECT_EQ(count, 31u);
        EXPECT_EQ(program.m_ActiveElements[31].PreUnitElementIndex, 31u);
        EXPECT_EQ(program.m_ActiveElements[31].PostUnitElementIndex, 31u);
    }

    // The clip-distance records alone can overflow the list: 31 of them after the position
    // and the barycentric record.
    SetupKeyBuilder clips;
    // One position, one barycentric and 31 clip-distance records would make 33. The header stops
    // at 32, and the full build then gives 0 like the overflow above. The usage indices are taken
    // modulo 8 and so repeat, which does not merge the records.
    clips.Output(0, Usage(P)).Barycentric();
    for (unsigned int e = 1; e < 32; ++e)
    {
        clips.Output(e, Usage(CD, e % 8));
    }
    SetupProgramFixture f;
    CTestSetupProgram& program = f.Make(clips);
    EXPECT_EQ(program.BuildVertexElementsListHeader(0), 32u);
    unsigned int count = 0;
    EXPECT_EQ(program.BuildActiveVertexElementsList(nullptr, &count), 0u);
    EXPECT_EQ(program.m_ActiveElementCount, 0u);
}

// Checks how enabled outputs and primitive ids add up to the attribute count, and that the stride
// is that count halved and rounded up.
TEST(CGen4SetupKernelProgramLayout, AttributeCountAndStride)
{
    struct Row
    {
        const char* name;
        SetupKeyBuilder key;
        unsigned int count;
    };
    SetupKeyBuilder all;
    // Fills all 34 outputs, two more than the 32 elements the slot table tests cover. The count is
    // then 34 and the stride 17; the extra id slot makes 35 and rounds the stride up to 18.
    for (unsigned int e = 0; e < 34; ++e)
    {
        all.Output(e, Usage(e == 0 ? P : T));
    }
    SetupKeyBuilder allWithId = all;
    allWithId.Input(3, Usage(PID));
    const Row rows[] = {
        {"no outputs", SetupKeyBuilder(), 0},
        {"a disabled input reading the primitive id adds nothing",
         SetupKeyBuilder().Input(0,
                                 []
                                 {
                                     // The usage still names the primitive id, but a zero mask
                                     // disables the element. This shows that the mask is tested
                                     // before the usage.
                                     SetupElement e = Usage(PID);
                                     e.mask = 0;
                                     return e;
                                 }()),
         0},
        {"one output", SetupKeyBuilder().Outputs({Usage(P)}), 1},
        {"outputs 0 and 3", SetupKeyBuilder().Output(0, Usage(P)).Output(3, Usage(T)), 2},
        {"all 34 outputs count, 32 and 33 included", all, 34},
        {"one slot more for a primitive id the pixel shader alone names", allWithId, 35},
        {"two such inputs add two",
         SetupKeyBuilder()
             .Outputs({Usage(P)})
             .Input(1, Usage(PID))
             .Input(2, Channels(T, PID, 0, 0)),
         3},
        {"none when the previous stage writes it in any channel",
         SetupKeyBuilder().Outputs({Usage(P), Channels(T, T, T, PID)}).Input(1, Usage(PID)), 2},
    };
    for (const Row& row : rows)
    {
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(row.key);
        EXPECT_EQ(program.GetAttributeCount(), row.count) << row.name;
        // The expected stride is worked out from the row's own count: 0 gives 0, 1 and 2 give 1, 3
        // gives 2.
        EXPECT_EQ(program.GetVertexRegisterStride(), (row.count + 1) / 2) << row.name;
    }
}

namespace
{
// A program with its layout built and the registers a driver would have allocated: the
// payload, the constant register when a default colour is read, V vertices of vertex data.
struct DefaultsFixture
{
    // The program's key, which must outlive it.
    SGen4SetupKernelProgramCacheKey key;
    // Declared after the key on purpose: members are destroyed in reverse order, so the fixture
    // goes first and the key it was given is still there.
    SetupProgramFixture f;
    CTestSetupProgram* program = nullptr;
    unsigned int stride = 0;
    unsigned int defaultValueRegister = 0;

    // Takes the key by reference but copies it into the member, because tests pass a temporary
    // builder that is gone once the constructor returns. The program is then made from the copy.
    explicit DefaultsFixture(const SGen4SetupKernelProgramCacheKey& programKey,
                             unsigned int family = 7)
        : key(programKey)
    {
        program = &f.Make(key, family);
        // These are EXPECT checks because GoogleTest's ASSERT macros contain a return statement
        // that a constructor can't use. After a failure here the constructor goes on, so the first
        // message is the one to look at.
        EXPECT_EQ(program->InitializeLibrary(), 1u);
        unsigned int coordinates = 0;
        EXPECT_EQ(program->PrepareAttributeLayout(nullptr, coordinates), 1u);
        CGen4SetupKernelLibrary& library = *program->m_pLibrary;
        CGen4EURegisterAllocator& allocator = *library.RegisterAllocator();
        stride = program->GetVertexRegisterStride();
        const unsigned int payload = library.GetPayloadRegisterCount();
        allocator.AllocateGRFRegisters(payload);
        program->m_ConstantRegister = payload;
        // The constant register is allocated only if a default colour is read. Without it the
        // vertex data starts right behind the payload, at the number that m_ConstantRegister also
        // holds.
        if (program->m_ConstantURBReadLength == 1)
        {
            allocator.AllocateGRFRegister();
        }
        // The count of registers allocated so far is also the number of the next free one. It has
        // to be read before the vertex data is allocated.
        program->m_VertexDataRegister = allocator.GetGRFRegisterCount();
        // Room for three vertices is set aside whatever the primitive, so the registers behind it
        // have the same numbers for points, lines and triangles.
        allocator.AllocateGRFRegisters(3 * stride);
        allocator.AllocateGRFRegister(); // the inverse determinant
        // Read but not allocated: it is the register ProcessDefaultValues is expected to take
        // next. With payload r0-r3, a constant register and stride 2, the vertex data is r5-r10,
        // the inverse determinant r11 and this one r12.
        defaultValueRegister = allocator.GetGRFRegisterCount();
    }
    std::vector<std::string> Lines() const { return f.Lines(); }
};
} // namespace

// Follows missing inputs to their final places: colours go to the constant register, anything else
// to a register set to (0, 0, 0, 1). Since the records are simply redirected, the one instruction
// is the move that fills that register.
TEST(CGen4SetupKernelProgramLayout, DefaultValuesPointRecordsAtTheirValues)
{
    // Inputs 2 (a primary colour), 3 (a secondary colour) and 4 (a texture coordinate) are
    // not written: payload r0-r3, the constant register r4, vertex data r5-r7 (stride 1),
    // the inverse determinant r8, the default value register r9.
    DefaultsFixture d(SetupKeyBuilder()
                          .Outputs({Usage(P), Usage(T)})
                          .Inputs({Unused(), Usage(T), Usage(C), Usage(S), Usage(T, 1)}));
    CTestSetupProgram& program = *d.program;
    ASSERT_EQ(program.m_ConstantURBReadLength, 1u);
    ASSERT_EQ(d.defaultValueRegister, 9u);
    ASSERT_EQ(program.ProcessDefaultValues(d.stride), 1u);
    EXPECT_EQ(d.Lines(), (std::vector<std::string>{"mov (4) r9.0<1>:f 0x30000000:vf { Align1 }"}));
    // The constant register r4 has the primary colour in dwords 0-3 and the secondary in 4-7,
    // hence r4.0 and r4.4. The three default records gain ABS because their registers are no
    // longer relative to the vertex data; the two written ones stay as they were.
    const std::vector<Rec> expected = {
        {0, NONE, 0, 0, 0},
        {1, 1, 0, 4, 0},
        {2, 2, 4, 0, DEF | ABS | PRI},
        {3, 3, 4, 4, DEF | ABS | SEC},
        {4, 4, 9, 0, DEF | ABS},
    };
    EXPECT_EQ(Records(program), Records(expected));

    // The default value register holds (0, 0, 0, 1).
    gfxtest::CEUInterpreter eu(7);
    ASSERT_TRUE(eu.Load(gfxtest::Instructions(*program.GetProgram()))) << eu.Error();
    // Five dwords are preset and the move writes four. The fifth must still be 5.0 afterwards,
    // which shows that the move stops at dword 3.
    eu.SetGRF<float>(9, 0, {5.0f, 5.0f, 5.0f, 5.0f, 5.0f});
    ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
    EXPECT_EQ(eu.GRF<float>(9, 0, 5), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, 5.0f}));
}

// Covers the two ends of the early exit: with no default record the call succeeds before it needs
// a library, and with one it fails with result 2 if the library has not been created.
TEST(CGen4SetupKernelProgramLayout, NoDefaultValueEmitsNothing)
{
    SetupProgramFixture f;
    SetupKeyBuilder key =
        SetupKeyBuilder().Outputs({Usage(P), Usage(T)}).Inputs({Unused(), Usage(T)});
    CTestSetupProgram& program = f.Make(key);
    unsigned int count = 0;
    ASSERT_EQ(program.PrepareAttributeLayout(nullptr, count), 1u);
    // Not even the library is needed.
    ASSERT_EQ(program.m_pLibrary, nullptr);
    EXPECT_EQ(program.ProcessDefaultValues(1), 1u);
    // With a default record but no library, nothing can be emitted.
    SetupProgramFixture g;
    SetupKeyBuilder missing = SetupKeyBuilder().Outputs({Usage(P)}).Inputs({Unused(), Usage(T)});
    CTestSetupProgram& other = g.Make(missing);
    ASSERT_EQ(other.PrepareAttributeLayout(nullptr, count), 1u);
    EXPECT_EQ(other.ProcessDefaultValues(1), 2u);
}

// An overridden colour that the vertices do carry has to be replaced in the vertex data, one
// masked copy per vertex. The rows check that the number of copies follows the kernel chosen by
// geometry and fill mode.
TEST(CGen4SetupKernelProgramLayout, OverriddenColoursAreCopiedUnderAFlagMask)
{
    struct Row
    {
        const char* name;
        unsigned int geometry, front, back;
        unsigned int vertices;
    };
    // The last column is the number of vertices the chosen kernel has. Fill modes count for
    // triangles: mode 1 on both faces gives two vertices, mode 2 gives one.
    const Row rows[] = {
        {"points", 0, 0, 0, 1},
        {"lines", 1, 0, 0, 2},
        {"triangles", 2, 0, 0, 3},
        {"wireframe triangles take the line kernel", 2, 1, 1, 2},
        {"point-filled triangles take the point kernel", 2, 2, 2, 1},
    };
    for (const Row& row : rows)
    {
        // The primary colour (x, y, z; w holds a fog coordinate) lies in slot 3, register 1
        // dword 4; stride 2. Payload r0-r3, constant r4, vertex data r5-r10, the inverse
        // determinant r11, the default value register r12.
        SetupKeyBuilder key = SetupKeyBuilder()
                                  .Outputs({Usage(P), Usage(T), Usage(T, 1), Channels(C, C, C, FC)})
                                  .Inputs({Unused(), Unused(), Unused(), Usage(C)})
                                  .PrimaryOverride()
                                  .Geometry(row.geometry)
                                  .Fill(row.front, row.back);
        DefaultsFixture d(key);
        CTestSetupProgram& program = *d.program;
        ASSERT_EQ(d.stride, 2u);
        ASSERT_EQ(program.m_VertexDataRegister, 5u);
        ASSERT_EQ(program.ProcessDefaultValues(d.stride), 1u) << row.name;
        // Flag bits 0-2 stand for channels x, y and z, the ones that hold the colour, so the mask
        // is 0x0007. Bit 3 stays clear to keep the fog coordinate in w from being overwritten.
        std::vector<std::string> expected = {"mov (4) r12.0<1>:f 0x30000000:vf { Align1 }",
                                             "mov (1) f0.0<1>:uw 0x0007:uw { Align1 }"};
        for (unsigned int v = 0; v < row.vertices; ++v)
        {
            // The target is the vertex data's first register, 5, plus the record's register 1,
            // plus the stride 2 for each vertex: r6, r8 and r10, from dword 4.
            expected.push_back("(+f0.0.xyzw ) mov (4) r" + std::to_string(6 + 2 * v) +
                               ".4<1>:f r4.0<4;4,1>:f { Align1 }");
        }
        EXPECT_EQ(d.Lines(), expected) << row.name;
        // The record keeps its own location in the vertex data.
        EXPECT_EQ(Describe(program.m_ActiveElements[1]), Describe(Rec{3, 3, 1, 4, DEF | PRI}));

        // Run: each vertex's colour channels x, y, z take the default colour; w keeps its
        // fog coordinate, and the rest of the vertex data is untouched.
        gfxtest::CEUInterpreter eu(7);
        ASSERT_TRUE(eu.Load(gfxtest::Instructions(*program.GetProgram()))) << eu.Error();
        // The secondary half of the register is filled with 9.0, which no expected result
        // contains, so a copy that read the wrong half would be seen.
        eu.SetGRF<float>(4, 0, {0.25f, 0.5f, 0.75f, 1.0f, 9.0f, 9.0f, 9.0f, 9.0f});
        // All three vertices are filled even if the kernel uses fewer, so that the checks can also
        // prove the unused ones unchanged. The base values 10, 20 and 30 tell the vertices apart.
        for (unsigned int v = 0; v < 3; ++v)
        {
            const float base = 10.0f * float(v + 1);
            eu.SetGRF<float>(5 + 2 * v, 0, {base, base, base, base, base, base, base, base});
            eu.SetGRF<float>(6 + 2 * v, 0, {base, base, base, base, 1.0f, 2.0f, 3.0f, 4.0f});
        }
        ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
        for (unsigned int v = 0; v < 3; ++v)
        {
            const float base = 10.0f * float(v + 1);
            // Vertices beyond the kernel's count must keep 1, 2, 3, 4. In the copied ones the
            // first three values become the default colour and the 4.0 in w survives.
            const bool copied = v < row.vertices;
            EXPECT_EQ(eu.GRF<float>(6 + 2 * v, 4, 4),
                      copied ? (std::vector<float>{0.25f, 0.5f, 0.75f, 4.0f})
                             : (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}))
                << row.name << ", vertex " << v;
            EXPECT_EQ(eu.GRF<float>(6 + 2 * v, 0, 4), (std::vector<float>(4, base)))
                << row.name << ", vertex " << v;
            EXPECT_EQ(eu.GRF<float>(5 + 2 * v, 0, 8), (std::vector<float>(8, base)))
                << row.name << ", vertex " << v;
        }
    }
}

// Here one output serves two records, and each gets the default in its own way: the input's record
// through copies into the vertex data, the fog record by reading the constant register.
TEST(CGen4SetupKernelProgramLayout, OverriddenSecondaryColourAndTheFogRecord)
{
    // The secondary colour written in slot 1 (all four channels, so also the fog source) is
    // overridden: its copies read dwords 4-7 of the constant register. The fog record made
    // from the same output is a secondary colour with a default: it reads the constant
    // register directly, with no copy of its own.
    SetupKeyBuilder key = SetupKeyBuilder()
                              .Outputs({Usage(P), Usage(S)})
                              .Inputs({Unused(), Usage(S)})
                              .Fog(2)
                              .SecondaryOverride()
                              .Geometry(1);
    DefaultsFixture d(key, 3);
    CTestSetupProgram& program = *d.program;
    // Payload r0-r2, constant r3, vertex data r4-r6 (stride 1), r7, the default value r8.
    ASSERT_EQ(program.m_VertexDataRegister, 4u);
    ASSERT_EQ(program.ProcessDefaultValues(d.stride), 1u);
    // The mask is 0x000F as the secondary colour fills all four channels. A line has two vertices
    // and the stride is 1, so the copies go to r4.4 and r5.4, reading r3.4 where the secondary
    // default lies.
    EXPECT_EQ(d.Lines(), (std::vector<std::string>{
                             "mov (4) r8.0<1>:f 0x30000000:vf { Align1 }",
                             "mov (1) f0.0<1>:uw 0x000F:uw { Align1 }",
                             "(+f0.0.xyzw ) mov (4) r4.4<1>:f r3.4<4;4,1>:f { Align1 }",
                             "(+f0.0.xyzw ) mov (4) r5.4<1>:f r3.4<4;4,1>:f { Align1 }",
                         }));
    const std::vector<Rec> expected = {
        {0, NONE, 0, 0, 0},
        {1, 1, 0, 4, DEF | SEC},
        {1, 2, 3, 4, DEF | ABS | SEC | FOG},
    };
    EXPECT_EQ(Records(program), Records(expected));
    // Both records use the same secondary default, which is counted once.
    EXPECT_EQ(program.m_ConstantColorCount, 1u);
}

// Repeats the call with allocations made to fail and expects either result 8 or a complete run,
// with no failure passed off as success.
TEST(CGen4SetupKernelProgramLayout, DefaultValuesUnderAllocationFailure)
{
    SetupKeyBuilder key = SetupKeyBuilder()
                              .Outputs({Usage(P), Usage(C)})
                              .Inputs({Unused(), Usage(C), Usage(T)})
                              .PrimaryOverride()
                              .Geometry(2);
    gfxtest::ForEachAllocationFailure(
        [&key](gfxtest::AllocFailurePoint& p)
        {
            DefaultsFixture d(key);
            // Armed only after the fixture is built, so the failures hit ProcessDefaultValues and
            // not the setup, whose own checks would fail.
            p.Arm();
            const RETVAL result = d.program->ProcessDefaultValues(d.stride);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                // A complete run emits five instructions: the default value move, the flag mask
                // and one copy for each of the triangle's three vertices.
                EXPECT_EQ(d.f.Count(), 5u);
            }
        });
}

// Checks which usage decides the default mode when an input's channels differ. The order seen in
// the rows is colour, texture coordinate, then fog; a position in channel w gives 5, and whatever
// matches nothing gives 2.
TEST(CGen4SetupKernelProgramLayout, DefaultInterpolationModes)
{
    struct Row
    {
        const char* name;
        unsigned int input;
        SetupElement element;
        unsigned int mode;
    };
    // Defaults: colour 3, texture coordinate 4, fog 6.
    const Row rows[] = {
        {"no input", CGen4SetupKernelProgram::SETUP_NO_POST_UNIT_ELEMENT, Usage(C), 2},
        {"an index past the inputs", 40, Usage(C), 2},
        {"the position in channel w", 0, Channels(T, 0, 0, P), 5},
        {"a primary colour", 0, Usage(C), 3},
        {"a secondary colour", 0, Channels(0, 0, 0, S), 3},
        {"a texture coordinate", 0, Usage(T), 4},
        {"a fog coordinate", 0, Usage(FC), 6},
        {"fog", 0, Channels(0, 15, 0, 0), 6},
        {"a colour is tested before a texture coordinate", 0, Channels(T, C, 0, 0), 3},
        {"a texture coordinate before fog", 0, Channels(FC, T, 0, 0), 4},
        {"anything else", 0, Usage(PID), 2},
        {"an input without usage", 0, Usage(0), 2},
    };
    for (const Row& row : rows)
    {
        // The three defaults differ from each other and from the fixed results 2 and 5, so the
        // mode returned tells which rule was applied.
        SetupKeyBuilder key = SetupKeyBuilder().InterpolationDefaults(3, 4, 6);
        // The rows with an index past the inputs have no element to set, and writing one would go
        // beyond the key's inputs. The query below is still made with that index.
        if (row.input < 32)
        {
            key.Input(row.input, row.element);
        }
        SetupProgramFixture f;
        CTestSetupProgram& program = f.Make(key);
        EXPECT_EQ(program.DetermineDefaultInterpolationMode(row.input), row.mode) << row.name;
    }
}

// The search compares the wanted index with the usage index of each entry's output and returns the
// position in the list, not the element number: index 5 belongs to output 2, which is entry 1.
TEST(CGen4SetupKernelProgramLayout, FindTextureCoordinate)
{
    SetupKeyBuilder key = SetupKeyBuilder()
                              .Outputs({Usage(P), Usage(T, 3), Usage(T, 5), Usage(C, 7)})
                              .Inputs({Unused(), Usage(T), Usage(T), Usage(T)});
    SetupProgramFixture f;
    CTestSetupProgram& program = f.Make(key);
    const SGen4SetupTextureCoordinate list[] = {{1, 1, 0, 4, 0}, {2, 2, 1, 0, 0}, {3, 3, 1, 4, 0}};
    // 77 is no valid position in the list, so the checks can show that a failed search leaves the
    // caller's index alone.
    unsigned int index = 77;
    EXPECT_EQ(program.FindTextureCoordinate(&index, 5, list, 3), 1u);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(program.FindTextureCoordinate(&index, 3, list, 3), 1u);
    EXPECT_EQ(index, 0u);
    // Record 2's output is a colour, but its input reads a texture coordinate.
    EXPECT_EQ(program.FindTextureCoordinate(&index, 7, list, 3), 1u);
    EXPECT_EQ(index, 2u);
    index = 77;
    EXPECT_EQ(program.FindTextureCoordinate(&index, 4, list, 3), 0u);
    EXPECT_EQ(index, 77u);
    // The entry with index 5 is the second one and the count is 1, so it must not be found even
    // though the array holds it.
    EXPECT_EQ(program.FindTextureCoordinate(&index, 5, list, 1), 0u) << "beyond the count";
    EXPECT_EQ(program.FindTextureCoordinate(&index, 3, list, 0), 0u) << "count 0";
    EXPECT_EQ(index, 77u);
    // A null index pointer or a null list gives the same 0 as a search without a match, so a
    // caller can't tell these cases apart by the result.
    EXPECT_EQ(program.FindTextureCoordinate(nullptr, 3, list, 3), 0u);
    EXPECT_EQ(program.FindTextureCoordinate(&index, 3, nullptr, 3), 0u);
}
