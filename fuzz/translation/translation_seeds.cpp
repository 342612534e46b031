// translation_seeds.cpp: writes the seed inputs of the translation fuzz target, host programs
// made with the stand-in host's builder and a variant key each: vertex and fragment programs
// with declarations of every kind, every move, unary, arithmetic and matrix opcode with
// swizzles, masks, saturation and staging, arrays with relative addressing, literals, the
// draw-buffer rules, labels, texture instructions for the pre-scan, opcodes without a
// translation and a few malformed programs. Each seed is one file.
//
// Usage: translation_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Host/PPStreamBuilder.h"
#include "fuzz/translation/TranslationInput.h"

using namespace PlatformHost;

namespace
{
// Host opcodes used here.
enum : uint8_t
{
    // These numbers go to the stream builder as they are, so the gaps matter: an opcode added here
    // needs its host value, not the next free one.
    kMOV = 0,
    kABS = 2,
    kCEI = 3,
    kFRC = 4,
    kFLR = 5,
    kFWD = 6,
    kSSG = 7,
    kNOT = 10,
    kNSE = 11,
    kSQT = 12,
    kRSQ = 13,
    kRCP = 14,
    kEX2 = 16,
    kRAD = 22,
    kDEG = 23,
    kADD = 31,
    kSUB = 32,
    kMOD = 33,
    kMUL = 34,
    kMLC = 35,
    kANL = 36,
    kORL = 37,
    kXRL = 38,
    kDOT = 39,
    kDP3 = 40,
    kDP4 = 41,
    kDPH = 42,
    kMIN = 44,
    kMAX = 45,
    kXPD = 46,
    kPOW = 56,
    kDIV = 58,
    kLRP = 60,
    kCLM = 61,
    kMAD = 63,
    kTEX = 66,
    kTXP = 67,
    kBRA = 75,
    kCAL = 76,
    kTXD = 98,
    kEXPE = 112,
    kLOGE = 113,
    kINVERSESQRT = 134,
};

// Register files, passed as the first argument of PPSource::Of and PPDestination::Of; the second
// argument is the index within that file.
enum : uint8_t
{
    kAttribute = 0,
    kTemporary = 1,
    kParameter = 2,
    kOutput = 3,
    kAddress = 4,
};

PPAttribute Attribute(uint8_t kind, uint8_t index = 0)
{
    PPAttribute a;
    a.kind = kind;
    a.index = index;
    return a;
}

PPOutput Output(uint8_t kind, uint8_t index = 0)
{
    PPOutput o;
    o.kind = kind;
    o.index = index;
    return o;
}

// Differs from Output(4) in setting drawBuffer rather than index, so several colour outputs of one
// program can be told apart.
PPOutput Color(uint8_t drawBuffer)
{
    PPOutput o;
    o.kind = 4;
    o.drawBuffer = drawBuffer;
    return o;
}

// An operand of several columns. Callers put 4-column matrices at indices 0 and 4, four registers
// apart, so that two of them do not overlap.
PPSource Matrix(uint8_t file, uint16_t index, uint8_t columns = 4, uint8_t components = 4)
{
    PPSource s = PPSource::Of(file, index);
    s.columns = columns;
    s.components = components;
    return s;
}

// Matrix results go to temporaries only. With the eight that VertexFrame declares, indices 0 and 4
// are the two places for a 4-column result.
PPDestination MatrixDestination(uint16_t index, uint8_t columns = 4, uint8_t components = 4)
{
    PPDestination d = PPDestination::Of(kTemporary, index);
    d.columns = columns;
    d.components = components;
    return d;
}

// Works on its own copy of the destination, so it can wrap a temporary expression inside a builder
// chain.
PPDestination Swizzled(PPDestination d, uint8_t swizzle)
{
    d.swizzle = swizzle;
    return d;
}

// A vertex program with attributes (position and texture coordinates), outputs, eight
// temporaries, four locals, a literal and an array of locals.
PPStreamBuilder VertexFrame()
{
    PPStreamBuilder b;
    for (int t = 0; t < 8; ++t)
    {
        b.AddTemporary();
    }
    // Instructions name attributes and outputs by the order of these calls: attribute 0 is kind 1
    // and attributes 1 to 4 are kind 7; output 0 is kind 1, outputs 1 to 4 are kind 6 and output 5
    // is kind 4. Inserting a declaration in the middle shifts the indices used by the functions
    // below.
    b.AddAttribute(Attribute(1));
    for (uint8_t u = 0; u < 4; ++u)
    {
        b.AddAttribute(Attribute(7, u));
    }
    b.AddOutput(Output(1));
    for (uint8_t u = 0; u < 4; ++u)
    {
        b.AddOutput(Output(6, u));
    }
    b.AddOutput(Output(4));
    // Eight locals take parameters 0 to 7, enough for two 4-column matrices at 0 and 4. The
    // literal added after them is read as parameter 8.
    for (uint16_t l = 0; l < 8; ++l)
    {
        b.AddParameter(PPParameter::Local(l));
    }
    b.AddParameterArray(4, 7);
    b.AddLiteralParameter(0.5f, -2.0f, 3.0f, 1.0f);
    b.SetAddressRegisters(1);
    return b;
}

PPStreamBuilder UnaryOpcodes()
{
    PPStreamBuilder b = VertexFrame();
    const uint8_t unary[] = {kMOV, kABS, kCEI, kFRC, kFLR, kSSG,        kNOT,
                             kSQT, kRSQ, kRCP, kRAD, kDEG, kINVERSESQRT};
    // Cycles through 1, 2, 3, 4 and back to 1, for the output and the attribute alike. Thirteen
    // opcodes therefore overwrite some outputs several times, and output 0 is left for the last
    // move.
    uint16_t out = 1;
    for (uint8_t op : unary)
    {
        b.AddInstruction(op)
            .Destination(PPDestination::Of(kOutput, out))
            .Source(PPSource::Of(kAttribute, out, 0x1B));
        out = static_cast<uint16_t>(out % 4 + 1);
    }
    // The loop swizzles only sources; this instruction combines a partial write mask with a
    // swizzled destination.
    b.AddInstruction(kFRC)
        .Destination(Swizzled(PPDestination::Of(kOutput, 2, 0x3), 0x1B))
        .Source(PPSource::Of(kAttribute, 1));
    // Output 5 lies outside the loop's cycle, and its source is the literal rather than a local.
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kOutput, 5))
        .Source(PPSource::Of(kParameter, 8, 0xE1));
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kOutput, 0))
        .Source(PPSource::Of(kAttribute, 0));
    return b;
}

