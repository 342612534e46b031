// Tests of the public state processor's handle tables: the handles every kind hands out and
// reuses, the refusals, the extra steps of the shader, stream-output and stream-buffer kinds,
// Initialize and Finalize, the Delete...Array operations and the queries; construction,
// Initialize, Create and Delete under allocation failure.
#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CPublicStateProcessor.h"
#include "support/AllocFailure.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::MakeRef;
using gfxtest::MakeShader;
using gfxtest::Ref;
using gfxtest::TestPublicStateProcessor;

namespace
{
// The tables hold unrelated element types, so the tests look at entries through this common base,
// which gives them GetRefCount, Acquire and Release.
typedef tSTD::CObject<CAllocator> Object;

// The general template is declared but has no body, so a new kind needs a specialization of its
// own or the tests do not link. In each case the returned Ref holds the object's only reference,
// and the counts expected below build on that.
template <class T> Ref<T> Fresh();
template <> Ref<CTextureBlendState> Fresh()
{
    return MakeRef<CTextureBlendState>();
}
template <> Ref<CVertexShader> Fresh()
{
    return MakeShader<CVertexShader>();
}
template <> Ref<CHullShader> Fresh()
{
    return MakeShader<CHullShader>();
}
template <> Ref<CDomainShader> Fresh()
{
    return MakeShader<CDomainShader>();
}
template <> Ref<CGeometryShader> Fresh()
{
    return MakeShader<CGeometryShader>();
}
template <> Ref<CPixelShader> Fresh()
{
    return MakeShader<CPixelShader>();
}
template <> Ref<CComputeShader> Fresh()
{
    return MakeShader<CComputeShader>();
}
template <> Ref<CStreamOutput> Fresh()
{
    CStreamOutput* streamOutput = nullptr;
    CStreamOutput::Create(1, 16, streamOutput);
    return Ref<CStreamOutput>(streamOutput);
}
template <> Ref<CSamplerState> Fresh()
{
    CSamplerState* state = nullptr;
    CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, state);
    return Ref<CSamplerState>(state);
}
template <> Ref<CBufferState> Fresh()
{
    // A view without a resource is enough for handle tests; the tests that depend on a resource
    // make their views themselves.
    return gfxtest::MakeBufferState(nullptr);
}
template <> Ref<CBlendState> Fresh()
{
    CBlendState* state = nullptr;
    CBlendState::Create(state);
    return Ref<CBlendState>(state);
}
template <> Ref<CDepthStencilState> Fresh()
{
    CDepthStencilState* state = nullptr;
    CDepthStencilState::Create(state);
    return Ref<CDepthStencilState>(state);
}
template <> Ref<CRasterState> Fresh()
{
    CRasterState* state = nullptr;
    CRasterState::Create(state);
    return Ref<CRasterState>(state);
}

// Create operations and tables are passed as template arguments, not as function arguments. The
// lambdas in MakeKind can then use them without capturing anything, and only captureless lambdas
// convert to the plain function pointers that Kind stores.
template <class T> using CreateOp = unsigned int (CPublicStateProcessor::*)(T*);
// Naming an inherited member through the test class still gives a pointer to a member of
// CPublicStateProcessor, so both aliases name the base.
template <class T> using TableOf = CHandleTable<T> CPublicStateProcessor::*;

// One kind of handle table, reached through the operations of its kind.
struct Kind
{
    // Goes into SCOPED_TRACE or a failure message, because the loops over the kinds share their
    // source lines and a failure would not otherwise say which kind it hit.
    const char* name;
    // Registers a new object; the table then holds its only reference.
    unsigned int (*create)(TestPublicStateProcessor&);
    // Passes a null object to the same create operation; create cannot do this because it makes
    // its own object.
    unsigned int (*createNull)(TestPublicStateProcessor&);
    void (CPublicStateProcessor::*destroy)(unsigned int);
    // The table's entry, as the object base.
    const Object* (*slot)(const TestPublicStateProcessor&, unsigned int);
};

// T is the class of the object made, Table the table's element type.
template <class T, class Table, CreateOp<Table> Create, TableOf<Table> Member>
Kind MakeKind(const char* name, void (CPublicStateProcessor::*destroy)(unsigned int))
{
    // In the first lambda the handle is worked out before the local Ref is destroyed. On return
    // the Ref drops its reference, so an accepted object is left with the table's alone, and a
    // refused one is destroyed.
    return Kind{name,
                [](TestPublicStateProcessor& sp)
                {
                    Ref<T> object = Fresh<T>();
                    return (sp.*Create)(object.get());
                },
                [](TestPublicStateProcessor& sp) { return (sp.*Create)(nullptr); }, destroy,
                [](const TestPublicStateProcessor& sp, unsigned int handle) -> const Object*
                { return (sp.*Member).Get(handle); }};
}

