// CShaderLoopInformation.h: GHAL3D::CShaderLoopInformation, the description of one loop of a
// shader function, and GHAL3D::CShaderLoopInductionVar, one induction variable of it.
//
// Loop discovery (CShaderCompiler::ListGatherLoopInformation) makes one record per loop start
// (IR opcode 84) of a list, feeds it while it scans the body and finishes it at the loop end;
// loop unrolling reads the finished records. A record says where the loop starts and ends, how
// it is left (the conditional break of a canonical counted-loop head, or the earliest top-level
// unconditional break), what its body contains, which temporary channels the body writes (the
// definition set, four bits per register) and which induction variables it has.
//
// The first variable of the list is always the primary one: loop discovery makes it valid when
// it recognises the canonical head
//     mov T.mask, l(start); loop; cmp C.c, T.ch, end; breakc C.c
// and it alone decides unrolling: the constant iteration count and the rewrite of relative
// addressing use its fields only. Further variables are found by CheckForIV (a register
// channel stepped by one add of an immediate, or a copy of another variable); their starts
// and ends are derived at the loop end and kept for the accessors.
//
// The analysis operations (CheckForIV, DeriveIterationCount, FindStartValueForIV,
// ProcessIVAtLoopEnd, DeriveBound) live in CShaderLoopInformationAnalysis.cpp.
#pragma once

#include <cstdint>

#include "GHAL3D/allocator"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CLinkedList.h"
#include "tSTD/CObject.h"
#include "tSTD/Numeric.h"

namespace GHAL3D
{
class CShaderInstructionList;

// No instruction index, no register.
inline constexpr uint32_t g_cShaderLoopNoIndex = 0xFFFFFFFFu;

class CShaderLoopInductionVar : public tSTD::CObject<CAllocator>
{
public:
    // Makes a valid variable for the register channel holding one reference: 1, or the
    // failure (8 without memory) with out null.
    static RETVAL Create(uint32_t index, SHADER_CHANNEL channel, CShaderLoopInductionVar*& out);
    // Releases one reference (destroying the variable at zero) and nulls the pointer.
    static void Delete(CShaderLoopInductionVar*& variable);

    ~CShaderLoopInductionVar() override = default;
    // Does nothing; 1.
    virtual RETVAL Initialize();

    bool IsValid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    uint32_t GetIndex() const { return m_index; }
    void SetIndex(uint32_t index) { m_index = index; }
    SHADER_CHANNEL GetChannel() const { return m_channel; }
    void SetChannel(SHADER_CHANNEL channel) { m_channel = channel; }

    uint32_t GetStepInstructionIndex() const { return m_stepInstructionIndex; }
    uint32_t GetStepInstructionCount() const { return m_stepInstructionCount; }
    // Counts one more step (or copy) instruction; the index is kept only while there is one.
    void AddStepInstructionIndex(uint32_t i)
    {
        ++m_stepInstructionCount;
        m_stepInstructionIndex = m_stepInstructionCount == 1 ? i : g_cShaderLoopNoIndex;
    }

    SHADER_OPCODE_TYPE GetType() const { return m_type; }
    void SetType(SHADER_OPCODE_TYPE type) { m_type = type; }
    bool IsFloatType() const { return m_type == SHADER_OPCODE_TYPE_FLOAT; }
    bool IsIntType() const { return m_type == SHADER_OPCODE_TYPE_INT; }
    bool IsDwordType() const { return m_type == SHADER_OPCODE_TYPE_UINT; }

    int32_t GetStartAsInt() const { return static_cast<int32_t>(m_startValue); }
    uint32_t GetStartAsDword() const { return m_startValue; }
    float GetStartAsFloat() const { return tSTD::BitsToFloat(m_startValue); }
    int32_t GetEndAsInt() const { return static_cast<int32_t>(m_endValue); }
    uint32_t GetEndAsDword() const { return m_endValue; }
    float GetEndAsFloat() const { return tSTD::BitsToFloat(m_endValue); }
    int32_t GetStepAsInt() const { return static_cast<int32_t>(m_step); }
    uint32_t GetStepAsDword() const { return m_step; }
    float GetStepAsFloat() const { return tSTD::BitsToFloat(m_step); }

