// Tests of the public state processor's setters: one table over every setter (the value
// stored, the dirty flag raised by a change, by a repeat only where the flag is raised
// always, and an index out of range refused with the block unchanged), then the refusals,
// the activation and usage of surfaces and resources, the stream-output buffers with their
// index buffers, the block's resource references and the queries of the block.
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CPublicStateProcessor.h"
#include "support/StateProcessorFixture.h"

using namespace GHAL3D;
using gfxtest::MakeRef;
using gfxtest::MakeShader;
using gfxtest::Ref;

namespace
{
// Turns a plain number into a value of an enum type, so that calls can pass values for which this
// code names no enumerator, such as stage 6 or query type 6 in the out-of-range calls.
template <class T> T Value(uint32_t v)
{
    return static_cast<T>(v);
}

// Answers the bit pattern of a float widened to 64 bits, so that a float field fits the table's
// uint64_t columns and is compared exactly, without rounding. 0.5f gives 0x3F000000, for example.
uint64_t FloatBits(float f)
{
    uint32_t bits = 0;
    // Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// The API_DIRTY constants are bit positions, not masks, while GetApiDirtyFlags answers the whole
// word. Position 3 becomes 8; API_DIRTY_NONE becomes 0, meaning that the word must stay empty. The
// shift is done in 64 bits so that positions above 31 keep their bit.
uint64_t FlagWord(unsigned int flag)
{
    return flag == API_DIRTY_NONE ? 0 : uint64_t(1) << flag;
}

// Builds a vertex element in which just the format and the byte offset vary. Two elements of the
// same format with offsets 8 and 12 therefore differ in one field, and the setter must still
// notice the change.
SVertexElement Element(uint32_t format, uint32_t offset)
{
    SVertexElement element{};
    element.Usage = Value<SHADER_USAGE>(0);
    element.Format = Value<SURFACE_FORMAT>(format);
    element.VertexBufferIndex = 1;
    element.ByteOffset = offset;
    element.Enable = true;
    return element;
}

// Adapts the factories that hand back their object through a reference parameter, so that a
// creation fits into one expression. The pointer starts as null, so a factory that writes nothing
// gives an empty Ref; the factory's own result is not looked at here.
template <class T> Ref<T> Made(RETVAL (*create)(T*&))
{
    T* object = nullptr;
    create(object);
    return Ref<T>(object);
}

// Two registered objects of every kind (handles 1 and 2), and surface states over buffer
// resources: surface handles 1 and 2 view resources a and b, whose stream-output index
// buffers are surface handles 3 and 4; query-buffer handles 1 and 2.
class Setters : public gfxtest::StateProcessorFixture
{
protected:
    // Handles are given out in order of creation, so the order of the calls here decides the
    // numbers used by the tests. An extra surface state or query buffer created in between would
    // shift the literals 1 to 4.
    void SetUp() override
    {
        gfxtest::StateProcessorFixture::SetUp();
        // The three optional stages are enabled before shaders of these kinds are created, so both
        // the creation and the later binding run with the stages present.
        sp.m_Caps.hullShaders = sp.m_Caps.domainShaders = sp.m_Caps.computeShaders = 1;
        // Two rounds give each kind a second object, which the table needs: a change is shown by
        // going from handle 1 to handle 2.
        for (int i = 0; i < 2; ++i)
        {
            Register(sp.CreateTextureBlendState(Keep(MakeRef<CTextureBlendState>())));
            Register(sp.CreateVertexShader(Keep(MakeShader<CVertexShader>())));
            Register(sp.CreateHullShader(Keep(MakeShader<CHullShader>())));
            Register(sp.CreateDomainShader(Keep(MakeShader<CDomainShader>())));
            Register(sp.CreateGeometryShader(Keep(MakeShader<CGeometryShader>())));
            Register(sp.CreatePixelShader(Keep(MakeShader<CPixelShader>())));
            Register(sp.CreateComputeShader(Keep(MakeShader<CComputeShader>())));
            CSamplerState* sampler = nullptr;
            CSamplerState::Create(SAMPLER_STATE_TYPE_STATIC, sampler);
            Register(sp.CreateSamplerState(Keep(Ref<CSamplerState>(sampler))));
            CStreamOutput* streamOutput = nullptr;
            CStreamOutput::Create(1, 16, streamOutput);
            Register(sp.CreateStreamOutput(Keep(Ref<CStreamOutput>(streamOutput))));
            Register(sp.CreateBlendState(Keep(Made(&CBlendState::Create))));
            Register(sp.CreateDepthStencilState(Keep(Made(&CDepthStencilState::Create))));
            Register(sp.CreateRasterState(Keep(Made(&CRasterState::Create))));
        }
        // The loop goes over the addresses of the members, so that it assigns the members
        // themselves and not copies of the Refs.
        for (Ref<CBufferResource>* resource : {&a, &b, &indexA, &indexB, &queryA, &queryB})
        {
            *resource = gfxtest::MakeBufferResource();
        }
        viewA = gfxtest::MakeBufferState(a.get());
        viewB = gfxtest::MakeBufferState(b.get());
        viewIndexA = gfxtest::MakeBufferState(indexA.get());
        viewIndexB = gfxtest::MakeBufferState(indexB.get());
        // The exact handles are asserted because the index-buffer pairing below and the tests use
        // them as literals. A fatal failure in SetUp keeps the test body from running, so a
        // shifted handle shows up here and not as a puzzling mismatch later.
        ASSERT_EQ(sp.CreateSurfaceState(viewA.get()), 1u);
        ASSERT_EQ(sp.CreateSurfaceState(viewB.get()), 2u);
        ASSERT_EQ(sp.CreateSurfaceState(viewIndexA.get()), 3u);
        ASSERT_EQ(sp.CreateSurfaceState(viewIndexB.get()), 4u);
        // Pairs resource a with surface handle 3 and resource b with 4. The stream-output setter
        // and SetVertexBuffer look the pair up by resource, and the tests expect these numbers in
        // the block.
        sp.SetIndexResourceHandle(a.get(), 3);
        sp.SetIndexResourceHandle(b.get(), 4);
        query1 = gfxtest::MakeBufferState(queryA.get());
        query2 = gfxtest::MakeBufferState(queryB.get());
        // Query buffers are numbered on their own: the first one is 1 again although four surface
        // states exist already.
        ASSERT_EQ(sp.CreateQueryBuffer(query1.get()), 1u);
        ASSERT_EQ(sp.CreateQueryBuffer(query2.get()), 2u);
        // Whatever the setup raised is dropped, so a test can compare the flag word for equality
        // from its first call.
        ClearFlags();
    }

    // The body of the destructor runs before the Ref members and the base fixture are destroyed,
    // so the references in kept are given back while the processor still exists.
    ~Setters() override
    {
        for (tSTD::CObject<CAllocator>* object : kept)
        {
            tSTD::CObject<CAllocator>::SafeRelease(object);
        }
    }

    // Keeps the test's reference until the end of the test; answers the object.
    template <class T> T* Keep(Ref<T> object)
    {
        // release() takes the reference out of the Ref without dropping it; the entry in kept then
        // stands for that reference until the destructor gives it back. Without this the temporary
        // Ref would drop its reference at the end of the create statement.
        T* p = object.release();
        kept.push_back(p);
        return p;
    }
    // The ASSERT macros return from the function they stand in, so a failure here leaves Register
    // and not SetUp: the loop goes on, but the test body is still skipped. Handle 0 means that
    // nothing was registered, as it is also the value that unbinds.
    void Register(unsigned int handle) { ASSERT_NE(handle, 0u); }
    // Clears the flag word and the per-slot vertex-buffer mask together, since the tests compare
    // both for equality. The bindings in the block stay as they are, which is what makes a
    // repeated set a repeat.
    void ClearFlags()
    {
        block->SetApiDirtyFlags(0);
        block->vertexBufferDirtyMask = 0;
    }

    // Holds objects of different classes through their common base, which is enough to release
    // them.
    std::vector<tSTD::CObject<CAllocator>*> kept;
    // Each of the six resources starts a test with two references, the one held here and the one
    // held by its view. The reference-count test builds on this count.
    Ref<CBufferResource> a, b, indexA, indexB, queryA, queryB;
    Ref<CBufferState> viewA, viewB, viewIndexA, viewIndexB, query1, query2;
};

// One setter: set(0) and set(1) give two different values (set(0) twice is the repeat),
// read answers the field, outOfRange calls the setter with indices past its limits.
struct SetterRow
{
    // Shown by SCOPED_TRACE with a failure, since the checks of all rows share the same lines.
    const char* name;
    unsigned int flag; // API_DIRTY_NONE: stored without a flag
    bool repeatRaises; // setting the same value again raises the flag too
    // Answers what the setter answered. Setters without a result are wrapped to answer true, so
    // one check serves both kinds.
    std::function<bool(CPublicStateProcessor&, int)> set;
    // Widens the field to 64 bits, so that handles, pointers, enums and float bits share one
    // comparison.
    std::function<uint64_t(const SStateProcessorContext&)> read;
    uint64_t first, second;                                 // the field after set(0), after set(1)
    // Left empty for a setter without an index to exceed; the loop then skips the check.
    std::function<bool(CPublicStateProcessor&)> outOfRange; // answers true if any call did
    // Zero for a setter that does not touch a vertex-buffer slot, in which case the mask is
    // checked to stay empty. A setter of slot 9 gives 1 << 9.
    uint64_t maskBit; // the vertex-buffer dirty mask a change raises
};

// A bool setter of a handle into a field, with handles 1 and 2.
SetterRow Handles(const char* name, unsigned int flag, bool repeatRaises,
                  std::function<bool(CPublicStateProcessor&, unsigned int)> set,
                  std::function<uint32_t(const SStateProcessorContext&)> read,
                  std::function<bool(CPublicStateProcessor&)> outOfRange = nullptr,
                  uint64_t maskBit = 0)
{
    // set(0) binds handle 1 and set(1) binds handle 2, hence the expected field values 1 and 2
    // further down. Handle 0 is not used here, because it unbinds.
    return SetterRow{name,
                     flag,
                     repeatRaises,
                     [set](CPublicStateProcessor& sp, int which) { return set(sp, which + 1); },
                     [read](const SStateProcessorContext& b) { return uint64_t(read(b)); },
                     1,
                     2,
                     outOfRange,
                     maskBit};
}

// A value setter with no result.
template <class T>
SetterRow Values(const char* name, unsigned int flag,
                 std::function<void(CPublicStateProcessor&, T)> set, T first, T second,
                 std::function<uint64_t(const SStateProcessorContext&)> read, uint64_t readFirst,
                 uint64_t readSecond,
                 std::function<void(CPublicStateProcessor&)> outOfRange = nullptr,
                 uint64_t maskBit = 0, bool repeatRaises = false)
{
    // Stays empty when the caller gave no out-of-range call. Wrapping an empty function would give
    // one that counts as present and throws std::bad_function_call when the loop calls it.
    std::function<bool(CPublicStateProcessor&)> refused;
    if (outOfRange)
    {
        // A setter without a result cannot report a refusal, so the wrapper answers false whatever
        // happens. For these rows the proof of the refusal is the comparison of the block before
        // and after.
        refused = [outOfRange](CPublicStateProcessor& sp)
        {
            outOfRange(sp);
            return false;
        };
    }
    // The lambda copies first and second, so the row can be used long after this call has
    // returned.
    return SetterRow{name,
                     flag,
                     repeatRaises,
                     [set, first, second](CPublicStateProcessor& sp, int which)
                     {
                         set(sp, which == 0 ? first : second);
                         // There is no result to pass on, and the loop expects true from a set
                         // within range.
                         return true;
                     },
                     read,
                     readFirst,
                     readSecond,
                     refused,
                     maskBit};
}

typedef CPublicStateProcessor SP;
// Being a reference type, it lets the readers below look at the live block without copying it.
typedef const SStateProcessorContext& Block;
} // namespace

// All rows run in order on one processor and one block, so bindings left by earlier rows remain.
// For a setter that raises its flag on a change only, the first value must differ from what the
// block holds when the row starts; otherwise the first step would already be a repeat and see no
// flag.
TEST_F(Setters, EverySetterStoresRaisesItsFlagAndRefusesIndicesOutOfRange)
{
    // Plain pointers that the lambdas can capture by value. The members a and b keep the resources
    // alive while the rows exist.
    CBufferResource* const ra = a.get();
    CBufferResource* const rb = b.get();
    // Many rows use the last valid index and refuse the next, which pins the limits: sampler 15
    // and 16, shader resource 127 and 128, colour buffer 7 and 8. Vertex buffers have two limits:
    // states end at slot 16, while address offsets accept slot 32, whose mask bit 1 << 32 needs a
    // 64-bit mask. Stages without a flag of their own expect API_DIRTY_NONE, so the value is
    // stored and the word stays 0.
    const std::vector<SetterRow> rows = {
        // Object bindings.
        Handles(
            "SetVertexShader", API_DIRTY_VERTEX_SHADER, false,
            [](SP& sp, unsigned int h) { return sp.SetVertexShader(h); },
            [](Block b) { return b.shaders[0]; }),
        Handles(
            "SetHullShader", API_DIRTY_HULL_SHADER, false,
            [](SP& sp, unsigned int h) { return sp.SetHullShader(h); },
            [](Block b) { return b.shaders[1]; }),
        Handles(
            "SetDomainShader", API_DIRTY_DOMAIN_SHADER, false,
            [](SP& sp, unsigned int h) { return sp.SetDomainShader(h); },
            [](Block b) { return b.shaders[2]; }),
        Handles(
            "SetGeometryShader", API_DIRTY_GEOMETRY_SHADER, false,
            [](SP& sp, unsigned int h) { return sp.SetGeometryShader(h); },
            [](Block b) { return b.shaders[3]; }),
        Handles(
            "SetPixelShader", API_DIRTY_PIXEL_SHADER, false,
            [](SP& sp, unsigned int h) { return sp.SetPixelShader(h); },
            [](Block b) { return b.shaders[4]; }),
        Handles(
            "SetComputeShader", API_DIRTY_COMPUTE_SHADER, false,
            [](SP& sp, unsigned int h) { return sp.SetComputeShader(h); },
            [](Block b) { return b.shaders[5]; }),
        Handles(
            "SetStreamOutput", API_DIRTY_STREAM_OUTPUT, false,
            [](SP& sp, unsigned int h) { return sp.SetStreamOutput(h); },
            [](Block b) { return b.streamOutput; }),
        Handles(
            "SetBlendState", API_DIRTY_BLEND_STATE, false,
            [](SP& sp, unsigned int h) { return sp.SetBlendState(h); },
            [](Block b) { return b.blendState; }),
        Handles(
            "SetDepthStencilState", API_DIRTY_DEPTH_STENCIL_STATE, false,
            [](SP& sp, unsigned int h) { return sp.SetDepthStencilState(h); },
            [](Block b) { return b.depthStencilState; }),
        Handles(
            "SetRasterState", API_DIRTY_RASTER_STATE, false,
            [](SP& sp, unsigned int h) { return sp.SetRasterState(h); },
            [](Block b) { return b.rasterState; }),
        Handles(
            "SetSamplerState, stage 0", API_DIRTY_VERTEX_SAMPLERS, false,
            [](SP& sp, unsigned int h) { return sp.SetSamplerState(h, SHADER_TYPE_VERTEX, 15); },
            [](Block b) { return b.samplerStates[0][15]; },
            [](SP& sp)
            {
                // The operands run one after the other as long as each answers false. The first
                // true ends the chain and fails the row, so a pass means that both the slot and
                // the stage were refused. Slots run from 0 to 15 and stages from 0 to 5.
                return sp.SetSamplerState(1, SHADER_TYPE_VERTEX, 16) ||
                       sp.SetSamplerState(1, Value<SHADER_TYPE>(6), 0);
            }),
        Handles(
            "SetSamplerState, stage 3", API_DIRTY_GEOMETRY_SAMPLERS, false,
            [](SP& sp, unsigned int h) { return sp.SetSamplerState(h, SHADER_TYPE_GEOMETRY, 2); },
            [](Block b) { return b.samplerStates[3][2]; }),
        Handles(
            "SetSamplerState, stage 4", API_DIRTY_PIXEL_SAMPLERS, false,
            [](SP& sp, unsigned int h) { return sp.SetSamplerState(h, SHADER_TYPE_PIXEL, 0); },
            [](Block b) { return b.samplerStates[4][0]; }),
        Handles(
            "SetSamplerState, stage 1", API_DIRTY_NONE, false,
            [](SP& sp, unsigned int h) { return sp.SetSamplerState(h, SHADER_TYPE_HULL, 0); },
            [](Block b) { return b.samplerStates[1][0]; }),
        Handles(
            "SetTextureBlendState", API_DIRTY_NONE, true,
            [](SP& sp, unsigned int h) { return sp.SetTextureBlendState(h); },
            [](Block b) { return b.textureBlendState; }),
        // Surface bindings.
        Handles(
            "SetSurfaceState, stage 0", API_DIRTY_VERTEX_SHADER_RESOURCES, true,
            [](SP& sp, unsigned int h) { return sp.SetSurfaceState(h, SHADER_TYPE_VERTEX, 127); },
            [](Block b) { return b.shaderResources[0][127]; },
            [](SP& sp)
            {
                // Besides the first slot past the end, one far beyond it is tried, so a check for
                // equality with 128 alone would not pass.
                return sp.SetSurfaceState(1, SHADER_TYPE_VERTEX, 128) ||
                       sp.SetSurfaceState(1, SHADER_TYPE_VERTEX, 200) ||
                       sp.SetSurfaceState(1, Value<SHADER_TYPE>(6), 0);
            }),
        Handles(
            "SetSurfaceState, stage 3", API_DIRTY_GEOMETRY_SHADER_RESOURCES, true,
            [](SP& sp, unsigned int h) { return sp.SetSurfaceState(h, SHADER_TYPE_GEOMETRY, 1); },
            [](Block b) { return b.shaderResources[3][1]; }),
        Handles(
            "SetSurfaceState, stage 4", API_DIRTY_PIXEL_SHADER_RESOURCES, true,
            [](SP& sp, unsigned int h) { return sp.SetSurfaceState(h, SHADER_TYPE_PIXEL, 0); },
            [](Block b) { return b.shaderResources[4][0]; }),
        Handles(
            "SetSurfaceState, stage 5", API_DIRTY_NONE, true,
            [](SP& sp, unsigned int h) { return sp.SetSurfaceState(h, SHADER_TYPE_COMPUTE, 0); },
            [](Block b) { return b.shaderResources[5][0]; }),
        Handles(
            "SetConstantBufferState, stage 0", API_DIRTY_VERTEX_CONSTANT_BUFFERS, true,
            [](SP& sp, unsigned int h)
            { return sp.SetConstantBufferState(h, SHADER_TYPE_VERTEX, 15); },
            [](Block b) { return b.constantBuffers[0][15]; },
            [](SP& sp)
            {
                // The constant-buffer slots end at 15, like the sampler slots, and the stage is
                // checked separately with a slot that is valid.
                return sp.SetConstantBufferState(1, SHADER_TYPE_VERTEX, 16) ||
                       sp.SetConstantBufferState(1, Value<SHADER_TYPE>(6), 0);
            }),
        Handles(
            "SetConstantBufferState, stage 3", API_DIRTY_GEOMETRY_CONSTANT_BUFFERS, true,
            [](SP& sp, unsigned int h)
            { return sp.SetConstantBufferState(h, SHADER_TYPE_GEOMETRY, 0); },
            [](Block b) { return b.constantBuffers[3][0]; }),
        Handles(
            "SetConstantBufferState, stage 4", API_DIRTY_PIXEL_CONSTANT_BUFFERS, true,
            [](SP& sp, unsigned int h)
            { return sp.SetConstantBufferState(h, SHADER_TYPE_PIXEL, 3); },
            [](Block b) { return b.constantBuffers[4][3]; }),
        Handles(
            "SetConstantBufferState, stage 2", API_DIRTY_NONE, true,
            [](SP& sp, unsigned int h)
            { return sp.SetConstantBufferState(h, SHADER_TYPE_DOMAIN, 3); },
            [](Block b) { return b.constantBuffers[2][3]; }),
        Handles(
            "SetColorBufferState", API_DIRTY_COLOR_BUFFERS, true,
            [](SP& sp, unsigned int h) { return sp.SetColorBufferState(h, 7); },
            [](Block b) { return b.colorBuffers[7]; },
            [](SP& sp) { return sp.SetColorBufferState(1, 8); }),
        Handles(
            "SetDepthBufferState", API_DIRTY_DEPTH_BUFFER, true,
            [](SP& sp, unsigned int h) { return sp.SetDepthBufferState(h); },
            [](Block b) { return b.depthBuffer; }),
        Handles(
            "SetVertexBufferState", API_DIRTY_VERTEX_BUFFER_STATES, false,
            [](SP& sp, unsigned int h) { return sp.SetVertexBufferState(h, 16); },
            [](Block b) { return b.vertexBufferStates[16]; },
            [](SP& sp) { return sp.SetVertexBufferState(1, 17) || sp.SetVertexBufferState(1, 33); },
            uint64_t(1) << 16),
        Handles(
            "SetIndexBufferState", API_DIRTY_INDEX_BUFFER_STATE, false,
            [](SP& sp, unsigned int h) { return sp.SetIndexBufferState(h); },
            [](Block b) { return b.indexBufferState; }),
        Handles(
            "SetQueryBuffer", API_DIRTY_QUERY_BUFFERS, false,
            [](SP& sp, unsigned int h) { return sp.SetQueryBuffer(QUERY_TYPE_STREAM_OUTPUT, h); },
            [](Block b) { return b.queryBuffers[5]; },
            [](SP& sp) { return sp.SetQueryBuffer(Value<QUERY_TYPE>(6), 1); }),
        Handles(
            "SetStreamOutputBufferState", API_DIRTY_STREAM_OUTPUT_BUFFERS, false,
            [](SP& sp, unsigned int h) { return sp.SetStreamOutputBufferState(h, 3); },
            [](Block b) { return b.streamOutputBuffers[3]; },
            [](SP& sp) { return sp.SetStreamOutputBufferState(1, 4); }),
        // Resource bindings.
        Values<CBufferResource*>(
            "SetVertexBuffer", API_DIRTY_VERTEX_BUFFERS,
            [](SP& sp, CBufferResource* r) { sp.SetVertexBuffer(9, r); }, ra, rb,
            [](Block b) { return uint64_t(reinterpret_cast<uintptr_t>(b.vertexBuffers[9])); },
            reinterpret_cast<uintptr_t>(ra), reinterpret_cast<uintptr_t>(rb),
            [ra](SP& sp) { sp.SetVertexBuffer(33, ra); }, uint64_t(1) << 9),
        Values<CBufferResource*>(
            "SetIndexBuffer", API_DIRTY_INDEX_BUFFER,
            [](SP& sp, CBufferResource* r) { sp.SetIndexBuffer(r); }, ra, rb,
            [](Block b) { return uint64_t(reinterpret_cast<uintptr_t>(b.indexBuffer)); },
            reinterpret_cast<uintptr_t>(ra), reinterpret_cast<uintptr_t>(rb)),
        // Value setters.
        Values<uint32_t>(
            "SetPrimitiveTopology", API_DIRTY_PRIMITIVE_TOPOLOGY,
            [](SP& sp, uint32_t v) { sp.SetPrimitiveTopology(Value<PRIMITIVE_TOPOLOGY_TYPE>(v)); },
            4, 5, [](Block b) { return uint64_t(b.primitiveTopology); }, 4, 5),
        Values<uint32_t>(
            "SetFrontfaceFillMode", API_DIRTY_FRONTFACE_FILL_MODE,
            [](SP& sp, uint32_t v) { sp.SetFrontfaceFillMode(Value<RENDERSTATE_FILL_MODE>(v)); }, 1,
            2, [](Block b) { return uint64_t(b.frontfaceFillMode); }, 1, 2),
        Values<uint32_t>(
            "SetBackfaceFillMode", API_DIRTY_BACKFACE_FILL_MODE,
            [](SP& sp, uint32_t v) { sp.SetBackfaceFillMode(Value<RENDERSTATE_FILL_MODE>(v)); }, 1,
            2, [](Block b) { return uint64_t(b.backfaceFillMode); }, 1, 2),
        Values<float>(
            "SetPointWidthMin", API_DIRTY_POINT_WIDTH,
            [](SP& sp, float v) { sp.SetPointWidthMin(v); }, 0.5f, 2.0f,
            [](Block b) { return FloatBits(b.pointWidthMin); }, FloatBits(0.5f), FloatBits(2.0f)),
        Values<float>(
            "SetPointWidthMax", API_DIRTY_POINT_WIDTH,
            [](SP& sp, float v) { sp.SetPointWidthMax(v); }, 64.0f, 32.0f,
            [](Block b) { return FloatBits(b.pointWidthMax); }, FloatBits(64.0f), FloatBits(32.0f)),
        Values<uint32_t>(
            "SetIndexBufferFormat", API_DIRTY_INDEX_FORMAT,
            [](SP& sp, uint32_t v) { sp.SetIndexBufferFormat(Value<SURFACE_FORMAT>(v)); }, 46, 47,
            [](Block b) { return uint64_t(b.indexFormat); }, 46, 47),
        Values<uint32_t>(
            "SetIndexBufferAddressOffset", API_DIRTY_INDEX_BUFFER_ADDRESS_OFFSET,
            [](SP& sp, uint32_t v) { sp.SetIndexBufferAddressOffset(v); }, 64, 128,
            [](Block b) { return uint64_t(b.indexBufferAddressOffset); }, 64, 128),
        Values<bool>(
            "SetIndexBufferCutEnable", API_DIRTY_INDEX_CUT_ENABLE,
            [](SP& sp, bool v) { sp.SetIndexBufferCutEnable(v); }, true, false,
            [](Block b) { return uint64_t(b.indexCutEnable); }, 1, 0),
        Values<uint32_t>(
            "SetVertexBufferPitch", API_DIRTY_VERTEX_BUFFER_PITCHES,
            [](SP& sp, uint32_t v) { sp.SetVertexBufferPitch(5, v); }, 16, 32,
            [](Block b) { return uint64_t(b.vertexBufferPitches[5]); }, 16, 32,
            [](SP& sp) { sp.SetVertexBufferPitch(33, 16); }, uint64_t(1) << 5),
        Values<uint32_t>(
            "SetVertexBufferAddressOffset", API_DIRTY_VERTEX_BUFFER_ADDRESS_OFFSETS,
            [](SP& sp, uint32_t v) { sp.SetVertexBufferAddressOffset(32, v); }, 64, 128,
            [](Block b) { return uint64_t(b.vertexBufferAddressOffsets[32]); }, 64, 128,
            [](SP& sp) { sp.SetVertexBufferAddressOffset(33, 64); }, uint64_t(1) << 32),
        Values<SVertexElement>(
            "SetVertexElement", API_DIRTY_VERTEX_ELEMENTS,
            [](SP& sp, SVertexElement e) { sp.SetVertexElement(33, e); }, Element(27, 8),
            Element(27, 12),
            [](Block b) {
                // Packs two fields into one word, the format in the upper and the offset in the
                // lower 32 bits, so that one comparison covers both. The cast comes before the
                // shift, since shifting a 32-bit value by 32 would not work. Slot 33 is the last
                // element; the vertex buffers end one earlier, at 32.
                return uint64_t(b.vertexElements[33].Format) << 32 |
                       b.vertexElements[33].ByteOffset;
            },
            uint64_t(27) << 32 | 8, uint64_t(27) << 32 | 12,
            [](SP& sp) { sp.SetVertexElement(34, Element(27, 8)); }),
        Values<uint32_t>(
            "SetOperationMode", API_DIRTY_OPERATION_MODE,
            [](SP& sp, uint32_t v) { sp.SetOperationMode(Value<OPERATION_MODE>(v)); }, 1, 2,
            [](Block b) { return uint64_t(b.operationMode); }, 1, 2),
        Values<uint32_t>(
            "SetStreamOutputBufferOffset", API_DIRTY_STREAM_OUTPUT_BUFFER_OFFSETS,
            [](SP& sp, uint32_t v) { sp.SetStreamOutputBufferOffset(3, v); }, 64, 128,
            [](Block b) { return uint64_t(b.streamOutputBufferOffsets[3]); }, 64, 128,
            [](SP& sp) { sp.SetStreamOutputBufferOffset(4, 64); }, 0, true),
    };

    // Room for a byte copy of the whole block, allocated once and filled again for each row that
    // has an out-of-range call.
    std::vector<unsigned char> before(sizeof(SStateProcessorContext));
    for (const SetterRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const uint64_t flags = FlagWord(row.flag);
        // Starting from empty flags makes the equality below say two things: the setter raised its
        // own flag, and it raised no other.
        ClearFlags();
        EXPECT_TRUE(row.set(sp, 0));
        EXPECT_EQ(row.read(*block), row.first);
        EXPECT_EQ(block->GetApiDirtyFlags(), flags);
        EXPECT_EQ(block->vertexBufferDirtyMask, row.maskBit);

        // Clearing without unbinding keeps the value in place, so the next call sets what is
        // already stored. Handles of shader resources, constant buffers, colour and depth buffers
        // raise their flag again here; the shaders and fixed-function states do not.
        ClearFlags();
        EXPECT_TRUE(row.set(sp, 0));
        EXPECT_EQ(row.read(*block), row.first);
        EXPECT_EQ(block->GetApiDirtyFlags(), row.repeatRaises ? flags : 0) << "the repeat";
        EXPECT_EQ(block->vertexBufferDirtyMask, row.repeatRaises ? row.maskBit : 0);

        // The second value must raise the flag for both kinds of setter, and it must replace the
        // first one in the same field.
        ClearFlags();
        EXPECT_TRUE(row.set(sp, 1));
        EXPECT_EQ(row.read(*block), row.second);
        EXPECT_EQ(block->GetApiDirtyFlags(), flags);
        EXPECT_EQ(block->vertexBufferDirtyMask, row.maskBit);

        if (row.outOfRange)
        {
            // The flags must be cleared before the copy is taken. A flag still raised by the
            // previous step would hide a refused call that raises it again, since the bytes would
            // be equal either way.
            ClearFlags();
            // memcpy takes every byte of the block, padding included, so memcmp against the same
            // storage cannot differ because of padding alone.
            std::memcpy(before.data(), block.get(), before.size());
            EXPECT_FALSE(row.outOfRange(sp));
            EXPECT_EQ(std::memcmp(before.data(), block.get(), before.size()), 0)
                << "an index out of range changes nothing";
        }
    }
}

// A refusal is not a call without effect: the old binding is replaced by kRefusedHandle and the
// flag is raised, so the shader bound before does not stay in use.
TEST_F(Setters, ARefusedObjectBindingHoldsTheMarkerAndRaisesTheFlag)
{
    Ref<CVertexShader> newer = MakeShader<CVertexShader>(SHADER_VERSION_2);
    // Creation accepts a shader of this version and gives it the next handle, 3, after the two
    // from SetUp. The refusal comes at binding.
    const unsigned int tooNew = sp.CreateVertexShader(newer.get());
    ASSERT_EQ(tooNew, 3u);
    const struct
    {
        const char* why;
        unsigned int handle;
    } refusals[] = {{"version above the highest", tooNew},
                    {"never created", 99},
                    {"the marker itself, over a bound shader", kRefusedHandle}};
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(refusal.why);
        // A valid shader is bound again before each case, so the marker replaces something
        // different. Without it the last case would name a marker that is already bound, which is
        // accepted and raises nothing.
        ASSERT_TRUE(sp.SetVertexShader(1));
        ClearFlags();
        EXPECT_FALSE(sp.SetVertexShader(refusal.handle));
        EXPECT_EQ(block->shaders[SHADER_TYPE_VERTEX], kRefusedHandle);
        EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_VERTEX_SHADER));
    }
    // Handle 0 is a valid request to unbind: it answers true, yet it raises the flag, because the
    // field goes from the marker to 0.
    ClearFlags();
    EXPECT_TRUE(sp.SetVertexShader(0));
    EXPECT_EQ(block->shaders[SHADER_TYPE_VERTEX], 0u);
    EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_VERTEX_SHADER));

    // Handle 2 was valid until this call, so the setter has to look at the current state of the
    // slot and not just at the range of handles given out.
    sp.DeleteBlendState(2);
    EXPECT_FALSE(sp.SetBlendState(2)) << "a freed handle";
    EXPECT_EQ(block->blendState, kRefusedHandle);
    // SetUp made two texture blend states, so 7 was never given out. Nothing was bound before,
    // which shows that the marker is stored over 0 too.
    EXPECT_FALSE(sp.SetTextureBlendState(7));
    EXPECT_EQ(block->textureBlendState, kRefusedHandle);
}

