// Tests of the geometry URB writes on families 3 to 6: the split of a large vertex from its end
// towards its start, the header-only write, the primitive info of the message header in its
// compile-time and run-time forms, the run-time setters and the epilog's thread ends.
#include <gtest/gtest.h>

#include <vector>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;
namespace gsreg = lirtest::gsreg;

namespace
{
// The tests build a decomposer over a small made-up shader, call one of its emitting methods and
// compare the instructions left in a list with values worked out by hand. For most family-6 cases
// SUrb owns the shader, symbol table, key, decomposer and list, and Writes and Data pull the URB
// messages and their payload registers out of that list. The decomposer carries state from call to
// call, namely the URB write flags and whether the thread has ended, so the order of calls on one
// object matters. A half below is one four-channel register source; two halves make one message
// register or one step of URB offset.
typedef CGen4GeometryShaderDecomposer GS;

// A family-6 decomposer over a shader with the outputs, the key flags as given.
struct SUrb
{
    // The constructor hands the decomposer pointers into these members, so they are declared as
    // members beside it and live as long as the fixture does.
    ir::SBuiltGeometryShader shader;
    lirtest::SGeometrySymbolTable table;
    SGen4GeometryShaderKernelProgramCacheKey key{};
    GS* d = nullptr;
    lirtest::LIRList list;

    SUrb(const ir::SGeometryDecls& decls, bool raster = true, bool primitiveId = false,
         const lirtest::SGeometryShape& shape = lirtest::SGeometryShape())
        : shader({}, decls), table(shape)
    {
        key.NonOrthogonalState.SetRasterizationEnable(raster);
        key.NonOrthogonalState.SetPassThroughPrimitiveIdEnable(primitiveId);
        // A constructor cannot use the ASSERT macros, which return from the enclosing function, so
        // a failed creation is recorded here and the constructor carries on.
        EXPECT_EQ(GS::Create(nullptr, PLATFORM{10, 6, 6}, 4, shader.shader, nullptr, &key,
                             table.table, false, false, d),
                  1u);
    }
    // The body runs before the members are destroyed, so the decomposer goes while its shader, key
    // and table still exist.
    ~SUrb() { GS::Delete(d); }

    // Picks the URB writes out by instruction type, in list order, and skips the staging moves and
    // flow control between them. The type check is what makes the downcast valid. The pointers
    // still refer to the list's instructions, so use them while the list is alive.
    std::vector<const CGen4GSURBInstruction*> Writes() const
    {
        std::vector<const CGen4GSURBInstruction*> w;
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            if (list[i]->GetLIRInstructionType() == GEN4_LIR_INSTRUCTION_TYPE_GS_URB)
            {
                w.push_back(static_cast<const CGen4GSURBInstruction*>(list[i]));
            }
        }
        return w;
    }
};

ir::SGeometryDecls Outputs(const std::vector<unsigned int>& registers)
{
    ir::SGeometryDecls decls;
    for (unsigned int r : registers)
    {
        decls.Output(r);
    }
    return decls;
}

// Both ends are included: Range(2, 4) gives 2, 3, 4. A first above last gives an empty vector.
std::vector<unsigned int> Range(unsigned int first, unsigned int last)
{
    std::vector<unsigned int> v;
    for (unsigned int r = first; r <= last; ++r)
    {
        v.push_back(r);
    }
    return v;
}

// The data sources of a write (all but the header pair).
std::vector<unsigned int> Data(const CGen4GSURBInstruction* w)
{
    std::vector<unsigned int> v;
    // The header pair is the last source, so the loop stops one short of it. Writing the bound as
    // i + 1 < count avoids the unsigned wrap that count - 1 would give for a write with no
    // sources.
    for (unsigned int i = 0; i + 1 < w->GetNumRegSources(); ++i)
    {
        v.push_back(w->GetRegSource(i, 0));
    }
    return v;
}

