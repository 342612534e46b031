// CGen4CommonDataMovementInstruction.cpp: creation and the operand layout of every opcode,
// the answers the passes ask of a data movement, its SIMD8 reduction, its value-numbering key
// and the constant-buffer load keys. The conversions are in the three Convert files.
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"

#include <cstring>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/gen4/lir/passes/SGen4ConstantBufferLoadKey.h"
#include "GHAL3D/gen4/lir/instructions/CGen4DataMovementEmitter.h"
#include "GHAL3D/gen4/lir/instructions/LIRHashKeyCreation.h"

namespace GHAL3D
{
namespace
{
constexpr unsigned int kWaCacheByte = 15;
constexpr unsigned char kWaCacheMask = 0x4;
constexpr unsigned int kWaCache2Byte = 36;
constexpr unsigned char kWaCache2Mask = 0x4;

constexpr unsigned int kDataPortWriteSharedFunction = 5;
constexpr unsigned int kReducedState = 4;
// The slot mask is a 32-bit word built with 1u << slot, so a block may have at most 32 slots for
// the shift to stay defined.
constexpr unsigned int kMaxSlotMaskBits = 32;

bool FamilySupported(const PLATFORM& platform)
{
    return IsCoreFamilyIn(platform, 3, 8);
}

// The operand shape of one opcode: the four counts, the register sizes in order, the message
// register sources and the scratch register count.
struct SLayout
{
    // A default-constructed layout describes no operands at all; LayoutOf fills in just what
    // differs from zero for the opcode at hand.
    unsigned int regSources = 0;
    unsigned int flagSources = 0;
    unsigned int regDestinations = 0;
    unsigned int flagDestinations = 0;
    unsigned int immediates = 0;
    // Register-source sizes: the first up to three are listed, the rest (opcode 26's inputs)
    // have size 1.
    uint64_t sourceSizes[3] = {0, 0, 0};
    // The sizes are kept in 64 bits so that c * a and 2 * a + 1 do not wrap for 32-bit inputs.
    // LayoutFits must accept them before Initialize narrows them.
    uint64_t destinationSize = 0;
    uint64_t mrfSources = 0;
    uint64_t scratchRegisters = 0;
};

// The layout table; false for an opcode outside 0-27.
bool LayoutOf(GEN4_COMMONIL_OPCODE opcode, unsigned int e, uint64_t a, uint64_t b, uint64_t c,
              SLayout& l)
{
    // Execution size 4 has its own shape: where an opcode has an addressing source 0, that source
    // takes two registers instead of one. The message register counts of those opcodes change with
    // it.
    const bool four = e == 4;
    // This default also reaches opcodes without a register destination. It does no harm there,
    // because both LayoutFits and Initialize look at regDestinations before using the size as an
    // operand.
    l.destinationSize = a;
    switch (opcode)
    {
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I:
    case GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I:
    case GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I:
        l.regSources = 1;
        l.immediates = opcode == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I ? 2 : 1;
        l.regDestinations = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        // The destination size does not influence the count at execution size 4. With a = 2, size
        // 4 gives 4 message registers and a wider instruction gives 2 + 1 = 3.
        l.mrfSources = four ? 4 : a + 1;
        return true;
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT:
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT:
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG:
        l.regSources = 2;
        l.immediates = 1;
        l.regDestinations = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        // Source 1 follows the destination size except at execution size 4, where it is one
        // register whatever a is.
        l.sourceSizes[1] = four ? 1 : a;
        l.mrfSources = four ? 4 : a + 1;
        return true;
    case GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT:
    case GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG:
        l.regSources = 2;
        l.immediates = opcode == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT ? 2 : 1;
        l.regDestinations = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        // Unlike the scattered and block forms above, the dual forms keep source 1 at one register
        // at every execution size, and their message length does not depend on a.
        l.sourceSizes[1] = 1;
        l.mrfSources = four ? 4 : 2;
        return true;
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I:
    case GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I:
        l.regSources = 1;
        l.immediates = 1;
        l.regDestinations = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        l.mrfSources = four ? 2 : 1;
        return true;
    case GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG:
        l.regSources = 2;
        l.regDestinations = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        l.sourceSizes[1] = 1;
        l.mrfSources = four ? 2 : 1;
        return true;
    case GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG:
    case GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG:
        l.regSources = 3;
        l.immediates = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        l.sourceSizes[1] = four ? 1 : a;
        l.sourceSizes[2] = four ? 1 : a;
        // Above size 4 the message holds source 0 and both a-sized sources: a = 2 gives 2 * 2 + 1
        // = 5 message registers and 2 scratch registers. This is the expression that can exceed 32
        // bits.
        l.mrfSources = four ? 6 : 2 * a + 1;
        l.scratchRegisters = four ? 1 : a;
        return true;
    case GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I:
    case GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I:
        l.regSources = 2;
        l.immediates = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        // Source 1 stays a registers wide even at execution size 4, so the message grows with a in
        // both cases: a = 3 gives 5 registers at size 4 and 4 otherwise.
        l.sourceSizes[1] = a;
        l.mrfSources = four ? a + 2 : a + 1;
        l.scratchRegisters = a;
        return true;
    case GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I:
        l.regSources = 2;
        l.immediates = 1;
        l.sourceSizes[0] = four ? 2 : 1;
        l.sourceSizes[1] = a;
        // The spill form has a fixed message length of 2, independent of both a and the execution
        // size, while the scratch register count still follows a above size 4.
        l.mrfSources = 2;
        l.scratchRegisters = four ? 1 : a;
        return true;
    case GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG:
        l.regSources = 3;
        l.sourceSizes[0] = four ? 2 : 1;
        l.sourceSizes[1] = a;
        l.sourceSizes[2] = a;
        l.mrfSources = four ? a + 2 : a + 1;
        l.scratchRegisters = a;
        return true;
    case GEN4_COMMONIL_OPCODE_COPYREG:
        l.regSources = 1;
        l.regDestinations = 1;
        l.sourceSizes[0] = a;
        return true;
    case GEN4_COMMONIL_OPCODE_COPYFLAG:
        // Flag operands have no size entry, so a is ignored for this opcode. The two flag moves
        // that follow use a for their register side alone.
        l.flagSources = 1;
        l.flagDestinations = 1;
        return true;
    case GEN4_COMMONIL_OPCODE_FLAGTOREG:
        l.flagSources = 1;
        l.regDestinations = 1;
        return true;
    case GEN4_COMMONIL_OPCODE_REGTOFLAG:
        l.regSources = 1;
        l.flagDestinations = 1;
        l.sourceSizes[0] = a;
        return true;
    case GEN4_COMMONIL_OPCODE_IRAMP_I:
        l.regDestinations = 1;
        return true;
    case GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT:
    case GEN4_COMMONIL_OPCODE_REPLICATEVECTOR:
        l.regSources = 1;
        l.regDestinations = 1;
        // One source register feeds a destination of a registers, so the source size must not
        // follow a here as it does for the plain register copy.
        l.sourceSizes[0] = 1;
        return true;
    case GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT:
        // Index, table, offset register, then the b inputs the index may address.
        l.regSources = static_cast<unsigned int>(b + 3);
        // The narrowing above can lose the carry: b = 0xFFFFFFFD makes b + 3 equal to 0x100000000,
        // which becomes 0. LayoutFits repeats the sum in 64 bits and rejects such a b, so the
        // truncated count is not used.
        l.regDestinations = 1;
        l.sourceSizes[0] = 1;
        l.sourceSizes[1] = c * a;
        l.sourceSizes[2] = a;
        l.destinationSize = 1;
        return true;
    case GEN4_COMMONIL_OPCODE_LOOKUPTABLE:
        l.regSources = static_cast<unsigned int>(b);
        l.regDestinations = 1;
        // The three listed sizes are set even when b is below 3. That is harmless, since readers
        // stop at regSources; sources from the fourth on get their size of 1 from SourceSize.
        l.sourceSizes[0] = l.sourceSizes[1] = l.sourceSizes[2] = 1;
        l.destinationSize = c * a;
        return true;
    default:
        return false;
    }
}

// The index must be tested before the array is read, because opcodes with a variable number of
// inputs can have far more than three sources.
unsigned int SourceSize(const SLayout& l, unsigned int i)
{
    return static_cast<unsigned int>(i < 3 ? l.sourceSizes[i] : 1);
}

// Whether every count and the sum of the raw registers fit the instruction's 32-bit fields.
bool LayoutFits(const SLayout& l, uint64_t b)
{
    const uint64_t limit = 0xFFFFFFFFu;
    // This check comes first because b + 3 may already have been truncated in regSources, and the
    // sum below relies on that count being right.
    if (b + 3 > limit || l.destinationSize > limit || l.mrfSources > limit ||
        l.scratchRegisters > limit)
    {
        return false;
    }
    // A flag counts as one raw register. The 64-bit sum itself cannot wrap: its largest case, the
    // indirect input load with a and c at 0xFFFFFFFF and b at 0xFFFFFFFC, ends two below 2^64.
    uint64_t raw = l.flagSources + l.flagDestinations + l.destinationSize * l.regDestinations;
    for (unsigned int i = 0; i < l.regSources && i < 3; ++i)
    {
        raw += l.sourceSizes[i];
    }
    if (l.regSources > 3)
    {
        // Sources beyond the listed three have one register each, so their number is also their
        // register total.
        raw += l.regSources - 3;
    }
    return raw <= limit;
}
} // namespace

// ----- the key -----

RETVAL SGen4CommonDataMovementValueNumberingHashKey::Create(
    SGen4CommonDataMovementValueNumberingHashKey*& key)
{
    return SGen4LIRValueNumberingHashKey::Create(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT,
                                                 key);
}

int SGen4CommonDataMovementValueNumberingHashKey::Compare(
    const SGen4CommonDataMovementValueNumberingHashKey& other) const
{
    // The result is whatever memcmp returns, so callers may rely on its sign but not on its
    // magnitude. It covers every byte of the key, including array entries that CreateHashKey did
    // not write.
    return std::memcmp(this, &other, sizeof(*this));
}

// ----- creation -----

CGen4CommonDataMovementInstruction::CGen4CommonDataMovementInstruction(GEN4_COMMONIL_OPCODE opcode,
                                                                       unsigned int executionSize)
    : CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, executionSize),
      m_Opcode(opcode)
{
}

