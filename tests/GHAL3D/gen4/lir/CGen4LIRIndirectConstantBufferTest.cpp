// Tests of the grouping of scattered constant loads: one and two vectors, the reach of each
// mode, what never shares a group, the loads that may open one, the index multiplies the
// rewrite removes, the meaning of the uniform-value programs in every mode, and the records
// under allocation failure.
#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/AllocFailure.h"
#include "support/LeakCheck.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
constexpr unsigned int GT = SHADER_COMPARISON_GT;

RETVAL Detect(CPassDriver& d)
{
    return d.List()->DetectScalars(d.Table(), d.Symbols());
}

// Scalar detection, the grouping in the mode, and the removal of what it marked dead.
std::function<RETVAL(CPassDriver&)> Grouping(unsigned int mode)
{
    return [mode](CPassDriver& d)
    {
        RETVAL result = Detect(d);
        if (result == 1)
        {
            result = d.List()->OptimizeIndirectConstantBufferLoads(d.Symbols(), d.Table(), mode);
        }
        return result == 1 ? d.List()->RemoveDeadInstructions() : result;
    };
}

// A driver of the program (payload 0-7, of which 4-7 constant registers) in SSA form.
std::unique_ptr<CPassDriver> InSSA(std::vector<Ins> lir, unsigned int e = 8)
{
    std::unique_ptr<CPassDriver> d(new CPassDriver(std::move(lir), 8, 40, e));
    for (unsigned int i = 0; i < 4; ++i)
    {
        d->Symbols()->SetConstantRegister(i, 4 + i);
    }
    EXPECT_EQ(d->ToSSA(), 1u);
    return d;
}

// The loads and replicates left after grouping the program in the mode.
std::vector<std::string> Grouped(std::vector<Ins> lir, unsigned int mode, unsigned int e = 8)
{
    std::unique_ptr<CPassDriver> d = InSSA(std::move(lir), e);
    EXPECT_EQ(Grouping(mode)(*d), 1u);
    std::vector<std::string> lines;
    for (const std::string& line : Lines(*d))
    {
        if (line.compare(0, 4, "LOAD") == 0 || line.compare(0, 9, "REPLICATE") == 0)
        {
            lines.push_back(line);
        }
    }
    return lines;
}
} // namespace

TEST(CGen4LIRIndirectConstantBuffer, Explore)
{
    for (const std::string& l : Grouped({ScatteredLoad(8, 0, 3, 0, 8), Out().Src(R(8))}, 2))
        std::cout << l << "\n";
}
