// Tests of the SSA mapping table: creation and growth of the two mappings, definitions with
// and without positions and the instruction ids they hand out, resetting, resizing, clearing
// and deleting, the use lists, the checks of the table against the instructions (the table's
// own and the graph classes'), the kernel function list's rebuilding of the table, and every
// allocating operation under allocation failure.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "support/AllocFailure.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRControlFamilies.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/LIRShaderFunctions.h"
#include "support/lir/ScriptedDecomposer.h"

using namespace GHAL3D;
using namespace lirtest;

namespace
{
typedef CGen4SSAMappingTable::CPosition CPosition;

struct Table
{
    CGen4SSAMappingTable* table = nullptr;
    Table() { EXPECT_EQ(CGen4SSAMappingTable::Create(table), 1u); }
    ~Table() { CGen4SSAMappingTable::Delete(table); }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    CGen4SSAMappingTable* operator->() const { return table; }
};

// A block to name in records.
struct Block
{
    CGen4LIRBasicBlock* block = nullptr;
    explicit Block(unsigned int id)
    {
        EXPECT_EQ(CGen4LIRBasicBlock::Create(DefaultPlatform(), id, 0, 0, 0, block), 1u);
    }
    ~Block() { CGen4LIRBasicBlock::Delete(block); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

// Every instruction of the graph recorded as it is: the definition of each raw destination
// and a user of each raw source.
void Record(const CGen4LIRControlFlowGraph& graph, CGen4SSAMappingTable& table)
{
    for (unsigned int b = 0; b < graph.GetNumBasicBlocks(); ++b)
    {
        CGen4LIRBasicBlock::CInstructionList& list = graph.GetBasicBlock(b)->GetInstructionList();
        for (CGen4LIRBasicBlock::CIterator it = list.Begin(); it != list.End(); ++it)
        {
            (*it)->RestoreSSAMappings(&table);
        }
    }
}
} // namespace

TEST(CGen4SSAMappingTable, CreationAndGrowth)
{
    Table t;
    EXPECT_EQ(t->GetDefMapping(), nullptr);
    EXPECT_EQ(t->GetUseMapping(), nullptr);
    EXPECT_EQ(t->GetNumInstructions(), 0u);
    EXPECT_EQ(t->GetRegDefInstMapping(3), nullptr) << "no mapping yet";
    EXPECT_EQ(t->GetRegUseInstMappingSize(3), 0u);
    EXPECT_TRUE(t->Validate(false));

    struct Size
    {
        unsigned int n, capacity;
    };
    for (const Size s : {Size{0, 0}, Size{1, 32}, Size{32, 32}, Size{33, 64}, Size{70, 96}})
    {
        SCOPED_TRACE(s.n);
        ASSERT_EQ(t->CreateRegInstMapping(s.n), 1u);
        ASSERT_NE(t->GetDefMapping(), nullptr);
        ASSERT_NE(t->GetUseMapping(), nullptr);
        EXPECT_EQ(t->GetDefMapping()->GetSize(), s.n);
        EXPECT_EQ(t->GetDefMapping()->GetMaxSize(), s.capacity);
        EXPECT_EQ(t->GetUseMapping()->GetSize(), s.n);
    }

    // A value beyond the mapping grows it to value + 1 elements, with nothing in between;
    // the capacity doubles, or rounds up to 32 when doubling is not enough.
    ASSERT_EQ(t->CreateRegInstMapping(10), 1u);
    Ref<CGen4LIRInstruction> in = MakeOwned(Ins(1, 8).Dst(R(40)).Src(R(4)));
    ASSERT_EQ(t->SetRegDefInstMapping(40, in.get()), 1u);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 41u);
    EXPECT_EQ(t->GetDefMapping()->GetMaxSize(), 64u);
    EXPECT_EQ(t->GetRegDefInstMapping(40), in.get());
    EXPECT_EQ(t->GetRegDefInstMapping(39), nullptr);
    EXPECT_EQ(t->GetRegDefInstMapping(41), nullptr);
    ASSERT_EQ(t->SetRegDefInstMapping(70, in.get()), 1u);
    EXPECT_EQ(t->GetDefMapping()->GetMaxSize(), 128u);
    ASSERT_EQ(t->AddRegUseInstMapping(200, in.get()), 1u);
    EXPECT_EQ(t->GetUseMapping()->GetSize(), 201u);
    EXPECT_EQ(t->GetUseMapping()->GetMaxSize(), 224u);
}

TEST(CGen4SSAMappingTable, DefinitionsAndInstructionIds)
{
    Table t;
    ASSERT_EQ(t->CreateRegInstMapping(16), 1u);
    LIRList list{Ins(1, 8).Dst(R(5)).Dst(R(6)).Src(R(1)), Ins(1, 8).Dst(R(7)).Src(R(5))};
    Block b0(0), b1(1);
    CGen4LIRBasicBlock::CInstructionList& nodes = b0.block->GetInstructionList();
    ASSERT_EQ(b0.block->AddInstruction(list[0]), 1u);
    ASSERT_EQ(b0.block->AddInstruction(list[1]), 1u);
    CPosition first = nodes.Begin();
    CPosition second = first;
    ++second;

    // The positioned form numbers an instruction the first time it sees it.
    ASSERT_EQ(t->SetRegDefInstMapping(5, list[0], first, b0.block), 1u);
    ASSERT_EQ(t->SetRegDefInstMapping(6, list[0], first, b0.block), 1u);
    ASSERT_EQ(t->SetRegDefInstMapping(7, list[1], second, b0.block), 1u);
    EXPECT_EQ(list[0]->GetId(), 1u);
    EXPECT_EQ(list[1]->GetId(), 2u);
    EXPECT_EQ(t->GetNumInstructions(), 2u);
    EXPECT_EQ(t->GetBasicBlock(7), b0.block);

    // The plain form keeps position and block, and gives no id.
    list[1]->SetId(0);
    ASSERT_EQ(t->SetRegDefInstMapping(7, list[0]), 1u);
    EXPECT_EQ(t->GetRegDefInstMapping(7), list[0]);
    EXPECT_EQ(t->GetBasicBlock(7), b0.block);
    ASSERT_EQ(t->SetRegDefInstMapping(9, list[1]), 1u);
    EXPECT_EQ(t->GetBasicBlock(9), nullptr) << "a new record has no block";
    EXPECT_EQ(list[1]->GetId(), 0u);
    t->SetBasicBlock(9, b1.block);
    EXPECT_EQ(t->GetBasicBlock(9), b1.block);
    t->SetBasicBlock(12, b1.block);
    EXPECT_EQ(t->GetBasicBlock(12), nullptr) << "no record: nothing set";

    // No definition: an existing record keeps the new position and block; without a record
    // nothing is stored and the result is 10.
    ASSERT_EQ(t->SetRegDefInstMapping(6, nullptr, second, b1.block), 1u);
    EXPECT_EQ(t->GetRegDefInstMapping(6), nullptr);
    EXPECT_EQ(t->GetBasicBlock(6), b1.block);
    EXPECT_EQ(t->SetRegDefInstMapping(13, nullptr, second, b1.block), 10u);
    EXPECT_EQ(t->GetBasicBlock(13), nullptr);

    // Resetting the definitions keeps the blocks.
    t->ResetRegDefInstMapping();
    EXPECT_EQ(t->GetRegDefInstMapping(5), nullptr);
    EXPECT_EQ(t->GetBasicBlock(5), b0.block);

    // After the counter and the ids are reset the numbering starts again at 1.
    t->ResetNumInstructions();
    EXPECT_EQ(b0.block->ResetInstructionId(), 1u);
    ASSERT_EQ(t->SetRegDefInstMapping(7, list[1], second, b0.block), 1u);
    EXPECT_EQ(list[1]->GetId(), 1u);
    b0.block->GetInstructionList().Clear();
}

TEST(CGen4SSAMappingTable, Uses)
{
    Table t;
    ASSERT_EQ(t->CreateRegInstMapping(8), 1u);
    LIRList list{Ins(1, 8).Dst(R(9)).Src(R(3)), Ins(1, 8).Dst(R(10)).Src(R(3)),
                 Ins(1, 8).Dst(R(11)).Src(R(3)), Ins(1, 8).Dst(R(12)).Src(R(3)),
                 Ins(1, 8).Dst(R(13)).Src(R(3))};
    ASSERT_EQ(t->AddRegUseInstMapping(3, list[0]), 1u);
    ASSERT_EQ(t->AddRegUseInstMapping(3, list[0]), 1u);
    EXPECT_EQ(t->GetRegUseInstMappingSize(3), 1u) << "each user once";
    for (unsigned int i = 1; i < 5; ++i)
    {
        ASSERT_EQ(t->AddRegUseInstMapping(3, list[i]), 1u);
    }
    // By index, in the order added, from either end.
    for (unsigned int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(t->GetRegUseInstMapping(3, i), list[i]) << i;
    }
    EXPECT_EQ(t->GetRegUseInstMapping(3, 5), nullptr);
    EXPECT_EQ(t->GetRegUseInstMapping(4, 0), nullptr);
    EXPECT_TRUE(t->FindRegUseInstMapping(3, list[4]));
    EXPECT_FALSE(t->FindRegUseInstMapping(4, list[4]));

    // Removal: only a user, the first entry holding it.
    EXPECT_TRUE(t->RemoveRegUseInstMapping(3, list[2]));
    EXPECT_FALSE(t->RemoveRegUseInstMapping(3, list[2]));
    EXPECT_FALSE(t->RemoveRegUseInstMapping(5, list[0])) << "no list";
    EXPECT_FALSE(t->RemoveRegUseInstMapping(500, list[0])) << "beyond the mapping";
    EXPECT_EQ(t->GetRegUseInstMappingSize(3), 4u);
    EXPECT_EQ(t->GetRegUseInstMapping(3, 2), list[3]);

    // Resetting empties the lists; they take users again.
    t->ResetRegUseInstMapping();
    EXPECT_EQ(t->GetRegUseInstMappingSize(3), 0u);
    ASSERT_EQ(t->AddRegUseInstMapping(3, list[1]), 1u);
    EXPECT_EQ(t->GetRegUseInstMapping(3, 0), list[1]);
}

// A sweep adds each instruction's sources in one go: a source read twice by one instruction
// makes it a user once, and the lists end up as the searching form makes them, on a value
// beyond the mapping too.
TEST(CGen4SSAMappingTable, UsesAddedInOneSweep)
{
    Table t;
    ASSERT_EQ(t->CreateRegInstMapping(8), 1u);
    LIRList list{Ins(1, 8).Dst(R(9)).Src(R(3)).Src(R(3)), Ins(1, 8).Dst(R(10)).Src(R(3)).Src(R(4)),
                 Ins(1, 8).Dst(R(11)).Src(R(40)).Src(R(40))};
    for (unsigned int i = 0; i < 3; ++i)
    {
        for (unsigned int k = 0; k < list[i]->GetNumRawSources(); ++k)
        {
            ASSERT_EQ(t->AddRegUseInstMappingInSweep(list[i]->GetRawSource(k), list[i]), 1u);
        }
    }
    EXPECT_EQ(t->GetRegUseInstMappingSize(3), 2u);
    EXPECT_EQ(t->GetRegUseInstMapping(3, 0), list[0]);
    EXPECT_EQ(t->GetRegUseInstMapping(3, 1), list[1]);
    EXPECT_EQ(t->GetRegUseInstMappingSize(4), 1u);
    EXPECT_EQ(t->GetRegUseInstMappingSize(40), 1u) << "the mapping grows to the value";
    EXPECT_TRUE(t->Validate(false));
}

// Records, use lists and the lists' first blocks come from the table's pools: recording 300
// values takes a handful of slabs, not an allocation per record, list and block; once the
// mappings are made afresh, recording them again allocates nothing; a list that
// outgrows its first block gives it back, and the table frees everything with it (the
// sanitizer build checks that nothing leaks).
TEST(CGen4SSAMappingTable, RecordsAndUseListsComeFromPools)
{
    LIRList list{Ins(1, 8).Dst(R(9)).Src(R(3)), Ins(1, 8).Dst(R(10)).Src(R(3)),
                 Ins(1, 8).Dst(R(11)).Src(R(3)), Ins(1, 8).Dst(R(12)).Src(R(3)),
                 Ins(1, 8).Dst(R(13)).Src(R(3))};
    Table t;
    const auto recordAll = [&]()
    {
        for (unsigned int v = 0; v < 300; ++v)
        {
            ASSERT_EQ(t->SetRegDefInstMapping(v, list[v % 5]), 1u);
            ASSERT_EQ(t->AddRegUseInstMapping(v, list[v % 5]), 1u);
            ASSERT_EQ(t->AddRegUseInstMappingInSweep(v, list[(v + 1) % 5]), 1u);
        }
    };
    ASSERT_EQ(t->CreateRegInstMapping(300), 1u);
    uint64_t calls = tSTD::AllocTest::Calls();
    recordAll();
    // 32, 64, 128, 256 items a slab: four slabs per pool.
    EXPECT_LE(tSTD::AllocTest::Calls() - calls, 12u);
    ASSERT_EQ(t->ClearRegInstMapping(300), 1u);
    calls = tSTD::AllocTest::Calls();
    recordAll();
    EXPECT_EQ(tSTD::AllocTest::Calls() - calls, 0u) << "the freed items are used again";
    for (unsigned int v = 0; v < 300; ++v)
    {
        ASSERT_EQ(t->GetRegDefInstMapping(v), list[v % 5]);
        ASSERT_EQ(t->GetRegUseInstMappingSize(v), 2u);
        ASSERT_EQ(t->GetRegUseInstMapping(v, 1), list[(v + 1) % 5]);
    }
    // Value 7 outgrows its first block; its users stay in order.
    for (unsigned int i = 0; i < 5; ++i)
    {
        ASSERT_EQ(t->AddRegUseInstMapping(7, list[i]), 1u);
    }
    ASSERT_EQ(t->GetRegUseInstMappingSize(7), 5u);
    EXPECT_EQ(t->GetRegUseInstMapping(7, 0), list[2]);
    EXPECT_EQ(t->GetRegUseInstMapping(7, 1), list[3]);
    EXPECT_EQ(t->GetRegUseInstMapping(7, 2), list[0]);
    EXPECT_EQ(t->GetRegUseInstMapping(7, 4), list[4]);
    // The cut records go back to the pool and are reused for new values without a slab.
    t->ResizeRegDefInstMapping(100);
    calls = tSTD::AllocTest::Calls();
    for (unsigned int v = 100; v < 200; ++v)
    {
        ASSERT_EQ(t->SetRegDefInstMapping(v, list[0]), 1u);
    }
    EXPECT_LE(tSTD::AllocTest::Calls() - calls, 2u) << "only the mapping's growth";
    EXPECT_EQ(t->GetRegDefInstMapping(199), list[0]);
}

// A value's users outgrow their block twice; an addition whose growth fails reports 8 and
// leaves the users as they were, in their order, and removal and emptying keep the block.
TEST(CGen4SSAMappingTable, UseListGrowthUnderAllocationFailure)
{
    LIRList list{Ins(1, 8).Dst(R(9)).Src(R(3)),  Ins(1, 8).Dst(R(10)).Src(R(3)),
                 Ins(1, 8).Dst(R(11)).Src(R(3)), Ins(1, 8).Dst(R(12)).Src(R(3)),
                 Ins(1, 8).Dst(R(13)).Src(R(3)), Ins(1, 8).Dst(R(14)).Src(R(3)),
                 Ins(1, 8).Dst(R(15)).Src(R(3)), Ins(1, 8).Dst(R(16)).Src(R(3)),
                 Ins(1, 8).Dst(R(17)).Src(R(3))};
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& p)
        {
            Table t;
            ASSERT_EQ(t->CreateRegInstMapping(8), 1u);
            p.Arm();
            std::vector<CGen4LIRInstruction*> added;
            for (unsigned int i = 0; i < 9; ++i)
            {
                const RETVAL result = i % 2 == 0 ? t->AddRegUseInstMapping(3, list[i])
                                                 : t->AddRegUseInstMappingInSweep(3, list[i]);
                ASSERT_TRUE(result == 1 || result == 8) << result;
                if (result == 1)
                {
                    added.push_back(list[i]);
                }
                ASSERT_EQ(t->GetRegUseInstMappingSize(3), added.size());
                for (unsigned int k = 0; k < added.size(); ++k)
                {
                    ASSERT_EQ(t->GetRegUseInstMapping(3, k), added[k]);
                }
            }
            p.Disarm();
            if (added.size() == 9)
            {
                EXPECT_TRUE(t->RemoveRegUseInstMapping(3, list[0]));
                EXPECT_EQ(t->GetRegUseInstMapping(3, 0), list[1]);
                EXPECT_EQ(t->GetRegUseInstMapping(3, 7), list[8]);
                t->ResetRegUseInstMapping();
                // The emptied list takes eight users again without allocating.
                const uint64_t calls = tSTD::AllocTest::Calls();
                for (unsigned int i = 0; i < 8; ++i)
                {
                    ASSERT_EQ(t->AddRegUseInstMappingInSweep(3, list[i]), 1u);
                }
                EXPECT_EQ(tSTD::AllocTest::Calls(), calls);
            }
        });
}

