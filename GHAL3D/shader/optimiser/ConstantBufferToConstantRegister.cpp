// ConstantBufferToConstantRegister.cpp: the most used constant-buffer vectors move into free
// constant registers (not in the pass order).
//
// The pass weighs every direct constant-buffer read (file 6, an element offset and no index
// register) of the shader, picks the heaviest vectors that fit into the constant registers the
// shader leaves free, records each placed channel in the shader's constant-buffer map and
// rewrites every read whose channels the map holds in one register to read that register
// (file 7) instead. Whoever loads the constant registers copies each mapped buffer channel
// into its register channel, so every rewritten read sees the value it read before.
//
// Weights: 1 for the main function's instructions and 0 for the others (whose reads therefore
// are never placed, though they are rewritten when the main function's are), decaying by
// 0.999 per instruction; halved inside an if and a fifth inside a switch, tenfold inside a
// loop. Reads are gathered per straight run between loop boundaries; at each boundary the
// run's reads count only for the channels the enclosing levels have not read yet.
//
// Registers: constant registers go in pairs (0, 1) ... (30, 31). A pair with one register in
// use (declared, read by an instruction or already mapped) gives its other register; then
// wholly free pairs give two each, while fewer than budget / 2 pairs are taken. A vector goes
// whole into one register, one that it fills exactly if there is one; single channels fill
// the channels left. A pair's registers are declared when its first vector goes there. A
// vector that finds no room stays in the buffer.
#include "GHAL3D/shader/CShaderCompiler.h"
#include "GHAL3D/shader/CShaderDirectConstantBufferAccessList.h"
#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"

