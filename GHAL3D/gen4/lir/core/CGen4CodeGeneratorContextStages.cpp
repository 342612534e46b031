// CGen4CodeGeneratorContextStages.cpp: the pixel, vertex and geometry code-generator contexts:
// their binding-table layouts, resource return types, register mapping and pixel inputs.
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"

#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
namespace
{
// Work-around byte 38 bit 0x8: the geometry binding table skips its first entry and every
// 16th one after it.
constexpr unsigned int WA_GS_BINDING_TABLE_BYTE = 38;
constexpr unsigned char WA_GS_BINDING_TABLE_MASK = 0x08;
// Work-around byte 27 bit 0x8: without a stream output the primitive id takes the entry after
// the constant buffers.
constexpr unsigned int WA_GS_PRIMITIVE_ID_BYTE = 27;
constexpr unsigned char WA_GS_PRIMITIVE_ID_MASK = 0x08;

// The entries a declaration set takes: its highest declared number plus one, 0 when nothing
// is declared.
unsigned int DeclaredSlots(const CShaderDecl* declarations)
{
    // The size follows the highest number and not the count, so numbers left out still take an
    // entry: declarations 0 and 5 alone give 6. The count is tested first because an empty set
    // must give 0, not the 1 that a highest number of 0 would produce.
    return declarations != nullptr && declarations->GetCount() != 0
               ? declarations->GetMaxNumber() + 1
               : 0;
}

// Resources come first in the binding table, so this size shifts the constant buffers and the
// entries behind them. Without a shader it is 0 and those entries move up to the base.
unsigned int ResourceSlots(const CShader* shader)
{
    return shader != nullptr ? DeclaredSlots(shader->GetResourceDeclarations()) : 0;
}

unsigned int ConstantBufferSlots(const CShader* shader)
{
    return shader != nullptr ? DeclaredSlots(shader->GetConstantBufferDeclarations()) : 0;
}

// Null stands both for a missing shader and for a shader without input declarations, so the
// callers need to test one pointer only.
const CShaderInputDecl* PixelInputs(const CShader* shader)
{
    return shader != nullptr ? shader->GetInputRegisterDeclarations() : nullptr;
}
} // namespace

// ----- shared by the stages -----

CGen4ShaderCodeGeneratorContext::CGen4ShaderCodeGeneratorContext(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CShader* shader, unsigned int bindingTableBase)
    : CGen4CodeGeneratorContext(globalData, platform, caps), m_pShader(shader),
      m_BindingTableBase(bindingTableBase)
{
}

unsigned int
CGen4ShaderCodeGeneratorContext::GetResourceBindingTableIndex(unsigned int resource) const
{
    return m_BindingTableBase + resource;
}

// Constant buffers start behind the last resource entry: with base 2 and a highest resource number
// of 3, buffer 1 gets 2 + 4 + 1 = 7. The buffer number is not checked against the declarations.
unsigned int
CGen4ShaderCodeGeneratorContext::GetConstantBufferBindingTableIndex(unsigned int buffer) const
{
    return m_BindingTableBase + ResourceSlots(m_pShader) + buffer;
}

// A result of 0 also covers a missing shader and a shader without resource declarations.
unsigned int CGen4ShaderCodeGeneratorContext::GetResourceReturnType(unsigned int resource) const
{
    const CShaderResourceDecl* resources =
        m_pShader != nullptr ? m_pShader->GetResourceDeclarations() : nullptr;
    return resources != nullptr ? static_cast<unsigned int>(resources->GetReturnType(resource)) : 0;
}

// The anchor for the color buffers of the pixel stage and for the statistics, stream-output and
// primitive id entries of the geometry stage. The index is raw, so geometry code must add its
// offsets first and apply the binding-table work-around to the sum.
unsigned int CGen4ShaderCodeGeneratorContext::EntryAfterConstantBuffers() const
{
    return m_BindingTableBase + ResourceSlots(m_pShader) + ConstantBufferSlots(m_pShader);
}

// ----- pixel -----

