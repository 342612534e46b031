// Gen4StateCacheRows.h: the cache table of the Gen4 cache manager, one row per keyed cache in
// the order the manager creates them: the key type, the entry class, the cache class, the
// capacity and the evict-when-full flag of each.
//
// This is the one place that names a row's types. A row whose key or entry class is not
// built yet holds a stand-in of the key's size (CStandInStateCacheData.h); the code that
// builds the real one puts it in its row here, and the manager and its getters follow.
//
// Only the five kernel-program caches of rows 17 to 21 evict when full; every other cache,
// the system-instruction kernel cache included, refuses an insertion once it holds its
// capacity.
#pragma once

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4PixelShaderKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"
#include "GHAL3D/gen4/kernels/CGen4SystemInstructionKernelProgram.h"
#include "GHAL3D/gen4/state/CGen4DefaultColorStateCacheData.h"
#include "GHAL3D/gen4/state/CGen4FixedFunctionKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/CGen4SamplerArrayStateCacheData.h"
#include "GHAL3D/gen4/state/CGen4SamplerStateCacheData.h"
#include "GHAL3D/gen4/state/CGen4ShaderKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/CGen4SystemInstructionPointerCacheData.h"
#include "GHAL3D/gen4/state/CResourceStateCacheData.h"
#include "GHAL3D/gen4/state/CGen4ScratchSpaceStateCacheData.h"
#include "GHAL3D/gen4/state/CGen4SingleViewportStateCacheData.h"
#include "GHAL3D/gen4/state/CGen4ViewportArrayStateCacheData.h"
#include "GHAL3D/gen4/state/CStandInStateCacheData.h"
#include "GHAL3D/gen4/state/CStateCache.h"
#include "GHAL3D/gen4/state/SGen4ClipperKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/SGen4PipelineStatePointersStateCacheKey.h"
#include "GHAL3D/gen4/state/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/SGen4SetupKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/SGen4UnitStateCacheKeys.h"
#include "GHAL3D/gen4/state/SGen4VertexShaderKernelProgramCacheKey.h"

