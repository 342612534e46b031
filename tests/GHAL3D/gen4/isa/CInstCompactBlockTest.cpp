// Tests of instruction compaction: the four index tables, the round trip of compactable
// instructions of every kind, the instructions that stay native, the per-instruction item,
// the block's layout (offsets, padding on core family 6) and jump re-targeting of every jump
// kind, kernels left native (register targets, jumps out of the kernel, backward adds to the
// instruction pointer), the whole driver under allocation failure, and a kernel listing with
// compacted instructions expanded through the un-compactor.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CBasicInstCompaction.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"
#include "GHAL3D/gen4/isa/CInstCompactBlock.h"
#include "GHAL3D/gen4/isa/EuCompactTables.h"
#include "KernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using gfxtest::LibraryFixture;

namespace
{
// A direct Align1 instruction: destination r<dst> with horizontal stride 1, source 0 r<s0>
// with the region <vs;w,hs> given as codes, source 1 null unless set afterwards.
SEUInstruction Native(unsigned int opcode, unsigned int sizeCode, unsigned int type,
                      unsigned int dst, unsigned int s0, unsigned int vs = 4, unsigned int w = 3,
                      unsigned int hs = 1)
{
    SEUInstruction i = {};
    i.Set(EU_FIELD_OPCODE, opcode);
    i.Set(EU_FIELD_EXECUTION_SIZE, sizeCode);
    i.Set(EU_FIELD_DST_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_DST_REGISTER_TYPE, type);
    i.Set(EU_FIELD_DST_REGISTER_NUMBER, dst);
    i.Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    i.Set(EU_FIELD_SRC0_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_SRC0_REGISTER_TYPE, type);
    i.Set(EU_FIELD_SRC_REGISTER_NUMBER, s0);
    i.Set(EU_FIELD_SRC_VERTICAL_STRIDE, vs);
    i.Set(EU_FIELD_SRC_WIDTH, w);
    i.Set(EU_FIELD_SRC_HORIZONTAL_STRIDE, hs);
    return i;
}

// Source 1 as a GRF register with <8;8,1>.
SEUInstruction WithSrc1(SEUInstruction i, unsigned int type, unsigned int reg)
{
    i.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_SRC1_REGISTER_TYPE, type);
    i.Set(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, 1), reg);
    i.Set(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, 1), 4);
    i.Set(EUSourceField(EU_FIELD_SRC_WIDTH, 1), 3);
    i.Set(EUSourceField(EU_FIELD_SRC_HORIZONTAL_STRIDE, 1), 1);
    return i;
}

// mov (8) r<dst>:ud r<src><8;8,1>:ud: compactable.
SEUInstruction CompactableMov(unsigned int dst = 10, unsigned int src = 20)
{
    return Native(EU_OPCODE_MOV, 3, EU_REGISTER_TYPE_UD, dst, src);
}

// add (8) r<dst>:d r<src><8;8,1>:d 5:d: native for good (an immediate source).
SEUInstruction ImmediateAdd(unsigned int dst = 30)
{
    SEUInstruction i = Native(EU_OPCODE_ADD, 3, EU_REGISTER_TYPE_D, dst, 31);
    i.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_IMM);
    i.Set(EU_FIELD_SRC1_REGISTER_TYPE, EU_REGISTER_TYPE_D);
    i.DW[3] = 5;
    return i;
}

// A flow-control instruction with an immediate jump field.
SEUInstruction Jump(unsigned int opcode, uint32_t d3)
{
    SEUInstruction i = gfxtest::Instruction(opcode, d3);
    return i;
}

// add (1) ip ip bytes:d
SEUInstruction AddToIp(int32_t bytes)
{
    SEUInstruction i = {};
    i.Set(EU_FIELD_OPCODE, EU_OPCODE_ADD);
    i.Set(EU_FIELD_DST_REGISTER_FILE, EU_REGISTER_FILE_ARF);
    i.Set(EU_FIELD_DST_REGISTER_TYPE, EU_REGISTER_TYPE_D);
    i.Set(EU_FIELD_DST_REGISTER_NUMBER, EU_ARCHITECTURE_REGISTER_TYPE_IP);
    i.Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    i.Set(EU_FIELD_SRC0_REGISTER_FILE, EU_REGISTER_FILE_ARF);
    i.Set(EU_FIELD_SRC0_REGISTER_TYPE, EU_REGISTER_TYPE_D);
    i.Set(EU_FIELD_SRC_REGISTER_NUMBER, EU_ARCHITECTURE_REGISTER_TYPE_IP);
    i.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_IMM);
    i.Set(EU_FIELD_SRC1_REGISTER_TYPE, EU_REGISTER_TYPE_D);
    i.DW[3] = static_cast<uint32_t>(bytes);
    return i;
}

