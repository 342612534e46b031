// CGen4KernelLibrary.h: GHAL3D::CGen4KernelLibrary, the kernel library of the Gen4 family:
// the one sink through which every kernel program and every LIR converter emits EU code.
//
// The library owns the objects producers encode with (the Align1 and Align16 encoders, the
// decoder, the message-descriptor library and the EU register allocator, made by Initialize)
// and appends 16-byte native instructions to the output stream through AddInstruction, which
// runs a fixed sequence of steps on every instruction:
//   1. core families 8 and 9 go to AddGen6Instruction, which only sets thread control for a
//      control-register destination;
//   2. the break fix-up: if-stack fix-up blocks recorded by the last while land here, in
//      front of the first instruction after it;
//   3. the thread-control and destination-kind check (skipped under work-around byte 18 bit
//      5): instructions that change the thread's mask or control state get thread control
//      "Switch", architecture destinations of an unknown kind are refused;
//   4. a control-register destination gets "Switch" whatever the work-around says;
//   5. operand normalisation by opcode: unused source fields are cleared, a one-source
//      opcode's source 1 is made null with source 0's type, unknown opcodes are refused;
//   6. a pending loop-stack underflow request;
//   7. structured flow control (if, iff, else, endif, do, while, break, cont);
//   8. resolution of pending continues at a mask-control-2 ("NoCMask") instruction;
//   9. while the call still succeeds: the continue fix-up, the append, the instruction count,
//      and the label and underflow steps that come after the appended instruction.
//
// After the last instruction the owner finishes the kernel in this order: ResolveLabels
// (label ids become jump counts; branches out of range become long jumps through the
// instruction pointer), OptimizeDependencies (dependency-control bits between back-to-back
// writes of one register), the scheduler for shader kernels, and InstructionCompaction.
//
// The role files: CGen4KernelLibrary.cpp (life and the sink), CGen4KernelLibraryFlowControl.cpp
// (steps 7 and 8), CGen4KernelLibraryMaskStack.cpp (system-routine requests and fix-up
// blocks), CGen4KernelLibraryLabels.cpp (jump resolution), CGen4KernelLibraryDependencies.cpp
// and CGen4KernelLibraryCompaction.cpp (the two finishing passes).
//
// Jump fields: the flow-control instructions keep their jump in D3, bits 15:0 the jump count
// (signed, in jump units, relative to the instruction; jmpi's relative to the next one) or,
// until labels are resolved, a label id; bits 19:16 the mask-stack entries the jump pops;
// bit 31 the fix-up flag, which moves a break's or cont's target one instruction past its
// label, over the skip that opens an if-stack fix-up block.
//
// Result words: every step works on one running result of the call. A failed check applies
// status 2 (bit 0 cleared, bit 1 set, other bits kept) and the later steps still run, but
// the instruction is not appended; a routine a step runs (a fix-up, a system-routine request,
// the append) stores its own result as the running result.
#pragma once

#include <cstdint>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CKernelLibrary.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
// How ResolveLabels makes long jumps: 0 never (a branch out of range fails the resolution),
// 1 for every labelled branch, any other value only where a branch is out of range. 2 unless
// a test changes it.
extern unsigned int g_CompilerForceLongJumpPolicy;

class CGen4CodeGeneratorContext;
class CGen4EUInstructionDecoder;
class CGen4EUInstructionEncoder_Align1;
class CGen4EUInstructionEncoder_Align16;
class CGen4EURegisterAllocator;
class CGen4MessageDescriptorKernelLibrary;

class CGen4KernelLibrary : public CKernelLibrary
{
public:
    typedef tSTD::CStack<unsigned int, CAllocator> CIndexStack;
    // If-stack underflow records: the instruction index of a break or cont in bits 31:0, the
    // if entries it leaves on the stack beyond its pop count in bits 47:32.
    typedef tSTD::CArray<unsigned long long, CAllocator> CUnderflowRecords;

    // Copies the capabilities; the owned objects stay null until Initialize.
    CGen4KernelLibrary(const void* globalData, PLATFORM platform, bool useLabels,
                       CKernelStream* stream, const G4HDL::S3DKernelHardwareCapabilities& caps);
    // Releases the owned objects, then the base drops the stream.
    ~CGen4KernelLibrary() override;

