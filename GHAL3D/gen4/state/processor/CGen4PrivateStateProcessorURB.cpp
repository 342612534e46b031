// CGen4PrivateStateProcessorURB.cpp: the URB partition of the Gen4 state processors: what the
// fit reads of the current pipeline, the URB-fence image and the per-unit allocation records.
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/gen4/state/processor/SGen4URBPartition.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShader.h"

namespace GHAL3D
{
namespace
{
// Bind-pipeline dirty flags of the unit records that take their URB fields from the
// allocation records, and of the constants of the five units that read them.
constexpr unsigned int kBindVertexShaderUnit = 32;            // 4:0x01
// The number is a bit index into the 64-bit bind flags, byte times 8 plus bit: 4:0x08 is 4 * 8 + 3
// = 35. The setters shift a 64-bit one by it, since a 32-bit shift could not reach these bits.
constexpr unsigned int kBindGeometryShaderUnit = 35;          // 4:0x08
constexpr unsigned int kBindClipperUnit = 38;                 // 4:0x40
constexpr unsigned int kBindStripsFansUnit = 41;              // 5:0x02
// Already a mask, unlike the bit indexes above: 0x3E shifted by 48 sets bits 49 to 53, one for
// each of the five units, so it is passed on without another shift.
constexpr uint64_t kBindUnitConstants = uint64_t(0x3E) << 48; // 6:0x3E

// URB-fence image: the reallocation requests in DW0 from bit 8, one per fence in the order
// below; DW1 and DW2 hold three 10-bit fence fields each.
constexpr unsigned int kReallocationShift = 8;
// Bits 8 to 13 of DW0, six requests for the six fences. A new entry in FENCE needs this mask
// widened with it.
constexpr uint32_t kReallocationMask = 0x3Fu << kReallocationShift;
// Ten bits hold a fence up to row 1023; WriteURBFenceRegions refuses anything larger.
constexpr unsigned int kFenceBits = 10;
// Kept apart from the common width because WriteURBFenceRegions takes the width of the CS field as
// an argument, while the other five fields use kFenceBits.
constexpr unsigned int kCSFenceBits = 10;

// The order is shared by three things that must change together: the rows of kFenceFields, the
// local fence array of WriteURBFenceRegions, and the request bits in DW0, where fence f uses bit 8
// + f.
enum FENCE : unsigned int
{
    FENCE_VS,
    FENCE_GS,
    FENCE_CLIP,
    FENCE_SF,
    FENCE_VERTEX_FETCH,
    FENCE_CS,
    FENCE_COUNT,
};
// Dword and low bit of each fence; the URB unit whose region the fence closes (the vertex
// fetcher keeps no region of its own).
struct SFenceField
{
    unsigned int Dword;
    unsigned int Shift;
    int Unit;
};
// Indexed by FENCE. The shifts 0, 10 and 20 pack three fields into each dword, so no fence
// overlaps its neighbour. The -1 of the vertex-fetch row tells the write loop that there is no
// region size to compare.
constexpr SFenceField kFenceFields[FENCE_COUNT] = {
    {1, 0, GEN4_URB_UNIT_VS},
    {1, 10, GEN4_URB_UNIT_GS},
    {1, 20, GEN4_URB_UNIT_CLIP},
    {2, 0, GEN4_URB_UNIT_SF},
    {2, 10, -1},
    {2, 20, GEN4_URB_UNIT_CS},
};

uint32_t FieldMask(unsigned int bits)
{
    // A shift by the full width of a 32-bit value is undefined in C++, so 32 bits and more are
    // answered apart. For 10 bits the result is 1024 - 1 = 1023.
    return bits >= 32 ? ~0u : (1u << bits) - 1;
}

unsigned int Clamp(unsigned int value, unsigned int low, unsigned int high)
{
    // Both bounds are inclusive. A range of 0 to 0 turns every value into 0, which is how units
    // without a thread count get a fixed zero.
    return value < low ? low : (value > high ? high : value);
}

// The allocation records without a thread count.
constexpr SGen4URBAllocationRange kNoThreads = {0, 0};
} // namespace

bool CGen4PrivateStateProcessor::IsGeometryShaderBound(
    const SGen4StateProcessorContext& context) const
{
    // The tables name no object for 0 and 0xFFFFFFFF.
    return GetGeometryShader(context.Public.shaders[SHADER_TYPE_GEOMETRY]) != nullptr;
}

bool CGen4PrivateStateProcessor::IsStreamOutputBound(
    const SGen4StateProcessorContext& context) const
{
    // This answer steers three things: the partition request, the thread range of the geometry
    // shader's allocation record, and whether a draw makes its SVBI buffers active.
    return GetStreamOutput(context.Public.streamOutput) != nullptr;
}

// Gathers a request from the cached kernels and the current context, lets FitURBPartition divide
// the URB, then stores the result as fences and as per-unit records. The fences go first because
// they can still be refused: the allocation records are touched only once the fence image has been
// accepted. A missing context or a failed fit gives RETVAL_UNSUPPORTED, refused fences give
// RETVAL_FAILED.
RETVAL CGen4PrivateStateProcessor::SetUnifiedReturnBufferState()
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    const CStateProcessorCache* cache = StateProcessorCache();
    // GEN4_URB_UNIT_CS serves as the array length, so the units that can run a kernel must be
    // numbered below it. An entry left null means no kernel, and its request fields keep what
    // SGen4URBPartitionRequest starts with.
    const CGen4KernelProgram* kernels[GEN4_URB_UNIT_CS] = {};
    const CGen4KernelProgram* pixel = nullptr;
    if (cache != nullptr)
    {
        kernels[GEN4_URB_UNIT_VS] = cache->VertexShaderKernelProgram();
        kernels[GEN4_URB_UNIT_GS] = cache->GeometryShaderKernelProgram();
        kernels[GEN4_URB_UNIT_CLIP] = cache->ClipperKernelProgram();
        // The setup program reports its constant read length through the base getter too.
        kernels[GEN4_URB_UNIT_SF] = cache->SetupKernelProgram();
        // The pixel shader stays out of the array because it has no URB unit here; only its
        // constant read length enters the request.
        pixel = cache->PixelShaderKernelProgram();
    }