TEST(CGen4SSAMappingTable, ResizeClearAndDelete)
{
    Table t;
    Ref<CGen4LIRInstruction> in = MakeOwned(Ins(1, 8).Dst(R(7)).Src(R(3)));
    // Without a definition mapping both mappings are made.
    t->ResizeRegDefInstMapping(6);
    ASSERT_NE(t->GetUseMapping(), nullptr);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 6u);
    EXPECT_EQ(t->GetUseMapping()->GetSize(), 6u);
    // On n elements: n + 1; on more: cut to n, and what was cut does not come back.
    t->ResizeRegDefInstMapping(6);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 7u);
    ASSERT_EQ(t->SetRegDefInstMapping(9, in.get()), 1u);
    ASSERT_EQ(t->SetRegDefInstMapping(2, in.get()), 1u);
    t->ResizeRegDefInstMapping(5);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 5u);
    EXPECT_EQ(t->GetRegDefInstMapping(9), nullptr);
    EXPECT_EQ(t->GetRegDefInstMapping(2), in.get());
    t->ResizeRegDefInstMapping(12);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 13u);
    EXPECT_EQ(t->GetRegDefInstMapping(9), nullptr);
    t->ResizeRegDefInstMapping(0);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 0u);
    EXPECT_EQ(t->GetRegDefInstMapping(2), nullptr);

    // Clearing makes fresh mappings of n elements.
    ASSERT_EQ(t->SetRegDefInstMapping(2, in.get()), 1u);
    ASSERT_EQ(t->AddRegUseInstMapping(3, in.get()), 1u);
    ASSERT_EQ(t->ClearRegInstMapping(20), 1u);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 20u);
    EXPECT_EQ(t->GetUseMapping()->GetSize(), 20u);
    EXPECT_EQ(t->GetRegDefInstMapping(2), nullptr);
    EXPECT_EQ(t->GetRegUseInstMappingSize(3), 0u);

    // Deleting leaves no mapping; every query answers as for nothing recorded.
    ASSERT_EQ(t->SetRegDefInstMapping(2, in.get()), 1u);
    ASSERT_EQ(t->AddRegUseInstMapping(3, in.get()), 1u);
    t->DeleteRegInstMappings();
    EXPECT_EQ(t->GetDefMapping(), nullptr);
    EXPECT_EQ(t->GetUseMapping(), nullptr);
    EXPECT_EQ(t->GetRegDefInstMapping(2), nullptr);
    EXPECT_FALSE(t->FindRegUseInstMapping(3, in.get()));
    EXPECT_EQ(t->GetRegUseInstMapping(3, 0), nullptr);
    t->ResetRegDefInstMapping();
    t->ResetRegUseInstMapping();
    // A definition or use recorded without mappings makes the mapping it needs.
    ASSERT_EQ(t->SetRegDefInstMapping(2, in.get()), 1u);
    ASSERT_EQ(t->AddRegUseInstMapping(3, in.get()), 1u);
    EXPECT_EQ(t->GetRegDefInstMapping(2), in.get());
    EXPECT_EQ(t->GetRegUseInstMapping(3, 0), in.get());
}

