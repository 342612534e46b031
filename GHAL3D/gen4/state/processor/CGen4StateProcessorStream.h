// CGen4StateProcessorStream.h: GHAL3D::CGen4StateProcessorStream, the state stream of the Gen4
// state processors: the per-draw data that lives in the indirect-state heaps and is written
// again whenever it changes, namely one binding table per unit with the surface-state records
// it points at (surface-state heap) and the constant block the command streamer loads into the
// URB (general-state heap), together with what the kernel driver needs to patch the surface
// addresses of a binding (the slot groups and the relocation records).
//
// Streams. Each of the five surface-state streams (one per unit: VS, GS, CLIP, SF, WM) and the
// general-state stream is a bump allocator over one block of 32,768 bytes that the indirect-
// state memory manager of the state cache places in its heap (kind 1 for surface state, kind 0
// for general state). The allocator works in block offsets and never hands out the block's
// first 64 bytes; every request starts on a 64-byte boundary. A request that does not fit the
// rest of the block moves the stream on to a fresh block and is served there whole, so no
// binding table or constant block ever straddles two blocks:
//   - a binding table or constant block that finds its block full hands the block back
//     (Deallocate; the manager reuses it once the GPU is done with it);
//   - a surface-state record that finds its block full parks it as the stream's pending block
//     (the tables of the same binding may point into it); the stream's next binding table
//     hands the pending block back. A block that fills while another is pending (a second full
//     block within one binding) is left to the manager, which takes it back when it recycles
//     its heap: handing it back here could let this binding's own records be overwritten.
// A block whose placement the manager gave up (lost) is placed again and its allocator starts
// over. A request larger than a fresh block is refused with 2 before any block moves.
//
// Binding tables (GetBindingTablePointers) are rebuilt only for the units whose binding-table
// bit of the bind-pipeline flags is set (bits 55 VS, 56 GS, 57 CLIP, 58 SF, 59 WM); the others
// keep their last table's offset and entry count. A unit that does not run, or whose kernel
// has no binding-table entries, gets offset 0 and count 0. The table comes zero-filled; the
// entry writers put, at the indices the unit's kernel gives, the entries of the system-routine
// surface (when a kernel may raise the system routine), the shader's resources and constant
// buffers, the pixel shader's colour buffers and the geometry shader's stream-output surfaces.
// A stream is in use while its unit has a table; unused streams give their blocks back when a
// heap runs out of blocks.
//
// Slot groups and relocation records exist only under driver model 1. Every surface-state
// record of a surface whose resource the kernel driver must patch is filed under one of seven
// groups (SSHSlots: 0 VS resources, 1 VS constant buffers, 2 GS resources, 3 GS constant
// buffers, 4 PS resources, 5 PS constant buffers, 6 PS colour buffers) and gets a 16-byte
// relocation record (SBindingRelocation: the surface-state offset, then the resource's kernel
// allocation, the patch record the front end keeps for its kernel-driver object). The
// patch-header writer consumes the records group by group in group order, taking each group's
// count, so the lists are kept in step: a surface of a (stage, kind) pair without a group (the
// system-routine surface among them) is neither counted nor given a record; a record is
// appended only for a surface that its group counted and that still awaits its record; and a
// surface that would not find room in the full list is refused with 2, failing the binding,
// before any group counts it. The tables are built unit by unit (VS, GS, CLIP, SF, WM) and
// within a unit resources before constant buffers before colour buffers, so the records stand
// in group order. Both lists are emptied at the start of every GetBindingTablePointers.
//
// The constant block (GetCommandStreamerUnitState) holds, unit after unit (VS, GS, CLIP, SF,
// WM), the constant read length x 32 bytes each unit's kernel reads. A unit whose constants
// changed on fewer than half of its last draws (counted in windows of 100 draws) keeps a
// staged copy and moves it into the block with one write-combining copy; the others are built
// straight into the block.
//
// The stream belongs to a Gen4 private state processor (CGen4PrivateStateProcessor) and
// reaches the memory manager, the kernel programs and the system routine's scratch buffer
// through its state cache. Results: 1; 2 for a request that cannot be served (no Gen4 owner,
// no stream, a kernel index past its table, a surface kind without a slot group, a full
// relocation list); the manager's failures (4, 8, 0x10000, 0x20000, 0) unchanged; 8 when
// Initialize runs out of memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/PatchRecords.h"
#include "GHAL3D/api/CIndirectState.h"
#include "GHAL3D/api/CIndirectStateLinearAllocator.h"
#include "GHAL3D/api/CStateProcessorStream.h"
#include "GHAL3D/gen4/state/processor/Gen4FixedFunctionUnit.h"
#include "GHAL3D/SVector4.h"
#include "GHAL3D/shader/CShader.h"
#include "tSTD/CArray.h"
#include "tSTD/CStream.h"

