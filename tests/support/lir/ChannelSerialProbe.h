// ChannelSerialProbe.h: probes of the pixel path's decomposers for the tests of their object
// layer (dispatch, depth bookkeeping, routing, function layout), while the handlers and the
// prolog and epilog are still to come or are not what a test is about.
//
// lirtest::TChannelSerialProbe<Family> is the channel-serial family class with every
// instruction handler (and the simple flow-control translation) replaced by a marker: the
// handler appends one marker instruction (a lirtest::CTestInstruction whose opcode is the IR
// opcode and whose name is the handler's; one register destination, register
// kMarkerRegister, writing channel x only, so that the unwritten-destination pass visibly
// gives it a predicate source), logs "Handler(opcode)" ("Handler(end,opening)" for a loop
// end, " sat" appended when destination 0 saturates) and answers 1, or what the test
// scripted for that IR opcode (after the marker). Dispatch and bookkeeping stay the real ones.
//
// lirtest::CPixelProbe is the family-4/6/7 pixel class whose prolog and epilog are markers
// ("Prolog", "Epilog", opcodes kPrologMarker and kEpilogMarker) and whose channel-serial
// decomposer is the probe of its family, logging into the same log:
//
//   lirtest::SProbeScript probe;
//   probe.answers[7] = 2;                  // the handler of IR opcode 7 fails with 2
//   GHAL3D::CGen4PixelShaderDecomposer* d = nullptr;
//   lirtest::CPixelProbe::Create(ghal, platform, 16, shader, &key, table, probe, d);
//   d->DecomposeFunction(main, list);      // probe.log: Prolog, UnarySIMD(1), ..., Epilog
#pragma once

