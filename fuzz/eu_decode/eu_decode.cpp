// eu_decode: decodes arbitrary 16-byte instruction images with the decoder of every core
// family and checks what any image must satisfy: every getter answers from the 16 bytes alone,
// each value fits its field, and the header fields written back through an encoder decode to
// the same values. Inputs shorter than 16 bytes are padded with zeros; longer ones are decoded
// 16 bytes at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "fuzz/FuzzCheck.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
using gfxfuzz::Check;

// Calls the getters and adds up their results so that each call has a use. The sum has no meaning
// of its own and is not compared with anything; the checks in between are what can fail. The
// decoder must already have been given an instruction.
uint64_t DecodeAll(const CGen4EUInstructionDecoder& d)
{
    uint64_t sum = 0;
    sum += d.GetOpCode() + d.GetAccessMode() + d.GetMaskControl() + d.GetDependencyControl();
    sum += d.GetCompressionControl() + d.GetThreadControl() + d.GetPredicateControlAlign1();
    sum += d.GetPredicateControlAlign16() + d.GetPredicateInverse() + d.GetExecutionSize();
    sum += d.GetConditionalModifier() + d.GetMessageDstRegisterNumber() + d.GetCompactionControl();
    sum += d.GetDebugControl() + d.GetInstructionModifier() + d.GetEndOfThread();
    sum += d.GetSrcImmediate() + d.GetConditionalBranchJIP() + d.GetBreakJIP() + d.GetBreakUIP();
    sum += d.GetSharedFunctionId() + d.HasExtendedMessageDescriptor();
    sum += d.GetDstRegisterFile() + d.GetDstRegisterType() + d.GetDstElementSize();
    sum += d.GetDstRegisterNumber() + d.GetDstSubRegisterNumber() + d.GetDstAddressMode();
    sum += d.GetDstAddressSubRegisterNumber() + d.GetDstAddressImmediate();
    sum += d.GetDstHorizontalStride() + d.GetDstArchitectureRegisterType();
    sum += d.GetDstArchitectureRegisterNumber() + d.GetDstChannelWriteMaskX();
    sum += d.GetDstChannelWriteMaskY() + d.GetDstChannelWriteMaskZ() + d.GetDstChannelWriteMaskW();
    sum += d.IsCompr4CompressionControl() + d.GetFlagRegisterNumber();

    // The limits follow from field widths: seven bits give an opcode below 128, three bits an
    // execution size code below 8, four bits a conditional modifier below 16.
    Check(d.GetOpCode() < 128 && d.GetExecutionSize() < 8 && d.GetConditionalModifier() < 16);
    Check(d.GetDstRegisterNumber() < 128 && d.GetDstRegisterFile() < 4);
    Check(d.GetDstRegisterType() < 8 && d.GetSharedFunctionId() < 16);
    // The implication runs one way: COMPR4 requires an MRF destination, but an MRF destination
    // without COMPR4 passes too.
    Check(!d.IsCompr4CompressionControl() || d.GetDstRegisterFile() == EU_REGISTER_FILE_MRF);
    // The access mode changes the range of two destination getters, so it has to be known before
    // they are checked. In Align16 the address immediate moves in steps of 16 up to 1008, and the
    // subregister is one half of the register or the other. In Align1 both are finer: 0 to 1023
    // and 0 to 31.
    if (d.GetAccessMode() == EU_ACCESS_MODE_ALIGN16)
    {
        Check(d.GetDstAddressImmediate() % 16 == 0 && d.GetDstAddressImmediate() <= 63 * 16);
        Check(d.GetDstSubRegisterNumber() == 0 || d.GetDstSubRegisterNumber() == 16);
    }
    else
    {
        Check(d.GetDstAddressImmediate() < 1024 && d.GetDstSubRegisterNumber() < 32);
    }

    // Index 2 is asked for whatever the opcode is, so the source getters must give an in-range
    // answer even for an instruction that has fewer sources.
    for (unsigned int i = 0; i < 3; ++i)
    {
        sum += d.GetSrcRegisterFile(i) + d.GetSrcRegisterType(i) + d.GetSrcElementSize(i);
        sum += d.GetSrcRegisterNumber(i) + d.GetSrcSubRegisterNumber(i) + d.GetSrcAddressMode(i);
        sum += d.GetSrcAddressSubRegisterNumber(i) + d.GetSrcAddressImmediate(i);
        sum += d.GetSrcVerticalStride(i) + d.GetSrcWidth(i) + d.GetSrcHorizontalStride(i);
        sum += d.GetSrcModifierNegate(i) + d.GetSrcModifierAbsolute(i);
        sum += d.GetSrcChannelSelectX(i) + d.GetSrcChannelSelectY(i);
        sum += d.GetSrcChannelSelectZ(i) + d.GetSrcChannelSelectW(i);
        sum += d.GetSrcMathboxDataType(i) + d.GetSrcArchitectureRegisterNumber(i);
        sum += d.GetSrcArchitectureRegisterType(i);

        Check(d.GetSrcRegisterFile(i) < 4 && d.GetSrcRegisterType(i) < 8);
        Check(d.GetSrcRegisterNumber(i) < 256 && d.GetSrcVerticalStride(i) < 16);
        Check(d.GetSrcWidth(i) < 8 && d.GetSrcHorizontalStride(i) < 4);
        Check(d.GetSrcChannelSelectX(i) < 4 && d.GetSrcChannelSelectY(i) < 4);
        Check(d.GetSrcChannelSelectZ(i) < 4 && d.GetSrcChannelSelectW(i) < 4);
        // All eight type codes must map to one of these three sizes; a size of 0 for an unusual
        // code fails here.
        const unsigned int size = d.GetSrcElementSize(i);
        Check(size == 1 || size == 2 || size == 4);
    }
    return sum;
}

