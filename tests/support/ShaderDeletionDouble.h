// ShaderDeletionDouble.h: a recording double of the state processor's shader deletion that
// the front end's program caches call (G575ShaderDeletion): every deleted handle in order,
// its stage, and, when a share group is watched, whether the group's mutex was held.
//
// Only for test programs that build against the front end.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/g575_shared.h"
#include "support/MutexProbe.h"

namespace gfxtest
{
class ShaderDeletionDouble : public G575ShaderDeletion
{
public:
    struct Call
    {
        bool pixel;
        uint32_t handle;
        bool groupLocked; // the watched group's mutex was held by the deleting thread
    };

    explicit ShaderDeletionDouble(GLDSharedRec* watched = nullptr) : m_watched(watched) {}
    virtual ~ShaderDeletionDouble() = default;

    void DeleteVertexShader(uint32_t handle) override { Record(false, handle); }
    void DeletePixelShader(uint32_t handle) override { Record(true, handle); }

    std::vector<uint32_t> Handles() const
    {
        std::vector<uint32_t> handles;
        for (const Call& call : calls)
        {
            handles.push_back(call.handle);
        }
        return handles;
    }

    std::vector<Call> calls;

private:
    void Record(bool pixel, uint32_t handle)
    {
        const bool locked = m_watched != nullptr && !FreeForAnotherThread(m_watched->mutex);
        calls.push_back(Call{pixel, handle, locked});
    }

    GLDSharedRec* m_watched;
};
} // namespace gfxtest