TEST(CGen4SSAMappingTable, Validation)
{
    Table t;
    ASSERT_EQ(t->CreateRegInstMapping(32), 1u);
    Ref<CGen4LIRInstruction> in =
        MakeOwned(Ins(1, 16).FlagDst(F(2)).Dst(R(10, 2)).FlagSrc(F(3)).Src(R(4, 2)));
    Ref<CGen4LIRInstruction> noDestinations = MakeOwned(Ins(1, 8).Src(R(4)));
    in->RestoreSSAMappings(t.table);
    EXPECT_TRUE(t->Validate(false));
    EXPECT_TRUE(t->ValidateUseDefMapping(false));
    EXPECT_TRUE(t->ValidateDefUseMapping(false));

    // A definition the instruction does not write; then one by an instruction without
    // destinations.
    ASSERT_EQ(t->SetRegDefInstMapping(12, in.get()), 1u);
    EXPECT_FALSE(t->ValidateUseDefMapping(false));
    EXPECT_FALSE(t->Validate(false));
    ASSERT_EQ(t->SetRegDefInstMapping(12, noDestinations.get()), 1u);
    EXPECT_FALSE(t->Validate(false));
    ASSERT_EQ(t->SetRegDefInstMapping(12, nullptr), 1u);
    EXPECT_TRUE(t->Validate(false)) << "a record without a definition is skipped";

    // A user that does not read the value, and a null user.
    ASSERT_EQ(t->AddRegUseInstMapping(6, in.get()), 1u);
    EXPECT_FALSE(t->ValidateDefUseMapping(false));
    EXPECT_FALSE(t->Validate(false));
    EXPECT_TRUE(t->RemoveRegUseInstMapping(6, in.get()));
    ASSERT_EQ(t->AddRegUseInstMapping(5, nullptr), 1u);
    EXPECT_FALSE(t->Validate(false));
    EXPECT_TRUE(t->RemoveRegUseInstMapping(5, nullptr));
    EXPECT_TRUE(t->Validate(true));
}

