// CDependenceDAGAntiDependencies.cpp: the anti-dependence renaming hook of list scheduling.
//
// List scheduling calls OptimizeAntiDependencies when the graph's renaming switch is on. No
// renaming pass is part of this build: it removes nothing and renames no register, so the
// instruction images stay as they are and list scheduling goes on as without the switch.
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"

namespace GHAL3D
{
namespace ISAScheduler
{
bool CDependenceDAG::OptimizeAntiDependencies()
{
    return false;
}
} // namespace ISAScheduler
} // namespace GHAL3D
