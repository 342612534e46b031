// MaskStackRoutineOnTheInterpreterTest.cpp: the mask-stack system routine run on the EU
// interpreter from a thread state that raised it, against a plain reference of the repair.
//
// The thread: EU 3, thread slot 2 (slice 3 * ThreadsPerEU + 2), m1-m4, r4-r7 and f0 filled
// with patterns, r0.6 holding the reasons with some unrelated bits, cr0.1 the request bit
// with unrelated low bits, a hardware state of both stacks and software copies of both in
// the scratch slice (as an earlier invocation leaves them). The reference follows the repair
// as stated for the routine, written apart from it:
//   overflow: software counter += hardware counter + 1 for every mask word of the stack whose
//     bit is clear; with the option bit the depth stack shifts down one word (the bottom one
//     is lost) and takes the hardware depth on top; hardware counters and depth become 0;
//   underflow: w = max(0, software counter - depth); for each mask word (istack: imask;
//     lstack: cmask, then lmask) the bit is set exactly where w is 0 and w drops by 1 (not
//     below 0); with the option bit the software counter becomes max(0, w - top depth), the
//     hardware counter w, the depth the top word, and the depth stack shifts up one (the
//     bottom word stays); without it the hardware counter becomes min(w, 14), the depth 14 -
//     depth and the software counter max(0, counter - 15) (istack) or - 16 (lstack).
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"
#include "support/eu/EUInterpreter.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
constexpr unsigned int kSlice = 480;
// Bits of cr0.1 that must survive (it keeps bits 0-23).
constexpr uint32_t kOtherExceptionBits = 0x000000AB;
constexpr uint32_t kControlBefore = 0x80000001;
constexpr unsigned int kLimit = 14;

// One stack as the repair sees it: the hardware part and the software copy.
struct StackState
{
    std::array<uint8_t, 16> counters{};
    uint16_t depth = 0;
    // istack: {imask}; lstack: {lmask, cmask}.
    std::array<uint16_t, 2> masks{};
    std::array<uint16_t, 16> software{};
    std::array<uint16_t, 32> depthStack{};

    bool operator==(const StackState& o) const
    {
        return counters == o.counters && depth == o.depth && masks == o.masks &&
               software == o.software && depthStack == o.depthStack;
    }
};

std::ostream& operator<<(std::ostream& out, const StackState& s)
{
    out << "counters";
    for (uint8_t c : s.counters)
    {
        out << ' ' << unsigned(c);
    }
    out << " depth " << s.depth << " masks " << std::hex << s.masks[0] << ' ' << s.masks[1]
        << std::dec << " software";
    for (uint16_t c : s.software)
    {
        out << ' ' << c;
    }
    out << " depth stack";
    for (uint16_t d : s.depthStack)
    {
        out << ' ' << d;
    }
    return out;
}

bool Clear(uint16_t mask, unsigned int c)
{
    return ((mask >> c) & 1) == 0;
}

void ReferenceOverflow(StackState& s, bool loop, bool option)
{
    for (unsigned int c = 0; c < 16; ++c)
    {
        unsigned int add = s.counters[c] + (Clear(s.masks[0], c) ? 1 : 0);
        if (loop)
        {
            add += Clear(s.masks[1], c) ? 1 : 0;
        }
        s.software[c] = uint16_t(s.software[c] + add);
    }
    if (option)
    {
        for (unsigned int k = 31; k > 0; --k)
        {
            s.depthStack[k] = s.depthStack[k - 1];
        }
        s.depthStack[0] = s.depth;
    }
    s.depth = 0;
    s.counters.fill(0);
}

