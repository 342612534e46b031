// CGen4GSDataContainerInstruction.cpp: creation, layouts, answers, the value-numbering key and
// the conversion of the geometry data container instruction.
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"

#include <cstring>

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// The address register's number in the architecture register file; a0.0 and a0.1 are its word
// subregisters.
constexpr unsigned int kAddress = EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS;
constexpr unsigned int kHalfRegisterBytes = 16;

// The Align1 code of one data-container operation, each instruction of execution size 1
// unless named, without the channel mask, appended as soon as it is complete; the first
// failing append is kept.
class CDataContainerEmission
{
public:
    CDataContainerEmission(const CGen4GSDataContainerInstruction& in,
                           CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align1Encoder())
    {
    }

    // The other methods use the encoder and the operands without checking them, so each conversion
    // has to call this first, with the counts it is going to read.
    bool Ready(unsigned int sources, unsigned int destinations, unsigned int immediates) const
    {
        return m_Encoder != nullptr && m_Context.GetStream() != nullptr &&
               m_In.GetNumRegSources() >= sources && m_In.GetNumRegDestinations() >= destinations &&
               m_In.GetNumImmSources() >= immediates;
    }
    RETVAL Result() const { return m_Result; }

    // The GRF byte address of register source i's first half register.
    uint32_t SourceAddress(unsigned int i) const { return Address(m_In.GetRegSource(i, 0)); }
    uint32_t Address(unsigned int r) const
    {
        // A register has 32 bytes and its subregister counts dwords: register 10 at subregister 4
        // lies at 320 + 16 = 336.
        return 32 * m_Context.GetPhysicalRegister(r) + 4 * m_Context.GetPhysicalSubRegister(r);
    }

