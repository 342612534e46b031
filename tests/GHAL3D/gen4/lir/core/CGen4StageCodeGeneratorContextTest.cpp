// Tests of the pixel, vertex and geometry code-generator contexts: the binding-table layout,
// resource return types, register mapping and pixel-input answers of each stage in one table
// (with the geometry work-around rule and the primitive-id variants), and their creation
// under allocation failure.
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/FakeGhalInterface.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "GHAL3D/shader/ShaderTestInstructions.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;
using shadertest::SShader;

namespace
{
// One platform for both tests, so differences between the results come from the stage, the
// declarations and the work-around bytes.
const PLATFORM kFamily7 = {10, 7, 7};

// Owns a context made by a stage's Create.
template <class T> struct SContext
{
    // Null until a Create fills it through its reference parameter.
    T* context = nullptr;
    ~SContext() { T::Delete(context); }
    T* operator->() const { return context; }
};

// A stage's Create, handing the context out as the base class.
template <class T, class... Arguments>
RETVAL CreateAs(CGen4CodeGeneratorContext*& out, Arguments... arguments)
{
    // Create wants a reference to a pointer of the stage's own type, and a base-class pointer
    // cannot be bound to that, so a local one stands between.
    T* context = nullptr;
    const RETVAL result = T::Create(arguments..., context);
    // Copied after a failure as well, so the caller does not keep its old pointer value.
    out = context;
    return result;
}
} // namespace

