// g575_shaderadditions.cpp: the code added before and after the host instructions for GL state
// the program does not see.
//
// Before them, in this order: the window-position flip of a fragment program drawn into a
// framebuffer object, position invariance (with the window-space point centre when points are
// drawn), the eye-space clip position of a position-invariant vertex program with clip planes,
// and the clip-plane discards of a fragment program. After them: the clip distances of a vertex
// program, the program point size, and the coverage of round points in a fragment program.
//
// Constants are those of the variant's binding table that the table recorded for these
// additions (modelview-projection and modelview rows, clip planes, the flip vector, the two
// point vectors); the clip-distance registers and channels come from the translation's
// clip-plane table.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderadditions.h"

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadermath.h"

using namespace GHAL3D;

namespace
{
constexpr uint64_t kKeyClipPlanes = 0x3F;
constexpr uint64_t kKeyPoints = 1ull << 9;
constexpr uint64_t kKeyProgramPointSize = 1ull << 10;
constexpr uint32_t kShaderIdMultiplier = 65599;
// The point's window-space centre (vertex output, fragment input) with its size terms.
constexpr uint32_t kPointRegister = 12;
constexpr uint32_t kPointSizeRegister = 1;
constexpr uint32_t kColorRegister = 0;

constexpr uint32_t kX = 1;
constexpr uint32_t kY = 2;
constexpr uint32_t kZ = 4;
constexpr uint32_t kW = 8;

constexpr uint32_t kZero = 0;
constexpr uint32_t kOne = 0x3F800000u;
constexpr uint32_t kMinusOne = 0xBF800000u;
constexpr uint32_t kHalf = 0x3F000000u;
constexpr uint32_t kOneAndAHalf = 0x3FC00000u;
constexpr uint32_t kMinusQuarter = 0xBE800000u;
constexpr uint32_t kMinusSixteenth = 0xBD800000u;
constexpr uint32_t kEighth = 0x3E000000u;
constexpr uint32_t kThreeEighths = 0x3EC00000u;
constexpr uint32_t kFiveEighths = 0x3F200000u;
constexpr uint32_t kSevenEighths = 0x3F600000u;

bool IsVertex(const G575Translation& t)
{
    return g575IsVertexProgram(t.info->program);
}

// IR input register `reg`, every channel or channel c replicated.
shdrSourceRegister Input(uint32_t reg, uint32_t flags = 0)
{
    shdrSourceRegister record;
    initSourceRegisterUsingTemporary(record, reg, 0, flags);
    record.token.SetFile(SHADER_REGISTER_FILE_INPUT);
    return record;
}

shdrSourceRegister InputChannel(uint32_t reg, uint32_t c, uint32_t flags = 0)
{
    shdrSourceRegister record = g575TemporaryChannel(reg, c, flags);
    record.token.SetFile(SHADER_REGISTER_FILE_INPUT);
    return record;
}

// IR output register `reg` in the channels of `mask`; a point-size or colour redirect takes
// the writes of its register as it does for the program's own instructions.
shdrDestinationRegister Output(const G575Translation& t, uint32_t reg, uint32_t mask = 0xF)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    if (reg == kPointSizeRegister && program.pointSizeRedirect >= 0)
    {
        return g575TemporaryMask(static_cast<uint32_t>(program.pointSizeRedirect), mask);
    }
    if (reg == kColorRegister && program.colorRedirect >= 0)
    {
        return g575TemporaryMask(static_cast<uint32_t>(program.colorRedirect), mask);
    }
    shdrDestinationRegister record = g575TemporaryMask(reg, mask);
    record.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
    return record;
}

// Record `index` of the binding table where the shader reads it; a missing record (-1) fails.
bool Constant(const G575Translation& t, int64_t index, shdrSourceRegister& record)
{
    return index >= 0 && initSourceRegisterFromConstant(record, t.info, index);
}

bool Emit(G575Translation& t, SHADER_OPCODE opcode, const shdrDestinationRegister& d,
          std::initializer_list<const shdrSourceRegister*> sources,
          SHADER_COMPARISON comparison = SHADER_COMPARISON_NONE)
{
    return g575Emit(t, g575Opcode(opcode, comparison), &d, sources);
}

