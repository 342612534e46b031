// CGen4ClipperKernelProgram.cpp: creation of the clipper kernel program, the decoding of its
// key, the compile driver and the end of the thread.
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/ClipperKernelProgramSupport.h"
#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/shader/CShaderDecl.h"

using namespace G4HDL;
using namespace GHAL3D::ClipperKernel;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kTopologyPointList = 0;
constexpr unsigned int kTopologyPolygon = 19;

constexpr unsigned int kClipModeNormal = 0;
constexpr unsigned int kClipModeClipAll = 1;
constexpr unsigned int kClipModeRejectAll = 3;
constexpr unsigned int kClipModeAcceptAll = 4;

// Unit-state facts of the constant URB data: 3 rows at GRF 1, or the 25 rows of every
// viewport at GRF 12 when a vertex carries a viewport index.
constexpr unsigned int kConstantRows = 3;
constexpr unsigned int kConstantRowsWithViewportIndex = 25;
constexpr unsigned int kPayloadStart = 1;
constexpr unsigned int kPayloadStartWithViewportIndex = 12;

} // namespace

RETVAL CGen4ClipperKernelProgram::Create(const void* globalData, PLATFORM platform,
                                         const S3DKernelHardwareCapabilities& caps,
                                         const SGen4ClipperKernelProgramCacheKey* key,
                                         CGen4ClipperKernelProgram*& out)
{
    out = nullptr;
    if (key == nullptr)
    {
        // Failure is told by a clear bit 0, so 2 counts as failed just as 0 and 8 do.
        return 2;
    }
    return CompleteCreate(new CGen4ClipperKernelProgram(globalData, platform, caps, key), out);
}

void CGen4ClipperKernelProgram::Delete(CGen4ClipperKernelProgram*& p)
{
    DeleteObject(p);
}

CGen4ClipperKernelProgram::CGen4ClipperKernelProgram(const void* globalData, PLATFORM platform,
                                                     const S3DKernelHardwareCapabilities& caps,
                                                     const SGen4ClipperKernelProgramCacheKey* key)
    : CGen4KernelProgram(globalData, platform, caps),
      m_NullRegister(ArchitectureRegister(KERNEL_PROGRAM_NULL_REGISTER)),
      m_Accumulator(ArchitectureRegister(KERNEL_PROGRAM_ACCUMULATOR)),
      m_AddressRegister(ArchitectureRegister(KERNEL_PROGRAM_ADDRESS_REGISTER))
{
    if (key != nullptr)
    {
        m_Key = *key;
    }
    // Placeholders until the compile: Precompile and SetUnitStateFacts overwrite the clip mode and
    // the URB facts, so the getters mean nothing before CompileKernel has run.
    m_ClipStateMode = kClipModeNormal;
    m_ConstantURBEntryReadOffset = 0;
    m_ConstantURBEntryReadLength = 0;
    m_URBPayloadStartRegister = kPayloadStart;
    m_URBEntryReadOffset = 0;
    m_URBEntryReadLength = 0;
    m_GRFRegisterCount = 0;
}

CGen4ClipperKernelProgram::~CGen4ClipperKernelProgram()
{
    CGen4ClipperKernelLibrary::Delete(m_pLibrary);
}

unsigned int CGen4ClipperKernelProgram::GetResourceBindingTableIndex(unsigned int i)
{
    // The system thread's entries come first in the table: with 1 such entry, index 0 becomes 1.
    return i + m_SystemThreadBindingTableEntryCount;
}

unsigned int CGen4ClipperKernelProgram::ComputeBindingTableEntryCount() const
{
    // The clipper adds no binding-table entries of its own to the system thread's.
    return m_SystemThreadBindingTableEntryCount;
}

bool CGen4ClipperKernelProgram::IsWorkAroundSet(unsigned int byteIndex, unsigned char mask) const
{
    return GhalWaBit(GlobalData(), byteIndex, mask);
}

