// Tests of the kernel entries of the Gen4 state cache: the setup and clipper kernels compiled
// by the landed programs from keys built from state, placed with their zero tail and listed
// the same from the heap as from the program; the system routine and its pointer command; the
// shader kernel entries (the vertex, pixel and geometry kernels compiled from the shaders their
// keys name and placed as their linked streams with the tail, the objects that reach the
// geometry program, the shader handle, placement again after a heap loss, Delete, a failing
// word passed on); and the resource entry of the system-thread buffer.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/CContext.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/AllocFailure.h"
#include "GHAL3D/gen4/kernels/GeometryProgramTestSupport.h"
#include "support/KernelSelectionFixture.h"
#include "support/shader/ShaderListing.h"

using namespace GHAL3D;

namespace
{
class KernelEntries : public gfxtest::KernelSelectionFixture
{
protected:
    explicit KernelEntries(unsigned int driverModel = 1) : KernelSelectionFixture(7, driverModel) {}
    template <unsigned int Row>
    RETVAL Add(const CGen4StateProcessorCache::Key<Row>& key, unsigned int& handle)
    {
        return gfxtest::AddToCache<Row>(*cache, key, handle);
    }
    template <unsigned int Row>
    unsigned int Find(const CGen4StateProcessorCache::Key<Row>& key, RETVAL expected = 1)
    {
        auto* rowCache = cache->GetCache<Row>();
        unsigned int handle = 0;
        EXPECT_EQ(rowCache->FindData(key, rowCache->ComputeHashCode(key), handle), expected);
        return handle;
    }
    gfxtest::TestIndirectStateMemoryManager& Manager() const
    {
        return *static_cast<gfxtest::TestIndirectStateMemoryManager*>(
            cache->IndirectStateMemoryManager());
    }
    // The listing of size bytes.
    std::string Listing(const void* bytes, size_t size) const
    {
        CDisassemblyText text;
        EXPECT_EQ(
            CGen4EUKernelDisassembler::Disassemble(SP().Context()->Platform(), bytes, size, text),
            1u);
        return std::string(static_cast<const char*>(text));
    }
    // The placed kernel of an entry: its instructions list as the program's own stream does,
    // followed by 128 zero bytes, at a 64-byte boundary.
    template <class Entry> void ExpectPlacedAsCompiled(const Entry& entry)
    {
        const tSTD::CStream<CAllocator>* stream = entry.GetData()->GetProgram();
        ASSERT_NE(stream, nullptr);
        const unsigned int size = entry.GetDataSize();
        ASSERT_EQ(size, stream->GetUsedSpace());
        ASSERT_GT(size, 128u);
        ASSERT_NE(entry.GetIndirectState(), nullptr);
        EXPECT_EQ(entry.GetIndirectState()->GetAlignment(), 64u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(entry.GetIndirectStatePointer()) % 64, 0u);
        const unsigned char* placed =
            static_cast<const unsigned char*>(entry.GetIndirectState()->GetLinearAddress());
        const unsigned char* own = static_cast<const unsigned char*>(
            const_cast<tSTD::CStream<CAllocator>*>(stream)->GetLinearAddress());
        ASSERT_NE(placed, nullptr);
        ASSERT_NE(own, nullptr);
        const std::string listing = Listing(own, size - 128);
        EXPECT_FALSE(listing.empty());
        EXPECT_EQ(Listing(placed, size - 128), listing);
        EXPECT_EQ(std::vector<unsigned char>(placed + size - 128, placed + size),
                  std::vector<unsigned char>(128, 0));
    }
};

// ----- setup and clipper kernels -----

TEST_F(KernelEntries, SetupAndClipperKernelsFromStateKeysArePlacedAsTheyWereCompiled)
{
    BindVertexShader({{0, SHADER_USAGE_POSITION},
                      {1, SHADER_USAGE_COLOR},
                      {2, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XY}});
    BindPixelShader(
        {{0, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, SHADER_INTERPOLATION_MODE_SMOOTH},
         {1, SHADER_USAGE_TEXTURE_COORDINATE, SHADER_MASK_XY, SHADER_INTERPOLATION_MODE_SMOOTH}});
    Ctx().Public.primitiveTopology = static_cast<PRIMITIVE_TOPOLOGY_TYPE>(10);
    const SGen4SetupKernelProgramCacheKey setupKey = SetupKey();
    const SGen4ClipperKernelProgramCacheKey clipperKey = ClipperKey();
    unsigned int setup = 0, clipper = 0;
    ASSERT_EQ(Add<20>(setupKey, setup), 1u);
    ASSERT_EQ(Add<19>(clipperKey, clipper), 1u);
    const CGen4SetupKernelProgramCacheData* setupEntry =
        cache->SetupKernelProgramCache()->GetData(setup);
    const CGen4ClipperKernelProgramCacheData* clipperEntry =
        cache->ClipperKernelProgramCache()->GetData(clipper);
    ExpectPlacedAsCompiled(*setupEntry);
    ExpectPlacedAsCompiled(*clipperEntry);

    // The setup program reads the entry's own key copy, which stays as it was made.
    EXPECT_EQ(&setupEntry->GetData()->Key(), &setupEntry->GetKey());
    EXPECT_EQ(setupEntry->GetKey(), setupKey);

    // The same program compiled straight from the key gives the same instructions.
    CGen4SetupKernelProgram* again = nullptr;
    ASSERT_EQ(CGen4SetupKernelProgram::Create(SP().Context()->GlobalData(),
                                              SP().Context()->Platform(), SP().HwCaps().Kernel,
                                              nullptr, nullptr, nullptr, &setupKey, nullptr, again),
              1u);
    const unsigned int length = again->GetProgram()->GetUsedSpace();
    EXPECT_EQ(setupEntry->GetDataSize(), length + 128);
    EXPECT_EQ(Listing(again->GetProgram()->GetLinearAddress(), length),
              Listing(setupEntry->GetIndirectState()->GetLinearAddress(), length));
    CGen4SetupKernelProgram::Delete(again);
}

TEST_F(KernelEntries, EqualSetupKeysShareOneEntryAndOthersCompileTheirOwn)
{
    unsigned int first = 0, second = 0;
    ASSERT_EQ(Add<20>(gfxtest::CompilableSetupKey(3), first), 1u);
    EXPECT_EQ(Find<20>(gfxtest::CompilableSetupKey(3)), first);
    ASSERT_EQ(Add<20>(gfxtest::CompilableSetupKey(5), second), 1u);
    EXPECT_NE(first, second);
    EXPECT_NE(cache->SetupKernelProgramCache()->GetData(first)->GetData(),
              cache->SetupKernelProgramCache()->GetData(second)->GetData());
    EXPECT_EQ(cache->SetupKernelProgramCache()->GetEntryCount(), 2u);
}

TEST_F(KernelEntries, AKernelIsPlacedAgainAfterAHeapLossWithoutCompiling)
{
    unsigned int setup = 0;
    const SGen4SetupKernelProgramCacheKey key = gfxtest::CompilableSetupKey();
    ASSERT_EQ(Add<20>(key, setup), 1u);
    const CGen4SetupKernelProgramCacheData* entry =
        cache->SetupKernelProgramCache()->GetData(setup);
    const CGen4SetupKernelProgram* program = entry->GetData();
    const unsigned int size = entry->GetDataSize();
    const std::vector<unsigned char> bytes(
        static_cast<const unsigned char*>(entry->GetIndirectState()->GetLinearAddress()),
        static_cast<const unsigned char*>(entry->GetIndirectState()->GetLinearAddress()) + size);

    Manager().reallocateAnew = true;
    ASSERT_EQ(Manager().SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    EXPECT_TRUE(entry->IsLost());
    EXPECT_EQ(Find<20>(key), setup);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(entry->GetData(), program);
    const unsigned char* placed =
        static_cast<const unsigned char*>(entry->GetIndirectState()->GetLinearAddress());
    EXPECT_EQ(std::vector<unsigned char>(placed, placed + size), bytes);
}

TEST_F(KernelEntries, TheSystemRoutineOfItsHandleOrTheProgramsRefusal)
{
    unsigned int handle = 0;
    ASSERT_EQ(Add<23>({GEN4_SIP_HANDLE_MASK_STACK}, handle), 1u);
    const CGen4SystemInstructionKernelProgramCacheData* entry =
        cache->SystemInstructionKernelProgramCache()->GetData(handle);
    EXPECT_EQ(entry->GetData()->GetHandle(), GEN4_SIP_HANDLE_MASK_STACK);
    ExpectPlacedAsCompiled(*entry);

    unsigned int refused = 0;
    const RETVAL result = Add<23>({7}, refused);
    EXPECT_FALSE(Succeeded(result));
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(cache->SystemInstructionKernelProgramCache()->GetEntryCount(), 1u);
}

// ----- the system-instruction pointer -----

TEST_F(KernelEntries, ThePointerCommandCarriesTheSystemRoutinesPlace)
{
    unsigned int kernel = 0;
    const SGen4SystemInstructionKernelProgramCacheKey kernelKey{GEN4_SIP_HANDLE_MASK_STACK};
    ASSERT_EQ(Add<23>(kernelKey, kernel), 1u);
    const CGen4SystemInstructionKernelProgramCacheData* routine =
        cache->SystemInstructionKernelProgramCache()->GetData(kernel);
    unsigned int pointer = 0;
    const SGen4SystemInstructionPointerCacheKey pointerKey{kernel};
    ASSERT_EQ(Add<24>(pointerKey, pointer), 1u);
    const CGen4SystemInstructionPointerCacheData* entry =
        cache->SystemInstructionPointerCache()->GetData(pointer);
    const uint32_t* command = static_cast<const uint32_t*>(entry->GetData());
    EXPECT_EQ(command[0], 0x61020000u);
    ASSERT_NE(routine->GetIndirectStatePointer(), nullptr);
    EXPECT_EQ(command[1], static_cast<uint32_t>(
                              reinterpret_cast<uintptr_t>(routine->GetIndirectStatePointer())));
    EXPECT_EQ(routine->GetRefCount(), 2u);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(entry->GetIndirectState(), nullptr);

    // After a heap change the routine is placed anew first, then the command rebuilt once.
    Manager().reallocateAnew = true;
    ASSERT_EQ(Manager().SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    EXPECT_TRUE(entry->IsLost());
    EXPECT_EQ(Find<23>(kernelKey), kernel);
    EXPECT_EQ(Find<24>(pointerKey), pointer);
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(command[1], static_cast<uint32_t>(
                              reinterpret_cast<uintptr_t>(routine->GetIndirectStatePointer())));
    EXPECT_EQ(routine->GetRefCount(), 2u);

    // A pointer that names no routine is 0, and no failure.
    unsigned int none = 0;
    ASSERT_EQ(Add<24>({kernel + 40}, none), 1u);
    EXPECT_EQ(static_cast<const uint32_t*>(
                  cache->SystemInstructionPointerCache()->GetData(none)->GetData())[1],
              0u);

    // Freeing the only pointer to the routine frees the routine from its cache.
    cache->SystemInstructionPointerCache()->FreeData(pointer);
    EXPECT_EQ(cache->SystemInstructionKernelProgramCache()->GetEntryCount(), 0u);
}

class KernelEntriesWithoutGraphicsAddresses : public KernelEntries
{
protected:
    KernelEntriesWithoutGraphicsAddresses() : KernelEntries(2) {}
};

TEST_F(KernelEntriesWithoutGraphicsAddresses, ThePointerCommandCarriesZero)
{
    unsigned int kernel = 0, pointer = 0;
    ASSERT_EQ(Add<23>({GEN4_SIP_HANDLE_MASK_STACK}, kernel), 1u);
    ASSERT_EQ(Add<24>({kernel}, pointer), 1u);
    EXPECT_EQ(static_cast<const uint32_t*>(
                  cache->SystemInstructionPointerCache()->GetData(pointer)->GetData())[1],
              0u);
}

// ----- shader kernels -----

TEST_F(KernelEntries, ShaderKernelsGetTheShadersTheirKeysNameAndCarryTheTail)
{
    BindVertexShader({{0, SHADER_USAGE_POSITION}});
    const unsigned int vertexShader = BindVertexShader({{0, SHADER_USAGE_POSITION}});
    const unsigned int pixelShader = BindPixelShader({{0, SHADER_USAGE_COLOR}});
    unsigned int handle = 0;
    // The key of the bound shader's state, with colour writes on.
    SGen4PixelShaderKernelProgramCacheKey pixelKey = PixelKey();
    pixelKey.NonOrthogonalState.SetColorWriteEnable(true);
    ASSERT_EQ(pixelKey.PixelShaderHandle, pixelShader);
    ASSERT_EQ(Add<21>(pixelKey, handle), 1u);
    const CGen4PixelShaderKernelProgramCacheData* pixel =
        cache->PixelShaderKernelProgramCache()->GetData(handle);
    // The pixel program compiled the shader the key names: the placed kernel is its linked
    // stream with the tail.
    ExpectPlacedAsCompiled(*pixel);
    EXPECT_TRUE(pixel->GetData()->CompiledFor8PixelDispatch() ||
                pixel->GetData()->CompiledFor16PixelDispatch());
    EXPECT_EQ(pixel->GetShaderHandle(), pixelShader);
    EXPECT_EQ(pixel->GetIndirectStateSize(), pixel->GetDataSize());
    EXPECT_FALSE(pixel->IsSourceDeleted());

    // The vertex program compiles the bound shader the same way.
    unsigned int vertexHandle = 0;
    ASSERT_EQ(Add<17>(VertexKey(), vertexHandle), 1u);
    ExpectPlacedAsCompiled(*cache->VertexShaderKernelProgramCache()->GetData(vertexHandle));

    // A pixel handle that names nothing reaches the program as a null shader, which it
    // refuses: no entry.
    SGen4PixelShaderKernelProgramCacheKey nothing = pixelKey;
    nothing.PixelShaderHandle = 0xFFFFFFFF;
    unsigned int refused = 0;
    EXPECT_EQ(Add<21>(nothing, refused), 2u);
    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(cache->PixelShaderKernelProgramCache()->GetEntryCount(), 1u);

    // The geometry stage: the objects of words 37, 35, 36 and 38 reach the geometry program,
    // the flag false, and the geometry shader's handle is the entry's. The application shader
    // the key names is compiled; the stream-output handle names nothing, so the kernel has no
    // stream-index payload (which family 7 gives every kernel with a stream output).
    const unsigned int geometryShader = BindGeometryShader();
    SGen4GeometryShaderKernelProgramCacheKey geometryKey{};
    geometryKey.GeometryShaderHandle = geometryShader;
    geometryKey.StreamOutputHandle = 0xFFFFFFFF;
    geometryKey.VertexShaderHandle = vertexShader;
    geometryKey.PixelShaderHandle = pixelShader;
    ASSERT_EQ(Add<18>(geometryKey, handle), 1u);
    const CGen4GeometryShaderKernelProgramCacheData* geometry =
        cache->GeometryShaderKernelProgramCache()->GetData(handle);
    ExpectPlacedAsCompiled(*geometry);
    EXPECT_EQ(geometry->GetData()->GeometryShader(), SP().GetGeometryShader(geometryShader));
    EXPECT_EQ(geometry->GetData()->GetSynthesisedShader(), nullptr);
    EXPECT_FALSE(geometry->GetData()->GetSVBIPayloadEnable());
    EXPECT_FALSE(geometry->GetData()->IsGetupMode());
    EXPECT_EQ(geometry->GetShaderHandle(), geometryShader);
    ASSERT_NE(geometryShader, vertexShader);
    // A registered stream output the key names reaches the program as well: its kernel gets
    // the payload.
    CStreamOutput* output = nullptr;
    ASSERT_EQ(CStreamOutput::Create(1, 16, output), 1u);
    const unsigned int streamOutput = SP().CreateStreamOutput(output);
    DeleteObject(output);
    ASSERT_NE(streamOutput, 0u);
    SGen4GeometryShaderKernelProgramCacheKey streamedKey = geometryKey;
    streamedKey.StreamOutputHandle = streamOutput;
    unsigned int streamed = 0;
    ASSERT_EQ(Add<18>(streamedKey, streamed), 1u);
    EXPECT_TRUE(cache->GeometryShaderKernelProgramCache()
                    ->GetData(streamed)
                    ->GetData()
                    ->GetSVBIPayloadEnable());
    // Without the geometry shader the program converts the drawn quads (topology 17) into the
    // clipper's strip (12) from the shaders the key names: the vertex shader's two outputs
    // moved for each of the four vertices, the colour the pixel shader takes flat from the
    // provoking (last) vertex.
    const unsigned int convertedVertices =
        BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_COLOR}});
    const unsigned int flatPixels = BindPixelShader(
        {{1, SHADER_USAGE_COLOR, SHADER_MASK_XYZW, SHADER_INTERPOLATION_MODE_CONSTANT}});
    SGen4GeometryShaderKernelProgramCacheKey conversionKey{};
    conversionKey.StreamOutputHandle = 0xFFFFFFFF;
    conversionKey.VertexShaderHandle = convertedVertices;
    conversionKey.PixelShaderHandle = flatPixels;
    conversionKey.NonOrthogonalState.SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(17));
    conversionKey.NonOrthogonalState.SetClipperPrimitiveTopology(
        static_cast<PRIMITIVE_TOPOLOGY_TYPE>(12));
    unsigned int converted = 0;
    ASSERT_EQ(Add<18>(conversionKey, converted), 1u);
    const CGen4GeometryShaderKernelProgramCacheData* conversion =
        cache->GeometryShaderKernelProgramCache()->GetData(converted);
    ExpectPlacedAsCompiled(*conversion);
    ASSERT_NE(conversion->GetData()->GetSynthesisedShader(), nullptr);
    EXPECT_EQ(gfxtest::Listing(conversion->GetData()->GetSynthesisedShader()->GetInstructionList()),
              (std::vector<std::string>{"mov o0, v[0]0", "mov o1, v[3]1", "emit", "mov o0, v[1]0",
                                        "mov o1, v[3]1", "emit", "mov o0, v[2]0", "mov o1, v[3]1",
                                        "emit", "mov o0, v[3]0", "mov o1, v[3]1", "emit", "end"}));
    EXPECT_EQ(conversion->GetShaderHandle(), 0u);

    // Deleting the pixel shader makes its kernels' source gone.
    const unsigned int late = Find<21>(pixelKey);
    CGen4PixelShaderKernelProgramCacheData* entry =
        cache->PixelShaderKernelProgramCache()->GetData(late);
    entry->Acquire();
    SP().DeletePixelShader(pixelShader);
    EXPECT_TRUE(entry->IsSourceDeleted());
    CGen4PixelShaderKernelProgramCacheData::Delete(entry);
    EXPECT_EQ(entry, nullptr);
}