    // Stores the value and makes the token an immediate with one value (register number 1,
    // register file 9), keeping its swizzle and enables.
    void SetStartAsImmed(uint32_t value) { SetImmediate(m_start, m_startValue, value); }
    void SetEndAsImmed(uint32_t value) { SetImmediate(m_end, m_endValue, value); }
    void SetStepAsImmed(uint32_t value) { m_step = value; }
    // Keeps the whole source token (buffer and swizzle) and the element offset.
    void SetStartAsConstantBuffer(SShaderSourceRegisterToken token, int64_t offset)
    {
        m_start = token;
        m_startBufferOffset = offset;
    }
    void SetEndAsConstantBuffer(SShaderSourceRegisterToken token, int64_t offset)
    {
        m_end = token;
        m_endBufferOffset = offset;
    }
    void SetStartAsConstantRegister(SShaderSourceRegisterToken token) { m_start = token; }
    void SetEndAsConstantRegister(SShaderSourceRegisterToken token) { m_end = token; }

    const SShaderSourceRegisterToken& GetStart() const { return m_start; }
    const SShaderSourceRegisterToken& GetEnd() const { return m_end; }
    int64_t GetStartBufferOffset() const { return m_startBufferOffset; }
    int64_t GetEndBufferOffset() const { return m_endBufferOffset; }

    bool IsStartSet() const { return m_start.GetFile() != SHADER_REGISTER_FILE_NONE; }
    bool IsEndSet() const { return m_end.GetFile() != SHADER_REGISTER_FILE_NONE; }
    bool IsStartImmedConst() const { return m_start.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE; }
    bool IsEndImmedConst() const { return m_end.GetFile() == SHADER_REGISTER_FILE_IMMEDIATE; }
    bool IsStartConstantBuffer() const
    {
        return m_start.GetFile() == SHADER_REGISTER_FILE_CONSTANT_BUFFER;
    }
    bool IsEndConstantBuffer() const
    {
        return m_end.GetFile() == SHADER_REGISTER_FILE_CONSTANT_BUFFER;
    }
    bool IsStartConstantRegister() const
    {
        return m_start.GetFile() == SHADER_REGISTER_FILE_CONSTANT;
    }
    bool IsEndConstantRegister() const { return m_end.GetFile() == SHADER_REGISTER_FILE_CONSTANT; }

    // The variable this one copies (not an owning reference); null for a root variable.
    CShaderLoopInductionVar* GetParentIV() const { return m_parent; }
    void SetParentIV(CShaderLoopInductionVar* parent) { m_parent = parent; }
    bool IsDependentIV() const { return m_parent != nullptr; }

    // For a dependent variable, from the root of its chain: its type and step, and its end
    // (the root's when the copy follows the root's step, else the root's end less one step for
    // an immediate integer end).
    void DeriveBound(const CShaderLoopInductionVar* root);

    // Prints nothing.
    void Print() const {}

protected:
    CShaderLoopInductionVar(uint32_t index, SHADER_CHANNEL channel)
        : m_index(index), m_channel(channel)
    {
    }

private:
    static void SetImmediate(SShaderSourceRegisterToken& token, uint32_t& slot, uint32_t value)
    {
        slot = value;
        token.SetNumber(1);
        token.SetFile(SHADER_REGISTER_FILE_IMMEDIATE);
    }

