// CGen4CSSampleInstruction.cpp: creation, layouts and fields of the channel-serial sampler
// message.
#include "GHAL3D/gen4/lir/instructions/CGen4CSSampleInstruction.h"

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
bool In(unsigned int op, unsigned int first, unsigned int last)
{
    return op >= first && op <= last;
}

// The shape of one opcode: the operands before the header, the immediates, whether registers
// per channel is 2 (else the operand size), whether the destination has the fifth kill-pixel
// part, and the message-register need (0: every source register).
struct SShape
{
    unsigned int operands;
    unsigned int immediates;
    bool twoPerChannel;
    bool killPixel;
    unsigned int mrf;
};

// Operand counts leave out the header, which Initialize adds as the last register source. They
// must agree with the headerSource the matching converter computes, because that index is where
// the header is read. The shape is cleared first, so an opcode without a layout returns false with
// all counts zero.
bool ShapeOf(unsigned int op, SShape& s)
{
    s = SShape{0, 0, false, false, 0};
    if (In(op, 100, 102))
    {
        s = SShape{op - 99, 1, true, false, 9};
    }
    else if (In(op, 107, 109))
    {
        s.operands = op - 106;
    }
    else if (In(op, 110, 112) || In(op, 115, 117) || In(op, 118, 120))
    {
        const unsigned int first = In(op, 110, 112) ? 110 : In(op, 115, 117) ? 115 : 118;
        // The count is op - first + 2: one to three coordinates and one more operand, so 110 has 2
        // operands and 117 has 4. The need of 9 equals the message length the converters of these
        // opcodes send.
        s = SShape{op - first + 2, 0, true, false, 9};
    }
    else if (op == 113 || op == 114)
    {
        s.operands = 3 * (op - 111);
    }
    else if (In(op, 121, 125))
    {
        // 121 and 122 give 3 and 4 operands, 123 to 125 give 3 to 5; the need of 6 is the header
        // and five one-register slots.
        s = SShape{(op <= 122 ? op - 120 : op - 122) + 2, 0, false, false, 6};
    }
    else if (In(op, 126, 128) || In(op, 149, 151))
    {
        s.operands = op - (op <= 128 ? 125 : 148);
        s.killPixel = true;
    }
    else if (In(op, 129, 131))
    {
        s = SShape{op - 127, 0, true, false, 9};
    }
    else if (op == 132)
    {
        s = SShape{1, 0, true, false, 0};
    }
    else if (In(op, 133, 135))
    {
        s = SShape{op - 132, 1, true, false, 9};
    }
    else if (op == 136)
    {
        s = SShape{0, 2, true, false, 9};
    }
    else if (In(op, 137, 139))
    {
        s = SShape{1, 0, true, false, 5};
    }
    else if (op == 140)
    {
        s.operands = 4;
    }
    else if (op == 141 || op == 157)
    {
        s.operands = 1;
    }
    else if (In(op, 142, 145))
    {
        s.operands = op - 141;
    }
    else if (In(op, 146, 148))
    {
        s.operands = 2 * (op - 143);
    }
    else if (In(op, 152, 154))
    {
        s.operands = 5;
    }
    else if (op == 155 || op == 156)
    {
        s.operands = 6;
    }
    else
    {
        return false;
    }
    return true;
}
} // namespace

CGen4CSSampleInstruction::CGen4CSSampleInstruction(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                                                   unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE, executionSize), m_Opcode(opcode),
      m_Platform(platform)
{
}

RETVAL CGen4CSSampleInstruction::Create(PLATFORM platform, GEN4_CSIL_OPCODE opcode,
                                        unsigned int executionSize, unsigned int size,
                                        CGen4CSSampleInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 7, out,
        [=] { return new CGen4CSSampleInstruction(platform, opcode, executionSize); }, size);
}

RETVAL CGen4CSSampleInstruction::Initialize(unsigned int size)
{
    SShape shape;
    // The header takes one more layout entry, so the bound is tested on operands + 1 before the
    // size array is written; 148 is the largest, with 10 operands and 11 entries.
    if (!ShapeOf(m_Opcode, shape) || shape.operands + 1 > kMaxLayoutOperands)
    {
        return 2;
    }
    m_RegistersPerChannel = shape.twoPerChannel ? 2 : size;
    SOperandLayout layout;
    layout.regSources = shape.operands + 1;
    for (unsigned int i = 0; i < shape.operands; ++i)
    {
        layout.regSourceSizes[i] = size;
    }
    layout.regSourceSizes[shape.operands] = 1;
    layout.immediates = shape.immediates;
    layout.regDestinations = 1;
    // Opcode 107 at size 2 gets 4 * 2 = 8 registers and 126 at size 1 gets 5 * 1 = 5; opcode 115
    // gets 8 even at size 1, as its registers per channel stay 2.
    layout.regDestinationSizes[0] = (shape.killPixel ? 5 : 4) * m_RegistersPerChannel;
    const RETVAL result = AllocateLayout(layout);
    if ((result & 1) != 0)
    {
        // Where the shape gives no number, the need is the raw sources without the flags: 143 at
        // size 2 has 2 * 2 + 1 = 5.
        SetNumMrfRegSources(shape.mrf != 0 ? shape.mrf : GetNumRawSources() - GetNumFlagSources());
    }
    return result;
}

bool CGen4CSSampleInstruction::IsSampleInstruction() const
{
    return true;
}
} // namespace GHAL3D
