// CGen4VertexShaderKernelProgram.cpp: creation by family, Initialize and the compile chain, the
// payload and URB layout with the symbol-table numbering, the binding table and scratch.
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"

#include <algorithm>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/isa/Gen4ISACodeSchedulerMode.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderCompileSteps.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// The compile chain tests these words with Succeeded and hands a failing one on unchanged, so a
// caller sees the word of the step that stopped.
constexpr RETVAL kSuccess = 1;
constexpr RETVAL kUnsupported = 2;
constexpr RETVAL kOutOfMemory = 8;

// Turns the scratch register count into bytes: 5 registers are 160 bytes before alignment.
constexpr unsigned int kScratchRegisterBytes = 32;
// Bytes of one flow-control stack entry.
constexpr unsigned int kIPStackEntryBytes = 4;

// Declared registers among 0 .. highest.
unsigned int DeclaredRegisters(const CShaderDecl* decl)
{
    // Counts registers really declared, so gaps drop out: with 0, 2 and 5 declared the answer is
    // 3, where DeclaredCount gives 6. URB lengths need this number, because undeclared registers
    // take no payload GRF; tables indexed by register number need the other.
    unsigned int n = 0;
    // The loop below includes the highest number, so without the GetCount test an empty
    // declaration would still have a register looked up.
    if (decl != nullptr && decl->GetCount() != 0)
    {
        for (unsigned int i = 0; i <= decl->GetMaxNumber(); ++i)
        {
            n += decl->IsDeclared(i) ? 1 : 0;
        }
    }
    return n;
}
} // namespace

RETVAL CGen4VertexShaderKernelProgram::Create(const void* globalData, PLATFORM platform,
                                              const G4HDL::S3DKernelHardwareCapabilities& caps,
                                              const CVertexShader* shader,
                                              const SGen4VertexShaderKernelProgramCacheKey* key,
                                              CGen4VertexShaderKernelProgram*& out)
{
    // Cleared before anything can return, so the unsupported-family path leaves the caller with
    // null and not a stale pointer.
    out = nullptr;
    if (Compiler != nullptr)
    {
        return Compiler(globalData, platform, caps, shader, key, out);
    }
    CGen4VertexShaderKernelProgram* program = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        program = new CGen4_0VertexShaderKernelProgramNew(globalData, platform, caps, shader, key);
        break;
    case 4:
    case 6:
        program = new CGen4_5VertexShaderKernelProgramNew(globalData, platform, caps, shader, key);
        break;
    case 7:
        program = new CGen5_75VertexShaderKernelProgramNew(globalData, platform, caps, shader, key);
        break;
    // Family 5 has no case above and ends here along with every other unlisted family.
    default:
        return kOutOfMemory;
    }
    return CompleteCreate(program, out);
}

// Nothing is compiled here because the numbering calls virtual hooks: during base construction a
// call would reach the empty base versions and not those of family 7. Only the pointers to shader
// and key are stored, so both objects must stay valid through Initialize.
CGen4VertexShaderKernelProgramNew::CGen4VertexShaderKernelProgramNew(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CVertexShader* shader, const SGen4VertexShaderKernelProgramCacheKey* key)
    : CGen4VertexShaderKernelProgram(globalData, platform, caps), m_pShader(shader), m_pKey(key),
      m_pSteps(&CGen4VertexShaderCompileSteps::Current())
{
}

CGen4VertexShaderKernelProgramNew::~CGen4VertexShaderKernelProgramNew()
{
    // The context lives as long as the program, not just the compile, since the binding-table
    // getters still read it afterwards.
    CGen4CodeGeneratorContext::Delete(m_pContext);
}

unsigned int CGen4VertexShaderKernelProgramNew::DeclaredCount(const CShaderDecl* decl)
{
    // A size for tables indexed by register number, so gaps keep their slots: 0, 2 and 5 declared
    // give 6. Loops that run to this bound test IsDeclared before they hand out a register.
    return decl != nullptr && decl->GetCount() != 0 ? decl->GetMaxNumber() + 1 : 0;
}

