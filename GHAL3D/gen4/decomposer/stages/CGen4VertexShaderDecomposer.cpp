// CGen4VertexShaderDecomposer.cpp: creation of the vertex stage decomposer per render-core
// family and of its channel-parallel decomposer, its teardown, the layout of one function's
// LIR, the routing of IR instructions to the channel-parallel decomposer, and the answers to
// the stage questions that decomposer forwards: shader queries, the function being decomposed,
// the label space, the scratch counters, the depth maxima and the spill and fill hooks.
#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// A family-specific object is created first, and its initialization builds the channel-parallel
// decomposer, which receives this object as its stage and calls back into it. DecomposeFunction
// then runs once per shader function: it records the current function, wraps the main one in
// prolog and epilog, sends each IR instruction through Decompose, and finishes with a pass over
// the resulting list. Labels, scratch counters and depth maxima belong to the object, not to a
// function, so they carry on from one function to the next. Errors travel as return words, and the
// first one stops the work.
constexpr RETVAL kUnsupported = 2;

// Success is the low bit: 1 passes, while 2 (unsupported) and 8 (out of memory) are even and fail.
bool Failed(RETVAL result)
{
    return (result & 1) == 0;
}
} // namespace

// Only stores what it is given. Work that can fail waits for Initialize, which can return an error
// word. The symbol table is kept a second time under its vertex type, because the later steps here
// need that type.
CGen4VertexShaderDecomposer::CGen4VertexShaderDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    const CVertexShader* shader, const SGen4VertexShaderKernelProgramCacheKey* key,
    const CGen4VertexShaderSymbolTable* symbolTable)
    : CGen4ShaderDecomposer(globalData, platform, executionSize, symbolTable),
      m_pVertexShader(shader), m_pKey(key), m_pVertexSymbolTable(symbolTable)
{
}

// Covers destruction that does not come through the static Delete. The shader, key and symbol
// table are not released here.
CGen4VertexShaderDecomposer::~CGen4VertexShaderDecomposer()
{
    CGen4ChannelParallelShaderDecomposer::Delete(m_pChannelParallelDecomposer);
}

RETVAL CGen4VertexShaderDecomposer::Create(const void* globalData, PLATFORM platform,
                                           unsigned int executionSize, const CVertexShader* shader,
                                           const SGen4VertexShaderKernelProgramCacheKey* key,
                                           const CGen4VertexShaderSymbolTable* symbolTable,
                                           CGen4VertexShaderDecomposer*& out)
{
    // Cleared first, so an unsupported family leaves the caller with null and not an old pointer.
    out = nullptr;
    // Families 4 and 6 share one variant. A value without a case, such as 5, returns 2 and
    // allocates nothing.
    switch (platform.CoreFamily)
    {
    case 3:
        return CompleteCreate(new CGen4_0VertexShaderDecomposer(globalData, platform, executionSize,
                                                                shader, key, symbolTable),
                              out);
    case 4:
    case 6:
        return CompleteCreate(new CGen4_5VertexShaderDecomposer(globalData, platform, executionSize,
                                                                shader, key, symbolTable),
                              out);
    case 7:
        return CompleteCreate(new CGen5_75VertexShaderDecomposer(
                                  globalData, platform, executionSize, shader, key, symbolTable),
                              out);
    default:
        return kUnsupported;
    }
}

void CGen4VertexShaderDecomposer::Delete(CGen4VertexShaderDecomposer*& decomposer)
{
    // The member may be reached only through a non-null pointer. The channel-parallel decomposer
    // goes first, while the stage object it was given still exists.
    if (decomposer != nullptr)
    {
        CGen4ChannelParallelShaderDecomposer::Delete(decomposer->m_pChannelParallelDecomposer);
    }
    DeleteObject(decomposer);
}

// The order matters: the base must succeed before anything is built on it, and the
// channel-parallel decomposer comes last because it is handed `this`.
RETVAL CGen4VertexShaderDecomposer::Initialize()
{
    const RETVAL base = CGen4ShaderDecomposer::Initialize();
    if (Failed(base))
    {
        return base;
    }
    // The label table allocates its buckets in the constructor, which cannot report failure, so
    // the check is made here.
    if (!m_Labels.Made())
    {
        return 8;
    }
    // The creation's word is returned unchanged, so a failure there fails the whole
    // initialization.
    return CGen4ChannelParallelShaderDecomposer::Create(
        GlobalData(), Platform(), GetExecutionSize(), this, m_pVertexSymbolTable,
        m_pChannelParallelDecomposer);
}

