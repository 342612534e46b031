// CGen4KernelLibrary.h: GHAL3D::CGen4KernelLibrary, the kernel library of the Gen4 family:
// the one sink through which every kernel program and every LIR converter emits EU code.
//
// The library owns the objects producers encode with (the Align1 and Align16 encoders, the
// decoder, the message-descriptor library and the EU register allocator, made by Initialize)
// and appends 16-byte native instructions to the output stream through AddInstruction, which
// runs a fixed sequence of steps on every instruction:
//   1. core families 8 and 9 go to AddGen6Instruction, which only sets thread control for a
//      control-register destination;
//   2. the break fix-up of the mask-stack handling;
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
// Steps 2 and 6 to 8 and the label and underflow parts of step 9 belong to the flow-control
// and mask-stack handling, which extends the sink at the points marked in AddInstruction;
// until it is there, the flow-control opcodes pass the sink like any other two-source opcode.
//
// Result words: every step works on one running result of the call. A failed check applies
// status 2 (bit 0 cleared, bit 1 set, other bits kept) and the later steps still run, but
// the instruction is not appended; a routine a step runs (a fix-up, a system-routine request,
// the append) stores its own result as the running result.
#pragma once

#include "G4HDL/S3DHardwareCapabilities.h"
#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/CKernelLibrary.h"
#include "tSTD/CQueue.h"

namespace GHAL3D
{
class CGen4EUInstructionDecoder;
class CGen4EUInstructionEncoder_Align1;
class CGen4EUInstructionEncoder_Align16;
class CGen4EURegisterAllocator;
class CGen4MessageDescriptorKernelLibrary;

class CGen4KernelLibrary : public CKernelLibrary
{
public:
    typedef tSTD::CStack<unsigned int, CAllocator> CIndexStack;

    // Copies the capabilities; the owned objects stay null until Initialize.
    CGen4KernelLibrary(const void* globalData, PLATFORM platform, bool useLabels,
                       CKernelStream* stream, const G4HDL::S3DKernelHardwareCapabilities& caps);
    // Releases the owned objects, then the base drops the stream.
    ~CGen4KernelLibrary() override;

    // Creates, in this order, the message-descriptor library, the register allocator (with the
    // kernel capabilities' GRF and MRF counts), the decoder, the Align1 and the Align16
    // encoder, stopping at the first failure and returning its result; objects made before it
    // stay (the destructor releases them), and a later call only makes the missing ones.
    // Returns 1 when all five exist.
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
};
} // namespace GHAL3D
