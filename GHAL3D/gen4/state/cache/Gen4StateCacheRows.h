// Gen4StateCacheRows.h: the cache table of the Gen4 cache manager, one row per keyed cache in
// the order the manager creates them: the key type, the entry class, the cache class, the
// capacity and the evict-when-full flag of each.
//
// This is the one place that names a row's types; the manager and its getters follow it.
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
#include "GHAL3D/gen4/state/entries/CGen4DefaultColorStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4PipelineStatePointersStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4FixedFunctionKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4SamplerArrayStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4SamplerStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ShaderKernelProgramCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4SystemInstructionPointerCacheData.h"
#include "GHAL3D/gen4/state/entries/CResourceStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ScratchSpaceStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4SingleViewportStateCacheData.h"
#include "GHAL3D/gen4/state/entries/CGen4ViewportArrayStateCacheData.h"
#include "GHAL3D/gen4/state/cache/CStateCache.h"
#include "GHAL3D/gen4/state/keys/SGen4ClipperKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/cache/SGen4PipelineStatePointersStateCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4SetupKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/cache/SGen4UnitStateCacheKeys.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"

namespace GHAL3D
{
// Maps a row number to a compile-time record of one cache's types and limits, so code that needs a
// cache names SGen4StateCacheRow<Row> and reads its Cache, kCapacity and kEvictWhenFull without an
// object or a run-time lookup. The primary template is only declared and each row specializes it,
// so a number without a row, such as 0 or 26, fails to compile when its members are used. Rows
// count from 1, so this count is also the last valid row number, and a zero-based index needs 1
// added. The count is written by hand: adding or removing a row does not change it, so both must
// change together.
constexpr unsigned int kGen4StateCacheCount = 25;

// Row 1 to 25 of the table.
template <unsigned int Row> struct SGen4StateCacheRow;

// Expands to one full specialization, closing semicolon included, so the uses below carry none.
// Cache is built from the row's own Key and Data, which keeps the three types in agreement. The
// cacheClass argument is a bare template name that takes those two types. The lower-case
// parameters differ from the member names only in case, and that keeps Key and Data from being
// substituted. For example, row 19 gives Cache = CStateCache<SGen4ClipperKernelProgramCacheKey,
// CGen4ClipperKernelProgramCacheData>, kCapacity 1024 and kEvictWhenFull true; the eviction flag
// is thus independent of the cache class. Using a row number twice is a redefinition error.
#define GFX_GEN4_STATE_CACHE_ROW(row, cacheClass, key, data, capacity, evict)                      \
    template <> struct SGen4StateCacheRow<row>                                                     \
    {                                                                                              \
        typedef key Key;                                                                           \
        typedef data Data;                                                                         \
        typedef cacheClass<Key, Data> Cache;                                                       \
        static constexpr unsigned int kCapacity = capacity;                                        \
        static constexpr bool kEvictWhenFull = evict;                                              \
    };

// Row, cache class, key and entry class, capacity, evict-when-full.
GFX_GEN4_STATE_CACHE_ROW(1, CStateCache, SGen4PipelineStatePointersStateCacheKey,
                         CGen4PipelineStatePointersStateCacheData, 4096, false)
GFX_GEN4_STATE_CACHE_ROW(2, CStateCache, SGen4VertexShaderUnitStateCacheKey,
                         CGen4VertexShaderUnitStateCacheData, 1024, false)
GFX_GEN4_STATE_CACHE_ROW(3, CStateCache, SGen4GeometryShaderUnitStateCacheKey,
                         CGen4GeometryShaderUnitStateCacheData, 1024, false)
GFX_GEN4_STATE_CACHE_ROW(4, CStateCache, SGen4ClipperUnitStateCacheKey,
                         CGen4ClipperUnitStateCacheData, 1024, false)
GFX_GEN4_STATE_CACHE_ROW(5, CStateCache, SGen4StripsFansUnitStateCacheKey,
                         CGen4StripsFansUnitStateCacheData, 1024, false)
GFX_GEN4_STATE_CACHE_ROW(6, CStateCache, SGen4WindowerUnitStateCacheKey,
                         CGen4WindowerUnitStateCacheData, 1024, false)
GFX_GEN4_STATE_CACHE_ROW(7, CStateCache, SGen4ColorCalculatorUnitStateCacheKey,
                         CGen4ColorCalculatorUnitStateCacheData, 2048, false)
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

#undef GFX_GEN4_STATE_CACHE_ROW
} // namespace GHAL3D
