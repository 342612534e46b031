// CGen4KernelLibraryDependencies.cpp: the dependency-control pass of a finished kernel.
//
// The EU tracks register dependencies by clearing a register's scoreboard when an
// instruction that writes it is issued and checking it before an instruction that reads or
// writes it. Of two adjacent instructions that write the same general register, where the
// second does not read it, the first need not clear ("NoDDClr") and the second need not check
// ("NoDDChk"): the second overwrites the first's result anyway. Sends are excluded because
// their results arrive later (a send may be the second of a pair under a work-around).
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"

#include "G4HDL/EUValueHelpers.h"

#include <cstring>

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
constexpr unsigned int kInstructionSize = sizeof(SEUInstruction);

// Work-around byte 14 bit 7: a send may be the later instruction of a pair.
constexpr unsigned int WA_SEND_SECOND_OF_PAIR_BYTE = 14;
constexpr unsigned char WA_SEND_SECOND_OF_PAIR_MASK = 0x80;

bool IsSend(const SEUInstruction& instruction)
{
    return IsSendOpcode(instruction.Get(EU_FIELD_OPCODE));
}

// Bytes of one element of the type.
unsigned int ElementBytes(unsigned int type)
{
    // Types without an element size of their own (vector immediates, reserved codes) are
    // taken as dwords.
    const unsigned int size = ElementSize(static_cast<EU_REGISTER_TYPE>(type));
    return size == 0 ? 4 : size;
}
} // namespace

bool CGen4KernelLibrary::DoesSourceRegisterPlus1GetSourced(unsigned int sourceIndex,
                                                           const SEUInstruction* instruction)
{
    if (instruction == nullptr || sourceIndex > 1 ||
        instruction->Get(EU_FIELD_ACCESS_MODE) == EU_ACCESS_MODE_ALIGN16)
    {
        return false;
    }
    const unsigned int registerBytes = KernelCap(KERNELCAPS_REGISTER_SIZE);
    const unsigned int sizeCode = instruction->Get(EU_FIELD_EXECUTION_SIZE);
    const unsigned int verticalCode =
        instruction->Get(EUSourceField(EU_FIELD_SRC_VERTICAL_STRIDE, sourceIndex));
    const unsigned int widthCode = instruction->Get(EUSourceField(EU_FIELD_SRC_WIDTH, sourceIndex));
    const unsigned int horizontalCode =
        instruction->Get(EUSourceField(EU_FIELD_SRC_HORIZONTAL_STRIDE, sourceIndex));
    // Codes without a meaning for a direct region (sizes above 32 channels, the VxH stride,
    // widths above 16): the safe answer is that R + 1 is read.
    if (registerBytes == 0 || sizeCode > 5 || verticalCode > 6 || widthCode > 4)
    {
        return true;
    }
    const unsigned int channels = 1u << sizeCode;
    const unsigned int width = 1u << widthCode;
    const unsigned int vertical = verticalCode == 0 ? 0 : 1u << (verticalCode - 1);
    const unsigned int horizontal = horizontalCode == 0 ? 0 : 1u << (horizontalCode - 1);
    const unsigned int type = instruction->Get(sourceIndex == 0 ? EU_FIELD_SRC0_REGISTER_TYPE
                                                                : EU_FIELD_SRC1_REGISTER_TYPE);
    const unsigned int element = ElementBytes(type);
    const unsigned int start =
        instruction->Get(EUSourceField(EU_FIELD_SRC_SUBREGISTER, sourceIndex));

    // The last element is the largest offset: strides are not negative. Channel c reads row
    // c / width, column c % width.
    const unsigned int rows = (channels + width - 1) / width;
    const unsigned int columns = channels < width ? channels : width;
    const uint64_t last =
        start + (uint64_t(rows - 1) * vertical + uint64_t(columns - 1) * horizontal) * element +
        element - 1;
    return last >= registerBytes;
}

RETVAL CGen4KernelLibrary::OptimizeDependencies()
{
    CKernelStream* stream = GetOutputStream();
    if (stream == nullptr)
    {
        return 1;
    }
    const unsigned int count = stream->GetUsedSpace() / kInstructionSize;
    unsigned char* base =
        count > 1 ? static_cast<unsigned char*>(stream->GetLinearAddress()) : nullptr;
    if (base == nullptr)
    {
        return 1; // nothing to pair, or no memory to see the kernel whole: no bits are set
    }
    SEUInstruction x;
    std::memcpy(&x, base, kInstructionSize);
    for (unsigned int i = 1; i < count; ++i)
    {
        SEUInstruction y;
        std::memcpy(&y, base + i * kInstructionSize, kInstructionSize);
        const unsigned int reg = x.Get(EU_FIELD_DST_REGISTER_NUMBER);
        bool independent =
            !IsSend(x) &&
            (!IsSend(y) ||
             IsWorkAroundSet(WA_SEND_SECOND_OF_PAIR_BYTE, WA_SEND_SECOND_OF_PAIR_MASK)) &&
            x.Get(EU_FIELD_DST_REGISTER_FILE) == EU_REGISTER_FILE_GRF &&
            y.Get(EU_FIELD_DST_REGISTER_FILE) == EU_REGISTER_FILE_GRF &&
            x.Get(EU_FIELD_DST_ADDRESS_MODE) == 0 && y.Get(EU_FIELD_DST_ADDRESS_MODE) == 0 &&
            x.Get(EU_FIELD_COMPRESSION_CONTROL) == y.Get(EU_FIELD_COMPRESSION_CONTROL) &&
            y.Get(EU_FIELD_DST_REGISTER_NUMBER) == reg;
        // The second must not read the register, directly or by a region running into it
        // from the register below.
        if (independent && y.Get(EU_FIELD_SRC0_REGISTER_FILE) == EU_REGISTER_FILE_GRF)
        {
            const unsigned int source = y.Get(EU_FIELD_SRC_REGISTER_NUMBER);
            independent = y.Get(EU_FIELD_SRC_ADDRESS_MODE) == 0 && source != reg &&
                          !(source + 1 == reg && DoesSourceRegisterPlus1GetSourced(0, &y));
        }
        if (independent && y.Get(EU_FIELD_SRC1_REGISTER_FILE) == EU_REGISTER_FILE_GRF)
        {
            const unsigned int source = y.Get(EUSourceField(EU_FIELD_SRC_REGISTER_NUMBER, 1));
            independent =
                source != reg && !(source + 1 == reg && DoesSourceRegisterPlus1GetSourced(1, &y));
        }
        if (independent)
        {
            // Byte 1 of each: bit 10 is "NoDDClr", bit 11 "NoDDChk"; bits already set stay.
            base[(i - 1) * kInstructionSize + 1] |= 0x04;
            base[i * kInstructionSize + 1] |= 0x08;
        }
        x = y;
    }
    return 1;
}
} // namespace GHAL3D
