// The compiler's kernels, byte for byte: a table of programs (the compile benchmark's generated
// programs, the end-to-end shaders, a shader that spills, one with a subroutine, application
// and synthesised geometry shaders) is compiled on families 3, 4, 6 and 7 by the real chain,
// and each linked kernel's bytes and its program facts (the numbers the unit states read) are
// compared with hashes recorded from an earlier compiler. Work on the compiler's speed must
// leave every one of them unchanged.
//
// The hashes are FNV-1a over the kernel's bytes and over the facts' text, so they do not
// depend on where anything sits in memory. With GFX_RECORD_KERNEL_HASHES set the test
// compares nothing and prints every row in the table's own form; CompiledKernelBytes.inc
// holds nothing but those rows, so when a change is meant to alter kernels one command, run
// from the source root with the test build in build-opt (any test build will do), records
// the table afresh:
//
//   GFX_RECORD_KERNEL_HASHES=1 build-opt/tests/GHAL3D_tests --gtest_filter='*Bytes.E*' |
//     grep '^    {' > tests/GHAL3D/gen4/kernels/CompiledKernelBytes.inc
//
// then rebuild and run the test without the variable.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/GeometryProgramTestSupport.h"
#include "support/compiled/CompiledShaderRuns.h"
#include "support/shader/GeneratedShaderProgram.h"

using namespace GHAL3D;
using namespace gfxtest::ir;
using namespace geometrytest;

namespace
{
struct SRecordedKernel
{
    const char* name;
    uint64_t code;
    uint64_t facts;
};

// Recorded from the compiler before its compile-time work.
const SRecordedKernel kRecorded[] = {
#include "CompiledKernelBytes.inc"
};

uint64_t Fnv1a(const void* data, size_t size)
{
    uint64_t h = 0xCBF29CE484222325ull;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        h = (h ^ p[i]) * 0x100000001B3ull;
    }
    return h;
}

// What one compile produced: Create's word, the linked stream's bytes and the facts' text.
struct SKernelResult
{
    RETVAL result = 0;
    std::vector<uint8_t> code;
    std::string facts;
};

void Fact(std::string& facts, const char* name, uint64_t value)
{
    facts += name;
    facts += '=';
    facts += std::to_string(value);
    facts += ' ';
}

void CommonFacts(SKernelResult& r, CGen4KernelProgram& program)
{
    tSTD::CStream<CAllocator>* stream = program.GetProgram();
    if (stream != nullptr)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(stream->GetLinearAddress());
        r.code.assign(bytes, bytes + stream->GetUsedSpace());
    }
    Fact(r.facts, "grf", program.GetGRFRegisterCount());
    Fact(r.facts, "scratch", program.GetPerThreadScratchSpaceSize());
    Fact(r.facts, "bindings", program.GetBindingTableEntryCount());
    Fact(r.facts, "constOffset", program.GetConstantURBEntryReadOffset());
    Fact(r.facts, "constLength", program.GetConstantURBEntryReadLength());
    Fact(r.facts, "constMask", program.GetConstantURBEntryReadMask());
    Fact(r.facts, "urbSize", program.GetURBAllocationSize());
    Fact(r.facts, "payload", program.GetURBPayloadStartRegister());
    Fact(r.facts, "urbOffset", program.GetURBEntryReadOffset());
    Fact(r.facts, "urbLength", program.GetURBEntryReadLength());
    Fact(r.facts, "system", program.GetNeedsSystemThread() ? 1 : 0);
    for (unsigned int i = 0; i < 2; ++i)
    {
        Fact(r.facts, "resource", program.GetResourceBindingTableIndex(i));
    }
}

SKernelResult CompilePixel(unsigned int family, const CPixelShader* shader)
{
    gfxtest::FakeGhalInterface wa;
    SGen4PixelShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetColorWriteEnable(true);
    CGen4PixelShaderKernelProgram* program = nullptr;
    SKernelResult r;
    r.result =
        CGen4PixelShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(family),
                                              gfxtest::KernelCapsOf(family), shader, &key, program);
    if (program == nullptr)
    {
        return r;
    }
    CommonFacts(r, *program);
    Fact(r.facts, "simd8", program->CompiledFor8PixelDispatch() ? 1 : 0);
    Fact(r.facts, "simd16", program->CompiledFor16PixelDispatch() ? 1 : 0);
    Fact(r.facts, "simd32", program->CompiledFor32PixelDispatch() ? 1 : 0);
    Fact(r.facts, "at8", program->GetSIMD8ProgramOffset());
    Fact(r.facts, "at16", program->GetSIMD16ProgramOffset());
    Fact(r.facts, "grf8", program->GetSIMD8GRFRegisterCount());
    Fact(r.facts, "grf16", program->GetSIMD16GRFRegisterCount());
    Fact(r.facts, "depth", program->ComputesDepth() ? 1 : 0);
    Fact(r.facts, "kill", program->KillsPixel() ? 1 : 0);
    CGen4PixelShaderKernelProgram::Delete(program);
    return r;
}

