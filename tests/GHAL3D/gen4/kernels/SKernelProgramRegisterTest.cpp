// Tests of the hand-built kernels' operands and option word: moving an operand onto a vertex
// element, the element-type policy, the immediate source and the option bits as they land in
// an instruction image.
#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/kernels/CKLHandleFlags.h"
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
// An Align1 encoder of the family, owned for the test.
struct Encoder
{
    // Owned by this struct and deleted with it, so an Encoder has to stay where it was made: a
    // copy would delete the same encoder a second time.
    CGen4EUInstructionEncoder_Align1* encoder = nullptr;
    explicit Encoder(unsigned int family = 7)
    {
        CGen4EUInstructionEncoder_Align1::Create(gfxtest::KernelFamily(family), encoder);
        // The tests expect fields they never wrote to read 0, and compare one Encoder's image with
        // another's byte for byte, so each must start from the same initialised instruction.
        encoder->Init();
    }
    ~Encoder() { CGen4EUInstructionEncoder_Align1::Delete(encoder); }
    // What the functions under test write through this reference shows in Image() at once, because
    // Image() refers to the same encoder's current instruction and is not a snapshot.
    CGen4EUInstructionEncoder_Align1& operator*() { return *encoder; }
    const SEUInstruction& Image() const { return *encoder->GetInstructionPointer(); }
};
} // namespace

TEST(SKernelProgramRegister, InitialValuesAndComparison)
{
    // The three members are the register file, the register number and the sub-register, in that
    // order; the addition test below shows how each behaves.
    EXPECT_EQ(g_cInitGRFKernelProgramRegister, (SKernelProgramRegister{1, 0, 0}));
    EXPECT_EQ(g_cInitMRFKernelProgramRegister, (SKernelProgramRegister{2, 0, 0}));
    EXPECT_NE(g_cInitGRFKernelProgramRegister, g_cInitMRFKernelProgramRegister);
    EXPECT_NE((SKernelProgramRegister{1, 4, 0}), (SKernelProgramRegister{1, 4, 1}));
    // File 0 and number 16 are both needed, and a sub-register of 3 does not spoil the match. The
    // two calls after it each change one of them, the file to 1 or the number to 32, and must
    // fail.
    EXPECT_TRUE(IsAddressRegister(SKernelProgramRegister{0, 16, 3}));
    EXPECT_FALSE(IsAddressRegister(SKernelProgramRegister{1, 16, 0}));
    EXPECT_FALSE(IsAddressRegister(SKernelProgramRegister{0, 32, 0}));
}

TEST(SKernelProgramRegister, AddingAnElementOffsetReplacesTheSubRegister)
{
    // The register numbers add, 20 + 2 = 22, while the sub-register is taken from the offset: 5,
    // not 3 + 5 = 8.
    SKernelProgramRegister reg = {EU_REGISTER_FILE_GRF, 20, 3};
    SKernelProgramRegister& result = (reg += SVertexElementOffset{2, 5});
    EXPECT_EQ(&result, &reg);
    EXPECT_EQ(reg, (SKernelProgramRegister{EU_REGISTER_FILE_GRF, 22, 5}));

    // The file is kept, and an offset of 0 registers still replaces the element.
    SKernelProgramRegister message = {EU_REGISTER_FILE_MRF, 4, 7};
    message += SVertexElementOffset{0, 1};
    EXPECT_EQ(message, (SKernelProgramRegister{EU_REGISTER_FILE_MRF, 4, 1}));
}

TEST(SKernelProgramRegister, PolicyGivesTheDataTypeOfEachElementType)
{
    // Checked while compiling, so a changed code breaks the build before any test runs. The same
    // codes come back below as the register-type field of an immediate source.
    static_assert(Policy<unsigned int>::RegisterType() == 0, "unsigned dword");
    static_assert(Policy<int>::RegisterType() == 1, "signed dword");
    static_assert(Policy<unsigned short>::RegisterType() == 2, "unsigned word");
    static_assert(Policy<float>::RegisterType() == 7, "float");
}