PPStreamBuilder ArithmeticOpcodes()
{
    PPStreamBuilder b = VertexFrame();
    const uint8_t two[] = {kADD, kSUB, kMOD, kMUL, kANL, kORL, kXRL, kDOT,  kDP3,
                           kDP4, kDPH, kMIN, kMAX, kXPD, kPOW, kDIV, kEXPE, kLOGE};
    // Each result lands in temporary 1. The opcode's parity picks the destination swizzle, which
    // mixes both forms without a second table: kADD is 31 and gets 0x1B, kSUB is 32 and gets 0xE4.
    for (uint8_t op : two)
    {
        b.AddInstruction(op)
            .Destination(Swizzled(PPDestination::Of(kTemporary, 1), op % 2 ? 0x1B : 0xE4))
            .Source(PPSource::Of(kAttribute, 1))
            .Source(PPSource::Of(kParameter, 2, 0x4E));
    }
    // The three-source opcodes read temporary 1, which the loop above has written, together with a
    // local and the literal, so one instruction draws on both register files.
    for (uint8_t op : {kLRP, kCLM, kMAD})
    {
        b.AddInstruction(op)
            .Destination(PPDestination::Of(kOutput, 3))
            .Source(PPSource::Of(kTemporary, 1))
            .Source(PPSource::Of(kParameter, 1))
            .Source(PPSource::Of(kParameter, 8))
            .Saturate();
    }
    return b;
}

