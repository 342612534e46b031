// Tests of the operand layer of the channel-serial decomposer: the direct and indexed source
// forms, the integer-source workaround, the destination stores with their counted scratch
// writes, the shared scratch rows, the registers the layer refuses, and every allocation
// failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::CStageOwnerDecomposer;
using lirtest::EPixelShape;
using lirtest::SPixelSymbolTable;
namespace csreg = lirtest::csreg;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelSerialShaderDecomposer CS;

// Names a single register the way the dump prints it, so r(5) is "r5". The expected lines use it
// wherever an operand is one register even in the wide shapes, such as the payload register of a
// pass.
std::string r(unsigned int n)
{
    return "r" + std::to_string(n);
}
std::string imm(unsigned int n)
{
    // Sixteen characters are enough for a 32-bit value: "#0x", eight hex digits and the terminator
    // take twelve. The digits are upper case without leading zeros, so 66 becomes "#0x42", and
    // expected lines must match that spelling exactly.
    char text[16];
    std::snprintf(text, sizeof text, "#0x%X", n);
    return text;
}
typedef std::vector<std::string> Lines;
// A family-7 decomposer inside one if block, as the dispatch leaves it there.
class CInIf : public CGen5_75ChannelSerialShaderDecomposer
{
public:
    CInIf(const void* globalData, unsigned int executionSize, CGen4ShaderDecomposer* owner,
          const CGen4ChannelSerialShaderSymbolTable* table)
        : CGen5_75ChannelSerialShaderDecomposer(globalData, PLATFORM{10, 7, 7}, executionSize,
                                                owner, table)
    {
        // Depth 1 stands for an enclosing if block without any such instruction in the list, so a
        // test reaches the in-if path with one load call and sees only the lines of that load.
        SetIfDepth(1);
    }
};

// A family-7 decomposer over a filled pixel table of the shape, owned by a stage stand-in
// whose counters start at 5 (temporary) and 9 (output); two indexed-temporary arrays.
struct Operands
{
    // The decomposer is created with pointers to the global data, the owner and the table held
    // here, so these members must outlive it. The destructor body deletes it first, and only then
    // are the members destroyed, in reverse order of declaration.
    gfxtest::FakeGhalInterface ghal;
    CStageOwnerDecomposer owner;
    SPixelSymbolTable t;
    CS* cs = nullptr;
    lirtest::LIRList list;

    explicit Operands(EPixelShape shape = EPixelShape::SIMD16, unsigned int family = 7)
        : t(shape, 8, 8, 8, 2)
    {
        owner.Counters(5, 9, 0);
        // Scratch: 16 rows of inputs, 8 of outputs, then the arrays, array 1 at row 40.
        for (unsigned int i = 0; i < 16; ++i)
        {
            t->AllocateIndexedInputScratchRegister();
        }
        for (unsigned int i = 0; i < 8; ++i)
        {
            t->AllocateIndexedOutputScratchRegister();
        }
        // The size of array 0 is whatever is left between its own base and row 40, which puts
        // array 1 at row 40. The subtraction is unsigned, so the input and output rows allocated
        // above must end at or before row 40; with more of them the size would wrap to a huge
        // value.
        t->SetIndexedTemporaryArraySize(0, 40 - t->GetTemporaryScratchBase(0));
        // The result codes the tests expect are 1 for success, 2 for a refused operand and 8 for a
        // failed allocation. A constructor cannot use the fatal ASSERT macros, so a failed
        // creation is only recorded here; tests that must not go on without a decomposer check the
        // pointer themselves.
        EXPECT_EQ(CS::Create(ghal.GlobalData(), PLATFORM{10, family, family}, t.shape.executionSize,
                             &owner, t.table, cs),
                  1u);
    }
    ~Operands() { CS::Delete(cs); }
    // The destructor deletes the decomposer through a raw pointer, so a copy would delete the same
    // object a second time.
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;

    // SIMD8 is one pass of one register per value, SIMD16 one pass of two registers, and SIMD32
    // two passes of two registers each. SIMD32 instructions therefore still print "(16)" as their
    // execution size, and expected lines come in pairs.
    unsigned int P() const { return t.shape.passes; }
    unsigned int R() const { return t.shape.regSize; }
    // A value of R consecutive registers as the dump shows it.
    std::string V(unsigned int first) const
    {
        // With one register per value, V(5) is "r5"; with two it is "r[5,6]". Only these two sizes
        // are covered, and the second register is taken to follow the first directly.
        return R() == 1 ? r(first)
                        : "r[" + std::to_string(first) + "," + std::to_string(first + 1) + "]";
    }
    // Later Lines() start after what the list holds now.
    void Clear() { from = list.size(); }
    // The list only grows: clearing moves this start index and removes nothing. Dumps made after
    // it show just the new instructions, while list.size() still counts everything since
    // construction.
    unsigned int from = 0;
    // The return type is spelled out because inside this struct the name Lines means this method
    // and hides the typedef of the same name. In the test bodies the bare name is the typedef
    // again.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (unsigned int i = from; i < list.size(); ++i)
        {
            lines.push_back(lirtest::DumpInstruction(*list[i]));
        }
        return lines;
    }
    // Here i is the number of the source in the instruction and c the channel being computed. The
    // component actually read comes from that source's swizzle at c, so the two often differ.
    RETVAL Load(const CShaderInstruction& in, unsigned int i, unsigned int c)
    {
        return cs->LoadSourceRegister(g_cInitGen4LIRInstructionFlags, in, i, c, list.get());
    }
    // Here a is the channel the computed value is taken from and b the channel of destination 0
    // that receives it. They are separate, so one value can be written to several channels, or to
    // a channel with another number.
    RETVAL Store(const CShaderInstruction& in, unsigned int a, unsigned int b)
    {
        return cs->StoreDestinationRegister(g_cInitGen4LIRInstructionFlags, in, 0, a, b,
                                            list.get());
    }
};

// Wraps one operand as source 0 of a MOV, which is why tests using it pass 0 as the source number.
// The destination is only there to complete the instruction; loading a source does not write it.
CShaderInstruction Source(const ir::SOperand& s)
{
    return ir::CIns(SHADER_OPCODE_MOV).D(ir::DR(0)).S(s).Get();
}
} // namespace

