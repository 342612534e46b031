// CPrivateResource.h: GHAL3D::CPrivateResource and GHAL3D::CPrivate2DResource, graphics memory
// the hardware abstraction layer allocates for its own use through the front end's
// GhalInterface (the context's global data).
//
// A CPrivateResource is a buffer mapped for the CPU for its whole life: the resource manager's
// tag page (a pipe-control page, with a graphics address), graphics-heap pages, resource
// streams, indirect-state heaps and state-processor buffers (heap blocks, CPU address only).
// A CPrivate2DResource is a hierarchical-depth or separate-stencil surface with the
// bookkeeping of the last depth clear; the front end refuses both kinds of memory.
//
// The memory is given back by the destructor, at once, and only when the front end handed
// some out: a Create whose allocation was refused releases nothing. Memory the GPU may still
// read reaches the destructor only through the resource manager's deferred deletion.
#pragma once

#include "GHAL3D/CResource.h"
#include "GHAL3D/SRectangle.h"

namespace GHAL3D
{
class CPrivateResourceManager;

// Kinds of private memory. Only type 2 with the pipe-control flag changes the allocation.
enum PRIVATE_RESOURCE_TYPE : unsigned int
{
    PRIVATE_RESOURCE_TYPE_STATE = 1,       // state-cache data, indirect-state heaps
    PRIVATE_RESOURCE_TYPE_GPU_WRITTEN = 2, // tag page, graphics-heap pages, state buffers
    PRIVATE_RESOURCE_TYPE_VERTEX_STREAM = 3,
    PRIVATE_RESOURCE_TYPE_INDEX_STREAM = 4,
    PRIVATE_RESOURCE_TYPE_CONSTANT_STREAM = 5,
};

// Lock flags; Lock accepts them and does not interpret them.
typedef unsigned int SLockFlags;
constexpr SLockFlags kLockRead = 5;  // the resource manager's long-term lock of the tag page
constexpr SLockFlags kLockWrite = 6; // every other lock

enum PRIVATE_2D_RESOURCE_TYPE : unsigned int
{
    PRIVATE_2D_RESOURCE_TYPE_HIZ = 1,
    PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL = 2,
};

class CPrivateResource : public CBufferResource
{
public:
    // Makes the resource and obtains its memory: a pipe-control page for type 2 with the
    // pipe-control flag, a heap block otherwise. 1 with out set; out null with 2 for a null
    // manager or a context without global data, 0x14 when the front end refuses the memory,
    // 8 when storage runs out.
    static RETVAL Create(CPrivateResourceManager* manager, PRIVATE_RESOURCE_TYPE type,
                         unsigned int size, RESOURCE_BINDING binding, CPrivateResource*& out,
                         bool pipeControl);
    static void Delete(CPrivateResource*& p);

    CPrivateResource(CPrivateResourceManager* manager, PRIVATE_RESOURCE_TYPE type,
                     unsigned int size, RESOURCE_BINDING binding, bool pipeControl);
    // Gives the memory back, when there is any, through the global data.
    ~CPrivateResource() override;

    // Takes the global data of the manager's context and obtains the memory.
    RETVAL Initialize() override;

    // The CPU address; locked := memory available, lost := not. Never waits or maps.
    void* Lock(SLockFlags flags);
    bool Unlock() { return true; }
    bool IsLost() const { return m_Lost; }
    bool IsLocked() const { return m_Locked; }
    void* GetLinearAddress() const { return m_LinearAddress; }
    PRIVATE_RESOURCE_TYPE GetPrivateResourceType() const { return m_Type; }
    void SetTag(GMMTAG tag) { m_Tag = tag; }
    GMMTAG GetTag() const { return m_Tag; }
    CPrivateResourceManager* ResourceManager() const { return m_pManager; }

