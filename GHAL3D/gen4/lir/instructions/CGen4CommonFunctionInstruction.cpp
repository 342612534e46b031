// CGen4CommonFunctionInstruction.cpp: creation, operand layout, predicates and EU sequences of
// the function instructions (SETIPSTACK, CALL, FUNC, RET).
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionPointer = EU_ARCHITECTURE_REGISTER_TYPE_IP;
constexpr unsigned int kAddressRegister = EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS;
// a0.7, the word the stack entry is addressed through.
constexpr unsigned int kAddressSubRegister = 7;
// Size of one return address, a single dword. It is both the step of each push and pop and the gap
// between the pointer's own dword and the first entry.
constexpr unsigned int kEntryBytes = 4;
// The return address lies two instructions past the one that reads the instruction pointer:
// past the add itself and the jmpi after it.
constexpr unsigned int kReturnOffset = 32;

bool Succeeded(RETVAL result)
{
    // Tests bit 0 only: 1 counts as success, 2 and 8 as failure.
    return (result & 1) != 0;
}

// Init, opcode, one channel, no mask: the start of every instruction of the sequences.
CGen4EUInstructionEncoder_Align1& Start(CGen4EUInstructionEncoder_Align1& e, EU_OPCODE opcode)
{
    // A sequence reuses one encoder for several instructions. Without Init, settings of the
    // previous one, such as the indirect destination of the add in CALL, could carry over into the
    // next.
    e.Init();
    e.SetOpCode(opcode);
    e.SetExecutionSize(1);
    // With no mask the single channel executes even when the surrounding control flow has disabled
    // it. Otherwise a push, a pop or the jump itself could be skipped.
    e.SetMaskControl(EU_MASK_CONTROL_NOMASK);
    return e;
}

// A pointer to a context method lets RequestStackHandling serve both the overflow requests of FUNC
// and the underflow requests of RET.
typedef RETVAL (CGen4CodeGeneratorContext::*StackRequest)(bool);

// The request for the stacks the context says can overflow in a function: both, the if stack
// or the loop stack; 1 with nothing emitted when neither can.
RETVAL RequestStackHandling(CGen4CodeGeneratorContext& context, StackRequest both,
                            StackRequest ifStack, StackRequest loopStack)
{
    const bool ifs = context.FuncIStackCanOverflow();
    const bool loops = context.FuncLStackCanOverflow();
    // With ifs true and loops false this picks ifStack; with both true it picks the combined
    // request, so at most one request is made.
    const StackRequest request = ifs && loops ? both : ifs ? ifStack : loops ? loopStack : nullptr;
    // The 1 for no request has bit 0 set, so Convert_RET sees success and carries on with the pop.
    return request != nullptr ? (context.*request)(true) : 1;
}

// The stack pointer: the word of general register Reg at word index Word.
struct SStackPointer
{
    unsigned int Reg;
    // Counted in 16-bit words, so callers pass twice the dword index: dword 3 of a register is
    // word 6.
    unsigned int Word;
};

// add (1) dst:w SP:w bytes:w, where dst is the stack pointer itself or, with toAddress, a0.7.
RETVAL AddToStackPointer(CGen4CodeGeneratorContext& context, CGen4EUInstructionEncoder_Align1& e,
                         SStackPointer sp, bool toAddress, int bytes)
{
    // Start is called here, so callers can pass the encoder in whatever state the previous
    // instruction left it.
    Start(e, EU_OPCODE_ADD);
    if (toAddress)
    {
        e.SetDst(EU_REGISTER_FILE_ARF, kAddressRegister, kAddressSubRegister, EU_REGISTER_TYPE_W);
    }
    else
    {
        e.SetDst(EU_REGISTER_FILE_GRF, sp.Reg, sp.Word, EU_REGISTER_TYPE_W);
    }
    // The source is the stack pointer in both forms; with toAddress the pointer itself stays
    // unchanged and only a0.7 receives the sum.
    e.SetSrc(0, EU_REGISTER_FILE_GRF, sp.Reg, sp.Word, EU_REGISTER_TYPE_W);
    // The signed word type lets the same add push with 4 and pop with -4.
    e.SetSrcImmediate(1, bytes, EU_REGISTER_TYPE_W);
    return context.AddInstruction(e.GetInstructionPointer());
}
} // namespace

RETVAL CGen4CommonFunctionInstruction::Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode,
                                              unsigned int executionSize, unsigned int argument,
                                              unsigned int label, CGen4LIRFunctionInstruction*& out)
{
    // Cleared before the family check, whose early return does not assign out.
    out = nullptr;
    if (!IsCoreFamilyIn(platform, 3, 7))
    {
        return 8;
    }
    return CompleteInstructionCreate(
        new CGen4CommonFunctionInstruction(opcode, executionSize, label), out, argument);
}