RETVAL CGen4PixelShaderCodeGeneratorContext::Create(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CPixelShader* shader, unsigned int bindingTableBase,
    CGen4PixelShaderCodeGeneratorContext*& out)
{
    return CompleteCreate(new CGen4PixelShaderCodeGeneratorContext(globalData, platform, caps,
                                                                   shader, bindingTableBase),
                          out);
}

CGen4PixelShaderCodeGeneratorContext::CGen4PixelShaderCodeGeneratorContext(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CPixelShader* shader, unsigned int bindingTableBase)
    : CGen4ShaderCodeGeneratorContext(globalData, platform, caps, shader, bindingTableBase)
{
}

// The downcast is unchecked. It holds because the constructor of this context takes nothing but a
// CPixelShader to hand to the shared base.
const CPixelShader* CGen4PixelShaderCodeGeneratorContext::GetShader() const
{
    return static_cast<const CPixelShader*>(Shader());
}

// Color buffers follow the constant buffers directly: with base 0, 3 resource entries and 2
// constant buffer entries, color buffer 1 gets index 6.
unsigned int
CGen4PixelShaderCodeGeneratorContext::GetColorBufferBindingTableIndex(unsigned int buffer) const
{
    return EntryAfterConstantBuffers() + buffer;
}

bool CGen4PixelShaderCodeGeneratorContext::IsInputRegisterIndexed(unsigned int input) const
{
    const CShaderInputDecl* inputs = PixelInputs(Shader());
    return inputs != nullptr && inputs->IsIndexed(input);
}

// The highest register number, not a count. 0 is returned when there are no declarations as well
// as when register 0 is the highest, so the result alone does not prove that an input exists.
unsigned int CGen4PixelShaderCodeGeneratorContext::GetMaxDeclaredInputRegister() const
{
    const CShaderInputDecl* inputs = PixelInputs(Shader());
    return inputs != nullptr ? inputs->GetMaxNumber() : 0;
}

// ----- vertex -----

RETVAL CGen4VertexShaderCodeGeneratorContext::Create(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CVertexShader* shader, unsigned int bindingTableBase,
    CGen4VertexShaderCodeGeneratorContext*& out)
{
    return CompleteCreate(new CGen4VertexShaderCodeGeneratorContext(globalData, platform, caps,
                                                                    shader, bindingTableBase),
                          out);
}

CGen4VertexShaderCodeGeneratorContext::CGen4VertexShaderCodeGeneratorContext(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CVertexShader* shader, unsigned int bindingTableBase)
    : CGen4ShaderCodeGeneratorContext(globalData, platform, caps, shader, bindingTableBase)
{
}

const CVertexShader* CGen4VertexShaderCodeGeneratorContext::GetShader() const
{
    return static_cast<const CVertexShader*>(Shader());
}

// ----- geometry -----

RETVAL CGen4GeometryShaderCodeGeneratorContext::Create(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CGeometryShader* shader, const CStreamOutput* streamOutput, unsigned int bindingTableBase,
    CGen4GeometryShaderCodeGeneratorContext*& out)
{
    return CompleteCreate(new CGen4GeometryShaderCodeGeneratorContext(
                              globalData, platform, caps, shader, streamOutput, bindingTableBase),
                          out);
}

CGen4GeometryShaderCodeGeneratorContext::CGen4GeometryShaderCodeGeneratorContext(
    const void* globalData, PLATFORM platform, const G4HDL::S3DKernelHardwareCapabilities& caps,
    const CGeometryShader* shader, const CStreamOutput* streamOutput, unsigned int bindingTableBase)
    : CGen4ShaderCodeGeneratorContext(globalData, platform, caps, shader, bindingTableBase),
      m_pStreamOutput(streamOutput)
{
}

const CGeometryShader* CGen4GeometryShaderCodeGeneratorContext::GetShader() const
{
    return static_cast<const CGeometryShader*>(Shader());
}

// Turns a raw index into the index really used, leaving entries 0, 16, 32 and so on empty. Each
// group of 15 raw indexes fills the 15 usable entries between two gaps: 0 becomes 1, 14 becomes
// 15, 15 becomes 17 and 30 becomes 33. Apply it exactly once, to a complete raw index; a second
// pass or an offset added afterwards could land on a gap or on another entry.
unsigned int
CGen4GeometryShaderCodeGeneratorContext::ApplyBindingTableWorkAround(unsigned int index) const
{
    if (!IsWorkAroundSet(WA_GS_BINDING_TABLE_BYTE, WA_GS_BINDING_TABLE_MASK))
    {
        return index;
    }
    return index + index / 15 + 1;
}