    // 1 for a pointer, 2 for null (stored either way).
    RETVAL SetGlobalData(void* globalData);
    // Obtains the memory through the stored global data: 1, 0x14 when refused, 2 without
    // global data. A resource that already holds memory keeps it and answers 1.
    RETVAL AllocateResource();

private:
    // Memory of type 2 with the pipe-control flag is a pipe-control page, and is given back
    // as one; every other resource is a heap block (whatever its flag says).
    bool IsPipeControlPage() const
    {
        return m_Type == PRIVATE_RESOURCE_TYPE_GPU_WRITTEN && m_PipeControl;
    }

    CPrivateResourceManager* m_pManager; // creator; not owned
    PRIVATE_RESOURCE_TYPE m_Type;
    void* m_LinearAddress = nullptr;
    GMMTAG m_Tag = 0;
    bool m_Locked = false;
    bool m_Lost = false;
    void* m_pGlobalData;
    bool m_PipeControl;
    bool m_HoldsMemory = false; // the front end handed memory out and it is not given back
};

class CPrivate2DResource : public CSurface2DResource
{
public:
    // Makes the surface and asks the front end for its memory: 1 with out set; out null with
    // 16 when the front end refuses (as this front end always does) or the type is neither 1
    // nor 2, 2 for a null manager or a context without global data, 8 without storage.
    static RETVAL Create(CPrivateResourceManager* manager, PRIVATE_2D_RESOURCE_TYPE type,
                         unsigned int width, unsigned int height, unsigned int logicalWidth,
                         unsigned int logicalHeight, unsigned int multisamples,
                         unsigned int arrayLevels, RESOURCE_BINDING binding,
                         CPrivate2DResource*& out);
    static void Delete(CPrivate2DResource*& p);

    CPrivate2DResource(CPrivateResourceManager* manager, PRIVATE_2D_RESOURCE_TYPE type,
                       unsigned int width, unsigned int height, unsigned int logicalWidth,
                       unsigned int logicalHeight, unsigned int multisamples,
                       unsigned int arrayLevels, RESOURCE_BINDING binding);
    ~CPrivate2DResource() override;

    RETVAL Initialize() override;
    RETVAL SetGlobalData(void* globalData);
    // As Initialize's allocation on the stored global data: 1, 16 when refused, 2 without.
    RETVAL AllocateResource();

    unsigned int GetLogicalWidth() const { return m_LogicalWidth; }
    unsigned int GetLogicalHeight() const { return m_LogicalHeight; }
    void GetLastClearRectangle(SRectangle<float>& rectangle) const
    {
        rectangle = m_LastClearRectangle;
    }
    void SetLastClearRectangle(const SRectangle<float>& rectangle)
    {
        m_LastClearRectangle = rectangle;
    }
    float GetLastClearValue() const { return m_LastClearValue; }
    void SetLastClearValue(float value) { m_LastClearValue = value; }
    bool IsHizEnabled() const { return m_HizEnabled; }
    void SetHizEnabled(bool on) { m_HizEnabled = on; }
    bool IsHizBufferResolveRequired() const { return m_HizBufferResolveRequired; }
    void SetHizBufferResolveRequired(bool on) { m_HizBufferResolveRequired = on; }
    bool IsDepthBufferResolveRequired() const { return m_DepthBufferResolveRequired; }
    void SetDepthBufferResolveRequired(bool on) { m_DepthBufferResolveRequired = on; }
    bool IsSeparateStencilEnabled() const { return m_SeparateStencilEnabled; }
    void SetSeparateStencilEnabled(bool on) { m_SeparateStencilEnabled = on; }
    PRIVATE_2D_RESOURCE_TYPE GetPrivateResource2dType() const { return m_Type; }

private:
    CPrivateResourceManager* m_pManager;
    PRIVATE_2D_RESOURCE_TYPE m_Type;
    unsigned int m_LogicalWidth;
    unsigned int m_LogicalHeight;
    SRectangle<float> m_LastClearRectangle = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_LastClearValue = 999.0f;
    bool m_HizEnabled;
    bool m_HizBufferResolveRequired = false;
    bool m_DepthBufferResolveRequired = false;
    bool m_SeparateStencilEnabled;
    void* m_pGlobalData = nullptr;
    bool m_HoldsMemory = false;
};
} // namespace GHAL3D