typedef TestPublicStateProcessor P;
// The fourteen kinds in table order. The surface-state table takes buffer views.
const std::vector<Kind>& Kinds()
{
    // Built on the first call and shared by all tests. Entries hold only names and function or
    // member pointers, no objects, so nothing carries over from one test to the next. Where the
    // object class and the table's element class differ, as for the surface states, the pointer
    // converts in the call to the create operation.
    static const std::vector<Kind> kinds = {
        MakeKind<CTextureBlendState, CTextureBlendState, &P::CreateTextureBlendState,
                 &P::m_TextureBlendStates>("texture-blend state", &P::DeleteTextureBlendState),
        MakeKind<CVertexShader, CVertexShader, &P::CreateVertexShader, &P::m_VertexShaders>(
            "vertex shader", &P::DeleteVertexShader),
        MakeKind<CHullShader, CHullShader, &P::CreateHullShader, &P::m_HullShaders>(
            "hull shader", &P::DeleteHullShader),
        MakeKind<CDomainShader, CDomainShader, &P::CreateDomainShader, &P::m_DomainShaders>(
            "domain shader", &P::DeleteDomainShader),
        MakeKind<CGeometryShader, CGeometryShader, &P::CreateGeometryShader, &P::m_GeometryShaders>(
            "geometry shader", &P::DeleteGeometryShader),
        MakeKind<CStreamOutput, CStreamOutput, &P::CreateStreamOutput, &P::m_StreamOutputs>(
            "stream output", &P::DeleteStreamOutput),
        MakeKind<CPixelShader, CPixelShader, &P::CreatePixelShader, &P::m_PixelShaders>(
            "pixel shader", &P::DeletePixelShader),
        MakeKind<CComputeShader, CComputeShader, &P::CreateComputeShader, &P::m_ComputeShaders>(
            "compute shader", &P::DeleteComputeShader),
        MakeKind<CSamplerState, CSamplerState, &P::CreateSamplerState, &P::m_SamplerStates>(
            "sampler state", &P::DeleteSamplerState),
        MakeKind<CBufferState, CSurfaceState, &P::CreateSurfaceState, &P::m_SurfaceStates>(
            "surface state", &P::DeleteSurfaceState),
        MakeKind<CBufferState, CBufferState, &P::CreateQueryBuffer, &P::m_QueryBuffers>(
            "query buffer", &P::DeleteQueryBuffer),
        MakeKind<CBlendState, CBlendState, &P::CreateBlendState, &P::m_BlendStates>(
            "blend state", &P::DeleteBlendState),
        MakeKind<CDepthStencilState, CDepthStencilState, &P::CreateDepthStencilState,
                 &P::m_DepthStencilStates>("depth-stencil state", &P::DeleteDepthStencilState),
        MakeKind<CRasterState, CRasterState, &P::CreateRasterState, &P::m_RasterStates>(
            "raster state", &P::DeleteRasterState),
    };
    return kinds;
}

// Whether construction gave a table its storage and its free-index queue, and its high-water
// mark.
struct TableState
{
    // True only when both sizes are non-zero and the queue exists; a table that has storage but
    // lost its queue counts as incomplete.
    bool complete;
    // The next handle to give out when no freed one is waiting. It is 1 after Initialize, so the
    // first handle is 1 and 0 stays free to mean a refusal.
    unsigned int mark;
};

// Every table's state, in member order.
std::vector<TableState> TableStates(TestPublicStateProcessor& sp)
{
    std::vector<TableState> states;
    // A generic lambda, because each table is a different instance of CHandleTable.
    const auto add = [&states](const auto& table)
    {
        const auto& array = table.Array();
        states.push_back(TableState{array.GetSize() != 0 && array.GetMaxSize() != 0 &&
                                        array.GetFreeIndexQueue() != nullptr,
                                    array.GetHighWaterMark()});
    };
    // The order of these calls matters: the test of Initialize under allocation failure takes the
    // position in this list as the order in which Initialize works through the tables.
    add(sp.m_TextureBlendStates);
    add(sp.m_VertexShaders);
    add(sp.m_HullShaders);
    add(sp.m_DomainShaders);
    add(sp.m_GeometryShaders);
    add(sp.m_StreamOutputs);
    add(sp.m_PixelShaders);
    add(sp.m_ComputeShaders);
    add(sp.m_SamplerStates);
    add(sp.m_SurfaceStates);
    add(sp.m_QueryBuffers);
    add(sp.m_BlendStates);
    add(sp.m_DepthStencilStates);
    add(sp.m_RasterStates);
    return states;
}

// The processor of the fixture, with every shader kind supported.
class HandleTables : public gfxtest::StateProcessorFixture
{
protected:
    void SetUp() override
    {
        gfxtest::StateProcessorFixture::SetUp();
        // Without these three capabilities the hull, domain and compute creates return 0, and
        // every test that loops over Kinds() would fail at those kinds.
        sp.m_Caps.hullShaders = 1;
        sp.m_Caps.domainShaders = 1;
        sp.m_Caps.computeShaders = 1;
    }
    unsigned int Create(const Kind& kind) { return kind.create(sp); }
    void Delete(const Kind& kind, unsigned int handle) { (sp.*kind.destroy)(handle); }
};
} // namespace

