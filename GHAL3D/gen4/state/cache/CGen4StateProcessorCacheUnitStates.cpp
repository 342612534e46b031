// CGen4StateProcessorCacheUnitStates.cpp: the six unit-state getters of the Gen4 cache manager:
// the key of each unit record from the current context and the handles of the entries the
// record points at, the lookup flow they share, and the revalidation of a record whose state
// did not change.
//
// The keys carry no descriptor field that another entry supplies (kernel, scratch, sampler,
// viewport and binding-table pointers, URB read fields, thread and URB fields); they carry
// the handles and counts those fields come from, so that equal state yields one record.
#include <cstring>

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/cache/CGen4StateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
namespace
{
// The family whose strips-and-fans unit reads the vertex URB entry one row further on when a
// vertex header with 4D NDC coordinates precedes the position.
constexpr unsigned int kFamilyWithLongVertexHeader = 7;
constexpr unsigned int kLongVertexHeaderReadOffset = 2;

// Statistics mode bits the unit records count with.
constexpr unsigned int kStatisticsGeometryOutputBit = 4;
// These are bit positions, not masks: StatisticsFlag shifts the mode right by them, so 6 tests the
// value 0x40. The clipper and the strips-and-fans records both count with this one.
constexpr unsigned int kStatisticsClipperBit = 6;
constexpr unsigned int kStatisticsWindowerBit = 7;

// The URB fields a unit record hands back to the unit's image: entries and entry size, and
// for the geometry shader and the clipper bit 25 of DW4 too; the strips-and-fans fields are
// one bit wider each.
constexpr uint32_t kUnitURBFields = BitFieldMask(17, 11) | BitFieldMask(23, 19);
constexpr uint32_t kSharedUnitURBFields = kUnitURBFields | BitFieldMask(25, 25);
// The upper ends are bits 18 and 24. With kUnitURBFields instead, the top bit of both
// strips-and-fans fields would keep its old value in the image.
constexpr uint32_t kStripsFansURBFields = BitFieldMask(18, 11) | BitFieldMask(24, 19);

// DW4 of the image takes the record's bits of the mask.
void CopyURBFields(const void* record, uint32_t& imageDW4, uint32_t mask)
{
    // Without a record there is nothing to take over, and the image keeps its bits.
    if (record == nullptr || mask == 0)
    {
        return;
    }
    uint32_t recordDW4 = 0;
    // The record comes as an untyped pointer, so DW4 is copied from byte offset 16 without
    // assuming its alignment or type.
    std::memcpy(&recordDW4, static_cast<const uint8_t*>(record) + 4 * sizeof(uint32_t),
                sizeof(recordDW4));
    // Bits outside the mask stay as the image had them. With mask 0xF0, image 0xABCD and record
    // 0x1234 the result is 0xAB0D | 0x30 = 0xAB3D.
    imageDW4 = (imageDW4 & ~mask) | (recordDW4 & mask);
}
} // namespace

// What every unit getter needs of the current binding, read once per call.
struct CGen4StateProcessorCache::SUnitStateInputs
{
    // Both pointers are borrowed. They are non-null once ReadUnitStateInputs has returned true,
    // which is why the build steps use them without a check.
    CGen4PrivateStateProcessor* StateProcessor;
    SGen4StateProcessorContext* Context;
    // The pixel-path value W: a valid pixel-shader handle or a depth or stencil test, else the
    // depth-buffer resolve enable.
    bool PixelPath;
    // The entry the unit's record named before this build (0: none).
    unsigned int PreviousHandle;

    // Statistics enabled and mode bit b set: W; else 0. Without a mode bit: enabled and W.
    uint8_t StatisticsFlag(unsigned int bit) const
    {
        // Three conditions must hold together. With statistics enabled, mode 0x40 and W true, bit
        // 6 gives 1 and bit 4 gives 0; with W false both give 0. The result is 0 or 1, whatever
        // nonzero value the enable has, so equal state gives equal key bytes.
        const SGen4ApiState& gen4 = Context->Gen4;
        return gen4.StatisticsEnable != 0 && ((gen4.StatisticsMode >> bit) & 1u) != 0 && PixelPath
                   ? 1
                   : 0;
    }
    uint8_t StatisticsFlag() const
    {
        return Context->Gen4.StatisticsEnable != 0 && PixelPath ? 1 : 0;
    }
    bool UnitFlag(GEN4_UNIT_ENABLE flag) const { return Context->Gen4.UnitEnables[flag] != 0; }
    uint32_t URBAllocation(GEN4_URB_UNIT unit, GEN4_URB_ALLOCATION field) const
    {
        return Context->Gen4.URBAllocation[unit][field];
    }
};

