// CGen4PixelShaderDecomposer.h: GHAL3D::CGen4PixelShaderDecomposer, the stage decomposer that
// turns one pixel shader of the shader IR into the LIR of one pixel kernel, and its render-core
// family classes GHAL3D::CGen4_0PixelShaderDecomposer (family 3) and
// GHAL3D::CGen4_5PixelShaderDecomposer (families 4, 6 and 7; family 7 has no pixel class of
// its own, its channel-serial decomposer is the family-7 one).
//
// The pixel kernel program creates one object per compile (one dispatch form: SIMD16 with
// execution size 16, one pass, two registers per value; SIMD32 with 16, two passes, two
// registers), hands it to the kernel function list and deletes it when the compile ends. The
// object owns a channel-serial decomposer, created by Initialize with this object as its
// owner, to which it hands every ordinary IR instruction; it answers every stage question the
// channel-serial decomposer forwards (sampler states from the kernel key, indexed registers
// from the shader's declarations, the loop and function labels, the scratch counters, the
// deepest nesting, the kill flag) and adds what only a pixel kernel has: the prolog that
// unpacks the payload and interpolates the inputs, the epilog that writes the render targets,
// and the stores into input and output registers.
//
// A pixel kernel's LIR is laid out as prolog (main function only), the function's
// instructions, epilog (main function only), every instruction then given its unwritten
// destinations as sources.
//
// Files by role: the object, its life cycle, the function layout, the routing of instructions
// and the register stores (this class's .cpp); the answers to the stage questions: key and
// declaration queries, labels, counters, depth maxima and the spill and fill forwarders
// (...Queries.cpp); the prolog, 1/W, the barycentric coordinates, the interpolation of inputs
// and the user clip planes (...Prolog.cpp); the special inputs and the register loads
// (...Inputs.cpp); fog, alpha test and line anti-aliasing (...Fog.cpp); the render-target
// write epilog and its opcode tables (...Epilog.cpp). The pixel operations are declared here in
// their virtual-table order.
#pragma once

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4StageLabels.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CQueue.h"
#include "GHAL3D/gen4/lir/instructions/Gen4StageILOpcode.h"

namespace GHAL3D
{
class CGen4ChannelSerialShaderDecomposer;
class CGen4PixelShaderSymbolTable;
class CPixelShader;
class CShaderInputDecl;
struct SGen4PixelShaderKernelProgramCacheKey;
struct SGen6PixelShaderKernelProgramCacheKey;
enum SHADER_USAGE : uint32_t;
enum SHADER_INTERPOLATION_MODE : uint32_t;

class CGen4PixelShaderDecomposer : public CGen4ShaderDecomposer
{
public:

    // Label numbers are 15 bits: a request succeeds only while the advanced counter stays at
    // or below this value; 0 stands for no label.
    static constexpr unsigned int kMaxLabel = 32767;
    // Work-around byte and bit under which a shader's depth output is not used.
    static constexpr unsigned int kComputedDepthWaByte = 21;
    static constexpr unsigned char kComputedDepthWaMask = 0x04;

    // The class of the render-core family (the third platform word): 3 the 4.0 class, 4, 6
    // and 7 the 4.5 class; any other family gives 2 with out null. 8 (out null) when the
    // object cannot be allocated; a failing Initialize releases the channel-serial
    // decomposer and the object, and its result is returned with out null. The shader, the
    // key and the table stay the kernel program's.
    static RETVAL Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                         const CPixelShader* shader,
                         const SGen4PixelShaderKernelProgramCacheKey* key,
                         const CGen4PixelShaderSymbolTable* symbolTable,
                         CGen4PixelShaderDecomposer*& out);
    // The newer families' key: 2 with out null, nothing allocated (no pixel class serves it).
    static RETVAL Create(const void* globalData, PLATFORM platform, unsigned int executionSize,
                         const CPixelShader* shader,
                         const SGen6PixelShaderKernelProgramCacheKey* key,
                         const CGen4PixelShaderSymbolTable* symbolTable,
                         CGen4PixelShaderDecomposer*& out);
    // Deletes the channel-serial decomposer, drops one reference (destroying the object at the
    // last) and nulls the pointer; nothing for null.
    static void Delete(CGen4PixelShaderDecomposer*& decomposer);