// An instruction with a conditional test on the source (if, discard), or none (else, end if).
bool Conditional(G575Translation& t, SHADER_OPCODE opcode, SHADER_CONDITIONAL conditional,
                 const shdrSourceRegister& tested)
{
    SShaderOpcodeToken token = g575Opcode(opcode);
    token.SetConditional(conditional);
    return g575Emit(t, token, nullptr, {&tested});
}

bool Bare(G575Translation& t, SHADER_OPCODE opcode)
{
    return g575Emit(t, g575Opcode(opcode), nullptr, {});
}

uint32_t ChannelOf(uint32_t mask)
{
    return mask & kX ? 0 : mask & kY ? 1 : mask & kZ ? 2 : 3;
}

// ----- before the host instructions -----

// The position a fragment program reads, flipped for a framebuffer object: the substitute
// temporary = in(position) x (1, -1, 1, 1) + the flip vector.
bool WindowPositionFlip(G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    if (IsVertex(t) || !program.positionInputSubstitute)
    {
        return true;
    }
    const shdrSourceRegister position = Input(program.positionInputRegister);
    shdrSourceRegister flip;
    shdrSourceRegister offset;
    g575Immediate(flip, kOne, kMinusOne, kOne, kOne);
    return Constant(t, program.flipRecord, offset) &&
           Emit(t, SHADER_OPCODE_FMAD, g575TemporaryMask(program.positionInputTemporary),
                {&position, &flip, &offset});
}

// The window-space centre of a point from the clip-space position t: out(12) =
// floor(t.xy / t.w x viewport scale + viewport offset, and t.zw / t.w).
bool PointCentre(G575Translation& t, uint32_t position)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    uint32_t t2 = 0;
    shdrSourceRegister scale;
    shdrSourceRegister offset;
    if (!g575Scratch(t, t2) || !Constant(t, program.pointRecord, scale) ||
        !Constant(t, program.pointRecord + 1, offset))
    {
        return false;
    }
    const shdrSourceRegister p = g575TemporarySource(position);
    const shdrSourceRegister w = g575TemporaryChannel(t2, 3);
    const shdrDestinationRegister xy = g575TemporaryMask(position, kX | kY);
    if (!Emit(t, SHADER_OPCODE_FRCP, g575TemporaryMask(t2), {&p}) ||
        !Emit(t, SHADER_OPCODE_FMUL, xy, {&p, &w}) ||
        !Emit(t, SHADER_OPCODE_FMUL, xy, {&p, &scale}) ||
        !Emit(t, SHADER_OPCODE_FADD, xy, {&p, &offset}) ||
        !Emit(t, SHADER_OPCODE_FRNDD, Output(t, kPointRegister), {&p}))
    {
        return false;
    }
    g575Release(t, t2);
    return true;
}

// ARB_position_invariant: out(position) = the modelview-projection rows dotted with the
// position, computed here rather than by the program.
bool PositionInvariance(G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    if ((program.optionFlags & kG575OptionPositionInvariant) == 0)
    {
        return true;
    }
    uint32_t position = 0;
    if (!g575Scratch(t, position))
    {
        return false;
    }
    const shdrSourceRegister in = Input(program.positionInputRegister);
    for (uint32_t row = 0; row < 4; ++row)
    {
        shdrSourceRegister m;
        if (program.firstRowRecord[0] < 0 || !Constant(t, program.firstRowRecord[0] + row, m) ||
            !Emit(t, SHADER_OPCODE_FDP4, g575TemporaryMask(position, 1u << row), {&m, &in}))
        {
            return false;
        }
    }
    const shdrSourceRegister p = g575TemporarySource(position);
    if (!Emit(t, SHADER_OPCODE_MOV, Output(t, program.positionOutputRegister), {&p}) ||
        ((t.info->key & kKeyPoints) != 0 && !PointCentre(t, position)))
    {
        return false;
    }
    g575Release(t, position);
    return true;
}

