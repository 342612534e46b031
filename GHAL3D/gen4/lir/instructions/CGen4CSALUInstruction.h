// CGen4CSALUInstruction.h: GHAL3D::CGen4CSALUInstruction (instruction kind 12; kind 14 for the
// arc-cosine and arc-tangent opcodes 18 and 19), the channel-serial ALU instruction of the pixel
// path, and its value-numbering key GHAL3D::SGen4CSALUValueNumberingHashKey. One value is one
// channel of every pixel of the dispatch: one register at eight channels, two at sixteen.
//
// The class holds the fields (opcode, predicated flag, predicate inverse, eight source
// negate and absolute marks, two destination saturate marks, the creating platform, the arity
// class), creation with the family check, the operand layouts of every opcode, the queries the
// passes ask, the arity and immediate-form answers, the SIMD-reduction answers and the
// reduction to eight channels, the key, and the Align1 conversion of every opcode (the
// math-box functions and the arc sequences in CGen4CSALUInstructionMath.cpp), and constant
// folding and its rewrites (CGen4CSALUInstructionFolding.cpp).
//
// Operand layouts (n registers per operand unless noted; P one flag source, the predicate,
// when predicated):
//   0 move of immediate 0                     P, 1 immediate, 1 destination
//   1-11, 13, 16, 17, 20-23 unary             P, 1 source, 1 destination
//   12, 14, 15 roundings                      P, 1 source (and the destination's previous
//                                             value when predicated), 1 dest., 1 flag dest.
//   18 arc cosine                             P, 1 source, 1 destination of 10, 1 flag dest.
//   19 arc tangent                            the same, its destination 8 registers at n = 1
//   28, 29, 32-37 register with immediate 0   1 source, 1 immediate, 1 destination (no flag)
//   53-62, 65-68 two-source operations        P, 2 sources, 1 destination
//   63, 64 full multiply                      P, 2 sources, 2 destinations
//   70-72 source 0 * imm 0 + imm 1            1 source, 2 immediates, 1 destination (no flag)
//   73-78 multiply-adds with one immediate    2 sources, 1 immediate, 1 destination (no flag)
//   79-81 select source 0 or immediate 0      1 flag source, 1 source, 1 immediate, 1 dest.
//   82-85 source 0 * source 1 + source 2      P, 3 sources, 1 destination
//   86, 87 three-, four-component dot product P, 6 or 8 sources, 1 destination
//   88-90 select source 0 or source 1         1 flag source, 2 sources, 1 destination
// where the selects take source 0 in the channels whose flag is set. Values 24-27, 30, 31,
// 38-52, 69 and above 90 belong to other classes and are refused (2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/Platform.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"

namespace GHAL3D
{
class CGen4LIRInstructionList;

#pragma pack(push, 1)
// The key's fields after the 29-byte header (kind 12 for both kinds), laid out on their own so
// that their offsets can be checked: the opcode, the predicated and inverse marks, the
// modifiers, then the operands (room for 2 immediates, 17 raw sources and 9 register
// sources). Destination registers are not part of it; entries beyond the counts stay zero.
// An instruction whose operands do not fit gets no key and is left out of value numbering.
struct SGen4CSALUValueNumberingHashKeyFields
{
    static constexpr unsigned int kImmediates = 2;
    static constexpr unsigned int kRawSources = 17;
    static constexpr unsigned int kRegSources = 9;

    uint32_t m_Opcode;
    uint8_t m_Predicated;
    uint8_t m_PredicateInverse;
    uint8_t m_SourceNegate[8];
    uint8_t m_SourceAbsolute[8];
    uint8_t m_DestinationSaturate[2];
    uint32_t m_ImmSourceValues[kImmediates];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kRegSources];
    uint32_t m_RegSourceComponents[kRegSources];
    uint8_t m_RegSourceReplicateScalar[kRegSources];
};

