// ClearProcessorDoubles.h: gfxtest::ClearContext, a context for the tests of the clear
// processors, and the doubles it is made of.
//
// The context is HalContext's (FakeGhalInterface as global data, the real command transport,
// vertex-fetch and constant-buffer streams) with, in its factory rows:
//   - ClearStateProcessor: the state processor of the tests (TestGenStateProcessor.h, with its
//     real handle tables and shader compiler) whose software state contexts, pipeline binding,
//     state sending and every setter a clear uses are logged with their arguments in one event
//     list, in call order. BindPipeline answers a script (1 when it runs out); SendState and
//     SyncState write marker words of the sizes the test set ("state" 0x5E5E00nn, "sync"
//     0x5A5A00nn, nn counting the writes) and clear the two dirty words, which the test can
//     set. The IR of every shader handed to it is kept, as written, with the shader itself, and
//     a chosen handout can be refused (answer 0);
//   - RecordingPrimitiveProcessor: logs its parameters and writes one two-word marker command
//     (0x7B00AA00 | nn, vertex count);
//   - LoggedCommandTransport: the real transport with Activate and FlushCommandBuffer logged,
//     and LoggedCommandProcessor, HalDoubles' recording one with each pipeline control logged as
//     "PipelineControl(flags in hex)";
//   - RecordingVertexFetchStream: the real stream, each SetVertexBuffer logged and its vertices
//     kept, with an injectable refusal;
//   - the clear processor under test (the Gen4 one unless the test puts another in the row).
// For the family-7 processor the state processor also answers the HiZ and separate-stencil
// records the test made (MakeRecord) and logs the family-7 switches; HiZStencilTable builds the
// per-layer depth-buffer table of a surface resource.
// The events: "Name(arguments)" in call order, bools as 0 and 1, handles and numbers in decimal,
// floats as %g. A registered 1D, 2D, 3D or cube surface state is followed by "View(handle, type,
// format, offset, width, height, min LOD, max LOD, min array level, max array level, face
// enables)", a sampler state by "Sampler(min, mag and mip filter, three address modes, min and
// max LOD, base level, LOD bias, maximum anisotropy)".
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GHAL3D/CContext.h"
#include "GHAL3D/SHiZStencilResourceData.h"
#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/api/CPrivateClearProcessor.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"
#include "GHAL3D/gen4/state/clear/CGen4ClearProcessor.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "support/EventText.h"
#include "support/HalContext.h"
#include "support/HalDoubles.h"

namespace gfxtest
{
// One shader handed to the state processor: its kind, the instructions and declarations as
// written (before the compiler rewrites them), the object (one reference held) and the handle
// it got. The declarations, one line each: "input r: mask m, usage u, interpolation i",
// "output r: mask m, usage u, index x", "temporaries n", "resource r: type t", "sampler s".
struct CapturedShader
{
    GHAL3D::SHADER_TYPE kind;
    std::vector<GHAL3D::CShaderInstruction> program;
    std::vector<std::string> declarations;
    GHAL3D::CShader* shader;
    unsigned int handle;
};

// The instructions of a shader's token stream as written, in order (the list is not indexed
// before the compiler runs).
std::vector<GHAL3D::CShaderInstruction> WrittenInstructions(const GHAL3D::CShader* shader);
// The declarations of a shader as it holds them now, in the lines of CapturedShader.
std::vector<std::string> DeclarationLines(const GHAL3D::CShader* shader);

// The events and scripts the doubles of one ClearContext share.
struct ClearRecord : EventLog
{
    // Answers of BindPipeline, in order; 1 when empty.
    std::deque<GHAL3D::RETVAL> bindResults;
    // Answers of CreateSWStateContext, in order; then 2, 3, ...
    std::deque<unsigned int> swStateHandles;
    // The shader handout, surface-state and sampler-state registration from now (1 = the next
    // one) answered with 0; none when 0.
    unsigned int refuseShader = 0;
    unsigned int refuseSurfaceState = 0;
    unsigned int refuseSamplerState = 0;
    // The handle a refused shader handout answers (0 or 0xFFFFFFFF).
    unsigned int refusedShaderHandle = 0;
    // Bytes SendState and SyncState write, and the size of the primitive command.
    unsigned int sendStateSize = 8;
    unsigned int syncStateSize = 4;
    GHAL3D::RETVAL sendStateResult = GHAL3D::RETVAL_SUCCESS;
    // What the next SetVertexBuffer answers (1: the real stream's answer).
    GHAL3D::RETVAL vertexBufferResult = GHAL3D::RETVAL_SUCCESS;
    // The vertices of every upload of 40-byte vertices.
    std::vector<std::vector<GHAL3D::SClearVertex>> uploads;