TEST_F(Setters, ARefusedSurfaceBindingHoldsTheMarkerAndRaisesTheFlag)
{
    Ref<CBufferState> bare = gfxtest::MakeBufferState(nullptr);
    // A surface state without a resource can be created and gets a handle; it is the binding that
    // turns it down.
    const unsigned int noResource = sp.CreateSurfaceState(bare.get());
    for (unsigned int handle : {noResource, 99u, kRefusedHandle})
    {
        SCOPED_TRACE(handle);
        // Puts a valid surface into slot 0 before each round, so that the marker is seen to
        // replace it.
        ASSERT_TRUE(sp.SetColorBufferState(1, 0));
        ClearFlags();
        EXPECT_FALSE(sp.SetColorBufferState(handle, 0));
        EXPECT_EQ(block->colorBuffers[0], kRefusedHandle);
        EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_COLOR_BUFFERS));
    }
    ClearFlags();
    // A refused vertex buffer also marks its slot in the vertex-buffer mask: slot 0 gives the
    // value 1.
    EXPECT_FALSE(sp.SetVertexBufferState(noResource, 0));
    EXPECT_EQ(block->vertexBufferStates[0], kRefusedHandle);
    EXPECT_EQ(block->vertexBufferDirtyMask, 1u);
}

// The marker a refusal left is bound like any handle: naming it again (a caller that unbinds
// twice with it) answers true and raises nothing, for every kind of binding.
TEST_F(Setters, TheMarkerBoundAlreadyIsKeptWithoutAFlag)
{
    // Each entry pairs a setter with the reader of the field it writes, with the slot fixed in
    // both. The slot numbers of a pair must agree, or the check would read a field that was not
    // set.
    const struct
    {
        const char* name;
        std::function<bool(unsigned int)> set;
        std::function<uint32_t()> read;
    } bindings[] = {
        {"vertex shader", [&](unsigned int h) { return sp.SetVertexShader(h); },
         [&] { return block->shaders[SHADER_TYPE_VERTEX]; }},
        {"geometry shader", [&](unsigned int h) { return sp.SetGeometryShader(h); },
         [&] { return block->shaders[SHADER_TYPE_GEOMETRY]; }},
        {"pixel shader", [&](unsigned int h) { return sp.SetPixelShader(h); },
         [&] { return block->shaders[SHADER_TYPE_PIXEL]; }},
        {"pixel sampler",
         [&](unsigned int h) { return sp.SetSamplerState(h, SHADER_TYPE_PIXEL, 3); },
         [&] { return block->samplerStates[SHADER_TYPE_PIXEL][3]; }},
        {"stream output", [&](unsigned int h) { return sp.SetStreamOutput(h); },
         [&] { return block->streamOutput; }},
        {"blend state", [&](unsigned int h) { return sp.SetBlendState(h); },
         [&] { return block->blendState; }},
        {"depth-stencil state", [&](unsigned int h) { return sp.SetDepthStencilState(h); },
         [&] { return block->depthStencilState; }},
        {"raster state", [&](unsigned int h) { return sp.SetRasterState(h); },
         [&] { return block->rasterState; }},
        {"shader resource",
         [&](unsigned int h) { return sp.SetSurfaceState(h, SHADER_TYPE_PIXEL, 2); },
         [&] { return block->shaderResources[SHADER_TYPE_PIXEL][2]; }},
        {"constant buffer",
         [&](unsigned int h) { return sp.SetConstantBufferState(h, SHADER_TYPE_VERTEX, 1); },
         [&] { return block->constantBuffers[SHADER_TYPE_VERTEX][1]; }},
        {"colour buffer", [&](unsigned int h) { return sp.SetColorBufferState(h, 1); },
         [&] { return block->colorBuffers[1]; }},
        {"depth buffer", [&](unsigned int h) { return sp.SetDepthBufferState(h); },
         [&] { return block->depthBuffer; }},
        {"vertex buffer", [&](unsigned int h) { return sp.SetVertexBufferState(h, 4); },
         [&] { return block->vertexBufferStates[4]; }},
        {"index buffer", [&](unsigned int h) { return sp.SetIndexBufferState(h); },
         [&] { return block->indexBufferState; }},
        {"query buffer", [&](unsigned int h) { return sp.SetQueryBuffer(QUERY_TYPE_OCCLUSION, h); },
         [&] { return block->queryBuffers[QUERY_TYPE_OCCLUSION]; }},
        {"stream-output buffer",
         [&](unsigned int h) { return sp.SetStreamOutputBufferState(h, 2); },
         [&] { return block->streamOutputBuffers[2]; }},
    };
    for (const auto& binding : bindings)
    {
        SCOPED_TRACE(binding.name);
        // Handle 1 exists for each kind listed here, so this binding succeeds and the following
        // marker is a real change.
        ASSERT_TRUE(binding.set(1));
        EXPECT_FALSE(binding.set(kRefusedHandle)) << "the first time it is a refusal";
        ASSERT_EQ(binding.read(), kRefusedHandle);
        // What the refusal raised is dropped, so that the checks below see the second call alone.
        ClearFlags();
        EXPECT_TRUE(binding.set(kRefusedHandle));
        EXPECT_EQ(binding.read(), kRefusedHandle);
        // This holds for the shader resource, constant, colour and depth buffers as well, although
        // these raise their flag when a valid handle is repeated.
        EXPECT_EQ(block->GetApiDirtyFlags(), 0u);
        EXPECT_EQ(block->vertexBufferDirtyMask, 0u);
    }
    // The stream-output entry used slot 2. Its index-buffer slot is written along with it, so it
    // must hold the marker too.
    EXPECT_EQ(block->streamOutputBufferIndexBuffers[2], kRefusedHandle);
}

