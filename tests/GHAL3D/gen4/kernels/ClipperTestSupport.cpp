// ClipperTestSupport.cpp: the clipper tests' library fixture, listings, decoder and key
// builder.
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"

#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUDisassembler.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
// Makes listings comparable without regard to column padding. Newlines vanish without leaving a
// blank, runs of blanks become one and the ends are trimmed, so "mov  r1 \n" becomes "mov r1". A
// null text gives an empty string.
std::string FoldBlanks(const char* text)
{
    std::string out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
    {
        if (*p == '\n')
        {
            continue;
        }
        if (*p == ' ' && (out.empty() || out.back() == ' '))
        {
            continue;
        }
        out += *p;
    }
    while (!out.empty() && out.back() == ' ')
    {
        out.pop_back();
    }
    return out;
}

std::string ListInstruction(unsigned int family, const SEUInstruction& instruction)
{
    DecodedInstruction decoded(family, instruction);
    CDisassemblyText text;
    // The text is copied into the returned string, as both the decoder and the text object end
    // with this function.
    disassembleInstruction(*decoded.operator->(), text);
    return FoldBlanks(static_cast<const char*>(text));
}

std::vector<SEUInstruction> Instructions(CKernelStream& stream)
{
    std::vector<SEUInstruction> out;
    // Counts native instructions of 16 bytes, so the stream must be read before compaction, which
    // mixes in instructions of eight bytes. A shorter tail is dropped.
    const unsigned int count = stream.GetUsedSpace() / 16;
    for (unsigned int i = 0; i < count; ++i)
    {
        // An address that cannot be had leaves a zeroed instruction in the list, so index i still
        // stands for byte offset 16 × i.
        SEUInstruction instruction = {};
        const void* p = stream.GetSegmentAddress(16 * i, 16);
        if (p != nullptr)
        {
            std::memcpy(&instruction, p, 16);
        }
        out.push_back(instruction);
    }
    return out;
}

std::vector<std::string> Listing(unsigned int family, CKernelStream& stream)
{
    std::vector<std::string> out;
    for (const SEUInstruction& instruction : Instructions(stream))
    {
        out.push_back(ListInstruction(family, instruction));
    }
    return out;
}

unsigned int Mentions(const std::vector<std::string>& lines, const std::string& text)
{
    unsigned int n = 0;
    for (const std::string& line : lines)
    {
        // Counts lines, not occurrences: a line with the text twice adds one, and an empty text
        // matches every line.
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

ClipperLibraryFixture::ClipperLibraryFixture(unsigned int family_) : family(family_)
{
    // The fixture holds its own reference to the stream for as long as the library built on it
    // exists.
    stream->Acquire();
    // The outcome is only stored, so a test has to check created before it uses library.
    created = CGen4ClipperKernelLibrary::Create(wa.GlobalData(), KernelFamily(family), stream,
                                                KernelCapsOf(family), library);
}

ClipperLibraryFixture::~ClipperLibraryFixture()
{
    // The library goes first, because it was created over the stream that is released next.
    CGen4ClipperKernelLibrary::Delete(library);
    stream->Release();
}

SEUInstruction ClipperLibraryFixture::At(unsigned int index) const
{
    // index counts native 16-byte instructions; where the stream gives no address the result is
    // all zeros.
    SEUInstruction i = {};
    const void* p = stream->GetSegmentAddress(16 * index, 16);
    if (p != nullptr)
    {
        std::memcpy(&i, p, 16);
    }
    return i;
}

DecodedInstruction::DecodedInstruction(unsigned int family, const SEUInstruction& instruction)
    : m_Instruction(instruction)
{
    CGen4EUInstructionDecoder::Create(KernelFamily(family), m_Decoder);
    if (m_Decoder != nullptr)
    {
        // The decoder receives the address of m_Instruction, so it must not be used after this
        // object is gone.
        m_Decoder->SetInstruction(&m_Instruction);
    }
}

DecodedInstruction::~DecodedInstruction()
{
    CGen4EUInstructionDecoder::Delete(m_Decoder);
}

SKernelProgramRegister Grf(unsigned int number, unsigned int sub)
{
    return SKernelProgramRegister{EU_REGISTER_FILE_GRF, number, sub};
}

SKernelProgramRegister Mrf(unsigned int number, unsigned int sub)
{
    return SKernelProgramRegister{EU_REGISTER_FILE_MRF, number, sub};
}

SKernelProgramRegister Arf(unsigned int number, unsigned int sub)
{
    return SKernelProgramRegister{EU_REGISTER_FILE_ARF, number, sub};
}

KeyElement AllChannels(unsigned int usage)
{
    // One usage for all four channels, so code that looks at channel X alone, as ExpectedVertex
    // does, sees the usage of the whole element.
    return KeyElement{{usage, usage, usage, usage}};
}

// Fills the descriptors from element 0 on and sets the count to the length of the list, which must
// fit the key's array. Output types and modes are not touched; Output sets those.
KeyBuilder& KeyBuilder::Elements(std::initializer_list<KeyElement> elements)
{
    unsigned int k = 0;
    for (const KeyElement& element : elements)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            key.VertexElements.Elements[k].SetUsage(static_cast<SHADER_CHANNEL>(c),
                                                    static_cast<SHADER_USAGE>(element.usage[c]));
        }
        ++k;
    }
    key.VertexElements.SetCount(k);
    return *this;
}

