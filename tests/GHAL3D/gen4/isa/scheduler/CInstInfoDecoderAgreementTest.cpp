// Tests that the scheduler's instruction information agrees with the driver's EU decoder:
// for an image of every opcode the encoders make, in both access modes, compressed or not,
// with direct, indirect and architecture-register operands, on families 6 and 7, the slots in
// use are the operand map's (as the table below gives it), and every slot's register file,
// number, sub-register, indirect flag, register kind, range and footprint follow from the
// decoder's fields.
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "SchedulerTestSupport.h"

using namespace G4HDL;
using namespace GHAL3D;
using namespace GHAL3D::ISAScheduler;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// The operand map of families 6 and 7, row by row, as flag words: bit s for slot s (source 0,
// source 1, source 2, destination, message, accumulator write, accumulator read).
constexpr uint32_t S0 = 1u << OPND_SRC0, S1 = 1u << OPND_SRC1, DST = 1u << OPND_DST,
                   MSG = 1u << OPND_MSG, AW = 1u << OPND_ACC_WRITE, AR = 1u << OPND_ACC_READ;

// Spelled out by hand instead of asking HasOperand, so a wrong row in the scheduler's map can't
// confirm itself. Opcode 49 gives S0 | DST | MSG, bits 0, 3 and 4, or 0x19. A result of 0 does not
// tell a known opcode without operands from an unknown one; ExpectedKnown separates the two.
uint32_t ExpectedRow(uint32_t opcode)
{
    switch (opcode)
    {
    case 1:
    case 4:
    case 44:
    case 45:
    case 46:
    case 47:
        return S0 | DST;
    case 2:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 16:
    case 17:
        return S0 | S1 | DST;
    case 32:
        return S0 | S1;
    case 48:
        return S0;
    // A send has no source 1 slot: what its source 1 carries is the message descriptor, which the
    // message slot stands for.
    case 49:
        return S0 | DST | MSG;
    case 64:
    case 65:
    case 66:
    case 80:
    case 81:
    case 84:
    case 85:
    case 86:
    case 87:
    case 89:
    case 90:
        return S0 | S1 | DST | AW;
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 74:
        return S0 | DST | AW;
    // These two opcodes read the accumulator as well as writing it, so both implicit slots are
    // expected, which gives 0x6B.
    case 72:
    case 73:
        return S0 | S1 | DST | AW | AR;
    default:
        return 0;
    }
}

// Opcodes the map knows (rows with or without entries).
bool ExpectedKnown(uint32_t opcode)
{
    // A nonzero row proves an opcode known, but a zero row proves nothing: 34 has no slots and is
    // known, while 10 has none and is unknown. The opcodes without operands are therefore listed
    // by number.
    return opcode == 0 || ExpectedRow(opcode) != 0 || (opcode >= 34 && opcode <= 42) ||
           opcode == 125 || opcode == 126;
}

// The three operand sets that Build can give an instruction. Architecture mixes an accumulator
// destination, a flag source and an immediate, so that one form reaches three register kinds.
enum class Form
{
    Direct,
    Indirect,
    Architecture,
};

const char* FormName(Form form)
{
    return form == Form::Direct ? "direct" : form == Form::Indirect ? "indirect" : "arf";
}

// Appends one image to the builder; the caller fetches it with b.Last(). Each opcode gets the same
// three operands, even where its row uses fewer, so the slot check shows that the decode goes by
// the opcode and not by what the fields happen to hold.
void Build(CEUImageBuilder& b, uint32_t opcode, bool align16, bool compressed, Form form)
{
    // Sixteen channels make two rows and eight make one, so the compressed and plain images expect
    // different register counts.
    const unsigned int n = compressed ? 16 : 8;
    // The numbers and sub-registers differ from operand to operand, so a mix-up of slots shows. F
    // and UW differ in element size, which exercises the byte-to-element division in
    // CheckRegisterSlot.
    Opnd dst = R(10, F, 1), s0 = R(20, F, 2), s1 = R(31, UW, 3);
    if (form == Form::Indirect)
    {
        dst = Ind(1, 32, F);
        s0 = Ind(2, 64, F);
        s1 = Ind(3, 16, UW);
    }
    else if (form == Form::Architecture)
    {
        // Accumulator number 1 is chosen over 0 because the expected range is register 2 whatever
        // the number; with 0, a range that wrongly added the number would still pass.
        dst = A(EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR | 1, F);
        s0 = A(EU_ARCHITECTURE_REGISTER_TYPE_FLAG, UW, 1);
        s1 = ImmUD(0x1234);
    }
    if (align16)
    {
        b.Op16(EU_OPCODE(opcode), n, dst, s0, s1);
    }
    else
    {
        b.Op(EU_OPCODE(opcode), n, dst, s0, s1);
    }
    if (compressed)
    {
        // Compression is set in the finished image, so the same step serves every opcode and both
        // access modes.
        b.Last().Set(EU_FIELD_COMPRESSION_CONTROL, EU_COMPRESSION_CONTROL_COMPRESSED);
    }
}

