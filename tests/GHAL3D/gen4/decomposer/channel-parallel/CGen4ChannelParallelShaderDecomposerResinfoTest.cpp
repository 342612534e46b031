// Tests of the family-3 resource-information handler by what it emits: the level moved into w,
// the message and its fields, the device corrections, the reciprocals by resource type and the
// two forms of the result write; through the dispatch; and what the evaluator answers.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;

namespace
{
// Drives the channel-parallel resource-information handler for device families 3, 4, 6 and 7
// through one fixture that holds the fake device, the resource types and the decomposer. Two kinds
// of check share it. Either the emitted instructions are compared as text, with register numbers
// replaced by row names, or the emitted list is built into a graph and run, and the destination is
// compared with sizes worked out in plain C++. Return codes read the same throughout: 1 is
// success, 2 a refusal, 8 a failed allocation. Instructions appended before a refusal or failure
// stay in the list, so its length tells how far the handler got.
typedef CGen4ChannelParallelShaderDecomposer CP;

// Index of the device-data byte that holds both workaround bits below; the fixture passes it to
// the fake device together with a bit mask.
constexpr unsigned int kWaByte = 19;
// With this bit set, IR 122 on family 3 sends message 99 instead of 100 and converts the float
// answer with FTOU.
constexpr unsigned char kIntegerAnswerWa = 0x80;
// With this bit set, families 3, 4 and 6 overwrite y of the answer with 0 for a type-2 resource;
// family 7 ignores it.
constexpr unsigned char kOneDimensionalHeightWa = 0x04;

// Built anew for each case, so that no device bit or register state carries over from one case to
// the next. Members are constructed in declaration order: the owner exists before the binder
// receives its address, and the decomposer is created last, in the constructor's body.
struct SResinfo
{
    gfxtest::FakeGhalInterface ghal;
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    CP* cp = nullptr;

    // Static because it runs in the constructor's initializer list, before the binder it
    // configures exists. Eight temporaries cover registers 2 and 3, which the instructions use,
    // and the registers 0 to 7 that the evaluator tests fill.
    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        layout.temporaries = 8;
        return layout;
    }
    // Only the two workaround bits of wa are looked at. An execution size of 8 gives values of one
    // register, a size of 4 gives two-part values (GetRegSize() is 2). The default family is 3.
    explicit SResinfo(unsigned char wa = 0, unsigned int executionSize = 8, unsigned int family = 3)
        : binder(Layout(executionSize), &owner)
    {
        // Both bits are written whether set or clear, so a case does not depend on what the fake
        // device holds by default.
        ghal.Set(kWaByte, kIntegerAnswerWa, (wa & kIntegerAnswerWa) != 0);
        ghal.Set(kWaByte, kOneDimensionalHeightWa, (wa & kOneDimensionalHeightWa) != 0);
        // Resource number to type: 1 is one-dimensional (2), 2 is three-dimensional (6), 3 is a
        // cube (7), 4 has a type the reciprocal query does not know (9), 5 is a buffer (1). 255
        // and 256 share the ordinary type 4, so when 256 is refused and 255 accepted, the number
        // alone makes the difference.
        owner.ResourceType(1, 2)
            .ResourceType(2, 6)
            .ResourceType(3, 7)
            .ResourceType(4, 9)
            .ResourceType(5, 1)
            .ResourceType(255, 4)
            .ResourceType(256, 4);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor. The tests therefore check cp for null themselves before
        // they use it.
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, family, family}, executionSize, &owner,
                             binder.Table(), cp),
                  1u);
    }
    // The body runs before the members are destroyed, so the owner and the symbol table that the
    // decomposer was given still exist while it is deleted.
    ~SResinfo() { CP::Delete(cp); }
    // A copy would delete the same decomposer a second time, and its binder would have been set up
    // with the address of another fixture's owner.
    SResinfo(const SResinfo&) = delete;
    SResinfo& operator=(const SResinfo&) = delete;

    // The instruction through the dispatch; its lines with the table's registers named.
    RETVAL Run(const ir::CIns& in, std::vector<std::string>& lines)
    {
        // The dispatch takes an instruction list, so the single instruction is wrapped in a list
        // of its own, and its pointers are found before Decompose reads it.
        CShaderInstructionList* instructions = nullptr;
        EXPECT_EQ(CShaderInstructionList::Create(instructions), 1u);
        CShaderInstruction i = in.Get();
        EXPECT_EQ(instructions->AddInstruction(i), 1u);
        EXPECT_EQ(instructions->FindInstructionPointers(), 1u);
        lirtest::LIRList list;
        // The code is kept and returned only after the dump, so a refused instruction still shows
        // what it emitted: the type-9 reciprocal returns 2 together with two lines.
        const RETVAL result = cp->Decompose(0, instructions, list.get());
        CShaderInstructionList::Delete(instructions);
        const CGen4ChannelParallelShaderSymbolTable& t = *binder.Table();
        // Only part 0 of each row gets a name. With two-part values the second register keeps its
        // plain number in the text, which is why the execution-size-4 checks count line prefixes
        // instead of comparing whole lines.
        const std::pair<std::string, unsigned int> names[] = {
            {"{S}", t.S(0, 0)},      {"{D}", t.D(0, 0)},       {"{D1}", t.D(1, 0)},
            {"{R0}", t.PayloadR0()}, {"{T2}", t.Temporary(2)}, {"{T3}", t.Temporary(3)}};
        lines.clear();
        for (unsigned int k = 0; k < list.size(); ++k)
        {
            std::string line = lirtest::DumpInstruction(*list[k]);
            // One pass per name over the same line. No replacement text contains a lower-case r
            // followed by a digit ("{R0}" has a capital), so a later pass cannot rewrite what an
            // earlier one put in.
            for (const auto& name : names)
            {
                const std::string reg = "r" + std::to_string(name.second);
                for (size_t at = line.find(reg); at != std::string::npos;
                     at = line.find(reg, at + name.first.size()))
                {
                    const size_t end = at + reg.size();
                    // Guards against a number that is only the start of a longer one: for register
                    // 12, the text "r12" inside "r123" belongs to another register and is left
                    // alone. The cast is needed because isdigit is undefined for negative char
                    // values.
                    if (end < line.size() && isdigit(static_cast<unsigned char>(line[end])))
                    {
                        at = end;
                        continue;
                    }
                    // Only the digits are replaced and the r stays: "r12" becomes "r{S}".
                    line.replace(at + 1, reg.size() - 1, name.first);
                }
            }
            lines.push_back(line);
        }
        return result;
    }
};