    static ClearRecord& Current() { return *s_pCurrent; }
    static inline ClearRecord* s_pCurrent = nullptr;
};

class ClearStateProcessor : public DoubleStateProcessor
{
public:
    explicit ClearStateProcessor(GHAL3D::CContext* context);
    ~ClearStateProcessor() override;
    GHAL3D::RETVAL Initialize() override;

    // The two dirty words the clear processor reads through IsStateDirty.
    uint64_t dirty[2] = {0, 0};
    std::vector<CapturedShader> shaders;
    unsigned int current = 1;

    // The captured shader of the kind with the handle; null for none.
    const CapturedShader* Shader(GHAL3D::SHADER_TYPE kind, unsigned int handle) const;

    unsigned int CreateSWStateContext() override;
    unsigned int SetSWStateContext(unsigned int handle) override;
    void DeleteSWStateContext(unsigned int handle) override;
    unsigned int GetCurrentSWStateHandle() const override { return current; }
    GHAL3D::RETVAL BindPipeline() override;
    GHAL3D::RETVAL ValidateState() override;
    unsigned int GetSendStateSize() const override;
    GHAL3D::RETVAL SendState(unsigned char*& p) override;
    unsigned int GetSyncStateSize() const override;
    GHAL3D::RETVAL SyncState(unsigned char*& p) override;
    void SetReadAfterWriteHazard() override;

    unsigned int CreateGeometryShader(GHAL3D::CGeometryShader* shader) override;
    unsigned int CreatePixelShader(GHAL3D::CPixelShader* shader) override;
    void DeleteGeometryShader(unsigned int handle) override;
    void DeletePixelShader(unsigned int handle) override;
    bool SetGeometryShader(unsigned int handle) override;
    bool SetPixelShader(unsigned int handle) override;
    unsigned int CreateSurfaceState(GHAL3D::CSurfaceState* state) override;
    void DeleteSurfaceState(unsigned int handle) override;
    unsigned int CreateSamplerState(GHAL3D::CSamplerState* state) override;
    void DeleteSamplerState(unsigned int handle) override;
    bool SetSurfaceState(unsigned int handle, GHAL3D::SHADER_TYPE stage,
                         unsigned int slot) override;
    bool SetSamplerState(unsigned int handle, GHAL3D::SHADER_TYPE stage,
                         unsigned int slot) override;
    bool SetColorBufferState(unsigned int handle, unsigned int index) override;
    bool SetDepthBufferState(unsigned int handle) override;
    void SetPrimitiveTopology(GHAL3D::PRIMITIVE_TOPOLOGY_TYPE topology) override;
    void SetVertexElement(unsigned int index, GHAL3D::SVertexElement element) override;
    void SetVertexBufferAddressOffset(unsigned int index, unsigned int offset) override;