// The three family variants add no steps of their own to the common initialization.
RETVAL CGen4_0VertexShaderDecomposer::Initialize()
{
    return CGen4VertexShaderDecomposer::Initialize();
}

RETVAL CGen4_5VertexShaderDecomposer::Initialize()
{
    return CGen4VertexShaderDecomposer::Initialize();
}

RETVAL CGen5_75VertexShaderDecomposer::Initialize()
{
    return CGen4VertexShaderDecomposer::Initialize();
}

bool CGen4VertexShaderDecomposer::WaBit(unsigned int byte, unsigned char mask) const
{
    return GhalWaBit(GlobalData(), byte, mask);
}

// The workaround bit selects the shorter limit, so code that splits URB writes should ask here and
// not use either constant directly.
unsigned int CGen4VertexShaderDecomposer::URBWriteLimit() const
{
    return WaBit(kShortURBWriteWaByte, kShortURBWriteWaMask) ? kShortURBWriteLimit : kURBWriteLimit;
}

// ----- the function layout and the routing of instructions -----

RETVAL CGen4VertexShaderDecomposer::DecomposeFunction(CShaderFunction* function,
                                                      CGen4LIRInstructionList* list)
{
    // Must be set before DecomposingMainFunction is asked, since that compares against this
    // member. It is updated even when the missing list makes the call fail.
    m_pCurrentFunction = function;
    if (list == nullptr)
    {
        return kUnsupported;
    }
    // Asked once, so prolog and epilog depend on the same answer.
    const bool main = DecomposingMainFunction();
    RETVAL result = 1;
    if (main)
    {
        result = AddProlog(list);
    }
    // A null function or one without an instruction list counts as zero instructions. If it still
    // qualifies as main, the prolog and epilog are laid down with nothing between them.
    CShaderInstructionList* instructions =
        function != nullptr ? function->GetInstructionList() : nullptr;
    const unsigned int count = instructions != nullptr ? instructions->GetInstructionCount() : 0;
    // A failed prolog skips this loop, and a failure at instruction i leaves the earlier ones in
    // the list, as nothing is rolled back.
    for (unsigned int i = 0; i < count && !Failed(result); ++i)
    {
        result = Decompose(i, instructions, list);
    }
    if (!Failed(result) && main)
    {
        result = AddEpilog(list);
    }
    // Runs after the epilog so that its instructions are covered too. The walk starts at index 0
    // of the list, not at the first instruction this call added.
    for (unsigned int i = 0; i < list->GetNumInstructions() && !Failed(result); ++i)
    {
        CGen4LIRInstruction* in = list->GetInstruction(i);
        // Sources are completed first, so the header and register steps see the instruction's full
        // set of sources.
        in->AddUnwrittenDestinationsAsSources();
        result = in->OptimizePayloadHeader();
        if (!Failed(result))
        {
            result = in->AssignIntermediateDestinationRegisters(m_pVertexSymbolTable);
        }
    }
    return result;
}

RETVAL CGen4VertexShaderDecomposer::Decompose(unsigned int index,
                                              CShaderInstructionList* instructions,
                                              CGen4LIRInstructionList* list)
{
    // Null until Initialize has succeeded in creating it.
    if (m_pChannelParallelDecomposer == nullptr)
    {
        return kUnsupported;
    }
    // A null list or an index past the end skips the trial read and goes on to the
    // channel-parallel decomposer, whose answer is returned.
    if (instructions != nullptr && index < instructions->GetInstructionCount())
    {
        // Only a check that the instruction reads: the channel-parallel decomposer reads it
        // again itself.
        CShaderInstruction instruction;
        const RETVAL read = instructions->GetInstruction(index, instruction);
        // An unreadable instruction ends here, before anything is added to the LIR list for it.
        if (Failed(read))
        {
            return read;
        }
    }
    return m_pChannelParallelDecomposer->Decompose(index, instructions, list);
}

// ----- shader queries -----

unsigned int CGen4VertexShaderDecomposer::GetShaderResourceType(unsigned int resource) const
{
    // Either pointer may be missing, and both cases give 0.
    const CShaderResourceDecl* resources =
        m_pVertexShader != nullptr ? m_pVertexShader->GetResourceDeclarations() : nullptr;
    return resources != nullptr ? static_cast<unsigned int>(resources->GetResourceType(resource))
                                : 0u;
}

bool CGen4VertexShaderDecomposer::IsOutputRegisterIndexed(unsigned int reg) const
{
    const CShaderOutputDecl* outputs =
        m_pVertexShader != nullptr ? m_pVertexShader->GetOutputRegisterDeclarations() : nullptr;
    return outputs != nullptr && outputs->IsIndexed(reg);
}