// The geometry entry with the real program: a key that needs no kernel (no shader, no stream
// output, the clipper taking the drawn topology) answers 2 with no entry; an application
// shader and a synthesised conversion shader compile into kernels placed as compiled. Nothing
// is compiled by a double.
TEST_F(KernelEntries, TheGeometryEntryCompilesWithTheRealProgram)
{
    const unsigned int vertexShader =
        BindVertexShader({{0, SHADER_USAGE_POSITION}, {1, SHADER_USAGE_COLOR}});
    // A shader that re-emits its input vertex.
    geometrytest::SGeometryShader gs({gfxtest::ir::Mov(gfxtest::ir::DOut(0), gfxtest::ir::In(0)),
                                      gfxtest::ir::Bare(SHADER_OPCODE_EMIT), gfxtest::ir::End()},
                                     geometrytest::SApplicationGeometryDecls());
    const unsigned int geometryShader = SP().CreateGeometryShader(gs.shader);
    ASSERT_TRUE(SP().SetGeometryShader(geometryShader));
    unsigned int handle = 0;
    SGen4GeometryShaderKernelProgramCacheKey none{};
    EXPECT_EQ(Add<18>(none, handle), 2u);
    SGen4GeometryShaderKernelProgramCacheKey application{};
    application.GeometryShaderHandle = geometryShader;
    ASSERT_EQ(Add<18>(application, handle), 1u);
    ExpectPlacedAsCompiled(*cache->GeometryShaderKernelProgramCache()->GetData(handle));
    SGen4GeometryShaderKernelProgramCacheKey conversion{};
    conversion.VertexShaderHandle = vertexShader;
    conversion.NonOrthogonalState.SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(17));
    conversion.NonOrthogonalState.SetClipperPrimitiveTopology(
        static_cast<PRIMITIVE_TOPOLOGY_TYPE>(12));
    unsigned int converted = 0;
    ASSERT_EQ(Add<18>(conversion, converted), 1u);
    EXPECT_NE(converted, handle);
    const CGen4GeometryShaderKernelProgramCacheData* entry =
        cache->GeometryShaderKernelProgramCache()->GetData(converted);
    ExpectPlacedAsCompiled(*entry);
    EXPECT_NE(entry->GetData()->GetSynthesisedShader(), nullptr);
    EXPECT_TRUE(compile.compiled.empty());
}

