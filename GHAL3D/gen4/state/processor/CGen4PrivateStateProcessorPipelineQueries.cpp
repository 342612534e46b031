// CGen4PrivateStateProcessorPipelineQueries.cpp: the descriptor dwords the unit-state keys are
// built from, the viewport images, and the read-only queries that tell validation and the
// state cache which kernels, records and constant buffers a draw needs.
//
// A shader or stream output counts as bound when its handle names an object (0 and 0xFFFFFFFF
// name none).
//
// A key must not carry what is filled in per pipeline (URB entries and their size, thread
// counts, the clip mode, the strips-and-fans viewport pointer, the windower's samplers and
// dispatch fields): those bits are cleared, so records that differ only there share one entry.
#include <cstring>

#include "GHAL3D/gen4/kernels/ConvertGeometryType.h"
#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"
#include "GHAL3D/gen4/state/processor/Gen4ConversionTables.h"
#include "GHAL3D/gen4/state/processor/Gen4UnitStateEncoding.h"
#include "GHAL3D/gen4/state/processor/Gen4VertexInput.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// Fill modes as the public part stores them.
constexpr unsigned int kFillWireframe = 1;
// Triangles with any fill mode other than these two are treated as filled by the queries below.
constexpr unsigned int kFillPoint = 2;
// The clipper image's guard-band and viewport Z test enables (dword 5 bits 26 and 27).
constexpr uint32_t kClipperGuardBandAndZTests = (1u << 26) | (1u << 27);

// The array's element type sets the copy length, so the destination must have room for one whole
// image of that viewport kind. A null destination or a slot past the last image leaves the
// destination as it was, and the caller is not told.
template <class Image>
void CopyViewport(const Image (&images)[G4HDL::kViewportImageCount], unsigned int slot,
                  void* destination)
{
    if (destination != nullptr && slot < G4HDL::kViewportImageCount)
    {
        std::memcpy(destination, &images[slot], sizeof(Image));
    }
}
} // namespace

// ----- descriptor key data -----

unsigned int CGen4PrivateStateProcessor::GetStripsFansStateDescriptorData(unsigned int index) const
{
    // The first mask joins three adjoining fields, bits 11 to 18, 19 to 24 and 25 to 30, and the
    // second covers bits 5 to 31. They are the bits kept out of the key; a field that starts to
    // vary per pipeline has to join them, or equal records stop sharing an entry.
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr ? UnitDescriptorKeyDword(hw->StripsFansUnit.DW, 8, index,
                                                  BitFieldMask(18, 11) | BitFieldMask(24, 19) |
                                                      BitFieldMask(30, 25),
                                                  BitFieldMask(31, 5))
                         : 0;
}

// Without a current hardware context each dword reads as 0, as in the strips-and-fans query above,
// so a key built then is all zeros rather than left unset.
unsigned int CGen4PrivateStateProcessor::GetWindowerStateDescriptorData(unsigned int index) const
{
    // The complement in the first mask clears all but bits 0 and 1 of the dword it is applied to.
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    // The key covers the windower's first eight dwords.
    return hw != nullptr
               ? UnitDescriptorKeyDword(hw->WindowerUnit.DW, 8, index, ~BitFieldMask(1, 0),
                                        kWindowerDescriptorDW5KeyCleared)
               : 0;
}

// ----- viewports and whole commands -----

void CGen4PrivateStateProcessor::GetClipperViewport(unsigned int slot, void* destination) const
{
    if (const G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        CopyViewport(hw->ClipperViewport, slot, destination);
    }
}

// Returns the raw bits of the image, not a converted number. SetGuardbandExtentsState copies
// floats into it, so with the guard band off dword 1 of slot 0 holds 1.0f and reads as 0x3F800000.
// An index out of range gives 0, which a caller cannot tell from a stored 0.
unsigned int CGen4PrivateStateProcessor::GetClipperViewportData(unsigned int slot,
                                                                unsigned int dword) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr && slot < G4HDL::kViewportImageCount && dword < 4
               ? hw->ClipperViewport[slot].DW[dword]
               : 0;
}