namespace GHAL3D
{
using namespace ShaderPass;

namespace
{
using CAccessList = CShaderDirectConstantBufferAccessList;

constexpr unsigned int kRegisters = CShaderConstantBufferMap::kRegisters;
constexpr unsigned int kPairs = kRegisters / 2;
constexpr float kDecay = 0.999f;

unsigned int ChannelCount(uint32_t mask)
{
    return static_cast<unsigned int>(__builtin_popcount(mask & 0xFu));
}

// A read of (buffer, offset) with a fixed address: file 6, without an index register, vertex
// access or address offsets, at an element offset that fits 32 bits.
bool DirectBufferRead(const CShaderInstruction& in, unsigned int j, unsigned int& buffer,
                      unsigned int& offset)
{
    const SShaderSourceRegisterToken& token = in.GetSourceRegister(j);
    if (token.GetFile() != SHADER_REGISTER_FILE_CONSTANT_BUFFER ||
        token.GetIndirectRegisterEnable() || token.GetVertexAccessRegisterEnable() ||
        token.GetVertexAccessOffsetEnable() || token.GetAddressOffsetEnable())
    {
        return false;
    }
    const int64_t element = token.GetIndirectOffsetEnable() ? in.GetSourceIndirectOffset(j) : 0;
    if (element < 0 || element > int64_t(UINT32_MAX))
    {
        return false;
    }
    buffer = token.GetNumber();
    offset = static_cast<unsigned int>(element);
    return true;
}

// The class of readers a mapping is made for: 38 for a reciprocal's source and a division's
// divisor, 66 for an integer-to-float conversion's plain source, 0 for every other reader.
SHADER_OPCODE ReaderClass(const CShaderInstruction& in, unsigned int j)
{
    const SHADER_OPCODE opcode = in.GetHeader().GetOpcode();
    const SShaderSourceRegisterToken& token = in.GetSourceRegister(j);
    if (opcode == SHADER_OPCODE_FRCP || (opcode == SHADER_OPCODE_FDIV && j == 1))
    {
        return SHADER_OPCODE_FRCP;
    }
    if (opcode == SHADER_OPCODE_ITOF && !token.GetNegateEnable() && !token.GetAbsoluteEnable())
    {
        return SHADER_OPCODE_ITOF;
    }
    return SHADER_OPCODE_NONE;
}

// The channels a swizzle reads.
uint32_t SwizzleChannels(SShaderSwizzle swizzle)
{
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k)
    {
        mask |= 1u << swizzle[k];
    }
    return mask;
}

bool IsLoopStart(SHADER_OPCODE opcode)
{
    return opcode == SHADER_OPCODE_LOOP || opcode == SHADER_OPCODE_WHILE ||
           opcode == SHADER_OPCODE_DO || opcode == SHADER_OPCODE_FOR;
}

bool IsLoopEnd(SHADER_OPCODE opcode)
{
    return opcode == SHADER_OPCODE_ENDLOOP || opcode == SHADER_OPCODE_ENDWHILE ||
           opcode == SHADER_OPCODE_ENDDOC || opcode == SHADER_OPCODE_ENDFOR;
}

// The constant registers the shader uses: declared, read by an instruction (directly or as an
// index) or already holding buffer channels.
RETVAL UsedConstantRegisters(CShader* shader, uint32_t& used)
{
    used = 0;
    const CShaderDecl* declared = shader->GetConstantRegisterDeclarations();
    const CShaderConstantBufferMap* map = shader->GetConstantBufferMap();
    for (unsigned int r = 0; r < kRegisters; ++r)
    {
        if ((declared != nullptr && declared->IsDeclared(r)) ||
            (map != nullptr && map->IsRegisterUsed(r)))
        {
            used |= 1u << r;
        }
    }
    auto note = [&used](const SShaderSourceRegisterToken& token)
    {
        if (token.GetFile() == SHADER_REGISTER_FILE_CONSTANT && token.GetNumber() < kRegisters)
        {
            used |= 1u << token.GetNumber();
        }
    };
    CShaderInstruction in;
    for (unsigned int f = 0; f < shader->GetFunctionCount(); ++f)
    {
        const CShaderFunction* function = shader->GetFunctionByIndex(f);
        const CShaderInstructionList* list =
            function != nullptr ? function->GetInstructionList() : nullptr;
        const unsigned int count = list != nullptr ? list->GetInstructionCount() : 0;
        for (unsigned int i = 0; i < count; ++i)
        {
            const RETVAL result = list->GetInstruction(i, in);
            if (!Succeeded(result))
            {
                return result;
            }
            for (unsigned int j = 0; j < in.GetHeader().GetSourceRegisterCount(); ++j)
            {
                const SShaderSourceRegisterToken& token = in.GetSourceRegister(j);
                note(token);
                if (token.GetIndirectRegisterEnable())
                {
                    note(in.GetSourceIndirectRegister(j));
                }
                if (token.GetVertexAccessRegisterEnable())
                {
                    note(in.GetSourceVertexAccessRegister(j));
                }
            }
        }
    }
    return 1;
}

// The free constant registers the pass may fill, pair by pair, and what is left of each.
class CRegisterPlacer
{
public:
    CRegisterPlacer(CShader* shader, uint32_t used, unsigned int budget) : m_shader(shader)
    {
        if (shader->GetVersion() > SHADER_VERSION_3)
        {
            return;
        }
        // Half-used pairs first, then wholly free ones while the budget allows.
        for (unsigned int p = 0; p < kPairs; ++p)
        {
            const uint32_t pair = (used >> (2 * p)) & 3u;
            if (pair == 1 || pair == 2)
            {
                Take(p, pair ^ 3u);
            }
        }
        for (unsigned int p = 0; p < kPairs && m_pairCount < budget / 2; ++p)
        {
            if (((used >> (2 * p)) & 3u) == 0)
            {
                Take(p, 3u);
            }
        }
    }

    unsigned int GetFreeRegisterCount() const { return m_freeRegisters; }

