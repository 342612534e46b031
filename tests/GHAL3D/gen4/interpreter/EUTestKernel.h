// EUTestKernel.h: the interpreter tests' kernels: hand-made instruction images from the tests'
// image builder (support/eu/EUImageBuilder.h), loaded into the EU interpreter and run.
//
//   CTestKernel k(7);
//   k.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), Imm(1.5f));   // add (8) r2:f r3<8;8,1>:f 1.5:f
//   k.Op(EU_OPCODE_CMP, 8, Null(F), R(3, F), Imm(0.0f))
//       .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);  // more fields, before the next
//   CEUInterpreter eu(7);
//   ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/ExitCodeImm.h"
#include "support/eu/EUImageBuilder.h"
#include "support/eu/EUInterpreter.h"

namespace gfxtest
{
// The builder's images, loaded into the interpreter and run.
class CTestKernel : public CEUImageBuilder
{
public:
    using CEUImageBuilder::CEUImageBuilder;

    // Loads the kernel and runs it.
    EURunResult Run(CEUInterpreter& eu, unsigned int steps = CEUInterpreter::kDefaultStepLimit)
    {
        if (!eu.Load(Code()))
        {
            return EU_RUN_ERROR;
        }
        return eu.Run(steps);
    }
};

namespace eutest
{
// One row of a table-driven test: the kernel, the registers before and the check after.
struct SKernelCase
{
    const char* Name;
    std::function<void(CTestKernel&)> Build;
    std::function<void(CEUInterpreter&)> Setup;
    std::function<void(const CEUInterpreter&)> Check;
};

// Builds, sets up, runs to the end of the kernel and checks every row on the family.
template <size_t N> void RunKernelCases(unsigned int family, const SKernelCase (&cases)[N])
{
    for (const SKernelCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        CTestKernel k(family);
        c.Build(k);
        CEUInterpreter eu(family);
        c.Setup(eu);
        ASSERT_EQ(k.Run(eu), EU_RUN_END_OF_KERNEL) << eu.Error();
        c.Check(eu);
    }
}
} // namespace eutest
} // namespace gfxtest
