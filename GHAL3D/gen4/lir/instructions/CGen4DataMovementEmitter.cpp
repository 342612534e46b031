// CGen4DataMovementEmitter.cpp: the shared building blocks of the data-movement conversions.
#include "GHAL3D/gen4/lir/instructions/CGen4DataMovementEmitter.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Supplies the steps from which data-movement conversions assemble EU instructions. An instruction
// is started with one of the Begin methods, its operands are filled in, and Emit or Emit16 appends
// it to the context. The image under construction lives in the context's encoder, so only one per
// encoder can be open at a time, and helpers that emit whole instructions must run before the next
// Begin. The first failing append is kept in m_Result and stops later ones, so a conversion can
// check once at the end. IsReady has to hold before anything is started.
constexpr unsigned int kWaScratchByte = 15;
constexpr unsigned char kWaScratchWriteCommitMask = 0x1;
constexpr unsigned int kWaDualReadByte = 16;
constexpr unsigned char kWaDualReadNullMoveMask = 0x4;

// The two halves of the ramp 0 .. 7 as packed 4-bit immediates: a vector immediate repeats
// every 16 bytes of a dword destination, so the eight-channel move writes 4 5 6 7 4 5 6 7 and
// the four-channel move then puts 0 1 2 3 in front.
constexpr uint32_t kRampHigh = 0x77665544;
// From the low nibble up this reads 0 0 1 1 2 2 3 3: eight nibbles cover four dwords, so every
// value stands twice.
constexpr uint32_t kRampLow = 0x33221100;

constexpr DATA_PORT_MESSAGE_ALIGN kBlockAlign = static_cast<DATA_PORT_MESSAGE_ALIGN>(0);
constexpr DATA_PORT_MESSAGE_ALIGN kDwordAlign = static_cast<DATA_PORT_MESSAGE_ALIGN>(1);

// Elements of the type in one dword.
unsigned int ElementsPerDword(EU_REGISTER_TYPE type)
{
    switch (type)
    {
    case EU_REGISTER_TYPE_UW:
    case EU_REGISTER_TYPE_W:
        return 2;
    case EU_REGISTER_TYPE_UB:
    case EU_REGISTER_TYPE_B:
        return 4;
    // Other types count as one element per dword, so a dword position passes through unchanged.
    default:
        return 1;
    }
}
} // namespace

CGen4DataMovementEmitter::CGen4DataMovementEmitter(
    const CGen4CommonDataMovementInstruction& instruction, CGen4CodeGeneratorContext& context)
    : m_Instruction(instruction), m_Context(context)
{
}

// The Begin methods and the descriptor helpers use these three pointers without testing them, so a
// conversion must ask here first.
bool CGen4DataMovementEmitter::IsReady() const
{
    return m_Context.Align1Encoder() != nullptr && m_Context.Align16Encoder() != nullptr &&
           m_Context.MessageDescriptors() != nullptr;
}

unsigned int CGen4DataMovementEmitter::ExecutionSize() const
{
    return m_Instruction.GetExecutionSize();
}

EU_MASK_CONTROL CGen4DataMovementEmitter::FlagMask() const
{
    // Tested first, so an instruction with both flags runs without any mask.
    if (m_Instruction.GetNoMask())
    {
        return EU_MASK_CONTROL_NOMASK;
    }
    return m_Instruction.GetNoCMask() ? EU_MASK_CONTROL_NOCMASK : EU_MASK_CONTROL_NORMAL;
}

EU_COMPRESSION_CONTROL CGen4DataMovementEmitter::SecondHalf() const
{
    return m_Instruction.GetSecondHalf() ? EU_COMPRESSION_CONTROL_SECHALF
                                         : EU_COMPRESSION_CONTROL_NONE;
}

// HeaderMove and HeaderSource both ask this one test, so the message register is read as the
// header exactly on the families where it has been written.
bool CGen4DataMovementEmitter::HeaderMoveNeeded() const
{
    const unsigned int family = m_Context.Platform().CoreFamily;
    return family == 8 || family == 9;
}