// This short form suits opcodes whose layout needs a alone. With b and c at zero a lookup table
// would get no sources and an empty destination, and an indirect input load would get an empty
// table and no inputs.
RETVAL CGen4CommonDataMovementInstruction::Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode,
                                                  unsigned int executionSize, unsigned int a,
                                                  CGen4CommonDataMovementInstruction*& out)
{
    return Create(platform, opcode, executionSize, a, 0, 0, out);
}

RETVAL CGen4CommonDataMovementInstruction::Create(PLATFORM platform, GEN4_COMMONIL_OPCODE opcode,
                                                  unsigned int executionSize, unsigned int a,
                                                  unsigned int b, unsigned int c,
                                                  CGen4CommonDataMovementInstruction*& out)
{
    // Clearing the result first means that a refused platform leaves the caller with null and not
    // with a stale pointer.
    out = nullptr;
    if (!FamilySupported(platform))
    {
        return 8;
    }
    return CompleteInstructionCreate(new CGen4CommonDataMovementInstruction(opcode, executionSize),
                                     out, a, b, c);
}

// Turns the opcode, the execution size and the three sizes into operand storage. The order
// matters: the counts come before the size arrays, the sizes are written into those arrays, and
// the operand arrays are allocated last, when counts and sizes are known. An unknown opcode or an
// unrepresentable size returns 2 before any count is changed.
RETVAL CGen4CommonDataMovementInstruction::Initialize(unsigned int a, unsigned int b,
                                                      unsigned int c)
{
    SLayout l;
    if (!LayoutOf(m_Opcode, GetExecutionSize(), a, b, c, l))
    {
        return 2;
    }
    // This must run before the casts further down, which would otherwise silently cut a 64-bit
    // size to its low half.
    if (!LayoutFits(l, b))
    {
        // Sizes beyond the 32-bit counts (an overflowing c * a or 2a + 1) describe no
        // instruction that can be built.
        return 2;
    }
    SetNumRegSources(l.regSources);
    SetNumFlagSources(l.flagSources);
    SetNumRegDestinations(l.regDestinations);
    SetNumFlagDestinations(l.flagDestinations);
    const RETVAL sized = AllocateSizeArrays();
    if ((sized & 1) == 0)
    {
        return sized;
    }
    for (unsigned int i = 0; i < l.regSources; ++i)
    {
        SetSourceRegSize(i, SourceSize(l, i));
    }
    // The layout carries a destination size even for the writes and for moves into a flag, which
    // have no destination entry to store it in.
    if (l.regDestinations != 0)
    {
        SetDestinationRegSize(0, static_cast<unsigned int>(l.destinationSize));
    }
    SetNumMrfRegSources(static_cast<unsigned int>(l.mrfSources));
    m_ScratchRegisterCount = static_cast<uint32_t>(l.scratchRegisters);
    SetNumImmSources(l.immediates);
    return AllocateOperandArrays();
}