    // A register with room for `channels` channels, one filled exactly if possible, opening the
    // next pair when none has room; false when no pair is left.
    bool FindRoom(unsigned int channels, unsigned int& reg)
    {
        for (;;)
        {
            int exact = -1;
            int first = -1;
            for (unsigned int i = 0; i < m_openCount; ++i)
            {
                const unsigned int room = ChannelCount(m_free[i]);
                if (room == channels && exact < 0)
                {
                    exact = int(i);
                }
                if (room >= channels && first < 0)
                {
                    first = int(i);
                }
            }
            if (exact >= 0 || first >= 0)
            {
                reg = unsigned(exact >= 0 ? exact : first);
                return true;
            }
            if (!OpenNextPair())
            {
                return false;
            }
        }
    }

    // Takes the lowest free channel of open register `slot`.
    SHADER_CHANNEL TakeChannel(unsigned int slot)
    {
        const unsigned int c = static_cast<unsigned int>(__builtin_ctz(m_free[slot]));
        m_free[slot] &= ~(1u << c);
        return static_cast<SHADER_CHANNEL>(c);
    }

    unsigned int RegisterOf(unsigned int slot) const { return m_register[slot]; }

private:
    void Take(unsigned int pair, uint32_t registers)
    {
        m_pairs[m_pairCount] = pair;
        m_pairRegisters[m_pairCount] = registers;
        ++m_pairCount;
        m_freeRegisters += ChannelCount(registers);
    }

    bool OpenNextPair()
    {
        if (m_nextPair >= m_pairCount)
        {
            return false;
        }
        const unsigned int pair = m_pairs[m_nextPair];
        const uint32_t registers = m_pairRegisters[m_nextPair];
        ++m_nextPair;
        const CShaderDecl* declared = m_shader->GetConstantRegisterDeclarations();
        for (unsigned int k = 0; k < 2; ++k)
        {
            const unsigned int reg = 2 * pair + k;
            if (((registers >> k) & 1u) == 0)
            {
                continue;
            }
            // A register whose declaration does not hold is not filled.
            m_shader->DeclareConstantRegister(reg);
            if (declared != nullptr && declared->IsDeclared(reg))
            {
                m_register[m_openCount] = reg;
                m_free[m_openCount] = 0xFu;
                ++m_openCount;
            }
        }
        return true;
    }

    CShader* m_shader;
    unsigned int m_pairs[kPairs] = {};
    uint32_t m_pairRegisters[kPairs] = {};
    unsigned int m_pairCount = 0;
    unsigned int m_nextPair = 0;
    unsigned int m_freeRegisters = 0;
    unsigned int m_register[kRegisters] = {};
    uint32_t m_free[kRegisters] = {};
    unsigned int m_openCount = 0;
};

// Places the sorted accesses: whole vectors first, in sorted order, then the single channels.
RETVAL PlaceAccesses(const CAccessList* list, CRegisterPlacer& placer,
                     CShaderConstantBufferMap* map)
{
    RETVAL result = 1;
    for (unsigned int pass = 0; pass < 2 && Succeeded(result); ++pass)
    {
        const bool singles = pass == 1;
        for (unsigned int s = 0; s < list->GetNumSortedAccesses() && Succeeded(result); ++s)
        {
            const CAccessList::SShaderDirectConstantBufferAccessData* r = list->GetSortedRecord(s);
            const unsigned int channels = ChannelCount(r->m_mask);
            unsigned int slot = 0;
            if (channels == 0 || (channels == 1) != singles || !placer.FindRoom(channels, slot))
            {
                continue;
            }
            for (unsigned int c = 0; c < 4 && Succeeded(result); ++c)
            {
                if (((r->m_mask >> c) & 1u) != 0)
                {
                    result = map->AddMap(r->m_buffer, r->m_offset, static_cast<SHADER_CHANNEL>(c),
                                         placer.RegisterOf(slot), placer.TakeChannel(slot), 1,
                                         r->m_opcode);
                }
            }
        }
    }
    return result;
}

// What the weight walk of one function keeps: the straight run being read, and the lists of
// the open loop levels (the function's own level first).
class CWeightWalk
{
public:
    explicit CWeightWalk(CAccessList* total) : m_total(total) {}
    ~CWeightWalk()
    {
        CAccessList::Delete(m_run);
        for (unsigned int i = 0; i < m_levels.GetSize(); ++i)
        {
            CAccessList* level = m_levels.GetElement(i);
            CAccessList::Delete(level);
        }
    }
    CWeightWalk(const CWeightWalk&) = delete;
    CWeightWalk& operator=(const CWeightWalk&) = delete;