// Traces the two sources of handles. Creates give 1 to 4 from the high-water mark; deleting 3 and
// then 2 queues them in that order; the next creates take 3, then 2, and with the queue empty the
// mark supplies 5. Deleting the larger handle first is deliberate: a stack, or a search for the
// lowest free handle, would give 2 first and fail here.
TEST_F(HandleTables, EveryKindCountsFromOneAndReusesFreedHandlesOldestFirst)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(kind.slot(sp, 0), nullptr);
        for (unsigned int expected = 1; expected <= 4; ++expected)
        {
            EXPECT_EQ(Create(kind), expected);
        }
        Delete(kind, 3);
        Delete(kind, 2);
        EXPECT_EQ(kind.slot(sp, 2), nullptr);
        EXPECT_EQ(kind.slot(sp, 3), nullptr);
        EXPECT_EQ(Create(kind), 3u);
        EXPECT_EQ(Create(kind), 2u);
        EXPECT_EQ(Create(kind), 5u);
        for (unsigned int handle = 1; handle <= 5; ++handle)
        {
            // An ASSERT, not an EXPECT, since the next line dereferences the entry.
            ASSERT_NE(kind.slot(sp, handle), nullptr);
            EXPECT_EQ(kind.slot(sp, handle)->GetRefCount(), 1u) << "the table's reference only";
        }
    }
}

// A create that follows the refusal still gets 1, so the null was turned away before the mark
// moved. Each kind can expect 1 because each table counts on its own.
TEST_F(HandleTables, ANullObjectIsRefusedWithoutUsingAHandle)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(kind.createNull(sp), 0u);
        EXPECT_EQ(Create(kind), 1u);
    }
}

TEST_F(HandleTables, DeletingWhatNoObjectHoldsDoesNothing)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        ASSERT_EQ(Create(kind), 1u);
        ASSERT_EQ(Create(kind), 2u);
        Delete(kind, 2);
        // Were handle 2 queued twice, the two creates at the end would both return 2 and two
        // objects would share one entry. Getting 2 and then 3 shows that it was queued once.
        Delete(kind, 2); // freed already: queued once only
        Delete(kind, 0);
        Delete(kind, 1000);
        Delete(kind, 0xFFFFFFFFu);
        // Handle 1 is the live neighbour: none of the stray deletes may empty its entry or take
        // its reference.
        ASSERT_NE(kind.slot(sp, 1), nullptr);
        EXPECT_EQ(kind.slot(sp, 1)->GetRefCount(), 1u);
        EXPECT_EQ(Create(kind), 2u);
        EXPECT_EQ(Create(kind), 3u);
    }
}

// Registers one shader several times, which the table allows; each accepted create adds a
// reference and each refused one leaves the count alone.
TEST_F(HandleTables, TheRefusedMarkerIsNeverHandedOut)
{
    Ref<CVertexShader> shader = MakeShader<CVertexShader>();
    ASSERT_EQ(sp.CreateVertexShader(shader.get()), 1u);
    // Moves the mark straight to its upper end, as reaching it through creates would take over
    // four billion of them.
    sp.m_VertexShaders.Array().SetHighWaterMark(0xFFFFFFFFu);
    EXPECT_EQ(sp.CreateVertexShader(shader.get()), 0u);
    EXPECT_EQ(sp.CreateVertexShader(shader.get()), 0u) << "the mark does not wrap round to 0";
    EXPECT_EQ(sp.m_VertexShaders.Array().GetHighWaterMark(), 0xFFFFFFFFu);
    EXPECT_EQ(shader->GetRefCount(), 2u) << "the test's and handle 1's";
    // Freed handles are looked at before the mark, so a table whose mark is at its end can still
    // serve creates from its queue.
    sp.DeleteVertexShader(1);
    EXPECT_EQ(sp.CreateVertexShader(shader.get()), 1u) << "a freed handle is still reused";
}

TEST_F(HandleTables, ShaderKindsTheCapabilitiesDoNotSupportAreRefused)
{
    // Replaces the capabilities that SetUp adjusted. They are read at each create and not
    // remembered, which the later changes in this test rely on too.
    sp.m_Caps = gfxtest::FamilySevenStateCaps(); // no hull, domain or compute shaders
    Ref<CHullShader> hull = MakeShader<CHullShader>();
    Ref<CDomainShader> domain = MakeShader<CDomainShader>();
    Ref<CComputeShader> compute = MakeShader<CComputeShader>();
    EXPECT_EQ(sp.CreateHullShader(hull.get()), 0u);
    EXPECT_EQ(sp.CreateDomainShader(domain.get()), 0u);
    EXPECT_EQ(sp.CreateComputeShader(compute.get()), 0u);
    // Each Ref holds one reference, so a sum of 3 means that none of the three refused creates
    // kept one.
    EXPECT_EQ(hull->GetRefCount() + domain->GetRefCount() + compute->GetRefCount(), 3u);

    Ref<CVertexShader> vertex = MakeShader<CVertexShader>();
    Ref<CGeometryShader> geometry = MakeShader<CGeometryShader>();
    Ref<CPixelShader> pixel = MakeShader<CPixelShader>();
    sp.m_Caps.vertexShaders = 0;
    sp.m_Caps.geometryShaders = 0;
    sp.m_Caps.pixelShaders = 0;
    EXPECT_EQ(sp.CreateVertexShader(vertex.get()), 0u);
    EXPECT_EQ(sp.CreateGeometryShader(geometry.get()), 0u);
    EXPECT_EQ(sp.CreatePixelShader(pixel.get()), 0u);
    // Turned back on after the refusal; the vertex shader then gets 1, the first handle of its
    // table.
    sp.m_Caps.vertexShaders = 1;
    EXPECT_EQ(sp.CreateVertexShader(vertex.get()), 1u) << "refusals use up no handle";
}

