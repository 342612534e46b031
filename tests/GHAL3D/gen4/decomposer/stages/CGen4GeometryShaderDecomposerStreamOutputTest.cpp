// Tests of geometry stream output: the streamed-vertex-buffer write and its operands, the vertex
// store, the per-primitive room check with its counters (its meaning on the evaluator for
// points, lines and triangles, compile-time and run-time forms), the streamed-vertex-buffer
// index reads and writes of each family, the post-increment step, the statistics messages and
// the 64-bit counters, the family-7 written-primitive count, and every operation under failing
// allocations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
namespace gsreg = lirtest::gsreg;

namespace
{
typedef CGen4GeometryShaderDecomposer GS;
typedef ir::SBuiltStreamOutput::SEntry SOEntry;

// Register value of an entry that streams no output. Such an entry adds no operands to the vertex
// write and is left out of GetWrittenEntryCount, but the buffer it names still counts as declared
// and has its room checked.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A decomposer of the family class whose compile-time strip count (kept by the emit) and
// family-7 static primitive count a test sets.
template <class Family> class TStreamOutputDecomposer : public Family
{
public:
    // The false passed before getup is fixed, so tests built on this class vary only the getup
    // flag of the two. The 4 must agree with the one Make hands to CompleteGeometryCreate.
    TStreamOutputDecomposer(const void* globalData, PLATFORM platform,
                            const CGeometryShader* shader, const CStreamOutput* streamOutput,
                            const SGen4GeometryShaderKernelProgramCacheKey* key,
                            const CGen4GeometryShaderSymbolTable* table, bool getup)
        : Family(globalData, platform, 4, shader, streamOutput, key, table, false, getup)
    {
    }
    // Puts the decomposer in the state it has after n emitted vertices without running an emit.
    // The explicit this is required: the member belongs to a dependent base, and an unqualified
    // name would not be looked up there.
    void SetStripVertexCount(unsigned int n) { this->m_StripVertexCount = n; }
    void SetStaticCount(unsigned int n)
    {
        // The test also holds when Family is the family-7 class itself. For the other families the
        // branch is discarded at instantiation, so they need no such setter and the call does
        // nothing.
        if constexpr (std::is_base_of<CGen5_75GeometryShaderDecomposer, Family>::value)
        {
            this->SetStaticPrimitiveCount(n);
        }
    }
    static RETVAL Make(const void* globalData, PLATFORM platform, const CGeometryShader* shader,
                       const CStreamOutput* streamOutput,
                       const SGen4GeometryShaderKernelProgramCacheKey* key,
                       const CGen4GeometryShaderSymbolTable* table, bool getup, GS*& out)
    {
        // The new object goes straight to CompleteGeometryCreate, whose result is returned
        // unchanged. Nothing here keeps or deletes the pointer; callers see the decomposer only
        // through out.
        return Family::CompleteGeometryCreate(new TStreamOutputDecomposer(globalData, platform,
                                                                          shader, streamOutput, key,
                                                                          table, getup),
                                              4, out);
    }

protected:
    // Being protected, it stops a test from deleting the object directly or placing it on the
    // stack. SStream releases it through GS::Delete.
    ~TStreamOutputDecomposer() override = default;
};

// What a test decomposer is made of.
struct SSetup
{
    // Picks the decomposer class in SStream and also fills the last two platform fields, so
    // families that share a class still differ by platform.
    unsigned int family = 3;
    // Each entry is buffer, output register and component mask; the default streams all four
    // components of output 0 to buffer 0.
    std::vector<SOEntry> entries = {{0, 0, 0xF}};
    ir::SGeometryDecls decls = ir::SGeometryDecls().Output(0).Output(1);
    bool flowControl = false; // a second function
    // Rasterization enable of the cache key. For family 7 it also moves the registers of a
    // buffered vertex, which start three later when it is on.
    bool raster = true;
    bool getup = false;
    bool passThrough = false;
    // Sizes of the symbol table. Tests lower stagingSlots to push a register past the tables and
    // provoke a refusal.
    lirtest::SGeometryShape shape = lirtest::SGeometryShape();
};

// A decomposer of the family over the setup's shader and stream output, with its strip count
// settable.
struct SStream
{
    // The decomposer is created from the addresses of ghal's data, the shader, the stream output,
    // the key and the table, so all of them are members here and live until the destructor body
    // has deleted d.
    gfxtest::FakeGhalInterface ghal;
    ir::SBuiltStreamOutput so;
    ir::SBuiltGeometryShader shader;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    GS* d = nullptr;
    lirtest::LIRList list;

    // Static because it runs in the constructor's initializer list, before the shader exists. It
    // extends a copy of the declarations, so one SSetup can serve several SStreams.
    static ir::SGeometryDecls Decls(const SSetup& s)
    {
        ir::SGeometryDecls decls = s.decls;
        if (s.flowControl)
        {
            decls.Function({ir::Label(1), ir::Ret()});
        }
        return decls;
    }

    // wa27 is the value of workaround 27 in the fake interface; 0x08 turns on the extra primitive
    // counter. Passing false for withStreamOutput keeps the shader but gives the decomposer a null
    // stream output, which its operations answer with 2.
    explicit SStream(const SSetup& s, unsigned char wa27 = 0, bool withStreamOutput = true)
        : so(s.entries), shader({}, Decls(s)), table(s.shape)
    {
        ghal.Set(27, wa27);
        key.NonOrthogonalState.SetRasterizationEnable(s.raster);
        if (shader.shader != nullptr)
        {
            shader.shader->SetIsPassThrough(s.passThrough);
        }
        const CStreamOutput* output = withStreamOutput ? so.streamOutput : nullptr;
        const PLATFORM platform{10, s.family, s.family};
        RETVAL made = 0;
        // Families 4 and 6 both land in the default branch. The class is the same, and only the
        // platform built above tells them apart, for example in whether the payload's indices are
        // scaled.
        switch (s.family)
        {
        case 3:
            made = Make<CGen4_0GeometryShaderDecomposer>(platform, output, s.getup);
            break;
        case 7:
            made = Make<CGen5_75GeometryShaderDecomposer>(platform, output, s.getup);
            break;
        default:
            made = Make<CGen4_5GeometryShaderDecomposer>(platform, output, s.getup);
            break;
        }
        // An ASSERT cannot be used in a constructor because it returns a value-like expression, so
        // a failed creation is recorded and construction goes on.
        EXPECT_EQ(made, 1u);
    }
    // Runs before any member is destroyed, so the decomposer goes while its shader, key and table
    // still exist.
    ~SStream() { GS::Delete(d); }