TEST(CGen4StageCodeGeneratorContext, BindingTablesAndRegistersByStage)
{
    // Declared first so that it outlives every context made from its global data. The rows below
    // change its bytes after the contexts exist, and the answers must follow.
    gfxtest::FakeGhalInterface wa;
    const void* global = wa.GlobalData();
    const S3DKernelHardwareCapabilities& caps = g_cGen5_75HwCaps.Kernel;

    // Pixel shader: resources 0 (return type 2) and 5 (return type 4), so R = 6; constant
    // buffers 0 to 2, so C = 3; inputs 3 and 7, input 7 indexed; base 2.
    SShader<CPixelShader> pixel;
    // R is the highest declared resource plus one, not the number of declarations. Resources 0 and
    // 5 give R = 6, and the undeclared numbers 1 to 4 still take up entries in the binding table.
    pixel->DeclareResource(0, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_2);
    pixel->DeclareResource(5, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_4);
    for (unsigned int b = 0; b < 3; ++b)
    {
        pixel->DeclareConstantBuffer(b);
    }
    pixel->DeclareInput(3, SHADER_USAGE_COLOR, SHADER_MASK_XYZW);
    pixel->DeclareInput(7, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XY);
    pixel->DeclareIndexedInput(7, 7);
    SContext<CGen4PixelShaderCodeGeneratorContext> ps;
    ASSERT_EQ(CGen4PixelShaderCodeGeneratorContext::Create(global, kFamily7, caps, pixel.shader, 2,
                                                           ps.context),
              1u);
    // A pixel shader that declares nothing (R = C = 0), base 4, and a context without one.
    SShader<CPixelShader> bare;
    // The three pixel contexts have the different bases 2, 4 and 3, so an answer that used the
    // wrong base would be noticed.
    SContext<CGen4PixelShaderCodeGeneratorContext> psBare;
    ASSERT_EQ(CGen4PixelShaderCodeGeneratorContext::Create(global, kFamily7, caps, bare.shader, 4,
                                                           psBare.context),
              1u);
    SContext<CGen4PixelShaderCodeGeneratorContext> psNone;
    // A null shader is allowed: the creation succeeds and the context behaves as if nothing were
    // declared.
    ASSERT_EQ(CGen4PixelShaderCodeGeneratorContext::Create(global, kFamily7, caps, nullptr, 3,
                                                           psNone.context),
              1u);

    // Vertex shader: resources 0 and 1 (R = 2), constant buffers 0 and 3 (C = 4), base 1.
    SShader<CVertexShader> vertex;
    vertex->DeclareResource(0, SHADER_RESOURCE_TYPE_BUFFER, SHADER_RESOURCE_RETURN_TYPE_1);
    vertex->DeclareResource(1, SHADER_RESOURCE_TYPE_BUFFER, SHADER_RESOURCE_RETURN_TYPE_3);
    vertex->DeclareConstantBuffer(0);
    // Leaves a gap on purpose: buffers 0 and 3 give C = 4, again the highest number plus one.
    vertex->DeclareConstantBuffer(3);
    SContext<CGen4VertexShaderCodeGeneratorContext> vs;
    ASSERT_EQ(CGen4VertexShaderCodeGeneratorContext::Create(global, kFamily7, caps, vertex.shader,
                                                            1, vs.context),
              1u);

    // Geometry shader: resource 2 (R = 3), constant buffer 0 (C = 1), base 0, so the stream
    // output's entries start at 4; the stream output declares slots 0 and 2 (S = 2) and three
    // entries that write a register (N = 3).
    SShader<CGeometryShader> geometry;
    geometry->DeclareResource(2, SHADER_RESOURCE_TYPE_TEXTURE_1D, SHADER_RESOURCE_RETURN_TYPE_3);
    geometry->DeclareConstantBuffer(0);
    CStreamOutput* streamOutput = nullptr;
    ASSERT_EQ(CStreamOutput::Create(4, 16, streamOutput), 1u);
    // The arguments are the entry, the output slot, the register and the component mask. Entries 1
    // and 2 share slot 2 and differ in register and mask.
    streamOutput->SetStreamOutputDeclaration(0, 0, 1, SHADER_MASK_XYZW);
    streamOutput->SetStreamOutputDeclaration(1, 2, 2, SHADER_MASK_XY);
    streamOutput->SetStreamOutputDeclaration(2, 2, 3, SHADER_MASK_Z);
    // This entry writes no register, so it does not count towards N, and its slot 0 is already
    // counted by entry 0.
    streamOutput->SetStreamOutputDeclaration(3, 0, CStreamOutput::kNoRegister, 0);
    // S counts the different slots, 0 and 2, and so is 2. Unlike R and C it is not the highest
    // number plus one, which would be 3.
    ASSERT_EQ(streamOutput->GetNumDeclaredSlots(), 2u);
    ASSERT_EQ(streamOutput->GetNumSurfaceStates(), 3u);
    SContext<CGen4GeometryShaderCodeGeneratorContext> gs;
    ASSERT_EQ(CGen4GeometryShaderCodeGeneratorContext::Create(
                  global, kFamily7, caps, geometry.shader, streamOutput, 0, gs.context),
              1u);
    // The same shader without a stream output, so R = 3 and C = 1 stay while S and N become 0.
    SContext<CGen4GeometryShaderCodeGeneratorContext> gsNoOutput;
    ASSERT_EQ(CGen4GeometryShaderCodeGeneratorContext::Create(
                  global, kFamily7, caps, geometry.shader, nullptr, 0, gsNoOutput.context),
              1u);
    // Nothing declared and base 0: an index is the resource number itself.
    SContext<CGen4GeometryShaderCodeGeneratorContext> gsBare;
    ASSERT_EQ(CGen4GeometryShaderCodeGeneratorContext::Create(global, kFamily7, caps, nullptr,
                                                              nullptr, 0, gsBare.context),
              1u);

    // The pixel and vertex contexts are queried through the base class, so the rows also check
    // that each stage's own answer is reached. Pixel registers map to themselves: register 7 is
    // physical register 7, sub-register 0.
    CGen4CodeGeneratorContext* P = ps.context;
    // With R = C = 0 the constant buffers and the colour buffers both start at the base, 4.
    CGen4CodeGeneratorContext* P0 = psBare.context;
    CGen4CodeGeneratorContext* Pn = psNone.context;
    // A vertex shader has no colour buffers, and the query gives 0 without adding the base. The
    // geometry context answers the same way.
    CGen4CodeGeneratorContext* V = vs.context;
    // Keeps the derived type for the stream-output and primitive-id queries. Geometry registers
    // are packed two to a GRF: register n is GRF n / 2, sub-register (n % 2) * 4. Register 7 is
    // thus GRF 3, sub-register 4, and register 6 is GRF 3, sub-register 0.
    CGen4GeometryShaderCodeGeneratorContext* G = gs.context;
    // Without a stream output the primitive id moves down to B + R + C = 4, the number that the
    // statistics query gives too.
    CGen4GeometryShaderCodeGeneratorContext* Gn = gsNoOutput.context;
    // With base 0 and no declarations the resource number goes into the rule W unchanged, which
    // makes the rule's steps visible.
    CGen4GeometryShaderCodeGeneratorContext* Gb = gsBare.context;
    enum : unsigned int
    {
        // The values are single bits, so a row can ask for both work-arounds at once.
        NONE = 0,
        // W turns index i into i + i / 15 + 1 with integer division, so that 0, 16, 32 and so on
        // are never used. 14 becomes 14 + 0 + 1 = 15, 15 becomes 15 + 1 + 1 = 17, and 30 becomes
        // 30 + 2 + 1 = 33. The pixel and vertex stages ignore it.
        WA38 = 1, // byte 38 bit 0x8: the geometry rule W
        // Adds one to the primitive id, 4 + 1 = 5, but only without a stream output. With both
        // work-arounds W comes last: W(5) = 5 + 0 + 1 = 6.
        WA27 = 2, // byte 27 bit 0x8: the primitive id after the constant buffers
    };
    // One question to one context, with the work-arounds that must be on while it is asked.
    struct Row
    {
        const char* what;
        unsigned int workArounds;
        // A function and not a value: the query must run after the loop has set the bytes for its
        // row, and a value would be computed while the table is being built.
        std::function<unsigned int()> query;
        unsigned int expected;
    };
    // The table runs base, resources, constant buffers, then what the stage adds. Pixel colour
    // buffer 0 is 2 + 6 + 3 = 11. With a stream output the geometry stage adds the statistics at 0
    // + 3 + 1 = 4, the S = 2 buffer indices from 5, the N = 3 declarations from 7, and the
    // primitive id at 10. Declaration 2 is therefore 7 + 2 = 9.
    const Row rows[] = {
        // Pixel: B = 2, R = 6, C = 3.
        {"pixel resource 5: B + 5", NONE, [&] { return P->GetResourceBindingTableIndex(5); }, 7},
        {"pixel constant buffer 1: B + R + 1", NONE,
         [&] { return P->GetConstantBufferBindingTableIndex(1); }, 9},
        {"pixel colour buffer 0: B + R + C", NONE,
         [&] { return P->GetColorBufferBindingTableIndex(0); }, 11},
        {"pixel return type of resource 5", NONE, [&] { return P->GetResourceReturnType(5); }, 4},
        {"pixel return type of resource 0", NONE, [&] { return P->GetResourceReturnType(0); }, 2},
        {"pixel return type, undeclared", NONE, [&] { return P->GetResourceReturnType(3); }, 0},
        {"pixel return type, out of range", NONE, [&] { return P->GetResourceReturnType(500); }, 0},
        {"pixel input 7 indexed", NONE, [&] { return unsigned(P->IsInputRegisterIndexed(7)); }, 1},
        {"pixel input 3 not indexed", NONE, [&] { return unsigned(P->IsInputRegisterIndexed(3)); },
         0},
        {"pixel input out of range", NONE,
         [&] { return unsigned(P->IsInputRegisterIndexed(5000)); }, 0},
        {"pixel highest input", NONE, [&] { return P->GetMaxDeclaredInputRegister(); }, 7},
        {"pixel register 7", NONE, [&] { return P->GetPhysicalRegister(7); }, 7},
        {"pixel sub-register of 7", NONE, [&] { return P->GetPhysicalSubRegister(7); }, 0},
        {"pixel W is not applied", WA38, [&] { return P->GetResourceBindingTableIndex(5); }, 7},
        // Pixel without declarations: B = 4, R = C = 0.
        {"bare pixel colour buffer 1: B + 1", NONE,
         [&] { return P0->GetColorBufferBindingTableIndex(1); }, 5},
        {"bare pixel constant buffer 0", NONE,
         [&] { return P0->GetConstantBufferBindingTableIndex(0); }, 4},
        {"bare pixel highest input", NONE, [&] { return P0->GetMaxDeclaredInputRegister(); }, 0},
        // Pixel without a shader: B = 3.
        {"no shader: colour buffer 2", NONE, [&] { return Pn->GetColorBufferBindingTableIndex(2); },
         5},
        {"no shader: input indexed", NONE, [&] { return unsigned(Pn->IsInputRegisterIndexed(0)); },
         0},
        {"no shader: return type", NONE, [&] { return Pn->GetResourceReturnType(0); }, 0},
        // Vertex: B = 1, R = 2, C = 4.
        {"vertex resource 1", NONE, [&] { return V->GetResourceBindingTableIndex(1); }, 2},
        {"vertex constant buffer 3: B + R + 3", NONE,
         [&] { return V->GetConstantBufferBindingTableIndex(3); }, 6},
        {"vertex colour buffer", NONE, [&] { return V->GetColorBufferBindingTableIndex(0); }, 0},
        {"vertex return type of resource 1", NONE, [&] { return V->GetResourceReturnType(1); }, 3},
        {"vertex register 7", NONE, [&] { return V->GetPhysicalRegister(7); }, 7},
        {"vertex input indexed", NONE, [&] { return unsigned(V->IsInputRegisterIndexed(0)); }, 0},
        {"vertex W is not applied", WA38, [&] { return V->GetResourceBindingTableIndex(1); }, 2},
        // Geometry: B = 0, R = 3, C = 1, S = 2, N = 3.
        {"geometry resource 2", NONE, [&] { return G->GetResourceBindingTableIndex(2); }, 2},
        {"geometry constant buffer 0: R", NONE,
         [&] { return G->GetConstantBufferBindingTableIndex(0); }, 3},
        {"geometry colour buffer", NONE, [&] { return G->GetColorBufferBindingTableIndex(0); }, 0},
        {"geometry statistics: B + R + C", NONE,
         [&] { return G->GetStreamOutputStatisticsBindingTableIndex(); }, 4},
        {"geometry buffer index 1: 4 + 1 + 1", NONE,
         [&] { return G->GetStreamBufferIndexBindingTableIndex(1); }, 6},
        {"geometry declaration 2: 4 + 1 + S + 2", NONE,
         [&] { return G->GetStreamOutputDeclarationBindingTableIndex(2); }, 9},
        {"geometry primitive id: 4 + S + N + 1", NONE,
         [&] { return G->GetPrimitiveIDBindingTableIndex(); }, 10},
        {"geometry primitive id with W: 10 + 0 + 1", WA38,
         [&] { return G->GetPrimitiveIDBindingTableIndex(); }, 11},
        {"geometry primitive id: entry 27 ignored with a stream output", WA27,
         [&] { return G->GetPrimitiveIDBindingTableIndex(); }, 10},
        {"geometry return type of resource 2", NONE, [&] { return G->GetResourceReturnType(2); },
         3},
        {"geometry register 7: GRF 3", NONE, [&] { return G->GetPhysicalRegister(7); }, 3},
        {"geometry register 7: sub-register 4", NONE, [&] { return G->GetPhysicalSubRegister(7); },
         4},
        {"geometry register 6: GRF 3", NONE, [&] { return G->GetPhysicalRegister(6); }, 3},
        {"geometry register 6: sub-register 0", NONE, [&] { return G->GetPhysicalSubRegister(6); },
         0},
        // Geometry without a stream output.
        {"no stream output: primitive id B + R + C", NONE,
         [&] { return Gn->GetPrimitiveIDBindingTableIndex(); }, 4},
        {"no stream output, entry 27: B + R + C + 1", WA27,
         [&] { return Gn->GetPrimitiveIDBindingTableIndex(); }, 5},
        {"no stream output, entries 27 and 38: W(5)", WA27 | WA38,
         [&] { return Gn->GetPrimitiveIDBindingTableIndex(); }, 6},
        {"no stream output: statistics", NONE,
         [&] { return Gn->GetStreamOutputStatisticsBindingTableIndex(); }, 4},
        {"no stream output: declaration 1 (S = 0)", NONE,
         [&] { return Gn->GetStreamOutputDeclarationBindingTableIndex(1); }, 6},
        // The rule W on the index itself.
        {"W(0)", WA38, [&] { return Gb->GetResourceBindingTableIndex(0); }, 1},
        {"W(14)", WA38, [&] { return Gb->GetResourceBindingTableIndex(14); }, 15},
        {"W(15)", WA38, [&] { return Gb->GetResourceBindingTableIndex(15); }, 17},
        {"W(29)", WA38, [&] { return Gb->GetResourceBindingTableIndex(29); }, 31},
        {"W(30)", WA38, [&] { return Gb->GetResourceBindingTableIndex(30); }, 33},
        {"W off: 30", NONE, [&] { return Gb->GetResourceBindingTableIndex(30); }, 30},
        {"W on a constant buffer of a bare shader", WA38,
         [&] { return Gb->GetConstantBufferBindingTableIndex(15); }, 17},
    };
    for (const Row& row : rows)
    {
        // Cleared for each row, so no work-around carries over from the row before.
        wa.Clear();
        // Tested as bits, not compared for equality, so that a row with both flags sets both
        // bytes.
        if (row.workArounds & WA38)
        {
            wa.Set(38, 0x08);
        }
        if (row.workArounds & WA27)
        {
            wa.Set(27, 0x08);
        }
        EXPECT_EQ(row.query(), row.expected) << row.what;
    }
    // Other bits of the two bytes change nothing.
    wa.Clear();
    // 0xF7 is every bit except 0x08. The answer must stay 4, where bit 0x08 would give 5 from byte
    // 27 alone and 6 from both bytes.
    wa.Set(38, 0xF7).Set(27, 0xF7);
    EXPECT_EQ(Gn->GetPrimitiveIDBindingTableIndex(), 4u);

    // The context hands back the very pointers it was created with, not copies.
    EXPECT_EQ(G->GetStreamOutput(), streamOutput);
    EXPECT_EQ(G->GetShader(), geometry.shader);
    EXPECT_EQ(ps->GetBindingTableBase(), 2u);
    // The stream output still belongs to the test after it was given to the context. It is deleted
    // here, before gs is destroyed, so every query that uses it has to come earlier.
    CStreamOutput::Delete(streamOutput);
}

