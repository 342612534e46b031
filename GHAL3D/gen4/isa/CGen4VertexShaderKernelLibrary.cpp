// CGen4VertexShaderKernelLibrary.cpp: life of the vertex-shader kernel library, its central
// emitter (work-around reads, pending flags, last-instruction tracking), the generic record
// forms and the per-opcode ALU emitters.
#include "GHAL3D/gen4/isa/CGen4VertexShaderKernelLibrary.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Byte size handed to the stream with every instruction the record forms below add.
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);
// Two vertices of four components each, processed by one instruction.
constexpr unsigned int kSIMD4x2Channels = 8;

// Work-around byte 14 bit 7: a register written by an instruction and not read since is read
// before a send overwrites it.
constexpr unsigned int WA_PENDING_WRITE_BYTE = 14;
// While this bit is clear, the emitter neither sets nor clears m_PendingWrite and adds no read for
// it.
constexpr unsigned char WA_PENDING_WRITE_MASK = 0x80;
// Work-around byte 16 bit 2: a register written by a send and not read since is read before
// any instruction overwrites it.
constexpr unsigned int WA_PENDING_RESPONSE_BYTE = 16;
// Independent of the bit above: either work-around can be on alone, and each has its own flag
// table.
constexpr unsigned char WA_PENDING_RESPONSE_MASK = 0x04;

// The Align16 opcodes that also leave their result in the accumulator.
bool WritesAccumulator(EU_OPCODE opcode)
{
    // MACH and the dot products are not in this set, so after one of them the emitter reports no
    // accumulator write.
    return opcode == EU_OPCODE_ADD || opcode == EU_OPCODE_MUL || opcode == EU_OPCODE_MAC;
}

// Takes the array by reference with its size fixed at four, which ties it to the written list
// built in AddVSKernelInstruction.
bool WritesGRF(const SKernelProgramRegister* const (&written)[4], unsigned int number)
{
    for (const SKernelProgramRegister* w : written)
    {
        // The file is compared as well as the number, because registers of different files can
        // carry the same number.
        if (w->RegisterFile == EU_REGISTER_FILE_GRF && w->RegisterNumber == number)
        {
            return true;
        }
    }
    return false;
}
} // namespace

// Only forwards to the base class. A step that can fail belongs in Initialize, which can return a
// RETVAL where a constructor cannot.
CGen4VertexShaderKernelLibrary::CGen4VertexShaderKernelLibrary(
    const void* globalData, PLATFORM platform, CKernelStream* stream,
    const S3DKernelHardwareCapabilities& caps)
    : CGen4KernelLibrary(globalData, platform, false, stream, caps)
{
}

// The new object goes straight into CompleteCreate, so its result and the value left in out are
// decided there for success and failure alike.
RETVAL CGen4VertexShaderKernelLibrary::Create(const void* globalData, PLATFORM platform,
                                              CKernelStream* stream,
                                              const S3DKernelHardwareCapabilities& caps,
                                              CGen4VertexShaderKernelLibrary*& out)
{
    return CompleteCreate(new CGen4VertexShaderKernelLibrary(globalData, platform, stream, caps),
                          out);
}

void CGen4VertexShaderKernelLibrary::Delete(CGen4VertexShaderKernelLibrary*& p)
{
    DeleteObject(p);
}

// Adds no step of its own to the base class's initialization.
RETVAL CGen4VertexShaderKernelLibrary::Initialize()
{
    return CGen4KernelLibrary::Initialize();
}

// Guards every index into the two flag tables inside the emitter. A register of another file, or a
// GRF number at or above kFlagTableSize, is simply not tracked and never causes a work-around
// read.
bool CGen4VertexShaderKernelLibrary::IsTrackedGRF(const SKernelProgramRegister& r)
{
    return r.RegisterFile == EU_REGISTER_FILE_GRF && r.RegisterNumber < kFlagTableSize;
}

// The bound is tested before the table is touched, so a number past the end gives false. The
// argument is a bare number, so the caller must already know that it names a GRF register.
bool CGen4VertexShaderKernelLibrary::HasPendingWrite(unsigned int number) const
{
    return number < kFlagTableSize && m_PendingWrite[number];
}

bool CGen4VertexShaderKernelLibrary::HasPendingResponse(unsigned int number) const
{
    return number < kFlagTableSize && m_PendingResponse[number];
}

