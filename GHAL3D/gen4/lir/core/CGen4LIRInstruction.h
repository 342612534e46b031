// CGen4LIRInstruction.h: GHAL3D::CGen4LIRInstruction, the base of every low-level (LIR)
// instruction of the shader compiler back end, with its operand storage, its accessors and
// the 62-slot virtual interface that the graph, the dataflow, the optimisation passes and
// register allocation ask of every instruction; and the flag byte and the kind enumeration
// every instruction carries.
//
// A LIR instruction is one EU operation (or a short fixed sequence of them) on virtual
// registers. Its operands are stored as operand entries, each naming a run of consecutive raw
// registers by its size and its offset into a raw register array:
//   - source entries: the flag sources first (entries 0 .. F-1), then the register sources
//     (register source i is entry F + i); size, offset and swizzle per entry. Components and
//     the two replicate marks are kept per register source, indexed by i itself;
//   - destination entries: the flag destinations first, then the register destinations
//     (register destination i is entry FD + i); size, offset, write mask and liveness mask
//     per entry;
//   - predicate sources are the last Pr register sources and the last Pf flag sources; their
//     use masks sit in the write-mask array after the destination entries (flag ones first);
//   - immediate sources are a separate list of 32-bit patterns that takes no entry.
// A flag operand always has size 1; an entry of size 0 is empty but keeps its place, so
// operand indices stay valid for the life of the instruction.
//
// All per-operand arrays live in two heap blocks: the size block (AllocateSizeArrays, from
// the four operand counts) and the operand block (AllocateOperandArrays, once the register
// operand sizes and the immediate count are known). The size block reserves one spare source
// entry per destination, and the raw source array room for every raw destination, for the
// predicate sources that keep the old value of partly written destinations alive.
//
// Life: a subclass's static Create constructs the object, takes the first reference and runs
// its Initialize, which sets the counts and allocates both blocks; the creator then fills in
// registers, masks and swizzles. The instruction list owns the reference; everything else
// keeps plain pointers. Accessors check no index except where said.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CObject.h"

namespace G4HDL
{
enum EU_CHANNEL : unsigned int;
enum EU_REGISTER_TYPE : unsigned int;
} // namespace G4HDL

namespace tSTD
{
template <class Allocator> class CBitSet;
template <class Allocator> class CString;
template <class T, class Allocator> class CDisjointSet;
} // namespace tSTD

namespace GHAL3D
{
class CGen4ChannelParallelShaderSymbolTable;
class CGen4ChannelSerialShaderSymbolTable;
class CGen4CodeGeneratorContext;
class CGen4RegImmedMap;
class CGen4SSAMappingTable;
struct SGen4LIRValueNumberingHashKey;

// Quarter control of a shader IR instruction; the LIR keeps none (SetQtrCtrl changes nothing).
enum SHADER_QTR_CTRL : unsigned int;

// The instruction kind: set by the constructor, never changed; also the first word of every
// value-numbering key. The values 6, 7, 11, 16, 17 and 24 are not used, and no class is built
// with kind 5 (the basic block asks a flow-control instruction for its destination labels only
// when its kind is 5).
enum GEN4_LIR_INSTRUCTION_TYPE : uint32_t
{
    GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT = 0,
    GEN4_LIR_INSTRUCTION_TYPE_COMMON_JOIN = 1,
    GEN4_LIR_INSTRUCTION_TYPE_COMMON_SPLIT = 2,
    GEN4_LIR_INSTRUCTION_TYPE_COMMON_FLOW_CONTROL = 3,
    GEN4_LIR_INSTRUCTION_TYPE_COMMON_FUNCTION = 4,
    GEN4_LIR_INSTRUCTION_TYPE_FLOW_CONTROL_WITH_LABELS = 5,
    GEN4_LIR_INSTRUCTION_TYPE_CP_ALU = 8,
    GEN4_LIR_INSTRUCTION_TYPE_CP_COMPARISON = 9,
    GEN4_LIR_INSTRUCTION_TYPE_CP_SAMPLE = 10,
    GEN4_LIR_INSTRUCTION_TYPE_CS_ALU = 12,
    GEN4_LIR_INSTRUCTION_TYPE_CS_COMPARISON = 13,
    GEN4_LIR_INSTRUCTION_TYPE_CS_ALU2 = 14,
    GEN4_LIR_INSTRUCTION_TYPE_CS_SAMPLE = 15,
    GEN4_LIR_INSTRUCTION_TYPE_VS_ALU = 18,
    GEN4_LIR_INSTRUCTION_TYPE_VS_WRITE_URB = 19,
    GEN4_LIR_INSTRUCTION_TYPE_PS_ALU = 20,
    GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT = 21,
    GEN4_LIR_INSTRUCTION_TYPE_INIT = 22,
    GEN4_LIR_INSTRUCTION_TYPE_LABEL = 23,
    GEN4_LIR_INSTRUCTION_TYPE_PHI = 25,
    GEN4_LIR_INSTRUCTION_TYPE_GS_ALU = 26,
    GEN4_LIR_INSTRUCTION_TYPE_GS_DATA_CONTAINER = 27,
    GEN4_LIR_INSTRUCTION_TYPE_GS_SVB_WRITE = 28,
    GEN4_LIR_INSTRUCTION_TYPE_GS_URB = 29,
};

// The flag byte of every LIR instruction, passed by the decomposers with every instruction
// they create and copied whole. The converters derive the EU mask control from it (NoMask
// gives 1 and wins over NoCMask, which gives 2, else 0) and the compression control from
// SecondHalf (1 = second half).
struct SGen4LIRInstructionFlags
{
    static constexpr uint8_t PARTIAL_PRECISION_ENABLE = 0x01;
    static constexpr uint8_t SECOND_HALF = 0x02;
    static constexpr uint8_t NO_CMASK = 0x04;
    static constexpr uint8_t NO_MASK = 0x08;