// The eye-space position the clip planes are evaluated against, from the modelview rows, w
// first.
bool ClipPosition(G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    if (!IsVertex(t) || (t.info->key & kKeyClipPlanes) == 0 ||
        (program.optionFlags & kG575OptionPositionInvariant) == 0)
    {
        return true;
    }
    const shdrSourceRegister in = Input(program.positionInputRegister);
    for (uint32_t k = 0; k < 4; ++k)
    {
        const uint32_t row = 3 - k;
        shdrSourceRegister v;
        if (program.firstRowRecord[1] < 0 || !Constant(t, program.firstRowRecord[1] + row, v) ||
            !Emit(t, SHADER_OPCODE_FDP4, g575TemporaryMask(program.redirectTemporary, 1u << row),
                  {&v, &in}))
        {
            return false;
        }
    }
    return true;
}

// A fragment is discarded where any enabled plane's interpolated distance is below 0.
bool FragmentClipping(G575Translation& t)
{
    if (IsVertex(t) || (t.info->key & kKeyClipPlanes) == 0)
    {
        return true;
    }
    const shdrSourceRegister zero = g575Constant(kZero);
    for (const G575ClipPlane& plane : t.clipPlanes)
    {
        if (!plane.enabled)
        {
            continue;
        }
        const shdrSourceRegister distance = InputChannel(plane.reg, ChannelOf(plane.channelMask));
        SShaderOpcodeToken discard = g575Opcode(SHADER_OPCODE_DISCARD_FCMP, SHADER_COMPARISON_LT);
        if (!g575Emit(t, discard, nullptr, {&distance, &zero}))
        {
            return false;
        }
    }
    return true;
}

// ----- after the host instructions -----

// Each enabled plane's distance into the channel of its clip-distance register: the plane
// dotted with the clip position.
bool ClipDistances(G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    const uint64_t planes = t.info->key & kKeyClipPlanes;
    if (!IsVertex(t) || planes == 0)
    {
        return true;
    }
    t.info->shaderId = t.info->shaderId * kShaderIdMultiplier + static_cast<uint32_t>(planes);
    const shdrSourceRegister position = g575TemporarySource(program.redirectTemporary);
    for (const G575ClipPlane& plane : t.clipPlanes)
    {
        shdrSourceRegister equation;
        if (plane.enabled && (!Constant(t, plane.record, equation) ||
                              !Emit(t, SHADER_OPCODE_FDP4, Output(t, plane.reg, plane.channelMask),
                                    {&equation, &position})))
        {
            return false;
        }
    }
    return true;
}

// The point size the program wrote: out(1) = size + 1.5; out(12).z = size / 2, out(12).w =
// (size / 2)^2, the radius terms round points need.
bool ProgramPointSize(G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    if (!IsVertex(t) || program.pointSizeRedirect < 0)
    {
        return true;
    }
    const uint32_t s = static_cast<uint32_t>(program.pointSizeRedirect);
    const shdrSourceRegister size = g575TemporarySource(s);
    const shdrSourceRegister radius = g575TemporaryChannel(s, 0);
    const shdrSourceRegister margin = g575Constant(kOneAndAHalf);
    const shdrSourceRegister half = g575Constant(kHalf);
    shdrDestinationRegister out = g575TemporaryMask(kPointSizeRegister);
    out.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
    return Emit(t, SHADER_OPCODE_FADD, out, {&size, &margin}) &&
           Emit(t, SHADER_OPCODE_FMUL, g575TemporaryMask(s, kX), {&radius, &half}) &&
           Emit(t, SHADER_OPCODE_MOV, Output(t, kPointRegister, kZ), {&radius}) &&
           Emit(t, SHADER_OPCODE_FMUL, Output(t, kPointRegister, kW), {&radius, &radius});
}

// T4.mask = (a CMP 0) ? taken : otherwise.
bool Select(G575Translation& t, SHADER_COMPARISON comparison, uint32_t t4, uint32_t mask,
            const shdrSourceRegister& a, uint32_t taken, uint32_t otherwise)
{
    const shdrSourceRegister zero = g575Constant(kZero);
    const shdrSourceRegister yes = g575Constant(taken);
    const shdrSourceRegister no = g575Constant(otherwise);
    return Emit(t, SHADER_OPCODE_FCMPSEL, g575TemporaryMask(t4, mask), {&a, &zero, &yes, &no},
                comparison);
}

