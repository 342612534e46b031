// Tests of the flow-control instructions: creation and operand layout per opcode, the
// predicates the graph asks, and the conversion table, read back by decoding the EU
// instructions the context's stream received; creation and conversion under allocation
// failure.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "../../isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace lirtest;

namespace
{
// The third field is the family number, the one OnlyFamiliesThreeToSeven varies; 7 is the upper
// end of the accepted range.
const PLATFORM kFamily7 = {10, 7, 7};
typedef CGen4CommonFlowControlInstruction CFlow;

// The static_cast checks nothing at run time, so the caller must already know that the instruction
// is a flow-control one. The conversion table applies it to the last instruction of a case, which
// is a flow-control instruction in each row.
CFlow* AsFlow(CGen4LIRInstruction* instruction)
{
    return static_cast<CFlow*>(instruction);
}
} // namespace

TEST(CGen4CommonFlowControlInstruction, OperandsAndPredicatesPerOpcode)
{
    struct Case
    {
        // Kept as a plain number and cast to the enumeration at the call, so that the table can
        // also hold opcodes this class refuses. Those rows expect result 2.
        unsigned int opcode;
        RETVAL result;
        // The flag count is checked twice, as flag sources and as raw sources, because these
        // instructions have no register sources that could add to the raw count.
        unsigned int flags, immediates;
        // ifStart, else, ifEnd, loopStart, loopEnd, break, continue
        const char* predicates;
    };
    const Case cases[] = {
        {31, 1, 1, 0, "I......"}, {32, 2, 0, 0, ""},        {33, 2, 0, 0, ""},
        {34, 2, 0, 0, ""},        {35, 2, 0, 0, ""},        {36, 2, 0, 0, ""},
        {37, 1, 0, 0, ".E....."}, {38, 1, 0, 0, "..X...."}, {39, 1, 0, 0, "...L..."},
        {40, 1, 0, 1, "....W.."}, {41, 1, 0, 1, "......C"}, {42, 1, 1, 1, "......C"},
        {43, 1, 0, 1, ".....B."}, {44, 1, 1, 1, ".....B."}, {45, 1, 1, 1, "....W.."},
        {30, 2, 0, 0, ""},        {46, 2, 0, 0, ""},        {52, 2, 0, 0, ""},
        {0, 2, 0, 0, ""},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.opcode);
        CFlow* flow = nullptr;
        ASSERT_EQ(CFlow::Create(kFamily7, static_cast<GEN4_COMMONIL_OPCODE>(k.opcode), 8, 1, flow),
                  k.result);
        // A refused opcode leaves no object to query. The continue also keeps the empty predicate
        // strings of these rows from being indexed.
        if (k.result != 1)
        {
            EXPECT_EQ(flow, nullptr);
            continue;
        }
        ASSERT_NE(flow, nullptr);
        // Creation hands the caller one reference, which the Delete at the end of the loop body
        // gives up.
        EXPECT_EQ(flow->GetRefCount(), 1u);
        EXPECT_EQ(flow->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL);
        EXPECT_EQ(flow->GetOpcode(), k.opcode);
        EXPECT_EQ(flow->GetExecutionSize(), 8u);
        EXPECT_FALSE(flow->GetPredicateInverse());
        EXPECT_EQ(flow->GetNumFlagSources(), k.flags);
        EXPECT_EQ(flow->GetNumImmSources(), k.immediates);
        EXPECT_EQ(flow->GetNumRegSources(), 0u);
        EXPECT_EQ(flow->GetNumRegDestinations(), 0u);
        EXPECT_EQ(flow->GetNumFlagDestinations(), 0u);
        EXPECT_EQ(flow->GetNumRawSources(), k.flags);
        EXPECT_EQ(flow->GetNumRawDestinations(), 0u);
        if (k.flags != 0)
        {
            EXPECT_EQ(flow->GetSourceFlagSize(0), 1u);
            EXPECT_EQ(flow->GetFlagSourceSwizzle(0).m_value, 0xE4u);
        }
        const std::string p(k.predicates);
        EXPECT_EQ(flow->IsIfStartInstruction(), p[0] == 'I');
        EXPECT_EQ(flow->IsElseInstruction(), p[1] == 'E');
        EXPECT_EQ(flow->IsIfEndInstruction(), p[2] == 'X');
        EXPECT_EQ(flow->IsLoopStartInstruction(), p[3] == 'L');
        EXPECT_EQ(flow->IsLoopEndInstruction(), p[4] == 'W');
        EXPECT_EQ(flow->IsBreakInstruction(), p[5] == 'B');
        EXPECT_EQ(flow->IsContinueInstruction(), p[6] == 'C');
        EXPECT_FALSE(flow->IsCaseInstruction());
        EXPECT_EQ(flow->GetNumDestinationLabels(), 0u);
        EXPECT_TRUE(flow->IsFlowControlInstruction());
        EXPECT_FALSE(flow->IsOutputInstruction());
        EXPECT_FALSE(flow->IsFunctionInstruction());
        // Delete takes the pointer by reference and clears it, which the next check relies on.
        CFlow::Delete(flow);
        EXPECT_EQ(flow, nullptr);
    }
}

