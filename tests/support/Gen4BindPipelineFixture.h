// Gen4BindPipelineFixture.h: gfxtest::Gen4BindPipelineFixture, the tests of pipeline binding on
// a real family-7 state processor (Gen4StateProcessorHarness) with its current context and
// last-sent image at hand.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/Gen4StateProcessorFixture.h"

namespace gfxtest
{
class Gen4BindPipelineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(h.Create(), 1u);
        sp = h.StateProcessor();
        c = sp->CurrentSWStateContext();
        l = sp->LastSentSWStateContext();
    }
    // The bind-pipeline dirty flags of the current context.
    uint64_t B() const { return c->Gen4.BindPipelineDirtyFlags; }

    Gen4StateProcessorHarness h;
    GHAL3D::CGen4PrivateStateProcessor* sp = nullptr;
    GHAL3D::SGen4StateProcessorContext* c = nullptr;
    GHAL3D::SGen4StateProcessorContext* l = nullptr;
};
} // namespace gfxtest
