// ShaderIRBuilder.h: terse builders of shader IR programs for tests.
//
//   using namespace gfxtest::ir;
//   Program p = {Mov(DR(0), In(0)), IfCmp(SHADER_OPCODE_IF_FCMP, SHADER_COMPARISON_GT, R(0).X(),
//                ImmF(1)), Mov(DOut(0), ImmF(2)), EndIf(), Ret()};
//   SBuiltShader s(p);          // a vertex shader holding p and the end instruction
//   ... s.shader ...
//
// Operands carry what their instruction needs (immediates, indirect offsets), so a program is
// a plain list of values. BuildShader declares every temporary, input, output and indexed
// temporary array the program names, as a translator would, so a pass that needs a fresh
// temporary finds the first number the program does not use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"

namespace gfxtest
{
namespace ir
{
using namespace GHAL3D;

// A source operand.
struct SOperand
{
    SShaderSourceRegisterToken token = g_cInitShaderSourceRegisterToken;
    uint32_t immediate[4] = {0, 0, 0, 0};
    int64_t indirectOffset = 0;
    SShaderSourceRegisterToken indirectRegister = g_cInitShaderSourceRegisterToken;
    int64_t indirectRegisterOffset = 0;
    int64_t vertexOffset = 0;
    SShaderSourceRegisterToken vertexRegister = g_cInitShaderSourceRegisterToken;
    int64_t vertexRegisterOffset = 0;

    // The same operand read with another swizzle (selectors x first, 2 bits each).
    SOperand Swizzle(uint32_t swizzle) const;
    SOperand X() const { return Swizzle(0x00); }
    SOperand Y() const { return Swizzle(0x55); }
    SOperand Z() const { return Swizzle(0xAA); }
    SOperand W() const { return Swizzle(0xFF); }
    SOperand Neg() const;
    // The operand of input vertex `vertex` (a geometry shader's input).
    SOperand OfVertex(int64_t vertex) const;
    // The operand of the input vertex that channel x... of register `reg` of `file` names,
    // that register's value plus `offset` (an offset word follows the register only when the
    // offset is not 0).
    SOperand OfVertexIn(SHADER_REGISTER_FILE file, uint32_t reg, uint32_t channel,
                        int64_t offset = 0) const;
    SOperand Abs() const;
    // Indexes the operand by channel x... of register `reg` of `file` (one channel).
    SOperand IndexedBy(SHADER_REGISTER_FILE file, uint32_t reg, uint32_t channel) const;
    // Indexes the operand by one channel of element `element` of indexed array `array`.
    SOperand IndexedByElement(uint32_t array, int64_t element, uint32_t channel) const;
};

// A destination operand.
struct SDestination
{
    SShaderDestinationRegisterToken token = g_cInitShaderDestinationRegisterToken;
    int64_t indirectOffset = 0;
    SShaderSourceRegisterToken indirectRegister = g_cInitShaderSourceRegisterToken;
    int64_t indirectRegisterOffset = 0;