    // The key of this compile, also stored in `key`.
    const SGen4PixelShaderKernelProgramCacheKey*
    GetCacheKey(const SGen4PixelShaderKernelProgramCacheKey*& key) const;
    // No object holds the newer key: null, also stored in `key`.
    const SGen6PixelShaderKernelProgramCacheKey*
    GetCacheKey(const SGen6PixelShaderKernelProgramCacheKey*& key) const;
    // Whether the kernel writes the shader's depth output: the shader's ComputesDepth, unless
    // the computed-depth work-around is set.
    bool ComputesDepth(const CPixelShader* shader) const;

    const CPixelShader* PixelShader() const { return m_pPixelShader; }
    const CGen4PixelShaderSymbolTable* PixelSymbolTable() const { return m_pPixelSymbolTable; }
    CGen4ChannelSerialShaderDecomposer* ChannelSerialDecomposer() const
    {
        return m_pChannelSerialDecomposer;
    }
    const CShaderFunction* CurrentFunction() const { return m_pCurrentFunction; }
    bool KillsPixel() const { return m_KillsPixel; }

    // ----- sampler states from the key's non-orthogonal state: 0 for a sampler above 15 -----
    bool GetSamplerColorSpaceConversionEnable(unsigned int sampler) const override;
    unsigned int GetSamplerColorSpaceConversionMode(unsigned int sampler) const override;
    bool GetSamplerChromaKeyEnable(unsigned int sampler) const override;
    unsigned int GetSamplerChromaKeyMode(unsigned int sampler) const override;
    bool GetForceSampleInstruction(unsigned int sampler) const override;
    // The type of the declared resource; 0 beyond the declarations.
    unsigned int GetShaderResourceType(unsigned int resource) const override;

    // ----- indexed registers from the shader's declarations: false beyond them -----
    bool IsOutputRegisterIndexed(unsigned int reg) const override;
    bool IsInputRegisterIndexed(unsigned int reg) const override;
    unsigned int GetMaxIndexedInputRegisterNum() const override;
    unsigned int GetNumIndexedInputRegisters() const override;
    // Whether indexed inputs live in scratch space: false only in the SIMD8 shape (one
    // register per value, one pass, execution size 8) with no indexed input above 15.
    bool UsesScratchSpaceIndirectInputs() const override;

    // ----- the function being decomposed -----
    // Whether the current function is the shader's first one (null while the shader has no
    // function, so true only before the first DecomposeFunction then).
    bool DecomposingMainFunction() const override;
    // The current function's number; 0 before the first.
    unsigned int CurrentShaderFunctionNumber() const override;

    // ----- labels: one counter from 1 for the loop, continue, break and function labels -----
    // Takes three new labels as the loop, continue and break labels of a new innermost loop:
    // 1; 2 (the counter stays advanced, nothing pushed) when they would pass kMaxLabel; 8
    // (nothing pushed) without memory.
    RETVAL PushLoopLabels() override;
    // Pops the innermost loop's labels: 1; 2 with no loop open.
    RETVAL PopLoopLabels() override;
    // Not on this path: 2.
    RETVAL PushOneJIPLabel() override;
    RETVAL PopOneJIPLabel() override;
    RETVAL PushOneBreakLabel() override;
    RETVAL PopOneBreakLabel() override;
    // The function's label, a new one the first time: 1. For a new function label is set to
    // the counter, which advances by one; 2 (nothing recorded) when that passes kMaxLabel; 8
    // when the table cannot record it.
    RETVAL GetFunctionLabel(unsigned int function, unsigned int& label) override;
    // The innermost loop's labels; 0 with none open.
    unsigned int GetLoopLabel() const override;
    unsigned int GetContinueLabel() const override;
    unsigned int GetBreakLabel() const override;
    unsigned int GetJIPLabel() const override; // 0
    bool NoJIPLabel() const override;          // false

