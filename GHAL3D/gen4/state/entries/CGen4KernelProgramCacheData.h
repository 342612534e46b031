// CGen4KernelProgramCacheData.h: GHAL3D::CGen4KernelProgramCacheData, the layer of the six
// kernel-program entries (pixel, vertex and geometry shader; setup, clipper and system
// routine) over the key type and the kernel-program pointer type.
//
// A kernel entry owns one finished kernel program (the data), built from its key by the
// program class's Create in the entry's Initialize, and keeps a copy of the kernel's EU
// instructions in the general-state heap at the kernel alignment, where the GPU runs it. The
// unit-state entries write that place into their records as the kernel start.
//
// What a concrete kernel entry does (the layer relies on it):
// - its constructor leaves the program null and the data size 0 and sets the placement (this
//   layer's constructor does: general-state heap, kernel alignment, indirect);
// - its Initialize creates the program (a failing Create's word comes back unchanged) and
//   then calls AppendKernelTail, which puts 128 zero bytes (twice the capability record's
//   kernel tail count) behind the instructions and sets the data size to the stream's used
//   size;
// - its Reinitialize answers 1: a kernel is not built again when its heap copy is lost;
// - its destructor deletes the program.
//
// Allocate joins the program's instruction stream into one block (the first time; later the
// block is there already) and copies it into a new region; Reallocate copies the same block
// again after the heap lost the region, without compiling again. A stream that cannot be
// joined (no memory, no bytes) gives 8 and places nothing.
#pragma once

#include <cstring>

#include "G4HDL/DebugHooks.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/allocator"
#include "GHAL3D/gen4/state/entries/CGen4StateCacheData.h"
#include "tSTD/CStream.h"

namespace GHAL3D
{
template <class Key, class ProgramPointer>
class CGen4KernelProgramCacheData : public CGen4StateCacheData<Key, ProgramPointer>
{
public:
    CGen4KernelProgramCacheData(CStateProcessorCache* cache, const Key& key)
        : CGen4StateCacheData<Key, ProgramPointer>(cache, key)
    {
        this->PlaceInGeneralStateHeap(G4HDL::HWCAPS_KERNEL + G4HDL::KERNELCAPS_KERNEL_ALIGNMENT);
    }
    ~CGen4KernelProgramCacheData() override = default;

    // The joined instructions placed with CreateIndirectState: its word unchanged; 8 when
    // the stream cannot be joined or holds nothing.
    RETVAL Allocate() override
    {
        const void* instructions = JoinedInstructions();
        if (instructions == nullptr)
        {
            return RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        return this->CreateIndirectState(instructions, this->m_DataSize);
    }
    // Reinitialize (a failure stops it), then the same instructions placed again with
    // RecreateIndirectState; Reinitialize's word with bit 0 cleared and 8 added when the
    // stream cannot be joined.
    RETVAL Reallocate() override
    {
        const RETVAL result = this->Reinitialize();
        if (!Succeeded(result))
        {
            return result;
        }
        const void* instructions = JoinedInstructions();
        if (instructions == nullptr)
        {
            return (result & ~RETVAL_SUCCESS) | RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        return this->RecreateIndirectState(instructions, this->m_DataSize);
    }
    // The kernel debug hook over the stream's bytes, then the program's disassembly; both do
    // nothing. 1.
    RETVAL DebugIndirectState(const void* state) override
    {
        const tSTD::CStream<CAllocator>* stream = Stream();
        G4HDL::DebugKernelProgram(state, stream != nullptr ? stream->GetUsedSpace() : 0);
        if (this->m_Data != nullptr)
        {
            this->m_Data->Disassemble();
        }
        return RETVAL_SUCCESS;
    }

protected:
    // Appends the zero tail to the instructions of the program that Create made (its result
    // is created) and takes the stream's used size, tail included, as the data size: created
    // unchanged, or created with bit 0 cleared and 8 added when the tail space cannot be had
    // (the program stays; the entry's release deletes it).
    RETVAL AppendKernelTail(RETVAL created)
    {
        tSTD::CStream<CAllocator>* stream = Stream();
        const unsigned int tail =
            2 * Gen4HwCapsWordOf(this->m_pStateProcessorCache, G4HDL::HWCAPS_KERNEL_TAIL_COUNT);
        void* space = stream != nullptr ? stream->GetSpace(tail) : nullptr;
        if (space == nullptr)
        {
            return (created & ~RETVAL_SUCCESS) | RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        std::memset(space, 0, tail);
        this->m_DataSize = stream->GetUsedSpace();
        return created;
    }

    // The program's instruction stream, null without a program.
    tSTD::CStream<CAllocator>* Stream() const
    {
        return this->m_Data != nullptr ? this->m_Data->GetProgram() : nullptr;
    }

private:
    // The stream's bytes as one block, null when it cannot be joined or holds nothing.
    const void* JoinedInstructions() const
    {
        tSTD::CStream<CAllocator>* stream = Stream();
        return stream != nullptr ? stream->GetLinearAddress() : nullptr;
    }
};
} // namespace GHAL3D