    SDestination Saturate() const;
    // Indexes the destination by one channel of a register, or of an indexed-array element.
    SDestination IndexedBy(SHADER_REGISTER_FILE file, uint32_t reg, uint32_t channel) const;
    SDestination IndexedByElement(uint32_t array, int64_t element, uint32_t channel) const;
};

SOperand Register(SHADER_REGISTER_FILE file, uint32_t number);
inline SOperand R(uint32_t n)
{
    return Register(SHADER_REGISTER_FILE_TEMP, n);
}
inline SOperand In(uint32_t n)
{
    return Register(SHADER_REGISTER_FILE_INPUT, n);
}
inline SOperand C(uint32_t n)
{
    return Register(SHADER_REGISTER_FILE_CONSTANT, n);
}
inline SOperand Out(uint32_t n)
{
    return Register(SHADER_REGISTER_FILE_OUTPUT, n);
}
// Element `element` of constant buffer `buffer`.
SOperand CB(uint32_t buffer, int64_t element);
// Element `element` of indexed temporary array `array`.
SOperand Indexed(uint32_t array, int64_t element);
SOperand Resource(uint32_t n);
// Predicate register n, for CIns::Predicate: its swizzle is the predicate swizzle (.X() tests
// channel x alone), Neg() inverts the predicate.
inline SOperand Pred(uint32_t n = 0)
{
    return Register(SHADER_REGISTER_FILE_PREDICATE, n);
}
// One-word immediates (read by every channel) and four-word ones.
SOperand ImmU(uint32_t value);
SOperand ImmI(int32_t value);
SOperand ImmF(float value);
SOperand ImmF4(float x, float y, float z, float w);
SOperand ImmU4(uint32_t x, uint32_t y, uint32_t z, uint32_t w);
SOperand ImmI4(int32_t x, int32_t y, int32_t z, int32_t w);

SDestination DRegister(SHADER_REGISTER_FILE file, uint32_t number, uint32_t mask);
inline SDestination DR(uint32_t n, uint32_t mask = 0xF)
{
    return DRegister(SHADER_REGISTER_FILE_TEMP, n, mask);
}
inline SDestination DOut(uint32_t n, uint32_t mask = 0xF)
{
    return DRegister(SHADER_REGISTER_FILE_OUTPUT, n, mask);
}
SDestination DIndexed(uint32_t array, int64_t element, uint32_t mask = 0xF);

// One instruction, built field by field.
class CIns
{
public:
    explicit CIns(SHADER_OPCODE opcode);
    CIns& D(const SDestination& d);
    CIns& S(const SOperand& s);
    CIns& Cmp(SHADER_COMPARISON comparison);
    CIns& Cond(SHADER_CONDITIONAL conditional);
    CIns& Label(uint32_t label);
    // Predicated by the predicate operand (the predicate enable set).
    CIns& Predicate(const SOperand& predicate);
    // The opcode token's partial-precision bit set.
    CIns& PartialPrecision();
    // The immediate texel offsets of a sample or load, one per axis.
    CIns& TexelOffsets(int64_t u, int64_t v, int64_t r);
    const CShaderInstruction& Get() const { return m_instruction; }

private:
    CShaderInstruction m_instruction;
    unsigned int m_destinations = 0;
    unsigned int m_sources = 0;
};

using Program = std::vector<CIns>;

// The opcode with its operands in order.
CIns Op(SHADER_OPCODE opcode, std::initializer_list<SDestination> d,
        std::initializer_list<SOperand> s);
inline CIns Mov(const SDestination& d, const SOperand& s)
{
    return Op(SHADER_OPCODE_MOV, {d}, {s});
}
inline CIns Add(const SDestination& d, const SOperand& a, const SOperand& b)
{
    return Op(SHADER_OPCODE_FADD, {d}, {a, b});
}
inline CIns Mul(const SDestination& d, const SOperand& a, const SOperand& b)
{
    return Op(SHADER_OPCODE_FMUL, {d}, {a, b});
}
inline CIns IAdd(const SDestination& d, const SOperand& a, const SOperand& b)
{
    return Op(SHADER_OPCODE_IADD, {d}, {a, b});
}
// Compare opcode 75-77 or compare-and-select 2-4, with its comparison.
CIns Cmp(SHADER_OPCODE opcode, SHADER_COMPARISON comparison, const SDestination& d,
         std::initializer_list<SOperand> s);
// If on a comparison (78-80), if on a conditional (81).
CIns IfCmp(SHADER_OPCODE opcode, SHADER_COMPARISON comparison, const SOperand& a,
           const SOperand& b);
CIns If(SHADER_CONDITIONAL conditional, const SOperand& s);
// Opcodes without operands: else, end if, loop, end loop, break, continue, do, default, end of
// switch, return, end, ...
CIns Bare(SHADER_OPCODE opcode);
inline CIns Else()
{
    return Bare(SHADER_OPCODE_ELSE);
}
inline CIns EndIf()
{
    return Bare(SHADER_OPCODE_ENDIF);
}
inline CIns Loop()
{
    return Bare(SHADER_OPCODE_LOOP);
}
inline CIns EndLoop()
{
    return Bare(SHADER_OPCODE_ENDLOOP);
}
inline CIns Break()
{
    return Bare(SHADER_OPCODE_BREAK);
}
inline CIns Continue()
{
    return Bare(SHADER_OPCODE_CONTINUE);
}
inline CIns Ret()
{
    return Bare(SHADER_OPCODE_RET);
}
inline CIns Default()
{
    return Bare(SHADER_OPCODE_DEFAULT);
}
inline CIns EndSwitch()
{
    return Bare(SHADER_OPCODE_ENDSWITCH);
}
inline CIns Do()
{
    return Bare(SHADER_OPCODE_DO);
}
inline CIns End()
{
    return Bare(SHADER_OPCODE_END);
}
// Flow opcodes testing one source with a conditional: 87, 89, 95, 103, 133.
CIns Test(SHADER_OPCODE opcode, SHADER_CONDITIONAL conditional, const SOperand& s);
inline CIns BreakC(SHADER_CONDITIONAL c, const SOperand& s)
{
    return Test(SHADER_OPCODE_BREAKC, c, s);
}
inline CIns RetC(SHADER_CONDITIONAL c, const SOperand& s)
{
    return Test(SHADER_OPCODE_RETC, c, s);
}
inline CIns EndDoC(SHADER_CONDITIONAL c, const SOperand& s)
{
    return Test(SHADER_OPCODE_ENDDOC, c, s);
}
CIns Call(uint32_t label);
CIns CallC(SHADER_CONDITIONAL conditional, const SOperand& s, uint32_t label);
CIns Label(uint32_t label);
CIns Switch(const SOperand& selector);
CIns Case(uint32_t value);

// An instruction of any opcode byte (0 to 255) with the operands its opcode token counts, each
// temporary r0 (destinations writing every channel), comparison GT and conditional ZERO where
// it takes them: for tests of code that only routes instructions by opcode.
CIns AnyOpcode(uint32_t opcode);

// The instructions of the program, in order.
std::vector<CShaderInstruction> Instructions(const Program& program);

// A vertex shader holding the program followed by the end instruction (unless the program
// ends with one), with every temporary, input and output it names declared. A failed build
// fails the test; the shader is deleted at the end of the scope.
struct SBuiltShader
{
    CVertexShader* shader = nullptr;
    explicit SBuiltShader(const Program& program);
    ~SBuiltShader();
    SBuiltShader(const SBuiltShader&) = delete;
    SBuiltShader& operator=(const SBuiltShader&) = delete;
};
// The same as a result word, for use under the allocation-failure fixture: 1, or the first
// failure with `out` null.
RETVAL BuildShader(const Program& program, CVertexShader*& out);

// The declarations of a pixel shader beyond what its program names: inputs with their usage
// and interpolation mode, outputs with their usage, resources with their type, samplers,
// constant registers, and indexed input and output ranges. They come first: an input or output the
// program names keeps the declaration given here. Compiled() also runs the shader's PostCompile at
// the end (the render targets and their count, as the compiler computes them before the kernel).
//   SPixelDecls d;
//   d.Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_SMOOTH).Output(0)
//       .Resource(3, SHADER_RESOURCE_TYPE_TEXTURE_2D).IndexedInputs(2, 5).Compiled();
struct SPixelDecls
{
    struct SInput
    {
        uint32_t reg;
        SHADER_USAGE usage;
        uint32_t usageIndex;
        SHADER_MASK mask;
        SHADER_INTERPOLATION_MODE mode;
    };
    struct SOutput
    {
        uint32_t reg;
        SHADER_USAGE usage;
        uint32_t usageIndex;
        SHADER_MASK mask;
    };
    struct SRange
    {
        uint32_t first;
        uint32_t last;
    };
    std::vector<SInput> inputs;
    std::vector<SOutput> outputs;
    std::vector<std::pair<uint32_t, SHADER_RESOURCE_TYPE>> resources;
    std::vector<uint32_t> samplers;
    std::vector<uint32_t> constants;
    bool splitFunctions = false;
    std::vector<SRange> indexedInputs;
    std::vector<SRange> indexedOutputs;
    bool postCompile = false;

