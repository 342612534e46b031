// CResource.h: GHAL3D::CResource and its subclasses, the layer's records of regions of
// graphics memory: 1D, 2D, 3D and cube surfaces, buffers, constant buffers and vertex buffers.
//
// A record describes memory it does not own: where it lies (a graphics address or a
// kernel-driver handle), its shape, its allocation type, the binding points at which it is
// active and whose hardware state must be written again (dirty), and the pipeline tags of its
// last read and write. Nothing is computed or validated at creation: the creator has already
// laid the memory out. Destruction frees only the record.
//
// Dirty and active masks: a binding point that starts using a resource calls Activate with
// its bits, marking the resource active and clean there; a later change of where the memory
// lies (SetGraphicsAddress, SetHandle, SetShadowMemory) marks every active binding dirty, so
// that the state processor rewrites their hardware state.
//
// Layout: natural (not byte-packed); the records are read only through their accessors.
#pragma once

#include <cstdint>

#include "GHAL3D/PipelineTag.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
// Bit set of the binding points at which a resource may be used.
typedef unsigned int RESOURCE_BINDING;

// The bits the public state processor's binding operations activate. A stream-output buffer
// and its index buffer share the bit of the geometry stage's shader resources.
constexpr RESOURCE_BINDING RESOURCE_BINDING_COLOR_BUFFER = 0x1000;
constexpr RESOURCE_BINDING RESOURCE_BINDING_DEPTH_BUFFER = 0x2000;
constexpr RESOURCE_BINDING RESOURCE_BINDING_VERTEX_BUFFER = 0x4000;
constexpr RESOURCE_BINDING RESOURCE_BINDING_INDEX_BUFFER = 0x8000;
constexpr RESOURCE_BINDING RESOURCE_BINDING_QUERY_BUFFER = 0x10000;
constexpr RESOURCE_BINDING RESOURCE_BINDING_STREAM_OUTPUT_BUFFER = 0x2;
// Shader resources and constant buffers of each shader stage, indexed by SHADER_TYPE.
inline constexpr RESOURCE_BINDING RESOURCE_BINDING_SHADER_RESOURCE_TYPES[6] = {0x1, 0x4,  0x8,
                                                                               0x2, 0x10, 0x20};
inline constexpr RESOURCE_BINDING RESOURCE_BINDING_CONSTANT_BUFFER_TYPES[6] = {0x40,  0x80,  0x100,
                                                                               0x200, 0x400, 0x800};

// How the GPU uses a resource.
enum RESOURCE_USAGE : unsigned int
{
    RESOURCE_USAGE_NONE = 0,
    RESOURCE_USAGE_READ = 1,
    RESOURCE_USAGE_WRITTEN = 2,
};

// Index of a resource's pipeline tags.
enum RESOURCE_ACCESS_TYPE : unsigned int
{
    RESOURCE_ACCESS_READ = 0,
    RESOURCE_ACCESS_WRITE = 1,
    RESOURCE_ACCESS_TYPE_COUNT = 2,
};

// The values named here are the ones the layer itself gives; the others belong to the state
// processors that read them.
enum RESOURCE_ALLOCATION_TYPE : unsigned int
{
    RESOURCE_ALLOCATION_TYPE_BUFFER = 0,
    RESOURCE_ALLOCATION_TYPE_SURFACE = 2, // textures, render targets, private surfaces
};
enum RESOURCE_MIPMAP_LAYOUT_MODE : unsigned int
{
    RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT = 0,
};
enum RESOURCE_SAMPLE_PATTERN : unsigned int
{
    RESOURCE_SAMPLE_PATTERN_DEFAULT = 0,
};

// Kind numbers of the classes of the tree (6 is not used by it).
enum RESOURCE_TYPE : unsigned int
{
    RESOURCE_TYPE_NONE = 0,
    RESOURCE_TYPE_SURFACE_1D = 1,
    RESOURCE_TYPE_SURFACE_2D = 2,
    RESOURCE_TYPE_SURFACE_3D = 3,
    RESOURCE_TYPE_SURFACE_CUBE = 4,
    RESOURCE_TYPE_CONSTANT_BUFFER = 5,
    RESOURCE_TYPE_VERTEX_BUFFER = 7,
    RESOURCE_TYPE_STREAM_BUFFER = 8,
    RESOURCE_TYPE_BUFFER = 9,
};

