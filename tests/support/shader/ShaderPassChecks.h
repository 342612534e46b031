// ShaderPassChecks.h: the two checks every optimiser pass runs over its table of programs: the
// programs behave as before the pass, and the pass fails cleanly at every allocation.
//
//   ExpectProgramsBehaveAsBefore(Programs(), [](SSplitShader& s) { return Pass(s); },
//                                StandardInputs());
//   ExpectPassFailsCleanly(Programs()[1], [](SSplitShader& s) { return Pass(s); });
#pragma once

#include <functional>
#include <vector>

#include "support/shader/ShaderPassFixture.h"

namespace gfxtest
{
using FPassRun = std::function<GHAL3D::RETVAL(SSplitShader&)>;
// The inputs to run a shader with after the pass (when the pass leaves the shader needing
// more of them, such as constant registers it filled).
using FInputsAfter = std::function<std::vector<CShaderEvaluator>(const GHAL3D::CShader*)>;

// Each program, split afresh, is changed by the pass (the listing of its main function
// differs) and does what it did before on `inputs` (after the pass on `after(shader)` when
// given).
void ExpectProgramsBehaveAsBefore(const std::vector<ir::Program>& programs, const FPassRun& pass,
                                  const std::vector<CShaderEvaluator>& inputs,
                                  const FInputsAfter& after = nullptr);

// The allocation-failure walk of the pass over the program (ExpectCleanFailures on a split
// shader), in which at least one complete run replaced the main function's list.
void ExpectPassFailsCleanly(const ir::Program& program, const FPassRun& pass);
} // namespace gfxtest