SKernelResult CompileVertex(unsigned int family, const CVertexShader* shader)
{
    gfxtest::FakeGhalInterface wa;
    SGen4VertexShaderKernelProgramCacheKey key = {};
    key.NonOrthogonalState.SetWriteVertexHeaderEnable(true);
    CGen4VertexShaderKernelProgram* program = nullptr;
    SKernelResult r;
    r.result = CGen4VertexShaderKernelProgram::Create(
        wa.GlobalData(), gfxtest::KernelFamily(family), gfxtest::KernelCapsOf(family), shader, &key,
        program);
    if (program == nullptr)
    {
        return r;
    }
    CommonFacts(r, *program);
    CGen4VertexShaderKernelProgram::Delete(program);
    return r;
}

SKernelResult CompileGeometry(unsigned int family, const CVertexShader* vs,
                              const CGeometryShader* gs, const CStreamOutput* so,
                              const SGen4GeometryShaderKernelProgramCacheKey& key)
{
    gfxtest::FakeGhalInterface wa;
    CGen4GeometryShaderKernelProgram* program = nullptr;
    SKernelResult r;
    r.result = CGen4GeometryShaderKernelProgram::Create(
        wa.GlobalData(), gfxtest::KernelFamily(family), false, gfxtest::KernelCapsOf(family), vs,
        gs, so, nullptr, &key, program);
    if (program == nullptr)
    {
        return r;
    }
    CommonFacts(r, *program);
    Fact(r.facts, "svbi", program->GetSVBIPostIncrementValue());
    Fact(r.facts, "svbiPayload", program->GetSVBIPayloadEnable() ? 1 : 0);
    Fact(r.facts, "passes", program->GetCompilePasses());
    Fact(r.facts, "scratchRegisters", program->GetScratchRegisterCount());
    CGen4GeometryShaderKernelProgram::Delete(program);
    return r;
}

// A generated program built as the benchmark builds it: four constants declared, the pixel
// shader's declarations sealed.
struct SGeneratedPixel
{
    CPixelShader* shader = nullptr;
    SGeneratedPixel(unsigned int count, unsigned int ifEvery)
    {
        EXPECT_EQ(BuildPixelShader(GenerateShaderProgram(count, true, ifEvery),
                                   GeneratedPixelDecls(), shader),
                  1u);
        if (shader != nullptr)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                shader->DeclareConstantRegister(c);
            }
            EXPECT_EQ(shader->PostCompile(), 1u);
        }
    }
    ~SGeneratedPixel() { CPixelShader::Delete(shader); }
};

struct SGeneratedVertex
{
    CVertexShader* shader = nullptr;
    SGeneratedVertex(unsigned int count, unsigned int ifEvery)
    {
        EXPECT_EQ(BuildVertexShader(GenerateShaderProgram(count, false, ifEvery),
                                    GeneratedVertexDecls(), shader),
                  1u);
        if (shader != nullptr)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                shader->DeclareConstantRegister(c);
            }
        }
    }
    ~SGeneratedVertex() { CVertexShader::Delete(shader); }
};

// A pixel program that keeps 40 four-channel temporaries live to its end: more than the
// register file holds at either width, so the compile spills.
Program SpillingProgram()
{
    Program p;
    const unsigned int live = 40;
    for (unsigned int t = 0; t < live; ++t)
    {
        p.push_back(Op(SHADER_OPCODE_FMAD, {DR(t)}, {In(t % 2), C(t % 4), ImmF(float(t))}));
    }
    p.push_back(Mov(DR(live), R(0)));
    for (unsigned int t = 1; t < live; ++t)
    {
        p.push_back(Op(SHADER_OPCODE_FMAD, {DR(live)}, {R(t), C(t % 4), R(live)}));
    }
    p.push_back(Mov(DOut(0), R(live)));
    return p;
}

struct SCase
{
    std::string name;
    std::function<SKernelResult()> compile;
};

