// CSurfaceState.h: GHAL3D::CSurfaceState and its subclasses, views of a resource as the
// shaders and the fixed-function units see it: the format the memory is read in, the byte
// offset where the view starts, and the part of the resource it covers (mip levels, array
// levels or slices, cube faces, a length for buffers).
//
// The state processors turn a surface state into a hardware surface record in a binding table.
// The front end makes one per texture, render target, constant buffer and vertex buffer it
// binds and registers it with the public state processor, which keeps its own reference.
//
// A surface state holds one reference on its resource from construction to destruction; the
// last release of the state may therefore destroy the resource. Nothing is validated at
// creation; the only value computed is the format size (bits per element of the format, 0 for
// a format value outside the format table).
//
// Dirty and active: a new state is clean and inactive. The binding code calls Activate when it
// writes the state into a binding table; SetOffset, SetLength and a SetResource that changes
// the resource make it dirty again, so the hardware record is rewritten.
//
// Layout: natural (not byte-packed); the objects are read only through their accessors.
#pragma once

#include <cstdint>

#include "GHAL3D/CResource.h"
#include "GHAL3D/PrivateDataBlocks.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/SurfaceFormat.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
// Kind numbers of the classes of the tree. The state processors' surface writer also knows a
// kind 6, and kind 8 is a view of a stream buffer, whose index buffer the state processor
// makes when the view is registered; no class here produces either.
enum SURFACE_TYPE : uint32_t
{
    SURFACE_TYPE_NONE = 0,
    SURFACE_TYPE_1D = 1,
    SURFACE_TYPE_2D = 2,
    SURFACE_TYPE_3D = 3,
    SURFACE_TYPE_CUBE = 4,
    SURFACE_TYPE_CONSTANT_BUFFER = 5,
    SURFACE_TYPE_VERTEX_BUFFER = 7,
    SURFACE_TYPE_STREAM_BUFFER = 8,
    SURFACE_TYPE_BUFFER = 9,
};

// The two private blocks a state processor may attach.
enum SURFACE_PRIVATE_DATA : uint32_t
{
    SURFACE_PRIVATE_DATA_0 = 0,
    SURFACE_PRIVATE_DATA_1 = 1,
};
constexpr unsigned int kSurfacePrivateDataCount = 2;

// One bit per cube face in bits 0 to 5.
typedef uint32_t SURFACE_CUBE_FACE_ENABLES;
constexpr SURFACE_CUBE_FACE_ENABLES kAllCubeFaces = 63;

class CSurfaceState : public tSTD::CObject<CAllocator>
{
public:
    // Drops the caller's reference (destroying the state at the last) and nulls p.
    static void Delete(CSurfaceState*& p);

    CSurfaceState(SURFACE_FORMAT format, unsigned int offset, CSurfaceResource* resource);
    // Releases the resource's reference and frees the private blocks.
    ~CSurfaceState() override;

    // Returns 1; a state has nothing to prepare.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    CSurfaceResource* GetResource() const { return m_pResource; }
    // Moves the view to another resource: the old one loses this state's reference, the new
    // one (when not null) gains it, and the state becomes dirty. The current resource again
    // changes nothing.
    void SetResource(CSurfaceResource* resource);

    bool IsDirty() const { return m_Dirty; }
    bool IsActive() const { return m_Active; }
    void Activate()
    {
        m_Active = true;
        m_Dirty = false;
    }

    SURFACE_TYPE GetSurfaceType() const { return m_SurfaceType; }
    SURFACE_FORMAT GetFormat() const { return m_Format; }
    unsigned int GetFormatSize() const { return m_FormatSize; }

    void SetOffset(unsigned int offset)
    {
        m_Offset = offset;
        m_Dirty = true;
    }
    unsigned int GetOffset() const { return m_Offset; }

    // The block of a slot, or null (also for a slot past the two).
    void* GetPrivateData(SURFACE_PRIVATE_DATA slot) const { return m_PrivateData.Get(slot); }
    // The slot's block, obtained with `size` bytes on the first request; null when no memory
    // was left or the slot does not exist.
    void* AllocatePrivateData(SURFACE_PRIVATE_DATA slot, unsigned int size)
    {
        return m_PrivateData.Allocate(slot, size);
    }

protected:
    CSurfaceResource* m_pResource; // one reference held
    bool m_Dirty = false;
    bool m_Active = false;
    SURFACE_TYPE m_SurfaceType = SURFACE_TYPE_NONE; // fixed by the most derived class
    SURFACE_FORMAT m_Format;
    unsigned int m_FormatSize;
    CPrivateDataBlocks<kSurfacePrivateDataCount> m_PrivateData;
    unsigned int m_Offset;
};

// LOD and array-level bounds are inclusive.
class CSurface1DState : public CSurfaceState
{
public:
    static RETVAL Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                         unsigned int minLOD, unsigned int maxLOD, unsigned int minArrayLevel,
                         unsigned int maxArrayLevel, CSurface1DResource* resource,
                         CSurface1DState*& out);
    static void Delete(CSurface1DState*& p);

    CSurface1DState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                    unsigned int minLOD, unsigned int maxLOD, unsigned int minArrayLevel,
                    unsigned int maxArrayLevel, CSurface1DResource* resource);
    ~CSurface1DState() override = default;

    unsigned int GetWidth() const { return m_Width; }
    unsigned int GetMinLOD() const { return m_MinLOD; }
    unsigned int GetMaxLOD() const { return m_MaxLOD; }
    unsigned int GetMinArrayLevel() const { return m_MinArrayLevel; }
    unsigned int GetMaxArrayLevel() const { return m_MaxArrayLevel; }
    unsigned int GetLODCount() const { return m_MaxLOD + 1 - m_MinLOD; }
    unsigned int GetArrayLevelCount() const { return m_MaxArrayLevel + 1 - m_MinArrayLevel; }