TEST(CGen4CommonFlowControlInstruction, OnlyFamiliesThreeToSeven)
{
    for (unsigned int family : {0u, 2u, 8u, 9u, 10u})
    {
        // The pointer starts as a non-null dummy, so the null check below proves that Create
        // itself wrote the output on failure. The dummy must never be dereferenced or deleted.
        CFlow* flow = reinterpret_cast<CFlow*>(uintptr_t(1));
        // An unsupported family gives 8, unlike an unsupported opcode on a supported family, which
        // gives 2 in the test above.
        EXPECT_EQ(CFlow::Create(PLATFORM{10, 7, family}, GEN4_COMMONIL_OPCODE_BREAK, 8, 1, flow),
                  8u)
            << family;
        EXPECT_EQ(flow, nullptr);
    }
    // Both ends of the range, 3 and 7, are included; their neighbours 2 and 8 are in the refused
    // list above.
    for (unsigned int family : {3u, 4u, 5u, 6u, 7u})
    {
        CFlow* flow = nullptr;
        EXPECT_EQ(CFlow::Create(PLATFORM{10, 7, family}, GEN4_COMMONIL_OPCODE_BREAK, 8, 1, flow),
                  1u)
            << family;
        CFlow::Delete(flow);
    }
}

// Each case converts its instructions in order into a fresh vertex-kernel stream (the ones
// before the last open the block the last one needs, for the kernel library's structure
// checks) and decodes the last EU instruction. The kernel library fills in the jump fields of
// if, else and endif and clears the source files of do and endif, so those are not read
// back; the label the other jumps carry stays in the low 16 bits of their immediate.
TEST(CGen4CommonFlowControlInstruction, ConversionTable)
{
    constexpr unsigned int IP = EU_ARCHITECTURE_REGISTER_TYPE_IP;
    constexpr unsigned int NUL = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
    // No label in the table is negative, so -1 cannot be mistaken for a real one.
    constexpr int kLibrary = -1; // jump field the kernel library owns
    struct Region
    {
        // LOOP 8 expects 4, 3, 1 and LOOP 4 expects 3, 2, 1, while the scalar region is 0, 0, 0.
        // With w at -1 the width and horizontal stride checks are skipped; the vertical stride is
        // compared in both access modes.
        int v, w, h; // codes; w and h -1 for Align16
    };
    const Region r010 = {0, 0, 0}, r16 = {0, -1, -1};
    struct Case
    {
        const char* what;
        std::vector<Ins> lir;
        // Set on the last instruction of the case only; the ones that open its block keep the
        // inverse flag they were built with.
        bool inverse;
        unsigned int euOpcode;
        bool align16;
        // The code is the base 2 logarithm of the size: 1 gives 0, 4 gives 2, 8 gives 3 and 16
        // gives 4. Size 3 has no such code, and the field then stays at 16 in the IF_F row but at
        // 1 in the ELSE row. CONTINUE and BREAK without a flag expect 4 although they are built
        // with size 8.
        unsigned int executionCode;
        // A swizzle that repeats one channel selects that channel: yyyy gives 3, zzzz 4 and wwww
        // 5. A mixed one such as xxyy falls back to 1, the same as xyzw. Align1 rows do not use
        // this field, as their predicate control is compared with 0 directly.
        unsigned int predicate;
        unsigned int flag;
        unsigned int reg; // destination and source 0 architecture register
        Region source0;
        // The label given to the last instruction, for example 6 in the CONTINUE rows, or kLibrary
        // where the immediate is not compared.
        int label;
    };
    // clang-format off
    const Case cases[] = {
        {"IF_F yyyy inverse", {FlowF(31, 1, "yyyy")}, true, 34, true, 3, 3, 1, IP, r16, kLibrary},
        {"IF_F size 3 keeps 16", {FlowF(31, 0, "xyzw", 3)}, false, 34, true, 4, 1, 0, IP, r16,
         kLibrary},
        {"IF_F flag 5 is f0.0", {FlowF(31, 5, "zzzz", 16)}, false, 34, true, 4, 4, 0, IP, r16,
         kLibrary},
        {"ELSE", {FlowF(31, 0, "x"), Flow(37, 8)}, false, 36, false, 3, 0, 0, IP, r010, kLibrary},
        {"ELSE size 3 keeps 1", {FlowF(31, 0, "x"), Flow(37, 3)}, false, 36, false, 0, 0, 0, IP,
         r010, kLibrary},
        {"ENDIF", {FlowF(31, 0, "x"), Flow(38, 16)}, false, 37, false, 4, 0, 0, NUL, r010,
         kLibrary},
        {"LOOP 8", {Flow(39, 8)}, false, 38, false, 3, 0, 0, NUL, {4, 3, 1}, kLibrary},
        {"LOOP 4", {Flow(39, 4)}, false, 38, false, 2, 0, 0, NUL, {3, 2, 1}, kLibrary},
        {"LOOP 1", {Flow(39, 1)}, false, 38, false, 0, 0, 0, NUL, r010, kLibrary},
        {"ENDLOOP", {Flow(39, 8), Flow(40, 8, 4)}, false, 39, false, 3, 0, 0, IP, r010, 4},
        {"CONTINUE forced to 16", {Flow(41, 8, 6)}, false, 41, false, 4, 0, 0, IP, r010, 6},
        {"CONTINUE_F f0.1 yyyy inverse", {FlowF(42, 1, "yyyy", 8, 6)}, true, 41, true, 3, 3, 1,
         IP, r16, 6},
        {"BREAK forced to 16", {Flow(43, 8, 5)}, false, 40, false, 4, 0, 0, IP, r010, 5},
        {"BREAK_F xyzw is normal", {FlowF(44, 0, "xyzw", 4, 5)}, false, 40, true, 2, 1, 0, IP, r16,
         5},
        {"BREAK_F xxyy is normal", {FlowF(44, 1, "xxyy", 8, 9)}, false, 40, true, 3, 1, 1, IP,
         r16, 9},
        {"ENDLOOP_F wwww", {Flow(39, 8), FlowF(45, 0, "wwww", 8, 4)}, false, 39, true, 3, 5, 0, IP,
         r16, 4},
    };
    // clang-format on
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        // A new context for each case keeps blocks left open by one case, such as an IF_F without
        // an ENDIF, from reaching the next, and lets Count start at zero.
        gfxtest::ContextFixture f;
        ASSERT_EQ(f.initialized, 1u);
        LIRList list;
        for (const Ins& d : k.lir)
        {
            list.Add(d);
        }
        // This must come before the conversion loop, which writes the inverse bit into the EU
        // instruction. The index relies on each case having at least one instruction.
        AsFlow(list[list.size() - 1])->SetPredicateInverse(k.inverse);
        for (unsigned int i = 0; i < list.size(); ++i)
        {
            ASSERT_EQ(list[i]->Convert(*f.library), 1u) << i;
        }
        // With one EU instruction for each LIR instruction, the last one in the stream belongs to
        // the last one in the list. For ENDLOOP the count is 2 and index 1 is decoded.
        ASSERT_EQ(f.Count(), list.size()) << "one EU instruction each";

        // The decoder receives the address of this local copy, which stays alive through the reads
        // below.
        const SEUInstruction eu = f.At(f.Count() - 1);
        CGen4EUInstructionDecoder& d = *f.library->Decoder();
        d.SetInstruction(&eu);
        EXPECT_EQ(d.GetOpCode(), k.euOpcode);
        EXPECT_EQ(d.GetAccessMode(), k.align16 ? EU_ACCESS_MODE_ALIGN16 : EU_ACCESS_MODE_ALIGN1);
        EXPECT_EQ(d.GetExecutionSize(), k.executionCode);
        EXPECT_EQ(d.GetMaskControl(), EU_MASK_CONTROL_NORMAL);
        EXPECT_EQ(d.GetCompressionControl(), 0u);
        // The predicate control has a separate accessor for each access mode, so the mode decides
        // which one is read.
        if (k.align16)
        {
            EXPECT_EQ(d.GetPredicateControlAlign16(), k.predicate);
        }
        else
        {
            EXPECT_EQ(d.GetPredicateControlAlign1(), 0u);
        }
        EXPECT_EQ(d.GetFlagRegisterNumber(), k.flag);
        EXPECT_EQ(d.GetPredicateInverse(), k.inverse);

        EXPECT_EQ(d.GetDstRegisterFile(), EU_REGISTER_FILE_ARF);
        EXPECT_EQ(d.GetDstArchitectureRegisterType(), k.reg);
        EXPECT_EQ(d.GetDstRegisterType(), EU_REGISTER_TYPE_D);
        EXPECT_EQ(d.GetDstSubRegisterNumber(), 0u);
        // An Align1 destination has a horizontal stride; an Align16 one has a channel write mask
        // instead, expected to be full, and its source 0 has an identity channel selection.
        if (!k.align16)
        {
            EXPECT_EQ(d.GetDstHorizontalStride(), 1u);
        }
        else
        {
            EXPECT_TRUE(d.GetDstChannelWriteMaskX() && d.GetDstChannelWriteMaskY() &&
                        d.GetDstChannelWriteMaskZ() && d.GetDstChannelWriteMaskW());
            EXPECT_EQ(d.GetSrcChannelSelectX(0), EU_CHANNEL_X);
            EXPECT_EQ(d.GetSrcChannelSelectY(0), EU_CHANNEL_Y);
            EXPECT_EQ(d.GetSrcChannelSelectZ(0), EU_CHANNEL_Z);
            EXPECT_EQ(d.GetSrcChannelSelectW(0), EU_CHANNEL_W);
        }
        EXPECT_EQ(d.GetSrcVerticalStride(0), unsigned(k.source0.v));
        if (k.source0.w >= 0)
        {
            EXPECT_EQ(d.GetSrcWidth(0), unsigned(k.source0.w));
            EXPECT_EQ(d.GetSrcHorizontalStride(0), unsigned(k.source0.h));
        }
        // IF and ELSE stay in this check: the library fills in their jump fields, but their
        // register files and types are still as the conversion set them.
        const bool sourcesKept = k.euOpcode != EU_OPCODE_DO && k.euOpcode != EU_OPCODE_ENDIF;
        if (sourcesKept)
        {
            EXPECT_EQ(d.GetSrcRegisterFile(0), EU_REGISTER_FILE_ARF);
            EXPECT_EQ(d.GetSrcArchitectureRegisterType(0), k.reg);
            EXPECT_EQ(d.GetSrcRegisterType(0), EU_REGISTER_TYPE_D);
            EXPECT_EQ(d.GetSrcSubRegisterNumber(0), 0u);
            EXPECT_EQ(d.GetSrcRegisterFile(1), EU_REGISTER_FILE_IMM);
            EXPECT_EQ(d.GetSrcRegisterType(1), EU_REGISTER_TYPE_D);
        }
        if (k.euOpcode == EU_OPCODE_DO)
        {
            // Source 1 keeps the region the encoder chose for the size, as source 0.
            EXPECT_EQ(d.GetSrcVerticalStride(1), unsigned(k.source0.v));
            EXPECT_EQ(d.GetSrcWidth(1), unsigned(k.source0.w));
            EXPECT_EQ(d.GetSrcHorizontalStride(1), unsigned(k.source0.h));
        }
        if (k.label != kLibrary)
        {
            // The upper half of the immediate is masked off, so the comparison covers the label
            // alone.
            EXPECT_EQ(d.GetSrcImmediate() & 0xFFFF, unsigned(k.label));
        }
    }
}