// Returns false when there is no state processor or no context, and the caller must not use the
// inputs then. PreviousHandle is not filled here; FindOrCreateUnitState sets it just before a
// build.
bool CGen4StateProcessorCache::ReadUnitStateInputs(SUnitStateInputs& inputs) const
{
    inputs.StateProcessor = Gen4StateProcessor();
    inputs.Context = inputs.StateProcessor != nullptr
                         ? inputs.StateProcessor->Gen4StateProcessorContext()
                         : nullptr;
    if (inputs.Context == nullptr)
    {
        return false;
    }
    const SGen4StateProcessorContext& c = *inputs.Context;
    inputs.PixelPath = IsHandleEnabled(c.Public.shaders[SHADER_TYPE_PIXEL]) ||
                       c.Gen4.DepthTestEnable != 0 || c.Gen4.StencilTestEnable != 0 ||
                       c.Tail.DepthBufferResolveEnable != 0;
    return true;
}

// Finds the scratch block of a unit's kernel and stores its handle in a key field.
// GetScratchSpaceSize must have filled m_ThreadCounts for the current binding first, since the
// block is keyed by that count.
RETVAL CGen4StateProcessorCache::GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT unit,
                                                     const CGen4KernelProgram* program, void* field)
{
    // Without a program there is no per-thread size to ask for. The error travels up through the
    // build step, so the unit ends with handle 0 and no record.
    if (program == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return LookUpInto(field,
                      [&](unsigned int& handle)
                      {
                          // The count may already be reduced for a kernel that spills. For the
                          // geometry shader, a budget of 20, a size of 4, a maximum of 8, a
                          // granularity of 2 and a minimum of 1 give 20 / 4 = 5 threads, rounded
                          // down to 4.
                          return GetScratchSpace(m_ThreadCounts[unit],
                                                 program->GetPerThreadScratchSpaceSize(), unit,
                                                 handle);
                      });
}

// Runs a lookup on a handle stored in a packed key. The field must be exactly as wide as an
// unsigned int, because the copies go by that size.
template <class Lookup> RETVAL CGen4StateProcessorCache::LookUpInto(void* field, Lookup lookup)
{
    // The key fields are packed: copied, never bound to a reference.
    unsigned int handle = 0;
    // The old value goes in as well as the new one out: GetScratchSpace, for one, compares the
    // entry of the incoming handle with what is wanted and keeps it if they match.
    std::memcpy(&handle, field, sizeof(handle));
    const RETVAL result = lookup(handle);
    // Written back on failure too, so a lookup that reset its handle to 0 does not leave the old
    // handle in the key.
    std::memcpy(field, &handle, sizeof(handle));
    return result;
}

// Reads one handle out of the key of an existing entry. A missing cache, handle 0 or a handle
// without an entry gives 0, which the lookups take as no earlier entry.
template <unsigned int Row, class Field>
unsigned int CGen4StateProcessorCache::NamedHandleOf(unsigned int handle, Field field) const
{
    const Cache<Row>* cache = GetCache<Row>();
    const auto* entry = cache != nullptr && handle != 0 ? cache->GetData(handle) : nullptr;
    return entry == nullptr ? 0 : field(entry->GetKey());
}

// Used for the rows whose key has a viewport array: clipper (4), strips and fans (5) and colour
// calculator (7). Another row would fail to compile unless its key has that field.
template <unsigned int Row>
unsigned int CGen4StateProcessorCache::ViewportArrayOf(unsigned int handle) const
{
    return NamedHandleOf<Row>(
        handle, [](const auto& key) -> unsigned int { return key.ViewportArrayHandle; });
}

// The same for the rows whose kernels sample: vertex shader (2), geometry shader (3) and windower
// (6).
template <unsigned int Row>
unsigned int CGen4StateProcessorCache::SamplerArrayOf(unsigned int handle) const
{
    return NamedHandleOf<Row>(
        handle, [](const auto& key) -> unsigned int { return key.SamplerArrayHandle; });
}

// The flow shared by the six getters. With a clean dirty bit the entries the record points at are
// refreshed and then the record itself; otherwise the key is rebuilt, looked up, and the record's
// URB fields are copied into the hardware image. The three callbacks supply what differs between
// units.
template <unsigned int Row, class Revalidate, class Build, class CopyBack>
RETVAL CGen4StateProcessorCache::FindOrCreateUnitState(unsigned int dirtyBit, unsigned int unitFlag,
                                                       unsigned int& handle, Revalidate revalidate,
                                                       Build build, CopyBack copyBack)
{
    Cache<Row>* cache = GetCache<Row>();
    SUnitStateInputs in{};
    // This failure leaves the caller's handle as it was, unlike a failure further down, which
    // leaves it 0.
    if (cache == nullptr || !ReadUnitStateInputs(in))
    {
        return RETVAL_UNSUPPORTED;
    }
    // The working key has to outlast the call: on the clean path the revalidate step reads the
    // kernel, scratch and array handles that the last build left in it.
    Key<Row>& key = WorkingKey<Row>();
    if (!IsBindPipelineDirty(dirtyBit))
    {
        // The last build gave this unit no record and its state has not changed since, so there is
        // nothing to refresh.
        if (handle == 0)
        {
            return RETVAL_SUCCESS;
        }
        // The entries the record points at come first. If one of them cannot be refreshed, the
        // record is not revalidated and the error is returned.
        const RETVAL refreshed = revalidate(key);
        if (!Succeeded(refreshed))
        {
            return refreshed;
        }
        return RevalidateData<Row>(handle);
    }

    // Saved before the handle is cleared: the build steps read the sampler or viewport array
    // handle out of the previous record's key, and the working key is wiped two lines below.
    in.PreviousHandle = handle;
    // From here an early return leaves the unit without a record rather than with one for outdated
    // state.
    handle = 0;
    // Fields that a build step skips, such as the kernel handle of a unit that is off, must be 0
    // and not left over from the last build; otherwise equal state would give different keys and
    // so a second record.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    bool useRecord = true;
    const RETVAL built = build(in, key, useRecord);
    // A build step can succeed and still ask for no record. The caller then sees success with
    // handle 0, and neither the image nor the dirty flags are touched.
    if (!useRecord || !Succeeded(built))
    {
        return built;
    }
    const RETVAL result = FindOrAddData<Row>(key, handle);
    if (!Succeeded(result))
    {
        return result;
    }
    // Done for a record that was found as well as for a new one, since the image may hold the URB
    // fields of another record by now.
    if (const typename SGen4StateCacheRow<Row>::Data* entry = cache->GetData(handle))
    {
        copyBack(in.Context->Hardware, RecordOf(entry->GetData()));
    }
    // Raised after each successful rebuild, even if the lookup returned the same record as before.
    in.Context->SetIndirectStateDirty(unitFlag);
    return result;
}

// ----- vertex shader -----

RETVAL CGen4StateProcessorCache::GetVertexShaderUnitState(unsigned int& handle)
{
    return FindOrCreateUnitState<2>(
        kVertexShaderUnitStateBit, INDIRECT_STATE_DIRTY_VERTEX_SHADER, handle,
        [this](SGen4VertexShaderUnitStateCacheKey& key)
        {
            // The kernel handle is the one from the last build. If it is 0, that build looked up
            // neither scratch space nor samplers, so there is nothing to refresh.
            if (key.KernelHandle == 0)
            {
                return RETVAL(RETVAL_SUCCESS);
            }
            // The field still names the block of the last build, so GetScratchSpace can keep it if
            // the thread count and the size are unchanged.
            RETVAL r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_VS, VertexShaderKernelProgram(),
                                           &key.ScratchSpaceHandle);
            if (Succeeded(r))
            {
                r = LookUpInto(&key.SamplerArrayHandle, [this](unsigned int& h)
                               { return GetSamplerArrayState(SHADER_TYPE_VERTEX, h); });
            }
            return r;
        },
        [this](const SUnitStateInputs& in, SGen4VertexShaderUnitStateCacheKey& key, bool&)
        {
            RETVAL r = RETVAL_SUCCESS;
            // This guards the kernel's part of the key alone. Without a kernel the vertex shader
            // still gets a record, made from its URB fields, thread count and DW4.
            if (in.UnitFlag(GEN4_UNIT_ENABLE_VS_KERNEL_NEEDED))
            {
                // The handle is taken as it stands, so the kernel program lookups must have run
                // before this getter.
                key.KernelHandle = m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_VERTEX_SHADER];
                SetConstantBufferRegion(GEN4_CONSTANT_BUFFER_VERTEX_SHADER, key);
                // The key was just cleared, so the lookup starts from handle 0. GetScratchSpace
                // then searches by key even if the kernel is unchanged, and gives handle 0 for a
                // kernel that does not spill.
                r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_VS, VertexShaderKernelProgram(),
                                        &key.ScratchSpaceHandle);
                if (Succeeded(r))
                {
                    // Cleared with the rest of the key, so the handle is fetched from the previous
                    // record; the sampler lookup then starts from the array used last and not from
                    // 0.
                    key.SamplerArrayHandle = SamplerArrayOf<2>(in.PreviousHandle);
                    r = LookUpInto(&key.SamplerArrayHandle, [this](unsigned int& h)
                                   { return GetSamplerArrayState(SHADER_TYPE_VERTEX, h); });
                }
            }
            key.URBEntryCount = in.URBAllocation(GEN4_URB_UNIT_VS, GEN4_URB_ALLOCATION_ENTRIES);
            key.URBEntryAllocationSize =
                in.URBAllocation(GEN4_URB_UNIT_VS, GEN4_URB_ALLOCATION_ENTRY_SIZE);
            key.ThreadCount = m_ThreadCounts[GEN4_FIXED_FUNCTION_UNIT_VS];
            key.DescriptorDW4 = in.StateProcessor->GetVertexShaderStateDescriptorData(4);
            return r;
        },
        [](G4HDL::S3DStateContext& hw, const void* record)
        { CopyURBFields(record, hw.VertexShaderUnit.DW[4], kUnitURBFields); });
}