bool Same(const SEUInstruction& a, const SEUInstruction& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A kernel in a stream of its own, and the block's run over it.
struct KernelStream
{
    tSTD::CStream<CAllocator>* stream = new tSTD::CStream<CAllocator>();
    explicit KernelStream(const std::vector<SEUInstruction>& kernel)
    {
        stream->Acquire();
        for (const SEUInstruction& i : kernel)
        {
            std::memcpy(stream->GetSpace(16), &i, 16);
        }
    }
    ~KernelStream() { stream->Release(); }
    const unsigned char* Bytes() const
    {
        return static_cast<const unsigned char*>(
            stream->GetSegmentAddress(0, stream->GetUsedSpace()));
    }
    uint32_t Word(unsigned int byteOffset) const
    {
        uint32_t w;
        std::memcpy(&w, Bytes() + byteOffset, 4);
        return w;
    }
};

// The instructions of a compacted kernel in order, native form, with their offsets; padding
// no-ops left out. Ends at the zero tail.
std::vector<std::pair<unsigned int, SEUInstruction>> Expand(const LibraryFixture& f)
{
    std::vector<std::pair<unsigned int, SEUInstruction>> out;
    const unsigned int size = f.stream->GetUsedSpace();
    const unsigned char* bytes =
        static_cast<const unsigned char*>(f.stream->GetSegmentAddress(0, size));
    for (unsigned int offset = 0; offset + 8 <= size;)
    {
        SEUInstruction i = {};
        std::memcpy(&i, bytes + offset, offset + 16 <= size ? 16 : 8);
        if (i.DW[0] == 0 && i.DW[1] == 0)
        {
            break;
        }
        if (i.GetBit(29))
        {
            if ((i.DW[0] & 0x7F) != EU_OPCODE_NENOP)
            {
                out.push_back({offset, CGen4InstCompactItem::Expand(i.DW[0], i.DW[1])});
            }
            offset += 8;
        }
        else
        {
            out.push_back({offset, i});
            offset += 16;
        }
    }
    return out;
}

std::vector<unsigned int> Offsets(const CGen4InstCompactBlock& block)
{
    std::vector<unsigned int> out;
    CGen4InstCompactBlock::CItemList& items =
        const_cast<CGen4InstCompactBlock::CItemList&>(block.GetItems());
    for (CGen4InstCompactBlock::CItemList::CIterator it = items.Begin(); it != items.End(); ++it)
    {
        out.push_back((*it)->GetOffset());
    }
    return out;
}
} // namespace

TEST(EuCompactTables, ValuesAndSearches)
{
    EXPECT_EQ(EuCompactControlTable.Entry[31], 0x0A024u);
    EXPECT_EQ(EuCompactDataTypeTable.Entry[24], 0x34631u);
    EXPECT_EQ(EuCompactSubRegTable.Entry[24], 0x01CC6u);
    EXPECT_EQ(EuCompactSourceTable.Entry[31], 0x00F74u);

    unsigned int index = 99;
    EXPECT_TRUE(EuCompactControlTable.FindIndex(index, 1, 0x8000));
    EXPECT_EQ(index, 10u);
    EXPECT_EQ(EuCompactControlTable.GetBit_031(10), 1u);
    EXPECT_EQ(EuCompactControlTable.GetBits_023_008(10), 0x8000u);
    EXPECT_FALSE(EuCompactControlTable.FindIndex(index, 0, 0x4001));
    EXPECT_EQ(index, 32u);
    EXPECT_FALSE(EuCompactControlTable.FindIndex(index, 2, 0));

    EXPECT_TRUE(EuCompactDataTypeTable.FindIndex(index, 6, 0x4631));
    EXPECT_EQ(index, 24u);
    EXPECT_EQ(EuCompactDataTypeTable.GetBits_063_061(24), 6u);
    EXPECT_EQ(EuCompactDataTypeTable.GetBits_046_032(24), 0x4631u);

    EXPECT_TRUE(EuCompactSubRegTable.FindIndex(index, 7, 6, 6));
    EXPECT_EQ(index, 24u);
    EXPECT_EQ(EuCompactSubRegTable.GetBits_100_096(24), 7u);
    EXPECT_EQ(EuCompactSubRegTable.GetBits_068_064(24), 6u);
    EXPECT_EQ(EuCompactSubRegTable.GetBits_052_048(24), 6u);
    // Only source 1 compared: the first entry with source 1 sub-register 7.
    EXPECT_TRUE(
        EuCompactSubRegTable.HasMatch(index, 7, 31, 31, _EuCompactSubRegTable_::kMatchSrc1));
    EXPECT_EQ(index, 24u);
    EXPECT_TRUE(EuCompactSubRegTable.HasMatch(index, 0, 0, 6, _EuCompactSubRegTable_::kMatchDst));
    EXPECT_EQ(index, 24u) << "the first with destination 6";
    EXPECT_FALSE(EuCompactSubRegTable.FindIndex(index, 7, 6, 5));

    EXPECT_TRUE(EuCompactSourceTable.FindIndex(index, 0x468));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(EuCompactSourceTable.GetBits_088_077(1), 0x468u);
    EXPECT_EQ(EuCompactSourceTable.GetBits_120_109(1), 0x468u);
    EXPECT_FALSE(EuCompactSourceTable.FindIndex(index, 0x1468));
    EXPECT_EQ(EuCompactSourceTable.GetBits_088_077(32), 0u) << "past the table";
}

