// CISPlatform.h: GHAL3D::ISAScheduler::CISPlatform, the scheduler's description of the GPU:
// the PLATFORM words, the register counts the dependence graph tracks and every latency the
// scheduler uses, as one table of 35 unsigned 32-bit entries addressed by index.
//
// The scheduler builds one per scheduling call from the code-generator context of the kernel
// and every block, graph and instruction information reads it; nothing writes it after
// construction. Three latency sets exist (InitGen4, InitGen6, InitGen7); the constructor
// uses the first on every core family.
#pragma once

#include <cstddef>
#include <cstdint>

namespace GHAL3D
{
class CGen4CodeGeneratorContext;

namespace ISAScheduler
{
class CISPlatform
{
public:
    // Table indices.
    enum Index : unsigned int
    {
        PLATFORM_WORD0 = 0,
        PLATFORM_WORD1 = 1,
        PLATFORM_FAMILY = 2,        // the render-core family
        ISSUE_CYCLES = 3,           // a node's latency per instruction of its bundle
        ACC_COMMON_DEP_LATENCY = 4, // accumulator-bundle member with a common dependence
        SEND_LATENCY_FIRST = 5,     // 5 + f: a send to shared function f, f = 0 to 12
        DEFAULT_LATENCY = 18,       // also added per instruction pulled into an acc bundle
        SEND_RAW_LATENCY = 19,      // RAW or WAW from a send: at least index 19 + index 20
        SEND_RAW_EXTRA = 20,
        UNUSED_21 = 21,
        GRF_LATENCY = 22,  // RAW or WAW through a general register
        ACC_LATENCY = 23,  // ... through the accumulator
        FLAG_LATENCY = 24, // ... through a flag register
        ARF_LATENCY = 25,  // ... through another architecture register
        WAR_LATENCY = 26,  // WAR through anything but a message register
        WAR_MRF_LATENCY = 27,
        RAW_MRF_LATENCY = 28,
        WAW_MRF_LATENCY = 29,
        GRF_COUNT = 30,   // general registers tracked
        GRF_GRANULE = 31, // allocation granule of general registers
        MRF_COUNT = 32,   // message registers tracked
        ARF_COUNT = 33,   // architecture-register entries tracked
        FLAG_COUNT = 34,  // flag registers tracked
    };
    static constexpr unsigned int kEntryCount = 35;
    static constexpr unsigned int kSharedFunctionCount = 13; // functions 0 to 12 have latencies

    // Indices 0 to 2: the context's PLATFORM; 30 to 32: its kernel capability words 2, 3 and
    // 4 (the last plus 8 when it is not 0); 33 = 11 and 34 = 2; the Gen4 latency set. The
    // register counts are kept at most the graph's capacities (128, 32, 16 and 4).
    explicit CISPlatform(const CGen4CodeGeneratorContext& context);

    // Each writes one latency set, indices 3 to 29; InitGen6 and InitGen7 also 33 and 34.
    void InitGen4();
    void InitGen6();
    void InitGen7();

    // Entry index, or 0 past the table.
    uint32_t Get(unsigned int index) const { return index < kEntryCount ? m_Table[index] : 0; }
    uint32_t operator[](unsigned int index) const { return Get(index); }
    uint32_t GetFamily() const { return m_Table[PLATFORM_FAMILY]; }
    // The latency of a send to shared function f; false for a function without an entry.
    bool GetSendLatency(unsigned int function, uint32_t& latency) const;

    uint32_t m_Table[kEntryCount];

private:
    struct SLatencySet;
    // Indices 3 to 29 (and 33 and 34 where the set names them).
    void InitSet(const SLatencySet& set);
};

static_assert(sizeof(CISPlatform) == 35 * 4, "35 unsigned 32-bit entries");
static_assert(offsetof(CISPlatform, m_Table) == 0, "the table is the whole object");
} // namespace ISAScheduler
} // namespace GHAL3D
