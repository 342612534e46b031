// CGen4PixelShaderDecomposerInputs.cpp: the special pixel inputs (position, front face,
// secondary colour, clip distances) made from the thread payload, and the loads of input and
// output registers into the channel-serial source values, the reverse of StoreRegister.
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderEmit.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
using namespace pixelemit;

namespace
{
// Instruction numbers handed to PSALU. X and Y each have an opcode of their own, so PositionInput
// selects the channel through the opcode rather than an operand.
constexpr unsigned int kPSFX = 4;
constexpr unsigned int kPSFY = 5;
constexpr unsigned int kPSFrontFacing = 19;
} // namespace

// Leaves the requested position channel in D(0, channel) and does not store it to an input
// register, unlike VFaceInput, so the caller must use or store it before D is reused. The register
// number is ignored, since position comes from the payload and fixed symbol-table registers.
RETVAL CGen4PixelShaderDecomposer::PositionInput(CGen4LIRInstructionList* list, unsigned int,
                                                 SHADER_CHANNEL channel)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    // The channel doubles as a register index below, so anything beyond W has to be refused first.
    if (t == nullptr || channel > SHADER_CHANNEL_W)
    {
        return kUnsupported;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();
    // Both values already exist as whole registers, so a copy is enough and this path returns
    // before the y inversion is considered.
    if (channel == SHADER_CHANNEL_Z || channel == SHADER_CHANNEL_W)
    {
        // z is the interpolated depth, w the 1/W value.
        return ForEachPass(passes,
                           [&](unsigned int p)
                           {
                               return Move(list, pf, e, GEN4_COMMONIL_OPCODE_COPYREG, R,
                                           [&](CGen4LIRInstruction& in)
                                           {
                                               for (unsigned int k = 0; k < R; ++k)
                                               {
                                                   in.SetRegDestination(0, k,
                                                                        t->D(0, channel, p, k));
                                                   // The channel is fixed for the whole call, so all R
                                                   // registers of the instruction come from the same
                                                   // source.
                                                   in.SetRegSource(0, k,
                                                                   channel == SHADER_CHANNEL_Z
                                                                       ? t->InterpolatedDepth(p, k)
                                                                       : t->PixelInvW(p, k));
                                               }
                                           });
                           });
    }
    RETVAL result =
        ForEachPass(passes,
                    [&](unsigned int p)
                    {
                        // One payload register per pass feeds all R destination registers; the
                        // instruction itself expands it into a value for each pixel.
                        return PSALU(list, pf, e, channel == SHADER_CHANNEL_X ? kPSFX : kPSFY, R,
                                     [&](CGen4LIRInstruction& in)
                                     {
                                         for (unsigned int k = 0; k < R; ++k)
                                         {
                                             in.SetRegDestination(0, k, t->D(0, channel, p, k));
                                         }
                                         in.SetRegSource(0, 0, t->PayloadR1(p));
                                     });
                    });
    // Four cases end here: a failure, the x channel, no key, and a key without y inversion. With
    // no key, y is therefore returned as the payload gives it.
    if (Failed(result) || channel != SHADER_CHANNEL_Y || m_pKey == nullptr ||
        !m_pKey->NonOrthogonalState.GetYInvertedEnable())
    {
        return result;
    }
    // y := the render-target height (component 0 of the constants) - y.
    result = ForEachPass(passes,
                         [&](unsigned int p)
                         {
                             // The height is one component of a constant register, but the
                             // addition below works lane by lane, so it is first spread over R
                             // registers. S(0, 1) serves as the temporary, and a value a caller
                             // kept there is lost.
                             return Move(list, pf, e, GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, R,
                                         [&](CGen4LIRInstruction& in)
                                         {
                                             for (unsigned int k = 0; k < R; ++k)
                                             {
                                                 in.SetRegDestination(0, k, t->S(0, 1, p, k));
                                             }
                                             in.SetRegSource(0, 0, t->RenderTargetConstants());
                                             // The first argument is the source operand and the
                                             // second the component, so this reads component 0 of
                                             // source 0.
                                             in.SetSourceComponent(0, 0);
                                         });
                         });
    if (Failed(result))
    {
        return result;
    }
    return ForEachPass(passes,
                       [&](unsigned int p)
                       {
                           // D(0, 1) is D(0, channel) here, since only y reaches this point. It is
                           // read and rewritten in the same instruction, which puts the inverted y
                           // where the caller expects the plain one.
                           return CSALU(list, pf, e, GEN4_CSIL_OPCODE_FADD, R,
                                        [&](CGen4CSALUInstruction& in)
                                        {
                                            for (unsigned int k = 0; k < R; ++k)
                                            {
                                                in.SetRegDestination(0, k, t->D(0, 1, p, k));
                                                in.SetRegSource(0, k, t->S(0, 1, p, k));
                                                in.SetRegSource(1, k, t->D(0, 1, p, k));
                                            }
                                            // There is no separate subtraction: negating the
                                            // second source turns the add into height - y. For a
                                            // height of 480 and y = 10.5 the result is 469.5.
                                            // Negating source 0 instead would give y - height.
                                            in.SetSourceNegate(1, true);
                                        });
                       });
}

