// g575_shaderconstants.cpp: the constant binding table: record order, placements, register
// and slot numbering, the record sources with their bounds, and glrPPParameterOffset.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"

#include <cstddef>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "tSTD/Alloc.h"

namespace
{
// Variant-key bits the table depends on.
constexpr uint64_t kKeyClipPlanes = 0x3F;
constexpr uint64_t kKeyFramebufferObject = 1ull << 6;
constexpr uint64_t kKeyPoints = 1ull << 9;

// Host state offsets of the rows that position invariance and clip planes read, and of the
// clip planes.
constexpr uint32_t kModelViewProjectionRows = 6336;
// Must agree with what glrPPParameterOffset gives for the same rows, since a program's own rows
// may stand in for the added ones: 6272 + 64 * 4 = 6528 for slot 4, and 6272 + 64 * 1 = 6336 for
// the slot above.
constexpr uint32_t kModelViewRows = 6528;
constexpr uint32_t kClipPlanes = 14812;

// Matrix codes and modifiers of matrix-row parameters.
constexpr uint32_t kMatrixModelViewProjection = 0;
constexpr uint32_t kMatrixModelView = 3;

// Offset of a vector of the driver context, and of vector u of a per-unit array.
#define G575_CONTEXT_VECTOR(member) uint32_t(offsetof(GLDContextRec, programConstants.member))
// Each unit holds one vector of four floats, so unit 3 lies 48 bytes past unit 0.
#define G575_CONTEXT_UNIT_VECTOR(member, u)                                                        \
    (G575_CONTEXT_VECTOR(member) + uint32_t(u) * uint32_t(4 * sizeof(float)))

// glrPPParameterOffset's matrix rows: the slot of a matrix in the host's matrix block.
uint32_t MatrixSlot(uint32_t matrix, uint32_t index)
{
    switch (matrix)
    {
    // Codes 0 to 2 have a single slot each and ignore the index; codes 3 to 5 add it to the first
    // slot of their range.
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 2;
    case 3:
        return 4 + index;
    case 4:
        return 16 + index;
    case 5:
        return 8 + index;
    default:
        return index;
    }
}

// Whether parameter p is row `row` of the untransformed matrix `matrix`, the very rows the
// added records would read. The modelview-projection matrix has one slot whatever the index,
// so any index names it; of the modelview matrices only index 0 is the one that takes vertices
// to eye space, where the clip planes are compared (modelview 1 and on are other matrices).
bool IsMatrixRow(const G575PPStreamReader& reader, uint32_t p, uint32_t matrix, uint32_t row)
{
    // A parameter that can't be decoded merely fails to match here. FillParameterRecords decodes
    // it again and reports the error.
    G575PPParameterWord word;
    return reader.Parameter(p, word) == kG575PPOK && word.Kind() == kG575PPParamMatrixRow &&
           word.MatrixModifier() == 0 && word.Matrix() == matrix &&
           (matrix == kMatrixModelViewProjection || word.MatrixIndex() == 0) &&
           word.MatrixRow() == row;
}

// The first row-0 parameter of the matrix, and whether rows 1 to 3 follow it.
int32_t FindMatrixRows(const G575PPStreamReader& reader, uint32_t parameters, uint32_t matrix,
                       bool& complete)
{
    complete = false;
    for (uint32_t k = 0; k < parameters; ++k)
    {
        // The search ends at the first row 0, even if its successors are missing and a full run
        // comes later. The cost is only four added records that repeat rows the program already
        // has.
        if (IsMatrixRow(reader, k, matrix, 0))
        {
            // The bound is tested first so that k + 3 is a real parameter: with 6 parameters, a
            // run may start at 2 but not at 3.
            complete = k + 3 < parameters && IsMatrixRow(reader, k + 1, matrix, 1) &&
                       IsMatrixRow(reader, k + 2, matrix, 2) &&
                       IsMatrixRow(reader, k + 3, matrix, 3);
            return static_cast<int32_t>(k);
        }
    }
    return -1;
}

// Whether the record's four components lie inside its source.
bool InsideSource(const G575ConstantBinding& record, const GLDPipelineProgramRec& program)
{
    // Stride counts 4-byte components, so the last component starts 12 * stride bytes in and takes
    // 4 more. A matrix row at 6336 with stride 4 ends at 6336 + 48 + 4 = 6388. The 64-bit sum
    // keeps a huge offset from wrapping round to a small end.
    const uint64_t end = uint64_t(record.offset) + 12 * uint64_t(record.stride) + 4;
    switch (record.source)
    {
    case kG575SourceHostState:
        return end <= kG575HostStateBytes;
    case kG575SourceContext:
        return end <= sizeof(GLDContextRec);
    case kG575SourceParameterValues:
        return program.hostProgram != nullptr && program.hostProgram->parameterValues != nullptr &&
               end <= uint64_t(program.hostProgram->parameterValueCount) *
                          sizeof(GLDHostParameterValue);
    case kG575SourceStream:
        return program.currentStream != nullptr && end <= program.currentBytes;
    default:
        return false;
    }
}

// The groups of records after the parameters, with their first records.
struct AddedGroups
{
    // Two of the members are bit masks, by texture unit and by clip plane, with one record per set
    // bit. shadowInstructions is a count of instructions, not of units, and one unit may occur in
    // it more than once.
    bool modelViewProjection = false;
    bool modelView = false;
    uint32_t rectangleUnits = 0;
    uint32_t clipPlanes = 0;
    uint32_t shadowInstructions = 0;
    bool flip = false;
    bool points = false;

