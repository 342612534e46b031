// ScriptedDecomposer.h: lirtest::CScriptedDecomposer, a stand-in for the stage decomposers
// that the kernel function list calls: it appends the LIR a test scripted for each shader
// function (by function number) or for a kernel without a shader function, returns the
// scripted result, and records every call.
//
//   lirtest::CScriptedDecomposer d;
//   d.For(0, {Label(1), Ins(7, 8).Dst(R(10)).Src(R(11))});    // the main function
//   d.For(3, {Label(30), Func(3), Ret(3, 20, 1)});
//   d.ForNull({Ins(7, 8).Dst(R(10)).Src(R(11))});
//   d.For(5, {}, 2);                                          // function 5 fails with 2
//   ... CGen4KernelFunctionList::Create(platform, shader, controls, &d, list) ...
//   EXPECT_EQ(d.Calls(), (std::vector<std::string>{"F0", "F3"}));
//
// A function without a script appends nothing and succeeds. The scripted instructions are
// appended first, then the result is returned; an instruction that cannot be made or appended
// (an allocation failure) ends the call with that result. The object is not reference
// counted by its users: keep it alive while the list is.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "support/lir/LIRBuilder.h"

namespace lirtest
{
class CScriptedDecomposer : public GHAL3D::CGen4ShaderDecomposer
{
public:
    explicit CScriptedDecomposer(unsigned int executionSize = 8,
                                 PLATFORM platform = DefaultPlatform());

    CScriptedDecomposer& For(unsigned int functionNumber, std::vector<Ins> lir,
                             GHAL3D::RETVAL result = 1);
    CScriptedDecomposer& ForNull(std::vector<Ins> lir, GHAL3D::RETVAL result = 1);

    // "F<number>" for each DecomposeFunction, "null" for each DecomposeNull, in call order.
    const std::vector<std::string>& Calls() const { return m_Calls; }

    GHAL3D::RETVAL DecomposeFunction(GHAL3D::CShaderFunction* function,
                                     GHAL3D::CGen4LIRInstructionList* list) override;
    GHAL3D::RETVAL DecomposeNull(GHAL3D::CGen4LIRInstructionList* list) override;

private:
    struct SScript
    {
        std::vector<Ins> lir;
        GHAL3D::RETVAL result = 1;
    };

    GHAL3D::RETVAL Run(const SScript* script, GHAL3D::CGen4LIRInstructionList* list);

    std::map<unsigned int, SScript> m_Functions;
    SScript m_Null;
    bool m_HasNull = false;
    std::vector<std::string> m_Calls;
};
} // namespace lirtest
