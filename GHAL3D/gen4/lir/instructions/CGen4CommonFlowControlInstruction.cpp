// CGen4CommonFlowControlInstruction.cpp: creation, operand layout, predicates and EU conversion
// of the structured flow-control instructions.
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFlowControlInstruction.h"

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Used where a conversion does not name the instruction pointer: both operands of the endif that
// are registers, and all three operands of the do.
constexpr unsigned int kNullRegister = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
constexpr unsigned int kInstructionPointer = EU_ARCHITECTURE_REGISTER_TYPE_IP;
// Jumps out of a loop are emitted for all sixteen channels whatever the instruction's size.
constexpr unsigned int kJumpOutChannels = 16;

// The operands of each opcode: flag sources and immediate sources; false for an opcode the
// class does not make.
bool OperandCounts(GEN4_COMMONIL_OPCODE opcode, unsigned int& flags, unsigned int& immediates)
{
    // Both counts are cleared first, so a case sets only what its opcode has. ELSE, ENDIF and LOOP
    // leave them at 0 and 0, which Initialize takes as an instruction without operands.
    flags = 0;
    immediates = 0;
    switch (opcode)
    {
    case GEN4_COMMONIL_OPCODE_IF_F:
        flags = 1;
        return true;
    case GEN4_COMMONIL_OPCODE_ELSE:
    case GEN4_COMMONIL_OPCODE_ENDIF:
    case GEN4_COMMONIL_OPCODE_LOOP:
        return true;
    case GEN4_COMMONIL_OPCODE_ENDLOOP:
    case GEN4_COMMONIL_OPCODE_CONTINUE:
    case GEN4_COMMONIL_OPCODE_BREAK:
        immediates = 1;
        return true;
    // For BREAK_F the result is flags = 1 and immediates = 1: flag source 0 supplies the predicate
    // and immediate source 0 the label.
    case GEN4_COMMONIL_OPCODE_CONTINUE_F:
    case GEN4_COMMONIL_OPCODE_BREAK_F:
    case GEN4_COMMONIL_OPCODE_ENDLOOP_F:
        flags = 1;
        immediates = 1;
        return true;
    default:
        // A false makes Initialize return 2 before it sets a count or allocates.
        return false;
    }
}
} // namespace

unsigned int CGen4LIRFlowControlInstruction::GetNumDestinationLabels() const
{
    return 0;
}

RETVAL CGen4CommonFlowControlInstruction::Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode,
                                                 unsigned int executionSize, unsigned int argument,
                                                 CGen4CommonFlowControlInstruction*& out)
{
    // The family check below returns without touching out again, so this assignment is what leaves
    // it null when 8 comes back.
    out = nullptr;
    if (!IsCoreFamilyIn(platform, 3, 7))
    {
        return 8;
    }
    // The constructor only records the opcode and the size. An opcode without an operand layout is
    // not noticed here but by Initialize.
    return CompleteInstructionCreate(new CGen4CommonFlowControlInstruction(opcode, executionSize),
                                     out, argument);
}

// The layout follows from the opcode alone; the argument has no name because nothing in it is
// read.
RETVAL CGen4CommonFlowControlInstruction::Initialize(unsigned int)
{
    unsigned int flags = 0;
    unsigned int immediates = 0;
    if (!OperandCounts(m_Opcode, flags, immediates))
    {
        return 2;
    }
    // The size arrays are allocated only when there is at least one source to describe, and after
    // the counts are set. The operand arrays are allocated on both paths.
    if (flags != 0 || immediates != 0)
    {
        SetNumFlagSources(flags);
        SetNumImmSources(immediates);
        const RETVAL sizes = AllocateSizeArrays();
        // Bit 0 of a RETVAL marks success: 1 passes, while 2 and 8 have the bit clear and go back
        // to the caller unchanged.
        if ((sizes & 1) == 0)
        {
            return sizes;
        }
    }
    return AllocateOperandArrays();
}

bool CGen4CommonFlowControlInstruction::IsFlowControlInstruction() const
{
    return true;
}

bool CGen4CommonFlowControlInstruction::IsIfStartInstruction() const
{
    // The flag form is the only opcode of this class that opens a conditional block, so there is
    // no second opcode to compare with.
    return m_Opcode == GEN4_COMMONIL_OPCODE_IF_F;
}

bool CGen4CommonFlowControlInstruction::IsElseInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_ELSE;
}

bool CGen4CommonFlowControlInstruction::IsIfEndInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_ENDIF;
}

bool CGen4CommonFlowControlInstruction::IsLoopStartInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_LOOP;
}

bool CGen4CommonFlowControlInstruction::IsLoopEndInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_ENDLOOP || m_Opcode == GEN4_COMMONIL_OPCODE_ENDLOOP_F;
}

bool CGen4CommonFlowControlInstruction::IsBreakInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_BREAK || m_Opcode == GEN4_COMMONIL_OPCODE_BREAK_F;
}

