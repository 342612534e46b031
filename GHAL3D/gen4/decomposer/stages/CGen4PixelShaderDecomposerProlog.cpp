// CGen4PixelShaderDecomposerProlog.cpp: the prolog of a pixel kernel (the payload turned into
// pixel positions, deltas, 1/W, W and barycentric coordinates; every declared input interpolated
// into its input register; the fog coordinate; the starting values of outputs and temporaries;
// the call stack) and the user clip planes that end it.
//
// Interpolation. Each input register has two setup registers of two planes each (channels x
// and y in the first, z and w in the second; x and z in a register's first half). A channel is
// the constant term of its plane, or the plane evaluated at the pixel: from the barycentric
// coordinates when the key's barycentric mode computes the ones of its form (perspective ones
// already multiplied by W), else from the pixel deltas, a perspective channel then multiplied
// by W. Only input registers 0 to 31 and clip-distance registers 0 and 1 have setup data; any
// other one answers 2 rather than reading register 0.
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"

#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderEmit.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonFunctionInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4InitInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
using namespace pixelemit;

namespace
{
constexpr unsigned int kInputsWithSetup = 32;
// The IEEE single-precision bit pattern of 1.0. Immediates are handed to SetImmSourceValue as raw
// 32-bit words, so the float is spelled out as an integer here.
constexpr uint32_t kOne = 0x3F800000u;

// Register numbers a declaration set covers: 0 to its highest, none when empty.
unsigned int DeclaredCount(const CShaderDecl* decl)
{
    // This is the highest number plus one, not how many registers are declared: a set holding only
    // 0 and 5 gives 6. Numbers in between may be holes, so every loop bounded by this count also
    // asks IsDeclared. The highest number is read only once the set is known to be non-empty.
    return decl != nullptr && decl->GetCount() != 0 ? decl->GetMaxNumber() + 1 : 0;
}

// A null set declares nothing, so callers can pass whatever the shader returned without testing it
// first.
bool IsDeclared(const CShaderDecl* decl, unsigned int r)
{
    return decl != nullptr && decl->IsDeclared(r);
}

// Whether every channel the register declares is a texture coordinate.
bool AllTextureCoordinates(const CShaderInputDecl* inputs, unsigned int r)
{
    // The set must not be null; the caller ensures this by asking IsDeclared first. A register
    // with an empty mask passes the loop untouched and answers true.
    const unsigned int mask = inputs->GetMask(r);
    for (unsigned int c = 0; c < 4; ++c)
    {
        if ((mask & (1u << c)) != 0 &&
            inputs->GetUsage(r, static_cast<SHADER_CHANNEL>(c)) != SHADER_USAGE_TEXTURE_COORDINATE)
        {
            return false;
        }
    }
    return true;
}
} // namespace

// A two-bit set: bit 1 stands for linear coordinates and bit 2 for perspective ones, so 3 means
// both are computed. Without a key the answer is 0, and every interpolated channel is then
// evaluated from the pixel deltas.
unsigned int CGen4PixelShaderDecomposer::BarycentricMode() const
{
    return m_pKey != nullptr ? static_cast<unsigned int>(
                                   m_pKey->PreUnitOutput.GetBarycentricInterpolationMode()) &
                                   3u
                             : 0u;
}

// Turns the DEFAULT mode into a concrete one from the state in the key. InterpolateComponent and
// PerspectiveCorrectComponent both resolve through here, so they agree on a channel as long as
// they are given the same usage and mode. Both range-check the answer, including the 0 returned
// when there is no key.
unsigned int CGen4PixelShaderDecomposer::DefaultInterpolationMode(unsigned int usage,
                                                                  unsigned int channel) const
{
    if (m_pKey == nullptr)
    {
        return 0;
    }
    const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
        m_pKey->NonOrthogonalState;
    switch (usage)
    {
    case SHADER_USAGE_TEXTURE_COORDINATE:
        return state.GetDefaultTextureCoordinateInterpolationMode();
    case SHADER_USAGE_COLOR:
        return state.GetDefaultColorInterpolationMode();
    case SHADER_USAGE_SECONDARY_COLOR:
        // The answer depends on the channel here: w follows the fog default while x, y and z
        // follow the color default. One register can therefore mix two modes, which is why the
        // mode is resolved per channel and not per register.
        return channel == SHADER_CHANNEL_W ? state.GetDefaultFogInterpolationMode()
                                           : state.GetDefaultColorInterpolationMode();
    case SHADER_USAGE_FOG:
        return state.GetDefaultFogInterpolationMode();
    default:
        // Any other usage, SHADER_USAGE_FOG_COORDINATE among them, takes the constant term of its
        // plane and is not multiplied by W.
        return SHADER_INTERPOLATION_MODE_CONSTANT;
    }
}

