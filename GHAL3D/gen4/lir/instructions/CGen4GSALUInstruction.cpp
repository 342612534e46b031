// CGen4GSALUInstruction.cpp: creation, layouts, fields, answers and the value-numbering key of
// the geometry-stage ALU instruction (its conversions are in CGen4GSALUInstructionConvert.cpp).
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

namespace GHAL3D
{
namespace
{
// A write's dword count is tested against this: a multiple of 4 goes out as whole OWords, any
// other count as a scattered write.
constexpr unsigned int kDataPortDwordsPerMessage = 4;

bool IsRead(unsigned int op)
{
    return op == 3 || op == 5 || op == 7;
}

bool IsWrite(unsigned int op)
{
    return op == 4 || op == 6 || op == 8;
}
} // namespace

// Guards the fixed arrays of the key, which CreateHashKey fills one entry per operand. Predicate
// register sources have their own array, so they are taken off before the real sources are
// counted. Real sources need both a size and a swizzle entry, so the smaller array decides: two
// fit, a third does not.
bool CGen4GSALUValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    const unsigned int real = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    return in.GetNumRegDestinations() <= kDestinations &&
           in.GetNumPredicateRegSources() <= kPredicateSources &&
           in.GetNumImmSources() <= kImmediates && in.GetNumRawSources() <= kRawSources &&
           real <= kSourceSizes && real <= kSourceSwizzles;
}

bool CGen4GSALUValueNumberingHashKey::operator==(const CGen4GSALUValueNumberingHashKey& other) const
{
    // Comparing raw bytes works because the struct is packed, leaving no padding, and Create
    // zero-fills it, so unused entries match. A new field must keep both properties.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int CGen4GSALUValueNumberingHashKey::Compare(const CGen4GSALUValueNumberingHashKey& other) const
{
    // This order serves for sorting only and is not numeric: on a little-endian machine a field
    // holding 256 (bytes 00 01 00 00) sorts before one holding 1 (01 00 00 00).
    return std::memcmp(this, &other, sizeof(*this));
}

CGen4GSALUInstruction::CGen4GSALUInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                                             bool endOfThread)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_GS_ALU, executionSize), m_Opcode(opcode),
      m_EndOfThread(endOfThread ? 1 : 0)
{
}

RETVAL CGen4GSALUInstruction::Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int size,
                                     CGen4GSALUInstruction*& out)
{
    return Create(platform, opcode, executionSize, size, false, out);
}

RETVAL CGen4GSALUInstruction::Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int size,
                                     bool endOfThread, CGen4GSALUInstruction*& out)
{
    return CreateForFamilies(
        platform, 3, 9, out,
        [=] { return new CGen4GSALUInstruction(opcode, executionSize, endOfThread); }, size);
}

RETVAL CGen4GSALUInstruction::Initialize(unsigned int size)
{
    const unsigned int op = m_Opcode;
    // Turned down before AllocateLayout, so a bad opcode allocates no operands.
    if (op < GEN4_GSIL_READ_STREAM_BUFFER_INDEX || op > GEN4_GSIL_ADD_IMM_OVERFLOW)
    {
        return 2;
    }
    // The default is one register in and one out, both of the given size. The reads and the plain
    // register move match no branch below that alters it.
    SOperandLayout layout;
    layout.regSourceSizes[0] = size;
    layout.regDestinationSizes[0] = size;
    layout.regSources = 1;
    layout.regDestinations = 1;
    if (IsWrite(op))
    {
        // Header and data are two half registers each whatever the caller's size; size only
        // decides whether a destination exists to receive the write commit. Size 0 gives none,
        // size 2 gives one of two half registers.
        layout.regSources = 2;
        layout.regSourceSizes[0] = 2;
        layout.regSourceSizes[1] = 2;
        layout.regDestinations = size != 0 ? 1 : 0;
    }
    else if (op == GEN4_GSIL_FLAGTOREG)
    {
        layout.regSources = 0;
        layout.flagSources = 1;
    }
    else if (op == GEN4_GSIL_MOV_IMM)
    {
        layout.regSources = 0;
        layout.immediates = 1;
    }
    else if (op == GEN4_GSIL_OR_IMM || op == GEN4_GSIL_AND_IMM || op == GEN4_GSIL_ADD_IMM_OVERFLOW)
    {
        layout.immediates = 1;
        layout.flagDestinations = op == GEN4_GSIL_ADD_IMM_OVERFLOW ? 1 : 0;
    }
    else if (op == GEN4_GSIL_CMPN_GE_IMM)
    {
        // The result lives in the flag alone, so the default register destination is dropped.
        layout.immediates = 1;
        layout.regDestinations = 0;
        layout.flagDestinations = 1;
    }
    else if (op == GEN4_GSIL_PREDICATED_ADD_IMM)
    {
        layout.flagSources = 1;
        layout.immediates = 1;
    }
    const RETVAL result = AllocateLayout(layout);
    // Success is the low bit: 1 passes, while 2 and 8 both have it clear.
    if ((result & 1) == 0)
    {
        return result;
    }
    // Has to follow AllocateLayout, since the read case takes its count from the operands just
    // laid out. A write starts from the default count of 4 dwords, hence 4 half registers, until
    // SetDataPortDwordCount changes it.
    if (IsWrite(op))
    {
        SetWriteMessageRegisters();
    }
    else if (IsRead(op))
    {
        SetNumMrfRegSources(GetNumRawSources() - GetNumFlagSources());
    }
    return result;
}

