// g575_shadertranslation.cpp: the translation of one host instruction (staging temporary,
// opcode case, closing move, broadcast copies), the opcode table and the helpers the opcode
// cases build their IR with.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadertranslation.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"

using namespace GHAL3D;

namespace
{
// Turns the host instruction held in a G575Translation into IR added to its shader.
// g575TranslateInstruction resets the per-instruction state, takes a staging temporary when the
// destination swizzle calls for one, runs the case that Entry selects, and then performs the
// closing move and the broadcast copies. The cases get their destination from g575ResultRegister
// and add instructions through g575Emit, which records the channels written to the staging and
// broadcast temporaries. The closing steps act on those two masks alone, so a write to either
// temporary that bypasses g575Emit goes unnoticed by them.
constexpr uint32_t kIdentitySwizzle = 0xE4;

// ----- the opcode table -----

bool CaseNoIR(G575Translation&)
{
    // Success with nothing added leaves both written masks at 0, so the closing move and the
    // broadcast copies emit nothing, and a staging temporary, if one was taken, is just released.
    return true;
}

// Failing here makes g575TranslateInstruction return false for an unsupported opcode even when its
// handling was not queried beforehand.
bool CaseUnsupported(G575Translation&)
{
    return false;
}

// One row of the table. The function pointer is never null, because the two kinds without a
// translation have functions of their own; g575TranslateInstruction relies on this and calls it
// untested.
struct OpcodeEntry
{
    G575OpcodeHandling handling;
    G575OpcodeCase translate;
};

constexpr OpcodeEntry Translated(G575OpcodeCase translate)
{
    return {kG575OpcodeTranslated, translate};
}

// Accepts any opcode value: one without a label below reaches the default and gets the entry whose
// case fails.
OpcodeEntry Entry(uint32_t opcode)
{
    constexpr OpcodeEntry kNoIR = {kG575OpcodeNoIR, CaseNoIR};
    constexpr OpcodeEntry kUnsupported = {kG575OpcodeUnsupported, CaseUnsupported};
    switch (opcode)
    {
    // Moves and simple unary opcodes.
    case kG575PPOpMOV:
        return Translated(g575CaseMove);
    case kG575PPOpABS:
    case kG575PPOpFRC:
    case kG575PPOpFLR:
    case kG575PPOpNOT:
    case kG575PPOpSQT:
    case kG575PPOpRSQ:
    case kG575PPOpRCP:
    case kG575PPOpRAD:
    case kG575PPOpDEG:
    case kG575PPOpINVERSESQRT:
        return Translated(g575CaseUnary);
    case kG575PPOpCEI:
        return Translated(g575CaseCeiling);
    case kG575PPOpFWD:
        return Translated(g575CaseDerivativeWidth);
    case kG575PPOpSSG:
        return Translated(g575CaseSign);

    // Arithmetic and matrix opcodes.
    case kG575PPOpANL:
    case kG575PPOpORL:
    case kG575PPOpDP3:
    case kG575PPOpDP4:
    case kG575PPOpDPH:
    case kG575PPOpMIN:
    case kG575PPOpMAX:
    case kG575PPOpXPD:
    case kG575PPOpPOW:
    case kG575PPOpLRP:
    case kG575PPOpMAD:
    case kG575PPOpEXPE:
        return Translated(g575CaseBinary);
    case kG575PPOpDOT:
        return Translated(g575CaseDot);
    case kG575PPOpMOD:
        return Translated(g575CaseModulo);
    case kG575PPOpXRL:
        return Translated(g575CaseAbsoluteDifference);
    case kG575PPOpCLM:
        return Translated(g575CaseClamp);
    case kG575PPOpLOGE:
        return Translated(g575CaseNaturalLogarithm);
    case kG575PPOpADD:
    case kG575PPOpSUB:
        return Translated(g575CaseAddSubtract);
    case kG575PPOpDIV:
        return Translated(g575CaseDivide);
    case kG575PPOpMLC:
        return Translated(g575CaseComponentProduct);
    case kG575PPOpMUL:
        return Translated(g575CaseMultiply);

    // Exponential and logarithm opcodes (with the gamma power rewrite of LG2).
    case kG575PPOpEX2:
        return Translated(g575CaseExponent2);
    case kG575PPOpEXP:
        return Translated(g575CaseExponent);
    case kG575PPOpLG2:
        return Translated(g575CaseLogarithm2);
    case kG575PPOpLOG:
        return Translated(g575CaseLogarithm);
    // Trigonometric opcodes.
    case kG575PPOpSCS:
    case kG575PPOpSIN:
    case kG575PPOpCOS:
        return Translated(g575CaseTrigonometric);
    case kG575PPOpTAN:
        return Translated(g575CaseTangent);
    case kG575PPOpASN:
        return Translated(g575CaseArcSine);
    case kG575PPOpACS:
        return Translated(g575CaseArcCosine);
    case kG575PPOpATN:
        return Translated(g575CaseArcTangent);
    // Vector reduction and lighting opcodes.
    case kG575PPOpLIT:
        return Translated(g575CaseLighting);
    case kG575PPOpANY:
        return Translated(g575CaseAny);
    case kG575PPOpALL:
        return Translated(g575CaseAll);
    case kG575PPOpLEN:
        return Translated(g575CaseLength);
    case kG575PPOpNRM:
        return Translated(g575CaseNormalize);

    // Texture opcodes.
    case kG575PPOpTEX:
    case kG575PPOpTXL:
        return Translated(g575CaseSample);
    case kG575PPOpTXP:
    case kG575PPOpTXPL:
        return Translated(g575CaseSampleProjective);
    case kG575PPOpTXB:
        return Translated(g575CaseSampleBias);
    case kG575PPOpTXPB:
        return Translated(g575CaseSampleProjectiveBias);

    // Flow control, discard, derivatives, address loads and the fixed transform.
    case kG575PPOpRET:
    case kG575PPOpBRK:
    case kG575PPOpCONT:
    case kG575PPOpIF:
    case kG575PPOpELSE:
    case kG575PPOpENDIF:
    case kG575PPOpWHILE:
    case kG575PPOpENDWHILE:
        return Translated(g575CaseFlowControl);
    case kG575PPOpCAL:
        return Translated(g575CaseCall);
    case kG575PPOpREP:
        return Translated(g575CaseRepeat);
    case kG575PPOpENDREP:
        return Translated(g575CaseEndRepeat);
    case kG575PPOpKIL:
        return Translated(g575CaseDiscard);
    case kG575PPOpDDX:
    case kG575PPOpDDY:
        return Translated(g575CaseDerivative);
    case kG575PPOpARL:
        return Translated(g575CaseAddressLoad);
    case kG575PPOpFTR:
        return Translated(g575CaseFixedTransform);

    // Comparison, selection and built-in functions.
    case kG575PPOpSGE:
    case kG575PPOpSGT:
    case kG575PPOpSLE:
    case kG575PPOpSLT:
    case kG575PPOpCMP:
        return Translated(g575CaseSetOnCompare);
    case kG575PPOpSEQ:
    case kG575PPOpSNE:
        return Translated(g575CaseEquality);
    case kG575PPOpSEL:
        return Translated(g575CaseSelect);
    case kG575PPOpDSL:
        return Translated(g575CaseDepositSelect);
    case kG575PPOpMTC:
        return Translated(g575CaseConvert);
    case kG575PPOpSWZ:
        return Translated(g575CaseExtendedSwizzle);
    case kG575PPOpDST:
        return Translated(g575CaseDistanceVector);
    case kG575PPOpRFL:
        return Translated(g575CaseReflect);
    case kG575PPOpFFW:
        return Translated(g575CaseFaceForward);
    case kG575PPOpDISTANCE:
        return Translated(g575CaseDistance);
    case kG575PPOpSMS:
        return Translated(g575CaseSmoothStep);
    case kG575PPOpRFR:
        return Translated(g575CaseRefract);

    // Ignored: no IR, only the closing steps.
    case kG575PPOpTXD:
    case kG575PPOpTXPD:
    case kG575PPOpTARGBRA:
    case kG575PPOpTARGCONT:
    case kG575PPOpTARGBRK:
    case kG575PPOpTRANSPOSE:
    case kG575PPOpOUTERPRODUCT:
    case kG575PPOpTARGCAL:
        return kNoIR;

    default:
        return kUnsupported;
    }
}

// Whether the instruction's case writes through a staging temporary when its destination
// swizzle is not the identity. Moves, additions, subtractions and divisions fold the swizzle
// into their sources, as do the matrix forms that write host registers directly; flow control
// has no result.
bool TakesStaging(const G575PPInstruction& instruction)
{
    switch (instruction.Opcode().Opcode())
    {
    case kG575PPOpMOV:
    case kG575PPOpADD:
    case kG575PPOpSUB:
    case kG575PPOpDIV:
    case kG575PPOpMLC:
    case kG575PPOpCAL:
    case kG575PPOpRET:
    case kG575PPOpKIL:
    case kG575PPOpBRK:
    case kG575PPOpIF:
    case kG575PPOpREP:
    case kG575PPOpELSE:
    case kG575PPOpENDIF:
    case kG575PPOpENDREP:
    case kG575PPOpCONT:
    case kG575PPOpWHILE:
    case kG575PPOpENDWHILE:
        return false;
    // MUL depends on the instruction: it needs no staging when g575MultiplyWritesResult reports
    // that the multiply writes the host registers itself.
    case kG575PPOpMUL:
        return g575MultiplyWritesResult(instruction);
    // Staging is the default, so a new case that applies the destination swizzle itself has to be
    // listed above. Otherwise a case writing through g575ResultRegister would have the swizzle
    // applied a second time by the closing move.
    default:
        return true;
    }
}

// The closing move: the host destination receives, through the destination swizzle, the
// channels of the staging temporary that the case wrote; nothing when it wrote none.
bool CloseStaging(G575Translation& t, uint32_t staging)
{
    if (t.stagingWritten == 0)
    {
        return true;
    }
    shdrDestinationRegister destination;
    if (!initDestinationRegister(destination, t.instruction, t.info, 0, 0, 0))
    {
        return false;
    }
    // Destination channel c reads the staging channel selected by bits 2c and 2c+1 of the swizzle.
    const uint32_t swizzle = t.instruction.Destination().Swizzle();
    uint32_t mask = destination.token.GetWriteMask().m_value & 0xFu;
    for (uint32_t c = 0; c < 4; ++c)
    {
        // A channel whose selected staging channel was not written is dropped, since the move
        // would copy leftover register contents. With swizzle 0xE1 (x and y exchanged), a full
        // write mask and only staging x written, c = 0 selects y and is dropped, c = 1 selects x
        // and stays, and z and w are dropped: the mask becomes 2.
        if (((t.stagingWritten >> ((swizzle >> (2 * c)) & 3u)) & 1u) == 0)
        {
            mask &= ~(1u << c);
        }
    }
    // The case may have written only channels that the destination does not select or that its
    // write mask excludes.
    if (mask == 0)
    {
        return true;
    }
    destination.token.SetWriteMask(SShaderWriteMask(mask));
    shdrSourceRegister source;
    // The destination swizzle becomes the source swizzle of the move, which matches the
    // channel-by-channel test above.
    initSourceRegisterUsingTemporary(source, staging, swizzle, kG575OperandSwizzle);
    return g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &destination, {&source});
}

