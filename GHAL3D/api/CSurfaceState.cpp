// CSurfaceState.cpp: construction, destruction, Create and Delete of the surface states, and
// the moving of a state's resource reference.
#include "GHAL3D/CSurfaceState.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
void CSurfaceState::Delete(CSurfaceState*& p)
{
    DeleteObject(p);
}

CSurfaceState::CSurfaceState(SURFACE_FORMAT format, unsigned int offset, CSurfaceResource* resource)
    : m_pResource(resource), m_Format(format), m_FormatSize(FormatSize(format)), m_Offset(offset)
{
    if (m_pResource != nullptr)
    {
        m_pResource->Acquire();
    }
}

CSurfaceState::~CSurfaceState()
{
    tSTD::CObject<CAllocator>::SafeRelease(m_pResource);
    m_pResource = nullptr;
}

void CSurfaceState::SetResource(CSurfaceResource* resource)
{
    if (MoveReference(m_pResource, resource))
    {
        m_Dirty = true;
    }
}

CSurface1DState::CSurface1DState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                                 unsigned int minLOD, unsigned int maxLOD,
                                 unsigned int minArrayLevel, unsigned int maxArrayLevel,
                                 CSurface1DResource* resource)
    : CSurfaceState(format, offset, resource), m_Width(width), m_MinLOD(minLOD), m_MaxLOD(maxLOD),
      m_MinArrayLevel(minArrayLevel), m_MaxArrayLevel(maxArrayLevel)
{
    m_SurfaceType = SURFACE_TYPE_1D;
}

RETVAL CSurface1DState::Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                               unsigned int minLOD, unsigned int maxLOD, unsigned int minArrayLevel,
                               unsigned int maxArrayLevel, CSurface1DResource* resource,
                               CSurface1DState*& out)
{
    return CompleteCreate(new CSurface1DState(format, offset, width, minLOD, maxLOD, minArrayLevel,
                                              maxArrayLevel, resource),
                          out);
}

void CSurface1DState::Delete(CSurface1DState*& p)
{
    DeleteObject(p);
}

CSurface2DState::CSurface2DState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                                 unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                                 unsigned int minArrayLevel, unsigned int maxArrayLevel,
                                 unsigned int verticalLineStride,
                                 unsigned int verticalLineStrideOffset, unsigned int tileOffsetX,
                                 unsigned int tileOffsetY, CSurface2DResource* resource)
    : CSurface1DState(format, offset, width, minLOD, maxLOD, minArrayLevel, maxArrayLevel,
                      resource),
      m_Height(height), m_VerticalLineStride(verticalLineStride),
      m_VerticalLineStrideOffset(verticalLineStrideOffset), m_TileOffsetX(tileOffsetX),
      m_TileOffsetY(tileOffsetY)
{
    m_SurfaceType = SURFACE_TYPE_2D;
}

RETVAL CSurface2DState::Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                               unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                               unsigned int minArrayLevel, unsigned int maxArrayLevel,
                               unsigned int verticalLineStride,
                               unsigned int verticalLineStrideOffset, unsigned int tileOffsetX,
                               unsigned int tileOffsetY, CSurface2DResource* resource,
                               CSurface2DState*& out)
{
    return CompleteCreate(new CSurface2DState(format, offset, width, height, minLOD, maxLOD,
                                              minArrayLevel, maxArrayLevel, verticalLineStride,
                                              verticalLineStrideOffset, tileOffsetX, tileOffsetY,
                                              resource),
                          out);
}

RETVAL CSurface2DState::Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                               unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                               unsigned int minArrayLevel, unsigned int maxArrayLevel,
                               unsigned int verticalLineStride,
                               unsigned int verticalLineStrideOffset, CSurface2DResource* resource,
                               CSurface2DState*& out)
{
    return Create(format, offset, width, height, minLOD, maxLOD, minArrayLevel, maxArrayLevel,
                  verticalLineStride, verticalLineStrideOffset, 0, 0, resource, out);
}

void CSurface2DState::Delete(CSurface2DState*& p)
{
    DeleteObject(p);
}

