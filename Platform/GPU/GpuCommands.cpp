// GpuCommands.cpp: the stand-in GPU's handlers of the commands whose addresses it resolves
// (state base address, depth buffer, store data immediate) and of the 3D primitive.
#include <cstring>

#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuVertices.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
namespace
{
// Depth-buffer dword 1, bits 31:29: the surface type; 7 is the null surface (no depth buffer).
constexpr uint32_t kNullSurfaceType = 7;
} // namespace

Range Machine::WindowPlane(PlatformKernel::SurfacePlane which)
{
    Range range;
    PlatformKernel::SurfaceMemory plane;
    if (m_Memory.Surface(m_Memory.AttachedSurface(), which, plane))
    {
        range.bytes = plane.bytes;
        range.size = plane.size;
    }
    return range;
}

Range Machine::ObjectRange(uint32_t object)
{
    Range range;
    range.bytes = m_Memory.ObjectBytes(object, range.size);
    range.object = object;
    return range;
}

bool Machine::StateBaseAddress(const Command& c)
{
    const PlatformKernel::SubmittedToken* token = c.announced;
    if (token == nullptr || token->type != kGfxTokenIndirectStateBase || token->objects.size() < 2)
    {
        return Fail(c, "no indirect-state header announces it: its base addresses resolve to "
                       "nothing");
    }
    const Range general = ObjectRange(token->objects[0]);
    const Range surface = ObjectRange(token->objects[1]);
    if (general.bytes == nullptr)
    {
        return Fail(c, "the address resolves to no object: general-state heap handle %u",
                    token->objects[0]);
    }
    if (surface.bytes == nullptr)
    {
        return Fail(c, "the address resolves to no object: surface-state heap handle %u",
                    token->objects[1]);
    }
    m_State.baseSet = true;
    m_State.generalHeap = general;
    m_State.surfaceHeap = surface;
    return true;
}

bool Machine::DepthBuffer(const Command& c)
{
    for (uint32_t i = 0; i < 6; ++i)
    {
        m_State.depthBuffer[i] = i < c.dwords ? c.dw[i] : 0;
    }
    m_State.depthSet = true;
    m_State.depthPlane = Range();
    const uint32_t type = m_State.depthBuffer[1] >> 29;
    const PlatformKernel::SubmittedToken* token = c.announced;
    if (token != nullptr && token->type == kGfxTokenDepthWindow)
    {
        m_State.depthPlane = WindowPlane(PlatformKernel::SurfacePlane::Depth);
        return m_State.depthPlane.bytes != nullptr ||
               Fail(c,
                    "the address resolves to no object: the window (surface %u) has no depth "
                    "buffer",
                    m_Memory.AttachedSurface());
    }
    if (token != nullptr && token->type == kGfxTokenDepthFramebuffer && !token->objects.empty())
    {
        m_State.depthPlane = ObjectRange(token->objects[0]);
        return m_State.depthPlane.bytes != nullptr ||
               Fail(c, "the address resolves to no object: depth buffer handle %u",
                    token->objects[0]);
    }
    return type == kNullSurfaceType ||
           Fail(c, "no depth-buffer header announces it: its address resolves to nothing");
}

bool Machine::StoreDataImmediate(const Command& c)
{
    // {header, 0, address (bits 31:2), data low, data high}.
    const PlatformKernel::SubmittedToken* token = c.announced;
    if (token == nullptr || token->type != kGfxTokenStoreDataImmediate)
    {
        return Fail(c, "no store-data token announces it: its address resolves to nothing");
    }
    const uint32_t address = c.dw[2] & ~3u;
    uint8_t* target = m_Memory.Visible(address, 8);
    if (target == nullptr)
    {
        return Fail(c, "the address resolves to no object: GPU address 0x%08x", address);
    }
    std::memcpy(target, c.dw + 3, 8);
    return true;
}

bool Machine::Primitive(const Command& c)
{
    std::vector<uint32_t> vertices;
    if (!ReadUnits(c) || !FetchVertices(c, vertices))
    {
        return false;
    }
    const Unit& vs = m_Units[kUnitVS];
    if (vs.kernel != nullptr)
    {
        gfxtest::CEUInterpreter eu(7);
        std::string error;
        for (size_t v = 0; v < vertices.size(); ++v)
        {
            if (!RunVertexThread(eu, m_Urb, vs.record[3], vs.kernel, vs.kernelBytes, vertices[v],
                                 error))
            {
                return Fail(c, "vertex %llu: %s", static_cast<unsigned long long>(c.dw[2] + v),
                            error.c_str());
            }
        }
    }
    return Draw(c, vertices);
}
} // namespace PlatformGPU
