// SKernelProgramRegister.h: the operands of the hand-built kernels (clipper and setup).
//
// GHAL3D::SKernelProgramRegister names one register element: a register file, a register
// number and an element index inside the register, counted in elements of the data type of
// the instruction that uses it (the encoders turn it into a byte offset). GHAL3D::
// SVertexElementOffset locates one attribute channel inside a vertex's URB data as it lies in
// the GRF. Both are plain values, copied and compared whole; they own nothing.
//
// Plan code starts every operand from one of the two initial values and then sets the
// register number (and, where needed, the element), so an operand never holds an unset field.
#pragma once

#include "G4HDL/SEUInstruction.h"

namespace GHAL3D
{
struct SKernelProgramRegister
{
    // A G4HDL::EU_REGISTER_FILE code (0 architecture, 1 GRF, 2 MRF, 3 immediate); only the
    // low two bits reach an instruction.
    unsigned int RegisterFile;
    // GRF and MRF: the register number. Architecture file: the architecture-register code
    // (0 the null register, 16 the address register a0, 32 the accumulator, 48 the flags).
    unsigned int RegisterNumber;
    // Element index inside the register, in elements of the instruction's data type (0..7
    // for 32-bit data). For the address register: the address sub-register a0.k.
    unsigned int SubRegisterNumber;

    constexpr bool operator==(const SKernelProgramRegister& other) const
    {
        return RegisterFile == other.RegisterFile && RegisterNumber == other.RegisterNumber &&
               SubRegisterNumber == other.SubRegisterNumber;
    }
    constexpr bool operator!=(const SKernelProgramRegister& other) const
    {
        return !(*this == other);
    }
};

// GRF register 0, element 0.
inline constexpr SKernelProgramRegister g_cInitGRFKernelProgramRegister = {
    G4HDL::EU_REGISTER_FILE_GRF, 0, 0};
// MRF register 0, element 0.
inline constexpr SKernelProgramRegister g_cInitMRFKernelProgramRegister = {
    G4HDL::EU_REGISTER_FILE_MRF, 0, 0};

// The architecture-register codes the kernels name.
inline constexpr unsigned int KERNEL_PROGRAM_NULL_REGISTER = 0;
inline constexpr unsigned int KERNEL_PROGRAM_ADDRESS_REGISTER = 16;
inline constexpr unsigned int KERNEL_PROGRAM_ACCUMULATOR = 32;
inline constexpr unsigned int KERNEL_PROGRAM_FLAG_REGISTER = 48;

// The operand's file as an instruction field takes it (its low two bits).
constexpr G4HDL::EU_REGISTER_FILE KernelRegisterFile(const SKernelProgramRegister& reg)
{
    return static_cast<G4HDL::EU_REGISTER_FILE>(reg.RegisterFile & 3u);
}

// Whether the operand is the address register {architecture, 16, k}: the idioms that take a
// byte offset with an operand address the GRF through a0.k plus that offset for it.
constexpr bool IsAddressRegister(const SKernelProgramRegister& reg)
{
    return reg.RegisterFile == G4HDL::EU_REGISTER_FILE_ARF &&
           reg.RegisterNumber == KERNEL_PROGRAM_ADDRESS_REGISTER;
}

struct SVertexElementOffset
{
    // 256-bit registers after the first register of a vertex's URB data (header rows
    // included).
    unsigned int RegisterOffset;
    // The dword inside that register where the channel starts (0..7).
    unsigned int SubRegister;

    constexpr bool operator==(const SVertexElementOffset& other) const
    {
        return RegisterOffset == other.RegisterOffset && SubRegister == other.SubRegister;
    }
    constexpr bool operator!=(const SVertexElementOffset& other) const { return !(*this == other); }
};

// Moves the operand onto the element: the register offset is added to the register number,
// the element REPLACES the sub-register (it is not added), the file is kept.
constexpr SKernelProgramRegister& operator+=(SKernelProgramRegister& reg,
                                             const SVertexElementOffset& offset)
{
    reg.RegisterNumber += offset.RegisterOffset;
    reg.SubRegisterNumber = offset.SubRegister;
    return reg;
}
} // namespace GHAL3D
