// CGen4PixelShaderKernelProgram.cpp: creation by family, the width choice and compiles, the
// compile chain of one width, and the finishing steps of Initialize.
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"

#include <algorithm>
#include <cstring>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderCompileSteps.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace GHAL3D
{
namespace
{
// Bit 0 marks success: the failure codes below have it clear (2 is binary 0010, 8 is 1000, 0xA is
// 1010), and Initialize clears that bit before it ORs in an error. A new failure code must keep
// bit 0 clear.
constexpr RETVAL kSuccess = 1;
constexpr RETVAL kUnsupported = 2;
constexpr RETVAL kOutOfMemory = 8;
constexpr RETVAL kNoPixelClass = 0xA;

// The kernel capability words the width choice reads.
constexpr unsigned int kRegisterFileWord = 1;
// Compile32 divides the word at index 1 by the word at this index to get its register limit. A
// zero here gives a limit of 0 instead of a division by zero.
constexpr unsigned int kRegisterFileDivisorWord = 8;

// Work-around byte and bit under which SIMD32 needs its payload to start at r7 or below.
constexpr unsigned int kSIMD32PayloadWaByte = 15;
constexpr unsigned char kSIMD32PayloadWaMask = 0x20;
constexpr unsigned int kSIMD32MaxPayloadStart = 7;

// Work-around byte and bit under which the scratch size is a multiple of 1 KiB.
constexpr unsigned int kScratchWaByte = 13;
constexpr unsigned char kScratchWaMask = 0x20;

// The instruction-pointer architecture register.
constexpr unsigned int kInstructionPointerRegister = 0xA0;

// ComputesDepth, KillsPixel and the fog rule share this test, so the three answers stay consistent
// with each other. While the bit is set, the shader's own depth output and pixel kill are reported
// as absent.
bool ComputedDepthWorkaround(const void* globalData)
{
    return GhalWaBit(globalData, CGen4PixelShaderDecomposer::kComputedDepthWaByte,
                     CGen4PixelShaderDecomposer::kComputedDepthWaMask);
}

// This and the three tests below drive the nesting counters of CheckInstructionFor16PixelDispatch.
// An opcode that none of them matches leaves both depths as they are, so a construct needs both
// its opener and its closer listed here.
bool IsIfOpener(uint32_t opcode)
{
    return (opcode >= 78 && opcode <= 81) || opcode == 96;
}
bool IsIfCloser(uint32_t opcode)
{
    return opcode == 83 || opcode == 99;
}
bool IsLoopOpener(uint32_t opcode)
{
    return opcode == 84 || opcode == 100 || opcode == 102 || opcode == 104;
}
bool IsLoopCloser(uint32_t opcode)
{
    return opcode == 85 || opcode == 101 || opcode == 103 || opcode == 105;
}
// The samples the channel-serial decomposer splits into SIMD8 halves, and the gradient sample.
bool IsSplitSample(uint32_t opcode)
{
    return opcode == 109 || (opcode >= 113 && opcode <= 115) || opcode == 119 || opcode == 120;
}
} // namespace

// An installed Compiler hook takes over the whole creation, family check included. Otherwise the
// core family picks the class, and families 4 and 6 share the one for 3. An unlisted family such
// as 5 returns kNoPixelClass with out still null.
RETVAL CGen4PixelShaderKernelProgram::Create(const void* globalData, PLATFORM platform,
                                             const G4HDL::S3DKernelHardwareCapabilities& caps,
                                             const CPixelShader* shader,
                                             const SGen4PixelShaderKernelProgramCacheKey* key,
                                             CGen4PixelShaderKernelProgram*& out)
{
    out = nullptr;
    if (Compiler != nullptr)
    {
        return Compiler(globalData, platform, caps, shader, key, out);
    }
    switch (platform.CoreFamily)
    {
    case 3:
    case 4:
    case 6:
        return CompleteCreate(
            new CGen4_0PixelShaderKernelProgram(globalData, platform, caps, shader, key), out);
    case 7:
        return CompleteCreate(
            new CGen5_75PixelShaderKernelProgram(globalData, platform, caps, shader, key), out);
    default:
        return kNoPixelClass;
    }
}

// The step table is captured here, so a later change of the current table does not affect this
// program. Shader and key are kept as plain pointers that the destructor does not free; both must
// outlive the compile.
CGen4PixelShaderKernelProgram::CGen4PixelShaderKernelProgram(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CPixelShader* shader, const SGen4PixelShaderKernelProgramCacheKey* key)
    : CGen4KernelProgram(globalData, platform, caps), m_pShader(shader), m_pKey(key),
      m_pSteps(&CGen4PixelShaderCompileSteps::Current())
{
}

CGen4PixelShaderKernelProgram::~CGen4PixelShaderKernelProgram()
{
    DeleteWidthStreams();
    CGen4CodeGeneratorContext::Delete(m_pContext);
}

// Returns the member pointer by reference. A width other than 8 or 16 falls through to the SIMD32
// stream, so callers must pass 8, 16 or 32.
CGen4PixelShaderKernelProgram::CKernelStream*&
CGen4PixelShaderKernelProgram::StreamOf(unsigned int width)
{
    return width == 8 ? m_pSIMD8Kernel : width == 16 ? m_pSIMD16Kernel : m_pSIMD32Kernel;
}

// Gates the finishing passes and both Link versions. The flag is set once a width is accepted; an
// allocated stream alone does not mean that its width was built.
bool CGen4PixelShaderKernelProgram::CompiledFor(unsigned int width) const
{
    return width == 8 ? m_CompiledFor8 : width == 16 ? m_CompiledFor16 : m_CompiledFor32;
}

// Drops the reference that Initialize acquired on each stream and nulls the pointer. That makes
// repeated calls harmless, which matters because Link, Initialize and the destructor all call it.
void CGen4PixelShaderKernelProgram::DeleteWidthStreams()
{
    for (CKernelStream** stream : {&m_pSIMD32Kernel, &m_pSIMD16Kernel, &m_pSIMD8Kernel})
    {
        if (*stream != nullptr)
        {
            (*stream)->Release();
            *stream = nullptr;
        }
    }
}

bool CGen4PixelShaderKernelProgram::ComputesDepth(const void* globalData,
                                                  const CPixelShader& shader)
{
    return shader.ComputesDepth() && !ComputedDepthWorkaround(globalData);
}

bool CGen4PixelShaderKernelProgram::KillsPixel(const void* globalData, const CPixelShader& shader)
{
    return shader.KillsPixel() && !ComputedDepthWorkaround(globalData);
}

// Runs before the widths are compiled. The source depth flag starts from the declared position
// input and can then be raised by the fog state; a missing key leaves the declaration as the sole
// source.
void CGen4PixelShaderKernelProgram::SetWindowerStateDescriptorQueries()
{
    if (m_pShader == nullptr)
    {
        return;
    }
    m_ComputesDepth = ComputesDepth(GlobalData(), *m_pShader);
    m_KillsPixel = KillsPixel(GlobalData(), *m_pShader);
    // Fog computed from the depth of the pixel needs the interpolated source depth, unless the
    // shader writes its own depth (and the work-around does not take that away).
    m_UsesSourceDepth = m_pShader->DeclaresInputPosition();
    if (m_pKey != nullptr)
    {
        const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
            m_pKey->NonOrthogonalState;
        // Fog raises the flag when it is enabled with a nonzero function and a source of 0. A
        // shader that writes depth is exempt, but under the work-around that exemption is lifted
        // and the flag is raised again.
        if (state.GetFogEnable() && state.GetFogFunction() != 0 && state.GetFogSource() == 0 &&
            (ComputedDepthWorkaround(GlobalData()) || !m_pShader->ComputesDepth()))
        {
            m_UsesSourceDepth = true;
        }
    }
}

// The base version places nothing. The family classes override it to copy the width streams into
// the program.
RETVAL CGen4PixelShaderKernelProgram::Link()
{
    return kSuccess;
}

// Builds the widths in order of preference, finishes the accepted streams, then links them. The
// order is fixed: SIMD32 needs the SIMD16 register count, and SIMD8 depends on both earlier
// outcomes. A width that is merely unsuitable returns success with its flag unset, so the next one
// is still tried, while a real error stops the chain.
RETVAL CGen4PixelShaderKernelProgram::Initialize()
{
    RETVAL result = CGen4KernelProgram::Initialize();
    if (Succeeded(result) && m_pShader == nullptr)
    {
        result = kUnsupported;
    }
    // An existing context is kept, so a repeated call does not replace it. The destructor deletes
    // it.
    if (Succeeded(result) && m_pContext == nullptr)
    {
        result = CGen4PixelShaderCodeGeneratorContext::Create(
            GlobalData(), Platform(), m_KernelCaps, m_pShader,
            GetSystemThreadBindingTableEntryCount(), m_pContext);
    }
    if (!Succeeded(result))
    {
        return result;
    }

    // All three widths are checked: a missing SIMD8 stream would otherwise only show when
    // SIMD8 is the width that gets built.
    for (CKernelStream** stream : {&m_pSIMD32Kernel, &m_pSIMD16Kernel, &m_pSIMD8Kernel})
    {
        if (*stream == nullptr)
        {
            *stream = new CKernelStream();
            if (*stream != nullptr)
            {
                (*stream)->Acquire();
            }
        }
    }
    if (m_pSIMD32Kernel == nullptr || m_pSIMD16Kernel == nullptr || m_pSIMD8Kernel == nullptr)
    {
        DeleteWidthStreams();
        // Clears the success bit before adding the error. With result at 1, (1 & ~1) | 8 gives 8;
        // without the mask it would be 9, which still carries the success bit.
        return (result & ~1u) | kOutOfMemory;
    }

    SetWindowerStateDescriptorQueries();
    if (m_pKey != nullptr)
    {
        m_FogEnabled = m_pKey->NonOrthogonalState.GetFogEnable();
        m_FogSourceIndex = m_pKey->PreUnitOutput.GetFogSourceIndex();
        m_BarycentricInterpolationMode = m_pKey->PreUnitOutput.GetBarycentricInterpolationMode();
    }

    // SIMD16 and SIMD32 may not spill: a spill drops the width instead of failing the compile.
    // SIMD8 is the last resort and may spill, since no narrower width is left to fall back on.
    // Family 7 skips SIMD32.
    result = Compile16(false);
    if (Succeeded(result) && Platform().CoreFamily != 7)
    {
        result = Compile32(false);
    }
    if (Succeeded(result))
    {
        result = Compile8(true);
    }

    static const unsigned int kWidths[] = {8, 16, 32};
    for (unsigned int width : kWidths)
    {
        // The finishing steps run as three separate passes: dependency bits, scheduling,
        // compaction. The first failure skips everything after it. The null check in this first
        // pass also covers the two later ones, because nothing between them releases a stream.
        if (Succeeded(result) && CompiledFor(width))
        {
            if (StreamOf(width) == nullptr)
            {
                result = kUnsupported;
                break;
            }
            m_pContext->SetStream(StreamOf(width), GEN4_ISA_SCHEDULER_MODE_NONE);
            result = m_pSteps->OptimizeDependencies(*m_pContext);
        }
    }
    for (unsigned int width : kWidths)
    {
        if (Succeeded(result) && CompiledFor(width))
        {
            // Only the scheduling pass needs the mode of the width; the passes before and after it
            // run with NONE.
            const Gen4ISACodeSchedulerMode mode = width == 8    ? GEN4_ISA_SCHEDULER_MODE_PIXEL8
                                                  : width == 16 ? GEN4_ISA_SCHEDULER_MODE_PIXEL16
                                                                : GEN4_ISA_SCHEDULER_MODE_PIXEL32;
            m_pContext->SetStream(StreamOf(width), mode);
            result = m_pSteps->LocalScheduling(*m_pContext, m_pShader,
                                               g_cGen4InitPSKernelCompilerControls);
        }
    }
    // Compaction has to finish before Link, because Link takes the stream sizes for its copies
    // and, in the jump table, for its distances.
    for (unsigned int width : kWidths)
    {
        if (Succeeded(result) && CompiledFor(width))
        {
            m_pContext->SetStream(StreamOf(width), GEN4_ISA_SCHEDULER_MODE_NONE);
            result = m_pSteps->InstructionCompaction(*m_pContext);
        }
    }
    if (Succeeded(result))
    {
        // The argument is the number of payload halves and matches what Compile was given: 2 for
        // SIMD32, 1 for SIMD16 and SIMD8. When SIMD16 and SIMD32 are both built, the SIMD32 layout
        // decides.
        m_URBPayloadStartRegister = GetDispatchGRFStartRegister(m_CompiledFor32 ? 2 : 1);
        result = Link();
    }
    // Detaches the context from the last stream before the streams are released, so the context,
    // which outlives them, keeps no pointer to one of them.
    m_pContext->SetStream(nullptr);
    // Link consumes the width streams; a failed compile leaves nothing behind either.
    DeleteWidthStreams();
    return result;
}

// Returns false when the instruction rules out SIMD16. The depths belong to the caller and carry
// over from one instruction to the next, so a function must be fed in program order, starting from
// zero.
bool CGen4PixelShaderKernelProgram::CheckInstructionFor16PixelDispatch(
    const CShaderInstruction& instruction, unsigned int& ifDepth, unsigned int& loopDepth) const
{
    const uint32_t opcode = instruction.GetHeader().GetOpcode();
    if (IsIfOpener(opcode))
    {
        ++ifDepth;
    }
    else if (IsIfCloser(opcode))
    {
        // A closer without an opener leaves the depth at 0. Without the clamp the unsigned counter
        // would wrap, and the rest of the shader would count as flow control.
        ifDepth = ifDepth != 0 ? ifDepth - 1 : 0;
    }
    else if (IsLoopOpener(opcode))
    {
        ++loopDepth;
    }
    else if (IsLoopCloser(opcode))
    {
        loopDepth = loopDepth != 0 ? loopDepth - 1 : 0;
    }
    // Taken after the update, so an opener already counts as inside its block and the outermost
    // closer as outside.
    const bool inFlowControl = ifDepth != 0 || loopDepth != 0;
    if (opcode == SHADER_OPCODE_CALL)
    {
        return false;
    }
    // A plain sample inside flow control is refused only if its sampler has chroma keying enabled.
    // A sampler number at or above MAX_SAMPLERS is not looked up and passes, as does every sampler
    // when there is no key.
    if (opcode == SHADER_OPCODE_SAMPLE && inFlowControl)
    {
        const unsigned int sampler = instruction.GetSourceRegister(2).GetNumber();
        return !(sampler < SGen4PixelShaderKernelProgramCacheKey::MAX_SAMPLERS &&
                 m_pKey != nullptr && m_pKey->NonOrthogonalState.GetChromaKeyEnable(sampler));
    }
    return !(IsSplitSample(opcode) && inFlowControl);
}

// True when inputs are indexed and the highest indexed register is at most 15: 15 + 1 = 16 passes,
// 16 + 1 = 17 does not. A true answer makes Compile16 and Compile32 stand aside, which leaves the
// shader to SIMD8.
bool CGen4PixelShaderKernelProgram::CanUseAddressRegisterForIndirectInputs() const
{
    const CShaderInputDecl* inputs =
        m_pShader != nullptr ? m_pShader->GetInputRegisterDeclarations() : nullptr;
    return inputs != nullptr && inputs->HasIndexing() &&
           inputs->GetMaxIndexedInputRegisterNum() + 1 <= 16;
}

// Scans the main function first and compiles only if no instruction objects. Scanning main is
// enough, because a call found there already refuses the width. Callers must read m_CompiledFor16
// to learn the outcome, since success also covers a width that was skipped or would have spilled.
RETVAL CGen4PixelShaderKernelProgram::Compile16(bool allowSpilling)
{
    const CShaderFunction* main = m_pShader->GetMainFunction();
    const CShaderInstructionList* list = main != nullptr ? main->GetInstructionList() : nullptr;
    unsigned int ifDepth = 0;
    unsigned int loopDepth = 0;
    const unsigned int count = list != nullptr ? list->GetInstructionCount() : 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        CShaderInstruction instruction;
        // A failed read is an error, not a reason to skip the width, so it goes back to Initialize
        // and ends the compile.
        const RETVAL read = list->GetInstruction(i, instruction);
        if (!Succeeded(read))
        {
            return read;
        }
        if (!CheckInstructionFor16PixelDispatch(instruction, ifDepth, loopDepth))
        {
            return kSuccess;
        }
    }
    if (CanUseAddressRegisterForIndirectInputs())
    {
        return kSuccess;
    }

    m_pContext->SetCompiledExecutionSize(16);
    m_pContext->SetStream(m_pSIMD16Kernel, GEN4_ISA_SCHEDULER_MODE_PIXEL16);
    m_pContext->SetSingleProgramFlow(false);
    bool spilled = false;
    unsigned int grfCount = 0;
    unsigned int scratch = 0;
    // The trailing numbers are execution size 16, one payload half and two registers per value.
    // SIMD8 uses 8, 1, 1 and SIMD32 uses 16, 2, 2.
    const RETVAL result = Compile(g_cGen4InitPSKernelCompilerControls, allowSpilling, 16, 1, 2,
                                  spilled, grfCount, scratch);
    m_pContext->Reset();
    // With spilling forbidden, a spill leaves Compile successful but without emitted code. This
    // test keeps such an empty stream from being marked as built.
    if (Succeeded(result) && (!spilled || allowSpilling))
    {
        m_SIMD16GRFRegisterCount = grfCount;
        m_SIMD16ScratchSize = scratch;
        m_CompiledFor16 = true;
    }
    return result;
}

