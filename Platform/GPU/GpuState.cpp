// GpuState.cpp: the stand-in GPU's reading of the state a primitive draws with: the six unit
// records the pipelined pointers name in the general-state heap, the kernels their kernel
// pointers name in the instruction heap, each unit's binding table and the surface-state
// records its entries name in the surface-state heap, and the memory each surface resolves to.
// Every record must lie inside its heap and every surface inside the memory it resolves to;
// the first one that does not ends the buffer with its named error, before anything is drawn.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "Platform/GPU/GpuMachine.h"
#include "Platform/GPU/GpuSurfaceLayout.h"
#include "Platform/GPU/GpuWindower.h"
#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
namespace
{
struct UnitKind
{
    const char* name;
    uint32_t pointerDword; // of the pipelined pointers
    uint32_t pointerShift; // low bit of the pointer field
    bool enableBit;        // bit 0 of the pointer dword enables the unit
    uint32_t recordBytes;
    int bindingTableDword; // of the binding-table pointers; -1 for none
};

// VS, GS, CLIP, SF, WM, CC, in the pipelined pointers' order.
const UnitKind kUnits[kUnitCount] = {
    {"VS", 1, 5, false, 28, 1}, {"GS", 2, 5, true, 28, 2},  {"CLIP", 3, 5, true, 44, 3},
    {"SF", 4, 5, false, 32, 4}, {"WM", 5, 5, false, 44, 5}, {"CC", 6, 6, false, 32, -1},
};

std::string Reason(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Reason(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

uint32_t Dword(const uint8_t* bytes, uint64_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes + offset, sizeof(word));
    return word;
}
} // namespace

uint64_t WholeInstructions(const uint8_t* kernel, uint64_t bytes)
{
    uint64_t offset = 0;
    while (offset < bytes)
    {
        const size_t length =
            GHAL3D::CGen4EUKernelDisassembler::InstructionSize(kernel + offset, bytes - offset);
        if (length == 0)
        {
            break;
        }
        offset += length;
    }
    return offset;
}

uint32_t SurfaceFormatBytes(uint32_t format)
{
    switch (format)
    {
    case 0: // R32G32B32A32 float
        return 16;
    case 136: // R16G16B16A16 float
        return 8;
    case 192: // B8G8R8A8 and R8G8B8A8, with and without alpha and sRGB
    case 193:
    case 199:
    case 200:
    case 233:
    case 234:
    case 235:
    case 236:
        return 4;
    case 256: // B5G6R5, B5G5R5A1
    case 257:
    case 258:
    case 259:
        return 2;
    default:
        return 0;
    }
}

bool Machine::ReadUnits(const Command& c)
{
    if (!m_State.baseSet)
    {
        return Fail(c, "no state base address was executed: the unit records resolve to nothing");
    }
    if (!m_State.pipelinedPointersSet)
    {
        return Fail(c, "no pipelined pointers were executed: the units have no records");
    }
    const Range& heap = m_State.generalHeap;
    for (uint32_t u = 0; u < kUnitCount; ++u)
    {
        const UnitKind& kind = kUnits[u];
        Unit& unit = m_Units[u];
        unit = Unit();
        const uint32_t pointer = m_State.pipelinedPointers[kind.pointerDword];
        unit.enabled = !kind.enableBit || (pointer & 1) != 0;
        if (!unit.enabled)
        {
            continue;
        }
        unit.offset = pointer & ~((1u << kind.pointerShift) - 1);
        if (!heap.Holds(unit.offset, kind.recordBytes))
        {
            return Fail(c,
                        "the %s unit record at 0x%x (%u bytes) lies outside its %llu-byte "
                        "general-state heap",
                        kind.name, unit.offset, kind.recordBytes,
                        static_cast<unsigned long long>(heap.size));
        }
        std::memcpy(unit.record, heap.bytes + unit.offset, kind.recordBytes);
        // The VS runs its kernel when dword 6 bit 0 is set, the WM the kernel of the width it
        // dispatches when its thread dispatch (dword 5 bit 19) is on; the other units with one
        // always.
        unsigned int slot = 0;
        const bool hasKernel =
            u == kUnitVS   ? (unit.record[6] & 1) != 0
            : u == kUnitWM ? (unit.record[5] >> 19 & 1) != 0 && DispatchWidth(unit.record[5], slot)
            : u == kUnitCC ? false
                           : true;
        if (hasKernel && !ReadKernel(c, kind.name, unit, slot))
        {
            return false;
        }
        if (kind.bindingTableDword >= 0 &&
            !ReadBindingTable(c, kind.name, unit, kind.bindingTableDword))
        {
            return false;
        }
    }
    return ReadColourCalculator(c);
}

bool Machine::ReadColourCalculator(const Command& c)
{
    std::string error;
    return MakeColourCalculatorState(m_Units[kUnitCC].record, m_State.kept, m_ColourCalculator,
                                     error) ||
           Fail(c, "%s", error.c_str());
}

bool Machine::ReadKernel(const Command& c, const char* name, Unit& unit, unsigned int slot)
{
    // Bits 31:6 of the slot's dword (dword 0 for every unit but the WM's other slots): the
    // kernel's offset from the instruction base.
    const Range& heap = m_State.generalHeap;
    const uint32_t offset = unit.record[KernelSlotDword(slot)] & ~0x3Fu;
    char what[32];
    std::snprintf(what, sizeof(what), slot == 0 ? "%s" : "%s slot %u", name, slot);
    if (!heap.Holds(offset, 8))
    {
        return Fail(c, "the %s kernel pointer 0x%x points outside its %llu-byte instruction heap",
                    what, offset, static_cast<unsigned long long>(heap.size));
    }
    // Opcode 0 is illegal: no kernel starts with it (the zeros of an unwritten heap).
    if ((Dword(heap.bytes, offset) & 0x7F) == 0)
    {
        return Fail(c, "the %s kernel pointer 0x%x points to no kernel (an illegal instruction)",
                    what, offset);
    }
    unit.kernel = heap.bytes + offset;
    unit.kernelBytes = KernelExtent(unit.kernel);
    return true;
}

uint64_t Machine::KernelExtent(const uint8_t* kernel)
{
    const Range& heap = m_State.generalHeap;
    auto known = m_KernelExtents.find(kernel);
    if (known != m_KernelExtents.end())
    {
        return known->second;
    }
    const uint64_t bytes = WholeInstructions(kernel, heap.size - uint64_t(kernel - heap.bytes));
    m_KernelExtents.emplace(kernel, bytes);
    return bytes;
}

bool Machine::ReadBindingTable(const Command& c, const char* name, Unit& unit, int dword)
{
    // Record dword 1 bits 25:18: the entry count; the table's offset from the surface-state
    // base in the binding-table pointers (bits 31:5).
    unit.bindingEntries = (unit.record[1] >> 18) & 0xFF;
    if (unit.bindingEntries == 0)
    {
        return true;
    }
    if (!m_State.bindingTablesSet)
    {
        return Fail(c,
                    "the %s unit has %u binding-table entries but no binding-table pointers "
                    "were executed",
                    name, unit.bindingEntries);
    }
    const Range& heap = m_State.surfaceHeap;
    const uint32_t table = m_State.bindingTablePointers[dword] & ~0x1Fu;
    if (!heap.Holds(table, 4ull * unit.bindingEntries))
    {
        return Fail(c,
                    "the %s binding table at 0x%x (%u entries) lies outside its %llu-byte "
                    "surface-state heap",
                    name, table, unit.bindingEntries, static_cast<unsigned long long>(heap.size));
    }
    unit.surfaces.clear();
    for (uint32_t e = 0; e < unit.bindingEntries; ++e)
    {
        const uint32_t state = Dword(heap.bytes, table + 4ull * e) & ~0x1Fu;
        Surface surface;
        const std::string fault = ReadSurface(name, e, state, surface);
        if (!fault.empty())
        {
            surface = Surface();
            surface.fault = fault;
        }
        unit.surfaces.push_back(surface);
    }
    return true;
}

std::string Machine::ReadSurface(const char* name, uint32_t entry, uint32_t state, Surface& surface)
{
    const Range& heap = m_State.surfaceHeap;
    if (!heap.Holds(state, 24))
    {
        return Reason("%s binding-table entry %u names a surface state at 0x%x outside its "
                      "%llu-byte surface-state heap",
                      name, entry, state, static_cast<unsigned long long>(heap.size));
    }
    uint32_t dw[6];
    std::memcpy(dw, heap.bytes + state, sizeof(dw));
    surface.type = dw[0] >> 29;
    if (surface.type == 7)
    {
        return std::string(); // the null surface: writes to it are dropped
    }
    surface.format = (dw[0] >> 18) & 0x1FF;
    surface.writeDisables = (dw[0] >> 14) & 0xF; // blue, green, red, alpha
    surface.blend = (dw[0] >> 13 & 1) != 0;
    surface.levels = ((dw[2] >> 2) & 0xF) + 1;
    surface.width = ((dw[2] >> 6) & 0x1FFF) + 1;
    surface.height = ((dw[2] >> 19) & 0x1FFF) + 1;
    surface.pitch = ((dw[3] >> 3) & 0x1FFFF) + 1;
    surface.depth = (dw[3] >> 21) + 1;
    surface.minArray = (dw[4] >> 17) & 0x7FF;
    surface.minLod = dw[4] >> 28;
    for (uint32_t f = 0; f < 6; ++f)
    {
        // The face enables are kept in reversed order: bit 5 is face 0.
        surface.cubeFaces |= (dw[0] >> (5 - f) & 1) << f;
    }
    surface.bytesPerPixel = SurfaceFormatBytes(surface.format);
    if (surface.type > kSurfaceCube)
    {
        return Reason("%s binding-table entry %u: surface type %u is not modelled", name, entry,
                      surface.type);
    }
    if (surface.type == kSurface3D || surface.type == kSurfaceCube)
    {
        surface.targetFault = Reason("%s binding-table entry %u: render targets of surface type "
                                     "%u are not modelled",
                                     name, entry, surface.type);
    }
    if (surface.bytesPerPixel == 0)
    {
        return Reason("%s binding-table entry %u: surface format %u is not modelled", name, entry,
                      surface.format);
    }
    surface.tiling = SurfaceStateTiling(dw[3]);
    // Dword 5's tile offsets (x bits 31:25, y bits 23:20) would move the surface's origin
    // inside its first tile; the driver leaves them 0 and the GPU does not model them.
    if ((dw[5] >> 25) != 0 || (dw[5] >> 20 & 0xF) != 0)
    {
        return Reason("%s binding-table entry %u: tile offsets (%u, %u) are not modelled", name,
                      entry, dw[5] >> 25, dw[5] >> 20 & 0xF);
    }
    auto binding = m_State.surfaces.find(state);
    if (binding == m_State.surfaces.end())
    {
        return Reason("the surface state at 0x%x resolves to no object: no binding-table header "
                      "entry names it",
                      state);
    }
    Range memory;
    if (binding->second.token == kGfxTokenBindingTableWindow)
    {
        memory = WindowPlane(PlatformKernel::SurfacePlane::BackColour);
        // The window's buffer is laid out by the kernel: it patches in the buffer's pitch and
        // tiling with its address (the driver's render-target state carries neither).
        surface.tiling = kTilingLinear;
        PlatformKernel::SurfaceMemory plane;
        if (m_Memory.Surface(m_Memory.AttachedSurface(), PlatformKernel::SurfacePlane::BackColour,
                             plane))
        {
            surface.pitch = plane.pitch;
        }
        if (memory.bytes == nullptr)
        {
            return Reason("the surface state at 0x%x resolves to no object: the window (surface "
                          "%u) has no colour buffer",
                          state, m_Memory.AttachedSurface());
        }
    }
    else
    {
        // A texture's storage: the GPU copy of its tiled surface, which the kernel keeps
        // untiled. Like the window's buffer, it is laid out by the kernel, which patches in
        // its pitch and tiling with its address (the driver's surface state carries neither).
        // Any other memory is addressed as the record says.
        uint32_t objectPitch = 0;
        memory.bytes = m_Memory.ObjectSurface(binding->second.object, memory.size, objectPitch);
        memory.object = binding->second.object;
        if (memory.bytes != nullptr)
        {
            surface.pitch = objectPitch;
            surface.tiling = kTilingLinear;
        }
        else
        {
            memory = ObjectRange(binding->second.object);
        }
        if (memory.bytes == nullptr)
        {
            return Reason("the surface state at 0x%x resolves to no object: handle %u", state,
                          binding->second.object);
        }
    }
    if (!PitchFitsTiling(surface.tiling, surface.pitch) ||
        (surface.tiling != kTilingLinear &&
         uint64_t(surface.width) * surface.bytesPerPixel > surface.pitch))
    {
        return Reason("%s binding-table entry %u: the %s surface's pitch of %u bytes does not "
                      "hold its %u pixels a row in whole %u-byte tiles",
                      name, entry, TilingName(surface.tiling), surface.pitch, surface.width,
                      TileWidthBytes(surface.tiling));
    }
    // The base address the driver leaves is an offset into the memory the kernel patches in.
    const uint64_t base = dw[1];
    const uint64_t extent = RowsExtent(surface.tiling, surface.pitch, surface.height,
                                       uint64_t(surface.width) * surface.bytesPerPixel);
    if (!memory.Holds(base, extent))
    {
        const std::string tiled =
            surface.tiling == kTilingLinear ? "" : std::string(", ") + TilingName(surface.tiling);
        return Reason("the surface state at 0x%x (%u x %u, pitch %u, %u bytes a pixel%s at "
                      "+%llu) lies past the end of its %llu-byte buffer",
                      state, surface.width, surface.height, surface.pitch, surface.bytesPerPixel,
                      tiled.c_str(), static_cast<unsigned long long>(base),
                      static_cast<unsigned long long>(memory.size));
    }
    surface.bytes = memory.bytes + base;
    surface.size = memory.size - base;
    return std::string();
}
} // namespace PlatformGPU
