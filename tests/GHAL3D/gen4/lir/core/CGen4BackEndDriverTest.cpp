// Tests of the back-end driver VirtualRegistersToRegisters: through a recorder in its entry
// points, which passes run and with which arguments (gating by the controls, the number of
// functions, loops, the indirect constant-buffer mode and a failing scalar detection), the
// register-count arithmetic of the colouring attempts (the worked example, a budget off the
// granule, an empty payload), spilling (flags spill even when spilling is refused, a refusal at
// the budget leaves the live ranges, a second cycle clears the coalescing switches and cleans
// up), the end-of-thread payloads that only family 9 hands colouring, the stops of the cycles, no
// dead-instruction removal inside the cycles of a pixel shader, allocation failures without leaks;
// and, on the pass programs at budgets from roomy to ones that spill, the same outputs before and
// after the driver with the allocation checker passing; and a program of data movements only,
// allocated with spills, converted to EU code and run on the EU interpreter, writing what it writes
// without them.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/ClipperTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4BackEndSteps.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "GHAL3D/gen4/lir/instructions/Gen4CPILOpcode.h"
#include "GHAL3D/shader/SShaderToken.h"
#include "support/AllocFailure.h"
#include "support/FakeGhalInterface.h"
#include "support/eu/EUInterpreter.h"
#include "support/lir/LIRAllocationChecker.h"
#include "support/lir/LIRAnsweringInstruction.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRMrfChecker.h"
#include "support/lir/LIRPassDriver.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRUniformPrograms.h"
#include "support/lir/StageOwnerDecomposer.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// A recorder in the driver's entry points: every call is noted as "Name(arguments)" and
// forwarded, unless it is the failing one; SpillCosts and SimplifySelect can be replaced by
// fakes that report a pressure and decide which attempts spill.
class CSpySteps : public CGen4BackEndSteps
{
public:
    std::vector<std::string> calls;
    std::string failName;      // the step to fail,
    unsigned int failCall = 1; // at its n-th call,
    RETVAL failResult = 2;     // with this result
    // Runs just before live-range construction (the allocation checker's moment) and just
    // before message-register allocation (the MRF checker's).
    std::function<void()> beforeRenumber;
    std::function<void()> beforeMrf;
    // A fake of the spill costs: the pressure it reports (the real step is not run).
    bool fakeCosts = false;
    unsigned int pressure = 0;
    // A fake of colouring: registerSpilled for a register count, flagSpilled, the colours used.
    std::function<bool(unsigned int)> fakeRegisterSpill;
    unsigned int fakeFlagSpills = 0; // the number of attempts that leave a flag over
    unsigned int fakeColorsUsed = 0;
    // Of every real colouring attempt: the end-of-thread payload list it was handed, and the
    // colour of each entry's node when it returned.
    std::vector<std::vector<unsigned int>> payloadLists;
    std::vector<std::vector<unsigned int>> payloadColors;