protected:
    unsigned int m_Width;
    unsigned int m_MinLOD;
    unsigned int m_MaxLOD;
    unsigned int m_MinArrayLevel;
    unsigned int m_MaxArrayLevel;
};

class CSurface2DState : public CSurface1DState
{
public:
    static RETVAL Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                         unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                         unsigned int minArrayLevel, unsigned int maxArrayLevel,
                         unsigned int verticalLineStride, unsigned int verticalLineStrideOffset,
                         unsigned int tileOffsetX, unsigned int tileOffsetY,
                         CSurface2DResource* resource, CSurface2DState*& out);
    // The same with both tile offsets 0.
    static RETVAL Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                         unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                         unsigned int minArrayLevel, unsigned int maxArrayLevel,
                         unsigned int verticalLineStride, unsigned int verticalLineStrideOffset,
                         CSurface2DResource* resource, CSurface2DState*& out);
    static void Delete(CSurface2DState*& p);

    CSurface2DState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                    unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                    unsigned int minArrayLevel, unsigned int maxArrayLevel,
                    unsigned int verticalLineStride, unsigned int verticalLineStrideOffset,
                    unsigned int tileOffsetX, unsigned int tileOffsetY,
                    CSurface2DResource* resource);
    ~CSurface2DState() override = default;

    unsigned int GetHeight() const { return m_Height; }
    unsigned int GetVerticalLineStride() const { return m_VerticalLineStride; }
    unsigned int GetVerticalLineStrideOffset() const { return m_VerticalLineStrideOffset; }
    unsigned int GetTileOffsetX() const { return m_TileOffsetX; }
    unsigned int GetTileOffsetY() const { return m_TileOffsetY; }

protected:
    unsigned int m_Height;
    unsigned int m_VerticalLineStride;
    unsigned int m_VerticalLineStrideOffset;
    unsigned int m_TileOffsetX;
    unsigned int m_TileOffsetY;
};

// The array-level bounds hold the first and last slice; line stride and tile offsets are 0.
class CSurface3DState : public CSurface2DState
{
public:
    static RETVAL Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                         unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                         unsigned int minSlice, unsigned int maxSlice, CSurface3DResource* resource,
                         CSurface3DState*& out);
    static void Delete(CSurface3DState*& p);

    CSurface3DState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                    unsigned int height, unsigned int minLOD, unsigned int maxLOD,
                    unsigned int minSlice, unsigned int maxSlice, CSurface3DResource* resource);
    ~CSurface3DState() override = default;

    unsigned int GetMinSlice() const { return m_MinArrayLevel; }
    unsigned int GetMaxSlice() const { return m_MaxArrayLevel; }
    unsigned int GetSliceCount() const { return m_MaxArrayLevel + 1 - m_MinArrayLevel; }
};

// Line stride and tile offsets are 0.
class CSurfaceCubeState : public CSurface2DState
{
public:
    static RETVAL Create(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                         unsigned int height, SURFACE_CUBE_FACE_ENABLES faceEnables,
                         unsigned int minLOD, unsigned int maxLOD, unsigned int minArrayLevel,
                         unsigned int maxArrayLevel, CSurfaceCubeResource* resource,
                         CSurfaceCubeState*& out);
    static void Delete(CSurfaceCubeState*& p);

    CSurfaceCubeState(SURFACE_FORMAT format, unsigned int offset, unsigned int width,
                      unsigned int height, SURFACE_CUBE_FACE_ENABLES faceEnables,
                      unsigned int minLOD, unsigned int maxLOD, unsigned int minArrayLevel,
                      unsigned int maxArrayLevel, CSurfaceCubeResource* resource);
    ~CSurfaceCubeState() override = default;

    SURFACE_CUBE_FACE_ENABLES GetFaceEnables() const { return m_FaceEnables; }

protected:
    SURFACE_CUBE_FACE_ENABLES m_FaceEnables;
};

class CBufferState : public CSurfaceState
{
public:
    static RETVAL Create(SURFACE_FORMAT format, unsigned int offset, unsigned int length,
                         CBufferResource* resource, CBufferState*& out);
    static void Delete(CBufferState*& p);

    CBufferState(SURFACE_FORMAT format, unsigned int offset, unsigned int length,
                 CBufferResource* resource);
    ~CBufferState() override = default;

    void SetLength(unsigned int length)
    {
        m_Length = length;
        m_Dirty = true;
    }
    unsigned int GetLength() const { return m_Length; }

protected:
    unsigned int m_Length; // bytes
};

// Format 5: four 32-bit components per element.
class CConstantBufferState : public CBufferState
{
public:
    static RETVAL Create(unsigned int offset, unsigned int length, CBufferResource* resource,
                         CConstantBufferState*& out);
    static void Delete(CConstantBufferState*& p);

    CConstantBufferState(unsigned int offset, unsigned int length, CBufferResource* resource);
    ~CConstantBufferState() override = default;
};

// Format 0; keeps the vertex-buffer width the front end passes with the buffer.
class CVertexBufferState : public CBufferState
{
public:
    static RETVAL Create(unsigned int width, unsigned int offset, unsigned int length,
                         CBufferResource* resource, CVertexBufferState*& out);
    static void Delete(CVertexBufferState*& p);

    CVertexBufferState(unsigned int width, unsigned int offset, unsigned int length,
                       CBufferResource* resource);
    ~CVertexBufferState() override = default;

    unsigned int GetWidth() const { return m_Width; }

protected:
    unsigned int m_Width;
};
} // namespace GHAL3D