bool CGen4GSALUInstruction::IsOutputInstruction() const
{
    return IsWrite(m_Opcode);
}

bool CGen4GSALUInstruction::IsEndOfThreadInstruction() const
{
    return m_EndOfThread != 0;
}

bool CGen4GSALUInstruction::SupportsWriteMasks() const
{
    return m_Opcode >= GEN4_GSIL_MOV_IMM && m_Opcode <= GEN4_GSIL_ADD_IMM_OVERFLOW;
}

bool CGen4GSALUInstruction::IsSIMD() const
{
    // Ends at the compare, so the two adds, 15 and 16, accept write masks without counting as
    // SIMD.
    return m_Opcode >= GEN4_GSIL_MOV_IMM && m_Opcode <= GEN4_GSIL_CMPN_GE_IMM;
}

void CGen4GSALUInstruction::SetWriteMessageRegisters()
{
    // A block write takes the header and one data register (4 half registers), a scattered
    // write the header, the offsets and the data (6).
    SetNumMrfRegSources(m_DataPortDwordCount % kDataPortDwordsPerMessage != 0 ? 6 : 4);
}

void CGen4GSALUInstruction::SetDataPortDwordCount(unsigned int count)
{
    // Stored first because SetWriteMessageRegisters reads the member. For other opcodes the count
    // is kept, and still enters the hash key, but the message register need stays as it was.
    m_DataPortDwordCount = count;
    // The need follows the count whenever it is set, so that the registers a scattered write
    // uses are all reserved.
    if (IsWrite(m_Opcode))
    {
        SetWriteMessageRegisters();
    }
}

bool CGen4GSALUInstruction::SupportsLocalValueNumbering() const
{
    return CGen4GSALUValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

RETVAL CGen4GSALUInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    CGen4GSALUValueNumberingHashKey* own = nullptr;
    const RETVAL made =
        CreateOwnHashKey(*this, CGen4GSALUValueNumberingHashKey::Fits(*this), key, own);
    if ((made & 1) == 0)
    {
        return made;
    }
    // These fields tell apart instructions whose operands are identical, such as two reads naming
    // different buffers; left out, value numbering could take one for the other.
    own->m_Opcode = m_Opcode;
    own->m_StreamVertexBufferIndex = m_StreamVertexBufferIndex;
    own->m_DataPortIndexedByThreadId = m_DataPortIndexedByThreadId;
    own->m_DataPortDwordCount = m_DataPortDwordCount;
    // Relies on the Fits result passed above, as the operand entries go into fixed-size arrays.
    FillMaskedOperandEntries(*this, *own);
    return 1;
}

void CGen4GSALUInstruction::PrintCFG(CText& text) const
{
    (void)text;
}

void CGen4GSALUInstruction::Print(CRegisterSets* sets) const
{
    (void)sets;
}
} // namespace GHAL3D
