// EUInterpreter.cpp: the interpreter's construction, kernel loading, register access, the run
// loop that fetches, expands and decodes one instruction per step, the dispatch by opcode
// and the error report.
#include "Platform/GPU/EUInterpreter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
// cr0.0: the thread is in the system routine; the routine asks to return.
constexpr uint32_t kInRoutineBit = 0x80000000u;
constexpr uint32_t kReturnBit = 0x8000u;

// Null for a family outside the four listed, 5 among them. KernelCap turns that null into 0, and
// the constructor takes it as the sign to create no decoder.
const S3DKernelHardwareCapabilities* KernelCapsOfFamily(unsigned int family)
{
    switch (family)
    {
    case 3:
        return &g_cGen4_0HwCaps.Kernel;
    case 4:
        return &g_cGen4_5HwCaps.Kernel;
    case 6:
        return &g_cGen5_5HwCaps.Kernel;
    case 7:
        return &g_cGen5_75HwCaps.Kernel;
    default:
        return nullptr;
    }
}
} // namespace

// Construction reports no failure itself. A family without capabilities gets register files of
// zero bytes, and the missing decoder comes to light in Load.
CEUInterpreter::CEUInterpreter(unsigned int family) : m_Family(family)
{
    const unsigned int grf = KernelCap(KERNELCAPS_GRF_COUNT);
    const unsigned int mrf = KernelCap(KERNELCAPS_MRF_COUNT);
    m_Grf.assign(size_t(grf) * kRegisterBytes, 0);
    m_Mrf.assign(size_t(mrf) * kRegisterBytes, 0);
    // Jump counts are in units of 16 / (units per native instruction) bytes.
    const unsigned int unitsPerInstruction = KernelCap(KERNELCAPS_JUMP_UNIT);
    // A capability of 2 gives 8-byte jump units and 1 gives 16-byte units; the test for 0 keeps an
    // unknown family from dividing by zero.
    m_JumpUnitBytes = unitsPerInstruction != 0 ? 16 / unitsPerInstruction : 16;
    for (unsigned int word = 0; word < 4; ++word)
    {
        SetMaskWord(word, 0xFFFF);
    }
    if (KernelCapsOfFamily(family) != nullptr)
    {
        // The result is kept, not checked here, so that Load can quote it when there is no
        // decoder.
        m_DecoderResult = CGen4EUInstructionDecoder::Create(PLATFORM{10, 7, family}, m_Decoder);
    }
}

// Overwrites the register files in place, so they keep the sizes the constructor gave them.
// Neither Load nor Restart calls this: register contents carry over from one run to the next
// unless the caller resets them.
void CEUInterpreter::ResetRegisters()
{
    std::fill(m_Grf.begin(), m_Grf.end(), 0);
    std::fill(m_Mrf.begin(), m_Mrf.end(), 0);
    std::memset(m_Arf, 0, sizeof(m_Arf));
    for (unsigned int word = 0; word < 4; ++word)
    {
        SetMaskWord(word, 0xFFFF);
    }
}

CEUInterpreter::~CEUInterpreter()
{
    CGen4EUInstructionDecoder::Delete(m_Decoder);
}

uint32_t CEUInterpreter::KernelCap(unsigned int word) const
{
    const S3DKernelHardwareCapabilities* caps = KernelCapsOfFamily(m_Family);
    return caps != nullptr ? caps->GetWord(word) : 0;
}

