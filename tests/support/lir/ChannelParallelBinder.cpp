// ChannelParallelBinder.cpp: the channel-parallel symbol table of the binder, the placing of
// IR evaluator state into the LIR evaluator and the reading back.
#include "support/lir/ChannelParallelBinder.h"

#include <map>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"

using namespace GHAL3D;
using gfxtest::SEvalVec4;

namespace lirtest
{
namespace
{
// Row width used for every S, D and T row below; a row is kColumns registers, one for each channel
// column.
constexpr unsigned int kColumns = CGen4ChannelParallelShaderSymbolTable::kColumns;
constexpr unsigned int kConstants = CGen4ShaderSymbolTable::kNumConstantRegisters;
} // namespace

// A key of the evaluator's map holds the buffer number in its high 32 bits and the element in its
// low 32. The elements are gathered into one dense array for each buffer, since SetConstants is
// given whole buffers. Elements nobody bound below the highest one read as zero.
void BindConstantBuffers(const gfxtest::CShaderEvaluator& state, CLIREvaluator& e)
{
    std::map<unsigned int, std::vector<uint32_t>> buffers;
    for (const auto& [key, value] : state.ConstantBuffers())
    {
        std::vector<uint32_t>& dwords = buffers[static_cast<unsigned int>(key >> 32)];
        // Widened before the multiplication, so a large element number does not wrap at 32 bits.
        // Key (1 << 32) | 2 gives buffer 1 and at = 8: the array grows to 12 dwords and 8 to 11
        // are filled.
        const size_t at = size_t(static_cast<uint32_t>(key)) * 4;
        // Grows only, so the order in which elements come does not matter and a low element cannot
        // cut off a higher one.
        if (dwords.size() < at + 4)
        {
            dwords.resize(at + 4);
        }
        for (unsigned int c = 0; c < 4; ++c)
        {
            dwords[at + c] = value.bits[c];
        }
    }
    for (auto& [buffer, dwords] : buffers)
    {
        e.SetConstants(buffer, std::move(dwords));
    }
}

// Allocation order fixes the register numbers: payload registers come first, then the virtual
// ones, then scratch. Bind and the read-back methods look every place up in the table, so they
// follow a change here, except that constants and scratch units are reached by base plus offset
// and need consecutive numbers.
CChannelParallelBinder::CChannelParallelBinder(const SChannelParallelLayout& layout,
                                               const CGen4ShaderDecomposer* owner)
    : m_Layout(layout), m_pOwner(owner)
{
    const unsigned int arrays = static_cast<unsigned int>(layout.arrays.size());
    if (layout.executionSize == 8)
    {
        CGen4VertexShaderSymbolTable* table = nullptr;
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor. A failed Create therefore runs on to the null test
        // below.
        EXPECT_EQ(CGen4VertexShaderSymbolTable::Create(1, layout.temporaries, layout.inputs,
                                                       layout.outputs, arrays, table),
                  1u);
        m_pTable = table;
    }
    else
    {
        CGen4GeometryShaderSymbolTable* table = nullptr;
        EXPECT_EQ(CGen4GeometryShaderSymbolTable::Create(2, layout.temporaries, layout.inputs,
                                                         layout.outputs, arrays, 0, 0,
                                                         layout.geometrySources, table),
                  1u);
        m_pTable = table;
    }
    if (m_pTable == nullptr)
    {
        return;
    }
    CGen4ChannelParallelShaderSymbolTable& t = *m_pTable;
    // The payload: the header, the constants, the primitive ID.
    t.SetPayloadR0(t.AllocatePayloadGRFRegister());
    // At execution size 8 a register has eight lanes, room for two four-channel constants; at 4 it
    // has room for one.
    const unsigned int perRegister = layout.executionSize == 8 ? 2 : 1;
    unsigned int first = 0;
    for (unsigned int r = 0; r < kConstants / perRegister; ++r)
    {
        const unsigned int reg = t.AllocatePayloadGRFRegister();
        // Keeps the first number of the run; the loop after this one derives all the others from
        // it.
        first = r == 0 ? reg : first;
    }
    for (unsigned int n = 0; n < kConstants; ++n)
    {
        // With two constants a register, constant 5 is in register first + 2, and Bind puts it in
        // the upper half (5 & 1 = 1). With one it is in first + 5.
        t.SetConstantRegister(n, first + n / perRegister);
    }
    t.SetPrimitiveId(t.AllocatePayloadGRFRegister());
    // The layout flag is part of the loop condition, here and negated in the virtual-register loop
    // below, so each input gets its register from exactly one of the two.
    for (unsigned int n = 0; layout.inputsInPayload && n < layout.inputs; ++n)
    {
        t.SetInput(n, t.AllocatePayloadGRFRegister());
    }
    // The fixed virtual registers.
    for (unsigned int n = 0; n < layout.temporaries; ++n)
    {
        t.SetTemporary(n, t.AllocateVirtualRegister());
    }
    for (unsigned int n = 0; !layout.inputsInPayload && n < layout.inputs; ++n)
    {
        t.SetInput(n, t.AllocateVirtualRegister());
    }
    for (unsigned int n = 0; n < layout.outputs; ++n)
    {
        t.SetOutput(n, t.AllocateVirtualRegister());
    }
    // The row count comes from the table, not from the layout, as the two table types differ in
    // it.
    for (unsigned int i = 0; i < t.GetNumCPScratchSources(); ++i)
    {
        for (unsigned int c = 0; c < kColumns; ++c)
        {
            t.SetS(i, c, t.AllocateVirtualRegister());
        }
    }
    for (unsigned int d = 0; d < 4; ++d)
    {
        for (unsigned int c = 0; c < kColumns; ++c)
        {
            t.SetD(d, c, t.AllocateVirtualRegister());
        }
    }
    for (unsigned int c = 0; c < kColumns; ++c)
    {
        t.SetT(0, c, t.AllocateVirtualRegister());
    }
    t.SetF(0, t.AllocateVirtualRegister());
    t.SetF(1, t.AllocateVirtualRegister());
    t.SetPredicate(0, t.AllocateVirtualRegister());
    if (layout.executionSize == 8)
    {
        AddVertexEntries();
    }
    // Scratch: every input, every output, the arrays.
    for (unsigned int n = 0; n < layout.inputs; ++n)
    {
        // One unit for each input, used by an indexed read or not, so that input n is at the
        // region's base plus n.
        t.AllocateIndexedInputScratchRegister();
    }
    for (unsigned int n = 0; n < layout.outputs; ++n)
    {
        // Outputs that are not indexed get a unit too; this keeps the offset equal to the output
        // number.
        t.AllocateIndexedOutputScratchRegister();
    }
    for (unsigned int a = 0; a < arrays; ++a)
    {
        t.AllocateIndexedTemporaryScratchRegisters(layout.arrays[a]);
        t.SetIndexedTemporaryArraySize(a, layout.arrays[a]);
    }
}

// The binder owns the table, so a pointer taken from Table() must not be used after the binder is
// gone.
CChannelParallelBinder::~CChannelParallelBinder()
{
    CGen4ChannelParallelShaderSymbolTable::Delete(m_pTable);
}

bool CChannelParallelBinder::OutputIndexed(unsigned int n) const
{
    return m_pOwner != nullptr && m_pOwner->IsOutputRegisterIndexed(n);
}

// The stride between vertices in the flat input numbering. With a highest attribute of 3 it is 4,
// and attribute 1 of vertex 2 is input 2 * 4 + 1 = 9.
unsigned int CChannelParallelBinder::InputsPerVertex() const
{
    return (m_pOwner != nullptr ? m_pOwner->GetMaxInputAttribute() : 0) + 1;
}

// Unit 3 starts at dword 24 for vertex 0 and 28 for vertex 1 at execution size 8. At 4 it starts
// at dword 12 and h plays no part.
uint32_t CChannelParallelBinder::ScratchDword(unsigned int unit, unsigned int h) const
{
    return m_Layout.executionSize == 8 ? unit * 8 + 4 * h : unit * 4;
}

// Register values are collected in a map first and written at the end, because two vertices, or
// two constants, share a register and SetRegister takes all its lanes at once. The assertions
// leave only this function, so a caller goes on after a failure unless it checks for one.
void CChannelParallelBinder::Bind(const std::vector<const gfxtest::CShaderEvaluator*>& vertices,
                                  CLIREvaluator& e) const
{
    ASSERT_NE(m_pTable, nullptr);
    ASSERT_FALSE(vertices.empty());
    const CGen4ChannelParallelShaderSymbolTable& t = *m_pTable;
    std::map<unsigned int, CLIREvaluator::CRegister> registers;
    auto put = [&](unsigned int reg, unsigned int h, const SEvalVec4& value)
    {
        CLIREvaluator::CRegister& r = registers[reg];
        for (unsigned int c = 0; c < 4; ++c)
        {
            r[4 * h + c] = value.bits[c];
        }
    };
    auto scratch = [&](unsigned int unit, unsigned int h, const SEvalVec4& value)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            e.SetScratchDword(ScratchDword(unit, h) + c, value.bits[c]);
        }
    };
    uint32_t predicate = 0;
    // Bounded both ways: evaluators beyond Vertices() are ignored, and one evaluator is enough at
    // execution size 8.
    for (unsigned int h = 0; h < Vertices() && h < vertices.size(); ++h)
    {
        const gfxtest::CShaderEvaluator& v = *vertices[h];
        for (const auto& [n, value] : v.Temporaries())
        {
            // State the table has no register for is skipped without a failure; the same holds for
            // inputs and constants.
            if (n < t.GetNumTemporaries())
            {
                put(t.Temporary(n), h, value);
            }
        }
        // An input goes to its register and to scratch, so direct and indexed reads of it see the
        // same value.
        auto input = [&](unsigned int n, const SEvalVec4& value)
        {
            if (n < t.GetNumInputs())
            {
                put(t.Input(n), h, value);
                scratch(t.GetInputScratchBase() + n, h, value);
            }
        };
        for (const auto& [n, value] : v.Inputs())
        {
            input(n, value);
        }
        for (const auto& [key, value] : v.VertexInputs())
        {
            // The vertex is in the key's high half and the attribute in its low half. These come
            // after Inputs(), so where both name the same flat input, this value stays.
            input(static_cast<unsigned int>(key) +
                      static_cast<unsigned int>(key >> 32) * InputsPerVertex(),
                  value);
        }
        for (const auto& [n, value] : v.Outputs())
        {
            // An indexed output is placed in scratch alone. Output() makes the same test, so both
            // sides agree on where the value is.
            if (OutputIndexed(n))
            {
                scratch(t.GetOutputScratchBase() + n, h, value);
            }
            else if (n < t.GetNumOutputs())
            {
                put(t.Output(n), h, value);
            }
        }
        for (const auto& [key, value] : v.IndexedTemporaries())
        {
            scratch(t.GetTemporaryScratchBase(static_cast<unsigned int>(key >> 32)) +
                        static_cast<unsigned int>(key),
                    h, value);
        }
        for (unsigned int c = 0; c < 4; ++c)
        {
            // Any nonzero word counts as true. Channel 2 of vertex 1 sets bit 4 * 1 + 2 = 6, that
            // is 0x40.
            predicate |= (v.Predicate().bits[c] != 0 ? 1u : 0u) << (4 * h + c);
        }
        const uint32_t id = v.PrimitiveId();
        // The words in y, z and w all differ from the ID, so code that reads the wrong channel
        // gets a different value.
        put(t.PrimitiveId(), h, SEvalVec4::Words(id, ~id, id ^ 0x5555u, id + 7));
    }
    // The uniform state.
    const gfxtest::CShaderEvaluator& first = *vertices[0];
    for (const auto& [n, value] : first.Constants())
    {
        if (n < kConstants)
        {
            const unsigned int half = m_Layout.executionSize == 8 ? (n & 1) : 0;
            // Here put's second argument picks the half of the register that holds the constant,
            // not a vertex.
            put(t.ConstantRegister(n), half, value);
        }
    }
    BindConstantBuffers(first, e);
    for (const auto& [reg, value] : registers)
    {
        e.SetRegister(reg, value);
    }
    // Written even when no bit is set, so a reused evaluator does not keep the predicate of an
    // earlier Bind.
    e.SetFlag(t.Predicate(0), predicate);
}

