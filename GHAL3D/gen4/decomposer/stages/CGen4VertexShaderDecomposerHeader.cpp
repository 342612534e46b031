// CGen4VertexShaderDecomposerHeader.cpp: the URB entry header of a vertex: the position in
// normalised device coordinates in one of three forms (or unchanged in screen space), the
// point width, one flag bit per clip or cull distance component, and on family 7 the 4D
// position.
#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderEmit.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace GHAL3D
{
using namespace vertexemit;

namespace
{
// No position or point-size register found.
constexpr unsigned int kNone = 0xFFFFFFFFu;
// Header dword 3 has 32 bits; distance components past them have no bit.
constexpr unsigned int kDistanceBits = 32;

// Clip and cull distances are treated alike here: both draw on one run of header bits, so the
// header does not tell which kind a set bit came from.
bool IsDistanceUsage(SHADER_USAGE usage)
{
    return usage == SHADER_USAGE_CLIP_DISTANCE || usage == SHADER_USAGE_CULL_DISTANCE;
}
} // namespace

// Picks the position and point-size outputs from the shader's declarations, then emits the header
// in a fixed order: both registers cleared, the point width, the distance bits, the position. The
// steps after the clears OR their parts into header dword 3 or write chosen channels, so a clear
// emitted later would wipe them. Each step loads what it needs into S(0, 0) again, overwriting the
// last one's value. AddEpilog therefore stages the outputs, the first of which also uses S(0, 0),
// after this returns.
RETVAL CGen4VertexShaderDecomposer::CreateVertexHeader(CGen4LIRInstructionList* list)
{
    if (list == nullptr || m_pVertexSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    // 1. The position register (usage position in all four channels of a full mask) and the
    // point-size channel; a later register replaces an earlier one.
    unsigned int position = kNone;
    unsigned int pointSize = kNone;
    unsigned int pointSizeChannel = 0;
    const CShaderOutputDecl* outputs =
        m_pVertexShader != nullptr ? m_pVertexShader->GetOutputRegisterDeclarations() : nullptr;
    if (outputs != nullptr && outputs->GetCount() != 0)
    {
        // GetMaxNumber is the highest register number, not a count, so the bound is inclusive and
        // the numbers in between may be undeclared.
        for (unsigned int i = 0; i <= outputs->GetMaxNumber(); ++i)
        {
            if (!outputs->IsDeclared(i))
            {
                continue;
            }
            const unsigned int mask = outputs->GetMask(i);
            // A position counts when the mask is 0xF and all four usages are position. A register
            // declared with mask 0x7 leaves `position` at kNone, and the header's position
            // register then keeps its zeros.
            bool all = mask == 0xF;
            for (unsigned int c = 0; c < 4; ++c)
            {
                const SHADER_USAGE usage = outputs->GetUsage(i, static_cast<SHADER_CHANNEL>(c));
                all = all && usage == SHADER_USAGE_POSITION;
                // Point size needs one written channel. With usage point size in z of register 2
                // and mask 0x4, pointSize becomes 2 and pointSizeChannel 2. If several channels
                // qualify, the last one scanned wins.
                if (((mask >> c) & 1) != 0 && usage == SHADER_USAGE_POINT_SIZE)
                {
                    pointSize = i;
                    pointSizeChannel = c;
                }
            }
            if (all)
            {
                position = i;
            }
        }
    }
    // 2. The header starts at 0.
    auto clear = [&](unsigned int reg)
    {
        // No write mask is set, so the immediate 0 goes to the whole register. Dword 3 must start
        // at 0 because the point width, the distance bits and the negative-w bit are ORed into it,
        // and form C relies on the zeros that its predicated writes leave in place.
        return EmitALU(list, GEN4_CPIL_OPCODE_MOV_I, false,
                       [&](CGen4CPALUInstruction& in)
                       {
                           in.SetRegDestination(0, 0, reg);
                           in.SetImmSourceValue(0, 0);
                       });
    };
    RETVAL result = clear(t.VUEHeaderH());
    if (!Failed(result))
    {
        result = clear(t.VUEHeaderL());
    }
    // 3. The point width.
    if (!Failed(result) && pointSize != kNone)
    {
        result = PointSizeVertexHeader(list, SHADER_REGISTER_FILE_OUTPUT, pointSize,
                                       static_cast<SHADER_CHANNEL>(pointSizeChannel));
    }
    // 4. The distance bits.
    if (!Failed(result) && m_pVertexShader->DeclaresOutputClipCullDistance())
    {
        result = ClipCullDistanceVertexHeader(list);
    }
    // 5. The position, its depth first replaced when the key asks.
    if (!Failed(result) && position != kNone)
    {
        // DefaultDepth changes z in the output register itself, so it has to come before
        // PositionVertexHeader loads that register into S(0, 0). In the other order the header
        // would carry the shader's own depth.
        if (m_pKey != nullptr && m_pKey->NonOrthogonalState.GetDefaultDepthOverrideEnable())
        {
            result = DefaultDepth(list, SHADER_REGISTER_FILE_OUTPUT, position);
        }
        if (!Failed(result))
        {
            result = PositionVertexHeader(list, SHADER_REGISTER_FILE_OUTPUT, position);
        }
    }
    return result;
}

// The clear covers a shader without a full position output: the base class then never reaches
// PositionVertexHeader, the one step that copies a position into the 4D register, yet
// Copy4DNDCSpacePosition still places that register in the first URB write. When there is a
// position, the copy made later replaces the zeros.
RETVAL CGen5_75VertexShaderDecomposer::CreateVertexHeader(CGen4LIRInstructionList* list)
{
    const RETVAL result = SetVUEHeader4DNDCSpacePosition(list, true);
    return Failed(result) ? result : CGen4VertexShaderDecomposer::CreateVertexHeader(list);
}

// Returning 1 lets PositionVertexHeader call this for every family and carry on as after a
// successful emit.
RETVAL CGen4VertexShaderDecomposer::SetVUEHeader4DNDCSpacePosition(CGen4LIRInstructionList*, bool)
{
    return 1;
}

RETVAL CGen5_75VertexShaderDecomposer::SetVUEHeader4DNDCSpacePosition(CGen4LIRInstructionList* list,
                                                                      bool initialise)
{
    if (list == nullptr || VertexSymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *VertexSymbolTable();
    if (!initialise)
    {
        // S(0, 0) must already hold the position. PositionVertexHeader makes this call straight
        // after its load and before any instruction changes S(0, 0), so the 4D register gets the
        // undivided x, y, z, w.
        return Copy(list, t.VUEHeader4DNDCSpacePosition(), t.S(0, 0));
    }
    return EmitALU(list, GEN4_CPIL_OPCODE_MOV_I, false,
                   [&](CGen4CPALUInstruction& in)
                   {
                       in.SetRegDestination(0, 0, t.VUEHeader4DNDCSpacePosition());
                       in.SetImmSourceValue(0, 0);
                   });
}

// Loads the position into S(0, 0) and writes x/w, y/w, z/w and 1/w to the high header register.
// For (2, 4, 6, 2) each form gives (1, 2, 3, 0.5). They differ for negative w, as in (2, 4, 6,
// -2): the plain form gives (-1, -2, -3, -0.5), form B gives (0, 0, 0, -0.5), and form C leaves
// all four at 0 and sets kNegativeWBit in the low register. The predicates work per vertex, so the
// two vertices of a thread may take different paths.
RETVAL CGen4VertexShaderDecomposer::PositionVertexHeader(CGen4LIRInstructionList* list,
                                                         SHADER_REGISTER_FILE file,
                                                         unsigned int reg)
{
    RETVAL result = LoadRegister(list, file, reg, 0);
    if (!Failed(result))
    {
        result = SetVUEHeader4DNDCSpacePosition(list, false);
    }
    if (Failed(result))
    {
        return result;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    const unsigned int s0 = t.S(0, 0);
    const unsigned int high = t.VUEHeaderH();
    // Screen-space positions are copied whole, w included, with no division. This returns before
    // the forms are chosen, so no negative-w bit is set on this path.
    if (m_pKey != nullptr && m_pKey->NonOrthogonalState.GetVertexPositionScreenSpaceEnable())
    {
        return EmitALU(list, GEN4_CPIL_OPCODE_FMOV, false,
                       [&](CGen4CPALUInstruction& in)
                       {
                           in.SetRegDestination(0, 0, high);
                           in.SetRegSource(0, 0, s0);
                       });
    }
    const bool formC = WaBit(kPositionFormWaByte, kPositionFormCWaMask);
    // Form C takes precedence when the table sets both bits, so at most one of formB and formC is
    // true. With neither, the multiply below runs unpredicated.
    const bool formB = !formC && WaBit(kPositionFormWaByte, kPositionFormBWaMask);
    // Independent of the form: the extra addition can accompany any of the three.
    const bool addZero = WaBit(kPositionAddZeroWaByte, kPositionAddZeroWaMask);
    // Where the reciprocal of w goes: the header's w, or D(0, 0) in form C.
    const unsigned int reciprocal = formC ? t.D(0, 0) : high;
    // The w swizzle makes each written channel follow the sign of w. Without it, x, y and z would
    // each be tested against their own sign. `inverse` selects the vertices whose w is not below
    // 0. An instruction that uses this must also be created as predicated.
    auto predicate = [&](CGen4CPALUInstruction& in, bool inverse)
    {
        in.SetFlagSource(0, t.F(0));
        in.SetFlagSourceSwizzle(0, SShaderSwizzle(kSwizzleW));
        in.SetPredicateInverse(inverse);
    };
    // RCP: 1/w.
    result = EmitALU(list, GEN4_CPIL_OPCODE_FRCP, false,
                     [&](CGen4CPALUInstruction& in)
                     {
                         in.SetRegDestination(0, 0, reciprocal);
                         in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskW));
                         in.SetRegSource(0, 0, s0);
                     });
    // CMPI: F(0) where the position's channel is below 0.
    if (!Failed(result) && (formB || formC))
    {
        // This reads S(0, 0) before the addition below rewrites it, and the flags stay in F(0) for
        // all the predicated instructions that follow, so nothing between may write F(0). A w of 0
        // or -0.0 is not below 0 and takes the dividing path.
        result = EmitCompare(list, GEN4_CPIL_OPCODE_FCMP_I,
                             [&](CGen4CPComparisonInstruction& in)
                             {
                                 in.SetComparison(SHADER_COMPARISON_LT);
                                 in.SetFlagDestination(0, t.F(0));
                                 in.SetRegSource(0, 0, s0);
                                 in.SetImmSourceValue(0, 0);
                             });
    }
    // ADDI 0.0 under its workaround.
    if (!Failed(result) && addZero)
    {
        // Adding +0.0 turns -0.0 into +0.0 and leaves other numbers as they are. It works in place
        // on S(0, 0) after the reciprocal and the comparison have read it, so of the header's
        // instructions just the multiply sees the result.
        result = EmitALU(list, GEN4_CPIL_OPCODE_FADD_I, false,
                         [&](CGen4CPALUInstruction& in)
                         {
                             in.SetRegDestination(0, 0, s0);
                             in.SetRegSource(0, 0, s0);
                             in.SetImmSourceValue(0, 0);
                         });
    }
    if (!Failed(result) && formB)
    {
        // x, y, z stay 0 where w is negative.
        result = EmitALU(list, GEN4_CPIL_OPCODE_MOV_I, true,
                         [&](CGen4CPALUInstruction& in)
                         {
                             in.SetRegDestination(0, 0, high);
                             in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskXYZ));
                             in.SetImmSourceValue(0, 0);
                             predicate(in, false);
                         });
    }
    if (!Failed(result) && formC)
    {
        // The negative-w bit in header dword 3.
        result = EmitALU(list, GEN4_CPIL_OPCODE_OR_I, true,
                         [&](CGen4CPALUInstruction& in)
                         {
                             in.SetRegDestination(0, 0, t.VUEHeaderL());
                             in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskW));
                             in.SetRegSource(0, 0, t.VUEHeaderL());
                             in.SetImmSourceValue(0, kNegativeWBit);
                             predicate(in, false);
                         });
    }
    // MULF: x/w, y/w, z/w (where w is not negative in forms B and C).
    if (!Failed(result))
    {
        // The predicated flag given at creation and the flag operands set inside must agree, hence
        // the same condition in both places. The second source repeats 1/w across the channels, so
        // x, y and z are scaled by one factor. Where w is negative the multiply is skipped and x,
        // y and z keep their zeros.
        result = EmitALU(list, GEN4_CPIL_OPCODE_FMUL, formB || formC,
                         [&](CGen4CPALUInstruction& in)
                         {
                             in.SetRegDestination(0, 0, high);
                             in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskXYZ));
                             in.SetRegSource(0, 0, s0);
                             in.SetRegSource(1, 0, reciprocal);
                             in.SetRegSourceSwizzle(1, SShaderSwizzle(kSwizzleW));
                             if (formB || formC)
                             {
                                 predicate(in, true);
                             }
                         });
    }
    // MOVF: 1/w into the header where w is not negative (form C).
    if (!Failed(result) && formC)
    {
        // Form C held 1/w back in D(0, 0) so that this copy could be predicated. For negative w
        // the header's w keeps the 0 it was cleared to, whereas the other forms write the
        // reciprocal there directly.
        result = EmitALU(list, GEN4_CPIL_OPCODE_FMOV, true,
                         [&](CGen4CPALUInstruction& in)
                         {
                             in.SetRegDestination(0, 0, high);
                             in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskW));
                             in.SetRegSource(0, 0, reciprocal);
                             predicate(in, true);
                         });
    }
    return result;
}

