// Gen4CommandRows.h: one table of every command a command processor writes, for the tests of
// the Gen4 command processors (every size query against the bytes its Send writes, in every
// family) and of the command-buffer listing (the listing names every one of them).
//
// A row: the command, its length in bytes (what the size query answers and the Send writes),
// where the command's header lies within what the Send writes (after the 12-byte patch record
// of the patched forms), the name the listing gives it, the size query and the Send.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "GHAL3D/api/CCommandProcessor.h"

namespace gfxtest
{
struct Gen4CommandRow
{
    const char* command;
    unsigned int bytes;
    unsigned int headerOffset;
    const char* listingName; // null when the command writes nothing
    std::function<unsigned int(GHAL3D::CCommandProcessor&)> size;
    std::function<void(GHAL3D::CCommandProcessor&, unsigned char*&)> send;
};

inline const std::vector<Gen4CommandRow>& Gen4CommandRows()
{
    using GHAL3D::CCommandProcessor;
    static void* const address = reinterpret_cast<void*>(uintptr_t(0x12340000));
    static const std::vector<Gen4CommandRow> rows = {
        {"flush", 4, 0, "flush", [](CCommandProcessor& c) { return c.GetFlushSize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         { c.SendFlush(p, GHAL3D::g_cInitCacheFlush); }},
        {"arbitration", 4, 0, "arbitration",
         [](CCommandProcessor& c) { return c.GetArbitrationSize(); },
         [](CCommandProcessor& c, unsigned char*& p) { c.SendArbitration(p, true); }},
        {"batch-buffer end", 4, 0, "batch-buffer end",
         [](CCommandProcessor& c) { return c.GetBatchBufferEndSize(); },
         [](CCommandProcessor& c, unsigned char*& p) { c.SendBatchBufferEnd(p); }},
        {"batch-buffer start", 8, 0, "batch-buffer start",
         [](CCommandProcessor& c) { return c.GetBatchBufferStartSize(); },
         [](CCommandProcessor& c, unsigned char*& p) { c.SendBatchBufferStart(p, address); }},
        {"load register immediate", 12, 0, "load register immediate",
         [](CCommandProcessor& c) { return c.GetLoadRegisterImmediateSize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         { c.SendLoadRegisterImmediate(p, 0x2080, 5); }},
        {"store data immediate", 20, 0, "store data immediate",
         [](CCommandProcessor& c) { return c.GetStoreDataImmediateSize(); },
         [](CCommandProcessor& c, unsigned char*& p) { c.SendStoreDataImmediate(p, address, 7); }},
        {"store register to memory", 12, 0, "store register to memory",
         [](CCommandProcessor& c) { return c.GetStoreRegisterToMemorySize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         { c.SendStoreRegisterToMemory(p, address, 0x2358); }},
        {"pipe control to an address", 16, 0, "pipe control",
         [](CCommandProcessor& c) { return c.GetPipelineControlSize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         {
             c.SendPipelineControl(p, GHAL3D::g_cInitPipelineFlush,
                                   GHAL3D::PIPELINE_OPERATION_WRITE_IMMEDIATE, address, 9);
         }},
        {"blitter source copy", 24, 0, "blitter source copy",
         [](CCommandProcessor& c) { return c.GetSrcCopyBltSize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         { c.SendSrcCopyBlt(p, 64, address, 256, address, 512); }},
        {"load register from memory", 0, 0, nullptr,
         [](CCommandProcessor& c) { return c.GetLoadRegisterFromMemorySize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         { c.SendLoadRegisterFromMemory(p, address, 0x2080); }},
        {"patched store data immediate", 32, CCommandProcessor::kPatchRecordSize,
         "store data immediate",
         [](CCommandProcessor& c)
         { return CCommandProcessor::kPatchRecordSize + c.GetStoreDataImmediateSize(); },
         [](CCommandProcessor& c, unsigned char*& p) { c.SendStoreDataImmediate(p, 3u, 8u, 1); }},
        {"patched store register to memory", 24, CCommandProcessor::kPatchRecordSize,
         "store register to memory",
         [](CCommandProcessor& c)
         { return CCommandProcessor::kPatchRecordSize + c.GetStoreRegisterToMemorySize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         { c.SendStoreRegisterToMemory(p, 3, 8, 0x2358); }},
        {"pipe control to an address and offset", 16, 0, "pipe control",
         [](CCommandProcessor& c) { return c.GetPipelineControlSize(); },
         [](CCommandProcessor& c, unsigned char*& p)
         {
             c.SendPipelineControl(p, GHAL3D::g_cInitPipelineFlush,
                                   GHAL3D::PIPELINE_OPERATION_WRITE_IMMEDIATE, 9, address, 8);
         }},
    };
    return rows;
}
} // namespace gfxtest