    uint32_t m_stepInstructionIndex = g_cShaderLoopNoIndex;
    uint32_t m_stepInstructionCount = 0;
    bool m_valid = true;
    uint32_t m_index;
    SHADER_CHANNEL m_channel;
    SShaderSourceRegisterToken m_start = g_cInitShaderSourceRegisterToken;
    uint32_t m_startValue = 0;
    int64_t m_startBufferOffset = 0;
    SShaderSourceRegisterToken m_end = g_cInitShaderSourceRegisterToken;
    uint32_t m_endValue = 0;
    int64_t m_endBufferOffset = 0;
    uint32_t m_step = 0;
    SHADER_OPCODE_TYPE m_type = SHADER_OPCODE_TYPE_NONE;
    CShaderLoopInductionVar* m_parent = nullptr;
};

class CShaderLoopInformation : public tSTD::CObject<CAllocator>
{
public:
    using CInductionVarList = tSTD::CLinkedList<CShaderLoopInductionVar*, CAllocator>;
    using CDefinitionSet = tSTD::CBitSet<CAllocator>;

    // Makes a record for a shader with `registerCount` temporaries, with its invalid primary
    // variable, holding one reference: 1, or the failure (8 without memory, also when the
    // definition set cannot be sized) with out null.
    static RETVAL Create(uint32_t registerCount, CShaderLoopInformation*& out);
    // Releases one reference (destroying the record and its variables at zero) and nulls the
    // pointer.
    static void Delete(CShaderLoopInformation*& record);

    ~CShaderLoopInformation() override;
    // Makes the primary variable (no register, channel x), invalid, at the front of the list.
    virtual RETVAL Initialize();

    // Makes a valid variable for the register channel and appends it: 1, or the failure.
    RETVAL CreateInductionVariable(uint32_t index, SHADER_CHANNEL channel,
                                   CShaderLoopInductionVar*& out);

    uint32_t GetStartInstructionIndex() const { return m_startInstructionIndex; }
    void SetStartInstructionIndex(uint32_t i) { m_startInstructionIndex = i; }
    uint32_t GetEndInstructionIndex() const { return m_endInstructionIndex; }
    void SetEndInstructionIndex(uint32_t i) { m_endInstructionIndex = i; }
    uint32_t GetBreakInstructionIndex() const { return m_breakInstructionIndex; }
    bool GetIsBreakCanonical() const { return m_isBreakCanonical; }
    bool GetIsBreakUnconditional() const { return m_isBreakUnconditional; }
    // The head's conditional break, unless an unconditional break is already recorded.
    void AddCanonicalBreakInstructionIndex(uint32_t i)
    {
        if (!m_isBreakUnconditional)
        {
            m_isBreakCanonical = true;
            m_breakInstructionIndex = i;
        }
    }
    // The earliest top-level unconditional break wins, and it replaces a canonical break.
    void AddUnconditionalBreakInstructionIndex(uint32_t i)
    {
        if (m_isBreakUnconditional && m_breakInstructionIndex <= i)
        {
            return;
        }
        m_isBreakCanonical = false;
        m_isBreakUnconditional = true;
        m_breakInstructionIndex = i;
    }

    bool GetHasSubLoops() const { return m_hasSubLoops; }
    void SetHasSubLoops(bool value) { m_hasSubLoops = value; }
    bool GetHasFlowControl() const { return m_hasFlowControl; }
    void SetHasFlowControl(bool value) { m_hasFlowControl = value; }
    bool GetHasBreak() const { return m_hasBreak; }
    void SetHasBreak(bool value) { m_hasBreak = value; }
    bool GetHasContinue() const { return m_hasContinue; }
    void SetHasContinue(bool value) { m_hasContinue = value; }
    bool GetHasCalls() const { return m_hasCalls; }
    void SetHasCalls(bool value) { m_hasCalls = value; }
    bool GetIsTrivial() const { return m_isTrivial; }
    void SetIsTrivial(bool value) { m_isTrivial = value; }
    bool GetUnrollFlag() const { return m_unrollFlag; }
    void SetUnrollFlag(bool value) { m_unrollFlag = value; }

