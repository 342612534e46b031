// HostFrame.cpp: the host's frame.
#include "tools/frame/HostFrame.h"

#include <cstdio>
#include <cstring>

#include "tools/programs/SamplePrograms.h"

namespace gfxframe
{
namespace
{
// GL values of the host state the frame sets.
constexpr uint16_t kGLLess = 0x201;
constexpr uint16_t kGLAlways = 0x207;
constexpr uint16_t kGLKeep = 0x1E00;
constexpr uint16_t kGLOne = 1;
constexpr uint16_t kGLZero = 0;
constexpr uint16_t kGLFuncAdd = 0x8006;
constexpr uint16_t kGLCopy = 0x1503;
constexpr uint16_t kGLCounterClockwise = 0x901;
constexpr uint16_t kGLExp = 0x800;
} // namespace

// Fills the caller's three vertices with a red, a green and a blue corner. Each w is 1, so the
// perspective divide leaves the positions unchanged. The copy is sized by the local array because
// the parameter is only a pointer.
void DefaultTriangle(FrameVertex vertices[3])
{
    const FrameVertex corners[3] = {
        {{-0.5f, -0.5f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}},
        {{0.5f, -0.5f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}},
        {{0.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    std::memcpy(vertices, corners, sizeof(corners));
}

GLDHostChangeRec FirstFrameChanges()
{
    // Word 0: every state group, the draw and read framebuffer bindings and the routing; word
    // 1: the primitive group (no texture unit is in use); word 2: the viewport; word 3: the
    // programs, the fallback request, the queries, the two-sided colour, the colour clamp and
    // the vertex array layout.
    return GLDHostChangeRec{{0xFFFFFFFFu, 0x80000000u, 0x00000001u, 0xB1D09000u}};
}

// Raises the same viewport bit in word 2 as the first frame does, but no program or primitive
// group bits. Resize only stores the new size, so these changes have to go to Draw for the driver
// to be told of it.
GLDHostChangeRec ResizeChanges()
{
    return GLDHostChangeRec{{0x00000080u, 0, 0x00000001u, 0}};
}

// Sets only the fields named here; the rest of the record stays as the caller left it.
void PrepareHostState(GLDHostStateRec& state, uint32_t width, uint32_t height)
{
    state.depthRange[0] = 0.0f;
    state.depthRange[1] = 1.0f;
    state.depthRange[2] = 1.0f;
    state.depthRange[3] = 1.0f;
    state.textureTargets = ~uint64_t(0); // no unit samples a target
    state.textureEnableMask = 0;
    state.drawBuffers[0] = kGLBack;
    state.readBuffer = kGLBack;
    state.alphaFunction = kGLAlways;
    state.alphaReference = 0.0f;
    // One and zero with the add equation give source * 1 + destination * 0, so even a blended
    // pixel would come out as its source colour.
    state.blendSourceRGB = kGLOne;
    state.blendSourceAlpha = kGLOne;
    state.blendDestinationRGB = kGLZero;
    state.blendDestinationAlpha = kGLZero;
    state.blendEquationRGB = kGLFuncAdd;
    state.blendEquationAlpha = kGLFuncAdd;
    state.ditherEnable = 0;
    state.logicOp = kGLCopy;
    for (uint8_t& mask : state.colorWriteMask)
    {
        mask = 1;
    }
    // In GL the depth mask governs clears too, so it stays on for Clear to reset the depth plane,
    // while the disabled depth test keeps the triangle from writing depth.
    state.depthWriteMask = 1;
    state.depthTestEnable = 0;
    state.depthFunction = kGLLess;
    for (GLDHostStencilFaceRec& face : state.stencilFaces)
    {
        face.valueMask = 0xFF;
        face.function = kGLAlways;
        face.failOperation = kGLKeep;
        face.depthFailOperation = kGLKeep;
        face.depthPassOperation = kGLKeep;
    }
    for (uint8_t& mask : state.stencilWriteMasks)
    {
        mask = 0xFF;
    }
    state.frontFace = kGLCounterClockwise;
    state.lineWidth = 1.0f;
    state.pointSize = 1.0f;
    state.pointSizeMax = 1.0f;
    state.cullFaceMode = kGLBack;
    state.polygonModes[0] = kGLFill;
    state.polygonModes[1] = kGLFill;
    state.fogMode = kGLExp;
    state.clearColor[0] = 0.25f;
    state.clearColor[1] = 0.25f;
    state.clearColor[2] = 0.5f;
    state.clearColor[3] = 1.0f;
    state.clearDepth = 1.0;
    HostFrame::SetViewport(state, width, height);
}

void HostFrame::SetViewport(GLDHostStateRec& state, uint32_t width, uint32_t height)
{
    state.viewport[0] = 0;
    state.viewport[1] = 0;
    state.viewport[2] = static_cast<int32_t>(width);
    state.viewport[3] = static_cast<int32_t>(height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Three scales, then three offsets, taking -1..1 to the window and depth to 0..1. For 640 x
    // 480 this is {320, 240, 0.5, 320, 240, 0.5}, so x = -0.5 lands at -0.5 * 320 + 320 = 160.
    // Triangle reads the same six values.
    const float transform[6] = {w / 2, h / 2, 0.5f, w / 2, h / 2, 0.5f};
    std::memcpy(state.viewportTransform, transform, sizeof(transform));
}

HostFrame::HostFrame(const FrameEntries& entries, GLDSharedRec* shared, GLDContextRec* ctx,
                     GLDHostStateRec& state)
    : m_entries(entries), m_shared(shared), m_ctx(ctx), m_state(state)
{
}

// Ends a frame still open, so the context and the shared record must outlive this object in that
// case. After an explicit End this does nothing.
HostFrame::~HostFrame()
{
    End();
}

// Keeps copies, so the caller's builders may go away afterwards. Only Begin reads them, so a pair
// set later has no effect until the next Begin.
void HostFrame::UsePrograms(const PlatformHost::PPStreamBuilder& vertex,
                            const PlatformHost::PPStreamBuilder& fragment)
{
    m_vertexStream.reset(new PlatformHost::PPStreamBuilder(vertex));
    m_fragmentStream.reset(new PlatformHost::PPStreamBuilder(fragment));
}

// Creates both programs, makes them current in the host state, then has the driver fill the
// dispatch table that Draw calls through. On failure it returns false with the reason in stop and
// leaves initResult unwritten; on success the init value is handed back without being judged.
bool HostFrame::Begin(uint32_t* initResult, std::string& stop)
{
    const bool chosen = m_vertexStream != nullptr && m_fragmentStream != nullptr;
    m_vertexHost.reset(new PlatformHost::HostProgram(
        kGLDTargetVertexProgram, kGLDStageVertex,
        chosen ? m_vertexStream->Build() : gfxprograms::PassThroughVertexProgram().Build()));
    m_fragmentHost.reset(new PlatformHost::HostProgram(
        kGLDTargetFragmentProgram, kGLDStageFragment,
        chosen ? m_fragmentStream->Build() : gfxprograms::ColourFragmentProgram().Build()));
    int32_t result =
        m_entries.gldCreatePipelineProgram(m_shared, &m_vertexProgram, &m_vertexHost->record);
    if (result == 0)
    {
        result = m_entries.gldCreatePipelineProgram(m_shared, &m_fragmentProgram,
                                                    &m_fragmentHost->record);
    }
    if (result != 0)
    {
        stop = "gldCreatePipelineProgram failed: error " + std::to_string(result);
        // Destroys a vertex program that was created before the fragment program failed. The host
        // state has not been redirected yet, so End leaves it alone.
        End();
        return false;
    }
    m_objects = {};
    m_objects.vertexProgram = m_vertexProgram;
    m_objects.fragmentProgram = m_fragmentProgram;
    // Remembered so that End can put the host's own bindings back.
    m_savedObjects = m_state.currentObjects;
    m_state.currentObjects = &m_objects;
    const uint32_t init = m_entries.gldInitDispatch(m_ctx, &m_table, m_description);
    if (initResult != nullptr)
    {
        *initResult = init;
    }
    return true;
}

// The cast is unchecked: F must be the signature belonging to that slot. The result can be null,
// which Clear tests for.
template <class F> F HostFrame::Slot(uint32_t slot) const
{
    return reinterpret_cast<F>(const_cast<void*>(GLDDispatchSlot(m_table, slot)));
}

// The update comes first because its result decides how Triangle draws. The swap runs even when
// Triangle has set a stop reason.
FrameResult HostFrame::Draw(const FrameVertex vertices[3], GLDHostChangeRec changes)
{
    FrameResult r;
    Update(changes, r);
    Clear();
    Triangle(vertices, r);
    Swap(r);
    return r;
}

void HostFrame::Update(GLDHostChangeRec changes, FrameResult& r)
{
    r.updateResult = m_entries.gldUpdateDispatch(m_ctx, &m_table, &changes);
    // Keeps bits 0 and 2, the ones Triangle chooses by: 0xD gives 5, 0x6 gives 4, and 0x3 gives 1,
    // which leaves the drawing to the host.
    r.renderers = r.updateResult & 0x5;
}

void HostFrame::Clear()
{
    const ClearFunc clear = Slot<ClearFunc>(kGLDSlotClear);
    if (clear != nullptr)
    {
        clear(m_ctx, kGLColorBufferBit | kGLDepthBufferBit);
    }
}

void HostFrame::Triangle(const FrameVertex vertices[3], FrameResult& r)
{
    if (r.renderers == 5)
    {
        r.triangleRoad = "the primitive buffer (slots 23 and 24)";
        const BeginPrimitiveBufferFunc begin =
            Slot<BeginPrimitiveBufferFunc>(kGLDSlotBeginPrimitiveBuffer);
        const EndPrimitiveBufferFunc end = Slot<EndPrimitiveBufferFunc>(kGLDSlotEndPrimitiveBuffer);
        void* at = begin(m_ctx, kModeTriangles, &r.granted);
        // A grant below three vertices counts as no room, since the copy below always writes
        // three.
        if (at == nullptr || r.granted < 3)
        {
            r.stop = "the primitive buffer granted no room for the triangle";
        }
        else
        {
            std::memcpy(at, vertices, 3 * sizeof(FrameVertex));
            r.written = at;
            end(m_ctx, 0, kModeTriangles, 3);
        }
    }
    else if (r.renderers == 4)
    {
        r.triangleRoad = "three host vertices in window coordinates (slot 11)";
        GLDVertex window[3];
        for (int i = 0; i < 3; ++i)
        {
            const float* p = vertices[i].position;
            const float* t = m_state.viewportTransform;
            // Does by hand the perspective divide and viewport transform, passing 1/w as the
            // fourth coordinate, so w must not be zero. At 640 x 480, (0.5, -0.5, 0, 1) becomes
            // (480, 120, 0.5, 1).
            window[i] = PlatformHost::VertexBuilder()
                            .Position(p[0] / p[3] * t[0] + t[3], p[1] / p[3] * t[1] + t[4],
                                      p[2] / p[3] * t[2] + t[5], 1.0f / p[3])
                            .Color(vertices[i].color[0], vertices[i].color[1], vertices[i].color[2],
                                   vertices[i].color[3])
                            .Build();
        }
        Slot<TrianglesFunc>(11)(m_ctx, window, 3, kModeTriangles);
    }
    else
    {
        r.triangleRoad = "none: the host renders it itself";
        char text[96];
        std::snprintf(text, sizeof(text),
                      "the update chose host rendering (result word 0x%x): the host draws the "
                      "triangle itself",
                      r.updateResult);
        r.stop = text;
    }
}

void HostFrame::Swap(FrameResult& r)
{
    // A result of -1 also stands for a table without a swap entry.
    r.swapResult = m_table.swap != nullptr ? m_table.swap(m_ctx) : -1;
}

void HostFrame::Resize(uint32_t width, uint32_t height)
{
    SetViewport(m_state, width, height);
}

// Undoes Begin, and can be called repeatedly: the program pointers are nulled as they are
// destroyed, so a second call returns at once.
void HostFrame::End()
{
    if (m_vertexProgram == nullptr && m_fragmentProgram == nullptr)
    {
        return;
    }
    // A host unbinds a program before it destroys it: the context's current-program slot and
    // its variants would otherwise keep pointing at the freed record.
    if (m_state.currentObjects == &m_objects)
    {
        m_objects = {};
        m_state.currentObjects = m_savedObjects;
    }
    for (GLDPipelineProgramRec** program : {&m_vertexProgram, &m_fragmentProgram})
    {
        if (*program != nullptr)
        {
            m_entries.gldUnbindPipelineProgram(m_ctx, *program);
            m_entries.gldDestroyPipelineProgram(m_shared, *program);
            *program = nullptr;
        }
    }
    // The host records go last, after the driver programs created from them are destroyed.
    m_vertexHost.reset();
    m_fragmentHost.reset();
}
} // namespace gfxframe
