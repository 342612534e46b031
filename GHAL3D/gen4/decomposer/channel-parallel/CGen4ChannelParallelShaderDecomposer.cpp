// CGen4ChannelParallelShaderDecomposer.cpp: creation of the channel-parallel decomposer per
// render-core family, the queries it forwards to its stage decomposer, the operations that are
// not on this path, the ALU creation members and the restricted vector-float packer.
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"

#include <cstring>

#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"

namespace GHAL3D
{
namespace
{
// Bit 0 is clear, so callers that test that bit, as cparith::Succeeded does, read this value as a
// failure; a plain test for non-zero would take it for success.
constexpr RETVAL kUnsupported = 2;

// The byte of one component, or false when it has none.
bool RestrictedFloat(float value, unsigned int& byte)
{
    // Copying the bytes gives the IEEE bit pattern without breaking the aliasing rules a pointer
    // cast would.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Moves the sign from bit 31 to bit 7, its place in the byte.
    const unsigned int sign = (bits >> 24) & 0x80u;
    if ((bits & 0x7FFFFFFFu) == 0)
    {
        // Both zeros are handled here because the range test below would refuse their exponent
        // field of 0. The sign survives: 0.0 gives 0x00 and -0.0 gives 0x80.
        byte = sign;
        return true;
    }
    // Rebiases the exponent so that field value 124 (2^-3) becomes 0. A smaller field wraps to a
    // large number under the 0xFF mask, so the single upper-bound test below catches both ends.
    // For 1.0 the field is 127, which gives 3 and, with mantissa 0, the byte 0x30; -1.0 gives
    // 0xB0.
    const unsigned int exponent = (((bits >> 23) & 0xFFu) - 124u) & 0xFFu;
    const unsigned int mantissa = (bits >> 19) & 0xFu;
    const unsigned int low = exponent << 4 | mantissa;
    // Refuses what the byte cannot hold exactly: a magnitude of 16 or more (infinities and NaNs
    // included) or below 0.125, and a fraction that needs more than its top four bits, such as
    // that of 0.1. The low == 0 case is 0.125 itself, whose byte would be the same as that of
    // zero. The largest magnitude accepted is 15.5, byte 0x6F.
    if (exponent > 6 || (bits & 0x7FFFFu) != 0 || low == 0)
    {
        return false;
    }
    byte = sign | low;
    return true;
}
} // namespace

// The symbol table goes to the base and is also kept here under its channel-parallel type. The
// owner may be null: each forwarding member below tests it before use.
CGen4ChannelParallelShaderDecomposer::CGen4ChannelParallelShaderDecomposer(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    CGen4ShaderDecomposer* owner, const CGen4ChannelParallelShaderSymbolTable* symbolTable)
    : CGen4ShaderDecomposer(globalData, platform, executionSize, symbolTable), m_pOwner(owner),
      m_pCPSymbolTable(symbolTable)
{
}

// Picks the class by render-core family and hands the new object, together with out, to
// CompleteCreate, whose result becomes the result of this call.
RETVAL CGen4ChannelParallelShaderDecomposer::Create(
    const void* globalData, PLATFORM platform, unsigned int executionSize,
    CGen4ShaderDecomposer* owner, const CGen4ChannelParallelShaderSymbolTable* symbolTable,
    CGen4ChannelParallelShaderDecomposer*& out)
{
    // Cleared first so that a family refused in the default case leaves the caller with null and
    // not an old pointer.
    out = nullptr;
    switch (platform.CoreFamily)
    {
    case 3:
        return CompleteCreate(new CGen4_0ChannelParallelShaderDecomposer(
                                  globalData, platform, executionSize, owner, symbolTable),
                              out);
    // Families 4 and 6 share one class; family 5 has no case and ends in the default.
    case 4:
    case 6:
        return CompleteCreate(new CGen4_5ChannelParallelShaderDecomposer(
                                  globalData, platform, executionSize, owner, symbolTable),
                              out);
    case 7:
        return CompleteCreate(new CGen5_75ChannelParallelShaderDecomposer(
                                  globalData, platform, executionSize, owner, symbolTable),
                              out);
    default:
        return kUnsupported;
    }
}

// Packs four floats into one word, x in the lowest byte and w in the highest. It is all or
// nothing: one component without an exact byte makes the whole call return false. For example (1,
// 0, -1, 0.5) gives the bytes 0x30, 0x00, 0xB0 and 0x20, so the word is 0x20B00030.
bool CGen4ChannelParallelShaderDecomposer::MakeRestrictedVec4f(float x, float y, float z, float w,
                                                               unsigned int& out) const
{
    const float components[4] = {x, y, z, w};
    unsigned int word = 0;
    for (unsigned int c = 0; c < 4; ++c)
    {
        unsigned int byte = 0;
        if (!RestrictedFloat(components[c], byte))
        {
            // Leaves out as the caller had it, since the partly built value exists only in word.
            return false;
        }
        word |= byte << (8 * c);
    }
    out = word;
    return true;
}

// ----- forwarded queries -----

unsigned int
CGen4ChannelParallelShaderDecomposer::GetShaderResourceType(unsigned int resource) const
{
    // Without an owner the type is 0, which SampleOffsets refuses, so a sampling handler that
    // checks its result does not go on with an unknown resource.
    return m_pOwner != nullptr ? m_pOwner->GetShaderResourceType(resource) : 0;
}

bool CGen4ChannelParallelShaderDecomposer::IsOutputRegisterIndexed(unsigned int reg) const
{
    return m_pOwner != nullptr && m_pOwner->IsOutputRegisterIndexed(reg);
}

bool CGen4ChannelParallelShaderDecomposer::DecomposingMainFunction() const
{
    // The one query here whose answer without an owner is true: a decomposer that stands alone
    // counts as working on the main function, numbered 0 by the next member.
    return m_pOwner == nullptr || m_pOwner->DecomposingMainFunction();
}

unsigned int CGen4ChannelParallelShaderDecomposer::CurrentShaderFunctionNumber() const
{
    return m_pOwner != nullptr ? m_pOwner->CurrentShaderFunctionNumber() : 0;
}

// The loop labels are kept by the owner, so pushes and pops made through this object act on the
// owner's state. With no owner there is nowhere to keep them, and the call fails instead of
// quietly doing nothing.
RETVAL CGen4ChannelParallelShaderDecomposer::PushLoopLabels()
{
    return m_pOwner != nullptr ? m_pOwner->PushLoopLabels() : kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::PopLoopLabels()
{
    return m_pOwner != nullptr ? m_pOwner->PopLoopLabels() : kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::GetFunctionLabel(unsigned int function,
                                                              unsigned int& label)
{
    // Without an owner, label is not written; the caller must check the result before reading it.
    return m_pOwner != nullptr ? m_pOwner->GetFunctionLabel(function, label) : kUnsupported;
}

// This getter and the two after it have no way to report a failure and answer 0 without an owner.
// A missing owner shows up in the result of PushLoopLabels, so that result has to be checked
// first.
unsigned int CGen4ChannelParallelShaderDecomposer::GetLoopLabel() const
{
    return m_pOwner != nullptr ? m_pOwner->GetLoopLabel() : 0;
}

unsigned int CGen4ChannelParallelShaderDecomposer::GetContinueLabel() const
{
    return m_pOwner != nullptr ? m_pOwner->GetContinueLabel() : 0;
}

unsigned int CGen4ChannelParallelShaderDecomposer::GetBreakLabel() const
{
    return m_pOwner != nullptr ? m_pOwner->GetBreakLabel() : 0;
}

// The scratch-space counts live in the owner alone; this class keeps no copy. What the Add members
// below record is therefore counted there, and without an owner the additions are dropped and the
// counts read 0.
unsigned int CGen4ChannelParallelShaderDecomposer::GetNumTemporaryScratchSpaceWrites() const
{
    return m_pOwner != nullptr ? m_pOwner->GetNumTemporaryScratchSpaceWrites() : 0;
}

unsigned int CGen4ChannelParallelShaderDecomposer::GetNumOutputScratchSpaceWrites() const
{
    return m_pOwner != nullptr ? m_pOwner->GetNumOutputScratchSpaceWrites() : 0;
}

unsigned int CGen4ChannelParallelShaderDecomposer::GetNumSpillFillScratchSpaceReadWrites() const
{
    return m_pOwner != nullptr ? m_pOwner->GetNumSpillFillScratchSpaceReadWrites() : 0;
}

void CGen4ChannelParallelShaderDecomposer::AddTemporaryScratchSpaceWrite()
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->AddTemporaryScratchSpaceWrite();
    }
}

void CGen4ChannelParallelShaderDecomposer::AddOutputScratchSpaceWrite()
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->AddOutputScratchSpaceWrite();
    }
}