// ----- geometry shader -----

RETVAL CGen4StateProcessorCache::GetGeometryShaderUnitState(unsigned int& handle)
{
    return FindOrCreateUnitState<3>(
        kGeometryShaderUnitStateBit, INDIRECT_STATE_DIRTY_GEOMETRY_SHADER, handle,
        [this](SGen4GeometryShaderUnitStateCacheKey& key)
        {
            if (key.KernelHandle == 0)
            {
                return RETVAL(RETVAL_SUCCESS);
            }
            RETVAL r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_GS,
                                           GeometryShaderKernelProgram(), &key.ScratchSpaceHandle);
            if (Succeeded(r))
            {
                r = LookUpInto(&key.SamplerArrayHandle, [this](unsigned int& h)
                               { return GetSamplerArrayState(SHADER_TYPE_GEOMETRY, h); });
            }
            return r;
        },
        [this](const SUnitStateInputs& in, SGen4GeometryShaderUnitStateCacheKey& key,
               bool& useRecord)
        {
            if (!in.UnitFlag(GEN4_UNIT_ENABLE_GS_NEEDED))
            {
                // No program: the key stays zero and the unit has no record.
                useRecord = false;
                // Unlike the vertex shader, a geometry shader that is not needed gets no record at
                // all: success with handle 0.
                return RETVAL(RETVAL_SUCCESS);
            }
            key.KernelHandle = m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_GEOMETRY_SHADER];
            key.URBEntryCount = in.URBAllocation(GEN4_URB_UNIT_GS, GEN4_URB_ALLOCATION_ENTRIES);
            key.URBEntryAllocationSize =
                in.URBAllocation(GEN4_URB_UNIT_GS, GEN4_URB_ALLOCATION_ENTRY_SIZE);
            SetConstantBufferRegion(GEN4_CONSTANT_BUFFER_GEOMETRY_SHADER, key);
            // The same m_ThreadCounts entry sizes the scratch block below, so the record's thread
            // count agrees with the number of slices in the block.
            key.ThreadCount = m_ThreadCounts[GEN4_FIXED_FUNCTION_UNIT_GS];
            // This flag also bears on the thread count: with a setup kernel present
            // GetScratchSpaceSize does not apply the scratch budget, and the count stays at the
            // URB maximum.
            key.SetupKernelFlag = in.Context->Gen4.SetupKernelPresent;
            key.PixelPath = in.PixelPath ? 1 : 0;
            RETVAL r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_GS,
                                           GeometryShaderKernelProgram(), &key.ScratchSpaceHandle);
            if (Succeeded(r))
            {
                key.SamplerArrayHandle = SamplerArrayOf<3>(in.PreviousHandle);
                r = LookUpInto(&key.SamplerArrayHandle, [this](unsigned int& h)
                               { return GetSamplerArrayState(SHADER_TYPE_GEOMETRY, h); });
            }
            key.DescriptorDW4 = in.StateProcessor->GetGeometryShaderStateDescriptorData(4);
            return r;
        },
        [](G4HDL::S3DStateContext& hw, const void* record)
        { CopyURBFields(record, hw.GeometryShaderUnit.DW[4], kSharedUnitURBFields); });
}