    uint8_t m_value;

    constexpr SGen4LIRInstructionFlags() : m_value(0) {}
    constexpr explicit SGen4LIRInstructionFlags(uint8_t value) : m_value(value) {}

    bool GetPartialPrecisionEnable() const { return (m_value & PARTIAL_PRECISION_ENABLE) != 0; }
    void SetPartialPrecisionEnable(bool on) { Put(PARTIAL_PRECISION_ENABLE, on); }
    bool GetSecondHalf() const { return (m_value & SECOND_HALF) != 0; }
    void SetSecondHalf(bool on) { Put(SECOND_HALF, on); }
    bool GetNoCMask() const { return (m_value & NO_CMASK) != 0; }
    void SetNoCMask(bool on) { Put(NO_CMASK, on); }
    bool GetNoMask() const { return (m_value & NO_MASK) != 0; }
    void SetNoMask(bool on) { Put(NO_MASK, on); }

    constexpr bool operator==(const SGen4LIRInstructionFlags& other) const
    {
        return m_value == other.m_value;
    }
    constexpr bool operator!=(const SGen4LIRInstructionFlags& other) const
    {
        return m_value != other.m_value;
    }

private:
    void Put(uint8_t bit, bool on) { m_value = on ? (m_value | bit) : (m_value & ~bit); }
};
static_assert(sizeof(SGen4LIRInstructionFlags) == 1, "the flag byte is one byte");

inline constexpr SGen4LIRInstructionFlags g_cInitGen4LIRInstructionFlags(0);
inline constexpr SGen4LIRInstructionFlags g_cInitGen4LIRInstructionFlagsNoMask(0x08);

class CGen4LIRInstruction : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CBitSet<CAllocator> CRegisterSet;
    typedef tSTD::CDisjointSet<unsigned int, CAllocator> CRegisterSets;
    typedef tSTD::CString<CAllocator> CText;

    // Drops the caller's reference (destroying the instruction at the last one) and nulls the
    // pointer; nothing for null.
    template <class T> static void Delete(T*& instruction) { DeleteObject(instruction); }

    // ----- virtual interface, in slot order (0 and 1 are the destructors) -----