    SPixelDecls& Input(uint32_t reg, SHADER_USAGE usage = SHADER_USAGE_NONE,
                       SHADER_INTERPOLATION_MODE mode = SHADER_INTERPOLATION_MODE_DEFAULT,
                       SHADER_MASK mask = SHADER_MASK_XYZW, uint32_t usageIndex = 0);
    // A colour output by default.
    SPixelDecls& Output(uint32_t reg, SHADER_USAGE usage = SHADER_USAGE_COLOR,
                        SHADER_MASK mask = SHADER_MASK_XYZW, uint32_t usageIndex = 0);
    SPixelDecls& Resource(uint32_t slot, SHADER_RESOURCE_TYPE type);
    SPixelDecls& Sampler(uint32_t n);
    // A constant register (declared before the post-compile, which compacts the declarations:
    // a constant declared afterwards is not seen).
    SPixelDecls& Constant(uint32_t n);
    // The program split into its functions at its labels, with the call graph, as the
    // optimiser splits it (in place of one main function holding every instruction).
    SPixelDecls& SplitFunctions();
    SPixelDecls& IndexedInputs(uint32_t first, uint32_t last);
    SPixelDecls& IndexedOutputs(uint32_t first, uint32_t last);
    SPixelDecls& Compiled();
};

// A pixel shader holding the program followed by the end instruction (unless the program
// ends with one), with the declarations and every temporary and input the program names
// declared, parsed as the compiler's first step does (flow control, output saturation), and
// with a main function (index 0, number 0) whose instruction list holds the same instructions;
// post-compiled when the declarations ask for it.
// A failed build fails the test; the shader and its function go at the end of the scope.
struct SBuiltPixelShader
{
    CPixelShader* shader = nullptr;
    CShaderFunction* main = nullptr; // owned by the shader
    explicit SBuiltPixelShader(const Program& program, const SPixelDecls& decls = SPixelDecls());
    ~SBuiltPixelShader();
    SBuiltPixelShader(const SBuiltPixelShader&) = delete;
    SBuiltPixelShader& operator=(const SBuiltPixelShader&) = delete;
};
// The same as a result word: 1, or the first failure with `out` null.
RETVAL BuildPixelShader(const Program& program, const SPixelDecls& decls, CPixelShader*& out);

// The declarations of a vertex shader beyond what its program names: inputs and outputs with
// their usage and mask (one call per usage of a register), resources with their type, and
// indexed input and output ranges.
//   SVertexDecls d;
//   d.Output(0, SHADER_USAGE_POSITION).Output(2, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK_XY);
struct SVertexDecls
{
    struct SRegister
    {
        uint32_t reg;
        SHADER_USAGE usage;
        SHADER_MASK mask;
    };
    struct SRange
    {
        uint32_t first;
        uint32_t last;
    };
    std::vector<SRegister> inputs;
    std::vector<SRegister> outputs;
    std::vector<std::pair<uint32_t, SHADER_RESOURCE_TYPE>> resources;
    std::vector<SRange> indexedInputs;
    std::vector<SRange> indexedOutputs;