    SGen4URBPartitionRequest request;
    // Summed in 64 bits so that adding several 32-bit lengths cannot wrap before the saturation
    // below.
    uint64_t constants = pixel != nullptr ? pixel->GetConstantURBEntryReadLength() : 0;
    for (unsigned int u = 0; u < GEN4_URB_UNIT_CS; ++u)
    {
        if (const CGen4KernelProgram* kernel = kernels[u])
        {
            request.HasKernel[u] = true;
            request.KernelAllocationSize[u] = kernel->GetURBAllocationSize();
            constants += kernel->GetConstantURBEntryReadLength();
        }
    }
    // The sum is held within the upper bound anyway; saturate rather than wrap.
    request.ConstantReadLengthSum =
        constants > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(constants);
    request.ConstantBufferSizeLowerBound = context->Gen4.ConstantBufferSizeLowerBound;
    request.ConstantBufferSizeUpperBound = context->Gen4.ConstantBufferSizeUpperBound;
    // The size comes from the bound vertex elements, not from a kernel, so a change of input
    // layout can change the partition even when all the shaders stay the same.
    request.VertexFetchOutputSize = GetVertexElementVertexSize(context->Public);
    request.ApiTopology = context->Public.primitiveTopology;
    request.ClipperTopology = GetClipperPrimitiveTopology();
    request.FrontfaceFillMode = context->Public.frontfaceFillMode;
    request.BackfaceFillMode = context->Public.backfaceFillMode;
    request.StreamOutputBound = IsStreamOutputBound(*context);
    // Only the family-7 setters ever set the depth-buffer resolve enable.
    request.PixelWork = GetPixelShader(context->Public.shaders[SHADER_TYPE_PIXEL]) != nullptr ||
                        context->Gen4.DepthTestEnable != 0 ||
                        context->Gen4.StencilTestEnable != 0 ||
                        context->Tail.DepthBufferResolveEnable != 0;