TEST(CGen4SSAMappingTable, GraphChecks)
{
    BuiltGraph b{Ins(1, 8).Dst(R(10)).Src(R(4)).Name("A"), If(),
                 Ins(1, 8).FlagDst(F(2)).Dst(R(11)).Src(R(10)).Name("B"), EndIf(),
                 Ins(1, 8).Dst(R(12)).Src(R(11)).FlagSrc(F(2)).Name("C")};
    ASSERT_EQ(b.result, 1u);
    Table t;
    ASSERT_EQ(t->CreateRegInstMapping(16), 1u);
    EXPECT_FALSE(b.graph->ValidateRegisterDependency(t.table, false)) << "nothing recorded";
    Record(*b.graph, *t.table);
    EXPECT_TRUE(b.graph->ValidateRegisterDependency(t.table, false));
    CGen4LIRBasicBlock* second = b.graph->GetBasicBlock(1);
    CGen4LIRInstruction* instructionB = second->GetFirstInstruction();
    EXPECT_TRUE(second->ValidateRegDefMapping(t.table, instructionB, false));
    EXPECT_TRUE(second->ValidateRegUseMapping(t.table, instructionB, false));

    // A flag definition that names another instruction fails the definition check; a use
    // left out fails the use check.
    ASSERT_EQ(t->SetRegDefInstMapping(2, b.list[0]), 1u);
    EXPECT_FALSE(second->ValidateRegDefMapping(t.table, instructionB, false));
    EXPECT_FALSE(b.graph->ValidateRegisterDependency(t.table, false));
    ASSERT_EQ(t->SetRegDefInstMapping(2, instructionB), 1u);
    EXPECT_TRUE(t->RemoveRegUseInstMapping(10, instructionB));
    EXPECT_FALSE(second->ValidateRegUseMapping(t.table, instructionB, false));
    EXPECT_FALSE(second->ValidateRegisterDependency(t.table, false));
    EXPECT_TRUE(b.graph->GetBasicBlock(0)->ValidateRegisterDependency(t.table, false));
    EXPECT_FALSE(second->ValidateRegDefMapping(nullptr, instructionB, false));
    EXPECT_FALSE(second->ValidateRegUseMapping(t.table, nullptr, false));

    // An empty block and a graph without blocks pass.
    Block empty(0);
    EXPECT_TRUE(empty.block->ValidateRegisterDependency(t.table, false));
    CGen4LIRControlFlowGraph* none = nullptr;
    ASSERT_EQ(CGen4LIRControlFlowGraph::Create(DefaultPlatform(), nullptr, none), 1u);
    EXPECT_TRUE(none->ValidateRegisterDependency(t.table, false));
    CGen4LIRControlFlowGraph::Delete(none);
}