// Runs through all 16 pairs of shader features and capability flags. Bit 0 stands for flow control
// and bit 1 for predication in both numbers. With features 3 and flags 1 the shader uses both but
// only flow control is supported, so it is refused; with features 1 and flags 3 it is accepted, as
// an unused capability does no harm.
TEST_F(HandleTables, FlowControlAndPredicationNeedTheirCapabilityFlags)
{
    for (unsigned int features = 0; features < 4; ++features)
    {
        for (unsigned int flags = 0; flags < 4; ++flags)
        {
            const bool flowControl = (features & 1) != 0;
            const bool predication = (features & 2) != 0;
            sp.m_Caps.flowControl = flags & 1;
            sp.m_Caps.predication = (flags >> 1) & 1;
            const bool accepted =
                (!flowControl || sp.m_Caps.flowControl) && (!predication || sp.m_Caps.predication);
            SCOPED_TRACE(testing::Message() << "flow control " << flowControl << ", predication "
                                            << predication << ", flags " << flags);
            Ref<CVertexShader> vertex =
                MakeShader<CVertexShader>(SHADER_VERSION_1, flowControl, predication);
            Ref<CGeometryShader> geometry =
                MakeShader<CGeometryShader>(SHADER_VERSION_1, flowControl, predication);
            Ref<CPixelShader> pixel =
                MakeShader<CPixelShader>(SHADER_VERSION_1, flowControl, predication);
            // Compared with 0 only, because every accepted pair uses up another handle and the
            // exact number grows through the loop.
            EXPECT_EQ(sp.CreateVertexShader(vertex.get()) != 0, accepted);
            EXPECT_EQ(sp.CreateGeometryShader(geometry.get()) != 0, accepted);
            EXPECT_EQ(sp.CreatePixelShader(pixel.get()) != 0, accepted);
        }
    }
    // The rule is the three stages' only: a hull shader with both features is taken.
    sp.m_Caps.flowControl = 0;
    sp.m_Caps.predication = 0;
    Ref<CHullShader> hull = MakeShader<CHullShader>(SHADER_VERSION_1, true, true);
    // The loop made no hull shader, so this is the first handle of that table.
    EXPECT_EQ(sp.CreateHullShader(hull.get()), 1u);
}

// The two objects hold references to each other, a cycle that would keep both alive after their
// handles are gone. Each delete clears the link of the object it removes, and only that one, so it
// takes both deletes to undo the cycle.
TEST_F(HandleTables, DeletingAGeometryShaderOrAStreamOutputUnlinksItFirst)
{
    Ref<CGeometryShader> shader = MakeShader<CGeometryShader>();
    Ref<CStreamOutput> streamOutput = Fresh<CStreamOutput>();
    // Both setters take a reference on what they are given, which accounts for one of the three
    // references that each object has below.
    shader->SetStreamOutput(streamOutput.get());
    streamOutput->SetGeometryShader(shader.get());
    const unsigned int shaderHandle = sp.CreateGeometryShader(shader.get());
    const unsigned int outputHandle = sp.CreateStreamOutput(streamOutput.get());
    ASSERT_EQ(shader->GetRefCount(), 3u); // the test's, the stream output's, the table's
    ASSERT_EQ(streamOutput->GetRefCount(), 3u);

    // Drops two references on different objects: the shader's on the stream output, and the
    // table's on the shader. Both counts go from 3 to 2, while the link from the stream output
    // back to the shader stays.
    sp.DeleteGeometryShader(shaderHandle);
    EXPECT_EQ(shader->GetStreamOutput(), nullptr);
    EXPECT_EQ(shader->GetRefCount(), 2u);
    EXPECT_EQ(streamOutput->GetRefCount(), 2u);
    EXPECT_EQ(streamOutput->GetGeometryShader(), shader.get());

    // Clears the remaining link, which takes the shader to 1, and gives up the table's reference
    // on the stream output. Only the test's references are left.
    sp.DeleteStreamOutput(outputHandle);
    EXPECT_EQ(streamOutput->GetGeometryShader(), nullptr);
    EXPECT_EQ(shader->GetRefCount(), 1u);
    EXPECT_EQ(streamOutput->GetRefCount(), 1u);
}

