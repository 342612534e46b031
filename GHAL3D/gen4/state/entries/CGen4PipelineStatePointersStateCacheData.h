// CGen4PipelineStatePointersStateCacheData.h: GHAL3D::CGen4PipelineStatePointersStateCacheData,
// the state-cache entry of one pipeline: the six unit records a draw binds (vertex shader,
// geometry shader, clipper, strips and fans, windower, colour calculator) and the 28-byte
// pipelined-pointers command that points the GPU at them.
//
// The command travels in the command stream, so the entry places nothing; it holds the unit
// records' heap addresses, so it goes stale when the general-state heap's allocation count
// moves (the heap-stamped layer) and Reallocate rebuilds it from the units' new places. The
// entry holds one reference on each unit entry its key names until it ends; the unit entries
// in turn hold what their records point at.
//
// Initialize's word: 1; 2 when the vertex-shader or colour-calculator handle is 0 or any
// handle names no entry; 8 without memory for the command copy. A geometry-shader or clipper
// handle of 0 writes a zero pointer, which switches the stage off; a strips-and-fans or
// windower handle of 0 leaves its field as the command image holds it.
#pragma once

#include "GHAL3D/gen4/state/entries/CGen4ClipperUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ColorCalculatorUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4GeometryShaderUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4HeapStampedStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4StripsFansUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4VertexShaderUnitStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4WindowerUnitStateCacheData.h"
#include "GHAL3D/gen4/state/cache/SGen4PipelineStatePointersStateCacheKey.h"

namespace GHAL3D
{
class CGen4PipelineStatePointersStateCacheData final
    : public CGen4HeapStampedStateCacheData<SGen4PipelineStatePointersStateCacheKey>
{
public:
    static constexpr unsigned int kCommandSize = 28;

    GFX_STATE_CACHE_ENTRY_LIFETIME(CGen4PipelineStatePointersStateCacheData,
                                   SGen4PipelineStatePointersStateCacheKey)

    CGen4PipelineStatePointersStateCacheData(CStateProcessorCache* cache,
                                             const SGen4PipelineStatePointersStateCacheKey& key)
        : CGen4HeapStampedStateCacheData(cache, key)
    {
    }
    // Releases the six unit entries by the release rule, then frees the command copy.
    ~CGen4PipelineStatePointersStateCacheData() override;

    // The six unit entries' regions (each with what it points at), then its own (none).
    void SetIndirectStateActive() const override;
    RETVAL Initialize() override;
    // Rebuilds the command with the unit records' present addresses, taking no reference: 1;
    // 2 when a unit entry is missing (the command and the heap count stay as they were).
    RETVAL Reinitialize() override;
    // Does nothing. 1.
    RETVAL DebugIndirectState(const void* state) override;

private:
    RETVAL Build(bool acquire);

    CGen4VertexShaderUnitStateCacheData* m_pVertexShader = nullptr;
    CGen4GeometryShaderUnitStateCacheData* m_pGeometryShader = nullptr;
    CGen4ClipperUnitStateCacheData* m_pClipper = nullptr;
    CGen4StripsFansUnitStateCacheData* m_pStripsFans = nullptr;
    CGen4WindowerUnitStateCacheData* m_pWindower = nullptr;
    CGen4ColorCalculatorUnitStateCacheData* m_pColorCalculator = nullptr;
};
} // namespace GHAL3D