TEST(CBasicInstCompaction, RoundTripOfCompactableInstructions)
{
    std::vector<std::pair<const char*, SEUInstruction>> cases;
    cases.push_back(
        {"mov (1) ud scalar", Native(EU_OPCODE_MOV, 0, EU_REGISTER_TYPE_UD, 2, 3, 0, 0, 0)});
    cases.push_back({"mov (8) ud", CompactableMov()});
    {
        SEUInstruction add =
            WithSrc1(Native(EU_OPCODE_ADD, 4, EU_REGISTER_TYPE_F, 10, 12), EU_REGISTER_TYPE_F, 14);
        add.Set(EU_FIELD_COMPRESSION_CONTROL, 2);
        cases.push_back({"add (16) f compressed", add});
    }
    {
        // (-f0.1) sel.l (16) r4:f -r5<16;16,1>:f r6<8;8,1>:f
        SEUInstruction sel = WithSrc1(Native(EU_OPCODE_SEL, 4, EU_REGISTER_TYPE_F, 4, 5, 5, 4, 1),
                                      EU_REGISTER_TYPE_F, 6);
        sel.Set(EU_FIELD_PREDICATE_CONTROL, 1);
        sel.Set(EU_FIELD_PREDICATE_INVERSE, 1);
        sel.Set(EU_FIELD_CONDITIONAL_MODIFIER, EU_CONDITIONAL_MODIFIER_L);
        sel.Set(EU_FIELD_FLAG_SUBREGISTER, 1);
        sel.Set(EU_FIELD_SRC_NEGATE, 1);
        cases.push_back({"predicated sel with modifier and negate", sel});
    }
    {
        SEUInstruction mul = WithSrc1(Native(EU_OPCODE_MUL, 4, EU_REGISTER_TYPE_F, 200, 201),
                                      EU_REGISTER_TYPE_F, 255);
        mul.Set(EU_FIELD_SATURATE, 1);
        cases.push_back({"mul.sat, high registers", mul});
    }
    {
        // add (8) r2.3:w r3.3<8;8,1>:w r4.3<8;8,1>:w: byte sub-registers 6, 6 and 7.
        SEUInstruction add =
            WithSrc1(Native(EU_OPCODE_ADD, 3, EU_REGISTER_TYPE_W, 2, 3), EU_REGISTER_TYPE_W, 4);
        add.Set(EU_FIELD_DST_SUBREGISTER, 6);
        add.Set(EU_FIELD_SRC_SUBREGISTER, 6);
        add.Set(EUSourceField(EU_FIELD_SRC_SUBREGISTER, 1), 7);
        cases.push_back({"sub-registers", add});
    }
    {
        SEUInstruction mov = CompactableMov(3, 4);
        mov.Set(EU_FIELD_DST_REGISTER_FILE, EU_REGISTER_FILE_MRF);
        cases.push_back({"mov to an MRF", mov});
    }
    {
        SEUInstruction cmp =
            WithSrc1(Native(EU_OPCODE_CMP, 3, EU_REGISTER_TYPE_F, 0, 2), EU_REGISTER_TYPE_F, 3);
        cmp.Set(EU_FIELD_DST_REGISTER_FILE, EU_REGISTER_FILE_ARF);
        cmp.Set(EU_FIELD_CONDITIONAL_MODIFIER, EU_CONDITIONAL_MODIFIER_GE);
        cases.push_back({"cmp.ge to null", cmp});
    }
    {
        // mov (16) r2:ud r[a0.0]<8;8,1>:ud
        SEUInstruction mov = Native(EU_OPCODE_MOV, 4, EU_REGISTER_TYPE_UD, 2, 0);
        mov.Set(EU_FIELD_SRC_ADDRESS_MODE, 1);
        mov.Set(EU_FIELD_EXECUTION_SIZE, 4);
        cases.push_back({"indirect source", mov});
    }
    {
        SEUInstruction mov = CompactableMov();
        mov.Set(EU_FIELD_DEBUG_CONTROL, 1);
        cases.push_back({"breakpoint", mov});
    }
    {
        SEUInstruction mov = Native(EU_OPCODE_MOV, 4, EU_REGISTER_TYPE_UD, 2, 3);
        mov.Set(EU_FIELD_DEPENDENCY_CONTROL, EU_DEPENDENCY_CONTROL_NODDCLR);
        cases.push_back({"NoDDClr", mov});
    }
    {
        SEUInstruction mov = Native(EU_OPCODE_MOV, 0, EU_REGISTER_TYPE_UD, 2, 3, 0, 0, 0);
        mov.Set(EU_FIELD_PREDICATE_CONTROL, 1);
        mov.Set(EU_FIELD_MASK_CONTROL_NOMASK, 1);
        cases.push_back({"predicated, no mask", mov});
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        uint32_t compacted[2] = {};
        ASSERT_TRUE(CGen4InstCompactItem::Compress(c.second, compacted));
        EXPECT_EQ(compacted[0] & (1u << 29), 1u << 29);
        EXPECT_EQ(compacted[0] & 0x7F, c.second.Get(EU_FIELD_OPCODE));
        EXPECT_TRUE(Same(CGen4InstCompactItem::Expand(compacted[0], compacted[1]), c.second));

        // The same through an item, in place.
        for (unsigned int family : {6u, 7u})
        {
            SEUInstruction image = c.second;
            CBasicInstCompaction* item = nullptr;
            ASSERT_EQ(CBasicInstCompaction::Create(gfxtest::KernelFamily(family),
                                                   reinterpret_cast<unsigned char*>(&image), item),
                      1u);
            EXPECT_EQ(item->Size(), 16u);
            ASSERT_TRUE(item->DoCompact());
            EXPECT_EQ(image.DW[0], compacted[0]);
            EXPECT_EQ(image.DW[1], compacted[1]);
            EXPECT_EQ(image.DW[2] | image.DW[3], 0u);
            EXPECT_TRUE(item->IsCompactInst());
            EXPECT_EQ(item->Size(), 8u);
            EXPECT_FALSE(item->DoCompact()) << "already compacted";
            EXPECT_TRUE(Same(item->UnCompact(), c.second));
            CBasicInstCompaction::Delete(item);
        }
    }

    // All at index 0: only the opcode, the compaction bit and the register numbers are set.
    uint32_t compacted[2];
    ASSERT_TRUE(CGen4InstCompactItem::Compress(cases[0].second, compacted));
    EXPECT_EQ(compacted[0], 0x20000000u | EU_OPCODE_MOV);
    EXPECT_EQ(compacted[1], 2u << 8 | 3u << 16);
}

