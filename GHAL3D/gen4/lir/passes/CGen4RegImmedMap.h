// CGen4RegImmedMap.h: GHAL3D::CGen4RegImmedMap, the immediates known per register during one
// constant-folding run over a control-flow graph.
//
// Channel-serial (pixel) code holds one channel per register, so its instruction families
// record and look up whole registers; channel-parallel (vertex, geometry) code holds x, y, z and
// w in one register, so its families record single channels. Both share one table from a
// 32-bit key to the immediate's 32-bit pattern: register r has key r, channel c of register r
// key (c << 30) | r. Channel x of r and the whole register r therefore share the key r; a
// compile only ever uses one of the two forms, and register numbers stay below 2^30.
//
// The table has 53 buckets (the key modulo 53; a one-word key hashes to itself), each a list
// with the newest entry first. Entries are never replaced or removed: setting a key again puts
// a newer entry in front, which every later look-up finds. In SSA form each value is defined
// once, so a register normally has one entry. The map lives for one folding run and goes as a
// whole.
#pragma once

#include <cstddef>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "tSTD/CHashTable.h"

namespace G4HDL
{
enum EU_CHANNEL : unsigned int;
} // namespace G4HDL

namespace GHAL3D
{
class CGen4RegImmedMap
{
public:
    typedef tSTD::CHashTable<unsigned int, unsigned int, CAllocator> CImmediateTable;

    static constexpr unsigned int kBuckets = 53;

    // An empty map: 1; 8 (out null) when the map cannot be allocated, 2 (out null) when its
    // table or the table's buckets cannot.
    static RETVAL Create(CGen4RegImmedMap*& out);
    // Destroys the map and nulls the pointer (nothing for null): 1.
    static RETVAL Delete(CGen4RegImmedMap*& map);

    // The key of channel c of register r.
    static unsigned int ChannelKey(unsigned int reg, G4HDL::EU_CHANNEL channel);

    // A new entry in front of the key's older ones: 1, or 8 (the map unchanged) when memory
    // runs out.
    RETVAL SetRegisterImmedMapping(unsigned int reg, unsigned int value);
    RETVAL SetRegisterChannelImmedMapping(unsigned int reg, G4HDL::EU_CHANNEL channel,
                                          unsigned int value);
    // The newest entry of the key: found and its value; found false (value untouched) when
    // there is none. Always 1.
    RETVAL GetRegisterImmedMapping(unsigned int reg, bool& found, unsigned int& value) const;
    RETVAL GetRegisterChannelImmedMapping(unsigned int reg, G4HDL::EU_CHANNEL channel, bool& found,
                                          unsigned int& value) const;

    // The table itself, for tests that look at its buckets.
    const CImmediateTable* GetTable() const { return m_pTable; }

    // Plain (not reference-counted) objects whose memory still comes from the driver's
    // allocator; a failed allocation makes the new expression yield null.
    static void* operator new(size_t size) noexcept { return CAllocator::Malloc(size); }
    static void operator delete(void* pointer) { CAllocator::Free(pointer); }

private:
    // Makes the table (null when it cannot be allocated).
    CGen4RegImmedMap();
    ~CGen4RegImmedMap();
    CGen4RegImmedMap(const CGen4RegImmedMap&) = delete;
    CGen4RegImmedMap& operator=(const CGen4RegImmedMap&) = delete;

    RETVAL Add(unsigned int key, unsigned int value);
    RETVAL Find(unsigned int key, bool& found, unsigned int& value) const;

    CImmediateTable* m_pTable;
};
} // namespace GHAL3D
