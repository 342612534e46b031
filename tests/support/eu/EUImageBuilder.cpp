// EUImageBuilder.cpp: the instruction-image builder of the tests, over the driver's encoders.
#include "support/eu/EUImageBuilder.h"

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/ExitCodeImm.h"

namespace gfxtest
{
using namespace G4HDL;

// The builder owns two encoders and a descriptor library, made for the given core family and
// released in the destructor. EXPECT_EQ is non-fatal, so a Create that does not return 1 marks the
// test as failed but lets construction go on.
CEUImageBuilder::CEUImageBuilder(unsigned int family) : m_Family(family)
{
    const PLATFORM platform{10, 7, family};
    EXPECT_EQ(GHAL3D::CGen4EUInstructionEncoder_Align1::Create(platform, m_A1), 1u);
    EXPECT_EQ(GHAL3D::CGen4EUInstructionEncoder_Align16::Create(platform, m_A16), 1u);
    EXPECT_EQ(GHAL3D::CGen4MessageDescriptorKernelLibrary::Create(platform, m_Descriptors), 1u);
}

// An instruction still open here is dropped with its encoder, so a caller has to fetch Code()
// while the builder lives.
CEUImageBuilder::~CEUImageBuilder()
{
    GHAL3D::CGen4EUInstructionEncoder::Delete(m_A1);
    GHAL3D::CGen4EUInstructionEncoder::Delete(m_A16);
    GHAL3D::CGen4MessageDescriptorKernelLibrary::Delete(m_Descriptors);
}

// Starts an instruction inside the shared Align1 encoder and hands that encoder back, so the
// caller can still add modifiers, as NoMask does in the kernels below. Such changes count until
// the next builder call that flushes, which copies the image into the list; a reference kept
// beyond that edits a later instruction or nothing.
GHAL3D::CGen4EUInstructionEncoder_Align1& CEUImageBuilder::Op(EU_OPCODE opcode, unsigned int n,
                                                              const Opnd& dst, const Opnd& s0,
                                                              const Opnd& s1)
{
    // Must come before Init: the open instruction may sit in this same encoder, and Init would
    // wipe it before it was copied.
    Flush();
    m_A1->Init();
    m_A1->SetOpCode(opcode);
    m_A1->SetExecutionSize(n);
    SetDst1(dst);
    SetSrc1(0, s0);
    SetSrc1(1, s1);
    m_Open = m_A1->GetInstructionPointer();
    return *m_A1;
}

// The Align16 counterpart of Op, with the same open-until-flushed rule. It takes the operand's
// write mask and swizzle but ignores the destination stride and, of a source region, uses just the
// vertical stride.
GHAL3D::CGen4EUInstructionEncoder_Align16& CEUImageBuilder::Op16(EU_OPCODE opcode, unsigned int n,
                                                                 const Opnd& dst, const Opnd& s0,
                                                                 const Opnd& s1)
{
    Flush();
    m_A16->Init();
    m_A16->SetOpCode(opcode);
    m_A16->SetExecutionSize(n);
    if (dst.Indirect)
    {
        m_A16->SetIndirectDst(dst.File, dst.AddrSub, dst.AddrImm, dst.Type);
    }
    else
    {
        m_A16->SetDst(dst.File, dst.Reg, dst.Sub, dst.Type);
    }
    // Each mask bit goes to its own channel argument: a mask of 5 gives nonzero for the first and
    // third and zero for the second and fourth.
    m_A16->SetDstWriteMask(dst.WriteMask & 1, dst.WriteMask & 2, dst.WriteMask & 4,
                           dst.WriteMask & 8);
    for (unsigned int i = 0; i < 2; ++i)
    {
        const Opnd& s = i == 0 ? s0 : s1;
        if (!s.Present)
        {
            continue;
        }
        // An immediate takes no region, swizzle, negate or absolute value, so those operand fields
        // are ignored for it.
        if (s.File == EU_REGISTER_FILE_IMM)
        {
            m_A16->SetSrcImmediate(i, s.Value, s.Type);
            continue;
        }
        if (s.Indirect)
        {
            m_A16->SetIndirectSrc(i, s.File, s.AddrSub, s.AddrImm, s.Type);
        }
        else
        {
            m_A16->SetSrc(i, s.File, s.Reg, s.Sub, s.Type);
        }
        if (s.V >= 0)
        {
            m_A16->SetSrcRegion(i, unsigned(s.V));
        }
        m_A16->SetSrcSwizzle(i, s.Swizzle[0], s.Swizzle[1], s.Swizzle[2], s.Swizzle[3]);
        m_A16->SetSrcNegate(i, s.Negate);
        m_A16->SetSrcAbsolute(i, s.Abs);
    }
    m_Open = m_A16->GetInstructionPointer();
    return *m_A16;
}

// The jump and pop counts are packed by SetExitCodeImm into one 32-bit immediate, which becomes
// source 1. Destination and source 0 name the same architecture register.
GHAL3D::CGen4EUInstructionEncoder_Align1& CEUImageBuilder::Flow(EU_OPCODE opcode, unsigned int n,
                                                                long jump, unsigned int pop)
{
    return Op(opcode, n, A(0xA0, EU_REGISTER_TYPE_D), A(0xA0, EU_REGISTER_TYPE_D),
              ImmD(int32_t(GHAL3D::SetExitCodeImm(jump, pop))));
}

// The part common to Send and SendA0. Source 1, the descriptor, is left to the caller; it may be
// set after m_Open is taken because m_Open points at the encoder's live image, which is not copied
// until the next flush.
void CEUImageBuilder::StartSend(unsigned int n, const Opnd& dst, unsigned int m,
                                unsigned int sharedFunction, const Opnd& src0)
{
    Flush();
    m_A1->InitSend();
    m_A1->SetExecutionSize(n);
    SetDst1(dst);
    // A general register is encoded as the source the send moves into its first message register.
    // For any other operand just the type is used, and the message registers must already be
    // loaded.
    if (src0.File == EU_REGISTER_FILE_GRF)
    {
        SetSrc1(0, src0);
    }
    else
    {
        m_A1->SetSendSrc0NoMove(0, src0.Type);
    }
    m_A1->SetMessageDstRegisterNumber(m);
    m_A1->SetSharedFunctionID(sharedFunction);
    m_Open = m_A1->GetInstructionPointer();
}

GHAL3D::CGen4EUInstructionEncoder_Align1&
CEUImageBuilder::Send(unsigned int n, const Opnd& dst, unsigned int m, unsigned int sharedFunction,
                      uint32_t descriptor, const Opnd& src0)
{
    StartSend(n, dst, m, sharedFunction, src0);
    m_A1->SetSrcImmediate(1, descriptor, EU_REGISTER_TYPE_UD);
    return *m_A1;
}

// Takes the descriptor from a0.0 when the instruction executes, so its value is not in the image;
// the caller has to have a0 written earlier in the kernel.
GHAL3D::CGen4EUInstructionEncoder_Align1& CEUImageBuilder::SendA0(unsigned int n, const Opnd& dst,
                                                                  unsigned int m,
                                                                  unsigned int sharedFunction,
                                                                  const Opnd& src0)
{
    StartSend(n, dst, m, sharedFunction, src0);
    m_A1->SetSrc(1, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS, 0,
                 EU_REGISTER_TYPE_UD);
    return *m_A1;
}

// Flushing first keeps program order: the open instruction lands before the raw image.
void CEUImageBuilder::Append(const SEUInstruction& image)
{
    Flush();
    m_Code.push_back(image);
}

// The flush makes the instruction just built reachable by index, and ends changes to it through
// the encoder. An index past the end throws std::out_of_range. The reference points into the
// vector, so adding instructions may invalidate it.
SEUInstruction& CEUImageBuilder::At(unsigned int index)
{
    Flush();
    return m_Code.at(index);
}

const std::vector<SEUInstruction>& CEUImageBuilder::Code()
{
    Flush();
    return m_Code;
}

// Clearing m_Open makes a repeated call harmless; otherwise At followed by Code would append the
// same instruction twice.
void CEUImageBuilder::Flush()
{
    if (m_Open != nullptr)
    {
        m_Code.push_back(*m_Open);
        m_Open = nullptr;
    }
}

void CEUImageBuilder::SetDst1(const Opnd& dst)
{
    if (dst.Indirect)
    {
        m_A1->SetIndirectDst(dst.File, dst.AddrSub, dst.AddrImm, dst.Type);
    }
    else
    {
        m_A1->SetDst(dst.File, dst.Reg, dst.Sub, dst.Type);
    }
    if (dst.DstStride != 1)
    {
        m_A1->SetDstRegion(dst.DstStride);
    }
}

void CEUImageBuilder::SetSrc1(unsigned int i, const Opnd& s)
{
    // An absent operand leaves the source as Init set it, which is how one-source instructions
    // such as mov are built.
    if (!s.Present)
    {
        return;
    }
    if (s.File == EU_REGISTER_FILE_IMM)
    {
        m_A1->SetSrcImmediate(i, s.Value, s.Type);
        return;
    }
    if (s.Indirect)
    {
        m_A1->SetIndirectSrc(i, s.File, s.AddrSub, s.AddrImm, s.Type);
        // A negative V means no region was given, and the encoder's own choice stands. Zero has to
        // count as given, since the scalar region (0, 1, 0) starts with it.
        if (s.V >= 0)
        {
            m_A1->SetIndirectSrcRegion(i, unsigned(s.V), unsigned(s.W), unsigned(s.H));
        }
    }
    else
    {
        m_A1->SetSrc(i, s.File, s.Reg, s.Sub, s.Type);
        if (s.V >= 0)
        {
            m_A1->SetSrcRegion(i, unsigned(s.V), unsigned(s.W), unsigned(s.H));
        }
    }
    m_A1->SetSrcNegate(i, s.Negate);
    m_A1->SetSrcAbsolute(i, s.Abs);
}

// Fills the fields directly, without the encoders, so a test can pair any opcode with any last
// dword. Fields not set here stay zero.
SEUInstruction Instruction(unsigned int opcode, uint32_t d3)
{
    SEUInstruction i = {};
    i.Set(EU_FIELD_OPCODE, opcode);
    i.Set(EU_FIELD_DST_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_DST_REGISTER_TYPE, EU_REGISTER_TYPE_F);
    i.Set(EU_FIELD_DST_REGISTER_NUMBER, 2);
    i.Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    i.Set(EU_FIELD_SRC0_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_SRC0_REGISTER_TYPE, EU_REGISTER_TYPE_F);
    i.Set(EU_FIELD_SRC_REGISTER_NUMBER, 3);
    i.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_IMM);
    i.Set(EU_FIELD_SRC1_REGISTER_TYPE, EU_REGISTER_TYPE_D);
    // Source 1 is an immediate, so the whole last dword is its value.
    i.DW[3] = d3;
    return i;
}