    // Sizes the allocation, so it must match the AddRecord calls in buildConstantTable exactly.
    // For example, modelview-projection rows, rectangle units 0x5, one shadow instruction and the
    // flip give 4 + 2 + 2 + 1 = 9.
    uint32_t Count() const
    {
        uint32_t count = (modelViewProjection ? 4u : 0u) + (modelView ? 4u : 0u);
        for (uint32_t u = 0; u < kG575TextureUnits; ++u)
        {
            count += (rectangleUnits >> u) & 1u;
        }
        for (uint32_t i = 0; i < kG575ClipPlanes; ++i)
        {
            count += (clipPlanes >> i) & 1u;
        }
        return count + 2 * shadowInstructions + (flip ? 1u : 0u) + (points ? 2u : 0u);
    }
};

// Appends one added record at `next`; it is numbered with the others.
void AddRecord(G575ConstantBinding* table, uint32_t& next, uint8_t stride, uint8_t source,
               uint32_t offset)
{
    // No bound is checked here; room for the record rests on AddedGroups::Count. The number stays
    // 0 from the cleared table until the numbering pass.
    G575ConstantBinding& record = table[next++];
    record.placement = kG575PlacementRegister;
    record.stride = stride;
    record.source = source;
    record.convert = 0;
    record.offset = offset;
}

// An index of -1 means that no record exists. This runs before a build and again when a finished
// table is discarded, so that the program never keeps indices into a freed table.
void ResetRecordIndices(GLDPipelineProgramRec& program)
{
    for (uint32_t u = 0; u < kG575TextureUnits; ++u)
    {
        program.rectangleScaleRecord[u] = -1;
        program.depthModeRecord[u][0] = -1;
        program.depthModeRecord[u][1] = -1;
    }
    program.flipRecord = -1;
    program.pointRecord = -1;
    program.firstRowRecord[0] = -1;
    program.firstRowRecord[1] = -1;
    program.rowsComplete[0] = 0;
    program.rowsComplete[1] = 0;
}

// The parameter records: arrays, literals and their sources. False (diagnostic printed) for a
// parameter that is malformed.
bool FillParameterRecords(const G575PPStreamReader& reader, const GLDPipelineProgramRec& program,
                          bool vertex, G575ConstantBinding* table, uint32_t parameters)
{
    // Arrays: every element in the constant buffer, numbered by its position. Arrays never
    // share a parameter, so element k of an array sits at its base slot + k.
    for (uint32_t a = 0; a < reader.Count(kG575PPParameterArrays); ++a)
    {
        G575PPArrayWord array;
        const G575PPResult result = reader.Array(kG575PPParameterArrays, a, array);
        if (result != kG575PPOK)
        {
            G575_SHADER_DIAGNOSTIC(g575PPResultText(result));
            return false;
        }
        // Last is inclusive. An array over parameters 5 to 8 gives them the numbers 0 to 3, and
        // the numbering pass later relies on number 0 marking the start of an array.
        for (uint32_t p = array.First(); p <= array.Last(); ++p)
        {
            // Arrays are placed before the other parameters are looked at, so at this point a
            // buffer placement can only come from an earlier array.
            if (table[p].placement == kG575PlacementBuffer)
            {
                G575_SHADER_DIAGNOSTIC("parameter arrays overlap");
                return false;
            }
            table[p].placement = kG575PlacementBuffer;
            table[p].number = static_cast<uint16_t>(p - array.First());
        }
    }
    for (uint32_t p = 0; p < parameters; ++p)
    {
        G575PPParameterWord word;
        const G575PPResult result = reader.Parameter(p, word);
        if (result != kG575PPOK)
        {
            G575_SHADER_DIAGNOSTIC(g575PPResultText(result));
            return false;
        }
        G575ConstantBinding& record = table[p];
        record.convert = static_cast<uint8_t>(word.Type());
        switch (word.Kind())
        {
        case kG575PPParamLocal:
            record.stride = 1;
            record.source = kG575SourceParameterValues;
            record.offset = word.Index() * uint32_t(sizeof(GLDHostParameterValue));
            break;
        case kG575PPParamLiteral:
        {
            uint32_t values[4];
            // The values themselves are dropped: the read only proves that the literal exists. The
            // record points into the program stream instead.
            if (reader.Literal(word.LiteralNumber(), values) != kG575PPOK)
            {
                G575_SHADER_DIAGNOSTIC(g575PPResultText(kG575PPLiteralOutside));
                return false;
            }
            // A literal that is an array element keeps its place in the buffer, or the array would
            // have a gap and base + k would miss it. Other literals take neither a register nor a
            // slot.
            if (record.placement != kG575PlacementBuffer)
            {
                record.placement = kG575PlacementLiteral;
            }
            record.stride = 1;
            record.source = kG575SourceStream;
            // The pool start counts 8-byte words and a literal fills two of them. With the pool at
            // word 10, literal 3 is at (10 + 6) * 8 = 128 bytes.
            record.offset = (reader.LiteralPoolStart() + 2 * word.LiteralNumber()) * 8;
            break;
        }
        default:
        {
            // These defaults matter: glrPPParameterOffset leaves the offset untouched for a kind
            // or property it doesn't know, so such a record gets offset 0.
            uint32_t offset = 0;
            uint32_t stride = 4;
            glrPPParameterOffset(word, offset, stride, vertex);
            // From bytes to components: 16 between the components of a column becomes 4, and 4
            // becomes 1.
            record.stride = static_cast<uint8_t>(stride / 4);
            record.source = kG575SourceHostState;
            record.offset = offset;
            break;
        }
        }
        // Indices taken from the parameter word are not limited when the offset is computed, so
        // this test is what keeps a parameter record inside its source. The added records don't
        // pass through it.
        if (!InsideSource(record, program))
        {
            G575_SHADER_DIAGNOSTIC("constant outside its source");
            return false;
        }
    }
    return true;
}
} // namespace

