// LIRGraphBuilder.cpp: the flow-control shorthands and the built graph.
#include "support/lir/LIRGraphBuilder.h"

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/Gen4CommonILOpcode.h"
#include "support/lir/LIRControlFamilies.h"

using namespace GHAL3D;

namespace lirtest
{
Ins Op(const char* name)
{
    return Ins(1, 8).Name(name);
}
Ins If()
{
    return FlowF(GEN4_COMMONIL_OPCODE_IF_F, 0, "xyzw");
}
Ins Else()
{
    return Flow(GEN4_COMMONIL_OPCODE_ELSE);
}
Ins EndIf()
{
    return Flow(GEN4_COMMONIL_OPCODE_ENDIF);
}
Ins Loop()
{
    return Flow(GEN4_COMMONIL_OPCODE_LOOP);
}
Ins EndLoop(unsigned int label)
{
    return Flow(GEN4_COMMONIL_OPCODE_ENDLOOP, 8, label);
}
Ins Break(unsigned int label)
{
    return Flow(GEN4_COMMONIL_OPCODE_BREAK, 8, label);
}
Ins Continue(unsigned int label)
{
    return Flow(GEN4_COMMONIL_OPCODE_CONTINUE, 8, label);
}

BuiltGraph::BuiltGraph(std::initializer_list<Ins> lir) : list(lir)
{
    Build();
}

// The list takes descriptions one at a time here, because its own constructor is used with an
// initializer list in the constructor above. Both then end in Build.
BuiltGraph::BuiltGraph(const std::vector<Ins>& lir)
{
    for (const Ins& d : lir)
    {
        list.Add(d);
    }
    Build();
}

BuiltGraph::~BuiltGraph()
{
    CGen4LIRControlFlowGraph::Delete(graph);
}

void BuiltGraph::Build()
{
    // A graph from an earlier Build goes first, because Create puts the new one in the same
    // member. The result is zeroed too, so a failed Create leaves 0 and not the value of the
    // previous run.
    CGen4LIRControlFlowGraph::Delete(graph);
    result = 0;
    // EXPECT_EQ records a failure but does not leave the function, so the null test below is still
    // needed.
    EXPECT_EQ(CGen4LIRControlFlowGraph::Create(DefaultPlatform(), nullptr, graph), 1u);
    if (graph != nullptr)
    {
        result = graph->Build(list.get(), false);
    }
}
} // namespace lirtest
