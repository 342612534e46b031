// CGen4GSURBInstruction.cpp: creation, layout, answers, key and conversion of the geometry URB
// message.
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"

#include <cstring>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kUrbSharedFunction = 6;
constexpr unsigned int kNull = EU_ARCHITECTURE_REGISTER_TYPE_NULL;
// In-place marks are kept for the first 64 raw sources.
constexpr unsigned int kInPlaceMarks = 64;
// The response guard: a read of the response register after the send.
constexpr unsigned int kWaResponseGuardByte = 16;
constexpr unsigned char kWaResponseGuardMask = 0x4;
// Dword subregister of the upper half of a message register.
constexpr unsigned int kUpperHalf = 4;

// The Align1 code of one URB message, built in the context's encoder image and appended as
// each instruction is complete; the first failing append is kept.
class CGSURBEmission
{
public:
    CGSURBEmission(const CGen4GSURBInstruction& in, CGen4CodeGeneratorContext& context)
        : m_In(in), m_Context(context), m_Encoder(context.Align1Encoder())
    {
    }

    bool Ready() const
    {
        return m_Encoder != nullptr && m_Context.MessageDescriptors() != nullptr &&
               m_Context.GetStream() != nullptr;
    }
    const CGen4MessageDescriptorKernelLibrary& Library() const
    {
        return *m_Context.MessageDescriptors();
    }
    RETVAL Result() const { return m_Result; }

    // The first message register (the header) as a hardware register.
    unsigned int M() const
    {
        return m_Context.GetPhysicalRegister(m_In.GetSendPayloadFirstRegIndex());
    }
    bool InPlace(unsigned int raw) const
    {
        return raw < kInPlaceMarks && m_In.GetUseMrfAsRawSource(raw);
    }
    // Whether register source i is in place. The marks keep the raw positions the sources had
    // when the message registers were allocated, one raw register per data half and the
    // header pair after them, so source i's mark is mark i; the source's current offset is no
    // guide, since the allocation removes the raw register of every source written in place
    // and the offsets of the sources after it move down (read through the current offset, a
    // source after an in-place one would take that one's mark, and the header would not be
    // moved into the message).
    bool SourceInPlace(unsigned int i) const { return InPlace(i); }
    unsigned int Phys(unsigned int r) const { return m_Context.GetPhysicalRegister(r); }
    unsigned int Sub(unsigned int r) const { return m_Context.GetPhysicalSubRegister(r); }

