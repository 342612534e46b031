// CGen4ShaderSymbolTable.h: GHAL3D::CGen4ShaderSymbolTable, the register and scratch name
// spaces of one kernel compile, and its two decomposition forms
// GHAL3D::CGen4ChannelParallelShaderSymbolTable (vertex and geometry shaders: one LIR register
// per shader IR vector register) and GHAL3D::CGen4ChannelSerialShaderSymbolTable (pixel
// shaders: one LIR register, or two, per channel and per pass). The stage tables derive from
// the last two; the kernel programs create and fill them before decomposition, and the
// decomposers, the LIR instructions, SSA construction and register allocation read and extend
// them.
//
// Register numbering: the payload registers (the fixed general registers the kernel program
// assigns before decomposition: the thread payload, interpolants, constants, the IP stack) are
// 0, 1, 2, ... in the order AllocatePayloadGRFRegister hands them out, and they are the machine
// registers. Two independent name spaces lie above them, both starting at the payload count:
// virtual registers (the decomposers') and SSA values (SSA construction's); GetNumVirtualRegisters
// and GetNumValues include the payload, so they size register-indexed sets. Live ranges are a
// third name space from 0. Every payload register must be allocated before the first virtual
// register or value, or a number would be handed out twice.
//
// Scratch layout, in scratch registers, in this order: indexed inputs, indexed outputs,
// buffered vertices, indexed-temporary arrays, spilled virtual registers. Each base is the sum
// of the counts before it, worked out when asked, so every allocation of a region must come
// before the first allocation of any later region.
//
// Accessors never fail: a read outside an array's bounds gives 0, a write outside is ignored.
// Only Initialize and SetFunctionIPRegister allocate.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "tSTD/CHashTable.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CGen4ShaderSymbolTable : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CHashTable<unsigned int, unsigned int, CAllocator> CFunctionIPRegisterTable;

    static constexpr unsigned int kNumConstantRegisters = 32;
    // What a constant-register slot holds until it is set: a value no register number takes,
    // and which IsConstantRegister never reports.
    static constexpr unsigned int kNoConstantRegister = 0xFFFFFFFFu;
    static constexpr unsigned int kFunctionIPRegisterBuckets = 53;
    // Arrays above this index have no place of their own in the scratch layout.
    static constexpr unsigned int kMaxIndexedTemporaryArray = 4095;

    // Register size min(regSize, 2); the counts as given; everything else 0, the constant
    // slots empty.
    CGen4ShaderSymbolTable(unsigned int regSize, unsigned int numTemporaries,
                           unsigned int numInputs, unsigned int numOutputs,
                           unsigned int numIndexedTemporaryArrays);
    // Frees the maps and the array-size table; the function IP register table goes with the
    // object.
    ~CGen4ShaderSymbolTable() override;

    template <class T> static void Delete(T*& table) { DeleteObject(table); }

    // Slot 2: the zero-filled array-size table (nothing without arrays): 1, or 8 without
    // memory.
    virtual RETVAL Initialize();

    unsigned int GetRegSize() const { return m_RegSize; }
    unsigned int GetNumTemporaries() const { return m_NumTemporaries; }
    unsigned int GetNumInputs() const { return m_NumInputs; }
    unsigned int GetNumOutputs() const { return m_NumOutputs; }
    unsigned int GetNumIndexedTemporaryArrays() const { return m_NumIndexedTemporaryArrays; }

    unsigned int PayloadR0() const { return m_PayloadR0; }
    void SetPayloadR0(unsigned int r) { m_PayloadR0 = r; }

    // Slot i below 32; 0 (reads) or nothing (writes) otherwise.
    unsigned int ConstantRegister(unsigned int i) const;
    void SetConstantRegister(unsigned int i, unsigned int r);
    // Whether a slot holds r; never for kNoConstantRegister.
    bool IsConstantRegister(unsigned int r) const;

    // ----- register name spaces -----

    unsigned int AllocatePayloadGRFRegister() { return m_NumPayloadGRFRegisters++; }
    unsigned int GetNumPayloadGRFRegisters() const { return m_NumPayloadGRFRegisters; }
    bool IsMachineRegister(unsigned int r) const { return r < m_NumPayloadGRFRegisters; }
    unsigned int AllocateVirtualRegister()
    {
        return m_NumPayloadGRFRegisters + m_NumVirtualRegisters++;
    }
    unsigned int GetNumVirtualRegisters() const
    {
        return m_NumPayloadGRFRegisters + m_NumVirtualRegisters;
    }
    unsigned int AllocateValue() { return m_NumPayloadGRFRegisters + m_NumValues++; }
    unsigned int GetNumValues() const { return m_NumPayloadGRFRegisters + m_NumValues; }
    unsigned int AllocateLiveRange() { return m_NumLiveRanges++; }
    unsigned int GetNumLiveRanges() const { return m_NumLiveRanges; }
    // Before another register-allocation attempt: values and live ranges start again (above
    // the payload, and at 0); everything else stays.
    void Reset()
    {
        m_NumValues = 0;
        m_NumLiveRanges = 0;
    }

    // ----- the IP stack and heap of function calls -----

    void SetIPStackSize(unsigned int n) { m_IPStackSize = n; }
    unsigned int GetIPStackSize() const { return m_IPStackSize; }
    void SetIPStackLocation(unsigned int r) { m_IPStackLocation = r; }
    unsigned int GetIPStackLocation() const { return m_IPStackLocation; }
    void SetIPHeapSize(unsigned int n) { m_IPHeapSize = n; }
    unsigned int GetIPHeapSize() const { return m_IPHeapSize; }
    void SetIPHeapLocation(unsigned int r) { m_IPHeapLocation = r; }
    unsigned int GetIPHeapLocation() const { return m_IPHeapLocation; }

    // register * 8 + (subRegister & 7).
    static unsigned int EncodeIPRegister(unsigned int reg, unsigned int subRegister)
    {
        return reg * 8 + (subRegister & 7);
    }
    // register = value >> 3, subRegister = value & 7; returns the register.
    static unsigned int DecodeIPRegister(unsigned int value, unsigned int& reg,
                                         unsigned int& subRegister)
    {
        reg = value >> 3;
        subRegister = value & 7;
        return reg;
    }
    // Adds function -> EncodeIPRegister(reg, subRegister) in front of the entries already
    // there, without looking for an older one: 1, or 8 when memory runs out.
    RETVAL SetFunctionIPRegister(unsigned int function, unsigned int reg, unsigned int subRegister);
    // The newest entry of the function, decoded; 0 and 0 when there is none. Always 1.
    RETVAL GetFunctionIPRegister(unsigned int function, unsigned int& reg,
                                 unsigned int& subRegister) const;

    // ----- scratch -----

    unsigned int GetInputScratchBase() const { return 0; }
    unsigned int GetOutputScratchBase() const { return m_NumIndexedInputScratchRegisters; }
    unsigned int GetBufferedVerticesScratchBase() const
    {
        return GetOutputScratchBase() + m_NumIndexedOutputScratchRegisters;
    }
    // The indexed-temporary base plus the sizes of arrays 0 .. array - 1 (an array beyond the
    // array count counts 0); the base itself for array 0 and for arrays above 4095.
    unsigned int GetTemporaryScratchBase(unsigned int array) const;
    unsigned int GetVirtualScratchBase() const
    {
        return IndexedTemporaryScratchBase() + m_NumIndexedTemporaryScratchRegisters;
    }

    unsigned int AllocateIndexedInputScratchRegister()
    {
        return GetInputScratchBase() + m_NumIndexedInputScratchRegisters++;
    }
    unsigned int AllocateIndexedOutputScratchRegister()
    {
        return GetOutputScratchBase() + m_NumIndexedOutputScratchRegisters++;
    }
    unsigned int AllocateBufferedVerticesScratchRegister()
    {
        return GetBufferedVerticesScratchBase() + m_NumBufferedVerticesScratchRegisters++;
    }
    unsigned int AllocateIndexedTemporaryScratchRegisters(unsigned int n)
    {
        const unsigned int first =
            IndexedTemporaryScratchBase() + m_NumIndexedTemporaryScratchRegisters;
        m_NumIndexedTemporaryScratchRegisters += n;
        return first;
    }
    unsigned int AllocateVirtualScratchRegister()
    {
        return GetVirtualScratchBase() + m_NumVirtualScratchRegisters++;
    }
    unsigned int GetNumIndexedInputScratchRegisters() const
    {
        return m_NumIndexedInputScratchRegisters;
    }
    unsigned int GetNumIndexedOutputScratchRegisters() const
    {
        return m_NumIndexedOutputScratchRegisters;
    }
    unsigned int GetNumBufferedVerticesScratchRegisters() const
    {
        return m_NumBufferedVerticesScratchRegisters;
    }
    unsigned int GetNumIndexedTemporaryScratchRegisters() const
    {
        return m_NumIndexedTemporaryScratchRegisters;
    }
    // The size of the whole scratch space: the five counts together.
    unsigned int GetNumVirtualScratchRegisters() const
    {
        return GetVirtualScratchBase() + m_NumVirtualScratchRegisters;
    }

    // Entry i below the array count; nothing (writes) or 0 (reads) otherwise.
    void SetIndexedTemporaryArraySize(unsigned int i, unsigned int n);
    unsigned int GetIndexedTemporaryArraySize(unsigned int i) const;

