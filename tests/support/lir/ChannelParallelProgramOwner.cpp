// ChannelParallelProgramOwner.cpp: the whole-function decomposition of the program owner double.
#include "support/lir/ChannelParallelProgramOwner.h"

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

using namespace GHAL3D;

namespace lirtest
{
CChannelParallelProgramOwner& CChannelParallelProgramOwner::Program(
    CShaderInstructionList* instructions, CGen4ChannelParallelShaderDecomposer* cp)
{
    m_pInstructions = instructions;
    m_pCP = cp;
    return *this;
}

CChannelParallelProgramOwner& CChannelParallelProgramOwner::Outputs(
    const std::vector<unsigned int>& outputs)
{
    for (unsigned int n : outputs)
    {
        IndexedOutput(n);
    }
    return *this;
}

RETVAL CChannelParallelProgramOwner::DecomposeNull(CGen4LIRInstructionList* list)
{
    if (m_pInstructions == nullptr || m_pCP == nullptr)
    {
        return CStageOwnerDecomposer::DecomposeNull(list);
    }
    for (unsigned int i = 0; i < m_pInstructions->GetInstructionCount(); ++i)
    {
        const RETVAL result = m_pCP->Decompose(i, m_pInstructions, list);
        if ((result & 1) == 0)
        {
            m_FailedIndex = i;
            return result;
        }
    }
    // As a stage decomposer does: a predicated or partial write reads its old value, so that
    // the channels it leaves alone keep it through SSA construction and allocation.
    for (unsigned int i = 0; i < list->GetNumInstructions(); ++i)
    {
        list->GetInstruction(i)->AddUnwrittenDestinationsAsSources();
    }
    return 1;
}
} // namespace lirtest
