// Tests of the stage instructions as far as they are built: the vertex, pixel and geometry ALU
// and the data container with their layouts and answers, and the render-target write with the
// register sources, message-register need and answers of its forms.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"
#include "support/lir/LIRDump.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// The family is what separates the classes here: the vertex ALU refuses 10, while the pixel ALU
// and the render-target write already refuse 8.
PLATFORM Family(unsigned int f)
{
    return PLATFORM{10, 7, f};
}

// Makes an instruction through the callable, turns its operands into text and deletes it. A failed
// creation becomes text as well, such as "result 8", so accepted and refused opcodes go through
// the same string comparison. T comes first because it cannot be deduced and the caller has to
// name it, while Create is deduced from the argument.
template <class T, class Create> std::string ShapeOf(Create create)
{
    T* in = nullptr;
    const RETVAL result = create(in);
    if (result != 1)
    {
        return "result " + std::to_string(result);
    }
    // The text has to be taken before Delete, which ends the life of the instruction it describes.
    std::string text = OperandShape(*in);
    T::Delete(in);
    return text;
}
} // namespace

TEST(CGen4StageInstructions, VertexAndPixelALU)
{
    auto vs = [](unsigned int family, unsigned int op)
    {
        return ShapeOf<CGen4VSALUInstruction>(
            [=](CGen4VSALUInstruction*& in)
            { return CGen4VSALUInstruction::Create(Family(family), GEN4_VSIL_OPCODE(op), 8, in); });
    };
    EXPECT_EQ(vs(9, 0), "0/1/0 -> 0/1");
    // A refused family reads 8 and a refused opcode 2, so the two kinds of refusal stay apart in
    // the text.
    EXPECT_EQ(vs(10, 0), "result 8");
    EXPECT_EQ(vs(7, 1), "result 2");
    auto ps = [](unsigned int family, unsigned int op)
    {
        return ShapeOf<CGen4PSALUInstruction>(
            [=](CGen4PSALUInstruction*& in) {
                return CGen4PSALUInstruction::Create(Family(family), GEN4_PSIL_OPCODE(op), 16, 2,
                                                     in);
            });
    };
    EXPECT_EQ(ps(7, 0), "0/1,1/0 -> 0/1");
    EXPECT_EQ(ps(7, 9), "0/2,2,2/0 -> 0/4");
    EXPECT_EQ(ps(7, 12), "0/1,4/0 -> 0/4");
    EXPECT_EQ(ps(7, 19), "0/1/0 -> 1/");
    EXPECT_EQ(ps(7, 20), "0/1,1/1 -> 0/2,1");
    EXPECT_EQ(ps(7, 22), "0/2/0 -> 0/2");
    // Pixel opcodes are split between two classes: 22 is accepted here and 23 refused, while the
    // render-target write takes 23 and refuses 22.
    EXPECT_EQ(ps(7, 23), "result 2");
    EXPECT_EQ(ps(8, 0), "result 8");
    CGen4PSALUInstruction* fog = nullptr;
    ASSERT_EQ(CGen4PSALUInstruction::Create(Family(7), GEN4_PSIL_OPCODE(16), 16, 2, fog), 1u);
    EXPECT_EQ(fog->GetNumMrfRegSources(), 3u);
    fog->SetFogComponent(3);
    // 3 is the highest component kept; a dropped value leaves the earlier one in place, so the
    // getter still reads 3.
    fog->SetFogComponent(4); // ignored
    EXPECT_EQ(fog->GetFogComponent(), 3u);
    CGen4PSALUInstruction::Delete(fog);
}