// The release rule's half an entry that names a kernel uses.
struct KernelHolder : CPublicStateCacheData
{
    using CPublicStateCacheData::AcquireEntry;
    using CPublicStateCacheData::ReleaseEntry;
};

// A shader kernel whose key names the refused handle 0xFFFFFFFF has no source to be compiled
// from again: once only its sub-cache holds it, the release rule frees it. A key naming 0 (no
// shader by design) or a live shader keeps its kernel cached for reuse. The pixel program
// compiles no kernel without a shader, so a pixel key naming none makes no entry; the
// geometry program converts the drawn quads (the key naming the vertex shader and topology 17,
// the clipper's being 12) when its geometry-shader or stream-output handle names nothing.
TEST_F(KernelEntries, AShaderKernelOfTheRefusedHandleLeavesItsCacheOnItsLastRelease)
{
    const unsigned int vertexShader = BindVertexShader({{0, SHADER_USAGE_POSITION}});
    const unsigned int pixelShader = BindPixelShader({{0, SHADER_USAGE_COLOR}});
    const unsigned int geometryShader = BindGeometryShader();
    SGen4GeometryShaderKernelProgramCacheKey quads{};
    quads.VertexShaderHandle = vertexShader;
    quads.NonOrthogonalState.SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(17));
    quads.NonOrthogonalState.SetClipperPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(12));
    // Acquires the entry of the key like a unit state, releases it, and answers whether the
    // sub-cache still lists it.
    const auto keptAfterRelease = [&](auto* rowCache, const auto& key)
    {
        unsigned int handle = 0;
        EXPECT_EQ(rowCache->AddData(key, rowCache->ComputeHashCode(key), handle), 1u);
        auto* entry = KernelHolder::AcquireEntry(rowCache, handle);
        EXPECT_NE(entry, nullptr);
        const bool lost = entry != nullptr && entry->IsSourceDeleted();
        KernelHolder::ReleaseEntry(rowCache, handle, entry);
        const bool kept = rowCache->GetData(handle) != nullptr;
        EXPECT_EQ(kept, !lost);
        return kept;
    };
    for (unsigned int named : {0xFFFFFFFFu, 0u, 1u})
    {
        SCOPED_TRACE(named);
        const bool kept = named != 0xFFFFFFFFu;
        SGen4PixelShaderKernelProgramCacheKey pixel = PixelKey();
        pixel.PixelShaderHandle = named == 1 ? pixelShader : named;
        pixel.NonOrthogonalState.SetColorWriteEnable(true);
        if (named == 1)
        {
            EXPECT_TRUE(keptAfterRelease(cache->PixelShaderKernelProgramCache(), pixel));
        }
        else
        {
            unsigned int none = 0;
            EXPECT_EQ(Add<21>(pixel, none), 2u);
            EXPECT_EQ(none, 0u);
        }
        SGen4VertexShaderKernelProgramCacheKey vertex{};
        vertex.VertexShaderHandle = named == 1 ? vertexShader : named;
        EXPECT_EQ(keptAfterRelease(cache->VertexShaderKernelProgramCache(), vertex), kept);
        SGen4GeometryShaderKernelProgramCacheKey geometry = quads;
        geometry.GeometryShaderHandle = named == 1 ? geometryShader : named;
        EXPECT_EQ(keptAfterRelease(cache->GeometryShaderKernelProgramCache(), geometry), kept);
    }
    // A geometry kernel whose stream-output handle names nothing is gone the same way.
    SGen4GeometryShaderKernelProgramCacheKey streamed = quads;
    streamed.StreamOutputHandle = 0xFFFFFFFFu;
    EXPECT_FALSE(keptAfterRelease(cache->GeometryShaderKernelProgramCache(), streamed));
}

