// Gen4StreamOutputScene.h: gfxtest::StreamOutputScene, the stream-output objects a test binds
// in the current context of a Gen4 state processor: a stream output of chosen declarations,
// stream-output buffers (stream buffer resources under stream-buffer surface states) and their
// stream-vertex-buffer-index counter buffers (private GPU-written resources, mapped for the
// test to write the counters the GPU would have written).
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/api/CPrivateResource.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/StateProcessorFixture.h"

namespace gfxtest
{
class StreamOutputScene
{
public:
    StreamOutputScene(GHAL3D::CGen4PrivateStateProcessor* sp,
                      GHAL3D::SGen4StateProcessorContext* context)
        : m_sp(sp), m_context(context)
    {
    }
    ~StreamOutputScene()
    {
        for (GHAL3D::CPrivateResource*& counters : m_counters)
        {
            GHAL3D::CPrivateResource::Delete(counters);
        }
    }
    StreamOutputScene(const StreamOutputScene&) = delete;
    StreamOutputScene& operator=(const StreamOutputScene&) = delete;

    // A stream output of the declarations {slot, mask}, register d + 1 each, bound in the
    // context; `stride` is the element size of a stream output that writes slot 0 alone.
    void Bind(const std::vector<std::pair<unsigned int, unsigned int>>& declarations,
              unsigned int stride)
    {
        GHAL3D::CStreamOutput* so = nullptr;
        ASSERT_EQ(GHAL3D::CStreamOutput::Create(static_cast<unsigned int>(declarations.size()),
                                                stride, so),
                  1u);
        m_output = Ref<GHAL3D::CStreamOutput>(so);
        for (unsigned int d = 0; d < declarations.size(); ++d)
        {
            ASSERT_EQ(so->SetStreamOutputDeclaration(d, declarations[d].first, d + 1,
                                                     declarations[d].second),
                      1u);
        }
        m_context->Public.streamOutput = m_sp->CreateStreamOutput(so);
        ASSERT_NE(m_context->Public.streamOutput, 0u);
    }
    // A stream buffer of the size bound to the slot at the offset.
    GHAL3D::CStreamBufferResource* Buffer(unsigned int slot, uint32_t size, uint32_t offset)
    {
        Ref<GHAL3D::CStreamBufferResource> buffer =
            MakeRef<GHAL3D::CStreamBufferResource>(nullptr, 0x300u + slot, size, 0u);
        m_context->Public.streamOutputBuffers[slot] =
            m_sp->CreateSurfaceState(MakeRef<StreamBufferState>(size, buffer.get()).get());
        m_context->Public.streamOutputBufferOffsets[slot] = offset;
        m_buffers.push_back(std::move(buffer));
        return m_buffers.back().get();
    }
    // The slot's counter buffer of `count` zeroed counters; its memory.
    uint32_t* Counters(unsigned int slot, unsigned int count)
    {
        GHAL3D::CPrivateResource* counters = nullptr;
        EXPECT_EQ(GHAL3D::CPrivateResource::Create(m_sp->ResourceManager(),
                                                   GHAL3D::PRIVATE_RESOURCE_TYPE_GPU_WRITTEN,
                                                   4 * count, 0, counters, false),
                  1u);
        m_counters.push_back(counters);
        m_context->Public.streamOutputBufferIndexBuffers[slot] = m_sp->CreateSurfaceState(
            MakeRef<GHAL3D::CBufferState>(GHAL3D::SURFACE_FORMAT(27), 0u, 4 * count, counters)
                .get());
        uint32_t* memory = static_cast<uint32_t*>(counters->Lock(GHAL3D::kLockRead));
        std::memset(memory, 0, 4 * count);
        return memory;
    }
    GHAL3D::CPrivateResource* LastCounters() const { return m_counters.back(); }

private:
    GHAL3D::CGen4PrivateStateProcessor* m_sp;
    GHAL3D::SGen4StateProcessorContext* m_context;
    Ref<GHAL3D::CStreamOutput> m_output;
    std::vector<Ref<GHAL3D::CStreamBufferResource>> m_buffers;
    std::vector<GHAL3D::CPrivateResource*> m_counters;
};
} // namespace gfxtest
