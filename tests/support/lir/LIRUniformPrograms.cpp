// LIRUniformPrograms.cpp: the programs on which the passes about thread-uniform values and
// constant-buffer loads check meaning (scalar detection, SIMD reduction, the grouping of
// scattered constant loads, constant-buffer load merging, replicate and float-move folding).
//
// Payload registers 0-3 differ from channel to channel (SetPassInputs); 4-7 are constant
// registers, the same in every channel; the virtual registers start at 8. The programs hold
// values uniform over the thread and values that are not, under ifs and loops whose conditions
// are uniform and under ones whose conditions are not, at 8, 16 and 32 channels; scattered
// constant loads of one and of two vectors with immediate and register offsets in a block, in
// blocks it dominates and in sibling blocks; block loads of neighbouring constants in a block
// and in blocks it dominates; register-indexed dual loads in windows of negative offsets;
// replicates of a component and of a vector; and saturating float moves, one of them in the
// last block of a graph that ends in a loop.
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CSILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"

using namespace GHAL3D;

namespace lirtest
{
Ins DM(unsigned int opcode, unsigned int executionSize)
{
    return Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, opcode, executionSize);
}

unsigned int Width(unsigned int executionSize)
{
    return executionSize <= 8 ? 1 : executionSize / 8;
}

Reg Varying(unsigned int executionSize)
{
    return executionSize <= 8 ? R(1) : R(0, Width(executionSize));
}

Ins ScatteredLoad(unsigned int destination, unsigned int buffer, unsigned int offset,
                  unsigned int component, unsigned int e)
{
    return DM(GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT_I, e)
        .Dst(R(destination, Width(e)))
        .Src(R(0).Component(component))
        .Imm(offset)
        .Resource(buffer);
}

Ins IndexedLoad(unsigned int destination, unsigned int buffer, unsigned int offset,
                unsigned int component, unsigned int index, unsigned int e)
{
    return DM(GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT, e)
        .Dst(R(destination, Width(e)))
        .Src(R(0).Component(component))
        .Src(R(index, Width(e)))
        .Imm(offset)
        .Resource(buffer);
}

Ins IndexMultiply(unsigned int destination, unsigned int base, unsigned int scale, unsigned int e)
{
    return CS(GEN4_CSIL_OPCODE_MUL_I, e)
        .Dst(R(destination, Width(e)))
        .Src(R(base, Width(e)))
        .Imm(scale);
}

Ins MoveImmediate(unsigned int destination, uint32_t value, unsigned int e)
{
    return CS(GEN4_CSIL_OPCODE_MOV_I, e).Dst(R(destination, Width(e))).Imm(value);
}

Ins CSOp(unsigned int opcode, unsigned int destination, unsigned int a, unsigned int b,
         unsigned int e)
{
    return CS(opcode, e).Dst(R(destination, Width(e))).Src(R(a, Width(e))).Src(R(b, Width(e)));
}

Ins BlockLoad(unsigned int destination, unsigned int buffer, unsigned int offset)
{
    return DM(GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I, 1)
        .Dst(R(destination))
        .Src(R(0))
        .Imm(offset)
        .Resource(buffer);
}

Ins DualLoad(unsigned int destination, unsigned int size, unsigned int buffer, int offset,
             unsigned int index)
{
    return DM(GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT, 8)
        .Dst(R(destination, size))
        .Src(R(0))
        .Src(R(index))
        .Imm(offset)
        .Imm(0u)
        .Resource(buffer);
}

Ins Fmov(unsigned int destination, unsigned int source, unsigned int e)
{
    return CS(GEN4_CSIL_OPCODE_FMOV, e)
        .Dst(R(destination, Width(e)))
        .Src(R(source, Width(e)))
        .Sat();
}

std::vector<std::string> Lines(const CPassDriver& driver)
{
    std::vector<std::string> lines;
    const CGen4LIRControlFlowGraph* graph = driver.Graph(0);
    for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
    {
        auto& instructions = graph->GetBasicBlock(b)->GetInstructionList();
        for (auto it = instructions.Begin(); it != instructions.End(); ++it)
        {
            lines.push_back(DumpInstruction(**it));
        }
    }
    return lines;
}

std::vector<std::string> Lines(const CPassDriver& driver, const std::string& start)
{
    std::vector<std::string> found;
    for (const std::string& line : Lines(driver))
    {
        if (line.compare(0, start.size(), start) == 0)
        {
            found.push_back(line);
        }
    }
    return found;
}

