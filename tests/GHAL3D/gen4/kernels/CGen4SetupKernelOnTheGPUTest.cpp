// CGen4SetupKernelOnTheGPUTest.cpp: the triangle setup kernel the driver builds, run as the
// stand-in GPU runs a setup thread (its payload from the vertices' URB entries and the
// primitive's deltas, its URB writes landing in the setup entry), writes the plane equations
// of the position and of a texture coordinate into the setup entry as computed by hand; with
// two-sided colour the kernel takes the back colour when the GPU marks the primitive
// back-facing in its payload; the line kernel, given a line's payload, writes the texture
// coordinate's gradient along the line.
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

    // VS entries in rows 0-7 (one row each), the setup entries in rows 8-15 (two rows each).
    Urb urb(7);
    std::string error;
    ASSERT_TRUE(urb.SetFences(8 | 8 << 10 | 8 << 20, 16 | 16 << 10 | 16 << 20, true, error))
        << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbVS, 3, 1, error)) << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbSF, 1, 2, error)) << error;
    // Screen positions (1, 1), (9, 1), (1, 5), z 0.5, w 1; texture coordinates (0, 0, 0, 1),
    // (1, 0, 0, 1), (0, 1, 0.5, 1). The vertex read starts after the header's register: slot
    // 0 the position, slot 1 the coordinate.
    const float positions[3][2] = {{1, 1}, {9, 1}, {1, 5}};
    const float coordinates[3][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0.5f, 1}};
    SetupVertex v[3];
    for (int i = 0; i < 3; ++i)
    {
        const float x = positions[i][0], y = positions[i][1];
        const std::vector<uint32_t> entry = {0,
                                             0,
                                             0,
                                             0,
                                             Bits(x),
                                             Bits(y),
                                             Bits(0.5f),
                                             Bits(1.0f),
                                             Bits(x),
                                             Bits(y),
                                             Bits(0.5f),
                                             Bits(1.0f),
                                             Bits(coordinates[i][0]),
                                             Bits(coordinates[i][1]),
                                             Bits(coordinates[i][2]),
                                             Bits(coordinates[i][3])};
        ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbVS, v[i].handle, error)) << error;
        ASSERT_TRUE(urb.Write(PlatformGPU::kUrbVS, v[i].handle, 0, entry.data(), 2, error))
            << error;
        v[i].screen = {x, y, 0.5f};
        v[i].inverseW = 1.0f;
    }
    uint32_t output = 0;
    ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbSF, output, error)) << error;
    gfxtest::CEUInterpreter eu(7);
    ASSERT_TRUE(PlatformGPU::RunSetupThread(eu, urb, PlatformGPU::kUrbVS, dw3, kernel.data(),
                                            kernel.size(), v, 3, false, {}, output, error))
        << error;

    // By hand: dx0 = 8, dx2 = 0, dy0 = 0, dy2 = 4, det = 32; c_x = (da1 dy2 - da2 dy0) / det,
    // c_y = (da2 dx0 - da1 dx2) / det, c_0 = a0. The position's z and w are the planes of Z
    // (0.5 everywhere) and 1/W (1 everywhere).
    const float expected[3][8] = {
        {1, 0, 0, 0, 0.125f, 0, 0, 0},     // x coefficients: position x, y, z, w | coordinate
        {0, 1, 0, 0, 0, 0.25f, 0.125f, 0}, // y coefficients
        {1, 1, 0.5f, 1, 0, 0, 0, 1},       // constant terms
    };
    uint32_t rows[24] = {};
    ASSERT_TRUE(urb.Read(PlatformGPU::kUrbSF, output, 0, rows, 3, error)) << error;
    for (int row = 0; row < 3; ++row)
    {
        for (int d = 0; d < 8; ++d)
        {
            float value = 0;
            std::memcpy(&value, &rows[8 * row + d], 4);
            EXPECT_FLOAT_EQ(value, expected[row][d]) << "row " << row << ", dword " << d;
        }
    }
    CGen4SetupKernelProgram::Delete(program);
}

