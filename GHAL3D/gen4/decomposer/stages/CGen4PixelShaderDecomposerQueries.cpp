// CGen4PixelShaderDecomposerQueries.cpp: the pixel stage decomposer's answers to the stage
// questions its channel-serial decomposer forwards: sampler states from the kernel key,
// resource types and indexed registers from the shader's declarations, the function being
// decomposed, the label space, the scratch counters, the depth maxima, the kill flag and the
// spill and fill hooks; and the key and depth-output queries of the epilog.
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"

namespace GHAL3D
{
namespace
{
// Most answers come from one of three places: the kernel key, the shader's declarations, or state
// this object gathers while it decomposes. Questions about the key or declarations accept a
// missing source and answer false or 0. The label, counter, depth and kill members change as
// instructions are laid down, so their getters describe the moment of the call and give kernel
// totals only once decomposition has ended. Spill and fill requests run the other way, back into
// the channel-serial decomposer.
constexpr RETVAL kUnsupported = 2;
} // namespace

// The type of the reference argument picks the overload. The same pointer is both stored in `key`
// and returned, and it is null when the decomposer holds no key.
const SGen4PixelShaderKernelProgramCacheKey*
CGen4PixelShaderDecomposer::GetCacheKey(const SGen4PixelShaderKernelProgramCacheKey*& key) const
{
    key = m_pKey;
    return key;
}

// A Gen4 decomposer has no Gen6 key, so this overload clears the caller's pointer and returns
// null. Code that asks for both kinds must test the result before reading through it.
const SGen6PixelShaderKernelProgramCacheKey*
CGen4PixelShaderDecomposer::GetCacheKey(const SGen6PixelShaderKernelProgramCacheKey*& key) const
{
    key = nullptr;
    return key;
}

// Tests the shader passed in, not the member. A set workaround bit turns the answer to false even
// for a shader that computes depth.
bool CGen4PixelShaderDecomposer::ComputesDepth(const CPixelShader* shader) const
{
    return shader != nullptr && shader->ComputesDepth() &&
           !GhalWaBit(GlobalData(), kComputedDepthWaByte, kComputedDepthWaMask);
}

// ----- sampler states (the key's indexed getters answer 0 above sampler 15) -----

bool CGen4PixelShaderDecomposer::GetSamplerColorSpaceConversionEnable(unsigned int sampler) const
{
    return m_pKey != nullptr && m_pKey->NonOrthogonalState.GetColorSpaceConversionEnable(sampler);
}

// The mode alone does not show whether conversion applies: 0 is the answer without a key and also
// for a sampler above 15. The enable query above settles that.
unsigned int
CGen4PixelShaderDecomposer::GetSamplerColorSpaceConversionMode(unsigned int sampler) const
{
    return m_pKey != nullptr ? static_cast<unsigned int>(
                                   m_pKey->NonOrthogonalState.GetColorSpaceConversionMode(sampler))
                             : 0u;
}

bool CGen4PixelShaderDecomposer::GetSamplerChromaKeyEnable(unsigned int sampler) const
{
    return m_pKey != nullptr && m_pKey->NonOrthogonalState.GetChromaKeyEnable(sampler);
}

unsigned int CGen4PixelShaderDecomposer::GetSamplerChromaKeyMode(unsigned int sampler) const
{
    return m_pKey != nullptr
               ? static_cast<unsigned int>(m_pKey->NonOrthogonalState.GetChromaKeyMode(sampler))
               : 0u;
}

bool CGen4PixelShaderDecomposer::GetForceSampleInstruction(unsigned int sampler) const
{
    return m_pKey != nullptr && m_pKey->NonOrthogonalState.GetForceSampleInstruction(sampler);
}

// The declaration's type is returned as a plain number. 0 also stands for a missing shader or a
// shader without resource declarations.
unsigned int CGen4PixelShaderDecomposer::GetShaderResourceType(unsigned int resource) const
{
    const CShaderResourceDecl* resources =
        m_pPixelShader != nullptr ? m_pPixelShader->GetResourceDeclarations() : nullptr;
    return resources != nullptr ? static_cast<unsigned int>(resources->GetResourceType(resource))
                                : 0u;
}

// ----- indexed registers -----

bool CGen4PixelShaderDecomposer::IsOutputRegisterIndexed(unsigned int reg) const
{
    const CShaderOutputDecl* outputs =
        m_pPixelShader != nullptr ? m_pPixelShader->GetOutputRegisterDeclarations() : nullptr;
    return outputs != nullptr && outputs->IsIndexed(reg);
}

bool CGen4PixelShaderDecomposer::IsInputRegisterIndexed(unsigned int reg) const
{
    const CShaderInputDecl* inputs =
        m_pPixelShader != nullptr ? m_pPixelShader->GetInputRegisterDeclarations() : nullptr;
    return inputs != nullptr && inputs->IsIndexed(reg);
}

// 0 can mean that there are no input declarations, so it does not prove that register 0 is
// indexed.
unsigned int CGen4PixelShaderDecomposer::GetMaxIndexedInputRegisterNum() const
{
    const CShaderInputDecl* inputs =
        m_pPixelShader != nullptr ? m_pPixelShader->GetInputRegisterDeclarations() : nullptr;
    return inputs != nullptr ? inputs->GetMaxIndexedInputRegisterNum() : 0;
}

unsigned int CGen4PixelShaderDecomposer::GetNumIndexedInputRegisters() const
{
    const CShaderInputDecl* inputs =
        m_pPixelShader != nullptr ? m_pPixelShader->GetInputRegisterDeclarations() : nullptr;
    return inputs != nullptr ? inputs->GetNumIndexedInputRegisters() : 0;
}

// False needs both the SIMD8 shape and a highest indexed register of at most 15: 15 + 1 = 16
// passes, 16 + 1 = 17 does not. The sum is made in 64 bits so that the largest unsigned value
// cannot wrap to 0 and look small. Any other shape answers true whatever the register number.
bool CGen4PixelShaderDecomposer::UsesScratchSpaceIndirectInputs() const
{
    // All four conditions must hold, so a missing symbol table counts as not SIMD8 and leads to
    // true.
    const bool simd8 = m_pPixelSymbolTable != nullptr && m_pPixelSymbolTable->GetRegSize() == 1 &&
                       m_pPixelSymbolTable->GetNumPasses() == 1 && GetExecutionSize() == 8;
    // In the SIMD8 shape the first 16 input registers are reached by an index computation.
    return !simd8 || uint64_t(GetMaxIndexedInputRegisterNum()) + 1 > 16;
}

// ----- the function being decomposed -----

bool CGen4PixelShaderDecomposer::DecomposingMainFunction() const
{
    // Without a shader, `main` is null and the comparison holds only while no current function is
    // set.
    const CShaderFunction* main =
        m_pPixelShader != nullptr ? m_pPixelShader->GetMainFunction() : nullptr;
    return m_pCurrentFunction == main;
}

unsigned int CGen4PixelShaderDecomposer::CurrentShaderFunctionNumber() const
{
    return m_pCurrentFunction != nullptr ? m_pCurrentFunction->GetFunctionNumber() : 0;
}

// ----- labels -----

RETVAL CGen4PixelShaderDecomposer::PushLoopLabels()
{
    // Takes three consecutive numbers. With the counter at 10, the head gets 10, continue 11 and
    // break 12, and the counter moves to 13. A failure leaves the three stacks as they were.
    return m_Labels.PushLoopLabels();
}

// Closes the innermost loop, so the getters below answer for the enclosing one again. The counter
// does not go back, and a later loop gets fresh numbers.
RETVAL CGen4PixelShaderDecomposer::PopLoopLabels()
{
    return m_Labels.PopLoopLabels();
}

// This stage keeps no separate JIP or break stacks. The four calls here return 2, which is even
// and so reads as a failure to callers that test the low bit.
RETVAL CGen4PixelShaderDecomposer::PushOneJIPLabel()
{
    return kUnsupported;
}

RETVAL CGen4PixelShaderDecomposer::PopOneJIPLabel()
{
    return kUnsupported;
}

RETVAL CGen4PixelShaderDecomposer::PushOneBreakLabel()
{
    return kUnsupported;
}

RETVAL CGen4PixelShaderDecomposer::PopOneBreakLabel()
{
    return kUnsupported;
}

// Function labels come from the same counter as loop labels, so the two kinds never share a
// number. `label` may be written even when the call fails; use it only after success.
RETVAL CGen4PixelShaderDecomposer::GetFunctionLabel(unsigned int function, unsigned int& label)
{
    return m_Labels.GetFunctionLabel(function, label);
}

unsigned int CGen4PixelShaderDecomposer::GetLoopLabel() const
{
    return m_Labels.LoopLabel();
}

unsigned int CGen4PixelShaderDecomposer::GetContinueLabel() const
{
    return m_Labels.ContinueLabel();
}

unsigned int CGen4PixelShaderDecomposer::GetBreakLabel() const
{
    return m_Labels.BreakLabel();
}

// Constant, because no JIP label can be pushed in this stage.
unsigned int CGen4PixelShaderDecomposer::GetJIPLabel() const
{
    return 0;
}

bool CGen4PixelShaderDecomposer::NoJIPLabel() const
{
    return false;
}

// ----- scratch counters and depth maxima -----

unsigned int CGen4PixelShaderDecomposer::GetNumTemporaryScratchSpaceWrites() const
{
    return m_TemporaryScratchWrites;
}

unsigned int CGen4PixelShaderDecomposer::GetNumOutputScratchSpaceWrites() const
{
    return m_OutputScratchWrites;
}

unsigned int CGen4PixelShaderDecomposer::GetNumSpillFillScratchSpaceReadWrites() const
{
    return m_SpillFillScratchReadWrites;
}

void CGen4PixelShaderDecomposer::AddTemporaryScratchSpaceWrite()
{
    ++m_TemporaryScratchWrites;
}

void CGen4PixelShaderDecomposer::AddOutputScratchSpaceWrite()
{
    ++m_OutputScratchWrites;
}

// Reads and writes share this one counter, so a spill and its fill, reported once each, add 2.
void CGen4PixelShaderDecomposer::AddSpillFillScratchSpaceReadWrite()
{
    ++m_SpillFillScratchReadWrites;
}

unsigned int CGen4PixelShaderDecomposer::GetMaxIfDepth() const
{
    return m_MaxIfDepth;
}

unsigned int CGen4PixelShaderDecomposer::GetMaxLoopDepth() const
{
    return m_MaxLoopDepth;
}

// Keeps a running maximum: starting from 0, depths 1, 3 and 2 leave 3. Leaving a nested block
// therefore needs no call.
void CGen4PixelShaderDecomposer::TrackMaxIfDepth(unsigned int depth)
{
    if (depth > m_MaxIfDepth)
    {
        m_MaxIfDepth = depth;
    }
}

void CGen4PixelShaderDecomposer::TrackMaxLoopDepth(unsigned int depth)
{
    if (depth > m_MaxLoopDepth)
    {
        m_MaxLoopDepth = depth;
    }
}

// ----- the kill flag and the spill and fill hooks -----

RETVAL CGen4PixelShaderDecomposer::SetKillsPixel()
{
    // Without a shader the request is refused and the flag keeps its value.
    if (m_pPixelShader == nullptr)
    {
        return kUnsupported;
    }
    m_KillsPixel = true;
    return 1;
}

// `position` and `order` go on as the caller's own objects, not copies, so changes made to them by
// the channel-serial decomposer are visible to the caller. Without that decomposer the call
// returns 2 and touches nothing.
RETVAL CGen4PixelShaderDecomposer::InsertRegSpill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool divergent)
{
    if (m_pChannelSerialDecomposer == nullptr)
    {
        return kUnsupported;
    }
    return m_pChannelSerialDecomposer->InsertRegSpill(flags, list, position, order, firstRegister,
                                                      registerCount, scratchLocation, divergent);
}

// Mirrors the spill hook. The last argument is still passed on, whatever its name says here.
RETVAL CGen4PixelShaderDecomposer::InsertRegFill(
    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool unused)
{
    if (m_pChannelSerialDecomposer == nullptr)
    {
        return kUnsupported;
    }
    return m_pChannelSerialDecomposer->InsertRegFill(flags, list, position, order, firstRegister,
                                                     registerCount, scratchLocation, unused);
}
} // namespace GHAL3D