    unsigned int Count(const std::string& name) const
    {
        unsigned int n = 0;
        for (const std::string& call : calls)
        {
            n += call.compare(0, name.size() + 1, name + "(") == 0 ? 1 : 0;
        }
        return n;
    }
    // The arguments of every call of the step, in order.
    std::vector<std::string> Arguments(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls)
        {
            if (call.compare(0, name.size() + 1, name + "(") == 0)
            {
                out.push_back(call.substr(name.size() + 1, call.size() - name.size() - 2));
            }
        }
        return out;
    }
    // Whether a is called before b (both called).
    bool Before(const std::string& a, const std::string& b) const
    {
        int ia = -1, ib = -1;
        for (int i = 0; i < int(calls.size()); ++i)
        {
            if (ia < 0 && calls[i].compare(0, a.size() + 1, a + "(") == 0)
            {
                ia = i;
            }
            if (ib < 0 && calls[i].compare(0, b.size() + 1, b + "(") == 0)
            {
                ib = i;
            }
        }
        return ia >= 0 && ib >= 0 && ia < ib;
    }

    RETVAL ComputeDominance(CGen4LIRControlFlowGraph& g) override
    {
        return Note("ComputeDominance", "") ? CGen4BackEndSteps::ComputeDominance(g) : failResult;
    }
    RETVAL ComputeReverseDominance(CGen4LIRControlFlowGraph& g) override
    {
        return Note("ComputeReverseDominance", "") ? CGen4BackEndSteps::ComputeReverseDominance(g)
                                                   : failResult;
    }
    RETVAL ComputeDominanceFrontiers(CGen4LIRControlFlowGraph& g) override
    {
        return Note("ComputeDominanceFrontiers", "")
                   ? CGen4BackEndSteps::ComputeDominanceFrontiers(g)
                   : failResult;
    }
    RETVAL ComputeKillSets(CList& l, unsigned int n) override
    {
        return Note("ComputeKillSets", Args(n)) ? CGen4BackEndSteps::ComputeKillSets(l, n)
                                                : failResult;
    }
    RETVAL ComputeLivenessSets(CList& l, unsigned int n, bool channels) override
    {
        return Note("ComputeLivenessSets", Args(n, channels))
                   ? CGen4BackEndSteps::ComputeLivenessSets(l, n, channels)
                   : failResult;
    }
    RETVAL RemoveDeadInstructions(CList& l) override
    {
        return Note("RemoveDeadInstructions", "") ? CGen4BackEndSteps::RemoveDeadInstructions(l)
                                                  : failResult;
    }
    RETVAL InsertInitInstructions(CList& l, unsigned int r, unsigned int f) override
    {
        return Note("InsertInitInstructions", Args(r, f))
                   ? CGen4BackEndSteps::InsertInitInstructions(l, r, f)
                   : failResult;
    }
    RETVAL ComputeDefUseSets(CList& l, unsigned int n) override
    {
        return Note("ComputeDefUseSets", Args(n)) ? CGen4BackEndSteps::ComputeDefUseSets(l, n)
                                                  : failResult;
    }
    RETVAL CreateRegInstMapping(CGen4SSAMappingTable& t, unsigned int n) override
    {
        return Note("CreateRegInstMapping", Args(n)) ? CGen4BackEndSteps::CreateRegInstMapping(t, n)
                                                     : failResult;
    }
    RETVAL VirtualRegistersToValues(CList& l, unsigned int e, unsigned int n,
                                    CGen4ShaderSymbolTable* s, CGen4SSAMappingTable* t) override
    {
        return Note("VirtualRegistersToValues", Args(e, n))
                   ? CGen4BackEndSteps::VirtualRegistersToValues(l, e, n, s, t)
                   : failResult;
    }
    void RefreshSSAMappingTable(CList& l, CGen4SSAMappingTable* t) override
    {
        Note("RefreshSSAMappingTable", "");
        CGen4BackEndSteps::RefreshSSAMappingTable(l, t);
    }
    RETVAL ResetInstructionId(CList& l, CGen4SSAMappingTable* t) override
    {
        return Note("ResetInstructionId", "") ? CGen4BackEndSteps::ResetInstructionId(l, t)
                                              : failResult;
    }
    RETVAL RefreshSSARegDefMappingTable(CList& l, unsigned int n, CGen4SSAMappingTable* t) override
    {
        return Note("RefreshSSARegDefMappingTable", Args(n))
                   ? CGen4BackEndSteps::RefreshSSARegDefMappingTable(l, n, t)
                   : failResult;
    }
    RETVAL DetectScalars(CList& l, CGen4SSAMappingTable* t, CGen4ShaderSymbolTable* s) override
    {
        return Note("DetectScalars", "") ? CGen4BackEndSteps::DetectScalars(l, t, s) : failResult;
    }
    RETVAL DoSimdReduction(CList& l, CGen4SSAMappingTable* t) override
    {
        return Note("DoSimdReduction", "") ? CGen4BackEndSteps::DoSimdReduction(l, t) : failResult;
    }
    RETVAL OptimizeIndirectConstantBufferLoads(CList& l, CGen4ShaderSymbolTable* s,
                                               CGen4SSAMappingTable* t, unsigned int m) override
    {
        return Note("OptimizeIndirectConstantBufferLoads", Args(m))
                   ? CGen4BackEndSteps::OptimizeIndirectConstantBufferLoads(l, s, t, m)
                   : failResult;
    }
    RETVAL MergeRegisterCopies(CList& l, unsigned int n, unsigned int e) override
    {
        return Note("MergeRegisterCopies", Args(n, e))
                   ? CGen4BackEndSteps::MergeRegisterCopies(l, n, e)
                   : failResult;
    }
    RETVAL SSACopyPropagation(CList& l) override
    {
        return Note("SSACopyPropagation", "") ? CGen4BackEndSteps::SSACopyPropagation(l)
                                              : failResult;
    }
    RETVAL PatternMatchReplace(CList& l, CGen4SSAMappingTable* t) override
    {
        return Note("PatternMatchReplace", "") ? CGen4BackEndSteps::PatternMatchReplace(l, t)
                                               : failResult;
    }
    RETVAL OptimizeConstantBufferLoads(CList& l, unsigned int n, unsigned int e,
                                       CGen4ShaderSymbolTable* s,
                                       const G4HDL::S3DKernelHardwareCapabilities& c, bool a,
                                       bool b) override
    {
        return Note("OptimizeConstantBufferLoads", Args(n, e, a, b))
                   ? CGen4BackEndSteps::OptimizeConstantBufferLoads(l, n, e, s, c, a, b)
                   : failResult;
    }
    RETVAL OptimizeReplicateInstructions(CList& l, unsigned int n) override
    {
        return Note("OptimizeReplicateInstructions", Args(n))
                   ? CGen4BackEndSteps::OptimizeReplicateInstructions(l, n)
                   : failResult;
    }
    RETVAL ConstantFolding(CList& l, CGen4SSAMappingTable* t) override
    {
        return Note("ConstantFolding", "") ? CGen4BackEndSteps::ConstantFolding(l, t) : failResult;
    }
    RETVAL ValueNumbering(CList& l, unsigned int e, bool& changed) override
    {
        return Note("ValueNumbering", Args(e)) ? CGen4BackEndSteps::ValueNumbering(l, e, changed)
                                               : failResult;
    }
    RETVAL OptimizeFmov(CList& l, unsigned int n) override
    {
        return Note("OptimizeFmov", Args(n)) ? CGen4BackEndSteps::OptimizeFmov(l, n) : failResult;
    }
    RETVAL MergeLoadBufferInstruction(CList& l, CGen4ShaderDecomposer* d,
                                      CGen4ShaderSymbolTable* s) override
    {
        return Note("MergeLoadBufferInstruction", "")
                   ? CGen4BackEndSteps::MergeLoadBufferInstruction(l, d, s)
                   : failResult;
    }
    RETVAL ReorderInstructions(CList& l, unsigned int n, unsigned int e, unsigned int b,
                               CGen4ShaderSymbolTable* s) override
    {
        return Note("ReorderInstructions", Args(n, e, b))
                   ? CGen4BackEndSteps::ReorderInstructions(l, n, e, b, s)
                   : failResult;
    }
    RETVAL LoopInvariantCodeMotion(CList& l, CGen4ShaderSymbolTable* s, CGen4SSAMappingTable* t,
                                   unsigned int g, unsigned int b) override
    {
        return Note("LoopInvariantCodeMotion", Args(g, b))
                   ? CGen4BackEndSteps::LoopInvariantCodeMotion(l, s, t, g, b)
                   : failResult;
    }
    RETVAL AllocateMrfRegisters(CList& l, bool w, bool a, bool s, CGen4EURegisterAllocator* r,
                                unsigned int n, unsigned int e,
                                const G4HDL::S3DKernelHardwareCapabilities& c) override
    {
        if (beforeMrf)
        {
            beforeMrf();
        }
        return Note("AllocateMrfRegisters", Args(w, a, s, n, e))
                   ? CGen4BackEndSteps::AllocateMrfRegisters(l, w, a, s, r, n, e, c)
                   : failResult;
    }
    RETVAL Renumber(CList& l, CGen4ShaderSymbolTable* s, CLiveRangeSets* sets) override
    {
        if (beforeRenumber)
        {
            beforeRenumber();
        }
        return Note("Renumber", "") ? CGen4BackEndSteps::Renumber(l, s, sets) : failResult;
    }
    RETVAL BuildCoalesce(CList& l, CGen4ShaderSymbolTable* s, CLiveRangeSets* sets,
                         CGen4LIRInterferenceGraph* g) override
    {
        const SKernelCompilerControls& c = l.GetControls();
        return Note("BuildCoalesce", Args(c.Byte0 & 0x80u, c.Byte1 & 0x03u))
                   ? CGen4BackEndSteps::BuildCoalesce(l, s, sets, g)
                   : failResult;
    }
    RETVAL RenameWithLiveRanges(CList& l, unsigned int n, CLiveRangeSets* sets,
                                CPayloadList& p) override
    {
        return Note("RenameWithLiveRanges", Args(n))
                   ? CGen4BackEndSteps::RenameWithLiveRanges(l, n, sets, p)
                   : failResult;
    }
    RETVAL SpillCosts(CList& l, CCostArray& c, CInfiniteCostArray& i, unsigned int* p) override
    {
        if (!Note("SpillCosts", Args(c.GetSize())))
        {
            return failResult;
        }
        if (fakeCosts)
        {
            *p = pressure;
            return 1;
        }
        return CGen4BackEndSteps::SpillCosts(l, c, i, p);
    }
    RETVAL SimplifySelect(CList& l, CGen4ShaderSymbolTable* s, unsigned int r, unsigned int f,
                          const CCostArray& c, const CInfiniteCostArray& i, const CPayloadList& p,
                          CColorArray& colors, CSpilledSet& spilled, bool& rs, bool& fs,
                          CGen4LIRInterferenceGraph* g, unsigned int* used, bool rotating,
                          unsigned int reserve) override
    {
        if (!Note("SimplifySelect", Args(r, f, p.GetSize(), rotating, reserve)))
        {
            return failResult;
        }
        if (fakeRegisterSpill)
        {
            // Every live range its own number as colour, so that renaming succeeds.
            for (unsigned int k = 0; k < colors.GetSize(); ++k)
            {
                colors.SetElement(k, k);
            }
            rs = fakeRegisterSpill(r);
            fs = fakeFlagSpills != 0;
            fakeFlagSpills -= fs ? 1 : 0;
            *used = fakeColorsUsed > *used ? fakeColorsUsed : *used;
            return 1;
        }
        const RETVAL result = CGen4BackEndSteps::SimplifySelect(
            l, s, r, f, c, i, p, colors, spilled, rs, fs, g, used, rotating, reserve);
        payloadLists.emplace_back();
        payloadColors.emplace_back();
        for (unsigned int k = 0; k < p.GetSize(); ++k)
        {
            payloadLists.back().push_back(p.GetElement(k));
            const unsigned int e = p.GetElement(k);
            payloadColors.back().push_back(e < colors.GetSize() ? colors.GetElement(e) : ~0u);
        }
        return result;
    }
    RETVAL SpillCode(CList& l, CGen4ShaderDecomposer* d, CGen4ShaderSymbolTable* s,
                     CGen4LIRInterferenceGraph* g, const CSpilledSet& spilled) override
    {
        return Note("SpillCode", Args(spilled.GetCount()))
                   ? CGen4BackEndSteps::SpillCode(l, d, s, g, spilled)
                   : failResult;
    }
    RETVAL RenameWithRegisters(CList& l, CColorArray& colors) override
    {
        return Note("RenameWithRegisters", "") ? CGen4BackEndSteps::RenameWithRegisters(l, colors)
                                               : failResult;
    }
    RETVAL SpillCodeCleanup(CList& l, CGen4ShaderDecomposer* d, unsigned int f,
                            unsigned int r) override
    {
        return Note("SpillCodeCleanup", Args(f, r))
                   ? CGen4BackEndSteps::SpillCodeCleanup(l, d, f, r)
                   : failResult;
    }

