// Tests of the operand layer of the channel-parallel decomposer: index registers, indexed
// temporaries, the part bracket and the predicate loaders as LIR text, the register stride per
// family, the register numbers the layer refuses, and every allocation failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::CStageOwnerDecomposer;
namespace ir = gfxtest::ir;

namespace
{
typedef CGen4ChannelParallelShaderDecomposer CP;

// "r<n>".
std::string r(unsigned int n)
{
    return "r" + std::to_string(n);
}
std::string f(unsigned int n)
{
    return "f" + std::to_string(n);
}
std::string imm(unsigned int n)
{
    // Sixteen characters are enough for "#0x", eight hexadecimal digits and the terminator. There
    // are no leading zeros and the digits are upper case, so 32 becomes "#0x20", as the dump
    // writes it.
    char text[16];
    std::snprintf(text, sizeof text, "#0x%X", n);
    return text;
}

// A decomposer of vertex (execution size 8) or geometry (4) code over the binder's table,
// owned by a stage stand-in whose counters start at 5 (temporary) and 9 (output), with
// indexed-temporary arrays of 4, 6 and 3 units.
struct Operands
{
    gfxtest::FakeGhalInterface ghal;
    // Must stay declared before the binder, whose initialiser takes its address, as the
    // decomposer's creation does later. The tests also read the scratch write counters back from
    // it.
    CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    CP* cp = nullptr;
    // Calls append to this one list, so a test can make several and compare their instructions in
    // call order with one expectation.
    lirtest::LIRList list;

    // Static because it runs while the members are still being initialised, when no other part of
    // the object may be relied on.
    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize,
                                                  unsigned int geometrySources)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        layout.geometrySources = geometrySources;
        // The same sizes are written out again in VertexState and in ExpectDestinationMeaning; the
        // three places have to change together. Array 0 has four units, so array 1 starts four
        // above it.
        layout.arrays = {4, 6, 3};
        return layout;
    }

    // A decomposer inside `ifDepth` if blocks, as the dispatch leaves it there.
    class CInIf : public CGen5_75ChannelParallelShaderDecomposer
    {
    public:
        CInIf(const void* globalData, unsigned int executionSize, CGen4ShaderDecomposer* owner,
              const CGen4ChannelParallelShaderSymbolTable* table, unsigned int ifDepth)
            : CGen5_75ChannelParallelShaderDecomposer(globalData, PLATFORM{10, 7, 7}, executionSize,
                                                      owner, table)
        {
            // The depth is set once, at construction, so the decomposer behaves as if the
            // enclosing if instructions had already been handled, without their instructions in
            // the list.
            SetIfDepth(ifDepth);
        }
    };

    // Execution size 8 stands for two vertices of four channels in a register, and 4 for one
    // vertex whose payload-sized values take two registers. The last argument is the number of
    // sources the geometry table is laid out for.
    explicit Operands(unsigned int executionSize = 8, unsigned int family = 7,
                      unsigned int ifDepth = 0, unsigned int geometrySources = 6)
        : owner(executionSize), binder(Layout(executionSize, geometrySources), &owner)
    {
        // These starting counts appear in the expected lines as TempWrites(5) and OutWrites(9). A
        // store takes its own counter to 6 or 10, so a count taken from the wrong counter is
        // visible.
        owner.Counters(5, 9, 0);
        // Inputs of a geometry shader: four attributes a vertex; outputs 5 and 6 indexed.
        owner.MaxInputAttribute(executionSize == 4 ? 3 : 0).IndexedOutput(5).IndexedOutput(6);
        // CInIf fixes the platform to family 7, so `family` has no effect once a depth is given;
        // the callers that pass a depth pass 7 as well.
        if (ifDepth != 0)
        {
            EXPECT_EQ(CompleteCreate(new CInIf(ghal.GlobalData(), executionSize, &owner,
                                               binder.Table(), ifDepth),
                                     cp),
                      1u);
            return;
        }
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, family, family}, executionSize, &owner,
                             binder.Table(), cp),
                  1u);
    }
    ~Operands() { CP::Delete(cp); }
    // Besides the double deletion of `cp`, a copied binder would still point at the owner inside
    // the first object.
    Operands(const Operands&) = delete;
    Operands& operator=(const Operands&) = delete;

    const CGen4ChannelParallelShaderSymbolTable& t() const { return *binder.Table(); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            lines.push_back(lirtest::DumpInstruction(*list[i]));
        }
        return lines;
    }
};

SGen4LIRInstructionFlags NoMask()
{
    // Starts from the default flags and changes one of them, so a {NoMask} in a dump line shows
    // that the caller's flags reached that instruction.
    SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    flags.SetNoMask(true);
    return flags;
}

// An index-register token: temporary n (its own constant offset when `element`).
SShaderSourceRegisterToken IndexToken(unsigned int n, bool element = false,
                                      SHADER_REGISTER_FILE file = SHADER_REGISTER_FILE_TEMP)
{
    SShaderSourceRegisterToken token = ir::Register(file, n).token;
    // This flag changes what n means: without it n is a temporary number, with it n is an array
    // number and the element comes from the offset passed to the loader.
    token.SetIndirectOffsetEnable(element);
    return token;
}
} // namespace

TEST(CGen4ChannelParallelOperands, AnIndexRegisterIsCopiedOrReadFromItsArray)
{
    // A plain temporary: one copy into T(0, 0), with the caller's flags.
    Operands v;
    ASSERT_NE(v.cp, nullptr);
    // The offset 7 leaves no trace in the expected copy: it matters when the token names an array
    // element, as in the next part.
    EXPECT_EQ(v.cp->LoadIndirectSrcToTempRegister(NoMask(), 0, IndexToken(3), 7, v.list.get()), 1u);
    EXPECT_EQ(v.Lines(), (std::vector<std::string>{"COPYREG (8) " + r(v.t().T(0, 0)) + " <- " +
                                                   r(v.t().Temporary(3)) + " {NoMask}"}));

    // Element 2 of array 1: a scratch read at its base + 2 recording the temporary writes.
    Operands e;
    ASSERT_NE(e.cp, nullptr);
    const unsigned int base = e.t().GetTemporaryScratchBase(1);
    // Arrays follow one another in scratch, so array 1 begins after the four units of array 0.
    // Element 2 of array 1 is then six units above the base of array 0.
    EXPECT_EQ(base, e.t().GetTemporaryScratchBase(0) + 4);
    EXPECT_EQ(e.cp->LoadIndirectSrcToTempRegister(g_cInitGen4LIRInstructionFlags, 0,
                                                  IndexToken(1, true), 2, e.list.get()),
              1u);
    EXPECT_EQ(e.Lines(), (std::vector<std::string>{"READDUALSCRATCHREG_I (8) " + r(e.t().T(0, 0)) +
                                                   " <- r0, " + imm(base + 2) +
                                                   " {TempWrites(5), MrfSrc(2)}"}));

    // In geometry code the read goes through the part bracket over T(0, 0 .. 1).
    Operands g(4);
    ASSERT_NE(g.cp, nullptr);
    const std::string t0 = r(g.t().T(0, 0));
    const std::string t1 = r(g.t().T(0, 1));
    // A four-channel value needs two registers to make up one scratch block. T(0, 0) and T(0, 1)
    // are joined into a pair, the read fills the pair, and the split hands the halves back; NoMask
    // lands on the read and not on the join or the split.
    EXPECT_EQ(g.cp->LoadIndexedTemporaryIndirectOffset(NoMask(), 0, 1, 2, g.list.get()), 1u);
    EXPECT_EQ(
        g.Lines(),
        (std::vector<std::string>{
            "JOINREG (4) r[" + t0.substr(1) + "," + t1.substr(1) + "] <- " + t0 + ", " + t1,
            "READDUALSCRATCHREG_I (4) r[" + t0.substr(1) + "," + t1.substr(1) + "] <- r[0,1], " +
                imm(g.t().GetTemporaryScratchBase(1) + 2) + " {NoMask, TempWrites(5), MrfSrc(4)}",
            "SPLITREG (4) " + t0 + ", " + t1 + " <- r[" + t0.substr(1) + "," + t1.substr(1) +
                "]"}));
}