// Adds SIMD32 on top of an accepted SIMD16 kernel and relies on that kernel's register and scratch
// figures, so Compile16 must run first. The kernel is decomposed at execution size 16 with two
// payload halves, not at size 32.
RETVAL CGen4PixelShaderKernelProgram::Compile32(bool allowSpilling)
{
    const unsigned int divisor = m_KernelCaps.GetWord(kRegisterFileDivisorWord);
    const unsigned int granule = m_KernelCaps.GetWord(G4HDL::KERNELCAPS_GRF_BLOCK_SIZE);
    // The limit is the quotient rounded down to a whole allocation block. A quotient of 42 with a
    // block size of 4 gives 42 - 2 = 40.
    unsigned int limit = divisor != 0 ? m_KernelCaps.GetWord(kRegisterFileWord) / divisor : 0;
    if (granule != 0)
    {
        limit -= limit % granule;
    }
    // Doubling the SIMD16 count is a cheap estimate that avoids a hopeless compile. With a limit
    // of 40, a SIMD16 kernel of 20 registers goes on (40 > 40 is false) and one of 21 stops here.
    if (!m_CompiledFor16 || m_SIMD16ScratchSize != 0 || 2 * m_SIMD16GRFRegisterCount > limit ||
        m_pShader->HasFlowControl())
    {
        return kSuccess;
    }

    const CShaderFunction* main = m_pShader->GetMainFunction();
    const CShaderInstructionList* list = main != nullptr ? main->GetInstructionList() : nullptr;
    const CShaderResourceDecl* resources = m_pShader->GetResourceDeclarations();
    RETVAL scan = kSuccess;
    // Walks backwards; the decrement inside the condition lets the unsigned index stop after 0. A
    // count of 3 visits 2, 1, 0, and a count of 0 visits nothing. A disqualifying sample near the
    // end therefore returns before an earlier unreadable instruction is reached.
    for (unsigned int i = list != nullptr ? list->GetInstructionCount() : 0; i-- > 0;)
    {
        CShaderInstruction instruction;
        scan = list->GetInstruction(i, instruction);
        if (!Succeeded(scan))
        {
            break;
        }
        if (instruction.GetHeader().GetOpcode() == SHADER_OPCODE_SAMPLE_G && resources != nullptr)
        {
            const unsigned int resource = instruction.GetSourceRegister(1).GetNumber();
            if (resources->IsDeclared(resource) &&
                resources->GetResourceType(resource) == static_cast<SHADER_RESOURCE_TYPE>(7))
            {
                return kSuccess;
            }
        }
    }
    // A failed read fails the width before the indexed-input rule can hide it.
    if (Succeeded(scan) && CanUseAddressRegisterForIndirectInputs())
    {
        return kSuccess;
    }

    m_pContext->SetCompiledExecutionSize(32);
    m_pContext->SetStream(m_pSIMD32Kernel, GEN4_ISA_SCHEDULER_MODE_PIXEL32);
    m_pContext->SetSingleProgramFlow(false);
    // The failed scan is reported after the context has been set up for SIMD32, so the context is
    // reset here as well, as on the path that compiles.
    if (!Succeeded(scan))
    {
        m_pContext->Reset();
        return scan;
    }
    bool spilled = false;
    unsigned int grfCount = 0;
    unsigned int scratch = 0;
    const RETVAL result = Compile(g_cGen4InitPSKernelCompilerControls, allowSpilling, 16, 2, 2,
                                  spilled, grfCount, scratch);
    m_pContext->Reset();
    if (!Succeeded(result))
    {
        return result;
    }
    // The payload start matters only while the work-around bit is set: a start at r7 is accepted,
    // one at r8 drops the width.
    const bool payloadFits = !GhalWaBit(GlobalData(), kSIMD32PayloadWaByte, kSIMD32PayloadWaMask) ||
                             GetDispatchGRFStartRegister(2) <= kSIMD32MaxPayloadStart;
    // The real register count is checked against the limit again, since the doubled SIMD16 count
    // was an estimate. A kernel that misses any condition is dropped without an error, and the
    // SIMD16 kernel stands alone.
    if (grfCount <= limit && scratch == 0 && !spilled && payloadFits)
    {
        m_SIMD32GRFRegisterCount = grfCount;
        m_SIMD32ScratchSize = 0;
        m_CompiledFor32 = true;
    }
    return result;
}

