// SystemRoutineSupport.h: what the source files of the system-instruction kernel program
// share (CGen4SystemInstructionKernelProgram*.cpp): the step runner its routines are written
// with, and the operand setters of its helpers: destinations and sources named by file,
// register, element and type, with an explicit region (a source given none is scalar,
// <0;1,0>), and 16-bit immediates written into both halves of the immediate dword.
#pragma once

#include <cstdint>

#include "GHAL3D/RETVAL.h"

#include "G4HDL/EUValueHelpers.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"

namespace GHAL3D
{
namespace sip
{
typedef CGen4EUInstructionEncoder_Align1 Encoder;

// Runs the steps (callables returning a RETVAL) in order while the result so far has bit 0
// set: the first failing result is returned and no later step runs; otherwise the last
// step's result.
template <class... Steps> RETVAL RunSteps(Steps&&... steps)
{
    RETVAL result = RETVAL_SUCCESS;
    ((result = Succeeded(result) ? steps() : result), ...);
    return result;
}

// The software copy of one mask stack and the working counters, fixed in every family.
constexpr unsigned int kSoftwareMaskStackRegister = 4;
constexpr unsigned int kDepthStackLow = 5;
constexpr unsigned int kDepthStackHigh = 6;
constexpr unsigned int kWorkingRegister = 7;

// The number of the architecture register kind's instance.
inline unsigned int Arf(G4HDL::EU_ARCHITECTURE_REGISTER_TYPE kind, unsigned int instance = 0)
{
    return G4HDL::ArchitectureRegisterNumber(kind, instance);
}

// A 16-bit immediate replicated into both halves of the dword.
constexpr uint32_t Replicated16(uint32_t value)
{
    return (value & 0xFFFFu) | (value & 0xFFFFu) << 16;
}

inline void Dst(Encoder& e, G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
                G4HDL::EU_REGISTER_TYPE type)
{
    e.SetDst(file, reg, sub, type);
}

inline void ArfDst(Encoder& e, G4HDL::EU_ARCHITECTURE_REGISTER_TYPE kind, unsigned int sub,
                   G4HDL::EU_REGISTER_TYPE type, unsigned int instance = 0)
{
    e.SetDst(G4HDL::EU_REGISTER_FILE_ARF, Arf(kind, instance), sub, type);
}

inline void NullDst(Encoder& e, G4HDL::EU_REGISTER_TYPE type)
{
    ArfDst(e, G4HDL::EU_ARCHITECTURE_REGISTER_TYPE_NULL, 0, type);
}

inline void GrfDst(Encoder& e, unsigned int reg, unsigned int sub, G4HDL::EU_REGISTER_TYPE type)
{
    Dst(e, G4HDL::EU_REGISTER_FILE_GRF, reg, sub, type);
}

// Source i with the region (vertical stride, width, horizontal stride).
inline void Src(Encoder& e, unsigned int i, G4HDL::EU_REGISTER_FILE file, unsigned int reg,
                unsigned int sub, G4HDL::EU_REGISTER_TYPE type, unsigned int vs = 0,
                unsigned int width = 1, unsigned int hs = 0)
{
    e.SetSrc(i, file, reg, sub, type);
    e.SetSrcRegion(i, vs, width, hs);
}

inline void ArfSrc(Encoder& e, unsigned int i, G4HDL::EU_ARCHITECTURE_REGISTER_TYPE kind,
                   unsigned int sub, G4HDL::EU_REGISTER_TYPE type, unsigned int instance = 0,
                   unsigned int vs = 0, unsigned int width = 1, unsigned int hs = 0)
{
    Src(e, i, G4HDL::EU_REGISTER_FILE_ARF, Arf(kind, instance), sub, type, vs, width, hs);
}

inline void GrfSrc(Encoder& e, unsigned int i, unsigned int reg, unsigned int sub,
                   G4HDL::EU_REGISTER_TYPE type, unsigned int vs = 0, unsigned int width = 1,
                   unsigned int hs = 0)
{
    Src(e, i, G4HDL::EU_REGISTER_FILE_GRF, reg, sub, type, vs, width, hs);
}

inline void Imm(Encoder& e, unsigned int i, uint32_t bits, G4HDL::EU_REGISTER_TYPE type)
{
    e.SetSrcImmediate(i, static_cast<unsigned int>(bits), type);
}

// A word or unsigned-word immediate, replicated.
inline void Imm16(Encoder& e, unsigned int i, uint32_t value, G4HDL::EU_REGISTER_TYPE type)
{
    Imm(e, i, Replicated16(value), type);
}
} // namespace sip
} // namespace GHAL3D
