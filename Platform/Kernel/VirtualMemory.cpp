// VirtualMemory.cpp: named memory entries over anonymous memory files, mapped shared into the
// process, with the test controls of KernelControl.h (failing the k-th create or map, counting
// live entries and mappings).
//
// Write-combining is a property of the GPU's view of the pages; user space cannot ask for it
// here, so the flag is accepted and has no effect on the process's view.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "Platform/Kernel/KernelControl.h"
#include "Platform/Kernel/VirtualMemory.h"

namespace
{
// Owned by the entries table. The descriptor opened by gfxMemoryCreateEntry stays open until
// gfxMemoryDestroyEntry closes it, and each map call takes its length from size.
struct Entry
{
    int file = -1;
    uint64_t size = 0;
};

struct ArmedMemoryFailure
{
    // An armed failure is matched on its operation alone; creates and maps count down separately.
    PlatformKernel::MemoryOperation operation;
    uint64_t remaining;
    int32_t code;
};

struct MemoryState
{
    // Taken by every function that reads or changes the fields below. TakeFailure does not take it
    // itself, so its caller must already hold it.
    std::mutex lock;
    std::map<GfxMemoryEntry, Entry> entries;
    // Keyed by start address and kept in order, which IsMapped needs for its search. No link back
    // to the entry is stored, because a mapping may outlive it.
    std::map<uint64_t, uint64_t> mappings; // address -> size
    GfxMemoryEntry nextEntry = 1;
    std::vector<ArmedMemoryFailure> failures;

    // Every failure of the operation counts it, whichever of them fails it; of two due at the
    // same operation the one armed first fails it and the other the next.
    bool TakeFailure(PlatformKernel::MemoryOperation operation, int32_t& code)
    {
        // An index equal to the list's size stands for "none due yet".
        size_t due = failures.size();
        for (size_t i = 0; i < failures.size(); ++i)
        {
            if (failures[i].operation != operation)
            {
                continue;
            }
            // A failure armed with k = 3 goes 3, 2, 1 over two operations and is due at the third.
            // One that is due but loses to an earlier one stays at 1, so it is due again at the
            // next operation.
            if (failures[i].remaining > 1)
            {
                --failures[i].remaining;
            }
            else if (due == failures.size())
            {
                due = i;
            }
        }
        if (due == failures.size())
        {
            return false;
        }
        code = failures[due].code;
        // Erased after the loop, so the indices hold during the walk and each armed failure fires
        // once.
        failures.erase(failures.begin() + static_cast<std::ptrdiff_t>(due));
        return true;
    }
};

MemoryState& TheMemory()
{
    static MemoryState memory;
    return memory;
}

uint64_t PageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1; the fallback keeps the result non-zero, since
    // gfxMemoryCreateEntry divides by it.
    return size > 0 ? static_cast<uint64_t>(size) : 4096;
}

constexpr uint32_t kAllFlags =
    kGfxMemoryRead | kGfxMemoryWrite | kGfxMemoryWriteCombined | kGfxMemoryNoInherit;

int Protection(uint32_t flags)
{
    // With neither bit set the result is 0, which is PROT_NONE: the range is reserved but cannot
    // be accessed. The other two flags add nothing here.
    return ((flags & kGfxMemoryRead) != 0 ? PROT_READ : 0) |
           ((flags & kGfxMemoryWrite) != 0 ? PROT_WRITE : 0);
}
} // namespace

extern "C" uint64_t gfxMemoryPageSize(void)
{
    return PageSize();
}

extern "C" int32_t gfxMemoryCreateEntry(uint64_t size, uint32_t flags, GfxMemoryEntry* entry)
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    // Checked before TakeFailure, so a call refused for its arguments does not count towards an
    // armed failure.
    if (entry == nullptr || size == 0 || size % PageSize() != 0 || (flags & ~kAllFlags) != 0)
    {
        return kGfxMemoryErrorBadArguments;
    }
    int32_t code = 0;
    if (memory.TakeFailure(PlatformKernel::MemoryOperation::CreateEntry, code))
    {
        return code;
    }
    // The entry's flags are validated but not stored; the protection comes from the flags of each
    // map call. MFD_CLOEXEC keeps the descriptor out of programs started with exec.
    const int file = memfd_create("gfx-memory-entry", MFD_CLOEXEC);
    if (file < 0)
    {
        return kGfxMemoryErrorNoMemory;
    }
    // A new memory file is empty. Extending it gives the entry its length, and the added bytes
    // read as zero.
    if (ftruncate(file, static_cast<off_t>(size)) != 0)
    {
        close(file);
        return kGfxMemoryErrorNoMemory;
    }
    GfxMemoryEntry handle = memory.nextEntry++;
    // The 32-bit counter comes round to 0 after 0xFFFFFFFF; that number is passed over because 0
    // is never a valid entry.
    if (handle == 0)
    {
        handle = memory.nextEntry++;
    }
    memory.entries[handle] = Entry{file, size};
    *entry = handle;
    return 0;
}