// The earlier run's state is dropped before anything can fail, so a failed load leaves no older
// kernel runnable. Because m_Failed is set on failure, a later Run returns the error and keeps the
// text written here.
bool CEUInterpreter::Load(const void* kernel, size_t size)
{
    m_LoadedFrom = nullptr;
    m_Loaded = false;
    m_Marked = false;
    m_Ended = false;
    m_Failed = false;
    m_Error.clear();
    m_Messages.clear();
    m_Trace.clear();
    m_Ip = 0;
    m_Steps = 0;
    if (m_Decoder == nullptr)
    {
        m_Failed = true;
        m_Error = "no EU decoder for core family " + std::to_string(m_Family);
        if (m_DecoderResult != 0)
        {
            m_Error += " (its creation returned " + std::to_string(m_DecoderResult) + ")";
        }
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(kernel);
    // A null kernel counts as empty whatever its size. An empty kernel loads, and Run reports the
    // end of the kernel at once.
    m_Kernel.assign(bytes, bytes + (bytes != nullptr ? size : 0));
    // One entry more than there are bytes, because the offset just past the last instruction is a
    // valid place to jump to.
    m_InstructionStart.assign(m_Kernel.size() + 1, false);
    m_KernelEnd = m_Kernel.size();
    m_HasRoutine = false;
    m_InRoutine = false;
    if (!MarkInstructions(0))
    {
        m_Failed = true;
        return false;
    }
    m_Loaded = true;
    m_Marked = true;
    // Recorded only after success, so Reload cannot take its short way on a kernel that failed to
    // load.
    m_LoadedFrom = kernel;
    return true;
}

// Saves marking the instructions again when the address and size match those of the last load. The
// bytes are not compared: a kernel rewritten in place needs Load, since the copy in m_Kernel would
// otherwise run again.
bool CEUInterpreter::Reload(const void* kernel, size_t size)
{
    if (kernel != nullptr && kernel == m_LoadedFrom && size == m_KernelEnd && Restart())
    {
        return true;
    }
    return Load(kernel, size);
}

// Rewinds to offset 0 with the kernel's copy and its instruction marks kept. A system routine is
// cut off and has to be loaded again. False means no kernel was marked successfully.
bool CEUInterpreter::Restart()
{
    if (!m_Marked)
    {
        return false;
    }
    m_Ended = false;
    m_Failed = false;
    m_Error.clear();
    m_Messages.clear();
    m_Trace.clear();
    m_Ip = 0;
    m_Steps = 0;
    m_Kernel.resize(m_KernelEnd);
    m_InstructionStart.resize(m_KernelEnd + 1);
    m_InstructionStart[m_KernelEnd] = true;
    m_HasRoutine = false;
    m_InRoutine = false;
    m_Loaded = true;
    return true;
}

// Steps from one instruction to the next by its size and marks where each starts; SetNextIp
// accepts these offsets alone. A 16-byte instruction followed by an 8-byte one marks 0, 16 and the
// end, 24. The caller must have sized m_InstructionStart to the byte count plus one. On failure
// only m_Error is set; whether the interpreter counts as failed is the caller's decision.
bool CEUInterpreter::MarkInstructions(size_t from)
{
    size_t offset = from;
    while (offset < m_Kernel.size())
    {
        m_InstructionStart[offset] = true;
        const size_t length = CGen4EUKernelDisassembler::InstructionSize(m_Kernel.data() + offset,
                                                                         m_Kernel.size() - offset);
        if (length == 0)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "0x%04zX: partial instruction of %zu bytes", offset,
                          m_Kernel.size() - offset);
            m_Error = text;
            return false;
        }
        offset += length;
    }
    m_InstructionStart[m_Kernel.size()] = true;
    return true;
}