// Depends on Precompile having stored m_ElementCount. Before that the count is 0 and element
// lookups find nothing.
unsigned int CGen4ClipperKernelProgram::KeyElementCount() const
{
    // A raw key can count up to 63 elements; only the 34 descriptors it holds are read.
    return m_ElementCount < SGen4ClipperKernelProgramCacheKey::MAX_VERTEX_ELEMENTS
               ? m_ElementCount
               : SGen4ClipperKernelProgramCacheKey::MAX_VERTEX_ELEMENTS;
}

unsigned int CGen4ClipperKernelProgram::URBHeaderRows() const
{
    // The condition groups as (family 7 and 4D NDC) ? 2 : 1. Both the element offsets and the row
    // count of a vertex use this value, so they must keep taking it from here to stay in step.
    return IsFamily7() && m_Key.NonOrthogonalState.GetHas4DNDC() ? 2 : 1;
}

bool CGen4ClipperKernelProgram::GetVertexElementOffset(SHADER_USAGE usage,
                                                       SVertexElementOffset& offset) const
{
    const unsigned int count = KeyElementCount();
    const unsigned int headerRows = URBHeaderRows();
    // The first match wins, so a usage that appears twice resolves to the lower element, then to
    // the lower channel.
    for (unsigned int e = 0; e < count; ++e)
    {
        const SGen4ClipperKernelProgramCacheKey::SVertexElementDescriptor& element =
            m_Key.VertexElements.Elements[e];
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (element.GetUsage(static_cast<SHADER_CHANNEL>(c)) == usage)
            {
                // Two four-channel elements share one row of eight dwords. Element 3, channel 2
                // with one header row gives register 3 / 2 + 1 = 2 and dword 4 * 1 + 2 = 6.
                offset.RegisterOffset = e / 2 + headerRows;
                offset.SubRegister = 4 * (e & 1) + c;
                return true;
            }
        }
    }
    return false;
}