// Source 0 is the level and source 1 the resource, whose swizzle is applied to the answer. Opcode
// 121 asks for sizes as floats, 122 for unsigned integers and 123 for reciprocals; the tests also
// pass 106 to see a foreign opcode refused.
ir::CIns Resinfo(unsigned int opcode, const ir::SDestination& d, const ir::SOperand& level,
                 const ir::SOperand& resource)
{
    return ir::CIns(SHADER_OPCODE(opcode)).D(d).S(level).S(resource);
}
} // namespace

// The expected lines fix the order as well as the content: the level's load, the old destination
// for a partial write, the level move, the message, its corrections, the write to D(0) and last
// the store to the temporary. A correction placed after the write to D(0) would never reach the
// result.
TEST(CGen4ChannelParallelResinfo, Sequences)
{
    struct Case
    {
        const char* name;
        unsigned char wa;
        ir::CIns instruction;
        // With 2 here, the lines below are what the handler had already appended when it gave up,
        // not an empty list.
        RETVAL result;
        std::vector<std::string> lines;
    } const cases[] = {
        // The level moved into w; a whole identity write is one register copy.
        {"size, whole write",
         0,
         Resinfo(121, ir::DR(2), ir::R(3).X(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "FMOV (8) r{S}.w <- r{S}.xxxx",
          "op99 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}", "COPYREG (8) r{D} <- r{D1}",
          "COPYREG (8) r{T2} <- r{D}"}},
        // An immediate level needs no w move; the reciprocals of a type-6 resource are x, y
        // and z; a partial write keeps the old destination and takes the resource swizzle.
        {"reciprocals, type 6, partial",
         0,
         Resinfo(123, ir::DR(2, 0x3), ir::ImmU(0), ir::Resource(2).Y()),
         1,
         {"MOV_I (8) r{S} <- #0x0", "COPYREG (8) r{D} <- r{T2}",
          "op101 (8) r{D1} <- r{S}, r{R0} {Res2, MrfSrc(2)}",
          "FRCP (8) r{D1}.xyz <- r{D1} {MrfSrc(1)}", "FMOV (8) r{D}.xy <- r{D1}.yyyy",
          "COPYREG (8) r{T2} <- r{D}"}},
        // A level already in w: no move; type 7: x and y.
        {"reciprocals, type 7",
         0,
         Resinfo(123, ir::DR(2), ir::R(3).W(), ir::Resource(3)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "op101 (8) r{D1} <- r{S}, r{R0} {Res3, MrfSrc(2)}",
          "FRCP (8) r{D1}.xy <- r{D1} {MrfSrc(1)}", "COPYREG (8) r{D} <- r{D1}",
          "COPYREG (8) r{T2} <- r{D}"}},
        // A type the float query does not know: 2 after the message, nothing stored.
        {"reciprocals, unknown type",
         0,
         Resinfo(123, ir::DR(2), ir::R(3).W(), ir::Resource(4)),
         2,
         {"COPYREG (8) r{S} <- r{T3}", "op101 (8) r{D1} <- r{S}, r{R0} {Res4, MrfSrc(2)}"}},
        {"levels",
         0,
         Resinfo(122, ir::DR(2), ir::R(3).W(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "op100 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}",
          "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        // Under the integer-answer workaround the size message and a conversion.
        {"levels, integer-answer workaround",
         kIntegerAnswerWa,
         Resinfo(122, ir::DR(2), ir::R(3).W(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "op99 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}",
          "FTOU (8) r{D1} <- r{D1}", "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        // A 1D resource (type 2) reports height 0 when the mask has y; saturate takes the move.
        {"1D height, y written",
         kOneDimensionalHeightWa,
         Resinfo(121, ir::DR(2, 0x2).Saturate(), ir::R(3).W(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "COPYREG (8) r{D} <- r{T2}",
          "op99 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}", "MOV_I (8) r{D1}.y <- #0x0",
          "FMOV (8) r{D}.y <- r{D1} {Sat0}", "COPYREG (8) r{T2} <- r{D}"}},
        {"1D height, y not written",
         kOneDimensionalHeightWa,
         Resinfo(121, ir::DR(2, 0x1), ir::R(3).W(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "COPYREG (8) r{D} <- r{T2}",
          "op99 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}", "FMOV (8) r{D}.x <- r{D1}",
          "COPYREG (8) r{T2} <- r{D}"}},
        {"height of another type",
         kOneDimensionalHeightWa,
         Resinfo(121, ir::DR(2, 0x2), ir::R(3).W(), ir::Resource(3)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "COPYREG (8) r{D} <- r{T2}",
          "op99 (8) r{D1} <- r{S}, r{R0} {Res3, MrfSrc(2)}", "FMOV (8) r{D}.y <- r{D1}",
          "COPYREG (8) r{T2} <- r{D}"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SResinfo s(c.wa);
        ASSERT_NE(s.cp, nullptr);
        std::vector<std::string> lines;
        // The code and the text are checked separately and without stopping, so a failing case
        // reports both and the remaining cases still run.
        EXPECT_EQ(s.Run(c.instruction, lines), c.result);
        EXPECT_EQ(lines, c.lines);
    }
}

// Another opcode through the family-3 handler gives 2 after the loads; a resource of 256 or
// more gives 2 before anything.
TEST(CGen4ChannelParallelResinfo, OtherOpcodesAndResourceLimit)
{
    SResinfo s;
    ASSERT_NE(s.cp, nullptr);
    std::vector<std::string> lines;
    // A null list is answered with 2 as well.
    EXPECT_EQ(s.cp->DecomposeResinfoInstruction(
                  Resinfo(106, ir::DR(2), ir::R(3).W(), ir::Resource(1)).Get(), nullptr),
              2u);
    lirtest::LIRList list;
    // The handler is called directly, since the dispatch sends IR 106 to the texel-load handler.
    // The level is already in w and the write is whole, so neither a level move nor a load of the
    // old destination adds to the single load counted below.
    EXPECT_EQ(s.cp->DecomposeResinfoInstruction(
                  Resinfo(106, ir::DR(2), ir::R(3).W(), ir::Resource(1)).Get(), list.get()),
              2u);
    EXPECT_EQ(list.size(), 1u); // the level's load
    lirtest::LIRList none;
    // The same list takes both calls: it must still be empty after resource 256 is refused, and
    // 255, the highest number accepted, then succeeds.
    EXPECT_EQ(s.cp->DecomposeResinfoInstruction(
                  Resinfo(121, ir::DR(2), ir::R(3).X(), ir::Resource(256)).Get(), none.get()),
              2u);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(s.cp->DecomposeResinfoInstruction(
                  Resinfo(121, ir::DR(2), ir::R(3).X(), ir::Resource(255)).Get(), none.get()),
              1u);
}

// Families 4, 6 and 7: the level moved into w (x on family 7) unless it is there or an
// immediate, one message per opcode (99 to 101; 108 on family 7), the conversion of the
// unsigned answer to floats for IR 121 and 123, the reciprocals by resource type, the 1D height
// 0 under the workaround on families 4 and 6 alone, and the predicate not read. A resource of
// 256 or more gives 2 before anything; another opcode gives 2 after the loads on families 4
// and 6 and before anything on family 7; IR 123 on a buffer gives 2 after the message and its
// conversion.
TEST(CGen4ChannelParallelResinfo, FamiliesFourSixAndSeven)
{
    struct Case
    {
        const char* name;
        // Selects the handler under test through the PLATFORM the fixture builds; the expected
        // message number and the channel that takes the level depend on it.
        unsigned int family;
        unsigned char wa;
        ir::CIns instruction;
        RETVAL result;
        std::vector<std::string> lines;
    } const cases[] = {
        {"4: sizes, the level moved into w",
         4,
         0,
         Resinfo(121, ir::DR(2), ir::R(3).X(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "FMOV (8) r{S}.w <- r{S}.xxxx",
          "op99 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}", "UTOF (8) r{D1} <- r{D1}",
          "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        {"6: levels, .wwww: no move, no conversion",
         6,
         0,
         Resinfo(122, ir::DR(2), ir::R(3).W(), ir::Resource(2)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "op100 (8) r{D1} <- r{S}, r{R0} {Res2, MrfSrc(2)}",
          "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        {"4: an immediate level is not moved",
         4,
         0,
         Resinfo(122, ir::DR(2), ir::ImmU(0), ir::Resource(2)),
         1,
         {"MOV_I (8) r{S} <- #0x0", "op100 (8) r{D1} <- r{S}, r{R0} {Res2, MrfSrc(2)}",
          "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        {"4: levels of a 1D resource under the workaround: height 0",
         4,
         kOneDimensionalHeightWa,
         Resinfo(122, ir::DR(2, 0x7), ir::R(3).W(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "COPYREG (8) r{D} <- r{T2}",
          "op100 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}", "MOV_I (8) r{D1}.y <- #0x0",
          "FMOV (8) r{D}.xyz <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        {"4: reciprocals of a cube, partial, swizzled, predicate not read",
         4,
         0,
         Resinfo(123, ir::DR(2, 0x3), ir::R(3).W(), ir::Resource(3).Y()).Predicate(ir::Pred(0)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "COPYREG (8) r{D} <- r{T2}",
          "op101 (8) r{D1} <- r{S}, r{R0} {Res3, MrfSrc(2)}", "UTOF (8) r{D1} <- r{D1}",
          "FRCP (8) r{D1}.xy <- r{D1} {MrfSrc(1)}", "FMOV (8) r{D}.xy <- r{D1}.yyyy",
          "COPYREG (8) r{T2} <- r{D}"}},
        {"4: reciprocals of a buffer: 2 after the message and conversion",
         4,
         0,
         Resinfo(123, ir::DR(2), ir::R(3).W(), ir::Resource(5)),
         2,
         {"COPYREG (8) r{S} <- r{T3}", "op101 (8) r{D1} <- r{S}, r{R0} {Res5, MrfSrc(2)}",
          "UTOF (8) r{D1} <- r{D1}"}},
        {"4: resource 256", 4, 0, Resinfo(121, ir::DR(2), ir::R(3).X(), ir::Resource(256)), 2, {}},
        {"4: resource 255",
         4,
         0,
         Resinfo(122, ir::DR(2), ir::R(3).W(), ir::Resource(255)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "op100 (8) r{D1} <- r{S}, r{R0} {Res255, MrfSrc(2)}",
          "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        {"7: sizes, .xxxx: no move",
         7,
         0,
         Resinfo(121, ir::DR(2), ir::R(3).X(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "op108 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}",
          "UTOF (8) r{D1} <- r{D1}", "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        {"7: levels, the level moved into x; no height correction",
         7,
         kOneDimensionalHeightWa,
         Resinfo(122, ir::DR(2, 0x3), ir::R(3).W(), ir::Resource(1)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "COPYREG (8) r{D} <- r{T2}", "FMOV (8) r{S}.x <- r{S}.wwww",
          "op108 (8) r{D1} <- r{S}, r{R0} {Res1, MrfSrc(2)}", "FMOV (8) r{D}.xy <- r{D1}",
          "COPYREG (8) r{T2} <- r{D}"}},
        {"7: an immediate level is not moved",
         7,
         0,
         Resinfo(122, ir::DR(2), ir::ImmU(2), ir::Resource(2)),
         1,
         {"MOV_I (8) r{S} <- #0x2", "op108 (8) r{D1} <- r{S}, r{R0} {Res2, MrfSrc(2)}",
          "COPYREG (8) r{D} <- r{D1}", "COPYREG (8) r{T2} <- r{D}"}},
        {"7: reciprocals of a 3D resource",
         7,
         0,
         Resinfo(123, ir::DR(2), ir::R(3).Z(), ir::Resource(2)),
         1,
         {"COPYREG (8) r{S} <- r{T3}", "FMOV (8) r{S}.x <- r{S}.zzzz",
          "op108 (8) r{D1} <- r{S}, r{R0} {Res2, MrfSrc(2)}", "UTOF (8) r{D1} <- r{D1}",
          "FRCP (8) r{D1}.xyz <- r{D1} {MrfSrc(1)}", "COPYREG (8) r{D} <- r{D1}",
          "COPYREG (8) r{T2} <- r{D}"}},
        {"7: resource 256", 7, 0, Resinfo(121, ir::DR(2), ir::R(3).X(), ir::Resource(256)), 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The execution size has to be spelled out to reach the family argument after it; 8 is
        // also the default.
        SResinfo s(c.wa, 8, c.family);
        ASSERT_NE(s.cp, nullptr);
        std::vector<std::string> lines;
        EXPECT_EQ(s.Run(c.instruction, lines), c.result);
        EXPECT_EQ(lines, c.lines);
    }
    // Another opcode through the handler: 2 after the loads and the level move on family 4,
    // before anything on family 7.
    for (unsigned int family : {4u, 7u})
    {
        SCOPED_TRACE(family);
        SResinfo s(0, 8, family);
        ASSERT_NE(s.cp, nullptr);
        lirtest::LIRList list;
        // Mask 0x1 makes the write partial and .xxxx is not the channel family 4 reads, so every
        // step that can come before the opcode test does: two loads and one move. Family 7 tests
        // the opcode first and leaves the list empty.
        EXPECT_EQ(
            s.cp->DecomposeResinfoInstruction(
                Resinfo(106, ir::DR(2, 0x1), ir::R(3).X(), ir::Resource(1)).Get(), list.get()),
            2u);
        EXPECT_EQ(list.size(), family == 7 ? 0u : 3u); // level, destination, level move
    }
    // Two-part values: families 3, 4 and 6 join D(1) before a partial write's message, family
    // 7 does not; all split after it. The level move, the message and the conversion name the
    // parts their operands have.
    for (unsigned int family : {3u, 4u, 7u})
    {
        SCOPED_TRACE(family);
        SResinfo s(0, 4, family);
        ASSERT_NE(s.cp, nullptr);
        // The join and split counts below mean something only when a value takes two registers, so
        // this is asserted first.
        ASSERT_EQ(s.binder.Table()->GetRegSize(), 2u);
        std::vector<std::string> lines;
        // A level in y suits no family: 3 and 4 want it in w and 7 in x. Each therefore emits
        // exactly one level move, and one expectation serves all three.
        ASSERT_EQ(s.Run(Resinfo(121, ir::DR(2, 0x1), ir::R(3).Y(), ir::Resource(1)), lines), 1u);
        // Counts the lines that start with the prefix; a line shorter than the prefix does not
        // match.
        const auto count = [&](const std::string& prefix)
        {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l)
                                 { return l.compare(0, prefix.size(), prefix) == 0; });
        };
        EXPECT_EQ(count("FMOV (4) r{S}."), 1); // the level move
        EXPECT_EQ(count("JOINREG"), family == 7 ? 0 : 1);
        EXPECT_EQ(count("SPLITREG"), 1);
    }
}

// Family 7 on the LIR evaluator, the level in x: sizes as floats, as unsigned integers, and
// the reciprocals of the extents a resource has.
TEST(CGen4ChannelParallelResinfo, FamilySevenAnswersOnTheEvaluator)
{
    using gfxtest::SEvalVec4;
    // Indexed by resource number: width, height, depth and, in w, a count that does not change
    // with the level. A zero extent is one the resource does not have.
    const std::array<uint32_t, 4> sizes[] = {
        {0, 0, 0, 0}, {64, 5, 0, 7}, {32, 16, 8, 6}, {128, 128, 0, 8}};
    // One level per vertex of the run. They differ, so an answer computed from the other vertex's
    // level would not match.
    const uint32_t levels[2] = {1, 3};
    const struct
    {
        unsigned int opcode;
        unsigned int resource;
        // Bit j set means channel j is expected as a reciprocal: 0x7 is x, y and z of the 3D
        // resource, 0x3 is x and y of the cube.
        unsigned int reciprocals;
    } cases[] = {{121, 2, 0}, {122, 2, 0}, {123, 2, 0x7}, {123, 3, 0x3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.opcode) + " on " + std::to_string(c.resource));
        SResinfo s(0, 8, 7);
        ASSERT_NE(s.cp, nullptr);
        lirtest::BuiltGraph b;
        // The level sits in y, so the move into x has to happen. Mask 0xB leaves out z, which must
        // come back with its old bits.
        const ir::CIns instruction =
            Resinfo(c.opcode, ir::DR(2, 0xB), ir::R(3).Y(), ir::Resource(c.resource));
        {
            // Decompose fills the list that Build turns into a graph afterwards; the instruction
            // list is deleted in between because only the emitted instructions are needed from
            // here on.
            CShaderInstructionList* instructions = nullptr;
            ASSERT_EQ(CShaderInstructionList::Create(instructions), 1u);
            CShaderInstruction i = instruction.Get();
            EXPECT_EQ(instructions->AddInstruction(i), 1u);
            EXPECT_EQ(instructions->FindInstructionPointers(), 1u);
            EXPECT_EQ(s.cp->Decompose(0, instructions, b.list.get()), 1u);
            CShaderInstructionList::Delete(instructions);
        }
        b.Build();
        ASSERT_EQ(b.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> states(2);
        // A different word in each channel, so an unwritten channel can be recognised by its exact
        // bits and a mix-up between channels shows.
        const SEvalVec4 old = SEvalVec4::Words(0xDEAD0000, 0xDEAD0001, 0xDEAD0002, 0xDEAD0003);
        for (unsigned int h = 0; h < 2; ++h)
        {
            for (unsigned int n = 0; n < 8; ++n)
            {
                states[h].SetTemporary(n, old);
            }
            // Set after the fill, which would otherwise overwrite it. The other channels hold 9,
            // so a message that took its level from the wrong one would ask for level 9 instead of
            // 1 or 3.
            states[h].SetTemporary(3, SEvalVec4::Words(9, levels[h], 9, 9));
        }
        // The width matches the fixture's execution size of 8, which is two vertices of four
        // channels.
        lirtest::CLIREvaluator e(8);
        for (unsigned int r = 0; r < 4; ++r)
        {
            e.SetResourceSize(r, sizes[r]);
        }
        s.binder.Bind({&states[0], &states[1]}, e);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            const SEvalVec4 result = s.binder.Temporary(e, 2, h);
            for (unsigned int j = 0; j < 4; ++j)
            {
                uint32_t value = sizes[c.resource][j];
                // Only existing extents shrink with the level; w stays as it is. Resource 2, {32,
                // 16, 8, 6}, becomes {16, 8, 4, 6} at level 1 and {4, 2, 1, 6} at level 3. Without
                // the zero test, the clamp would turn the cube's missing depth into 1.
                if (j < 3 && value != 0)
                {
                    value = std::max(1u, value >> levels[h]);
                }
                uint32_t expected = value;
                // Compared as bits, which works because the extents inverted here are powers of
                // two and their reciprocals are exact floats: 16 gives 0.0625.
                if (c.opcode == 123 && ((c.reciprocals >> j) & 1) != 0)
                {
                    expected = SEvalVec4::Floats(1.0f / static_cast<float>(value)).U(0);
                }
                else if (c.opcode != 122)
                {
                    expected = SEvalVec4::Floats(static_cast<float>(value)).U(0);
                }
                EXPECT_EQ(result.U(j), (0xBu >> j) & 1 ? expected : old.U(j)) << j;
            }
        }
    }
}

TEST(CGen4ChannelParallelResinfo, EveryAllocationFailureGivesEightAndKeepsWhatWasAppended)
{
    // Each level lies outside the channel its family reads, so every sequence includes the level
    // move. The other choices add saturation, partial writes, swizzles, the height correction and
    // the conversions, giving allocations in many different places.
    const struct
    {
        unsigned int family;
        unsigned char wa;
        ir::CIns in;
    } cases[] = {
        {3, kOneDimensionalHeightWa,
         Resinfo(121, ir::DR(2, 0x2).Saturate(), ir::R(3).X(), ir::Resource(1))},
        {3, kIntegerAnswerWa, Resinfo(122, ir::DR(2), ir::R(3).X(), ir::Resource(1))},
        {3, 0, Resinfo(123, ir::DR(2, 0x3), ir::R(3).Y(), ir::Resource(2).Y())},
        {4, kOneDimensionalHeightWa,
         Resinfo(123, ir::DR(2, 0x2).Saturate(), ir::R(3).X(), ir::Resource(1))},
        {6, 0, Resinfo(121, ir::DR(2, 0x3), ir::R(3).Y(), ir::Resource(2).Y())},
        {7, 0, Resinfo(123, ir::DR(2, 0x3), ir::R(3).Y(), ir::Resource(3).Y())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.family);
        const CShaderInstruction in = c.in.Get();
        // The full sequence from a run without failures. Its fixture is gone before the failing
        // runs start, and each of those builds its own.
        std::vector<std::string> complete;
        {
            SResinfo s(c.wa, 8, c.family);
            ASSERT_NE(s.cp, nullptr);
            lirtest::LIRList list;
            ASSERT_EQ(s.cp->DecomposeResinfoInstruction(in, list.get()), 1u);
            for (unsigned int k = 0; k < list.size(); ++k)
            {
                complete.push_back(lirtest::DumpInstruction(*list[k]));
            }
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                SResinfo s(c.wa, 8, c.family);
                ASSERT_NE(s.cp, nullptr);
                lirtest::LIRList list;
                // Armed only around the handler call, so the fixture's own allocations are not
                // made to fail. Disarming right after it keeps the dumps and checks below, which
                // allocate too, out of the armed span.
                point.Arm();
                const RETVAL result = s.cp->DecomposeResinfoInstruction(in, list.get());
                const bool failed = point.Disarm();
                // A run in which no allocation failed must succeed completely; any failure has to
                // surface as 8.
                EXPECT_EQ(result, failed ? 8u : 1u);
                // Fatal, because the loop below indexes the complete sequence with this list's
                // positions. Together they require the partial output to be a prefix of the full
                // one.
                ASSERT_LE(list.size(), complete.size());
                for (unsigned int k = 0; k < list.size(); ++k)
                {
                    EXPECT_EQ(lirtest::DumpInstruction(*list[k]), complete[k]);
                }
                if (failed)
                {
                    // A failed run must lack at least one instruction; a full list returned with 8
                    // would mean the failure came too late to matter.
                    EXPECT_LT(list.size(), complete.size());
                }
            });
    }
}

// On the evaluator, whose resource-information messages answer the resources' sizes at the
// level in w: each form gives the destination the plain reference's sizes (floats, unsigned
// integers, reciprocals of the extents the resource has), the integer form the same with the
// float message and its conversion, and the 1D height 0 under the workaround.
TEST(CGen4ChannelParallelResinfo, AnswersOnTheEvaluator)
{
    using gfxtest::SEvalVec4;
    const std::array<uint32_t, 4> sizes[] = {
        {0, 0, 0, 0}, {64, 5, 0, 7}, {32, 16, 8, 6}, {128, 128, 0, 8}};
    const uint32_t levels[2] = {1, 3};
    // How the expected value is encoded, independent of the message used: IR 122 stays INTEGERS
    // under the integer-answer workaround, since the conversion has to hide the float message.
    enum EForm
    {
        FLOATS,
        INTEGERS,
        RECIPROCALS,
    };
    const struct
    {
        const char* name;
        unsigned char wa;
        ir::CIns instruction;
        // Repeats the resource number in the instruction, because it also indexes the size table
        // for the reference.
        unsigned int resource;
        EForm form;
        unsigned int reciprocals;
        // Expects y as 0 although the table gives resource 1 a height of 5, so the zero can come
        // only from the correction.
        bool flatHeight;
    } cases[] = {
        {"sizes of a 3D resource", 0, Resinfo(121, ir::DR(2), ir::R(3).W(), ir::Resource(2)), 2,
         FLOATS, 0, false},
        {"levels", 0, Resinfo(122, ir::DR(2), ir::R(3).W(), ir::Resource(2)), 2, INTEGERS, 0,
         false},
        {"levels through the float message", kIntegerAnswerWa,
         Resinfo(122, ir::DR(2), ir::R(3).W(), ir::Resource(3)), 3, INTEGERS, 0, false},
        {"reciprocals of a 3D resource", 0, Resinfo(123, ir::DR(2), ir::R(3).W(), ir::Resource(2)),
         2, RECIPROCALS, 0x7, false},
        {"reciprocals of a cube", 0, Resinfo(123, ir::DR(2), ir::R(3).W(), ir::Resource(3)), 3,
         RECIPROCALS, 0x3, false},
        {"1D height", kOneDimensionalHeightWa,
         Resinfo(121, ir::DR(2, 0x3), ir::R(3).W(), ir::Resource(1)), 1, FLOATS, 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SResinfo s(c.wa);
        ASSERT_NE(s.cp, nullptr);
        lirtest::BuiltGraph b;
        {
            CShaderInstructionList* instructions = nullptr;
            ASSERT_EQ(CShaderInstructionList::Create(instructions), 1u);
            CShaderInstruction i = c.instruction.Get();
            EXPECT_EQ(instructions->AddInstruction(i), 1u);
            EXPECT_EQ(instructions->FindInstructionPointers(), 1u);
            EXPECT_EQ(s.cp->Decompose(0, instructions, b.list.get()), 1u);
            CShaderInstructionList::Delete(instructions);
        }
        b.Build();
        ASSERT_EQ(b.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> states(2);
        const SEvalVec4 old = SEvalVec4::Words(0xDEAD0000, 0xDEAD0001, 0xDEAD0002, 0xDEAD0003);
        for (unsigned int h = 0; h < 2; ++h)
        {
            for (unsigned int n = 0; n < 8; ++n)
            {
                states[h].SetTemporary(n, old);
            }
            // The level is in w here, where the family-3 message reads it, so these cases run
            // without a level move.
            states[h].SetTemporary(3, SEvalVec4::Words(9, 9, 9, levels[h]));
        }
        lirtest::CLIREvaluator e(8);
        for (unsigned int r = 0; r < 4; ++r)
        {
            e.SetResourceSize(r, sizes[r]);
        }
        s.binder.Bind({&states[0], &states[1]}, e);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
        // Taken from the instruction because the cases differ: the height case writes x and y
        // only, the others write all four channels.
        const unsigned int mask =
            c.instruction.Get().GetDestinationRegister(0).GetWriteMask().m_value;
        for (unsigned int h = 0; h < 2; ++h)
        {
            SCOPED_TRACE(h);
            const SEvalVec4 result = s.binder.Temporary(e, 2, h);
            for (unsigned int j = 0; j < 4; ++j)
            {
                uint32_t value = sizes[c.resource][j];
                if (j < 3 && value != 0)
                {
                    // A level never takes an existing extent below 1: a height of 5 at level 3
                    // shifts to 0 and is raised to 1.
                    value = std::max(1u, value >> levels[h]);
                }
                // Applied after the level scaling, which would otherwise leave 2 at level 1 and 1
                // at level 3 for this height.
                if (c.flatHeight && j == 1)
                {
                    value = 0;
                }
                SEvalVec4 expected;
                // The expected value is always built in channel 0 and compared as bits with
                // channel j of the result. A reciprocal case falls through to the plain float for
                // channels without a bit, such as the cube's z and w.
                if (c.form == INTEGERS)
                {
                    expected = SEvalVec4::Words(value);
                }
                else if (c.form == RECIPROCALS && ((c.reciprocals >> j) & 1) != 0)
                {
                    expected = SEvalVec4::Floats(1.0f / static_cast<float>(value));
                }
                else
                {
                    expected = SEvalVec4::Floats(static_cast<float>(value));
                }
                EXPECT_EQ(result.U(j), (mask >> j) & 1 ? expected.U(0) : old.U(j)) << j;
            }
        }
    }
}
