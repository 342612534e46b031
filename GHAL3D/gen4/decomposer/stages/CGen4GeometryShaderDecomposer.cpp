// CGen4GeometryShaderDecomposer.cpp: creation of the geometry stage decomposer per render-core
// family and of its channel-parallel decomposer, its teardown and initialisation, the answers
// to the stage questions the channel-parallel decomposer forwards (declarations, labels,
// counters, the spill and fill hooks), the register staging, and the slots whose work lands
// with the emit, URB, stream-output and buffering code (2 until then).
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/kernels/Gen4GeometrySVBIPayload.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"

namespace GHAL3D
{
namespace
{
// Bit 0 is clear in 2, as it is in 8, so Succeeded treats both as failures; the success value used
// here is 1.
constexpr RETVAL kUnsupported = 2;

// Only the lowest bit decides: 1 passes, while 2 and 8 fail. Testing a result against zero instead
// would take the failures for success.
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// Vertices per primitive and hardware primitive type of an output topology; false outside the
// table.
bool TopologyShape(unsigned int topology, unsigned int& vertices, unsigned int& type)
{
    // The two outputs are written only on a match, so on false they keep what the caller put in.
    // Topologies 20 and 21 share one shape.
    switch (topology)
    {
    case 0:
        vertices = 1, type = 1;
        return true;
    case 2:
        vertices = 2, type = 2;
        return true;
    case 4:
        vertices = 2, type = 3;
        return true;
    case 10:
        vertices = 3, type = 4;
        return true;
    case 12:
        vertices = 3, type = 5;
        return true;
    case 19:
        vertices = 3, type = 14;
        return true;
    case 20:
    case 21:
        vertices = 3, type = 15;
        return true;
    default:
        return false;
    }
}
} // namespace

// Nothing here can fail or report an error; the work that can is left to Initialize. The table
// goes to the base and is also kept under its geometry type, because the register staging needs
// accessors of that type.
CGen4GeometryShaderDecomposer::CGen4GeometryShaderDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    const CGeometryShader* shader, const CStreamOutput* streamOutput,
    const SGen4GeometryShaderKernelProgramCacheKey* key,
    const CGen4GeometryShaderSymbolTable* symbolTable, bool payloadPassThrough,
    bool getupFromGeometryShader)
    : CGen4ShaderDecomposer(globalData, platform, executionSize, symbolTable),
      m_pGeometryShader(shader), m_pStreamOutput(streamOutput), m_pKey(key),
      m_pGeometrySymbolTable(symbolTable),
      m_PayloadPassThrough(payloadPassThrough), m_GetupFromGeometryShader(getupFromGeometryShader)
{
}

CGen4GeometryShaderDecomposer::~CGen4GeometryShaderDecomposer()
{
    // The pointer is still null when Initialize never ran or stopped before its creation step, so
    // this call is also reached with null.
    CGen4ChannelParallelShaderDecomposer::Delete(m_pChannelParallelDecomposer);
}

CGen4_5GeometryShaderDecomposer::CGen4_5GeometryShaderDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    const CGeometryShader* shader, const CStreamOutput* streamOutput,
    const SGen4GeometryShaderKernelProgramCacheKey* key,
    const CGen4GeometryShaderSymbolTable* symbolTable, bool payloadPassThrough,
    bool getupFromGeometryShader)
    : CGen4GeometryShaderDecomposer(globalData, platform, executionSize, shader, streamOutput, key,
                                    symbolTable, payloadPassThrough, getupFromGeometryShader)
{
    // Key and shader may each be null; 0 then stands in for the topology or the input primitive,
    // and the payload rule is still evaluated.
    const uint32_t apiTopology =
        key != nullptr ? static_cast<uint32_t>(key->NonOrthogonalState.GetPrimitiveTopology()) : 0;
    const uint32_t inputPrimitive =
        shader != nullptr ? static_cast<uint32_t>(shader->GetInputPrimitive()) : 0;
    // The rule depends on constructor arguments alone, so the flag is settled before Initialize
    // runs and a second Initialize leaves it as it is. Of the stream output only its presence
    // counts.
    m_SVBIPayloadEnable = Gen4_5GeometrySVBIPayloadEnable(
        globalData, getupFromGeometryShader, streamOutput != nullptr, apiTopology, inputPrimitive);
}

