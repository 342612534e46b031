// ClipperTestSupport.h: what the clipper tests share: a clipper kernel library on a stream of
// its own with a work-around table, the listing of what it emitted (one line per native
// instruction, in the disassembler's text with its runs of blanks folded to one), the decoded
// fields of one emitted instruction, and builders of clipper keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/FakeGhalInterface.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/CGen4ClipperKernelLibrary.h"
#include "GHAL3D/gen4/state/keys/SGen4ClipperKernelProgramCacheKey.h"

namespace gfxtest
{
// The text with its line feeds dropped, runs of blanks folded to one and no blank at either
// end.
std::string FoldBlanks(const char* text);
// The disassembly of one native instruction of the family, blanks folded, without the line
// feed.
std::string ListInstruction(unsigned int family, const G4HDL::SEUInstruction& instruction);
// Every whole native instruction of the stream.
std::vector<G4HDL::SEUInstruction> Instructions(CKernelStream& stream);
std::vector<std::string> Listing(unsigned int family, CKernelStream& stream);
// The lines of a listing that contain the text.
unsigned int Mentions(const std::vector<std::string>& lines, const std::string& text);

// A clipper library on its own stream.
struct ClipperLibraryFixture
{
    FakeGhalInterface wa;
    CKernelStream* stream = new CKernelStream();
    GHAL3D::CGen4ClipperKernelLibrary* library = nullptr;
    GHAL3D::RETVAL created = 0;
    unsigned int family;

    explicit ClipperLibraryFixture(unsigned int family = 7);
    ~ClipperLibraryFixture();
    ClipperLibraryFixture(const ClipperLibraryFixture&) = delete;
    ClipperLibraryFixture& operator=(const ClipperLibraryFixture&) = delete;

    unsigned int Count() const { return stream->GetUsedSpace() / 16; }
    G4HDL::SEUInstruction At(unsigned int index) const;
    std::string Line(unsigned int index) const { return ListInstruction(family, At(index)); }
    std::vector<std::string> Lines() const { return Listing(family, *stream); }
};

// Keeps a copy of one instruction and a decoder of the family on it.
class DecodedInstruction
{
public:
    DecodedInstruction(unsigned int family, const G4HDL::SEUInstruction& instruction);
    ~DecodedInstruction();
    DecodedInstruction(const DecodedInstruction&) = delete;
    DecodedInstruction& operator=(const DecodedInstruction&) = delete;

    const GHAL3D::CGen4EUInstructionDecoder* operator->() const { return m_Decoder; }
    const G4HDL::SEUInstruction& Image() const { return m_Instruction; }

private:
    G4HDL::SEUInstruction m_Instruction;
    GHAL3D::CGen4EUInstructionDecoder* m_Decoder = nullptr;
};

// Register operands.
GHAL3D::SKernelProgramRegister Grf(unsigned int number, unsigned int sub = 0);
GHAL3D::SKernelProgramRegister Mrf(unsigned int number, unsigned int sub = 0);
GHAL3D::SKernelProgramRegister Arf(unsigned int number, unsigned int sub = 0);

// One vertex element of a key: the usage of each channel x, y, z, w.
struct KeyElement
{
    unsigned int usage[4];
};
// An element whose four channels have the usage.
KeyElement AllChannels(unsigned int usage);

// A key with the elements (their count as well) and the state word's fields.
struct KeyBuilder
{
    GHAL3D::SGen4ClipperKernelProgramCacheKey key = {};

    KeyBuilder& Elements(std::initializer_list<KeyElement> elements);
    KeyBuilder& Count(unsigned int count);
    KeyBuilder& Topology(unsigned int topology);
    KeyBuilder& PositionSpace(unsigned int space);
    KeyBuilder& FrontFill(unsigned int mode);
    KeyBuilder& BackFill(unsigned int mode);
    KeyBuilder& DepthOffset(bool enable);
    KeyBuilder& Has4DNDC(bool enable);
    KeyBuilder& ClipEnables(bool guardBand, bool z);
    KeyBuilder& WA800MHz(bool enable);
    KeyBuilder& Cull(unsigned int mode);
    KeyBuilder& FrontWinding(unsigned int order);
    // Output type (0 copy, 1 interpolate) and interpolation mode of element k.
    KeyBuilder& Output(unsigned int k, unsigned int outputType, unsigned int mode);
    operator const GHAL3D::SGen4ClipperKernelProgramCacheKey&() const { return key; }
};
} // namespace gfxtest
