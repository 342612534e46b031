// LIRPassDriver.h: the mini driver of the LIR pass tests: a kernel function list decomposed
// from scripts, with its symbol table and SSA mapping table, and the first steps of the
// back-end driver on it: dominance, the dataflow step and SSA construction; the checks that a
// list is in SSA form; and the shorthands the pass tests write their kernels with.
//
//   // One main function (no shader), 4 payload registers (0-3), virtual registers 4-19.
//   lirtest::CPassDriver d({Op("A").Dst(R(10)).Src(R(0)), Out().Src(R(10))}, 4, 16);
//   ASSERT_EQ(d.ToSSA(), 1u);                 // dominance, dataflow over 4 + 16, SSA
//   EXPECT_EQ(lirtest::CheckSSAForm(d), "");  // every use has one dominating definition
//   EXPECT_EQ(lirtest::CheckSSAPaths(d), ""); // and reads what reaches it on every walk
//   ASSERT_EQ(d.Dataflow(), 1u);              // the dataflow step again, over the values
//   ... run a pass, compare DumpFunction(d, 0) with the expected text ...
//   ASSERT_EQ(d.Renumber(), 1u);              // live ranges, as the back end makes them
//   ASSERT_EQ(d.BuildCoalesce(), 1u);         // the interference graph of the first cycle
//   ASSERT_EQ(d.RenameWithLiveRanges(), 1u);  // operands and sets in live-range numbers
//
//   // Functions 0 (main), 7 and 9: main calls 7 twice, 7 calls 9 once.
//   lirtest::CPassDriver d({{0, {..., CallOf(7), ..., CallOf(7), ...}},
//                           {7, Called(7, {..., CallOf(9), ...})},
//                           {9, Called(9, {...})}},
//                          {{0, 1}, {0, 1}, {1, 2}}, 4, 16);
//
// The scripts are those of CScriptedDecomposer (by shader function number); the call list
// gives the shader's call graph, one {caller index, callee index} pair per call site, from
// which the functions' call-site counts and recursion flags come. The register count the
// steps use is the symbol table's: payload plus virtual registers before SSA construction,
// payload plus values after it, as the back-end driver passes them. Registers and flags share
// one numbering, so give flags numbers of virtual registers (the shorthand If() tests f0,
// which is payload register 0 as well). Every step returns the first failing result and can
// run under the allocation-failure fixture; the driver owns everything it made and releases
// it with itself.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/regalloc/CGen4LIRInterferenceGraph.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRShaderFunctions.h"
#include "support/lir/ScriptedDecomposer.h"

namespace lirtest
{
// Shorthands of the pass tests: an output instruction (never dead) reading its sources; a
// call of a function with the IP stack at payload register 2 (one register, the CALL's label
// the function number); and a called function's body between its label, start and return.
Ins Out();
Ins CallOf(unsigned int function);
std::vector<Ins> Called(unsigned int number, std::vector<Ins> body);

struct SFunctionScript
{
    unsigned int number;
    std::vector<Ins> lir;
};

// Which parts of the dataflow step run, in this order: kill sets, liveness (with
// per-channel liveness masks when channels is set), dead-instruction removal, init
// instructions (on the main graph, from the first virtual register), def/use sets.
struct SDataflowSteps
{
    bool kill = true;
    bool liveness = true;
    bool dead = true;
    bool inits = true;
    bool defUse = true;
    bool channels = false;
};

class CPassDriver
{
public:
    // A kernel without a shader: one main function decomposed from the script. The platform
    // is the list's and the decomposer's (the instructions are made for it).
    CPassDriver(std::vector<Ins> main, unsigned int payload, unsigned int virtuals,
                unsigned int executionSize = 8, PLATFORM platform = DefaultPlatform());
    // A shader's functions (functions[0] the main function) and its call sites; the shader is
    // a vertex shader, or a pixel shader with `pixel`.
    CPassDriver(std::vector<SFunctionScript> functions,
                std::vector<std::pair<unsigned int, unsigned int>> calls, unsigned int payload,
                unsigned int virtuals, unsigned int executionSize = 8, bool pixel = false,
                PLATFORM platform = DefaultPlatform());
    ~CPassDriver();
    CPassDriver(const CPassDriver&) = delete;
    CPassDriver& operator=(const CPassDriver&) = delete;

    // The result of creating the list (and everything else); the steps need 1.
    GHAL3D::RETVAL Created() const { return m_Created; }
    GHAL3D::CGen4KernelFunctionList* List() const { return m_pList; }
    GHAL3D::CGen4ShaderSymbolTable* Symbols() const { return m_pSymbols; }
    // The decomposer the functions were decomposed by (the passes that ask it about resources
    // are handed it).
    CScriptedDecomposer& Decomposer() { return m_Decomposer; }
    GHAL3D::CGen4SSAMappingTable* Table() const { return m_pTable; }
    // The function at the index (null for an empty entry).
    GHAL3D::CGen4KernelFunction* Function(unsigned int index) const;
    GHAL3D::CGen4LIRControlFlowGraph* Graph(unsigned int index) const;
    unsigned int ExecutionSize() const { return m_ExecutionSize; }
    unsigned int Payload() const { return m_pSymbols->GetNumPayloadGRFRegisters(); }
    // The register count of the steps: payload + virtual registers before ToSSA, payload +
    // values after it.
    unsigned int RegisterCount() const;
    bool InSSA() const { return m_InSSA; }

