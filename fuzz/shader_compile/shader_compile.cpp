// shader_compile: arbitrary bytes as a small vertex or pixel shader, written with the tests'
// shader IR builder, compiled by the real kernel programs (CGen4VertexShaderKernelProgram::Create
// and CGen4PixelShaderKernelProgram::Create, the whole chain to the linked kernel) for the
// family and the kernel key the bytes choose. Every run must end in a kernel or a failure word,
// without a crash, a hang, a leak or a read outside its objects.
//
// Layout: byte 0 the form (bits 0-1: vertex shader, pixel shader, the vertex kernel without a
// shader; bits 2-3 the family 7, 4, 3 or 6; bit 4 raw flow control: blocks are neither
// matched nor closed); byte 1 the work-around bits (one per byte 13, 14, 15, 20, 21, 27, 38:
// all bits of the byte; bit 7: a vertex shader declares two resources); byte 2 the declared
// constant registers c0-c7 (a bit each); bytes 3 to 6 the vertex key (its flags, element count,
// position and point-size elements) or 3 to 38 the pixel key, and for a pixel shader one byte
// of declared inputs; then instructions, each an opcode byte followed by the bytes of its
// operands (one a register, one a swizzle or mask and modifier byte each), until the program
// holds kMaxInstructions (a switch's cases and the closing of open blocks counted) or the
// bytes run out. A compile's cost grows with the program: a short one keeps runs quick while
// every opcode, block form and nesting depth stays in reach.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "fuzz/FuzzCheck.h"
#include "support/FakeGhalInterface.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using namespace gfxtest::ir;
using gfxfuzz::Check;

namespace
{
constexpr unsigned int kMaxInstructions = 24;
// Opcode bytes read at most, those that add nothing (an else outside an if) included.
constexpr unsigned int kMaxSteps = 64;
constexpr unsigned int kMaxDepth = 6;

// Reads bytes in order; 0 past the end.
struct SReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    bool More() const { return at < size; }
};

// The arithmetic, conversion and compare opcodes a generated instruction takes.
const SHADER_OPCODE kArithmetic[] = {
    SHADER_OPCODE_MOV,    SHADER_OPCODE_FCMPSEL, SHADER_OPCODE_ICMPSEL, SHADER_OPCODE_MOVCND,
    SHADER_OPCODE_FADD,   SHADER_OPCODE_CLAMP,   SHADER_OPCODE_FCOS,    SHADER_OPCODE_FCRS,
    SHADER_OPCODE_FDIV,   SHADER_OPCODE_FDP2,    SHADER_OPCODE_FDP3,    SHADER_OPCODE_FDP4,
    SHADER_OPCODE_FDPH,   SHADER_OPCODE_FEXP2,   SHADER_OPCODE_FEXP,    SHADER_OPCODE_FFRC,
    SHADER_OPCODE_FLERP,  SHADER_OPCODE_FLOG2,   SHADER_OPCODE_FLOG,    SHADER_OPCODE_FMAD,
    SHADER_OPCODE_FMAX,   SHADER_OPCODE_FMIN,    SHADER_OPCODE_FMUL,    SHADER_OPCODE_FNRM3,
    SHADER_OPCODE_FNRM4,  SHADER_OPCODE_FPOW,    SHADER_OPCODE_FRCP,    SHADER_OPCODE_FRNDE,
    SHADER_OPCODE_FRNDD,  SHADER_OPCODE_FRNDZ,   SHADER_OPCODE_FRSQ,    SHADER_OPCODE_FSGN,
    SHADER_OPCODE_FSIN,   SHADER_OPCODE_FSINCOS, SHADER_OPCODE_FSQRT,   SHADER_OPCODE_FDDX,
    SHADER_OPCODE_FDDY,   SHADER_OPCODE_IADD,    SHADER_OPCODE_IDIV,    SHADER_OPCODE_IMAD,
    SHADER_OPCODE_IMAX,   SHADER_OPCODE_IMUL,    SHADER_OPCODE_IMOV,    SHADER_OPCODE_UDIV,
    SHADER_OPCODE_UMAD,   SHADER_OPCODE_UMIN,    SHADER_OPCODE_FTOI,    SHADER_OPCODE_FTOU,
    SHADER_OPCODE_ITOF,   SHADER_OPCODE_UTOF,    SHADER_OPCODE_AND,     SHADER_OPCODE_NOT,
    SHADER_OPCODE_OR,     SHADER_OPCODE_ISHR,    SHADER_OPCODE_SHL,     SHADER_OPCODE_USHR,
    SHADER_OPCODE_XOR,    SHADER_OPCODE_FCMP,    SHADER_OPCODE_ICMP,    SHADER_OPCODE_UCMP,
    SHADER_OPCODE_MOVSWZ, SHADER_OPCODE_FSINCOS2};

