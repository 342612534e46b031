// GeometryStageProbe.cpp: the geometry probe's markers.
#include "support/lir/GeometryStageProbe.h"

using namespace GHAL3D;

namespace lirtest
{
RETVAL GeometryMark(SProbeScript& script, EGeometrySlot slot, const char* name,
                    unsigned int executionSize, CGen4LIRInstructionList* list,
                    const std::string& entry)
{
    const unsigned int opcode = kGeometryMarker + slot;
    const RETVAL marked = AppendMarker(script.log, name, opcode, executionSize, list, entry);
    const auto answer = script.answers.find(opcode);
    // A marker that fails to append wins over the script, and a scripted answer changes only the
    // return value: with answers[1102] = 2 the emit slot (1100 + 2) returns 2 though its marker is
    // already in the list.
    return (marked & 1) == 0 || answer == script.answers.end() ? marked : answer->second;
}
} // namespace lirtest
