// LIRStageFamilies.cpp: making and numbering the stage instructions for the LIR builder and
// dump.
#include "support/lir/LIRStageFamilies.h"

#include <string>
#include <vector>

#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRFamilyHelpers.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// Creates an instruction of class T through its Create and hands it out as the base.
template <class T, class Create> RETVAL MakeWith(CGen4LIRInstruction*& out, Create create)
{
    // T has to be named by the caller because out is a base pointer, which cannot bind to the T*&
    // that the class's Create fills. The lambda type is deduced.
    T* in = nullptr;
    const RETVAL result = create(in);
    // Set on failure as well, to whatever Create left in the local, which starts as null. The
    // returned value decides whether out may be used.
    out = in;
    return result;
}

// Instantiated once per class so that its address can sit in a family row. The cast is unchecked,
// so each row must pair its instruction type with the matching class.
template <class T> unsigned int OpcodeOf(const CGen4LIRInstruction& in)
{
    return static_cast<const T&>(in).GetOpcode();
}

// The opcode is a plain number in the description and is cast to the vertex enum here. Size() has
// no effect on this family, as this Create takes no size.
RETVAL MakeVSALU(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    return MakeWith<CGen4VSALUInstruction>(
        out,
        [&](CGen4VSALUInstruction*& in)
        {
            return CGen4VSALUInstruction::Create(platform, static_cast<GEN4_VSIL_OPCODE>(d.opcode),
                                                 d.executionSize, in);
        });
}

// n data registers: every register source but the last (the header), or Size() when given.
RETVAL MakeVSWriteURB(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    const unsigned int sources = static_cast<unsigned int>(d.regSources.size());
    // Three register sources give n = 2, two data registers and the header. The test for zero
    // sources keeps the unsigned subtraction from wrapping to a huge count. An explicit size wins
    // even when it disagrees with the operands.
    const unsigned int n = d.size != 0 ? d.size : sources > 0 ? sources - 1 : 0;
    return MakeWith<CGen4VSWriteURBInstruction>(
        out,
        [&](CGen4VSWriteURBInstruction*& in)
        {
            return CGen4VSWriteURBInstruction::Create(
                platform, static_cast<GEN4_VSIL_OPCODE>(d.opcode), d.executionSize, n, in);
        });
}

// The vertex opcodes by name: 0 the point-size conversion (ALU), 1 the URB write.
const char* VSALUName(const CGen4LIRInstruction& in)
{
    // Null means that this row has no name for the opcode, so a caller must test the result before
    // printing it.
    return static_cast<const CGen4VSALUInstruction&>(in).GetOpcode() ==
                   GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED
               ? "POINTSIZEFLOATTOFIXED"
               : nullptr;
}

// The URB write shares the vertex opcode enum with the ALU class, so an ALU opcode found here also
// gives null instead of a wrong name.
const char* VSWriteURBName(const CGen4LIRInstruction& in)
{
    return static_cast<const CGen4VSWriteURBInstruction&>(in).GetOpcode() ==
                   GEN4_VSIL_OPCODE_WRITEURB
               ? "WRITEURB"
               : nullptr;
}

// The pixel ALU opcodes by name.
const char* const kPSALUNames[] = {
    "SIMD32PAYLOADR0",
    "SIMD32PAYLOADR1",
    "UWX",
    "UWY",
    "FX",
    "FY",
    "FDELTAX",
    "FDELTAY",
    "FDELTAXY",
    "FWMULTIPLE",
    "FBARYCENTRICINTERPOLATE0",
    "FBARYCENTRICINTERPOLATE1",
    "FBARYCENTRICCOORDINATE",
    "FLINEARINTERPOLATE0",
    "FLINEARINTERPOLATE1",
    "PIXELFOGLINEAR",
    "PIXELFOGEXP",
    "PIXELFOGEXP2",
    "APPLYFOG",
    "FRONTFACING",
    "FANTIALIASALPHA0",
    "FANTIALIASALPHA1",
    "FTOUD",
};