// The index-buffer hooks of the test processor record the views they are called with, so an empty
// list means that the hook did not run.
TEST_F(HandleTables, OnlyStreamBufferViewsGetAndGiveBackAnIndexBuffer)
{
    Ref<CBufferResource> resource = gfxtest::MakeBufferResource();
    Ref<CBufferState> view = gfxtest::MakeBufferState(resource.get());
    Ref<gfxtest::StreamBufferState> streamView =
        MakeRef<gfxtest::StreamBufferState>(256u, resource.get());
    const unsigned int viewHandle = sp.CreateSurfaceState(view.get());
    EXPECT_TRUE(sp.indexResourcesCreated.empty());
    // Makes the create hook report a failure; the view must still get a non-zero handle and be
    // found in the table.
    sp.createResult = RETVAL_FAILED; // the hook's result is not used
    const unsigned int streamHandle = sp.CreateSurfaceState(streamView.get());
    EXPECT_NE(streamHandle, 0u);
    ASSERT_EQ(sp.indexResourcesCreated.size(), 1u);
    EXPECT_EQ(sp.indexResourcesCreated[0], streamView.get());
    EXPECT_EQ(sp.GetSurfaceState(streamHandle), streamView.get());

    sp.DeleteSurfaceState(viewHandle);
    EXPECT_TRUE(sp.indexResourcesDeleted.empty());
    sp.DeleteSurfaceState(streamHandle);
    ASSERT_EQ(sp.indexResourcesDeleted.size(), 1u);
    EXPECT_EQ(sp.indexResourcesDeleted[0], streamView.get());
    EXPECT_EQ(streamView->GetRefCount(), 1u);
    // The entry is already empty, so the delete finds no view to pass to the hook and the list
    // stays at one.
    sp.DeleteSurfaceState(streamHandle);
    EXPECT_EQ(sp.indexResourcesDeleted.size(), 1u) << "a freed handle reaches no hook";
}

// Unlike single deletes, Finalize empties whole tables: it releases the references and marks the
// bindings refused, but skips the extra steps of shaders and stream-buffer views and queues no
// handle for reuse.
TEST_F(HandleTables, FinalizeRefusesEveryBindingAndDropsEachReferenceOnce)
{
    std::vector<unsigned int> handles;
    std::vector<const Object*> objects;
    for (const Kind& kind : Kinds())
    {
        handles.push_back(Create(kind));
        objects.push_back(kind.slot(sp, handles.back()));
        // Without this reference Finalize would destroy the objects, and the count checks further
        // down would read freed memory. The cast is needed because slot returns a const pointer.
        ASSERT_NE(objects.back(), nullptr) << kind.name;
        // The test keeps a reference of its own to look at the counts afterwards.
        const_cast<Object*>(objects.back())->Acquire();
    }
    Ref<CBufferResource> resource = gfxtest::MakeBufferResource();
    Ref<gfxtest::StreamBufferState> streamView =
        MakeRef<gfxtest::StreamBufferState>(256u, resource.get());
    const unsigned int streamHandle = sp.CreateSurfaceState(streamView.get());
    Ref<CGeometryShader> shader = MakeShader<CGeometryShader>();
    Ref<CStreamOutput> streamOutput = Fresh<CStreamOutput>();
    // Only the shader links to the stream output here. A single delete would clear this link, so
    // finding it intact afterwards shows that Finalize took the shorter way.
    shader->SetStreamOutput(streamOutput.get());
    sp.CreateGeometryShader(shader.get());
    // Bindings of every kind, and the state processors' own handles.
    std::memset(static_cast<void*>(block.get()), 0x11,
                offsetof(SStateProcessorContext, blendState) + 12);
    // Set after the fill so that it cannot overwrite them. The three values differ, so a mix-up
    // between the fields would show as well; Finalize must leave them as they are.
    block->streamOutputStatisticsBuffer = 7;
    block->vertexBufferIndexBuffer = 8;
    block->primitiveIdBuffer = 9;

    sp.Finalize();

    const SStateProcessorContext& b = *block;
    // Reads a field as a flat run of 32-bit values, so one check serves single handles, arrays and
    // arrays of arrays.
    const auto allRefused = [](const uint32_t* fields, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (fields[i] != kRefusedHandle)
            {
                return false;
            }
        }
        return true;
    };
