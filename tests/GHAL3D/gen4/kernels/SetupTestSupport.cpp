// SetupTestSupport.cpp: the setup tests' library and program fixtures and key builder.
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"

#include <cstring>

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
// Builds the library for one family into the fixture's stream. The result of Create is kept in
// `created` and not checked here, so a test should look at it before it relies on the library or
// on At().
SetupLibraryFixture::SetupLibraryFixture(unsigned int family_) : family(family_)
{
    // The fixture's own reference, held until the destructor's Release, keeps the stream readable
    // through At() for the fixture's whole life.
    stream->Acquire();
    created = CGen4SetupKernelLibrary::Create(wa.GlobalData(), KernelFamily(family), stream,
                                              KernelCapsOf(family), library);
}

SetupLibraryFixture::~SetupLibraryFixture()
{
    // The library was created over the stream, so it is deleted before the fixture gives up its
    // reference to that stream.
    CGen4SetupKernelLibrary::Delete(library);
    stream->Release();
}

// Copies out the instruction at a 16-byte index: index 3 reads bytes 48 to 63. When the stream
// gives no address for that range the result is all zeros, so a test that reads past the end sees
// an empty instruction and not a crash.
SEUInstruction SetupLibraryFixture::At(unsigned int index) const
{
    SEUInstruction i = {};
    const void* p = stream->GetSegmentAddress(16 * index, 16);
    if (p != nullptr)
    {
        std::memcpy(&i, p, 16);
    }
    return i;
}

// Holds one program at a time: the returned reference is good until the next Make or Drop.
CTestSetupProgram& SetupProgramFixture::Make(const SGen4SetupKernelProgramCacheKey& key,
                                             unsigned int programFamily)
{
    // Has to come before the assignment below, which would otherwise overwrite the only pointer to
    // the earlier program and leave its reference unreleased.
    Drop();
    family = programFamily;
    program =
        new CTestSetupProgram(wa.GlobalData(), KernelFamily(family), KernelCapsOf(family), &key);
    // This is the reference that Drop gives back.
    program->Acquire();
    return *program;
}

void SetupProgramFixture::Drop()
{
    if (program != nullptr)
    {
        program->Release();
        // Cleared so that a repeated Drop, or a Make after a Drop, does not release the same
        // program twice.
        program = nullptr;
    }
}

// Gives all four channels the same usage; the mask and interpolation mode keep the defaults of
// SetupElement.
SetupElement Usage(unsigned int usage, unsigned int usageIndex)
{
    SetupElement element = {{usage, usage, usage, usage}};
    element.usageIndex = usageIndex;
    return element;
}

SetupElement Unused()
{
    SetupElement element = {{0, 0, 0, 0}};
    // The empty mask is what makes the element unused, since SetElement turns it into four false
    // enables. The element still takes up a place in a list, so those after it keep their index.
    element.mask = 0;
    return element;
}

SetupElement Interpolated(unsigned int usage, unsigned int mode, unsigned int usageIndex)
{
    SetupElement element = Usage(usage, usageIndex);
    element.interpolation = mode;
    return element;
}

SetupElement Channels(unsigned int x, unsigned int y, unsigned int z, unsigned int w,
                      unsigned int mode)
{
    SetupElement element = {{x, y, z, w}};
    element.interpolation = mode;
    return element;
}