const char* PSALUName(const CGen4LIRInstruction& in)
{
    const unsigned int op = static_cast<const CGen4PSALUInstruction&>(in).GetOpcode();
    // The opcode is the index into the table, so the entries must stay in enum order; inserting a
    // name in the middle would shift all later ones. The bound follows the array's length: with 23
    // names, opcode 22 gives "FTOUD" and 23 gives null.
    return op < sizeof(kPSALUNames) / sizeof(kPSALUNames[0]) ? kPSALUNames[op] : nullptr;
}

// A render-target write by its parts: "WRITERT" and, in the form table's order, DD, SD, C
// (C_I with an immediate alpha), SA, CL and DS; "COMPRESSED" for the forms whose sixteen-pixel
// colour moves are single compressed moves (56-64).
const char* PSWriteRTName(const CGen4LIRInstruction& in)
{
    // Built on the first call and never changed afterwards. That keeps the c_str() pointers
    // returned below valid after the function returns, which strings built per call would not.
    static const std::vector<std::string> kNames = []
    {
        std::vector<std::string> names;
        static const char* const kParts[6] = {"_DD", "_SD", "_C", "_SA", "_CL", "_DS"};
        for (unsigned int op = GEN4_PSIL_WRITERT_FIRST; op <= GEN4_PSIL_WRITERT_LAST; ++op)
        {
            // The compressed forms are at the end of the range, so one comparison picks the
            // prefix.
            std::string name =
                op >= GEN4_PSIL_WRITERT_COMPRESSED_COLOR ? "WRITERT_COMPRESSED" : "WRITERT";
            for (unsigned int part = 0; part < 6; ++part)
            {
                // Rows of the state table count from the first render-target write opcode, and
                // columns follow the order of kParts. A nonzero cell means the form has that part,
                // so a row with only columns 1 and 3 set gives "WRITERT_SD_SA".
                if (g_cWriteRTStateTable[op - GEN4_PSIL_WRITERT_FIRST][part] != 0)
                {
                    name += kParts[part];
                    // Part 2 is "_C". The suffix is added inside the loop so that it directly
                    // follows the colour part, giving "_C_I" ahead of any "_SA", "_CL" or "_DS".
                    // The table cell alone does not tell the immediate form apart, hence the
                    // opcode test.
                    if (part == 2 && (op == GEN4_PSIL_WRITERT_COLOR_ALPHA_I ||
                                      op == GEN4_PSIL_WRITERT_COMPRESSED_COLOR_ALPHA_I))
                    {
                        name += "_I";
                    }
                }
            }
            // One name is pushed per opcode, in ascending order, so that op minus the first opcode
            // is the index used at the end.
            names.push_back(name);
        }
        return names;
    }();
    const unsigned int op = static_cast<const CGen4PSWriteRTInstruction&>(in).GetOpcode();
    // Both bounds are tested before the subtraction, because an opcode below the first would wrap
    // and index far outside the vector.
    return op >= GEN4_PSIL_WRITERT_FIRST && op <= GEN4_PSIL_WRITERT_LAST
               ? kNames[op - GEN4_PSIL_WRITERT_FIRST].c_str()
               : nullptr;
}

RETVAL MakePSALU(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // An explicit Size() is used as it stands; the rules below apply only when it is 0.
    unsigned int size = d.size;
    if (size == 0)
    {
        const unsigned int destination = OperandSize(d.regDestinations, 0);
        // Opcodes 0 to 3 and the front-facing one have size 1 whatever the destination. FWMULTIPLE
        // (9) and FBARYCENTRICCOORDINATE (12) write two registers per unit of size, so a
        // four-register destination gives 2. The division rounds down, so a one-register
        // destination gives 0. Every other opcode takes the full destination size.
        size = d.opcode <= 3 || d.opcode == GEN4_PSIL_FRONTFACING ? 1
               : d.opcode == 9 || d.opcode == 12                  ? destination / 2
                                                                  : destination;
    }
    return MakeWith<CGen4PSALUInstruction>(
        out,
        [&](CGen4PSALUInstruction*& in)
        {
            return CGen4PSALUInstruction::Create(platform, static_cast<GEN4_PSIL_OPCODE>(d.opcode),
                                                 d.executionSize, size, in);
        });
}

