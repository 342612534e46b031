// CGen4SetupKernelProgramDrivers.cpp: the setup program's three compile drivers (point, line,
// triangle), which lay out the registers and emit the opening of every kernel, and the gather
// of an attribute pair into the working registers that the coefficient routines share.
//
// The register plan, in the order of allocation from r0: the payload (3 registers, 4 on core
// family 7); the constant register when a default colour is read; V blocks of vertex data of
// the vertex register stride each (V = 3 for points and triangles, 2 for lines); the inverse
// determinant; the default value register when a record uses a default; the three
// barycentric value registers; then the working registers of the coefficient routine.
#include "GHAL3D/gen4/kernels/CGen4SetupKernelProgram.h"

#include "GHAL3D/RETVAL.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/kernels/CGen4SetupKernelLibrary.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Channels of one attribute in a working register; its second half starts at dword 4.
constexpr unsigned int kHalfChannels = 4;
// The pair masks: one attribute in channels 0-3, or two in all eight channels.
constexpr unsigned int kSingleMask = 0x0F;
constexpr unsigned int kPairMask = 0xFF;
// The inverse determinant's operand: channel 2 holds 1 / determinant.
constexpr unsigned int kInverseDeterminantChannel = 2;
} // namespace

SKernelProgramRegister CGen4SetupKernelProgram::GrfOperand(unsigned int number, unsigned int sub)
{
    return SKernelProgramRegister{EU_REGISTER_FILE_GRF, number, sub};
}

void CGen4SetupKernelProgram::AllocateWorkingRegisters(SKernelProgramRegister* temporaries,
                                                       unsigned int temporaryCount,
                                                       SKernelProgramRegister* w,
                                                       unsigned int workingCount)
{
    CGen4EURegisterAllocator& allocator = *m_pLibrary->RegisterAllocator();
    for (unsigned int i = 0; i < temporaryCount; ++i)
    {
        temporaries[i] = GrfOperand(allocator.AllocateGRFRegister());
    }
    for (unsigned int i = 0; i < workingCount; ++i)
    {
        w[i] = GrfOperand(allocator.AllocateGRFRegister());
    }
}

RETVAL CGen4SetupKernelProgram::InitializeLibrary()
{
    RETVAL result = CGen4KernelProgram::Initialize();
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4SetupKernelLibrary::Delete(m_pLibrary);
    return CGen4SetupKernelLibrary::Create(GlobalData(), Platform(), GetProgram(), m_KernelCaps,
                                           m_pLibrary);
}

RETVAL CGen4SetupKernelProgram::CompilePointSetupKernel()
{
    return CompileSetupKernel(SETUP_KERNEL_POINT);
}

RETVAL CGen4SetupKernelProgram::CompileLineSetupKernel()
{
    return CompileSetupKernel(SETUP_KERNEL_LINE);
}

RETVAL CGen4SetupKernelProgram::CompileTriangleSetupKernel()
{
    return CompileSetupKernel(SETUP_KERNEL_TRIANGLE);
}

RETVAL CGen4SetupKernelProgram::CompileSetupKernel(SETUP_KERNEL kernel)
{
    const unsigned int attributeCount = GetAttributeCount();
    if (attributeCount == 0 || m_pLibrary == nullptr)
    {
        return RETVAL_UNSUPPORTED;
    }
    CGen4EURegisterAllocator& allocator = *m_pLibrary->RegisterAllocator();
    allocator.AllocateGRFRegisters(m_pLibrary->GetPayloadRegisterCount());
    m_URBPayloadStartRegister = allocator.GetGRFRegisterCount();
    const unsigned int stride = (attributeCount + 1) / 2;
    m_URBEntryReadLength = stride;

    SGen4SetupTextureCoordinate coordinates[MAX_TEXTURE_COORDINATE_RECORDS] = {};
    unsigned int coordinateCount = 0;
    RETVAL result = PrepareAttributeLayout(coordinates, coordinateCount);
    if (Succeeded(result))
    {
        const unsigned int vertices = kernel == SETUP_KERNEL_LINE ? 2 : 3;
        if (m_ConstantURBReadLength == 1)
        {
            m_ConstantRegister = allocator.AllocateGRFRegister();
        }
        m_VertexDataRegister = allocator.AllocateGRFRegisters(vertices * stride);
        const SKernelProgramRegister inverseDet =
            GrfOperand(allocator.AllocateGRFRegister(), kInverseDeterminantChannel);

        result = InvertDeterminant(inverseDet, m_Determinant);
        if (Succeeded(result))
        {
            result = ProcessDefaultValues(stride);
        }
        if (Succeeded(result))
        {
            result = GenerateBaryCoordinates();
        }
        if (Succeeded(result))
        {
            m_ElementCursor = 0;
            switch (kernel)
            {
            case SETUP_KERNEL_POINT:
                result = CalculatePointInterpolationCoefficients(
                    attributeCount, stride, coordinates, coordinateCount, inverseDet);
                break;
            case SETUP_KERNEL_LINE:
                result = CalculateLineInterpolationCoefficients(attributeCount, stride, coordinates,
                                                                coordinateCount, inverseDet);
                break;
            default:
                result = CalculateTriangleInterpolationCoefficients(
                    attributeCount, stride, coordinates, coordinateCount, inverseDet);
                break;
            }
        }
    }
    m_GRFRegisterCount = allocator.GetGRFRegisterCount();
    return result;
}

