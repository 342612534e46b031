// CGen4ChannelSerialShaderDecomposer.h: GHAL3D::CGen4ChannelSerialShaderDecomposer, the
// decomposer that turns the shader IR of pixel shaders into LIR one channel at a time, and its
// render-core family classes GHAL3D::CGen4_0ChannelSerialShaderDecomposer (family 3),
// GHAL3D::CGen4_5ChannelSerialShaderDecomposer (families 4 and 6) and
// GHAL3D::CGen5_75ChannelSerialShaderDecomposer (family 7, derived from the 4/6 class).
//
// The value model: one LIR value is one channel (x, y, z or w) of one IR register for all
// pixels of one pass of the dispatch. The symbol table fixes, for one compile, the pass count
// P and the registers per value R (SIMD8: execution size 8, P 1, R 1; SIMD16: 16, 1, 2;
// SIMD32: 16, 2, 2), and every LIR instruction of an operand or a result is made once per
// pass, pass 0 first, with values of R registers. An IR instruction that writes x, y and z
// therefore becomes three independent chains of LIR instructions.
//
// The object never works alone: the pixel stage decomposer creates it with itself as owner,
// hands it every ordinary IR instruction and answers every stage question it forwards
// (sampler states, indexed inputs and outputs, labels, scratch counters, nesting maxima, the
// kill flag), so that one kernel has one label space and one set of counters. The object
// itself keeps only the if and loop depths at the instruction being decomposed and the
// positions of the open For and While instructions. Without an owner each forwarded query
// gives the neutral answer noted at its member; the label operations then fail with 2, so a
// loop never names label 0.
//
// Files by role: the object, its creation, the forwarded queries and the handlers' base
// answers (this class's .cpp); the instruction dispatch with its depth and loop bookkeeping
// (...Dispatch.cpp); the operand layer (...Operands.cpp); spill and fill (...SpillFill.cpp);
// flow control and the family loops (...FlowControl.cpp); the discards (...Discard.cpp); the ALU
// handlers in the frame of CGen4ChannelSerialArithmeticFrame.h: the math dispatch and the
// one- and two-source arithmetic (...ALU.cpp), the multi-instruction functions (...Math.cpp),
// the three- and four-source selects and multiply-adds (...Select.cpp) and the channel-combining
// vector operations (...Vector.cpp). The handlers are declared here in their virtual-table
// order; a handler whose translation is not built yet answers 2 and emits nothing.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
enum SAMPLER_COLOR_SPACE_CONVERSION_MODE : uint32_t;
enum SHADER_RESOURCE_TYPE : uint32_t;
class CGen4ChannelSerialShaderSymbolTable;
class CGen4CSALUInstruction;

class CGen4ChannelSerialShaderDecomposer : public CGen4ShaderDecomposer
{
public:
    typedef tSTD::CStack<unsigned int, CAllocator> CLoopStack;

    // The highest IR opcode the dispatch knows; every opcode above answers 2.
    static constexpr unsigned int kLastDispatchedOpcode = 165;