// A fragment colour written to the broadcast temporary goes to every enabled draw buffer:
// output registers from the destination's output-map value on, one per enabled buffer.
bool CopyBroadcast(G575Translation& t)
{
    const GLDPipelineProgramRec& program = *t.info->program;
    const G575PPDestinationWord destination = t.instruction.Destination();
    // The copies are made only after an instruction that wrote the broadcast temporary. The index
    // is checked against outputCount before outputMap is read with it.
    if (!t.broadcasting || t.broadcastWritten == 0 || destination.File() != kG575PPFileOutput ||
        program.outputMap == nullptr || destination.Index() >= program.outputCount)
    {
        return true;
    }
    // Key bits 32-39 hold one enable bit per draw buffer.
    const uint32_t buffers = static_cast<uint32_t>(t.info->key >> 32) & 0xFFu;
    uint32_t reg = program.outputMap[destination.Index()];
    // The whole temporary is copied each time; broadcastWritten decides only whether to copy, not
    // which channels.
    shdrSourceRegister source;
    initSourceRegisterUsingTemporary(source, program.broadcastTemporary, 0, 0);
    for (uint32_t k = 0; k < 8; ++k)
    {
        // A disabled buffer uses up no register. With buffers 0x05 and a map value of 0, buffer 0
        // is written to register 0 and buffer 2 to register 1.
        if (((buffers >> k) & 1u) == 0)
        {
            continue;
        }
        shdrDestinationRegister out;
        // Registers 1 and 0 may be redirected to temporaries, in which case the copy must go there
        // instead of to the output file. A negative redirect means there is none.
        if (reg == 1 && program.pointSizeRedirect >= 0)
        {
            g575TemporaryDestination(out, static_cast<uint32_t>(program.pointSizeRedirect), false);
        }
        else if (reg == 0 && program.colorRedirect >= 0)
        {
            g575TemporaryDestination(out, static_cast<uint32_t>(program.colorRedirect), false);
        }
        else
        {
            // The record is built as a temporary destination with the output's number, and then
            // only its register file is changed.
            g575TemporaryDestination(out, reg, false);
            out.token.SetFile(SHADER_REGISTER_FILE_OUTPUT);
        }
        if (!g575Emit(t, g575Opcode(SHADER_OPCODE_MOV), &out, {&source}))
        {
            return false;
        }
        ++reg;
    }
    return true;
}
} // namespace