namespace GHAL3D
{
constexpr unsigned int kGen4StateCacheCount = 25;

// Row 1 to 25 of the table.
template <unsigned int Row> struct SGen4StateCacheRow;

#define GFX_GEN4_STATE_CACHE_ROW(row, cacheClass, key, data, capacity, evict)                      \
    template <> struct SGen4StateCacheRow<row>                                                     \
    {                                                                                              \
        typedef key Key;                                                                           \
        typedef data Data;                                                                         \
        typedef cacheClass<Key, Data> Cache;                                                       \
        static constexpr unsigned int kCapacity = capacity;                                        \
        static constexpr bool kEvictWhenFull = evict;                                              \
    };

// A stand-in row: a key of the given size and an entry holding data of the given type.
#define GFX_GEN4_STAND_IN_ROW(row, cacheClass, keySize, dataType, capacity, evict)                 \
    template <> struct SGen4StateCacheRow<row>                                                     \
    {                                                                                              \
        typedef SStandInStateCacheKey<row, keySize> Key;                                           \
        typedef CStandInStateCacheData<Key, dataType> Data;                                        \
        typedef cacheClass<Key, Data> Cache;                                                       \
        static constexpr unsigned int kCapacity = capacity;                                        \
        static constexpr bool kEvictWhenFull = evict;                                              \
    };

// The pipeline and unit-state entries hold the address of their record (null: none yet).
typedef CStandInStateCacheData<SGen4PipelineStatePointersStateCacheKey, void*>
    CStandInPipelineStatePointersStateCacheData;
typedef CStandInStateCacheData<SGen4VertexShaderUnitStateCacheKey, void*>
    CStandInVertexShaderUnitStateCacheData;
typedef CStandInStateCacheData<SGen4GeometryShaderUnitStateCacheKey, void*>
    CStandInGeometryShaderUnitStateCacheData;
typedef CStandInStateCacheData<SGen4ClipperUnitStateCacheKey, void*>
    CStandInClipperUnitStateCacheData;
typedef CStandInStateCacheData<SGen4StripsFansUnitStateCacheKey, void*>
    CStandInStripsFansUnitStateCacheData;
typedef CStandInStateCacheData<SGen4WindowerUnitStateCacheKey, void*>
    CStandInWindowerUnitStateCacheData;
typedef CStandInStateCacheData<SGen4ColorCalculatorUnitStateCacheKey, void*>
    CStandInColorCalculatorUnitStateCacheData;

// Row, cache class, key (size) and entry (data type), capacity, evict-when-full. The names
// in the comments are the key and entry classes that take the stand-ins' place.
// CGen4PipelineStatePointersStateCacheData
GFX_GEN4_STATE_CACHE_ROW(1, CStateCache, SGen4PipelineStatePointersStateCacheKey,
                         CStandInPipelineStatePointersStateCacheData, 4096, false)
// CGen4VertexShaderUnitStateCacheData
GFX_GEN4_STATE_CACHE_ROW(2, CStateCache, SGen4VertexShaderUnitStateCacheKey,
                         CStandInVertexShaderUnitStateCacheData, 1024, false)
// CGen4GeometryShaderUnitStateCacheData
GFX_GEN4_STATE_CACHE_ROW(3, CStateCache, SGen4GeometryShaderUnitStateCacheKey,
                         CStandInGeometryShaderUnitStateCacheData, 1024, false)
// CGen4ClipperUnitStateCacheData
GFX_GEN4_STATE_CACHE_ROW(4, CStateCache, SGen4ClipperUnitStateCacheKey,
                         CStandInClipperUnitStateCacheData, 1024, false)
// CGen4StripsFansUnitStateCacheData
GFX_GEN4_STATE_CACHE_ROW(5, CStateCache, SGen4StripsFansUnitStateCacheKey,
                         CStandInStripsFansUnitStateCacheData, 1024, false)
// CGen4WindowerUnitStateCacheData
GFX_GEN4_STATE_CACHE_ROW(6, CStateCache, SGen4WindowerUnitStateCacheKey,
                         CStandInWindowerUnitStateCacheData, 1024, false)
// CGen4ColorCalculatorUnitStateCacheData
GFX_GEN4_STATE_CACHE_ROW(7, CStateCache, SGen4ColorCalculatorUnitStateCacheKey,
                         CStandInColorCalculatorUnitStateCacheData, 2048, false)
GFX_GEN4_STATE_CACHE_ROW(8, CStateCache, SGen4SamplerStateCacheKey, CGen4SamplerStateCacheData,
                         4096, false)
GFX_GEN4_STATE_CACHE_ROW(9, CStateCache, SGen4SamplerArrayStateCacheKey,
                         CGen4SamplerArrayStateCacheData, 1024, false)
GFX_GEN4_STATE_CACHE_ROW(10, CStateCache, SGen4DefaultColorStateCacheKey,
                         CGen4DefaultColorStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(11, CStateCache, SGen4ClipperViewportStateCacheKey,
                         CGen4ClipperViewportStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(12, CStateCache, SGen4ClipperViewportArrayStateCacheKey,
                         CGen4ClipperViewportArrayStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(13, CStateCache, SGen4StripsFansViewportStateCacheKey,
                         CGen4StripsFansViewportStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(14, CStateCache, SGen4StripsFansViewportArrayStateCacheKey,
                         CGen4StripsFansViewportArrayStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(15, CStateCache, SGen4ColorCalculatorViewportStateCacheKey,
                         CGen4ColorCalculatorViewportStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(16, CStateCache, SGen4ColorCalculatorViewportArrayStateCacheKey,
                         CGen4ColorCalculatorViewportArrayStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(17, CKernelProgramStateCache, SGen4VertexShaderKernelProgramCacheKey,
                         CGen4VertexShaderKernelProgramCacheData, 4096, true)
GFX_GEN4_STATE_CACHE_ROW(18, CKernelProgramStateCache, SGen4GeometryShaderKernelProgramCacheKey,
                         CGen4GeometryShaderKernelProgramCacheData, 4096, true)
GFX_GEN4_STATE_CACHE_ROW(19, CStateCache, SGen4ClipperKernelProgramCacheKey,
                         CGen4ClipperKernelProgramCacheData, 1024, true)
GFX_GEN4_STATE_CACHE_ROW(20, CStateCache, SGen4SetupKernelProgramCacheKey,
                         CGen4SetupKernelProgramCacheData, 1024, true)
GFX_GEN4_STATE_CACHE_ROW(21, CKernelProgramStateCache, SGen4PixelShaderKernelProgramCacheKey,
                         CGen4PixelShaderKernelProgramCacheData, 4096, true)
GFX_GEN4_STATE_CACHE_ROW(22, CStateCache, SGen4ScratchSpaceStateCacheKey,
                         CGen4ScratchSpaceStateCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(23, CStateCache, SGen4SystemInstructionKernelProgramCacheKey,
                         CGen4SystemInstructionKernelProgramCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(24, CStateCache, SGen4SystemInstructionPointerCacheKey,
                         CGen4SystemInstructionPointerCacheData, 128, false)
GFX_GEN4_STATE_CACHE_ROW(25, CStateCache, SResourceStateCacheKey, CResourceStateCacheData, 128,
                         false)

#undef GFX_GEN4_STAND_IN_ROW
#undef GFX_GEN4_STATE_CACHE_ROW
} // namespace GHAL3D
