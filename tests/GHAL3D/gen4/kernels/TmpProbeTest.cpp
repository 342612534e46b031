/*
 * Builds small pixel shader programs, compiles each to a kernel and prints the outcome to standard
 * output, without asserting anything about it. The first test runs a table of programs that differ
 * by one feature at a time, so the printed lines can be compared with each other. The second
 * compiles one program through a recorder, which forwards chosen compile steps to their normal
 * implementation and reports each step's return value, so the last line printed shows how far the
 * compilation got.
 */
#include <gtest/gtest.h>
#include "support/compiled/CompiledShaderRuns.h"
using namespace gfxtest;
using namespace gfxtest::ir;
using namespace GHAL3D;
TEST(TmpProbe, Pixel)
{
    // The shared instructions form a chain through registers: the sample writes r0, the
    // multiply-add reads r0 and writes r1, and the exponent reads r1 and writes the output. A case
    // that drops a link has to fill its register some other way, as "nosample" does by moving 0.5
    // into r0.
    const CIns sample = Op(SHADER_OPCODE_SAMPLE, {DR(0)}, {In(1), Resource(0), Register(SHADER_REGISTER_FILE_SAMPLER, 0)});
    const CIns mad = Op(SHADER_OPCODE_FMAD, {DR(1).Saturate()}, {In(0), ir::C(0), R(0)});
    // Differs from mad only in leaving out the saturate on r1.
    const CIns madns = Op(SHADER_OPCODE_FMAD, {DR(1)}, {In(0), ir::C(0), R(0)});
    const CIns exp = Op(SHADER_OPCODE_FEXP2, {DOut(0)}, {R(1)});
    // In the cases with a call, the code from Label(1) to the last Ret is the called body, placed
    // after the main code's own Ret. The name is more than a caption: its first two letters select
    // a declaration option in the loop below.
    struct Case { const char* n; Program p; } cases[] = {
        {"full", {sample, mad, exp, Ret()}},
        {"sub", {sample, Call(1), exp, Ret(), Label(1), mad, Ret()}},
        {"subsimple", {Call(1), Mov(DOut(0), R(1)), Ret(), Label(1), Mov(DR(1), In(0)), Ret()}},
        {"subsample", {sample, Call(1), Mov(DOut(0), R(1)), Ret(), Label(1), Mov(DR(1), R(0)), Ret()}},
        {"subexp", {Call(1), exp, Ret(), Label(1), Mov(DR(1), In(0)), Ret()}},
        {"submad", {Call(1), Mov(DOut(0), R(1)), Ret(), Label(1), madns, Ret()}},
        {"nosample", {Mov(DR(0), ImmF(0.5f)), mad, exp, Ret()}},
        {"noexp", {sample, mad, Mov(DOut(0), R(1)), Ret()}},
        {"nosat", {sample, madns, exp, Ret()}},
        {"madimm", {Op(SHADER_OPCODE_FMAD, {DOut(0)}, {In(0), ImmF(2.0f), In(1)}), Ret()}},
        {"mulconst", {Mul(DOut(0), In(0), ir::C(0)), Ret()}},
        {"movconst", {Mov(DOut(0), ir::C(0)), Ret()}},
        {"madreg", {Op(SHADER_OPCODE_FMAD, {DOut(0)}, {In(0), In(1), In(0)}), Ret()}},
        {"onlyinput", {Mov(DOut(0), In(0)), Ret()}},
        {"onlysample", {sample, Mov(DOut(0), R(0)), Ret()}},
        {"onlyexp", {Op(SHADER_OPCODE_FEXP2, {DOut(0)}, {ImmF(0.5f)}), Ret()}},
    };
    for (auto& c : cases) {
        // Every case gets the same declarations, including those that never touch the texture or
        // the constant. Names beginning with "su" also get SplitFunctions, which covers exactly
        // the five cases containing Call(1); a new case with a call needs such a name to be
        // treated alike.
        SPixelDecls d = SPixelDecls()
        .Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Input(1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_SMOOTH)
        .Output(0).Resource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D).Sampler(0).Constant(0); if (c.n[0]=='s' && c.n[1]=='u') d.SplitFunctions(); d.Compiled();
        SBuiltPixelShader s(c.p, d);
        auto k = compiled::CompilePixelKernel(s.shader, compiled::PixelKey());
        printf("%s: result %u width %u instr %u compacted %u\n", c.n, k.result, k.width, k.instructions, k.compacted);
    }
}
#include "GHAL3D/gen4/kernels/CGen4PixelShaderCompileSteps.h"
#include "GHAL3D/gen4/lir/CGen4KernelFunctionList.h"
#include "support/lir/LIRDump.h"
namespace {
// Each override runs the base step first, prints its result and returns it unchanged, so recording
// does not alter the control flow of the compilation.
struct Rec : CGen4PixelShaderCompileSteps {
    RETVAL CreateKernelFunctionList(PLATFORM p, const CShader* s, const SKernelCompilerControls& c, CGen4ShaderDecomposer* d, CGen4KernelFunctionList*& out) override
    { RETVAL r = CGen4PixelShaderCompileSteps::CreateKernelFunctionList(p, s, c, d, out); printf("List %u\n", r);
      // Runs after the base call because that call fills out; a null list ends the loop at once
      // and a null function is skipped.
      for (unsigned i = 0; out && i < out->GetFunctionCount(); ++i) if (auto* f = out->GetFunctionByIndex(i)) printf("%s\n", lirtest::DumpList(*f->GetInstructionList()).c_str());
      return r; }
    // The reference parameters go straight to the base step, so the caller sees the values it
    // leaves in them.
    RETVAL VirtualRegistersToRegisters(CGen4KernelFunctionList& list, CGen4EURegisterAllocator* a, bool sp, CGen4ShaderDecomposer* d, CGen4ShaderSymbolTable* s, const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int b, unsigned int g, unsigned int f, bool& spilled, unsigned int& u, unsigned int& fu) override
    { RETVAL r = CGen4PixelShaderCompileSteps::VirtualRegistersToRegisters(list, a, sp, d, s, caps, b, g, f, spilled, u, fu); printf("RA %u\n", r); return r; }
    RETVAL Convert(CGen4KernelFunctionList& list, CGen4CodeGeneratorContext& c) override
    { RETVAL r = CGen4PixelShaderCompileSteps::Convert(list, c); printf("Convert %u\n", r); return r; }
};
}
TEST(TmpProbe, Steps)
{
    // rec is declared before scope and is therefore destroyed after it, so the recorder is still
    // alive when the scope ends.
    Rec rec; CGen4PixelShaderCompileSteps::Scope scope(rec);
    // The same instructions as the "subsimple" case, but declared without SplitFunctions and with
    // only the input and output they use.
    SBuiltPixelShader s({Call(1), Mov(DOut(0), R(1)), Ret(), Label(1), Mov(DR(1), In(0)), Ret()}, SPixelDecls().Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH).Output(0).Compiled());
    auto k = compiled::CompilePixelKernel(s.shader, compiled::PixelKey());
    printf("result %u\n", k.result);
}