    SGen4URBPartition partition;
    // Nothing in the context has been changed up to here, so a failed fit leaves the earlier
    // partition in place.
    if (!Succeeded(FitURBPartition(m_HwCaps, request, partition)))
    {
        return RETVAL_UNSUPPORTED;
    }
    const SGen4URBUnitPartition* unit = partition.Unit;
    // The arguments start with CS, but in the URB its region lies last: the fences are stacked as
    // VS, GS, CLIP, SF and then CS.
    if (!Succeeded(SetURBFenceRegions(unit[GEN4_URB_UNIT_CS].Rows, unit[GEN4_URB_UNIT_VS].Rows,
                                      unit[GEN4_URB_UNIT_GS].Rows, unit[GEN4_URB_UNIT_CLIP].Rows,
                                      unit[GEN4_URB_UNIT_SF].Rows)))
    {
        return RETVAL_FAILED;
    }
    // Only the geometry shader and the clipper hand on a thread count; the records of the other
    // three units store 0 for it.
    SetCommandStreamerURBAllocationInfo(unit[GEN4_URB_UNIT_CS].Entries,
                                        unit[GEN4_URB_UNIT_CS].EntrySize);
    SetVertexShaderURBAllocationInfo(unit[GEN4_URB_UNIT_VS].Entries,
                                     unit[GEN4_URB_UNIT_VS].EntrySize);
    SetGeometryShaderURBAllocationInfo(unit[GEN4_URB_UNIT_GS].Entries,
                                       unit[GEN4_URB_UNIT_GS].EntrySize,
                                       unit[GEN4_URB_UNIT_GS].Threads);
    SetClipperURBAllocationInfo(unit[GEN4_URB_UNIT_CLIP].Entries,
                                unit[GEN4_URB_UNIT_CLIP].EntrySize,
                                unit[GEN4_URB_UNIT_CLIP].Threads);
    SetStripsFansURBAllocationInfo(unit[GEN4_URB_UNIT_SF].Entries,
                                   unit[GEN4_URB_UNIT_SF].EntrySize);
    return RETVAL_SUCCESS;
}

RETVAL CGen4PrivateStateProcessor::SetURBFenceRegions(unsigned int cs, unsigned int vs,
                                                      unsigned int gs, unsigned int clip,
                                                      unsigned int sf)
{
    return WriteURBFenceRegions(cs, vs, gs, clip, sf, kCSFenceBits);
}

// Turns region sizes in rows into end positions by a running sum. With vs 64, gs 16, clip 10, sf
// 16 and cs 4 the fences are 64, 80, 90, 106, 106 for the vertex fetcher, and 110. All checks come
// before the first write, so a refused partition leaves the recorded rows and the image as they
// were.
RETVAL CGen4PrivateStateProcessor::WriteURBFenceRegions(unsigned int cs, unsigned int vs,
                                                        unsigned int gs, unsigned int clip,
                                                        unsigned int sf, unsigned int csFenceBits)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    const uint32_t rowSize = m_HwCaps.GetWord(G4HDL::HWCAPS_URB_ROW_SIZE);
    // The row size is the divisor of the next step, so a zero capability word has to be turned
    // away first.
    if (context == nullptr || rowSize == 0)
    {
        return RETVAL_FAILED;
    }
    // Integer division: a last, incomplete row does not count as usable.
    const uint64_t totalRows = m_HwCaps.GetWord(G4HDL::HWCAPS_URB_SIZE) / rowSize;
    // 64-bit sums of 32-bit sizes cannot wrap, so an oversized request is still seen as too large
    // by the checks below.
    uint64_t fences[FENCE_COUNT];
    fences[FENCE_VS] = vs;
    fences[FENCE_GS] = fences[FENCE_VS] + gs;
    fences[FENCE_CLIP] = fences[FENCE_GS] + clip;
    fences[FENCE_SF] = fences[FENCE_CLIP] + sf;
    // Equal to the SF fence, which gives the vertex fetcher an empty region and lets CS start
    // right after SF.
    fences[FENCE_VERTEX_FETCH] = fences[FENCE_SF];
    fences[FENCE_CS] = fences[FENCE_SF] + cs;
    // The CS fence is the largest of the running sums, so this one comparison bounds all the
    // regions. A partition that fills the URB exactly is accepted.
    if (fences[FENCE_CS] > totalRows)
    {
        return RETVAL_FAILED;
    }
    // A fence its field cannot hold would end the region somewhere else.
    for (unsigned int f = 0; f < FENCE_COUNT; ++f)
    {
        if (fences[f] > FieldMask(f == FENCE_CS ? csFenceBits : kFenceBits))
        {
            return RETVAL_FAILED;
        }
    }

    SGen4ApiState& api = context->Gen4;
    // Recorded before the loop below, which compares these rows with those of the last sent
    // context.
    api.URBRegionRows[GEN4_URB_UNIT_VS] = vs;
    api.URBRegionRows[GEN4_URB_UNIT_GS] = gs;
    api.URBRegionRows[GEN4_URB_UNIT_CLIP] = clip;
    api.URBRegionRows[GEN4_URB_UNIT_SF] = sf;
    api.URBRegionRows[GEN4_URB_UNIT_CS] = cs;
    uint32_t* image = context->Hardware.URBFence.DW;
    // The requests of an earlier call are dropped here and worked out afresh for each fence; the
    // remaining bits of DW0 are kept.
    image[0] &= ~kReallocationMask;

    const SGen4StateProcessorContext* lastSent = LastSentSWStateContext();
    for (unsigned int f = 0; f < FENCE_COUNT; ++f)
    {
        const SFenceField& field = kFenceFields[f];
        const uint32_t mask = FieldMask(f == FENCE_CS ? csFenceBits : kFenceBits) << field.Shift;
        const uint32_t value = static_cast<uint32_t>(fences[f]) << field.Shift;
        const uint32_t current = image[field.Dword] & mask;
        // The request is raised for any of three reasons: the fence moves now, the image already
        // differs from what was last sent, or the region behind the fence changed its size.
        // Without a last sent context only the first one applies.
        bool write = value != current;
        if (lastSent != nullptr)
        {
            // Keeps a change alive that was stored but not sent. If 64 was sent, an earlier call
            // stored 80 and this call asks for 80 again, the value equals the image, yet the
            // request cleared above must be raised again.
            write = write || current != (lastSent->Hardware.URBFence.DW[field.Dword] & mask);
            // A fence can stay put while its region changes. If VS goes from 64 to 60 rows and GS
            // from 16 to 20, the GS fence remains at 80, but GS now starts at row 60 and needs its
            // request.
            write = write || (field.Unit >= 0 && api.URBRegionRows[field.Unit] !=
                                                     lastSent->Gen4.URBRegionRows[field.Unit]);
        }
        if (write)
        {
            image[field.Dword] = (image[field.Dword] & ~mask) | value;
            // The request bit follows the fence index, so VS sets bit 8 and CS sets bit 13. It is
            // set even when the field itself is rewritten with the same value.
            image[0] |= 1u << (kReallocationShift + f);
            context->SetDirectStateDirty(DIRECT_STATE_DIRTY_URB_FENCE);
        }
    }
    return RETVAL_SUCCESS;
}

