// EuCompactTables.cpp: the values of the four compaction index tables (fixed by the
// hardware: the EU expands compacted instructions through the same tables) and their
// searches.
#include "GHAL3D/gen4/isa/EuCompactTables.h"

namespace GHAL3D
{
const _EuCompactControlTable_ EuCompactControlTable = {{
    0x00000, 0x08000, 0x06000, 0x00002, 0x04000, 0x02000, 0x08020, 0x08100, //
    0x0A020, 0x00102, 0x18000, 0x01102, 0x09100, 0x00100, 0x18020, 0x01100, //
    0x16000, 0x1A020, 0x06100, 0x04100, 0x08008, 0x08004, 0x07800, 0x05600, //
    0x06010, 0x02100, 0x08024, 0x08028, 0x06006, 0x0000A, 0x0A028, 0x0A024, //
}};

const _EuCompactDataTypeTable_ EuCompactDataTypeTable = {{
    0x08021, 0x0B5AD, 0x08231, 0x0F7BD, 0x0B5AC, 0x081AD, 0x08020, 0x145B1, //
    0x0C62D, 0x08022, 0x08236, 0x10231, 0x08232, 0x18232, 0x0F7BC, 0x08128, //
    0x14631, 0x0A529, 0x08229, 0x10236, 0x28231, 0x0B62D, 0x08109, 0x0B62C, //
    0x34631, 0x083BD, 0x30231, 0x1812A, 0x28229, 0x0B58C, 0x081A1, 0x0A508, //
}};

const _EuCompactSubRegTable_ EuCompactSubRegTable = {{
    0x00000, 0x00080, 0x00200, 0x00800, 0x00020, 0x04000, 0x00010, 0x01800, //
    0x01400, 0x00100, 0x01000, 0x00008, 0x00040, 0x00001, 0x00400, 0x000A0, //
    0x00007, 0x00220, 0x03000, 0x00180, 0x00002, 0x00004, 0x00060, 0x00802, //
    0x01CC6, 0x01D08, 0x00CC6, 0x00218, 0x00C84, 0x01806, 0x00086, 0x00230, //
}};

const _EuCompactSourceTable_ EuCompactSourceTable = {{
    0x00000, 0x00468, 0x00588, 0x00690, 0x00348, 0x0058A, 0x00570, 0x00678, //
    0x00228, 0x00028, 0x00450, 0x00F6C, 0x0058C, 0x0046C, 0x00694, 0x0044C, //
    0x00328, 0x00002, 0x00F4C, 0x00668, 0x00548, 0x00004, 0x0002C, 0x0046A, //
    0x00038, 0x00558, 0x00120, 0x00580, 0x00404, 0x00438, 0x00160, 0x00F74, //
}};

namespace
{
uint32_t At(const uint32_t (&entries)[kEuCompactTableSize], unsigned int index)
{
    return index < kEuCompactTableSize ? entries[index] : 0;
}

// The first index whose entry equals key under mask; 32 and false when there is none.
bool Find(const uint32_t (&entries)[kEuCompactTableSize], uint32_t mask, uint32_t key,
          unsigned int& index)
{
    for (index = 0; index < kEuCompactTableSize; ++index)
    {
        if ((entries[index] & mask) == (key & mask))
        {
            return true;
        }
    }
    return false;
}
} // namespace

bool _EuCompactControlTable_::FindIndex(unsigned int& index, unsigned int bit031,
                                        unsigned int bits023to008) const
{
    if (bit031 > 1 || bits023to008 > 0xFFFF)
    {
        index = kEuCompactTableSize;
        return false;
    }
    return Find(Entry, 0x1FFFF, bit031 << 16 | bits023to008, index);
}

unsigned int _EuCompactControlTable_::GetBit_031(unsigned int index) const
{
    return (At(Entry, index) >> 16) & 1;
}

unsigned int _EuCompactControlTable_::GetBits_023_008(unsigned int index) const
{
    return At(Entry, index) & 0xFFFF;
}

bool _EuCompactDataTypeTable_::FindIndex(unsigned int& index, unsigned int bits063to061,
                                         unsigned int bits046to032) const
{
    if (bits063to061 > 7 || bits046to032 > 0x7FFF)
    {
        index = kEuCompactTableSize;
        return false;
    }
    return Find(Entry, 0x3FFFF, bits063to061 << 15 | bits046to032, index);
}

unsigned int _EuCompactDataTypeTable_::GetBits_063_061(unsigned int index) const
{
    return (At(Entry, index) >> 15) & 7;
}

unsigned int _EuCompactDataTypeTable_::GetBits_046_032(unsigned int index) const
{
    return At(Entry, index) & 0x7FFF;
}

bool _EuCompactSubRegTable_::FindIndex(unsigned int& index, unsigned int src1, unsigned int src0,
                                       unsigned int dst) const
{
    return HasMatch(index, src1, src0, dst, kMatchDst | kMatchSrc0 | kMatchSrc1);
}

bool _EuCompactSubRegTable_::HasMatch(unsigned int& index, unsigned int src1, unsigned int src0,
                                      unsigned int dst, unsigned int mask) const
{
    uint32_t fieldMask = 0;
    if ((mask & kMatchDst) != 0)
    {
        fieldMask |= 0x1F;
    }
    if ((mask & kMatchSrc0) != 0)
    {
        fieldMask |= 0x1F << 5;
    }
    if ((mask & kMatchSrc1) != 0)
    {
        fieldMask |= 0x1F << 10;
    }
    if (((mask & kMatchDst) != 0 && dst > 0x1F) || ((mask & kMatchSrc0) != 0 && src0 > 0x1F) ||
        ((mask & kMatchSrc1) != 0 && src1 > 0x1F))
    {
        index = kEuCompactTableSize;
        return false;
    }
    return Find(Entry, fieldMask, (src1 & 0x1F) << 10 | (src0 & 0x1F) << 5 | (dst & 0x1F), index);
}

unsigned int _EuCompactSubRegTable_::GetBits_100_096(unsigned int index) const
{
    return (At(Entry, index) >> 10) & 0x1F;
}

unsigned int _EuCompactSubRegTable_::GetBits_068_064(unsigned int index) const
{
    return (At(Entry, index) >> 5) & 0x1F;
}

unsigned int _EuCompactSubRegTable_::GetBits_052_048(unsigned int index) const
{
    return At(Entry, index) & 0x1F;
}

bool _EuCompactSourceTable_::FindIndex(unsigned int& index, unsigned int region) const
{
    if (region > 0xFFF)
    {
        index = kEuCompactTableSize;
        return false;
    }
    return Find(Entry, 0xFFF, region, index);
}

unsigned int _EuCompactSourceTable_::GetBits_120_109(unsigned int index) const
{
    return At(Entry, index) & 0xFFF;
}

unsigned int _EuCompactSourceTable_::GetBits_088_077(unsigned int index) const
{
    return At(Entry, index) & 0xFFF;
}
} // namespace GHAL3D