    // Starts a new image in the shared encoder, so it must come before the operand setters and
    // after the Append of the previous instruction.
    void Begin(EU_OPCODE opcode, unsigned int size = 1)
    {
        m_Encoder->Init();
        m_Encoder->SetOpCode(opcode);
        m_Encoder->SetExecutionSize(size);
        m_Encoder->SetMaskControl(EU_MASK_CONTROL_NOMASK);
    }
    // a0.n as destination, or as source 0 with region 0;1,0.
    void AddressDst(unsigned int n)
    {
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kAddress, n, EU_REGISTER_TYPE_UW);
    }
    void AddressSrc(unsigned int n)
    {
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_ARF, kAddress, n, EU_REGISTER_TYPE_UW);
        m_Encoder->SetSrcRegion(0, 0, 1, 0);
    }
    // Source 0 as the low word of register source i's first dword, region 0;1,0.
    void WordSource(unsigned int i)
    {
        const unsigned int r = m_In.GetRegSource(i, 0);
        // The subregister is doubled because the word type counts half dwords: dword 4 is word 8.
        // Values are used modulo 65536, which is enough for indices and register file addresses.
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          2 * m_Context.GetPhysicalSubRegister(r), EU_REGISTER_TYPE_UW);
        m_Encoder->SetSrcRegion(0, 0, 1, 0);
    }
    void WordImmediate(uint32_t value)
    {
        m_Encoder->SetSrcImmediate(1u, value & 0xFFFFu, EU_REGISTER_TYPE_UW);
    }
    // The byte [a0.n] as source i, region 0;1,0.
    void IndirectByte(unsigned int i, unsigned int n)
    {
        // The register number is not in the instruction but is taken from a0.n at run time, so
        // a0.n must have been written by an instruction appended earlier.
        m_Encoder->SetIndirectSrc(i, EU_REGISTER_FILE_GRF, n, 0, EU_REGISTER_TYPE_UB);
        m_Encoder->SetIndirectSrcRegion(i, 0, 1, 0);
    }
    // The dwords of the first register destination (its first half register).
    void DestinationDwords()
    {
        const unsigned int d = m_In.GetRegDestination(0, 0);
        m_Encoder->SetDst(EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(d),
                          m_Context.GetPhysicalSubRegister(d), EU_REGISTER_TYPE_UD);
    }
    void SourceDwords(unsigned int i)
    {
        const unsigned int r = m_In.GetRegSource(i, 0);
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, m_Context.GetPhysicalRegister(r),
                          m_Context.GetPhysicalSubRegister(r), EU_REGISTER_TYPE_UD);
    }

    bool Append()
    {
        // The answer is replaced on every call. The conversions return at the first false, and
        // that keeps the failing answer available through Result.
        m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        return (m_Result & 1) != 0;
    }

    // a0.0 = the address of the byte that holds bit i (source 0) of the bit set (source 1),
    // a0.1 = the address of its mask byte in the table (source 2).
    bool BitAddresses()
    {
        // The index is split into byte and bit. Bit 13 gives 13 >> 3 = 1 and 13 & 7 = 5. With the
        // bit set at address 320 and the table at 352, the adds make a0.0 = 321 and a0.1 = 357.
        Begin(EU_OPCODE_SHR);
        AddressDst(0);
        WordSource(0);
        WordImmediate(3);
        if (!Append())
        {
            return false;
        }
        Begin(EU_OPCODE_AND);
        AddressDst(1);
        WordSource(0);
        WordImmediate(7);
        if (!Append())
        {
            return false;
        }
        for (unsigned int n = 0; n < 2; ++n)
        {
            Begin(EU_OPCODE_ADD);
            AddressDst(n);
            AddressSrc(n);
            // Address word n pairs with source 1 + n: a0.0 with the bit set, a0.1 with the mask
            // table. Registers are already assigned at conversion, so the base addresses are plain
            // immediates.
            WordImmediate(SourceAddress(1 + n));
            if (!Append())
            {
                return false;
            }
        }
        return true;
    }

    // a0.1 = the byte offset (source 1) plus k half registers; a0.0 = that plus the
    // container's address.
    bool ElementAddress(unsigned int container)
    {
        Begin(EU_OPCODE_ADD);
        AddressDst(1);
        WordSource(1);
        // The immediate counts half registers. With immediate 2, a byte offset of 32 and a
        // container at 640, a0.1 becomes 32 + 32 = 64 and a0.0 becomes 704.
        WordImmediate(m_In.GetImmSourceValue(0) * kHalfRegisterBytes);
        if (!Append())
        {
            return false;
        }
        Begin(EU_OPCODE_ADD);
        AddressDst(0);
        // a0.1 is read here, so the two adds cannot change places. The container is source 2 for a
        // store and source 0 for a load, which is why the caller passes its index.
        AddressSrc(1);
        WordImmediate(SourceAddress(container));
        return Append();
    }

    CGen4EUInstructionEncoder_Align1& E() { return *m_Encoder; }

private:
    const CGen4GSDataContainerInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align1* m_Encoder;
    RETVAL m_Result = 1;
};
} // namespace

RETVAL
CGen4GSDataContainerValueNumberingHashKey::Create(CGen4GSDataContainerValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER, key);
}

bool CGen4GSDataContainerValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    // Flag operands have no entries of their own in the key.
    const unsigned int real = in.GetNumRegSources() - in.GetNumPredicateRegSources();
    // The key has fixed arrays, so an instruction with more operands than entries gets no key and
    // takes no part in value numbering. Predicate sources have their own entries and are left out
    // of the count for sizes and swizzles.
    return in.GetNumFlagSources() == 0 && in.GetNumFlagDestinations() == 0 &&
           in.GetNumRegDestinations() <= kDestinationMasks &&
           in.GetNumPredicateRegSources() <= kPredicateUseMasks &&
           in.GetNumImmSources() <= kImmediates && in.GetNumRawSources() <= kRawSources &&
           real <= kSourceSizes && real <= kSourceSwizzles;
}