bool CGen4DataMovementEmitter::ScratchWriteCommit() const
{
    return GhalWaBit(m_Context.GlobalData(), kWaScratchByte, kWaScratchWriteCommitMask);
}

bool CGen4DataMovementEmitter::DualReadNullMove() const
{
    return GhalWaBit(m_Context.GlobalData(), kWaDualReadByte, kWaDualReadNullMoveMask);
}

unsigned int CGen4DataMovementEmitter::P(unsigned int raw) const
{
    return m_Context.GetPhysicalRegister(raw);
}

unsigned int CGen4DataMovementEmitter::Sub(unsigned int raw) const
{
    return m_Context.GetPhysicalSubRegister(raw);
}

// This is still a raw number; it has to go through P and Sub before it names a place in the
// register file.
unsigned int CGen4DataMovementEmitter::S(unsigned int i) const
{
    return m_Instruction.GetRegSource(i, 0);
}

unsigned int CGen4DataMovementEmitter::D() const
{
    return m_Instruction.GetRegDestination(0, 0);
}

unsigned int CGen4DataMovementEmitter::RawDestination(unsigned int k) const
{
    return m_Instruction.GetRegDestination(0, k);
}

// Already physical, unlike S and D, so it is used directly as a message register number and must
// not be mapped again.
unsigned int CGen4DataMovementEmitter::M() const
{
    return P(m_Instruction.GetSendPayloadFirstRegIndex());
}

CGen4DataMovementEmitter::CAlign1&
CGen4DataMovementEmitter::Begin(EU_OPCODE opcode, unsigned int executionSize,
                                EU_COMPRESSION_CONTROL compression, EU_MASK_CONTROL mask)
{
    CAlign1& e = *m_Context.Align1Encoder();
    e.Init();
    e.SetOpCode(opcode);
    e.SetExecutionSize(executionSize);
    e.SetCompressionControl(compression);
    e.SetMaskControl(mask);
    return e;
}

CGen4DataMovementEmitter::CAlign1&
CGen4DataMovementEmitter::BeginSend(unsigned int executionSize, EU_COMPRESSION_CONTROL compression,
                                    EU_MASK_CONTROL mask)
{
    CAlign1& e = *m_Context.Align1Encoder();
    // InitSend stands in for Init and SetOpCode, which is why this method takes no opcode.
    e.InitSend();
    e.SetExecutionSize(executionSize);
    e.SetCompressionControl(compression);
    e.SetMaskControl(mask);
    // The send and the moves that fill its payload both take their register from M, which keeps
    // them on the same message registers.
    e.SetMessageDstRegisterNumber(M());
    return e;
}

void CGen4DataMovementEmitter::Dst(EU_REGISTER_FILE file, unsigned int reg, unsigned int dwordSub,
                                   EU_REGISTER_TYPE type)
{
    // Callers count subregisters in dwords while the encoder wants elements of the type: dword 4
    // becomes element 8 for UW and 16 for UB.
    m_Context.Align1Encoder()->SetDst(file, reg, dwordSub * ElementsPerDword(type), type);
}

void CGen4DataMovementEmitter::DstGrf(unsigned int raw, EU_REGISTER_TYPE type)
{
    Dst(EU_REGISTER_FILE_GRF, P(raw), Sub(raw), type);
}

void CGen4DataMovementEmitter::DstNull(EU_REGISTER_TYPE type)
{
    Dst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0, type);
}

// With the commit the write sends a reply, which lands in the first register of source 0 and
// overwrites it; otherwise the null register takes the result. The commit argument of
// ScratchWriteDescriptor must follow the same condition.
void CGen4DataMovementEmitter::DstWriteCommit(EU_REGISTER_TYPE type)
{
    if (ScratchWriteCommit())
    {
        DstGrf(S(0), type);
    }
    else
    {
        DstNull(type);
    }
}

