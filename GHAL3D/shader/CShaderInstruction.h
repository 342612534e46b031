// CShaderInstruction.h: GHAL3D::CShaderInstruction, the decoded, editable form of one shader
// IR instruction, and the only writer, reader and validator of the token stream.
//
// An encoded instruction is a run of little-endian items packed at 4-byte granularity (64-bit
// items may start at any multiple of 4), with no length field:
//   1. the opcode token (4 bytes);
//   2. per destination: its token (4); when its indirect register enable is set, the indirect
//      register token (8) and, when that token's bit 32 is set, its offset (8); when its
//      indirect offset enable is set, the indirect offset (8);
//   3. when the predicate enable is set, the predicate register token (8);
//   4. per source: its token (8); for an immediate, as many 32-bit words as its number says;
//      otherwise the vertex access register token (8) and its offset (8, when the token's bit
//      32 is set), the vertex access offset (8), the indirect register token (8) and its offset
//      (8, when bit 32 is set), the indirect offset (8) and the three address offsets U, V, W
//      (24), each when its enable bit is set;
//   5. for an opcode with a label, the label (4);
//   6. when the comment enable is set, the comment's characters and a zero byte.
// The operand counts come from the opcode table shared with the token queries.
//
// Compile validates an instruction and computes its encoded length; every optional item that
// an enable bit requests is counted, so the length always equals what WriteToStream writes.
// ReadFromStream decodes within a byte bound and refuses (2) an instruction that would run
// past it.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CString.h"

namespace GHAL3D
{
class CShaderInstruction
{
public:
    static constexpr unsigned int kMaxDestinations = 2;
    static constexpr unsigned int kMaxSources = 7;
    static constexpr unsigned int kChannels = 4;

    CShaderInstruction() { Init(); }
    CShaderInstruction(const CShaderInstruction& other) { *this = other; }
    // Copies every field, the comment included (a comment that cannot be copied is left
    // empty).
    CShaderInstruction& operator=(const CShaderInstruction& other);
    ~CShaderInstruction() = default;

    // Back to the default tokens with every immediate, offset, the label and the length 0;
    // the comment is left untouched.
    void Init();

    void SetHeader(const SShaderOpcodeToken& header) { m_header = header; }
    SShaderOpcodeToken& GetHeader() { return m_header; }
    const SShaderOpcodeToken& GetHeader() const { return m_header; }

    // Destination operands (index 0 or 1; setters ignore other indices, getters read 0).
    void SetDestinationRegister(unsigned int i, const SShaderDestinationRegisterToken& token);
    const SShaderDestinationRegisterToken& GetDestinationRegister(unsigned int i) const;
    void SetDestinationIndirectRegister(unsigned int i, const SShaderSourceRegisterToken& token);
    const SShaderSourceRegisterToken& GetDestinationIndirectRegister(unsigned int i) const;
    void SetDestinationIndirectRegisterOffset(unsigned int i, int64_t offset);
    const int64_t& GetDestinationIndirectRegisterOffset(unsigned int i) const;
    void SetDestinationIndirectOffset(unsigned int i, int64_t offset);
    const int64_t& GetDestinationIndirectOffset(unsigned int i) const;

    // The predicate operand; its enable lives in the header.
    void SetPredicateRegister(const SShaderSourceRegisterToken& token)
    {
        m_predicateRegister = token;
    }
    const SShaderSourceRegisterToken& GetPredicateRegister() const { return m_predicateRegister; }

    // Source operands (index 0 to 6; setters ignore other indices, getters read 0).
    void SetSourceRegister(unsigned int i, const SShaderSourceRegisterToken& token);
    const SShaderSourceRegisterToken& GetSourceRegister(unsigned int i) const;
    // Copies the 32 bits at value into immediate channel c of source i.
    void SetSourceImmediateValue(unsigned int i, SHADER_CHANNEL c, const void* value);
    const uint32_t& GetSourceImmediateValue(unsigned int i, SHADER_CHANNEL c) const;
    void SetSourceIndirectRegister(unsigned int i, const SShaderSourceRegisterToken& token);
    const SShaderSourceRegisterToken& GetSourceIndirectRegister(unsigned int i) const;
    void SetSourceIndirectRegisterOffset(unsigned int i, int64_t offset);
    const int64_t& GetSourceIndirectRegisterOffset(unsigned int i) const;
    void SetSourceIndirectOffset(unsigned int i, int64_t offset);
    const int64_t& GetSourceIndirectOffset(unsigned int i) const;
    void SetSourceVertexAccessRegister(unsigned int i, const SShaderSourceRegisterToken& token);
    const SShaderSourceRegisterToken& GetSourceVertexAccessRegister(unsigned int i) const;
    void SetSourceVertexAccessRegisterOffset(unsigned int i, int64_t offset);
    const int64_t& GetSourceVertexAccessRegisterOffset(unsigned int i) const;
    void SetSourceVertexAccessOffset(unsigned int i, int64_t offset);
    const int64_t& GetSourceVertexAccessOffset(unsigned int i) const;