    void SetColorWriteEnable(bool v) override { Log(CEvent("SetColorWriteEnable") << v); }
    void SetColorDitherEnable(bool v) override { Log(CEvent("SetColorDitherEnable") << v); }
    void SetFogEnable(bool v) override { Log(CEvent("SetFogEnable") << v); }
    void SetRenderTargetComponentWriteEnables(unsigned int target, bool a, bool r, bool g,
                                              bool b) override
    {
        Log(CEvent("SetRenderTargetComponentWriteEnables") << target << a << r << g << b);
    }
    void SetDepthTestEnable(bool v) override { Log(CEvent("SetDepthTestEnable") << v); }
    void SetDepthWriteEnable(bool v) override { Log(CEvent("SetDepthWriteEnable") << v); }
    void SetGlobalDepthOffsetEnable(bool v) override
    {
        Log(CEvent("SetGlobalDepthOffsetEnable") << v);
    }
    void SetStencilWriteEnable(bool v) override { Log(CEvent("SetStencilWriteEnable") << v); }
    void SetStencilWriteMask(unsigned int v) override { Log(CEvent("SetStencilWriteMask") << v); }
    void SetStencilReferenceValue(unsigned int v) override
    {
        Log(CEvent("SetStencilReferenceValue") << v);
    }
    void SetStencilTestEnable(bool v) override { Log(CEvent("SetStencilTestEnable") << v); }
    void SetStencilTestFunction(GHAL3D::RENDERSTATE_COMPARE_FUNCTION v) override
    {
        Log(CEvent("SetStencilTestFunction") << unsigned(v));
    }
    void SetStencilPassDepthPassOperation(GHAL3D::RENDERSTATE_STENCIL_OPERATION v) override
    {
        Log(CEvent("SetStencilPassDepthPassOperation") << unsigned(v));
    }
    void SetDoubleSidedStencilEnable(bool v) override
    {
        Log(CEvent("SetDoubleSidedStencilEnable") << v);
    }
    void SetEarlyDepthTestEnable(bool v) override { Log(CEvent("SetEarlyDepthTestEnable") << v); }
    void SetDepthRange(unsigned int index, GHAL3D::SRange<float> range) override
    {
        Log(CEvent("SetDepthRange") << index << range.minimum << range.maximum);
    }
    void SetLogicOpEnable(bool v) override { Log(CEvent("SetLogicOpEnable") << v); }
    void SetAlphaTestEnable(bool v) override { Log(CEvent("SetAlphaTestEnable") << v); }
    void SetIndependentAlphaBlendEnable(bool v) override
    {
        Log(CEvent("SetIndependentAlphaBlendEnable") << v);
    }
    void SetColorBlendPostClampEnable(bool v) override
    {
        Log(CEvent("SetColorBlendPostClampEnable") << v);
    }
    void SetColorBlendPreClampEnable(bool v) override
    {
        Log(CEvent("SetColorBlendPreClampEnable") << v);
    }
    void SetColorBlendEnable(unsigned int target, bool v) override
    {
        Log(CEvent("SetColorBlendEnable") << target << v);
    }
    void SetCullMode(GHAL3D::RENDERSTATE_CULL_MODE v) override
    {
        Log(CEvent("SetCullMode") << unsigned(v));
    }
    void SetFrontWindingMode(GHAL3D::RENDERSTATE_FRONT_WINDING v) override
    {
        Log(CEvent("SetFrontWindingMode") << unsigned(v));
    }
    void SetLastPixelEnable(bool v) override { Log(CEvent("SetLastPixelEnable") << v); }
    void SetLineAntialiasingEnable(bool v) override
    {
        Log(CEvent("SetLineAntialiasingEnable") << v);
    }
    void SetScissorRectangleEnable(bool v) override
    {
        Log(CEvent("SetScissorRectangleEnable") << v);
    }
    void SetDrawingRectangleOrigin(long x, long y) override
    {
        Log(CEvent("SetDrawingRectangleOrigin") << x << y);
    }
    void SetLineStippleEnable(bool v) override { Log(CEvent("SetLineStippleEnable") << v); }
    void SetPolygonStippleEnable(bool v) override { Log(CEvent("SetPolygonStippleEnable") << v); }
    void SetVertexPositionSpace(GHAL3D::VERTEXSTATE_POSITION_SPACE v) override
    {
        Log(CEvent("SetVertexPositionSpace") << unsigned(v));
    }
    void SetVertexBufferAccessMode(unsigned int index, GHAL3D::VERTEXBUFFER_ACCESS_MODE v) override
    {
        Log(CEvent("SetVertexBufferAccessMode") << index << unsigned(v));
    }
    void SetVertexBufferInstanceDataStepRate(unsigned int index, unsigned int rate) override
    {
        Log(CEvent("SetVertexBufferInstanceDataStepRate") << index << rate);
    }
    void SetDefaultColorInterpolationMode(GHAL3D::SHADER_INTERPOLATION_MODE v) override
    {
        Log(CEvent("SetDefaultColorInterpolationMode") << unsigned(v));
    }
    void SetSampleMask(unsigned int v) override { Log(CEvent("SetSampleMask") << v); }
    void Set128BppClearEnable(bool v) override { Log(CEvent("Set128BppClearEnable") << v); }
    void SetDepthTestFunction(GHAL3D::RENDERSTATE_COMPARE_FUNCTION v) override
    {
        Log(CEvent("SetDepthTestFunction") << unsigned(v));
    }