TEST(CGen4StageCodeGeneratorContext, CreationUnderAllocationFailure)
{
    // No work-around is set, so the geometry stage gives the plain index too and one check fits
    // all three stages.
    gfxtest::FakeGhalInterface wa;
    SShader<CPixelShader> pixel;
    SShader<CVertexShader> vertex;
    SShader<CGeometryShader> geometry;
    // Each stage: on a failure nothing is left and the pointer is null; otherwise the context
    // answers for its shader.
    auto walk = [&](const std::function<RETVAL(CGen4CodeGeneratorContext*&)>& create)
    {
        // Hands on the walk's return value, so that each stage below can check it.
        return gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                // Starts as a pointer that is not null, so the null expected after a failure must
                // have been written by the creation. The value is never dereferenced.
                CGen4CodeGeneratorContext* context =
                    reinterpret_cast<CGen4CodeGeneratorContext*>(uintptr_t(1));
                p.Arm();
                const RETVAL result = create(context);
                // Disarmed before the checks, so the query and the Delete below run with normal
                // allocation.
                const bool failed = p.Disarm();
                if (result != 1)
                {
                    // A creation may fail only if an allocation was made to fail.
                    EXPECT_TRUE(failed);
                    EXPECT_EQ(context, nullptr);
                    return;
                }
                // The shaders declare nothing and each stage is created with base 5, so resource 1
                // is at 5 + 1 = 6.
                EXPECT_EQ(context->GetResourceBindingTableIndex(1), 6u);
                // Deleted through the base class, because the walk does not know which stage made
                // the context.
                CGen4CodeGeneratorContext::Delete(context);
            });
    };
    const void* global = wa.GlobalData();
    const S3DKernelHardwareCapabilities& caps = g_cGen5_75HwCaps.Kernel;
    // The two fives are unrelated. The one inside the call is the binding-table base behind the 6
    // checked above, and the last one is a lower limit on the walk's return value, so a walk that
    // hardly ran does not pass.
    EXPECT_GT(walk(
                  [&](CGen4CodeGeneratorContext*& out)
                  {
                      return CreateAs<CGen4PixelShaderCodeGeneratorContext>(out, global, kFamily7,
                                                                            caps, pixel.shader, 5u);
                  }),
              5u);
    EXPECT_GT(walk(
                  [&](CGen4CodeGeneratorContext*& out)
                  {
                      return CreateAs<CGen4VertexShaderCodeGeneratorContext>(
                          out, global, kFamily7, caps, vertex.shader, 5u);
                  }),
              5u);
    // The geometry stage takes a stream output before the base. Null is passed here, so this walk
    // covers a context without one.
    EXPECT_GT(walk(
                  [&](CGen4CodeGeneratorContext*& out)
                  {
                      return CreateAs<CGen4GeometryShaderCodeGeneratorContext>(
                          out, global, kFamily7, caps, geometry.shader, nullptr, 5u);
                  }),
              5u);
}
