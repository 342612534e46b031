// CGen4RegImmedMap.cpp: creation, the two key forms, and adding and finding immediates.
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"

#include "G4HDL/SEUInstruction.h"

namespace GHAL3D
{
// Turns a register, or a register with a channel, into one 32-bit key and keeps the immediates in
// a single hash table. Both setters end in Add and both getters in Find, so the two forms differ
// only in how the key is made.
CGen4RegImmedMap::CGen4RegImmedMap() : m_pTable(new CImmediateTable(kBuckets)) {}

CGen4RegImmedMap::~CGen4RegImmedMap()
{
    tSTD::SafeDelete(m_pTable);
}

RETVAL CGen4RegImmedMap::Create(CGen4RegImmedMap*& out)
{
    out = new CGen4RegImmedMap();
    if (out == nullptr)
    {
        return 8;
    }
    // The constructor has no way to report a failure, so the table and its buckets are checked
    // here, before a caller gets the map.
    if (out->m_pTable == nullptr || out->m_pTable->GetBucketCount() == 0)
    {
        Delete(out);
        return 2;
    }
    return 1;
}

RETVAL CGen4RegImmedMap::Delete(CGen4RegImmedMap*& map)
{
    delete map;
    map = nullptr;
    return 1;
}

unsigned int CGen4RegImmedMap::ChannelKey(unsigned int reg, G4HDL::EU_CHANNEL channel)
{
    // The channel fills bits 30 and 31: channel value 2 of register 5 gives 0x80000005, channel
    // value 0 gives plain 5.
    return (static_cast<unsigned int>(channel) << 30) | reg;
}

RETVAL CGen4RegImmedMap::Add(unsigned int key, unsigned int value)
{
    return m_pTable != nullptr && m_pTable->Add(key, value) ? 1 : 8;
}

RETVAL CGen4RegImmedMap::Find(unsigned int key, bool& found, unsigned int& value) const
{
    // A miss is not an error: the answer is in found, which callers must test before they use
    // value.
    found = m_pTable != nullptr && m_pTable->Get(key, value);
    return 1;
}

RETVAL CGen4RegImmedMap::SetRegisterImmedMapping(unsigned int reg, unsigned int value)
{
    return Add(reg, value);
}

RETVAL CGen4RegImmedMap::SetRegisterChannelImmedMapping(unsigned int reg, G4HDL::EU_CHANNEL channel,
                                                        unsigned int value)
{
    return Add(ChannelKey(reg, channel), value);
}

RETVAL CGen4RegImmedMap::GetRegisterImmedMapping(unsigned int reg, bool& found,
                                                 unsigned int& value) const
{
    return Find(reg, found, value);
}

RETVAL CGen4RegImmedMap::GetRegisterChannelImmedMapping(unsigned int reg, G4HDL::EU_CHANNEL channel,
                                                        bool& found, unsigned int& value) const
{
    return Find(ChannelKey(reg, channel), found, value);
}
} // namespace GHAL3D
