// CGen4CommonDataMovementInstructionConvert.cpp: the conversion dispatch of the data-movement
// instruction and the routines of the copies, flag moves, replications, the integer ramp, the
// input lookup table and the indirect input load.
#include <cstdint>

#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4DataMovementEmitter.h"

using namespace G4HDL;

namespace GHAL3D
{
namespace
{
// The entries of the lookup table: 16 words per register, at most 8 registers.
constexpr unsigned int kLookupTableMaxRegisters = 8;
// Each entry is a word in a 32-byte register, so input u sits in register u / 16 at word u % 16;
// input 37 is word 5 of the table's third register.
constexpr unsigned int kLookupEntriesPerRegister = 16;

constexpr unsigned int kAddressRegister = EU_ARCHITECTURE_REGISTER_TYPE_ADDRESS;
constexpr unsigned int kFlagRegister = EU_ARCHITECTURE_REGISTER_TYPE_FLAG;
// f0.0 and f0.1.
constexpr unsigned int kFlagSubRegisters = 2;

// Execution sizes of the register copies and flag moves: 4, 8 or 16 channels, compressed at
// 16; false for any other size.
bool CopyControls(unsigned int executionSize, EU_COMPRESSION_CONTROL& compression)
{
    // On false the compression argument is left unset, so a caller must test the result before
    // using it.
    if (executionSize != 4 && executionSize != 8 && executionSize != 16)
    {
        return false;
    }
    compression =
        executionSize == 16 ? EU_COMPRESSION_CONTROL_COMPRESSED : EU_COMPRESSION_CONTROL_NONE;
    return true;
}

// The byte address of a register location (a physical register and a dword sub-register).
uint32_t ByteAddress(const CGen4DataMovementEmitter& e, unsigned int raw)
{
    // A register is eight dwords of four bytes. Register 5, sub-register 2 gives (2 + 40) * 4 =
    // 168, the form in which indirect addressing takes its addresses.
    return (e.Sub(raw) + 8 * e.P(raw)) * 4;
}
} // namespace

// Picks the routine by opcode and passes its result on. A result of 2 reports that no conversion
// could be made, here as in the routines.
RETVAL CGen4CommonDataMovementInstruction::Convert(CGen4CodeGeneratorContext& context) const
{
    typedef RETVAL (CGen4CommonDataMovementInstruction::*Routine)(CGen4CodeGeneratorContext&) const;
    // Indexed directly by the opcode value, so the entries must stay in opcode order and number
    // kOpcodeCount. A shorter list would still compile and leave null member pointers at its end.
    static const Routine kRoutines[CGen4CommonDataMovementInstruction::kOpcodeCount] = {
        &CGen4CommonDataMovementInstruction::Convert_LOADSCATTEREDCONSTANT_I,
        &CGen4CommonDataMovementInstruction::Convert_LOADSCATTEREDCONSTANT,
        &CGen4CommonDataMovementInstruction::Convert_LOADDUALCONSTANT_I,
        &CGen4CommonDataMovementInstruction::Convert_LOADDUALCONSTANT,
        &CGen4CommonDataMovementInstruction::Convert_LOADBLOCKCONSTANT_I,
        &CGen4CommonDataMovementInstruction::Convert_LOADBLOCKCONSTANT,
        &CGen4CommonDataMovementInstruction::Convert_READSCATTEREDSCRATCHREG_FILL_I,
        &CGen4CommonDataMovementInstruction::Convert_READSCATTEREDSCRATCHREG,
        &CGen4CommonDataMovementInstruction::Convert_READDUALSCRATCHREG_I,
        &CGen4CommonDataMovementInstruction::Convert_READDUALSCRATCHREG,
        &CGen4CommonDataMovementInstruction::Convert_READBLOCKSCRATCHREG_FILL_I,
        &CGen4CommonDataMovementInstruction::Convert_READBLOCKSCRATCHREG_I,
        &CGen4CommonDataMovementInstruction::Convert_READBLOCKSCRATCHREG,
        &CGen4CommonDataMovementInstruction::Convert_WRITESCATTEREDSCRATCHREG,
        &CGen4CommonDataMovementInstruction::Convert_WRITEDUALSCRATCHREG_I,
        &CGen4CommonDataMovementInstruction::Convert_WRITEDUALSCRATCHREG,
        &CGen4CommonDataMovementInstruction::Convert_WRITEBLOCKSCRATCHREG_SPILL_I,
        &CGen4CommonDataMovementInstruction::Convert_WRITEBLOCKSCRATCHREG_I,
        &CGen4CommonDataMovementInstruction::Convert_WRITEBLOCKSCRATCHREG,
        &CGen4CommonDataMovementInstruction::Convert_COPYREG,
        &CGen4CommonDataMovementInstruction::Convert_COPYFLAG,
        &CGen4CommonDataMovementInstruction::Convert_FLAGTOREG,
        &CGen4CommonDataMovementInstruction::Convert_REGTOFLAG,
        &CGen4CommonDataMovementInstruction::Convert_IRAMP_I,
        &CGen4CommonDataMovementInstruction::Convert_REPLICATECOMPONENT,
        &CGen4CommonDataMovementInstruction::Convert_REPLICATEVECTOR,
        &CGen4CommonDataMovementInstruction::Convert_LOADINDIRECTINPUT,
        &CGen4CommonDataMovementInstruction::Convert_LOOKUPTABLE,
    };
    // Must come before the table access, since a larger opcode would index past its end.
    if (m_Opcode >= CGen4CommonDataMovementInstruction::kOpcodeCount)
    {
        return 2;
    }
    // A context without encoders (a family they do not serve, or not initialised) can take no
    // code.
    if (!CGen4DataMovementEmitter(*this, context).IsReady())
    {
        // The routines assume working encoders, so this stops them before their first Begin call.
        return 2;
    }
    return (this->*kRoutines[m_Opcode])(context);
}

// Issues one move of the destination's width, or nothing when source and destination coincide.
RETVAL CGen4CommonDataMovementInstruction::Convert_COPYREG(CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    EU_COMPRESSION_CONTROL compression;
    if (!CopyControls(GetExecutionSize(), compression))
    {
        return 2;
    }
    // A copy moves nothing only when every register it reads is the one it writes in the
    // same place: as many source registers as destination registers, pairwise equal, and the
    // source read whole (not replicated, not from a component on).
    if (GetSourceComponent(0) == 0 && IsNullInstruction(nullptr))
    {
        // Returns 1, unlike the 2 of a refusal: the copy needs no code.
        return 1;
    }
    e.Begin(EU_OPCODE_MOV, GetExecutionSize(), compression, e.FlagMask());
    e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
    // Both sides are typed as unsigned dwords, so values pass bit for bit; float data is not
    // converted or normalised.
    e.SrcOperand(0, 0, EU_REGISTER_TYPE_UD);
    e.Emit();
    return e.Result();
}

// Moves the whole 16-bit flag sub-register as one word, with one channel and NoMask, so the bits
// of channels that are not running are copied too.
RETVAL
CGen4CommonDataMovementInstruction::Convert_COPYFLAG(CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int destination = GetFlagDestination(0);
    const unsigned int source = GetFlagSource(0);
    // Both numbers go into the encoding as sub-registers of the flag register, so values above 1
    // are refused before anything is issued.
    if (destination >= kFlagSubRegisters || source >= kFlagSubRegisters)
    {
        return 2; // not a flag register the hardware has
    }
    CGen4EUInstructionEncoder_Align1& a1 =
        e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
    a1.SetDst(EU_REGISTER_FILE_ARF, kFlagRegister, destination, EU_REGISTER_TYPE_UW);
    a1.SetSrc(0, EU_REGISTER_FILE_ARF, kFlagRegister, source, EU_REGISTER_TYPE_UW);
    a1.SetSrcRegion(0, 0, 1, 0);
    e.Emit();
    return e.Result();
}

// Turns flag bits into dwords of 0 or 1 with two moves: the first clears the destination, the
// second writes 1 where the flag is set.
RETVAL
CGen4CommonDataMovementInstruction::Convert_FLAGTOREG(CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    EU_COMPRESSION_CONTROL compression;
    const unsigned int flag = GetFlagSource(0);
    if (!CopyControls(GetExecutionSize(), compression) || flag >= kFlagSubRegisters)
    {
        return 2;
    }
    // Must come first and without a predicate. It supplies the 0 of channels whose bit is clear,
    // which the second move skips; in the other order it would erase the ones.
    e.Begin(EU_OPCODE_MOV, GetExecutionSize(), compression, e.FlagMask());
    e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
    e.SrcImmediate(0, 0, EU_REGISTER_TYPE_UD);
    e.Emit();
    CGen4EUInstructionEncoder_Align1& a1 =
        e.Begin(EU_OPCODE_MOV, GetExecutionSize(), compression, e.FlagMask());
    // With flag bits 0101 (channel 0 lowest), channels 0 and 2 receive 1, while channels 1 and 3
    // keep the 0 from the first move.
    a1.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
    a1.SetFlagRegisterNumber(flag);
    e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
    e.SrcImmediate(0, 1, EU_REGISTER_TYPE_UD);
    e.Emit();
    return e.Result();
}

// The reverse of Convert_FLAGTOREG: compares each channel's dword with zero and records the
// outcome in the flag. Any non-zero value sets the bit, not just 1.
RETVAL
CGen4CommonDataMovementInstruction::Convert_REGTOFLAG(CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    EU_COMPRESSION_CONTROL compression;
    const unsigned int flag = GetFlagDestination(0);
    if (!CopyControls(GetExecutionSize(), compression) || flag >= kFlagSubRegisters)
    {
        return 2;
    }
    CGen4EUInstructionEncoder_Align1& a1 =
        e.Begin(EU_OPCODE_CMP, GetExecutionSize(), compression, e.FlagMask());
    a1.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_NZ);
    a1.SetFlagRegisterNumber(flag);
    // The comparison is wanted for its flag result alone, so the per-channel result goes to the
    // null register and no general register is changed.
    e.DstNull(EU_REGISTER_TYPE_UD);
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_UD);
    e.SrcImmediate(1, 0, EU_REGISTER_TYPE_UD);
    e.Emit();
    return e.Result();
}

