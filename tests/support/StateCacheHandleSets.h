// StateCacheHandleSets.h: gfxtest::Members and gfxtest::Contents, what a handle set of the
// cache manager and its least-recently-used queue hold, for tests to compare with a list.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/cache/CStateProcessorCache.h"

namespace gfxtest
{
typedef std::vector<unsigned int> HandleList;

// The members of a set, smallest first (none for a null set); each node's key and value are
// checked to be the same handle, and the set's count to match.
inline HandleList Members(const GHAL3D::CStateProcessorCache::CHandleSet* set)
{
    typedef GHAL3D::CStateProcessorCache::CHandleSet Set;
    HandleList out;
    struct Walk
    {
        static void In(const Set::CNode* node, HandleList& out)
        {
            if (node == nullptr)
            {
                return;
            }
            In(node->m_pSmaller, out);
            EXPECT_EQ(node->m_Key, node->m_Value);
            out.push_back(node->m_Key);
            In(node->m_pGreater, out);
        }
    };
    if (set != nullptr)
    {
        Walk::In(set->GetRoot(), out);
        EXPECT_EQ(set->GetCount(), out.size());
    }
    return out;
}

// The queue's handles, newest first.
inline HandleList Contents(GHAL3D::CStateProcessorCache::CLeastRecentlyUsedQueue& queue)
{
    typedef GHAL3D::CStateProcessorCache::CLeastRecentlyUsedQueue Queue;
    HandleList out;
    for (Queue::CIterator it = queue.Begin(); it != queue.End(); ++it)
    {
        out.push_back(*it);
    }
    EXPECT_EQ(queue.GetCount(), out.size());
    return out;
}
} // namespace gfxtest
