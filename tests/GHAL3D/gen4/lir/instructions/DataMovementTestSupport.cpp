// DataMovementTestSupport.cpp: the conversion context and fixture of the data-movement tests.
#include "GHAL3D/gen4/lir/instructions/DataMovementTestSupport.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
// Pads to eight digits, so 5 becomes 0x00000005 and two descriptors compare as text at equal
// width. The text takes ten characters and a terminator, which fits the 16-byte buffer.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}
// The family-7 Align16 encoder that records the calls of its empty setters.
class CRecordingAlign16Encoder : public CGen5_75EUInstructionEncoder_Align16
{
public:
    // Holds a reference to the caller's list, not a copy, so the list has to outlive the encoder.
    // Calls land in it in the order the conversion makes them.
    explicit CRecordingAlign16Encoder(std::vector<std::string>& calls) : m_Calls(calls) {}
    void SetAccWrControl(G6HDL::EU_ACCWR_CONTROL control) override
    {
        m_Calls.push_back("AccWrControl " + std::to_string(unsigned(control)));
    }
    void SetFunctionControl(EU_MATHBOX_FUNCTION function) override
    {
        m_Calls.push_back("FunctionControl " + std::to_string(unsigned(function)));
    }

private:
    std::vector<std::string>& m_Calls;
};
// The family-7 Align1 encoder that records the same calls, for families 8 and 9.
class CRecordingAlign1Encoder : public CGen5_75EUInstructionEncoder_Align1
{
public:
    explicit CRecordingAlign1Encoder(std::vector<std::string>& calls) : m_Calls(calls) {}
    void SetAccWrControl(G6HDL::EU_ACCWR_CONTROL control) override
    {
        m_Calls.push_back("AccWrControl " + std::to_string(unsigned(control)));
    }
    void SetFunctionControl(EU_MATHBOX_FUNCTION function) override
    {
        m_Calls.push_back("FunctionControl " + std::to_string(unsigned(function)));
    }

private:
    std::vector<std::string>& m_Calls;
};
} // namespace