TEST_F(Setters, BindingActivatesTheSurfaceAndItsResourceAndTracksTheUsage)
{
    // Binding as a colour buffer marks the resource as written. A write alone is not a hazard; the
    // counter moves when a later read finds this mark.
    EXPECT_TRUE(sp.SetColorBufferState(1, 0));
    EXPECT_TRUE(viewA->IsActive());
    EXPECT_TRUE(a->IsActive(RESOURCE_BINDING_COLOR_BUFFER));
    EXPECT_EQ(a->GetUsage(), RESOURCE_USAGE_WRITTEN);
    EXPECT_EQ(sp.readAfterWriteHazards, 0u);

    // The same surface is now read by the pixel stage while still marked as written, which counts
    // one hazard and turns the usage to read. That turn is why the same call again, below, does
    // not count a second one.
    EXPECT_TRUE(sp.SetSurfaceState(1, SHADER_TYPE_PIXEL, 0));
    EXPECT_EQ(sp.readAfterWriteHazards, 1u) << "read after the write";
    EXPECT_EQ(a->GetUsage(), RESOURCE_USAGE_READ);
    EXPECT_TRUE(a->IsActive(RESOURCE_BINDING_SHADER_RESOURCE_TYPES[SHADER_TYPE_PIXEL]));
    EXPECT_TRUE(sp.SetSurfaceState(1, SHADER_TYPE_PIXEL, 0));
    EXPECT_EQ(sp.readAfterWriteHazards, 1u);

    // A depth buffer is a write target like a colour buffer, so the usage goes back to written
    // without a hazard.
    EXPECT_TRUE(sp.SetDepthBufferState(1));
    EXPECT_EQ(a->GetUsage(), RESOURCE_USAGE_WRITTEN);
    // The mark is set by hand, since binding a query buffer does not set it. If the binding
    // treated the resource as read, the usage would change and the hazard count would reach 2.
    queryA->SetUsage(RESOURCE_USAGE_WRITTEN);
    EXPECT_TRUE(sp.SetQueryBuffer(QUERY_TYPE_OCCLUSION, 1));
    EXPECT_EQ(queryA->GetUsage(), RESOURCE_USAGE_WRITTEN) << "a query buffer keeps its usage";
    EXPECT_TRUE(queryA->IsActive(RESOURCE_BINDING_QUERY_BUFFER));
    EXPECT_EQ(sp.readAfterWriteHazards, 1u);
}

