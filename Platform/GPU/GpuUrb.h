// GpuUrb.h: PlatformGPU::Urb, the unified return buffer the stand-in GPU holds, and
// PlatformGPU::UrbThread, the shared functions a fixed-function thread's URB messages reach.
//
// The URB is T rows of 64 bytes (the family's URB size: 65536 bytes on core family 7, 24576
// on 6, 16384 on 3 and 4). The URB fence command cuts it into consecutive regions, the fences
// being the rows where the regions end: VS [0, VS fence), GS [VS fence, GS fence), CLIP
// [GS fence, CLIP fence), SF [CLIP fence, SF fence), CS [vertex-fetch fence, CS fence). Each
// unit's record gives the entries of its region and their size in rows; entry k of a unit
// starts at row region start + k x size.
//
// Handles. A URB handle is the row an entry starts at. A unit hands its entries out in order,
// round the region; an entry is in use from its allocation until it is released (the unit
// that reads it is done), and allocating when every entry is in use is an error, as is any
// handle that starts no entry of the unit. A write's global offset and its data registers are
// 32-byte units from the handle's row (two to a row), and must stay inside the entry; an
// interleaved write's registers carry 16 bytes of each of two vertices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/GPU/EUInterpreter.h"

namespace PlatformGPU
{
constexpr uint32_t kUrbRowBytes = 64;
constexpr uint32_t kUrbUnitBytes = 32; // of a write's offset and of its data registers
// No entry: the second vertex of a thread that runs one, the constant buffer when none is set.
constexpr uint32_t kNoUrbHandle = 0xFFFFFFFFu;

enum UrbUnit : uint32_t
{
    kUrbVS,
    kUrbGS,
    kUrbCLIP,
    kUrbSF,
    kUrbCS,
    kUrbUnits,
};
const char* UrbUnitName(uint32_t unit);

class Urb
{
public:
    // The family's URB size in bytes; 0 for a family the GPU does not know.
    static uint32_t SizeOfFamily(unsigned int family);

    explicit Urb(unsigned int family);
    uint32_t Rows() const { return static_cast<uint32_t>(m_Bytes.size() / kUrbRowBytes); }

    // The fence command's dwords 1 and 2 (family 7 keeps the CS fence in 11 bits). A region
    // the fences move or resize loses its entries (none are set up until the unit's next
    // SetEntries); one they leave in place keeps them, in use or not. False, with the reason,
    // for fences out of order or past the URB.
    bool SetFences(uint32_t dw1, uint32_t dw2, bool family7, std::string& error);
    // A unit's entries: count and size in rows. False when they do not fit its region.
    bool SetEntries(uint32_t unit, uint32_t count, uint32_t rows, std::string& error);
    // Whether the unit's region has entries set up (SetEntries since the fences last moved it).
    bool HasEntries(uint32_t unit) const { return m_Units[unit].entryRows != 0; }
    uint32_t RegionStart(uint32_t unit) const { return m_Units[unit].start; }
    uint32_t RegionEnd(uint32_t unit) const { return m_Units[unit].end; }

    // The next free entry of the unit.
    bool Allocate(uint32_t unit, uint32_t& handle, std::string& error);
    bool Release(uint32_t unit, uint32_t handle, std::string& error);
    // Stores `registers` 32-byte units at `offset` units from the entry's start.
    bool Write(uint32_t unit, uint32_t handle, uint32_t offset, const uint32_t* data,
               uint32_t registers, std::string& error);
    // The interleaved write of a thread of two vertices: register k of `data` (eight dwords)
    // stores its low four dwords at byte 32 x offset + 16 x k of the entry of handles[0] and
    // its high four at the same place of handles[1] (dropped when `second` is false).
    bool WriteInterleaved(uint32_t unit, const uint32_t handles[2], bool second, uint32_t offset,
                          const uint32_t* data, uint32_t registers, std::string& error);
    // Loads `registers` 32-byte units from `offset` units into the entry: a thread's payload.
    bool Read(uint32_t unit, uint32_t handle, uint32_t offset, uint32_t* data, uint32_t registers,
              std::string& error);
    // The bytes of row `row` (null past the URB).
    const uint8_t* Row(uint32_t row) const;

private:
    struct UnitRegion
    {
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t entries = 0;
        uint32_t entryRows = 0;
        uint32_t next = 0; // the entry the next allocation tries first
        std::vector<bool> used;
    };
    // The entry the handle starts, or false with the reason.
    bool Entry(uint32_t unit, uint32_t handle, uint32_t& entry, std::string& error) const;
    // The bytes of `registers` units at `offset` inside the entry, or null with the reason.
    uint8_t* Span(const char* what, uint32_t unit, uint32_t handle, uint32_t offset,
                  uint32_t registers, std::string& error);