// Builds only if no wider kernel was accepted, so SIMD8 never shares a program with SIMD16 or
// SIMD32 when Initialize drives the compiles.
RETVAL CGen4PixelShaderKernelProgram::Compile8(bool allowSpilling)
{
    if (m_CompiledFor16 || m_CompiledFor32)
    {
        return kSuccess;
    }
    m_pContext->SetCompiledExecutionSize(8);
    m_pContext->SetStream(m_pSIMD8Kernel, GEN4_ISA_SCHEDULER_MODE_PIXEL8);
    m_pContext->SetSingleProgramFlow(false);
    bool spilled = false;
    unsigned int grfCount = 0;
    unsigned int scratch = 0;
    const RETVAL result = Compile(g_cGen4InitPSKernelCompilerControls, allowSpilling, 8, 1, 1,
                                  spilled, grfCount, scratch);
    m_pContext->Reset();
    if (Succeeded(result) && (!spilled || allowSpilling))
    {
        m_SIMD8GRFRegisterCount = grfCount;
        m_SIMD8ScratchSize = scratch;
        m_CompiledFor8 = true;
    }
    return result;
}

// Runs the chain for one width into the stream the caller has set on the context: symbol table,
// decomposer, function list, register allocation, emission, labels. A failed step skips the rest
// but still reaches the cleanup. The outputs are zeroed first, so they are defined on every path.
RETVAL CGen4PixelShaderKernelProgram::Compile(const SKernelCompilerControls& controls,
                                              bool allowSpilling, unsigned int executionSize,
                                              unsigned int payloadHalves,
                                              unsigned int registersPerValue, bool& spilled,
                                              unsigned int& grfCount,
                                              unsigned int& scratchRegisters)
{
    spilled = false;
    grfCount = 0;
    scratchRegisters = 0;
    CGen4PixelShaderSymbolTable* symbols = nullptr;
    CGen4ShaderDecomposer* decomposer = nullptr;
    CGen4KernelFunctionList* list = nullptr;

    RETVAL result = CGen4PixelShaderSymbolTable::Create(
        payloadHalves, registersPerValue,
        DeclaredCount(m_pShader->GetTemporaryRegisterDeclarations()),
        DeclaredCount(m_pShader->GetInputRegisterDeclarations()),
        DeclaredCount(m_pShader->GetOutputRegisterDeclarations()),
        DeclaredCount(m_pShader->GetIndexedTemporaryArrayDeclarations()), symbols);
    if (Succeeded(result))
    {
        result = m_pSteps->LoadShaderSymbolTable(*this, *symbols);
    }
    if (Succeeded(result))
    {
        result = m_pSteps->CreateDecomposer(GlobalData(), Platform(), executionSize, m_pShader,
                                            m_pKey, symbols, decomposer);
    }
    if (Succeeded(result))
    {
        result =
            m_pSteps->CreateKernelFunctionList(Platform(), m_pShader, controls, decomposer, list);
    }
    if (Succeeded(result))
    {
        // Allocation may use the smaller of the global maximum and the count the hardware reports.
        const unsigned int budget =
            std::min(g_MaxGRFRegisterCount, m_KernelCaps.GetWord(G4HDL::KERNELCAPS_GRF_COUNT));
        unsigned int flagRegisters = 0;
        result = m_pSteps->VirtualRegistersToRegisters(
            *list, m_pContext->RegisterAllocator(), allowSpilling, decomposer, symbols,
            m_KernelCaps, budget, m_KernelCaps.GetWord(G4HDL::KERNELCAPS_GRF_BLOCK_SIZE), 2,
            spilled, grfCount, flagRegisters);
    }
    if (Succeeded(result))
    {
        // Nesting is multiplied by the call depth, as each call level can add its own, and a loop
        // counts twice. With a stack depth of 16 and a call depth of 2, five nested ifs need 10
        // and fit, while five nested loops need 2 * 2 * 5 = 20 and set the loop overflow flag. The
        // flags must be set before Convert emits the code.
        const unsigned int callDepth = MainCallDepth();
        const unsigned int stackDepth = m_KernelCaps.GetWord(G4HDL::KERNELCAPS_MASK_STACK_DEPTH);
        m_pContext->SetFuncIStackOverflow(decomposer->GetMaxIfDepth() * callDepth > stackDepth);
        m_pContext->SetFuncLStackOverflow(2u * callDepth * decomposer->GetMaxLoopDepth() >
                                          stackDepth);
    }
    // A forbidden spill ends the work here with success and spilled set. Nothing is emitted and
    // the scratch count stays 0; the caller decides what to do with the width.
    if (Succeeded(result) && (allowSpilling || !spilled))
    {
        list->Print();
        result = m_pSteps->Convert(*list, *m_pContext);
        if (Succeeded(result))
        {
            result = m_pSteps->ResolveLabels(*m_pContext);
        }
        if (Succeeded(result))
        {
            if (m_pContext->NeedsSystemThread())
            {
                // Raised but not cleared here, so one width that needs the system thread is enough
                // to set it for the whole program.
                m_NeedsSystemThread = true;
            }
            // Counted in registers, not bytes; SetPerThreadScratchSpaceSize converts it. It is
            // read before the symbol table is deleted below.
            scratchRegisters = symbols->GetNumVirtualScratchRegisters();
        }
    }
    // The list refers to the decomposer, and the decomposer to the symbol table.
    CGen4KernelFunctionList::Delete(list);
    if (decomposer != nullptr)
    {
        m_pSteps->DeleteDecomposer(decomposer);
    }
    CGen4PixelShaderSymbolTable::Delete(symbols);
    return result;
}