void ReferenceUnderflow(StackState& s, bool loop, bool option)
{
    std::array<int, 16> w{};
    for (unsigned int c = 0; c < 16; ++c)
    {
        w[c] = std::max(0, int(s.software[c]) - int(s.depth));
    }
    // The mask words in the order the repair computes them: cmask before lmask.
    std::vector<uint16_t*> words;
    if (loop)
    {
        words = {&s.masks[1], &s.masks[0]};
    }
    else
    {
        words = {&s.masks[0]};
    }
    for (uint16_t* word : words)
    {
        uint16_t value = 0;
        for (unsigned int c = 0; c < 16; ++c)
        {
            if (w[c] == 0)
            {
                value = uint16_t(value | (1u << c));
            }
            w[c] = std::max(0, w[c] - 1);
        }
        *word = value;
    }
    if (option)
    {
        const int top = s.depthStack[0];
        for (unsigned int c = 0; c < 16; ++c)
        {
            s.software[c] = uint16_t(std::max(0, w[c] - top));
            s.counters[c] = uint8_t(w[c]);
        }
        s.depth = uint16_t(top);
        for (unsigned int k = 0; k < 31; ++k)
        {
            s.depthStack[k] = s.depthStack[k + 1];
        }
    }
    else
    {
        const int taken = int(kLimit) + (loop ? 2 : 1);
        for (unsigned int c = 0; c < 16; ++c)
        {
            s.counters[c] = uint8_t(std::min(w[c], int(kLimit)));
            s.software[c] = uint16_t(std::max(0, int(s.software[c]) - taken));
        }
        s.depth = uint16_t(kLimit - s.depth);
    }
}

// A thread that raised the mask-stack routine, and the routine run on it.
class MaskStackRun
{
public:
    MaskStackRun(unsigned int family, uint32_t reasons, const StackState& ifStack,
                 const StackState& loopStack)
        : m_Eu(family)
    {
        const S3DKernelHardwareCapabilities& caps = KernelCapsOf(family);
        m_ThreadsPerEU = caps.GetWord(KERNELCAPS_THREADS_PER_EU);
        m_SliceOffset = (kRoutineThreadEu * m_ThreadsPerEU + kRoutineThreadSlot) * kSlice;
        m_Bytes = RoutineBytes(family, GEN4_SIP_HANDLE_MASK_STACK);
        m_Eu.SetScratchSize(size_t(caps.GetWord(KERNELCAPS_MAX_EU_COUNT)) * m_ThreadsPerEU *
                            kSlice);
        m_Eu.SetARF<uint8_t>(0x70, 0, {uint8_t(kRoutineThreadSlot), uint8_t(kRoutineThreadEu)});
        for (unsigned int d = 0; d < 8; ++d)
        {
            m_Eu.SetGRF<uint32_t>(0, d, {0xA0A00000u + d});
        }
        m_Eu.SetGRF<uint32_t>(0, 6, {reasons | kOtherStatusBits});
        m_Eu.SetARF<uint32_t>(0x80, 0,
                              {kControlBefore, kSystemRoutineRequest | kOtherExceptionBits});
        for (unsigned int r = 0; r < 4; ++r)
        {
            m_Eu.SetMRF<uint32_t>(1 + r, 0, Pattern(0x100 + r));
            m_Eu.SetGRF<uint32_t>(4 + r, 0, Pattern(0x400 + r));
        }
        m_Eu.SetARF<uint32_t>(0x30, 0, Pattern(0xF00));
        Put(ifStack, false);
        Put(loopStack, true);
        m_Eu.SetTrace(true);
    }

    void Run()
    {
        ASSERT_FALSE(m_Bytes.empty());
        ASSERT_TRUE(m_Eu.Load(m_Bytes.data(), m_Bytes.size())) << m_Eu.Error();
        ASSERT_EQ(m_Eu.Run(), EU_RUN_END_OF_KERNEL) << m_Eu.Error();
    }

