// CPrivateClearProcessor.h: GHAL3D::CPrivateClearProcessor, the family-independent layer of the
// clear processor, and GHAL3D::SClearVertex, the vertex of its rectangles.
//
// The layer owns what every clear and copy draws with:
//   - two software state contexts of the state processor: [0] the clear context, in which every
//     clear and copy sets its state, [1] the resolve context of the family-7 resolves;
//   - a primitive processor of its own (not the context's), which writes the draw command.
// The state and primitive commands of an operation are written straight into the command
// buffer, each into a reservation of the command transport of its own size and committed as far
// as it was written, as the front end's draws write theirs. The front end links each patch
// token by the address it is written at, so a command may only be written where it stays: an
// assembly elsewhere and a copy would leave the token chain pointing outside the buffer. What an
// operation wrote before a later step failed (its state, the draws of earlier rectangles) stays
// in the buffer as it was written, its tokens linked; writing allocates nothing.
// The factory makes the Gen4 clear processor for core families 3, 4 and 6 and the family-7 one
// for family 7.
//
// One drawing operation: make the clear context current and set its state, ResetCommandStream,
// bind the target and the shaders, SendRectangle for each rectangle; finally make the caller's
// software state context current again.
//
// Binding the pipeline follows the retry bits of the state processor's result (4 flush the
// command buffer, 8 free system memory, 16 free video memory) and is bounded: at most
// kBindAttempts attempts in all, and it stops as soon as no corrective step was possible.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/CPublicClearProcessor.h"
#include "GHAL3D/FlushType.h"

namespace GHAL3D
{
class CContext;
class CPrivatePrimitiveProcessor;
class CPrivateStateProcessor;
class CPublicStateProcessor;

// The vertex of every clear and copy rectangle, as the GPU reads it from the vertex buffer.
struct SClearVertex
{
    float position[4];   // clears: x, y, depth, 1; copies: x, y, 1, 1
    float color[4];      // clears: the colour (raw bits for integer formats); copies: the
                         // texture coordinate
    uint32_t firstLayer; // first render-target array layer the geometry shader writes
    uint32_t lastLayer;  // last one, inclusive
};
static_assert(sizeof(SClearVertex) == 40, "a clear vertex is 40 bytes");
static_assert(offsetof(SClearVertex, color) == 16, "colour at byte 16");
static_assert(offsetof(SClearVertex, firstLayer) == 32, "first layer at byte 32");
static_assert(offsetof(SClearVertex, lastLayer) == 36, "last layer at byte 36");

class CPrivateClearProcessor : public CPublicClearProcessor
{
public:
    // Vertices of one rectangle and their stride.
    static constexpr unsigned int kRectangleVertexCount = 3;
    static constexpr unsigned int kClearVertexStride = sizeof(SClearVertex);
    // Pipeline bindings of one operation, the first included.
    static constexpr unsigned int kBindAttempts = 3;
    // The software state contexts.
    static constexpr unsigned int kClearStateContext = 0;
    static constexpr unsigned int kResolveStateContext = 1;
    static constexpr unsigned int kStateContextCount = 2;

    // The family's clear processor for the context, by the object convention (one reference,
    // then Initialize): 8 with out null for a family without one, 2 for a null context or a
    // family whose class is not linked in; a failed Initialize's result with out null.
    static RETVAL Create(CContext* context, CPrivateClearProcessor*& out);
    // Drops one reference (destroying the processor at the last) and nulls p.
    static void Delete(CPrivateClearProcessor*& p);

    explicit CPrivateClearProcessor(CContext* context) : m_pContext(context) {}
    // Deletes the valid software state contexts and the primitive processor.
    ~CPrivateClearProcessor() override;

    // The two software state contexts (0 without cause bits when one cannot be made), then
    // the primitive processor, whose result is returned with all its bits.
    RETVAL Initialize() override;

