// CGen4GSSvbWriteInstruction.h: GHAL3D::CGen4GSSvbWriteInstruction (instruction kind 28), the
// streamed-vertex-buffer write with which a geometry thread writes one vertex of stream output:
// one data-port message per stream-output declaration entry; and its value-numbering key
// GHAL3D::CGen4GSSvbWriteValueNumberingHashKey.
//
// Opcode 2 (or 19, the form that copies the whole index register) with n sources: single
// geometry registers (half registers) taken in pairs, source 2k the register holding the
// destination index of entry k's buffer (channel x), source 2k + 1 the entry's data register,
// whose swizzle brings the entry's first written component into channel x. Pair k is sent
// through the binding-table entry of stream-output declaration surface k; an odd last source
// is ignored. No destinations. The three flags form the message-control field of the first
// message: the second flag bit 0, the first bit 1, the third bit 2. With n = 0 the write
// carries no vertex data, only its message control.
//
// Conversion (a geometry context only) builds each entry's message in one message register:
// the data in dwords 0-3, the destination index in dword 5 (dwords 4-7 in the form of opcode
// 19), then a streamed-vertex-buffer write (data-port write type 5) of length 1. Entries are
// written in batches that fill the message registers from the first payload register up to
// the context's message-register count: all data moves of a batch, then all index moves, then
// all sends, so a send never waits on a move of the same batch behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/passes/SGen4LIRValueNumberingHashKey.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
class CGen4GeometryShaderCodeGeneratorContext;

#pragma pack(push, 1)
// The key fields after the 29-byte header: the opcode, the buffer index, every raw source,
// the size of every register source. Entries beyond the instruction's counts stay zero; the
// whole 293 bytes are compared. The message-control flags are not part of it. An instruction
// with more than 32 raw or register sources (over 16 entries) gets no key.
struct CGen4GSSvbWriteValueNumberingHashKeyFields
{
    static constexpr unsigned int kRawSources = 32;
    static constexpr unsigned int kRegSources = 32;

    uint32_t m_Opcode;
    uint32_t m_StreamVertexBufferIndex;
    uint32_t m_RawSources[kRawSources];
    uint32_t m_RegSourceSizes[kRegSources];
};

struct CGen4GSSvbWriteValueNumberingHashKey : SGen4LIRValueNumberingHashKey,
                                              CGen4GSSvbWriteValueNumberingHashKeyFields
{
    // A zero-filled key of kind 28: 1, or 8 with key null.
    static RETVAL Create(CGen4GSSvbWriteValueNumberingHashKey*& key);
    // Whether the instruction's operands fit the key.
    static bool Fits(const CGen4LIRInstruction& in);
    // Bytewise over the whole key.
    bool operator==(const SGen4LIRValueNumberingHashKey& other) const;
    int Compare(const SGen4LIRValueNumberingHashKey& other) const;
};
#pragma pack(pop)
static_assert(sizeof(CGen4GSSvbWriteValueNumberingHashKey) == 293,
              "the streamed-vertex-buffer write key is 293 bytes");
constexpr size_t kGSSvbWriteKeyFieldsAt = sizeof(SGen4LIRValueNumberingHashKey);
static_assert(kGSSvbWriteKeyFieldsAt == 29, "the fields follow the 29-byte header");
static_assert(kGSSvbWriteKeyFieldsAt + offsetof(CGen4GSSvbWriteValueNumberingHashKeyFields,
                                                m_StreamVertexBufferIndex) ==
                  33,
              "byte 33");
static_assert(kGSSvbWriteKeyFieldsAt +
                      offsetof(CGen4GSSvbWriteValueNumberingHashKeyFields, m_RawSources) ==
                  37,
              "byte 37");
static_assert(kGSSvbWriteKeyFieldsAt +
                      offsetof(CGen4GSSvbWriteValueNumberingHashKeyFields, m_RegSourceSizes) ==
                  165,
              "byte 165");

