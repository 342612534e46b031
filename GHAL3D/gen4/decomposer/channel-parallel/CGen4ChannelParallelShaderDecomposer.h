// CGen4ChannelParallelShaderDecomposer.h: GHAL3D::CGen4ChannelParallelShaderDecomposer, the
// decomposer that turns the shader IR of vertex and geometry shaders into whole-vector LIR
// (four channels per register, write masks and swizzles), and its render-core family classes
// GHAL3D::CGen4_0ChannelParallelShaderDecomposer (family 3),
// GHAL3D::CGen4_5ChannelParallelShaderDecomposer (families 4 and 6) and
// GHAL3D::CGen5_75ChannelParallelShaderDecomposer (family 7, derived from the 4/6 class).
//
// The object never works alone: a vertex or geometry stage decomposer creates it, hands it
// every IR instruction that is not stage specific and answers the stage-level questions it
// forwards (labels, the function being decomposed, the scratch counters, the deepest nesting,
// resource types, indexed outputs), so that one kernel has one label space and one set of
// counters whichever decomposer emits its code. Without an owner each forwarded query gives a
// neutral answer (the table at the forwarding members).
//
// Files by role: the object, its creation and the forwarded queries (this class's .cpp); the
// spill and fill hooks the register allocator reaches through the stage decomposer
// (...SpillFill.cpp); the operand layer the handlers load and store their operands with
// (...Operands.cpp); the arithmetic handlers (...Arithmetic.cpp, the trigonometric ones in
// ...Transcendental.cpp, the two-source ones in ...TwoSource.cpp, the multiply-adds,
// compare-selects and vector products in ...VectorProducts.cpp, all working in the frame of
// CGen4ChannelParallelArithmeticFrame.h); the conditional flow control and the family-3 loops
// (...FlowControl.cpp); the loops of families 4, 6 and 7 (...Loops.cpp); vector normalisation
// (...Normalise.cpp); the dispatch (...Dispatch.cpp); the cube-map directions (...CubeMap.cpp),
// the texel loads and samples (...Texture.cpp), the gradient and eight-channel samples
// (...Sampling.cpp), the family-7 samples and gradient samples (...Texture7.cpp, the helpers the
// sampling files share in CGen4ChannelParallelSampleFrame.h) and the resource information of
// every family (...Resinfo.cpp).
// The instruction handlers
// are declared here in their virtual-table order; a handler whose translation is not built
// yet answers 2 and emits nothing.
#pragma once

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
class CGen4ChannelParallelShaderSymbolTable;
class CGen4CPALUInstruction;
enum SHADER_RESOURCE_TYPE : uint32_t;

class CGen4ChannelParallelShaderDecomposer : public CGen4ShaderDecomposer
{
public:
    typedef tSTD::CStack<unsigned int, CAllocator> CLoopStack;

