// Tests of the kernel function list and its functions: creation from a shader (one kernel
// function per live shader function at its index, empty entries for the others), without a
// shader and without functions, decomposition through the scripted decomposer and graph
// construction, function look-up, the walks over the functions, the emission walk with its
// basic-block boundaries, the compiler controls, and creation under allocation failure.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/shader/CVertexShader.h"

#include "../../../shader/ShaderTestInstructions.h"
#include "../../isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRShaderFunctions.h"
#include "support/lir/ScriptedDecomposer.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// The platform for the lists created here; two tests read its CoreFamily back as 7.
const PLATFORM kFamily7 = {10, 7, 7};

// Creates a list on construction and deletes it on destruction, so a test that ends early at an
// ASSERT still frees it. The decomposer is passed on by address, which is why each test declares
// it before the SList: it is then destroyed after the list.
struct SList
{
    // Stays null until Create stores a list here; the failure tests expect it to be null still
    // after a failed creation.
    CGen4KernelFunctionList* list = nullptr;
    // Create's return value, 1 for success. A constructor cannot use the fatal ASSERT macros,
    // which need a function returning void, so the code is stored and each test checks it.
    RETVAL result = 0;
    SList(const CShader* shader, CGen4ShaderDecomposer& decomposer,
          const SKernelCompilerControls& controls = g_cGen4InitKernelCompilerControls)
    {
        result = CGen4KernelFunctionList::Create(kFamily7, shader, controls, &decomposer, list);
    }
    // Also runs after a failed creation, in which case Delete receives the null pointer.
    ~SList() { CGen4KernelFunctionList::Delete(list); }
    // A copy would hold the same pointer, and the two destructors would delete one list twice.
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;
    // Does not check for null, so a test has to establish that result is 1 before it goes through
    // the arrow.
    CGen4KernelFunctionList* operator->() const { return list; }
};

// Gives the dump of a function's graph, or "(none)" when the function or its graph is null, so
// that a missing graph shows up as a text mismatch instead of a crash.
std::string Graph(const CGen4KernelFunction* function)
{
    return function != nullptr && function->GetControlFlowGraph() != nullptr
               ? DumpGraph(*function->GetControlFlowGraph())
               : "(none)";
}
} // namespace

TEST(CGen4KernelFunctionList, WithoutAShaderOneFunctionIsDecomposedByDecomposeNull)
{
    CScriptedDecomposer d;
    // The break targets label 3, which directly follows it. Falling through and jumping therefore
    // reach the same block, and the dump below lists B1 twice as successor of B0 and B0 twice as
    // predecessor of B1.
    d.ForNull({Op("A"), Flow(GEN4_COMMONIL_OPCODE_BREAK, 8, 3), Label(3)});
    SList l(nullptr, d);
    // Fatal on purpose: the lines below dereference the list.
    ASSERT_EQ(l.result, 1u);
    EXPECT_EQ(l->GetRefCount(), 1u);
    EXPECT_EQ(d.Calls(), std::vector<std::string>{"null"});
    ASSERT_EQ(l->GetFunctionCount(), 1u);
    CGen4KernelFunction* main = l->GetMainFunction();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(l->GetFunctionByIndex(0), main);
    EXPECT_EQ(l->GetFunctionByIndex(1), nullptr);
    EXPECT_EQ(main->GetShaderFunction(), nullptr);
    EXPECT_TRUE(main->IsMainFunction());
    EXPECT_FALSE(main->IsRecursive());
    EXPECT_EQ(main->GetNumCallSites(), 0u);
    EXPECT_EQ(main->GetFunctionList(), l.list);
    EXPECT_EQ(main->GetControlFlowGraph()->GetFunction(), main);
    EXPECT_EQ(main->GetInstructionList()->GetNumInstructions(), 3u);
    EXPECT_EQ(Graph(main), "entry B0, exit B1\n"
                           "B0 (fwd 1, bwd 2) -> B1, B1\n"
                           "  A (8)\n"
                           "  BREAK (8) <- #0x3\n"
                           "B1 (fwd 2, bwd 1) <- B0, B0\n"
                           "  LABEL (0) <- #0x3\n");
    EXPECT_EQ(l->GetShader(), nullptr);
    // Zero would be a plausible number for the one function here, yet the look-up finds nothing,
    // because it begins at index 1 and this list has an entry at index 0 alone.
    EXPECT_EQ(l->GetFunctionByNumber(0), nullptr) << "fewer than two functions";
    EXPECT_EQ(main->GetKillSet().GetSize(), 0u);
    EXPECT_EQ(main->GetRegLiveOutSet().GetSize(), 0u);
    EXPECT_EQ(main->GetCanonicalExitNameMap(), nullptr);
    EXPECT_EQ(main->GetCalleeCounter(), 0u);
    main->IncrementCalleeCounter();
    EXPECT_EQ(main->GetCalleeCounter(), 1u);
    main->ResetCalleeCounter();
    EXPECT_EQ(main->GetCalleeCounter(), 0u);
    EXPECT_EQ(l->GetFlagSet().GetSize(), 0u);
}

