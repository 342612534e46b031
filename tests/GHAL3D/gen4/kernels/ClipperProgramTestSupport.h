// ClipperProgramTestSupport.h: a clipper kernel program that shows its decoded key, register
// plan and library to the tests, and a fixture that makes one on a work-around table.
#pragma once

#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelProgram.h"
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"

namespace gfxtest
{
class CTestClipperProgram : public GHAL3D::CGen4ClipperKernelProgram
{
public:
    using GHAL3D::CGen4ClipperKernelProgram::CGen4ClipperKernelProgram;

    using GHAL3D::CGen4ClipperKernelProgram::m_Accumulator;
    using GHAL3D::CGen4ClipperKernelProgram::m_AddressRegister;
    using GHAL3D::CGen4ClipperKernelProgram::m_ApplyDepthOffset;
    using GHAL3D::CGen4ClipperKernelProgram::m_ClipExtents;
    using GHAL3D::CGen4ClipperKernelProgram::m_ClipStateMode;
    using GHAL3D::CGen4ClipperKernelProgram::m_CommonConstants;
    using GHAL3D::CGen4ClipperKernelProgram::m_CommonConstantsLow;
    using GHAL3D::CGen4ClipperKernelProgram::m_EdgeFlagOffset;
    using GHAL3D::CGen4ClipperKernelProgram::m_ElementCount;
    using GHAL3D::CGen4ClipperKernelProgram::m_GeometryClass;
    using GHAL3D::CGen4ClipperKernelProgram::m_HasEdgeFlag;
    using GHAL3D::CGen4ClipperKernelProgram::m_HasViewportIndex;
    using GHAL3D::CGen4ClipperKernelProgram::m_HeaderCopy;
    using GHAL3D::CGen4ClipperKernelProgram::m_InputVertex;
    using GHAL3D::CGen4ClipperKernelProgram::m_Key;
    using GHAL3D::CGen4ClipperKernelProgram::m_ListCounts;
    using GHAL3D::CGen4ClipperKernelProgram::m_ListPointers;
    using GHAL3D::CGen4ClipperKernelProgram::m_NullRegister;
    using GHAL3D::CGen4ClipperKernelProgram::m_OutputClass;
    using GHAL3D::CGen4ClipperKernelProgram::m_OutputTopologyKind;
    using GHAL3D::CGen4ClipperKernelProgram::m_PlaneSigns;
    using GHAL3D::CGen4ClipperKernelProgram::m_pLibrary;
    using GHAL3D::CGen4ClipperKernelProgram::m_PositionOffset;
    using GHAL3D::CGen4ClipperKernelProgram::m_Scratch0;
    using GHAL3D::CGen4ClipperKernelProgram::m_Scratch1;
    using GHAL3D::CGen4ClipperKernelProgram::m_ThreadHeader;
    using GHAL3D::CGen4ClipperKernelProgram::m_UseEdgeFlags;
    using GHAL3D::CGen4ClipperKernelProgram::m_VertexList;
    using GHAL3D::CGen4ClipperKernelProgram::m_VertexPositionSpace;
    using GHAL3D::CGen4ClipperKernelProgram::m_VertexURBRows;
    using GHAL3D::CGen4ClipperKernelProgram::m_ViewportConstantsA;
    using GHAL3D::CGen4ClipperKernelProgram::m_ViewportConstantsB;
    using GHAL3D::CGen4ClipperKernelProgram::m_ViewportIndexOffset;
    using GHAL3D::CGen4ClipperKernelProgram::m_ViewportTransform;

    using GHAL3D::CGen4ClipperKernelProgram::m_BindingTableEntryCount;
    using GHAL3D::CGen4ClipperKernelProgram::m_GRFRegisterCount;
    using GHAL3D::CGen4ClipperKernelProgram::m_URBAllocationSize;

