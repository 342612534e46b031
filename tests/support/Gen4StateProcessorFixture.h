// Gen4StateProcessorFixture.h: gfxtest::Gen4StateProcessorHarness, a real Gen4 state processor
// of a chosen render-core family and driver model on a context made of the doubles of
// HalDoubles.h, with the state-cache and stream doubles of StateCacheDouble.h as its services
// (the HalDoubles table's stateProcessorCache and stateProcessorStream rows), the real shader
// compiler and the stand-in GhalInterface (FakeGhalInterface) as global data.
//
// The harness outlives its context. A test that wants other services edits Table() before
// Create; one that wants a second state processor on the same context calls
// CPrivateStateProcessor::Create on Context() itself.
#pragma once

#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/InterfaceFactoryTable.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"
#include "support/StateCacheDouble.h"

namespace gfxtest
{
class Gen4StateProcessorHarness
{
public:
    explicit Gen4StateProcessorHarness(unsigned int family = 7, unsigned int driverModel = 1)
        : m_family(family), m_driverModel(driverModel)
    {
        doubles.Table().stateProcessor = GHAL3D::DefaultInterfaceFactoryTable().stateProcessor;
    }
    Gen4StateProcessorHarness(const Gen4StateProcessorHarness&) = delete;
    Gen4StateProcessorHarness& operator=(const Gen4StateProcessorHarness&) = delete;

    GHAL3D::SInterfaceFactoryTable& Table() { return doubles.Table(); }

    // Makes the context with PLATFORM {10, 7, family}, client type 2 and the driver model.
    GHAL3D::RETVAL Create()
    {
        return GHAL3D::CContext::Create(
            ghal.GlobalData(), PLATFORM{10, 7, m_family},
            static_cast<GHAL3D::GHAL3D_CLIENT_TYPE>(2),
            static_cast<GHAL3D::GHAL3D_DRIVER_MODEL_TYPE>(m_driverModel),
            static_cast<GHAL3D::MEMORY_ALLOCATION_HINT>(0), context.p);
    }

    GHAL3D::CContext* Context() const { return context.p; }
    GHAL3D::CGen4PrivateStateProcessor* StateProcessor() const
    {
        return context.p == nullptr
                   ? nullptr
                   : static_cast<GHAL3D::CGen4PrivateStateProcessor*>(context->StateProcessor());
    }
    StateCacheDouble& Cache() const
    {
        return *static_cast<StateCacheDouble*>(StateProcessor()->StateProcessorCache());
    }
    StateProcessorStreamDouble& Stream() const
    {
        return *static_cast<StateProcessorStreamDouble*>(StateProcessor()->StateProcessorStream());
    }
    unsigned int Family() const { return m_family; }

    FakeGhalInterface ghal;
    HalDoubles doubles;
    OwnedContext context;

private:
    unsigned int m_family;
    unsigned int m_driverModel;
};
} // namespace gfxtest