bool CGen4GSDataContainerValueNumberingHashKey::operator==(
    const SGen4LIRValueNumberingHashKey& other) const
{
    // The whole object is compared byte by byte, padding included, so both keys must be of this
    // type and unused entries must hold the same filler for equal instructions to match.
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int CGen4GSDataContainerValueNumberingHashKey::Compare(
    const SGen4LIRValueNumberingHashKey& other) const
{
    // The sign gives a consistent order for sorting or searching, but it follows the bytes in
    // memory and not the numeric size of the fields.
    return std::memcmp(this, &other, sizeof(*this));
}

CGen4GSDataContainerInstruction::CGen4GSDataContainerInstruction(GEN4_GSIL_OPCODE opcode,
                                                                 unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER, executionSize),
      m_Opcode(opcode)
{
}

RETVAL CGen4GSDataContainerInstruction::Create(PLATFORM, GEN4_GSIL_OPCODE opcode,
                                               unsigned int executionSize, unsigned int size,
                                               CGen4GSDataContainerInstruction*& out)
{
    // The platform plays no part: the operand layout follows from the opcode and the size alone.
    return CompleteInstructionCreate(new CGen4GSDataContainerInstruction(opcode, executionSize),
                                     out, size);
}

RETVAL CGen4GSDataContainerInstruction::Initialize(unsigned int size)
{
    SOperandLayout layout;
    switch (m_Opcode)
    {
    case GEN4_GSIL_SETBITSET:
    case GEN4_GSIL_GETBITSET:
        layout.regSources = 3;
        // The sources are the bit index, the bit set and the mask table, in the order BitAddresses
        // reads them. Setting a bit yields a whole bit set, testing one yields a result of the
        // caller's size.
        layout.regSourceSizes[0] = size;
        layout.regSourceSizes[1] = kBitSetRegisters;
        layout.regSourceSizes[2] = size;
        layout.regDestinations = 1;
        layout.regDestinationSizes[0] = m_Opcode == GEN4_GSIL_SETBITSET ? kBitSetRegisters : size;
        break;
    case GEN4_GSIL_STOREOUTPUTDATA:
        // The sources are the data, the byte offset and the container. The container is written
        // through its address, so a store declares no destination. The immediate is the
        // half-register index that ElementAddress scales by 16.
        layout.regSources = 3;
        layout.regSourceSizes[2] = size;
        layout.immediates = 1;
        break;
    case GEN4_GSIL_LOADOUTPUTDATA:
        // A load has no data source, so the container moves to source 0, while the offset stays
        // source 1 as in a store. ElementAddress relies on that.
        layout.regSources = 2;
        layout.regSourceSizes[0] = size;
        layout.immediates = 1;
        layout.regDestinations = 1;
        break;
    default:
        return 2;
    }
    return AllocateLayout(layout);
}

bool CGen4GSDataContainerInstruction::IsIndexedStoreLoadInstruction() const
{
    return m_Opcode == GEN4_GSIL_STOREOUTPUTDATA || m_Opcode == GEN4_GSIL_LOADOUTPUTDATA;
}

bool CGen4GSDataContainerInstruction::SupportsLocalValueNumbering() const
{
    // The fit is tested before the base class is asked, because an instruction that does not fit
    // cannot be given a key later.
    return CGen4GSDataContainerValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

bool CGen4GSDataContainerInstruction::SupportsGlobalValueNumbering() const
{
    return CGen4GSDataContainerValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsGlobalValueNumbering();
}

void CGen4GSDataContainerInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4GSDataContainerInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    CGen4GSDataContainerValueNumberingHashKey* own = nullptr;
    const RETVAL made =
        CreateOwnHashKey(*this, CGen4GSDataContainerValueNumberingHashKey::Fits(*this), key, own);
    if ((made & 1) == 0)
    {
        return made;
    }
    // The opcode is part of the key so that two operations with identical operands, such as
    // setting and testing the same bit, are not taken for the same value. own may be used here
    // because a failed creation has already returned.
    own->m_Opcode = m_Opcode;
    FillMaskedOperandEntries(*this, *own);
    return 1;
}

RETVAL CGen4GSDataContainerInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    switch (m_Opcode)
    {
    case GEN4_GSIL_SETBITSET:
        return Convert_SETBITSET(context);
    case GEN4_GSIL_GETBITSET:
        return Convert_GETBITSET(context);
    case GEN4_GSIL_STOREOUTPUTDATA:
        return Convert_STOREOUTPUTDATA(context);
    case GEN4_GSIL_LOADOUTPUTDATA:
        return Convert_LOADOUTPUTDATA(context);
    default:
        return 2;
    }
}

