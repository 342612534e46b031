// LIREvaluatorGeometry.cpp: the geometry-stage ALU opcodes the evaluator runs (see
// LIREvaluator.h): the AND of an immediate, the flag copy, the pair compare into a flag and the
// primitive-ID buffer's read and write.
#include <cmath>
#include <cstring>

#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "support/lir/LIREvaluator.h"

using namespace GHAL3D;

namespace lirtest
{
namespace
{
float AsFloatBits(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}
} // namespace

bool CLIREvaluator::RunGSALU(const CGen4LIRInstruction& in)
{
    const CGen4GSALUInstruction& gs = static_cast<const CGen4GSALUInstruction&>(in);
    const uint32_t channels = Channels(in);
    switch (gs.GetOpcode())
    {
    case GEN4_GSIL_AND_IMM:
    {
        const unsigned int parts = in.GetDestinationRegSize(0);
        const uint32_t mask = in.GetRegDestinationWriteMask(0).m_value;
        const uint8_t swizzle = in.GetRegSourceSwizzle(0).m_value;
        const uint32_t imm = in.GetImmSourceValue(0);
        for (unsigned int p = 0; p < parts; ++p)
        {
            const CRegister source = Lanes(in.GetRegSource(0, p));
            for (unsigned int c = 0; c < 4; ++c)
            {
                if (((channels >> c) & 1) != 0 && ((mask >> c) & 1) != 0)
                {
                    Register(in.GetRegDestination(0, p))[c] =
                        source[(swizzle >> (2 * c)) & 3] & imm;
                }
            }
        }
        return true;
    }
    case GEN4_GSIL_FLAGTOREG:
    {
        const uint32_t bits = Flag(in.GetFlagSource(0));
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (((channels >> c) & 1) != 0)
            {
                Register(in.GetRegDestination(0, 0))[c] = bits;
            }
        }
        return true;
    }
    case GEN4_GSIL_CMPN_GE_IMM:
    {
        if ((channels & 0xF) == 0)
        {
            return true;
        }
        const float imm = AsFloatBits(in.GetImmSourceValue(0));
        for (unsigned int k = 0; k < in.GetSourceRegSize(0) && k < 8; ++k)
        {
            const CRegister source = Lanes(in.GetRegSource(0, k));
            for (unsigned int l = 0; l < 4; ++l)
            {
                const float value = AsFloatBits(source[l]);
                WriteFlag(in.GetFlagDestination(0), 4 * k + l, value >= imm || std::isnan(imm));
            }
        }
        return true;
    }
    case GEN4_GSIL_READ_PRIMITIVE_ID:
        if ((channels & 0xF) != 0)
        {
            for (unsigned int p = 0; p < in.GetDestinationRegSize(0); ++p)
            {
                Register(in.GetRegDestination(0, p)).fill(m_PrimitiveIdBuffer);
            }
        }
        return true;
    case GEN4_GSIL_WRITE_PRIMITIVE_ID:
        if ((channels & 0xF) == 0)
        {
            return true;
        }
        if (!Record(in))
        {
            return false;
        }
        m_PrimitiveIdBuffer = Lanes(in.GetRegSource(1, 0))[0];
        for (unsigned int d = 0; d < in.GetNumRegDestinations(); ++d)
        {
            for (unsigned int p = 0; p < in.GetDestinationRegSize(d); ++p)
            {
                Register(in.GetRegDestination(d, p)).fill(m_PrimitiveIdBuffer);
            }
        }
        return true;
    default:
        return in.IsOutputInstruction() ? Record(in)
                                        : Fail(in, "a geometry instruction it does not know");
    }
}
} // namespace lirtest