    // The class of the render-core family (the third platform word): 3 the 4.0 class, 4 and 6
    // the 4.5 class, 7 the 5.75 class; any other family gives 2 with out null. 8 (out null)
    // when the object cannot be allocated; a failing Initialize releases the object again and
    // its result is returned with out null. Neither the owner nor the table is referenced.
    static RETVAL Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                         CGen4ShaderDecomposer* owner,
                         const CGen4ChannelSerialShaderSymbolTable* symbolTable,
                         CGen4ChannelSerialShaderDecomposer*& out);
    // Drops one reference (destroying the object at the last) and nulls the pointer; nothing
    // for null.
    static void Delete(CGen4ChannelSerialShaderDecomposer*& decomposer)
    {
        DeleteObject(decomposer);
    }

    CGen4ShaderDecomposer* Owner() const { return m_pOwner; }
    const CGen4ChannelSerialShaderSymbolTable* ChannelSerialSymbolTable() const
    {
        return m_pCSSymbolTable;
    }
    // IF blocks and loops open around the instruction being decomposed.
    unsigned int GetIfDepth() const { return m_IfDepth; }
    unsigned int GetLoopDepth() const { return m_LoopDepth; }
    // Positions in the function's IR list of the For and While instructions whose end has not
    // been reached, the innermost on top.
    const CLoopStack& ForLoopStack() const { return m_ForLoops; }
    const CLoopStack& WhileLoopStack() const { return m_WhileLoops; }

    // ----- forwarded to the owner; without one the answer in brackets -----
    bool GetSamplerColorSpaceConversionEnable(unsigned int sampler) const override;       // false
    unsigned int GetSamplerColorSpaceConversionMode(unsigned int sampler) const override; // 0
    bool GetSamplerChromaKeyEnable(unsigned int sampler) const override;                  // false
    unsigned int GetSamplerChromaKeyMode(unsigned int sampler) const override;            // 0
    bool GetForceSampleInstruction(unsigned int sampler) const override;                  // false
    unsigned int GetShaderResourceType(unsigned int resource) const override;             // 0
    bool IsOutputRegisterIndexed(unsigned int reg) const override;                        // false
    bool IsInputRegisterIndexed(unsigned int reg) const override;                         // false
    unsigned int GetMaxIndexedInputRegisterNum() const override;                          // 0
    unsigned int GetNumIndexedInputRegisters() const override;                            // 0
    bool UsesScratchSpaceIndirectInputs() const override;                                 // false
    bool DecomposingMainFunction() const override;                                        // true
    unsigned int CurrentShaderFunctionNumber() const override;                            // 0
    RETVAL PushLoopLabels() override;                                                     // 2
    RETVAL PopLoopLabels() override;                                                      // 2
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
    RETVAL SetKillsPixel() override;                                     // 2

    // ----- not on this path: 2, 0 and false -----
    RETVAL PushOneJIPLabel() override;
    RETVAL PopOneJIPLabel() override;
    RETVAL PushOneBreakLabel() override;
    RETVAL PopOneBreakLabel() override;
    unsigned int GetJIPLabel() const override;
    bool NoJIPLabel() const override;

    // The base's: 1.
    RETVAL Initialize() override;
    // Decomposes the IR instruction at `position` of the function's list (a position outside
    // the list decomposes the default instruction, opcode 0) through the handler of its
    // opcode, after the bookkeeping of a flow-control opcode:
    //   78-81 (if)              if depth + 1, reported to TrackMaxIfDepth
    //   83 (end if)             if depth - 1
    //   84, 102 (loop, do)      loop depth + 1, reported to TrackMaxLoopDepth
    //   85, 103 (end loop/do)   loop depth - 1
    //   100, 104 (while, for)   loop depth + 1, reported; the position pushed on its stack
    //   101, 105 (end while/for) loop depth - 1; with no open While (For) 2, else the
    //                           opening position is popped and that instruction read and
    //                           handed to the handler with the end
    //   109 (gradient sample)   TrackMaxIfDepth(if depth + 1): its handler opens an IF
    // The depths never go below 0. 165 succeeds without LIR; the unsupported opcodes and
    // every opcode above 165 answer 2. The result is the handler's, or the failure of reading
    // an instruction, or 8 when a stack node cannot be had (the handler is not called then).
    RETVAL Decompose(unsigned int position, CShaderInstructionList* instructions,
                     CGen4LIRInstructionList* list) override;

    // ----- the operand layer (...Operands.cpp) -----
    // The first scratch row of pass `pass` of component `component` of element `element` of
    // a scratch-resident register array whose rows start at `base`: every value takes P x R
    // rows, R for each pass, so the row is base + R x (P x (4 x element + component) + pass).
    static unsigned int ScratchRow(const CGen4ChannelSerialShaderSymbolTable& table,
                                   unsigned int base, unsigned int element, unsigned int component,
                                   unsigned int pass);
    // Appends what leaves channel `channel` of source `source`, through its swizzle, in
    // S(source, channel) of every pass: a copy from a temporary or input, a scattered scratch
    // read of an indexed temporary or input (lane offsets plus the index times the element
    // size), the input lookup tables in the SIMD8 single-pass shape, a constant-buffer load
    // (scattered inside an if, else a block load replicated), a replicate of a constant
    // register's component, or a move of the immediate. The source modifiers are the
    // caller's, except when IsIntegerSourceWorkaroundRequired: then an integer move applies
    // them in place (with default flags). Every other instruction carries `flags`. A register
    // outside the table's arrays reads register 0 (the accessors' answer). 2 for another
    // register file, or an index held outside the temporaries (what was appended stays); the
    // first creation or append failure otherwise, with what was appended before it kept.
    RETVAL LoadSourceRegister(const SGen4LIRInstructionFlags& flags,
                              const CShaderInstruction& instruction, unsigned int source,
                              unsigned int channel, CGen4LIRInstructionList* list);
    // Appends the store of D(destination, from) into channel `channel` of destination
    // `destination`: COPYFLAG of F(0) into the predicate; COPYREG into the temporary or
    // output; for an indexed temporary, a register-indexed output or an output the owner
    // reports indexed, lane offsets (plus the scaled index) and a scattered scratch write per
    // pass, each counted (AddTemporaryScratchSpaceWrite or AddOutputScratchSpaceWrite) at its
    // creation. 2 for another file, an index outside the temporaries, or a plain temporary or
    // output the table does not hold (nothing is ever written into register 0, the thread
    // header); the first failure otherwise.
    RETVAL StoreDestinationRegister(const SGen4LIRInstructionFlags& flags,
                                    const CShaderInstruction& instruction, unsigned int destination,
                                    unsigned int from, unsigned int channel,
                                    CGen4LIRInstructionList* list);

    // The value channel `channel` of destination `destination` holds before the instruction
    // into D(destination, channel): the destination-side twin of LoadSourceRegister for
    // temporaries and outputs (no swizzle, no modifiers), through scratch for indexed ones,
    // each read recording the count of writes of its kind. 2 for another file or an index
    // outside the temporaries.
    RETVAL LoadDestinationRegister(const SGen4LIRInstructionFlags& flags,
                                   const CShaderInstruction& instruction, unsigned int destination,
                                   unsigned int channel, CGen4LIRInstructionList* list);
    // F(flag, p) := the component of the instruction's predicate register that `channel`
    // selects, per pass (flag copies).
    RETVAL LoadPredicateRegister(const SGen4LIRInstructionFlags& flags,
                                 const CShaderInstruction& instruction, unsigned int flag,
                                 unsigned int channel, CGen4LIRInstructionList* list);
    // F(source, p) := the component of the predicate register source `source` names; its
    // negate is left to the handler.
    RETVAL LoadPredicateSourceRegister(const SGen4LIRInstructionFlags& flags,
                                       const CShaderInstruction& instruction, unsigned int source,
                                       unsigned int channel, CGen4LIRInstructionList* list);
    // T(address) := the index register's value: a copy of its first selector's component, or
    // (its own constant offset set) element `elementOffset` of the array of its number read
    // at the component `channel` selects. 2, nothing appended, outside the temporaries.
    RETVAL LoadIndirectSrcToTempRegister(const SGen4LIRInstructionFlags& flags,
                                         unsigned int address,
                                         const SShaderSourceRegisterToken& index,
                                         unsigned int elementOffset, unsigned int channel,
                                         CGen4LIRInstructionList* list);
    // T(address) := component `component` of element `element` of indexed temporary array
    // `array`: lane offsets, then a scattered read recording the temporary-write count.
    RETVAL LoadIndexedTemporaryIndirectOffset(const SGen4LIRInstructionFlags& flags,
                                              unsigned int address, unsigned int array,
                                              unsigned int element, unsigned int component,
                                              CGen4LIRInstructionList* list);

    // The register allocator's spill (a block scratch write of the value's registers) and fill
    // (a scattered read, or with blockRead a block read, into the fresh registers), each with
    // the header of pass 0, counted, appended and put into the order before `position`
    // (...SpillFill.cpp).
    RETVAL InsertRegSpill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                          CInstructionOrder::CIterator& position, CInstructionOrder& order,
                          unsigned int firstRegister, unsigned int registerCount,
                          unsigned int scratchLocation, bool divergent = false) override;
    RETVAL InsertRegFill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                         CInstructionOrder::CIterator& position, CInstructionOrder& order,
                         unsigned int firstRegister, unsigned int registerCount,
                         unsigned int scratchLocation, bool blockRead) override;

    // ----- the added operations, in virtual-table order -----
    // Arithmetic (the math opcodes reach the scalar, trigonometric, tangent and two-result
    // unary handlers through DecomposeMathInstruction).
    virtual RETVAL DecomposeMathInstruction(const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSWZInstruction(const CShaderInstruction& instruction,
                                           CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeScalarUnaryInstruction(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeUnarySIMDInstruction(const CShaderInstruction& instruction,
                                                 CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeInvTrigSIMDInstruction(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeUnaryFTANInstruction(const CShaderInstruction& instruction,
                                                 CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeFRNDInstruction(const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeFLERPInstruction(const CShaderInstruction& instruction,
                                             CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeFSGNInstruction(const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeBinarySIMDInstruction(const CShaderInstruction& instruction,
                                                  CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeBinaryTwoLValueInstruction(const CShaderInstruction& instruction,
                                                       CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeUnaryTwoLValueInstruction(const CShaderInstruction& instruction,
                                                      CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeTernarySIMDInstruction(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeQuaternarySIMDInstruction(const CShaderInstruction& instruction,
                                                      CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeUnaryVectorInstruction(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeBinaryVectorInstruction(const CShaderInstruction& instruction,
                                                    CGen4LIRInstructionList* list);
    // Flow control testing one source or comparing two.
    virtual RETVAL DecomposeUnaryFlowControlInstruction(const CShaderInstruction& instruction,
                                                        CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeBinaryFlowControlInstruction(const CShaderInstruction& instruction,
                                                         CGen4LIRInstructionList* list);
    // Loops: 2 in this class, which every family class overrides; the end handlers take the
    // end instruction and its opening instruction. Switches are not on this path (2).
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
    // Sampling and resources; resource information answers 2 in this class, sample info and
    // sample position are not on this path (2).
    virtual RETVAL DecomposeLoadInstruction(const CShaderInstruction& instruction,
                                            CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSampleInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSampleInstructionGradient(const CShaderInstruction& instruction,
                                                      CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSampleInstructionSIMD8(const CShaderInstruction& instruction,
                                                   CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                               CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSampleinfoInstruction(const CShaderInstruction& instruction,
                                                  CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeSampleposInstruction(const CShaderInstruction& instruction,
                                                 CGen4LIRInstructionList* list);
    // Discard by a one-source test or a two-source comparison.
    virtual RETVAL DecomposeUnaryDiscardInstruction(const CShaderInstruction& instruction,
                                                    CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeBinaryDiscardInstruction(const CShaderInstruction& instruction,
                                                     CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeMinMaxInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list);
    // Unordered access and atomics: not on this path (2).
    virtual RETVAL DecomposeLdRawOrStructuredInstruction(const CShaderInstruction& instruction,
                                                         CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeLdUAVTypedInstruction(const CShaderInstruction& instruction,
                                                  CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeStoreRawOrStructuredInstruction(const CShaderInstruction& instruction,
                                                            CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeStoreUAVTypedInstruction(const CShaderInstruction& instruction,
                                                     CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeAtomicInstruction(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list);
    virtual RETVAL DecomposeImmAtomicInstruction(const CShaderInstruction& instruction,
                                                 CGen4LIRInstructionList* list);
    virtual RETVAL
    DecomposeImmAtomicAllocOrConsumeInstruction(const CShaderInstruction& instruction,
                                                CGen4LIRInstructionList* list);
    // The cross-product component of channel 0, 1 or 2 into D(0, channel), two instructions
    // per pass (a negated product, then the multiply-add of the other), predicated with the
    // instruction; 2 with nothing emitted for another channel.
    RETVAL CrossProduct(const CShaderInstruction& instruction, unsigned int channel,
                        CGen4LIRInstructionList* list);
    // ALU creation through the virtual table. Math: the channel-serial ALU instruction of the
    // opcode on this decomposer's platform (its Create's result and out pointer).
    virtual RETVAL CreateMathInstruction(GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                                         unsigned int size, bool predicated,
                                         CGen4CSALUInstruction*& out);
    // Creates nothing and leaves out as the caller set it: 1 (its callers null the pointer
    // first and append nothing for a null one).
    virtual RETVAL CreateMoveInstruction(GEN4_CSIL_OPCODE opcode, unsigned int executionSize,
                                         unsigned int size, CGen4CSALUInstruction*& out);

    // ----- the steps the texture handlers share (...Sampling.cpp) -----
    // One cube face's axes for the face-space derivatives: the channel of the major axis and
    // of the axes that become s and t, whether the face lies on the positive side (which
    // negates the major-axis term) and whether s and t are the negated coordinates.
    struct SCubeMapDerivatives
    {
        uint32_t MajorAxis;
        uint32_t SAxis;
        uint32_t TAxis;
        bool PositiveFace;
        bool NegateS;
        bool NegateT;
    };
    // What the family-7 handlers load of a resource type: the coordinates from source 0
    // channels 0 .. coordinates - 1, the array index from channel `coordinates` when
    // arrayIndex, and which of the texel offsets u, v, r reach the message. False (a type the
    // handlers reject with 2) for types 0 and 8 and above.
    struct SSampledResource
    {
        unsigned int coordinates;
        bool arrayIndex;
        bool offsets[3];
    };
    static bool SampledResource(unsigned int type, SSampledResource& out);
    // One sampler message of pass p and its split: the message of `opcode` written over
    // S(0, 0..3, p) (the message's registers per channel each), reading the address operands
    // S(0, 0..addresses - 1, p), the extra operands (set, channel) in order, then
    // PayloadR0(p); source 0's marks on the address, the texel offsets the resource takes (0
    // for the others), the reference marks of IR source `referenceSource` (none when 5 or
    // more), the resource and sampler numbers; then the split (COMMONIL 29) of the result into
    // the four channel values S(0, 0..3, p). 2 with nothing appended when the operand counts
    // do not match the opcode's layout.
    struct SSampleMessage
    {
        GEN4_CSIL_OPCODE opcode;
        unsigned int addresses;
        unsigned int extras;
        unsigned int extra[6][2];
        unsigned int referenceSource;
        bool offsets[3];
    };
    // With `split` false, the message alone (a handler that emits every pass's message
    // before the splits then calls AppendSampleResultSplit).
    RETVAL AppendSampleMessage(const CShaderInstruction& instruction, const SSampleMessage& message,
                               unsigned int pass, CGen4LIRInstructionList* list, bool split = true);
    // The split (COMMONIL 29) of pass p's message result, m registers a channel, into the
    // four channel values S(0, 0..3, p).
    RETVAL AppendSampleResultSplit(unsigned int m, unsigned int pass,
                                   CGen4LIRInstructionList* list);
    // The end of every sample handler, while the result word is good, after the message
    // result has been split into S(0, 0..3) of every pass: the colour-space conversion when
    // the sampler (source 2) asks for it; the copy, per pass and written channel c, of the
    // returned channel source 1's swizzle names for c into D(0, c) (a predicated or
    // saturating move where the instruction is predicated or, unconverted, saturates); then
    // the stores of the written channels.
    // With `channelOuter`, the copies run channel by channel, each for every pass.
    RETVAL WriteBackSampleResult(const CShaderInstruction& instruction,
                                 CGen4LIRInstructionList* list, bool channelOuter = false);
    // The faces +x, -x, +y, -y, +z, -z in face-index order.
    static const SCubeMapDerivatives kCubeMapFaces[6];
    // 2 when the resource register (source 1) is 256 or more or, with `sendsSampler`, the
    // sampler register (source 2) is 16 or more: the message could not name it; else 1.
    static RETVAL CheckSamplingIndices(const CShaderInstruction& instruction, bool sendsSampler);
    // S(0, 0..2) of every pass divided by the largest of their magnitudes (with `projective`,
    // signed by source 0's modified w), eight instructions a pass (ten projective), each step
    // for every pass before the next. The magnitude and its reciprocal are kept in S(5, 0),
    // which no sample handler loads, so that an old destination value loaded before this step
    // survives. The flag F(0, p) is left holding the last comparison.
    RETVAL CubeMapTextureCoordinates(const CShaderInstruction& instruction, bool projective,
                                     CGen4LIRInstructionList* list);
    // Pass 0: the face index 0..5 into S(5, 0) (S(5, 1) and S(5, 2) as scratch, the latter
    // left holding the reciprocal of the major magnitude) and S(0, 0..2), S(3, 0..2),
    // S(4, 0..2) divided by that magnitude; twenty instructions. The instruction and the flag
    // are not consulted.
    RETVAL CubeMapGradientTextureCoordinates(const CShaderInstruction& instruction, bool flag,
                                             CGen4LIRInstructionList* list);
    // Pass 0, after CubeMapGradientTextureCoordinates: s into S(3, 3), t into S(4, 3) and
    // ds/dx, ds/dy, dt/dx, dt/dy into S(2, 0..3) for the face the record names; six
    // instructions.
    RETVAL ComputeSecondDerivatives(const SCubeMapDerivatives& face, CGen4LIRInstructionList* list);
    // S(0, 0..3) of every pass from (Cr, Y, Cb, alpha) to (red, green, blue, alpha) in place
    // with the video-range coefficients of mode 0 or 1 (S(1, 0..2) as scratch), twelve
    // instructions a pass and the alpha clamp with `saturateAlpha`; 2 with nothing appended
    // for another mode.
    RETVAL ConvertYUVToRGB(bool saturateAlpha, SAMPLER_COLOR_SPACE_CONVERSION_MODE mode,
                           CGen4LIRInstructionList* list);

protected:
    // Stores owner and table, both depths 0, both stacks empty; references neither.
    CGen4ChannelSerialShaderDecomposer(const void* globalData, PLATFORM platform,
                                       unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                       const CGen4ChannelSerialShaderSymbolTable* symbolTable);
    ~CGen4ChannelSerialShaderDecomposer() override = default;
    // For a family class's test double entering its code inside if blocks.
    void SetIfDepth(unsigned int depth) { m_IfDepth = depth; }

    // ----- the pieces of the flow control and the family loops (...FlowControl.cpp) -----
    // A comparison into the condition flag F(0, pass) of S(source[0], channel[0]) (or, with
    // counter, of the For counter D(0, channel[0])) with S(source[1], channel[1]) or, with
    // immediate, with the immediate 0; the marks per source.
    struct SFlowComparison
    {
        GEN4_CSIL_OPCODE opcode = GEN4_CSIL_OPCODE_FCMP;
        SHADER_COMPARISON comparison = SHADER_COMPARISON_NE;
        SGen4LIRInstructionFlags flags;
        unsigned int pass = 0;
        bool counter = false;
        bool immediate = false;
        unsigned int source[2] = {0, 1};
        unsigned int channel[2] = {0, 0};
        bool negate[2] = {false, false};
        bool absolute[2] = {false, false};
    };
    // Per pass, counter channel `channel` (D(0, channel)) := an ALU result of the start value
    // S(0, 0) or, with fromCounter, of the counter itself, and (a two-source opcode) the step
    // S(2, 0); the marks per source.
    struct SFlowCounterMove
    {
        unsigned int channel;
        bool fromCounter;
        bool negate[2];
        bool absolute[2];
    };
    // R and P of the table, within the table's arrays (1 without a table).
    unsigned int FlowRegs() const;
    unsigned int FlowPasses() const;
    // IF_F, BREAK_F, CONTINUE_F or ENDLOOP_F on F(0, 0) to `label`, with the predicate inverse.
    RETVAL AppendConditionalFlowControl(GEN4_COMMONIL_OPCODE opcode, unsigned int label,
                                        bool inverse, CGen4LIRInstructionList* list);
    RETVAL AppendComparison(const SFlowComparison& comparison, CGen4LIRInstructionList* list);
    RETVAL AppendCounterMove(const SGen4LIRInstructionFlags& flags, GEN4_CSIL_OPCODE opcode,
                             const SFlowCounterMove& move, CGen4LIRInstructionList* list);
    // The For's counter channels loaded, its limit and step loaded, counter += step, stored.
    RETVAL StepForCounter(const SGen4LIRInstructionFlags& flags, const CShaderInstruction& loop,
                          CGen4LIRInstructionList* list);
    // F(0, 0) := counter < limit for each counter channel (the last one's test stands), or,
    // without counterFirst, start < limit.
    RETVAL CompareForCounter(const SGen4LIRInstructionFlags& flags, const CShaderInstruction& loop,
                             bool counterFirst, CGen4LIRInstructionList* list);
    // The While's source 0 at its first selector k loaded; F(0, p) := S(0, k, p) equal to 0
    // (conditional 1) or not, for the passes below `passes`.
    RETVAL CompareWhileCondition(const SGen4LIRInstructionFlags& flags,
                                 const CShaderInstruction& loop, unsigned int passes,
                                 CGen4LIRInstructionList* list);
    // PushLoopLabels, LOOP, (guarded: BREAK_F to the break label where F(0, 0) is clear),
    // label L.
    RETVAL OpenLoopBody(bool guarded, CGen4LIRInstructionList* list);
    // Label C, then EndLoopBody: ENDLOOP to L (conditional: ENDLOOP_F on F(0, 0) with the
    // inverse), label B, PopLoopLabels.
    RETVAL CloseLoopBody(bool conditional, bool inverse, CGen4LIRInstructionList* list);
    RETVAL EndLoopBody(bool conditional, bool inverse, CGen4LIRInstructionList* list);
    // The 4.0 loop top: OpenLoopBody, (For) the counter step, the test of every pass (While)
    // or of the counter (For), BREAK_F where it fails.
    RETVAL OpenTopTestedLoop(const CShaderInstruction& loop, bool isFor,
                             CGen4LIRInstructionList* list);
    // The 4.5 loop end, its instructions without the channel mask: label C, (For) the counter
    // step, the test of pass 0, ENDLOOP_F to L where it holds, label B, PopLoopLabels.
    RETVAL CloseBottomTestedLoop(const CShaderInstruction& loop, bool isFor,
                                 CGen4LIRInstructionList* list);
    // Sources 0 and 1 loaded for channel 0; the marks of each into negate and absolute, unless
    // (without always) the integer-source workaround applied them while loading.
    RETVAL LoadComparedSources(const CShaderInstruction& instruction, bool always, bool negate[2],
                               bool absolute[2], CGen4LIRInstructionList* list);

    // ----- the discards (...Discard.cpp) -----
    struct SDiscard;
    // Per pass the discard form, or (predicated) the flag copies, comparisons and kills.
    RETVAL AppendDiscard(const CShaderInstruction& instruction, const SDiscard& discard,
                         CGen4LIRInstructionList* list);

private:
    // The loop bookkeeping of Decompose: a For or While pushes its position and runs its
    // handler; an end pops the opening position and runs its handler with both instructions.
    RETVAL OpenLoop(CLoopStack& stack, unsigned int position, const CShaderInstruction& instruction,
                    CGen4LIRInstructionList* list);
    RETVAL CloseLoop(CLoopStack& stack, CShaderInstructionList* instructions,
                     const CShaderInstruction& closing, CGen4LIRInstructionList* list);
    // The handler of an opcode without loop bookkeeping.
    RETVAL Dispatch(unsigned int opcode, const CShaderInstruction& instruction,
                    CGen4LIRInstructionList* list);

    CGen4ShaderDecomposer* m_pOwner;
    const CGen4ChannelSerialShaderSymbolTable* m_pCSSymbolTable;
    unsigned int m_IfDepth = 0;
    unsigned int m_LoopDepth = 0;
    CLoopStack m_ForLoops;
    CLoopStack m_WhileLoops;
};

// Render-core family 3: top-tested loops and its own resource query.
class CGen4_0ChannelSerialShaderDecomposer : public CGen4ChannelSerialShaderDecomposer
{
public:
    CGen4_0ChannelSerialShaderDecomposer(const void* globalData, PLATFORM platform,
                                         unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                         const CGen4ChannelSerialShaderSymbolTable* table)
        : CGen4ChannelSerialShaderDecomposer(globalData, platform, executionSize, owner, table)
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
    RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                       CGen4LIRInstructionList* list) override;

protected:
    ~CGen4_0ChannelSerialShaderDecomposer() override = default;
};

// Render-core families 4 and 6: guarded bottom-tested loops and their resource query.
class CGen4_5ChannelSerialShaderDecomposer : public CGen4ChannelSerialShaderDecomposer
{
public:
    CGen4_5ChannelSerialShaderDecomposer(const void* globalData, PLATFORM platform,
                                         unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                         const CGen4ChannelSerialShaderSymbolTable* table)
        : CGen4ChannelSerialShaderDecomposer(globalData, platform, executionSize, owner, table)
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
    RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                       CGen4LIRInstructionList* list) override;

protected:
    ~CGen4_5ChannelSerialShaderDecomposer() override = default;
};

// Render-core family 7: the 4/6 loops, its own sampling, texel loads and resource query.
class CGen5_75ChannelSerialShaderDecomposer : public CGen4_5ChannelSerialShaderDecomposer
{
public:
    CGen5_75ChannelSerialShaderDecomposer(const void* globalData, PLATFORM platform,
                                          unsigned int executionSize, CGen4ShaderDecomposer* owner,
                                          const CGen4ChannelSerialShaderSymbolTable* table)
        : CGen4_5ChannelSerialShaderDecomposer(globalData, platform, executionSize, owner, table)
    {
    }

    RETVAL Initialize() override;
    RETVAL DecomposeLoadInstruction(const CShaderInstruction& instruction,
                                    CGen4LIRInstructionList* list) override;
    RETVAL DecomposeSampleInstruction(const CShaderInstruction& instruction,
                                      CGen4LIRInstructionList* list) override;
    RETVAL DecomposeSampleInstructionGradient(const CShaderInstruction& instruction,
                                              CGen4LIRInstructionList* list) override;
    RETVAL DecomposeSampleInstructionSIMD8(const CShaderInstruction& instruction,
                                           CGen4LIRInstructionList* list) override;
    RETVAL DecomposeResinfoInstruction(const CShaderInstruction& instruction,
                                       CGen4LIRInstructionList* list) override;
    // The array index of an array resource (type 3: S(0, 1), type 5: S(0, 2)) of every pass
    // clamped below 511.0, read through source 0's marks of `coordinate` and written back so
    // modified: the comparisons of every pass, then the selects. 2 with nothing appended for
    // another type.
    RETVAL ClampArrayIndexWA(CGen4LIRInstructionList* list, SHADER_RESOURCE_TYPE type,
                             const SShaderSourceRegisterToken& coordinate);

protected:
    ~CGen5_75ChannelSerialShaderDecomposer() override = default;
};
} // namespace GHAL3D