TEST(CGen4KernelFunctionList, AShaderWithoutFunctionsGivesAnEmptyList)
{
    shadertest::SShader<CVertexShader> shader;
    ASSERT_EQ(shader->PostCompile(), 1u); // drops the empty function array
    ASSERT_EQ(shader->GetFunctionCount(), 0u);
    CScriptedDecomposer d;
    SList l(shader.shader, d);
    ASSERT_EQ(l.result, 1u);
    EXPECT_EQ(l->GetShader(), shader.shader);
    EXPECT_EQ(l->GetFunctionCount(), 0u);
    EXPECT_EQ(l->GetMainFunction(), nullptr);
    EXPECT_TRUE(d.Calls().empty());
    // Converting a list without functions has to succeed and leave the instruction count of a
    // fresh context at 0.
    gfxtest::ContextFixture f;
    EXPECT_EQ(l->Convert(*f.library), 1u);
    EXPECT_EQ(f.Count(), 0u);
    EXPECT_EQ(l->ResetInstructionId(), 1u);
    // The allocation steps over no function succeed and touch nothing.
    CGen4KernelFunctionList::CCostArray costs;
    CGen4KernelFunctionList::CInfiniteCostArray infinite;
    CGen4KernelFunctionList::CColorArray colors;
    // Starts at 0 and is checked again after both steps, which shows that SpillCosts did not write
    // a pressure when there was no function to measure.
    unsigned int pressure = 0;
    EXPECT_EQ(l->SpillCosts(costs, infinite, &pressure), 1u);
    EXPECT_EQ(l->RenameWithRegisters(colors), 1u);
    EXPECT_EQ(pressure, 0u);
}