// This and the two lookups below ask the context, which Initialize creates. Before that they
// return 0, which callers cannot tell apart from a real index 0.
unsigned int CGen4PixelShaderKernelProgram::GetResourceBindingTableIndex(unsigned int resource)
{
    return m_pContext != nullptr ? m_pContext->GetResourceBindingTableIndex(resource) : 0;
}

unsigned int CGen4PixelShaderKernelProgram::GetConstantBufferBindingTableIndex(unsigned int buffer)
{
    return m_pContext != nullptr ? m_pContext->GetConstantBufferBindingTableIndex(buffer) : 0;
}

unsigned int
CGen4PixelShaderKernelProgram::GetColorBufferBindingTableIndex(unsigned int buffer) const
{
    return m_pContext != nullptr ? m_pContext->GetColorBufferBindingTableIndex(buffer) : 0;
}

// Copies one finished stream into the program and pads it with zeros to the alignment; an
// alignment of 0 means no padding. A size of 200 with an alignment of 64 gets 56 bytes of padding
// and places 256. The stream must exist, so callers check CompiledFor first.
RETVAL CGen4PixelShaderKernelProgram::AppendWidth(unsigned int width, unsigned int alignment,
                                                  unsigned int& placed)
{
    CKernelStream* stream = StreamOf(width);
    const unsigned int size = stream->GetUsedSpace();
    const unsigned int padding =
        alignment != 0 && size % alignment != 0 ? alignment - size % alignment : 0;
    // The kernel's bytes are joined first, so that a width that cannot be had reserves
    // nothing in the program.
    const void* bytes = size != 0 ? stream->GetLinearAddress() : nullptr;
    if (size != 0 && bytes == nullptr)
    {
        return kOutOfMemory;
    }
    // An empty stream asks for no space, so a null pointer counts as out of memory only when bytes
    // were requested.
    void* space = size + padding != 0 ? GetProgram()->GetSpace(size + padding) : nullptr;
    if (size + padding != 0 && space == nullptr)
    {
        return kOutOfMemory;
    }
    if (size != 0)
    {
        std::memcpy(space, bytes, size);
    }
    if (padding != 0)
    {
        std::memset(static_cast<uint8_t*>(space) + size, 0, padding);
    }
    placed = size + padding;
    // The placed size includes the padding. The offsets are rebuilt from these sizes after each
    // width: with nothing placed for SIMD8 and 256 bytes for SIMD16, SIMD16 is at 0 and SIMD32 at
    // 256.
    m_PlacedSize[width == 8 ? 0 : width == 16 ? 1 : 2] = placed;
    m_SIMD8ProgramOffset = 0;
    m_SIMD16ProgramOffset = m_PlacedSize[0];
    m_SIMD32ProgramOffset = m_PlacedSize[0] + m_PlacedSize[1];
    return kSuccess;
}