TEST(CGen4CommonFlowControlInstruction, ConvertWithoutStreamEmitsNothing)
{
    gfxtest::ContextFixture f;
    // Only the library loses its stream. The fixture still holds the stream object, so its used
    // space can be read at the end.
    f.library->SetStream(nullptr);
    // One instruction for each of the ten opcodes that Create accepts. Without a stream the block
    // structure does not matter: even ELSE and ENDLOOP, with no block opened before them, are
    // expected to return 2.
    LIRList list{FlowF(31, 0, "x"),
                 Flow(37),
                 Flow(38),
                 Flow(39),
                 Flow(40, 8, 1),
                 Flow(41, 8, 1),
                 FlowF(42, 0, "x", 8, 1),
                 Flow(43, 8, 1),
                 FlowF(44, 0, "x", 8, 1),
                 FlowF(45, 0, "x", 8, 1)};
    for (unsigned int i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i]->Convert(*f.library), 2u) << i;
    }
    EXPECT_EQ(f.stream->GetUsedSpace(), 0u);
}

TEST(CGen4CommonFlowControlInstruction, CreateUnderAllocationFailure)
{
    // Three operand layouts: 31 has a flag source, 37 has no operands, and 44 has a flag source
    // and an immediate.
    for (unsigned int opcode : {31u, 37u, 44u})
    {
        gfxtest::ForEachAllocationFailure(
            [opcode](gfxtest::AllocFailurePoint& p)
            {
                CFlow* flow = nullptr;
                // Armed directly before Create, so that the failure window covers its allocations
                // and nothing else.
                p.Arm();
                const RETVAL result =
                    CFlow::Create(kFamily7, static_cast<GEN4_COMMONIL_OPCODE>(opcode), 8, 1, flow);
                // A true result from Disarm selects the failure expectations: code 8 and a null
                // output, with no half-built object handed back.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(flow, nullptr);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                }
                // Reached on both paths; after a failed creation the pointer is null.
                CFlow::Delete(flow);
            });
    }
}

TEST(CGen4CommonFlowControlInstruction, ConvertUnderAllocationFailure)
{
    // The stream's first segment and the kernel library's if stack are the allocations.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::ContextFixture f;
            LIRList list{FlowF(31, 0, "x")};
            // The fixture and the list are built before this point, so their own allocations lie
            // outside the failure window.
            p.Arm();
            const RETVAL result = list[0]->Convert(*f.library);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                // A successful IF_F adds exactly one instruction, as in the conversion table.
                EXPECT_EQ(f.Count(), 1u);
            }
        });
}