// The size of the CS entries concerns all five units that read constants, so a change marks the
// constants of all of them instead of a single unit record.
void CGen4PrivateStateProcessor::SetCommandStreamerURBAllocationInfo(unsigned int entries,
                                                                     unsigned int size)
{
    StoreURBAllocation(
        GEN4_URB_UNIT_CS, {entries, size, 0},
        {Range(G4HDL::HWCAPS_MIN_CS_URB_ENTRIES, G4HDL::HWCAPS_MAX_CS_URB_ENTRIES),
         Range(G4HDL::HWCAPS_MIN_CS_URB_ENTRY_SIZE, G4HDL::HWCAPS_MAX_CS_URB_ENTRY_SIZE),
         kNoThreads},
        kBindUnitConstants);
}

void CGen4PrivateStateProcessor::SetVertexShaderURBAllocationInfo(unsigned int entries,
                                                                  unsigned int size)
{
    // The permitted entry counts are a run of consecutive capability words; the first and the last
    // of them serve as bounds, which relies on the choices being in rising order.
    const unsigned int count = G4HDL::VSURBEntryChoiceCount(m_HwCaps);
    // With no choices, count - 1 would wrap to a huge word index; 0 makes both bounds read the
    // first word instead.
    const unsigned int last = count == 0 ? 0 : count - 1;
    StoreURBAllocation(
        GEN4_URB_UNIT_VS, {entries, size, 0},
        {Range(G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES, G4HDL::HWCAPS_VS_URB_ENTRY_CHOICES + last),
         Range(G4HDL::HWCAPS_MIN_VS_URB_ENTRY_SIZE, G4HDL::HWCAPS_MAX_VS_URB_ENTRY_SIZE),
         kNoThreads},
        uint64_t(1) << kBindVertexShaderUnit);
}