TEST_F(KernelEntries, AShaderKernelIsPlacedAgainUncompiledAndDeleteDropsOneReference)
{
    SGen4VertexShaderKernelProgramCacheKey key{};
    key.VertexShaderHandle = 0xFFFFFFFF;
    unsigned int handle = 0;
    ASSERT_EQ(Add<17>(key, handle), 1u);
    CGen4VertexShaderKernelProgramCacheData* entry =
        cache->VertexShaderKernelProgramCache()->GetData(handle);
    EXPECT_EQ(entry->Reinitialize(), 1u);
    const CGen4VertexShaderKernelProgram* program = entry->GetData();
    Manager().reallocateAnew = true;
    ASSERT_EQ(Manager().SetIndirectStateLost(INDIRECT_STATE_TYPE_GENERAL), 1u);
    EXPECT_EQ(Find<17>(key), handle);
    // The same program (the pass-through kernel of no shader), placed again as it was linked.
    EXPECT_EQ(entry->GetData(), program);
    EXPECT_FALSE(entry->IsLost());
    ExpectPlacedAsCompiled(*entry);

    CGen4VertexShaderKernelProgramCacheData* none = nullptr;
    CGen4VertexShaderKernelProgramCacheData::Delete(none);
    EXPECT_EQ(none, nullptr);
    CGen4VertexShaderKernelProgramCacheData* mine = entry;
    mine->Acquire();
    CGen4VertexShaderKernelProgramCacheData::Delete(mine);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(entry->GetRefCount(), 1u);
    EXPECT_EQ(cache->VertexShaderKernelProgramCache()->GetData(handle), entry);
}