private:
    static std::string Args() { return ""; }
    template <class T> static std::string Args(T a) { return std::to_string(a); }
    template <class T, class... R> static std::string Args(T a, R... rest)
    {
        return std::to_string(a) + ", " + Args(rest...);
    }
    // Records the call; false when it is the one to fail.
    bool Note(const std::string& name, const std::string& arguments)
    {
        calls.push_back(name + "(" + arguments + ")");
        return !(name == failName && Count(name) == failCall);
    }
};

struct SResult
{
    RETVAL result = 0;
    bool spilled = true;
    unsigned int registersUsed = 0xDEAD;
    unsigned int flagRegistersUsed = 0xDEAD;
};

// The driver over the pass driver's list, with 16 message registers and the spill hooks.
SResult RunDriver(CPassDriver& d, CGen4ShaderDecomposer* decomposer, unsigned int budget,
                  unsigned int granule, bool spillAllowed, CGen4BackEndSteps* steps)
{
    SResult out;
    CGen4EURegisterAllocator* allocator = nullptr;
    if (CGen4EURegisterAllocator::Create(128, 16, allocator) != 1)
    {
        out.result = 8;
        return out;
    }
    G4HDL::S3DKernelHardwareCapabilities caps{};
    caps.Word[4] = 16;
    d.List()->SetBackEndSteps(steps);
    out.result = d.List()->VirtualRegistersToRegisters(
        allocator, spillAllowed, decomposer, d.Symbols(), caps, budget, granule, 2, out.spilled,
        out.registersUsed, out.flagRegistersUsed);
    d.List()->SetBackEndSteps(nullptr);
    CGen4EURegisterAllocator::Delete(allocator);
    return out;
}

// Whether the main function holds a flag-to-register move of the spill code.
bool FlagsMoved(const CPassDriver& d)
{
    return DumpFunction(d, 0).find("FLAGTOREG") != std::string::npos;
}

// A straight-line main function: two payload registers, three values.
std::vector<Ins> Straight()
{
    return {CP(GEN4_CPIL_OPCODE_ADD).Dst(R(4)).Src(R(0)).Src(R(1)),
            CP(GEN4_CPIL_OPCODE_ADD).Dst(R(5)).Src(R(4)).Src(R(1)), Out().Src(R(5)).Src(R(4))};
}

// One value over a payload of p registers (a constant without a payload).
std::vector<Ins> OneValue(unsigned int p)
{
    if (p == 0)
    {
        return {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(0)).Imm(0x3F800000u), Out().Src(R(0))};
    }
    return {CP(GEN4_CPIL_OPCODE_ADD).Dst(R(p)).Src(R(0)).Src(R(0)), Out().Src(R(p))};
}

// Three flags live at once (flag 10 is read again after 11 and 12 are made), for two flag
// colours: a flag must spill at any register budget.
std::vector<Ins> ThreeFlags()
{
    const unsigned int NE = SHADER_COMPARISON_NE;
    return {
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(10)).Src(R(2)).Imm(1u),
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(11)).Src(R(2)).Imm(2u),
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, NE).FlagDst(F(12)).Src(R(3)).Imm(3u),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(13)).Imm(0u),
        CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(11)).Dst(R(13)).Imm(2u),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(14)).Imm(0u),
        CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(12)).Dst(R(14)).Imm(3u),
        CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(15)).Imm(0u),
        CP(GEN4_CPIL_OPCODE_MOV_I).FlagSrc(F(10)).Dst(R(15)).Imm(1u),
        Out().Src(R(13)).Src(R(14)).Src(R(15)),
    };
}

// A counted loop that every channel leaves at once, carrying six sums around it.
std::vector<Ins> LoopOfSums()
{
    std::vector<Ins> lir = {CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(10)).Imm(0u)};
    for (unsigned int i = 0; i < 6; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_MOV_I).Dst(R(11 + i)).Imm(i));
    }
    lir.push_back(Loop());
    lir.push_back(Label(1));
    for (unsigned int i = 0; i < 6; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD).Dst(R(11 + i)).Src(R(11 + i)).Src(R(2 + i % 2)));
    }
    lir.push_back(CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(10)).Src(R(10)).Imm(1u));
    lir.push_back(
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_GE).FlagDst(F(17)).Src(R(10)).Imm(3u));
    lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_BREAK_F, 17, "xyzw", 8, 2));
    lir.push_back(EndLoop(1));
    lir.push_back(Label(2));
    lir.push_back(Out().Src(R(11)).Src(R(12)).Src(R(13)));
    lir.push_back(Out().Src(R(14)).Src(R(15)).Src(R(16)));
    return lir;
}

// Four channels (half registers): six values made before an if/else on a flag of lanes 1
// and 3, each changed in both branches while all are live, and read after the join.
std::vector<Ins> IfElseFourChannels()
{
    const unsigned int e = 4;
    std::vector<Ins> lir;
    for (unsigned int i = 0; i < 6; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_MOV_I, e).Dst(R(10 + i)).Imm(i));
    }
    lir.push_back(
        CPCmp(GEN4_CPIL_OPCODE_ICMP_I, SHADER_COMPARISON_NE, e).FlagDst(F(20)).Src(R(2)).Imm(0u));
    lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_IF_F, 20, "xyzw", e));
    for (unsigned int i = 0; i < 6; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD, e).Dst(R(10 + i)).Src(R(10 + i)).Src(R(2 + i % 2)));
    }
    lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ELSE, e));
    for (unsigned int i = 0; i < 6; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD_I, e).Dst(R(10 + i)).Src(R(10 + i)).Imm(100 + i));
    }
    lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ENDIF, e));
    lir.push_back(OutAt(e).Src(R(10)).Src(R(11)).Src(R(12)));
    lir.push_back(OutAt(e).Src(R(13)).Src(R(14)).Src(R(15)));
    return lir;
}

// Data movements only: n constant loads of distinct offsets (value i, register 1 + i, the two
// constants at byte 32 i of buffer 0), then a block scratch write of every value at scratch
// register kProgramScratch + i, so that all n values are live at once.
constexpr unsigned int kProgramScratch = 64;
std::vector<Ins> ConstantsToScratch(unsigned int n)
{
    std::vector<Ins> lir;
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(BlockLoad(1 + i, 0, 2 * i));
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I, 8)
                          .Src(R(0))
                          .Src(R(1 + i))
                          .Imm(kProgramScratch + i));
    }
    return lir;
}

// The same loads, then an if/else on a flag of one more loaded row (not zero in lanes 2 and 3
// only) that adds 1000 + i to value i in the channels that take the if and 2000 + i in the
// others, and the block scratch writes after the join: every value is defined in both
// branches while all are live.
std::vector<Ins> BranchesToScratch(unsigned int n)
{
    std::vector<Ins> lir;
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(BlockLoad(1 + i, 0, 2 * i));
    }
    lir.push_back(BlockLoad(1 + n, 0, 2 * n));
    lir.push_back(
        Ins(GEN4_LIR_INSTRUCTION_TYPE_COMMON_DATA_MOVEMENT, GEN4_COMMONIL_OPCODE_REGTOFLAG, 8)
            .FlagDst(F(2 + n))
            .Src(R(1 + n)));
    lir.push_back(FlowF(GEN4_COMMONIL_OPCODE_IF_F, 2 + n, "xyzw", 8));
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(1 + i)).Src(R(1 + i)).Imm(1000 + i));
    }
    lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ELSE, 8));
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD_I).Dst(R(1 + i)).Src(R(1 + i)).Imm(2000 + i));
    }
    lir.push_back(Flow(GEN4_COMMONIL_OPCODE_ENDIF, 8));
    for (unsigned int i = 0; i < n; ++i)
    {
        lir.push_back(DM(GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I, 8)
                          .Src(R(0))
                          .Src(R(1 + i))
                          .Imm(kProgramScratch + i));
    }
    return lir;
}