SEvalVec4 CChannelParallelBinder::Value(const CLIREvaluator& e, unsigned int reg,
                                        unsigned int h) const
{
    return SEvalVec4::Words(e.Lane(reg, 4 * h), e.Lane(reg, 4 * h + 1), e.Lane(reg, 4 * h + 2),
                            e.Lane(reg, 4 * h + 3));
}

SEvalVec4 CChannelParallelBinder::ScratchValue(const CLIREvaluator& e, unsigned int unit,
                                               unsigned int h) const
{
    const uint32_t d = ScratchDword(unit, h);
    return SEvalVec4::Words(e.ScratchDword(d), e.ScratchDword(d + 1), e.ScratchDword(d + 2),
                            e.ScratchDword(d + 3));
}

SEvalVec4 CChannelParallelBinder::Temporary(const CLIREvaluator& e, unsigned int n,
                                            unsigned int h) const
{
    return Value(e, m_pTable->Temporary(n), h);
}

SEvalVec4 CChannelParallelBinder::Output(const CLIREvaluator& e, unsigned int n,
                                         unsigned int h) const
{
    return OutputIndexed(n) ? ScratchValue(e, m_pTable->GetOutputScratchBase() + n, h)
                            : Value(e, m_pTable->Output(n), h);
}

SEvalVec4 CChannelParallelBinder::Indexed(const CLIREvaluator& e, unsigned int array,
                                          unsigned int element, unsigned int h) const
{
    return ScratchValue(e, m_pTable->GetTemporaryScratchBase(array) + element, h);
}