    // The stack after the run, read back from the registers and the scratch slice.
    StackState Get(bool loop)
    {
        StackState s;
        const std::vector<uint8_t> counters =
            m_Eu.Get<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, loop ? 16 : 0, 16);
        std::copy(counters.begin(), counters.end(), s.counters.begin());
        s.depth = m_Eu.ARF<uint16_t>(0x60, loop ? 1 : 0);
        s.masks[0] = m_Eu.ARF<uint16_t>(0x40, loop ? 2 : 1);
        s.masks[1] = loop ? m_Eu.ARF<uint16_t>(0x40, 3) : 0;
        const unsigned int a = m_SliceOffset + (loop ? 384 : 288);
        std::memcpy(s.software.data(), &m_Eu.Scratch()[a], 32);
        std::memcpy(s.depthStack.data(), &m_Eu.Scratch()[a + 32], 32);
        std::memcpy(s.depthStack.data() + 16, &m_Eu.Scratch()[a + 64], 32);
        return s;
    }

    // The routine's instruction indices that ran.
    std::set<unsigned int> Executed() const { return ExecutedInstructions(m_Eu); }

    // What the routine restores and what it clears on the way out.
    void ExpectThreadRestored()
    {
        for (unsigned int r = 0; r < 4; ++r)
        {
            EXPECT_EQ(m_Eu.MRF<uint32_t>(1 + r, 0, 8), Pattern(0x100 + r)) << "m" << 1 + r;
            EXPECT_EQ(m_Eu.GRF<uint32_t>(4 + r, 0, 8), Pattern(0x400 + r)) << "r" << 4 + r;
        }
        EXPECT_EQ(m_Eu.Get<uint32_t>(EU_REGISTER_FILE_ARF, 0x30, 0, 8), Pattern(0xF00));
        EXPECT_EQ(m_Eu.GRF<uint32_t>(0, 6), kOtherStatusBits);
        EXPECT_EQ(m_Eu.GRF<uint32_t>(0, 4), m_SliceOffset);
        EXPECT_EQ(m_Eu.ARF<uint32_t>(0x80, 1), kOtherExceptionBits);
        // Bit 1 set by the prologue and cleared with bit 31 on return; bit 15 set.
        EXPECT_EQ(m_Eu.ARF<uint32_t>(0x80, 0), 0x00008001u);
        // The save area of the slice: m1-m4 at 0, r4-r7 at 128, f0 at 256.
        for (unsigned int r = 0; r < 4; ++r)
        {
            EXPECT_EQ(ScratchRow(32 * r), Pattern(0x100 + r));
            EXPECT_EQ(ScratchRow(128 + 32 * r), Pattern(0x400 + r));
        }
        EXPECT_EQ(ScratchRow(256), Pattern(0xF00));
    }

    std::vector<uint32_t> ScratchRow(unsigned int offset)
    {
        std::vector<uint32_t> row(8);
        std::memcpy(row.data(), &m_Eu.Scratch()[m_SliceOffset + offset], 32);
        return row;
    }
    CEUInterpreter& Eu() { return m_Eu; }
    unsigned int SliceOffset() const { return m_SliceOffset; }
    size_t Size() const { return m_Bytes.size(); }

private:
    static std::vector<uint32_t> Pattern(uint32_t base)
    {
        std::vector<uint32_t> v(8);
        for (unsigned int d = 0; d < 8; ++d)
        {
            v[d] = base << 16 | 0x11 * d;
        }
        return v;
    }

    void Put(const StackState& s, bool loop)
    {
        m_Eu.Set<uint8_t>(EU_REGISTER_FILE_ARF, 0x50, loop ? 16 : 0,
                          std::vector<uint8_t>(s.counters.begin(), s.counters.end()));
        m_Eu.SetARF<uint16_t>(0x60, loop ? 1 : 0, {s.depth});
        m_Eu.SetARF<uint16_t>(0x40, loop ? 2 : 1, {s.masks[0]});
        if (loop)
        {
            m_Eu.SetARF<uint16_t>(0x40, 3, {s.masks[1]});
        }
        const unsigned int a = m_SliceOffset + (loop ? 384 : 288);
        std::memcpy(&m_Eu.Scratch()[a], s.software.data(), 32);
        std::memcpy(&m_Eu.Scratch()[a + 32], s.depthStack.data(), 32);
        std::memcpy(&m_Eu.Scratch()[a + 64], s.depthStack.data() + 16, 32);
    }

    CEUInterpreter m_Eu;
    unsigned int m_ThreadsPerEU = 0;
    unsigned int m_SliceOffset = 0;
    std::vector<uint8_t> m_Bytes;
};