// Sums constant buffers, system thread entries, resources and color outputs. At least one color
// entry is reserved even if the shader writes no color: 2 buffers, no system entries, 3 resources
// and no color output give 2 + 0 + 3 + 1 = 6.
void CGen4PixelShaderKernelProgram::SetBindingTableEntryCount()
{
    unsigned int colorOutputs = 0;
    const CShaderOutputDecl* outputs = m_pShader->GetOutputRegisterDeclarations();
    const unsigned int outputCount = DeclaredCount(outputs);
    for (unsigned int r = 0; r < outputCount; ++r)
    {
        if (!outputs->IsDeclared(r))
        {
            continue;
        }
        // One color channel is enough, and a register with several of them still counts once.
        bool color = false;
        for (unsigned int c = 0; c < 4; ++c)
        {
            color =
                color || outputs->GetUsage(r, static_cast<SHADER_CHANNEL>(c)) == SHADER_USAGE_COLOR;
        }
        colorOutputs += color ? 1 : 0;
    }
    m_BindingTableEntryCount = DeclaredCount(m_pShader->GetConstantBufferDeclarations()) +
                               GetSystemThreadBindingTableEntryCount() +
                               DeclaredCount(m_pShader->GetResourceDeclarations()) +
                               (colorOutputs != 0 ? colorOutputs : 1);
}