class CGen4GSSvbWriteInstruction : public CGen4LIRInstruction
{
public:
    // The index the empty write puts into dword 5: past every buffer, so nothing is stored
    // and only the message control takes effect.
    static constexpr uint32_t kEmptyWriteIndex = 0x7FFFFFF;
    // The streamed-vertex-buffer write's data-port message type.
    static constexpr unsigned int kMessageType = 5;

    // The write holding the caller's reference: 1; 8 (out null) for a core family outside
    // 3..9 or without memory; 2 (out null) for an opcode other than 2 and 19.
    static RETVAL Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                         unsigned int sourceCount, bool controlBit1, bool controlBit0,
                         bool controlBit2, CGen4GSSvbWriteInstruction*& out);
    static void Delete(CGen4GSSvbWriteInstruction*& instruction)
    {
        CGen4LIRInstruction::Delete(instruction);
    }

    GEN4_GSIL_OPCODE GetOpcode() const { return m_Opcode; }
    unsigned int GetStreamVertexBufferIndex() const { return m_StreamVertexBufferIndex; }
    void SetStreamVertexBufferIndex(unsigned int index) { m_StreamVertexBufferIndex = index; }
    bool GetMessageControlBit0() const { return m_ControlBit0 != 0; }
    bool GetMessageControlBit1() const { return m_ControlBit1 != 0; }
    bool GetMessageControlBit2() const { return m_ControlBit2 != 0; }
    // The message-control field of the first message (bits 0-2).
    unsigned int GetMessageControl() const
    {
        return (m_ControlBit0 != 0 ? 1u : 0u) | (m_ControlBit1 != 0 ? 2u : 0u) |
               (m_ControlBit2 != 0 ? 4u : 0u);
    }
    // The entries written: half the sources.
    unsigned int GetNumEntries() const { return GetNumRegSources() / 2; }

    // True for opcodes 2 and 19.
    bool IsOutputInstruction() const override;
    // The base answer, and false for an instruction whose operands do not fit its key (the
    // global question asks this one).
    bool SupportsLocalValueNumbering() const override;
    // The key: 1; 8 without memory (key null); 2 (key null) when the operands do not fit.
    RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const override;

    void PrintCFG(CText& text) const override;
    void Print(CRegisterSets* sets) const override;
    // The converter of the opcode; 2 with nothing emitted for another opcode.
    RETVAL Convert(CGen4CodeGeneratorContext& context) const override;

    using CGen4LIRInstruction::Initialize;
    // n register sources of one register each: 1; 2 for an opcode other than 2 and 19; 8
    // without memory. The message-register source count is n, or 1 for n = 0.
    virtual RETVAL Initialize(unsigned int sourceCount);

    // The converters: 2 with nothing emitted for a context that is no geometry context or
    // lacks an encoder, a descriptor library or a stream, or for a first payload register at
    // or past the context's message registers; else the result of the first failing append
    // or of the last one (1 with nothing emitted for one source).
    RETVAL
    Convert_STREAMED_VERTEX_BUFFER_WRITE(CGen4GeometryShaderCodeGeneratorContext& context) const;
    RETVAL Convert_STREAMED_VERTEX_BUFFER_WRITE_WITH_BTP(
        CGen4GeometryShaderCodeGeneratorContext& context) const;

protected:
    CGen4GSSvbWriteInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                               bool controlBit1, bool controlBit0, bool controlBit2);
    ~CGen4GSSvbWriteInstruction() override = default;

private:
    // Both forms: the whole index register (dwords 4-7) for opcode 19, one dword otherwise.
    RETVAL ConvertWrites(CGen4GeometryShaderCodeGeneratorContext& context, bool wholeIndex) const;

    GEN4_GSIL_OPCODE m_Opcode;
    uint32_t m_StreamVertexBufferIndex = 0;
    uint8_t m_ControlBit1;
    uint8_t m_ControlBit0;
    uint8_t m_ControlBit2;
};
} // namespace GHAL3D
