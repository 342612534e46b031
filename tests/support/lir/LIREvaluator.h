// LIREvaluator.h: lirtest::CLIREvaluator, a reference evaluator of LIR: it runs the LIR of a
// kernel function list (a CPassDriver's, before or after SSA construction), or of one
// control-flow graph, for one thread, and records what the thread outputs. The pass,
// allocation and decomposer tests check meaning with it: a pass must leave the outputs of a
// program unchanged on a table of inputs.
//
//   lirtest::CLIREvaluator e(8);                 // a thread of eight channels
//   e.SetRegisterFloat(0, {1, 2, 3, 4, 5, 6, 7, 8});
//   e.SetExecutionMask(0x0F);                    // channels 0-3 run
//   ASSERT_TRUE(e.Run(driver)) << e.Error();
//   EXPECT_EQ(e.OutputText(), "OUT 0x0F: r[0x40000000 ...]\n");
//
// The machine. Registers are numbered as the symbol table numbers them (payload, then virtual
// registers or values); each holds eight 32-bit lanes, zero until written (the payload
// registers the test sets hold their values). Flags share that numbering and hold one bit per
// channel. The thread has up to 32 channels (its execution size), all in lock step under an
// execution mask; an instruction runs on the channels below its own execution size that the
// mask enables (all of them with NoMask) and, when predicated, whose predicate bit is set.
//
// Operands. An operand of s registers holds a value of R = max(1, E / 8) registers for an
// instruction of execution size E, so s / R parts; channel c of part p lives in register
// p * R + c / 8 of the operand, at lane c % 8, and an instruction computes every part. A
// channel-serial instruction (data movement, split, join, and the channel-serial families)
// reads channel c from that place, starting c + component lanes on for a source with a
// component, lane `component` for a replicated scalar. A channel-parallel instruction (the
// channel-parallel ALU, comparison and sample families, the stage classes of the vertex and
// geometry paths) works on groups of four lanes: channel c reads lane 4 (c / 4) + s[c % 4] of
// the place through the source swizzle s (plus the component), a replicated scalar lane
// `component`, a replicated vector lane component + s[c % 4], and writes only the channels of
// its destination's write mask (write mask and liveness mask). A source of fewer parts than
// the destination gives its last part to the others. Sources are read before anything is
// written; a destination's predicate source (its previous value) is copied into it first,
// whole, so that the channels the instruction leaves alone keep that value.
//
// Modifiers and types follow the opcode's type: absolute value then negation of a float clears
// then flips the sign bit, of a signed integer takes the magnitude then the two's complement;
// saturate clamps a float result to [0, 1] (NaN to 0). A flag is read for channel c at bit c,
// or, when its swizzle repeats one selector k, at bit 4 (c / 4) + k (the group's channel k);
// the predicate inverse (and a select's) turns it around.
//
// Operations: the channel-parallel ALU opcodes 0-12, 19-22, 28-31, 34, 35, 38-59, 66 and
// 68-85, the channel-serial ALU opcodes 0, 5-8, 10, 11, 16-20, 32, 35, 36, 53-62, 65-68, 75,
// 79-81 and 88-90, the comparisons with an immediate or a register, as the opcode tables name
// them (the cmpn forms as the others, except that the comparison holds where the second value
// is a NaN; the infinity workaround changes nothing, two equal infinities comparing equal).
// Transcendentals use the C library in single precision; the power is 2^(y * log2 x), so that
// it equals exponent(product(logarithm)) exactly; the multiply-adds round after the product and
// after the sum; a float to integer conversion truncates and clamps (NaN gives 0); integer
// products keep their low 32 bits.
//
// The arc functions (13, 14; channel-serial 18, 19) compute the C library's arc-cosine and
// arc-tangent into every part of their destination and leave their flag destination (the
// emulation's scratch) alone; the sine-cosine (67) writes the sine into the first half of its
// destination's parts and the cosine into the second; the integer divisions (62-65;
// channel-serial 65-68) divide source 1 by source 0
// (the math box takes the divisor first) and give, where the division has no defined
// result, by zero a quotient of all ones and the dividend as remainder, and for the most
// negative value by -1 that value and 0.
//
// Data movement: register and flag copies, flag-register moves, replications of a component
// or a vector, splits and joins (register by register, register k of the wide operand holding
// channels (k mod R) * 8 on), inits (no code: the register keeps what it holds), and the
// constant-buffer loads from the test's constant arrays: dword d of constant buffer b is
// SetConstants(b, ...)[d], 0 beyond the array. A scattered load (opcodes 0, 1; 8, 16 or 32
// channels) gives each channel the dword of its component in the constant at immediate 0
// (plus the channel's byte offset); a block load (4, 5; any execution size) fills whole
// registers, two constants each, from immediate 0 (plus the byte offset in the first lane of
// its offset register); a dual load (2, 3; eight channels) gives each half of the channels one
// constant per register, in the pixel form the second half the one at immediate 1 (at four
// channels every part the constant channel 0's offset names, in its four lanes). The
// channel-parallel buffer loads (92, 103) read for each group of four lanes the element index
// in the coordinate's first selected channel and answer element index dwords 4 i .. 4 i + 3 of
// the test buffer of their resource index (SetBuffer); the merged load (102) answers, in
// component p of response register c, channel c of the element at the index plus immediate p.
// Every other sampler message answers, in lane l of response register k, a fixed hash of the
// opcode, the resource and sampler indexes, k and the values its sources hold in that lane's
// channel (Sample() below).
// With a texture function (SetTextureFunction), a channel-serial sampler message is answered
// from it instead, channel by channel, and recorded with the values it sends per channel
// (SampleCalls(), LIREvaluatorSampling.cpp); a message of one-register operands carries
// eight channels whatever its execution size, and one marked for the second half runs the
// channels 8 to 15 of the execution mask. Only the channels of the instruction's write mask
// are written: each in its place, or, in a destination pruned to the registers of those
// channels (two registers per channel), one after the other.
//
// Flow control is structured and runs the blocks of a function in index order, as the code is
// emitted: if, else and endif narrow and restore the mask; a loop runs its body again while
// some channel loops (an unpredicated loop end sends every active channel back, the predicated
// one those whose predicate holds) and ends when none does; break and continue (and their flag
// forms) park their channels at their label until the walk reaches it, a continue's before the
// loop end, a break's after the loop. Restoring a mask never wakes a parked channel. A call
// runs the callee's blocks with the caller's mask and returns when they end (a return parks
// the callee's channels until then). A phi takes, in each channel, the source of the
// predecessor the channel came from (the block it last ran in); a called function's entry phi
// takes the source of its call site, the call sites of a callee being numbered as SSA
// construction numbers them (functions in index order, each in dominator-tree pre-order).
// A phi of reduced values (SIMD reduction's state 4, which only uniform control flow reaches)
// moves the whole register of the source of the first running channel's predecessor, since
// its readers read channel 0 replicated. Labels, function starts, the IP-stack set-up and the
// IP-stack sources of calls do nothing.
//
// Outputs. Every output instruction (IsOutputInstruction) is recorded, in execution order,
// with its channels and the values of its sources in them (the other channels read 0), and so
// is every send the evaluator does not carry out. Anything else the evaluator does not know,
// or an operand it cannot place, stops the run: Run answers false and Error() names the
// instruction by its DumpInstruction line. So do a loop that runs more than the step limit
// and calls nested deeper than kMaxCallDepth.
//
// Scratch memory: one array of dwords per run, 0 until written. The block scratch messages
// carry out whole registers, whatever the execution mask (as the data port's block messages
// do): register k of the data operand (the read's destination, the write's source 1) is dwords
// b / 4 + 8 k .. b / 4 + 8 k + 7, with b the byte offset: immediate 0 times 32 (the fill 10,
// the immediate read 11, the spill 16 and the immediate write 17), or the dword in the first
// lane (or the replicated component) of the offset register (12: source 1, 18: source 2). In
// four-channel code the fill, the spill and the immediate write count 16-byte half registers
// and move the four lanes of each (4 k .. 4 k + 3), the register-addressed write (18) moving
// the four lanes of each at its byte offset; the other block forms stop the run there.
// Every scratch write except the allocator's spill (16) is also an output of the program and
// is recorded as before; the scattered forms are the channel-serial ones below.
// The dual messages (8 and 9 read, 14 and 15 write) move 16-byte blocks, each block only when
// a channel it carries runs: at eight channels the two halves of one register, half h at
// immediate 0 times 32 plus 16 h (plus, register-addressed, the dword in lane 4 h of the
// offset register, source 1); at four channels the four lanes of a register at immediate 0
// times 16 (plus the offset register's lane 0), a register-addressed read giving part k the
// block 16 k bytes on, an immediate read every part the same block. Scratch starts each run
// as SetScratchDword left it.
//
// Channel-serial movement (LIREvaluatorChannelSerial.cpp). The integer ramp (IRAMP_I, one or
// two registers) gives channel c the value c. The DWord scattered scratch messages move one
// dword per channel under the execution mask, at the byte offset channel c of the offset
// register holds plus immediate 0 times 32: the read (7) into destination channel c (eight
// channels and one register, or sixteen and two), the write (13, an output as well) from
// data source 2; the scattered fill (6) reads register k of its destination, lane l, from
// dword 8 (immediate 0 + k) + l, the lane moving when channel 8 (k mod R) + l runs (the
// spill's block layout). The input lookup table (LOOKUPTABLE, eight channels) writes 16-bit
// entries, 16 a register, low word first: entry u names, by its place among the table's
// register sources, the j-th input register SetIndexedInputs lists when u is that j-th
// input, and source 0 otherwise (the evaluator has no register addresses, so an entry holds
// the source's place where the hardware holds its byte address). The indirect input load
// (LOADINDIRECTINPUT) reads, for channel c, the entry at the byte offset the low word of
// channel c of its index (source 0) gives in its table (source 1), and then, from the input
// register source 3 + entry, the lane the low word of channel c of its offset register
// (source 2) gives in bytes.
//
// The pixel mask: word 0 of lane 0 of a discard's pixel-mask register source (PixelMask()),
// bit c for channel c. The discards on a comparison (42-47) preset their flag destination to
// all ones and clear in it the running channels where the comparison holds (the flag marks
// the pixels that stay), then AND its low 16 bits into the mask; the kill under a predicate
// (49) keeps the pixels whose bit in flag source 1 is clear (set, with the predicate inverse)
// or whose bit in flag source 0 is set, writing that keep word into lane 0 of its register
// destination too; the kill of a sampled mask (48) clears the pixels whose bit is set in
// the low byte of lane 0 of its source 1 (bit c for channel c of its half, the second half's
// eight bits on); the kill of all pixels (50) clears the mask. Each is recorded as an output
// as well. The other pixel-mask forms stop the run.
//
// The pixel stage (LIREvaluatorPixel.cpp). The pixel ALU opcodes compute what their EU code
// computes, channel c of a value in register c / 8, lane c % 8, and an interleaved pair (the
// deltas and barycentric coordinates, 2R registers) holding channel c's first value in register
// 2 (c / 8) and its second in the register after it: the header copies (0: source 1 with dword
// 0 of source 0; 1: source 0 with dwords 6 and 7 of source 1); the pixel coordinates as words
// (2, 3: word j the x or y of subspan j / 4 from dwords 2-5 of the payload, plus 0 or 1 by the
// pixel's place in its 2x2 subspan) and as floats (4, 5, as their EU code reads them); the
// distances from the origin in dwords 0 and 1 of source 1 (6, 7) or source 2 (8, interleaved);
// the W multiply of two values (9); a plane p0 u + p1 v + p3 of the first (10, 13) or second
// half (11, 14) of a setup register at the barycentric pair (10, 11) or the deltas (13, 14); both
// planes of a setup register at a pair (12); the fog factors, clamped, from elements 4-7 of the
// fog constants (15 linear c4 - |z| c5, 16 2^(-|z| c6), 17 2^(-(|z| c7)^2)); the fog blend a f +
// (1 - f) g with g the fog component's element (18); the front-facing flag from the sign of
// dword 6 of the header (19); the antialias alpha of 4-bit (20, bytes 24 on, two pixels a byte,
// low nibble first, times 1/15) or 8-bit coverage (21, bytes 16 on, times 1/255), clearing bit
// 26 of dword 6 of source 1; float to unsigned (22). The channel-serial reciprocal (11) is 1/x.
// The alpha tests (51 unsigned, 52 float) keep the pixels whose alpha (source 0) stands in the
// comparison to element 3 of source 1, and record like the discards. Every render-target write
// is recorded as an output and also as an SRenderTargetWrite with its opcode, colour-buffer
// index and flags (RenderTargetWrites()).
//
// The vertex stage: the point-size conversion (vertex ALU 0) gives every channel of its
// destination the source channel its swizzle's x selector names, s, in the header's fixed
// form: (unsigned) (s * 8 + 0.5) << 8 (three fraction bits from bit 8; the conversion
// truncates, clamps to 0 .. 2^32 - 1 and takes NaN to 0). Every URB write is recorded as an
// output (its data sources, then the header) and also as an SURBWrite with its URB offset and
// last-write flag (URBWrites()).
//
// The geometry stage (LIREvaluatorGeometry.cpp). Of the geometry ALU opcodes the evaluator runs
// the AND of an immediate (12, four lanes a register through the source swizzle, under the write
// mask), the flag copy (9: the whole flag word into lanes 0-3), the compare of a register pair
// against an immediate (14: flag bit 4 k + l set where lane l of register k of the source is at
// least the float immediate) and the primitive-ID buffer: the write (8) is recorded as an output
// and keeps lane 0 of its data source (source 1) as the buffer's value, which it also answers
// in its destination; the read (7) gives every lane of its destination that value
// (SetPrimitiveIdBuffer, 0 at the start). Each runs only when a channel of it runs.
// The moves of an immediate (10) or a register (13) and the OR of an immediate (11) run as the
// AND does. The URB write (the URB instruction's opcode 0) is recorded as an output and also as
// an SGeometryURBWrite: its URB offset, message length, the complete, used, allocate and
// end-of-thread flags, lanes 0-3 of each data half in message order and of the header pair (its
// last source before the predicate sources the passes append); with allocate it installs the
// next handle of the test's counter (SetFirstURBHandle, 1 by default, one more per allocation)
// into lane 0 of its destination's first register. It runs only when a channel of it runs;
// with end of thread its channels run nothing after it. Of the data container the bit set (17)
// runs: its destination gets its bit-set source (eight registers of four bytes a lane in lanes
// 0-3, bit i in bit i & 7 of byte i >> 3) with bit i set, i lane 0 of source 0, through the
// mask byte i & 7 of its bit-mask table (source 2, four bytes a lane).
//
// Later work grows this evaluator (the opcodes the decomposer's handlers emit) in place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRBasicBlock.h"
#include "GHAL3D/gen4/lir/graph/CGen4LIRControlFlowGraph.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace lirtest
{
class CPassDriver;
// An ALU operation of the evaluator's opcode tables (LIREvaluatorALU.cpp).
struct SLIREvaluatorOperation;

class CLIREvaluator
{
public:
    static constexpr unsigned int kLanes = 8;
    static constexpr unsigned int kMaxChannels = 32;
    static constexpr unsigned int kMaxCallDepth = 16;
    typedef std::array<uint32_t, kLanes> CRegister;

    // One recorded output: the instruction's opcode name (the first word of its dump), the
    // channels that ran it, per source operand (flag sources first, then register sources)
    // the value of each of its parts in each channel (flag sources: their bits), and its
    // immediates.
    struct SOutput
    {
        std::string name;
        uint32_t channels = 0;
        std::vector<std::vector<uint32_t>> sources;
        std::vector<uint32_t> immediates;

        // "OUT 0x0F: r[1 2 3 4 0 0 0 0], f[0x3], #0x5".
        std::string Text() const;
        bool operator==(const SOutput& other) const;
    };

    // One render-target write: the recorded message and the write's own fields.
    struct SRenderTargetWrite
    {
        SOutput message;
        unsigned int opcode = 0;
        unsigned int colorBufferIndex = 0;
        bool lastWrite = false;
        bool pixelScoreboardClear = false;
        bool colorSaturate = false;
        bool depthSaturate = false;
        bool secondHalf = false;
    };

    // One channel-serial sampler message answered from the texture function
    // (LIREvaluatorSampling.cpp): its fields (executionSize: the channels it carries), the
    // channels that ran it (bit c: channel c of the message, counted from the first channel
    // of its half) and, per register source
    // before the header, the value the message sends in each of its channels (0 where the
    // channel did not run): the address operands with the address modifiers applied, the
    // reference with the reference modifiers, the other operands as they stand.
    struct SSampleCall
    {
        unsigned int opcode = 0;
        unsigned int resource = 0;
        unsigned int sampler = 0;
        unsigned int executionSize = 0;
        bool secondHalf = false;
        uint32_t channels = 0;
        std::array<int64_t, 3> offsets{};
        std::vector<std::vector<uint32_t>> payload;

        // Payload value i of channel c as a float.
        float Value(unsigned int i, unsigned int c) const;
    };
    // The texture: the answer of a call in channel c of the message, the returned x, y, z, w,
    // and, for the kill-mask forms, whether the texel is chroma keyed (element 4 not 0). The
    // kill-mask register gets in every lane the message's mask word, bit c for channel c.
    typedef std::function<std::array<uint32_t, 5>(const SSampleCall& call, unsigned int c)>
        CTextureFunction;
    // One vertex URB write (LIREvaluatorVertex.cpp): the recorded message (its data sources,
    // then the header) and the write's own fields.
    struct SURBWrite
    {
        SOutput message;
        unsigned int urbOffset = 0;
        bool lastWrite = false;
    };

    // A thread of `channels` channels (1 to 32), all enabled.
    explicit CLIREvaluator(unsigned int channels = 8);

    // ----- inputs, kept from run to run -----

    void SetRegister(unsigned int reg, const CRegister& lanes);
    void SetRegisterFloat(unsigned int reg, const std::array<float, kLanes>& lanes);
    void SetFlag(unsigned int flag, uint32_t bits);
    void SetExecutionMask(uint32_t mask);
    void SetConstants(unsigned int buffer, std::vector<uint32_t> dwords);
    void SetBuffer(unsigned int resource, std::vector<uint32_t> dwords);
    // Dword d of scratch memory at the start of every run.
    void SetScratchDword(uint32_t dword, uint32_t value);
    // The input registers (IR numbers, increasing) the input lookup table addresses.
    void SetIndexedInputs(std::vector<unsigned int> inputs) { m_IndexedInputs = std::move(inputs); }
    // Channel-serial sampler messages are answered from this function and recorded
    // (SampleCalls()); without one they answer the fixed hash of Sample().
    void SetTextureFunction(CTextureFunction texture) { m_Texture = std::move(texture); }
    // Instructions one run may execute before it stops (a loop that never ends).
    void SetStepLimit(unsigned long steps) { m_StepLimit = steps; }

    // ----- runs: from the inputs, outputs afresh; true when the run reached its end -----

    // The main function (index 0) of the list.
    bool Run(const GHAL3D::CGen4KernelFunctionList& list);
    bool Run(const CPassDriver& driver);
    // One graph without a function list (calls then stop the run).
    bool Run(const GHAL3D::CGen4LIRControlFlowGraph& graph);

    // ----- results -----

    // "" after a run that reached its end.
    const std::string& Error() const { return m_Error; }
    const std::vector<SOutput>& Outputs() const { return m_Outputs; }
    const std::vector<SRenderTargetWrite>& RenderTargetWrites() const
    {
        return m_RenderTargetWrites;
    }
    // The channel-serial sampler messages of the run that the texture function answered.
    const std::vector<SSampleCall>& SampleCalls() const { return m_SampleCalls; }
    const std::vector<SURBWrite>& URBWrites() const { return m_URBWrites; }
    // One geometry URB write (LIREvaluatorGeometry.cpp, see the header comment).
    struct SGeometryURBWrite
    {
        unsigned int urbOffset = 0;
        unsigned int length = 0;
        bool complete = false;
        bool used = false;
        bool allocate = false;
        bool endOfThread = false;
        std::vector<std::array<uint32_t, 4>> data;
        std::array<uint32_t, 8> header{};
        // The handle the allocation installed (0 without allocate).
        uint32_t handle = 0;
    };
    const std::vector<SGeometryURBWrite>& GeometryURBWrites() const { return m_GeometryURBWrites; }
    void SetFirstURBHandle(uint32_t handle) { m_FirstURBHandle = handle; }
    // Every output's Text, one a line.
    std::string OutputText() const;
    uint32_t Lane(unsigned int reg, unsigned int lane) const;
    // Every lane of the register.
    CRegister Lanes(unsigned int reg) const;
    float LaneFloat(unsigned int reg, unsigned int lane) const;
    uint32_t Flag(unsigned int flag) const;
    void SetPrimitiveIdBuffer(uint32_t value) { m_PrimitiveIdBuffer = value; }
    uint32_t PrimitiveIdBuffer() const { return m_PrimitiveIdBuffer; }
    // The pixel mask a discard's pixel-mask register `reg` holds (word 0 of lane 0).
    uint32_t PixelMask(unsigned int reg) const { return Lane(reg, 0) & 0xFFFFu; }
    // Dword d of the thread's scratch memory (0 where nothing was written).
    uint32_t ScratchDword(uint32_t dword) const;
    const std::map<uint32_t, uint32_t>& Scratch() const { return m_Scratch; }
    // Whether the instruction is a scratch read or write of the data-movement instruction.
    static bool IsScratchMessage(const GHAL3D::CGen4LIRInstruction& in);

    // The answer of a sampler message the evaluator does not carry out, in lane `lane` of
    // response register `reg` (see the header comment).
    static uint32_t Sample(unsigned int opcode, unsigned int resource, unsigned int sampler,
                           unsigned int reg, const std::vector<uint32_t>& sources);

    // ----- channel-parallel sampler messages (LIREvaluatorCPSampling.cpp) -----
    // Every channel-parallel sampler message but the buffer loads is recorded, in execution
    // order: its opcode, resource and sampler indexes, address and reference modifiers (bits
    // 0-3 as the hash takes them), the channels that ran it, and per register source but the
    // header the value of its first part in each of its channels, read through its swizzle.
    struct SCPSampleMessage
    {
        unsigned int opcode = 0;
        unsigned int resource = 0;
        unsigned int sampler = 0;
        uint32_t modifiers = 0;
        uint32_t channels = 0;
        std::vector<std::vector<uint32_t>> sources;
    };
    const std::vector<SCPSampleMessage>& CPSampleMessages() const { return m_CPSampleMessages; }
    // The extents (width, height, depth; 0 for an axis the resource lacks) and the level count
    // the resource-information messages (99-101 and 108, one register) of the resource answer:
    // at the level in the address's w (x for 108; an unsigned integer), max(1, extent >> level)
    // per axis it has and the level count in w; 100 and 108 as unsigned integers, 99 and 101
    // as floats. Without one set for the resource they answer the hash.
    void SetResourceSize(unsigned int resource, const std::array<uint32_t, 4>& size)
    {
        m_ResourceSizes[resource] = size;
    }

    // ----- stream output (LIREvaluatorStreamOutput.cpp) -----
    // The streamed-vertex-buffer write (kind 28) runs when a channel of it runs: it is recorded
    // as an output and as an SSvbWrite with its message control (bits 0-2 of the first
    // message) and per source pair k (an odd last source ignored) declaration surface k, the
    // index (lane 0 of source 2k) and the data (lanes 0-3 of source 2k + 1 through its
    // swizzle). The geometry data-port messages run over test surfaces: index surface k holds
    // one dword (SetStreamBufferIndexSurface), the statistics surface eight; the index read
    // (geometry ALU 3) puts surface k's dword into lane 0 of its destination's first register
    // and clears the rest of the pair, the write (4) stores lane 0 of its data pair's first
    // register; the statistics read (5) puts dwords 0-3 into lanes 0-3 of its destination's
    // first register and 4-7 into the second's, the write (6) stores them from its data pair.
    // The writes are recorded as outputs and clear their response pair. The geometry ALU's or
    // and move (11, 13; four lanes a register through the source swizzle, under the write
    // mask), its add of an immediate whose carry sets the flag destination's bit of each
    // written channel (16), and the add predicated by its flag source (15, the flag read by
    // the swizzle rule) run here too. Each runs only when a channel of it runs.
    struct SSvbEntry
    {
        unsigned int surface = 0;
        uint32_t index = 0;
        std::array<uint32_t, 4> data{};
        bool operator==(const SSvbEntry& other) const
        {
            return surface == other.surface && index == other.index && data == other.data;
        }
    };
    struct SSvbWrite
    {
        unsigned int control = 0;
        std::vector<SSvbEntry> entries;
    };
    void SetStreamBufferIndexSurface(unsigned int k, uint32_t value)
    {
        m_InitialSvbiSurfaces[k] = value;
    }
    void SetStatisticsSurface(const std::array<uint32_t, 8>& dwords)
    {
        m_InitialStatistics = dwords;
    }
    // After a run: the surfaces as the run left them (0 for an index surface never set).
    uint32_t StreamBufferIndexSurface(unsigned int k) const;
    const std::array<uint32_t, 8>& StatisticsSurface() const { return m_Statistics; }
    const std::vector<SSvbWrite>& SvbWrites() const { return m_SvbWrites; }

private:
    static bool IsStreamOutputInstruction(const GHAL3D::CGen4LIRInstruction& in);
    bool RunStreamOutput(const GHAL3D::CGen4LIRInstruction& in);
    bool RunSvbWrite(const GHAL3D::CGen4LIRInstruction& in);
    bool RunGeometryDataPort(const GHAL3D::CGen4LIRInstruction& in, unsigned int opcode);
    void StartStreamOutput();
    std::map<unsigned int, uint32_t> m_InitialSvbiSurfaces;
    std::array<uint32_t, 8> m_InitialStatistics{};
    std::map<unsigned int, uint32_t> m_SvbiSurfaces;
    std::array<uint32_t, 8> m_Statistics{};
    std::vector<SSvbWrite> m_SvbWrites;

public:
    // ----- the geometry thread's synchronisation, vertex buffer and cut set
    // (LIREvaluatorGeometryBuffering.cpp) -----
    // FF_SYNC (geometry URB message opcode 1) sends its header pair (dwords 0-3 the first
    // register's four lanes, 4-7 the second's) and receives into its response pair: dword 0 the
    // URB handle word, dwords 1-3 the indices of stream vertex buffers 0-2, dword 4 that of
    // buffer 3, as SetFFSyncResponse gave them (0 until set); each is recorded, as an output
    // and in FFSyncs(). The indexed register moves: STOREOUTPUTDATA copies its data register
    // (source 0) into register offset / 16 + immediate 0 of its block (source 2), the byte
    // offset in lane 0 of source 1; LOADOUTPUTDATA copies that register of its block (source 0)
    // into its destination; an element past the block stops the run. GETBITSET tests bit v of
    // its bit set (source 1: 8 registers, bit v mod 8 of byte v / 8, four bytes a lane in lanes
    // 0-3), v the lane its source 0 swizzle's x selector names: it writes byte v / 8 of the set
    // AND byte v mod 8 of the bit-position pair (source 2, lanes 0-1) into the channels of its
    // destination's write mask.
    struct SFFSync
    {
        std::array<uint32_t, 8> header{};
        bool allocate = false;
    };
    void SetFFSyncResponse(uint32_t handle, const std::array<uint32_t, 4>& indices)
    {
        m_FFSyncHandle = handle;
        m_FFSyncIndices = indices;
    }
    const std::vector<SFFSync>& FFSyncs() const { return m_FFSyncs; }

private:
    static bool IsGeometryBuffering(const GHAL3D::CGen4LIRInstruction& in);
    bool RunGeometryBuffering(const GHAL3D::CGen4LIRInstruction& in);
    bool RunFFSync(const GHAL3D::CGen4LIRInstruction& in);
    bool RunOutputData(const GHAL3D::CGen4LIRInstruction& in, bool store);
    bool RunBitSet(const GHAL3D::CGen4LIRInstruction& in);
    uint32_t m_FFSyncHandle = 0;
    std::array<uint32_t, 4> m_FFSyncIndices{};
    std::vector<SFFSync> m_FFSyncs;

private:
    // How an instruction's operands are laid out (see the header comment).
    enum EMode
    {
        SERIAL,
        PARALLEL,
    };
    // The type of an operand, for its modifiers.
    enum EType
    {
        TYPE_F,
        TYPE_D,
        TYPE_U,
    };
    // The modifiers an instruction family keeps, read through its accessors.
    struct SModifiers
    {
        uint32_t negate = 0;   // bit i: register source i
        uint32_t absolute = 0; // bit i: register source i
        uint32_t saturate = 0; // bit d: register destination d
        bool inverse = false;
    };
    // One step of a function's walk: entering a block (instruction null) or one instruction.
    struct SStep
    {
        const GHAL3D::CGen4LIRBasicBlock* block;
        const GHAL3D::CGen4LIRInstruction* instruction;
    };
    // An open if (taken: its then channels) or loop (start: the step after its loop
    // instruction, head: the step entering its head block, exited: channels that left it).
    struct SFlow
    {
        bool loop;
        uint32_t saved;
        uint32_t taken;
        const GHAL3D::CGen4LIRInstruction* start;
        size_t head;
        size_t end;
        uint32_t exited;
        unsigned long iterations;
    };
    // One function invocation.
    struct SFrame
    {
        const GHAL3D::CGen4LIRControlFlowGraph* graph = nullptr;
        std::vector<SStep> steps;
        std::vector<SFlow> flow;
        // Channels parked at a label (by number), with the step of the jump.
        std::map<unsigned int, uint32_t> parked;
        uint32_t returned = 0;
        // Per channel the block it last ran in (null: none yet).
        std::array<const GHAL3D::CGen4LIRBasicBlock*, kMaxChannels> from{};
        // The call site of a called function's entry phis, or kNoSite.
        unsigned int site;
    };
    static constexpr unsigned int kNoSite = 0xFFFFFFFFu;

public:
    // The site number of every call of the graphs (functions in index order), as SSA
    // construction numbers the call sites of each callee: functions in index order, each
    // one's blocks in dominator-tree pre-order, each block's instructions in order.
    static std::map<const GHAL3D::CGen4LIRInstruction*, unsigned int>
    CallSiteNumbers(const std::vector<const GHAL3D::CGen4LIRControlFlowGraph*>& graphs);

private:
    // ----- the walk (LIREvaluator.cpp) -----
    bool Start(const GHAL3D::CGen4KernelFunctionList* list);
    bool RunGraph(const GHAL3D::CGen4LIRControlFlowGraph& graph, unsigned int site,
                  unsigned int depth);
    void EnterBlock(SFrame& frame, size_t step);
    bool Execute(SFrame& frame, size_t& step, unsigned int depth);
    bool FlowControl(SFrame& frame, const GHAL3D::CGen4LIRInstruction& in, size_t& step);
    bool Call(SFrame& frame, const GHAL3D::CGen4LIRInstruction& in, unsigned int depth);
    void NumberCallSites();
    void FindChannelOffsets();
    uint32_t Away(const SFrame& frame) const;
    bool Fail(const GHAL3D::CGen4LIRInstruction& in, const std::string& why);

    // ----- operands (LIREvaluatorOperands.cpp) -----
    static EMode ModeOf(const GHAL3D::CGen4LIRInstruction& in);
    static SModifiers ModifiersOf(const GHAL3D::CGen4LIRInstruction& in);
    static uint32_t Modify(uint32_t value, EType type, bool absolute, bool negate);
    static uint32_t Saturate(uint32_t value);
    // Channels below the instruction's execution size that run it: the mask (or all of them
    // with NoMask), and the predicate when predicated.
    uint32_t Channels(const GHAL3D::CGen4LIRInstruction& in) const;
    uint32_t ChannelsUnpredicated(const GHAL3D::CGen4LIRInstruction& in) const;
    unsigned int RegistersPerValue(const GHAL3D::CGen4LIRInstruction& in) const;
    // Flag source entry e read for channel c, with the swizzle rule and the inverse.
    bool FlagBit(const GHAL3D::CGen4LIRInstruction& in, unsigned int entry, unsigned int c,
                 bool inverse) const;
    // The place (raw register, lane) of channel c of part p of register source i, or of
    // register destination d; false, with the run stopped, when the operand has no such
    // register.
    bool SourcePlace(const GHAL3D::CGen4LIRInstruction& in, EMode mode, unsigned int i,
                     unsigned int p, unsigned int c, unsigned int& reg, unsigned int& lane);
    bool DestinationPlace(const GHAL3D::CGen4LIRInstruction& in, unsigned int d, unsigned int p,
                          unsigned int c, unsigned int& reg, unsigned int& lane);
    bool ReadSource(const GHAL3D::CGen4LIRInstruction& in, EMode mode, unsigned int i,
                    unsigned int p, unsigned int c, uint32_t& value);
    // The parts of register destination d.
    unsigned int Parts(const GHAL3D::CGen4LIRInstruction& in, unsigned int d) const;
    // The destinations' previous values, from their predicate sources.
    void CopyPredicateSources(const GHAL3D::CGen4LIRInstruction& in);
    // One value into channel c of part p of register destination d (the write mask of a
    // channel-parallel instruction applied).
    bool WriteDestination(const GHAL3D::CGen4LIRInstruction& in, EMode mode, unsigned int d,
                          unsigned int p, unsigned int c, uint32_t value);
    void WriteFlag(unsigned int flag, unsigned int c, bool bit);
    CRegister& Register(unsigned int reg) { return m_Registers[reg]; }

    // ----- ALU and comparisons (LIREvaluatorALU.cpp) -----
    bool RunCPALU(const GHAL3D::CGen4LIRInstruction& in);
    bool RunCSALU(const GHAL3D::CGen4LIRInstruction& in);
    bool RunALU(const GHAL3D::CGen4LIRInstruction& in, EMode mode,
                const SLIREvaluatorOperation& op);
    bool Dot(const GHAL3D::CGen4LIRInstruction& in, const SLIREvaluatorOperation& op,
             unsigned int p, unsigned int c, uint32_t& value);
    bool RunComparison(const GHAL3D::CGen4LIRInstruction& in, EMode mode, unsigned int opcode);
    // The channel-parallel roundings (15-18): the value and the increment flag of the one
    // round-increment rule (Platform/GPU/EURoundIncrement.h) into register and flag
    // destination 0; and the full multiplies (36, 37, 60, 61): the high halves of the 64-bit
    // products into destination 0, the low halves into destination 1.
    bool RunCPRounding(const GHAL3D::CGen4LIRInstruction& in, unsigned int opcode);
    bool RunCPFullMultiply(const GHAL3D::CGen4LIRInstruction& in, bool isSigned);

    // ----- data movement and messages (LIREvaluatorMessages.cpp) -----
    bool RunDataMovement(const GHAL3D::CGen4LIRInstruction& in);
    bool RunConstantLoad(const GHAL3D::CGen4LIRInstruction& in, unsigned int opcode);
    bool RunRegisterMove(const GHAL3D::CGen4LIRInstruction& in);
    // ----- scratch memory (LIREvaluatorScratch.cpp) -----
    bool RunScratch(const GHAL3D::CGen4LIRInstruction& in);
    bool RunDualScratch(const GHAL3D::CGen4LIRInstruction& in, bool read);
    // ----- channel-serial movement (LIREvaluatorChannelSerial.cpp) -----
    static bool IsChannelSerialMovement(const GHAL3D::CGen4LIRInstruction& in);
    bool RunChannelSerialMovement(const GHAL3D::CGen4LIRInstruction& in);
    // Channel c of destination 0 := value, for each (c, value), after the predicate sources.
    bool WriteChannels(const GHAL3D::CGen4LIRInstruction& in,
                       const std::vector<std::pair<unsigned int, uint32_t>>& values);
    bool RunRamp(const GHAL3D::CGen4LIRInstruction& in);
    bool RunScatteredScratch(const GHAL3D::CGen4LIRInstruction& in, unsigned int opcode);
    bool RunScatteredFill(const GHAL3D::CGen4LIRInstruction& in);
    // The register allocator's spill of the running channels (LIREvaluatorScratch.cpp).
    bool RunScatteredSpill(const GHAL3D::CGen4LIRInstruction& in);
    bool RunLookupTable(const GHAL3D::CGen4LIRInstruction& in);
    bool RunIndirectInput(const GHAL3D::CGen4LIRInstruction& in);
    // The channel-serial ALU forms beyond one result per source set: the roundings with their
    // increment flag, the full multiplies, the arc blocks, the dot products of six or eight
    // sources, the coarse derivatives of each 2x2 block. True, with `done` the run's answer,
    // when the instruction is one of them.
    bool RunChannelSerialALU(const GHAL3D::CGen4LIRInstruction& in, bool& done);
    bool RunCSRounding(const GHAL3D::CGen4LIRInstruction& in, unsigned int opcode);
    bool RunCSFullMultiply(const GHAL3D::CGen4LIRInstruction& in, bool isSigned);
    bool RunCSArc(const GHAL3D::CGen4LIRInstruction& in, bool tangent);
    bool RunCSDot(const GHAL3D::CGen4LIRInstruction& in, unsigned int components);
    bool RunCSGradient(const GHAL3D::CGen4LIRInstruction& in, bool x);
    static bool IsPixelMaskInstruction(const GHAL3D::CGen4LIRInstruction& in);
    bool RunPixelMask(const GHAL3D::CGen4LIRInstruction& in);
    // Records a channel-parallel message and answers the resource-information ones it knows
    // (done then); false when it cannot read an operand.
    bool RunCPSampling(const GHAL3D::CGen4LIRInstruction& in, bool& done);
    // The comparison of the ALU's compares (type TYPE_F, TYPE_D or TYPE_U).
    static bool CompareWords(uint32_t a, uint32_t b, int type, unsigned int condition);
    bool RunSampleInstruction(const GHAL3D::CGen4LIRInstruction& in);
    bool RunBufferLoad(const GHAL3D::CGen4LIRInstruction& in, unsigned int resource, bool merged);
    // A channel-serial message answered from the texture function (LIREvaluatorSampling.cpp).
    bool RunTextureSample(const GHAL3D::CGen4LIRInstruction& in);

    // ----- the pixel stage (LIREvaluatorPixel.cpp) -----
    bool RunPSALU(const GHAL3D::CGen4LIRInstruction& in);
    bool RunGSALU(const GHAL3D::CGen4LIRInstruction& in);
    bool RunGSURB(const GHAL3D::CGen4LIRInstruction& in);
    bool RunGSDataContainer(const GHAL3D::CGen4LIRInstruction& in);
    bool RunPixelCSALU(const GHAL3D::CGen4LIRInstruction& in);
    static bool IsAlphaTest(const GHAL3D::CGen4LIRInstruction& in);
    bool RunAlphaTest(const GHAL3D::CGen4LIRInstruction& in);
    bool RunWriteRT(const GHAL3D::CGen4LIRInstruction& in);
    // ----- the vertex stage (LIREvaluatorVertex.cpp) -----
    bool RunVSALU(const GHAL3D::CGen4LIRInstruction& in);
    bool RunURBWrite(const GHAL3D::CGen4LIRInstruction& in);
    bool RunPhis(SFrame& frame, const GHAL3D::CGen4LIRBasicBlock& block, uint32_t channels);
    bool Record(const GHAL3D::CGen4LIRInstruction& in);
    uint32_t Constant(unsigned int buffer, int64_t dword) const;
    uint32_t BufferDword(unsigned int resource, int64_t dword) const;

    // Inputs.
    unsigned int m_Channels;
    uint32_t m_InitialMask;
    std::map<unsigned int, CRegister> m_InitialRegisters;
    std::map<unsigned int, uint32_t> m_InitialFlags;
    std::map<unsigned int, std::vector<uint32_t>> m_Constants;
    std::map<unsigned int, std::vector<uint32_t>> m_Buffers;
    std::map<unsigned int, std::array<uint32_t, 4>> m_ResourceSizes;
    std::map<uint32_t, uint32_t> m_InitialScratch;
    std::vector<unsigned int> m_IndexedInputs;
    unsigned long m_StepLimit = 1000000;
    CTextureFunction m_Texture;

    // The run.
    const GHAL3D::CGen4KernelFunctionList* m_pList = nullptr;
    std::map<unsigned int, CRegister> m_Registers;
    std::map<unsigned int, uint32_t> m_Flags;
    std::map<uint32_t, uint32_t> m_Scratch;
    uint32_t m_PrimitiveIdBuffer = 0;
    uint32_t m_Mask = 0;
    unsigned long m_Steps = 0;
    std::vector<SCPSampleMessage> m_CPSampleMessages;
    std::map<const GHAL3D::CGen4LIRInstruction*, unsigned int> m_CallSites;
    // Per register the first channel it holds (its place in a wide value), for the phis.
    std::map<unsigned int, unsigned int> m_ChannelOffsets;
    std::vector<const GHAL3D::CGen4LIRControlFlowGraph*> m_Graphs;
    std::vector<SOutput> m_Outputs;
    std::vector<SRenderTargetWrite> m_RenderTargetWrites;
    std::vector<SSampleCall> m_SampleCalls;
    std::vector<SURBWrite> m_URBWrites;
    std::vector<SGeometryURBWrite> m_GeometryURBWrites;
    uint32_t m_FirstURBHandle = 1;
    uint32_t m_NextURBHandle = 1;
    // Channels whose thread an end-of-thread URB write ended.
    uint32_t m_EndedChannels = 0;
    std::string m_Error;
};
} // namespace lirtest