StackState IfStackAtOverflow()
{
    StackState s;
    for (unsigned int c = 0; c < 16; ++c)
    {
        s.counters[c] = uint8_t(c % 4);
        s.software[c] = uint16_t(100 + c);
    }
    for (unsigned int k = 0; k < 32; ++k)
    {
        s.depthStack[k] = uint16_t(200 + k);
    }
    s.depth = 14;
    s.masks = {0xF0F0, 0};
    return s;
}

StackState LoopStackAtOverflow()
{
    StackState s;
    for (unsigned int c = 0; c < 16; ++c)
    {
        s.counters[c] = uint8_t((c + 1) % 3);
        s.software[c] = uint16_t(400 + 2 * c);
    }
    for (unsigned int k = 0; k < 32; ++k)
    {
        s.depthStack[k] = uint16_t(500 + k);
    }
    s.depth = 7;
    s.masks = {0xFF00, 0x0FF0};
    return s;
}

// A stack unwinding below what the hardware holds: software counters around the current
// depth, small and large, and a depth stack whose top is 3. The if-mask stack has one mask
// word.
StackState StackAtUnderflow(bool loop, unsigned int depth, unsigned int seed)
{
    StackState s;
    const uint16_t software[16] = {0, 1, 2, 3, 4, 5, 6, 7, 15, 16, 17, 20, 30, 31, 40, 2};
    for (unsigned int c = 0; c < 16; ++c)
    {
        s.counters[c] = uint8_t(c & 1);
        s.software[c] = uint16_t(software[(c + seed) % 16]);
    }
    for (unsigned int k = 0; k < 32; ++k)
    {
        s.depthStack[k] = uint16_t(k == 0 ? 3 : 600 + 10 * seed + k);
    }
    s.depth = uint16_t(depth);
    s.masks = {0x1234, uint16_t(loop ? 0x5678 : 0)};
    return s;
}

// The indices the routine runs around its repair block (save and test, restore and return).
std::set<unsigned int> Around(std::initializer_list<std::pair<unsigned int, unsigned int>> handler)
{
    std::set<unsigned int> out;
    for (unsigned int i = 0; i <= 16; ++i)
    {
        out.insert(i);
    }
    for (unsigned int i = 150; i < 165; ++i)
    {
        out.insert(i);
    }
    for (const std::pair<unsigned int, unsigned int>& range : handler)
    {
        for (unsigned int i = range.first; i <= range.second; ++i)
        {
            out.insert(17 + i);
        }
    }
    return out;
}
} // namespace

// The spill of the if-mask stack without the push: the counters go to the software copy,
// the hardware stack is emptied, the loop-mask stack and its copy are left alone; the handler
// runs its instructions 0-14, 21-30 and 57-59 and nothing else.
TEST(MaskStackRoutineOnTheInterpreter, IfStackOverflowSpillsTheHardwareStack)
{
    for (unsigned int family : {7u, 3u, 4u, 6u})
    {
        SCOPED_TRACE(family);
        const StackState ifStack = IfStackAtOverflow();
        const StackState loopStack = LoopStackAtOverflow();
        MaskStackRun run(family, kIfStackReason, ifStack, loopStack);
        run.Run();
        StackState expected = ifStack;
        ReferenceOverflow(expected, false, false);
        EXPECT_EQ(run.Get(false), expected);
        EXPECT_EQ(run.Get(true), loopStack);
        // By hand for two channels: counter 0 + software 100 + imask bit 0 clear.
        EXPECT_EQ(run.Get(false).software[0], 101u);
        EXPECT_EQ(run.Get(false).software[7], 100u + 7 + 3);
        EXPECT_EQ(run.Executed(), Around({{0, 14}, {21, 30}, {57, 59}}));
        run.ExpectThreadRestored();
    }
}