// Both results are in bytes: offset is that of the first component, stride the distance from one
// component to the next. The caller must set offset beforehand, because an unknown kind or an
// out-of-range property doesn't write it.
void glrPPParameterOffset(G575PPParameterWord word, uint32_t& offset, uint32_t& stride, bool vertex)
{
    // A table is needed because the properties are not in address order: property 6 is at 9600,
    // after property 7 at 9568. A light spans 160 bytes, so property 6 of light 2 is at 320 + 9600
    // = 9920.
    static const uint32_t kLight[10] = {9472, 9488, 9504, 9520, 9536, 9552, 9600, 9568, 9584, 9616};
    static const uint32_t kLightProduct[3] = {10832, 10848, 10864};
    // The last entry breaks the 16-byte steps because the light products lie in between. Back-face
    // values of both materials and products are 528 bytes further on.
    static const uint32_t kMaterial[6] = {10752, 10768, 10784, 10800, 10816, 11216};
    // Coordinates are 36 bytes apart, with the object plane 16 bytes after the eye plane. A unit
    // takes 148 bytes, so the eye plane of coordinate 2 in unit 1 is at 148 + 13700 = 13848.
    static const uint32_t kEyePlane[4] = {13628, 13664, 13700, 13736};
    static const uint32_t kObjectPlane[4] = {13644, 13680, 13716, 13752};
    stride = 4;
    switch (word.Kind())
    {
    case kG575PPParamEnvironment:
        // Vertex parameters start at byte 16 and fragment parameters at 4112, so vertex index 255,
        // at 4096, is the last before the fragment range.
        offset = vertex ? (word.Index() + 1) * 16 : 4112 + word.Index() * 16;
        break;
    case kG575PPParamLight:
        if (word.LightProperty() < 10)
        {
            offset = word.Light() * 160 + kLight[word.LightProperty()];
        }
        break;
    case kG575PPParamLightProduct:
        if (word.ProductProperty() < 3)
        {
            offset = word.Light() * 48 + (word.ProductBackFace() ? 528 : 0) +
                     kLightProduct[word.ProductProperty()];
        }
        break;
    case kG575PPParamMaterial:
        if (word.MaterialProperty() < 6)
        {
            offset = (word.MaterialBackFace() ? 528 : 0) + kMaterial[word.MaterialProperty()];
        }
        break;
    case kG575PPParamLightModelAmbient:
        offset = 9456;
        break;
    case kG575PPParamTexGenEye:
        if (word.TexGenCoordinate() < 4)
        {
            offset = word.TexGenUnit() * 148 + kEyePlane[word.TexGenCoordinate()];
        }
        break;
    case kG575PPParamTexGenObject:
        if (word.TexGenCoordinate() < 4)
        {
            offset = word.TexGenUnit() * 148 + kObjectPlane[word.TexGenCoordinate()];
        }
        break;
    case kG575PPParamTexEnvColor:
        offset = word.TexEnvUnit() * 60 + 13080;
        break;
    case kG575PPParamClipPlane:
        offset = kClipPlanes + word.ClipPlane() * 16;
        break;
    case kG575PPParamFogColor:
        offset = 12012;
        break;
    case kG575PPParamFogParameters:
        offset = 12028;
        break;
    case kG575PPParamPointSize:
        offset = 12800;
        break;
    case kG575PPParamPointAttenuation:
        offset = 12816;
        break;
    case kG575PPParamDepthRange:
        offset = 6256;
        break;
    case kG575PPParamMatrixRow:
    {
        const uint32_t modifier = word.MatrixModifier();
        const uint32_t slot = MatrixSlot(word.Matrix(), word.MatrixIndex());
        // Modifiers 0 and 1 share one block and differ only in the direction of reading. The
        // second block starts 1536 bytes later, which is 24 slots of 64 bytes.
        const uint32_t base = (modifier < 2 ? 6272 : 7808) + 64 * slot;
        // Transposed and inverted rows are stored as rows; the others are read down a column.
        const bool rowMajor = modifier == 1 || modifier == 2;
        // Row 2 of modelview 0 without a modifier starts at 6528 + 8 = 6536 and steps by 16. With
        // modifier 1 it starts at 6528 + 32 = 6560 and steps by 4.
        offset = base + (rowMajor ? 16 : 4) * word.MatrixRow();
        stride = rowMajor ? 4 : 16;
        break;
    }
    case kG575PPParamNormalScale:
        offset = 9424;
        break;
    case kG575PPParamGenericUniform:
        offset = word.GenericByteOffset();
        stride = word.GenericByteStride();
        break;
    default:
        break;
    }
}