// Adds a move from the register to the null register, which exists only to make the hardware read
// it. Because the register is passed on as a source, the nested emitter call also clears its
// pending flags. That is why the loops that call this add only one read when the same register
// appears twice in the written list.
RETVAL CGen4VertexShaderKernelLibrary::WorkAroundRead(const SKernelProgramRegister& r)
{
    // Starts from the default record, so nothing of the instruction being guarded, such as its
    // predicate or write mask, leaks into the read.
    SSIMD4InstructionData data = g_cInitSIMD4InstructionData;
    data.Dst = NULL_REGISTER;
    data.Src0 = g_cInitGRFKernelProgramRegister;
    // Only the number is taken over; the rest of the source keeps its defaults.
    data.Src0.RegisterNumber = r.RegisterNumber;
    // RegSIMD4x2 is required here because it works on an encoder of its own. The guarded
    // instruction usually sits finished but not yet added in the shared m_pAlign16Encoder, and a
    // form using that encoder would overwrite it.
    return RegSIMD4x2(EU_OPCODE_MOV, data, true);
}

// Adds one encoded instruction and keeps the register tracking in step with the stream. The caller
// lists what is written (w0 to w3) and read (r0, r1), with GRF_REG_NOT_PRESENT in unused places;
// these lists are not checked against the image, so a register left out gets no protection.
// Work-around reads go in first, then the instruction, then the tracking is updated. The first
// failure stops the work and is returned.
RETVAL CGen4VertexShaderKernelLibrary::AddVSKernelInstruction(
    EU_OPCODE opcode, const SKernelProgramRegister& w0, const SKernelProgramRegister& w1,
    const SKernelProgramRegister& w2, const SKernelProgramRegister& w3,
    const SKernelProgramRegister& r0, const SKernelProgramRegister& r1,
    const CGen4EUInstructionEncoder* encoder, unsigned int size)
{
    const SKernelProgramRegister* const written[4] = {&w0, &w1, &w2, &w3};
    const SKernelProgramRegister* const read[2] = {&r0, &r1};
    // A null encoder gives a null image, which is still handed to AddInstruction but skips the
    // accumulator tracking.
    const SEUInstruction* image = encoder != nullptr ? encoder->GetInstructionPointer() : nullptr;
    RETVAL result = 1;

    // 1. A send's response is read before anything overwrites its register. A read goes
    // through this emitter itself: it writes no GRF register, so it never asks for another.
    if (IsWorkAroundSet(WA_PENDING_RESPONSE_BYTE, WA_PENDING_RESPONSE_MASK))
    {
        for (const SKernelProgramRegister* w : written)
        {
            // After one failed read no further reads are tried, and the instruction itself is not
            // added either. For example, if a send left its response in register 5 and an ADD now
            // writes 5, a move from 5 to null goes in ahead of the ADD. This also happens when the
            // ADD reads 5 itself, since the source list is not consulted here.
            if (IsTrackedGRF(*w) && m_PendingResponse[w->RegisterNumber] && Succeeded(result))
            {
                // The nested call clears the response flag of this register and, if that
                // work-around is on, its write flag. A second send into the same unread register
                // therefore gets one read from this step and none from the next.
                result = WorkAroundRead(*w);
            }
        }
    }

    // 2. A written register is read before a send overwrites it; then the append.
    if (IsWorkAroundSet(WA_PENDING_WRITE_BYTE, WA_PENDING_WRITE_MASK))
    {
        for (const SKernelProgramRegister* r : read)
        {
            if (IsTrackedGRF(*r))
            {
                // Done before the writes are flagged below, so an instruction that reads and
                // writes register 5 leaves 5 pending with its new value. It also means that a send
                // using 5 as a source needs no extra read before overwriting it.
                m_PendingWrite[r->RegisterNumber] = false;
            }
        }
        // Only a send triggers this read; an ordinary instruction may overwrite an unread result.
        // If a MOV writes register 7 and a send then writes 7 with nothing reading it between, a
        // move from 7 to null is placed between them.
        if (opcode == EU_OPCODE_SEND)
        {
            for (const SKernelProgramRegister* w : written)
            {
                if (IsTrackedGRF(*w) && m_PendingWrite[w->RegisterNumber] && Succeeded(result))
                {
                    result = WorkAroundRead(*w);
                }
            }
        }
        if (Succeeded(result))
        {
            // Runs after the reads so that they precede the instruction in the stream. Exactly one
            // of this append and the one in the else branch can run.
            result = AddInstruction(image, size);
            if (Succeeded(result))
            {
                for (const SKernelProgramRegister* w : written)
                {
                    if (IsTrackedGRF(*w))
                    {
                        // Flagged only after a successful append, and for sends as well as
                        // ordinary instructions.
                        m_PendingWrite[w->RegisterNumber] = true;
                    }
                }
            }
        }
    }
    else if (Succeeded(result))
    {
        // Reached when the pending-write work-around is off and no response read has failed.
        result = AddInstruction(image, size);
    }
    // The bookkeeping below describes instructions that were added.
    if (!Succeeded(result))
    {
        // Returning here keeps the response flags and the last-instruction fields from describing
        // an instruction that is not in the stream.
        return result;
    }

    // 3. The last Align16 instruction that also wrote the accumulator.
    m_LastAlign16AccumulatorWrite = false;
    // The flag is reset for each added instruction, so it speaks only of the latest one. The other
    // m_Last fields keep old values while it is false, so test it before using them. A nested
    // work-around read resets it too, but that happens earlier and the guarded instruction then
    // sets the final state.
    if (WritesAccumulator(opcode) && image != nullptr)
    {
        m_pDecoder->SetInstruction(image);
        if (m_pDecoder->GetAccessMode() == EU_ACCESS_MODE_ALIGN16)
        {
            m_LastAlign16AccumulatorWrite = true;
            // Rebuilds the mask with the record's bit order, x in bit 0 up to w in bit 3: writing
            // x and w gives 1 + 8 = 9.
            m_LastDstWriteMask = (m_pDecoder->GetDstChannelWriteMaskX() ? 1u : 0u) |
                                 (m_pDecoder->GetDstChannelWriteMaskY() ? 2u : 0u) |
                                 (m_pDecoder->GetDstChannelWriteMaskZ() ? 4u : 0u) |
                                 (m_pDecoder->GetDstChannelWriteMaskW() ? 8u : 0u);
            m_LastPredication = m_pDecoder->GetPredicateControlAlign16() != 0;
            // Taken from the argument and not from the image, so the destination must be passed as
            // w0, as the record forms do.
            m_LastDstRegisterNumber = w0.RegisterNumber;
            m_LastDstRegisterFile = w0.RegisterFile;
            m_LastSaturate = m_pDecoder->GetInstructionModifier();
        }
        // Detaches the decoder because the image belongs to the encoder, and RegSIMD4x2 deletes
        // its encoder right after this call returns.
        m_pDecoder->SetInstruction(nullptr);
    }

    // 4. Reading a send's response clears its flag, unless the instruction writes the
    // register again; a send flags every register it writes.
    if (IsWorkAroundSet(WA_PENDING_RESPONSE_BYTE, WA_PENDING_RESPONSE_MASK))
    {
        for (const SKernelProgramRegister* r : read)
        {
            // If a send left its response in register 5, a MOV from 5 to 6 clears the flag here,
            // and a later write to 5 needs no extra read. Written registers that were pending have
            // already been cleared by the read in step 1.
            if (IsTrackedGRF(*r) && m_PendingResponse[r->RegisterNumber] &&
                !WritesGRF(written, r->RegisterNumber))
            {
                m_PendingResponse[r->RegisterNumber] = false;
            }
        }
        // Comes after the clearing loop, so a send that reads and writes the same register leaves
        // it flagged for the new response.
        if (opcode == EU_OPCODE_SEND)
        {
            for (const SKernelProgramRegister* w : written)
            {
                if (IsTrackedGRF(*w))
                {
                    m_PendingResponse[w->RegisterNumber] = true;
                }
            }
        }
    }
    return result;
}