    // 2 .. 32: what kind of instruction this is; the base answers false to every one.
    virtual bool IsOutputInstruction() const;
    virtual bool IsNopInstruction() const;
    virtual bool IsInitInstruction() const;
    virtual bool IsLabelInstruction() const;
    virtual bool IsSampleInstruction() const;
    virtual bool IsReadScratchRegInstruction() const;
    virtual bool IsSimdReducible() const;
    virtual bool IsSimdReducedSourceAcceptable() const;
    virtual bool IsFunctionInstruction() const;
    virtual bool IsFunctionCallInstruction() const;
    virtual bool IsFlowControlInstruction() const;
    virtual bool IsPhiInstruction() const;
    virtual bool IsCopyInstruction() const;
    virtual bool IsJoinInstruction() const;
    virtual bool IsSplitInstruction() const;
    virtual bool IsMoveImmediateInstruction() const;
    virtual bool IsSyncInstruction() const;
    // 19: whether the instruction moves nothing and can be dropped: only a copy, split or
    // join can be, when its raw registers (not counting predicate sources) pair off equal,
    // source k with destination k, in equal numbers, and no register source is replicated.
    // With sets (a union-find forest indexed by register number) the registers' roots are
    // compared instead of the registers.
    virtual bool IsNullInstruction(CRegisterSets* sets) const;
    virtual bool IsIndexedInputLookupTableInstruction() const;
    virtual bool IsLoadIndirectInstruction() const;
    virtual bool IsIndexedStoreLoadInstruction() const;
    virtual bool IsRegSpillFillInstruction() const;
    virtual bool IsFlagSpillFillInstruction() const;
    virtual bool IsPredicateInstruction() const;
    // 26: some register destination's effective mask lacks one of the four channels.
    virtual bool IsWriteMaskPredicateInstruction() const;
    virtual bool IsConstantBufferLoadInstruction() const;
    virtual bool IsIndirectConstantBufferLoadInstruction() const;
    virtual bool IsReplicateComponentInstruction() const;
    virtual bool IsReplicateVectorInstruction() const;
    virtual bool IsCPLoadBufferInstruction() const;
    virtual bool IsEndOfThreadInstruction() const;
    // 33: the sources must stay live while the destinations are written (register allocation
    // may then not give a source and a destination one register): a replicated-scalar or
    // multi-register register source, or a non-empty predicate source whose use mask shares a
    // channel with the effective mask of a non-empty register destination.
    virtual bool ExtendSourceLiveRanges() const;
    virtual bool SupportsWriteMasks() const;
    virtual bool IsSIMD() const;
    // 36: a non-empty register destination lacking a channel that some register source's
    // swizzle selects.
    virtual bool HasPartialWrites() const;
    // 37: false for message-register destinations or message-register sources and for every
    // kind of instruction that value numbering must leave alone; otherwise true.
    virtual bool SupportsLocalValueNumbering() const;
    // 38: locally numberable, not a move of an immediate, not partly written, and without a
    // flag destination.
    virtual bool SupportsGlobalValueNumbering() const;
    // 39: two or more flag destinations, or one together with a register destination.
    virtual bool UnSupportedFlagInstruction() const;
    // 40, 41: diagnostics; the base prints nothing.
    virtual void PrintCFG(CText& text) const;
    virtual void Print(CRegisterSets* sets) const;
    // 42, 43: a predicate source whose use mask names no channel (its old value is not read).
    virtual bool IsSourceRegPruneable(unsigned int source, unsigned int unused) const;
    virtual bool IsSourceFlagPruneable(unsigned int source) const;
    // 44: the base does nothing.
    virtual void FindPruneableSources(const CRegisterSet& registers, const CRegisterSet& flags);
    // 45: empties every non-empty predicate source whose use mask names no channel, register
    // ones first, each from the last to the first; the entries keep their places.
    virtual void Prune(const CRegisterSet& registers, const CRegisterSet& flags);
    virtual bool IsPrunable(unsigned int reg, const CRegisterSet& live) const;
    virtual bool IsDestinationRegIntermediate(unsigned int destination) const;
    // 48: 1, nothing changed.
    virtual RETVAL OptimizePayloadHeader();
    // 49: 2 (the base cannot be converted).
    virtual RETVAL Convert(CGen4CodeGeneratorContext& context) const;
    // 50: fills bytes 4-28 of the key header from the instruction: 1, or 2 for a null key.
    virtual RETVAL CreateHashKey(SGen4LIRValueNumberingHashKey*& key) const;
    // 51: no replacement, 1.
    virtual RETVAL ConstantFolding(CGen4LIRInstruction*& replacement, CGen4SSAMappingTable* table,
                                   CGen4RegImmedMap* map);
    // 52: 1, nothing changed.
    virtual RETVAL UpdateHashKeyRawSource(SGen4LIRValueNumberingHashKey* key, unsigned int index,
                                          unsigned int value) const;
    virtual bool IsCoalescableInstruction() const;
    // 54: false; the out arguments are not written.
    virtual bool GetRegisterCoalesceMapping(unsigned int destination, unsigned int component,
                                            unsigned int& source,
                                            unsigned int& sourceComponent) const;
    // 55: the first message register of the destination.
    virtual unsigned int GetSendPayloadFirstRegIndex() const;
    // 56: true.
    virtual bool IsSendPayloadMovRequired(unsigned int source, unsigned int reg) const;
    // 57: a flag byte with only NoMask set.
    virtual SGen4LIRInstructionFlags GetIntermediateDestinationFlags(unsigned int dst) const;
    virtual bool IsGen6MathInst() const;
    // 59, 60: true.
    virtual bool SupportsReplicateSource() const;
    virtual bool IsHeaderRequired() const;
    // 61: 2; every concrete class overrides it or adds an Initialize of its own.
    virtual RETVAL Initialize();

    // ----- operations the passes share -----