    // Makes the two software state contexts: 1, or 0 at the first that cannot be made (its
    // handle stays stored as the state processor returned it).
    RETVAL CreateSWStates();
    // Deletes every valid software state context and sets its handle to 0.
    void DeleteSWStates();

    CContext* Context() const { return m_pContext; }
    // The context's state processor; null without a context.
    CPrivateStateProcessor* StateProcessor() const;
    CPrivatePrimitiveProcessor* PrimitiveProcessor() const { return m_pPrimitiveProcessor; }
    unsigned int GetSWStateHandle(unsigned int index) const
    {
        return index < kStateContextCount ? m_StateHandles[index] : 0;
    }

    // Vertex elements 0 to 3 of the clear layout: position (four floats at 0), colour (four
    // floats at 16), first and last layer (one 32-bit unsigned integer each at 32 and 36), all
    // from vertex buffer 0.
    static void SetClearVertexElements(CPublicStateProcessor* stateProcessor);
    // The three vertices of a rectangle, right-bottom, left-bottom, left-top: clears at depth
    // `depth` with the colour; copies at z 1 with the texture coordinate equal to the position
    // (y 0 for a 1D source). Layer words 0.
    static void SetupClearVertices(const SRectangle<float>& rect, const SColor& colour, float depth,
                                   SClearVertex* vertices);
    static void SetupCopyVertices(const SRectangle<float>& rect, SClearVertex* vertices, bool oneD);

    // Whether a handle the state processor handed out names an object (0 and 0xFFFFFFFF are
    // its refusals).
    static bool IsValidHandle(unsigned int handle) { return handle != 0 && handle != 0xFFFFFFFFu; }
    // The result with bit 0 cleared and bit 3 (out of memory) set.
    static RETVAL OutOfMemory(RETVAL result)
    {
        return (result & ~RETVAL(RETVAL_SUCCESS)) | RETVAL_OUT_OF_SYSTEM_MEMORY;
    }

    // Starts an operation: the next state written is the whole state.
    void ResetCommandStream() { m_WholeStateWritten = false; }
    // Binds the pipeline and writes the state into the command buffer: the whole state first in
    // an operation and first in a command buffer (after a flush the binding asked for), else
    // the changed state only. The binding result, or the transport's answer when the command
    // buffer has no room (4: flush first), or the failure of the state processor's writing.
    RETVAL SyncState();
    // Binds the vertices as vertex buffer 0 and writes the state and one primitive command for
    // `count` vertices into the command buffer.
    RETVAL SendRectangle(const void* vertices, unsigned int stride, unsigned int count);
    // The whole current state followed by one pipeline-control command with the flush type and
    // no post-sync operation, as an operation of its own.
    RETVAL SendPipelineControl(FLUSH_TYPE flush);

protected:
    // The state handle of the clear context.
    unsigned int ClearStateHandle() const { return m_StateHandles[kClearStateContext]; }

private:
    // Binds the pipeline of the current software state context, acting on the retry bits of
    // each result; the last binding result.
    RETVAL BindPipeline();
    // After a successful binding: validates the state and writes it into the command buffer
    // (the whole state or the dirty state, as SyncState says); `result` gets the transport's
    // answer when the buffer has no room, or the failure of the writing.
    void WriteState(RETVAL& result);
    // Reserves `size` bytes in the command buffer, lets `write` fill them from the start and
    // commits what it wrote, whatever it returned; the transport's answer when the bytes do not
    // fit, else the writer's result.
    template <class Write> RETVAL WriteCommands(unsigned int size, Write write);

    CPrivatePrimitiveProcessor* m_pPrimitiveProcessor = nullptr; // owned
    CContext* m_pContext;                                        // not owned
    // Whether the current operation wrote its whole state (ResetCommandStream clears it).
    bool m_WholeStateWritten = false;
    unsigned int m_StateHandles[kStateContextCount] = {0, 0};
};
} // namespace GHAL3D