protected:
    // A zero-filled block of count u32 (null for 0): true, or false without memory.
    static bool AllocateZeroed(unsigned int*& array, uint64_t count);
    static void Free(unsigned int*& array);
    // Element i of an array of count elements; 0 outside.
    static unsigned int Read(const unsigned int* array, uint64_t count, uint64_t i)
    {
        return array != nullptr && i < count ? array[i] : 0;
    }
    static void Write(unsigned int* array, uint64_t count, uint64_t i, unsigned int r)
    {
        if (array != nullptr && i < count)
        {
            array[i] = r;
        }
    }

    // Initialize, then the temporaries, inputs and outputs maps, zero-filled, of perRegister
    // entries per shader IR register (each skipped when empty): 1, or the first failure (8).
    RETVAL InitializeMaps(unsigned int perRegister);

    // Owned by the subclass that sizes them; freed with the table.
    unsigned int* m_pTemporaries = nullptr;
    unsigned int* m_pInputs = nullptr;
    unsigned int* m_pOutputs = nullptr;

private:
    CGen4ShaderSymbolTable(const CGen4ShaderSymbolTable&) = delete;
    CGen4ShaderSymbolTable& operator=(const CGen4ShaderSymbolTable&) = delete;

    void FreeMaps();
    unsigned int IndexedTemporaryScratchBase() const
    {
        return GetBufferedVerticesScratchBase() + m_NumBufferedVerticesScratchRegisters;
    }

    unsigned int m_NumIndexedTemporaryArrays;
    unsigned int m_RegSize;
    unsigned int m_NumTemporaries;
    unsigned int m_NumInputs;
    unsigned int m_NumOutputs;
    unsigned int m_PayloadR0 = 0;
    unsigned int m_ConstantRegisters[kNumConstantRegisters];
    unsigned int m_NumPayloadGRFRegisters = 0;
    unsigned int m_IPStackSize = 0;
    unsigned int m_IPStackLocation = 0;
    unsigned int m_IPHeapSize = 0;
    unsigned int m_IPHeapLocation = 0;
    unsigned int m_NumVirtualRegisters = 0;
    unsigned int m_NumValues = 0;
    unsigned int m_NumLiveRanges = 0;
    unsigned int m_NumIndexedInputScratchRegisters = 0;
    unsigned int m_NumIndexedOutputScratchRegisters = 0;
    unsigned int m_NumIndexedTemporaryScratchRegisters = 0;
    unsigned int m_NumBufferedVerticesScratchRegisters = 0;
    unsigned int* m_pIndexedTemporaryArraySizes = nullptr;
    CFunctionIPRegisterTable m_FunctionIPRegisters;
    unsigned int m_NumVirtualScratchRegisters = 0;
};

