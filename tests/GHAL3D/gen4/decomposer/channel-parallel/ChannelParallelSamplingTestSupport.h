// ChannelParallelSamplingTestSupport.h: the fixture of the channel-parallel sampling tests: a
// decomposer of a chosen family over a binder's table with recognisable resources, the text of
// what it emits with every register named by its symbol-table row, the IR sampling
// instructions, and a run of the emitted list on the LIR evaluator.
#pragma once

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "support/FakeGhalInterface.h"
#include "support/lir/ChannelParallelBinder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/LIRGraphBuilder.h"
#include "support/lir/StageOwnerDecomposer.h"
#include "support/shader/ShaderIRBuilder.h"

namespace cpsampling
{
using namespace GHAL3D;
namespace ir = gfxtest::ir;
using gfxtest::SEvalVec4;

typedef CGen4ChannelParallelShaderDecomposer CP;

constexpr unsigned int kCube = 3;    // resource 3 is a cube map
constexpr unsigned int kTexture = 1; // resource 1 is two-dimensional
constexpr unsigned int kVolume = 2;  // resource 2 is three-dimensional
constexpr unsigned int kBuffer = 4;  // resource 4: type 1
constexpr unsigned int kUnknown = 5; // resource 5: type 8

inline float Float(uint32_t word)
{
    float f = 0;
    std::memcpy(&f, &word, sizeof(f));
    return f;
}

// A decomposer of family 3 over a binder's table, and the text of what it emits with every
// register of the table named by its row: S0..S9, D0, D1, D1.1 .. D1.3, F0, F1, P, R0, T0..T9.
struct SSampling
{
    gfxtest::FakeGhalInterface ghal;
    lirtest::CStageOwnerDecomposer owner;
    lirtest::CChannelParallelBinder binder;
    CP* cp = nullptr;

    static lirtest::SChannelParallelLayout Layout(unsigned int executionSize)
    {
        lirtest::SChannelParallelLayout layout;
        layout.executionSize = executionSize;
        layout.temporaries = 10;
        return layout;
    }
    explicit SSampling(unsigned int executionSize = 8, unsigned int family = 3)
        : binder(Layout(executionSize), &owner)
    {
        owner.ResourceType(kTexture, 4)
            .ResourceType(kVolume, 6)
            .ResourceType(kCube, 7)
            .ResourceType(kBuffer, 1)
            .ResourceType(kUnknown, 8);
        EXPECT_EQ(CP::Create(ghal.GlobalData(), PLATFORM{10, family, family}, executionSize, &owner,
                             binder.Table(), cp),
                  1u);
    }
    ~SSampling() { CP::Delete(cp); }
    SSampling(const SSampling&) = delete;
    SSampling& operator=(const SSampling&) = delete;

    // The instruction through the dispatch into `list`.
    RETVAL Decompose(const ir::CIns& in, CGen4LIRInstructionList* list)
    {
        CShaderInstructionList* instructions = nullptr;
        EXPECT_EQ(CShaderInstructionList::Create(instructions), 1u);
        CShaderInstruction i = in.Get();
        EXPECT_EQ(instructions->AddInstruction(i), 1u);
        EXPECT_EQ(instructions->FindInstructionPointers(), 1u);
        const RETVAL result = cp->Decompose(0, instructions, list);
        CShaderInstructionList::Delete(instructions);
        return result;
    }

    std::vector<std::string> Lines(const CGen4LIRInstructionList& list) const
    {
        const CGen4ChannelParallelShaderSymbolTable& t = *binder.Table();
        std::vector<std::pair<std::string, unsigned int>> names;
        for (unsigned int i = 0; i < 10; ++i)
        {
            names.push_back({"S" + std::to_string(i), t.S(i, 0)});
            names.push_back({"T" + std::to_string(i), t.Temporary(i)});
        }
        names.push_back({"D0", t.D(0, 0)});
        names.push_back({"D1", t.D(1, 0)});
        for (unsigned int k = 1; k < 4; ++k)
        {
            names.push_back({"D1." + std::to_string(k), t.D(1, k)});
        }
        names.push_back({"F0", t.F(0)});
        names.push_back({"F1", t.F(1)});
        names.push_back({"P", t.Predicate(0)});
        names.push_back({"R0", t.PayloadR0()});
        std::vector<std::string> lines;
        for (unsigned int k = 0; k < list.GetNumInstructions(); ++k)
        {
            std::string line = lirtest::DumpInstruction(*list.GetInstruction(k));
            std::string out;
            bool inList = false; // inside "r[12,13]"
            for (size_t at = 0; at < line.size();)
            {
                const char c = line[at];
                const bool starts =
                    ((c == 'r' || c == 'f') &&
                     (at == 0 || !isalnum(static_cast<unsigned char>(line[at - 1])))) ||
                    (inList && (c == '[' || c == ','));
                if (c == 'r' && at + 1 < line.size() && line[at + 1] == '[')
                {
                    inList = true;
                }
                if (c == ']')
                {
                    inList = false;
                }
                if (!starts || at + 1 >= line.size() ||
                    !isdigit(static_cast<unsigned char>(line[at + 1])))
                {
                    out += line[at++];
                    continue;
                }
                size_t end = at + 1;
                while (end < line.size() && isdigit(static_cast<unsigned char>(line[end])))
                {
                    ++end;
                }
                const std::string number = line.substr(at + 1, end - at - 1);
                const unsigned int reg = static_cast<unsigned int>(std::stoul(number));
                std::string name;
                for (const auto& n : names)
                {
                    if (n.second == reg)
                    {
                        name = n.first;
                        break;
                    }
                }
                out += c + (name.empty() ? number : "{" + name + "}");
                at = end;
            }
            lines.push_back(out);
        }
        return lines;
    }
};

inline ir::SOperand Sampler(unsigned int n)
{
    return ir::Register(SHADER_REGISTER_FILE_SAMPLER, n);
}

inline ir::CIns Gradient(const ir::SDestination& d, const ir::SOperand& coordinate,
                         const ir::SOperand& resource, const ir::SOperand& ddx,
                         const ir::SOperand& ddy)
{
    return ir::CIns(SHADER_OPCODE(109)).D(d).S(coordinate).S(resource).S(Sampler(2)).S(ddx).S(ddy);
}
inline ir::CIns Simd8(unsigned int opcode, const ir::SDestination& d,
                      const ir::SOperand& coordinate, const ir::SOperand& resource,
                      const ir::SOperand& third, const ir::SOperand* fourth = nullptr)
{
    ir::CIns in{static_cast<SHADER_OPCODE>(opcode)};
    in.D(d).S(coordinate).S(resource).S(Sampler(2)).S(third);
    if (fourth != nullptr)
    {
        in.S(*fourth);
    }
    return in;
}

// Runs the list on the evaluator with temporaries 3, 4, 5 (and 6) of each vertex bound.
struct SRun
{
    lirtest::CLIREvaluator e{8};
    bool ok = false;