// The allocated list converted with the list's Convert into a vertex code-generator context of
// family 7 (binding-table base 5, no shader: constant buffer 0 is entry 5) and run on the EU
// interpreter with `constants` behind entry 5 and a zeroed scratch array (r0, the header, is
// zero). The scratch array after the run; `writes` counts the scratch writes sent.
std::vector<uint8_t> RunOnTheEU(const CPassDriver& d, const std::vector<uint8_t>& constants,
                                unsigned int& writes)
{
    gfxtest::FakeGhalInterface wa;
    CGen4VertexShaderCodeGeneratorContext* context = nullptr;
    EXPECT_EQ(CGen4VertexShaderCodeGeneratorContext::Create(
                  wa.GlobalData(), gfxtest::KernelFamily(7), gfxtest::KernelCapsOf(7), nullptr, 5,
                  context),
              1u);
    if (context == nullptr)
    {
        return {};
    }
    EXPECT_EQ(context->GetConstantBufferBindingTableIndex(0), 5u);
    gfxtest::CKernelStream* stream = new gfxtest::CKernelStream();
    stream->Acquire();
    context->SetStream(stream, GEN4_ISA_SCHEDULER_MODE_VERTEX);
    context->SetCompiledExecutionSize(8);
    context->ResetBBBoundaries();
    EXPECT_EQ(d.List()->Convert(*context), 1u);
    gfxtest::CEUInterpreter eu(7);
    EXPECT_TRUE(eu.SetConstantSurface(5, constants));
    eu.SetScratchSize(4096);
    EXPECT_TRUE(eu.Load(gfxtest::Instructions(*stream))) << eu.Error();
    EXPECT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_KERNEL) << eu.Error();
    writes = 0;
    for (const gfxtest::SEUMessage& m : eu.Messages())
    {
        writes += m.Kind == gfxtest::EU_MESSAGE_DATA_PORT_WRITE && m.BindingTableIndex == 0xFF;
    }
    stream->Release();
    CGen4VertexShaderCodeGeneratorContext::Delete(context);
    return eu.Scratch();
}

const SPassProgram& ProgramNamed(const std::vector<SPassProgram>& programs, const char* name)
{
    for (const SPassProgram& p : programs)
    {
        if (std::string(p.name) == name)
        {
            return p;
        }
    }
    ADD_FAILURE() << "no program " << name;
    return programs.front();
}
} // namespace

// ----- the passes and their gating -----

TEST(CGen4BackEndDriverTest, RunsThePassesInOrderWithTheirArguments)
{
    CPassDriver d(Straight(), 2, 8);
    SSpillHooks hooks;
    CSpySteps spy;
    const SResult r = RunDriver(d, &hooks.owner, 128, 16, true, &spy);
    ASSERT_EQ(r.result, 1u);
    EXPECT_FALSE(r.spilled);
    // P + V = 2 + 8 before SSA construction; P + S = 2 + 2 after it.
    EXPECT_EQ(spy.Arguments("ComputeKillSets").front(), "10");
    EXPECT_EQ(spy.Arguments("VirtualRegistersToValues"), std::vector<std::string>{"8, 10"});
    // One function: no register sizes; no scalar detection with the vertex defaults.
    EXPECT_EQ(spy.Count("MergeRegisterCopies"), 0u);
    EXPECT_EQ(spy.Count("DetectScalars"), 0u);
    EXPECT_EQ(spy.Count("DoSimdReduction"), 0u);
    // The vertex defaults FF A1 1C: both constant-buffer optimisations (each with replicate
    // folding), constant folding, value numbering, fmov, load-buffer merging, reordering,
    // pattern replacement; no code motion.
    EXPECT_EQ(spy.Arguments("OptimizeConstantBufferLoads"),
              (std::vector<std::string>{"4, 8, 1, 0", "4, 8, 0, 1"}));
    EXPECT_EQ(spy.Count("OptimizeReplicateInstructions"), 2u);
    EXPECT_EQ(spy.Count("ConstantFolding"), 1u);
    EXPECT_EQ(spy.Count("ValueNumbering"), 1u);
    EXPECT_EQ(spy.Count("OptimizeFmov"), 1u);
    EXPECT_EQ(spy.Count("MergeLoadBufferInstruction"), 1u);
    EXPECT_EQ(spy.Count("PatternMatchReplace"), 1u);
    EXPECT_EQ(spy.Arguments("ReorderInstructions"), std::vector<std::string>{"4, 8, 128"});
    EXPECT_EQ(spy.Count("ResetInstructionId"), 0u);
    EXPECT_EQ(spy.Count("LoopInvariantCodeMotion"), 0u);
    // MRF allocation with write-through, spilling allowed, not spilled, over P + S.
    EXPECT_EQ(spy.Arguments("AllocateMrfRegisters"), std::vector<std::string>{"1, 1, 0, 4, 8"});
    EXPECT_TRUE(spy.Before("ComputeDominanceFrontiers", "ComputeKillSets"));
    EXPECT_TRUE(spy.Before("VirtualRegistersToValues", "SSACopyPropagation"));
    EXPECT_TRUE(spy.Before("SSACopyPropagation", "PatternMatchReplace"));
    EXPECT_TRUE(spy.Before("ConstantFolding", "ValueNumbering"));
    EXPECT_TRUE(spy.Before("ValueNumbering", "OptimizeFmov"));
    EXPECT_TRUE(spy.Before("ReorderInstructions", "AllocateMrfRegisters"));
    EXPECT_TRUE(spy.Before("AllocateMrfRegisters", "Renumber"));
    EXPECT_TRUE(spy.Before("Renumber", "BuildCoalesce"));
    EXPECT_TRUE(spy.Before("SimplifySelect", "RenameWithRegisters"));
    // Liveness without channels up to value numbering, with them from the fmov step on.
    const std::vector<std::string> liveness = spy.Arguments("ComputeLivenessSets");
    EXPECT_EQ(liveness.front(), "10, 0");
    EXPECT_EQ(liveness.back().substr(liveness.back().size() - 1), "1");
    // One cycle, coalescing on; colouring from the granule.
    EXPECT_EQ(spy.Arguments("BuildCoalesce"), std::vector<std::string>{"128, 1"});
    EXPECT_EQ(spy.Arguments("SimplifySelect"), std::vector<std::string>{"16, 2, 0, 1, 0"});
    EXPECT_EQ(spy.Count("SpillCode"), 0u);
    EXPECT_EQ(spy.Count("SpillCodeCleanup"), 0u);
    EXPECT_EQ(r.registersUsed, 16u);
    EXPECT_EQ(r.flagRegistersUsed, 2u);
}