TEST(CGen4ChannelSerialOperands, DirectSourcesCopyThroughTheSwizzleOncePerPass)
{
    using csreg::Input;
    using csreg::S;
    using csreg::Temporary;
    // The three shapes cover one pass of one register, one pass of two registers and two passes of
    // two, so a mistake in either the pass count or the register size shows up in at least one of
    // them.
    for (EPixelShape shape : {EPixelShape::SIMD8, EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        Operands o(shape);
        ASSERT_NE(o.cs, nullptr);
        const std::string e = " (" + std::to_string(o.t.shape.executionSize) + ") ";
        // z, y, x, w: channel y reads y; z, x, y, w: channel y reads x.
        const CShaderInstruction in = ir::CIns(SHADER_OPCODE_FMAD)
                                          .D(ir::DR(0))
                                          .S(ir::R(5).Swizzle(0xC6))
                                          .S(ir::In(3).W())
                                          .S(ir::R(5).Swizzle(0xD2))
                                          .Get();
        // A swizzle packs one two-bit selector per channel, x in the lowest bits. 0xC6 is 11 00 01
        // 10, so channel y has selector 1 and reads y; 0xD2 is 11 01 00 10, so channel y has
        // selector 0 and reads x. The same temporary is read twice, and only the component
        // differs.
        EXPECT_EQ(o.Load(in, 0, 1), 1u);
        EXPECT_EQ(o.Load(in, 2, 1), 1u);
        EXPECT_EQ(o.Load(in, 1, 0), 1u);
        // The loads were made for sources 0, 2 and 1, and the expected lines follow that call
        // order. Each call finishes all its passes before the next call appends anything.
        Lines want;
        for (unsigned int p = 0; p < o.P(); ++p)
        {
            want.push_back("COPYREG" + e + o.V(S(0, 1, p, 0)) + " <- " +
                           o.V(Temporary(5, 1, p, 0)));
        }
        for (unsigned int p = 0; p < o.P(); ++p)
        {
            want.push_back("COPYREG" + e + o.V(S(2, 1, p, 0)) + " <- " +
                           o.V(Temporary(5, 0, p, 0)));
        }
        for (unsigned int p = 0; p < o.P(); ++p)
        {
            want.push_back("COPYREG" + e + o.V(S(1, 0, p, 0)) + " <- " + o.V(Input(3, 3, p, 0)));
        }
        EXPECT_EQ(o.Lines(), want);
    }
}

TEST(CGen4ChannelSerialOperands, ConstantsAndImmediates)
{
    using csreg::S;
    Operands o(EPixelShape::SIMD32);
    const std::string e = " (16) ";
    struct Case
    {
        const char* name;
        ir::SOperand operand;
        // The channel asked for, not the component read. For the four-wide immediate the swizzle
        // 0x1B is 00 01 10 11, so channel x has selector 3 and gets the fourth value, 4. The
        // one-wide immediate gives its single value even for channel 3.
        unsigned int channel;
        // Two four-component constants share one register, the odd one in the upper half.
        // Component y of constant 7 is therefore 4 + 1 = 5 and y of constant 6 is 1. Both passes
        // replicate from the same constant register, since the value is the same for all pixels.
        Lines want;
    } const cases[] = {
        // Outside any if: block loads of one register, then the replicates.
        {"constant buffer",
         ir::CB(2, 3).Z(),
         1,
         {"LOADBLOCKCONSTANT_I" + e + r(S(0, 1, 0, 0)) +
              " <- r1, #0x3 {CB2, Component(2), MrfSrc(1)}",
          "LOADBLOCKCONSTANT_I" + e + r(S(0, 1, 1, 0)) +
              " <- r2, #0x3 {CB2, Component(2), MrfSrc(1)}",
          "REPLICATECOMPONENT" + e + o.V(S(0, 1, 0, 0)) + " <- " + r(S(0, 1, 0, 0)) +
              " {Component(2)}",
          "REPLICATECOMPONENT" + e + o.V(S(0, 1, 1, 0)) + " <- " + r(S(0, 1, 1, 0)) +
              " {Component(2)}"}},
        {"odd constant register",
         ir::C(7).Y(),
         0,
         {"REPLICATECOMPONENT" + e + o.V(S(0, 0, 0, 0)) + " <- " + r(csreg::Constant(7)) +
              " {Component(5)}",
          "REPLICATECOMPONENT" + e + o.V(S(0, 0, 1, 0)) + " <- " + r(csreg::Constant(7)) +
              " {Component(5)}"}},
        {"even constant register",
         ir::C(6).Y(),
         0,
         {"REPLICATECOMPONENT" + e + o.V(S(0, 0, 0, 0)) + " <- " + r(csreg::Constant(6)) +
              " {Component(1)}",
          "REPLICATECOMPONENT" + e + o.V(S(0, 0, 1, 0)) + " <- " + r(csreg::Constant(6)) +
              " {Component(1)}"}},
        {"four-wide immediate, w z y x",
         ir::ImmU4(1, 2, 3, 4).Swizzle(0x1B),
         0,
         {"MOV_I" + e + o.V(S(0, 0, 0, 0)) + " <- #0x4",
          "MOV_I" + e + o.V(S(0, 0, 1, 0)) + " <- #0x4"}},
        {"one-wide immediate",
         ir::ImmU(9),
         3,
         {"MOV_I" + e + o.V(S(0, 3, 0, 0)) + " <- #0x9",
          "MOV_I" + e + o.V(S(0, 3, 1, 0)) + " <- #0x9"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one decomposer and one list, so the start index must move before each
        // load or the dump would still contain the lines of earlier cases.
        o.Clear();
        EXPECT_EQ(o.Load(Source(c.operand), 0, c.channel), 1u);
        EXPECT_EQ(o.Lines(), c.want);
    }
    // A width of 2 gives 0.
    ir::SOperand two = ir::ImmU4(1, 2, 3, 4);
    // Only the width changes; the four values stay in the operand. The zero expected below
    // therefore shows that a width other than one or four does not pick up the first value, which
    // would be 1.
    two.token.SetNumber(2);
    o.Clear();
    EXPECT_EQ(o.Load(Source(two), 0, 0), 1u);
    EXPECT_EQ(o.Lines()[0], "MOV_I" + e + o.V(S(0, 0, 0, 0)) + " <- #0x0");
}

TEST(CGen4ChannelSerialOperands, AConstantBufferInsideAnIfIsAScatteredLoad)
{
    Operands o(EPixelShape::SIMD16);
    CS* inIf = nullptr;
    // This second decomposer borrows the owner and table of the fixture, and 16 matches the
    // execution size of the SIMD16 table. The fixture does not know about it, so the test deletes
    // it at the end, while owner and table still exist.
    ASSERT_EQ(CompleteCreate(new CInIf(o.ghal.GlobalData(), 16, &o.owner, o.t.table), inIf), 1u);
    EXPECT_EQ(inIf->LoadSourceRegister(g_cInitGen4LIRInstructionFlags, Source(ir::CB(2, 3).Z()), 0,
                                       1, o.list.get()),
              1u);
    // Outside an if, the same operand takes a block load into one register and then a replicate,
    // as the constant test above shows. Here a single message fills both registers directly, with
    // the same buffer, offset and component but message register 3 in place of 1.
    EXPECT_EQ(o.Lines(), (Lines{"LOADSCATTEREDCONSTANT_I (16) " + o.V(csreg::S(0, 1, 0, 0)) +
                                " <- r1, #0x3 {CB2, Component(2), MrfSrc(3)}"}));
    CS::Delete(inIf);
}

TEST(CGen4ChannelSerialOperands, TheIntegerSourceWorkaroundAppliesASingleModifierInPlace)
{
    using csreg::S;
    struct Case
    {
        const char* name;
        // The last row repeats the first with this switched off, so the extra move is shown to
        // depend on the workaround and not on the instruction alone.
        bool workaround;
        CShaderInstruction instruction;
        // The expected modifier also decides whether moves are expected at all. Exactly one
        // modifier on an integer source gives a move; two modifiers together, or a float
        // instruction, leave just the copies.
        std::string modifierMove; // empty: none
    } const cases[] = {
        {"negated integer add", true, ir::IAdd(ir::DR(0), ir::R(1).Neg(), ir::R(2)).Get(), "-"},
        {"absolute integer add", true, ir::IAdd(ir::DR(0), ir::R(1).Abs(), ir::R(2)).Get(), "|"},
        {"both modifiers", true, ir::IAdd(ir::DR(0), ir::R(1).Neg().Abs(), ir::R(2)).Get(), ""},
        {"float add", true, ir::Add(ir::DR(0), ir::R(1).Neg(), ir::R(2)).Get(), ""},
        {"no workaround", false, ir::IAdd(ir::DR(0), ir::R(1).Neg(), ir::R(2)).Get(), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Operands o(EPixelShape::SIMD32);
        o.ghal.Set(19, 2, c.workaround);
        SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
        // NoMask marks the caller's flags so they can be told apart from default ones. The copies
        // must carry it, while the moves that apply the modifier must not; with default flags
        // throughout, the two would look the same.
        flags.SetNoMask(true);
        EXPECT_EQ(o.cs->LoadSourceRegister(flags, c.instruction, 0, 0, o.list.get()), 1u);
        Lines want;
        for (unsigned int p = 0; p < 2; ++p)
        {
            want.push_back("COPYREG (16) " + o.V(S(0, 0, p, 0)) + " <- " +
                           o.V(csreg::Temporary(1, 0, p, 0)) + " {NoMask}");
        }
        if (!c.modifierMove.empty())
        {
            // The move keeps the default flags of a new instruction.
            for (unsigned int p = 0; p < 2; ++p)
            {
                // An absolute value is printed between two bars, so it needs a closing one, while
                // a negation only has its leading sign. Source and destination of the move are the
                // same registers, as the modifier is applied to the copy and not to the shader's
                // own temporary.
                const std::string close = c.modifierMove == "|" ? "|" : "";
                want.push_back("MOV (16) " + o.V(S(0, 0, p, 0)) + " <- " + c.modifierMove +
                               o.V(S(0, 0, p, 0)) + close);
            }
        }
        EXPECT_EQ(o.Lines(), want);
    }
}

TEST(CGen4ChannelSerialOperands, SourcesOutsideThePathFailWithNothingAppended)
{
    Operands o;
    for (const ir::SOperand& s :
         {ir::Out(1), ir::Pred(0), ir::Resource(1), ir::Register(SHADER_REGISTER_FILE_FILE10, 0)})
    {
        EXPECT_EQ(o.Load(Source(s), 0, 0), 2u);
    }
    // Channels run from 0 to 3, so 4 is the first value past w and is refused even though the
    // register itself is valid.
    EXPECT_EQ(o.Load(Source(ir::R(1)), 0, 4), 2u);
    // A constant register the shader does not declare has no payload register.
    o.t.table->SetConstantRegister(5, CGen4ShaderSymbolTable::kNoConstantRegister);
    EXPECT_EQ(o.Load(Source(ir::C(5)), 0, 0), 2u);
    // This counts the whole list, which has been empty since construction, so it covers all six
    // refused loads above at once. It has to stay ahead of the next load, which succeeds and
    // appends a copy.
    EXPECT_EQ(o.list.size(), 0u);
    // A register past the table reads register 0, as the table answers.
    EXPECT_EQ(o.Load(Source(ir::R(8)), 0, 0), 1u);
    // The source is written out as "r[0,0]" because the table answers 0 for both registers of the
    // value, while V(0) would print "r[0,1]". Stores are stricter: the same register number as a
    // destination fails with 2.
    EXPECT_EQ(o.Lines(), (Lines{"COPYREG (16) " + o.V(csreg::S(0, 0, 0, 0)) + " <- r[0,0]"}));
}

TEST(CGen4ChannelSerialOperands, AConstantElementOfATemporaryArrayIsReadAtItsRows)
{
    // Component y of element 3 of the array at row 40: 40 + (1 + 4 x 3) x P x R + p x R.
    struct Case
    {
        EPixelShape shape;
        // First row of each pass. With one pass of two registers it is 40 + 13 x 2 = 66; with two
        // passes it is 40 + 13 x 4 = 92, and pass 1 starts two rows later at 94. The 0 for SIMD16
        // is never read, since that shape has one pass.
        unsigned int rows[2];
    } const cases[] = {{EPixelShape::SIMD16, {66, 0}}, {EPixelShape::SIMD32, {92, 94}}};
    for (const Case& c : cases)
    {
        Operands o(c.shape);
        ASSERT_EQ(o.t->GetTemporaryScratchBase(1), 40u);
        EXPECT_EQ(o.Load(Source(ir::Indexed(1, 3).Y()), 0, 0), 1u);
        Lines want;
        for (unsigned int p = 0; p < o.P(); ++p)
        {
            want.push_back("IRAMP_I (16) " + o.V(csreg::T(p, 0)));
        }
        // The ramp gives each lane its number and the multiply by 4 turns it into an offset inside
        // the row block: lane 5 reads at 20. A row is 32 units, so sixteen lanes fill the two rows
        // of a value exactly.
        for (unsigned int p = 0; p < o.P(); ++p)
        {
            want.push_back("MUL_I (16) " + o.V(csreg::T(p, 0)) + " <- " + o.V(csreg::T(p, 0)) +
                           ", #0x4");
        }
        for (unsigned int p = 0; p < o.P(); ++p)
        {
            // The read takes its offsets from the registers it overwrites, so the ramp must be
            // rebuilt for every read. TempWrites(5) is the owner's count of temporary scratch
            // writes, which starts at 5 in this fixture.
            want.push_back("READSCATTEREDSCRATCHREG (16) " + o.V(csreg::T(p, 0)) + " <- " +
                           r(csreg::PayloadR0(p)) + ", " + o.V(csreg::T(p, 0)) + ", " +
                           imm(c.rows[p]) + " {TempWrites(5), MrfSrc(3)}");
        }
        // The element is read into the shared registers first and then copied to the source's own.
        // Sources indexed by a register skip this copy, because there the shared registers hold
        // the index.
        for (unsigned int p = 0; p < o.P(); ++p)
        {
            want.push_back("COPYREG (16) " + o.V(csreg::S(0, 0, p, 0)) + " <- " +
                           o.V(csreg::T(p, 0)));
        }
        EXPECT_EQ(o.Lines(), want);
    }
}

TEST(CGen4ChannelSerialOperands, RegisterIndexedSources)
{
    using csreg::S;
    using csreg::T;
    using csreg::Temporary;
    Operands o(EPixelShape::SIMD16);
    const unsigned int base0 = o.t->GetTemporaryScratchBase(0);
    const std::string s = o.V(S(0, 2, 0, 0));
    const std::string t = o.V(T(0, 0));
    // The lane offsets are built in the source's own registers here, since the shared ones are
    // needed for the index. The scattered read at the end then replaces the offsets with the
    // loaded value.
    const std::string ramp[] = {"IRAMP_I (16) " + s, "MUL_I (16) " + s + " <- " + s + ", #0x4"};
    // One array element of four components of R rows is 4 x 32 x 2 = 256 units.
    const std::string scale = "MAD_IR (16) " + s + " <- " + t + ", " + s + ", #0x100";
    ir::SOperand plainXYZW = ir::Indexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 0);
    // Both index operands get the identity swizzle 0xE4, yet they are read differently. The plain
    // temporary gives its x although channel z is loaded, while the array element follows the
    // channel and gives z. A swizzle with four equal selectors could not show this difference.
    plainXYZW.indirectRegister.SetSwizzle(SShaderSwizzle(0xE4));
    ir::SOperand elementXYZW = ir::Indexed(1, 1).IndexedByElement(0, 2, 0);
    elementXYZW.indirectRegister.SetSwizzle(SShaderSwizzle(0xE4));
    struct Case
    {
        const char* name;
        ir::SOperand operand;
        bool scratchInputs;
        RETVAL result;
        // The refused cases list what stays in the list. For the array the lane offsets come
        // before the index is looked at, so two lines remain; the constant buffer load begins with
        // the index and leaves nothing.
        Lines want;
    } const cases[] = {
        // Component z of element 1 of the array at 40: row 40 + (2 + 4) x 2.
        {"temporary by y y y y",
         ir::Indexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1),
         false,
         1,
         {ramp[0], ramp[1], "COPYREG (16) " + t + " <- " + o.V(Temporary(4, 1, 0, 0)), scale,
          "READSCATTEREDSCRATCHREG (16) " + s + " <- r1, " + s + ", " + imm(52) +
              " {TempWrites(5), MrfSrc(3)}"}},
        {"temporary by a plain x y z w: always its x",
         plainXYZW,
         false,
         1,
         {ramp[0], ramp[1], "COPYREG (16) " + t + " <- " + o.V(Temporary(4, 0, 0, 0)), scale,
          "READSCATTEREDSCRATCHREG (16) " + s + " <- r1, " + s + ", " + imm(52) +
              " {TempWrites(5), MrfSrc(3)}"}},
        // The index is itself element 2 of array 0, read at its component z.
        {"temporary by an array element x y z w",
         elementXYZW,
         false,
         1,
         {ramp[0], ramp[1], "IRAMP_I (16) " + t, "MUL_I (16) " + t + " <- " + t + ", #0x4",
          "READSCATTEREDSCRATCHREG (16) " + t + " <- r1, " + t + ", " + imm(base0 + 2 * (8 + 2)) +
              " {TempWrites(5), MrfSrc(3)}",
          scale,
          "READSCATTEREDSCRATCHREG (16) " + s + " <- r1, " + s + ", " + imm(52) +
              " {TempWrites(5), MrfSrc(3)}"}},
        // Inputs in scratch from row 0: component z of input 3 (1 + the offset 2), at row
        // (2 + 4 x 3) x 2.
        {"input in scratch",
         ir::In(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 0),
         true,
         1,
         {ramp[0], ramp[1], "COPYREG (16) " + t + " <- " + o.V(Temporary(4, 0, 0, 0)), scale,
          "READSCATTEREDSCRATCHREG (16) " + s + " <- r1, " + s + ", " + imm(28) + " {MrfSrc(3)}"}},
        // Per pass a multiply by 16 and one scattered load of two registers; no lane ramp.
        {"constant buffer",
         ir::CB(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 0),
         false,
         1,
         {"COPYREG (16) " + t + " <- " + o.V(Temporary(4, 0, 0, 0)),
          "MUL_I (16) " + s + " <- " + t + ", #0x10",
          "LOADSCATTEREDCONSTANT (16) " + s + " <- r1, " + s +
              ", #0x2 {CB1, Component(2), MrfSrc(3)}"}},
        {"an index held in an input",
         ir::Indexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_INPUT, 4, 0),
         false,
         2,
         {ramp[0], ramp[1]}},
        {"an index held in a constant register",
         ir::CB(1, 2).IndexedBy(SHADER_REGISTER_FILE_CONSTANT, 4, 0),
         false,
         2,
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        o.Clear();
        // Set for every case, not only where it is true, so the setting of the scratch input case
        // does not carry over to the ones after it.
        o.owner.ScratchIndirectInputs(c.scratchInputs);
        ir::SOperand operand = c.operand;
        // The fixed offset is added to input operands only: input 1 plus 2 is input 3, which puts
        // component z at row (2 + 12) x 2 = 28. It goes into a copy because the case table is
        // const.
        if (operand.token.GetFile() == SHADER_REGISTER_FILE_INPUT)
        {
            operand.token.SetIndirectOffsetEnable(true);
            operand.indirectOffset = 2;
        }
        EXPECT_EQ(o.Load(Source(operand), 0, 2), c.result);
        EXPECT_EQ(o.Lines(), c.want);
    }
}

TEST(CGen4ChannelSerialOperands, IndexedInputsOfTheSingleShapeGoThroughLookupTables)
{
    using csreg::S;
    using csreg::T;
    for (unsigned int first : {0u, 2u})
    {
        SCOPED_TRACE("first input " + std::to_string(first));
        Operands o(EPixelShape::SIMD8);
        // The owner reports inputs 2, 5 and 7 as indexed. Only these appear as operands of the
        // table and the load, whatever input the operand itself names; input 0, used in the first
        // round, is not among them.
        o.owner.IndexedInput(2).IndexedInput(5).IndexedInput(7);
        EXPECT_EQ(
            o.Load(Source(ir::In(first).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 0).Y()), 0, 3), 1u);
        const std::string s = r(S(0, 3, 0, 0));
        const std::string t = r(T(0, 0));
        const std::string ins = r(csreg::Input(2, 1, 0, 0)) + ", " + r(csreg::Input(5, 1, 0, 0)) +
                                ", " + r(csreg::Input(7, 1, 0, 0));
        Lines want = {"IRAMP_I (8) " + s, "MUL_I (8) " + s + " <- " + s + ", #0x4",
                      "COPYREG (8) " + t + " <- " + r(csreg::Temporary(4, 0, 0, 0))};
        // The first input is added before the index is scaled, so the order of the two
        // instructions matters: index 3 from input 2 gives (3 + 2) x 2 = 10. For input 0 the
        // addition would change nothing and is left out.
        if (first != 0)
        {
            want.push_back("ADD_I (8) " + t + " <- " + t + ", #0x2");
        }
        // A table entry is two units wide, so input 7 covers units 14 and 15. That is below 32,
        // which is why one table register is enough for the inputs named here.
        want.push_back("MUL_I (8) " + t + " <- " + t + ", #0x2");
        // Indexed inputs up to 7: one table (t = 15 >> 5 = 0).
        const std::string table = r(csreg::InputLookupTable(0, 0, 0));
        want.push_back("LOOKUPTABLE (8) " + table + " <- " + ins);
        // The inputs are listed again as operands of the load, after the scaled index, the table
        // and the lane offsets, although the table was already built from them.
        want.push_back("LOADINDIRECTINPUT (8) " + s + " <- " + t + ", " + table + ", " + s + ", " +
                       ins);
        EXPECT_EQ(o.Lines(), want);
    }
}

TEST(CGen4ChannelSerialOperands, StoresIntoRegistersAndPredicates)
{
    using csreg::D;
    // Channel z of temporary 3 in SIMD16: one copy of two registers from D(0, 2).
    Operands o(EPixelShape::SIMD16);
    EXPECT_EQ(o.Store(ir::Mov(ir::DR(3, 0x4), ir::R(0)).Get(), 2, 2), 1u);
    EXPECT_EQ(o.Lines(), (Lines{"COPYREG (16) " + o.V(csreg::Temporary(3, 2, 0, 0)) + " <- " +
                                o.V(D(0, 2, 0, 0))}));
    // An output that is not indexed: a copy, no counter.
    o.Clear();
    // The value channel is 1 and the destination channel 3, so the copy must go from y to w. With
    // equal numbers, as in the store before, swapped arguments would go unnoticed.
    EXPECT_EQ(o.Store(ir::Mov(ir::DOut(2), ir::R(0)).Get(), 1, 3), 1u);
    EXPECT_EQ(o.Lines(), (Lines{"COPYREG (16) " + o.V(csreg::Output(2, 3, 0, 0)) + " <- " +
                                o.V(D(0, 1, 0, 0))}));
    // The output counter still has its starting value of 9, because a plain register copy is no
    // scratch write.
    EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), 9u);

    // A predicate destination for channel w copies F(0, p) into Predicate(0, 3, p).
    Operands two(EPixelShape::SIMD32);
    EXPECT_EQ(two.Store(ir::CIns(SHADER_OPCODE_MOV)
                            .D(ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0x8))
                            .S(ir::R(0))
                            .Get(),
                        0, 3),
              1u);
    EXPECT_EQ(two.Lines(), (Lines{"COPYFLAG (16) f" + std::to_string(csreg::Predicate(3, 0)) +
                                      " <- f" + std::to_string(csreg::F(0, 0)),
                                  "COPYFLAG (16) f" + std::to_string(csreg::Predicate(3, 1)) +
                                      " <- f" + std::to_string(csreg::F(0, 1))}));
}

