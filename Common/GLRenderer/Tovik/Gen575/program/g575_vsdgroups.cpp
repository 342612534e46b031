// g575_vsdgroups.cpp: the five built-in counter groups: their names, descriptions and counter
// counts, the names and descriptions of every counter, and the process-wide status bytes.
//
// Group 0's unnamed counters are reserved ones, named "VSD0_RESERVED_" and described as
// "reserved Group 0 counter ", each followed by its index less 16 as two upper-case hexadecimal
// digits; those texts are made when the driver is compiled.
#include <array>
#include <cstddef>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_vsd.h"

namespace
{
// One entry of the sparse table for group 0. It carries its own index because the named counters
// don't fill the group without gaps; MakeGroup0 uses that index to decide which place in the full
// table it overwrites.
struct NamedCounter
{
    // Place within group 0, not within kGroup0Named. The two agree up to 44 and part after that:
    // the entry for index 48 stands at position 45.
    uint32_t index;
    const char* name;
    const char* description;
};

// The gaps 45 to 47, 55 to 63, 72 to 79 and 82 to 95 keep their reserved texts. An index must be
// below kVsdGroup0Counters and appear once. One out of range would stop the build, since the
// tables are computed as constants, but a repeated one would compile and the later entry would
// silently win.
constexpr NamedCounter kGroup0Named[] = {
    {0, "VSD0_GPU_TOTAL_CYCLES", "total GPU cycles"},
    {1, "VSD0_GPU_BUSY_CYCLES", "cycles where GPU is busy"},
    {2, "VSD0_PRE_PRIM_IN", "primitives input before vertex stage"},
    {3, "VSD0_PRE_PRIM_OUT", "primitives output to vertex stage"},
    {4, "VSD0_PRE_PRIM_READ", "mem bytes read by pre-prim stage"},
    {5, "VSD0_PRE_PRIM_WRITE", "mem bytes written by pre-prim stage"},
    {6, "VSD0_VERTEX_IN", "vertices processed (input to vertex stage)"},
    {7, "VSD0_VERTEX_OUT", "vertices output from vertex stage"},
    {8, "VSD0_VERTEX_READ", "mem bytes read by VS"},
    {9, "VSD0_VERTEX_WRITE", "mem bytes written by VS"},
    {10, "VSD0_VS_CYCLES", "vertex shader cycles"},
    {11, "VSD0_POST_PRIM_IN", "primitives input after vertex stage"},
    {12, "VSD0_POST_PRIM_OUT", "primitives output to rasterization"},
    {13, "VSD0_POST_PRIM_READ", "mem bytes read by post-prim stage"},
    {14, "VSD0_POST_PRIM_WRITE", "mem bytes written by post-prim stage"},
    {15, "VSD0_FRAG_GEN", "original fragments generated"},
    {16, "VSD0_FRAG_GEN_READ", "mem bytes read generating fragments"},
    {17, "VSD0_FRAG_GEN_WRITE", "mem bytes written generating fragments"},
    {18, "VSD0_FRAG_SHADE_IN", "fragments input to shader"},
    {19, "VSD0_FRAG_SHADE_IN_READ", "mem bytes read by FS"},
    {20, "VSD0_FRAG_SHADE_IN_WRITE", "mem bytes written by FS"},
    {21, "VSD0_FS_CYCLES", "fragment shader cycles"},
    {22, "VSD0_FRAG_SHADE_OUT", "fragments output from shader"},
    {23, "VSD0_FRAG_SHADE_OUT_READ", "mem bytes read by post-shader"},
    {24, "VSD0_FRAG_SHADE_OUT_WRITE", "mem bytes written by post-shader"},
    {25, "VSD0_FRAG_TO_FB", "fragments written to FB"},
    {26, "VSD0_FRAG_TO_FB_READ", "mem bytes read from FB"},
    {27, "VSD0_FRAG_TO_FB_WRITE", "mem bytes written to FB"},
    {28, "VSD0_READ_VRAM", "mem bytes read from VRAM"},
    {29, "VSD0_WRITE_VRAM", "mem bytes written to VRAM"},
    {30, "VSD0_READ_AGP", "mem bytes read from AGP"},
    {31, "VSD0_WRITE_AGP", "mem bytes written to AGP"},
    {32, "VSD0_GP_GEOMETRY_PRIMITIVES", "primitives processed"},
    {33, "VSD0_GP_LINES", "lines processed"},
    {34, "VSD0_GP_TRIANGLES", "triangles processed"},
    {35, "VSD0_GP_QUADS", "quads processed"},
    {36, "VSD0_GP_LINES_TOSSED", "entire lines culled"},
    {37, "VSD0_GP_TRIANGLES_TOSSED", "entire triangles culled"},
    {38, "VSD0_GP_QUADS_TOSSED", "entire quads culled"},
    {39, "VSD0_GP_LINES_ACCEPTED", "lines trivially accepted"},
    {40, "VSD0_GP_TRIANGLES_ACCEPTED", "triangles trivially accepted"},
    {41, "VSD0_GP_QUADS_ACCEPTED", "quads trivially accepted"},
    {42, "VSD0_GP_LINES_CLIPPED", "lines partially clipped"},
    {43, "VSD0_GP_TRIANGLES_CLIPPED", "triangles partially clipped"},
    {44, "VSD0_GP_QUADS_CLIPPED", "quads partially clipped"},
    {48, "VSD0_VP_SHADER_INSTRUCTIONS", "VP instructions executed"},
    {49, "VSD0_VP_COUNT", "incoming vertices processed"},
    {50, "VSD0_VP_TOSS_CULLED", "vertices tossed - culling"},
    {51, "VSD0_VP_TOSS_CLIPPED", "vertices tossed - clipped"},
    {52, "VSD0_VP_ALU_OP", "VP ALU instruction cycles"},
    {53, "VSD0_VP_BRANCH_OP", "VP BRANCH cycles"},
    {54, "VSD0_VP_TEXTURE_OP", "VP TEXTURE instruction cycles"},
    {64, "VSD0_FP_SHADER_INSTRUCTIONS", "FP instructions executed"},
    {65, "VSD0_FP_PIXEL_COUNT_DRAWN", "all pixels drawn"},
    {66, "VSD0_FP_PIXEL_COUNT_BLENDED", "blended pixels (implies R/W)"},
    {67, "VSD0_FP_PIXEL_COUNT_READ", "only pixels read from FB"},
    {68, "VSD0_FP_PIXEL_TOSS_TOTAL", "total tossed for some reason"},
    {69, "VSD0_FP_PIXEL_TOSS_ALPHA_TEST", "tossed due to alpha test"},
    {70, "VSD0_FP_PIXEL_TOSS_SCISSOR", "tossed due to scissor test"},
    {71, "VSD0_FP_PIXEL_TOSS_DEPTH_TEST", "tossed due to depth test"},
    {80, "VSD1_TEXEL_BYTES_READ", "texture texel bytes read "},
    {81, "VSD1_TEXEL_BYTES_WRITTEN", "texture texel bytes written"},
    {96, "VSD0_CMDBUF_BYTES", "bytes written to cmd buffer"},
    {97, "VSD0_CMDBUF_HANDOFFS", "num of cmd buffers"},
    {98, "VSD0_CONTEXT_SWITCHES", "SW context switches"},
    {99, "VSD0_SW_FALLBACK", "bits describing SW fallback cases"},
};

// A reserved counter's text: a prefix and two hexadecimal digits.
template <size_t N> struct ReservedText
{
    // N prefix characters, two digits and the terminating zero. A name with its 14-character
    // prefix therefore takes 17 bytes.
    char text[N + 3];
};

// Expects a value from 0 to 15: 7 gives '7' and 11 gives 'B'. Callers mask the number first, as
// nothing is checked here.
constexpr char HexDigit(uint32_t digit)
{
    return static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
}

// Builds a text for each index of the group, named ones included, so that the result can be
// indexed directly; MakeGroup0 later covers the named places. N can't be deduced from an array
// bound written as N + 1, so callers state the prefix length, and a wrong length fails to compile.
template <size_t N>
constexpr std::array<ReservedText<N>, kVsdGroup0Counters> MakeReserved(const char (&prefix)[N + 1])
{
    std::array<ReservedText<N>, kVsdGroup0Counters> texts{};
    for (uint32_t i = 0; i < kVsdGroup0Counters; ++i)
    {
        // Copies N characters and leaves out the literal's own terminator, which would otherwise
        // end the text before the digits.
        for (size_t c = 0; c < N; ++c)
        {
            texts[i].text[c] = prefix[c];
        }
        // For indices below 16 the unsigned subtraction wraps round. The mask brings the number
        // back to one byte, so both digits stay within HexDigit's range; index 0 gives 0xF0.
        const uint32_t number = (i - 16) & 0xFF; // used only from index 45 on
        // High digit first: index 47 gives 31, which is 0x1F, and so the name "VSD0_RESERVED_1F";
        // index 55 gives 39 and ends in "27".
        texts[i].text[N] = HexDigit(number >> 4);
        texts[i].text[N + 1] = HexDigit(number & 15);
        texts[i].text[N + 2] = '\0';
    }
    return texts;
}

// These two arrays own the characters that the group 0 pointer tables refer to, so they need
// static storage and must stay defined ahead of those tables.
constexpr auto kReservedNames = MakeReserved<14>("VSD0_RESERVED_");
constexpr auto kReservedDescriptions = MakeReserved<25>("reserved Group 0 counter ");

// Produces one complete pointer table, either of names or of descriptions. It first points each
// place at its reserved text and then overwrites the named ones. The result points into
// `reserved`, so that argument has to outlive the table; a temporary would not do.
template <size_t N>
constexpr std::array<const char*, kVsdGroup0Counters>
MakeGroup0(const std::array<ReservedText<N>, kVsdGroup0Counters>& reserved, bool names)
{
    std::array<const char*, kVsdGroup0Counters> texts{};
    for (uint32_t i = 0; i < kVsdGroup0Counters; ++i)
    {
        texts[i] = reserved[i].text;
    }
    for (const NamedCounter& named : kGroup0Named)
    {
        // Has to come after the loop above, which would otherwise replace the named texts with
        // reserved ones.
        texts[named.index] = names ? named.name : named.description;
    }
    return texts;
}

// Both tables come from the same kGroup0Named entries, so a name and its description can't drift
// apart in index.
constexpr std::array<const char*, kVsdGroup0Counters> kGroup0Names =
    MakeGroup0(kReservedNames, true);
constexpr std::array<const char*, kVsdGroup0Counters> kGroup0Descriptions =
    MakeGroup0(kReservedDescriptions, false);

// Groups 1 and 3 hold a single counter each, matching the literal 1 in comCtrsPerGroup and the
// one-byte status arrays. Adding a counter means changing all of these together.
const char* const kGroup1Names[] = {"VP_SQID_STRING"};
const char* const kGroup1Descriptions[] = {"VP shader string"};
const char* const kGroup3Names[] = {"FP_SQID_STRING"};
const char* const kGroup3Descriptions[] = {"FP shader string"};
// Parallel to kGroup2Descriptions: the same position describes the same counter. A list shorter
// than kVsdProgramCounters would still compile and leave null pointers at its end, so the lists
// and the constant must change together.
const char* const kGroup2Names[kVsdProgramCounters] = {
    "VP_SQID_NUM_INSTRUCTIONS",
    "VP_SQID_NUM_TEMP",
    "VP_SQID_NUM_PARAMETERS",
    "VP_SQID_NUM_ATTRIBUTES",
    "VP_SQID_NUM_ADDRESS_REGISTERS",
    "VP_SQID_NUM_NATIVE_ALU_INSTRUCTIONS",
    "VP_SQID_NUM_NATIVE_TEX_INSTRUCTIONS",
    "VP_SQID_NUM_NATIVE_TEX_INDIRECTIONS",
};
const char* const kGroup2Descriptions[kVsdProgramCounters] = {
    "VP num instructions",
    "VP num temporaries",
    "VP num parameters",
    "VP num attributes",
    "VP num addresses",
    "VP num ALU instructions",
    "VP num texture instructions",
    "VP num texture indirections",
};
// Keeps the same order as group 2, so a given counter index means the same quantity for vertex and
// fragment programs.
const char* const kGroup4Names[kVsdProgramCounters] = {
    "FP_SQID_NUM_INSTRUCTIONS",
    "FP_SQID_NUM_TEMP",
    "FP_SQID_NUM_PARAMETERS",
    "FP_SQID_NUM_ATTRIBUTES",
    "FP_SQID_NUM_ADDRESS_REGISTERS",
    "FP_SQID_NUM_NATIVE_ALU_INSTRUCTIONS",
    "FP_SQID_NUM_NATIVE_TEX_INSTRUCTIONS",
    "FP_SQID_NUM_NATIVE_TEX_INDIRECTIONS",
};
const char* const kGroup4Descriptions[kVsdProgramCounters] = {
    "FP num instructions",
    "FP num temporaries",
    "FP num parameters",
    "FP num attributes",
    "FP num addresses",
    "FP num ALU instructions",
    "FP num texture instructions",
    "FP num texture indirections",
};
} // namespace

