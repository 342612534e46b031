// CGen4CodeGeneratorContextScheduling.cpp: the code-generator context's scheduling call, which
// hands the finished kernel of the current stream to the ISA scheduler.
#include "GHAL3D/gen4/isa/scheduler/CMemStatsEn.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
RETVAL CGen4CodeGeneratorContext::LocalScheduling(const CShader* shader,
                                                  const SKernelCompilerControls& controls)
{
    RETVAL result = 1;
    const CBoundaryList* boundaries = GetBBBoundaries();
    if (ISAScheduler::CScheduler::IsSchedulingEnabled(Platform(), controls) &&
        boundaries != nullptr && boundaries->GetSize() != 0)
    {
        // Every object of the call comes from this pool and goes with it; the statistics are
        // taken before its first allocation.
        ISAScheduler::CISPoolAllocator pool;
        ISAScheduler::CMemStatsEn<> stats(pool);
        ISAScheduler::CScheduler* scheduler = nullptr;
        result = ISAScheduler::CScheduler::Create(
            pool, *this, shader != nullptr ? shader->GetInstructionCount() : 0, scheduler);
        if ((result & 1) != 0)
        {
            result = scheduler->Schedule(controls.Byte1 &
                                         SKernelCompilerControls::ANTI_DEPENDENCE_RENAMING);
        }
        ISAScheduler::CScheduler::Delete(scheduler);
    }
    ResetBBBoundaries();
    return result;
}
} // namespace GHAL3D