// Writes the fields that do not depend on the operands, so all four record forms share it. Call it
// after Init, which prepares the encoder for a new instruction. Channels is passed apart from the
// record because one emitter needs 4 in place of 8.
void CGen4VertexShaderKernelLibrary::EncodeRecordControls(CGen4EUInstructionEncoder_Align16& e,
                                                          EU_OPCODE opcode, unsigned int channels,
                                                          const SSIMD4InstructionData& data)
{
    e.SetExecutionSize(channels);
    e.SetOpCode(opcode);
    e.SetConditionalModifier(data.ConditionalModifier);
    e.SetPredicateControl(data.PredicateControl);
    e.SetPredicateInverse(data.PredicateInverse);
    e.SetFlagRegisterNumber(data.FlagRegister);
    e.SetMaskControl(data.MaskControl);
}

void CGen4VertexShaderKernelLibrary::EncodeRecordDestination(CGen4EUInstructionEncoder_Align16& e,
                                                             const SSIMD4InstructionData& data,
                                                             bool saturate)
{
    e.SetDst(FileOf(data.Dst), data.Dst.RegisterNumber, data.Dst.SubRegisterNumber, data.DstType);
    // Bits 0 to 3 stand for x, y, z and w, so a mask of 5 writes x and z. Higher bits are ignored.
    e.SetDstWriteMask((data.DstWriteMask & 1u) != 0, (data.DstWriteMask & 2u) != 0,
                      (data.DstWriteMask & 4u) != 0, (data.DstWriteMask & 8u) != 0);
    // When saturate is false the record's Saturate value is ignored without an error, and the
    // field keeps what Init left there.
    if (saturate)
    {
        e.SetDstSaturate(data.Saturate);
    }
}

