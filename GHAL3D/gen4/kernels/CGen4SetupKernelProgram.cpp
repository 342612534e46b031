// CGen4SetupKernelProgram.cpp: creation of the setup kernel program, the choice of its
// compile driver, Initialize and the values the unit states read.
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// These codes are compared with the key's primitive geometry after a cast to unsigned int, so they
// must keep the numeric values that the key stores.
constexpr unsigned int kGeometryPoint = 0;
constexpr unsigned int kGeometryLine = 1;
constexpr unsigned int kGeometryTriangle = 2;

constexpr unsigned int kFillSolid = 0;
constexpr unsigned int kFillWireframe = 1;
constexpr unsigned int kFillPoint = 2;

// The key read for a program made without one.
const SGen4SetupKernelProgramCacheKey& NoKey()
{
    // The constructor stores the address of this object in m_pKey, so it needs static storage; a
    // local would leave the program with a dangling key pointer.
    static const SGen4SetupKernelProgramCacheKey none = {};
    return none;
}
} // namespace

RETVAL CGen4SetupKernelProgram::Create(const void* globalData, PLATFORM platform,
                                       const S3DKernelHardwareCapabilities& caps, CVertexShader*,
                                       CGeometryShader*, CStreamOutput*,
                                       const SGen4SetupKernelProgramCacheKey* key,
                                       const SGen4GeometryShaderKernelProgramCacheKey*,
                                       CGen4SetupKernelProgram*& out)
{
    out = nullptr;
    // The constructor would accept a null key and fall back to NoKey, so this test is what keeps
    // Create from building a program without a real key.
    if (key == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    return CompleteCreate(new CGen4SetupKernelProgram(globalData, platform, caps, key), out);
}

void CGen4SetupKernelProgram::Delete(CGen4SetupKernelProgram*& p)
{
    DeleteObject(p);
}

// The payload operands are fixed here and are const afterwards. In r2 the depth and 1/W of vertex
// v sit side by side at elements 2v and 2v + 1, so vertex 2 uses r2.4 and r2.5; this adjacency
// lets CopyZInvW move both with one two-channel mov.
CGen4SetupKernelProgram::CGen4SetupKernelProgram(const void* globalData, PLATFORM platform,
                                                 const S3DKernelHardwareCapabilities& caps,
                                                 const SGen4SetupKernelProgramCacheKey* key)
    : CGen4KernelProgram(globalData, platform, caps), m_pKey(key != nullptr ? key : &NoKey()),
      m_Determinant(GrfOperand(1, 2)), m_ProvokingVertex(GrfOperand(1, 1)),
      m_DeltaX0(GrfOperand(1, 3)), m_DeltaX2(GrfOperand(1, 4)), m_DeltaY0(GrfOperand(1, 5)),
      m_DeltaY2(GrfOperand(1, 6)), m_Z0(GrfOperand(2, 0)), m_InverseW0(GrfOperand(2, 1)),
      m_Z1(GrfOperand(2, 2)), m_InverseW1(GrfOperand(2, 3)), m_Z2(GrfOperand(2, 4)),
      m_InverseW2(GrfOperand(2, 5))
{
}

CGen4SetupKernelProgram::~CGen4SetupKernelProgram()
{
    // The library was made on the program's stream, and this body runs before the base destructor,
    // so the library lets go while the stream is still held. The pointer is still null if
    // Initialize never made a library, which Delete accepts.
    CGen4SetupKernelLibrary::Delete(m_pLibrary);
}

unsigned int CGen4SetupKernelProgram::GetResourceBindingTableIndex(unsigned int i)
{
    // The system-thread entries come first in the binding table; with 2 of them, resource 3 lands
    // at index 5.
    return i + m_SystemThreadBindingTableEntryCount;
}

CGen4GeometryShaderKernelProgram* CGen4SetupKernelProgram::GeometryShaderKernelProgram() const
{
    return nullptr;
}

unsigned int CGen4SetupKernelProgram::ComputeBindingTableEntryCount() const
{
    return m_SystemThreadBindingTableEntryCount;
}

// Initialize and PrimitiveVertexCount both take their choice from here, so the kernel that is
// compiled and the vertex count stay in agreement. Fill modes matter for triangles only: a solid
// front with a wireframe back matches none of the three pairs and yields SETUP_KERNEL_NONE.
CGen4SetupKernelProgram::SETUP_KERNEL CGen4SetupKernelProgram::SelectCompileDriver() const
{
    const SGen4SetupKernelProgramCacheKey::SNonOrthogonalState& state = m_pKey->NonOrthogonalState;
    const unsigned int front = state.GetFrontfaceFillMode();
    const unsigned int back = state.GetBackfaceFillMode();
    switch (static_cast<unsigned int>(state.GetPrimitiveGeometry()))
    {
    case kGeometryPoint:
        return SETUP_KERNEL_POINT;
    case kGeometryLine:
        return SETUP_KERNEL_LINE;
    case kGeometryTriangle:
        // The key writer folds filled-as-lines and filled-as-points triangles into lines and
        // points; mixed fill modes have no kernel.
        if (front == kFillSolid && back == kFillSolid)
        {
            return SETUP_KERNEL_TRIANGLE;
        }
        if (front == kFillWireframe && back == kFillWireframe)
        {
            return SETUP_KERNEL_LINE;
        }
        if (front == kFillPoint && back == kFillPoint)
        {
            return SETUP_KERNEL_POINT;
        }
        return SETUP_KERNEL_NONE;
    default:
        return SETUP_KERNEL_NONE;
    }
}

unsigned int CGen4SetupKernelProgram::PrimitiveVertexCount() const
{
    switch (SelectCompileDriver())
    {
    case SETUP_KERNEL_POINT:
        return 1;
    case SETUP_KERNEL_LINE:
        return 2;
    default:
        return 3;
    }
}

RETVAL CGen4SetupKernelProgram::Initialize()
{
    // This must succeed before a driver runs, because the drivers and the passes below work
    // through m_pLibrary. A failure here returns at once and leaves the unit-state values below
    // unassigned.
    RETVAL result = InitializeLibrary();
    if (!Succeeded(result))
    {
        return result;
    }

    switch (SelectCompileDriver())
    {
    case SETUP_KERNEL_POINT:
        result = CompilePointSetupKernel();
        break;
    case SETUP_KERNEL_LINE:
        result = CompileLineSetupKernel();
        break;
    case SETUP_KERNEL_TRIANGLE:
        result = CompileTriangleSetupKernel();
        break;
    default:
        // No kernel is defined for the key: nothing is emitted.
        result = RETVAL_UNSUPPORTED;
        break;
    }
    // Each pass runs only while result is still a success, so the first failure is the word
    // returned.
    if (Succeeded(result))
    {
        result = m_pLibrary->OptimizeDependencies();
    }
    if (Succeeded(result))
    {
        result = m_pLibrary->InstructionCompaction();
    }

    // These assignments have to follow the driver: m_ConstantURBReadLength stays 0 until
    // PrepareAttributeLayout computes it, so copying it earlier would lose the default-colour
    // register.
    m_BindingTableEntryCount = ComputeBindingTableEntryCount();
    m_URBEntryReadOffset = 1;
    m_ConstantURBEntryReadOffset = 0;
    m_ConstantURBEntryReadLength = m_ConstantURBReadLength;
    return result;
}

RETVAL CGen4SetupKernelProgram::PrepareAttributeLayout(SGen4SetupTextureCoordinate* list,
                                                       unsigned int& count)
{
    count = 0;
    // The list is built first because the colour classification and the back-colour search both
    // work on its records.
    if (BuildActiveVertexElementsList(list, &count) == 0)
    {
        return RETVAL_UNSUPPORTED;
    }
    m_ConstantColorCount = ProcessCURBEData();
    if (m_pKey->NonOrthogonalState.GetTwoSidedColorEnable())
    {
        FindBackColors();
    }
    // Two four-dword colours fit in one 256-bit register, so counts of 0, 1 and 2 give lengths of
    // 0, 1 and 1.
    m_ConstantURBReadLength = (m_ConstantColorCount + 1) / 2;
    return 1;
}
} // namespace GHAL3D
