// CGen4CodeGeneratorContext.cpp: the plain code-generator context: creation, the stream and
// kernel kind, the forwards to the kernel library, and the basic-block boundary lists.
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

#include <cstdint>

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = 16;
} // namespace

RETVAL CGen4CodeGeneratorContext::Create(const void* globalData, PLATFORM platform,
                                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                                         CGen4CodeGeneratorContext*& out)
{
    return CompleteCreate(new CGen4CodeGeneratorContext(globalData, platform, caps), out);
}

CGen4CodeGeneratorContext::CGen4CodeGeneratorContext(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps)
    : CGen4KernelLibrary(globalData, platform, true, nullptr, caps),
      m_Boundaries1(kInitialBoundaryEntries), m_Boundaries2(kInitialBoundaryEntries),
      m_Boundaries3(kInitialBoundaryEntries)
{
}

CGen4CodeGeneratorContext::~CGen4CodeGeneratorContext() = default;

void CGen4CodeGeneratorContext::Reset()
{
    CGen4KernelLibrary::Reset();
    m_FuncIStackOverflow = false;
    m_FuncLStackOverflow = false;
}

unsigned int CGen4CodeGeneratorContext::GetResourceBindingTableIndex(unsigned int) const
{
    return 0;
}

unsigned int CGen4CodeGeneratorContext::GetConstantBufferBindingTableIndex(unsigned int) const
{
    return 0;
}

unsigned int CGen4CodeGeneratorContext::GetColorBufferBindingTableIndex(unsigned int) const
{
    return 0;
}

unsigned int CGen4CodeGeneratorContext::GetResourceReturnType(unsigned int) const
{
    return 0;
}

unsigned int CGen4CodeGeneratorContext::GetPhysicalRegister(unsigned int reg) const
{
    return reg;
}

unsigned int CGen4CodeGeneratorContext::GetPhysicalSubRegister(unsigned int) const
{
    return 0;
}

bool CGen4CodeGeneratorContext::IsInputRegisterIndexed(unsigned int) const
{
    return false;
}

unsigned int CGen4CodeGeneratorContext::GetMaxDeclaredInputRegister() const
{
    return 0;
}

void CGen4CodeGeneratorContext::SetStream(CKernelStream* stream)
{
    SetOutputStream(stream);
    m_SchedulerMode = GEN4_ISA_SCHEDULER_MODE_NONE;
    m_pCurrentBoundaries = nullptr;
}

void CGen4CodeGeneratorContext::SetStream(CKernelStream* stream, Gen4ISACodeSchedulerMode mode)
{
    SetOutputStream(stream);
    m_SchedulerMode = mode;
    switch (mode)
    {
    case GEN4_ISA_SCHEDULER_MODE_VERTEX:
    case GEN4_ISA_SCHEDULER_MODE_GEOMETRY:
    case GEN4_ISA_SCHEDULER_MODE_CLIPPER:
    case GEN4_ISA_SCHEDULER_MODE_SETUP:
    case GEN4_ISA_SCHEDULER_MODE_PIXEL8:
        m_pCurrentBoundaries = &m_Boundaries1;
        break;
    case GEN4_ISA_SCHEDULER_MODE_PIXEL16:
        m_pCurrentBoundaries = &m_Boundaries2;
        break;
    case GEN4_ISA_SCHEDULER_MODE_PIXEL32:
        m_pCurrentBoundaries = &m_Boundaries3;
        break;
    default:
        m_pCurrentBoundaries = nullptr;
        break;
    }
}

RETVAL CGen4CodeGeneratorContext::AddInstruction(const G4HDL::SEUInstruction* instruction)
{
    if (GetOutputStream() == nullptr)
    {
        return 2;
    }
    return CGen4KernelLibrary::AddInstruction(instruction, kInstructionSize);
}

