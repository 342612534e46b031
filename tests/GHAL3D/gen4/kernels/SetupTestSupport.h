// SetupTestSupport.h: what the setup-kernel tests share: a setup library on a stream of its
// own, a setup program that shows its layout and its code-generating steps to the tests with
// a fixture that makes one, and a builder of setup keys with short usage names. Listings, decoded
// instructions and register operands come from ClipperTestSupport.h, which serves every
// hand-built kernel.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"
#include "support/eu/EUInterpreter.h"
#include "GHAL3D/gen4/state/keys/SGen4SetupKernelProgramCacheKey.h"

namespace gfxtest
{
// A setup library of the family on its own stream.
struct SetupLibraryFixture
{
    FakeGhalInterface wa;
    CKernelStream* stream = new CKernelStream();
    GHAL3D::CGen4SetupKernelLibrary* library = nullptr;
    GHAL3D::RETVAL created = 0;
    unsigned int family;

    explicit SetupLibraryFixture(unsigned int family = 7);
    ~SetupLibraryFixture();
    SetupLibraryFixture(const SetupLibraryFixture&) = delete;
    SetupLibraryFixture& operator=(const SetupLibraryFixture&) = delete;

    unsigned int Count() const { return stream->GetUsedSpace() / 16; }
    G4HDL::SEUInstruction At(unsigned int index) const;
    std::string Line(unsigned int index) const { return ListInstruction(family, At(index)); }
    std::vector<std::string> Lines() const { return Listing(family, *stream); }
};

class CTestSetupProgram : public GHAL3D::CGen4SetupKernelProgram
{
public:
    using GHAL3D::CGen4SetupKernelProgram::CGen4SetupKernelProgram;

    using GHAL3D::CGen4SetupKernelProgram::PrimitiveVertexCount;

    // The drivers and the code they emit.
    using GHAL3D::CGen4SetupKernelProgram::BarycentricSetupCopy;
    using GHAL3D::CGen4SetupKernelProgram::BuildAttributeOrderList;
    using GHAL3D::CGen4SetupKernelProgram::CalculateLineInterpolationCoefficients;
    using GHAL3D::CGen4SetupKernelProgram::CalculatePointInterpolationCoefficients;
    using GHAL3D::CGen4SetupKernelProgram::CalculateTriangleInterpolationCoefficients;
    using GHAL3D::CGen4SetupKernelProgram::CaluculateProvVtxInstructionsRequired;
    using GHAL3D::CGen4SetupKernelProgram::ChangeProvVtxToRelativeAddress;
    using GHAL3D::CGen4SetupKernelProgram::CompileLineSetupKernel;
    using GHAL3D::CGen4SetupKernelProgram::CompilePointSetupKernel;
    using GHAL3D::CGen4SetupKernelProgram::CompileTriangleSetupKernel;
    using GHAL3D::CGen4SetupKernelProgram::CopyProvokingVertexAttributes;
    using GHAL3D::CGen4SetupKernelProgram::CopyProvokingVertexLine;
    using GHAL3D::CGen4SetupKernelProgram::CopyProvokingVertexTriangle;
    using GHAL3D::CGen4SetupKernelProgram::CopyZInvW;
    using GHAL3D::CGen4SetupKernelProgram::GenerateBaryCoordinates;
    using GHAL3D::CGen4SetupKernelProgram::InitializeLibrary;
    using GHAL3D::CGen4SetupKernelProgram::InvertDeterminant;
    using GHAL3D::CGen4SetupKernelProgram::PerspectiveCorrectionLine;
    using GHAL3D::CGen4SetupKernelProgram::PerspectiveCorrectionMask;
    using GHAL3D::CGen4SetupKernelProgram::PerspectiveCorrectionPoint;
    using GHAL3D::CGen4SetupKernelProgram::PerspectiveCorrectionTriangle;
    using GHAL3D::CGen4SetupKernelProgram::PointSprites;
    using GHAL3D::CGen4SetupKernelProgram::SetupWorkingRegisters;
    using GHAL3D::CGen4SetupKernelProgram::TwoSidedColorCopy;