TEST(CGen4ChannelParallelOperands, PredicateZeroIsCopiedIntoTheFlagOfTheOperand)
{
    Operands o;
    ASSERT_NE(o.cp, nullptr);
    // The .x swizzle does not appear in the expected COPYFLAG. The loader copies the flag as it
    // is, and the instruction that uses the flag has to apply swizzle and inversion itself, as the
    // move in ExpectDestinationMeaning does.
    const CShaderInstruction predicated =
        ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(0).X()).Get();
    EXPECT_EQ(o.cp->LoadPredicateRegister(NoMask(), predicated, 1, o.list.get()), 1u);
    // Here the predicate is an ordinary operand, source 1, and the argument 1 below is its source
    // index, which also selects F(1). In the call above the 1 names the flag directly.
    const CShaderInstruction sources = ir::CIns(SHADER_OPCODE_MOV).S(ir::R(0)).S(ir::Pred(0)).Get();
    EXPECT_EQ(
        o.cp->LoadPredicateSourceRegister(g_cInitGen4LIRInstructionFlags, sources, 1, o.list.get()),
        1u);
    EXPECT_EQ(o.Lines(),
              (std::vector<std::string>{
                  "COPYFLAG (8) " + f(o.t().F(1)) + " <- " + f(o.t().Predicate(0)) + " {NoMask}",
                  "COPYFLAG (8) " + f(o.t().F(1)) + " <- " + f(o.t().Predicate(0)),
              }));
}

TEST(CGen4ChannelParallelOperands, NumbersOutsideTheTableAreRefusedBeforeAnythingIsEmitted)
{
    // Each of these would name register 0, the payload header, through an accessor's
    // out-of-range answer.
    Operands o;
    ASSERT_NE(o.cp, nullptr);
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    CGen4LIRInstructionList* list = o.list.get();
    // Index registers: another file, a temporary or array beyond the counts, a T row but 0.
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(
                  flags, 0, IndexToken(0, false, SHADER_REGISTER_FILE_INPUT), 0, list),
              2u);
    // Temporaries run from 0 to 7 and arrays from 0 to 2, so 8 here and 3 in the next call are the
    // first numbers past the end.
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(flags, 0, IndexToken(8), 0, list), 2u);
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(flags, 0, IndexToken(3, true), 0, list), 2u);
    EXPECT_EQ(o.cp->LoadIndirectSrcToTempRegister(flags, 1, IndexToken(1), 0, list), 2u);
    EXPECT_EQ(o.cp->LoadIndexedTemporaryIndirectOffset(flags, 0, 3, 0, list), 2u);
    EXPECT_EQ(o.cp->LoadIndexedTemporaryIndirectOffset(flags, 2, 0, 0, list), 2u);
    // Predicates: register 1, flag 2 (of source 2), no list.
    const CShaderInstruction one = ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(1)).Get();
    EXPECT_EQ(o.cp->LoadPredicateRegister(flags, one, 0, list), 2u);
    const CShaderInstruction zero = ir::Mov(ir::DR(0), ir::R(1)).Predicate(ir::Pred(0)).Get();
    EXPECT_EQ(o.cp->LoadPredicateRegister(flags, zero, 2, list), 2u);
    const CShaderInstruction third =
        ir::CIns(SHADER_OPCODE_MOV).S(ir::R(0)).S(ir::R(0)).S(ir::Pred(0)).Get();
    EXPECT_EQ(o.cp->LoadPredicateSourceRegister(flags, third, 2, list), 2u);
    // A null list gives 2 like the other refusals, with an instruction that is otherwise
    // acceptable.
    EXPECT_EQ(o.cp->LoadPredicateRegister(flags, zero, 0, nullptr), 2u);
    // One check at the end covers the whole test, because the calls above that were given a list
    // share this one.
    EXPECT_EQ(o.list.size(), 0u);
}

TEST(CGen4ChannelParallelOperands, TheRegisterStrideIsOneRegisterInDataPortUnits)
{
    // In the rows up to family 7 a channel takes four bytes, so eight channels make 32 and four
    // make 16. The rows for families 8 and 9 give the same sizes in units of 16 bytes: 2 and 1.
    struct Case
    {
        unsigned int family;
        unsigned int executionSize;
        unsigned int stride;
    } const cases[] = {{3, 8, 32}, {4, 4, 16}, {6, 8, 32}, {7, 4, 16}, {8, 8, 2}, {9, 4, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.family);
        // Families 8 and 9 have no class of their own here: the family-7 class on their
        // platform.
        CP* cp = nullptr;
        // Global data, owner and table are null, which is enough here because the test asks the
        // object for nothing but its stride.
        EXPECT_EQ(CompleteCreate(new CGen5_75ChannelParallelShaderDecomposer(
                                     nullptr, PLATFORM{10, c.family, c.family}, c.executionSize,
                                     nullptr, nullptr),
                                 cp),
                  1u);
        ASSERT_NE(cp, nullptr);
        EXPECT_EQ(cp->GetRegisterStride(), c.stride);
        // The loop makes a new object for each row, so it has to be deleted inside the loop.
        CP::Delete(cp);
    }
}

TEST(CGen4ChannelParallelOperands, EveryAllocationFailureOfTheIndexLoadersGivesEight)
{
    for (unsigned int executionSize : {8u, 4u})
    {
        SCOPED_TRACE(executionSize);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // A fresh object for each failure point, built before Arm, keeps the allocations
                // of the fixture out of the count and starts from an empty list and the initial
                // counters.
                Operands o(executionSize);
                ASSERT_NE(o.cp, nullptr);
                p.Arm();
                const RETVAL result = o.cp->LoadIndirectSrcToTempRegister(
                    NoMask(), 0, IndexToken(1, true), 2, o.list.get());
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                if (!failed)
                {
                    // Eight-channel code needs the scratch read alone; four-channel code needs the
                    // join, the read and the split.
                    EXPECT_EQ(o.list.size(), executionSize == 8 ? 1u : 3u);
                }
            });
    }
}

// ----- sources -----