CGen5_75GeometryShaderDecomposer::~CGen5_75GeometryShaderDecomposer()
{
    // This body runs before the geometry destructor, so the cut set is emptied while the
    // channel-parallel decomposer still exists.
    m_StaticCutSet.Create(0);
}

// Finishes construction for the three family classes in one place: take a reference, run the
// initialisation, and undo both the reference and the out pointer if that fails.
RETVAL CGen4GeometryShaderDecomposer::CompleteGeometryCreate(CGen4GeometryShaderDecomposer* object,
                                                             unsigned int executionSize,
                                                             CGen4GeometryShaderDecomposer*& out)
{
    out = nullptr;
    // Create passes the result of each new expression straight in, so this one test covers a
    // failed allocation of whichever class was chosen.
    if (object == nullptr)
    {
        return 8;
    }
    out = object;
    // The reference must be held before Initialize runs: on failure Release drops this very one,
    // and on success it passes to the caller, who gives it up through Delete.
    object->Acquire();
    // The call is virtual and so reaches the family's own override. It could not move into the
    // base constructor, where the derived class does not exist yet and its override would not run.
    const RETVAL result = object->Initialize(executionSize);
    if (!Succeeded(result))
    {
        // The caller's pointer is cleared before the release, so it never names a destroyed
        // object; the local pointer still holds the address that Release needs.
        out = nullptr;
        object->Release();
    }
    return result;
}

RETVAL CGen4GeometryShaderDecomposer::Create(const void* globalData, PLATFORM platform,
                                             unsigned int executionSize,
                                             const CGeometryShader* shader,
                                             const CStreamOutput* streamOutput,
                                             const SGen4GeometryShaderKernelProgramCacheKey* key,
                                             const CGen4GeometryShaderSymbolTable* symbolTable,
                                             bool payloadPassThrough, bool getupFromGeometryShader,
                                             CGen4GeometryShaderDecomposer*& out)
{
    // Cleared up front so that the default branch, which allocates nothing, also leaves null
    // behind.
    out = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        return CompleteGeometryCreate(
            new CGen4_0GeometryShaderDecomposer(globalData, platform, executionSize, shader,
                                                streamOutput, key, symbolTable, payloadPassThrough,
                                                getupFromGeometryShader),
            executionSize, out);
    case 4:
    case 6:
        return CompleteGeometryCreate(
            new CGen4_5GeometryShaderDecomposer(globalData, platform, executionSize, shader,
                                                streamOutput, key, symbolTable, payloadPassThrough,
                                                getupFromGeometryShader),
            executionSize, out);
    case 7:
        return CompleteGeometryCreate(
            new CGen5_75GeometryShaderDecomposer(globalData, platform, executionSize, shader,
                                                 streamOutput, key, symbolTable, payloadPassThrough,
                                                 getupFromGeometryShader),
            executionSize, out);
    // The handled families are not a closed range: 5, for example, lies between two of them and
    // still ends here.
    default:
        return kUnsupported;
    }
}

RETVAL CGen4GeometryShaderDecomposer::Create(const void*, PLATFORM, unsigned int,
                                             const CGeometryShader*, const CStreamOutput*,
                                             const SGen6GeometryShaderKernelProgramCacheKey*,
                                             const CGen4GeometryShaderSymbolTable*, bool, bool,
                                             bool, CGen4GeometryShaderDecomposer*& out)
{
    // A caller may pass in a pointer left from an earlier use; clearing it keeps the failure from
    // looking like a created object.
    out = nullptr;
    return kUnsupported;
}

// ----- initialisation -----

