// SchedulerDumps.cpp: the scheduler's debug dump hooks (the timing line per block, the kernel
// summary and the per-block graph file), called when words 0 and 1 of g_ISControls ask for
// them. No dump writer is part of this build: the hooks write nothing, and scheduling never
// depends on them.
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"

namespace GHAL3D
{
namespace ISAScheduler
{
void CScheduler::DumpTiming() const {}

void CScheduler::DumpSummary() const {}

void CDependenceDAG::DumpKernel(const CScheduler&) const {}
} // namespace ISAScheduler
} // namespace GHAL3D