    SVertexDecls& Input(uint32_t reg, SHADER_USAGE usage = SHADER_USAGE_NONE,
                        SHADER_MASK mask = SHADER_MASK_XYZW);
    SVertexDecls& Output(uint32_t reg, SHADER_USAGE usage = SHADER_USAGE_NONE,
                         SHADER_MASK mask = SHADER_MASK_XYZW);
    SVertexDecls& Resource(uint32_t slot, SHADER_RESOURCE_TYPE type);
    SVertexDecls& IndexedInputs(uint32_t first, uint32_t last);
    SVertexDecls& IndexedOutputs(uint32_t first, uint32_t last);
};

// A vertex shader holding the program followed by the end instruction (unless the program ends
// with one), with the declarations and every register the program names declared, parsed as
// the compiler's first step does, and with a main function (index 0, number 0) holding the
// same instructions. A failed build fails the test; the shader goes at the end of the scope.
struct SBuiltVertexShader
{
    CVertexShader* shader = nullptr;
    CShaderFunction* main = nullptr; // owned by the shader
    explicit SBuiltVertexShader(const Program& program, const SVertexDecls& decls = SVertexDecls());
    ~SBuiltVertexShader();
    SBuiltVertexShader(const SBuiltVertexShader&) = delete;
    SBuiltVertexShader& operator=(const SBuiltVertexShader&) = delete;
};
// The same as a result word: 1, or the first failure with `out` null.
RETVAL BuildVertexShader(const Program& program, const SVertexDecls& decls, CVertexShader*& out);
// The declarations of a geometry shader: its input primitive, output topology and maximum
// output vertex count, outputs with their usage (the channels of `mask`), indexed output
// ranges, and the further functions (numbers 1, 2, ... in order) beside the main one.
//   SGeometryDecls d;
//   d.Topology(12).MaxVertices(6).Output(4, SHADER_USAGE_CLIP_DISTANCE, SHADER_MASK(0x7));
struct SGeometryDecls
{
    struct SOutput
    {
        uint32_t reg;
        SHADER_USAGE usage;
        SHADER_MASK mask;
    };
    uint32_t inputPrimitive = 0;
    uint32_t outputTopology = 12;
    unsigned int maxOutputVertices = 6;
    std::vector<SOutput> outputs;
    std::vector<std::pair<uint32_t, uint32_t>> indexedOutputs;
    std::vector<Program> functions;
    // Input registers declared over [first, last], indexed or not.
    struct SInputs
    {
        uint32_t first;
        uint32_t last;
        bool indexed;
    };
    std::vector<SInputs> inputs;