    using GHAL3D::CGen4SetupKernelProgram::m_ActiveElementCount;
    using GHAL3D::CGen4SetupKernelProgram::m_ActiveElements;
    using GHAL3D::CGen4SetupKernelProgram::m_ConstantColorCount;
    using GHAL3D::CGen4SetupKernelProgram::m_ConstantRegister;
    using GHAL3D::CGen4SetupKernelProgram::m_ConstantURBReadLength;
    using GHAL3D::CGen4SetupKernelProgram::m_ElementCursor;
    using GHAL3D::CGen4SetupKernelProgram::m_ElementSlot;
    using GHAL3D::CGen4SetupKernelProgram::m_FirstClipDistanceRecord;
    using GHAL3D::CGen4SetupKernelProgram::m_pKey;
    using GHAL3D::CGen4SetupKernelProgram::m_pLibrary;
    using GHAL3D::CGen4SetupKernelProgram::m_SecondClipDistanceRecord;
    using GHAL3D::CGen4SetupKernelProgram::m_VertexDataRegister;

    using GHAL3D::CGen4SetupKernelProgram::m_DeltaX0;
    using GHAL3D::CGen4SetupKernelProgram::m_DeltaX2;
    using GHAL3D::CGen4SetupKernelProgram::m_DeltaY0;
    using GHAL3D::CGen4SetupKernelProgram::m_DeltaY2;
    using GHAL3D::CGen4SetupKernelProgram::m_Determinant;
    using GHAL3D::CGen4SetupKernelProgram::m_InverseW0;
    using GHAL3D::CGen4SetupKernelProgram::m_InverseW1;
    using GHAL3D::CGen4SetupKernelProgram::m_InverseW2;
    using GHAL3D::CGen4SetupKernelProgram::m_ProvokingVertex;
    using GHAL3D::CGen4SetupKernelProgram::m_Z0;
    using GHAL3D::CGen4SetupKernelProgram::m_Z1;
    using GHAL3D::CGen4SetupKernelProgram::m_Z2;

    using GHAL3D::CGen4SetupKernelProgram::m_BindingTableEntryCount;
    using GHAL3D::CGen4SetupKernelProgram::m_ConstantURBEntryReadLength;
    using GHAL3D::CGen4SetupKernelProgram::m_ConstantURBEntryReadOffset;
    using GHAL3D::CGen4SetupKernelProgram::m_GRFRegisterCount;
    using GHAL3D::CGen4SetupKernelProgram::m_URBAllocationSize;
    using GHAL3D::CGen4SetupKernelProgram::m_URBEntryReadOffset;
};

// A setup program of the family for the key (which must outlive it), on the fixture's
// work-around table. Make runs nothing; Initialize is the test's to call.
struct SetupProgramFixture
{
    FakeGhalInterface wa;
    CTestSetupProgram* program = nullptr;
    unsigned int family = 7;

    CTestSetupProgram& Make(const GHAL3D::SGen4SetupKernelProgramCacheKey& key,
                            unsigned int programFamily = 7);
    void Drop();
    ~SetupProgramFixture() { Drop(); }

    // 0 and nothing before Initialize made the stream.
    unsigned int Count() const
    {
        return program->GetProgram() != nullptr ? program->GetProgram()->GetUsedSpace() / 16 : 0;
    }
    std::vector<std::string> Lines() const
    {
        return program->GetProgram() != nullptr ? Listing(family, *program->GetProgram())
                                                : std::vector<std::string>();
    }
};

// The usages the setup tests name, short: `using namespace gfxtest::setup_usage;`.
namespace setup_usage
{
constexpr unsigned int P = 1;   // position
constexpr unsigned int T = 8;   // texture coordinate
constexpr unsigned int C = 12;  // primary colour
constexpr unsigned int S = 13;  // secondary colour
constexpr unsigned int FC = 14; // fog coordinate
constexpr unsigned int F = 15;  // fog
constexpr unsigned int BC = 17; // back primary colour
constexpr unsigned int BS = 18; // back secondary colour
constexpr unsigned int CD = 19; // clip distance
constexpr unsigned int PID = 25;
} // namespace setup_usage

// One element of a setup key: the usage of channels x, y, z, w (0 for none), the channel
// mask (0 leaves the element disabled), the channel-x usage index and the interpolation mode.
struct SetupElement
{
    unsigned int usage[4];
    unsigned int mask = 0xF;
    unsigned int usageIndex = 0;
    unsigned int interpolation = 0;
};

// The same usage in every channel.
SetupElement Usage(unsigned int usage, unsigned int usageIndex = 0);
// Disabled (mask 0, no usage).
SetupElement Unused();
// The same usage in every channel, with an interpolation mode (an input of the pixel shader).
SetupElement Interpolated(unsigned int usage, unsigned int mode, unsigned int usageIndex = 0);
// The usages of channels x, y, z, w, and the interpolation mode.
SetupElement Channels(unsigned int x, unsigned int y, unsigned int z, unsigned int w,
                      unsigned int mode = 0);

// A setup key: the previous stage's outputs and the pixel shader's inputs from element 0 on,
// and the state fields.
struct SetupKeyBuilder
{
    GHAL3D::SGen4SetupKernelProgramCacheKey key = {};