// ----- own slots -----

CGen4CommonDataMovementInstruction* CGen4CommonDataMovementInstruction::ReduceInstructionToSimd8(
    PLATFORM platform, CGen4LIRInstructionList* list, RETVAL* result)
{
    // A null return has two meanings, told apart by the result: 1 says that the copy does not
    // qualify, while a value with the low bit clear says that creating or adding the reduced copy
    // failed. The pointer is optional, so a caller that passes null cannot distinguish them.
    if (result != nullptr)
    {
        *result = 1;
    }
    if (GetExecutionSize() <= 8 || !FamilySupported(platform))
    {
        return nullptr;
    }
    // Only a register copy with a source register and a destination register can be reduced.
    if (!IsSimdReducible() || list == nullptr || GetNumRegSources() == 0 ||
        GetSourceRegSize(0) == 0 || GetNumRegDestinations() == 0 || GetDestinationRegSize(0) == 0)
    {
        return nullptr;
    }
    CGen4CommonDataMovementInstruction* reduced = nullptr;
    // At execution size 8 with a = 1 the new copy has one source register and one destination
    // register, which is why just the first register of each operand is carried over below.
    const RETVAL created = Create(platform, m_Opcode, 8, 1, reduced);
    if ((created & 1) == 0)
    {
        // The family and the opcode were checked, so only memory can be missing.
        if (result != nullptr)
        {
            *result = created;
        }
        return nullptr;
    }
    // Channel 0 of this copy reads the dword at its source's component, so the reduced copy
    // replicates that component.
    reduced->ConvertSourceToReplicateScalar(0, GetRegSource(0, 0), GetSourceComponent(0));
    reduced->SetRegDestination(0, 0, GetRegDestination(0, 0));
    reduced->SetScalar(GetScalar());
    // The reduced copy must write its channels whatever the execution mask is, since its one value
    // stands for the wider copy. If the original already ignored the mask, its flags are taken
    // over unchanged, including the NoCMask setting.
    SGen4LIRInstructionFlags flags = GetFlags();
    if (!flags.GetNoMask())
    {
        flags.SetNoMask(true);
        flags.SetNoCMask(false);
    }
    reduced->SetFlags(flags);
    // The mark is set on the new instruction and not on this one, which is left as it was;
    // replacing its uses is up to the caller.
    reduced->SetSimdReducible(kReducedState);
    // The list takes over the new instruction here, so the pointer must not be used or deleted
    // after a failed add.
    const RETVAL added = list->AddInstruction(reduced);
    if ((added & 1) == 0)
    {
        if (result != nullptr)
        {
            *result = added;
        }
        return nullptr; // the list released it
    }
    return reduced;
}