TEST(CBasicInstCompaction, InstructionsThatStayNative)
{
    std::vector<std::pair<const char*, SEUInstruction>> cases;
    cases.push_back({"an immediate source", ImmediateAdd()});
    SEUInstruction i = CompactableMov();
    i.Set(EU_FIELD_MASK_CONTROL_NOCMASK, 1);
    cases.push_back({"bit 28", i});
    i = CompactableMov();
    i.Set(EU_FIELD_END_OF_THREAD, 1);
    cases.push_back({"end of thread", i});
    i = CompactableMov();
    i.Set(EU_FIELD_OPCODE, EU_OPCODE_NENOP);
    cases.push_back({"a nenop (it expands to a bare one)", i});
    i = CompactableMov();
    i.Set(EU_FIELD_THREAD_CONTROL, EU_THREAD_CONTROL_ATOMIC);
    cases.push_back({"a control group not in the table", i});
    i = CompactableMov();
    i.Set(EU_FIELD_ACCESS_MODE, EU_ACCESS_MODE_ALIGN16);
    cases.push_back({"Align16", i});
    i = Native(EU_OPCODE_MOV, 3, EU_REGISTER_TYPE_UD, 10, 20, 2, 3, 1);
    cases.push_back({"a region not in the table", i});
    i = CompactableMov();
    i.Set(EU_FIELD_DST_SUBREGISTER, 5);
    cases.push_back({"a sub-register group not in the table", i});
    // Bits the compacted form has no place for.
    for (unsigned int bit : {7u, 47u, 90u, 92u, 95u, 121u, 126u})
    {
        i = CompactableMov();
        i.SetBit(bit, true);
        cases.push_back({"an uncarried bit", i});
    }
    for (const auto& c : cases)
    {
        uint32_t compacted[2] = {};
        EXPECT_FALSE(CGen4InstCompactItem::Compress(c.second, compacted)) << c.first;
        SEUInstruction image = c.second;
        CBasicInstCompaction* item = nullptr;
        ASSERT_EQ(CBasicInstCompaction::Create(gfxtest::KernelFamily(7),
                                               reinterpret_cast<unsigned char*>(&image), item),
                  1u);
        EXPECT_FALSE(item->DoCompact());
        EXPECT_TRUE(Same(image, c.second)) << c.first;
        CBasicInstCompaction::Delete(item);
    }
}