bool CGen4CommonFlowControlInstruction::IsContinueInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_CONTINUE || m_Opcode == GEN4_COMMONIL_OPCODE_CONTINUE_F;
}

bool CGen4CommonFlowControlInstruction::IsCaseInstruction() const
{
    return false;
}

void CGen4CommonFlowControlInstruction::PrintCFG(CText&) const {}

void CGen4CommonFlowControlInstruction::Print(CRegisterSets*) const {}

unsigned int CGen4CommonFlowControlInstruction::Label() const
{
    // The check keeps IF_F, ELSE, ENDIF and LOOP, which have no immediate source, from reading
    // one. It matters because the Convert_ methods can be called directly: Convert_BREAK on an
    // ELSE emits a break with target 0.
    return GetNumImmSources() != 0 ? GetImmSourceValue(0) : 0;
}

RETVAL CGen4CommonFlowControlInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    // The cases must match those of OperandCounts. An opcode added there but not here could be
    // created, yet would convert to 2 with nothing emitted.
    switch (m_Opcode)
    {
    case GEN4_COMMONIL_OPCODE_IF_F:
        return Convert_IF_F(context);
    case GEN4_COMMONIL_OPCODE_ELSE:
        return Convert_ELSE(context);
    case GEN4_COMMONIL_OPCODE_ENDIF:
        return Convert_ENDIF(context);
    case GEN4_COMMONIL_OPCODE_LOOP:
        return Convert_LOOP(context);
    case GEN4_COMMONIL_OPCODE_ENDLOOP:
        return Convert_ENDLOOP(context);
    case GEN4_COMMONIL_OPCODE_ENDLOOP_F:
        return Convert_ENDLOOP_F(context);
    case GEN4_COMMONIL_OPCODE_BREAK:
        return Convert_BREAK(context);
    case GEN4_COMMONIL_OPCODE_BREAK_F:
        return Convert_BREAK_F(context);
    case GEN4_COMMONIL_OPCODE_CONTINUE:
        return Convert_CONTINUE(context);
    case GEN4_COMMONIL_OPCODE_CONTINUE_F:
        return Convert_CONTINUE_F(context);
    default:
        return 2;
    }
}

// <opcode> (channels) reg:d reg:d<0;1,0> imm:d target, on the Align1 encoder; reg is the
// instruction pointer for the jumps and null for endif.
RETVAL CGen4CommonFlowControlInstruction::ConvertAlign1(CGen4CodeGeneratorContext& context,
                                                        unsigned int euOpcode,
                                                        unsigned int channels, unsigned int reg,
                                                        unsigned int target) const
{
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    if (encoder == nullptr)
    {
        return 2;
    }
    // Init comes before the setters, so whatever is not set below, such as predicate and mask
    // control, keeps the encoder's initial value.
    encoder->Init();
    encoder->SetOpCode(static_cast<EU_OPCODE>(euOpcode));
    encoder->SetExecutionSize(channels);
    // Destination and source 0 name the same register, so with the instruction pointer the
    // operands read as ip = ip + target.
    encoder->SetDst(EU_REGISTER_FILE_ARF, reg, 0, EU_REGISTER_TYPE_D);
    encoder->SetSrc(0, EU_REGISTER_FILE_ARF, reg, 0, EU_REGISTER_TYPE_D);
    // Replaces the region the encoder picks for the execution size. With <0;1,0> all channels read
    // the same element, so a 16-channel jump still takes a single instruction pointer value.
    encoder->SetSrcRegion(0, 0, 1, 0);
    encoder->SetSrcImmediate(1, target, EU_REGISTER_TYPE_D);
    return context.AddInstruction(encoder->GetInstructionPointer());
}

// <opcode> (E) ip:d ip:d imm:d target on the Align16 encoder, predicated on flag source 0.
RETVAL CGen4CommonFlowControlInstruction::ConvertAlign16Predicated(
    CGen4CodeGeneratorContext& context, unsigned int euOpcode, unsigned int target) const
{
    CGen4EUInstructionEncoder_Align16* encoder = context.Align16Encoder();
    if (encoder == nullptr)
    {
        return 2;
    }
    encoder->Init();
    encoder->SetOpCode(static_cast<EU_OPCODE>(euOpcode));
    // The predicated jumps keep the instruction's own size, unlike the plain BREAK and CONTINUE,
    // which use kJumpOutChannels.
    encoder->SetExecutionSize(GetExecutionSize());

    // The flag register and the channel it is tested in: all four selectors on one channel c
    // test that channel alone (replicate c), anything else tests every channel.
    unsigned int flag = 0;
    EU_PREDICATE_CONTROL_ALIGN16 predicate = EU_PREDICATE_CONTROL_ALIGN16_NORMAL;
    // Without a flag source the instruction still comes out predicated, with NORMAL control on
    // flag 0, because the setters below run in either case.
    if (GetNumFlagSources() != 0)
    {
        flag = GetFlagSource(0);
        const SShaderSwizzle swizzle = GetFlagSourceSwizzle(0);
        if (swizzle.IsReplicate())
        {
            // The addition needs the four replicate values to be consecutive in channel order.
            // Four selectors of 1 give REPLICATE_X + 1; the selectors 0, 1, 2, 3 fail IsReplicate
            // and leave NORMAL in place.
            predicate = static_cast<EU_PREDICATE_CONTROL_ALIGN16>(
                EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_X + unsigned(swizzle[0]));
        }
    }
    encoder->SetPredicateControl(predicate);
    encoder->SetFlagRegisterNumber(flag); // f0.0 for anything but 0 and 1
    // The inversion is applied only on this path, so SetPredicateInverse has no effect on an
    // opcode that goes through ConvertAlign1 or Convert_LOOP.
    encoder->SetPredicateInverse(m_PredicateInverse);

    encoder->SetDst(EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_D);
    encoder->SetSrc(0, EU_REGISTER_FILE_ARF, kInstructionPointer, 0, EU_REGISTER_TYPE_D);
    encoder->SetSrcRegion(0, 0);
    encoder->SetSrcImmediate(1, target, EU_REGISTER_TYPE_D);
    return context.AddInstruction(encoder->GetInstructionPointer());
}