// The failing word of a compile reaches the caller unchanged: a word no real compile gives,
// through the geometry compiler double that answers the script's word, and the real geometry
// program's refusal (2: a key without shader or stream output, the clipper taking the drawn
// topology, needs no kernel). Neither enters anything.
TEST_F(KernelEntries, AFailingCompilationIsPassedOnAndEnterNothing)
{
    SGen4GeometryShaderKernelProgramCacheKey key{};
    unsigned int handle = 0;
    {
        // A scripted failure word from Initialize: only the geometry double gives it.
        gfxtest::ScopedGeometryKernelCompilerDouble geometryCompiler;
        script.initializeResult = 0x10 | RETVAL_UNSUPPORTED;
        EXPECT_EQ(Add<18>(key, handle), 0x12u);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(cache->GeometryShaderKernelProgramCache()->GetEntryCount(), 0u);
        script.initializeResult = RETVAL_SUCCESS;
    }
    EXPECT_EQ(Add<18>(key, handle), 2u);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(cache->GeometryShaderKernelProgramCache()->GetEntryCount(), 0u);
}

TEST_F(KernelEntries, EveryAllocationFailureOfAShaderKernelEntryGivesEight)
{
    // The pixel program compiles the shader for real under every failing allocation.
    BindPixelShader({{0, SHADER_USAGE_COLOR}});
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::KernelSelectionProbe* fresh = nullptr;
            ASSERT_EQ(gfxtest::KernelSelectionProbe::Make(h.StateProcessor(), fresh), 1u);
            SGen4PixelShaderKernelProgramCacheKey key = PixelKey();
            key.NonOrthogonalState.SetColorWriteEnable(true);
            unsigned int handle = 0;
            p.Arm();
            const RETVAL result = gfxtest::AddToCache<21>(*fresh, key, handle);
            // Some allocations are optional (a stream works without its free-index queue).
            if (p.Disarm() && result != 1u)
            {
                // Out of memory alone: with the unsupported bit the caller would give up
                // instead of freeing memory and retrying.
                EXPECT_EQ(result, RETVAL_OUT_OF_SYSTEM_MEMORY)
                    << "allocation " << p.Step() << " gave " << result;
            }
            // An entry whose placement alone failed stays (its next lookup places it).
            EXPECT_EQ(fresh->PixelShaderKernelProgramCache()->GetEntryCount(),
                      handle != 0 ? 1u : 0u);
            DeleteObject(fresh);
        });
    // The geometry program compiles an application shader for real, register allocation
    // included, under every failing allocation.
    geometrytest::SGeometryShader gs({gfxtest::ir::Mov(gfxtest::ir::DOut(0), gfxtest::ir::In(0)),
                                      gfxtest::ir::Bare(SHADER_OPCODE_EMIT), gfxtest::ir::End()},
                                     geometrytest::SApplicationGeometryDecls());
    const unsigned int geometryShader = SP().CreateGeometryShader(gs.shader);
    ASSERT_TRUE(SP().SetGeometryShader(geometryShader));
    SGen4GeometryShaderKernelProgramCacheKey application{};
    application.GeometryShaderHandle = geometryShader;
    uint64_t failed = 0;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::KernelSelectionProbe* fresh = nullptr;
            ASSERT_EQ(gfxtest::KernelSelectionProbe::Make(h.StateProcessor(), fresh), 1u);
            unsigned int handle = 0;
            p.Arm();
            const RETVAL result = gfxtest::AddToCache<18>(*fresh, application, handle);
            if (p.Disarm() && result != 1u)
            {
                ++failed;
                EXPECT_EQ(result, RETVAL_OUT_OF_SYSTEM_MEMORY)
                    << "allocation " << p.Step() << " gave " << result;
            }
            EXPECT_EQ(fresh->GeometryShaderKernelProgramCache()->GetEntryCount(),
                      handle != 0 ? 1u : 0u);
            DeleteObject(fresh);
        });
    EXPECT_GT(failed, 0u);
}

