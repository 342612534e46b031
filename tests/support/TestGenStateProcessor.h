// TestGenStateProcessor.h: gfxtest::TestGenStateProcessor, the family layer under the private
// state processor for tests, standing in for the family's state processor until it exists.
//
// It is the shared test state processor (TestStateProcessor.h) with what the family's state
// processor adds: the family-7 capability record from its constructor, and an Initialize that
// runs the private (and so the public) Initialize first and then makes one zero-filled software
// state context with its initial values, the real shader compiler (CGen4ShaderCompiler), the
// cache double and the stream double (StateCacheDouble.h), and makes the context's block
// current. Its Finalize deletes the compiler, the stream and the cache, drops the block's
// resource references, leaves no block current, frees the block and then runs the private
// Finalize, as the family's does; the destructor does the same for a processor never
// finalised. Every allocation goes through gfxAllocMem, so the allocation-failure fixture
// reaches each of them; a failure answers 8 (or the compiler's result).
//
// A test that needs the compiler to refuse hands in its own with UseShaderCompiler.
#pragma once

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/SStateProcessorContext.h"
#include "GHAL3D/api/CPrivateStateProcessor.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "support/StateCacheDouble.h"
#include "support/StateCaps.h"
#include "support/TestStateProcessor.h"

namespace gfxtest
{
class TestGenStateProcessor : public TestPrivateStateProcessor
{
public:
    explicit TestGenStateProcessor(GHAL3D::CContext* context = nullptr)
        : TestPrivateStateProcessor(context)
    {
        m_Caps = FamilySevenStateCaps();
    }
    ~TestGenStateProcessor() override { ReleaseServices(); }

    GHAL3D::RETVAL Initialize() override
    {
        GHAL3D::RETVAL result = GHAL3D::CPrivateStateProcessor::Initialize();
        if (!GHAL3D::Succeeded(result))
        {
            return result;
        }
        m_pBlock = static_cast<GHAL3D::SStateProcessorContext*>(
            GHAL3D::CAllocator::Malloc(sizeof(GHAL3D::SStateProcessorContext)));
        if (m_pBlock == nullptr)
        {
            return GHAL3D::RETVAL_OUT_OF_SYSTEM_MEMORY;
        }
        std::memset(static_cast<void*>(m_pBlock), 0, sizeof(GHAL3D::SStateProcessorContext));
        InitializeStateContext(m_pBlock);

        GHAL3D::CGen4ShaderCompiler* compiler = nullptr;
        result = GHAL3D::CGen4ShaderCompiler::Create(compiler);
        if (!GHAL3D::Succeeded(result))
        {
            return result;
        }
        m_pShaderCompiler = compiler;
        result = GHAL3D::AdoptCreated(new StateCacheDouble(this), m_pStateProcessorCache);
        if (GHAL3D::Succeeded(result))
        {
            result =
                GHAL3D::AdoptCreated(new StateProcessorStreamDouble(this), m_pStateProcessorStream);
        }
        if (!GHAL3D::Succeeded(result))
        {
            return result;
        }
        SetStateProcessorContext(m_pBlock);
        return GHAL3D::RETVAL_SUCCESS;
    }

    void Finalize() override
    {
        ReleaseServices();
        GHAL3D::CPrivateStateProcessor::Finalize();
    }

    // The doubles this processor made; only after a successful Initialize.
    StateCacheDouble& Cache() const
    {
        return *static_cast<StateCacheDouble*>(m_pStateProcessorCache);
    }
    StateProcessorStreamDouble& Stream() const
    {
        return *static_cast<StateProcessorStreamDouble*>(m_pStateProcessorStream);
    }
    GHAL3D::SStateProcessorContext* Block() const { return m_pBlock; }

    // Takes over the caller's reference of a compiler, in place of the one it made.
    void UseShaderCompiler(GHAL3D::CShaderCompiler* compiler)
    {
        GHAL3D::DeleteObject(m_pShaderCompiler);
        m_pShaderCompiler = compiler;
    }

private:
    void ReleaseServices()
    {
        GHAL3D::DeleteObject(m_pShaderCompiler);
        GHAL3D::DeleteObject(m_pStateProcessorStream);
        GHAL3D::DeleteObject(m_pStateProcessorCache);
        if (m_pBlock != nullptr)
        {
            for (GHAL3D::CBufferResource*& resource : m_pBlock->vertexBuffers)
            {
                GHAL3D::DeleteObject(resource);
            }
            GHAL3D::DeleteObject(m_pBlock->indexBuffer);
            if (m_pStateProcessorContext == m_pBlock)
            {
                SetStateProcessorContext(nullptr);
            }
            GHAL3D::CAllocator::Free(m_pBlock);
            m_pBlock = nullptr;
        }
    }

    GHAL3D::SStateProcessorContext* m_pBlock = nullptr;
};
} // namespace gfxtest
