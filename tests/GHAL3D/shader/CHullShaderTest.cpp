// Tests of the tessellation shader kinds, which exist as accessors: a hull-shader part reads
// the declarations of the shader it belongs to.
#include <gtest/gtest.h>

#include "GHAL3D/shader/CHullShader.h"
#include "GHAL3D/shader/CVertexShader.h"

using namespace GHAL3D;

namespace
{
// Concrete subclasses give the tests something to create: a hull shader built and destroyed
// through CreateStage and DeleteStage, and two part kinds built with new and an owner pointer that
// may be null. One test checks that a plain hull shader reports no parts at all. The other checks
// that a part hands out its owner's declaration objects but keeps its own temporaries, and that a
// part without an owner falls back on a set of its own.
class CTestHullShader : public CHullShader
{
public:
    static RETVAL Create(CTestHullShader*& out) { return CreateStage(SHADER_VERSION_1, out); }
    static void Delete(CTestHullShader*& shader) { DeleteStage(shader); }

protected:
    // Lets CShader reach the protected constructor below.
    friend class CShader;
    explicit CTestHullShader(SHADER_VERSION_TYPE version) : CHullShader(version) {}
};

class CTestControlPointShader : public CControlPointShader
{
public:
    CTestControlPointShader(CShader* owner) : CControlPointShader(SHADER_VERSION_1, owner) {}
};

class CTestPatchConstantShader : public CPatchConstantShader
{
public:
    CTestPatchConstantShader(CShader* owner) : CPatchConstantShader(SHADER_VERSION_1, owner) {}
};
} // namespace

TEST(CHullShaderTest, HullShaderHasNoParts)
{
    CTestHullShader* hull = nullptr;
    ASSERT_EQ(CTestHullShader::Create(hull), 1u);
    EXPECT_EQ(hull->GetType(), SHADER_TYPE_HULL);
    EXPECT_EQ(hull->GetControlPointShader(), nullptr);
    EXPECT_EQ(hull->GetFunctionBodyInstructionList(), nullptr);
    EXPECT_EQ(hull->GetNumForkShaders(), 0u);
    // With a count of 0 even index 0 is out of range; the accessor answers null for it, as it does
    // for index 3 below.
    EXPECT_EQ(hull->GetForkShader(0), nullptr);
    EXPECT_EQ(hull->GetNumJoinShaders(), 0u);
    EXPECT_EQ(hull->GetJoinShader(3), nullptr);
    CTestHullShader::Delete(hull);
}

TEST(CHullShaderTest, PartsReadTheirOwnersDeclarations)
{
    CVertexShader* owner = nullptr;
    ASSERT_EQ(CVertexShader::Create(SHADER_VERSION_1, owner), 1u);
    CTestControlPointShader* part = new CTestControlPointShader(owner);
    ASSERT_NE(part, nullptr);
    // Acquire is paired with the Release below, and part is not touched after that.
    part->Acquire();
    ASSERT_EQ(part->Initialize(), 1u);
    EXPECT_EQ(part->GetOwner(), owner);
    // These checks compare pointers, not contents: the part must return the owner's very object.
    EXPECT_EQ(part->GetResourceDeclarations(), owner->GetResourceDeclarations());
    EXPECT_EQ(part->GetSamplerDeclarations(), owner->GetSamplerDeclarations());
    EXPECT_EQ(part->GetConstantRegisterDeclarations(), owner->GetConstantRegisterDeclarations());
    EXPECT_EQ(part->GetConstantBufferDeclarations(), owner->GetConstantBufferDeclarations());
    EXPECT_EQ(part->GetInputSignatureDeclarations(), nullptr);
    EXPECT_EQ(part->GetOutputSignatureDeclarations(), nullptr);
    EXPECT_EQ(part->GetConstantBufferMap(), owner->GetConstantBufferMap());
    // Temporaries are the exception: the part's set is a different object from the owner's.
    EXPECT_NE(part->GetTemporaryRegisterDeclarations(), owner->GetTemporaryRegisterDeclarations());
    part->Release();

    CTestPatchConstantShader* orphan = new CTestPatchConstantShader(nullptr);
    ASSERT_NE(orphan, nullptr);
    orphan->Acquire();
    ASSERT_EQ(orphan->Initialize(), 1u);
    EXPECT_NE(orphan->GetResourceDeclarations(), nullptr);
    EXPECT_NE(orphan->GetResourceDeclarations(), owner->GetResourceDeclarations());
    EXPECT_EQ(orphan->GetPatchConstantInputRegisterDeclarations(), nullptr);
    EXPECT_EQ(orphan->GetOutputControlPointInputRegisterDeclarations(), nullptr);
    orphan->Release();
    // The part handed out the owner's objects, so the owner goes last.
    CVertexShader::Delete(owner);
}