void CGen4PrivateStateProcessor::SetGeometryShaderURBAllocationInfo(unsigned int entries,
                                                                    unsigned int size,
                                                                    unsigned int threads)
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    // The thread limits differ while stream output is bound, so the binding has to be current
    // before this call. Without a context the choice has no effect, as StoreURBAllocation then
    // returns at once.
    const bool streamOutput = context != nullptr && IsStreamOutputBound(*context);
    StoreURBAllocation(
        GEN4_URB_UNIT_GS, {entries, size, threads},
        {Range(G4HDL::HWCAPS_MIN_GS_URB_ENTRIES, G4HDL::HWCAPS_MAX_GS_URB_ENTRIES),
         Range(G4HDL::HWCAPS_MIN_GS_URB_ENTRY_SIZE, G4HDL::HWCAPS_MAX_GS_URB_ENTRY_SIZE),
         streamOutput ? Range(G4HDL::HWCAPS_MIN_GS_STREAM_OUTPUT_THREADS,
                              G4HDL::HWCAPS_MAX_GS_STREAM_OUTPUT_THREADS)
                      : Range(G4HDL::HWCAPS_MIN_GS_THREADS, G4HDL::HWCAPS_MAX_GS_THREADS)},
        uint64_t(1) << kBindGeometryShaderUnit);
}

void CGen4PrivateStateProcessor::SetClipperURBAllocationInfo(unsigned int entries,
                                                             unsigned int size,
                                                             unsigned int threads)
{
    StoreURBAllocation(
        GEN4_URB_UNIT_CLIP, {entries, size, threads},
        {Range(G4HDL::HWCAPS_MIN_CLIP_URB_ENTRIES, G4HDL::HWCAPS_MAX_CLIP_URB_ENTRIES),
         Range(G4HDL::HWCAPS_MIN_CLIP_URB_ENTRY_SIZE, G4HDL::HWCAPS_MAX_CLIP_URB_ENTRY_SIZE),
         Range(G4HDL::HWCAPS_MIN_CLIP_THREADS, G4HDL::HWCAPS_MAX_CLIP_THREADS)},
        uint64_t(1) << kBindClipperUnit);
}

void CGen4PrivateStateProcessor::SetStripsFansURBAllocationInfo(unsigned int entries,
                                                                unsigned int size)
{
    StoreURBAllocation(
        GEN4_URB_UNIT_SF, {entries, size, 0},
        {Range(G4HDL::HWCAPS_MIN_SF_URB_ENTRIES, G4HDL::HWCAPS_MAX_SF_URB_ENTRIES),
         Range(G4HDL::HWCAPS_MIN_SF_URB_ENTRY_SIZE, G4HDL::HWCAPS_MAX_SF_URB_ENTRY_SIZE),
         kNoThreads},
        uint64_t(1) << kBindStripsFansUnit);
}

SGen4URBAllocationRange CGen4PrivateStateProcessor::Range(unsigned int lowWord,
                                                          unsigned int highWord) const
{
    // The arguments are indexes of capability words, not the limits themselves.
    return {m_HwCaps.GetWord(lowWord), m_HwCaps.GetWord(highWord)};
}

// The values and ranges run in the order entries, entry size, threads. Each value is clamped
// before it is compared, so a request beyond the limit is no change once the limit is stored: with
// a range of 1 to 4 and 4 on record, asking for 6 dirties nothing.
void CGen4PrivateStateProcessor::StoreURBAllocation(
    GEN4_URB_UNIT unit, const unsigned int (&values)[GEN4_URB_ALLOCATION_FIELD_COUNT],
    const SGen4URBAllocationRange (&ranges)[GEN4_URB_ALLOCATION_FIELD_COUNT], uint64_t bindFlags)
{
    SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return;
    }
    // The context block is packed: its fields are reached by name, not through pointers.
    SGen4ApiState& api = context->Gen4;
    bool changed = false;
    for (unsigned int f = 0; f < GEN4_URB_ALLOCATION_FIELD_COUNT; ++f)
    {
        const unsigned int value = Clamp(values[f], ranges[f].Low, ranges[f].High);
        if (api.URBAllocation[unit][f] != value)
        {
            api.URBAllocation[unit][f] = value;
            changed = true;
        }
    }
    if (changed)
    {
        // Added to the flags that are already pending, and only when a stored field really
        // changed, so that an unchanged partition does not cause the unit records to be built
        // again.
        context->Gen4.BindPipelineDirtyFlags = context->Gen4.BindPipelineDirtyFlags | bindFlags;
    }
}
} // namespace GHAL3D