// Scratch reads have a fixed cache, so the workaround bits in the global data matter to constant
// loads alone. Opcodes that are not data port reads get the none value.
DATA_PORT_TARGET_CACHE CGen4CommonDataMovementInstruction::GetDataPortReadTargetCache(
    const CGen4CodeGeneratorContext& context) const
{
    const void* global = context.GlobalData();
    switch (m_Opcode)
    {
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I:
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG:
    case GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I:
    case GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG:
    case GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I:
    case GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_I:
    case GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG:
        return kDataPortTargetCache1;
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT:
        // Block loads depend on the first workaround bit alone; the second one, tested for the
        // scattered and dual loads, has no effect here.
        return GhalWaBit(global, kWaCacheByte, kWaCacheMask) ? kDataPortTargetCache1
                                                             : kDataPortTargetCache3;
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT:
    case GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I:
    case GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT:
        // The first bit takes precedence: when both are set the answer is cache 1, and the second
        // bit decides between caches 2 and 3 only when the first is clear.
        if (GhalWaBit(global, kWaCacheByte, kWaCacheMask))
        {
            return kDataPortTargetCache1;
        }
        return GhalWaBit(global, kWaCache2Byte, kWaCache2Mask) ? kDataPortTargetCache2
                                                               : kDataPortTargetCache3;
    default:
        return kDataPortTargetCacheNone;
    }
}

