// CGen4KernelLibrary.cpp: construction, owned objects, reset and the instruction sink of the
// Gen4 kernel library.
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"

#include <cstring>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);
constexpr unsigned int kLongJumpTableSize = 53;

// Work-around byte 18 bit 5: the sink skips its thread-control and destination-kind check.
constexpr unsigned int WA_SKIP_SINK_CHECK_BYTE = 18;
constexpr unsigned char WA_SKIP_SINK_CHECK_MASK = 0x20;

enum OPERAND_CLASS : unsigned char
{
    OPERAND_CLASS_REJECTED,
    OPERAND_CLASS_NO_SOURCE,
    OPERAND_CLASS_ONE_SOURCE,
    OPERAND_CLASS_TWO_SOURCES,
};

struct SOperandClassTable
{
    OPERAND_CLASS Class[128];
};

constexpr SOperandClassTable BuildOperandClasses()
{
    SOperandClassTable table{};
    const unsigned char none[] = {EU_OPCODE_ILLEGAL, EU_OPCODE_ENDIF, EU_OPCODE_DO, EU_OPCODE_NOP};
    const unsigned char one[] = {
        EU_OPCODE_MOV,  EU_OPCODE_NOT,  EU_OPCODE_MSAVE, EU_OPCODE_MRESTORE, EU_OPCODE_PUSH,
        EU_OPCODE_POP,  EU_OPCODE_WAIT, EU_OPCODE_FRC,   EU_OPCODE_RNDU,     EU_OPCODE_RNDD,
        EU_OPCODE_RNDE, EU_OPCODE_RNDZ, EU_OPCODE_LZD};
    const unsigned char two[] = {
        EU_OPCODE_SEL,   EU_OPCODE_AND,   EU_OPCODE_OR,   EU_OPCODE_XOR,  EU_OPCODE_SHR,
        EU_OPCODE_SHL,   EU_OPCODE_RSR,   EU_OPCODE_RSL,  EU_OPCODE_ASR,  EU_OPCODE_CMP,
        EU_OPCODE_CMPN,  EU_OPCODE_JMPI,  EU_OPCODE_IF,   EU_OPCODE_IFF,  EU_OPCODE_ELSE,
        EU_OPCODE_WHILE, EU_OPCODE_BREAK, EU_OPCODE_CONT, EU_OPCODE_HALT, EU_OPCODE_SEND,
        EU_OPCODE_ADD,   EU_OPCODE_MUL,   EU_OPCODE_AVG,  EU_OPCODE_MAC,  EU_OPCODE_MACH,
        EU_OPCODE_SAD2,  EU_OPCODE_SADA2, EU_OPCODE_DP4,  EU_OPCODE_DPH,  EU_OPCODE_DP3,
        EU_OPCODE_DP2,   EU_OPCODE_DPA2,  EU_OPCODE_LINE, EU_OPCODE_PLANE};
    for (unsigned char opcode : none)
    {
        table.Class[opcode] = OPERAND_CLASS_NO_SOURCE;
    }
    for (unsigned char opcode : one)
    {
        table.Class[opcode] = OPERAND_CLASS_ONE_SOURCE;
    }
    for (unsigned char opcode : two)
    {
        table.Class[opcode] = OPERAND_CLASS_TWO_SOURCES;
    }
    return table;
}

constexpr SOperandClassTable kOperandClasses = BuildOperandClasses();

// Opcodes that change the thread's mask state: the thread must be allowed to switch.
bool ChangesMaskState(unsigned int opcode)
{
    switch (opcode)
    {
    case EU_OPCODE_ENDIF:
    case EU_OPCODE_MSAVE:
    case EU_OPCODE_MRESTORE:
    case EU_OPCODE_PUSH:
    case EU_OPCODE_POP:
        return true;
    default:
        return false;
    }
}

void SetSwitch(SEUInstruction& instruction)
{
    instruction.Set(EU_FIELD_THREAD_CONTROL, EU_THREAD_CONTROL_SWITCH);
}