    std::vector<uint8_t> m_Bytes;
    UnitRegion m_Units[kUrbUnits];
};

// The constant URB read of a unit's record dword 3 (bits 30:25 its length, 23:18 its offset,
// both in 32-byte units) from the command streamer's entry `constantEntry` (kNoUrbHandle: no
// constant buffer is set): one 8-dword register a unit, in order; none for a read of length
// 0. False, with the reason, for a read without a constant buffer or past its entry. `unit`
// names the reading unit in the error ("vertex", "clip", ...).
bool ReadConstants(Urb& urb, const char* unit, uint32_t recordDw3, uint32_t constantEntry,
                   std::vector<uint32_t>& constants, std::string& error);

// Why a thread the GPU ran did not end with its end-of-thread send: "<thread> failed: <the
// interpreter's error>", "... did not end within its step limit", "... ran past its last
// instruction".
std::string ThreadFailure(const char* thread, gfxtest::EURunResult result,
                          const gfxtest::CEUInterpreter& eu);

// The binding-table index of a thread's scratch space.
constexpr unsigned int kScratchBindingTableIndex = 0xFF;

// The shared functions of a thread the GPU runs, refusing every message but its scratch
// space; each unit's threads serve what their unit has (the URB, render targets) and leave the
// rest refused.
//
// Scratch. A unit record's dword 2 gives each of its threads a scratch space: bits 3:0 its
// size, 1 KB << code (codes 0 to 11). Data-port reads and writes through binding-table index
// 0xFF (OWord block, dual block, DWord scattered) address that space by byte offset; the GPU
// keeps it for the thread alone, zero-filled at the thread's start (ResetScratch), and an
// access outside it ends the thread. Reads and writes through any other index, and those of a
// thread whose unit set no scratch space, are refused.
class UnitFunctions : public gfxtest::IEUSharedFunctions
{
public:
    bool UrbWrite(const gfxtest::SEUMessage& message, uint32_t& handle,
                  std::string& error) override;
    bool FFSync(const gfxtest::SEUMessage& message, uint32_t& handle, std::string& error) override;
    bool DataPortRead(const gfxtest::SEUMessage& message, uint8_t* response, size_t size,
                      std::string& error) override;
    bool DataPortWrite(const gfxtest::SEUMessage& message, const uint8_t* data, size_t size,
                       std::string& error) override;
    bool DataPortReadDwords(const gfxtest::SEUMessage& message,
                            const std::vector<uint32_t>& offsets, std::vector<uint32_t>& values,
                            std::string& error) override;
    bool DataPortWriteDwords(const gfxtest::SEUMessage& message,
                             const std::vector<uint32_t>& offsets,
                             const std::vector<uint32_t>& values, std::string& error) override;

    // The scratch space of the unit's record dword 2 (`unit` names it in errors: "VS", ...).
    void SetScratchSpace(const char* unit, uint32_t recordDw2);
    // Zeroes the scratch a thread used, for the next thread.
    void ResetScratch();

private:
    // The scratch bytes from `offset` on for `size` bytes; null, with the reason, for a
    // message through another index or an access outside the space.
    uint8_t* ScratchBytes(const gfxtest::SEUMessage& message, uint64_t offset, size_t size,
                          const char* what, std::string& error);

    const char* m_ScratchUnit = nullptr; // null: the thread's unit gives it no scratch space
    uint32_t m_ScratchCode = 0;
    std::vector<uint8_t> m_Scratch; // allocated at the first access
};

// The URB messages of one thread of a unit: allocating writes and FF_SYNC take the unit's next
// entry (FF_SYNC's reply is that handle), every write lands in the entry its header names. An
// interleaved write (swizzle 1, a thread of two vertices) names the entries of its two
// vertices in header dwords 0 and 4; a thread of one vertex (`pair` false) drops the second
// vertex's half. Transposed writes (swizzle 2) are not modelled.
class UrbThread : public UnitFunctions
{
public:
    UrbThread(Urb& urb, uint32_t unit, bool pair = true) : m_Urb(urb), m_Unit(unit), m_Pair(pair) {}
    bool UrbWrite(const gfxtest::SEUMessage& message, uint32_t& handle,
                  std::string& error) override;
    bool FFSync(const gfxtest::SEUMessage& message, uint32_t& handle, std::string& error) override;

private:
    Urb& m_Urb;
    uint32_t m_Unit;
    bool m_Pair;
};
} // namespace PlatformGPU