void CGen4PrivateStateProcessor::GetStripsFansViewport(unsigned int slot, void* destination) const
{
    if (const G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        CopyViewport(hw->StripsFansViewport, slot, destination);
    }
}

// Dwords 6 and 7 are the scissor rectangle that SetScissorRectangleState packs as x | y << 16.
// When nothing is rasterized it writes the corners (1, 1) and (0, 0), so dword 6 reads 0x00010001
// and dword 7 reads 0.
unsigned int CGen4PrivateStateProcessor::GetStripsFansViewportData(unsigned int slot,
                                                                   unsigned int dword) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr && slot < G4HDL::kViewportImageCount && dword < 8
               ? hw->StripsFansViewport[slot].DW[dword]
               : 0;
}

void CGen4PrivateStateProcessor::GetColorCalculatorViewport(unsigned int slot,
                                                            void* destination) const
{
    if (const G4HDL::S3DStateContext* hw = CurrentHardwareImages())
    {
        CopyViewport(hw->ColorCalculatorViewport, slot, destination);
    }
}

unsigned int CGen4PrivateStateProcessor::GetColorCalculatorViewportData(unsigned int slot,
                                                                        unsigned int dword) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    return hw != nullptr && slot < G4HDL::kViewportImageCount && dword < 2
               ? hw->ColorCalculatorViewport[slot].DW[dword]
               : 0;
}

// The destination must hold the whole command. It stays untouched when there is no hardware
// context, so a caller that may run without one has to initialise it first.
void CGen4PrivateStateProcessor::GetPipelineStatePointersCommand(void* destination) const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    if (hw != nullptr && destination != nullptr)
    {
        std::memcpy(destination, &hw->PipelinedPointers, sizeof(hw->PipelinedPointers));
    }
}

// ----- simple queries -----

bool CGen4PrivateStateProcessor::GetDepthTestEnable() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr && context->Gen4.DepthTestEnable != 0;
}

// Counts only a bound vertex shader, whereas HasVertexShaderKernelProgram is also true for draws
// that need a vertex kernel without one.
bool CGen4PrivateStateProcessor::HasNoneNullVertexShaderKernelProgram() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr &&
           GetVertexShader(context->Public.shaders[SHADER_TYPE_VERTEX]) != nullptr;
}

bool CGen4PrivateStateProcessor::HasPixelShaderKernelProgram() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr &&
           GetPixelShader(context->Public.shaders[SHADER_TYPE_PIXEL]) != nullptr;
}

// Depth test, stencil test or a depth buffer resolve each need the setup kernel even with no pixel
// shader bound. IsRasterizationEnabled returns this same answer, so a condition added here also
// changes when SetScissorRectangleState writes an empty rectangle and when a clipper kernel is
// wanted.
bool CGen4PrivateStateProcessor::HasSetupKernelProgram() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr &&
           (GetPixelShader(context->Public.shaders[SHADER_TYPE_PIXEL]) != nullptr ||
            context->Gen4.DepthTestEnable != 0 || context->Gen4.StencilTestEnable != 0 ||
            context->Tail.DepthBufferResolveEnable != 0);
}

bool CGen4PrivateStateProcessor::IsRasterizationEnabled() const
{
    return HasSetupKernelProgram();
}

bool CGen4PrivateStateProcessor::HasGeometryShaderKernelProgram() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return false;
    }
    if (IsGeometryShaderBound(*context) || IsStreamOutputBound(*context))
    {
        return true;
    }
    // Three topology codes need a kernel of their own even with no geometry shader and no stream
    // output bound: code 17 gives true here, code 16 false.
    const unsigned int topology = context->Public.primitiveTopology;
    return topology == 9 || topology == 17 || topology == 18;
}

bool CGen4PrivateStateProcessor::GetIZTableIzModeIsPromoted(unsigned int index) const
{
    return G4HDL::GetIZTableIzModeIsPromoted(m_IzTable, index);
}

