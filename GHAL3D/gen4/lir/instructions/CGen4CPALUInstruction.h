// CGen4CPALUInstruction.h: GHAL3D::CGen4CPALUInstruction (instruction kind 8), the
// channel-parallel ALU instruction of the vertex and geometry paths, and its value-numbering
// key GHAL3D::SGen4CPALUValueNumberingHashKey.
//
// One instruction computes one operation on four-component vectors: each register operand is
// one register holding the x, y, z, w channels of every vertex of the dispatch (two vertices
// at eight channels), read through a swizzle and written through a write mask, with negate and
// absolute modifiers on sources 0-3, saturate on destinations 0 and 1 and an optional predicate
// (flag source 0, which the inverse mark turns around).
//
// Conversion (CGen4CPALUInstructionConvert.cpp) emits each instruction as one to three Align16
// EU instructions, the math-box functions as messages to the math box and the arc functions
// as instruction sequences (CGen4CPALUInstructionMath.cpp). Constant folding and propagation
// (CGen4CPALUInstructionFolding.cpp, CGen4CPALUInstructionTernaryFolding.cpp) rewrite an
// instruction whose sources are known immediates.
//
// Operand layouts (n the register size given to Create; p one flag source when predicated):
//   0, 1 moves of an immediate            1 immediate, p, destination of n registers
//   2-7, 22 conversions, moves, not       p, 1 source, 1 destination
//   8-12, 19-21, 67 math and fraction     p, 1 source, destination of n registers
//   13, 14 arc cosine, arc tangent        p, 1 source, 1 flag destination, destination of 10
//   15-18 rounding                        1 source, 1 flag destination, 1 destination
//   28-31, 34, 35, 38-42 with immediate   1 immediate, p, 1 source, 1 destination
//   36, 37 multiply by an immediate       1 immediate, p, 1 source, 2 destinations
//   47-54, 56-59, 66 two sources          p, 2 sources, 1 destination
//   55, 62-65 power, divisions            p, 2 sources, destination of n registers
//   60, 61 full multiply                  p, 2 sources, 2 destinations
//   68-70 multiply-add of immediates      2 immediates, p, 1 source, 1 destination
//   71-76 multiply-add with an immediate  1 immediate, p, 2 sources, 1 destination
//   77-79 select with an immediate        1 immediate, 1 flag source, 1 source, 1 destination
//   80-82 multiply-add                    p, 3 sources, 1 destination
//   83-85 select                          1 flag source, 2 sources, 1 destination
// Every other size is one register. The comparison values (23-27, 43-46), 32, 33 and values
// above 85 belong to no layout: Create answers 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/TGen4InstructionFields.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key: 158 bytes after which nothing follows, zero-filled, compared byte by byte. Entries
// beyond the instruction's operands stay zero. An instruction whose operands do not fit (more
// than 2 immediates, 5 raw source slots, 1 flag source, 2 register destinations or 2
// predicate register sources) gets no key and is left out of value numbering.
//
// Two fields carry more than their name: the flag-source word holds the swizzle of flag
// source 0 in its low byte and the execution size in its second byte (an instruction of four
// channels does not compute what one of eight does), and each replicate byte holds the
// replicate-vector mark in bit 0 and the replicate-scalar mark in bit 1 (a replicated scalar
// reads one channel where a plain source reads four). The fields after the header are laid
// out on their own so that their offsets can be checked.
struct SGen4CPALUValueNumberingHashKeyFields
{
    static constexpr unsigned int kImmediates = 2;
    static constexpr unsigned int kRawSources = 5;
    static constexpr unsigned int kDestinations = 2;
    static constexpr unsigned int kPredicateRegSources = 2;
    static constexpr uint8_t kReplicateVector = 0x01;
    static constexpr uint8_t kReplicateScalar = 0x02;

    uint32_t m_Opcode;
    uint8_t m_Predicated;
    uint8_t m_PredicateInverse;
    uint32_t m_FlagSourceSwizzle;
    uint8_t m_SourceNegate[4];
    uint8_t m_SourceAbsolute[4];
    uint8_t m_DestinationSaturate[2];
    uint32_t m_DestinationMasks[kDestinations];
    uint32_t m_PredicateRegUseMasks[kPredicateRegSources];
    uint32_t m_ImmSourceValues[kImmediates];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kRawSources];
    uint32_t m_RegSourceComponents[kRawSources];
    uint8_t m_RegSourceReplicate[kRawSources];
    uint32_t m_RegSourceSwizzles[kRawSources];
};