// The inverse of the packing in Bind, but normalised: a predicate channel bound as 5 reads back as
// 0xFFFFFFFF.
SEvalVec4 CChannelParallelBinder::Predicate(const CLIREvaluator& e, unsigned int h) const
{
    const uint32_t bits = e.Flag(m_pTable->Predicate(0));
    SEvalVec4 value;
    for (unsigned int c = 0; c < 4; ++c)
    {
        value.bits[c] = ((bits >> (4 * h + c)) & 1) != 0 ? 0xFFFFFFFFu : 0;
    }
    return value;
}
// ----- the vertex table's own entries -----

void CChannelParallelBinder::AddVertexEntries()
{
    // The cast holds because the constructor calls this at execution size 8 alone, where it made a
    // vertex table.
    CGen4VertexShaderSymbolTable& t = static_cast<CGen4VertexShaderSymbolTable&>(*m_pTable);
    t.SetVUEHeaderL(t.AllocateVirtualRegister());
    t.SetVUEHeaderH(t.AllocateVirtualRegister());
    // Register 0 is the payload header, so 0 can stand for an absent entry;
    // BindPointWidthConstants tests for it.
    t.SetVUEHeader4DNDCSpacePosition(m_Layout.fourD ? t.AllocateVirtualRegister() : 0);
    t.SetPointWidthConstants(m_Layout.pointWidthConstants ? t.AllocateVirtualRegister() : 0);
}