const SHADER_OPCODE kSample[] = {SHADER_OPCODE_SAMPLE,   SHADER_OPCODE_SAMPLE_B,
                                 SHADER_OPCODE_SAMPLE_L, SHADER_OPCODE_SAMPLE_C,
                                 SHADER_OPCODE_SAMPLE_G, SHADER_OPCODE_LD,
                                 SHADER_OPCODE_RESINFO,  SHADER_OPCODE_SAMPLE_S8A};

const SHADER_RESOURCE_TYPE kResourceTypes[] = {
    SHADER_RESOURCE_TYPE_TEXTURE_2D,       SHADER_RESOURCE_TYPE_TEXTURE_1D,
    SHADER_RESOURCE_TYPE_TEXTURE_3D,       SHADER_RESOURCE_TYPE_TEXTURE_CUBE,
    SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY, SHADER_RESOURCE_TYPE_BUFFER};

const unsigned int kWorkarounds[] = {13, 14, 15, 20, 21, 27, 38};

// A register number: mostly within the first few, sometimes past what anything declares.
uint32_t Number(uint8_t b)
{
    switch (b & 0x1F)
    {
    case 0x1D:
        return 40;
    case 0x1E:
        return 130;
    case 0x1F:
        return 1000;
    default:
        return (b & 0x1F) % 12;
    }
}

float Float(uint8_t b)
{
    static const float kValues[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, -0.25f, 1e30f, -1e-30f};
    return kValues[b & 7];
}

SOperand Source(SReader& r, bool pixel)
{
    const uint8_t reg = r.Next();
    const uint8_t form = r.Next();
    const uint32_t n = Number(reg);
    SOperand s;
    switch (reg >> 5)
    {
    case 0:
    case 1:
        s = R(n);
        break;
    case 2:
        s = In(pixel ? n : n % 16);
        break;
    case 3:
        s = C(n);
        break;
    case 4:
        s = (form & 0x80) != 0
                ? ImmF4(Float(form), Float(form >> 1), Float(form >> 2), Float(form >> 3))
                : ImmF(Float(form));
        return s;
    case 5:
        s = (form & 0x80) != 0 ? ImmI(int32_t(form) - 200) : ImmU(form);
        return s;
    case 6:
        s = CB(n % 4, n);
        break;
    default:
        // Indexed by a channel of a temporary: a constant or an input.
        s = ((form & 0x40) != 0 ? C(n) : In(n % 8))
                .IndexedBy(SHADER_REGISTER_FILE_TEMP, form & 3, (form >> 2) & 3);
        break;
    }
    // Swizzle from the form byte's low bits, repeated when the byte asks for a broadcast.
    s = s.Swizzle((form & 0x20) != 0 ? uint32_t(form & 3) * 0x55u : uint32_t(form * 0x1Bu) & 0xFF);
    if ((form & 0x10) != 0)
    {
        s = s.Neg();
    }
    if ((form & 0x08) != 0)
    {
        s = s.Abs();
    }
    return s;
}

SDestination Destination(SReader& r)
{
    const uint8_t reg = r.Next();
    const uint8_t form = r.Next();
    const uint32_t n = Number(reg);
    SDestination d = (reg & 0x80) != 0 ? DOut(n % 8, form & 0xF) : DR(n, form & 0xF);
    if ((reg & 0x60) == 0x60)
    {
        d = DOut(n, form & 0xF);
    }
    if ((form & 0x10) != 0)
    {
        d = d.Saturate();
    }
    return d;
}

SHADER_COMPARISON Comparison(uint8_t b)
{
    return static_cast<SHADER_COMPARISON>(1 + b % 6);
}