TEST(CGen4ChannelSerialOperands, StoresOfIndexedRegistersAreCountedScratchWrites)
{
    using csreg::D;
    using csreg::S;
    using csreg::T;
    Operands o(EPixelShape::SIMD32);
    // From here on the owner reports output 4 as indexed. That alone sends a plain, unindexed
    // write to output 4 to scratch, because an indexed access elsewhere in the shader has to find
    // the value there.
    o.owner.IndexedOutput(4);
    const unsigned int obase = o.t->GetOutputScratchBase();
    ASSERT_EQ(obase, 16u);
    // Builds the expected lane offsets of a store. They sit in the row of source number 3 at the
    // destination's channel b, with the ramps of both passes ahead of both multiplies.
    auto offsets = [&](unsigned int b)
    {
        Lines lines;
        for (unsigned int p = 0; p < 2; ++p)
        {
            lines.push_back("IRAMP_I (16) " + o.V(S(3, b, p, 0)));
        }
        for (unsigned int p = 0; p < 2; ++p)
        {
            lines.push_back("MUL_I (16) " + o.V(S(3, b, p, 0)) + " <- " + o.V(S(3, b, p, 0)) +
                            ", #0x4");
        }
        return lines;
    };
    // Takes the destination channel, the value channel and the scratch row of pass 0, in that
    // order. Pass 1 writes two rows further on, under its own payload register.
    auto writes = [&](unsigned int b, unsigned int a, unsigned int row0)
    {
        Lines lines;
        for (unsigned int p = 0; p < 2; ++p)
        {
            // The two writes of one value differ by R rows.
            lines.push_back("WRITESCATTEREDSCRATCHREG (16) <- " + r(csreg::PayloadR0(p)) + ", " +
                            o.V(S(3, b, p, 0)) + ", " + o.V(D(0, a, p, 0)) + ", " +
                            imm(row0 + 2 * p) + " {MrfSrc(5)}");
        }
        return lines;
    };
    auto join = [](Lines a, const Lines& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };

    // A plain write to output 4, which the owner reports indexed: scratch at
    // 16 + (1 + 4 x 4) x 4, two counted writes.
    EXPECT_EQ(o.Store(ir::Mov(ir::DOut(4), ir::R(0)).Get(), 0, 1), 1u);
    // Component y of output 4 is slot 1 + 4 x 4 = 17. Each slot takes four rows in SIMD32, so the
    // write starts at row 16 + 68 = 84 and pass 1 goes to row 86.
    EXPECT_EQ(o.Lines(), join(offsets(1), writes(1, 0, 16 + 17 * 4)));
    // Each pass counts as one write, so the output counter goes from 9 to 11 and the temporary
    // counter stays at 5. The two kinds are counted separately.
    EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), 11u);
    EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), 5u);

    // Channels x, y and z of element 2 of the array at 40, each from D(0, 0): components 0, 1
    // and 2 at 40 + (c + 8) x 4.
    for (unsigned int c = 0; c < 3; ++c)
    {
        o.Clear();
        // The value channel stays 0 while the destination channel moves from x to z. The rows are
        // 72, 76 and 80, so only the destination channel may influence where the value lands.
        EXPECT_EQ(o.Store(ir::Mov(ir::DIndexed(1, 2, 0x7), ir::R(0)).Get(), 0, c), 1u);
        EXPECT_EQ(o.Lines(), join(offsets(c), writes(c, 0, 40 + (c + 8) * 4)));
    }
    // Three stores of two passes each add six writes to the starting count of 5.
    EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), 11u);

    // Output 1 indexed by temporary 6's y: the index scaled by 4 x 32 x 2 x 2 = 512 units.
    o.Clear();
    EXPECT_EQ(
        o.Store(ir::Mov(ir::DOut(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 1), ir::R(0)).Get(), 1,
                0),
        1u);
    // Component x of output 1 is slot 4, at row 16 + 4 x 4 = 32. The index adds its own offset at
    // run time, so it is not part of this row number.
    Lines want = offsets(0);
    for (unsigned int p = 0; p < 2; ++p)
    {
        want.push_back("COPYREG (16) " + o.V(T(p, 0)) + " <- " + o.V(csreg::Temporary(6, 1, p, 0)));
    }
    for (unsigned int p = 0; p < 2; ++p)
    {
        want.push_back("MAD_IR (16) " + o.V(S(3, 0, p, 0)) + " <- " + o.V(T(p, 0)) + ", " +
                       o.V(S(3, 0, p, 0)) + ", #0x200");
    }
    EXPECT_EQ(o.Lines(), join(want, writes(0, 1, 16 + 4 * 4)));
    EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), 13u);
}