// The depth-buffer bookkeeping a surface may carry; laid out by the depth-buffer code.
struct SHiZStencilResourceData;

class CResource : public tSTD::CObject<CAllocator>
{
public:
    // Drops the caller's reference (destroying the record at the last) and nulls p.
    static void Delete(CResource*& p);

    CResource(void* graphicsAddress, unsigned int handle, RESOURCE_BINDING binding);
    ~CResource() override = default;

    // Returns 1; the record has nothing to prepare.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    RESOURCE_TYPE GetResourceType() const { return m_ResourceType; }
    void SetUsage(RESOURCE_USAGE usage) { m_Usage = usage; }
    RESOURCE_USAGE GetUsage() const { return m_Usage; }
    RESOURCE_BINDING GetBinding() const { return m_Binding; }

    // Whether any of the bindings is dirty.
    bool IsDirty(RESOURCE_BINDING binding) const { return (m_Dirty & binding) != 0; }
    // Whether any active binding is dirty.
    bool IsDirty() const { return (m_Dirty & m_Active) != 0; }
    // Marks the bindings active and clean.
    void Activate(RESOURCE_BINDING binding)
    {
        m_Active |= binding;
        m_Dirty &= ~binding;
    }
    // Marks every binding clean; the active set stays.
    void Activate() { m_Dirty = 0; }
    bool IsActive(RESOURCE_BINDING binding) const { return (m_Active & binding) != 0; }
    bool IsActive() const { return m_Active != 0; }

    // Moving the memory marks every active binding dirty.
    void SetGraphicsAddress(void* address)
    {
        m_GraphicsAddress = address;
        MarkActiveBindingsDirty();
    }
    void* GetGraphicsAddress() const { return m_GraphicsAddress; }
    void SetHandle(unsigned int handle)
    {
        m_Handle = handle;
        MarkActiveBindingsDirty();
    }
    unsigned int GetHandle() const { return m_Handle; }

    // An access type outside the two is ignored by the setter and reads as tag 0.
    void SetPipeTag(RESOURCE_ACCESS_TYPE access, PIPETAG tag)
    {
        if (access < RESOURCE_ACCESS_TYPE_COUNT)
        {
            m_PipeTags[access] = tag;
        }
    }
    PIPETAG GetPipeTag(RESOURCE_ACCESS_TYPE access) const
    {
        return access < RESOURCE_ACCESS_TYPE_COUNT ? m_PipeTags[access] : 0;
    }

    void SetPrivateData(void* data) { m_PrivateData = data; }
    void* GetPrivateData() const { return m_PrivateData; }

    // The 64-bit value the front end keeps for the resource's kernel-driver object: the patch
    // record its patch writers relocate the resource through. Null when made; not owned.
    void SetKernelAllocation(const void* allocation) { m_KernelAllocation = allocation; }
    const void* GetKernelAllocation() const { return m_KernelAllocation; }

protected:
    void MarkActiveBindingsDirty() { m_Dirty |= m_Active; }

    RESOURCE_TYPE m_ResourceType = RESOURCE_TYPE_NONE; // fixed by the most derived class
    RESOURCE_USAGE m_Usage = RESOURCE_USAGE_NONE;
    RESOURCE_BINDING m_Binding;
    RESOURCE_BINDING m_Dirty = 0;
    RESOURCE_BINDING m_Active = 0;
    void* m_GraphicsAddress;
    unsigned int m_Handle;
    PIPETAG m_PipeTags[RESOURCE_ACCESS_TYPE_COUNT] = {0, 0};
    void* m_PrivateData = nullptr; // the state processor's; not owned
    const void* m_KernelAllocation = nullptr; // the front end's patch record; not owned
};

class CSurfaceResource : public CResource
{
public:
    CSurfaceResource(void* graphicsAddress, unsigned int handle,
                     RESOURCE_ALLOCATION_TYPE allocationType, RESOURCE_BINDING binding);
    ~CSurfaceResource() override = default;