struct SGen4CPALUValueNumberingHashKey : SGen4LIRValueNumberingHashKey,
                                         SGen4CPALUValueNumberingHashKeyFields
{
    // A zero-filled key of kind 8: 1, or 8 with key null.
    static RETVAL Create(SGen4CPALUValueNumberingHashKey*& key);
    // Whether the instruction's operands fit the key.
    static bool Fits(const CGen4LIRInstruction& in);
    // Bytewise over the whole key.
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(SGen4CPALUValueNumberingHashKey) == 158, "the CP ALU key is 158 bytes");
constexpr size_t kCPALUKeyFieldsAt = sizeof(SGen4LIRValueNumberingHashKey);
static_assert(kCPALUKeyFieldsAt + sizeof(SGen4CPALUValueNumberingHashKeyFields) == 158,
              "the fields follow the 29-byte header");
static_assert(kCPALUKeyFieldsAt + offsetof(SGen4CPALUValueNumberingHashKeyFields, m_Opcode) == 29,
              "byte 29");
static_assert(kCPALUKeyFieldsAt + offsetof(SGen4CPALUValueNumberingHashKeyFields, m_Predicated) ==
                  33,
              "byte 33");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_PredicateInverse) ==
                  34,
              "byte 34");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_FlagSourceSwizzle) ==
                  35,
              "byte 35");
static_assert(kCPALUKeyFieldsAt + offsetof(SGen4CPALUValueNumberingHashKeyFields, m_SourceNegate) ==
                  39,
              "byte 39");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_SourceAbsolute) ==
                  43,
              "byte 43");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_DestinationSaturate) ==
                  47,
              "byte 47");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_DestinationMasks) ==
                  49,
              "byte 49");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_PredicateRegUseMasks) ==
                  57,
              "byte 57");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_ImmSourceValues) ==
                  65,
              "byte 65");
static_assert(kCPALUKeyFieldsAt + offsetof(SGen4CPALUValueNumberingHashKeyFields, m_RawSources) ==
                  73,
              "byte 73");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_RegSourceSizes) ==
                  93,
              "byte 93");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_RegSourceComponents) ==
                  113,
              "byte 113");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_RegSourceReplicate) ==
                  133,
              "byte 133");
static_assert(kCPALUKeyFieldsAt +
                      offsetof(SGen4CPALUValueNumberingHashKeyFields, m_RegSourceSwizzles) ==
                  138,
              "byte 138");