TEST(CGen4BackEndDriverTest, GatesThePassesByFunctionsLoopsAndSwitches)
{
    const std::vector<SPassProgram> programs = PassPrograms();
    {
        SCOPED_TRACE("two functions, SIMD reduction on");
        std::unique_ptr<CPassDriver> d =
            MakeDriver(ProgramNamed(programs, "two functions with a call"));
        d->List()->GetControls().Byte2 |= SKernelCompilerControls::SCALAR_DETECTION;
        SSpillHooks hooks;
        CSpySteps spy;
        ASSERT_EQ(RunDriver(*d, &hooks.owner, 128, 16, true, &spy).result, 1u);
        EXPECT_EQ(spy.Count("DetectScalars"), 1u);
        EXPECT_EQ(spy.Count("DoSimdReduction"), 0u);
        EXPECT_EQ(spy.Count("MergeRegisterCopies"), 1u);
    }
    {
        SCOPED_TRACE("one function, SIMD reduction on, loop-invariant motion on without a loop");
        CPassDriver d(Straight(), 2, 8);
        d.List()->GetControls().Byte2 |= SKernelCompilerControls::SCALAR_DETECTION |
                                         SKernelCompilerControls::LOOP_INVARIANT_CODE_MOTION;
        SSpillHooks hooks;
        CSpySteps spy;
        ASSERT_EQ(RunDriver(d, &hooks.owner, 128, 16, true, &spy).result, 1u);
        EXPECT_EQ(spy.Count("DetectScalars"), 1u);
        EXPECT_EQ(spy.Count("DoSimdReduction"), 1u);
        EXPECT_EQ(spy.Count("MergeRegisterCopies"), 0u);
        EXPECT_EQ(spy.Count("ResetInstructionId"), 0u);
        EXPECT_EQ(spy.Count("LoopInvariantCodeMotion"), 0u);
    }
    {
        SCOPED_TRACE("a loop, loop-invariant motion on");
        std::unique_ptr<CPassDriver> d =
            MakeDriver(ProgramNamed(programs, "loop with break and continue"));
        d->List()->GetControls().Byte2 |= SKernelCompilerControls::LOOP_INVARIANT_CODE_MOTION;
        SSpillHooks hooks;
        CSpySteps spy;
        ASSERT_EQ(RunDriver(*d, &hooks.owner, 128, 16, true, &spy).result, 1u);
        EXPECT_EQ(spy.Count("ResetInstructionId"), 1u);
        EXPECT_EQ(spy.Arguments("LoopInvariantCodeMotion"), std::vector<std::string>{"16, 128"});
        EXPECT_TRUE(spy.Before("ReorderInstructions", "LoopInvariantCodeMotion"));
    }
    {
        SCOPED_TRACE("a failing scalar detection turns the mode and SIMD reduction off");
        CPassDriver d(Straight(), 2, 8);
        d.List()->GetControls().Byte1 = uint8_t(
            (d.List()->GetControls().Byte1 & ~SKernelCompilerControls::INDIRECT_CB_MODE_MASK) |
            (2u << SKernelCompilerControls::INDIRECT_CB_MODE_SHIFT));
        d.List()->GetControls().Byte2 |= SKernelCompilerControls::SCALAR_DETECTION;
        SSpillHooks hooks;
        CSpySteps spy;
        spy.failName = "DetectScalars";
        ASSERT_EQ(RunDriver(d, &hooks.owner, 128, 16, true, &spy).result, 1u);
        EXPECT_EQ(spy.Count("DoSimdReduction"), 0u);
        EXPECT_EQ(spy.Count("OptimizeIndirectConstantBufferLoads"), 0u);
    }
    for (unsigned int mode : {6u, 7u})
    {
        SCOPED_TRACE("indirect constant-buffer mode " + std::to_string(mode));
        CPassDriver d(Straight(), 2, 8);
        d.List()->GetControls().Byte1 = uint8_t(
            (d.List()->GetControls().Byte1 & ~SKernelCompilerControls::INDIRECT_CB_MODE_MASK) |
            (mode << SKernelCompilerControls::INDIRECT_CB_MODE_SHIFT));
        SSpillHooks hooks;
        CSpySteps spy;
        EXPECT_EQ(RunDriver(d, &hooks.owner, 128, 16, true, &spy).result, 2u);
        EXPECT_EQ(spy.Count("DetectScalars"), 1u);
        EXPECT_EQ(spy.Count("OptimizeIndirectConstantBufferLoads"), 0u);
        EXPECT_EQ(spy.Count("SSACopyPropagation"), 0u);
    }
}

TEST(CGen4BackEndDriverTest, AFailingStepEndsTheCompileWithItsResult)
{
    for (const char* step : {"ComputeDominance", "VirtualRegistersToValues", "SSACopyPropagation",
                             "AllocateMrfRegisters", "Renumber", "BuildCoalesce", "SpillCosts",
                             "SimplifySelect", "RenameWithRegisters"})
    {
        SCOPED_TRACE(step);
        CPassDriver d(Straight(), 2, 8);
        SSpillHooks hooks;
        CSpySteps spy;
        spy.failName = step;
        spy.failResult = 10;
        EXPECT_EQ(RunDriver(d, &hooks.owner, 128, 16, true, &spy).result, 10u);
        const std::string failed = std::string(step) + "(";
        ASSERT_FALSE(spy.calls.empty());
        EXPECT_EQ(spy.calls.back().compare(0, failed.size(), failed), 0) << spy.calls.back();
    }
}

// ----- the register count of the attempts -----