const G575ConstantBinding* g575ConstantRecord(const ShaderInfoRec* info, int64_t index)
{
    // The signed index lets callers pass a record index of -1 straight in and get null. A returned
    // pointer lasts only until the next buildConstantTable for the same info, which frees the
    // table.
    if (info == nullptr || info->constantTable == nullptr || index < 0 ||
        index >= info->constantRecordCount)
    {
        return nullptr;
    }
    return &info->constantTable[index];
}

G575ConstantTableResult buildConstantTable(ShaderInfoRec* info, const G575ConstantPrescan& prescan,
                                           G575ClipPlane clipPlanes[kG575ClipPlanes])
{
    GLDPipelineProgramRec& program = *info->program;
    const G575PPStreamReader& reader = *program.reader;
    const bool vertex = g575IsVertexProgram(&program);
    const uint64_t key = info->key;

    // The old table goes first and the counts are cleared, so every failing return below leaves
    // the info with an empty table rather than a stale one.
    gfxFreeMem(info->constantTable, __FILE__, __LINE__);
    info->constantTable = nullptr;
    info->constantRecordCount = 0;
    info->constantRegisterCount = 0;
    info->constantBufferEntries = 0;
    ResetRecordIndices(program);

    // The clip planes: the enabled ones numbered in plane order, four to a register.
    uint32_t enabledPlanes = 0;
    for (uint32_t i = 0; i < kG575ClipPlanes; ++i)
    {
        G575ClipPlane& plane = clipPlanes[i];
        plane.enabled = ((key >> i) & 1u) != 0;
        // With planes 0, 2 and 5 enabled, the masks are 1, 2 and 4, all in register 15. With all
        // six enabled, planes 4 and 5 move to register 16 with masks 1 and 2.
        plane.channelMask = plane.enabled ? uint8_t(1u << (enabledPlanes % 4)) : 0;
        plane.reg = plane.enabled ? uint16_t(15 + enabledPlanes / 4) : 0;
        plane.record = -1;
        enabledPlanes += plane.enabled;
    }

    const uint32_t parameters = reader.Count(kG575PPParameters);
    bool rowsComplete[2];
    const int32_t firstRow[2] = {
        FindMatrixRows(reader, parameters, kMatrixModelViewProjection, rowsComplete[0]),
        FindMatrixRows(reader, parameters, kMatrixModelView, rowsComplete[1])};
    program.needsModelViewProjection =
        (program.optionFlags & kG575OptionPositionInvariant) != 0 || prescan.usesFTR;

    AddedGroups added;
    // Rows are added only if the program doesn't already declare all four in sequence; a partial
    // set counts as none.
    added.modelViewProjection = program.needsModelViewProjection && !rowsComplete[0];
    // A position-invariant vertex program needs these rows only while a clip plane is enabled,
    // since the planes are compared in eye space.
    added.modelView = vertex && (key & kKeyClipPlanes) != 0 &&
                      (program.optionFlags & kG575OptionPositionInvariant) != 0 && !rowsComplete[1];
    added.rectangleUnits = prescan.rectangleUnits & 0xFFFFu;
    added.clipPlanes = vertex ? uint32_t(key & kKeyClipPlanes) : 0;
    added.shadowInstructions = prescan.shadowUnits != nullptr ? prescan.shadowUnitCount : 0;
    added.flip = !vertex && (key & kKeyFramebufferObject) != 0 && program.positionInputSubstitute;
    added.points = (key & kKeyPoints) != 0;
    // Checked before anything is allocated, because the unit later indexes depthModeRecord and
    // selects a context vector.
    for (uint32_t s = 0; s < added.shadowInstructions; ++s)
    {
        if (prescan.shadowUnits[s] >= kG575TextureUnits)
        {
            G575_SHADER_DIAGNOSTIC("texture unit outside the units");
            return kG575ConstantsMalformed;
        }
    }

    const uint64_t count = uint64_t(parameters) + added.Count();
    // An empty table is a success: the pointer stays null and g575ConstantRecord returns null for
    // any index.
    if (count == 0)
    {
        return kG575ConstantsOK;
    }
    // Record count, register numbers and buffer slots are stored in 16 bits.
    if (count > 0xFFFF)
    {
        G575_SHADER_DIAGNOSTIC("too many parameters");
        return kG575ConstantsMalformed;
    }
    G575ConstantBinding* table = static_cast<G575ConstantBinding*>(
        gfxAllocMem(count * sizeof(G575ConstantBinding), __FILE__, __LINE__));
    if (table == nullptr)
    {
        return kG575ConstantsNoMemory;
    }
    // Clearing is relied on later: a record outside an array must have number 0 to open its own
    // base if it moves to the buffer.
    std::memset(table, 0, count * sizeof(G575ConstantBinding));

    if (!FillParameterRecords(reader, program, vertex, table, parameters))
    {
        gfxFreeMem(table, __FILE__, __LINE__);
        return kG575ConstantsMalformed;
    }

    // The added records, in table order.
    uint32_t next = parameters;
    for (uint32_t m = 0; m < 2; ++m)
    {
        program.rowsComplete[m] = rowsComplete[m];
        // An incomplete run is forgotten here even though FindMatrixRows returned its start. If
        // rows are added below, the index names those instead, while rowsComplete stays 0.
        program.firstRowRecord[m] = rowsComplete[m] ? firstRow[m] : -1;
        if (m == 0 ? added.modelViewProjection : added.modelView)
        {
            program.firstRowRecord[m] = static_cast<int32_t>(next);
            for (uint32_t row = 0; row < 4; ++row)
            {
                // Rows are read down the columns of the matrix.
                AddRecord(table, next, 4, kG575SourceHostState,
                          (m == 0 ? kModelViewProjectionRows : kModelViewRows) + 4 * row);
            }
        }
    }
    for (uint32_t u = 0; u < kG575TextureUnits; ++u)
    {
        if ((added.rectangleUnits >> u) & 1u)
        {
            program.rectangleScaleRecord[u] = static_cast<int32_t>(next);
            AddRecord(table, next, 1, kG575SourceContext,
                      G575_CONTEXT_UNIT_VECTOR(rectangleScale, u));
        }
    }
    for (uint32_t i = 0; i < kG575ClipPlanes; ++i)
    {
        if ((added.clipPlanes >> i) & 1u)
        {
            clipPlanes[i].record = static_cast<int32_t>(next);
            AddRecord(table, next, 1, kG575SourceHostState, kClipPlanes + 16 * i);
        }
    }
    for (uint32_t s = 0; s < added.shadowInstructions; ++s)
    {
        // A later instruction on the same unit takes over the unit's indices.
        const uint32_t u = prescan.shadowUnits[s];
        // Two instructions on unit 3 give four records, and the indices name the last two. Both
        // pairs read the same context vectors, so either would give the same values.
        program.depthModeRecord[u][0] = static_cast<int32_t>(next);
        AddRecord(table, next, 1, kG575SourceContext,
                  G575_CONTEXT_UNIT_VECTOR(depthModeMultiplier, u));
        program.depthModeRecord[u][1] = static_cast<int32_t>(next);
        AddRecord(table, next, 1, kG575SourceContext, G575_CONTEXT_UNIT_VECTOR(depthModeAddend, u));
    }
    if (added.flip)
    {
        program.flipRecord = static_cast<int32_t>(next);
        AddRecord(table, next, 1, kG575SourceContext, G575_CONTEXT_VECTOR(windowPositionFlip));
    }
    if (added.points)
    {
        // Only the first of the two records is indexed; the second is always the next one, so
        // their order must not change.
        program.pointRecord = static_cast<int32_t>(next);
        AddRecord(table, next, 1, kG575SourceContext,
                  vertex ? G575_CONTEXT_VECTOR(viewportScale) : G575_CONTEXT_VECTOR(pointCoverage));
        AddRecord(table, next, 1, kG575SourceContext,
                  vertex ? G575_CONTEXT_VECTOR(viewportOffset)
                         : G575_CONTEXT_VECTOR(pointThreshold));
    }

    // Numbering: registers in table order while they last, then constant-buffer slots; the
    // elements of an array take consecutive slots.
    uint32_t registers = 0;
    uint32_t slots = 0;
    for (uint32_t r = 0; r < count; ++r)
    {
        G575ConstantBinding& record = table[r];
        if (record.placement == kG575PlacementRegister)
        {
            // Register numbers run without gaps because literals and array elements are passed
            // over. Added records come last in the table and are thus the first to spill when
            // registers run out.
            if (registers < kG575MaxConstantRegisters)
            {
                record.number = static_cast<uint16_t>(registers++);
                continue;
            }
            record.placement = kG575PlacementBuffer;
        }
        if (record.placement == kG575PlacementBuffer)
        {
            // The final slot is baseIndex + number. For an array at records 2 to 4 with no slots
            // used, all three get base 0 and numbers 0 to 2; a register record spilled next gets
            // base 3 and number 0. Reading the previous record is valid because the elements of an
            // array are adjacent in the table.
            record.baseIndex =
                record.number == 0 ? static_cast<uint16_t>(slots) : table[r - 1].baseIndex;
            ++slots;
        }
    }
    // The total is known only after numbering, when the indices are already set, so they must be
    // undone along with the table.
    if (slots > kG575MaxConstantBufferEntries)
    {
        gfxFreeMem(table, __FILE__, __LINE__);
        ResetRecordIndices(program);
        for (uint32_t i = 0; i < kG575ClipPlanes; ++i)
        {
            clipPlanes[i].record = -1;
        }
        return kG575ConstantsTooManyBufferEntries;
    }
    // Published only once nothing more can fail. From here the info owns the table.
    info->constantTable = table;
    info->constantRecordCount = static_cast<uint16_t>(count);
    info->constantRegisterCount = static_cast<uint16_t>(registers);
    info->constantBufferEntries = static_cast<uint16_t>(slots);
    return kG575ConstantsOK;
}