// ----- clipper -----

RETVAL CGen4StateProcessorCache::GetClipperUnitState(unsigned int& handle)
{
    return FindOrCreateUnitState<4>(
        kClipperUnitStateBit, INDIRECT_STATE_DIRTY_CLIPPER, handle,
        [this](SGen4ClipperUnitStateCacheKey& key)
        {
            if (key.KernelHandle == 0)
            {
                return RETVAL(RETVAL_SUCCESS);
            }
            RETVAL r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_CLIP, ClipperKernelProgram(),
                                           &key.ScratchSpaceHandle);
            if (Succeeded(r))
            {
                // The clipper has a viewport array where the shader stages have samplers. It is
                // refreshed only with a kernel, matching the build step, which looks it up under
                // the same condition.
                r = LookUpInto(&key.ViewportArrayHandle,
                               [this](unsigned int& h) { return GetClipperViewportArrayState(h); });
            }
            return r;
        },
        [this](const SUnitStateInputs& in, SGen4ClipperUnitStateCacheKey& key, bool& useRecord)
        {
            const bool on = in.UnitFlag(GEN4_UNIT_ENABLE_CLIP_NEEDED);
            const SGen4ApiState& gen4 = in.Context->Gen4;
            RETVAL r = RETVAL_SUCCESS;
            if (on)
            {
                key.KernelHandle = m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_CLIPPER];
                SetConstantBufferRegion(GEN4_CONSTANT_BUFFER_CLIPPER, key);
                key.ThreadCount = m_ThreadCounts[GEN4_FIXED_FUNCTION_UNIT_CLIP];
                key.SetupKernelFlag = gen4.SetupKernelPresent;
                key.ClipperStatisticsFlag = in.StatisticsFlag(kStatisticsClipperBit);
                key.GeometryOutputStatisticsFlag = in.StatisticsFlag(kStatisticsGeometryOutputBit);
                r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_CLIP, ClipperKernelProgram(),
                                        &key.ScratchSpaceHandle);
                if (Succeeded(r))
                {
                    key.ViewportArrayHandle = ViewportArrayOf<4>(in.PreviousHandle);
                    r = LookUpInto(&key.ViewportArrayHandle, [this](unsigned int& h)
                                   { return GetClipperViewportArrayState(h); });
                }
            }
            // Filled outside the branch above because a clipper without a program can still get a
            // record, when the pixel path is off and there is no setup kernel.
            key.URBEntryCount = in.URBAllocation(GEN4_URB_UNIT_CLIP, GEN4_URB_ALLOCATION_ENTRIES);
            key.URBEntryAllocationSize =
                in.URBAllocation(GEN4_URB_UNIT_CLIP, GEN4_URB_ALLOCATION_ENTRY_SIZE);
            const CGen4PrivateStateProcessor* sp = in.StateProcessor;
            key.DescriptorDW4 = sp->GetClipperStateDescriptorData(4);
            key.DescriptorDW5 = sp->GetClipperStateDescriptorData(5);
            key.DescriptorDW7 = sp->GetClipperStateDescriptorData(7);
            key.DescriptorDW8 = sp->GetClipperStateDescriptorData(8);
            key.DescriptorDW9 = sp->GetClipperStateDescriptorData(9);
            key.DescriptorDW10 = sp->GetClipperStateDescriptorData(10);
            // Without its program the clipper passes everything through when the pixel path
            // rasterizes; a setup kernel does the clipper's work.
            if ((!on && in.PixelPath) || gen4.SetupKernelPresent != 0)
            {
                // With no setup kernel, a clipper that is on gets a record, and one that is off
                // gets it only while W is false. With a setup kernel there is none either way. The
                // result of the lookups above is still returned, so their failure is not lost.
                useRecord = false;
                return r;
            }
            if (!Succeeded(r))
            {
                // The working key outlives this call; clearing it keeps the handles of a failed
                // build out of it.
                std::memset(static_cast<void*>(&key), 0, sizeof(key));
            }
            return r;
        },
        [](G4HDL::S3DStateContext& hw, const void* record)
        { CopyURBFields(record, hw.ClipperUnit.DW[4], kSharedUnitURBFields); });
}