unsigned int CGen4VertexShaderKernelProgramNew::MainCallDepth() const
{
    const CShaderFunction* main = m_pShader != nullptr ? m_pShader->GetMainFunction() : nullptr;
    if (main == nullptr)
    {
        return 0;
    }
    // Recursion has no static bound, so it takes the full cap; a static depth of 5 stays 5 and one
    // of 40 becomes 32. The same depth sizes the instruction-pointer stack and decides the two
    // stack-overflow flags in Compile.
    return main->HasRecursion() ? kMaxCallDepth
                                : std::min(main->MaxStaticCallDepth(), kMaxCallDepth);
}

bool CGen4VertexShaderKernelProgramNew::PointOrDepthFlag() const
{
    // Either state needs row 0 of the constant data, and makes the pass-through kernel read vertex
    // elements besides the header.
    return m_pKey != nullptr && (m_pKey->NonOrthogonalState.GetDefaultDepthOverrideEnable() ||
                                 m_pKey->NonOrthogonalState.GetClampPointWidthEnable());
}

unsigned int CGen4VertexShaderKernelProgramNew::PassThroughInputCount() const
{
    if (m_pKey == nullptr)
    {
        return 0;
    }
    // Elements are numbered by their offset, so the answer is a maximum and not a sum: point size
    // at offset 3 and position at offset 1 give 4, and elements 0 to 3 are all loaded. The symbol
    // table size and the URB read length both rest on this count.
    unsigned int n = 0;
    if (m_pKey->NonOrthogonalState.GetClampPointWidthEnable())
    {
        n = std::max(n, m_pKey->PreUnitOutput.GetPointSizeVertexElementOffset() + 1);
    }
    if (m_pKey->NonOrthogonalState.GetDefaultDepthOverrideEnable())
    {
        n = std::max(n, m_pKey->PreUnitOutput.GetPositionVertexElementOffset() + 1);
    }
    return n;
}

