// CGen4CPALUFoldingTestSupport.h: what the channel-parallel folding tests share: a
// register-immediate map and an SSA mapping table for one fold, the known values of
// registers, and a fold that checks that the folded instruction stays as it was.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/lir/passes/CGen4RegImmedMap.h"
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"

namespace cpfold
{
inline uint32_t B(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float Fl(uint32_t u)
{
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

inline std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", v);
    return text;
}

// One fold: the map, the table, and the values known per register channel.
struct SFold
{
    GHAL3D::CGen4RegImmedMap* map = nullptr;
    GHAL3D::CGen4SSAMappingTable* ssa = nullptr;

    SFold()
    {
        EXPECT_EQ(GHAL3D::CGen4RegImmedMap::Create(map), 1u);
        EXPECT_EQ(GHAL3D::CGen4SSAMappingTable::Create(ssa), 1u);
    }
    ~SFold()
    {
        GHAL3D::CGen4RegImmedMap::Delete(map);
        GHAL3D::CGen4SSAMappingTable::Delete(ssa);
    }
    SFold(const SFold&) = delete;
    SFold& operator=(const SFold&) = delete;

    // Channels x..w of the register (those of the mask) hold the values.
    void Known(unsigned int reg, std::array<uint32_t, 4> v, uint32_t mask = 0xF)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            if (((mask >> c) & 1) != 0)
            {
                EXPECT_EQ(map->SetRegisterChannelImmedMapping(
                              reg, static_cast<G4HDL::EU_CHANNEL>(c), v[c]),
                          1u);
            }
        }
    }
    void KnownF(unsigned int reg, std::array<float, 4> v, uint32_t mask = 0xF)
    {
        Known(reg, {B(v[0]), B(v[1]), B(v[2]), B(v[3])}, mask);
    }
    void Uniform(unsigned int reg, uint32_t v) { Known(reg, {v, v, v, v}); }
    void UniformF(unsigned int reg, float v) { Uniform(reg, B(v)); }

    // Folds the instruction of the description: the dump of the replacement ("" for none),
    // with the result checked to be `result`. The folded instruction's dump must not change.
    std::string Fold(const lirtest::Ins& d, GHAL3D::RETVAL result = 1)
    {
        lirtest::Ref<GHAL3D::CGen4LIRInstruction> in = lirtest::MakeOwned(d);
        if (in.get() == nullptr)
        {
            return "(not made)";
        }
        const std::string before = lirtest::DumpInstruction(*in);
        GHAL3D::CGen4LIRInstruction* out = reinterpret_cast<GHAL3D::CGen4LIRInstruction*>(1);
        EXPECT_EQ(in->ConstantFolding(out, ssa, map), result);
        EXPECT_EQ(lirtest::DumpInstruction(*in), before);
        lirtest::Ref<GHAL3D::CGen4LIRInstruction> made(out);
        if ((result & 1) == 0)
        {
            EXPECT_EQ(out, nullptr);
        }
        return out != nullptr ? lirtest::DumpInstruction(*out) : std::string();
    }
};

inline GHAL3D::CGen4CPALUInstruction& CP(const lirtest::Ref<GHAL3D::CGen4LIRInstruction>& in)
{
    return static_cast<GHAL3D::CGen4CPALUInstruction&>(*in);
}
} // namespace cpfold
