// Tests of CShader: creation of every owned object (also under allocation failure), the
// declaration rules and limits, the accessors and the function table.
#include <gtest/gtest.h>

#include <type_traits>

#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "ShaderTestInstructions.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// A shader kind without input and output sets, as the base class leaves it.
class CBareShader : public CShader
{
public:
    // The stage helpers are reached through these two static methods, so a test creates and
    // destroys this kind the same way as the real stages.
    static RETVAL Create(CBareShader*& out) { return CreateStage(SHADER_VERSION_1, out); }
    static void Delete(CBareShader*& shader) { DeleteStage(shader); }

protected:
    // Lets code in CShader use the protected constructor below, which tests themselves cannot
    // call.
    friend class CShader;
    explicit CBareShader(SHADER_VERSION_TYPE version) : CShader(version, SHADER_TYPE_VERTEX) {}
};

using shadertest::SShader;

// Returns a function object on which the caller holds one reference. The caller must give it up
// with CShaderFunction::Delete, whether or not a shader accepted the function.
CShaderFunction* NewFunction(bool main, unsigned int index, unsigned int number)
{
    CShaderFunction* f = nullptr;
    // This has to be EXPECT and not ASSERT, because a fatal gtest assertion needs a function
    // returning void. After a failed creation the test therefore goes on with whatever f holds.
    EXPECT_EQ(CShaderFunction::Create(main, index, number, f), 1u);
    return f;
}
} // namespace

TEST(CShaderTest, InitializeCreatesEverySetAtItsCapacity)
{
    SShader<CVertexShader> s;
    EXPECT_EQ(s->GetType(), SHADER_TYPE_VERTEX);
    EXPECT_EQ(s->GetVersion(), SHADER_VERSION_1);
    EXPECT_EQ(s->GetTemporaryRegisterDeclarations()->GetLimit(), 32768u);
    EXPECT_EQ(s->GetIndexedTemporaryArrayDeclarations()->GetLimit(), 4096u);
    EXPECT_EQ(s->GetResourceDeclarations()->GetLimit(), 128u);
    EXPECT_EQ(s->GetUAViewDeclarations()->GetLimit(), 8u);
    EXPECT_EQ(s->GetSamplerDeclarations()->GetLimit(), 16u);
    EXPECT_EQ(s->GetConstantRegisterDeclarations()->GetLimit(), 32u);
    EXPECT_EQ(s->GetConstantBufferDeclarations()->GetLimit(), 16u);
    // The two signature sets and the TGSM set are expected to be absent on a vertex shader, so
    // code that uses these getters has to check for null.
    EXPECT_EQ(s->GetInputSignatureDeclarations(), nullptr);
    EXPECT_EQ(s->GetOutputSignatureDeclarations(), nullptr);
    EXPECT_EQ(s->GetTGSMDeclarations(), nullptr);
    ASSERT_NE(s->GetConstantBufferMap(), nullptr);
    EXPECT_FALSE(s->GetConstantBufferMap()->IsRegisterUsed(0));
    ASSERT_NE(s->GetInstructionList(), nullptr);
    EXPECT_EQ(s->GetInstructionCount(), 0u);
    EXPECT_EQ(s->GetFunctionCount(), 0u);
    EXPECT_EQ(s->GetMainFunction(), nullptr);
    // Compile reports 1 here without marking the shader as compiled. PostCompile is the step after
    // which IsCompiled turns true, as PostCompileRemovesAnEmptyFunctionTable checks.
    EXPECT_EQ(s->Compile(), 1u);
    EXPECT_FALSE(s->IsCompiled());
    EXPECT_FALSE(s->HasFlowControl());
}