namespace
{
// The state of vertex h, different in every vertex and register: temporaries, the index
// temporaries 4 (y: 2 - h) and 5 (x: the input vertex 1), array elements (array 0 element 2:
// the index 1 + h), inputs (vertex inputs in geometry code), outputs, constants, constant
// buffer 1, the predicate and the primitive ID.
gfxtest::CShaderEvaluator VertexState(unsigned int h, unsigned int executionSize)
{
    using gfxtest::SEvalVec4;
    gfxtest::CShaderEvaluator v;
    auto value = [&](unsigned int base, unsigned int n)
    {
        // Temporary 2 of vertex 1 is based on 1000 + 100 + 20 = 1120 and holds 1120.25, 1121.5,
        // 1122.75 and 1123.125. The fractions are exact in binary, so results can be compared bit
        // for bit, and a wrong register, vertex or channel gives another number.
        const float b = float(base + 100 * h + 10 * n);
        return SEvalVec4::Floats(b + 0.25f, b + 1.5f, b + 2.75f, b + 3.125f);
    };
    for (unsigned int n = 0; n < 8; ++n)
    {
        v.SetTemporary(n, value(1000, n));
        v.SetOutput(n, value(4000, n));
        if (executionSize == 8)
        {
            v.SetInput(n, value(2000, n));
        }
        else if (n < 4)
        {
            // Geometry code addresses inputs by vertex and attribute. Two input vertices with four
            // attributes are filled, from different bases, so taking the wrong vertex is noticed.
            v.SetVertexInput(0, n, value(2000, n));
            v.SetVertexInput(1, n, value(3000, n));
        }
    }
    // Replaces the float written by the loop above. Y is 2 in vertex 0 and 1 in vertex 1, so an
    // indexed access at constant offset 1 reaches element 3 for one and element 2 for the other,
    // and a load that used one index for both would fail.
    v.SetTemporary(4, SEvalVec4::Ints(7, int32_t(2 - h), 9, 11));
    v.SetTemporary(5, SEvalVec4::Ints(1, 0, 0, 0));
    // Has to agree with the array sizes in Operands::Layout.
    const unsigned int sizes[] = {4, 6, 3};
    for (unsigned int a = 0; a < 3; ++a)
    {
        for (unsigned int e = 0; e < sizes[a]; ++e)
        {
            v.SetIndexedTemporary(a, e, value(5000 + 1000 * a, e));
        }
    }
    // Comes after the loop, which would otherwise overwrite it. Other cases read this element as
    // an index: 1 in vertex 0 and 2 in vertex 1.
    v.SetIndexedTemporary(0, 2, SEvalVec4::Ints(int32_t(1 + h), 0, 0, 0));
    for (unsigned int n = 0; n < 8; ++n)
    {
        // Taking off 100 * h cancels the 100 * h that `value` adds, so constant n has the base
        // 9000 + 10 * n in both vertices. Constants are shared by the thread and must not differ
        // between its vertices.
        v.SetConstant(n, value(9000 - 100 * h, n)); // uniform
    }
    for (unsigned int e = 0; e < 5; ++e)
    {
        v.SetConstantBuffer(1, e, value(12000 - 100 * h, e)); // uniform
    }
    // X and w are true and z is false in both vertices, while y is 0 in vertex 0 and 1 in vertex
    // 1. The 1 also checks that a value which is not all ones counts as true.
    v.SetPredicate(SEvalVec4::Ints(-1, int32_t(h), 0, -1));
    v.SetPrimitiveId(70 + h);
    return v;
}

// The graph of the list, run on the LIR evaluator from the state of every vertex of the
// thread (left in `states`).
void RunOnVertices(Operands& o, lirtest::BuiltGraph& b,
                   std::vector<gfxtest::CShaderEvaluator>& states, lirtest::CLIREvaluator& e)
{
    // The graph is built from what the list holds now, so the callers decompose into b.list before
    // they call this.
    b.Build();
    ASSERT_EQ(b.result, 1u);
    const unsigned int vertices = o.binder.Vertices();
    for (unsigned int h = 0; h < vertices; ++h)
    {
        states.push_back(VertexState(h, o.binder.ExecutionSize()));
    }
    // With one vertex both pointers name the same state. The addresses are taken after the last
    // push_back, since a growing vector moves its elements.
    o.binder.Bind({&states[0], &states[vertices - 1]}, e);
    ASSERT_TRUE(e.Run(*b.graph)) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
}

// Source 0 of `instruction` loaded, run on the LIR evaluator from the vertices' state: the
// value S(0, 0) holds in each vertex, against the IR evaluator's reading of the source (the
// instruction's destination is temporary 7).
void ExpectSourceMeaning(Operands& o, const CShaderInstruction& instruction)
{
    ASSERT_NE(o.cp, nullptr);
    lirtest::BuiltGraph b;
    ASSERT_EQ(o.cp->LoadSourceRegister(g_cInitGen4LIRInstructionFlags, instruction, 0,
                                       SShaderWriteMask(0xF), b.list.get()),
              1u);
    std::vector<gfxtest::CShaderEvaluator> states;
    lirtest::CLIREvaluator e(o.binder.ExecutionSize());
    // A fatal failure in the helper returns from the helper alone. This wrapper stops here too,
    // before results of a run that did not finish are read.
    ASSERT_NO_FATAL_FAILURE(RunOnVertices(o, b, states, e));
    const unsigned int vertices = o.binder.Vertices();
    for (unsigned int h = 0; h < vertices; ++h)
    {
        SCOPED_TRACE(h);
        // The IR evaluator runs the same instruction from the same starting state. The instruction
        // passes its source on to temporary 7 unchanged, so that register shows what the source
        // read should give.
        const gfxtest::SEvalResult ir = states[h].Run({instruction});
        ASSERT_TRUE(ir.ok) << ir.error;
        // The comparison is made on S(0, 0), straight after the load and before any arithmetic, so
        // swizzles and modifiers the load does not apply must not be part of a case.
        EXPECT_EQ(o.binder.Value(e, o.t().S(0, 0), h), ir.Temporary(7))
            << lirtest::DumpList(*b.list.get());
    }
}
} // namespace