void CGen4ChannelParallelShaderDecomposer::AddSpillFillScratchSpaceReadWrite()
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->AddSpillFillScratchSpaceReadWrite();
    }
}

unsigned int CGen4ChannelParallelShaderDecomposer::GetMaxIfDepth() const
{
    return m_pOwner != nullptr ? m_pOwner->GetMaxIfDepth() : 0;
}

unsigned int CGen4ChannelParallelShaderDecomposer::GetMaxLoopDepth() const
{
    return m_pOwner != nullptr ? m_pOwner->GetMaxLoopDepth() : 0;
}

// Passes the depth on unchanged; any comparison with the depth seen so far is left to the owner,
// which also answers GetMaxIfDepth.
void CGen4ChannelParallelShaderDecomposer::TrackMaxIfDepth(unsigned int depth)
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->TrackMaxIfDepth(depth);
    }
}

void CGen4ChannelParallelShaderDecomposer::TrackMaxLoopDepth(unsigned int depth)
{
    if (m_pOwner != nullptr)
    {
        m_pOwner->TrackMaxLoopDepth(depth);
    }
}

// ----- not on this path -----

RETVAL CGen4ChannelParallelShaderDecomposer::PushOneJIPLabel()
{
    // Fails even when there is an owner, unlike PushLoopLabels: the request is not forwarded, so
    // the owner's labels stay as they are.
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::PopOneJIPLabel()
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::PushOneBreakLabel()
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::PopOneBreakLabel()
{
    return kUnsupported;
}

// ----- the added operations not on this path, and the loops the family classes own -----

#define GEN4_CP_UNSUPPORTED_HANDLER(Class, Name)                                                   \
    RETVAL Class::Name(const CShaderInstruction&, CGen4LIRInstructionList*)                        \
    {                                                                                              \
        return kUnsupported;                                                                       \
    }
// The closing form differs only in taking a second instruction. The parameters of both forms are
// unnamed because nothing is read from them, and the list is left untouched.
#define GEN4_CP_UNSUPPORTED_CLOSING_HANDLER(Class, Name)                                           \
    RETVAL Class::Name(const CShaderInstruction&, const CShaderInstruction&,                       \
                       CGen4LIRInstructionList*)                                                   \
    {                                                                                              \
        return kUnsupported;                                                                       \
    }

// Each use defines one member function, so a handler that gets a real body must lose its line here
// or it would be defined twice. Both macros are undefined after the last use.
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer,
                            DecomposeForFlowControlInstruction)