// Writes the decoded header fields into a fresh image and decodes that again.
void CheckHeaderRoundTrip(const CGen4EUInstructionDecoder& d, CGen4EUInstructionEncoder_Align1& e,
                          CGen4EUInstructionDecoder& again)
{
    // One encoder serves all images of a family, so Init has to come before the setters to start
    // from an empty header.
    e.Init();
    e.SetOpCode(d.GetOpCode());
    e.SetAccessMode(d.GetAccessMode());
    e.SetMaskControl(d.GetMaskControl());
    e.SetDependencyControl(d.GetDependencyControl());
    e.SetCompressionControl(d.GetCompressionControl());
    e.SetThreadControl(d.GetThreadControl());
    // The Align1 getter is used on both sides even when the image says Align16, so the comparison
    // is of the same field either way.
    e.SetPredicateControl(d.GetPredicateControlAlign1());
    e.SetPredicateInverse(d.GetPredicateInverse());
    // The decoder returns a code while the setter takes a channel count: code 4 becomes 16, code 5
    // becomes 32.
    e.SetExecutionSize(1u << d.GetExecutionSize()); // codes 6 and 7 are refused: stays 0
    e.SetConditionalModifier(d.GetConditionalModifier());
    e.SetDstSaturate(d.GetInstructionModifier());
    e.SetFlagRegisterNumber(d.GetFlagRegisterNumber());
    again.SetInstruction(e.GetInstructionPointer());
    Check(again.GetOpCode() == d.GetOpCode() && again.GetAccessMode() == d.GetAccessMode());
    Check(again.GetMaskControl() == d.GetMaskControl());
    Check(again.GetDependencyControl() == d.GetDependencyControl());
    Check(again.GetCompressionControl() == d.GetCompressionControl());
    Check(again.GetThreadControl() == d.GetThreadControl());
    Check(again.GetPredicateControlAlign1() == d.GetPredicateControlAlign1());
    Check(again.GetPredicateInverse() == d.GetPredicateInverse());
    // Code 3 is written as 8 channels and reads back as 3; code 7 asks for 128 channels and reads
    // back as 0.
    Check(again.GetExecutionSize() == (d.GetExecutionSize() <= 5 ? d.GetExecutionSize() : 0));
    Check(again.GetConditionalModifier() == d.GetConditionalModifier());
    Check(again.GetInstructionModifier() == d.GetInstructionModifier());
    Check(again.GetFlagRegisterNumber() == d.GetFlagRegisterNumber());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const unsigned int families[] = {3, 4, 6, 7};
    // Volatile keeps the compiler from discarding the sums, and with them getter calls whose
    // results are otherwise unused.
    volatile uint64_t sink = 0;
    for (unsigned int family : families)
    {
        const PLATFORM platform = {10, 7, family};
        CGen4EUInstructionDecoder* d = nullptr;
        CGen4EUInstructionDecoder* again = nullptr;
        CGen4EUInstructionEncoder_Align1* e = nullptr;
        // A failed creation says nothing about the input, so it aborts loudly instead of passing
        // as a clean run.
        if (CGen4EUInstructionDecoder::Create(platform, d) != 1 ||
            CGen4EUInstructionDecoder::Create(platform, again) != 1 ||
            CGen4EUInstructionEncoder_Align1::Create(platform, e) != 1)
        {
            std::abort();
        }
        size_t offset = 0;
        // The body runs at least once, so empty input still tests one all-zero image. With 40
        // bytes the offsets are 0, 16 and 32, and the last pass copies 8 bytes.
        do
        {
            // Declared inside the loop so that a short tail is followed by zeros, not by bytes of
            // the previous image.
            SEUInstruction image = {};
            const size_t n = size - offset < sizeof(image) ? size - offset : sizeof(image);
            // The data pointer may be null for empty input, and memcpy must not get a null pointer
            // even for zero bytes.
            if (n != 0)
            {
                std::memcpy(&image, data + offset, n);
            }
            // The image lives for this pass only, so everything that reads through the decoder
            // stays inside the loop body.
            d->SetInstruction(&image);
            sink = sink + DecodeAll(*d);
            CheckHeaderRoundTrip(*d, *e, *again);
            offset += n;
        } while (offset < size);
        CGen4EUInstructionDecoder::Delete(d);
        CGen4EUInstructionDecoder::Delete(again);
        CGen4EUInstructionEncoder::Delete(e);
    }
    return 0;
}
