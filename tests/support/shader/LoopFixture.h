// LoopFixture.h: what the tests of the loop passes share: the loop records of a list (deleted
// at the end of the scope), a builder of counted loops in the canonical form, and evaluator
// inputs with a filled constant buffer for loops that index it.
//
//   SSplitShader s(CountedLoop(SCountedLoop::Int(0, 10, 1)));
//   SLoopRecords loops(s, 0);               // discovery on function 0
//   EXPECT_EQ(loops[0]->GetConstantIterationCount(), 10u);
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "GHAL3D/shader/optimiser/CShaderLoopInformation.h"
#include "support/shader/ShaderPassFixture.h"

namespace gfxtest
{
// The loop records ListGatherLoopInformation gives for a list.
struct SLoopRecords
{
    GHAL3D::CShaderCompiler::CLoopArray loops;
    GHAL3D::RETVAL result = 0;

    SLoopRecords(GHAL3D::CShaderCompiler* compiler, GHAL3D::CShaderInstructionList* list,
                 unsigned int registerCount);
    // Discovery on function `index` of the shader, with the shader's register count.
    SLoopRecords(const SSplitShader& s, unsigned int index);
    ~SLoopRecords();
    SLoopRecords(const SLoopRecords&) = delete;
    SLoopRecords& operator=(const SLoopRecords&) = delete;

    unsigned int size() const { return loops.GetSize(); }
    GHAL3D::CShaderLoopInformation* operator[](unsigned int i) const { return loops.GetElement(i); }
};

// A counted loop over r0.x in the canonical form, with a body that leaves a trace in the
// outputs:
//     mov r0.x, l(start)
//     loop
//     cmp_<kind> r1.x, r0.x, l(end)
//     breakc_<leave> r1.x
//     add o0.x, o0.x, r0.x              (the variable of each pass)
//     add o0.y, o0.y, l(1)              (padding - 1 times: the passes)
//     iadd o2.x, o2.x, cb0[1 + r0.x]    (integer loops with `indexed`: relative addressing)
//     add r0.x, r0.x, l(step)
//     endloop
//     mov o1, r0.xxxx                    (the final value)
//     ret
// The adds are float or integer by the compare's type unless `stepAdd` says otherwise.
struct SCountedLoop
{
    GHAL3D::SHADER_OPCODE compare = GHAL3D::SHADER_OPCODE_ICMP;
    GHAL3D::SHADER_COMPARISON kind = GHAL3D::SHADER_COMPARISON_GE;
    GHAL3D::SHADER_CONDITIONAL leave = GHAL3D::SHADER_CONDITIONAL_NONZERO;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t step = 1;
    GHAL3D::SHADER_OPCODE stepAdd = GHAL3D::SHADER_OPCODE_NONE; // NONE: by the compare
    unsigned int padding = 1;
    bool indexed = false;

    static SCountedLoop Int(int32_t start, int32_t end, int32_t step);
    static SCountedLoop Dword(uint32_t start, uint32_t end, uint32_t step);
    static SCountedLoop Float(float start, float end, float step);
    SCountedLoop& Head(GHAL3D::SHADER_COMPARISON k, GHAL3D::SHADER_CONDITIONAL c);
    SCountedLoop& Padding(unsigned int n);
    SCountedLoop& Indexed();
    SCountedLoop& StepBy(GHAL3D::SHADER_OPCODE add);
    // Instructions between the loop start and the loop end.
    unsigned int BodyLength() const;
};
ir::Program CountedLoop(const SCountedLoop& loop);

// The standard inputs with elements 0 to 127 of constant buffer 0 set to distinct words.
const std::vector<CShaderEvaluator>& LoopInputs();

// The allocation-failure walk of a loop pass over a program whose loops it removes all: each
// run fails with 8 or succeeds, keeps what the shader does, and on success leaves no loop
// start in any function.
void ExpectLoopPassFailsCleanly(const ir::Program& program,
                                const std::function<GHAL3D::RETVAL(SSplitShader&)>& pass);

// The number of instructions of the list with the opcode.
unsigned int CountOpcode(const GHAL3D::CShaderInstructionList* list, GHAL3D::SHADER_OPCODE opcode);
} // namespace gfxtest