RETVAL MakePSWriteRT(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    return MakeWith<CGen4PSWriteRTInstruction>(
        out,
        [&](CGen4PSWriteRTInstruction*& in)
        {
            // The size is not read off the operands here: without Size() it is 1, so a wider write
            // has to state it.
            return CGen4PSWriteRTInstruction::Create(platform,
                                                     static_cast<GEN4_PSIL_OPCODE>(d.opcode),
                                                     d.executionSize, d.size != 0 ? d.size : 1, in);
        });
}

RETVAL MakeGSALU(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    unsigned int size = d.size;
    if (size == 0)
    {
        // The first destination decides when there is one. The compare with an immediate may have
        // no register destination, so its size then comes from source 0. Any other opcode without
        // a destination gets 0 unless the description sets Size().
        size = !d.regDestinations.empty()          ? OperandSize(d.regDestinations, 0)
               : d.opcode == GEN4_GSIL_CMPN_GE_IMM ? OperandSize(d.regSources, 0)
                                                   : 0;
    }
    return MakeWith<CGen4GSALUInstruction>(
        out,
        [&](CGen4GSALUInstruction*& in)
        {
            return CGen4GSALUInstruction::Create(platform, static_cast<GEN4_GSIL_OPCODE>(d.opcode),
                                                 d.executionSize, size, in);
        });
}

RETVAL MakeGSURB(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    const unsigned int sources = static_cast<unsigned int>(d.regSources.size());
    const unsigned int destinations = static_cast<unsigned int>(d.regDestinations.size());
    return MakeWith<CGen4GSURBInstruction>(
        out,
        [&](CGen4GSURBInstruction*& in)
        {
            // The two counts are numbers of operands, not of registers, so a source spanning two
            // registers counts once. The remaining arguments are fixed at zero, false and a
            // value-initialised swizzle control, so a description cannot choose them, and Size()
            // is ignored.
            return CGen4GSURBInstruction::Create(
                platform, static_cast<GEN4_GSIL_OPCODE>(d.opcode), d.executionSize, sources,
                destinations, 0, false, false, false, false, G4HDL::EU_URB_SWIZZLE_CONTROL{}, in);
        });
}

// The register sources in pairs (index, data); the message-control flags clear.
RETVAL MakeGSSvbWrite(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    // This is the number of register sources, not of pairs: two index and data pairs pass 4. An
    // odd number is handed on unchanged.
    const unsigned int sources = static_cast<unsigned int>(d.regSources.size());
    return MakeWith<CGen4GSSvbWriteInstruction>(
        out,
        [&](CGen4GSSvbWriteInstruction*& in)
        {
            return CGen4GSSvbWriteInstruction::Create(
                platform, static_cast<GEN4_GSIL_OPCODE>(d.opcode), d.executionSize, sources, false,
                false, false, in);
        });
}

// The geometry URB opcodes by name: 0 the URB write, 1 FF_SYNC.
const char* GSURBName(const CGen4LIRInstruction& in)
{
    // Opcodes from the other geometry classes share this enum and fall through to null.
    switch (static_cast<const CGen4GSURBInstruction&>(in).GetOpcode())
    {
    case GEN4_GSIL_URB_WRITE:
        return "URB_WRITE";
    case GEN4_GSIL_FF_SYNC:
        return "FF_SYNC";
    default:
        return nullptr;
    }
}

// The data-container opcodes by name.
const char* GSDataContainerName(const CGen4LIRInstruction& in)
{
    // The two bit-set and two output-data opcodes are the ones named; any other gives null.
    switch (static_cast<const CGen4GSDataContainerInstruction&>(in).GetOpcode())
    {
    case GEN4_GSIL_SETBITSET:
        return "SETBITSET";
    case GEN4_GSIL_GETBITSET:
        return "GETBITSET";
    case GEN4_GSIL_STOREOUTPUTDATA:
        return "STOREOUTPUTDATA";
    case GEN4_GSIL_LOADOUTPUTDATA:
        return "LOADOUTPUTDATA";
    default:
        return nullptr;
    }
}