    // ----- scratch counters and depth maxima -----
    unsigned int GetNumTemporaryScratchSpaceWrites() const override;
    unsigned int GetNumOutputScratchSpaceWrites() const override;
    unsigned int GetNumSpillFillScratchSpaceReadWrites() const override;
    void AddTemporaryScratchSpaceWrite() override;
    void AddOutputScratchSpaceWrite() override;
    void AddSpillFillScratchSpaceReadWrite() override;
    unsigned int GetMaxIfDepth() const override;
    unsigned int GetMaxLoopDepth() const override;
    void TrackMaxIfDepth(unsigned int depth) override;
    void TrackMaxLoopDepth(unsigned int depth) override;

    // Lays out one function: it becomes the current function; for the main function the
    // prolog; every instruction of the function through Decompose, stopping at the first
    // failure; when all succeeded, the epilog (main function only) and then every LIR
    // instruction of the list given its unwritten destinations as sources. The first failure,
    // else the last result.
    RETVAL DecomposeFunction(CShaderFunction* function, CGen4LIRInstructionList* list) override;
    // With a pixel shader: the kill flag set, 1; without one 2.
    RETVAL SetKillsPixel() override;
    // Passed to the channel-serial decomposer unchanged (2 without one).
    RETVAL InsertRegSpill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                          CInstructionOrder::CIterator& position, CInstructionOrder& order,
                          unsigned int firstRegister, unsigned int registerCount,
                          unsigned int scratchLocation, bool divergent = false) override;
    RETVAL InsertRegFill(const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList* list,
                         CInstructionOrder::CIterator& position, CInstructionOrder& order,
                         unsigned int firstRegister, unsigned int registerCount,
                         unsigned int scratchLocation, bool unused) override;
    // The base's, then the channel-serial decomposer of the family with this object as owner:
    // 1, or the first failure (8 also when the function-label table has no buckets).
    RETVAL Initialize() override;
    // Reads instruction `index` of the function's list (the default instruction beyond it). A
    // move into an output of a shader without flow control goes straight to the channel-serial
    // unary handler, its saturation dropped when the shader reports that output saturated (the
    // render-target write clamps it then); every other instruction goes to the channel-serial
    // dispatch. The handler's result, the read's failure, or 2 without a channel-serial
    // decomposer.
    RETVAL Decompose(unsigned int index, CShaderInstructionList* instructions,
                     CGen4LIRInstructionList* list) override;

    // ----- the added operations, in virtual-table order -----
    // The first LIR of the main function: payload joins, the second pass's header copies, pixel
    // positions and deltas, 1/W and W, the barycentric coordinates, every declared input (the
    // texture coordinates first), the fog coordinate, the outputs at (0, 0, 0, 1), the
    // temporaries' inits, the call stack and the user clip planes. The first failure.
    virtual RETVAL AddProlog(CGen4LIRInstructionList* list);
    // The render-target writes; 2 in this class (the family classes give their tables).
    virtual RETVAL AddEpilog(CGen4LIRInstructionList* list);
    // The plane of 1/W at every pixel of each pass into PixelInvW.
    virtual RETVAL InterpolateInverseW(CGen4LIRInstructionList* list);
    // The perspective (W-multiplied) and linear barycentric coordinates the key's barycentric
    // mode asks for.
    virtual RETVAL ComputeBarycentricB0B1(CGen4LIRInstructionList* list);
    virtual RETVAL PositionInput(CGen4LIRInstructionList* list, unsigned int reg,
                                 SHADER_CHANNEL channel);
    virtual RETVAL VFaceInput(CGen4LIRInstructionList* list, unsigned int reg,
                              SHADER_CHANNEL channel);
    virtual RETVAL SecondaryColorInput(CGen4LIRInstructionList* list, unsigned int reg,
                                       SHADER_CHANNEL channel, SHADER_INTERPOLATION_MODE mode);
    virtual RETVAL InterpolateComponent(CGen4LIRInstructionList* list, unsigned int reg,
                                        SHADER_CHANNEL channel, SHADER_USAGE usage,
                                        SHADER_INTERPOLATION_MODE mode);
    virtual RETVAL InterpolateClipDistance(CGen4LIRInstructionList* list, unsigned int reg,
                                           SHADER_CHANNEL channel);
    // Every declared channel of input register `reg` into D(0, c) by its usage, corrected for
    // perspective, then stored into the input register. Nothing for an undeclared register.
    virtual RETVAL ComputeInterpolatedAttribute(unsigned int reg, const CShaderInputDecl* inputs,
                                                CGen4LIRInstructionList* list);
    virtual RETVAL PerspectiveCorrectComponent(CGen4LIRInstructionList* list,
                                               SHADER_CHANNEL channel, SHADER_USAGE usage,
                                               SHADER_INTERPOLATION_MODE mode);
    // Discards the pixels where an enabled clip distance is negative. 2 for a clip-distance mask
    // of a register that has no setup data (register 2 and above).
    virtual RETVAL UserClipPlanes(CGen4LIRInstructionList* list);
    virtual RETVAL ComputeFogFactor(CGen4LIRInstructionList* list, unsigned int a, unsigned int b);
    virtual RETVAL ApplyFog(CGen4LIRInstructionList* list, unsigned int reg);
    virtual RETVAL AlphaTest(CGen4LIRInstructionList* list, unsigned int reg);
    // 2 in this class (the family classes give their forms).
    virtual RETVAL LineAntiAliasing(CGen4LIRInstructionList* list, unsigned int reg);
    virtual RETVAL LoadRegister(CGen4LIRInstructionList* list, SHADER_REGISTER_FILE file,
                                unsigned int reg, SHADER_CHANNEL channel, unsigned int value,
                                SHADER_CHANNEL valueChannel);
    // Copies channel `valueChannel` of destination value `value` of the channel-serial table
    // into channel `channel` of input (file 2) or output (file 3) register `reg`: per pass a
    // COPYREG of the value's registers; when the register is indexed (an output, or an input
    // while UsesScratchSpaceIndirectInputs), also per pass a block scratch write with the pass's
    // header at offset R x (P x (4 x reg + channel) + pass), for outputs above the output
    // scratch base and counted first with AddOutputScratchSpaceWrite. 2 for another file, and
    // for a register or channel the table does not hold (nothing is ever copied into register
    // 0, the thread header); the first failure otherwise.
    virtual RETVAL StoreRegister(CGen4LIRInstructionList* list, unsigned int value,
                                 SHADER_CHANNEL valueChannel, SHADER_REGISTER_FILE file,
                                 unsigned int reg, SHADER_CHANNEL channel);

    // The epilog of a family class's three opcode tables (16 write forms, 8 clear forms, 8
    // dual-source forms). 2 for a colour clear with destination depth, dual-source blending or
    // no colour input, and for a kernel whose last write would not end the thread.
    RETVAL AddEpilog(const GEN4_PSIL_OPCODE* writeTable, const GEN4_PSIL_OPCODE* clearTable,
                     const GEN4_PSIL_OPCODE* dualSourceTable, CGen4LIRInstructionList* list);

    // The key's barycentric mode: bit 0 linear, bit 1 perspective coordinates.
    unsigned int BarycentricMode() const;
    // The mode of a usage's default interpolation (mode 1) from the key.
    unsigned int DefaultInterpolationMode(unsigned int usage, unsigned int channel) const;