    // An instruction of the opcode and size, without the channel mask.
    void Begin(EU_OPCODE opcode, unsigned int size)
    {
        m_Encoder->Init();
        m_Encoder->SetOpCode(opcode);
        m_Encoder->SetExecutionSize(size);
        m_Encoder->SetMaskControl(EU_MASK_CONTROL_NOMASK);
    }
    // Source 0 as the GRF dwords of register source i's first raw register (the default
    // region of the execution size).
    void Source(unsigned int i)
    {
        const unsigned int r = m_In.GetRegSource(i, 0);
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(r), Sub(r), EU_REGISTER_TYPE_UD);
    }
    // A move of execution size 8 of the whole GRF of source i (or its four dwords twice)
    // into message register m.
    bool MoveRegister(unsigned int m, unsigned int i, bool replicate)
    {
        Begin(EU_OPCODE_MOV, 8);
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, m, 0, EU_REGISTER_TYPE_UD);
        Source(i);
        if (replicate)
        {
            m_Encoder->SetSrcRegion(0, 0, 4, 1);
        }
        else
        {
            m_Encoder->SetSrcRegion(0, 4, 4, 1);
        }
        return Append();
    }
    // A move of the four dwords of source i into half `upper` of message register m.
    bool MoveHalf(unsigned int m, unsigned int i, bool upper)
    {
        Begin(EU_OPCODE_MOV, 4);
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, m, upper ? kUpperHalf : 0, EU_REGISTER_TYPE_UD);
        Source(i);
        return Append();
    }
    // The header move: the header pair of source i into message register M.
    bool MoveHeader(unsigned int i)
    {
        Begin(EU_OPCODE_MOV, 8);
        m_Encoder->SetDst(EU_REGISTER_FILE_MRF, M(), 0, EU_REGISTER_TYPE_UD);
        Source(i);
        return Append();
    }
    // The send of the descriptor from M, its response into the first register destination
    // when there is one, else into the null register.
    bool Send(uint32_t descriptor, bool response)
    {
        m_Encoder->InitSend();
        m_Encoder->SetOpCode(EU_OPCODE_SEND);
        m_Encoder->SetExecutionSize(8);
        m_Encoder->SetMessageDstRegisterNumber(M());
        m_Encoder->SetSharedFunctionID(kUrbSharedFunction);
        if (response)
        {
            const unsigned int d = m_In.GetRegDestination(0, 0);
            m_Encoder->SetDst(EU_REGISTER_FILE_GRF, Phys(d), Sub(d), EU_REGISTER_TYPE_UD);
        }
        else
        {
            m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kNull, 0, EU_REGISTER_TYPE_UD);
        }
        m_Encoder->SetSendSrc0NoMove(M(), EU_REGISTER_TYPE_UD);
        m_Encoder->SetSrcImmediate(1u, descriptor, EU_REGISTER_TYPE_UD);
        return Append();
    }
    // The read of the response register that the workaround asks for.
    bool Guard()
    {
        if (!GhalWaBit(m_Context.GlobalData(), kWaResponseGuardByte, kWaResponseGuardMask))
        {
            return true;
        }
        const unsigned int d = m_In.GetRegDestination(0, 0);
        m_Encoder->Init();
        m_Encoder->SetOpCode(EU_OPCODE_MOV);
        m_Encoder->SetExecutionSize(8);
        m_Encoder->SetDst(EU_REGISTER_FILE_ARF, kNull, 0, EU_REGISTER_TYPE_UD);
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(d), Sub(d), EU_REGISTER_TYPE_UD);
        m_Encoder->SetSrcRegion(0, 8, 8, 1);
        return Append();
    }
    // The copy of a previous value of `size` half registers from register p into the first
    // register destination.
    bool CopyPreviousValue(unsigned int p, unsigned int size)
    {
        const unsigned int d = m_In.GetRegDestination(0, 0);
        Begin(EU_OPCODE_MOV, 4 * size);
        m_Encoder->SetDst(EU_REGISTER_FILE_GRF, Phys(d), Sub(d), EU_REGISTER_TYPE_UD);
        m_Encoder->SetSrc(0, EU_REGISTER_FILE_GRF, Phys(p), Sub(p), EU_REGISTER_TYPE_UD);
        return Append();
    }

private:
    bool Append()
    {
        m_Result = m_Context.AddInstruction(m_Encoder->GetInstructionPointer());
        return (m_Result & 1) != 0;
    }

    const CGen4GSURBInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align1* m_Encoder;
    RETVAL m_Result = 1;
};
} // namespace

RETVAL CGen4GSURBValueNumberingHashKey::Create(CGen4GSURBValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, key);
}

bool CGen4GSURBValueNumberingHashKey::Fits(const CGen4LIRInstruction& in)
{
    // Flag operands have no entries of their own in the key.
    return in.GetNumFlagSources() == 0 && in.GetNumFlagDestinations() == 0 &&
           in.GetNumRawSources() <= kRawSources && in.GetNumRegSources() <= kRegSources &&
           in.GetNumRegDestinations() <= kDestinationMasks &&
           in.GetNumPredicateRegSources() <= kPredicateUseMasks;
}

bool CGen4GSURBValueNumberingHashKey::operator==(const SGen4LIRValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

int CGen4GSURBValueNumberingHashKey::Compare(const SGen4LIRValueNumberingHashKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this));
}

CGen4GSURBInstruction::CGen4GSURBInstruction(GEN4_GSIL_OPCODE opcode, unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_GS_URB, executionSize), m_Opcode(opcode)
{
}