// The radius terms: T5.x the squared radius, T6 the thresholds of the coverage bands.
bool RadiusTerms(G575Translation& t, uint32_t t5, uint32_t t6)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    if ((t.info->key & kKeyProgramPointSize) == 0)
    {
        shdrSourceRegister coverage;
        shdrSourceRegister threshold;
        return Constant(t, program.pointRecord, coverage) &&
               Constant(t, program.pointRecord + 1, threshold) &&
               Emit(t, SHADER_OPCODE_MOV, g575TemporaryMask(t5), {&coverage}) &&
               Emit(t, SHADER_OPCODE_MOV, g575TemporaryMask(t6), {&threshold});
    }
    // From the vertex program's point size: in(12).z the radius r, in(12).w its square.
    const shdrSourceRegister r = InputChannel(kPointRegister, 2);
    const shdrSourceRegister minusR = InputChannel(kPointRegister, 2, kG575OperandNegate);
    const shdrSourceRegister squared = InputChannel(kPointRegister, 3);
    const shdrSourceRegister quarter = g575Constant(kMinusQuarter);
    const shdrSourceRegister half = g575Constant(kHalf);
    const shdrSourceRegister sixteenth = g575Constant(kMinusSixteenth);
    const shdrSourceRegister halfR = g575TemporaryChannel(t5, 3);
    const shdrSourceRegister minusHalfR = g575TemporaryChannel(t5, 3, kG575OperandNegate);
    return Emit(t, SHADER_OPCODE_MOV, g575TemporaryMask(t5, kX), {&squared}) &&
           Emit(t, SHADER_OPCODE_FADD, g575TemporaryMask(t6, kX), {&r, &quarter}) &&
           Emit(t, SHADER_OPCODE_FADD, g575TemporaryMask(t6, kY), {&minusR, &quarter}) &&
           Emit(t, SHADER_OPCODE_FMUL, g575TemporaryMask(t5, kW), {&r, &half}) &&
           Emit(t, SHADER_OPCODE_FADD, g575TemporaryMask(t6, kZ), {&minusHalfR, &sixteenth}) &&
           Emit(t, SHADER_OPCODE_FADD, g575TemporaryMask(t6, kW), {&halfR, &sixteenth});
}