RETVAL CGen4VertexShaderKernelProgramNew::Initialize()
{
    RETVAL result = CGen4KernelProgram::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    // A context from an earlier call is reused; only the first call creates one.
    if (m_pContext == nullptr)
    {
        result = CGen4VertexShaderCodeGeneratorContext::Create(
            GlobalData(), Platform(), m_KernelCaps, m_pShader,
            GetSystemThreadBindingTableEntryCount(), m_pContext);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    // These settings come before Build because Compile emits into whatever stream the context
    // holds at that time.
    m_pContext->SetCompiledExecutionSize(kExecutionSize);
    m_pContext->SetStream(GetProgram(), GEN4_ISA_SCHEDULER_MODE_VERTEX);
    m_pContext->SetSingleProgramFlow(false);
    result = Build();
    // The context outlives the compile, so it must not keep pointing at the program's stream. This
    // runs before the result is looked at, hence after a failed Build too.
    m_pContext->SetStream(nullptr);
    return result;
}

// Needs m_pContext to exist, because Compile uses it without a test. The later passes work on the
// instructions Compile has emitted, with compaction last, once scheduling has settled their order.
RETVAL CGen4VertexShaderKernelProgramNew::Build()
{
    RETVAL result = Compile(g_cGen4InitKernelCompilerControls);
    if (Succeeded(result))
    {
        // Both facts wait for a successful Compile: the scratch size is derived from the register
        // count that Compile copies out of its symbol table.
        SetBindingTableEntryCount();
        SetPerThreadScratchSpaceSize();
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
        result = m_pSteps->LocalScheduling(*m_pContext, m_pShader,
                                           g_cGen4InitKernelCompilerControls);
    }
    if (Succeeded(result))
    {
        result = m_pSteps->InstructionCompaction(*m_pContext);
    }
    return result;
}

RETVAL CGen4VertexShaderKernelProgramNew::Compile(const SKernelCompilerControls& controls)
{
    // All three start as null and no step returns early, so the cleanup at the end is reached from
    // every failure and can tell what was made.
    CGen4VertexShaderSymbolTable* symbols = nullptr;
    CGen4ShaderDecomposer* decomposer = nullptr;
    CGen4KernelFunctionList* list = nullptr;

    RETVAL result = CreateVertexShaderSymbolTable(symbols);
    if (Succeeded(result))
    {
        result = LoadShaderSymbolTable(*symbols);
    }
    if (Succeeded(result))
    {
        result = m_pSteps->CreateDecomposer(GlobalData(), Platform(), kExecutionSize, m_pShader,
                                            m_pKey, symbols, decomposer);
    }
    if (Succeeded(result))
    {
        result =
            m_pSteps->CreateKernelFunctionList(Platform(), m_pShader, controls, decomposer, list);
    }
    if (Succeeded(result))
    {
        // The smaller limit wins: a hardware count of 128 with a global ceiling of 64 lets the
        // allocator use 64.
        const unsigned int budget =
            std::min(g_MaxGRFRegisterCount, m_KernelCaps.GetWord(G4HDL::KERNELCAPS_GRF_COUNT));
        bool spilled = false;
        unsigned int flagRegisters = 0;
        result = m_pSteps->VirtualRegistersToRegisters(
            *list, m_pContext->RegisterAllocator(), true, decomposer, symbols, m_KernelCaps,
            budget, m_KernelCaps.GetWord(G4HDL::KERNELCAPS_GRF_BLOCK_SIZE), 2, spilled,
            m_GRFRegisterCount, flagRegisters);
        if (m_pShader != nullptr)
        {
            // Whatever the allocation answered: the stack flags only depend on the nesting.
            const unsigned int callDepth = MainCallDepth();
            const unsigned int stackDepth =
                m_KernelCaps.GetWord(G4HDL::KERNELCAPS_MASK_STACK_DEPTH);
            // Every nested call can add the deepest IF nesting again: IF depth 3 at call depth 8
            // needs 24 entries, which overflows a stack of 16 but not one of 24. Loops count two
            // entries per level, so loop depth 2 at call depth 4 needs 16. Both flags are in the
            // context before Convert receives it.
            m_pContext->SetFuncIStackOverflow(decomposer->GetMaxIfDepth() * callDepth >
                                              stackDepth);
            m_pContext->SetFuncLStackOverflow(2u * callDepth * decomposer->GetMaxLoopDepth() >
                                              stackDepth);
        }
    }
    if (Succeeded(result))
    {
        list->Print();
        result = m_pSteps->Convert(*list, *m_pContext);
        if (Succeeded(result))
        {
            result = m_pSteps->ResolveLabels(*m_pContext);
        }
        if (Succeeded(result))
        {
            // The flag is only raised here, never cleared, so a value set earlier survives a
            // compile that does not need the system thread.
            if (m_pContext->NeedsSystemThread())
            {
                m_NeedsSystemThread = true;
            }
            // Copied now because the symbol table is deleted below; SetPerThreadScratchSpaceSize
            // reads the member later.
            m_ScratchRegisterCount = symbols->GetNumVirtualScratchRegisters();
        }
    }
    // The list refers to the decomposer, and the decomposer to the symbol table.
    CGen4KernelFunctionList::Delete(list);
    // The decomposer goes back through the same step table that created it.
    if (decomposer != nullptr)
    {
        m_pSteps->DeleteDecomposer(decomposer);
    }
    CGen4VertexShaderSymbolTable::Delete(symbols);
    return result;
}

RETVAL CGen4VertexShaderKernelProgramNew::CreateVertexShaderSymbolTable(
    CGen4VertexShaderSymbolTable*& out) const
{
    // Without a shader only input slots are needed, as many as the key makes the pass-through
    // kernel read.
    if (m_pShader == nullptr)
    {
        return CGen4VertexShaderSymbolTable::Create(1, 0, PassThroughInputCount(), 0, 0, out);
    }
    // These sizes come from the same DeclaredCount calls that bound the loops in
    // LoadShaderRegisters. Change the two together, or a loop could number a register that has no
    // slot.
    return CGen4VertexShaderSymbolTable::Create(
        1, DeclaredCount(m_pShader->GetTemporaryRegisterDeclarations()),
        DeclaredCount(m_pShader->GetInputRegisterDeclarations()),
        DeclaredCount(m_pShader->GetOutputRegisterDeclarations()),
        DeclaredCount(m_pShader->GetIndexedTemporaryArrayDeclarations()), out);
}

// The order of the AllocatePayloadGRFRegister calls is the payload layout: thread header,
// constants, URB data, then the instruction-pointer stack. Moving a call renumbers everything
// after it, and the recorded offsets and lengths would no longer describe what the kernel reads.
RETVAL CGen4VertexShaderKernelProgramNew::LoadShaderSymbolTable(CGen4VertexShaderSymbolTable& t)
{
    // The thread header and the constant window; row 0 of the constant data holds the point
    // width constants, row k + 1 the constant registers 2k and 2k + 1.
    t.SetPayloadR0(t.AllocatePayloadGRFRegister());
    m_URBPayloadStartRegister = 1;
    m_ConstantURBEntryReadOffset = 0;
    m_ConstantURBEntryReadLength = 0;
    if (PointOrDepthFlag())
    {
        // Length 1 is row 0 itself; LoadShaderRegisters adds the constant pairs to it and takes a
        // nonzero length as the sign that the window is pinned to row 0.
        m_ConstantURBEntryReadLength = 1;
        t.SetPointWidthConstants(t.AllocatePayloadGRFRegister());
    }
    else
    {
        // Row 0 is not wanted, so the window begins at the row of constant registers 0 and 1.
        m_ConstantURBEntryReadOffset = 1;
    }
    if (m_pShader == nullptr)
    {
        LoadPassThroughSymbolTable(t);
    }
    else
    {
        LoadShaderRegisters(t);
    }

    // The channel-parallel temporaries of the decomposer.
    constexpr unsigned int kColumns = CGen4ChannelParallelShaderSymbolTable::kColumns;
    // From here on the registers are virtual: they have no place in the payload, and
    // VirtualRegistersToRegisters later maps them to real ones within the budget. Each operand
    // gets one register per column.
    for (unsigned int i = 0; i < t.GetNumCPScratchSources(); ++i)
    {
        for (unsigned int k = 0; k < kColumns; ++k)
        {
            t.SetS(i, k, t.AllocateVirtualRegister());
        }
    }
    for (unsigned int i = 0; i < 4; ++i)
    {
        for (unsigned int k = 0; k < kColumns; ++k)
        {
            t.SetD(i, k, t.AllocateVirtualRegister());
        }
    }
    t.SetF(0, t.AllocateVirtualRegister());
    t.SetF(1, t.AllocateVirtualRegister());
    for (unsigned int k = 0; k < kColumns; ++k)
    {
        t.SetT(0, k, t.AllocateVirtualRegister());
    }
    t.SetPredicate(0, t.AllocateVirtualRegister());
    return kSuccess;
}

void CGen4VertexShaderKernelProgramNew::LoadPassThroughSymbolTable(CGen4VertexShaderSymbolTable& t)
{
    // The two header GRFs come first in the URB entry, so they are numbered ahead of the vertex
    // elements.
    t.SetVUEHeaderL(t.AllocatePayloadGRFRegister());
    t.SetVUEHeaderH(t.AllocatePayloadGRFRegister());
    const unsigned int elements =
        m_pKey != nullptr ? m_pKey->PreUnitOutput.GetNumVertexElementsDelivered() : 0;
    m_URBEntryReadOffset = 0;
    if (PointOrDepthFlag())
    {
        const unsigned int n = PassThroughInputCount();
        for (unsigned int i = 0; i < n; ++i)
        {
            t.SetInput(i, t.AllocatePayloadGRFRegister());
        }
        // The length counts pairs of GRFs and includes the two header registers, rounded up: n = 2
        // gives 4 GRFs and length 2, n = 3 gives 5 GRFs and length 3.
        m_URBEntryReadLength = (n + 3) / 2;
    }
    else
    {
        // Just the header pair is read; the vertex elements stay in the URB.
        m_URBEntryReadLength = 1;
    }
    // The entry must hold all delivered elements plus the header, even those the kernel does not
    // read: 5 elements give (5 + 3) / 2 = 4.
    m_URBAllocationSize = std::max(m_URBEntryReadLength, (elements + 3) / 2);
}

void CGen4VertexShaderKernelProgramNew::LoadShaderRegisters(CGen4VertexShaderSymbolTable& t)
{
    // Constant pairs from the first used one to the pair of the highest declared register;
    // with the point width row the window starts at row 0 and takes the empty pairs too.
    const CShaderDecl* constants = m_pShader->GetConstantRegisterDeclarations();
    const unsigned int constantCount = DeclaredCount(constants);
    unsigned int pair = 0;
    // Leading empty pairs can be skipped only while nothing pins the window to row 0. With c5 the
    // lowest declared constant, pairs 0 and 1 are passed over and the offset goes from 1 to 3, the
    // row of c4 and c5.
    if (constantCount != 0 && m_ConstantURBEntryReadLength == 0)
    {
        while (2 * pair < constantCount && !constants->IsDeclared(2 * pair) &&
               !constants->IsDeclared(2 * pair + 1))
        {
            ++pair;
            ++m_ConstantURBEntryReadOffset;
        }
    }
    // The window is one unbroken range, so empty pairs in the middle are loaded too: c5 and c9
    // take pairs 2 to 4 and add 3 to the length.
    for (; constantCount != 0 && pair <= (constantCount - 1) / 2; ++pair)
    {
        ++m_ConstantURBEntryReadLength;
        // One GRF carries both constants of a pair, so both numbers are recorded with the same
        // register. The GRF is taken before the recording limit is tested, because the window
        // delivers the row either way.
        const unsigned int reg = t.AllocatePayloadGRFRegister();
        for (unsigned int k = 0; k < 2; ++k)
        {
            if (2 * pair + k < kRecordedConstants)
            {
                t.SetConstantRegister(2 * pair + k, reg);
            }
        }
    }
    // No constants and no point width row: the offset of 1 set by the caller is taken back, so an
    // empty window reads as 0, 0.
    if (m_ConstantURBEntryReadLength == 0)
    {
        m_ConstantURBEntryReadOffset = 0;
    }

    // The inputs, one GRF each, after the primitive ID.
    const bool primitiveId =
        m_pKey != nullptr && m_pKey->NonOrthogonalState.GetPassThroughPrimitiveId();
    const bool vertexHeader =
        m_pKey != nullptr && m_pKey->NonOrthogonalState.GetWriteVertexHeaderEnable();
    m_URBEntryReadOffset = 0;
    if (primitiveId)
    {
        t.SetPrimitiveId(t.AllocatePayloadGRFRegister());
    }
    const CShaderInputDecl* inputs = m_pShader->GetInputRegisterDeclarations();
    for (unsigned int i = 0; i < DeclaredCount(inputs); ++i)
    {
        // An indexed access can name any number in the range, so gaps get a scratch register as
        // well, while only declared inputs get a payload GRF. With v0 and v2 declared and indexed,
        // that is 3 scratch registers and 2 GRFs.
        if (inputs->HasIndexing())
        {
            t.AllocateIndexedInputScratchRegister();
        }
        if (inputs->IsDeclared(i))
        {
            t.SetInput(i, t.AllocatePayloadGRFRegister());
        }
    }
    unsigned int in = DeclaredRegisters(inputs);
    unsigned int out = DeclaredRegisters(m_pShader->GetOutputRegisterDeclarations());
    if (vertexHeader)
    {
        // The vertex header takes two registers, and the family hook may add more before rounding:
        // 5 outputs become 7, or 9 on family 7.
        out += 2;
        UpdateOutputRegisterCount(out);
    }
    if (primitiveId)
    {
        // The primitive ID is read and also passed on, so it counts on both sides.
        ++in;
        ++out;
    }
    // URB data arrives in pairs of GRFs. The spare register absorbs the second half of the last
    // pair; without it the instruction-pointer stack would be numbered onto a GRF that the read
    // fills.
    if (in % 2 != 0)
    {
        t.AllocatePayloadGRFRegister();
        ++in;
    }
    m_URBEntryReadLength = (in + 1) / 2;
    // The entry is sized for the larger side: 4 registers in and 7 out give max(2, 4) = 4.
    m_URBAllocationSize = std::max((in + 1) / 2, (out + 1) / 2);

    // The instruction-pointer stack.
    const unsigned int depth = MainCallDepth();
    const unsigned int perRegister =
        m_KernelCaps.GetWord(G4HDL::KERNELCAPS_REGISTER_SIZE) / kIPStackEntryBytes;
    // Rounds depth + 1 entries up to whole registers. With 32-byte registers there are 8 entries
    // in each, so depth 7 needs 1 register and depth 8 needs 2.
    const unsigned int n = depth != 0 && perRegister != 0 ? (depth + perRegister) / perRegister : 0;
    t.SetIPStackSize(n);
    if (n != 0)
    {
        // Only the first register is recorded, so the n allocations must stay together with no
        // other payload allocation between them.
        const unsigned int first = t.AllocatePayloadGRFRegister();
        for (unsigned int i = 1; i < n; ++i)
        {
            t.AllocatePayloadGRFRegister();
        }
        t.SetIPStackLocation(first);
    }

    // The decomposer's virtual registers.
    const CShaderDecl* temporaries = m_pShader->GetTemporaryRegisterDeclarations();
    for (unsigned int i = 0; i < DeclaredCount(temporaries); ++i)
    {
        if (temporaries->IsDeclared(i))
        {
            t.SetTemporary(i, t.AllocateVirtualRegister());
        }
    }
    const CShaderOutputDecl* outputs = m_pShader->GetOutputRegisterDeclarations();
    for (unsigned int i = 0; i < DeclaredCount(outputs); ++i)
    {
        // As with the inputs, indexing reserves scratch for gaps too; the virtual register goes
        // only to declared outputs.
        if (outputs->HasIndexing())
        {
            t.AllocateIndexedOutputScratchRegister();
        }
        if (outputs->IsDeclared(i))
        {
            t.SetOutput(i, t.AllocateVirtualRegister());
        }
    }
    const CShaderIndexedTemporaryArrayDecl* arrays =
        m_pShader->GetIndexedTemporaryArrayDeclarations();
    for (unsigned int i = 0; i < DeclaredCount(arrays); ++i)
    {
        if (arrays->IsDeclared(i))
        {
            const unsigned int size = arrays->GetSize(i);
            t.AllocateIndexedTemporaryScratchRegisters(size);
            t.SetIndexedTemporaryArraySize(i, size);
        }
    }
    if (vertexHeader)
    {
        // A shader kernel builds the header itself, so these are virtual registers, unlike the
        // payload GRFs of the pass-through kernel.
        t.SetVUEHeaderL(t.AllocateVirtualRegister());
        t.SetVUEHeaderH(t.AllocateVirtualRegister());
        URBHeader4DCoordinatesVirtRegAllocation(t);
    }
}

void CGen4VertexShaderKernelProgramNew::UpdateOutputRegisterCount(unsigned int&) {}

// Pairs with the family's URBHeader4DCoordinatesVirtRegAllocation: both run only when the vertex
// header is written, one making room in the URB entry and the other giving the value a register.
void CGen5_75VertexShaderKernelProgramNew::UpdateOutputRegisterCount(unsigned int& count)
{
    count += 2;
}

void CGen4VertexShaderKernelProgramNew::URBHeader4DCoordinatesVirtRegAllocation(
    CGen4VertexShaderSymbolTable&)
{
}

void CGen5_75VertexShaderKernelProgramNew::URBHeader4DCoordinatesVirtRegAllocation(
    CGen4VertexShaderSymbolTable& t)
{
    t.SetVUEHeader4DNDCSpacePosition(t.AllocateVirtualRegister());
}

void CGen4VertexShaderKernelProgramNew::SetBindingTableEntryCount()
{
    unsigned int count = GetSystemThreadBindingTableEntryCount();
    if (m_pShader != nullptr)
    {
        // Entries are counted by number, gaps included: constant buffers 0 and 3 with resource 1
        // add 4 + 2 = 6 to the system thread's entries.
        count += DeclaredCount(m_pShader->GetConstantBufferDeclarations()) +
                 DeclaredCount(m_pShader->GetResourceDeclarations());
    }
    m_BindingTableEntryCount = count;
}

void CGen4VertexShaderKernelProgramNew::SetPerThreadScratchSpaceSize()
{
    // Zero bypasses the alignment, so a kernel without scratch registers records exactly 0.
    m_PerThreadScratchSpaceSize =
        m_ScratchRegisterCount == 0
            ? 0
            : AlignPerThreadScratchSpaceSize(m_ScratchRegisterCount * kScratchRegisterBytes);
}

unsigned int CGen4VertexShaderKernelProgramNew::GetResourceBindingTableIndex(unsigned int resource)
{
    // Works after Initialize has detached the stream, because the context itself is kept.
    return m_pContext != nullptr ? m_pContext->GetResourceBindingTableIndex(resource) : 0;
}

unsigned int CGen4VertexShaderKernelProgramNew::GetConstantBufferBindingTableIndex(
    unsigned int buffer)
{
    return m_pContext != nullptr ? m_pContext->GetConstantBufferBindingTableIndex(buffer) : 0;
}
} // namespace GHAL3D
