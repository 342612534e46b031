// LIREvaluatorVertex.cpp: the vertex-stage opcodes of the LIR evaluator: the point-size
// conversion into the header's fixed-point form and the URB writes (see LIREvaluator.h).
#include <cmath>
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4VSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4VSWriteURBInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
// The header's point width from a float: (s * 8 + 0.5) converted to an unsigned integer by
// truncation (negative and NaN to 0, beyond the range to all ones), then shifted to bit 8.
uint32_t PointWidthFixed(uint32_t bits)
{
    float s = 0;
    std::memcpy(&s, &bits, sizeof(s));
    const float scaled = s * 8.0f + 0.5f;
    uint32_t whole = 0;
    if (std::isnan(scaled) || scaled <= 0.0f)
    {
        whole = 0;
    }
    else if (scaled >= 4294967296.0f)
    {
        whole = 0xFFFFFFFFu;
    }
    else
    {
        whole = static_cast<uint32_t>(scaled);
    }
    return whole << 8;
}
} // namespace

bool CLIREvaluator::RunVSALU(const CGen4LIRInstruction& in)
{
    const CGen4VSALUInstruction* own = dynamic_cast<const CGen4VSALUInstruction*>(&in);
    if (own == nullptr || own->GetOpcode() != GEN4_VSIL_OPCODE_POINTSIZEFLOATTOFIXED)
    {
        return in.IsOutputInstruction() ? Record(in) : Fail(in, "an instruction it does not know");
    }
    if (in.GetNumRegSources() < 1 || in.GetNumRegDestinations() < 1)
    {
        return Fail(in, "a point-size conversion without its operands");
    }
    const uint32_t channels = Channels(in);
    // Every channel of a group of four reads the channel the x selector names.
    const unsigned int selector = in.GetRegSourceSwizzle(0).m_value & 3;
    std::vector<std::pair<unsigned int, uint32_t>> results;
    for (unsigned int c = 0; c < kMaxChannels; ++c)
    {
        if (((channels >> c) & 1) == 0)
        {
            continue;
        }
        const unsigned int from = 4 * (c / 4) + selector;
        unsigned int reg = 0;
        unsigned int lane = 0;
        if (!SourcePlace(in, SERIAL, 0, 0, from, reg, lane))
        {
            return false;
        }
        results.emplace_back(c, PointWidthFixed(Lane(reg, lane)));
    }
    CopyPredicateSources(in);
    for (const auto& [c, value] : results)
    {
        if (!WriteDestination(in, PARALLEL, 0, 0, c, value))
        {
            return false;
        }
    }
    return true;
}

bool CLIREvaluator::RunURBWrite(const CGen4LIRInstruction& in)
{
    if (!Record(in))
    {
        return false;
    }
    const CGen4VSWriteURBInstruction* own = dynamic_cast<const CGen4VSWriteURBInstruction*>(&in);
    if (own == nullptr)
    {
        return true; // a test's own output instruction of the kind: the output alone
    }
    SURBWrite record;
    record.message = m_Outputs.back();
    record.urbOffset = own->GetURBOffset();
    record.lastWrite = own->GetLastWrite();
    m_URBWrites.push_back(record);
    return true;
}
} // namespace lirtest