    // The family type is known only inside this template. The two setters are therefore stored as
    // type-erased functions, which lets SStream itself stay a plain struct that tests configure at
    // run time.
    template <class Family> RETVAL Make(PLATFORM platform, const CStreamOutput* output, bool getup)
    {
        typedef TStreamOutputDecomposer<Family> T;
        const RETVAL made = T::Make(ghal.GlobalData(), platform, shader.shader, output, &key,
                                    table.table, getup, d);
        if (d != nullptr)
        {
            // The downcast is exact, since T::Make has just created a T. The lambdas keep this raw
            // pointer, so they may be called only while d is alive.
            T* own = static_cast<T*>(d);
            setStrip = [own](unsigned int n) { own->SetStripVertexCount(n); };
            setStatic = [own](unsigned int n) { own->SetStaticCount(n); };
        }
        return made;
    }
    void SetStrip(unsigned int n) { setStrip(n); }
    // These empty defaults are set before the constructor body runs, so they do not overwrite what
    // Make assigns there. If creation leaves d null they stay in place and the setters do nothing.
    std::function<void(unsigned int)> setStrip = [](unsigned int) {};
    std::function<void(unsigned int)> setStatic = [](unsigned int) {};
    // The cast is unchecked: call this only on a setup whose family is 7.
    CGen5_75GeometryShaderDecomposer* D7() const
    {
        return static_cast<CGen5_75GeometryShaderDecomposer*>(d);
    }

    // The instructions of the kind, in order.
    template <class T> std::vector<const T*> Of(GEN4_LIR_INSTRUCTION_TYPE kind) const
    {
        std::vector<const T*> v;
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            if (list[i]->GetLIRInstructionType() == kind)
            {
                // T has to be the class that belongs to kind. The type tag is the sole guard for
                // this static_cast, and a mismatched pair would compile and then misread the
                // instruction.
                v.push_back(static_cast<const T*>(list[i]));
            }
        }
        return v;
    }
    std::vector<const CGen4GSSvbWriteInstruction*> SvbWrites() const
    {
        return Of<CGen4GSSvbWriteInstruction>(GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE);
    }
    std::vector<const CGen4GSALUInstruction*> GsAlu() const
    {
        return Of<CGen4GSALUInstruction>(GEN4_LIR_INSTRUCTION_TYPE_GS_ALU);
    }
    std::string Dump() const { return lirtest::DumpList(*list.get()); }
};
} // namespace

// ----- the vertex write -----

TEST(CGen4GeometryShaderDecomposerStreamOutput, TheVertexWritePairsIndexAndDataPerWrittenEntry)
{
    SSetup s;
    // Buffers 0 and 1; an entry without a register in the middle; masks starting at x, y, z, w
    // and an empty one.
    s.entries = {{0, 0, 0xF}, {1, kNone, 0xF}, {1, 1, 0x6}, {0, 2, 0x4}, {1, 3, 0x8}, {0, 4, 0}};
    s.decls = ir::SGeometryDecls().Output(0).Output(1).Output(2).Output(3).Output(4);
    SStream t(s);
    // Five of the six entries count. The one with kNone is dropped, while the one with an empty
    // mask still counts because it names a register.
    ASSERT_EQ(t.d->GetWrittenEntryCount(), 5u);
    ASSERT_EQ(t.d->StreamOutputBufferWrite(1, 5, true, false, true, t.list.get()), 1u) << t.Dump();
    const auto w = t.SvbWrites();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->GetOpcode(), GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE);
    EXPECT_EQ(w[0]->GetExecutionSize(), 8u);
    EXPECT_EQ(w[0]->GetMessageControl(), 0x6u); // first flag bit 1, third bit 2
    // Five written entries give five pairs: source 2j is the index register of the entry's buffer
    // and source 2j + 1 the buffered data register.
    ASSERT_EQ(w[0]->GetNumRegSources(), 10u);
    // Buffers and registers of the written entries in declaration order. The skipped entry leaves
    // no gap, so the third entry declared becomes pair 1.
    const unsigned int slots[] = {0, 1, 0, 1, 0};
    const unsigned int regs[] = {0, 1, 2, 3, 4};
    // Two bits per channel, lowest channel first, starting at the first component of the mask.
    // Mask 0xF gives 0xE4 (x y z w), 0x6 gives 0xF9 (y z w w), 0x4 gives 0xEE (z w z w) and 0x8
    // gives 0xE7 (w y z w). The empty mask keeps the identity 0xE4.
    const unsigned int swizzles[] = {0xE4, 0xF9, 0xEE, 0xE7, 0xE4};
    for (unsigned int j = 0; j < 5; ++j)
    {
        SCOPED_TRACE(j);
        EXPECT_EQ(w[0]->GetRegSource(2 * j, 0), gsreg::StreamVertexBufferIndex(slots[j]));
        EXPECT_EQ(w[0]->GetRegSource(2 * j + 1, 0), gsreg::BufferedVertices(1, regs[j]));
        EXPECT_EQ(w[0]->GetRegSourceSwizzle(2 * j + 1).m_value, swizzles[j]);
        EXPECT_EQ(w[0]->GetSourceRegSize(2 * j + 1), 1u);
    }
    // Then one index increment per declared buffer.
    ASSERT_EQ(t.list.size(), 3u);
    // Buffers 0 and 1 are named by several entries each, yet one vertex advances each index once.
    // Instruction 0 is the write itself, so instruction i belongs to buffer i - 1.
    for (unsigned int i = 1; i < 3; ++i)
    {
        const auto* add = static_cast<const CGen4CPALUInstruction*>(t.list[i]);
        EXPECT_EQ(add->GetOpcode(), GEN4_CPIL_OPCODE_UADD_I);
        EXPECT_EQ(add->GetRegDestination(0, 0), gsreg::StreamVertexBufferIndex(i - 1));
        // The index lives in x alone. The mask keeps the register's other channels unchanged and
        // the swizzle 0x00 reads x for the addition.
        EXPECT_EQ(add->GetRegDestinationWriteMask(0).m_value, 0x1u);
        EXPECT_EQ(add->GetRegSourceSwizzle(0).m_value, 0x00u);
        EXPECT_EQ(add->GetImmSourceValue(0), 1u);
    }
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, TheVertexWriteEdges)
{
    // No entries: the copy shader's write of message control only, no increments.
    {
        SStream t(SSetup{});
        // The setup does have a written entry. It is the count of 0 that drops both the operands
        // and the increments, leaving just the third flag in the message control.
        ASSERT_EQ(t.d->StreamOutputBufferWrite(0, 0, false, false, true, t.list.get()), 1u);
        ASSERT_EQ(t.list.size(), 1u);
        EXPECT_EQ(t.SvbWrites()[0]->GetNumRegSources(), 0u);
        EXPECT_EQ(t.SvbWrites()[0]->GetMessageControl(), 0x4u);
    }
    // Vertex 3 and a slot past the buffers read register 0.
    {
        SSetup s;
        s.entries = {{0, 0, 0xF}, {1, 1, 0xF}};
        SStream t(s);
        // The call returns 2, yet the checks below rely on entry 1 now naming slot 5: its index
        // operand, source 2, is then register 0 rather than the index register of buffer 1.
        EXPECT_EQ(t.so.streamOutput->SetStreamOutputDeclaration(1, 5, 1, 0xF), 2u);
        ASSERT_EQ(t.d->StreamOutputBufferWrite(3, 2, false, false, false, t.list.get()), 1u);
        const auto* w = t.SvbWrites()[0];
        // Buffered copies exist for vertices 0 to 2, so with vertex 3 both data operands, sources
        // 1 and 3, fall back to register 0.
        EXPECT_EQ(w->GetRegSource(1, 0), 0u);
        EXPECT_EQ(w->GetRegSource(2, 0), 0u);
        EXPECT_EQ(w->GetRegSource(3, 0), 0u);
    }
    // A count that is neither 0 nor the written entries, and no stream output: 2, nothing.
    {
        SStream t(SSetup{});
        // One entry is written here, so 2 is the wrong count. The operand count has to match
        // exactly, or be 0, before anything is added to the list.
        EXPECT_EQ(t.d->StreamOutputBufferWrite(0, 2, false, false, false, t.list.get()), 2u);
        SStream u(SSetup{}, 0, false);
        EXPECT_EQ(u.d->StreamOutputBufferWrite(0, 0, false, false, true, u.list.get()), 2u);
        EXPECT_EQ(t.list.size() + u.list.size(), 0u);
    }
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, Family7ReadsTheCompactedBufferedVertex)
{
    for (bool raster : {true, false})
    {
        SCOPED_TRACE(raster);
        SSetup s;
        s.family = 7;
        s.raster = raster;
        s.entries = {{0, 5, 0xF}, {0, 0, 0xF}};
        // Output 2 is declared but not streamed and still takes a place. In the order 0, 2, 5,
        // output 5 is third, at offset 2; with rasterization the three header registers move it to
        // 5, and output 0 from 0 to 3.
        s.decls = ir::SGeometryDecls().Output(0).Output(2).Output(5);
        SStream t(s);
        ASSERT_EQ(t.d->StreamOutputBufferWrite(2, 2, false, false, false, t.list.get()), 1u);
        const auto* w = t.SvbWrites()[0];
        // Output 5 has rank 3, output 0 rank 1: after three header registers, or first.
        EXPECT_EQ(w->GetRegSource(1, 0), gsreg::BufferedVertices(2, raster ? 5 : 2));
        EXPECT_EQ(w->GetRegSource(3, 0), gsreg::BufferedVertices(2, raster ? 3 : 0));
    }
}

