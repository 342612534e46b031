// CResource.cpp: construction, Create and Delete of the resource records.
#include "GHAL3D/CResource.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
void CResource::Delete(CResource*& p)
{
    DeleteObject(p);
}

CResource::CResource(void* graphicsAddress, unsigned int handle, RESOURCE_BINDING binding)
    : m_Binding(binding), m_GraphicsAddress(graphicsAddress), m_Handle(handle)
{
}

CSurfaceResource::CSurfaceResource(void* graphicsAddress, unsigned int handle,
                                   RESOURCE_ALLOCATION_TYPE allocationType,
                                   RESOURCE_BINDING binding)
    : CResource(graphicsAddress, handle, binding), m_AllocationType(allocationType)
{
}

CSurface1DResource::CSurface1DResource(void* graphicsAddress, unsigned int handle,
                                       unsigned int pitch, RESOURCE_ALLOCATION_TYPE allocationType,
                                       unsigned int width, unsigned int lods,
                                       unsigned int arrayLevels, RESOURCE_BINDING binding)
    : CSurfaceResource(graphicsAddress, handle, allocationType, binding), m_Pitch(pitch),
      m_Width(width), m_LODs(lods), m_ArrayLevels(arrayLevels)
{
    m_ResourceType = RESOURCE_TYPE_SURFACE_1D;
}

RETVAL CSurface1DResource::Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                                  RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                                  unsigned int lods, unsigned int arrayLevels,
                                  RESOURCE_BINDING binding, CSurface1DResource*& out)
{
    return CompleteCreate(new CSurface1DResource(graphicsAddress, handle, pitch, allocationType,
                                                 width, lods, arrayLevels, binding),
                          out);
}

void CSurface1DResource::Delete(CSurface1DResource*& p)
{
    DeleteObject(p);
}

CSurface2DResource::CSurface2DResource(void* graphicsAddress, unsigned int handle,
                                       unsigned int pitch, RESOURCE_ALLOCATION_TYPE allocationType,
                                       RESOURCE_MIPMAP_LAYOUT_MODE layoutMode, unsigned int width,
                                       unsigned int height, unsigned int lods,
                                       unsigned int arrayLevels, unsigned int multisamples,
                                       RESOURCE_SAMPLE_PATTERN samplePattern,
                                       RESOURCE_BINDING binding)
    : CSurface1DResource(graphicsAddress, handle, pitch, allocationType, width, lods, arrayLevels,
                         binding),
      m_Height(height), m_MipMapLayoutMode(layoutMode), m_NumMultisamples(multisamples),
      m_SamplePattern(samplePattern)
{
    m_ResourceType = RESOURCE_TYPE_SURFACE_2D;
}

RETVAL CSurface2DResource::Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                                  RESOURCE_ALLOCATION_TYPE allocationType,
                                  RESOURCE_MIPMAP_LAYOUT_MODE layoutMode, unsigned int width,
                                  unsigned int height, unsigned int lods, unsigned int arrayLevels,
                                  unsigned int multisamples, RESOURCE_SAMPLE_PATTERN samplePattern,
                                  RESOURCE_BINDING binding, CSurface2DResource*& out)
{
    return CompleteCreate(new CSurface2DResource(graphicsAddress, handle, pitch, allocationType,
                                                 layoutMode, width, height, lods, arrayLevels,
                                                 multisamples, samplePattern, binding),
                          out);
}

void CSurface2DResource::Delete(CSurface2DResource*& p)
{
    DeleteObject(p);
}

CSurface3DResource::CSurface3DResource(void* graphicsAddress, unsigned int handle,
                                       unsigned int pitch, RESOURCE_ALLOCATION_TYPE allocationType,
                                       unsigned int width, unsigned int height, unsigned int lods,
                                       unsigned int depth, RESOURCE_BINDING binding)
    : CSurface2DResource(graphicsAddress, handle, pitch, allocationType,
                         RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, width, height, lods, depth, 1,
                         RESOURCE_SAMPLE_PATTERN_DEFAULT, binding)
{
    m_ResourceType = RESOURCE_TYPE_SURFACE_3D;
}

RETVAL CSurface3DResource::Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                                  RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                                  unsigned int height, unsigned int lods, unsigned int depth,
                                  RESOURCE_BINDING binding, CSurface3DResource*& out)
{
    return CompleteCreate(new CSurface3DResource(graphicsAddress, handle, pitch, allocationType,
                                                 width, height, lods, depth, binding),
                          out);
}

