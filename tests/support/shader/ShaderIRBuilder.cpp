// ShaderIRBuilder.cpp: operand and instruction builders, and shaders built from programs.
#include "support/shader/ShaderIRBuilder.h"

#include <cstring>

#include <gtest/gtest.h>

#include "GHAL3D/shader/CGen4ShaderCompiler.h"

namespace gfxtest
{
namespace ir
{
// Works on a copy and returns it, as the other operand and destination modifiers here do, so a
// shared operand stays as it was and calls can be chained. A second Swizzle replaces the first;
// the two are not composed.
SOperand SOperand::Swizzle(uint32_t swizzle) const
{
    SOperand o = *this;
    o.token.SetSwizzle(SShaderSwizzle(swizzle));
    return o;
}

// Sets the flag, it does not toggle it: Neg().Neg() is still negated. Combined with Abs() the call
// order makes no difference, since each call sets a flag of its own.
SOperand SOperand::Neg() const
{
    SOperand o = *this;
    o.token.SetNegateEnable(true);
    return o;
}

// The vertex number has its own flag and field, apart from indirectOffset, so an operand can carry
// a constant vertex and a constant element together.
SOperand SOperand::OfVertex(int64_t vertex) const
{
    SOperand o = *this;
    o.token.SetVertexAccessOffsetEnable(true);
    o.vertexOffset = vertex;
    return o;
}

// Picks the vertex by a register, plus an optional constant. The flag that OfVertex sets is left
// alone, so the two calls can be combined on one operand.
SOperand SOperand::OfVertexIn(SHADER_REGISTER_FILE file, uint32_t reg, uint32_t channel,
                              int64_t offset) const
{
    SOperand o = *this;
    o.token.SetVertexAccessRegisterEnable(true);
    // IndexedBy is borrowed only to build the index token. It returns a copy, so this operand's
    // own element indexing is not touched.
    o.vertexRegister = IndexedBy(file, reg, channel).indirectRegister;
    // A zero offset leaves the flag off, so the index token names a plain register; the value
    // itself is stored either way.
    o.vertexRegister.SetIndirectOffsetEnable(offset != 0);
    o.vertexRegisterOffset = offset;
    return o;
}

SOperand SOperand::Abs() const
{
    SOperand o = *this;
    o.token.SetAbsoluteEnable(true);
    return o;
}

// Adds a register to the element index. A constant set before, as by CB or Indexed, stays in
// place, so both parts of the index can be given.
SOperand SOperand::IndexedBy(SHADER_REGISTER_FILE file, uint32_t reg, uint32_t channel) const
{
    SOperand o = *this;
    o.token.SetIndirectRegisterEnable(true);
    // Starting from the initial token keeps this operand's modifiers, such as negation or a
    // swizzle, out of the index register.
    o.indirectRegister = g_cInitShaderSourceRegisterToken;
    o.indirectRegister.SetFile(file);
    o.indirectRegister.SetNumber(reg);
    SShaderSwizzle replicate;
    // The index is a single value, so its channel is repeated over the whole swizzle. The mask
    // keeps the channel within 0 to 3: 2 stays 2, and 5 becomes 1.
    replicate.Replicate(static_cast<SHADER_CHANNEL>(channel & 3));
    o.indirectRegister.SetSwizzle(replicate);
    return o;
}

// Here the index is itself read from an element of an indexed temporary array. IndexedBy fills the
// token first, and the offset then turns the plain temporary it names into an array.
SOperand SOperand::IndexedByElement(uint32_t array, int64_t element, uint32_t channel) const
{
    SOperand o = IndexedBy(SHADER_REGISTER_FILE_TEMP, array, channel);
    // Set for element 0 too, unlike the offset in OfVertexIn: DeclareIndex tells an array from a
    // plain temporary by this flag alone.
    o.indirectRegister.SetIndirectOffsetEnable(true);
    o.indirectRegisterOffset = element;
    return o;
}

SDestination SDestination::Saturate() const
{
    SDestination d = *this;
    d.token.SetSaturateEnable(true);
    return d;
}

SDestination SDestination::IndexedBy(SHADER_REGISTER_FILE file, uint32_t reg,
                                     uint32_t channel) const
{
    SDestination d = *this;
    // The source operand is only a carrier for the index token that SOperand::IndexedBy builds.
    // Its own file and number are dropped, so passing file and reg to Register has no effect on
    // the result.
    const SOperand index = Register(file, reg).IndexedBy(file, reg, channel);
    d.token.SetIndirectRegisterEnable(true);
    d.indirectRegister = index.indirectRegister;
    return d;
}

SDestination SDestination::IndexedByElement(uint32_t array, int64_t element, uint32_t channel) const
{
    // Same two steps as the source version: index by a temporary, then mark that temporary as an
    // array element, for element 0 as well.
    SDestination d = IndexedBy(SHADER_REGISTER_FILE_TEMP, array, channel);
    d.indirectRegister.SetIndirectOffsetEnable(true);
    d.indirectRegisterOffset = element;
    return d;
}

SOperand Register(SHADER_REGISTER_FILE file, uint32_t number)
{
    SOperand o;
    o.token.SetFile(file);
    o.token.SetNumber(number);
    return o;
}

// The buffer goes in the register number and the element in the indirect offset, so CB(1, 5) is
// register 1 of the constant buffer file with offset 5.
SOperand CB(uint32_t buffer, int64_t element)
{
    SOperand o = Register(SHADER_REGISTER_FILE_CONSTANT_BUFFER, buffer);
    o.token.SetIndirectOffsetEnable(true);
    o.indirectOffset = element;
    return o;
}

SOperand Indexed(uint32_t array, int64_t element)
{
    SOperand o = Register(SHADER_REGISTER_FILE_TEMP, array);
    // This flag is what makes the operand an array element. Without it, DeclareOperands would take
    // Indexed(2, 0) for temporary register 2.
    o.token.SetIndirectOffsetEnable(true);
    o.indirectOffset = element;
    return o;
}

SOperand Resource(uint32_t n)
{
    return Register(SHADER_REGISTER_FILE_RESOURCE, n);
}

SOperand ImmU4(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    // For an immediate the register number holds the count of components: 4 here, 1 in ImmU.
    SOperand o = Register(SHADER_REGISTER_FILE_IMMEDIATE, 4);
    o.immediate[0] = x;
    o.immediate[1] = y;
    o.immediate[2] = z;
    o.immediate[3] = w;
    return o;
}

// The casts keep the two's complement bits, so -1 is stored as 0xFFFFFFFF.
SOperand ImmI4(int32_t x, int32_t y, int32_t z, int32_t w)
{
    return ImmU4(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(z),
                 static_cast<uint32_t>(w));
}

SOperand ImmU(uint32_t value)
{
    SOperand o = Register(SHADER_REGISTER_FILE_IMMEDIATE, 1);
    // Only the first word is set, to go with the component count of 1; CIns::S still copies all
    // four words.
    o.immediate[0] = value;
    return o;
}

SOperand ImmI(int32_t value)
{
    return ImmU(static_cast<uint32_t>(value));
}

namespace
{
uint32_t Bits(float f)
{
    uint32_t b;
    // Copies the bit pattern, where a cast would convert the value: 1.0f gives 0x3F800000, not 1.
    // Going through memcpy also keeps clear of the aliasing rules.
    std::memcpy(&b, &f, sizeof b);
    return b;
}
} // namespace

SOperand ImmF(float value)
{
    return ImmU(Bits(value));
}

SOperand ImmF4(float x, float y, float z, float w)
{
    return ImmU4(Bits(x), Bits(y), Bits(z), Bits(w));
}

SDestination DRegister(SHADER_REGISTER_FILE file, uint32_t number, uint32_t mask)
{
    SDestination d;
    d.token.SetFile(file);
    d.token.SetNumber(number);
    d.token.SetWriteMask(SShaderWriteMask(mask));
    return d;
}

// The destination counterpart of Indexed: DeclareOperands sizes the array from this element.
SDestination DIndexed(uint32_t array, int64_t element, uint32_t mask)
{
    SDestination d = DRegister(SHADER_REGISTER_FILE_TEMP, array, mask);
    d.token.SetIndirectOffsetEnable(true);
    d.indirectOffset = element;
    return d;
}

// Sets the opcode alone. Operands, comparison, conditional and label come from the chained calls,
// which each return this instruction.
CIns::CIns(SHADER_OPCODE opcode)
{
    SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
    header.SetOpcode(opcode);
    m_instruction.SetHeader(header);
}

CIns& CIns::D(const SDestination& d)
{
    // Each call fills the next slot, so the call order is the operand order. DeclareOperands goes
    // by the count in the opcode header, not by this counter, so the two should agree.
    const unsigned int i = m_destinations++;
    m_instruction.SetDestinationRegister(i, d.token);
    m_instruction.SetDestinationIndirectOffset(i, d.indirectOffset);
    m_instruction.SetDestinationIndirectRegister(i, d.indirectRegister);
    m_instruction.SetDestinationIndirectRegisterOffset(i, d.indirectRegisterOffset);
    return *this;
}

CIns& CIns::S(const SOperand& s)
{
    const unsigned int i = m_sources++;
    m_instruction.SetSourceRegister(i, s.token);
    // The immediate words and all the offsets below are copied for every kind of operand; the
    // flags and the file in the token tell which of them count.
    for (unsigned int c = 0; c < 4; ++c)
    {
        m_instruction.SetSourceImmediateValue(i, static_cast<SHADER_CHANNEL>(c), &s.immediate[c]);
    }
    m_instruction.SetSourceIndirectOffset(i, s.indirectOffset);
    m_instruction.SetSourceIndirectRegister(i, s.indirectRegister);
    m_instruction.SetSourceIndirectRegisterOffset(i, s.indirectRegisterOffset);
    m_instruction.SetSourceVertexAccessOffset(i, s.vertexOffset);
    m_instruction.SetSourceVertexAccessRegister(i, s.vertexRegister);
    m_instruction.SetSourceVertexAccessRegisterOffset(i, s.vertexRegisterOffset);
    return *this;
}

CIns& CIns::Predicate(const SOperand& predicate)
{
    m_instruction.GetHeader().SetPredicateEnable(true);
    // Only the token is taken: offsets, index registers and immediates of the operand are dropped.
    // The predicate does not use up a source slot, and DeclareOperands does not look at it.
    m_instruction.SetPredicateRegister(predicate.token);
    return *this;
}

CIns& CIns::PartialPrecision()
{
    m_instruction.GetHeader().SetPartialPrecisionEnable(true);
    return *this;
}

CIns& CIns::TexelOffsets(int64_t u, int64_t v, int64_t r)
{
    m_instruction.SetSourceAddressOffset(u, v, r);
    return *this;
}

CIns& CIns::Cmp(SHADER_COMPARISON comparison)
{
    m_instruction.GetHeader().SetComparison(comparison);
    return *this;
}

CIns& CIns::Cond(SHADER_CONDITIONAL conditional)
{
    m_instruction.GetHeader().SetConditional(conditional);
    return *this;
}

CIns& CIns::Label(uint32_t label)
{
    m_instruction.SetLabel(label);
    return *this;
}

// Builds a complete instruction from a bare opcode number by asking the header what the opcode
// takes. One with a destination and two sources gets DR(0), R(0) and R(0), which lets a test loop
// over opcodes without a table of operands.
CIns AnyOpcode(uint32_t opcode)
{
    CIns in(static_cast<SHADER_OPCODE>(opcode));
    const SShaderOpcodeToken& header = in.Get().GetHeader();
    const unsigned int destinations = header.GetDestinationRegisterCount();
    const unsigned int sources = header.GetSourceRegisterCount();
    for (unsigned int d = 0; d < destinations; ++d)
    {
        in.D(DR(0));
    }
    for (unsigned int s = 0; s < sources; ++s)
    {
        in.S(R(0));
    }
    // The comparison and the conditional are set only where the opcode has one, so other opcodes
    // keep those header fields as they were initialised.
    if (header.HasComparison())
    {
        in.Cmp(SHADER_COMPARISON_GT);
    }
    if (header.HasConditional())
    {
        in.Cond(SHADER_CONDITIONAL_ZERO);
    }
    return in;
}

// The base of most helpers below. The lists are taken in order, so the first operand in each
// becomes operand 0.
CIns Op(SHADER_OPCODE opcode, std::initializer_list<SDestination> d,
        std::initializer_list<SOperand> s)
{
    CIns in(opcode);
    for (const SDestination& x : d)
    {
        in.D(x);
    }
    for (const SOperand& x : s)
    {
        in.S(x);
    }
    return in;
}

CIns Cmp(SHADER_OPCODE opcode, SHADER_COMPARISON comparison, const SDestination& d,
         std::initializer_list<SOperand> s)
{
    CIns in = Op(opcode, {d}, s);
    in.Cmp(comparison);
    return in;
}

// Has no destination, as the comparison steers the flow and writes no register; a is source 0 and
// b is source 1, which matters for ordered comparisons.
CIns IfCmp(SHADER_OPCODE opcode, SHADER_COMPARISON comparison, const SOperand& a, const SOperand& b)
{
    CIns in = Op(opcode, {}, {a, b});
    in.Cmp(comparison);
    return in;
}

CIns If(SHADER_CONDITIONAL conditional, const SOperand& s)
{
    return Test(SHADER_OPCODE_IF, conditional, s);
}

CIns Bare(SHADER_OPCODE opcode)
{
    return CIns(opcode);
}

// Shared by If and CallC: one source, no destination, and the conditional that the source is
// tested against.
CIns Test(SHADER_OPCODE opcode, SHADER_CONDITIONAL conditional, const SOperand& s)
{
    CIns in = Op(opcode, {}, {s});
    in.Cond(conditional);
    return in;
}

CIns Call(uint32_t label)
{
    CIns in(SHADER_OPCODE_CALL);
    in.Label(label);
    return in;
}

CIns CallC(SHADER_CONDITIONAL conditional, const SOperand& s, uint32_t label)
{
    CIns in = Test(SHADER_OPCODE_CALLC, conditional, s);
    in.Label(label);
    return in;
}

CIns Label(uint32_t label)
{
    CIns in(SHADER_OPCODE_LABEL);
    in.Label(label);
    return in;
}

CIns Switch(const SOperand& selector)
{
    return Op(SHADER_OPCODE_SWITCH, {}, {selector});
}

// The value travels as a scalar immediate in source 0, not in the label field that Call and Label
// use.
CIns Case(uint32_t value)
{
    return Op(SHADER_OPCODE_CASE, {}, {ImmU(value)});
}

// Copies the program as it stands and adds no END, unlike the Build functions. The extra functions
// of a geometry shader pass through here, so they hold exactly the instructions given.
std::vector<CShaderInstruction> Instructions(const Program& program)
{
    std::vector<CShaderInstruction> code;
    for (const CIns& in : program)
    {
        code.push_back(in.Get());
    }
    return code;
}

namespace
{
// Declares an indexed temporary array large enough for the element (elements outside 0 to
// 4095 leave the size as it is).
void DeclareArray(CShader* shader, uint32_t array, int64_t element)
{
    // Null until the shader has an array declaration, which counts as size 0 below.
    const CShaderIndexedTemporaryArrayDecl* arrays = shader->GetIndexedTemporaryArrayDeclarations();
    const unsigned int size = arrays != nullptr ? arrays->GetSize(array) : 0;
    // Element 7 asks for 8 elements; -1 and 4096 both ask for 1, so a deliberately wild element in
    // a test does not blow up the array.
    const unsigned int wanted =
        element >= 0 && element < 4096 ? static_cast<unsigned int>(element) + 1 : 1;
    // The array never shrinks: after element 9 has made it 10 long, element 2 declares it again
    // with 10.
    shader->DeclareIndexedTemporaryArray(array, wanted > size ? wanted : size);
}

// Declares the temporary or array an index token names.
void DeclareIndex(CShader* shader, const SShaderSourceRegisterToken& index, int64_t offset)
{
    // An index held in any other file is left to the declarations made elsewhere.
    if (index.GetFile() != SHADER_REGISTER_FILE_TEMP)
    {
        return;
    }
    if (index.GetIndirectOffsetEnable())
    {
        DeclareArray(shader, index.GetNumber(), offset);
    }
    else
    {
        shader->DeclareTemporaryRegister(index.GetNumber());
    }
}

// An input or output declared before (by the shader's declarations) keeps its usage, usage
// index, mask and interpolation mode: the program's operands only declare what is missing.
bool IsDeclared(const CShaderDecl* decls, unsigned int reg)
{
    // A null table means that nothing of the kind has been declared yet.
    return decls != nullptr && decls->IsDeclared(reg);
}

// Declares the registers one instruction names that are not declared yet.
void DeclareOperands(CShader* shader, const CShaderInstruction& in)
{
    // The builders call this before they add each instruction, so its registers are known to the
    // shader by then. Repeated calls are expected, since many instructions name the same
    // registers.
    const SShaderOpcodeToken& header = in.GetHeader();
    for (unsigned int d = 0; d < header.GetDestinationRegisterCount(); ++d)
    {
        const SShaderDestinationRegisterToken& t = in.GetDestinationRegister(d);
        if (t.GetFile() == SHADER_REGISTER_FILE_TEMP && t.HasNoEnables())
        {
            shader->DeclareTemporaryRegister(t.GetNumber());
        }
        else if (t.GetFile() == SHADER_REGISTER_FILE_TEMP)
        {
            // An array reached only through a register gives no constant element, so 0 is used:
            // the array exists with at least one element, and a larger size found from other
            // operands stands.
            DeclareArray(shader, t.GetNumber(),
                         t.GetIndirectOffsetEnable() ? in.GetDestinationIndirectOffset(d) : 0);
        }
        else if (t.GetFile() == SHADER_REGISTER_FILE_OUTPUT &&
                 !IsDeclared(shader->GetOutputRegisterDeclarations(), t.GetNumber()))
        {
            // The fallback for an undeclared output: no usage and all four channels.
            shader->DeclareOutput(t.GetNumber(), SHADER_USAGE_NONE, 0, SHADER_MASK_XYZW);
        }
        // Stands apart from the chain above because the index register needs its declaration
        // whatever file it indexes, for instance an output picked by a temporary.
        if (t.GetIndirectRegisterEnable())
        {
            DeclareIndex(shader, in.GetDestinationIndirectRegister(d),
                         in.GetDestinationIndirectRegisterOffset(d));
        }
    }
    for (unsigned int s = 0; s < header.GetSourceRegisterCount(); ++s)
    {
        const SShaderSourceRegisterToken& t = in.GetSourceRegister(s);
        // Only the two indexing flags matter here: a negated, absolute or swizzled temporary is
        // still a plain one.
        const bool plain = !t.GetIndirectOffsetEnable() && !t.GetIndirectRegisterEnable();
        if (t.GetFile() == SHADER_REGISTER_FILE_TEMP && plain)
        {
            shader->DeclareTemporaryRegister(t.GetNumber());
        }
        else if (t.GetFile() == SHADER_REGISTER_FILE_TEMP)
        {
            DeclareArray(shader, t.GetNumber(),
                         t.GetIndirectOffsetEnable() ? in.GetSourceIndirectOffset(s) : 0);
        }
        else if (t.GetFile() == SHADER_REGISTER_FILE_INPUT &&
                 !IsDeclared(shader->GetInputRegisterDeclarations(), t.GetNumber()))
        {
            shader->DeclareInput(t.GetNumber(), SHADER_USAGE_NONE, SHADER_MASK_XYZW);
        }
        if (t.GetIndirectRegisterEnable())
        {
            DeclareIndex(shader, in.GetSourceIndirectRegister(s),
                         in.GetSourceIndirectRegisterOffset(s));
        }
    }
}
} // namespace

// The simplest builder: it declares from the operands alone and stops after adding the
// instructions, with no PreCompile and no function objects. The lowest bit of a RETVAL marks
// success, and each step runs only while it is set.
RETVAL BuildShader(const Program& program, CVertexShader*& out)
{
    CVertexShader* shader = nullptr;
    RETVAL result = CVertexShader::Create(SHADER_VERSION_1, shader);
    bool ended = false;
    for (size_t i = 0; i < program.size() && (result & 1) != 0; ++i)
    {
        // The shader is handed a local copy, so the program can be built again unchanged.
        CShaderInstruction in = program[i].Get();
        DeclareOperands(shader, in);
        // Assigned on every round, so it tells whether the last instruction was END. An END in the
        // middle does not count, and an empty program gets a single END.
        ended = in.GetHeader().GetOpcode() == SHADER_OPCODE_END;
        result = shader->AddInstruction(in);
    }
    if ((result & 1) != 0 && !ended)
    {
        CShaderInstruction end = Bare(SHADER_OPCODE_END).Get();
        result = shader->AddInstruction(end);
    }
    if ((result & 1) == 0)
    {
        CVertexShader::Delete(shader);
    }
    out = shader;
    return result;
}

SBuiltShader::SBuiltShader(const Program& program)
{
    const RETVAL result = BuildShader(program, shader);
    // An EXPECT because a constructor cannot use the ASSERT macros, which return from the
    // function. The test goes on after a failed build, so the failure shows here first.
    EXPECT_EQ(result, 1u) << "the test program does not build";
}

SBuiltShader::~SBuiltShader()
{
    CVertexShader::Delete(shader);
}

SPixelDecls& SPixelDecls::Input(uint32_t reg, SHADER_USAGE usage, SHADER_INTERPOLATION_MODE mode,
                                SHADER_MASK mask, uint32_t usageIndex)
{
    // The fields are filled by position, and their order differs from the parameters: the usage
    // index comes before the mask, and the mode is last.
    inputs.push_back({reg, usage, usageIndex, mask, mode});
    return *this;
}

SPixelDecls& SPixelDecls::Output(uint32_t reg, SHADER_USAGE usage, SHADER_MASK mask,
                                 uint32_t usageIndex)
{
    outputs.push_back({reg, usage, usageIndex, mask});
    return *this;
}

SPixelDecls& SPixelDecls::Resource(uint32_t slot, SHADER_RESOURCE_TYPE type)
{
    resources.emplace_back(slot, type);
    return *this;
}

SPixelDecls& SPixelDecls::Sampler(uint32_t n)
{
    samplers.push_back(n);
    return *this;
}

SPixelDecls& SPixelDecls::SplitFunctions()
{
    // Makes BuildPixelShader split the program into functions and build the call graph with the
    // compiler, where it otherwise puts the whole program into one main function.
    splitFunctions = true;
    return *this;
}

SPixelDecls& SPixelDecls::Constant(uint32_t n)
{
    constants.push_back(n);
    return *this;
}

SPixelDecls& SPixelDecls::IndexedInputs(uint32_t first, uint32_t last)
{
    indexedInputs.push_back({first, last});
    return *this;
}

SPixelDecls& SPixelDecls::IndexedOutputs(uint32_t first, uint32_t last)
{
    indexedOutputs.push_back({first, last});
    return *this;
}

SPixelDecls& SPixelDecls::Compiled()
{
    // Asks for PostCompile as the last build step, whichever way the functions were made.
    postCompile = true;
    return *this;
}

namespace
{
// The main function of the shader, holding the program's instructions: 1 or the failure.
RETVAL AddMainFunction(CShader* shader, const std::vector<CShaderInstruction>& program)
{
    CShaderFunction* main = nullptr;
    // If this fails, the tests on result skip every step that would use the function, down to the
    // Delete.
    RETVAL result = CShaderFunction::Create(true, 0, 0, main);
    for (size_t i = 0; i < program.size() && (result & 1) != 0; ++i)
    {
        CShaderInstruction in = program[i];
        result = main->GetInstructionList()->AddInstruction(in);
    }
    if ((result & 1) != 0)
    {
        // Runs once the list is complete, as a pointer may lead to an instruction further on, and
        // before the function goes to the shader.
        result = main->GetInstructionList()->FindInstructionPointers();
    }
    if ((result & 1) != 0)
    {
        result = shader->AddFunction(main);
    }
    if ((result & 1) != 0)
    {
        // Live, as the call-graph analysis from the main function marks it.
        unsigned int rest = 0, deepest = 0;
        bool recursion = false;
        // The three results are not used; the call is made for the mark it leaves on the function.
        main->AnalyzeCallGraph(0, rest, deepest, recursion);
    }
    // Ends the local hold on success and failure alike. Later code reaches the function through
    // the shader's GetMainFunction.
    CShaderFunction::Delete(main);
    return result;
}
} // namespace

RETVAL BuildPixelShader(const Program& program, const SPixelDecls& decls, CPixelShader*& out)
{
    CPixelShader* shader = nullptr;
    RETVAL result = CPixelShader::Create(SHADER_VERSION_1, shader);
    // The declarations come before the instructions here, so IsDeclared finds them and
    // DeclareOperands leaves them alone. An input declared with a usage and a narrow mask is not
    // replaced by the plain fallback.
    if ((result & 1) != 0)
    {
        for (const SPixelDecls::SInput& i : decls.inputs)
        {
            shader->DeclareInput(i.reg, i.usage, i.usageIndex, i.mask, i.mode);
        }
        for (const SPixelDecls::SOutput& o : decls.outputs)
        {
            shader->DeclareOutput(o.reg, o.usage, o.usageIndex, o.mask);
        }
        for (const auto& r : decls.resources)
        {
            shader->DeclareResource(r.first, r.second, SHADER_RESOURCE_RETURN_TYPE_0);
        }
        for (uint32_t s : decls.samplers)
        {
            shader->DeclareSampler(s);
        }
        for (uint32_t c : decls.constants)
        {
            shader->DeclareConstantRegister(c);
        }
        for (const SPixelDecls::SRange& r : decls.indexedInputs)
        {
            shader->DeclareIndexedInput(r.first, r.last);
        }
        for (const SPixelDecls::SRange& r : decls.indexedOutputs)
        {
            shader->DeclareIndexedOutput(r.first, r.last);
        }
    }
    std::vector<CShaderInstruction> instructions;
    for (size_t i = 0; i < program.size() && (result & 1) != 0; ++i)
    {
        CShaderInstruction in = program[i].Get();
        DeclareOperands(shader, in);
        // Kept before AddInstruction gets its hands on the local, so the main function is filled
        // with the instruction as the test wrote it.
        instructions.push_back(in);
        result = shader->AddInstruction(in);
    }
    // The empty test must come first, since back() on an empty vector is undefined. The added END
    // goes into both lists, so the shader and its main function end alike.
    if ((result & 1) != 0 &&
        (instructions.empty() || instructions.back().GetHeader().GetOpcode() != SHADER_OPCODE_END))
    {
        CShaderInstruction end = Bare(SHADER_OPCODE_END).Get();
        instructions.push_back(end);
        result = shader->AddInstruction(end);
    }
    if ((result & 1) != 0)
    {
        result = shader->PreCompile();
    }
    if ((result & 1) != 0 && !decls.splitFunctions)
    {
        result = AddMainFunction(shader, instructions);
    }
    else if ((result & 1) != 0)
    {
        // The functions and the call graph as the optimiser makes them.
        CGen4ShaderCompiler* compiler = nullptr;
        result = CGen4ShaderCompiler::Create(compiler);
        if ((result & 1) != 0)
        {
            // The functions must be found before the call graph can link them. The compiler works
            // on the shader's own instructions, so the local list is not used on this path.
            result = compiler->FindFunctions(shader);
        }
        if ((result & 1) != 0)
        {
            result = compiler->BuildCallGraph(shader);
        }
        // The compiler is needed for these two steps only and is released even when one of them
        // fails.
        CGen4ShaderCompiler::Delete(compiler);
    }
    if ((result & 1) != 0 && decls.postCompile)
    {
        result = shader->PostCompile();
    }
    if ((result & 1) == 0)
    {
        CPixelShader::Delete(shader);
    }
    out = shader;
    return result;
}

SBuiltPixelShader::SBuiltPixelShader(const Program& program, const SPixelDecls& decls)
{
    const RETVAL result = BuildPixelShader(program, decls, shader);
    EXPECT_EQ(result, 1u) << "the test pixel shader does not build";
    // Borrowed from the shader: the destructor deletes the shader alone, and this pointer must not
    // be used after it.
    main = shader != nullptr ? shader->GetMainFunction() : nullptr;
}

SBuiltPixelShader::~SBuiltPixelShader()
{
    CPixelShader::Delete(shader);
}
// ----- vertex shaders with declarations and a main function -----

SVertexDecls& SVertexDecls::Input(uint32_t reg, SHADER_USAGE usage, SHADER_MASK mask)
{
    inputs.push_back({reg, usage, mask});
    return *this;
}

SVertexDecls& SVertexDecls::Output(uint32_t reg, SHADER_USAGE usage, SHADER_MASK mask)
{
    outputs.push_back({reg, usage, mask});
    return *this;
}

SVertexDecls& SVertexDecls::Resource(uint32_t slot, SHADER_RESOURCE_TYPE type)
{
    resources.emplace_back(slot, type);
    return *this;
}

SVertexDecls& SVertexDecls::IndexedInputs(uint32_t first, uint32_t last)
{
    indexedInputs.push_back({first, last});
    return *this;
}

SVertexDecls& SVertexDecls::IndexedOutputs(uint32_t first, uint32_t last)
{
    indexedOutputs.push_back({first, last});
    return *this;
}

RETVAL BuildVertexShader(const Program& program, const SVertexDecls& decls, CVertexShader*& out)
{
    CVertexShader* shader = nullptr;
    RETVAL result = CVertexShader::Create(SHADER_VERSION_1, shader);
    std::vector<CShaderInstruction> instructions;
    // The operands are declared first and the test's declarations follow, the reverse of
    // BuildPixelShader.
    for (size_t i = 0; i < program.size() && (result & 1) != 0; ++i)
    {
        CShaderInstruction in = program[i].Get();
        DeclareOperands(shader, in);
        instructions.push_back(in);
        result = shader->AddInstruction(in);
    }
    // The declarations after the program's own, so that their usages and masks stand.
    if ((result & 1) != 0)
    {
        for (const SVertexDecls::SRegister& i : decls.inputs)
        {
            shader->DeclareInput(i.reg, i.usage, i.mask);
        }
        // An output the program writes has been declared with no usage and all channels by now;
        // this second declaration gives it the test's usage and mask, with usage index 0.
        for (const SVertexDecls::SRegister& o : decls.outputs)
        {
            shader->DeclareOutput(o.reg, o.usage, 0, o.mask);
        }
        for (const auto& r : decls.resources)
        {
            shader->DeclareResource(r.first, r.second, SHADER_RESOURCE_RETURN_TYPE_0);
        }
        for (const SVertexDecls::SRange& r : decls.indexedInputs)
        {
            shader->DeclareIndexedInput(r.first, r.last);
        }
        for (const SVertexDecls::SRange& r : decls.indexedOutputs)
        {
            shader->DeclareIndexedOutput(r.first, r.last);
        }
    }
    if ((result & 1) != 0 &&
        (instructions.empty() || instructions.back().GetHeader().GetOpcode() != SHADER_OPCODE_END))
    {
        CShaderInstruction end = Bare(SHADER_OPCODE_END).Get();
        instructions.push_back(end);
        result = shader->AddInstruction(end);
    }
    if ((result & 1) != 0)
    {
        result = shader->PreCompile();
    }
    if ((result & 1) != 0)
    {
        // Vertex shaders have no option to split functions: the whole program, with its END,
        // becomes the main function.
        result = AddMainFunction(shader, instructions);
    }
    if ((result & 1) == 0)
    {
        CVertexShader::Delete(shader);
    }
    out = shader;
    return result;
}

SBuiltVertexShader::SBuiltVertexShader(const Program& program, const SVertexDecls& decls)
{
    const RETVAL result = BuildVertexShader(program, decls, shader);
    EXPECT_EQ(result, 1u) << "the test vertex shader does not build";
    main = shader != nullptr ? shader->GetMainFunction() : nullptr;
}

SBuiltVertexShader::~SBuiltVertexShader()
{
    CVertexShader::Delete(shader);
}
// ----- geometry shaders and stream outputs -----

SGeometryDecls& SGeometryDecls::Input(uint32_t primitive)
{
    // Kept as a plain number and cast to the enum only in BuildGeometryShader, as the topology is.
    inputPrimitive = primitive;
    return *this;
}

SGeometryDecls& SGeometryDecls::Inputs(uint32_t first, uint32_t last, bool indexed)
{
    inputs.push_back({first, last, indexed});
    return *this;
}

SGeometryDecls& SGeometryDecls::Topology(uint32_t topology)
{
    outputTopology = topology;
    return *this;
}

SGeometryDecls& SGeometryDecls::MaxVertices(unsigned int count)
{
    maxOutputVertices = count;
    return *this;
}

SGeometryDecls& SGeometryDecls::Output(uint32_t reg, SHADER_USAGE usage, SHADER_MASK mask)
{
    outputs.push_back({reg, usage, mask});
    return *this;
}

SGeometryDecls& SGeometryDecls::IndexedOutputs(uint32_t first, uint32_t last)
{
    indexedOutputs.emplace_back(first, last);
    return *this;
}

SGeometryDecls& SGeometryDecls::Function(const Program& program)
{
    // Each program added becomes one more function after the main one: the first call gives
    // function 1, the second function 2.
    functions.push_back(program);
    return *this;
}

namespace
{
// A function of the shader (the main one for index 0) holding the instructions: 1 or the
// failure.
RETVAL AddGeometryFunction(CGeometryShader* shader, unsigned int index,
                           const std::vector<CShaderInstruction>& program)
{
    CShaderFunction* function = nullptr;
    // The index decides the role: 0 makes the main function, others make callable ones. Unlike
    // AddMainFunction, no call graph is analysed afterwards.
    RETVAL result = CShaderFunction::Create(index == 0, index, index, function);
    for (size_t i = 0; i < program.size() && (result & 1) != 0; ++i)
    {
        CShaderInstruction in = program[i];
        result = function->GetInstructionList()->AddInstruction(in);
    }
    if ((result & 1) != 0)
    {
        result = function->GetInstructionList()->FindInstructionPointers();
    }
    if ((result & 1) != 0)
    {
        result = shader->AddFunction(function);
    }
    CShaderFunction::Delete(function);
    return result;
}
} // namespace

RETVAL BuildGeometryShader(const Program& program, const SGeometryDecls& decls,
                           CGeometryShader*& out)
{
    CGeometryShader* shader = nullptr;
    RETVAL result = CGeometryShader::Create(SHADER_VERSION_1, shader);
    if ((result & 1) != 0)
    {
        shader->DeclareInputPrimitive(
            static_cast<GSHADER_INPUT_PRIMITIVE_TYPE>(decls.inputPrimitive));
        shader->DeclareOutputTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(decls.outputTopology));
        shader->DeclareMaxOutputVertexCount(decls.maxOutputVertices);
        for (const SGeometryDecls::SOutput& o : decls.outputs)
        {
            shader->DeclareOutput(o.reg, o.usage, 0, o.mask);
        }
        for (const auto& r : decls.indexedOutputs)
        {
            shader->DeclareIndexedOutput(r.first, r.second);
        }
        for (const SGeometryDecls::SInputs& r : decls.inputs)
        {
            // Both ends are included: first 0 and last 2 declare inputs 0, 1 and 2. A range whose
            // last is below its first declares none.
            for (uint32_t i = r.first; i <= r.last; ++i)
            {
                shader->DeclareInput(i, SHADER_USAGE_NONE, SHADER_MASK_XYZW);
            }
            if (r.indexed)
            {
                // The range is declared after its registers, so each of them already exists on its
                // own.
                shader->DeclareIndexedInput(r.first, r.last);
            }
        }
    }
    std::vector<CShaderInstruction> instructions;
    for (size_t i = 0; i < program.size() && (result & 1) != 0; ++i)
    {
        CShaderInstruction in = program[i].Get();
        // Only the main program is scanned for operands. A register used just in an extra function
        // has to be named by the main program or by the test's declarations.
        DeclareOperands(shader, in);
        instructions.push_back(in);
        result = shader->AddInstruction(in);
    }
    if ((result & 1) != 0 &&
        (instructions.empty() || instructions.back().GetHeader().GetOpcode() != SHADER_OPCODE_END))
    {
        CShaderInstruction end = Bare(SHADER_OPCODE_END).Get();
        instructions.push_back(end);
        result = shader->AddInstruction(end);
    }
    if ((result & 1) != 0)
    {
        result = shader->PreCompile();
    }
    if ((result & 1) != 0)
    {
        result = AddGeometryFunction(shader, 0, instructions);
    }
    for (size_t f = 0; f < decls.functions.size() && (result & 1) != 0; ++f)
    {
        // The offset of one leaves index 0 to the main function. These instructions go into the
        // function alone, not into the shader's own list, and PreCompile has already run by this
        // point.
        result = AddGeometryFunction(shader, static_cast<unsigned int>(f + 1),
                                     Instructions(decls.functions[f]));
    }
    if ((result & 1) == 0)
    {
        CGeometryShader::Delete(shader);
    }
    out = shader;
    return result;
}

SBuiltGeometryShader::SBuiltGeometryShader(const Program& program, const SGeometryDecls& decls)
{
    const RETVAL result = BuildGeometryShader(program, decls, shader);
    EXPECT_EQ(result, 1u) << "the test geometry shader does not build";
    main = shader != nullptr ? shader->GetMainFunction() : nullptr;
}

SBuiltGeometryShader::~SBuiltGeometryShader()
{
    CGeometryShader::Delete(shader);
}

// Index 0 is the main function and 1 the first one added with Function. Null after a build that
// left no shader, so a test should check it.
CShaderFunction* SBuiltGeometryShader::Function(unsigned int i) const
{
    return shader != nullptr ? shader->GetFunctionByIndex(i) : nullptr;
}

SBuiltStreamOutput::SBuiltStreamOutput(const std::vector<SEntry>& entries)
{
    EXPECT_EQ(CStreamOutput::Create(static_cast<unsigned int>(entries.size()), 16, streamOutput),
              1u);
    // The null check is needed because a failed EXPECT does not leave the constructor. With no
    // entries the loop does nothing.
    for (size_t i = 0; streamOutput != nullptr && i < entries.size(); ++i)
    {
        // An entry's position in the list is its declaration index. A rejected entry is reported
        // and the rest are still set.
        EXPECT_EQ(streamOutput->SetStreamOutputDeclaration(static_cast<unsigned int>(i),
                                                           entries[i].slot, entries[i].reg,
                                                           entries[i].mask),
                  1u);
    }
}

SBuiltStreamOutput::~SBuiltStreamOutput()
{
    CStreamOutput::Delete(streamOutput);
}
} // namespace ir
} // namespace gfxtest