    // ----- family 7 -----

    // The records of each depth-buffer handle (not owned: the ClearContext keeps them).
    std::map<unsigned int, GHAL3D::CPrivate2DResource*> hizRecords;
    std::map<unsigned int, GHAL3D::CPrivate2DResource*> stencilRecords;
    GHAL3D::CPrivate2DResource* GetHiZBufferResource(unsigned int handle) const override
    {
        return Find(hizRecords, handle);
    }
    GHAL3D::CPrivate2DResource* GetSeparateStencilBufferResource(unsigned int handle) const override
    {
        return Find(stencilRecords, handle);
    }
    void SetDepthBufferClearEnable(bool v) override
    {
        Log(CEvent("SetDepthBufferClearEnable") << v);
    }
    void SetDepthBufferClearValue(float value, unsigned int handle) override
    {
        Log(CEvent("SetDepthBufferClearValue") << value << handle);
    }
    void SetWindowerFastSuperspanCoverageEnable(bool v) override
    {
        Log(CEvent("SetWindowerFastSuperspanCoverageEnable") << v);
    }
    void SetDepthBufferResolveEnable(bool v) override
    {
        Log(CEvent("SetDepthBufferResolveEnable") << v);
    }
    void SetDepthBufferResolveType(GHAL3D::DEPTH_BUFFER_RESOLVE_TYPE v) override
    {
        Log(CEvent("SetDepthBufferResolveType") << unsigned(v));
    }

private:
    static GHAL3D::CPrivate2DResource*
    Find(const std::map<unsigned int, GHAL3D::CPrivate2DResource*>& records, unsigned int handle)
    {
        const auto found = records.find(handle);
        return found != records.end() ? found->second : nullptr;
    }
    void Log(const CEvent& event) { ClearRecord::Current().events.push_back(event.Text()); }
    // The shader's instructions as written, its reference taken; then the handout or its
    // refusal.
    template <class TShader>
    unsigned int Capture(TShader* shader, GHAL3D::SHADER_TYPE kind, unsigned int handle);

    unsigned int m_NextSWHandle = 2;
    unsigned int m_Writes = 0;
};

class RecordingPrimitiveProcessor : public DoublePrimitiveProcessor
{
public:
    static constexpr unsigned int kSize = 8;
    explicit RecordingPrimitiveProcessor(GHAL3D::CContext* context)
        : DoublePrimitiveProcessor(context)
    {
    }
    GHAL3D::RETVAL SendPrimitive(unsigned char*& p) override;
    unsigned int GetPrimitiveSize() const override { return kSize; }
    void SetAccessType(GHAL3D::PRIMITIVE_ACCESS_TYPE type) override;
    void SetBaseVertexOffset(int64_t offset) override;
    void SetStartVertex(unsigned int vertex) override;
    void SetVertexCount(unsigned int count) override;
    void SetStartInstance(unsigned int instance) override;
    void SetInstanceCount(unsigned int count) override;

private:
    unsigned int m_Count = 0;
    unsigned int m_Sent = 0;
};

class LoggedCommandTransport : public GHAL3D::CPrivateCommandTransport
{
public:
    explicit LoggedCommandTransport(GHAL3D::CContext* context)
        : GHAL3D::CPrivateCommandTransport(context)
    {
    }
    GHAL3D::RETVAL Activate() override;
    GHAL3D::RETVAL FlushCommandBuffer(GHAL3D::FLUSH_TYPE flush,
                                      unsigned char endTokenType) override;
};

class LoggedCommandProcessor : public RecordingCommandProcessor
{
public:
    explicit LoggedCommandProcessor(GHAL3D::CPrivateCommandTransport* transport)
        : RecordingCommandProcessor(transport)
    {
    }
    using RecordingCommandProcessor::SendPipelineControl;
    GHAL3D::RETVAL SendPipelineControl(unsigned char*& p, GHAL3D::FLUSH_TYPE flush,
                                       GHAL3D::PIPELINE_OPERATION operation, uint64_t value,
                                       const void* address, unsigned int offset) override;
};

class RecordingVertexFetchStream : public GHAL3D::CPrivateVertexFetchStream
{
public:
    explicit RecordingVertexFetchStream(GHAL3D::CContext* context)
        : GHAL3D::CPrivateVertexFetchStream(context)
    {
    }
    GHAL3D::RETVAL SetVertexBuffer(unsigned int index, const void* data, unsigned int pitch,
                                   unsigned int count, unsigned char** cpu) override;
};

// The context of the clear-processor tests on a core family (6 by default).
class ClearContext
{
public:
    ClearContext();
    ~ClearContext();
    ClearContext(const ClearContext&) = delete;
    ClearContext& operator=(const ClearContext&) = delete;