// The routine is appended to the kernel's bytes, so both share one range of offsets and the
// routine's first instruction lies at m_KernelEnd. If it cannot be marked, the bytes are cut off
// again and the kernel stays runnable, as m_Failed is not touched.
bool CEUInterpreter::LoadSystemRoutine(const void* routine, size_t size)
{
    if (!m_Loaded || m_HasRoutine || routine == nullptr)
    {
        m_Error = "a system routine goes behind a loaded kernel, once";
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(routine);
    m_Kernel.insert(m_Kernel.end(), bytes, bytes + size);
    m_InstructionStart.resize(m_Kernel.size() + 1, false);
    if (!MarkInstructions(m_KernelEnd))
    {
        m_Kernel.resize(m_KernelEnd);
        m_InstructionStart.resize(m_KernelEnd + 1);
        return false;
    }
    m_HasRoutine = true;
    return true;
}

// Works on the first three dwords of the control register. cr0.2 receives the offset after the
// requesting instruction: a 16-byte request at 0x20 saves 0x30. Setting the in-routine bit and
// clearing the return bit also keeps the return check later in the same step from leaving at once.
void CEUInterpreter::EnterSystemRoutine()
{
    uint32_t control[3] = {};
    std::memcpy(control, m_Arf[EU_ARCHITECTURE_REGISTER_TYPE_CONTROL >> 4], sizeof(control));
    control[0] = (control[0] | kInRoutineBit) & ~kReturnBit;
    control[2] = m_NextIp;
    std::memcpy(m_Arf[EU_ARCHITECTURE_REGISTER_TYPE_CONTROL >> 4], control, sizeof(control));
    m_NextIp = unsigned(m_KernelEnd);
    m_InRoutine = true;
}

// True also means that the routine simply goes on: it is left only when the return bit is set and
// the in-routine bit is clear. The target is read back from cr0.2, which the routine may have
// changed, so it passes through SetNextIp's check.
bool CEUInterpreter::ReturnFromSystemRoutine()
{
    uint32_t control[3] = {};
    std::memcpy(control, m_Arf[EU_ARCHITECTURE_REGISTER_TYPE_CONTROL >> 4], sizeof(control));
    if ((control[0] & kReturnBit) == 0 || (control[0] & kInRoutineBit) != 0)
    {
        return true;
    }
    m_InRoutine = false;
    return SetNextIp(int64_t(control[2]));
}

// Gives a pointer to size bytes at offset from the start of the register; the access may run on
// into following registers as long as it ends inside the file. The null register's bytes are
// refused too. On failure it returns null and sets m_Failed, which ends the run, and only the
// first such error keeps its text.
uint8_t* CEUInterpreter::RegisterBytes(EU_REGISTER_FILE file, unsigned int reg, size_t offset,
                                       size_t size)
{
    SSpace space;
    size_t base = 0;
    bool found = false;
    if (file == EU_REGISTER_FILE_ARF)
    {
        found = ArfSpace(reg, space, base);
    }
    else if (file == EU_REGISTER_FILE_GRF || file == EU_REGISTER_FILE_MRF)
    {
        found = FileSpace(file, space);
        base = size_t(reg) * kRegisterBytes;
    }
    if (!found || space.Bytes == m_NullBytes || base + offset + size > space.Size)
    {
        if (!m_Failed)
        {
            char text[128];
            std::snprintf(text, sizeof(text),
                          "register access outside the register file: file %u register %u "
                          "bytes %zu+%zu",
                          unsigned(file), reg, offset, size);
            m_Error = text;
            m_Failed = true;
        }
        return nullptr;
    }
    return space.Bytes + base + offset;
}

// The limit is tested after the end conditions, so a kernel of three instructions run with
// maxSteps 3 reports its end, not the limit. Reaching the limit changes no state, and another call
// continues from m_Ip.
EURunResult CEUInterpreter::Run(unsigned int maxSteps)
{
    if (!m_Loaded && !m_Failed)
    {
        m_Failed = true;
        m_Error = "no kernel loaded";
    }
    for (unsigned int n = 0;; ++n)
    {
        if (m_Failed)
        {
            return EU_RUN_ERROR;
        }
        if (m_Ended)
        {
            return EU_RUN_END_OF_THREAD;
        }
        // The same offset is the end of the kernel and the start of the routine; m_InRoutine tells
        // the two apart.
        if (m_Ip == m_KernelEnd && !m_InRoutine)
        {
            return EU_RUN_END_OF_KERNEL;
        }
        if (m_Ip == m_Kernel.size())
        {
            m_Failed = true;
            m_Error = "the system routine ran past its last instruction";
            return EU_RUN_ERROR;
        }
        if (n == maxSteps)
        {
            return EU_RUN_STEP_LIMIT;
        }
        if (!Step())
        {
            m_Failed = true;
        }
    }
}

// Delivers the instruction in native form, while size keeps the length it has in the kernel, which
// is what the instruction pointer must advance by.
bool CEUInterpreter::FetchAt(unsigned int offset, SEUInstruction& native, unsigned int& size)
{
    size = unsigned(CGen4EUKernelDisassembler::InstructionSize(m_Kernel.data() + offset,
                                                               m_Kernel.size() - offset));
    native = {};
    if (size == CGen4EUKernelDisassembler::NATIVE_INSTRUCTION_SIZE)
    {
        std::memcpy(&native, m_Kernel.data() + offset, sizeof(native));
        return true;
    }
    if (size != CGen4EUKernelDisassembler::COMPACTED_INSTRUCTION_SIZE)
    {
        return false;
    }
    if ((KernelCap(KERNELCAPS_FEATURES) & KERNELCAPS_FEATURE_COMPACTION) == 0)
    {
        return false;
    }
    SEUInstruction compacted = {};
    // Only the compacted bytes are copied; the rest of the structure stays zero.
    std::memcpy(&compacted, m_Kernel.data() + offset, size);
    if (!CGen4InstCompactUncompactor().UnCompact(compacted, native))
    {
        return false;
    }
    // Kept, as in the kernel listing, so traces and errors show where the instruction came from.
    native.Set(EU_FIELD_COMPACTION_CONTROL, 1);
    return true;
}

// Runs one instruction. The next offset starts as the following instruction, and then a jump,
// entry to the system routine, return from it and a written ip may each replace it, in that order,
// so the last one wins. m_Ip moves only on success and otherwise stays at the failing instruction.
bool CEUInterpreter::Step()
{
    m_Step = SStep();
    m_Step.Offset = m_Ip;
    if (!FetchAt(m_Ip, m_Step.Native, m_Step.Size))
    {
        char text[96];
        std::snprintf(text, sizeof(text),
                      "0x%04X: compacted instruction that core family %u cannot expand", m_Ip,
                      m_Family);
        // Written directly and not through Fail, which would print the decoder's instruction
        // before this one has been given to it.
        m_Error = text;
        return false;
    }
    m_Decoder->SetInstruction(&m_Step.Native);
    m_Step.Opcode = m_Decoder->GetOpCode();
    m_NextIp = m_Ip + m_Step.Size;
    m_IpWritten = false;
    m_ControlWritten = false;
    m_ControlBitsWritten = false;
    if (m_TraceOn)
    {
        // Traced before execution, so an instruction that fails is the last line of the trace.
        char prefix[16];
        std::snprintf(prefix, sizeof(prefix), "0x%04X: ", m_Ip);
        m_Trace += prefix + DisassemblyLine() + "\n";
    }
    ++m_Steps;
    // Reading ip gives the offset of the instruction being executed.
    const uint32_t ip = m_Ip;
    std::memcpy(m_Arf[EU_ARCHITECTURE_REGISTER_TYPE_IP >> 4], &ip, sizeof(ip));

    bool ok = DecodeExecution();
    if (ok)
    {
        switch (m_Step.Opcode)
        {
        case EU_OPCODE_MOV:
        case EU_OPCODE_SEL:
        case EU_OPCODE_NOT:
        case EU_OPCODE_AND:
        case EU_OPCODE_OR:
        case EU_OPCODE_XOR:
        case EU_OPCODE_SHR:
        case EU_OPCODE_SHL:
        case EU_OPCODE_ASR:
        case EU_OPCODE_CMP:
        case EU_OPCODE_CMPN:
        case EU_OPCODE_ADD:
        case EU_OPCODE_MUL:
        case EU_OPCODE_AVG:
        case EU_OPCODE_FRC:
        case EU_OPCODE_RNDU:
        case EU_OPCODE_RNDD:
        case EU_OPCODE_RNDE:
        case EU_OPCODE_RNDZ:
        case EU_OPCODE_MAC:
        case EU_OPCODE_MACH:
        case EU_OPCODE_LZD:
            ok = ExecuteAlu();
            break;
        case EU_OPCODE_DP4:
        case EU_OPCODE_DPH:
        case EU_OPCODE_DP3:
        case EU_OPCODE_DP2:
            ok = ExecuteDotProduct();
            break;
        case EU_OPCODE_LINE:
        case EU_OPCODE_PLANE:
            ok = ExecutePlaneOrLine();
            break;
        case EU_OPCODE_JMPI:
            ok = ExecuteJmpi();
            break;
        case EU_OPCODE_IF:
        case EU_OPCODE_IFF:
        case EU_OPCODE_ELSE:
        case EU_OPCODE_ENDIF:
        case EU_OPCODE_DO:
        case EU_OPCODE_WHILE:
        case EU_OPCODE_BREAK:
        case EU_OPCODE_CONT:
            ok = ExecuteFlowControl();
            break;
        case EU_OPCODE_POP:
            ok = ExecutePop();
            break;
        case EU_OPCODE_SEND:
        case EU_OPCODE_SENDC:
            ok = ExecuteSend();
            break;
        // Notifications are not modelled: a wait returns at once.
        case EU_OPCODE_WAIT:
        case EU_OPCODE_NOP:
        case EU_OPCODE_NENOP:
            break;
        default:
            ok = Unsupported("opcode");
            break;
        }
    }
    if (ok && m_ControlWritten)
    {
        // The request bit in cr0.1 asks for the system routine, with its reasons in r0.6.
        uint32_t exceptions = 0;
        std::memcpy(&exceptions, m_Arf[EU_ARCHITECTURE_REGISTER_TYPE_CONTROL >> 4] + 4, 4);
        const uint32_t request = KernelCap(KERNELCAPS_SYSTEM_ROUTINE_REQUEST_BIT);
        if ((exceptions & request) != 0)
        {
            SEUMessage message;
            message.Kind = EU_MESSAGE_SYSTEM_ROUTINE_REQUEST;
            message.Offset = m_Step.Offset;
            // r0.6 is the seventh dword of the first register: 6 * 4 = byte 24.
            std::memcpy(&message.Reasons, m_Grf.data() + 24, 4);
            m_Messages.push_back(std::move(message));
            // The message is recorded in every case. Without a routine, or with a request made
            // inside it, execution just carries on.
            if (m_HasRoutine && !m_InRoutine)
            {
                EnterSystemRoutine();
            }
        }
    }
    if (ok && m_ControlBitsWritten && m_InRoutine)
    {
        ok = ReturnFromSystemRoutine();
    }
    if (ok && m_IpWritten)
    {
        uint32_t target = 0;
        std::memcpy(&target, m_Arf[EU_ARCHITECTURE_REGISTER_TYPE_IP >> 4], sizeof(target));
        ok = SetNextIp(int64_t(target));
    }
    // Has to come after the last call that can end in Fail, SetNextIp above, because Fail
    // disassembles the instruction the decoder still holds.
    m_Decoder->SetInstruction(nullptr);
    if (ok)
    {
        m_Ip = m_NextIp;
    }
    return ok;
}

// The target is a byte offset from the kernel's start, taken as 64 bits so that a negative one is
// refused rather than wrapped. The range test must precede the lookup in m_InstructionStart. With
// instructions at 0 and 16 and the end at 24, a jump to 24 passes and one to 8 fails.
bool CEUInterpreter::SetNextIp(int64_t target)
{
    if (target < 0 || target > int64_t(m_Kernel.size()) || !m_InstructionStart[size_t(target)])
    {
        return Fail("jump to 0x%llX, which is no instruction of the kernel",
                    static_cast<long long>(target));
    }
    m_NextIp = unsigned(target);
    return true;
}

std::string CEUInterpreter::DisassemblyLine() const
{
    CDisassemblyText text;
    m_Decoder->Print(text);
    std::string line =
        static_cast<const char*>(text) != nullptr ? static_cast<const char*>(text) : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
    {
        line.pop_back();
    }
    const size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

// Returns false in every case, so callers can write "return Fail(...)". It sets only the text;
// m_Failed follows in Run once Step returns false. A reason longer than 255 characters is cut.
bool CEUInterpreter::Fail(const char* format, ...)
{
    char reason[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    char prefix[16];
    std::snprintf(prefix, sizeof(prefix), "0x%04X: ", m_Step.Offset);
    m_Error = std::string(prefix) + reason + ": " + DisassemblyLine();
    return false;
}

bool CEUInterpreter::Unsupported(const char* what)
{
    return Fail("unsupported %s (opcode %u)", what, m_Step.Opcode);
}
} // namespace gfxtest