TEST(CGen4ChannelParallelOperands, EverySourceCaseLoadsWhatTheIREvaluatorReads)
{
    using ir::SOperand;
    // Indices come from VertexState. "Array element by register" reads element 1 + 2 = 3 of array
    // 1 for vertex 0 and 1 + 1 = 2 for vertex 1; "array element by array element" takes its index
    // from element 2 of array 0 and reads elements 1 and 2.
    struct Case
    {
        const char* name;
        unsigned int executionSize;
        SOperand source;
        // A depth other than 0 selects the CInIf decomposer, which changes how a constant buffer
        // is loaded.
        unsigned int ifDepth;
    } const cases[] = {
        {"temporary", 8, ir::R(2), 0},
        {"array element", 8, ir::Indexed(2, 1), 0},
        {"array element by register", 8,
         ir::Indexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 0},
        {"array element by array element", 8, ir::Indexed(1, 0).IndexedByElement(0, 2, 0), 0},
        {"input", 8, ir::In(3), 0},
        {"input by register", 8, ir::In(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 0},
        {"output", 8, ir::Out(2), 0},
        {"indexed output", 8, ir::Out(5), 0},
        {"output by register", 8, ir::Out(4).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 0},
        {"constant buffer", 8, ir::CB(1, 2), 0},
        {"constant buffer in an if", 8, ir::CB(1, 3), 1},
        {"constant buffer by register", 8, ir::CB(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1),
         0},
        {"even constant", 8, ir::C(4), 0},
        {"odd constant", 8, ir::C(5), 0},
        {"one-value immediate", 8, ir::ImmU(0xDEADBEEFu), 0},
        {"packable immediate", 8, ir::ImmF4(1, -0.5f, 0, 15.5f), 0},
        {"grouped immediate", 8, ir::ImmF4(0.1f, -0.0f, 0.1f, 0.0f), 0},
        {"primitive ID", 8, ir::Register(SHADER_REGISTER_FILE_FILE10, 0), 0},
        // Geometry code: four channels, half registers, vertex access.
        {"geometry temporary", 4, ir::R(3), 0},
        {"geometry array element", 4, ir::Indexed(2, 2), 0},
        {"geometry array element by register", 4,
         ir::Indexed(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 0},
        {"geometry vertex input", 4, ir::In(2).OfVertex(1), 0},
        {"geometry input by vertex register", 4,
         ir::In(2).OfVertexIn(SHADER_REGISTER_FILE_TEMP, 5, 0), 0},
        {"geometry input by both registers", 4,
         ir::In(1)
             .IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1)
             .OfVertexIn(SHADER_REGISTER_FILE_TEMP, 5, 0),
         0},
        {"geometry input by vertex array element", 4,
         ir::In(3).OfVertexIn(SHADER_REGISTER_FILE_TEMP, 0, 0, 2), 0},
        {"geometry indexed output", 4, ir::Out(6), 0},
        {"geometry output by register", 4, ir::Out(3).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1),
         0},
        {"geometry constant buffer", 4, ir::CB(1, 4), 0},
        {"geometry constant buffer by register", 4,
         ir::CB(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 0},
        {"geometry constant", 4, ir::C(5), 0},
        {"geometry immediate", 4, ir::ImmF4(3, 0.2f, 3, 7), 0},
        {"geometry primitive ID", 4, ir::Register(SHADER_REGISTER_FILE_FILE10, 0), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so registers, list and counters left by one load cannot
        // help or disturb the next.
        Operands o(c.executionSize, 7, c.ifDepth);
        // The destination has to be temporary 7, the register ExpectSourceMeaning reads back from
        // the IR evaluator.
        ExpectSourceMeaning(o, ir::Mov(ir::DR(7), c.source).Get());
    }
}

TEST(CGen4ChannelParallelOperands, TheIntegerSourceWorkaroundAppliesTheModifiersInPlace)
{
    for (bool absolute : {false, true})
    {
        SCOPED_TRACE(absolute);
        Operands o;
        // Set after the fixture has created its decomposer, so the expected extra move appears
        // only if the load sees the setting as it is at that time.
        o.ghal.Set(19, 0x02);
        // Temporary 4 holds 2 - h in y and positive x, z, w; a negative w shows absolute.
        const ir::SOperand source = absolute ? ir::R(6).Abs() : ir::R(4).Neg();
        // Adding 0 leaves the modified source in temporary 7. S(0, 0) is compared with that, so
        // the load itself must have applied the modifier: for -r4 vertex 0 has to hold -7, -2, -9
        // and -11.
        ExpectSourceMeaning(o, ir::IAdd(ir::DR(7), source, ir::ImmI(0)).Get());
        // The move carries the modifier and the default flags whatever the caller's.
        lirtest::LIRList list;
        ASSERT_EQ(o.cp->LoadSourceRegister(NoMask(), ir::IAdd(ir::DR(7), source, ir::ImmI(0)).Get(),
                                           0, SShaderWriteMask(0xF), list.get()),
                  1u);
        ASSERT_EQ(list.size(), 2u);
        // The value is copied into S(0, 0) first, and the second instruction rewrites that
        // register from itself. The text expected for it has no {NoMask}, although the caller
        // passed that flag.
        const std::string s = r(o.t().S(0, 0));
        EXPECT_EQ(lirtest::DumpInstruction(*list[1]),
                  "MOV (8) " + s + " <- " + (absolute ? "|" + s + "|" : "-" + s));
    }
}

TEST(CGen4ChannelParallelOperands, SourcesBecomeTheirLoadInstructions)
{
    // A row holds the instruction and a function that writes the expected lines from the table.
    // Register numbers are asked of the table rather than spelled out, so the rows do not depend
    // on how the table numbers its registers.
    struct Case
    {
        const char* name;
        unsigned int executionSize;
        unsigned int ifDepth;
        CShaderInstruction instruction;
        // The channels the instruction needs of the source. In the row with the xyz mask it
        // decides which parts of an immediate are written.
        SShaderWriteMask mask;
        // The expected lines from the table's registers.
        std::vector<std::string> (*lines)(const CGen4ChannelParallelShaderSymbolTable& t);
    };
    typedef const CGen4ChannelParallelShaderSymbolTable& Table;
    const SShaderWriteMask all(0xF);
    const Case cases[] = {
        {"temporary", 8, 0, ir::Mov(ir::DR(0), ir::R(2)).Get(), all,
         [](Table t) {
             return std::vector<std::string>{"COPYREG (8) " + r(t.S(0, 0)) + " <- " +
                                             r(t.Temporary(2))};
         }},
        {"offset 3 of array 2", 8, 0, ir::Mov(ir::DR(0), ir::Indexed(2, 3)).Get(), all,
         [](Table t)
         {
             return std::vector<std::string>{
                 "READDUALSCRATCHREG_I (8) " + r(t.T(0, 0)) + " <- r0, " +
                     imm(t.GetTemporaryScratchBase(2) + 3) + " {TempWrites(5), MrfSrc(2)}",
                 "COPYREG (8) " + r(t.S(0, 0)) + " <- " + r(t.T(0, 0))};
         }},
        {"index register", 8, 0,
         ir::Add(ir::DR(0), ir::R(1), ir::Indexed(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1))
             .Get(),
         all,
         [](Table t)
         {
             // The indexed operand is source 1 of the add, so its value goes to S(1, 0), while the
             // index copy uses T(0, 0). The index is scaled by 0x20, the 32 bytes of a register,
             // in S(1, 0) itself, which the read then replaces; the base and the constant 2 stay
             // in the immediate.
             const std::string s = r(t.S(1, 0));
             return std::vector<std::string>{
                 "COPYREG (8) " + r(t.T(0, 0)) + " <- " + r(t.Temporary(4)),
                 "MUL_I (8) " + s + " <- " + r(t.T(0, 0)) + ".yyyy, #0x20",
                 "READDUALSCRATCHREG (8) " + s + " <- r0, " + s + ", " +
                     imm(t.GetTemporaryScratchBase(1) + 2) + " {TempWrites(5), MrfSrc(2)}"};
         }},
        {"indexed output", 8, 0, ir::Mov(ir::DR(0), ir::Out(5)).Get(), all,
         [](Table t)
         {
             // An output declared as indexed lives in scratch even when it is named by a plain
             // number. The read records the count of output writes, 9, where the array reads above
             // record the temporary count.
             return std::vector<std::string>{"READDUALSCRATCHREG_I (8) " + r(t.S(0, 0)) +
                                             " <- r0, " + imm(t.GetOutputScratchBase() + 5) +
                                             " {OutWrites(9), MrfSrc(2)}"};
         }},
        {"constant buffer outside an if", 8, 0, ir::Mov(ir::DR(0), ir::CB(1, 2)).Get(), all,
         [](Table t)
         {
             // The element is the same for both vertices, so one block is loaded and then
             // replicated into both halves of the register.
             const std::string s = r(t.S(0, 0));
             return std::vector<std::string>{"LOADBLOCKCONSTANT_I (8) " + s +
                                                 " <- r0, #0x2 {CB1, MrfSrc(1)}",
                                             "REPLICATEVECTOR (8) " + s + " <- " + s};
         }},
        {"constant buffer in an if", 8, 2, ir::Mov(ir::DR(0), ir::CB(1, 2)).Get(), all,
         [](Table t)
         {
             // Inside an if block the load is a dual one that fills both halves itself, so no
             // replicate follows.
             return std::vector<std::string>{"LOADDUALCONSTANT_I (8) " + r(t.S(0, 0)) +
                                             " <- r0, #0x2, #0x0 {CB1, MrfSrc(2)}"};
         }},
        {"constant buffer by register", 8, 0,
         ir::Mov(ir::DR(0), ir::CB(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 2)).Get(), all,
         [](Table t)
         {
             // The index is scaled by 0x10 here, the 16 bytes of a four-channel constant, not by
             // the 32 of a register as for arrays. The constant offset 1 is left to the load's
             // immediate.
             const std::string s = r(t.S(0, 0));
             return std::vector<std::string>{
                 "COPYREG (8) " + r(t.T(0, 0)) + " <- " + r(t.Temporary(4)),
                 "MUL_I (8) " + s + " <- " + r(t.T(0, 0)) + ".zzzz, #0x10",
                 "LOADDUALCONSTANT (8) " + s + " <- r0, " + s +
                     ".zzzz, #0x1, #0x0 {CB1, MrfSrc(2)}"};
         }},
        {"constant 5", 8, 0, ir::Mov(ir::DR(0), ir::C(5)).Get(), all,
         [](Table t)
         {
             // Two constants share a register. An odd one begins at component 4, the second half,
             // and the replicate copies that half to both vertices.
             return std::vector<std::string>{"REPLICATEVECTOR (8) " + r(t.S(0, 0)) + " <- " +
                                             r(t.ConstantRegister(5)) + " {Component(4)}"};
         }},
        {"constant 4", 8, 0, ir::Mov(ir::DR(0), ir::C(4)).Get(), all,
         [](Table t)
         {
             // An even constant begins at component 0, which the dump leaves out.
             return std::vector<std::string>{"REPLICATEVECTOR (8) " + r(t.S(0, 0)) + " <- " +
                                             r(t.ConstantRegister(4))};
         }},
        {"one value", 8, 0, ir::Mov(ir::DR(0), ir::ImmF(0.1f)).Get(), all,
         [](Table t)
         { return std::vector<std::string>{"MOV_I (8) " + r(t.S(0, 0)) + " <- #0x3DCCCCCD"}; }},
        {"packed ones", 8, 0, ir::Mov(ir::DR(0), ir::ImmF4(1, 1, 1, 1)).Get(), all,
         [](Table t)
         { return std::vector<std::string>{"VFMOV_I (8) " + r(t.S(0, 0)) + " <- #0x30303030"}; }},
        {"grouped under xyz", 8, 0,
         ir::Mov(ir::DR(0, 0x7), ir::ImmF4(0.1f, 0.1f, 2.0f, 0.1f)).Get(), SShaderWriteMask(0x7),
         [](Table t)
         {
             // The register is cleared, then written once for each different value. W also holds
             // 0.1, but the mask drops it, so the first group is .xy and not .xyw; 2.0 follows as
             // a move into .z.
             const std::string s = r(t.S(0, 0));
             return std::vector<std::string>{"MOV_I (8) " + s + " <- #0x0",
                                             "MOV_I (8) " + s + ".xy <- #0x3DCCCCCD",
                                             "MOV_I (8) " + s + ".z <- #0x40000000"};
         }},
        {"primitive ID", 8, 0,
         ir::Mov(ir::DR(0), ir::Register(SHADER_REGISTER_FILE_FILE10, 0)).Get(), all,
         [](Table t)
         {
             // The ID is a single value in x of its register, so it is spread to all four channels
             // by the .xxxx swizzle.
             return std::vector<std::string>{"FMOV (8) " + r(t.S(0, 0)) + " <- " +
                                             r(t.PrimitiveId()) + ".xxxx"};
         }},
        {"geometry vertex input", 4, 0, ir::Mov(ir::DR(0), ir::In(2).OfVertex(1)).Get(), all,
         [](Table t) {
             // Inputs are numbered vertex by vertex with four attributes each, so attribute 2 of
             // vertex 1 is input 1 * 4 + 2 = 6.
             return std::vector<std::string>{"COPYREG (4) " + r(t.S(0, 0)) + " <- " +
                                             r(t.Input(6))};
         }},
        {"geometry input by both registers", 4, 0,
         ir::Mov(ir::DR(0), ir::In(1)
                                .IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1)
                                .OfVertexIn(SHADER_REGISTER_FILE_TEMP, 5, 0))
             .Get(),
         all,
         [](Table t)
         {
             // The spare source row of a one-source instruction is row 1; B is 16, four
             // attributes a vertex.
             const std::string s = r(t.S(0, 0));
             // The name of the joined pair as the dump prints it, used as the destination of the
             // read. The address stays in S(0, 0) until the read has used it, which is why the
             // pair needs a row of its own.
             const std::string p =
                 "r[" + std::to_string(t.S(1, 0)) + "," + std::to_string(t.S(1, 1)) + "]";
             // With attribute index 2 and vertex index 1 the address is 2 * 16 + 1 * 64 = 96
             // bytes, or input 6, and the immediate 1 makes it input 7: attribute 3 of vertex 1.
             // T(0, 0) carries both indices in turn, so the multiply has to use the first before
             // the second copy overwrites it.
             return std::vector<std::string>{
                 "COPYREG (4) " + r(t.T(0, 0)) + " <- " + r(t.Temporary(4)),
                 "MUL_I (4) " + s + " <- " + r(t.T(0, 0)) + ".yyyy, #0x10",
                 "COPYREG (4) " + r(t.T(0, 0)) + " <- " + r(t.Temporary(5)),
                 "MAD_IR (4) " + s + " <- " + r(t.T(0, 0)) + ".xxxx, " + s + ".yyyy, #0x40",
                 "JOINREG (4) " + p + " <- " + r(t.S(1, 0)) + ", " + r(t.S(1, 1)),
                 "READDUALSCRATCHREG (4) " + p + " <- r[0,1], " + s + ", #0x1 {MrfSrc(4)}",
                 "SPLITREG (4) " + s + ", " + r(t.S(0, 1)) + " <- " + p};
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Operands o(c.executionSize, 7, c.ifDepth);
        ASSERT_NE(o.cp, nullptr);
        // The last source is the one loaded: source 0 for the moves and source 1 for the add with
        // the indexed operand.
        const unsigned int i = c.instruction.GetHeader().GetSourceRegisterCount() - 1;
        EXPECT_EQ(o.cp->LoadSourceRegister(g_cInitGen4LIRInstructionFlags, c.instruction, i, c.mask,
                                           o.list.get()),
                  1u);
        EXPECT_EQ(o.Lines(), c.lines(o.t()));
    }
}

TEST(CGen4ChannelParallelOperands, SourcesOutsideTheTableGiveTwoAndEmitNothing)
{
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    const SShaderWriteMask all(0xF);
    // The predicate file is refused by the general loader although LoadPredicateSourceRegister
    // accepts it: a predicate is loaded into a flag, not into an S row.
    const ir::SOperand refused[] = {
        ir::Pred(0), // the predicate file
        ir::Register(SHADER_REGISTER_FILE_SAMPLER, 0),
        ir::R(8), // beyond the 8 temporaries
        ir::In(8),
        ir::Out(8),
        ir::C(32),         // beyond the 32 constant registers
        ir::Indexed(3, 0), // beyond the 3 arrays
        ir::Indexed(3, 0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1),
        ir::Indexed(0, 0).IndexedBy(SHADER_REGISTER_FILE_INPUT, 4, 1), // an input as index
        ir::In(0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 9, 1),          // index temporary 9
    };
    for (const ir::SOperand& source : refused)
    {
        // A fixture of its own for each operand, so the empty list proves that this very refusal
        // appended nothing.
        Operands o;
        ASSERT_NE(o.cp, nullptr);
        EXPECT_EQ(
            o.cp->LoadSourceRegister(flags, ir::Mov(ir::DR(0), source).Get(), 0, all, o.list.get()),
            2u);
        EXPECT_EQ(o.list.size(), 0u) << lirtest::DumpList(*o.list.get());
    }
    // A constant register the shader does not declare has no payload register.
    Operands c;
    ASSERT_NE(c.cp, nullptr);
    // Constant 7 is within the 32 the table knows, so the number alone does not cause the refusal;
    // the missing register does.
    c.binder.Table()->SetConstantRegister(7, CGen4ShaderSymbolTable::kNoConstantRegister);
    EXPECT_EQ(
        c.cp->LoadSourceRegister(flags, ir::Mov(ir::DR(0), ir::C(7)).Get(), 0, all, c.list.get()),
        2u);
    EXPECT_EQ(c.list.size(), 0u) << lirtest::DumpList(*c.list.get());
    // An S row the table lacks: source 34 of a vertex table, and in geometry code (six rows)
    // the spare row of a six-source instruction.
    Operands v;
    ASSERT_NE(v.cp, nullptr);
    EXPECT_EQ(
        v.cp->LoadSourceRegister(flags, ir::Mov(ir::DR(0), ir::R(1)).Get(), 34, all, v.list.get()),
        2u);
    EXPECT_EQ(v.cp->LoadSourceRegister(flags, ir::Mov(ir::DR(0), ir::R(1)).Get(), 0, all, nullptr),
              2u);
    EXPECT_EQ(v.list.size(), 0u);
    // The table is laid out for two sources. The add uses both rows, so the indexed geometry input
    // finds no spare row 2 for its register pair and the load is refused.
    Operands g(4, 7, 0, 2);
    ASSERT_NE(g.cp, nullptr);
    const CShaderInstruction two =
        ir::Add(ir::DR(0), ir::R(1), ir::In(1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1)).Get();
    EXPECT_EQ(g.cp->LoadSourceRegister(flags, two, 1, all, g.list.get()), 2u);
}

TEST(CGen4ChannelParallelOperands, EveryAllocationFailureOfASourceLoadGivesEight)
{
    struct Case
    {
        unsigned int executionSize;
        // Turns on the setting that makes the load append a second instruction for the modifier,
        // so that its allocations are swept as well.
        bool workaround;
        CShaderInstruction instruction;
    } const cases[] = {
        {8, false,
         ir::Mov(ir::DR(0), ir::Indexed(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1)).Get()},
        {8, false, ir::Mov(ir::DR(0), ir::CB(1, 2)).Get()},
        {8, false, ir::Mov(ir::DR(0), ir::ImmF4(0.1f, 0.2f, 0.1f, 3)).Get()},
        {8, true, ir::IAdd(ir::DR(0), ir::R(1).Neg(), ir::R(2)).Get()},
        {4, false,
         ir::Mov(ir::DR(0), ir::In(1)
                                .IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1)
                                .OfVertexIn(SHADER_REGISTER_FILE_TEMP, 5, 0))
             .Get()},
        {4, false,
         ir::Mov(ir::DR(0), ir::CB(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1)).Get()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.executionSize);
        // Takes the list size of a run in which no allocation failed. The check after the sweep
        // therefore proves that the sweep got as far as a complete load and that this load emitted
        // something.
        size_t complete = 0;
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Operands o(c.executionSize);
                ASSERT_NE(o.cp, nullptr);
                if (c.workaround)
                {
                    // Done before Arm, so an allocation made by the setting is not counted.
                    o.ghal.Set(19, 0x02);
                }
                p.Arm();
                const RETVAL result =
                    o.cp->LoadSourceRegister(g_cInitGen4LIRInstructionFlags, c.instruction, 0,
                                             SShaderWriteMask(0xF), o.list.get());
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                if (!failed)
                {
                    complete = o.list.size();
                }
            });
        EXPECT_GT(complete, 0u);
    }
}

