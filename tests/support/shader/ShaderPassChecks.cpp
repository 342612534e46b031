// ShaderPassChecks.cpp: behaviour and allocation-failure checks of an optimiser pass.
#include "support/shader/ShaderPassChecks.h"

#include <gtest/gtest.h>

namespace gfxtest
{
using namespace GHAL3D;

void ExpectProgramsBehaveAsBefore(const std::vector<ir::Program>& programs, const FPassRun& pass,
                                  const std::vector<CShaderEvaluator>& inputs,
                                  const FInputsAfter& after)
{
    for (size_t p = 0; p < programs.size(); ++p)
    {
        SSplitShader s(programs[p]);
        // The pass changes the shader in place, so both its behaviour and its listing have to be
        // recorded before the pass runs.
        const std::vector<SEvalResult> before = RunAll(s.shader(), inputs);
        const Lines listing = s.Function(0);
        // A pass that doesn't return 1 ends the whole check here, leaving later programs untried.
        // The expectations below let the loop go on.
        ASSERT_EQ(pass(s), 1u) << "program " << p;
        EXPECT_NE(s.Function(0), listing) << "program " << p << " does not exercise the pass";
        EXPECT_TRUE(SameBehaviour(before, RunAll(s.shader(), after ? after(s.shader()) : inputs)))
            << "program " << p;
    }
}

void ExpectPassFailsCleanly(const ir::Program& program, const FPassRun& pass)
{
    bool changed = false;
    const uint64_t failures = ExpectCleanFailures(
        program, EPrepared::Split,
        [&](SSplitShader& s)
        {
            // The list is compared by address, so a pass counts as having changed the function
            // only when it installs a new list.
            const CShaderInstructionList* main = s.function(0)->GetInstructionList();
            const RETVAL result = pass(s);
            changed = changed || (result == 1 && s.function(0)->GetInstructionList() != main);
            return result;
        });
    // With no failures walked, the pass would have made no allocation and the walk would have
    // tested nothing.
    EXPECT_GT(failures, 0u);
    EXPECT_TRUE(changed) << "no complete run changed the main function";
}
} // namespace gfxtest