// Creation must be all or nothing: either it returns 1 with a complete shader, or it returns 8 and
// leaves the out pointer null.
TEST(CShaderTest, CreateOfEveryStageUnderAllocationFailure)
{
    // The argument carries just a type: T is taken from the pointer's static type and the null
    // pointer is never dereferenced. This lets one body serve the three stages.
    auto run = [](auto* tag)
    {
        using T = std::remove_pointer_t<decltype(tag)>;
        gfxtest::ForEachAllocationFailure(
            [](gfxtest::AllocFailurePoint& p)
            {
                T* shader = nullptr;
                // Arming directly before Create and disarming directly after it keeps allocations
                // made by gtest's own checks out of the failure window.
                p.Arm();
                const RETVAL result = T::Create(SHADER_VERSION_1, shader);
                // Disarm stands on the left of the && so that it runs whatever the result is. A
                // result of 1 always leads to the else branch, where the shader must be usable.
                if (p.Disarm() && result != 1)
                {
                    EXPECT_EQ(result, 8u);
                    EXPECT_EQ(shader, nullptr);
                }
                else
                {
                    ASSERT_NE(shader, nullptr);
                    EXPECT_NE(shader->GetOutputRegisterDeclarations(), nullptr);
                }
                // Runs on both paths. After a failed creation shader is expected to be null, so
                // Delete must accept a null pointer.
                T::Delete(shader);
            });
    };
    run(static_cast<CVertexShader*>(nullptr));
    run(static_cast<CPixelShader*>(nullptr));
    run(static_cast<CGeometryShader*>(nullptr));
}

TEST(CShaderTest, TemporaryAndIndexedTemporaryDeclarations)
{
    SShader<CPixelShader> s;
    // The argument is a number of registers, not a register index: 0 declares nothing, and 3
    // declares registers 0 to 2, which gives a count of 3 and a highest number of 2.
    s->DeclareTemporaryRegisters(0);
    EXPECT_EQ(s->GetTemporaryRegisterDeclarations()->GetCount(), 0u);
    s->DeclareTemporaryRegisters(3);
    EXPECT_EQ(s->GetTemporaryRegisterDeclarations()->GetCount(), 3u);
    EXPECT_EQ(s->GetTemporaryRegisterDeclarations()->GetMaxNumber(), 2u);
    // 40000 lies past the limit of 32768, so the call is ignored and the count stays at 3.
    s->DeclareTemporaryRegister(40000);
    EXPECT_EQ(s->GetTemporaryRegisterDeclarations()->GetCount(), 3u);

    s->DeclareIndexedTemporaryArray(2, 16);
    EXPECT_TRUE(s->GetIndexedTemporaryArrayDeclarations()->IsDeclared(2));
    EXPECT_EQ(s->GetIndexedTemporaryArrayDeclarations()->GetSize(2), 16u);
    // Undeclaring must also clear the stored size, so that slot 2 goes back from 16 to 0 and no
    // stale size can be read.
    s->UndeclareIndexedTemporaryArray(2);
    EXPECT_FALSE(s->GetIndexedTemporaryArrayDeclarations()->IsDeclared(2));
    EXPECT_EQ(s->GetIndexedTemporaryArrayDeclarations()->GetSize(2), 0u);
}