// ----- the vertex store -----

TEST(CGen4GeometryShaderDecomposerStreamOutput, TheVertexStoreMovesTheStripDown)
{
    // Expected copies for one topology. The number of copies equals the vertices of its primitive:
    // one for points, two for lines, three for triangles.
    struct SCase
    {
        unsigned int topology;
        std::vector<std::pair<unsigned int, unsigned int>> copies; // per register: dst, src
    };
    auto bv = [](unsigned int v) { return gsreg::BufferedVertices(v, 1); };
    // The copies run from the oldest vertex to the newest. Were the staged register copied into
    // slot 2 before slot 2 had moved to slot 1, the previous vertex would be lost, so the order is
    // checked as well as the pairs.
    const SCase cases[] = {
        {0, {{bv(0), gsreg::S(1, 0)}}},
        {4, {{bv(0), bv(1)}, {bv(1), gsreg::S(1, 0)}}},
        {12, {{bv(0), bv(1)}, {bv(1), bv(2)}, {bv(2), gsreg::S(1, 0)}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.topology);
        SSetup s;
        // Two entries name output 1: it is staged and stored once.
        s.entries = {{0, 1, 0xF}, {1, kNone, 0}, {1, 1, 0x3}};
        s.decls = ir::SGeometryDecls().Topology(c.topology).Output(1);
        SStream t(s);
        ASSERT_EQ(t.d->StoreVertexData(t.list.get()), 1u);
        // One load from the output into its staging register, then the copies. A second load would
        // show that the repeated entry for output 1 was not recognised.
        ASSERT_EQ(t.list.size(), 1 + c.copies.size()) << t.Dump();
        const auto* load = t.list[0];
        EXPECT_EQ(load->GetRegDestination(0, 0), gsreg::S(1, 0));
        EXPECT_EQ(load->GetRegSource(0, 0), gsreg::Output(1));
        for (size_t i = 0; i < c.copies.size(); ++i)
        {
            const auto* copy =
                static_cast<const CGen4CommonDataMovementInstruction*>(t.list[1 + i]);
            EXPECT_EQ(copy->GetOpcode(), GEN4_COMMONIL_OPCODE_COPYREG);
            EXPECT_EQ(copy->GetRegDestination(0, 0), c.copies[i].first);
            EXPECT_EQ(copy->GetRegSource(0, 0), c.copies[i].second);
        }
    }
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, TheVertexStoreRefusesRegistersPastItsTables)
{
    // Output 6 with four staging slots and four buffered registers: its load and its store
    // would both name register 0.
    SSetup s;
    s.shape.stagingSlots = 4;
    // Output 1 fits the tables and output 6 does not, so the refusal has to come from the second
    // entry and not from an unusable setup.
    s.entries = {{0, 1, 0xF}, {0, 6, 0xF}};
    s.decls = ir::SGeometryDecls().Output(1).Output(6);
    SStream t(s);
    EXPECT_EQ(t.d->StoreVertexData(t.list.get()), 2u);
    // The list need not be empty after the refusal, as output 1 may already have been handled.
    // What must not appear is a write to register 0.
    for (unsigned int i = 0; i < t.list.size(); ++i)
    {
        EXPECT_NE(t.list[i]->GetRegDestination(0, 0), 0u);
    }
    SStream u(SSetup{}, 0, false);
    EXPECT_EQ(u.d->StoreVertexData(u.list.get()), 2u);
    EXPECT_EQ(u.list.size(), 0u);
}

// ----- the primitive's stream output: form -----

TEST(CGen4GeometryShaderDecomposerStreamOutput, NothingBeforeTheStripHoldsAPrimitive)
{
    SSetup s;
    s.decls = ir::SGeometryDecls().Topology(12).Output(0);
    SStream t(s);
    // A triangle needs three vertices, so at two the call succeeds and adds nothing. Success
    // matters here: the emit calls this for every vertex, including those that complete no
    // primitive.
    t.SetStrip(2);
    EXPECT_EQ(t.d->StreamOutput(t.list.get()), 1u);
    EXPECT_EQ(t.list.size(), 0u);
    SStream u(s, 0, false);
    // With three vertices the strip does hold a triangle, so the early success for a short strip
    // cannot hide the missing stream output.
    u.SetStrip(3);
    EXPECT_EQ(u.d->StreamOutput(u.list.get()), 2u);
    EXPECT_EQ(u.list.size(), 0u);
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, WithoutWrittenEntriesOnlyFlagsAreSent)
{
    // No entry at all (no buffer: nothing counts overflows), and one whose register is none
    // (its buffer is still checked): every vertex write carries no operands and no index moves.
    struct SCase
    {
        std::vector<SOEntry> entries;
        unsigned int checks; // the overflow adds into D(0, 0)
    };
    const SCase cases[] = {{{}, 0}, {{{0, kNone, 0xF}}, 1}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.checks);
        SSetup s;
        s.entries = c.entries;
        s.decls = ir::SGeometryDecls().Topology(4).Output(0);
        SStream t(s);
        EXPECT_EQ(t.d->GetWrittenEntryCount(), 0u);
        // Two vertices of topology 4 make exactly one line, hence the two vertex writes expected
        // below.
        t.SetStrip(2);
        ASSERT_EQ(t.d->StreamOutput(t.list.get()), 1u) << t.Dump();
        const auto w = t.SvbWrites();
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0]->GetNumRegSources() + w[1]->GetNumRegSources(), 0u);
        unsigned int indexAdds = 0;
        unsigned int overflowAdds = 0;
        for (unsigned int i = 0; i < t.list.size(); ++i)
        {
            const CGen4LIRInstruction* in = t.list[i];
            // Index moves and overflow checks are both UADD_I, so the destination tells them
            // apart: the buffer's index register for a move, D(0, 0) for a check.
            if (in->GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_CP_ALU ||
                static_cast<const CGen4CPALUInstruction*>(in)->GetOpcode() !=
                    GEN4_CPIL_OPCODE_UADD_I)
            {
                continue;
            }
            indexAdds += in->GetRegDestination(0, 0) == gsreg::StreamVertexBufferIndex(0) ? 1 : 0;
            overflowAdds += in->GetRegDestination(0, 0) == gsreg::D(0, 0) ? 1 : 0;
        }
        EXPECT_EQ(indexAdds, 0u);
        EXPECT_EQ(overflowAdds, c.checks);
    }
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, TheVertexWritesCarryEachFamilysFlags)
{
    struct SCase
    {
        unsigned int family;
        bool passThrough;
        // The values show the layout of the control bits: flags 1 and 2 together give 3 and flag 3
        // alone gives 4. With flag 1 known to be bit 1, flag 2 is bit 0 and flag 3 is bit 2.
        std::vector<unsigned int> controls; // per vertex write
    };
    // Family 7 pass-through: the first write gets flags 1 and 2; otherwise flag 3 on every
    // write.
    const SCase cases[] = {
        {3, false, {0, 0, 0}},
        {7, true, {3, 0, 0}},
        {7, false, {4, 4, 4}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.family);
        SSetup s;
        s.family = c.family;
        s.passThrough = c.passThrough;
        s.decls = ir::SGeometryDecls().Topology(12).Output(0);
        SStream t(s);
        // Exactly one triangle, so there are three writes and the position of each in the controls
        // list is its position in the primitive.
        t.SetStrip(3);
        ASSERT_EQ(t.d->StreamOutput(t.list.get()), 1u) << t.Dump();
        const auto w = t.SvbWrites();
        ASSERT_EQ(w.size(), c.controls.size());
        for (size_t i = 0; i < w.size(); ++i)
        {
            EXPECT_EQ(w[i]->GetMessageControl(), c.controls[i]) << i;
        }
        // Family 7 keeps no statistics; it counts written primitives instead.
        bool counts = false;
        for (const auto* gs : t.GsAlu())
        {
            // Written as an implication: for families other than 7 the check passes whatever the
            // opcode, and for family 7 neither statistics opcode may occur.
            EXPECT_TRUE(c.family != 7 || (gs->GetOpcode() != GEN4_GSIL_ADD_IMM_OVERFLOW &&
                                          gs->GetOpcode() != GEN4_GSIL_PREDICATED_ADD_IMM));
        }
        for (unsigned int i = 0; i < t.list.size(); ++i)
        {
            // Some instructions, such as messages without a response, have no destination. The
            // count is tested first so that destination 0 is read only where it exists.
            counts = counts || (t.list[i]->GetNumRegDestinations() != 0 &&
                                t.list[i]->GetRegDestination(0, 0) == gsreg::kNumSOPrimsWritten);
        }
        EXPECT_EQ(counts, c.family == 7);
    }
    // Family 6 with the payload's indices passes the payload enable as the third flag.
    SSetup s;
    s.family = 6;
    s.decls = ir::SGeometryDecls().Topology(0).Output(0);
    SStream t(s);
    ASSERT_TRUE(static_cast<CGen4_5GeometryShaderDecomposer*>(t.d)->GetSVBIPayloadEnable());
    t.SetStrip(1);
    ASSERT_EQ(t.d->StreamOutput(t.list.get()), 1u);
    ASSERT_EQ(t.SvbWrites().size(), 1u);
    EXPECT_EQ(t.SvbWrites()[0]->GetMessageControl(), 4u);
}