// The streamed-vertex-buffer write opcodes by name.
const char* GSSvbWriteName(const CGen4LIRInstruction& in)
{
    // The form with a binding table pointer has an opcode of its own, so the name alone tells the
    // two writes apart.
    switch (static_cast<const CGen4GSSvbWriteInstruction&>(in).GetOpcode())
    {
    case GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE:
        return "STREAMED_VERTEX_BUFFER_WRITE";
    case GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP:
        return "STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP";
    default:
        return nullptr;
    }
}

RETVAL MakeGSDataContainer(PLATFORM platform, const Ins& d, CGen4LIRInstruction*& out)
{
    unsigned int size = d.size;
    if (size == 0)
    {
        // A store takes its size from its third register source, the others from their first. A
        // store whose source 2 spans four registers therefore gets size 4, whatever the sizes of
        // sources 0 and 1.
        size = OperandSize(d.regSources, d.opcode == GEN4_GSIL_STOREOUTPUTDATA ? 2 : 0);
    }
    return MakeWith<CGen4GSDataContainerInstruction>(
        out,
        [&](CGen4GSDataContainerInstruction*& in)
        {
            return CGen4GSDataContainerInstruction::Create(
                platform, static_cast<GEN4_GSIL_OPCODE>(d.opcode), d.executionSize, size, in);
        });
}
} // namespace

// In this and the following rows the type, maker, name function and opcode function must belong to
// the same class, since the last two cast without a check.
const SFamily kVSALUFamily = {GEN4_LIR_INSTRUCTION_TYPE_VS_ALU, "vertex ALU", MakeVSALU, VSALUName,
                              OpcodeOf<CGen4VSALUInstruction>,  nullptr};
const SFamily kVSWriteURBFamily = {GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB,
                                   "vertex URB write",
                                   MakeVSWriteURB,
                                   VSWriteURBName,
                                   OpcodeOf<CGen4VSWriteURBInstruction>,
                                   nullptr};
const SFamily kPSALUFamily = {GEN4_LIR_INSTRUCTION_TYPE_PS_ALU, "pixel ALU", MakePSALU, PSALUName,
                              OpcodeOf<CGen4PSALUInstruction>,  nullptr};
const SFamily kPSWriteRTFamily = {GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT,
                                  "pixel render-target write",
                                  MakePSWriteRT,
                                  PSWriteRTName,
                                  OpcodeOf<CGen4PSWriteRTInstruction>,
                                  nullptr};
// The name function is null here, so geometry ALU opcodes have no mnemonic from this row, and code
// using the table must test the pointer before calling it.
const SFamily kGSALUFamily = {GEN4_LIR_INSTRUCTION_TYPE_GS_ALU, "geometry ALU", MakeGSALU, nullptr,
                              OpcodeOf<CGen4GSALUInstruction>,  nullptr};
const SFamily kGSDataContainerFamily = {GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER,
                                        "geometry data container",
                                        MakeGSDataContainer,
                                        GSDataContainerName,
                                        OpcodeOf<CGen4GSDataContainerInstruction>,
                                        nullptr};
// URB messages, data-container messages and buffer writes all use geometry opcodes, so the
// instruction type, not the opcode, selects the row.
const SFamily kGSURBFamily = {GEN4_LIR_INSTRUCTION_TYPE_GS_URB,
                              "geometry URB message",
                              MakeGSURB,
                              GSURBName,
                              OpcodeOf<CGen4GSURBInstruction>,
                              nullptr};
const SFamily kGSSvbWriteFamily = {GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE,
                                   "geometry streamed-vertex-buffer write",
                                   MakeGSSvbWrite,
                                   GSSvbWriteName,
                                   OpcodeOf<CGen4GSSvbWriteInstruction>,
                                   nullptr};
} // namespace lirtest
