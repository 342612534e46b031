// CShaderCompiler.h: GHAL3D::CShaderCompiler, the machine-independent optimiser of the shader
// IR, with the controls that switch its optional passes on and the process-wide inline policy.
//
// The compiler works on one shader at a time. Every pass is a virtual operation, so a derived
// compiler (CGen4ShaderCompiler, the only concrete one) fixes the order in which they run and a
// test can watch or replace any of them. The passes that rewrite code share one shape: each
// function's instruction list is copied into a new list with the changes, and the new list
// replaces the old one only when something changed, so a function the pass leaves alone keeps
// its list object and its instruction-position table. A pass stops at the first failing
// result word (2 unsupported, 8 out of memory) and returns it; what it rebuilt before keeps its
// new form, which means the same as the old one.
//
// The pass operations live beside this file, one per file, in GHAL3D/shader/optimiser/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CShader;
class CShaderFunction;
class CShaderInstruction;
class CShaderInstructionList;
class CShaderConditionalExpressionSimplifier;
class CShaderDirectConstantBufferAccessList;
class CShaderLoopInformation;

// The optional passes, one bit each in the pass-flag byte of the controls.
enum : uint8_t
{
    SHADER_COMPILER_PASS_INDIRECT_TEMPORARY_REMOVAL = 0x01,
    SHADER_COMPILER_PASS_CALL_CND_TRANSLATION = 0x02,
    SHADER_COMPILER_PASS_LOOP_UNROLLING = 0x04,
    SHADER_COMPILER_PASS_CONDITIONAL_EXPRESSION_SIMPLIFICATION = 0x08,
    SHADER_COMPILER_PASS_TRIVIAL_SWITCH_REMOVAL = 0x10,
    SHADER_COMPILER_PASS_SWITCH_TRANSLATION = 0x20,
    SHADER_COMPILER_PASS_EARLY_RETURN_REMOVAL = 0x40,
    SHADER_COMPILER_PASS_INLINE_SUBSTITUTION = 0x80,
};

// What a caller asks of one compilation. Byte-packed; only the pass flags and the
// loop-unrolling limit are read, the other fields are carried with their defaults.
struct __attribute__((packed)) SShaderCompilerControls
{
    uint8_t m_passFlags;           // SHADER_COMPILER_PASS_* bits
    uint8_t m_secondFlags;         // not read
    uint8_t m_reserved0[3];        // not read
    uint32_t m_loopUnrollingLimit; // handed to LoopUnrolling
    uint32_t m_value16;            // not read
    uint8_t m_reserved1[5];        // not read
};
static_assert(sizeof(SShaderCompilerControls) == 18, "compiler controls are 18 bytes");
static_assert(offsetof(SShaderCompilerControls, m_secondFlags) == 1, "second flags at 1");
static_assert(offsetof(SShaderCompilerControls, m_loopUnrollingLimit) == 5, "limit at 5");
static_assert(offsetof(SShaderCompilerControls, m_value16) == 9, "value at 9");
static_assert(offsetof(SShaderCompilerControls, m_reserved1) == 13, "tail at 13");

// Every pass on, loop-unrolling limit 64: the controls every caller passes.
extern const SShaderCompilerControls g_cInitShaderCompilerControls;

// How far inline substitution goes: 0 never, 1 every call (a shader with recursion reachable
// from its main function is refused), any other value within the instruction budget chosen
// from the smallest functions first. 1 at start; nothing in the driver changes it.
extern uint32_t g_CompilerInlineFunctionPolicy;

class CShaderCompiler : public tSTD::CObject<CAllocator>
{
public:
    using CCountArray = tSTD::CArray<unsigned int, CAllocator>;
    using CFlagSet = tSTD::CBitSet<CAllocator>;
    // The loop records of one list, by loop ordinal (the position of the loop start among the
    // list's loop starts).
    using CLoopArray = tSTD::CArray<CShaderLoopInformation*, CAllocator>;

    // Budget and call cost of the inlining run of the pass order.
    static constexpr unsigned int kInlineBudget = 512;
    static constexpr unsigned int kInlineCallCost = 4;
    // Under every policy a function takes in no body that would make its list longer than
    // this many instructions; the call stays a call. Without it a chain of functions each
    // calling the next twice would double in size at every level.
    static constexpr unsigned int kInlineSizeLimit = 8192;
    // The call-depth limiter acts from this static call depth on, and lets this many calls be
    // active at once.
    static constexpr unsigned int kCallDepthLimit = 32;

    // ----- virtual operations, in slot order -----

