// LIRGraphBuilder.h: control-flow graphs built from LIR descriptions for tests, and the
// shorthands of the structured flow-control instructions they are written with:
//
//   lirtest::BuiltGraph b{Op("A"), If(), Op("B"), Else(), Op("C"), EndIf(), Op("D")};
//   ASSERT_EQ(b.result, 1u);
//   EXPECT_EQ(lirtest::DumpGraph(*b.graph), ...);
//
// The graph has no kernel function; it is built from the list as CGen4KernelFunction builds
// its own (the structured mode), and both go with the object. A list that something else
// fills (a decomposer appending to list.get()) is built with Build() once it is complete:
//
//   lirtest::BuiltGraph b;
//   decomposer.DecomposeSimpleFlowControlInstruction(instruction, b.list.get());
//   b.Build();
#pragma once

#include <initializer_list>
#include <vector>

#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "support/lir/LIRBuilder.h"

namespace lirtest
{
// A plain instruction, dumped by its name alone.
Ins Op(const char* name);
// IF_F on f0 (all channels), ELSE, ENDIF, LOOP, and the flow control that names a label.
Ins If();
Ins Else();
Ins EndIf();
Ins Loop();
Ins EndLoop(unsigned int label);
Ins Break(unsigned int label);
Ins Continue(unsigned int label);

struct BuiltGraph
{
    LIRList list;
    GHAL3D::CGen4LIRControlFlowGraph* graph = nullptr;
    // Build's result (0 when the graph could not be created).
    GHAL3D::RETVAL result = 0;

    // An empty list, no graph yet.
    BuiltGraph() = default;
    explicit BuiltGraph(std::initializer_list<Ins> lir);
    explicit BuiltGraph(const std::vector<Ins>& lir);
    ~BuiltGraph();
    BuiltGraph(const BuiltGraph&) = delete;
    BuiltGraph& operator=(const BuiltGraph&) = delete;

    // Builds the graph of the list as it stands now (a graph built before is dropped).
    void Build();
};
} // namespace lirtest
