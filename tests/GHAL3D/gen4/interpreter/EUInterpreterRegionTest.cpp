// Tests of the interpreter's operand addressing on hand-made images: Align1 regions (scalar,
// pairs, strides, byte and word regions), sub-register offsets and destination strides,
// register-indirect sources and destinations (one address register, and one per row), Align16
// swizzles, write masks, halves and indirect operands, compressed instructions (the MRF
// "Compr4" form included), second-half instructions, the execution mask with and without
// NoMask and NoCMask, and architecture-register operands.

#include <gtest/gtest.h>

#include "EUTestKernel.h"

using namespace G4HDL;
using namespace gfxtest;
using namespace gfxtest::eutest;

namespace
{
// r5 and r6 hold the dwords 0 to 15, r3 the floats 1 to 8.
void Counting(CEUInterpreter& eu)
{
    // Sixteen dwords fill two 32-byte registers, so the list runs on from r5 into r6. Each dword
    // equals its index, which lets an expected result be read as the list of elements the region
    // picked.
    eu.SetGRF<uint32_t>(5, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    eu.SetGRF<float>(3, 0, {1, 2, 3, 4, 5, 6, 7, 8});
}

// A row holds a name, a function that adds the instructions, one that fills the registers before
// the run and one that checks them afterwards. Registers a setup does not touch are expected to
// start at zero, and several checks depend on that.
const SKernelCase kRegionCases[] = {
    {"scalar region with a sub-register",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 8, R(2, UD), R(5, UD, 3).Region(0, 1, 0)); },
     Counting,
     [](const CEUInterpreter& eu) {
         // A <0;1,0> region never advances, so all eight channels read r5.3, whose value is 3.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 8), V<uint32_t>({3, 3, 3, 3, 3, 3, 3, 3}));
     }},
    {"pairs <1;2,0>",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 8, R(2, UD), R(5, UD).Region(1, 2, 0)); }, Counting,
     [](const CEUInterpreter& eu) {
         // Width 2 with horizontal stride 0 reads one element twice, and vertical stride 1 then
         // moves the next row on by a single element.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 8), V<uint32_t>({0, 0, 1, 1, 2, 2, 3, 3}));
     }},
    {"rows <8;4,2> across two registers",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 8, R(2, UD), R(5, UD).Region(8, 4, 2)); }, Counting,
     [](const CEUInterpreter& eu) {
         // Row 0 takes elements 0, 2, 4 and 6; row 1 starts eight elements on and takes 8, 10, 12
         // and 14, which lie in r6.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 8), V<uint32_t>({0, 2, 4, 6, 8, 10, 12, 14}));
     }},
    {"destination stride and sub-register",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 4, R(2, UD, 1).Stride(2), R(5, UD)); },
     [](CEUInterpreter& eu)
     {
         Counting(eu);
         // The nines show which elements the move leaves alone; with zeros, a skipped element
         // would look the same as one that received r5.0.
         eu.SetGRF<uint32_t>(2, 0, {9, 9, 9, 9, 9, 9, 9, 9});
     },
     [](const CEUInterpreter& eu) {
         // Channel n goes to element 1 + 2n, that is 1, 3, 5 and 7.
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 8), V<uint32_t>({9, 0, 9, 1, 9, 2, 9, 3}));
     }},
    {"low bytes of sixteen words <32;16,2>",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 16, R(2, UB), R(7, UB).Region(32, 16, 2)); },
     [](CEUInterpreter& eu)
     {
         // Word n has n in its low byte and n + 1 in its high byte, so a region that began one
         // byte too far would give 1 to 16 instead of 0 to 15.
         eu.SetGRF<uint16_t>(7, 0,
                             {0x100, 0x201, 0x302, 0x403, 0x504, 0x605, 0x706, 0x807, 0x908, 0xA09,
                              0xB0A, 0xC0B, 0xD0C, 0xE0D, 0xF0E, 0x100F});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint8_t>(2, 0, 16),
                   V<uint8_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
     }},
    {"indirect source through a0.0",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 4, R(2, UD), Ind(0, 4, UD)); },
     [](CEUInterpreter& eu)
     {
         Counting(eu);
         // The address is in bytes: 5 * 32 + 8 = 168 is r5.2, and the operand's own offset of 4
         // bytes moves it to r5.3, where the expected values begin.
         eu.SetARF<uint16_t>(0x10, 0, {5 * 32 + 8}); // r5.2
     },
     [](const CEUInterpreter& eu) {
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({3, 4, 5, 6}));
     }},
    {"indirect destination through a0.1 with a negative offset",
     [](CTestKernel& k) { k.Op(EU_OPCODE_MOV, 1, Ind(1, -20, F), Imm(3.5f)); },
     [](CEUInterpreter& eu) { eu.SetARF<uint16_t>(0x10, 1, {3 * 32}); },
     [](const CEUInterpreter& eu) { EXPECT_EQ(eu.GRF<float>(2, 3), 3.5f); }},
    {"one address register per row (VxH)",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_MOV, 4, R(2, UD), Ind(0, 0, UD));
         // The three values are field codes, not counts: width code 1 stands for two elements, so
         // four channels make two rows, and vertical-stride code 15 takes the start of each row
         // from the next address register. They replace the region that Ind set up.
         k.Last().Set(EU_FIELD_SRC_VERTICAL_STRIDE, 15);
         k.Last().Set(EU_FIELD_SRC_WIDTH, 1);
         k.Last().Set(EU_FIELD_SRC_HORIZONTAL_STRIDE, 1);
     },
     [](CEUInterpreter& eu)
     {
         Counting(eu);
         // 6 * 32 + 16 is byte 16 of r6, its fifth dword, which holds 8 + 4 = 12. The second row
         // therefore reads 12 and 13.
         eu.SetARF<uint16_t>(0x10, 0, {5 * 32, 6 * 32 + 16}); // r5.0 and r6.4
     },
     [](const CEUInterpreter& eu) {
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 4), V<uint32_t>({0, 1, 12, 13}));
     }},
    {"Align16 swizzle and write mask",
     [](CTestKernel& k)
     {
         // Mask 0x5 writes x and z. The swizzle reverses the vector {1, 2, 3, 4}, so x receives w
         // = 4 and z receives y = 2, while y and w keep the -1 of the setup.
         k.Op16(EU_OPCODE_MOV, 4, R(2, F).Mask(0x5),
                R(3, F).Swz(EU_CHANNEL_W, EU_CHANNEL_Z, EU_CHANNEL_Y, EU_CHANNEL_X));
     },
     [](CEUInterpreter& eu)
     {
         Counting(eu);
         eu.SetGRF<float>(2, 0, {-1, -1, -1, -1});
     },
     [](const CEUInterpreter& eu) {
         EXPECT_EQ(eu.GRF<float>(2, 0, 4), V<float>({4, -1, 2, -1}));
     }},
    {"Align16 two vec4s with a broadcast",
     [](CTestKernel& k)
     {
         // The swizzle works inside each vec4 and not across the register: channels 0-3 add r3.0 =
         // 1, channels 4-7 add r3.4 = 5.
         k.Op16(EU_OPCODE_ADD, 8, R(2, F),
                R(3, F).Swz(EU_CHANNEL_X, EU_CHANNEL_X, EU_CHANNEL_X, EU_CHANNEL_X), R(4, F));
     },
     [](CEUInterpreter& eu)
     {
         Counting(eu);
         eu.SetGRF<float>(4, 0, {10, 20, 30, 40, 50, 60, 70, 80});
     },
     [](const CEUInterpreter& eu) {
         EXPECT_EQ(eu.GRF<float>(2, 0, 8), V<float>({11, 21, 31, 41, 55, 65, 75, 85}));
     }},
    {"Align16 upper halves",
     [](CTestKernel& k) { k.Op16(EU_OPCODE_MOV, 4, R(2, F, 4), R(3, F, 4)); }, Counting,
     [](const CEUInterpreter& eu) {
         // Sub-register 4 is the second vec4 of the register for source and destination alike, so
         // the first four floats of r2 stay at zero.
         EXPECT_EQ(eu.GRF<float>(2, 0, 8), V<float>({0, 0, 0, 0, 5, 6, 7, 8}));
     }},
    {"Align16 indirect operands",
     [](CTestKernel& k) { k.Op16(EU_OPCODE_MOV, 4, Ind(0, 16, F), Ind(1, -16, F)); },
     [](CEUInterpreter& eu)
     {
         Counting(eu);
         // With the operands' offsets added, the destination is 224 + 16 = r7.4 and the source 128
         // - 16 = 112 = r3.4. The negative offset steps back over a register boundary.
         eu.SetARF<uint16_t>(0x10, 0, {7 * 32, 3 * 32 + 32}); // r7 and r4
     },
     [](const CEUInterpreter& eu) {
         EXPECT_EQ(eu.GRF<float>(7, 0, 8), V<float>({0, 0, 0, 0, 5, 6, 7, 8}));
     }},
    {"compressed: the second half one register on, a scalar shared",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_MOV, 16, R(8, UD), R(5, UD))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
         // The scalar must not move on with the second half. If it did, channels 8-15 would add
         // r6.1 = 9 instead of r5.1 = 1.
         k.Op(EU_OPCODE_ADD, 16, R(10, UD), R(5, UD), R(5, UD, 1).Region(0, 1, 0))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
     },
     Counting,
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint32_t>(8, 0, 16),
                   V<uint32_t>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
         EXPECT_EQ(eu.GRF<uint32_t>(10, 0, 16),
                   V<uint32_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
     }},
    {"compressed into the MRF with Compr4",
     [](CTestKernel& k)
     {
         // Bit 0x80 of the register number asks for Compr4: the second half goes four registers
         // on, to m6, and not to the next register, so m3 must stay zero.
         k.Op(EU_OPCODE_MOV, 16, M(0x80 | 2, UD), R(5, UD))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
     },
     Counting,
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.MRF<uint32_t>(2, 0, 8), V<uint32_t>({0, 1, 2, 3, 4, 5, 6, 7}));
         EXPECT_EQ(eu.MRF<uint32_t>(3, 0, 8), V<uint32_t>({0, 0, 0, 0, 0, 0, 0, 0}));
         EXPECT_EQ(eu.MRF<uint32_t>(6, 0, 8), V<uint32_t>({8, 9, 10, 11, 12, 13, 14, 15}));
     }},
    {"execution mask, NoMask and the second half",
     [](CTestKernel& k)
     {
         k.Op(EU_OPCODE_MOV, 8, R(2, UD), ImmUD(7));
         NoMask(k.Op(EU_OPCODE_MOV, 8, R(3, UD), ImmUD(7)));
         // The second half runs under bits 8-15 of the execution mask but still writes its
         // destination from element 0 on.
         k.Op(EU_OPCODE_MOV, 8, R(4, UD), ImmUD(7))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_SECHALF);
         // Both bytes of the dispatch mask are 0x0F, so r2 and r4 come out alike; this compare
         // tells the halves apart, because its flags must land in bits 8-11.
         k.Op(EU_OPCODE_CMP, 8, Null(UD), R(5, UD), ImmUD(10))
             .SetCompressionControl(EU_COMPRESSION_CONTROL_SECHALF);
         k.Last().Set(EU_FIELD_CONDITIONAL_MODIFIER, EU_CONDITIONAL_MODIFIER_L);
     },
     [](CEUInterpreter& eu)
     {
         Counting(eu);
         eu.SetDispatchMask(0x0F0F); // channels 0-3 and 8-11
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0, 8), V<uint32_t>({7, 7, 7, 7, 0, 0, 0, 0}));
         EXPECT_EQ(eu.GRF<uint32_t>(3, 0, 8), V<uint32_t>({7, 7, 7, 7, 7, 7, 7, 7}));
         EXPECT_EQ(eu.GRF<uint32_t>(4, 0, 8), V<uint32_t>({7, 7, 7, 7, 0, 0, 0, 0}));
         // Channels 8-11 compare r5.0-3 (all below 10); 12-15 do not run.
         EXPECT_EQ(eu.Flag(0), 0x0F00u);
     }},
    {"NoCMask ignores the continue mask",
     [](CTestKernel& k)
     {
         // The setup clears bit 0 of the continue mask (0xFFFE), which switches off channel 0, the
         // one channel this move has. r2 therefore stays 0, and the next move writes r3
         // regardless.
         k.Op(EU_OPCODE_MOV, 1, R(2, UD), ImmUD(1));
         k.Op(EU_OPCODE_MOV, 1, R(3, UD), ImmUD(1)).SetMaskControl(EU_MASK_CONTROL_NOCMASK);
     },
     [](CEUInterpreter& eu) { eu.SetARF<uint16_t>(0x40, 3, {0xFFFE}); },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint32_t>(2, 0), 0u);
         EXPECT_EQ(eu.GRF<uint32_t>(3, 0), 1u);
     }},
    {"architecture-register operands",
     [](CTestKernel& k)
     {
         NoMask(k.Op(EU_OPCODE_MOV, 1, R(2, UW), A(0x40, UW, 1)));       // imask
         NoMask(k.Op(EU_OPCODE_MOV, 1, A(0x10, UW, 2), A(0x70, UB, 6))); // a0.2 = sr0 byte 6
         // Has to come before the write of f0.1 below: here the dword still joins f0.1 = 0x0001
         // with f0.0 = 0xBEEF.
         NoMask(k.Op(EU_OPCODE_MOV, 1, R(3, UD), A(0x30, UD)));          // f0 as one dword
         NoMask(k.Op(EU_OPCODE_MOV, 1, A(0x30, UW, 1), ImmUD(0x1234)));  // f0.1
         NoMask(k.Op(EU_OPCODE_MOV, 1, R(4, UD), A(0x00, UD)));          // null reads 0
         NoMask(k.Op(EU_OPCODE_MOV, 1, A(0x21, UD), ImmUD(0xACC1)));     // acc1
     },
     [](CEUInterpreter& eu)
     {
         eu.SetARF<uint8_t>(0x70, 6, {44});
         eu.SetFlag(0, 0xBEEF);
         eu.SetFlag(1, 0x0001);
         // A non-zero start value, so that the 0 found in r4 afterwards must have been written by
         // the move from null.
         eu.SetGRF<uint32_t>(4, 0, {99});
     },
     [](const CEUInterpreter& eu)
     {
         EXPECT_EQ(eu.GRF<uint16_t>(2, 0), 0xFFFFu);
         EXPECT_EQ(eu.ARF<uint16_t>(0x10, 2), 44u);
         EXPECT_EQ(eu.GRF<uint32_t>(3, 0), 0x0001BEEFu);
         EXPECT_EQ(eu.Flag(1), 0x1234u);
         EXPECT_EQ(eu.GRF<uint32_t>(4, 0), 0u);
         // An accumulator takes 32 bytes, so acc1, register 0x21 in the instruction, is found from
         // dword 8 of register 0x20.
         EXPECT_EQ(eu.ARF<uint32_t>(0x20, 8), 0xACC1u) << "acc1 follows acc0";
     }},
};
} // namespace

TEST(EUInterpreterRegions, Addressing)
{
    // The first argument is the core family the cases are built for and run on.
    RunKernelCases(7, kRegionCases);
}
