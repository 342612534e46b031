// ShaderEvaluator.h: a reference evaluator of the shader IR, for tests.
//
// It runs one invocation of a shader on the CPU: registers are four 32-bit channels, read as
// float, signed or unsigned words by the type class of the opcode's source (so moves and
// selects carry bit patterns unchanged). It takes a shader as the optimiser leaves it (its
// functions) or as it was written (its undivided instruction list), or a plain vector of
// instructions, and reports what the invocation wrote to output registers, whether it
// discarded, and the temporaries at the end.
//
// Meaning of the flow-control opcodes:
//  - if (78-81) / else / end if; the tested value is channel x of each source;
//  - loop 84..85 repeats until a break; while 100 tests source 0 before every pass (taken
//    while non-zero) until 101; do 102 ... 103 leaves when source 0 passes the conditional;
//  - for 104 (signed integers, as the opcode's type class says): counter = source 0, runs
//    while counter < source 1, adds source 2 at 105;
//  - break 88-90 leaves the innermost loop or switch; continue 86, 87 goes to the end test of
//    the innermost loop (switches are passed through);
//  - switch 96 jumps to the case whose immediate equals channel x of source 0, else to the
//    default, else past the end; labels fall through; code between the switch and its first
//    label is refused as malformed;
//  - call 91 and 92 enter the function of the label (the label's number); return 94 and 95
//    leave the function, as does running into a label, into the end instruction (165) or off
//    the end of a function's list; returning from the main function ends the invocation;
//  - discard (130-133) sets the discarded flag and goes on;
//  - emit (135) records the output registers as one vertex of the current strip, cut (134)
//    starts the next strip, emit-and-cut (136) does both: what a geometry shader sends on.
// A geometry shader's inputs are read per input vertex (the vertex-access offset of the
// source plus the value of its vertex-access register, read as an index register is) from the
// values SetVertexInput gave; an input read without either takes SetInput's.
// A predicated instruction writes only the channels whose predicate (predicate register 0
// through the predicate operand's swizzle, inverted by its negate) holds; the predicate
// register is a destination like a temporary, and predicate register 0 a source too (a
// flow-control condition reads its channel x). The primitive ID (file 10) reads SetPrimitiveId's
// value in every channel.
// The screen-space derivatives (50 in x, 51 in y) need the neighbouring pixels: RunQuad runs
// four invocations as one 2x2 quad in step, each up to its next derivative, and a derivative
// of lane l is its source in the lane across the row (x) or the column (y) minus the source
// in the lane on the low side (lane 0 top left, 1 top right, 2 bottom left, 3 bottom right;
// both lanes of a row get the same value). The four lanes must reach each derivative
// together; a single run stops at a derivative.
// Sampling (107, 108, 110 to 112, 114 to 120) asks the sample function with the form (the
// opcode), the resource and sampler numbers and the operands as the instruction gives them:
// the coordinates of source 0, the explicit level or bias (source 3 of 117 to 120) and the
// depth reference (source 3 of 112 to 116, source 4 of 119 and 120). Projection, a level or
// bias in the coordinates' w and the comparison are the function's to apply, as a texture
// unit does. A texel load (106) asks the texel function.
// A conditional (the 2-bit field) holds on the 32-bit word: 1 when it is zero, 2 when not.
// Comparisons give all ones or zero per channel. The float maximum keeps source 0 where it is
// >= source 1 and the minimum where it is < (so ties, signed zeros among them, give source 0
// and source 1), a NaN losing to a number; the cross product writes 1.0 into w. Immediates with one word are read by every
// channel. A temporary with the indirect-offset (or indirect-register) enable names an element
// of the indexed array of its number; a constant buffer (file 6) is indexed the same way; an
// indexed input, output or constant register is the register its number plus the element
// names. An
// index register that is a temporary token with its own offset is that element of the array
// of its number; any other index register adds its offset to the register's value.
//
// Anything it does not know (an opcode, a register file, malformed nesting, too many steps or
// nested calls) ends the run with `ok` false and a message naming the instruction.
//
// To add an opcode: arithmetic goes into ShaderEvaluatorAlu.cpp (EvaluateAlu), flow control
// into ShaderEvaluator.cpp (the Step switch and, for a new construct, the structure scan).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/shader/CShader.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"