TEST(CGen4ChannelSerialOperands, StoresTheTableDoesNotHoldFail)
{
    Operands o(EPixelShape::SIMD16);
    struct Case
    {
        const char* name;
        CShaderInstruction instruction;
        unsigned int a;
        unsigned int b;
        // Number of instructions left behind by the refused store. The case with its index in an
        // input has already appended the ramp and the multiply of its single pass; the others fail
        // before appending anything.
        size_t appended;
    } const cases[] = {
        {"input",
         ir::CIns(SHADER_OPCODE_MOV)
             .D(ir::DRegister(SHADER_REGISTER_FILE_INPUT, 1, 0xF))
             .S(ir::R(0))
             .Get(),
         0, 0, 0},
        {"constant buffer",
         ir::CIns(SHADER_OPCODE_MOV)
             .D(ir::DRegister(SHADER_REGISTER_FILE_CONSTANT_BUFFER, 1, 0xF))
             .S(ir::R(0))
             .Get(),
         0, 0, 0},
        // Past the table's eight temporaries and outputs: never register 0, the header.
        {"temporary 8", ir::Mov(ir::DR(8), ir::R(0)).Get(), 0, 0, 0},
        {"output 8", ir::Mov(ir::DOut(8), ir::R(0)).Get(), 0, 0, 0},
        {"channel 4", ir::Mov(ir::DR(1), ir::R(0)).Get(), 0, 4, 0},
        {"value channel 4", ir::Mov(ir::DR(1), ir::R(0)).Get(), 4, 0, 0},
        // The lane offsets stay, nothing is written.
        {"index in an input",
         ir::Mov(ir::DIndexed(1, 0).IndexedBy(SHADER_REGISTER_FILE_INPUT, 2, 0), ir::R(0)).Get(), 0,
         0, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        o.Clear();
        EXPECT_EQ(o.Store(c.instruction, c.a, c.b), 2u);
        EXPECT_EQ(o.Lines().size(), c.appended);
    }
    // A refused store must not be counted, even the one that got as far as its lane offsets, since
    // no write was appended for it.
    EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), 5u);
}

