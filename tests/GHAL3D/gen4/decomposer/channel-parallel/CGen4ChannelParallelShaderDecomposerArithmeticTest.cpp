// Tests of the arithmetic handlers of the channel-parallel decomposer: the sequences as LIR
// text, the meaning against the shader IR evaluator through the binder, and every allocation
// failure.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;
// All handlers share this signature, which lets one helper drive any of them. The results the
// tests rely on are 1 for success, 2 for an instruction the handler refuses and 8 for a failed
// allocation.
typedef RETVAL (CP::*Handler)(const CShaderInstruction&, CGen4LIRInstructionList*);

// A family-7 decomposer of vertex (execution size 8, one-part registers) or geometry (4,
// two-part registers) code over the binder's table; the geometry table has the scratch-source
// rows the arc functions need unless the test asks for fewer.
struct Arithmetic
{
    // The order of these members matters. The binder is built with the owner's address, and the
    // decomposer is then created from the global data, the owner and the binder's table. The
    // destructor deletes the decomposer first, and the members it was given go afterwards in
    // reverse order, so it never outlives them.
    gfxtest::FakeGhalInterface ghal;
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    CP* cp = nullptr;

    // Static because it runs in the constructor's initializer list, before the binder exists: it
    // must not depend on any member.
    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize,
                                                  unsigned int geometrySources)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        layout.geometrySources = geometrySources;
        return layout;
    }
    // Eleven geometry source rows are S(0, ·) to S(10, ·), and S(10, 0) is the last temporary an
    // arc function uses. The default is thus the smallest table on which every handler here works
    // at execution size 4; a test passes fewer to see the refusal.
    explicit Arithmetic(unsigned int executionSize = 8, unsigned int geometrySources = 11)
        : owner(executionSize), binder(Layout(executionSize, geometrySources), &owner)
    {
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, 7, 7}, executionSize, &owner,
                             binder.Table(), cp),
                  1u);
    }
    ~Arithmetic() { CP::Delete(cp); }
    Arithmetic(const Arithmetic&) = delete;
    Arithmetic& operator=(const Arithmetic&) = delete;

    const CGen4ChannelParallelShaderSymbolTable& t() const { return *binder.Table(); }
};

// The text with the table's registers put in: {S} S(0, 0), {D} and {D1} D(0, 0) and D(0, 1),
// {F} F(0), {P} the predicate flag, {Tn} temporary n.
std::string Named(std::string text, const CGen4ChannelParallelShaderSymbolTable& t)
{
    // The names carry both braces, so {S} cannot match inside {S1} and the order of the pairs does
    // not matter. {D1} is the second part of destination 0, while {DR1} is the first part of
    // destination 1. Braced text that is not listed, such as {Sat0}, {Inverse} or {gt}, stays as
    // it is and is compared as the dump's own text.
    const std::pair<std::string, unsigned int> names[] = {
        {"{S}", t.S(0, 0)},       {"{D}", t.D(0, 0)},       {"{D1}", t.D(0, 1)},
        {"{F}", t.F(0)},          {"{F1}", t.F(1)},         {"{DR1}", t.D(1, 0)},
        {"{P}", t.Predicate(0)},  {"{T1}", t.Temporary(1)}, {"{T2}", t.Temporary(2)},
        {"{T3}", t.Temporary(3)}, {"{T4}", t.Temporary(4)}, {"{S1}", t.S(1, 0)},
        {"{S2}", t.S(2, 0)},      {"{S3}", t.S(3, 0)},      {"{S1_1}", t.S(1, 1)},
        {"{S1_2}", t.S(1, 2)},    {"{S1_3}", t.S(1, 3)},    {"{DR1_1}", t.D(1, 1)},
        {"{D2}", t.D(0, 2)},      {"{D3}", t.D(0, 3)},      {"{S2_1}", t.S(2, 1)},
        {"{S4}", t.S(4, 0)},      {"{S5}", t.S(5, 0)},      {"{S6}", t.S(6, 0)},
        {"{S7}", t.S(7, 0)},      {"{S8}", t.S(8, 0)},      {"{S9}", t.S(9, 0)},
        {"{S10}", t.S(10, 0)},
    };
    for (const auto& name : names)
    {
        // Searching from the start again after each replacement ends, because what is put in is
        // digits only and can never form a name again. It also replaces a name that occurs several
        // times in a line, as {D} does in a join.
        for (size_t at = text.find(name.first); at != std::string::npos; at = text.find(name.first))
        {
            text.replace(at, name.first.size(), std::to_string(name.second));
        }
    }
    return text;
}

// The handler's output for the instruction (source temporary 2, destination temporary 1).
struct SDumpCase
{
    const char* name;
    unsigned int executionSize;
    CShaderInstruction instruction;
    // The expected dump, one string per instruction, with register names in place of numbers. The
    // numbers are put in only when the case runs, from the table built for its own execution size.
    std::vector<std::string> lines;
    // Workaround-table byte 19 bit 0x02: integer sources take their modifiers at the load.
    bool integerSourceWorkaround = false;
};

// Runs each case through the handler on a fresh decomposer and table and compares the whole list.
// An extra instruction, a lost one or two in another order fail just as a wrong operand does.
// Since this is a void helper, a failed ASSERT leaves only the helper, and the remaining cases of
// that call are skipped.
void ExpectDumps(const std::vector<SDumpCase>& cases,
                 Handler handler = &CP::DecomposeUnarySIMDInstruction)
{
    for (const SDumpCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Arithmetic a(c.executionSize);
        ASSERT_NE(a.cp, nullptr);
        // The byte is set after the decomposer was created and before the handler runs, so the
        // workaround case holds only if the table is consulted while decomposing and not
        // remembered at creation. A case without the flag passes false for the same bit.
        a.ghal.Set(CGen4ShaderDecomposer::kIntegerSourceWaByte,
                   CGen4ShaderDecomposer::kIntegerSourceWaMask, c.integerSourceWorkaround);
        lirtest::LIRList list;
        EXPECT_EQ((a.cp->*handler)(c.instruction, list.get()), 1u);
        std::vector<std::string> expected;
        for (const std::string& line : c.lines)
        {
            expected.push_back(Named(line, a.t()));
        }
        EXPECT_EQ(list.Lines(), expected);
    }
}

// One destination, one source and no predicate. A case that needs a predicate or more operands
// builds its instruction with the IR builder directly.
CShaderInstruction Unary(SHADER_OPCODE op, const ir::SDestination& d, const ir::SOperand& s)
{
    return ir::Op(op, {d}, {s}).Get();
}
} // namespace

// The pattern under test is load, optional preload, operation, store. The preload of the old
// destination appears when a partial mask or a predicate leaves some channels unwritten: the store
// copies the whole register back, so without the preload those channels would receive whatever the
// scratch register held. A whole, unpredicated write needs none.
TEST(CGen4ChannelParallelArithmetic, OneSourceSequences)
{
    const std::string load8 = "COPYREG (8) r{S} <- r{T2}";
    const std::string preload8 = "COPYREG (8) r{D} <- r{T1}";
    const std::string store8 = "COPYREG (8) r{T1} <- r{D}";
    const std::string load4 = "COPYREG (4) r{S} <- r{T2}";
    const std::string preload4 = "COPYREG (4) r{D} <- r{T1}";
    const std::string store4 = "COPYREG (4) r{T1} <- r{D}";
    // At execution size 4 a register has two parts. A math instruction writes both as one value,
    // so the parts are joined before a partial write, which would otherwise leave the unwritten
    // channels of that value undefined, and split again afterwards so that later instructions can
    // name them singly.
    const std::string join = "JOINREG (4) r[{D},{D1}] <- r{D}, r{D1}";
    const std::string split = "SPLITREG (4) r{D}, r{D1} <- r[{D},{D1}]";
    const ir::SOperand src = ir::R(2);
    // A swizzle holds two bits per channel, lowest channel first: 0x1B is 00 01 10 11, so x reads
    // 3, y reads 2, z reads 1 and w reads 0, printed .wzyx. The logarithm must not clamp before
    // its scaling: for 2.3 the base-two logarithm is about 1.20 and the natural one 0.83, but
    // clamping 1.20 to 1 first would give 0.69. The exponential may overwrite S(0, 0) without the
    // predicate because that register is only a copy of the source.
    ExpectDumps({
        // A plain whole move is one copy; saturate or a partial mask make it a move.
        {"move", 8, ir::Mov(ir::DR(1), src).Get(), {load8, "COPYREG (8) r{D} <- r{S}", store8}},
        {"saturated move",
         8,
         ir::Mov(ir::DR(1).Saturate(), src).Get(),
         {load8, "FMOV (8) r{D} <- r{S} {Sat0}", store8}},
        {"partial move",
         8,
         ir::Mov(ir::DR(1, 0x3), src).Get(),
         {load8, preload8, "FMOV (8) r{D}.xy <- r{S}", store8}},
        {"swizzled move",
         8,
         ir::Mov(ir::DR(1), src.Swizzle(0x1B)).Get(),
         {load8, "FMOV (8) r{D} <- r{S}.wzyx", store8}},
        {"negated move",
         8,
         ir::Mov(ir::DR(1), src.Neg()).Get(),
         {load8, "FMOV (8) r{D} <- -r{S}", store8}},
        // A predicated whole move takes no copy form.
        {"predicated move",
         8,
         ir::Mov(ir::DR(1), src).Predicate(ir::Pred(0).Y().Neg()).Get(),
         {load8, preload8, "COPYFLAG (8) f{F} <- f{P}",
          "FMOV (8) r{D} <- f{F}.yyyy, r{S} {Inverse}", store8}},
        // The natural exponential scales its loaded source in place, unpredicated.
        {"predicated exponential",
         8,
         ir::Op(SHADER_OPCODE_FEXP, {ir::DR(1)}, {src}).Predicate(ir::Pred(0)).Get(),
         {load8, preload8, "COPYFLAG (8) f{F} <- f{P}", "FMUL_I (8) r{S} <- r{S}, #0x3FB8AA3B",
          "FEXP2 (8) r{D} <- f{F}, r{S} {MrfSrc(1)}", store8}},
        // The natural logarithm saturates the scaled result only.
        {"saturated logarithm",
         8,
         Unary(SHADER_OPCODE_FLOG, ir::DR(1, 0x5).Saturate(), src),
         {load8, preload8, "FLOG2 (8) r{D}.xz <- r{S} {MrfSrc(1)}",
          "FMUL_I (8) r{D}.xz <- r{D}, #0x3F317218 {Sat0}", store8}},
        // The integer copy passes its source negate on.
        {"negated integer copy",
         8,
         Unary(SHADER_OPCODE_IMOV, ir::DR(1), src.Neg()),
         {load8, "MOV (8) r{D} <- -r{S}", store8}},
        {"integer copy",
         8,
         Unary(SHADER_OPCODE_IMOV, ir::DR(1), src),
         {load8, "MOV (8) r{D} <- r{S}", store8}},
        {"absolute swizzled cosine",
         8,
         Unary(SHADER_OPCODE_FCOS, ir::DR(1), src.Abs().Swizzle(0x1B)),
         {load8, "FCOS (8) r{D} <- |r{S}.wzyx| {MrfSrc(1)}", store8}},
        // Under the integer-source workaround the load negates, the conversion does not.
        {"integer source workaround",
         8,
         Unary(SHADER_OPCODE_ITOF, ir::DR(1), src.Neg()),
         {load8, "MOV (8) r{S} <- -r{S}", "ITOF (8) r{D} <- r{S}", store8},
         true},
        {"negated conversion",
         8,
         Unary(SHADER_OPCODE_ITOF, ir::DR(1), src.Neg()),
         {load8, "ITOF (8) r{D} <- -r{S}", store8}},
        {"not",
         8,
         Unary(SHADER_OPCODE_NOT, ir::DR(1), src),
         {load8, "NOT (8) r{D} <- r{S}", store8}},
        // Two-part registers: a partial math write joins the old value and splits the new.
        {"partial sine",
         4,
         Unary(SHADER_OPCODE_FSIN, ir::DR(1, 0x1), src),
         {load4, preload4, join, "FSIN (4) r[{D},{D1}].x <- r{S} {MrfSrc(2)}", split, store4}},
        {"whole sine",
         4,
         Unary(SHADER_OPCODE_FSIN, ir::DR(1), src),
         {load4, "FSIN (4) r[{D},{D1}] <- r{S} {MrfSrc(2)}", split, store4}},
        {"partial logarithm",
         4,
         Unary(SHADER_OPCODE_FLOG, ir::DR(1, 0x5).Saturate(), src),
         {load4, preload4, join, "FLOG2 (4) r[{D},{D1}].xz <- r{S} {MrfSrc(2)}", split,
          "FMUL_I (4) r{D}.xz <- r{D}, #0x3F317218 {Sat0}", store4}},
        // A non-math operation never joins or splits.
        {"partial conversion",
         4,
         Unary(SHADER_OPCODE_FTOU, ir::DR(1, 0x2), src),
         {load4, preload4, "FTOU (4) r{D}.y <- r{S}", store4}},
    });
}