// Builds one program from matrix operands. kMUL appears with several operand shapes, because the
// shapes and not the opcode tell a vector product from a matrix product.
PPStreamBuilder MatrixForms()
{
    PPStreamBuilder b = VertexFrame();
    b.AddInstruction(kMOV).Destination(MatrixDestination(0)).Source(Matrix(kParameter, 0));
    b.AddInstruction(kADD)
        .Destination(MatrixDestination(4))
        .Source(Matrix(kTemporary, 0))
        .Source(Matrix(kParameter, 4));
    // Destination and first source are the same four temporaries, so the division is done in
    // place.
    b.AddInstruction(kDIV)
        .Destination(MatrixDestination(4))
        .Source(Matrix(kTemporary, 4))
        .Source(Matrix(kParameter, 0));
    b.AddInstruction(kMLC)
        .Destination(MatrixDestination(0))
        .Source(Matrix(kTemporary, 0))
        .Source(Matrix(kParameter, 4));
    // A vector on the left and a matrix on the right; the product further down with the matrix
    // first covers the opposite order.
    b.AddInstruction(kMUL)
        .Destination(PPDestination::Of(kTemporary, 6))
        .Source(PPSource::Of(kAttribute, 1))
        .Source(Matrix(kParameter, 0));
    // The vector is its own destination. Each component of the product needs the whole old vector,
    // so a result written too early would spoil the components after it.
    b.AddInstruction(kMUL)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kTemporary, 0))
        .Source(Matrix(kParameter, 4));
    b.AddInstruction(kMUL)
        .Destination(Swizzled(PPDestination::Of(kTemporary, 6), 0x1B))
        .Source(Matrix(kParameter, 0))
        .Source(PPSource::Of(kAttribute, 2));
    // The same overlap for whole matrices: temporaries 0 to 3 are both the left operand and the
    // result.
    b.AddInstruction(kMUL)
        .Destination(MatrixDestination(0))
        .Source(Matrix(kTemporary, 0))
        .Source(Matrix(kParameter, 4));
    // A 3 x 3 product, smaller than the default shape, with a swizzle on the matrix destination.
    b.AddInstruction(kMUL)
        .Destination(Swizzled(MatrixDestination(4, 3, 3), 0x1B))
        .Source(Matrix(kParameter, 0, 3, 3))
        .Source(Matrix(kParameter, 4, 3, 3));
    // A source of one column and one component against a full matrix, the scalar case of kMUL.
    b.AddInstruction(kMUL)
        .Destination(MatrixDestination(4))
        .Source(Matrix(kAttribute, 1, 1, 1))
        .Source(Matrix(kParameter, 0));
    return b;
}

PPStreamBuilder ArraysAndRelative()
{
    PPStreamBuilder b = VertexFrame();
    // The array starts at temporary 2 and takes in temporary 3, which the next instruction writes
    // by its plain index. The same storage is thus reached both directly and through the relative
    // operands below.
    b.AddTemporaryArray(2, 5);
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kTemporary, 3))
        .Source(PPSource::Of(kAttribute, 1));
    PPSource relative = PPSource::Of(kTemporary, 2);
    relative.relative = true;
    b.AddInstruction(kMOV).Destination(PPDestination::Of(kOutput, 1)).Source(relative);
    // A relative read that also carries a constant offset, into the parameter array VertexFrame
    // declares from index 4.
    PPSource parameter = PPSource::Of(kParameter, 4);
    parameter.relative = true;
    parameter.offset = 1;
    b.AddInstruction(kMOV).Destination(PPDestination::Of(kOutput, 2)).Source(parameter);
    // The write side of relative addressing, on the same temporary array that was read above.
    PPDestination into = PPDestination::Of(kTemporary, 2);
    into.relative = true;
    b.AddInstruction(kMOV).Destination(into).Source(PPSource::Of(kAttribute, 2));
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kAddress, 0, 1))
        .Source(PPSource::Of(kParameter, 8));
    return b;
}