TEST(CGen4ChannelSerialOperands, EveryAllocationFailureKeepsWhatWasAppended)
{
    ir::SOperand element = ir::Indexed(1, 1).IndexedByElement(0, 2, 0);
    struct Case
    {
        const char* name;
        EPixelShape shape;
        int kind; // 0 source, 1 store, 2 destination, 3 predicate, 4 array element
        // Used by every kind but 4, which calls the array element load directly with element 2,
        // component 3 of array 1 and does not look at an instruction.
        CShaderInstruction instruction;
    } const cases[] = {
        {"temporary", EPixelShape::SIMD32, 0, Source(ir::R(1))},
        {"constant buffer", EPixelShape::SIMD32, 0, Source(ir::CB(1, 2))},
        {"immediate", EPixelShape::SIMD32, 0, Source(ir::ImmU(2))},
        {"workaround", EPixelShape::SIMD32, 0, ir::IAdd(ir::DR(0), ir::R(1).Neg(), ir::R(2)).Get()},
        {"array element", EPixelShape::SIMD32, 0, Source(ir::Indexed(1, 3))},
        {"array by array element", EPixelShape::SIMD32, 0, Source(element)},
        {"lookup table", EPixelShape::SIMD8, 0,
         Source(ir::In(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 0))},
        {"indexed constant buffer", EPixelShape::SIMD16, 0,
         Source(ir::CB(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 0))},
        {"store temporary", EPixelShape::SIMD32, 1, ir::Mov(ir::DR(2), ir::R(0)).Get()},
        {"store predicate", EPixelShape::SIMD32, 1,
         ir::CIns(SHADER_OPCODE_MOV)
             .D(ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0x1))
             .S(ir::R(0))
             .Get()},
        {"store indexed output", EPixelShape::SIMD32, 1,
         ir::Mov(ir::DOut(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 1), ir::R(0)).Get()},
        {"destination by array element", EPixelShape::SIMD32, 2,
         ir::Mov(ir::DIndexed(1, 0).IndexedByElement(0, 3, 1), ir::R(0)).Get()},
        {"destination element", EPixelShape::SIMD32, 2,
         ir::Mov(ir::DIndexed(1, 2), ir::R(0)).Get()},
        {"predicate", EPixelShape::SIMD32, 3,
         ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(0)).Get()},
        {"array element into T", EPixelShape::SIMD32, 4, Source(ir::R(0))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto run = [&](Operands& o)
        {
            // Both settings are applied to every case, but each serves one of them: the workaround
            // makes the negated integer add append its extra moves, and the indexed input gives
            // the lookup table case an input to list.
            o.ghal.Set(19, 2);
            o.owner.IndexedInput(2);
            const SGen4LIRInstructionFlags& flags = g_cInitGen4LIRInstructionFlags;
            switch (c.kind)
            {
            case 1:
                return o.Store(c.instruction, 0, 0);
            case 2:
                return o.cs->LoadDestinationRegister(flags, c.instruction, 0, 0, o.list.get());
            case 3:
                return o.cs->LoadPredicateRegister(flags, c.instruction, 0, 0, o.list.get());
            case 4:
                return o.cs->LoadIndexedTemporaryIndirectOffset(flags, 0, 1, 2, 3, o.list.get());
            default:
                return o.Load(c.instruction, 0, 0);
            }
        };
        // A run without failures supplies both the complete output and the proof that the case
        // succeeds. The failing runs below are measured against it.
        Lines full;
        {
            Operands o(c.shape);
            ASSERT_EQ(run(o), 1u);
            full = o.Lines();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // Each attempt gets a fresh fixture, built before the failure is armed, so only
                // allocations made by the tested call can be the one that fails.
                Operands o(c.shape);
                ASSERT_NE(o.cs, nullptr);
                p.Arm();
                const RETVAL result = run(o);
                // Disarming comes before the dump on purpose: building the strings allocates too,
                // and an armed failure could otherwise hit the test's own code.
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                const Lines got = o.Lines();
                // This check has to be fatal, because the comparison after it reads as many lines
                // from the full output as the attempt produced and would run past its end if there
                // were more.
                ASSERT_LE(got.size(), full.size());
                EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin()));
                if (failed)
                {
                    // A failed attempt must lack at least one instruction. The same output with an
                    // error code would mean that the failed allocation was not needed for any of
                    // it.
                    EXPECT_LT(got.size(), full.size());
                }
            });
    }
}

