// ShaderEvaluatorAlu.h: the parts of the reference evaluator shared by its flow-control and
// arithmetic files: comparisons, conditional tests and the arithmetic opcodes.
#pragma once

#include <cstdint>
#include <string>

#include "support/shader/ShaderEvaluator.h"

namespace gfxtest
{
namespace evaluator
{
float AsFloat(uint32_t bits);
uint32_t AsBits(float value);

// a CMP b in the type class; false with `error` set for an unknown comparison.
bool Compare(GHAL3D::SHADER_OPCODE_TYPE type, GHAL3D::SHADER_COMPARISON comparison, uint32_t a,
             uint32_t b, bool& holds, std::string& error);
// Whether the word passes the conditional (1: zero, 2: not zero); false with `error` set for
// any other conditional.
bool PassesConditional(GHAL3D::SHADER_CONDITIONAL conditional, uint32_t word, bool& holds,
                       std::string& error);

enum class EAluResult
{
    Done,    // results in dst[0 .. destination count - 1]
    Unknown, // not an arithmetic opcode the evaluator knows
    Failed,  // `error` says why
};

// Computes an arithmetic, conversion, bitwise, compare or texel-load opcode from its sources
// (swizzles and modifiers already applied).
EAluResult EvaluateAlu(const GHAL3D::CShaderInstruction& instruction, const SEvalVec4* src,
                       SEvalVec4* dst, const CShaderEvaluator::FTexelLoad& texelLoad,
                       std::string& error);
} // namespace evaluator
} // namespace gfxtest