SEUInstruction Mov(unsigned int dst, unsigned int src)
{
    SEUInstruction i = {};
    i.Set(EU_FIELD_OPCODE, EU_OPCODE_MOV);
    // Sizes and strides are stored as codes, not counts: execution size 3 is 2^3 = 8 channels, and
    // below vertical stride 4 with width 3 and horizontal stride 1 is the region <8;8,1>, one full
    // register.
    i.Set(EU_FIELD_EXECUTION_SIZE, 3);
    i.Set(EU_FIELD_DST_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_DST_REGISTER_TYPE, EU_REGISTER_TYPE_F);
    i.Set(EU_FIELD_DST_REGISTER_NUMBER, dst);
    i.Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    i.Set(EU_FIELD_SRC0_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_SRC0_REGISTER_TYPE, EU_REGISTER_TYPE_F);
    i.Set(EU_FIELD_SRC_REGISTER_NUMBER, src);
    i.Set(EU_FIELD_SRC_VERTICAL_STRIDE, 4);
    i.Set(EU_FIELD_SRC_WIDTH, 3);
    i.Set(EU_FIELD_SRC_HORIZONTAL_STRIDE, 1);
    return i;
}

// Loads r0 and two chosen registers into m2 to m4. With ends false the send is left out and the
// result is the three moves alone.
std::vector<SEUInstruction> UrbCopyKernel(unsigned int first, unsigned int second, uint32_t offset,
                                          bool ends, unsigned int swizzle)
{
    using namespace eutest;
    CEUImageBuilder k(7);
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(3, UD), R(first, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(4, UD), R(second, UD)));
    if (ends)
    {
        // The message starts at m2, and the length 3 covers m2, m3 and m4; another payload
        // register would have to raise it.
        k.Send(8, Null(UD), 2, 6,
               k.Descriptors().UrbWrite(3, 0, offset, true, true, false, false,
                                        EU_URB_SWIZZLE_CONTROL(swizzle), EU_URB_OPCODE_WRITE));
    }
    return k.Code();
}