protected:
    // The coverage multiply of LineAntiAliasing, once the family form decided that it acts.
    RETVAL MultiplyAntialiasAlpha(CGen4LIRInstructionList* list, unsigned int writeIndex,
                                  GEN4_PSIL_OPCODE opcode);
    const SGen4PixelShaderKernelProgramCacheKey* Key() const { return m_pKey; }

    // Stores the shader, the key and the table; no channel-serial decomposer, no current
    // function, the label counter at 1, everything else empty or 0.
    CGen4PixelShaderDecomposer(const void* globalData, PLATFORM platform,
                               unsigned int executionSize, const CPixelShader* shader,
                               const SGen4PixelShaderKernelProgramCacheKey* key,
                               const CGen4PixelShaderSymbolTable* symbolTable);
    // Deletes the channel-serial decomposer (if Delete has not already).
    ~CGen4PixelShaderDecomposer() override;

    // The owned channel-serial decomposer (one reference); null until Initialize.
    CGen4ChannelSerialShaderDecomposer* m_pChannelSerialDecomposer = nullptr;

private:
    const CPixelShader* m_pPixelShader;
    const SGen4PixelShaderKernelProgramCacheKey* m_pKey;
    const CGen4PixelShaderSymbolTable* m_pPixelSymbolTable;
    CShaderFunction* m_pCurrentFunction = nullptr;
    CGen4StageLabels m_Labels{1, kMaxLabel};
    unsigned int m_TemporaryScratchWrites = 0;
    unsigned int m_OutputScratchWrites = 0;
    unsigned int m_SpillFillScratchReadWrites = 0;
    unsigned int m_MaxIfDepth = 0;
    unsigned int m_MaxLoopDepth = 0;
    bool m_KillsPixel = false;
};