    // Removes raw destination k (nothing for k not below the raw count), as RemoveRawSource
    // does for sources; the last-SSA-assign marks move with the registers.
    void RemoveRawDestination(unsigned int k);
    // Removes every raw source read from a message register (the MRF-source set is kept).
    void RemoveUnusedRegSources();
    // With a message-register destination: removes every raw destination, leaving every
    // destination entry empty.
    void RemoveUnusedRegDestinations();
    // Once per instruction, so that liveness and register allocation keep alive the old value
    // of every channel the instruction may leave unwritten: when it is predicated or some
    // destination's effective mask lacks a channel, every flag destination becomes a predicate
    // flag source and every register destination a predicate register source of its size and
    // registers, with the use mask of all four channels (predicated) or of the channels the
    // destination leaves unwritten. Nothing when predicate sources exist already.
    void AddUnwrittenDestinationsAsSources();
    // The immediate known for register source i (its first raw register; whole registers, or
    // one channel of it), with the operand's modifiers applied by its type: signed integer
    // (absolute value, then two's-complement negation), float (bit 31 cleared, then flipped),
    // unsigned integer (no absolute value; negation unsupported). 1 with found and value, or
    // with found false and value 0 when nothing is known, the source is empty or no map is
    // given; 2 with found false and value 0 for another type or a negated unsigned value.
    RETVAL FindImmediate(unsigned int source, G4HDL::EU_REGISTER_TYPE type, bool absolute,
                         bool negate, const CGen4RegImmedMap* map, bool& found,
                         unsigned int& value) const;
    RETVAL FindImmediate(unsigned int source, G4HDL::EU_CHANNEL channel,
                         G4HDL::EU_REGISTER_TYPE type, bool absolute, bool negate,
                         const CGen4RegImmedMap* map, bool& found, unsigned int& value) const;
    // The modifiers alone on a value: 1 with out the modified value, or 2 with out the value
    // as it was.
    RETVAL ModifyConstantNegateAbsolute(G4HDL::EU_REGISTER_TYPE type, bool absolute, bool negate,
                                        unsigned int in, unsigned int& out) const;
    // Takes the instruction out of the table: its uses of every source register (where
    // recorded) go, and every destination register is left without a definition. The first
    // failing table operation ends the walk with its result (mappings changed so far stay
    // changed); 1 otherwise, 2 without a table.
    RETVAL RemoveSSAMappings(CGen4SSAMappingTable* table);
    // Puts it in: the definition of every destination register, then a use of every source
    // register; the walk stops at the first failing operation, whose result it gives (so that
    // a pass can stop on it); 1 otherwise, and without a table.
    RETVAL RestoreSSAMappings(CGen4SSAMappingTable* table);
    // The raw registers of the intermediate register destinations (slot 47), in order, become
    // the symbol table's intermediate registers 0, 1, 2, ... (0 from the 32nd on). 1.
    RETVAL
    AssignIntermediateDestinationRegisters(const CGen4ChannelParallelShaderSymbolTable* table);
    RETVAL AssignIntermediateDestinationRegisters(const CGen4ChannelSerialShaderSymbolTable* table);

    // ----- operand storage -----

    // Appends a predicate register source of the size (raw registers set afterwards with
    // SetPredicateRegSource). Uses the room reserved by the allocation; false, with nothing
    // changed, when the arrays are missing or the room is used up.
    bool AddPredicateRegSource(unsigned int size);
    // Inserts a predicate flag source after the flag sources; the register sources move up
    // one entry and one raw register with their sizes, swizzles and registers, while their
    // components and replicate marks stay with their register-source numbers. False, with
    // nothing changed, when the arrays are missing or the room is used up.
    bool AddPredicateFlagSource();
    // Removes raw source k (nothing for k not below the raw count): the later raw sources move
    // down, the entry that held it shrinks by one and the entries after it (and empty ones on
    // the way) start one lower.
    void RemoveRawSource(unsigned int k);
    // Turns register source i into one channel (component) of the register replicated to all
    // channels, or into the register replicated as a vector: the operand shrinks to one raw
    // register (its extra registers are removed and the later raw sources move down), gets
    // the mark, the register and the component. An empty operand keeps naming no register.
    // Returns 1.
    RETVAL ConvertSourceToReplicateScalar(unsigned int i, unsigned int reg, unsigned int component);
    RETVAL ConvertSourceToReplicateVector(unsigned int i, unsigned int reg, unsigned int component);

    // ----- accessors -----

    GEN4_LIR_INSTRUCTION_TYPE GetLIRInstructionType() const { return m_Type; }
    unsigned int GetExecutionSize() const { return m_ExecutionSize; }

    unsigned int GetNumImmSources() const { return m_NumImmSources; }
    void SetNumImmSources(unsigned int n) { m_NumImmSources = n; }
    unsigned int GetNumRawSources() const { return m_NumRawSources; }
    unsigned int GetNumRawDestinations() const { return m_NumRawDestinations; }
    unsigned int GetNumRegSources() const { return m_NumRegSources; }
    void SetNumRegSources(unsigned int n) { m_NumRegSources = n; }
    unsigned int GetNumFlagSources() const { return m_NumFlagSources; }
    void SetNumFlagSources(unsigned int n) { m_NumFlagSources = n; }
    unsigned int GetNumRegDestinations() const { return m_NumRegDestinations; }
    void SetNumRegDestinations(unsigned int n) { m_NumRegDestinations = n; }
    unsigned int GetNumFlagDestinations() const { return m_NumFlagDestinations; }
    void SetNumFlagDestinations(unsigned int n) { m_NumFlagDestinations = n; }
    unsigned int GetNumPredicateRegSources() const { return m_NumPredicateRegSources; }
    void SetNumPredicateRegSources(unsigned int n) { m_NumPredicateRegSources = n; }
    unsigned int GetNumPredicateFlagSources() const { return m_NumPredicateFlagSources; }

    unsigned int GetNumMrfRegSources() const { return m_NumMrfRegSources; }
    void SetNumMrfRegSources(unsigned int n) { m_NumMrfRegSources = n; }
    void ClearNumMrfRegSources() { m_NumMrfRegSources = 0; }
    void AutoSetNumMrfRegSources() { m_NumMrfRegSources = m_NumRawSources - m_NumFlagSources; }