G575OpcodeHandling g575OpcodeHandling(uint32_t opcode)
{
    return Entry(opcode).handling;
}

G575OpcodeCase g575OpcodeCase(uint32_t opcode)
{
    return Entry(opcode).translate;
}

bool g575TranslateInstruction(G575Translation& t)
{
    // These fields describe a single instruction. A stagingWritten left from the previous one
    // would make CloseStaging move channels that this instruction never wrote.
    t.staging = kG575NoTemporary;
    t.stagingWritten = 0;
    t.broadcastWritten = 0;
    t.consumed = 0;
    // The identity 0xE4 holds the selectors 0, 1, 2, 3 from the low bits up, so nothing needs
    // rearranging and the case can write the host destination directly. The allocation is tested
    // last so that a temporary is taken only when both other conditions hold.
    if (t.instruction.Destination().Swizzle() != kIdentitySwizzle && TakesStaging(t.instruction) &&
        !g575Scratch(t, t.staging))
    {
        t.staging = kG575NoTemporary;
        return false;
    }
    if (!g575OpcodeCase(t.instruction.Opcode().Opcode())(t))
    {
        return false;
    }
    if (t.staging != kG575NoTemporary)
    {
        const uint32_t staging = t.staging;
        // Cleared before the closing move so that g575Emit no longer counts writes as staging
        // writes and no released register number stays behind in t.
        t.staging = kG575NoTemporary;
        const bool closed = CloseStaging(t, staging);
        // Released before the result is tested, so a failed closing move gives the temporary back
        // as well.
        g575Release(t, staging);
        if (!closed)
        {
            return false;
        }
    }
    // This has to follow the closing move, which may itself be the instruction that writes the
    // broadcast temporary and sets broadcastWritten.
    return CopyBroadcast(t);
}

