// Tests of the kernel listing: native and compacted instructions with their byte offsets, a
// compacted instruction through an un-compactor and without one, trailing partial
// instructions of every length, unaligned and empty input, the decoder left behind, and the
// factory form under allocation failure.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

// mov (8) r2.0<1>:f r3.0<8;8,1>:f, as a native image.
SEUInstruction NativeMov()
{
    SEUInstruction image = {};
    image.Set(EU_FIELD_OPCODE, EU_OPCODE_MOV);
    image.Set(EU_FIELD_EXECUTION_SIZE, 3);
    image.Set(EU_FIELD_DST_REGISTER_FILE, 1);
    image.Set(EU_FIELD_DST_REGISTER_TYPE, 7);
    image.Set(EU_FIELD_DST_REGISTER_NUMBER, 2);
    image.Set(EU_FIELD_DST_HORIZONTAL_STRIDE, 1);
    image.Set(EU_FIELD_SRC0_REGISTER_FILE, 1);
    image.Set(EU_FIELD_SRC0_REGISTER_TYPE, 7);
    image.Set(EU_FIELD_SRC_REGISTER_NUMBER, 3);
    image.Set(EU_FIELD_SRC_VERTICAL_STRIDE, 4);
    image.Set(EU_FIELD_SRC_WIDTH, 3);
    image.Set(EU_FIELD_SRC_HORIZONTAL_STRIDE, 1);
    return image;
}

SEUInstruction NativeNop()
{
    SEUInstruction image = {};
    image.Set(EU_FIELD_OPCODE, EU_OPCODE_NOP);
    return image;
}

const char kMovLine[] = "      mov       (8) r2.0<1>:f   r3.0<8;8,1>:f   { Align1 }\n";
const char kNopLine[] = "      nop { Align1 }\n";

// Expands compacted movs (into NativeMov) and refuses everything else; records what it saw.
class FakeUncompactor : public CEUInstructionUncompactor
{
public:
    bool UnCompact(const SEUInstruction& compacted, SEUInstruction& native) const override
    {
        seen.push_back(compacted);
        if (compacted.Get(EU_FIELD_OPCODE) != EU_OPCODE_MOV)
        {
            return false;
        }
        native = NativeMov();
        return true;
    }
    mutable std::vector<SEUInstruction> seen;
};

void Put(std::vector<uint8_t>& kernel, const void* bytes, size_t size)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    kernel.insert(kernel.end(), b, b + size);
}

void PutNative(std::vector<uint8_t>& kernel, const SEUInstruction& image)
{
    Put(kernel, &image, sizeof(image));
}

// A compacted instruction: the opcode, the compaction bit and a register byte.
void PutCompacted(std::vector<uint8_t>& kernel, uint32_t opcode, uint32_t high)
{
    const uint32_t dwords[2] = {opcode | 0x20000000u, high};
    Put(kernel, dwords, sizeof(dwords));
}

struct Listing
{
    std::string text;
    size_t listed;
};

Listing List(const std::vector<uint8_t>& kernel, const CEUInstructionUncompactor* uncompactor,
             unsigned int family = 7, size_t shift = 0)
{
    // The bytes are placed at an offset into a larger buffer, to try unaligned starts.
    std::vector<uint8_t> buffer(kernel.size() + shift + 1);
    if (!kernel.empty())
    {
        std::memcpy(buffer.data() + shift, kernel.data(), kernel.size());
    }
    CGen4EUInstructionDecoder* decoder = nullptr;
    EXPECT_EQ(CGen4EUInstructionDecoder::Create(Family(family), decoder), 1u);
    tSTD::CString<CAllocator> text;
    const size_t listed = CGen4EUKernelDisassembler::Disassemble(*decoder, buffer.data() + shift,
                                                                 kernel.size(), text, uncompactor);
    // The decoder does not keep a pointer into the listing's copies.
    EXPECT_EQ(decoder->GetOpCode(), 0u);
    EXPECT_EQ(decoder->GetSrcImmediate(), 0u);
    CGen4EUInstructionDecoder::Delete(decoder);
    const char* t = text;
    return Listing{t != nullptr ? t : "", listed};
}