    ~CShaderCompiler() override = default;

    // Runs the passes on the shader; this base runs none and returns 1.
    virtual RETVAL Compile(CShader* shader, const SShaderCompilerControls& controls);
    virtual RETVAL Initialize();
    // The shader's own PreCompile (every instruction read and checked) and, on success, its
    // listing hook.
    virtual RETVAL PreCompile(CShader* shader);
    // The shader's own PostCompile, which marks it compiled.
    virtual RETVAL PostCompile(CShader* shader);
    // Splits the shader's instruction list into the main function and one function per label.
    virtual RETVAL FindFunctions(CShader* shader);
    virtual RETVAL IndirectTemporaryRemoval(CShader* shader);
    // Flattens the loops whose body runs at most once. Not in the pass order.
    virtual RETVAL TrivialLoopRemoval(CShader* shader);
    // Replaces counted loops of at most `limit` instructions in all by copies of their bodies,
    // and flattens the loops whose body runs at most once.
    virtual RETVAL LoopUnrolling(CShader* shader, unsigned int limit);
    virtual RETVAL
    ConditionalExpressionSimplification(CShader* shader,
                                        CShaderConditionalExpressionSimplifier* simplifier);
    // Switches with at most one label and no conditional way out become straight code or an if.
    virtual RETVAL TrivialSwitchRemoval(CShader* shader);
    // Every remaining switch becomes a loop that runs once, with one if-block per label.
    virtual RETVAL SwitchTranslation(CShader* shader);
    // Every function gets a single return at its end.
    virtual RETVAL EarlyReturnRemoval(CShader* shader);
    // Conditional calls become an if around a call.
    virtual RETVAL CallCndTranslation(CShader* shader);
    // Bounds the number of active calls at run time when the call graph is deep or recursive.
    virtual RETVAL CallDepthLimiter(CShader* shader);
    // Replaces calls by the called function's body, as far as the inline policy says.
    virtual RETVAL InlineSubstitution(CShader* shader, unsigned int budget, unsigned int callCost);
    // Not in the pass order.
    virtual RETVAL ConstantBufferToConstantRegister(CShader* shader, unsigned int budget);
    // Records callers and callees, analyses the graph and counts the call sites.
    virtual RETVAL BuildCallGraph(CShader* shader);
    // Not in the pass order: every sample of the shader's undivided list becomes a move of 0.5.
    virtual RETVAL SampleInstructionRemoval(CShader* shader);
    // The number of instructions of the function's list.
    virtual unsigned int CompiledFunctionSizeEstimator(CShaderFunction* function) const;

    // ----- shared rules -----

    // The nesting rule of every pass that counts depths: 84, 100, 102 and 104 open a loop and
    // 85, 101, 103 and 105 close one; 78 to 81 and 96 open a condition and 83 and 99 close
    // one; nothing else (82 included) changes either depth. Always 1.
    RETVAL TrackConditionNesting(SHADER_OPCODE opcode, unsigned int& loopDepth,
                                 unsigned int& conditionDepth) const;

    // ----- per-function and per-list steps of the passes -----

    RETVAL FuncBuildCallGraph(CShader* shader, CShaderFunction* function);
    RETVAL FuncCountCallSites(CShader* shader, CShaderFunction* function);

    RETVAL ListCallCndTranslation(CShaderInstructionList* in, CShader* shader,
                                  CShaderInstructionList* out, bool& changed);
    RETVAL FuncCallCndTranslation(CShader* shader, CShaderFunction* function);

    RETVAL ListCallDepthLimiter(bool isMainFunction, unsigned int counter,
                                CShaderInstructionList* in, CShader* shader,
                                CShaderInstructionList* out, bool& changed);
    RETVAL FuncCallDepthLimiter(unsigned int counter, CShader* shader, CShaderFunction* function);

    // Describes every loop of the list with a record, stored in the empty array by loop
    // ordinal (the caller deletes the records, also after a failure). 2 for a loop end
    // outside any loop or closing a body with a block left open; 8 without memory.
    RETVAL ListGatherLoopInformation(unsigned int registerCount, CShaderInstructionList* list,
                                     CLoopArray* loops);
    // Appends to `out` the list with the loops the records mark unrolled and the trivial ones
    // flattened.
    RETVAL ListLoopUnrolling(CShaderInstructionList* in, CShaderInstructionList* out,
                             CLoopArray* loops);
    RETVAL FuncLoopUnrolling(CShaderFunction* function, CShader* shader, unsigned int limit);
    // Sets `changed` and fills `out` with the flattened list when the list has a loop whose
    // body runs at most once.
    RETVAL ListTrivialLoopRemoval(CShaderInstructionList* in, CShaderInstructionList* out,
                                  bool& changed);
    RETVAL FuncTrivialLoopRemoval(CShaderFunction* function);