// ----- strips and fans -----

RETVAL CGen4StateProcessorCache::GetStripsFansUnitState(unsigned int& handle)
{
    return FindOrCreateUnitState<5>(
        kStripsFansUnitStateBit, INDIRECT_STATE_DIRTY_STRIPS_FANS, handle,
        [this](SGen4StripsFansUnitStateCacheKey& key)
        {
            RETVAL r = RETVAL_SUCCESS;
            // Only the scratch block depends on the kernel here. The viewport array is refreshed
            // even without one, because the build step looks it up in both cases.
            if (key.KernelHandle != 0)
            {
                r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_SF, SetupKernelProgram(),
                                        &key.ScratchSpaceHandle);
            }
            if (Succeeded(r))
            {
                r = LookUpInto(&key.ViewportArrayHandle, [this](unsigned int& h)
                               { return GetStripsFansViewportArrayState(h); });
            }
            return r;
        },
        [this](const SUnitStateInputs& in, SGen4StripsFansUnitStateCacheKey& key, bool&)
        {
            const SGen4ApiState& gen4 = in.Context->Gen4;
            RETVAL r = RETVAL_SUCCESS;
            // Either condition brings in the setup program. Without both, the kernel, URB, thread
            // and statistics fields stay 0, and the record rests on the viewport array and the
            // descriptor words.
            if (in.UnitFlag(GEN4_UNIT_ENABLE_SF_NEEDED) || gen4.SetupKernelPresent != 0)
            {
                key.KernelHandle = m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_SETUP];
                key.URBEntryCount = in.URBAllocation(GEN4_URB_UNIT_SF, GEN4_URB_ALLOCATION_ENTRIES);
                key.URBEntryAllocationSize =
                    in.URBAllocation(GEN4_URB_UNIT_SF, GEN4_URB_ALLOCATION_ENTRY_SIZE);
                SetConstantBufferRegion(GEN4_CONSTANT_BUFFER_SETUP, key);
                key.VertexURBEntryReadOffset = StripsFansReadOffset(in);
                key.ThreadCount = m_ThreadCounts[GEN4_FIXED_FUNCTION_UNIT_SF];
                key.StatisticsFlag = in.StatisticsFlag(kStatisticsClipperBit);
                key.SetupKernelFlag = gen4.SetupKernelPresent;
                r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_SF, SetupKernelProgram(),
                                        &key.ScratchSpaceHandle);
            }
            if (Succeeded(r))
            {
                key.ViewportArrayHandle = ViewportArrayOf<5>(in.PreviousHandle);
                r = LookUpInto(&key.ViewportArrayHandle, [this](unsigned int& h)
                               { return GetStripsFansViewportArrayState(h); });
            }
            const CGen4PrivateStateProcessor* sp = in.StateProcessor;
            key.DescriptorDW4 = sp->GetStripsFansStateDescriptorData(4);
            key.DescriptorDW5 = sp->GetStripsFansStateDescriptorData(5);
            key.DescriptorDW6 = sp->GetStripsFansStateDescriptorData(6);
            key.DescriptorDW7 = sp->GetStripsFansStateDescriptorData(7);
            return r;
        },
        [](G4HDL::S3DStateContext& hw, const void* record)
        { CopyURBFields(record, hw.StripsFansUnit.DW[4], kStripsFansURBFields); });
}