// The count is the field's size in bytes divided by 4, and the field's name is printed on failure.
// It expects a variable b and the lambda allRefused in scope.
#define EXPECT_REFUSED(field)                                                                      \
    EXPECT_TRUE(allRefused(reinterpret_cast<const uint32_t*>(&b.field), sizeof(b.field) / 4))      \
        << #field
    EXPECT_REFUSED(textureBlendState);
    EXPECT_REFUSED(shaders);
    EXPECT_REFUSED(samplerStates);
    EXPECT_REFUSED(shaderResources);
    EXPECT_REFUSED(colorBuffers);
    EXPECT_REFUSED(depthBuffer);
    EXPECT_REFUSED(constantBuffers);
    EXPECT_REFUSED(vertexBufferStates);
    EXPECT_REFUSED(indexBufferState);
    EXPECT_REFUSED(queryBuffers);
    EXPECT_REFUSED(streamOutput);
    EXPECT_REFUSED(streamOutputBuffers);
    EXPECT_REFUSED(streamOutputBufferIndexBuffers);
    EXPECT_REFUSED(blendState);
    EXPECT_REFUSED(depthStencilState);
    EXPECT_REFUSED(rasterState);
#undef EXPECT_REFUSED
    EXPECT_EQ(b.streamOutputStatisticsBuffer, 7u);
    EXPECT_EQ(b.vertexBufferIndexBuffer, 8u);
    EXPECT_EQ(b.primitiveIdBuffer, 9u);

    // Relies on handles and objects having been filled in the order of Kinds().
    for (size_t k = 0; k < Kinds().size(); ++k)
    {
        const Kind& kind = Kinds()[k];
        SCOPED_TRACE(kind.name);
        EXPECT_EQ(objects[k]->GetRefCount(), 1u) << "the table's reference went";
        EXPECT_EQ(kind.slot(sp, handles[k]), nullptr);
        // Had Finalize released the object but left the pointer in the table, this delete would
        // release it a second time and take the test's own reference.
        Delete(kind, handles[k]); // finds nothing to release again
        EXPECT_EQ(objects[k]->GetRefCount(), 1u);
        // Gives back the reference acquired before Finalize, which is the last one, so the object
        // may not be used after this.
        const_cast<Object*>(objects[k])->Release();
    }
    EXPECT_EQ(streamView->GetRefCount(), 1u);
    EXPECT_TRUE(sp.indexResourcesDeleted.empty()) << "no extra step runs";
    EXPECT_EQ(shader->GetStreamOutput(), streamOutput.get()) << "no extra step runs";
    // The kind loop used surface handle 1 and the stream view 2, so this create gets 3: Finalize
    // neither lowers the mark nor queues the emptied entries, and the table still accepts objects.
    EXPECT_EQ(sp.CreateSurfaceState(streamView.get()), streamHandle + 1) << "no handle freed";
    // Finalize left the link in place, so the test clears it itself.
    shader->SetStreamOutput(nullptr);
}

TEST_F(HandleTables, ADeleteArrayReleasesItsKindAndRefusesItsBindingsOnly)
{
    Ref<CSamplerState> sampler = Fresh<CSamplerState>();
    const unsigned int handle = sp.CreateSamplerState(sampler.get());
    // Only one sampler binding holds the handle, yet every stage and slot must read refused
    // afterwards: the whole kind is reset, with no search for particular handles.
    block->samplerStates[4][2] = handle;
    // These numbers belong to no created object. They only have to survive the sampler operation
    // unchanged.
    block->shaders[SHADER_TYPE_VERTEX] = 5;
    block->blendState = 6;

    sp.DeleteSamplerStateArray();
    EXPECT_EQ(sampler->GetRefCount(), 1u);
    for (const auto& stage : block->samplerStates)
    {
        for (uint32_t binding : stage)
        {
            EXPECT_EQ(binding, kRefusedHandle);
        }
    }
    EXPECT_EQ(block->shaders[SHADER_TYPE_VERTEX], 5u);
    EXPECT_EQ(block->blendState, 6u);
    EXPECT_EQ(sp.CreateSamplerState(sampler.get()), handle + 1) << "the handle stays used";

    sp.UseBlock(nullptr);
    // With no block to write to, the blend binding keeps its 6, although the same call with a
    // block would refuse it.
    sp.DeleteBlendStateArray(); // no block current: only the references go
    sp.UseBlock(block.get());
    EXPECT_EQ(block->blendState, 6u);
}

