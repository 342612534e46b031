// CGen4ShaderSymbolTable.cpp: the shader symbol table and its channel-parallel and
// channel-serial forms: construction, the owned arrays, the constant slots, the function IP
// registers, the scratch bases and the bounded accessors.
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"

#include <cstring>

namespace GHAL3D
{
namespace
{
// Hands out and looks up the register numbers and scratch positions of one kernel compile. The
// counts given at construction decide how large the heap arrays become, but only Initialize
// allocates them, so it must succeed before any map or array size is stored. The channel-parallel
// form keeps one entry per shader register, while the channel-serial form flattens register,
// channel, pass and part into a single index. Both size their maps through InitializeMaps and
// reach them through the bounded Read and Write.
unsigned int AtMostTwo(unsigned int n)
{
    return n < 2 ? n : 2;
}
} // namespace

// ----- CGen4ShaderSymbolTable -----

CGen4ShaderSymbolTable::CGen4ShaderSymbolTable(unsigned int regSize, unsigned int numTemporaries,
                                               unsigned int numInputs, unsigned int numOutputs,
                                               unsigned int numIndexedTemporaryArrays)
    : m_NumIndexedTemporaryArrays(numIndexedTemporaryArrays), m_RegSize(AtMostTwo(regSize)),
      m_NumTemporaries(numTemporaries), m_NumInputs(numInputs), m_NumOutputs(numOutputs),
      m_FunctionIPRegisters(kFunctionIPRegisterBuckets)
{
    // Zero cannot mark an empty slot because it is the number of the first payload register. An
    // unset slot therefore reads as kNoConstantRegister, while an index past the slots reads as 0.
    for (unsigned int& slot : m_ConstantRegisters)
    {
        slot = kNoConstantRegister;
    }
}

CGen4ShaderSymbolTable::~CGen4ShaderSymbolTable()
{
    // The maps are freed here for both derived forms, so neither derived destructor may free them
    // as well.
    FreeMaps();
    Free(m_pIndexedTemporaryArraySizes);
}

void CGen4ShaderSymbolTable::FreeMaps()
{
    Free(m_pTemporaries);
    Free(m_pInputs);
    Free(m_pOutputs);
}

RETVAL CGen4ShaderSymbolTable::InitializeMaps(unsigned int perRegister)
{
    // The qualified name switches off virtual dispatch. A plain Initialize() would reach the
    // derived override, which calls InitializeMaps again, and the recursion would not end.
    const RETVAL base = CGen4ShaderSymbolTable::Initialize();
    // Bit 0 marks success: 1 passes, while 8 has the bit clear and is returned as it is.
    if ((base & 1) == 0)
    {
        return base;
    }
    // AllocateZeroed overwrites the pointer without freeing it, so a second Initialize would leak
    // the old maps without this.
    FreeMaps();
    // The products are taken in 64 bits so that a large register count cannot wrap. The first
    // failure stops the chain: later maps stay null, and earlier ones stay owned until the next
    // Initialize or the destructor.
    if (!AllocateZeroed(m_pTemporaries, uint64_t(perRegister) * m_NumTemporaries) ||
        !AllocateZeroed(m_pInputs, uint64_t(perRegister) * m_NumInputs) ||
        !AllocateZeroed(m_pOutputs, uint64_t(perRegister) * m_NumOutputs))
    {
        return 8;
    }
    return 1;
}

bool CGen4ShaderSymbolTable::AllocateZeroed(unsigned int*& array, uint64_t count)
{
    array = nullptr;
    // An empty array is a success with a null pointer, so callers must judge by the result and not
    // by the pointer.
    if (count == 0)
    {
        return true;
    }
    const uint64_t bytes = count * sizeof(unsigned int);
    // Rejects sizes that size_t cannot hold. With a 32-bit size_t, 0x40000000 entries need
    // 0x100000000 bytes, which would be cut to 0 and yield a block far too small.
    if (count > SIZE_MAX / sizeof(unsigned int) || bytes != size_t(bytes))
    {
        return false;
    }
    array = static_cast<unsigned int*>(CAllocator::Malloc(size_t(bytes)));
    if (array == nullptr)
    {
        return false;
    }
    std::memset(array, 0, size_t(bytes));
    return true;
}

void CGen4ShaderSymbolTable::Free(unsigned int*& array)
{
    CAllocator::Free(array);
    // The reference lets the owner's pointer be cleared, so a later Read or Write sees null
    // instead of freed memory.
    array = nullptr;
}

RETVAL CGen4ShaderSymbolTable::Initialize()
{
    Free(m_pIndexedTemporaryArraySizes);
    return AllocateZeroed(m_pIndexedTemporaryArraySizes, m_NumIndexedTemporaryArrays) ? 1 : 8;
}

unsigned int CGen4ShaderSymbolTable::ConstantRegister(unsigned int i) const
{
    return i < kNumConstantRegisters ? m_ConstantRegisters[i] : 0;
}

void CGen4ShaderSymbolTable::SetConstantRegister(unsigned int i, unsigned int r)
{
    if (i < kNumConstantRegisters)
    {
        m_ConstantRegisters[i] = r;
    }
}

bool CGen4ShaderSymbolTable::IsConstantRegister(unsigned int r) const
{
    // Empty slots hold this very value, so without the test the scan would report it as a constant
    // register.
    if (r == kNoConstantRegister)
    {
        return false;
    }
    for (unsigned int slot : m_ConstantRegisters)
    {
        if (slot == r)
        {
            return true;
        }
    }
    return false;
}

RETVAL CGen4ShaderSymbolTable::SetFunctionIPRegister(unsigned int function, unsigned int reg,
                                                     unsigned int subRegister)
{
    // Register and subregister share one word: register 5, subregister 3 is stored as 43, and
    // decodes as 43 >> 3 = 5 and 43 & 7 = 3. Only the low three bits of the subregister survive,
    // so 9 is stored as 1, and the register must stay below 2^29.
    return m_FunctionIPRegisters.Add(function, EncodeIPRegister(reg, subRegister)) ? 1 : 8;
}

RETVAL CGen4ShaderSymbolTable::GetFunctionIPRegister(unsigned int function, unsigned int& reg,
                                                     unsigned int& subRegister) const
{
    // Clearing first gives a function without an entry register 0, subregister 0. The result is 1
    // either way, so it does not tell a missing entry from a real one.
    reg = 0;
    subRegister = 0;
    unsigned int value = 0;
    if (m_FunctionIPRegisters.Get(function, value))
    {
        DecodeIPRegister(value, reg, subRegister);
    }
    return 1;
}

// Adds up the sizes recorded by SetIndexedTemporaryArraySize, not the registers taken by
// AllocateIndexedTemporaryScratchRegisters, so the two must agree or arrays run into the spill
// region. With 2 indexed inputs, 1 indexed output, no buffered vertices and array sizes 4 and 6,
// the base is 3, array 1 starts at 7 and array 2 at 13.
unsigned int CGen4ShaderSymbolTable::GetTemporaryScratchBase(unsigned int array) const
{
    unsigned int base = IndexedTemporaryScratchBase();
    if (array > kMaxIndexedTemporaryArray)
    {
        return base;
    }
    for (unsigned int i = 0; i < array; ++i)
    {
        base += GetIndexedTemporaryArraySize(i);
    }
    return base;
}

void CGen4ShaderSymbolTable::SetIndexedTemporaryArraySize(unsigned int i, unsigned int n)
{
    // Dropped without notice before Initialize, since the table is still null then.
    Write(m_pIndexedTemporaryArraySizes, m_NumIndexedTemporaryArrays, i, n);
}

unsigned int CGen4ShaderSymbolTable::GetIndexedTemporaryArraySize(unsigned int i) const
{
    return Read(m_pIndexedTemporaryArraySizes, m_NumIndexedTemporaryArrays, i);
}

// ----- CGen4ChannelParallelShaderSymbolTable -----

CGen4ChannelParallelShaderSymbolTable::CGen4ChannelParallelShaderSymbolTable(
    unsigned int regSize, unsigned int numTemporaries, unsigned int numInputs,
    unsigned int numOutputs, unsigned int numIndexedTemporaryArrays)
    : CGen4ShaderSymbolTable(regSize, numTemporaries, numInputs, numOutputs,
                             numIndexedTemporaryArrays)
{
}

CGen4ChannelParallelShaderSymbolTable::~CGen4ChannelParallelShaderSymbolTable()
{
    // Only the S columns belong to this class; the base destructor runs afterwards and frees the
    // maps.
    for (unsigned int*& column : m_S)
    {
        Free(column);
    }
}

RETVAL CGen4ChannelParallelShaderSymbolTable::Initialize()
{
    const RETVAL maps = InitializeMaps(1);
    if ((maps & 1) == 0)
    {
        return maps;
    }
    // Each column is made with room for two words per entry, of which the first is used.
    RETVAL result = 1;
    // The scratch-source count must be final by now, because S and SetS check against the count
    // and not against the allocated size. A count of 0 leaves all columns null and still succeeds.
    for (unsigned int*& column : m_S)
    {
        Free(column);
        if (!AllocateZeroed(column, 2 * uint64_t(m_NumCPScratchSources)))
        {
            result = 8;
        }
    }
    return result;
}

void CGen4ChannelParallelShaderSymbolTable::SetPredicate(unsigned int p, unsigned int r)
{
    if (p == 0)
    {
        m_Predicate = r;
    }
}

unsigned int CGen4ChannelParallelShaderSymbolTable::S(unsigned int i, unsigned int c) const
{
    // Read guards only the row, so the column has to be checked before m_S is indexed.
    return c < kColumns ? Read(m_S[c], m_NumCPScratchSources, i) : 0;
}

void CGen4ChannelParallelShaderSymbolTable::SetS(unsigned int i, unsigned int c, unsigned int r)
{
    if (c < kColumns)
    {
        Write(m_S[c], m_NumCPScratchSources, i, r);
    }
}

unsigned int CGen4ChannelParallelShaderSymbolTable::D(unsigned int i, unsigned int c) const
{
    return i < 4 && c < kColumns ? m_D[i][c] : 0;
}

void CGen4ChannelParallelShaderSymbolTable::SetD(unsigned int i, unsigned int c, unsigned int r)
{
    if (i < 4 && c < kColumns)
    {
        m_D[i][c] = r;
    }
}

void CGen4ChannelParallelShaderSymbolTable::SetT(unsigned int t, unsigned int c, unsigned int r)
{
    if (t == 0)
    {
        Write(m_T, kColumns, c, r);
    }
}

// ----- CGen4ChannelSerialShaderSymbolTable -----

CGen4ChannelSerialShaderSymbolTable::CGen4ChannelSerialShaderSymbolTable(
    unsigned int numPasses, unsigned int regSize, unsigned int numTemporaries,
    unsigned int numInputs, unsigned int numOutputs, unsigned int numIndexedTemporaryArrays)
    : CGen4ShaderSymbolTable(regSize, numTemporaries, numInputs, numOutputs,
                             numIndexedTemporaryArrays),
      m_NumPasses(AtMostTwo(numPasses))
{
}

CGen4ChannelSerialShaderSymbolTable::~CGen4ChannelSerialShaderSymbolTable() = default;

RETVAL CGen4ChannelSerialShaderSymbolTable::Initialize()
{
    // Both passes are reserved even for a one-pass table, so the index formula does not depend on
    // the pass count. RegSize 2 gives 4 * 2 * 2 = 16 entries per shader register.
    return InitializeMaps(kChannels * kPasses * GetRegSize());
}

bool CGen4ChannelSerialShaderSymbolTable::MapIndex(unsigned int count, unsigned int t,
                                                   unsigned int c, unsigned int h, unsigned int k,
                                                   uint64_t& index) const
{
    // Each index is checked by itself, because a channel of 4 in register 0 would otherwise land
    // on channel 0 of register 1.
    if (t >= count || c >= kChannels || h >= kPasses || k >= GetRegSize())
    {
        return false;
    }
    // With RegSize 2, register 3, channel 2, pass 1, part 0 gives ((3 * 4 + 2) * 2 + 1) * 2 + 0 =
    // 58.
    index = ((uint64_t(t) * kChannels + c) * kPasses + h) * GetRegSize() + k;
    return true;
}

unsigned int CGen4ChannelSerialShaderSymbolTable::MapGet(const unsigned int* map,
                                                         unsigned int count, unsigned int t,
                                                         unsigned int c, unsigned int h,
                                                         unsigned int k) const
{
    uint64_t i = 0;
    // Read is still needed after a valid index, since the map is null until Initialize.
    return MapIndex(count, t, c, h, k, i) ? Read(map, MapSize(count), i) : 0;
}

void CGen4ChannelSerialShaderSymbolTable::MapSet(unsigned int* map, unsigned int count,
                                                 unsigned int t, unsigned int c, unsigned int h,
                                                 unsigned int k, unsigned int r)
{
    uint64_t i = 0;
    if (MapIndex(count, t, c, h, k, i))
    {
        Write(map, MapSize(count), i, r);
    }
}

void CGen4ChannelSerialShaderSymbolTable::SetPayloadR0(unsigned int h, unsigned int r)
{
    if (h == 0)
    {
        // Pass 0 shares the base field, so the forms with and without a pass agree on it.
        CGen4ShaderSymbolTable::SetPayloadR0(r);
    }
    else if (h == 1)
    {
        m_PayloadR0Pass1 = r;
    }
}

unsigned int CGen4ChannelSerialShaderSymbolTable::PayloadR0(unsigned int h) const
{
    // With the Gen6 flag set, every h gives the base register whatever the current decomposer pass
    // is, unlike PayloadR1, which follows that pass.
    if (!m_Gen6SIMD32WithControlFlow && h != 0)
    {
        return h == 1 ? m_PayloadR0Pass1 : 0;
    }
    return CGen4ShaderSymbolTable::PayloadR0();
}

void CGen4ChannelSerialShaderSymbolTable::SetPayloadR1(unsigned int h, unsigned int r)
{
    if (h < kPasses)
    {
        m_PayloadR1[h] = r;
    }
}

unsigned int CGen4ChannelSerialShaderSymbolTable::PayloadR1(unsigned int h) const
{
    const unsigned int pass = GetPassForPayload(h);
    // The mapped pass is checked, not h, because SetGen6CurrentDecomposerPass stores any number it
    // is given.
    return pass < kPasses ? m_PayloadR1[pass] : 0;
}

unsigned int CGen4ChannelSerialShaderSymbolTable::Predicate(unsigned int p, unsigned int c,
                                                            unsigned int h) const
{
    // The pass is used as given and not mapped through GetPassForPayload, so in the Gen6 form the
    // caller has to name the real pass.
    return p == 0 && c < kChannels && h < kPasses ? m_Predicate[c][h] : 0;
}

void CGen4ChannelSerialShaderSymbolTable::SetPredicate(unsigned int p, unsigned int c,
                                                       unsigned int h, unsigned int r)
{
    if (p == 0 && c < kChannels && h < kPasses)
    {
        m_Predicate[c][h] = r;
    }
}

unsigned int CGen4ChannelSerialShaderSymbolTable::S(unsigned int a, unsigned int c, unsigned int h,
                                                    unsigned int k) const
{
    // The last index is bounded by 2 and not by RegSize, so part 1 can be stored here even when
    // RegSize is 1, where the maps would refuse it.
    return a < 9 && c < kChannels && h < kPasses && k < 2 ? m_S[a][c][h][k] : 0;
}

void CGen4ChannelSerialShaderSymbolTable::SetS(unsigned int a, unsigned int c, unsigned int h,
                                               unsigned int k, unsigned int r)
{
    if (a < 9 && c < kChannels && h < kPasses && k < 2)
    {
        m_S[a][c][h][k] = r;
    }
}

unsigned int CGen4ChannelSerialShaderSymbolTable::D(unsigned int a, unsigned int c, unsigned int h,
                                                    unsigned int k) const
{
    return a < 2 && c < kChannels && h < kPasses && k < 2 ? m_D[a][c][h][k] : 0;
}

void CGen4ChannelSerialShaderSymbolTable::SetD(unsigned int a, unsigned int c, unsigned int h,
                                               unsigned int k, unsigned int r)
{
    if (a < 2 && c < kChannels && h < kPasses && k < 2)
    {
        m_D[a][c][h][k] = r;
    }
}

unsigned int CGen4ChannelSerialShaderSymbolTable::F(unsigned int f, unsigned int h) const
{
    return f < 2 && h < kPasses ? m_F[f][h] : 0;
}

void CGen4ChannelSerialShaderSymbolTable::SetF(unsigned int f, unsigned int h, unsigned int r)
{
    if (f < 2 && h < kPasses)
    {
        m_F[f][h] = r;
    }
}

unsigned int CGen4ChannelSerialShaderSymbolTable::T(unsigned int t, unsigned int c,
                                                    unsigned int h) const
{
    // Here c stops at 2, not at the four channels of the other register arrays.
    return t == 0 && c < 2 && h < kPasses ? m_T[c][h] : 0;
}

void CGen4ChannelSerialShaderSymbolTable::SetT(unsigned int t, unsigned int c, unsigned int h,
                                               unsigned int r)
{
    if (t == 0 && c < 2 && h < kPasses)
    {
        m_T[c][h] = r;
    }
}

unsigned int CGen4ChannelSerialShaderSymbolTable::InputLookupTable(unsigned int a, unsigned int b,
                                                                   unsigned int h) const
{
    return a < 2 && b < 2 && h < kPasses ? m_InputLookupTable[a][b][h] : 0;
}

void CGen4ChannelSerialShaderSymbolTable::SetInputLookupTable(unsigned int a, unsigned int b,
                                                              unsigned int h, unsigned int r)
{
    if (a < 2 && b < 2 && h < kPasses)
    {
        m_InputLookupTable[a][b][h] = r;
    }
}
} // namespace GHAL3D
