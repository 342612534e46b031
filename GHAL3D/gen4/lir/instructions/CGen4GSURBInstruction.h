// CGen4GSURBInstruction.h: GHAL3D::CGen4GSURBInstruction (instruction kind 29), the URB message
// of a geometry thread: the URB write of an output vertex (opcode 0) and the fixed-function
// synchronisation FF_SYNC (opcode 1), and its value-numbering key
// GHAL3D::CGen4GSURBValueNumberingHashKey.
//
// Opcode 0 with sourceCount n: sources 0 to n - 2 are single geometry registers (half
// registers, sent two per hardware register), the last source is the message-header register
// pair. The message is (n >> 1) + 1 hardware registers long; each destination is a register
// pair (the response, the new URB handle when allocate is set). Opcode 1: the header pair is
// the only source. The URB offset counts 256-bit rows of the entry; the four flags go to the
// descriptor (complete bit 15, used bit 14, allocate bit 13, end of thread bit 31).
//
// Conversion writes Align1 EU code through the context, every register through its physical
// register and subregister (a geometry register is half a GRF): the data halves packed two to
// a message register after the header (a whole GRF in one move when both halves of it follow
// each other, one half twice with a replicating region, else one four-dword move per half),
// the header, the destination's previous value when the passes gave it one elsewhere, the send
// to the URB and, when a workaround asks for it, a read of the response.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
#pragma pack(push, 1)
// The key after the 29-byte header: the opcode, the effective mask of register destination 0,
// the use mask of the first predicate register source, every raw source register and the size
// of every register source. Entries beyond the instruction's counts stay zero and the whole
// key is compared. An instruction with more raw sources, register sources, destinations or
// predicate sources than the key holds gets no key and is left out of value numbering.
struct CGen4GSURBValueNumberingHashKeyFields
{
    static constexpr unsigned int kDestinationMasks = 1;
    static constexpr unsigned int kPredicateUseMasks = 1;
    static constexpr unsigned int kRawSources = 60;
    static constexpr unsigned int kRegSources = 30;

    uint32_t m_Opcode;
    uint32_t m_DestinationMasks[kDestinationMasks];
    uint32_t m_PredicateUseMasks[kPredicateUseMasks];
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kRegSources];
};

struct CGen4GSURBValueNumberingHashKey : SGen4LIRValueNumberingHashKey,
                                         CGen4GSURBValueNumberingHashKeyFields
{
    // A zero-filled key of kind 29: 1, or 8 with key null.
    static RETVAL Create(CGen4GSURBValueNumberingHashKey*& key);
    // Whether the instruction's operands fit the key.
    static bool Fits(const CGen4LIRInstruction& in);
    // Bytewise over the whole key.
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(CGen4GSURBValueNumberingHashKey) == 29 + 4 * 93, "the GS URB key");
constexpr size_t kGSURBKeyFieldsAt = sizeof(SGen4LIRValueNumberingHashKey);
static_assert(kGSURBKeyFieldsAt + offsetof(CGen4GSURBValueNumberingHashKeyFields, m_Opcode) == 29,
              "byte 29");
static_assert(kGSURBKeyFieldsAt +
                      offsetof(CGen4GSURBValueNumberingHashKeyFields, m_DestinationMasks) ==
                  33,
              "byte 33");
static_assert(kGSURBKeyFieldsAt +
                      offsetof(CGen4GSURBValueNumberingHashKeyFields, m_PredicateUseMasks) ==
                  37,
              "byte 37");
static_assert(kGSURBKeyFieldsAt + offsetof(CGen4GSURBValueNumberingHashKeyFields, m_RawSources) ==
                  41,
              "byte 41");
static_assert(kGSURBKeyFieldsAt +
                      offsetof(CGen4GSURBValueNumberingHashKeyFields, m_RegSourceSizes) ==
                  281,
              "byte 281");

class CGen4GSURBInstruction : public CGen4LIRInstruction
{
public:
    // The most hardware registers one message carries (a four-bit length field).
    static constexpr unsigned int kMaxMessageLength = 15;