    RESOURCE_ALLOCATION_TYPE GetAllocationType() const { return m_AllocationType; }
    void SetHizStencilResourceData(SHiZStencilResourceData* data) { m_HizStencilData = data; }
    SHiZStencilResourceData* GetHizStencilResourceData() const { return m_HizStencilData; }

protected:
    RESOURCE_ALLOCATION_TYPE m_AllocationType;
    SHiZStencilResourceData* m_HizStencilData = nullptr; // not owned
};

class CSurface1DResource : public CSurfaceResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                         RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                         unsigned int lods, unsigned int arrayLevels, RESOURCE_BINDING binding,
                         CSurface1DResource*& out);
    static void Delete(CSurface1DResource*& p);

    CSurface1DResource(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                       RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                       unsigned int lods, unsigned int arrayLevels, RESOURCE_BINDING binding);
    ~CSurface1DResource() override = default;

    unsigned int GetPitch() const { return m_Pitch; }
    unsigned int GetWidth() const { return m_Width; }
    unsigned int GetLODs() const { return m_LODs; }
    unsigned int GetArrayLevels() const { return m_ArrayLevels; }

protected:
    unsigned int m_Pitch; // bytes per row, as given
    unsigned int m_Width;
    unsigned int m_LODs; // mip levels
    unsigned int m_ArrayLevels;
};

class CSurface2DResource : public CSurface1DResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                         RESOURCE_ALLOCATION_TYPE allocationType,
                         RESOURCE_MIPMAP_LAYOUT_MODE layoutMode, unsigned int width,
                         unsigned int height, unsigned int lods, unsigned int arrayLevels,
                         unsigned int multisamples, RESOURCE_SAMPLE_PATTERN samplePattern,
                         RESOURCE_BINDING binding, CSurface2DResource*& out);
    static void Delete(CSurface2DResource*& p);

    CSurface2DResource(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                       RESOURCE_ALLOCATION_TYPE allocationType,
                       RESOURCE_MIPMAP_LAYOUT_MODE layoutMode, unsigned int width,
                       unsigned int height, unsigned int lods, unsigned int arrayLevels,
                       unsigned int multisamples, RESOURCE_SAMPLE_PATTERN samplePattern,
                       RESOURCE_BINDING binding);
    ~CSurface2DResource() override = default;

    unsigned int GetHeight() const { return m_Height; }
    RESOURCE_MIPMAP_LAYOUT_MODE GetMipMapLayoutMode() const { return m_MipMapLayoutMode; }
    unsigned int GetNumMultisamples() const { return m_NumMultisamples; }
    RESOURCE_SAMPLE_PATTERN GetSamplePattern() const { return m_SamplePattern; }
    // Marks the rows as stored bottom-up.
    void SetYInverted(bool inverted) { m_YInverted = inverted; }
    bool GetYInverted() const { return m_YInverted; }

protected:
    unsigned int m_Height;
    RESOURCE_MIPMAP_LAYOUT_MODE m_MipMapLayoutMode;
    unsigned int m_NumMultisamples;
    RESOURCE_SAMPLE_PATTERN m_SamplePattern;
    bool m_YInverted = false;
};

// Keeps its depth in the array-levels word.
class CSurface3DResource : public CSurface2DResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                         RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                         unsigned int height, unsigned int lods, unsigned int depth,
                         RESOURCE_BINDING binding, CSurface3DResource*& out);
    static void Delete(CSurface3DResource*& p);

    CSurface3DResource(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                       RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                       unsigned int height, unsigned int lods, unsigned int depth,
                       RESOURCE_BINDING binding);
    ~CSurface3DResource() override = default;

    unsigned int GetDepth() const { return m_ArrayLevels; }
};

class CSurfaceCubeResource : public CSurface2DResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                         RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                         unsigned int height, unsigned int lods, unsigned int arrayLevels,
                         unsigned int multisamples, RESOURCE_SAMPLE_PATTERN samplePattern,
                         RESOURCE_BINDING binding, CSurfaceCubeResource*& out);
    static void Delete(CSurfaceCubeResource*& p);

    CSurfaceCubeResource(void* graphicsAddress, unsigned int handle, unsigned int pitch,
                         RESOURCE_ALLOCATION_TYPE allocationType, unsigned int width,
                         unsigned int height, unsigned int lods, unsigned int arrayLevels,
                         unsigned int multisamples, RESOURCE_SAMPLE_PATTERN samplePattern,
                         RESOURCE_BINDING binding);
    ~CSurfaceCubeResource() override = default;
};