SHADER_CONDITIONAL Conditional(uint8_t b)
{
    return static_cast<SHADER_CONDITIONAL>(1 + (b & 1));
}

// One instruction of the opcode with every operand its opcode token counts taken from the bytes.
CIns Operands(SHADER_OPCODE opcode, SReader& r, bool pixel)
{
    CIns in(opcode);
    const SShaderOpcodeToken& header = in.Get().GetHeader();
    const unsigned int destinations = header.GetDestinationRegisterCount();
    const unsigned int sources = header.GetSourceRegisterCount();
    for (unsigned int i = 0; i < destinations; ++i)
    {
        in.D(Destination(r));
    }
    for (unsigned int i = 0; i < sources; ++i)
    {
        if (header.IsSample() && i == 1)
        {
            in.S(Resource(r.Next() & 3));
        }
        else if (header.IsSample() && i == 2)
        {
            in.S(Register(SHADER_REGISTER_FILE_SAMPLER, r.Next() & 3));
        }
        else
        {
            in.S(Source(r, pixel));
        }
    }
    if (header.HasComparison())
    {
        in.Cmp(Comparison(r.Next()));
    }
    if (header.HasConditional())
    {
        in.Cond(Conditional(r.Next()));
    }
    return in;
}

enum EBlock : uint8_t
{
    BLOCK_IF,
    BLOCK_ELSE,
    BLOCK_LOOP,
    BLOCK_SWITCH,
};

// The program of the bytes: the main function, then one subroutine per label it calls.
Program Generate(SReader& r, bool pixel, bool raw)
{
    Program p;
    std::vector<EBlock> open;
    bool called[4] = {false, false, false, false};
    for (unsigned int i = 0; i < kMaxSteps && p.size() + open.size() < kMaxInstructions && r.More();
         ++i)
    {
        const uint8_t op = r.Next();
        const bool inLoop = raw || std::find(open.begin(), open.end(), BLOCK_LOOP) != open.end();
        switch (op % 24)
        {
        case 0:
            if (raw || open.size() < kMaxDepth)
            {
                if ((op & 0x80) != 0)
                {
                    p.push_back(If(Conditional(op >> 5), Source(r, pixel)));
                }
                else
                {
                    const SOperand a = Source(r, pixel);
                    p.push_back(
                        IfCmp(SHADER_OPCODE_IF_FCMP, Comparison(op >> 5), a, Source(r, pixel)));
                }
                open.push_back(BLOCK_IF);
            }
            break;
        case 1:
            if (raw || (!open.empty() && open.back() == BLOCK_IF))
            {
                p.push_back(Else());
                if (!open.empty())
                {
                    open.back() = BLOCK_ELSE;
                }
            }
            break;
        case 2:
            if (raw || (!open.empty() && (open.back() == BLOCK_IF || open.back() == BLOCK_ELSE)))
            {
                p.push_back(EndIf());
                if (!open.empty())
                {
                    open.pop_back();
                }
            }
            break;
        case 3:
            if (raw || open.size() < kMaxDepth)
            {
                p.push_back(Loop());
                open.push_back(BLOCK_LOOP);
            }
            break;
        case 4:
            if (raw || (!open.empty() && open.back() == BLOCK_LOOP))
            {
                p.push_back(EndLoop());
                if (!open.empty())
                {
                    open.pop_back();
                }
            }
            break;
        case 5:
            if (inLoop)
            {
                if ((op & 0x80) != 0)
                {
                    p.push_back(BreakC(Conditional(op >> 5), Source(r, pixel)));
                }
                else
                {
                    p.push_back((op & 0x40) != 0 ? Continue() : Break());
                }
            }
            break;
        case 6:
            if ((op & 0x80) != 0)
            {
                p.push_back(CallC(Conditional(op >> 5), Source(r, pixel), 1 + ((op >> 3) & 3) % 3));
            }
            else
            {
                p.push_back(Call(1 + ((op >> 3) & 3) % 3));
            }
            called[1 + ((op >> 3) & 3) % 3] = true;
            break;
        case 7:
            if ((op & 0x80) != 0)
            {
                p.push_back(RetC(Conditional(op >> 5), Source(r, pixel)));
            }
            else if (raw)
            {
                p.push_back(Ret());
            }
            break;
        case 8:
            if (raw || open.size() < kMaxDepth)
            {
                // A switch of up to three cases and a default, each a block of its own.
                p.push_back(Switch(Source(r, pixel)));
                const unsigned int cases = (op >> 5) & 3;
                for (unsigned int c = 0; c < cases; ++c)
                {
                    p.push_back(Case(c));
                    p.push_back(Operands(kArithmetic[r.Next() % std::size(kArithmetic)], r, pixel));
                    p.push_back(Break());
                }
                p.push_back(Default());
                p.push_back(Operands(kArithmetic[r.Next() % std::size(kArithmetic)], r, pixel));
                p.push_back(Break());
                p.push_back(EndSwitch());
            }
            break;
        case 9:
            if (pixel)
            {
                p.push_back((op & 0x80) != 0 ? Test(SHADER_OPCODE_DISCARD, Conditional(op >> 5),
                                                    Source(r, pixel))
                                             : Operands(SHADER_OPCODE_DISCARD_FCMP, r, pixel));
            }
            break;
        case 10:
        case 11:
            p.push_back(Operands(kSample[r.Next() % std::size(kSample)], r, pixel));
            break;
        case 12:
            if (raw)
            {
                // Any opcode at all, with the operands its token counts.
                p.push_back(Operands(static_cast<SHADER_OPCODE>(r.Next() % 166), r, pixel));
            }
            break;
        default:
            p.push_back(Operands(kArithmetic[r.Next() % std::size(kArithmetic)], r, pixel));
            break;
        }
    }
    if (!raw)
    {
        while (!open.empty())
        {
            p.push_back(open.back() == BLOCK_LOOP ? EndLoop() : EndIf());
            open.pop_back();
        }
    }
    p.push_back(Ret());
    for (unsigned int label = 1; label < 4; ++label)
    {
        if (called[label])
        {
            p.push_back(Label(label));
            p.push_back(Operands(kArithmetic[r.Next() % std::size(kArithmetic)], r, pixel));
            p.push_back(Ret());
        }
    }
    return p;
}