CSurface3DState::CSurface3DState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                                 unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                                 unsigned int minSlice, unsigned int maxSlice,
                                 CSurface3DResource* resource)
    : CSurface2DState(format, offset, width, height, minLOD, maxLOD, minSlice, maxSlice, 0, 0, 0, 0,
                      resource)
{
    m_SurfaceType = SURFACE_TYPE_3D;
}

RETVAL CSurface3DState::Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                               unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                               unsigned int minSlice, unsigned int maxSlice,
                               CSurface3DResource* resource, CSurface3DState*& out)
{
    return CompleteCreate(new CSurface3DState(format, offset, width, height, minLOD, maxLOD,
                                              minSlice, maxSlice, resource),
                          out);
}

void CSurface3DState::Delete(CSurface3DState*& p)
{
    DeleteObject(p);
}

CSurfaceCubeState::CSurfaceCubeState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                                     unsigned int height, SURFACE_CUBE_FACE_ENABLES faceEnables,
                                     unsigned int minLOD, unsigned int maxLOD,
                                     unsigned int minArrayLevel, unsigned int maxArrayLevel,
                                     CSurfaceCubeResource* resource)
    : CSurface2DState(format, offset, width, height, minLOD, maxLOD, minArrayLevel, maxArrayLevel,
                      0, 0, 0, 0, resource),
      m_FaceEnables(faceEnables)
{
    m_SurfaceType = SURFACE_TYPE_CUBE;
}

RETVAL CSurfaceCubeState::Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                                 unsigned int height, SURFACE_CUBE_FACE_ENABLES faceEnables,
                                 unsigned int minLOD, unsigned int maxLOD,
                                 unsigned int minArrayLevel, unsigned int maxArrayLevel,
                                 CSurfaceCubeResource* resource, CSurfaceCubeState*& out)
{
    return CompleteCreate(new CSurfaceCubeState(format, offset, width, height, faceEnables, minLOD,
                                                maxLOD, minArrayLevel, maxArrayLevel, resource),
                          out);
}

void CSurfaceCubeState::Delete(CSurfaceCubeState*& p)
{
    DeleteObject(p);
}

CBufferState::CBufferState(SURFACE_FORMAT format, unsigned int offset, unsigned int length,
                           CBufferResource* resource)
    : CSurfaceState(format, offset, resource), m_Length(length)
{
    m_SurfaceType = SURFACE_TYPE_BUFFER;
}

RETVAL CBufferState::Create(SURFACE_FORMAT format, unsigned int offset, unsigned int length,
                            CBufferResource* resource, CBufferState*& out)
{
    return CompleteCreate(new CBufferState(format, offset, length, resource), out);
}

void CBufferState::Delete(CBufferState*& p)
{
    DeleteObject(p);
}

CConstantBufferState::CConstantBufferState(unsigned int offset, unsigned int length,
                                           CBufferResource* resource)
    : CBufferState(SURFACE_FORMAT_CONSTANT_BUFFER, offset, length, resource)
{
    m_SurfaceType = SURFACE_TYPE_CONSTANT_BUFFER;
}

RETVAL CConstantBufferState::Create(unsigned int offset, unsigned int length,
                                    CBufferResource* resource, CConstantBufferState*& out)
{
    return CompleteCreate(new CConstantBufferState(offset, length, resource), out);
}

void CConstantBufferState::Delete(CConstantBufferState*& p)
{
    DeleteObject(p);
}

CVertexBufferState::CVertexBufferState(unsigned int width, unsigned int offset, unsigned int length,
                                       CBufferResource* resource)
    : CBufferState(SURFACE_FORMAT_UNKNOWN, offset, length, resource), m_Width(width)
{
    m_SurfaceType = SURFACE_TYPE_VERTEX_BUFFER;
}

RETVAL CVertexBufferState::Create(unsigned int width, unsigned int offset, unsigned int length,
                                  CBufferResource* resource, CVertexBufferState*& out)
{
    return CompleteCreate(new CVertexBufferState(width, offset, length, resource), out);
}

void CVertexBufferState::Delete(CVertexBufferState*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