    SGeometryDecls& Input(uint32_t primitive);
    SGeometryDecls& Inputs(uint32_t first, uint32_t last, bool indexed = false);
    SGeometryDecls& Topology(uint32_t topology);
    SGeometryDecls& MaxVertices(unsigned int count);
    SGeometryDecls& Output(uint32_t reg, SHADER_USAGE usage = SHADER_USAGE_NONE,
                           SHADER_MASK mask = SHADER_MASK_XYZW);
    SGeometryDecls& IndexedOutputs(uint32_t first, uint32_t last);
    SGeometryDecls& Function(const Program& program);
};

// A geometry shader holding the program followed by the end instruction (unless it ends with
// one), parsed as the compiler's first step does (flow control), with its main function
// (index 0, number 0) and the further functions of the declarations. A failed build fails the
// test; the shader and its functions go at the end of the scope.
struct SBuiltGeometryShader
{
    CGeometryShader* shader = nullptr;
    CShaderFunction* main = nullptr; // owned by the shader
    explicit SBuiltGeometryShader(const Program& program,
                                  const SGeometryDecls& decls = SGeometryDecls());
    ~SBuiltGeometryShader();
    SBuiltGeometryShader(const SBuiltGeometryShader&) = delete;
    SBuiltGeometryShader& operator=(const SBuiltGeometryShader&) = delete;
    // Function i (0 the main one), or null.
    CShaderFunction* Function(unsigned int i) const;
};
RETVAL BuildGeometryShader(const Program& program, const SGeometryDecls& decls,
                           CGeometryShader*& out);

// A stream output of the entries (buffer slot, output register, channel mask), stride 16 bytes
// a vertex; deleted at the end of the scope.
struct SBuiltStreamOutput
{
    struct SEntry
    {
        uint32_t slot;
        uint32_t reg;
        uint32_t mask;
    };
    CStreamOutput* streamOutput = nullptr;
    explicit SBuiltStreamOutput(const std::vector<SEntry>& entries = {{0, 0, 0xF}});
    ~SBuiltStreamOutput();
    SBuiltStreamOutput(const SBuiltStreamOutput&) = delete;
    SBuiltStreamOutput& operator=(const SBuiltStreamOutput&) = delete;
};
} // namespace ir
} // namespace gfxtest