// Both stacks overflowing with the option bit: each spill pushes its depth on its software
// depth stack, the loop-mask stack counting both of its mask words.
TEST(MaskStackRoutineOnTheInterpreter, BothStacksOverflowWithTheDepthPushed)
{
    for (unsigned int family : {7u, 3u})
    {
        SCOPED_TRACE(family);
        const StackState ifStack = IfStackAtOverflow();
        const StackState loopStack = LoopStackAtOverflow();
        MaskStackRun run(family, kIfStackReason | kLoopStackReason | kOptionReason, ifStack,
                         loopStack);
        run.Run();
        StackState expectedIf = ifStack;
        ReferenceOverflow(expectedIf, false, true);
        StackState expectedLoop = loopStack;
        ReferenceOverflow(expectedLoop, true, true);
        EXPECT_EQ(run.Get(false), expectedIf);
        EXPECT_EQ(run.Get(true), expectedLoop);
        // The pushed depths on top, the oldest word gone.
        EXPECT_EQ(run.Get(false).depthStack[0], 14u);
        EXPECT_EQ(run.Get(false).depthStack[31], 230u);
        EXPECT_EQ(run.Get(true).depthStack[0], 7u);
        // Channel 0 of the loop stack: counter 1, lmask bit clear, cmask bit clear.
        EXPECT_EQ(run.Get(true).software[0], 400u + 1 + 1 + 1);
        EXPECT_EQ(run.Executed(), Around({{0, 56}, {57, 59}}));
        run.ExpectThreadRestored();
    }
}

// Both stacks underflowing with the option bit: each pops its depth, the refills are
// skipped.
TEST(MaskStackRoutineOnTheInterpreter, BothStacksUnderflowPoppingTheirDepths)
{
    for (unsigned int family : {7u, 3u})
    {
        SCOPED_TRACE(family);
        const StackState ifStack = StackAtUnderflow(false, 2, 0);
        const StackState loopStack = StackAtUnderflow(true, 1, 5);
        MaskStackRun run(family,
                         kUnderflowReason | kIfStackReason | kLoopStackReason | kOptionReason,
                         ifStack, loopStack);
        run.Run();
        StackState expectedIf = ifStack;
        ReferenceUnderflow(expectedIf, false, true);
        StackState expectedLoop = loopStack;
        ReferenceUnderflow(expectedLoop, true, true);
        EXPECT_EQ(run.Get(false), expectedIf);
        EXPECT_EQ(run.Get(true), expectedLoop);
        // By hand, if-mask stack channel 11: software 20, depth 2: w 18, imask bit 0, w 17;
        // the pop keeps 17 - 3 in the copy and 17 in the hardware counter; depth 3.
        EXPECT_EQ(run.Get(false).software[11], 14u);
        EXPECT_EQ(run.Get(false).counters[11], 17u);
        EXPECT_EQ(run.Get(false).depth, 3u);
        EXPECT_EQ(run.Get(false).depthStack[31], ifStack.depthStack[31]);
        EXPECT_EQ(run.Executed(), Around({{0, 2}, {57, 83}, {89, 121}, {127, 132}}));
        run.ExpectThreadRestored();
    }
}