class CGen4CPALUInstruction : public CGen4LIRInstruction,
                              public TGen4SourceModifiers<4>,
                              public CGen4ResultModifiers
{
public:
    // The instruction of the opcode holding the caller's reference: 1; 8 (out null) for a core
    // family outside 3..7 or without memory; 2 (out null) for an opcode without a layout.
    static RETVAL Create(PLATFORM platform, GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, bool predicated, CGen4CPALUInstruction*& out);
    static void Delete(CGen4CPALUInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_CPIL_OPCODE GetOpcode() const { return m_Opcode; }
    PLATFORM GetPlatform() const { return m_Platform; }
    // The negate and absolute marks of sources 0-3, the saturate marks of destinations 0 and 1
    // and the predicate inverse are the shared fields' (TGen4InstructionFields.h).

    // Opcodes 0 and 1.
    bool IsMoveImmediateInstruction() const override;
    // The predicated flag given to Create.
    bool IsPredicateInstruction() const override;
    // True: every register operand has a write mask.
    bool SupportsWriteMasks() const override;
    // Whether each channel of the result depends only on the same channel of the sources:
    // false for the dot products (57-59), the sine-cosine pair (67), the comparison values and
    // anything above 85.
    bool IsSIMD() const override;
    // Whether no destination may share a register with a source: a replicated-scalar or
    // multi-register source, a previous-value source sharing a channel with a destination, or
    // the arc functions (13, 14), whose sequences read the source after writing the
    // destination.
    bool ExtendSourceLiveRanges() const override;
    // The base answer, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 (key null) without memory; 2 (key null) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;
    // The EU code of the instruction (CGen4CPALUInstructionConvert.cpp): 1; the failure of
    // the first append that failed (earlier appends stay); 2 with nothing emitted for an
    // opcode without a converter, a context without an Align16 encoder or a stream, an
    // execution size outside 1, 2, 4, 8, 16, 32, or a predicate without a flag source.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode with destination size n: 1; 2 for an opcode without a layout;
    // 8 without memory.
    virtual RETVAL Initialize(unsigned int size);
    // ----- math box and arc functions (CGen4CPALUInstructionMath.cpp) -----
    // The math-box message of a unary function (slot 63) or of the power and the integer
    // divisions of register type F, D or UD (slot 64), with the work-around moves; the arc
    // cosine and arc tangent sequences, and their math-box messages (slots 65-67: square root
    // and reciprocal of T5, reciprocal of T6 under the flag, reciprocal of T5). Each answers
    // 1, the failure of the first append that failed, or 2 with nothing emitted for a context
    // without its encoders, stream or descriptor library, a core family the math-box send
    // does not serve, an execution size outside 1-32, or a predicate without a flag source.
    virtual RETVAL ConvertMathboxUnaryInstruction(G4HDL::EU_MATHBOX_FUNCTION function,
                                                  CGen4CodeGeneratorContext& context) const;
    virtual RETVAL ConvertMathboxBinaryInstruction(G4HDL::EU_MATHBOX_FUNCTION function,
                                                   G4HDL::EU_REGISTER_TYPE type,
                                                   CGen4CodeGeneratorContext& context) const;
    virtual RETVAL Convert_FACOS_math(CGen4CodeGeneratorContext& context) const;
    virtual RETVAL Convert_FATAN_math(CGen4CodeGeneratorContext& context) const;
    virtual RETVAL Convert_FATAN_math2(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FACOS(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FATAN(CGen4CodeGeneratorContext& context) const;

    // Arity classes: 0 move of an immediate, 1 unary, 2 binary, 3 ternary, 4 other; they
    // choose the folding routine and say nothing of the operand count.
    unsigned int op2opType() const;
    unsigned int GetArityClass() const { return m_ArityClass; }
    bool isUnary() const;
    bool isBinary() const;
    bool isTernary() const;
    // The opcode of the same operation with an immediate second operand (a 32-bit one, or a
    // vector-float one): 1 with the argument set, else 2 with it unchanged.
    RETVAL GetImmOpcode(GEN4_CPIL_OPCODE& opcode) const;
    RETVAL GetImmVec4fOpcode(GEN4_CPIL_OPCODE& opcode) const;

    // ----- constant folding (CGen4CPALUInstructionFolding.cpp, ...TernaryFolding.cpp) -----
    // Slot 51, which replaces the base behaviour: a move of an immediate records the value of
    // every channel it writes in the map; an arithmetic instruction whose value sources are
    // known in every written channel (or partly known) gets a cheaper replacement in out (one
    // new reference for the caller). This instruction is never changed. 1 with or without a
    // replacement; the failure of a map entry, a source look-up or a rewrite (out null); 2 for
    // an arity class outside 0..4.
    RETVAL ConstantFolding(CGen4LIRInstruction*& out, CGen4SSAMappingTable* ssa,
                           CGen4RegImmedMap* map) override;
    RETVAL ConstantFoldingMOV_I(CGen4RegImmedMap* map) const;
    RETVAL ConstantFoldingVFMOV_I(CGen4RegImmedMap* map) const;
    RETVAL ConstantFoldingUnarySIMD(CGen4LIRInstruction*& out, CGen4RegImmedMap* map) const;
    RETVAL ConstantFoldingBinarySIMD(CGen4LIRInstruction*& out, CGen4SSAMappingTable* ssa,
                                     CGen4RegImmedMap* map) const;
    // Value source immSource is known with the channel values immValues (modifiers applied);
    // value source regSource stays a register.
    RETVAL ConstantPropagationBinarySIMD(CGen4LIRInstruction*& out, unsigned int regSource,
                                         unsigned int immSource, const unsigned int* immValues,
                                         CGen4SSAMappingTable* ssa) const;
    RETVAL ConstantFoldingTernarySIMD(CGen4LIRInstruction*& out, CGen4RegImmedMap* map) const;
    // The multiply-add patterns by the operands known (I) or in registers (R), in the order
    // multiplicand, multiplier, addend; indices name register sources, the arrays hold the four
    // channel values of a known operand.
    RETVAL ConstantPropagationTernarySIMDRII(CGen4LIRInstruction*& out, unsigned int r,
                                             unsigned int k, const unsigned int* kValues,
                                             unsigned int c, const unsigned int* cValues) const;
    RETVAL ConstantPropagationTernarySIMDIIR(CGen4LIRInstruction*& out, unsigned int c,
                                             unsigned int a, const unsigned int* aValues,
                                             unsigned int b, const unsigned int* bValues) const;
    RETVAL ConstantPropagationTernarySIMDRRI(CGen4LIRInstruction*& out, unsigned int a,
                                             unsigned int b, unsigned int c,
                                             const unsigned int* cValues) const;
    RETVAL ConstantPropagationTernarySIMDRIR(CGen4LIRInstruction*& out, unsigned int r,
                                             unsigned int c, unsigned int k,
                                             const unsigned int* kValues) const;
    RETVAL ConstantPropagationTernarySIMDIRR(CGen4LIRInstruction*& out, unsigned int r,
                                             unsigned int c, unsigned int k,
                                             const unsigned int* kValues) const;

    // ----- folding rewrites (CGen4CPALUInstructionRewrites.cpp) -----
    // Each builds at most one new instruction that writes what this one would (destinations,
    // effective masks, predicate, inverse, saturate, flag byte) and hands it back in out.
    // A move of the 32-bit value (MOV_I), or of the packed vector float (VFMOV_I), into
    // register destination d: 2 when d is not one.
    RETVAL insertMovI(CGen4LIRInstruction*& out, unsigned int value, unsigned int d) const;
    RETVAL insertVFMovI(CGen4LIRInstruction*& out, unsigned int packed, unsigned int d) const;
    // Value source s into destination 0, its negate mark flipped by negate: the register copy
    // when the move is plain (unpredicated, without predicate register sources, no modifier,
    // identity swizzle, all four channels), else an FMOV. 1 with out null when s is not a
    // value source.
    RETVAL insertRegMov(CGen4LIRInstruction*& out, unsigned int s, bool negate) const;
    // Opcode of value source a (negate flipped by negateA) and either the immediate or value
    // source b, into destinations 0..lastDestination: 2 when a (or b) is not a value source.
    RETVAL insertAluImm(CGen4LIRInstruction*& out, unsigned int a, unsigned int b,
                        unsigned int immediate, bool immediateForm, bool negateA,
                        GEN4_CPIL_OPCODE opcode, unsigned int lastDestination) const;
    // FMAD_II (a x immediate0 + immediate1), FMAD_IR (a x immediate0 + b) or FMAD_RI
    // (a x b + immediate0) into destination 0: 2 for another opcode, a missing source or an
    // opcode whose shape does not match twoImmediates.
    RETVAL insertTernaryImm(CGen4LIRInstruction*& out, unsigned int a, unsigned int b,
                            unsigned int immediate0, unsigned int immediate1, bool twoImmediates,
                            GEN4_CPIL_OPCODE opcode) const;

    // ----- converters (CGen4CPALUInstructionConvert.cpp) -----
    RETVAL Convert_MOV_I(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL ConvertSimpleUnaryInstruction(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                         CGen4CodeGeneratorContext& context) const;
    RETVAL ConvertSimpleBinaryInstruction(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                          CGen4CodeGeneratorContext& context) const;
    RETVAL ConvertSimpleBinaryInstructionImm(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                             CGen4CodeGeneratorContext& context,
                                             bool vectorFloat) const;
    RETVAL ConvertConversionInstruction(G4HDL::EU_REGISTER_TYPE destinationType,
                                        G4HDL::EU_REGISTER_TYPE sourceType,
                                        CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_RND(G4HDL::EU_OPCODE op, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SEL(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_SEL_I(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_MAD(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_MAD_RI(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_MAD_IR(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_MAD_II(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_INTMUL(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_INTMUL_I(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context) const;
    // As ConvertSimpleBinaryInstruction: no opcode dispatches here.
    RETVAL Convert_UMUL_32BITRESULT(G4HDL::EU_OPCODE op, G4HDL::EU_REGISTER_TYPE type,
                                    CGen4CodeGeneratorContext& context) const;

protected:
    CGen4CPALUInstruction(PLATFORM platform, GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                          bool predicated);
    ~CGen4CPALUInstruction() override = default;

private:
    // The shared bodies of the converters: one operation with a destination and register
    // source 0 of their own types; the multiply-adds by the forms of their operands; the
    // full multiplies with a register or an immediate multiplier.
    RETVAL ConvertConversionInstruction(G4HDL::EU_REGISTER_TYPE destinationType,
                                        G4HDL::EU_REGISTER_TYPE sourceType,
                                        CGen4CodeGeneratorContext& context,
                                        G4HDL::EU_OPCODE op) const;
    RETVAL ConvertMultiplyAdd(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context,
                              bool immediateMultiplier, bool immediateAddend) const;
    RETVAL ConvertFullMultiply(G4HDL::EU_REGISTER_TYPE type, CGen4CodeGeneratorContext& context,
                               bool immediateMultiplier) const;

    GEN4_CPIL_OPCODE m_Opcode;
    uint8_t m_Predicated;
    PLATFORM m_Platform;
    unsigned int m_ArityClass;
};
} // namespace GHAL3D