TEST_F(Setters, RebindingRaisesTheFlagOnlyWhenTheSurfaceOrItsBindingChanged)
{
    // The first binding activates the view and its resource for this use, so that the repeat below
    // finds both clean.
    ASSERT_TRUE(sp.SetVertexBufferState(1, 2));
    ClearFlags();
    EXPECT_TRUE(sp.SetVertexBufferState(1, 2));
    EXPECT_EQ(block->GetApiDirtyFlags(), 0u);

    // The handle in slot 2 stays the same, so comparing handles would miss this. The setter has to
    // ask the view whether it is dirty, and the bit for slot 2 is 1 << 2, or 4.
    viewA->SetOffset(16); // the view changed
    EXPECT_TRUE(sp.SetVertexBufferState(1, 2));
    EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_VERTEX_BUFFER_STATES));
    EXPECT_EQ(block->vertexBufferDirtyMask, 4u);
    EXPECT_FALSE(viewA->IsDirty()) << "activated again";

    ClearFlags();
    // Here the view itself is unchanged and the resource behind it is dirty. The setter therefore
    // checks both levels, and binding again cleans the resource for the vertex-buffer use.
    a->SetHandle(77); // the memory moved: every active binding of the resource is dirty
    EXPECT_TRUE(sp.SetVertexBufferState(1, 2));
    EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_VERTEX_BUFFER_STATES));
    EXPECT_FALSE(a->IsDirty(RESOURCE_BINDING_VERTEX_BUFFER));

    ClearFlags();
    // Unbinding is a change like any other: the field becomes 0 and the flag is raised although
    // there is no surface to activate.
    EXPECT_TRUE(sp.SetVertexBufferState(0, 2));
    EXPECT_EQ(block->vertexBufferStates[2], 0u);
    EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_VERTEX_BUFFER_STATES));
    ClearFlags();
    EXPECT_TRUE(sp.SetVertexBufferState(0, 2)) << "0 again: nothing bound, nothing changes";
    EXPECT_EQ(block->GetApiDirtyFlags(), 0u);
}

