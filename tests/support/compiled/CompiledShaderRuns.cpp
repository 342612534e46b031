// CompiledShaderRuns.cpp: the test shaders, their family-7 compiles, their payloads laid out
// for the interpreter, and the evaluator's runs of the same inputs.
#include "support/compiled/CompiledShaderRuns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "support/FakeGhalInterface.h"

namespace gfxtest
{
namespace compiled
{
using namespace GHAL3D;
using namespace ir;

namespace
{
// Compiles small shaders into EU kernels, runs those kernels on an interpreter with register
// payloads built by hand, and evaluates the same shaders on the shader IR evaluator for
// comparison. A compile step returns an SCompiledKernel, which holds the code and the payload
// facts copied from the program. A run step needs both: it loads the code, places constants and
// inputs where the facts say, and decodes the messages the thread sent. Kernel run and evaluation
// take the same input struct, so their results are comparable register by register or pixel by
// pixel. A failed load or run comes back as error text with ok left false.
const G4HDL::S3DKernelHardwareCapabilities& KernelCaps(unsigned int family)
{
    // Family 7 has no case of its own and takes the default table, as would any value other than 4
    // and 6.
    switch (family)
    {
    case 4:
        return G4HDL::g_cGen4_5HwCaps.Kernel;
    case 6:
        return G4HDL::g_cGen5_5HwCaps.Kernel;
    default:
        return G4HDL::g_cGen5_75HwCaps.Kernel;
    }
}
// One bit per destination channel, so that each FDP4 below can write a single component of the
// position.
constexpr unsigned int kMaskX = 1, kMaskY = 2, kMaskZ = 4, kMaskW = 8;

// Copies the bit pattern instead of converting the value, so 1.0f becomes 0x3F800000. Payload
// registers are filled as dwords, and memcpy does this without breaking the aliasing rules.
uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

// The FMAD result stays in r0 because two later instructions need it: FRSQ reads its w and Mul
// scales the whole sum. A sum of (2, 4, 6, 4) gives rsq(4) = 0.5 and o1 = (1, 2, 3, 2). The
// constants used here, c0 to c5, must match those the STransformVertexShader constructor declares.
Program TransformProgram()
{
    return {Op(SHADER_OPCODE_FDP4, {DOut(0, kMaskX)}, {In(0), C(0)}),
            Op(SHADER_OPCODE_FDP4, {DOut(0, kMaskY)}, {In(0), C(1)}),
            Op(SHADER_OPCODE_FDP4, {DOut(0, kMaskZ)}, {In(0), C(2)}),
            Op(SHADER_OPCODE_FDP4, {DOut(0, kMaskW)}, {In(0), C(3)}),
            Op(SHADER_OPCODE_FMAD, {DR(0)}, {In(1), C(4), C(5)}),
            Op(SHADER_OPCODE_FRSQ, {DR(1)}, {R(0).W()}),
            Mul(DOut(1), R(0), R(1)),
            Ret()};
}

// Both forms are put together from the same three instructions, so they compute the same colour.
// The values pass between the main function and the subroutine in r0 and r1.
Program TexturedProgram(bool subroutine)
{
    const CIns sample = Op(SHADER_OPCODE_SAMPLE, {DR(0)},
                           {In(1), Resource(0), Register(SHADER_REGISTER_FILE_SAMPLER, 0)});
    const CIns mad = Op(SHADER_OPCODE_FMAD, {DR(1).Saturate()}, {In(0), C(0), R(0)});
    const CIns exp = Op(SHADER_OPCODE_FEXP2, {DOut(0)}, {R(1)});
    if (!subroutine)
    {
        return {sample, mad, exp, Ret()};
    }
    // The first Ret ends the main function, so the body at label 1 is reached through the call
    // alone; the second Ret leads back to the exp.
    return {sample, Call(1), exp, Ret(), Label(1), mad, Ret()};
}

SPixelDecls TexturedDecls(bool subroutine)
{
    SPixelDecls decls;
    if (subroutine)
    {
        decls.SplitFunctions();
    }
    return decls.Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Input(1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Output(0)
        .Resource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D)
        .Sampler(0)
        .Constant(0)
        .Compiled();
}

// The kernel's code from its first instruction, with its instruction counts.
void CopyCode(SCompiledKernel& out, const CKernelProgram& program, size_t offset)
{
    tSTD::CStream<CAllocator>* stream = program.GetProgram();
    // A null stream or an offset beyond the used space leaves out.code empty, which the compile
    // functions turn into ok = false. The test also keeps the pointer range below inside the
    // stream.
    if (stream == nullptr || stream->GetUsedSpace() < offset)
    {
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(stream->GetLinearAddress());
    out.code.assign(bytes + offset, bytes + stream->GetUsedSpace());
    // Compaction leaves the stream its native size and zero-fills behind the kernel, 8 bytes a
    // compacted instruction; no instruction is eight zero bytes, and with an odd number of
    // compacted ones the fill is not even a whole native instruction.
    while (out.code.size() >= 8 &&
           std::all_of(out.code.end() - 8, out.code.end(), [](uint8_t b) { return b == 0; }))
    {
        out.code.resize(out.code.size() - 8);
    }
    // Instruction lengths differ, so the count has to walk the code from its start. Bit 29 of the
    // first dword marks the 8-byte form. For 24 bytes holding a native and then a compacted
    // instruction, at goes 0, 16, 24, giving instructions = 2 and compacted = 1.
    for (size_t at = 0; at + 8 <= out.code.size();)
    {
        uint32_t dword0 = 0;
        std::memcpy(&dword0, out.code.data() + at, 4);
        const bool compact = (dword0 >> 29 & 1) != 0;
        ++out.instructions;
        out.compacted += compact ? 1 : 0;
        at += compact ? 8 : 16;
    }
}

// Reads the payload layout that the run functions rely on. It has to be called while the program
// still exists, so from within the finish callback of CompileKernel.
void CopyFacts(SCompiledKernel& out, CGen4KernelProgram& program)
{
    out.constantReadOffset = program.GetConstantURBEntryReadOffset();
    out.constantReadLength = program.GetConstantURBEntryReadLength();
    out.payloadStart = program.GetURBPayloadStartRegister();
    out.urbReadLength = program.GetURBEntryReadLength();
    out.grfCount = program.GetGRFRegisterCount();
    // Element i belongs to resource i. RunPixelKernel takes element 0 and rejects a sampler
    // message that goes through another binding-table entry.
    for (unsigned int i = 0; i < 4; ++i)
    {
        out.resourceBindingTableIndexes.push_back(program.GetResourceBindingTableIndex(i));
    }
}

// Builds the eight dwords of one register, low in dwords 0-3 and high in dwords 4-7. The pair is
// either two neighbouring constants or the same input of vertex 0 and vertex 1.
std::vector<uint32_t> Row(const SEvalVec4& low, const SEvalVec4& high)
{
    std::vector<uint32_t> r(8);
    for (unsigned int c = 0; c < 4; ++c)
    {
        r[c] = low.bits[c];
        r[4 + c] = high.bits[c];
    }
    return r;
}

// A key that is not in the map yields a default SEvalVec4 and not an error, so a test may leave
// out constants or inputs. This also fills the second half of a row when the number of constants
// is odd.
SEvalVec4 Lookup(const std::map<uint32_t, SEvalVec4>& m, uint32_t key)
{
    const auto it = m.find(key);
    return it != m.end() ? it->second : SEvalVec4();
}

// Declared registers of a declaration set, in order.
std::vector<uint32_t> Declared(const CShaderDecl* decl)
{
    std::vector<uint32_t> out;
    // A null or empty declaration set gives an empty list, and the highest number is asked for
    // only when something is declared.
    if (decl != nullptr && decl->GetCount() != 0)
    {
        // Register numbers may have gaps. Declared registers 0 and 3 give {0, 3}, and the run
        // functions then place them one after the other in the payload with no room for 1 and 2.
        for (uint32_t r = 0; r <= decl->GetMaxNumber(); ++r)
        {
            if (decl->IsDeclared(r))
            {
                out.push_back(r);
            }
        }
    }
    return out;
}
} // namespace

// ----- the shaders -----

STransformVertexShader::STransformVertexShader()
    : built(TransformProgram(), SVertexDecls()
                                    .Input(0, SHADER_USAGE_POSITION)
                                    .Input(1, SHADER_USAGE_COLOR)
                                    .Output(0, SHADER_USAGE_POSITION)
                                    .Output(1, SHADER_USAGE_COLOR))
{
    // When the build gave no shader, the constructor still completes and shader() returns null.
    if (built.shader != nullptr)
    {
        for (unsigned int c = 0; c < 6; ++c)
        {
            built.shader->DeclareConstantRegister(c);
        }
    }
}

// The same flag goes to the program and to its declarations, because a program with a call and a
// label needs the declarations that were set up with SplitFunctions.
STexturedPixelShader::STexturedPixelShader(bool subroutine)
    : built(TexturedProgram(subroutine), TexturedDecls(subroutine))
{
}

// ----- compiles -----

SGen4VertexShaderKernelProgramCacheKey VertexKey()
{
    SGen4VertexShaderKernelProgramCacheKey key = {};
    // RunVertexKernel looks for the outputs behind the header rows, so the kernel has to write
    // that header.
    key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
    return key;
}

SGen4PixelShaderKernelProgramCacheKey PixelKey()
{
    SGen4PixelShaderKernelProgramCacheKey key = {};
    // RunPixelKernel takes its colours from the final render-target write, hence the enabled
    // colour writes.
    key.NonOrthogonalState.SetColorWriteEnable(true);
    return key;
}

namespace
{
// Makes the program of the kernel for the family and, when that succeeds, lets finish copy
// what the runs need out of it before the program is deleted.
template <class TProgram, class TShader, class TKey, class Finish>
SCompiledKernel CompileKernel(unsigned int family, const TShader* shader, const TKey& key,
                              Finish finish)
{
    SCompiledKernel out;
    out.family = family;
    // Declared before the program and still alive when it is deleted, since the program is created
    // from this object's global data.
    FakeGhalInterface wa;
    TProgram* program = nullptr;
    out.result = TProgram::Create(wa.GlobalData(), PLATFORM{10, 7, family}, KernelCaps(family),
                                  shader, &key, program);
    // Success needs both the result 1 and a program. Otherwise ok stays false, the code stays
    // empty and out.result keeps the value Create returned.
    if (out.result != 1 || program == nullptr)
    {
        return out;
    }
    finish(out, *program);
    TProgram::Delete(program);
    return out;
}
} // namespace

// The vertex kernel is taken from offset 0 of the stream, as there is one dispatch form to copy.
SCompiledKernel CompileVertexKernel(const CVertexShader* shader,
                                    const SGen4VertexShaderKernelProgramCacheKey& key,
                                    unsigned int family)
{
    return CompileKernel<CGen4VertexShaderKernelProgram>(
        family, shader, key,
        [](SCompiledKernel& out, CGen4VertexShaderKernelProgram& program)
        {
            CopyCode(out, program, 0);
            CopyFacts(out, program);
            out.ok = !out.code.empty();
        });
}

SCompiledKernel CompilePixelKernel(const CPixelShader* shader,
                                   const SGen4PixelShaderKernelProgramCacheKey& key)
{
    return CompileKernel<CGen4PixelShaderKernelProgram>(
        7, shader, key,
        [](SCompiledKernel& out, CGen4PixelShaderKernelProgram& program)
        {
            size_t offset = 0;
            // A program that holds both widths yields its 16-pixel kernel. Width and offset have
            // to come from the same branch, because RunPixelKernel derives the subspan count, the
            // pixel mask and the colour layout from the width.
            if (program.CompiledFor16PixelDispatch())
            {
                out.width = 16;
                offset = program.GetSIMD16ProgramOffset();
            }
            else if (program.CompiledFor8PixelDispatch())
            {
                out.width = 8;
                offset = program.GetSIMD8ProgramOffset();
            }
            CopyCode(out, program, offset);
            CopyFacts(out, program);
            // Replaces the count that CopyFacts stored with the one for the chosen width, so it
            // has to come after that call.
            out.grfCount = out.width == 16 ? program.GetSIMD16GRFRegisterCount()
                                           : program.GetSIMD8GRFRegisterCount();
            out.ok = !out.code.empty() && out.width != 0;
        });
}

// ----- vertex runs -----

SVertexRun RunVertexKernel(const SCompiledKernel& kernel, const CVertexShader* shader,
                           const SVertexInputs& inputs, bool trace)
{
    SVertexRun out;
    CEUInterpreter eu(kernel.family);
    eu.SetTrace(trace);
    if (!eu.Load(kernel.code.data(), kernel.code.size()))
    {
        out.error = eu.Error();
        return out;
    }
    // r0: the URB handles of the two vertices and the thread's other header words.
    eu.SetGRF<uint32_t>(0, 0, {0x100, 0x7001, 0x7002, 0x7003, 0x104, 0x7005, 0x7006, 0x7007});
    unsigned int reg = 1;
    // The constant rows from the read offset on: row k + 1 holds constants 2k and 2k + 1; row
    // 0 (the point-width constants) is zero here.
    for (unsigned int row = kernel.constantReadOffset;
         row < kernel.constantReadOffset + kernel.constantReadLength; ++row, ++reg)
    {
        // A skipped row still uses up its register, because continue runs ++reg. With read offset
        // 1 and length 3, rows 1 to 3 put c0-c5 into r1-r3, and the first declared input lands in
        // r4.
        if (row == 0)
        {
            continue;
        }
        const uint32_t k = row - 1;
        eu.SetGRF<uint32_t>(
            reg, 0, Row(Lookup(inputs.constants, 2 * k), Lookup(inputs.constants, 2 * k + 1)));
    }
    for (const uint32_t r : Declared(shader->GetInputRegisterDeclarations()))
    {
        eu.SetGRF<uint32_t>(reg++, 0,
                            Row(Lookup(inputs.inputs[0], r), Lookup(inputs.inputs[1], r)));
    }
    const EURunResult result = eu.Run();
    if (result != EU_RUN_END_OF_THREAD)
    {
        out.error = "the vertex kernel did not end its thread: " + eu.Error();
        if (trace)
        {
            out.error += "\n" + eu.Trace();
        }
        return out;
    }
    for (const SEUMessage& m : eu.Messages())
    {
        if (m.Kind != EU_MESSAGE_URB_WRITE)
        {
            continue;
        }
        out.urbWrites.push_back(m);
        // Register 0 of the message is its header, so data row i is read from register 1 + i. With
        // UrbOffset 1 and i = 0 the row is 2, and dword 6 becomes component 2 of vertex 1 in that
        // row.
        for (unsigned int i = 0; i < m.Rows(); ++i)
        {
            // The URB offset counts rows of two registers.
            const size_t at = size_t(2) * m.UrbOffset + i;
            for (unsigned int v = 0; v < 2; ++v)
            {
                // The entry grows to the highest row written so far. Rows that no write covers
                // keep default values.
                if (out.entry[v].size() <= at)
                {
                    out.entry[v].resize(at + 1);
                }
                for (unsigned int c = 0; c < 4; ++c)
                {
                    out.entry[v][at].bits[c] = m.Dword(1 + i, 4 * v + c);
                }
            }
        }
    }
    // The header: two registers, and on family 7 the 4D position's two.
    size_t at = kernel.family == 7 ? 4 : 2;
    // Each declared output owns one row, in register order, so at advances even when the row was
    // not written. On family 7, outputs 0 and 1 are rows 4 and 5. A row beyond the entry leaves
    // the output out of the map.
    for (const uint32_t r : Declared(shader->GetOutputRegisterDeclarations()))
    {
        for (unsigned int v = 0; v < 2; ++v)
        {
            if (at < out.entry[v].size())
            {
                out.outputs[v][r] = out.entry[v][at];
            }
        }
        ++at;
    }
    // The thread has to end with a URB write. If a message of another kind ended it, the last URB
    // write has no end-of-thread mark and the run fails here.
    out.ok = !out.urbWrites.empty() && out.urbWrites.back().EndOfThread;
    if (!out.ok)
    {
        out.error = "the thread did not end with a URB write";
    }
    return out;
}

// Only the lowest bit of vertex selects the inputs, which keeps the index inside the array of two.
SEvalResult EvaluateVertex(const CVertexShader* shader, const SVertexInputs& inputs,
                           unsigned int vertex)
{
    CShaderEvaluator e;
    for (const auto& i : inputs.inputs[vertex & 1])
    {
        e.SetInput(i.first, i.second);
    }
    for (const auto& c : inputs.constants)
    {
        e.SetConstant(c.first, c.second);
    }
    return e.Run(shader);
}

// ----- pixel runs -----

float SPlane::At(float dx, float dy) const
{
    // The order of the float operations is kept deliberately apart in two steps, as another order
    // can round differently. With a = 2, b = 3, c = 1 at (4, 5), line is 9 and the result is 24.
    const float line = a * dx + c;
    return line + b * dy;
}

SEvalVec4 STestTexture::At(float u, float v) const
{
    // The clamp is done in double before the conversion, because converting a negative value to
    // uint32_t is undefined. With extent 4, t = 0.6 gives 2, t = 1.0 gives 4 and is clamped to 3,
    // and t = -0.1 gives -1 and is clamped to 0. The extent has to be at least 1.
    const auto index = [](float t, uint32_t extent)
    {
        const double f = std::floor(double(t) * extent);
        return uint32_t(std::clamp(f, 0.0, double(extent) - 1.0));
    };
    return texel ? texel(index(u, width), index(v, height)) : SEvalVec4();
}

std::array<uint32_t, 2> SPixelInputs::Pixel(unsigned int p) const
{
    // Pixel 6 lies in subspan 6 / 4 = 1; its low bits give x + 0 and y + 1, the lower-left pixel.
    // A number past the given subspans makes at() throw.
    const std::array<uint32_t, 2> s = subspans.at(p / 4);
    return {s[0] + (p & 1), s[1] + ((p >> 1) & 1)};
}

SPixelRun RunPixelKernel(const SCompiledKernel& kernel, const CPixelShader* shader,
                         const SPixelInputs& inputs, bool trace)
{
    SPixelRun out;
    // A subspan is four pixels, so 16 pixels need four and 8 pixels need two. The check also keeps
    // the subspan dwords written below clear of the mask in dword 7.
    if (inputs.subspans.size() != kernel.width / 4)
    {
        out.error =
            "a thread of this width takes " + std::to_string(kernel.width / 4) + " subspans";
        return out;
    }
    CEUInterpreter eu(7);
    eu.SetTrace(trace);
    if (!eu.Load(kernel.code.data(), kernel.code.size()))
    {
        out.error = eu.Error();
        return out;
    }
    const unsigned int resource = kernel.resourceBindingTableIndexes.at(0);
    // The callback captures locals by reference, which holds because eu.Run is called within this
    // function. It notes the binding-table index before checking it, so a rejected sample is still
    // visible in the result.
    eu.SetSampler(
        [&](const SEUMessage& m, SEUTexture& texture, std::string& error)
        {
            out.samplerBindingTableIndexes.push_back(m.BindingTableIndex);
            if (m.BindingTableIndex != resource)
            {
                error = "a sample through binding-table entry " +
                        std::to_string(m.BindingTableIndex) + ", not the texture's " +
                        std::to_string(resource);
                return false;
            }
            texture.Width = inputs.texture.width;
            texture.Height = inputs.texture.height;
            texture.Texel = [&](uint32_t x, uint32_t y, uint32_t, uint32_t)
            {
                // The texel function has to be set if the kernel samples, since calling an empty
                // std::function throws.
                const SEvalVec4 t = inputs.texture.texel(x, y);
                return std::array<uint32_t, 5>{t.bits[0], t.bits[1], t.bits[2], t.bits[3], 0};
            };
            return true;
        });
    eu.SetGRF<uint32_t>(0, 0, {0x11, 0x22, 0, 0x33, 0, 0x44, 0, 0x55});
    std::vector<uint32_t> r1 = {Bits(inputs.originX), Bits(inputs.originY), 0, 0, 0, 0, 0, 0};
    for (size_t s = 0; s < inputs.subspans.size(); ++s)
    {
        // The y coordinate goes into the high half and x into the low half, so (3, 5) becomes
        // 0x00050003. Both must fit in 16 bits.
        r1[2 + s] = inputs.subspans[s][1] << 16 | inputs.subspans[s][0];
    }
    // One bit per pixel of the dispatch. The same value goes to the payload and to the
    // interpreter's dispatch mask, so the two agree.
    r1[7] = kernel.width == 16 ? 0xFFFF : 0xFF;
    eu.SetGRF<uint32_t>(1, 0, r1);
    eu.SetDispatchMask(uint16_t(r1[7]));
    unsigned int reg = kernel.payloadStart;
    // The constant rows: row k + 2 holds constants 2k and 2k + 1 (rows 0 and 1, the render
    // target's and the fog's, are zero here).
    for (unsigned int row = kernel.constantReadOffset;
         row < kernel.constantReadOffset + kernel.constantReadLength; ++row, ++reg)
    {
        // Skipped rows keep their registers here too. With payloadStart 2, read offset 2 and
        // length 1, c0 and c1 are in r2, the position register is r3 and the first input takes r4
        // and r5.
        if (row < 2)
        {
            continue;
        }
        const uint32_t k = row - 2;
        eu.SetGRF<uint32_t>(
            reg, 0, Row(Lookup(inputs.constants, 2 * k), Lookup(inputs.constants, 2 * k + 1)));
    }
    // The setup data: the position register, then two per input.
    const auto plane = [](const SPlane& p) {
        return std::vector<uint32_t>{Bits(p.a), Bits(p.b), 0, Bits(p.c)};
    };
    std::vector<uint32_t> position = plane(SPlane());
    const std::vector<uint32_t> w = plane(inputs.inverseW);
    position.insert(position.end(), w.begin(), w.end());
    eu.SetGRF<uint32_t>(reg++, 0, position);
    for (const uint32_t r : Declared(shader->GetInputRegisterDeclarations()))
    {
        const auto it = inputs.planes.find(r);
        // A declared input without planes gets zero planes but still takes its two registers;
        // otherwise the inputs after it would shift.
        const std::array<SPlane, 4> p =
            it != inputs.planes.end() ? it->second : std::array<SPlane, 4>{};
        for (unsigned int half = 0; half < 2; ++half)
        {
            std::vector<uint32_t> setup = plane(p[2 * half]);
            const std::vector<uint32_t> second = plane(p[2 * half + 1]);
            setup.insert(setup.end(), second.begin(), second.end());
            eu.SetGRF<uint32_t>(reg++, 0, setup);
        }
    }
    const EURunResult result = eu.Run();
    // Copied before the result is checked, so a failed run still shows what the thread had sent.
    out.messages = eu.Messages();
    if (result != EU_RUN_END_OF_THREAD || out.messages.empty())
    {
        out.error = "the pixel kernel did not end its thread: " + eu.Error();
        if (trace)
        {
            out.error += "\n" + eu.Trace();
        }
        return out;
    }
    const SEUMessage& m = out.messages.back();
    if (m.Kind != EU_MESSAGE_RENDER_TARGET_WRITE || !m.Header)
    {
        out.error = "the thread did not end with a render-target write with a header";
        return out;
    }
    const unsigned int control = m.MessageControl & 7;
    // The low three bits have to fit the dispatch width, as the colour layout read below depends
    // on it.
    const unsigned int wanted = kernel.width == 16 ? 0 : 4;
    if (control != wanted)
    {
        out.error = "the render-target write has message control " + std::to_string(control);
        return out;
    }
    out.lastRenderTarget = (m.MessageControl >> 3 & 1) != 0;
    out.colour.resize(kernel.width);
    // Pixel 9, channel 2 is read from register 2 + 2 + 4 = 8, dword 1.
    for (unsigned int p = 0; p < kernel.width; ++p)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            // After the header: channels r, g, b, a of pixels 0-7 a register each, then
            // those of pixels 8-15.
            out.colour[p].bits[c] = m.Dword(2 + c + 4 * (p / 8), p % 8);
        }
    }
    out.ok = true;
    return out;
}

SEvalResult EvaluatePixel(const CPixelShader* shader, const SPixelInputs& inputs,
                          unsigned int pixel)
{
    const std::array<uint32_t, 2> xy = inputs.Pixel(pixel);
    const float dx = float(xy[0]) - inputs.originX;
    const float dy = float(xy[1]) - inputs.originY;
    // The interpolated planes are multiplied by w to undo the perspective division: a plane value
    // of 3 with 1/w = 0.5 gives w = 2 and an input of 6. The 1/w plane must not be zero at the
    // pixel.
    const float w = 1.0f / inputs.inverseW.At(dx, dy);
    CShaderEvaluator e;
    for (const auto& i : inputs.planes)
    {
        SEvalVec4 v;
        for (unsigned int c = 0; c < 4; ++c)
        {
            v.bits[c] = Bits(i.second[c].At(dx, dy) * w);
        }
        e.SetInput(i.first, v);
    }
    for (const auto& c : inputs.constants)
    {
        e.SetConstant(c.first, c.second);
    }
    // Sampling uses the texel function the kernel run uses, but here At turns coordinates into
    // texels, while in the kernel run the interpreter does so.
    e.SetSample([&](const SEvalSample& s)
                { return inputs.texture.At(s.coordinates.F(0), s.coordinates.F(1)); });
    return e.Run(shader);
}
} // namespace compiled
} // namespace gfxtest