// Two kernel functions (the main function at index 0 and function 7 at index 1): the table is
// rebuilt from the last function to the first, so function 7's instructions get the first ids.
TEST(CGen4SSAMappingTable, RefreshFromTheKernelFunctions)
{
    SShaderWithFunctions s({0, 7}, {1});
    CScriptedDecomposer d;
    d.For(0, {Ins(1, 8).Dst(R(20)).Src(R(1)).Name("M0"), If(),
              Ins(1, 8).Dst(R(21)).Src(R(20)).Name("M1"), EndIf()});
    d.For(7, {Label(70), Ins(1, 8).Dst(R(30)).Src(R(2)).Name("F0"),
              Ins(1, 8).Dst(R(31)).Dst(R(32)).Src(R(30)).Src(R(20)).Name("F1")});
    CGen4KernelFunctionList* list = nullptr;
    ASSERT_EQ(CGen4KernelFunctionList::Create(DefaultPlatform(), s.get(),
                                              g_cGen4InitKernelCompilerControls, &d, list),
              1u);
    ASSERT_EQ(list->GetFunctionCount(), 2u);
    CGen4LIRInstructionList& main = *list->GetFunctionByIndex(0)->GetInstructionList();
    CGen4LIRInstructionList& callee = *list->GetFunctionByIndex(1)->GetInstructionList();
    CGen4LIRInstruction* m0 = main.GetInstruction(0);
    CGen4LIRInstruction* m1 = main.GetInstruction(2);
    CGen4LIRInstruction* f0 = callee.GetInstruction(1);
    CGen4LIRInstruction* f1 = callee.GetInstruction(2);

    Table t;
    ASSERT_EQ(t->CreateRegInstMapping(8), 1u);
    ASSERT_EQ(t->AddRegUseInstMapping(1, f1), 1u); // stale: refreshed away
    list->RefreshSSAMappingTable(t.table);
    EXPECT_EQ(t->GetRegDefInstMapping(20), m0);
    EXPECT_EQ(t->GetRegDefInstMapping(21), m1);
    EXPECT_EQ(t->GetRegDefInstMapping(32), f1);
    EXPECT_EQ(t->GetRegUseInstMappingSize(20), 2u);
    EXPECT_EQ(t->GetRegUseInstMapping(20, 0), f1) << "the last function first";
    EXPECT_EQ(t->GetRegUseInstMapping(20, 1), m1);
    EXPECT_EQ(t->GetRegUseInstMappingSize(1), 1u);
    EXPECT_EQ(t->GetRegUseInstMapping(1, 0), m0);
    EXPECT_TRUE(t->Validate(false));
    EXPECT_TRUE(list->GetFunctionByIndex(0)->ValidateRegisterDependency(t.table, false));
    EXPECT_TRUE(list->GetFunctionByIndex(1)->ValidateRegisterDependency(t.table, false));
    EXPECT_TRUE(list->ValidateRegisterDependency(t.table, false));
    EXPECT_EQ(m0->GetId(), 0u) << "the plain form gives no ids";

    // The definitions with their places; ids from 1 in the walk's order.
    ASSERT_EQ(list->RefreshSSARegDefMappingTable(40, t.table), 1u);
    EXPECT_EQ(t->GetDefMapping()->GetSize(), 40u);
    EXPECT_EQ(f0->GetId(), 1u);
    EXPECT_EQ(f1->GetId(), 2u);
    EXPECT_EQ(m0->GetId(), 3u);
    EXPECT_EQ(m1->GetId(), 4u);
    EXPECT_EQ(t->GetNumInstructions(), 4u);
    EXPECT_EQ(t->GetRegDefInstMapping(31), f1);
    CGen4LIRBasicBlock* calleeBlock =
        list->GetFunctionByIndex(1)->GetControlFlowGraph()->GetBasicBlock(0);
    EXPECT_EQ(t->GetBasicBlock(31), calleeBlock);
    EXPECT_EQ(t->GetBasicBlock(21),
              list->GetFunctionByIndex(0)->GetControlFlowGraph()->GetBasicBlock(1));
    EXPECT_EQ(t->GetRegUseInstMappingSize(20), 2u) << "the uses are left alone";
    EXPECT_EQ(list->RefreshSSARegDefMappingTable(40, nullptr), 2u);
    CGen4KernelFunctionList::Delete(list);
}