TEST_F(Setters, AStreamOutputBufferIsBoundWithItsIndexBuffer)
{
    // The index buffer's usage is set to read beforehand, so that a binding that marked both
    // resources as written would be noticed.
    indexA->SetUsage(RESOURCE_USAGE_READ);
    EXPECT_TRUE(sp.SetStreamOutputBufferState(1, 0));
    EXPECT_EQ(block->streamOutputBuffers[0], 1u);
    // Handle 3 was not passed in: the setter found it through the resource of surface 1, which
    // SetUp paired with it.
    EXPECT_EQ(block->streamOutputBufferIndexBuffers[0], 3u);
    EXPECT_TRUE(viewA->IsActive());
    EXPECT_TRUE(viewIndexA->IsActive());
    EXPECT_EQ(a->GetUsage(), RESOURCE_USAGE_WRITTEN);
    EXPECT_EQ(indexA->GetUsage(), RESOURCE_USAGE_READ) << "the index buffer keeps its usage";
    EXPECT_TRUE(a->IsActive(RESOURCE_BINDING_STREAM_OUTPUT_BUFFER));
    EXPECT_TRUE(indexA->IsActive(RESOURCE_BINDING_STREAM_OUTPUT_BUFFER));

    // The same buffer again re-activates the buffer only.
    viewA->SetOffset(4);
    // Both views are now dirty. The flag raised below comes from viewA, and viewIndexA staying
    // dirty shows that a repeated binding does not reach the index buffer.
    viewIndexA->SetOffset(4);
    ClearFlags();
    EXPECT_TRUE(sp.SetStreamOutputBufferState(1, 0));
    EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_STREAM_OUTPUT_BUFFERS));
    EXPECT_FALSE(viewA->IsDirty());
    EXPECT_TRUE(viewIndexA->IsDirty());

    // Without an index buffer (none made for the resource, or one without resource).
    Ref<CBufferResource> c = gfxtest::MakeBufferResource();
    Ref<CBufferState> viewC = gfxtest::MakeBufferState(c.get());
    Ref<CBufferState> bare = gfxtest::MakeBufferState(nullptr);
    const unsigned int noIndex = sp.CreateSurfaceState(viewC.get());
    // Three kinds of unusable index buffer: handle 0, a surface without a resource, and the
    // refusal marker. The surface itself is valid in all three rounds, so its index buffer is the
    // reason for the refusal.
    for (unsigned int indexHandle : {0u, sp.CreateSurfaceState(bare.get()), kRefusedHandle})
    {
        SCOPED_TRACE(indexHandle);
        // Drops the previous answer for the resource, so that the setter meets just the handle of
        // this round.
        sp.indexResourceHandles.clear();
        sp.SetIndexResourceHandle(c.get(), indexHandle);
        ClearFlags();
        EXPECT_FALSE(sp.SetStreamOutputBufferState(noIndex, 1));
        EXPECT_EQ(block->streamOutputBuffers[1], kRefusedHandle);
        EXPECT_EQ(block->streamOutputBufferIndexBuffers[1], kRefusedHandle);
        // The flag is expected in later rounds too, although slot 1 already holds the marker.
        // Keeping it quietly applies when the caller names the marker, not when another handle is
        // refused again.
        EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_STREAM_OUTPUT_BUFFERS));
    }
    // The refusal comes before the activation: a surface whose index buffer is missing is left
    // inactive.
    EXPECT_FALSE(viewC->IsActive());

    // Unbinding clears the pair together, so no index buffer stays behind without its buffer.
    EXPECT_TRUE(sp.SetStreamOutputBufferState(0, 0));
    EXPECT_EQ(block->streamOutputBuffers[0], 0u);
    EXPECT_EQ(block->streamOutputBufferIndexBuffers[0], 0u);
}

