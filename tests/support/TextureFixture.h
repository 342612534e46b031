// TextureFixture.h: a share group on one stand-in device for the texture tests, a bare context
// record of it (no hardware abstraction), and kernel objects made the way the texture code
// makes them.
#pragma once

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texture.h"
#include "Common/GLRenderer/Tovik/Gen575/texture/g575_texturebacking.h"
#include "Platform/Host/HostTexture.h"
#include "support/FrontEndFixture.h"

namespace gfxtest
{
class TextureTest : public KernelTest
{
protected:
    static constexpr uint32_t kService = 0x10;

    void SetUp() override
    {
        KernelTest::SetUp();
        AddServices({KernelService(kService)});
        gldInitializeLibrary(m_services, m_flags, 0b1, nullptr, nullptr);
        ASSERT_EQ(gldCreateShared(&m_shared, 0b1, nullptr), 0);
        m_ctx.reset(new GLDContextRec);
        std::memset(m_ctx.get(), 0, sizeof(GLDContextRec));
        m_ctx->shared = m_shared;
        PlatformKernel::ClearLog();
    }
    void TearDown() override
    {
        m_ctx.reset();
        gldDestroyShared(m_shared);
        gldTerminateLibrary();
        KernelTest::TearDown();
    }

    // Calls of a share-group method logged since the last ClearLog.
    static size_t Calls(uint32_t method)
    {
        size_t count = 0;
        for (const PlatformKernel::CallRecord& record : PlatformKernel::Log())
        {
            count += record.operation == PlatformKernel::Operation::Call &&
                             record.kind == kGfxConnectionShareGroup && record.number == method
                         ? 1
                         : 0;
        }
        return count;
    }

    // An object of the kind with the record's hold on it, as a texture creator leaves it.
    sIOClientShared* MakeObject(uint32_t kind, uint32_t mappedBytes = 64)
    {
        GfxKernelObjectDescription description = {};
        description.kind = kind;
        description.faces = 1;
        description.levels = 1;
        description.word40 = mappedBytes; // kind 6: the byte span of its pixels
        description.clientAddress = kind == kGfxObjectClientMemory ? Address(m_pixels) : 0;
        sIOClientShared* header = nullptr;
        void* mapped = nullptr;
        EXPECT_EQ(g575CreateKernelObject(m_shared, description, &header, &mapped), 1);
        return header;
    }

    // A texture record over the host record, as gldCreateTexture makes it.
    GLDTextureRec* MakeTexture(const PlatformHost::HostTexture& host)
    {
        GLDTextureRec* texture = nullptr;
        EXPECT_EQ(gldCreateTexture(m_shared, &texture, host.Record()), 0);
        return texture;
    }

    static uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

    alignas(64) uint8_t m_pixels[4096] = {}; // client memory the kind-6 objects name
    uint32_t m_services[1] = {kService};
    uint8_t m_flags[1] = {0};
    GLDSharedRec* m_shared = nullptr;
    std::unique_ptr<GLDContextRec> m_ctx;
};
} // namespace gfxtest