bool CGen4ClipperKernelProgram::Precompile()
{
    const SGen4ClipperKernelProgramCacheKey::SNonOrthogonalState& state = m_Key.NonOrthogonalState;
    const unsigned int topology = state.GetPrimitiveTopology();
    const unsigned int frontFill = state.GetFrontfaceFillMode();

    m_GeometryClass = ConvertGeometryType(topology);
    // Must precede the GetVertexElementOffset calls below, whose scan it bounds. The raw count
    // also sizes the vertex: 5 elements and one header row make 2 + 1 + 1 = 4 rows.
    m_ElementCount = m_Key.VertexElements.GetCount();
    m_VertexPositionSpace = state.GetVertexPositionSpace();
    // Two elements per row, after the header rows.
    m_VertexURBRows = (m_ElementCount >> 1) + (m_ElementCount & 1) + URBHeaderRows();

    GetVertexElementOffset(SHADER_USAGE_POSITION, m_PositionOffset);
    m_HasEdgeFlag = GetVertexElementOffset(SHADER_USAGE_EDGE_FLAG, m_EdgeFlagOffset);

    const bool triangles = m_GeometryClass == GEOMETRY_CLASS_TRIANGLE;
    // A polygon qualifies even when its vertices carry no edge-flag element; other triangle
    // topologies need the element. Solid fill never uses edge flags.
    m_UseEdgeFlags = triangles && (frontFill == kFillLine || frontFill == kFillPoint) &&
                     (m_HasEdgeFlag || topology == kTopologyPolygon);
    m_HasViewportIndex =
        GetVertexElementOffset(SHADER_USAGE_VIEWPORT_ARRAY_INDEX, m_ViewportIndexOffset);
    m_ApplyDepthOffset = triangles && frontFill != kFillSolid && state.GetGlobalDepthOffsetEnable();

    // Fill mode 1 emits lines and fill mode 2 points; every other fill mode keeps triangles.
    m_OutputClass = GEOMETRY_CLASS_TRIANGLE;
    // Line and point input keep their own class whatever the fill mode is; the fill mode only
    // changes what triangles turn into.
    if ((triangles && frontFill == kFillLine) || m_GeometryClass == GEOMETRY_CLASS_LINE)
    {
        m_OutputClass = GEOMETRY_CLASS_LINE;
    }
    else if ((triangles && frontFill == kFillPoint) || m_GeometryClass == GEOMETRY_CLASS_POINT)
    {
        m_OutputClass = GEOMETRY_CLASS_POINT;
    }

    bool supported = true;
    // Polygon (19) has to be picked out first, since the range tests below would let it fall
    // through as unsupported. Values 2 to 9 give kind 1, 10 to 16 give kind 2, and 17, 18 and
    // everything from 20 up fail and leave the kind unchanged.
    if (topology <= 1 || topology == kTopologyPolygon)
    {
        m_OutputTopologyKind = 0;
    }
    else if (topology <= 9)
    {
        m_OutputTopologyKind = 1;
    }
    else if (topology <= 16)
    {
        m_OutputTopologyKind = 2;
    }
    else
    {
        supported = false;
    }

    switch (m_GeometryClass)
    {
    case GEOMETRY_CLASS_POINT:
    case GEOMETRY_CLASS_LINE:
        m_ClipStateMode = kClipModeNormal;
        break;
    case GEOMETRY_CLASS_TRIANGLE:
        // Unfilled triangles use clip-all so that they reach the kernel, which has to turn them
        // into lines or points. Solid ones stay in normal mode.
        m_ClipStateMode = frontFill == kFillSolid ? kClipModeNormal : kClipModeClipAll;
        break;
    default:
        m_ClipStateMode = kClipModeRejectAll;
        break;
    }
    // The false return comes only after every fact has been derived, so the unit-state values are
    // filled in for unsupported topologies too.
    return supported;
}

// Reads m_HasViewportIndex and m_VertexURBRows, so Precompile must have run first. The constant
// length and the payload start have to change together, as both depend on whether a viewport index
// is present.
void CGen4ClipperKernelProgram::SetUnitStateFacts()
{
    m_ConstantURBEntryReadOffset = 0;
    m_ConstantURBEntryReadLength =
        m_HasViewportIndex ? kConstantRowsWithViewportIndex : kConstantRows;
    m_URBPayloadStartRegister = m_HasViewportIndex ? kPayloadStartWithViewportIndex : kPayloadStart;
    m_URBEntryReadOffset = 0;
    m_URBEntryReadLength = m_VertexURBRows;
}

RETVAL CGen4ClipperKernelProgram::Initialize()
{
    RETVAL result = CGen4KernelProgram::Initialize();
    if (Succeeded(result))
    {
        // Releases the library of an earlier Initialize before Create overwrites the pointer. The
        // new one is bound to the stream returned by GetProgram, which is why the base
        // initialisation comes first.
        CGen4ClipperKernelLibrary::Delete(m_pLibrary);
        result = CGen4ClipperKernelLibrary::Create(GlobalData(), Platform(), GetProgram(),
                                                   m_KernelCaps, m_pLibrary);
    }
    if (Succeeded(result))
    {
        result = CompileKernel();
    }
    // Runs on failure as well. If a first Initialize fails before CompileKernel, the URB
    // allocation size becomes 0, because Precompile has not counted the rows yet.
    SetFinalFacts();
    return result;
}

RETVAL CGen4ClipperKernelProgram::Compile()
{
    // Compiles again with the existing library and stream instead of making new ones, so it
    // returns 2 unless Initialize has provided both.
    const RETVAL result =
        m_pLibrary == nullptr || GetProgram() == nullptr ? RETVAL(2) : CompileKernel();
    SetFinalFacts();
    return result;
}

