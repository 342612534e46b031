// CGen4EUInstructionEncoder_Align16.h: GHAL3D::CGen4EUInstructionEncoder_Align16, the encoder
// of four-channel (Align16) instructions, and its per-generation variants
// CGen4_0EUInstructionEncoder_Align16 (core families 3, 4 and 6) and
// CGen5_75EUInstructionEncoder_Align16 (core family 7).
//
// Operands address whole 16-byte halves of a register: a destination has a write mask, a
// source a swizzle; the sub-register (an element index of the operand's type) only selects
// the half. An indirect operand's address immediate is kept in 16-byte units (the byte
// offset divided by 16, rounding toward zero, in 6 bits).
#pragma once

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder.h"

namespace GHAL3D
{
class CGen4EUInstructionEncoder_Align16 : public CGen4EUInstructionEncoder
{
public:
    // Families 3, 4 and 6 get the Gen4_0 variant, family 7 the Gen5_75 variant; any other
    // family gives 10 and a failed allocation 8, with out null. On success out holds the
    // caller's reference and the result is Initialize's.
    static RETVAL Create(PLATFORM platform, CGen4EUInstructionEncoder_Align16*& out);

    // Image: nop, Align16, execution size 16, write mask xyzw, identity swizzle on both
    // sources.
    void Init() override;
    // Image: the send of the Align1 encoder in Align16, write mask xyzw, identity swizzle on
    // source 0.
    void InitSend() override;

    // A later-generation hook that does nothing here.
    virtual void EncodeGen6SendMove(unsigned int, unsigned int, unsigned int, unsigned int,
                                    G4HDL::EU_REGISTER_TYPE, bool, bool, unsigned int,
                                    G4HDL::EU_CHANNEL*);
    // Source 0 becomes the null architecture register: vertical stride code 3, the x/y
    // swizzle kept, the half-register bit cleared; the first argument is not used.
    virtual void SetSendSrc0NoMove(unsigned int unused, G4HDL::EU_REGISTER_TYPE type);
    // Runs Init; returns 1.
    virtual RETVAL Initialize();

    void SetPredicateControl(G4HDL::EU_PREDICATE_CONTROL_ALIGN16 control);

    // Direct destination: register number and half (bit 4 of the byte sub-register); the
    // write mask and horizontal stride are kept.
    void SetDst(G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
                G4HDL::EU_REGISTER_TYPE type);
    // Indirect destination a0.addrSub + imm bytes, stored as imm / 16.
    void SetIndirectDst(G4HDL::EU_REGISTER_FILE file, unsigned int addrSub, int imm,
                        G4HDL::EU_REGISTER_TYPE type);
    void SetDstWriteMask(bool x, bool y, bool z, bool w);

    // Direct source: vertical stride 4, register number, half; swizzle, absolute and negate
    // kept.
    void SetSrc(unsigned int i, G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
                G4HDL::EU_REGISTER_TYPE type);
    // Indirect source a0.addrSub + imm bytes, stored as imm / 16; vertical stride 8.
    void SetIndirectSrc(unsigned int i, G4HDL::EU_REGISTER_FILE file, unsigned int addrSub, int imm,
                        G4HDL::EU_REGISTER_TYPE type);
    // Vertical stride only; a value outside the code table changes nothing.
    void SetSrcRegion(unsigned int i, unsigned int verticalStride);
    void SetIndirectSrcRegion(unsigned int i, unsigned int verticalStride);
    void SetSrcSwizzle(unsigned int i, G4HDL::EU_CHANNEL x, G4HDL::EU_CHANNEL y,
                       G4HDL::EU_CHANNEL z, G4HDL::EU_CHANNEL w);

protected:
    CGen4EUInstructionEncoder_Align16() = default;
};

class CGen4_0EUInstructionEncoder_Align16 : public CGen4EUInstructionEncoder_Align16
{
public:
    CGen4_0EUInstructionEncoder_Align16() = default;
    void SetMessageDstRegisterNumber(unsigned int reg) override;
    // The shared function is part of the message descriptor here: no effect.
    void SetSharedFunctionID(unsigned int id) override;
    void SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE target) override;
};

class CGen5_75EUInstructionEncoder_Align16 : public CGen4EUInstructionEncoder_Align16
{
public:
    CGen5_75EUInstructionEncoder_Align16() = default;
    void SetMessageDstRegisterNumber(unsigned int reg) override;
    // Bits 95:92.
    void SetSharedFunctionID(unsigned int id) override;
    // The data-port read function (4), whatever the target cache.
    void SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE target) override;
};
} // namespace GHAL3D