class CBufferResource : public CSurfaceResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int size,
                         RESOURCE_BINDING binding, CBufferResource*& out);
    static void Delete(CBufferResource*& p);

    CBufferResource(void* graphicsAddress, unsigned int handle, unsigned int size,
                    RESOURCE_BINDING binding);
    ~CBufferResource() override = default;

    unsigned int GetSize() const { return m_Size; }

protected:
    unsigned int m_Size; // bytes
};

// The resource as a buffer; null when it is none (a view moved to a surface of another kind).
inline const CBufferResource* AsBufferResource(const CSurfaceResource* resource)
{
    if (resource == nullptr)
    {
        return nullptr;
    }
    const RESOURCE_TYPE type = resource->GetResourceType();
    return type == RESOURCE_TYPE_CONSTANT_BUFFER || type == RESOURCE_TYPE_VERTEX_BUFFER ||
                   type == RESOURCE_TYPE_STREAM_BUFFER || type == RESOURCE_TYPE_BUFFER
               ? static_cast<const CBufferResource*>(resource)
               : nullptr;
}

class CConstantBufferResource : public CBufferResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int size,
                         RESOURCE_BINDING binding, CConstantBufferResource*& out);
    static void Delete(CConstantBufferResource*& p);

    CConstantBufferResource(void* graphicsAddress, unsigned int handle, unsigned int size,
                            RESOURCE_BINDING binding);
    ~CConstantBufferResource() override = default;

    // A system-memory copy of the constant data (not owned); moving it marks every active
    // binding dirty.
    void SetShadowMemory(void* memory)
    {
        m_ShadowMemory = memory;
        MarkActiveBindingsDirty();
    }
    void* GetShadowMemory() const { return m_ShadowMemory; }

protected:
    void* m_ShadowMemory = nullptr;
};

class CVertexBufferResource : public CBufferResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int size,
                         RESOURCE_BINDING binding, CVertexBufferResource*& out);
    static void Delete(CVertexBufferResource*& p);

    CVertexBufferResource(void* graphicsAddress, unsigned int handle, unsigned int size,
                          RESOURCE_BINDING binding);
    ~CVertexBufferResource() override = default;
};

// A buffer that the geometry stage's stream output writes. It keeps where the next write
// starts and the stride of the last one, which the state processors read when they work out
// how many vertices the buffer can still take, and the largest streamed-vertex index last
// allowed. Setting the write offset marks it given (offset dirty) until the state processor
// has reset its index counter.
class CStreamBufferResource : public CBufferResource
{
public:
    static RETVAL Create(void* graphicsAddress, unsigned int handle, unsigned int size,
                         RESOURCE_BINDING binding, CStreamBufferResource*& out);
    static void Delete(CStreamBufferResource*& p);

    CStreamBufferResource(void* graphicsAddress, unsigned int handle, unsigned int size,
                          RESOURCE_BINDING binding);
    ~CStreamBufferResource() override = default;

    void SetLastWriteOffset(unsigned int offset)
    {
        m_LastWriteOffset = offset;
        m_OffsetDirty = true;
    }
    void SetLastWritePitch(unsigned int pitch) { m_LastWritePitch = pitch; }
    void SetLastMaxSVBI(unsigned int index) { m_LastMaxSVBI = index; }
    void SVBIResetComplete() { m_OffsetDirty = false; }
    unsigned int GetLastWriteOffset() const { return m_LastWriteOffset; }
    unsigned int GetLastWritePitch() const { return m_LastWritePitch; }
    unsigned int GetLastMaxSVBI() const { return m_LastMaxSVBI; }
    bool IsOffsetDirty() const { return m_OffsetDirty; }

protected:
    unsigned int m_LastWriteOffset = 0; // bytes
    unsigned int m_LastWritePitch = 0;  // bytes per vertex of the last write
    unsigned int m_LastMaxSVBI = 0;
    bool m_OffsetDirty = false;
};
} // namespace GHAL3D