// One opcode belongs to another handler and takes four sources, the other is a two-source
// operation given one source. Both go to the same list, which must still be empty at the end: not
// even a load may be appended before the opcode is known to be supported.
TEST(CGen4ChannelParallelArithmetic, OneSourceRefusesOtherOpcodesBeforeEmitting)
{
    Arithmetic a;
    ASSERT_NE(a.cp, nullptr);
    lirtest::LIRList list;
    const CShaderInstruction select =
        ir::Op(SHADER_OPCODE_FCMPSEL, {ir::DR(1)}, {ir::R(2), ir::R(3), ir::R(4), ir::R(5)}).Get();
    EXPECT_EQ(a.cp->DecomposeUnarySIMDInstruction(select, list.get()), 2u);
    EXPECT_EQ(a.cp->DecomposeUnarySIMDInstruction(Unary(SHADER_OPCODE_FADD, ir::DR(1), ir::R(2)),
                                                  list.get()),
              2u);
    EXPECT_EQ(list.size(), 0u);
}

namespace
{
// Copies the bits instead of casting a pointer, which would break the aliasing rules. It gives a
// float an exact pattern, such as the NaN below, that arithmetic would not reliably produce.
float Bits(uint32_t bits)
{
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Vertex h's state: temporary 2 holds the edge values (signed zeros, infinities, NaN, values
// below and above 1 and negative ones), temporary 3 integer words, every other temporary its
// own values; the predicate differs per vertex.
gfxtest::CShaderEvaluator EdgeState(unsigned int h)
{
    using gfxtest::SEvalVec4;
    gfxtest::CShaderEvaluator v;
    // Gives every channel of every temporary and vertex its own value: temporary 4 of vertex 1 has
    // b = 40 + 100 and holds 140.25, 141.5, 142.75 and 143.125. A handler that reads the wrong
    // register, channel or vertex then gives a visibly different number. The assignments after the
    // loop replace temporaries 2, 3 and 6, so they have to come after it.
    for (unsigned int n = 0; n < 8; ++n)
    {
        const float b = float(10 * n + 100 * h);
        v.SetTemporary(n, SEvalVec4::Floats(b + 0.25f, b + 1.5f, b + 2.75f, b + 3.125f));
    }
    const float inf = std::numeric_limits<float>::infinity();
    v.SetTemporary(2, h == 0 ? SEvalVec4::Floats(-0.0f, inf, Bits(0x7FC00000), 2.5f)
                             : SEvalVec4::Floats(-inf, 0.0f, -1.75f, 0.375f));
    // The words sit at the limits of the conversions and multiplies. INT32_MIN is its own negation
    // in 32 bits, and 16777217 is 2^24 + 1, which a float cannot hold, so converting it has to
    // round.
    v.SetTemporary(3, h == 0 ? SEvalVec4::Ints(-7, INT32_MIN, 5, -1)
                             : SEvalVec4::Ints(0, INT32_MAX, 123456789, 16777217));
    // Ties for the clamp: x and y equal the lower bound .x, z the upper bound .z.
    v.SetTemporary(6, h == 0 ? SEvalVec4::Floats(0.5f, 0.5f, 2.0f, -1.0f)
                             : SEvalVec4::Floats(-3.0f, -3.0f, 4.5f, 7.0f));
    // Vertex 0 has x and z set, vertex 1 y and z. Channel z is therefore set in both, w is clear
    // in both, and x and y differ between the vertices, which shows up a predicate taken from the
    // wrong vertex.
    v.SetPredicate(h == 0 ? SEvalVec4::Ints(-1, 0, -1, 0) : SEvalVec4::Ints(0, -1, -1, 0));
    return v;
}

// Within a relative `tolerance` (an absolute one near zero), NaN matching NaN.
bool Near(const gfxtest::SEvalVec4& x, const gfxtest::SEvalVec4& y, float tolerance)
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        const float p = x.F(c);
        const float q = y.F(c);
        // The equality test comes first for equal infinities, whose difference is NaN and would
        // fail the tolerance test. It also takes 0.0 and -0.0 as the same. The tolerance grows
        // with the expected value: at 1e-6, an expected 100 allows a difference of 1e-4, while an
        // expected 0.01 still allows 1e-6.
        const bool same = (std::isnan(p) && std::isnan(q)) || p == q ||
                          std::fabs(p - q) <= tolerance * std::fmax(1.0f, std::fabs(q));
        if (!same)
        {
            return false;
        }
    }
    return true;
}

// The handler's LIR run from every vertex's state against the IR evaluator's run of the
// instruction: every temporary of every vertex, bit for bit (or Near within `tolerance` when
// `near`).
void ExpectMeaning(unsigned int executionSize, const CShaderInstruction& instruction,
                   Handler handler, bool near = false, float tolerance = 1e-6f)
{
    Arithmetic a(executionSize);
    ASSERT_NE(a.cp, nullptr);
    // The handler appends to the list inside this object and Build then turns the list into the
    // graph that is run. Build must therefore follow the handler, and its own result is checked
    // before the graph is used.
    lirtest::BuiltGraph b;
    ASSERT_EQ((a.cp->*handler)(instruction, b.list.get()), 1u);
    b.Build();
    ASSERT_EQ(b.result, 1u);
    std::vector<gfxtest::CShaderEvaluator> states;
    const unsigned int vertices = a.binder.Vertices();
    for (unsigned int h = 0; h < vertices; ++h)
    {
        states.push_back(EdgeState(h));
    }
    lirtest::CLIREvaluator e(executionSize);
    // Two state pointers are handed over in either case. When the layout has a single vertex,
    // states[vertices - 1] is states[0] and both pointers name the same state.
    a.binder.Bind({&states[0], &states[vertices - 1]}, e);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
    for (unsigned int h = 0; h < vertices; ++h)
    {
        SCOPED_TRACE(h);
        const gfxtest::SEvalResult ir = states[h].Run({instruction});
        ASSERT_TRUE(ir.ok) << ir.error;
        // All eight temporaries are compared, not just the destination, so a handler that writes a
        // neighbouring register or spoils its source is caught too.
        for (unsigned int n = 0; n < 8; ++n)
        {
            if (near)
            {
                EXPECT_TRUE(Near(a.binder.Temporary(e, n, h), ir.Temporary(n), tolerance))
                    << "r" << n << ": " << a.binder.Temporary(e, n, h) << " against "
                    << ir.Temporary(n) << "\n"
                    << lirtest::DumpList(*b.list.get());
            }
            else
            {
                // An exact comparison: this branch is for operations where both evaluators must
                // arrive at the same bits, edge values included.
                EXPECT_EQ(a.binder.Temporary(e, n, h), ir.Temporary(n))
                    << "r" << n << "\n"
                    << lirtest::DumpList(*b.list.get());
            }
        }
    }
}

// A destination form of the meaning tables: the destination, and the predicate (none, or
// predicate register 0 as it stands or inverted through the replicated .z).
struct SForm
{
    const char* name;
    ir::SDestination destination;
    bool predicated;
    bool inverse;

    // Changes the instruction passed in, so it has to be called before Get takes the finished
    // instruction from the builder. Channel z of the predicate is set in both vertices of
    // EdgeState; its inverse therefore enables no channel, and the inverse form checks that the
    // whole old destination survives.
    void Predicate(ir::CIns& instruction) const
    {
        if (predicated)
        {
            instruction.Predicate(inverse ? ir::Pred(0).Z().Neg() : ir::Pred(0));
        }
    }
};

// Whole; partial and saturated; predicated and saturated; inversely predicated and partial.
const std::vector<SForm>& Forms()
{
    // Built once, on the first call, and handed out by const reference. A test that wants further
    // forms copies the vector first. Mask 0xD is 1101 in binary and writes x, z and w; 0x6 writes
    // y and z.
    static const std::vector<SForm> forms = {
        {"whole", ir::DR(1), false, false},
        {"partial saturated", ir::DR(1, 0xD).Saturate(), false, false},
        {"predicated saturated", ir::DR(1).Saturate(), true, false},
        {"inversely predicated partial", ir::DR(1, 0x6), true, true},
    };
    return forms;
}
} // namespace

