// ProgramLoadFixture.h: a front-end context record for program loading without the rest of the
// front end: a share group made by the library, a zero-filled context over the recording state
// processor (answering itself: handles from its counter, 18 vertex-element slots), a host state
// record with its current-object record, host programs built with PPStreamBuilder, and the
// program services replaced by recording fakes (a constant buffer of 8192 bytes that can be
// refused, a primitive-group update with a scripted answer, an environment without variables).
//
// TearDown destroys every program made (which unbinds it from the context) and checks that no
// cache, variant or linearized stream is left and that no host stream was freed.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/device/g575_library.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_programload.h"
#include "Platform/Host/HostLinearizer.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "support/KernelFixture.h"
#include "support/StateProcessorDouble.h"
#include "tSTD/Alloc.h"

namespace gfxtest
{
// What the fake program services saw and answer.
struct ProgramServiceFakes
{
    bool constantBufferAvailable = true;
    alignas(16) uint8_t constantBuffer[8192];
    unsigned int constantBufferHandle = 77;
    std::vector<unsigned int> constantBufferRequests; // sizes asked for
    int groupsChange = 0;                             // what the group update answers
    uint32_t groupUpdates = 0;
    uint32_t groupChoices = 0;
    const char* linearizerOff = nullptr; // the value of __SHDR_LINEARIZER_OFF; null: unset

    static ProgramServiceFakes*& Current()
    {
        static ProgramServiceFakes* current = nullptr;
        return current;
    }
    static G575ProgramServices Services()
    {
        G575ProgramServices s;
        s.getConstantBuffer = [](DataBufferManager*, GLDContextRec*, uint64_t, unsigned int size,
                                 uint64_t* address, unsigned int* handle) -> int
        {
            ProgramServiceFakes& f = *Current();
            f.constantBufferRequests.push_back(size);
            if (!f.constantBufferAvailable || size > sizeof(f.constantBuffer))
            {
                return 0;
            }
            *address = reinterpret_cast<uintptr_t>(f.constantBuffer);
            *handle = f.constantBufferHandle;
            return 1;
        };
        s.updatePrimitiveGroups = [](GLDContextRec*) -> int
        {
            ++Current()->groupUpdates;
            return Current()->groupsChange;
        };
        s.choosePrimitiveGroup = [](GLDContextRec*) { ++Current()->groupChoices; };
        s.environment = [](const char* name) -> const char* {
            return std::string(name) == "__SHDR_LINEARIZER_OFF" ? Current()->linearizerOff
                                                                : nullptr;
        };
        return s;
    }
};

class ProgramLoadTest : public KernelTest
{
protected:
    struct Program
    {
        std::unique_ptr<PlatformHost::HostProgram> host;
        GLDPipelineProgramRec* record = nullptr;
    };

    void SetUp() override
    {
        KernelTest::SetUp();
        AddServices({KernelService(0x10)});
        gldInitializeLibrary(m_services, m_flags, 0b1, nullptr, nullptr);
        ASSERT_EQ(gldCreateShared(&m_shared, 0b1, nullptr), 0);
        PlatformHost::ResetLinearizer();
        std::memset(m_fakes.constantBuffer, 0, sizeof(m_fakes.constantBuffer));
        ProgramServiceFakes::Current() = &m_fakes;
        m_saved = g575ProgramServices();
        g575ProgramServices() = ProgramServiceFakes::Services();

        m_hostState.reset(new GLDHostStateRec());
        m_objects = {};
        m_hostState->currentObjects = &m_objects;
        m_sp.reset(new RecordingStateProcessor(m_shared));
        m_sp->SetVertexElementSlots(18);
        m_ctx.reset(new GLDContextRec());
        m_ctx->shared = m_shared;
        m_ctx->stateProcessor = m_sp.get();
        m_ctx->stateCaps = &m_sp->GetCaps();
        m_ctx->hostState = m_hostState.get();
        m_ctx->hw.traceContextId = 0xFFFFFFFFu;
        for (uint32_t& id : m_ctx->hw.shaderIds)
        {
            id = 0xFFFFFFFFu;
        }
        // The configuration the fallback word's class accepts without a fallback.
        m_ctx->hw.dispatch.groupConfiguration = 16;
        m_outstanding = tSTD::AllocTest::Outstanding();
    }