namespace
{
constexpr unsigned int kPayload = 8;
constexpr unsigned int GT = SHADER_COMPARISON_GT;
constexpr unsigned int GE = SHADER_COMPARISON_GE;
constexpr unsigned int LT = SHADER_COMPARISON_LT;

// Uniform values: a move of an immediate, a sum with a constant register, a copy of it read
// by an instruction that is not uniform, and a replicate of a constant register (uniform, not
// reducible) that a uniform sum reads.
std::vector<Ins> UniformValues()
{
    const unsigned int e = 16;
    return {
        MoveImmediate(8, FloatBits(0.5f), e),
        CSOp(GEN4_CSIL_OPCODE_FADD, 10, 8, 4, e),
        Copy(12, 10, 2, e),
        CSOp(GEN4_CSIL_OPCODE_FMUL, 14, 12, 0, e),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(16, 2)).Src(R(6).Component(1)),
        CSOp(GEN4_CSIL_OPCODE_FADD, 18, 16, 12, e),
        CSOp(GEN4_CSIL_OPCODE_FADD, 20, 18, 2, e),
        OutAt(e).Src(R(14, 2)).Src(R(20, 2)),
    };
}

// A uniform if whose two sides compute reducible values, a uniform if with one side that is
// not reducible, and an if on a condition that is not uniform, at the execution size.
std::vector<Ins> Ifs(unsigned int e)
{
    const unsigned int w = Width(e);
    return {
        MoveImmediate(8, FloatBits(2.0f), e),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(12)).Src(R(8, w)).Imm(FloatBits(0.25f)),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "xyzw", e),
        Copy(13, 8, w, e),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        CSOp(GEN4_CSIL_OPCODE_FMUL, 13, 8, 8, e),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        CS(GEN4_CSIL_OPCODE_FMUL, e).Dst(R(17, w)).Src(R(13, w)).Src(Varying(e)),
        MoveImmediate(38, FloatBits(3.0f), e),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "xyzw", e),
        Copy(21, 38, w, e),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(21, w)).Src(R(38).Component(0)),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        CS(GEN4_CSIL_OPCODE_FADD, e).Dst(R(25, w)).Src(R(21, w)).Src(Varying(e)),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(29)).Src(Varying(e)).Imm(FloatBits(1.0f)),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 29, "xyzw", e),
        CSOp(GEN4_CSIL_OPCODE_FADD, 30, 8, 8, e),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        MoveImmediate(30, FloatBits(1.0f), e),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        CSOp(GEN4_CSIL_OPCODE_FADD, 34, 30, 17, e),
        OutAt(e).Src(R(34, w)).Src(R(25, w)),
    };
}

// A loop counted on a uniform limit, and one left on a condition that is not uniform, whose
// count is then read after it; sixteen channels.
std::vector<Ins> Loops()
{
    const unsigned int e = 16;
    return {
        MoveImmediate(8, 0, e),
        MoveImmediate(10, 1, e),
        MoveImmediate(12, 0, e),
        Flow(GEN4_COMMONIL_OPCODE_LOOP, e),
        Label(1),
        CSOp(GEN4_CSIL_OPCODE_ADD, 8, 8, 10, e),
        CSCmp(GEN4_CSIL_OPCODE_ICMP, GE, e).FlagDst(F(14)).Src(R(8, 2)).Src(R(6, 2)),
        FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 14, "xyzw", e, 2),
        CSOp(GEN4_CSIL_OPCODE_ADD, 12, 12, 2, e),
        Flow(GEN4_COMMONIL_OPCODE_ENDLOOP, e, 1),
        Label(2),
        MoveImmediate(16, 0, e),
        Flow(GEN4_COMMONIL_OPCODE_LOOP, e),
        Label(3),
        CSOp(GEN4_CSIL_OPCODE_ADD, 16, 16, 10, e),
        CSCmp(GEN4_CSIL_OPCODE_ICMP, GE, e).FlagDst(F(18)).Src(R(16, 2)).Src(R(2, 2)),
        FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 18, "xyzw", e, 4),
        Flow(GEN4_COMMONIL_OPCODE_ENDLOOP, e, 3),
        Label(4),
        Copy(19, 16, 2, e),
        CSOp(GEN4_CSIL_OPCODE_ADD, 21, 19, 12, e),
        CSOp(GEN4_CSIL_OPCODE_ADD, 23, 8, 2, e),
        OutAt(e).Src(R(21, 2)).Src(R(23, 2)),
    };
}

