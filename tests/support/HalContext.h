// HalContext.h: gfxtest::HalContext, a context of the hardware abstraction layer for the tests
// of its interfaces: the real classes wherever they exist, the doubles of HalDoubles.h for the
// rest, on the one FakeGhalInterface.
//
// Real: the resource manager (with its life logged), the command transport, the vertex-fetch
// stream, the constant-buffer stream, the query processor's own layer (its query array and
// graphics heap manager, under the double's query operations), and the private state processor
// under the family layer of the tests (TestGenStateProcessor.h: the real shader compiler, the
// state-cache and stream doubles, one current block). Doubles: the primitive processor, the
// clear processor and the command processor (RecordingCommandProcessor, whose commands land in
// doubles.commands). A test configures ghal and doubles (buffer sizes, refusals, command
// sizes, factory rows) before it calls Create.
#pragma once

#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"
#include "GHAL3D/api/CPrivateConstantBufferStream.h"
#include "GHAL3D/api/CPrivateResourceManager.h"
#include "GHAL3D/api/CPrivateVertexFetchStream.h"
#include "support/FakeGhalInterface.h"
#include "support/HalDoubles.h"
#include "support/TestGenStateProcessor.h"

namespace gfxtest
{
class HalContext
{
public:
    HalContext() { doubles.UseRealInterfaces(); }
    HalContext(const HalContext&) = delete;
    HalContext& operator=(const HalContext&) = delete;

    // Creates the context with the front end's values on the family.
    GHAL3D::RETVAL Create(unsigned int family = 7)
    {
        return CreateFrontEndContext(ghal.GlobalData(), family, context.p);
    }
    void Destroy() { GHAL3D::CContext::Delete(context.p); }

    GHAL3D::CPrivateCommandTransport* Transport() const { return context->CommandTransport(); }
    GHAL3D::CPrivateResourceManager* ResourceManager() const { return context->ResourceManager(); }
    GHAL3D::CPrivateVertexFetchStream* VertexFetch() const { return context->VertexFetchStream(); }
    GHAL3D::CPrivateConstantBufferStream* ConstantBuffers() const
    {
        return context->ConstantBufferStream();
    }
    TestGenStateProcessor* StateProcessor() const
    {
        return static_cast<DoubleStateProcessor*>(context->StateProcessor());
    }
    GHAL3D::SStateProcessorContext* Block() const { return StateProcessor()->Block(); }
    StateCacheDouble& Cache() const { return StateProcessor()->Cache(); }

    FakeGhalInterface ghal;
    HalDoubles doubles;
    OwnedContext context;
};
} // namespace gfxtest