TEST(CGen4SSAMappingTable, UnderAllocationFailure)
{
    // The table itself.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CGen4SSAMappingTable* table = nullptr;
            p.Arm();
            const RETVAL result = CGen4SSAMappingTable::Create(table);
            EXPECT_EQ(result, p.Disarm() ? 8u : 1u);
            CGen4SSAMappingTable::Delete(table);
        });
    // Creating, clearing and resizing: every failed allocation gives out of memory, 8; a
    // resize that cannot grow leaves the mapping as it was. Nothing leaks.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Table t;
            p.Arm();
            const RETVAL created = t->CreateRegInstMapping(40);
            const RETVAL cleared = t->ClearRegInstMapping(70);
            // Without a mapping the resize makes both of 100 elements, with one 101.
            const bool had = t->GetDefMapping() != nullptr;
            const unsigned int before = had ? t->GetDefMapping()->GetSize() : 0;
            t->ResizeRegDefInstMapping(100);
            const unsigned int after =
                t->GetDefMapping() != nullptr ? t->GetDefMapping()->GetSize() : 0;
            EXPECT_TRUE(after == (had ? 101u : 100u) || after == before) << after;
            if (p.Disarm())
            {
                // A failed bookkeeping queue of an array is made again by the array itself.
                EXPECT_TRUE(created == 1 || created == 8) << created;
                EXPECT_TRUE(cleared == 1 || cleared == 8) << cleared;
            }
            else
            {
                EXPECT_EQ(created, 1u);
                EXPECT_EQ(cleared, 1u);
                EXPECT_EQ(t->GetUseMapping()->GetSize(), 70u);
            }
        });
    // Recording definitions and uses beyond the mappings, and the positioned form.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Table t;
            ASSERT_EQ(t->CreateRegInstMapping(4), 1u);
            Ref<CGen4LIRInstruction> in =
                MakeOwned(Ins(1, 8).Dst(R(70)).Dst(R(100)).Src(R(90)).Src(R(2)));
            Block b(0);
            p.Arm();
            RETVAL result = t->SetRegDefInstMapping(70, in.get());
            if (result == 1)
            {
                result = t->SetRegDefInstMapping(100, in.get(), CPosition(), b.block);
            }
            if (result == 1)
            {
                result = t->AddRegUseInstMapping(90, in.get());
            }
            if (result == 1)
            {
                result = t->AddRegUseInstMapping(2, in.get());
            }
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(t->GetBasicBlock(100), b.block);
                EXPECT_EQ(t->GetRegUseInstMapping(2, 0), in.get());
            }
            // What was recorded is right.
            EXPECT_TRUE(t->Validate(false));
        });
    // Rebuilding the table, then the definitions.
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            CScriptedDecomposer d;
            d.ForNull({Ins(1, 8).Dst(R(20)).Src(R(1)), Ins(1, 8).Dst(R(21)).Src(R(20))});
            CGen4KernelFunctionList* list = nullptr;
            ASSERT_EQ(CGen4KernelFunctionList::Create(DefaultPlatform(), nullptr,
                                                      g_cGen4InitKernelCompilerControls, &d, list),
                      1u);
            Table t;
            p.Arm();
            list->RefreshSSAMappingTable(t.table);
            EXPECT_TRUE(t->Validate(false)) << "whatever could be recorded is right";
            const RETVAL result = list->RefreshSSARegDefMappingTable(8, t.table);
            if (p.Disarm())
            {
                EXPECT_TRUE(result == 8 || result == 1) << result;
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(t->GetRegDefInstMapping(21), nullptr);
            }
            CGen4KernelFunctionList::Delete(list);
        });
}