// Builds the front-face value as a mask in three steps: a flag from the payload, a register filled
// with ones, and a select that clears the lanes whose flag is not set. The result is then stored
// to input `reg`. Each step runs over all passes before the next begins, so the flags of every
// pass are live together and need a separate F(0, p) each.
RETVAL CGen4PixelShaderDecomposer::VFaceInput(CGen4LIRInstructionList* list, unsigned int reg,
                                              SHADER_CHANNEL channel)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr || channel > SHADER_CHANNEL_W)
    {
        return kUnsupported;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();
    RETVAL result = ForEachPass(passes,
                                [&](unsigned int p)
                                {
                                    // This instruction writes only the flag. No general register
                                    // is set, which is why the next two steps are needed to turn
                                    // it into a value.
                                    return PSALU(list, pf, e, kPSFrontFacing, R,
                                                 [&](CGen4LIRInstruction& in)
                                                 {
                                                     in.SetFlagDestination(0, t->F(0, p));
                                                     in.SetRegSource(0, 0, t->PayloadR1(p));
                                                 });
                                });
    if (!Failed(result))
    {
        result =
            ForEachPass(passes,
                        [&](unsigned int p)
                        {
                            // The select below takes one register and one immediate, so the
                            // all-ones value has to be in a register beforehand. Read as a signed
                            // integer it is -1.
                            return CSALU(list, pf, e, GEN4_CSIL_OPCODE_MOV_I, R,
                                         [&](CGen4LIRInstruction& in)
                                         {
                                             for (unsigned int k = 0; k < R; ++k)
                                             {
                                                 in.SetRegDestination(0, k, t->D(0, channel, p, k));
                                             }
                                             in.SetImmSourceValue(0, 0xFFFFFFFFu);
                                         });
                        });
    }
    if (!Failed(result))
    {
        // All bits set where the face is front facing, 0 elsewhere.
        result =
            ForEachPass(passes,
                        [&](unsigned int p)
                        {
                            // Lanes with the flag set keep their ones and the others take the
                            // immediate 0. The register is both source and destination, so the
                            // fill must come first, and F(0, p) must not be rewritten between the
                            // two.
                            return CSALU(list, pf, e, GEN4_CSIL_OPCODE_FSEL_I, R,
                                         [&](CGen4LIRInstruction& in)
                                         {
                                             in.SetFlagSource(0, t->F(0, p));
                                             for (unsigned int k = 0; k < R; ++k)
                                             {
                                                 in.SetRegDestination(0, k, t->D(0, channel, p, k));
                                                 in.SetRegSource(0, k, t->D(0, channel, p, k));
                                             }
                                             in.SetImmSourceValue(0, 0u);
                                         });
                        });
    }
    if (!Failed(result))
    {
        // Moves the mask from D(0, channel) to the same channel of the input register, where
        // LoadRegister can then find it like any ordinary input.
        result = StoreRegister(list, 0, channel, SHADER_REGISTER_FILE_INPUT, reg, channel);
    }
    return result;
}