TEST(CKLSetSrcImmediate, WritesTheImmediateAndTypesTheChosenSource)
{
    {
        Encoder e;
        CKLSetSrcImmediate<unsigned short>(*e, 1, static_cast<unsigned short>(0xABCD));
        EXPECT_EQ(e.Image().DW[3], 0x0000ABCDu) << "zero-extended, not replicated";
        // File 3 marks the source as an immediate, and type 2 is the unsigned-word code Policy
        // gives for this template argument.
        EXPECT_EQ(e.Image().Get(EU_FIELD_SRC1_REGISTER_FILE), 3u);
        EXPECT_EQ(e.Image().Get(EU_FIELD_SRC1_REGISTER_TYPE), 2u);
        EXPECT_EQ(e.Image().Get(EU_FIELD_SRC0_REGISTER_FILE), 0u) << "source 0 untouched";
    }
    {
        Encoder e;
        CKLSetSrcImmediate<float>(*e, 0, 1.0f);
        // The float goes in as its bit pattern; a conversion to an integer would have left 1 here.
        EXPECT_EQ(e.Image().DW[3], 0x3F800000u);
        EXPECT_EQ(e.Image().Get(EU_FIELD_SRC0_REGISTER_FILE), 3u);
        EXPECT_EQ(e.Image().Get(EU_FIELD_SRC0_REGISTER_TYPE), 7u);
    }
    {
        Encoder e;
        CKLSetSrcImmediate<int>(*e, 1, -2);
        EXPECT_EQ(e.Image().DW[3], 0xFFFFFFFEu);
        EXPECT_EQ(e.Image().Get(EU_FIELD_SRC1_REGISTER_TYPE), 1u);
        // Both sources share the one immediate dword, so this second call on the same encoder
        // overwrites the -2 stored for source 1.
        CKLSetSrcImmediate<unsigned int>(*e, 0, 0x80000001u);
        EXPECT_EQ(e.Image().DW[3], 0x80000001u);
        EXPECT_EQ(e.Image().Get(EU_FIELD_SRC0_REGISTER_TYPE), 0u);
    }
    {
        // Any other source index writes the immediate field and nothing else.
        Encoder e;
        // Copied by value, since Image() refers to the instruction that the next call changes.
        SEUInstruction before = e.Image();
        CKLSetSrcImmediate<unsigned short>(*e, 2, static_cast<unsigned short>(0xABCD));
        SEUInstruction after = e.Image();
        EXPECT_EQ(after.DW[3], 0x0000ABCDu);
        // The one dword meant to differ is made equal first, so the comparison covers the rest of
        // the instruction.
        before.DW[3] = after.DW[3];
        EXPECT_EQ(std::memcmp(&before, &after, sizeof(after)), 0);
    }
}