TEST(CShaderTest, UnorderedAccessViewRules)
{
    SShader<CVertexShader> s;
    CShaderResourceDecl* views = s->GetUAViewDeclarations();
    // Typed views need a type 1 to 6 and a return type 0 to 4.
    s->DeclareUAVTyped(0, SHADER_RESOURCE_TYPE_NONE, SHADER_RESOURCE_RETURN_TYPE_0, false);
    s->DeclareUAVTyped(0, SHADER_RESOURCE_TYPE_TEXTURE_CUBE, SHADER_RESOURCE_RETURN_TYPE_0, false);
    s->DeclareUAVTyped(0, SHADER_RESOURCE_TYPE_BUFFER, SHADER_RESOURCE_RETURN_TYPE_RAW, false);
    EXPECT_EQ(views->GetCount(), 0u);
    // Uses the upper end of the accepted return types, and sets the coherency flag to show that it
    // is stored with the slot.
    s->DeclareUAVTyped(0, SHADER_RESOURCE_TYPE_TEXTURE_3D, SHADER_RESOURCE_RETURN_TYPE_4, true);
    EXPECT_EQ(views->GetResourceType(0), SHADER_RESOURCE_TYPE_TEXTURE_3D);
    EXPECT_EQ(views->GetReturnType(0), SHADER_RESOURCE_RETURN_TYPE_4);
    EXPECT_TRUE(views->GetAccessCoherency(0));
    // Structured views need a non-zero stride that is a multiple of 4.
    s->DeclareUAVStructured(1, 0, false);
    s->DeclareUAVStructured(1, 6, false);
    EXPECT_FALSE(views->IsDeclared(1));
    s->DeclareUAVStructured(1, 8, false);
    EXPECT_EQ(views->GetResourceStride(1), 8u);
    EXPECT_EQ(views->GetReturnType(1), SHADER_RESOURCE_RETURN_TYPE_STRUCTURED);
    s->DeclareUAVRaw(2, true);
    EXPECT_EQ(views->GetResourceType(2), SHADER_RESOURCE_TYPE_BUFFER);
    EXPECT_EQ(views->GetReturnType(2), SHADER_RESOURCE_RETURN_TYPE_RAW);
    // Slots 0, 1 and 2 are taken already, so adding 3 to 7 brings the set to its limit of 8.
    for (unsigned int slot = 3; slot < 8; ++slot)
    {
        s->DeclareUAVRaw(slot, false);
    }
    ASSERT_EQ(views->GetCount(), 8u);
    // Full: nothing changes, also for a slot already declared.
    s->DeclareUAVRaw(0, false);
    // A stride of 4 would be valid in itself, so it is the full set that causes the refusal. Slot
    // 0 keeps its typed 3D entry and its stride of 0.
    s->DeclareUAVStructured(0, 4, false);
    s->DeclareUAVTyped(0, SHADER_RESOURCE_TYPE_BUFFER, SHADER_RESOURCE_RETURN_TYPE_0, false);
    EXPECT_EQ(views->GetResourceType(0), SHADER_RESOURCE_TYPE_TEXTURE_3D);
    EXPECT_EQ(views->GetReturnType(0), SHADER_RESOURCE_RETURN_TYPE_4);
    EXPECT_EQ(views->GetResourceStride(0), 0u);
}

TEST(CShaderTest, ResourceRules)
{
    SShader<CVertexShader> s;
    CShaderResourceDecl* resources = s->GetResourceDeclarations();
    s->DeclareResourceStructured(0, 0);
    EXPECT_FALSE(resources->IsDeclared(0));
    // Replaces nothing, since the zero stride before it left slot 0 undeclared. 12 is then kept as
    // the stride.
    s->DeclareResourceStructured(0, 12);
    EXPECT_EQ(resources->GetResourceStride(0), 12u);
    EXPECT_EQ(resources->GetReturnType(0), SHADER_RESOURCE_RETURN_TYPE_STRUCTURED);
    for (unsigned int slot = 1; slot < 128; ++slot)
    {
        s->DeclareResourceRaw(slot);
    }
    ASSERT_EQ(resources->GetCount(), 128u);
    // With slots 0 to 127 declared the set is full, so raw and structured calls no longer change a
    // slot. Slot 0 stays structured, and slot 1 stays raw with a stride of 0 instead of 4.
    s->DeclareResourceRaw(0);
    s->DeclareResourceStructured(1, 4);
    EXPECT_EQ(resources->GetReturnType(0), SHADER_RESOURCE_RETURN_TYPE_STRUCTURED);
    EXPECT_EQ(resources->GetResourceStride(1), 0u);
    // A plain declaration still rewrites a slot's types.
    s->DeclareResource(1, SHADER_RESOURCE_TYPE_TEXTURE_2D, SHADER_RESOURCE_RETURN_TYPE_3);
    EXPECT_EQ(resources->GetResourceType(1), SHADER_RESOURCE_TYPE_TEXTURE_2D);
    EXPECT_EQ(resources->GetReturnType(1), SHADER_RESOURCE_RETURN_TYPE_3);
}