    unsigned int GetSourceRegSize(unsigned int i) const
    {
        return m_pSourceSizes[m_NumFlagSources + i];
    }
    void SetSourceRegSize(unsigned int i, unsigned int n)
    {
        m_pSourceSizes[m_NumFlagSources + i] = n;
    }
    unsigned int GetSourceFlagSize(unsigned int i) const { return m_pSourceSizes[i]; }
    unsigned int GetSourceOffset(unsigned int e) const { return m_pSourceOffsets[e]; }
    unsigned int GetSourceRegOffset(unsigned int i) const
    {
        return m_pSourceOffsets[m_NumFlagSources + i];
    }
    unsigned int GetSourceFlagOffset(unsigned int i) const { return m_pSourceOffsets[i]; }

    unsigned int GetDestinationRegSize(unsigned int i) const
    {
        return m_pDestinationSizes[m_NumFlagDestinations + i];
    }
    void SetDestinationRegSize(unsigned int i, unsigned int n)
    {
        m_pDestinationSizes[m_NumFlagDestinations + i] = n;
    }
    unsigned int GetDestinationFlagSize(unsigned int i) const { return m_pDestinationSizes[i]; }
    unsigned int GetDestinationOffset(unsigned int e) const { return m_pDestinationOffsets[e]; }
    unsigned int GetDestinationRegOffset(unsigned int i) const
    {
        return m_pDestinationOffsets[m_NumFlagDestinations + i];
    }
    unsigned int GetDestinationFlagOffset(unsigned int i) const { return m_pDestinationOffsets[i]; }

    unsigned int GetRegSource(unsigned int i, unsigned int k) const
    {
        return m_pRawSources[GetSourceRegOffset(i) + k];
    }
    void SetRegSource(unsigned int i, unsigned int k, unsigned int r)
    {
        m_pRawSources[GetSourceRegOffset(i) + k] = r;
    }
    unsigned int GetFlagSource(unsigned int i) const { return m_pRawSources[m_pSourceOffsets[i]]; }
    void SetFlagSource(unsigned int i, unsigned int r) { m_pRawSources[m_pSourceOffsets[i]] = r; }
    unsigned int GetRegDestination(unsigned int i, unsigned int k) const
    {
        return m_pRawDestinations[GetDestinationRegOffset(i) + k];
    }
    void SetRegDestination(unsigned int i, unsigned int k, unsigned int r)
    {
        m_pRawDestinations[GetDestinationRegOffset(i) + k] = r;
    }
    unsigned int GetFlagDestination(unsigned int i) const
    {
        return m_pRawDestinations[m_pDestinationOffsets[i]];
    }
    void SetFlagDestination(unsigned int i, unsigned int r)
    {
        m_pRawDestinations[m_pDestinationOffsets[i]] = r;
    }
    unsigned int GetRawSource(unsigned int k) const { return m_pRawSources[k]; }
    void SetRawSource(unsigned int k, unsigned int r) { m_pRawSources[k] = r; }
    unsigned int GetRawDestination(unsigned int k) const { return m_pRawDestinations[k]; }
    void SetRawDestination(unsigned int k, unsigned int r) { m_pRawDestinations[k] = r; }

    // The int and float forms store the 32-bit pattern unchanged.
    unsigned int GetImmSourceValue(unsigned int i) const { return m_pImmSourceValues[i]; }
    void SetImmSourceValue(unsigned int i, unsigned int value) { m_pImmSourceValues[i] = value; }
    void SetImmSourceValue(unsigned int i, int value)
    {
        m_pImmSourceValues[i] = static_cast<unsigned int>(value);
    }
    void SetImmSourceValue(unsigned int i, float value)
    {
        __builtin_memcpy(&m_pImmSourceValues[i], &value, sizeof(value));
    }

    SShaderSwizzle GetRegSourceSwizzle(unsigned int i) const
    {
        return SShaderSwizzle(m_pSourceSwizzles[m_NumFlagSources + i]);
    }
    void SetRegSourceSwizzle(unsigned int i, SShaderSwizzle s)
    {
        m_pSourceSwizzles[m_NumFlagSources + i] = s.m_value;
    }
    SShaderSwizzle GetFlagSourceSwizzle(unsigned int i) const
    {
        return SShaderSwizzle(m_pSourceSwizzles[i]);
    }
    void SetFlagSourceSwizzle(unsigned int i, SShaderSwizzle s)
    {
        m_pSourceSwizzles[i] = s.m_value;
    }

    // The effective masks: write mask AND liveness mask.
    SShaderWriteMask GetRegDestinationWriteMask(unsigned int i) const
    {
        return EffectiveMask(m_NumFlagDestinations + i);
    }
    SShaderWriteMask GetFlagDestinationWriteMask(unsigned int i) const { return EffectiveMask(i); }
    void SetRegDestinationWriteMask(unsigned int i, SShaderWriteMask m)
    {
        m_pDestinationWriteMasks[m_NumFlagDestinations + i] = m.m_value;
    }
    void SetRegDestinationLivenessMask(unsigned int i, SShaderWriteMask m)
    {
        m_pDestinationLivenessMasks[m_NumFlagDestinations + i] = m.m_value;
    }
    void SetFlagDestinationWriteMask(unsigned int i, SShaderWriteMask m)
    {
        m_pDestinationWriteMasks[i] = m.m_value;
    }
    void SetFlagDestinationLivenessMask(unsigned int i, SShaderWriteMask m)
    {
        m_pDestinationLivenessMasks[i] = m.m_value;
    }
    // The write mask or the liveness mask alone, for the dumps and the tests that tell them
    // apart.
    SShaderWriteMask GetDestinationWriteMaskOnly(unsigned int e) const
    {
        return SShaderWriteMask(m_pDestinationWriteMasks[e]);
    }
    SShaderWriteMask GetDestinationLivenessMask(unsigned int e) const
    {
        return SShaderWriteMask(m_pDestinationLivenessMasks[e]);
    }