TEST(CGen4StageInstructions, GeometryALUAndDataContainer)
{
    auto gs = [](unsigned int op, unsigned int size)
    {
        return ShapeOf<CGen4GSALUInstruction>(
            [=](CGen4GSALUInstruction*& in) {
                return CGen4GSALUInstruction::Create(Family(9), GEN4_GSIL_OPCODE(op), 4, size, in);
            });
    };
    EXPECT_EQ(gs(3, 2), "0/2/0 -> 0/2");
    EXPECT_EQ(gs(4, 2), "0/2,2/0 -> 0/2");
    // With size 0 the destination list is empty while both sources still read 2, so the sources of
    // this opcode do not follow the size.
    EXPECT_EQ(gs(8, 0), "0/2,2/0 -> 0/");
    EXPECT_EQ(gs(9, 1), "1//0 -> 0/1");
    EXPECT_EQ(gs(10, 1), "0//1 -> 0/1");
    EXPECT_EQ(gs(14, 2), "0/2/1 -> 1/");
    EXPECT_EQ(gs(16, 1), "0/1/1 -> 1/1");
    EXPECT_EQ(gs(2, 1), "result 2");
    // Opcode 17 comes from the same enumeration but belongs to the data container, where dc(17)
    // below succeeds.
    EXPECT_EQ(gs(17, 1), "result 2");
    struct Answer
    {
        unsigned int op;
        bool output;
        bool masks;
        bool simd;
    };
    for (const Answer& a : {Answer{4, true, false, false}, Answer{7, false, false, false},
                            Answer{11, false, true, true}, Answer{15, false, true, false}})
    {
        CGen4GSALUInstruction* in = nullptr;
        // Opcode 4 alone gets true for the extra argument that the lambda above leaves out, and it
        // alone must then answer that it ends the thread. ASSERT guards the dereferences that
        // follow.
        ASSERT_EQ(
            CGen4GSALUInstruction::Create(Family(7), GEN4_GSIL_OPCODE(a.op), 4, 2, a.op == 4, in),
            1u);
        EXPECT_EQ(in->IsOutputInstruction(), a.output) << a.op;
        EXPECT_EQ(in->IsEndOfThreadInstruction(), a.op == 4) << a.op;
        EXPECT_EQ(in->SupportsWriteMasks(), a.masks) << a.op;
        EXPECT_EQ(in->IsSIMD(), a.simd) << a.op;
        // For opcode 4 the need matches its two sources of size 2 in gs(4, 2) above: 2 + 2 = 4.
        // Opcodes 11 and 15 send no message and need 0.
        EXPECT_EQ(in->GetNumMrfRegSources(), a.op == 4 ? 4u : a.op == 7 ? 2u : 0u) << a.op;
        CGen4GSALUInstruction::Delete(in);
    }
    auto dc = [](unsigned int op)
    {
        return ShapeOf<CGen4GSDataContainerInstruction>(
            [=](CGen4GSDataContainerInstruction*& in) {
                return CGen4GSDataContainerInstruction::Create(Family(2), GEN4_GSIL_OPCODE(op), 4,
                                                               2, in);
            });
    };
    // Opcodes 17 and 18 take the same sources and differ only in the destination, 8 against 2.
    EXPECT_EQ(dc(17), "0/2,8,2/0 -> 0/8");
    EXPECT_EQ(dc(18), "0/2,8,2/0 -> 0/2");
    EXPECT_EQ(dc(20), "0/1,1,2/1 -> 0/");
    EXPECT_EQ(dc(21), "0/2,1/1 -> 0/1");
    // 19 lies between accepted opcodes, so what this class takes is not one unbroken range.
    EXPECT_EQ(dc(19), "result 2");
    CGen4GSDataContainerInstruction* store = nullptr;
    ASSERT_EQ(
        CGen4GSDataContainerInstruction::Create(Family(7), GEN4_GSIL_STOREOUTPUTDATA, 4, 2, store),
        1u);
    EXPECT_TRUE(store->IsIndexedStoreLoadInstruction());
    // Value numbering replaces a repeated computation with the earlier result, which does not suit
    // an instruction whose purpose is to store.
    EXPECT_FALSE(store->SupportsLocalValueNumbering());
    CGen4GSDataContainerInstruction::Delete(store);
}

