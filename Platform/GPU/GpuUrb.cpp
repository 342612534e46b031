// GpuUrb.cpp: the stand-in GPU's URB: regions from the fences, entries by handle, and the
// URB messages of the threads it runs.
#include "Platform/GPU/GpuUrb.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace PlatformGPU
{
// Keeps the URB as one byte array cut into a region per unit, and answers the messages of threads
// that use it. SetFences comes first, then SetEntries, which checks its count against the region,
// and then Allocate, which hands out handles. Reads and writes go through Span, which has Entry
// check the handle and then checks the range before it forms a pointer. UrbThread passes URB
// messages on to an Urb it shares by reference, while its base UnitFunctions refuses them and
// serves data-port messages from a scratch buffer. Failures come back as false or null with the
// reason in the error string.
const char* UrbUnitName(uint32_t unit)
{
    static const char* const kNames[kUrbUnits] = {"VS", "GS", "CLIP", "SF", "CS"};
    return unit < kUrbUnits ? kNames[unit] : "?";
}

uint32_t Urb::SizeOfFamily(unsigned int family)
{
    switch (family)
    {
    case 3:
    case 4:
        return 16384;
    case 6:
        return 24576;
    case 7:
        return 65536;
    default:
        // An unknown family gets an empty array and so 0 rows, which makes SetFences refuse any
        // fence above 0.
        return 0;
    }
}

Urb::Urb(unsigned int family) : m_Bytes(SizeOfFamily(family), 0) {}

bool Urb::SetFences(uint32_t dw1, uint32_t dw2, bool family7, std::string& error)
{
    const uint32_t vs = dw1 & 0x3FF;
    const uint32_t gs = (dw1 >> 10) & 0x3FF;
    const uint32_t clip = (dw1 >> 20) & 0x3FF;
    const uint32_t sf = dw2 & 0x3FF;
    const uint32_t vf = (dw2 >> 10) & 0x3FF;
    // The wider mask lets family 7 put the fence at the end of its URB: 65536 / 64 = 1024 rows,
    // one more than 10 bits can hold.
    const uint32_t cs = (dw2 >> 20) & (family7 ? 0x7FF : 0x3FF);
    // All fences are checked before any region changes, so a refused command leaves the units as
    // they were. Equal neighbours are allowed and give an empty region.
    if (!(vs <= gs && gs <= clip && clip <= sf && sf <= vf && vf <= cs) || cs > Rows())
    {
        char text[200];
        std::snprintf(text, sizeof(text),
                      "URB fences VS %u, GS %u, CLIP %u, SF %u, vertex fetch %u, CS %u are out of "
                      "order or past the %u-row URB",
                      vs, gs, clip, sf, vf, cs, Rows());
        error = text;
        return false;
    }
    // CS starts at the vertex-fetch fence, not at the SF fence; the rows between those two belong
    // to no unit here.
    const uint32_t starts[kUrbUnits] = {0, vs, gs, clip, vf};
    const uint32_t ends[kUrbUnits] = {vs, gs, clip, sf, cs};
    for (uint32_t u = 0; u < kUrbUnits; ++u)
    {
        // A region the fences leave where it was keeps its entries and what they hold.
        if (m_Units[u].start == starts[u] && m_Units[u].end == ends[u])
        {
            continue;
        }
        // The reset sets entryRows to 0, which HasEntries reports and Entry refuses. The bytes in
        // m_Bytes are not touched.
        m_Units[u] = UnitRegion();
        m_Units[u].start = starts[u];
        m_Units[u].end = ends[u];
    }
    return true;
}

bool Urb::SetEntries(uint32_t unit, uint32_t count, uint32_t rows, std::string& error)
{
    UnitRegion& region = m_Units[unit];
    // The product is taken in 64 bits, since a 32-bit one could wrap and appear to fit. The unit
    // indexes m_Units directly and must be below kUrbUnits.
    if (static_cast<uint64_t>(count) * rows > region.end - region.start)
    {
        error = std::to_string(count) + " " + UrbUnitName(unit) + " URB entries of " +
                std::to_string(rows) + " rows do not fit the unit's " +
                std::to_string(region.end - region.start) + "-row region";
        return false;
    }
    region.entries = count;
    region.entryRows = rows;
    region.next = 0;
    // Setting up entries again marks all of them free, even if the count and size are the same,
    // and the rotation restarts at entry 0.
    region.used.assign(count, false);
    return true;
}

bool Urb::Entry(uint32_t unit, uint32_t handle, uint32_t& entry, std::string& error) const
{
    const UnitRegion& region = m_Units[unit];
    // The order of the tests matters: a nonzero entryRows protects the division, and handle >=
    // start keeps the unsigned subtraction from wrapping. With start 64 and 8 entries of 4 rows,
    // handle 72 is entry 2, 73 falls inside an entry, and 96 would be entry 8, past the last.
    if (region.entryRows != 0 && handle >= region.start &&
        (handle - region.start) % region.entryRows == 0 &&
        (handle - region.start) / region.entryRows < region.entries)
    {
        entry = (handle - region.start) / region.entryRows;
        return true;
    }
    error = std::string("URB handle ") + std::to_string(handle) + " starts no " +
            UrbUnitName(unit) + " entry";
    return false;
}

bool Urb::Allocate(uint32_t unit, uint32_t& handle, std::string& error)
{
    UnitRegion& region = m_Units[unit];
    for (uint32_t i = 0; i < region.entries; ++i)
    {
        // The search wraps once round the region: with 4 entries and next at 3 it tries 3, 0, 1,
        // 2. With no entries the loop body never runs, so the modulo never sees 0.
        const uint32_t entry = (region.next + i) % region.entries;
        if (!region.used[entry])
        {
            region.used[entry] = true;
            region.next = (entry + 1) % region.entries;
            handle = region.start + entry * region.entryRows;
            return true;
        }
    }
    error = std::string("every one of the ") + std::to_string(region.entries) + " " +
            UrbUnitName(unit) + " URB entries is in use";
    return false;
}

bool Urb::Release(uint32_t unit, uint32_t handle, std::string& error)
{
    uint32_t entry = 0;
    if (!Entry(unit, handle, entry, error))
    {
        return false;
    }
    // The rotation point stays put, so a released entry is not handed out again until the search
    // comes round to it. Its bytes stay as they are.
    m_Units[unit].used[entry] = false;
    return true;
}

uint8_t* Urb::Span(const char* what, uint32_t unit, uint32_t handle, uint32_t offset,
                   uint32_t registers, std::string& error)
{
    uint32_t entry = 0;
    if (!Entry(unit, handle, entry, error))
    {
        return nullptr;
    }
    // Limits are counted in 32-byte units: a 4-row entry has 8, so 2 registers at offset 6 fit and
    // 3 do not.
    const uint32_t units = m_Units[unit].entryRows * (kUrbRowBytes / kUrbUnitBytes);
    if (static_cast<uint64_t>(offset) + registers > units)
    {
        error = std::string("a URB ") + what + " of " + std::to_string(registers) +
                " registers at +" + std::to_string(offset) + " leaves its " +
                std::to_string(m_Units[unit].entryRows) + "-row " + UrbUnitName(unit) +
                " entry (handle " + std::to_string(handle) + ")";
        return nullptr;
    }
    // The handle is already a row of the whole URB, so the region start must not be added again.
    return m_Bytes.data() + static_cast<size_t>(handle) * kUrbRowBytes +
           static_cast<size_t>(offset) * kUrbUnitBytes;
}

bool Urb::Write(uint32_t unit, uint32_t handle, uint32_t offset, const uint32_t* data,
                uint32_t registers, std::string& error)
{
    uint8_t* at = Span("write", unit, handle, offset, registers, error);
    if (at != nullptr)
    {
        std::memcpy(at, data, static_cast<size_t>(registers) * kUrbUnitBytes);
    }
    return at != nullptr;
}

bool Urb::WriteInterleaved(uint32_t unit, const uint32_t handles[2], bool second, uint32_t offset,
                           const uint32_t* data, uint32_t registers, std::string& error)
{
    // Each vertex takes 16 bytes a register: (registers + 1) / 2 units of its entry.
    for (uint32_t v = 0; v < (second ? 2u : 1u); ++v)
    {
        uint8_t* at = Span("write", unit, handles[v], offset, (registers + 1) / 2, error);
        if (at == nullptr)
        {
            return false;
        }
        for (uint32_t k = 0; k < registers; ++k)
        {
            // Source registers are 8 dwords apart but land 16 bytes apart: for k = 1 and v = 1,
            // dwords 12 to 15 go to byte 16 past the offset in the second entry.
            std::memcpy(at + 16 * k, data + 8 * k + 4 * v, 16);
        }
    }
    return true;
}

bool Urb::Read(uint32_t unit, uint32_t handle, uint32_t offset, uint32_t* data, uint32_t registers,
               std::string& error)
{
    const uint8_t* at = Span("read", unit, handle, offset, registers, error);
    if (at != nullptr)
    {
        std::memcpy(data, at, static_cast<size_t>(registers) * kUrbUnitBytes);
    }
    return at != nullptr;
}

bool ReadConstants(Urb& urb, const char* unit, uint32_t recordDw3, uint32_t constantEntry,
                   std::vector<uint32_t>& constants, std::string& error)
{
    const uint32_t length = recordDw3 >> 25 & 0x3F;
    const uint32_t offset = recordDw3 >> 18 & 0x3F;
    // The vector gets its final size before the checks, so a failed read leaves zeros of the
    // requested length. A length of 0 leaves it empty, and constantEntry is not looked at.
    constants.assign(8ull * length, 0);
    if (length == 0)
    {
        return true;
    }
    if (constantEntry == kNoUrbHandle)
    {
        error = std::string("a constant URB read of the ") + unit + " unit (read length " +
                std::to_string(length) + ") without a constant buffer";
        return false;
    }
    // The entry is looked up in the CS region whichever unit is reading; the unit's name only
    // serves the error text above.
    return urb.Read(kUrbCS, constantEntry, offset, constants.data(), length, error);
}

std::string ThreadFailure(const char* thread, gfxtest::EURunResult result,
                          const gfxtest::CEUInterpreter& eu)
{
    // Only an error result has interpreter text to add. The last branch takes every remaining
    // result, so this is meant for runs already known to have failed.
    return std::string(thread) + (result == gfxtest::EU_RUN_ERROR ? " failed: " + eu.Error()
                                  : result == gfxtest::EU_RUN_STEP_LIMIT
                                      ? std::string(" did not end within its step limit")
                                      : std::string(" ran past its last instruction"));
}

const uint8_t* Urb::Row(uint32_t row) const
{
    return row < Rows() ? m_Bytes.data() + static_cast<size_t>(row) * kUrbRowBytes : nullptr;
}

bool UrbThread::UrbWrite(const gfxtest::SEUMessage& message, uint32_t& handle, std::string& error)
{
    const uint32_t target = message.Handle();
    if (message.Swizzle == 2)
    {
        error = "transposed URB writes are not modelled";
        return false;
    }
    if (message.Swizzle == 1)
    {
        const uint32_t handles[2] = {target, message.Dword(0, 4)};
        // The payload's first 8 dwords are the header, so the data starts after them. A message
        // with no data rows skips the write, and its target handle goes unchecked.
        if (message.Rows() != 0 &&
            !m_Urb.WriteInterleaved(m_Unit, handles, m_Pair, message.UrbOffset,
                                    message.Payload.data() + 8, message.Rows(), error))
        {
            return false;
        }
    }
    else if (message.Rows() != 0 && !m_Urb.Write(m_Unit, target, message.UrbOffset,
                                                 message.Payload.data() + 8, message.Rows(), error))
    {
        return false;
    }
    if (message.Allocate)
    {
        // The data has gone to the entry named in the header by now; the handle returned is a
        // fresh one for a later write.
        return m_Urb.Allocate(m_Unit, handle, error);
    }
    handle = target;
    return true;
}

bool UrbThread::FFSync(const gfxtest::SEUMessage&, uint32_t& handle, std::string& error)
{
    return m_Urb.Allocate(m_Unit, handle, error);
}

bool UnitFunctions::UrbWrite(const gfxtest::SEUMessage&, uint32_t&, std::string& error)
{
    // UrbThread overrides this and FFSync, so the refusal reaches only threads served without such
    // an override.
    error = "the unit's threads have no URB entries";
    return false;
}

bool UnitFunctions::FFSync(const gfxtest::SEUMessage&, uint32_t&, std::string& error)
{
    error = "the unit's threads have no URB entries";
    return false;
}

void UnitFunctions::SetScratchSpace(const char* unit, uint32_t recordDw2)
{
    m_ScratchUnit = unit;
    m_ScratchCode = recordDw2 & 0xF;
    // The buffer must be emptied here because ScratchBytes sizes it only when empty; a larger size
    // code would otherwise pass the range check against a buffer that is too short.
    m_Scratch.clear();
}

void UnitFunctions::ResetScratch()
{
    // The size is kept, and a buffer no thread has touched is empty, so there is nothing to fill.
    std::fill(m_Scratch.begin(), m_Scratch.end(), uint8_t(0));
}

uint8_t* UnitFunctions::ScratchBytes(const gfxtest::SEUMessage& message, uint64_t offset,
                                     size_t size, const char* what, std::string& error)
{
    // This also keeps a null unit name out of the messages built below, so it has to come first.
    if (message.BindingTableIndex != kScratchBindingTableIndex || m_ScratchUnit == nullptr)
    {
        error = std::string("data-port ") + what + "s through binding-table index " +
                std::to_string(message.BindingTableIndex) + " are not modelled by the stand-in GPU";
        return nullptr;
    }
    if (m_ScratchCode > 11)
    {
        error = std::string("scratch size code ") + std::to_string(m_ScratchCode) + " of the " +
                m_ScratchUnit + " record is not modelled";
        return nullptr;
    }
    const uint64_t bytes = uint64_t(1024) << m_ScratchCode;
    // Subtracting avoids a sum that could wrap, and the first test keeps the subtraction from
    // going below 0. With 1024 bytes, 4 bytes at 1020 fit and 4 at 1022 do not.
    if (offset > bytes || size > bytes - offset)
    {
        error = std::string("a scratch ") + what + " of bytes " + std::to_string(offset) + "+" +
                std::to_string(size) + " leaves the thread's " + std::to_string(bytes) +
                "-byte scratch space (" + m_ScratchUnit + " record dword 2)";
        return nullptr;
    }
    // The space is allocated in full at the first access that passes the checks, so threads that
    // never use scratch cost no memory.
    if (m_Scratch.empty())
    {
        m_Scratch.assign(bytes, 0);
    }
    return m_Scratch.data() + offset;
}

bool UnitFunctions::DataPortRead(const gfxtest::SEUMessage& message, uint8_t* response, size_t size,
                                 std::string& error)
{
    const uint8_t* at = ScratchBytes(message, message.GlobalOffset, size, "read", error);
    if (at != nullptr)
    {
        std::memcpy(response, at, size);
    }
    return at != nullptr;
}

bool UnitFunctions::DataPortWrite(const gfxtest::SEUMessage& message, const uint8_t* data,
                                  size_t size, std::string& error)
{
    uint8_t* at = ScratchBytes(message, message.GlobalOffset, size, "write", error);
    if (at != nullptr)
    {
        std::memcpy(at, data, size);
    }
    return at != nullptr;
}

bool UnitFunctions::DataPortReadDwords(const gfxtest::SEUMessage& message,
                                       const std::vector<uint32_t>& offsets,
                                       std::vector<uint32_t>& values, std::string& error)
{
    values.assign(offsets.size(), 0);
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        // Each offset is in bytes and is checked on its own. When one fails, the values before it
        // are loaded and the rest stay 0.
        const uint8_t* at = ScratchBytes(message, offsets[i], 4, "read", error);
        if (at == nullptr)
        {
            return false;
        }
        std::memcpy(&values[i], at, 4);
    }
    return true;
}

bool UnitFunctions::DataPortWriteDwords(const gfxtest::SEUMessage& message,
                                        const std::vector<uint32_t>& offsets,
                                        const std::vector<uint32_t>& values, std::string& error)
{
    // Every offset is checked before anything is stored: a refused message stores nothing.
    for (uint32_t offset : offsets)
    {
        if (ScratchBytes(message, offset, 4, "write", error) == nullptr)
        {
            return false;
        }
    }
    for (size_t i = 0; i < offsets.size() && i < values.size(); ++i)
    {
        // The pointer can't be null here, since the first loop passed the same offsets through the
        // same checks. The shorter of the two lists sets how many dwords are stored.
        std::memcpy(ScratchBytes(message, offsets[i], 4, "write", error), &values[i], 4);
    }
    return true;
}
} // namespace PlatformGPU
