// Gen4IndirectDirtyRules.h: the rows of
// CGen4PrivateStateProcessor::SetBindPipelineIndirectStateDirtyFlags, which turns the changes of a
// draw into the bind-pipeline flags of the indirect state to fetch again (bytes 4 to 7: kernels,
// unit records, viewports, samplers, constants, binding tables and the system routine) and adds the
// URB partition and the colour-calculator derivation.
//
// Each row is one condition and the bits it sets. The rows run in order and each reads the
// bind-pipeline flags the rows before it set, so a later rule can follow an earlier one (a
// kernel change also rebuilds its unit record). A row applies when its gate holds (a unit
// enable that changed against the last-sent image, or one that holds and did not change), all
// of its required facts hold and one of its triggers fires: a set bit of the generic (G), Gen4
// API (A), bind-pipeline (B) or indirect-state (I) dirty flags, or one of the named events. The
// first row stops the evaluation when it does not fire: with nothing changed no flag is set.
#pragma once

#include <cstdint>

#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"

namespace GHAL3D
{
// Bits of a 64-bit flag word named by byte and mask.
constexpr uint64_t Gen4FlagBits(unsigned int byte, unsigned int mask)
{
    return uint64_t(mask) << (8 * byte);
}

enum GEN4_DIRTY_RULE_GATE : uint8_t
{
    GEN4_DIRTY_RULE_ALWAYS,
    GEN4_DIRTY_RULE_CHANGED,   // the unit enable differs from the last-sent image's
    GEN4_DIRTY_RULE_STEADY,    // the unit enable holds and did not change
    GEN4_DIRTY_RULE_HOLDS,     // the unit enable holds
    GEN4_DIRTY_RULE_UNCHANGED, // the unit enable did not change, set or not
    GEN4_DIRTY_RULE_STOP,      // end the evaluation unless a trigger fires
};

// Facts a row can require (all of its bits must hold).
enum GEN4_DIRTY_RULE_FACT : uint16_t
{
    GEN4_DIRTY_FACT_VS_KERNEL = 0x001,          // VS kernel needed
    GEN4_DIRTY_FACT_NO_VS_KERNEL = 0x002,       // VS kernel not needed
    GEN4_DIRTY_FACT_GS = 0x004,                 // GS needed
    GEN4_DIRTY_FACT_CLIP = 0x008,               // CLIP needed
    GEN4_DIRTY_FACT_SF = 0x010,                 // SF needed
    GEN4_DIRTY_FACT_WM = 0x020,                 // the windower unit's enable (WM bound) holds
    GEN4_DIRTY_FACT_PIXEL_CONSTANTS = 0x040,    // the pixel kernel reads constants
    GEN4_DIRTY_FACT_SETUP_CONSTANTS = 0x080,    // the setup kernel reads default colours
    GEN4_DIRTY_FACT_VERTEX_CONSTANTS = 0x100,   // HasVertexShaderConstantURBBuffer
    GEN4_DIRTY_FACT_NO_ALPHA_BUFFERS = 0x200,   // colour buffers without alpha, now or last sent
    GEN4_DIRTY_FACT_STREAM_OUTPUT_ONLY = 0x400, // a stream output but no geometry shader
    GEN4_DIRTY_FACT_TOPOLOGY_CONVERTED = 0x800, // the clipper topology is not the API topology
    GEN4_DIRTY_FACT_PIXEL_SHADER = 0x1000,      // a pixel shader is bound
};

// Named events a row can fire on besides the flag bits.
enum GEN4_DIRTY_RULE_EVENT : uint16_t
{
    GEN4_DIRTY_EVENT_ALWAYS = 0x001,
    GEN4_DIRTY_EVENT_SF_VIEWPORTS = 0x002, // a strips-and-fans viewport changed
    GEN4_DIRTY_EVENT_CC_VIEWPORTS = 0x004, // a colour-calculator viewport changed
    GEN4_DIRTY_EVENT_CHANGED_VSK = 0x008,
    GEN4_DIRTY_EVENT_CHANGED_CLIP = 0x010,
    GEN4_DIRTY_EVENT_CHANGED_WM = 0x020,
    GEN4_DIRTY_EVENT_CHANGED_CS = 0x040,
    GEN4_DIRTY_EVENT_CHANGED_PP = 0x080,
};

struct SGen4IndirectDirtyRule
{
    uint8_t Rule;              // 1 to 14, the rule the row belongs to
    GEN4_DIRTY_RULE_GATE Gate; //
    GEN4_UNIT_ENABLE GateUnit; // the unit enable the gate reads
    uint16_t Facts;            // GEN4_DIRTY_RULE_FACT bits, all required
    uint64_t G, A, B, I;       // trigger bits of the four flag groups
    uint16_t Events;           // GEN4_DIRTY_RULE_EVENT triggers
    uint64_t Set;              // bind-pipeline bits the row sets
};

// The rows in evaluation order.
extern const SGen4IndirectDirtyRule g_cGen4IndirectDirtyRules[];
extern const unsigned int g_cGen4IndirectDirtyRuleCount;
} // namespace GHAL3D