// The queries accept any number. IsHandleEnabled looks at the value alone, and 0 and 0xFFFFFFFF
// are the values it turns down, while the hazard query looks the handle up and needs a view with a
// resource.
TEST_F(HandleTables, QueriesOfHandlesAndHazards)
{
    EXPECT_FALSE(sp.IsHandleEnabled(0));
    EXPECT_FALSE(sp.IsHandleEnabled(0xFFFFFFFFu));
    EXPECT_TRUE(sp.IsHandleEnabled(7)) << "never created, and still enabled";
    EXPECT_EQ(sp.GetVertexShader(0), nullptr);
    EXPECT_EQ(sp.GetVertexShader(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(sp.GetDepthBufferResolveType(3), 0u);

    Ref<CBufferResource> resource = gfxtest::MakeBufferResource();
    Ref<CBufferState> withResource = gfxtest::MakeBufferState(resource.get());
    Ref<CBufferState> withoutResource = gfxtest::MakeBufferState(nullptr);
    const unsigned int a = sp.CreateSurfaceState(withResource.get());
    const unsigned int b = sp.CreateSurfaceState(withoutResource.get());
    // A second view handle on the same resource, deleted at once. Its entry is empty while the
    // resource is later marked written, so a false result must come from the empty entry and not
    // from the usage.
    const unsigned int freed = sp.CreateSurfaceState(withResource.get());
    sp.DeleteSurfaceState(freed);
    // The answer follows the resource's usage at the time of the call: the same handle gives false
    // here and true once the usage is written.
    resource->SetUsage(RESOURCE_USAGE_READ);
    EXPECT_FALSE(sp.IsReadAfterWriteHazard(a));
    resource->SetUsage(RESOURCE_USAGE_WRITTEN);
    EXPECT_TRUE(sp.IsReadAfterWriteHazard(a));
    EXPECT_FALSE(sp.IsReadAfterWriteHazard(b)) << "no resource";
    EXPECT_FALSE(sp.IsReadAfterWriteHazard(freed));
    EXPECT_FALSE(sp.IsReadAfterWriteHazard(0));
    EXPECT_FALSE(sp.IsReadAfterWriteHazard(4096));
    EXPECT_FALSE(sp.IsReadAfterWriteHazard(0xFFFFFFFFu));

    // Null is accepted and counts no hazard. Of the three calls, only the last, on a written
    // resource, raises the counter.
    sp.DetermineReadAfterWriteHazard(nullptr);
    resource->SetUsage(RESOURCE_USAGE_READ);
    sp.DetermineReadAfterWriteHazard(resource.get());
    EXPECT_EQ(sp.readAfterWriteHazards, 0u);
    resource->SetUsage(RESOURCE_USAGE_WRITTEN);
    sp.DetermineReadAfterWriteHazard(resource.get());
    EXPECT_EQ(sp.readAfterWriteHazards, 1u);

    // Format 167 reads back the entry just changed, while 168 gets capabilities that are all zero.
    sp.m_SurfaceCaps[167].flags[2] = 1;
    EXPECT_EQ(sp.GetSurfaceCaps(static_cast<SURFACE_FORMAT>(167)).flags[2], 1u);
    const SSurfaceFormatCaps none = sp.GetSurfaceCaps(static_cast<SURFACE_FORMAT>(168));
    // The literal has seven zero bytes with its terminator, so the comparison stays inside it only
    // while the structure is no larger than seven bytes.
    EXPECT_EQ(std::memcmp(&none, "\0\0\0\0\0\0", sizeof(none)), 0);
}

// ----- allocation failure -----

TEST(PublicStateProcessorAllocation, AFailedGrowthRefusesAndUsesUpTheHandle)
{
    // The body runs again and again with a different allocation failing, and Disarm tells whether
    // the failure took place. An ASSERT inside the lambda leaves only the current run.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            TestPublicStateProcessor sp;
            sp.m_Caps = gfxtest::FamilySevenStateCaps();
            ASSERT_EQ(sp.Initialize(), RETVAL_SUCCESS);
            sp.m_VertexShaders.Array().SetHighWaterMark(
                256); // the next handle needs a larger table
            // Made before Arm, so that the shader's own allocations are not the ones that fail.
            Ref<CVertexShader> shader = MakeShader<CVertexShader>();
            point.Arm();
            const unsigned int handle = sp.CreateVertexShader(shader.get());
            if (point.Disarm())
            {
                EXPECT_EQ(handle, 0u);
                EXPECT_EQ(shader->GetRefCount(), 1u);
                EXPECT_EQ(sp.m_VertexShaders.Array().GetSize(), 256u);
                // The mark moves on before the table grows and is not set back. After the failure
                // handle 256 is lost, and the retry grows the table and returns 257.
                EXPECT_EQ(sp.CreateVertexShader(shader.get()), 257u) << "handle 256 is used up";
            }
            else
            {
                EXPECT_EQ(handle, 256u);
                EXPECT_EQ(sp.m_VertexShaders.Array().GetMaxSize(), 512u) << "doubled";
            }
            sp.Finalize();
        });
}

// Queuing a freed handle may itself need memory. When that fails, the reference is still released
// and the entry emptied; the cost is one handle that is never reused.
TEST(PublicStateProcessorAllocation, ADeleteThatCannotQueueItsHandleStillReleases)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            TestPublicStateProcessor sp;
            sp.m_Caps = gfxtest::FamilySevenStateCaps();
            ASSERT_EQ(sp.Initialize(), RETVAL_SUCCESS);
            Ref<CBlendState> state = Fresh<CBlendState>();
            ASSERT_EQ(sp.CreateBlendState(state.get()), 1u);
            point.Arm();
            sp.DeleteBlendState(1);
            const bool fired = point.Disarm();
            EXPECT_EQ(state->GetRefCount(), 1u);
            EXPECT_EQ(sp.GetBlendState(1), nullptr);
            // With the queue entry made, handle 1 comes back; without it the create falls through
            // to the mark, which stands at 2.
            EXPECT_EQ(sp.CreateBlendState(state.get()), fired ? 2u : 1u);
            sp.Finalize();
        });
}