// Chooses where the unit starts reading the vertex URB entry. On family 7, with a vertex or
// geometry shader in use and the pixel pipe needed, the offset is 2. If the pixel pipe is not
// needed, or on another family, it is m_SetupReadOffset.
unsigned int CGen4StateProcessorCache::StripsFansReadOffset(const SUnitStateInputs& in) const
{
    const CContext* owner = in.StateProcessor->Context();
    // Without an owning context the family counts as 0, which does not match 7, so the offset
    // falls back to m_SetupReadOffset.
    const unsigned int family = owner != nullptr ? owner->Platform().CoreFamily : 0;
    if (family == kFamilyWithLongVertexHeader &&
        (in.UnitFlag(GEN4_UNIT_ENABLE_VS_BOUND) || in.UnitFlag(GEN4_UNIT_ENABLE_GS_NEEDED)) &&
        in.UnitFlag(GEN4_UNIT_ENABLE_PIXEL_PIPE_NEEDED))
    {
        return kLongVertexHeaderReadOffset;
    }
    return m_SetupReadOffset;
}

// ----- windower -----

RETVAL CGen4StateProcessorCache::GetWindowerUnitState(unsigned int& handle)
{
    return FindOrCreateUnitState<6>(
        kWindowerUnitStateBit, INDIRECT_STATE_DIRTY_WINDOWER, handle,
        [this](SGen4WindowerUnitStateCacheKey& key)
        {
            if (key.KernelHandle == 0)
            {
                return RETVAL(RETVAL_SUCCESS);
            }
            RETVAL r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_WM, PixelShaderKernelProgram(),
                                           &key.ScratchSpaceHandle);
            if (Succeeded(r))
            {
                r = LookUpInto(&key.SamplerArrayHandle, [this](unsigned int& h)
                               { return GetSamplerArrayState(SHADER_TYPE_PIXEL, h); });
            }
            return r;
        },
        [this](const SUnitStateInputs& in, SGen4WindowerUnitStateCacheKey& key, bool&)
        {
            const SGen4StateProcessorContext& c = *in.Context;
            const bool on = in.UnitFlag(GEN4_UNIT_ENABLE_WM_BOUND);
            // Stays null while the unit is off; FillWindowerFlags relies on that to tell a
            // windower without a shader.
            const CPixelShader* shader =
                on ? in.StateProcessor->GetPixelShader(c.Public.shaders[SHADER_TYPE_PIXEL])
                   : nullptr;
            RETVAL r = RETVAL_SUCCESS;
            if (on)
            {
                key.KernelHandle = m_CurrentKernelProgramHandles[GEN4_KERNEL_PROGRAM_PIXEL_SHADER];
                SetConstantBufferRegion(GEN4_CONSTANT_BUFFER_PIXEL_SHADER, key);
                key.ThreadCount = m_ThreadCounts[GEN4_FIXED_FUNCTION_UNIT_WM];
                r = GetUnitScratchSpace(GEN4_FIXED_FUNCTION_UNIT_WM, PixelShaderKernelProgram(),
                                        &key.ScratchSpaceHandle);
                if (Succeeded(r))
                {
                    key.SamplerArrayHandle = SamplerArrayOf<6>(in.PreviousHandle);
                    r = LookUpInto(&key.SamplerArrayHandle, [this](unsigned int& h)
                                   { return GetSamplerArrayState(SHADER_TYPE_PIXEL, h); });
                }
            }
            // Filled whether or not a shader is bound: the windower gets a record in both cases,
            // for instance for a depth test or a depth resolve without a shader.
            const CGen4PrivateStateProcessor* sp = in.StateProcessor;
            key.DescriptorDW4 = sp->GetWindowerStateDescriptorData(4);
            key.DescriptorDW5 = sp->GetWindowerStateDescriptorData(5);
            key.DescriptorDW6 = sp->GetWindowerStateDescriptorData(6);
            key.DescriptorDW7 = sp->GetWindowerStateDescriptorData(7);
            FillWindowerFlags(in, shader, key);
            key.StatisticsFlag = in.StatisticsFlag(kStatisticsWindowerBit);
            key.DepthBufferResolveEnable = c.Tail.DepthBufferResolveEnable;
            key.DepthBufferResolveType = c.Tail.DepthBufferResolveType;
            return r;
        },
        [](G4HDL::S3DStateContext&, const void*) {});
}