TEST(CGen4BackEndDriverTest, AttemptsGrowByTheGranuleUpToTheBudget)
{
    struct SCase
    {
        const char* name;
        unsigned int payload, pressure, granule, budget;
        unsigned int succeedsAt; // 0: never
        unsigned int colorsUsed;
        std::vector<std::string> attempts;
        unsigned int registersUsed;
        bool spilled;
    };
    const SCase cases[] = {
        // The worked example: P 10, pressure 37, granule 16, budget 128; spilling refused.
        {"failing at the budget",
         10,
         37,
         16,
         128,
         0,
         0,
         {"48", "64", "80", "96", "112", "128"},
         128,
         true},
        {"a success with 41 colours", 10, 37, 16, 128, 64, 41, {"48", "64"}, 48, false},
        {"a budget off the granule",
         10,
         37,
         16,
         100,
         0,
         0,
         {"48", "64", "80", "96", "100"},
         100,
         true},
        {"the payload above the pressure", 20, 3, 8, 128, 24, 21, {"24"}, 24, false},
        {"the granule above both", 0, 0, 16, 128, 16, 0, {"16"}, 16, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPassDriver d(OneValue(c.payload), c.payload, 8);
        ASSERT_EQ(d.Created(), 1u);
        SSpillHooks hooks;
        CSpySteps spy;
        spy.fakeCosts = true;
        spy.pressure = c.pressure;
        spy.fakeColorsUsed = c.colorsUsed;
        spy.fakeRegisterSpill = [&c](unsigned int R)
        { return c.succeedsAt == 0 || R < c.succeedsAt; };
        const SResult r = RunDriver(d, &hooks.owner, c.budget, c.granule, false, &spy);
        EXPECT_EQ(r.result, 1u);
        std::vector<std::string> attempts;
        for (const std::string& a : spy.Arguments("SimplifySelect"))
        {
            attempts.push_back(a.substr(0, a.find(',')));
        }
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(r.registersUsed, c.registersUsed);
        EXPECT_EQ(r.spilled, c.spilled);
        EXPECT_EQ(r.flagRegistersUsed, 2u) << "set even when colouring fails";
        // Refused at the budget: success, the live ranges left unrenamed, no spill code.
        EXPECT_EQ(spy.Count("RenameWithRegisters"), c.spilled ? 0u : 1u);
        EXPECT_EQ(spy.Count("SpillCode"), 0u);
    }
}

TEST(CGen4BackEndDriverTest, OnlyFamilyNineHandsColouringTheEndOfThreadPayloads)
{
    // Two values over a payload of two, the last one sent by an end-of-thread send, the same
    // program on families 7 and 9 (test instructions, which every family makes). Only family
    // 9 keeps the list renaming made: one entry, the send's first payload unit, whose node
    // colouring pins to the top colour.
    const std::vector<Ins> lir = {
        Ins(1, 8).Dst(R(4)).Src(R(0)).Src(R(1)), Ins(1, 8).Dst(R(5)).Src(R(4)).Src(R(1)),
        Out().Src(R(4)),
        Ins(1, 8).Src(R(5)).MrfDst(3).Answers(CAnsweringInstruction::OUTPUT |
                                              CAnsweringInstruction::END_OF_THREAD)};
    for (const unsigned int family : {7u, 9u})
    {
        SCOPED_TRACE("family " + std::to_string(family));
        CPassDriver d(lir, 2, 8, 8, PLATFORM{10, family, family});
        ASSERT_EQ(d.Created(), 1u);
        // Test instructions have no value-numbering key.
        d.List()->GetControls().Byte0 &= uint8_t(~SKernelCompilerControls::VALUE_NUMBERING);
        SSpillHooks hooks;
        CSpySteps spy;
        std::vector<unsigned int> units;
        CGen4LIRInstruction* send = nullptr;
        spy.beforeRenumber = [&]
        {
            for (unsigned int b = 0; b < d.Graph(0)->GetNumBasicBlocks(); ++b)
            {
                CGen4LIRBasicBlock::CInstructionList& list =
                    d.Graph(0)->GetBasicBlock(b)->GetInstructionList();
                for (auto it = list.Begin(); it != list.End(); ++it)
                {
                    if (*it != nullptr && (*it)->IsEndOfThreadInstruction())
                    {
                        units.push_back((*it)->GetSendPayloadFirstRegIndex());
                        send = *it;
                    }
                }
            }
        };
        const SResult r = RunDriver(d, &hooks.owner, 128, 16, true, &spy);
        ASSERT_EQ(r.result, 1u) << spy.calls.back();
        EXPECT_FALSE(r.spilled);
        ASSERT_EQ(units.size(), 1u) << DumpFunction(d, 0);
        ASSERT_EQ(spy.payloadLists.size(), 1u);
        if (family == 9)
        {
            // Unit 3 names live range 3, the value the send reads (no phis: live range i is
            // value i, the payload 0 and 1, then the two values).
            EXPECT_EQ(spy.payloadLists[0], units);
            EXPECT_EQ(units, std::vector<unsigned int>{3u});
            EXPECT_EQ(spy.payloadColors[0], std::vector<unsigned int>{15u}) << "N - 1 of 16";
            EXPECT_EQ(send->GetRegSource(0, 0), 15u) << DumpFunction(d, 0);
        }
        else
        {
            EXPECT_EQ(spy.payloadLists[0], std::vector<unsigned int>{});
            EXPECT_LT(send->GetRegSource(0, 0), 4u) << "coloured from the bottom";
        }
        EXPECT_EQ(r.registersUsed, 16u);
        EXPECT_EQ(spy.Arguments("SimplifySelect"),
                  std::vector<std::string>{family == 9 ? "16, 2, 1, 1, 0" : "16, 2, 0, 1, 0"});
    }
}

// ----- spilling and the cycles -----

TEST(CGen4BackEndDriverTest, AFlagLeftOverSpillsEvenWhenSpillingIsRefused)
{
    CPassDriver d(Straight(), 2, 8);
    SSpillHooks hooks;
    CSpySteps spy;
    // The first cycle leaves a flag over; the second colours.
    spy.fakeRegisterSpill = [](unsigned int) { return false; };
    spy.fakeFlagSpills = 1;
    const SResult r = RunDriver(d, &hooks.owner, 128, 16, false, &spy);
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(spy.Count("SpillCode"), 1u);
    EXPECT_EQ(spy.Count("SimplifySelect"), 2u) << "no second attempt with more registers";
    EXPECT_EQ(spy.Count("SpillCodeCleanup"), 1u) << "a later cycle's colouring is cleaned up";
    EXPECT_FALSE(r.spilled);
    const std::vector<std::string> coalescing = spy.Arguments("BuildCoalesce");
    ASSERT_EQ(coalescing.size(), 2u);
    EXPECT_EQ(coalescing[0], "128, 1");
    EXPECT_EQ(coalescing[1], "0, 0") << "the three coalescing switches cleared";
    EXPECT_EQ(d.List()->GetControls().Byte0 & 0x80u, 0u) << "and they stay cleared";
}

TEST(CGen4BackEndDriverTest, SpillingCyclesAllocateTheProgramAndCleanUp)
{
    // Eight values live at once over a payload of two, each output reading two: a budget of
    // six spills, and every instruction fits in it.
    std::vector<Ins> lir;
    for (unsigned int v = 0; v < 8; ++v)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD).Dst(R(4 + v)).Src(R(v == 0 ? 0 : 3 + v)).Src(R(1)));
    }
    for (unsigned int v = 0; v < 8; ++v)
    {
        lir.push_back(Out().Src(R(4 + v)).Src(R(4 + (v + 1) % 8)));
    }
    CPassDriver before(lir, 2, 16);
    const std::string meaning = Meaning(before);
    ASSERT_EQ(meaning.find("stopped"), std::string::npos) << meaning;

    CPassDriver d(lir, 2, 16);
    d.List()->GetControls().Byte0 &= uint8_t(~SKernelCompilerControls::MRF_ALLOCATION_FLAG);
    SSpillHooks hooks;
    CSpySteps spy;
    std::unique_ptr<CAllocationChecker> checker;
    spy.beforeRenumber = [&]
    {
        checker.reset(new CAllocationChecker(d));
        checker->spillFill = CAllocationChecker::SpillCodeOperands;
    };
    const SResult r = RunDriver(d, &hooks.owner, 6, 1, true, &spy);
    ASSERT_EQ(r.result, 1u);
    EXPECT_TRUE(r.spilled);
    EXPECT_LE(r.registersUsed, 6u);
    EXPECT_GE(spy.Count("SpillCode"), 1u);
    EXPECT_EQ(spy.Count("SpillCodeCleanup"), 1u);
    EXPECT_EQ(spy.Arguments("SpillCodeCleanup"), std::vector<std::string>{"2, 6"});
    EXPECT_EQ(Meaning(d), meaning);
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->Check(d, r.registersUsed), "");
}

TEST(CGen4BackEndDriverTest, CyclesThatCannotProgressStopWithTwo)
{
    // One instruction reads eight values at once: no budget below ten colours it, and after
    // the first spill code only reloads are left to spill.
    std::vector<Ins> lir;
    for (unsigned int v = 0; v < 8; ++v)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD).Dst(R(4 + v)).Src(R(v == 0 ? 0 : 3 + v)).Src(R(1)));
    }
    Ins out = Out();
    for (unsigned int v = 0; v < 8; ++v)
    {
        out.Src(R(4 + v));
    }
    lir.push_back(out);
    {
        CPassDriver d(lir, 2, 16);
        SSpillHooks hooks;
        CSpySteps spy;
        const SResult r = RunDriver(d, &hooks.owner, 6, 1, true, &spy);
        EXPECT_EQ(r.result, 2u);
        EXPECT_GE(spy.Count("SpillCode"), 1u);
        EXPECT_LT(spy.Count("BuildCoalesce"), CGen4KernelFunctionList::kMaxColoringCycles);
    }
    {
        SCOPED_TRACE("a colouring that never ends spilling stops at the cap");
        CPassDriver d(Straight(), 2, 8);
        SSpillHooks hooks;
        CSpySteps spy;
        spy.fakeRegisterSpill = [](unsigned int) { return false; };
        spy.fakeFlagSpills = 1000;
        const SResult r = RunDriver(d, &hooks.owner, 128, 16, true, &spy);
        EXPECT_EQ(r.result, 2u);
        EXPECT_LE(spy.Count("BuildCoalesce"), CGen4KernelFunctionList::kMaxColoringCycles);
    }
}