// Runs 13 float opcodes and 4 word opcodes over nine forms at both execution sizes, 306
// combinations, each compared bit for bit. The exact comparison holds even for sine, logarithm and
// square root, so the LIR evaluator and the IR evaluator must compute these functions alike.
TEST(CGen4ChannelParallelArithmetic, OneSourceKeepsTheIRMeaning)
{
    const SHADER_OPCODE floats[] = {
        SHADER_OPCODE_MOV,  SHADER_OPCODE_FCOS,  SHADER_OPCODE_FEXP2, SHADER_OPCODE_FEXP,
        SHADER_OPCODE_FFRC, SHADER_OPCODE_FLOG2, SHADER_OPCODE_FLOG,  SHADER_OPCODE_FRCP,
        SHADER_OPCODE_FRSQ, SHADER_OPCODE_FSIN,  SHADER_OPCODE_FSQRT, SHADER_OPCODE_FTOI,
        SHADER_OPCODE_FTOU,
    };
    // These opcodes treat their source as bits or integers, so they read the integer words of
    // temporary 3, while the float opcodes read the edge floats of temporary 2.
    const SHADER_OPCODE words[] = {SHADER_OPCODE_IMOV, SHADER_OPCODE_ITOF, SHADER_OPCODE_UTOF,
                                   SHADER_OPCODE_NOT};
    struct Form
    {
        const char* name;
        ir::SDestination destination;
        bool negate;
        bool absolute;
        // Two bits per channel from x upwards: 0xE4 is the identity, 0x4E is .zwxy, 0xB1 is .yxwz
        // and 0x93 is .wxyz.
        uint32_t swizzle;
        bool predicated;
        bool inverse;
    } const forms[] = {
        {"whole", ir::DR(1), false, false, 0xE4, false, false},
        {"partial swizzled", ir::DR(1, 0x9), false, false, 0x1B, false, false},
        {"negated", ir::DR(1), true, false, 0xE4, false, false},
        {"absolute", ir::DR(1, 0x7), false, true, 0xE4, false, false},
        {"negated absolute", ir::DR(1), true, true, 0x4E, false, false},
        {"saturated", ir::DR(1).Saturate(), false, false, 0xE4, false, false},
        {"saturated negated partial", ir::DR(1, 0x6).Saturate(), true, false, 0xB1, false, false},
        {"predicated", ir::DR(1), false, false, 0xE4, true, false},
        {"inversely predicated partial", ir::DR(1, 0xB), false, false, 0x93, true, true},
    };
    for (unsigned int executionSize : {8u, 4u})
    {
        for (const Form& f : forms)
        {
            // Builds the instruction from the current form for one opcode and source register. The
            // trace names form, opcode and size because the same lines run for hundreds of
            // combinations.
            auto check = [&](SHADER_OPCODE op, uint32_t reg)
            {
                SCOPED_TRACE(testing::Message()
                             << f.name << " opcode " << op << " at " << executionSize);
                ir::SOperand source = ir::R(reg).Swizzle(f.swizzle);
                if (f.negate)
                {
                    source = source.Neg();
                }
                if (f.absolute)
                {
                    source = source.Abs();
                }
                ir::CIns instruction = ir::Op(op, {f.destination}, {source});
                if (f.predicated)
                {
                    // A predicate swizzle is the identity or a replicated channel: the
                    // channel-parallel predicate has no other form.
                    const ir::SOperand p = f.inverse ? ir::Pred(0).Y() : ir::Pred(0);
                    // Inverted .y splits the vertices: y is clear in vertex 0, which therefore
                    // writes, and set in vertex 1, which must keep its old destination. One run
                    // thus covers both outcomes.
                    instruction.Predicate(f.inverse ? p.Neg() : p);
                }
                ExpectMeaning(executionSize, instruction.Get(), &CP::DecomposeUnarySIMDInstruction);
            };
            for (SHADER_OPCODE op : floats)
            {
                check(op, 2);
            }
            for (SHADER_OPCODE op : words)
            {
                check(op, 3);
            }
        }
    }
}