// Underflows without the option bit refill the hardware stack from the counters.
TEST(MaskStackRoutineOnTheInterpreter, UnderflowWithoutTheOptionRefillsTheHardwareStack)
{
    struct Case
    {
        uint32_t reasons;
        std::set<unsigned int> executed;
    };
    const Case cases[] = {
        {kUnderflowReason | kIfStackReason, Around({{0, 2}, {57, 72}, {84, 96}})},
        {kUnderflowReason | kLoopStackReason, Around({{0, 2}, {57, 61}, {95, 110}, {122, 132}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reasons);
        const StackState ifStack = StackAtUnderflow(false, 3, 0);
        const StackState loopStack = StackAtUnderflow(true, 2, 9);
        MaskStackRun run(7, c.reasons, ifStack, loopStack);
        run.Run();
        const bool loop = (c.reasons & kLoopStackReason) != 0;
        StackState expectedIf = ifStack;
        StackState expectedLoop = loopStack;
        ReferenceUnderflow(loop ? expectedLoop : expectedIf, loop, false);
        EXPECT_EQ(run.Get(false), expectedIf);
        EXPECT_EQ(run.Get(true), expectedLoop);
        if (!loop)
        {
            // Channel 11: software 20, depth 3: w 17, w - 1 = 16 capped at 14; depth 14 - 3;
            // the copy keeps 20 - 15.
            EXPECT_EQ(run.Get(false).counters[11], 14u);
            EXPECT_EQ(run.Get(false).depth, 11u);
            EXPECT_EQ(run.Get(false).software[11], 5u);
            EXPECT_EQ(run.Get(false).software[4], 0u);
        }
        EXPECT_EQ(run.Executed(), c.executed);
        run.ExpectThreadRestored();
    }
}

// Without a stack bit the routine only saves, restores and returns.
TEST(MaskStackRoutineOnTheInterpreter, NoStackBitSkipsTheRepair)
{
    for (uint32_t reasons : {kUnderflowReason, 0u, kOptionReason})
    {
        SCOPED_TRACE(reasons);
        const StackState ifStack = IfStackAtOverflow();
        const StackState loopStack = LoopStackAtOverflow();
        MaskStackRun run(7, reasons, ifStack, loopStack);
        run.Run();
        EXPECT_EQ(run.Get(false), ifStack);
        EXPECT_EQ(run.Get(true), loopStack);
        EXPECT_EQ(run.Executed(), Around({}));
        run.ExpectThreadRestored();
    }
}

// A spill followed, once the kernel has unwound its levels, by the refill: the software copy
// is back where it started and the hardware depth is full again.
TEST(MaskStackRoutineOnTheInterpreter, OverflowThenUnderflowCarriesTheCopyInTheScratchBuffer)
{
    StackState ifStack = IfStackAtOverflow();
    ifStack.software.fill(0);
    MaskStackRun first(7, kIfStackReason, ifStack, LoopStackAtOverflow());
    first.Run();
    StackState spilled = first.Get(false);

    // The kernel goes on from an empty hardware stack and comes back to it.
    MaskStackRun second(7, kUnderflowReason | kIfStackReason, spilled, LoopStackAtOverflow());
    second.Run();
    StackState expected = spilled;
    ReferenceUnderflow(expected, false, false);
    EXPECT_EQ(second.Get(false), expected);
    EXPECT_EQ(second.Get(false).depth, kLimit);
    for (unsigned int c = 0; c < 16; ++c)
    {
        EXPECT_EQ(second.Get(false).software[c], 0u) << c;
        // Enabled channels at the spill are enabled again; a disabled one gets its counter
        // back (every channel the hardware can hold: an enabled one has counter 0).
        const bool enabled = !Clear(ifStack.masks[0], c);
        EXPECT_EQ((second.Get(false).masks[0] >> c) & 1u,
                  ifStack.counters[c] == 0 && enabled ? 1u : 0u)
            << c;
        if (!enabled || ifStack.counters[c] == 0)
        {
            EXPECT_EQ(second.Get(false).counters[c], ifStack.counters[c]) << c;
        }
    }
}
} // namespace gfxtest