    // The raw registers of every instruction in a block just before SSA construction renamed
    // them (sources, then destinations), for CheckSSAPaths.
    struct SRegisters
    {
        std::vector<unsigned int> sources;
        std::vector<unsigned int> destinations;
    };
    const std::map<const GHAL3D::CGen4LIRInstruction*, SRegisters>& Before() const
    {
        return m_Before;
    }

    // What the decomposers do with every instruction they make: a predicated or partly
    // written destination gets its previous value as a predicate source
    // (AddUnwrittenDestinationsAsSources), so that the channels it leaves alone keep their
    // values through SSA construction. The scripts are used as they are written otherwise.
    void AddUnwrittenDestinationsAsSources();
    // Every graph's dominators, post-dominators and frontiers, from the last function to the
    // first.
    GHAL3D::RETVAL Dominance();
    // The dataflow step over RegisterCount().
    GHAL3D::RETVAL Dataflow(SDataflowSteps steps = SDataflowSteps());
    // Dominance, the whole dataflow step, the mapping table's mappings made, then
    // VirtualRegistersToValues; from then on the register count counts values.
    GHAL3D::RETVAL ToSSA();
    // What the back-end driver does before loop-invariant code motion: the instruction
    // numbering restarted and the definition mappings rebuilt with their places, so that every
    // instruction with a destination has an id from 1 on.
    GHAL3D::RETVAL NumberInstructions();

    // ----- the first colouring cycle's start, over the list as it stands (in SSA form, with
    // its dataflow sets over the values) -----

    typedef GHAL3D::CGen4KernelFunctionList::CLiveRangeSets CLiveRangeSets;
    // A fresh forest of count elements, element i carrying i (the one before it goes): 1, or
    // 8 without memory.
    GHAL3D::RETVAL MakeSets(unsigned int count);
    // A fresh forest of one element per value (element i carrying i), then Renumber.
    GHAL3D::RETVAL Renumber();
    // As a later colouring cycle starts: a fresh forest of RegisterCount() elements, element
    // i carrying i, and as many live ranges counted in the symbol table, so that the registers
    // (or values) of the list as it stands are the live ranges. 8 without memory.
    GHAL3D::RETVAL NumberRegistersAsLiveRanges();
    // The forest (null before Renumber) and its element count.
    CLiveRangeSets* Sets() const { return m_pSets; }
    unsigned int SetCount() const { return m_SetCount; }
    // The live range of a value (the number at its root); the value itself before Renumber.
    unsigned int LiveRange(unsigned int value) const;
    // A graph of the symbol table's live-range count, made afresh (the old one goes), then
    // BuildCoalesce with the forest. The graph's creation failure, else BuildCoalesce's.
    GHAL3D::RETVAL BuildCoalesce();
    GHAL3D::CGen4LIRInterferenceGraph* Interference() const { return m_pInterference; }
    // RenameWithLiveRanges over the live-range count with the forest; the payload list is
    // kept (Payloads()).
    GHAL3D::RETVAL RenameWithLiveRanges();
    std::vector<unsigned int> Payloads() const;

private:
    void Make(unsigned int payload, unsigned int virtuals, PLATFORM platform);

    std::map<const GHAL3D::CGen4LIRInstruction*, SRegisters> m_Before;

    GHAL3D::RETVAL m_Created = 0;
    unsigned int m_ExecutionSize;
    bool m_InSSA = false;
    std::unique_ptr<SShaderWithFunctions> m_pShader;
    CScriptedDecomposer m_Decomposer;
    GHAL3D::CGen4ShaderSymbolTable* m_pSymbols = nullptr;
    GHAL3D::CGen4SSAMappingTable* m_pTable = nullptr;
    GHAL3D::CGen4KernelFunctionList* m_pList = nullptr;
    CLiveRangeSets* m_pSets = nullptr;
    unsigned int m_SetCount = 0;
    GHAL3D::CGen4LIRInterferenceGraph* m_pInterference = nullptr;
    GHAL3D::CGen4KernelFunction::CPayloadList m_Payloads;
};

// The graph of the function at the index (DumpGraph), or "(none)".
std::string DumpFunction(const CPassDriver& driver, unsigned int index);
// Every function's graph, in index order.
std::string DumpFunctions(const CPassDriver& driver);

// Whether the driver's list is in SSA form; "" when it is, else one line per fault:
//   - every value is defined by one instruction of a reachable block, and none writes a
//     payload register;
//   - every use reads a payload register or a defined value whose definition dominates it:
//     earlier in its block or in a dominating block; a phi's source k at the end of the
//     phi's predecessor k; a called function's entry-phi sources anywhere; a value defined in
//     another function (a canonical exit name, defined in that function's exit block) where a
//     call of that function dominates the use;
//   - a join phi has one source per predecessor, an entry phi one per call site;
//   - the mapping table names each instruction as the definition of its destinations and a
//     user of its sources.
std::string CheckSSAForm(const CPassDriver& driver);

// Right after ToSSA: whether every use reads the value of the definition that reaches it.
// `paths` random walks (seeded) through each function follow successor edges for up to
// `steps` blocks, keeping for every virtual register the value its last definition on the walk
// gave it (a phi's from the source of the predecessor walked from; a called function's entry
// phis at its start; an init's only when the register has none yet, since an init emits no
// code; every register unknown again after a call): each instruction renamed must
// read, for each register it read before, that value (or the payload register itself). ""
// when every walk agrees, else one line per fault. Of the instructions SSA construction
// inserted, phis and exit copies (the register copied takes the copy's value) are followed,
// the definitions before calls are not.
std::string CheckSSAPaths(const CPassDriver& driver, unsigned int seed = 1, unsigned int paths = 20,
                          unsigned int steps = 64);
} // namespace lirtest