RETVAL CGen4GeometryShaderDecomposer::Initialize(unsigned int)
{
    // The base part comes first, and a failure there returns before any geometry state is touched.
    RETVAL result = CGen4ShaderDecomposer::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    // The constructor cannot report a function-label table without buckets.
    if (!m_Labels.Made())
    {
        return 8;
    }
    // A second Initialize starts again with a decomposer of its own.
    CGen4ChannelParallelShaderDecomposer::Delete(m_pChannelParallelDecomposer);
    // The execution size is the one given to the constructor, not this method's unnamed argument.
    // Passing this as owner lets the new decomposer call back for labels, counters and
    // declarations, so it must not outlive this object.
    result = CGen4ChannelParallelShaderDecomposer::Create(
        GlobalData(), Platform(), GetExecutionSize(), this, m_pGeometrySymbolTable,
        m_pChannelParallelDecomposer);
    if (!Succeeded(result))
    {
        return result;
    }
    // The flags start as 0x1 | 0x2 | 0x4 = 0x7. The end-of-thread bit 0x8 stays clear, because a
    // write that carried it would end the thread before the later vertices are written.
    m_UrbWriteFlags = kUrbComplete | kUrbUsed | kUrbAllocate;
    m_ThreadEnded = false;
    // A plain assignment, so type and end bits left by an earlier Initialize are dropped; the
    // steps below only add bits with an or.
    m_PrimitiveInfo = kPrimStart;
    // Live and saved mirrors are cleared together, since a saved state from an earlier run would
    // describe nesting that no longer exists.
    m_Live = SFlowState();
    m_Saved = SFlowState();
    m_PendingCheck = false;
    m_DeferredCompletion = false;
    m_EmittedVertexCount = 0;
    m_StripVertexCount = 0;
    // More than one function is enough to set the flag. A shader with a single function starts
    // with false here, even if its main function contains ifs or loops; that case is decided when
    // the main function is laid out.
    m_HasFlowControl = m_pGeometryShader != nullptr && m_pGeometryShader->GetFunctionCount() > 1;
    // Without a key the three flags keep their present values, which are false on a new object.
    if (m_pKey != nullptr)
    {
        m_RasterizationEnable = m_pKey->NonOrthogonalState.GetRasterizationEnable();
        m_PrimitiveIdWorkaround =
            m_pKey->NonOrthogonalState.GetLineStripAdjPrimIDWorkaroundEnable();
        m_PassThroughPrimitiveId = m_pKey->NonOrthogonalState.GetPassThroughPrimitiveIdEnable();
    }
    unsigned int vertices = 0;
    unsigned int type = 0;
    // Without a shader this is 0, which the table knows as one vertex of type 1, so a missing
    // shader does not make the initialisation fail.
    const unsigned int topology = OutputTopology();
    if (!TopologyShape(topology, vertices, type))
    {
        // The flags and counters above are already reset at this point, but the vertices per
        // primitive and the type bits are not yet written. Create releases the object on this
        // result.
        return kUnsupported;
    }
    m_VerticesPerPrimitive = vertices;
    // For topology 12 the type is 5, so 5 << 2 = 0x14 joins PrimStart 0x2 to give 0x16. The
    // largest type in the table, 15, gives 0x3C and stays within kPrimitiveInfoMask.
    m_PrimitiveInfo |= type << kPrimitiveTypeShift;
    // A primitive of one vertex starts and ends at that vertex, so both bits are set from the
    // outset: 0x2 | 0x4 | 0x1 = 0x7.
    if (topology == 0)
    {
        m_PrimitiveInfo |= kPrimEnd;
    }
    return 1;
}

RETVAL CGen4_0GeometryShaderDecomposer::Initialize(unsigned int executionSize)
{
    return CGen4GeometryShaderDecomposer::Initialize(executionSize);
}

// Adds nothing to the geometry part, as this family's one extra field is already set by its
// constructor.
RETVAL CGen4_5GeometryShaderDecomposer::Initialize(unsigned int executionSize)
{
    return CGen4GeometryShaderDecomposer::Initialize(executionSize);
}

RETVAL CGen5_75GeometryShaderDecomposer::Initialize(unsigned int executionSize)
{
    // The result is kept rather than returned at once, because the steps below must run even after
    // a failure.
    const RETVAL result = CGen4GeometryShaderDecomposer::Initialize(executionSize);
    // The cut set is sized whatever the geometry part answered.
    const bool resized = m_StaticCutSet.Create(MaxOutputVertexCount());
    // These counters belong to one decomposition; values left from an earlier run would place the
    // first vertices and headers at the wrong positions.
    m_StaticPrimitiveCount = 0;
    m_VertexCursor = 0;
    m_HeaderCursor = 0;
    m_UrbVertexCursor = 0;
    m_UrbHeaderCursor = 0;
    // The symbol table has already judged whether the buffered outputs fit in registers; past its
    // limit they go to scratch. Without a table the answer is false.
    m_ScratchBuffering = GeometrySymbolTable() != nullptr &&
                         GeometrySymbolTable()->IsBufferedOutputGRFsLimitExceeded();
    m_NoAllocation = false;
    // A failure of the geometry part takes precedence: if it gave 2 and the resize failed as well,
    // the caller sees 2 and not 8.
    if (Succeeded(result) && !resized)
    {
        return 8;
    }
    return result;
}