TEST(CGen4ChannelSerialOperands, PredicateLoadsCopyTheSelectedComponentPerPass)
{
    Operands o(EPixelShape::SIMD32);
    const std::string f = "f";
    // The predicate register read through w, z, y, x: channel y reads component z.
    const CShaderInstruction in =
        ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(0).Swizzle(0x1B)).Get();
    EXPECT_EQ(o.cs->LoadPredicateRegister(g_cInitGen4LIRInstructionFlags, in, 1, 1, o.list.get()),
              1u);
    // The predicate is source 1 behind a plain register, and channel x reads its component w. The
    // expected copies show no sign of the negation: this load brings over the flag alone.
    const CShaderInstruction src =
        ir::CIns(SHADER_OPCODE_MOV).D(ir::DR(0)).S(ir::R(0)).S(ir::Pred(0).W().Neg()).Get();
    EXPECT_EQ(
        o.cs->LoadPredicateSourceRegister(g_cInitGen4LIRInstructionFlags, src, 1, 0, o.list.get()),
        1u);
    auto flag = [](unsigned int n) { return "f" + std::to_string(n); };
    EXPECT_EQ(
        o.Lines(),
        (Lines{"COPYFLAG (16) " + flag(csreg::F(1, 0)) + " <- " + flag(csreg::Predicate(2, 0)),
               "COPYFLAG (16) " + flag(csreg::F(1, 1)) + " <- " + flag(csreg::Predicate(2, 1)),
               "COPYFLAG (16) " + flag(csreg::F(1, 0)) + " <- " + flag(csreg::Predicate(3, 0)),
               "COPYFLAG (16) " + flag(csreg::F(1, 1)) + " <- " + flag(csreg::Predicate(3, 1))}));
}

