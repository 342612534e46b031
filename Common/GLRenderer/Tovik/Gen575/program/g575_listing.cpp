// g575_listing.cpp: the program listing's text buffer, its frame (header line, options,
// address registers, "END"), the register maps and the temporary, attribute, parameter and
// output declarations.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_listing.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_numbertext.h"
#include "tSTD/Alloc.h"

namespace
{
// The precision handed to glr_dtostr. It suits literals stored as 32-bit floats, whose steps near
// 1 are about 1.2e-7.
constexpr double kLiteralPrecision = 1e-7;

// Names by code; null where a code has none.
const char* const kOptionNames[] = {
    "ARB_position_invariant",
    "ARB_fog_exp",
    "ARB_fog_exp2",
    "ARB_fog_linear",
    "ARB_precision_hint_fastest",
    "ARB_precision_hint_nicest",
    "QUORL_fog_signed",
    nullptr,
    "NV_fragment_program",
    "NV_fragment_program2",
    "NV_vertex_program2",
    "NV_vertex_program3",
    "ARB_draw_buffers",
    "ARB_fragment_program_shadow",
};
// Indexed by the precision code, in the same order as the digits in glpWriteSizeTypePrecision:
// code 1 is LONG and 32, code 2 SHORT and 16, code 3 12BIT and 12. The trailing blanks are part of
// the text, as the first name follows directly.
const char* const kTemporaryKeywords[] = {"TEMP ", "LONG TEMP ", "SHORT TEMP ", "12BIT TEMP "};
// Each entry ends in the register's prefix, so Outputs appends just the number: "OUTPUT res" and 3
// make "OUTPUT res3".
const char* const kOutputKeywords[] = {"OUTPUT res", "LONG OUTPUT res", "SHORT OUTPUT res"};
const char* const kMaterialProperties[] = {"ambient", "diffuse", "specular", "emission",
                                           "shininess"};
const char* const kProductProperties[] = {"ambient", "diffuse", "specular"};
const char* const kLightProperties[] = {
    "ambient",     "diffuse", "specular",      "position",       "spot.direction",
    "attenuation", "half",    "position_norm", "direction_norm", "spotcutoff",
};
const char* const kModelMaterialProperties[] = {"ambient",  "diffuse",   "specular",
                                                "emission", "shininess", "scenecolor"};
const char* const kTexGenCoordinates[] = {"s", "t", "r", "q"};
// The first two names end in a dot and are complete. From the third on they end in an open
// bracket, which ParameterBinding closes after the matrix number; a name added here has to keep to
// that split.
const char* const kMatrixNames[] = {"mvp.",     "projection.", "color[",  "modelview[",
                                    "texture[", "program[",    "palette["};
const char* const kMatrixModifiers[] = {"", "transpose.", "inverse.", "invtrans."};

// The shader targets differ in form as well as in header: they get size suffixes, temporary arrays
// and blank lines between sections, which m_shaderMode switches on.
bool IsShaderTarget(uint32_t target)
{
    return target == kGLDTargetVertexShader || target == kGLDTargetFragmentShader ||
           target == kGLDTargetGeometryShader;
}

bool IsVertexTarget(uint32_t target)
{
    return target == kGLDTargetVertexProgram || target == kGLDTargetVertexShader;
}

bool IsFragmentTarget(uint32_t target)
{
    return target == kGLDTargetFragmentProgram || target == kGLDTargetFragmentShader;
}
} // namespace

// ----- Digits and the line check -----

void handleDigit(char*& position, uint32_t n)
{
    // Recurses on the higher digits first, so they are written in reading order: 1234 goes down
    // through 123 and 12 to 1, then writes 1, 2, 3, 4 on the way back. It moves the caller's
    // position and writes no terminator.
    if (n >= 10)
    {
        handleDigit(position, n / 10);
    }
    *position++ = static_cast<char>('0' + n % 10);
}

// Returns the number of characters written, with no terminator. For -45 it writes the sign, has
// handleDigit write 4, adds 5 and returns 3.
uint32_t ncpy(char* out, int32_t n)
{
    char* position = out;
    // The negation is done in unsigned arithmetic because the lowest int32_t has no positive
    // counterpart; it comes out correctly as 2147483648.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    if (n < 0)
    {
        *position++ = '-';
    }
    if (magnitude >= 10)
    {
        handleDigit(position, magnitude / 10);
    }
    *position++ = static_cast<char>('0' + magnitude % 10);
    return static_cast<uint32_t>(position - out);
}

// Adds one growth step when 255 bytes or fewer are free; 256 free bytes are left alone. On failure
// it returns 0 and leaves the three arguments as they were, so the caller still owns the old
// block.
int adjustAllocation(uint64_t& capacity, char*& start, char*& position)
{
    const uint64_t used = static_cast<uint64_t>(position - start);
    if (capacity - used > 255)
    {
        return 1;
    }
    void* grown = gfxSystemRealloc(start, capacity + G575ListingText::kGrowthStep);
    if (grown == nullptr)
    {
        return 0;
    }
    start = static_cast<char*>(grown);
    // The block may have moved, so the position is rebuilt from the number of bytes used.
    position = start + used;
    capacity += G575ListingText::kGrowthStep;
    return 1;
}