TEST(CKLHandleFlags, AppliesEachOptionBit)
{
    struct Case
    {
        // The flags passed in; the remaining members are the fields expected afterwards. As the
        // rows show, predicate is 1 for the plain form and 6 for ANY4H, and 0 means no
        // predication.
        unsigned int flags;
        unsigned int predicate;
        bool inverse;
        unsigned int flag;
        bool abs0, abs1, neg0, neg1;
    };
    // The rows that combine predicate bits fix their precedence: plain with ANY4H gives 1, not 6,
    // and an inverse gives 1 with the inverse bit set, whether it comes alone or with ANY4H.
    const Case cases[] = {
        {0, 0, false, 0, false, false, false, false},
        {CKL_SRC0_ABSOLUTE, 0, false, 0, true, false, false, false},
        {CKL_SRC1_ABSOLUTE, 0, false, 0, false, true, false, false},
        {CKL_SRC0_NEGATE, 0, false, 0, false, false, true, false},
        {CKL_SRC1_NEGATE, 0, false, 0, false, false, false, true},
        {CKL_FLAG_SUBREGISTER_1, 0, false, 1, false, false, false, false}, // no predicate
        {CKL_PREDICATE, 1, false, 0, false, false, false, false},
        {CKL_PREDICATE_ANY4H, 6, false, 0, false, false, false, false},
        {CKL_PREDICATE | CKL_PREDICATE_ANY4H, 1, false, 0, false, false, false, false},
        {CKL_PREDICATE_ANY4H | CKL_PREDICATE_INVERSE, 1, true, 0, false, false, false, false},
        {CKL_PREDICATE_INVERSE, 1, true, 0, false, false, false, false},
        {CKL_PREDICATE | CKL_FLAG_SUBREGISTER_1 | CKL_SRC0_NEGATE | CKL_SRC1_ABSOLUTE, 1, false, 1,
         false, true, true, false},
        // Bits without a meaning here, the conditional-modifier bit among them, do nothing.
        {CKL_CONDITIONAL_MODIFIER | 0x0E0 | 0x800 | 0x8000, 0, false, 0, false, false, false,
         false},
    };
    for (const Case& c : cases)
    {
        // A new encoder for each row: the function does not clear bits, so a reused one would
        // carry the modifiers of earlier rows into later ones.
        Encoder e;
        CKLHandleFlags(*e, c.flags);
        const SEUInstruction& i = e.Image();
        EXPECT_EQ(i.Get(EU_FIELD_PREDICATE_CONTROL), c.predicate) << std::hex << c.flags;
        EXPECT_EQ(i.Get(EU_FIELD_PREDICATE_INVERSE) != 0, c.inverse) << std::hex << c.flags;
        EXPECT_EQ(i.Get(EU_FIELD_FLAG_SUBREGISTER), c.flag) << std::hex << c.flags;
        EXPECT_EQ(i.Get(EU_FIELD_SRC_ABSOLUTE) != 0, c.abs0) << std::hex << c.flags;
        EXPECT_EQ(i.Get(EUSourceField(EU_FIELD_SRC_ABSOLUTE, 1)) != 0, c.abs1) << c.flags;
        EXPECT_EQ(i.Get(EU_FIELD_SRC_NEGATE) != 0, c.neg0) << std::hex << c.flags;
        EXPECT_EQ(i.Get(EUSourceField(EU_FIELD_SRC_NEGATE, 1)) != 0, c.neg1) << c.flags;
        // For the row of bits without a meaning, the whole image is compared with a fresh one,
        // which also catches a write to a field not checked above.
        if (c.flags == (CKL_CONDITIONAL_MODIFIER | 0x0E0 | 0x800 | 0x8000))
        {
            Encoder untouched;
            EXPECT_EQ(std::memcmp(&i, &untouched.Image(), sizeof(i)), 0);
        }
    }
}

TEST(CKLHandleFlags, OnlySetsBitsAndKeepsAnInverseItDoesNotOwn)
{
    // The fields are set through the encoder first, so that a call which cleared one of them would
    // show.
    Encoder e;
    (*e).SetSrcNegate(0, true);
    (*e).SetSrcAbsolute(1, true);
    (*e).SetFlagRegisterNumber(1);
    (*e).SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_ALL8H);
    (*e).SetPredicateInverse(true);
    CKLHandleFlags(*e, 0);
    EXPECT_EQ(e.Image().Get(EU_FIELD_SRC_NEGATE), 1u);
    EXPECT_EQ(e.Image().Get(EUSourceField(EU_FIELD_SRC_ABSOLUTE, 1)), 1u);
    EXPECT_EQ(e.Image().Get(EU_FIELD_FLAG_SUBREGISTER), 1u);
    // 9 is the ALL8H control set above: without a predicate flag the old control stays.
    EXPECT_EQ(e.Image().Get(EU_FIELD_PREDICATE_CONTROL), 9u);

    // A predicate replaces the control bits and leaves the inverse bit as it was.
    CKLHandleFlags(*e, CKL_PREDICATE_ANY4H);
    EXPECT_EQ(e.Image().Get(EU_FIELD_PREDICATE_CONTROL), 6u);
    // Leaving out CKL_PREDICATE_INVERSE does not clear the bit, so code that reuses an instruction
    // has to reset it itself.
    EXPECT_EQ(e.Image().Get(EU_FIELD_PREDICATE_INVERSE), 1u);
}