// The group number indexes this table and the name, description and status tables below, so all of
// them must list the groups in one order. The counts also bound the loop in g575VsdResetStatus,
// and one larger than its status array would make that loop write past the end.
const uint32_t comCtrsPerGroup[kVsdBuiltInGroups] = {kVsdGroup0Counters, 1, kVsdProgramCounters, 1,
                                                     kVsdProgramCounters};
const char* const comGroupNames[kVsdBuiltInGroups] = {"COMG_GROUP0", "COMG_VP_STRING", "COMG_VP",
                                                      "COMG_FP_STRING", "COMG_FP"};
const char* const comGroupDesc[kVsdBuiltInGroups] = {
    "standard Group 0 counters",        "Common Vertex Program string from PPStream",
    "Common Vertex Program counters",   "Common Fragment Program string from PPStream",
    "Common Fragment Program counters",
};

const char* const* const group0CtrNames = kGroup0Names.data();
const char* const* const group0CtrDesc = kGroup0Descriptions.data();
// Indexed first by group and then by counter: lppCtrName[2][1] is "VP_SQID_NUM_TEMP". The second
// index must stay below comCtrsPerGroup for that group, as the rows differ in length.
const char* const* const lppCtrName[kVsdBuiltInGroups] = {kGroup0Names.data(), kGroup1Names,
                                                          kGroup2Names, kGroup3Names, kGroup4Names};