// A fromRegister of 0 selects the immediate colour, so r0 cannot be the source; with any other
// value the colour array is not read.
std::vector<SEUInstruction> ConstantColourKernel(unsigned int width, unsigned int bindingTableIndex,
                                                 const float colour[4], unsigned int fromRegister)
{
    using namespace eutest;
    CEUImageBuilder k(7);
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(1, UD)));
    // One channel of the colour, as a scalar region when it is read from a register.
    auto value = [&](unsigned int c)
    { return fromRegister != 0 ? R(fromRegister, F, c).Region(0, 1, 0) : Imm(colour[c]); };
    unsigned int length = 3;
    unsigned int control = 1;
    if (width == 16)
    {
        // Four one-channel moves fill the first four floats of m3, so the message is two header
        // registers plus one: length 3.
        for (unsigned int c = 0; c < 4; ++c)
        {
            NoMask(k.Op(EU_OPCODE_MOV, 1, M(3, F, c), value(c)));
        }
    }
    else
    {
        // Here each component fills a register of its own, m3 to m6, so the length is 2 + 4 = 6
        // and the control value changes with the layout.
        for (unsigned int c = 0; c < 4; ++c)
        {
            NoMask(k.Op(EU_OPCODE_MOV, 8, M(3 + c, F), value(c)));
        }
        length = 6;
        control = 4;
    }
    k.Send(width, Null(UW), 1, 5,
           k.Descriptors().DataPortWrite(length, 0, true, false, true,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE(4), control,
                                         bindingTableIndex));
    return k.Code();
}
// Builds the payload in a fixed order: header, coverage, colour, second colour, source depth,
// destination depth. Optional parts shift those after them, so m tracks the next free message
// register.
std::vector<SEUInstruction> RenderTargetWriteKernel(const RenderTargetWriteForm& form)
{
    using namespace eutest;
    CEUImageBuilder k(7);
    // Must precede the header copy: m1 is loaded from r0, so the bits cleared here in its low word
    // reach the message.
    if (form.kill)
    {
        NoMask(k.Op(EU_OPCODE_AND, 1, R(0, UW), R(0, UW).Region(0, 1, 0),
                    Imm(form.keep, G4HDL::EU_REGISTER_TYPE_UW)));
    }
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(1, UD), R(0, UD)));
    NoMask(k.Op(EU_OPCODE_MOV, 8, M(2, UD), R(1, UD)));
    unsigned int m = 3;
    if (form.coverageFrom >= 0)
    {
        NoMask(k.Op(EU_OPCODE_MOV, 8, M(m++, UD), R(unsigned(form.coverageFrom), UD)));
    }
    // A dual-source write uses the 8-channel layout and send size even when form.width is 16. In
    // the wide form a per-channel value needs 16 x 4 bytes, two registers, hence perValue.
    const bool wide = form.width == 16 && !form.dualSource;
    const unsigned int perValue = wide ? 2 : 1;
    unsigned int control = 4;
    if (wide)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            NoMask(k.Op(EU_OPCODE_MOV, 1, M(m, F, c), Imm(form.colour[c])));
        }
        // The four moves shared one register, so m advances once, after the loop.
        m += 1;
        control = 1;
    }
    else
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            NoMask(k.Op(EU_OPCODE_MOV, 8, M(m++, F), Imm(form.colour[c])));
        }
        if (form.dualSource)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                NoMask(k.Op(EU_OPCODE_MOV, 8, M(m++, F), Imm(form.second[c])));
            }
            control = form.highHalf ? 3 : 2;
        }
    }
    if (form.sourceDepth)
    {
        for (unsigned int r = 0; r < perValue; ++r)
        {
            // A register source advances with r, one register for each 8 channels; a constant
            // depth is simply repeated.
            NoMask(k.Op(EU_OPCODE_MOV, 8, M(m++, F),
                        form.depthFrom >= 0 ? R(unsigned(form.depthFrom) + r, F)
                                            : Imm(form.depth)));
        }
    }
    if (form.destinationDepthFrom >= 0)
    {
        for (unsigned int r = 0; r < perValue; ++r)
        {
            // Moved as UD, so the depth bits pass through unconverted.
            NoMask(k.Op(EU_OPCODE_MOV, 8, M(m++, UD),
                        R(unsigned(form.destinationDepthFrom) + r, UD)));
        }
    }
    // The payload starts at m1, so its length is m - 1. Dual source with source depth and no other
    // option: colours in m3 to m10, depth in m11, m ends at 12, length 11.
    k.Send(form.dualSource ? 8 : form.width, Null(UW), 1, 5,
           k.Descriptors().DataPortWrite(m - 1, 0, true, false, true,
                                         EU_DATA_PORT_WRITE_MESSAGE_TYPE(4), control,
                                         form.bindingTableIndex));
    return k.Code();
}
} // namespace gfxtest