    void TearDown() override
    {
        for (Program& p : m_programs)
        {
            if (p.record != nullptr)
            {
                EXPECT_EQ(gldDestroyPipelineProgram(m_shared, p.record), 0);
            }
        }
        EXPECT_EQ(m_ctx->boundVertexCache, nullptr);
        EXPECT_EQ(m_ctx->boundFragmentCache, nullptr);
        EXPECT_EQ(tSTD::AllocTest::Outstanding(), m_outstanding) << "caches or variants left";
        EXPECT_EQ(PlatformHost::OutstandingLinearized(), 0u);
        EXPECT_EQ(PlatformHost::ForeignLinearizerFrees(), 0u);
        for (const Program& p : m_programs)
        {
            for (const PPStream* freed : PlatformHost::LinearizerFrees())
            {
                EXPECT_NE(freed, p.host->record.stream) << "a host stream was freed";
            }
        }
        PlatformHost::ResetLinearizer();
        g575ProgramServices() = m_saved;
        ProgramServiceFakes::Current() = nullptr;
        m_sp.reset();
        gldDestroyShared(m_shared);
        gldTerminateLibrary();
        KernelTest::TearDown();
    }

    // A host program of the stream, with its driver record.
    GLDPipelineProgramRec* MakeProgram(uint16_t target, const PlatformHost::PPStreamBuilder& b,
                                       std::vector<GLDHostParameterValue> values = {})
    {
        const uint8_t stage =
            target == kGLDTargetFragmentProgram || target == kGLDTargetFragmentShader
                ? kGLDStageFragment
                : kGLDStageVertex;
        Program p;
        p.host.reset(new PlatformHost::HostProgram(target, stage, b.Build(), std::move(values)));
        EXPECT_EQ(gldCreatePipelineProgram(m_shared, &p.record, &p.host->record), 0);
        m_programs.push_back(std::move(p));
        return m_programs.back().record;
    }
    // The same record without a stream.
    GLDPipelineProgramRec* MakeStreamless(uint16_t target)
    {
        GLDPipelineProgramRec* program = MakeProgram(target, PlatformHost::PPStreamBuilder());
        m_programs.back().host->record.stream = nullptr;
        m_programs.back().host->record.streamBytes = 0;
        return program;
    }
    void Destroy(GLDPipelineProgramRec* program)
    {
        for (Program& p : m_programs)
        {
            if (p.record == program)
            {
                EXPECT_EQ(gldDestroyPipelineProgram(m_shared, p.record), 0);
                p.record = nullptr;
            }
        }
    }

    // Loads with the change record's fourth word.
    void Load(uint32_t w3)
    {
        GLDHostChangeRec changes = {};
        changes.words[3] = w3;
        m_ctx->hw.dispatch.changes = &changes;
        glrLoadCurrentPipelinePrograms(m_ctx.get(), &changes);
        m_ctx->hw.dispatch.changes = nullptr;
    }
    // A new vertex (second) or fragment (first) variant stamp, as the front end draws them.
    void NewVertexStamp() { m_ctx->stateStamps[1] = g575DrawStamp(m_shared->stateStamp); }
    void NewFragmentStamp() { m_ctx->stateStamps[0] = g575DrawStamp(m_shared->stateStamp); }

    size_t Calls(const char* prefix) const
    {
        size_t n = 0;
        for (const std::string& e : m_sp->log.events)
        {
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    uint32_t m_services[1] = {0x10};
    uint8_t m_flags[1] = {0};
    GLDSharedRec* m_shared = nullptr;
    ProgramServiceFakes m_fakes;
    G575ProgramServices m_saved = {};
    std::unique_ptr<GLDHostStateRec> m_hostState;
    GLDHostCurrentObjectRec m_objects = {};
    std::unique_ptr<RecordingStateProcessor> m_sp;
    std::unique_ptr<GLDContextRec> m_ctx;
    std::vector<Program> m_programs;
    int64_t m_outstanding = 0;
};
} // namespace gfxtest