// Scattered loads: of two components and of a second vector in the entry block, register-
// indexed ones of one base through two multiplies by 16 and one through a multiply by 8, and
// loads in a uniform if (dominated blocks, siblings of each other) and in an if that is not
// uniform.
std::vector<Ins> ScatteredLoads(unsigned int e)
{
    const unsigned int w = Width(e);
    return {
        ScatteredLoad(8, 0, 3, 0, e),
        ScatteredLoad(10, 0, 3, 1, e),
        ScatteredLoad(12, 0, 7, 2, e),
        MoveImmediate(14, 2, e),
        Copy(16, 14, w, e),
        IndexMultiply(18, 14, 16, e),
        IndexedLoad(20, 1, 1, 0, 18, e),
        IndexMultiply(22, 16, 16, e),
        IndexedLoad(24, 1, 1, 3, 22, e),
        IndexMultiply(26, 14, 8, e),
        IndexedLoad(28, 1, 0, 0, 26, e),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(30)).Src(R(4, w)).Imm(FloatBits(0.25f)),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 30, "xyzw", e),
        ScatteredLoad(31, 0, 3, 2, e),
        ScatteredLoad(33, 0, 5, 0, e),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        ScatteredLoad(31, 0, 3, 3, e),
        ScatteredLoad(33, 0, 7, 1, e),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(35)).Src(Varying(e)).Imm(FloatBits(1.0f)),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 35, "xyzw", e),
        ScatteredLoad(36, 0, 7, 1, e),
        ScatteredLoad(38, 0, 3, 3, e),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        MoveImmediate(36, 0, e),
        MoveImmediate(38, 0, e),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        OutAt(e).Src(Varying(e)).Src(R(8, w)).Src(R(10, w)).Src(R(12, w)).Src(R(20, w)),
        OutAt(e).Src(Varying(e)).Src(R(24, w)).Src(R(28, w)).Src(R(31, w)).Src(R(33, w)),
        OutAt(e).Src(Varying(e)).Src(R(36, w)).Src(R(38, w)),
    };
}

// The register-indexed loads of x, y, z and w of four neighbouring vectors c[i] .. c[i + 3]:
// the grouping makes two dual loads of the pixel form of them.
std::vector<Ins> FourVectors(unsigned int e)
{
    const unsigned int w = Width(e);
    std::vector<Ins> lir = {MoveImmediate(8, 1, e), IndexMultiply(10, 8, 16, e)};
    for (unsigned int v = 0; v < 4; ++v)
    {
        lir.push_back(IndexMultiply(12 + 6 * v, 8, 16, e));
        lir.push_back(IndexedLoad(14 + 6 * v, 0, v, v, 12 + 6 * v, e));
        lir.push_back(IndexedLoad(16 + 6 * v, 0, v, 3 - v, 10, e));
    }
    Ins out = OutAt(e).Src(Varying(e));
    for (unsigned int v = 0; v < 4; ++v)
    {
        out.Src(R(14 + 6 * v, w)).Src(R(16 + 6 * v, w));
    }
    lir.push_back(out);
    return lir;
}

// Block loads of neighbouring constants (one window: 8, 9, 11; another: 7) read through
// replicates, and more in the two sides of an if below them (a constant the entry's merged
// load does not hold, and one it holds).
std::vector<Ins> BlockLoads()
{
    const unsigned int e = 16;
    return {
        BlockLoad(8, 0, 8),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(9, 2)).Src(R(8).Component(1)),
        BlockLoad(11, 0, 9),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(12, 2)).Src(R(11).Component(2)),
        BlockLoad(14, 0, 11),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(15, 2)).Src(R(14).Component(0)),
        BlockLoad(17, 0, 7),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(18, 2)).Src(R(17).Component(3)),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(20)).Src(R(0, 2)).Imm(FloatBits(4.0f)),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 20, "xyzw", e),
        BlockLoad(21, 0, 10),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(22, 2)).Src(R(21).Component(1)),
        BlockLoad(24, 0, 8),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(25, 2)).Src(R(24).Component(3)),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        BlockLoad(21, 0, 12),
        DM(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e).Dst(R(22, 2)).Src(R(21).Component(2)),
        MoveImmediate(25, 0, e),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        CSOp(GEN4_CSIL_OPCODE_FADD, 27, 9, 0, e),
        Copy(29, 12, 2, e),
        OutAt(e).Src(R(27, 2)).Src(R(29, 2)).Src(R(15, 2)).Src(R(18, 2)),
        OutAt(e).Src(R(22, 2)).Src(R(25, 2)),
    };
}