    SetupKeyBuilder& Outputs(std::initializer_list<SetupElement> elements);
    SetupKeyBuilder& Output(unsigned int e, const SetupElement& element);
    SetupKeyBuilder& Inputs(std::initializer_list<SetupElement> elements);
    SetupKeyBuilder& Input(unsigned int i, const SetupElement& element);
    SetupKeyBuilder& Geometry(unsigned int geometry);
    SetupKeyBuilder& Fill(unsigned int front, unsigned int back);
    SetupKeyBuilder& Fog(unsigned int sourceIndex);
    SetupKeyBuilder& PrimaryOverride();
    SetupKeyBuilder& SecondaryOverride();
    SetupKeyBuilder& TwoSided();
    SetupKeyBuilder& Barycentric(unsigned int mode = 1);
    SetupKeyBuilder& Bind(unsigned int i, unsigned int e);
    // Point sprites for texture coordinate i, with its origin mode.
    SetupKeyBuilder& Sprite(unsigned int i, unsigned int origin = 0);
    SetupKeyBuilder& InterpolationDefaults(unsigned int color, unsigned int texture,
                                           unsigned int fog);
    operator const GHAL3D::SGen4SetupKernelProgramCacheKey&() const { return key; }
};

void SetElement(GHAL3D::SURBElementDeclExt& out, const SetupElement& element);

// A key the setup program compiles: triangles of a position and a colour, the colour read
// by the pixel shader with the interpolation mode.
GHAL3D::SGen4SetupKernelProgramCacheKey CompilableSetupKey(unsigned int colorMode = 3);
// ----- whole setup kernels on the interpreter -----

// The primitive a setup thread receives: determinant, edge deltas, Z and 1/W per vertex, the
// provoking vertex and the facing.
struct SetupPrimitive
{
    float det = 4.0f;
    float dX0 = 2.0f, dX2 = -1.0f, dY0 = 0.5f, dY2 = 3.0f;
    float z[3] = {0.125f, 0.25f, 0.375f};
    float inverseW[3] = {0.5f, 0.25f, 2.0f};
    unsigned int provokingVertex = 0;
    bool backFacing = false;
};

// The constant data's default colours: the primary in dwords 0-3, the secondary in 4-7.
extern const float kSetupPrimary[4];
extern const float kSetupSecondary[4];

// Channel c of slot s in vertex v's data: distinct at every vertex, slot and channel.
float SetupVertexValue(unsigned int v, unsigned int s, unsigned int c);

// Loads the payload of a setup thread for the program (the registers of the plan it reports:
// the payload start, the constant data, each vertex's URB data): the thread header, the
// primitive, the default colours when the program reads constant data, and the first
// `vertices` vertices' data (the point kernel receives one; the others' registers keep what
// they held).
void LoadSetupPayload(CEUInterpreter& eu, const GHAL3D::CGen4SetupKernelProgram& program,
                      const SetupPrimitive& primitive, unsigned int vertices);

// Position, texture coordinates 0 and 1, a primary and a secondary colour. Defaults: colour 5,
// texture coordinate 5, fog 3.
SetupKeyBuilder SetupMixedKey(unsigned int geometry);
// Slots 1, 3, 4, 5, 6 and 8 constant (mode 2, or the texture-coordinate default 2), slot 2 a
// perspective colour and slot 7 a linear coordinate: registers with the flat masks 0xF0,
// 0xF0, 0xFF, 0x0F and, for the odd last slot, 0x0F.
SetupKeyBuilder SetupFlatKey(unsigned int geometry);
// Front colours in slots 1 and 3, the back colours in slots 2 and 4 (not read by the pixel
// shader).
SetupKeyBuilder SetupTwoSidedKey(unsigned int geometry);
} // namespace gfxtest