// Each step runs only while the result so far is good, so the first failure ends the emission and
// is returned; what was already added stays in the list. The order follows the data: pixel
// positions feed the deltas, the deltas feed 1/W, its reciprocal feeds the barycentric
// coordinates, and these feed the inputs. The key is not tested here, but the last step requires
// it.
RETVAL CGen4PixelShaderDecomposer::AddProlog(CGen4LIRInstructionList* list)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr || list == nullptr || m_pPixelShader == nullptr)
    {
        return kUnsupported;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    // The number of registers one value takes in one pass. A plain value therefore has R
    // destinations, and an interleaved pair, such as the x and y deltas, has 2 * R.
    const unsigned int R = t->GetRegSize();
    RETVAL result = 1;

    // 1. A depth pair that starts at an odd register is joined into one value.
    if (R == 2)
    {
        // Round 0 handles the interpolated depth and round 1 the destination depth. With a
        // register size of 1 there is no pair to join, hence the test around the loop.
        for (unsigned int which = 0; which < 2 && !Failed(result); ++which)
        {
            result = ForEachPass(passes,
                                 [&](unsigned int p) -> RETVAL
                                 {
                                     const unsigned int r0 = which == 0 ? t->InterpolatedDepth(p, 0)
                                                                        : t->DestinationDepth(p, 0);
                                     const unsigned int r1 = which == 0 ? t->InterpolatedDepth(p, 1)
                                                                        : t->DestinationDepth(p, 1);
                                     // An even first register needs no instruction and counts as
                                     // success: a pair starting at 4 is left alone, while one
                                     // starting at 5 gets a join.
                                     if ((r0 & 1) == 0)
                                     {
                                         return 1;
                                     }
                                     return Emit<CGen4CommonJoinInstruction>(
                                         list,
                                         [&](CGen4CommonJoinInstruction*& out) {
                                             return CGen4CommonJoinInstruction::Create(
                                                 pf, GEN4_COMMONIL_OPCODE_JOINREG, e, 1, 2, out);
                                         },
                                         [&](CGen4CommonJoinInstruction& in)
                                         {
                                             // The join names the same two registers as
                                             // destinations and as sources, so the depth values
                                             // stay where they are and only become one
                                             // two-register value.
                                             in.SetRegDestination(0, 0, r0);
                                             in.SetRegDestination(0, 1, r1);
                                             in.SetRegSource(0, 0, r0);
                                             in.SetRegSource(1, 0, r1);
                                         });
                                 });
        }
    }
    // 2. The second pass's pixel data gets the first pass's header dwords.
    if (!Failed(result) && passes == 2)
    {
        // This must come before steps 3 and 8, which read PayloadR1(1) as the second pass's pixel
        // data. The register is both source and destination: its own contents are kept as an
        // operand and completed from the first pass's register.
        result = PSALU(list, pf, e, 1, 1,
                       [&](CGen4LIRInstruction& in)
                       {
                           in.SetRegDestination(0, 0, t->PayloadR1(1));
                           in.SetRegSource(0, 0, t->PayloadR1(1));
                           in.SetRegSource(1, 0, t->PayloadR1(0));
                       });
    }
    // 3. Pixel x and y as words, in the first register of S(0, x) and S(1, x).
    if (!Failed(result))
    {
        result = ForEachPass(passes,
                             [&](unsigned int p) -> RETVAL
                             {
                                 RETVAL r = 1;
                                 for (unsigned int axis = 0; axis < 2 && !Failed(r); ++axis)
                                 {
                                     // Axis 0 selects operation 2 and axis 1 operation 3. Both
                                     // read the same payload register of the pass and differ only
                                     // in the operation and in the destination, S(0) for x and
                                     // S(1) for y.
                                     r = PSALU(list, pf, e, 2 + axis, 1,
                                               [&](CGen4LIRInstruction& in)
                                               {
                                                   in.SetRegDestination(0, 0, t->S(axis, 0, p, 0));
                                                   in.SetRegSource(0, 0, t->PayloadR1(p));
                                               });
                                 }
                                 return r;
                             });
    }
    // 4. The distances from the primitive's origin, per axis and interleaved.
    if (!Failed(result))
    {
        result = ForEachPass(
            passes,
            [&](unsigned int p) -> RETVAL
            {
                RETVAL r = 1;
                for (unsigned int axis = 0; axis < 2 && !Failed(r); ++axis)
                {
                    // Operation 6 gives the x deltas and 7 the y deltas, each from the words step
                    // 3 left in S(axis). These separate forms serve the plane evaluations numbered
                    // 13 and 14.
                    r = PSALU(list, pf, e, 6 + axis, R,
                              [&](CGen4LIRInstruction& in)
                              {
                                  for (unsigned int k = 0; k < R; ++k)
                                  {
                                      in.SetRegDestination(0, k,
                                                           axis == 0 ? t->PixelDeltaX(p, k)
                                                                     : t->PixelDeltaY(p, k));
                                  }
                                  in.SetRegSource(0, 0, t->S(axis, 0, p, 0));
                                  // Both passes read this operand from PayloadR1(0), not from
                                  // PayloadR1(p), because the origin belongs to the primitive and
                                  // is the same for all of its pixels.
                                  in.SetRegSource(1, 0, t->PayloadR1(0));
                              });
                }
                if (Failed(r))
                {
                    return r;
                }
                // The same deltas again with x and y interleaved, which is the form the operations
                // numbered 10 to 12 take as their second source. Holding both axes doubles the
                // size: with R = 2 the loop fills registers j = 0 to 3.
                return PSALU(list, pf, e, 8, 2 * R,
                             [&](CGen4LIRInstruction& in)
                             {
                                 for (unsigned int j = 0; j < 2 * R; ++j)
                                 {
                                     in.SetRegDestination(0, j, t->PixelDeltaXY(p, j));
                                 }
                                 in.SetRegSource(0, 0, t->S(0, 0, p, 0));
                                 in.SetRegSource(1, 0, t->S(1, 0, p, 0));
                                 in.SetRegSource(2, 0, t->PayloadR1(0));
                             });
            });
    }
    // 5.-7. 1/W, W and the barycentric coordinates.
    if (!Failed(result))
    {
        // The plane evaluation differs between decomposers, so it sits in a method of its own, and
        // CGen4_0PixelShaderDecomposer has another version. Both leave 1/W in PixelInvW, which the
        // reciprocal below reads.
        result = InterpolateInverseW(list);
    }
    if (!Failed(result))
    {
        result = ForEachPass(passes,
                             [&](unsigned int p)
                             {
                                 // W is computed whatever the barycentric mode is.
                                 // ComputeBarycentricB0B1 multiplies by it when the perspective
                                 // bit is set, and PerspectiveCorrectComponent does so when that
                                 // bit is clear.
                                 return CSALU(list, pf, e, GEN4_CSIL_OPCODE_FRCP, R,
                                              [&](CGen4LIRInstruction& in)
                                              {
                                                  for (unsigned int k = 0; k < R; ++k)
                                                  {
                                                      in.SetRegDestination(0, k, t->PixelW(p, k));
                                                      in.SetRegSource(0, k, t->PixelInvW(p, k));
                                                  }
                                              });
                             });
    }
    if (!Failed(result))
    {
        // This has to follow the reciprocal, since the perspective coordinates are multiplied by
        // W, and has to precede the inputs, which are evaluated from the result.
        result = ComputeBarycentricB0B1(list);
    }
    // 8. The second pass's header.
    if (!Failed(result) && passes == 2)
    {
        // Built from the second pass's pixel data and the first pass's header. The discards in
        // UserClipPlanes read PayloadR0(p) for each pass, so this register must be filled before
        // step 15.
        result = PSALU(list, pf, e, 0, 1,
                       [&](CGen4LIRInstruction& in)
                       {
                           in.SetRegDestination(0, 0, t->PayloadR0(1));
                           in.SetRegSource(0, 0, t->PayloadR1(1));
                           in.SetRegSource(1, 0, t->PayloadR0());
                       });
    }
    // 9. The inputs: registers of texture coordinates only first, then the others.
    const CShaderInputDecl* inputs = m_pPixelShader->GetInputRegisterDeclarations();
    const unsigned int inputCount = DeclaredCount(inputs);
    // Two sweeps visit each declared register exactly once. If register 0 is a color, 1 a texture
    // coordinate and 2 mixes both, sweep 0 handles 1 and sweep 1 handles 0 and then 2.
    for (unsigned int sweep = 0; sweep < 2 && !Failed(result); ++sweep)
    {
        for (unsigned int r = 0; r < inputCount && !Failed(result); ++r)
        {
            // The IsDeclared test must stay on the left: it also rejects a null set, which
            // AllTextureCoordinates would dereference.
            if (!IsDeclared(inputs, r) || AllTextureCoordinates(inputs, r) != (sweep == 0))
            {
                continue;
            }
            result = ComputeInterpolatedAttribute(r, inputs, list);
        }
    }
    // 10. The fog coordinate into the fog value.
    if (!Failed(result) && m_pKey != nullptr && m_pKey->NonOrthogonalState.GetFogEnable())
    {
        const SGen4PixelShaderKernelProgramCacheKey::SNonOrthogonalState& state =
            m_pKey->NonOrthogonalState;
        const bool fogCoordinate = static_cast<unsigned int>(state.GetFogFunction()) != 0;
        // With fog function 0 the fog value is always interpolated, using SHADER_USAGE_FOG. With
        // any other function it is interpolated as a fog coordinate, and only when the fog source
        // is 2; otherwise nothing is written to the fog value here.
        const bool run = !fogCoordinate || static_cast<unsigned int>(state.GetFogSource()) == 2;
        if (run)
        {
            const unsigned int usage =
                fogCoordinate ? SHADER_USAGE_FOG_COORDINATE : SHADER_USAGE_FOG;
            const unsigned int reg = m_pKey->PreUnitOutput.GetFogSourceIndex();
            const SHADER_CHANNEL channel =
                static_cast<SHADER_CHANNEL>(m_pKey->PreUnitOutput.GetFogSourceChannel());
            // The mode comes from the declaration only if the register is declared with at least
            // one channel. A fog source the shader does not declare as an input falls back to the
            // fog default, and its setup data is still interpolated by register number.
            const unsigned int mode = IsDeclared(inputs, reg) && inputs->GetMask(reg) != 0
                                          ? inputs->GetInterpolationMode(reg)
                                          : state.GetDefaultFogInterpolationMode();
            // The fog value passes through D(0, channel) as scratch. That is free at this point,
            // because each input has already been stored to its own register and D(0) only gets
            // its starting value in step 11. A source index of 32 or more is refused here and
            // fails the prolog.
            result = InterpolateComponent(list, reg, channel, static_cast<SHADER_USAGE>(usage),
                                          static_cast<SHADER_INTERPOLATION_MODE>(mode));
            if (!Failed(result))
            {
                result =
                    PerspectiveCorrectComponent(list, channel, static_cast<SHADER_USAGE>(usage),
                                                static_cast<SHADER_INTERPOLATION_MODE>(mode));
            }
            if (!Failed(result))
            {
                // The copy has to be made before step 11, which overwrites D(0).
                result = ForEachPass(passes,
                                     [&](unsigned int p)
                                     {
                                         return Move(
                                             list, pf, e, GEN4_COMMONIL_OPCODE_COPYREG, R,
                                             [&](CGen4LIRInstruction& in)
                                             {
                                                 for (unsigned int k = 0; k < R; ++k)
                                                 {
                                                     in.SetRegDestination(0, k, t->Fog(p, k));
                                                     in.SetRegSource(0, k, t->D(0, channel, p, k));
                                                 }
                                             });
                                     });
            }
        }
    }
    // 11. D(0) := (0, 0, 0, 1).
    for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
    {
        // Until here D(0) served as scratch for the inputs and the fog value, so the constants
        // cannot be loaded any earlier. Step 12 copies them into the outputs, and it has to do so
        // before UserClipPlanes writes D(0) again.
        result = ForEachPass(passes,
                             [&](unsigned int p)
                             {
                                 return CSALU(list, pf, e, GEN4_CSIL_OPCODE_MOV_I, R,
                                              [&](CGen4LIRInstruction& in)
                                              {
                                                  for (unsigned int k = 0; k < R; ++k)
                                                  {
                                                      in.SetRegDestination(0, k, t->D(0, c, p, k));
                                                  }
                                                  // The immediate is a raw bit pattern: x, y and z get
                                                  // 0, which is also 0.0, and w gets the bits of 1.0.
                                                  in.SetImmSourceValue(0, c == 3 ? kOne : 0u);
                                              });
                             });
    }
    // 12. Every declared output starts as (0, 0, 0, 1).
    const CShaderOutputDecl* outputs = m_pPixelShader->GetOutputRegisterDeclarations();
    // The count covers holes in the numbering, which the loop skips. A shader without output
    // declarations gives 0 and the loop does not run.
    for (unsigned int r = 0; r < DeclaredCount(outputs) && !Failed(result); ++r)
    {
        if (!IsDeclared(outputs, r))
        {
            continue;
        }
        if (r >= t->GetNumOutputs())
        {
            // The table has no registers for it: they would name the thread header.
            return kUnsupported;
        }
        for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
        {
            result = ForEachPass(passes,
                                 [&](unsigned int p)
                                 {
                                     // All four channels are written, whichever ones the shader
                                     // declares or later writes, so a channel the program leaves
                                     // alone still holds 0, or 1 for w.
                                     return Move(list, pf, e, GEN4_COMMONIL_OPCODE_COPYREG, R,
                                                 [&](CGen4LIRInstruction& in)
                                                 {
                                                     for (unsigned int k = 0; k < R; ++k)
                                                     {
                                                         in.SetRegDestination(
                                                             0, k, t->Output(r, c, p, k));
                                                         in.SetRegSource(0, k, t->D(0, c, p, k));
                                                     }
                                                 });
                                 });
        }
    }
    // 13. Every declared temporary gets its init.
    const CShaderDecl* temporaries = m_pPixelShader->GetTemporaryRegisterDeclarations();
    for (unsigned int r = 0; r < DeclaredCount(temporaries) && !Failed(result); ++r)
    {
        if (!IsDeclared(temporaries, r))
        {
            continue;
        }
        // The same bound as for the outputs: a declared temporary the symbol table has no
        // registers for fails the whole prolog.
        if (r >= t->GetNumTemporaries())
        {
            return kUnsupported;
        }
        for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
        {
            result =
                ForEachPass(passes,
                            [&](unsigned int p)
                            {
                                // Only destinations are set, with no source and no immediate,
                                // unlike the outputs, which get actual values. Each of the four
                                // channels has its own init of R registers per pass.
                                return Emit<CGen4InitInstruction>(
                                    list,
                                    [&](CGen4InitInstruction*& out) {
                                        return CGen4InitInstruction::Create(
                                            pf, GEN4_INITIL_OPCODE_REGISTER, R, out);
                                    },
                                    [&](CGen4InitInstruction& in)
                                    {
                                        for (unsigned int k = 0; k < R; ++k)
                                        {
                                            in.SetRegDestination(0, k, t->Temporary(r, c, p, k));
                                        }
                                    });
                            });
        }
    }
    // 14. The call stack.
    if (!Failed(result) && t->GetIPStackSize() != 0)
    {
        // Emitted once, not once per pass, and only when the symbol table has reserved a stack. A
        // shader that needs none gets no instruction.
        result = Emit<CGen4LIRFunctionInstruction>(
            list,
            [&](CGen4LIRFunctionInstruction*& out)
            {
                return CGen4CommonFunctionInstruction::Create(pf, GEN4_COMMONIL_OPCODE_SETIPSTACK,
                                                              e, 1, 0, out);
            },
            [&](CGen4LIRFunctionInstruction& in)
            {
                // The location is given twice: as a register operand, and as an immediate that
                // carries the register number itself.
                in.SetRegSource(0, 0, t->GetIPStackLocation());
                in.SetImmSourceValue(0, t->GetIPStackLocation());
            });
    }
    // 15. The user clip planes.
    if (!Failed(result))
    {
        // The clip planes come last because they reuse D(0) as scratch and their discards read the
        // second pass's header. By now the outputs hold their copies of D(0), and step 8 has built
        // that header.
        result = UserClipPlanes(list);
    }
    return result;
}

