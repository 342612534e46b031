// SGen4CommandProcessorContext.h: GHAL3D::SGen4CommandProcessorContext, the prepared image of
// every command the Gen4 command processors write, the image types and their initial dwords.
//
// The command processor stores the arguments of a Send into the command's image and copies the
// whole image into the command buffer, so the image keeps, between two Sends, every bit the
// arguments do not set. The images are dword arrays in the GPU's format (DW[0] is the command
// header); an address is stored into the bits above its alignment and the low bits under it
// keep their value.
//
// Layout, in bytes from the start (every member a whole number of dwords, no padding):
//     0  store-data patch record: the token dword, then the two words the kernel driver reads
//        to fill in the address of the patched store-data command that follows
//    12  store-register patch record: the same for the patched store-register command
//    24  third patch record (not used)
//    36  arbitration            40  batch-buffer end      44  batch-buffer start
//    52  flush                  56  register load         68  store data immediate
//    88  store register         100 blitter source copy   124 pipe control
//   140  end
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/S3DStateContext.h"

namespace GHAL3D
{
// The patch record before a patched store command: the token dword (zero until the front end
// turns it into a patch token) and two words for the kernel driver.
struct SGen4CommandPatchRecord
{
    uint32_t DW[3];
};
// Header; bit 0 turns arbitration on.
struct SMIArbitration
{
    uint32_t DW[1];
};
struct SMIBatchBufferEnd
{
    uint32_t DW[1];
};
// Header, buffer address (bits 31:6).
struct SMIBatchBufferStart
{
    uint32_t DW[2];
};
// Header, 0, address (bits 31:2), 64-bit data (low dword first).
struct SMIStoreDataImmediate
{
    uint32_t DW[5];
};
// Header, register offset (bits 18:2), address (bits 31:2).
struct SMIStoreRegisterToMemory
{
    uint32_t DW[3];
};
// Header; raster operation with the destination pitch (bits 15:0); height (bits 31:16) and
// width in bytes (bits 15:0); destination address; source pitch (bits 15:0); source address.
struct SBltSourceCopy
{
    uint32_t DW[6];
};
// Header with the post-sync operation (bits 15:14), the depth-stall bit 13 and the flush bits
// 12:10; post-sync address (bits 31:3) with bits 2:0 of flags; 64-bit data (low dword first).
struct S3DPipeControl
{
    uint32_t DW[4];
};

struct SGen4CommandProcessorContext
{
    SGen4CommandPatchRecord StoreDataImmediatePatch;
    SGen4CommandPatchRecord StoreRegisterToMemoryPatch;
    SGen4CommandPatchRecord UnusedPatch;
    SMIArbitration Arbitration;
    SMIBatchBufferEnd BatchBufferEnd;
    SMIBatchBufferStart BatchBufferStart;
    G4HDL::SMIFlush Flush;
    G4HDL::SMILoadRegisterImmediate LoadRegisterImmediate;
    SMIStoreDataImmediate StoreDataImmediate;
    SMIStoreRegisterToMemory StoreRegisterToMemory;
    SBltSourceCopy SourceCopy;
    S3DPipeControl PipeControl;
};

static_assert(sizeof(SGen4CommandPatchRecord) == 12 && sizeof(SMIArbitration) == 4 &&
                  sizeof(SMIBatchBufferEnd) == 4 && sizeof(SMIBatchBufferStart) == 8 &&
                  sizeof(G4HDL::SMIFlush) == 4 && sizeof(G4HDL::SMILoadRegisterImmediate) == 12 &&
                  sizeof(SMIStoreDataImmediate) == 20 && sizeof(SMIStoreRegisterToMemory) == 12 &&
                  sizeof(SBltSourceCopy) == 24 && sizeof(S3DPipeControl) == 16,
              "command image sizes");
static_assert(sizeof(SGen4CommandProcessorContext) == 140, "command processor images");
static_assert(offsetof(SGen4CommandProcessorContext, StoreRegisterToMemoryPatch) == 12, "");
static_assert(offsetof(SGen4CommandProcessorContext, UnusedPatch) == 24, "");
static_assert(offsetof(SGen4CommandProcessorContext, Arbitration) == 36, "");
static_assert(offsetof(SGen4CommandProcessorContext, BatchBufferEnd) == 40, "");
static_assert(offsetof(SGen4CommandProcessorContext, BatchBufferStart) == 44, "");
static_assert(offsetof(SGen4CommandProcessorContext, Flush) == 52, "");
static_assert(offsetof(SGen4CommandProcessorContext, LoadRegisterImmediate) == 56, "");
static_assert(offsetof(SGen4CommandProcessorContext, StoreDataImmediate) == 68, "");
static_assert(offsetof(SGen4CommandProcessorContext, StoreRegisterToMemory) == 88, "");
static_assert(offsetof(SGen4CommandProcessorContext, SourceCopy) == 100, "");
static_assert(offsetof(SGen4CommandProcessorContext, PipeControl) == 124, "");

// The images every command processor starts from, copied from the hardware-definition
// templates (G4HDL/CommandTemplates.h, and the flush and register-load templates of the state
// context), with the family-3 pipe-control header; the family classes then put in their own
// pipe-control dwords.
SGen4CommandProcessorContext InitialGen4CommandProcessorContext();
} // namespace GHAL3D