// ----- helpers -----

SShaderOpcodeToken g575Opcode(SHADER_OPCODE opcode, SHADER_COMPARISON comparison)
{
    SShaderOpcodeToken token = g_cInitShaderOpcodeToken;
    token.SetOpcode(opcode);
    // Without a comparison the token keeps the comparison field of the initial token.
    if (comparison != SHADER_COMPARISON_NONE)
    {
        token.SetComparison(comparison);
    }
    return token;
}

// Builds the instruction in t.ir with the initializer for its source count, adds it to the shader
// and then updates the written masks. The list holds pointers, so the operand records must outlive
// the call.
bool g575Emit(G575Translation& t, SShaderOpcodeToken opcode,
              const shdrDestinationRegister* destination,
              std::initializer_list<const shdrSourceRegister*> sources)
{
    const shdrSourceRegister* const* s = sources.begin();
    bool built = false;
    switch (sources.size())
    {
    case 0:
        t.ir.Init();
        t.ir.SetHeader(opcode);
        // An instruction without sources consists of its header only, so a destination passed with
        // it is refused.
        built = destination == nullptr;
        break;
    case 1:
        built = initInstruction1(t.ir, opcode, destination, *s[0]);
        break;
    case 2:
        built = initInstruction2(t.ir, opcode, destination, *s[0], *s[1]);
        break;
    case 3:
        built = initInstruction3(t.ir, opcode, destination, *s[0], *s[1], *s[2]);
        break;
    case 4:
        built = initInstruction4(t.ir, opcode, destination, *s[0], *s[1], *s[2], *s[3]);
        break;
    case 5:
        built = initInstruction5(t.ir, opcode, destination, *s[0], *s[1], *s[2], *s[3], *s[4]);
        break;
    // More than five sources leave built false, and the call fails without adding anything.
    default:
        break;
    }
    if (!built || (t.shader->AddInstruction(t.ir) & 1u) == 0)
    {
        return false;
    }
    // Only direct writes to temporaries by opcodes that have a destination are tracked, and only
    // once the instruction has been added. A host output or an indirectly addressed register
    // leaves the masks alone.
    if (destination != nullptr && opcode.GetDestinationRegisterCount() > 0 &&
        destination->kind == kG575OperandDirect &&
        destination->token.GetFile() == SHADER_REGISTER_FILE_TEMP)
    {
        const uint32_t number = destination->token.GetNumber();
        const uint32_t mask = destination->token.GetWriteMask().m_value & 0xFu;
        if (number == t.staging)
        {
            // Masks accumulate over the instructions of a case: writing x (1) and then yzw (0xE)
            // gives 0xF.
            t.stagingWritten |= mask;
        }
        // Tested separately from the staging check, and the program's broadcast temporary counts
        // only while broadcasting is on.
        if (t.broadcasting && number == t.info->program->broadcastTemporary)
        {
            t.broadcastWritten |= mask;
        }
    }
    return true;
}