    using GHAL3D::CGen4ClipperKernelProgram::ApplyDepthBias;
    using GHAL3D::CGen4ClipperKernelProgram::AssembleVertex;
    using GHAL3D::CGen4ClipperKernelProgram::CheckEdgeFlag;
    using GHAL3D::CGen4ClipperKernelProgram::CheckPrimitiveReversed;
    using GHAL3D::CGen4ClipperKernelProgram::CheckTriangleCulled;
    using GHAL3D::CGen4ClipperKernelProgram::ClipLine;
    using GHAL3D::CGen4ClipperKernelProgram::ClipTriangle;
    using GHAL3D::CGen4ClipperKernelProgram::ComputeDepthBias;
    using GHAL3D::CGen4ClipperKernelProgram::ComputeTriangleNormal;
    using GHAL3D::CGen4ClipperKernelProgram::HandleLine;
    using GHAL3D::CGen4ClipperKernelProgram::HandleTriangle;
    using GHAL3D::CGen4ClipperKernelProgram::HandleTriangleStrip;
    using GHAL3D::CGen4ClipperKernelProgram::InitClipData;
    using GHAL3D::CGen4ClipperKernelProgram::InitRegisters;
    using GHAL3D::CGen4ClipperKernelProgram::InterpolateClipData;
    using GHAL3D::CGen4ClipperKernelProgram::MapRegisters;
    using GHAL3D::CGen4ClipperKernelProgram::OutputLine;
    using GHAL3D::CGen4ClipperKernelProgram::OutputTriangleLineFill;
    using GHAL3D::CGen4ClipperKernelProgram::OutputTrianglePointFill;
    using GHAL3D::CGen4ClipperKernelProgram::OutputTriangleSolidFill;
    using GHAL3D::CGen4ClipperKernelProgram::ProjectClipToScreenSpace;
    using GHAL3D::CGen4ClipperKernelProgram::ProjectInputsScreenToClipSpace;
    using GHAL3D::CGen4ClipperKernelProgram::ProjectScreenToClipSpace;
    using GHAL3D::CGen4ClipperKernelProgram::SetOutputTopology;
    using GHAL3D::CGen4ClipperKernelProgram::SyncAndAllocate;
    using GHAL3D::CGen4ClipperKernelProgram::WAHandlePoint;
    using GHAL3D::CGen4ClipperKernelProgram::WASendDummyPrimitive;
    using GHAL3D::CGen4ClipperKernelProgram::WriteURBData;

    // The compile driver's first two steps: the stream and the library.
    GHAL3D::RETVAL PrepareLibrary()
    {
        GHAL3D::RETVAL result = GHAL3D::CGen4KernelProgram::Initialize();
        if ((result & 1) != 0)
        {
            result = GHAL3D::CGen4ClipperKernelLibrary::Create(
                GlobalData(), Platform(), GetProgram(), m_KernelCaps, m_pLibrary);
        }
        return result;
    }

    // What the compile driver does before it emits code: the stream, the library, the key
    // decoding and the register plan. The first failing result.
    GHAL3D::RETVAL Prepare()
    {
        GHAL3D::RETVAL result = PrepareLibrary();
        if ((result & 1) != 0)
        {
            Precompile();
            result = MapRegisters();
        }
        return result;
    }
};

// A program of the family for the key, on the fixture's work-around table. Set the table's
// bits before Make; Make runs nothing, Initialize is the test's to call.
struct ProgramFixture
{
    FakeGhalInterface wa;
    CTestClipperProgram* program = nullptr;
    unsigned int family = 7;
    // The capabilities the program is made with (they must outlive it); the family's when null.
    const G4HDL::S3DKernelHardwareCapabilities* caps = nullptr;

    CTestClipperProgram& Make(const GHAL3D::SGen4ClipperKernelProgramCacheKey& key,
                              unsigned int programFamily = 7)
    {
        Drop();
        family = programFamily;
        program = new CTestClipperProgram(wa.GlobalData(), KernelFamily(family),
                                          caps != nullptr ? *caps : KernelCapsOf(family), &key);
        program->Acquire();
        return *program;
    }
    void Drop()
    {
        if (program != nullptr)
        {
            program->Release();
            program = nullptr;
        }
    }
    ~ProgramFixture() { Drop(); }

    unsigned int Count() const { return program->GetProgram()->GetUsedSpace() / 16; }
    std::vector<std::string> Lines() const { return Listing(family, *program->GetProgram()); }
};
} // namespace gfxtest
