// StageOwnerDecomposer.cpp: the owner stand-in's kernel-wide state and its passing on of
// spills and fills.
#include "support/lir/StageOwnerDecomposer.h"

#include <gtest/gtest.h>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "support/lir/LIRBuilder.h"

namespace lirtest
{
// Holds the kernel-wide answers that a decomposer asks of its owner, as set by the test through
// chained setters. Queries read those values, while the tracking calls only raise a maximum.
// Spills and fills are forwarded to the decomposer named by PassSpillsTo, or go to the base class
// without one. SSpillHooks ties both directions together: its decomposer is created with the
// owner, and the owner then forwards to that decomposer.
CStageOwnerDecomposer& CStageOwnerDecomposer::IndexedOutput(unsigned int reg)
{
    m_IndexedOutputs.insert(reg);
    return *this;
}

CStageOwnerDecomposer& CStageOwnerDecomposer::MaxInputAttribute(unsigned int value)
{
    m_MaxInputAttribute = value;
    return *this;
}

CStageOwnerDecomposer& CStageOwnerDecomposer::Counters(unsigned int temporary, unsigned int output,
                                                       unsigned int spillFill)
{
    // The counts are replaced, not added to; the Add calls go on from here, so a spill/fill count
    // set to 5 reads 6 after one more.
    m_Temporary = temporary;
    m_Output = output;
    m_SpillFill = spillFill;
    return *this;
}

CStageOwnerDecomposer&
CStageOwnerDecomposer::PassSpillsTo(GHAL3D::CGen4ShaderDecomposer* decomposer)
{
    // A null pointer brings back the base's answer. Passing this object itself would make both
    // hooks call themselves without end.
    m_pSpills = decomposer;
    return *this;
}

CStageOwnerDecomposer& CStageOwnerDecomposer::Sampler(unsigned int s,
                                                      const SSamplerAnswers& answers)
{
    // All five answers of the sampler are replaced at once; a second call does not merge with the
    // first.
    m_Samplers[s] = answers;
    return *this;
}

CStageOwnerDecomposer& CStageOwnerDecomposer::IndexedInput(unsigned int reg)
{
    m_IndexedInputs.insert(reg);
    return *this;
}

CStageOwnerDecomposer& CStageOwnerDecomposer::ScratchIndirectInputs(bool on)
{
    m_ScratchIndirectInputs = on;
    return *this;
}

const CStageOwnerDecomposer::SSamplerAnswers* CStageOwnerDecomposer::SamplerOf(unsigned int s) const
{
    const auto found = m_Samplers.find(s);
    // Null tells the callers that the sampler was not scripted. Otherwise the pointer leads into
    // the map, so it is valid only while that entry exists.
    return found != m_Samplers.end() ? &found->second : nullptr;
}

bool CStageOwnerDecomposer::GetSamplerColorSpaceConversionEnable(unsigned int s) const
{
    // The null test must come first, as && then skips the access and an unscripted sampler answers
    // false.
    return SamplerOf(s) != nullptr && SamplerOf(s)->colorSpaceConversionEnable;
}

unsigned int CStageOwnerDecomposer::GetSamplerColorSpaceConversionMode(unsigned int s) const
{
    return SamplerOf(s) != nullptr ? SamplerOf(s)->colorSpaceConversionMode : 0;
}

bool CStageOwnerDecomposer::GetSamplerChromaKeyEnable(unsigned int s) const
{
    return SamplerOf(s) != nullptr && SamplerOf(s)->chromaKeyEnable;
}

unsigned int CStageOwnerDecomposer::GetSamplerChromaKeyMode(unsigned int s) const
{
    return SamplerOf(s) != nullptr ? SamplerOf(s)->chromaKeyMode : 0;
}

bool CStageOwnerDecomposer::GetForceSampleInstruction(unsigned int s) const
{
    return SamplerOf(s) != nullptr && SamplerOf(s)->forceSampleInstruction;
}

bool CStageOwnerDecomposer::IsInputRegisterIndexed(unsigned int reg) const
{
    return m_IndexedInputs.count(reg) != 0;
}

unsigned int CStageOwnerDecomposer::GetMaxIndexedInputRegisterNum() const
{
    // The set is sorted, so its last element is the highest number: 2 and 5 give 5. An empty set
    // and a set holding just 0 both answer 0; the count tells them apart.
    return m_IndexedInputs.empty() ? 0 : *m_IndexedInputs.rbegin();
}

unsigned int CStageOwnerDecomposer::GetNumIndexedInputRegisters() const
{
    // Declaring the same register twice counts once, because a set drops duplicates.
    return static_cast<unsigned int>(m_IndexedInputs.size());
}

GHAL3D::RETVAL CStageOwnerDecomposer::SetKillsPixel()
{
    // A count rather than a flag, so that a test can tell one call from several.
    ++m_KillsPixelCalls;
    return 1;
}

bool CStageOwnerDecomposer::IsOutputRegisterIndexed(unsigned int reg) const
{
    return m_IndexedOutputs.count(reg) != 0;
}

void CStageOwnerDecomposer::TrackMaxIfDepth(unsigned int depth)
{
    // Depths reported as 1, 2, 1 leave 2: leaving a nesting level does not lower the maximum.
    if (depth > m_MaxIfDepth)
    {
        m_MaxIfDepth = depth;
    }
}

void CStageOwnerDecomposer::TrackMaxLoopDepth(unsigned int depth)
{
    if (depth > m_MaxLoopDepth)
    {
        m_MaxLoopDepth = depth;
    }
}

GHAL3D::RETVAL CStageOwnerDecomposer::InsertRegSpill(
    const GHAL3D::SGen4LIRInstructionFlags& flags, GHAL3D::CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool divergent)
{
    if (m_pSpills == nullptr)
    {
        // The class name in front turns off virtual dispatch; a plain call would come straight
        // back to this override.
        return CScriptedDecomposer::InsertRegSpill(flags, list, position, order, firstRegister,
                                                   registerCount, scratchLocation, divergent);
    }
    // The position and the order are handed on by reference, so what the target does to them
    // reaches the caller.
    return m_pSpills->InsertRegSpill(flags, list, position, order, firstRegister, registerCount,
                                     scratchLocation, divergent);
}

GHAL3D::RETVAL CStageOwnerDecomposer::InsertRegFill(
    const GHAL3D::SGen4LIRInstructionFlags& flags, GHAL3D::CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, bool unused)
{
    if (m_pSpills == nullptr)
    {
        return CScriptedDecomposer::InsertRegFill(flags, list, position, order, firstRegister,
                                                  registerCount, scratchLocation, unused);
    }
    return m_pSpills->InsertRegFill(flags, list, position, order, firstRegister, registerCount,
                                    scratchLocation, unused);
}

SSpillHooks::SSpillHooks(unsigned int executionSize) : owner(executionSize)
{
    // A constructor cannot use gtest's ASSERT macros, which return from the function, hence EXPECT
    // here and below.
    EXPECT_EQ(GHAL3D::CompleteCreate(
                  new GHAL3D::CGen4ChannelParallelShaderSymbolTable(1, 4, 4, 4, 0), table),
              1u);
    // The owner's address can be given out already, since members are constructed before this body
    // runs.
    EXPECT_EQ(GHAL3D::CGen4ChannelParallelShaderDecomposer::Create(
                  nullptr, DefaultPlatform(), executionSize, &owner, table, cp),
              1u);
    // This has to follow Create, which sets cp: the owner copies the pointer, so an earlier call
    // would store null.
    owner.PassSpillsTo(cp);
}

SSpillHooks::~SSpillHooks()
{
    // The decomposer goes before the table it was created over. The owner, a member, is destroyed
    // after this body and so outlives both.
    GHAL3D::CGen4ChannelParallelShaderDecomposer::Delete(cp);
    GHAL3D::CGen4ChannelParallelShaderSymbolTable::Delete(table);
}
} // namespace lirtest