TEST(CGen4KernelFunctionList, OneKernelFunctionPerLiveShaderFunctionAtItsIndex)
{
    // Functions 7 and 11 are called by the main function; 9 is not, so it is not live.
    SShaderWithFunctions s({0, 7, 9, 11}, {1, 3});
    ASSERT_TRUE(s.functions[1]->IsLive());
    ASSERT_FALSE(s.functions[2]->IsLive());
    CScriptedDecomposer d;
    // A call names the function number and then the label at which the callee starts: 70 and 110
    // are the labels that open the scripts of functions 7 and 11 below.
    d.For(0, {Call(7, 70, 20, 1), Call(11, 110, 20, 1)});
    d.For(7, {Label(70), Func(7), Ret(7, 20, 1)});
    d.For(11, {Label(110), Func(11), Op("A"), Ret(11, 20, 1)});
    SList l(s.get(), d);
    ASSERT_EQ(l.result, 1u);
    EXPECT_EQ(d.Calls(), (std::vector<std::string>{"F0", "F7", "F11"}));
    // Three kernel functions exist but the count is 4, since entries keep the index of their
    // shader function. A caller that loops up to the count must expect null entries, here at index
    // 2.
    ASSERT_EQ(l->GetFunctionCount(), 4u);
    EXPECT_EQ(l->GetFunctionByIndex(2), nullptr) << "the entry of a function that is not live";
    CGen4KernelFunction* main = l->GetMainFunction();
    CGen4KernelFunction* seven = l->GetFunctionByIndex(1);
    CGen4KernelFunction* eleven = l->GetFunctionByIndex(3);
    ASSERT_NE(seven, nullptr);
    ASSERT_NE(eleven, nullptr);
    EXPECT_EQ(main->GetShaderFunction(), s.functions[0]);
    EXPECT_EQ(eleven->GetShaderFunction(), s.functions[3]);
    EXPECT_TRUE(main->IsMainFunction());
    EXPECT_FALSE(seven->IsMainFunction());
    // Main's script has a single call to function 7.
    EXPECT_EQ(seven->GetNumCallSites(), 1u);
    // Label 110 prints as 0x6E. Neither the function marker nor the return starts a new block
    // here, so the four instructions share B0, which is both entry and exit.
    EXPECT_EQ(Graph(eleven), "entry B0, exit B0\n"
                             "B0 (fwd 1, bwd 1)\n"
                             "  LABEL (0) <- #0x6E\n"
                             "  FUNC (8) {Label(11)}\n"
                             "  A (8)\n"
                             "  RET (8) <- r20, r20, r20, r20, r20, #0x0 {Label(11)}\n");

    // Look-up by number: from index 1 on, skipping the empty entry; nothing found is null.
    EXPECT_EQ(l->GetFunctionByNumber(7), seven);
    EXPECT_EQ(l->GetFunctionByNumber(11), eleven);
    EXPECT_EQ(l->GetFunctionByNumber(9), nullptr);
    EXPECT_EQ(l->GetFunctionByNumber(5), nullptr);
    EXPECT_EQ(l->GetFunctionByNumber(0), nullptr) << "the main function is not looked at";

    // Every walk skips the empty entry.
    std::vector<unsigned int> visited;
    // The callback returns 1 to go on to the next function, and the walk returns 1 when it has
    // reached the end.
    EXPECT_EQ(l->ForEachFunction(
                  [&visited](CGen4KernelFunction& f)
                  {
                      visited.push_back(f.GetShaderFunction()->GetFunctionNumber());
                      return RETVAL(1);
                  }),
              1u);
    EXPECT_EQ(visited, (std::vector<unsigned int>{0, 7, 11}));
    visited.clear();
    EXPECT_EQ(l->ForEachFunction(
                  [&visited](CGen4KernelFunction& f)
                  {
                      visited.push_back(f.GetShaderFunction()->GetFunctionNumber());
                      // The second visit returns 8. The walk must hand back that very code and
                      // leave function 11 unvisited.
                      return RETVAL(visited.size() == 2 ? 8 : 1);
                  }),
              8u);
    EXPECT_EQ(visited, (std::vector<unsigned int>{0, 7})) << "the first failure ends the walk";

    // Index 2 is left out because its entry is null and would be dereferenced below.
    for (unsigned int i : {0u, 1u, 3u})
    {
        CGen4LIRInstructionList* instructions = l->GetFunctionByIndex(i)->GetInstructionList();
        for (unsigned int k = 0; k < instructions->GetNumInstructions(); ++k)
        {
            // A nonzero id first, so that the zeros read after the reset can be told from ids that
            // were never set.
            instructions->GetInstruction(k)->SetId(5);
        }
    }
    EXPECT_EQ(l->ResetInstructionId(), 1u);
    EXPECT_EQ(eleven->GetInstructionList()->GetInstruction(2)->GetId(), 0u);
    EXPECT_EQ(main->GetInstructionList()->GetInstruction(1)->GetId(), 0u);
}

TEST(CGen4KernelFunctionList, TheCountEndsAfterTheLastLiveFunction)
{
    // The function that is not live is now the last one. An empty entry between live functions is
    // counted, as in the test above, but one at the end is not: three shader functions give a
    // count of 2.
    SShaderWithFunctions s({0, 7, 9}, {1});
    CScriptedDecomposer d;
    // No script was given for either function; the scripted decomposer still reports success for
    // them.
    SList l(s.get(), d);
    ASSERT_EQ(l.result, 1u);
    EXPECT_EQ(l->GetFunctionCount(), 2u);
    EXPECT_EQ(d.Calls(), (std::vector<std::string>{"F0", "F7"}));
    // With two functions the look-up works; a number nobody has is not the last function.
    EXPECT_EQ(l->GetFunctionByNumber(7), l->GetFunctionByIndex(1));
    EXPECT_EQ(l->GetFunctionByNumber(9), nullptr);
}