RETVAL CGen4CodeGeneratorContext::OptimizeDependencies()
{
    return GetOutputStream() != nullptr ? CGen4KernelLibrary::OptimizeDependencies() : 2;
}

RETVAL CGen4CodeGeneratorContext::ForwardRequest(RETVAL (CGen4KernelLibrary::*request)(unsigned int,
                                                                                       bool),
                                                 bool inFunction)
{
    return GetOutputStream() != nullptr ? (this->*request)(kInstructionSize, inFunction) : 2;
}

RETVAL CGen4CodeGeneratorContext::AddIStackOverflow(bool inFunction)
{
    return ForwardRequest(&CGen4KernelLibrary::AddIStackOverflow, inFunction);
}

RETVAL CGen4CodeGeneratorContext::AddIStackUnderflow(bool inFunction)
{
    return ForwardRequest(&CGen4KernelLibrary::AddIStackUnderflow, inFunction);
}

RETVAL CGen4CodeGeneratorContext::AddLStackOverflow(bool inFunction)
{
    return ForwardRequest(&CGen4KernelLibrary::AddLStackOverflow, inFunction);
}

RETVAL CGen4CodeGeneratorContext::AddLStackUnderflow(bool inFunction)
{
    return ForwardRequest(&CGen4KernelLibrary::AddLStackUnderflow, inFunction);
}

RETVAL CGen4CodeGeneratorContext::AddILStackOverflow(bool inFunction)
{
    return ForwardRequest(&CGen4KernelLibrary::AddILStackOverflow, inFunction);
}

RETVAL CGen4CodeGeneratorContext::AddILStackUnderflow(bool inFunction)
{
    return ForwardRequest(&CGen4KernelLibrary::AddILStackUnderflow, inFunction);
}

RETVAL CGen4CodeGeneratorContext::ResolveLabels()
{
    return CGen4KernelLibrary::ResolveLabels(this);
}

RETVAL CGen4CodeGeneratorContext::AddBBBoundary()
{
    if (m_pCurrentBoundaries == nullptr)
    {
        return 1;
    }
    const CKernelStream* stream = GetOutputStream();
    const unsigned int bytes = stream != nullptr ? stream->GetUsedSpace() : 0;
    const unsigned int last = bytes / kInstructionSize - 1; // 0xFFFFFFFF while empty
    // The first block after a reset is recorded whatever its last index, 0 included: a block
    // of the one instruction 0 is a block of its own (and label resolution puts a long jump
    // behind its branch into a block of its own only when that boundary is there).
    if (m_BoundaryRecorded && last == m_LastBoundary)
    {
        return 1;
    }
    const bool stored = m_pCurrentBoundaries->SetElement(m_pCurrentBoundaries->GetSize(), last);
    m_LastBoundary = last;
    m_BoundaryRecorded = true;
    return stored ? 1 : 8;
}

void CGen4CodeGeneratorContext::ResetBBBoundaries()
{
    if (m_pCurrentBoundaries != nullptr)
    {
        m_pCurrentBoundaries->Delete();
    }
    m_LastBoundary = 0;
    m_BoundaryRecorded = false;
}

RETVAL CGen4CodeGeneratorContext::UpdateBBBoundaries(unsigned int index)
{
    if (m_pCurrentBoundaries == nullptr || m_pCurrentBoundaries->GetSize() == 0)
    {
        return 1;
    }
    // From the last boundary down, each moves one place up and one instruction on, until the
    // first below the index: that one stays and is followed by itself plus one. For the
    // instruction appended after every block this appends the last boundary plus one. A
    // boundary that cannot be stored (the list fails to grow) is lost.
    CBoundaryList& list = *m_pCurrentBoundaries;
    for (unsigned int j = list.GetSize(); j-- > 0;)
    {
        const unsigned int boundary = list.GetElement(j);
        list.SetElement(j + 1, boundary + 1);
        if (boundary < index)
        {
            break;
        }
    }
    return 1;
}
} // namespace GHAL3D