TEST(CGen4SetupKernelOnTheGPU, ABackFacingPrimitiveTakesItsBackColourWithTwoSidedColour)
{
    // Position, colour, back colour, secondary and back secondary colour; the pixel shader
    // reads both colours without perspective.
    const gfxtest::SetupKeyBuilder key = gfxtest::SetupTwoSidedKey(2);
    gfxtest::FakeGhalInterface wa;
    CGen4SetupKernelProgram* program = nullptr;
    ASSERT_EQ(CGen4SetupKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                              gfxtest::KernelCapsOf(7), nullptr, nullptr, nullptr,
                                              &key.key, nullptr, program),
              1u);
    const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*program->GetProgram());
    const uint32_t dw3 = program->GetURBEntryReadLength() << 11 |
                         program->GetURBEntryReadOffset() << 4 |
                         program->GetURBPayloadStartRegister();
    const float front[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const float back[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (const bool backFacing : {false, true})
    {
        SCOPED_TRACE(backFacing ? "back-facing" : "front-facing");
        // VS entries of two rows (the header's register, then slots 0-4: position, colour,
        // back colour and the two secondary colours, zero), the setup entry of four rows.
        Urb urb(7);
        std::string error;
        ASSERT_TRUE(urb.SetFences(8 | 8 << 10 | 8 << 20, 16 | 16 << 10 | 16 << 20, true, error))
            << error;
        ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbVS, 3, 2, error)) << error;
        ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbSF, 1, 4, error)) << error;
        const float positions[3][2] = {{1, 1}, {9, 1}, {1, 5}};
        SetupVertex v[3];
        for (int i = 0; i < 3; ++i)
        {
            const float x = positions[i][0], y = positions[i][1];
            std::vector<uint32_t> entry(32, 0);
            const float position[4] = {x, y, 0.5f, 1.0f};
            for (int d = 0; d < 4; ++d)
            {
                entry[4 + d] = Bits(position[d]);
                entry[8 + d] = Bits(position[d]);
                entry[12 + d] = Bits(front[d]);
                entry[16 + d] = Bits(back[d]);
            }
            ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbVS, v[i].handle, error)) << error;
            ASSERT_TRUE(urb.Write(PlatformGPU::kUrbVS, v[i].handle, 0, entry.data(), 4, error))
                << error;
            v[i].screen = {x, y, 0.5f};
            v[i].inverseW = 1.0f;
        }
        uint32_t output = 0;
        ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbSF, output, error)) << error;
        gfxtest::CEUInterpreter eu(7);
        ASSERT_TRUE(PlatformGPU::RunSetupThread(eu, urb, PlatformGPU::kUrbVS, dw3, kernel.data(),
                                                kernel.size(), v, 3, backFacing, {}, output, error))
            << error;
        // The colour is constant over the primitive: its plane's constant terms (row 2,
        // dwords 4-7) are the colour the primitive's facing picks.
        uint32_t rows[24] = {};
        ASSERT_TRUE(urb.Read(PlatformGPU::kUrbSF, output, 0, rows, 3, error)) << error;
        for (int d = 0; d < 4; ++d)
        {
            float value = 0;
            std::memcpy(&value, &rows[16 + 4 + d], 4);
            EXPECT_FLOAT_EQ(value, backFacing ? back[d] : front[d]) << "channel " << d;
        }
    }
    CGen4SetupKernelProgram::Delete(program);
}

TEST(CGen4SetupKernelOnTheGPU, TheLineKernelRunsTheAttributeAlongTheLine)
{
    using namespace gfxtest::setup_usage;
    const gfxtest::SetupKeyBuilder key =
        gfxtest::SetupKeyBuilder()
            .Outputs({gfxtest::Usage(P), gfxtest::Usage(T)})
            .Inputs({gfxtest::Unused(), gfxtest::Interpolated(T, 5)})
            .Geometry(1);
    gfxtest::FakeGhalInterface wa;
    CGen4SetupKernelProgram* program = nullptr;
    ASSERT_EQ(CGen4SetupKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                              gfxtest::KernelCapsOf(7), nullptr, nullptr, nullptr,
                                              &key.key, nullptr, program),
              1u);
    const std::vector<uint8_t> kernel = gfxtest::KernelBytes(*program->GetProgram());
    const uint32_t dw3 = program->GetURBEntryReadLength() << 11 |
                         program->GetURBEntryReadOffset() << 4 |
                         program->GetURBPayloadStartRegister();
    Urb urb(7);
    std::string error;
    ASSERT_TRUE(urb.SetFences(8 | 8 << 10 | 8 << 20, 16 | 16 << 10 | 16 << 20, true, error))
        << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbVS, 2, 1, error)) << error;
    ASSERT_TRUE(urb.SetEntries(PlatformGPU::kUrbSF, 1, 2, error)) << error;
    // From (1, 1) to (9, 5), the coordinate s from 0 to 1.
    const float positions[2][2] = {{1, 1}, {9, 5}};
    SetupVertex v[2];
    for (int i = 0; i < 2; ++i)
    {
        const float x = positions[i][0], y = positions[i][1];
        const std::vector<uint32_t> entry = {
            0,          0,         0,       0,          Bits(x),    Bits(y),        Bits(0.5f),
            Bits(1.0f), Bits(x),   Bits(y), Bits(0.5f), Bits(1.0f), Bits(float(i)), 0,
            0,          Bits(1.0f)};
        ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbVS, v[i].handle, error)) << error;
        ASSERT_TRUE(urb.Write(PlatformGPU::kUrbVS, v[i].handle, 0, entry.data(), 2, error))
            << error;
        v[i].screen = {x, y, 0.5f};
        v[i].inverseW = 1.0f;
    }
    uint32_t output = 0;
    ASSERT_TRUE(urb.Allocate(PlatformGPU::kUrbSF, output, error)) << error;
    gfxtest::CEUInterpreter eu(7);
    ASSERT_TRUE(PlatformGPU::RunSetupThread(eu, urb, PlatformGPU::kUrbVS, dw3, kernel.data(),
                                            kernel.size(), v, 2, false, {}, output, error))
        << error;
    // By hand: dX0 = 8, dY0 = 4, the line's determinant 8^2 + 4^2 = 80; c_x = (s1 - s0) 8 / 80
    // = 0.1, c_y = 4 / 80 = 0.05, so s0 + c_x dX0 + c_y dY0 = 1 at the far end; the constant
    // terms are vertex 0's (0, 0, 0, 1).
    uint32_t rows[24] = {};
    ASSERT_TRUE(urb.Read(PlatformGPU::kUrbSF, output, 0, rows, 3, error)) << error;
    const float expected[3][4] = {{0.1f, 0, 0, 0}, {0.05f, 0, 0, 0}, {0, 0, 0, 1}};
    for (int row = 0; row < 3; ++row)
    {
        for (int d = 0; d < 4; ++d)
        {
            float value = 0;
            std::memcpy(&value, &rows[8 * row + 4 + d], 4);
            EXPECT_FLOAT_EQ(value, expected[row][d]) << "row " << row << ", channel " << d;
        }
    }
    CGen4SetupKernelProgram::Delete(program);
}
} // namespace
