// CGen4CodeGeneratorContext.cpp: the plain code-generator context: creation, the stream and
// kernel kind, the forwards to the kernel library, and the basic-block boundary lists.
#include "GHAL3D/gen4/lir/CGen4CodeGeneratorContext.h"

#include <cstdint>

namespace GHAL3D
{
namespace
{
// Feeds 16-byte instructions into the selected output stream through the base kernel library and
// remembers where basic blocks end. Choosing a stream with a mode also selects one of three
// boundary lists; AddBBBoundary then appends the index of the last instruction emitted, and
// UpdateBBBoundaries renumbers the list when an instruction is inserted later. The emitting calls
// answer 2, a failure because bit 0 is clear, while no stream is set. With no list selected, the
// boundary calls do nothing and still succeed.
constexpr unsigned int kInstructionSize = 16;
// The boundary of an empty first block: before the first instruction.
constexpr unsigned int kBeforeStream = 0xFFFFFFFFu;

// A boundary's place in the order of the list.
int64_t Order(unsigned int boundary)
{
    // The marker is the largest unsigned value, so a plain comparison would sort it last; widened
    // to 64 bits it becomes -1 and sorts before instruction 0.
    return boundary == kBeforeStream ? -1 : int64_t(boundary);
}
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
    // The stream, scheduler mode and boundary lists are not touched by the lines here; boundaries
    // are emptied separately by ResetBBBoundaries.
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
    // Registers map one to one here, and the sub-register is always 0, so a register number passes
    // through unchanged.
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
    // Without a mode there is no list, so AddBBBoundary records nothing for this stream.
    m_pCurrentBoundaries = nullptr;
}

// Selecting a list does not empty it, and m_LastBoundary also carries over from the previous
// stream.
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
    // The 8-wide pixel kernel shares the first list with the non-pixel kinds, while the 16- and
    // 32-wide ones have their own, so the boundaries of all three pixel widths can be held at
    // once.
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

// The request is a pointer to the library's two-parameter overload, which the one-parameter
// methods of the same name below pass in; this keeps the stream check and the instruction size in
// one place.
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
    // A boundary is the index of a block's last instruction: 48 bytes used give 48 / 16 - 1 = 2.
    // With 0 bytes the unsigned subtraction wraps to kBeforeStream, which is intended.
    const unsigned int last = bytes / kInstructionSize - 1; // 0xFFFFFFFF while empty
    // Several requests at the same stream position yield one entry.
    if (last == m_LastBoundary)
    {
        return 1;
    }
    const bool stored = m_pCurrentBoundaries->SetElement(m_pCurrentBoundaries->GetSize(), last);
    m_LastBoundary = last;
    return stored ? 1 : 8;
}

void CGen4CodeGeneratorContext::ResetBBBoundaries()
{
    if (m_pCurrentBoundaries != nullptr)
    {
        // Only the selected list is emptied; the other two keep their entries.
        m_pCurrentBoundaries->Delete();
    }
    m_LastBoundary = 0;
}

// Needs a selected list that is already in Order; the caller checks the pointer. A boundary
// already present counts as success and is not stored twice.
bool CGen4CodeGeneratorContext::InsertBoundary(unsigned int boundary)
{
    CBoundaryList& list = *m_pCurrentBoundaries;
    const unsigned int size = list.GetSize();
    unsigned int place = 0;
    while (place < size && Order(list.GetElement(place)) < Order(boundary))
    {
        ++place;
    }
    if (place < size && list.GetElement(place) == boundary)
    {
        return true;
    }
    // Grow by one at the end, then open the place.
    if (!list.SetElement(size, size > 0 ? list.GetElement(size - 1) : boundary))
    {
        return false;
    }
    // Runs from the end down so that no entry is overwritten before it is copied. Inserting 3 into
    // {2, 6} goes through {2, 6, 6} to {2, 3, 6}.
    for (unsigned int j = size; j > place; --j)
    {
        list.SetElement(j, list.GetElement(j - 1));
    }
    list.SetElement(place, boundary);
    return true;
}

// Index is the position of the newly inserted instruction. With {2, 5} and index 4, the 5 moves to
// 6, then 3 and 4 are inserted, giving {2, 3, 4, 6}.
RETVAL CGen4CodeGeneratorContext::UpdateBBBoundaries(unsigned int index)
{
    if (m_pCurrentBoundaries == nullptr || m_pCurrentBoundaries->GetSize() == 0)
    {
        return 1;
    }
    CBoundaryList& list = *m_pCurrentBoundaries;
    for (unsigned int j = 0; j < list.GetSize(); ++j)
    {
        const unsigned int boundary = list.GetElement(j);
        // Comparing through Order leaves the kBeforeStream marker alone for a real index; a raw
        // comparison would add 1 to it and wrap it to 0. Shifting every later entry by the same
        // amount preserves the order InsertBoundary relies on.
        if (Order(boundary) >= Order(index))
        {
            list.SetElement(j, boundary + 1);
        }
    }
    // The instruction before the inserted one ends a block, and the inserted one is a block of
    // its own. A boundary that cannot be stored is lost; the list stays ordered.
    if (index > 0)
    {
        InsertBoundary(index - 1);
    }
    InsertBoundary(index);
    return 1;
}
} // namespace GHAL3D