void SetElement(SURBElementDeclExt& out, const SetupElement& element)
{
    // Starts from a fresh declaration, so a slot that is set twice keeps nothing of its first
    // element.
    out = SURBElementDeclExt{};
    // Bits 0 to 3 enable x, y, z and w: a mask of 5 enables x and z.
    const unsigned int m = element.mask;
    out.SetEnable((m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    for (unsigned int c = 0; c < 4; ++c)
    {
        out.SetUsage(static_cast<SHADER_CHANNEL>(c), static_cast<SHADER_USAGE>(element.usage[c]));
    }
    out.SetUsageIndex(SHADER_CHANNEL_X, element.usageIndex);
    out.SetInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(element.interpolation));
}

// Fills the slots from 0 in list order. Slots past the end of the list are not reset, so a shorter
// second list leaves the tail of the first in the key.
SetupKeyBuilder& SetupKeyBuilder::Outputs(std::initializer_list<SetupElement> elements)
{
    unsigned int e = 0;
    for (const SetupElement& element : elements)
    {
        Output(e++, element);
    }
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::Output(unsigned int e, const SetupElement& element)
{
    SetElement(key.PreUnitOutput.Elements[e], element);
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::Inputs(std::initializer_list<SetupElement> elements)
{
    unsigned int i = 0;
    for (const SetupElement& element : elements)
    {
        Input(i++, element);
    }
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::Input(unsigned int i, const SetupElement& element)
{
    SetElement(key.PostUnitInput.Elements[i], element);
    return *this;
}

// Like the other setters that take plain numbers, this casts to the enum without a range check;
// the caller has to pass a value the enum has.
SetupKeyBuilder& SetupKeyBuilder::Geometry(unsigned int geometry)
{
    key.NonOrthogonalState.SetPrimitiveGeometry(static_cast<GEOMETRY_TYPE>(geometry));
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::Fill(unsigned int front, unsigned int back)
{
    key.NonOrthogonalState.SetFrontfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(front));
    key.NonOrthogonalState.SetBackfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(back));
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::Fog(unsigned int sourceIndex)
{
    key.NonOrthogonalState.SetFogEnabled(true);
    key.NonOrthogonalState.SetFogSourceIndex(sourceIndex);
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::PrimaryOverride()
{
    key.NonOrthogonalState.SetDefaultPrimaryColorOverrideEnable(true);
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::SecondaryOverride()
{
    key.NonOrthogonalState.SetDefaultSecondaryColorOverrideEnable(true);
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::TwoSided()
{
    key.NonOrthogonalState.SetTwoSidedColorEnable(true);
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::Barycentric(unsigned int mode)
{
    key.NonOrthogonalState.SetBarycentricInterpolationMode(
        static_cast<BARYCENTRIC_INTERPOLATION_MODE>(mode));
    return *this;
}

// The enable belongs to the whole key and not to one entry, so a single call also puts the entries
// that were never set into use, with whatever the key holds for them.
SetupKeyBuilder& SetupKeyBuilder::Bind(unsigned int i, unsigned int e)
{
    key.NonOrthogonalState.SetVertexElementBindingEnable(true);
    key.NonOrthogonalState.SetBindingTable(i, e);
    return *this;
}

SetupKeyBuilder& SetupKeyBuilder::Sprite(unsigned int i, unsigned int origin)
{
    key.NonOrthogonalState.SetTextureCoordinatePointSpriteEnable(i, true);
    key.NonOrthogonalState.SetTextureCoordinatePointSpriteOriginMode(
        i, static_cast<RENDERSTATE_POINTSPRITE_ORIGIN_MODE>(origin));
    return *this;
}

// The three modes share one plain type, so swapped arguments would compile unnoticed; the order is
// colour, texture coordinate, fog.
SetupKeyBuilder& SetupKeyBuilder::InterpolationDefaults(unsigned int color, unsigned int texture,
                                                        unsigned int fog)
{
    SGen4SetupKernelProgramCacheKey::SNonOrthogonalState& s = key.NonOrthogonalState;
    s.SetDefaultColorInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(color));
    s.SetDefaultTextureCoordinateInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(texture));
    s.SetDefaultFogInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(fog));
    return *this;
}

// A small key with one colour input, where the colour is output 1 but input 0, so the two indexes
// differ. The key is copied out before the temporary builder is destroyed.
GHAL3D::SGen4SetupKernelProgramCacheKey CompilableSetupKey(unsigned int colorMode)
{
    return SetupKeyBuilder()
        .Outputs({Usage(GHAL3D::SHADER_USAGE_POSITION), Usage(GHAL3D::SHADER_USAGE_COLOR)})
        .Inputs({Interpolated(GHAL3D::SHADER_USAGE_COLOR, colorMode)})
        .Geometry(2)
        .key;
}
// The eight components of the two colours all differ, so a swapped channel or colour shows; each
// is a multiple of 1/8 and exact as a float.
const float kSetupPrimary[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kSetupSecondary[4] = {0.125f, 0.375f, 0.625f, 0.875f};

float SetupVertexValue(unsigned int v, unsigned int s, unsigned int c)
{
    return 1.0f + 8.0f * float(s) + 2.0f * float(c) + float(v) * (1.5f + 0.75f * float(c)) +
           (v == 2 ? 0.25f * float(s) : 0.0f);
}

void LoadSetupPayload(CEUInterpreter& eu, const GHAL3D::CGen4SetupKernelProgram& program,
                      const SetupPrimitive& p, unsigned int vertices)
{
    const unsigned int payload = program.GetURBPayloadStartRegister();
    const unsigned int stride = program.GetURBEntryReadLength();
    const unsigned int constant = program.GetConstantURBEntryReadLength();
    // The constant registers come before the vertices, so their length moves all the vertex data.
    const unsigned int vertexData = payload + constant;
    eu.SetGRF<uint32_t>(0, 0, {0x1000, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    eu.SetGRF<uint32_t>(1, 0, {p.backFacing ? 0x20000u : 0u, p.provokingVertex});
    // Begins at dword 2 to keep the facing bit and provoking vertex just written to dwords 0 and
    // 1.
    eu.SetGRF<float>(1, 2, {p.det, p.dX0, p.dX2, p.dY0, p.dY2, 1.0f});
    // All three pairs are written whatever `vertices` says, as that count only limits the
    // attribute loop below.
    eu.SetGRF<float>(2, 0, {p.z[0], p.inverseW[0], p.z[1], p.inverseW[1], p.z[2], p.inverseW[2]});
    // One register holds both colours, four floats each. With any other length nothing is loaded
    // here.
    if (constant == 1)
    {
        eu.SetGRF<float>(payload, 0,
                         {kSetupPrimary[0], kSetupPrimary[1], kSetupPrimary[2], kSetupPrimary[3],
                          kSetupSecondary[0], kSetupSecondary[1], kSetupSecondary[2],
                          kSetupSecondary[3]});
    }
    for (unsigned int v = 0; v < vertices; ++v)
    {
        for (unsigned int s = 0; s < 2 * stride; ++s)
        {
            std::vector<float> slot;
            for (unsigned int ch = 0; ch < 4; ++ch)
            {
                slot.push_back(SetupVertexValue(v, s, ch));
            }
            // A register holds two slots of four floats, hence twice the stride in the loop. With
            // vertex data at register 4 and a stride of 2, slot 3 of vertex 1 lands in register 4
            // + 2 + 1 = 7, floats 4 to 7.
            eu.SetGRF<float>(vertexData + v * stride + s / 2, 4 * (s % 2), slot);
        }
    }
}

// Inputs line up with outputs slot by slot, the first one unused, and bring modes 3, 5 and 1
// together in one key. The builder is returned by value, so a caller can go on changing its own
// copy.
SetupKeyBuilder SetupMixedKey(unsigned int geometry)
{
    using namespace setup_usage;
    return SetupKeyBuilder()
        .Outputs({Usage(P), Usage(T), Usage(T, 1), Usage(C), Usage(S)})
        .Inputs({Unused(), Interpolated(T, 3), Interpolated(T, 5, 1), Interpolated(C, 3),
                 Interpolated(S, 1)})
        .InterpolationDefaults(5, 5, 3)
        .Geometry(geometry);
}

// Nine slots, the first unused. The others mix modes 1, 2 and 4, with mode 5 in slot 7 alone, and
// the texture-coordinate default is 2 here instead of the 5 of SetupMixedKey.
SetupKeyBuilder SetupFlatKey(unsigned int geometry)
{
    using namespace setup_usage;
    return SetupKeyBuilder()
        .Outputs({Usage(P), Usage(T), Usage(C), Usage(T, 1), Usage(T, 2), Usage(T, 3), Usage(T, 4),
                  Usage(T, 5), Usage(T, 6)})
        .Inputs({Unused(), Interpolated(T, 2), Interpolated(C, 4), Interpolated(T, 1),
                 Interpolated(T, 2), Interpolated(T, 2), Interpolated(T, 1), Interpolated(T, 5),
                 Interpolated(T, 2)})
        .InterpolationDefaults(5, 2, 5)
        .Geometry(geometry);
}

// Outputs 2 and 4 have no enabled input facing them: slot 2 is marked unused and the input list
// stops at slot 3.
SetupKeyBuilder SetupTwoSidedKey(unsigned int geometry)
{
    using namespace setup_usage;
    return SetupKeyBuilder()
        .Outputs({Usage(P), Usage(C), Usage(BC), Usage(S), Usage(BS)})
        .Inputs({Unused(), Interpolated(C, 5), Unused(), Interpolated(S, 5)})
        .TwoSided()
        .Geometry(geometry);
}
} // namespace gfxtest