    // Creates, in this order, the message-descriptor library, the register allocator (with the
    // kernel capabilities' GRF and MRF counts), the decoder, the Align1 and the Align16
    // encoder, stopping at the first failure and returning its result; objects made before it
    // stay (the destructor releases them), and a later call only makes the missing ones.
    // Returns 1 when all five exist; 8 before making any when the constructor could not make
    // the label table or the long-jump table, so a library's Create fails and leaves nothing.
    RETVAL Initialize() override;
    // Prepares the library for the next kernel: flags, counters, stacks, break records and
    // long-jump structures are cleared, then the base forgets the labels. The stream, the
    // owned objects and the capabilities stay; single program flow must be set again.
    void Reset() override;

    // The instruction sink (see above). image is one 16-byte native instruction, written back
    // with the sink's changes (thread control, operand fields) whether or not it is appended,
    // so it must be writable when a change is due. Results: the running result; 2 as well for
    // a size other than 16, a null image, or a library without its decoder (not initialised)
    // or stream, with nothing appended.
    RETVAL AddInstruction(const void* image, unsigned int size);
    // The sink for core families 8 and 9: a control-register destination gets thread control
    // "Switch", then the image is appended and counted. No other check takes place.
    RETVAL AddGen6Instruction(const void* image, unsigned int size);

    // System-routine requests (mask-stack spill and refill). One request is an "or" of the
    // reason bits (without the request bit) into r0.6 and an "or" of the request bit into
    // cr0.1, followed by a nop under work-around byte 17 bit 0, each through AddInstruction.
    // Sets needs system thread. 1 without emitting anything under single program flow, 0 on
    // core families 8 and 9; otherwise the last AddInstruction result, or the encoder
    // factory's result when the temporary encoder cannot be made.
    RETVAL AddSystemThreadInvocation(unsigned int reasons, unsigned int size);
    // The six cases, each with the overflow or underflow reason and the stack's reason bits
    // (if stack, loop stack, or both) and, when inFunction, the function reason as well.
    RETVAL AddIStackOverflow(unsigned int size, bool inFunction);
    RETVAL AddIStackUnderflow(unsigned int size, bool inFunction);
    RETVAL AddLStackOverflow(unsigned int size, bool inFunction);
    RETVAL AddLStackUnderflow(unsigned int size, bool inFunction);
    RETVAL AddILStackOverflow(unsigned int size, bool inFunction);
    RETVAL AddILStackUnderflow(unsigned int size, bool inFunction);
    // When pending is set, emits one if-stack fix-up block per record: a skip (add to the
    // instruction pointer) over the block, an if-stack underflow request, and pops of at most
    // the mask-stack depth entries each until the record's count is dropped (with another
    // request after each pop while the if depth is at least the stack depth). A break or
    // cont carrying the fix-up flag lands on the request behind the skip. Then pending is
    // cleared and the records emptied, also after a failure (whose block keeps a skip of 0).
    // 1 when not pending or with no records (pending is then left as it is); 0 on core
    // families 8 and 9.
    RETVAL HandleIStackUnderflowFromBreakContinue(bool& pending, CUnderflowRecords& records);

    // Replaces every label id in a branch (jmpi, if, iff, else, while, break, cont) by its
    // jump count. A branch whose distance does not fit the jump field (or every labelled
    // branch under policy 1) becomes a long jump: the branch jumps 2 instructions on to an
    // "add ip" carrying the byte distance, and a "jmpi" skip in between lets the fall-through
    // path pass it; labels behind it move by 32 bytes and the code-generator context, when
    // not null, is told the index of both inserted instructions (UpdateBBBoundaries), so its
    // basic-block boundaries stay current. Returns 1 at once without labels; 2 for a branch
    // whose label was never recorded or a branch out of range under policy 0 (on families 3
    // to 7 both are found before anything is rewritten); 8 when memory runs out.
    // Families 8 and 9 resolve their own jump fields instead and make no long jumps.
    RETVAL ResolveLabels(CGen4CodeGeneratorContext* context);
    // For families 8 and 9: the distance from offset to the label in 8-byte units, 1; 0 and
    // result 2 when the label was never recorded.
    RETVAL ResolveJIPorUIP(unsigned int labelId, unsigned int offset, int& jump);