TEST(CBasicInstCompaction, ItemCreationAndFields)
{
    SEUInstruction image = CompactableMov(0x12, 0x34);
    for (unsigned int family : {0u, 3u, 4u, 5u, 8u, 9u})
    {
        CBasicInstCompaction* item = reinterpret_cast<CBasicInstCompaction*>(1);
        EXPECT_EQ(CBasicInstCompaction::Create(gfxtest::KernelFamily(family),
                                               reinterpret_cast<unsigned char*>(&image), item),
                  10u);
        EXPECT_EQ(item, nullptr);
    }
    CBasicInstCompaction* item = nullptr;
    ASSERT_EQ(CBasicInstCompaction::Create(gfxtest::KernelFamily(6),
                                           reinterpret_cast<unsigned char*>(&image), item),
              1u);
    EXPECT_EQ(item->GetRefCount(), 1u);
    EXPECT_EQ(item->GetInstAddr(), reinterpret_cast<unsigned char*>(&image));
    EXPECT_EQ(item->GetDstRegFile(), 1u);
    EXPECT_EQ(item->GetSrc1RegFile(), 0u);
    EXPECT_EQ(item->GetBits(63, 32), image.DW[1]);
    EXPECT_EQ(item->GetBits(40, 20), 0u) << "straddles two dwords";
    item->SetBits(40, 20, 0xFFFFFFFF);
    EXPECT_EQ(item->GetBits(63, 32), image.DW[1]) << "nothing written";
    item->SetSrc1Imm32(0xDEADBEEF);
    EXPECT_EQ(image.DW[3], 0xDEADBEEFu);
    item->SetSrc1Imm32(0);
    ASSERT_TRUE(item->DoCompact());
    EXPECT_EQ(item->GetCmpControlIndex(), 2u);
    EXPECT_EQ(item->GetCmpDataTypeIndex(), 0u);
    EXPECT_EQ(item->GetCmpSrc0Index(), 1u);
    EXPECT_EQ(item->GetCmpSrc1Index(), 0u);
    EXPECT_EQ(item->GetCmpDstRegNum(), 0x12u);
    EXPECT_EQ(item->GetCmpSrc0RegNum(), 0x34u);
    EXPECT_EQ(item->GetCmpCompaction(), 1u);
    item->SetCmpSrc1Imm32(0x1ABC);
    EXPECT_EQ(item->GetCmpSrc1RegNum(), 0xBCu);
    EXPECT_EQ(item->GetCmpSrc1Index(), 0x1Au);
    CBasicInstCompaction::Delete(item);
    EXPECT_EQ(item, nullptr);

    // The padding no-op expands to a bare nenop; a native image to nothing at all.
    EXPECT_TRUE(Same(CGen4InstCompactItem::Expand(0x2000007D, 0), SEUInstruction{{0x7D, 0, 0, 0}}));
    EXPECT_TRUE(Same(CGen4InstCompactItem::Expand(0x2000007D, 0xFFFFFFFF),
                     SEUInstruction{{0x7D, 0, 0, 0}}));
    EXPECT_TRUE(Same(CGen4InstCompactItem::Expand(0x0000007D, 5), SEUInstruction{}));
}