RETVAL CGen4GSDataContainerInstruction::Convert_SETBITSET(CGen4CodeGeneratorContext& context) const
{
    CDataContainerEmission e(*this, context);
    // No destination is demanded because the code never names one: the byte is changed through the
    // address of source 1. The updated set is therefore found in the registers of source 1.
    if (m_Opcode != GEN4_GSIL_SETBITSET || !e.Ready(3, 0, 0))
    {
        return 2;
    }
    if (!e.BitAddresses())
    {
        return e.Result();
    }
    // The bit set's byte ORed with the mask byte, in place.
    e.Begin(EU_OPCODE_OR);
    // Destination and source 0 both go through a0.0, so one byte is read, changed and written
    // back, and the other bits of the set stay as they were.
    e.E().SetIndirectDst(EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_UB);
    e.IndirectByte(0, 0);
    e.IndirectByte(1, 1);
    e.Append();
    return e.Result();
}

RETVAL CGen4GSDataContainerInstruction::Convert_GETBITSET(CGen4CodeGeneratorContext& context) const
{
    CDataContainerEmission e(*this, context);
    if (m_Opcode != GEN4_GSIL_GETBITSET || !e.Ready(3, 1, 0))
    {
        return 2;
    }
    if (!e.BitAddresses())
    {
        return e.Result();
    }
    // The bit set's byte ANDed with the mask byte into the result's first dword.
    e.Begin(EU_OPCODE_AND);
    // The result is the masked byte and not 0 or 1: 0x2C AND 0x20 gives 0x20, so a user should
    // test for nonzero. Execution size 1 leaves the result's other dwords unwritten.
    e.DestinationDwords();
    e.IndirectByte(0, 0);
    e.IndirectByte(1, 1);
    e.Append();
    return e.Result();
}

RETVAL
CGen4GSDataContainerInstruction::Convert_STOREOUTPUTDATA(CGen4CodeGeneratorContext& context) const
{
    CDataContainerEmission e(*this, context);
    if (m_Opcode != GEN4_GSIL_STOREOUTPUTDATA || !e.Ready(3, 0, 1))
    {
        return 2;
    }
    // The address must be in a0.0 before the indirect move is appended, and a failure here ends
    // the store with no data moved.
    if (!e.ElementAddress(2))
    {
        return e.Result();
    }
    // One half register (four dwords) of data into the element.
    e.Begin(EU_OPCODE_MOV, 4);
    // Four channels of a dword each make 16 bytes, the same half register that ElementAddress uses
    // as its step, so neighbouring indices do not overlap.
    e.E().SetIndirectDst(EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_UD);
    e.SourceDwords(0);
    e.Append();
    return e.Result();
}

RETVAL
CGen4GSDataContainerInstruction::Convert_LOADOUTPUTDATA(CGen4CodeGeneratorContext& context) const
{
    CDataContainerEmission e(*this, context);
    if (m_Opcode != GEN4_GSIL_LOADOUTPUTDATA || !e.Ready(2, 1, 1))
    {
        return 2;
    }
    if (!e.ElementAddress(0))
    {
        return e.Result();
    }
    // The element's four dwords into the result.
    e.Begin(EU_OPCODE_MOV, 4);
    e.DestinationDwords();
    e.E().SetIndirectSrc(0, EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_UD);
    // Region 4;4,1 reads four consecutive dwords starting at the single address in a0.0; a scalar
    // region would repeat the first dword in all four.
    e.E().SetIndirectSrcRegion(0, 4, 4, 1);
    e.Append();
    return e.Result();
}
} // namespace GHAL3D