bool CGen4PrivateStateProcessor::GetIZTableIzModeIsNonPromoted(unsigned int index) const
{
    return G4HDL::GetIZTableIzModeIsNonPromoted(m_IzTable, index);
}

bool CGen4PrivateStateProcessor::GetIZTableSourceDepthPresent(unsigned int index) const
{
    // Each table entry packs independent flags, which this query and the three after it test one
    // bit at a time. An entry of 0x14 has 0x10 and 0x04 set, so it reports source and destination
    // depth present, but no destination stencil and no source depth to the render target.
    return (G4HDL::GetIZTableEntry(m_IzTable, index) & 0x04) != 0;
}

bool CGen4PrivateStateProcessor::GetIZTableSourceDepthToRenderTarget(unsigned int index) const
{
    return (G4HDL::GetIZTableEntry(m_IzTable, index) & 0x08) != 0;
}

bool CGen4PrivateStateProcessor::GetIZTableDestinationDepthPresent(unsigned int index) const
{
    return (G4HDL::GetIZTableEntry(m_IzTable, index) & 0x10) != 0;
}

bool CGen4PrivateStateProcessor::GetIZTableDestinationStencilPresent(unsigned int index) const
{
    return (G4HDL::GetIZTableEntry(m_IzTable, index) & 0x20) != 0;
}

// ----- what the draw needs -----

unsigned int CGen4PrivateStateProcessor::GetRasterizerGeometryType() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return 0;
    }
    // The class comes from the topology at the clipper, not straight from the API's primitive
    // topology. Only triangles go on to the fill modes, since these do not change how points and
    // lines are drawn.
    const unsigned int k = ConvertGeometryType(GetClipperPrimitiveTopology());
    if (k != GEOMETRY_CLASS_TRIANGLE)
    {
        return k;
    }
    const unsigned int front = context->Public.frontfaceFillMode;
    const unsigned int back = context->Public.backfaceFillMode;
    // Point is tested before wireframe and one face is enough, so a front face in mode 1 with a
    // back face in mode 2 gives the point class, not the line class.
    if (front == kFillPoint || back == kFillPoint)
    {
        return GEOMETRY_CLASS_POINT;
    }
    if (front == kFillWireframe || back == kFillWireframe)
    {
        return GEOMETRY_CLASS_LINE;
    }
    return GEOMETRY_CLASS_TRIANGLE;
}

bool CGen4PrivateStateProcessor::HasClipperKernelProgram() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    // Also keeps HasClipperConstantURBBuffer false when nothing is rasterized, because that query
    // simply repeats this one.
    if (context == nullptr || !IsRasterizationEnabled())
    {
        return false;
    }
    const unsigned int k = ConvertGeometryType(GetClipperPrimitiveTopology());
    if (k == GEOMETRY_CLASS_OTHER)
    {
        return false;
    }
    const unsigned int front = context->Public.frontfaceFillMode;
    // Triangles whose front face is drawn as lines or points need the kernel whatever the
    // clipper's test bits say and whether or not a vertex shader is bound.
    if (k == GEOMETRY_CLASS_TRIANGLE && (front == kFillWireframe || front == kFillPoint))
    {
        return true;
    }
    // Either test bit is enough, as the masked value is compared with 0 and not with the mask.
    // Dword 5 equal to 0x04000000 has only bit 26 set and still gives true while a vertex shader
    // is bound.
    return (context->Hardware.ClipperUnit.DW[5] & kClipperGuardBandAndZTests) != 0 &&
           GetVertexShader(context->Public.shaders[SHADER_TYPE_VERTEX]) != nullptr;
}

bool CGen4PrivateStateProcessor::HasClipperConstantURBBuffer() const
{
    return HasClipperKernelProgram();
}