// A fragment program with one colour output, texture coordinates and a derivative width.
PPStreamBuilder FragmentColor(uint8_t outputs)
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddTemporary();
    b.AddAttribute(Attribute(7, 0));
    b.AddAttribute(Attribute(7, 1));
    b.AddAttribute(Attribute(2));
    b.AddAttribute(Attribute(1));
    for (uint8_t o = 0; o < outputs; ++o)
    {
        b.AddOutput(Color(o));
    }
    // Comes after the colours, so its index equals the outputs argument: with 3 colours they are
    // outputs 0 to 2 and this one is output 3. The final move relies on that.
    b.AddOutput(Output(7));
    b.AddParameter(PPParameter::Local(0));
    b.AddInstruction(kFWD)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kAttribute, 0));
    for (uint8_t o = 0; o < outputs; ++o)
    {
        // Only output 0 gets the 0x1B swizzle, so a program with several colours holds both
        // destination forms.
        b.AddInstruction(kMUL)
            .Destination(Swizzled(PPDestination::Of(kOutput, o), o == 0 ? 0x1B : 0xE4))
            .Source(PPSource::Of(kTemporary, 0))
            .Source(PPSource::Of(kAttribute, 2));
    }
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kOutput, outputs, 0x1))
        .Source(PPSource::Of(kAttribute, 3, 0xAA));
    return b;
}

PPStreamBuilder Textures()
{
    PPStreamBuilder b;
    b.AddTemporary();
    b.AddAttribute(Attribute(7, 0));
    // Parameter 0 is the one that the kTXP instruction below passes as its extra source, marked by
    // SamplerParameter.
    b.AddParameter(PPParameter::Indexed(21, 0));
    b.AddOutput(Color(0));
    b.AddInstruction(kTEX)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kAttribute, 0))
        .Texture(2, 3);
    b.AddInstruction(kTXP)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kAttribute, 0))
        .Source(PPSource::Of(kParameter, 0))
        .Texture(6)
        .SamplerParameter();
    b.AddInstruction(kTXD)
        .Destination(PPDestination::Of(kOutput, 0))
        .Source(PPSource::Of(kTemporary, 0));
    return b;
}

PPStreamBuilder Labels()
{
    PPStreamBuilder b = VertexFrame();
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kAttribute, 0));
    b.AddInstruction(kADD)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kTemporary, 0))
        .Source(PPSource::Of(kParameter, 0));
    b.AddInstruction(kMOV)
        .Destination(PPDestination::Of(kOutput, 0))
        .Source(PPSource::Of(kTemporary, 0));
    // The call and the branch name the same target, so one label has to serve two references of
    // different kinds.
    b.AddInstruction(kCAL).Target(3);
    b.AddInstruction(kBRA).Target(3);
    return b;
}

// The operands are the same whatever the opcode, all of them temporaries that VertexFrame
// declares, so the seeds made here differ only in the opcode.
PPStreamBuilder Single(uint8_t opcode)
{
    PPStreamBuilder b = VertexFrame();
    b.AddInstruction(opcode)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kTemporary, 1))
        .Source(PPSource::Of(kTemporary, 2))
        .Source(PPSource::Of(kTemporary, 3));
    return b;
}