// Sizes the scratch space for the most demanding width, because one figure serves the whole
// program. Under the work-around, bytes are rounded up to the next 1 KiB: 40 registers are 1280
// bytes and become 2048. Otherwise AlignPerThreadScratchSpaceSize picks the size.
void CGen4PixelShaderKernelProgram::SetPerThreadScratchSpaceSize()
{
    constexpr unsigned int kRegisterBytes = 32;
    constexpr unsigned int kScratchUnit = 1024;
    const unsigned int registers =
        std::max({m_SIMD8ScratchSize, m_SIMD16ScratchSize, m_SIMD32ScratchSize});
    if (registers == 0)
    {
        m_PerThreadScratchSpaceSize = 0;
        return;
    }
    const unsigned int bytes = kRegisterBytes * registers;
    if (GhalWaBit(GlobalData(), kScratchWaByte, kScratchWaMask))
    {
        m_PerThreadScratchSpaceSize = (bytes + kScratchUnit - 1) / kScratchUnit * kScratchUnit;
    }
    else
    {
        m_PerThreadScratchSpaceSize = AlignPerThreadScratchSpaceSize(bytes);
    }
}

RETVAL CGen4_0PixelShaderKernelProgram::Initialize()
{
    return CGen4PixelShaderKernelProgram::Initialize();
}