bool CGen4PrivateStateProcessor::HasVertexShaderKernelProgram() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    if (context == nullptr)
    {
        return false;
    }
    const SGen4StateProcessorContext& c = *context;
    // From here on no vertex shader is bound and the default depth override is off; a kernel is
    // then needed only to pass on a point size the vertices supply.
    if (GetVertexShader(c.Public.shaders[SHADER_TYPE_VERTEX]) != nullptr ||
        c.Gen4.DefaultDepthOverrideEnable != 0)
    {
        return true;
    }
    const unsigned int k = ConvertGeometryType(GetClipperPrimitiveTopology());
    if (k == GEOMETRY_CLASS_LINE || k == GEOMETRY_CLASS_OTHER)
    {
        return false;
    }
    // A triangle draw goes on to the point size test as soon as one face is filled as points:
    // front 0 and back 2 passes, front 0 and back 1 returns false.
    if (k == GEOMETRY_CLASS_TRIANGLE && c.Public.frontfaceFillMode != kFillPoint &&
        c.Public.backfaceFillMode != kFillPoint)
    {
        return false;
    }
    return VertexElementsSupplyPointSize(c.Public) && c.Gen4.DefaultPointWidthOverrideEnable == 0;
}

// Reads the encoded colour calculator image rather than the API's blend values, so the answer is
// only as current as that image.
bool CGen4PrivateStateProcessor::GetDualSourceBlendingEnabled() const
{
    const G4HDL::S3DStateContext* hw = CurrentHardwareImages();
    if (hw == nullptr)
    {
        return false;
    }
    const uint32_t* dw = hw->ColorCalculatorUnit.DW;
    // Bit 12 of dword 3 gates the whole answer: while it is clear, second-source factor codes left
    // in dwords 5 and 6 do not count.
    if (BitField(dw[3], 12, 12) == 0)
    {
        return false;
    }
    if (IsSecondSourceBlendFactorCode(BitField(dw[6], 28, 24)) ||
        IsSecondSourceBlendFactorCode(BitField(dw[6], 23, 19)))
    {
        return true;
    }
    // The two codes in dword 5 count only while bit 13 of dword 3 is set as well. With bit 12 set,
    // bit 13 clear and a second-source code in dword 5 alone, the result is false.
    return BitField(dw[3], 13, 13) != 0 && (IsSecondSourceBlendFactorCode(BitField(dw[5], 11, 7)) ||
                                            IsSecondSourceBlendFactorCode(BitField(dw[5], 6, 2)));
}

bool CGen4PrivateStateProcessor::HasPixelShaderConstantURBBuffer() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    const CPixelShader* pixel =
        context != nullptr ? GetPixelShader(context->Public.shaders[SHADER_TYPE_PIXEL]) : nullptr;
    if (pixel == nullptr)
    {
        return false;
    }
    const CShaderDecl* constants = pixel->GetConstantRegisterDeclarations();
    // A declared input position, at least one constant register or fog is enough by itself; an
    // empty declaration list counts the same as none.
    if (pixel->DeclaresInputPosition() || (constants != nullptr && constants->GetCount() > 0) ||
        context->Gen4.FogEnable != 0)
    {
        return true;
    }
    if (context->Gen4.AlphaTestEnable == 0)
    {
        return false;
    }
    // Alpha test alone does not need the buffer. With one render target and no second-source
    // blending the result is false; with two targets it is true.
    return GetDualSourceBlendingEnabled() || pixel->GetRenderTargetCount() > 1;
}

bool CGen4PrivateStateProcessor::HasConstantURBBuffer() const
{
    return HasPixelShaderConstantURBBuffer() || HasSetupConstantURBBuffer() ||
           HasVertexShaderConstantURBBuffer();
}

// False without a context, so a true answer means the colour buffers were really looked at.
bool CGen4PrivateStateProcessor::HasNoAlphaColorBuffer() const
{
    const SGen4StateProcessorContext* context = CurrentSWStateContext();
    return context != nullptr && ColorBuffersLackAlpha(*context);
}
} // namespace GHAL3D
