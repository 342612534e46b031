// StateProcessorFixture.h: what the tests of the state processors build on: a test state
// processor with the family-7 capability record, initialised, with a fresh context block
// current; references that a test holds for the length of a scope; stage shaders with the
// version, flow control and predication a test chooses; and the stream-buffer view (surface
// kind 8) that no class of the driver produces yet.
#pragma once

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "GHAL3D/CPublicStateProcessor.h"
#include "GHAL3D/ObjectLifetime.h"
#include "support/StateCaps.h"
#include "support/TestStateProcessor.h"

namespace gfxtest
{
// One reference of the test's on an object, dropped when the holder goes.
template <class T> class Ref
{
public:
    Ref() = default;
    // Takes over the reference the caller holds.
    explicit Ref(T* object) : m_p(object) {}
    Ref(Ref&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    Ref& operator=(Ref&& other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { GHAL3D::DeleteObject(m_p); }

    T* get() const { return m_p; }
    // Hands the reference over to the caller.
    T* release()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// A new object with the creator's reference; null when memory ran out.
template <class T, class... Args> Ref<T> MakeRef(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    if (object != nullptr)
    {
        object->Acquire();
    }
    return Ref<T>(object);
}

// A stage of the shader IR with the version and the facts the state processor checks set by
// the test instead of by parsing instructions.
template <class Stage> class TestShader : public Stage
{
public:
    explicit TestShader(GHAL3D::SHADER_VERSION_TYPE version = GHAL3D::SHADER_VERSION_1,
                        bool flowControl = false, bool predication = false)
        : Stage(version)
    {
        this->m_hasFlowControl = flowControl;
        this->m_hasPredication = predication;
    }
};

template <class Stage>
Ref<Stage> MakeShader(GHAL3D::SHADER_VERSION_TYPE version = GHAL3D::SHADER_VERSION_1,
                      bool flowControl = false, bool predication = false)
{
    Stage* shader = new TestShader<Stage>(version, flowControl, predication);
    if (shader != nullptr)
    {
        shader->Acquire();
    }
    return Ref<Stage>(shader);
}

// A buffer view of kind 8, the view of a buffer the stream output writes.
class StreamBufferState : public GHAL3D::CBufferState
{
public:
    StreamBufferState(unsigned int length, GHAL3D::CBufferResource* resource)
        : GHAL3D::CBufferState(GHAL3D::SURFACE_FORMAT_UNKNOWN, 0, length, resource)
    {
        m_SurfaceType = GHAL3D::SURFACE_TYPE_STREAM_BUFFER;
    }
};

inline Ref<GHAL3D::CBufferResource> MakeBufferResource(unsigned int size = 4096)
{
    return MakeRef<GHAL3D::CBufferResource>(nullptr, 1u, size, 0u);
}

// A buffer view over the resource (which gains the view's reference); null resource allowed.
inline Ref<GHAL3D::CBufferState> MakeBufferState(GHAL3D::CBufferResource* resource)
{
    return MakeRef<GHAL3D::CBufferState>(GHAL3D::SURFACE_FORMAT_UNKNOWN, 0u, 256u, resource);
}

// A test state processor with the family-7 capability record, its tables initialised and a
// zero-filled block with its initial values current. TearDown drops the block's resource
// references and finalises the processor, so every registered object goes with the test's
// own references.
class StateProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sp.m_Caps = FamilySevenStateCaps();
        ASSERT_EQ(sp.Initialize(), GHAL3D::RETVAL_SUCCESS);
        sp.InitializeStateContext(block.get());
        sp.UseBlock(block.get());
    }
    void TearDown() override
    {
        for (GHAL3D::CBufferResource*& resource : block->vertexBuffers)
        {
            GHAL3D::DeleteObject(resource);
        }
        GHAL3D::DeleteObject(block->indexBuffer);
        sp.Finalize();
    }

    TestPublicStateProcessor sp;
    std::unique_ptr<GHAL3D::SStateProcessorContext> block{new GHAL3D::SStateProcessorContext()};
};
} // namespace gfxtest