TEST(CGen4ChannelSerialOperands, IndexRegistersIntoTheAddressRegister)
{
    using csreg::T;
    Operands o(EPixelShape::SIMD32);
    const unsigned int base0 = o.t->GetTemporaryScratchBase(0);
    // A plain temporary with y x z w: every channel reads y.
    SShaderSourceRegisterToken plain = ir::R(6).Swizzle(0xE1).token;
    // 0xE1 is 11 10 00 01, so the selector of x is 1 and names y. A plain index register is read
    // through that selector whatever channel is asked for, so the same pair of copies is expected
    // four times.
    for (unsigned int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(o.cs->LoadIndirectSrcToTempRegister(g_cInitGen4LIRInstructionFlags, 0, plain, 0,
                                                      c, o.list.get()),
                  1u);
    }
    Lines want;
    for (unsigned int c = 0; c < 4; ++c)
    {
        for (unsigned int p = 0; p < 2; ++p)
        {
            want.push_back("COPYREG (16) " + o.V(T(p, 0)) + " <- " +
                           o.V(csreg::Temporary(6, 1, p, 0)));
        }
    }
    EXPECT_EQ(o.Lines(), want);

    // Element 2, component 1 of array 0: base + 2 x 2 x (4 x 2 + 1), then + R for pass 1.
    o.Clear();
    // The last two arguments are the element and the component. In this shape they give 4 x (8 +
    // 1) = 36 rows past the base of array 0.
    EXPECT_EQ(o.cs->LoadIndexedTemporaryIndirectOffset(g_cInitGen4LIRInstructionFlags, 0, 0, 2, 1,
                                                       o.list.get()),
              1u);
    want.clear();
    for (unsigned int p = 0; p < 2; ++p)
    {
        want.push_back("IRAMP_I (16) " + o.V(T(p, 0)));
    }
    for (unsigned int p = 0; p < 2; ++p)
    {
        want.push_back("MUL_I (16) " + o.V(T(p, 0)) + " <- " + o.V(T(p, 0)) + ", #0x4");
    }
    for (unsigned int p = 0; p < 2; ++p)
    {
        want.push_back("READSCATTEREDSCRATCHREG (16) " + o.V(T(p, 0)) + " <- " +
                       r(csreg::PayloadR0(p)) + ", " + o.V(T(p, 0)) + ", " +
                       imm(base0 + 36 + 2 * p) + " {TempWrites(5), MrfSrc(3)}");
    }
    EXPECT_EQ(o.Lines(), want);

    // The same element through an index register that is an array element, channel y of
    // the swizzle x z y w (component z... of selector 1: z).
    o.Clear();
    SShaderSourceRegisterToken element = ir::R(0).Swizzle(0xD8).token;
    // This flag turns the token from temporary 0 into an element of array 0, with the element
    // number passed separately as 2. Unlike a plain register, an array element follows the
    // requested channel: 0xD8 is 11 01 10 00, so y has selector 2 and reads z.
    element.SetIndirectOffsetEnable(true);
    EXPECT_EQ(o.cs->LoadIndirectSrcToTempRegister(g_cInitGen4LIRInstructionFlags, 0, element, 2, 1,
                                                  o.list.get()),
              1u);
    EXPECT_EQ(o.Lines()[4], "READSCATTEREDSCRATCHREG (16) " + o.V(T(0, 0)) + " <- r1, " +
                                o.V(T(0, 0)) + ", " + imm(base0 + 4 * (8 + 2)) +
                                " {TempWrites(5), MrfSrc(3)}");
    // Outside the temporaries: 2 and nothing.
    o.Clear();
    EXPECT_EQ(o.cs->LoadIndirectSrcToTempRegister(g_cInitGen4LIRInstructionFlags, 0,
                                                  ir::In(1).token, 0, 0, o.list.get()),
              2u);
    EXPECT_EQ(o.Lines().size(), 0u);
}