RETVAL CGen4PixelShaderDecomposer::SecondaryColorInput(CGen4LIRInstructionList* list,
                                                       unsigned int reg, SHADER_CHANNEL channel,
                                                       SHADER_INTERPOLATION_MODE mode)
{
    // Secondary colour has no path of its own. The usage argument is the only thing added, and
    // `mode` is passed on unchanged.
    return InterpolateComponent(list, reg, channel, SHADER_USAGE_SECONDARY_COLOR, mode);
}

// Emits one interpolation instruction per pass and leaves the result in D(0, channel). Two operand
// layouts exist, one for barycentric coordinates and one for pixel deltas, and the opcode and the
// sources have to be chosen together.
RETVAL CGen4PixelShaderDecomposer::InterpolateClipDistance(CGen4LIRInstructionList* list,
                                                           unsigned int reg, SHADER_CHANNEL channel)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr || channel > SHADER_CHANNEL_W || reg >= t->GetMaxClipDistanceInputs())
    {
        // Only the first clip-distance registers have setup data.
        return kUnsupported;
    }
    const unsigned int R = t->GetRegSize();
    // X and Z use the first opcode of a pair, Y and W the second. The channel also goes into the
    // setup register lookup below, so both choices must follow the same channel.
    const unsigned int half = (channel == SHADER_CHANNEL_Y || channel == SHADER_CHANNEL_W) ? 1 : 0;
    const unsigned int setup = t->ClipDistanceInterpolant(reg, channel);
    // A clip distance is perspective: from the perspective barycentric coordinates whenever
    // they are computed (PerspectiveCorrectComponent multiplies the delta form by W).
    const bool barycentric = (BarycentricMode() & 2) != 0;
    return ForEachPass(
        t->GetNumPasses(),
        [&](unsigned int p)
        {
            // Opcodes 10 and 11 are the barycentric pair, 13 and 14 the delta pair. Channel W with
            // barycentrics gives 10 + 1 = 11; channel Z without them gives 13 + 0 = 13.
            return PSALU(list, Platform(), GetExecutionSize(), (barycentric ? 10 : 13) + half, R,
                         [&](CGen4LIRInstruction& in)
                         {
                             for (unsigned int k = 0; k < R; ++k)
                             {
                                 in.SetRegDestination(0, k, t->D(0, channel, p, k));
                             }
                             if (barycentric)
                             {
                                 in.SetRegSource(0, 0, setup);
                                 // Two coordinates per pixel are interleaved in these registers,
                                 // so there are twice as many as result registers: with R = 2, j
                                 // runs from 0 to 3.
                                 for (unsigned int j = 0; j < 2 * R; ++j)
                                 {
                                     in.SetRegSource(1, j, t->InterleavedPerspectiveB0B1(p, j));
                                 }
                             }
                             else
                             {
                                 for (unsigned int k = 0; k < R; ++k)
                                 {
                                     // In the delta form x and y come as separate operands of R
                                     // registers each, rather than one interleaved run.
                                     in.SetRegSource(0, k, t->PixelDeltaX(p, k));
                                     in.SetRegSource(1, k, t->PixelDeltaY(p, k));
                                 }
                                 // The setup register is operand 2 here but operand 0 in the
                                 // barycentric form. Swapping the opcode without moving it would
                                 // make the instruction take deltas for setup data.
                                 in.SetRegSource(2, 0, setup);
                             }
                         });
        });
}

