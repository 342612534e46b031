// SystemRoutineTestSupport.cpp: the system-routine tests' program fixture and routine bytes.
#include "GHAL3D/gen4/kernels/SystemRoutineTestSupport.h"

#include <cstring>
#include <sstream>

#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"
#include "GHAL3D/gen4/kernels/ClipperRunSupport.h"
#include "support/eu/EUImageBuilder.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
// The program starts with one reference, taken by Acquire and given back in the destructor.
// Because wa and caps are members, they are built before the program and are still alive when the
// destructor body releases it.
SystemRoutineFixture::SystemRoutineFixture(unsigned int family_, GEN4_SIP_HANDLE handle)
    : caps(KernelCapsOf(family_)), family(family_)
{
    program =
        new CTestSystemInstructionProgram(wa.GlobalData(), KernelFamily(family), caps, handle);
    program->Acquire();
}

SystemRoutineFixture::~SystemRoutineFixture()
{
    program->Release();
}

// Native instructions are 16 bytes, so index 3 reads bytes 48 to 63 of the stream. When the stream
// returns null for that range, the result is an all-zero instruction and no test failure.
SEUInstruction SystemRoutineFixture::At(unsigned int index) const
{
    SEUInstruction instruction = {};
    const void* p = program->GetProgram()->GetSegmentAddress(16 * index, 16);
    if (p != nullptr)
    {
        std::memcpy(&instruction, p, 16);
    }
    return instruction;
}

// Relies on each trace line starting with a six-digit hexadecimal byte offset: "000020" is 32, so
// instruction 2. A line without a leading number makes stoul throw. Instructions that ran
// repeatedly appear once, and an empty trace gives an empty set.
std::set<unsigned int> ExecutedInstructions(const CEUInterpreter& eu)
{
    std::set<unsigned int> out;
    std::istringstream lines(eu.Trace());
    std::string line;
    while (std::getline(lines, line))
    {
        out.insert(unsigned(std::stoul(line.substr(0, 6), nullptr, 16)) / 16);
    }
    return out;
}

std::vector<uint8_t> RoutineBytes(unsigned int family, GEN4_SIP_HANDLE handle,
                                  const S3DKernelHardwareCapabilities* caps)
{
    FakeGhalInterface wa;
    CGen4SystemInstructionKernelProgram* program = nullptr;
    const RETVAL result = CGen4SystemInstructionKernelProgram::Create(
        wa.GlobalData(), KernelFamily(family), caps != nullptr ? *caps : KernelCapsOf(family),
        handle, program);
    EXPECT_EQ(result, 1u) << "family " << family << " handle " << handle;
    if (program == nullptr)
    {
        return {};
    }
    // Copy the bytes out before Delete, since the stream is reached through the program.
    std::vector<uint8_t> bytes = KernelBytes(*program->GetProgram());
    CGen4SystemInstructionKernelProgram::Delete(program);
    return bytes;
}

// Each level compares r20 with the level number and adds 1 to r10 inside the if. A channel with
// r20 = 3 passes levels 0, 1 and 2 and ends with r10 = 3. All the endifs follow the innermost add,
// so the nesting really reaches `levels`.
std::vector<uint8_t> NestedIfKernel(unsigned int family, unsigned int levels)
{
    using namespace eutest;
    LibraryFixture f(family);
    EXPECT_EQ(f.initialized, 1u);
    CEUImageBuilder k(family);
    k.Op(EU_OPCODE_MOV, 16, R(10, UW), Imm(0, UW));
    for (unsigned int level = 0; level < levels; ++level)
    {
        k.Op(EU_OPCODE_CMP, 16, Null(UW), R(20, UW).Region(16, 16, 1), Imm(level, UW))
            .SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
        k.Flow(EU_OPCODE_IF, 16).SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
        k.Op(EU_OPCODE_ADD, 16, R(10, UW), R(10, UW).Region(16, 16, 1), Imm(1, UW));
    }
    for (unsigned int level = 0; level < levels; ++level)
    {
        k.Flow(EU_OPCODE_ENDIF, 16);
    }
    for (SEUInstruction i : k.Code())
    {
        const unsigned int opcode = i.Get(EU_FIELD_OPCODE);
        if (opcode == EU_OPCODE_IF || opcode == EU_OPCODE_ENDIF)
        {
            // Clears the dword holding the builder's jump, leaving it for the library to fill;
            // distances change once requests are inserted. The loop variable is a copy, so the
            // builder's code stays as it was.
            i.DW[3] = 0;
        }
        EXPECT_EQ(f.Add(i), 1u);
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(f.stream->GetLinearAddress());
    return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + f.stream->GetUsedSpace())
                            : std::vector<uint8_t>();
}

