// CGen4KernelLibraryMaskStack.cpp: the system-routine requests that spill and refill the
// hardware mask stacks, and the if-stack fix-up blocks behind breaks and conts.
//
// A request ORs its reason bits (overflow or underflow, if stack and/or loop stack, in a
// function) into r0.6, where the system routine reads them, and the request bit into cr0.1,
// which raises it. Every instruction emitted here goes through AddInstruction like any other,
// so it is counted, checked and given its thread control by the sink.
//
// A fix-up block serves a break or cont that jumps out of more if blocks than its pop count
// can drop (recorded by the flow-control step):
//     add ip, ip, n*16        the skip: a thread falling through passes the whole block
//     <if-stack underflow request>   a flagged jump lands here and lets the routine refill
//     pop <up to S entries>   (repeated until the record's count is dropped)
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"

#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);

// Work-around byte 17 bit 0: every system-routine request ends with a nop.
constexpr unsigned int WA_REQUEST_NOP_BYTE = 17;
constexpr unsigned char WA_REQUEST_NOP_MASK = 0x01;

// r0.6 and cr0.1 as operands of one channel: <0;1,0> regions, type ud.
constexpr unsigned int kReasonDword = 6;
constexpr unsigned int kRequestDword = 1;

void StartScalar(CGen4EUInstructionEncoder_Align1& encoder, EU_OPCODE opcode,
                 EU_MASK_CONTROL maskControl)
{
    encoder.Init();
    encoder.SetOpCode(opcode);
    encoder.SetExecutionSize(1);
    encoder.SetMaskControl(maskControl);
}

// "or (1) reg.dword<1>:ud reg.dword<0;1,0>:ud bits:ud" with no mask.
void BuildOr(CGen4EUInstructionEncoder_Align1& encoder, EU_REGISTER_FILE file, unsigned int reg,
             unsigned int dword, uint32_t bits)
{
    StartScalar(encoder, EU_OPCODE_OR, EU_MASK_CONTROL_NOMASK);
    encoder.SetDst(file, reg, dword, EU_REGISTER_TYPE_UD);
    encoder.SetSrc(0, file, reg, dword, EU_REGISTER_TYPE_UD);
    encoder.SetSrcRegion(0, 0, 1, 0);
    encoder.SetSrcImmediate(1, bits, EU_REGISTER_TYPE_UD);
}

// "add (1) ip<1>:d ip<0;1,0>:d bytes:d" with no mask: the block's skip.
void BuildSkip(CGen4EUInstructionEncoder_Align1& encoder, int bytes)
{
    StartScalar(encoder, EU_OPCODE_ADD, EU_MASK_CONTROL_NOMASK);
    encoder.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0, EU_REGISTER_TYPE_D);
    encoder.SetSrc(0, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0,
                   EU_REGISTER_TYPE_D);
    encoder.SetSrcRegion(0, 0, 1, 0);
    encoder.SetSrcImmediate(1, bytes, EU_REGISTER_TYPE_D);
}

// "pop (1) ms0.0<1>:ud count<<16:ud" with no mask: drops count if-stack entries.
void BuildPop(CGen4EUInstructionEncoder_Align1& encoder, unsigned int count)
{
    StartScalar(encoder, EU_OPCODE_POP, EU_MASK_CONTROL_NOMASK);
    encoder.SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK, 0,
                   EU_REGISTER_TYPE_UD);
    encoder.SetSrcImmediate(0, (count & 0xF) << 16, EU_REGISTER_TYPE_UD);
}
} // namespace

RETVAL CGen4KernelLibrary::AddSystemThreadInvocation(unsigned int reasons, unsigned int size)
{
    if (IsGen6Family())
    {
        return 0;
    }
    if (m_SingleProgramFlow)
    {
        return 1;
    }
    m_NeedsSystemThread = true;
    CGen4EUInstructionEncoder_Align1* encoder = nullptr;
    RETVAL result = CGen4EUInstructionEncoder_Align1::Create(Platform(), encoder);
    if (!Succeeded(result))
    {
        return result;
    }
    const uint32_t request = KernelCap(KERNELCAPS_SYSTEM_ROUTINE_REQUEST_BIT);
    BuildOr(*encoder, EU_REGISTER_FILE_GRF, 0, kReasonDword, reasons & ~request);
    result = AddInstruction(encoder->GetInstructionPointer(), size);
    if (Succeeded(result))
    {
        BuildOr(*encoder, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_CONTROL,
                kRequestDword, reasons & request);
        result = AddInstruction(encoder->GetInstructionPointer(), size);
    }
    if (Succeeded(result) && IsWorkAroundSet(WA_REQUEST_NOP_BYTE, WA_REQUEST_NOP_MASK))
    {
        StartScalar(*encoder, EU_OPCODE_NOP, EU_MASK_CONTROL_NORMAL);
        encoder->SetDst(EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0,
                        EU_REGISTER_TYPE_UD);
        encoder->SetSrcImmediate(0, 0u, EU_REGISTER_TYPE_UD);
        result = AddInstruction(encoder->GetInstructionPointer(), size);
    }
    CGen4EUInstructionEncoder_Align1::Delete(encoder);
    return result;
}

namespace
{
// The reason set of one request: the case, the stacks and the request bit, plus the
// function reason when the request comes from inside a function.
uint32_t Reasons(const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int caseWord,
                 bool ifStack, bool loopStack, bool inFunction)
{
    uint32_t reasons = caps.GetWord(caseWord) | caps.GetWord(KERNELCAPS_SYSTEM_ROUTINE_REQUEST_BIT);
    if (ifStack)
    {
        reasons |= caps.GetWord(KERNELCAPS_IF_STACK_REASON);
    }
    if (loopStack)
    {
        reasons |= caps.GetWord(KERNELCAPS_LOOP_STACK_REASON);
    }
    if (inFunction)
    {
        reasons |= caps.GetWord(KERNELCAPS_FUNCTION_REASON);
    }
    return reasons;
}
} // namespace

