// SamplePrograms.cpp: the sample host program streams.
#include "tools/programs/SamplePrograms.h"

namespace gfxprograms
{
using namespace PlatformHost;

namespace
{
// Opcode numbers, handed to AddInstruction as they are. They are fixed values with gaps, so a new
// one needs its own explicit number rather than the next free place in the list.
enum : uint8_t
{
    kMOV = 0,
    kDP4 = 41,
    kMAD = 63,
    kSWZ = 65,
    kTEX = 66,
    kARL = 72,
    kBRA = 75,
    kCAL = 76,
    kIF = 85,
    kLOOP = 86,
    kENDIF = 89,
    kENDLOOP = 90,
};

// Register files, the first argument of PPSource::Of and PPDestination::Of. The second argument is
// an index within that file, counted from 0 in the order the registers were added to the builder.
constexpr uint8_t kFileAttribute = 0;
constexpr uint8_t kFileTemporary = 1;
constexpr uint8_t kFileParameter = 2;
constexpr uint8_t kFileOutput = 3;
constexpr uint8_t kFileAddress = 4;

// Attribute and output kinds are numbered separately: colour is 2 as an attribute but 4 as an
// output, and a texture coordinate is 7 and 6. A constant of one group must not be used for the
// other.
constexpr uint8_t kAttributePosition = 1;
constexpr uint8_t kAttributeColour = 2;
constexpr uint8_t kOutputPosition = 1;
constexpr uint8_t kOutputColour = 4;
constexpr uint8_t kAttributeTexCoord = 7;
constexpr uint8_t kOutputTexCoord = 6;

// Sets the kind alone; every other field keeps the default that PPAttribute gives it.
PPAttribute AttributeOf(uint8_t kind)
{
    PPAttribute attribute;
    attribute.kind = kind;
    return attribute;
}

PPOutput OutputOf(uint8_t kind)
{
    PPOutput output;
    output.kind = kind;
    return output;
}
// A vertex program that copies the position and one more attribute to their outputs.
PPStreamBuilder PositionAndOneMore(uint8_t attribute, uint8_t output)
{
    PPStreamBuilder b;
    // The order of these calls fixes the indices the two moves use: position becomes attribute 0
    // and output 0, the caller's pair becomes index 1 in both files.
    b.AddAttribute(AttributeOf(kAttributePosition));
    b.AddAttribute(AttributeOf(attribute));
    b.AddOutput(OutputOf(kOutputPosition));
    b.AddOutput(OutputOf(output));
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kFileOutput, 0))
        .Source(PPSource::Of(kFileAttribute, 0));
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kFileOutput, 1))
        .Source(PPSource::Of(kFileAttribute, 1));
    return b;
}
} // namespace

PPStreamBuilder PassThroughVertexProgram()
{
    return PositionAndOneMore(kAttributeColour, kOutputColour);
}

// Reads as an attribute (kind 2) the colour that PassThroughVertexProgram writes as an output
// (kind 4), so the two work as a pair.
PPStreamBuilder ColourFragmentProgram()
{
    PPStreamBuilder b;
    b.AddAttribute(AttributeOf(kAttributeColour));
    b.AddOutput(OutputOf(kOutputColour));
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kFileOutput, 0))
        .Source(PPSource::Of(kFileAttribute, 0));
    return b;
}

PPStreamBuilder TexturedVertexProgram()
{
    return PositionAndOneMore(kAttributeTexCoord, kOutputTexCoord);
}

// Texture takes the target first and the unit second, the reverse of this function's parameters;
// the defaults give Texture(3, 0).
PPStreamBuilder TextureFragmentProgram(uint8_t unit, uint8_t target)
{
    PPStreamBuilder b;
    b.AddAttribute(AttributeOf(kAttributeTexCoord));
    b.AddOutput(OutputOf(kOutputColour));
    b.AddInstruction(kTEX)
        .Destination(PPDestination::Of(kFileOutput, 0))
        .Source(PPSource::Of(kFileAttribute, 0))
        .Texture(target, unit);
    return b;
}

PPStreamBuilder TenLineExample()
{
    PPStreamBuilder b;
    b.AddOption(0);
    b.AddTemporary();
    b.AddTemporary();
    PPAttribute position;
    position.kind = 1;
    b.AddAttribute(position);
    b.AddParameter(PPParameter::MatrixRow(0, 0, 0, 0));
    PPOutput result;
    result.kind = 1;
    b.AddOutput(result);
    // The write mask 0x1 limits the result to x, the dot product of the matrix row and the vertex
    // position.
    b.AddInstruction(kDP4)
        .Destination(PPDestination::Of(kFileOutput, 0, 0x1))
        .Source(PPSource::Of(kFileParameter, 0))
        .Source(PPSource::Of(kFileAttribute, 0));
    return b;
}

