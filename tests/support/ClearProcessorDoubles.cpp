// ClearProcessorDoubles.cpp: the doubles of the clear-processor tests and their context.
#include "support/ClearProcessorDoubles.h"

#include <cstdio>
#include <utility>

#include "GHAL3D/CResource.h"
#include "GHAL3D/CSamplerState.h"
#include "GHAL3D/CSurfaceState.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"

namespace gfxtest
{
using namespace GHAL3D;

// ----- the state processor -----

namespace
{
// Counts a refusal script down: true when it reaches the call it names.
bool Countdown(unsigned int& n)
{
    // Zero means that nothing is scripted, and the test stops before the decrement, so it stays
    // zero. With n at 2 the first call leaves 1 and answers false, the second leaves 0 and answers
    // true, and later calls answer false again.
    return n != 0 && --n == 0;
}
} // namespace

ClearStateProcessor::ClearStateProcessor(CContext* context) : DoubleStateProcessor(context) {}

ClearStateProcessor::~ClearStateProcessor()
{
    for (CapturedShader& captured : shaders)
    {
        // Gives back the reference that Capture took; entries recorded for a null shader hold
        // null, which DeleteObject accepts.
        DeleteObject(captured.shader);
    }
}

RETVAL ClearStateProcessor::Initialize()
{
    const RETVAL result = DoubleStateProcessor::Initialize();
    // The block belongs to the base class, so it is looked up after the base Initialize, and it
    // may still be missing if that failed.
    if (Block() != nullptr)
    {
        // Redirects the block's flags to this object's dirty array, so that clearing dirty in
        // SendState and SyncState is what readers of the block see.
        Block()->hardwareDirtyFlags = reinterpret_cast<uint8_t*>(dirty);
    }
    return result;
}

// Finds the first capture with this kind and handle. The result points into shaders and is not a
// copy.
const CapturedShader* ClearStateProcessor::Shader(SHADER_TYPE kind, unsigned int handle) const
{
    for (const CapturedShader& captured : shaders)
    {
        // Handle 0 matches nothing, because Capture records shaders under 0 until their creation
        // has answered.
        if (captured.kind == kind && captured.handle == handle && handle != 0)
        {
            return &captured;
        }
    }
    return nullptr;
}

unsigned int ClearStateProcessor::CreateSWStateContext()
{
    ClearRecord& record = ClearRecord::Current();
    // The counter moves on even when a scripted handle replaces its value: if it stands at 5 and
    // one handle is scripted, that call returns the scripted one and the next returns 6.
    unsigned int handle = m_NextSWHandle++;
    if (!record.swStateHandles.empty())
    {
        handle = record.swStateHandles.front();
        record.swStateHandles.pop_front();
    }
    Log(CEvent("CreateSWStateContext") << handle);
    return handle;
}

// Accepts whatever handle it is given and answers 1; current keeps the latest one for tests to
// read.
unsigned int ClearStateProcessor::SetSWStateContext(unsigned int handle)
{
    Log(CEvent("SetSWStateContext") << handle);
    current = handle;
    return 1;
}

// Only logs: current is left alone even when it names the deleted context.
void ClearStateProcessor::DeleteSWStateContext(unsigned int handle)
{
    Log(CEvent("DeleteSWStateContext") << handle);
}

// Scripted results are used up front first, one for each call; once the queue is empty the calls
// succeed. The base class is not involved, so nothing is really bound here.
RETVAL ClearStateProcessor::BindPipeline()
{
    ClearRecord& record = ClearRecord::Current();
    RETVAL result = RETVAL_SUCCESS;
    if (!record.bindResults.empty())
    {
        result = record.bindResults.front();
        record.bindResults.pop_front();
    }
    Log(CEvent("BindPipeline") << result);
    return result;
}

RETVAL ClearStateProcessor::ValidateState()
{
    Log(CEvent("ValidateState"));
    return RETVAL_SUCCESS;
}

// SendState writes by the same record field, so the space a caller reserves from this answer
// matches what is written, as long as the script is not changed in between.
unsigned int ClearStateProcessor::GetSendStateSize() const
{
    return ClearRecord::Current().sendStateSize;
}

unsigned int ClearStateProcessor::GetSyncStateSize() const
{
    return ClearRecord::Current().syncStateSize;
}

namespace
{
// Fills whole dwords and moves p past them. A size that is not a multiple of 4 is rounded down: 10
// bytes give two markers and p advances by 8.
void WriteMarkers(unsigned char*& p, unsigned int size, uint32_t marker)
{
    for (unsigned int offset = 0; offset + 4 <= size; offset += 4)
    {
        std::memcpy(p, &marker, 4);
        p += 4;
    }
}
} // namespace

RETVAL ClearStateProcessor::SendState(unsigned char*& p)
{
    const ClearRecord& record = ClearRecord::Current();
    Log(CEvent("SendState") << record.sendStateSize);
    // The low byte counts writes, and SyncState shares the counter, so markers show the order of
    // both. When m_Writes becomes 3 the marker is 0x5E5E0003; at 256 the low byte is back to 0.
    WriteMarkers(p, record.sendStateSize, 0x5E5E0000u | (++m_Writes & 0xFFu));
    // The flags are cleared whatever result is scripted, so a scripted failure does not leave them
    // set.
    dirty[0] = dirty[1] = 0;
    return record.sendStateResult;
}

RETVAL ClearStateProcessor::SyncState(unsigned char*& p)
{
    const ClearRecord& record = ClearRecord::Current();
    Log(CEvent("SyncState") << record.syncStateSize);
    // A different upper half tells these markers from those of SendState, while the low byte
    // continues the same count.
    WriteMarkers(p, record.syncStateSize, 0x5A5A0000u | (++m_Writes & 0xFFu));
    dirty[0] = dirty[1] = 0;
    return record.sendStateResult;
}

void ClearStateProcessor::SetReadAfterWriteHazard()
{
    DoubleStateProcessor::SetReadAfterWriteHazard();
    Log(CEvent("SetReadAfterWriteHazard"));
}

// Rebuilds a shader's instruction list from its token stream: the used bytes of all blocks are
// joined first and then decoded one instruction at a time. A shader without a list gives an empty
// program.
std::vector<CShaderInstruction> WrittenInstructions(const CShader* shader)
{
    std::vector<unsigned char> bytes;
    const CShaderInstructionList* list = shader->GetInstructionList();
    if (list != nullptr)
    {
        const tSTD::CStream<CAllocator>& stream = list->GetTokenStream();
        const auto append = [&bytes](const tSTD::CStream<CAllocator>::CSegment* block)
        {
            // Either kind of block may be absent; a null one adds nothing.
            if (block != nullptr)
            {
                const unsigned char* data =
                    static_cast<const unsigned char*>(block->GetLinearAddress());
                // Copies just the used part; the unused rest of a block would otherwise be decoded
                // as instructions.
                bytes.insert(bytes.end(), data, data + block->GetUsedSpace());
            }
        };
        // The linear buffer comes before the segments, and the segments follow by index, so the
        // joined bytes keep one fixed order.
        append(stream.GetLinearBuffer());
        for (unsigned int i = 0; i < stream.GetSegmentCount(); ++i)
        {
            append(stream.GetSegment(i));
        }
    }
    std::vector<CShaderInstruction> program;
    size_t offset = 0;
    while (offset < bytes.size())
    {
        CShaderInstruction instruction;
        // Decoding ends at the first instruction that cannot be read, and what was decoded before
        // it is returned. The length check matters as well: a length of 0 would leave offset where
        // it is and the loop would not end.
        if (instruction.ReadFromStream(bytes.data() + offset,
                                       static_cast<unsigned int>(bytes.size() - offset)) != 1 ||
            instruction.GetLength() == 0)
        {
            break;
        }
        program.push_back(instruction);
        offset += instruction.GetLength();
    }
    return program;
}

// Turns the declarations into text lines in a fixed order: inputs, outputs, temporaries,
// resources, samplers, with registers ascending inside each group. Tests can therefore compare the
// whole list at once.
std::vector<std::string> DeclarationLines(const CShader* shader)
{
    std::vector<std::string> lines;
    if (const CShaderInputDecl* inputs = shader->GetInputRegisterDeclarations())
    {
        // The bound is inclusive, so an empty set has to be stopped by its count: a maximum of 0
        // would still visit register 0. With a maximum of 3, registers 0 to 3 are visited and gaps
        // are skipped by IsDeclared.
        for (unsigned int r = 0; inputs->GetCount() != 0 && r <= inputs->GetMaxNumber(); ++r)
        {
            if (inputs->IsDeclared(r))
            {
                // The usage is read from the X channel alone, so differing usages in other
                // channels of the register do not show in the line.
                lines.push_back((CEvent("input") << r << unsigned(inputs->GetMask(r))
                                                 << unsigned(inputs->GetUsage(r, SHADER_CHANNEL_X))
                                                 << unsigned(inputs->GetInterpolationMode(r)))
                                    .Text());
            }
        }
    }
    if (const CShaderOutputDecl* outputs = shader->GetOutputRegisterDeclarations())
    {
        for (unsigned int r = 0; outputs->GetCount() != 0 && r <= outputs->GetMaxNumber(); ++r)
        {
            if (outputs->IsDeclared(r))
            {
                lines.push_back((CEvent("output")
                                 << r << unsigned(outputs->GetMask(r))
                                 << unsigned(outputs->GetUsage(r, SHADER_CHANNEL_X))
                                 << outputs->GetUsageIndex(r, SHADER_CHANNEL_X))
                                    .Text());
            }
        }
    }
    if (const CShaderDecl* temporaries = shader->GetTemporaryRegisterDeclarations())
    {
        if (temporaries->GetCount() != 0)
        {
            // Temporaries are reported as one total, without a line for each register.
            lines.push_back((CEvent("temporaries") << temporaries->GetCount()).Text());
        }
    }
    if (const CShaderResourceDecl* resources = shader->GetResourceDeclarations())
    {
        for (unsigned int r = 0; resources->GetCount() != 0 && r <= resources->GetMaxNumber(); ++r)
        {
            if (resources->IsDeclared(r))
            {
                lines.push_back(
                    (CEvent("resource") << r << unsigned(resources->GetResourceType(r))).Text());
            }
        }
    }
    if (const CShaderDecl* samplers = shader->GetSamplerDeclarations())
    {
        for (unsigned int r = 0; samplers->GetCount() != 0 && r <= samplers->GetMaxNumber(); ++r)
        {
            if (samplers->IsDeclared(r))
            {
                lines.push_back((CEvent("sampler") << r).Text());
            }
        }
    }
    return lines;
}

// Records a shader's program and declarations at the moment of the call. The creators pass handle
// 0 and fill in the real one through shaders.back() once they know it.
template <class TShader>
unsigned int ClearStateProcessor::Capture(TShader* shader, SHADER_TYPE kind, unsigned int handle)
{
    CapturedShader captured{kind, {}, {}, shader, handle};
    if (shader != nullptr)
    {
        // This reference keeps the shader alive after its creator lets go; the destructor releases
        // it.
        shader->Acquire();
        captured.program = WrittenInstructions(shader);
        captured.declarations = DeclarationLines(shader);
    }
    // Null shaders are recorded too, with empty lists, so shaders.back() in the callers is the
    // entry of this very call.
    shaders.push_back(captured);
    return handle;
}

unsigned int ClearStateProcessor::CreateGeometryShader(CGeometryShader* shader)
{
    // Geometry and pixel shaders count down the same refuseShader: with 2 scripted, a geometry
    // shader followed by a pixel shader has the pixel shader refused.
    const bool refused = Countdown(ClearRecord::Current().refuseShader);
    // The IR as written, before the compiler rewrites it.
    Capture(shader, SHADER_TYPE_GEOMETRY, 0);
    // A refused creation does not reach the base class and answers the scripted handle.
    const unsigned int handle = refused ? ClearRecord::Current().refusedShaderHandle
                                        : DoubleStateProcessor::CreateGeometryShader(shader);
    // Set after the fact, because the capture had to come before the base call that produces the
    // handle.
    shaders.back().handle = handle;
    Log(CEvent("CreateGeometryShader") << handle);
    return handle;
}

unsigned int ClearStateProcessor::CreatePixelShader(CPixelShader* shader)
{
    const bool refused = Countdown(ClearRecord::Current().refuseShader);
    // Captured before the base class gets the shader, as for geometry shaders, and also when the
    // creation is about to be refused.
    Capture(shader, SHADER_TYPE_PIXEL, 0);
    const unsigned int handle = refused ? ClearRecord::Current().refusedShaderHandle
                                        : DoubleStateProcessor::CreatePixelShader(shader);
    shaders.back().handle = handle;
    Log(CEvent("CreatePixelShader") << handle);
    return handle;
}

// The capture and its reference remain, so Shader still finds the program under this handle after
// the deletion.
void ClearStateProcessor::DeleteGeometryShader(unsigned int handle)
{
    Log(CEvent("DeleteGeometryShader") << handle);
    DoubleStateProcessor::DeleteGeometryShader(handle);
}

void ClearStateProcessor::DeletePixelShader(unsigned int handle)
{
    Log(CEvent("DeletePixelShader") << handle);
    DoubleStateProcessor::DeletePixelShader(handle);
}

// Logged before the base call, so the line is there even if the base class turns the handle down.
bool ClearStateProcessor::SetGeometryShader(unsigned int handle)
{
    Log(CEvent("SetGeometryShader") << handle);
    return DoubleStateProcessor::SetGeometryShader(handle);
}

bool ClearStateProcessor::SetPixelShader(unsigned int handle)
{
    Log(CEvent("SetPixelShader") << handle);
    return DoubleStateProcessor::SetPixelShader(handle);
}

unsigned int ClearStateProcessor::CreateSurfaceState(CSurfaceState* state)
{
    const bool refused = Countdown(ClearRecord::Current().refuseSurfaceState);
    // A refused state is not passed to the base class and answers 0, the value MakeView then hands
    // to the test.
    const unsigned int handle = refused ? 0 : DoubleStateProcessor::CreateSurfaceState(state);
    Log(CEvent("CreateSurfaceState") << handle);
    // A null state is treated as having no type, so the creation is logged but no View line
    // follows.
    const SURFACE_TYPE type = state != nullptr ? state->GetSurfaceType() : SURFACE_TYPE_NONE;
    // Relies on the enumerators from 1D to CUBE being contiguous and on all of them having
    // CSurface1DState as a base. Types outside the range get no View line.
    if (type >= SURFACE_TYPE_1D && type <= SURFACE_TYPE_CUBE)
    {
        const CSurface1DState* view = static_cast<const CSurface1DState*>(state);
        // A 1D state has no CSurface2DState part, so its height is logged as 0 instead of being
        // read through a wrong cast.
        const unsigned int height =
            type == SURFACE_TYPE_1D ? 0 : static_cast<const CSurface2DState*>(view)->GetHeight();
        // Face enables exist on cube states alone; the other types log 0, so the line keeps the
        // same number of fields.
        const unsigned int faces =
            type == SURFACE_TYPE_CUBE
                ? static_cast<const CSurfaceCubeState*>(view)->GetFaceEnables()
                : 0;
        // Written for refused states as well, under handle 0, so a test can see which view was
        // asked for.
        Log(CEvent("View") << handle << unsigned(type) << unsigned(view->GetFormat())
                           << view->GetOffset() << view->GetWidth() << height << view->GetMinLOD()
                           << view->GetMaxLOD() << view->GetMinArrayLevel()
                           << view->GetMaxArrayLevel() << faces);
    }
    return handle;
}

void ClearStateProcessor::DeleteSurfaceState(unsigned int handle)
{
    Log(CEvent("DeleteSurfaceState") << handle);
    DoubleStateProcessor::DeleteSurfaceState(handle);
}

unsigned int ClearStateProcessor::CreateSamplerState(CSamplerState* state)
{
    const bool refused = Countdown(ClearRecord::Current().refuseSamplerState);
    const unsigned int handle = refused ? 0 : DoubleStateProcessor::CreateSamplerState(state);
    Log(CEvent("CreateSamplerState") << handle);
    // The settings are logged even if the creation was refused; a null state gets just the
    // creation line.
    if (state != nullptr)
    {
        const SSamplerTextureAddressMode* address = state->GetTextureAddressMode();
        Log(CEvent("Sampler") << unsigned(state->GetMinFilterType())
                              << unsigned(state->GetMagFilterType())
                              << unsigned(state->GetMipFilterType()) << unsigned(address->u)
                              << unsigned(address->v) << unsigned(address->w) << state->GetMinLOD()
                              << state->GetMaxLOD() << state->GetBaseMipLevel()
                              << state->GetMipMapLODBias() << state->GetMaxAnisotropy());
    }
    return handle;
}

void ClearStateProcessor::DeleteSamplerState(unsigned int handle)
{
    Log(CEvent("DeleteSamplerState") << handle);
    DoubleStateProcessor::DeleteSamplerState(handle);
}

bool ClearStateProcessor::SetSurfaceState(unsigned int handle, SHADER_TYPE stage, unsigned int slot)
{
    Log(CEvent("SetSurfaceState") << handle << unsigned(stage) << slot);
    return DoubleStateProcessor::SetSurfaceState(handle, stage, slot);
}

bool ClearStateProcessor::SetSamplerState(unsigned int handle, SHADER_TYPE stage, unsigned int slot)
{
    Log(CEvent("SetSamplerState") << handle << unsigned(stage) << slot);
    return DoubleStateProcessor::SetSamplerState(handle, stage, slot);
}

bool ClearStateProcessor::SetColorBufferState(unsigned int handle, unsigned int index)
{
    // The base call comes first here, so anything it logs precedes this line. The line does not
    // carry the result: a failed binding looks the same in the log.
    const bool bound = DoubleStateProcessor::SetColorBufferState(handle, index);
    Log(CEvent("SetColorBufferState") << handle << index);
    return bound;
}

bool ClearStateProcessor::SetDepthBufferState(unsigned int handle)
{
    // Same order as for colour buffers: bind first, then log, whatever the outcome.
    const bool bound = DoubleStateProcessor::SetDepthBufferState(handle);
    Log(CEvent("SetDepthBufferState") << handle);
    return bound;
}

void ClearStateProcessor::SetPrimitiveTopology(PRIMITIVE_TOPOLOGY_TYPE topology)
{
    Log(CEvent("SetPrimitiveTopology") << unsigned(topology));
    DoubleStateProcessor::SetPrimitiveTopology(topology);
}

void ClearStateProcessor::SetVertexElement(unsigned int index, SVertexElement element)
{
    // The element is logged as passed in, before the base class handles it.
    Log(CEvent("SetVertexElement") << index << element);
    DoubleStateProcessor::SetVertexElement(index, element);
}

void ClearStateProcessor::SetVertexBufferAddressOffset(unsigned int index, unsigned int offset)
{
    Log(CEvent("SetVertexBufferAddressOffset") << index << offset);
    DoubleStateProcessor::SetVertexBufferAddressOffset(index, offset);
}

// ----- the primitive processor, the transport and the vertex-fetch stream -----

namespace
{
// Writes to the record that is current at the time of the call. ClearContext installs that record,
// so these doubles need a live ClearContext around them.
void Note(const CEvent& event)
{
    ClearRecord::Current().events.push_back(event.Text());
}
} // namespace

// Writes two dwords, a marker and the vertex count, in place of a real draw command. The caller
// must have at least 8 bytes free at p, which is advanced past them.
RETVAL RecordingPrimitiveProcessor::SendPrimitive(unsigned char*& p)
{
    // The marker's low byte numbers the draws modulo 256, so when m_Sent becomes 2 the first dword
    // is 0x7B00AA02.
    const uint32_t words[2] = {0x7B00AA00u | (++m_Sent & 0xFFu), m_Count};
    std::memcpy(p, words, sizeof(words));
    p += sizeof(words);
    Note(CEvent("SendPrimitive") << m_Count);
    return RETVAL_SUCCESS;
}

// Like the other setters of this class, it notes the value and does not pass it to the base class.
void RecordingPrimitiveProcessor::SetAccessType(PRIMITIVE_ACCESS_TYPE type)
{
    Note(CEvent("SetAccessType") << unsigned(type));
}

void RecordingPrimitiveProcessor::SetBaseVertexOffset(int64_t offset)
{
    Note(CEvent("SetBaseVertexOffset") << offset);
}

void RecordingPrimitiveProcessor::SetStartVertex(unsigned int vertex)
{
    Note(CEvent("SetStartVertex") << vertex);
}

void RecordingPrimitiveProcessor::SetVertexCount(unsigned int count)
{
    // Kept for SendPrimitive, which writes it into the command stream, so the count has to be set
    // before the draw.
    m_Count = count;
    Note(CEvent("SetVertexCount") << count);
}

void RecordingPrimitiveProcessor::SetStartInstance(unsigned int instance)
{
    Note(CEvent("SetStartInstance") << instance);
}

void RecordingPrimitiveProcessor::SetInstanceCount(unsigned int count)
{
    Note(CEvent("SetInstanceCount") << count);
}

RETVAL LoggedCommandTransport::Activate()
{
    // Noted before the base call, so whatever the activation triggers appears after it in the
    // events.
    Note(CEvent("Activate"));
    return CPrivateCommandTransport::Activate();
}

RETVAL LoggedCommandTransport::FlushCommandBuffer(FLUSH_TYPE flush, unsigned char endTokenType)
{
    // A stream of its own keeps the hexadecimal mode away from the token type, which stays
    // decimal: flags of 0x30 with token type 1 are noted as 0x30 and 1.
    std::ostringstream flags;
    flags << "0x" << std::hex << flush.Flags;
    Note(CEvent("FlushCommandBuffer") << flags.str() << unsigned(endTokenType));
    return CPrivateCommandTransport::FlushCommandBuffer(flush, endTokenType);
}

RETVAL LoggedCommandProcessor::SendPipelineControl(unsigned char*& p, FLUSH_TYPE flush,
                                                   PIPELINE_OPERATION operation, uint64_t value,
                                                   const void* address, unsigned int offset)
{
    // Only the flags are noted; operation, value, address and offset go on to the base class
    // without being logged here.
    std::ostringstream flags;
    flags << "0x" << std::hex << flush.Flags;
    Note(CEvent("PipelineControl") << flags.str());
    return RecordingCommandProcessor::SendPipelineControl(p, flush, operation, value, address,
                                                          offset);
}

RETVAL RecordingVertexFetchStream::SetVertexBuffer(unsigned int index, const void* data,
                                                   unsigned int pitch, unsigned int count,
                                                   unsigned char** cpu)
{
    ClearRecord& record = ClearRecord::Current();
    Note(CEvent("SetVertexBuffer") << index << pitch << count);
    // The pitch is how clear vertices are recognised; buffers with another pitch, or without data,
    // are noted but not copied.
    if (pitch == sizeof(SClearVertex) && data != nullptr)
    {
        const SClearVertex* vertices = static_cast<const SClearVertex*>(data);
        // Copies count vertices by value, so the test can inspect them after the caller's array is
        // gone.
        record.uploads.emplace_back(vertices, vertices + count);
    }
    const RETVAL injected = record.vertexBufferResult;
    // The injected result holds for one call: it is reset before it is examined, so the next
    // upload goes through to the base class.
    record.vertexBufferResult = RETVAL_SUCCESS;
    if (!Succeeded(injected))
    {
        // The base class is skipped, and cpu is left unwritten. The event and the copied vertices
        // stay in the record all the same.
        return injected;
    }
    return CPrivateVertexFetchStream::SetVertexBuffer(index, data, pitch, count, cpu);
}

// ----- the context -----

ClearContext::ClearContext() : m_pPrevious(ClearRecord::s_pCurrent)
{
    // Has to be in place before any double runs, since they look up their scripts and log through
    // the current record.
    ClearRecord::s_pCurrent = &record;
    SInterfaceFactoryTable& table = Table();
    // The table entries are replaced here, so a context built from this table afterwards gets the
    // doubles instead of the regular classes.
    table.stateProcessor = EveryFamilyRow<ClearStateProcessor, CPrivateStateProcessor, CContext>(
        "ClearStateProcessor");
    table.primitiveProcessor =
        EveryFamilyRow<RecordingPrimitiveProcessor, CPrivatePrimitiveProcessor, CContext>(
            "RecordingPrimitiveProcessor");
    table.commandTransport =
        EveryFamilyRow<LoggedCommandTransport, CPrivateCommandTransport, CContext>(
            "LoggedCommandTransport");
    table.vertexFetchStream =
        EveryFamilyRow<RecordingVertexFetchStream, CPrivateVertexFetchStream, CContext>(
            "RecordingVertexFetchStream");
    // This double is created for a command transport, where the other four are created for the
    // context.
    table.commandProcessor =
        EveryFamilyRow<LoggedCommandProcessor, CCommandProcessor, CPrivateCommandTransport>(
            "LoggedCommandProcessor");
    UseClearProcessor<CGen4ClearProcessor>("CGen4ClearProcessor");
}

ClearContext::~ClearContext()
{
    // The context goes first, while the resources and the record still exist: the doubles log and
    // look up scripts during its teardown.
    hal.Destroy();
    for (CSurfaceResource*& resource : m_Resources)
    {
        // Drops the references collected by MakeResource, MakeView and MakeRecord.
        DeleteObject(resource);
    }
    // Restoring the previous record lets one ClearContext live inside another, provided that the
    // inner one is destroyed first.
    ClearRecord::s_pCurrent = m_pPrevious;
}

// Makes a resource of the given kind and keeps its reference in m_Resources. The caller gets a
// borrowed pointer that stays valid until this context is destroyed, and must not release it; null
// means that the creation failed.
CSurfaceResource* ClearContext::MakeResource(RESOURCE_TYPE type, unsigned int width,
                                             unsigned int height, unsigned int arrayLevels,
                                             unsigned int allocation)
{
    // A plain number used as an address; all resources made here share it, so tests cannot tell
    // them apart by address.
    void* const address = reinterpret_cast<void*>(0x40000);
    const RESOURCE_ALLOCATION_TYPE kind = static_cast<RESOURCE_ALLOCATION_TYPE>(allocation);
    CSurfaceResource* resource = nullptr;
    switch (type)
    {
    case RESOURCE_TYPE_SURFACE_1D:
    {
        CSurface1DResource* r = nullptr;
        // Height is not used for this type.
        CSurface1DResource::Create(address, 0, width * 4, kind, width, 8, arrayLevels, 0, r);
        resource = r;
        break;
    }
    case RESOURCE_TYPE_SURFACE_3D:
    {
        CSurface3DResource* r = nullptr;
        CSurface3DResource::Create(address, 0, width * 4, kind, width, height, 8, arrayLevels, 0,
                                   r);
        resource = r;
        break;
    }
    case RESOURCE_TYPE_SURFACE_CUBE:
    {
        CSurfaceCubeResource* r = nullptr;
        CSurfaceCubeResource::Create(address, 0, width * 4, kind, width, height, 8, arrayLevels, 1,
                                     RESOURCE_SAMPLE_PATTERN_DEFAULT, 0, r);
        resource = r;
        break;
    }
    // Any type without a case of its own becomes a 2D surface with one sample.
    default:
    {
        CSurface2DResource* r = nullptr;
        CSurface2DResource::Create(address, 0, width * 4, kind, RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT,
                                   width, height, 8, arrayLevels, 1,
                                   RESOURCE_SAMPLE_PATTERN_DEFAULT, 0, r);
        resource = r;
        break;
    }
    }
    if (resource != nullptr)
    {
        // Failed creations stay out of the list.
        m_Resources.push_back(resource);
    }
    return resource;
}

// Builds a resource and a view of it from the description, hands the view to the state processor
// and returns the handle. The handle is 0 when refuseSurfaceState makes the processor refuse.
unsigned int ClearContext::MakeView(const SView& view)
{
    void* const address = reinterpret_cast<void*>(0x40000);
    const RESOURCE_ALLOCATION_TYPE kind = static_cast<RESOURCE_ALLOCATION_TYPE>(view.allocation);
    const SURFACE_FORMAT format = static_cast<SURFACE_FORMAT>(view.format);
    CSurfaceState* state = nullptr;
    switch (view.type)
    {
    case SURFACE_TYPE_1D:
    {
        // The downcast holds because MakeResource creates exactly this class for the type passed
        // to it.
        CSurface1DResource* resource = static_cast<CSurface1DResource*>(MakeResource(
            RESOURCE_TYPE_SURFACE_1D, view.width, 1, view.arrayLevels, view.allocation));
        CSurface1DState* s = nullptr;
        // minLevel is given as both the first and the last level, so the view covers a single
        // level; the array range comes from the description.
        CSurface1DState::Create(format, 0, view.width, view.minLevel, view.minLevel, view.minArray,
                                view.maxArray, resource, s);
        state = s;
        break;
    }
    case SURFACE_TYPE_3D:
    {
        CSurface3DResource* resource = static_cast<CSurface3DResource*>(MakeResource(
            RESOURCE_TYPE_SURFACE_3D, view.width, view.height, view.arrayLevels, view.allocation));
        CSurface3DState* s = nullptr;
        CSurface3DState::Create(format, 0, view.width, view.height, view.minLevel, view.minLevel,
                                view.minArray, view.maxArray, resource, s);
        state = s;
        break;
    }
    case SURFACE_TYPE_CUBE:
    {
        // A cube gets 6 array levels, one for each face, whatever arrayLevels says.
        CSurfaceCubeResource* resource = static_cast<CSurfaceCubeResource*>(
            MakeResource(RESOURCE_TYPE_SURFACE_CUBE, view.width, view.height, 6, view.allocation));
        CSurfaceCubeState* s = nullptr;
        CSurfaceCubeState::Create(format, 0, view.width, view.height, kAllCubeFaces, view.minLevel,
                                  view.minLevel, view.minArray, view.maxArray, resource, s);
        state = s;
        break;
    }
    default:
    {
        // Created here and not through MakeResource, which fixes the sample count at 1, while this
        // case has to honour view.samples.
        CSurface2DResource* resource = nullptr;
        CSurface2DResource::Create(address, 0, view.width * 4, kind,
                                   RESOURCE_MIPMAP_LAYOUT_MODE_DEFAULT, view.width, view.height, 8,
                                   view.arrayLevels, view.samples, RESOURCE_SAMPLE_PATTERN_DEFAULT,
                                   0, resource);
        if (resource != nullptr)
        {
            // Because MakeResource is bypassed, the reference must be stored by hand for the
            // destructor to release it.
            m_Resources.push_back(resource);
        }
        CSurface2DState* s = nullptr;
        CSurface2DState::Create(format, 0, view.width, view.height, view.minLevel, view.minLevel,
                                view.minArray, view.maxArray, 0, 0, resource, s);
        state = s;
        break;
    }
    }
    const unsigned int handle = hal.context->StateProcessor()->CreateSurfaceState(state);
    // Drops this function's own reference to the state; the test goes on with the handle alone.
    CSurfaceState::Delete(state);
    return handle;
}

CPrivate2DResource* ClearContext::MakeRecord(unsigned int depthBuffer,
                                             PRIVATE_2D_RESOURCE_TYPE type, unsigned int width,
                                             unsigned int height)
{
    // The front end refuses the memory of such surfaces; the fake hands it out for the record.
    CPrivate2DResource* record = nullptr;
    // Switched on just around the creation, so code under test still meets the refusal afterwards.
    hal.ghal.SetProvidesSurfaces(true);
    CPrivate2DResource::Create(hal.context->ResourceManager(), type, width, height, width, height,
                               1, 1, 0, record);
    // Switched back before the result is examined, so a failed creation does not leave the fake
    // providing surfaces.
    hal.ghal.SetProvidesSurfaces(false);
    if (record != nullptr)
    {
        // The list owns the reference; the map entry below is a plain pointer to the same record.
        m_Resources.push_back(record);
        // The processor finds the record by its depth-buffer number. Types other than HIZ go to
        // stencilRecords, and a second record for the same number and type replaces the first in
        // the map, while both stay in m_Resources.
        ClearStateProcessor* sp = StateProcessor();
        (type == PRIVATE_2D_RESOURCE_TYPE_HIZ ? sp->hizRecords : sp->stencilRecords)[depthBuffer] =
            record;
    }
    return record;
}

// Makes a view over a buffer that starts at offset 0 and spans the full length, and returns its
// handle.
unsigned int ClearContext::MakeBufferView(unsigned int format, unsigned int length)
{
    CBufferResource* resource = nullptr;
    CBufferResource::Create(reinterpret_cast<void*>(0x80000), 0, length, 0, resource);
    CBufferState* state = nullptr;
    CBufferState::Create(static_cast<SURFACE_FORMAT>(format), 0, length, resource, state);
    // Unlike the surface resources, this one is not put in m_Resources; its creator's reference
    // ends here, once the state has been made from it.
    DeleteObject(resource);
    const unsigned int handle = hal.context->StateProcessor()->CreateSurfaceState(state);
    CBufferState::Delete(state);
    return handle;
}
// ----- the per-layer depth-buffer table -----

HiZStencilTable::HiZStencilTable(std::vector<std::vector<uint32_t>> levels, bool separateStencil)
    : m_Levels(std::move(levels))
{
    // Iterates by reference because the addresses of the stored rows are taken; pointers into
    // copies would dangle after each step. The rows in m_Levels must not be resized later for the
    // same reason.
    for (std::vector<uint32_t>& row : m_Levels)
    {
        // An empty level becomes a null row, which keeps the later levels at their own index.
        m_Rows.push_back(row.empty() ? nullptr : row.data());
    }
    // With no levels at all the table pointer is null as well.
    m_Data.levelLayers = m_Rows.empty() ? nullptr : m_Rows.data();
    m_Data.separateStencil = separateStencil ? 1 : 0;
}

// Hangs the table on a resource. The resource gets a pointer to m_Data, so this object must stay
// alive and in place for as long as the resource may read it.
void HiZStencilTable::AttachTo(CSurfaceResource* resource)
{
    // The cast requires a resource whose class derives from CSurface1DResource, which is where
    // GetLODs is reached.
    const unsigned int levels = static_cast<const CSurface1DResource*>(resource)->GetLODs();
    if (m_Rows.size() < levels)
    {
        // Pads with null rows so that an index by level stays in bounds: two rows for a resource
        // with four levels become four, the last two null. Surplus rows are kept.
        m_Rows.resize(levels, nullptr);
    }
    // Refreshed because the resize may have moved the array that the constructor pointed to.
    m_Data.levelLayers = m_Rows.data();
    resource->SetHizStencilResourceData(&m_Data);
}
} // namespace gfxtest