// ----- G575ListingText -----

G575ListingText::~G575ListingText()
{
    // Frees the text of a listing given up halfway. Finish clears m_start when it hands the block
    // over, which keeps the caller's text from being freed here.
    gfxSystemFree(m_start);
}

// Has to succeed before anything is appended: Reserve treats a missing block as a failure and
// marks the text as failed.
bool G575ListingText::Start()
{
    m_start = static_cast<char*>(gfxSystemAlloc(kGrowthStep));
    if (m_start == nullptr)
    {
        m_failed = true;
        return false;
    }
    m_capacity = kGrowthStep;
    return true;
}

// Makes room for the given bytes and returns where to write them, but leaves m_used alone; the
// caller adds what it really wrote. The pointer holds until the next call that can grow the block.
// A failure sticks, so later calls return null as well.
char* G575ListingText::Reserve(uint64_t bytes)
{
    if (m_failed || m_start == nullptr)
    {
        m_failed = true;
        return nullptr;
    }
    const uint64_t free = m_capacity - m_used;
    if (bytes > free)
    {
        // Rounds the shortfall up to whole growth steps: one missing byte adds one step, and one
        // byte more than a step adds two.
        const uint64_t steps = (bytes - free + kGrowthStep - 1) / kGrowthStep;
        const uint64_t capacity = m_capacity + steps * kGrowthStep;
        void* grown = gfxSystemRealloc(m_start, capacity);
        if (grown == nullptr)
        {
            // m_start still holds the old block, which the destructor frees.
            m_failed = true;
            return nullptr;
        }
        m_start = static_cast<char*>(grown);
        m_capacity = capacity;
    }
    return m_start + m_used;
}

// On failure the text is dropped without a return value. The writers can therefore append without
// checking, since the sticky flag ends their loops and makes Finish return null.
void G575ListingText::Append(const char* text, size_t length)
{
    char* out = Reserve(length);
    if (out != nullptr)
    {
        std::memcpy(out, text, length);
        m_used += length;
    }
}

// The text must not be null. Names looked up in tables that may lack a code go through AppendName
// or are tested first.
void G575ListingText::Append(const char* text)
{
    Append(text, std::strlen(text));
}

void G575ListingText::Append(char c)
{
    Append(&c, 1);
}

void G575ListingText::AppendSigned(int32_t n)
{
    // Eleven characters are the longest int32_t, "-2147483648".
    char* out = Reserve(11);
    if (out != nullptr)
    {
        m_used += ncpy(out, n);
    }
}

