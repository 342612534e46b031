// GpuCommands.cpp: the stand-in GPU's handlers of the commands whose addresses it resolves
// (state base address, store data immediate, the constant buffer) and of the 3D primitive.
#include <cstring>

#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuVertices.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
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
    m_KernelExtents.clear(); // measured to the end of the heap they were in
    m_State.surfaceHeap = surface;
    return true;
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

bool Machine::LoadRegisterImmediate(const Command& c)
{
    // {header, register offset, value}. The registers the driver loads are masked: the value's
    // high half names the bits of its low half that are written. 0x2084 is the exception
    // control (its bits 15:12 call the system routine on a stack overflow, which the
    // interpreter never raises), 0x2120 holds the depth fast-clear bit 2; the GPU keeps both
    // and reads neither.
    const uint32_t reg = c.dw[1] & ~3u;
    if (reg != 0x2084 && reg != 0x2120)
    {
        return Fail(c, "register 0x%04x is not modelled", reg);
    }
    const uint32_t mask = c.dw[2] >> 16;
    uint32_t& value = m_State.registers[reg];
    value = (value & ~mask) | (c.dw[2] & mask);
    return true;
}

bool Machine::CommandStreamerUrb(const Command& c)
{
    // Dword 1: bits 2:0 the command streamer's URB entries, 8:4 their size in rows less one.
    // The entries are taken when the command streamer next fills one (the constant buffer
    // command), and their fit in the CS region is checked there: the driver sends this
    // command before the URB fence that gives the region its new size, so a fit checked here
    // would measure the old region. The constant buffer an entry held is given up now.
    for (uint32_t i = 0; i < 2; ++i)
    {
        m_State.commandStreamerUrb[i] = i < c.dwords ? c.dw[i] : 0;
    }
    m_State.constantEntry = kNoUrbHandle;
    m_State.commandStreamerEntriesTaken = false;
    return true;
}

bool Machine::UrbFence(const Command& c)
{
    for (uint32_t i = 0; i < 3; ++i)
    {
        m_State.urbFence[i] = i < c.dwords ? c.dw[i] : 0;
    }
    std::string error;
    if (!m_Urb.SetFences(m_State.urbFence[1], m_State.urbFence[2], true, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    // A CS region the fences moved or resized lost its entries and the constant buffer in
    // one: the entries of the last command-streamer URB state are taken again at the next
    // constant buffer, and until then no unit reads constants.
    if (!m_Urb.HasEntries(kUrbCS))
    {
        m_State.constantEntry = kNoUrbHandle;
        m_State.commandStreamerEntriesTaken = false;
    }
    return true;
}

bool Machine::ConstantBuffer(const Command& c)
{
    // Dword 0 bit 8 valid; dword 1 bits 31:6 the buffer's offset from the general-state base,
    // 5:0 its length in 64-byte units less one. The command streamer copies it into its next
    // URB entry, which the units' constant reads read; the previous one is given back.
    for (uint32_t i = 0; i < 2; ++i)
    {
        m_State.constantBuffer[i] = i < c.dwords ? c.dw[i] : 0;
    }
    std::string error;
    if (m_State.constantEntry != kNoUrbHandle &&
        !m_Urb.Release(kUrbCS, m_State.constantEntry, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    m_State.constantEntry = kNoUrbHandle;
    if ((c.dw[0] >> 8 & 1) == 0)
    {
        return true;
    }
    if (!m_State.baseSet)
    {
        return Fail(c, "no state base address was executed: the constant buffer resolves to "
                       "nothing");
    }
    const uint32_t offset = m_State.constantBuffer[1] & ~0x3Fu;
    const uint32_t bytes = 64 * ((m_State.constantBuffer[1] & 0x3F) + 1);
    if (!m_State.generalHeap.Holds(offset, bytes))
    {
        return Fail(c,
                    "the constant buffer at 0x%x (%u bytes) lies outside its %llu-byte "
                    "general-state heap",
                    offset, bytes, static_cast<unsigned long long>(m_State.generalHeap.size));
    }
    const uint32_t dw1 = m_State.commandStreamerUrb[1];
    if (!m_State.commandStreamerEntriesTaken)
    {
        if (!m_Urb.SetEntries(kUrbCS, dw1 & 7, (dw1 >> 4 & 0x1F) + 1, error))
        {
            return Fail(c, "%s", error.c_str());
        }
        m_State.commandStreamerEntriesTaken = true;
    }
    uint32_t handle = 0;
    std::vector<uint32_t> data(bytes / 4);
    std::memcpy(data.data(), m_State.generalHeap.bytes + offset, bytes);
    if (!m_Urb.Allocate(kUrbCS, handle, error) ||
        !m_Urb.Write(kUrbCS, handle, 0, data.data(), bytes / kUrbUnitBytes, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    m_State.constantEntry = handle;
    return true;
}

bool Machine::Primitive(const Command& c)
{
    if (!ReadUnits(c) || !ReadDepthStencil(c))
    {
        return false;
    }
    // Dword 3: the instance count (0 draws one instance).
    const uint32_t instances = c.dw[3] == 0 ? 1 : c.dw[3];
    const Unit& vs = m_Units[kUnitVS];
    for (uint32_t instance = 0; instance < instances; ++instance)
    {
        std::vector<uint32_t> vertices;
        if (!FetchVertices(c, instance, vertices))
        {
            return false;
        }
        // Two vertices a thread, in order, cuts skipped; errors count the vertices so.
        std::vector<uint32_t> shaded;
        for (uint32_t handle : vertices)
        {
            if (handle != kCutVertex)
            {
                shaded.push_back(handle);
            }
        }
        std::string error;
        for (size_t v = 0; vs.kernel != nullptr && v < shaded.size(); v += 2)
        {
            const uint32_t second = v + 1 < shaded.size() ? shaded[v + 1] : kNoUrbHandle;
            if (!RunVertexThread(m_VertexThreads, m_Urb, vs.record[2], vs.record[3], vs.kernel,
                                 vs.kernelBytes, shaded[v], second, m_State.constantEntry, error))
            {
                return second == kNoUrbHandle
                           ? Fail(c, "vertex %llu: %s", static_cast<unsigned long long>(v),
                                  error.c_str())
                           : Fail(c, "vertices %llu and %llu: %s",
                                  static_cast<unsigned long long>(v),
                                  static_cast<unsigned long long>(v + 1), error.c_str());
            }
        }
        // A cut ends one list or strip and starts the next.
        std::vector<uint32_t> run;
        for (size_t v = 0; v <= vertices.size(); ++v)
        {
            if (v < vertices.size() && vertices[v] != kCutVertex)
            {
                run.push_back(vertices[v]);
                continue;
            }
            if (!run.empty() && !Draw(c, run))
            {
                return false;
            }
            run.clear();
        }
        if (!ReleaseVertices(c, vertices))
        {
            return false;
        }
    }
    return true;
}
} // namespace PlatformGPU
