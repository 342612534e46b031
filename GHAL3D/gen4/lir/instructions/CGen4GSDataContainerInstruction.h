// CGen4GSDataContainerInstruction.h: GHAL3D::CGen4GSDataContainerInstruction (instruction kind
// 27), with which a geometry-stage kernel keeps data in a block of its own registers and
// addresses it at run time, and its value-numbering key
// GHAL3D::CGen4GSDataContainerValueNumberingHashKey. s is the operand size given to Create, in
// half registers:
//   17 set a bit     bit index (s), bit set (8), bit-mask table (s) -> bit set (8)
//   18 test a bit    bit index (s), bit set (8), bit-mask table (s) -> result (s)
//   20 store         data (1), byte offset (1), container (s), 1 immediate; no destination
//   21 load          container (s), byte offset (1), 1 immediate -> result (1)
// The store and the load are indexed stores and loads; their immediate counts half registers.
// The bit set is 1024 bits in eight half registers, bit i being bit i & 7 of byte i >> 3; the
// bit-mask table holds the bytes 1, 2, 4, ..., 128 in its first eight bytes.
//
// Conversion writes Align1 EU code that addresses the registers through a0: the byte address
// of an operand is that of its first half register in the GRF (32 per register, 4 per dword
// subregister; the operands must name physical registers by then). Setting and testing a bit
// put the address of its byte into a0.0 and that of its mask byte into a0.1 and OR or AND the
// two bytes; the store and the load put the byte offset plus the immediate's half registers
// into a0.1, the container's address plus that into a0.0, and move four dwords through a0.0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key after the 29-byte header: the opcode, the effective mask of each register
// destination, the use mask of each predicate register source, the immediates, every raw
// source register, then the size and the swizzle of each real register source (the register
// sources before the predicate ones). Entries beyond the instruction's counts stay zero and
// the whole key is compared. An instruction with more operands than the key holds gets no key
// and is left out of value numbering.
struct CGen4GSDataContainerValueNumberingHashKeyFields
{
    static constexpr unsigned int kDestinationMasks = 1;
    static constexpr unsigned int kPredicateUseMasks = 1;
    static constexpr unsigned int kImmediates = 1;
    static constexpr unsigned int kRawSources = 71;
    static constexpr unsigned int kSourceSizes = 4;
    static constexpr unsigned int kSourceSwizzles = 3;

    uint32_t m_Opcode;
    uint32_t m_DestinationMasks[kDestinationMasks];
    uint32_t m_PredicateUseMasks[kPredicateUseMasks];
    uint32_t m_ImmSourceValues[kImmediates];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kSourceSizes];
    uint32_t m_RegSourceSwizzles[kSourceSwizzles];
};

struct CGen4GSDataContainerValueNumberingHashKey : SGen4LIRValueNumberingHashKey,
                                                   CGen4GSDataContainerValueNumberingHashKeyFields
{
    // A zero-filled key of kind 27: 1, or 8 with key null.
    static RETVAL Create(CGen4GSDataContainerValueNumberingHashKey*& key);
    // Whether the instruction's operands fit the key.
    static bool Fits(const CGen4LIRInstruction& in);
    // Bytewise over the whole key.
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(CGen4GSDataContainerValueNumberingHashKey) == 357,
              "the GS data container key is 357 bytes");
constexpr size_t kGSDataContainerKeyFieldsAt = sizeof(SGen4LIRValueNumberingHashKey);
static_assert(kGSDataContainerKeyFieldsAt +
                      offsetof(CGen4GSDataContainerValueNumberingHashKeyFields, m_Opcode) ==
                  29,
              "byte 29");
static_assert(kGSDataContainerKeyFieldsAt +
                      offsetof(CGen4GSDataContainerValueNumberingHashKeyFields,
                               m_DestinationMasks) ==
                  33,
              "byte 33");
static_assert(kGSDataContainerKeyFieldsAt +
                      offsetof(CGen4GSDataContainerValueNumberingHashKeyFields,
                               m_PredicateUseMasks) ==
                  37,
              "byte 37");
static_assert(kGSDataContainerKeyFieldsAt +
                      offsetof(CGen4GSDataContainerValueNumberingHashKeyFields,
                               m_ImmSourceValues) ==
                  41,
              "byte 41");
static_assert(kGSDataContainerKeyFieldsAt +
                      offsetof(CGen4GSDataContainerValueNumberingHashKeyFields, m_RawSources) ==
                  45,
              "byte 45");
static_assert(kGSDataContainerKeyFieldsAt +
                      offsetof(CGen4GSDataContainerValueNumberingHashKeyFields, m_RegSourceSizes) ==
                  329,
              "byte 329");
static_assert(kGSDataContainerKeyFieldsAt +
                      offsetof(CGen4GSDataContainerValueNumberingHashKeyFields,
                               m_RegSourceSwizzles) ==
                  345,
              "byte 345");

class CGen4GSDataContainerInstruction : public CGen4LIRInstruction
{
public:
    static constexpr unsigned int kBitSetRegisters = 8;

    // The instruction of the opcode holding the caller's reference (every core family): 1; 8
    // (out null) without memory; 2 (out null) for an opcode other than 17, 18, 20 and 21.
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int size, CGen4GSDataContainerInstruction*& out);
    static void Delete(CGen4GSDataContainerInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_GSIL_OPCODE GetOpcode() const { return m_Opcode; }

    // The store and the load (20, 21).
    bool IsIndexedStoreLoadInstruction() const override;
    // The base answers, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    bool SupportsGlobalValueNumbering() const override;
    void Print(CRegisterSets* sets) const override;
    // The conversion of the opcode; 2 with nothing emitted for another opcode or a context
    // without an Align1 encoder or a stream, else the result of the first failing append or
    // of the last one.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the opcode: 1; 2 for another opcode; 8 without memory.
    virtual RETVAL Initialize(unsigned int size);

    // The converters, as Convert answers.
    RETVAL Convert_SETBITSET(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_GETBITSET(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_STOREOUTPUTDATA(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_LOADOUTPUTDATA(CGen4CodeGeneratorContext& context) const;

protected:
    CGen4GSDataContainerInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4GSDataContainerInstruction() override = default;

private:
    GEN4_GSIL_OPCODE m_Opcode;
};
} // namespace GHAL3D