#include <map>
#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace lirtest
{
typedef std::vector<std::string> CProbeLog;

// What the probes log into, and the answers a test scripts: the handler of IR opcode n answers
// answers[n] (after its marker).
struct SProbeScript
{
    CProbeLog log;
    std::map<unsigned int, GHAL3D::RETVAL> answers;
};

constexpr unsigned int kMarkerRegister = 77;
constexpr unsigned int kPrologMarker = 1000;
constexpr unsigned int kEpilogMarker = 1001;

// Appends the marker and logs it; 1, or the marker's creation or append failure.
GHAL3D::RETVAL AppendMarker(CProbeLog& log, const char* name, unsigned int opcode,
                            unsigned int executionSize, GHAL3D::CGen4LIRInstructionList* list,
                            const std::string& entry);
// The log entry of a handler call.
std::string ProbeEntry(const char* name, const GHAL3D::CShaderInstruction& instruction,
                       const GHAL3D::CShaderInstruction* opening = nullptr);

#define LIRTEST_CS_PROBE(Name)                                                                     \
    GHAL3D::RETVAL Decompose##Name##Instruction(const GHAL3D::CShaderInstruction& instruction,     \
                                                GHAL3D::CGen4LIRInstructionList* list) override    \
    {                                                                                              \
        return Mark(#Name, instruction, nullptr, list);                                            \
    }
#define LIRTEST_CS_PROBE_CLOSING(Name)                                                             \
    GHAL3D::RETVAL Decompose##Name##Instruction(const GHAL3D::CShaderInstruction& closing,         \
                                                const GHAL3D::CShaderInstruction& opening,         \
                                                GHAL3D::CGen4LIRInstructionList* list) override    \
    {                                                                                              \
        return Mark(#Name, closing, &opening, list);                                               \
    }

template <class Family> class TChannelSerialProbe : public Family
{
public:
    TChannelSerialProbe(const void* globalData, PLATFORM platform, unsigned int executionSize,
                        GHAL3D::CGen4ShaderDecomposer* owner,
                        const GHAL3D::CGen4ChannelSerialShaderSymbolTable* table,
                        SProbeScript& script)
        : Family(globalData, platform, executionSize, owner, table), m_Script(script)
    {
    }

    // The probe holding the caller's reference, as the decomposer's Create does.
    static GHAL3D::RETVAL Create(const void* globalData, PLATFORM platform,
                                 unsigned int executionSize, GHAL3D::CGen4ShaderDecomposer* owner,
                                 const GHAL3D::CGen4ChannelSerialShaderSymbolTable* table,
                                 SProbeScript& script,
                                 GHAL3D::CGen4ChannelSerialShaderDecomposer*& out)
    {
        return GHAL3D::CompleteCreate(
            new TChannelSerialProbe(globalData, platform, executionSize, owner, table, script),
            out);
    }

    LIRTEST_CS_PROBE(Math)
    LIRTEST_CS_PROBE(SWZ)
    LIRTEST_CS_PROBE(ScalarUnary)
    LIRTEST_CS_PROBE(UnarySIMD)
    LIRTEST_CS_PROBE(InvTrigSIMD)
    LIRTEST_CS_PROBE(UnaryFTAN)
    LIRTEST_CS_PROBE(FRND)
    LIRTEST_CS_PROBE(FLERP)
    LIRTEST_CS_PROBE(FSGN)
    LIRTEST_CS_PROBE(BinarySIMD)
    LIRTEST_CS_PROBE(BinaryTwoLValue)
    LIRTEST_CS_PROBE(UnaryTwoLValue)
    LIRTEST_CS_PROBE(TernarySIMD)
    LIRTEST_CS_PROBE(QuaternarySIMD)
    LIRTEST_CS_PROBE(UnaryVector)
    LIRTEST_CS_PROBE(BinaryVector)
    LIRTEST_CS_PROBE(UnaryFlowControl)
    LIRTEST_CS_PROBE(BinaryFlowControl)
    LIRTEST_CS_PROBE(ForFlowControl)
    LIRTEST_CS_PROBE_CLOSING(EndForFlowControl)
    LIRTEST_CS_PROBE(WhileFlowControl)
    LIRTEST_CS_PROBE_CLOSING(EndWhileFlowControl)
    LIRTEST_CS_PROBE(SwitchFlowControl)
    LIRTEST_CS_PROBE(CaseFlowControl)
    LIRTEST_CS_PROBE(DefaultFlowControl)
    LIRTEST_CS_PROBE(EndSwitchFlowControl)
    LIRTEST_CS_PROBE(Load)
    LIRTEST_CS_PROBE(Sample)
    GHAL3D::RETVAL
    DecomposeSampleInstructionGradient(const GHAL3D::CShaderInstruction& instruction,
                                       GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark("SampleGradient", instruction, nullptr, list);
    }
    GHAL3D::RETVAL DecomposeSampleInstructionSIMD8(const GHAL3D::CShaderInstruction& instruction,
                                                   GHAL3D::CGen4LIRInstructionList* list) override
    {
        return Mark("SampleSIMD8", instruction, nullptr, list);
    }
    LIRTEST_CS_PROBE(Resinfo)
    LIRTEST_CS_PROBE(Sampleinfo)
    LIRTEST_CS_PROBE(Samplepos)
    LIRTEST_CS_PROBE(UnaryDiscard)
    LIRTEST_CS_PROBE(BinaryDiscard)
    LIRTEST_CS_PROBE(MinMax)
    LIRTEST_CS_PROBE(LdRawOrStructured)
    LIRTEST_CS_PROBE(LdUAVTyped)
    LIRTEST_CS_PROBE(StoreRawOrStructured)
    LIRTEST_CS_PROBE(StoreUAVTyped)
    LIRTEST_CS_PROBE(Atomic)
    LIRTEST_CS_PROBE(ImmAtomic)
    LIRTEST_CS_PROBE(ImmAtomicAllocOrConsume)
    LIRTEST_CS_PROBE(SimpleFlowControl)

    // The spill and fill hooks log their arguments ("Spill(first,count,location)",
    // "Fill(first,count,location,unused)") and answer 1, appending nothing.
    GHAL3D::RETVAL InsertRegSpill(const GHAL3D::SGen4LIRInstructionFlags&,
                                  GHAL3D::CGen4LIRInstructionList*,
                                  GHAL3D::CGen4ShaderDecomposer::CInstructionOrder::CIterator&,
                                  GHAL3D::CGen4ShaderDecomposer::CInstructionOrder&,
                                  unsigned int firstRegister, unsigned int registerCount,
                                  unsigned int scratchLocation, bool = false) override
    {
        m_Script.log.push_back("Spill(" + std::to_string(firstRegister) + "," +
                               std::to_string(registerCount) + "," +
                               std::to_string(scratchLocation) + ")");
        return 1;
    }
    GHAL3D::RETVAL InsertRegFill(const GHAL3D::SGen4LIRInstructionFlags&,
                                 GHAL3D::CGen4LIRInstructionList*,
                                 GHAL3D::CGen4ShaderDecomposer::CInstructionOrder::CIterator&,
                                 GHAL3D::CGen4ShaderDecomposer::CInstructionOrder&,
                                 unsigned int firstRegister, unsigned int registerCount,
                                 unsigned int scratchLocation, bool unused) override
    {
        m_Script.log.push_back("Fill(" + std::to_string(firstRegister) + "," +
                               std::to_string(registerCount) + "," +
                               std::to_string(scratchLocation) + "," + (unused ? "1" : "0") + ")");
        return 1;
    }

protected:
    ~TChannelSerialProbe() override = default;

private:
    GHAL3D::RETVAL Mark(const char* name, const GHAL3D::CShaderInstruction& instruction,
                        const GHAL3D::CShaderInstruction* opening,
                        GHAL3D::CGen4LIRInstructionList* list)
    {
        const unsigned int opcode = instruction.GetHeader().GetOpcode();
        const GHAL3D::RETVAL marked =
            AppendMarker(m_Script.log, name, opcode, this->GetExecutionSize(), list,
                         ProbeEntry(name, instruction, opening));
        const auto answer = m_Script.answers.find(opcode);
        return (marked & 1) == 0 || answer == m_Script.answers.end() ? marked : answer->second;
    }

    SProbeScript& m_Script;
};

#undef LIRTEST_CS_PROBE_CLOSING
#undef LIRTEST_CS_PROBE

class CPixelProbe : public GHAL3D::CGen4_5PixelShaderDecomposer
{
public:
    // The probe holding the caller's reference, initialised as the pixel Create does.
    static GHAL3D::RETVAL Create(const void* globalData, PLATFORM platform,
                                 unsigned int executionSize, const GHAL3D::CPixelShader* shader,
                                 const GHAL3D::SGen4PixelShaderKernelProgramCacheKey* key,
                                 const GHAL3D::CGen4PixelShaderSymbolTable* table,
                                 SProbeScript& script, GHAL3D::CGen4PixelShaderDecomposer*& out);

    // The real Initialize, then the channel-serial decomposer replaced by the probe of the
    // family (with this object as owner).
    GHAL3D::RETVAL Initialize() override;
    GHAL3D::RETVAL AddProlog(GHAL3D::CGen4LIRInstructionList* list) override;
    GHAL3D::RETVAL AddEpilog(GHAL3D::CGen4LIRInstructionList* list) override;

protected:
    CPixelProbe(const void* globalData, PLATFORM platform, unsigned int executionSize,
                const GHAL3D::CPixelShader* shader,
                const GHAL3D::SGen4PixelShaderKernelProgramCacheKey* key,
                const GHAL3D::CGen4PixelShaderSymbolTable* table, SProbeScript& script)
        : CGen4_5PixelShaderDecomposer(globalData, platform, executionSize, shader, key, table),
          m_Script(script)
    {
    }
    ~CPixelProbe() override = default;

private:
    SProbeScript& m_Script;
};
} // namespace lirtest