struct SGen4CSALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey,
                                         SGen4CSALUValueNumberingHashKeyFields
{
    // A zero-filled key of kind 12: 1, or 8 with key null.
    static RETVAL Create(SGen4CSALUValueNumberingHashKey*& key);
    // Whether the instruction's operands fit the key.
    static bool Fits(const CGen4LIRInstruction& in);
    // Bytewise over the whole key.
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CSALUValueNumberingHashKey) == 210, "the CS ALU key is 210 bytes");
constexpr size_t kCSALUKeyFieldsAt = sizeof(SGen4LIRValueNumberingHashKey);
static_assert(kCSALUKeyFieldsAt + sizeof(SGen4CSALUValueNumberingHashKeyFields) == 210, "210");
#define GEN4_CSALU_KEY_AT(field, at)                                                              \
    static_assert(kCSALUKeyFieldsAt + offsetof(SGen4CSALUValueNumberingHashKeyFields, field) ==   \
                      (at),                                                                       \
                  #field)
GEN4_CSALU_KEY_AT(m_Opcode, 29);
GEN4_CSALU_KEY_AT(m_Predicated, 33);
GEN4_CSALU_KEY_AT(m_PredicateInverse, 34);
GEN4_CSALU_KEY_AT(m_SourceNegate, 35);
GEN4_CSALU_KEY_AT(m_SourceAbsolute, 43);
GEN4_CSALU_KEY_AT(m_DestinationSaturate, 51);
GEN4_CSALU_KEY_AT(m_ImmSourceValues, 53);
GEN4_CSALU_KEY_AT(m_RawSources, 61);
GEN4_CSALU_KEY_AT(m_RegSourceSizes, 129);
GEN4_CSALU_KEY_AT(m_RegSourceComponents, 165);
GEN4_CSALU_KEY_AT(m_RegSourceReplicateScalar, 201);
#undef GEN4_CSALU_KEY_AT

class CGen4CSALUInstruction : public CGen4LIRInstruction,
                              public TGen4SourceModifiers<8>,
                              public CGen4ResultModifiers
{
public:
    // The instruction of the opcode, each operand `size` registers wide, holding the caller's
    // reference: 1; 8 (out null) for a core family outside 3..7 (3..9 for opcodes 18 and 19)
    // or without memory; Initialize's failure (out null, the instruction released) otherwise.
    static RETVAL Create(PLATFORM platform, GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, bool predicated, CGen4CSALUInstruction*& out);
    static void Delete(CGen4CSALUInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CSIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }
    // The negate and absolute marks of sources 0-7, the saturate marks of destinations 0 and 1
    // and the predicate inverse are the shared fields' (TGen4InstructionFields.h).

    // The arity class (0 move of an immediate, 1 unary, 2 binary, 3 ternary, 4 other), fixed
    // at construction; the folding routine is chosen by it.
    unsigned int GetArityClass() const { return m_ArityClass; }
    // Unary: 1-23 and 69; binary: 28-37, 53-68, 88 and 91-96; ternary: 70-85, 88-90 and 183.
    bool isUnary() const;
    bool isBinary() const;
    bool isTernary() const;
    // The tests above in the order move-immediate (0), unary, binary, ternary, else 4.
    unsigned int op2opType() const;
    // The opcode of the same operation with an immediate second operand (53, 54, 58, 59, 60,
    // 62, 63, 64, 88 to 32, 33, 34, 28, 29, 35, 36, 37, 79): 1; 2 for any other opcode, out
    // unchanged.
    RETVAL GetImmOpcode(GEN4_CSIL_OPCODE& out) const;

    // The replacements constant folding puts in this instruction's place (unlinked, one
    // reference owned by the caller; out null on every failure, nothing leaked):
    // a move of `value` into the first `size` registers of register destination
    // `destination`, at `executionSize` channels, with this instruction's predicate (flag
    // source 0), inverse, that destination's saturate, flags, scalar and reduction state: 1;
    // 2 for a destination index beyond the register destinations; 8 for a family outside 3..7
    // or without memory;
    RETVAL insertMovI(CGen4LIRInstruction*& out, unsigned int value, unsigned int destination,
                      unsigned int size, unsigned int executionSize) const;
    // a move of register source `source` (negated once more when `negate`) into register
    // destination 0: a plain register copy when it is unpredicated, without inverse, and the
    // source's effective negate, its absolute mark, destination 0's saturate and the
    // source's replicated-scalar mark are all clear; else a float move carrying them, the
    // predicate and the flag registers. 1, with out null and nothing built, for a source
    // index beyond the register sources; else the creation's result.
    RETVAL insertRegMov(CGen4LIRInstruction*& out, unsigned int source, bool negate) const;

    // Constant folding (CGen4CSALUInstructionFolding.cpp). Slot 51: out null, then by the
    // arity class: a move of an immediate records its value, the unary, binary and ternary
    // operations are evaluated or rewritten, class 4 answers 1, a larger class 2. Every
    // replacement is unlinked with one reference for the caller; this instruction is never
    // changed. A failing look-up or build answers its status with out null. A predicated
    // instruction is never rewritten into a form without a flag source (the immediate forms
    // 28-37, the multiply-adds 70-78, the plain register copy): that rewrite answers 1 with
    // no replacement.
    RETVAL ConstantFolding(CGen4LIRInstruction*& out, CGen4SSAMappingTable* ssa,
                           CGen4RegImmedMap* map) override;
    // Records immediate d (saturated as a float when destination d saturates) for every
    // register of destination d; nothing for a predicated move: the last record's status.
    RETVAL ConstantFoldingMOV_I(CGen4RegImmedMap* map) const;
    RETVAL ConstantFoldingUnarySIMD(CGen4LIRInstruction*& out, CGen4RegImmedMap* map) const;
    RETVAL ConstantFoldingBinarySIMD(CGen4LIRInstruction*& out, CGen4SSAMappingTable* ssa,
                                     CGen4RegImmedMap* map) const;
    RETVAL ConstantFoldingTernarySIMD(CGen4LIRInstruction*& out, CGen4RegImmedMap* map) const;
    // FADD of a source and its own negation (same registers, scalar mark, component and
    // absolute mark, different negate marks), unpredicated: a move of +0.0; else 1, out null.
    RETVAL CheckTrivialALUOps(CGen4LIRInstruction*& out) const;
    // The one- or two-source form `opcode` of register source s0 (its negate flipped when
    // `negate`) and either `immediate` (withImmediate) or register source s1, into
    // destination d: 1; 2 for a source index beyond the register sources; the creation's
    // failure otherwise; out null on every failure.
    RETVAL insertAluImm(CGen4LIRInstruction*& out, unsigned int s0, unsigned int s1,
                        unsigned int immediate, bool withImmediate, bool negate,
                        GEN4_CSIL_OPCODE opcode, unsigned int d) const;
    // The multiply-add 70 (source s0, immediates 0 and 1; twoImmediates) or 73, 74 (sources
    // s0 and s1, immediate 0) into destination 0: 1; 2 for another opcode, a source index
    // beyond the register sources or a form of another shape; the creation's failure.
    RETVAL insertTernaryImm(CGen4LIRInstruction*& out, unsigned int s0, unsigned int s1,
                            unsigned int immediate0, unsigned int immediate1, bool twoImmediates,
                            GEN4_CSIL_OPCODE opcode) const;

    // The predicated flag given to Create.
    bool IsPredicateInstruction() const override;
    // The base answer (a replicated scalar or wider source, an appended source sharing a
    // channel with a destination), and true for the arc and gradient opcodes 18, 19, 21, 22,
    // whose sequences read the source after writing the destination or neighbouring channels.
    bool ExtendSourceLiveRanges() const override;
    // Opcode 0.
    bool IsMoveImmediateInstruction() const override;
    // False for opcodes 18 and 19 and for a predicated instruction.
    bool IsSimdReducible() const override;
    bool IsSimdReducedSourceAcceptable() const override;
    // The base answers, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    bool SupportsGlobalValueNumbering() const override;
    // The key: 1; 8 without memory (key null); 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // Stores value into raw-source entry index of the key: 1; 2 with the key unchanged for a
    // null key, an index of 17 or more or one at or beyond the key's raw-source count.
    RETVAL UpdateHashKeyRawSource(SGen4LIRValueNumberingHashKey* key, unsigned int index,
                                  unsigned int value) const override;
    // The Align1 EU code of the opcode (CGen4CSALUInstructionConvert.cpp): the converter's
    // result, or 2 with nothing emitted for an opcode not converted.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // The converters Convert calls (each 1, the first failed append's result, or 2 without an
    // Align1 encoder, a stream, eight or sixteen channels, or the flag source of a predicate):
    // the move of immediate 0 (F when saturated, else UD; a predicated one first copies the
    // previous value);
    RETVAL Convert_MOV_I(CGen4CodeGeneratorContext& context) const;
    // a move of register source 0 of the source type into the destination type;
    RETVAL ConvertConversionInstruction(G4HDL::EU_REGISTER_TYPE destinationType,
                                        G4HDL::EU_REGISTER_TYPE sourceType,
                                        CGen4CodeGeneratorContext& context) const;
    // op of register source 0 (the previous-value copy of the type first);
    RETVAL ConvertSimpleUnaryInstruction(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                         CGen4CodeGeneratorContext& context) const;
    // op of register sources 0 and 1 (the previous-value copy as F first);
    RETVAL ConvertSimpleBinaryInstruction(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                          CGen4CodeGeneratorContext& context) const;
    // op of register source 0 and immediate 0, with no previous-value copy;
    RETVAL ConvertSimpleBinaryInstructionImm(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context) const;
    // one sel of register source 0 or source 1 (or immediate 0, the type F when saturated),
    // always predicated on flag source 0;
    RETVAL Convert_SEL(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SEL_I(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    // mul of register source 0 by immediate 0 into acc0 (and, for D and UD, the mach beside
    // it), then the add of acc0 and immediate 1 (MAD_II) or register source 1 (MAD_IR).
    RETVAL Convert_MAD_II(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_MAD_IR(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    // the multiply-adds of three register sources, source 0 * source 1 + source 2, through the
    // accumulator (the previous-value copy first; the mach beside the mul for D and UD): F
    // (the EU opcode is not consulted: no three-source instruction is emitted), D and UD;
    virtual RETVAL ConvertSimpleTernaryFloatInstruction(G4HDL::EU_OPCODE op,
                                                        CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_MAD(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    // source 0 * source 1 + immediate 0, the same way;
    RETVAL Convert_MAD_RI(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    // source 0, read as the low word of each dword, * source 1 + source 2 (a mul and an add);
    RETVAL Convert_MAD_32(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    // the dot product of the source pairs (2i, 2i + 1), i < 3 or 4: a mul and macs into acc0,
    // the last into the destination when it is one instruction, else moved out per half;
    RETVAL Convert_FDPx(unsigned int components, CGen4CodeGeneratorContext& context) const;
    // rnde, rndu or rndz (opcodes 12, 14, 15) under the round-increment condition into the
    // flag destination's register (2 for a predicated rounding, whose predicate would need
    // the same field);
    RETVAL ConvertFRNDInstruction(CGen4CodeGeneratorContext& context) const;
    // the coarse differences of each 2x2 block: channel 1 - channel 0, channel 0 - channel 2;
    RETVAL Convert_GRADIENT_X(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_GRADIENT_Y(CGen4CodeGeneratorContext& context) const;
    // the full multiply into general registers at the destinations' width: the high half of
    // the product into destination 0 (mul into acc0, then mach), the low half from acc0 into
    // destination 1, all predicated when the instruction is, a previous-value copy per
    // destination first.
    RETVAL Convert_INTMUL(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    // ----- math box and arc functions (CGen4CSALUInstructionMath.cpp) -----
    // The math-box messages of the unary functions and of the power and integer division
    // (function code, and the register type F, D or UD of the binary ones; one message per
    // eight channels), the arc-cosine and arc-tangent sequences (one pass per register of
    // source 0) and the math-box messages inside them (square root and reciprocal of W5,
    // reciprocal of W6 under the flag, reciprocal of W5). Each answers 1, the failure of the
    // first append that failed, or 2 with nothing emitted for a context without its Align1
    // encoder, stream or descriptor library, a core family the math-box send does not serve,
    // an execution size other than 8 or 16, or a predicate without a flag source.
    virtual RETVAL ConvertMathboxUnaryInstruction(G4HDL::EU_MATHBOX_FUNCTION function,
                                                  CGen4CodeGeneratorContext& context) const;
    virtual RETVAL ConvertMathboxBinaryInstruction(G4HDL::EU_MATHBOX_FUNCTION function,
                                                   G4HDL::EU_REGISTER_TYPE type,
                                                   CGen4CodeGeneratorContext& context) const;
    // The math-box messages of arc pass `pass` (0, or 1 for the second half of the pixels).
    virtual RETVAL Convert_FACOS_math(CGen4CodeGeneratorContext& context, unsigned int pass) const;
    virtual RETVAL Convert_FATAN_math(CGen4CodeGeneratorContext& context, unsigned int pass) const;
    virtual RETVAL Convert_FATAN_math2(CGen4CodeGeneratorContext& context, unsigned int pass) const;
    RETVAL Convert_FACOS(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FATAN(CGen4CodeGeneratorContext& context) const;

    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;

    // The eight-channel form of a wider instruction with one register destination, appended
    // to the list and returned (the list owns it): the same opcode, unpredicated, with one
    // register per operand; its destination is the first register of this destination, each
    // register source reads its first register as a replicated scalar (of component 0, or of
    // the component this source already replicates), the immediates, flag sources, negate,
    // absolute and saturate marks and the inverse (of a select's flag) are this instruction's,
    // NoMask is set (and NoCMask cleared when NoMask was not set already) and its
    // SIMD-reduction state is 4. Null, with nothing appended and this instruction unchanged,
    // for an execution size of 8 or less, another number of register destinations, an opcode
    // or family the eight-channel form cannot have, or a failure. result, when given, tells a
    // failure apart: 8 when memory ran out, 1 otherwise.
    virtual CGen4CSALUInstruction* ReduceInstructionToSimd8(CGen4LIRInstructionList* list,
                                                            RETVAL* result = nullptr);

    // The operands of the opcode, each `size` registers: 1; 2 for an opcode without a layout
    // yet; 8 without memory.
    using CGen4LIRInstruction::Initialize;
    virtual RETVAL Initialize(unsigned int size);

protected:
    CGen4CSALUInstruction(PLATFORM platform, GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                          bool predicated);

private:
    GEN4_CSIL_OPCODE m_Opcode;
    uint8_t m_Predicated;
    PLATFORM m_Platform;
    unsigned int m_ArityClass;
};
} // namespace GHAL3D