void CGen4ClipperKernelProgram::SetFinalFacts()
{
    m_BindingTableEntryCount = ComputeBindingTableEntryCount();
    m_URBAllocationSize = m_VertexURBRows;
}

RETVAL CGen4ClipperKernelProgram::CompileKernel()
{
    const bool supported = Precompile();
    SetUnitStateFacts();
    // Has to follow Precompile, whose clip mode it replaces, even the reject-all of an unsupported
    // topology. A line list, for instance, goes from 0 to 1; only topology 0 gets 4.
    if (IsWorkAroundSet(WA_CLIP_MODE_BYTE, WA_CLIP_MODE_MASK))
    {
        m_ClipStateMode = m_Key.NonOrthogonalState.GetPrimitiveTopology() == kTopologyPointList
                              ? kClipModeAcceptAll
                              : kClipModeClipAll;
    }
    // The result 0 has bit 0 clear, so an unsupported topology skips every emitting step below
    // while the facts set above remain.
    RETVAL result = supported ? MapRegisters() : 0;
    CLIPPER_EMIT(result, InitRegisters());
    CLIPPER_EMIT(result, EmitGeometry());
    CLIPPER_EMIT(result, EndOfThread());
    // Labels can be resolved only after EndOfThread has recorded END_OF_THREAD_LABEL, since code
    // emitted earlier may jump forward to it.
    CLIPPER_EMIT(result, m_pLibrary->ResolveLabels());
    CLIPPER_EMIT(result, m_pLibrary->OptimizeDependencies());
    CLIPPER_EMIT(result, m_pLibrary->InstructionCompaction());
    return result;
}

RETVAL CGen4ClipperKernelProgram::EmitGeometry()
{
    switch (m_GeometryClass)
    {
    case GEOMETRY_CLASS_LINE:
        return HandleLine();
    case GEOMETRY_CLASS_TRIANGLE:
        return HandleTriangle();
    case GEOMETRY_CLASS_POINT:
        return WAHandlePoint();
    default:
        return 1; // unsupported topologies never get here
    }
}

RETVAL CGen4ClipperKernelProgram::EndOfThread()
{
    if (m_pLibrary == nullptr)
    {
        return 2;
    }
    const SKernelProgramRegister header = MessageRegister(kFirstMessageRegister);
    // Starts as a success because family 7 records no label at this point, and the steps below
    // test the result.
    RETVAL result = 1;
    if (!IsFamily7())
    {
        // With the label ahead of the write, jumping paths also run the header move and the final
        // URB write, so they end the thread in the same way as the fall-through path.
        result = m_pLibrary->RecordLabel(END_OF_THREAD_LABEL);
    }
    CLIPPER_EMIT(result, ReadHeaderCopy());
    if (Succeeded(result))
    {
        result = m_pLibrary->InsMove<unsigned int>(header, m_HeaderCopy, 8, 0);
    }
    if (Succeeded(result))
    {
        // One data row gives a message length of 2. The endOfThread form completes the entry, asks
        // for no reply and ends the thread, so nothing after it is reached by falling through.
        result = m_pLibrary->WriteURBData(m_HeaderCopy, 1, 0, false, true);
    }
    if (IsFamily7())
    {
        if (Succeeded(result))
        {
            // On family 7 the label sits behind the URB write, so a jump to it skips that write
            // and ends the thread with FF_SYNC alone.
            result = m_pLibrary->RecordLabel(END_OF_THREAD_LABEL);
        }
        if (Succeeded(result))
        {
            // Not redundant: a thread that jumped to the label never ran the first move, so m2
            // must be loaded with the header again before the message is sent.
            result = m_pLibrary->InsMove<unsigned int>(header, m_HeaderCopy, 8, 0);
        }
        if (Succeeded(result))
        {
            result = m_pLibrary->SendFFSync(m_HeaderCopy, true);
        }
    }
    return result;
}
} // namespace GHAL3D