// ----- destinations -----

namespace
{
// A predicate holds where it is not zero.
gfxtest::SEvalVec4 Truth(const gfxtest::SEvalVec4& v)
{
    gfxtest::SEvalVec4 t;
    for (unsigned int c = 0; c < 4; ++c)
    {
        // The IR evaluator may leave a true channel as 1, as VertexState does in y, while the flag
        // reads back as all ones. Mapping non-zero to 0xFFFFFFFF makes the two comparable.
        t.bits[c] = v.bits[c] != 0 ? 0xFFFFFFFFu : 0;
    }
    return t;
}

// A move decomposed as a handler does it: source 0 into S(0, 0); for a write that does not
// cover all four channels of a scratch-resident destination, or that is predicated, the
// destination loaded into D(0, 0) and the result moved in under the write mask (and the
// predicate, copied into F(0)) and the whole register stored; otherwise the result moved into
// D(0, 0) and stored under the write mask. A predicate-register destination takes F(0) from
// the source's non-zero channels. Then every IR register of every vertex (temporaries,
// outputs, array elements, the predicate) against the IR evaluator's run.
void ExpectDestinationMeaning(Operands& o, const CShaderInstruction& instruction)
{
    ASSERT_NE(o.cp, nullptr);
    const CGen4ChannelParallelShaderSymbolTable& t = o.t();
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    const SShaderDestinationRegisterToken& token = instruction.GetDestinationRegister(0);
    const SShaderWriteMask mask = token.GetWriteMask();
    const bool predicated = instruction.GetHeader().GetPredicateEnable();
    // Three kinds of destination live in scratch: those addressed through an index register, array
    // elements, and outputs the shader declares as indexed.
    const bool scratch = token.GetIndirectRegisterEnable() || token.GetIndirectOffsetEnable() ||
                         (token.GetFile() == SHADER_REGISTER_FILE_OUTPUT &&
                          o.owner.IsOutputRegisterIndexed(token.GetNumber()));
    // A scratch store replaces whole registers, so channels outside the mask must be fetched first
    // or they would be lost; a false predicate channel needs its old value for the same reason. A
    // plain temporary written under .xz needs no load, since the store masks it.
    const bool load = predicated || (scratch && mask.m_value != 0xF);
    lirtest::BuiltGraph b;
    CGen4LIRInstructionList* list = b.list.get();
    ASSERT_EQ(o.cp->LoadSourceRegister(flags, instruction, 0, mask, list), 1u);
    if (token.GetFile() == SHADER_REGISTER_FILE_PREDICATE)
    {
        CGen4CommonDataMovementInstruction* toFlag = nullptr;
        // A predicate destination has no D row to fill. The source is turned into F(0), true where
        // a channel is not zero, and the store copies F(0) to the predicate register.
        ASSERT_EQ(CGen4CommonDataMovementInstruction::Create(PLATFORM{10, 7, 7},
                                                             GEN4_COMMONIL_OPCODE_REGTOFLAG,
                                                             o.binder.ExecutionSize(), 1, toFlag),
                  1u);
        toFlag->SetRegSource(0, 0, t.S(0, 0));
        toFlag->SetFlagDestination(0, t.F(0));
        ASSERT_EQ(list->AddInstruction(toFlag), 1u);
    }
    else
    {
        if (load)
        {
            // Has to come before the move, because both write D(0, 0) and a later load would
            // overwrite the result.
            ASSERT_EQ(o.cp->LoadDestinationRegister(flags, instruction, 0, list), 1u);
        }
        if (predicated)
        {
            ASSERT_EQ(o.cp->LoadPredicateRegister(flags, instruction, 0, list), 1u);
        }
        CGen4CPALUInstruction* move = nullptr;
        ASSERT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 7, 7}, GEN4_CPIL_OPCODE_FMOV,
                                                o.binder.ExecutionSize(), 1, predicated, move),
                  1u);
        move->SetRegSource(0, 0, t.S(0, 0));
        move->SetRegDestination(0, 0, t.D(0, 0));
        // After a load the move writes the masked channels over the old contents. Without one it
        // fills the whole of D(0, 0) and leaves the masking to the store.
        move->SetRegDestinationWriteMask(0, load ? mask : SShaderWriteMask(0xF));
        if (predicated)
        {
            const SShaderSourceRegisterToken& p = instruction.GetPredicateRegister();
            // The loader copied the flag without swizzle or inversion, so both are taken from the
            // predicate token and set on the move here.
            move->SetFlagSource(0, t.F(0));
            move->SetFlagSourceSwizzle(0, p.GetSwizzle());
            move->SetPredicateInverse(p.GetNegateEnable());
        }
        ASSERT_EQ(list->AddInstruction(move), 1u);
    }
    // When the old contents were loaded, D(0, 0) is complete and is stored in full; otherwise the
    // instruction's mask is handed to the store. For .yw of an array element the move masks and
    // the store does not, for .xz of a temporary it is the other way round.
    ASSERT_EQ(o.cp->StoreDestinationRegister(flags, instruction, 0, list,
                                             load ? SShaderWriteMask(0xF) : mask),
              1u);
    std::vector<gfxtest::CShaderEvaluator> states;
    lirtest::CLIREvaluator e(o.binder.ExecutionSize());
    ASSERT_NO_FATAL_FAILURE(RunOnVertices(o, b, states, e));
    const unsigned int vertices = o.binder.Vertices();
    const unsigned int sizes[] = {4, 6, 3};
    for (unsigned int h = 0; h < vertices; ++h)
    {
        SCOPED_TRACE(h);
        // The evaluator starts from the same state as the LIR run, so registers the instruction
        // does not name must agree too, and a stray write to another register is caught.
        const gfxtest::SEvalResult ir = states[h].Run({instruction});
        ASSERT_TRUE(ir.ok) << ir.error;
        for (unsigned int n = 0; n < 8; ++n)
        {
            EXPECT_EQ(o.binder.Temporary(e, n, h), ir.Temporary(n)) << "r" << n;
            EXPECT_EQ(o.binder.Output(e, n, h), ir.Output(n)) << "o" << n;
        }
        for (unsigned int a = 0; a < 3; ++a)
        {
            for (unsigned int element = 0; element < sizes[a]; ++element)
            {
                // The key has the array number in the upper 32 bits and the element in the lower:
                // element 4 of array 1 is 0x100000004. The cast comes first because shifting a
                // 32-bit value by 32 is undefined.
                const auto it = ir.indexed.find(uint64_t(a) << 32 | element);
                EXPECT_EQ(o.binder.Indexed(e, a, element, h), it->second)
                    << "x" << a << "[" << element << "]";
            }
        }
        EXPECT_EQ(o.binder.Predicate(e, h), Truth(ir.predicate));
    }
}
} // namespace