TEST(CInstCompactBlock, CreationByFamily)
{
    KernelStream k({CompactableMov()});
    for (unsigned int family : {3u, 4u, 5u, 8u, 9u, 10u})
    {
        CInstCompactBlock* block = reinterpret_cast<CInstCompactBlock*>(1);
        EXPECT_EQ(CInstCompactBlock::Create(gfxtest::KernelFamily(family), k.stream, block), 10u);
        EXPECT_EQ(block, nullptr);
    }
    for (unsigned int family : {6u, 7u})
    {
        CInstCompactBlock* block = nullptr;
        ASSERT_EQ(CInstCompactBlock::Create(gfxtest::KernelFamily(family), k.stream, block), 1u);
        CGen4InstCompactBlock* gen4 = static_cast<CGen4InstCompactBlock*>(block);
        EXPECT_EQ(gen4->GetJumpUnit(), family == 6 ? 16 : 8);
        EXPECT_EQ(gen4->Is64IPAligned(), family == 7);
        EXPECT_EQ(gen4->GetItems().GetCount(), 1u);
        EXPECT_EQ(gen4->nextLabel(), 1u);
        EXPECT_EQ(gen4->nextLabel(), 2u);
        EXPECT_TRUE(CGen4InstCompactBlock::Is128BitsAligned(32));
        EXPECT_FALSE(CGen4InstCompactBlock::Is128BitsAligned(24));
        EXPECT_TRUE(CGen4InstCompactBlock::InstructionIsCachelineAligned(128));
        EXPECT_FALSE(CGen4InstCompactBlock::InstructionIsCachelineAligned(96));
        CInstCompactBlock::Delete(block);
    }
    // Creation under allocation failure: 8, nothing left behind.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            KernelStream big(std::vector<SEUInstruction>(300, CompactableMov()));
            CInstCompactBlock* block = nullptr;
            p.Arm();
            const RETVAL result =
                CInstCompactBlock::Create(gfxtest::KernelFamily(7), big.stream, block);
            const bool failed = p.Disarm();
            if (failed && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(block, nullptr);
            }
            else
            {
                EXPECT_EQ(static_cast<CGen4InstCompactBlock*>(block)->GetItems().GetCount(), 300u);
            }
            CInstCompactBlock::Delete(block);
        });
}

TEST(CInstCompactBlock, LayoutAndPadding)
{
    const std::vector<SEUInstruction> kernel = {ImmediateAdd(), CompactableMov(), ImmediateAdd(31)};
    for (unsigned int family : {6u, 7u})
    {
        SCOPED_TRACE(family);
        KernelStream k(kernel);
        CInstCompactBlock* block = nullptr;
        ASSERT_EQ(CInstCompactBlock::Create(gfxtest::KernelFamily(family), k.stream, block), 1u);
        CGen4InstCompactBlock* gen4 = static_cast<CGen4InstCompactBlock*>(block);
        ASSERT_TRUE(block->GenerateLabel());
        ASSERT_TRUE(block->Compact());
        ASSERT_EQ(block->Alignment(), 1u);
        ASSERT_EQ(block->CommitLabels(), 1u);
        // Family 7 jumps in 8-byte units and needs no padding; family 6 pads the native add.
        EXPECT_EQ(Offsets(*gen4), family == 7 ? (std::vector<unsigned int>{0, 16, 24})
                                              : (std::vector<unsigned int>{0, 16, 24, 32}));
        block->InstListCopy();
        CInstCompactBlock::Delete(block);
        EXPECT_EQ(k.stream->GetUsedSpace(), 48u);
        EXPECT_EQ(k.Word(16) & 0x7F, unsigned(EU_OPCODE_MOV));
        if (family == 6)
        {
            EXPECT_EQ(k.Word(24), 0x2000007Du) << "the padding nenop";
            EXPECT_EQ(k.Word(32), ImmediateAdd(31).DW[0]);
        }
        else
        {
            EXPECT_EQ(k.Word(24), ImmediateAdd(31).DW[0]);
            EXPECT_EQ(k.Word(40) | k.Word(44), 0u) << "the tail is zero-filled";
        }
    }
}

