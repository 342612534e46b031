// CGen4CSComparisonEmission.h: GHAL3D::CGen4CSComparisonEmission, the building of the Align1 EU
// instructions of one channel-serial comparison, shared by its compare converters
// (CGen4CSComparisonInstructionConvert.cpp, where the rules are described) and its discard,
// kill-pixel and alpha-test converters (CGen4CSComparisonInstructionDiscard.cpp).
#pragma once

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSComparisonInstruction.h"

namespace GHAL3D
{
class CGen4CSComparisonEmission
{
public:
    CGen4CSComparisonEmission(const CGen4CSComparisonInstruction& in,
                              CGen4CodeGeneratorContext& context);

    // An Align1 encoder and a stream.
    bool Ready() const;
    // Eight or sixteen channels.
    bool CompareSizeServed() const;
    bool Succeeded() const { return (m_Result & 1) != 0; }
    RETVAL Result() const { return m_Result; }
    // f0.F of flag destination 0.
    unsigned int Flag() const;

    // Init, opcode, the channels (8, or 16 compressed), the instruction's mask control and
    // flag register F.
    CGen4EUInstructionEncoder_Align1& BeginCompare(G4HDL::EU_OPCODE op, unsigned int channels);
    // Init, opcode, SIMD1, uncompressed, NoMask.
    CGen4EUInstructionEncoder_Align1& BeginWord(G4HDL::EU_OPCODE op);
    // Predicated on f0.F, normal or inverse.
    void Predicate(bool inverse);

    void DstNull(G4HDL::EU_REGISTER_TYPE type);
    void DstAccumulator(G4HDL::EU_REGISTER_TYPE type);
    void SrcAccumulator(unsigned int slot, G4HDL::EU_REGISTER_TYPE type);
    // Register source i as a compared value: its component, replicate mark and (unless
    // `modifiers` is false) negate and absolute marks.
    void Src(unsigned int slot, unsigned int i, G4HDL::EU_REGISTER_TYPE type,
             bool modifiers = true);
    // Element `element` of register source i's first register, with the default region or
    // as a scalar.
    void SrcElement(unsigned int slot, unsigned int i, unsigned int element, bool scalar,
                    G4HDL::EU_REGISTER_TYPE type);
    void SrcImmediate(unsigned int slot, unsigned int value, G4HDL::EU_REGISTER_TYPE type);
    // Flag subregister f0.flag as a word.
    void DstFlagWord(unsigned int flag);
    void SrcFlagWord(unsigned int slot, unsigned int flag);
    // Word `word` of LIR register r.
    void DstWord(unsigned int r, unsigned int word);
    void SrcWord(unsigned int slot, unsigned int r, unsigned int word);

    // Appends the image when every append so far succeeded: the result so far.
    RETVAL Emit();

private:
    const CGen4CSComparisonInstruction& m_In;
    CGen4CodeGeneratorContext& m_Context;
    CGen4EUInstructionEncoder_Align1* m_Encoder;
    RETVAL m_Result = 1;
};
} // namespace GHAL3D