    unsigned int GetSourceComponent(unsigned int i) const { return m_pSourceComponents[i]; }
    void SetSourceComponent(unsigned int i, unsigned int c) { m_pSourceComponents[i] = c; }
    bool GetReplicateSourceScalar(unsigned int i) const { return m_pReplicateSourceScalar[i] != 0; }
    void SetReplicateSourceScalar(unsigned int i, bool b) { m_pReplicateSourceScalar[i] = b; }
    bool GetReplicateSourceVector(unsigned int i) const { return m_pReplicateSourceVector[i] != 0; }
    void SetReplicateSourceVector(unsigned int i, bool b) { m_pReplicateSourceVector[i] = b; }

    // Register-source number of predicate register source i.
    unsigned int GetPredicateSource(unsigned int i) const
    {
        return m_NumRegSources - m_NumPredicateRegSources + i;
    }
    unsigned int GetPredicateRegSource(unsigned int i, unsigned int k) const
    {
        return GetRegSource(GetPredicateSource(i), k);
    }
    void SetPredicateRegSource(unsigned int i, unsigned int k, unsigned int r)
    {
        SetRegSource(GetPredicateSource(i), k, r);
    }
    unsigned int GetPredicateSourceRegSize(unsigned int i) const
    {
        return GetSourceRegSize(GetPredicateSource(i));
    }
    unsigned int GetPredicateFlagSource(unsigned int i) const
    {
        return GetFlagSource(PredicateFlagEntry(i));
    }
    void SetPredicateFlagSource(unsigned int i, unsigned int r)
    {
        SetFlagSource(PredicateFlagEntry(i), r);
    }
    unsigned int GetPredicateSourceFlagSize(unsigned int i) const
    {
        return GetSourceFlagSize(PredicateFlagEntry(i));
    }
    SShaderWriteMask GetPredicateFlagUseMask(unsigned int i) const
    {
        return SShaderWriteMask(m_pDestinationWriteMasks[DestinationEntries() + i]);
    }
    void SetPredicateFlagUseMask(unsigned int i, SShaderWriteMask m)
    {
        m_pDestinationWriteMasks[DestinationEntries() + i] = m.m_value;
    }
    SShaderWriteMask GetPredicateRegUseMask(unsigned int i) const
    {
        return SShaderWriteMask(
            m_pDestinationWriteMasks[DestinationEntries() + m_NumPredicateFlagSources + i]);
    }
    void SetPredicateRegUseMask(unsigned int i, SShaderWriteMask m)
    {
        m_pDestinationWriteMasks[DestinationEntries() + m_NumPredicateFlagSources + i] = m.m_value;
    }

    // Whether some flag source (flag destination) entry starts at raw index k.
    bool GetRawSourceIsFlagReg(unsigned int k) const;
    bool GetRawDestinationIsFlagReg(unsigned int k) const;

    bool IsLastSsaAssign(unsigned int k) const { return m_pLastSsaAssign[k] != 0; }
    void SetLastSsaAssign(unsigned int k, bool b) { m_pLastSsaAssign[k] = b; }

    // true: every raw destination goes to message registers; false: none does.
    void SetUseMrfAsDestination(bool b)
    {
        m_NumRawMrfRegDestinations = b ? m_NumRawDestinations : 0;
    }
    bool GetUseMrfAsDestination() const { return m_NumRawMrfRegDestinations != 0; }
    unsigned int GetNumRawMrfRegDestinations() const { return m_NumRawMrfRegDestinations; }
    // Message register i (0 or 1) of the destination; another index is ignored and reads 0.
    void SetMrfRegDestination(unsigned int i, unsigned int r)
    {
        if (i < 2)
        {
            m_MrfRegDestinations[i] = r;
        }
    }
    unsigned int GetRawMrfRegDestination(unsigned int i) const
    {
        return i < 2 ? m_MrfRegDestinations[i] : 0;
    }
    // Bit k of the set of raw sources read from message registers (k below 64; another k is
    // ignored and reads false).
    void SetUseMrfAsRawSource(unsigned int k, bool b)
    {
        if (k < 64)
        {
            const uint64_t bit = uint64_t(1) << k;
            m_MrfRawSources = b ? (m_MrfRawSources | bit) : (m_MrfRawSources & ~bit);
        }
    }
    bool GetUseMrfAsRawSource(unsigned int k) const
    {
        return k < 64 && ((m_MrfRawSources >> k) & 1) != 0;
    }
    unsigned int GetRawMrfRegSource(unsigned int k) const { return m_MrfRegDestinations[0] + k; }

    bool IsDead() const { return m_Dead != 0; }
    bool IsLive() const { return m_Dead == 0; }
    void MarkDead() { m_Dead = 1; }
    void MarkLive() { m_Dead = 0; }

