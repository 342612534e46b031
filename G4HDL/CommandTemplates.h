// CommandTemplates.h: the initial dwords of the memory-interface, blitter and pipe-control
// commands that the command processors write outside the 3D state: one constant per command,
// per dword or per group of dwords, with generation variants named by their suffix (Gen4_0
// core family 3, Gen4_5 families 4 and 6, Gen5_75 family 7). A constant without a suffix
// serves every generation.
#pragma once

#include <cstdint>

namespace G4HDL
{
// Arbitration on/off: header, bit 0 the enable.
inline constexpr uint32_t g_cInitMIArbOnOff = 0x04000000u;
inline constexpr uint32_t g_cInitMIBatchBufferEnd = 0x05000000u;
// Header, then the buffer address (bits 31:6).
inline constexpr uint32_t g_cInitMIBatchBufferStart[2] = {0x18800680u, 0};
// Header, 0, the address (bits 31:2), then 64 bits of data.
inline constexpr uint32_t g_cInitMIStoreDataImm[5] = {0x10400003u, 0, 0, 0, 0};
// Header, the register offset (bits 18:2), the address (bits 31:2).
inline constexpr uint32_t g_cInitMIStoreRegisterMemDW0 = 0x12400001u;
inline constexpr uint32_t g_cInitMIStoreRegisterMemDW1 = 0;
inline constexpr uint32_t g_cInitMIStoreRegisterMemDW2 = 0;
// Source copy: header; copy raster operation over the destination pitch; height 1 over the
// width in bytes; destination address; source pitch; source address.
inline constexpr uint32_t g_cInit2DSrcCopyBltDW0 = 0x50F00004u;
inline constexpr uint32_t g_cInit2DSrcCopyBltDW1 = 0x03CC0000u;
inline constexpr uint32_t g_cInit2DSrcCopyBltDW2 = 0x00010000u;
inline constexpr uint32_t g_cInit2DSrcCopyBltDW3 = 0;
inline constexpr uint32_t g_cInit2DSrcCopyBltDW4 = 0;
inline constexpr uint32_t g_cInit2DSrcCopyBltDW5 = 0;
// Pipe control: the header per generation, the post-sync address dword (bits 31:3, with bit 2
// set), then 64 bits of data. The generations' values are the same in this hardware.
inline constexpr uint32_t g_cInit3DPipeControlDW0Gen4_0 = 0x7A000002u;
inline constexpr uint32_t g_cInit3DPipeControlDW0Gen4_5 = 0x7A000002u;
inline constexpr uint32_t g_cInit3DPipeControlDW1ADDRESS = 4;
inline constexpr uint32_t g_cInit3DPipeControlDW1ADDRESSGen5_75 = 4;
inline constexpr uint64_t g_cInit3DPipeControlQW1 = 0;
} // namespace G4HDL