GEN4_CP_UNSUPPORTED_CLOSING_HANDLER(CGen4ChannelParallelShaderDecomposer,
                                    DecomposeEndForFlowControlInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer,
                            DecomposeWhileFlowControlInstruction)
GEN4_CP_UNSUPPORTED_CLOSING_HANDLER(CGen4ChannelParallelShaderDecomposer,
                                    DecomposeEndWhileFlowControlInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer,
                            DecomposeSwitchFlowControlInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer,
                            DecomposeCaseFlowControlInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer,
                            DecomposeDefaultFlowControlInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer,
                            DecomposeEndSwitchFlowControlInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer, DecomposeResinfoInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer, DecomposeSampleinfoInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer, DecomposeSampleposInstruction)
GEN4_CP_UNSUPPORTED_HANDLER(CGen4ChannelParallelShaderDecomposer,
                            DecomposeLdRawOrStructuredInstruction)

#undef GEN4_CP_UNSUPPORTED_HANDLER
#undef GEN4_CP_UNSUPPORTED_CLOSING_HANDLER

RETVAL CGen4ChannelParallelShaderDecomposer::CreateIf_FInstruction(SShaderSwizzle, bool,
                                                                   CGen4LIRInstructionList*)
{
    // Returns before anything is appended, as do the other Create members for flow control down to
    // CreateContinueInstruction, so a refused call leaves the caller's list as it was.
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateIf_UCMP_I_Instruction(SHADER_COMPARISON,
                                                                         SShaderSwizzle,
                                                                         unsigned int, unsigned int,
                                                                         CGen4LIRInstructionList*)
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateElseInstruction(CGen4LIRInstructionList*)
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateEndifInstruction(CGen4LIRInstructionList*)
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateLoopInstruction(CGen4LIRInstructionList*)
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateEndLoopInstruction(CGen4LIRInstructionList*)
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateLoopBreakInstruction(CGen4LIRInstructionList*)
{
    return kUnsupported;
}

RETVAL
CGen4ChannelParallelShaderDecomposer::CreateLoopBreakOnFlagInstruction(CGen4LIRInstructionList*,
                                                                       unsigned int)
{
    return kUnsupported;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateContinueInstruction(CGen4LIRInstructionList*)
{
    return kUnsupported;
}

// ----- ALU creation -----

RETVAL CGen4ChannelParallelShaderDecomposer::CreateMathInstruction(GEN4_CPIL_OPCODE opcode,
                                                                   unsigned int executionSize,
                                                                   unsigned int size,
                                                                   bool predicated,
                                                                   CGen4CPALUInstruction*& out)
{
    // CFrame::Math and CreateFMADInstruction create their instructions through this member, while
    // CFrame::Alu calls CGen4CPALUInstruction::Create directly. A change made here therefore
    // reaches the first two but not the instructions made by Alu.
    return CGen4CPALUInstruction::Create(Platform(), opcode, executionSize, size, predicated, out);
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateMoveInstruction(GEN4_CPIL_OPCODE, unsigned int,
                                                                   unsigned int,
                                                                   CGen4CPALUInstruction*& out)
{
    // Reports success without producing an instruction, so a caller must test out for null as well
    // as the result before using it.
    out = nullptr;
    return 1;
}

RETVAL CGen4ChannelParallelShaderDecomposer::CreateFMADInstruction(unsigned int executionSize,
                                                                   unsigned int size,
                                                                   bool predicated,
                                                                   CGen4CPALUInstruction*& out)
{
    // Fixes only the opcode and goes through CreateMathInstruction, so multiply-adds follow the
    // same creation path as the other math instructions.
    return CreateMathInstruction(GEN4_CPIL_OPCODE_FMAD, executionSize, size, predicated, out);
}

// ----- the family classes' initialisation: the parent's, ending in the base's -----

RETVAL CGen4_0ChannelParallelShaderDecomposer::Initialize()
{
    // Goes straight to the common base, so steps added to the CGen4_5 initialisation do not run
    // for family 3.
    return CGen4ChannelParallelShaderDecomposer::Initialize();
}

RETVAL CGen4_5ChannelParallelShaderDecomposer::Initialize()
{
    return CGen4ChannelParallelShaderDecomposer::Initialize();
}

RETVAL CGen5_75ChannelParallelShaderDecomposer::Initialize()
{
    // Calls the CGen4_5 version and not the common base, so whatever is added there also runs for
    // family 7. Skipping that level would lose those steps for this class.
    return CGen4_5ChannelParallelShaderDecomposer::Initialize();
}
} // namespace GHAL3D