RETVAL CGen4CommonFunctionInstruction::Initialize(unsigned int)
{
    unsigned int sources = 0;
    switch (m_Opcode)
    {
    case GEN4_COMMONIL_OPCODE_SETIPSTACK:
        // One source is enough: the instruction writes the stack pointer and does not touch an
        // entry.
        sources = 1;
        break;
    case GEN4_COMMONIL_OPCODE_CALL:
    case GEN4_COMMONIL_OPCODE_RET:
        // Size 4 gives 10 sources, and sizes such as 8 or 16 give 5. Convert reads source 0 alone;
        // the others only record that the stack registers are in use.
        sources = GetExecutionSize() == 4 ? kIPStackSourcesSimd4x2 : kIPStackSources;
        break;
    case GEN4_COMMONIL_OPCODE_FUNC:
        // FUNC leaves before the counts are set, so it gets neither register nor immediate
        // sources.
        return AllocateOperandArrays();
    default:
        return 2;
    }
    SetNumRegSources(sources);
    SetNumImmSources(1);
    const RETVAL sizes = AllocateSizeArrays();
    if (!Succeeded(sizes))
    {
        return sizes;
    }
    for (unsigned int i = 0; i < sources; ++i)
    {
        // The sizes are written between the two allocations: the arrays that hold them must exist
        // first, and each source is one register long.
        SetSourceRegSize(i, 1);
    }
    return AllocateOperandArrays();
}

unsigned int CGen4CommonFunctionInstruction::GetLabel() const
{
    // This is the number given to the constructor. It is kept apart from immediate source 0, which
    // is what Convert_CALL uses for the jump.
    return m_Label;
}

bool CGen4CommonFunctionInstruction::IsFunctionStartInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_FUNC;
}

bool CGen4CommonFunctionInstruction::IsFunctionReturnInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_RET;
}

bool CGen4CommonFunctionInstruction::IsOutputInstruction() const
{
    // The range test relies on the four function opcodes being consecutive, with SETIPSTACK first
    // and RET last. Reordering the enumeration would change the answer.
    return m_Opcode >= GEN4_COMMONIL_OPCODE_SETIPSTACK && m_Opcode <= GEN4_COMMONIL_OPCODE_RET;
}

bool CGen4CommonFunctionInstruction::IsFunctionInstruction() const
{
    return true;
}

bool CGen4CommonFunctionInstruction::IsFunctionCallInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_CALL;
}

void CGen4CommonFunctionInstruction::PrintCFG(CText&) const {}

void CGen4CommonFunctionInstruction::Print(CRegisterSets*) const {}

void CGen4CommonFunctionInstruction::StackPointer(const CGen4CodeGeneratorContext& context,
                                                  unsigned int& reg, unsigned int& dword) const
{
    // An instruction without register sources, such as a FUNC, falls back to location 0 instead of
    // reading a missing source.
    const unsigned int location = GetNumRegSources() != 0 ? GetRegSource(0, 0) : 0;
    // The source holds a symbol-table location. The context turns it into a register and a dword
    // within it, and callers double the dword to get a word index.
    reg = context.GetPhysicalRegister(location);
    dword = context.GetPhysicalSubRegister(location);
}

RETVAL CGen4CommonFunctionInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    switch (m_Opcode)
    {
    case GEN4_COMMONIL_OPCODE_SETIPSTACK:
        return Convert_SETIPSTACK(context);
    case GEN4_COMMONIL_OPCODE_CALL:
        return Convert_CALL(context);
    case GEN4_COMMONIL_OPCODE_FUNC:
        return Convert_FUNC(context);
    case GEN4_COMMONIL_OPCODE_RET:
        return Convert_RET(context);
    default:
        return 2;
    }
}

RETVAL
CGen4CommonFunctionInstruction::Convert_SETIPSTACK(CGen4CodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    if (encoder == nullptr)
    {
        return 2;
    }
    unsigned int reg = 0;
    unsigned int dword = 0;
    StackPointer(context, reg, dword);
    // The empty stack: the dword after the pointer's own, of the location the immediate names.
    const unsigned int location = GetNumImmSources() != 0 ? GetImmSourceValue(0) : 0;
    // A general register has 32 bytes. For physical register 2, sub-register 1, this gives 64 + 4
    // + 4 = 72: the pointer occupies the dword at byte 68 and the first entry goes to byte 72.
    const unsigned int base = 32 * context.GetPhysicalRegister(location) +
                              kEntryBytes * context.GetPhysicalSubRegister(location) + kEntryBytes;

    CGen4EUInstructionEncoder_Align1& e = Start(*encoder, EU_OPCODE_MOV);
    // Only a word is written, since the pointer is read back as a word by CALL and RET.
    e.SetDst(EU_REGISTER_FILE_GRF, reg, 2 * dword, EU_REGISTER_TYPE_UW);
    e.SetSrcImmediate(0, base, EU_REGISTER_TYPE_UD);
    return context.AddInstruction(e.GetInstructionPointer());
}