// Maps output registers to the staging registers that UrbWrite copies them into, which are the
// sources a family-6 message is expected to name.
std::vector<unsigned int> Staged(const std::vector<unsigned int>& registers)
{
    std::vector<unsigned int> v;
    for (unsigned int r : registers)
    {
        v.push_back(gsreg::S(r, 0));
    }
    return v;
}

// The first vector is taken by value, so appending to it leaves the caller's copy unchanged and
// calls can be nested.
std::vector<unsigned int> Concat(std::vector<unsigned int> a, const std::vector<unsigned int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(CGen4GeometryShaderDecomposerUrb, TheHeaderAloneIsOneMessageOfOneRegister)
{
    SUrb u(Outputs({0, 1}));
    // False leaves the vertex data out: although two outputs are declared, no staging copy is made
    // and the message holds just its header.
    ASSERT_EQ(u.d->UrbWrite(false, u.list.get()), 1u);
    const auto w = u.Writes();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(u.list.size(), 1u); // nothing staged
    EXPECT_EQ(w[0]->GetNumRegSources(), 1u);
    EXPECT_EQ(w[0]->GetMessageLength(), 1u);
    EXPECT_EQ(w[0]->GetURBOffset(), 0u);
    // The header is one source spanning two halves, which is why one source gives a message length
    // of one whole register.
    EXPECT_EQ(w[0]->GetSourceRegSize(0), 2u);
    EXPECT_EQ(w[0]->GetRegSource(0, 0), gsreg::kURBMessageHeader);
    EXPECT_EQ(w[0]->GetRegSource(0, 1), gsreg::kURBMessageHeader + 1);
    // The initial flags: complete, used, allocate; the new handle lands in the header's x.
    EXPECT_TRUE(w[0]->GetComplete());
    EXPECT_TRUE(w[0]->GetUsed());
    EXPECT_TRUE(w[0]->GetAllocate());
    EXPECT_FALSE(w[0]->GetEndOfThread());
    ASSERT_EQ(w[0]->GetNumRegDestinations(), 1u);
    EXPECT_EQ(w[0]->GetRegDestination(0, 0), gsreg::kURBMessageHeader);
    EXPECT_EQ(w[0]->GetRegDestinationWriteMask(0).m_value, 0x1u);
    EXPECT_FALSE(u.d->GetThreadEnded());
}

// The previous value the passes append to a masked write is no part of the message.
TEST(CGen4GeometryShaderDecomposerUrb, APredicateSourceDoesNotLengthenTheMessage)
{
    CGen4GSURBInstruction* w = nullptr;
    // Five sources are four data halves and the header pair, 6 halves or 3 registers. If the
    // predicate source added below were counted, 7 halves would round up to 4 registers.
    ASSERT_EQ(CGen4GSURBInstruction::Create(PLATFORM{10, 6, 6}, GEN4_GSIL_URB_WRITE, 8, 5, 1, 0,
                                            false, true, true, true,
                                            G4HDL::EU_URB_SWIZZLE_CONTROL{}, w),
              1u);
    EXPECT_EQ(w->GetMessageLength(), 3u);
    ASSERT_TRUE(w->AddPredicateRegSource(2));
    EXPECT_EQ(w->GetNumRegSources(), 6u);
    EXPECT_EQ(w->GetMessageLength(), 3u);
    CGen4GSURBInstruction::Delete(w);
}

TEST(CGen4GeometryShaderDecomposerUrb, ALargeVertexIsSplitFromItsEnd)
{
    const std::vector<unsigned int> header = {gsreg::kVertexURBHeaderLO,
                                              gsreg::kVertexURBHeaderHI};
    struct SMessage
    {
        unsigned int offset;
        unsigned int length;
        std::vector<unsigned int> data;
        // True for the message that completes the entry, allocates the next one and receives its
        // handle. It has to come last, because the new handle overwrites the header's x and a
        // later part would then go to the wrong entry.
        bool flagged;
    };
    struct SCase
    {
        const char* name;
        std::vector<unsigned int> outputs;
        bool primitiveId;
        std::vector<SMessage> messages;
    };
    const std::vector<unsigned int> gappy = Concat({0}, Range(2, 30));
    // A message holds 15 registers, 30 halves, of which the header pair takes 2, leaving 28 for
    // data. The offset counts whole registers, so the split point is rounded up to an even half.
    // With 27 outputs there are 29 data halves: one is too many, so two stay behind and the tail
    // starts at offset 1 with 27 data halves, (27 + 2) / 2 rounded up to 15. The part left at the
    // start is the two vertex header halves, 2 registers long.
    const SCase cases[] = {
        {"two outputs", {0, 1}, false, {{0, 3, Concat(header, Staged({0, 1})), true}}},
        {"30 halves in one message",
         Range(0, 25),
         false,
         {{0, 15, Concat(header, Staged(Range(0, 25))), true}}},
        {"31 halves",
         Range(0, 26),
         false,
         {{1, 15, Staged(Range(0, 26)), false}, {0, 2, header, true}}},
        {"34 halves",
         Range(0, 29),
         false,
         {{2, 15, Staged(Range(2, 29)), false}, {0, 3, Concat(header, Staged({0, 1})), true}}},
        // With a gap and the primitive-ID half (35 halves), the parts follow the entry's
        // positions: nothing lost, nothing written twice.
        {"gaps and the primitive ID",
         gappy,
         true,
         {{3, 15, Staged(Range(4, 30)), false},
          {0, 4, Concat(Concat(header, {gsreg::kPrimitiveId}), Staged({0, 2, 3})), true}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SUrb u(Outputs(c.outputs), true, c.primitiveId);
        ASSERT_EQ(u.d->UrbWrite(true, u.list.get()), 1u);
        const auto w = u.Writes();
        // One staging copy per declared output, then the messages.
        EXPECT_EQ(u.list.size(), c.outputs.size() + c.messages.size());
        ASSERT_EQ(w.size(), c.messages.size());
        for (size_t i = 0; i < w.size(); ++i)
        {
            SCOPED_TRACE(i);
            const SMessage& m = c.messages[i];
            EXPECT_EQ(w[i]->GetURBOffset(), m.offset);
            EXPECT_EQ(w[i]->GetMessageLength(), m.length);
            EXPECT_EQ(Data(w[i]), m.data);
            const unsigned int last = w[i]->GetNumRegSources() - 1;
            EXPECT_EQ(w[i]->GetRegSource(last, 0), gsreg::kURBMessageHeader);
            EXPECT_EQ(w[i]->GetSourceRegSize(last), 2u);
            EXPECT_EQ(w[i]->GetComplete(), m.flagged);
            EXPECT_EQ(w[i]->GetAllocate(), m.flagged);
            // The destination exists to take the handle of a newly allocated entry, so a part that
            // does not allocate has none.
            EXPECT_EQ(w[i]->GetNumRegDestinations(), m.flagged ? 1u : 0u);
            EXPECT_TRUE(w[i]->GetUsed());
            EXPECT_FALSE(w[i]->GetEndOfThread());
        }
    }
}

TEST(CGen4GeometryShaderDecomposerUrb, AnOutputTheTableCannotStageWritesNothing)
{
    // Output 4 lies past the four staging slots of the table: it would be staged into
    // register 0, the message header.
    lirtest::SGeometryShape shape;
    shape.stagingSlots = 4;
    SUrb u(Outputs(Range(0, 4)), true, false, shape);
    ASSERT_EQ(u.table->GetNumCPScratchSources(), 4u);
    // Bit 0 of a result marks success, so 2 is a failure, and it differs from the 8 that a failed
    // allocation gives. The next check covers URB writes alone and makes no claim about other
    // instructions already in the list.
    EXPECT_EQ(u.d->UrbWrite(true, u.list.get()), 2u);
    EXPECT_TRUE(u.Writes().empty());
}

TEST(CGen4GeometryShaderDecomposerUrb, ThePrimitiveInfoAndTheRunTimeSetters)
{
    // Compile time: the word moved into channel z of the header pair.
    SUrb s(Outputs({0}).Topology(12));
    ASSERT_EQ(s.d->WriteUrbPrimitiveInfo(s.list.get()), 1u);
    ASSERT_EQ(s.list.size(), 1u);
    const auto* move = static_cast<const CGen4GSALUInstruction*>(s.list[0]);
    EXPECT_EQ(move->GetOpcode(), GEN4_GSIL_MOV_IMM);
    EXPECT_EQ(move->GetRegDestination(0, 0), gsreg::kURBMessageHeader);
    EXPECT_EQ(move->GetRegDestination(0, 1), gsreg::kURBMessageHeader + 1);
    EXPECT_EQ(move->GetRegDestinationWriteMask(0).m_value, 0x4u);
    // 0x16 is 5 << 2 | 2: primitive type 5 for topology 12 from bit 2 up, PrimStart in bit 1 set,
    // and PrimEnd in bit 0 clear.
    EXPECT_EQ(move->GetImmSourceValue(0), 0x16u);

    // Run time (two functions force flow control): join, move from Control().x, split.
    SUrb r(Outputs({0}).Function({ir::Label(1), ir::Ret()}));
    ASSERT_TRUE(r.d->HasFlowControl());
    ASSERT_EQ(r.d->WriteUrbPrimitiveInfo(r.list.get()), 1u);
    ASSERT_EQ(r.list.size(), 3u);
    EXPECT_EQ(r.list[0]->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN);
    const auto* copy = static_cast<const CGen4GSALUInstruction*>(r.list[1]);
    EXPECT_EQ(copy->GetOpcode(), GEN4_GSIL_MOV);
    EXPECT_EQ(copy->GetRegSource(0, 0), gsreg::kControl);
    // Swizzle 0 reads x for each channel, so the z channel of the header is filled from the x
    // channel of the control register.
    EXPECT_EQ(copy->GetRegSourceSwizzle(0).m_value, 0u);
    EXPECT_EQ(r.list[2]->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT);

    struct SCase
    {
        int which;
        bool value;
        std::vector<std::pair<unsigned int, unsigned int>> steps; // opcode, immediate
    };
    // The primitive type takes two steps because the old value must go first: 0xFFFFFF83 has bits
    // 2 to 6 clear and keeps the rest, then 5 * 4 puts type 5 in those bits. PrimStart and PrimEnd
    // are single bits, 2 and 1, so setting one takes its bit and clearing one takes the
    // complement, each in one instruction. For the type case the bool is not used.
    const SCase cases[] = {
        {0, true, {{12, 0xFFFFFF83u}, {11, 5 * 4}}},
        {1, true, {{11, 2}}},
        {1, false, {{12, 0xFFFFFFFDu}}},
        {2, true, {{11, 1}}},
        {2, false, {{12, 0xFFFFFFFEu}}},
    };
    for (const SCase& c : cases)
    {
        // Gives each row its own number, such as 3 for PrimStart set and 2 for PrimStart cleared.
        SCOPED_TRACE(c.which * 2 + c.value);
        lirtest::LIRList l;
        // The setters emit their instructions even on this decomposer, whose primitive info was a
        // compile-time constant above. A fresh list for each row keeps the step count exact.
        const RETVAL result = c.which == 0   ? s.d->SetPrimType(5, l.get())
                              : c.which == 1 ? s.d->SetPrimStart(c.value, l.get())
                                             : s.d->SetPrimEnd(c.value, l.get());
        ASSERT_EQ(result, 1u);
        ASSERT_EQ(l.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto* in = static_cast<const CGen4GSALUInstruction*>(l[i]);
            EXPECT_EQ(in->GetOpcode(), c.steps[i].first);
            EXPECT_EQ(in->GetImmSourceValue(0), c.steps[i].second);
            EXPECT_EQ(in->GetRegDestination(0, 0), gsreg::kControl);
            EXPECT_EQ(in->GetRegSource(0, 0), gsreg::kControl);
            EXPECT_EQ(in->GetRegDestinationWriteMask(0).m_value, 0x1u);
        }
    }
    lirtest::LIRList w;
    ASSERT_EQ(s.d->SetUrbWriteComplete(true, w.get()), 1u);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0]->GetRegDestination(0, 0), gsreg::kControl);
    // The complete flag sits in channel w of the control register, apart from the primitive info
    // in x, so neither write disturbs the other.
    EXPECT_EQ(w[0]->GetRegDestinationWriteMask(0).m_value, 0x8u);
    EXPECT_EQ(w[0]->GetImmSourceValue(0), 1u);
}

TEST(CGen4GeometryShaderDecomposerUrb, TheEpilogEndsTheThreadOnce)
{
    struct SCase
    {
        const char* name;
        bool flow;
        bool raster;
        unsigned int maxVertices;
        bool ended; // an emit's last-vertex write ended the thread already
        unsigned int instructions;
        std::vector<unsigned int> flags; // complete 1, used 2, allocate 4, end 8 per URB write
    };
    // Flag 0x9 is complete and end without used, a closing write that hands back an entry with no
    // vertex in it; 0xB also marks the entry used. In the first row a maximum of 2 vertices is too
    // few for a triangle, so the closing write stands alone. In the last row both branches of the
    // IF end the thread, and a run takes one of them. The five instructions of the row before it
    // are PrimEnd, join, move, split and the write.
    const SCase cases[] = {
        {"no primitive fits", false, true, 2, false, 1, {0x9}},
        {"rasterizing, ended by an emit", false, true, 6, true, 0, {}},
        // A thread no emit ended gets the common end (PrimEnd, primitive info, end).
        {"rasterizing, never ended", false, true, 6, false, 3, {0x9}},
        {"not rasterizing", false, false, 6, false, 3, {0x9}},
        {"flow control, not rasterizing", true, false, 6, false, 5, {0x9}},
        // PrimEnd, join/move/split, compare, IF, write, ELSE, write, ENDIF.
        {"flow control, rasterizing", true, true, 6, false, 10, {0xB, 0x9}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ir::SGeometryDecls decls = Outputs({0}).Topology(12).MaxVertices(c.maxVertices);
        if (c.flow)
        {
            decls.Function({ir::Label(1), ir::Ret()});
        }
        SUrb u(decls, c.raster);
        if (c.ended)
        {
            // The emit's writes go to a list of their own, so the count below covers the epilog
            // alone. The decomposer still remembers them, which is how AddEpilog knows to add
            // nothing.
            lirtest::LIRList emit;
            ASSERT_EQ(u.d->UrbWrite(false, emit.get()), 1u);
            EXPECT_FALSE(u.d->GetThreadEnded());
            // The flags stay in the decomposer and apply to the next UrbWrite. The first write
            // used the initial flags and left the thread running; this one carries the end flag
            // and sets the thread-ended state.
            u.d->SetUrbWriteFlags(GS::kUrbComplete | GS::kUrbEndOfThread);
            ASSERT_EQ(u.d->UrbWrite(false, emit.get()), 1u);
            EXPECT_TRUE(u.d->GetThreadEnded());
        }
        ASSERT_EQ(u.d->AddEpilog(u.list.get()), 1u);
        EXPECT_EQ(u.list.size(), c.instructions);
        const auto w = u.Writes();
        ASSERT_EQ(w.size(), c.flags.size());
        for (size_t i = 0; i < w.size(); ++i)
        {
            const unsigned int f = (w[i]->GetComplete() ? 1u : 0u) | (w[i]->GetUsed() ? 2u : 0u) |
                                   (w[i]->GetAllocate() ? 4u : 0u) |
                                   (w[i]->GetEndOfThread() ? 8u : 0u);
            EXPECT_EQ(f, c.flags[i]);
            // One source is the header pair, so the epilog's writes carry no vertex data.
            EXPECT_EQ(w[i]->GetNumRegSources(), 1u);
        }
    }
}

TEST(CGen4GeometryShaderDecomposerUrb, FailingAllocationsLeakNothing)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // Thirty outputs are too many for one message, and the second function forces flow
            // control, so the run covers the larger forms of both the vertex write and the epilog.
            SUrb u(Outputs(Range(0, 29)).Function({ir::Label(1), ir::Ret()}));
            // Armed after construction, so the failures fall inside the two calls under test and
            // not in building the shader or decomposer.
            p.Arm();
            RETVAL result = u.d->UrbWrite(true, u.list.get());
            // The epilog runs only after a successful write, so an error from the first call is
            // not overwritten by the result of the second.
            if ((result & 1) != 0)
            {
                result = u.d->AddEpilog(u.list.get());
            }
            // Disarm tells whether an allocation was made to fail in this pass. If one was, the
            // result must be 8; otherwise both calls must have succeeded.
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

TEST(CGen4GeometryShaderDecomposerUrb, Family7SplitsFromTheStart)
{
    struct SCase
    {
        bool shortMessages; // the work-around's 9-register limit
        std::vector<std::pair<unsigned int, unsigned int>> messages; // offset, sources
    };
    // 30 outputs: 36 halves with the header pair.
    const SCase cases[] = {
        {false, {{0, 29}, {14, 7}}},
        {true, {{0, 17}, {8, 17}, {16, 3}}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.shortMessages);
        gfxtest::FakeGhalInterface ghal;
        ghal.Set(36, 0x02, c.shortMessages);
        // A second function makes the vertex come from the buffered registers.
        ir::SBuiltGeometryShader s(
            {}, Outputs(Range(0, 29)).Topology(12).Function({ir::Label(1), ir::Ret()}));
        lirtest::SGeometrySymbolTable t;
        SGen4GeometryShaderKernelProgramCacheKey key{};
        GS* d = nullptr;
        ASSERT_EQ(GS::Create(ghal.GlobalData(), PLATFORM{10, 7, 7}, 4, s.shader, nullptr, &key,
                             t.table, false, false, d),
                  1u);
        lirtest::LIRList list;
        ASSERT_EQ(d->UrbWrite(true, list.get()), 1u);
        // There are no staging copies on this path, so the list holds exactly the messages. The
        // unchecked downcast in the loop relies on that.
        ASSERT_EQ(list.size(), c.messages.size());
        std::vector<unsigned int> data;
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            SCOPED_TRACE(i);
            const auto* w = static_cast<const CGen4GSURBInstruction*>(list[i]);
            EXPECT_EQ(w->GetURBOffset(), c.messages[i].first);
            EXPECT_EQ(w->GetNumRegSources(), c.messages[i].second);
            // As on family 6, the completing and allocating part is the last one issued; here that
            // is the end of the entry instead of its start.
            const bool last = i + 1 == list.size();
            EXPECT_EQ(w->GetComplete(), last);
            EXPECT_EQ(w->GetAllocate(), last);
            const auto part = Data(w);
            // Since the parts are issued from the start, joining their data in list order gives
            // the entry order directly, and one comparison shows that no half is lost or repeated
            // across the splits.
            data.insert(data.end(), part.begin(), part.end());
        }
        // The newest buffered vertex (column 2 of a triangle strip) in entry order: the header
        // registers, the third twice, then every output once.
        std::vector<unsigned int> expected = {gsreg::BufferedVertices(2, 0),
                                              gsreg::BufferedVertices(2, 1),
                                              gsreg::BufferedVertices(2, 2),
                                              gsreg::BufferedVertices(2, 2)};
        for (unsigned int i = 0; i < 30; ++i)
        {
            // Rows 0 to 2 of a buffered vertex are its header registers, so output i is found at
            // row 3 + i.
            expected.push_back(gsreg::BufferedVertices(2, 3 + i));
        }
        EXPECT_EQ(data, expected);
        GS::Delete(d);
    }
}