TEST(CGen4ChannelParallelOperands, EveryDestinationCaseWritesWhatTheIREvaluatorWrites)
{
    using ir::SDestination;
    // The plain predicate of VertexState. Used on a full write it lets x and w through in vertex
    // 0, and x, y and w in vertex 1, so the vertices end up with different channels changed.
    const ir::SOperand p = ir::Pred(0);
    struct Case
    {
        const char* name;
        unsigned int executionSize;
        SDestination destination;
        bool predicated;
        // Has an effect only where `predicated` is set; the other rows fill it in to complete the
        // initialiser. In the row on x inverted, x is true in both vertices, so nothing may be
        // written and temporary 3 must keep its value.
        ir::SOperand predicate;
    } const cases[] = {
        {"temporary", 8, ir::DR(3), false, p},
        {"temporary xz", 8, ir::DR(3, 0x5), false, p},
        {"temporary predicated", 8, ir::DR(3), true, p},
        {"temporary predicated on x, inverted", 8, ir::DR(3, 0xB), true, p.X().Neg()},
        {"array element", 8, ir::DIndexed(2, 1), false, p},
        {"array element yw", 8, ir::DIndexed(1, 4, 0xA), false, p},
        {"array element by register", 8,
         ir::DIndexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), false, p},
        {"array element by array element, predicated", 8,
         ir::DIndexed(1, 0).IndexedByElement(0, 2, 0), true, p.Neg()},
        {"output", 8, ir::DOut(2), false, p},
        {"output xy", 8, ir::DOut(2, 0x3), false, p},
        {"indexed output", 8, ir::DOut(5), false, p},
        {"indexed output z", 8, ir::DOut(5, 0x4), false, p},
        {"output by register", 8, ir::DOut(4, 0x9).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1),
         false, p},
        {"predicate register", 8, ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0xF), false, p},
        {"geometry temporary xz", 4, ir::DR(3, 0x5), false, p},
        {"geometry temporary predicated", 4, ir::DR(6), true, p.Y()},
        {"geometry array element", 4, ir::DIndexed(2, 2, 0x6), false, p},
        {"geometry array element by register", 4,
         ir::DIndexed(1, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), true, p},
        {"geometry indexed output", 4, ir::DOut(6, 0x1), false, p},
        {"geometry output by register", 4, ir::DOut(3).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1),
         false, p},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Operands o(c.executionSize);
        // The source: temporary 5 (x 1, the rest 0) for the predicate, else temporary 2.
        const bool predicate = c.destination.token.GetFile() == SHADER_REGISTER_FILE_PREDICATE;
        // Temporary 5 is (1, 0, 0, 0) and so gives a predicate with true and false channels.
        // Temporary 2 has no zero channel and would set the whole predicate to true.
        ir::CIns move = ir::Mov(c.destination, predicate ? ir::R(5) : ir::R(2));
        if (c.predicated)
        {
            // Predicate changes `move` in place, so its return value can be dropped.
            move.Predicate(c.predicate);
        }
        ExpectDestinationMeaning(o, move.Get());
    }
}

