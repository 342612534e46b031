// DataMovementTestSupport.h: what the conversion tests of the LIR instruction classes share: a
// code-generator context whose stage answers the test chooses, a fixture that converts
// instructions made from LIR descriptions into it, lists the EU code through the decoder and
// runs it on the EU interpreter, and the expected message descriptors of the data-movement
// sends, worked out with the context's own descriptor library from the arguments each send
// must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "G4HDL/EUMessageTypes.h"
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "support/FakeGhalInterface.h"
#include "support/eu/EUInterpreter.h"
#include "support/lir/LIRBuilder.h"

namespace gfxtest
{
// A plain context with the stage answers a test sets: the binding-table entry of constant
// buffer i is 10 + i, the listed inputs are indexed, and with half registers register r lives
// in GRF r >> 1 at dword (r & 1) * 4, as in a geometry kernel. On families 8 and 9, which the
// encoders refuse, it makes its encoders, decoder and descriptor library for family 7, so that
// what the conversions emit for those families can be read back.
class CTestConversionContext : public GHAL3D::CGen4CodeGeneratorContext
{
public:
    using GHAL3D::CGen4CodeGeneratorContext::CGen4CodeGeneratorContext;

    GHAL3D::RETVAL Initialize() override;

    unsigned int GetConstantBufferBindingTableIndex(unsigned int buffer) const override
    {
        return 10 + buffer;
    }
    unsigned int GetPhysicalRegister(unsigned int reg) const override
    {
        return halfRegisters ? reg >> 1 : reg;
    }
    unsigned int GetPhysicalSubRegister(unsigned int reg) const override
    {
        return halfRegisters ? (reg & 1) * 4 : 0;
    }
    bool IsInputRegisterIndexed(unsigned int input) const override
    {
        return indexedInputs.count(input) != 0;
    }
    unsigned int GetMaxDeclaredInputRegister() const override { return maxInput; }

    bool halfRegisters = false;
    std::set<unsigned int> indexedInputs;
    unsigned int maxInput = 0;
    // On families 7 to 9 the Align16 encoder (and on families 8 and 9 the Align1 encoder)
    // records the calls of the setters that are empty hooks there ("AccWrControl 1",
    // "FunctionControl 3"), in order, so a test can see that a conversion asked for a later
    // generation's field.
    std::vector<std::string> emptySetterCalls;
};

// The context a fixture converts into: the test context above, or a stage context made
// without a shader (register r of the geometry context is half a GRF, as in the test context
// with halfRegisters).
enum class ConversionStage
{
    Test,
    Vertex,
    Pixel,
    Geometry,
};

struct ConversionFixture
{
    FakeGhalInterface wa;
    CKernelStream* stream = new CKernelStream();
    CTestConversionContext* context = nullptr;
    // The stage context, when the fixture was made for one (null for the test context).
    GHAL3D::CGen4CodeGeneratorContext* stageContext = nullptr;
    unsigned int family;

    explicit ConversionFixture(unsigned int family = 7,
                               ConversionStage stage = ConversionStage::Test);
    // What conversions go into: the stage context, else the test context.
    GHAL3D::CGen4CodeGeneratorContext& Target() const
    {
        return stageContext != nullptr ? *stageContext
                                       : static_cast<GHAL3D::CGen4CodeGeneratorContext&>(*context);
    }
    ~ConversionFixture();
    ConversionFixture(const ConversionFixture&) = delete;
    ConversionFixture& operator=(const ConversionFixture&) = delete;