// Vertex and geometry shaders: one register per shader IR register in the temporaries, inputs
// and outputs maps, and the decomposer's fixed auxiliary registers (S: scratch sources, D, F,
// T, I: intermediate registers) as the accessors say.
class CGen4ChannelParallelShaderSymbolTable : public CGen4ShaderSymbolTable
{
public:
    static constexpr unsigned int kColumns = 8;

    CGen4ChannelParallelShaderSymbolTable(unsigned int regSize, unsigned int numTemporaries,
                                          unsigned int numInputs, unsigned int numOutputs,
                                          unsigned int numIndexedTemporaryArrays);
    ~CGen4ChannelParallelShaderSymbolTable() override;

    // The base's, then the three maps (the first failure returns 8 at once), then the eight S
    // columns (a failing column makes the result 8; the others are still allocated).
    RETVAL Initialize() override;

    unsigned int Temporary(unsigned int i) const
    {
        return Read(m_pTemporaries, GetNumTemporaries(), i);
    }
    void SetTemporary(unsigned int i, unsigned int r)
    {
        Write(m_pTemporaries, GetNumTemporaries(), i, r);
    }
    unsigned int Input(unsigned int i) const { return Read(m_pInputs, GetNumInputs(), i); }
    void SetInput(unsigned int i, unsigned int r) { Write(m_pInputs, GetNumInputs(), i, r); }
    unsigned int Output(unsigned int i) const { return Read(m_pOutputs, GetNumOutputs(), i); }
    void SetOutput(unsigned int i, unsigned int r) { Write(m_pOutputs, GetNumOutputs(), i, r); }