// Derives two key flags: whether pixels can be killed and whether pixel threads must be dispatched
// at all. Threads are needed for colour output or a possible kill; failing both, the depth and
// stencil state decides through the IZ table.
void CGen4StateProcessorCache::FillWindowerFlags(const SUnitStateInputs& in,
                                                 const CPixelShader* shader,
                                                 SGen4WindowerUnitStateCacheKey& key) const
{
    // These fields are single bytes, which have no alignment to violate, so a reference into the
    // packed key works here, unlike for the handle fields that LookUpInto copies.
    uint8_t& killsPixel = key.KillsPixel;
    uint8_t& threadDispatch = key.ThreadDispatch;
    const SGen4ApiState& gen4 = in.Context->Gen4;
    const bool alphaTest = gen4.AlphaTestEnable != 0;
    // The render targets count only if something uses the shader's colour: the alpha test or a
    // colour write. With both off the number is 0, even for a shader with four targets.
    const unsigned int targets = shader != nullptr && (alphaTest || gen4.ColorWriteEnable != 0)
                                     ? shader->GetRenderTargetCount()
                                     : 0;
    const bool secondSource = in.StateProcessor->GetDualSourceBlendingEnabled();
    // Without a pixel shader the windower is off: nothing but the chroma key kills.
    const bool alphaKills = shader != nullptr && alphaTest && (secondSource || targets > 1);
    const bool shaderKills = shader != nullptr && KillsPixel(shader);
    const bool chromaKeyKills = gen4.ChromaKeyKill != 0;
    // The || binds tighter than the ?:, so with a shader this is 1 if the shader or the alpha test
    // kills, and otherwise the chroma key value as it is. Without a shader it is 0, although the
    // chroma key still requests dispatch below.
    killsPixel = shader == nullptr ? 0 : shaderKills || alphaKills ? 1 : gen4.ChromaKeyKill;

    if (targets != 0 || shaderKills || alphaKills || chromaKeyKills)
    {
        threadDispatch = 1;
        return;
    }
    const CGen4PrivateStateProcessor* sp = in.StateProcessor;
    threadDispatch = 0;
    // Nothing is output or killed at this point. If neither depth nor stencil is written either, a
    // pixel thread would have no effect and dispatch stays 0.
    if (sp->GetDepthBufferWriteEnable() || sp->GetStencilBufferWriteEnable())
    {
        const bool computesDepth = shader != nullptr && ComputesDepth(shader);
        // One bit per condition. Early depth test, depth test and depth write give 64 + 8 + 4 =
        // 76; a shader that also computes depth makes it 78. Bit 0 is not set by any term, so the
        // index is even.
        const unsigned int index =
            (gen4.EarlyDepthTestEnable != 0 ? 64u : 0u) | (gen4.StencilTestEnable != 0 ? 32u : 0u) |
            (sp->GetStencilBufferWriteEnable() ? 16u : 0u) | (gen4.DepthTestEnable != 0 ? 8u : 0u) |
            (sp->GetDepthBufferWriteEnable() ? 4u : 0u) | (computesDepth ? 2u : 0u);
        // The table's mode is reduced to yes or no: a nonzero mode means that pixel threads are
        // needed.
        threadDispatch = G4HDL::GetIZTableIzMode(sp->IzTable(), index) != 0 ? 1 : 0;
    }
}

