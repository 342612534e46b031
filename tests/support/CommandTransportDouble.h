// CommandTransportDouble.h: gfxtest::ScriptedCommandTransport, a public command transport that
// a test puts in place of GLDContextRec::commandTransport: it forwards every call to the
// context's own transport, except the GetSpace and SendOcclusionQuery answers the test scripted,
// which it gives without reserving or writing anything, and it keeps every GetSpace answer it
// gave.
//
// Only for test programs that build against the front end.
#pragma once

#include <deque>
#include <vector>

#include "GHAL3D/CPublicCommandTransport.h"

namespace gfxtest
{
class ScriptedCommandTransport : public GHAL3D::CPublicCommandTransport
{
public:
    explicit ScriptedCommandTransport(GHAL3D::CPublicCommandTransport* inner) : m_inner(inner) {}

    // Answered in order, one per GetSpace, before the calls are forwarded again.
    std::deque<GHAL3D::RETVAL> spaceAnswers;
    // Every answer GetSpace gave, scripted or forwarded.
    std::vector<GHAL3D::RETVAL> answers;
    // Answered in order, one per SendOcclusionQuery (which then writes nothing), before the
    // calls are forwarded again; and the count of those calls.
    std::deque<GHAL3D::RETVAL> queryAnswers;
    size_t occlusionQueries = 0;

    GHAL3D::RETVAL GetSpace(unsigned int size, unsigned char*& position) override
    {
        GHAL3D::RETVAL result = 0;
        if (!spaceAnswers.empty())
        {
            result = spaceAnswers.front();
            spaceAnswers.pop_front();
        }
        else
        {
            result = m_inner->GetSpace(size, position);
        }
        answers.push_back(result);
        return result;
    }

    GHAL3D::RETVAL Activate() override { return m_inner->Activate(); }
    unsigned int GetAvailableSpace() const override { return m_inner->GetAvailableSpace(); }
    GHAL3D::RETVAL PutSpace(unsigned int leftover) override { return m_inner->PutSpace(leftover); }
    GHAL3D::RETVAL FlushCommandBuffer(GHAL3D::FLUSH_TYPE flush, unsigned char endType) override
    {
        return m_inner->FlushCommandBuffer(flush, endType);
    }
    unsigned int GetLastTagValue() const override { return m_inner->GetLastTagValue(); }
    unsigned char* GetCmdBufJumpHeader() const override { return m_inner->GetCmdBufJumpHeader(); }
    unsigned char* GetCmdBufPtr() const override { return m_inner->GetCmdBufPtr(); }
    bool IsCmdBufEmpty() const override { return m_inner->IsCmdBufEmpty(); }
    GHAL3D::RETVAL Present() override { return m_inner->Present(); }
    GHAL3D::RETVAL SendCompletionQuery(uint64_t value) override
    {
        return m_inner->SendCompletionQuery(value);
    }
    GHAL3D::RETVAL SendOcclusionQuery(uint64_t value) override
    {
        ++occlusionQueries;
        if (!queryAnswers.empty())
        {
            const GHAL3D::RETVAL result = queryAnswers.front();
            queryAnswers.pop_front();
            return result;
        }
        return m_inner->SendOcclusionQuery(value);
    }

private:
    GHAL3D::CPublicCommandTransport* m_inner;
};
} // namespace gfxtest
