// ShaderEvaluator.cpp: the reference evaluator's program model (code segments and the nesting
// of their flow control), operand access and the flow-control opcodes.
#include "support/shader/ShaderEvaluator.h"

#include <cmath>
#include <memory>
#include <sstream>

#include "support/shader/ShaderEvaluatorAlu.h"

namespace gfxtest
{
using namespace GHAL3D;
using evaluator::AsBits;
using evaluator::AsFloat;

// ----- values -----

SEvalVec4 SEvalVec4::Floats(float x, float y, float z, float w)
{
    // A value is held as four raw words, and floats enter by their bit pattern: 1.0f is stored as
    // 0x3F800000. The type is applied only when an opcode reads the word.
    return Words(AsBits(x), AsBits(y), AsBits(z), AsBits(w));
}

SEvalVec4 SEvalVec4::Ints(int32_t x, int32_t y, int32_t z, int32_t w)
{
    return Words(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z),
                 static_cast<uint32_t>(w));
}

SEvalVec4 SEvalVec4::Words(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    SEvalVec4 v;
    v.bits[0] = x;
    v.bits[1] = y;
    v.bits[2] = z;
    v.bits[3] = w;
    return v;
}

float SEvalVec4::F(unsigned int c) const
{
    // The channel wraps to 0 to 3, so an index of 5 reads channel 1 and never leaves the array.
    return AsFloat(bits[c & 3]);
}