TEST(CGen4BackEndDriverTest, EveryAllocationFailureIsReportedWithoutALeak)
{
    std::vector<Ins> lir;
    for (unsigned int v = 0; v < 6; ++v)
    {
        lir.push_back(CP(GEN4_CPIL_OPCODE_ADD).Dst(R(4 + v)).Src(R(v == 0 ? 0 : 3 + v)).Src(R(1)));
    }
    for (unsigned int v = 0; v < 6; ++v)
    {
        lir.push_back(Out().Src(R(4 + v)).Src(R(4 + (v + 1) % 6)));
    }
    for (unsigned int budget : {128u, 5u})
    {
        SCOPED_TRACE("budget " + std::to_string(budget));
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                CPassDriver d(lir, 2, 16);
                SSpillHooks hooks;
                CSpySteps spy;
                point.Arm();
                const RETVAL result = RunDriver(d, &hooks.owner, budget, 1, true, &spy).result;
                const bool fired = point.Disarm();
                // Every failure is out of memory alone, so the caller frees memory and
                // retries: the mapping table's definition side and SSA construction's
                // per-block working sets included.
                const std::string last = spy.calls.empty() ? "" : spy.calls.back();
                EXPECT_TRUE(result == 1u || (fired && result == 8u))
                    << point.Step() << ": " << result << " after " << last;
            });
    }
}

// The same over joins, a loop and a call (phis, several blocks on the dominator-tree walk,
// entry phis and exit names) and through spilling.
TEST(CGen4BackEndDriverTest, AllocationFailuresOverControlFlowCarryTheOutOfMemoryBit)
{
    for (const SPassProgram& program : PassPrograms())
    {
        // A budget of two values over the payload: the programs that need more spill, so the
        // walk also covers the spill code and the later colouring cycles.
        const unsigned int budget = program.payload + 2 * program.executionSize / 8;
        SCOPED_TRACE(std::string(program.name) + ", budget " + std::to_string(budget));
        const uint64_t failures = gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& point)
            {
                std::unique_ptr<CPassDriver> d = MakeDriver(program);
                SSpillHooks hooks(program.executionSize);
                CSpySteps spy;
                point.Arm();
                const RETVAL result = RunDriver(*d, &hooks.owner, budget, 1, true, &spy).result;
                const bool fired = point.Disarm();
                const std::string last = spy.calls.empty() ? "" : spy.calls.back();
                EXPECT_TRUE(result == 1u || (fired && result == 8u))
                    << point.Step() << ": " << result << " after " << last;
            });
        EXPECT_GT(failures, 100u);
    }
}

// ----- meaning -----

TEST(CGen4BackEndDriverTest, TheProgramsKeepTheirMeaningAtEveryBudget)
{
    unsigned int flagSpills = 0;
    std::set<std::string> spilledPrograms;
    std::vector<SPassProgram> programs = PassPrograms();
    programs.push_back({"three flags live at once", {{0, ThreeFlags()}}, {}, 8});
    programs.push_back({"a loop carrying six sums", {{0, LoopOfSums()}}, {}, 8});
    programs.push_back({"if/else, four channels", {{0, IfElseFourChannels()}}, {}, 4});
    for (const SPassProgram& program : programs)
    {
        const std::string meaning = Meaning(*MakeDriver(program));
        ASSERT_EQ(meaning.find("stopped"), std::string::npos) << program.name << meaning;
        struct SBudget
        {
            unsigned int budget, granule;
        };
        // Budgets in registers of the program's values (two per value at sixteen channels),
        // down to the payload and one value at eight channels. At sixteen channels the
        // if/else needs four pairs at once; at two pairs above the payload a value defined in
        // both branches is spilled in each, and only scratch messages of the running channels
        // keep the other branch's channels of its slot (and of the registers the fills take).
        std::vector<SBudget> budgets = {{128, 16},
                                        {program.payload + 8 * program.executionSize / 8, 1},
                                        {program.payload + 4 * program.executionSize / 8, 1},
                                        {program.payload + 3 * program.executionSize / 8, 1},
                                        {program.payload + 2 * program.executionSize / 8, 1}};
        if (program.executionSize == 8)
        {
            budgets.push_back({program.payload + 1, 1});
        }
        for (const SBudget b : budgets)
        {
            SCOPED_TRACE(std::string(program.name) + ", budget " + std::to_string(b.budget));
            std::unique_ptr<CPassDriver> d = MakeDriver(program);
            d->List()->GetControls().Byte0 &=
                uint8_t(~SKernelCompilerControls::MRF_ALLOCATION_FLAG);
            SSpillHooks hooks(program.executionSize);
            CSpySteps spy;
            std::unique_ptr<CAllocationChecker> checker;
            spy.beforeRenumber = [&]
            {
                checker.reset(new CAllocationChecker(*d));
                checker->spillFill = CAllocationChecker::SpillCodeOperands;
            };
            const SResult r = RunDriver(*d, &hooks.owner, b.budget, b.granule, true, &spy);
            EXPECT_EQ(r.result, 1u);
            if (r.spilled || FlagsMoved(*d))
            {
                spilledPrograms.insert(program.name);
            }
            EXPECT_EQ(Meaning(*d), meaning);
            ASSERT_NE(checker, nullptr);
            EXPECT_EQ(checker->Check(*d, r.registersUsed), "");
            flagSpills += spy.Arguments("SimplifySelect").size() != 0 && FlagsMoved(*d) ? 1 : 0;
        }
    }
    // Registers spill in every program but the two that never need more than the payload and
    // one value, and flags where three are live at once.
    EXPECT_EQ(spilledPrograms,
              (std::set<std::string>{"straight line, channel-serial", "if/else, sixteen channels",
                                     "two functions with a call", "three flags live at once",
                                     "a loop carrying six sums", "if/else, four channels"}));
    EXPECT_GT(flagSpills, 0u) << "and some spill flags";
}

TEST(CGen4BackEndDriverTest, SpillsAndFillsKeepClearOfTheAllocatedMessageRegisters)
{
    // Write-through on (the shipped controls): the producers of sends write their message
    // registers directly, and the spill code's messages (header and data from m1) land among
    // them; no two payloads may share a unit while both are live.
    unsigned int spilling = 0;
    for (const SPassProgram& program : PassPrograms())
    {
        for (const unsigned int extra : {8u, 3u, 2u})
        {
            const unsigned int budget = program.payload + extra * program.executionSize / 8;
            SCOPED_TRACE(std::string(program.name) + ", budget " + std::to_string(budget));
            std::unique_ptr<CPassDriver> d = MakeDriver(program);
            SSpillHooks hooks(program.executionSize);
            CSpySteps spy;
            std::unique_ptr<CMrfChecker> mrf;
            spy.beforeMrf = [&] { mrf.reset(new CMrfChecker(*d)); };
            const SResult r = RunDriver(*d, &hooks.owner, budget, 1, true, &spy);
            if (r.result == 2)
            {
                continue; // too few registers for one instruction (shown above)
            }
            ASSERT_EQ(r.result, 1u);
            spilling += r.spilled ? 1 : 0;
            ASSERT_NE(mrf, nullptr);
            EXPECT_EQ(mrf->Check(*d, 16), "");
        }
    }
    EXPECT_GT(spilling, 0u);
}