// Copies one register source from the record. Index 0 selects the Src0 fields and any other index
// the Src1 fields, while the encoder receives the index unchanged, so only 0 and 1 make sense.
void CGen4VertexShaderKernelLibrary::EncodeRecordSource(CGen4EUInstructionEncoder_Align16& e,
                                                        unsigned int i,
                                                        const SSIMD4InstructionData& data,
                                                        bool modifiers)
{
    const SKernelProgramRegister& reg = i == 0 ? data.Src0 : data.Src1;
    const EU_REGISTER_TYPE type = i == 0 ? data.Src0Type : data.Src1Type;
    const EU_CHANNEL* channel = i == 0 ? data.Src0Channel : data.Src1Channel;
    e.SetSrc(i, FileOf(reg), reg.RegisterNumber, reg.SubRegisterNumber, type);
    // Vertical stride 4 stays for a stride without a code.
    e.SetSrcRegion(i, i == 0 ? data.Src0VerticalStride : data.Src1VerticalStride);
    e.SetSrcSwizzle(i, channel[0], channel[1], channel[2], channel[3]);
    // When modifiers is false, a negate or absolute request in the record is dropped silently;
    // ShrImmUD relies on this for unsigned sources.
    if (modifiers)
    {
        e.SetSrcNegate(i, i == 0 ? data.Src0Negate : data.Src1Negate);
        e.SetSrcAbsolute(i, i == 0 ? data.Src0Absolute : data.Src1Absolute);
    }
}

// The one-source form. It creates an encoder for each call and leaves m_pAlign16Encoder alone,
// because WorkAroundRead comes through here while another instruction is waiting in that shared
// encoder. Switching this form to the shared encoder would destroy the waiting instruction
// whenever a work-around read is added.
RETVAL CGen4VertexShaderKernelLibrary::RegSIMD4x2(EU_OPCODE opcode,
                                                  const SSIMD4InstructionData& data, bool saturate)
{
    CGen4EUInstructionEncoder_Align16* encoder = nullptr;
    RETVAL result = CGen4EUInstructionEncoder_Align16::Create(Platform(), encoder);
    // Nothing has been added or flagged yet, so a failed creation leaves the kernel and the
    // tracking unchanged.
    if (!Succeeded(result))
    {
        return result;
    }
    encoder->Init();
    EncodeRecordControls(*encoder, opcode, kSIMD4x2Channels, data);
    EncodeRecordDestination(*encoder, data, saturate);
    EncodeRecordSource(*encoder, 0, data, true);
    result = AddVSKernelInstruction(opcode, data.Dst, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                    GRF_REG_NOT_PRESENT, data.Src0, GRF_REG_NOT_PRESENT, encoder,
                                    kInstructionSize);
    // The encoder is released whether or not the append succeeded, and only afterwards, since the
    // emitter reads the image it holds.
    CGen4EUInstructionEncoder::Delete(encoder);
    return result;
}