std::vector<SCase> Cases()
{
    std::vector<SCase> cases;
    const unsigned int families[] = {3, 4, 6, 7};
    for (unsigned int family : families)
    {
        const std::string f = "f" + std::to_string(family) + "/";
        for (unsigned int ifEvery : {100u, 50u})
        {
            for (unsigned int count : {100u, 1000u})
            {
                // The large programs on the newest family only: one is enough to show a
                // change, and they take long under the sanitizers.
                if (count == 1000 && family != 7)
                {
                    continue;
                }
                const std::string g =
                    "generated" + std::to_string(count) + "-if" + std::to_string(ifEvery);
                cases.push_back({f + "pixel/" + g, [=]
                                 {
                                     SGeneratedPixel s(count, ifEvery);
                                     return CompilePixel(family, s.shader);
                                 }});
                cases.push_back({f + "vertex/" + g, [=]
                                 {
                                     SGeneratedVertex s(count, ifEvery);
                                     return CompileVertex(family, s.shader);
                                 }});
            }
        }
        cases.push_back({f + "vertex/transform", [=]
                         {
                             gfxtest::compiled::STransformVertexShader s;
                             return CompileVertex(family, s.shader());
                         }});
        cases.push_back({f + "pixel/textured", [=]
                         {
                             gfxtest::compiled::STexturedPixelShader s(false);
                             return CompilePixel(family, s.shader());
                         }});
        cases.push_back({f + "pixel/subroutine", [=]
                         {
                             gfxtest::compiled::STexturedPixelShader s(true);
                             return CompilePixel(family, s.shader());
                         }});
        cases.push_back({f + "pixel/spilling", [=]
                         {
                             SPixelDecls decls;
                             decls.Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH)
                                 .Input(1, SHADER_USAGE_TEXTURE_COORDINATE,
                                        SHADER_INTERPOLATION_MODE_SMOOTH)
                                 .Output(0)
                                 .Constant(0)
                                 .Constant(1)
                                 .Constant(2)
                                 .Constant(3)
                                 .Compiled();
                             SBuiltPixelShader s(SpillingProgram(), decls);
                             return CompilePixel(family, s.shader);
                         }});
        cases.push_back({f + "geometry/emit", [=]
                         {
                             SGeometryShader gs({Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT),
                                                 Bare(SHADER_OPCODE_EMIT), End()},
                                                SApplicationGeometryDecls());
                             return CompileGeometry(family, nullptr, gs.shader, nullptr,
                                                    KeyOf(12, 12));
                         }});
        cases.push_back(
            {f + "geometry/conditional-emit", [=]
             {
                 SApplicationGeometryDecls d;
                 d.inputs = {0, 1};
                 SGeometryShader gs(
                     {Mov(DOut(0), In(0)),
                      IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, In(1).X(), In(1).Y()),
                      Bare(SHADER_OPCODE_EMIT), Else(), Add(DOut(0), In(0), In(1)),
                      Bare(SHADER_OPCODE_EMIT), EndIf(), End()},
                     d);
                 return CompileGeometry(family, nullptr, gs.shader, nullptr, KeyOf(12, 12));
             }});
        cases.push_back({f + "geometry/synthesised-quads", [=]
                         {
                             SVertexOutputs vs({{0, 1}, {1, 12}});
                             return CompileGeometry(family, vs.shader, nullptr, nullptr,
                                                    KeyOf(17, 12));
                         }});
    }
    return cases;
}

std::string Hex(uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(v));
    return text;
}
} // namespace

// Every kernel of the table compiles as it did when the hashes were recorded: the same result
// word, the same bytes, the same facts.
TEST(CompiledKernelBytes, EveryKernelMatchesItsRecordedHashes)
{
    const bool record = std::getenv("GFX_RECORD_KERNEL_HASHES") != nullptr;
    std::map<std::string, SRecordedKernel> recorded;
    for (const SRecordedKernel& k : kRecorded)
    {
        recorded[k.name] = k;
    }
    std::string table;
    for (const SCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const SKernelResult r = c.compile();
        std::string facts = "result=" + std::to_string(r.result) + " " + r.facts;
        const uint64_t code = Fnv1a(r.code.data(), r.code.size());
        const uint64_t factsHash = Fnv1a(facts.data(), facts.size());
        table += "    {\"" + c.name + "\", " + Hex(code) + ", " + Hex(factsHash) + "}, // " +
                 std::to_string(r.code.size()) + " bytes\n";
        if (record)
        {
            continue;
        }
        // A program that fails to compile is not what the table means to pin.
        EXPECT_EQ(r.result, 1u) << facts;
        const auto it = recorded.find(c.name);
        if (it == recorded.end())
        {
            ADD_FAILURE() << "no recorded hashes";
            continue;
        }
        EXPECT_EQ(Hex(code), Hex(it->second.code)) << r.code.size() << " bytes";
        EXPECT_EQ(Hex(factsHash), Hex(it->second.facts)) << facts;
    }
    if (record)
    {
        std::printf("%s", table.c_str());
    }
}

// The table's spilling shader does spill on every family: its kernel takes more scratch space
// than the textured shader's, which spills nothing.
TEST(CompiledKernelBytes, TheSpillingShaderSpills)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        SPixelDecls decls;
        decls.Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH)
            .Input(1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_INTERPOLATION_MODE_SMOOTH)
            .Output(0)
            .Constant(0)
            .Constant(1)
            .Constant(2)
            .Constant(3)
            .Compiled();
        SBuiltPixelShader spilling(SpillingProgram(), decls);
        gfxtest::compiled::STexturedPixelShader textured(false);
        gfxtest::FakeGhalInterface wa;
        SGen4PixelShaderKernelProgramCacheKey key = {};
        key.NonOrthogonalState.SetColorWriteEnable(true);
        unsigned int scratch[2] = {};
        const CPixelShader* shaders[2] = {spilling.shader, textured.shader()};
        for (unsigned int k = 0; k < 2; ++k)
        {
            CGen4PixelShaderKernelProgram* program = nullptr;
            ASSERT_EQ(CGen4PixelShaderKernelProgram::Create(
                          wa.GlobalData(), gfxtest::KernelFamily(family),
                          gfxtest::KernelCapsOf(family), shaders[k], &key, program),
                      1u);
            scratch[k] = program->GetPerThreadScratchSpaceSize();
            CGen4PixelShaderKernelProgram::Delete(program);
        }
        EXPECT_GT(scratch[0], scratch[1]);
    }
}
