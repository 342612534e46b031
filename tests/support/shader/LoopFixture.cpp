// LoopFixture.cpp: loop records of a list, the counted-loop builder and the loop inputs.
#include "support/shader/LoopFixture.h"

#include <gtest/gtest.h>

#include "GHAL3D/shader/optimiser/ShaderPassSupport.h"
#include "tSTD/Numeric.h"

namespace gfxtest
{
using namespace GHAL3D;
using namespace gfxtest::ir;

SLoopRecords::SLoopRecords(CShaderCompiler* compiler, CShaderInstructionList* list,
                           unsigned int registerCount)
{
    // The result of the discovery is kept beside the records, so a test can check it before it
    // looks at any loop.
    result = compiler->ListGatherLoopInformation(registerCount, list, &loops);
}

SLoopRecords::SLoopRecords(const SSplitShader& s, unsigned int index)
{
    // An index without a function is reported as a test failure, not a crash: `loops` stays empty
    // and `result` keeps its 0.
    const CShaderFunction* function = s.function(index);
    if (function == nullptr)
    {
        ADD_FAILURE() << "no function " << index;
        return;
    }
    // Register numbers start at 0, so the count is the highest declared number plus one: with r0
    // to r5 declared it is 6.
    result = s.compiler->ListGatherLoopInformation(
        s.shader()->GetTemporaryRegisterDeclarations()->GetMaxNumber() + 1,
        function->GetInstructionList(), &loops);
}

SLoopRecords::~SLoopRecords()
{
    // The array holds plain pointers and this struct owns what they point to. Whatever reached the
    // array is deleted, also when the discovery returned a failure.
    for (unsigned int k = 0; k < loops.GetSize(); ++k)
    {
        CShaderLoopInformation* record = loops.GetElement(k);
        CShaderLoopInformation::Delete(record);
    }
}

SCountedLoop SCountedLoop::Int(int32_t start, int32_t end, int32_t step)
{
    // The bounds are stored as raw words, so -1 becomes 0xFFFFFFFF, and the signed compare opcode
    // gives them their meaning. The exit test keeps its defaults: leave when r0.x is greater than
    // or equal to the end.
    SCountedLoop l;
    l.compare = SHADER_OPCODE_ICMP;
    l.start = static_cast<uint32_t>(start);
    l.end = static_cast<uint32_t>(end);
    l.step = static_cast<uint32_t>(step);
    return l;
}

SCountedLoop SCountedLoop::Dword(uint32_t start, uint32_t end, uint32_t step)
{
    SCountedLoop l;
    l.compare = SHADER_OPCODE_UCMP;
    l.start = start;
    l.end = end;
    l.step = step;
    return l;
}

SCountedLoop SCountedLoop::Float(float start, float end, float step)
{
    SCountedLoop l;
    l.compare = SHADER_OPCODE_FCMP;
    // CountedLoop writes the bounds as unsigned immediates, so they must already be float bit
    // patterns here: 1.0f is stored as 0x3F800000.
    l.start = tSTD::FloatBits(start);
    l.end = tSTD::FloatBits(end);
    l.step = tSTD::FloatBits(step);
    return l;
}

SCountedLoop& SCountedLoop::Head(SHADER_COMPARISON k, SHADER_CONDITIONAL c)
{
    kind = k;
    leave = c;
    return *this;
}

SCountedLoop& SCountedLoop::Padding(unsigned int n)
{
    padding = n;
    return *this;
}

SCountedLoop& SCountedLoop::Indexed()
{
    indexed = true;
    return *this;
}

SCountedLoop& SCountedLoop::StepBy(SHADER_OPCODE add)
{
    stepAdd = add;
    return *this;
}

unsigned int SCountedLoop::BodyLength() const
{
    // Counts the compare and the break, the padding, the optional indexed add and the step: 4 by
    // default, 7 with a padding of 3 and the indexed add. It must change together with what
    // CountedLoop emits.
    return 2 + padding + (indexed ? 1 : 0) + 1;
}

Program CountedLoop(const SCountedLoop& l)
{
    const bool isFloat = l.compare == SHADER_OPCODE_FCMP;
    const SHADER_OPCODE add = isFloat ? SHADER_OPCODE_FADD : SHADER_OPCODE_IADD;
    const SHADER_OPCODE step = l.stepAdd != SHADER_OPCODE_NONE ? l.stepAdd : add;
    Program p = {Mov(DR(0, 0x1), ImmU(l.start)), Loop(),
                 Cmp(l.compare, l.kind, DR(1, 0x1), {R(0).X(), ImmU(l.end)}),
                 BreakC(l.leave, R(1).X())};
    for (unsigned int k = 0; k < l.padding; ++k)
    {
        // With Int(0, 4, 1) and a padding of 3, o0.x gains 0 + 1 + 2 + 3 = 6 and o0.y gains 2 in
        // each of four passes, 8 in all. A lost, repeated or reordered pass value thus shows in
        // the outputs.
        p.push_back(k == 0 ? Op(add, {DOut(0, 0x1)}, {Out(0).X(), R(0).X()})
                           : Op(add, {DOut(0, 0x2)}, {Out(0).Y(), isFloat ? ImmF(1) : ImmI(1)}));
    }
    if (l.indexed)
    {
        p.push_back(
            IAdd(DOut(2, 0x1), Out(2).X(), CB(0, 1).IndexedBy(SHADER_REGISTER_FILE_TEMP, 0, 0)));
    }
    p.push_back(Op(step, {DR(0, 0x1)}, {R(0).X(), ImmU(l.step)}));
    p.push_back(EndLoop());
    // Keeps the variable alive after the loop: Int(0, 10, 1) must leave 10 here, so a pass that
    // removes the loop has to reproduce the final value too.
    p.push_back(Mov(DOut(1), R(0).X()));
    p.push_back(Ret());
    return p;
}

const std::vector<CShaderEvaluator>& LoopInputs()
{
    static const std::vector<CShaderEvaluator> inputs = []
    {
        std::vector<CShaderEvaluator> table = StandardInputs();
        for (CShaderEvaluator& e : table)
        {
            for (uint32_t k = 0; k < 128; ++k)
            {
                // Each element has its own words, for example (7, 3, 14, 0xFFFFFFFD) for element
                // 2, so a load from a wrong element changes the result.
                e.SetConstantBuffer(0, k, SEvalVec4::Words(k * k + 3, k + 1, 7 * k, ~k));
            }
        }
        return table;
    }();
    return inputs;
}

void ExpectLoopPassFailsCleanly(const Program& program,
                                const std::function<RETVAL(SSplitShader&)>& pass)
{
    // Set by the check below, so that a walk in which no run ever succeeds cannot pass unnoticed.
    bool succeeded = false;
    const uint64_t failures = ExpectCleanFailures(
        program, EPrepared::Split, pass,
        [&](SSplitShader& s, RETVAL result)
        {
            if (result != 1)
            {
                return;
            }
            succeeded = true;
            for (unsigned int f = 0; f < s.shader()->GetFunctionCount(); ++f)
            {
                EXPECT_EQ(CountOpcode(s.function(f)->GetInstructionList(), SHADER_OPCODE_LOOP), 0u)
                    << "function " << f;
            }
        });
    // At least one failure shows that the pass allocates at all; otherwise the walk would have
    // tested nothing.
    EXPECT_GT(failures, 0u);
    EXPECT_TRUE(succeeded);
}

unsigned int CountOpcode(const CShaderInstructionList* list, SHADER_OPCODE opcode)
{
    unsigned int n = 0;
    for (unsigned int i = 0; i < list->GetInstructionCount(); ++i)
    {
        n += ShaderPass::PeekOpcode(list, i) == opcode ? 1 : 0;
    }
    return n;
}
} // namespace gfxtest