bool CGen4VertexShaderDecomposer::DecomposingMainFunction() const
{
    // Without a shader there is nothing to compare with, so every function counts as main and gets
    // a prolog and an epilog.
    if (m_pVertexShader == nullptr)
    {
        return true;
    }
    return m_pCurrentFunction == m_pVertexShader->GetMainFunction();
}

// 0 is also the answer before the first DecomposeFunction call gives a function.
unsigned int CGen4VertexShaderDecomposer::CurrentShaderFunctionNumber() const
{
    return m_pCurrentFunction != nullptr ? m_pCurrentFunction->GetFunctionNumber() : 0;
}

// ----- labels -----

RETVAL CGen4VertexShaderDecomposer::PushLoopLabels()
{
    // Each successful push needs one pop when the loop closes. With the counter at 5, the loop
    // gets 5, 6 and 7, and the next label handed out is 8.
    return m_Labels.PushLoopLabels();
}

RETVAL CGen4VertexShaderDecomposer::PopLoopLabels()
{
    return m_Labels.PopLoopLabels();
}

// The first request for a function number assigns its label and later ones return the same, so a
// call can be laid down before the function's own code.
RETVAL CGen4VertexShaderDecomposer::GetFunctionLabel(unsigned int function, unsigned int& label)
{
    return m_Labels.GetFunctionLabel(function, label);
}

// This getter and the next two read the top of their stacks, so they must be asked between the
// loop's push and its pop. Outside any loop they answer 0.
unsigned int CGen4VertexShaderDecomposer::GetLoopLabel() const
{
    return m_Labels.LoopLabel();
}

unsigned int CGen4VertexShaderDecomposer::GetContinueLabel() const
{
    return m_Labels.ContinueLabel();
}

unsigned int CGen4VertexShaderDecomposer::GetBreakLabel() const
{
    return m_Labels.BreakLabel();
}

// ----- scratch counters and depth maxima -----

unsigned int CGen4VertexShaderDecomposer::GetNumTemporaryScratchSpaceWrites() const
{
    return m_TemporaryScratchWrites;
}

unsigned int CGen4VertexShaderDecomposer::GetNumOutputScratchSpaceWrites() const
{
    return m_OutputScratchWrites;
}

unsigned int CGen4VertexShaderDecomposer::GetNumSpillFillScratchSpaceReadWrites() const
{
    return m_SpillFillScratchReadWrites;
}

// The three Add calls raise their counter by one each, so a caller reports every scratch access
// separately.
void CGen4VertexShaderDecomposer::AddTemporaryScratchSpaceWrite()
{
    ++m_TemporaryScratchWrites;
}

void CGen4VertexShaderDecomposer::AddOutputScratchSpaceWrite()
{
    ++m_OutputScratchWrites;
}

void CGen4VertexShaderDecomposer::AddSpillFillScratchSpaceReadWrite()
{
    ++m_SpillFillScratchReadWrites;
}

unsigned int CGen4VertexShaderDecomposer::GetMaxIfDepth() const
{
    return m_MaxIfDepth;
}

unsigned int CGen4VertexShaderDecomposer::GetMaxLoopDepth() const
{
    return m_MaxLoopDepth;
}

// Only a deeper level changes the member. The maximum spans all functions decomposed by this
// object, not just the current one.
void CGen4VertexShaderDecomposer::TrackMaxIfDepth(unsigned int depth)
{
    if (depth > m_MaxIfDepth)
    {
        m_MaxIfDepth = depth;
    }
}

void CGen4VertexShaderDecomposer::TrackMaxLoopDepth(unsigned int depth)
{
    if (depth > m_MaxLoopDepth)
    {
        m_MaxLoopDepth = depth;
    }
}

// ----- the spill and fill hooks -----

RETVAL CGen4VertexShaderDecomposer::InsertRegSpill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool divergent)
{
    // A spill asked for before initialization has succeeded returns 2, with list, position and
    // order untouched.
    if (m_pChannelParallelDecomposer == nullptr)
    {
        return kUnsupported;
    }
    return m_pChannelParallelDecomposer->InsertRegSpill(flags, list, position, order, firstRegister,
                                                        registerCount, scratchLocation, divergent);
}

// Same path as the spill, with `everyChannel` handed on unchanged as the last argument.
RETVAL CGen4VertexShaderDecomposer::InsertRegFill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool everyChannel)
{
    if (m_pChannelParallelDecomposer == nullptr)
    {
        return kUnsupported;
    }
    return m_pChannelParallelDecomposer->InsertRegFill(
        flags, list, position, order, firstRegister, registerCount, scratchLocation, everyChannel);
}
} // namespace GHAL3D
