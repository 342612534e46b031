// CGen4EUInstructionEncoder_Align1.h: GHAL3D::CGen4EUInstructionEncoder_Align1, the encoder of
// region-addressed (Align1) instructions, and its per-generation variants
// CGen4_0EUInstructionEncoder_Align1 (core families 3, 4 and 6) and
// CGen5_75EUInstructionEncoder_Align1 (core family 7).
//
// Operands are registers with a byte sub-register and a region <vertical stride; width,
// horizontal stride>, or indirect through an address register a0.n plus a 10-bit byte offset.
// Direct setters take the sub-register as an element index of the operand's type. SetSrc and
// SetSendSrc0NoMove choose a default region from the execution size, so SetExecutionSize comes
// first.
#pragma once

#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder.h"

namespace GHAL3D
{
class CGen4EUInstructionEncoder_Align1 : public CGen4EUInstructionEncoder
{
public:
    // Families 3, 4 and 6 get the Gen4_0 variant, family 7 the Gen5_75 variant; any other
    // family gives 10 and a failed allocation 8, with out null. On success out holds the
    // caller's reference and the result is Initialize's.
    static RETVAL Create(PLATFORM platform, CGen4EUInstructionEncoder_Align1*& out);

    // Image: opcode nop, everything else 0.
    void Init() override;
    // Image: send, execution size 1, destination and both sources GRF of type ud.
    void InitSend() override;

    // A later-generation hook that does nothing here.
    virtual void EncodeGen6SendMove(unsigned int, unsigned int, unsigned int, unsigned int,
                                    G4HDL::EU_REGISTER_TYPE, bool, bool, unsigned int*);
    // Source 0 becomes the null architecture register with the default region for the
    // execution size; the first argument is not used.
    virtual void SetSendSrc0NoMove(unsigned int unused, G4HDL::EU_REGISTER_TYPE type);
    // Runs Init; returns 1.
    virtual RETVAL Initialize();

    void SetPredicateControl(G4HDL::EU_PREDICATE_CONTROL_ALIGN1 control);

    // Direct destination: register number, byte sub-register, horizontal stride 1.
    void SetDst(G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
                G4HDL::EU_REGISTER_TYPE type);
    // Indirect destination a0.addrSub + imm bytes (10 bits), horizontal stride 1.
    void SetIndirectDst(G4HDL::EU_REGISTER_FILE file, unsigned int addrSub, int imm,
                        G4HDL::EU_REGISTER_TYPE type);
    // Horizontal stride 0, 1, 2 or 4; other values change nothing.
    void SetDstRegion(unsigned int horizontalStride);
    void SetIndirectDstRegion(unsigned int horizontalStride);

    // Direct source: the default region for the execution size (<2;2,1> for 2 channels, <4;4,1>
    // for 4, <8;8,1> for 8 and more, <0;1,0> for 1), register number, byte sub-register;
    // absolute and negate are kept.
    void SetSrc(unsigned int i, G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
                G4HDL::EU_REGISTER_TYPE type);
    // Indirect source a0.addrSub + imm bytes (10 bits), region <4;4,1>.
    void SetIndirectSrc(unsigned int i, G4HDL::EU_REGISTER_FILE file, unsigned int addrSub, int imm,
                        G4HDL::EU_REGISTER_TYPE type);
    // Each value outside its code table leaves its field unchanged.
    void SetSrcRegion(unsigned int i, unsigned int verticalStride, unsigned int width,
                      unsigned int horizontalStride);
    void SetIndirectSrcRegion(unsigned int i, unsigned int verticalStride, unsigned int width,
                              unsigned int horizontalStride);
    // The VxH form: one address register per row (vertical stride code 15).
    void SetIndirectSrcRegion(unsigned int i, unsigned int width, unsigned int horizontalStride);

protected:
    CGen4EUInstructionEncoder_Align1() = default;

private:
    void SetDefaultSrcRegion(unsigned int i);
};

class CGen4_0EUInstructionEncoder_Align1 : public CGen4EUInstructionEncoder_Align1
{
public:
    CGen4_0EUInstructionEncoder_Align1() = default;
    void SetMessageDstRegisterNumber(unsigned int reg) override;
    // The shared function is part of the message descriptor here: no effect.
    void SetSharedFunctionID(unsigned int id) override;
    void SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE target) override;
};

class CGen5_75EUInstructionEncoder_Align1 : public CGen4EUInstructionEncoder_Align1
{
public:
    CGen5_75EUInstructionEncoder_Align1() = default;
    void SetMessageDstRegisterNumber(unsigned int reg) override;
    // Bits 95:92.
    void SetSharedFunctionID(unsigned int id) override;
    // The data-port read function (4), whatever the target cache.
    void SetSharedFunctionID_DataPortRead(DATA_PORT_TARGET_CACHE target) override;
};
} // namespace GHAL3D