// Takes the size through S(0, 0), clamps it if the limits are available, converts it to fixed
// point in D(0, 0) and ORs it into dword 3. It serves two callers: CreateVertexHeader, which has
// cleared the header, and DecomposeNull, where the delivered header is kept and the width is
// merged into what dword 3 already holds.
RETVAL CGen4VertexShaderDecomposer::PointSizeVertexHeader(CGen4LIRInstructionList* list,
                                                          SHADER_REGISTER_FILE file,
                                                          unsigned int reg, SHADER_CHANNEL c)
{
    RETVAL result = LoadRegister(list, file, reg, 0);
    if (Failed(result))
    {
        return result;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    // The size may sit in any channel, so the chosen one is repeated across all four. Reading x of
    // the result then works whatever the channel was.
    const SShaderSwizzle channel = Replicate(static_cast<unsigned int>(c));
    // The point-width constants exist only when the key asks for them (the clamp or the default
    // depth); without them the clamp would read register 0, so the size is taken unclamped.
    const bool clamp =
        m_pKey != nullptr && (m_pKey->NonOrthogonalState.GetClampPointWidthEnable() ||
                              m_pKey->NonOrthogonalState.GetDefaultDepthOverrideEnable());
    // Unclamped, the conversion reads the loaded register directly. The clamp below redirects both
    // variables to its own result in D(0, 0).x.
    unsigned int size = t.S(0, 0);
    SShaderSwizzle sizeChannel = channel;
    if (clamp)
    {
        result = ReplicatePointWidthConstants(list);
        // size := max(size, minimum), then min(that, maximum), in D(0, 0).x.
        auto bound = [&](SHADER_COMPARISON comparison, unsigned int value, SShaderSwizzle swizzle,
                         SShaderSwizzle limit)
        {
            // One compare and one select form half of the clamp. The flag picks the value where
            // the comparison holds and the limit elsewhere. With limits 1 and 8, a size of 20
            // passes the first step (20 > 1) and becomes 8 in the second (20 < 8 fails), while 0.5
            // fails the first and becomes 1.
            RETVAL r = EmitCompare(list, GEN4_CPIL_OPCODE_FCMP,
                                   [&](CGen4CPComparisonInstruction& in)
                                   {
                                       in.SetComparison(comparison);
                                       in.SetFlagDestination(0, t.F(0));
                                       in.SetRegSource(0, 0, value);
                                       in.SetRegSourceSwizzle(0, swizzle);
                                       in.SetRegSource(1, 0, t.S(1, 0));
                                       in.SetRegSourceSwizzle(1, limit);
                                   });
            if (!Failed(r))
            {
                // The flag here is an operand that chooses between the two sources, not a
                // predicate, so the instruction is created unpredicated and D(0, 0) is written
                // either way.
                r = EmitALU(list, GEN4_CPIL_OPCODE_FSEL, false,
                            [&](CGen4CPALUInstruction& in)
                            {
                                in.SetRegDestination(0, 0, t.D(0, 0));
                                in.SetFlagSource(0, t.F(0));
                                in.SetFlagSourceSwizzle(0, SShaderSwizzle(kSwizzleX));
                                in.SetRegSource(0, 0, value);
                                in.SetRegSourceSwizzle(0, swizzle);
                                in.SetRegSource(1, 0, t.S(1, 0));
                                in.SetRegSourceSwizzle(1, limit);
                            });
            }
            return r;
        };
        if (!Failed(result))
        {
            result = bound(SHADER_COMPARISON_GT, t.S(0, 0), channel, SShaderSwizzle(kSwizzleX));
        }
        if (!Failed(result))
        {
            // The second step must read D(0, 0).x, the outcome of the first. Reading S(0, 0) again
            // would lose the lower limit.
            result = bound(SHADER_COMPARISON_LT, t.D(0, 0), SShaderSwizzle(kSwizzleX),
                           SShaderSwizzle(kSwizzleY));
        }
        size = t.D(0, 0);
        sizeChannel = SShaderSwizzle(kSwizzleX);
    }
    // PSFIX: the width in the header's fixed-point form.
    if (!Failed(result))
    {
        // This operation belongs to the vertex instruction class rather than the channel-parallel
        // one, so it goes through the general Emit helper with its own creation call. When
        // clamped, D(0, 0) is both source and destination, and the float value is gone afterwards.
        result = vertexemit::Emit<CGen4VSALUInstruction>(
            list,
            [&](CGen4VSALUInstruction*& out)
            {
                return CGen4VSALUInstruction::Create(
                    Platform(), GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED, GetExecutionSize(), out);
            },
            [&](CGen4VSALUInstruction& in)
            {
                in.SetRegDestination(0, 0, t.D(0, 0));
                in.SetRegSource(0, 0, size);
                in.SetRegSourceSwizzle(0, sizeChannel);
            });
    }
    // OR it into header dword 3.
    if (!Failed(result))
    {
        // This has to follow the conversion, since it merges the bits of D(0, 0).x as an integer.
        // The write mask confines it to dword 3 of the low register.
        result = EmitALU(list, GEN4_CPIL_OPCODE_OR, false,
                         [&](CGen4CPALUInstruction& in)
                         {
                             in.SetRegDestination(0, 0, t.VUEHeaderL());
                             in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskW));
                             in.SetRegSource(0, 0, t.VUEHeaderL());
                             in.SetRegSource(1, 0, t.D(0, 0));
                             in.SetRegSourceSwizzle(1, SShaderSwizzle(kSwizzleX));
                         });
    }
    return result;
}