// Appends one instruction straight to the program, not to a width stream. The jump adds the
// distance to the instruction pointer, which is both destination and first source. Without a jump
// a NOP fills the slot, so the second entry keeps its position.
RETVAL CGen4_0PixelShaderKernelProgram::JumpTableEntry(bool jump, unsigned int distance)
{
    CGen4EUInstructionEncoder_Align1* e =
        m_pContext != nullptr ? m_pContext->Align1Encoder() : nullptr;
    if (e == nullptr)
    {
        return kUnsupported;
    }
    e->Init();
    if (jump)
    {
        e->SetOpCode(G4HDL::EU_OPCODE_JMPI);
        e->SetExecutionSize(1);
        e->SetMaskControl(G4HDL::EU_MASK_CONTROL_NOMASK);
        e->SetDst(G4HDL::EU_REGISTER_FILE_ARF, kInstructionPointerRegister, 0,
                  G4HDL::EU_REGISTER_TYPE_D);
        e->SetSrc(0, G4HDL::EU_REGISTER_FILE_ARF, kInstructionPointerRegister, 0,
                  G4HDL::EU_REGISTER_TYPE_D);
        e->SetSrcImmediate(1u, distance, G4HDL::EU_REGISTER_TYPE_D);
    }
    else
    {
        e->SetOpCode(G4HDL::EU_OPCODE_NOP);
        e->SetSrcImmediate(1u, 0u, G4HDL::EU_REGISTER_TYPE_D);
    }
    return AddInstruction(e->GetInstructionPointer(), sizeof(G4HDL::SEUInstruction));
}