    // The class of the render-core family (the third platform word): 3 the 4.0 class, 4 and 6
    // the 4.5 class, 7 the 5.75 class; any other family gives 2 with out null. 8 (out null)
    // when the object cannot be allocated; a failing Initialize releases the object again and
    // its result is returned with out null. The owner is not referenced.
    static RETVAL Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                         CGen4ShaderDecomposer* owner,
                         const CGen4ChannelParallelShaderSymbolTable* symbolTable,
                         CGen4ChannelParallelShaderDecomposer*& out);
    // Drops one reference (destroying the object at the last) and nulls the pointer; nothing
    // for null.
    static void Delete(CGen4ChannelParallelShaderDecomposer*& decomposer)
    {
        DeleteObject(decomposer);
    }

    // Packs four floats into one vector immediate of four 8-bit restricted floats, x in the
    // lowest byte: a zero is its sign alone (0x00, 0x80); any other value needs an exponent
    // field e - 124 (modulo 256) of at most 6, no mantissa bit below the top four, and not the
    // value 0.125, and packs as sign << 7 | (e - 124) << 4 | top four mantissa bits. So the
    // magnitudes (1 + m/16) * 2^(e - 3) for m 0..15, e 0..6, 0.125 excepted: 0.1328125 to
    // 15.5. True with the word in out when all four are representable; false, out untouched,
    // otherwise (NaN and the infinities never are).
    bool MakeRestrictedVec4f(float x, float y, float z, float w, unsigned int& out) const;

    CGen4ShaderDecomposer* Owner() const { return m_pOwner; }
    const CGen4ChannelParallelShaderSymbolTable* ChannelParallelSymbolTable() const
    {
        return m_pCPSymbolTable;
    }
    unsigned int GetIfDepth() const { return m_IfDepth; }
    unsigned int GetLoopDepth() const { return m_LoopDepth; }
    CLoopStack& ForLoopStack() { return m_ForLoops; }
    CLoopStack& WhileLoopStack() { return m_WhileLoops; }

    // ----- forwarded to the owner; without one the answer in brackets -----
    unsigned int GetShaderResourceType(unsigned int resource) const override; // 0
    bool IsOutputRegisterIndexed(unsigned int reg) const override;            // false
    bool DecomposingMainFunction() const override;                            // true
    unsigned int CurrentShaderFunctionNumber() const override;                // 0
    RETVAL PushLoopLabels() override;                                         // 2
    RETVAL PopLoopLabels() override;                                          // 2
    // 2 with label untouched.
    RETVAL GetFunctionLabel(unsigned int function, unsigned int& label) override;
    unsigned int GetLoopLabel() const override;                          // 0
    unsigned int GetContinueLabel() const override;                      // 0
    unsigned int GetBreakLabel() const override;                         // 0
    unsigned int GetNumTemporaryScratchSpaceWrites() const override;     // 0
    unsigned int GetNumOutputScratchSpaceWrites() const override;        // 0
    unsigned int GetNumSpillFillScratchSpaceReadWrites() const override; // 0
    void AddTemporaryScratchSpaceWrite() override;                       // nothing
    void AddOutputScratchSpaceWrite() override;                          // nothing
    void AddSpillFillScratchSpaceReadWrite() override;                   // nothing
    unsigned int GetMaxIfDepth() const override;                         // 0
    unsigned int GetMaxLoopDepth() const override;                       // 0
    void TrackMaxIfDepth(unsigned int depth) override;                   // nothing
    void TrackMaxLoopDepth(unsigned int depth) override;                 // nothing

    // ----- the dispatch (...Dispatch.cpp) -----
    // Instruction `index` of the IR list (the empty instruction, opcode 0, when the list has
    // none there) to the handler of its opcode through the virtual table: the handler's
    // result, 2 for an opcode without one (0 to 165 form the table; above 165 none), or the
    // failure of reading it. Before the handler it keeps the if and loop depths (never below
    // 0), reporting each new depth to TrackMaxIfDepth / TrackMaxLoopDepth, and the for and
    // while stacks of opening positions; the ends of those loops receive the opening
    // instruction read again (2 without one open, 8 when a stack cannot grow). Opcode 109
    // reports the if depth + 1 without changing it; 165 succeeds with nothing emitted. The
    // bookkeeping is not undone when the handler fails.
    RETVAL Decompose(unsigned int index, CShaderInstructionList* instructions,
                     CGen4LIRInstructionList* list) override;

    // ----- cube-map directions for the sampler (...CubeMap.cpp) -----
    // The axes of one cube face: the major axis and the components giving the face
    // coordinates s and t (0 x, 1 y, 2 z; only the low two bits count), which side of the major
    // axis the face is on, and whether s and t are the negated components.
    struct SCubeMapDerivatives
    {
        unsigned int m_MajorAxis;
        unsigned int m_SAxis;
        unsigned int m_TAxis;
        bool m_PositiveFace;
        bool m_NegateS;
        bool m_NegateT;
    };
    // The record of cube face `face` (0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z; 2 x axis + 1 on the
    // negative side), the one every gradient sample fills; face 0's for a face above 5.
    static const SCubeMapDerivatives& CubeMapFace(unsigned int face);
    // Scales the direction in S(0) (as loaded, read through source 0's swizzle) so that its
    // largest magnitude is 1, through D(1).x; with `projective` the scale takes the sign of
    // source 0's modified w. The result of appending the last multiply.
    RETVAL CubeMapTextureCoordinates(const CShaderInstruction& instruction, bool projective,
                                     CGen4LIRInstructionList* list);
    // Selects the face of the direction in S(0): S(5).x the face index, S(5).y twice the axis
    // plus one, S(5).z the signed major component and then the reciprocal of its magnitude;
    // then scales S(0), S(3) and S(4) (through the swizzles of sources 0, 3 and 4) by it. On
    // equal magnitudes x wins over y and z, y over z; a major component of -0.0 is positive.
    // 2 before anything is emitted, as for ComputeSecondDerivatives, for a symbol table without
    // the scratch rows S(0) to S(7) (whose missing rows would name the payload header).
    RETVAL CubeMapGradientTextureCoordinates(const CShaderInstruction& instruction,
                                             CGen4LIRInstructionList* list);
    bool HasCubeMapGradientRows() const;
    // For the face of the record, from the scaled direction S(0) and derivatives S(3) and
    // S(4): the face coordinates into S(2).xy and their derivatives along x and y into
    // S(6).xy and S(7).xy, by the quotient rule (s' = ds -+ s da, the product term taking the
    // sign that the face's side and the negation of s give).
    RETVAL ComputeSecondDerivatives(SCubeMapDerivatives& record, CGen4LIRInstructionList* list);

    // ----- not on this path: 2 -----
    RETVAL PushOneJIPLabel() override;
    RETVAL PopOneJIPLabel() override;
    RETVAL PushOneBreakLabel() override;
    RETVAL PopOneBreakLabel() override;

    // ----- spill and fill hooks (...SpillFill.cpp) -----
    // One scratch write (common data-movement opcode 16) of registers firstRegister ..
    // firstRegister + registerCount - 1 to scratchLocation: header source the PayloadR0 parts,
    // data source the registers, the location in the immediate, send payload from message
    // register 1 (2 at execution size 4), the caller's flags. The owner's spill/fill counter
    // advances first, also when the creation fails. The instruction is appended to the list
    // and then put into order before position (which keeps designating its element). A failed
    // creation or append is returned with nothing inserted; 8 when the order node cannot be
    // had (the instruction stays in the list, which owns it, but is in no order). In a
    // divergent block it is a scattered write of the running channels instead (opcode 13,
    // offsets and data both the registers, the caller's flags without NoMask).
    RETVAL InsertRegSpill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                          CInstructionOrder::CIterator& position, CInstructionOrder& order,
                          unsigned int firstRegister, unsigned int registerCount,
                          unsigned int scratchLocation, bool divergent = false) override;
    // The same with a scratch read (opcode 10, or the scattered fill 6 of the running
    // channels unless everyChannel) into the registers, which also records the counter's
    // value after its own access.
    RETVAL InsertRegFill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                         CInstructionOrder::CIterator& position, CInstructionOrder& order,
                         unsigned int firstRegister, unsigned int registerCount,
                         unsigned int scratchLocation, bool everyChannel) override;
    // ----- the operand layer (...Operands.cpp) -----
    // Every loader creates its instructions with this decomposer's platform and execution
    // size, gives them the caller's flags (the joins and splits of multi-part reads and the
    // integer-source move keep the default ones) and appends each at once; the first failure
    // is returned and what was appended stays. Every IR register number is checked against the
    // symbol table before it is looked up: a temporary, input or output beyond the table's
    // counts, a constant register above 31, an indexed-temporary array beyond the array count,
    // a predicate register other than 0, a flag index above 1, a T row other than 0, a D row
    // above 3 and an S row the table lacks give 2 instead of the payload header's register 0
    // the accessors would answer. 2 also without a list or a symbol table.
    //
    // The register stride of scratch addressing in data-port units: (16 at execution size 4,
    // else 32) / GetDataPortMessageUnitSize(0). A dynamic index is multiplied by it unclamped:
    // the bounds of scratch space belong to the state that sets it up.
    unsigned int GetRegisterStride() const;
    // The value of an index register (a temporary, or with its own constant offset the element
    // `offset` of the indexed-temporary array of its number) into T(t, 0); 2 for another file.
    RETVAL LoadIndirectSrcToTempRegister(const SGen4LIRInstructionFlags& flags, unsigned int t,
                                         const SShaderSourceRegisterToken& index,
                                         unsigned int offset, CGen4LIRInstructionList* list);
    // Element `offset` of indexed-temporary array `array` into T(t, 0) (and its further parts):
    // a scratch read at GetTemporaryScratchBase(array) + offset recording the temporary-write
    // count.
    RETVAL LoadIndexedTemporaryIndirectOffset(const SGen4LIRInstructionFlags& flags, unsigned int t,
                                              unsigned int array, unsigned int offset,
                                              CGen4LIRInstructionList* list);
    // Predicate register 0, named by source i, into flag F(i).
    RETVAL LoadPredicateSourceRegister(const SGen4LIRInstructionFlags& flags,
                                       const CShaderInstruction& instruction, unsigned int i,
                                       CGen4LIRInstructionList* list);
    // Predicate register 0, named by the predicate operand, into flag F(k).
    RETVAL LoadPredicateRegister(const SGen4LIRInstructionFlags& flags,
                                 const CShaderInstruction& instruction, unsigned int k,
                                 CGen4LIRInstructionList* list);
    // Source i's value into S(i, 0) (its parts into S(i, 0 .. GetRegSize() - 1) when a
    // register-addressed read at an execution size other than 8 brought it), without swizzle
    // or modifiers except under the integer-source workaround, which applies negate and
    // absolute in place. Only row i, T(0, ·) and the spare source row are overwritten. `mask`
    // is the caller's destination mask: channels of an unpackable four-value immediate
    // outside it are left zero.
    RETVAL LoadSourceRegister(const SGen4LIRInstructionFlags& flags,
                              const CShaderInstruction& instruction, unsigned int i,
                              const SShaderWriteMask& mask, CGen4LIRInstructionList* list);
    // Destination d's current value (a temporary or an output) into D(d, 0), so that the
    // channels a partial or predicated write leaves alone survive its store.
    RETVAL LoadDestinationRegister(const SGen4LIRInstructionFlags& flags,
                                   const CShaderInstruction& instruction, unsigned int d,
                                   CGen4LIRInstructionList* list);
    // D(d, 0) back into destination d: a copy (mask 0xF) or masked move into a register, a
    // whole-register scratch write (advancing the owner's write counter) for a destination in
    // scratch, and for the predicate register a flag copy of F(0), whatever d and mask are.
    // An indexed output of eight-channel code, stored where the vertices may take different
    // paths (if depth or loop depth above 0, or outside the main function), takes the
    // dual-block write, which stores only the halves of the vertices whose channels run.
    RETVAL StoreDestinationRegister(const SGen4LIRInstructionFlags& flags,
                                    const CShaderInstruction& instruction, unsigned int d,
                                    CGen4LIRInstructionList* list, SShaderWriteMask mask);

    // ----- the added operations, in virtual-table order -----
    // Arithmetic (...Arithmetic.cpp). One source: move, integer copy, the conversions, bitwise
    // not, fraction and the one-source math-box functions (the natural exponential and
    // logarithm as the base-2 ones with the argument or result scaled); a move that is a plain
    // whole-register copy becomes one, every other opcode gives 2 before anything is emitted.
    virtual RETVAL DecomposeUnarySIMDInstruction(const CShaderInstruction& instruction,
                                                 CGen4LIRInstructionList* list);
    // Sine and cosine into destinations 0 and 1 (IR 47) as one two-result math instruction
    // (...Arithmetic.cpp); two destinations in one register are stored once.
    virtual RETVAL DecomposeUnaryTwoLValueInstruction(const CShaderInstruction& instruction,
                                                      CGen4LIRInstructionList* list);
    // Cosine into x, sine into y, 0.0 into z and w (...Transcendental.cpp).
    virtual RETVAL DecomposeFSINCOSInstruction(const CShaderInstruction& instruction,
                                               CGen4LIRInstructionList* list);
    // The four roundings as a rounding and an add of its increment (...Arithmetic.cpp); 2
    // before anything is emitted for another opcode.
    virtual RETVAL DecomposeFRNDInstruction(const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    // Linear interpolation as a subtraction and a multiply-add (...Arithmetic.cpp).
    virtual RETVAL DecomposeFLERPInstruction(const CShaderInstruction& instruction,
                                             CGen4LIRInstructionList* list);
    // The sign as immediates under two compares (...Arithmetic.cpp).
    virtual RETVAL DecomposeFSGNInstruction(const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    // min(max(a, b), c) as two compare-and-selects (...Arithmetic.cpp).
    virtual RETVAL DecomposeCLAMPInstruction(const CShaderInstruction& instruction,
                                             CGen4LIRInstructionList* list);
    // A select on source 0's bits against zero; 2 after the loads for a conditional field
    // other than 1 (zero) and 2 (not zero) (...Arithmetic.cpp).
    virtual RETVAL DecomposeMOVCNDInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list);
    // One move per written channel from the source of that channel (...Arithmetic.cpp).
    virtual RETVAL DecomposeMOVSWZInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list);
    // Two sources (...TwoSource.cpp): the arithmetic and bit operations, the power, minimum and
    // maximum as a compare and a select, division as a reciprocal and a multiply, comparisons
    // into a register (0 or all ones) or the predicate register. 2 for another opcode, after
    // the loads, the destination preload and the predicate.
    virtual RETVAL DecomposeBinarySIMDInstruction(const CShaderInstruction& instruction,
                                                  CGen4LIRInstructionList* list);
    // Integer quotient and remainder or the full multiply into two destinations
    // (...Arithmetic.cpp); 2 before anything is emitted for another opcode.
    virtual RETVAL DecomposeBinaryTwoLValueInstruction(const CShaderInstruction& instruction,
                                                       CGen4LIRInstructionList* list);
    // The float, signed and unsigned multiply-adds (...VectorProducts.cpp); 2 for another
    // opcode after the loads and the predicate.
    virtual RETVAL DecomposeTernarySIMDInstruction(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    // Compare sources 0 and 1, select source 2 or 3 (...VectorProducts.cpp); 2 for another
    // opcode after the loads.
    virtual RETVAL DecomposeQuaternarySIMDInstruction(const CShaderInstruction& instruction,
                                                      CGen4LIRInstructionList* list);
    // Arc-cosine, arc-sine and arc-tangent (...Transcendental.cpp); 2 before anything is
    // emitted for another opcode or a table without the scratch rows S(2) to S(10).
    virtual RETVAL DecomposeInvTrigSIMDInstruction(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    // The tangent as sine times the reciprocal of the cosine (...Transcendental.cpp).
    virtual RETVAL DecomposeUnaryFTANInstruction(const CShaderInstruction& instruction,
                                                 CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeUnaryVectorInstruction(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    // The dot products, the homogeneous one and the cross product (...VectorProducts.cpp); 2
    // before anything is emitted for another opcode.
    virtual RETVAL DecomposeBinaryVectorInstruction(const CShaderInstruction& instruction,
                                                    CGen4LIRInstructionList* list);
    // If, continue, break and the do loop's end on source 0 against zero or on the predicate
    // (...FlowControl.cpp); 2 before anything for a conditional field of 0 or 3.
    virtual RETVAL DecomposeUnaryFlowControlInstruction(const CShaderInstruction& instruction,
                                                        CGen4LIRInstructionList* list);
    // If and break on a comparison of sources 0 and 1 (...FlowControl.cpp).
    virtual RETVAL DecomposeBinaryFlowControlInstruction(const CShaderInstruction& instruction,
                                                         CGen4LIRInstructionList* list);
    // Loops and switches; the four loop handlers and the resource query of the next group
    // answer 2 in this class, which every family class overrides; switches are not on this
    // path (2).
    virtual RETVAL DecomposeForFlowControlInstruction(const CShaderInstruction& instruction,
                                                      CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeEndForFlowControlInstruction(const CShaderInstruction& closing,
                                                         const CShaderInstruction& opening,
                                                         CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeWhileFlowControlInstruction(const CShaderInstruction& instruction,
                                                        CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeEndWhileFlowControlInstruction(const CShaderInstruction& closing,
                                                           const CShaderInstruction& opening,
                                                           CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSwitchFlowControlInstruction(const CShaderInstruction& instruction,
                                                         CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeCaseFlowControlInstruction(const CShaderInstruction& instruction,
                                                       CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeDefaultFlowControlInstruction(const CShaderInstruction& instruction,
                                                          CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeEndSwitchFlowControlInstruction(const CShaderInstruction& instruction,
                                                            CGen4LIRInstructionList* list);
    // Sampling and resources; sample info, sample position and raw or structured loads are not
    // on this path (2).
    // The texel load (IR 106) and the samples at a level (110, 118) and with a reference (113)
    // as one sampler message answering into D(1) (...Texture.cpp). 2 before anything is
    // emitted for a resource type outside 1 to 7, a sampler of 16 or more or a resource of 256
    // or more; 2 after the address load for IR 128 and for a cube texel load under the
    // texel-load workaround.
    virtual RETVAL DecomposeSampleInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list);
    // The sample with derivatives (IR 109) as the gradient message; for a cube resource the
    // face coordinates and face-space derivatives first (...Sampling.cpp). 2 before anything
    // is emitted for a resource type outside 2 to 7, a sampler of 16 or more or a resource of
    // 256 or more; 2 for another opcode, after the loads and the cube sequence.
    virtual RETVAL DecomposeSampleInstructionGradient(const CShaderInstruction& instruction,
                                                      CGen4LIRInstructionList* list);
    // The samples with a reference (IR 115; 120 divides by w) as the eight-channel message,
    // whose four answer registers are moved back channel by channel (...Sampling.cpp). 2
    // before anything is emitted for a resource type outside 2 to 7, another opcode, a sampler
    // of 16 or more or a resource of 256 or more.
    virtual RETVAL DecomposeSampleInstructionSimd8(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                               CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSampleinfoInstruction(const CShaderInstruction& instruction,
                                                  CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSampleposInstruction(const CShaderInstruction& instruction,
                                                 CGen4LIRInstructionList* list);
    // The two forwarders (...TwoSource.cpp): minimum and maximum to the two-source handler;
    // the math opcodes to the one-source, two-source, two-result and trigonometric handlers
    // (2, nothing emitted, for any other opcode).
    virtual RETVAL DecomposeMinMaxInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeMathInstruction(const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeLdRawOrStructuredInstruction(const CShaderInstruction& instruction,
                                                         CGen4LIRInstructionList* list);
    // Flow-control creation: nothing on this path calls them (the flow-control handlers
    // create their instructions directly); 2.
    virtual RETVAL CreateIf_FInstruction(SShaderSwizzle swizzle, bool invert,
                                         CGen4LIRInstructionList* list);
    virtual RETVAL CreateIf_UCMP_I_Instruction(SHADER_COMPARISON comparison, SShaderSwizzle swizzle,
                                               unsigned int a, unsigned int b,
                                               CGen4LIRInstructionList* list);
    virtual RETVAL CreateElseInstruction(CGen4LIRInstructionList* list);
    virtual RETVAL CreateEndifInstruction(CGen4LIRInstructionList* list);
    virtual RETVAL CreateLoopInstruction(CGen4LIRInstructionList* list);
    virtual RETVAL CreateEndLoopInstruction(CGen4LIRInstructionList* list);
    virtual RETVAL CreateLoopBreakInstruction(CGen4LIRInstructionList* list);
    virtual RETVAL CreateLoopBreakOnFlagInstruction(CGen4LIRInstructionList* list,
                                                    unsigned int flag);
    virtual RETVAL CreateContinueInstruction(CGen4LIRInstructionList* list);
    // ALU creation through the virtual table. Math: the channel-parallel ALU instruction of
    // the opcode on this decomposer's platform (its Create's result and out pointer).
    virtual RETVAL CreateMathInstruction(GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                                         unsigned int size, bool predicated,
                                         CGen4CPALUInstruction*& out);
    // Creates nothing: out null, 1; its callers append nothing for it.
    virtual RETVAL CreateMoveInstruction(GEN4_CPIL_OPCODE opcode, unsigned int executionSize,
                                         unsigned int size, CGen4CPALUInstruction*& out);
    // Math with the float multiply-add (opcode 80).
    virtual RETVAL CreateFMADInstruction(unsigned int executionSize, unsigned int size,
                                         bool predicated, CGen4CPALUInstruction*& out);

protected:
    // Stores owner and table, both depths 0, both stacks empty; references neither.
    CGen4ChannelParallelShaderDecomposer(const void* globalData, PLATFORM platform,
                                         unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                         const CGen4ChannelParallelShaderSymbolTable* symbolTable);
    ~CGen4ChannelParallelShaderDecomposer() override = default;
    // The depth of the if blocks around the instruction being decomposed (the dispatch keeps
    // it; the constant-buffer loads read it).
    void SetIfDepth(unsigned int depth) { m_IfDepth = depth; }

private:
    CGen4ShaderDecomposer* m_pOwner;
    const CGen4ChannelParallelShaderSymbolTable* m_pCPSymbolTable;
    unsigned int m_IfDepth = 0;
    unsigned int m_LoopDepth = 0;
    CLoopStack m_ForLoops;
    CLoopStack m_WhileLoops;
};

// Render-core family 3: the counted for loop (the counter advanced and tested at the top of
// every pass, starting at start - step) and the while loop (tested at the top), with their ends
// (...FlowControl.cpp).
class CGen4_0ChannelParallelShaderDecomposer : public CGen4ChannelParallelShaderDecomposer
{
public:
    CGen4_0ChannelParallelShaderDecomposer(const void* globalData, PLATFORM platform,
                                           unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                           const CGen4ChannelParallelShaderSymbolTable* table)
        : CGen4ChannelParallelShaderDecomposer(globalData, platform, executionSize, owner, table)
    {
    }

    RETVAL Initialize() override;
    RETVAL DecomposeForFlowControlInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list) override;
    RETVAL DecomposeEndForFlowControlInstruction(const CShaderInstruction& closing,
                                                 const CShaderInstruction& opening,
                                                 CGen4LIRInstructionList* list) override;
    RETVAL DecomposeWhileFlowControlInstruction(const CShaderInstruction& instruction,
                                                CGen4LIRInstructionList* list) override;
    RETVAL DecomposeEndWhileFlowControlInstruction(const CShaderInstruction& closing,
                                                   const CShaderInstruction& opening,
                                                   CGen4LIRInstructionList* list) override;
    // The resource size at a level (...Resinfo.cpp); 2 before anything is emitted for a
    // resource of 256 or more.
    RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                       CGen4LIRInstructionList* list) override;

protected:
    ~CGen4_0ChannelParallelShaderDecomposer() override = default;

private:
    // The opening of a for or while loop (...FlowControl.cpp).
    RETVAL OpenLoop(CGen4LIRInstructionList* list);
};

// Render-core families 4 and 6.
class CGen4_5ChannelParallelShaderDecomposer : public CGen4ChannelParallelShaderDecomposer
{
public:
    CGen4_5ChannelParallelShaderDecomposer(const void* globalData, PLATFORM platform,
                                           unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                           const CGen4ChannelParallelShaderSymbolTable* table)
        : CGen4ChannelParallelShaderDecomposer(globalData, platform, executionSize, owner, table)
    {
    }

    RETVAL Initialize() override;
    RETVAL DecomposeForFlowControlInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list) override;
    RETVAL DecomposeEndForFlowControlInstruction(const CShaderInstruction& closing,
                                                 const CShaderInstruction& opening,
                                                 CGen4LIRInstructionList* list) override;
    RETVAL DecomposeWhileFlowControlInstruction(const CShaderInstruction& instruction,
                                                CGen4LIRInstructionList* list) override;
    RETVAL DecomposeEndWhileFlowControlInstruction(const CShaderInstruction& closing,
                                                   const CShaderInstruction& opening,
                                                   CGen4LIRInstructionList* list) override;
    // The resource size at a level (IR 121 as floats, 122 as unsigned integers, 123 as
    // reciprocals of floats), the level moved into w (...Resinfo.cpp). 2 before anything is
    // emitted for a resource of 256 or more; 2 for another opcode after the loads and the level
    // move, and for IR 123 on a type without reciprocal channels after the message.
    RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                       CGen4LIRInstructionList* list) override;

protected:
    ~CGen4_5ChannelParallelShaderDecomposer() override = default;
};

// Render-core family 7: the 4/6 loops, its own sampling and resource query.
class CGen5_75ChannelParallelShaderDecomposer : public CGen4_5ChannelParallelShaderDecomposer
{
public:
    CGen5_75ChannelParallelShaderDecomposer(const void* globalData, PLATFORM platform,
                                            unsigned int executionSize,
                                            CGen4ShaderDecomposer* owner,
                                            const CGen4ChannelParallelShaderSymbolTable* table)
        : CGen4_5ChannelParallelShaderDecomposer(globalData, platform, executionSize, owner, table)
    {
    }

    RETVAL Initialize() override;
    // The texel load (IR 106) and the samples at a level (110, 118) and with a reference (113,
    // 115, 120), the level and the reference in the parameter vector S(1); 118 and 120 divide
    // the coordinates by w (...Texture7.cpp). 2 before anything is emitted for another opcode,
    // a resource type outside 1 to 7, a sampler of 16 or more or a resource of 256 or more; 2
    // after the loads for a cube texel load under the texel-load workaround.
    RETVAL DecomposeSampleInstruction(const CShaderInstruction& instruction,
                                      CGen4LIRInstructionList* list) override;
    // The sample with derivatives (IR 109, the opcode not looked at), the derivatives packed
    // in pairs; a cube samples its face coordinates, the face as the array slice, with the
    // face-space derivatives (...Texture7.cpp). 2 before anything is emitted for a resource
    // type outside 1 to 7, a sampler of 16 or more or a resource of 256 or more.
    RETVAL DecomposeSampleInstructionGradient(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list) override;
    // The eight-channel slot takes the forms of DecomposeSampleInstruction.
    RETVAL DecomposeSampleInstructionSimd8(const CShaderInstruction& instruction,
                                           CGen4LIRInstructionList* list) override;
    // The resource query as on families 4 and 6, but one message form for the three opcodes,
    // the level in x and no one-dimensional height correction; 2 for another opcode or a
    // resource of 256 or more before anything is emitted (...Resinfo.cpp).
    RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                       CGen4LIRInstructionList* list) override;
    // The array-index clamp on the loaded address S(0) (the token is not read): its y for a
    // one-dimensional array (type 3), its z for a two-dimensional one (5) becomes 511.0 where
    // it is not below that, the last slice the sampler addresses. 2 with nothing emitted for
    // another type. The sampling handlers emit the same two instructions under workaround
    // byte 22 bit 0.
    RETVAL ClampArrayIndexWA(CGen4LIRInstructionList* list, SHADER_RESOURCE_TYPE type,
                             const SShaderSourceRegisterToken& address);

protected:
    ~CGen5_75ChannelParallelShaderDecomposer() override = default;
};
} // namespace GHAL3D
