// CGen4GeometryShaderKernelProgram.cpp: creation by family, Initialize and the compile chain
// (with the family-7 second pass), the state-descriptor facts, the binding table and scratch.
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"

#include <algorithm>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderCompileSteps.h"
#include "GHAL3D/gen4/kernels/Gen4GeometrySVBIPayload.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CStreamOutput.h"

namespace GHAL3D
{
namespace
{
// This word counts as a failure to Succeeded, so it stops the compile chain just as an error does,
// even where it means that no kernel is needed.
constexpr RETVAL kUnsupported = 2;
constexpr RETVAL kOutOfMemory = 8;

// Work-around byte and bit under which line and triangle kernels get the adjacent vertices.
constexpr unsigned int kAdjacentVerticesWaByte = 38;
constexpr unsigned char kAdjacentVerticesWaMask = 0x20;
// Work-around byte and bit under which every binding-table index x is placed at x + x/15 + 1.
constexpr unsigned int kBindingTableSpacingWaByte = 38;
constexpr unsigned char kBindingTableSpacingWaMask = 0x08;

constexpr unsigned int kScratchRegisterBytes = 32;
constexpr unsigned int kGeometryExecutionSize = 4;
// Upper bound for MainCallDepth: recursion has no static depth, so this value is reported for it,
// and deeper static chains are cut to it.
constexpr unsigned int kMaxCallDepth = 32;

// The topology is handed out as a plain number for the comparisons below. Without a key both this
// and ClipperTopology give 0, so the two compare equal, and Initialize then finds no reason to
// build a conversion shader.
uint32_t ApiTopology(const SGen4GeometryShaderKernelProgramCacheKey* key)
{
    return key != nullptr ? static_cast<uint32_t>(key->NonOrthogonalState.GetPrimitiveTopology())
                          : 0;
}
uint32_t ClipperTopology(const SGen4GeometryShaderKernelProgramCacheKey* key)
{
    return key != nullptr
               ? static_cast<uint32_t>(key->NonOrthogonalState.GetClipperPrimitiveTopology())
               : 0;
}
} // namespace

RETVAL CGen4GeometryShaderKernelProgram::Create(
    const void* globalData, PLATFORM platform, bool getupMode,
    const G4HDL::S3DKernelHardwareCapabilities& caps, const CVertexShader* vertexShader,
    const CGeometryShader* geometryShader, const CStreamOutput* streamOutput,
    const CPixelShader* pixelShader, const SGen4GeometryShaderKernelProgramCacheKey* key,
    CGen4GeometryShaderKernelProgram*& out)
{
    // Cleared before any branch, so the return for an unlisted family leaves the caller with null.
    out = nullptr;
    // A set hook takes over completely: neither the family switch nor CompleteCreate runs after
    // it.
    if (Compiler != nullptr)
    {
        return Compiler(globalData, platform, getupMode, caps, vertexShader, geometryShader,
                        streamOutput, pixelShader, key, out);
    }
    CGen4GeometryShaderKernelProgram* program = nullptr;
    // Families 4 and 6 share one class. Family 5 has no case of its own and ends in the default,
    // with the same word as a failed allocation.
    switch (platform.CoreFamily)
    {
    case 3:
        program = new CGen4_0GeometryShaderKernelProgram(globalData, platform, caps, getupMode,
                                                         vertexShader, geometryShader, streamOutput,
                                                         pixelShader, key);
        break;
    case 4:
    case 6:
        program = new CGen4_5GeometryShaderKernelProgram(globalData, platform, caps, getupMode,
                                                         vertexShader, geometryShader, streamOutput,
                                                         pixelShader, key);
        break;
    case 7:
        program = new CGen5_75GeometryShaderKernelProgram(globalData, platform, caps, getupMode,
                                                          vertexShader, geometryShader,
                                                          streamOutput, pixelShader, key);
        break;
    default:
        return kOutOfMemory;
    }
    return CompleteCreate(program, out);
}

// The step table's address is taken here, once, so each later step of this program goes through
// the same table. The shader, stream-output and key pointers are stored without a copy and are
// read again during Initialize, so they must outlive it.
CGen4GeometryShaderKernelProgram::CGen4GeometryShaderKernelProgram(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    bool getupMode, const CVertexShader* vertexShader, const CGeometryShader* geometryShader,
    const CStreamOutput* streamOutput, const CPixelShader* pixelShader,
    const SGen4GeometryShaderKernelProgramCacheKey* key)
    : CGen4KernelProgram(globalData, platform, caps), m_pVertexShader(vertexShader),
      m_pGeometryShader(geometryShader), m_pStreamOutput(streamOutput), m_pPixelShader(pixelShader),
      m_pKey(key), m_pSteps(&CGen4GeometryShaderCompileSteps::Current()), m_GetupMode(getupMode)
{
}

CGen4GeometryShaderKernelProgram::~CGen4GeometryShaderKernelProgram()
{
    // The context was created with the pointer GeometryShader() returned, which may be the
    // synthesised shader, so it goes before that shader. The application's shader is not deleted
    // because the caller owns it.
    CGen4CodeGeneratorContext::Delete(m_pContext);
    CGeometryShader::Delete(m_pSynthesisedShader);
}

// Every fact about the shader is read through here, so the rest of the code need not know which of
// the two is in use. The result is null until Initialize has synthesised a shader, if the
// application gave none.
const CGeometryShader* CGen4GeometryShaderKernelProgram::GeometryShader() const
{
    return m_pGeometryShader != nullptr ? m_pGeometryShader : m_pSynthesisedShader;
}

// Gaps in the numbering count too: with registers 0 and 5 declared the answer is 6, since tables
// are indexed by register number. The test on GetCount keeps an empty declaration from being
// reported as one register.
unsigned int CGen4GeometryShaderKernelProgram::DeclaredCount(const CShaderDecl* decl)
{
    return decl != nullptr && decl->GetCount() != 0 ? decl->GetMaxNumber() + 1 : 0;
}

unsigned int CGen4GeometryShaderKernelProgram::MainCallDepth() const
{
    const CGeometryShader* shader = GeometryShader();
    const CShaderFunction* main = shader != nullptr ? shader->GetMainFunction() : nullptr;
    if (main == nullptr)
    {
        return 0;
    }
    // A static depth of 3 is returned as 3 and one of 40 as 32.
    return main->HasRecursion() ? kMaxCallDepth
                                : std::min(main->MaxStaticCallDepth(), kMaxCallDepth);
}

bool CGen4GeometryShaderKernelProgram::HasFlowControlOutput() const
{
    // The decomposer's own criterion, so that every shader it addresses at run time gets the
    // consecutive or scratch buffer; the analysis's flag is kept as well.
    const CGeometryShader* shader = GeometryShader();
    // Either criterion alone is enough.
    return shader != nullptr &&
           (CGen5_75GeometryShaderDecomposer::AddressesBufferedVerticesAtRunTime(shader) ||
            shader->HasEmitOrCutInsideFlowControl());
}

unsigned int CGen4GeometryShaderKernelProgram::MaxOutputVertices() const
{
    const CGeometryShader* shader = GeometryShader();
    return shader != nullptr ? shader->GetMaxOutputVertexCount() : 0;
}

unsigned int CGen4GeometryShaderKernelProgram::OutputRegisters() const
{
    const CGeometryShader* shader = GeometryShader();
    return shader != nullptr ? DeclaredCount(shader->GetOutputRegisterDeclarations()) : 0;
}

bool CGen4GeometryShaderKernelProgram::BufferedOutputFits() const
{
    // 64-bit products: a shader declaring a huge vertex count must not wrap into "fits".
    const uint64_t m = MaxOutputVertices();
    // Each vertex costs its output registers plus 3 more. With 8 vertices of 5 registers the sum
    // is 40 + 24 = 64, which just fits; with 6 registers it is 48 + 24 = 72, which does not.
    return m * OutputRegisters() + 3 * m <= kMaxBufferedOutputRegisters;
}

// The order matters: the shader must exist before the context, which is created from it, and
// before the descriptor queries, which read its input primitive. The build comes last because it
// needs the context and a known vertex count.
RETVAL CGen4GeometryShaderKernelProgram::Initialize()
{
    RETVAL result = CGen4KernelProgram::Initialize();
    // Feeding and getup mode exclude each other: a program made in getup mode does not count as
    // feeding, whatever the key's flag says.
    m_GetupFeeding = m_pKey != nullptr && m_pKey->SetupKernelFlag != 0 && !m_GetupMode;
    if (!Succeeded(result))
    {
        return result;
    }
    // A shader synthesised earlier is kept, so this block builds at most one for the program.
    if (m_pGeometryShader == nullptr && m_pSynthesisedShader == nullptr)
    {
        // Stream output is tested before the topologies, so a bound stream output gets its
        // pass-through shader even when the drawn topology already equals the clipper's.
        if (m_pStreamOutput != nullptr ||
            (m_pKey != nullptr && m_pKey->NonOrthogonalState.GetAdjacencyPassThroughEnable()))
        {
            result = CreatePassThroughGeometryShader();
        }
        else if (ApiTopology(m_pKey) == ClipperTopology(m_pKey))
        {
            // The primitives already have the topology the clipper expects and nothing is streamed
            // out, so there is no work for a kernel.
            return kUnsupported;
        }
        else
        {
            result = m_pVertexShader != nullptr
                         ? CreatePrimitiveConversionGeometryShaderFromVertexShader()
                         : CreatePrimitiveConversionGeometryShaderFromVertexElements();
        }
        if (!Succeeded(result))
        {
            return result;
        }
    }
    if (m_pContext == nullptr)
    {
        result = CGen4GeometryShaderCodeGeneratorContext::Create(
            GlobalData(), Platform(), m_KernelCaps, GeometryShader(), m_pStreamOutput,
            GetSystemThreadBindingTableEntryCount(), m_pContext);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    // Besides the vertex count tested next, this settles the SVBI payload flag, so it has to run
    // before the compile.
    SetGeometryShaderStateDescriptorQueries();
    if (m_InputVertexCount == 0)
    {
        // An input primitive without a vertex count: nothing to lay the inputs out by.
        return kUnsupported;
    }
    m_pContext->SetCompiledExecutionSize(kGeometryExecutionSize);
    m_pContext->SetStream(GetProgram(), GEN4_ISA_SCHEDULER_MODE_GEOMETRY);
    m_pContext->SetSingleProgramFlow(true);
    result = Build();
    // Build's result is held until the stream is detached, so a failed build passes through here
    // as well.
    m_pContext->SetStream(nullptr);
    return result;
}

// The table and scratch sizes are computed after Compile because the scratch register count is
// known once registers are allocated. The later passes rework the instructions Compile left in the
// context, each running only if the one before succeeded.
RETVAL CGen4GeometryShaderKernelProgram::Build()
{
    RETVAL result = Compile(g_cGen4InitKernelCompilerControls);
    if (Succeeded(result))
    {
        SetBindingTableEntryCount();
        SetPerThreadScratchSpaceSize();
        // The passes below work on the context's stream, so a missing one is turned into a failure
        // here, before the first of them.
        if (m_pContext->GetStream() == nullptr)
        {
            result = kUnsupported;
        }
    }
    if (Succeeded(result))
    {
        result = m_pSteps->OptimizeDependencies(*m_pContext);
    }
    if (Succeeded(result))
    {
        // The application's shader names the dumps; a synthesised one does not.
        result = m_pSteps->LocalScheduling(*m_pContext, m_pGeometryShader,
                                           g_cGen4InitKernelCompilerControls);
    }
    if (Succeeded(result))
    {
        result = m_pSteps->InstructionCompaction(*m_pContext);
    }
    return result;
}

void CGen4GeometryShaderKernelProgram::SetGeometryShaderStateDescriptorQueries()
{
    const CGeometryShader* shader = GeometryShader();
    // Without a shader the value matches no case, the vertex count becomes 0 and Initialize gives
    // up with 2.
    const uint32_t primitive =
        shader != nullptr ? static_cast<uint32_t>(shader->GetInputPrimitive()) : 0xFFFFFFFF;
    const uint32_t topology = ApiTopology(m_pKey);
    const bool adjacent = GhalWaBit(GlobalData(), kAdjacentVerticesWaByte, kAdjacentVerticesWaMask);
    // The count is the number of vertices delivered per primitive, not the number the shader
    // declares. Primitive 1 drawn with topology 3 gives 4 when the work-around bit is set and 2
    // when it is clear; primitive 2 with topology 11 gives 6 or 3.
    switch (primitive)
    {
    case 0:
        m_InputVertexCount = 1;
        break;
    case 1:
        m_InputVertexCount = adjacent && (topology == 3 || topology == 8) ? 4 : 2;
        break;
    case 2:
        m_InputVertexCount = adjacent && (topology == 11 || topology == 13) ? 6 : 3;
        break;
    case 3:
    case 5:
        m_InputVertexCount = 4;
        break;
    case 4:
        m_InputVertexCount = 6;
        break;
    case 6:
        m_InputVertexCount = 3;
        break;
    default:
        m_InputVertexCount = 0;
        break;
    }
    // With the adjacent vertices delivered the kernel skips them itself.
    m_DiscardAdjacency =
        !adjacent && (primitive == 1 || primitive == 2 || primitive == 5 || primitive == 6);
    m_ReorderEnable = true;
    // This is a virtual call that picks the family's rule, so the method must not be moved into
    // the base constructor, where the override would not be reached.
    SetSVBIPayloadEnable();
}

// Family 3 keeps this version; the other two family classes override it.
void CGen4GeometryShaderKernelProgram::SetSVBIPayloadEnable()
{
    m_SVBIPayloadEnable = false;
}

// The stream output is one input among several here: the helper also weighs the global data, getup
// mode, topology and input primitive.
void CGen4_5GeometryShaderKernelProgram::SetSVBIPayloadEnable()
{
    const CGeometryShader* shader = GeometryShader();
    m_SVBIPayloadEnable = Gen4_5GeometrySVBIPayloadEnable(
        GlobalData(), m_GetupMode, m_pStreamOutput != nullptr, ApiTopology(m_pKey),
        shader != nullptr ? static_cast<uint32_t>(shader->GetInputPrimitive()) : 0);
}

// Here a bound stream output alone decides, whatever the topology or getup mode.
void CGen5_75GeometryShaderKernelProgram::SetSVBIPayloadEnable()
{
    m_SVBIPayloadEnable = m_pStreamOutput != nullptr;
}

// Each stage runs only while the result is good, and the three working objects start as null, so
// every failure falls through to the same clean-up at the end. A second call builds its own symbol
// table, decomposer and list, and shares with the first only the context and the members.
RETVAL CGen4GeometryShaderKernelProgram::CompileOnce(const SKernelCompilerControls& controls,
                                                     bool& spilled)
{
    spilled = false;
    CGen4GeometryShaderSymbolTable* symbols = nullptr;
    CGen4ShaderDecomposer* decomposer = nullptr;
    CGen4KernelFunctionList* list = nullptr;

    RETVAL result = CreateGeometryShaderSymbolTable(symbols);
    if (Succeeded(result))
    {
        // The flag has to be in the table before the registers are numbered, because it tells the
        // numbering whether the buffered output vertices go to scratch.
        symbols->SetBufferedOutputGRFsLimitExceeded(m_BufferedOutputLimitExceeded);
        result = LoadShaderSymbolTable(*symbols);
    }
    if (Succeeded(result))
    {
        result = m_pSteps->CreateDecomposer(GlobalData(), Platform(), kGeometryExecutionSize,
                                            GeometryShader(), m_pStreamOutput, m_pKey, symbols,
                                            m_GetupFeeding, m_GetupMode, decomposer);
    }
    if (Succeeded(result))
    {
        result = m_pSteps->CreateKernelFunctionList(Platform(), GeometryShader(), controls,
                                                    decomposer, list);
    }
    if (Succeeded(result))
    {
        CGen4EURegisterAllocator* allocator = m_pContext->RegisterAllocator();
        // The allocator counts in half registers, so the message register count is doubled. The
        // minimum of 2 set next is in the same unit and stands for whole register 1.
        allocator->SetNumMRFRegisters(2 * m_KernelCaps.GetWord(G4HDL::KERNELCAPS_MRF_COUNT));
        allocator->SetMinMRFRegister(2);
        // The budget is in whole registers, the smaller of the global limit and the hardware's
        // count, and is doubled where it is passed on.
        const unsigned int budget =
            std::min(g_MaxGRFRegisterCount, m_KernelCaps.GetWord(G4HDL::KERNELCAPS_GRF_COUNT));
        unsigned int halfRegisters = 0;
        unsigned int third = 0;
        result = m_pSteps->VirtualRegistersToRegisters(
            *list, allocator, true, decomposer, symbols, m_KernelCaps, 2 * budget,
            2 * m_KernelCaps.GetWord(G4HDL::KERNELCAPS_GRF_BLOCK_SIZE), 2, spilled, halfRegisters,
            third);
        // Back to whole registers: an answer of 40 halves is recorded as 20. A second pass
        // overwrites the first one's count.
        m_GRFRegisterCount = halfRegisters / 2;
    }
    if (Succeeded(result))
    {
        list->Print();
        result = m_pSteps->Convert(*list, *m_pContext);
        if (Succeeded(result))
        {
            // Jump targets are known once the whole list has been converted, so labels are
            // resolved after Convert and not along with it.
            result = m_pSteps->ResolveLabels(*m_pContext);
        }
        if (Succeeded(result))
        {
            // These facts are copied into the program now because the symbol table and the
            // decomposer they come from are deleted below.
            m_NeedsSystemThread = false;
            m_ScratchRegisterCount = symbols->GetNumVirtualScratchRegisters();
            m_SVBIPostIncrementValue = m_pSteps->SVBIPostIncrementStepValue(*decomposer);
        }
    }
    // The list refers to the decomposer, and the decomposer to the symbol table.
    CGen4KernelFunctionList::Delete(list);
    if (decomposer != nullptr)
    {
        // The decomposer was made through the step table, so it is released through it too.
        m_pSteps->DeleteDecomposer(decomposer);
    }
    CGen4GeometryShaderSymbolTable::Delete(symbols);
    return result;
}

RETVAL CGen4GeometryShaderKernelProgram::Compile(const SKernelCompilerControls& controls)
{
    bool spilled = false;
    m_CompilePasses = 1;
    // The spill report is dropped here: for these families a kernel that spilled is accepted as it
    // is.
    return CompileOnce(controls, spilled);
}

RETVAL CGen5_75GeometryShaderKernelProgram::Compile(const SKernelCompilerControls& controls)
{
    bool spilled = false;
    // Cleared so that a repeated Compile first tries again with the vertices in registers, even if
    // the last one ended in scratch.
    m_BufferedOutputLimitExceeded = false;
    m_CompilePasses = 1;
    RETVAL result = CompileOnce(controls, spilled);
    // A first pass that failed outright is returned as it is; only a successful one that spilled
    // is repeated. The second result is final, even if it spills too.
    if (Succeeded(result) && spilled)
    {
        // The second pass starts over: the first pass's instructions, its block boundaries and
        // the kernel library's labels and requests are dropped, and the buffered output
        // vertices move to scratch.
        if (m_pContext->GetStream() != nullptr)
        {
            m_pContext->GetStream()->PutAllSpace();
        }
        m_pContext->ResetBBBoundaries();
        m_pContext->Reset();
        // The reset also leaves single program flow; geometry kernels keep it.
        m_pContext->SetSingleProgramFlow(true);
        // CompileOnce passes this flag to the new symbol table, so it must be set before the
        // second call; otherwise that pass would start from the same limits as the first.
        m_BufferedOutputLimitExceeded = true;
        m_CompilePasses = 2;
        result = CompileOnce(controls, spilled);
    }
    return result;
}

// A geometry shader is required, since it is used here without a null test. Initialize ensures
// that, because without one the vertex count is 0 and Build is not reached.
void CGen4GeometryShaderKernelProgram::SetBindingTableEntryCount()
{
    const CGeometryShader* shader = GeometryShader();
    const unsigned int slots =
        m_pStreamOutput != nullptr ? m_pStreamOutput->GetNumDeclaredSlots() : 0;
    const unsigned int surfaces =
        m_pStreamOutput != nullptr ? m_pStreamOutput->GetNumSurfaceStates() : 0;
    const bool lineStripAdjacency =
        m_pKey != nullptr && m_pKey->NonOrthogonalState.GetLineStripAdjPrimIDWorkaroundEnable();
    // Two constant buffers and three resources, with no system-thread entries, work-around or
    // stream output, give 2 + 3 + 1 = 6. Unused register numbers below the highest declared one
    // still take an entry.
    unsigned int count = DeclaredCount(shader->GetConstantBufferDeclarations()) +
                         DeclaredCount(shader->GetResourceDeclarations()) +
                         GetSystemThreadBindingTableEntryCount() + (lineStripAdjacency ? 1 : 0) +
                         1 + slots + surfaces;
    if (count != 0 &&
        GhalWaBit(GlobalData(), kBindingTableSpacingWaByte, kBindingTableSpacingWaMask))
    {
        // The table must reach one past the place of its last index. With 16 entries the last
        // index is 15, placed at 15 + 1 + 1 = 17, so the size is 16 + 1 + 1 = 18; places 0 and 16
        // stay empty.
        count = count + (count - 1) / 15 + 1;
    }
    m_BindingTableEntryCount = count;
}

// The register count is turned into bytes and then rounded: 3 registers make 96 bytes before
// alignment. A kernel without scratch registers bypasses the rounding and reports 0.
void CGen4GeometryShaderKernelProgram::SetPerThreadScratchSpaceSize()
{
    m_PerThreadScratchSpaceSize =
        m_ScratchRegisterCount == 0
            ? 0
            : AlignPerThreadScratchSpaceSize(m_ScratchRegisterCount * kScratchRegisterBytes);
}

// This and the getters below ask the context, which lives until the destructor, so they can still
// be used after Initialize has detached the stream. A 0 may simply mean that no context was
// created.
unsigned int CGen4GeometryShaderKernelProgram::GetResourceBindingTableIndex(unsigned int resource)
{
    return m_pContext != nullptr ? m_pContext->GetResourceBindingTableIndex(resource) : 0;
}

unsigned int
CGen4GeometryShaderKernelProgram::GetConstantBufferBindingTableIndex(unsigned int buffer)
{
    return m_pContext != nullptr ? m_pContext->GetConstantBufferBindingTableIndex(buffer) : 0;
}

unsigned int
CGen4GeometryShaderKernelProgram::GetStreamOutputDeclarationBindingTableIndex(unsigned int i) const
{
    return m_pContext != nullptr ? m_pContext->GetStreamOutputDeclarationBindingTableIndex(i) : 0;
}

unsigned int
CGen4GeometryShaderKernelProgram::GetStreamBufferIndexBindingTableIndex(unsigned int i) const
{
    return m_pContext != nullptr ? m_pContext->GetStreamBufferIndexBindingTableIndex(i) : 0;
}

unsigned int CGen4GeometryShaderKernelProgram::GetStreamOutputStatisticsBindingTableIndex() const
{
    return m_pContext != nullptr ? m_pContext->GetStreamOutputStatisticsBindingTableIndex() : 0;
}

unsigned int CGen4GeometryShaderKernelProgram::GetPrimitiveIDBindingTableIndex() const
{
    return m_pContext != nullptr ? m_pContext->GetPrimitiveIDBindingTableIndex() : 0;
}
} // namespace GHAL3D