// Puts the recording encoders in place first and runs the base Initialize last. Families 7 to 9
// get the recording Align16 encoder; 8 and 9 also get a message library, a decoder and a recording
// Align1 encoder, all built for family 7. Other families go straight to the base.
RETVAL CTestConversionContext::Initialize()
{
    const unsigned int family = Platform().CoreFamily;
    if (family >= 7 && family <= 9 && m_pAlign16Encoder == nullptr)
    {
        CGen4EUInstructionEncoder_Align16* recording =
            new CRecordingAlign16Encoder(emptySetterCalls);
        const RETVAL result = CompleteCreate(recording, m_pAlign16Encoder);
        // Success is the low bit of a RETVAL: 1 passes, while 0, 2 and 8 all count as failures and
        // are handed back unchanged.
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    if (family == 8 || family == 9)
    {
        const PLATFORM stand = KernelFamily(7);
        RETVAL result = CGen4MessageDescriptorKernelLibrary::Create(stand, m_pMessageDescriptors);
        // Each step runs only if the one before succeeded, so result keeps the first failure and
        // the single check after the chain reports it.
        if ((result & 1) != 0)
        {
            result = CGen4EUInstructionDecoder::Create(stand, m_pDecoder);
        }
        if ((result & 1) != 0)
        {
            CGen4EUInstructionEncoder_Align1* recording =
                new CRecordingAlign1Encoder(emptySetterCalls);
            result = CompleteCreate(recording, m_pAlign1Encoder);
        }
        if ((result & 1) == 0)
        {
            return result;
        }
    }
    return CGen4CodeGeneratorContext::Initialize();
}

// Takes one reference each on the stream and the context, which the destructor gives back.
// Failures are reported with EXPECT because the ASSERT macros return from the function and cannot
// be used in a constructor.
ConversionFixture::ConversionFixture(unsigned int family_, ConversionStage stage) : family(family_)
{
    stream->Acquire();
    context = new CTestConversionContext(wa.GlobalData(), KernelFamily(family),
                                         KernelCapsOf(ListingFamily()));
    context->Acquire();
    EXPECT_EQ(context->Initialize(), 1u);
    // Starts as success so that a stage without a case below, which creates no stage context,
    // still passes the check after the switch.
    RETVAL made = 1;
    switch (stage)
    {
    case ConversionStage::Vertex:
    {
        CGen4VertexShaderCodeGeneratorContext* vertex = nullptr;
        made = CGen4VertexShaderCodeGeneratorContext::Create(wa.GlobalData(), KernelFamily(family),
                                                             KernelCapsOf(ListingFamily()), nullptr,
                                                             0, vertex);
        stageContext = vertex;
        m_Mode = GEN4_ISA_SCHEDULER_MODE_VERTEX;
        break;
    }
    case ConversionStage::Pixel:
    {
        CGen4PixelShaderCodeGeneratorContext* pixel = nullptr;
        made = CGen4PixelShaderCodeGeneratorContext::Create(wa.GlobalData(), KernelFamily(family),
                                                            KernelCapsOf(ListingFamily()), nullptr,
                                                            0, pixel);
        stageContext = pixel;
        break;
    }
    case ConversionStage::Geometry:
    {
        CGen4GeometryShaderCodeGeneratorContext* geometry = nullptr;
        made = CGen4GeometryShaderCodeGeneratorContext::Create(
            wa.GlobalData(), KernelFamily(family), KernelCapsOf(ListingFamily()), nullptr, nullptr,
            0, geometry);
        stageContext = geometry;
        m_Mode = GEN4_ISA_SCHEDULER_MODE_GEOMETRY;
        break;
    }
    default:
        break;
    }
    EXPECT_EQ(made, 1u);
    // Has to follow the switch, which settles m_Mode for the vertex and geometry stages; the pixel
    // stage keeps the initial mode. Restart passes the same mode again.
    Target().SetStream(stream, m_Mode);
    Target().SetCompiledExecutionSize(8);
}

ConversionFixture::~ConversionFixture()
{
    CGen4CodeGeneratorContext::Delete(stageContext);
    context->Release();
    stream->Release();
}

// Gives the next conversion an empty stream while keeping the contexts, which are costly to
// rebuild per case. The target must be given the new stream, since the fixture has dropped its
// reference to the old one.
void ConversionFixture::Restart()
{
    stream->Release();
    stream = new CKernelStream();
    stream->Acquire();
    Target().Reset();
    Target().SetStream(stream, m_Mode);
}

// Returns true only if the program loads and reaches its end of kernel. Either failure is also
// recorded against the running test with the interpreter's own error text, so callers need the
// result only to decide whether to go on.
bool ConversionFixture::Run(CEUInterpreter& eu) const
{
    const std::vector<SEUInstruction> code = Instructions(*stream);
    if (!eu.Load(code))
    {
        ADD_FAILURE() << eu.Error();
        return false;
    }
    const EURunResult result = eu.Run();
    EXPECT_EQ(result, EU_RUN_END_OF_KERNEL) << eu.Error();
    return result == EU_RUN_END_OF_KERNEL;
}

lirtest::Ref<CGen4LIRInstruction> ConversionFixture::Make(const lirtest::Ins& d, unsigned int m,
                                                          unsigned int constantBuffer,
                                                          bool pixel) const
{
    lirtest::Ref<CGen4LIRInstruction> in = lirtest::MakeOwned(d, KernelFamily(family));
    if (in.get() == nullptr)
    {
        return in;
    }
    // The data-movement fields; instructions of other classes come as made.
    if (in->GetLIRInstructionType() != GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT)
    {
        return in;
    }
    // A description that names its own message register keeps it, and m is then ignored.
    if (!d.mrfDestination)
    {
        in->SetMrfRegDestination(0, m);
    }
    // The cast is valid because the type check above has already returned every other kind of
    // instruction.
    CGen4CommonDataMovementInstruction& dm = static_cast<CGen4CommonDataMovementInstruction&>(*in);
    dm.SetConstantBufferIndex(constantBuffer);
    dm.SetInPixelShader(pixel);
    return in;
}

// Returns 0 when the instruction could not be made, which differs from the 1 of a successful
// conversion and has the low success bit clear.
RETVAL ConversionFixture::Convert(const lirtest::Ins& d, unsigned int m,
                                  unsigned int constantBuffer, bool pixel)
{
    lirtest::Ref<CGen4LIRInstruction> in = Make(d, m, constantBuffer, pixel);
    return in.get() != nullptr ? in->Convert(Target()) : 0;
}

std::string ConversionFixture::Read(unsigned int mlen, unsigned int rlen,
                                    EU_DATA_PORT_READ_MESSAGE_TYPE type, unsigned int control,
                                    unsigned int cache, unsigned int bti) const
{
    return Hex(context->MessageDescriptors()->DataPortRead(
        mlen, rlen, true, type, control, false, static_cast<DATA_PORT_TARGET_CACHE>(cache), bti));
}

std::string ConversionFixture::Write(unsigned int mlen, bool commit,
                                     EU_DATA_PORT_WRITE_MESSAGE_TYPE type,
                                     unsigned int control) const
{
    // The commit flag drives two arguments: the second one, 1 with a commit and 0 without, and the
    // flag itself further on.
    return Hex(context->MessageDescriptors()->DataPortWrite(mlen, commit ? 1 : 0, true, commit,
                                                            false, type, control, 0xFF));
}
void ConversionFixture::Prefill(unsigned int count)
{
    const G4HDL::SEUInstruction nop = {};
    for (unsigned int i = 0; i < count; ++i)
    {
        // The qualified name calls the CKernelLibrary version directly, bypassing virtual
        // dispatch. A failed ASSERT leaves only this function, and the caller carries on with a
        // shorter stream.
        ASSERT_EQ(Target().CKernelLibrary::AddInstruction(&nop, 16), 1u);
    }
}

void CheckConversions(ConversionFixture& f, const std::vector<ConversionCase>& cases)
{
    for (const ConversionCase& c : cases)
    {
        f.Restart();
        EXPECT_EQ(f.Convert(c.d, c.m, 2, c.pixel), c.result) << c.what;
        EXPECT_EQ(f.Lines(), c.lines) << c.what;
    }
}

// Unlike ConversionFixture::Convert, this makes the instruction without the fixture's family and
// sets no message register, constant buffer or pixel field, so it is converted just as described.
void CheckConversion(ConversionFixture& f, const lirtest::Ins& d, GHAL3D::RETVAL result,
                     const std::vector<std::string>& lines, const char* what)
{
    f.Restart();
    lirtest::Ref<GHAL3D::CGen4LIRInstruction> in = lirtest::MakeOwned(d);
    ASSERT_NE(in.get(), nullptr) << what;
    EXPECT_EQ(in->Convert(f.Target()), result) << what;
    EXPECT_EQ(f.Lines(), lines) << what;
}

// Makes each append of a conversion in turn the one that needs memory. The expectations rest on
// the stream having to grow for instruction 257: with k = 3 it is prefilled with 254, two appends
// fit and the third must allocate. If that fails, the count stays at 256; if it succeeds with four
// appends, the count is 258.
void CheckAppendFailures(ConversionStage stage, const lirtest::Ins& d, unsigned int appends,
                         const std::string& what,
                         const std::function<void(GHAL3D::CGen4LIRInstruction&)>& prepare)
{
    for (unsigned int k = 1; k <= appends; ++k)
    {
        const std::string where = what + " append " + std::to_string(k);
        ForEachAllocationFailure(
            [&](AllocFailurePoint& p)
            {
                // Built anew for each failure point, so a conversion that stopped halfway leaves
                // nothing behind for the next attempt.
                ConversionFixture f(7, stage);
                f.Prefill(256 - (k - 1));
                lirtest::Ref<GHAL3D::CGen4LIRInstruction> in = lirtest::MakeOwned(d);
                ASSERT_NE(in.get(), nullptr) << where;
                if (prepare)
                {
                    prepare(*in);
                }
                // Armed only after the fixture, prefill and instruction exist, so the failure can
                // strike only inside Convert.
                p.Arm();
                const GHAL3D::RETVAL result = in->Convert(f.Target());
                // Disarm tells whether the failure really struck. If it did, Convert must return
                // 8; otherwise the conversion ran to its end and must have added all its
                // instructions.
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u) << where;
                    EXPECT_EQ(f.Count(), 256u) << where;
                }
                else
                {
                    EXPECT_EQ(result, 1u) << where;
                    EXPECT_EQ(f.Count(), 256 - (k - 1) + appends) << where;
                }
            });
    }
}