// The output flags belong to the shader and not to its output set, so they must be recorded even
// when there is no set to declare the register in.
TEST(CShaderTest, OutputFlagsWithAndWithoutAnOutputSet)
{
    CBareShader* bare = nullptr;
    ASSERT_EQ(CBareShader::Create(bare), 1u);
    ASSERT_EQ(bare->GetOutputRegisterDeclarations(), nullptr);
    bare->DeclareOutput(0, SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX, 0, SHADER_MASK_X);
    EXPECT_TRUE(bare->DeclaresRTAIndex());
    EXPECT_FALSE(bare->DeclaresOutputClipCullDistance());
    // These three calls have no set to write to. They are made without an expectation after them:
    // the point is that they return without using a null set.
    bare->DeclareInput(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
    bare->DeclareIndexedInput(0, 3);
    bare->DeclareIndexedOutput(0, 3);
    CBareShader::Delete(bare);

    SShader<CVertexShader> s;
    // The usage and its index are stored per channel, and just for channels in the mask. With the
    // mask XY, channel Y of register 4 gets cull distance with index 2, while Z stays at none.
    s->DeclareOutput(4, SHADER_USAGE_CULL_DISTANCE, 2, SHADER_MASK_XY);
    EXPECT_TRUE(s->DeclaresOutputClipCullDistance());
    CShaderOutputDecl* outputs = s->GetOutputRegisterDeclarations();
    EXPECT_TRUE(outputs->IsDeclared(4));
    EXPECT_EQ(outputs->GetMask(4), SHADER_MASK_XY);
    EXPECT_EQ(outputs->GetUsage(4, SHADER_CHANNEL_Y), SHADER_USAGE_CULL_DISTANCE);
    EXPECT_EQ(outputs->GetUsageIndex(4, SHADER_CHANNEL_Y), 2u);
    EXPECT_EQ(outputs->GetUsage(4, SHADER_CHANNEL_Z), SHADER_USAGE_NONE);

    s->DeclareInput(1, SHADER_USAGE_COLOR, SHADER_MASK_Z);
    EXPECT_EQ(s->GetInputRegisterDeclarations()->GetUsage(1, SHADER_CHANNEL_Z), SHADER_USAGE_COLOR);
    EXPECT_EQ(s->GetInputRegisterDeclarations()->GetUsage(1, SHADER_CHANNEL_X), SHADER_USAGE_NONE);
}

// Inputs and outputs count their indexed registers in different ways: inputs count distinct
// registers, outputs give the width of the span.
TEST(CShaderTest, IndexedInputsAndOutputs)
{
    SShader<CVertexShader> s;
    CShaderInputDecl* in = s->GetInputRegisterDeclarations();
    s->DeclareIndexedInput(4, 7);
    EXPECT_TRUE(in->HasIndexing());
    EXPECT_TRUE(in->IsIndexed(4));
    EXPECT_TRUE(in->IsIndexed(7));
    EXPECT_FALSE(in->IsIndexed(8));
    EXPECT_EQ(in->GetNumIndexedInputRegisters(), 4u);
    EXPECT_EQ(in->GetMinIndexedInputRegisterNum(), 4u);
    EXPECT_EQ(in->GetMaxIndexedInputRegisterNum(), 7u);
    // Registers already indexed are not counted again; the range widens.
    s->DeclareIndexedInput(6, 9);
    // 4 to 7 gave four registers. Of 6 to 9 just 8 and 9 are new, so the count becomes 6 and not
    // 8.
    EXPECT_EQ(in->GetNumIndexedInputRegisters(), 6u);
    EXPECT_EQ(in->GetMinIndexedInputRegisterNum(), 4u);
    EXPECT_EQ(in->GetMaxIndexedInputRegisterNum(), 9u);
    // A range whose start is above its end marks nothing, so the count is still 6.
    s->DeclareIndexedInput(5, 2);
    EXPECT_EQ(in->GetNumIndexedInputRegisters(), 6u);
    // A range running past the capacity stops at it (and cannot wrap round).
    s->DeclareIndexedInput(30, 0xFFFFFFFF);
    // Registers 30 to 33 are added before the range is cut off, and 6 + 4 = 10. A loop that ran up
    // to and including 0xFFFFFFFF could never end by passing its bound.
    EXPECT_EQ(in->GetNumIndexedInputRegisters(), 10u);
    EXPECT_TRUE(in->IsIndexed(33));

    CShaderOutputDecl* out = s->GetOutputRegisterDeclarations();
    s->DeclareIndexedOutput(8, 10);
    EXPECT_EQ(out->GetMinIndexedOutputRegisterNum(), 8u);
    EXPECT_EQ(out->GetMaxIndexedOutputRegisterNum(), 10u);
    EXPECT_EQ(out->GetNumIndexedOutputRegisters(), 3u);
    // The output count is the span from the lowest to the highest.
    s->DeclareIndexedOutput(2, 3);
    // The lowest is now 2 and the highest 10, so 10 - 2 + 1 = 9, although just five registers were
    // marked. Register 5 lies in the gap and is not indexed.
    EXPECT_EQ(out->GetNumIndexedOutputRegisters(), 9u);
    EXPECT_FALSE(out->IsIndexed(5));
}

TEST(CShaderTest, OtherDeclarationsAndAccessors)
{
    SShader<CGeometryShader> s;
    s->DeclareSampler(15);
    // The sampler limit is 16, so 15 is the last usable slot and 16 is dropped, which leaves a
    // count of 1.
    s->DeclareSampler(16);
    s->DeclareConstantRegister(31);
    s->DeclareConstantBuffer(3);
    EXPECT_EQ(s->GetSamplerDeclarations()->GetCount(), 1u);
    EXPECT_TRUE(s->GetConstantRegisterDeclarations()->IsDeclared(31));
    EXPECT_TRUE(s->GetConstantBufferDeclarations()->IsDeclared(3));
    // The signature sets never exist here.
    s->DeclareInputSignature(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);
    s->DeclareOutputSignature(0, SHADER_USAGE_POSITION, SHADER_MASK_XYZW);

    // The sampler queries must range-check their slot: 16 is one past the end, and 0xFFFFFFFF is
    // the extreme case. Both answer false.
    EXPECT_FALSE(s->GetSamplerComparisonEnable(16));
    EXPECT_FALSE(s->GetSamplerSamplesCubeTexture(16));
    EXPECT_FALSE(s->GetSamplerSamples1D2D3DTexture(0xFFFFFFFF));

    int data = 0;
    s->SetPrivateData(&data);
    EXPECT_EQ(s->GetPrivateData(), &data);
    // Unlike the private data pointer, which comes back unchanged, the client handle and the hash
    // code still read as 0 after being set.
    s->SetClientHandle(7);
    EXPECT_EQ(s->GetClientHandle(), 0u);
    s->SetHashCode(99);
    EXPECT_EQ(s->GetHashCode(), 0u);
    EXPECT_EQ(s->ValidateTessellationInput(SHADER_REGISTER_FILE_INPUT, 3), 0u);
    EXPECT_TRUE(CShader::AreProperUAVTypedDimensionBounds(SHADER_RESOURCE_TYPE_TEXTURE_3D));
    EXPECT_FALSE(CShader::AreProperUAVTypedDimensionBounds(SHADER_RESOURCE_TYPE_TEXTURE_CUBE));
    EXPECT_TRUE(CShader::AreProperUAVTypedTypeBounds(SHADER_RESOURCE_RETURN_TYPE_4));
    EXPECT_FALSE(CShader::AreProperUAVTypedTypeBounds(SHADER_RESOURCE_RETURN_TYPE_RAW));
}

// Covers adding out of index order, lookup by index and by number, refusal of a taken index, and
// the references the shader holds on its functions.
TEST(CShaderTest, FunctionTable)
{
    SShader<CVertexShader> s;
    EXPECT_EQ(s->AddFunction(nullptr), 2u);
    CShaderFunction* main = NewFunction(true, 0, 0);
    CShaderFunction* a = NewFunction(false, 1, 7);
    CShaderFunction* b = NewFunction(false, 2, 60); // shares a bucket with 7
    // The function with the highest index goes in first, so the list must take entries in any
    // order and fill indices 0 and 1 later.
    EXPECT_EQ(s->AddFunction(b), 1u);
    EXPECT_EQ(s->AddFunction(main), 1u);
    EXPECT_EQ(s->AddFunction(a), 1u);
    // One reference belongs to the test since NewFunction, the other was taken by the shader when
    // it accepted the function.
    EXPECT_EQ(main->GetRefCount(), 2u);
    EXPECT_EQ(s->GetFunctionCount(), 3u);
    EXPECT_EQ(s->GetMainFunction(), main);
    EXPECT_EQ(s->GetFunctionByIndex(2), b);
    EXPECT_EQ(s->GetFunctionByIndex(3), nullptr);
    EXPECT_EQ(s->GetFunctionByNumber(7), a);
    EXPECT_EQ(s->GetFunctionByNumber(60), b);
    EXPECT_EQ(s->GetFunctionByNumber(0), nullptr) << "the main function is not in the table";
    EXPECT_EQ(s->GetFunctionByNumber(8), nullptr);

    // A second function at a taken index is refused rather than losing the first.
    CShaderFunction* clash = NewFunction(false, 1, 9);
    // Index 1 already holds the function numbered 7. The refusal must leave no trace: no extra
    // reference is taken and number 9 cannot be found.
    EXPECT_EQ(s->AddFunction(clash), 2u);
    EXPECT_EQ(clash->GetRefCount(), 1u);
    EXPECT_EQ(s->GetFunctionByNumber(9), nullptr);
    CShaderFunction::Delete(clash);

    EXPECT_EQ(s->PostCompile(), 1u);
    EXPECT_EQ(s->GetFunctionByNumber(7), a) << "a table with entries is kept";
    CShaderFunction::Delete(main);
    CShaderFunction::Delete(a);
    CShaderFunction::Delete(b);
    // The test has dropped its own reference, and main is still reachable through the shader,
    // which now holds the last one.
    EXPECT_EQ(s->GetMainFunction()->GetRefCount(), 1u);
}

TEST(CShaderTest, PostCompileRemovesAnEmptyFunctionTable)
{
    SShader<CPixelShader> s;
    EXPECT_EQ(s->PostCompile(), 1u);
    EXPECT_TRUE(s->IsCompiled());
    EXPECT_EQ(s->GetFunctionCount(), 0u);
    // With the table gone, lookups by number must return null instead of reading a bucket.
    EXPECT_EQ(s->GetFunctionByNumber(0), nullptr);
    EXPECT_EQ(s->GetFunctionByNumber(5), nullptr);
    // The null check comes before the check for the table, so the result is 2 here and not the 8
    // that a real function gets below.
    EXPECT_EQ(s->AddFunction(nullptr), 2u);
    CShaderFunction* sub = NewFunction(false, 1, 5);
    // Once the empty table is removed, a function other than main can no longer be added. The
    // refusal leaves the caller's single reference as it was.
    EXPECT_EQ(s->AddFunction(sub), 8u);
    EXPECT_EQ(sub->GetRefCount(), 1u);
    CShaderFunction::Delete(sub);
}

// A failed AddFunction must undo itself completely, so that the function is neither referenced nor
// found by its number.
TEST(CShaderTest, AddFunctionUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            SShader<CVertexShader> s;
            CShaderFunction* main = NewFunction(true, 0, 0);
            CShaderFunction* sub = NewFunction(false, 40, 3);
            // Added before arming, so that the failures hit just the second AddFunction and the
            // shader already holds one function.
            ASSERT_EQ(s->AddFunction(main), 1u);
            p.Arm();
            const RETVAL result = s->AddFunction(sub);
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(sub->GetRefCount(), 1u);
                EXPECT_EQ(s->GetFunctionByNumber(3), nullptr);
            }
            else
            {
                EXPECT_EQ(s->GetFunctionByNumber(3), sub);
                // The count is the highest index plus one, not the number of functions added:
                // indices 0 and 40 give 41, with the places between them unused.
                EXPECT_EQ(s->GetFunctionCount(), 41u);
            }
            // The test gives up its own references on both paths. If sub was accepted, the shader
            // still holds one.
            CShaderFunction::Delete(main);
            CShaderFunction::Delete(sub);
        });
}