TEST(CGen4ChannelParallelOperands, DestinationsAreLoadedAndStoredByTheirInstructions)
{
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    Operands o;
    ASSERT_NE(o.cp, nullptr);
    const CGen4ChannelParallelShaderSymbolTable& t = o.t();
    const std::string d = r(t.D(0, 0));
    CGen4LIRInstructionList* list = o.list.get();
    // A plain temporary: a copy, or a masked move for xz.
    const CShaderInstruction temporary = ir::Mov(ir::DR(3), ir::R(1)).Get();
    // The mask argument decides the instruction, not the mask in the token: the same full-mask
    // token gives a COPYREG with 0xF and an FMOV into .xz with 0x5.
    EXPECT_EQ(o.cp->StoreDestinationRegister(flags, temporary, 0, list, SShaderWriteMask(0xF)), 1u);
    EXPECT_EQ(o.cp->StoreDestinationRegister(flags, temporary, 0, list, SShaderWriteMask(0x5)), 1u);
    // Output 5, declared indexed: a block write at its place whatever the mask, counted, and
    // read back with the count.
    const CShaderInstruction output = ir::Mov(ir::DOut(5, 0x1), ir::R(1)).Get();
    EXPECT_EQ(o.cp->StoreDestinationRegister(flags, output, 0, list, SShaderWriteMask(0x1)), 1u);
    // The store took the counter from 9 to 10, so the load that follows is expected to record
    // OutWrites(10), which ties it to the writes before it.
    EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), 10u);
    EXPECT_EQ(o.cp->LoadDestinationRegister(flags, output, 0, list), 1u);
    // Array 1 through an index register with offset 2.
    const CShaderInstruction array =
        ir::Mov(ir::DIndexed(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), ir::R(1)).Get();
    // The address is built in S(0, 0) from a copy of the index in T(0, 0), so such a store
    // destroys both. Source 0 must have been used by then, which is why handlers compute into D(0,
    // 0) first.
    EXPECT_EQ(o.cp->StoreDestinationRegister(flags, array, 0, list, SShaderWriteMask(0xF)), 1u);
    EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), 6u);
    // The predicate register, named by destination 1: F(0) whatever d.
    const CShaderInstruction predicate =
        ir::CIns(SHADER_OPCODE_MOV)
            .D(ir::DR(0))
            .D(ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0x1))
            .S(ir::R(1))
            .Get();
    // The 1 selects the second destination of the instruction, yet the flag read is F(0) and not
    // F(1).
    EXPECT_EQ(o.cp->StoreDestinationRegister(flags, predicate, 1, list, SShaderWriteMask(0x1)), 1u);
    const std::string s0 = r(t.S(0, 0));
    // The calls above in order: one line for each of the first four, three for the indexed array
    // store (copy, scale, write) and one for the flag. The loop index 0x20 scales by the 32 bytes
    // of an eight-channel register.
    EXPECT_EQ(o.Lines(), (std::vector<std::string>{
                             "COPYREG (8) " + r(t.Temporary(3)) + " <- " + d,
                             "FMOV (8) " + r(t.Temporary(3)) + ".xz <- " + d,
                             "WRITEBLOCKSCRATCHREG_I (8) <- r0, " + d + ", " +
                                 imm(t.GetOutputScratchBase() + 5) + " {MrfSrc(2)}",
                             "READDUALSCRATCHREG_I (8) " + d + " <- r0, " +
                                 imm(t.GetOutputScratchBase() + 5) + " {OutWrites(10), MrfSrc(2)}",
                             "COPYREG (8) " + r(t.T(0, 0)) + " <- " + r(t.Temporary(4)),
                             "MUL_I (8) " + s0 + " <- " + r(t.T(0, 0)) + ".yyyy, #0x20",
                             "WRITEDUALSCRATCHREG (8) <- r0, " + s0 + ", " + d + ", " +
                                 imm(t.GetTemporaryScratchBase(1) + 2) + " {MrfSrc(3)}",
                             "COPYFLAG (8) " + f(t.Predicate(0)) + " <- " + f(t.F(0)),
                         }));
}