// The two-source form. Both sources are reported to the emitter, so both have their pending flags
// cleared.
RETVAL CGen4VertexShaderKernelLibrary::RegRegSIMD4x2(EU_OPCODE opcode,
                                                     const SSIMD4InstructionData& data,
                                                     bool saturate)
{
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    // The encoder is reused from call to call; without Init, fields of the previous instruction
    // could remain in this one.
    e.Init();
    EncodeRecordControls(e, opcode, kSIMD4x2Channels, data);
    EncodeRecordDestination(e, data, saturate);
    EncodeRecordSource(e, 0, data, true);
    EncodeRecordSource(e, 1, data, true);
    return AddVSKernelInstruction(opcode, data.Dst, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, data.Src0, data.Src1, &e, kInstructionSize);
}

// The form with a register first and an immediate second. The immediate's type comes from the
// argument, so the record's Src1Type has no effect, nor do the region, swizzle and modifiers of
// Src1.
RETVAL CGen4VertexShaderKernelLibrary::RegImmSIMD4x2(EU_OPCODE opcode,
                                                     const SSIMD4InstructionData& data,
                                                     EU_REGISTER_TYPE immediateType, bool saturate,
                                                     bool modifiers)
{
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    e.Init();
    EncodeRecordControls(e, opcode, kSIMD4x2Channels, data);
    EncodeRecordDestination(e, data, saturate);
    EncodeRecordSource(e, 0, data, modifiers);
    // The immediate is taken from the record's Src1.RegisterFile field, so callers must place it
    // there and not in the register number.
    e.SetSrcImmediate(1u, data.Src1.RegisterFile, immediateType);
    // The second source is reported as not present because Src1 holds an immediate here. Passing
    // data.Src1 could make the emitter mistake an immediate that equals the GRF file code for a
    // real register read.
    return AddVSKernelInstruction(opcode, data.Dst, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, data.Src0, GRF_REG_NOT_PRESENT, &e,
                                  kInstructionSize);
}

// The only typed wrapper that lets its caller switch the source modifiers off; the F and D
// wrappers always honour them.
RETVAL CGen4VertexShaderKernelLibrary::RegImmUDSIMD4x2(EU_OPCODE opcode,
                                                       const SSIMD4InstructionData& data,
                                                       bool saturate, bool modifiers)
{
    return RegImmSIMD4x2(opcode, data, EU_REGISTER_TYPE_UD, saturate, modifiers);
}

RETVAL CGen4VertexShaderKernelLibrary::RegImmFSIMD4x2(EU_OPCODE opcode,
                                                      const SSIMD4InstructionData& data,
                                                      bool saturate)
{
    return RegImmSIMD4x2(opcode, data, EU_REGISTER_TYPE_F, saturate, true);
}

RETVAL CGen4VertexShaderKernelLibrary::RegImmDSIMD4x2(EU_OPCODE opcode,
                                                      const SSIMD4InstructionData& data,
                                                      bool saturate)
{
    return RegImmSIMD4x2(opcode, data, EU_REGISTER_TYPE_D, saturate, true);
}

// The form whose only source is an immediate, taken from Src0.RegisterFile just as the two-source
// form takes it from Src1. Saturate is always honoured.
RETVAL CGen4VertexShaderKernelLibrary::ImmSIMD4x2(EU_OPCODE opcode,
                                                  const SSIMD4InstructionData& data,
                                                  EU_REGISTER_TYPE immediateType,
                                                  unsigned int channels)
{
    CGen4EUInstructionEncoder_Align16& e = *m_pAlign16Encoder;
    e.Init();
    EncodeRecordControls(e, opcode, channels, data);
    EncodeRecordDestination(e, data, true);
    e.SetSrcImmediate(0u, data.Src0.RegisterFile, immediateType);
    // No source register is listed, so no pending flag is cleared on that account. The destination
    // is still checked, so loading a constant over an unread send response gets its work-around
    // read first.
    return AddVSKernelInstruction(opcode, data.Dst, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT,
                                  GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, GRF_REG_NOT_PRESENT, &e,
                                  kInstructionSize);
}

RETVAL CGen4VertexShaderKernelLibrary::ImmUDSIMD4x2(EU_OPCODE opcode,
                                                    const SSIMD4InstructionData& data)
{
    return ImmSIMD4x2(opcode, data, EU_REGISTER_TYPE_UD, kSIMD4x2Channels);
}