unsigned int CGen4GeometryShaderDecomposer::OutputTopology() const
{
    return m_pGeometryShader != nullptr
               ? static_cast<unsigned int>(m_pGeometryShader->GetOutputTopology())
               : 0;
}

unsigned int CGen4GeometryShaderDecomposer::MaxOutputVertexCount() const
{
    // The 0 returned without a shader gives the family-7 cut set a size of 0.
    return m_pGeometryShader != nullptr ? m_pGeometryShader->GetMaxOutputVertexCount() : 0;
}

// ----- stage questions -----

unsigned int CGen4GeometryShaderDecomposer::GetShaderResourceType(unsigned int resource) const
{
    // Either the shader or its resource declarations may be absent, and both cases give type 0, so
    // the caller needs no check of its own.
    const CShaderResourceDecl* resources =
        m_pGeometryShader != nullptr ? m_pGeometryShader->GetResourceDeclarations() : nullptr;
    return resources != nullptr ? static_cast<unsigned int>(resources->GetResourceType(resource))
                                : 0u;
}

bool CGen4GeometryShaderDecomposer::IsOutputRegisterIndexed(unsigned int reg) const
{
    const CShaderOutputDecl* outputs =
        m_pGeometryShader != nullptr ? m_pGeometryShader->GetOutputRegisterDeclarations() : nullptr;
    // With no output declarations the answer is false, which makes LoadRegister take its plain
    // copy path instead of the scratch read.
    return outputs != nullptr && outputs->IsIndexed(reg);
}

bool CGen4GeometryShaderDecomposer::DecomposingMainFunction() const
{
    // A shader without functions has no main function to compare with, so a null current function
    // then counts as being in main.
    if (m_pGeometryShader == nullptr || m_pGeometryShader->GetFunctionCount() == 0)
    {
        return m_pCurrentFunction == nullptr;
    }
    // The comparison is by address, so the current function must be the shader's own object and
    // not a copy of it.
    return m_pCurrentFunction == m_pGeometryShader->GetMainFunction();
}

unsigned int CGen4GeometryShaderDecomposer::CurrentShaderFunctionNumber() const
{
    return m_pCurrentFunction != nullptr ? m_pCurrentFunction->GetFunctionNumber() : 0;
}

unsigned int CGen4GeometryShaderDecomposer::GetMaxInputAttribute() const
{
    const CShaderInputDecl* inputs =
        m_pGeometryShader != nullptr ? m_pGeometryShader->GetInputRegisterDeclarations() : nullptr;
    return inputs != nullptr ? inputs->GetMaxNumber() : 0;
}

unsigned int CGen4GeometryShaderDecomposer::GetSVBIPostIncrementStepValue() const
{
    return 0xFFFFFFFFu;
}

// ----- labels -----

RETVAL CGen4GeometryShaderDecomposer::PushLoopLabels()
{
    // Every successful push needs its pop when the loop closes; otherwise the three label getters
    // keep answering for a loop that has ended.
    return m_Labels.PushLoopLabels();
}

RETVAL CGen4GeometryShaderDecomposer::PopLoopLabels()
{
    return m_Labels.PopLoopLabels();
}

RETVAL CGen4GeometryShaderDecomposer::GetFunctionLabel(unsigned int function, unsigned int& label)
{
    // Function and loop labels draw on the same counter, so they cannot collide: if a first loop
    // took 0, 1 and 2, the next function seen for the first time gets 3.
    return m_Labels.GetFunctionLabel(function, label);
}

unsigned int CGen4GeometryShaderDecomposer::GetLoopLabel() const
{
    return m_Labels.LoopLabel();
}

unsigned int CGen4GeometryShaderDecomposer::GetContinueLabel() const
{
    return m_Labels.ContinueLabel();
}

unsigned int CGen4GeometryShaderDecomposer::GetBreakLabel() const
{
    return m_Labels.BreakLabel();
}

// ----- counters and depths -----

unsigned int CGen4GeometryShaderDecomposer::GetNumTemporaryScratchSpaceWrites() const
{
    return m_TemporaryScratchWrites;
}