TEST(PublicStateProcessorAllocation, InitializeMakesUpForAnyOneFailureInConstruction)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            // Covers construction only. Disarm comes before Initialize, so Initialize has memory
            // to replace whatever storage or queue the constructor could not get.
            point.Arm();
            TestPublicStateProcessor* sp = new TestPublicStateProcessor;
            point.Disarm();
            // The failing allocation can be that of the processor itself, and then there is
            // nothing to initialize.
            if (sp == nullptr)
            {
                return;
            }
            EXPECT_EQ(sp->Initialize(), RETVAL_SUCCESS);
            for (const TableState& table : TableStates(*sp))
            {
                EXPECT_TRUE(table.complete);
                EXPECT_EQ(table.mark, 1u);
            }
            // All 14 kinds are created below, so the three shader kinds that these capabilities
            // leave out have to be switched on.
            sp->m_Caps = gfxtest::FamilySevenStateCaps();
            sp->m_Caps.hullShaders = sp->m_Caps.domainShaders = sp->m_Caps.computeShaders = 1;
            for (const Kind& kind : Kinds())
            {
                EXPECT_EQ(kind.create(*sp), 1u) << kind.name;
            }
            sp->Finalize();
            delete sp;
        });
}

TEST(PublicStateProcessorAllocation, InitializeStopsAtTheFirstTableWithoutStorage)
{
    // Lives outside the lambda because it adds up the refusals over all the runs.
    unsigned int refusals = 0;
    gfxtest::ForEachAllocationFailure(
        [&refusals](gfxtest::AllocFailurePoint& point)
        {
            TestPublicStateProcessor sp;
            // Every table as construction leaves it when no storage and no queue could be had.
            sp.m_TextureBlendStates.Array().Delete();
            // Together with the rest of this list, leaves every table incomplete and with a mark
            // of 0. A mark of 1 later can then only come from Initialize.
            sp.m_VertexShaders.Array().Delete();
            sp.m_HullShaders.Array().Delete();
            sp.m_DomainShaders.Array().Delete();
            sp.m_GeometryShaders.Array().Delete();
            sp.m_StreamOutputs.Array().Delete();
            sp.m_PixelShaders.Array().Delete();
            sp.m_ComputeShaders.Array().Delete();
            sp.m_SamplerStates.Array().Delete();
            sp.m_SurfaceStates.Array().Delete();
            sp.m_QueryBuffers.Array().Delete();
            sp.m_BlendStates.Array().Delete();
            sp.m_DepthStencilStates.Array().Delete();
            sp.m_RasterStates.Array().Delete();
            point.Arm();
            const RETVAL result = sp.Initialize();
            point.Disarm();
            const std::vector<TableState> tables = TableStates(sp);
            size_t initialised = 0;
            // Counts the finished tables from the front. It stops at the first one that is
            // incomplete or whose mark is not 1, which is the table where Initialize gave up.
            while (initialised < tables.size() && tables[initialised].complete &&
                   tables[initialised].mark == 1)
            {
                ++initialised;
            }
            // Includes the table that failed: neither it nor those after it may have been given
            // storage or a mark.
            for (size_t k = initialised; k < tables.size(); ++k)
            {
                EXPECT_FALSE(tables[k].complete) << "table " << k << " was reached";
                EXPECT_EQ(tables[k].mark, 0u) << "table " << k << " was reached";
            }
            if (result == RETVAL_OUT_OF_SYSTEM_MEMORY)
            {
                ++refusals;
                EXPECT_LT(initialised, tables.size());
            }
            else
            {
                // A failed queue allocation is not an error for Initialize. It ends in success
                // with every queue present, so only failures of table storage are counted as
                // refusals.
                EXPECT_EQ(result, RETVAL_SUCCESS);
                EXPECT_EQ(initialised, tables.size()) << "a queue that failed was made again";
            }
        });
    // One refusal for each of the 14 tables. A new table changes this number and also needs its
    // line in the Delete list above, in TableStates and in Kinds().
    EXPECT_EQ(refusals, 14u) << "one for the storage of each table";
}

// Whichever allocation in Create fails, the caller must get an error and a null pointer, never a
// state without its reference.
TEST(PublicStateProcessorAllocation, ATextureBlendStateIsMadeWithItsReferenceOrNotAtAll)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& point)
        {
            CTextureBlendState* state = nullptr;
            point.Arm();
            const RETVAL result = CTextureBlendState::Create(state);
            const bool fired = point.Disarm();
            EXPECT_EQ(result, fired ? RETVAL_OUT_OF_SYSTEM_MEMORY : RETVAL_SUCCESS);
            EXPECT_EQ(state == nullptr, fired);
            if (state != nullptr)
            {
                EXPECT_EQ(state->GetRefCount(), 1u);
            }
            // Also called with null after a failed run. Delete takes the pointer by reference and
            // leaves it null.
            CTextureBlendState::Delete(state);
            EXPECT_EQ(state, nullptr);
        });
}