void CGen4DataMovementEmitter::Src(unsigned int i, EU_REGISTER_FILE file, unsigned int reg,
                                   unsigned int dwordSub, EU_REGISTER_TYPE type)
{
    m_Context.Align1Encoder()->SetSrc(i, file, reg, dwordSub * ElementsPerDword(type), type);
}

void CGen4DataMovementEmitter::SrcGrf(unsigned int i, unsigned int raw, EU_REGISTER_TYPE type)
{
    Src(i, EU_REGISTER_FILE_GRF, P(raw), Sub(raw), type);
}

void CGen4DataMovementEmitter::SrcOperand(unsigned int i, unsigned int source,
                                          EU_REGISTER_TYPE type, bool component, bool regions,
                                          unsigned int k)
{
    const unsigned int raw = m_Instruction.GetRegSource(source, k);
    // The component is a dword offset, added before Src scales it to elements.
    const unsigned int sub = Sub(raw) + (component ? m_Instruction.GetSourceComponent(source) : 0);
    Src(i, EU_REGISTER_FILE_GRF, P(raw), sub, type);
    // Without regions the operand keeps the region that SetSrc gave it.
    if (!regions)
    {
        return;
    }
    // Region 0, 4, 1 reads the same four elements for each group of four channels, and 0, 1, 0
    // reads one element for all channels. Vector replication wins if both are set.
    if (m_Instruction.GetReplicateSourceVector(source))
    {
        SrcRegion(i, 0, 4, 1);
    }
    else if (m_Instruction.GetReplicateSourceScalar(source))
    {
        SrcRegion(i, 0, 1, 0);
    }
}

void CGen4DataMovementEmitter::SrcRegion(unsigned int i, unsigned int verticalStride,
                                         unsigned int width, unsigned int horizontalStride)
{
    m_Context.Align1Encoder()->SetSrcRegion(i, verticalStride, width, horizontalStride);
}

void CGen4DataMovementEmitter::SrcImmediate(unsigned int i, uint32_t value, EU_REGISTER_TYPE type)
{
    m_Context.Align1Encoder()->SetSrcImmediate(i, static_cast<unsigned int>(value), type);
}

// The descriptor takes source 1 as an immediate, beside the header that HeaderSource puts into
// source 0.
void CGen4DataMovementEmitter::Descriptor(uint32_t descriptor, EU_REGISTER_TYPE type)
{
    SrcImmediate(1, descriptor, type);
}