TEST(CGen4BackEndDriverTest, SpilledDataMovementsWriteTheSameValuesOnTheEU)
{
    // Twelve values over a payload of r0 (the header): a budget of 1 + 15 holds them all, one
    // of 1 + 8 spills. The spill code's messages take their own message registers (the spill
    // its header and data, the fill its header), which the MRF check keeps apart from the
    // loads' and the writes' while both are live.
    const unsigned int n = 12;
    std::vector<uint8_t> constants(1024);
    for (size_t i = 0; i < constants.size(); ++i)
    {
        constants[i] = uint8_t(i * 7 + 3);
    }
    std::vector<uint8_t> scratch[2];
    unsigned int writes[2] = {};
    const unsigned int budgets[2] = {1 + n + 3, 1 + 8};
    for (unsigned int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE("budget " + std::to_string(budgets[k]));
        CPassDriver d(ConstantsToScratch(n), 1, n + 1);
        ASSERT_EQ(d.Created(), 1u);
        SSpillHooks hooks(8);
        CSpySteps spy;
        std::unique_ptr<CMrfChecker> mrf;
        spy.beforeMrf = [&] { mrf.reset(new CMrfChecker(d)); };
        const SResult r = RunDriver(d, &hooks.owner, budgets[k], 1, true, &spy);
        ASSERT_EQ(r.result, 1u) << DumpFunction(d, 0);
        EXPECT_EQ(r.spilled, k == 1);
        EXPECT_LE(r.registersUsed, budgets[k]);
        ASSERT_NE(mrf, nullptr);
        EXPECT_EQ(mrf->Check(d, 16), "");
        const std::string dump = DumpFunction(d, 0);
        EXPECT_EQ(dump.find("WRITEBLOCKSCRATCHREG_SPILL_I") != std::string::npos, k == 1) << dump;
        // The spill sends its header and data from m1, the fill its header: the sources the
        // data-movement layout gives them, which MRF allocation has placed.
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find("_SPILL_I") != std::string::npos)
            {
                EXPECT_NE(line.find("Payload(m1)"), std::string::npos) << line;
                EXPECT_NE(line.find("MrfSrc(2)"), std::string::npos) << line;
            }
            if (line.find("_FILL_I") != std::string::npos)
            {
                EXPECT_NE(line.find("Payload(m1)"), std::string::npos) << line;
                EXPECT_NE(line.find("MrfSrc(1)"), std::string::npos) << line;
            }
        }
        scratch[k] = RunOnTheEU(d, constants, writes[k]);
        ASSERT_EQ(scratch[k].size(), 4096u);
    }
    // Value i holds the 32 constant bytes at 32 i, written to scratch register 64 + i.
    for (unsigned int i = 0; i < n; ++i)
    {
        const std::vector<uint8_t> expected(constants.begin() + 32 * i,
                                            constants.begin() + 32 * (i + 1));
        for (unsigned int k = 0; k < 2; ++k)
        {
            const auto at = scratch[k].begin() + 32 * (kProgramScratch + i);
            EXPECT_EQ(std::vector<uint8_t>(at, at + 32), expected)
                << "value " << i << ", budget " << budgets[k];
        }
    }
    const auto program = [&](unsigned int k)
    {
        return std::vector<uint8_t>(scratch[k].begin() + 32 * kProgramScratch,
                                    scratch[k].begin() + 32 * (kProgramScratch + n));
    };
    EXPECT_EQ(program(1), program(0));
    EXPECT_EQ(writes[0], n) << "no spill without the need";
    EXPECT_GT(writes[1], n) << "the spills' scratch writes";
}

TEST(CGen4BackEndDriverTest, SpillsInBothBranchesKeepEachOthersChannelsOnTheEU)
{
    // Six values changed in both branches of an if/else, all live at once: a budget of 1 + 7
    // spills in both branches. The spills there write only the running channels, so the slot
    // of a value ends with each branch's channels, as the registers do without spilling.
    const unsigned int n = 6;
    std::vector<uint8_t> constants(1024);
    for (size_t i = 0; i < constants.size(); ++i)
    {
        constants[i] = uint8_t(i * 7 + 3);
    }
    // Row n: the flag's lanes, all ones in lanes 2 and 3.
    for (size_t l = 0; l < 8; ++l)
    {
        const uint8_t b = l == 2 || l == 3 ? 0xFF : 0;
        std::fill(constants.begin() + 32 * n + 4 * l, constants.begin() + 32 * n + 4 * l + 4, b);
    }
    std::vector<uint8_t> scratch[2];
    unsigned int writes[2] = {};
    const unsigned int budgets[2] = {1 + n + 5, 1 + 7};
    for (unsigned int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE("budget " + std::to_string(budgets[k]));
        CPassDriver d(BranchesToScratch(n), 1, n + 3);
        ASSERT_EQ(d.Created(), 1u);
        SSpillHooks hooks(8);
        CSpySteps spy;
        std::unique_ptr<CMrfChecker> mrf;
        spy.beforeMrf = [&] { mrf.reset(new CMrfChecker(d)); };
        const SResult r = RunDriver(d, &hooks.owner, budgets[k], 1, true, &spy);
        ASSERT_EQ(r.result, 1u) << DumpFunction(d, 0);
        EXPECT_EQ(r.spilled, k == 1);
        ASSERT_NE(mrf, nullptr);
        EXPECT_EQ(mrf->Check(d, 16), "");
        const std::string dump = DumpFunction(d, 0);
        EXPECT_EQ(dump.find("WRITESCATTEREDSCRATCHREG") != std::string::npos, k == 1) << dump;
        scratch[k] = RunOnTheEU(d, constants, writes[k]);
        ASSERT_EQ(scratch[k].size(), 4096u);
    }
    // By hand: lane l of value i is dword l of the 32 constant bytes at 32 i, plus 1000 + i in
    // lanes 2 and 3, else 2000 + i.
    auto dword = [&](const std::vector<uint8_t>& bytes, size_t at)
    {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, sizeof(v));
        return v;
    };
    for (unsigned int i = 0; i < n; ++i)
    {
        for (unsigned int l = 0; l < 8; ++l)
        {
            const bool taken = l == 2 || l == 3;
            const uint32_t expected = dword(constants, 32 * i + 4 * l) + (taken ? 1000 : 2000) + i;
            for (unsigned int k = 0; k < 2; ++k)
            {
                EXPECT_EQ(dword(scratch[k], 32 * (kProgramScratch + i) + 4 * l), expected)
                    << "value " << i << ", lane " << l << ", budget " << budgets[k];
            }
        }
    }
    EXPECT_EQ(writes[0], n) << "no spill without the need";
    EXPECT_GT(writes[1], n) << "the spills' scratch writes";
}

TEST(CGen4BackEndDriverTest, PixelShadersKeepTheirDeadInstructionsInTheColouringCycles)
{
    // The same one-function shader (the data movements above) as a vertex and as a pixel
    // shader, at a budget that spills
    // (two colouring cycles): dead-instruction removal runs in every cycle of the vertex
    // shader and in none of the pixel shader's; the passes before the cycles are the same.
    std::vector<std::string> before[2];
    for (const bool pixel : {false, true})
    {
        SCOPED_TRACE(pixel ? "pixel shader" : "vertex shader");
        CPassDriver d({{0, ConstantsToScratch(12)}}, {}, 1, 13, 8, pixel);
        ASSERT_EQ(d.Created(), 1u);
        ASSERT_EQ(d.List()->GetShader()->GetType(), pixel ? SHADER_TYPE_PIXEL : SHADER_TYPE_VERTEX);
        SSpillHooks hooks;
        CSpySteps spy;
        const SResult r = RunDriver(d, &hooks.owner, 9, 1, true, &spy);
        ASSERT_EQ(r.result, 1u);
        EXPECT_TRUE(r.spilled);
        unsigned int cycles = 0, removals = 0;
        for (const std::string& call : spy.calls)
        {
            cycles += call.compare(0, 21, "RenameWithLiveRanges(") == 0; // one per cycle
            if (cycles == 0)
            {
                before[pixel].push_back(call);
            }
            removals += cycles != 0 && call == "RemoveDeadInstructions()";
        }
        EXPECT_EQ(cycles, 2u);
        EXPECT_EQ(removals, pixel ? 0u : cycles);
    }
    EXPECT_EQ(before[1], before[0]);
}
