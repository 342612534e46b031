// EuCompactTables.h: the four index tables of the 64-bit compacted EU instruction and the
// views that search them.
//
// A compacted instruction replaces four groups of native fields by 5-bit indices into fixed
// 32-entry tables; an instruction is compactable only when every group's value is in its
// table. Each table is an object of its view class, so the table is searched and read
// through its own member functions:
//   control:    bit 16 = native bit 31 (saturate), bits 15:0 = native bits 23:8 (access
//               mode, mask, dependency, compression and thread control, predicate, size);
//   data type:  bits 17:15 = native bits 63:61 (destination stride and address mode),
//               bits 14:0 = native bits 46:32 (files and types of all operands; no entry has
//               an immediate source, so an instruction with one is never compacted);
//   sub-register: bits 14:10, 9:5, 4:0 = native bits 100:96, 68:64, 52:48 (source 1,
//               source 0 and destination sub-registers);
//   source:     12 bits = native bits 88:77 (source 0) or 120:109 (source 1): modifiers,
//               address mode and region.
// Searches are linear over the 32 entries and the first match wins. An index of 32 or more
// reads as 0.
#pragma once

#include <cstdint>

namespace GHAL3D
{
constexpr unsigned int kEuCompactTableSize = 32;

class _EuCompactControlTable_
{
public:
    bool FindIndex(unsigned int& index, unsigned int bit031, unsigned int bits023to008) const;
    unsigned int GetBit_031(unsigned int index) const;
    unsigned int GetBits_023_008(unsigned int index) const;

    uint32_t Entry[kEuCompactTableSize];
};

class _EuCompactDataTypeTable_
{
public:
    bool FindIndex(unsigned int& index, unsigned int bits063to061, unsigned int bits046to032) const;
    unsigned int GetBits_063_061(unsigned int index) const;
    unsigned int GetBits_046_032(unsigned int index) const;

    uint32_t Entry[kEuCompactTableSize];
};

class _EuCompactSubRegTable_
{
public:
    // Which fields HasMatch compares.
    static constexpr unsigned int kMatchDst = 1;
    static constexpr unsigned int kMatchSrc0 = 2;
    static constexpr unsigned int kMatchSrc1 = 4;

    bool FindIndex(unsigned int& index, unsigned int src1, unsigned int src0,
                   unsigned int dst) const;
    // The first entry whose fields selected by mask equal the keys.
    bool HasMatch(unsigned int& index, unsigned int src1, unsigned int src0, unsigned int dst,
                  unsigned int mask) const;
    unsigned int GetBits_100_096(unsigned int index) const;
    unsigned int GetBits_068_064(unsigned int index) const;
    unsigned int GetBits_052_048(unsigned int index) const;

    uint32_t Entry[kEuCompactTableSize];
};

class _EuCompactSourceTable_
{
public:
    bool FindIndex(unsigned int& index, unsigned int region) const;
    // Both give the whole 12-bit entry, for source 1 and source 0.
    unsigned int GetBits_120_109(unsigned int index) const;
    unsigned int GetBits_088_077(unsigned int index) const;

    uint32_t Entry[kEuCompactTableSize];
};

extern const _EuCompactControlTable_ EuCompactControlTable;
extern const _EuCompactDataTypeTable_ EuCompactDataTypeTable;
extern const _EuCompactSubRegTable_ EuCompactSubRegTable;
extern const _EuCompactSourceTable_ EuCompactSourceTable;
} // namespace GHAL3D
