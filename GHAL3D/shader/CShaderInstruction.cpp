// CShaderInstruction.cpp: field access, validation and length, and the token-stream writer and
// reader of GHAL3D::CShaderInstruction.
#include "GHAL3D/shader/CShaderInstruction.h"

#include <cstring>

namespace GHAL3D
{
namespace
{
// What an out-of-range getter index reads: zero.
const SShaderDestinationRegisterToken g_cZeroDestinationToken(0u);
// The getters return references, so the out-of-range value must be an object that outlives the
// call. These constants live as long as the program, and every out-of-range read shares them.
const SShaderSourceRegisterToken g_cZeroSourceToken(0u);
const int64_t g_cZeroOffset = 0;
const uint32_t g_cZeroWord = 0;

// Sizes in bytes of the items in the token stream. Compile adds these up, while WriteToStream and
// ReadFromStream move the items with 4-byte and 8-byte calls, so a change to one of them needs the
// same change in the others.
constexpr uint32_t kOpcodeBytes = 4;
constexpr uint32_t kDestinationBytes = 4;
constexpr uint32_t kSourceBytes = 8;
constexpr uint32_t kOffsetBytes = 8;
constexpr uint32_t kImmediateBytes = 4;
// Three 64-bit offsets, 3 * 8 bytes, written one after the other.
constexpr uint32_t kAddressOffsetBytes = 24;
constexpr uint32_t kLabelBytes = 4;

// Bits 28 to 31 of a source token: negate, absolute, address offset, indirect register.
constexpr uint64_t kSourceModifierBits = 0xF0000000ull;

// Counts the bytes before the terminating zero. A string that holds no text counts as 0, so
// Compile refuses a missing comment in the same way as an empty one.
uint64_t CommentLength(const tSTD::CString<CAllocator>& comment)
{
    const char* text = comment;
    return text == nullptr ? 0 : std::strlen(text);
}

// Both ends belong to the range. The opcode checks below rest on the numeric order of the opcode
// enumerators, so adding or moving an enumerator can change which opcodes pass.
bool InRange(unsigned int value, unsigned int low, unsigned int high)
{
    return value >= low && value <= high;
}

// Writes element i of a per-operand array; an index past its end is ignored.
template <class T, size_t N> void StoreAt(T (&array)[N], unsigned int i, const T& value)
{
    if (i < N)
    {
        array[i] = value;
    }
}

// Element i of a per-operand array; an index past its end reads `outside`.
template <class T, size_t N> const T& LoadAt(const T (&array)[N], unsigned int i, const T& outside)
{
    // Returns a reference to the element or to `outside` itself, so `outside` must not be a
    // temporary; the getters pass the namespace constants above.
    return i < N ? array[i] : outside;
}

// The index register of a destination: TEMP or INPUT, one channel, no modifiers and no
// further indirection.
bool IsValidDestinationIndexToken(const SShaderSourceRegisterToken& token)
{
    const SHADER_REGISTER_FILE file = token.GetFile();
    // The mask tests four enables at once. The indirect offset enable is not among them: an index
    // register may carry an offset of its own, which CheckDestination counts and the stream
    // stores.
    return (file == SHADER_REGISTER_FILE_TEMP || file == SHADER_REGISTER_FILE_INPUT) &&
           token.GetSwizzle().IsReplicate() && (token.m_value & kSourceModifierBits) == 0;
}

// The indirect or vertex access register of a source: TEMP, INPUT, CONSTANT_BUFFER or
// CONSTANT, one channel, bits 28 to 31 clear.
bool IsValidSourceIndexToken(const SShaderSourceRegisterToken& token)
{
    switch (token.GetFile())
    {
    case SHADER_REGISTER_FILE_TEMP:
    case SHADER_REGISTER_FILE_INPUT:
    case SHADER_REGISTER_FILE_CONSTANT_BUFFER:
    case SHADER_REGISTER_FILE_CONSTANT:
        return token.GetSwizzle().IsReplicate() && (token.m_value & kSourceModifierBits) == 0;
    default:
        return false;
    }
}

// Negate, absolute, address offset, indirect register and indirect offset all clear.
bool HasNoModifiers(const SShaderSourceRegisterToken& token)
{
    // The vertex access enables are not part of this test. For an immediate they have no effect
    // anyway, since length, writer and reader all leave the operand before looking at them.
    return !token.GetNegateEnable() && !token.GetAbsoluteEnable() &&
           !token.GetAddressOffsetEnable() && !token.GetIndirectRegisterEnable() &&
           !token.GetIndirectOffsetEnable();
}

// Appends little-endian items at a byte position; the caller has reserved the length.
class CTokenWriter
{
public:
    explicit CTokenWriter(void* out) : m_p(static_cast<uint8_t*>(out)) {}
    void Put32(uint32_t value) { Put(&value, 4); }
    void Put64(uint64_t value) { Put(&value, 8); }
    void Put(const void* bytes, size_t n)
    {
        // Copies the bytes as they lie in memory, so the little-endian layout follows from the
        // host's byte order. Going through memcpy also means the output position needs no
        // alignment, which 8-byte items after a 4-byte header would not have.
        std::memcpy(m_p, bytes, n);
        m_p += n;
    }

private:
    uint8_t* m_p;
};

// Takes little-endian items from a bounded byte range; every read fails, taking nothing,
// when the item would run past the end.
class CTokenReader
{
public:
    // A null input counts as zero bytes, so the first read fails instead of touching the pointer.
    CTokenReader(const void* in, unsigned int available)
        : m_p(static_cast<const uint8_t*>(in)), m_left(in == nullptr ? 0 : available)
    {
    }
    bool Get32(uint32_t& value) { return Get(&value, 4); }
    bool Get64(uint64_t& value) { return Get(&value, 8); }
    // Signed overload for the offsets. It takes the same eight bytes, so a negative offset comes
    // back with the bit pattern that WriteToStream stored.
    bool Get64(int64_t& value) { return Get(&value, 8); }
    bool Get(void* bytes, uint32_t n)
    {
        // The check comes before the copy, so a failed read leaves both the target and the
        // position as they were.
        if (m_left < n)
        {
            return false;
        }
        std::memcpy(bytes, m_p, n);
        Skip(n);
        return true;
    }
    // Takes 64 bits so that a word count multiplied by the word size is compared whole. With
    // 0x40000001 words the product is 0x100000004, which would shrink to 4 in 32 bits and pass.
    bool CanTake(uint64_t n) const { return n <= m_left; }
    // Does not check n. The caller must already know that n bytes are left, through the test in
    // Get, through CanTake or by having found the comment's end; otherwise m_left would wrap to a
    // huge count.
    void Skip(uint32_t n)
    {
        m_p += n;
        m_left -= n;
    }
    const uint8_t* Position() const { return m_p; }
    uint32_t Left() const { return m_left; }

private:
    const uint8_t* m_p;
    uint32_t m_left;
};
} // namespace

// Copies the operands slot by slot through CopyDestination and CopySource, then the fields that
// belong to the instruction as a whole: address offset, label, length and comment. The length is
// taken over as it stands, without a new Compile.
CShaderInstruction& CShaderInstruction::operator=(const CShaderInstruction& other)
{
    if (this == &other)
    {
        return *this;
    }
    m_header = other.m_header;
    for (unsigned int d = 0; d < kMaxDestinations; ++d)
    {
        // The first index is the slot in `other`, the second the slot in this instruction.
        CopyDestination(other, d, d);
    }
    m_predicateRegister = other.m_predicateRegister;
    for (unsigned int s = 0; s < kMaxSources; ++s)
    {
        CopySource(other, s, s);
    }
    for (unsigned int k = 0; k < 3; ++k)
    {
        m_sourceAddressOffset[k] = other.m_sourceAddressOffset[k];
    }
    m_label = other.m_label;
    m_length = other.m_length;
    if (static_cast<const char*>(other.m_comment) != nullptr)
    {
        m_comment = other.m_comment;
    }
    else if (static_cast<const char*>(m_comment) != nullptr)
    {
        // An instruction without a comment gives nothing to assign from; start afresh.
        m_comment.~CString();
        // Building a new string in the same place leaves a live object for later assignments and
        // for the member's own destruction.
        new (&m_comment) tSTD::CString<CAllocator>();
    }
    return *this;
}

// Returns the tokens to their initial values and clears offsets, immediates, label and length. The
// comment string is left alone: Compile and WriteToStream look at it only while the header's
// comment enable is set.
void CShaderInstruction::Init()
{
    m_header = g_cInitShaderOpcodeToken;
    for (unsigned int d = 0; d < kMaxDestinations; ++d)
    {
        m_destinationRegister[d] = g_cInitShaderDestinationRegisterToken;
        m_destinationIndirectRegister[d] = g_cInitShaderSourceRegisterToken;
        m_destinationIndirectRegisterOffset[d] = 0;
        m_destinationIndirectOffset[d] = 0;
    }
    m_predicateRegister = g_cInitShaderSourceRegisterToken;
    for (unsigned int s = 0; s < kMaxSources; ++s)
    {
        m_sourceRegister[s] = g_cInitShaderSourceRegisterToken;
        for (unsigned int c = 0; c < kChannels; ++c)
        {
            m_sourceImmediateValue[s][c] = 0;
        }
        m_sourceIndirectRegister[s] = g_cInitShaderSourceRegisterToken;
        m_sourceIndirectRegisterOffset[s] = 0;
        m_sourceIndirectOffset[s] = 0;
        m_sourceVertexAccessRegister[s] = g_cInitShaderSourceRegisterToken;
        m_sourceVertexAccessRegisterOffset[s] = 0;
        m_sourceVertexAccessOffset[s] = 0;
    }
    for (unsigned int k = 0; k < 3; ++k)
    {
        m_sourceAddressOffset[k] = 0;
    }
    m_label = 0;
    // Zero until Compile works the length out. The setters below do not update it, so Compile has
    // to run again after the last change and before the length is used to size a buffer.
    m_length = 0;
}

// ---- destinations ---------------------------------------------------------------------------

void CShaderInstruction::SetDestinationRegister(unsigned int i,
                                                const SShaderDestinationRegisterToken& token)
{
    // Stores the token alone. Its enable bits decide whether the index register and offsets of the
    // same slot are counted, checked and written; those values have setters of their own.
    StoreAt(m_destinationRegister, i, token);
}

// The reference points into the instruction, so it shows later changes to the slot and must not be
// kept longer than the instruction lives.
const SShaderDestinationRegisterToken&
CShaderInstruction::GetDestinationRegister(unsigned int i) const
{
    return LoadAt(m_destinationRegister, i, g_cZeroDestinationToken);
}

// Does not set the indirect register enable in the destination token. Without that enable the
// register stored here is neither counted nor written.
void CShaderInstruction::SetDestinationIndirectRegister(unsigned int i,
                                                        const SShaderSourceRegisterToken& token)
{
    StoreAt(m_destinationIndirectRegister, i, token);
}

const SShaderSourceRegisterToken&
CShaderInstruction::GetDestinationIndirectRegister(unsigned int i) const
{
    return LoadAt(m_destinationIndirectRegister, i, g_cZeroSourceToken);
}

// This offset belongs to the index register: it takes part only when the index token has its
// indirect offset enable set and the destination token enables the index register.
void CShaderInstruction::SetDestinationIndirectRegisterOffset(unsigned int i, int64_t offset)
{
    StoreAt(m_destinationIndirectRegisterOffset, i, offset);
}

const int64_t& CShaderInstruction::GetDestinationIndirectRegisterOffset(unsigned int i) const
{
    return LoadAt(m_destinationIndirectRegisterOffset, i, g_cZeroOffset);
}

// This offset belongs to the destination token itself and depends on that token's indirect offset
// enable, whether or not there is an index register.
void CShaderInstruction::SetDestinationIndirectOffset(unsigned int i, int64_t offset)
{
    StoreAt(m_destinationIndirectOffset, i, offset);
}

const int64_t& CShaderInstruction::GetDestinationIndirectOffset(unsigned int i) const
{
    return LoadAt(m_destinationIndirectOffset, i, g_cZeroOffset);
}

// ---- sources --------------------------------------------------------------------------------

void CShaderInstruction::SetSourceRegister(unsigned int i, const SShaderSourceRegisterToken& token)
{
    StoreAt(m_sourceRegister, i, token);
}

const SShaderSourceRegisterToken& CShaderInstruction::GetSourceRegister(unsigned int i) const
{
    return LoadAt(m_sourceRegister, i, g_cZeroSourceToken);
}

void CShaderInstruction::SetSourceImmediateValue(unsigned int i, SHADER_CHANNEL c,
                                                 const void* value)
{
    // The cast to unsigned turns a negative channel into a large number, so one comparison covers
    // both ends. The value is taken as 32 raw bits, which lets a caller pass the address of a
    // float or an integer. The word count in the source token is not changed here.
    if (i < kMaxSources && static_cast<uint32_t>(c) < kChannels && value != nullptr)
    {
        std::memcpy(&m_sourceImmediateValue[i][c], value, sizeof(uint32_t));
    }
}

const uint32_t& CShaderInstruction::GetSourceImmediateValue(unsigned int i, SHADER_CHANNEL c) const
{
    return (i < kMaxSources && static_cast<uint32_t>(c) < kChannels) ? m_sourceImmediateValue[i][c]
                                                                     : g_cZeroWord;
}

// As with destinations, the register takes effect only through the enable in the source token,
// which has to be set separately.
void CShaderInstruction::SetSourceIndirectRegister(unsigned int i,
                                                   const SShaderSourceRegisterToken& token)
{
    StoreAt(m_sourceIndirectRegister, i, token);
}

const SShaderSourceRegisterToken&
CShaderInstruction::GetSourceIndirectRegister(unsigned int i) const
{
    return LoadAt(m_sourceIndirectRegister, i, g_cZeroSourceToken);
}

// Offset of the index register, used when that register's own token enables it;
// SetSourceIndirectOffset sets the one that the source token enables.
void CShaderInstruction::SetSourceIndirectRegisterOffset(unsigned int i, int64_t offset)
{
    StoreAt(m_sourceIndirectRegisterOffset, i, offset);
}

const int64_t& CShaderInstruction::GetSourceIndirectRegisterOffset(unsigned int i) const
{
    return LoadAt(m_sourceIndirectRegisterOffset, i, g_cZeroOffset);
}

void CShaderInstruction::SetSourceIndirectOffset(unsigned int i, int64_t offset)
{
    StoreAt(m_sourceIndirectOffset, i, offset);
}

const int64_t& CShaderInstruction::GetSourceIndirectOffset(unsigned int i) const
{
    return LoadAt(m_sourceIndirectOffset, i, g_cZeroOffset);
}

// The vertex access register is a second index beside the indirect register, with its own enable
// in the source token, its own optional offset and its own place in the stream, ahead of the
// indirect register.
void CShaderInstruction::SetSourceVertexAccessRegister(unsigned int i,
                                                       const SShaderSourceRegisterToken& token)
{
    StoreAt(m_sourceVertexAccessRegister, i, token);
}

const SShaderSourceRegisterToken&
CShaderInstruction::GetSourceVertexAccessRegister(unsigned int i) const
{
    return LoadAt(m_sourceVertexAccessRegister, i, g_cZeroSourceToken);
}

void CShaderInstruction::SetSourceVertexAccessRegisterOffset(unsigned int i, int64_t offset)
{
    StoreAt(m_sourceVertexAccessRegisterOffset, i, offset);
}

const int64_t& CShaderInstruction::GetSourceVertexAccessRegisterOffset(unsigned int i) const
{
    return LoadAt(m_sourceVertexAccessRegisterOffset, i, g_cZeroOffset);
}

void CShaderInstruction::SetSourceVertexAccessOffset(unsigned int i, int64_t offset)
{
    StoreAt(m_sourceVertexAccessOffset, i, offset);
}

const int64_t& CShaderInstruction::GetSourceVertexAccessOffset(unsigned int i) const
{
    return LoadAt(m_sourceVertexAccessOffset, i, g_cZeroOffset);
}

// One triple serves the whole instruction, and the enable is kept on source 0. Setting (1, 0, -1)
// turns it on and adds 24 bytes to the next computed length; (0, 0, 0) turns it off and the bytes
// disappear.
void CShaderInstruction::SetSourceAddressOffset(int64_t u, int64_t v, int64_t w)
{
    m_sourceAddressOffset[0] = u;
    m_sourceAddressOffset[1] = v;
    m_sourceAddressOffset[2] = w;
    // The enable is part of the source 0 token, so a later SetSourceRegister(0, ...) replaces it
    // with whatever the new token holds. Set the register first and the offsets after it.
    m_sourceRegister[0].SetAddressOffsetEnable(u != 0 || v != 0 || w != 0);
}

void CShaderInstruction::SetComment(const tSTD::CString<CAllocator>& comment)
{
    // A string without text leaves the present comment in place rather than clearing it. The
    // header's comment enable is not touched in either case.
    if (static_cast<const char*>(comment) == nullptr)
    {
        return;
    }
    m_comment = comment;
}

// Copies source j of `from` into source i of this instruction; `from` may be this instruction,
// which duplicates an operand into another slot. The address offset triple is not copied because
// it belongs to no slot, so a copied token can bring the enable while the offsets stay those held
// here.
void CShaderInstruction::CopySource(const CShaderInstruction& from, unsigned int j, unsigned int i)
{
    // Both indices are tested before anything is written, so a bad one leaves the slot whole.
    if (i >= kMaxSources || j >= kMaxSources)
    {
        return;
    }
    m_sourceRegister[i] = from.m_sourceRegister[j];
    for (unsigned int c = 0; c < kChannels; ++c)
    {
        m_sourceImmediateValue[i][c] = from.m_sourceImmediateValue[j][c];
    }
    m_sourceIndirectRegister[i] = from.m_sourceIndirectRegister[j];
    m_sourceIndirectRegisterOffset[i] = from.m_sourceIndirectRegisterOffset[j];
    m_sourceIndirectOffset[i] = from.m_sourceIndirectOffset[j];
    m_sourceVertexAccessRegister[i] = from.m_sourceVertexAccessRegister[j];
    m_sourceVertexAccessRegisterOffset[i] = from.m_sourceVertexAccessRegisterOffset[j];
    m_sourceVertexAccessOffset[i] = from.m_sourceVertexAccessOffset[j];
}

// Same index order as CopySource: j is the slot read in `from`, i the slot written here.
void CShaderInstruction::CopyDestination(const CShaderInstruction& from, unsigned int j,
                                         unsigned int i)
{
    if (i >= kMaxDestinations || j >= kMaxDestinations)
    {
        return;
    }
    m_destinationRegister[i] = from.m_destinationRegister[j];
    m_destinationIndirectRegister[i] = from.m_destinationIndirectRegister[j];
    m_destinationIndirectRegisterOffset[i] = from.m_destinationIndirectRegisterOffset[j];
    m_destinationIndirectOffset[i] = from.m_destinationIndirectOffset[j];
}

// ---- validation and length ------------------------------------------------------------------

bool CShaderInstruction::CheckDestination(unsigned int d, uint64_t& length) const
{
    const SShaderDestinationRegisterToken& token = m_destinationRegister[d];
    const SShaderSourceRegisterToken& index = m_destinationIndirectRegister[d];
    const unsigned int opcode = m_header.GetOpcode();
    // Lengths are added before and apart from the validity checks. Even a refused instruction must
    // get the length of the bytes the writer would produce, because ReadFromStream compares it
    // with the bytes consumed.
    length += kDestinationBytes;
    if (token.GetIndirectRegisterEnable())
    {
        // With an index register that has an offset, plus an offset of its own, a destination
        // takes 4 + 8 + 8 + 8 = 28 bytes.
        length += kSourceBytes + (index.GetIndirectOffsetEnable() ? kOffsetBytes : 0);
    }
    if (token.GetIndirectOffsetEnable())
    {
        length += kOffsetBytes;
    }
    switch (token.GetFile())
    {
    // These two files are accepted under every opcode and with any enables.
    case SHADER_REGISTER_FILE_PREDICATE:
    case SHADER_REGISTER_FILE_FILE11:
        return true;
    case SHADER_REGISTER_FILE_TEMP:
    case SHADER_REGISTER_FILE_OUTPUT:
        // The index token is judged only when it is enabled; a leftover one is not written and so
        // cannot make the instruction invalid.
        return !token.GetIndirectRegisterEnable() || IsValidDestinationIndexToken(index);
    case SHADER_REGISTER_FILE_UAV:
    case SHADER_REGISTER_FILE_TGSM:
        // In the first opcode range only destination 0 may be one of these files; in the second
        // any destination may.
        return (d == 0 && InRange(opcode, SHADER_OPCODE_LD_UAV_TYPED, SHADER_OPCODE_ATOMIC8)) ||
               InRange(opcode, SHADER_OPCODE_IMM_ATOMIC_AC0, SHADER_OPCODE_IMM_ATOMIC9);
    default:
        return false;
    }
}

bool CShaderInstruction::CheckPredicate(uint64_t& length) const
{
    const SShaderSourceRegisterToken& token = m_predicateRegister;
    length += kSourceBytes;
    // Negate is left out of the test, so a negated predicate passes.
    return token.GetFile() == SHADER_REGISTER_FILE_PREDICATE && !token.GetAbsoluteEnable() &&
           !token.GetAddressOffsetEnable() && !token.GetIndirectRegisterEnable() &&
           !token.GetIndirectOffsetEnable();
}

// Not const, unlike the other two checks, because it may rewrite the swizzle of an immediate.
bool CShaderInstruction::CheckSource(unsigned int s, uint64_t& length)
{
    SShaderSourceRegisterToken& token = m_sourceRegister[s];
    const unsigned int opcode = m_header.GetOpcode();
    const SHADER_REGISTER_FILE file = token.GetFile();
    length += kSourceBytes;

    // An immediate ends here, before any enable is looked at. WriteToStream and ReadFromStream
    // leave it at the same point, and the three must stay in step.
    if (file == SHADER_REGISTER_FILE_IMMEDIATE)
    {
        // Only the immediate words follow; the number counts them.
        const uint32_t words = token.GetNumber();
        // Widened to 64 bits before the multiplication so that a large word count cannot wrap into
        // a small length.
        length += uint64_t(words) * kImmediateBytes;
        // The swizzle is brought to the initial one instead of being refused, so a stream that is
        // read and written again can differ in this token while its length stays the same.
        if (token.GetSwizzle() != g_cInitShaderSwizzle)
        {
            token.SetSwizzle(g_cInitShaderSwizzle);
        }
        // A scalar immediate takes 8 + 4 = 12 bytes, a four-component one 8 + 16 = 24.
        return (words == 1 || words == 4) && HasNoModifiers(token);
    }

    // Every item an enable requests is counted, whatever the file.
    bool valid = true;
    // With every enable set, both index registers carrying offsets, a source takes 8 + 16 + 8 + 16
    // + 8 + 24 = 80 bytes.
    if (token.GetVertexAccessRegisterEnable())
    {
        const SShaderSourceRegisterToken& vertex = m_sourceVertexAccessRegister[s];
        length += kSourceBytes + (vertex.GetIndirectOffsetEnable() ? kOffsetBytes : 0);
    }
    if (token.GetVertexAccessOffsetEnable())
    {
        length += kOffsetBytes;
    }
    if (token.GetIndirectRegisterEnable())
    {
        const SShaderSourceRegisterToken& index = m_sourceIndirectRegister[s];
        length += kSourceBytes + (index.GetIndirectOffsetEnable() ? kOffsetBytes : 0);
    }
    if (token.GetIndirectOffsetEnable())
    {
        length += kOffsetBytes;
    }
    if (token.GetAddressOffsetEnable())
    {
        length += kAddressOffsetBytes;
    }

    // The type is asked for per source, since the operands of one opcode need not share a type.
    // Negate and absolute are accepted for float and int operands only.
    const SHADER_OPCODE_TYPE type = m_header.GetOpcodeType(s);
    const bool modifiersAllowed =
        type == SHADER_OPCODE_TYPE_FLOAT || type == SHADER_OPCODE_TYPE_INT;
    const bool modifierOk =
        modifiersAllowed || (!token.GetNegateEnable() && !token.GetAbsoluteEnable());

    switch (file)
    {
    case SHADER_REGISTER_FILE_TEMP:
    case SHADER_REGISTER_FILE_INPUT:
    case SHADER_REGISTER_FILE_OUTPUT:
    case SHADER_REGISTER_FILE_CONSTANT_BUFFER:
    case SHADER_REGISTER_FILE_TESS_INPUT13:
    case SHADER_REGISTER_FILE_TESS_INPUT14:
        valid = modifierOk;
        // Like the destination index, each index token is checked only when its enable is set.
        if (token.GetVertexAccessRegisterEnable() &&
            !IsValidSourceIndexToken(m_sourceVertexAccessRegister[s]))
        {
            valid = false;
        }
        if (token.GetIndirectRegisterEnable() &&
            !IsValidSourceIndexToken(m_sourceIndirectRegister[s]))
        {
            valid = false;
        }
        return valid;
    case SHADER_REGISTER_FILE_SAMPLER:
        return s == 2 && m_header.IsSample() && HasNoModifiers(token);
    case SHADER_REGISTER_FILE_RESOURCE:
        // The slot that may hold a resource depends on the opcode: source 1 for the first group,
        // source 0 for the sample information opcodes and source 2 for the structured load.
        valid = (s == 1 && (InRange(opcode, SHADER_OPCODE_LD, SHADER_OPCODE_RESINFO_B) ||
                            InRange(opcode, SHADER_OPCODE_LD_B, SHADER_OPCODE_SAMPLE_Y) ||
                            opcode == SHADER_OPCODE_LD_RAW)) ||
                (s == 0 && InRange(opcode, SHADER_OPCODE_SAMPLEINFO, SHADER_OPCODE_SAMPLEPOS)) ||
                (s == 2 && opcode == SHADER_OPCODE_LD_STRUCTURED);
        return valid && HasNoModifiers(token);
    case SHADER_REGISTER_FILE_CONSTANT:
        // Negate and absolute follow the operand type here, but neither indexing nor an address
        // offset is accepted.
        return modifierOk && !token.GetAddressOffsetEnable() &&
               !token.GetIndirectRegisterEnable() && !token.GetIndirectOffsetEnable();
    case SHADER_REGISTER_FILE_PREDICATE:
        // A predicate can be a source only as the condition of these opcodes, in slot 0 and
        // reduced to one channel.
        switch (opcode)
        {
        case SHADER_OPCODE_IF:
        case SHADER_OPCODE_CONTINUEC:
        case SHADER_OPCODE_BREAKC:
        case SHADER_OPCODE_CALLC:
        case SHADER_OPCODE_RETC:
        case SHADER_OPCODE_WHILE:
        case SHADER_OPCODE_ENDDOC:
        case SHADER_OPCODE_DISCARD:
            return s == 0 && token.GetSwizzle().IsReplicate();
        default:
            return false;
        }
    case SHADER_REGISTER_FILE_FILE10:
    case SHADER_REGISTER_FILE_FILE15:
    case SHADER_REGISTER_FILE_FILE16:
    case SHADER_REGISTER_FILE_FILE17:
        return HasNoModifiers(token);
    case SHADER_REGISTER_FILE_FILE12:
        return s == 0 && InRange(opcode, SHADER_OPCODE_SAMPLEINFO, SHADER_OPCODE_SAMPLEPOS) &&
               HasNoModifiers(token);
    case SHADER_REGISTER_FILE_UAV:
    case SHADER_REGISTER_FILE_TGSM:
        // Slots follow the same pattern as for resources, with a shorter list of opcodes.
        return (s == 1 &&
                (opcode == SHADER_OPCODE_LD || opcode == SHADER_OPCODE_LD_B ||
                 opcode == SHADER_OPCODE_LD_UAV_TYPED || opcode == SHADER_OPCODE_LD_RAW)) ||
               (s == 2 && opcode == SHADER_OPCODE_LD_STRUCTURED);
    case SHADER_REGISTER_FILE_FILE21:
    case SHADER_REGISTER_FILE_FILE22:
    case SHADER_REGISTER_FILE_FILE23:
    case SHADER_REGISTER_FILE_FILE24:
        return true;
    default:
        // FILE_NONE, FILE11, FILE18 and the unassigned values 25 to 31.
        return false;
    }
}

// Works out m_length and checks the operands. Returns 1 for a valid instruction and 2 for a
// refused one; the length is stored in both cases. Run it before WriteToStream, whose output
// buffer needs m_length bytes.
RETVAL CShaderInstruction::Compile()
{
    uint64_t length = kOpcodeBytes;
    bool valid = true;
    // A missing comparison is an error only for opcodes that carry one; the conditional below is
    // treated alike.
    if (m_header.HasComparison() && m_header.GetComparison() == SHADER_COMPARISON_NONE)
    {
        valid = false;
    }
    if (m_header.HasConditional() && m_header.GetConditional() == SHADER_CONDITIONAL_NONE)
    {
        valid = false;
    }
    const unsigned int destinations = m_header.GetDestinationRegisterCount();
    for (unsigned int d = 0; d < destinations; ++d)
    {
        // The call stands to the left of && so that it runs even after an earlier operand failed.
        // The other way round, the rest of the operands would be skipped and the length would come
        // out too short.
        valid = CheckDestination(d, length) && valid;
    }
    if (m_header.GetPredicateEnable())
    {
        valid = CheckPredicate(length) && valid;
    }
    const unsigned int sources = m_header.GetSourceRegisterCount();
    for (unsigned int s = 0; s < sources; ++s)
    {
        valid = CheckSource(s, length) && valid;
    }
    if (m_header.HasLabel())
    {
        length += kLabelBytes;
    }
    if (m_header.GetCommentEnable())
    {
        const uint64_t characters = CommentLength(m_comment);
        // The text and its zero byte: "abc" adds 4. An empty comment still adds 1, the byte the
        // writer emits for it, although the instruction is refused.
        length += characters + 1;
        if (characters == 0)
        {
            valid = false;
        }
    }
    // No real instruction comes near 4 GiB; one that would is refused rather than wrapped.
    if (length > 0xFFFFFFFFull)
    {
        valid = false;
        // Clamped so that the stored length does not wrap to a small number that would lead to a
        // short buffer.
        length = 0xFFFFFFFFull;
    }
    m_length = static_cast<unsigned int>(length);
    return valid ? 1 : 2;
}

// ---- token stream ---------------------------------------------------------------------------

RETVAL CShaderInstruction::WriteToStream(void* out) const
{
    // Nothing here is checked against the size of `out`, which must hold the length Compile
    // computed for the instruction in its present state. The order of the items below is the
    // stream format and has to match ReadFromStream step by step.
    CTokenWriter w(out);
    w.Put32(m_header.m_value);
    const unsigned int destinations = m_header.GetDestinationRegisterCount();
    for (unsigned int d = 0; d < destinations; ++d)
    {
        const SShaderDestinationRegisterToken& token = m_destinationRegister[d];
        w.Put32(token.m_value);
        // Optional items carry no marks of their own. A reader knows that they follow only from
        // the enable bits in the token just written, so the token must come first.
        if (token.GetIndirectRegisterEnable())
        {
            w.Put64(m_destinationIndirectRegister[d].m_value);
            if (m_destinationIndirectRegister[d].GetIndirectOffsetEnable())
            {
                // The cast keeps the bit pattern: an offset of -1 is stored as eight bytes of
                // 0xFF.
                w.Put64(static_cast<uint64_t>(m_destinationIndirectRegisterOffset[d]));
            }
        }
        if (token.GetIndirectOffsetEnable())
        {
            w.Put64(static_cast<uint64_t>(m_destinationIndirectOffset[d]));
        }
    }
    if (m_header.GetPredicateEnable())
    {
        w.Put64(m_predicateRegister.m_value);
    }
    const unsigned int sources = m_header.GetSourceRegisterCount();
    for (unsigned int s = 0; s < sources; ++s)
    {
        const SShaderSourceRegisterToken& token = m_sourceRegister[s];
        w.Put64(token.m_value);
        if (token.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE)
        {
            // Words beyond the four held (only in an instruction Compile refuses) are zero,
            // so the bytes written always match the length.
            const uint32_t words = token.GetNumber();
            for (uint32_t k = 0; k < words; ++k)
            {
                w.Put32(k < kChannels ? m_sourceImmediateValue[s][k] : 0u);
            }
            // The enables of an immediate token are not looked at, just as CheckSource does not
            // count them.
            continue;
        }
        if (token.GetVertexAccessRegisterEnable())
        {
            w.Put64(m_sourceVertexAccessRegister[s].m_value);
            if (m_sourceVertexAccessRegister[s].GetIndirectOffsetEnable())
            {
                w.Put64(static_cast<uint64_t>(m_sourceVertexAccessRegisterOffset[s]));
            }
        }
        if (token.GetVertexAccessOffsetEnable())
        {
            w.Put64(static_cast<uint64_t>(m_sourceVertexAccessOffset[s]));
        }
        if (token.GetIndirectRegisterEnable())
        {
            w.Put64(m_sourceIndirectRegister[s].m_value);
            if (m_sourceIndirectRegister[s].GetIndirectOffsetEnable())
            {
                w.Put64(static_cast<uint64_t>(m_sourceIndirectRegisterOffset[s]));
            }
        }
        if (token.GetIndirectOffsetEnable())
        {
            w.Put64(static_cast<uint64_t>(m_sourceIndirectOffset[s]));
        }
        if (token.GetAddressOffsetEnable())
        {
            // The triple is shared, so each source with the enable set writes the same three
            // values.
            for (unsigned int k = 0; k < 3; ++k)
            {
                w.Put64(static_cast<uint64_t>(m_sourceAddressOffset[k]));
            }
        }
    }
    if (m_header.HasLabel())
    {
        w.Put32(m_label);
    }
    if (m_header.GetCommentEnable())
    {
        const char* text = m_comment;
        if (text != nullptr)
        {
            w.Put(text, std::strlen(text));
        }
        // Written even when no text is held, which matches the extra byte Compile counts.
        w.Put("", 1);
    }
    return 1;
}

// Reads one instruction from the start of `in`; bytes after it are allowed and left alone. Returns
// 1 for a valid instruction, 2 for one that is cut short or refused and 8 when the comment cannot
// be stored. After success m_length tells how far to advance to the next instruction.
RETVAL CShaderInstruction::ReadFromStream(const void* in, unsigned int available)
{
    Init();
    CTokenReader r(in, available);
    // Goes false at the first read that runs out of bytes. Every later step tests it, so nothing
    // is decided from a token that was not read.
    bool complete = r.Get32(m_header.m_value);

    const unsigned int destinations = m_header.GetDestinationRegisterCount();
    for (unsigned int d = 0; complete && d < destinations; ++d)
    {
        SShaderDestinationRegisterToken& token = m_destinationRegister[d];
        complete = r.Get32(token.m_value);
        if (complete && token.GetIndirectRegisterEnable())
        {
            complete = r.Get64(m_destinationIndirectRegister[d].m_value);
            if (complete && m_destinationIndirectRegister[d].GetIndirectOffsetEnable())
            {
                complete = r.Get64(m_destinationIndirectRegisterOffset[d]);
            }
        }
        if (complete && token.GetIndirectOffsetEnable())
        {
            complete = r.Get64(m_destinationIndirectOffset[d]);
        }
    }
    if (complete && m_header.GetPredicateEnable())
    {
        complete = r.Get64(m_predicateRegister.m_value);
    }
    const unsigned int sources = m_header.GetSourceRegisterCount();
    for (unsigned int s = 0; complete && s < sources; ++s)
    {
        SShaderSourceRegisterToken& token = m_sourceRegister[s];
        complete = r.Get64(token.m_value);
        if (!complete)
        {
            break;
        }
        if (token.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE)
        {
            const uint32_t words = token.GetNumber();
            // Checks the whole block of words before the loop. The reads and skips inside then
            // cannot run past the end, and an oversized count in damaged data is turned away
            // without looping over it.
            complete = r.CanTake(uint64_t(words) * kImmediateBytes);
            for (uint32_t k = 0; complete && k < words; ++k)
            {
                if (k < kChannels)
                {
                    r.Get32(m_sourceImmediateValue[s][k]);
                }
                else
                {
                    // Only four words can be held, yet the position must pass all of them to stay
                    // aligned with the next item. Compile refuses such a count afterwards.
                    r.Skip(kImmediateBytes);
                }
            }
            // If the words did not fit, the loop condition sees `complete` false and stops.
            continue;
        }
        if (token.GetVertexAccessRegisterEnable())
        {
            complete = r.Get64(m_sourceVertexAccessRegister[s].m_value);
            if (complete && m_sourceVertexAccessRegister[s].GetIndirectOffsetEnable())
            {
                complete = r.Get64(m_sourceVertexAccessRegisterOffset[s]);
            }
        }
        if (complete && token.GetVertexAccessOffsetEnable())
        {
            complete = r.Get64(m_sourceVertexAccessOffset[s]);
        }
        if (complete && token.GetIndirectRegisterEnable())
        {
            complete = r.Get64(m_sourceIndirectRegister[s].m_value);
            if (complete && m_sourceIndirectRegister[s].GetIndirectOffsetEnable())
            {
                complete = r.Get64(m_sourceIndirectRegisterOffset[s]);
            }
        }
        if (complete && token.GetIndirectOffsetEnable())
        {
            complete = r.Get64(m_sourceIndirectOffset[s]);
        }
        if (complete && token.GetAddressOffsetEnable())
        {
            // Fills the one triple of the instruction, whichever source asked for it.
            for (unsigned int k = 0; complete && k < 3; ++k)
            {
                complete = r.Get64(m_sourceAddressOffset[k]);
            }
        }
    }
    if (complete && m_header.HasLabel())
    {
        complete = r.Get32(m_label);
    }
    if (complete && m_header.GetCommentEnable())
    {
        // The comment must end with its zero byte inside the available bytes.
        const void* end = std::memchr(r.Position(), 0, r.Left());
        // No zero byte in the remaining range means the comment was cut off. The search also makes
        // it sound to treat the bytes as a C string below.
        complete = end != nullptr;
        if (complete)
        {
            const char* text = reinterpret_cast<const char*>(r.Position());
            m_comment = text;
            // The text assigned is not null, so a null string afterwards means that it could not
            // be stored. The length is still the zero set by Init at this point.
            if (static_cast<const char*>(m_comment) == nullptr)
            {
                return 8;
            }
            // The distance to the zero byte plus one for the byte itself; for "abc" the position
            // moves by 4.
            r.Skip(static_cast<uint32_t>(static_cast<const uint8_t*>(end) - r.Position()) + 1);
        }
    }
    if (!complete)
    {
        // A length of zero tells the caller that there is no complete instruction to step over.
        m_length = 0;
        return 2;
    }
    // Checks the operands and computes the length from the fields just filled. With 100 bytes
    // available and 88 left, the length must come out as 12.
    const RETVAL result = Compile();
    // Compile counts exactly the items just read.
    if (m_length != available - r.Left())
    {
        m_length = 0;
        return 2;
    }
    // May still be 2 with m_length set: the instruction was read whole but breaks a rule, and its
    // length still gives the start of the next one.
    return result;
}

// Does nothing: no argument is read and the string is left unchanged.
void DebugShaderInstruction(const void*, tSTD::CString<CAllocator>&, bool) {}
} // namespace GHAL3D