// ----- colour calculator -----

RETVAL CGen4StateProcessorCache::GetColorCalculatorUnitState(unsigned int& handle)
{
    return FindOrCreateUnitState<7>(
        kColorCalculatorUnitStateBit, INDIRECT_STATE_DIRTY_COLOR_CALCULATOR, handle,
        [this](SGen4ColorCalculatorUnitStateCacheKey& key)
        {
            // This unit has no kernel, so there is no scratch block or sampler array to refresh
            // and no kernel handle to test first.
            return LookUpInto(&key.ViewportArrayHandle, [this](unsigned int& h)
                              { return GetColorCalculatorViewportArrayState(h); });
        },
        [this](const SUnitStateInputs& in, SGen4ColorCalculatorUnitStateCacheKey& key, bool&)
        {
            key.ViewportArrayHandle = ViewportArrayOf<7>(in.PreviousHandle);
            const RETVAL r = LookUpInto(&key.ViewportArrayHandle, [this](unsigned int& h)
                                        { return GetColorCalculatorViewportArrayState(h); });
            // Most words come straight from the hardware image, DW5 from the state processor. DW4
            // is not copied; the key names the viewport array by its handle instead.
            const uint32_t* cc = in.Context->Hardware.ColorCalculatorUnit.DW;
            key.DescriptorDW0 = cc[0];
            key.DescriptorDW1 = cc[1];
            key.DescriptorDW2 = cc[2];
            key.DescriptorDW3 = cc[3];
            key.DescriptorDW5 = in.StateProcessor->GetColorCalculatorStateDescriptorData(5);
            key.DescriptorDW6 = cc[6];
            key.DescriptorDW7 = cc[7];
            // This is the form without a mode bit: statistics enabled and W are enough.
            key.StatisticsFlag = in.StatisticsFlag();
            return r;
        },
        [](G4HDL::S3DStateContext&, const void*) {});
}

template <class UnitKey>
void CGen4StateProcessorCache::SetConstantBufferRegion(GEN4_CONSTANT_BUFFER_STAGE stage,
                                                       UnitKey& key) const
{
    const SGen4ConstantBufferRegion region = GetConstantBufferRegion(stage);
    key.ConstantBufferLength = region.Length;
    // The start of an empty region means nothing, so it is set to 0. Regions of length 0 starting
    // at 12 and at 20 thus give the same key and share a record, while length 3 at 12 keeps its
    // start.
    key.ConstantBufferStart = region.Length != 0 ? region.Start : 0;
}

} // namespace GHAL3D