namespace gfxtest
{
// One register value.
struct SEvalVec4
{
    uint32_t bits[4] = {0, 0, 0, 0};

    static SEvalVec4 Floats(float x, float y = 0, float z = 0, float w = 0);
    static SEvalVec4 Ints(int32_t x, int32_t y = 0, int32_t z = 0, int32_t w = 0);
    static SEvalVec4 Words(uint32_t x, uint32_t y = 0, uint32_t z = 0, uint32_t w = 0);
    float F(unsigned int c) const;
    int32_t I(unsigned int c) const { return static_cast<int32_t>(bits[c & 3]); }
    uint32_t U(unsigned int c) const { return bits[c & 3]; }
    bool operator==(const SEvalVec4& other) const;
    bool operator!=(const SEvalVec4& other) const { return !(*this == other); }
};
std::ostream& operator<<(std::ostream& out, const SEvalVec4& v);

// What one run produced.
struct SEvalResult
{
    struct SOutput
    {
        SEvalVec4 value;
        uint32_t written = 0; // channel bits ever written
    };

    bool ok = true;
    std::string error;
    std::map<uint32_t, SOutput> outputs;
    std::map<uint32_t, SEvalVec4> temporaries;
    // The elements of the indexed temporary arrays, by array << 32 | element.
    std::map<uint64_t, SEvalVec4> indexed;
    // Predicate register 0.
    SEvalVec4 predicate;
    bool discarded = false;
    uint64_t steps = 0;
    // The vertices a geometry shader emitted, in order: its output registers at the emit
    // (only those ever written) and the strip, counted from 0 by the cuts before it.
    struct SVertex
    {
        std::map<uint32_t, SEvalVec4> outputs;
        uint32_t strip = 0;
    };
    std::vector<SVertex> emitted;
    uint32_t cuts = 0;

    // The output register (zero when never written).
    SEvalVec4 Output(uint32_t reg) const;
    SEvalVec4 Temporary(uint32_t reg) const;
    // What an optimiser pass must keep: success, the written output channels and their bits,
    // the discard flag, and the emitted vertices with their strips. Temporaries and step counts
    // may differ.
    bool SameBehaviour(const SEvalResult& other) const;
};
std::ostream& operator<<(std::ostream& out, const SEvalResult& result);

// One sampling instruction as the sample function sees it.
struct SEvalSample
{
    uint32_t form = 0; // the IR opcode
    uint32_t resource = 0;
    uint32_t sampler = 0;
    SEvalVec4 coordinates;
    bool hasLevel = false; // the explicit level or bias operand of 117 to 120
    SEvalVec4 level;
    bool hasReference = false; // the depth reference of the comparing forms
    SEvalVec4 reference;
};

class CShaderEvaluator
{
public:
    // Texel of a resource at integer coordinates and level (texel load, IR 106).
    using FTexelLoad =
        std::function<SEvalVec4(uint32_t resource, int32_t x, int32_t y, int32_t z, int32_t lod)>;
    // Sampled value of a resource with a sampler (the sampling forms).
    using FSample = std::function<SEvalVec4(const SEvalSample& sample)>;