// Evaluates the plane of 1/W at each pixel from the interleaved deltas, so step 4 must have run.
// Operation 11 is the same one InterpolateComponent reaches as 10 + half for channels y and w,
// which means the plane is taken from the second half of the setup register.
RETVAL CGen4PixelShaderDecomposer::InterpolateInverseW(CGen4LIRInstructionList* list)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int R = t->GetRegSize();
    return ForEachPass(t->GetNumPasses(),
                       [&](unsigned int p)
                       {
                           return PSALU(list, Platform(), GetExecutionSize(), 11, R,
                                        [&](CGen4LIRInstruction& in)
                                        {
                                            for (unsigned int k = 0; k < R; ++k)
                                            {
                                                in.SetRegDestination(0, k, t->PixelInvW(p, k));
                                            }
                                            in.SetRegSource(0, 0, t->PositionInterpolant(3));
                                            // The interleaved operand spans 2 * R registers while
                                            // the result spans only R, hence the second loop.
                                            for (unsigned int j = 0; j < 2 * R; ++j)
                                            {
                                                in.SetRegSource(1, j, t->PixelDeltaXY(p, j));
                                            }
                                        });
                       });
}

// Gives the same result as the base version, but from the separate x and y deltas. Operation 14 is
// the 13 + half form with half = 1, so it also reads the second half of the setup register. The
// operand order differs too: here the deltas are sources 0 and 1 and the plane is source 2.
RETVAL CGen4_0PixelShaderDecomposer::InterpolateInverseW(CGen4LIRInstructionList* list)
{
    const CGen4PixelShaderSymbolTable* t = PixelSymbolTable();
    if (t == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int R = t->GetRegSize();
    return ForEachPass(t->GetNumPasses(),
                       [&](unsigned int p)
                       {
                           return PSALU(list, Platform(), GetExecutionSize(), 14, R,
                                        [&](CGen4LIRInstruction& in)
                                        {
                                            for (unsigned int k = 0; k < R; ++k)
                                            {
                                                in.SetRegDestination(0, k, t->PixelInvW(p, k));
                                                in.SetRegSource(0, k, t->PixelDeltaX(p, k));
                                                in.SetRegSource(1, k, t->PixelDeltaY(p, k));
                                            }
                                            in.SetRegSource(2, 0, t->PositionInterpolant(3));
                                        });
                       });
}

// Mode 0 emits nothing, 1 only the linear coordinates, 2 only the perspective ones and 3 both.
// PixelDeltaXY must be ready, and PixelW as well when bit 2 is set. The results are interleaved so
// that InterpolateComponent can pass them in the place where the deltas would otherwise go.
RETVAL CGen4PixelShaderDecomposer::ComputeBarycentricB0B1(CGen4LIRInstructionList* list)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr)
    {
        return kUnsupported;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int passes = t->GetNumPasses();
    const unsigned int R = t->GetRegSize();
    const unsigned int mode = BarycentricMode();
    RETVAL result = 1;
    if ((mode & 2) != 0)
    {
        // The two perspective planes at the pixel, then multiplied by W.
        for (unsigned int half = 0; half < 2 && !Failed(result); ++half)
        {
            result = ForEachPass(
                passes,
                [&](unsigned int p)
                {
                    // Half 0 runs operation 10 into S(2) and half 1 operation 11 into S(3). These
                    // are intermediate values still lacking the factor W, and operation 9 below
                    // consumes them.
                    return PSALU(list, pf, e, 10 + half, R,
                                 [&](CGen4LIRInstruction& in)
                                 {
                                     for (unsigned int k = 0; k < R; ++k)
                                     {
                                         in.SetRegDestination(0, k, t->S(2 + half, 0, p, k));
                                     }
                                     in.SetRegSource(0, 0, t->BarycentricInterpolant(half));
                                     for (unsigned int j = 0; j < 2 * R; ++j)
                                     {
                                         in.SetRegSource(1, j, t->PixelDeltaXY(p, j));
                                     }
                                 });
                });
        }
        if (!Failed(result))
        {
            result =
                ForEachPass(passes,
                            [&](unsigned int p)
                            {
                                // Multiplies both coordinates by W and interleaves them in one
                                // step. Because W is already in the coordinates, every perspective
                                // channel evaluated from them comes out corrected, and
                                // PerspectiveCorrectComponent emits nothing while bit 2 is set.
                                return PSALU(list, pf, e, 9, R,
                                             [&](CGen4LIRInstruction& in)
                                             {
                                                 for (unsigned int j = 0; j < 2 * R; ++j)
                                                 {
                                                     in.SetRegDestination(
                                                         0, j, t->InterleavedPerspectiveB0B1(p, j));
                                                 }
                                                 for (unsigned int k = 0; k < R; ++k)
                                                 {
                                                     in.SetRegSource(0, k, t->S(2, 0, p, k));
                                                     in.SetRegSource(1, k, t->S(3, 0, p, k));
                                                     in.SetRegSource(2, k, t->PixelW(p, k));
                                                 }
                                             });
                            });
        }
    }
    if (!Failed(result) && (mode & 1) != 0)
    {
        result =
            ForEachPass(passes,
                        [&](unsigned int p)
                        {
                            // One instruction evaluates both linear planes from a single setup
                            // register and writes them interleaved, so no intermediate S values
                            // are needed. W plays no part in this form.
                            return PSALU(list, pf, e, 12, R,
                                         [&](CGen4LIRInstruction& in)
                                         {
                                             for (unsigned int j = 0; j < 2 * R; ++j)
                                             {
                                                 in.SetRegDestination(
                                                     0, j, t->InterleavedNonPerspectiveB0B1(p, j));
                                                 in.SetRegSource(1, j, t->PixelDeltaXY(p, j));
                                             }
                                             in.SetRegSource(0, 0, t->BarycentricInterpolant(2));
                                         });
                        });
    }
    return result;
}