    SRun(SSampling& s, lirtest::BuiltGraph& b, const std::vector<std::vector<SEvalVec4>>& temps)
    {
        b.Build();
        EXPECT_EQ(b.result, 1u);
        std::vector<gfxtest::CShaderEvaluator> states(2);
        for (unsigned int h = 0; h < 2; ++h)
        {
            for (unsigned int n = 0; n < 10; ++n)
            {
                states[h].SetTemporary(n, n >= 3 && n - 3 < temps[h].size()
                                              ? temps[h][n - 3]
                                              : SEvalVec4::Floats(-9, -9, -9, -9));
            }
        }
        s.binder.Bind({&states[0], &states[1]}, e);
        ok = e.Run(*b.graph);
        EXPECT_TRUE(ok) << e.Error() << "\n" << lirtest::DumpList(*b.list.get());
    }
};

constexpr unsigned int kTexelLoadWaByte = 20;
constexpr unsigned char kTexelLoadWa = 0x2;
constexpr unsigned int kLine = 6;       // resource 6: one-dimensional
constexpr unsigned int kLineArray = 7;  // resource 7: one-dimensional array
constexpr unsigned int kPlaneArray = 8; // resource 8: two-dimensional array

// The sampling fixture with the one- and two-dimensional array types and the texel-load
// workaround bit.
struct STexture : SSampling
{
    explicit STexture(bool wa = false, unsigned int executionSize = 8, unsigned int family = 3)
        : SSampling(executionSize, family)
    {
        owner.ResourceType(kLine, 2).ResourceType(kLineArray, 3).ResourceType(kPlaneArray, 5);
        ghal.Set(kTexelLoadWaByte, kTexelLoadWa, wa);
    }
};

inline ir::CIns TexelLoad(const ir::SDestination& d, const ir::SOperand& address,
                          unsigned int resource)
{
    return ir::CIns(SHADER_OPCODE(106)).D(d).S(address).S(ir::Resource(resource));
}
inline ir::CIns Sample(unsigned int opcode, const ir::SDestination& d, const ir::SOperand& address,
                       const ir::SOperand& resource, unsigned int sampler = 2,
                       const ir::SOperand* extra = nullptr)
{
    ir::CIns in{static_cast<SHADER_OPCODE>(opcode)};
    in.D(d).S(address).S(resource).S(Sampler(sampler));
    if (extra != nullptr)
    {
        in.S(*extra);
    }
    return in;
}

// ----- the plain reference of cube faces -----

struct SFace
{
    unsigned int major, s, t;
    bool positive, negateS, negateT;
};
// The face convention: +X, -X, +Y, -Y, +Z, -Z.
constexpr SFace kFaces[6] = {{0, 2, 1, true, true, true},   {0, 2, 1, false, false, true},
                             {1, 0, 2, true, false, false}, {1, 0, 2, false, false, true},
                             {2, 0, 1, true, false, true},  {2, 0, 1, false, true, true}};

// The face of a direction as the gradient form selects it: z over y only when larger, then
// that over x only when larger; the negative side when the major component is below 0.
inline unsigned int FaceOf(const double v[3])
{
    unsigned int axis = std::fabs(v[2]) > std::fabs(v[1]) ? 2 : 1;
    if (!(std::fabs(v[axis]) > std::fabs(v[0])))
    {
        axis = 0;
    }
    return 2 * axis + (v[axis] < 0 ? 1 : 0);
}
// Face coordinate j (0 s, 1 t) of direction v on face f.
inline double FaceCoordinate(unsigned int f, const double v[3], unsigned int j)
{
    const SFace& face = kFaces[f];
    const double value = v[j == 0 ? face.s : face.t] / std::fabs(v[face.major]);
    return (j == 0 ? face.negateS : face.negateT) ? -value : value;
}
// Its derivative along d by central differences.
inline double FaceDerivative(unsigned int f, const double v[3], const double d[3], unsigned int j)
{
    const double h = 1e-4;
    double plus[3];
    double minus[3];
    for (unsigned int k = 0; k < 3; ++k)
    {
        plus[k] = v[k] + h * d[k];
        minus[k] = v[k] - h * d[k];
    }
    return (FaceCoordinate(f, plus, j) - FaceCoordinate(f, minus, j)) / (2 * h);
}
} // namespace cpsampling
