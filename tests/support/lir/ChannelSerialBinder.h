// ChannelSerialBinder.h: lirtest::CChannelSerialBinder, the bridge between the shader IR
// evaluator and the LIR evaluator for channel-serial (pixel) code, beside the channel-parallel
// binder (ChannelParallelBinder.h) and sharing its pieces. It owns a pixel symbol table of a
// dispatch shape filled with the csreg numbers (StageSymbolTables.h) and a scratch layout,
// puts the state of one IR evaluator per pixel where that table puts it, and reads it back
// from a LIR run, so that a test can check by values what the channel-serial decomposer's
// loads and stores do.
//
//   lirtest::CChannelSerialBinder b({lirtest::EPixelShape::SIMD32}, &owner);  // 32 pixels
//   std::vector<gfxtest::CShaderEvaluator> pixels(b.Pixels());  ... SetTemporary ...
//   ... decompose with b.Table() ...
//   lirtest::CLIREvaluator e(b.ExecutionSize());
//   b.Bind(b.Pointers(pixels), e);
//   ASSERT_TRUE(e.Run(*graph.graph));
//   EXPECT_EQ(b.Temporary(e, 2, 17), ...);          // temporary 2 of pixel 17
//
// The layout. Pixel x runs in pass h = x / E as channel c = x mod E (E the execution size);
// component a of a value lives in the value's registers of pass h, register c / 8, lane
// c mod 8 (the table's Temporary(n, a, h, k), Input, Output, S, D). Scratch holds every input
// in the indexed-input region, every output the owner declares indexed in the indexed-output
// region, and the indexed-temporary arrays of the layout's sizes (in elements); component a
// of element n of a region based at row B is, for pass h, the R rows from
// B + R (P (4n + a) + h) on, channel c at dword 8 row + c (each pixel's word at its lane's
// four-byte offset). The predicate's component a is flag Predicate(0, a, h), bit c. Constant
// registers and constant buffers are uniform and come from the first evaluator: constant
// register n fills lanes 4 (n mod 2) .. 4 (n mod 2) + 3 of its register. The owner also
// answers which inputs the lookup table addresses (SetIndexedInputs of the LIR evaluator).
#pragma once

#include <cstdint>
#include <vector>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "support/lir/LIREvaluator.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderEvaluator.h"

namespace lirtest
{
struct SChannelSerialLayout
{
    EPixelShape shape = EPixelShape::SIMD16;
    unsigned int temporaries = 8;
    unsigned int inputs = 8;
    unsigned int outputs = 8;
    // The sizes of the indexed-temporary arrays, in elements.
    std::vector<unsigned int> arrays;
};

class CChannelSerialBinder
{
public:
    // The owner answers which outputs and inputs are indexed (none without one); it is not
    // referenced.
    explicit CChannelSerialBinder(const SChannelSerialLayout& layout,
                                  const GHAL3D::CGen4ShaderDecomposer* owner = nullptr);
    CChannelSerialBinder(const CChannelSerialBinder&) = delete;
    CChannelSerialBinder& operator=(const CChannelSerialBinder&) = delete;

    // For an owner made over this binder's table.
    void SetOwner(const GHAL3D::CGen4ShaderDecomposer* owner) { m_pOwner = owner; }
    GHAL3D::CGen4PixelShaderSymbolTable* Table() const { return m_Table.table; }
    unsigned int ExecutionSize() const { return m_Table.shape.executionSize; }
    unsigned int Passes() const { return m_Table.shape.passes; }
    // The pixels one thread holds: the execution size times the passes.
    unsigned int Pixels() const { return ExecutionSize() * Passes(); }
    // Scratch rows of one element: four components of P x R rows.
    unsigned int ElementRows() const { return 4 * Passes() * m_Table.shape.regSize; }

    // Puts pixels[x]'s state into pixel x (up to Pixels()).
    void Bind(const std::vector<const gfxtest::CShaderEvaluator*>& pixels, CLIREvaluator& e) const;
    static std::vector<const gfxtest::CShaderEvaluator*>
    Pointers(const std::vector<gfxtest::CShaderEvaluator>& pixels);

    // Component a of D(j) of pixel x := words[x], for every pixel (the value a handler computed,
    // for a store to take).
    void SetD(CLIREvaluator& e, unsigned int j, unsigned int a,
              const std::vector<uint32_t>& words) const;

    // ----- what a run left, for pixel x -----
    gfxtest::SEvalVec4 Temporary(const CLIREvaluator& e, unsigned int n, unsigned int x) const;
    gfxtest::SEvalVec4 Output(const CLIREvaluator& e, unsigned int n, unsigned int x) const;
    gfxtest::SEvalVec4 Indexed(const CLIREvaluator& e, unsigned int array, unsigned int element,
                               unsigned int x) const;
    // All ones where the predicate's bit is set, else zero.
    gfxtest::SEvalVec4 Predicate(const CLIREvaluator& e, unsigned int x) const;
    // The word pixel x holds in component a of S(i) or D(j).
    uint32_t S(const CLIREvaluator& e, unsigned int i, unsigned int a, unsigned int x) const;
    uint32_t D(const CLIREvaluator& e, unsigned int j, unsigned int a, unsigned int x) const;
    // The scratch dword of pixel x in component a of element n of the region at row `base`.
    uint32_t ScratchDword(unsigned int base, unsigned int n, unsigned int a, unsigned int x) const;

private:
    bool OutputIndexed(unsigned int n) const;

    SChannelSerialLayout m_Layout;
    const GHAL3D::CGen4ShaderDecomposer* m_pOwner;
    SPixelSymbolTable m_Table;
};
} // namespace lirtest