namespace GHAL3D
{
class CGen4KernelProgram;
class CGen4PrivateStateProcessor;
class CIndirectStateMemoryManager;
class CPixelShader;
class CShaderConstantBufferMap;
class CSurfaceState;
class CStateProcessorCache;
class CStreamOutput;
struct SGen4StateProcessorContext;

// The surface-state streams, one per unit with a binding table.
enum SURFACE_STATE_STREAM_TYPE : unsigned int
{
    SURFACE_STATE_STREAM_TYPE_VS = 0,
    SURFACE_STATE_STREAM_TYPE_GS = 1,
    SURFACE_STATE_STREAM_TYPE_CLIP = 2,
    SURFACE_STATE_STREAM_TYPE_SF = 3,
    SURFACE_STATE_STREAM_TYPE_WM = 4,
};
constexpr unsigned int kSurfaceStateStreamCount = 5;

// The one general-state stream.
enum GENERAL_STATE_STREAM_TYPE : unsigned int
{
    GENERAL_STATE_STREAM_TYPE_0 = 0,
};

// What a filed surface is to its shader.
enum SURFACE_ARRAY_STATE_TYPE : unsigned int
{
    SURFACE_ARRAY_STATE_TYPE_RESOURCE = 0,
    SURFACE_ARRAY_STATE_TYPE_COLOR_BUFFER = 1,
    SURFACE_ARRAY_STATE_TYPE_CONSTANT_BUFFER = 2,
    SURFACE_ARRAY_STATE_TYPE_SYSTEM_INSTRUCTION = 3,
};

class CGen4StateProcessorStream : public CStateProcessorStream
{
public:
    using CSlotArray = tSTD::CArray<SSHSlots, CAllocator>;
    using CDataBuffer = tSTD::CBuffer<CAllocator>;

    static constexpr unsigned int kBlockSize = 32768;
    static constexpr unsigned int kBlockAlignment = 64;
    static constexpr unsigned int kRelocationBufferSize = 24576;
    static constexpr unsigned int kDataAlignment = 32;
    static constexpr unsigned int kConstantRowBytes = 32;
    // Staging bytes per unit: VS, GS, CLIP, SF, WM and a sixth entry without buffer.
    static constexpr unsigned int kConstantUnitCount = 6;
    static constexpr unsigned int kConstantBufferSizes[kConstantUnitCount] = {544, 32,  96,
                                                                              32,  608, 0};
    // Draws after which a unit's constant counters start again.
    static constexpr unsigned int kConstantCounterWindow = 99;

    // The object convention: Initialize's result, with out set on success.
    static RETVAL Create(CGen4PrivateStateProcessor* stateProcessor,
                         CGen4StateProcessorStream*& out);
    static void Delete(CGen4StateProcessorStream*& stream);

    // Nothing made yet; an owner that is not a Gen4 private state processor leaves the stream
    // without one, and its Initialize answers 2.
    explicit CGen4StateProcessorStream(CPrivateStateProcessor* stateProcessor);
    // Releases the allocators, hands every block back to the manager, frees the staging
    // buffers, the slot groups and the relocation list.
    ~CGen4StateProcessorStream() override;
    CGen4StateProcessorStream(const CGen4StateProcessorStream&) = delete;
    CGen4StateProcessorStream& operator=(const CGen4StateProcessorStream&) = delete;

    // ----- virtual operations -----

    // Hands back the general-state block when no constant block of the current binding is in
    // it, and the blocks of every surface-state stream not in use; false (nothing is reported
    // as freed: the manager reuses the blocks only when the GPU is done).
    bool FreeSystemMemory() override;
    bool FreeVideoMemory() override { return false; }
    // The general-state allocator; under driver model 1 the slot groups (seven zero entries)
    // and the relocation list; under driver models 1 and 3 the five surface-state
    // allocators; the staging buffers. 1; 8 when storage runs out; 2 without a Gen4 owner.
    RETVAL Initialize() override;

    // ----- stream space -----

