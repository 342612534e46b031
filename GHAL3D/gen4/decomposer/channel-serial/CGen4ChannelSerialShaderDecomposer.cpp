// CGen4ChannelSerialShaderDecomposer.cpp: creation of the channel-serial decomposer per
// render-core family, the queries it forwards to its owner, the operations that are not on
// this path, the handlers' answers until their translations are built, and the two ALU
// creation members.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"

namespace GHAL3D
{
namespace
{
// Success is 1 in these classes and this failure is 2, so both are non-zero: a caller has to
// compare the value, because a plain truth test cannot tell them apart.
constexpr RETVAL kUnsupported = 2;
} // namespace

// The table is handed to the base and also kept here under its channel-serial type, so this
// class's code can use it without a cast. Owner and table are held as raw pointers with no
// reference taken, so both must outlive this object. The depths and loop stacks start from their
// in-class initialisers.
CGen4ChannelSerialShaderDecomposer::CGen4ChannelSerialShaderDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    CGen4ShaderDecomposer* owner, const CGen4ChannelSerialShaderSymbolTable* symbolTable)
    : CGen4ShaderDecomposer(globalData, platform, executionSize, symbolTable), m_pOwner(owner),
      m_pCSSymbolTable(symbolTable)
{
}

// The three creating branches differ only in the class they construct. Initialisation is left to a
// step after construction because a virtual call made from this class's constructor would not
// reach a family class's Initialize.
RETVAL
CGen4ChannelSerialShaderDecomposer::Create(const void* globalData, PLATFORM platform,
                                           unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                           const CGen4ChannelSerialShaderSymbolTable* symbolTable,
                                           CGen4ChannelSerialShaderDecomposer*& out)
{
    // Cleared before the switch because the default branch returns without touching it; a caller's
    // old pointer would otherwise survive a failed creation.
    out = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        // The result of new is passed on unchecked, so the answer for a failed allocation, like
        // that for a failed initialisation, comes back through CompleteCreate.
        return CompleteCreate(new CGen4_0ChannelSerialShaderDecomposer(
                                  globalData, platform, executionSize, owner, symbolTable),
                              out);
    // Two families share one class. For example, CoreFamily 6 gives the same type as 4, while 5
    // has no case of its own and ends in the default branch with 2.
    case 4:
    case 6:
        return CompleteCreate(new CGen4_5ChannelSerialShaderDecomposer(
                                  globalData, platform, executionSize, owner, symbolTable),
                              out);
    // This class derives from the one used for 4 and 6, so a change to that class's loop handlers
    // also changes family 7.
    case 7:
        return CompleteCreate(new CGen5_75ChannelSerialShaderDecomposer(
                                  globalData, platform, executionSize, owner, symbolTable),
                              out);
    default:
        return kUnsupported;
    }
}

// Adds no step of its own; it is the common link that the family classes' Initialize methods call,
// so work needed by every family belongs here.
RETVAL CGen4ChannelSerialShaderDecomposer::Initialize()
{
    return CGen4ShaderDecomposer::Initialize();
}

// ----- forwarded queries -----

bool CGen4ChannelSerialShaderDecomposer::GetSamplerColorSpaceConversionEnable(
    unsigned int sampler) const
{
    // The null test comes first and short-circuits, so the owner is called only when there is one.
    // The other forwarded queries keep the same order.
    return m_pOwner != nullptr && m_pOwner->GetSamplerColorSpaceConversionEnable(sampler);
}

unsigned int
CGen4ChannelSerialShaderDecomposer::GetSamplerColorSpaceConversionMode(unsigned int sampler) const
{
    // The 0 given without an owner looks the same as an owner's own answer of 0, so a caller
    // cannot use it to detect a missing owner.
    return m_pOwner != nullptr ? m_pOwner->GetSamplerColorSpaceConversionMode(sampler) : 0;
}

