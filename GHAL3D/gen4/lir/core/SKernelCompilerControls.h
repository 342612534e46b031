// SKernelCompilerControls.h: GHAL3D::SKernelCompilerControls, the seven bytes of switches of
// the back-end passes, and the two defaults the kernel programs pass unchanged. A set bit
// switches the named work on.
//
//   byte 0  0x01 value-numbering loop          0x02 first constant-buffer load merging
//           0x04 second constant-buffer merging 0x08 replicate folding after each merging
//           0x10 float-move folding            0x20 instruction reordering
//           0x40 first flag of the MRF allocation
//           0x80 first coalescing stage of the register allocator
//   byte 1  0x01 second coalescing stage       0x02 third coalescing stage
//           0x1C the indirect constant-buffer load optimisation mode (bits 2-4): 0 off, 1-5
//                run it (and scalar detection), 6 and 7 make the back end fail with 2
//           0x20 ISA scheduling of the finished kernel
//           0x40 anti-dependence renaming of the scheduler
//           0x80 constant-folding loop
//   byte 2  0x01 loop-invariant code motion    0x02 scalar detection and SIMD reduction
//           0x04 load-buffer merging           0x08 a flag for the select simplification
//           0x10 pattern replacement           0xE0 not read
//   bytes 3-6  a 32-bit number for the select simplification (little-endian, unaligned)
#pragma once

#include <cstddef>
#include <cstdint>

namespace GHAL3D
{
enum INDIRECTCBOPTIMIZATION_MODE : uint32_t
{
    INDIRECTCBOPTIMIZATION_MODE_OFF = 0,
    // 1 to 5 run the optimisation; 6 and 7 are refused.
    INDIRECTCBOPTIMIZATION_MODE_LAST_SUPPORTED = 5,
};

struct SKernelCompilerControls
{
    // Byte 0.
    static constexpr uint8_t VALUE_NUMBERING = 0x01;
    static constexpr uint8_t CONSTANT_BUFFER_MERGING_FIRST = 0x02;
    static constexpr uint8_t CONSTANT_BUFFER_MERGING_SECOND = 0x04;
    static constexpr uint8_t REPLICATE_FOLDING = 0x08;
    static constexpr uint8_t FMOV_FOLDING = 0x10;
    static constexpr uint8_t REORDERING = 0x20;
    static constexpr uint8_t MRF_ALLOCATION_FLAG = 0x40;
    static constexpr uint8_t COALESCING_FIRST = 0x80;
    // Byte 1.
    static constexpr uint8_t COALESCING_SECOND = 0x01;
    static constexpr uint8_t COALESCING_THIRD = 0x02;
    static constexpr uint8_t INDIRECT_CB_MODE_MASK = 0x1C;
    static constexpr unsigned int INDIRECT_CB_MODE_SHIFT = 2;
    static constexpr uint8_t ISA_SCHEDULING = 0x20;
    static constexpr uint8_t ANTI_DEPENDENCE_RENAMING = 0x40;
    static constexpr uint8_t CONSTANT_FOLDING = 0x80;
    // Byte 2.
    static constexpr uint8_t LOOP_INVARIANT_CODE_MOTION = 0x01;
    static constexpr uint8_t SCALAR_DETECTION = 0x02;
    static constexpr uint8_t LOAD_BUFFER_MERGING = 0x04;
    static constexpr uint8_t SIMPLIFY_SELECT_FLAG = 0x08;
    static constexpr uint8_t PATTERN_REPLACEMENT = 0x10;

    uint8_t Byte0;
    uint8_t Byte1;
    uint8_t Byte2;
    uint8_t SimplifySelectNumber[4];

    INDIRECTCBOPTIMIZATION_MODE GetIndirectCBOptimizationMode() const
    {
        return static_cast<INDIRECTCBOPTIMIZATION_MODE>((Byte1 & INDIRECT_CB_MODE_MASK) >>
                                                        INDIRECT_CB_MODE_SHIFT);
    }
    uint32_t GetSimplifySelectNumber() const
    {
        return uint32_t(SimplifySelectNumber[0]) | uint32_t(SimplifySelectNumber[1]) << 8 |
               uint32_t(SimplifySelectNumber[2]) << 16 | uint32_t(SimplifySelectNumber[3]) << 24;
    }
};
static_assert(sizeof(SKernelCompilerControls) == 7, "the controls are seven bytes");
static_assert(offsetof(SKernelCompilerControls, Byte1) == 1, "byte 1");
static_assert(offsetof(SKernelCompilerControls, Byte2) == 2, "byte 2");
static_assert(offsetof(SKernelCompilerControls, SimplifySelectNumber) == 3, "bytes 3 to 6");

// The vertex and geometry kernel programs' controls (FF A1 1C 00 00 00 00) and the pixel
// kernel program's (FF A9 1A 00 00 00 00).
inline constexpr SKernelCompilerControls g_cGen4InitKernelCompilerControls = {
    0xFF, 0xA1, 0x1C, {0, 0, 0, 0}};
inline constexpr SKernelCompilerControls g_cGen4InitPSKernelCompilerControls = {
    0xFF, 0xA9, 0x1A, {0, 0, 0, 0}};
} // namespace GHAL3D