void CSurface3DResource::Delete(CSurface3DResource*& p)
{
    DeleteObject(p);
}

CSurfaceCubeResource::CSurfaceCubeResource(
    void* graphicsAddress, unsigned int handle, unsigned int pitch,
    RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width, unsigned int height,
    unsigned int lods, unsigned int arrayLevels, unsigned int multisamples,
    RESOURCE_SAMPLE_PATTERN samplePattern, RESOURCE_BINDING binding)
    : CSurface2DResource(graphicsAddress, handle, pitch, allocationType,
                         RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, width, height, lods, arrayLevels,
                         multisamples, samplePattern, binding)
{
    m_ResourceType = RESOURCE_TYPE_SURFACE_CUBE;
}

RETVAL CSurfaceCubeResource::Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                                    RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                                    unsigned int height, unsigned int lods,
                                    unsigned int arrayLevels, unsigned int multisamples,
                                    RESOURCE_SAMPLE_PATTERN samplePattern, RESOURCE_BINDING binding,
                                    CSurfaceCubeResource*& out)
{
    return CompleteCreate(new CSurfaceCubeResource(graphicsAddress, handle, pitch, allocationType,
                                                   width, height, lods, arrayLevels, multisamples,
                                                   samplePattern, binding),
                          out);
}

void CSurfaceCubeResource::Delete(CSurfaceCubeResource*& p)
{
    DeleteObject(p);
}

CBufferResource::CBufferResource(void* graphicsAddress, unsigned int handle, unsigned int size,
                                 RESOURCE_BINDING binding)
    : CSurfaceResource(graphicsAddress, handle, RESOURCE_ALLOCATION_TYPE_BUFFER, binding),
      m_Size(size)
{
    m_ResourceType = RESOURCE_TYPE_BUFFER;
}

RETVAL CBufferResource::Create(void* graphicsAddress, unsigned int handle, unsigned int size,
                               RESOURCE_BINDING binding, CBufferResource*& out)
{
    return CompleteCreate(new CBufferResource(graphicsAddress, handle, size, binding), out);
}

void CBufferResource::Delete(CBufferResource*& p)
{
    DeleteObject(p);
}

CConstantBufferResource::CConstantBufferResource(void* graphicsAddress, unsigned int handle,
                                                 unsigned int size, RESOURCE_BINDING binding)
    : CBufferResource(graphicsAddress, handle, size, binding)
{
    m_ResourceType = RESOURCE_TYPE_CONSTANT_BUFFER;
}

RETVAL CConstantBufferResource::Create(void* graphicsAddress, unsigned int handle,
                                       unsigned int size, RESOURCE_BINDING binding,
                                       CConstantBufferResource*& out)
{
    return CompleteCreate(new CConstantBufferResource(graphicsAddress, handle, size, binding), out);
}

void CConstantBufferResource::Delete(CConstantBufferResource*& p)
{
    DeleteObject(p);
}

CVertexBufferResource::CVertexBufferResource(void* graphicsAddress, unsigned int handle,
                                             unsigned int size, RESOURCE_BINDING binding)
    : CBufferResource(graphicsAddress, handle, size, binding)
{
    m_ResourceType = RESOURCE_TYPE_VERTEX_BUFFER;
}

RETVAL CVertexBufferResource::Create(void* graphicsAddress, unsigned int handle, unsigned int size,
                                     RESOURCE_BINDING binding, CVertexBufferResource*& out)
{
    return CompleteCreate(new CVertexBufferResource(graphicsAddress, handle, size, binding), out);
}

void CVertexBufferResource::Delete(CVertexBufferResource*& p)
{
    DeleteObject(p);
}

CStreamBufferResource::CStreamBufferResource(void* graphicsAddress, unsigned int handle,
                                             unsigned int size, RESOURCE_BINDING binding)
    : CBufferResource(graphicsAddress, handle, size, binding)
{
    m_ResourceType = RESOURCE_TYPE_STREAM_BUFFER;
}

RETVAL CStreamBufferResource::Create(void* graphicsAddress, unsigned int handle, unsigned int size,
                                     RESOURCE_BINDING binding, CStreamBufferResource*& out)
{
    return CompleteCreate(new CStreamBufferResource(graphicsAddress, handle, size, binding), out);
}

void CStreamBufferResource::Delete(CStreamBufferResource*& p)
{
    DeleteObject(p);
}
} // namespace GHAL3D