// Works in three rounds over the declared channels: evaluate each into D(0, channel), multiply by
// W where needed, then store to the input register. D(0) is shared scratch, so the stores must
// finish before the next register is started. An undeclared register is a success that emits
// nothing.
RETVAL CGen4PixelShaderDecomposer::ComputeInterpolatedAttribute(unsigned int reg,
                                                                const CShaderInputDecl* inputs,
                                                                CGen4LIRInstructionList* list)
{
    if (!IsDeclared(inputs, reg))
    {
        return 1;
    }
    const unsigned int mask = inputs->GetMask(reg);
    const SHADER_INTERPOLATION_MODE mode = inputs->GetInterpolationMode(reg);
    const unsigned int positionIndex =
        m_pKey != nullptr ? m_pKey->PreUnitOutput.GetPositionIndex()
                          : SGen4PixelShaderKernelProgramCacheKey::NO_POSITION_INPUT;
    RETVAL result = 1;
    for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
    {
        if ((mask & (1u << c)) == 0)
        {
            continue;
        }
        const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
        const SHADER_USAGE usage = inputs->GetUsage(reg, channel);
        // A register declared without a usage is treated as the position only if the key names it
        // as the position input. With any other number it goes down to the general interpolation.
        if (usage == SHADER_USAGE_POSITION || (usage == SHADER_USAGE_NONE && reg == positionIndex))
        {
            result = PositionInput(list, reg, channel);
        }
        else if (usage == SHADER_USAGE_SECONDARY_COLOR)
        {
            // The channels of this usage do not share one treatment: the default mode and the W
            // correction both single out w. They are therefore handled apart from ordinary colors.
            result = SecondaryColorInput(list, reg, channel, mode);
        }
        else if (usage == SHADER_USAGE_20)
        {
            result = VFaceInput(list, reg, channel);
        }
        else
        {
            result = InterpolateComponent(list, reg, channel, usage, mode);
        }
    }
    for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
    {
        if ((mask & (1u << c)) != 0)
        {
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            // Called for every declared channel, whichever branch filled it. The callee decides
            // from usage and mode whether to multiply, and it must get the same usage and mode as
            // the evaluation did, or a channel would be corrected for a form it was not evaluated
            // in.
            result =
                PerspectiveCorrectComponent(list, channel, inputs->GetUsage(reg, channel), mode);
        }
    }
    for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
    {
        if ((mask & (1u << c)) != 0)
        {
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            // Channel c of D(0) goes to channel c of the input register. Channels missing from the
            // mask are not stored.
            result = StoreRegister(list, 0, channel, SHADER_REGISTER_FILE_INPUT, reg, channel);
        }
    }
    return result;
}

