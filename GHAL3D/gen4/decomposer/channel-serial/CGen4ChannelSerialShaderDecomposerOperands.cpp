// CGen4ChannelSerialShaderDecomposerOperands.cpp: the operand layer of the channel-serial
// decomposer. A handler never names an IR register's own LIR registers: LoadSourceRegister
// copies, reads or builds channel c of source i into S(i, c), the handler computes into
// D(j, a), and StoreDestinationRegister writes that back into the temporary, output or
// predicate, or into scratch space for indexed registers. Every instruction is made once per
// pass, pass 0 first, with values of R registers; the stages of a form follow one another,
// each over all passes.
//
// Indexed temporaries, indexed outputs and (in most dispatch shapes) indexed inputs live in
// scratch space, one row group of R rows per pass and value (ScratchRow); each pixel reaches
// its own 32-bit word through a scattered message whose per-pixel offsets are the lane ramp
// scaled to units (AppendLaneOffsets), plus the index times the size of one array element.
#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace
{
// Bit 0 is clear, so Succeeded treats this value as a failure. The emitting helpers start from 1,
// which counts as success.
constexpr RETVAL kUnsupported = 2;
// These two bounds size the arrays in SValue. The emitter clamps the table's pass and register
// counts to them, so a loop over Passes() and Regs() cannot run past the arrays.
constexpr unsigned int kPasses = CGen4ChannelSerialShaderSymbolTable::kPasses;
constexpr unsigned int kChannels = CGen4ChannelSerialShaderSymbolTable::kChannels;
constexpr unsigned int kRegs = 2;
// One row of scratch holds eight 32-bit words.
constexpr unsigned int kRowBytes = 32;

// Only the low bit decides: 1 succeeds, 2 (kUnsupported) fails, and so does 0. Do not replace this
// with a test for nonzero, because that would turn kUnsupported into a success.
bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

// The registers of one value: register k of pass p.
struct SValue
{
    // Entries beyond the active passes and registers stay 0, which is itself a register number
    // (the thread header). Loops over a value must therefore stop at the emitter's counts and not
    // at the array sizes.
    unsigned int reg[kPasses][kRegs] = {};
};

// Which write counter a scratch read records.
enum class ERecord
{
    // Used for reads of the input array: nothing in this layer writes inputs to scratch, so there
    // is no counter to record.
    NONE,
    TEMPORARY,
    OUTPUT,
};

// The emitting side of one operand call: the decomposer, its table, the caller's flags and
// the list.
class CSerialEmitter
{
public:
    // The emitter keeps references to the decomposer, table, flags and list, so it must not
    // outlive the call that created it. The entry points below build one on the stack for a single
    // operand.
    CSerialEmitter(CGen4ChannelSerialShaderDecomposer& cs,
                   const CGen4ChannelSerialShaderSymbolTable& table,
                   const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList& list)
        : m_cs(cs), m_table(table), m_flags(flags), m_list(list),
          m_passes(table.GetNumPasses() < kPasses ? table.GetNumPasses() : kPasses),
          m_regs(table.GetRegSize() < kRegs ? table.GetRegSize() : kRegs),
          m_unit(cs.GetDataPortMessageUnitSize(static_cast<DATA_PORT_MESSAGE_ALIGN>(1)))
    {
        // The unit is a divisor in the size helpers below. Replacing 0 by 1 avoids a division by
        // zero and makes the units plain bytes.
        if (m_unit == 0)
        {
            m_unit = 1;
        }
    }

    const CGen4ChannelSerialShaderSymbolTable& Table() const { return m_table; }
    unsigned int Passes() const { return m_passes; }
    // Registers per value in one pass, 1 or 2 at most. It is also the number of consecutive
    // scratch rows that one component takes in one pass.
    unsigned int Regs() const { return m_regs; }
    // Units of one pixel's word and of one register row.
    unsigned int WordUnits() const { return 4 / m_unit; }
    // With a 1-byte unit a word is 4 units, a row 32 and a constant element 16; with a 4-byte unit
    // they are 1, 8 and 4. The divisions are exact only when the unit divides the size.
    unsigned int RowUnits() const { return kRowBytes / m_unit; }
    // Units of one constant-buffer element (four 32-bit components).
    unsigned int ConstantElementUnits() const { return 16 / m_unit; }
    // The size in units of one array element (four components of P x R rows).
    unsigned int ElementUnits() const { return m_passes * 4 * RowUnits() * m_regs; }

    // Calls reg(pass, register) for the active entries only and stores the resulting register
    // numbers. It emits nothing, so building an SValue has no effect on the list.
    template <class FRegister> SValue Make(FRegister reg) const
    {
        SValue value;
        for (unsigned int p = 0; p < m_passes; ++p)
        {
            for (unsigned int k = 0; k < m_regs; ++k)
            {
                value.reg[p][k] = reg(p, k);
            }
        }
        return value;
    }
    SValue S(unsigned int i, unsigned int c) const
    {
        return Make([&](unsigned int p, unsigned int k) { return m_table.S(i, c, p, k); });
    }
    // The handler's result for destination j. LoadDestinationRegister also uses these registers as
    // workspace for lane offsets before the loaded value replaces them.
    SValue D(unsigned int j, unsigned int a) const
    {
        return Make([&](unsigned int p, unsigned int k) { return m_table.D(j, a, p, k); });
    }
    // Address register t (only 0 has registers; any other names register 0).
    SValue T(unsigned int t = 0) const
    {
        return Make([&](unsigned int p, unsigned int k) { return m_table.T(t, p, k); });
    }

    // ----- creation and appending -----

    // The list owns the instruction from here on (it releases one it cannot take).
    RETVAL Append(CGen4LIRInstruction* instruction, bool callerFlags = true) const
    {
        // Flags must be set before AddInstruction, since the list may release the instruction and
        // the pointer must not be used afterwards. With callerFlags false the instruction keeps
        // the flags it was created with.
        if (callerFlags)
        {
            instruction->SetFlags(m_flags);
        }
        return m_list.AddInstruction(instruction);
    }

    // Per pass one data-movement instruction of `size` registers, its operands set by
    // fill(instruction, pass), appended at once.
    template <class FFill>
    RETVAL EachPassData(GEN4_COMMONIL_OPCODE opcode, unsigned int size, FFill fill) const
    {
        // Starting from success means that zero passes return success with nothing emitted. The
        // loop stops at the first failure, but instructions appended for earlier passes stay in
        // the list.
        RETVAL result = 1;
        for (unsigned int p = 0; p < m_passes && Succeeded(result); ++p)
        {
            CGen4CommonDataMovementInstruction* in = nullptr;
            result = CGen4CommonDataMovementInstruction::Create(m_cs.Platform(), opcode,
                                                                m_cs.GetExecutionSize(), size, in);
            if (Succeeded(result))
            {
                // The operands have to be complete before Append, because ownership moves to the
                // list there.
                fill(*in, p);
                result = Append(in);
            }
        }
        return result;
    }
    // Per pass one channel-serial ALU instruction of R registers.
    template <class FFill>
    RETVAL EachPassAlu(GEN4_CSIL_OPCODE opcode, FFill fill, bool callerFlags = true) const
    {
        // Same loop and failure behaviour as EachPassData, but the instruction width is fixed at R
        // registers and the caller can opt out of its own flags.
        RETVAL result = 1;
        for (unsigned int p = 0; p < m_passes && Succeeded(result); ++p)
        {
            CGen4CSALUInstruction* in = nullptr;
            result = CGen4CSALUInstruction::Create(m_cs.Platform(), opcode, m_cs.GetExecutionSize(),
                                                   m_regs, false, in);
            if (Succeeded(result))
            {
                fill(*in, p);
                result = Append(in, callerFlags);
            }
        }
        return result;
    }

    // Fills destination 0 with the registers of pass p only; the other pass gets its own
    // instruction.
    void Destination(CGen4LIRInstruction& in, unsigned int p, const SValue& v) const
    {
        for (unsigned int k = 0; k < m_regs; ++k)
        {
            in.SetRegDestination(0, k, v.reg[p][k]);
        }
    }
    void Source(CGen4LIRInstruction& in, unsigned int i, unsigned int p, const SValue& v) const
    {
        // The second bound matters where a source slot is narrower than the value: only as many
        // registers as the slot holds are set, and the rest of the value is ignored.
        for (unsigned int k = 0; k < m_regs && k < in.GetSourceRegSize(i); ++k)
        {
            in.SetRegSource(i, k, v.reg[p][k]);
        }
    }

    // ----- the shared stages -----

    RETVAL Copy(const SValue& destination, const SValue& source) const
    {
        // The destination comes first in the parameter list, although the source is set first on
        // the instruction. Swapping the two arguments at a call would still compile, since both
        // are SValue.
        return EachPassData(GEN4_COMMONIL_OPCODE_COPYREG, m_regs,
                            [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                            {
                                Source(in, 0, p, source);
                                Destination(in, p, destination);
                            });
    }

    // The lane ramp of each pass into v, times `scale`.
    RETVAL Ramp(const SValue& v, unsigned int scale) const
    {
        // The ramp is emitted identically for all passes. What separates the passes in scratch is
        // the row that ScratchRow computes from the pass number, not the offsets.
        RETVAL result = EachPassData(GEN4_COMMONIL_OPCODE_IRAMP_I, m_regs,
                                     [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                                     { Destination(in, p, v); });
        if (!Succeeded(result))
        {
            return result;
        }
        // Scaled in place. With a scale of 4, a lane whose ramp value is 3 ends up with offset 12.
        return MultiplyImmediate(v, v, scale);
    }

    // Destination and source may be the same value, which Ramp and the lookup-table form rely on.
    // The factor sits in immediate slot 0, which is separate from register source 0.
    RETVAL MultiplyImmediate(const SValue& destination, const SValue& source,
                             unsigned int factor) const
    {
        return EachPassAlu(GEN4_CSIL_OPCODE_MUL_I,
                           [&](CGen4CSALUInstruction& in, unsigned int p)
                           {
                               Source(in, 0, p, source);
                               in.SetImmSourceValue(0, factor);
                               Destination(in, p, destination);
                           });
    }

    // v = index x element size + v: each pixel's offset from the array base.
    RETVAL AddScaledIndex(const SValue& v, const SValue& index, unsigned int elementUnits) const
    {
        // Source 0 is multiplied by the immediate and source 1 is added. v is both addend and
        // destination, so it must already hold the scaled lane ramp. For index 3, an element of
        // 256 units and a lane offset of 8, the result is 3 x 256 + 8 = 776.
        return EachPassAlu(GEN4_CSIL_OPCODE_MAD_IR,
                           [&](CGen4CSALUInstruction& in, unsigned int p)
                           {
                               Source(in, 0, p, index);
                               Source(in, 1, p, v);
                               in.SetImmSourceValue(0, elementUnits);
                               Destination(in, p, v);
                           });
    }

    // Per pass a scattered scratch read into destination at the per-pixel offsets, from the
    // rows of component comp of element e of the array at base.
    RETVAL ReadScratch(const SValue& destination, const SValue& offsets, unsigned int base,
                       unsigned int element, unsigned int comp, ERecord record) const
    {
        // Destination and offsets may be the same value: the offsets are then consumed by the read
        // and replaced by the data. The per-pixel part of the address travels in the offsets,
        // while the part known at compile time (base, element, component, pass) goes into the
        // immediate row number.
        return EachPassData(
            GEN4_COMMONIL_OPCODE_READSCATTEREDSCRATCHREG, m_regs,
            [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
            {
                in.SetRegSource(0, 0, m_table.PayloadR0(p));
                Source(in, 1, p, offsets);
                in.SetImmSourceValue(0, CGen4ChannelSerialShaderDecomposer::ScratchRow(
                                            m_table, base, element, comp, p));
                // The read is stamped with the number of scratch writes of its kind made so far,
                // so the stamp depends on the order in which loads and stores are emitted. Moving
                // a read across a store changes the recorded count.
                if (record == ERecord::TEMPORARY)
                {
                    in.SetNumTemporaryScratchSpaceWrites(m_cs.GetNumTemporaryScratchSpaceWrites());
                }
                else if (record == ERecord::OUTPUT)
                {
                    in.SetNumOutputScratchSpaceWrites(m_cs.GetNumOutputScratchSpaceWrites());
                }
                Destination(in, p, destination);
            });
    }

    // Per pass a scattered scratch write of value at the per-pixel offsets, each counted at
    // its creation (output or temporary counter).
    RETVAL WriteScratch(const SValue& offsets, const SValue& value, unsigned int base,
                        unsigned int element, unsigned int comp, bool output) const
    {
        // This does not go through EachPassData because the counter has to advance between
        // creation and appending, and only for instructions that were really created. A store in
        // two passes advances it by two.
        RETVAL result = 1;
        for (unsigned int p = 0; p < m_passes && Succeeded(result); ++p)
        {
            CGen4CommonDataMovementInstruction* in = nullptr;
            result = CGen4CommonDataMovementInstruction::Create(
                m_cs.Platform(), GEN4_COMMONIL_OPCODE_WRITESCATTEREDSCRATCHREG,
                m_cs.GetExecutionSize(), m_regs, in);
            if (!Succeeded(result))
            {
                break;
            }
            if (output)
            {
                // Outputs and temporaries are counted separately, matching the two counters that
                // ReadScratch can record. Counting a write under the wrong kind would leave later
                // reads of that array with a stale number.
                m_cs.AddOutputScratchSpaceWrite();
            }
            else
            {
                m_cs.AddTemporaryScratchSpaceWrite();
            }
            in->SetRegSource(0, 0, m_table.PayloadR0(p));
            // Source 1 carries the offsets and source 2 the data. They must be different
            // registers, unlike in a read, because both are still needed when the message is sent.
            Source(*in, 1, p, offsets);
            Source(*in, 2, p, value);
            in->SetImmSourceValue(
                0, CGen4ChannelSerialShaderDecomposer::ScratchRow(m_table, base, element, comp, p));
            result = Append(in);
        }
        return result;
    }

    // The index of channel x of an indexed operand into T: its index register is `index`
    // (with its own element offset `indexOffset` when it is an array element itself). 2 for
    // an index outside the temporaries.
    RETVAL LoadIndex(const SShaderSourceRegisterToken& index, int64_t indexOffset, unsigned int x,
                     unsigned int address = 0) const
    {
        // Only a temporary can supply the index. The test comes before anything is emitted, so a
        // rejected index adds no instruction of its own, though the caller may already have
        // appended its lane ramp.
        if (index.GetFile() != SHADER_REGISTER_FILE_TEMP)
        {
            return kUnsupported;
        }
        // For a plain index this is a temporary register number. When the index is itself an array
        // element, it is the number of the array, whose scratch base LoadElement looks up.
        const unsigned int m = index.GetNumber();
        if (index.GetIndirectOffsetEnable())
        {
            // The index is fetched from scratch with the address register serving as both offsets
            // and result, so no further register is needed. The offset is narrowed to 32 bits
            // here.
            return LoadElement(address, m, static_cast<uint32_t>(indexOffset),
                               static_cast<unsigned int>(index.GetSwizzle()[static_cast<int>(x)]));
        }
        const unsigned int s0 = static_cast<unsigned int>(index.GetSwizzle()[0]);
        return Copy(T(address), Make([&](unsigned int p, unsigned int k)
                                     { return m_table.Temporary(m, s0, p, k); }));
    }

    // Component comp of element e of indexed temporary array a into address register t:
    // lane offsets, then the scattered read at the element's rows.
    RETVAL LoadElement(unsigned int address, unsigned int a, unsigned int e,
                       unsigned int comp) const
    {
        // The previous contents of the address register are lost. A caller that still needs its
        // lane offsets must hold them elsewhere, which is why the indexed forms build their ramp
        // in S or D and not in T.
        const SValue t = T(address);
        const RETVAL result = Ramp(t, WordUnits());
        if (!Succeeded(result))
        {
            return result;
        }
        // No index is added here, because the element number is a constant and goes entirely into
        // the row. Only one level of indexing is therefore resolved.
        return ReadScratch(t, t, m_table.GetTemporaryScratchBase(a), e, comp, ERecord::TEMPORARY);
    }

    // Per pass a flag copy of `source(p)` into F(f, p).
    template <class FSource> RETVAL CopyFlag(unsigned int f, FSource source) const
    {
        // The source callback receives the pass and returns the flag to read. The copies are made
        // for all passes, so a handler finds the predicate in F(f, p) whichever pass it is
        // emitting.
        return EachPassData(GEN4_COMMONIL_OPCODE_COPYFLAG, m_regs,
                            [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                            {
                                in.SetFlagSource(0, source(p));
                                in.SetFlagDestination(0, m_table.F(f, p));
                            });
    }

private:
    CGen4ChannelSerialShaderDecomposer& m_cs;
    const CGen4ChannelSerialShaderSymbolTable& m_table;
    const SGen4LIRInstructionFlags& m_flags;
    CGen4LIRInstructionList& m_list;
    // These two counts are clamped when the emitter is built, and the operand loops and
    // ElementUnits use them. The unit after them is never zero.
    unsigned int m_passes;
    unsigned int m_regs;
    unsigned int m_unit;
};

// ----- the source forms -----

struct SSource
{
    // The instruction is held by reference and the token by value. i and c name the target S(i,
    // c), comp is the component to read after the swizzle, and n is the register, array or buffer
    // number, depending on the register file.
    const CShaderInstruction& instruction;
    unsigned int i;
    unsigned int c;
    unsigned int comp;
    unsigned int n;
    SShaderSourceRegisterToken token;

    uint32_t Offset() const
    {
        // Returns 0 when the token has no element offset, so callers can add the result or pass it
        // on without testing the flag first.
        return token.GetIndirectOffsetEnable()
                   ? static_cast<uint32_t>(instruction.GetSourceIndirectOffset(i))
                   : 0u;
    }
    RETVAL LoadIndex(const CSerialEmitter& e) const
    {
        // Leaves the index in address register 0 and overwrites what was there. The channel passed
        // is the one being computed (c), not the swizzled component of the data (comp).
        return e.LoadIndex(instruction.GetSourceIndirectRegister(i),
                           instruction.GetSourceIndirectRegisterOffset(i), c);
    }
};

// Picks one of three forms: a register copy for a plain temporary, a read at a fixed element for a
// constant offset, or a read with a per-pixel index. The last two address the array in scratch
// that s.n names.
RETVAL LoadTemporary(const CSerialEmitter& e, const SSource& s)
{
    const CGen4ChannelSerialShaderSymbolTable& t = e.Table();
    const SValue target = e.S(s.i, s.c);
    if (!s.token.GetIndirectRegisterEnable() && !s.token.GetIndirectOffsetEnable())
    {
        // Here s.n is a temporary register number; below it selects an array and its scratch base.
        // The two numberings must not be mixed.
        return e.Copy(target, e.Make([&](unsigned int p, unsigned int k)
                                     { return t.Temporary(s.n, s.comp, p, k); }));
    }
    const unsigned int base = t.GetTemporaryScratchBase(s.n);
    if (!s.token.GetIndirectRegisterEnable())
    {
        // A constant element: read it through T at the lane offsets, then copy it over.
        const SValue temp = e.T();
        RETVAL result = e.Ramp(temp, e.WordUnits());
        if (Succeeded(result))
        {
            result = e.ReadScratch(temp, temp, base, s.Offset(), s.comp, ERecord::TEMPORARY);
        }
        return Succeeded(result) ? e.Copy(target, temp) : result;
    }
    // The target holds the lane offsets while T receives the index, since LoadIndex may destroy T.
    // The ramp must come first, because AddScaledIndex accumulates into it.
    RETVAL result = e.Ramp(target, e.WordUnits());
    if (Succeeded(result))
    {
        result = s.LoadIndex(e);
    }
    if (Succeeded(result))
    {
        result = e.AddScaledIndex(target, e.T(), e.ElementUnits());
    }
    if (Succeeded(result))
    {
        // Example with 1 pass, 2 registers and byte units: index 3, constant offset 2, component 1
        // and lane 5 give offset 3 x 256 + 20 = 788 and row base + 2 x (4 x 2 + 1) = base + 18.
        // Together that is 18 x 32 + 788 = 1364 bytes past the base, which is lane 5 of component
        // 1 in element 5.
        result = e.ReadScratch(target, target, base, s.Offset(), s.comp, ERecord::TEMPORARY);
    }
    return result;
}

// b is the first input register with the constant offset already added. The ramp goes into the
// target and the index into T, and then the decomposer's setting chooses between a scratch read
// and the lookup table.
RETVAL LoadIndexedInput(const CGen4ChannelSerialShaderDecomposer& cs, const CSerialEmitter& e,
                        const SSource& s, unsigned int b)
{
    const CGen4ChannelSerialShaderSymbolTable& t = e.Table();
    const SValue target = e.S(s.i, s.c);
    const SValue index = e.T();
    const bool scratch = cs.UsesScratchSpaceIndirectInputs();
    // The scale of 4 in the table form does not depend on the message unit, because these offsets
    // are not sent in a scratch message; they become source 2 of LOADINDIRECTINPUT.
    RETVAL result = e.Ramp(target, scratch ? e.WordUnits() : 4);
    if (Succeeded(result))
    {
        result = s.LoadIndex(e);
    }
    if (!Succeeded(result))
    {
        return result;
    }
    if (scratch)
    {
        result = e.AddScaledIndex(target, index, e.ElementUnits());
        if (Succeeded(result))
        {
            // All inputs share one scratch base, so the register number b itself serves as the
            // element number. The per-pixel index is already in the offsets.
            result =
                e.ReadScratch(target, target, t.GetInputScratchBase(), b, s.comp, ERecord::NONE);
        }
        return result;
    }

    // The lookup-table form (one pass, one register per value): the index, plus the first
    // input, times two, selects an entry of the tables over the indexed inputs.
    const unsigned int mx = cs.GetMaxIndexedInputRegisterNum();
    const unsigned int q = cs.GetNumIndexedInputRegisters();
    // Table size follows from two table bytes per input register and 32 bytes per register. A
    // highest indexed input of 15 gives (31 >> 5) + 1 = 1 table, and 16 gives (33 >> 5) + 1 = 2.
    const unsigned int tables = ((2 * mx + 1) >> 5) + 1;
    // The addition is skipped for 0, where it would change nothing. It has to precede the
    // doubling, so that b is scaled as well: index 3 with b = 2 becomes 5 and then 10.
    if (b != 0)
    {
        result = e.EachPassAlu(GEN4_CSIL_OPCODE_ADD_I,
                               [&](CGen4CSALUInstruction& in, unsigned int p)
                               {
                                   e.Source(in, 0, p, index);
                                   in.SetImmSourceValue(0, b);
                                   e.Destination(in, p, index);
                               });
    }
    if (Succeeded(result))
    {
        result = e.MultiplyImmediate(index, index, 2);
    }
    // The indexed inputs, in increasing register number, component comp.
    auto inputs = [&](CGen4LIRInstruction& in, unsigned int first, unsigned int p)
    {
        unsigned int slot = first;
        for (unsigned int r = 0; r <= mx && slot < in.GetNumRegSources(); ++r)
        {
            if (cs.IsInputRegisterIndexed(r))
            {
                // Only register 0 of each input is passed, which fits the one register per value
                // of this form.
                in.SetRegSource(slot++, 0, t.Input(r, s.comp, p, 0));
            }
        }
    };
    // Both instructions are created with the same q and table count, so the table registers
    // written by the first match those read by the second.
    auto made = [&](GEN4_COMMONIL_OPCODE opcode, CGen4CommonDataMovementInstruction*& in)
    {
        return CGen4CommonDataMovementInstruction::Create(
            cs.Platform(), opcode, cs.GetExecutionSize(), e.Regs(), q, tables, in);
    };
    // The tables are built for all passes before the first load. The loads in the next loop read
    // these registers, so the two loops cannot be swapped.
    for (unsigned int p = 0; p < e.Passes() && Succeeded(result); ++p)
    {
        CGen4CommonDataMovementInstruction* in = nullptr;
        result = made(GEN4_COMMONIL_OPCODE_LOOKUPTABLE, in);
        if (Succeeded(result))
        {
            for (unsigned int j = 0; j < tables; ++j)
            {
                for (unsigned int k = 0; k < e.Regs(); ++k)
                {
                    // Table j and register k are flattened into one destination operand; the load
                    // below uses the same numbering when it passes the tables as source 1.
                    in->SetRegDestination(0, j * e.Regs() + k, t.InputLookupTable(j, p, k));
                }
            }
            inputs(*in, 0, p);
            result = e.Append(in);
        }
    }
    for (unsigned int p = 0; p < e.Passes() && Succeeded(result); ++p)
    {
        CGen4CommonDataMovementInstruction* in = nullptr;
        result = made(GEN4_COMMONIL_OPCODE_LOADINDIRECTINPUT, in);
        if (Succeeded(result))
        {
            e.Destination(*in, p, target);
            // Source order is fixed: the doubled index, the tables, the lane offsets, then the
            // indexed inputs from slot 3 on. The target is both source 2 and destination, so the
            // offsets are lost once the value arrives.
            e.Source(*in, 0, p, index);
            for (unsigned int j = 0; j < tables; ++j)
            {
                for (unsigned int k = 0; k < e.Regs(); ++k)
                {
                    in->SetRegSource(1, j * e.Regs() + k, t.InputLookupTable(j, p, k));
                }
            }
            e.Source(*in, 2, p, target);
            inputs(*in, 3, p);
            result = e.Append(in);
        }
    }
    return result;
}

// Chooses between three loads: per-pixel elements for an indexed source, a scattered load of a
// fixed element inside an if, and a block load with replication elsewhere. The first uses T for
// the index; the other two leave T alone.
RETVAL LoadConstantBuffer(const CGen4ChannelSerialShaderDecomposer& cs, const CSerialEmitter& e,
                          const SSource& s)
{
    const CGen4ChannelSerialShaderSymbolTable& t = e.Table();
    const SValue target = e.S(s.i, s.c);
    const uint32_t offset = s.Offset();
    if (s.token.GetIndirectRegisterEnable())
    {
        RETVAL result = s.LoadIndex(e);
        if (Succeeded(result))
        {
            // No lane ramp is added, because pixels with equal indices read the same element. In
            // byte units, index 3 becomes offset 48. The component is selected on the instruction
            // and the constant element offset goes into the immediate.
            result = e.MultiplyImmediate(target, e.T(), e.ConstantElementUnits());
        }
        if (!Succeeded(result))
        {
            return result;
        }
        return e.EachPassData(GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT, e.Regs(),
                              [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                              {
                                  in.SetRegSource(0, 0, t.PayloadR0(p));
                                  e.Source(in, 1, p, target);
                                  in.SetConstantBufferIndex(s.n);
                                  in.SetSourceComponent(0, s.comp);
                                  in.SetImmSourceValue(0, offset);
                                  e.Destination(in, p, target);
                              });
    }
    // Shared by the two forms that have no per-pixel index. Neither the offset nor the component
    // differs between passes; only the payload header does.
    auto header = [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
    {
        in.SetRegSource(0, 0, t.PayloadR0(p));
        in.SetConstantBufferIndex(s.n);
        in.SetSourceComponent(0, s.comp);
        in.SetImmSourceValue(0, offset);
    };
    // The depth is read at the moment of emission, so the decomposer's if count must be up to date
    // before a source is loaded. The same operand can produce different instructions inside and
    // outside an if.
    if (cs.GetIfDepth() > 0)
    {
        return e.EachPassData(GEN4_COMMONIL_OPCODE_LOADSCATTEREDCONSTANT_I, e.Regs(),
                              [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                              {
                                  header(in, p);
                                  e.Destination(in, p, target);
                              });
    }
    // Outside any if every pixel reads the same element: one block load of one register,
    // replicated over the value.
    RETVAL result = e.EachPassData(GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I, 1,
                                   [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                                   {
                                       header(in, p);
                                       in.SetRegDestination(0, 0, target.reg[p][0]);
                                   });
    if (!Succeeded(result))
    {
        return result;
    }
    return e.EachPassData(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, e.Regs(),
                          [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                          {
                              // The source is also the first destination register, so the loaded
                              // block is gone after this instruction and cannot be reused for
                              // another component.
                              in.SetRegSource(0, 0, target.reg[p][0]);
                              in.SetSourceComponent(0, s.comp);
                              e.Destination(in, p, target);
                          });
}
} // namespace

unsigned int
CGen4ChannelSerialShaderDecomposer::ScratchRow(const CGen4ChannelSerialShaderSymbolTable& table,
                                               unsigned int base, unsigned int element,
                                               unsigned int component, unsigned int pass)
{
    // Rows are ordered by element, then component, then pass, then register. With 2 passes, 1
    // register and base 10, element 3, component 2, pass 1 gives 10 + (2 x 14 + 1) = 39.
    // Consecutive elements are passes x 4 x regs rows apart, which ElementUnits must match;
    // changing one layout means changing the other.
    const unsigned int passes = table.GetNumPasses();
    const unsigned int regs = table.GetRegSize();
    return base + regs * (passes * (4 * element + component) + pass);
}

RETVAL CGen4ChannelSerialShaderDecomposer::LoadSourceRegister(const SGen4LIRInstructionFlags& flags,
                                                              const CShaderInstruction& instruction,
                                                              unsigned int source,
                                                              unsigned int channel,
                                                              CGen4LIRInstructionList* list)
{
    // The channel is checked before it is used to index the swizzle. On a later failure, the
    // instructions already appended remain in the list.
    if (m_pCSSymbolTable == nullptr || list == nullptr || channel >= kChannels)
    {
        return kUnsupported;
    }
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    const CSerialEmitter e(*this, t, flags, *list);
    const SShaderSourceRegisterToken token = instruction.GetSourceRegister(source);
    // Data is read from the swizzled component but lands in S(source, channel). With swizzle entry
    // 3 at channel 0, component 3 is copied to channel 0 of the source.
    const SSource s{
        instruction,       source,
        channel,           static_cast<unsigned int>(token.GetSwizzle()[static_cast<int>(channel)]),
        token.GetNumber(), token};
    const SValue target = e.S(source, channel);

    RETVAL result = kUnsupported;
    switch (token.GetFile())
    {
    case SHADER_REGISTER_FILE_TEMP:
        result = LoadTemporary(e, s);
        break;
    case SHADER_REGISTER_FILE_INPUT:
    {
        // The constant offset is folded into the register number, so an offset without an index
        // needs no scratch access and reads Input(b) directly.
        const unsigned int b = s.n + s.Offset();
        result = token.GetIndirectRegisterEnable()
                     ? LoadIndexedInput(*this, e, s, b)
                     : e.Copy(target, e.Make([&](unsigned int p, unsigned int k)
                                             { return t.Input(b, s.comp, p, k); }));
        break;
    }
    case SHADER_REGISTER_FILE_CONSTANT_BUFFER:
        result = LoadConstantBuffer(*this, e, s);
        break;
    case SHADER_REGISTER_FILE_CONSTANT:
        // A constant register the shader does not declare has no payload register.
        if (t.ConstantRegister(s.n) == CGen4ShaderSymbolTable::kNoConstantRegister)
        {
            result = kUnsupported;
            break;
        }
        // An even constant register fills components 0-3 of its register, an odd one 4-7.
        result = e.EachPassData(GEN4_COMMONIL_OPCODE_REPLICATECOMPONENT, t.GetRegSize(),
                                [&](CGen4CommonDataMovementInstruction& in, unsigned int p)
                                {
                                    in.SetRegSource(0, 0, t.ConstantRegister(s.n));
                                    // Two constants share one payload register, so constant 5,
                                    // component 2 is read from component 6. The same register is
                                    // read in all passes, as the value does not vary by pixel.
                                    in.SetSourceComponent(0, s.comp + ((s.n & 1) != 0 ? 4 : 0));
                                    e.Destination(in, p, target);
                                });
        break;
    case SHADER_REGISTER_FILE_IMMEDIATE:
    {
        uint32_t value = 0;
        // n is the number of immediate components. A single one is taken from X whatever the
        // swizzle says, four are selected through the swizzle, and another count loads 0.
        if (s.n == 1)
        {
            value = instruction.GetSourceImmediateValue(source, SHADER_CHANNEL_X);
        }
        else if (s.n == 4)
        {
            value =
                instruction.GetSourceImmediateValue(source, static_cast<SHADER_CHANNEL>(s.comp));
        }
        result = e.EachPassAlu(GEN4_CSIL_OPCODE_MOV_I,
                               [&](CGen4CSALUInstruction& in, unsigned int p)
                               {
                                   in.SetImmSourceValue(0, value);
                                   e.Destination(in, p, target);
                               });
        break;
    }
    default:
        return kUnsupported;
    }
    // Modifiers are applied only when the value was loaded and the workaround is required. In the
    // other cases S(source, channel) holds the value without its negate and absolute.
    if (!Succeeded(result) || !IsIntegerSourceWorkaroundRequired(instruction, source))
    {
        return result;
    }
    // The integer opcodes cannot take a single negate or absolute: apply it here, in place.
    return e.EachPassAlu(
        GEN4_CSIL_OPCODE_MOV,
        [&](CGen4CSALUInstruction& in, unsigned int p)
        {
            // Reading and writing the same registers is possible because the move works on one
            // value per lane. The caller's flags are left off this instruction by the final
            // argument.
            e.Source(in, 0, p, target);
            in.SetSourceAbsolute(0, token.GetAbsoluteEnable());
            in.SetSourceNegate(0, token.GetNegateEnable());
            e.Destination(in, p, target);
        },
        false);
}

// The result is read from D(destination, from) and written to component `channel` of the
// destination, so a value computed once can be stored to several channels.
RETVAL CGen4ChannelSerialShaderDecomposer::StoreDestinationRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction,
    unsigned int destination, unsigned int from, unsigned int channel,
    CGen4LIRInstructionList* list)
{
    // D is addressed with `from` and the destination with `channel`, so both need the range check.
    if (m_pCSSymbolTable == nullptr || list == nullptr || channel >= kChannels ||
        from >= kChannels || destination >= 2)
    {
        return kUnsupported;
    }
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    const CSerialEmitter e(*this, t, flags, *list);
    const SShaderDestinationRegisterToken token = instruction.GetDestinationRegister(destination);
    const unsigned int n = token.GetNumber();
    const SValue value = e.D(destination, from);
    // The registers of source 3 serve as workspace for the offsets, because D still holds the
    // value to be stored. A handler must be finished with S(3, channel) before an indexed store of
    // that channel.
    const SValue offsets = e.S(3, channel);
    const uint32_t offset =
        token.GetIndirectOffsetEnable()
            ? static_cast<uint32_t>(instruction.GetDestinationIndirectOffset(destination))
            : 0u;
    // Lane offsets, then (register index) the index scaled into them.
    auto address = [&]()
    {
        RETVAL result = e.Ramp(offsets, e.WordUnits());
        if (Succeeded(result) && token.GetIndirectRegisterEnable())
        {
            result =
                e.LoadIndex(instruction.GetDestinationIndirectRegister(destination),
                            instruction.GetDestinationIndirectRegisterOffset(destination), channel);
            if (Succeeded(result))
            {
                result = e.AddScaledIndex(offsets, e.T(), e.ElementUnits());
            }
        }
        return result;
    };

    switch (token.GetFile())
    {
    // The result of a comparison is in flag F(0, p) and not in D, so `value` is not used here and
    // `from` is only range-checked.
    case SHADER_REGISTER_FILE_PREDICATE:
    {
        RETVAL result = 1;
        for (unsigned int p = 0; p < e.Passes() && Succeeded(result); ++p)
        {
            CGen4CommonDataMovementInstruction* copy = nullptr;
            result = CGen4CommonDataMovementInstruction::Create(
                Platform(), GEN4_COMMONIL_OPCODE_COPYFLAG, GetExecutionSize(), 1, copy);
            if (Succeeded(result))
            {
                copy->SetFlagSource(0, t.F(0, p));
                copy->SetFlagDestination(0, t.Predicate(0, channel, p));
                result = e.Append(copy);
            }
        }
        return result;
    }
    case SHADER_REGISTER_FILE_TEMP:
    {
        if (!token.GetIndirectRegisterEnable() && !token.GetIndirectOffsetEnable())
        {
            // Outside the table every accessor names register 0, the thread header.
            if (n >= t.GetNumTemporaries())
            {
                return kUnsupported;
            }
            return e.Copy(e.Make([&](unsigned int p, unsigned int k)
                                 { return t.Temporary(n, channel, p, k); }),
                          value);
        }
        // If the address cannot be built, its failure is returned and no write is emitted, so the
        // temporary write counter does not move.
        const RETVAL result = address();
        return Succeeded(result) ? e.WriteScratch(offsets, value, t.GetTemporaryScratchBase(n),
                                                  offset, channel, false)
                                 : result;
    }
    case SHADER_REGISTER_FILE_OUTPUT:
    {
        // The outputs form one array, so register and offset add up to one element number.
        // Temporaries differ: there n picks the array and the offset is the element within it.
        const unsigned int output = n + offset;
        // An output that belongs to an indexed range goes to scratch even when this instruction
        // names it directly. Otherwise an indexed access to the same output would not see the
        // value. LoadDestinationRegister applies the same test, and the two must stay in step.
        if (token.GetIndirectRegisterEnable() || IsOutputRegisterIndexed(output))
        {
            const RETVAL result = address();
            return Succeeded(result) ? e.WriteScratch(offsets, value, t.GetOutputScratchBase(),
                                                      output, channel, true)
                                     : result;
        }
        // Checked only for the direct copy, since the scratch path does not use the table's output
        // registers.
        if (output >= t.GetNumOutputs())
        {
            return kUnsupported;
        }
        return e.Copy(
            e.Make([&](unsigned int p, unsigned int k) { return t.Output(output, channel, p, k); }),
            value);
    }
    default:
        return kUnsupported;
    }
}
RETVAL CGen4ChannelSerialShaderDecomposer::LoadPredicateRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction, unsigned int flag,
    unsigned int channel, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    const CSerialEmitter e(*this, t, flags, *list);
    const SShaderSourceRegisterToken token = instruction.GetPredicateRegister();
    // The swizzle picks which predicate component to read, and `flag` names the F register that
    // receives it. The channel is not checked here, so callers must keep it below kChannels.
    const unsigned int k = static_cast<unsigned int>(token.GetSwizzle()[static_cast<int>(channel)]);
    return e.CopyFlag(flag, [&](unsigned int p) { return t.Predicate(token.GetNumber(), k, p); });
}

RETVAL CGen4ChannelSerialShaderDecomposer::LoadPredicateSourceRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction,
    unsigned int source, unsigned int channel, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    const CSerialEmitter e(*this, t, flags, *list);
    const SShaderSourceRegisterToken token = instruction.GetSourceRegister(source);
    const unsigned int k = static_cast<unsigned int>(token.GetSwizzle()[static_cast<int>(channel)]);
    // The negate is the handler's (its predicate inverse).
    return e.CopyFlag(source, [&](unsigned int p) { return t.Predicate(token.GetNumber(), k, p); });
}

RETVAL CGen4ChannelSerialShaderDecomposer::LoadIndirectSrcToTempRegister(
    const SGen4LIRInstructionFlags& flags, unsigned int address,
    const SShaderSourceRegisterToken& index, unsigned int elementOffset, unsigned int channel,
    CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const CSerialEmitter e(*this, *m_pCSSymbolTable, flags, *list);
    // Entry point for handlers that resolve an index themselves. The result replaces address
    // register `address`, and elementOffset counts only when the index is itself an array element.
    return e.LoadIndex(index, elementOffset, channel, address);
}

RETVAL CGen4ChannelSerialShaderDecomposer::LoadIndexedTemporaryIndirectOffset(
    const SGen4LIRInstructionFlags& flags, unsigned int address, unsigned int array,
    unsigned int element, unsigned int component, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const CSerialEmitter e(*this, *m_pCSSymbolTable, flags, *list);
    // Reads a fixed element of a temporary array into the address register without checking array,
    // element or component; the caller supplies values that exist in the table.
    return e.LoadElement(address, array, element, component);
}

// The counterpart of StoreDestinationRegister: it brings the destination's current contents into
// D(destination, channel). It must run before the handler computes into those registers, because
// it overwrites them.
RETVAL CGen4ChannelSerialShaderDecomposer::LoadDestinationRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction,
    unsigned int destination, unsigned int channel, CGen4LIRInstructionList* list)
{
    if (m_pCSSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const CGen4ChannelSerialShaderSymbolTable& t = *m_pCSSymbolTable;
    const CSerialEmitter e(*this, t, flags, *list);
    const SShaderDestinationRegisterToken token = instruction.GetDestinationRegister(destination);
    const unsigned int n = token.GetNumber();
    const uint32_t k =
        token.GetIndirectOffsetEnable()
            ? static_cast<uint32_t>(instruction.GetDestinationIndirectOffset(destination))
            : 0u;
    const SValue target = e.D(destination, channel);
    // Lane offsets into D, the index scaled into them, the read at the element's rows.
    auto indexed = [&](unsigned int base, unsigned int element, ERecord record)
    {
        RETVAL result = e.Ramp(target, e.WordUnits());
        if (Succeeded(result) && token.GetIndirectRegisterEnable())
        {
            const SShaderSourceRegisterToken index =
                instruction.GetDestinationIndirectRegister(destination);
            // The index's own offset is fetched only when the index is an array element; otherwise
            // 0 is passed and LoadIndex ignores it.
            result = e.LoadIndex(index,
                                 index.GetIndirectOffsetEnable()
                                     ? instruction.GetDestinationIndirectRegisterOffset(destination)
                                     : 0,
                                 channel);
            if (Succeeded(result))
            {
                result = e.AddScaledIndex(target, e.T(), e.ElementUnits());
            }
        }
        // The data replaces the offsets in D. The record tells ReadScratch which write counter to
        // stamp, so it must match the kind of array at base.
        return Succeeded(result) ? e.ReadScratch(target, target, base, element, channel, record)
                                 : result;
    };

    switch (token.GetFile())
    {
    case SHADER_REGISTER_FILE_TEMP:
        if (token.GetIndirectRegisterEnable())
        {
            return indexed(t.GetTemporaryScratchBase(n), k, ERecord::TEMPORARY);
        }
        if (token.GetIndirectOffsetEnable())
        {
            // Same route as a constant-element source in LoadTemporary: offsets and data pass
            // through T, and D is written only by the final copy.
            const SValue temp = e.T();
            RETVAL result = e.Ramp(temp, e.WordUnits());
            if (Succeeded(result))
            {
                result = e.ReadScratch(temp, temp, t.GetTemporaryScratchBase(n), k, channel,
                                       ERecord::TEMPORARY);
            }
            return Succeeded(result) ? e.Copy(target, temp) : result;
        }
        return e.Copy(target, e.Make([&](unsigned int p, unsigned int r)
                                     { return t.Temporary(n, channel, p, r); }));
    case SHADER_REGISTER_FILE_OUTPUT:
    {
        const unsigned int m = n + k;
        // This mirrors the choice made by the store, so the value is read from the place where it
        // was last written: scratch for indexed outputs, the output registers for the others.
        if (token.GetIndirectRegisterEnable() || IsOutputRegisterIndexed(m))
        {
            return indexed(t.GetOutputScratchBase(), m, ERecord::OUTPUT);
        }
        return e.Copy(target, e.Make([&](unsigned int p, unsigned int r)
                                     { return t.Output(m, channel, p, r); }));
    }
    default:
        return kUnsupported;
    }
}
} // namespace GHAL3D