    // Room for a binding table of `entries` 4-byte entries in the stream, with the
    // binding-table alignment, zero-filled: cpu its address, offset its surface-state heap
    // offset. The stream's pending block is handed back first. Without driver model 1 or 3
    // there is no stream: caller memory at cpu is cleared and 1 returned; without caller
    // memory (cpu null) nothing is written and the result is 2.
    RETVAL GetBindingTableStreamSpace(SURFACE_STATE_STREAM_TYPE stream, unsigned int entries,
                                      unsigned char*& cpu, unsigned char*& offset);
    // Room for one surface-state record (the state processor's record size) in the stream;
    // `index` is the binding-table index it serves, passed along. A full block is parked as
    // the stream's pending block. Without driver model 1 or 3: 1, nothing written.
    RETVAL GetSurfaceStateStreamSpace(SURFACE_STATE_STREAM_TYPE stream, unsigned int index,
                                      unsigned char*& cpu, unsigned char*& offset);
    // `size` bytes of the general-state stream with the constant-buffer alignment,
    // zero-filled; the offset is in the general-state heap. A full block is handed back.
    RETVAL GetGeneralStateStreamSpace(GENERAL_STATE_STREAM_TYPE stream, unsigned int size,
                                      unsigned char*& cpu, unsigned char*& offset);

    // ----- slot groups and relocation records -----

    // Files one relocated surface: the group of (shader type, array type) — resources 0, 2,
    // 4 and constant buffers 1, 3, 5 for the vertex, geometry and pixel shaders, group 6 for
    // the pixel shader's colour buffers — gains one in its count and bit (slot % 32) in its
    // mask. The unit is not used. 1, also without slot groups (driver models 2 and 3) and,
    // with nothing counted, for a combination without a group; 2, with nothing counted, when
    // the relocation list has no room left for the surface's record.
    RETVAL UpdateStreamedResourceSlots(SHADER_TYPE type, GEN4_FIXED_FUNCTION_UNIT unit,
                                       unsigned int slot, SURFACE_ARRAY_STATE_TYPE arrayType);
    // Appends the record of a filed surface: when the handle (neither 0 nor 0xFFFFFFFF) names
    // a surface state of the state processor with a resource, the offset is not 0 and a group
    // counted a surface whose record is still missing, the record {offset, the resource's
    // kernel allocation} goes at the end of the list; otherwise nothing. 1.
    RETVAL UpdateStreamedResourceList(unsigned int handle, unsigned char* offset);
    // Every group zero and the relocation list empty. 1.
    RETVAL InitStreamedResourceList();
    // The relocation list empty (its fill and reserved counts 0).
    void ResetIndirectBindingTableData();
    // Null without driver model 1.
    CSlotArray* GetIndirectBindingTableSlots() const { return m_pSlots; }
    CDataBuffer* GetIndirectBindingTableData() const { return m_pRelocations; }

    // ----- binding tables -----

    // Builds (or keeps) the five binding tables and, when all succeeded, stores their offsets
    // in the binding-table-pointers image. With 0x10000 or 0x20000 in the result, the blocks
    // of every stream not in use are handed back for the caller's retry. The first failure
    // stops the build at its unit.
    RETVAL GetBindingTablePointers() override;
    // The geometry unit's table: system-routine entry, the geometry shader's resources and
    // constant buffers, and with a stream output its statistics surface, the stream index
    // buffer of every declared slot (one 32-bit component, pitch 4) and the buffer of every
    // declaration that writes a register (32-bit formats of 1 to 4 components, pitch the
    // element size or the stream output's stride; offset the slot's offset, or the buffer's
    // last write offset when appending, plus the element's place in the vertex).
    RETVAL GetGeometryShaderBindingTable(unsigned char*& offset, unsigned int& entries);

    // Entry writers. `table` is the table's address and `entries` its size; an index the
    // kernel gives past the table fails with 2 and writes nothing there.
    // The system-routine surface at the kernel's system-thread index, when any unit asked for
    // the system routine: the scratch buffer of the state cache, filed in group 6.
    RETVAL GetSystemThreadResourceBindingTableEntries(GEN4_FIXED_FUNCTION_UNIT unit,
                                                      const CGen4KernelProgram* kernel,
                                                      unsigned char* table, unsigned int entries);
    // Every declared resource (constant buffer) slot of the shader at the kernel's index for
    // it: the context's handle for the stage and slot; handle 0 a null surface, 0xFFFFFFFF
    // the entry for offset 0 and no record.
    RETVAL GetShaderResourceBindingTableEntries(SHADER_TYPE type, const CShader* shader,
                                                const CGen4KernelProgram* kernel,
                                                unsigned char* table, unsigned int entries);
    RETVAL GetShaderConstantBufferBindingTableEntries(SHADER_TYPE type, const CShader* shader,
                                                      const CGen4KernelProgram* kernel,
                                                      unsigned char* table, unsigned int entries);
    // The colour buffer of every render target the pixel shader writes, at the kernel's index
    // for the k-th of them, from the context's colour-buffer handle of its usage index; a
    // shader that writes none gets one null render target at index 0.
    RETVAL GetPixelShaderColorBufferBindingTableEntries(const CPixelShader* shader,
                                                        const CGen4KernelProgram* kernel,
                                                        unsigned char* table, unsigned int entries);