// Repeats four consecutive dwords in both halves of an eight-channel destination with one move.
RETVAL
CGen4CommonDataMovementInstruction::Convert_REPLICATEVECTOR(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    if (GetExecutionSize() != 8)
    {
        return 2;
    }
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    // A message register destination takes precedence; the general register is written when the
    // instruction has none.
    if (GetNumRawMrfRegDestinations() != 0)
    {
        const unsigned int m0 = GetRawMrfRegDestination(0);
        e.Dst(EU_REGISTER_FILE_MRF, e.P(m0), e.Sub(m0), EU_REGISTER_TYPE_UD);
    }
    else
    {
        e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
    }
    e.SrcOperand(0, 0, EU_REGISTER_TYPE_UD, true, false);
    // Vertical stride 0, width 4, horizontal stride 1: channels 0 to 3 read dwords 0 to 3, then
    // channels 4 to 7 return to the same four.
    e.SrcRegion(0, 0, 4, 1);
    e.Emit();
    return e.Result();
}

// Spreads one dword over 8 or 16 channels. A general destination, or two neighbouring message
// registers, takes a single move; separate message registers take one move per eight channels.
RETVAL CGen4CommonDataMovementInstruction::Convert_REPLICATECOMPONENT(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int executionSize = GetExecutionSize();
    if (executionSize != 8 && executionSize != 16)
    {
        return 2;
    }
    const EU_COMPRESSION_CONTROL compression =
        executionSize == 16 ? EU_COMPRESSION_CONTROL_COMPRESSED : EU_COMPRESSION_CONTROL_NONE;
    // Every channel reads the one component.
    auto source = [&]()
    {
        e.SrcOperand(0, 0, EU_REGISTER_TYPE_UD, true, false);
        // With both strides 0 and width 1, the source stays on a single dword at either width, so
        // the same lambda serves the compressed move and each half.
        e.SrcRegion(0, 0, 1, 0);
    };
    if (GetNumRawMrfRegDestinations() == 0)
    {
        e.Begin(EU_OPCODE_MOV, executionSize, compression, e.FlagMask());
        e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
        source();
        e.Emit();
        return e.Result();
    }
    const unsigned int m0 = GetRawMrfRegDestination(0);
    const unsigned int m1 = GetRawMrfRegDestination(1);
    // A compressed move writes its destination and the register after it, so it can replace the
    // pair of moves just when the second message register directly follows the first.
    if (executionSize == 16 && m1 == m0 + 1)
    {
        // Two adjacent message registers take one compressed move.
        e.Begin(EU_OPCODE_MOV, 16, EU_COMPRESSION_CONTROL_COMPRESSED, e.FlagMask());
        e.Dst(EU_REGISTER_FILE_MRF, e.P(m0), 0, EU_REGISTER_TYPE_UD);
        source();
        e.Emit();
        return e.Result();
    }
    // Serves the eight-channel case completely and, at sixteen, channels 0 to 7 of a pair that is
    // not adjacent.
    e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    e.Dst(EU_REGISTER_FILE_MRF, e.P(m0), e.Sub(m0), EU_REGISTER_TYPE_UD);
    source();
    e.Emit();
    if (executionSize == 16)
    {
        // The second-half control ties this move to channels 8 to 15. Without it the second
        // message register would be written according to the first eight channels' mask.
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_SECHALF, e.FlagMask());
        e.Dst(EU_REGISTER_FILE_MRF, e.P(m1), 0, EU_REGISTER_TYPE_UD);
        source();
        e.Emit();
    }
    return e.Result();
}