TEST_F(Setters, TheBlockHoldsOneReferenceOnEachBoundResource)
{
    // Marking the resource as written first lets the same call show the usage handling: binding it
    // as a vertex buffer is a read, which counts one hazard below.
    a->SetUsage(RESOURCE_USAGE_WRITTEN);
    sp.SetVertexBuffer(3, a.get());
    EXPECT_EQ(a->GetRefCount(), 3u) << "the test's, the view's and the block's";
    EXPECT_EQ(block->vertexBufferIndexBuffer, 3u) << "the index buffer made for the resource";
    EXPECT_TRUE(a->IsActive(RESOURCE_BINDING_VERTEX_BUFFER));
    EXPECT_EQ(a->GetUsage(), RESOURCE_USAGE_READ);
    EXPECT_EQ(sp.readAfterWriteHazards, 1u);

    ClearFlags();
    // The same clean resource takes no second reference. If it did, the count would be 4 and the
    // later unbinding would leave one over.
    sp.SetVertexBuffer(3, a.get());
    EXPECT_EQ(a->GetRefCount(), 3u);
    EXPECT_EQ(block->GetApiDirtyFlags(), 0u) << "bound and clean: nothing changes";

    // Changing the handle makes the resource dirty, so the setter goes through the binding again.
    // The count must still end at 3: one reference dropped for one taken. Slot 3 gives the mask 1
    // << 3, or 8.
    a->SetHandle(5);
    sp.SetVertexBuffer(3, a.get());
    EXPECT_EQ(a->GetRefCount(), 3u) << "bound again, the one reference kept";
    EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_VERTEX_BUFFERS));
    EXPECT_EQ(block->vertexBufferDirtyMask, 8u);

    // Replacing a by b moves the block's reference: a falls from 3 to 2 and b rises from 2 to 3.
    // The index-buffer handle follows the new resource, from 3 to 4.
    sp.SetVertexBuffer(3, b.get());
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_EQ(b->GetRefCount(), 3u);
    EXPECT_EQ(block->vertexBufferIndexBuffer, 4u);
    // Null unbinds the slot: the block's reference on b is dropped and the index-buffer handle
    // becomes 0.
    sp.SetVertexBuffer(3, nullptr);
    EXPECT_EQ(b->GetRefCount(), 2u);
    EXPECT_EQ(block->vertexBufferIndexBuffer, 0u);
    EXPECT_EQ(sp.indexHandleQueries.back(), nullptr) << "asked for null too";

    // The index buffer follows the same rule as a vertex-buffer slot: two calls with one resource
    // leave one reference of the block, so the count is 3 and falls back to 2 on null.
    sp.SetIndexBuffer(a.get());
    sp.SetIndexBuffer(a.get());
    EXPECT_EQ(a->GetRefCount(), 3u);
    EXPECT_TRUE(a->IsActive(RESOURCE_BINDING_INDEX_BUFFER));
    sp.SetIndexBuffer(nullptr);
    EXPECT_EQ(a->GetRefCount(), 2u);
}

