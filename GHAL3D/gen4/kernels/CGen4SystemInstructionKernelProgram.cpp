// CGen4SystemInstructionKernelProgram.cpp: creation of the system-instruction kernel program,
// Initialize with the context it emits through, and the emission step every helper shares.
#include "GHAL3D/gen4/kernels/CGen4SystemInstructionKernelProgram.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kRoutineCount = 2;
constexpr unsigned int kDebugRoutine = 0;
} // namespace

RETVAL CGen4SystemInstructionKernelProgram::Create(const void* globalData, PLATFORM platform,
                                                   const S3DKernelHardwareCapabilities& caps,
                                                   GEN4_SIP_HANDLE handle,
                                                   CGen4SystemInstructionKernelProgram*& out)
{
    out = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        return CompleteCreate(
            new CGen4_0SystemInstructionKernelProgram(globalData, platform, caps, handle), out);
    case 4:
    case 6:
    case 7:
        return CompleteCreate(
            new CGen4_5SystemInstructionKernelProgram(globalData, platform, caps, handle), out);
    default:
        return RETVAL_OUT_OF_SYSTEM_MEMORY;
    }
}

void CGen4SystemInstructionKernelProgram::Delete(CGen4SystemInstructionKernelProgram*& p)
{
    DeleteObject(p);
}

CGen4SystemInstructionKernelProgram::CGen4SystemInstructionKernelProgram(
    const void* globalData, PLATFORM platform, const S3DKernelHardwareCapabilities& caps,
    GEN4_SIP_HANDLE handle)
    : CGen4KernelProgram(globalData, platform, caps), m_Handle(handle)
{
}

CGen4SystemInstructionKernelProgram::~CGen4SystemInstructionKernelProgram()
{
    CGen4CodeGeneratorContext::Delete(m_pContext);
}

RETVAL CGen4SystemInstructionKernelProgram::AttachContext()
{
    RETVAL result = CGen4KernelProgram::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    if (static_cast<unsigned int>(m_Handle) - 1u >= kRoutineCount)
    {
        return RETVAL_UNSUPPORTED;
    }
    m_RoutineIndex = static_cast<unsigned int>(m_Handle) - 1u;
    if (m_pContext == nullptr)
    {
        result =
            CGen4CodeGeneratorContext::Create(GlobalData(), Platform(), m_KernelCaps, m_pContext);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    m_pContext->SetStream(GetProgram());
    return RETVAL_SUCCESS;
}

RETVAL CGen4SystemInstructionKernelProgram::Initialize()
{
    RETVAL result = AttachContext();
    if (!Succeeded(result))
    {
        return result;
    }
    m_PerThreadScratchSpaceSize = cSIPScratchSizeInBytes[m_RoutineIndex];
    if (m_RoutineIndex == kDebugRoutine)
    {
        m_PerThreadScratchSpaceSize += cSIPFlushSizeInBytes;
        result = BuildDebug();
    }
    else
    {
        result = EmitMaskStackRoutine();
    }
    m_pContext->SetStream(nullptr);
    return result;
}

CGen4EUInstructionEncoder_Align1*
CGen4SystemInstructionKernelProgram::BeginAlign1(EU_OPCODE opcode, unsigned int channels,
                                                 bool maskEnabled)
{
    CGen4EUInstructionEncoder_Align1* encoder =
        m_pContext != nullptr ? m_pContext->Align1Encoder() : nullptr;
    if (encoder == nullptr)
    {
        return nullptr;
    }
    encoder->Init();
    encoder->SetOpCode(opcode);
    encoder->SetExecutionSize(channels);
    if (!maskEnabled)
    {
        encoder->SetMaskControl(EU_MASK_CONTROL_NOMASK);
    }
    return encoder;
}

RETVAL CGen4SystemInstructionKernelProgram::EmitAlign1()
{
    if (m_pContext == nullptr || m_pContext->Align1Encoder() == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return m_pContext->AddInstruction(m_pContext->Align1Encoder()->GetInstructionPointer());
}

uint32_t CGen4SystemInstructionKernelProgram::ExceptionStatusBits() const
{
    return Cap(KERNELCAPS_OVERFLOW_REASON) | Cap(KERNELCAPS_UNDERFLOW_REASON) |
           Cap(KERNELCAPS_IF_STACK_REASON) | Cap(KERNELCAPS_LOOP_STACK_REASON) |
           Cap(KERNELCAPS_FUNCTION_REASON);
}
} // namespace GHAL3D