// Leaves one channel of one input in D(0, channel) by one of three routes: the constant term of
// the plane, the plane at the barycentric coordinates, or the plane at the pixel deltas. A
// perspective channel that took the delta route still lacks its factor W, so the caller must
// follow up with PerspectiveCorrectComponent.
RETVAL CGen4PixelShaderDecomposer::InterpolateComponent(CGen4LIRInstructionList* list,
                                                        unsigned int reg, SHADER_CHANNEL channel,
                                                        SHADER_USAGE usage,
                                                        SHADER_INTERPOLATION_MODE mode)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr || channel > SHADER_CHANNEL_W || reg >= kInputsWithSetup)
    {
        // Beyond register 31 there are no setup registers to interpolate from.
        return kUnsupported;
    }
    unsigned int resolved = mode;
    if (resolved == SHADER_INTERPOLATION_MODE_DEFAULT)
    {
        resolved = DefaultInterpolationMode(usage, channel);
    }
    // Checked after DEFAULT has been resolved, so a bad default is refused in the same way as a
    // bad declared mode.
    if (resolved < SHADER_INTERPOLATION_MODE_CONSTANT || resolved > 6)
    {
        return kUnsupported;
    }
    const PLATFORM pf = Platform();
    const unsigned int e = GetExecutionSize();
    const unsigned int R = t->GetRegSize();
    // Each setup register holds two planes. InputInterpolant picks the register for the channel,
    // and this picks the half: x and z give 0, y and w give 1.
    const unsigned int half = (channel == SHADER_CHANNEL_Y || channel == SHADER_CHANNEL_W) ? 1 : 0;
    const unsigned int setup = t->InputInterpolant(reg, channel);
    const unsigned int barycentric = BarycentricMode();
    return ForEachPass(
        t->GetNumPasses(),
        [&](unsigned int p) -> RETVAL
        {
            if (resolved == SHADER_INTERPOLATION_MODE_CONSTANT)
            {
                return Move(list, pf, e, GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, R,
                            [&](CGen4LIRInstruction& in)
                            {
                                for (unsigned int k = 0; k < R; ++k)
                                {
                                    in.SetRegDestination(0, k, t->D(0, channel, p, k));
                                }
                                in.SetRegSource(0, 0, setup);
                                // The constant term is the last of its plane's four components, so
                                // it is component 3 in the first half (x, z) and 7 in the second
                                // (y, w). It is replicated over all pixels and needs neither
                                // deltas nor W.
                                in.SetSourceComponent(0, half == 0 ? 3 : 7);
                            });
            }
            const bool perspective = resolved <= 4;
            // Each form looks at its own bit. With barycentric mode 1, a perspective channel tests
            // 1 & 2 = 0 and uses the deltas, while a linear one tests 1 & 1 and uses the
            // coordinates. With mode 2 it is the other way round.
            const bool fromBarycentric = (barycentric & (perspective ? 2u : 1u)) != 0;
            if (fromBarycentric)
            {
                return PSALU(list, pf, e, 10 + half, R,
                             [&](CGen4LIRInstruction& in)
                             {
                                 for (unsigned int k = 0; k < R; ++k)
                                 {
                                     in.SetRegDestination(0, k, t->D(0, channel, p, k));
                                 }
                                 in.SetRegSource(0, 0, setup);
                                 for (unsigned int j = 0; j < 2 * R; ++j)
                                 {
                                     in.SetRegSource(1, j,
                                                     perspective
                                                         ? t->InterleavedPerspectiveB0B1(p, j)
                                                         : t->InterleavedNonPerspectiveB0B1(p, j));
                                 }
                             });
            }
            // The delta route takes x and y as separate operands with the plane as source 2. The
            // half again selects the operation, 13 for x and z, 14 for y and w.
            return PSALU(list, pf, e, 13 + half, R,
                         [&](CGen4LIRInstruction& in)
                         {
                             for (unsigned int k = 0; k < R; ++k)
                             {
                                 in.SetRegDestination(0, k, t->D(0, channel, p, k));
                                 in.SetRegSource(0, k, t->PixelDeltaX(p, k));
                                 in.SetRegSource(1, k, t->PixelDeltaY(p, k));
                             }
                             in.SetRegSource(2, 0, setup);
                         });
        });
}