// Walks the outputs in register order and gives each written distance component the next bit, clip
// and cull mixed. If register 3 holds distances in x, y, z and register 4 one in x, they get bits
// 0, 1, 2 and 3, and the last is ORed in as 1 << 3 = 8. Each register is loaded, compared once for
// all channels, then followed by one predicated OR per component.
RETVAL CGen4VertexShaderDecomposer::ClipCullDistanceVertexHeader(CGen4LIRInstructionList* list)
{
    const CShaderOutputDecl* outputs =
        m_pVertexShader != nullptr ? m_pVertexShader->GetOutputRegisterDeclarations() : nullptr;
    if (outputs == nullptr || outputs->GetCount() == 0)
    {
        return 1;
    }
    if (list == nullptr || m_pVertexSymbolTable == nullptr)
    {
        return kUnsupported;
    }
    const CGen4VertexShaderSymbolTable& t = *m_pVertexSymbolTable;
    unsigned int k = 0;
    RETVAL result = 1;
    for (unsigned int i = 0; i <= outputs->GetMaxNumber() && !Failed(result); ++i)
    {
        bool any = false;
        for (unsigned int c = 0; c < 4; ++c)
        {
            // This test ignores the write mask, which is applied per component further down. It
            // just decides whether the register is worth loading.
            any = any || IsDistanceUsage(outputs->GetUsage(i, static_cast<SHADER_CHANNEL>(c)));
        }
        if (!outputs->IsDeclared(i) || !any)
        {
            continue;
        }
        result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, i, 0);
        if (!Failed(result))
        {
            // The test is GE with an inverted predicate rather than LT, so a NaN distance, which
            // fails every ordered comparison, also sets its bit. F(0) is overwritten for each
            // register, so the ORs that depend on it must be emitted before the next register's
            // compare.
            result = EmitCompare(list, GEN4_CPIL_OPCODE_FCMP_I,
                                 [&](CGen4CPComparisonInstruction& in)
                                 {
                                     in.SetComparison(SHADER_COMPARISON_GE);
                                     in.SetFlagDestination(0, t.F(0));
                                     in.SetRegSource(0, 0, t.S(0, 0));
                                     in.SetImmSourceValue(0, 0);
                                 });
        }
        const unsigned int mask = outputs->GetMask(i);
        for (unsigned int c = 0; c < 4 && !Failed(result); ++c)
        {
            // A component outside the write mask is skipped before k advances, so it uses up no
            // bit and the numbering stays dense.
            if (((mask >> c) & 1) == 0 ||
                !IsDistanceUsage(outputs->GetUsage(i, static_cast<SHADER_CHANNEL>(c))))
            {
                continue;
            }
            const unsigned int bit = k++;
            // Shifting a 32-bit value by 32 or more is undefined in C++, so components from the
            // 33rd on are passed over before the shift is formed.
            if (bit >= kDistanceBits)
            {
                continue;
            }
            // The flag swizzle picks the component's own comparison result, while the write mask
            // sends the bit to dword 3 whichever channel the distance came from.
            result = EmitALU(list, GEN4_CPIL_OPCODE_OR_I, true,
                             [&](CGen4CPALUInstruction& in)
                             {
                                 in.SetRegDestination(0, 0, t.VUEHeaderL());
                                 in.SetRegDestinationWriteMask(0, SShaderWriteMask(kMaskW));
                                 in.SetRegSource(0, 0, t.VUEHeaderL());
                                 in.SetImmSourceValue(0, 1u << bit);
                                 in.SetFlagSource(0, t.F(0));
                                 in.SetFlagSourceSwizzle(0, Replicate(c));
                                 in.SetPredicateInverse(true);
                             });
        }
    }
    return result;
}
} // namespace GHAL3D
