// CGen4SetupKernelOnTheGPUTest.cpp: the triangle setup kernel the driver builds, run as the
// stand-in GPU runs a setup thread (its payload from the vertices' URB entries and the
// primitive's deltas, its URB writes landing in the setup entry), writes the plane equations
// of the position and of a texture coordinate into the setup entry as computed by hand; with
// two-sided colour the kernel takes the back colour when the GPU marks the primitive
// back-facing in its payload; the line kernel, given a line's payload, writes the texture
// coordinate's gradient along the line.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "GHAL3D/gen4/kernels/SetupTestSupport.h"
#include "Platform/GPU/GpuSetup.h"

namespace
{
using GHAL3D::CGen4SetupKernelProgram;
using PlatformGPU::SetupVertex;
using PlatformGPU::Urb;

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Runs the setup kernel the driver builds for `key` as the GPU runs a setup thread: each
// vertex's entry (its words, from dword 0) in a VS entry, the primitive of those vertices at
// the screen positions (z 0.5, w 1) with its facing; `rows` gets the first three registers of
// the setup entry the kernel wrote.
void RunOnTheGPU(const gfxtest::SetupKeyBuilder& key,
                 const std::vector<std::vector<uint32_t>>& entries,
                 const std::vector<std::array<float, 2>>& screen, bool backFacing,
                 uint32_t (&rows)[24])
{
    gfxtest::FakeGhalInterface wa;
    CGen4SetupKernelProgram* program = nullptr;
    ASSERT_EQ(CGen4SetupKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                              gfxtest::KernelCapsOf(7), nullptr, nullptr, nullptr,
                                              &key.key, nullptr, program),
              1u);
    ASSERT_EQ(program->GetConstantURBEntryReadLength(), 0u);
    const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*program->GetProgram());
    // The setup record's dword 3 as the unit state takes it from the program.
    const uint32_t dw3 = program->GetURBEntryReadLength() << 11 |
                         program->GetURBEntryReadOffset() << 4 |
                         program->GetURBPayloadStartRegister();
    CGen4SetupKernelProgram::Delete(program);

    // VS entries in rows 0-7, the setup entry in rows 8-15 (four rows).
    const uint32_t units = uint32_t(entries[0].size() + 7) / 8;
    Urb urb(7);
    std::string error;
    ASSERT_TRUE(urb.SetFences(8 | 8 << 10 | 8 << 20, 16 | 16 << 10 | 16 << 20, true, error))
        << error;
    ASSERT_TRUE(
        urb.SetEntries(PlatformGPU::kUrbVS, uint32_t(entries.size()), (units + 1) / 2, error))
        << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbSF, 1, 4, error)) << error;
    SetupVertex v[3];
    for (size_t i = 0; i < entries.size(); ++i)
    {
        std::vector<uint32_t> words = entries[i];
        words.resize(8ull * units);
        ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbVS, v[i].handle, error)) << error;
        ASSERT_TRUE(urb.Write(PlatformGPU::kUrbVS, v[i].handle, 0, words.data(), units, error))
            << error;
        v[i].screen = {screen[i][0], screen[i][1], 0.5f};
        v[i].inverseW = 1.0f;
    }
    uint32_t output = 0;
    ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbSF, output, error)) << error;
    gfxtest::CEUInterpreter eu(7);
    ASSERT_TRUE(PlatformGPU::RunSetupThread(eu, urb, PlatformGPU::kUrbVS, dw3, kernel.data(),
                                            kernel.size(), v, uint32_t(entries.size()), backFacing,
                                            {}, output, error))
        << error;
    ASSERT_TRUE(urb.Read(PlatformGPU::kUrbSF, output, 0, rows, 3, error)) << error;
}

// The float in dword `d` of setup-entry register `row`.
float At(const uint32_t (&rows)[24], int row, int d)
{
    float value = 0;
    std::memcpy(&value, &rows[8 * row + d], 4);
    return value;
}