// ----- meaning on the evaluator -----

namespace
{
// Register of output r of emitted vertex i in the evaluator's input band.
constexpr unsigned int VertexSource(unsigned int i, unsigned int r)
{
    // Each vertex gets a block of ten registers, so outputs 0 and 1 of different vertices never
    // overlap: vertex 2, output 1 is register 3021.
    return 3000 + 10 * i + r;
}
// Encodes vertex, output and lane in one value, so a wrong operand in a write shows where it came
// from. Vertex 2, output 1, lane 3 is 0x3103. Counting vertices from 1 keeps every value nonzero.
constexpr uint32_t Lane(unsigned int i, unsigned int r, unsigned int l)
{
    return 0x1000 * (i + 1) + 0x100 * r + l;
}

// A failed ASSERT leaves this helper but not its caller. RunStrip carries on, and the test notices
// afterwards through HasFatalFailure.
void AppendCopy(lirtest::LIRList& list, unsigned int destination, unsigned int source)
{
    CGen4CommonDataMovementInstruction* copy = nullptr;
    ASSERT_EQ(CGen4CommonDataMovementInstruction::Create(PLATFORM{10, 3, 3},
                                                         GEN4_COMMONIL_OPCODE_COPYREG, 4, 1, copy),
              1u);
    copy->SetRegDestination(0, 0, destination);
    copy->SetRegSource(0, 0, source);
    ASSERT_EQ(list.get()->AddInstruction(copy), 1u);
}

// Control().z <- n, as the run-time emit keeps it.
void AppendStripCount(lirtest::LIRList& list, unsigned int n)
{
    CGen4CPALUInstruction* move = nullptr;
    ASSERT_EQ(CGen4CPALUInstruction::Create(PLATFORM{10, 3, 3}, GEN4_CPIL_OPCODE_MOV_I, 4, 1, false,
                                            move),
              1u);
    move->SetRegDestination(0, 0, gsreg::kControl);
    // Mask 0x4 is z alone. The other channels of Control hold the primitive info and further
    // state, which the strip count must not disturb.
    move->SetRegDestinationWriteMask(0, SShaderWriteMask(0x4));
    move->SetImmSourceValue(0, n);
    ASSERT_EQ(list.get()->AddInstruction(move), 1u);
}

// Results of a run are returned through this struct because a function that uses ASSERT has to
// return void.
struct SRun
{
    std::vector<lirtest::CLIREvaluator::SSvbWrite> writes;
    uint32_t surface0 = 0;
    uint32_t surface1 = 0;
    std::array<uint32_t, 8> statistics{};
};

// The stream-output kernel of `vertices` emitted vertices of one strip (outputs 0 and 1; entries
// buffer 0 output 0 xyzw, an empty entry, buffer 1 output 1 from y), run on the evaluator from
// the indices and maxima given: the SVBI read, per vertex the outputs' values, the store and
// the primitive's stream output, then the SVBI write and the statistics.
void RunStrip(unsigned int topology, bool flowControl, unsigned int vertices, uint32_t index0,
              uint32_t index1, uint32_t max0, uint32_t max1,
              const std::array<uint32_t, 8>& statistics, SRun& run)
{
    SSetup s;
    s.flowControl = flowControl;
    s.entries = {{0, 0, 0xF}, {1, kNone, 0}, {1, 1, 0x6}};
    s.decls = ir::SGeometryDecls().Topology(topology).Output(0).Output(1);
    SStream t(s);
    lirtest::BuiltGraph g;
    lirtest::LIRList& list = g.list;
    // Indices and counters have to be in registers before the first room check, and they go back
    // to the surfaces only after the last vertex. Between these points the register copies are the
    // ones that advance.
    ASSERT_EQ(t.d->ReadSVBI(list.get()), 1u);
    ASSERT_EQ(t.d->ReadStatistics(list.get()), 1u);
    // Each pass appends the code for one vertex, so the loop unrolls the strip into a single
    // instruction list that is run once, later.
    for (unsigned int i = 0; i < vertices; ++i)
    {
        AppendCopy(list, gsreg::Output(0), VertexSource(i, 0));
        AppendCopy(list, gsreg::Output(1), VertexSource(i, 1));
        ASSERT_EQ(t.d->StoreVertexData(list.get()), 1u);
        // Set after the store, so the count includes the vertex just stored. With the earlier
        // value the primitive this vertex completes would be missed.
        t.SetStrip(i + 1);
        // In the run-time form the generated code reads the count from Control, so it has to be
        // set by an instruction at this place in the list and not just in the decomposer.
        if (flowControl)
        {
            AppendStripCount(list, i + 1);
        }
        ASSERT_EQ(t.d->StreamOutput(list.get()), 1u);
    }
    // False asks for no response message, here and for the statistics: nothing in the kernel waits
    // on these writes.
    ASSERT_EQ(t.d->WriteSVBI(false, list.get()), 1u);
    ASSERT_EQ(t.d->WriteStatistics(false, list.get()), 1u);
    g.Build();
    ASSERT_EQ(g.result, 1u);

    lirtest::CLIREvaluator e(4);
    for (unsigned int i = 0; i < vertices; ++i)
    {
        for (unsigned int r = 0; r < 2; ++r)
        {
            lirtest::CLIREvaluator::CRegister lanes{};
            for (unsigned int l = 0; l < 4; ++l)
            {
                lanes[l] = Lane(i, r, l);
            }
            e.SetRegister(VertexSource(i, r), lanes);
        }
    }
    // Channel x is the maximum of buffer 0 and y that of buffer 1. The room check compares each
    // index plus the primitive's vertices with these.
    e.SetRegister(gsreg::kMaxSVBI, {max0, max1, 0, 0, 0, 0, 0, 0});
    e.SetStreamBufferIndexSurface(0, index0);
    e.SetStreamBufferIndexSurface(1, index1);
    e.SetStatisticsSurface(statistics);
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error() << "\n" << t.Dump();
    run.writes = e.SvbWrites();
    run.surface0 = e.StreamBufferIndexSurface(0);
    run.surface1 = e.StreamBufferIndexSurface(1);
    run.statistics = e.StatisticsSurface();
}

// The expected write of emitted vertex v at indices i0 and i1.
lirtest::CLIREvaluator::SSvbWrite Expected(unsigned int v, uint32_t i0, uint32_t i1)
{
    lirtest::CLIREvaluator::SSvbWrite w;
    w.entries.push_back({0, i0, {Lane(v, 0, 0), Lane(v, 0, 1), Lane(v, 0, 2), Lane(v, 0, 3)}});
    // Output 1 is streamed with mask 0x6, so its data starts at y and repeats w at the end: lanes
    // 1, 2, 3, 3. The empty entry between the two adds nothing to the write.
    w.entries.push_back({1, i1, {Lane(v, 1, 1), Lane(v, 1, 2), Lane(v, 1, 3), Lane(v, 1, 3)}});
    return w;
}
} // namespace