    SGen4LIRInstructionFlags& GetFlags() { return m_Flags; }
    const SGen4LIRInstructionFlags& GetFlags() const { return m_Flags; }
    void SetFlags(const SGen4LIRInstructionFlags& flags) { m_Flags = flags; }
    bool GetPartialPrecisionEnable() const { return m_Flags.GetPartialPrecisionEnable(); }
    void SetPartialPrecisionEnable(bool on) { m_Flags.SetPartialPrecisionEnable(on); }
    bool GetSecondHalf() const { return m_Flags.GetSecondHalf(); }
    void SetSecondHalf(bool on) { m_Flags.SetSecondHalf(on); }
    bool GetNoCMask() const { return m_Flags.GetNoCMask(); }
    void SetNoCMask(bool on) { m_Flags.SetNoCMask(on); }
    bool GetNoMask() const { return m_Flags.GetNoMask(); }
    void SetNoMask(bool on) { m_Flags.SetNoMask(on); }
    void SetQtrCtrl(SHADER_QTR_CTRL) {}

    void SetGen6SampleInst() { m_Gen6SampleInst = 1; }
    bool IsGen6SampleInst() const { return m_Gen6SampleInst != 0; }

    unsigned int GetInstructionIndex() const { return m_InstructionIndex; }
    void SetInstructionIndex(unsigned int index) { m_InstructionIndex = index; }
    unsigned int GetSimdReducible() const { return m_SimdReducible; }
    void SetSimdReducible(unsigned int state) { m_SimdReducible = state; }
    unsigned int GetScalar() const { return m_Scalar; }
    void SetScalar(unsigned int scalar) { m_Scalar = scalar; }
    unsigned int GetId() const { return m_Id; }
    void SetId(unsigned int id) { m_Id = id; }
    void ResetInstructionId() { m_Id = 0; }

    // Calls op(register) for every raw register of the register sources in order, then of the
    // flag sources (empty entries name none); the first result without bit 0 ends the walk and
    // is returned, 1 otherwise. The destination form walks the register destinations, then
    // the flag destinations.
    template <class Op> RETVAL ForEachSourceRegister(Op op) const
    {
        return ForEachRegister(m_pSourceSizes, m_pSourceOffsets, m_pRawSources, m_NumFlagSources,
                               m_NumRegSources, op);
    }
    template <class Op> RETVAL ForEachDestinationRegister(Op op) const
    {
        return ForEachRegister(m_pDestinationSizes, m_pDestinationOffsets, m_pRawDestinations,
                               m_NumFlagDestinations, m_NumRegDestinations, op);
    }
    // Whether the instruction reads (writes) the register in a register or flag operand.
    bool ReadsRegister(unsigned int reg) const;
    bool WritesRegister(unsigned int reg) const;

protected:
    // Reference count 0, every count, mark, pointer and field 0, flags 0; allocates nothing.
    CGen4LIRInstruction(GEN4_LIR_INSTRUCTION_TYPE type, unsigned int executionSize);
    // Frees the size block and the operand block.
    ~CGen4LIRInstruction() override;

    // From the four operand counts: D = 2 (RD + FD) destination entries, S = F + R + FD + RD
    // source entries, in one block of 16 D + 18 S bytes (nothing for D = S = 0). Flag operands
    // get size 1, every swizzle is identity, every write, liveness and use mask names all four
    // channels, offsets, components and marks are 0; register operand sizes are left for the
    // subclass. 1, or 8 with nothing set when memory runs out.
    RETVAL AllocateSizeArrays();
    // Gives every source and destination entry its offset, adding up the raw counts, then
    // allocates the immediates, the raw sources (room for the raw destinations as well), the
    // raw destinations and the last-SSA-assign marks in one zeroed block (nothing when all are
    // empty). 1, or 8 when memory runs out.
    RETVAL AllocateOperandArrays();

public:
    // The operand shape of one opcode, as the classes' Initialize lay it out: the four counts,
    // the immediate count and the sizes of the register operands (the first kMaxLayoutOperands
    // of each kind; one register for the others).
    static constexpr unsigned int kMaxLayoutOperands = 16;
    struct SOperandLayout
    {
        unsigned int flagSources = 0;
        unsigned int regSources = 0;
        unsigned int flagDestinations = 0;
        unsigned int regDestinations = 0;
        unsigned int immediates = 0;
        unsigned int regSourceSizes[kMaxLayoutOperands] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                           1, 1, 1, 1, 1, 1, 1, 1};
        unsigned int regDestinationSizes[kMaxLayoutOperands] = {1, 1, 1, 1, 1, 1, 1, 1,
                                                                1, 1, 1, 1, 1, 1, 1, 1};
        // When not 0, the size of the last register source, wherever it lies (a message
        // whose header pair follows more sources than the size table holds).
        unsigned int lastRegSourceSize = 0;
    };

protected:
    // Sets the counts, allocates the size block, sets the register operand sizes and the
    // immediate count and allocates the operand block: 1, or the first failure (8).
    RETVAL AllocateLayout(const SOperandLayout& layout);

