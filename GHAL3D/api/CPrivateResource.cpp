// CPrivateResource.cpp: allocation and release of the layer's own graphics memory through
// the front end's GhalInterface.
#include "GHAL3D/api/CPrivateResource.h"

#include "GHAL3D/CContext.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/api/CPrivateResourceManager.h"

namespace GHAL3D
{
namespace
{
// The global data of the manager's context, or null.
void* GlobalDataOf(const CPrivateResourceManager* manager)
{
    if (manager == nullptr || manager->Context() == nullptr)
    {
        return nullptr;
    }
    return manager->Context()->GlobalData();
}

// The global data travels through the resources as an untyped pointer, and this cast gives it its
// type back. It checks nothing, and the callers dereference the result at once, so each of them
// tests the pointer for null first.
GhalInterface* Ghal(void* globalData)
{
    return static_cast<GhalInterface*>(globalData);
}
} // namespace

RETVAL CPrivateResource::Create(CPrivateResourceManager* manager, PRIVATE_RESOURCE_TYPE type,
                                unsigned int size, RESOURCE_BINDING binding, CPrivateResource*& out,
                                bool pipeControl)
{
    // Cleared before the first check, so that a refused call cannot leave the caller holding an
    // old pointer.
    out = nullptr;
    if (manager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CompleteCreate(new CPrivateResource(manager, type, size, binding, pipeControl), out);
}

void CPrivateResource::Delete(CPrivateResource*& p)
{
    DeleteObject(p);
}

// Obtains no memory: m_HoldsMemory stays false until AllocateResource succeeds, so an object
// destroyed straight after construction gives nothing back. A null manager is tolerated here,
// because GlobalDataOf answers null for it.
CPrivateResource::CPrivateResource(CPrivateResourceManager* manager, PRIVATE_RESOURCE_TYPE type,
                                   unsigned int size, RESOURCE_BINDING binding, bool pipeControl)
    : CBufferResource(nullptr, 0, size, binding), m_pManager(manager), m_Type(type),
      m_pGlobalData(GlobalDataOf(manager)), m_PipeControl(pipeControl)
{
}

CPrivateResource::~CPrivateResource()
{
    // m_Type and m_PipeControl are set in the constructor and never changed, so this test picks
    // the same kind of memory that AllocateResource obtained. The memory goes back through the
    // global data stored now, which must therefore still be the interface that handed it out.
    if (m_HoldsMemory && m_pGlobalData != nullptr)
    {
        if (IsPipeControlPage())
        {
            Ghal(m_pGlobalData)->deallocatePipeControlPage(&m_PrivateData);
        }
        else
        {
            Ghal(m_pGlobalData)->deallocateHeap(&m_PrivateData);
        }
    }
    m_HoldsMemory = false;
    m_LinearAddress = nullptr;
}

RETVAL CPrivateResource::Initialize()
{
    // Read again from the context, which replaces whatever an earlier SetGlobalData stored.
    m_pGlobalData = GlobalDataOf(m_pManager);
    return AllocateResource();
}

// Only stores the pointer. Memory already held is neither moved nor released, and AllocateResource
// has to be called separately to obtain some.
RETVAL CPrivateResource::SetGlobalData(void* globalData)
{
    m_pGlobalData = globalData;
    return globalData != nullptr ? RETVAL_SUCCESS : RETVAL_UNSUPPORTED;
}

RETVAL CPrivateResource::AllocateResource()
{
    if (m_pGlobalData == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    // A second allocation would overwrite m_PrivateData, and with it the only handle by which the
    // destructor can return the first block.
    if (m_HoldsMemory)
    {
        return RETVAL_SUCCESS;
    }
    void* linear = nullptr;
    void* handle = nullptr;
    bool obtained;
    if (IsPipeControlPage())
    {
        void* graphics = nullptr;
        obtained =
            Ghal(m_pGlobalData)->allocatePipeControlPage(m_Size, &graphics, &linear, &handle);
        // The tag command needs this address as the target of the GPU's write. A heap block gets
        // none here and is known by its kernel handle instead.
        if (obtained)
        {
            m_GraphicsAddress = graphics;
        }
    }
    else
    {
        obtained = Ghal(m_pGlobalData)->allocateHeap(m_Size, &linear, &handle);
    }
    // A refusal leaves the members as they were. m_HoldsMemory is still false, so the destructor
    // releases nothing and a later call may try again.
    if (!obtained)
    {
        return RETVAL_PRIVATE_MEMORY_REFUSED;
    }
    if (!IsPipeControlPage())
    {
        // A vertex or index buffer streamed into this memory is named to the kernel by this
        // handle in its patch entry; without it the kernel could not place the buffer.
        SetHandle(Ghal(m_pGlobalData)->getHeapKernelHandle(handle));
    }
    m_LinearAddress = linear;
    m_PrivateData = handle;
    m_HoldsMemory = true;
    return RETVAL_SUCCESS;
}

// The address was fixed by AllocateResource, so locking only reports whether there is one. Without
// memory the result is null and the resource counts as lost.
void* CPrivateResource::Lock(SLockFlags)
{
    m_Locked = m_LinearAddress != nullptr;
    m_Lost = m_LinearAddress == nullptr;
    return m_LinearAddress;
}

RETVAL CPrivate2DResource::Create(CPrivateResourceManager* manager, PRIVATE_2D_RESOURCE_TYPE type,
                                  unsigned int width, unsigned int height,
                                  unsigned int logicalWidth, unsigned int logicalHeight,
                                  unsigned int multisamples, unsigned int arrayLevels,
                                  RESOURCE_BINDING binding, CPrivate2DResource*& out)
{
    out = nullptr;
    if (manager == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CompleteCreate(new CPrivate2DResource(manager, type, width, height, logicalWidth,
                                                 logicalHeight, multisamples, arrayLevels, binding),
                          out);
}

void CPrivate2DResource::Delete(CPrivate2DResource*& p)
{
    DeleteObject(p);
}

// The type gives the two enable flags their starting values only. Their setters can change them
// later, while the allocation and the release go on following m_Type. The logical size is merely
// stored; the memory is requested for width and height.
CPrivate2DResource::CPrivate2DResource(CPrivateResourceManager* manager,
                                       PRIVATE_2D_RESOURCE_TYPE type, unsigned int width,
                                       unsigned int height, unsigned int logicalWidth,
                                       unsigned int logicalHeight, unsigned int multisamples,
                                       unsigned int arrayLevels, RESOURCE_BINDING binding)
    : CSurface2DResource(nullptr, 0, 0, RESOURCE_ALLOCATION_TYPE_SURFACE,
                         RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, width, height, 1, arrayLevels,
                         multisamples, RESOURCE_SAMPLE_PATTERN_DEFAULT, binding),
      m_pManager(manager), m_Type(type), m_LogicalWidth(logicalWidth),
      m_LogicalHeight(logicalHeight), m_HizEnabled(type == PRIVATE_2D_RESOURCE_TYPE_HIZ),
      m_SeparateStencilEnabled(type == PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL)
{
}

CPrivate2DResource::~CPrivate2DResource()
{
    if (m_HoldsMemory && m_pGlobalData != nullptr)
    {
        // The else branch can only mean separate stencil: AllocateResource sets m_HoldsMemory for
        // types 1 and 2 alone.
        if (m_Type == PRIVATE_2D_RESOURCE_TYPE_HIZ)
        {
            Ghal(m_pGlobalData)->deallocateHeirDepthBuffer(&m_PrivateData);
        }
        else
        {
            Ghal(m_pGlobalData)->deallocateSeparateStencilBuffer(&m_PrivateData);
        }
    }
    m_HoldsMemory = false;
    m_pGlobalData = nullptr;
}

RETVAL CPrivate2DResource::Initialize()
{
    m_pGlobalData = GlobalDataOf(m_pManager);
    return AllocateResource();
}

RETVAL CPrivate2DResource::SetGlobalData(void* globalData)
{
    m_pGlobalData = globalData;
    return globalData != nullptr ? RETVAL_SUCCESS : RETVAL_UNSUPPORTED;
}

RETVAL CPrivate2DResource::AllocateResource()
{
    if (m_pGlobalData == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    if (m_HoldsMemory)
    {
        return RETVAL_SUCCESS;
    }
    void* handle = nullptr;
    // Starts as false so that a type with no branch below, such as 3, asks the front end for
    // nothing and ends as a refusal.
    bool obtained = false;
    if (m_Type == PRIVATE_2D_RESOURCE_TYPE_HIZ)
    {
        obtained = Ghal(m_pGlobalData)->allocateHeirDepthBuffer(m_Width, m_Height, &handle);
    }
    else if (m_Type == PRIVATE_2D_RESOURCE_TYPE_SEPARATE_STENCIL)
    {
        obtained = Ghal(m_pGlobalData)->allocateSeparateStencilBuffer(m_Width, m_Height, &handle);
    }
    if (!obtained)
    {
        return RETVAL_OUT_OF_VIDEO_MEMORY;
    }
    m_PrivateData = handle;
    m_HoldsMemory = true;
    return RETVAL_SUCCESS;
}
} // namespace GHAL3D