// The programs read at most eight locals.
bool Write(const std::string& folder, const std::string& name, const PPStreamBuilder& builder,
           uint8_t stage, uint64_t key,
           std::vector<GLDHostParameterValue> values = std::vector<GLDHostParameterValue>(8))
{
    // When the caller gives no values, the table holds eight zeroed entries of 16 bytes, so the
    // stream starts at byte 10 + 128 = 138 of the seed.
    const PPStreamImage image = builder.Build();
    const std::vector<uint8_t> input =
        gfxfuzz::EncodeTranslationInput(key, stage, values, image.Data(), image.Bytes());
    const std::string path = folder + "/seed_" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(input.data(), 1, input.size(), file) == input.size();
    // Buffered bytes may reach the disk only at the close, so its result counts too. fclose stands
    // left of && so that the file is closed even after a short write.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Key bits: 0-5 clip planes, 6 framebuffer object, 7-8 colour clamps, 9 points, 10 program
    // point size, 11-26 clamped units, 32-40 draw buffers, 41-48 point-sprite units.
    const uint64_t clipAndPoints = 0x3Full | (1ull << 9) | (1ull << 10) | (3ull << 7);
    // Write stands left of && ok in each line below, so one failed seed does not keep the others
    // from being written; the failure still shows in the exit code.
    bool ok = true;
    ok = Write(folder, "empty_vertex", PPStreamBuilder(), 0, 0) && ok;
    ok = Write(folder, "empty_fragment", PPStreamBuilder(), 2, 0) && ok;
    // Stage 1 is neither vertex (0) nor pixel (2), and the target accepts a shader only for those
    // two, so this seed exercises the path that returns none.
    ok = Write(folder, "empty_geometry", PPStreamBuilder(), 1, 0) && ok;
    ok = Write(folder, "unary", UnaryOpcodes(), 0, 0) && ok;
    // clipAndPoints is 0x7BF: bits 0 to 5 and 7 to 10 are set, and bit 6, the framebuffer object,
    // is clear.
    ok = Write(folder, "unary_clamped", UnaryOpcodes(), 0, clipAndPoints) && ok;
    ok = Write(folder, "arithmetic", ArithmeticOpcodes(), 0, 0) && ok;
    ok = Write(folder, "matrices", MatrixForms(), 0, 0) && ok;
    ok = Write(folder, "arrays", ArraysAndRelative(), 0, 0) && ok;
    ok = Write(folder, "labels", Labels(), 0, 0) && ok;
    // 0x5 << 32 sets key bits 32 and 34, two draw buffers for a program that declares a single
    // colour output.
    ok = Write(folder, "fragment_broadcast", FragmentColor(1), 2, 0x5ull << 32) && ok;
    // Sets points, the first point-sprite unit and the framebuffer object together.
    ok = Write(folder, "fragment_points", FragmentColor(1), 2,
               (1ull << 9) | (1ull << 41) | (1ull << 6)) &&
         ok;
    // Three colour outputs with an option, against a key of 0x6 << 32: bits 33 and 34 are set
    // while bit 32, the first draw buffer, stays clear.
    PPStreamBuilder drawBuffers = FragmentColor(3);
    drawBuffers.AddOption(12);
    ok = Write(folder, "fragment_draw_buffers", drawBuffers, 2, 0x6ull << 32) && ok;
    // Replaces the default eight values with a single one, matching the one parameter the program
    // declares.
    ok = Write(folder, "textures", Textures(), 2, 0, {{{1, 0, 0, 0}}}) && ok;
    PPStreamBuilder invariant = VertexFrame();
    invariant.AddOption(0);
    ok = Write(folder, "position_invariant", invariant, 0, clipAndPoints) && ok;
    ok = Write(folder, "unsupported", Single(kNSE), 0, 0) && ok;
    ok = Write(folder, "not_built", Single(kEX2), 0, 0) && ok;
    // The attribute is added after the program is built and becomes attribute 4. No instruction
    // reads it, so the seed tests the declaration alone.
    PPStreamBuilder facing = FragmentColor(1);
    facing.AddAttribute(Attribute(11));
    ok = Write(folder, "facing", facing, 2, 0) && ok;
    // VertexFrame uses indices 0 to 3 for outputs of kind 6; this one has index 8 and goes last,
    // so outputs 0 to 5 keep their places.
    PPStreamBuilder texcoord = VertexFrame();
    texcoord.AddOutput(Output(6, 8));
    ok = Write(folder, "texcoord_index_8", texcoord, 0, 0) && ok;
    // The word count after the destination is forced to 0 although a source follows, so the
    // instruction's own length disagrees with its operands. kADD also gets one source here instead
    // of two.
    PPStreamBuilder beyond = VertexFrame();
    beyond.AddInstruction(kADD)
        .Destination(PPDestination::Of(kTemporary, 0))
        .Source(PPSource::Of(kTemporary, 1))
        .ForceWordsAfterDestination(0);
    ok = Write(folder, "operand_beyond_n", beyond, 0, 0) && ok;
    return ok ? 0 : 1;
}
