// CGen4FixedFunctionKernelProgramCacheData.h: the kernel entries of the fixed-function units
// whose kernels the driver generates itself: GHAL3D::CGen4SetupKernelProgramCacheData (the
// strips-and-fans setup kernel), GHAL3D::CGen4ClipperKernelProgramCacheData and GHAL3D::
// CGen4SystemInstructionKernelProgramCacheData (the system routine, the EU exception handler).
//
// Each owns the program its Initialize builds from the entry's key with the state
// processor's context (global data, PLATFORM) and kernel capabilities, appends the zero
// kernel tail and leaves the placement to the kernel layer (CGen4KernelProgramCacheData.h): the
// kernel is compiled once and placed again, uncompiled, after a heap loss. The setup program
// keeps a pointer to the entry's key copy, which therefore stays unchanged while the entry
// lives; the clipper program copies its key and the system routine takes its handle by value.
//
// Initialize's word: the program Create's word unchanged when it fails (a handle the system
// routine refuses, a family it has no variant for, no memory); else that word, with bit 0
// cleared and 8 added when the tail cannot be had; 2 when the manager serves no Gen4 state
// processor with a context.
#pragma once

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4SystemInstructionKernelProgram.h"
#include "GHAL3D/gen4/state/entries/CGen4KernelProgramCacheData.h"
#include "GHAL3D/gen4/state/keys/SGen4ClipperKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4SetupKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/cache/SGen4SystemInstructionKernelProgramCacheKey.h"

namespace GHAL3D
{
// The life every fixed-function kernel entry shares; Entry supplies the program's Create
// (CreateProgram) and Program its Delete.
template <class Entry, class Key, class Program>
class CGen4FixedFunctionKernelProgramCacheData : public CGen4KernelProgramCacheData<Key, Program*>
{
public:
    CGen4FixedFunctionKernelProgramCacheData(CStateProcessorCache* cache, const Key& key)
        : CGen4KernelProgramCacheData<Key, Program*>(cache, key)
    {
    }
    // Deletes the program; the base then hands the region back.
    ~CGen4FixedFunctionKernelProgramCacheData() override { Program::Delete(this->m_Data); }

    // The program made from the key, with the kernel tail.
    RETVAL Initialize() override
    {
        SGen4KernelProgramInputs inputs;
        if (!Gen4KernelProgramInputsOf(this->m_pStateProcessorCache, inputs))
        {
            return RETVAL_UNSUPPORTED;
        }
        const RETVAL created = static_cast<Entry*>(this)->CreateProgram(inputs, this->m_Data);
        if (!Succeeded(created))
        {
            return created;
        }
        return this->AppendKernelTail(created);
    }
    // A kernel is never rebuilt, only placed again: 1.
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }
};

class CGen4SetupKernelProgramCacheData final
    : public CGen4FixedFunctionKernelProgramCacheData<CGen4SetupKernelProgramCacheData,
                                                      SGen4SetupKernelProgramCacheKey,
                                                      CGen4SetupKernelProgram>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4SetupKernelProgramCacheData,
                                   SGen4SetupKernelProgramCacheKey)

    CGen4SetupKernelProgramCacheData(CStateProcessorCache* cache,
                                     const SGen4SetupKernelProgramCacheKey& key)
        : CGen4FixedFunctionKernelProgramCacheData(cache, key)
    {
    }

    // The setup program over the entry's key copy (no shaders, an all-zero geometry-shader
    // key that lives for the call only).
    RETVAL CreateProgram(const SGen4KernelProgramInputs& inputs, CGen4SetupKernelProgram*& out);
};

class CGen4ClipperKernelProgramCacheData final
    : public CGen4FixedFunctionKernelProgramCacheData<CGen4ClipperKernelProgramCacheData,
                                                      SGen4ClipperKernelProgramCacheKey,
                                                      CGen4ClipperKernelProgram>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4ClipperKernelProgramCacheData,
                                   SGen4ClipperKernelProgramCacheKey)

    CGen4ClipperKernelProgramCacheData(CStateProcessorCache* cache,
                                       const SGen4ClipperKernelProgramCacheKey& key)
        : CGen4FixedFunctionKernelProgramCacheData(cache, key)
    {
    }

    RETVAL CreateProgram(const SGen4KernelProgramInputs& inputs, CGen4ClipperKernelProgram*& out);
};

class CGen4SystemInstructionKernelProgramCacheData final
    : public CGen4FixedFunctionKernelProgramCacheData<CGen4SystemInstructionKernelProgramCacheData,
                                                      SGen4SystemInstructionKernelProgramCacheKey,
                                                      CGen4SystemInstructionKernelProgram>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4SystemInstructionKernelProgramCacheData,
                                   SGen4SystemInstructionKernelProgramCacheKey)

    CGen4SystemInstructionKernelProgramCacheData(
        CStateProcessorCache* cache, const SGen4SystemInstructionKernelProgramCacheKey& key)
        : CGen4FixedFunctionKernelProgramCacheData(cache, key)
    {
    }

    // The routine of the key's handle for the family.
    RETVAL CreateProgram(const SGen4KernelProgramInputs& inputs,
                         CGen4SystemInstructionKernelProgram*& out);
};
} // namespace GHAL3D