// Written only when SIMD16 shares the program with another width; a single kernel starts at the
// first instruction. The sizes come from the streams, so this must run after compaction and before
// the streams are released.
RETVAL CGen4_0PixelShaderKernelProgram::InsertJumpTable()
{
    if (!m_CompiledFor16 || !(m_CompiledFor8 || m_CompiledFor32))
    {
        return kSuccess;
    }
    const unsigned int simd16 = m_pSIMD16Kernel->GetUsedSpace();
    const unsigned int simd32 = m_CompiledFor32 ? m_pSIMD32Kernel->GetUsedSpace() : 0;
    // Entry 0 continues at SIMD8 behind SIMD16 and SIMD32, entry 1 at SIMD32 behind SIMD16;
    // distances count 16-byte instructions from the instruction after the jump.
    RETVAL result = JumpTableEntry(m_CompiledFor8, (simd16 + simd32) / 16 + 1);
    if (Succeeded(result))
    {
        result = JumpTableEntry(m_CompiledFor32, simd16 / 16);
    }
    return result;
}

// The table goes in first, then the kernels in the order 16, 32, 8. The jump distances assume
// exactly this order and no padding, hence the alignment of 0; changing either means changing
// InsertJumpTable too.
RETVAL CGen4_0PixelShaderKernelProgram::Link()
{
    RETVAL result = InsertJumpTable();
    static const unsigned int kOrder[] = {16, 32, 8};
    for (unsigned int width : kOrder)
    {
        if (Succeeded(result) && CompiledFor(width))
        {
            unsigned int placed = 0;
            result = AppendWidth(width, 0, placed);
            const unsigned int count = width == 8    ? m_SIMD8GRFRegisterCount
                                       : width == 16 ? m_SIMD16GRFRegisterCount
                                                     : m_SIMD32GRFRegisterCount;
            // The program has one register count for its kernels, so the largest one is kept.
            m_GRFRegisterCount = std::max(m_GRFRegisterCount, count);
        }
    }
    if (Succeeded(result))
    {
        SetBindingTableEntryCount();
        SetPerThreadScratchSpaceSize();
    }
    DeleteWidthStreams();
    return result;
}

RETVAL CGen5_75PixelShaderKernelProgram::Initialize()
{
    return CGen4PixelShaderKernelProgram::Initialize();
}

// Places the kernels in the order 8, 16, 32, the same order in which AppendWidth adds up the
// offsets. There is no jump table; each kernel is padded to the alignment the hardware reports, so
// the next one starts at a multiple of it from the first.
RETVAL CGen5_75PixelShaderKernelProgram::Link()
{
    RETVAL result = kSuccess;
    static const unsigned int kOrder[] = {8, 16, 32};
    for (unsigned int width : kOrder)
    {
        if (Succeeded(result) && CompiledFor(width))
        {
            unsigned int placed = 0;
            result = AppendWidth(width, m_KernelCaps.GetWord(G4HDL::KERNELCAPS_KERNEL_ALIGNMENT),
                                 placed);
        }
    }
    if (Succeeded(result))
    {
        SetBindingTableEntryCount();
        SetPerThreadScratchSpaceSize();
    }
    DeleteWidthStreams();
    return result;
}
} // namespace GHAL3D
