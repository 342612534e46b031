// SShaderToken.cpp: the opcode property table of the shader IR.
//
// One entry per opcode byte: destination count, source count, operand type class and flag
// set. Opcodes 164 to 255 (164 is unused, 165 is END) have no operands, no type and no flags.
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
namespace
{
// Builds the table that tells token readers and writers how many operands an opcode has, how its
// sources are typed and which extra fields it carries. MakeTable starts from 256 zeroed entries,
// sets most opcodes one by one and fills two runs of atomic opcodes in loops. The result is
// checked by static assertions and stored in g_cShaderOpcodeTable, which SShaderOpcodeToken::Info
// indexes with the low byte of a token. The one-letter constants keep each row on one line; flags
// combine with a bitwise or.
constexpr uint8_t C = SHADER_OPCODE_FLAG_COMPARISON;
// Goes with rows that test one source against zero or non-zero, where C marks rows that compare
// two sources by an operator.
constexpr uint8_t K = SHADER_OPCODE_FLAG_CONDITIONAL;
// Changes the encoded size: a row with this flag has a label word after its sources, so CALL is
// longer than RET although both have no operands.
constexpr uint8_t L = SHADER_OPCODE_FLAG_LABEL;
// Set on the whole run from IF_FCMP (78) to ENDFOR (105); a new opcode in that run needs it too
// for IsFlowControl to report it.
constexpr uint8_t F = SHADER_OPCODE_FLAG_FLOW_CONTROL;
constexpr uint8_t X = SHADER_OPCODE_FLAG_SAMPLE;
// This is a type class, not a flag: it belongs in the fourth argument of set. Its value 4 lies
// outside SHADER_OPCODE_TYPE, and GetOpcodeType replaces it with a real class for the source asked
// about.
constexpr uint8_t P = g_cShaderOpcodeTypeBySource;

// Being constexpr lets the assertions below run it during the build, so a mistake they cover stops
// compilation.
constexpr SShaderOpcodeTable MakeTable()
{
    // The empty braces zero all 256 entries. Opcodes without a set call, 164 and up, depend on
    // this, and a row left out by mistake would silently read as an opcode without operands.
    SShaderOpcodeTable t{};
    // Writes by opcode number, so the order of the rows does not matter, but a second call for the
    // same opcode replaces the first.
    auto set = [&t](unsigned op, unsigned d, unsigned s, unsigned type, unsigned flags)
    {
        // The values follow the member order of SShaderOpcodeInfo. The casts are required because
        // braces reject narrowing from unsigned to uint8_t. For CALLC the flags K, L and F combine
        // to 0x02 + 0x04 + 0x08 = 0x0E.
        t.m_entries[op] =
            SShaderOpcodeInfo{static_cast<uint8_t>(d), static_cast<uint8_t>(s),
                              static_cast<uint8_t>(type), static_cast<uint8_t>(flags)};
    };
    // opcode, destinations, sources, type class, flags
    set(SHADER_OPCODE_NONE, 0, 0, 0, 0);
    set(SHADER_OPCODE_MOV, 1, 1, 1, 0);
    set(SHADER_OPCODE_FCMPSEL, 1, 4, 1, C);
    set(SHADER_OPCODE_ICMPSEL, 1, 4, 2, C);
    set(SHADER_OPCODE_UCMPSEL, 1, 4, 3, C);
    set(SHADER_OPCODE_MOVCND, 1, 3, 1, K);
    set(SHADER_OPCODE_MOVSWZ, 1, 4, 1, 0);
    set(SHADER_OPCODE_FADD, 1, 2, 1, 0);
    set(SHADER_OPCODE_FACOS, 1, 1, 1, 0);
    set(SHADER_OPCODE_FASIN, 1, 1, 1, 0);
    set(SHADER_OPCODE_FATAN, 1, 1, 1, 0);
    set(SHADER_OPCODE_CLAMP, 1, 3, 1, 0);
    set(SHADER_OPCODE_FCOS, 1, 1, 1, 0);
    set(SHADER_OPCODE_FCRS, 1, 2, 1, 0);
    set(SHADER_OPCODE_FDIV, 1, 2, 1, 0);
    set(SHADER_OPCODE_FDP2, 1, 2, 1, 0);
    set(SHADER_OPCODE_FDP3, 1, 2, 1, 0);
    set(SHADER_OPCODE_FDP4, 1, 2, 1, 0);
    set(SHADER_OPCODE_FDPH, 1, 2, 1, 0);
    set(SHADER_OPCODE_FEXP2, 1, 1, 1, 0);
    set(SHADER_OPCODE_FEXP, 1, 1, 1, 0);
    set(SHADER_OPCODE_FFRC, 1, 1, 1, 0);
    set(SHADER_OPCODE_FLERP, 1, 3, 1, 0);
    set(SHADER_OPCODE_FLOG2, 1, 1, 1, 0);
    set(SHADER_OPCODE_FLOG, 1, 1, 1, 0);
    set(SHADER_OPCODE_FOP25, 1, 3, 1, 0);
    set(SHADER_OPCODE_FOP26, 1, 4, 1, 0);
    set(SHADER_OPCODE_FOP27, 1, 5, 1, 0);
    set(SHADER_OPCODE_FOP28, 1, 4, 1, 0);
    set(SHADER_OPCODE_FOP29, 1, 5, 1, 0);
    set(SHADER_OPCODE_FMAD, 1, 3, 1, 0);
    set(SHADER_OPCODE_FMAX, 1, 2, 1, 0);
    set(SHADER_OPCODE_FMIN, 1, 2, 1, 0);
    set(SHADER_OPCODE_FMUL, 1, 2, 1, 0);
    set(SHADER_OPCODE_FNRM2, 1, 1, 1, 0);
    set(SHADER_OPCODE_FNRM3, 1, 1, 1, 0);
    set(SHADER_OPCODE_FNRM4, 1, 1, 1, 0);
    set(SHADER_OPCODE_FPOW, 1, 2, 1, 0);
    set(SHADER_OPCODE_FRCP, 1, 1, 1, 0);
    set(SHADER_OPCODE_FRNDE, 1, 1, 1, 0);
    set(SHADER_OPCODE_FRNDD, 1, 1, 1, 0);
    set(SHADER_OPCODE_FRNDU, 1, 1, 1, 0);
    set(SHADER_OPCODE_FRNDZ, 1, 1, 1, 0);
    set(SHADER_OPCODE_FRSQ, 1, 1, 1, 0);
    set(SHADER_OPCODE_FSGN, 1, 1, 1, 0);
    set(SHADER_OPCODE_FSIN, 1, 1, 1, 0);
    set(SHADER_OPCODE_FSINCOS, 1, 1, 1, 0);
    set(SHADER_OPCODE_FSINCOS2, 2, 1, 1, 0);
    set(SHADER_OPCODE_FSQRT, 1, 1, 1, 0);
    set(SHADER_OPCODE_FTAN, 1, 1, 1, 0);
    set(SHADER_OPCODE_FDDX, 1, 1, 1, 0);
    set(SHADER_OPCODE_FDDY, 1, 1, 1, 0);
    set(SHADER_OPCODE_IADD, 1, 2, 2, 0);
    set(SHADER_OPCODE_IDIV, 2, 2, 2, 0);
    set(SHADER_OPCODE_IMAD, 1, 3, 2, 0);
    set(SHADER_OPCODE_IMAX, 1, 2, 2, 0);
    set(SHADER_OPCODE_IMIN, 1, 2, 2, 0);
    set(SHADER_OPCODE_IMUL, 2, 2, 2, 0);
    set(SHADER_OPCODE_IMOV, 1, 1, 2, 0);
    set(SHADER_OPCODE_UDIV, 2, 2, 3, 0);
    set(SHADER_OPCODE_UMAD, 1, 3, 3, 0);
    set(SHADER_OPCODE_UMAX, 1, 2, 3, 0);
    set(SHADER_OPCODE_UMIN, 1, 2, 3, 0);
    set(SHADER_OPCODE_UMUL, 2, 2, 3, 0);
    set(SHADER_OPCODE_FTOI, 1, 1, 1, 0);
    set(SHADER_OPCODE_FTOU, 1, 1, 1, 0);
    set(SHADER_OPCODE_ITOF, 1, 1, 2, 0);
    set(SHADER_OPCODE_UTOF, 1, 1, 3, 0);
    set(SHADER_OPCODE_AND, 1, 2, 3, 0);
    set(SHADER_OPCODE_NOT, 1, 1, 3, 0);
    set(SHADER_OPCODE_OR, 1, 2, 3, 0);
    set(SHADER_OPCODE_ISHR, 1, 2, 3, 0);
    set(SHADER_OPCODE_SHL, 1, 2, 3, 0);
    set(SHADER_OPCODE_USHR, 1, 2, 3, 0);
    set(SHADER_OPCODE_XOR, 1, 2, 3, 0);
    set(SHADER_OPCODE_FCMP, 1, 2, 1, C);
    set(SHADER_OPCODE_ICMP, 1, 2, 2, C);
    set(SHADER_OPCODE_UCMP, 1, 2, 3, C);
    set(SHADER_OPCODE_IF_FCMP, 0, 2, 1, C | F);
    set(SHADER_OPCODE_IF_ICMP, 0, 2, 2, C | F);
    set(SHADER_OPCODE_IF_UCMP, 0, 2, 3, C | F);
    set(SHADER_OPCODE_IF, 0, 1, 3, K | F);
    set(SHADER_OPCODE_ELSE, 0, 0, 0, F);
    set(SHADER_OPCODE_ENDIF, 0, 0, 0, F);
    set(SHADER_OPCODE_LOOP, 0, 0, 0, F);
    set(SHADER_OPCODE_ENDLOOP, 0, 0, 0, F);
    set(SHADER_OPCODE_CONTINUE, 0, 0, 0, F);
    set(SHADER_OPCODE_CONTINUEC, 0, 1, 3, K | F);
    set(SHADER_OPCODE_BREAK, 0, 0, 0, F);
    set(SHADER_OPCODE_BREAKC, 0, 1, 3, K | F);
    set(SHADER_OPCODE_BREAK_FCMP, 0, 2, 1, C | F);
    set(SHADER_OPCODE_CALL, 0, 0, 0, L | F);
    set(SHADER_OPCODE_CALLC, 0, 1, 3, K | L | F);
    set(SHADER_OPCODE_LABEL, 0, 0, 0, L | F);
    set(SHADER_OPCODE_RET, 0, 0, 0, F);
    set(SHADER_OPCODE_RETC, 0, 1, 3, K | F);
    set(SHADER_OPCODE_SWITCH, 0, 1, 3, F);
    set(SHADER_OPCODE_CASE, 0, 1, 3, F);
    set(SHADER_OPCODE_DEFAULT, 0, 0, 0, F);
    set(SHADER_OPCODE_ENDSWITCH, 0, 0, 0, F);
    set(SHADER_OPCODE_WHILE, 0, 1, 3, F);
    set(SHADER_OPCODE_ENDWHILE, 0, 0, 0, F);
    set(SHADER_OPCODE_DO, 0, 0, 0, F);
    set(SHADER_OPCODE_ENDDOC, 0, 1, 3, K | F);
    set(SHADER_OPCODE_FOR, 1, 3, 2, F);
    set(SHADER_OPCODE_ENDFOR, 0, 0, 0, F);
    set(SHADER_OPCODE_LD, 1, 2, 2, 0);
    set(SHADER_OPCODE_SAMPLE, 1, 3, 1, X);
    set(SHADER_OPCODE_SAMPLE_B, 1, 3, 1, X);
    set(SHADER_OPCODE_SAMPLE_G, 1, 5, 1, X);
    set(SHADER_OPCODE_SAMPLE_L, 1, 3, 1, X);
    set(SHADER_OPCODE_SAMPLE_P, 1, 3, 1, X);
    set(SHADER_OPCODE_SAMPLE_C, 1, 4, 1, X);
    set(SHADER_OPCODE_SAMPLE_S8A, 1, 4, 1, X);
    set(SHADER_OPCODE_SAMPLE_S8B, 1, 4, 1, X);
    set(SHADER_OPCODE_SAMPLE_S8C, 1, 4, 1, X);
    set(SHADER_OPCODE_SAMPLE_C2, 1, 4, 1, X);
    set(SHADER_OPCODE_SAMPLE_B2, 1, 4, 1, X);
    set(SHADER_OPCODE_SAMPLE_L2, 1, 4, 1, X);
    set(SHADER_OPCODE_SAMPLE_S8D, 1, 5, 1, X);
    set(SHADER_OPCODE_SAMPLE_S8E, 1, 5, 1, X);
    set(SHADER_OPCODE_RESINFO_A, 1, 2, 3, 0);
    set(SHADER_OPCODE_RESINFO, 1, 2, 3, 0);
    set(SHADER_OPCODE_RESINFO_B, 1, 2, 3, 0);
    set(SHADER_OPCODE_SAMPLEINFO, 1, 1, 1, 0);
    set(SHADER_OPCODE_SAMPLEINFO_U, 1, 1, 3, 0);
    set(SHADER_OPCODE_SAMPLEPOS, 1, 2, 1, 0);
    set(SHADER_OPCODE_LD_B, 1, 3, 1, 0);
    set(SHADER_OPCODE_SAMPLE_X, 1, 3, 1, X);
    set(SHADER_OPCODE_SAMPLE_Y, 1, 3, 1, X);
    set(SHADER_OPCODE_DISCARD_FCMP, 0, 2, 1, C);
    set(SHADER_OPCODE_DISCARD_ICMP, 0, 2, 2, C);
    set(SHADER_OPCODE_DISCARD_UCMP, 0, 2, 3, C);
    set(SHADER_OPCODE_DISCARD, 0, 1, 3, K);
    set(SHADER_OPCODE_CUT, 0, 0, 0, 0);
    set(SHADER_OPCODE_EMIT, 0, 0, 0, 0);
    set(SHADER_OPCODE_EMITCUT, 0, 0, 0, 0);
    set(SHADER_OPCODE_LD_UAV_TYPED, 1, 2, 3, 0);
    set(SHADER_OPCODE_STORE_UAV_TYPED, 1, 2, 3, 0);
    set(SHADER_OPCODE_LD_RAW, 1, 2, 3, 0);
    set(SHADER_OPCODE_LD_STRUCTURED, 1, 3, 3, 0);
    set(SHADER_OPCODE_STORE_RAW, 1, 2, 3, 0);
    set(SHADER_OPCODE_STORE_STRUCTURED, 1, 3, 3, 0);
    // Covers opcodes 143 to 151, so these enumerators must stay consecutive. Opcode 146 takes
    // three sources and the others two; 148 and 149 type source 0 as unsigned and source 1 as
    // signed, while the rest are unsigned throughout. The counter is a plain unsigned because C++
    // has no built-in increment for an enumeration.
    for (unsigned op = SHADER_OPCODE_ATOMIC0; op <= SHADER_OPCODE_ATOMIC8; ++op)
    {
        set(op, 1, op == SHADER_OPCODE_ATOMIC3 ? 3 : 2,
            (op == SHADER_OPCODE_ATOMIC5 || op == SHADER_OPCODE_ATOMIC6) ? P : 3, 0);
    }
    set(SHADER_OPCODE_IMM_ATOMIC_AC0, 2, 0, 0, 0);
    set(SHADER_OPCODE_IMM_ATOMIC_AC1, 2, 0, 0, 0);
    // Covers opcodes 154 to 163, each with two destinations where the loop above gives one. The
    // exceptions sit at other offsets here: 159 has three sources, and 160 and 161 use the
    // per-source type. Opcodes 152 and 153 lie between the two runs and take no sources, hence
    // their separate rows.
    for (unsigned op = SHADER_OPCODE_IMM_ATOMIC0; op <= SHADER_OPCODE_IMM_ATOMIC9; ++op)
    {
        set(op, 2, op == SHADER_OPCODE_IMM_ATOMIC5 ? 3 : 2,
            (op == SHADER_OPCODE_IMM_ATOMIC6 || op == SHADER_OPCODE_IMM_ATOMIC7) ? P : 3, 0);
    }
    return t;
}

// Checks a row written by a set call, and forces the whole function to be evaluated at compile
// time, where an index outside the table would be an error.
static_assert(MakeTable().m_entries[SHADER_OPCODE_FADD].m_sourceCount == 2, "table built");
// No row sets opcode 165, so this checks the zero default instead.
static_assert(MakeTable().m_entries[SHADER_OPCODE_END].m_flags == 0, "END has no flags");
} // namespace

// The initialiser is a constant expression, so the table is ready before any dynamic
// initialisation and static objects elsewhere can query it. A const object at namespace scope is
// local to its file by default; the extern declaration in the header is what makes this one
// visible to others.
const SShaderOpcodeTable g_cShaderOpcodeTable = MakeTable();
} // namespace GHAL3D