// Copies one channel of an input or output register into S(value, valueChannel). Directly held
// registers need one copy per pass; an indexed output takes three instructions per pass to read it
// from scratch memory. ApplyFog uses this to fetch each colour channel. On failure the
// instructions already emitted stay in the list, so the caller has to act on the result.
RETVAL CGen4PixelShaderDecomposer::LoadRegister(CGen4LIRInstructionList* list,
                                                SHADER_REGISTER_FILE file, unsigned int reg,
                                                SHADER_CHANNEL channel, unsigned int value,
                                                SHADER_CHANNEL valueChannel)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    // Only the input and output files have a place in the symbol table that this method knows how
    // to read. Other files are refused rather than treated as inputs by the `output` test below.
    if (t == nullptr || (file != SHADER_REGISTER_FILE_INPUT && file != SHADER_REGISTER_FILE_OUTPUT))
    {
        return kUnsupported;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();
    const bool output = file == SHADER_REGISTER_FILE_OUTPUT;
    // Inputs always take the plain copy. The index question is asked for outputs only, because
    // `reg` is an output number only in that case.
    if (!output || !IsOutputRegisterIndexed(reg))
    {
        return ForEachPass(
            passes,
            [&](unsigned int p)
            {
                return Move(list, pf, e, GEN4_COMMONIL_OPCODE_COPYREG, R,
                            [&](CGen4LIRInstruction& in)
                            {
                                for (unsigned int k = 0; k < R; ++k)
                                {
                                    in.SetRegDestination(0, k, t->S(value, valueChannel, p, k));
                                    in.SetRegSource(0, k,
                                                    output ? t->Output(reg, channel, p, k)
                                                           : t->Input(reg, channel, p, k));
                                }
                            });
            });
    }
    // An indexed output lives in scratch: per-lane byte offsets, then a scattered read.
    auto destination = [&](CGen4LIRInstruction& in, unsigned int p)
    {
        for (unsigned int k = 0; k < R; ++k)
        {
            in.SetRegDestination(0, k, t->S(value, valueChannel, p, k));
        }
    };
    RETVAL result =
        ForEachPass(passes,
                    [&](unsigned int p)
                    {
                        // Starts with a ramp of lane numbers in the destination registers.
                        return Move(list, pf, e, GEN4_COMMONIL_OPCODE_IRAMP_I, R,
                                    [&](CGen4LIRInstruction& in) { destination(in, p); });
                    });
    if (!Failed(result))
    {
        result = ForEachPass(passes,
                             [&](unsigned int p)
                             {
                                 // Scales lane numbers to byte offsets, each lane holding one
                                 // 4-byte value: lane 3 gets offset 12. Without this step
                                 // neighbouring lanes would read overlapping bytes.
                                 return CSALU(list, pf, e, GEN4_CSIL_OPCODE_MUL_I, R,
                                              [&](CGen4LIRInstruction& in)
                                              {
                                                  destination(in, p);
                                                  for (unsigned int k = 0; k < R; ++k)
                                                  {
                                                      in.SetRegSource(
                                                          0, k, t->S(value, valueChannel, p, k));
                                                  }
                                                  in.SetImmSourceValue(0, 4u);
                                              });
                             });
    }
    if (!Failed(result))
    {
        result = ForEachPass(
            passes,
            [&](unsigned int p)
            {
                // Reads one value per lane at the row given by the immediate plus that lane's
                // offset.
                return Move(list, pf, e, GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG, R,
                            [&](CGen4CommonDataMovementInstruction& in)
                            {
                                // The payload header is a single register of this pass, whereas
                                // the offsets in source 1 take R registers.
                                in.SetRegSource(0, 0, t->PayloadR0(p));
                                for (unsigned int k = 0; k < R; ++k)
                                {
                                    in.SetRegSource(1, k, t->S(value, valueChannel, p, k));
                                }
                                // The row depends on the register, the channel and the pass, so
                                // every pass reads its own part of the scratch area while the lane
                                // offsets are built the same way each time.
                                in.SetImmSourceValue(
                                    0, CGen4ChannelSerialShaderDecomposer::ScratchRow(
                                           *t, t->GetOutputScratchBase(), reg, channel, p));
                                // The write count is read when the load is emitted, so the
                                // instruction records the count as it stands at this point in the
                                // sequence.
                                in.SetNumOutputScratchSpaceWrites(GetNumOutputScratchSpaceWrites());
                                // The loaded values replace the offsets in the same registers, so
                                // the offsets cannot be used again for a second read.
                                destination(in, p);
                            });
            });
    }
    return result;
}
} // namespace GHAL3D