    // ----- constant block -----

    // Builds the constant block of the current kernels (see above), then enables the constant
    // buffer over it and sets the command-streamer URB entries from the allocation record;
    // with no constants read, the constant buffer is disabled and the command-streamer URB
    // entries are the minimum. With 0x10000 in the result the state cache frees its least
    // recently used pipeline (after the general-state block is handed back, when no constant
    // block of this draw is in it).
    RETVAL GetCommandStreamerUnitState() override;
    // Each writes the unit's constant read length x 32 bytes at the pointer (zero-filled
    // first) and advances it. The rows whose bit of the kernel's read mask is set follow one
    // another; a row that would not fit the room is left out.
    //   VS: point-width minimum and maximum, default depth; then register rows.
    //   GS: per stream-output slot the elements its buffer still takes (u32; zeros without a
    //       stream output); then register rows. 4 when a slot's index buffer is in the batch
    //       being recorded or cannot be read (flush first).
    //   CLIP (no mask): viewport rows (1, or 16 for regions above 16 rows), guard-band rows (1,
    //       or 8), the depth-offset row.
    //   SF: the default primary and secondary colours.
    //   WM: render-target height - 1; fog colour with the alpha reference in its alpha, fog
    //       linear constants, density / ln 2 and / sqrt(ln 2) (2 for an alpha-test format
    //       other than 8-bit normalised and float); then register rows.
    // A register row holds the stage's registers 2j and 2j + 1.
    RETVAL CopyVertexShaderConstantBufferData(unsigned char*& pointer);
    RETVAL CopyGeometryShaderConstantBufferData(unsigned char*& pointer);
    RETVAL CopyClipperConstantBufferData(unsigned char*& pointer);
    RETVAL CopySetupConstantBufferData(unsigned char*& pointer);
    RETVAL CopyPixelShaderConstantBufferData(unsigned char*& pointer);
    // Copies register i (16 bytes) to the pointer, advancing it, when bit i / 2 of the mask is
    // set, for the 32 registers. The map and the last argument are not used. 1.
    RETVAL CopyShaderConstantRegisterData(unsigned int mask, const SVector4<float>* registers,
                                          const CShaderConstantBufferMap* map,
                                          const unsigned int* unused, unsigned char*& pointer);

    // ----- release -----

    // Only under driver model 2 (no surface-state streams of its own): stream 0's allocator
    // restarts and the relocation list is emptied, each when it exists. Nothing otherwise.
    void ResetSurfaceStateStream();
    // Nothing.
    void ResetActiveSurfaceStateStreams() {}
    // The current and then the pending block of every stream not in use go back to the
    // manager. 0.
    RETVAL FreeSurfaceStateMemory();
    // The general-state block goes back when no constant block of the current binding is in
    // it. 0.
    RETVAL FreeGeneralStateMemory() override;

    // ----- activity -----

    // Marks in use by the binding being prepared the general-state block when the binding has
    // a constant block, and the current and pending blocks of every stream in use. The first
    // failure, else 1.
    RETVAL SetIndirectStateActive() override;
    // Nothing: the manager stamps the active blocks with all its other states.
    void SetIndirectStateInactive() override {}

    // ----- what the stream holds -----

    CGen4PrivateStateProcessor* Gen4StateProcessor() const { return m_pGen4; }
    // The owning Gen4 private state processor.
    CGen4PrivateStateProcessor* StateProcessor() const { return m_pGen4; }
    CStateProcessorCache* StateProcessorCache() const;
    CIndirectStateMemoryManager* IndirectStateMemoryManager() const;
    const CIndirectState* GetStreamBlock(SURFACE_STATE_STREAM_TYPE stream) const;
    const CIndirectState* GetPendingBlock(SURFACE_STATE_STREAM_TYPE stream) const;
    const CIndirectState* GetGeneralStateBlock() const { return m_General.block; }
    bool IsStreamInUse(SURFACE_STATE_STREAM_TYPE stream) const;
    bool IsGeneralStateInUse() const { return m_General.inUse; }
    // The last table of unit 0 to 4: its surface-state heap offset and entry count.
    uint64_t GetBindingTableOffset(unsigned int unit) const;
    unsigned int GetBindingTableEntries(unsigned int unit) const;
    // The constant counters of unit 0 to 4: draws, and draws with changed constants.
    unsigned int GetConstantDrawCount(unsigned int unit) const;
    unsigned int GetConstantDirtyCount(unsigned int unit) const;

private:
    // One linear stream: its allocator, its current block, the block parked when it filled
    // (surface-state streams only), and whether the current binding uses it.
    struct SStream
    {
        CIndirectStateLinearAllocator* allocator = nullptr;
        CIndirectState* block = nullptr;
        CIndirectState* pending = nullptr;
        bool inUse = false;
    };
    // What a request does with a block it finds full.
    enum class FullBlock
    {
        HandBack,
        Park,
    };