unsigned int CGen4GeometryShaderDecomposer::GetNumOutputScratchSpaceWrites() const
{
    // LoadRegister stamps this count on each scratch read it creates.
    return m_OutputScratchWrites;
}

unsigned int CGen4GeometryShaderDecomposer::GetNumSpillFillScratchSpaceReadWrites() const
{
    return m_SpillFillScratchReadWrites;
}

void CGen4GeometryShaderDecomposer::AddTemporaryScratchSpaceWrite()
{
    ++m_TemporaryScratchWrites;
}

void CGen4GeometryShaderDecomposer::AddOutputScratchSpaceWrite()
{
    // To be called when the write is issued: a scratch read created afterwards carries the higher
    // count, one created before keeps the lower.
    ++m_OutputScratchWrites;
}

void CGen4GeometryShaderDecomposer::AddSpillFillScratchSpaceReadWrite()
{
    ++m_SpillFillScratchReadWrites;
}

// The geometry kernel program sizes nothing from the nesting depths: they stay 0.
void CGen4GeometryShaderDecomposer::TrackMaxIfDepth(unsigned int) {}

void CGen4GeometryShaderDecomposer::TrackMaxLoopDepth(unsigned int) {}

// ----- spill and fill hooks -----

RETVAL CGen4GeometryShaderDecomposer::InsertRegSpill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool divergent)
{
    // The pointer is null until Initialize has created the decomposer, so a spill asked for
    // earlier is refused instead of dereferencing null.
    if (m_pChannelParallelDecomposer == nullptr)
    {
        return kUnsupported;
    }
    // The iterator is handed on by reference, so the call may move it and the caller should go on
    // from the iterator it gets back.
    return m_pChannelParallelDecomposer->InsertRegSpill(flags, list, position, order, firstRegister,
                                                        registerCount, scratchLocation, divergent);
}

RETVAL CGen4GeometryShaderDecomposer::InsertRegFill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool unused)
{
    if (m_pChannelParallelDecomposer == nullptr)
    {
        return kUnsupported;
    }
    // The last flag is forwarded as it came, whatever its name suggests.
    return m_pChannelParallelDecomposer->InsertRegFill(flags, list, position, order, firstRegister,
                                                       registerCount, scratchLocation, unused);
}

// ----- register staging -----

RETVAL CGen4GeometryShaderDecomposer::AppendCopy(unsigned int destination, unsigned int source,
                                                 CGen4LIRInstructionList* list)
{
    CGen4CommonDataMovementInstruction* copy = nullptr;
    const RETVAL result = CGen4CommonDataMovementInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_COPYREG, GetExecutionSize(), 1, copy);
    // On a failed creation nothing has been added to the list, so the list is as it was before the
    // call.
    if (!Succeeded(result))
    {
        return result;
    }
    copy->SetRegDestination(0, 0, destination);
    copy->SetRegSource(0, 0, source);
    return list->AddInstruction(copy);
}

RETVAL CGen4GeometryShaderDecomposer::AppendJoin(unsigned int first, unsigned int parts,
                                                 unsigned int executionSize,
                                                 CGen4LIRInstructionList* list)
{
    CGen4CommonJoinInstruction* join = nullptr;
    const RETVAL result = CGen4CommonJoinInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_JOINREG, executionSize, 1, parts, join);
    if (!Succeeded(result))
    {
        return result;
    }
    // Regroups registers in place: each part is a source operand of its own, while the destination
    // is one operand of several registers. With first 40 and parts 2, sources 40 and 41 become the
    // single value 40 to 41. The registers must therefore be consecutive.
    for (unsigned int k = 0; k < parts; ++k)
    {
        join->SetRegSource(k, 0, first + k);
        join->SetRegDestination(0, k, first + k);
    }
    return list->AddInstruction(join);
}

RETVAL CGen4GeometryShaderDecomposer::AppendSplit(unsigned int first, unsigned int parts,
                                                  unsigned int executionSize,
                                                  CGen4LIRInstructionList* list)
{
    CGen4CommonSplitInstruction* split = nullptr;
    const RETVAL result = CGen4CommonSplitInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_SPLITREG, executionSize, parts, 1, split);
    if (!Succeeded(result))
    {
        return result;
    }
    // The mirror image of AppendJoin, with operand and register positions exchanged: one source of
    // several registers becomes separate one-register destinations under the same numbers.
    for (unsigned int k = 0; k < parts; ++k)
    {
        split->SetRegSource(0, k, first + k);
        split->SetRegDestination(k, 0, first + k);
    }
    return list->AddInstruction(split);
}