const unsigned int kFamilies[] = {7, 4, 3, 6};

const G4HDL::S3DKernelHardwareCapabilities& CapsOf(unsigned int family)
{
    switch (family)
    {
    case 3:
        return G4HDL::g_cGen4_0HwCaps.Kernel;
    case 4:
        return G4HDL::g_cGen4_5HwCaps.Kernel;
    case 6:
        return G4HDL::g_cGen5_5HwCaps.Kernel;
    default:
        return G4HDL::g_cGen5_75HwCaps.Kernel;
    }
}

// With SHADER_COMPILE_VERBOSE set, each answer is printed (to see what a corpus reaches).
void Report(const char* stage, RETVAL result, unsigned int bytes)
{
    if (std::getenv("SHADER_COMPILE_VERBOSE") != nullptr)
    {
        std::fprintf(stderr, "%s: %u, %u bytes\n", stage, result, bytes);
    }
}

// A compile's answer: a program and success, or a failure word and no program.
template <class Program> void CheckResult(const char* stage, RETVAL result, Program* program)
{
    Report(stage, result, program != nullptr ? program->GetProgram()->GetUsedSpace() : 0u);
    if ((result & 1) != 0)
    {
        Check(result == 1 && program != nullptr && program->GetProgram() != nullptr);
    }
    else
    {
        Check(program == nullptr);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
    {
        return 0;
    }
    SReader r{data, size};
    const uint8_t form = r.Next();
    const unsigned int stage = (form & 3) % 3;
    const unsigned int family = kFamilies[(form >> 2) & 3];
    const bool raw = (form & 0x10) != 0;
    const PLATFORM platform{10, 7, family};
    const uint8_t workarounds = r.Next();
    const uint8_t constants = r.Next();

    gfxtest::FakeGhalInterface wa;
    for (unsigned int i = 0; i < std::size(kWorkarounds); ++i)
    {
        if ((workarounds >> i & 1) != 0)
        {
            wa.Set(kWorkarounds[i], 0xFF);
        }
    }

    if (stage != 1)
    {
        // The key as the state cache writes it: the flags, and element indices up to 34.
        SGen4VertexShaderKernelProgramCacheKey key{};
        key.NonOrthogonalState.Value = r.Next() & 0x7F;
        key.PreUnitOutput.SetNumVertexElementsDelivered(r.Next() & 0x3F);
        key.PreUnitOutput.SetPositionVertexElementOffset(r.Next() & 0x3F);
        key.PreUnitOutput.SetPointSizeVertexElementOffset(r.Next() & 0x3F);
        CVertexShader* shader = nullptr;
        if (stage == 0)
        {
            const Program program = Generate(r, false, raw);
            SVertexDecls decls;
            decls.Output(0, SHADER_USAGE_POSITION);
            if ((workarounds & 0x80) != 0)
            {
                decls.Resource(0, kResourceTypes[constants % std::size(kResourceTypes)])
                    .Resource(2, SHADER_RESOURCE_TYPE_TEXTURE_2D);
            }
            if (BuildVertexShader(program, decls, shader) != 1)
            {
                Report("vertex shader build", 0, 0);
                return 0;
            }
            for (unsigned int c = 0; c < 8; ++c)
            {
                if ((constants >> c & 1) != 0)
                {
                    shader->DeclareConstantRegister(c);
                }
            }
        }
        CGen4VertexShaderKernelProgram* program = nullptr;
        const RETVAL result = CGen4VertexShaderKernelProgram::Create(
            wa.GlobalData(), platform, CapsOf(family), shader, &key, program);
        CheckResult("vertex", result, program);
        CGen4VertexShaderKernelProgram::Delete(program);
        CVertexShader::Delete(shader);
        return 0;
    }

    SGen4PixelShaderKernelProgramCacheKey key{};
    uint8_t bytes[sizeof(key)];
    for (uint8_t& b : bytes)
    {
        b = r.Next();
    }
    // Only what the state cache can write: the bits no field names stay 0, and a position
    // index above 32 is never stored.
    bytes[14] = bytes[15] = 0;
    bytes[22] &= 0x01;
    bytes[23] = 0;
    bytes[25] &= 0x7F;
    bytes[26] = bytes[27] = 0;
    bytes[32] &= 0x0F;
    bytes[33] = bytes[34] = bytes[35] = 0;
    if (((bytes[24] | bytes[25] << 8) >> 9 & 0x3F) > 32)
    {
        bytes[25] &= 0x81;
    }
    std::memcpy(&key, bytes, sizeof(key));
    const uint8_t inputs = r.Next();
    const Program program = Generate(r, true, raw);
    SPixelDecls decls;
    decls.Output(0);
    for (unsigned int i = 0; i < 4; ++i)
    {
        if ((inputs >> i & 1) != 0)
        {
            decls.Input(i, i == 0 ? SHADER_USAGE_COLOR : SHADER_USAGE_TEXTURE_COORDINATE,
                        static_cast<SHADER_INTERPOLATION_MODE>(1 + (inputs >> (4 + i / 2)) % 5));
        }
    }
    decls.Resource(0, kResourceTypes[constants % std::size(kResourceTypes)])
        .Resource(1, SHADER_RESOURCE_TYPE_TEXTURE_2D)
        .Sampler(0)
        .Sampler(1);
    CPixelShader* shader = nullptr;
    if (BuildPixelShader(program, decls, shader) != 1)
    {
        Report("pixel shader build", 0, 0);
        return 0;
    }
    // The constants before the declarations are sealed (the render targets then counted).
    for (unsigned int c = 0; c < 8; ++c)
    {
        if ((constants >> c & 1) != 0)
        {
            shader->DeclareConstantRegister(c);
        }
    }
    if (shader->PostCompile() != 1)
    {
        CPixelShader::Delete(shader);
        return 0;
    }
    CGen4PixelShaderKernelProgram* kernel = nullptr;
    const RETVAL result = CGen4PixelShaderKernelProgram::Create(
        wa.GlobalData(), platform, CapsOf(family), shader, &key, kernel);
    CheckResult("pixel", result, kernel);
    CGen4PixelShaderKernelProgram::Delete(kernel);
    CPixelShader::Delete(shader);
    return 0;
}