void G575ListingText::AppendUnsigned(uint64_t n)
{
    // Twenty digits hold the largest uint64_t, 18446744073709551615. The digits come out lowest
    // first and are copied in reverse, and the do loop makes sure that 0 still prints one digit.
    char digits[20];
    size_t count = 0;
    do
    {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    char* out = Reserve(count);
    if (out != nullptr)
    {
        for (size_t i = 0; i < count; ++i)
        {
            out[i] = digits[count - 1 - i];
        }
        m_used += count;
    }
}

void G575ListingText::AppendDouble(double value)
{
    char* out = Reserve(kNumberRoom);
    if (out == nullptr)
    {
        return;
    }
    const uint64_t room = m_capacity - m_used;
    // glr_dtostr takes its room as a signed 32-bit number, so a larger remainder is capped instead
    // of turning negative.
    const int32_t size = room > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(room);
    const char* end = glr_dtostr(out, size, value, kLiteralPrecision);
    if (end != nullptr)
    {
        // The returned pointer is the end of the number's text, so its distance from the start is
        // the new used length. On null m_used stays put and the number is left out.
        m_used = static_cast<uint64_t>(end - m_start);
    }
}

void G575ListingText::Indent(int64_t levels)
{
    if (levels <= 0)
    {
        return;
    }
    // Two blanks per level, so level 3 gives 6. The cap bounds the length of a line when the
    // nesting is very deep.
    const uint64_t blanks =
        2 * static_cast<uint64_t>(levels > kMaxIndentLevels ? kMaxIndentLevels : levels);
    char* out = Reserve(blanks);
    if (out != nullptr)
    {
        std::memset(out, ' ', blanks);
        m_used += blanks;
    }
}

// Called after finished lines to top up the free space. The callers here can ignore the result,
// because a failure sets the flag that their loops test.
bool G575ListingText::AdjustAllocation()
{
    if (m_failed || m_start == nullptr)
    {
        return false;
    }
    char* position = m_start + m_used;
    if (adjustAllocation(m_capacity, m_start, position) == 0)
    {
        m_failed = true;
        return false;
    }
    return true;
}

// Ends the text and passes the block to the caller, trimmed to its exact size. The terminator is
// not counted in m_used, hence the extra byte. If trimming fails, the block stays with this
// object. After success m_start is null, so a further append fails rather than writing into the
// caller's text.
char* G575ListingText::Finish()
{
    char* out = Reserve(1);
    if (out == nullptr)
    {
        return nullptr;
    }
    *out = '\0';
    void* exact = gfxSystemRealloc(m_start, m_used + 1);
    if (exact == nullptr)
    {
        m_failed = true;
        return nullptr;
    }
    m_start = nullptr;
    m_capacity = 0;
    return static_cast<char*>(exact);
}

// ----- Size suffix of declarations -----

void glpWriteSizeTypePrecision(G575ListingText& out, uint32_t componentsLess1, uint32_t secondLess1,
                               uint32_t type, uint32_t precision)
{
    glpWriteSizeType(out, componentsLess1, secondLess1, type);
    static const char* const kDigits[] = {nullptr, "32", "16", "12"};
    out.AppendName(g575ListingName(kDigits, precision));
}

// ----- G575Listing: frame and declarations -----

G575Listing::G575Listing(const G575PPStreamReader& reader, uint32_t target)
    : m_reader(reader), m_target(target), m_shaderMode(IsShaderTarget(target))
{
}

// The arrays of a map all point into its one block, so a single free per map releases them.
G575Listing::~G575Listing()
{
    gfxSystemFree(m_temporaries.block);
    gfxSystemFree(m_parameters.block);
    gfxSystemFree(m_labels);
}

// Writes the sections in a fixed order, and the maps must be made before the sections that read
// them: the temporaries' map before Temporaries, the parameters' map before Parameters. A failed
// map returns null at once; a failed append shows up at the end, in Finish.
char* G575Listing::Make()
{
    if (!m_text.Start())
    {
        return nullptr;
    }
    Header();
    Options();
    AddressRegisters();
    // Only shader targets group temporaries into arrays. For the others the map stays absent, and
    // Temporaries prints a plain name for each register.
    if (m_shaderMode && !MakeMap(m_temporaries, kG575PPTemporaries, kG575PPTemporaryArrays))
    {
        return nullptr;
    }
    Temporaries();
    Attributes();
    if (!MakeMap(m_parameters, kG575PPParameters, kG575PPParameterArrays))
    {
        return nullptr;
    }
    Parameters();
    Outputs();
    if (m_reader.InstructionCount() >= 1)
    {
        Instructions();
    }
    m_text.Append("END\n");
    return m_text.Finish();
}

void G575Listing::Header()
{
    switch (m_target)
    {
    case kGLDTargetVertexProgram:
        m_text.Append("!!ARBvp1.0\n");
        break;
    case kGLDTargetFragmentProgram:
        m_text.Append("!!ARBfp1.0\n");
        break;
    case kGLDTargetVertexShader:
        m_text.Append("!!ARBvertexshader\n");
        break;
    case kGLDTargetFragmentShader:
        m_text.Append("!!ARBfragmentshader\n");
        break;
    case kGLDTargetGeometryShader:
        m_text.Append("!!EXTgeometryshader\n");
        break;
    default:
        // The listing goes on after this line, so an unknown target still gives readable text.
        m_text.Append("Unknown Target (error)\n");
        break;
    }
    if (m_shaderMode)
    {
        m_text.Append('\n');
    }
}

void G575Listing::Options()
{
    const uint32_t count = m_reader.Count(kG575PPOptions);
    // The test for failure stops the loop early once memory has run out, instead of walking the
    // rest of the stream for text that would be dropped.
    for (uint32_t i = 0; i < count && !m_text.Failed(); ++i)
    {
        G575PPOptionWord option;
        m_reader.Option(i, option);
        m_text.Append("OPTION ");
        m_text.AppendName(g575ListingName(kOptionNames, option.Code()));
        m_text.Append(";\n");
        m_text.AdjustAllocation();
    }
    if (m_shaderMode && count > 0)
    {
        m_text.Append('\n');
    }
}

void G575Listing::AddressRegisters()
{
    const uint32_t count = m_reader.AddressRegisterCount();
    if (count == 0)
    {
        return;
    }
    // The first name is part of the opening text, so the loop starts at 1: a count of 3 gives
    // "ADDRESS adr0, adr1, adr2;".
    m_text.Append("ADDRESS adr0");
    for (uint32_t i = 1; i < count && !m_text.Failed(); ++i)
    {
        m_text.Append(", adr");
        m_text.AppendUnsigned(i);
    }
    m_text.Append(";\n");
    m_text.AdjustAllocation();
    if (m_shaderMode)
    {
        m_text.Append('\n');
    }
}

// The map walk over the registers of one kind in index order. Outside arrays a register prints
// its own index; the first range (in list order) that starts at it opens an array, in which
// every following register prints the array's first index and its running offset, until the
// range's last register closes the array and appends its size. Parameters of binding kind 0
// are skipped and get no entries of their own (their entries keep their plain index). An
// array still open after the last register (its last register was skipped) closes there.
bool G575Listing::MakeMap(G575ListingMap& map, G575PPSection registers, G575PPSection arrays)
{
    const uint32_t count = m_reader.Count(registers);
    if (count == 0)
    {
        // No registers is a success, and the map keeps its empty state.
        return true;
    }
    // The counts lie inside the stream, so 16 bytes per register stays far below 2^64.
    void* block = gfxSystemAlloc(uint64_t(16) * count);
    if (block == nullptr)
    {
        return false;
    }
    // One block holds four arrays of count words each: numbers, offsets, sizes and the scratch
    // list of range ends. For 5 registers they start at words 0, 5, 10 and 15. The sizes cannot
    // overflow their part, because an array uses up at least one register.
    uint32_t* const words = static_cast<uint32_t*>(block);
    map.block = block;
    map.count = count;
    map.numbers = words;
    map.offsets = words + count;
    map.sizes = words + 2 * uint64_t(count);
    uint32_t* const lastOfRangeAt = words + 3 * uint64_t(count);

    for (uint32_t r = 0; r < count; ++r)
    {
        map.numbers[r] = r;
        map.offsets[r] = G575ListingMap::kNoArray;
        lastOfRangeAt[r] = G575ListingMap::kNoArray;
    }
    // Backwards, so the first range of the list that starts at a register is the one kept.
    // Ranges the reader refuses (reversed or past the registers) open nothing.
    for (uint32_t a = m_reader.Count(arrays); a > 0; --a)
    {
        G575PPArrayWord range;
        if (m_reader.Array(arrays, a - 1, range) == kG575PPOK)
        {
            lastOfRangeAt[range.First()] = range.Last();
        }
    }

    const bool parameters = registers == kG575PPParameters;
    bool open = false;
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t running = 0;
    for (uint32_t r = 0; r < count; ++r)
    {
        if (parameters)
        {
            G575PPParameterWord parameter;
            m_reader.Parameter(r, parameter);
            if (parameter.Kind() == kG575PPParamNone)
            {
                // A skipped parameter does not move the running offset. In a range from 2 to 4
                // with 3 unbound, register 2 gets offset 0, register 4 gets offset 1, and the
                // array's size is 2, not 3.
                continue;
            }
        }
        // While an array is open, a range starting inside it is not looked at, so arrays neither
        // nest nor overlap. For registers 2 to 4 the numbers are 2, 2, 2, the offsets 0, 1, 2 and
        // the size 3.
        if (open)
        {
            map.numbers[r] = first;
            map.offsets[r] = running++;
            if (r == last)
            {
                open = false;
                // Sizes are stored in the order the arrays begin. Temporaries and Parameters rely
                // on that: they take the next size whenever they meet offset 0.
                map.sizes[map.sizeCount++] = running;
            }
            continue;
        }
        if (lastOfRangeAt[r] == G575ListingMap::kNoArray)
        {
            continue;
        }
        map.offsets[r] = 0;
        first = r;
        last = lastOfRangeAt[r];
        running = 1;
        // An array of one register is finished at once. Leaving it open would draw in the
        // registers after it, since the end test is made only on later ones.
        if (first == last)
        {
            map.sizes[map.sizeCount++] = 1;
        }
        else
        {
            open = true;
        }
    }
    if (open)
    {
        map.sizes[map.sizeCount++] = running;
    }
    return true;
}

void G575Listing::SizeSuffix(const G575PPDeclarationWord& declaration)
{
    // The other targets get plain names without a suffix. Sizes are passed less one, so a
    // declaration of 4 components passes 3, and the second size of 0 stands for one.
    if (m_shaderMode)
    {
        glpWriteSizeTypePrecision(m_text, declaration.Components() - 1, 0, declaration.Type(),
                                  declaration.Precision());
    }
}

// Joins neighbouring temporaries of equal precision into one statement. A plain register prints
// its name, an array prints once at its first register, and the registers inside it print nothing.
// With registers 1 to 3 as an array, five temporaries give tmp0, tmp1[3] and tmp4, apart from
// their size suffixes.
void G575Listing::Temporaries()
{
    const uint32_t count = m_reader.Count(kG575PPTemporaries);
    if (count == 0)
    {
        return;
    }
    const bool mapped = m_temporaries.Present();
    uint32_t statementPrecision = 0;
    bool statementOpen = false;
    bool arrayOpen = false;
    uint32_t arraySize = 0;
    uint32_t nextSize = 0;
    for (uint32_t r = 0; r < count && !m_text.Failed(); ++r)
    {
        G575PPTemporaryWord temporary;
        m_reader.Temporary(r, temporary);
        // The first temporary of a statement sets its keyword and the precision that the following
        // ones are compared with.
        if (!statementOpen)
        {
            statementPrecision = temporary.Precision();
            statementOpen = true;
            m_text.AppendName(g575ListingName(kTemporaryKeywords, statementPrecision));
        }
        if (!mapped)
        {
            m_text.Append("tmp");
            m_text.AppendUnsigned(r);
        }
        else if (m_temporaries.offsets[r] == G575ListingMap::kNoArray)
        {
            m_text.Append("tmp");
            m_text.AppendUnsigned(m_temporaries.numbers[r]);
            SizeSuffix(temporary);
        }
        else if (m_temporaries.offsets[r] == 0)
        {
            // Takes the sizes in the order MakeMap stored them; the fallback of 1 keeps the read
            // inside the recorded sizes.
            arraySize = nextSize < m_temporaries.sizeCount ? m_temporaries.sizes[nextSize] : 1;
            ++nextSize;
            // While this is set no comma is written, because the array's remaining registers print
            // nothing that would need separating. The array's last register clears it, so the
            // comma before the next name appears again.
            arrayOpen = arraySize > 1;
            m_text.Append("tmp");
            m_text.AppendUnsigned(m_temporaries.numbers[r]);
            m_text.Append('[');
            m_text.AppendUnsigned(arraySize);
            m_text.Append(']');
            SizeSuffix(temporary);
        }
        else if (m_temporaries.offsets[r] + 1 >= arraySize)
        {
            arrayOpen = false; // the array's last temporary
        }

        if (r + 1 == count)
        {
            m_text.Append(";\n");
        }
        else
        {
            G575PPTemporaryWord next;
            m_reader.Temporary(r + 1, next);
            // Looks one register ahead to choose between a comma and the end of the statement. A
            // change of precision needs a new keyword, which the next pass writes.
            if (next.Precision() == statementPrecision)
            {
                if (!arrayOpen)
                {
                    m_text.Append(", ");
                }
            }
            else
            {
                m_text.Append(";\n");
                statementOpen = false;
            }
        }
        m_text.AdjustAllocation();
    }
    if (m_shaderMode)
    {
        m_text.Append('\n');
    }
}

void G575Listing::Attributes()
{
    const uint32_t count = m_reader.Count(kG575PPAttributes);
    for (uint32_t i = 0; i < count && !m_text.Failed(); ++i)
    {
        G575PPAttributeWord attribute;
        m_reader.Attribute(i, attribute);
        const uint32_t kind = attribute.Kind();
        // Unbound attributes are left out but still use up their number, so the printed names
        // match the stream's indices and may have gaps.
        if (kind == kG575PPAttribNone)
        {
            continue;
        }
        // These qualifiers are independent of each other; several may come before one declaration,
        // in this order.
        if (attribute.Centroid())
        {
            m_text.Append("CENTROID ");
        }
        if (attribute.NoPerspective())
        {
            m_text.Append("NONPERSPECTIVE ");
        }
        if (attribute.Flat())
        {
            m_text.Append("FLAT ");
        }
        m_text.Append("ATTRIB att");
        m_text.AppendUnsigned(i);
        SizeSuffix(attribute);
        if (IsVertexTarget(m_target))
        {
            m_text.Append(" = vertex.");
        }
        else if (IsFragmentTarget(m_target))
        {
            m_text.Append(" = fragment.");
        }
        else if (m_target == kGLDTargetGeometryShader)
        {
            m_text.Append(" = geometry.");
        }
        const uint32_t index = attribute.Index();
        switch (kind)
        {
        case kG575PPAttribPosition:
            m_text.Append("position");
            break;
        case kG575PPAttribPrimaryColor:
            m_text.Append("color.primary");
            break;
        case kG575PPAttribSecondaryColor:
            m_text.Append("color.secondary");
            break;
        case kG575PPAttribNormal:
            m_text.Append("normal");
            break;
        case kG575PPAttribFogCoord:
            m_text.Append("fogcoord");
            break;
        case kG575PPAttribWeight:
        case kG575PPAttribTexCoord:
        case kG575PPAttribMatrixIndex:
        case kG575PPAttribGenericIndexed:
        {
            // Indexed by the distance from kG575PPAttribWeight, so the four kinds must stay
            // consecutive and in the order of these names.
            static const char* const kIndexed[] = {"weight[", "texcoord[", "matrixindex[",
                                                   "attrib["};
            m_text.Append(kIndexed[kind - kG575PPAttribWeight]);
            m_text.AppendUnsigned(index);
            m_text.Append(']');
            break;
        }
        case kG575PPAttribMaterial:
        {
            m_text.Append("material.");
            m_text.Append(attribute.BackFace() ? "back." : "front.");
            m_text.AppendName(g575ListingName(kMaterialProperties, attribute.MaterialProperty()));
            break;
        }
        case kG575PPAttribFacing:
            m_text.Append("facing");
            break;
        case kG575PPAttribPointCoord:
            m_text.Append("pointCoord");
            break;
        case kG575PPAttribClipVertex:
            m_text.Append("clipVertex");
            break;
        case kG575PPAttribPointSize:
            m_text.Append("pointsize");
            break;
        case kG575PPAttribPrimitiveId:
            m_text.Append("primitiveid");
            break;
        case kG575PPAttribGeneric:
            m_text.Append("generic[");
            m_text.AppendUnsigned(attribute.GenericIndex());
            m_text.Append(']');
            break;
        case kG575PPAttribVertexId:
            m_text.Append("vertexid");
            break;
        default:
            break;
        }
        m_text.Append(";\n");
        m_text.AdjustAllocation();
    }
    // An empty section adds no blank line, though a section whose attributes were all skipped
    // still does, because count is the stream's number of entries.
    if (m_shaderMode && count > 0)
    {
        m_text.Append('\n');
    }
}

// Unlike temporaries, each parameter gets its own statement or its own line in an array, since
// each carries a binding. A single one prints as "PARAM prm0 = ...;", while an array prints its
// head, one indented binding per register and a closing brace.
void G575Listing::Parameters()
{
    const uint32_t count = m_reader.Count(kG575PPParameters);
    if (count == 0)
    {
        return;
    }
    uint32_t arraySize = 0;
    uint32_t nextSize = 0;
    for (uint32_t r = 0; r < count && !m_text.Failed(); ++r)
    {
        G575PPParameterWord parameter;
        m_reader.Parameter(r, parameter);
        if (parameter.Kind() == kG575PPParamNone)
        {
            continue;
        }
        // This value decides the text on both sides of the binding: none for a single parameter, 0
        // for an array's first element, and more for the later ones.
        const uint32_t offset = m_parameters.offsets[r];
        if (offset == G575ListingMap::kNoArray)
        {
            m_text.Append("PARAM prm");
            m_text.AppendUnsigned(m_parameters.numbers[r]);
            SizeSuffix(parameter);
            m_text.Append(" = ");
        }
        else if (offset == 0)
        {
            arraySize = nextSize < m_parameters.sizeCount ? m_parameters.sizes[nextSize] : 1;
            ++nextSize;
            m_text.Append("PARAM prm");
            m_text.AppendUnsigned(m_parameters.numbers[r]);
            m_text.Append('[');
            m_text.AppendUnsigned(arraySize);
            m_text.Append(']');
            SizeSuffix(parameter);
            m_text.Append(" = {\n    ");
        }
        else
        {
            m_text.Append("    ");
        }
        ParameterBinding(parameter);
        if (offset == G575ListingMap::kNoArray)
        {
            m_text.Append(";\n");
        }
        else if (offset + 1 >= arraySize)
        {
            // The last element closes the brace instead of adding a comma. In an array of 2 that
            // is offset 1; in an array of 1 it is the first element, so one pass prints both head
            // and end.
            m_text.Append("\n};\n");
        }
        else
        {
            m_text.Append(",\n");
        }
        m_text.AdjustAllocation();
    }
    // Written for all targets, unlike the blank lines of the earlier sections.
    m_text.Append('\n');
}

void G575Listing::ParameterBinding(const G575PPParameterWord& parameter)
{
    const uint32_t kind = parameter.Kind();
    const uint32_t b4 = parameter.Byte4();
    const uint32_t b5 = parameter.Byte5();
    // The prefix depends on the kind: program for the range from local to environment, none for a
    // literal, which prints its values in braces, and state for the rest. Local parameter 5
    // becomes "program.local[5]".
    if (kind >= kG575PPParamLocal && kind <= kG575PPParamEnvironment)
    {
        m_text.Append("program.");
    }
    else if (kind != kG575PPParamLiteral)
    {
        m_text.Append("state.");
    }
    switch (kind)
    {
    case kG575PPParamLocal:
    case kG575PPParamEnvironment:
        m_text.Append(kind == kG575PPParamLocal ? "local[" : "env[");
        // The index is the low 14 bits of the 16-bit field; the two bits above it are masked off
        // so they cannot change the number.
        m_text.AppendUnsigned(parameter.U16At(4) & 0x3FFF);
        m_text.Append(']');
        break;
    case kG575PPParamBindable:
        m_text.Append("bindable[");
        m_text.AppendUnsigned(b4);
        m_text.Append("][");
        // The second index is 20 bits wide and starts at bit 40, too wide for the single byte that
        // holds the first index.
        m_text.AppendUnsigned(parameter.Bits(40, 20));
        m_text.Append(']');
        break;
    case kG575PPParamLight:
    {
        m_text.Append("light[");
        m_text.AppendUnsigned(b4);
        m_text.Append("].");
        m_text.AppendName(g575ListingName(kLightProperties, b5 & 0xF));
        break;
    }
    case kG575PPParamLightProduct:
    {
        m_text.Append("lightprod[");
        m_text.AppendUnsigned(b4);
        m_text.Append("].");
        // The lowest bit of byte 5 picks the face and the next two the property: a value of 3
        // prints "back.diffuse".
        m_text.Append((b5 & 1) != 0 ? "back." : "front.");
        m_text.AppendName(g575ListingName(kProductProperties, (b5 >> 1) & 3));
        break;
    }
    case kG575PPParamMaterial:
    {
        // The property sits above the face bit. Property 5 belongs to the light model, not to a
        // material, so a byte of 11 (face 1, property 5) prints "lightmodel.back.scenecolor".
        const uint32_t property = (b4 >> 1) & 7;
        m_text.Append(property == 5 ? "lightmodel." : "material.");
        m_text.Append((b4 & 1) != 0 ? "back." : "front.");
        m_text.AppendName(g575ListingName(kModelMaterialProperties, property));
        break;
    }
    case kG575PPParamLightModelAmbient:
        m_text.Append("lightmodel.ambient");
        break;
    case kG575PPParamTexGenEye:
    case kG575PPParamTexGenObject:
    {
        m_text.Append("texgen[");
        // One byte holds both parts: the low five bits are the unit and the top three the
        // coordinate. For an eye plane, 0x45 prints "texgen[5].eye.r".
        m_text.AppendUnsigned(b4 & 0x1F);
        m_text.Append(kind == kG575PPParamTexGenEye ? "].eye." : "].object.");
        m_text.AppendName(g575ListingName(kTexGenCoordinates, b4 >> 5));
        break;
    }
    case kG575PPParamTexEnvColor:
        m_text.Append("texenv[");
        m_text.AppendUnsigned(b4 & 0x1F);
        m_text.Append("].color");
        break;
    case kG575PPParamClipPlane:
        m_text.Append("clip[");
        m_text.AppendUnsigned(b4);
        m_text.Append("].plane");
        break;
    case kG575PPParamFogColor:
        m_text.Append("fog.color");
        break;
    case kG575PPParamFogParameters:
        m_text.Append("fog.params");
        break;
    case kG575PPParamPointSize:
        m_text.Append("point.size");
        break;
    case kG575PPParamPointAttenuation:
        m_text.Append("point.attenuation");
        break;
    case kG575PPParamDepthRange:
        m_text.Append("depth.range");
        break;
    case kG575PPParamMatrixRow:
    {
        m_text.Append("matrix.");
        // Byte 5 packs the modifier in bits 0 and 1, the row in bits 2 and 3 and the matrix in
        // bits 4 to 6, while byte 4 is the matrix number. With byte 4 at 0, 0x39 prints
        // "matrix.modelview[0].transpose.row[2]".
        const uint32_t matrix = (b5 >> 4) & 7;
        const char* name = g575ListingName(kMatrixNames, matrix);
        // The three bits allow one more code than the table has names; without a name the matrix
        // number is left out too, as it would have no bracket to close.
        if (name != nullptr)
        {
            m_text.Append(name);
            if (matrix >= 2)
            {
                m_text.AppendUnsigned(b4);
                m_text.Append("].");
            }
        }
        // Needs no range check, since two bits cannot go beyond the four entries.
        m_text.Append(kMatrixModifiers[b5 & 3]);
        m_text.Append("row[");
        m_text.AppendUnsigned((b5 >> 2) & 3);
        m_text.Append(']');
        break;
    }
    case kG575PPParamLiteral:
        Literal(parameter);
        break;
    case kG575PPParamNormalScale:
        m_text.Append("normalscale");
        break;
    case kG575PPParamVerticesIn:
        m_text.Append("verticesIn");
        break;
    case kG575PPParamGenericUniform:
        m_text.Append("generic[");
        m_text.AppendUnsigned(parameter.GenericIndex());
        m_text.Append(']');
        break;
    default:
        break;
    }
}

// A literal of the pool, printed by the declaration byte's type. A literal the reader finds
// outside the stream prints nothing, as an unknown type does.
void G575Listing::Literal(const G575PPParameterWord& parameter)
{
    uint32_t values[4] = {};
    if (m_reader.Literal(parameter.LiteralNumber(), values) != kG575PPOK)
    {
        return;
    }
    const uint32_t type = parameter.Type();
    if (type == kG575PPTypeFixed)
    {
        m_text.Append("{-- Fixed constant data not currently supported --}");
        return;
    }
    // Keeps out unknown types before the opening brace is written, so no empty braces appear.
    if (type > kG575PPTypeUnsigned)
    {
        return;
    }
    m_text.Append('{');
    // Prints four values whatever number of components the declaration has.
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (i != 0)
        {
            m_text.Append(", ");
        }
        switch (type)
        {
        case kG575PPTypeFloat:
        {
            float value = 0.0f;
            // The pool holds raw words, so the bits are copied into a float rather than converted
            // as a number: 0x3F800000 prints as 1, not as 1065353216.
            std::memcpy(&value, &values[i], sizeof(value));
            m_text.AppendDouble(static_cast<double>(value));
            break;
        }
        case kG575PPTypeUnsigned:
            m_text.AppendUnsigned(values[i]);
            break;
        default:
            // The remaining types up to kG575PPTypeUnsigned print as signed, so a word of
            // 0xFFFFFFFF gives -1 here and 4294967295 in the unsigned case.
            m_text.AppendSigned(static_cast<int32_t>(values[i]));
            break;
        }
    }
    m_text.Append('}');
}