    RETVAL Start()
    {
        const RETVAL result = CAccessList::Create(m_run);
        return Succeeded(result) ? OpenLevel() : result;
    }

    CAccessList* Run() const { return m_run; }

    // Ends the current run: its reads count for what the levels have not read, and go into
    // the function's total and the innermost level; a new run begins.
    RETVAL EndRun()
    {
        RETVAL result = m_run->RecomputeScatteredReadWeights(m_levels, m_depth);
        if (Succeeded(result))
        {
            result = m_total->MergeAccessesFrom(m_run);
        }
        if (Succeeded(result))
        {
            result = m_levels.GetElement(m_depth - 1)->MergeAccessesFrom(m_run);
        }
        if (Succeeded(result))
        {
            CAccessList::Delete(m_run);
            result = CAccessList::Create(m_run);
        }
        return result;
    }

    RETVAL OpenLevel()
    {
        CAccessList* level = nullptr;
        const RETVAL result = CAccessList::Create(level);
        if (!Succeeded(result))
        {
            return result;
        }
        if (!m_levels.SetElement(m_depth, level))
        {
            CAccessList::Delete(level);
            return 8;
        }
        ++m_depth;
        return 1;
    }

    // What the loop read counts as read for the level around it. The function's own level is
    // never closed (a loop end too many leaves it).
    RETVAL CloseLevel()
    {
        if (m_depth <= 1)
        {
            return 1;
        }
        --m_depth;
        CAccessList* level = m_levels.GetElement(m_depth);
        const RETVAL result = m_levels.GetElement(m_depth - 1)->MergeAccessesFrom(level);
        CAccessList::Delete(level);
        m_levels.SetElement(m_depth, nullptr);
        return result;
    }

private:
    CAccessList* m_total;
    CAccessList* m_run = nullptr;
    CAccessList::CListArray m_levels;
    unsigned int m_depth = 0;
};
} // namespace

RETVAL CShaderCompiler::FuncConstantBufferToConstantRegisterWeights(CAccessList* list,
                                                                    CShaderFunction* function)
{
    CWeightWalk walk(list);
    RETVAL result = walk.Start();
    const CShaderInstructionList* instructions = function->GetInstructionList();
    const unsigned int count = instructions != nullptr ? instructions->GetInstructionCount() : 0;
    float weight = function->IsMainFunction() ? 1.0f : 0.0f;
    CShaderInstruction in;
    for (unsigned int i = 0; i < count && Succeeded(result); ++i)
    {
        result = instructions->GetInstruction(i, in);
        const SShaderOpcodeToken& header = in.GetHeader();
        for (unsigned int j = 0; Succeeded(result) && j < header.GetSourceRegisterCount(); ++j)
        {
            unsigned int buffer = 0;
            unsigned int offset = 0;
            if (DirectBufferRead(in, j, buffer, offset))
            {
                result = walk.Run()->AddAccess(
                    buffer, offset,
                    static_cast<SHADER_MASK>(SwizzleChannels(in.GetSourceRegister(j).GetSwizzle())),
                    i, weight * kDecay, ReaderClass(in, j));
            }
        }
        const SHADER_OPCODE opcode = header.GetOpcode();
        if (Succeeded(result) && (IsLoopStart(opcode) || IsLoopEnd(opcode)))
        {
            result = walk.EndRun();
            if (Succeeded(result) && IsLoopStart(opcode))
            {
                weight *= 10.0f;
                result = walk.OpenLevel();
            }
            else if (Succeeded(result))
            {
                weight *= 0.1f;
                result = walk.CloseLevel();
            }
        }
        if (opcode >= SHADER_OPCODE_IF_FCMP && opcode <= SHADER_OPCODE_IF)
        {
            weight *= 0.5f;
        }
        weight *= opcode == SHADER_OPCODE_ENDIF       ? 2.0f
                  : opcode == SHADER_OPCODE_SWITCH    ? 0.2f
                  : opcode == SHADER_OPCODE_ENDSWITCH ? 5.0f
                                                      : 1.0f;
        weight *= kDecay;
    }
    if (Succeeded(result))
    {
        result = walk.EndRun();
    }
    return Succeeded(result) ? list->RecomputeFinalWeights() : result;
}