    // Makes the instruction of the description (message register m as its first send payload
    // register, unless the description names message-register destinations; the constant
    // buffer and the pixel-shader form as given) and converts it into the context: Convert's
    // result.
    GHAL3D::RETVAL Convert(const lirtest::Ins& description, unsigned int m = 1,
                           unsigned int constantBuffer = 0, bool pixel = false);
    // The instruction Convert converts, made alone.
    lirtest::Ref<GHAL3D::CGen4LIRInstruction> Make(const lirtest::Ins& description,
                                                   unsigned int m = 1,
                                                   unsigned int constantBuffer = 0,
                                                   bool pixel = false) const;
    // The instructions emitted so far, one disassembly line each (blanks folded).
    std::vector<std::string> Lines() const { return Listing(ListingFamily(), *stream); }
    unsigned int Count() const { return stream->GetUsedSpace() / 16; }
    // Runs the instructions emitted so far on an EU interpreter of the listing family, from
    // the registers the test gave it, to the end of the kernel: false (with a test failure
    // naming the interpreter's error) when it stops otherwise.
    bool Run(CEUInterpreter& eu) const;
    // Starts a new kernel on an empty stream.
    void Restart();
    // Appends count plain instructions past the sink, to bring the stream near the end of
    // its first 4096-byte segment (256 instructions): after Prefill(256 - k + 1), the k-th
    // append of a conversion needs the next segment, which an allocation failure refuses.
    void Prefill(unsigned int count);

    // The descriptors the sends must carry, as the listing prints them ("0x02184001").
    std::string Read(unsigned int mlen, unsigned int rlen,
                     G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE type, unsigned int control,
                     unsigned int cache, unsigned int bti) const;
    std::string Write(unsigned int mlen, bool commit, G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                      unsigned int control) const;

    // The family whose decoder reads the code (family 7 stands in for 8 and 9).
    unsigned int ListingFamily() const { return family == 8 || family == 9 ? 7 : family; }

private:
    GHAL3D::Gen4ISACodeSchedulerMode m_Mode = GHAL3D::GEN4_ISA_SCHEDULER_MODE_PIXEL8;
};

constexpr G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE kBlock =
    G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK;
constexpr G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE kDual =
    G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK;
constexpr G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE kScattered =
    G4HDL::EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED;
constexpr G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE kBlockWrite =
    G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK;
constexpr G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE kDualWrite =
    G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK;
constexpr G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE kScatteredWrite =
    G4HDL::EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED;

// A description of a data-movement instruction.
inline lirtest::Ins DM(unsigned int opcode, unsigned int executionSize)
{
    return lirtest::Ins(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, opcode,
                        executionSize);
}

// An operand read from a component on, without a replicate mark.
inline lirtest::Reg At(lirtest::Reg r, unsigned int component)
{
    r.component = component;
    return r;
}

// One conversion: the description (constant buffer 2, whose binding-table entry is 12; the
// message register at raw m, m3 unless registers are halves), the result and the code.
struct ConversionCase
{
    const char* what;
    lirtest::Ins d;
    GHAL3D::RETVAL result;
    std::vector<std::string> lines;
    bool pixel = false;
    unsigned int m = 3;
};

// Converts each case on a new kernel and compares result and listing.
void CheckConversions(ConversionFixture& f, const std::vector<ConversionCase>& cases);

// Makes the instruction of the description and converts it on a new kernel: the result and
// the listing must be the given ones (what names the conversion in a failure).
void CheckConversion(ConversionFixture& f, const lirtest::Ins& d, GHAL3D::RETVAL result,
                     const std::vector<std::string>& lines, const char* what);

// For k from 1 to appends (the instructions the conversion appends), converts the instruction
// of the description (after prepare, when given) on a fresh fixture of the stage whose first
// stream segment has room for k - 1 more instructions, under each allocation failure: a refused
// append answers 8 and leaves the stream as full as the segment, otherwise the conversion
// answers 1 with all its instructions appended.
void CheckAppendFailures(ConversionStage stage, const lirtest::Ins& d, unsigned int appends,
                         const std::string& what,
                         const std::function<void(GHAL3D::CGen4LIRInstruction&)>& prepare = {});

// The first size bytes of the value-numbering key the instruction makes ("" with a test
// failure when it makes none), the key of the kind when one is given.
std::string KeyBytes(const GHAL3D::CGen4LIRInstruction& in, size_t size);
std::string KeyBytes(const GHAL3D::CGen4LIRInstruction& in, size_t size,
                     GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind);
// The 32-bit word of the key bytes at the offset.
uint32_t KeyWord(const std::string& key, size_t at);

// The header moved into m3 by a block message.
constexpr const char kHeaderToM3[] = "mov (8) m3.0<1>:ud r0.0<8;8,1>:ud { Align1, NoMask }";
} // namespace gfxtest
