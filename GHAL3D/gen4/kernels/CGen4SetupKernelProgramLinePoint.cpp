// CGen4SetupKernelProgramLinePoint.cpp: the coefficient routines of the line and the point
// kernels, and the point sprites.
//
// A line works on two vertices; its slopes come from the one edge delta of the payload. A
// point runs the triangle plane equation on three working registers that all hold vertex
// 0's values, so its attributes get zero slopes, except the texture coordinates with point
// sprites enabled: those read, at the three vertex positions, constant registers holding the
// sprite coordinate of that position (s and t each 0 or 1, t flipped by the origin mode).
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
typedef SGen4SetupKernelProgramCacheKey CacheKey;

constexpr unsigned int kFloatChannels = 8;
constexpr unsigned int kSpriteChannels = 4;
// The sprite coordinate (x, y, z, w) of vertices 0, 1 and 2 as restricted floats (0x30 is
// 1.0): origin mode 0 (0, 0, 0, 1), (1, 1, 0, 1), (0, 1, 0, 1); origin mode 1 the same with
// t replaced by 1 - t.
constexpr unsigned int kSpriteCoordinates[2][3] = {
    {0x30000000, 0x30003030, 0x30003000},
    {0x30003000, 0x30000030, 0x30000000},
};
} // namespace

RETVAL CGen4SetupKernelProgram::CalculateLineInterpolationCoefficients(
    unsigned int attributeCount, unsigned int vertexRegisterStride, SGen4SetupTextureCoordinate*,
    unsigned int, const SKernelProgramRegister& inverseDet)
{
    // D (W1 - W0), E (a product), then W0 and W1.
    SKernelProgramRegister temporaries[2];
    SKernelProgramRegister w[2];
    AllocateWorkingRegisters(temporaries, 2, w, 2);
    RETVAL result = CopyProvokingVertexLine(
        attributeCount, vertexRegisterStride, m_ProvokingVertex, GrfOperand(m_VertexDataRegister),
        GrfOperand(m_VertexDataRegister + vertexRegisterStride));
    if (Succeeded(result))
    {
        result = EmitCoefficientPairs(SETUP_KERNEL_LINE, vertexRegisterStride, w, temporaries,
                                      false, inverseDet);
    }
    return result;
}

RETVAL CGen4SetupKernelProgram::CalculatePointInterpolationCoefficients(
    unsigned int, unsigned int vertexRegisterStride, SGen4SetupTextureCoordinate*, unsigned int,
    const SKernelProgramRegister& inverseDet)
{
    // D1, D2, T, then W0, W1, W2, as for triangles.
    SKernelProgramRegister temporaries[3];
    SKernelProgramRegister w[3];
    AllocateWorkingRegisters(temporaries, 3, w, 3);
    bool spritesActive = false;
    RETVAL result = PointSprites(vertexRegisterStride, &spritesActive);
    if (Succeeded(result))
    {
        result = EmitCoefficientPairs(SETUP_KERNEL_POINT, vertexRegisterStride, w, temporaries,
                                      spritesActive, inverseDet);
    }
    return result;
}

RETVAL CGen4SetupKernelProgram::PointSprites(unsigned int vertexRegisterStride, bool* spritesActive)
{
    const CacheKey::SNonOrthogonalState& state = m_pKey->NonOrthogonalState;
    bool active = false;
    for (unsigned int i = 0; i < CacheKey::MAX_TEXTURE_COORDINATES; ++i)
    {
        active = active || state.GetTextureCoordinatePointSpriteEnable(i);
    }
    if (spritesActive != nullptr)
    {
        *spritesActive = active;
    }
    if (!active)
    {
        return 1;
    }

    // Vertex 0's data fills all three vertex blocks.
    CGen4SetupKernelLibrary& l = *m_pLibrary;
    RETVAL result = 1;
    for (unsigned int r = 0; r < vertexRegisterStride && Succeeded(result); ++r)
    {
        for (unsigned int v = 1; v < 3 && Succeeded(result); ++v)
        {
            result = l.Copy(GrfOperand(m_VertexDataRegister + v * vertexRegisterStride + r),
                            GrfOperand(m_VertexDataRegister + r), kFloatChannels, 8, 8, 1,
                            EU_REGISTER_TYPE_F, EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }

    // Set A (origin mode 0), then set B (origin mode 1).
    unsigned int sets[2];
    for (unsigned int& set : sets)
    {
        set = l.RegisterAllocator()->AllocateGRFRegisters(3);
    }
    for (unsigned int mode = 0; mode < 2 && Succeeded(result); ++mode)
    {
        for (unsigned int v = 0; v < 3 && Succeeded(result); ++v)
        {
            result = l.CopyImmediatePackedRestrictedFloatVector(
                GrfOperand(sets[mode] + v), kSpriteChannels, kSpriteCoordinates[mode][v]);
        }
    }
    if (!Succeeded(result))
    {
        return result;
    }

    // The texture coordinates the pixel shader reads with sprites enabled read them.
    for (unsigned int r = 0; r < m_ActiveElementCount; ++r)
    {
        SGen4SetupActiveElement& record = m_ActiveElements[r];
        if (record.IsBarycentric || record.PostUnitElementIndex == SETUP_NO_POST_UNIT_ELEMENT ||
            !HasChannelXUsage(m_pKey->PostUnitInput.GetElement(record.PostUnitElementIndex),
                              SHADER_USAGE_TEXTURE_COORDINATE) ||
            record.UsageIndex >= CacheKey::MAX_TEXTURE_COORDINATES ||
            !state.GetTextureCoordinatePointSpriteEnable(record.UsageIndex))
        {
            continue;
        }
        const unsigned int mode =
            static_cast<unsigned int>(
                state.GetTextureCoordinatePointSpriteOriginMode(record.UsageIndex)) != 0
                ? 1
                : 0;
        record.SourceRegister = sets[mode];
        record.SourceSubRegister = 0;
        record.UseDefaultValue = false;
        record.SourceIsAbsoluteRegister = true;
        record.AddVertexIndexToRegister = true;
    }
    return 1;
}
} // namespace GHAL3D