std::vector<uint8_t> MixedKernel()
{
    std::vector<uint8_t> kernel;
    PutNative(kernel, NativeMov());
    PutCompacted(kernel, EU_OPCODE_MOV, 0x04030201);
    PutCompacted(kernel, EU_OPCODE_ADD, 0x0A0B0C0D);
    PutNative(kernel, NativeNop());
    return kernel;
}

TEST(CGen4EUKernelDisassemblerTest, CompactedInstructionsWithoutAnUncompactor)
{
    const Listing listing = List(MixedKernel(), nullptr);
    EXPECT_EQ(listing.text, std::string("0x0000: ") + kMovLine +
                                "0x0010: *** COMPACTED INSTRUCTION, 0x20000001 0x04030201\n"
                                "0x0018: *** COMPACTED INSTRUCTION, 0x20000040 0x0A0B0C0D\n"
                                "0x0020: " +
                                kNopLine);
    EXPECT_EQ(listing.listed, 48u);
}

// An expanded instruction is printed from its native form with the compaction bit kept, so its
// options say so; one the un-compactor refuses is listed by its dwords. The un-compactor sees
// the 8 bytes followed by 8 zero bytes.
TEST(CGen4EUKernelDisassemblerTest, CompactedInstructionsThroughAnUncompactor)
{
    FakeUncompactor uncompactor;
    const Listing listing = List(MixedKernel(), &uncompactor);
    EXPECT_EQ(listing.text,
              std::string("0x0000: ") + kMovLine +
                  "0x0010:       mov       (8) r2.0<1>:f   r3.0<8;8,1>:f   { Align1, Compacted }\n"
                  "0x0018: *** COMPACTED INSTRUCTION, 0x20000040 0x0A0B0C0D\n"
                  "0x0020: " +
                  kNopLine);
    ASSERT_EQ(uncompactor.seen.size(), 2u);
    EXPECT_EQ(uncompactor.seen[0].DW[0], 0x20000001u);
    EXPECT_EQ(uncompactor.seen[0].DW[1], 0x04030201u);
    EXPECT_EQ(uncompactor.seen[0].DW[2], 0u);
    EXPECT_EQ(uncompactor.seen[0].DW[3], 0u);
}

// Every length of tail is a partial instruction: below 4 bytes the form is unknown, and a
// first dword with the compaction bit asks for 8 bytes, one without it for 16.
TEST(CGen4EUKernelDisassemblerTest, TrailingPartialInstructions)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> tail;
        const char* line;
    } cases[] = {
        {"one byte", {0x01}, "*** PARTIAL INSTRUCTION, 1 bytes: 01\n"},
        {"three bytes", {0x01, 0x02, 0x03}, "*** PARTIAL INSTRUCTION, 3 bytes: 01 02 03\n"},
        {"native, 4 bytes",
         {0x01, 0x00, 0x00, 0x00},
         "*** PARTIAL INSTRUCTION, 4 bytes: 01 00 00 00\n"},
        {"native, 15 bytes",
         {0x7E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF},
         "*** PARTIAL INSTRUCTION, 15 bytes: 7E 00 00 00 00 00 00 00 00 00 00 00 00 00 FF\n"},
        {"compacted, 7 bytes",
         {0x01, 0x00, 0x00, 0x20, 0xAA, 0xBB, 0xCC},
         "*** PARTIAL INSTRUCTION, 7 bytes: 01 00 00 20 AA BB CC\n"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> kernel;
        PutNative(kernel, NativeNop());
        PutCompacted(kernel, EU_OPCODE_MOV, 0);
        kernel.insert(kernel.end(), c.tail.begin(), c.tail.end());
        const Listing listing = List(kernel, nullptr);
        EXPECT_EQ(listing.text, std::string("0x0000: ") + kNopLine +
                                    "0x0010: *** COMPACTED INSTRUCTION, 0x20000001 0x00000000\n"
                                    "0x0018: " +
                                    c.line)
            << c.name;
        EXPECT_EQ(listing.listed, 24u) << c.name;
    }
}

TEST(CGen4EUKernelDisassemblerTest, EmptyAndNullKernels)
{
    EXPECT_EQ(List({}, nullptr).text, "");
    CGen4EUInstructionDecoder* decoder = nullptr;
    ASSERT_EQ(CGen4EUInstructionDecoder::Create(Family(6), decoder), 1u);
    tSTD::CString<CAllocator> text;
    EXPECT_EQ(CGen4EUKernelDisassembler::Disassemble(*decoder, nullptr, 64, text), 0u);
    EXPECT_EQ(static_cast<const char*>(text), nullptr);
    CGen4EUInstructionDecoder::Delete(decoder);
}