void LoadNestedIfThread(CEUInterpreter& eu, unsigned int family)
{
    const S3DKernelHardwareCapabilities& caps = KernelCapsOf(family);
    eu.SetScratchSize(size_t(caps.GetWord(KERNELCAPS_MAX_EU_COUNT)) *
                      caps.GetWord(KERNELCAPS_THREADS_PER_EU) * cSIPScratchSizeInBytes[1]);
    eu.SetARF<uint8_t>(0x70, 0, {uint8_t(kRoutineThreadSlot), uint8_t(kRoutineThreadEu)});
    std::vector<uint16_t> depth(16);
    for (unsigned int c = 0; c < 16; ++c)
    {
        // Channel 0 gets 3 and channel 15 gets 18, so in a 20-level kernel no channel enters
        // levels 18 and 19.
        depth[c] = uint16_t(c + 3);
    }
    eu.SetGRF<uint16_t>(20, 0, depth);
    eu.SetGRF<uint32_t>(30, 0, {0x12345678});
}

std::vector<uint32_t> RegisterPattern(uint32_t base)
{
    std::vector<uint32_t> v(8);
    for (unsigned int d = 0; d < 8; ++d)
    {
        // The shift binds tighter than the or. The largest low part, 0x77, stays below bit 12, so
        // it never touches the base: base 0x10005 with d = 2 gives 0x10005022.
        v[d] = base << 12 | 0x11 * d;
    }
    return v;
}

void LoadDebugRoutineThread(CEUInterpreter& eu, unsigned int family, uint32_t exceptions,
                            uint32_t reasons, unsigned int stateRegisters)
{
    const S3DKernelHardwareCapabilities& caps = KernelCapsOf(family);
    eu.SetScratchSize(size_t(caps.GetWord(KERNELCAPS_MAX_EU_COUNT)) *
                      caps.GetWord(KERNELCAPS_THREADS_PER_EU) *
                      (kDebugSaveSlice + kDebugFlushSlice));
    for (unsigned int r = 0; r < 128; ++r)
    {
        eu.SetGRF<uint32_t>(r, 0, GrfPattern(r));
    }
    // Must follow the loop above, which fills all of r0 with its pattern.
    eu.SetGRF<uint32_t>(0, 6, {reasons | kOtherStatusBits});
    for (unsigned int m = 1; m < 16; ++m)
    {
        eu.SetMRF<uint32_t>(m, 0, MrfPattern(m));
    }
    for (unsigned int number : {0x10u, 0x20u, 0x21u, 0x30u, 0x40u, 0x50u, 0x60u, 0x90u})
    {
        eu.SetARF<uint32_t>(number, 0, ArfPattern(number));
    }
    // Every channel enabled, both stacks empty: the repair has a thread it can work on.
    eu.SetARF<uint16_t>(0x40, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    // These fixed values overwrite patterns from the loop, so they have to be set after it.
    eu.SetARF<uint32_t>(0x50, 0, std::vector<uint32_t>(8, 0));
    eu.SetARF<uint16_t>(0x60, 0, {0, 0});
    // Byte 6 carries the register count; the cast keeps only 8 bits, so 256 would become 0.
    eu.SetARF<uint8_t>(0x70, 0,
                       {uint8_t(kRoutineThreadSlot), uint8_t(kRoutineThreadEu), 0, 0, 0, 0,
                        uint8_t(stateRegisters)});
    eu.SetARF<uint32_t>(0x80, 0, {kDebugControl, exceptions, 0x1230});
}
} // namespace gfxtest