TEST_F(Setters, TheStreamOutputOffsetStartsTheNextWriteOfABoundStreamBuffer)
{
    CStreamBufferResource* streamBuffer = nullptr;
    ASSERT_EQ(CStreamBufferResource::Create(nullptr, 9, 4096, 0x2, streamBuffer), 1u);
    Ref<CStreamBufferResource> resource(streamBuffer);
    Ref<gfxtest::StreamBufferState> view =
        MakeRef<gfxtest::StreamBufferState>(4096u, resource.get());
    const unsigned int handle = sp.CreateSurfaceState(view.get());
    // Without an index buffer for the resource the binding below would be refused, and the offset
    // setter would have no stream buffer to reach.
    sp.SetIndexResourceHandle(resource.get(), 3);
    ASSERT_TRUE(sp.SetStreamOutputBufferState(handle, 0));
    // Values that can be told apart from the ones set later: 100 against 256 for the offset and 12
    // against 0 for the pitch.
    resource->SetLastWriteOffset(100);
    resource->SetLastWritePitch(12);
    // Comes after the two setters, so that the offset is clean when the calls under test begin.
    resource->SVBIResetComplete();

    ClearFlags();
    // The block stores the value and raises its flag as for any other offset; just the resource is
    // spared.
    sp.SetStreamOutputBufferOffset(0, 0xFFFFFFFFu); // append: the buffer is left alone
    EXPECT_EQ(block->streamOutputBufferOffsets[0], 0xFFFFFFFFu);
    EXPECT_EQ(block->GetApiDirtyFlags(), FlagWord(API_DIRTY_STREAM_OUTPUT_BUFFER_OFFSETS));
    EXPECT_EQ(resource->GetLastWriteOffset(), 100u);
    EXPECT_EQ(resource->GetLastWritePitch(), 12u);
    EXPECT_FALSE(resource->IsOffsetDirty());

    // A real offset reaches through the binding to the resource: the write position becomes 256,
    // it is marked dirty, and the pitch of the last write is reset from 12 to 0.
    sp.SetStreamOutputBufferOffset(0, 256);
    EXPECT_EQ(resource->GetLastWriteOffset(), 256u);
    EXPECT_TRUE(resource->IsOffsetDirty());
    EXPECT_EQ(resource->GetLastWritePitch(), 0u);
}

