// SystemRoutineTestSupport.h: what the system-routine tests share: a system-instruction
// program that attaches its context without building a routine (so a test can call the
// helpers one by one), a fixture that owns one, the built routines of a family, the thread
// the runs on the interpreter play, and the instructions a traced run executed.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "GHAL3D/gen4/kernels/CGen4SystemInstructionKernelProgram.h"
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"
#include "support/eu/EUInterpreter.h"

namespace gfxtest
{
// The thread that raised the routine in the runs: EU 3, thread slot 2 (sr0 bytes 1 and 0).
constexpr unsigned int kRoutineThreadEu = 3;
constexpr unsigned int kRoutineThreadSlot = 2;
// The request bit a kernel sets in cr0.1, and the reason bits in r0.6.
constexpr uint32_t kSystemRoutineRequest = 1u << 29;
constexpr uint32_t kUnderflowReason = 1u << 24;
constexpr uint32_t kIfStackReason = 1u << 25;
constexpr uint32_t kLoopStackReason = 1u << 26;
constexpr uint32_t kOptionReason = 1u << 27;
// Bits of r0.6 that are no reason and must survive the routine.
constexpr uint32_t kOtherStatusBits = 0x40000035;

// The indices of the native instructions a run with tracing on executed.
std::set<unsigned int> ExecutedInstructions(const CEUInterpreter& eu);

class CTestSystemInstructionProgram : public GHAL3D::CGen4SystemInstructionKernelProgram
{
public:
    using GHAL3D::CGen4SystemInstructionKernelProgram::AttachContext;
    using GHAL3D::CGen4SystemInstructionKernelProgram::CGen4SystemInstructionKernelProgram;
};

// A program of the family and handle with its context attached to its stream, nothing
// emitted yet; the capabilities are the family's unless a test changes caps before Attach.
struct SystemRoutineFixture
{
    FakeGhalInterface wa;
    G4HDL::S3DKernelHardwareCapabilities caps;
    unsigned int family;
    CTestSystemInstructionProgram* program = nullptr;

    explicit SystemRoutineFixture(unsigned int family = 7, GHAL3D::GEN4_SIP_HANDLE handle =
                                                               GHAL3D::GEN4_SIP_HANDLE_MASK_STACK);
    ~SystemRoutineFixture();
    SystemRoutineFixture(const SystemRoutineFixture&) = delete;
    SystemRoutineFixture& operator=(const SystemRoutineFixture&) = delete;

    GHAL3D::RETVAL Attach() { return program->AttachContext(); }
    CKernelStream& Stream() const { return *program->GetProgram(); }
    unsigned int Count() const { return program->GetProgram()->GetUsedSpace() / 16; }
    G4HDL::SEUInstruction At(unsigned int index) const;
    std::string Line(unsigned int index) const { return ListInstruction(family, At(index)); }
    std::vector<std::string> Lines() const { return Listing(family, Stream()); }
};

// The finished routine of the family and handle, made through Create on the capabilities
// (the family's when null): its bytes (empty, with a test failure, when Create fails).
std::vector<uint8_t> RoutineBytes(unsigned int family, GHAL3D::GEN4_SIP_HANDLE handle,
                                  const G4HDL::S3DKernelHardwareCapabilities* caps = nullptr);
// A kernel made through the kernel library of the family (which fills the jumps and inserts
// the requests for the system routine) that nests `levels` ifs of 16 channels: r10 word c
// counts the levels channel c enters, and channel c enters level k when r20 word c is greater
// than k. Its native bytes.
std::vector<uint8_t> NestedIfKernel(unsigned int family, unsigned int levels);
// The thread such a kernel runs as, with the mask-stack routine behind it: scratch for every
// thread slot's save area, sr0 the raising thread, r20 word c = c + 3 (channels 0-10 stop
// before the hardware if-mask stack overflows, 11-15 after) and r30.0 a marker.
void LoadNestedIfThread(CEUInterpreter& eu, unsigned int family);

// The debug routine's per-thread scratch: the save slice of every thread, then the
// render-cache flush slice of every thread.
constexpr unsigned int kDebugSaveSlice = 5280;
constexpr unsigned int kDebugFlushSlice = 8192;
// cr0.0 of the thread the debug-routine runs play.
constexpr uint32_t kDebugControl = 0x80000001;
// Eight dwords base << 12 | 0x11 * d: the patterns the debug-routine runs fill rn, mn and the
// architecture registers with (bases 0x10000 + n, 0x20000 + n and 0x30000 + the number).
std::vector<uint32_t> RegisterPattern(uint32_t base);
inline std::vector<uint32_t> GrfPattern(unsigned int r)
{
    return RegisterPattern(0x10000 + r);
}
inline std::vector<uint32_t> MrfPattern(unsigned int m)
{
    return RegisterPattern(0x20000 + m);
}
inline std::vector<uint32_t> ArfPattern(unsigned int number)
{
    return RegisterPattern(0x30000 + number);
}
// The thread the debug-routine runs play: scratch for every thread's two slices, r0-r127,
// m1-m15, a0, acc0, acc1, f0, the masks, the mask stack, its depths and the notification
// register filled with their patterns, r0.6 = reasons | kOtherStatusBits, every channel
// enabled and both mask stacks empty, sr0 the raising thread with the state register's
// general-register count, cr0 = kDebugControl, exceptions, 0x1230.
void LoadDebugRoutineThread(CEUInterpreter& eu, unsigned int family, uint32_t exceptions,
                            uint32_t reasons, unsigned int stateRegisters = 128);
} // namespace gfxtest