TEST(CGen4KernelFunctionList, TheFirstFailureEndsCreation)
{
    // Here the three functions after main are live, so a function absent from the recorded calls
    // was left out because of the failure.
    SShaderWithFunctions s({0, 7, 9, 11}, {1, 2, 3});
    {
        // A decomposer failure is passed on and no later function is decomposed.
        CScriptedDecomposer d;
        // The last argument is the code the scripted decomposer returns for function 9. Function
        // 11 would be next and must not appear in the calls.
        d.For(9, {Op("A")}, 2);
        SList l(s.get(), d);
        EXPECT_EQ(l.result, 2u);
        EXPECT_EQ(l.list, nullptr);
        EXPECT_EQ(d.Calls(), (std::vector<std::string>{"F0", "F7", "F9"}));
    }
    {
        // So is a graph that cannot be built.
        CScriptedDecomposer d;
        // An else without an if before it. Decomposition of function 7 succeeds and its graph then
        // fails. That 9 is not decomposed any more shows that each function's graph is built
        // before the next function is decomposed.
        d.For(7, {Flow(GEN4_COMMONIL_OPCODE_ELSE)});
        SList l(s.get(), d);
        EXPECT_EQ(l.result, 2u);
        EXPECT_EQ(l.list, nullptr);
        EXPECT_EQ(d.Calls(), (std::vector<std::string>{"F0", "F7"}));
    }
    {
        CScriptedDecomposer d;
        // A different code than above, 8 instead of 2, to show that the decomposer's own value
        // comes back and not a fixed one.
        d.ForNull({}, 8);
        SList l(nullptr, d);
        EXPECT_EQ(l.result, 8u);
        EXPECT_EQ(l.list, nullptr);
    }
}

TEST(CGen4KernelFunctionList, EmissionWalkRecordsOneBoundaryPerBlock)
{
    SShaderWithFunctions s({0, 7, 9, 11}, {1, 3});
    CScriptedDecomposer d;
    // Main: SETIPSTACK and a call (5 instructions) and an if in the first block, the endif in
    // the second, an empty join block. 7: its return (3). 11: its return (3).
    d.For(0, {SetIPStack(20), Call(7, 70, 20, 1), FlowF(GEN4_COMMONIL_OPCODE_IF_F, 0, "x"),
              Flow(GEN4_COMMONIL_OPCODE_ENDIF)});
    d.For(7, {Label(70), Func(7), Ret(7, 20, 1)});
    d.For(11, {Label(110), Func(11), Ret(11, 20, 1)});
    SList l(s.get(), d);
    ASSERT_EQ(l.result, 1u);
    EXPECT_EQ(l->GetMainFunction()->GetControlFlowGraph()->GetNumBasicBlocks(), 3u);

    gfxtest::ContextFixture f;
    // Two instructions and a boundary from before: the walk drops the boundary first.
    f.Add(gfxtest::Mov());
    f.Add(gfxtest::Mov());
    ASSERT_EQ(f.CloseBlock(), 1u);
    // A boundary is the index of the last instruction in its block: closing after two instructions
    // records 1.
    ASSERT_EQ(f.Boundaries(), std::vector<unsigned int>{1});

    ASSERT_EQ(l->Convert(*f.library), 1u);
    // The two instructions from before stay, although their boundary is dropped: 2, then 7 for
    // main, 3 for function 7 and 3 for function 11.
    EXPECT_EQ(f.Count(), 15u);
    // Main's first block fills indices 2 to 7 and the endif is index 8. The empty join block adds
    // no entry. Function 7 takes 9 to 11 and function 11 takes 12 to 14.
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{7, 8, 11, 14}));
    // Label offsets are in bytes, at 16 per instruction. Function 7 starts at instruction 9, hence
    // 144.
    EXPECT_EQ(f.library->LabelOffset(70), 9u * 16);
    EXPECT_EQ(f.library->LabelOffset(110), 12u * 16);
    const std::vector<unsigned int> opcodes = {
        G4HDL::EU_OPCODE_MOV,   G4HDL::EU_OPCODE_MOV, G4HDL::EU_OPCODE_MOV,  G4HDL::EU_OPCODE_MOV,
        G4HDL::EU_OPCODE_ADD,   G4HDL::EU_OPCODE_ADD, G4HDL::EU_OPCODE_JMPI, G4HDL::EU_OPCODE_IF,
        G4HDL::EU_OPCODE_ENDIF, G4HDL::EU_OPCODE_ADD, G4HDL::EU_OPCODE_ADD,  G4HDL::EU_OPCODE_MOV,
        G4HDL::EU_OPCODE_ADD,   G4HDL::EU_OPCODE_ADD, G4HDL::EU_OPCODE_MOV};
    EXPECT_EQ(f.Opcodes(), opcodes);
}