RETVAL CGen4VertexShaderKernelLibrary::ImmFSIMD4x2(EU_OPCODE opcode,
                                                   const SSIMD4InstructionData& data)
{
    return ImmSIMD4x2(opcode, data, EU_REGISTER_TYPE_F, kSIMD4x2Channels);
}

RETVAL CGen4VertexShaderKernelLibrary::ImmDSIMD4x2(EU_OPCODE opcode,
                                                   const SSIMD4InstructionData& data)
{
    return ImmSIMD4x2(opcode, data, EU_REGISTER_TYPE_D, kSIMD4x2Channels);
}

// The per-opcode emitters: the form, and whether the record's saturate and source modifiers
// are honoured.
RETVAL CGen4VertexShaderKernelLibrary::Mov(const SSIMD4InstructionData& data)
{
    return RegSIMD4x2(EU_OPCODE_MOV, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Not(const SSIMD4InstructionData& data)
{
    // The record's Saturate is ignored here, but negate and absolute on the source are still
    // encoded.
    return RegSIMD4x2(EU_OPCODE_NOT, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::Frc(const SSIMD4InstructionData& data)
{
    // Unlike the rounding emitters below, this one ignores the record's Saturate.
    return RegSIMD4x2(EU_OPCODE_FRC, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::Rndu(const SSIMD4InstructionData& data)
{
    return RegSIMD4x2(EU_OPCODE_RNDU, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Rndd(const SSIMD4InstructionData& data)
{
    return RegSIMD4x2(EU_OPCODE_RNDD, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Rnde(const SSIMD4InstructionData& data)
{
    return RegSIMD4x2(EU_OPCODE_RNDE, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Rndz(const SSIMD4InstructionData& data)
{
    return RegSIMD4x2(EU_OPCODE_RNDZ, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Sel(const SSIMD4InstructionData& data)
{
    // The choice between the sources depends on the predicate, which comes from the record's
    // PredicateControl, PredicateInverse and FlagRegister.
    return RegRegSIMD4x2(EU_OPCODE_SEL, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::And(const SSIMD4InstructionData& data)
{
    return RegRegSIMD4x2(EU_OPCODE_AND, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::Or(const SSIMD4InstructionData& data)
{
    return RegRegSIMD4x2(EU_OPCODE_OR, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::Xor(const SSIMD4InstructionData& data)
{
    return RegRegSIMD4x2(EU_OPCODE_XOR, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::Cmp(const SSIMD4InstructionData& data)
{
    // The comparison itself is the record's ConditionalModifier, so the caller has to set it.
    // Saturate is ignored in all the compare emitters.
    return RegRegSIMD4x2(EU_OPCODE_CMP, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::Add(const SSIMD4InstructionData& data)
{
    // ADD, like MUL and MAC below, makes the emitter record the destination, write mask,
    // predication and saturation of the instruction.
    return RegRegSIMD4x2(EU_OPCODE_ADD, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Mul(const SSIMD4InstructionData& data)
{
    return RegRegSIMD4x2(EU_OPCODE_MUL, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Mac(const SSIMD4InstructionData& data)
{
    // MAC also reads the accumulator, which does not appear in the source list given to the
    // emitter. The value to be added must therefore be there already when this is called.
    return RegRegSIMD4x2(EU_OPCODE_MAC, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::MacH(const SSIMD4InstructionData& data)
{
    // Ignores Saturate, and the emitter does not count MACH as an accumulator write.
    return RegRegSIMD4x2(EU_OPCODE_MACH, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::Dp4(const SSIMD4InstructionData& data)
{
    return RegRegSIMD4x2(EU_OPCODE_DP4, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Dph(const SSIMD4InstructionData& data)
{
    // The homogeneous dot product treats the fourth component of Src0 as 1. For (1, 2, 3, 9) and
    // (4, 5, 6, 7) it gives 4 + 10 + 18 + 7 = 39, and the 9 plays no part.
    return RegRegSIMD4x2(EU_OPCODE_DPH, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Dp3(const SSIMD4InstructionData& data)
{
    return RegRegSIMD4x2(EU_OPCODE_DP3, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::Dp2(const SSIMD4InstructionData& data)
{
    return RegRegSIMD4x2(EU_OPCODE_DP2, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::AndImmUD(const SSIMD4InstructionData& data)
{
    return RegImmUDSIMD4x2(EU_OPCODE_AND, data, false, true);
}

RETVAL CGen4VertexShaderKernelLibrary::OrImmUD(const SSIMD4InstructionData& data)
{
    return RegImmUDSIMD4x2(EU_OPCODE_OR, data, false, true);
}

RETVAL CGen4VertexShaderKernelLibrary::ShlImmUD(const SSIMD4InstructionData& data)
{
    // Shifts and adds honour Saturate, while the AND, OR and compare forms around them do not.
    return RegImmUDSIMD4x2(EU_OPCODE_SHL, data, true, true);
}

RETVAL CGen4VertexShaderKernelLibrary::CmpImmUD(const SSIMD4InstructionData& data)
{
    return RegImmUDSIMD4x2(EU_OPCODE_CMP, data, false, true);
}

RETVAL CGen4VertexShaderKernelLibrary::AddImmUD(const SSIMD4InstructionData& data)
{
    return RegImmUDSIMD4x2(EU_OPCODE_ADD, data, true, true);
}

// The only emitter here that inspects the record before encoding, because the source type decides
// whether the modifiers may be used.
RETVAL CGen4VertexShaderKernelLibrary::ShrImmUD(const SSIMD4InstructionData& data)
{
    switch (data.Src0Type)
    {
    case EU_REGISTER_TYPE_UD:
        // Negation means nothing to an unsigned shift: the record's modifiers are dropped.
        return RegImmUDSIMD4x2(EU_OPCODE_SHR, data, true, false);
    case EU_REGISTER_TYPE_D:
        return RegImmUDSIMD4x2(EU_OPCODE_SHR, data, true, true);
    default:
        // Any other source type is refused before an encoder is touched, so nothing is added and
        // no flag changes. Callers must check the result, as the shift is then absent from the
        // kernel.
        return 2;
    }
}

RETVAL CGen4VertexShaderKernelLibrary::CmpImmD(const SSIMD4InstructionData& data)
{
    // The immediate is encoded as signed, so the same bits can compare differently than through
    // CmpImmUD: all bits set is -1 here and the largest value there.
    return RegImmDSIMD4x2(EU_OPCODE_CMP, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::AddImmD(const SSIMD4InstructionData& data)
{
    return RegImmDSIMD4x2(EU_OPCODE_ADD, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::SelImmF(const SSIMD4InstructionData& data)
{
    // Src0 is the register and the immediate always takes the second place, so a caller who wants
    // the opposite choice inverts the predicate instead of swapping the sources.
    return RegImmFSIMD4x2(EU_OPCODE_SEL, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::CmpImmF(const SSIMD4InstructionData& data)
{
    return RegImmFSIMD4x2(EU_OPCODE_CMP, data, false);
}

RETVAL CGen4VertexShaderKernelLibrary::AddImmF(const SSIMD4InstructionData& data)
{
    return RegImmFSIMD4x2(EU_OPCODE_ADD, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::MulImmF(const SSIMD4InstructionData& data)
{
    return RegImmFSIMD4x2(EU_OPCODE_MUL, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::MacImmF(const SSIMD4InstructionData& data)
{
    // Tracked like Mac, because the emitter goes by the opcode and not by the kind of source.
    return RegImmFSIMD4x2(EU_OPCODE_MAC, data, true);
}

RETVAL CGen4VertexShaderKernelLibrary::MovImmUD(const SSIMD4InstructionData& data)
{
    // The immediate belongs in the record's Src0 here, whereas the two-source immediate emitters
    // above expect it in Src1.
    return ImmUDSIMD4x2(EU_OPCODE_MOV, data);
}

RETVAL CGen4VertexShaderKernelLibrary::MovImmD(const SSIMD4InstructionData& data)
{
    return ImmDSIMD4x2(EU_OPCODE_MOV, data);
}

RETVAL CGen4VertexShaderKernelLibrary::MovImmF(const SSIMD4InstructionData& data)
{
    return ImmFSIMD4x2(EU_OPCODE_MOV, data);
}

// Runs four channels, one vertex's worth of components, where the other emitters run eight. The
// write mask, predicate and saturate of the record apply as in MovImmUD.
RETVAL CGen4VertexShaderKernelLibrary::MovImmUDExecutionSize4(const SSIMD4InstructionData& data)
{
    return ImmSIMD4x2(EU_OPCODE_MOV, data, EU_REGISTER_TYPE_UD, 4);
}
} // namespace GHAL3D