    bool GetHasConstantIterationCount() const { return m_hasConstantIterationCount; }
    uint32_t GetConstantIterationCount() const { return m_constantIterationCount; }
    void SetConstantIterationCount(uint32_t n)
    {
        m_hasConstantIterationCount = true;
        m_constantIterationCount = n;
    }
    void SetNoConstantIterationCount() { m_hasConstantIterationCount = false; }

    // The variables in list order, the primary first.
    CInductionVarList& GetInductionVariables() { return m_inductionVars; }
    CShaderLoopInductionVar* GetPrimaryIV() const;
    void SetPrimaryIV(uint32_t index, SHADER_CHANNEL channel);
    bool IsPrimaryIVPresent() const;
    // The first variable of the register channel (valid or not), or null.
    CShaderLoopInductionVar* FindInductionVariable(uint32_t index, SHADER_CHANNEL channel) const;
    // Ends the valid variables of the register's channels in the mask.
    void InvalidateIV(uint32_t index, SShaderWriteMask mask);
    // Ends every variable, the primary included.
    void InvalidateAllIVs();

    // Whether the body writes no channel `channel` of temporary `index` (true beyond the set).
    bool IsLoopInvariant(uint32_t index, SHADER_CHANNEL channel) const
    {
        return !m_loopDefSet.IsSet(index * 4 + channel);
    }
    // Records the temporary channels the instruction writes (every channel for a call). False
    // when the set had to grow for a register beyond the count and could not.
    bool UpdateLoopDefSet(const CShaderInstruction& instruction);
    const CDefinitionSet& GetLoopDefSet() const { return m_loopDefSet; }

    // Recognises a step (one add of an immediate to a register channel) or a copy of a valid
    // variable at index i of the body; `reg` and `mask` come back naming the destination
    // channels that were recorded, so the caller does not end those variables. 1, or the
    // failure of creating a variable.
    RETVAL CheckForIV(CShaderInstruction* instruction, uint32_t i, uint32_t& reg,
                      SShaderWriteMask& mask);
    // Sets the constant iteration count from the primary variable when it can be known.
    void DeriveIterationCount();
    // The start of a variable from the moves directly in front of the loop.
    void FindStartValueForIV(CShaderLoopInductionVar* variable,
                             const CShaderInstructionList* list) const;
    // Finishes the variables after the primary: starts, ends, dependent bounds; drops the
    // invalid ones.
    void ProcessIVAtLoopEnd(const CShaderInstructionList* list);

    // Prints nothing.
    void Print() const {}

    // A temporary written without saturate and without indirect addressing.
    static bool IsPlainTemporaryDestination(const SShaderDestinationRegisterToken& token)
    {
        return token.GetFile() == SHADER_REGISTER_FILE_TEMP && token.HasNoEnables();
    }
    // A temporary read without modifiers or indirect addressing, one channel for all four
    // (the channel is the swizzle's first selector).
    static bool IsPlainTemporarySource(const SShaderSourceRegisterToken& token)
    {
        return token.GetFile() == SHADER_REGISTER_FILE_TEMP && token.HasNoEnables() &&
               token.GetSwizzle().IsReplicate();
    }

protected:
    explicit CShaderLoopInformation(uint32_t registerCount);

private:
    uint32_t m_startInstructionIndex = g_cShaderLoopNoIndex;
    uint32_t m_endInstructionIndex = g_cShaderLoopNoIndex;
    uint32_t m_breakInstructionIndex = g_cShaderLoopNoIndex;
    bool m_isBreakCanonical = false;
    bool m_isBreakUnconditional = false;
    bool m_hasSubLoops = false;
    bool m_hasFlowControl = false;
    bool m_hasBreak = false;
    bool m_hasContinue = false;
    bool m_hasCalls = false;
    bool m_isTrivial = false;
    bool m_unrollFlag = false;
    bool m_hasConstantIterationCount = false;
    uint32_t m_constantIterationCount = 0;
    mutable CInductionVarList m_inductionVars;
    CDefinitionSet m_loopDefSet;
};
} // namespace GHAL3D