// The register kind the decoder's file and architecture type name.
RegisterType KindOf(uint32_t file, uint32_t archType)
{
    // archType counts only in the default branch. The caller reads it for other files too, where
    // it is ignored.
    switch (file)
    {
    case EU_REGISTER_FILE_GRF:
        return GRF;
    case EU_REGISTER_FILE_MRF:
        return MRF;
    case EU_REGISTER_FILE_IMM:
        return IMM;
    default:
        return archType == 0x30 ? ARF_FLAG : archType == 0x20 ? ARF_ACC : ARF_OTHER;
    }
}

// Compares one source or destination slot with the decoder's fields.
void CheckRegisterSlot(const CInstInfo& info, const CGen4EUInstructionDecoder& d, OpndRegType slot)
{
    // Works out each expected value from the decoder's raw fields, in the order file, indirect
    // flag, number, kind, range and footprint, since the later ones build on the earlier. The slot
    // must be in use, and must be source 0, source 1 or the destination.
    SCOPED_TRACE(slot);
    const COpndInfo& o = info.GetOperandInfo(slot);
    const bool dst = slot == OPND_DST;
    // A destination has no source index. Zero keeps the channel-select reads further down in
    // range, and their values are not used for a destination.
    const unsigned int i = dst ? 0u : unsigned(slot);
    const uint32_t file = dst ? d.GetDstRegisterFile() : d.GetSrcRegisterFile(i);
    const bool indirect = dst ? d.GetDstAddressMode() : d.GetSrcAddressMode(i);
    const uint32_t byteSub = dst ? d.GetDstSubRegisterNumber() : d.GetSrcSubRegisterNumber(i);
    const uint32_t elementSize = dst ? d.GetDstElementSize() : d.GetSrcElementSize(i);
    EXPECT_EQ(o.GetRegFile(), file);
    // An immediate names no register, so there is no number, range or footprint to compare and the
    // check ends here.
    if (file == EU_REGISTER_FILE_IMM)
    {
        EXPECT_EQ(o.GetRegisterType(), IMM);
        EXPECT_FALSE(o.GetRegIterator().IsInitialized()) << "immediates have no range";
        return;
    }
    EXPECT_EQ(o.IsIndirect(), indirect);
    const uint32_t archType =
        dst ? d.GetDstArchitectureRegisterType() : d.GetSrcArchitectureRegisterType(i);
    if (file == EU_REGISTER_FILE_ARF)
    {
        EXPECT_EQ(o.GetArchRegType(), archType);
    }
    // Both stay 0 for an indirect operand, whose register is known only at run time. Its expected
    // range thus starts at register 0 and says nothing of the real one; IsIndirect is what tells
    // them apart.
    uint32_t number = 0;
    uint32_t sub = 0;
    if (!indirect)
    {
        // The decoder gives bytes while the slot counts elements: byte 6 of a UW operand is
        // element 3.
        sub = byteSub / elementSize;
        if (file != EU_REGISTER_FILE_ARF)
        {
            number = dst ? d.GetDstRegisterNumber() : d.GetSrcRegisterNumber(i);
        }
        else
        {
            // Flags are numbered by their sub-register, so a UW flag operand at byte 2 has number
            // 1 as well as sub-register 1.
            number = archType == 0x30 ? sub
                     : dst            ? d.GetDstArchitectureRegisterNumber()
                                      : d.GetSrcArchitectureRegisterNumber(i);
        }
    }
    EXPECT_EQ(o.GetRegNum(), number);
    EXPECT_EQ(o.GetSubRegNum(), sub);
    const RegisterType kind = KindOf(file, archType);
    EXPECT_EQ(o.GetRegisterType(), kind);

    // The range: rows of the execution size, one for a compressed Align1 source of vertical
    // stride 0; the accumulator is register 2, another architecture register its type >> 4.
    const uint32_t execSize = 1u << d.GetExecutionSize();
    // Fewer than eight channels still take one row, where the plain division would give none.
    uint32_t rows = execSize / 8 == 0 ? 1 : execSize / 8;
    if (!dst && d.GetCompressionControl() == EU_COMPRESSION_CONTROL_COMPRESSED &&
        d.GetAccessMode() == EU_ACCESS_MODE_ALIGN1 && d.GetSrcVerticalStride(i) == 0)
    {
        rows = 1;
    }
    CRegIterator expected(kind, number, 1, rows);
    if (kind == ARF_ACC)
    {
        expected = CRegIterator(ARF_ACC, 2, 1, rows);
    }
    else if (kind == ARF_OTHER)
    {
        // Type 0x10 would give register 1 with a count of 1. Type 0, the null register, gives a
        // count of 0, so it can't take part in a dependence.
        expected = CRegIterator(ARF_OTHER, archType >> 4, 0, archType == 0 ? 0 : 1);
    }
    // Plane and send replace the count but keep the first register, so this has to follow the
    // choice by kind above.
    if (info.IsPlane() && slot == OPND_SRC0 && kind != ARF_OTHER)
    {
        expected = CRegIterator(kind, expected.GetCurrentReg(), 1, 1);
    }
    else if (info.IsPlane() && slot == OPND_SRC1 && kind != ARF_OTHER)
    {
        expected = CRegIterator(kind, expected.GetCurrentReg(), 1, rows * 2);
    }
    else if (dst && info.IsSend())
    {
        // The sends built here name no response registers.
        expected = CRegIterator(kind, expected.GetCurrentReg(), 1, 0);
    }
    EXPECT_EQ(o.GetRegIterator(), expected)
        << "got {" << o.GetRegIterator().GetRegisterType() << ", "
        << o.GetRegIterator().GetCurrentReg() << ", " << o.GetRegIterator().GetIncrement() << ", "
        << o.GetRegIterator().GetRemaining() << "}";

    // The footprint: whole rows in Align1, the written and selected channels in Align16.
    uint32_t mask = 0;
    if (d.GetAccessMode() == EU_ACCESS_MODE_ALIGN1)
    {
        // Sixteen bits stand for one register. Size code 4 means 16 channels and covers two
        // registers, whatever the element type.
        mask = d.GetExecutionSize() == 4 ? 0xFFFFFFFFu : 0xFFFFu;
    }
    else
    {
        const bool written[4] = {d.GetDstChannelWriteMaskX(), d.GetDstChannelWriteMaskY(),
                                 d.GetDstChannelWriteMaskZ(), d.GetDstChannelWriteMaskW()};
        const uint32_t select[4] = {d.GetSrcChannelSelectX(i), d.GetSrcChannelSelectY(i),
                                    d.GetSrcChannelSelectZ(i), d.GetSrcChannelSelectW(i)};
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (written[c])
            {
                // Each channel is a nibble. A destination marks the channel written, a source the
                // channel selected for it, so a source channel that feeds no written channel is
                // left out.
                mask |= 0xFu << (4 * (dst ? c : select[c]));
            }
        }
    }
    // The footprint keeps the decoder's register number field even for architecture registers,
    // whose range is numbered by type or sub-register instead.
    const uint32_t footprintReg =
        indirect ? 0 : (dst ? d.GetDstRegisterNumber() : d.GetSrcRegisterNumber(i));
    EXPECT_EQ(o.GetFootprint().GetFootprint(), mask);
    EXPECT_EQ(o.GetFootprint().GetRegNum(), footprintReg);
}
} // namespace

