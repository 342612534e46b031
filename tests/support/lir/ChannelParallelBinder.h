// ChannelParallelBinder.h: lirtest::CChannelParallelBinder, the bridge between the shader IR
// evaluator and the LIR evaluator for channel-parallel (vertex and geometry) code. It makes a
// channel-parallel symbol table whose every fixed register has a number of its own, puts the
// state of IR evaluators (temporaries, indexed temporaries, inputs, vertex inputs, outputs,
// constant buffers, constant registers, the predicate register, the primitive ID) where that
// table and its scratch layout put them, and reads the IR registers back from a LIR run, so a
// test can check that LIR decomposed from an instruction does what the IR evaluator does.
//
//   lirtest::CChannelParallelBinder b(layout, &owner);   // execution size 8: two vertices
//   gfxtest::CShaderEvaluator v0, v1;  v0.SetTemporary(2, ...);  v1.SetTemporary(2, ...);
//   ... decompose into a BuiltGraph with b.Table() ...
//   lirtest::CLIREvaluator e(8);
//   b.Bind({&v0, &v1}, e);
//   ASSERT_TRUE(e.Run(*graph.graph));
//   EXPECT_EQ(b.Value(e, b.Table()->S(0, 0), 1), v1.Run(program).Temporary(0));
//
// The layout. Execution size 8 (a vertex table, register size 1) holds two vertices, vertex h
// in lanes 4h .. 4h + 3 of every register; execution size 4 (a geometry table, register size 2)
// one, in lanes 0 .. 3. Register 0 is the payload header; the constant registers follow (two
// constants a register at execution size 8, constant n in lanes 4 (n mod 2) on; one at 4), then
// the primitive ID register (the ID in each vertex's lane x, other words in y, z and w); then
// the temporaries, inputs, outputs, the S rows, D rows, the T row, the two F flags and the
// predicate flag. Scratch holds every input in the indexed-input region (element n of vertex
// v at n + v (GetMaxInputAttribute() + 1) in geometry code, like the input registers), every
// output the owner declares indexed in the indexed-output region (the others in their output
// registers), and the indexed-temporary arrays of the layout's sizes; a scratch unit is 32
// bytes at execution size 8 (vertex h in its bytes 16h on) and 16 at 4. The predicate flag
// has bit 4h + c for channel c of vertex h. Constants and constant buffers are uniform: they
// come from the first evaluator.
#pragma once

#include <cstdint>
#include <vector>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "support/lir/LIREvaluator.h"
#include "support/shader/ShaderEvaluator.h"

namespace lirtest
{
// The uniform constant buffers of an IR evaluator into the LIR evaluator's constant arrays
// (element n of buffer b at dwords 4n .. 4n + 3), as every binder places them.
void BindConstantBuffers(const gfxtest::CShaderEvaluator& state, CLIREvaluator& e);

struct SChannelParallelLayout
{
    // 8: a vertex table; 4: a geometry table.
    unsigned int executionSize = 8;
    unsigned int temporaries = 8;
    unsigned int inputs = 8;
    unsigned int outputs = 8;
    // The sizes of the indexed-temporary arrays, in scratch units.
    std::vector<unsigned int> arrays;
    // The scratch-source rows of a geometry table (a vertex table has 34).
    unsigned int geometrySources = 6;
    // Vertex tables only: the point-width constants register and the family-7 4D position
    // register, each given a register of its own when set (0 otherwise, as the kernel program
    // leaves them); the URB entry header pair always has its own.
    bool pointWidthConstants = true;
    bool fourD = true;
    // The inputs in payload registers after the primitive ID, as a kernel's vertex data
    // arrives, so that they keep their registers through register allocation (else they are
    // virtual registers, for code that is not allocated).
    bool inputsInPayload = false;
};

class CChannelParallelBinder
{
public:
    // The owner answers which outputs are indexed and the highest input attribute (none, and
    // 0, without one); it is not referenced.
    explicit CChannelParallelBinder(const SChannelParallelLayout& layout,
                                    const GHAL3D::CGen4ShaderDecomposer* owner = nullptr);
    ~CChannelParallelBinder();
    CChannelParallelBinder(const CChannelParallelBinder&) = delete;
    CChannelParallelBinder& operator=(const CChannelParallelBinder&) = delete;

    GHAL3D::CGen4ChannelParallelShaderSymbolTable* Table() const { return m_pTable; }
    unsigned int ExecutionSize() const { return m_Layout.executionSize; }
    // The vertices one thread holds: 2 at execution size 8, 1 at 4.
    unsigned int Vertices() const { return m_Layout.executionSize == 8 ? 2 : 1; }

    // ----- the vertex table's own entries (ChannelParallelBinder.cpp, vertex part) -----
    // The point-width constants (minimum, maximum, default depth) in both vertices.
    void BindPointWidthConstants(CLIREvaluator& e, float minimum, float maximum,
                                 float depth) const;
    // The URB entry header delivered to each vertex (the kernel without a shader): vertex h's
    // dwords 0-3 in VUEHeaderL, 4-7 in VUEHeaderH.
    void BindDeliveredHeader(CLIREvaluator& e, const std::vector<gfxtest::SEvalVec4>& low,
                             const std::vector<gfxtest::SEvalVec4>& high) const;
    // Delivered element n of each vertex (the kernel without a shader's input n).
    void BindDeliveredElement(CLIREvaluator& e, unsigned int n,
                              const std::vector<gfxtest::SEvalVec4>& values) const;

    // Puts vertices[h]'s state into vertex h (up to Vertices()).
    void Bind(const std::vector<const gfxtest::CShaderEvaluator*>& vertices,
              CLIREvaluator& e) const;

    // ----- what a run left, for vertex h -----
    gfxtest::SEvalVec4 Value(const CLIREvaluator& e, unsigned int reg, unsigned int h) const;
    gfxtest::SEvalVec4 Temporary(const CLIREvaluator& e, unsigned int n, unsigned int h) const;
    gfxtest::SEvalVec4 Output(const CLIREvaluator& e, unsigned int n, unsigned int h) const;
    gfxtest::SEvalVec4 Indexed(const CLIREvaluator& e, unsigned int array, unsigned int element,
                               unsigned int h) const;
    // All ones where the predicate flag's bit is set, else zero.
    gfxtest::SEvalVec4 Predicate(const CLIREvaluator& e, unsigned int h) const;

private:
    // The first dword of scratch unit u for vertex h.
    uint32_t ScratchDword(unsigned int unit, unsigned int h) const;
    gfxtest::SEvalVec4 ScratchValue(const CLIREvaluator& e, unsigned int unit,
                                    unsigned int h) const;
    bool OutputIndexed(unsigned int n) const;
    // The vertex table's header, 4D and point-width registers, as the layout asks.
    void AddVertexEntries();
    // values[h] into vertex h's lanes of the register.
    void PutLanes(CLIREvaluator& e, unsigned int reg,
                  const std::vector<gfxtest::SEvalVec4>& values) const;
    unsigned int InputsPerVertex() const;

    SChannelParallelLayout m_Layout;
    const GHAL3D::CGen4ShaderDecomposer* m_pOwner;
    GHAL3D::CGen4ChannelParallelShaderSymbolTable* m_pTable = nullptr;
};
} // namespace lirtest