// Reads the caller's 16 bytes into the sink's copy (the image need not be aligned).
bool LoadImage(const void* image, unsigned int size, SEUInstruction& instruction)
{
    if (image == nullptr || size != kInstructionSize)
    {
        return false;
    }
    std::memcpy(&instruction, image, kInstructionSize);
    return true;
}

// Hands the sink's changes back to the caller's image. Unchanged images are not written, so
// a read-only image that needs no change may be passed.
void StoreImage(const void* image, const SEUInstruction& instruction)
{
    if (std::memcmp(image, &instruction, kInstructionSize) != 0)
    {
        std::memcpy(const_cast<void*>(image), &instruction, kInstructionSize);
    }
}

template <class T> void DeleteOwned(T*& p)
{
    T::Delete(p);
}

// Counts the calls of the sink in progress for the length of one call.
class SinkNestingGuard
{
public:
    explicit SinkNestingGuard(unsigned int& nesting) : m_Nesting(nesting) { ++m_Nesting; }
    ~SinkNestingGuard() { --m_Nesting; }
    SinkNestingGuard(const SinkNestingGuard&) = delete;
    SinkNestingGuard& operator=(const SinkNestingGuard&) = delete;

private:
    unsigned int& m_Nesting;
};
} // namespace

CGen4KernelLibrary::CGen4KernelLibrary(const void* globalData, PLATFORM platform, bool useLabels,
                                       CKernelStream* stream,
                                       const S3DKernelHardwareCapabilities& caps)
    : CKernelLibrary(globalData, platform, useLabels, stream), m_KernelCaps(caps),
      m_LongJumpTable(kLongJumpTableSize)
{
}

CGen4KernelLibrary::~CGen4KernelLibrary()
{
    DeleteOwned(m_pMessageDescriptors);
    DeleteOwned(m_pRegisterAllocator);
    DeleteOwned(m_pDecoder);
    DeleteOwned(m_pAlign1Encoder);
    DeleteOwned(m_pAlign16Encoder);
}