// Works as Attributes does: unbound outputs are skipped but keep their number, so the result names
// stay equal to the stream's indices. What follows a colour depends on the target: a face for
// vertex and geometry stages, a draw buffer for fragment stages.
void G575Listing::Outputs()
{
    const uint32_t count = m_reader.Count(kG575PPOutputs);
    for (uint32_t i = 0; i < count && !m_text.Failed(); ++i)
    {
        G575PPOutputWord output;
        m_reader.Output(i, output);
        const uint32_t kind = output.Kind();
        if (kind == kG575PPOutputNone)
        {
            continue;
        }
        if (output.Invariant())
        {
            m_text.Append("INVARIANT ");
        }
        m_text.AppendName(g575ListingName(kOutputKeywords, output.Precision()));
        m_text.AppendUnsigned(i);
        SizeSuffix(output);
        m_text.Append(" = ");
        switch (kind)
        {
        case kG575PPOutputPosition:
            m_text.Append("result.position");
            break;
        case kG575PPOutputFogCoord:
            m_text.Append("result.fogcoord");
            break;
        case kG575PPOutputPointSize:
            m_text.Append("result.pointsize");
            break;
        case kG575PPOutputPrimaryColor:
            m_text.Append("result.color");
            if (IsVertexTarget(m_target) || m_target == kGLDTargetGeometryShader)
            {
                m_text.Append(output.BackFace() ? ".back.primary" : ".front.primary");
            }
            else if (IsFragmentTarget(m_target) && output.DrawBuffer() != 0)
            {
                // Draw buffer 0 prints without an index, so a program with a single colour output
                // reads "result.color", while buffer 2 reads "result.color[2]".
                m_text.Append('[');
                m_text.AppendUnsigned(output.DrawBuffer());
                m_text.Append(']');
            }
            break;
        case kG575PPOutputSecondaryColor:
            m_text.Append("result.color");
            // Here only vertex targets name a face; the primary colour above does so for geometry
            // shaders as well.
            if (IsVertexTarget(m_target))
            {
                m_text.Append(output.BackFace() ? ".back.secondary" : ".front.secondary");
            }
            break;
        case kG575PPOutputTexCoord:
            m_text.Append("result.texcoord[");
            m_text.AppendUnsigned(output.Index());
            m_text.Append(']');
            break;
        case kG575PPOutputDepth:
            m_text.Append("result.depth");
            break;
        case kG575PPOutputClipVertex:
            m_text.Append("result.clipVertex");
            break;
        case kG575PPOutputGenericIndexed:
            m_text.Append("result.attrib[");
            m_text.AppendUnsigned(output.Index());
            m_text.Append(']');
            break;
        case kG575PPOutputPrimitiveId:
            m_text.Append("result.primitiveid");
            break;
        case kG575PPOutputLayer:
            m_text.Append("result.layer");
            break;
        case kG575PPOutputGeneric:
            m_text.Append("result.generic[");
            m_text.AppendUnsigned(output.GenericIndex());
            m_text.Append(']');
            break;
        default:
            break;
        }
        m_text.Append(";\n");
        m_text.AdjustAllocation();
    }
    // The blank line is left out only for a shader without outputs; the other targets get it even
    // when the section is empty.
    if (!(m_shaderMode && count == 0))
    {
        m_text.Append('\n');
    }
}

// Opens the stream against its byte count, then builds the listing. Null means the reader refused
// the stream, it has too many address registers, or memory ran out. On success the caller owns the
// terminated text, which comes from the gfxSystem allocator and outlives the listing object.
extern "C" char* glrHideousPPHack(const PPStream* stream, uint32_t target, uint64_t bytes)
{
    G575PPStreamReader reader;
    // The register count is limited before anything is printed, because AddressRegisters writes
    // one name per register and would otherwise follow whatever count the stream gives.
    if (reader.Open(stream, bytes) != kG575PPOK ||
        reader.AddressRegisterCount() > kG575ListingMaxAddressRegisters)
    {
        return nullptr;
    }
    G575Listing listing(reader, target);
    return listing.Make();
}
