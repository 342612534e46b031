// CBasicInstCompaction.cpp: the per-instruction item of compaction and the conversion between
// the native and the compacted instruction form.
#include "GHAL3D/gen4/isa/CBasicInstCompaction.h"

#include <cstring>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/gen4/isa/EuCompactTables.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// Native field groups the tables and the compacted form carry.
constexpr EUField kNativeControl{23, 8};
constexpr EUField kNativeDataType{46, 32};
constexpr EUField kNativeDstStride{63, 61}; // horizontal stride and address mode
constexpr EUField kNativeSrc0Region{88, 77};
constexpr EUField kNativeSrc1Region{120, 109};
constexpr EUField kNativeSrc1Sub{100, 96};
constexpr EUField kNativeSrc0Sub{68, 64};
constexpr EUField kNativeDstSub{52, 48};
constexpr EUField kNativeSrc1Reg{108, 101};

// Native bits the compacted form has no place for: 7, 47, 95:90, 127:121 (D0..D3).
constexpr uint32_t kUncarried[4] = {0x00000080u, 0x00008000u, 0xFC000000u, 0xFE000000u};
} // namespace

RETVAL CBasicInstCompaction::Create(const PLATFORM& platform, unsigned char* instruction,
                                    CBasicInstCompaction*& out)
{
    out = nullptr;
    if (platform.CoreFamily != 6 && platform.CoreFamily != 7)
    {
        return 10;
    }
    return CompleteCreate(new CGen4InstCompactItem(instruction), out);
}

void CBasicInstCompaction::Delete(CBasicInstCompaction*& p)
{
    DeleteObject(p);
}

uint32_t CBasicInstCompaction::Word(unsigned int k) const
{
    uint32_t value;
    std::memcpy(&value, m_pInstruction + 4 * k, sizeof(value));
    return value;
}

void CBasicInstCompaction::SetWord(unsigned int k, uint32_t value)
{
    std::memcpy(m_pInstruction + 4 * k, &value, sizeof(value));
}

unsigned int CBasicInstCompaction::GetBits(int high, int low) const
{
    if (low < 0 || high < low || high > 127 || high / 32 != low / 32)
    {
        return 0;
    }
    SEUInstruction word = {};
    word.DW[0] = Word(static_cast<unsigned int>(high / 32));
    return word.Get(
        EUField{static_cast<unsigned char>(high % 32), static_cast<unsigned char>(low % 32)});
}

void CBasicInstCompaction::SetBits(int high, int low, unsigned int value)
{
    if (low < 0 || high < low || high > 127 || high / 32 != low / 32)
    {
        return;
    }
    const unsigned int k = static_cast<unsigned int>(high / 32);
    SEUInstruction word = {};
    word.DW[0] = Word(k);
    word.Set(EUField{static_cast<unsigned char>(high % 32), static_cast<unsigned char>(low % 32)},
             value);
    SetWord(k, word.DW[0]);
}

void CBasicInstCompaction::SetCmpSrc1Imm32(unsigned int value)
{
    SetBits(63, 56, value & 0xFF);
    SetBits(39, 35, (value >> 8) & 0x1F);
}