unsigned int CGen4CommonDataMovementInstruction::GetDataPortWriteSharedFunctionID() const
{
    return kDataPortWriteSharedFunction;
}

// ----- overridden slots -----

bool CGen4CommonDataMovementInstruction::IsOutputInstruction() const
{
    // This is a range test, so it depends on the write opcodes being consecutive in the
    // enumeration. An opcode inserted between these two ends would count as an output as well.
    return m_Opcode >= GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG &&
           m_Opcode <= GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG;
}

bool CGen4CommonDataMovementInstruction::IsReadScratchRegInstruction() const
{
    // The same dependence on enumeration order holds here: the fill form must stay the first of
    // the scratch reads and the register-addressed block read the last.
    return m_Opcode >= GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I &&
           m_Opcode <= GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG;
}

bool CGen4CommonDataMovementInstruction::IsSimdReducible() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_COPYREG;
}

// Tells whether a source of this instruction may be replaced by the result of a SIMD8-reduced
// copy. Predicated instructions are refused whatever the opcode.
bool CGen4CommonDataMovementInstruction::IsSimdReducedSourceAcceptable() const
{
    if (m_Opcode == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT)
    {
        return false;
    }
    // A copy passes with a scalar value of 0 or of all ones and is refused for anything between,
    // so a scalar value of 1 blocks the replacement. Flag copies go through the same test as
    // register copies.
    if (IsCopyInstruction() && GetScalar() != 0 && GetScalar() != 0xFFFFFFFFu)
    {
        return false;
    }
    return !IsPredicateInstruction();
}

bool CGen4CommonDataMovementInstruction::IsCopyInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_COPYREG || m_Opcode == GEN4_COMMONIL_OPCODE_COPYFLAG;
}

bool CGen4CommonDataMovementInstruction::IsIndexedInputLookupTableInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_LOOKUPTABLE;
}

bool CGen4CommonDataMovementInstruction::IsLoadIndirectInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT;
}

bool CGen4CommonDataMovementInstruction::IsRegSpillFillInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_READBLOCKSCRATCHREG_FILL_I ||
           m_Opcode == GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_SPILL_I;
}

bool CGen4CommonDataMovementInstruction::IsFlagSpillFillInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_FLAGTOREG || m_Opcode == GEN4_COMMONIL_OPCODE_REGTOFLAG;
}

bool CGen4CommonDataMovementInstruction::IsConstantBufferLoadInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT ||
           m_Opcode == GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I;
}

bool CGen4CommonDataMovementInstruction::IsIndirectConstantBufferLoadInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT ||
           m_Opcode == GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT;
}

bool CGen4CommonDataMovementInstruction::IsReplicateComponentInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT;
}

bool CGen4CommonDataMovementInstruction::IsReplicateVectorInstruction() const
{
    return m_Opcode == GEN4_COMMONIL_OPCODE_REPLICATEVECTOR;
}

bool CGen4CommonDataMovementInstruction::SupportsReplicateSource() const
{
    // Going through IsOutputInstruction keeps this answer in step with the write range, so a
    // change to that range also changes which instructions accept a replicated source.
    return !IsOutputInstruction() && m_Opcode != GEN4_COMMONIL_OPCODE_REGTOFLAG;
}