// ----- the resource entry -----

TEST_F(KernelEntries, AResourceEntryMakesAClearedBufferWithItsSurfaceState)
{
    unsigned int empty = 0;
    ASSERT_EQ(Add<25>({0}, empty), 1u);
    const CResourceStateCacheData* none = cache->GetCache<25>()->GetData(empty);
    EXPECT_EQ(none->GetData(), 0u);
    EXPECT_EQ(none->GetConstantBufferState(), nullptr);

    unsigned int handle = 0;
    ASSERT_EQ(Add<25>({100}, handle), 1u);
    CResourceStateCacheData* entry = cache->GetCache<25>()->GetData(handle);
    ASSERT_NE(entry->GetData(), 0u);
    const CConstantBufferState* state = entry->GetConstantBufferState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetLength(), 6u) << "100 bytes are 6 whole 16-byte elements";
    EXPECT_EQ(SP().GetSurfaceState(entry->GetData()), state);
    CPrivateResource* buffer = static_cast<CPrivateResource*>(state->GetResource());
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer->GetLinearAddress());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 100), std::vector<unsigned char>(100, 0));
    EXPECT_FALSE(entry->IsLost());
    EXPECT_EQ(entry->Allocate(), 1u);
    EXPECT_EQ(entry->Reallocate(), 1u);
    EXPECT_EQ(entry->Reinitialize(), 1u);

    const unsigned int surface = entry->GetData();
    cache->GetCache<25>()->FreeData(handle);
    EXPECT_EQ(SP().GetSurfaceState(surface), nullptr);
}