// Compares words, not floats: two NaNs with the same bits are equal, while +0.0 and -0.0 differ. A
// pass that changes only the sign of a zero is therefore noticed.
bool SEvalVec4::operator==(const SEvalVec4& other) const
{
    for (unsigned int c = 0; c < 4; ++c)
    {
        if (bits[c] != other.bits[c])
        {
            return false;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const SEvalVec4& v)
{
    out << "(";
    for (unsigned int c = 0; c < 4; ++c)
    {
        out << (c ? ", " : "") << v.F(c) << " [0x" << std::hex << v.bits[c] << std::dec << "]";
    }
    return out << ")";
}

SEvalVec4 SEvalResult::Output(uint32_t reg) const
{
    // Looks the register up without creating it, since the map's size and keys are part of what
    // SameBehaviour compares. A register with no entry reads as a default value.
    const auto it = outputs.find(reg);
    return it != outputs.end() ? it->second.value : SEvalVec4();
}

SEvalVec4 SEvalResult::Temporary(uint32_t reg) const
{
    const auto it = temporaries.find(reg);
    return it != temporaries.end() ? it->second : SEvalVec4();
}

// Compares what a run shows to the outside: success, discard, the written output channels and the
// emitted vertices. Steps, temporaries, the predicate register and the error text are left out,
// since a pass may change them freely.
bool SEvalResult::SameBehaviour(const SEvalResult& other) const
{
    if (ok != other.ok || discarded != other.discarded || outputs.size() != other.outputs.size())
    {
        return false;
    }
    for (const auto& [reg, output] : outputs)
    {
        const auto it = other.outputs.find(reg);
        // The written masks must match exactly, and then only their channels are compared. With a
        // mask of 0x3, x and y must agree while z and w may hold anything.
        if (it == other.outputs.end() || it->second.written != output.written)
        {
            return false;
        }
        for (unsigned int c = 0; c < 4; ++c)
        {
            if ((output.written >> c & 1) != 0 && output.value.bits[c] != it->second.value.bits[c])
            {
                return false;
            }
        }
    }
    if (emitted.size() != other.emitted.size())
    {
        return false;
    }
    for (size_t v = 0; v < emitted.size(); ++v)
    {
        // A vertex is compared with all channels of all its outputs, as the emit copied them,
        // whether or not they were written before it.
        if (emitted[v].strip != other.emitted[v].strip ||
            emitted[v].outputs != other.emitted[v].outputs)
        {
            return false;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const SEvalResult& result)
{
    out << (result.ok ? "ok" : "failed: " + result.error) << ", " << result.steps << " steps"
        << (result.discarded ? ", discarded" : "");
    for (const auto& [reg, output] : result.outputs)
    {
        out << "\n  o" << reg << " (mask " << output.written << ") = " << output.value;
    }
    for (size_t v = 0; v < result.emitted.size(); ++v)
    {
        out << "\n  vertex " << v << " of strip " << result.emitted[v].strip << ":";
        for (const auto& [reg, value] : result.emitted[v].outputs)
        {
            out << " o" << reg << " = " << value;
        }
    }
    return out;
}

// ----- inputs -----

CShaderEvaluator& CShaderEvaluator::SetInput(uint32_t reg, const SEvalVec4& value)
{
    m_inputs[reg] = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetVertexInput(uint32_t vertex, uint32_t reg,
                                                   const SEvalVec4& value)
{
    // The vertex goes into the upper 32 bits of the key and the register into the lower: vertex 2,
    // register 3 is 0x0000000200000003. ReadSource builds the same key, so both must change
    // together.
    m_vertexInputs[uint64_t(vertex) << 32 | reg] = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetSample(FSample sample)
{
    m_sample = std::move(sample);
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetConstant(uint32_t reg, const SEvalVec4& value)
{
    m_constants[reg] = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetConstantBuffer(uint32_t buffer, uint32_t element,
                                                      const SEvalVec4& value)
{
    // The key has the layout of ArrayKey, which the reads use: buffer above, element below. The
    // indexed temporaries are keyed the same way.
    m_constantBuffers[(uint64_t(buffer) << 32) | element] = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetTemporary(uint32_t reg, const SEvalVec4& value)
{
    m_temporaries[reg] = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetIndexedTemporary(uint32_t array, uint32_t element,
                                                        const SEvalVec4& value)
{
    m_indexed[uint64_t(array) << 32 | element] = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetOutput(uint32_t reg, const SEvalVec4& value)
{
    m_outputs[reg] = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetPredicate(const SEvalVec4& value)
{
    m_predicate = value;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetPrimitiveId(uint32_t id)
{
    m_primitiveId = id;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetTexelLoad(FTexelLoad load)
{
    m_texelLoad = std::move(load);
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetStepLimit(uint64_t steps)
{
    m_stepLimit = steps;
    return *this;
}

CShaderEvaluator& CShaderEvaluator::SetCallDepthLimit(unsigned int depth)
{
    m_callDepthLimit = depth;
    return *this;
}

// ----- one run -----

class CEvaluation
{
public:
    // Only the state a shader can change is copied into the result. Inputs, constants, limits and
    // callbacks are read through the reference, so the setup must outlive the run, and one setup
    // can serve many runs.
    explicit CEvaluation(const CShaderEvaluator& setup) : m_setup(setup)
    {
        m_result.temporaries = setup.m_temporaries;
        m_result.indexed = setup.m_indexed;
        m_result.predicate = setup.m_predicate;
        for (const auto& [reg, value] : setup.m_outputs)
        {
            // A preset output gets a value but no written bits. It can be read and is copied into
            // emitted vertices, yet its channels do not count as written until the shader writes
            // them.
            m_result.outputs[reg].value = value;
        }
    }

    // Adds a code segment; labels inside it become function entries when `labelsInside`.
    void AddSegment(std::vector<CShaderInstruction> code, bool labelsInside)
    {
        // A segment is named by its position, so the order of the AddSegment calls gives the
        // numbers that AddFunction and the label table use. Segment 0 is where execution starts.
        const uint32_t s = static_cast<uint32_t>(m_segments.size());
        SSegment segment;
        segment.code = std::move(code);
        // One flow record for each instruction, under the same index. Analyse fills them in before
        // the first step.
        segment.flow.resize(segment.code.size());
        if (labelsInside)
        {
            for (uint32_t i = 0; i < segment.code.size(); ++i)
            {
                if (Opcode(segment.code[i]) == SHADER_OPCODE_LABEL)
                {
                    // The entry is the instruction after the label, because executing a label
                    // means running into the next function and returns. When a label occurs twice
                    // in the segment, the later one replaces the earlier.
                    m_labels[segment.code[i].GetLabel()] = SPc{s, i + 1};
                }
            }
        }
        m_segments.push_back(std::move(segment));
    }

    // The function `number` starts at segment s (after its label, when it has one).
    void AddFunction(uint32_t number, uint32_t s)
    {
        // Segment s must have been added already. As in AddSegment, a leading label is skipped so
        // that a call does not return at once.
        const SSegment& segment = m_segments[s];
        const bool labelled =
            !segment.code.empty() && Opcode(segment.code[0]) == SHADER_OPCODE_LABEL;
        m_labels[number] = SPc{s, labelled ? 1u : 0u};
    }

    void Fail(const std::string& message) { Fail(message, m_pc); }

    SEvalResult Execute()
    {
        // When Prepare fails, the result is no longer ok and Continue runs no step, so the failure
        // comes back through the same result as one met during execution.
        Prepare();
        Continue();
        return m_result;
    }

    // ----- one lane of a quad -----

    // Derivatives wait for the other lanes of the quad instead of failing.
    void SetQuadLane() { m_quadLane = true; }
    // Matches the flow control of every segment; false when the program is malformed.
    bool Prepare()
    {
        for (uint32_t s = 0; s < m_segments.size() && m_result.ok; ++s)
        {
            Analyse(s);
        }
        if (m_segments.empty())
        {
            Fail("no code");
        }
        return m_result.ok;
    }
    // Runs until the invocation ends, fails or reaches a derivative.
    void Continue()
    {
        // The flag is cleared first so that a waiting lane can go on. A lane whose derivative was
        // not completed has not moved, and would stop at the same instruction again.
        m_atDerivative = false;
        while (m_result.ok && !m_done && !m_atDerivative)
        {
            // The step is counted before it runs: with a limit of 100, a hundred steps run and the
            // attempt at the next one fails. This is what ends a shader that loops for ever.
            // Running off the end of a segment counts as a step too.
            if (++m_result.steps > m_setup.m_stepLimit)
            {
                Fail("more steps than the limit");
                break;
            }
            Step();
        }
    }
    bool Done() const { return m_done; }
    bool Failed() const { return !m_result.ok; }
    bool AtDerivative() const { return m_atDerivative && m_result.ok; }
    // Where the lane waits: segment and index.
    uint64_t Position() const { return uint64_t(m_pc.segment) << 32 | m_pc.index; }
    // The position must lie on an instruction, which holds while a lane waits at a derivative. It
    // does not hold after a segment was run to its end.
    const CShaderInstruction& Current() const { return m_segments[m_pc.segment].code[m_pc.index]; }
    // The source of the derivative the lane waits at.
    bool DerivativeSource(SEvalVec4& value) { return ReadSource(Current(), 0, value); }
    // Writes the derivative's value and moves past it.
    void CompleteDerivative(const SEvalVec4& value)
    {
        // The predicate mask is still the one Step computed when it stopped here, so a predicated
        // derivative writes only its enabled channels. After a failed write the position stays
        // put.
        if (WriteDestination(Current(), 0, value))
        {
            ++m_pc.index;
        }
        m_atDerivative = false;
    }
    const SEvalResult& Result() const { return m_result; }

private:
    // The index may equal the segment's length. That means "past the last instruction", and Step
    // treats it as a return.
    struct SPc
    {
        uint32_t segment = 0;
        uint32_t index = 0;
    };
    // What the structure scan found for one instruction.
    struct SFlow
    {
        // In these three fields -1 means "none", since 0 is a valid instruction index.
        int32_t elseAt = -1;  // if: its else
        int32_t endAt = -1;   // if, else, loop start, switch: the closing instruction
        int32_t startAt = -1; // loop end: its start; break, continue: the construct they leave
        std::vector<uint32_t> labels; // switch: its cases and default
    };
    struct SSegment
    {
        std::vector<CShaderInstruction> code;
        std::vector<SFlow> flow;
    };

    static SHADER_OPCODE Opcode(const CShaderInstruction& instruction)
    {
        return instruction.GetHeader().GetOpcode();
    }

    static bool IsIf(SHADER_OPCODE op)
    {
        // Relies on the opcode enumeration: the compare forms and the plain if must stay next to
        // each other, from SHADER_OPCODE_IF_FCMP up to SHADER_OPCODE_IF.
        return op >= SHADER_OPCODE_IF_FCMP && op <= SHADER_OPCODE_IF;
    }
    static bool IsLoopStart(SHADER_OPCODE op)
    {
        return op == SHADER_OPCODE_LOOP || op == SHADER_OPCODE_WHILE || op == SHADER_OPCODE_DO ||
               op == SHADER_OPCODE_FOR;
    }
    // The loop end that closes a loop start.
    static SHADER_OPCODE LoopEndOf(SHADER_OPCODE start)
    {
        // Relies on each loop end directly following its loop start in the opcode enumeration.
        // Analyse uses this to reject, for example, a while closed by the end of a for.
        return static_cast<SHADER_OPCODE>(start + 1);
    }
    static bool IsLoopEnd(SHADER_OPCODE op)
    {
        return op == SHADER_OPCODE_ENDLOOP || op == SHADER_OPCODE_ENDWHILE ||
               op == SHADER_OPCODE_ENDDOC || op == SHADER_OPCODE_ENDFOR;
    }

    void Fail(const std::string& message, SPc at)
    {
        // The first failure is kept. Later ones are often only its consequences, and callers up
        // the chain may report again.
        if (!m_result.ok)
        {
            return;
        }
        std::ostringstream text;
        text << message << " at instruction " << at.index << " of segment " << at.segment;
        // The position can lie past the end of the code, or in no segment at all when nothing was
        // loaded, so the opcode is added only when there is an instruction to name.
        if (at.segment < m_segments.size() && at.index < m_segments[at.segment].code.size())
        {
            text << " (opcode " << unsigned(Opcode(m_segments[at.segment].code[at.index])) << ")";
        }
        m_result.ok = false;
        m_result.error = text.str();
    }

    // Matches every flow-control instruction of segment s with the constructs around it.
    void Analyse(uint32_t s)
    {
        SSegment& segment = m_segments[s];
        // A stack of the constructs still open, by instruction index, with the innermost at the
        // back. It starts empty for each segment, so no construct can span two functions.
        std::vector<uint32_t> open;
        auto fail = [&](const char* message, uint32_t i) { Fail(message, SPc{s, i}); };
        auto innermost = [&](bool switchesCount) -> int32_t
        {
            // Searches outwards and passes over ifs, since a break inside an if leaves the loop
            // around it. A break also stops at a switch; a continue passes over switches and finds
            // the loop outside.
            for (size_t k = open.size(); k-- > 0;)
            {
                const SHADER_OPCODE op = Opcode(segment.code[open[k]]);
                if (IsLoopStart(op) || (switchesCount && op == SHADER_OPCODE_SWITCH))
                {
                    return static_cast<int32_t>(open[k]);
                }
            }
            return -1;
        };
        for (uint32_t i = 0; i < segment.code.size() && m_result.ok; ++i)
        {
            const SHADER_OPCODE op = Opcode(segment.code[i]);
            const SHADER_OPCODE top =
                open.empty() ? SHADER_OPCODE_NONE : Opcode(segment.code[open.back()]);
            SFlow& flow = segment.flow[i];
            if (IsIf(op) || IsLoopStart(op))
            {
                open.push_back(i);
            }
            else if (op == SHADER_OPCODE_SWITCH)
            {
                open.push_back(i);
                // A switch jumps straight to a label or past its end, so code before the first
                // label could never run. Such a program is rejected as malformed instead of being
                // skipped over silently.
                const SHADER_OPCODE next =
                    i + 1 < segment.code.size() ? Opcode(segment.code[i + 1]) : SHADER_OPCODE_NONE;
                if (next != SHADER_OPCODE_CASE && next != SHADER_OPCODE_DEFAULT &&
                    next != SHADER_OPCODE_ENDSWITCH)
                {
                    fail("code between a switch and its first label", i);
                }
            }
            else if (op == SHADER_OPCODE_ELSE)
            {
                // A second else for the same if is refused as well, since the first one has
                // already filled in elseAt.
                if (!IsIf(top) || segment.flow[open.back()].elseAt >= 0)
                {
                    fail("else without an open if", i);
                    break;
                }
                segment.flow[open.back()].elseAt = static_cast<int32_t>(i);
            }
            else if (op == SHADER_OPCODE_ENDIF)
            {
                if (!IsIf(top))
                {
                    fail("end of if without an open if", i);
                    break;
                }
                SFlow& opener = segment.flow[open.back()];
                opener.endAt = static_cast<int32_t>(i);
                // The else needs the end too, because the true branch runs into it and must jump
                // over the false branch. For an if at 2, an else at 5 and the end at 8, the if
                // gets elseAt 5 and endAt 8, and the else gets endAt 8.
                if (opener.elseAt >= 0)
                {
                    segment.flow[opener.elseAt].endAt = static_cast<int32_t>(i);
                }
                open.pop_back();
            }
            else if (IsLoopEnd(op))
            {
                if (!IsLoopStart(top) || LoopEndOf(top) != op)
                {
                    fail("loop end without its loop start", i);
                    break;
                }
                // Both directions are linked: the start learns its end for leaving the loop, the
                // end learns its start for repeating it.
                segment.flow[open.back()].endAt = static_cast<int32_t>(i);
                flow.startAt = static_cast<int32_t>(open.back());
                open.pop_back();
            }
            else if (op == SHADER_OPCODE_CASE || op == SHADER_OPCODE_DEFAULT)
            {
                if (top != SHADER_OPCODE_SWITCH)
                {
                    fail("label outside a switch", i);
                    break;
                }
                segment.flow[open.back()].labels.push_back(i);
            }
            else if (op == SHADER_OPCODE_ENDSWITCH)
            {
                if (top != SHADER_OPCODE_SWITCH)
                {
                    fail("end of switch without an open switch", i);
                    break;
                }
                segment.flow[open.back()].endAt = static_cast<int32_t>(i);
                open.pop_back();
            }
            else if (op == SHADER_OPCODE_BREAK || op == SHADER_OPCODE_BREAKC ||
                     op == SHADER_OPCODE_BREAK_FCMP)
            {
                // Only the start of the construct can be stored, because its end has not been
                // scanned yet. Step finds the end later through the start's endAt.
                flow.startAt = innermost(true);
                if (flow.startAt < 0)
                {
                    fail("break outside loops and switches", i);
                }
            }
            else if (op == SHADER_OPCODE_CONTINUE || op == SHADER_OPCODE_CONTINUEC)
            {
                flow.startAt = innermost(false);
                if (flow.startAt < 0)
                {
                    fail("continue outside loops", i);
                }
            }
            else if (op == SHADER_OPCODE_LABEL || op == SHADER_OPCODE_END)
            {
                // Calls and returns change the position without unwinding any construct, so a
                // function boundary is allowed only where nothing is open.
                if (!open.empty())
                {
                    fail("function ends inside an open construct", i);
                }
            }
        }
        // Skipped after an earlier error, when the stack is merely left unfinished. Otherwise the
        // innermost open construct is the one reported.
        if (m_result.ok && !open.empty())
        {
            Fail("construct left open", SPc{s, open.back()});
        }
    }

    // ----- operands -----

    // The value of an index token: a register's channel plus the token's offset, or, for a
    // temporary token with an offset, that element of the indexed array of its number.
    bool IndexValue(const SShaderSourceRegisterToken& index, int64_t offset, bool withOffset,
                    int64_t& value)
    {
        SEvalVec4 raw;
        if (index.GetFile() == SHADER_REGISTER_FILE_TEMP && withOffset)
        {
            // The offset selects an element here and is not added to the value. Temporary token 3
            // with offset 2 and selector y reads y of element 2 of array 3, while input token 3
            // with the same offset gives input 3's y plus 2.
            value = Lookup(m_result.indexed, ArrayKey(index.GetNumber(), offset))
                        .I(index.GetSwizzle()[0]);
            return true;
        }
        if (!ReadPlain(index.GetFile(), index.GetNumber(), raw))
        {
            return false;
        }
        // The channel is read as a signed word and widened, so a negative index moves backwards
        // and the sum cannot wrap.
        value = raw.I(index.GetSwizzle()[0]) + (withOffset ? offset : 0);
        return true;
    }

    bool ReadPlain(SHADER_REGISTER_FILE file, uint32_t number, SEvalVec4& raw)
    {
        // Temporaries and outputs come from the running state, inputs and constants from the
        // setup, which a run never changes. No read creates an entry.
        switch (file)
        {
        case SHADER_REGISTER_FILE_TEMP:
            raw = Lookup(m_result.temporaries, number);
            return true;
        case SHADER_REGISTER_FILE_INPUT:
            raw = Lookup(m_setup.m_inputs, number);
            return true;
        case SHADER_REGISTER_FILE_OUTPUT:
            raw = m_result.Output(number);
            return true;
        case SHADER_REGISTER_FILE_CONSTANT:
            raw = Lookup(m_setup.m_constants, number);
            return true;
        default:
            Fail("register file " + std::to_string(unsigned(file)) + " as an index");
            return false;
        }
    }

    // Register number + element; a register below 0 or beyond the register numbers fails.
    bool ReadPlain(SHADER_REGISTER_FILE file, uint32_t number, int64_t element, SEvalVec4& raw)
    {
        uint32_t reg = 0;
        return Displaced(number, element, reg) && ReadPlain(file, reg, raw);
    }

    bool Displaced(uint32_t number, int64_t element, uint32_t& reg)
    {
        // The sum is made in 64 bits so that a negative or huge element is caught here and does
        // not wrap to a valid register. Register 2 with element -3 gives -1 and fails; register 2
        // with element 3 gives 5.
        const int64_t displaced = int64_t(number) + element;
        if (displaced < 0 || displaced > 0x7FFF)
        {
            Fail("indexed register " + std::to_string(displaced));
            return false;
        }
        reg = static_cast<uint32_t>(displaced);
        return true;
    }

    template <class M, class K> static SEvalVec4 Lookup(const M& map, K key)
    {
        // Uses find because some of the maps are constant and because a read must not add an
        // entry. Anything that was never set reads as a default value.
        const auto it = map.find(key);
        return it != map.end() ? it->second : SEvalVec4();
    }

    // The element an indexed operand names: its offset plus the index register's value.
    bool Element(bool offsetEnabled, int64_t offset, bool registerEnabled,
                 const SShaderSourceRegisterToken& index, int64_t indexOffset, int64_t& element)
    {
        // A part that is not enabled counts as 0, whatever the instruction holds for it. An offset
        // of 4 and an index register holding 3 give element 7.
        element = offsetEnabled ? offset : 0;
        if (registerEnabled)
        {
            int64_t value = 0;
            if (!IndexValue(index, indexOffset, index.GetIndirectOffsetEnable(), value))
            {
                return false;
            }
            element += value;
        }
        return true;
    }

    static uint64_t ArrayKey(uint32_t array, int64_t element)
    {
        // The element is cut to 32 bits before it is combined, or the sign bits of a negative one
        // would overwrite the array number. Element -1 of array 2 becomes 0x00000002FFFFFFFF, a
        // key of array 2 still.
        return (uint64_t(array) << 32) | static_cast<uint32_t>(element);
    }

    bool ReadSource(const CShaderInstruction& instruction, unsigned int s, SEvalVec4& value)
    {
        // The operand is resolved in a fixed order: the address, the raw register, the swizzle,
        // then absolute and negate. False means that a failure has been recorded, and the caller
        // must then leave without moving the position.
        const SShaderSourceRegisterToken& token = instruction.GetSourceRegister(s);
        const SHADER_REGISTER_FILE file = token.GetFile();
        const uint32_t number = token.GetNumber();
        SEvalVec4 raw;
        const bool indexed = token.GetIndirectOffsetEnable() || token.GetIndirectRegisterEnable();
        // An input of one input vertex: the vertex of the vertex-access offset plus the value
        // of the vertex-access register, the register its number plus the element.
        const bool vertexAccess =
            token.GetVertexAccessOffsetEnable() || token.GetVertexAccessRegisterEnable();
        if (token.GetAddressOffsetEnable() || (vertexAccess && file != SHADER_REGISTER_FILE_INPUT))
        {
            Fail("vertex access or address offsets");
            return false;
        }
        const bool vertexInput = vertexAccess;
        int64_t element = 0;
        if (indexed &&
            !Element(token.GetIndirectOffsetEnable(), instruction.GetSourceIndirectOffset(s),
                     token.GetIndirectRegisterEnable(), instruction.GetSourceIndirectRegister(s),
                     instruction.GetSourceIndirectRegisterOffset(s), element))
        {
            return false;
        }
        int64_t vertex = 0;
        if (vertexAccess && !Element(token.GetVertexAccessOffsetEnable(),
                                     instruction.GetSourceVertexAccessOffset(s),
                                     token.GetVertexAccessRegisterEnable(),
                                     instruction.GetSourceVertexAccessRegister(s),
                                     instruction.GetSourceVertexAccessRegisterOffset(s), vertex))
        {
            return false;
        }
        uint32_t vertexReg = number;
        // The vertex is tested first and the register only when the vertex is in range. Displaced
        // records its own failure, so the message about the vertex is used only when the run is
        // still ok.
        if (vertexAccess &&
            (vertex < 0 || vertex > 0xFFFF || !Displaced(number, element, vertexReg)))
        {
            if (m_result.ok)
            {
                Fail("input vertex " + std::to_string(vertex));
            }
            return false;
        }
        // Vertex inputs have their own table with two indices, so they are sent to a separate case
        // under the value NONE and not to the ordinary input case.
        switch (vertexInput ? SHADER_REGISTER_FILE_NONE : file)
        {
        case SHADER_REGISTER_FILE_NONE:
            raw = Lookup(m_setup.m_vertexInputs, uint64_t(vertex) << 32 | vertexReg);
            break;
        case SHADER_REGISTER_FILE_TEMP:
            // Indexed arrays and plain temporaries are separate stores: element 2 of array 3 never
            // shares storage with a numbered temporary.
            raw = indexed ? Lookup(m_result.indexed, ArrayKey(number, element))
                          : Lookup(m_result.temporaries, number);
            break;
        case SHADER_REGISTER_FILE_CONSTANT_BUFFER:
            // A constant buffer operand without any index reads element 0, because `element`
            // starts at 0.
            raw = Lookup(m_setup.m_constantBuffers, ArrayKey(number, element));
            break;
        case SHADER_REGISTER_FILE_IMMEDIATE:
            for (unsigned int c = 0; c < 4; ++c)
            {
                // For immediates the register number tells the form: with 1 a single word is
                // repeated into all four channels, otherwise each channel has its own.
                raw.bits[c] = instruction.GetSourceImmediateValue(
                    s, static_cast<SHADER_CHANNEL>(number == 1 ? 0 : c));
            }
            break;
        case SHADER_REGISTER_FILE_RESOURCE:
        case SHADER_REGISTER_FILE_SAMPLER:
            // A resource or sampler operand evaluates to its register number in every channel, so
            // that even after a swizzle Sample can take the number from channel x.
            raw = SEvalVec4::Words(number, number, number, number);
            break;
        case SHADER_REGISTER_FILE_PREDICATE:
            // Predicate register 0 read as a value (a flow-control condition).
            if (number != 0 || indexed)
            {
                Fail("predicate register source " + std::to_string(number));
                return false;
            }
            raw = m_result.predicate;
            break;
        case SHADER_REGISTER_FILE_FILE10:
            // The primitive ID, in every channel.
            raw = SEvalVec4::Words(m_setup.m_primitiveId, m_setup.m_primitiveId,
                                   m_setup.m_primitiveId, m_setup.m_primitiveId);
            break;
        case SHADER_REGISTER_FILE_INPUT:
        case SHADER_REGISTER_FILE_OUTPUT:
        case SHADER_REGISTER_FILE_CONSTANT:
            // An indexed register of these files is the register `element` places on.
            if (!ReadPlain(file, number, element, raw))
            {
                return false;
            }
            break;
        default:
            if (indexed)
            {
                Fail("indexed register file " + std::to_string(unsigned(file)));
                return false;
            }
            if (!ReadPlain(file, number, raw))
            {
                return false;
            }
            break;
        }
        const SShaderSwizzle swizzle = token.GetSwizzle();
        for (unsigned int c = 0; c < 4; ++c)
        {
            // The swizzle picks from the raw register, so it must finish before the modifiers
            // change `value` in place. With a selector of y in every channel, all four become raw
            // y.
            value.bits[c] = raw.bits[swizzle[static_cast<int>(c)]];
        }
        // The modifiers follow the type the opcode gives this source, because the register itself
        // has none. A source of another type keeps its bits and ignores both flags.
        const SHADER_OPCODE_TYPE type = instruction.GetHeader().GetOpcodeType(s);
        for (unsigned int c = 0; c < 4; ++c)
        {
            uint32_t& w = value.bits[c];
            if (type == SHADER_OPCODE_TYPE_FLOAT)
            {
                // Works on the sign bit alone, so NaNs and zeros are handled like any number.
                // Absolute comes before negate, giving -|x|: 0xC0000000 (-2.0) becomes 0x40000000
                // and then 0xC0000000 again.
                w = token.GetAbsoluteEnable() ? (w & 0x7FFFFFFFu) : w;
                w = token.GetNegateEnable() ? (w ^ 0x80000000u) : w;
            }
            else if (type == SHADER_OPCODE_TYPE_INT)
            {
                const int32_t i = static_cast<int32_t>(w);
                // Negation is done on unsigned words, where wrapping is defined. The lowest
                // integer, 0x80000000, therefore stays as it is under both absolute and negate.
                w = token.GetAbsoluteEnable() && i < 0 ? 0u - w : w;
                w = token.GetNegateEnable() ? 0u - w : w;
            }
            else if (type == SHADER_OPCODE_TYPE_UINT)
            {
                // An unsigned word has no sign: absolute leaves it, negate is 0 - w.
                w = token.GetNegateEnable() ? 0u - w : w;
            }
        }
        return true;
    }

    // The channels a predicated instruction writes: channel c where the predicate register's
    // channel of selector c is non-zero (zero with the predicate's negate). Only predicate
    // register 0 exists; flow control, emits and discards are not predicated.
    bool PredicateMask(const CShaderInstruction& in, SHADER_OPCODE op)
    {
        const SShaderSourceRegisterToken& predicate = in.GetPredicateRegister();
        if (predicate.GetFile() != SHADER_REGISTER_FILE_PREDICATE || predicate.GetNumber() != 0 ||
            IsUnpredicable(op))
        {
            Fail("predicated instruction");
            return false;
        }
        const SShaderSwizzle swizzle = predicate.GetSwizzle();
        m_predicateMask = 0;
        for (unsigned int c = 0; c < 4; ++c)
        {
            const bool set = m_result.predicate.bits[swizzle[static_cast<int>(c)]] != 0;
            // A channel is enabled when its test differs from the negate flag. With the predicate
            // at (1, 0, 1, 0) and a straight swizzle the mask is 0x5, and 0xA with negate.
            m_predicateMask |= (set != predicate.GetNegateEnable() ? 1u : 0u) << c;
        }
        return true;
    }

    // Saturate clamps float results: those of float opcodes but the conversions to integers,
    // and those of the conversions from integers.
    static bool HasFloatResult(const CShaderInstruction& instruction)
    {
        // The conversions need their own cases because the opcode type describes their source: a
        // float-to-integer conversion has a float type but an integer result, which clamping would
        // destroy.
        switch (instruction.GetHeader().GetOpcode())
        {
        case SHADER_OPCODE_FTOI:
        case SHADER_OPCODE_FTOU:
            return false;
        case SHADER_OPCODE_ITOF:
        case SHADER_OPCODE_UTOF:
            return true;
        default:
            return instruction.GetHeader().GetOpcodeType(0) == SHADER_OPCODE_TYPE_FLOAT;
        }
    }

    static bool IsUnpredicable(SHADER_OPCODE op)
    {
        // The predicate takes effect only as a write mask in WriteDestination. An opcode that acts
        // in another way would run in spite of a false predicate, so it has to be listed here and
        // fail instead.
        switch (op)
        {
        case SHADER_OPCODE_IF_FCMP:
        case SHADER_OPCODE_IF_ICMP:
        case SHADER_OPCODE_IF_UCMP:
        case SHADER_OPCODE_IF:
        case SHADER_OPCODE_ELSE:
        case SHADER_OPCODE_ENDIF:
        case SHADER_OPCODE_LOOP:
        case SHADER_OPCODE_ENDLOOP:
        case SHADER_OPCODE_WHILE:
        case SHADER_OPCODE_ENDWHILE:
        case SHADER_OPCODE_DO:
        case SHADER_OPCODE_ENDDOC:
        case SHADER_OPCODE_FOR:
        case SHADER_OPCODE_ENDFOR:
        case SHADER_OPCODE_CONTINUE:
        case SHADER_OPCODE_CONTINUEC:
        case SHADER_OPCODE_BREAK:
        case SHADER_OPCODE_BREAKC:
        case SHADER_OPCODE_BREAK_FCMP:
        case SHADER_OPCODE_SWITCH:
        case SHADER_OPCODE_CASE:
        case SHADER_OPCODE_DEFAULT:
        case SHADER_OPCODE_ENDSWITCH:
        case SHADER_OPCODE_CALL:
        case SHADER_OPCODE_CALLC:
        case SHADER_OPCODE_RET:
        case SHADER_OPCODE_RETC:
        case SHADER_OPCODE_LABEL:
        case SHADER_OPCODE_END:
        case SHADER_OPCODE_EMIT:
        case SHADER_OPCODE_EMITCUT:
        case SHADER_OPCODE_CUT:
        case SHADER_OPCODE_DISCARD_FCMP:
        case SHADER_OPCODE_DISCARD_ICMP:
        case SHADER_OPCODE_DISCARD_UCMP:
        case SHADER_OPCODE_DISCARD:
            return true;
        default:
            return false;
        }
    }

    bool WriteDestination(const CShaderInstruction& instruction, unsigned int d,
                          const SEvalVec4& value)
    {
        const SShaderDestinationRegisterToken& token = instruction.GetDestinationRegister(d);
        // A channel is written only if both the instruction's own mask and the predicate allow it.
        // The combined mask also goes into the output's written bits, so channels held back by the
        // predicate do not count as written.
        const uint32_t mask = token.GetWriteMask().m_value & m_predicateMask & 0xFu;
        const bool saturate = token.GetSaturateEnable() && HasFloatResult(instruction);
        SEvalVec4 v = value;
        if (saturate)
        {
            for (unsigned int c = 0; c < 4; ++c)
            {
                // Both comparisons are false for a NaN, which is how it ends at 0.0. Turning the
                // tests round would let it through. For example 1.5 gives 1.0, 0.25 stays and -3
                // gives 0.0.
                const float f = v.F(c);
                // NaN, -0.0 and everything below zero become +0.0, as the EU writes them.
                v.bits[c] = AsBits(f > 1 ? 1.0f : f > 0 ? f : 0.0f);
            }
        }
        const uint32_t number = token.GetNumber();
        const bool indexed = token.GetIndirectOffsetEnable() || token.GetIndirectRegisterEnable();
        SEvalVec4* target = nullptr;
        if (token.GetFile() == SHADER_REGISTER_FILE_TEMP)
        {
            int64_t element = 0;
            if (indexed && !Element(token.GetIndirectOffsetEnable(),
                                    instruction.GetDestinationIndirectOffset(d),
                                    token.GetIndirectRegisterEnable(),
                                    instruction.GetDestinationIndirectRegister(d),
                                    instruction.GetDestinationIndirectRegisterOffset(d), element))
            {
                return false;
            }
            // Creates the register or element on its first write, with the default value in the
            // channels the mask leaves out.
            target = indexed ? &m_result.indexed[ArrayKey(number, element)]
                             : &m_result.temporaries[number];
        }
        else if (token.GetFile() == SHADER_REGISTER_FILE_OUTPUT)
        {
            // Indexing an output moves the register number, unlike a temporary, where it selects
            // an element of an array. Output 2 with element 3 is output 5.
            int64_t element = 0;
            uint32_t reg = number;
            if (indexed &&
                (!Element(token.GetIndirectOffsetEnable(),
                          instruction.GetDestinationIndirectOffset(d),
                          token.GetIndirectRegisterEnable(),
                          instruction.GetDestinationIndirectRegister(d),
                          instruction.GetDestinationIndirectRegisterOffset(d), element) ||
                 !Displaced(number, element, reg)))
            {
                return false;
            }
            // The entry comes into being even when the mask is empty. SameBehaviour counts
            // entries, so a fully masked write still differs from no write at all.
            SEvalResult::SOutput& output = m_result.outputs[reg];
            output.written |= mask;
            target = &output.value;
        }
        else if (token.GetFile() == SHADER_REGISTER_FILE_PREDICATE && number == 0 && !indexed)
        {
            target = &m_result.predicate;
        }
        else
        {
            Fail("destination register file " + std::to_string(unsigned(token.GetFile())));
            return false;
        }
        for (unsigned int c = 0; c < 4; ++c)
        {
            if ((mask >> c & 1) != 0)
            {
                target->bits[c] = v.bits[c];
            }
        }
        return true;
    }

    // Channel x of source s.
    bool ReadScalar(const CShaderInstruction& instruction, unsigned int s, uint32_t& word)
    {
        SEvalVec4 v;
        if (!ReadSource(instruction, s, v))
        {
            return false;
        }
        // This is channel x after the swizzle, so an operand written as r1.w delivers w here.
        word = v.bits[0];
        return true;
    }

    // Whether channel x of source 0 passes the instruction's conditional.
    bool Conditional(const CShaderInstruction& instruction, bool& holds)
    {
        uint32_t word = 0;
        std::string error;
        // The return value tells only whether the operand could be evaluated; the answer is in
        // `holds`. Callers must test the first before they use the second, and must not jump after
        // a failure.
        if (!ReadScalar(instruction, 0, word))
        {
            return false;
        }
        if (!evaluator::PassesConditional(instruction.GetHeader().GetConditional(), word, holds,
                                          error))
        {
            Fail(error);
            return false;
        }
        return true;
    }

    // Whether channel x of source 0 compared with channel x of source 1 holds.
    bool Comparison(const CShaderInstruction& instruction, bool& holds)
    {
        uint32_t a = 0;
        uint32_t b = 0;
        std::string error;
        if (!ReadScalar(instruction, 0, a) || !ReadScalar(instruction, 1, b))
        {
            return false;
        }
        const SShaderOpcodeToken& header = instruction.GetHeader();
        // The type comes from the opcode, so the same two words can compare differently as floats,
        // signed or unsigned integers.
        if (!evaluator::Compare(header.GetOpcodeType(0), header.GetComparison(), a, b, holds,
                                error))
        {
            Fail(error);
            return false;
        }
        return true;
    }

    // The counter of a for loop: the first written channel of its destination, as a signed
    // word.
    bool ForCounter(const CShaderInstruction& loop, SEvalVec4*& value, unsigned int& channel)
    {
        const SShaderDestinationRegisterToken& token = loop.GetDestinationRegister(0);
        const uint32_t mask = token.GetWriteMask().m_value & 0xFu;
        if (token.GetFile() != SHADER_REGISTER_FILE_TEMP || !token.HasNoEnables() || mask == 0)
        {
            Fail("for-loop counter must be a plain temporary");
            return false;
        }
        channel = 0;
        // Ends because the mask was checked to be non-zero: a mask of 0x6 gives channel 1. ForStep
        // adds the step to this channel.
        while ((mask >> channel & 1) == 0)
        {
            ++channel;
        }
        value = &m_result.temporaries[token.GetNumber()];
        return true;
    }

    // ----- execution -----

    void Return()
    {
        // With no caller waiting, the main function is ending and with it the invocation.
        // Otherwise execution goes on at the position Call saved.
        if (m_calls.empty())
        {
            m_done = true;
            return;
        }
        m_pc = m_calls.back();
        m_calls.pop_back();
    }

    void Call(uint32_t label)
    {
        const auto it = m_labels.find(label);
        if (it == m_labels.end())
        {
            Fail("call of an unknown function " + std::to_string(label));
            return;
        }
        // Checked before the call is stored, so a limit of 1 allows one call and fails a call made
        // inside it. On either failure the position still names the calling instruction.
        if (m_calls.size() >= m_setup.m_callDepthLimit)
        {
            Fail("more nested calls than the limit");
            return;
        }
        // Saves the instruction after the call: a call at index 4 of segment 0 returns to index 5.
        // Saving the call itself would repeat it for ever.
        m_calls.push_back(SPc{m_pc.segment, m_pc.index + 1});
        m_pc = it->second;
    }

    void JumpTo(int32_t index) { m_pc.index = static_cast<uint32_t>(index); }

    void Step()
    {
        const SSegment& segment = m_segments[m_pc.segment];
        // Code that ends without a return behaves as if it had one. An empty function, or a jump
        // past a construct that closes the segment, also ends up here.
        if (m_pc.index >= segment.code.size())
        {
            Return();
            return;
        }
        const CShaderInstruction& in = segment.code[m_pc.index];
        const SFlow& flow = segment.flow[m_pc.index];
        const SHADER_OPCODE op = Opcode(in);
        // Reset for each instruction, or the mask of an earlier predicated one would keep limiting
        // the writes that follow.
        m_predicateMask = 0xF;
        if (in.GetHeader().GetPredicateEnable() && !PredicateMask(in, op))
        {
            return;
        }
        bool holds = false;
        // Each case moves the position itself, because there is no common increment after the
        // switch. A case that fails leaves it alone, so the failure message names the right
        // instruction.
        switch (op)
        {
        case SHADER_OPCODE_IF_FCMP:
        case SHADER_OPCODE_IF_ICMP:
        case SHADER_OPCODE_IF_UCMP:
        case SHADER_OPCODE_IF:
            if (op == SHADER_OPCODE_IF ? Conditional(in, holds) : Comparison(in, holds))
            {
                // For an if at 2, an else at 5 and the end at 8, true goes to 3 and false to 6;
                // without the else false goes to 9. The false path must skip the else itself,
                // which would jump on to the end.
                JumpTo(holds ? int32_t(m_pc.index + 1)
                             : (flow.elseAt >= 0 ? flow.elseAt : flow.endAt) + 1);
            }
            return;
        case SHADER_OPCODE_ELSE:
            // Reached only by running out of the true branch, since a false condition lands behind
            // the else.
            JumpTo(flow.endAt + 1);
            return;
        case SHADER_OPCODE_ENDLOOP:
            JumpTo(flow.startAt + 1);
            return;
        case SHADER_OPCODE_WHILE:
        {
            uint32_t word = 0;
            if (ReadScalar(in, 0, word))
            {
                JumpTo(word != 0 ? int32_t(m_pc.index + 1) : flow.endAt + 1);
            }
            return;
        }
        case SHADER_OPCODE_ENDWHILE:
            // Goes back to the loop start itself, so that the condition is read again. The plain
            // loop above has nothing to test and returns to the instruction after its start.
            JumpTo(flow.startAt);
            return;
        case SHADER_OPCODE_ENDDOC:
            if (Conditional(in, holds))
            {
                // The sense is "until": a condition that holds leaves the loop, and one that does
                // not repeats the body.
                JumpTo(holds ? int32_t(m_pc.index + 1) : flow.startAt + 1);
            }
            return;
        case SHADER_OPCODE_FOR:
        case SHADER_OPCODE_ENDFOR:
            ForStep(segment, op == SHADER_OPCODE_FOR ? m_pc.index : uint32_t(flow.startAt));
            return;
        case SHADER_OPCODE_CONTINUE:
            // Jumps to the loop end and not past it, so that the end still does its work: the step
            // of a for, the test of a do, or the jump back.
            JumpTo(segment.flow[flow.startAt].endAt);
            return;
        case SHADER_OPCODE_CONTINUEC:
            if (Conditional(in, holds))
            {
                JumpTo(holds ? segment.flow[flow.startAt].endAt : int32_t(m_pc.index + 1));
            }
            return;
        case SHADER_OPCODE_BREAK:
            // Lands behind the end of the construct, so neither a step nor a loop test runs any
            // more. Leaving a switch works in the same way.
            JumpTo(segment.flow[flow.startAt].endAt + 1);
            return;
        case SHADER_OPCODE_BREAKC:
        case SHADER_OPCODE_BREAK_FCMP:
            if (op == SHADER_OPCODE_BREAKC ? Conditional(in, holds) : Comparison(in, holds))
            {
                JumpTo(holds ? segment.flow[flow.startAt].endAt + 1 : int32_t(m_pc.index + 1));
            }
            return;
        case SHADER_OPCODE_SWITCH:
            Switch(segment, in, flow);
            return;
        case SHADER_OPCODE_CALL:
            Call(in.GetLabel());
            return;
        case SHADER_OPCODE_CALLC:
            if (Conditional(in, holds))
            {
                if (holds)
                {
                    Call(in.GetLabel());
                }
                else
                {
                    ++m_pc.index;
                }
            }
            return;
        case SHADER_OPCODE_RET:
        case SHADER_OPCODE_LABEL:
        case SHADER_OPCODE_END:
            // Running into a label means that the next function begins there, which ends the
            // current one exactly as a return does.
            Return();
            return;
        case SHADER_OPCODE_RETC:
            if (Conditional(in, holds))
            {
                if (holds)
                {
                    Return();
                }
                else
                {
                    ++m_pc.index;
                }
            }
            return;
        case SHADER_OPCODE_ENDIF:
        case SHADER_OPCODE_LOOP:
        case SHADER_OPCODE_DO:
        case SHADER_OPCODE_CASE:
        case SHADER_OPCODE_DEFAULT:
        case SHADER_OPCODE_ENDSWITCH:
            ++m_pc.index;
            return;
        case SHADER_OPCODE_EMIT:
        case SHADER_OPCODE_EMITCUT:
        case SHADER_OPCODE_CUT:
            // The vertex is stored before the cut is counted, so an emit with a cut still belongs
            // to the strip it closes. Emit, emit with cut, emit gives strips 0, 0 and 1.
            if (op != SHADER_OPCODE_CUT)
            {
                SEvalResult::SVertex vertex;
                vertex.strip = m_result.cuts;
                for (const auto& [reg, output] : m_result.outputs)
                {
                    // All four channels are copied and the outputs stay as they are, so the next
                    // vertex inherits every value that is not written again.
                    vertex.outputs[reg] = output.value;
                }
                m_result.emitted.push_back(vertex);
            }
            m_result.cuts += op != SHADER_OPCODE_EMIT ? 1 : 0;
            ++m_pc.index;
            return;
        case SHADER_OPCODE_SAMPLE:
        case SHADER_OPCODE_SAMPLE_B:
        case SHADER_OPCODE_SAMPLE_L:
        case SHADER_OPCODE_SAMPLE_P:
        case SHADER_OPCODE_SAMPLE_C:
        case SHADER_OPCODE_SAMPLE_S8B:
        case SHADER_OPCODE_SAMPLE_S8C:
        case SHADER_OPCODE_SAMPLE_C2:
        case SHADER_OPCODE_SAMPLE_B2:
        case SHADER_OPCODE_SAMPLE_L2:
        case SHADER_OPCODE_SAMPLE_S8D:
        case SHADER_OPCODE_SAMPLE_S8E:
            Sample(in);
            return;
        case SHADER_OPCODE_FDDX:
        case SHADER_OPCODE_FDDY:
            // The neighbouring pixels' values are needed: the quad runs the lanes up to here.
            if (!m_quadLane)
            {
                Fail("derivative outside a quad run");
                return;
            }
            // The position stays on the derivative, where the quad can read its operand.
            // CompleteDerivative writes the result and moves on.
            m_atDerivative = true;
            return;
        case SHADER_OPCODE_DISCARD_FCMP:
        case SHADER_OPCODE_DISCARD_ICMP:
        case SHADER_OPCODE_DISCARD_UCMP:
        case SHADER_OPCODE_DISCARD:
            if (op == SHADER_OPCODE_DISCARD ? Conditional(in, holds) : Comparison(in, holds))
            {
                // A discard is only recorded, and the invocation runs on to its end. Once set, the
                // flag stays set when a later discard does not hold.
                m_result.discarded = m_result.discarded || holds;
                ++m_pc.index;
            }
            return;
        default:
            Arithmetic(in);
            return;
        }
    }

    // Runs the for loop whose start is at `start`: on the start itself the counter takes its
    // first value, on the end the step is added; then the loop goes on while counter < end.
    void ForStep(const SSegment& segment, uint32_t start)
    {
        const CShaderInstruction& loop = segment.code[start];
        // One routine serves both ends of the loop, and the position tells them apart. A continue
        // jumps to the loop end, so it steps the counter like a normal pass.
        const bool entering = m_pc.index == start;
        SEvalVec4* counter = nullptr;
        unsigned int channel = 0;
        uint32_t first = 0;
        uint32_t end = 0;
        uint32_t step = 0;
        // End and step are read again on each pass, so a body that changes those registers changes
        // the loop. If any read fails, the counter has not been touched.
        if (!ForCounter(loop, counter, channel) || !ReadScalar(loop, 0, first) ||
            !ReadScalar(loop, 1, end) || !ReadScalar(loop, 2, step))
        {
            return;
        }
        // The counter may be read by the body through any channel of the mask.
        const uint32_t mask = loop.GetDestinationRegister(0).GetWriteMask().m_value & 0xFu;
        // The addition wraps as unsigned, so a step of 0xFFFFFFFF counts down by one. The test
        // below reads the same words as signed.
        const uint32_t next = entering ? first : counter->bits[channel] + step;
        for (unsigned int c = 0; c < 4; ++c)
        {
            if ((mask >> c & 1) != 0)
            {
                counter->bits[c] = next;
            }
        }
        // Tested on entry as well, so a loop whose first value has reached the end runs no pass.
        // From 0 to 3 by 1 the body sees 0, 1 and 2, and the counter holds 3 afterwards.
        const bool again = static_cast<int32_t>(next) < static_cast<int32_t>(end);
        JumpTo(again ? int32_t(start + 1) : segment.flow[start].endAt + 1);
    }

    void Switch(const SSegment& segment, const CShaderInstruction& in, const SFlow& flow)
    {
        uint32_t selector = 0;
        if (!ReadScalar(in, 0, selector))
        {
            return;
        }
        int32_t target = flow.endAt + 1;
        int32_t fallback = -1;
        // The default is only remembered and the scan goes on, so a matching case wins wherever
        // the default stands. Of two equal cases the first is taken. Execution then falls through
        // later labels until a break, since labels do nothing when reached.
        for (uint32_t label : flow.labels)
        {
            const CShaderInstruction& l = segment.code[label];
            if (Opcode(l) == SHADER_OPCODE_DEFAULT)
            {
                fallback = static_cast<int32_t>(label) + 1;
                continue;
            }
            if (l.GetSourceRegister(0).GetFile() != SHADER_REGISTER_FILE_IMMEDIATE)
            {
                Fail("case without an immediate", SPc{m_pc.segment, label});
                return;
            }
            if (l.GetSourceImmediateValue(0, SHADER_CHANNEL_X) == selector)
            {
                JumpTo(static_cast<int32_t>(label) + 1);
                return;
            }
        }
        JumpTo(fallback >= 0 ? fallback : target);
    }

    // Sample: the sample function with the form, the resource (source 1) and sampler
    // (source 2) numbers, the coordinates (source 0) and the form's level or bias and
    // reference operands.
    void Sample(const CShaderInstruction& in)
    {
        const uint32_t form = Opcode(in);
        // These range tests depend on the order of the sample opcodes in the enumeration. A form
        // placed elsewhere would be read with the wrong operands.
        const bool withLevel = form >= SHADER_OPCODE_SAMPLE_B2;
        const bool withReference =
            (form >= SHADER_OPCODE_SAMPLE_C && form <= SHADER_OPCODE_SAMPLE_C2) ||
            form >= SHADER_OPCODE_SAMPLE_S8D;
        const unsigned int count = 3 + (withLevel ? 1u : 0u) + (withReference ? 1u : 0u);
        SEvalVec4 src[5];
        for (unsigned int s = 0; s < count; ++s)
        {
            if (!ReadSource(in, s, src[s]))
            {
                return;
            }
        }
        if (!m_setup.m_sample)
        {
            Fail("sample without a sampler");
            return;
        }
        SEvalSample sample;
        sample.form = form;
        sample.resource = src[1].bits[0];
        sample.sampler = src[2].bits[0];
        sample.coordinates = src[0];
        sample.hasLevel = withLevel;
        sample.level = withLevel ? src[3] : SEvalVec4();
        sample.hasReference = withReference;
        // The reference is the last operand in either case: source 4 when there is a level or bias
        // before it, source 3 when there is none.
        sample.reference = withReference ? src[count - 1] : SEvalVec4();
        // The sampled value passes through the normal write, so the mask, saturate and predicate
        // apply to it as to an arithmetic result.
        if (WriteDestination(in, 0, m_setup.m_sample(sample)))
        {
            ++m_pc.index;
        }
    }

    void Arithmetic(const CShaderInstruction& in)
    {
        const SShaderOpcodeToken& header = in.GetHeader();
        SEvalVec4 src[CShaderInstruction::kMaxSources];
        SEvalVec4 dst[CShaderInstruction::kMaxDestinations];
        // All sources are read and all results computed before the first write, so an instruction
        // may overwrite its own operands, also when it has several destinations.
        for (unsigned int s = 0; s < header.GetSourceRegisterCount(); ++s)
        {
            if (!ReadSource(in, s, src[s]))
            {
                return;
            }
        }
        std::string error;
        switch (evaluator::EvaluateAlu(in, src, dst, m_setup.m_texelLoad, error))
        {
        case evaluator::EAluResult::Unknown:
            Fail("opcode the evaluator does not know");
            return;
        case evaluator::EAluResult::Failed:
            Fail(error);
            return;
        case evaluator::EAluResult::Done:
            break;
        }
        for (unsigned int d = 0; d < header.GetDestinationRegisterCount(); ++d)
        {
            if (!WriteDestination(in, d, dst[d]))
            {
                return;
            }
        }
        ++m_pc.index;
    }

    const CShaderEvaluator& m_setup;
    std::vector<SSegment> m_segments;
    std::map<uint32_t, SPc> m_labels;
    // The positions to return to, with the innermost call at the back. Its size is the current
    // call depth.
    std::vector<SPc> m_calls;
    // Starts at instruction 0 of segment 0, so the main function or the whole list must be loaded
    // first.
    SPc m_pc;
    bool m_done = false;
    bool m_quadLane = false;
    bool m_atDerivative = false;
    SEvalResult m_result;
    // The channels the current instruction's predicate lets it write.
    uint32_t m_predicateMask = 0xF;
};

namespace
{
// Decodes every instruction of the list; false with `error` set when one does not decode.
bool Decode(const CShaderInstructionList* list, std::vector<CShaderInstruction>& code,
            std::string& error)
{
    // A missing list counts as an empty program, not as an error.
    const unsigned int count = list != nullptr ? list->GetInstructionCount() : 0;
    code.resize(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        const RETVAL result = list->GetInstruction(i, code[i]);
        // Success is the low bit of the result: 1 passes, while a failure code such as 8 has that
        // bit clear.
        if ((result & 1) == 0)
        {
            error = "instruction " + std::to_string(i) + " does not decode";
            return false;
        }
    }
    return true;
}

SEvalResult Failed(const std::string& error)
{
    SEvalResult result;
    result.ok = false;
    result.error = error;
    return result;
}
} // namespace

namespace
{
// Gives the run the shader's functions (function 0 is the main function) or, when it has none,
// its undivided list; empty, or what could not be loaded.
std::string Load(CEvaluation& run, const CShader* shader)
{
    if (shader == nullptr)
    {
        return "no shader";
    }
    const unsigned int count = shader->GetFunctionCount();
    std::vector<CShaderInstruction> code;
    std::string error;
    // An undivided shader still holds all its functions in one list, so its labels must be
    // collected from inside the code.
    if (count == 0)
    {
        if (!Decode(shader->GetInstructionList(), code, error))
        {
            return error;
        }
        run.AddSegment(std::move(code), true);
        return "";
    }
    for (unsigned int i = 0; i < count; ++i)
    {
        const CShaderFunction* function = shader->GetFunctionByIndex(i);
        if (function == nullptr)
        {
            return "function " + std::to_string(i) + " missing";
        }
        if (!Decode(function->GetInstructionList(), code, error))
        {
            return "function " + std::to_string(i) + ": " + error;
        }
        // Function i becomes segment i, which the AddFunction calls below depend on. Labels are
        // not collected here, because functions are registered by number afterwards.
        run.AddSegment(std::move(code), false);
    }
    // Calls find a function by number as the shader does, the newest one first.
    for (unsigned int i = 1; i < count; ++i)
    {
        const CShaderFunction* function = shader->GetFunctionByIndex(i);
        // When several functions carry the same number, only the one the shader's own lookup
        // returns is registered, so the evaluator calls the same one. Function 0 is not entered as
        // a call target.
        if (shader->GetFunctionByNumber(function->GetFunctionNumber()) == function)
        {
            run.AddFunction(function->GetFunctionNumber(), i);
        }
    }
    return "";
}

std::string Load(CEvaluation& run, const std::vector<CShaderInstruction>* program)
{
    run.AddSegment(*program, true);
    return "";
}

// Runs the four lanes of a quad in step: each lane runs up to its next derivative, then the
// four derivatives are computed together from the four sources.
template <class Program>
std::vector<SEvalResult> RunLanes(const Program& program,
                                  const std::vector<CShaderEvaluator>& lanes)
{
    if (lanes.size() != 4)
    {
        // There is one failed result for each lane given, so a caller can still match results to
        // lanes.
        return std::vector<SEvalResult>(lanes.size(), Failed("a quad has four lanes"));
    }
    std::vector<std::unique_ptr<CEvaluation>> runs;
    for (const CShaderEvaluator& lane : lanes)
    {
        runs.push_back(std::make_unique<CEvaluation>(lane));
        runs.back()->SetQuadLane();
        const std::string error = Load(*runs.back(), program);
        if (!error.empty())
        {
            return std::vector<SEvalResult>(4, Failed(error));
        }
        // The return value is not needed: a lane with malformed flow control takes no step in
        // Continue and is found by the Failed test of the first round.
        runs.back()->Prepare();
    }
    std::string stopped;
    for (;;)
    {
        for (auto& run : runs)
        {
            run->Continue();
        }
        unsigned int waiting = 0;
        for (unsigned int l = 0; l < 4; ++l)
        {
            waiting += runs[l]->AtDerivative() ? 1 : 0;
            if (runs[l]->Failed() && stopped.empty())
            {
                stopped = "lane " + std::to_string(l) + " of the quad failed";
            }
        }
        // No lane waiting and none failed means that all four have finished, which is the normal
        // way out.
        if (!stopped.empty() || waiting == 0)
        {
            break;
        }
        // A derivative needs all four lanes at the same instruction. If one has finished or has
        // taken another branch, there is no matching neighbour value and the quad stops with an
        // error.
        bool together = waiting == 4;
        for (unsigned int l = 1; l < 4 && together; ++l)
        {
            together = runs[l]->Position() == runs[0]->Position();
        }
        if (!together)
        {
            stopped = "the lanes of the quad reach a derivative apart";
            break;
        }
        // All four sources are taken before any lane is completed, since completing one writes its
        // destination, which may be the very register the others are compared with.
        SEvalVec4 source[4];
        for (unsigned int l = 0; l < 4; ++l)
        {
            if (!runs[l]->DerivativeSource(source[l]))
            {
                stopped = "lane " + std::to_string(l) + " of the quad failed";
            }
        }
        if (!stopped.empty())
        {
            break;
        }
        const bool horizontal = runs[0]->Current().GetHeader().GetOpcode() == SHADER_OPCODE_FDDX;
        // Lane l's neighbour across the row (x) or the column (y).
        const unsigned int across = horizontal ? 1 : 2;
        for (unsigned int l = 0; l < 4; ++l)
        {
            // Bit 0 of the lane number is the column and bit 1 the row. For x, lane 2 uses lane 3
            // minus lane 2; for y, lane 1 uses lane 3 minus lane 1. Both lanes of a pair get the
            // same difference.
            const SEvalVec4& high = source[l | across];
            const SEvalVec4& low = source[l & ~across];
            SEvalVec4 value;
            for (unsigned int c = 0; c < 4; ++c)
            {
                value.bits[c] = AsBits(high.F(c) - low.F(c));
            }
            runs[l]->CompleteDerivative(value);
        }
    }
    std::vector<SEvalResult> results;
    for (auto& run : runs)
    {
        results.push_back(run->Result());
        // A lane that failed by itself keeps its own message. The others are marked failed too,
        // because their values stop at an unfinished point and must not be taken for results.
        if (!stopped.empty() && results.back().ok)
        {
            results.back().ok = false;
            results.back().error = stopped;
        }
    }
    return results;
}
} // namespace

SEvalResult CShaderEvaluator::Run(const CShader* shader) const
{
    CEvaluation run(*this);
    const std::string error = Load(run, shader);
    return error.empty() ? run.Execute() : Failed(error);
}

SEvalResult CShaderEvaluator::Run(const CShaderInstructionList* list) const
{
    std::vector<CShaderInstruction> code;
    std::string error;
    if (!Decode(list, code, error))
    {
        return Failed(error);
    }
    return Run(code);
}

SEvalResult CShaderEvaluator::Run(const std::vector<CShaderInstruction>& program) const
{
    CEvaluation run(*this);
    // The returned text is ignored because this overload cannot fail: it copies the decoded
    // program and always returns an empty string.
    Load(run, &program);
    return run.Execute();
}

std::vector<SEvalResult> RunQuad(const CShader* shader, const std::vector<CShaderEvaluator>& lanes)
{
    return RunLanes(shader, lanes);
}

std::vector<SEvalResult> RunQuad(const std::vector<CShaderInstruction>& program,
                                 const std::vector<CShaderEvaluator>& lanes)
{
    return RunLanes(&program, lanes);
}

std::vector<SEvalResult> RunAll(const CShader* shader, const std::vector<CShaderEvaluator>& inputs)
{
    std::vector<SEvalResult> results;
    for (const CShaderEvaluator& e : inputs)
    {
        // Each run starts from its own setup, so nothing carries over, and the results keep the
        // order of the inputs.
        results.push_back(e.Run(shader));
    }
    return results;
}

::testing::AssertionResult SameBehaviour(const std::vector<SEvalResult>& before,
                                         const std::vector<SEvalResult>& after)
{
    if (before.size() != after.size())
    {
        return ::testing::AssertionFailure() << "different numbers of runs";
    }
    for (size_t i = 0; i < before.size(); ++i)
    {
        // The first run must succeed. Two runs that both fail could compare as equal and prove
        // nothing about the pass between them.
        if (!before[i].ok)
        {
            return ::testing::AssertionFailure() << "run " << i << " before: " << before[i];
        }
        if (!before[i].SameBehaviour(after[i]))
        {
            return ::testing::AssertionFailure()
                   << "run " << i << " differs\n before: " << before[i] << "\n after: " << after[i];
        }
    }
    return ::testing::AssertionSuccess();
}
} // namespace gfxtest
