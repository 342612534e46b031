// CGen4ShaderDecomposer.cpp: the defaults of the decomposer interface and its two platform
// queries.
#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace
{
// What the resource, UAV and shared-memory return-type and stride queries answer when no
// decomposer knows better.
constexpr unsigned int kNoReturnType = 7;
} // namespace

// The base answers the same for every sampler and ignores the index, so a derived decomposer
// overrides only the queries its kernel has an answer for.
bool CGen4ShaderDecomposer::GetSamplerColorSpaceConversionEnable(unsigned int) const
{
    return false;
}

unsigned int CGen4ShaderDecomposer::GetSamplerColorSpaceConversionMode(unsigned int) const
{
    return 0;
}

bool CGen4ShaderDecomposer::GetSamplerChromaKeyEnable(unsigned int) const
{
    return false;
}

unsigned int CGen4ShaderDecomposer::GetSamplerChromaKeyMode(unsigned int) const
{
    return 0;
}

bool CGen4ShaderDecomposer::GetForceSampleInstruction(unsigned int) const
{
    return false;
}

unsigned int CGen4ShaderDecomposer::GetShaderResourceType(unsigned int) const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetShaderUAVType(unsigned int) const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetShaderTGSMType(unsigned int) const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetShaderResourceReturnType(unsigned int) const
{
    return kNoReturnType;
}

unsigned int CGen4ShaderDecomposer::GetShaderUAVReturnType(unsigned int) const
{
    return kNoReturnType;
}

unsigned int CGen4ShaderDecomposer::GetShaderTGSMReturnType(unsigned int) const
{
    return kNoReturnType;
}

// The answer is the same 7 as for the return types, not a stride of zero. A caller must not use it
// as a size in bytes.
unsigned int CGen4ShaderDecomposer::GetShaderResourceStride(unsigned int,
                                                            SHADER_REGISTER_FILE) const
{
    return kNoReturnType;
}

unsigned int CGen4ShaderDecomposer::GetTGSMRegisterByteOffset(unsigned int) const
{
    return 0;
}

bool CGen4ShaderDecomposer::IsOutputRegisterIndexed(unsigned int) const
{
    return false;
}

bool CGen4ShaderDecomposer::IsInputRegisterIndexed(unsigned int) const
{
    return false;
}

unsigned int CGen4ShaderDecomposer::GetMaxIndexedInputRegisterNum() const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetNumIndexedInputRegisters() const
{
    return 0;
}

bool CGen4ShaderDecomposer::UsesScratchSpaceIndirectInputs() const
{
    return false;
}

// True by default, which makes DecomposeSimpleFlowControlInstruction skip function starts and
// returns: both succeed there and append nothing. A decomposer that handles subroutines has to
// answer false while it is inside one, or their FUNC and RET are never emitted.
bool CGen4ShaderDecomposer::DecomposingMainFunction() const
{
    return true;
}

unsigned int CGen4ShaderDecomposer::CurrentShaderFunctionNumber() const
{
    return 0;
}

// Results carry success in bit 0, so the even value 2 is a failure to callers testing (result &
// 1). With this default a loop opening stops before its LOOP instruction is appended.
RETVAL CGen4ShaderDecomposer::PushLoopLabels()
{
    return 2;
}

// The end of a loop calls this last, after its two labels and the ENDLOOP are already in the list.
// A failure here is returned to the caller but does not take those instructions back.
RETVAL CGen4ShaderDecomposer::PopLoopLabels()
{
    return 2;
}

RETVAL CGen4ShaderDecomposer::PushOneJIPLabel()
{
    return 2;
}

RETVAL CGen4ShaderDecomposer::PopOneJIPLabel()
{
    return 2;
}

RETVAL CGen4ShaderDecomposer::PushOneBreakLabel()
{
    return 2;
}

RETVAL CGen4ShaderDecomposer::PopOneBreakLabel()
{
    return 2;
}