TEST_F(Setters, QueryBuffersAndTheOtherQueriesOfTheBlock)
{
    // Six query types, 0 to 5, have a slot. Type 6 is refused when setting and answers null when
    // getting, without reading past the array.
    EXPECT_FALSE(sp.SetQueryBuffer(Value<QUERY_TYPE>(6), 1));
    EXPECT_TRUE(sp.SetQueryBuffer(QUERY_TYPE_TIMESTAMP, 0));
    EXPECT_EQ(block->queryBuffers[QUERY_TYPE_TIMESTAMP], 0u);
    EXPECT_TRUE(sp.SetQueryBuffer(QUERY_TYPE_OCCLUSION, 2));
    // The slot now holds the marker. GetQueryBuffer must not look it up as a handle: it answers
    // null for the marker just as for an empty slot.
    EXPECT_FALSE(sp.SetQueryBuffer(QUERY_TYPE_COMPLETION, 99));
    EXPECT_EQ(sp.GetQueryBuffer(QUERY_TYPE_OCCLUSION), query2.get());
    EXPECT_EQ(sp.GetQueryBuffer(QUERY_TYPE_COMPLETION), nullptr) << "refused";
    EXPECT_EQ(sp.GetQueryBuffer(QUERY_TYPE_TIMESTAMP), nullptr) << "nothing bound";
    EXPECT_EQ(sp.GetQueryBuffer(Value<QUERY_TYPE>(6)), nullptr);

    sp.SetOperationMode(Value<OPERATION_MODE>(3));
    EXPECT_EQ(sp.GetOperationMode(), Value<OPERATION_MODE>(3));

    // Raised first and cleared from the flag word, so that the next call is seen alone. Passing
    // false then neither lowers the request nor raises a flag.
    sp.SetVertexCacheInvalidateEnable(true);
    ClearFlags();
    sp.SetVertexCacheInvalidateEnable(false);
    EXPECT_TRUE(block->vertexCacheInvalidate) << "only the state processors clear it";
    EXPECT_EQ(block->GetApiDirtyFlags(), 0u);

    // The hardware flags are reached through a pointer in the block; while it is null, the query
    // answers false and does not read through it.
    EXPECT_FALSE(sp.IsStateDirty()) << "no hardware flags yet";
    uint8_t hardware[16] = {};
    block->hardwareDirtyFlags = hardware;
    EXPECT_FALSE(sp.IsStateDirty());
    // The first and last byte of each 8-byte half, so a scan that leaves out an end or a whole
    // half is noticed. The value 0x80 sets the top bit, and each byte is zeroed again so that one
    // byte at a time decides the answer.
    for (size_t byte : {size_t(0), size_t(7), size_t(8), size_t(15)})
    {
        hardware[byte] = 0x80;
        EXPECT_TRUE(sp.IsStateDirty()) << byte;
        hardware[byte] = 0;
    }
    // The array is local to this test while the block belongs to the fixture, so the pointer is
    // taken out before the array goes out of scope.
    block->hardwareDirtyFlags = nullptr;
}