RETVAL CGen4CommonFunctionInstruction::Convert_CALL(CGen4CodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    if (encoder == nullptr)
    {
        return 2;
    }
    unsigned int reg = 0;
    unsigned int dword = 0;
    StackPointer(context, reg, dword);
    const SStackPointer sp = {reg, 2 * dword};

    // mov (1) a0.7:uw SP:uw
    CGen4EUInstructionEncoder_Align1& e = Start(*encoder, EU_OPCODE_MOV);
    // The address is copied before the pointer moves, so a0.7 names the free entry. With SP at 72,
    // a0.7 becomes 72 and the next add raises SP to 76.
    e.SetDst(EU_REGISTER_FILE_ARF, kAddressRegister, kAddressSubRegister, EU_REGISTER_TYPE_UW);
    e.SetSrc(0, EU_REGISTER_FILE_GRF, sp.Reg, sp.Word, EU_REGISTER_TYPE_UW);
    RETVAL result = context.AddInstruction(e.GetInstructionPointer());
    // A failed step ends the sequence at once; instructions already added are not taken back here.
    if (!Succeeded(result))
    {
        return result;
    }
    // add (1) SP:w SP:w 4:w
    result = AddToStackPointer(context, e, sp, false, int(kEntryBytes));
    if (!Succeeded(result))
    {
        return result;
    }

    // add (1) [a0.7]:ud ip:ud 32:ud
    Start(e, EU_OPCODE_ADD);
    e.SetIndirectDst(EU_REGISTER_FILE_GRF, kAddressSubRegister, 0, EU_REGISTER_TYPE_UD);
    e.SetSrc(0, EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_UD);
    // If this add sits at byte 160, the jmpi sits at 176 and the stored address is 160 + 32 = 192,
    // the instruction after the jmpi. Anything inserted between the two needs a larger
    // kReturnOffset.
    e.SetSrcImmediate(1, kReturnOffset, EU_REGISTER_TYPE_UD);
    result = context.AddInstruction(e.GetInstructionPointer());
    if (!Succeeded(result))
    {
        return result;
    }

    // jmpi (1) ip:d ip:d L:d
    Start(e, EU_OPCODE_JMPI);
    e.SetDst(EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_D);
    e.SetSrc(0, EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_D);
    // The target is read from the immediate source and not from m_Label; without an immediate it
    // is 0.
    e.SetSrcImmediate(1, GetNumImmSources() != 0 ? GetImmSourceValue(0) : 0u, EU_REGISTER_TYPE_D);
    return context.AddInstruction(e.GetInstructionPointer());
}

RETVAL CGen4CommonFunctionInstruction::Convert_FUNC(CGen4CodeGeneratorContext& context) const
{
    // No encoder is fetched here. Whatever is emitted comes from the chosen context method.
    return RequestStackHandling(context, &CGen4CodeGeneratorContext::AddILStackOverflow,
                                &CGen4CodeGeneratorContext::AddIStackOverflow,
                                &CGen4CodeGeneratorContext::AddLStackOverflow);
}

RETVAL CGen4CommonFunctionInstruction::Convert_RET(CGen4CodeGeneratorContext& context) const
{
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    // The stream is checked up front because the underflow request runs before the first
    // AddInstruction of this method.
    if (encoder == nullptr || context.GetStream() == nullptr)
    {
        return 2;
    }
    // The underflow handling has to come before the final mov: once that writes the instruction
    // pointer, execution leaves the function.
    RETVAL result = RequestStackHandling(context, &CGen4CodeGeneratorContext::AddILStackUnderflow,
                                         &CGen4CodeGeneratorContext::AddIStackUnderflow,
                                         &CGen4CodeGeneratorContext::AddLStackUnderflow);
    if (!Succeeded(result))
    {
        return result;
    }

    unsigned int reg = 0;
    unsigned int dword = 0;
    StackPointer(context, reg, dword);
    const SStackPointer sp = {reg, 2 * dword};
    // add (1) a0.7:w SP:w -4:w, then add (1) SP:w SP:w -4:w
    result = AddToStackPointer(context, *encoder, sp, true, -int(kEntryBytes));
    if (Succeeded(result))
    {
        // The address add must come first, as both read SP. From 76 it sets a0.7 to 72 and then SP
        // to 72; in the other order a0.7 would end at 68, one entry too low.
        result = AddToStackPointer(context, *encoder, sp, false, -int(kEntryBytes));
    }
    if (!Succeeded(result))
    {
        return result;
    }

    // mov (1) ip:d [a0.7]:ud
    CGen4EUInstructionEncoder_Align1& e = Start(*encoder, EU_OPCODE_MOV);
    e.SetDst(EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_D);
    // Reads the entry just popped. Lowering the pointer did not alter the entry, so the return
    // address is still there.
    e.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, kAddressSubRegister, 0, EU_REGISTER_TYPE_UD);
    // The scalar region <0;1,0> reads the one dword that a0.7 points at.
    e.SetIndirectSrcRegion(0, 0, 1, 0);
    return context.AddInstruction(e.GetInstructionPointer());
}
} // namespace GHAL3D
