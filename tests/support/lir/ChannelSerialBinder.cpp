// ChannelSerialBinder.cpp: the pixel symbol table and scratch layout of the channel-serial
// binder, the placing of IR evaluator state into the LIR evaluator and the reading back.
#include "support/lir/ChannelSerialBinder.h"

#include <map>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "support/lir/ChannelParallelBinder.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;

namespace lirtest
{
namespace
{
// Carries pixel state between IR evaluators and a LIR evaluator by way of a pixel symbol table.
// The constructor reserves the scratch regions, Bind gathers lanes and flag bits of all bound
// pixels and then writes them, and the readers apply the same split of a pixel into pass and
// channel after a run. ScratchDword is the one address formula for both directions, and
// OutputIndexed decides in both whether an output lives in scratch or in registers. The owner must
// therefore give the same answers at Bind and at readback.
constexpr unsigned int kConstants = CGen4ShaderSymbolTable::kNumConstantRegisters;
} // namespace

CChannelSerialBinder::CChannelSerialBinder(const SChannelSerialLayout& layout,
                                           const CGen4ShaderDecomposer* owner)
    : m_Layout(layout), m_pOwner(owner),
      m_Table(layout.shape, layout.temporaries, layout.inputs, layout.outputs,
              static_cast<unsigned int>(layout.arrays.size()))
{
    // Without a table there is nothing to lay out; Bind asserts on the same condition, so the
    // failure shows up in the test that uses the binder.
    if (m_Table.table == nullptr)
    {
        return;
    }
    CGen4PixelShaderSymbolTable& t = *m_Table.table;
    // Scratch: every input, every output, the arrays, each element ElementRows() rows.
    for (unsigned int n = 0; n < layout.inputs * ElementRows(); ++n)
    {
        t.AllocateIndexedInputScratchRegister();
    }
    for (unsigned int n = 0; n < layout.outputs * ElementRows(); ++n)
    {
        t.AllocateIndexedOutputScratchRegister();
    }
    for (unsigned int a = 0; a < layout.arrays.size(); ++a)
    {
        // Counts are in rows, not elements: with 2 passes and 2 registers per pass an element
        // takes 4 * 2 * 2 = 16 rows, so an array of 3 elements reserves 48.
        t.AllocateIndexedTemporaryScratchRegisters(layout.arrays[a] * ElementRows());
        t.SetIndexedTemporaryArraySize(a, layout.arrays[a] * ElementRows());
    }
}

std::vector<const gfxtest::CShaderEvaluator*>
CChannelSerialBinder::Pointers(const std::vector<gfxtest::CShaderEvaluator>& pixels)
{
    // The pointers refer into the caller's vector, which must outlive them and must not reallocate
    // before Bind has run.
    std::vector<const gfxtest::CShaderEvaluator*> out;
    for (const gfxtest::CShaderEvaluator& p : pixels)
    {
        out.push_back(&p);
    }
    return out;
}

bool CChannelSerialBinder::OutputIndexed(unsigned int n) const
{
    return m_pOwner != nullptr && m_pOwner->IsOutputRegisterIndexed(n);
}

uint32_t CChannelSerialBinder::ScratchDword(unsigned int base, unsigned int n, unsigned int a,
                                            unsigned int x) const
{
    // Every value takes P x R rows, R for each pass, written out here by hand rather than
    // taken from the decomposer, so that the tests check its rows against this layout.
    const unsigned int r = m_Table.shape.regSize;
    const unsigned int row = base + r * (Passes() * (4 * n + a) + x / ExecutionSize());
    // Channels 8 and up run on into the next row. With base 10, execution size 16, 2 passes and R
    // = 2, component 2 of element 1 for pixel 21 is at row 10 + 2 * (2 * 6 + 1) = 36, dword 8 * 36
    // + 5 = 293.
    return 8 * row + x % ExecutionSize();
}

void CChannelSerialBinder::Bind(const std::vector<const gfxtest::CShaderEvaluator*>& pixels,
                                CLIREvaluator& e) const
{
    // A failed ASSERT leaves only Bind; the calling test carries on unless it checks for the fatal
    // failure.
    ASSERT_NE(m_Table.table, nullptr);
    // The uniform state below is read from pixels[0], so at least one evaluator is required.
    ASSERT_FALSE(pixels.empty());
    const CGen4PixelShaderSymbolTable& t = *m_Table.table;
    const unsigned int width = ExecutionSize();
    // One register holds lanes of up to eight pixels, so lanes are collected here first and each
    // register is set once, complete.
    std::map<unsigned int, CLIREvaluator::CRegister> registers;
    std::map<unsigned int, uint32_t> flags;
    // Component a of a value whose pass-h register k is reg(h, k), for pixel x.
    auto put = [&](auto reg, unsigned int x, const SEvalVec4& value)
    {
        const unsigned int c = x % width;
        for (unsigned int a = 0; a < 4; ++a)
        {
            // At width 16, pixel 28 is channel 12 of pass 1, which is lane 4 of that pass's
            // register k = 1.
            registers[reg(a, x / width, c / 8)][c % 8] = value.bits[a];
        }
    };
    auto scratch = [&](unsigned int base, unsigned int n, unsigned int x, const SEvalVec4& value)
    {
        for (unsigned int a = 0; a < 4; ++a)
        {
            e.SetScratchDword(ScratchDword(base, n, a, x), value.bits[a]);
        }
    };
    // Evaluators beyond the thread's pixels are ignored, and a shorter list binds just the first
    // pixels.
    for (unsigned int x = 0; x < Pixels() && x < pixels.size(); ++x)
    {
        const gfxtest::CShaderEvaluator& v = *pixels[x];
        for (const auto& [n, value] : v.Temporaries())
        {
            if (n < t.GetNumTemporaries())
            {
                // The init-capture copies n because C++17 does not let a lambda capture a
                // structured binding by reference.
                put([&, n = n](unsigned int a, unsigned int h, unsigned int k)
                    { return t.Temporary(n, a, h, k); },
                    x, value);
            }
        }
        for (const auto& [n, value] : v.Inputs())
        {
            if (n < t.GetNumInputs())
            {
                put([&, n = n](unsigned int a, unsigned int h, unsigned int k)
                    { return t.Input(n, a, h, k); },
                    x, value);
                // An input goes to its registers and to scratch alike, so direct and indexed reads
                // see the same value. An output below goes to one place only.
                scratch(t.GetInputScratchBase(), n, x, value);
            }
        }
        for (const auto& [n, value] : v.Outputs())
        {
            if (OutputIndexed(n))
            {
                scratch(t.GetOutputScratchBase(), n, x, value);
            }
            else if (n < t.GetNumOutputs())
            {
                put([&, n = n](unsigned int a, unsigned int h, unsigned int k)
                    { return t.Output(n, a, h, k); },
                    x, value);
            }
        }
        for (const auto& [key, value] : v.IndexedTemporaries())
        {
            // The key packs the array number in its upper 32 bits and the element in the lower:
            // 0x200000005 is element 5 of array 2.
            scratch(t.GetTemporaryScratchBase(static_cast<unsigned int>(key >> 32)),
                    static_cast<unsigned int>(key), x, value);
        }
        for (unsigned int a = 0; a < 4; ++a)
        {
            // Any nonzero word counts as true and becomes a single bit; at width 16, pixel 21 sets
            // bit 5 of the flag of pass 1.
            if (v.Predicate().bits[a] != 0)
            {
                flags[t.Predicate(0, a, x / width)] |= 1u << (x % width);
            }
        }
    }
    // The uniform state.
    const gfxtest::CShaderEvaluator& first = *pixels[0];
    for (const auto& [n, value] : first.Constants())
    {
        if (n < kConstants)
        {
            for (unsigned int a = 0; a < 4; ++a)
            {
                // Even constants fill lanes 0 to 3 and odd ones lanes 4 to 7, so the map lets two
                // constants share a register without one erasing the other.
                registers[t.ConstantRegister(n)][4 * (n & 1) + a] = value.bits[a];
            }
        }
    }
    BindConstantBuffers(first, e);
    for (const auto& [reg, value] : registers)
    {
        e.SetRegister(reg, value);
    }
    for (unsigned int a = 0; a < 4; ++a)
    {
        for (unsigned int h = 0; h < Passes(); ++h)
        {
            // Looking up a flag no pixel has set yields 0 from the map, so cleared predicates are
            // written too and no earlier value survives.
            e.SetFlag(t.Predicate(0, a, h), flags[t.Predicate(0, a, h)]);
        }
    }
    if (m_pOwner != nullptr)
    {
        std::vector<unsigned int> indexed;
        // The bound is inclusive because it is a register number, not a count; the test inside
        // drops register 0 when it is not indexed.
        for (unsigned int r = 0; r <= m_pOwner->GetMaxIndexedInputRegisterNum(); ++r)
        {
            if (m_pOwner->IsInputRegisterIndexed(r))
            {
                indexed.push_back(r);
            }
        }
        e.SetIndexedInputs(indexed);
    }
}

namespace
{
// The word pixel x holds in the value whose pass-h register k is reg(h, k).
template <class FRegister>
uint32_t WordOf(const CLIREvaluator& e, unsigned int width, unsigned int x, FRegister reg)
{
    // The reverse of the mapping in Bind's put; the caller's lambda has already fixed the value's
    // number and component.
    const unsigned int c = x % width;
    return e.Lane(reg(x / width, c / 8), c % 8);
}
} // namespace

void CChannelSerialBinder::SetD(CLIREvaluator& e, unsigned int j, unsigned int a,
                                const std::vector<uint32_t>& words) const
{
    std::map<unsigned int, CLIREvaluator::CRegister> registers;
    for (unsigned int x = 0; x < Pixels() && x < words.size(); ++x)
    {
        const unsigned int c = x % ExecutionSize();
        // Gathered per register as in Bind; words beyond the thread's pixels are ignored.
        registers[m_Table->D(j, a, x / ExecutionSize(), c / 8)][c % 8] = words[x];
    }
    for (const auto& [reg, value] : registers)
    {
        e.SetRegister(reg, value);
    }
}

SEvalVec4 CChannelSerialBinder::Temporary(const CLIREvaluator& e, unsigned int n,
                                          unsigned int x) const
{
    SEvalVec4 value;
    for (unsigned int a = 0; a < 4; ++a)
    {
        // Unlike Bind, which skips numbers the table does not have, the readers pass n straight
        // on, so it must be below the table's count.
        value.bits[a] =
            WordOf(e, ExecutionSize(), x,
                   [&](unsigned int h, unsigned int k) { return m_Table->Temporary(n, a, h, k); });
    }
    return value;
}

SEvalVec4 CChannelSerialBinder::Output(const CLIREvaluator& e, unsigned int n, unsigned int x) const
{
    SEvalVec4 value;
    for (unsigned int a = 0; a < 4; ++a)
    {
        value.bits[a] = OutputIndexed(n)
                            ? e.ScratchDword(ScratchDword(m_Table->GetOutputScratchBase(), n, a, x))
                            : WordOf(e, ExecutionSize(), x,
                                     [&](unsigned int h, unsigned int k)
                                     { return m_Table->Output(n, a, h, k); });
    }
    return value;
}

SEvalVec4 CChannelSerialBinder::Indexed(const CLIREvaluator& e, unsigned int array,
                                        unsigned int element, unsigned int x) const
{
    SEvalVec4 value;
    for (unsigned int a = 0; a < 4; ++a)
    {
        // The array and element here correspond to the upper and lower halves of the key that Bind
        // unpacks.
        value.bits[a] =
            e.ScratchDword(ScratchDword(m_Table->GetTemporaryScratchBase(array), element, a, x));
    }
    return value;
}

SEvalVec4 CChannelSerialBinder::Predicate(const CLIREvaluator& e, unsigned int x) const
{
    SEvalVec4 value;
    for (unsigned int a = 0; a < 4; ++a)
    {
        const uint32_t bits = e.Flag(m_Table->Predicate(0, a, x / ExecutionSize()));
        // The bit is widened to a full mask, so a predicate word bound as 1 reads back as
        // 0xFFFFFFFF; compare against masks, not against the bound word.
        value.bits[a] = ((bits >> (x % ExecutionSize())) & 1) != 0 ? 0xFFFFFFFFu : 0;
    }
    return value;
}

uint32_t CChannelSerialBinder::S(const CLIREvaluator& e, unsigned int i, unsigned int a,
                                 unsigned int x) const
{
    return WordOf(e, ExecutionSize(), x,
                  [&](unsigned int h, unsigned int k) { return m_Table->S(i, a, h, k); });
}

uint32_t CChannelSerialBinder::D(const CLIREvaluator& e, unsigned int j, unsigned int a,
                                 unsigned int x) const
{
    // Reads the place SetD writes, so a value set there for a pixel comes back unchanged if no
    // instruction overwrote it.
    return WordOf(e, ExecutionSize(), x,
                  [&](unsigned int h, unsigned int k) { return m_Table->D(j, a, h, k); });
}
} // namespace lirtest