    // The instruction's one set of address offsets. Sets source 0's address offset enable
    // when any of them is non-zero and clears it when all are zero.
    void SetSourceAddressOffset(int64_t u, int64_t v, int64_t w);
    const int64_t& GetSourceAddressOffsetU() const { return m_sourceAddressOffset[0]; }
    const int64_t& GetSourceAddressOffsetV() const { return m_sourceAddressOffset[1]; }
    const int64_t& GetSourceAddressOffsetW() const { return m_sourceAddressOffset[2]; }

    void SetLabel(unsigned int label) { m_label = label; }
    const unsigned int& GetLabel() const { return m_label; }

    // Copies the string's text; a string without text changes nothing. When the copy cannot
    // be allocated the comment is left empty.
    void SetComment(const tSTD::CString<CAllocator>& comment);
    const tSTD::CString<CAllocator>& GetComment() const { return m_comment; }

    // Copies source j of from into source i (token, immediates, indirect and vertex access
    // items; not the address offsets). Nothing happens when i or j is 7 or more.
    void CopySource(const CShaderInstruction& from, unsigned int j, unsigned int i);
    // Copies destination j of from into destination i (token and indirect items). Nothing
    // happens when i or j is 2 or more.
    void CopyDestination(const CShaderInstruction& from, unsigned int j, unsigned int i);

    // Validates the instruction and computes its length; rewrites an immediate source's
    // swizzle to the identity. 1 when valid, 2 when not; the length is complete either way.
    RETVAL Compile();
    // The encoded size in bytes from the last Compile or ReadFromStream.
    unsigned int GetLength() const { return m_length; }

    // Encodes the instruction at out, which must hold GetLength() bytes after a Compile that
    // returned 1. Cannot fail; returns 1.
    RETVAL WriteToStream(void* out) const;

    // Decodes one instruction from the `available` bytes at in: resets to the default state
    // (the comment is replaced only when the comment enable is set), reads the items, then
    // runs the checks of Compile. Returns 1 for a valid instruction; 2 when it is invalid or
    // would run past the available bytes (a comment without its zero byte included), in which
    // case the length must not be trusted; 8 when the comment cannot be stored.
    RETVAL ReadFromStream(const void* in, unsigned int available);

private:
    // Length and validity of every operand (rules shared by Compile and ReadFromStream).
    bool CheckDestination(unsigned int d, uint64_t& length) const;
    bool CheckPredicate(uint64_t& length) const;
    bool CheckSource(unsigned int s, uint64_t& length);

    SShaderOpcodeToken m_header;
    SShaderDestinationRegisterToken m_destinationRegister[kMaxDestinations];
    SShaderSourceRegisterToken m_destinationIndirectRegister[kMaxDestinations];
    int64_t m_destinationIndirectRegisterOffset[kMaxDestinations];
    int64_t m_destinationIndirectOffset[kMaxDestinations];
    SShaderSourceRegisterToken m_predicateRegister;
    SShaderSourceRegisterToken m_sourceRegister[kMaxSources];
    uint32_t m_sourceImmediateValue[kMaxSources][kChannels];
    SShaderSourceRegisterToken m_sourceIndirectRegister[kMaxSources];
    int64_t m_sourceIndirectRegisterOffset[kMaxSources];
    int64_t m_sourceIndirectOffset[kMaxSources];
    SShaderSourceRegisterToken m_sourceVertexAccessRegister[kMaxSources];
    int64_t m_sourceVertexAccessRegisterOffset[kMaxSources];
    int64_t m_sourceVertexAccessOffset[kMaxSources];
    int64_t m_sourceAddressOffset[3];
    unsigned int m_label;
    tSTD::CString<CAllocator> m_comment;
    unsigned int m_length;
};

// Hook for printing an encoded instruction into a string; prints nothing.
void DebugShaderInstruction(const void* instruction, tSTD::CString<CAllocator>& out, bool verbose);
} // namespace GHAL3D