// The reference parameter is not written, so the result must be tested before the label is used.
// The call translation does so and appends no CALL when this fails.
RETVAL CGen4ShaderDecomposer::GetFunctionLabel(unsigned int, unsigned int&)
{
    return 2;
}

// The flow-control translation puts the values of the label getters into instructions unchecked. A
// class that overrides PushLoopLabels must therefore override the loop, continue and break getters
// too, or its jumps would all name label 0.
unsigned int CGen4ShaderDecomposer::GetLoopLabel() const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetContinueLabel() const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetBreakLabel() const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetJIPLabel() const
{
    return 0;
}

bool CGen4ShaderDecomposer::NoJIPLabel() const
{
    return false;
}

bool CGen4ShaderDecomposer::UsesIPBasedFlowControl() const
{
    return false;
}

unsigned int CGen4ShaderDecomposer::GetNumTemporaryScratchSpaceWrites() const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetNumOutputScratchSpaceWrites() const
{
    return 0;
}

// AppendRegFill stores this value in each fill it creates. With this default every fill records 0,
// whatever was spilled in between.
unsigned int CGen4ShaderDecomposer::GetNumSpillFillScratchSpaceReadWrites() const
{
    return 0;
}

void CGen4ShaderDecomposer::AddTemporaryScratchSpaceWrite() {}

void CGen4ShaderDecomposer::AddOutputScratchSpaceWrite() {}

// Does nothing here, but AppendRegSpill and AppendRegFill call it through the virtual interface,
// so a derived class that keeps the count sees each creation attempt. It has to be overridden
// together with GetNumSpillFillScratchSpaceReadWrites.
void CGen4ShaderDecomposer::AddSpillFillScratchSpaceReadWrite() {}

unsigned int CGen4ShaderDecomposer::GetMaxIfDepth() const
{
    return 0;
}

unsigned int CGen4ShaderDecomposer::GetMaxLoopDepth() const
{
    return 0;
}

// Depth reports are dropped, which matches the 0 that GetMaxIfDepth returns.
void CGen4ShaderDecomposer::TrackMaxIfDepth(unsigned int) {}

void CGen4ShaderDecomposer::TrackMaxLoopDepth(unsigned int) {}

// The odd value 1 means success, so a caller cannot tell from the result that no LIR was produced.
RETVAL CGen4ShaderDecomposer::DecomposeFunction(CShaderFunction*, CGen4LIRInstructionList*)
{
    return 1;
}

RETVAL CGen4ShaderDecomposer::DecomposeNull(CGen4LIRInstructionList*)
{
    return 1;
}

unsigned int CGen4ShaderDecomposer::GetMaxInputAttribute() const
{
    return 0;
}

RETVAL CGen4ShaderDecomposer::SetKillsPixel()
{
    return 2;
}

// Fails without touching the list, the order or the position. An override can use AppendRegSpill
// for the instruction itself and needs to supply only the header registers and the channel choice.
RETVAL CGen4ShaderDecomposer::InsertRegSpill(const SGen4LIRInstructionFlags&,
                                             CGen4LIRInstructionList*,
                                             CInstructionOrder::CIterator&, CInstructionOrder&,
                                             unsigned int, unsigned int, unsigned int, bool)
{
    return 2;
}

RETVAL CGen4ShaderDecomposer::InsertRegFill(const SGen4LIRInstructionFlags&,
                                            CGen4LIRInstructionList*, CInstructionOrder::CIterator&,
                                            CInstructionOrder&, unsigned int, unsigned int,
                                            unsigned int, bool)
{
    return 2;
}

RETVAL CGen4ShaderDecomposer::Initialize()
{
    return 1;
}

RETVAL CGen4ShaderDecomposer::Decompose(unsigned int, CShaderInstructionList*,
                                        CGen4LIRInstructionList*)
{
    return 1;
}

