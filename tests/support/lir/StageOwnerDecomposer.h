// StageOwnerDecomposer.h: lirtest::CStageOwnerDecomposer, a stand-in for the vertex and geometry
// stage decomposers in their role as owner of a channel-parallel decomposer. It is the
// scripted decomposer (its label space, function numbers and resource types) grown with what
// an owner keeps for the whole kernel: the three scratch counters, the deepest if and loop
// nesting, the indexed outputs and the highest input attribute; and, like a stage decomposer,
// it passes the register allocator's spills and fills on to the decomposer it is given.
//
//   lirtest::CStageOwnerDecomposer owner(8, platform, symbols);
//   owner.Labels(10);
//   owner.IndexedOutput(3).MaxInputAttribute(5);
//   CGen4ChannelParallelShaderDecomposer* cp = nullptr;
//   CGen4ChannelParallelShaderDecomposer::Create(nullptr, platform, 8, &owner, symbols, cp);
//   owner.PassSpillsTo(cp);      // InsertRegSpill and InsertRegFill go to cp from now on
//   ... owner.GetNumSpillFillScratchSpaceReadWrites() counts cp's spills and fills ...
//
// Without a decomposer to pass them to, the two hooks keep the base's answer (2). The passed-to
// decomposer is not referenced: keep it alive while the owner uses it.
//
// For the pixel path's channel-serial decomposer it also answers the sampler states, the
// indexed inputs, the scratch-input form and the kill flag:
//   owner.Sampler(3, {true, 1, true, 2, true}).IndexedInput(5).ScratchIndirectInputs(true);
//   ... owner.KillsPixelCalls() counts SetKillsPixel (which answers 1) ...
#pragma once

#include <map>
#include <set>

#include "support/lir/ScriptedDecomposer.h"

namespace GHAL3D
{
class CGen4ChannelParallelShaderDecomposer;
class CGen4ChannelParallelShaderSymbolTable;
} // namespace GHAL3D

namespace lirtest
{
class CStageOwnerDecomposer : public CScriptedDecomposer
{
public:
    using CScriptedDecomposer::CScriptedDecomposer;

    struct SSamplerAnswers
    {
        bool colorSpaceConversionEnable;
        unsigned int colorSpaceConversionMode;
        bool chromaKeyEnable;
        unsigned int chromaKeyMode;
        bool forceSampleInstruction;
    };

    // Sampler s answers these (every other sampler false and 0).
    CStageOwnerDecomposer& Sampler(unsigned int s, const SSamplerAnswers& answers);
    // Input register reg is declared indexed; the highest indexed number and the count follow.
    CStageOwnerDecomposer& IndexedInput(unsigned int reg);
    CStageOwnerDecomposer& ScratchIndirectInputs(bool on);
    unsigned int KillsPixelCalls() const { return m_KillsPixelCalls; }

    bool GetSamplerColorSpaceConversionEnable(unsigned int s) const override;
    unsigned int GetSamplerColorSpaceConversionMode(unsigned int s) const override;
    bool GetSamplerChromaKeyEnable(unsigned int s) const override;
    unsigned int GetSamplerChromaKeyMode(unsigned int s) const override;
    bool GetForceSampleInstruction(unsigned int s) const override;
    bool IsInputRegisterIndexed(unsigned int reg) const override;
    unsigned int GetMaxIndexedInputRegisterNum() const override;
    unsigned int GetNumIndexedInputRegisters() const override;
    bool UsesScratchSpaceIndirectInputs() const override { return m_ScratchIndirectInputs; }
    GHAL3D::RETVAL SetKillsPixel() override;

    // Output register reg is declared indexed.
    CStageOwnerDecomposer& IndexedOutput(unsigned int reg);
    // GetMaxInputAttribute answers value.
    CStageOwnerDecomposer& MaxInputAttribute(unsigned int value);
    // The three counters start at these values.
    CStageOwnerDecomposer& Counters(unsigned int temporary, unsigned int output,
                                    unsigned int spillFill);
    CStageOwnerDecomposer& PassSpillsTo(GHAL3D::CGen4ShaderDecomposer* decomposer);

    bool IsOutputRegisterIndexed(unsigned int reg) const override;
    unsigned int GetMaxInputAttribute() const override { return m_MaxInputAttribute; }

    unsigned int GetNumTemporaryScratchSpaceWrites() const override { return m_Temporary; }
    unsigned int GetNumOutputScratchSpaceWrites() const override { return m_Output; }
    unsigned int GetNumSpillFillScratchSpaceReadWrites() const override { return m_SpillFill; }
    void AddTemporaryScratchSpaceWrite() override { ++m_Temporary; }
    void AddOutputScratchSpaceWrite() override { ++m_Output; }
    void AddSpillFillScratchSpaceReadWrite() override { ++m_SpillFill; }

    // The deepest nesting reported so far.
    unsigned int GetMaxIfDepth() const override { return m_MaxIfDepth; }
    unsigned int GetMaxLoopDepth() const override { return m_MaxLoopDepth; }
    void TrackMaxIfDepth(unsigned int depth) override;
    void TrackMaxLoopDepth(unsigned int depth) override;

    GHAL3D::RETVAL InsertRegSpill(const GHAL3D::SGen4LIRInstructionFlags& flags,
                                  GHAL3D::CGen4LIRInstructionList* list,
                                  CInstructionOrder::CIterator& position, CInstructionOrder& order,
                                  unsigned int firstRegister, unsigned int registerCount,
                                  unsigned int scratchLocation, bool divergent = false) override;
    GHAL3D::RETVAL InsertRegFill(const GHAL3D::SGen4LIRInstructionFlags& flags,
                                 GHAL3D::CGen4LIRInstructionList* list,
                                 CInstructionOrder::CIterator& position, CInstructionOrder& order,
                                 unsigned int firstRegister, unsigned int registerCount,
                                 unsigned int scratchLocation, bool unused) override;

private:
    const SSamplerAnswers* SamplerOf(unsigned int s) const;

    std::map<unsigned int, SSamplerAnswers> m_Samplers;
    std::set<unsigned int> m_IndexedInputs;
    bool m_ScratchIndirectInputs = false;
    unsigned int m_KillsPixelCalls = 0;
    std::set<unsigned int> m_IndexedOutputs;
    unsigned int m_MaxInputAttribute = 0;
    unsigned int m_Temporary = 0;
    unsigned int m_Output = 0;
    unsigned int m_SpillFill = 0;
    unsigned int m_MaxIfDepth = 0;
    unsigned int m_MaxLoopDepth = 0;
    GHAL3D::CGen4ShaderDecomposer* m_pSpills = nullptr;
};

// The spill and fill hooks of the register allocator tests: a vertex-shader channel-parallel
// decomposer (header r0, scratch of a one-part table) behind an owner that passes spills and
// fills on to it. Hand `owner` to the spill code and the back-end driver.
struct SSpillHooks
{
    explicit SSpillHooks(unsigned int executionSize = 8);
    ~SSpillHooks();
    SSpillHooks(const SSpillHooks&) = delete;
    SSpillHooks& operator=(const SSpillHooks&) = delete;

    GHAL3D::CGen4ChannelParallelShaderSymbolTable* table = nullptr;
    CStageOwnerDecomposer owner;
    GHAL3D::CGen4ChannelParallelShaderDecomposer* cp = nullptr;
};
} // namespace lirtest