private:
    CGen4LIRInstruction(const CGen4LIRInstruction&) = delete;
    CGen4LIRInstruction& operator=(const CGen4LIRInstruction&) = delete;

    unsigned int DestinationEntries() const { return m_NumFlagDestinations + m_NumRegDestinations; }
    unsigned int PredicateFlagEntry(unsigned int i) const
    {
        return m_NumFlagSources - m_NumPredicateFlagSources + i;
    }
    SShaderWriteMask EffectiveMask(unsigned int e) const
    {
        return SShaderWriteMask(m_pDestinationWriteMasks[e] & m_pDestinationLivenessMasks[e]);
    }
    // Removes raw register k of a raw array of count registers (and its mark, when there are
    // marks): the later ones move down, the entry holding it (of `entries` entries) shrinks by
    // one and the entries after it, and empty ones on the way, start one lower.
    static void RemoveRawRegister(uint32_t* raw, uint8_t* marks, uint32_t& count, uint32_t* sizes,
                                  uint32_t* offsets, unsigned int entries, unsigned int k);
    // The walk of ForEachSourceRegister and ForEachDestinationRegister: the entries from
    // flags to flags + registers - 1, then 0 to flags - 1.
    template <class Op>
    static RETVAL ForEachRegister(const uint32_t* sizes, const uint32_t* offsets,
                                  const uint32_t* raw, unsigned int flags, unsigned int registers,
                                  Op op)
    {
        const unsigned int entries = flags + registers;
        for (unsigned int n = 0; n < entries; ++n)
        {
            const unsigned int e = n < registers ? flags + n : n - registers;
            for (unsigned int k = 0; k < sizes[e]; ++k)
            {
                const RETVAL result = op(static_cast<unsigned int>(raw[offsets[e] + k]));
                if ((result & 1) == 0)
                {
                    return result;
                }
            }
        }
        return 1;
    }
    // The shared work of the two FindImmediate forms, given the look-up of one register.
    template <class Lookup>
    RETVAL FindImmediateWith(unsigned int source, G4HDL::EU_REGISTER_TYPE type, bool absolute,
                             bool negate, Lookup lookup, bool& found, unsigned int& value) const;
    // The shared work of the two AssignIntermediateDestinationRegisters forms.
    template <class Table> RETVAL AssignIntermediateDestinations(const Table& table);
    // Whether a predicate source (by use mask and size) keeps a channel alive that a non-empty
    // register destination writes.
    bool UseMaskMeetsRegDestination(uint32_t useMask) const;
    // Shrinks register source i to one raw register and sets that register and the component.
    void ConvertSourceToSingleRegister(unsigned int i, unsigned int reg, unsigned int component);
    void FreeSizeBlock();
    void FreeOperandBlock();

    // The fields in their order; see the header comment for the operand model.
    GEN4_LIR_INSTRUCTION_TYPE m_Type;
    uint32_t m_ExecutionSize;
    uint32_t m_NumImmSources = 0;
    uint32_t m_NumRawSources = 0;
    uint32_t m_NumRawDestinations = 0;
    uint32_t m_NumPredicateRegSources = 0;
    uint32_t m_NumPredicateFlagSources = 0;
    SGen4LIRInstructionFlags m_Flags = g_cInitGen4LIRInstructionFlags;
    uint32_t* m_pImmSourceValues = nullptr;
    uint32_t* m_pSourceSizes = nullptr;
    uint32_t* m_pSourceComponents = nullptr;
    uint32_t* m_pRawSources = nullptr;
    uint8_t* m_pReplicateSourceScalar = nullptr;
    uint8_t* m_pReplicateSourceVector = nullptr;
    uint32_t m_NumRegSources = 0;
    uint32_t m_NumFlagSources = 0;
    uint32_t m_NumRegDestinations = 0;
    uint32_t m_NumFlagDestinations = 0;
    uint32_t* m_pSourceOffsets = nullptr;
    uint32_t* m_pSourceSwizzles = nullptr;
    uint32_t* m_pDestinationSizes = nullptr;
    uint32_t* m_pDestinationOffsets = nullptr;
    uint32_t* m_pDestinationWriteMasks = nullptr;
    uint32_t* m_pDestinationLivenessMasks = nullptr;
    uint32_t* m_pRawDestinations = nullptr;
    uint8_t* m_pLastSsaAssign = nullptr;
    uint8_t m_Gen6SampleInst = 0;
    uint8_t m_Dead = 0;
    uint32_t m_NumRawMrfRegDestinations = 0;
    uint32_t m_MrfRegDestinations[2] = {0, 0};
    uint32_t m_NumMrfRegSources = 0;
    uint64_t m_MrfRawSources = 0;
    uint32_t m_SimdReducible = 0;
    uint32_t m_InstructionIndex = 0;
    uint32_t m_Scalar = 0;
    uint32_t m_Id = 0;
    // The room AllocateSizeArrays and AllocateOperandArrays made: source entries, and raw
    // source registers; the predicate-adding operations stay within them.
    uint32_t m_SourceEntryCapacity = 0;
    uint32_t m_RawSourceCapacity = 0;
};
} // namespace GHAL3D