RETVAL CShaderCompiler::ListConstantBufferToConstantRegisterRemap(CShader* shader,
                                                                  CShaderInstructionList* in,
                                                                  CShaderInstructionList* out,
                                                                  bool& changed)
{
    const CShaderConstantBufferMap* map = shader->GetConstantBufferMap();
    return RewriteInstructions(in, out, changed,
                               [map](CShaderInstruction& instruction, bool& rewritten)
                               {
                                   const unsigned int sources =
                                       instruction.GetHeader().GetSourceRegisterCount();
                                   for (unsigned int j = 0; map != nullptr && j < sources; ++j)
                                   {
                                       unsigned int buffer = 0;
                                       unsigned int offset = 0;
                                       SShaderSourceRegisterToken token =
                                           instruction.GetSourceRegister(j);
                                       unsigned int reg = 0;
                                       SShaderSwizzle swizzle;
                                       if (!DirectBufferRead(instruction, j, buffer, offset) ||
                                           !map->FindMap(buffer, offset, token.GetSwizzle(),
                                                         ReaderClass(instruction, j), reg, swizzle))
                                       {
                                           continue;
                                       }
                                       token.SetFile(SHADER_REGISTER_FILE_CONSTANT);
                                       token.SetNumber(reg);
                                       token.SetSwizzle(swizzle);
                                       token.SetIndirectOffsetEnable(false);
                                       instruction.SetSourceRegister(j, token);
                                       instruction.SetSourceIndirectOffset(j, 0);
                                       rewritten = true;
                                   }
                                   return RETVAL(1);
                               });
}

RETVAL CShaderCompiler::FuncConstantBufferToConstantRegisterRemap(CShader* shader,
                                                                  CShaderFunction* function)
{
    if (function->GetInstructionList() == nullptr)
    {
        return 1;
    }
    return RebuildFunctionList(
        function,
        [this, shader](CShaderInstructionList* in, CShaderInstructionList* out, bool& changed)
        { return ListConstantBufferToConstantRegisterRemap(shader, in, out, changed); });
}

RETVAL CShaderCompiler::ConstantBufferToConstantRegister(CShader* shader, unsigned int budget)
{
    CShaderConstantBufferMap* map = shader->GetConstantBufferMap();
    if (map == nullptr)
    {
        return 2;
    }
    CAccessList* list = nullptr;
    RETVAL result = CAccessList::Create(list);
    if (!Succeeded(result))
    {
        return result;
    }
    result =
        ForEachFunctionFromLast(shader, [this, list](CShaderFunction* f)
                                { return FuncConstantBufferToConstantRegisterWeights(list, f); });
    uint32_t used = 0;
    if (Succeeded(result))
    {
        result = UsedConstantRegisters(shader, used);
    }
    if (Succeeded(result))
    {
        CRegisterPlacer placer(shader, used, budget);
        const unsigned int registers = placer.GetFreeRegisterCount();
        result = list->PartialSortAccessesByWeight(0.0f, 4 * registers, registers);
        if (Succeeded(result))
        {
            result = list->SortSortedAccessesByTime();
        }
        if (Succeeded(result))
        {
            result = PlaceAccesses(list, placer, map);
        }
    }
    if (Succeeded(result))
    {
        result = ForEachFunctionFromLast(
            shader, [this, shader](CShaderFunction* f)
            { return FuncConstantBufferToConstantRegisterRemap(shader, f); });
    }
    CAccessList::Delete(list);
    return result;
}
} // namespace GHAL3D