// Offsets past 0xFFFF widen the field; every start alignment reads the same bytes.
TEST(CGen4EUKernelDisassemblerTest, LongKernelsAndUnalignedStarts)
{
    std::vector<uint8_t> kernel;
    for (unsigned int n = 0; n < 4097; ++n)
    {
        PutNative(kernel, NativeNop());
    }
    const Listing listing = List(kernel, nullptr, 7, 3);
    EXPECT_EQ(listing.listed, kernel.size());
    const std::string last = std::string("0x10000: ") + kNopLine;
    ASSERT_GE(listing.text.size(), last.size());
    EXPECT_EQ(listing.text.substr(listing.text.size() - last.size()), last);
    for (size_t shift = 1; shift < 4; ++shift)
    {
        EXPECT_EQ(List(MixedKernel(), nullptr, 6, shift).text, List(MixedKernel(), nullptr).text);
    }
}

TEST(CGen4EUKernelDisassemblerTest, InstructionSize)
{
    const uint8_t native[16] = {0x01};
    const uint8_t compacted[8] = {0x01, 0x00, 0x00, 0x20};
    EXPECT_EQ(CGen4EUKernelDisassembler::InstructionSize(native, 16), 16u);
    EXPECT_EQ(CGen4EUKernelDisassembler::InstructionSize(native, 15), 0u);
    EXPECT_EQ(CGen4EUKernelDisassembler::InstructionSize(compacted, 8), 8u);
    EXPECT_EQ(CGen4EUKernelDisassembler::InstructionSize(compacted, 7), 0u);
    EXPECT_EQ(CGen4EUKernelDisassembler::InstructionSize(compacted, 3), 0u);
    EXPECT_EQ(CGen4EUKernelDisassembler::InstructionSize(nullptr, 16), 0u);
}

// The factory form makes its own decoder: the family's send text, 10 for an unsupported
// family, 8 when the decoder cannot be made, and no leak whichever allocation fails.
TEST(CGen4EUKernelDisassemblerTest, WithADecoderOfThePlatform)
{
    SEUInstruction send = {};
    send.Set(EU_FIELD_OPCODE, EU_OPCODE_SEND);
    send.Set(EU_FIELD_SRC1_REGISTER_FILE, 3);
    send.Set(EU_FIELD_IMMEDIATE, 0x82000000);
    std::vector<uint8_t> kernel;
    PutNative(kernel, send);

    tSTD::CString<CAllocator> seven;
    ASSERT_EQ(
        CGen4EUKernelDisassembler::Disassemble(Family(7), kernel.data(), kernel.size(), seven), 1u);
    EXPECT_STREQ(seven,
                 "0x0000:      send       (1) null.0<0>:ud m0 null 0x20 0x02000000 { Align1 }\n");
    tSTD::CString<CAllocator> six;
    ASSERT_EQ(CGen4EUKernelDisassembler::Disassemble(Family(6), kernel.data(), kernel.size(), six),
              1u);
    EXPECT_STREQ(six, "0x0000:      send       (1) null.0<0>:ud m0 null 0x82000000 { Align1 }\n");

    tSTD::CString<CAllocator> none;
    EXPECT_EQ(CGen4EUKernelDisassembler::Disassemble(Family(5), kernel.data(), kernel.size(), none),
              10u);
    EXPECT_EQ(static_cast<const char*>(none), nullptr);

    const std::vector<uint8_t> mixed = MixedKernel();
    const std::string full = List(mixed, nullptr).text;
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            tSTD::CString<CAllocator> text;
            p.Arm();
            const RETVAL result =
                CGen4EUKernelDisassembler::Disassemble(Family(7), mixed.data(), mixed.size(), text);
            const bool failed = p.Disarm();
            const char* t = text;
            const std::string listed = t != nullptr ? t : "";
            if (result == 8)
            {
                EXPECT_TRUE(failed);
                EXPECT_EQ(listed, "");
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(failed, listed != full);
                EXPECT_LE(listed.size(), full.size());
            }
        });
}
} // namespace