// An output kept in scratch, stored where the vertices may take different paths (in an if
// block, or in a function, which either path may call): the dual-block write at the block
// write's place, which stores only the halves of the vertices whose channels run. Outside
// them eight-channel code keeps the block write (above), and four-channel code, one vertex,
// keeps it everywhere. An array element keeps its dual write everywhere.
TEST(CGen4ChannelParallelOperands, ScratchStoresWhereVerticesMayPartMoveOnlyTheRunningVertices)
{
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    const CShaderInstruction output = ir::Mov(ir::DOut(5, 0x1), ir::R(1)).Get();
    // The contrast to the output: the same conditions apply, but this store is expected as the
    // dual write in each of the four cases.
    const CShaderInstruction element = ir::Mov(ir::DIndexed(1, 2), ir::R(1)).Get();
    struct Case
    {
        const char* name;
        unsigned int executionSize, ifDepth;
        bool inFunction;
        const char* opcode;
    } const cases[] = {
        {"in an if block", 8, 1, false, "WRITEDUALSCRATCHREG_I (8)"},
        {"in a function", 8, 0, true, "WRITEDUALSCRATCHREG_I (8)"},
        {"main function, no if block", 8, 0, false, "WRITEBLOCKSCRATCHREG_I (8)"},
        {"four channels in an if block", 4, 1, false, "WRITEBLOCKSCRATCHREG_I (4)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Operands o(c.executionSize, 7, c.ifDepth);
        ASSERT_NE(o.cp, nullptr);
        if (c.inFunction)
        {
            // Set on the owner after the decomposer was created, so the store has to ask the owner
            // at the time it runs.
            o.owner.InFunction(1);
        }
        const CGen4ChannelParallelShaderSymbolTable& t = o.t();
        const std::string d = r(t.D(0, 0));
        EXPECT_EQ(
            o.cp->StoreDestinationRegister(flags, output, 0, o.list.get(), SShaderWriteMask(0x1)),
            1u);
        EXPECT_EQ(
            o.cp->StoreDestinationRegister(flags, element, 0, o.list.get(), SShaderWriteMask(0xF)),
            1u);
        // The opcode, the data and the place (the header differs by execution size).
        auto form = [&](const std::string& line, const std::string& opcode, unsigned int place)
        {
            // Searching backwards from position 0 can match there alone, so this is a prefix test.
            // The " {" after the number makes the whole immediate count: a place of 0x1 does not
            // match 0x15.
            return line.rfind(opcode + " <- ", 0) == 0 &&
                   line.find(", " + d + ", " + imm(place) + " {") != std::string::npos;
        };
        const std::vector<std::string> lines = o.Lines();
        // Fatal, because the two lines are indexed below.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(form(lines[0], c.opcode, t.GetOutputScratchBase() + 5)) << lines[0];
        EXPECT_TRUE(form(lines[1],
                         "WRITEDUALSCRATCHREG_I (" + std::to_string(c.executionSize) + ")",
                         t.GetTemporaryScratchBase(1) + 2))
            << lines[1];
        // Counted as output and temporary writes.
        EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), 10u);
        EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), 6u);
    }
}

TEST(CGen4ChannelParallelOperands, DestinationsOutsideTheTableGiveTwoAndEmitNothing)
{
    const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
    const SShaderWriteMask all(0xF);
    struct Case
    {
        ir::SDestination destination;
        // Load and store are listed apart because predicate register 0 may be stored to but not
        // loaded; its row therefore tests the load alone. The other rows are refused both ways.
        bool load;
        bool store;
    } const cases[] = {
        {ir::DRegister(SHADER_REGISTER_FILE_INPUT, 0, 0xF), true, true},
        {ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0xF), true, false},
        {ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 1, 0xF), true, true},
        {ir::DR(8), true, true},
        {ir::DOut(8), true, true},
        {ir::DIndexed(3, 0), true, true},
        {ir::DIndexed(3, 0).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), true, true},
        {ir::DIndexed(0, 0).IndexedBy(SHADER_REGISTER_FILE_INPUT, 4, 1), true, true},
        {ir::DOut(2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 12, 0), true, true},
    };
    for (const Case& c : cases)
    {
        Operands o;
        ASSERT_NE(o.cp, nullptr);
        const CShaderInstruction instruction = ir::Mov(c.destination, ir::R(1)).Get();
        if (c.load)
        {
            EXPECT_EQ(o.cp->LoadDestinationRegister(flags, instruction, 0, o.list.get()), 2u);
        }
        if (c.store)
        {
            EXPECT_EQ(o.cp->StoreDestinationRegister(flags, instruction, 0, o.list.get(), all), 2u);
        }
        EXPECT_EQ(o.list.size(), 0u) << lirtest::DumpList(*o.list.get());
        // A refused store must leave both counters at their starting values, since later scratch
        // reads record them. That differs from a store that fails on its last allocation, whose
        // counter has already moved.
        EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), 5u);
        EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), 9u);
    }
    // D rows above 3, and no list.
    Operands o;
    ASSERT_NE(o.cp, nullptr);
    const CShaderInstruction plain = ir::Mov(ir::DR(1), ir::R(1)).Get();
    EXPECT_EQ(o.cp->LoadDestinationRegister(flags, plain, 4, o.list.get()), 2u);
    EXPECT_EQ(o.cp->StoreDestinationRegister(flags, plain, 4, o.list.get(), all), 2u);
    EXPECT_EQ(o.cp->StoreDestinationRegister(flags, plain, 0, nullptr, all), 2u);
    EXPECT_EQ(o.list.size(), 0u);
}

TEST(CGen4ChannelParallelOperands, EveryAllocationFailureOfADestinationGivesEight)
{
    struct Case
    {
        unsigned int executionSize;
        // Chooses between the two calls under test. The load rows expect both counters unchanged
        // at 5 and 9.
        bool store;
        ir::SDestination destination;
        // The write counter a store advances, also when its creation fails.
        unsigned int temporaryWrites;
        unsigned int outputWrites;
    } const cases[] = {
        {8, false, ir::DIndexed(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 5, 9},
        {4, false, ir::DOut(3).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 5, 9},
        {4, false, ir::DOut(6), 5, 9},
        {8, true, ir::DIndexed(1, 2).IndexedBy(SHADER_REGISTER_FILE_TEMP, 4, 1), 6, 9},
        {8, true, ir::DIndexed(2, 1), 6, 9},
        {4, true, ir::DOut(6), 5, 10},
        {8, true, ir::DR(2, 0x3), 5, 9},
        {8, true, ir::DRegister(SHADER_REGISTER_FILE_PREDICATE, 0, 0xF), 5, 9},
    };
    for (const Case& c : cases)
    {
        const CShaderInstruction instruction = ir::Mov(c.destination, ir::R(1)).Get();
        // The same call is used for the complete run and for the failing ones, so their list
        // lengths can be compared. Stores get the mask .xy here, whatever mask the destination
        // token has.
        auto run = [&](Operands& o)
        {
            return c.store
                       ? o.cp->StoreDestinationRegister(g_cInitGen4LIRInstructionFlags, instruction,
                                                        0, o.list.get(), SShaderWriteMask(0x3))
                       : o.cp->LoadDestinationRegister(g_cInitGen4LIRInstructionFlags, instruction,
                                                       0, o.list.get());
        };
        // The length of a full run, found before the sweep because the sweep uses it to tell a
        // failure in the last instruction from an earlier one.
        size_t complete = 0;
        {
            Operands o(c.executionSize);
            ASSERT_NE(o.cp, nullptr);
            ASSERT_EQ(run(o), 1u);
            complete = o.list.size();
            EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), c.temporaryWrites);
            EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), c.outputWrites);
        }
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                Operands o(c.executionSize);
                ASSERT_NE(o.cp, nullptr);
                p.Arm();
                const RETVAL result = run(o);
                const bool failed = p.Disarm();
                EXPECT_EQ(result, failed ? 8u : 1u);
                // A failure in the last instruction (a store's write: its creation or its
                // append) comes after its counter has advanced.
                if (!failed || o.list.size() + 1 == complete)
                {
                    // The store to array 1 through a register has three instructions: copy, scale
                    // and write. A failure with two in the list belongs to the write, and the
                    // counter is then 6 already; with fewer in the list the counters are not
                    // checked.
                    EXPECT_EQ(o.owner.GetNumTemporaryScratchSpaceWrites(), c.temporaryWrites);
                    EXPECT_EQ(o.owner.GetNumOutputScratchSpaceWrites(), c.outputWrites);
                }
            });
    }
}
