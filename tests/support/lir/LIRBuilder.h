// LIRBuilder.h: builds LIR instructions and instruction lists for tests from short
// descriptions, one line or two per instruction:
//
//   lirtest::LIRList list;
//   list.Add(Ins(7, 8).Dst(R(10).Mask("xy")).FlagSrc(F(1)).Src(R(4, 2).Swizzle("y")).Imm(1.0f));
//   list.Add(Ins(kind, opcode, 16).Dst(R(20, 2)).Src(R(4, 2)));
//   EXPECT_EQ(list.Dump(), "op7 (8) r10.xy <- f1, r[4,5].yyyy, #0x3F800000\n" ...);
//
// A description names the kind, the opcode and the execution size, then the operands in
// order: destinations (Dst, FlagDst), sources (Src, FlagSrc), immediates (Imm), predicate
// sources (PredSrc, PredFlagSrc, their masks being the use masks), and the instruction's
// flag byte and marks. The kind decides the class:
//   - a kind with an instruction family in the family table (LIRFamilies.h) is created by
//     that family's maker with the opcode and execution size, so the class decides the
//     operand shape and the description must match it (a mismatch fails the test);
//   - any other kind, and every description marked Generic(), becomes a CTestInstruction
//     whose shape is taken from the description; one given Answers() a CAnsweringInstruction
//     of that shape.
// The builder then writes every register, mask, swizzle, replicate mark, immediate and flag
// through the base class's accessors and adds the predicate sources, so the same filling
// serves every family.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "support/lir/LIRTestInstruction.h"

namespace lirtest
{
// The platform the builder creates instructions for unless told otherwise (family 7).
PLATFORM DefaultPlatform();

// Channel letters to a mask or swizzle: "xy" -> 0x3; "yyyy" -> 0x55; a shorter swizzle
// repeats its last letter ("y" is "yyyy", "xy" is "xyyy"); "_" is the empty mask.
uint32_t MaskOf(const char* channels);
uint32_t SwizzleOf(const char* channels);

// One operand: its raw registers (consecutive from the first unless listed), and the masks,
// swizzle and replicate mark that go with it.
struct Reg
{
    std::vector<unsigned int> registers;
    uint32_t mask = 0x0F;     // destination write mask, or predicate use mask
    uint32_t liveness = 0x0F; // destination liveness mask
    uint32_t swizzle = 0xE4;  // source swizzle
    bool scalar = false;      // replicated scalar source
    bool vector = false;      // replicated vector source
    unsigned int component = 0;

    Reg& Mask(const char* channels);
    Reg& Mask(uint32_t m);
    Reg& Live(const char* channels);
    Reg& Live(uint32_t m);
    Reg& Swizzle(const char* channels);
    Reg& Swizzle(uint32_t s);
    // One channel of the register replicated to all of them (the operand shrinks to one
    // register), or the register replicated as a vector.
    Reg& Scalar(unsigned int c);
    Reg& Vector(unsigned int c);
    // The source component alone, no replicate mark (the vector component a scattered
    // constant load reads, the lanes a channel-serial source starts further on).
    Reg& Component(unsigned int c);
};

// size consecutive registers from first; R({10, 37}) for registers that are not.
Reg R(unsigned int first, unsigned int size = 1);
Reg R(std::initializer_list<unsigned int> registers);
// A flag register (size 1 always).
Reg F(unsigned int flag);
// An empty operand (size 0): it keeps its place but names no register.
Reg Empty();

// A description of one instruction.
struct Ins
{
    GHAL3D::GEN4_LIR_INSTRUCTION_TYPE kind;
    unsigned int opcode;
    unsigned int executionSize;
    const char* name = nullptr; // for the dump of a test instruction
    bool generic = false;
    std::vector<Reg> flagDestinations, regDestinations, flagSources, regSources;
    std::vector<Reg> predicateFlagSources, predicateRegSources;
    std::vector<uint32_t> immediates;
    uint8_t flags = 0;
    bool dead = false;
    bool mrfDestination = false;
    unsigned int mrfRegisters[2] = {0, 0};
    // A send's message-register need and first unit (0: the class's own, and not placed).
    unsigned int mrfSources = 0;
    unsigned int mrfFirst = 0;
    // Creation arguments beyond the opcode and execution size, for the families that take
    // them: a function instruction's label (the shader function it names) and a phi's virtual
    // register.
    unsigned int label = 0;
    unsigned int phiRegister = 0;
    // Kind questions the instruction answers itself (CAnsweringInstruction's bits); when not
    // 0 the description becomes an answering test instruction of its shape.
    unsigned int answers = 0;
    // What the instruction families set beyond the base operands (each family takes what it
    // has): source modifiers (bit i for register source i), destination saturate (bit d),
    // predicate inverse, the comparison, the resource index (a data movement's constant
    // buffer), a dual constant load's pixel form, and the size a family's Create takes when
    // it cannot be read off the operands (0: read it off).
    unsigned int negate = 0;
    unsigned int absolute = 0;
    unsigned int saturate = 0;
    bool inverse = false;
    unsigned int comparison = 0;
    unsigned int resource = 0;
    bool pixel = false;
    unsigned int size = 0;