    unsigned int GetNumCPScratchSources() const { return m_NumCPScratchSources; }
    unsigned int PrimitiveId() const { return m_PrimitiveId; }
    void SetPrimitiveId(unsigned int r) { m_PrimitiveId = r; }
    // Only p = 0.
    unsigned int Predicate(unsigned int p) const { return p == 0 ? m_Predicate : 0; }
    void SetPredicate(unsigned int p, unsigned int r);
    // i below the scratch-source count, c below 8.
    unsigned int S(unsigned int i, unsigned int c) const;
    void SetS(unsigned int i, unsigned int c, unsigned int r);
    // i below 4, c below 8.
    unsigned int D(unsigned int i, unsigned int c) const;
    void SetD(unsigned int i, unsigned int c, unsigned int r);
    // i below 2.
    unsigned int F(unsigned int i) const { return Read(m_F, 2, i); }
    void SetF(unsigned int i, unsigned int r) { Write(m_F, 2, i, r); }
    // Only t = 0, c below 8.
    unsigned int T(unsigned int t, unsigned int c) const
    {
        return t == 0 ? Read(m_T, kColumns, c) : 0;
    }
    void SetT(unsigned int t, unsigned int c, unsigned int r);
    // i below 32.
    unsigned int I(unsigned int i) const { return Read(m_I, 32, i); }
    void SetI(unsigned int i, unsigned int r) { Write(m_I, 32, i, r); }

protected:
    // For the stage tables' constructors, before Initialize sizes the S columns.
    void SetNumCPScratchSources(unsigned int n) { m_NumCPScratchSources = n; }

private:
    unsigned int m_NumCPScratchSources = 0;
    unsigned int m_PrimitiveId = 0;
    unsigned int m_Predicate = 0;
    unsigned int* m_S[kColumns] = {};
    unsigned int m_D[4][kColumns] = {};
    unsigned int m_F[2] = {};
    unsigned int m_T[kColumns] = {};
    unsigned int m_I[32] = {};
};

// Pixel shaders: per shader IR register, 4 channels x 2 passes x RegSize registers in the
// temporaries, inputs and outputs maps (element ((t * 4 + c) * 2 + h) * RegSize + k), the
// per-pass payload registers, and the decomposer's fixed registers. With the Gen6 SIMD32
// control-flow form the table serves one pass at a time: the payload getters then map every
// pass to the current decomposer pass.
class CGen4ChannelSerialShaderSymbolTable : public CGen4ShaderSymbolTable
{
public:
    static constexpr unsigned int kChannels = 4;
    static constexpr unsigned int kPasses = 2;

    // Passes min(numPasses, 2); the rest as the base.
    CGen4ChannelSerialShaderSymbolTable(unsigned int numPasses, unsigned int regSize,
                                        unsigned int numTemporaries, unsigned int numInputs,
                                        unsigned int numOutputs,
                                        unsigned int numIndexedTemporaryArrays);
    ~CGen4ChannelSerialShaderSymbolTable() override;

    // The base's, then the three maps; the first failure returns 8.
    RETVAL Initialize() override;

    unsigned int GetNumPasses() const { return m_NumPasses; }

    // t below the map's register count, c < 4, h < 2, k < RegSize.
    unsigned int Temporary(unsigned int t, unsigned int c, unsigned int h, unsigned int k) const
    {
        return MapGet(m_pTemporaries, GetNumTemporaries(), t, c, h, k);
    }
    void SetTemporary(unsigned int t, unsigned int c, unsigned int h, unsigned int k,
                      unsigned int r)
    {
        MapSet(m_pTemporaries, GetNumTemporaries(), t, c, h, k, r);
    }
    unsigned int Input(unsigned int t, unsigned int c, unsigned int h, unsigned int k) const
    {
        return MapGet(m_pInputs, GetNumInputs(), t, c, h, k);
    }
    void SetInput(unsigned int t, unsigned int c, unsigned int h, unsigned int k, unsigned int r)
    {
        MapSet(m_pInputs, GetNumInputs(), t, c, h, k, r);
    }
    unsigned int Output(unsigned int t, unsigned int c, unsigned int h, unsigned int k) const
    {
        return MapGet(m_pOutputs, GetNumOutputs(), t, c, h, k);
    }
    void SetOutput(unsigned int t, unsigned int c, unsigned int h, unsigned int k, unsigned int r)
    {
        MapSet(m_pOutputs, GetNumOutputs(), t, c, h, k, r);
    }