const char* const* const lppCtrDesc[kVsdBuiltInGroups] = {kGroup0Descriptions.data(),
                                                          kGroup1Descriptions, kGroup2Descriptions,
                                                          kGroup3Descriptions, kGroup4Descriptions};

// One byte per counter, held once for the process and not per context. They are zero until
// gStatusStart is constructed.
uint8_t group0Status[kVsdGroup0Counters];
uint8_t group1Status[1];
uint8_t group2Status[kVsdProgramCounters];
uint8_t group3Status[1];
uint8_t group4Status[kVsdProgramCounters];
// The pointers are constant but the bytes behind them are writable, which is how the reset reaches
// all the arrays through one table.
uint8_t* const lppCtrStatus[kVsdBuiltInGroups] = {group0Status, group1Status, group2Status,
                                                  group3Status, group4Status};

namespace
{
// Group 0 counters start with the allowed bit set as well; counters of the four program groups
// start without it.
constexpr uint8_t kGroup0Start = kVsdStatusPlain | kVsdStatusAllowed;
constexpr uint8_t kProgramGroupStart = kVsdStatusPlain;

// The bytes start as the process starts, before any entry can run.
struct StatusStart
{
    // Can rely on comCtrsPerGroup and lppCtrStatus, because both have constant initialisers and so
    // are ready before any constructor at namespace scope runs.
    StatusStart() { g575VsdResetStatus(); }
} gStatusStart;
} // namespace

// Puts each status byte back to its start value, whatever bits were set since. It runs once at
// start-up and may be called again, with the same result.
void g575VsdResetStatus()
{
    for (uint32_t group = 0; group < kVsdBuiltInGroups; ++group)
    {
        for (uint32_t i = 0; i < comCtrsPerGroup[group]; ++i)
        {
            // Assigns the whole byte instead of clearing single bits, so no earlier state
            // survives.
            lppCtrStatus[group][i] = group == 0 ? kGroup0Start : kProgramGroupStart;
        }
    }
}