    // A test instruction of the test kind.
    Ins(unsigned int op, unsigned int execution) : Ins(kTestKind, op, execution) {}
    Ins(GHAL3D::GEN4_LIR_INSTRUCTION_TYPE k, unsigned int op, unsigned int execution)
        : kind(k), opcode(op), executionSize(execution)
    {
    }

    Ins& Dst(const Reg& r);
    Ins& FlagDst(const Reg& r);
    Ins& Src(const Reg& r);
    Ins& FlagSrc(const Reg& r);
    Ins& Imm(uint32_t value);
    Ins& Imm(int value);
    Ins& Imm(float value);
    // Predicate sources, added after creation as the dataflow adds them; the operand's mask
    // is the use mask.
    Ins& PredSrc(const Reg& r);
    Ins& PredFlagSrc(const Reg& r);
    Ins& Flags(uint8_t byte);
    Ins& NoMask();
    Ins& NoCMask();
    Ins& SecondHalf();
    Ins& PartialPrecision();
    Ins& Dead();
    // Every raw destination in message registers, the first at m0 (and the second at m1).
    Ins& MrfDst(unsigned int m0, unsigned int m1 = 0);
    // A send of n message-register units (a test instruction's need, or another than the
    // class's), already placed at unit `first` when that is not 0.
    Ins& MrfSrc(unsigned int n, unsigned int first = 0);
    Ins& Label(unsigned int function);
    Ins& PhiOf(unsigned int virtualRegister);
    // A name for the dump of a test instruction ("op<opcode>" otherwise).
    Ins& Name(const char* text);
    // A test instruction of this kind even when the kind has a family.
    Ins& Generic();
    // An answering test instruction (LIRAnsweringInstruction.h) answering these questions.
    Ins& Answers(unsigned int bits);
    // The family settings above.
    Ins& Neg(unsigned int source);
    Ins& Abs(unsigned int source);
    Ins& Sat(unsigned int destination = 0);
    Ins& Inverse();
    Ins& Compare(unsigned int shaderComparison);
    Ins& Resource(unsigned int index);
    Ins& Pixel();
    Ins& Size(unsigned int registers);
};

// Creates the instruction of the description, holding one reference: 1, or the failing
// result of the creation (out null). A description that does not match the class's shape
// fails the test and gives 2.
GHAL3D::RETVAL Make(const Ins& description, GHAL3D::CGen4LIRInstruction*& out,
                    PLATFORM platform = DefaultPlatform());

// Writes the description's registers, masks, swizzles, marks, immediates and flags into an
// instruction of matching shape and adds its predicate sources; false (and a test failure)
// when the shapes differ.
bool Fill(const Ins& description, GHAL3D::CGen4LIRInstruction& instruction);

// The shape of a test instruction for the description.
STestShape ShapeOf(const Ins& description);

// Owns one reference to an instruction and drops it at the end of the scope.
template <class T> class Ref
{
public:
    explicit Ref(T* p = nullptr) : m_p(p) {}
    ~Ref() { GHAL3D::CGen4LIRInstruction::Delete(m_p); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    T*& out() { return m_p; }

private:
    T* m_p;
};

// An instruction made from the description, owned by the caller's scope (null, with a test
// failure, when it cannot be made).
Ref<GHAL3D::CGen4LIRInstruction> MakeOwned(const Ins& description,
                                           PLATFORM platform = DefaultPlatform());

// A CGen4LIRInstructionList built from descriptions; the list is deleted with the object.
class LIRList
{
public:
    explicit LIRList(PLATFORM platform = DefaultPlatform());
    LIRList(std::initializer_list<Ins> descriptions, PLATFORM platform = DefaultPlatform());
    ~LIRList();
    LIRList(const LIRList&) = delete;
    LIRList& operator=(const LIRList&) = delete;

    // Makes the instruction and appends it; the instruction, or null with a test failure.
    GHAL3D::CGen4LIRInstruction* Add(const Ins& description);

    GHAL3D::CGen4LIRInstructionList* get() const { return m_pList; }
    GHAL3D::CGen4LIRInstructionList& operator*() const { return *m_pList; }
    GHAL3D::CGen4LIRInstruction* operator[](unsigned int i) const;
    unsigned int size() const;
    // The dump of the list (LIRDump.h).
    std::string Dump() const;
    // The dump of each instruction, in order, one an element.
    std::vector<std::string> Lines() const;

private:
    PLATFORM m_Platform;
    GHAL3D::CGen4LIRInstructionList* m_pList = nullptr;
};
} // namespace lirtest