    // h = 0: the base PayloadR0; h = 1: pass 1's; another h is ignored.
    void SetPayloadR0(unsigned int h, unsigned int r);
    // With the Gen6 flag clear and h != 0: pass 1's for h = 1, 0 for h >= 2; otherwise (flag
    // set, or h = 0) the base PayloadR0.
    unsigned int PayloadR0(unsigned int h) const;
    using CGen4ShaderSymbolTable::PayloadR0;
    using CGen4ShaderSymbolTable::SetPayloadR0;
    // h below 2.
    void SetPayloadR1(unsigned int h, unsigned int r);
    // Pass GetPassForPayload(h)'s, 0 beyond pass 1.
    unsigned int PayloadR1(unsigned int h) const;
    // The current decomposer pass with the Gen6 flag set, else h.
    unsigned int GetPassForPayload(unsigned int h) const
    {
        return m_Gen6SIMD32WithControlFlow ? m_Gen6CurrentDecomposerPass : h;
    }

    // Sets the Gen6 flag and makes the table one pass.
    void SetGen6SIMD32WithControlFlow()
    {
        m_Gen6SIMD32WithControlFlow = true;
        m_NumPasses = 1;
    }
    bool IsGen6SIMD32WithControlFlow() const { return m_Gen6SIMD32WithControlFlow; }
    void SetGen6CurrentDecomposerPass(unsigned int pass) { m_Gen6CurrentDecomposerPass = pass; }
    unsigned int GetGen6CurrentDecomposerPass() const { return m_Gen6CurrentDecomposerPass; }

    // Only p = 0; c < 4, h < 2.
    unsigned int Predicate(unsigned int p, unsigned int c, unsigned int h) const;
    void SetPredicate(unsigned int p, unsigned int c, unsigned int h, unsigned int r);
    // a < 9, c < 4, h < 2, k < 2.
    unsigned int S(unsigned int a, unsigned int c, unsigned int h, unsigned int k) const;
    void SetS(unsigned int a, unsigned int c, unsigned int h, unsigned int k, unsigned int r);
    // a < 2, c < 4, h < 2, k < 2.
    unsigned int D(unsigned int a, unsigned int c, unsigned int h, unsigned int k) const;
    void SetD(unsigned int a, unsigned int c, unsigned int h, unsigned int k, unsigned int r);
    // f < 2, h < 2.
    unsigned int F(unsigned int f, unsigned int h) const;
    void SetF(unsigned int f, unsigned int h, unsigned int r);
    // Only t = 0; c < 2, h < 2.
    unsigned int T(unsigned int t, unsigned int c, unsigned int h) const;
    void SetT(unsigned int t, unsigned int c, unsigned int h, unsigned int r);
    // i < 32.
    unsigned int I(unsigned int i) const { return Read(m_I, 32, i); }
    void SetI(unsigned int i, unsigned int r) { Write(m_I, 32, i, r); }
    // a, b, h each below 2.
    unsigned int InputLookupTable(unsigned int a, unsigned int b, unsigned int h) const;
    void SetInputLookupTable(unsigned int a, unsigned int b, unsigned int h, unsigned int r);

private:
    // Element (t, c, h, k) of a map of count registers; false when an index is out of range.
    bool MapIndex(unsigned int count, unsigned int t, unsigned int c, unsigned int h,
                  unsigned int k, uint64_t& index) const;
    uint64_t MapSize(unsigned int count) const
    {
        return uint64_t(count) * kChannels * kPasses * GetRegSize();
    }
    // Element (t, c, h, k) of a map of count registers: 0 (reads) or nothing (writes) out of
    // range.
    unsigned int MapGet(const unsigned int* map, unsigned int count, unsigned int t, unsigned int c,
                        unsigned int h, unsigned int k) const;
    void MapSet(unsigned int* map, unsigned int count, unsigned int t, unsigned int c,
                unsigned int h, unsigned int k, unsigned int r);

    unsigned int m_NumPasses;
    unsigned int m_PayloadR0Pass1 = 0;
    unsigned int m_PayloadR1[kPasses] = {};
    unsigned int m_Predicate[kChannels][kPasses] = {};
    unsigned int m_S[9][kChannels][kPasses][2] = {};
    unsigned int m_D[2][kChannels][kPasses][2] = {};
    unsigned int m_F[2][kPasses] = {};
    unsigned int m_T[2][kPasses] = {};
    unsigned int m_I[32] = {};
    unsigned int m_InputLookupTable[2][2][kPasses] = {};
    bool m_Gen6SIMD32WithControlFlow = false;
    unsigned int m_Gen6CurrentDecomposerPass = 0;
};
} // namespace GHAL3D
