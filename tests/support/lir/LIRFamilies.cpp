// LIRFamilies.cpp: the family table of the LIR builder and dump. Each instruction family
// adds its row here when its class exists.
#include "support/lir/LIRFamilies.h"

#include "support/lir/LIRALUFamilies.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDataMovementFamily.h"
#include "support/lir/LIRSampleComparisonFamilies.h"
#include "support/lir/LIRSplitJoinFamilies.h"
#include "support/lir/LIRStageFamilies.h"

#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"

namespace lirtest
{
namespace
{
// The geometry ALU opcodes 3-16 by name.
const char* GSALUName(const GHAL3D::CGen4LIRInstruction& in)
{
    static const char* const kNames[] = {
        "READ_STREAM_BUFFER_INDEX",
        "WRITE_STREAM_BUFFER_INDEX",
        "READ_STREAM_OUTPUT_STATISTICS",
        "WRITE_STREAM_OUTPUT_STATISTICS",
        "READ_PRIMITIVE_ID",
        "WRITE_PRIMITIVE_ID",
        "FLAGTOREG",
        "MOV_IMM",
        "OR_IMM",
        "AND_IMM",
        "MOV",
        "CMPN_GE_IMM",
        "PREDICATED_ADD_IMM",
        "ADD_IMM_OVERFLOW",
    };
    const unsigned int op = static_cast<const GHAL3D::CGen4GSALUInstruction&>(in).GetOpcode();
    const unsigned int first = GHAL3D::GEN4_GSIL_READ_STREAM_BUFFER_INDEX;
    return op >= first && op - first < sizeof(kNames) / sizeof(kNames[0]) ? kNames[op - first]
                                                                          : nullptr;
}

// The rows, then the end row (no description). A row reads, for example:
//   {GHAL3D::GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, "common data movement",
//    MakeDataMovement, DataMovementName, DataMovementOpcode, nullptr},
// or names a row defined with its family's makers (the rows they copy are constant-initialised,
// so the copies are made before any test runs).
const SFamily kFamilies[] = {
    kDataMovementFamily,
    kFlowControlFamily,
    kFunctionFamily,
    kInitFamily,
    kLabelFamily,
    kPhiFamily,
    kSplitFamily,
    kJoinFamily,
    kCPALUFamily,
    kCSALUFamily,
    kCSALU2Family,
    kCPComparisonFamily,
    kCSComparisonFamily,
    kCPSampleFamily,
    kCSSampleFamily,
    kVSALUFamily,
    kVSWriteURBFamily,
    kPSALUFamily,
    kPSWriteRTFamily,
    {kGSALUFamily.kind, kGSALUFamily.description, kGSALUFamily.Make, GSALUName, kGSALUFamily.Opcode,
     kGSALUFamily.Modifiers},
    kGSDataContainerFamily,
    kGSURBFamily,
    kGSSvbWriteFamily,
    {static_cast<GHAL3D::GEN4_LIR_INSTRUCTION_TYPE>(0xFFFFFFFFu), nullptr, nullptr, nullptr,
     nullptr, nullptr},
};
} // namespace

const SFamily* FindFamily(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind)
{
    for (const SFamily& family : kFamilies)
    {
        if (family.description != nullptr && family.kind == kind)
        {
            return &family;
        }
    }
    return nullptr;
}
} // namespace lirtest