TEST(CGen4ChannelSerialOperands, DestinationLoadsReadWhereStoresWrite)
{
    using csreg::D;
    using csreg::S;
    Operands o(EPixelShape::SIMD32);
    o.owner.IndexedOutput(4);
    // Every store's scratch write and the matching destination load's scratch read name the
    // same rows and (after the lane offsets) the same per-pixel offsets.
    struct Case
    {
        const char* name;
        ir::SDestination destination;
        unsigned int channel;
    } const cases[] = {
        {"array element", ir::DIndexed(1, 2), 1},
        {"array by register", ir::DIndexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 0), 2},
        {"array by array element", ir::DIndexed(1, 0).IndexedByElement(0, 3, 1), 3},
        {"indexed output", ir::DOut(4), 0},
        {"output by register", ir::DOut(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 6, 1), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CShaderInstruction in = ir::Mov(c.destination, ir::R(0)).Get();
        o.Clear();
        // Value and destination channel are the same here, because the load below takes only one
        // channel and the two must refer to the same component.
        ASSERT_EQ(o.Store(in, c.channel, c.channel), 1u);
        const Lines stored = o.Lines();
        o.Clear();
        ASSERT_EQ(o.cs->LoadDestinationRegister(g_cInitGen4LIRInstructionFlags, in, 0, c.channel,
                                                o.list.get()),
                  1u);
        const Lines loaded = o.Lines();
        // The rows (immediates) of the scratch messages of each, pass by pass.
        auto rows = [](const Lines& lines)
        {
            Lines found;
            for (const std::string& line : lines)
            {
                // The match covers reads and writes alike, and the row is the last immediate
                // before the braces: "..., #0x4C {MrfSrc(5)}" gives "#0x4C". Whole lines cannot be
                // compared, since a write names message register 5 and a read 3.
                if (line.find("SCRATCHREG") != std::string::npos)
                {
                    const size_t at = line.rfind("#0x");
                    found.push_back(line.substr(at, line.find(" {") - at));
                }
            }
            return found;
        };
        // Two passes give at least two scratch messages. Without this check, two empty lists would
        // also compare equal. The case indexed by an array element has more, as reading its index
        // is a scratch read as well, in the store and in the load.
        EXPECT_GE(rows(loaded).size(), 2u);
        EXPECT_EQ(rows(loaded), rows(stored));
    }
    // Plain registers copy back from the register itself; another file fails.
    o.Clear();
    // Output 2 is not reported as indexed and temporary 3 is a plain register, so both loads are
    // copies in the opposite direction of the matching store, one for each pass.
    EXPECT_EQ(o.cs->LoadDestinationRegister(g_cInitGen4LIRInstructionFlags,
                                            ir::Mov(ir::DR(3), ir::R(0)).Get(), 0, 2, o.list.get()),
              1u);
    EXPECT_EQ(o.cs->LoadDestinationRegister(g_cInitGen4LIRInstructionFlags,
                                            ir::Mov(ir::DOut(2), ir::R(0)).Get(), 0, 0,
                                            o.list.get()),
              1u);
    EXPECT_EQ(
        o.Lines(),
        (Lines{"COPYREG (16) " + o.V(D(0, 2, 0, 0)) + " <- " + o.V(csreg::Temporary(3, 2, 0, 0)),
               "COPYREG (16) " + o.V(D(0, 2, 1, 0)) + " <- " + o.V(csreg::Temporary(3, 2, 1, 0)),
               "COPYREG (16) " + o.V(D(0, 0, 0, 0)) + " <- " + o.V(csreg::Output(2, 0, 0, 0)),
               "COPYREG (16) " + o.V(D(0, 0, 1, 0)) + " <- " + o.V(csreg::Output(2, 0, 1, 0))}));
    EXPECT_EQ(
        o.cs->LoadDestinationRegister(g_cInitGen4LIRInstructionFlags,
                                      ir::CIns(SHADER_OPCODE_MOV)
                                          .D(ir::DRegister(SHADER_REGISTER_FILE_INPUT, 1, 0xF))
                                          .S(ir::R(0))
                                          .Get(),
                                      0, 0, o.list.get()),
        2u);
}