// The primitive goes to both buffers or to neither. In the points case the third point would fit
// buffer 1 (2 + 1 against 9), but buffer 0 is full, so index 1 stays at 2 as well.
TEST(CGen4GeometryShaderDecomposerStreamOutputMeaning, EveryBufferWithRoomTakesThePrimitive)
{
    struct SCase
    {
        const char* name;
        unsigned int topology;
        unsigned int vertices;
        uint32_t index0, index1, max0, max1;
        // Emitted vertex and the two indices of each write, in order.
        std::vector<std::array<uint32_t, 3>> writes;
        uint32_t surface0, surface1;
        // The first counts primitives actually written, the second all that asked for room. They
        // differ by the primitives that overflowed, such as 2 and 3 for the points.
        uint32_t primitives, needed;
    };
    // In the triangle case the second triangle finds emitted vertices 1, 2, 3 in copies 0, 1, 2.
    // Taking the copies in the order 0, 2, 1 writes vertices 1, 3, 2, which keeps the winding of
    // the strip. The third would need 8 + 3 = 11 places in buffer 1, past its maximum of 8.
    const SCase cases[] = {
        // Points: one write per vertex; index + 1 against the maximum, 4 + 1 > 4 stops the
        // third point.
        {"points", 0, 3, 2, 0, 4, 9, {{0, 2, 0}, {1, 3, 1}}, 4, 2, 2, 3},
        // A line strip of four vertices: three lines, each written in order.
        {"lines",
         4,
         4,
         0,
         10,
         9,
         20,
         {{0, 0, 10}, {1, 1, 11}, {1, 2, 12}, {2, 3, 13}, {2, 4, 14}, {3, 5, 15}},
         6,
         16,
         3,
         3},
        // A triangle strip of five vertices: the second triangle written 0, 2, 1 and taken at
        // exactly its maximum (5 + 3 = 8), the third overflows buffer 1.
        {"triangles",
         12,
         5,
         0,
         2,
         20,
         8,
         {{0, 0, 2}, {1, 1, 3}, {2, 2, 4}, {1, 3, 5}, {3, 4, 6}, {2, 5, 7}},
         6,
         8,
         2,
         3},
    };
    for (const SCase& c : cases)
    {
        // Both forms have to give identical writes, indices and counters, so the expectations do
        // not depend on this flag.
        for (bool flowControl : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (flowControl ? ", run-time form" : ""));
            // The written count's low word carries on the first primitive; the needed-room
            // counter's low word on the second.
            const std::array<uint32_t, 8> before = {0xFFFFFFFFu, 5, 0xFFFFFFFEu, 7, 1, 2, 3, 4};
            SRun run;
            RunStrip(c.topology, flowControl, c.vertices, c.index0, c.index1, c.max0, c.max1,
                     before, run);
            // RunStrip may have stopped before filling run. Going on would compare default values
            // and bury the real error under later ones.
            if (HasFatalFailure())
            {
                return;
            }
            ASSERT_EQ(run.writes.size(), c.writes.size());
            for (size_t i = 0; i < c.writes.size(); ++i)
            {
                SCOPED_TRACE(i);
                const auto expected = Expected(c.writes[i][0], c.writes[i][1], c.writes[i][2]);
                EXPECT_EQ(run.writes[i].control, 0u);
                EXPECT_EQ(run.writes[i].entries, expected.entries);
            }
            EXPECT_EQ(run.surface0, c.surface0);
            EXPECT_EQ(run.surface1, c.surface1);
            // Each counter is a pair of words, low word first. For the points the written count
            // goes from 0x5FFFFFFFF by 2 to 0x600000001, giving words 1 and 6; the needed count
            // from 0x7FFFFFFFE by 3 to 0x800000001, giving 1 and 8. Words 4 to 7 must stay as they
            // were.
            const uint64_t written = (uint64_t(5) << 32 | 0xFFFFFFFFu) + c.primitives;
            const uint64_t needed = (uint64_t(7) << 32 | 0xFFFFFFFEu) + c.needed;
            const std::array<uint32_t, 8> after = {uint32_t(written),
                                                   uint32_t(written >> 32),
                                                   uint32_t(needed),
                                                   uint32_t(needed >> 32),
                                                   1,
                                                   2,
                                                   3,
                                                   4};
            EXPECT_EQ(run.statistics, after);
        }
    }
}

