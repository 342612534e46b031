// Tests of the constant-folding pass: with an instruction that records an immediate and one that
// folds on it, the replacement takes the folded instruction's place and mappings, and the map
// serves the blocks of one graph and no other; the meaning of the pass programs and allocation
// failure.
#include <string>

#include <gtest/gtest.h>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRGraphDump.h"
#include "support/lir/LIRPassPrograms.h"
#include "support/lir/LIRTestInstruction.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
// A test instruction of one register destination and one source: opcode 1 records its
// destination as holding its immediate, opcode 2 folds into a move of the immediate its source
// holds when the map knows one.
class CFoldingInstruction : public CTestInstruction
{
public:
    static CFoldingInstruction* Make(unsigned int opcode, unsigned int destination,
                                     unsigned int source, uint32_t immediate)
    {
        STestShape shape;
        shape.regDestinations = 1;
        shape.regDestinationSizes[0] = 1;
        shape.regSources = 1;
        shape.regSourceSizes[0] = 1;
        shape.immediates = 1;
        CFoldingInstruction* in = new CFoldingInstruction(opcode, shape);
        in->Acquire();
        EXPECT_EQ(in->Initialize(), 1u);
        in->SetRegDestination(0, 0, destination);
        in->SetRegSource(0, 0, source);
        in->SetImmSourceValue(0, immediate);
        return in;
    }

    RETVAL ConstantFolding(CGen4LIRInstruction*& replacement, CGen4SSAMappingTable*,
                           CGen4RegImmedMap* map) override
    {
        replacement = nullptr;
        if (GetOpcode() == 1)
        {
            return map->SetRegisterImmedMapping(GetRegDestination(0, 0), GetImmSourceValue(0));
        }
        bool found = false;
        unsigned int value = 0;
        const RETVAL result =
            FindImmediate(0, G4HDL::EU_REGISTER_TYPE_UD, false, false, map, found, value);
        if ((result & 1) == 0 || !found)
        {
            return result;
        }
        CGen4CSALUInstruction* move = nullptr;
        const RETVAL made = CGen4CSALUInstruction::Create(
            PLATFORM{10, 7, 7}, GEN4_CSIL_OPCODE_MOV_I, 8, 1, false, move);
        if ((made & 1) != 0)
        {
            move->SetRegDestination(0, 0, GetRegDestination(0, 0));
            move->SetImmSourceValue(0, value);
        }
        replacement = move;
        return made;
    }

private:
    CFoldingInstruction(unsigned int opcode, const STestShape& shape)
        : CTestInstruction(kTestKind, opcode, 8, shape, opcode == 1 ? "DEFINE" : "USE")
    {
    }
};

// A graph built from a list of instructions, with its mapping table.
struct SFoldingGraph
{
    CGen4LIRInstructionList* list = nullptr;
    CGen4LIRControlFlowGraph* graph = nullptr;
    CGen4SSAMappingTable* table = nullptr;

    explicit SFoldingGraph(const std::vector<CGen4LIRInstruction*>& instructions)
    {
        EXPECT_EQ(CGen4LIRInstructionList::Create(list), 1u);
        for (CGen4LIRInstruction* in : instructions)
        {
            EXPECT_EQ(list->AddInstruction(in), 1u);
        }
        EXPECT_EQ(CGen4LIRControlFlowGraph::Create(DefaultPlatform(), nullptr, graph), 1u);
        EXPECT_EQ(graph->Build(list, false), 1u);
        EXPECT_EQ(CGen4SSAMappingTable::Create(table), 1u);
        EXPECT_EQ(table->CreateRegInstMapping(64), 1u);
        for (unsigned int b = 0; b < graph->GetNumBasicBlocks(); ++b)
        {
            auto& block = graph->GetBasicBlock(b)->GetInstructionList();
            for (auto it = block.Begin(); it != block.End(); ++it)
            {
                EXPECT_EQ((*it)->RestoreSSAMappings(table), 1u);
            }
        }
    }
    ~SFoldingGraph()
    {
        CGen4SSAMappingTable::Delete(table);
        CGen4LIRControlFlowGraph::Delete(graph);
        CGen4LIRInstructionList::Delete(list);
    }
};

// An instruction made from a description, holding its first reference.
CGen4LIRInstruction* Made(const Ins& d)
{
    CGen4LIRInstruction* in = nullptr;
    EXPECT_EQ(Make(d, in), 1u);
    return in;
}
} // namespace

TEST(CGen4LIRConstantFolding, TheReplacementTakesThePlaceAndTheMappings)
{
    CGen4LIRInstruction* use = CFoldingInstruction::Make(2, 12, 10, 0);
    SFoldingGraph g({CFoldingInstruction::Make(1, 10, 3, 42), Made(If()), use, Made(EndIf())});
    ASSERT_EQ(g.graph->ConstantFolding(g.list, g.table), 1u);
    // The immediate recorded in the first block folds the use in the second.
    EXPECT_EQ(DumpInstructions(*g.graph->GetBasicBlock(1)), "MOV_I (8) r12 <- #0x2A\nENDIF (8)\n");
    EXPECT_TRUE(use->IsDead());
    EXPECT_EQ(g.list->GetNumInstructions(), 5u); // the replacement belongs to the list
    CGen4LIRInstruction* move = g.list->GetInstruction(4);
    EXPECT_EQ(g.table->GetRegDefInstMapping(12), move);
    EXPECT_FALSE(g.table->FindRegUseInstMapping(10, use));
    // A graph of its own has a map of its own: the same use there does not fold.
    SFoldingGraph other({CFoldingInstruction::Make(2, 13, 10, 0)});
    ASSERT_EQ(other.graph->ConstantFolding(other.list, other.table), 1u);
    EXPECT_EQ(DumpInstructions(*other.graph->GetBasicBlock(0)), "USE (8) r13 <- r10, #0x0\n");
}

TEST(CGen4LIRConstantFolding, KeepsMeaningAndFailsCleanly)
{
    // The table's programs compute from the payload: the one fold they hold is the
    // channel-serial straight line's AND of a known 5, which becomes an AND with an immediate;
    // every other program stays as it is (the channel-parallel folds have programs of their
    // own).
    for (const SPassProgram& program : PassPrograms())
    {
        std::unique_ptr<CPassDriver> d = MakeDriver(program);
        ASSERT_EQ(d->ToSSA(), 1u);
        const std::string before = DumpFunction(*d, 0);
        ASSERT_EQ(d->List()->ConstantFolding(d->Table()), 1u);
        const std::string after = DumpFunction(*d, 0);
        if (std::string(program.name) == "straight line, channel-serial")
        {
            EXPECT_NE(after.find("AND_I (8) r11 <- r9, #0x5"), std::string::npos) << after;
            EXPECT_EQ(after.find("AND (8)"), std::string::npos) << after;
        }
        else
        {
            EXPECT_EQ(after, before) << program.name;
        }
    }
    const auto run = [](CPassDriver& d) { return d.List()->ConstantFolding(d.Table()); };
    EXPECT_EQ(ExpectPassKeepsMeaning("constant folding", run, MAPPINGS_KEPT), 1u);
    ExpectPassFailsCleanly(run);
}
