// COpndInfo.h: the decoded operands of the ISA scheduler: GHAL3D::ISAScheduler::COpndInfo,
// one operand slot of an instruction, with the two forms the scheduler compares register use
// in: CRegIterator, a register range (kind, first register, increment, count) for live-register
// bookkeeping and edge register maps, and CRegFootprint, a 32-bit channel mask over two
// adjacent register rows that tells whether two operands of one kind really touch the same
// part of a register.
//
// A footprint's bits 0 to 15 stand for the row of its register number, bits 16 to 31 for the
// next row; a row used in full has all 16 bits. In the four-component (Align16) form the
// channels of the first row own one nibble each: x bits 0-3, y 4-7, z 8-11, w 12-15.
#pragma once

#include <cstdint>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
namespace ISAScheduler
{
class CInstInfo;

class CRegFootprint
{
public:
    CRegFootprint() = default;

    // Sets mask and register and marks the footprint in use.
    void Initialize(uint32_t mask, uint32_t reg);
    // The footprint of one slot of the instruction (not in the three-source format): Align1
    // slots cover a whole row (two rows at 16 channels); Align16 sources cover the channels
    // their swizzle selects for the written channels, the destination its written channels,
    // slots 4 to 6 nothing. The register is the slot's register number (0 when indirect).
    void Initialize(const G4HDL::SEUInstruction& instruction, OpndRegType slot);

    bool IsInUse() const { return m_InUse != 0; }
    uint32_t GetFootprint() const { return m_Mask; }
    uint32_t GetRegNum() const { return m_RegNum; }
    // 0x000F, 0x00F0, 0x0F00, 0xF000 for x, y, z, w; 0 for any other value.
    static uint32_t GetMaskFromChannel(G4HDL::EU_CHANNEL channel);

    // The bits both footprints cover, in this footprint's rows; 0 for none. Footprints more
    // than one register apart never overlap.
    uint32_t operator&(const CRegFootprint& other) const;
    // Whether both describe the same bits of the same rows.
    bool operator==(const CRegFootprint& other) const;

private:
    static const uint32_t sMasks[4];

    uint32_t m_Mask = 0;
    uint32_t m_RegNum = 0;
    uint8_t m_InUse = 0;
};

class CRegIterator
{
public:
    CRegIterator() = default;
    CRegIterator(RegisterType type, uint32_t first, uint32_t increment, uint32_t count)
    {
        Initialize(type, first, increment, count);
    }
    void Initialize(RegisterType type, uint32_t first, uint32_t increment, uint32_t count);

    RegisterType GetRegisterType() const { return RegisterType(m_Type); }
    uint32_t GetCurrentReg() const { return m_Current; }
    uint32_t GetIncrement() const { return m_Increment; }
    uint32_t GetRemaining() const { return m_Remaining; }
    uint32_t CountRegisters() const { return m_Remaining; }
    bool IsInitialized() const { return m_Initialized != 0; }

    // The next register of the range; false when none is left.
    bool GetNextRegister(uint32_t& reg);
    // Whether r is one of the registers the range yields.
    bool ContainsRegister(uint32_t r) const;
    // Kind, current register, increment and remaining count all equal.
    bool operator==(const CRegIterator& other) const;
    bool operator!=(const CRegIterator& other) const { return !(*this == other); }

    // The last register the range yields (the first for an empty range).
    uint64_t LastRegister() const;
    // Drops the registers at or past limit from the end of the range; false when one was
    // dropped.
    bool ClipTo(uint32_t limit);

private:
    uint32_t m_Type = GRF;
    uint32_t m_Current = 0;
    uint32_t m_Increment = 0;
    uint32_t m_Remaining = 0;
    uint8_t m_Initialized = 0;
};

class COpndInfo
{
public:
    COpndInfo() = default;

    // Decodes slot s of the instruction information's instruction into this record.
    void Use(const CInstInfo* info, OpndRegType slot);
    // Derives the register kind and the register range from the decoded fields.
    void InitializeRegIterator(OpndRegType slot, const CInstInfo* info);

    bool IsInUse() const { return m_InUse != 0; }
    bool IsIndirect() const { return m_Indirect != 0; }
    uint32_t GetRegFile() const { return m_RegFile; }
    uint32_t GetArchRegType() const { return m_ArchRegType; }
    RegisterType GetRegisterType() const { return RegisterType(m_RegisterType); }
    uint32_t GetRegNum() const { return m_RegNum; }
    uint32_t GetSubRegNum() const { return m_SubRegNum; }
    CRegFootprint GetFootprint() const { return m_Footprint; }
    CRegIterator GetRegIterator() const { return m_Range; }
    uint32_t GetSendRegMask() const { return m_SendRegMask; }
    // Not indirect, or its footprint is known (every decoded operand's is).
    bool IsIndirResolved() const { return !IsIndirect() || m_Footprint.IsInUse(); }

    // Renaming: the range moves from oldRange to newRange, keeping its increment and count.
    void ADepRename(const CRegIterator& oldRange, const CRegIterator& newRange);
    // Keeps only the registers below the capacity of the operand's kind; false when the
    // range reached past it.
    bool FitToCapacity();

    // Bytes per element of a register-type code: 4 for 0, 1 and 7, 2 for 2, 3 and 6, 1 for
    // 4 and 5.
    static uint32_t ElementSize(uint32_t typeCode);

private:
    // Indirect flag, architecture type, register and sub-register of a source or destination
    // of the record's file; number is the register-number field (without the message step bit).
    void DecodeRegisterFields(uint32_t number, bool addressMode, uint32_t byteOffset,
                              uint32_t elementSize);

    uint8_t m_InUse = 0;
    uint8_t m_Indirect = 0;
    uint32_t m_RegFile = 0;
    uint32_t m_ArchRegType = 0;
    uint32_t m_RegisterType = GRF;
    uint32_t m_RegNum = 0;
    uint32_t m_SubRegNum = 0;
    CRegFootprint m_Footprint;
    CRegIterator m_Range;
    uint32_t m_SendRegMask = 0;
};
} // namespace ISAScheduler
} // namespace GHAL3D
