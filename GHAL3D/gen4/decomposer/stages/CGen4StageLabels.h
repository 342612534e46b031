// CGen4StageLabels.h: GHAL3D::CGen4StageLabels, the labels a stage decomposer hands out for its
// whole kernel: three for each open loop (its head, continue and break labels, on three stacks
// while the loop is open) and one for each called function (remembered, so that every call of
// the function jumps to the same label), numbered upward from a first label up to a last one.
#pragma once

#include <climits>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "tSTD/CHashTable.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
class CGen4StageLabels
{
public:
    static constexpr unsigned int kFunctionLabelBuckets = 53;

    explicit CGen4StageLabels(unsigned int firstLabel, unsigned int lastLabel = UINT_MAX)
        : m_NextLabel(firstLabel), m_LastLabel(lastLabel), m_FunctionLabels(kFunctionLabelBuckets)
    {
    }

    // Whether the function-label table got its buckets (false: out of memory).
    bool Made() const { return m_FunctionLabels.GetBucketCount() != 0; }

    // Three labels pushed: 1; 2 (the counter stays advanced, nothing pushed) when they would
    // pass the last label; 8 (nothing left pushed) without memory.
    RETVAL PushLoopLabels()
    {
        const unsigned int first = m_NextLabel;
        m_NextLabel += 3;
        if (m_NextLabel > m_LastLabel || m_NextLabel < first)
        {
            return 2;
        }
        if (!m_LoopLabels.Push(first))
        {
            return 8;
        }
        if (!m_ContinueLabels.Push(first + 1))
        {
            m_LoopLabels.Pop();
            return 8;
        }
        if (!m_BreakLabels.Push(first + 2))
        {
            m_ContinueLabels.Pop();
            m_LoopLabels.Pop();
            return 8;
        }
        return 1;
    }

    // The innermost loop's three labels popped: 1; 2 when no loop is open.
    RETVAL PopLoopLabels()
    {
        if (m_LoopLabels.IsEmpty() || m_ContinueLabels.IsEmpty() || m_BreakLabels.IsEmpty())
        {
            return 2;
        }
        m_LoopLabels.Pop();
        m_ContinueLabels.Pop();
        m_BreakLabels.Pop();
        return 1;
    }

    // The function's label, made on its first request: 1; 2 (nothing recorded) when a new
    // label would pass the last one; 8 without memory.
    RETVAL GetFunctionLabel(unsigned int function, unsigned int& label)
    {
        unsigned int known = 0;
        if (m_FunctionLabels.Get(function, known))
        {
            label = known;
            return 1;
        }
        label = m_NextLabel;
        m_NextLabel += 1;
        if (m_NextLabel > m_LastLabel || m_NextLabel < label)
        {
            return 2;
        }
        return m_FunctionLabels.Add(function, label) ? 1 : 8;
    }

    // The innermost open loop's labels (0 when none is open).
    unsigned int LoopLabel() const { return m_LoopLabels.IsEmpty() ? 0 : m_LoopLabels.Top(); }
    unsigned int ContinueLabel() const
    {
        return m_ContinueLabels.IsEmpty() ? 0 : m_ContinueLabels.Top();
    }
    unsigned int BreakLabel() const { return m_BreakLabels.IsEmpty() ? 0 : m_BreakLabels.Top(); }

private:
    typedef tSTD::CStack<unsigned int, CAllocator> CLabelStack;
    typedef tSTD::CHashTable<unsigned int, unsigned int, CAllocator> CFunctionLabelTable;

    unsigned int m_NextLabel;
    unsigned int m_LastLabel;
    CLabelStack m_LoopLabels;
    CLabelStack m_ContinueLabels;
    CLabelStack m_BreakLabels;
    CFunctionLabelTable m_FunctionLabels;
};
} // namespace GHAL3D