unsigned int
CGen4GeometryShaderCodeGeneratorContext::GetResourceBindingTableIndex(unsigned int resource) const
{
    // The qualified call takes the raw index from the shared layout; an unqualified one would call
    // this method again without end.
    return ApplyBindingTableWorkAround(
        CGen4ShaderCodeGeneratorContext::GetResourceBindingTableIndex(resource));
}

unsigned int CGen4GeometryShaderCodeGeneratorContext::GetConstantBufferBindingTableIndex(
    unsigned int buffer) const
{
    // Base and resource entries must be in the sum before the adjustment, because the gaps sit at
    // fixed places in the whole table. With the work-around set, base 0 and 14 resource entries,
    // buffer 1 is raw 15 and becomes 17.
    return ApplyBindingTableWorkAround(
        CGen4ShaderCodeGeneratorContext::GetConstantBufferBindingTableIndex(buffer));
}

// Two logical registers share one physical register, so 6 and 7 both give 3.
// GetPhysicalSubRegister tells them apart, and the two results belong together.
unsigned int CGen4GeometryShaderCodeGeneratorContext::GetPhysicalRegister(unsigned int reg) const
{
    return reg >> 1;
}

// An even register starts at subregister 0 and an odd one at 4: register 7 is physical register 3,
// subregister 4.
unsigned int CGen4GeometryShaderCodeGeneratorContext::GetPhysicalSubRegister(unsigned int reg) const
{
    return (reg & 1) * 4;
}

// The statistics entry takes the first place behind the constant buffers, which is why the stream
// buffer and declaration entries below start one further on.
unsigned int
CGen4GeometryShaderCodeGeneratorContext::GetStreamOutputStatisticsBindingTableIndex() const
{
    return ApplyBindingTableWorkAround(EntryAfterConstantBuffers());
}

unsigned int CGen4GeometryShaderCodeGeneratorContext::GetStreamBufferIndexBindingTableIndex(
    unsigned int buffer) const
{
    // The 1 steps over the statistics entry. It is added before the adjustment: with the
    // work-around set and 14 entries in front, statistics move from 14 to 15, while buffer 0 moves
    // from 15 to 17.
    return ApplyBindingTableWorkAround(EntryAfterConstantBuffers() + 1 + buffer);
}

unsigned int CGen4GeometryShaderCodeGeneratorContext::GetStreamOutputDeclarationBindingTableIndex(
    unsigned int declaration) const
{
    // The declaration entries lie behind a block of this many entries that follows the statistics
    // entry. Without a stream output the block is empty.
    const unsigned int slots =
        m_pStreamOutput != nullptr ? m_pStreamOutput->GetNumDeclaredSlots() : 0;
    return ApplyBindingTableWorkAround(EntryAfterConstantBuffers() + 1 + slots + declaration);
}

unsigned int CGen4GeometryShaderCodeGeneratorContext::GetPrimitiveIDBindingTableIndex() const
{
    const unsigned int base = EntryAfterConstantBuffers();
    if (m_pStreamOutput != nullptr)
    {
        // With a stream output the primitive id goes behind the statistics entry, the declared
        // slots and the surface states: a raw base of 6 with 4 slots and 3 surface states gives 6
        // + 4 + 3 + 1 = 14.
        return ApplyBindingTableWorkAround(base + m_pStreamOutput->GetNumDeclaredSlots() +
                                           m_pStreamOutput->GetNumSurfaceStates() + 1);
    }
    // This work-around is independent of the binding-table one. It moves the raw index by one
    // entry, and the other may then still renumber the result.
    if (IsWorkAroundSet(WA_GS_PRIMITIVE_ID_BYTE, WA_GS_PRIMITIVE_ID_MASK))
    {
        return ApplyBindingTableWorkAround(base + 1);
    }
    return ApplyBindingTableWorkAround(base);
}
} // namespace GHAL3D
