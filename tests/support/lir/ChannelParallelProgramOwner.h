// ChannelParallelProgramOwner.h: lirtest::CChannelParallelProgramOwner, the stage owner double
// (CStageOwnerDecomposer) grown with the whole-function step of a vertex stage for the end-to-end
// tests and benchmarks of the channel-parallel decomposer: the kernel function list's
// DecomposeNull decomposes every instruction of an IR list through the channel-parallel
// decomposer's dispatch (then, as a stage decomposer does, every predicated or partial write
// reads its old value), and the outputs the test names are declared indexed, so that their
// stores are scratch writes the LIR evaluator records and reads back after allocation.
//
//   lirtest::CChannelParallelProgramOwner owner;
//   owner.Program(instructions, cp).Outputs({0, 1});   // before the binder is made
//   ... CGen4KernelFunctionList::Create(platform, nullptr, controls, &owner, list) ...
//
// The instruction list and the decomposer are not referenced: keep them alive while the owner
// decomposes. Without a program DecomposeNull keeps the scripted decomposer's answer.
#pragma once

#include <vector>

#include "support/lir/StageOwnerDecomposer.h"

namespace GHAL3D
{
class CShaderInstructionList;
} // namespace GHAL3D

namespace lirtest
{
class CChannelParallelProgramOwner : public CStageOwnerDecomposer
{
public:
    using CStageOwnerDecomposer::CStageOwnerDecomposer;

    CChannelParallelProgramOwner& Program(GHAL3D::CShaderInstructionList* instructions,
                                          GHAL3D::CGen4ChannelParallelShaderDecomposer* cp);
    // Output registers kept in scratch (their stores are the program's observable writes).
    CChannelParallelProgramOwner& Outputs(const std::vector<unsigned int>& outputs);
    // The first failing dispatch result and its instruction index, or 1.
    GHAL3D::RETVAL DecomposeNull(GHAL3D::CGen4LIRInstructionList* list) override;
    unsigned int FailedIndex() const { return m_FailedIndex; }

private:
    GHAL3D::CShaderInstructionList* m_pInstructions = nullptr;
    GHAL3D::CGen4ChannelParallelShaderDecomposer* m_pCP = nullptr;
    unsigned int m_FailedIndex = 0;
};
} // namespace lirtest
