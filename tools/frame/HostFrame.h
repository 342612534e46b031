// HostFrame.h: one frame as a host GL framework makes it on a context with a window drawable:
// the host records, the render dispatch table, a pass-through vertex program (position and
// colour) and fragment program (colour) bound as the host's current programs, the dispatch
// update, a clear through slot 1, a triangle through the slots the update result's renderer
// bits name, and a swap through slot 29; then the programs unbound and destroyed.
//
// The triangle: with the hardware vertex processing set (result bits 5) the host writes its
// three vertices in the vertex program's layout (a 16-byte slot per attribute: position, then
// colour) through the primitive buffer (slots 23 and 24); with host vertex processing (4) it
// hands three GLDVertex records in window coordinates to slot 11; with host rendering (0) it
// would draw the triangle itself, and the frame says so.
//
// The host program and the front-end tests make the same frame, through the entries of their
// road (FrameEntries).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Host/HostInterface.h"
#include "Platform/Host/HostVertex.h"
#include "Platform/Host/PPStreamBuilder.h"

namespace gfxframe
{
extern "C"
{
    typedef int32_t (*CreatePipelineProgramFunc)(GLDSharedRec* shared, GLDPipelineProgramRec** out,
                                                 const GLDHostProgramRec* hostProgram);
    typedef int32_t (*UnbindPipelineProgramFunc)(GLDContextRec* ctx,
                                                 GLDPipelineProgramRec* program);
    typedef int32_t (*DestroyPipelineProgramFunc)(GLDSharedRec* shared,
                                                  GLDPipelineProgramRec* program);
    // Slots 1, 11, 23 and 24 of the render dispatch table.
    typedef void (*ClearFunc)(GLDContextRec* ctx, unsigned int mask);
    typedef void (*TrianglesFunc)(GLDContextRec* ctx, const GLDVertex* v, int n, unsigned int mode);
    typedef void* (*BeginPrimitiveBufferFunc)(GLDContextRec* ctx, unsigned int mode,
                                              unsigned int* vertexCount);
    typedef void (*EndPrimitiveBufferFunc)(GLDContextRec* ctx, uint64_t unused, unsigned int mode,
                                           unsigned int vertexCount);
}

// The plug-in entries the frame calls beyond the render dispatch table.
struct FrameEntries
{
    GLDInitDispatchFunc gldInitDispatch = nullptr;
    GLDUpdateDispatchFunc gldUpdateDispatch = nullptr;
    CreatePipelineProgramFunc gldCreatePipelineProgram = nullptr;
    UnbindPipelineProgramFunc gldUnbindPipelineProgram = nullptr;
    DestroyPipelineProgramFunc gldDestroyPipelineProgram = nullptr;
};

// GL values the frame uses.
constexpr uint16_t kGLBack = 0x405;
constexpr uint16_t kGLFill = 0x1B02;
constexpr unsigned int kGLColorBufferBit = 0x4000;
constexpr unsigned int kGLDepthBufferBit = 0x100;
constexpr unsigned int kModeTriangles = 4; // the host's GL primitive mode

// A vertex of the triangle as the vertex program reads it: position, then colour.
struct FrameVertex
{
    float position[4];
    float color[4];
};
static_assert(sizeof(FrameVertex) == 32, "two 16-byte attribute slots");

// The triangle of the default frame in clip coordinates, red, green and blue corners.
void DefaultTriangle(FrameVertex vertices[3]);

// The change words a host sets for the first frame of a context: every piece of state.
GLDHostChangeRec FirstFrameChanges();
// After the drawable changed size: the draw buffers and the viewport.
GLDHostChangeRec ResizeChanges();

// Sets the host GL state the frame draws with on a record the context will be made with: the
// viewport (0, 0, width, height) with its transform, depth test off, the clear colour, draw
// buffer GL_BACK, filled polygons, 1-pixel lines and points, no texture on any unit.
void PrepareHostState(GLDHostStateRec& state, uint32_t width, uint32_t height);

// What a frame did.
struct FrameResult
{
    uint32_t updateResult = 0; // gldUpdateDispatch's result word
    // The renderer set of the result's bits 0 and 2: 5 hardware vertices, 4 host vertices, 0
    // host rendering.
    uint32_t renderers = 0;
    const char* triangleRoad = ""; // how the triangle went to the driver
    unsigned int granted = 0;      // vertices the primitive buffer granted (road 5)
    const void* written = nullptr; // where the host wrote them
    int32_t swapResult = 0;
    // Empty when every step ran; else which step could not and why.
    std::string stop;
};

class HostFrame
{
public:
    // The frame on the context (made with `state`, which must outlive the frame) of the share
    // group.
    HostFrame(const FrameEntries& entries, GLDSharedRec* shared, GLDContextRec* ctx,
              GLDHostStateRec& state);
    ~HostFrame();
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    // The programs Begin creates in place of the pass-through pair (before Begin): a frame
    // whose vertices carry other attributes in their second 16-byte slot, such as a texture
    // coordinate, with a fragment program that reads them.
    void UsePrograms(const PlatformHost::PPStreamBuilder& vertex,
                     const PlatformHost::PPStreamBuilder& fragment);
    // Creates the two programs, makes them the host's current ones and fills the dispatch
    // table (gldInitDispatch's result in *initResult); false, with `stop` saying why, when a
    // program could not be created.
    bool Begin(uint32_t* initResult, std::string& stop);
    // One frame: the update with the change words, the clear, the triangle, the swap.
    FrameResult Draw(const FrameVertex vertices[3], GLDHostChangeRec changes);
    // Its steps, for a host that draws without a clear or draws more than one triangle.
    void Update(GLDHostChangeRec changes, FrameResult& r);
    void Clear();
    void Triangle(const FrameVertex vertices[3], FrameResult& r);
    void Swap(FrameResult& r);
    // The programs unbound from the context, then destroyed; also done by the destructor.
    void End();

    // Sets the viewport to the drawable's new size (the host's part of a resize).
    void Resize(uint32_t width, uint32_t height);
    // The viewport (0, 0, width, height) and its transform in the host state.
    static void SetViewport(GLDHostStateRec& state, uint32_t width, uint32_t height);

    const GLDRenderDispatchTable& Table() const { return m_table; }
    const uint8_t* Description() const { return m_description; }
    GLDPipelineProgramRec* VertexProgram() const { return m_vertexProgram; }
    GLDPipelineProgramRec* FragmentProgram() const { return m_fragmentProgram; }

private:
    template <class F> F Slot(uint32_t slot) const;

    FrameEntries m_entries;
    GLDSharedRec* m_shared;
    GLDContextRec* m_ctx;
    GLDHostStateRec& m_state;
    GLDHostCurrentObjectRec m_objects = {};
    GLDHostCurrentObjectRec* m_savedObjects = nullptr;
    GLDRenderDispatchTable m_table = {};
    uint8_t m_description[24] = {};
    std::unique_ptr<PlatformHost::PPStreamBuilder> m_vertexStream; // null: the pass-through pair
    std::unique_ptr<PlatformHost::PPStreamBuilder> m_fragmentStream;
    std::unique_ptr<PlatformHost::HostProgram> m_vertexHost;
    std::unique_ptr<PlatformHost::HostProgram> m_fragmentHost;
    GLDPipelineProgramRec* m_vertexProgram = nullptr;
    GLDPipelineProgramRec* m_fragmentProgram = nullptr;
};
} // namespace gfxframe