bool CGen4InstCompactItem::Compress(const SEUInstruction& native, uint32_t compacted[2])
{
    for (unsigned int k = 0; k < 4; ++k)
    {
        if ((native.DW[k] & kUncarried[k]) != 0)
        {
            return false; // would be lost
        }
    }
    const unsigned int opcode = native.Get(EU_FIELD_OPCODE);
    if (native.Get(EU_FIELD_COMPACTION_CONTROL) != 0 || native.Get(EU_FIELD_END_OF_THREAD) != 0 ||
        native.Get(EU_FIELD_MASK_CONTROL_NOCMASK) != 0 || opcode == EU_OPCODE_NENOP)
    {
        return false;
    }
    unsigned int control, dataType, subRegister, source0, source1;
    if (!EuCompactControlTable.FindIndex(control, native.Get(EU_FIELD_SATURATE),
                                         native.Get(kNativeControl)) ||
        !EuCompactDataTypeTable.FindIndex(dataType, native.Get(kNativeDstStride),
                                          native.Get(kNativeDataType)) ||
        !EuCompactSubRegTable.FindIndex(subRegister, native.Get(kNativeSrc1Sub),
                                        native.Get(kNativeSrc0Sub), native.Get(kNativeDstSub)) ||
        !EuCompactSourceTable.FindIndex(source0, native.Get(kNativeSrc0Region)) ||
        !EuCompactSourceTable.FindIndex(source1, native.Get(kNativeSrc1Region)))
    {
        return false;
    }
    compacted[0] = opcode | native.Get(EU_FIELD_DEBUG_CONTROL) << 7 | control << 8 |
                   dataType << 13 | subRegister << 18 |
                   native.Get(EU_FIELD_MASK_CONTROL_NOCMASK) << 23 |
                   native.Get(EU_FIELD_CONDITIONAL_MODIFIER) << 24 |
                   native.Get(EU_FIELD_FLAG_SUBREGISTER) << 28 | 1u << 29 | (source0 & 3) << 30;
    compacted[1] = source0 >> 2 | source1 << 3 | native.Get(EU_FIELD_DST_REGISTER_NUMBER) << 8 |
                   native.Get(EU_FIELD_SRC_REGISTER_NUMBER) << 16 |
                   native.Get(kNativeSrc1Reg) << 24;
    return true;
}

SEUInstruction CGen4InstCompactItem::Expand(uint32_t compacted0, uint32_t compacted1)
{
    SEUInstruction native = {};
    if ((compacted0 & (1u << 29)) == 0)
    {
        return native;
    }
    const unsigned int opcode = compacted0 & 0x7F;
    native.Set(EU_FIELD_OPCODE, opcode);
    if (opcode == EU_OPCODE_NENOP)
    {
        return native; // the padding no-op carries nothing else
    }
    const unsigned int control = (compacted0 >> 8) & 0x1F;
    const unsigned int dataType = (compacted0 >> 13) & 0x1F;
    const unsigned int subRegister = (compacted0 >> 18) & 0x1F;
    const unsigned int source0 = (compacted0 >> 30) | (compacted1 & 7) << 2;
    const unsigned int source1 = (compacted1 >> 3) & 0x1F;

    native.Set(kNativeControl, EuCompactControlTable.GetBits_023_008(control));
    native.Set(EU_FIELD_SATURATE, EuCompactControlTable.GetBit_031(control));
    native.Set(EU_FIELD_CONDITIONAL_MODIFIER, compacted0 >> 24);
    native.Set(EU_FIELD_MASK_CONTROL_NOCMASK, compacted0 >> 23);
    native.Set(EU_FIELD_DEBUG_CONTROL, compacted0 >> 7);
    native.Set(kNativeDataType, EuCompactDataTypeTable.GetBits_046_032(dataType));
    native.Set(kNativeDstStride, EuCompactDataTypeTable.GetBits_063_061(dataType));
    native.Set(kNativeDstSub, EuCompactSubRegTable.GetBits_052_048(subRegister));
    native.Set(kNativeSrc0Sub, EuCompactSubRegTable.GetBits_068_064(subRegister));
    native.Set(kNativeSrc1Sub, EuCompactSubRegTable.GetBits_100_096(subRegister));
    native.Set(EU_FIELD_DST_REGISTER_NUMBER, compacted1 >> 8);
    native.Set(EU_FIELD_SRC_REGISTER_NUMBER, compacted1 >> 16);
    native.Set(kNativeSrc1Reg, compacted1 >> 24);
    native.Set(kNativeSrc0Region, EuCompactSourceTable.GetBits_088_077(source0));
    native.Set(kNativeSrc1Region, EuCompactSourceTable.GetBits_120_109(source1));
    native.Set(EU_FIELD_FLAG_SUBREGISTER, compacted0 >> 28);
    return native;
}

bool CGen4InstCompactItem::DoCompact()
{
    SEUInstruction native;
    std::memcpy(&native, m_pInstruction, sizeof(native));
    uint32_t compacted[2];
    if (!Compress(native, compacted))
    {
        return false;
    }
    SetWord(0, compacted[0]);
    SetWord(1, compacted[1]);
    SetWord(2, 0);
    SetWord(3, 0);
    m_CompactedHere = true;
    return true;
}

SEUInstruction CGen4InstCompactItem::UnCompact() const
{
    return Expand(Word(0), Word(1));
}
} // namespace GHAL3D