    // The message holding the caller's reference: 1; 8 (out null) for a core family outside
    // 3..9 or without memory; 2 (out null) for an opcode other than 0 and 1, a write without
    // its header source or longer than 15 registers, a synchronisation with other than the
    // header source, or more than one destination.
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int sourceCount, unsigned int destinationCount,
                         unsigned int urbOffset, bool endOfThread, bool complete, bool used,
                         bool allocate, G4HDL::EU_URB_SWIZZLE_CONTROL swizzle,
                         CGen4GSURBInstruction*& out);
    static void Delete(CGen4GSURBInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_GSIL_OPCODE GetOpcode() const { return m_Opcode; }
    // The counts given to Initialize: the data halves plus the header, and the response
    // registers (the descriptor's response length).
    unsigned int GetRegisterSourceCount() const { return m_SourceCount; }
    unsigned int GetResponseRegisterCount() const { return m_ResponseCount; }
    unsigned int GetURBOffset() const { return m_URBOffset; }
    void SetURBOffset(unsigned int offset) { m_URBOffset = offset; }
    bool GetComplete() const { return m_Complete != 0; }
    void SetComplete(bool on) { m_Complete = on ? 1 : 0; }
    bool GetUsed() const { return m_Used != 0; }
    void SetUsed(bool on) { m_Used = on ? 1 : 0; }
    bool GetAllocate() const { return m_Allocate != 0; }
    void SetAllocate(bool on) { m_Allocate = on ? 1 : 0; }
    bool GetEndOfThread() const { return m_EndOfThread != 0; }
    void SetEndOfThread(bool on) { m_EndOfThread = on ? 1 : 0; }
    G4HDL::EU_URB_SWIZZLE_CONTROL GetSwizzleControl() const { return m_Swizzle; }
    void SetSwizzleControl(G4HDL::EU_URB_SWIZZLE_CONTROL swizzle) { m_Swizzle = swizzle; }
    // The hardware registers of the message: (sources >> 1) + 1 for a write, 1 for a
    // synchronisation; the predicate sources the passes append do not count.
    unsigned int GetMessageLength() const;

    // True.
    bool IsOutputInstruction() const override;
    // The end-of-thread flag.
    bool IsEndOfThreadInstruction() const override;
    // The URB write (opcode 0).
    bool SupportsWriteMasks() const override;
    // The base answers, and false for an instruction whose operands do not fit its key.
    bool SupportsLocalValueNumbering() const override;
    bool SupportsGlobalValueNumbering() const override;
    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // Opcode 0 as Convert_URB_WRITE, 1 as Convert_FF_SYNC; 2 with nothing emitted for another.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;
    // The key: 1; 8 without memory; 2 (no key) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    using CGen4LIRInstruction::Initialize;
    // The layout of the counts and the message-register need (sourceCount + 1 half
    // registers): 1; 2 for counts the opcode cannot take (a count of 0 sources among them:
    // there is always the header); 8 without memory.
    virtual RETVAL Initialize(unsigned int sourceCount, unsigned int destinationCount);

    // The converters. Each answers 2 with nothing emitted for another opcode, a context
    // without an Align1 encoder, a descriptor library or a stream, or a family whose library
    // does not serve the message (its descriptor is 0); the URB write also for a previous
    // value it cannot copy in one move, and 2 after the moves already made at a data source
    // of other than one register. Otherwise the result of the first failing append or of the
    // last one.
    RETVAL Convert_URB_WRITE(CGen4CodeGeneratorContext& context) const;
    RETVAL Convert_FF_SYNC(CGen4CodeGeneratorContext& context) const;

protected:
    CGen4GSURBInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize);
    ~CGen4GSURBInstruction() override = default;

private:
    GEN4_GSIL_OPCODE m_Opcode;
    uint32_t m_SourceCount = 0;
    uint32_t m_ResponseCount = 0;
    uint32_t m_URBOffset = 0;
    uint8_t m_EndOfThread = 0;
    uint8_t m_Complete = 0;
    uint8_t m_Used = 0;
    uint8_t m_Allocate = 0;
    G4HDL::EU_URB_SWIZZLE_CONTROL m_Swizzle{};
};
} // namespace GHAL3D