// Replaces the whole register. A vertex without a value gets the lanes of a fresh register, not
// what Bind left there, so pass a value for each vertex whose lanes matter.
void CChannelParallelBinder::PutLanes(CLIREvaluator& e, unsigned int reg,
                                      const std::vector<SEvalVec4>& values) const
{
    CLIREvaluator::CRegister r{};
    for (unsigned int h = 0; h < Vertices() && h < values.size(); ++h)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            r[4 * h + c] = values[h].bits[c];
        }
    }
    e.SetRegister(reg, r);
}

// Needs a vertex table, as the cast is unchecked, and a layout with pointWidthConstants set.
void CChannelParallelBinder::BindPointWidthConstants(CLIREvaluator& e, float minimum,
                                                     float maximum, float depth) const
{
    const CGen4VertexShaderSymbolTable& t =
        static_cast<const CGen4VertexShaderSymbolTable&>(*m_pTable);
    ASSERT_NE(t.PointWidthConstants(), 0u) << "the layout has no point-width constants";
    const SEvalVec4 constants = SEvalVec4::Floats(minimum, maximum, depth, 0);
    PutLanes(e, t.PointWidthConstants(), {constants, constants});
}

void CChannelParallelBinder::BindDeliveredHeader(CLIREvaluator& e,
                                                 const std::vector<SEvalVec4>& low,
                                                 const std::vector<SEvalVec4>& high) const
{
    const CGen4VertexShaderSymbolTable& t =
        static_cast<const CGen4VertexShaderSymbolTable&>(*m_pTable);
    PutLanes(e, t.VUEHeaderL(), low);
    PutLanes(e, t.VUEHeaderH(), high);
}

// Writes the register alone. The scratch copy that Bind makes of an input is left as it was, so
// indexed reads do not see this value.
void CChannelParallelBinder::BindDeliveredElement(CLIREvaluator& e, unsigned int n,
                                                  const std::vector<SEvalVec4>& values) const
{
    PutLanes(e, m_pTable->Input(n), values);
}
} // namespace lirtest