TEST(CInstCompactBlock, JumpsAreRetargeted)
{
    // jump(0) -> target(3) over two compactable movs, every jump kind, both families.
    struct Case
    {
        unsigned int opcode;
        uint32_t extra; // D3 bits above the jump
    };
    const Case cases[] = {
        {EU_OPCODE_IF, 0},          {EU_OPCODE_IFF, 0},         {EU_OPCODE_WHILE, 0},
        {EU_OPCODE_HALT, 0},        {EU_OPCODE_ELSE, 1u << 16}, {EU_OPCODE_BREAK, 3u << 16},
        {EU_OPCODE_CONT, 2u << 16}, {EU_OPCODE_JMPI, 0},        {EU_OPCODE_ADD, 0},
    };
    for (unsigned int family : {6u, 7u})
    {
        const uint32_t unit = family == 7 ? 2 : 1;
        const uint32_t bytes = family == 7 ? 8 : 16;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << family << " " << c.opcode);
            SEUInstruction jump =
                c.opcode == EU_OPCODE_ADD
                    ? AddToIp(3 * 16)
                    : Jump(c.opcode, c.extra | (c.opcode == EU_OPCODE_JMPI ? 2 : 3) * unit);
            LibraryFixture f(family, false);
            for (const SEUInstruction& i :
                 {jump, CompactableMov(), CompactableMov(11, 21), ImmediateAdd()})
            {
                ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
            }
            ASSERT_EQ(f.library->InstructionCompaction(), 1u);
            // The target now lies 32 bytes on.
            uint32_t expected = 0;
            switch (c.opcode)
            {
            case EU_OPCODE_JMPI:
                expected = (32 - 16) / bytes;
                break;
            case EU_OPCODE_ADD:
                expected = 32;
                break;
            default:
                expected = c.extra | 32 / bytes;
                break;
            }
            EXPECT_EQ(f.D3At(0), expected);
            EXPECT_TRUE(f.At(1).GetBit(29));
            EXPECT_EQ(f.At(2).DW[0], ImmediateAdd().DW[0]);
        }
    }

    // A backward while on family 7: from offset 32 back over two compacted movs to 16.
    LibraryFixture f(7, false);
    for (const SEUInstruction& i : {ImmediateAdd(), CompactableMov(), CompactableMov(11, 21),
                                    Jump(EU_OPCODE_WHILE, uint32_t(-2 * 2) & 0xFFFF)})
    {
        ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
    }
    ASSERT_EQ(f.library->InstructionCompaction(), 1u);
    EXPECT_EQ(f.At(2).Get(EU_FIELD_OPCODE), unsigned(EU_OPCODE_WHILE));
    EXPECT_EQ(f.D3At(2), 0xFFFEu) << "16 bytes back in 8-byte units";
}

TEST(CInstCompactBlock, ElseOverTwoCompactedInstructions)
{
    // Family 7: a native else at offset 0 whose target is the instruction after its two
    // compacted successors, now at offset 32: jump count 4, pop count 1.
    LibraryFixture f(7, false);
    for (const SEUInstruction& i :
         {Jump(EU_OPCODE_ELSE, 0x10006), CompactableMov(), CompactableMov(11, 21), ImmediateAdd()})
    {
        ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
    }
    ASSERT_EQ(f.library->InstructionCompaction(), 1u);
    EXPECT_EQ(f.D3At(0), 0x10004u);
}

TEST(CInstCompactBlock, KernelsThatStayNative)
{
    struct Case
    {
        const char* what;
        std::vector<SEUInstruction> kernel;
    };
    SEUInstruction registerJump = Jump(EU_OPCODE_JMPI, 0);
    registerJump.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    const Case cases[] = {
        {"a backward add to the instruction pointer",
         {CompactableMov(), AddToIp(-16), CompactableMov()}},
        {"a jump with a register target", {CompactableMov(), registerJump, CompactableMov()}},
        {"a jump past the end", {Jump(EU_OPCODE_IF, 3 * 2), CompactableMov(), CompactableMov()}},
        {"a jump to the end", {Jump(EU_OPCODE_IF, 2 * 2), CompactableMov()}},
        {"a jump before the start",
         {CompactableMov(), Jump(EU_OPCODE_WHILE, uint32_t(-2 * 2) & 0xFFFF)}},
        {"nothing compactable", {ImmediateAdd(), ImmediateAdd(31)}},
        {"an empty kernel", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LibraryFixture f(7, false);
        for (const SEUInstruction& i : c.kernel)
        {
            ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
        }
        EXPECT_EQ(f.library->InstructionCompaction(), 1u);
        for (unsigned int n = 0; n < c.kernel.size(); ++n)
        {
            EXPECT_TRUE(Same(f.At(n), c.kernel[n])) << n;
        }
    }
    // A stream with a partial instruction at its end is not laid out again.
    LibraryFixture f(7, false);
    const SEUInstruction mov = CompactableMov();
    ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&mov, 16), 1u);
    ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&mov, 8), 1u);
    EXPECT_EQ(f.library->InstructionCompaction(), 1u);
    EXPECT_TRUE(Same(f.At(0), mov));
}

