// g575_shader.cpp: the translator's diagnostic line, label list, vector-merge test and
// release of a failed translation's tables.
#include "Common/GLRenderer/Tovik/Gen575/g575_shader.h"

#include <cstdio>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shadercache.h"
#include "tSTD/Alloc.h"

// Supplies helpers around shader translation: printing a diagnostic, collecting branch targets
// without duplicates, testing whether scalar instructions can merge into one vector instruction,
// and freeing a translation's tables. They share no state and work on what the caller passes in.
// The diagnostic line is left without a newline and is flushed so that it shows at once, and null
// strings print as empty.
void g575ShaderDiagnostic(const char* file, int line, const char* message)
{
    // The translator's own file name, without the folders it was built from.
    const char* name = file != nullptr ? std::strrchr(file, '/') : nullptr;
    name = name != nullptr ? name + 1 : (file != nullptr ? file : "");
    std::printf("%s:%d:\n  %s ---> ", name, line, message != nullptr ? message : "");
    std::fflush(stdout);
}

bool g575IsVertexProgram(const GLDPipelineProgramRec* program)
{
    return program->hostProgram != nullptr && program->hostProgram->stage == kGLDStageVertex;
}

// Returns true when the target is in the list afterwards, whether it was there before or was just
// added; false means the allocation failed and the list is unchanged. New nodes go in front, so
// `list` changes and the order is the reverse of insertion.
bool addLabel(LabelData*& list, uint32_t target)
{
    for (const LabelData* node = list; node != nullptr; node = node->next)
    {
        if (node->target == target)
        {
            return true;
        }
    }
    LabelData* node = static_cast<LabelData*>(gfxSystemAlloc(sizeof(LabelData)));
    if (node == nullptr)
    {
        return false;
    }
    node->target = target;
    node->next = list;
    list = node;
    return true;
}

void deleteLabelList(LabelData* list)
{
    while (list != nullptr)
    {
        // The link is read before its node is freed. The caller's own head pointer is not cleared
        // and must not be used afterwards.
        LabelData* next = list->next;
        gfxSystemFree(list);
        list = next;
    }
}

namespace
{
// The destination and first source of one candidate of a vector merge.
struct ScalarOperation
{
    G575PPDestinationWord destination;
    G575PPSourceWord source;
};

bool ReadScalarOperation(const G575PPInstruction& instruction, uint32_t opcode,
                         ScalarOperation& out)
{
    if (instruction.Opcode().Opcode() != opcode || instruction.Source(0, out.source) != kG575PPOK)
    {
        return false;
    }
    out.destination = instruction.Destination();
    return true;
}
} // namespace

// Accepts three consecutive LG2 or EX2 instructions that do x, y and z of one destination from the
// same channels of one source, such as LG2 R0.x, R1.x, then the same for y and z.
bool isVectorizableOperation(const G575PPStreamReader& reader, const G575PPInstruction& instruction,
                             uint32_t count, uint32_t index)
{
    const uint32_t opcode = instruction.Opcode().Opcode();
    // Testing index against count first keeps the unsigned subtraction from wrapping. With a count
    // of 10, index 7 leaves three instructions and passes, while index 8 leaves two and fails.
    if ((opcode != kG575PPOpLG2 && opcode != kG575PPOpEX2) || index >= count || count - index < 3)
    {
        return false;
    }
    ScalarOperation operations[3];
    // The walk advances a copy, so the caller's instruction stays at the first of the three.
    G575PPInstruction walk = instruction;
    for (uint32_t k = 0; k < 3; ++k)
    {
        if ((k > 0 && !reader.Next(walk)) || !ReadScalarOperation(walk, opcode, operations[k]))
        {
            return false;
        }
    }
    for (uint32_t k = 0; k < 3; ++k)
    {
        const ScalarOperation& operation = operations[k];
        // Masks x, y, z in order; channel k of the source read from channel k.
        if (operation.destination.WriteMask() != (1u << k) ||
            operation.source.SwizzleChannel(k) != k || operation.destination.Swizzle() != 0xE4)
        {
            return false;
        }
        // Each operation is compared with the first, since a merged instruction has a single
        // destination and a single source register.
        if (operation.destination.File() != operations[0].destination.File() ||
            operation.destination.Index() != operations[0].destination.Index() ||
            operation.source.File() != operations[0].source.File() ||
            operation.source.Index() != operations[0].source.Index())
        {
            return false;
        }
    }
    return true;
}

// Frees the tables but not the info or program records themselves. Pointers and counts are reset
// along with the memory, so that neither record describes a table that is gone.
void cleanupShader(ShaderInfoRec* info)
{
    if (info == nullptr)
    {
        return;
    }
    gfxFreeMem(info->constantTable, __FILE__, __LINE__);
    info->constantTable = nullptr;
    info->constantRecordCount = 0;
    info->constantRegisterCount = 0;
    info->constantBufferEntries = 0;
    GLDPipelineProgramRec* program = info->program;
    // Without a program, the constant table is all there is to release.
    if (program == nullptr)
    {
        return;
    }
    gfxFreeMem(program->attributeMap, __FILE__, __LINE__);
    gfxFreeMem(program->outputMap, __FILE__, __LINE__);
    gfxFreeMem(program->temporaryTable, __FILE__, __LINE__);
    program->attributeMap = nullptr;
    program->outputMap = nullptr;
    program->temporaryTable = nullptr;
    program->attributeCount = 0;
    program->outputCount = 0;
    program->temporaryCount = 0;
}