TEST_F(KernelEntries, EveryAllocationFailureOfAResourceEntryLeavesNothing)
{
    // Once, so that the state processor's surface table has grown its free list; then the
    // table filled to its 256 slots, so that registering the entry's surface state must grow
    // it, and a failure there leaves the entry without a handle (8, everything released).
    unsigned int warm = 0;
    ASSERT_EQ(Add<25>({256}, warm), 1u);
    cache->GetCache<25>()->FreeData(warm);
    std::vector<CConstantBufferState*> filler;
    std::vector<unsigned int> fillerHandles;
    for (unsigned int i = 1; i < 256; ++i)
    {
        CConstantBufferState* state = nullptr;
        ASSERT_EQ(CConstantBufferState::Create(0, 1, nullptr, state), 1u);
        filler.push_back(state);
        fillerHandles.push_back(SP().CreateSurfaceState(state));
    }
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::KernelSelectionProbe* fresh = nullptr;
            ASSERT_EQ(gfxtest::KernelSelectionProbe::Make(h.StateProcessor(), fresh), 1u);
            unsigned int handle = 0;
            p.Arm();
            const RETVAL result = gfxtest::AddToCache<25>(*fresh, {256}, handle);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
            }
            DeleteObject(fresh);
        });
    for (size_t i = 0; i < filler.size(); ++i)
    {
        SP().DeleteSurfaceState(fillerHandles[i]);
        CConstantBufferState::Delete(filler[i]);
    }
}
} // namespace