unsigned int CGen4ShaderDecomposer::GetDataPortMessageUnitSize(DATA_PORT_MESSAGE_ALIGN align) const
{
    // The family is tested before the alignment, so outside families 8 and 9 even alignment 0
    // gives 1 and not 16.
    if (m_Platform.CoreFamily != 8 && m_Platform.CoreFamily != 9)
    {
        return 1;
    }
    // The class header declares the enumeration with its underlying type but names no enumerators,
    // hence the cast and the plain numbers in the cases.
    switch (static_cast<unsigned int>(align))
    {
    case 0:
        return 16;
    case 1:
        return 4;
    default:
        return 1;
    }
}

bool CGen4ShaderDecomposer::IsIntegerSourceWorkaroundRequired(const CShaderInstruction& instruction,
                                                              unsigned int source) const
{
    // The opcode gate comes first, so the source token is read only for the listed opcodes. The
    // source index must be valid for the instruction in those cases.
    switch (instruction.GetHeader().GetOpcode())
    {
    case SHADER_OPCODE_ICMPSEL:
    case SHADER_OPCODE_IADD:
    case SHADER_OPCODE_IDIV:
    case SHADER_OPCODE_IMAD:
    case SHADER_OPCODE_IMAX:
    case SHADER_OPCODE_IMIN:
    case SHADER_OPCODE_IMUL:
    case SHADER_OPCODE_ITOF:
    case SHADER_OPCODE_ICMP:
    case SHADER_OPCODE_IF_ICMP:
    case SHADER_OPCODE_DISCARD_ICMP:
        break;
    default:
        return false;
    }
    if (!GhalWaBit(m_pGlobalData, kIntegerSourceWaByte, kIntegerSourceWaMask))
    {
        return false;
    }
    const SShaderSourceRegisterToken& token = instruction.GetSourceRegister(source);
    // Unequal means exactly one modifier is set: -x and |x| need the workaround, while plain x and
    // -|x| do not.
    return token.GetNegateEnable() != token.GetAbsoluteEnable();
}
namespace
{
// The operands a spill and a fill share, the append and the insertion into the order.
RETVAL PlaceSpillFill(CGen4CommonDataMovementInstruction* instruction, unsigned int header,
                      unsigned int headerParts, unsigned int executionSize,
                      const SGen4LIRInstructionFlags& flags, unsigned int scratchLocation,
                      CGen4LIRInstructionList* list,
                      CGen4ShaderDecomposer::CInstructionOrder::CIterator& position,
                      CGen4ShaderDecomposer::CInstructionOrder& order)
{
    unsigned int parts = headerParts;
    // The caller's count is cut to the size of source 0, so no part beyond the operand is written.
    // With headerParts 2 and a source of size 1, only register header is set.
    if (parts > instruction->GetSourceRegSize(0))
    {
        parts = instruction->GetSourceRegSize(0);
    }
    for (unsigned int i = 0; i < parts; ++i)
    {
        instruction->SetRegSource(0, i, header + i);
    }
    instruction->SetImmSourceValue(0, scratchLocation);
    instruction->SetMrfRegDestination(0, executionSize == 4 ? 2 : 1);
    instruction->SetFlags(flags);

    // No list means nobody would own the instruction, so it is deleted here before the failure is
    // returned.
    if (list == nullptr)
    {
        CGen4CommonDataMovementInstruction::Delete(instruction);
        return 2;
    }
    const RETVAL appended = list->AddInstruction(instruction);
    // A refused instruction must not be touched again or deleted here, because the list releases
    // what it cannot take. It is also kept out of the order.
    if ((appended & 1) == 0)
    {
        return appended;
    }
    // The list owns the instruction by now, so a failed insertion must not delete it. The position
    // still designates the same element after a success, so repeated calls with one position place
    // their instructions in call order.
    if (!order.Add(position, instruction))
    {
        return 8;
    }
    return appended;
}
} // namespace