// Round points: the coverage T4.z of the fragment from its squared distance to the point's
// centre, 1 well inside, discarded well outside, in eighths across the edge; the colour's
// alpha is scaled by it.
bool RoundPoints(G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    if (IsVertex(t) || (t.info->key & kKeyPoints) == 0)
    {
        return true;
    }
    if (program.colorRedirect < 0)
    {
        return false;
    }
    uint32_t tt[6];
    if (!g575ScratchEach(t, tt, 6) || !RadiusTerms(t, tt[4], tt[5]))
    {
        return false;
    }
    const uint32_t t1 = tt[0];
    const uint32_t t2 = tt[1];
    const uint32_t t3 = tt[2];
    const uint32_t t4 = tt[3];
    const uint32_t t5 = tt[4];
    const uint32_t t6 = tt[5];
    const shdrSourceRegister position = Input(0);
    const shdrSourceRegister centre = Input(kPointRegister, kG575OperandNegate);
    const shdrSourceRegister offset = g575TemporarySource(t1);
    const shdrSourceRegister squared = g575TemporaryChannel(t5, 0);
    const shdrSourceRegister distance = g575TemporaryChannel(t2, 0, kG575OperandNegate);
    const shdrSourceRegister margin = g575TemporaryChannel(t3, 0);
    const shdrSourceRegister band = g575TemporaryChannel(t4, 0);
    const shdrSourceRegister inside = g575TemporaryChannel(t4, 1);
    const auto threshold = [&](uint32_t c)
    { return g575TemporaryChannel(t6, c, kG575OperandNegate); };
    const shdrSourceRegister inner = threshold(0);
    const shdrSourceRegister outer = threshold(1);
    const shdrSourceRegister lower = threshold(2);
    const shdrSourceRegister upper = threshold(3);
    const shdrSourceRegister one = g575Constant(kOne);
    const shdrSourceRegister half = g575Constant(kHalf);
    const shdrDestinationRegister bandX = g575TemporaryMask(t4, kX);
    const shdrDestinationRegister coverage = g575TemporaryMask(t4, kZ);
    const bool built =
        Emit(t, SHADER_OPCODE_FADD, g575TemporaryMask(t1), {&position, &centre}) &&
        Emit(t, SHADER_OPCODE_FDP2, g575TemporaryMask(t2, kX), {&offset, &offset}) &&
        Emit(t, SHADER_OPCODE_FADD, g575TemporaryMask(t3, kX), {&squared, &distance}) &&
        Emit(t, SHADER_OPCODE_FADD, bandX, {&margin, &inner}) &&
        Select(t, SHADER_COMPARISON_GE, t4, kY, band, kOne, kZero) &&
        Conditional(t, SHADER_OPCODE_IF, SHADER_CONDITIONAL_NONZERO, inside) &&
        Emit(t, SHADER_OPCODE_MOV, coverage, {&one}) && Bare(t, SHADER_OPCODE_ELSE) &&
        Emit(t, SHADER_OPCODE_FADD, bandX, {&margin, &outer}) &&
        Select(t, SHADER_COMPARISON_LT, t4, kY, band, kOne, kZero) &&
        Conditional(t, SHADER_OPCODE_DISCARD, SHADER_CONDITIONAL_NONZERO, inside) &&
        Conditional(t, SHADER_OPCODE_IF, SHADER_CONDITIONAL_ZERO, inside) &&
        Select(t, SHADER_COMPARISON_LT, t4, kY, margin, kOne, kZero) &&
        Conditional(t, SHADER_OPCODE_IF, SHADER_CONDITIONAL_NONZERO, inside) &&
        Emit(t, SHADER_OPCODE_FADD, bandX, {&margin, &lower}) &&
        Select(t, SHADER_COMPARISON_LT, t4, kZ, band, kEighth, kThreeEighths) &&
        Bare(t, SHADER_OPCODE_ELSE) &&
        Select(t, SHADER_COMPARISON_GT, t4, kY, margin, kOne, kZero) &&
        Conditional(t, SHADER_OPCODE_IF, SHADER_CONDITIONAL_NONZERO, inside) &&
        Emit(t, SHADER_OPCODE_FADD, bandX, {&margin, &upper}) &&
        Select(t, SHADER_COMPARISON_LT, t4, kZ, band, kFiveEighths, kSevenEighths) &&
        Bare(t, SHADER_OPCODE_ELSE) && Emit(t, SHADER_OPCODE_MOV, coverage, {&half}) &&
        Bare(t, SHADER_OPCODE_ENDIF) && Bare(t, SHADER_OPCODE_ENDIF) &&
        Bare(t, SHADER_OPCODE_ENDIF) && Bare(t, SHADER_OPCODE_ENDIF);
    if (!built)
    {
        return false;
    }
    // The colour the program wrote, its alpha scaled by the coverage.
    const uint32_t color = static_cast<uint32_t>(program.colorRedirect);
    const shdrSourceRegister written = g575TemporarySource(color);
    const shdrSourceRegister alpha = g575TemporaryChannel(color, 3);
    const shdrSourceRegister scale = g575TemporaryChannel(t4, 2);
    shdrDestinationRegister out = g575TemporaryMask(kColorRegister);
    out.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
    shdrDestinationRegister outW = out;
    outW.token.SetWriteMask(SShaderWriteMask(kW));
    if (!Emit(t, SHADER_OPCODE_MOV, out, {&written}) ||
        !Emit(t, SHADER_OPCODE_FMUL, outW, {&alpha, &scale}))
    {
        return false;
    }
    g575ReleaseEach(t, tt, 6);
    return true;
}
} // namespace

bool g575AddCodeBeforeInstructions(G575Translation& t)
{
    return WindowPositionFlip(t) && PositionInvariance(t) && ClipPosition(t) && FragmentClipping(t);
}

bool g575AddCodeAfterInstructions(G575Translation& t)
{
    return ClipDistances(t) && ProgramPointSize(t) && RoundPoints(t);
}