// The gather.

SKernelProgramRegister CGen4SetupKernelProgram::RecordSource(const SGen4SetupActiveElement& record,
                                                             unsigned int v,
                                                             unsigned int dataOffset) const
{
    if (record.SourceIsAbsoluteRegister)
    {
        return GrfOperand(record.SourceRegister + (record.AddVertexIndexToRegister ? v : 0),
                          record.SourceSubRegister);
    }
    return GrfOperand(m_VertexDataRegister + record.SourceRegister + dataOffset,
                      record.SourceSubRegister);
}

bool CGen4SetupKernelProgram::UsesTwoSidedColor(const SGen4SetupActiveElement& record) const
{
    if (!m_pKey->NonOrthogonalState.GetTwoSidedColorEnable() || record.IsBarycentric ||
        record.PostUnitElementIndex == SETUP_NO_POST_UNIT_ELEMENT)
    {
        return false;
    }
    const SHADER_USAGE usage =
        UsageOf(m_pKey->PostUnitInput.GetElement(record.PostUnitElementIndex), SHADER_CHANNEL_X);
    return usage == SHADER_USAGE_COLOR || usage == SHADER_USAGE_SECONDARY_COLOR;
}

unsigned int CGen4SetupKernelProgram::GatherPair(const SKernelProgramRegister* w,
                                                 unsigned int vertices,
                                                 const unsigned int* dataOffset,
                                                 const unsigned int* colorOffset, unsigned int pair,
                                                 unsigned int pairCount, bool* last, RETVAL& result)
{
    const bool lastPair = pair + 1 == pairCount;
    if (last != nullptr)
    {
        *last = lastPair;
    }
    const unsigned int first = m_ElementCursor;
    const bool single = lastPair && (m_ActiveElementCount % 2) == 1;
    const unsigned int halves = single ? 1 : 2;
    RETVAL step = 1;
    for (unsigned int v = 0; v < vertices && Succeeded(step); ++v)
    {
        for (unsigned int h = 0; h < halves && Succeeded(step); ++h)
        {
            m_ElementCursor = first + h;
            const SGen4SetupActiveElement& record = m_ActiveElements[m_ElementCursor];
            if (UsesTwoSidedColor(record))
            {
                step = TwoSidedColorCopy(w[v], colorOffset[v], v, h == 1);
            }
            else
            {
                step =
                    m_pLibrary->Copy(GrfOperand(w[v].RegisterNumber, h * kHalfChannels),
                                     RecordSource(record, v, dataOffset[v]), kHalfChannels, 4, 4, 1,
                                     EU_REGISTER_TYPE_F, EU_PREDICATE_CONTROL_ALIGN1_NONE, false);
            }
        }
    }
    m_ElementCursor = single ? first : first + 2;
    if (!Succeeded(step) && Succeeded(result))
    {
        result = step;
    }
    return single ? kSingleMask : kPairMask;
}

unsigned int CGen4SetupKernelProgram::SetupWorkingRegisters(
    unsigned int stride, const SKernelProgramRegister& w0, const SKernelProgramRegister& w1,
    const SKernelProgramRegister& w2, unsigned int pair, unsigned int pairCount, bool* last,
    RETVAL& result)
{
    const SKernelProgramRegister w[] = {w0, w1, w2};
    const unsigned int offsets[] = {0, stride, 2 * stride};
    return GatherPair(w, 3, offsets, offsets, pair, pairCount, last, result);
}

unsigned int CGen4SetupKernelProgram::SetupWorkingRegisters(
    unsigned int stride, const SKernelProgramRegister& w0, const SKernelProgramRegister& w1,
    unsigned int pair, unsigned int pairCount, bool* last, RETVAL& result)
{
    const SKernelProgramRegister w[] = {w0, w1};
    const unsigned int offsets[] = {0, stride};
    return GatherPair(w, 2, offsets, offsets, pair, pairCount, last, result);
}

unsigned int CGen4SetupKernelProgram::SetupWorkingRegisters(
    unsigned int stride, const SKernelProgramRegister& w0, const SKernelProgramRegister& w1,
    const SKernelProgramRegister& w2, bool& spritesActive, unsigned int pair,
    unsigned int pairCount, bool* last, RETVAL& result)
{
    const SKernelProgramRegister w[] = {w0, w1, w2};
    // With sprites the sprite block has copied vertex 0's data over the other two.
    const unsigned int data[] = {0, spritesActive ? stride : 0, spritesActive ? 2 * stride : 0};
    const unsigned int colors[] = {0, 0, 0};
    return GatherPair(w, 3, data, colors, pair, pairCount, last, result);
}
} // namespace GHAL3D