    RETVAL ListTrivialSwitchRemoval(CShaderInstructionList* in, CShaderInstructionList* out,
                                    bool& changed);
    RETVAL FuncTrivialSwitchRemoval(CShaderFunction* function);

    // Translates from `index` on. Entered with `changed` clear it copies the list and
    // translates every switch it meets; entered with `changed` set it translates the switch at
    // `index` and returns with `index` on that switch's end.
    RETVAL ListSwitchTranslation(CShaderInstructionList* in, CShader* shader, unsigned int& index,
                                 CShaderInstructionList* out, bool& changed);
    RETVAL FuncSwitchTranslation(CShader* shader, CShaderFunction* function);
    // Drops every if testing one source that is immediately followed by its end of if.
    RETVAL EmptyIfDeletion(CShaderInstructionList* in, CShaderInstructionList* out);

    RETVAL ListEarlyReturnRemoval(bool isMainFunction, CShaderInstructionList* in, CShader* shader,
                                  CShaderInstructionList* out, bool& changed);
    RETVAL FuncEarlyReturnRemoval(CShader* shader, CShaderFunction* function);

    // One sweep of inline substitution; `secondSweep` selects the budget counts.
    RETVAL InlineSubstitutionPass(CShader* shader, bool secondSweep, CCountArray& inlineCounts);
    RETVAL InlineFunctionCallees(CShaderFunction* function, CShader* shader, bool secondSweep,
                                 CCountArray& inlineCounts);
    // Appends the body of the function the call names: every instruction but its label and
    // returns. `inlined` is set when the body was appended.
    RETVAL InlineFunctionCall(const CShaderInstruction& call, CShader* shader,
                              CShaderInstructionList* out, bool& inlined);
    // The budget rule of inline substitution: from the sizes of the live functions (main
    // included in `total`), how many call sites of each function the second sweep may inline.
    // `total` comes back as the estimated size after that inlining.
    void ChooseInlineCounts(CShader* shader, unsigned int budget, unsigned int callCost,
                            const CCountArray& sizes, CCountArray& inlineCounts, CFlagSet& chosen,
                            int64_t& total) const;

    // Indirect temporary removal: marks the arrays a function addresses through a register (or
    // with an offset outside the array's 4096 slots), and rewrites a function's constant-offset
    // elements of the other arrays to the temporaries of the shared element map (the Func form
    // installs one function's new list at once; the pass installs all of them together).
    RETVAL FuncIndirectTemporaryRemovalScan(CShader* shader, CShaderFunction* function,
                                            CFlagSet* registerIndexed);
    RETVAL FuncIndirectTemporaryRemoval(CShader* shader, CShaderFunction* function,
                                        CCountArray* map, CFlagSet* assigned,
                                        CFlagSet* registerIndexed, unsigned int slotCount);
    RETVAL ListIndirectTemporaryRemoval(CShader* shader, CShaderInstructionList* in,
                                        CShaderInstructionList* out, CCountArray* map,
                                        CFlagSet* assigned, CFlagSet* registerIndexed,
                                        unsigned int slotCount, bool& changed);

    // Conditional-expression simplification of one function (the simplifier reset for it) and
    // of one list.
    RETVAL
    FuncConditionalExpressionSimplification(CShaderFunction* function,
                                            CShaderConditionalExpressionSimplifier* simplifier);
    RETVAL
    ListConditionalExpressionSimplification(CShaderInstructionList* in, CShaderInstructionList* out,
                                            CShaderConditionalExpressionSimplifier* simplifier,
                                            bool& changed);

    // Constant-buffer remapping: records one function's direct constant-buffer reads with their
    // weights, and rewrites the reads that the shader's constant-buffer map holds in constant
    // registers.
    RETVAL FuncConstantBufferToConstantRegisterWeights(CShaderDirectConstantBufferAccessList* list,
                                                       CShaderFunction* function);
    RETVAL ListConstantBufferToConstantRegisterRemap(CShader* shader, CShaderInstructionList* in,
                                                     CShaderInstructionList* out, bool& changed);
    RETVAL FuncConstantBufferToConstantRegisterRemap(CShader* shader, CShaderFunction* function);

protected:
    CShaderCompiler() = default;
};
} // namespace GHAL3D