TEST(CGen4SetupKernelOnTheGPU, TheTriangleKernelWritesThePlaneEquationsIntoItsSetupEntry)
{
    using namespace gfxtest::setup_usage;
    // The previous stage writes a position and a texture coordinate; the pixel shader reads
    // the coordinate without perspective (mode 5).
    const gfxtest::SetupKeyBuilder key =
        gfxtest::SetupKeyBuilder()
            .Outputs({gfxtest::Usage(P), gfxtest::Usage(T)})
            .Inputs({gfxtest::Unused(), gfxtest::Interpolated(T, 5)})
            .Geometry(2);
    // Screen positions (1, 1), (9, 1), (1, 5), z 0.5, w 1; texture coordinates (0, 0, 0, 1),
    // (1, 0, 0, 1), (0, 1, 0.5, 1). The vertex read starts after the header's register: slot
    // 0 the position, slot 1 the coordinate.
    const std::vector<std::array<float, 2>> positions = {{1, 1}, {9, 1}, {1, 5}};
    const float coordinates[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0.5f, 1}};
    std::vector<std::vector<uint32_t>> entries;
    for (int i = 0; i < 3; ++i)
    {
        const float x = positions[i][0], y = positions[i][1];
        entries.push_back({0, 0, 0, 0, Bits(x), Bits(y), Bits(0.5f), Bits(1.0f), Bits(x), Bits(y),
                           Bits(0.5f), Bits(1.0f), Bits(coordinates[i][0]), Bits(coordinates[i][1]),
                           Bits(coordinates[i][2]), Bits(coordinates[i][3])});
    }
    uint32_t rows[24] = {};
    RunOnTheGPU(key, entries, positions, false, rows);

    // By hand: dx0 = 8, dx2 = 0, dy0 = 0, dy2 = 4, det = 32; c_x = (da1 dy2 - da2 dy0) / det,
    // c_y = (da2 dx0 - da1 dx2) / det, c_0 = a0. The position's z and w are the planes of Z
    // (0.5 everywhere) and 1/W (1 everywhere).
    const float expected[3][8] = {
        {1, 0, 0, 0, 0.125f, 0, 0, 0},     // x coefficients: position x, y, z, w | coordinate
        {0, 1, 0, 0, 0, 0.25f, 0.125f, 0}, // y coefficients
        {1, 1, 0.5f, 1, 0, 0, 0, 1},       // constant terms
    };
    for (int row = 0; row < 3; ++row)
    {
        for (int d = 0; d < 8; ++d)
        {
            EXPECT_FLOAT_EQ(At(rows, row, d), expected[row][d]) << "row " << row << ", dword " << d;
        }
    }
}

TEST(CGen4SetupKernelOnTheGPU, ABackFacingPrimitiveTakesItsBackColourWithTwoSidedColour)
{
    // Position, colour, back colour, secondary and back secondary colour; the pixel shader
    // reads both colours without perspective.
    const gfxtest::SetupKeyBuilder key = gfxtest::SetupTwoSidedKey(2);
    const float front[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float back[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const std::vector<std::array<float, 2>> positions = {{1, 1}, {9, 1}, {1, 5}};
    // After the header's register, slots 0-4: position, colour, back colour and the two
    // secondary colours (zero).
    std::vector<std::vector<uint32_t>> entries;
    for (int i = 0; i < 3; ++i)
    {
        std::vector<uint32_t> entry(32, 0);
        const float position[4] = {positions[i][0], positions[i][1], 0.5f, 1.0f};
        for (int d = 0; d < 4; ++d)
        {
            entry[4 + d] = Bits(position[d]);
            entry[8 + d] = Bits(position[d]);
            entry[12 + d] = Bits(front[d]);
            entry[16 + d] = Bits(back[d]);
        }
        entries.push_back(entry);
    }
    for (const bool backFacing : {false, true})
    {
        SCOPED_TRACE(backFacing ? "back-facing" : "front-facing");
        uint32_t rows[24] = {};
        RunOnTheGPU(key, entries, positions, backFacing, rows);
        // The colour is constant over the primitive: its plane's constant terms (row 2,
        // dwords 4-7) are the colour the primitive's facing picks.
        for (int d = 0; d < 4; ++d)
        {
            EXPECT_FLOAT_EQ(At(rows, 2, 4 + d), backFacing ? back[d] : front[d]) << "channel " << d;
        }
    }
}

TEST(CGen4SetupKernelOnTheGPU, TheLineKernelRunsTheAttributeAlongTheLine)
{
    using namespace gfxtest::setup_usage;
    const gfxtest::SetupKeyBuilder key =
        gfxtest::SetupKeyBuilder()
            .Outputs({gfxtest::Usage(P), gfxtest::Usage(T)})
            .Inputs({gfxtest::Unused(), gfxtest::Interpolated(T, 5)})
            .Geometry(1);
    // From (1, 1) to (9, 5), the coordinate s from 0 to 1.
    const std::vector<std::array<float, 2>> positions = {{1, 1}, {9, 5}};
    std::vector<std::vector<uint32_t>> entries;
    for (int i = 0; i < 2; ++i)
    {
        const float x = positions[i][0], y = positions[i][1];
        entries.push_back({0, 0, 0, 0, Bits(x), Bits(y), Bits(0.5f), Bits(1.0f), Bits(x), Bits(y),
                           Bits(0.5f), Bits(1.0f), Bits(float(i)), 0, 0, Bits(1.0f)});
    }
    uint32_t rows[24] = {};
    RunOnTheGPU(key, entries, positions, false, rows);
    // By hand: dX0 = 8, dY0 = 4, the line's determinant 8^2 + 4^2 = 80; c_x = (s1 - s0) 8 / 80
    // = 0.1, c_y = 4 / 80 = 0.05, so s0 + c_x dX0 + c_y dY0 = 1 at the far end; the constant
    // terms are vertex 0's (0, 0, 0, 1).
    const float expected[3][4] = {{0.1f, 0, 0, 0}, {0.05f, 0, 0, 0}, {0, 0, 0, 1}};
    for (int row = 0; row < 3; ++row)
    {
        for (int d = 0; d < 4; ++d)
        {
            EXPECT_FLOAT_EQ(At(rows, row, 4 + d), expected[row][d])
                << "row " << row << ", channel " << d;
        }
    }
}
} // namespace