// Multiplies D(0, channel) by W in place, or leaves it alone and reports success. The channel must
// already have been evaluated, and calling this twice on a channel that needs W would apply the
// factor twice.
RETVAL CGen4PixelShaderDecomposer::PerspectiveCorrectComponent(CGen4LIRInstructionList* list,
                                                               SHADER_CHANNEL channel,
                                                               SHADER_USAGE usage,
                                                               SHADER_INTERPOLATION_MODE mode)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr)
    {
        return kUnsupported;
    }
    // With perspective barycentric coordinates the perspective modes come out corrected; with
    // linear ones alone (mode 1) they were interpolated from the deltas and still need W.
    if ((BarycentricMode() & 2) != 0 || usage == SHADER_USAGE_POSITION ||
        usage == SHADER_USAGE_20 ||
        (usage == SHADER_USAGE_SECONDARY_COLOR && channel == SHADER_CHANNEL_W))
    {
        return 1;
    }
    // Resolved by the same rule as in InterpolateComponent, so that a DEFAULT channel is corrected
    // according to the mode it was evaluated with.
    unsigned int resolved = mode;
    if (resolved == SHADER_INTERPOLATION_MODE_DEFAULT)
    {
        resolved = DefaultInterpolationMode(usage, channel);
    }
    if (resolved < SHADER_INTERPOLATION_MODE_CONSTANT || resolved > 6)
    {
        return kUnsupported;
    }
    // Only the two smooth modes take the factor. Constant and linear channels are already final.
    if (resolved != SHADER_INTERPOLATION_MODE_SMOOTH &&
        resolved != SHADER_INTERPOLATION_MODE_SMOOTH_CENTROID)
    {
        return 1;
    }
    const unsigned int R = t->GetRegSize();
    return ForEachPass(t->GetNumPasses(),
                       [&](unsigned int p)
                       {
                           // The plane of a perspective attribute yields the attribute divided by
                           // W, and this undoes the division. An attribute of 6 at a pixel with W
                           // = 2 is interpolated as 3, and 3 * 2 restores 6.
                           return CSALU(list, Platform(), GetExecutionSize(), GEN4_CSIL_OPCODE_FMUL,
                                        R,
                                        [&](CGen4LIRInstruction& in)
                                        {
                                            for (unsigned int k = 0; k < R; ++k)
                                            {
                                                in.SetRegDestination(0, k, t->D(0, channel, p, k));
                                                in.SetRegSource(0, k, t->D(0, channel, p, k));
                                                in.SetRegSource(1, k, t->PixelW(p, k));
                                            }
                                        });
                       });
}