// Channel-parallel dual loads of one index in windows of negative and of positive offsets (one
// of two constants), read by sums, and a replicated vector of a constant register.
std::vector<Ins> DualLoads()
{
    return {
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(8)).Imm(32u),
        DualLoad(9, 1, 1, -1, 8),
        DualLoad(10, 1, 1, -2, 8),
        DualLoad(11, 1, 1, 1, 8),
        DualLoad(12, 2, 1, 5, 8),
        DualLoad(14, 1, 1, 2, 8),
        DM(GEN4_COMMONIL_OPCODE_REPLICATEVECTOR, 8).Dst(R(15)).Src(R(6).Component(4)),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(16)).Src(R(9)).Src(R(10)),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(17)).Src(R(11)).Src(R(14)),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(18)).Src(R(12)).Src(R(13)),
        CP(GEN4_CPIL_OPCODE_FADD).Dst(R(19)).Src(R(15)).Src(R(1)),
        Out().Src(R(16)).Src(R(17)).Src(R(18)).Src(R(19)),
    };
}

// Saturating moves: of a sum read by nothing else (folds), of one that the join after an if
// reads unsaturated (the move in one side of the if), and of one read unsaturated in the first
// block, the move in the last block, which ends in a loop.
std::vector<Ins> FloatMoves()
{
    const unsigned int e = 8;
    return {
        CSOp(GEN4_CSIL_OPCODE_FADD, 8, 0, 1, e),
        Fmov(9, 8, e),
        CSOp(GEN4_CSIL_OPCODE_FMUL, 10, 0, 1, e),
        CSOp(GEN4_CSIL_OPCODE_FADD, 11, 1, 1, e),
        CSCmp(GEN4_CSIL_OPCODE_FCMP_I, GT, e).FlagDst(F(12)).Src(R(1)).Imm(FloatBits(1.0f)),
        FlowF(GEN4_COMMONIL_OPCODE_IF_F, 12, "xyzw", e),
        Fmov(13, 10, e),
        Flow(GEN4_COMMONIL_OPCODE_ELSE, e),
        MoveImmediate(13, 0, e),
        Flow(GEN4_COMMONIL_OPCODE_ENDIF, e),
        CSOp(GEN4_CSIL_OPCODE_FADD, 14, 10, 13, e),
        CSOp(GEN4_CSIL_OPCODE_FMUL, 15, 11, 1, e),
        MoveImmediate(16, 0, e),
        MoveImmediate(17, 1, e),
        Flow(GEN4_COMMONIL_OPCODE_LOOP, e),
        Label(1),
        CSOp(GEN4_CSIL_OPCODE_ADD, 16, 16, 17, e),
        Fmov(18, 11, e),
        CSCmp(GEN4_CSIL_OPCODE_ICMP, LT, e).FlagDst(F(19)).Src(R(16)).Src(R(2)),
        FlowF(GEN4_COMMONIL_OPCODE_ENDLOOP_F, 19, "xyzw", e, 1),
        Out().Src(R(9)).Src(R(14)).Src(R(15)).Src(R(18)).Src(R(16)),
    };
}

SPassProgram Program(const char* name, std::vector<Ins> lir, unsigned int e)
{
    return SPassProgram{name, {{0, std::move(lir)}}, {}, e, kPayload, {4, 5, 6, 7}};
}
} // namespace

std::vector<SPassProgram> UniformPassPrograms()
{
    return {
        Program("uniform values, sixteen channels", UniformValues(), 16),
        Program("ifs, eight channels", Ifs(8), 8),
        Program("ifs, sixteen channels", Ifs(16), 16),
        Program("ifs, thirty-two channels", Ifs(32), 32),
        Program("uniform and divergent loops, sixteen channels", Loops(), 16),
        Program("scattered loads, eight channels", ScatteredLoads(8), 8),
        Program("scattered loads, sixteen channels", ScatteredLoads(16), 16),
        Program("four neighbouring vectors, eight channels", FourVectors(8), 8),
        Program("four neighbouring vectors, sixteen channels", FourVectors(16), 16),
        Program("block loads across an if", BlockLoads(), 16),
        Program("dual loads in negative windows", DualLoads(), 8),
        Program("saturating moves and a loop in the last block", FloatMoves(), 8),
    };
}
} // namespace lirtest