TEST(CGen4StageInstructions, RenderTargetWrites)
{
    struct Case
    {
        unsigned int op;
        const char* shape;
        // Several rows fit a sum: 10 for a plain colour write (row 27), 2 more for each depth, 1
        // for SA and 8 for DS. Row 39 gives 10 + 2 + 2 + 1 = 15 and row 52 gives 10 + 1 + 8 = 19.
        // Row 42 does not follow it and needs only 4.
        unsigned int mrf;
        const char* parts; // DD SD C SA CL DS
    };
    // s = 2 (sixteen channels).
    const Case cases[] = {
        {23, "0/1,1/0 -> 0/", 10, "000000"},
        {26, "0/2,2,1,1/0 -> 0/", 14, "110000"},
        {27, "0/2,2,2,2,1,1/0 -> 0/", 10, "001000"},
        {28, "0/2,2,2,1,1/1 -> 0/", 10, "001000"},
        {39, "0/1,2,2,2,2,2,2,1,1/0 -> 0/", 15, "111100"},
        {42, "0/2,1,1/0 -> 0/", 4, "001010"},
        {43, "0/2,2,1,1/0 -> 0/", 12, "011010"},
        {47, "0/1,2,2,1,1/0 -> 0/", 13, "011110"},
        {52, "0/1,2,2,2,2,2,2,2,2,1,1/0 -> 0/", 19, "001101"},
        {57, "0/2,2,2,1,1/1 -> 0/", 10, "001000"},
        {64, "0/1,2,2,2,2,2,2,1,1/0 -> 0/", 15, "111100"},
    };
    for (const Case& k : cases)
    {
        CGen4PSWriteRTInstruction* in = nullptr;
        // ASSERT instead of EXPECT, because the checks below dereference the pointer without
        // testing it.
        ASSERT_EQ(CGen4PSWriteRTInstruction::Create(Family(7), GEN4_PSIL_OPCODE(k.op), 16, 2, in),
                  1u)
            << k.op;
        EXPECT_EQ(OperandShape(*in), k.shape) << k.op;
        EXPECT_EQ(in->GetNumMrfRegSources(), k.mrf) << k.op;
        // Packs six answers into one string in the column order given at the struct, so a mismatch
        // shows all of them at once. Row 43 reads 011010: source depth, colour and clear.
        const std::string parts =
            std::string(in->HasDestinationDepth() ? "1" : "0") +
            (in->HasSourceDepth() ? "1" : "0") + (in->HasColor() ? "1" : "0") +
            (in->HasDestinationStencilAntialiasAlpha() ? "1" : "0") +
            (in->IsClearPrimitive() ? "1" : "0") + (in->DualSourceBlending() ? "1" : "0");
        EXPECT_EQ(parts, k.parts) << k.op;
        EXPECT_TRUE(in->IsOutputInstruction());
        EXPECT_FALSE(in->UsesGTMessageFormat());
        EXPECT_FALSE(in->SupportsLocalValueNumbering());
        EXPECT_FALSE(in->IsEndOfThreadInstruction());
        // Ending the thread is a matter of this flag and not of the opcode: the same instruction
        // answers false before the call and true after it.
        in->SetLastWrite(true);
        EXPECT_TRUE(in->IsEndOfThreadInstruction());
        CGen4PSWriteRTInstruction::Delete(in);
    }
    CGen4PSWriteRTInstruction* none = nullptr;
    EXPECT_EQ(CGen4PSWriteRTInstruction::Create(Family(7), GEN4_PSIL_OPCODE(22), 8, 1, none), 2u);
    // Opcode 27 succeeds on family 7 in the table, so the 8 here comes from the family. Both
    // refusals must leave the pointer null.
    EXPECT_EQ(CGen4PSWriteRTInstruction::Create(Family(8), GEN4_PSIL_OPCODE(27), 8, 1, none), 8u);
    EXPECT_EQ(none, nullptr);
}