TEST(CGen4KernelFunctionList, EmissionStopsAtTheFirstFailingInstruction)
{
    SShaderWithFunctions s({0, 7, 9, 11}, {1, 3});
    CScriptedDecomposer d;
    d.For(0, {SetIPStack(20), Func(0), FlowF(GEN4_COMMONIL_OPCODE_IF_F, 0, "x"),
              Flow(GEN4_COMMONIL_OPCODE_ENDIF)});
    // The second function's block fails at its second instruction.
    d.For(7, {Label(70), Op("cannot convert"), Ret(7, 20, 1)});
    d.For(11, {Label(110), Ret(11, 20, 1)});
    SList l(s.get(), d);
    ASSERT_EQ(l.result, 1u);
    gfxtest::ContextFixture f;
    // The code of the failing instruction's conversion comes back from the whole walk.
    EXPECT_EQ(l->Convert(*f.library), 2u);
    EXPECT_EQ(f.Count(), 3u) << "the main function's; nothing after the failure";
    // Main's two blocks closed at 1 and 2 before the failure. The block that failed gets no
    // boundary.
    EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{1, 2}));
    // The label stands before the failing instruction and was already placed, after three
    // instructions of 16 bytes.
    EXPECT_EQ(f.library->LabelOffset(70), 48u);
    // The value read for a label that was not placed, since the walk did not reach function 11.
    EXPECT_EQ(f.library->LabelOffset(110), 0xFFFFFFFFu);
}

TEST(CGen4KernelFunctionList, CompilerControls)
{
    // The comparisons below cover exactly 7 bytes; padding or a new field would make them miss
    // part of the structure or read the wrong bytes.
    static_assert(sizeof(SKernelCompilerControls) == 7, "seven bytes");
    const unsigned char vertex[] = {0xFF, 0xA1, 0x1C, 0, 0, 0, 0};
    const unsigned char pixel[] = {0xFF, 0xA9, 0x1A, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&g_cGen4InitKernelCompilerControls, vertex, 7), 0);
    EXPECT_EQ(std::memcmp(&g_cGen4InitPSKernelCompilerControls, pixel, 7), 0);
    EXPECT_EQ(g_cGen4InitKernelCompilerControls.GetIndirectCBOptimizationMode(), 0u);
    EXPECT_EQ(g_cGen4InitPSKernelCompilerControls.GetIndirectCBOptimizationMode(), 2u);
    EXPECT_EQ(g_cGen4InitPSKernelCompilerControls.Byte2 & SKernelCompilerControls::SCALAR_DETECTION,
              SKernelCompilerControls::SCALAR_DETECTION);
    EXPECT_EQ(g_cGen4InitKernelCompilerControls.Byte2 &
                  SKernelCompilerControls::LOAD_BUFFER_MERGING,
              SKernelCompilerControls::LOAD_BUFFER_MERGING);

    // The list keeps its own copy.
    SKernelCompilerControls controls = {0x01, 0x1C, 0x10, {0x78, 0x56, 0x34, 0x12}};
    // The four trailing bytes are read with the least significant first, so 0x78, 0x56, 0x34, 0x12
    // gives 0x12345678.
    EXPECT_EQ(controls.GetSimplifySelectNumber(), 0x12345678u);
    EXPECT_EQ(controls.GetIndirectCBOptimizationMode(), 7u);
    CScriptedDecomposer d;
    SList l(nullptr, d, controls);
    ASSERT_EQ(l.result, 1u);
    // Changes the caller's structure after creation. A list that merely referred to it would now
    // return 0 for Byte0.
    controls.Byte0 = 0;
    EXPECT_EQ(l->GetControls().Byte0, 0x01u);
    EXPECT_EQ(l->GetControls().GetSimplifySelectNumber(), 0x12345678u);
    EXPECT_EQ(l->GetPlatform().CoreFamily, 7u);
}