RETVAL CGen4ShaderDecomposer::AppendRegSpill(const SGen4LIRInstructionFlags& flags,
                                             CGen4LIRInstructionList* list,
                                             CInstructionOrder::CIterator& position,
                                             CInstructionOrder& order, unsigned int firstRegister,
                                             unsigned int registerCount,
                                             unsigned int scratchLocation, unsigned int header,
                                             unsigned int headerParts, bool runningChannels)
{
    // A block write stores whole registers whatever the channel mask; where channels may be
    // off, the other branch's channels of the same slot would be overwritten, so such a spill
    // is a DWord scattered write of the running channels only. Its offsets operand names the
    // data registers themselves, which marks the form: the conversion builds the per-channel
    // offsets from the lane numbers, and the registers die at the spill. In four-channel code
    // that write's operands are one half register each, so each register gets its own.
    if (runningChannels && GetExecutionSize() == 4 && registerCount > 1)
    {
        RETVAL result = 1;
        // One call per register, each with a count of 1, so the recursion goes one level deep.
        // Registers 20 and 21 with scratch location 5 become a write of 20 to location 5 and one
        // of 21 to location 6. The loop stops at the first failure, and the writes already placed
        // stay in the list and the order.
        for (unsigned int i = 0; i < registerCount && (result & 1) != 0; ++i)
        {
            result = AppendRegSpill(flags, list, position, order, firstRegister + i, 1,
                                    scratchLocation + i, header, headerParts, true);
        }
        return result;
    }
    CGen4CommonDataMovementInstruction* spill = nullptr;
    const RETVAL created = CGen4CommonDataMovementInstruction::Create(
        Platform(),
        runningChannels ? GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG
                        : GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I,
        GetExecutionSize(), registerCount, spill);
    // Counted before the creation result is tested, so a failed creation advances the count as
    // well. In the split case above each single-register write counts separately.
    AddSpillFillScratchSpaceReadWrite();
    if ((created & 1) == 0)
    {
        return created;
    }
    // Source 1 holds the data to store. Source 0 stays free for the header, which PlaceSpillFill
    // fills in.
    for (unsigned int i = 0; i < registerCount; ++i)
    {
        spill->SetRegSource(1, i, firstRegister + i);
        if (runningChannels)
        {
            spill->SetRegSource(2, i, firstRegister + i);
        }
    }
    // The caller's flags are constant and may serve further instructions, so the change is made on
    // a copy.
    SGen4LIRInstructionFlags spillFlags = flags;
    if (runningChannels)
    {
        // A set no-mask flag would make the write ignore the channel mask and store the disabled
        // channels too, which is what the scattered form is there to prevent. The block form keeps
        // the flag as the caller gave it.
        spillFlags.SetNoMask(false);
    }
    return PlaceSpillFill(spill, header, headerParts, GetExecutionSize(), spillFlags,
                          scratchLocation, list, position, order);
}

RETVAL CGen4ShaderDecomposer::AppendRegFill(
    unsigned int fillOpcode, const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
    CInstructionOrder::CIterator& position, CInstructionOrder& order, unsigned int firstRegister,
    unsigned int registerCount, unsigned int scratchLocation, unsigned int header,
    unsigned int headerParts)
{
    CGen4CommonDataMovementInstruction* fill = nullptr;
    // The opcode is cast without a check, so the caller must pass one of the scratch read opcodes.
    const RETVAL created = CGen4CommonDataMovementInstruction::Create(
        Platform(), static_cast<GEN4_COMMONIL_OPCODE>(fillOpcode), GetExecutionSize(),
        registerCount, fill);
    AddSpillFillScratchSpaceReadWrite();
    if ((created & 1) == 0)
    {
        return created;
    }
    for (unsigned int i = 0; i < registerCount; ++i)
    {
        // The destination registers are consecutive: a fill of 2 registers from 20 writes 20 and
        // 21.
        fill->SetRegDestination(0, i, firstRegister + i);
    }
    // Read after the count was advanced, so the number includes this fill. If a derived class adds
    // one per call and stood at 4, this fill records 5 and the next one 6, which keeps two reads
    // of the same location distinct in value numbering.
    fill->SetNumSpillFillScratchSpaceReadWrites(GetNumSpillFillScratchSpaceReadWrites());
    return PlaceSpillFill(fill, header, headerParts, GetExecutionSize(), flags, scratchLocation,
                          list, position, order);
}
} // namespace GHAL3D