    GHAL3D::SInterfaceFactoryTable& Table() { return hal.doubles.Table(); }
    // The clear processor of the row is the class T.
    template <class T> void UseClearProcessor(const char* name)
    {
        Table().clearProcessor =
            EveryFamilyRow<T, GHAL3D::CPrivateClearProcessor, GHAL3D::CContext>(name);
    }
    GHAL3D::RETVAL Create(unsigned int family = 6) { return hal.Create(family); }
    void Destroy() { hal.Destroy(); }

    GHAL3D::CContext* Context() const { return hal.context.p; }
    ClearStateProcessor* StateProcessor() const
    {
        return static_cast<ClearStateProcessor*>(hal.context->StateProcessor());
    }
    GHAL3D::CPrivateClearProcessor* Clear() const { return hal.context->ClearProcessor(); }
    GHAL3D::CGen4ClearProcessor* Gen4() const
    {
        return static_cast<GHAL3D::CGen4ClearProcessor*>(hal.context->ClearProcessor());
    }
    std::vector<std::string>& Events() { return record.events; }

    // Registers a view of a new 2D resource: the surface-state handle (the test keeps no
    // reference). A 2D state unless `type` says cube (4), 3D (3) or 1D (1).
    struct SView
    {
        GHAL3D::SURFACE_TYPE type = GHAL3D::SURFACE_TYPE_2D;
        unsigned int format = 2;
        unsigned int width = 64;
        unsigned int height = 32;
        unsigned int minLevel = 0;
        unsigned int minArray = 0;
        unsigned int maxArray = 0;
        unsigned int arrayLevels = 1;
        unsigned int allocation = 2;
        unsigned int samples = 1;
    };
    unsigned int MakeView(const SView& view);
    // A buffer state of `length` bytes in the format: its handle.
    unsigned int MakeBufferView(unsigned int format, unsigned int length);
    // A new surface resource of the kind (1D, 2D, 3D or cube), the test's reference held.
    GHAL3D::CSurfaceResource* MakeResource(GHAL3D::RESOURCE_TYPE type, unsigned int width,
                                           unsigned int height, unsigned int arrayLevels,
                                           unsigned int allocation = 2);
    // A HiZ (type 1) or separate-stencil (type 2) record of the depth-buffer handle, made by
    // CPrivate2DResource::Create with the context's resource manager, of the logical size
    // (its surface is as large) and kept by the state processor double for the handle.
    GHAL3D::CPrivate2DResource* MakeRecord(unsigned int depthBuffer,
                                           GHAL3D::PRIVATE_2D_RESOURCE_TYPE type,
                                           unsigned int width, unsigned int height);

    ClearRecord record;
    HalContext hal;

private:
    ClearRecord* m_pPrevious;
    std::vector<GHAL3D::CSurfaceResource*> m_Resources;
};

// The per-layer depth-buffer table of a surface resource: one row of depth-buffer handles per
// mip level (a missing row has none), and the separate-stencil flag. It owns its rows; a
// resource it is attached to must not be read after it is gone.
class HiZStencilTable
{
public:
    HiZStencilTable(std::vector<std::vector<uint32_t>> levels, bool separateStencil);
    HiZStencilTable(const HiZStencilTable&) = delete;
    HiZStencilTable& operator=(const HiZStencilTable&) = delete;

    // Attaches the table to a 1D, 2D or cube resource, with an empty row for each of its mip
    // levels beyond the rows given.
    void AttachTo(GHAL3D::CSurfaceResource* resource);
    GHAL3D::SHiZStencilResourceData& Data() { return m_Data; }

private:
    std::vector<std::vector<uint32_t>> m_Levels;
    std::vector<uint32_t*> m_Rows;
    GHAL3D::SHiZStencilResourceData m_Data;
};
} // namespace gfxtest