    CShaderEvaluator& SetInput(uint32_t reg, const SEvalVec4& value);
    CShaderEvaluator& SetConstant(uint32_t reg, const SEvalVec4& value);
    CShaderEvaluator& SetConstantBuffer(uint32_t buffer, uint32_t element, const SEvalVec4& value);
    // Temporaries start at zero unless set here.
    CShaderEvaluator& SetTemporary(uint32_t reg, const SEvalVec4& value);
    // Element `element` of indexed temporary array `array` (zero unless set).
    CShaderEvaluator& SetIndexedTemporary(uint32_t array, uint32_t element, const SEvalVec4& value);
    // An output register's value before the run (not counted as written).
    CShaderEvaluator& SetOutput(uint32_t reg, const SEvalVec4& value);
    // Predicate register 0 (a channel holds when it is not zero) and the primitive ID (file 10,
    // read in every channel).
    CShaderEvaluator& SetPredicate(const SEvalVec4& value);
    CShaderEvaluator& SetPrimitiveId(uint32_t id);
    CShaderEvaluator& SetTexelLoad(FTexelLoad load);
    CShaderEvaluator& SetSample(FSample sample);
    // Input `reg` of input vertex `vertex` of a geometry shader.
    CShaderEvaluator& SetVertexInput(uint32_t vertex, uint32_t reg, const SEvalVec4& value);
    // Bounds that turn a runaway program into a failed run (defaults 1000000 and 256).
    CShaderEvaluator& SetStepLimit(uint64_t steps);
    CShaderEvaluator& SetCallDepthLimit(unsigned int depth);

    // The shader's functions when it has any (function 0 is the main function, calls find
    // functions by number), otherwise its undivided instruction list.
    SEvalResult Run(const GHAL3D::CShader* shader) const;
    // One list: the main function starts at instruction 0, labels inside it start functions.
    SEvalResult Run(const GHAL3D::CShaderInstructionList* list) const;
    SEvalResult Run(const std::vector<GHAL3D::CShaderInstruction>& program) const;

    // What the setters gave, for tests that put the same state elsewhere (the LIR binders):
    // constant buffers by buffer << 32 | element, vertex inputs by vertex << 32 | register,
    // indexed temporaries by array << 32 | element.
    const std::map<uint32_t, SEvalVec4>& Inputs() const { return m_inputs; }
    const std::map<uint32_t, SEvalVec4>& Constants() const { return m_constants; }
    const std::map<uint64_t, SEvalVec4>& ConstantBuffers() const { return m_constantBuffers; }
    const std::map<uint32_t, SEvalVec4>& Temporaries() const { return m_temporaries; }
    const std::map<uint64_t, SEvalVec4>& VertexInputs() const { return m_vertexInputs; }
    const std::map<uint64_t, SEvalVec4>& IndexedTemporaries() const { return m_indexed; }
    const std::map<uint32_t, SEvalVec4>& Outputs() const { return m_outputs; }
    const SEvalVec4& Predicate() const { return m_predicate; }
    uint32_t PrimitiveId() const { return m_primitiveId; }

private:
    friend class CEvaluation;
    std::map<uint32_t, SEvalVec4> m_inputs;
    std::map<uint32_t, SEvalVec4> m_constants;
    std::map<uint64_t, SEvalVec4> m_constantBuffers;
    std::map<uint32_t, SEvalVec4> m_temporaries;
    std::map<uint64_t, SEvalVec4> m_vertexInputs;
    std::map<uint64_t, SEvalVec4> m_indexed;
    std::map<uint32_t, SEvalVec4> m_outputs;
    SEvalVec4 m_predicate;
    uint32_t m_primitiveId = 0;
    FTexelLoad m_texelLoad;
    FSample m_sample;
    uint64_t m_stepLimit = 1000000;
    unsigned int m_callDepthLimit = 256;
};

// Runs the shader (or the instructions) as one 2x2 quad: `lanes` holds the four pixels'
// inputs, lane 0 top left, 1 top right, 2 bottom left, 3 bottom right; one result per lane.
std::vector<SEvalResult> RunQuad(const GHAL3D::CShader* shader,
                                 const std::vector<CShaderEvaluator>& lanes);
std::vector<SEvalResult> RunQuad(const std::vector<GHAL3D::CShaderInstruction>& program,
                                 const std::vector<CShaderEvaluator>& lanes);

// Runs the shader once per evaluator (one per set of inputs).
std::vector<SEvalResult> RunAll(const GHAL3D::CShader* shader,
                                const std::vector<CShaderEvaluator>& inputs);
// Every run succeeded and each pair behaves the same (SEvalResult::SameBehaviour).
::testing::AssertionResult SameBehaviour(const std::vector<SEvalResult>& before,
                                         const std::vector<SEvalResult>& after);
} // namespace gfxtest