KeyBuilder& KeyBuilder::Count(unsigned int count)
{
    // Changes the count without touching a descriptor. Call it after Elements, which would set the
    // count again.
    key.VertexElements.SetCount(count);
    return *this;
}

KeyBuilder& KeyBuilder::Topology(unsigned int topology)
{
    // The setters cast plain numbers to the driver's enums without a range check, so tests must
    // pass values the key can hold.
    key.NonOrthogonalState.SetPrimitiveTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(topology));
    return *this;
}

KeyBuilder& KeyBuilder::PositionSpace(unsigned int space)
{
    // ClipperPathKey passes 1 for screen space and 0 for clip space.
    key.NonOrthogonalState.SetVertexPositionSpace(static_cast<VERTEXSTATE_POSITION_SPACE>(space));
    return *this;
}

KeyBuilder& KeyBuilder::FrontFill(unsigned int mode)
{
    key.NonOrthogonalState.SetFrontfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(mode));
    return *this;
}

KeyBuilder& KeyBuilder::BackFill(unsigned int mode)
{
    key.NonOrthogonalState.SetBackfaceFillMode(static_cast<RENDERSTATE_FILL_MODE>(mode));
    return *this;
}

KeyBuilder& KeyBuilder::DepthOffset(bool enable)
{
    key.NonOrthogonalState.SetGlobalDepthOffsetEnable(enable);
    return *this;
}

KeyBuilder& KeyBuilder::Has4DNDC(bool enable)
{
    // The input vertices have to agree: with this set, ClipperLayout counts a second header row
    // and the elements start one row later.
    key.NonOrthogonalState.SetHas4DNDC(enable);
    return *this;
}

KeyBuilder& KeyBuilder::ClipEnables(bool guardBand, bool z)
{
    // Both enables are written on each call, so a test that wants one of them has to pass false
    // for the other.
    key.NonOrthogonalState.SetClipGBEnable(guardBand);
    key.NonOrthogonalState.SetClipZEnable(z);
    return *this;
}

KeyBuilder& KeyBuilder::WA800MHz(bool enable)
{
    key.NonOrthogonalState.SetWA800MHz(enable);
    return *this;
}

KeyBuilder& KeyBuilder::Cull(unsigned int mode)
{
    key.NonOrthogonalState.SetCullMode(static_cast<RENDERSTATE_CULL_MODE>(mode));
    return *this;
}

KeyBuilder& KeyBuilder::FrontWinding(unsigned int order)
{
    key.NonOrthogonalState.SetFrontWindingOrder(static_cast<RENDERSTATE_FRONT_WINDING>(order));
    return *this;
}

KeyBuilder& KeyBuilder::Output(unsigned int k, unsigned int outputType, unsigned int mode)
{
    // Adjusts element k without changing its usage or the element count, so k should be one that
    // Elements has already described.
    SGen4ClipperKernelProgramCacheKey::SVertexElementDescriptor& element =
        key.VertexElements.Elements[k];
    element.SetOutputType(
        static_cast<SGen4ClipperKernelProgramCacheKey::CLIPPER_OUTPUT_TYPE>(outputType));
    element.SetInterpolationMode(static_cast<SHADER_INTERPOLATION_MODE>(mode));
    return *this;
}
} // namespace gfxtest