    // Sets "NoDDClr" on the first and "NoDDChk" on the second of every pair of adjacent
    // instructions that write the same general register directly, with the same
    // compression, where the second does not read that register and neither is a send (the
    // second may be a send under work-around byte 14 bit 7). Always 1.
    RETVAL OptimizeDependencies();
    // Whether source sourceIndex (0 or 1) of the Align1 instruction, starting in register R,
    // also reads register R + 1 (its region runs past the register's end). False for Align16
    // and for any other index; true for a region whose codes have no meaning (the safe
    // answer: the pair keeps its dependency check).
    bool DoesSourceRegisterPlus1GetSourced(unsigned int sourceIndex,
                                           const G4HDL::SEUInstruction* instruction);
    // Compacts the kernel to the 64-bit form where possible, when the capabilities enable it
    // (always tried on families 8 and 9, whose compaction block refuses them with 10). A
    // kernel that cannot be compacted stays native with result 1; the compaction block's
    // failures are returned.
    RETVAL InstructionCompaction();

    const G4HDL::S3DKernelHardwareCapabilities& KernelHwCaps() const { return m_KernelCaps; }
    CGen4MessageDescriptorKernelLibrary* MessageDescriptors() const
    {
        return m_pMessageDescriptors;
    }
    CGen4EURegisterAllocator* RegisterAllocator() const { return m_pRegisterAllocator; }
    CGen4EUInstructionDecoder* Decoder() const { return m_pDecoder; }
    CGen4EUInstructionEncoder_Align1* Align1Encoder() const { return m_pAlign1Encoder; }
    CGen4EUInstructionEncoder_Align16* Align16Encoder() const { return m_pAlign16Encoder; }

    // Whether code that invokes the system routine was emitted.
    bool NeedsSystemThread() const { return m_NeedsSystemThread; }
    // When set, no mask-stack overflow or underflow handling is emitted.
    void SetSingleProgramFlow(bool enable) { m_SingleProgramFlow = enable; }
    bool GetSingleProgramFlow() const { return m_SingleProgramFlow; }
    // Index, in 16-byte instructions, of the next instruction appended.
    unsigned int GetInstructionCount() const { return m_InstructionCount; }

    // The label id the library gives the first if or else it labels itself after a Reset.
    static constexpr unsigned int kFirstLibraryLabelId = 0x8000;

protected:
    // State of one call of the sink, shared by its steps.
    struct SSinkCall
    {
        RETVAL Result = 1;
        // A label to record after the instruction is appended (the endif of an iff or else).
        bool RecordLabelAfter = false;
        unsigned int LabelAfter = 0;
        // An if-stack underflow request to emit after the instruction (an endif).
        bool IfUnderflowAfter = false;
        // This call resolved continues into m_ContinueRecords; their fix-up block goes in
        // front of this instruction, and they are dropped when the call ends.
        bool OwnsContinueRecords = false;
    };
    // Where a break or cont is resolved to.
    enum JUMP_OUT_TARGET
    {
        JUMP_OUT_AT_WHILE,   // the while closing the loop
        JUMP_OUT_AT_NOCMASK, // a mask-control-2 instruction (conts only)
    };

    // Bit 0 cleared and bit 1 set, the other bits kept.
    static void ApplyStatus2(RETVAL& result) { result = (result & ~RETVAL(1)) | 2; }
    static bool Succeeded(RETVAL result) { return (result & 1) != 0; }

    // Whether the work-around bit is set in the table of the global data (read afresh).
    bool IsWorkAroundSet(unsigned int byteIndex, unsigned char mask) const;
    // The capability word of the kernel block.
    uint32_t KernelCap(unsigned int word) const { return m_KernelCaps.GetWord(word); }

    // Steps 3 and 4 on the sink's copy of the instruction.
    void CheckThreadControlAndDestination(G4HDL::SEUInstruction& instruction, SSinkCall& call);
    // Step 5.
    void NormalizeOperands(G4HDL::SEUInstruction& instruction, SSinkCall& call);
    // Step 9: appends the instruction and counts it; runs only on a successful call.
    void CommitInstruction(const G4HDL::SEUInstruction& instruction, SSinkCall& call);