// Checks that running out of memory at any point yields 8 and leaves a clean beginning of the
// normal sequence. The cases reach from a plain copy to predicated, partial and two-part forms,
// whose joins, splits, flag copies and extra moves each give further places at which an append can
// fail.
TEST(CGen4ChannelParallelArithmetic, EveryAllocationFailureGivesEightAndKeepsWhatWasAppended)
{
    const Handler unary = &CP::DecomposeUnarySIMDInstruction;
    struct Case
    {
        unsigned int executionSize;
        CShaderInstruction instruction;
        Handler handler;
    } const cases[] = {
        {8, ir::Mov(ir::DR(1), ir::R(2)).Get(), unary},
        {8, ir::Op(SHADER_OPCODE_FEXP, {ir::DR(1)}, {ir::R(2)}).Predicate(ir::Pred(0)).Get(),
         unary},
        {4, Unary(SHADER_OPCODE_FLOG, ir::DR(1, 0x5).Saturate(), ir::R(2)), unary},
        {4, Unary(SHADER_OPCODE_FSIN, ir::DR(1, 0x1), ir::R(2)), unary},
        {8,
         ir::Op(SHADER_OPCODE_MOVSWZ, {ir::DR(1, 0xB)}, {ir::R(2), ir::R(3), ir::R(4), ir::R(5)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeMOVSWZInstruction},
        {8,
         ir::Op(SHADER_OPCODE_FLERP, {ir::DR(1, 0x3)}, {ir::R(2), ir::R(3), ir::R(4)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeFLERPInstruction},
        {8, ir::Op(SHADER_OPCODE_FSGN, {ir::DR(1, 0x3)}, {ir::R(2)}).Predicate(ir::Pred(0)).Get(),
         &CP::DecomposeFSGNInstruction},
        {8,
         ir::Op(SHADER_OPCODE_CLAMP, {ir::DR(1, 0x3)}, {ir::R(2), ir::R(3), ir::R(4)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeCLAMPInstruction},
        {8,
         ir::CIns(SHADER_OPCODE_MOVCND)
             .D(ir::DR(1, 0x3))
             .S(ir::R(2))
             .S(ir::R(3))
             .S(ir::R(4))
             .Cond(SHADER_CONDITIONAL(2))
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeMOVCNDInstruction},
        {8,
         ir::Op(SHADER_OPCODE_FRNDU, {ir::DR(1, 0x3).Saturate()}, {ir::R(2)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeFRNDInstruction},
        {4,
         ir::Op(SHADER_OPCODE_FSINCOS2, {ir::DR(1, 0x3), ir::DR(3)}, {ir::R(2)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeUnaryTwoLValueInstruction},
        {4,
         ir::Op(SHADER_OPCODE_IDIV, {ir::DR(1, 0x3), ir::DR(3, 0x1)}, {ir::R(2), ir::R(4)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeBinaryTwoLValueInstruction},
        {8,
         ir::Op(SHADER_OPCODE_UMUL, {ir::DR(1, 0x3), ir::DR(1, 0xC)}, {ir::R(2), ir::R(4)}).Get(),
         &CP::DecomposeBinaryTwoLValueInstruction},
        {4,
         ir::Op(SHADER_OPCODE_FASIN, {ir::DR(1, 0x3).Saturate()}, {ir::R(2)})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeInvTrigSIMDInstruction},
        {8, Unary(SHADER_OPCODE_FATAN, ir::DR(1), ir::R(2)), &CP::DecomposeInvTrigSIMDInstruction},
        {4,
         ir::Op(SHADER_OPCODE_FSINCOS, {ir::DR(1, 0x7)}, {ir::R(2).X()})
             .Predicate(ir::Pred(0))
             .Get(),
         &CP::DecomposeFSINCOSInstruction},
        {4, ir::Op(SHADER_OPCODE_FTAN, {ir::DR(1, 0x5)}, {ir::R(2)}).Predicate(ir::Pred(0)).Get(),
         &CP::DecomposeUnaryFTANInstruction},
    };
    for (const Case& c : cases)
    {
        // The reference: the same instruction decomposed once with nothing failing. The block ends
        // that decomposer before the failing runs start, and as each run builds its table from the
        // same layout, its register numbers can be compared as text.
        std::vector<std::string> complete;
        {
            Arithmetic a(c.executionSize);
            ASSERT_NE(a.cp, nullptr);
            lirtest::LIRList list;
            ASSERT_EQ((a.cp->*c.handler)(c.instruction, list.get()), 1u);
            complete = list.Lines();
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Arithmetic a(c.executionSize);
                ASSERT_NE(a.cp, nullptr);
                lirtest::LIRList list;
                // Armed only after the decomposer and the list exist, and disarmed right after the
                // handler returns. The setup and the checks allocate as well, and a failure
                // landing there would say nothing about the handler.
                p.Arm();
                const RETVAL result = (a.cp->*c.handler)(c.instruction, list.get());
                const bool failed = p.Disarm();
                // Disarm tells whether the planned failure was really reached. If it was not, the
                // handler asked for fewer allocations than that and has to succeed as usual.
                EXPECT_EQ(result, failed ? 8u : 1u);
                // What was appended before the failure stays, in order.
                const std::vector<std::string> lines = list.Lines();
                // Has to stop the run when it fails: the equal call below walks as many entries of
                // the complete list as there are lines, and would read past its end if there were
                // more.
                ASSERT_LE(lines.size(), complete.size());
                EXPECT_TRUE(std::equal(lines.begin(), lines.end(), complete.begin()));
                if (failed)
                {
                    // A failing run must be shorter than the complete one. For the plain move,
                    // which takes three instructions (load, copy, store), at most two may be left
                    // in the list.
                    EXPECT_LT(lines.size(), complete.size());
                }
            });
    }
}

// Source n of the swizzled move supplies channel n only. Mask 0x5 writes x and z, so sources 0 and
// 2 are loaded and sources 1 and 3 are not. In the first interpolation c is already negated, so
// subtracting it cancels the sign and the add takes it plain. Clamping the subtraction would be
// wrong: with a = 0.5, b = 0 and c = 1 the difference is -1 and the result 0.5, but a difference
// clamped to 0 would give 1.
TEST(CGen4ChannelParallelArithmetic, SwizzledMoveAndInterpolationSequences)
{
    // Only the sources of written channels are loaded; one move per channel.
    ExpectDumps(
        {
            {"swizzled move .xz",
             8,
             ir::Op(SHADER_OPCODE_MOVSWZ, {ir::DR(1, 0x5).Saturate()},
                    {ir::R(2).Neg(), ir::R(3), ir::R(4).Swizzle(0x1B), ir::R(3)})
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{S2} <- r{T4}",
              "COPYREG (8) r{D} <- r{T1}", "FMOV (8) r{D}.x <- -r{S} {Sat0}",
              "FMOV (8) r{D}.z <- r{S2}.wzyx {Sat0}", "COPYREG (8) r{T1} <- r{D}"}},
            {"predicated swizzled move .y",
             4,
             ir::Op(SHADER_OPCODE_MOVSWZ, {ir::DR(1, 0x2)},
                    {ir::R(2), ir::R(3), ir::R(4), ir::R(3)})
                 .Predicate(ir::Pred(0).Neg())
                 .Get(),
             {"COPYREG (4) r{S1} <- r{T3}", "COPYREG (4) r{D} <- r{T1}",
              "COPYFLAG (4) f{F} <- f{P}", "FMOV (4) r{D}.y <- f{F}, r{S1} {Inverse}",
              "COPYREG (4) r{T1} <- r{D}"}},
        },
        &CP::DecomposeMOVSWZInstruction);
    // (b - c) x a + c: the subtraction negates c, the multiply-add saturates.
    ExpectDumps(
        {
            {"interpolation",
             8,
             ir::Op(SHADER_OPCODE_FLERP, {ir::DR(1).Saturate()},
                    {ir::R(2).Abs(), ir::R(3).Swizzle(0x1B), ir::R(4).Neg()})
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{S1} <- r{T3}",
              "COPYREG (8) r{S2} <- r{T4}", "FADD (8) r{D} <- r{S1}.wzyx, r{S2}",
              "FMAD (8) r{D} <- r{D}, |r{S}|, -r{S2} {Sat0}", "COPYREG (8) r{T1} <- r{D}"}},
            {"predicated interpolation",
             8,
             ir::Op(SHADER_OPCODE_FLERP, {ir::DR(1, 0x3)}, {ir::R(2), ir::R(3), ir::R(4)})
                 .Predicate(ir::Pred(0).X())
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{S1} <- r{T3}",
              "COPYREG (8) r{S2} <- r{T4}", "COPYREG (8) r{D} <- r{T1}",
              "COPYFLAG (8) f{F} <- f{P}", "FADD (8) r{D}.xy <- f{F}.xxxx, r{S1}, -r{S2}",
              "FMAD (8) r{D}.xy <- f{F}.xxxx, r{D}, r{S}, r{S2}", "COPYREG (8) r{T1} <- r{D}"}},
        },
        &CP::DecomposeFLERPInstruction);
}

// The moves are compared bit for bit and the interpolation within the default tolerance. The
// interpolation reads temporaries 4, 5 and 6, which hold no infinity or NaN in either vertex.
TEST(CGen4ChannelParallelArithmetic, SwizzledMoveAndInterpolationKeepTheIRMeaning)
{
    struct Form
    {
        const char* name;
        ir::SDestination destination;
        bool predicated;
        bool inverse;
    } const forms[] = {
        {"whole", ir::DR(1), false, false},
        {"partial saturated", ir::DR(1, 0xD).Saturate(), false, false},
        {"predicated", ir::DR(1), true, false},
        {"inversely predicated partial", ir::DR(1, 0x6), true, true},
    };
    for (unsigned int executionSize : {8u, 4u})
    {
        for (const Form& f : forms)
        {
            SCOPED_TRACE(testing::Message() << f.name << " at " << executionSize);
            const ir::SOperand p = f.inverse ? ir::Pred(0).Z().Neg() : ir::Pred(0);
            // The edge values of temporary 2 and integer words of 3 pass through the moves.
            ir::CIns swizzle(SHADER_OPCODE_MOVSWZ);
            // Channel n takes channel n of source n after its swizzle. For vertex 0, written
            // whole: x is the negated -0.0, so 0.0; y reads .z of temporary 3, the word 5; z reads
            // .x of temporary 2 as an absolute value, again 0.0; w is 53.125 from temporary 5.
            swizzle.D(f.destination)
                .S(ir::R(2).Neg())
                .S(ir::R(3).Swizzle(0x1B))
                .S(ir::R(2).Abs().Swizzle(0x4E))
                .S(ir::R(5));
            // Interpolation of finite values only: the two forms round differently.
            ir::CIns lerp = ir::Op(SHADER_OPCODE_FLERP, {f.destination},
                                   {ir::R(4).Swizzle(0x93), ir::R(5).Neg(), ir::R(6).Abs()});
            if (f.predicated)
            {
                swizzle.Predicate(p);
                lerp.Predicate(p);
            }
            ExpectMeaning(executionSize, swizzle.Get(), &CP::DecomposeMOVSWZInstruction);
            ExpectMeaning(executionSize, lerp.Get(), &CP::DecomposeFLERPInstruction, true);
        }
    }
}

// The sign uses F(1) for its compares, which leaves F(0) to the instruction's predicate;
// predicated, it builds the result in S(1, 0) and moves it once. A NaN passes neither compare and
// keeps the initial zero. The clamp's second compare reads the first select's result. The
// predicated conditional move compares into F(0), so the flag copy into F(0) must wait until the
// select has used it.
TEST(CGen4ChannelParallelArithmetic, SignClampAndConditionalMoveSequences)
{
    const std::string load8 = "COPYREG (8) r{S} <- r{T2}";
    const std::string store8 = "COPYREG (8) r{T1} <- r{D}";
    // Zero, then one above zero and minus one below; saturated, minus one is zero.
    ExpectDumps(
        {
            {"sign",
             8,
             Unary(SHADER_OPCODE_FSGN, ir::DR(1), ir::R(2).Neg()),
             {load8, "MOV_I (8) r{D} <- #0x0", "FCMP_I (8) f{F1} <- -r{S}, #0x0 {gt}",
              "MOV_I (8) r{D} <- f{F1}, #0x3F800000", "FCMP_I (8) f{F1} <- -r{S}, #0x0 {lt}",
              "MOV_I (8) r{D} <- f{F1}, #0xBF800000", store8}},
            {"predicated saturated sign",
             8,
             ir::Op(SHADER_OPCODE_FSGN, {ir::DR(1, 0x3).Saturate()}, {ir::R(2)})
                 .Predicate(ir::Pred(0).W())
                 .Get(),
             {load8, "COPYREG (8) r{D} <- r{T1}", "COPYFLAG (8) f{F} <- f{P}",
              "MOV_I (8) r{S1}.xy <- #0x0", "FCMP_I (8) f{F1} <- r{S}, #0x0 {gt}",
              "MOV_I (8) r{S1}.xy <- f{F1}, #0x3F800000", "FCMP_I (8) f{F1} <- r{S}, #0x0 {lt}",
              "MOV_I (8) r{S1}.xy <- f{F1}, #0x0", "FMOV (8) r{D}.xy <- f{F}.wwww, r{S1}", store8}},
        },
        &CP::DecomposeFSGNInstruction);
    // a wins a tie at the first compare (greater or equal), c at the second (less).
    ExpectDumps(
        {
            {"clamp",
             8,
             ir::Op(SHADER_OPCODE_CLAMP, {ir::DR(1).Saturate()},
                    {ir::R(2).Abs(), ir::R(3).Neg(), ir::R(4).Swizzle(0x1B)})
                 .Get(),
             {load8, "COPYREG (8) r{S1} <- r{T3}", "COPYREG (8) r{S2} <- r{T4}",
              "FCMP (8) f{F1} <- |r{S}|, -r{S1} {ge}",
              "FSEL (8) r{D} <- f{F1}, |r{S}|, -r{S1} {Sat0}",
              "FCMP (8) f{F1} <- r{D}, r{S2}.wzyx {lt}",
              "FSEL (8) r{D} <- f{F1}, r{D}, r{S2}.wzyx {Sat0}", store8}},
        },
        &CP::DecomposeCLAMPInstruction);
    // The bits of source 0 against zero, then the select; predicated, into D(1, 0) first.
    ExpectDumps(
        {
            {"conditional move where zero",
             8,
             ir::CIns(SHADER_OPCODE_MOVCND)
                 .D(ir::DR(1))
                 .S(ir::R(2))
                 .S(ir::R(3))
                 .S(ir::R(4).Neg())
                 .Cond(SHADER_CONDITIONAL(1))
                 .Get(),
             {load8, "COPYREG (8) r{S1} <- r{T3}", "COPYREG (8) r{S2} <- r{T4}",
              "ICMP_I (8) f{F} <- r{S}, #0x0 {ne}",
              "FSEL (8) r{D} <- f{F}, r{S1}, -r{S2} {Inverse}", store8}},
            {"predicated conditional move where not zero",
             8,
             ir::CIns(SHADER_OPCODE_MOVCND)
                 .D(ir::DR(1, 0x4))
                 .S(ir::R(2))
                 .S(ir::R(3))
                 .S(ir::R(4))
                 .Cond(SHADER_CONDITIONAL(2))
                 .Predicate(ir::Pred(0))
                 .Get(),
             {load8, "COPYREG (8) r{S1} <- r{T3}", "COPYREG (8) r{S2} <- r{T4}",
              "COPYREG (8) r{D} <- r{T1}", "ICMP_I (8) f{F} <- r{S}, #0x0 {ne}",
              "FSEL (8) r{DR1}.z <- f{F}, r{S1}, r{S2}", "COPYFLAG (8) f{F} <- f{P}",
              "FMOV (8) r{D}.z <- f{F}, r{DR1}", store8}},
        },
        &CP::DecomposeMOVCNDInstruction);
}

// Unlike an unsupported opcode in the other handlers, an unsupported conditional is found only
// after the three sources were loaded. The result is 2 and the three loads stay in the list, so a
// caller cannot take a refusal here to mean an untouched list.
TEST(CGen4ChannelParallelArithmetic, ConditionalMoveRefusesOtherConditionalsAfterTheLoads)
{
    for (unsigned int conditional : {0u, 3u})
    {
        Arithmetic a;
        ASSERT_NE(a.cp, nullptr);
        lirtest::LIRList list;
        const CShaderInstruction move = ir::CIns(SHADER_OPCODE_MOVCND)
                                            .D(ir::DR(1))
                                            .S(ir::R(2))
                                            .S(ir::R(3))
                                            .S(ir::R(4))
                                            .Cond(SHADER_CONDITIONAL(conditional))
                                            .Get();
        EXPECT_EQ(a.cp->DecomposeMOVCNDInstruction(move, list.get()), 2u);
        EXPECT_EQ(list.size(), 3u);
    }
}

TEST(CGen4ChannelParallelArithmetic, SignClampAndConditionalMoveKeepTheIRMeaning)
{
    const std::vector<SForm>& forms = Forms();
    for (unsigned int executionSize : {8u, 4u})
    {
        for (const SForm& f : forms)
        {
            SCOPED_TRACE(testing::Message() << f.name << " at " << executionSize);
            // Pairs each instruction with its handler, since three handlers share the forms. The
            // predicate is not set yet; the loop at the end adds it from the current form.
            std::vector<std::pair<ir::CIns, Handler>> cases;
            // The sign of the edge values: signed zeros, infinities, NaN.
            for (const ir::SOperand& s : {ir::R(2), ir::R(2).Neg().Swizzle(0x1B), ir::R(2).Abs()})
            {
                cases.push_back({ir::Op(SHADER_OPCODE_FSGN, {f.destination}, {s}),
                                 &CP::DecomposeFSGNInstruction});
            }
            // Clamps with ties, crossed bounds and modifiers.
            cases.push_back({ir::Op(SHADER_OPCODE_CLAMP, {f.destination},
                                    {ir::R(6), ir::R(6).X(), ir::R(6).Z()}),
                             &CP::DecomposeCLAMPInstruction});
            // In vertex 0 the lower bound is -1 and every value to clamp lies near -40, so the
            // lower bound is the result in each channel. In the clamp before this one the bounds
            // come from the clamped register itself: vertex 0 has 0.5 to 2.0, where w = -1.0 rises
            // to 0.5 and the other channels already equal a bound.
            cases.push_back({ir::Op(SHADER_OPCODE_CLAMP, {f.destination},
                                    {ir::R(4).Neg(), ir::R(6).W(), ir::R(5).Abs().Swizzle(0x1B)}),
                             &CP::DecomposeCLAMPInstruction});
            // Conditional moves on the bits of the edge values (-0.0 is not zero).
            for (unsigned int conditional : {1u, 2u})
            {
                // Reading temporary 2 through .zwxy, only w of vertex 1 is all zero bits, as it
                // holds 0.0. With conditional 1 that channel takes -143.125 from the negated
                // temporary 4 and every other one takes the swizzled temporary 5; conditional 2
                // swaps the two choices. The -0.0 in vertex 0 has its sign bit set and counts as
                // not zero.
                ir::CIns move(SHADER_OPCODE_MOVCND);
                move.D(f.destination)
                    .S(ir::R(2).Swizzle(0x4E))
                    .S(ir::R(4).Neg())
                    .S(ir::R(5).Swizzle(0x1B))
                    .Cond(SHADER_CONDITIONAL(conditional));
                cases.push_back({move, &CP::DecomposeMOVCNDInstruction});
            }
            for (auto& c : cases)
            {
                // Applied by reference to the stored builder, then finished by Get in the next
                // line. The cases are rebuilt for each form, so a predicate never carries over to
                // the next one.
                f.Predicate(c.first);
                ExpectMeaning(executionSize, c.first.Get(), c.second);
            }
        }
    }
}

TEST(CGen4ChannelParallelArithmetic, RoundingSequences)
{
    const std::string load8 = "COPYREG (8) r{S} <- r{T2}";
    const std::string store8 = "COPYREG (8) r{T1} <- r{D}";
    // Rounding down saturates on the rounding, with nothing after it; the other roundings add
    // the increment where F(1) is set and, saturated, 0.0 where it is clear.
    ExpectDumps(
        {
            {"saturated round down",
             8,
             Unary(SHADER_OPCODE_FRNDD, ir::DR(1).Saturate(), ir::R(2).Neg()),
             {load8, "FRNDD (8) f{F1}, r{D} <- -r{S} {Sat0}", store8}},
            {"saturated round to even",
             8,
             Unary(SHADER_OPCODE_FRNDE, ir::DR(1).Saturate(), ir::R(2)),
             {load8, "FRNDE (8) f{F1}, r{D} <- r{S}",
              "FADD_I (8) r{D} <- f{F1}, r{D}, #0x3F800000 {Sat0}",
              "FADD_I (8) r{D} <- f{F1}, r{D}, #0x0 {Sat0, Inverse}", store8}},
            {"round up",
             8,
             Unary(SHADER_OPCODE_FRNDU, ir::DR(1), ir::R(2).Abs().Swizzle(0x1B)),
             {load8, "FRNDU (8) f{F1}, r{D} <- |r{S}.wzyx|",
              "FADD_I (8) r{D} <- f{F1}, r{D}, #0x3F800000", store8}},
            {"predicated partial round toward zero",
             8,
             ir::Op(SHADER_OPCODE_FRNDZ, {ir::DR(1, 0x6)}, {ir::R(2)})
                 .Predicate(ir::Pred(0).Z().Neg())
                 .Get(),
             {load8, "COPYREG (8) r{D} <- r{T1}", "COPYFLAG (8) f{F} <- f{P}",
              "FRNDZ (8) f{F1}, r{S1}.yz <- r{S}",
              "FADD_I (8) r{S1}.yz <- f{F1}, r{S1}, #0x3F800000",
              "FMOV (8) r{D}.yz <- f{F}.zzzz, r{S1} {Inverse}", store8}},
        },
        &CP::DecomposeFRNDInstruction);
}

// Partial precision goes to the compares, the selects and the rounding, and neither to the
// moves (the sign's immediates, the predicated move of the result into D(0, 0)) nor to the
// rounding's increments.
TEST(CGen4ChannelParallelArithmetic, TheFinalMoveUnderThePredicateHasNoPartialPrecision)
{
    struct SCase
    {
        const char* name;
        ir::CIns instruction;
        Handler handler;
        // An entry is the opcode's text, followed by " pp" if the instruction carries partial
        // precision. In the conditional move the flag copy comes after the select, so it is one of
        // the listed instructions there, not part of what precedes them.
        std::vector<std::string> opcodes; // the instructions after the loads and the flag copy
    };
    const ir::SOperand p = ir::Pred(0).Y();
    const SCase cases[] = {
        {"clamp",
         ir::Op(SHADER_OPCODE_CLAMP, {ir::DR(1, 0x7)}, {ir::R(2), ir::R(3), ir::R(4)}),
         &CP::DecomposeCLAMPInstruction,
         {"FCMP pp", "FSEL pp", "FCMP pp", "FSEL pp", "FMOV"}},
        {"sign",
         ir::Op(SHADER_OPCODE_FSGN, {ir::DR(1)}, {ir::R(2)}),
         &CP::DecomposeFSGNInstruction,
         {"MOV_I", "FCMP_I pp", "MOV_I", "FCMP_I pp", "MOV_I", "FMOV"}},
        {"round up",
         ir::Op(SHADER_OPCODE_FRNDU, {ir::DR(1).Saturate()}, {ir::R(2)}),
         &CP::DecomposeFRNDInstruction,
         {"FRNDU pp", "FADD_I", "FADD_I", "FMOV"}},
        {"conditional move",
         ir::CIns(SHADER_OPCODE_MOVCND)
             .D(ir::DR(1))
             .S(ir::R(2))
             .S(ir::R(3))
             .S(ir::R(4))
             .Cond(SHADER_CONDITIONAL(2)),
         &CP::DecomposeMOVCNDInstruction,
         {"ICMP_I pp", "FSEL pp", "COPYFLAG", "FMOV"}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Arithmetic a;
        ASSERT_NE(a.cp, nullptr);
        ir::CIns instruction = c.instruction;
        // Predicate and partial precision are added to every case here, on a copy, since the table
        // is const. The predicate is what brings in the final move whose precision is being
        // checked.
        instruction.Predicate(p).PartialPrecision();
        lirtest::LIRList list;
        ASSERT_EQ((a.cp->*c.handler)(instruction.Get(), list.get()), 1u);
        // The instructions before the store, each marked when it carries partial precision.
        std::vector<std::string> lines = list.Lines();
        // Guards the subtraction below: the sizes are unsigned, and a list shorter than the
        // expected opcodes plus the store would make the start index wrap round to a huge number.
        ASSERT_GE(lines.size(), c.opcodes.size() + 1);
        std::vector<std::string> got;
        // Covers the window that ends just before the store. The sign gives ten lines: a load, the
        // preload, the flag copy, six listed instructions and the store. The start is 10 - 1 - 6 =
        // 3 and the last index looked at is 8, leaving the store at 9 to the check after the loop.
        for (size_t i = lines.size() - 1 - c.opcodes.size(); i + 1 < lines.size(); ++i)
        {
            const std::string& line = lines[i];
            const bool precision = line.find("PartialPrecision") != std::string::npos;
            got.push_back(line.substr(0, line.find(' ')) + (precision ? " pp" : ""));
        }
        EXPECT_EQ(got, c.opcodes);
        EXPECT_EQ(lines.back().substr(0, 7), "COPYREG");
    }
}

// Each handler gets an opcode that is close to its own but not one it takes, for example the
// one-destination sine-cosine in the two-destination handler. The last case has a supported opcode
// and fails on the size of the table alone. Both kinds must be found before the first load, so the
// list stays empty.
TEST(CGen4ChannelParallelArithmetic, OtherOpcodesAndShortTablesAreRefusedBeforeEmitting)
{
    struct Case
    {
        const char* name;
        Handler handler;
        CShaderInstruction instruction;
        unsigned int executionSize;
        // Passed to the table's layout for every case. The cases at execution size 8 keep the
        // usual 11, and only the last one asks for six rows at size 4, the geometry layout.
        unsigned int geometrySources;
    } const cases[] = {
        {"rounding", &CP::DecomposeFRNDInstruction, Unary(SHADER_OPCODE_FFRC, ir::DR(1), ir::R(2)),
         8, 11},
        {"sine and cosine into two", &CP::DecomposeUnaryTwoLValueInstruction,
         Unary(SHADER_OPCODE_FSINCOS, ir::DR(1), ir::R(2)), 8, 11},
        {"two-result integer", &CP::DecomposeBinaryTwoLValueInstruction,
         ir::Op(SHADER_OPCODE_IADD, {ir::DR(1), ir::DR(3)}, {ir::R(2), ir::R(4)}).Get(), 8, 11},
        {"arc function", &CP::DecomposeInvTrigSIMDInstruction,
         Unary(SHADER_OPCODE_FSIN, ir::DR(1), ir::R(2)), 8, 11},
        {"tangent", &CP::DecomposeUnaryFTANInstruction,
         Unary(SHADER_OPCODE_FSIN, ir::DR(1), ir::R(2)), 8, 11},
        // The arc functions' temporaries are S(2, 0) to S(10, 0): a geometry table of six
        // rows lacks them.
        {"arc function on six rows", &CP::DecomposeInvTrigSIMDInstruction,
         Unary(SHADER_OPCODE_FATAN, ir::DR(1), ir::R(2)), 4, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Arithmetic a(c.executionSize, c.geometrySources);
        ASSERT_NE(a.cp, nullptr);
        lirtest::LIRList list;
        EXPECT_EQ((a.cp->*c.handler)(c.instruction, list.get()), 2u);
        EXPECT_EQ(list.size(), 0u);
    }
}

// Compares all four roundings in every form. Examples from the sources: 2.5 gives 2 to even, 2
// down, 3 up and 2 toward zero; -1.75 gives -2, -2, -1 and -1. The exact half 2.5 is what tells
// rounding to even from a rounding that always moves halves up.
TEST(CGen4ChannelParallelArithmetic, RoundingKeepsTheIRMeaning)
{
    const std::vector<SForm>& forms = Forms();
    const SHADER_OPCODE roundings[] = {SHADER_OPCODE_FRNDE, SHADER_OPCODE_FRNDD,
                                       SHADER_OPCODE_FRNDU, SHADER_OPCODE_FRNDZ};
    for (unsigned int executionSize : {8u, 4u})
    {
        for (const SForm& f : forms)
        {
            for (SHADER_OPCODE op : roundings)
            {
                SCOPED_TRACE(testing::Message()
                             << f.name << " opcode " << op << " at " << executionSize);
                // Signed zeros, infinities, NaN, halves and values on either side of them.
                for (const ir::SOperand& s :
                     {ir::R(2), ir::R(2).Neg().Swizzle(0x1B), ir::R(6).Abs(), ir::R(4).Neg()})
                {
                    // A new builder for every source, so that the predicate added in the next line
                    // applies to this one instruction only.
                    ir::CIns round = ir::Op(op, {f.destination}, {s});
                    f.Predicate(round);
                    // Saturated, a zero may come back with the other sign (0.0 added to
                    // -0.0): compared as values.
                    ExpectMeaning(executionSize, round.Get(), &CP::DecomposeFRNDInstruction,
                                  f.destination.token.GetSaturateEnable());
                }
            }
        }
    }
}

// The sine-cosine writes one value with the sine parts first and the cosine parts after them: S(1,
// 1) is the cosine at size 8, S(1, 2) at size 4, where each half has two parts. A move per half
// then applies that destination's own mask and saturation. When both destinations are the same
// temporary it is preloaded and stored once, with the masks united: .x and .y are stored as .xy.
TEST(CGen4ChannelParallelArithmetic, TwoResultSequences)
{
    const std::string load8 = "COPYREG (8) r{S} <- r{T2}";
    // One sine-cosine into S(1, ·), split, a move of each half; stored whole.
    ExpectDumps(
        {
            {"sine and cosine",
             8,
             ir::Op(SHADER_OPCODE_FSINCOS2, {ir::DR(1), ir::DR(3).Saturate()},
                    {ir::R(2).Neg().Swizzle(0x1B)})
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "FSINCOS (8) r[{S1},{S1_1}] <- -r{S}.wzyx {MrfSrc(2)}",
              "SPLITREG (8) r{S1}, r{S1_1} <- r[{S1},{S1_1}]", "FMOV (8) r{D} <- r{S1}",
              "FMOV (8) r{DR1} <- r{S1_1} {Sat0}", "COPYREG (8) r{T1} <- r{D}",
              "COPYREG (8) r{T3} <- r{DR1}"}},
            {"partial sine and cosine, two-part registers",
             4,
             ir::Op(SHADER_OPCODE_FSINCOS2, {ir::DR(1, 0x3), ir::DR(3)}, {ir::R(2)}).Get(),
             {"COPYREG (4) r{S} <- r{T2}", "COPYREG (4) r{D} <- r{T1}",
              "COPYREG (4) r{DR1} <- r{T3}",
              "JOINREG (4) r[{S1},{S1_1},{S1_2},{S1_3}] <- r{S1}, r{S1_1}, r{S1_2}, r{S1_3}",
              "FSINCOS (4) r[{S1},{S1_1},{S1_2},{S1_3}] <- r{S} {MrfSrc(4)}",
              "SPLITREG (4) r{S1}, r{S1_1}, r{S1_2}, r{S1_3} <- r[{S1},{S1_1},{S1_2},{S1_3}]",
              "FMOV (4) r{D}.xy <- r{S1}", "FMOV (4) r{DR1} <- r{S1_2}",
              "COPYREG (4) r{T1} <- r{D}", "COPYREG (4) r{T3} <- r{DR1}"}},
            {"predicated sine and cosine into one register",
             8,
             ir::Op(SHADER_OPCODE_FSINCOS2, {ir::DR(1, 0x1), ir::DR(1, 0x2)}, {ir::R(2)})
                 .Predicate(ir::Pred(0).Neg())
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{D} <- r{T1}", "COPYFLAG (8) f{F} <- f{P}",
              "JOINREG (8) r[{S1},{S1_1}] <- r{S1}, r{S1_1}",
              "FSINCOS (8) r[{S1},{S1_1}] <- f{F}, r{S} {Inverse, MrfSrc(2)}",
              "SPLITREG (8) r{S1}, r{S1_1} <- r[{S1},{S1_1}]",
              "FMOV (8) r{D}.x <- f{F}, r{S1} {Inverse}",
              "FMOV (8) r{D}.y <- f{F}, r{S1_1} {Inverse}", "FMOV (8) r{T1}.xy <- r{D}"}},
        },
        &CP::DecomposeUnaryTwoLValueInstruction);
    // A division becomes two instructions with the same sources, quotient into the first
    // destination and remainder into the second, whereas a multiply is one instruction with two
    // destinations. When both results share a two-part register, it is joined once before the pair
    // and split once after it, so the remainder's write keeps the quotient's channels. The store's
    // mask is the union: 0x3 with 0x4 stores .xyz, and 0x3 with 0xC is whole and becomes a plain
    // copy.
    ExpectDumps(
        {
            // The divisions take IR source 1 first, with its modifiers.
            {"signed division",
             8,
             ir::Op(SHADER_OPCODE_IDIV, {ir::DR(1), ir::DR(3)},
                    {ir::R(2).Neg(), ir::R(4).Abs().Swizzle(0x1B)})
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{S1} <- r{T4}",
              "IDIV (8) r{D} <- |r{S1}.wzyx|, -r{S} {MrfSrc(2)}",
              "IREM (8) r{DR1} <- |r{S1}.wzyx|, -r{S} {MrfSrc(2)}", "COPYREG (8) r{T1} <- r{D}",
              "COPYREG (8) r{T3} <- r{DR1}"}},
            {"partial unsigned division, two-part registers",
             4,
             ir::Op(SHADER_OPCODE_UDIV, {ir::DR(1, 0x3), ir::DR(3)}, {ir::R(2), ir::R(4)}).Get(),
             {"COPYREG (4) r{S} <- r{T2}", "COPYREG (4) r{S1} <- r{T4}",
              "COPYREG (4) r{D} <- r{T1}", "COPYREG (4) r{DR1} <- r{T3}",
              "JOINREG (4) r[{D},{D1}] <- r{D}, r{D1}",
              "UDIV (4) r[{D},{D1}].xy <- r{S1}, r{S} {MrfSrc(4)}",
              "UREM (4) r[{DR1},{DR1_1}] <- r{S1}, r{S} {MrfSrc(4)}",
              "SPLITREG (4) r{D}, r{D1} <- r[{D},{D1}]",
              "SPLITREG (4) r{DR1}, r{DR1_1} <- r[{DR1},{DR1_1}]", "FMOV (4) r{T1}.xy <- r{D}",
              "COPYREG (4) r{T3} <- r{DR1}"}},
            {"unsigned division into one register, two-part registers",
             4,
             ir::Op(SHADER_OPCODE_UDIV, {ir::DR(1, 0x3), ir::DR(1, 0x4)}, {ir::R(2), ir::R(4)})
                 .Get(),
             {"COPYREG (4) r{S} <- r{T2}", "COPYREG (4) r{S1} <- r{T4}",
              "COPYREG (4) r{D} <- r{T1}", "JOINREG (4) r[{D},{D1}] <- r{D}, r{D1}",
              "UDIV (4) r[{D},{D1}].xy <- r{S1}, r{S} {MrfSrc(4)}",
              "UREM (4) r[{D},{D1}].z <- r{S1}, r{S} {MrfSrc(4)}",
              "SPLITREG (4) r{D}, r{D1} <- r[{D},{D1}]", "FMOV (4) r{T1}.xyz <- r{D}"}},
            {"predicated multiply",
             8,
             ir::Op(SHADER_OPCODE_IMUL, {ir::DR(1).Saturate(), ir::DR(3, 0x8)},
                    {ir::R(2).Neg(), ir::R(4)})
                 .Predicate(ir::Pred(0).X())
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{S1} <- r{T4}",
              "COPYREG (8) r{D} <- r{T1}", "COPYREG (8) r{DR1} <- r{T3}",
              "COPYFLAG (8) f{F} <- f{P}",
              "INTMUL (8) r{D}, r{DR1}.w <- f{F}.xxxx, -r{S}, r{S1} {Sat0}",
              "COPYREG (8) r{T1} <- r{D}", "FMOV (8) r{T3}.w <- r{DR1}"}},
            {"unsigned multiply into one register",
             8,
             ir::Op(SHADER_OPCODE_UMUL, {ir::DR(1, 0x3), ir::DR(1, 0xC)},
                    {ir::R(2), ir::R(4).Swizzle(0x1B)})
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{S1} <- r{T4}",
              "COPYREG (8) r{D} <- r{T1}", "UINTMUL (8) r{D}.xy, r{D}.zw <- r{S}, r{S1}.wzyx",
              "COPYREG (8) r{T1} <- r{D}"}},
        },
        &CP::DecomposeBinaryTwoLValueInstruction);
}

// Six destination forms by eight operations at both sizes, all compared bit for bit. In the
// overlapping form the masks 0x7 and 0xE share y and z, so both evaluators must settle alike which
// result those channels keep. The form with 0x5 and 0xA interleaves the two results in one
// register without overlap.
TEST(CGen4ChannelParallelArithmetic, TwoResultFormsKeepTheIRMeaning)
{
    struct Form
    {
        const char* name;
        ir::SDestination first;
        ir::SDestination second;
        bool predicated;
        bool inverse;
    } const forms[] = {
        {"whole", ir::DR(1), ir::DR(3), false, false},
        {"partial saturated", ir::DR(1, 0xD).Saturate(), ir::DR(3, 0x2), false, false},
        {"predicated", ir::DR(1), ir::DR(3).Saturate(), true, false},
        {"inversely predicated partial", ir::DR(1, 0x6), ir::DR(3, 0x9), true, true},
        {"one register", ir::DR(1, 0x5), ir::DR(1, 0xA), false, false},
        {"one register, overlapping and predicated", ir::DR(1, 0x7), ir::DR(1, 0xE), true, false},
    };
    // Divisors without zero words (integer edge words and the float bits of temporary 6
    // divided by them), both multiplies on the edge words.
    struct Operation
    {
        SHADER_OPCODE op;
        // Source 1 is the divisor. The divisions take it from temporary 5 or 6, whose float bits
        // are never all zero in either vertex; temporary 3 has a zero word in vertex 1 and serves
        // only as a dividend or a factor.
        std::vector<ir::SOperand> sources;
        Handler handler;
    } const operations[] = {
        {SHADER_OPCODE_FSINCOS2, {ir::R(2).Swizzle(0x1B)}, &CP::DecomposeUnaryTwoLValueInstruction},
        {SHADER_OPCODE_FSINCOS2, {ir::R(4).Neg().Abs()}, &CP::DecomposeUnaryTwoLValueInstruction},
        {SHADER_OPCODE_IDIV,
         {ir::R(3).Neg(), ir::R(6).Swizzle(0x1B)},
         &CP::DecomposeBinaryTwoLValueInstruction},
        {SHADER_OPCODE_IDIV, {ir::R(6), ir::R(5).Abs()}, &CP::DecomposeBinaryTwoLValueInstruction},
        {SHADER_OPCODE_UDIV, {ir::R(2), ir::R(6)}, &CP::DecomposeBinaryTwoLValueInstruction},
        {SHADER_OPCODE_UDIV,
         {ir::R(3).Swizzle(0x4E), ir::R(5).Neg()},
         &CP::DecomposeBinaryTwoLValueInstruction},
        {SHADER_OPCODE_IMUL,
         {ir::R(3), ir::R(3).Neg().Swizzle(0x1B)},
         &CP::DecomposeBinaryTwoLValueInstruction},
        {SHADER_OPCODE_UMUL, {ir::R(2), ir::R(3).Abs()}, &CP::DecomposeBinaryTwoLValueInstruction},
    };
    for (unsigned int executionSize : {8u, 4u})
    {
        for (const Form& f : forms)
        {
            for (const Operation& o : operations)
            {
                SCOPED_TRACE(testing::Message()
                             << f.name << " opcode " << o.op << " at " << executionSize);
                ir::CIns instruction(o.op);
                // The order of the two calls decides the roles: the first destination receives the
                // sine, quotient or first product part, the second one the other result.
                instruction.D(f.first).D(f.second);
                for (const ir::SOperand& source : o.sources)
                {
                    instruction.S(source);
                }
                if (f.predicated)
                {
                    // As y is clear in vertex 0 and set in vertex 1, the inverse predicate lets
                    // vertex 0 write both results and makes vertex 1 keep both old destinations.
                    instruction.Predicate(f.inverse ? ir::Pred(0).Y().Neg() : ir::Pred(0));
                }
                ExpectMeaning(executionSize, instruction.Get(), o.handler);
            }
        }
    }
}

// An arc function writes its result and nine temporaries, S(2, 0) to S(10, 0), as one ten-register
// value, and F(1) as well. It can write D(0, 0) directly only when nothing must be kept there;
// with a mask or a predicate the result goes to S(1, 0). The source swizzle is then applied to the
// final move, which is the same because the function works channel by channel.
TEST(CGen4ChannelParallelArithmetic, TranscendentalSequences)
{
    ExpectDumps(
        {
            // A whole, unpredicated, unswizzled arc-sine works in D(0, 0): the arc-cosine, its
            // split, pi/2 less it; no move.
            {"arc-sine",
             8,
             Unary(SHADER_OPCODE_FASIN, ir::DR(1), ir::R(2).Neg()),
             {"COPYREG (8) r{S} <- r{T2}",
              "FACOS (8) f{F1}, r[{D},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}] <- -r{S} "
              "{MrfSrc(1)}",
              "SPLITREG (8) r{D}, r{S2}, r{S3}, r{S4}, r{S5}, r{S6}, r{S7}, r{S8}, r{S9}, r{S10} "
              "<- r[{D},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}]",
              "FADD_I (8) r{D} <- -r{D}, #0x3FC90FDB", "COPYREG (8) r{T1} <- r{D}"}},
            // Saturated, the clamp is on the add.
            {"saturated arc-sine",
             8,
             Unary(SHADER_OPCODE_FASIN, ir::DR(1).Saturate(), ir::R(2)),
             {"COPYREG (8) r{S} <- r{T2}",
              "FACOS (8) f{F1}, r[{D},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}] <- r{S} "
              "{MrfSrc(1)}",
              "SPLITREG (8) r{D}, r{S2}, r{S3}, r{S4}, r{S5}, r{S6}, r{S7}, r{S8}, r{S9}, r{S10} "
              "<- r[{D},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}]",
              "FADD_I (8) r{D} <- -r{D}, #0x3FC90FDB {Sat0}", "COPYREG (8) r{T1} <- r{D}"}},
            // A masked arc-tangent goes through S(1, 0) and a move through the swizzle.
            {"arc-tangent .x",
             8,
             Unary(SHADER_OPCODE_FATAN, ir::DR(1, 0x1), ir::R(2).Abs().Y()),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{D} <- r{T1}",
              "FATAN (8) f{F1}, r[{S1},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}] <- |r{S}| "
              "{MrfSrc(1)}",
              "SPLITREG (8) r{S1}, r{S2}, r{S3}, r{S4}, r{S5}, r{S6}, r{S7}, r{S8}, r{S9}, r{S10} "
              "<- r[{S1},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}]",
              "FMOV (8) r{D}.x <- r{S1}.yyyy", "COPYREG (8) r{T1} <- r{D}"}},
            {"predicated saturated arc-cosine",
             4,
             ir::Op(SHADER_OPCODE_FACOS, {ir::DR(1).Saturate()}, {ir::R(2)})
                 .Predicate(ir::Pred(0).W().Neg())
                 .Get(),
             {"COPYREG (4) r{S} <- r{T2}", "COPYREG (4) r{D} <- r{T1}",
              "FACOS (4) f{F1}, r[{S1},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}] <- r{S} "
              "{Sat0, MrfSrc(2)}",
              "SPLITREG (4) r{S1}, r{S2}, r{S3}, r{S4}, r{S5}, r{S6}, r{S7}, r{S8}, r{S9}, r{S10} "
              "<- r[{S1},{S2},{S3},{S4},{S5},{S6},{S7},{S8},{S9},{S10}]",
              "COPYFLAG (4) f{F} <- f{P}", "FMOV (4) r{D} <- f{F}.wwww, r{S1} {Inverse}",
              "COPYREG (4) r{T1} <- r{D}"}},
        },
        &CP::DecomposeInvTrigSIMDInstruction);
    // Cosine goes to x, sine to y and 0.0 to z and w, so an angle of 0 gives (1, 0, 0, 0). A mask
    // that needs only one function uses the plain cosine or sine. With both, the sine half lands
    // in D(0, 0), and x is then overwritten from the cosine half, which requires the split to come
    // first. The joins read parts of the destination that hold no value yet, and the init
    // instructions give them one.
    ExpectDumps(
        {
            // x and y: one sine-cosine of two parts, the cosine half moved into x.
            {"sine-cosine .xy",
             8,
             Unary(SHADER_OPCODE_FSINCOS, ir::DR(1, 0x3), ir::R(2).X()),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{D} <- r{T1}", "INIT (0) r{D1}",
              "JOINREG (8) r[{D},{D1}] <- r{D}, r{D1}",
              "FSINCOS (8) r[{D},{D1}].xy <- r{S}.xxxx {MrfSrc(2)}",
              "SPLITREG (8) r{D}, r{D1} <- r[{D},{D1}]", "FMOV (8) r{D}.x <- r{D1}",
              "COPYREG (8) r{T1} <- r{D}"}},
            {"sine-cosine .x",
             8,
             Unary(SHADER_OPCODE_FSINCOS, ir::DR(1, 0x1), ir::R(2).X()),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{D} <- r{T1}",
              "FCOS (8) r{D}.x <- r{S}.xxxx {MrfSrc(1)}", "COPYREG (8) r{T1} <- r{D}"}},
            {"sine-cosine .y",
             4,
             Unary(SHADER_OPCODE_FSINCOS, ir::DR(1, 0x2), ir::R(2).X()),
             {"COPYREG (4) r{S} <- r{T2}", "COPYREG (4) r{D} <- r{T1}",
              "JOINREG (4) r[{D},{D1}] <- r{D}, r{D1}",
              "FSIN (4) r[{D},{D1}].y <- r{S}.xxxx {MrfSrc(2)}",
              "SPLITREG (4) r{D}, r{D1} <- r[{D},{D1}]", "COPYREG (4) r{T1} <- r{D}"}},
            {"sine-cosine .zw",
             8,
             Unary(SHADER_OPCODE_FSINCOS, ir::DR(1, 0xC), ir::R(2).X()),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{D} <- r{T1}",
              "VFMOV_I (8) r{D}.zw <- #0x0", "COPYREG (8) r{T1} <- r{D}"}},
            // The whole write sets z and w to 0.0 and needs no init or join.
            {"saturated sine-cosine",
             8,
             Unary(SHADER_OPCODE_FSINCOS, ir::DR(1).Saturate(), ir::R(2).Neg().X()),
             {"COPYREG (8) r{S} <- r{T2}",
              "FSINCOS (8) r[{D},{D1}] <- -r{S}.xxxx {Sat0, MrfSrc(2)}",
              "SPLITREG (8) r{D}, r{D1} <- r[{D},{D1}]", "FMOV (8) r{D}.x <- r{D1}",
              "VFMOV_I (8) r{D}.zw <- #0x0", "COPYREG (8) r{T1} <- r{D}"}},
            {"sine-cosine, two-part registers",
             4,
             Unary(SHADER_OPCODE_FSINCOS, ir::DR(1), ir::R(2).Z()),
             {"COPYREG (4) r{S} <- r{T2}",
              "FSINCOS (4) r[{D},{D1},{D2},{D3}] <- r{S}.zzzz {MrfSrc(4)}",
              "SPLITREG (4) r{D}, r{D1}, r{D2}, r{D3} <- r[{D},{D1},{D2},{D3}]",
              "FMOV (4) r{D}.x <- r{D2}", "VFMOV_I (4) r{D}.zw <- #0x0",
              "COPYREG (4) r{T1} <- r{D}"}},
            {"predicated sine-cosine .xyz, two-part registers",
             4,
             ir::Op(SHADER_OPCODE_FSINCOS, {ir::DR(1, 0x7)}, {ir::R(2).X()})
                 .Predicate(ir::Pred(0).Neg())
                 .Get(),
             {"COPYREG (4) r{S} <- r{T2}", "COPYREG (4) r{D} <- r{T1}", "COPYFLAG (4) f{F} <- f{P}",
              "INIT (0) r{D2}", "INIT (0) r{D3}",
              "JOINREG (4) r[{D},{D1},{D2},{D3}] <- r{D}, r{D1}, r{D2}, r{D3}",
              "FSINCOS (4) r[{D},{D1},{D2},{D3}].xyz <- f{F}, r{S}.xxxx {Inverse, MrfSrc(4)}",
              "SPLITREG (4) r{D}, r{D1}, r{D2}, r{D3} <- r[{D},{D1},{D2},{D3}]",
              "FMOV (4) r{D}.x <- f{F}, r{D2} {Inverse}",
              "VFMOV_I (4) r{D}.z <- f{F}, #0x0 {Inverse}", "COPYREG (4) r{T1} <- r{D}"}},
        },
        &CP::DecomposeFSINCOSInstruction);
    // The tangent is the sine times the reciprocal of the cosine: S(1, 0) holds the sine, and S(2,
    // 0) the cosine and then its reciprocal. Only the final multiply carries the destination's
    // mask and saturation. Clamping earlier would be wrong, since a negative sine over a negative
    // cosine has a positive quotient. With two-part registers, a partial or predicated form joins
    // each scratch pair before its first write.
    ExpectDumps(
        {
            // Every ALU instruction of a predicated tangent is predicated by F(0).
            {"predicated tangent",
             8,
             ir::Op(SHADER_OPCODE_FTAN, {ir::DR(1).Saturate()}, {ir::R(2).Neg()})
                 .Predicate(ir::Pred(0).Y().Neg())
                 .Get(),
             {"COPYREG (8) r{S} <- r{T2}", "COPYREG (8) r{D} <- r{T1}", "COPYFLAG (8) f{F} <- f{P}",
              "FSIN (8) r{S1} <- f{F}.yyyy, -r{S} {Inverse, MrfSrc(1)}",
              "FCOS (8) r{S2} <- f{F}.yyyy, -r{S} {Inverse, MrfSrc(1)}",
              "FRCP (8) r{S2} <- f{F}.yyyy, r{S2} {Inverse, MrfSrc(1)}",
              "FMUL (8) r{D} <- f{F}.yyyy, r{S1}, r{S2} {Sat0, Inverse}",
              "COPYREG (8) r{T1} <- r{D}"}},
            {"partial tangent, two-part registers",
             4,
             Unary(SHADER_OPCODE_FTAN, ir::DR(1, 0x5), ir::R(2).Swizzle(0x1B)),
             {"COPYREG (4) r{S} <- r{T2}", "COPYREG (4) r{D} <- r{T1}",
              "JOINREG (4) r[{S1},{S1_1}] <- r{S1}, r{S1_1}",
              "FSIN (4) r[{S1},{S1_1}] <- r{S}.wzyx {MrfSrc(2)}",
              "JOINREG (4) r[{S2},{S2_1}] <- r{S2}, r{S2_1}",
              "FCOS (4) r[{S2},{S2_1}] <- r{S}.wzyx {MrfSrc(2)}",
              "FRCP (4) r[{S2},{S2_1}] <- r{S2} {MrfSrc(2)}",
              "SPLITREG (4) r{S1}, r{S1_1} <- r[{S1},{S1_1}]",
              "SPLITREG (4) r{S2}, r{S2_1} <- r[{S2},{S2_1}]", "FMUL (4) r{D}.xz <- r{S1}, r{S2}",
              "COPYREG (4) r{T1} <- r{D}"}},
            {"tangent, two-part registers",
             4,
             Unary(SHADER_OPCODE_FTAN, ir::DR(1), ir::R(2)),
             {"COPYREG (4) r{S} <- r{T2}", "FSIN (4) r[{S1},{S1_1}] <- r{S} {MrfSrc(2)}",
              "FCOS (4) r[{S2},{S2_1}] <- r{S} {MrfSrc(2)}",
              "FRCP (4) r[{S2},{S2_1}] <- r{S2} {MrfSrc(2)}",
              "SPLITREG (4) r{S1}, r{S1_1} <- r[{S1},{S1_1}]",
              "SPLITREG (4) r{S2}, r{S2_1} <- r[{S2},{S2_1}]", "FMUL (4) r{D} <- r{S1}, r{S2}",
              "COPYREG (4) r{T1} <- r{D}"}},
        },
        &CP::DecomposeUnaryFTANInstruction);
}

// Pins the place of the clamp with exact numbers, where a general comparison of both evaluators
// would only show that they agree with each other.
TEST(CGen4ChannelParallelArithmetic, SaturatedArcSineOfOneIsOne)
{
    // Clamped after the add: saturate(pi/2 - acos(1)) is 1.0, where a clamped arc-cosine
    // would leave pi/2.
    for (unsigned int executionSize : {8u, 4u})
    {
        SCOPED_TRACE(executionSize);
        Arithmetic a(executionSize);
        ASSERT_NE(a.cp, nullptr);
        lirtest::BuiltGraph b;
        const CShaderInstruction arcsine =
            Unary(SHADER_OPCODE_FASIN, ir::DR(1).Saturate(), ir::R(2));
        ASSERT_EQ(a.cp->DecomposeInvTrigSIMDInstruction(arcsine, b.list.get()), 1u);
        b.Build();
        ASSERT_EQ(b.result, 1u);
        gfxtest::CShaderEvaluator v;
        // Traced through the sequence: 1 has arc-cosine 0, and pi/2 is clamped to 1; -1 has
        // arc-cosine pi, and -pi/2 is clamped to 0; 0.5 gives about 0.5236, which the clamp leaves
        // alone; 0 has arc-cosine pi/2 and gives 0.
        v.SetTemporary(2, gfxtest::SEvalVec4::Floats(1.0f, -1.0f, 0.5f, 0.0f));
        lirtest::CLIREvaluator e(executionSize);
        // The same state serves both vertex pointers, so the result is read back for vertex 0
        // only.
        a.binder.Bind({&v, &v}, e);
        ASSERT_TRUE(e.Run(*b.graph)) << e.Error();
        const gfxtest::SEvalVec4 lir = a.binder.Temporary(e, 1, 0);
        EXPECT_EQ(lir.F(0), 1.0f);
        EXPECT_EQ(lir.F(1), 0.0f);
        // The one channel that is not at an end of the clamp range. It keeps the rounding of the
        // arc-cosine and of the subtraction, hence a tolerance where the others are exact.
        EXPECT_NEAR(lir.F(2), 0.5235988f, 1e-6f);
        EXPECT_EQ(lir.F(3), 0.0f);
        // The IR evaluator must give 1.0 as well, which ties the LIR sequence and the IR meaning
        // to the same order of subtraction and clamp.
        EXPECT_EQ(v.Run({arcsine}).Temporary(1).F(0), 1.0f);
    }
}

// Six forms at two sizes, each with sixteen checks of the arc functions and the tangent and four
// of the sine-cosine. The handler choice matters as much as the values: the forms lead through the
// direct path, the scratch register and the predicated move.
TEST(CGen4ChannelParallelArithmetic, TranscendentalsKeepTheIRMeaning)
{
    // Copied by value, because Forms returns a reference to one shared vector. The two added masks
    // steer the sine-cosine: 0x3 needs both functions but no zeros, and 0xA needs the sine alone,
    // with a zero in w.
    std::vector<SForm> forms = Forms();
    forms.push_back({"x and y", ir::DR(1, 0x3), false, false});
    forms.push_back({"y and w", ir::DR(1, 0xA).Saturate(), false, false});
    for (unsigned int executionSize : {8u, 4u})
    {
        for (const SForm& f : forms)
        {
            SCOPED_TRACE(testing::Message() << f.name << " at " << executionSize);
            // A tolerance of 0 asks for the bit-for-bit comparison; any other value switches
            // ExpectMeaning to Near and is passed on as its limit.
            auto check =
                [&](SHADER_OPCODE op, const ir::SOperand& source, Handler handler, float tolerance)
            {
                SCOPED_TRACE(testing::Message() << "opcode " << op);
                ir::CIns instruction = ir::Op(op, {f.destination}, {source});
                f.Predicate(instruction);
                ExpectMeaning(executionSize, instruction.Get(), handler, tolerance != 0, tolerance);
            };
            // Signed zeros, infinities, NaN, the ends of [-1, 1] and values beyond them.
            const ir::SOperand arguments[] = {ir::R(2), ir::R(6).Swizzle(0x1B),
                                              ir::R(2).Neg().Swizzle(0x4E), ir::R(4).Abs()};
            for (const ir::SOperand& s : arguments)
            {
                // The arc-cosine and arc-tangent are the C library's on both sides; the
                // arc-sine is pi/2 less the arc-cosine, rounded twice.
                check(SHADER_OPCODE_FACOS, s, &CP::DecomposeInvTrigSIMDInstruction, 0);
                check(SHADER_OPCODE_FATAN, s, &CP::DecomposeInvTrigSIMDInstruction, 0);
                // Looser than the other two arc functions, but not by much: the limit is absolute
                // for results up to 1 and relative above that, and Near accepts NaN against NaN
                // for arguments outside [-1, 1], such as the 2.0 in temporary 6.
                check(SHADER_OPCODE_FASIN, s, &CP::DecomposeInvTrigSIMDInstruction, 1e-6f);
                // sin x times 1 / cos x rounds three times where tan rounds once.
                check(SHADER_OPCODE_FTAN, s, &CP::DecomposeUnaryFTANInstruction, 4e-6f);
            }
            // The sine-cosine reads one channel: replicated swizzles.
            for (const ir::SOperand& s :
                 {ir::R(2).X(), ir::R(2).W().Neg(), ir::R(6).Z().Abs(), ir::R(5).Y()})
            {
                // Exact, although one instruction may produce both values: the split and the move
                // into x only copy bits, so nothing is rounded after the function itself.
                check(SHADER_OPCODE_FSINCOS, s, &CP::DecomposeFSINCOSInstruction, 0);
            }
        }
    }
}
