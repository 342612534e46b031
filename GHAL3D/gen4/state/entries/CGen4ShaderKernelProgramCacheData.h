// CGen4ShaderKernelProgramCacheData.h: the kernel entries of the API's shaders, GHAL3D::
// CGen4PixelShaderKernelProgramCacheData, GHAL3D::CGen4VertexShaderKernelProgramCacheData and
// GHAL3D::CGen4GeometryShaderKernelProgramCacheData.
//
// Each owns the kernel program its Initialize compiles from the shaders its key names (looked
// up in the state processor's tables: a handle that names nothing gives a null shader, which
// the program's Create judges) and the state the key carries; the program keeps pointers to
// the shaders and to the entry's key copy, and the entry deletes it before the key goes.
// Placement is the kernel layer's (CGen4KernelProgramCacheData.h): compiled once, placed
// again uncompiled after a heap loss.
//
// GetShaderHandle names the API shader the kernel was compiled from (the geometry shader for
// the geometry stage), which the cache manager compares when a shader is deleted;
// IsSourceDeleted tells the release rule that a shader (or stream output) the kernel was
// compiled from is gone, so a kernel nothing else uses leaves its cache at once.
//
// Initialize's word: the program Create's word unchanged when it fails; else that word, with
// bit 0 cleared and 8 added when the kernel tail cannot be had; 2 when the manager serves no
// Gen4 state processor with a context.
#pragma once

#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4VertexShaderKernelProgram.h"
#include "GHAL3D/gen4/state/entries/CGen4KernelProgramCacheData.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"

namespace GHAL3D
{
class CGen4PrivateStateProcessor;

// The life every shader kernel entry shares; Entry supplies the program's Create
// (CreateProgram, given the state processor) and Program its Delete.
template <class Entry, class Key, class Program>
class CGen4ShaderKernelProgramCacheData : public CGen4KernelProgramCacheData<Key, Program*>
{
public:
    CGen4ShaderKernelProgramCacheData(CStateProcessorCache* cache, const Key& key)
        : CGen4KernelProgramCacheData<Key, Program*>(cache, key)
    {
    }
    // Deletes the program; the base then hands the region back.
    ~CGen4ShaderKernelProgramCacheData() override { Program::Delete(this->m_Data); }

    RETVAL Initialize() override
    {
        SGen4KernelProgramInputs inputs;
        const CGen4PrivateStateProcessor* stateProcessor = this->Gen4StateProcessor();
        if (!Gen4KernelProgramInputsOf(this->m_pStateProcessorCache, inputs))
        {
            return RETVAL_UNSUPPORTED;
        }
        const RETVAL created =
            static_cast<Entry*>(this)->CreateProgram(*stateProcessor, inputs, this->m_Data);
        if (!Succeeded(created))
        {
            return created;
        }
        return this->AppendKernelTail(created);
    }
    // A kernel is never compiled again, only placed again: 1.
    RETVAL Reinitialize() override { return RETVAL_SUCCESS; }

    unsigned int GetShaderHandle() const { return this->m_Key.GetShaderHandle(); }
};

class CGen4PixelShaderKernelProgramCacheData final
    : public CGen4ShaderKernelProgramCacheData<CGen4PixelShaderKernelProgramCacheData,
                                               SGen4PixelShaderKernelProgramCacheKey,
                                               CGen4PixelShaderKernelProgram>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4PixelShaderKernelProgramCacheData,
                                   SGen4PixelShaderKernelProgramCacheKey)

    CGen4PixelShaderKernelProgramCacheData(CStateProcessorCache* cache,
                                           const SGen4PixelShaderKernelProgramCacheKey& key)
        : CGen4ShaderKernelProgramCacheData(cache, key)
    {
    }

    // The pixel shader of key word 0 no longer exists.
    bool IsSourceDeleted() const override;
    RETVAL CreateProgram(const CGen4PrivateStateProcessor& stateProcessor,
                         const SGen4KernelProgramInputs& inputs,
                         CGen4PixelShaderKernelProgram*& out);
};

class CGen4VertexShaderKernelProgramCacheData final
    : public CGen4ShaderKernelProgramCacheData<CGen4VertexShaderKernelProgramCacheData,
                                               SGen4VertexShaderKernelProgramCacheKey,
                                               CGen4VertexShaderKernelProgram>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4VertexShaderKernelProgramCacheData,
                                   SGen4VertexShaderKernelProgramCacheKey)

    CGen4VertexShaderKernelProgramCacheData(CStateProcessorCache* cache,
                                            const SGen4VertexShaderKernelProgramCacheKey& key)
        : CGen4ShaderKernelProgramCacheData(cache, key)
    {
    }

    // The vertex shader of key word 0 no longer exists.
    bool IsSourceDeleted() const override;
    RETVAL CreateProgram(const CGen4PrivateStateProcessor& stateProcessor,
                         const SGen4KernelProgramInputs& inputs,
                         CGen4VertexShaderKernelProgram*& out);
};

class CGen4GeometryShaderKernelProgramCacheData final
    : public CGen4ShaderKernelProgramCacheData<CGen4GeometryShaderKernelProgramCacheData,
                                               SGen4GeometryShaderKernelProgramCacheKey,
                                               CGen4GeometryShaderKernelProgram>
{
public:
    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4GeometryShaderKernelProgramCacheData,
                                   SGen4GeometryShaderKernelProgramCacheKey)

    CGen4GeometryShaderKernelProgramCacheData(CStateProcessorCache* cache,
                                              const SGen4GeometryShaderKernelProgramCacheKey& key)
        : CGen4ShaderKernelProgramCacheData(cache, key)
    {
    }

    // The geometry shader or the stream output the key names no longer exists.
    bool IsSourceDeleted() const override;
    // The vertex, geometry and pixel shaders and the stream output of key words 37, 35, 38
    // and 36; the program's flag is false.
    RETVAL CreateProgram(const CGen4PrivateStateProcessor& stateProcessor,
                         const SGen4KernelProgramInputs& inputs,
                         CGen4GeometryShaderKernelProgram*& out);
};
} // namespace GHAL3D