TEST(CGen4GeometryShaderDecomposerStreamOutputMeaning, The64BitIncrementCarriesIntoTheHighWord)
{
    // The workaround's extra primitive counter in (R+1).xy, from a low word of 0xFFFFFFFF.
    SSetup s;
    s.decls = ir::SGeometryDecls().Topology(0).Output(0);
    SStream t(s, 0x08);
    t.SetStrip(1);
    lirtest::BuiltGraph g;
    // Two increments cover both cases: the first wraps the low word to 0 and carries 0x12 to 0x13,
    // the second takes it to 1 without a carry. A carry applied every time would leave 0x14.
    ASSERT_EQ(t.d->IncrementPrimitiveCount(g.list.get()), 1u);
    ASSERT_EQ(t.d->IncrementPrimitiveCount(g.list.get()), 1u);
    g.Build();
    lirtest::CLIREvaluator e(4);
    e.SetRegister(gsreg::kStreamOutputStatistics + 1, {0xFFFFFFFFu, 0x12, 9, 9, 0, 0, 0, 0});
    ASSERT_TRUE(e.Run(*g.graph)) << e.Error();
    EXPECT_EQ(e.Lane(gsreg::kStreamOutputStatistics + 1, 0), 1u);
    EXPECT_EQ(e.Lane(gsreg::kStreamOutputStatistics + 1, 1), 0x13u);
    EXPECT_EQ(e.Lane(gsreg::kStreamOutputStatistics + 1, 2), 9u);
    EXPECT_EQ(e.Lane(gsreg::kStreamOutputStatistics + 1, 3), 9u);
}

