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
//
// It can also play the label space a stage decomposer keeps for its kernel, for the base's
// own flow-control translation:
//   lirtest::CScriptedDecomposer d(8, DefaultPlatform(), symbols, ghal.GlobalData());
//   d.Labels(10);               // PushLoopLabels takes 10, 11, 12 as loop, continue, break
//   d.InFunction(3);            // not the main function: function 3 is being decomposed
//   d.Fail("PopLoopLabels", 8); // that operation answers 8 from now on
//
// Resource types are scripted per resource (GetShaderResourceType answers the base's 0 for any
// other):
//   d.ResourceType(3, 1);       // resource 3 is a buffer
// With labels on, PushLoopLabels takes three new numbers from the counter and pushes them,
// PopLoopLabels pops them (2 with no loop open), the getters answer the innermost loop's (0
// with none open), GetFunctionLabel hands out a new number the first time a function is
// asked for; each of these calls is recorded in Calls() ("PushLoopLabels", "PopLoopLabels",
// "GetFunctionLabel(3)"). Without labels they keep the base's answers, unrecorded.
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
                                 PLATFORM platform = DefaultPlatform(),
                                 const GHAL3D::CGen4ShaderSymbolTable* symbols = nullptr,
                                 const void* globalData = nullptr);

    CScriptedDecomposer& For(unsigned int functionNumber, std::vector<Ins> lir,
                             GHAL3D::RETVAL result = 1);
    CScriptedDecomposer& ForNull(std::vector<Ins> lir, GHAL3D::RETVAL result = 1);
    // The label space, its counter starting at first.
    CScriptedDecomposer& Labels(unsigned int first = 1);
    // Decomposing function `number`, not the main one (DecomposingMainFunction false).
    CScriptedDecomposer& InFunction(unsigned int number);
    // The label operation of that name answers the result from now on, doing nothing else.
    CScriptedDecomposer& Fail(const std::string& operation, GHAL3D::RETVAL result);
    // GetShaderResourceType answers the type for the resource from now on.
    CScriptedDecomposer& ResourceType(unsigned int resource, unsigned int type);

    // "F<number>" for each DecomposeFunction, "null" for each DecomposeNull, in call order.
    const std::vector<std::string>& Calls() const { return m_Calls; }

    GHAL3D::RETVAL DecomposeFunction(GHAL3D::CShaderFunction* function,
                                     GHAL3D::CGen4LIRInstructionList* list) override;
    GHAL3D::RETVAL DecomposeNull(GHAL3D::CGen4LIRInstructionList* list) override;

    bool DecomposingMainFunction() const override;
    unsigned int CurrentShaderFunctionNumber() const override;
    GHAL3D::RETVAL PushLoopLabels() override;
    GHAL3D::RETVAL PopLoopLabels() override;
    GHAL3D::RETVAL GetFunctionLabel(unsigned int function, unsigned int& label) override;
    unsigned int GetLoopLabel() const override;
    unsigned int GetContinueLabel() const override;
    unsigned int GetBreakLabel() const override;
    unsigned int GetShaderResourceType(unsigned int resource) const override;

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

    // The label space: on, the next number, the open loops' first labels, the functions'.
    bool m_Labels = false;
    unsigned int m_NextLabel = 1;
    std::vector<unsigned int> m_Loops;
    std::map<unsigned int, unsigned int> m_FunctionLabels;
    bool m_InFunction = false;
    unsigned int m_Function = 0;
    std::map<std::string, GHAL3D::RETVAL> m_Failures;
    std::map<unsigned int, unsigned int> m_ResourceTypes;
    // Records the call; true with its scripted failure in result.
    bool Failing(const std::string& call, const std::string& operation, GHAL3D::RETVAL& result);
};
} // namespace lirtest