bool CGen4ChannelSerialShaderDecomposer::GetSamplerChromaKeyEnable(unsigned int sampler) const
{
    return m_pOwner != nullptr && m_pOwner->GetSamplerChromaKeyEnable(sampler);
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetSamplerChromaKeyMode(unsigned int sampler) const
{
    return m_pOwner != nullptr ? m_pOwner->GetSamplerChromaKeyMode(sampler) : 0;
}

bool CGen4ChannelSerialShaderDecomposer::GetForceSampleInstruction(unsigned int sampler) const
{
    return m_pOwner != nullptr && m_pOwner->GetForceSampleInstruction(sampler);
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetShaderResourceType(unsigned int resource) const
{
    return m_pOwner != nullptr ? m_pOwner->GetShaderResourceType(resource) : 0;
}

// The answer decides how a destination store is built: an output reported as indexed goes through
// scratch memory, any other plain output through a register copy. Without an owner the register
// copy is therefore chosen.
bool CGen4ChannelSerialShaderDecomposer::IsOutputRegisterIndexed(unsigned int reg) const
{
    return m_pOwner != nullptr && m_pOwner->IsOutputRegisterIndexed(reg);
}

bool CGen4ChannelSerialShaderDecomposer::IsInputRegisterIndexed(unsigned int reg) const
{
    return m_pOwner != nullptr && m_pOwner->IsInputRegisterIndexed(reg);
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetMaxIndexedInputRegisterNum() const
{
    return m_pOwner != nullptr ? m_pOwner->GetMaxIndexedInputRegisterNum() : 0;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetNumIndexedInputRegisters() const
{
    return m_pOwner != nullptr ? m_pOwner->GetNumIndexedInputRegisters() : 0;
}

bool CGen4ChannelSerialShaderDecomposer::UsesScratchSpaceIndirectInputs() const
{
    return m_pOwner != nullptr && m_pOwner->UsesScratchSpaceIndirectInputs();
}

bool CGen4ChannelSerialShaderDecomposer::DecomposingMainFunction() const
{
    // The test is turned round compared with the other boolean queries: a missing owner gives true
    // here. Rewriting it in their "not null and" form would change that answer to false.
    return m_pOwner == nullptr || m_pOwner->DecomposingMainFunction();
}

unsigned int CGen4ChannelSerialShaderDecomposer::CurrentShaderFunctionNumber() const
{
    return m_pOwner != nullptr ? m_pOwner->CurrentShaderFunctionNumber() : 0;
}

// The labels belong to the owner, so this call must succeed before the loop, continue and break
// labels are read for a new loop.
RETVAL CGen4ChannelSerialShaderDecomposer::PushLoopLabels()
{
    return m_pOwner != nullptr ? m_pOwner->PushLoopLabels() : kUnsupported;
}

// Balances one PushLoopLabels and comes last in closing a loop, after the break label has been
// emitted, since the closing code still needs the current loop's labels until then.
RETVAL CGen4ChannelSerialShaderDecomposer::PopLoopLabels()
{
    return m_pOwner != nullptr ? m_pOwner->PopLoopLabels() : kUnsupported;
}

RETVAL CGen4ChannelSerialShaderDecomposer::GetFunctionLabel(unsigned int function,
                                                            unsigned int& label)
{
    // The result has to be checked before label is read, because the path without an owner never
    // assigns it.
    return m_pOwner != nullptr ? m_pOwner->GetFunctionLabel(function, label) : kUnsupported;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetLoopLabel() const
{
    return m_pOwner != nullptr ? m_pOwner->GetLoopLabel() : 0;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetContinueLabel() const
{
    return m_pOwner != nullptr ? m_pOwner->GetContinueLabel() : 0;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetBreakLabel() const
{
    return m_pOwner != nullptr ? m_pOwner->GetBreakLabel() : 0;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetNumTemporaryScratchSpaceWrites() const
{
    return m_pOwner != nullptr ? m_pOwner->GetNumTemporaryScratchSpaceWrites() : 0;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetNumOutputScratchSpaceWrites() const
{
    return m_pOwner != nullptr ? m_pOwner->GetNumOutputScratchSpaceWrites() : 0;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetNumSpillFillScratchSpaceReadWrites() const
{
    return m_pOwner != nullptr ? m_pOwner->GetNumSpillFillScratchSpaceReadWrites() : 0;
}

// Scratch reads record how many writes of their kind came before them, so a write is counted when
// it is created. Counting it later would give a read created in between too low a number.
void CGen4ChannelSerialShaderDecomposer::AddTemporaryScratchSpaceWrite()
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->AddTemporaryScratchSpaceWrite();
    }
}

void CGen4ChannelSerialShaderDecomposer::AddOutputScratchSpaceWrite()
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->AddOutputScratchSpaceWrite();
    }
}

void CGen4ChannelSerialShaderDecomposer::AddSpillFillScratchSpaceReadWrite()
{
    // Without an owner the call is dropped silently, and the matching getter keeps answering 0
    // however often this is called.
    if (m_pOwner != nullptr)
    {
        m_pOwner->AddSpillFillScratchSpaceReadWrite();
    }
}

// This is the maximum held by the owner, not the depth at the current instruction, which this
// object keeps itself and returns from GetIfDepth.
unsigned int CGen4ChannelSerialShaderDecomposer::GetMaxIfDepth() const
{
    return m_pOwner != nullptr ? m_pOwner->GetMaxIfDepth() : 0;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetMaxLoopDepth() const
{
    return m_pOwner != nullptr ? m_pOwner->GetMaxLoopDepth() : 0;
}

// Takes a depth that already includes the block being opened. A gradient sample at if depth 2
// reports 3, because its handler opens an IF of its own, although GetIfDepth still answers 2.
void CGen4ChannelSerialShaderDecomposer::TrackMaxIfDepth(unsigned int depth)
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->TrackMaxIfDepth(depth);
    }
}

// Nesting raises the reported value, repetition does not: a loop inside another reports 1 and then
// 2, while two loops one after the other report 1 each time.
void CGen4ChannelSerialShaderDecomposer::TrackMaxLoopDepth(unsigned int depth)
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->TrackMaxLoopDepth(depth);
    }
}

// Unlike the counters, this fails without an owner, so a kill flag that has nowhere to be stored
// is reported to the caller instead of being lost.
RETVAL CGen4ChannelSerialShaderDecomposer::SetKillsPixel()
{
    return m_pOwner != nullptr ? m_pOwner->SetKillsPixel() : kUnsupported;
}

// ----- not on this path -----

RETVAL CGen4ChannelSerialShaderDecomposer::PushOneJIPLabel()
{
    // The owner is not asked, even when there is one; the same holds for the five members that
    // follow.
    return kUnsupported;
}

RETVAL CGen4ChannelSerialShaderDecomposer::PopOneJIPLabel()
{
    return kUnsupported;
}

// Loops on this path get their break label together with the loop and continue labels from
// PushLoopLabels, so the single-label form has no use here.
RETVAL CGen4ChannelSerialShaderDecomposer::PushOneBreakLabel()
{
    return kUnsupported;
}

RETVAL CGen4ChannelSerialShaderDecomposer::PopOneBreakLabel()
{
    return kUnsupported;
}

unsigned int CGen4ChannelSerialShaderDecomposer::GetJIPLabel() const
{
    return 0;
}

bool CGen4ChannelSerialShaderDecomposer::NoJIPLabel() const
{
    // A fixed answer that does not describe any label stack; the 2 from PushOneJIPLabel is what
    // shows that the operation is unavailable.
    return false;
}

// ----- the added operations: handlers not built yet, and the ones not on this path -----

#define GEN4_CS_UNSUPPORTED_HANDLER(Class, Name)                                                   \
    RETVAL Class::Name(const CShaderInstruction&, CGen4LIRInstructionList*)                        \
    {                                                                                              \
        return kUnsupported;                                                                       \
    }
// The closing form takes two instructions, the end and the one that opened the loop. Parameters
// stay unnamed in both macros because the bodies read none of them, which also leaves the caller's
// list unchanged.
#define GEN4_CS_UNSUPPORTED_CLOSING_HANDLER(Class, Name)                                           \
    RETVAL Class::Name(const CShaderInstruction&, const CShaderInstruction&,                       \
                       CGen4LIRInstructionList*)                                                   \
    {                                                                                              \
        return kUnsupported;                                                                       \
    }

// Each virtual handler declared in the class needs a definition, so an entry can go only when a
// real body replaces it. The For, While and resinfo entries are overridden for every family: a
// While on family 7 runs the 4/6 class's handler. The switch, sample info, sample position,
// unordered-access and atomic entries have no override, so every family answers 2 for them.
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeForFlowControlInstruction)
GEN4_CS_UNSUPPORTED_CLOSING_HANDLER(CGen4ChannelSerialShaderDecomposer,
                                    DecomposeEndForFlowControlInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer,
                            DecomposeWhileFlowControlInstruction)
GEN4_CS_UNSUPPORTED_CLOSING_HANDLER(CGen4ChannelSerialShaderDecomposer,
                                    DecomposeEndWhileFlowControlInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer,
                            DecomposeSwitchFlowControlInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeCaseFlowControlInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer,
                            DecomposeDefaultFlowControlInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer,
                            DecomposeEndSwitchFlowControlInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeResinfoInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeSampleinfoInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeSampleposInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer,
                            DecomposeLdRawOrStructuredInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeLdUAVTypedInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer,
                            DecomposeStoreRawOrStructuredInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeStoreUAVTypedInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeAtomicInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer, DecomposeImmAtomicInstruction)
GEN4_CS_UNSUPPORTED_HANDLER(CGen4ChannelSerialShaderDecomposer,
                            DecomposeImmAtomicAllocOrConsumeInstruction)

#undef GEN4_CS_UNSUPPORTED_CLOSING_HANDLER
#undef GEN4_CS_UNSUPPORTED_HANDLER

RETVAL CGen4ChannelSerialShaderDecomposer::CreateMathInstruction(GEN4_CSIL_OPCODE opcode,
                                                                 unsigned int executionSize,
                                                                 unsigned int size, bool predicated,
                                                                 CGen4CSALUInstruction*& out)
{
    // The platform comes from this object, but the execution size is the caller's argument and
    // need not equal the one the decomposer was created with.
    return CGen4CSALUInstruction::Create(Platform(), opcode, executionSize, size, predicated, out);
}

RETVAL CGen4ChannelSerialShaderDecomposer::CreateMoveInstruction(GEN4_CSIL_OPCODE, unsigned int,
                                                                 unsigned int,
                                                                 CGen4CSALUInstruction*&)
{
    // This is the success value although nothing was created, so the result alone does not prove
    // that an instruction exists; the caller must test the pointer too.
    return 1;
}

// ----- the family classes' initialisation: the parent's, ending in the base's -----

RETVAL CGen4_0ChannelSerialShaderDecomposer::Initialize()
{
    // The class name in front makes this a direct call to the parent's version; an unqualified
    // call would be virtual and recurse into this method.
    return CGen4ChannelSerialShaderDecomposer::Initialize();
}

// Family 7 passes through here as well, so a step added to this method runs for families 4, 6 and
// 7.
RETVAL CGen4_5ChannelSerialShaderDecomposer::Initialize()
{
    return CGen4ChannelSerialShaderDecomposer::Initialize();
}

RETVAL CGen5_75ChannelSerialShaderDecomposer::Initialize()
{
    // Calls its direct parent and not the common class, so that no level is skipped: first the 4/6
    // class, then the channel-serial class, then the base.
    return CGen4_5ChannelSerialShaderDecomposer::Initialize();
}
} // namespace GHAL3D