// Emits a complete instruction with the align1 encoder, so it must be called before BeginSend;
// called later, it would overwrite the send being built. On families that need no copy it emits
// nothing.
void CGen4DataMovementEmitter::HeaderMove(unsigned int executionSize, EU_REGISTER_TYPE type,
                                          bool operandForm)
{
    if (!HeaderMoveNeeded())
    {
        return;
    }
    // No mask, so the whole header is copied even when some channels are disabled.
    Begin(EU_OPCODE_MOV, executionSize, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    Dst(EU_REGISTER_FILE_MRF, M(), 0, type);
    if (operandForm)
    {
        SrcOperand(0, 0, type);
    }
    else
    {
        SrcGrf(0, S(0), type);
    }
    Emit();
}

// Only fills operand 0 of the instruction in progress. Type and operandForm should match those
// given to HeaderMove, so that both name the same data.
void CGen4DataMovementEmitter::HeaderSource(EU_REGISTER_TYPE type, bool operandForm)
{
    if (HeaderMoveNeeded())
    {
        Src(0, EU_REGISTER_FILE_MRF, M(), 0, type);
    }
    else if (operandForm)
    {
        SrcOperand(0, 0, type);
    }
    else
    {
        SrcGrf(0, S(0), type);
    }
}

RETVAL CGen4DataMovementEmitter::Append(const SEUInstruction* image)
{
    // After a failure further images are dropped and the first failing code keeps coming back.
    // This is what lets Ramp and DualOffsets ignore the result of each Emit.
    if (Succeeded())
    {
        m_Result = m_Context.AddInstruction(image);
    }
    return m_Result;
}

RETVAL CGen4DataMovementEmitter::Emit()
{
    return Append(m_Context.Align1Encoder()->GetInstructionPointer());
}

// Writes 0 to 7 into the first register and, if asked for two, 8 to 15 into the next. Counts above
// two are treated as two, and zero emits nothing.
void CGen4DataMovementEmitter::Ramp(unsigned int reg, unsigned int sub, unsigned int registers)
{
    for (unsigned int r = 0; r < registers && r < 2; ++r)
    {
        const EU_COMPRESSION_CONTROL compression =
            r == 0 ? EU_COMPRESSION_CONTROL_NONE : EU_COMPRESSION_CONTROL_SECHALF;
        // The eight-channel move has to come first: it fills all eight dwords, and the
        // four-channel move then replaces the lower four. In the other order the 0 1 2 3 would be
        // lost.
        Begin(EU_OPCODE_MOV, 8, compression, FlagMask());
        Dst(EU_REGISTER_FILE_GRF, reg + r, sub, EU_REGISTER_TYPE_UD);
        SrcImmediate(0, kRampHigh, EU_REGISTER_TYPE_V);
        Emit();
        Begin(EU_OPCODE_MOV, 4, compression, FlagMask());
        Dst(EU_REGISTER_FILE_GRF, reg + r, sub, EU_REGISTER_TYPE_UD);
        SrcImmediate(0, kRampLow, EU_REGISTER_TYPE_V);
        Emit();
    }
    // Both registers hold 0 to 7 at this point; adding 8 turns the second into 8 to 15. It uses
    // the second-half control, like the moves that wrote that register.
    if (registers >= 2)
    {
        Begin(EU_OPCODE_ADD, 8, EU_COMPRESSION_CONTROL_SECHALF, FlagMask());
        Dst(EU_REGISTER_FILE_GRF, reg + 1, sub, EU_REGISTER_TYPE_UD);
        Src(0, EU_REGISTER_FILE_GRF, reg + 1, sub, EU_REGISTER_TYPE_UD);
        SrcImmediate(1, 8, EU_REGISTER_TYPE_UD);
        Emit();
    }
}

CGen4DataMovementEmitter::CAlign16&
CGen4DataMovementEmitter::Begin16(EU_OPCODE opcode, unsigned int executionSize,
                                  EU_COMPRESSION_CONTROL compression, EU_MASK_CONTROL mask)
{
    CAlign16& e = *m_Context.Align16Encoder();
    e.Init();
    e.SetOpCode(opcode);
    e.SetExecutionSize(executionSize);
    e.SetCompressionControl(compression);
    e.SetMaskControl(mask);
    return e;
}

// Takes no compression argument, unlike BeginSend, so that field stays as InitSend leaves it.
CGen4DataMovementEmitter::CAlign16&
CGen4DataMovementEmitter::BeginSend16(unsigned int executionSize, EU_MASK_CONTROL mask)
{
    CAlign16& e = *m_Context.Align16Encoder();
    e.InitSend();
    e.SetExecutionSize(executionSize);
    e.SetMaskControl(mask);
    e.SetMessageDstRegisterNumber(M());
    return e;
}

void CGen4DataMovementEmitter::SrcSwizzle16(unsigned int i, uint32_t swizzle)
{
    // Two bits for each channel, the first channel lowest: 0xE4 selects 0, 1, 2, 3 and leaves the
    // order unchanged, while 0x00 repeats channel 0 four times.
    m_Context.Align16Encoder()->SetSrcSwizzle(
        i, static_cast<EU_CHANNEL>(swizzle & 3), static_cast<EU_CHANNEL>((swizzle >> 2) & 3),
        static_cast<EU_CHANNEL>((swizzle >> 4) & 3), static_cast<EU_CHANNEL>((swizzle >> 6) & 3));
}

RETVAL CGen4DataMovementEmitter::Emit16()
{
    return Append(m_Context.Align16Encoder()->GetInstructionPointer());
}

bool CGen4DataMovementEmitter::BlockControl(unsigned int registers, unsigned int& control)
{
    switch (registers)
    {
    case 1:
        control = 2;
        return true;
    case 2:
        control = 3;
        return true;
    case 4:
        control = 4;
        return true;
    // Any other count, such as 3, has no control value. The output is left unwritten then, so the
    // caller must test the result before using it.
    default:
        return false;
    }
}

CGen4DataMovementEmitter::SScattered CGen4DataMovementEmitter::Scattered(bool sixteen)
{
    // In both forms the elements fill 32 bytes: sixteen of the two-byte UW, or eight of the
    // four-byte UD.
    if (sixteen)
    {
        return SScattered{16, EU_COMPRESSION_CONTROL_COMPRESSED, 3, EU_REGISTER_TYPE_UW, 2};
    }
    return SScattered{8, EU_COMPRESSION_CONTROL_NONE, 2, EU_REGISTER_TYPE_UD, 1};
}

// Fills the register after the first payload register: the first offset goes to dwords 0 to 3, the
// second to dwords 4 to 7. Neither move is masked, so both offsets arrive whichever channels are
// enabled.
void CGen4DataMovementEmitter::DualOffsets(int64_t first, int64_t second)
{
    Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    Dst(EU_REGISTER_FILE_MRF, M() + 1, 0, EU_REGISTER_TYPE_D);
    SrcImmediate(0, BlockOffset(first), EU_REGISTER_TYPE_D);
    Emit();
    Begin(EU_OPCODE_MOV, 4, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    Dst(EU_REGISTER_FILE_MRF, M() + 1, 4, EU_REGISTER_TYPE_D);
    SrcImmediate(0, BlockOffset(second), EU_REGISTER_TYPE_D);
    Emit();
}

uint32_t CGen4DataMovementEmitter::BlockOffset(int64_t offset) const
{
    // The cast keeps the low 32 bits, so a negative result survives: -1 becomes 0xFFFFFFFF, which
    // an immediate of type D reads as -1 again.
    return static_cast<uint32_t>(m_Context.Align1Encoder()->AdjustDataPortMessageOffset(
        static_cast<long>(offset), kBlockAlign));
}

uint32_t CGen4DataMovementEmitter::DwordOffset(int64_t offset) const
{
    // Differs from BlockOffset only in the alignment passed on, so the choice between the two has
    // to fit the kind of message.
    return static_cast<uint32_t>(m_Context.Align1Encoder()->AdjustDataPortMessageOffset(
        static_cast<long>(offset), kDwordAlign));
}

unsigned int CGen4DataMovementEmitter::ReadDescriptor(unsigned int mlen, unsigned int rlen,
                                                      EU_DATA_PORT_READ_MESSAGE_TYPE type,
                                                      unsigned int control,
                                                      DATA_PORT_TARGET_CACHE cache,
                                                      unsigned int bindingTableIndex) const
{
    return m_Context.MessageDescriptors()->DataPortRead(mlen, rlen, true, type, control, false,
                                                        cache, bindingTableIndex);
}

unsigned int CGen4DataMovementEmitter::ScratchWriteDescriptor(unsigned int mlen, bool commit,
                                                              EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                                              unsigned int control) const
{
    // The commit appears twice, as a reply of one register and as the request itself; both come
    // from the same argument so that they cannot disagree.
    return m_Context.MessageDescriptors()->DataPortWrite(mlen, commit ? 1 : 0, true, commit, false,
                                                         type, control, kScratchBindingTableIndex);
}
} // namespace GHAL3D