RETVAL CGen4GSURBInstruction::Create(PLATFORM platform, GEN4_GSIL_OPCODE opcode,
                                     unsigned int executionSize, unsigned int sourceCount,
                                     unsigned int destinationCount, unsigned int urbOffset,
                                     bool endOfThread, bool complete, bool used, bool allocate,
                                     G4HDL::EU_URB_SWIZZLE_CONTROL swizzle,
                                     CGen4GSURBInstruction*& out)
{
    const RETVAL result = CreateForFamilies(
        platform, 3, 9, out, [=] { return new CGen4GSURBInstruction(opcode, executionSize); },
        sourceCount, destinationCount);
    if (out != nullptr)
    {
        out->SetURBOffset(urbOffset);
        out->SetEndOfThread(endOfThread);
        out->SetComplete(complete);
        out->SetUsed(used);
        out->SetAllocate(allocate);
        out->SetSwizzleControl(swizzle);
    }
    return result;
}

RETVAL CGen4GSURBInstruction::Initialize(unsigned int sourceCount, unsigned int destinationCount)
{
    const bool write = m_Opcode == GEN4_GSIL_URB_WRITE;
    // A count of 0 sources has no header to send.
    if ((!write && m_Opcode != GEN4_GSIL_FF_SYNC) || sourceCount == 0 || destinationCount > 1 ||
        (write && (sourceCount >> 1) + 1 > kMaxMessageLength) || (!write && sourceCount != 1))
    {
        return 2;
    }
    m_SourceCount = sourceCount;
    m_ResponseCount = destinationCount;
    SOperandLayout layout;
    layout.regSources = sourceCount;
    layout.lastRegSourceSize = 2;
    layout.regDestinations = destinationCount;
    layout.regDestinationSizes[0] = 2;
    const RETVAL result = AllocateLayout(layout);
    if ((result & 1) != 0)
    {
        // The message in half registers: the data halves and the header pair.
        SetNumMrfRegSources(sourceCount + 1);
    }
    return result;
}

unsigned int CGen4GSURBInstruction::GetMessageLength() const
{
    // The predicate register sources the passes append (the destination's previous value) are
    // not part of the message.
    const unsigned int sources = GetNumRegSources() - GetNumPredicateRegSources();
    return m_Opcode == GEN4_GSIL_URB_WRITE ? (sources >> 1) + 1 : 1;
}

bool CGen4GSURBInstruction::IsOutputInstruction() const
{
    return m_Opcode == GEN4_GSIL_URB_WRITE || m_Opcode == GEN4_GSIL_FF_SYNC;
}

bool CGen4GSURBInstruction::IsEndOfThreadInstruction() const
{
    return GetEndOfThread();
}

bool CGen4GSURBInstruction::SupportsWriteMasks() const
{
    return m_Opcode == GEN4_GSIL_URB_WRITE;
}

bool CGen4GSURBInstruction::SupportsLocalValueNumbering() const
{
    return CGen4GSURBValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsLocalValueNumbering();
}

bool CGen4GSURBInstruction::SupportsGlobalValueNumbering() const
{
    return CGen4GSURBValueNumberingHashKey::Fits(*this) &&
           CGen4LIRInstruction::SupportsGlobalValueNumbering();
}

void CGen4GSURBInstruction::PrintCFG(CText&) const {}

void CGen4GSURBInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4GSURBInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    CGen4GSURBValueNumberingHashKey* own = nullptr;
    const RETVAL made =
        CreateOwnHashKey(*this, CGen4GSURBValueNumberingHashKey::Fits(*this), key, own);
    if ((made & 1) == 0)
    {
        return made;
    }
    own->m_Opcode = m_Opcode;
    if (GetNumRegDestinations() != 0)
    {
        own->m_DestinationMasks[0] = GetRegDestinationWriteMask(0).m_value;
    }
    if (GetNumPredicateRegSources() != 0)
    {
        own->m_PredicateUseMasks[0] = GetPredicateRegUseMask(0).m_value;
    }
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
    }
    return 1;
}

RETVAL CGen4GSURBInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    switch (m_Opcode)
    {
    case GEN4_GSIL_URB_WRITE:
        return Convert_URB_WRITE(context);
    case GEN4_GSIL_FF_SYNC:
        return Convert_FF_SYNC(context);
    default:
        return 2;
    }
}

