// CGen4CPSampleInstruction.cpp: creation, layouts, fields, the load-buffer answer and the
// value-numbering key of the channel-parallel sampler message.
#include "GHAL3D/gen4/lir/instructions/CGen4CPSampleInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"

namespace GHAL3D
{
namespace
{
// Turns an opcode and a register size into the operand shape of one sampler message. The
// constructor only stores the opcode and execution size; Initialize then looks the shape up,
// allocates the operands and records the message-register need. The conversion code depends on
// this shape: it takes the last register source as the header and indexes the operands before it
// by position.
constexpr unsigned int kMergedLoads = 4;

// The layout and message-register need of the opcode (see the header); false without one.
bool LayoutOf(unsigned int op, unsigned int r, CGen4LIRInstruction::SOperandLayout& l,
              unsigned int& mrf)
{
    // The operands before the header, then the header of R registers.
    unsigned int operands = 0;
    l.regDestinations = 1;
    l.regDestinationSizes[0] = r;
    switch (op)
    {
    case GEN4_CPIL_OPCODE_LOAD:
    case GEN4_CPIL_OPCODE_SAMPLE_L:
    case GEN4_CPIL_OPCODE_RESINFO:
    case GEN4_CPIL_OPCODE_RESINFO_UINT:
    case GEN4_CPIL_OPCODE_RESINFO_FLOAT:
    case GEN4_CPIL_OPCODE_GEN6_LOAD:
    case GEN4_CPIL_OPCODE_GEN6_RESINFO:
        operands = 1;
        break;
    case GEN4_CPIL_OPCODE_SAMPLE_C:
    case GEN4_CPIL_OPCODE_GEN6_SAMPLE_L:
    case GEN4_CPIL_OPCODE_GEN6_SAMPLE_D:
    case GEN4_CPIL_OPCODE_GEN6_SAMPLE_C:
        operands = 2;
        break;
    case GEN4_CPIL_OPCODE_SAMPLE_G:
    case GEN4_CPIL_OPCODE_GEN6_SAMPLE_G:
        operands = 3;
        break;
    case GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8:
        operands = 2;
        // Four response registers per R, one for each channel; conversion asks the sampler for a
        // response length of 4.
        l.regDestinationSizes[0] = 4 * r;
        break;
    case GEN4_CPIL_OPCODE_LOAD_MERGED:
        l.regSources = 2;
        // One immediate per load, added to the element index in conversion. The count must also
        // fit the key's kMaxImmediates.
        l.immediates = kMergedLoads;
        l.regDestinationSizes[0] = 4 * r;
        mrf = kMergedLoads;
        // Returns before the shared tail, so the header size is not set to R here.
        return true;
    default:
        return false;
    }
    l.regSources = operands + 1;
    l.regSourceSizes[operands] = r;
    // For example, SAMPLE_G with R = 1 has 3 operands and needs 4 registers. The eight-channel
    // form spreads its coordinate over four registers, so header, coordinate and reference take 1
    // + 4 + 1 = 6.
    mrf = op == GEN4_CPIL_OPCODE_SAMPLE_C_SIMD8 ? 6 : operands + r;
    return true;
}
} // namespace

CGen4CPSampleInstruction::CGen4CPSampleInstruction(GEN4_CPIL_OPCODE opcode,
                                                   unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4CPSampleInstruction::Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode,
                                        unsigned int executionSize, unsigned int registerSize,
                                        CGen4CPSampleInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out, [=] { return new CGen4CPSampleInstruction(opcode, executionSize); },
        registerSize);
}

RETVAL CGen4CPSampleInstruction::Initialize(unsigned int registerSize)
{
    SOperandLayout layout;
    unsigned int mrf = 0;
    if (!LayoutOf(m_Opcode, registerSize, layout, mrf))
    {
        return 2;
    }
    const RETVAL result = AllocateLayout(layout);
    // The low bit marks success: 1 passes, while 2 and 8 are failures.
    if ((result & 1) != 0)
    {
        SetNumMrfRegSources(mrf);
    }
    return result;
}

bool CGen4CPSampleInstruction::IsCPLoadBufferInstruction() const
{
    // The merged load answers false here.
    return m_Opcode == GEN4_CPIL_OPCODE_LOAD || m_Opcode == GEN4_CPIL_OPCODE_GEN6_LOAD;
}
} // namespace GHAL3D