RETVAL CGen4GeometryShaderDecomposer::LoadRegister(CGen4LIRInstructionList* list,
                                                   SHADER_REGISTER_FILE file, unsigned int index,
                                                   unsigned int k)
{
    const CGen4GeometryShaderSymbolTable* t = m_pGeometrySymbolTable;
    // List and table are tested before their first use below; files other than input and output
    // have no staging path here.
    if (list == nullptr || t == nullptr ||
        (file != SHADER_REGISTER_FILE_INPUT && file != SHADER_REGISTER_FILE_OUTPUT))
    {
        return kUnsupported;
    }
    // Past the table's staging slots every S accessor names register 0, the message header
    // every URB and scratch message carries: never write there.
    const unsigned int parts = t->GetRegSize();
    // The table's register size is also the number of columns used in slot k, so it must not
    // exceed the columns the table has. A size of 0 would leave the join and split without any
    // operand.
    if (k >= t->GetNumCPScratchSources() || parts == 0 ||
        parts > CGen4ChannelParallelShaderSymbolTable::kColumns)
    {
        return kUnsupported;
    }
    if (file == SHADER_REGISTER_FILE_INPUT)
    {
        // Only column 0 of the slot is written; its other columns keep what they held.
        return AppendCopy(t->S(k, 0), t->Input(index), list);
    }
    if (!IsOutputRegisterIndexed(index))
    {
        return AppendCopy(t->S(k, 0), t->Output(index), list);
    }
    // An indexed output lives in the output scratch area: join the staging block, read it
    // back, split it again.
    CGen4CommonJoinInstruction* join = nullptr;
    // AppendJoin is not used because it counts up from a first register, while here each staging
    // register is asked from the table by its column.
    RETVAL result = CGen4CommonJoinInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_JOINREG,
                                                       GetExecutionSize(), 1, parts, join);
    if (!Succeeded(result))
    {
        return result;
    }
    // The scratch read writes its result as one value of several registers, so the separate
    // staging registers are first tied together under the same numbers.
    for (unsigned int j = 0; j < parts; ++j)
    {
        join->SetRegSource(j, 0, t->S(k, j));
        join->SetRegDestination(0, j, t->S(k, j));
    }
    // Once this succeeds, a failure further down leaves the join in the list; nothing is taken
    // back, so the caller has to abandon the list on any failing result.
    result = list->AddInstruction(join);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CommonDataMovementInstruction* read = nullptr;
    result = CGen4CommonDataMovementInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I, GetExecutionSize(), 2, read);
    if (!Succeeded(result))
    {
        return result;
    }
    // Bounded by the operand's own size as well as by parts, so no register is set past the end of
    // the operand. With parts 2 and an operand of one register, only PayloadR0() is set.
    for (unsigned int j = 0; j < parts && j < read->GetSourceRegSize(0); ++j)
    {
        read->SetRegSource(0, j, t->PayloadR0() + j);
    }
    for (unsigned int j = 0; j < parts && j < read->GetDestinationRegSize(0); ++j)
    {
        read->SetRegDestination(0, j, t->S(k, j));
    }
    // The output scratch area begins at the table's base, so output 3 with a base of 10 is read
    // from 13.
    read->SetImmSourceValue(0, index + t->GetOutputScratchBase());
    // The count is taken at this moment, so writes of outputs that come before this read must
    // already have been counted.
    read->SetNumOutputScratchSpaceWrites(GetNumOutputScratchSpaceWrites());
    result = list->AddInstruction(read);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CommonSplitInstruction* split = nullptr;
    result = CGen4CommonSplitInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_SPLITREG, 8,
                                                 parts, 1, split);
    if (!Succeeded(result))
    {
        return result;
    }
    // Undoes the join, so that later code can name each staging register on its own again, just as
    // after the plain copy path.
    for (unsigned int j = 0; j < parts; ++j)
    {
        split->SetRegSource(0, j, t->S(k, j));
        split->SetRegDestination(j, 0, t->S(k, j));
    }
    return list->AddInstruction(split);
}

} // namespace GHAL3D