extern "C" int32_t gfxMemoryMapEntry(GfxMemoryEntry entry, uint32_t flags, uint64_t* address)
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    if (address == nullptr || (flags & ~kAllFlags) != 0)
    {
        return kGfxMemoryErrorBadArguments;
    }
    auto found = memory.entries.find(entry);
    if (found == memory.entries.end())
    {
        return kGfxMemoryErrorNoEntry;
    }
    int32_t code = 0;
    if (memory.TakeFailure(PlatformKernel::MemoryOperation::MapEntry, code))
    {
        return code;
    }
    // MAP_SHARED makes several mappings of one entry show the same pages, so a write through one
    // is seen through the others.
    void* mapped =
        mmap(nullptr, found->second.size, Protection(flags), MAP_SHARED, found->second.file, 0);
    if (mapped == MAP_FAILED)
    {
        return kGfxMemoryErrorNoMemory;
    }
    // madvise returns non-zero on failure. The mapping is then taken back before it is recorded,
    // so the table never lists it.
    if ((flags & kGfxMemoryNoInherit) != 0 && madvise(mapped, found->second.size, MADV_DONTFORK))
    {
        munmap(mapped, found->second.size);
        return kGfxMemoryErrorNoMemory;
    }
    const uint64_t at = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mapped));
    memory.mappings[at] = found->second.size;
    *address = at;
    return 0;
}

extern "C" int32_t gfxMemoryUnmap(uint64_t address, uint64_t size)
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    auto found = memory.mappings.find(address);
    // Only an exact start and full size match. Unmapping part of a mapping is refused, which keeps
    // the table in step with the address space.
    if (found == memory.mappings.end() || found->second != size)
    {
        return kGfxMemoryErrorNotMapped;
    }
    munmap(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), size);
    memory.mappings.erase(found);
    return 0;
}

extern "C" int32_t gfxMemoryDestroyEntry(GfxMemoryEntry entry)
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    auto found = memory.entries.find(entry);
    if (found == memory.entries.end())
    {
        return kGfxMemoryErrorNoEntry;
    }
    // Closing the descriptor leaves existing mappings usable, as each holds its own reference to
    // the memory file.
    close(found->second.file);
    memory.entries.erase(found);
    return 0;
}

namespace PlatformKernel
{
void FailMemoryAt(MemoryOperation operation, uint64_t k, int32_t code)
{
    // k counts from 1, the very next operation; 0 arms nothing.
    if (k == 0)
    {
        return;
    }
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    // Appending keeps the list in arming order, which TakeFailure uses to settle ties.
    memory.failures.push_back(ArmedMemoryFailure{operation, k, code});
}

void ClearMemoryFailures()
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    memory.failures.clear();
}

size_t LiveMemoryEntries()
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    return memory.entries.size();
}

size_t LiveMemoryMappings()
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    return memory.mappings.size();
}

bool IsMapped(uint64_t address, uint64_t size)
{
    MemoryState& memory = TheMemory();
    std::lock_guard<std::mutex> guard(memory.lock);
    // The mapping that starts at or before the address must cover the whole range.
    auto found = memory.mappings.upper_bound(address);
    // No mapping starts at or below the address, so there is nothing to step back to.
    if (found == memory.mappings.begin())
    {
        return false;
    }
    --found;
    // Written as subtractions so that a large address plus size cannot wrap. For a mapping at
    // 0x10000 of 0x2000 bytes, address 0x11000 leaves 0x1000: a size of 0x1000 passes and 0x1001
    // fails. A range running across two neighbouring mappings is not covered.
    return address - found->first <= found->second &&
           size <= found->second - (address - found->first);
}
} // namespace PlatformKernel