bool g575ResultRegister(G575Translation& t, shdrDestinationRegister& record, bool saturate)
{
    // With staging, neither the host write mask nor the destination swizzle is applied here;
    // CloseStaging applies both. The saturate flag must go on this write, because the closing move
    // is built without one.
    if (t.staging != kG575NoTemporary)
    {
        g575TemporaryDestination(record, t.staging, saturate);
        return true;
    }
    return initDestinationRegister(record, t.instruction, t.info, 0, 0,
                                   saturate ? uint32_t(kG575OperandSaturate) : 0u);
}

bool g575HostSourceWord(G575Translation& t, uint32_t n, G575PPSourceWord& word)
{
    const G575PPResult result = t.instruction.Source(n, word);
    // On failure the reader's text for the result is printed and the caller must not use the word.
    if (result != kG575PPOK)
    {
        G575_SHADER_DIAGNOSTIC(g575PPResultText(result));
        return false;
    }
    return true;
}

void g575Immediate(shdrSourceRegister& record, uint32_t bits)
{
    // All four values are filled first, then the component count is lowered from 4 to 1.
    // ReplicateW in the texture code depends on that count to choose between values[3] and
    // values[0].
    g575Immediate(record, bits, bits, bits, bits);
    record.token.SetNumber(1);
}

void g575Immediate(shdrSourceRegister& record, uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    // The record is reset completely, so one that held another operand before carries nothing
    // over. The values are raw bits; a float has to pass through g575FloatBits first.
    record = shdrSourceRegister();
    record.kind = kG575OperandImmediate;
    record.token = g_cInitShaderSourceRegisterToken;
    record.indirect = g_cInitShaderSourceRegisterToken;
    record.token.SetFile(SHADER_REGISTER_FILE_IMMEDIATE);
    record.token.SetNumber(4);
    record.values[0] = x;
    record.values[1] = y;
    record.values[2] = z;
    record.values[3] = w;
}

uint32_t g575FloatBits(float value)
{
    uint32_t bits;
    // Copies the representation instead of converting the number: 1.0f gives 0x3F800000, where a
    // cast would give 1.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool g575Scratch(G575Translation& t, uint32_t& temporary, uint8_t n)
{
    const uint16_t first = allocTemporaryRegister(t.shader, t.info, n);
    // Stored on failure too, so the caller's variable then holds kG575NoTemporary and names no
    // register.
    temporary = first;
    return first != kG575NoTemporary;
}

void g575Release(G575Translation& t, uint32_t temporary)
{
    // This adds no IR: instructions already emitted still refer to the register, but a later
    // g575Scratch may hand it out again, so its last read must be emitted before the next
    // allocation.
    releaseTemporaryRegister(t.info, temporary);
}