RETVAL CGen4CommonFlowControlInstruction::Convert_IF_F(CGen4CodeGeneratorContext& context) const
{
    // IF_F has no immediate source to take a label from, so its target is the constant 0.
    return ConvertAlign16Predicated(context, EU_OPCODE_IF, 0);
}

RETVAL CGen4CommonFlowControlInstruction::Convert_ELSE(CGen4CodeGeneratorContext& context) const
{
    return ConvertAlign1(context, EU_OPCODE_ELSE, GetExecutionSize(), kInstructionPointer, 0);
}

RETVAL CGen4CommonFlowControlInstruction::Convert_ENDIF(CGen4CodeGeneratorContext& context) const
{
    // The null register takes the place of the instruction pointer here, and the immediate is 0
    // because ENDIF carries no label.
    return ConvertAlign1(context, EU_OPCODE_ENDIF, GetExecutionSize(), kNullRegister, 0);
}

RETVAL CGen4CommonFlowControlInstruction::Convert_LOOP(CGen4CodeGeneratorContext& context) const
{
    // The do is built here because ConvertAlign1 would force the <0;1,0> region on source 0 and
    // make source 1 an immediate; the do needs neither.
    CGen4EUInstructionEncoder_Align1* encoder = context.Align1Encoder();
    if (encoder == nullptr)
    {
        return 2;
    }
    encoder->Init();
    encoder->SetOpCode(EU_OPCODE_DO);
    encoder->SetExecutionSize(GetExecutionSize());
    encoder->SetDst(EU_REGISTER_FILE_ARF, kNullRegister, 0, EU_REGISTER_TYPE_D);
    // Both sources keep the region the encoder picks for the execution size.
    encoder->SetSrc(0, EU_REGISTER_FILE_ARF, kNullRegister, 0, EU_REGISTER_TYPE_D);
    encoder->SetSrc(1, EU_REGISTER_FILE_ARF, kNullRegister, 0, EU_REGISTER_TYPE_D);
    return context.AddInstruction(encoder->GetInstructionPointer());
}

RETVAL CGen4CommonFlowControlInstruction::Convert_ENDLOOP(CGen4CodeGeneratorContext& context) const
{
    // The label comes from immediate source 0 and is passed on as a plain number; no distance is
    // computed during conversion.
    return ConvertAlign1(context, EU_OPCODE_WHILE, GetExecutionSize(), kInstructionPointer,
                         Label());
}

RETVAL
CGen4CommonFlowControlInstruction::Convert_ENDLOOP_F(CGen4CodeGeneratorContext& context) const
{
    return ConvertAlign16Predicated(context, EU_OPCODE_WHILE, Label());
}

RETVAL CGen4CommonFlowControlInstruction::Convert_BREAK(CGen4CodeGeneratorContext& context) const
{
    // An instruction of size 8 therefore gives break (16) here but break (8) through
    // Convert_BREAK_F.
    return ConvertAlign1(context, EU_OPCODE_BREAK, kJumpOutChannels, kInstructionPointer, Label());
}

RETVAL CGen4CommonFlowControlInstruction::Convert_BREAK_F(CGen4CodeGeneratorContext& context) const
{
    return ConvertAlign16Predicated(context, EU_OPCODE_BREAK, Label());
}

RETVAL
CGen4CommonFlowControlInstruction::Convert_CONTINUE(CGen4CodeGeneratorContext& context) const
{
    // Same operands as the break, channel count included; only the EU opcode and the label's
    // meaning differ.
    return ConvertAlign1(context, EU_OPCODE_CONT, kJumpOutChannels, kInstructionPointer, Label());
}

RETVAL
CGen4CommonFlowControlInstruction::Convert_CONTINUE_F(CGen4CodeGeneratorContext& context) const
{
    return ConvertAlign16Predicated(context, EU_OPCODE_CONT, Label());
}
} // namespace GHAL3D