TEST(CGen4GeometryShaderDecomposerStreamOutputMeaning, Family7MergesTheWrittenCountIntoTheHeader)
{
    for (bool flowControl : {false, true})
    {
        SCOPED_TRACE(flowControl);
        SSetup s;
        s.family = 7;
        s.flowControl = flowControl;
        s.decls = ir::SGeometryDecls().Topology(12).Output(0);
        SStream t(s);
        lirtest::BuiltGraph g;
        ASSERT_EQ(t.D7()->SetNumSOPrimsWritten(g.list.get()), 1u);
        g.Build();
        lirtest::CLIREvaluator e(4);
        e.SetRegister(gsreg::kNumSOPrimsWritten, {3, 0, 0, 0, 0, 0, 0, 0});
        // The upper half starts with stale bits and the lower half with bits that must survive.
        // This separates replacing the count from merely or-ing it in.
        e.SetRegister(gsreg::kControl, {0x07FF0015u, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_TRUE(e.Run(*g.graph)) << e.Error() << "\n" << t.Dump();
        if (flowControl)
        {
            // The count 3 lands in the upper half as 0x00030000, the old 0x07FF is gone and the
            // low 0x0015 is kept.
            EXPECT_EQ(e.Lane(gsreg::kControl, 0), 0x00030015u);
        }
        else
        {
            // Without flow control the primitive info is known when the code is built, so the
            // header dword is formed from it and the shifted count (3 << 16 is 0x30000), and
            // Control is not used.
            EXPECT_EQ(e.Lane(gsreg::kURBMessageHeader, 2), 0x30000u | t.d->GetPrimitiveInfo());
        }
    }
    // Without two staging slots the product's halves would land in register 0.
    SSetup s;
    s.family = 7;
    s.shape.stagingSlots = 1;
    SStream t(s);
    EXPECT_EQ(t.D7()->SetNumSOPrimsWritten(t.list.get()), 2u);
    EXPECT_EQ(t.list.size(), 0u);
}

// ----- the indices -----

TEST(CGen4GeometryShaderDecomposerStreamOutput, IndexMessagesNameTheDeclaredBuffersInOrder)
{
    SSetup s;
    s.entries = {{0, 0, 0xF}, {2, 1, 0xF}};
    for (bool getup : {false, true})
    {
        SCOPED_TRACE(getup);
        s.getup = getup;
        SStream t(s);
        ASSERT_EQ(t.d->ReadSVBI(t.list.get()), 1u);
        ASSERT_EQ(t.d->WriteSVBI(true, t.list.get()), 1u);
        ASSERT_EQ(t.d->WriteSVBI(false, t.list.get()), 1u);
        const auto gs = t.GsAlu();
        // Two declared buffers times three calls: reads at 0 and 1, writes with a response at 2
        // and 3, writes without one at 4 and 5.
        ASSERT_EQ(gs.size(), 6u) << t.Dump();
        for (unsigned int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            const unsigned int buffer = i % 2 == 0 ? 0 : 2;
            EXPECT_EQ(gs[i]->GetOpcode(), i < 2 ? GEN4_GSIL_READ_STREAM_BUFFER_INDEX
                                                : GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX);
            // The message numbers the declared buffers consecutively, so buffer 2 is index 1 in
            // the message, while its register is still chosen by the buffer number 2. Mixing the
            // two up would address the wrong surface or register.
            EXPECT_EQ(gs[i]->GetStreamVertexBufferIndex(), i % 2);
            EXPECT_EQ(gs[i]->GetRegSource(0, 0), gsreg::kPayloadR0);
            EXPECT_EQ(gs[i]->GetRegSource(0, 1), gsreg::kPayloadR0 + 1);
            if (i < 2)
            {
                EXPECT_EQ(gs[i]->GetExecutionSize(), 8u);
                EXPECT_EQ(gs[i]->GetRegDestination(0, 0), gsreg::StreamVertexBufferIndex(buffer));
                EXPECT_EQ(gs[i]->GetRegDestination(0, 1),
                          gsreg::StreamVertexBufferIndex(buffer) + 1);
                continue;
            }
            EXPECT_EQ(gs[i]->GetExecutionSize(), 1u);
            EXPECT_EQ(gs[i]->GetRegSource(1, 0), gsreg::StreamVertexBufferIndex(buffer));
            EXPECT_EQ(gs[i]->GetDataPortDwordCount(), 1u);
            EXPECT_EQ(gs[i]->GetDataPortIndexedByThreadid(), getup);
            // Only the first WriteSVBI call asked for a response. Its destination is the register
            // pair D(0, 0) and D(0, 1); the later writes must have no destination at all.
            const bool response = i < 4;
            ASSERT_EQ(gs[i]->GetNumRegDestinations(), response ? 1u : 0u);
            if (response)
            {
                EXPECT_EQ(gs[i]->GetRegDestination(0, 0), gsreg::D(0, 0));
                EXPECT_EQ(gs[i]->GetRegDestination(0, 1), gsreg::D(0, 1));
            }
        }
    }
    SStream u(s, 0, false);
    EXPECT_EQ(u.d->ReadSVBI(u.list.get()), 2u);
    EXPECT_EQ(u.d->WriteSVBI(false, u.list.get()), 2u);
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, PayloadIndicesPerFamily)
{
    struct SCase
    {
        unsigned int family;
        bool getup;
        unsigned int opcodeFamily; // 0 CP ALU, 1 GS ALU
        unsigned int opcode;
        // A swizzle of 0x00, 0x55 or 0xAA repeats x, y or z in all channels. Families 4 and 6 go
        // by the order of declaration, so buffer 2 comes from y; family 7 goes by buffer number
        // and takes it from z.
        std::vector<unsigned int> swizzles;
    };
    // Buffers 0 and 2: the family 4/6 payload carries them in channels x and y (with the getup
    // flag, scaled by the vertices a thread writes); the family 7 post-increment payload in x
    // and z; family 3 reads them from the index surfaces.
    const SCase cases[] = {
        {4, false, 0, GEN4_CPIL_OPCODE_MOV, {0x00, 0x55}},
        {3, false, 0, GEN4_CPIL_OPCODE_MOV, {}},
        {6, true, 0, GEN4_CPIL_OPCODE_UINTMUL_I, {0x00, 0x55}},
        {7, false, 1, GEN4_GSIL_MOV, {0x00, 0xAA}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.family);
        SSetup s;
        s.family = c.family;
        s.getup = c.getup;
        s.entries = {{0, 0, 0xF}, {2, 1, 0xF}};
        s.decls = ir::SGeometryDecls().Topology(12).Output(0).Output(1);
        SStream t(s);
        if (c.family == 7)
        {
            // Must come before ReadSVBI, because the mode decides whether family 7 takes the
            // indices from the payload.
            t.D7()->SetSVBIPostIncrementMode(true);
        }
        ASSERT_EQ(t.d->ReadSVBI(t.list.get()), 1u) << t.Dump();
        std::vector<unsigned int> swizzles;
        for (unsigned int i = 0; i < t.list.size(); ++i)
        {
            const CGen4LIRInstruction* in = t.list[i];
            const bool match =
                c.opcodeFamily == 0
                    ? in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_CP_ALU &&
                          static_cast<const CGen4CPALUInstruction*>(in)->GetOpcode() == c.opcode
                    : in->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_GS_ALU &&
                          static_cast<const CGen4GSALUInstruction*>(in)->GetOpcode() == c.opcode;
            // Moves of the same opcode may serve other purposes, so only those reading the
            // payload's second register count. For family 3 none may exist, which the empty
            // expected list states.
            if (match && in->GetRegSource(0, 0) == gsreg::kPayloadR1)
            {
                swizzles.push_back(in->GetRegSourceSwizzle(0).m_value);
            }
        }
        EXPECT_EQ(swizzles, c.swizzles) << t.Dump();
    }
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, Family7IndicesAndThePostIncrementStep)
{
    SSetup s;
    s.family = 7;
    s.decls = ir::SGeometryDecls().Topology(12).Output(0);
    SStream t(s);
    CGen5_75GeometryShaderDecomposer* d7 = t.D7();
    // Stands in for a primitive count fixed at compile time; the step is derived from it once the
    // mode is on.
    t.setStatic(4);
    // The kernel program's mark of no post-increment.
    EXPECT_EQ(d7->GetSVBIPostIncrementStepValue(),
              CGen4GeometryShaderKernelProgram::NO_SVBI_POST_INCREMENT);
    d7->SetSVBIPostIncrementMode(true);
    // Four triangles of three vertices each advance the indices by 4 * 3 = 12.
    EXPECT_EQ(d7->GetSVBIPostIncrementStepValue(), 12u);
    // The write joins the header pair around each message and addresses the thread's block.
    ASSERT_EQ(d7->WriteSVBI(true, t.list.get()), 1u);
    const auto gs = t.GsAlu();
    ASSERT_EQ(gs.size(), 1u);
    EXPECT_TRUE(gs[0]->GetDataPortIndexedByThreadid());
    EXPECT_EQ(t.list.size(), 5u) << t.Dump();
    // Families 3 to 6 report no post-increment.
    SStream u(SSetup{});
    EXPECT_EQ(u.d->GetSVBIPostIncrementStepValue(), 0xFFFFFFFFu);
    // The post-increment mode needs a declared buffer.
    SSetup none = s;
    none.entries = {};
    // Only the entries differ from the setup that just succeeded, so the refusal of WriteSVBI
    // comes from the absent buffer. It must leave the list empty.
    SStream v(none);
    v.D7()->SetSVBIPostIncrementMode(true);
    EXPECT_EQ(v.d->WriteSVBI(true, v.list.get()), 2u);
    EXPECT_EQ(v.list.size(), 0u);
}

TEST(CGen4GeometryShaderDecomposerStreamOutput, TheEpilogWritesTheIndicesBack)
{
    for (bool flowControl : {false, true})
    {
        SCOPED_TRACE(flowControl);
        SSetup s;
        s.flowControl = flowControl;
        // Tying rasterization to flow control lets two runs cover the compile-time epilog without
        // rasterization and the run-time epilog with it.
        s.raster = flowControl;
        s.decls = ir::SGeometryDecls().Topology(0).MaxVertices(1).Output(0);
        SStream t(s);
        ASSERT_EQ(t.d->AddEpilog(t.list.get()), 1u) << t.Dump();
        unsigned int written = 0;
        for (const auto* gs : t.GsAlu())
        {
            // One buffer is declared, so a second index write would mean the epilog emitted its
            // write on two paths.
            written += gs->GetOpcode() == GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX ? 1 : 0;
        }
        EXPECT_EQ(written, 1u) << t.Dump();
    }
}

// ----- the statistics -----

TEST(CGen4GeometryShaderDecomposerStreamOutput, StatisticsMessages)
{
    for (unsigned int form = 0; form < 3; ++form)
    {
        // Plain, under the work-around, with the getup flag.
        const unsigned char wa = form == 1 ? 0x08 : 0x00;
        SCOPED_TRACE(form);
        SSetup s;
        s.getup = form == 2;
        s.decls = ir::SGeometryDecls().Topology(0).Output(0);
        SStream t(s, wa);
        ASSERT_EQ(t.d->ReadStatistics(t.list.get()), 1u);
        ASSERT_EQ(t.d->WriteStatistics(true, t.list.get()), 1u);
        const auto gs = t.GsAlu();
        std::vector<const CGen4GSALUInstruction*> messages;
        unsigned int increments = 0;
        for (const auto* in : gs)
        {
            if (in->GetOpcode() == GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS ||
                in->GetOpcode() == GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS)
            {
                messages.push_back(in);
            }
            // The carry form of the addition marks a 64-bit increment, so counting it shows
            // whether the extra counter was advanced.
            increments += in->GetOpcode() == GEN4_GSIL_ADD_IMM_OVERFLOW ? 1 : 0;
        }
        ASSERT_EQ(messages.size(), 2u);
        for (const auto* m : messages)
        {
            EXPECT_EQ(m->GetDataPortDwordCount(), 8u);
            // Both the workaround and the getup flag switch the messages to addressing by thread;
            // only the plain form does not.
            EXPECT_EQ(m->GetDataPortIndexedByThreadid(), form != 0);
            EXPECT_EQ(m->GetExecutionSize(), 8u);
        }
        EXPECT_EQ(messages[0]->GetRegDestination(0, 0), gsreg::kStreamOutputStatistics);
        EXPECT_EQ(messages[1]->GetRegSource(1, 0), gsreg::kStreamOutputStatistics);
        EXPECT_EQ(messages[1]->GetRegDestination(0, 0), gsreg::D(0, 0));
        // The workaround advances (R+1).zw before the write.
        EXPECT_EQ(increments, wa != 0 ? 1u : 0u);
    }
    // Family 7 keeps no such counters, and reading them is a success that adds nothing, so a
    // shared caller needs no family check.
    SSetup s;
    s.family = 7;
    SStream t(s);
    EXPECT_EQ(t.d->ReadStatistics(t.list.get()), 1u);
    EXPECT_EQ(t.list.size(), 0u);
}

// ----- failing allocations -----

TEST(CGen4GeometryShaderDecomposerStreamOutput, FailingAllocationsLeakNothing)
{
    // A plain function pointer is enough since none of the lambdas in the table captures anything.
    typedef RETVAL (*COperation)(GS*, CGen4LIRInstructionList*);
    struct SCase
    {
        const char* name;
        unsigned int family;
        bool flowControl;
        COperation run;
    };
    const SCase cases[] = {
        {"vertex write", 3, false,
         [](GS* d, CGen4LIRInstructionList* l)
         { return d->StreamOutputBufferWrite(2, 2, false, false, false, l); }},
        {"vertex store", 4, false,
         [](GS* d, CGen4LIRInstructionList* l) { return d->StoreVertexData(l); }},
        {"stream output", 3, false,
         [](GS* d, CGen4LIRInstructionList* l) { return d->StreamOutput(l); }},
        {"stream output, run-time", 4, true,
         [](GS* d, CGen4LIRInstructionList* l) { return d->StreamOutput(l); }},
        {"family-7 stream output", 7, true,
         [](GS* d, CGen4LIRInstructionList* l) { return d->StreamOutput(l); }},
        {"written count", 7, false,
         [](GS* d, CGen4LIRInstructionList* l)
         { return static_cast<CGen5_75GeometryShaderDecomposer*>(d)->SetNumSOPrimsWritten(l); }},
        {"SVBI", 3, false,
         [](GS* d, CGen4LIRInstructionList* l)
         {
             RETVAL r = d->ReadSVBI(l);
             // Bit 0 of the result marks success. On failure the first code is passed on as it is,
             // so an 8 from the read is not replaced by the result of a write.
             return (r & 1) != 0 ? d->WriteSVBI(true, l) : r;
         }},
        {"family-6 payload SVBI", 6, false,
         [](GS* d, CGen4LIRInstructionList* l) { return d->ReadSVBI(l); }},
        {"family-7 SVBI", 7, false,
         [](GS* d, CGen4LIRInstructionList* l)
         {
             RETVAL r = d->ReadSVBI(l);
             return (r & 1) != 0 ? d->WriteSVBI(true, l) : r;
         }},
        {"statistics", 3, true,
         [](GS* d, CGen4LIRInstructionList* l)
         {
             RETVAL r = d->ReadStatistics(l);
             r = (r & 1) != 0 ? d->IncrementPrimitiveCount(l) : r;
             return (r & 1) != 0 ? d->WriteStatistics(true, l) : r;
         }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                SSetup s;
                s.family = c.family;
                s.flowControl = c.flowControl;
                // Two written entries, which matches the count 2 in the vertex write case. Any
                // other number would make that call return 2 before it allocates, and the case
                // would prove nothing.
                s.entries = {{0, 0, 0xF}, {1, 1, 0x6}};
                s.decls = ir::SGeometryDecls().Topology(12).Output(0).Output(1);
                // 0x08 turns on the extra primitive counter, so the statistics case also covers
                // the allocations of its increments.
                SStream t(s, 0x08);
                // Four vertices are enough for a triangle, so the stream output cases reach the
                // room check and the writes instead of returning early.
                t.SetStrip(4);
                // Armed only once the fixture is complete, so the failure falls inside the
                // operation under test and not in building the shader, table or decomposer.
                p.Arm();
                const RETVAL result = c.run(t.d, t.list.get());
                // Disarm reports whether the planned failure was hit. If so the operation must
                // return 8; if not, it got through all its allocations and must return 1. It comes
                // before the EXPECT lines so that the allocations of the test framework are not
                // failed.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
            });
    }
}