// Puts each image through the scheduler's decode and the driver's decoder and compares the two.
// Each opcode row gives 2 access modes x 2 compression states x 3 forms, or 12 images per family.
TEST(CInstInfoDecoderAgreementTest, EveryOpcodeInEveryFormMatchesTheDecoder)
{
    for (unsigned int family : {6u, 7u})
    {
        SchedulerFixture f(family);
        CEUImageBuilder b(family);
        CGen4EUInstructionDecoder* d = nullptr;
        ASSERT_EQ(CGen4EUInstructionDecoder::Create(KernelFamily(family), d), 1u);
        unsigned int checked = 0;
        for (const DisassemblerOpcodeInfo* row = opcodeInfoTable; row->Mnemonic != nullptr; ++row)
        {
            for (bool align16 : {false, true})
            {
                for (bool compressed : {false, true})
                {
                    for (Form form : {Form::Direct, Form::Indirect, Form::Architecture})
                    {
                        std::ostringstream name;
                        name << "family " << family << " " << row->Mnemonic
                             << (align16 ? " align16" : " align1")
                             << (compressed ? " compressed " : " ") << FormName(form);
                        SCOPED_TRACE(name.str());
                        Build(b, row->OpCode, align16, compressed, form);
                        // The decoder is given the address of this copy and reads its fields
                        // through it, so the copy must live until the last check of the pass.
                        const SEUInstruction image = b.Last();
                        CInstInfo* info = f.Decode(image);
                        ASSERT_NE(info, nullptr);
                        EXPECT_EQ(f.LastResult(), 1u);
                        d->SetInstruction(&image);

                        EXPECT_EQ(info->GetOpcode(), d->GetOpCode());
                        EXPECT_EQ(info->GetExecSize(), 1u << d->GetExecutionSize());
                        EXPECT_EQ(info->GetAlign(), align16 ? 16u : 1u);
                        EXPECT_EQ(info->IsCompressed(), compressed);
                        EXPECT_EQ(info->IsUnmodelled(), !ExpectedKnown(row->OpCode));
                        const uint32_t expectedRow = ExpectedRow(row->OpCode);
                        for (unsigned int s = 0; s < kOperandSlotCount; ++s)
                        {
                            EXPECT_EQ(info->GetOperandInfo(OpndRegType(s)).IsInUse(),
                                      ((expectedRow >> s) & 1) != 0)
                                << "slot " << s;
                        }
                        bool indirect = false;
                        for (OpndRegType slot : {OPND_SRC0, OPND_SRC1, OPND_DST})
                        {
                            if (!info->GetOperandInfo(slot).IsInUse())
                            {
                                continue;
                            }
                            CheckRegisterSlot(*info, *d, slot);
                            const COpndInfo& o = info->GetOperandInfo(slot);
                            // Immediates are left out because CheckRegisterSlot returns before it
                            // compares their address mode.
                            indirect = indirect || (o.IsIndirect() && o.GetRegisterType() != IMM);
                        }
                        // A send built without an immediate source 1 has no descriptor word:
                        // indirect. (The architecture form's immediate 0x1234 is one, naming
                        // function 0 with no registers.)
                        EXPECT_EQ(info->IsIndirect(),
                                  indirect || (info->IsSend() && form != Form::Architecture));
                        // The implicit slots name the accumulator by file and type but carry an
                        // empty range, unlike an explicit accumulator operand, whose range holds
                        // register 2.
                        for (OpndRegType slot : {OPND_ACC_WRITE, OPND_ACC_READ})
                        {
                            const COpndInfo& o = info->GetOperandInfo(slot);
                            if (o.IsInUse())
                            {
                                EXPECT_EQ(o.GetRegFile(), EU_REGISTER_FILE_ARF);
                                EXPECT_EQ(o.GetArchRegType(), 0x20u);
                                EXPECT_EQ(o.GetRegIterator(), CRegIterator(ARF_ACC, 0, 0, 0));
                            }
                        }
                        ++checked;
                    }
                }
            }
        }
        // Guards against a loop that ends early or skips rows, which would otherwise pass without
        // having tested them.
        EXPECT_EQ(checked, DISASSEMBLER_OPCODE_ROWS * 12);
        CGen4EUInstructionDecoder::Delete(d);
    }
}