    bool HasSurfaceStreams() const;
    bool HasSlotGroups() const;
    SGen4StateProcessorContext* CurrentContext() const;
    // The request loop shared by the three kinds of space (see the file comment).
    RETVAL TakeSpace(SStream& stream, INDIRECT_STATE_TYPE type, unsigned int bytes,
                     unsigned int alignment, FullBlock full, unsigned char*& cpu,
                     unsigned char*& offset);
    // Hands a stream's block back through the manager; nothing for none.
    void HandBack(CIndirectState*& block);

    // The group of a surface, or false.
    static bool SlotGroup(SHADER_TYPE type, SURFACE_ARRAY_STATE_TYPE arrayType,
                          unsigned int& group);
    // Records of the list, and surfaces the groups count.
    unsigned int RelocationRecordCount() const;
    unsigned int FiledSurfaceCount() const;
    // The common record writer: room in the stream for the handle's surface-state record
    // (none for 0xFFFFFFFF: 1 with recordOffset 0), the surface filed when `file` and it has
    // a resource, the state processor's image built (the null surface for handle 0 or a
    // handle that names nothing) and copied; recordOffset the record's heap offset.
    RETVAL WriteSurfaceRecord(SURFACE_STATE_STREAM_TYPE stream, unsigned int index,
                              unsigned int handle, bool renderTarget, bool file, SHADER_TYPE type,
                              unsigned int slot, SURFACE_ARRAY_STATE_TYPE arrayType,
                              unsigned char*& recordOffset);
    // The colour-buffer adjustments of the image of a render target of the usage index: with
    // a surface, its component write enables and blend enable while colour writes are on,
    // else the null surface type (7); without one, the null render target sized like the
    // depth-stencil surface (1D, 2D or cube; any other kind: false, no size to take).
    bool AdjustColorBufferImage(const CSurfaceState* surface, unsigned int usage);
    // Room in the stream for a record that the caller builds in the state processor's image
    // and copies to cpu (the stream-output surfaces, which are not filed); 2 without room to
    // write into.
    RETVAL ReserveRecord(SURFACE_STATE_STREAM_TYPE stream, unsigned int index, unsigned char*& cpu,
                         unsigned char*& recordOffset);
    // The entry for a record offset at the index of the table; 2 for an index past it.
    RETVAL StoreEntry(unsigned char* table, unsigned int entries, unsigned int index,
                      const unsigned char* recordOffset);
    // The stream-output entries of the geometry table.
    RETVAL GetStreamOutputBindingTableEntries(const CStreamOutput* output,
                                              const CGen4KernelProgram* kernel,
                                              unsigned char* table, unsigned int entries);
    // One unit's table by the rules of GetBindingTablePointers: `writers` fills a new one.
    template <class Writers>
    RETVAL BuildUnitTable(unsigned int unit, unsigned int dirtyBit, bool runs,
                          const CGen4KernelProgram* kernel, Writers writers);

    // The staged or direct constants of one unit; s bytes at the pointer, which advances.
    template <class Copy>
    RETVAL WriteUnitConstants(unsigned int unit, unsigned int bytes, bool dirty,
                              unsigned char*& pointer, Copy copy);
    // The geometry unit's row of stream-output limits (see CopyGeometryShaderConstantBufferData);
    // the limit found is also kept in the buffer resource.
    RETVAL WriteStreamOutputLimits(const CStreamOutput* output, unsigned char* row);

    CGen4PrivateStateProcessor* m_pGen4;
    SStream m_General;
    SStream m_Surface[kSurfaceStateStreamCount];
    uint64_t m_TableOffset[kSurfaceStateStreamCount] = {};
    unsigned int m_TableEntries[kSurfaceStateStreamCount] = {};
    CDataBuffer* m_pStaging[kConstantUnitCount] = {};
    unsigned int m_ConstantDraws[kConstantUnitCount] = {};
    unsigned int m_ConstantDirtyDraws[kConstantUnitCount] = {};
    CSlotArray* m_pSlots = nullptr;
    CDataBuffer* m_pRelocations = nullptr;
};
} // namespace GHAL3D
