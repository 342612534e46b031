// HostLinearizer.cpp: the stand-in linearizer: copies (failed or rewritten as a test scripts
// them), and a record of what it made and freed.
#include "Platform/Host/HostLinearizer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace PlatformHost
{
namespace
{
// Hands out heap copies of token streams and keeps a log of each linearize call and each matched
// free, so a test can script failures or rewrites and then check the traffic. One process-wide
// state, guarded by a single mutex, links the scripting setters, the query functions and the two
// extern "C" entry points. Linearizing adds a copy to the outstanding list; freeing looks it up
// there. Scripted settings last until they are replaced or the state is reset.
struct LinearizerState
{
    std::mutex lock;
    std::vector<LinearizeCall> calls;
    std::vector<const PPStream*> frees;
    std::vector<PPStream*> outstanding;
    size_t foreignFrees = 0;
    std::function<void(const PPStream*)> observer;
    std::vector<size_t> failCalls;
    std::vector<uint32_t> failOptions;
    std::function<void(std::vector<_PPStreamToken>&, uint32_t)> transform;
};

LinearizerState& State()
{
    static LinearizerState state;
    return state;
}
} // namespace

// Deletes copies still outstanding, so pointers obtained earlier must not be used afterwards.
// Clearing the call log also restarts call numbering at 0.
void ResetLinearizer()
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (PPStream* stream : state.outstanding)
    {
        delete[] stream;
    }
    state.outstanding.clear();
    state.calls.clear();
    state.frees.clear();
    state.foreignFrees = 0;
    state.observer = nullptr;
    state.failCalls.clear();
    state.failOptions.clear();
    state.transform = nullptr;
}

// Counts from zero since the last reset, failed calls included: passing 1 makes the second call
// return null.
void FailLinearizeCall(size_t call)
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.failCalls.push_back(call);
}

// Matches the whole options value, not single bits: registering 1 does not fail a call made with
// 3.
void FailLinearizeOptions(uint32_t options)
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.failOptions.push_back(options);
}

// The transform runs while the mutex is held, so it must not call back into these functions; the
// mutex is not recursive.
void SetLinearizerTransform(std::function<void(std::vector<_PPStreamToken>&, uint32_t)> transform)
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.transform = std::move(transform);
}

void SetLinearizerFreeObserver(std::function<void(const PPStream*)> observer)
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.observer = std::move(observer);
}

std::vector<LinearizeCall> LinearizeCalls()
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.calls;
}

std::vector<const PPStream*> LinearizerFrees()
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.frees;
}

size_t OutstandingLinearized()
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.outstanding.size();
}

size_t ForeignLinearizerFrees()
{
    LinearizerState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.foreignFrees;
}
} // namespace PlatformHost

using PlatformHost::LinearizerState;

extern "C" PPStream* gfxHostLinearizeProgram(const PPStream* stream, uint64_t bytes,
                                             uint32_t options, uint64_t* outBytes)
{
    LinearizerState& state = PlatformHost::State();
    std::lock_guard<std::mutex> guard(state.lock);
    PPStream* copy = nullptr;
    // Whole tokens only; leftover bytes at the end are dropped.
    uint64_t words = bytes / sizeof(_PPStreamToken);
    // Taken before this call is logged, so the first call has index 0.
    const size_t index = state.calls.size();
    const bool fail =
        std::find(state.failCalls.begin(), state.failCalls.end(), index) != state.failCalls.end() ||
        std::find(state.failOptions.begin(), state.failOptions.end(), options) !=
            state.failOptions.end();
    if (!fail && stream != nullptr && words != 0)
    {
        std::vector<_PPStreamToken> rewritten(stream, stream + words);
        if (state.transform)
        {
            state.transform(rewritten, options);
        }
        // The transform may grow or shrink the stream, so the size is read again; emptying it
        // yields a null result.
        words = rewritten.size();
        if (words != 0)
        {
            copy = new PPStream[words];
            std::memcpy(copy, rewritten.data(), words * sizeof(_PPStreamToken));
            state.outstanding.push_back(copy);
        }
    }
    if (outBytes != nullptr)
    {
        *outBytes = copy == nullptr ? 0 : words * sizeof(_PPStreamToken);
    }
    // Failed calls are logged too, with a null copy, which keeps the numbering in step.
    state.calls.push_back(PlatformHost::LinearizeCall{stream, options, copy});
    return copy;
}

extern "C" void gfxHostFreeLinearizedProgram(PPStream* stream)
{
    if (stream == nullptr)
    {
        return;
    }
    LinearizerState& state = PlatformHost::State();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto held = std::find(state.outstanding.begin(), state.outstanding.end(), stream);
    // A pointer not on the outstanding list is only counted, neither logged nor deleted.
    if (held == state.outstanding.end())
    {
        ++state.foreignFrees;
        return;
    }
    state.outstanding.erase(held);
    state.frees.push_back(stream);
    // Runs before the delete, so the observer can still read the tokens, and under the lock.
    if (state.observer)
    {
        state.observer(stream);
    }
    delete[] stream;
}