// Checks the size and leaves the code to the emitter's Ramp, which receives the destination's
// register, its sub-register and a count of one or two registers.
RETVAL CGen4CommonDataMovementInstruction::Convert_IRAMP_I(CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int size = GetDestinationRegSize(0);
    if (size != 1 && size != 2)
    {
        return 2;
    }
    e.Ramp(e.P(e.D()), e.Sub(e.D()), size);
    return e.Result();
}

// Works out the whole table during conversion, as one word per input holding the byte address of
// that input's register, then issues it as immediate moves. Convert_LOADINDIRECTINPUT reads such a
// table.
RETVAL
CGen4CommonDataMovementInstruction::Convert_LOOKUPTABLE(CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int registers = GetDestinationRegSize(0);
    // The table addresses at most 128 inputs, and entries that are not indexed point at
    // register source 0, which must exist.
    if (GetExecutionSize() != 8 || registers > kLookupTableMaxRegisters || GetNumRegSources() == 0)
    {
        return 2;
    }
    const uint32_t w0 = ByteAddress(e, e.S(0));
    // Two table entries share a dword, so the default address is doubled: 168 (0x00A8) becomes
    // 0x00A800A8. This needs an address that fits in sixteen bits.
    const uint32_t fill = (w0 << 16) | w0;
    // Sized for the largest table, 8 * 16 = 128 words; the register check above keeps entries
    // within it.
    uint16_t words[kLookupTableMaxRegisters * kLookupEntriesPerRegister];
    const unsigned int entries = registers * kLookupEntriesPerRegister;
    for (unsigned int u = 0; u < entries; ++u)
    {
        words[u] = static_cast<uint16_t>(w0);
    }
    // Each indexed input takes the next register source; a shader with more indexed inputs
    // than the instruction has sources cannot be given a table.
    unsigned int j = 0;
    const unsigned int maxInput = context.GetMaxDeclaredInputRegister();
    for (unsigned int u = 0; u < entries; ++u)
    {
        // The range test comes first, so inputs above the highest declared one are not queried and
        // keep the default address.
        if (u <= maxInput && context.IsInputRegisterIndexed(u))
        {
            if (j >= GetNumRegSources())
            {
                return 2;
            }
            // Sources are consumed in ascending input order, so the operand list must follow it.
            // If inputs 2 and 7 are indexed, input 2 takes source 0 and input 7 takes source 1.
            words[u] = static_cast<uint16_t>(ByteAddress(e, e.S(j)));
            ++j;
        }
    }
    for (unsigned int k = 0; k < registers; ++k)
    {
        // Fills each table register with the default in one move, so the next loop has to write
        // just the dwords that differ. NoMask, because every entry must be valid whichever
        // channels run.
        e.Begin(EU_OPCODE_MOV, 8, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
        e.Dst(EU_REGISTER_FILE_GRF, e.P(e.RawDestination(k)), 0, EU_REGISTER_TYPE_UD);
        e.SrcImmediate(0, fill, EU_REGISTER_TYPE_UD);
        e.Emit();
    }
    for (unsigned int k = 0; k < registers; ++k)
    {
        for (unsigned int t = 0; t < 8; ++t)
        {
            // Dword t of register k holds entries u and u + 1, the lower one in the low word. For
            // k = 1 and t = 3, u is 16 + 6 = 22, so it packs inputs 22 and 23.
            const unsigned int u = k * kLookupEntriesPerRegister + 2 * t;
            const uint32_t dword = uint32_t(words[u]) | (uint32_t(words[u + 1]) << 16);
            if (dword == fill)
            {
                // The fill above already wrote this value. A pair in which the first indexed input
                // is the sole indexed one also lands here, since that input uses source 0, the
                // default.
                continue;
            }
            // One channel under NoMask replaces a single dword; this has to follow the fill, which
            // would otherwise wipe it out.
            e.Begin(EU_OPCODE_MOV, 1, EU_COMPRESSION_CONTROL_NONE, EU_MASK_CONTROL_NOMASK);
            e.Dst(EU_REGISTER_FILE_GRF, e.P(e.RawDestination(k)), t, EU_REGISTER_TYPE_UD);
            e.SrcImmediate(0, dword, EU_REGISTER_TYPE_UD);
            e.Emit();
        }
    }
    return e.Result();
}

// Follows two levels of addressing in three instructions: index to table entry, table entry to
// input address, address to data. Each step depends on the a0 left by the one before, so their
// order is fixed, and all three use the same channel mask.
RETVAL CGen4CommonDataMovementInstruction::Convert_LOADINDIRECTINPUT(
    CGen4CodeGeneratorContext& context) const
{
    CGen4DataMovementEmitter e(*this, context);
    const unsigned int executionSize = GetExecutionSize();
    // a0 = the table entry of each channel's index: the low words of the index plus the byte
    // address of the table's first register.
    e.Begin(EU_OPCODE_ADD, executionSize, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    e.Dst(EU_REGISTER_FILE_ARF, kAddressRegister, 0, EU_REGISTER_TYPE_UW);
    // The index is added without scaling, so it must already be a byte offset into the table:
    // entry 3, a word, is at offset 6.
    e.SrcGrf(0, e.S(0), EU_REGISTER_TYPE_UW);
    // Reads every second word: channels 0 to 3 take words 0, 2, 4 and 6, and channel 4 starts at
    // word 8. That is the low word of each channel's dword.
    e.SrcRegion(0, 8, 4, 2);
    // Registers are 32 bytes, so a table in register 20 starts at 640. The sub-register is not
    // added: the table begins on a register boundary, as Convert_LOOKUPTABLE writes it.
    e.SrcImmediate(1, 32 * e.P(e.S(1)), EU_REGISTER_TYPE_UW);
    e.Emit();
    // a0 = the input's address read from the table, plus the offset register's low words.
    CGen4EUInstructionEncoder_Align1& add =
        e.Begin(EU_OPCODE_ADD, executionSize, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    e.Dst(EU_REGISTER_FILE_ARF, kAddressRegister, 0, EU_REGISTER_TYPE_UW);
    // Reads through the a0 set by the first add while the same instruction replaces a0 with its
    // sum; sources are fetched before the result is written.
    add.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_UW);
    // Width 1 with no vertical stride given as a number of elements: each channel goes through its
    // own a0 word, so channels may look up different inputs.
    add.SetIndirectSrcRegion(0, 1, 0);
    // This offset is also in bytes and unscaled, since the table entries it is added to are byte
    // addresses.
    e.SrcGrf(1, e.S(2), EU_REGISTER_TYPE_UW);
    e.SrcRegion(1, 8, 4, 2);
    e.Emit();
    // The input, per channel through its own address.
    CGen4EUInstructionEncoder_Align1& mov =
        e.Begin(EU_OPCODE_MOV, executionSize, EU_COMPRESSION_CONTROL_NONE, e.FlagMask());
    // As in Convert_REPLICATEVECTOR, a message register destination is preferred, which lets the
    // input go straight into a message without a second move.
    if (GetNumRawMrfRegDestinations() != 0)
    {
        const unsigned int m0 = GetRawMrfRegDestination(0);
        e.Dst(EU_REGISTER_FILE_MRF, e.P(m0), e.Sub(m0), EU_REGISTER_TYPE_UD);
    }
    else
    {
        e.DstGrf(e.D(), EU_REGISTER_TYPE_UD);
    }
    // The type is now a dword and no longer a word: a0 points at the input data itself, where the
    // previous read fetched a 16-bit table entry.
    mov.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, 0, 0, EU_REGISTER_TYPE_UD);
    mov.SetIndirectSrcRegion(0, 1, 0);
    e.Emit();
    return e.Result();
}
} // namespace GHAL3D