RETVAL CGen4KernelLibrary::AddIStackOverflow(unsigned int size, bool inFunction)
{
    if (IsGen6Family())
    {
        return 0;
    }
    return AddSystemThreadInvocation(
        Reasons(m_KernelCaps, KERNELCAPS_OVERFLOW_REASON, true, false, inFunction), size);
}

RETVAL CGen4KernelLibrary::AddIStackUnderflow(unsigned int size, bool inFunction)
{
    if (IsGen6Family())
    {
        return 0;
    }
    return AddSystemThreadInvocation(
        Reasons(m_KernelCaps, KERNELCAPS_UNDERFLOW_REASON, true, false, inFunction), size);
}

RETVAL CGen4KernelLibrary::AddLStackOverflow(unsigned int size, bool inFunction)
{
    if (IsGen6Family())
    {
        return 0;
    }
    return AddSystemThreadInvocation(
        Reasons(m_KernelCaps, KERNELCAPS_OVERFLOW_REASON, false, true, inFunction), size);
}

RETVAL CGen4KernelLibrary::AddLStackUnderflow(unsigned int size, bool inFunction)
{
    if (IsGen6Family())
    {
        return 0;
    }
    return AddSystemThreadInvocation(
        Reasons(m_KernelCaps, KERNELCAPS_UNDERFLOW_REASON, false, true, inFunction), size);
}

RETVAL CGen4KernelLibrary::AddILStackOverflow(unsigned int size, bool inFunction)
{
    if (IsGen6Family())
    {
        return 0;
    }
    return AddSystemThreadInvocation(
        Reasons(m_KernelCaps, KERNELCAPS_OVERFLOW_REASON, true, true, inFunction), size);
}

RETVAL CGen4KernelLibrary::AddILStackUnderflow(unsigned int size, bool inFunction)
{
    if (IsGen6Family())
    {
        return 0;
    }
    return AddSystemThreadInvocation(
        Reasons(m_KernelCaps, KERNELCAPS_UNDERFLOW_REASON, true, true, inFunction), size);
}

RETVAL CGen4KernelLibrary::EmitFixUpBlock(CGen4EUInstructionEncoder_Align1& encoder,
                                          unsigned int count)
{
    const unsigned int depth = MaskStackDepth();
    BuildSkip(encoder, 0);
    RETVAL result = AddInstruction(encoder.GetInstructionPointer(), kInstructionSize);
    if (!Succeeded(result))
    {
        return result;
    }
    const unsigned int skip = m_InstructionCount - 1;

    unsigned int chunk = count < depth ? count : depth;
    unsigned int remaining = count - chunk;
    result = AddIStackUnderflow(kInstructionSize, false);
    while (Succeeded(result) && chunk > 0)
    {
        BuildPop(encoder, chunk);
        result = AddInstruction(encoder.GetInstructionPointer(), kInstructionSize);
        chunk = remaining < depth ? remaining : depth;
        remaining -= chunk;
        if (Succeeded(result) && m_IfDepth >= depth)
        {
            result = AddIStackUnderflow(kInstructionSize, false);
        }
    }
    if (Succeeded(result))
    {
        // The skip jumps from itself over the whole block; after a failure it stays 0.
        unsigned char* entry = StreamEntry(skip);
        if (entry != nullptr)
        {
            const uint32_t bytes = (m_InstructionCount - skip) * kInstructionSize;
            std::memcpy(entry + 12, &bytes, sizeof(bytes));
        }
    }
    return result;
}

RETVAL CGen4KernelLibrary::RecordFixUpBlockLabel(unsigned int index)
{
    // Only a flagged break or cont carries the label of its block; anything else (records
    // not made by the flow-control step) gets none.
    const unsigned char* entry = StreamEntry(index);
    if (entry == nullptr)
    {
        return 1;
    }
    uint32_t word0;
    uint32_t d3;
    std::memcpy(&word0, entry, sizeof(word0));
    std::memcpy(&d3, entry + 12, sizeof(d3));
    const unsigned int opcode = word0 & 0x7F;
    if ((opcode != EU_OPCODE_BREAK && opcode != EU_OPCODE_CONT) || (d3 & 0x80000000u) == 0)
    {
        return 1;
    }
    // At the skip: the flagged jump lands one instruction past it.
    return RecordLabel(d3 & 0xFFFF);
}

RETVAL CGen4KernelLibrary::HandleIStackUnderflowFromBreakContinue(bool& pending,
                                                                  CUnderflowRecords& records)
{
    if (IsGen6Family())
    {
        return 0;
    }
    if (!pending || records.GetSize() == 0)
    {
        return 1;
    }
    CGen4EUInstructionEncoder_Align1* encoder = nullptr;
    RETVAL result = CGen4EUInstructionEncoder_Align1::Create(Platform(), encoder);
    for (unsigned int r = 0; r < records.GetSize() && Succeeded(result); ++r)
    {
        const unsigned long long record = records.GetElement(r);
        const unsigned int count = static_cast<unsigned int>(record >> 32) & 0xFFFF;
        if (r != 0 && UseLabels())
        {
            result = RecordFixUpBlockLabel(static_cast<unsigned int>(record));
        }
        if (Succeeded(result))
        {
            result = EmitFixUpBlock(*encoder, count);
        }
    }
    CGen4EUInstructionEncoder_Align1::Delete(encoder);
    // The records are consumed whatever happened to their blocks.
    pending = false;
    records.Delete();
    return result;
}
} // namespace GHAL3D