// A family-6 kernel with jumps and padding, compacted under allocation failure: either it is
// compacted completely, or (a failure before the layout, or in it) it is exactly as it was.
TEST(CInstCompactBlock, DriverUnderAllocationFailure)
{
    std::vector<SEUInstruction> kernel;
    for (unsigned int n = 0; n < 40; ++n)
    {
        kernel.push_back(CompactableMov(n, n + 1));
        if (n % 5 == 0)
        {
            kernel.push_back(Jump(EU_OPCODE_IF, 3)); // over the next two
            kernel.push_back(ImmediateAdd(n));
        }
    }
    const uint64_t failures = gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            LibraryFixture f(6, false);
            for (const SEUInstruction& i : kernel)
            {
                ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
            }
            p.Arm();
            const RETVAL result = f.library->InstructionCompaction();
            p.Disarm();
            bool native = true;
            for (unsigned int n = 0; n < kernel.size(); ++n)
            {
                native = native && Same(f.At(n), kernel[n]);
            }
            if (result == 8)
            {
                EXPECT_TRUE(native) << "a failed layout restores the native kernel";
                return;
            }
            ASSERT_EQ(result, 1u);
            if (native)
            {
                return; // jump discovery ran out of memory: nothing was changed
            }
            // Compacted: expanded again, without the padding, it is the kernel it was, except
            // for the jump fields, and each if still jumps over the two that follow it.
            const unsigned char* bytes =
                static_cast<const unsigned char*>(f.stream->GetSegmentAddress(0, 16));
            EXPECT_EQ(bytes[8] & 0x7F, 0x7Du) << "padding after the first mov";
            const std::vector<std::pair<unsigned int, SEUInstruction>> expanded = Expand(f);
            ASSERT_EQ(expanded.size(), kernel.size());
            for (unsigned int n = 0; n < kernel.size(); ++n)
            {
                SEUInstruction want = kernel[n];
                SEUInstruction got = expanded[n].second;
                if (want.Get(EU_FIELD_OPCODE) == EU_OPCODE_IF)
                {
                    EXPECT_EQ(expanded[n].first % 16, 0u) << "a jump is 16-byte aligned";
                    EXPECT_EQ(int64_t(got.DW[3] & 0xFFFF) * 16,
                              int64_t(expanded[n + 3].first) - expanded[n].first);
                    want.DW[3] = got.DW[3] = 0;
                }
                EXPECT_TRUE(Same(want, got)) << n;
            }
        });
    EXPECT_GE(failures, 10u);
}

// A kernel listing of a compacted kernel shows every instruction as it was, compacted ones
// marked ", Compacted".
TEST(CGen4InstCompactUncompactor, ListingOfACompactedKernel)
{
    const std::vector<SEUInstruction> kernel = {
        CompactableMov(), ImmediateAdd(),
        WithSrc1(Native(EU_OPCODE_ADD, 4, EU_REGISTER_TYPE_F, 10, 12), EU_REGISTER_TYPE_F, 14),
        CompactableMov(11, 21)};
    KernelStream original(kernel);
    CDisassemblyText nativeText;
    ASSERT_EQ(CGen4EUKernelDisassembler::Disassemble(gfxtest::KernelFamily(7), original.Bytes(),
                                                     original.stream->GetUsedSpace(), nativeText),
              1u);

    LibraryFixture f(7, false);
    for (const SEUInstruction& i : kernel)
    {
        ASSERT_EQ(f.library->CKernelLibrary::AddInstruction(&i, 16), 1u);
    }
    ASSERT_EQ(f.library->InstructionCompaction(), 1u);
    const unsigned int compactedSize = 8 + 16 + 8 + 8;
    CGen4InstCompactUncompactor uncompactor;
    CDisassemblyText compactedText;
    ASSERT_EQ(CGen4EUKernelDisassembler::Disassemble(gfxtest::KernelFamily(7),
                                                     f.stream->GetSegmentAddress(0, compactedSize),
                                                     compactedSize, compactedText, &uncompactor),
              1u);

    // Line by line: the offsets differ, and the compacted lines carry ", Compacted".
    auto lines = [](const char* text)
    {
        std::vector<std::string> out;
        std::string all = text != nullptr ? text : "";
        size_t start = 0;
        for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        {
            out.push_back(all.substr(start + 8, end - start - 8)); // without "0x0000: "
        }
        return out;
    };
    const std::vector<std::string> expected = lines(static_cast<const char*>(nativeText));
    const std::vector<std::string> listed = lines(static_cast<const char*>(compactedText));
    ASSERT_EQ(listed.size(), 4u);
    ASSERT_EQ(expected.size(), 4u);
    for (unsigned int n = 0; n < 4; ++n)
    {
        std::string line = listed[n];
        const size_t mark = line.find(", Compacted");
        EXPECT_EQ(mark != std::string::npos, n != 1) << line;
        if (mark != std::string::npos)
        {
            line.erase(mark, std::strlen(", Compacted"));
        }
        EXPECT_EQ(line, expected[n]);
    }
    const std::string all = static_cast<const char*>(compactedText);
    EXPECT_NE(all.find("0x0008: "), std::string::npos);
    EXPECT_NE(all.find("0x0018: "), std::string::npos);
    EXPECT_EQ(all.find("COMPACTED INSTRUCTION"), std::string::npos);

    // The adapter refuses a native image.
    SEUInstruction native;
    EXPECT_FALSE(uncompactor.UnCompact(CompactableMov(), native));
}