namespace
{
// Copies the key's raw bytes and deletes the key, so the caller owns nothing but the string. The
// size must not exceed that of the concrete key, because the copy reads that many bytes from its
// start. A null kind skips the kind check, and a missing key gives an empty string.
std::string KeyBytesOf(const GHAL3D::CGen4LIRInstruction& in, size_t size,
                       const GHAL3D::GEN4_LIR_INSTRUCTION_TYPE* kind)
{
    GHAL3D::SGen4LIRValueNumberingHashKey* key = nullptr;
    EXPECT_EQ(in.CreateHashKey(key), 1u);
    if (key == nullptr)
    {
        return "";
    }
    if (kind != nullptr)
    {
        EXPECT_EQ(key->GetType(), *kind);
    }
    const std::string bytes(reinterpret_cast<const char*>(key), size);
    GHAL3D::SGen4LIRValueNumberingHashKey::Delete(key);
    return bytes;
}
} // namespace

std::string KeyBytes(const GHAL3D::CGen4LIRInstruction& in, size_t size)
{
    return KeyBytesOf(in, size, nullptr);
}

std::string KeyBytes(const GHAL3D::CGen4LIRInstruction& in, size_t size,
                     GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind)
{
    return KeyBytesOf(in, size, &kind);
}

// Needs at + 4 to lie within the key, as nothing is checked here; an empty string from a failed
// KeyBytes does not qualify. memcpy allows offsets that are not multiples of four, and the word
// comes out in the host's byte order.
uint32_t KeyWord(const std::string& key, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, key.data() + at, 4);
    return word;
}
} // namespace gfxtest