TEST(CGen4KernelFunctionList, DecomposerDefaults)
{
    // Uses the base class directly, with null for its pointer arguments, to pin down what a
    // derived decomposer inherits when it overrides nothing.
    CGen4ShaderDecomposer d(nullptr, kFamily7, 16, nullptr);
    EXPECT_EQ(d.GetExecutionSize(), 16u);
    EXPECT_FALSE(d.UsesIPBasedFlowControl());
    EXPECT_EQ(d.GetShaderResourceType(3), 0u);
    // Both base implementations report success without needing a function to work on, which lets
    // the list creation below succeed.
    EXPECT_EQ(d.DecomposeNull(nullptr), 1u);
    EXPECT_EQ(d.DecomposeFunction(nullptr, nullptr), 1u);
    EXPECT_EQ(d.Platform().CoreFamily, 7u);
    // The base appends nothing: a kernel function made with it has one empty block.
    SList l(nullptr, d);
    ASSERT_EQ(l.result, 1u);
    EXPECT_EQ(Graph(l->GetMainFunction()), "entry B0, exit B0\nB0 (fwd 1, bwd 1)\n");

    CGen4KernelFunction* function = nullptr;
    // A null decomposer is refused with 2 and not with the 8 that the allocation failure tests
    // expect, and the output pointer remains null.
    EXPECT_EQ(CGen4KernelFunction::Create(kFamily7, nullptr, nullptr, nullptr, function), 2u)
        << "no decomposer";
    EXPECT_EQ(function, nullptr);
}

TEST(CGen4KernelFunctionList, CreationUnderAllocationFailure)
{
    SShaderWithFunctions s({0, 7, 9, 11}, {1, 3});
    gfxtest::ForEachAllocationFailure(
        [&s](gfxtest::AllocFailurePoint& p)
        {
            // The decomposer and its scripts are set up before Arm, so that their own allocations
            // cannot take the injected failure.
            CScriptedDecomposer d;
            d.For(0, {Call(7, 70, 20, 1), FlowF(GEN4_COMMONIL_OPCODE_IF_F, 0, "x"), Op("A"),
                      Flow(GEN4_COMMONIL_OPCODE_ENDIF), Call(11, 110, 20, 1)});
            d.For(7, {Label(70), Func(7), Ret(7, 20, 1)});
            d.For(11, {Label(110), Func(11), Ret(11, 20, 1)});
            p.Arm();
            SList l(s.get(), d);
            // Disarmed before anything is checked, so the assertions and the clean-up run with
            // normal allocation. The return value tells whether the failure was actually injected
            // in this run.
            const bool fired = p.Disarm();
            if (l.result != 1)
            {
                // Creation may fail here for one reason only, the injected failure, and must then
                // report 8 and leave no list behind.
                EXPECT_TRUE(fired);
                EXPECT_EQ(l.result, 8u);
                EXPECT_EQ(l.list, nullptr);
                return;
            }
            // A run that reports success must have produced the complete list, whether or not a
            // failure was injected.
            EXPECT_EQ(l->GetFunctionCount(), 4u);
            // The call and the if form the first block, the next instruction and the endif the
            // second, and the final call sits in the join block.
            EXPECT_EQ(l->GetMainFunction()->GetControlFlowGraph()->GetNumBasicBlocks(), 3u);
        });
}

TEST(CGen4KernelFunctionList, ConversionUnderAllocationFailure)
{
    SShaderWithFunctions s({0, 7}, {1});
    CScriptedDecomposer d;
    d.For(0, {SetIPStack(20), Call(7, 70, 20, 1), FlowF(GEN4_COMMONIL_OPCODE_IF_F, 0, "x"),
              Flow(GEN4_COMMONIL_OPCODE_ENDIF)});
    d.For(7, {Label(70), Func(7), Ret(7, 20, 1)});
    // Built once, before any failure is armed, and converted again in every run. A failed
    // conversion must therefore leave the list fit for the next one.
    SList l(s.get(), d);
    ASSERT_EQ(l.result, 1u);
    gfxtest::ForEachAllocationFailure(
        [&l](gfxtest::AllocFailurePoint& p)
        {
            // A fresh context for each run, so instructions from a conversion that broke off do
            // not count in the next.
            gfxtest::ContextFixture f;
            p.Arm();
            const RETVAL result = l->Convert(*f.library);
            const bool fired = p.Disarm();
            if (result != 1)
            {
                EXPECT_TRUE(fired);
                EXPECT_EQ(result, 8u);
                return;
            }
            // Main gives 7 instructions and function 7 gives 3. Main's if closes its first block
            // at index 5, the endif is 6, and the return ends at 9.
            EXPECT_EQ(f.Count(), 10u);
            EXPECT_EQ(f.Boundaries(), (std::vector<unsigned int>{5, 6, 9}));
        });
}