RETVAL CGen4GSURBInstruction::Convert_FF_SYNC(CGen4CodeGeneratorContext& context) const
{
    CGSURBEmission e(*this, context);
    if (m_Opcode != GEN4_GSIL_FF_SYNC || !e.Ready() || GetNumRegSources() == 0)
    {
        return 2;
    }
    const bool response = m_ResponseCount != 0 && GetNumRegDestinations() != 0;
    // Only the libraries that know the message give it a descriptor.
    const uint32_t descriptor =
        e.Library().FFSync(1, m_ResponseCount, GetAllocate(), EU_URB_OPCODE_FF_SYNC);
    if (descriptor == 0)
    {
        return 2;
    }
    if (!e.SourceInPlace(0) && !e.MoveHeader(0))
    {
        return e.Result();
    }
    e.Send(descriptor, response);
    return e.Result();
}

RETVAL CGen4GSURBInstruction::Convert_URB_WRITE(CGen4CodeGeneratorContext& context) const
{
    CGSURBEmission e(*this, context);
    const unsigned int c = GetNumRegSources() - GetNumPredicateRegSources();
    if (m_Opcode != GEN4_GSIL_URB_WRITE || !e.Ready() || c == 0)
    {
        return 2;
    }
    const bool response = m_ResponseCount != 0 && GetNumRegDestinations() != 0;
    const uint32_t descriptor = e.Library().UrbWrite(
        m_SourceCount / 2 + 1, m_ResponseCount, m_URBOffset, GetEndOfThread(), GetComplete(),
        GetUsed(), GetAllocate(), m_Swizzle, EU_URB_OPCODE_WRITE);
    if (descriptor == 0)
    {
        return 2;
    }
    // The destination's previous value, when the passes keep it in another register: one
    // move of four dwords per half register, which must be an execution size.
    unsigned int previous = 0;
    unsigned int previousSize = 0;
    if (GetNumPredicateRegSources() != 0 && GetNumRegDestinations() != 0 &&
        GetSourceRegSize(c) != 0 && GetRegSource(c, 0) != GetRegDestination(0, 0))
    {
        previous = GetRegSource(c, 0);
        previousSize = GetSourceRegSize(c);
        if (previousSize != 1 && previousSize != 2 && previousSize != 4)
        {
            return 2;
        }
    }

    // The data halves, two to a message register after the header.
    const unsigned int m = e.M();
    unsigned int p = 0;
    for (unsigned int i = 0; i + 1 < c; ++i)
    {
        if (e.SourceInPlace(i))
        {
            ++p;
            continue;
        }
        if (GetSourceRegSize(i) != 1)
        {
            return 2;
        }
        const unsigned int r = GetRegSource(i, 0);
        const bool pairable =
            p % 2 == 0 && i + 2 < c && !e.SourceInPlace(i + 1) && GetSourceRegSize(i + 1) == 1;
        const unsigned int next = pairable ? GetRegSource(i + 1, 0) : 0;
        if (pairable && e.Phys(next) == e.Phys(r) &&
            ((e.Sub(r) == 0 && e.Sub(next) == kUpperHalf) || e.Sub(r) == e.Sub(next)))
        {
            // Both halves of one GRF in order, or one half twice.
            if (!e.MoveRegister(m + 1 + p / 2, i, e.Sub(r) == e.Sub(next)))
            {
                return e.Result();
            }
            p += 2;
            ++i;
            continue;
        }
        if (!e.MoveHalf(m + 1 + p / 2, i, p % 2 != 0))
        {
            return e.Result();
        }
        ++p;
    }
    // The header, the previous value, the send and the guard.
    if (!e.SourceInPlace(c - 1) && !e.MoveHeader(c - 1))
    {
        return e.Result();
    }
    if (previousSize != 0 && !e.CopyPreviousValue(previous, previousSize))
    {
        return e.Result();
    }
    if (!e.Send(descriptor, response))
    {
        return e.Result();
    }
    if (response)
    {
        e.Guard();
    }
    return e.Result();
}
} // namespace GHAL3D