RETVAL CGen4KernelLibrary::Initialize()
{
    // The constructors make the label table and the long-jump table; a table whose buckets
    // were refused would make every later label or long jump fail with 8, so the library
    // fails now, before anything else is made.
    if (m_LabelTable.GetBucketCount() == 0 || m_LongJumpTable.GetBucketCount() == 0)
    {
        return 8;
    }
    RETVAL result = 1;
    if (m_pMessageDescriptors == nullptr)
    {
        result = CGen4MessageDescriptorKernelLibrary::Create(Platform(), m_pMessageDescriptors);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (m_pRegisterAllocator == nullptr)
    {
        result = CGen4EURegisterAllocator::Create(
            KernelCap(KERNELCAPS_GRF_COUNT), KernelCap(KERNELCAPS_MRF_COUNT), m_pRegisterAllocator);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (m_pDecoder == nullptr)
    {
        result = CGen4EUInstructionDecoder::Create(Platform(), m_pDecoder);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (m_pAlign1Encoder == nullptr)
    {
        result = CGen4EUInstructionEncoder_Align1::Create(Platform(), m_pAlign1Encoder);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (m_pAlign16Encoder == nullptr)
    {
        result = CGen4EUInstructionEncoder_Align16::Create(Platform(), m_pAlign16Encoder);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}

void CGen4KernelLibrary::Reset()
{
    m_NeedsSystemThread = false;
    m_LoopUnderflowPending = false;
    m_SingleProgramFlow = false;
    m_BreakFixUpPending = false;
    m_ContinueFixUpPending = false;
    m_InstructionCount = 0;
    m_IfDepth = 0;
    m_LoopDepth = 0;
    m_IfsInLoop = 0;
    m_NextLabelId = kFirstLibraryLabelId;
    m_IfStack.Clear();
    m_LoopStack.Clear();
    m_IfCountStack.Clear();
    m_BreakRecords.Delete();
    m_ContinueRecords.Delete();
    for (unsigned int i = 0; i < m_LongJumpList.GetSize(); ++i)
    {
        unsigned int index = 0;
        m_LongJumpTable.Remove(m_LongJumpList.GetElement(i), index);
    }
    m_LongJumpList.Delete();
    CKernelLibrary::Reset();
}

bool CGen4KernelLibrary::IsGen6Family() const
{
    const unsigned int family = Platform().CoreFamily;
    return family == 8 || family == 9;
}

unsigned int CGen4KernelLibrary::MaskStackDepth() const
{
    return KernelCap(KERNELCAPS_MASK_STACK_DEPTH);
}

bool CGen4KernelLibrary::IsWorkAroundSet(unsigned int byteIndex, unsigned char mask) const
{
    return GhalWaBit(GlobalData(), byteIndex, mask);
}

RETVAL CGen4KernelLibrary::AddInstruction(const void* image, unsigned int size)
{
    // Step 1.
    if (IsGen6Family())
    {
        return AddGen6Instruction(image, size);
    }

    SEUInstruction instruction;
    if (m_pDecoder == nullptr || GetOutputStream() == nullptr ||
        !LoadImage(image, size, instruction))
    {
        return 2;
    }
    SinkNestingGuard nesting(m_SinkNesting);
    SSinkCall call;

    // Step 2: a break fix-up block recorded by the last while goes in front of this
    // instruction. Not while a continue fix-up is being emitted: its instructions come
    // through here too, in front of the while that recorded both.
    if (!m_ContinueFixUpPending && m_BreakFixUpPending)
    {
        m_BreakFixUpPending = false;
        bool pending = true;
        call.Result = HandleIStackUnderflowFromBreakContinue(pending, m_BreakRecords);
    }

    CheckThreadControlAndDestination(instruction, call); // steps 3 and 4
    NormalizeOperands(instruction, call);                // step 5

    // Step 6: the loop-stack underflow request due after a while, once its break fix-up
    // blocks are out. Only for the instructions of producers: an instruction the sink emits
    // itself for an outer call (the continue fix-up in front of that very while) must not
    // pull the request in front of the while.
    if (Succeeded(call.Result) && !m_SingleProgramFlow && m_BreakRecords.GetSize() == 0 &&
        m_LoopUnderflowPending && m_SinkNesting == 1)
    {
        m_LoopUnderflowPending = false;
        call.Result = AddLStackUnderflow(kInstructionSize, false);
    }

    TrackFlowControl(instruction, call);          // step 7
    ResolveContinuesAtNoCMask(instruction, call); // step 8

    if (Succeeded(call.Result))
    {
        CommitInstruction(instruction, call); // step 9
    }
    if (call.OwnsContinueRecords && m_ContinueRecords.GetSize() != 0)
    {
        // The call failed before its continue fix-up: the records die with the call, and
        // with them the fix-up they asked for.
        m_ContinueRecords.Delete();
        m_ContinueFixUpPending = false;
    }
    m_pDecoder->SetInstruction(nullptr);
    StoreImage(image, instruction);
    return call.Result;
}

void CGen4KernelLibrary::CheckThreadControlAndDestination(SEUInstruction& instruction,
                                                          SSinkCall& call)
{
    m_pDecoder->SetInstruction(&instruction);
    const bool architectureDestination = m_pDecoder->GetDstRegisterFile() == EU_REGISTER_FILE_ARF;
    const unsigned int kind = m_pDecoder->GetDstArchitectureRegisterType();

    if (!IsWorkAroundSet(WA_SKIP_SINK_CHECK_BYTE, WA_SKIP_SINK_CHECK_MASK))
    {
        if (ChangesMaskState(m_pDecoder->GetOpCode()))
        {
            SetSwitch(instruction);
        }
        if (architectureDestination)
        {
            switch (kind)
            {
            case EU_ARCHITECTURE_REGISTER_TYPE_NULL:
            case EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS:
            case EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR:
            case EU_ARCHITECTURE_REGISTER_TYPE_FLAG:
            case EU_ARCHITECTURE_REGISTER_TYPE_IP:
                break;
            case EU_ARCHITECTURE_REGISTER_TYPE_MASK:
            case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK:
            case EU_ARCHITECTURE_REGISTER_TYPE_MASK_STACK_DEPTH:
            case EU_ARCHITECTURE_REGISTER_TYPE_STATE:
            case EU_ARCHITECTURE_REGISTER_TYPE_CONTROL:
            case EU_ARCHITECTURE_REGISTER_TYPE_NOTIFICATION_COUNT:
                SetSwitch(instruction);
                break;
            default:
                ApplyStatus2(call.Result);
                break;
            }
        }
    }
    // Writing the control register always lets the thread switch.
    if (architectureDestination && kind == EU_ARCHITECTURE_REGISTER_TYPE_CONTROL)
    {
        SetSwitch(instruction);
    }
}

void CGen4KernelLibrary::NormalizeOperands(SEUInstruction& instruction, SSinkCall& call)
{
    m_pDecoder->SetInstruction(&instruction);
    OPERAND_CLASS operands = kOperandClasses.Class[m_pDecoder->GetOpCode() & 0x7F];
    if (operands == OPERAND_CLASS_REJECTED)
    {
        ApplyStatus2(call.Result);
        operands = OPERAND_CLASS_NO_SOURCE;
    }
    switch (operands)
    {
    case OPERAND_CLASS_NO_SOURCE:
        instruction.Set(EU_FIELD_SRC0_REGISTER_FILE, 0);
        instruction.Set(EU_FIELD_SRC0_REGISTER_TYPE, 0);
        instruction.Set(EU_FIELD_SRC1_REGISTER_FILE, 0);
        instruction.Set(EU_FIELD_SRC1_REGISTER_TYPE, 0);
        break;
    case OPERAND_CLASS_ONE_SOURCE:
        instruction.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_ARF);
        instruction.Set(EU_FIELD_SRC1_REGISTER_TYPE, instruction.Get(EU_FIELD_SRC0_REGISTER_TYPE));
        break;
    default:
        break;
    }
}

void CGen4KernelLibrary::CommitInstruction(const SEUInstruction& instruction, SSinkCall& call)
{
    // The continue fix-up block of the conts this instruction resolved goes in front of it.
    if (call.OwnsContinueRecords)
    {
        call.Result =
            HandleIStackUnderflowFromBreakContinue(m_ContinueFixUpPending, m_ContinueRecords);
        if (!Succeeded(call.Result))
        {
            return;
        }
    }
    call.Result = CKernelLibrary::AddInstruction(&instruction, kInstructionSize);
    if (!Succeeded(call.Result))
    {
        return;
    }
    ++m_InstructionCount;
    // The label of an iff or else closed by this endif lies after it.
    if (call.RecordLabelAfter)
    {
        call.Result = RecordLabel(call.LabelAfter);
        if (!Succeeded(call.Result))
        {
            return;
        }
    }
    if (call.IfUnderflowAfter)
    {
        call.Result = AddIStackUnderflow(kInstructionSize, false);
    }
}

RETVAL CGen4KernelLibrary::AddGen6Instruction(const void* image, unsigned int size)
{
    SEUInstruction instruction;
    if (GetOutputStream() == nullptr || !LoadImage(image, size, instruction))
    {
        return 2;
    }
    // Read from the image's own fields: no decoder of this library serves these families.
    if (instruction.Get(EU_FIELD_DST_REGISTER_FILE) == EU_REGISTER_FILE_ARF &&
        (instruction.Get(EU_FIELD_DST_ARCHITECTURE_KIND) << 4) ==
            EU_ARCHITECTURE_REGISTER_TYPE_CONTROL)
    {
        SetSwitch(instruction);
    }
    StoreImage(image, instruction);
    const RETVAL result = CKernelLibrary::AddInstruction(&instruction, kInstructionSize);
    if (Succeeded(result))
    {
        ++m_InstructionCount;
    }
    return result;
}
} // namespace GHAL3D