// Render-core family 3.
class CGen4_0PixelShaderDecomposer : public CGen4PixelShaderDecomposer
{
public:
    CGen4_0PixelShaderDecomposer(const void* globalData, PLATFORM platform,
                                 unsigned int executionSize, const CPixelShader* shader,
                                 const SGen4PixelShaderKernelProgramCacheKey* key,
                                 const CGen4PixelShaderSymbolTable* symbolTable)
        : CGen4PixelShaderDecomposer(globalData, platform, executionSize, shader, key, symbolTable)
    {
    }

    RETVAL Initialize() override;
    RETVAL AddEpilog(CGen4LIRInstructionList* list) override;
    // One line interpolation of the 1/W plane from the pixel deltas per pass.
    RETVAL InterpolateInverseW(CGen4LIRInstructionList* list) override;
    // Acts with dual-source blending, antialias alpha present and sent to the render target.
    RETVAL LineAntiAliasing(CGen4LIRInstructionList* list, unsigned int writeIndex) override;

    static const GEN4_PSIL_OPCODE g_cWriteRTOpcodeTable[16];
    static const GEN4_PSIL_OPCODE g_cClearWriteRTOpcodeTable[8];
    static const GEN4_PSIL_OPCODE g_cDualSourceBlendingWriteRTOpcodeTable[8];

protected:
    ~CGen4_0PixelShaderDecomposer() override = default;
};

// Render-core families 4, 6 and 7.
class CGen4_5PixelShaderDecomposer : public CGen4PixelShaderDecomposer
{
public:
    CGen4_5PixelShaderDecomposer(const void* globalData, PLATFORM platform,
                                 unsigned int executionSize, const CPixelShader* shader,
                                 const SGen4PixelShaderKernelProgramCacheKey* key,
                                 const CGen4PixelShaderSymbolTable* symbolTable)
        : CGen4PixelShaderDecomposer(globalData, platform, executionSize, shader, key, symbolTable)
    {
    }

    RETVAL Initialize() override;
    RETVAL AddEpilog(CGen4LIRInstructionList* list) override;
    // Acts with dual-source blending and antialias alpha present but not sent to the render
    // target.
    RETVAL LineAntiAliasing(CGen4LIRInstructionList* list, unsigned int writeIndex) override;

    static const GEN4_PSIL_OPCODE g_cWriteRTOpcodeTable[16];
    static const GEN4_PSIL_OPCODE g_cClearWriteRTOpcodeTable[8];
    static const GEN4_PSIL_OPCODE g_cDualSourceBlendingWriteRTOpcodeTable[8];

protected:
    ~CGen4_5PixelShaderDecomposer() override = default;
};
} // namespace GHAL3D
