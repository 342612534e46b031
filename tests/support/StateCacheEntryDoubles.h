// StateCacheEntryDoubles.h: gfxtest::ScriptedStateCacheEntry, the test entry class of the state
// caches, and gfxtest::StateCacheEntryScript, what such entries answer and the log of their
// lives.
//
// A scripted entry is a stand-in entry (GHAL3D::CStandInStateCacheData) whose Initialize,
// Allocate and Reallocate answer what the current script says, which the test can make lost
// (as an entry that places its record but has no region: the stand-in's IsLost is the base's
// and final), and whose making, marking in use and destruction are logged with a tag (for the cache
// manager, the row of its cache) and the first word of its key. While a ScopedScriptedEntries
// object lives, the stand-in class of its key and data types makes scripted entries in place of
// plain ones, so caches of stand-in rows (or of the tests' own key types) hold them through their
// usual Create.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "GHAL3D/RETVAL.h"
#include "support/CStandInStateCacheData.h"

namespace gfxtest
{
struct StateCacheEntryEvent
{
    bool made; // else destroyed
    unsigned int tag;
    uint32_t firstWord;
    bool operator==(const StateCacheEntryEvent& other) const
    {
        return made == other.made && tag == other.tag && firstWord == other.firstWord;
    }
};

// The answers of every scripted entry while the script is current (the newest one living).
class StateCacheEntryScript
{
public:
    StateCacheEntryScript() : m_pPrevious(s_pCurrent) { s_pCurrent = this; }
    ~StateCacheEntryScript() { s_pCurrent = m_pPrevious; }
    StateCacheEntryScript(const StateCacheEntryScript&) = delete;
    StateCacheEntryScript& operator=(const StateCacheEntryScript&) = delete;

    static StateCacheEntryScript* Current() { return s_pCurrent; }

    GHAL3D::RETVAL initializeResult = GHAL3D::RETVAL_SUCCESS;
    GHAL3D::RETVAL allocateResult = GHAL3D::RETVAL_SUCCESS;
    GHAL3D::RETVAL reallocateResult = GHAL3D::RETVAL_SUCCESS;
    unsigned int allocations = 0;
    unsigned int reallocations = 0;
    std::vector<StateCacheEntryEvent> log;
    // The entries marked in use (SetIndirectStateActive), in order; made is true for each.
    std::vector<StateCacheEntryEvent> activated;

    // The tags of the destroyed entries, in order.
    std::vector<unsigned int> DestroyedTags() const
    {
        std::vector<unsigned int> tags;
        for (const StateCacheEntryEvent& event : log)
        {
            if (!event.made)
            {
                tags.push_back(event.tag);
            }
        }
        return tags;
    }

private:
    static inline StateCacheEntryScript* s_pCurrent = nullptr;
    StateCacheEntryScript* m_pPrevious;
};

template <class Key, class Data = void*>
class ScriptedStateCacheEntry : public GHAL3D::CStandInStateCacheData<Key, Data>
{
public:
    typedef GHAL3D::CStandInStateCacheData<Key, Data> Base;

    ScriptedStateCacheEntry(GHAL3D::CStateProcessorCache* cache, const Key& key, unsigned int tag)
        : Base(cache, key), m_Tag(tag)
    {
        Log(true);
    }
    ~ScriptedStateCacheEntry() override { Log(false); }

    GHAL3D::RETVAL Initialize() override
    {
        StateCacheEntryScript* script = StateCacheEntryScript::Current();
        return script != nullptr ? script->initializeResult : GHAL3D::RETVAL_SUCCESS;
    }
    GHAL3D::RETVAL Allocate() override
    {
        StateCacheEntryScript* script = StateCacheEntryScript::Current();
        if (script == nullptr)
        {
            return GHAL3D::RETVAL_SUCCESS;
        }
        ++script->allocations;
        return script->allocateResult;
    }
    // A successful placement ends the loss.
    GHAL3D::RETVAL Reallocate() override
    {
        StateCacheEntryScript* script = StateCacheEntryScript::Current();
        const GHAL3D::RETVAL result =
            script != nullptr ? script->reallocateResult : GHAL3D::RETVAL_SUCCESS;
        if (script != nullptr)
        {
            ++script->reallocations;
        }
        if (GHAL3D::Succeeded(result))
        {
            SetLost(false);
        }
        return result;
    }

    // Logged, then the stand-in's (which marks a region, when there is one).
    void SetIndirectStateActive() const override
    {
        if (StateCacheEntryScript* script = StateCacheEntryScript::Current())
        {
            script->activated.push_back(StateCacheEntryEvent{true, m_Tag, FirstWord()});
        }
        Base::SetIndirectStateActive();
    }

    // Lost: an entry that places its record and has no region.
    void SetLost(bool lost) { this->m_IsIndirectState = lost; }
    void SetData(Data data) { this->m_Data = data; }
    unsigned int Tag() const { return m_Tag; }

private:
    void Log(bool made) const
    {
        StateCacheEntryScript* script = StateCacheEntryScript::Current();
        if (script == nullptr)
        {
            return;
        }
        script->log.push_back(StateCacheEntryEvent{made, m_Tag, FirstWord()});
    }
    uint32_t FirstWord() const
    {
        uint32_t word = 0;
        std::memcpy(&word, &this->GetKey(), sizeof(Key) < 4 ? sizeof(Key) : 4);
        return word;
    }

    unsigned int m_Tag;
};

// While it lives, the stand-in entries of Key and Data are scripted entries with the tag, of
// the class EntryClass (a ScriptedStateCacheEntry or a class derived from it that takes the
// same constructor arguments).
template <class Key, class Data = void*, unsigned int Tag = 0,
          class EntryClass = ScriptedStateCacheEntry<Key, Data>>
class ScopedScriptedEntries
{
public:
    typedef GHAL3D::CStandInStateCacheData<Key, Data> StandIn;
    typedef EntryClass Entry;

    ScopedScriptedEntries() : m_Previous(StandIn::Construct) { StandIn::Construct = &Make; }
    ~ScopedScriptedEntries() { StandIn::Construct = m_Previous; }
    ScopedScriptedEntries(const ScopedScriptedEntries&) = delete;
    ScopedScriptedEntries& operator=(const ScopedScriptedEntries&) = delete;

    // A stand-in entry the cache holds, seen as the scripted entry it is.
    static Entry* Of(StandIn* entry) { return static_cast<Entry*>(entry); }

private:
    static StandIn* Make(GHAL3D::CStateProcessorCache* cache, const Key& key)
    {
        return new Entry(cache, key, Tag);
    }

    typename StandIn::PFNCONSTRUCT m_Previous;
};
} // namespace gfxtest