PPStreamBuilder FragmentExample()
{
    PPStreamBuilder b;
    // The ARL near the end writes address register 0, so one must be declared.
    b.SetAddressRegisters(1);
    for (int i = 0; i < 3; ++i)
    {
        b.AddTemporary();
    }
    PPAttribute color;
    color.kind = 2;
    b.AddAttribute(color);
    PPAttribute texcoord;
    texcoord.kind = 7;
    b.AddAttribute(texcoord);
    // Parameter i is program local i, so the indices 3 and 2 used below name locals 3 and 2.
    for (uint16_t i = 0; i < 4; ++i)
    {
        b.AddParameter(PPParameter::Local(i));
    }
    PPOutput result;
    result.kind = 4;
    b.AddOutput(result);

    // The negation belongs to this one operand object, so the MAD subtracts temporary 1: attribute
    // 1 times parameter 3, less temporary 1, clamped to 0..1 and written to xyz only (mask 0x7).
    PPSource negated = PPSource::Of(kFileTemporary, 1);
    negated.negate = true;
    b.AddInstruction(kMAD)
        .Destination(PPDestination::Of(kFileTemporary, 0, 0x7))
        .Source(PPSource::Of(kFileAttribute, 1))
        .Source(PPSource::Of(kFileParameter, 3, 0x00))
        .Source(negated)
        .Saturate();
    // Only this write to output 0 depends on a condition; the last MOV writes the same output
    // unconditionally.
    PPDestination conditional = PPDestination::Of(kFileOutput, 0);
    conditional.conditionTest = 3;
    b.AddInstruction(kMOV).Destination(conditional).Source(PPSource::Of(kFileTemporary, 2));
    b.AddInstruction(kTEX)
        .Destination(PPDestination::Of(kFileTemporary, 0))
        .Source(PPSource::Of(kFileAttribute, 1))
        .Texture(3, 0);
    // SWZ chooses each result component separately, so it takes four selectors in place of one
    // packed swizzle.
    b.AddInstruction(kSWZ)
        .Destination(PPDestination::Of(kFileTemporary, 1))
        .Source(PPSource::Of(kFileAttribute, 0))
        .ExtendedSwizzle(0, 5, 9, 8);
    b.AddInstruction(kBRA).Target(7);
    b.AddInstruction(kARL)
        .Destination(PPDestination::Of(kFileAddress, 0, 0x1))
        .Source(PPSource::Of(kFileParameter, 2));
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kFileOutput, 0))
        .Source(PPSource::Of(kFileTemporary, 0));
    return b;
}

PPStreamBuilder ShaderExample(uint32_t instructions)
{
    // Five instructions are always present: CAL, LOOP, IF, ENDIF and ENDLOOP. Moves fill the rest,
    // so 8 gives three moves and 2 is raised to 5 and gives none. The lower limit also keeps the
    // unsigned total - 5 from wrapping round to a huge loop count.
    const uint32_t total = instructions < 5 ? 5 : instructions;
    PPStreamBuilder b;
    b.SetAddressRegisters(1);
    for (int i = 0; i < 4; ++i)
    {
        b.AddTemporary();
    }
    b.AddTemporaryArray(1, 2);
    PPAttribute position;
    position.kind = 1;
    b.AddAttribute(position);
    // The literal becomes parameter 0, which the LOOP reads, and the two matrix rows become
    // parameters 1 and 2.
    b.AddLiteralParameter(1.0f, 0.5f, 0.0f, -2.0f);
    b.AddParameter(PPParameter::MatrixRow(0, 0, 0, 0));
    b.AddParameter(PPParameter::MatrixRow(0, 0, 1, 0));
    b.AddParameterArray(1, 2);
    PPOutput result;
    result.kind = 1;
    b.AddOutput(result);

    // The target moves with the length of the program: the default of 8 instructions gives 9.
    b.AddInstruction(kCAL).Target(total + 1).MainEntry();
    b.AddInstruction(kLOOP).Source(PPSource::Of(kFileParameter, 0));
    // The IF tests a single value, so the operand is cut down to one component of temporary 3.
    PPSource flag = PPSource::Of(kFileTemporary, 3, 0x00);
    flag.components = 1;
    b.AddInstruction(kIF).Source(flag).Shape(1, 1, 3);
    // One relative operand, based on parameter 1 with an offset of 1, serves every move in the
    // loop below, so the moves are identical and differ only in number.
    PPSource relative = PPSource::Of(kFileParameter, 1);
    relative.relative = true;
    relative.offset = 1;
    for (uint32_t i = 0; i < total - 5; ++i)
    {
        b.AddInstruction(kMOV).Destination(PPDestination::Of(kFileTemporary, 2)).Source(relative);
    }
    // Blocks close in the reverse order of opening: the IF lies inside the LOOP.
    b.AddInstruction(kENDIF);
    b.AddInstruction(kENDLOOP);
    return b;
}

// Numbers run from 0 without gaps, so a caller can count up until it gets false; a new sample
// takes the next number. On false the three output arguments are left untouched. The names are
// string literals and stay valid after the call.
bool SampleProgram(uint32_t n, PPStreamBuilder& builder, uint16_t& target, const char*& name)
{
    switch (n)
    {
    case 0:
        builder = TenLineExample();
        target = kGLDTargetVertexProgram;
        name = "the ten-line vertex program";
        return true;
    case 1:
        builder = FragmentExample();
        target = kGLDTargetFragmentProgram;
        name = "a fragment program";
        return true;
    case 2:
        builder = ShaderExample();
        target = kGLDTargetVertexShader;
        name = "a vertex shader";
        return true;
    default:
        return false;
    }
}
} // namespace gfxprograms
