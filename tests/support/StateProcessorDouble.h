// StateProcessorDouble.h: a recording double of the public state processor as the front end
// calls it: every shader handle deleted, in order, with its stage and, when a share group is
// watched, whether the group's mutex was held.
//
// Only for test programs that build against the front end.
#pragma once

#include <cstdint>
#include <vector>

#include "Common/GLRenderer/Tovik/Gen575/g575_shared.h"
#include "GHAL3D/CPublicStateProcessor.h"
#include "support/MutexProbe.h"
#include "support/TestStateProcessor.h"

namespace gfxtest
{
// The pure slots are the shared test state processor's; the two deletions record instead of
// reaching the handle tables.
class RecordingStateProcessor : public TestPublicStateProcessor
{
public:
    struct Deletion
    {
        bool pixel;
        uint32_t handle;
        bool groupLocked; // the watched group's mutex was held by the deleting thread
    };

    explicit RecordingStateProcessor(GLDSharedRec* watched = nullptr) : m_watched(watched) {}

    void DeleteVertexShader(unsigned int handle) override { Record(false, handle); }
    void DeletePixelShader(unsigned int handle) override { Record(true, handle); }

    std::vector<uint32_t> DeletedHandles() const
    {
        std::vector<uint32_t> handles;
        for (const Deletion& deletion : deletions)
        {
            handles.push_back(deletion.handle);
        }
        return handles;
    }

    std::vector<Deletion> deletions;

private:
    void Record(bool pixel, uint32_t handle)
    {
        const bool locked = m_watched != nullptr && !FreeForAnotherThread(m_watched->mutex);
        deletions.push_back(Deletion{pixel, handle, locked});
    }

    GLDSharedRec* m_watched;
};
} // namespace gfxtest
