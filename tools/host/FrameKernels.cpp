// FrameKernels.cpp: the kernels of a context's state cache, disassembled.
#include "tools/host/FrameKernels.h"

#include <cstdio>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"

namespace gfxhost
{
namespace
{
using GHAL3D::CGen4StateProcessorCache;

// Eight digits at most and the terminator take 9 of the 12 characters, so snprintf cannot cut the
// word short.
std::string Hex(uint32_t word)
{
    char text[12];
    std::snprintf(text, sizeof(text), "%08x", word);
    return text;
}

// The bytes of the placed kernel that hold instructions: everything up to the end of the last
// instruction with a non-zero byte, whole instructions counted from the start.
size_t InstructionBytes(const uint8_t* bytes, size_t size)
{
    // This first pass drops trailing zero bytes, which may cut into the last instruction, since an
    // instruction can itself end in zeros. The second pass steps over whole instructions until it
    // reaches or passes that point. With 16-byte instructions and the last non-zero byte at index
    // 19, end is 20, offset goes 0, 16, 32, and 32 is returned. An all-zero kernel gives 0.
    size_t end = size;
    while (end > 0 && bytes[end - 1] == 0)
    {
        --end;
    }
    size_t offset = 0;
    while (offset < end)
    {
        const size_t length =
            GHAL3D::CGen4EUKernelDisassembler::InstructionSize(bytes + offset, size - offset);
        if (length == 0)
        {
            return size; // a partial instruction: list everything, the tail included
        }
        offset += length;
    }
    return offset;
}

// The kernels of one cache row, in handle order.
template <unsigned int Row>
void ListRow(const CGen4StateProcessorCache& cache, const char* kind, PLATFORM platform,
             std::vector<std::string>& lines, size_t& count)
{
    const auto* row = cache.GetCache<Row>();
    if (row == nullptr)
    {
        return;
    }
    // Handles run from 1 to the capacity inclusive, so the loop starts at 1 and its bound is <=.
    for (unsigned int handle = 1; handle <= row->GetCapacity(); ++handle)
    {
        const auto* entry = row->GetData(handle);
        const GHAL3D::CIndirectState* region =
            entry != nullptr ? entry->GetIndirectState() : nullptr;
        // A null entry always leaves region null as well, so the first test shields the IsLost
        // call from a null pointer.
        if (region == nullptr || entry->IsLost())
        {
            continue; // not placed
        }
        // The kernel is counted before the disassembly is tried, so one that cannot be
        // disassembled still appears in the total with its title and key.
        ++count;
        const auto& key = entry->GetKey();
        // The key is copied into zeroed words rounded up to a multiple of four bytes. A 10-byte
        // key would take three words, the last two bytes staying zero, so the printed text never
        // depends on stray memory.
        uint32_t keyWords[(sizeof(key) + 3) / 4] = {};
        std::memcpy(keyWords, &key, sizeof(key));
        const uint8_t* bytes = static_cast<const uint8_t*>(region->GetLinearAddress());
        const size_t size = entry->GetDataSize();
        const size_t listed = bytes != nullptr ? InstructionBytes(bytes, size) : 0;
        char title[160];
        std::snprintf(
            title, sizeof(title),
            "%s kernel (handle %u): %zu bytes at heap 0x%08x, %zu bytes of instructions", kind,
            handle, size,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->GetIndirectStatePointer())),
            listed);
        lines.push_back(title);
        lines.push_back("  key (" + std::to_string(sizeof(key)) +
                        " bytes): " + KeyWordsText(keyWords, sizeof(keyWords) / 4));
        GHAL3D::CDisassemblyText text;
        const GHAL3D::CGen4InstCompactUncompactor uncompactor;
        // Only the bytes InstructionBytes measured are passed on, which keeps the zero tail from
        // being decoded as instructions.
        if (bytes == nullptr || !GHAL3D::Succeeded(GHAL3D::CGen4EUKernelDisassembler::Disassemble(
                                    platform, bytes, listed, text, &uncompactor)))
        {
            lines.push_back("  (no disassembler for this family)");
            continue;
        }
        const char* line = static_cast<const char*>(text);
        while (line != nullptr && *line != '\0')
        {
            // The last line may lack a line end, in which case strlen gives its length and the
            // null pointer ends the loop. A final line end adds no empty line, because the loop
            // also stops at the terminator.
            const char* end = std::strchr(line, '\n');
            const size_t length =
                end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
            lines.push_back("  " + std::string(line, length));
            line = end != nullptr ? end + 1 : nullptr;
        }
    }
}
} // namespace

std::string KeyWordsText(const uint32_t* words, size_t count)
{
    std::string text;
    // The loop has no step of its own, because a pass consumes either one word or a whole folded
    // run. Two zeros followed by 5 stay unfolded: the run lengths seen are 2, 1 and 0, and each
    // pass writes one word.
    for (size_t i = 0; i < count;)
    {
        size_t run = 0;
        while (i + run < count && words[i + run] == 0)
        {
            ++run;
        }
        text += text.empty() ? "" : " ";
        if (run >= 3)
        {
            text += "00000000 \u00d7 " + std::to_string(run);
            i += run;
            continue;
        }
        text += Hex(words[i]);
        ++i;
    }
    return text;
}

std::vector<std::string> FrameKernelListing(const GLDContextRec* ctx)
{
    std::vector<std::string> lines;
    // Each pointer is taken only when the one before it is non-null, so a missing context, layer,
    // state processor or cache all end in the same one-line answer.
    const GHAL3D::CContext* hal = ctx != nullptr ? ctx->hw.ghal : nullptr;
    const GHAL3D::CPrivateStateProcessor* sp = hal != nullptr ? hal->StateProcessor() : nullptr;
    if (sp == nullptr || sp->StateProcessorCache() == nullptr)
    {
        lines.push_back("kernels: none (the context has no state cache)");
        return lines;
    }
    // The layer makes its state cache of the Gen4 class for every family it builds a state
    // processor for; the type information of the plug-in's classes is its own, so the class is
    // taken as the factory made it.
    const auto& cache = *static_cast<const CGen4StateProcessorCache*>(sp->StateProcessorCache());
    // The kernels are gathered in a list of their own because the line with the total goes first,
    // and the total is known only after the last row.
    std::vector<std::string> kernels;
    size_t count = 0;
    const PLATFORM platform = hal->Platform();
    // The row is a template argument, so the entry type and the key size inside ListRow are fixed
    // per row at compile time. All the calls add to the same count and list, and their order is
    // the order of the listing.
    ListRow<17>(cache, "vertex", platform, kernels, count);
    ListRow<18>(cache, "geometry", platform, kernels, count);
    ListRow<19>(cache, "clipper", platform, kernels, count);
    ListRow<20>(cache, "setup", platform, kernels, count);
    ListRow<21>(cache, "pixel", platform, kernels, count);
    ListRow<23>(cache, "system-routine", platform, kernels, count);
    lines.push_back("kernels the state cache placed: " + std::to_string(count));
    lines.insert(lines.end(), kernels.begin(), kernels.end());
    return lines;
}
} // namespace gfxhost
