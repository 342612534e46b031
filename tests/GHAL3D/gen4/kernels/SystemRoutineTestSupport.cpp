// SystemRoutineTestSupport.cpp: the system-routine tests' program fixture and routine bytes.
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"

#include <cstring>
#include <sstream>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
SystemRoutineFixture::SystemRoutineFixture(unsigned int family_, GEN4_SIP_HANDLE handle)
    : caps(KernelCapsOf(family_)), family(family_)
{
    program =
        new CTestSystemInstructionProgram(wa.GlobalData(), KernelFamily(family), caps, handle);
    program->Acquire();
}

SystemRoutineFixture::~SystemRoutineFixture()
{
    program->Release();
}

SEUInstruction SystemRoutineFixture::At(unsigned int index) const
{
    SEUInstruction instruction = {};
    const void* p = program->GetProgram()->GetSegmentAddress(16 * index, 16);
    if (p != nullptr)
    {
        std::memcpy(&instruction, p, 16);
    }
    return instruction;
}

std::set<unsigned int> ExecutedInstructions(const CEUInterpreter& eu)
{
    std::set<unsigned int> out;
    std::istringstream lines(eu.Trace());
    std::string line;
    while (std::getline(lines, line))
    {
        out.insert(unsigned(std::stoul(line.substr(0, 6), nullptr, 16)) / 16);
    }
    return out;
}

std::vector<uint8_t> RoutineBytes(unsigned int family, GEN4_SIP_HANDLE handle,
                                  const S3DKernelHardwareCapabilities* caps)
{
    FakeGhalInterface wa;
    CGen4SystemInstructionKernelProgram* program = nullptr;
    const RETVAL result = CGen4SystemInstructionKernelProgram::Create(
        wa.GlobalData(), KernelFamily(family), caps != nullptr ? *caps : KernelCapsOf(family),
        handle, program);
    EXPECT_EQ(result, 1u) << "family " << family << " handle " << handle;
    if (program == nullptr)
    {
        return {};
    }
    std::vector<uint8_t> bytes = KernelBytes(*program->GetProgram());
    CGen4SystemInstructionKernelProgram::Delete(program);
    return bytes;
}
} // namespace gfxtest