// The opcodes fall into three groups: those listed first extend their sources, the two copies do
// not, and the rest take the base class's answer. Among the fill and immediate forms just the
// scattered scratch fill is listed, so an opcode must not be assumed to behave like its
// register-addressed sibling.
bool CGen4CommonDataMovementInstruction::ExtendSourceLiveRanges() const
{
    switch (m_Opcode)
    {
    case GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT:
    case GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT:
    case GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT:
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG_FILL_I:
    case GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG:
    case GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG:
    case GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT:
    case GEN4_COMMONIL_OPCODE_REPLICATEVECTOR:
        return true;
    case GEN4_COMMONIL_OPCODE_COPYREG:
    case GEN4_COMMONIL_OPCODE_COPYFLAG:
        return false;
    default:
        // A newly added opcode lands here, so it follows the base rule until it is listed above.
        return CGen4LIRInstruction::ExtendSourceLiveRanges();
    }
}

// The operand arrays of the key have fixed capacities. An indirect input load or a lookup table
// takes its source count from b and can therefore exceed them, even though the instruction itself
// is valid.
bool CGen4CommonDataMovementInstruction::FitsHashKey() const
{
    typedef SGen4CommonDataMovementValueNumberingHashKey Key;
    return GetNumImmSources() <= Key::kMaxImmSources && GetNumRawSources() <= Key::kMaxRawSources &&
           GetNumRegSources() <= Key::kMaxRegSources;
}

bool CGen4CommonDataMovementInstruction::SupportsLocalValueNumbering() const
{
    // An instruction without a key would end the value-numbering pass with a failure; it is
    // left alone instead.
    return FitsHashKey() && CGen4LIRInstruction::SupportsLocalValueNumbering();
}

void CGen4CommonDataMovementInstruction::PrintCFG(CText&) const {}

void CGen4CommonDataMovementInstruction::Print(CRegisterSets*) const {}

RETVAL CGen4CommonDataMovementInstruction::CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const
{
    SGen4CommonDataMovementValueNumberingHashKey* own = nullptr;
    // The loops below index the key's arrays without checking bounds, so the fit is passed in here
    // and a failed result has to end the function before own is touched.
    const RETVAL header = CreateOwnHashKey(*this, FitsHashKey(), key, own);
    if ((header & 1) == 0)
    {
        return header;
    }
    own->m_Opcode = m_Opcode;
    own->m_ConstantBufferIndex = m_ConstantBufferIndex;
    // The scratch counters take part in the comparison, so two otherwise identical instructions
    // with different counts do not share a value number.
    own->m_ScratchRegisterCount = m_ScratchRegisterCount;
    own->m_NumTemporaryScratchSpaceWrites = m_NumTemporaryScratchSpaceWrites;
    own->m_NumOutputScratchSpaceWrites = m_NumOutputScratchSpaceWrites;
    own->m_NumSpillFillScratchSpaceReadWrites = m_NumSpillFillScratchSpaceReadWrites;
    for (unsigned int i = 0; i < GetNumImmSources(); ++i)
    {
        own->m_ImmSourceValues[i] = GetImmSourceValue(i);
    }
    for (unsigned int k = 0; k < GetNumRawSources(); ++k)
    {
        own->m_RawSources[k] = GetRawSource(k);
    }
    for (unsigned int i = 0; i < GetNumRegSources(); ++i)
    {
        // The sizes show where one source ends in the flat raw list, and the component,
        // replication and swizzle fields show how its registers are read. Leaving one out would
        // let reads of different data from the same registers compare equal.
        own->m_RegSourceSizes[i] = GetSourceRegSize(i);
        own->m_RegSourceComponents[i] = GetSourceComponent(i);
        own->m_ReplicateSourceScalar[i] = GetReplicateSourceScalar(i) ? 1 : 0;
        own->m_ReplicateSourceVector[i] = GetReplicateSourceVector(i) ? 1 : 0;
        own->m_RegSourceSwizzles[i] = GetRegSourceSwizzle(i).m_value;
    }
    return 1;
}

// ----- constant-buffer load keys -----