    // Step 7 and its opcodes.
    void TrackFlowControl(G4HDL::SEUInstruction& instruction, SSinkCall& call);
    void OpenIf(G4HDL::SEUInstruction& instruction, SSinkCall& call);
    void TrackElse(G4HDL::SEUInstruction& instruction, SSinkCall& call);
    void CloseIf(G4HDL::SEUInstruction& instruction, SSinkCall& call);
    void OpenLoop(SSinkCall& call);
    void TrackJumpOut(SSinkCall& call);
    void CloseLoop(G4HDL::SEUInstruction& instruction, SSinkCall& call);
    // Step 8.
    void ResolveContinuesAtNoCMask(const G4HDL::SEUInstruction& instruction, SSinkCall& call);
    // Completes the D3 of the break or cont at stream index index, opened with ifCount ifs
    // in its loop, against the instruction being added; records an if-stack underflow when
    // the jump leaves more if entries than it can pop. False when the call failed.
    bool ResolveJumpOut(unsigned int index, unsigned int ifCount, unsigned int opcode,
                        JUMP_OUT_TARGET target, SSinkCall& call);
    // distance (in instructions) times the jump unit as a 16-bit jump field; status 2 and
    // false when the product lies outside the capabilities' jump range.
    bool ScaleBoundedJump(int64_t distance, SSinkCall& call, uint32_t& field) const;
    // The 16 bytes of the instruction at stream index index; null when they are not stored
    // in one piece (an index past the end).
    unsigned char* StreamEntry(unsigned int index) const;
    // Mask-stack depth in if entries (capability word 18); 0 turns mask-stack handling off.
    unsigned int MaskStackDepth() const;
    bool IsGen6Family() const;
    // Emits one fix-up block for an underflow of count if entries.
    RETVAL EmitFixUpBlock(CGen4EUInstructionEncoder_Align1& encoder, unsigned int count);
    // With labels, records the label of the fix-up block about to be emitted for the record
    // of the break or cont at stream index index (every record but the first has one).
    RETVAL RecordFixUpBlockLabel(unsigned int index);

    G4HDL::S3DKernelHardwareCapabilities m_KernelCaps;
    CGen4MessageDescriptorKernelLibrary* m_pMessageDescriptors = nullptr;
    CGen4EURegisterAllocator* m_pRegisterAllocator = nullptr;
    CGen4EUInstructionDecoder* m_pDecoder = nullptr;
    CGen4EUInstructionEncoder_Align1* m_pAlign1Encoder = nullptr;
    CGen4EUInstructionEncoder_Align16* m_pAlign16Encoder = nullptr;

    bool m_NeedsSystemThread = false;
    bool m_LoopUnderflowPending = false;
    bool m_SingleProgramFlow = false;
    bool m_BreakFixUpPending = false;
    bool m_ContinueFixUpPending = false;
    unsigned int m_InstructionCount = 0;
    unsigned int m_NextLabelId = kFirstLibraryLabelId;
    unsigned int m_IfDepth = 0;
    unsigned int m_LoopDepth = 0;
    unsigned int m_IfsInLoop = 0;
    // Instruction indices of open if, iff and else instructions.
    CIndexStack m_IfStack;
    // Instruction indices of open do instructions and of pending break and cont instructions.
    CIndexStack m_LoopStack;
    // One ifs-in-loop count pushed with every loop-stack entry.
    CIndexStack m_IfCountStack;
    // If-stack underflow records of break instructions: index in bits 31:0, the if entries
    // left on the stack in bits 47:32.
    tSTD::CArray<unsigned long long, CAllocator> m_BreakRecords;
    // Byte offsets of branches turned into long jumps -> their index in the list, and the
    // same offsets in the order found.
    tSTD::CHashTable<unsigned int, unsigned int, CAllocator> m_LongJumpTable;
    tSTD::CArray<unsigned int, CAllocator> m_LongJumpList;
    // If-stack underflow records of the continues resolved by the current call of the sink.
    // A member rather than a per-call array, so a call does not allocate for it; only the
    // call that filled it (SSinkCall::OwnsContinueRecords) consumes it.
    CUnderflowRecords m_ContinueRecords;
    // Calls of the sink in progress: above 1 the sink is emitting instructions of its own
    // (fix-up blocks, system-routine requests) for an outer call.
    unsigned int m_SinkNesting = 0;
};
} // namespace GHAL3D