// For each clip distance the key enables, interpolates the distance at the pixel and emits a
// discard. Unlike the other steps it cannot work without a key, because the masks are held there.
RETVAL CGen4PixelShaderDecomposer::UserClipPlanes(CGen4LIRInstructionList* list)
{
    const CGen4PixelShaderSymbolTable* t = m_pPixelSymbolTable;
    if (t == nullptr || m_pKey == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int R = t->GetRegSize();
    RETVAL result = 1;
    for (unsigned int i = 0;
         i < SGen4PixelShaderKernelProgramCacheKey::MAX_CLIP_DISTANCE_REGISTERS && !Failed(result);
         ++i)
    {
        const unsigned int mask = m_pKey->PreUnitOutput.GetClipDistanceMask(i);
        if (mask == 0)
        {
            // An empty mask ends the scan, so clip registers must be used from 0 upwards: if
            // register 0 has no channels, register 1 is not looked at.
            break;
        }
        if (i >= t->GetMaxClipDistanceInputs())
        {
            // No setup data reaches the kernel for this register.
            return kUnsupported;
        }
        // Each set bit is a separate distance with its own test: a mask of 5 handles x and z and
        // emits a discard for each, per pass.
        for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
        {
            if ((mask & (1u << c)) == 0)
            {
                continue;
            }
            const SHADER_CHANNEL channel = static_cast<SHADER_CHANNEL>(c);
            result = InterpolateClipDistance(list, i, channel);
            if (!Failed(result))
            {
                // Clip distances have no declared mode here and are always treated as smooth. They
                // are multiplied by W unless perspective barycentric coordinates have already
                // supplied it.
                result = PerspectiveCorrectComponent(list, channel, SHADER_USAGE_CLIP_DISTANCE,
                                                     SHADER_INTERPOLATION_MODE_SMOOTH);
            }
            if (!Failed(result))
            {
                result = ForEachPass(t->GetNumPasses(),
                                     [&](unsigned int p)
                                     {
                                         // A pixel is dropped when its distance is less than 0, so
                                         // one exactly on the plane is kept: 0.0 stays and -0.25
                                         // goes. The zero immediate serves as the float 0.0.
                                         return Comparison(
                                             list, Platform(), GetExecutionSize(),
                                             GEN4_CSIL_OPCODE_DISCARD_FCMP_I, R,
                                             [&](CGen4CSComparisonInstruction& in)
                                             {
                                                 in.SetFlagDestination(0, t->F(0, p));
                                                 for (unsigned int k = 0; k < R; ++k)
                                                 {
                                                     in.SetRegSource(0, k, t->D(0, channel, p, k));
                                                 }
                                                 // The discard also takes the header of its own pass.
                                                 // For the second pass that is the register step 8 of
                                                 // AddProlog built, so this method cannot be moved
                                                 // ahead of it.
                                                 in.SetRegSource(1, 0, t->PayloadR0(p));
                                                 in.SetImmSourceValue(0, 0u);
                                                 in.SetComparison(SHADER_COMPARISON_LT);
                                             });
                                     });
            }
        }
    }
    return result;
}
} // namespace GHAL3D