RETVAL CGen4CommonDataMovementInstruction::CreateConstantBufferLoadKey(
    unsigned int blockSize, SGen4ConstantBufferLoadKey* key) const
{
    // The modulo and division need a nonzero block size, the mask needs at most 32 slots, and the
    // offset is read from immediate 0. A violation returns 2 with the key untouched.
    if (key == nullptr || blockSize == 0 || blockSize > kMaxSlotMaskBits || GetNumImmSources() == 0)
    {
        return 2;
    }
    const uint32_t offset = GetImmSourceValue(0);
    // Offset 37 with blocks of 16 gives slot 5 and block 2, hence the slot mask 0x20. The
    // arithmetic is unsigned here, unlike in the register-indexed overload.
    const unsigned int slot = offset % blockSize;
    key->m_ConstantBuffer = m_ConstantBufferIndex;
    key->m_Offset = static_cast<int32_t>(offset);
    key->m_BlockNumber = static_cast<int32_t>(offset / blockSize);
    key->m_SlotMask = 1u << slot;
    // The counts array is optional. When present it must have at least blockSize entries; just the
    // entry of this slot is written, so the others keep what the caller put there.
    if (key->m_pSlotCounts != nullptr)
    {
        key->m_pSlotCounts[slot] = 1;
    }
    key->m_FirstRegister = 0;
    key->m_FirstSlot = 0;
    key->m_Materialised = 0;
    // A load without an index register gets fixed index fields, so keys of two such loads cannot
    // differ in them.
    key->m_RegisterIndexed = 0;
    key->m_IndexRegister = 0;
    key->m_IndexSwizzle = g_cInitShaderSwizzle.m_value;
    return 1;
}

// Builds the key of a load whose address also depends on a register. The immediate is a signed
// displacement, and the index register and swizzle are recorded as passed in. Unlike the
// immediate-only key, it can cover several slots.
RETVAL CGen4CommonDataMovementInstruction::CreateConstantBufferLoadKey(
    unsigned int blockSize, unsigned int value, const SShaderSwizzle& swizzle,
    SGen4ConstantBufferLoadKey* key) const
{
    if (key == nullptr || blockSize == 0 || blockSize > kMaxSlotMaskBits || GetNumImmSources() == 0)
    {
        return 2;
    }
    // Signed, and in 64 bits so that the most negative offset negates.
    const int64_t offset = static_cast<int32_t>(GetImmSourceValue(0));
    // The block size is widened to a signed type as well; an unsigned operand of the same width
    // would turn the signed arithmetic below into unsigned arithmetic.
    const int64_t size = blockSize;
    int64_t block = 0;
    int64_t first = 0;
    if (offset >= 0)
    {
        block = offset / size;
        first = offset % size;
    }
    else
    {
        block = -((-offset) / size) - 1;
        first = size - ((-offset) % size) - 1;
    }
    key->m_ConstantBuffer = m_ConstantBufferIndex;
    key->m_Offset = static_cast<int32_t>(offset);
    key->m_BlockNumber = static_cast<int32_t>(block);
    // At execution size 4 two raw destination registers make up one slot, so 8 registers cover 4
    // slots; at other sizes a register is a slot.
    const unsigned int count =
        GetExecutionSize() == 4 ? GetNumRawDestinations() / 2 : GetNumRawDestinations();
    // The range is cut at the end of the block. With blocks of 16, offset 14 and 4 registers at
    // execution size 8, first is 14 and end is 16, so slots 14 and 15 are marked and the mask
    // gains 0xC000; the two registers beyond are not recorded in this key.
    const int64_t end = first + count < size ? first + count : size;
    for (int64_t slot = first; slot < end; ++slot)
    {
        // The bits are added to the mask the key already holds, so its starting value is up to the
        // caller. The slot stays below blockSize, which keeps the shift under 32.
        key->m_SlotMask |= 1u << slot;
        if (key->m_pSlotCounts != nullptr)
        {
            key->m_pSlotCounts[slot] = 1;
        }
    }
    key->m_FirstRegister = 0;
    key->m_FirstSlot = 0;
    key->m_Materialised = 0;
    // The flag separates this key from an immediate-only one with the same buffer and offset. The
    // register and swizzle separate loads that share a displacement but use a different index.
    key->m_RegisterIndexed = 1;
    key->m_IndexRegister = value;
    key->m_IndexSwizzle = swizzle.m_value;
    return 1;
}
} // namespace GHAL3D
