// LIRDataMovementFamily.cpp: making, naming and marking data-movement instructions for the
// LIR builder and dump.
#include "support/lir/LIRDataMovementFamily.h"

#include <cstdio>
#include <string>

#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRFamilies.h"
#include "support/lir/LIRFamilyHelpers.h"

using GHAL3D::CGen4CommonDataMovementInstruction;
using GHAL3D::GEN4_COMMONIL_OPCODE;

namespace lirtest
{
namespace
{
// Indexed directly by opcode value, so the order must follow the opcode numbering: a name inserted
// or moved here would rename every opcode after it in the dump. The table's length is also the
// bound that DataMovementOpcodeName checks.
const char* const kNames[] = {
    "LOADSCATTEREDCONSTANT_I",
    "LOADSCATTEREDCONSTANT",
    "LOADDUALCONSTANT_I",
    "LOADDUALCONSTANT",
    "LOADBLOCKCONSTANT_I",
    "LOADBLOCKCONSTANT",
    "READSCATTEREDSCRATCHREG_FILL_I",
    "READSCATTEREDSCRATCHREG",
    "READDUALSCRATCHREG_I",
    "READDUALSCRATCHREG",
    "READBLOCKSCRATCHREG_FILL_I",
    "READBLOCKSCRATCHREG_I",
    "READBLOCKSCRATCHREG",
    "WRITESCATTEREDSCRATCHREG",
    "WRITEDUALSCRATCHREG_I",
    "WRITEDUALSCRATCHREG",
    "WRITEBLOCKSCRATCHREG_SPILL_I",
    "WRITEBLOCKSCRATCHREG_I",
    "WRITEBLOCKSCRATCHREG",
    "COPYREG",
    "COPYFLAG",
    "FLAGTOREG",
    "REGTOFLAG",
    "IRAMP_I",
    "REPLICATECOMPONENT",
    "REPLICATEVECTOR",
    "LOADINDIRECTINPUT",
    "LOOKUPTABLE",
};

// Works out the three layout numbers from the operands a test describes, so that the test does not
// state them twice. The size of register destination 0 is the starting value of `a`, and the
// switch replaces it for the opcodes whose layout follows from something else.
GHAL3D::RETVAL MakeDataMovement(PLATFORM platform, const Ins& d, GHAL3D::CGen4LIRInstruction*& out)
{
    unsigned int a = OperandSize(d.regDestinations, 0);
    unsigned int b = 0;
    unsigned int c = 0;
    switch (d.opcode)
    {
    case GHAL3D::GEN4_COMMONIL_OPCODE_REGTOFLAG:
        // The registers of this move are on the source side, so the destination size taken above
        // does not describe it.
        a = OperandSize(d.regSources, 0);
        break;
    case GHAL3D::GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG:
    case GHAL3D::GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG:
        // In code of other widths the data is register source 2: a description whose source 2 has
        // two registers gives a = 2.
        a = d.executionSize == 4 ? 1 : OperandSize(d.regSources, 2);
        break;
    case GHAL3D::GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I:
    case GHAL3D::GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I:
    case GHAL3D::GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I:
    case GHAL3D::GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG:
        a = OperandSize(d.regSources, 1);
        break;
    case GHAL3D::GEN4_COMMONIL_OPCODE_LOOKUPTABLE:
        a = 1;
        b = static_cast<unsigned int>(d.regSources.size());
        c = OperandSize(d.regDestinations, 0);
        break;
    case GHAL3D::GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT:
        a = OperandSize(d.regSources, 2);
        // The size test comes first because size() - 3 is unsigned and would wrap with fewer than
        // three sources. With five sources of which source 1 has 4 registers and source 2 has 2,
        // the results are a = 2, b = 2 and c = 4 / 2 = 2.
        b = d.regSources.size() > 3 ? static_cast<unsigned int>(d.regSources.size() - 3) : 0;
        // An empty source 2 makes `a` zero, and the test keeps that from becoming a division by
        // zero.
        c = a != 0 ? OperandSize(d.regSources, 1) / a : 0;
        break;
    default:
        break;
    }
    CGen4CommonDataMovementInstruction* instruction = nullptr;
    const GHAL3D::RETVAL result = CGen4CommonDataMovementInstruction::Create(
        platform, static_cast<GEN4_COMMONIL_OPCODE>(d.opcode), d.executionSize, a, b, c,
        instruction);
    // The pointer starts as null and is tested in place of the result code, so the setters run
    // only on an instruction that exists. `out` is assigned either way, and the caller gets
    // Create's result unchanged.
    if (instruction != nullptr)
    {
        instruction->SetConstantBufferIndex(d.resource);
        instruction->SetInPixelShader(d.pixel);
    }
    out = instruction;
    return result;
}

unsigned int DataMovementOpcode(const GHAL3D::CGen4LIRInstruction& in)
{
    // The cast is unchecked: the instruction must be of the common data-movement type. The dump
    // ensures this by finding the family through the instruction's own type and by leaving test
    // instructions out of the lookup.
    return static_cast<const CGen4CommonDataMovementInstruction&>(in).GetOpcode();
}

const char* DataMovementName(const GHAL3D::CGen4LIRInstruction& in)
{
    // A null name, for an opcode beyond the table, is a valid answer: the dump then writes "op"
    // and the number from DataMovementOpcode.
    return DataMovementOpcodeName(DataMovementOpcode(in));
}

// Appends the family's marks in a fixed order, which expected texts depend on. Values at their
// defaults add nothing, so a plain instruction's line stays short and a new mark should likewise
// be silent at its default.
void DataMovementMarks(const GHAL3D::CGen4LIRInstruction& in, SModifierText& text)
{
    const CGen4CommonDataMovementInstruction& d =
        static_cast<const CGen4CommonDataMovementInstruction&>(in);
    if (d.GetConstantBufferIndex() != 0)
    {
        text.marks.push_back("CB" + std::to_string(d.GetConstantBufferIndex()));
    }
    if (d.GetInPixelShader())
    {
        text.marks.push_back("Pixel");
    }
    // The component a scattered load or a replicate reads, where no replicate mark shows it.
    if (d.GetNumRegSources() != 0 && d.GetSourceComponent(0) != 0 &&
        !d.GetReplicateSourceScalar(0) && !d.GetReplicateSourceVector(0))
    {
        // A replicated source already prints its component inside "scalar(r4.y)" or
        // "vector(r4.y)", so the mark is kept for the sources where it would otherwise be lost.
        // The condition tests the source count first, so source 0 is asked about only when there
        // is one.
        text.marks.push_back("Component(" + std::to_string(d.GetSourceComponent(0)) + ")");
    }
    // The counts of earlier temporary and output scratch writes a scratch read records.
    if (d.GetNumTemporaryScratchSpaceWrites() != 0)
    {
        text.marks.push_back("TempWrites(" + std::to_string(d.GetNumTemporaryScratchSpaceWrites()) +
                             ")");
    }
    if (d.GetNumOutputScratchSpaceWrites() != 0)
    {
        text.marks.push_back("OutWrites(" + std::to_string(d.GetNumOutputScratchSpaceWrites()) +
                             ")");
    }
    // The register allocator's spill and fill: the message register the payload starts at and
    // the fill's spill/fill access count, when set (the scattered fill of pixel code too).
    if (d.IsRegSpillFillInstruction() ||
        d.GetOpcode() == GHAL3D::GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I)
    {
        if (d.GetSendPayloadFirstRegIndex() != 0)
        {
            text.marks.push_back("Payload(m" + std::to_string(d.GetSendPayloadFirstRegIndex()) +
                                 ")");
        }
        if (d.GetNumSpillFillScratchSpaceReadWrites() != 0)
        {
            text.marks.push_back("SpillFill(" +
                                 std::to_string(d.GetNumSpillFillScratchSpaceReadWrites()) + ")");
        }
    }
    // 0xFF, with all eight low bits set, is the value that goes unmarked; a mask of 0x3 prints
    // "Channels(0x3)".
    if (d.GetChannelMask() != 0xFF)
    {
        // The longest text is 11 characters of prefix, 8 hex digits, the bracket and the
        // terminator, 21 in all, so 24 bytes hold every 32-bit mask.
        char mask[24];
        std::snprintf(mask, sizeof(mask), "Channels(0x%X)", unsigned(d.GetChannelMask()));
        text.marks.push_back(mask);
    }
}
} // namespace

// The row ties the instruction type to its callbacks, which are positional: create, name, opcode
// number, marks. The extern declaration in the header gives this const object external linkage;
// without it the family table in another source file could not link to it.
const SFamily kDataMovementFamily = {GHAL3D::GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                                     "common data movement",
                                     MakeDataMovement,
                                     DataMovementName,
                                     DataMovementOpcode,
                                     DataMovementMarks};

const char* DataMovementOpcodeName(unsigned int opcode)
{
    // The bound comes from the array itself, so it follows the table when names are added, and the
    // unsigned parameter leaves no negative index to test for.
    return opcode < sizeof(kNames) / sizeof(kNames[0]) ? kNames[opcode] : nullptr;
}
} // namespace lirtest
