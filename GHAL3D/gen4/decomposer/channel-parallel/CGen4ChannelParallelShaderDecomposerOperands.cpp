// CGen4ChannelParallelShaderDecomposerOperands.cpp: the operand layer of the channel-parallel
// decomposer. Handlers never touch an IR register's own LIR register: every source is copied,
// read from scratch, read from a constant buffer or built from an immediate into S(i, ·), every
// result is computed in D(d, ·) and stored back from there, and index registers and predicates
// pass through T(0, 0) and F(k). SSA construction and copy propagation remove the copies later.
//
// Indexed temporaries, indexed inputs and outputs and outputs declared indexed live in scratch
// space (the symbol table's regions); a dynamic index is scaled by the register stride into the
// offsets of a register-addressed dual scratch read or write. Reads of temporaries and outputs
// record the owner's count of earlier writes of their kind, which keeps value numbering from
// merging two reads of one location across a write.
//
// At execution sizes other than 8 (geometry code, whose LIR registers are half registers) a
// scratch or constant-buffer message works on a whole hardware register: the part bracket
// joins the value's parts, reads into them and splits them back.
#include <cstring>

#include "GHAL3D/gen4/decomposer/channel-parallel/CGen4ChannelParallelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CPALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonDataMovementInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4CommonSplitJoinInstruction.h"
#include "GHAL3D/shader/CShaderInstruction.h"

namespace GHAL3D
{
namespace
{
constexpr RETVAL kUnsupported = 2;
constexpr unsigned int kMaxParts = CGen4ChannelParallelShaderSymbolTable::kColumns;
constexpr unsigned int kNumConstantRegisters = CGen4ShaderSymbolTable::kNumConstantRegisters;
constexpr unsigned int kNumDestinationRows = 4;

bool Succeeded(RETVAL result)
{
    return (result & 1) != 0;
}

float AsFloat(uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Which write counter a scratch read records.
enum class ERecord
{
    NONE,
    TEMPORARY,
    OUTPUT,
};

// The registers of one row of the table's fixed registers (S, D or T), part by part.
struct SRow
{
    unsigned int parts[kMaxParts] = {};
};

// How an operand is addressed: its register number, the constant offset (its word when
// enabled, else 0) and the index register with its own offset.
struct SAddress
{
    unsigned int number = 0;
    bool offsetEnabled = false;
    unsigned int offset = 0;
    bool indexRegister = false;
    SShaderSourceRegisterToken index;
    int64_t indexOffset = 0;
};

// The emitting side of one loader call: the decomposer, the caller's flags and the list.
class COperandEmitter
{
public:
    COperandEmitter(CGen4ChannelParallelShaderDecomposer& cp,
                    const CGen4ChannelParallelShaderSymbolTable& table,
                    const SGen4LIRInstructionFlags& flags, CGen4LIRInstructionList& list)
        : m_cp(cp), m_table(table), m_flags(flags), m_list(list)
    {
    }

    const CGen4ChannelParallelShaderSymbolTable& Table() const { return m_table; }
    unsigned int Parts() const { return m_table.GetRegSize(); }
    bool Eight() const { return m_cp.GetExecutionSize() == 8; }

    SRow SourceRow(unsigned int i) const
    {
        SRow row;
        for (unsigned int k = 0; k < kMaxParts; ++k)
        {
            row.parts[k] = m_table.S(i, k);
        }
        return row;
    }
    SRow DestinationRow(unsigned int d) const
    {
        SRow row;
        for (unsigned int k = 0; k < kMaxParts; ++k)
        {
            row.parts[k] = m_table.D(d, k);
        }
        return row;
    }
    SRow TemporaryRow() const
    {
        SRow row;
        for (unsigned int k = 0; k < kMaxParts; ++k)
        {
            row.parts[k] = m_table.T(0, k);
        }
        return row;
    }
    bool HasSourceRow(unsigned int i) const { return i < m_table.GetNumCPScratchSources(); }

    // ----- creation and appending -----

    RETVAL Data(GEN4_COMMONIL_OPCODE opcode, unsigned int size,
                CGen4CommonDataMovementInstruction*& out) const
    {
        return CGen4CommonDataMovementInstruction::Create(m_cp.Platform(), opcode,
                                                          m_cp.GetExecutionSize(), size, out);
    }
    RETVAL Alu(GEN4_CPIL_OPCODE opcode, CGen4CPALUInstruction*& out) const
    {
        return CGen4CPALUInstruction::Create(m_cp.Platform(), opcode, m_cp.GetExecutionSize(), 1,
                                             false, out);
    }
    // The list owns the instruction from here on (it releases one it cannot take).
    RETVAL Append(CGen4LIRInstruction* instruction, bool callerFlags = true) const
    {
        if (callerFlags)
        {
            instruction->SetFlags(m_flags);
        }
        return m_list.AddInstruction(instruction);
    }

    // The header parts of a message: PayloadR0() + k for the parts its source 0 has.
    void Header(CGen4LIRInstruction& in) const
    {
        const unsigned int size = in.GetSourceRegSize(0);
        for (unsigned int k = 0; k < Parts() && k < size; ++k)
        {
            in.SetRegSource(0, k, m_table.PayloadR0() + k);
        }
    }

    void Record(CGen4CommonDataMovementInstruction& in, ERecord record) const
    {
        if (record == ERecord::TEMPORARY)
        {
            in.SetNumTemporaryScratchSpaceWrites(m_cp.GetNumTemporaryScratchSpaceWrites());
        }
        else if (record == ERecord::OUTPUT)
        {
            in.SetNumOutputScratchSpaceWrites(m_cp.GetNumOutputScratchSpaceWrites());
        }
    }

    // Common 19 of one register.
    RETVAL Copy(unsigned int destination, unsigned int source) const
    {
        CGen4CommonDataMovementInstruction* copy = nullptr;
        const RETVAL created = Data(GEN4_COMMONIL_OPCODE_COPYREG, 1, copy);
        if (!Succeeded(created))
        {
            return created;
        }
        copy->SetRegSource(0, 0, source);
        copy->SetRegDestination(0, 0, destination);
        return Append(copy);
    }

    // CPIL 7 of source into destination through a write mask.
    RETVAL MaskedMove(unsigned int destination, unsigned int source, SShaderWriteMask mask) const
    {
        CGen4CPALUInstruction* move = nullptr;
        const RETVAL created = Alu(GEN4_CPIL_OPCODE_FMOV, move);
        if (!Succeeded(created))
        {
            return created;
        }
        move->SetRegSource(0, 0, source);
        move->SetRegDestination(0, 0, destination);
        move->SetRegDestinationWriteMask(0, mask);
        return Append(move);
    }

    // CPIL 38: destination = source (through the swizzle) x factor.
    RETVAL Scale(unsigned int destination, unsigned int source, SShaderSwizzle swizzle,
                 unsigned int factor) const
    {
        CGen4CPALUInstruction* multiply = nullptr;
        const RETVAL created = Alu(GEN4_CPIL_OPCODE_MUL_I, multiply);
        if (!Succeeded(created))
        {
            return created;
        }
        multiply->SetRegSource(0, 0, source);
        multiply->SetRegSourceSwizzle(0, swizzle);
        multiply->SetRegDestination(0, 0, destination);
        multiply->SetImmSourceValue(0, factor);
        return Append(multiply);
    }

    // CPIL 0: a 32-bit word into the channels of the mask.
    RETVAL MoveImmediate(GEN4_CPIL_OPCODE opcode, unsigned int destination, uint32_t value,
                         SShaderWriteMask mask = SShaderWriteMask()) const
    {
        CGen4CPALUInstruction* move = nullptr;
        const RETVAL created = Alu(opcode, move);
        if (!Succeeded(created))
        {
            return created;
        }
        move->SetRegDestination(0, 0, destination);
        move->SetRegDestinationWriteMask(0, mask);
        move->SetImmSourceValue(0, value);
        return Append(move);
    }

    // The part bracket around one read made with size 2: join of P's parts, the read into
    // them (header PayloadR0() + k, its other operands set by `operands`), split into Q.
    template <class FOperands>
    RETVAL Bracket(const SRow& p, const SRow& q, GEN4_COMMONIL_OPCODE opcode,
                   FOperands operands) const
    {
        const unsigned int n = Parts();
        CGen4CommonJoinInstruction* join = nullptr;
        RETVAL result = CGen4CommonJoinInstruction::Create(
            m_cp.Platform(), GEN4_COMMONIL_OPCODE_JOINREG, m_cp.GetExecutionSize(), 1, n, join);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int k = 0; k < n; ++k)
        {
            join->SetRegSource(k, 0, p.parts[k]);
            join->SetRegDestination(0, k, p.parts[k]);
        }
        result = Append(join, false);
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CommonDataMovementInstruction* read = nullptr;
        result = Data(opcode, 2, read);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int k = 0; k < n && k < read->GetDestinationRegSize(0); ++k)
        {
            read->SetRegDestination(0, k, p.parts[k]);
        }
        Header(*read);
        operands(*read);
        result = Append(read);
        if (!Succeeded(result))
        {
            return result;
        }
        CGen4CommonSplitInstruction* split = nullptr;
        result = CGen4CommonSplitInstruction::Create(m_cp.Platform(), GEN4_COMMONIL_OPCODE_SPLITREG,
                                                     m_cp.GetExecutionSize(), n, 1, split);
        if (!Succeeded(result))
        {
            return result;
        }
        for (unsigned int k = 0; k < n; ++k)
        {
            split->SetRegSource(0, k, p.parts[k]);
            split->SetRegDestination(k, 0, q.parts[k]);
        }
        return Append(split, false);
    }

    // One read of size 1 into the register: header PayloadR0(), the other operands set by
    // `operands`.
    template <class FOperands>
    RETVAL Read(GEN4_COMMONIL_OPCODE opcode, unsigned int destination, FOperands operands) const
    {
        CGen4CommonDataMovementInstruction* read = nullptr;
        const RETVAL created = Data(opcode, 1, read);
        if (!Succeeded(created))
        {
            return created;
        }
        read->SetRegDestination(0, 0, destination);
        Header(*read);
        operands(*read);
        return Append(read);
    }

    // A scratch read at an immediate offset into the value q: common 8 at execution size 8,
    // else the bracket over q itself.
    RETVAL ReadAt(const SRow& q, unsigned int offset, ERecord record) const
    {
        auto operands = [&](CGen4CommonDataMovementInstruction& read)
        {
            read.SetImmSourceValue(0, offset);
            Record(read, record);
        };
        if (!Eight())
        {
            return Bracket(q, q, GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I, operands);
        }
        return Read(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I, q.parts[0], operands);
    }

    // A register-addressed scratch read (offsets in q's part 0) at base into q: common 9 at
    // execution size 8, else the bracket over the spare source row `spare`.
    RETVAL ReadIndexed(const SRow& q, unsigned int base, ERecord record, unsigned int spare) const
    {
        const unsigned int offsets = q.parts[0];
        auto operands = [&](CGen4CommonDataMovementInstruction& read)
        {
            read.SetRegSource(1, 0, offsets);
            read.SetImmSourceValue(0, base);
            Record(read, record);
        };
        if (!Eight())
        {
            if (!HasSourceRow(spare))
            {
                return kUnsupported;
            }
            return Bracket(SourceRow(spare), q, GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG, operands);
        }
        return Read(GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG, q.parts[0], operands);
    }

    // Element `offset` of indexed-temporary array `array` into T(0, ·).
    RETVAL IndexedTemporary(unsigned int array, unsigned int offset) const
    {
        if (array >= m_table.GetNumIndexedTemporaryArrays())
        {
            return kUnsupported;
        }
        return ReadAt(TemporaryRow(), m_table.GetTemporaryScratchBase(array) + offset,
                      ERecord::TEMPORARY);
    }

    // The index register's value into T(0, 0).
    RETVAL Index(const SShaderSourceRegisterToken& index, unsigned int offset) const
    {
        if (index.GetFile() != SHADER_REGISTER_FILE_TEMP)
        {
            return kUnsupported;
        }
        const unsigned int n = index.GetNumber();
        if (index.GetIndirectOffsetEnable())
        {
            return IndexedTemporary(n, offset);
        }
        if (n >= m_table.GetNumTemporaries())
        {
            return kUnsupported;
        }
        return Copy(m_table.T(0, 0), m_table.Temporary(n));
    }

    // The index register's value, scaled by factor, into `offsets`.
    RETVAL ScaledIndex(const SShaderSourceRegisterToken& index, int64_t offset,
                       unsigned int offsets, unsigned int factor) const
    {
        const RETVAL loaded = Index(index, static_cast<unsigned int>(offset));
        if (!Succeeded(loaded))
        {
            return loaded;
        }
        return Scale(offsets, m_table.T(0, 0), index.GetSwizzle(), factor);
    }

    // A scratch write of the data register: common 15 (offsets in S(0, 0)) or, without
    // offsets, common 14 or 17; the owner's counter advances right after the creation.
    RETVAL Write(GEN4_COMMONIL_OPCODE opcode, unsigned int size, ERecord counter, bool offsets,
                 unsigned int data, unsigned int immediate) const
    {
        CGen4CommonDataMovementInstruction* write = nullptr;
        const RETVAL created = Data(opcode, size, write);
        if (counter == ERecord::TEMPORARY)
        {
            m_cp.AddTemporaryScratchSpaceWrite();
        }
        else
        {
            m_cp.AddOutputScratchSpaceWrite();
        }
        if (!Succeeded(created))
        {
            return created;
        }
        Header(*write);
        unsigned int source = 1;
        if (offsets)
        {
            write->SetRegSource(source++, 0, m_table.S(0, 0));
        }
        write->SetRegSource(source, 0, data);
        write->SetImmSourceValue(0, immediate);
        return Append(write);
    }

    // A temporary or an output (file 1 or 3) into `row` (its part 0 the target), the same
    // for a source and a destination read: a plain register is copied, an array element or
    // an output in scratch is read at its place, one addressed by an index register is read
    // at the offsets the scaled index leaves in the target.
    RETVAL ReadRegister(SHADER_REGISTER_FILE file, const SAddress& a, const SRow& row,
                        unsigned int spare) const
    {
        const unsigned int target = row.parts[0];
        const unsigned int stride = m_cp.GetRegisterStride();
        if (file == SHADER_REGISTER_FILE_TEMP)
        {
            if (a.indexRegister)
            {
                if (a.number >= m_table.GetNumIndexedTemporaryArrays())
                {
                    return kUnsupported;
                }
                const RETVAL scaled = ScaledIndex(a.index, a.indexOffset, target, stride);
                return Succeeded(scaled)
                           ? ReadIndexed(row, m_table.GetTemporaryScratchBase(a.number) + a.offset,
                                         ERecord::TEMPORARY, spare)
                           : scaled;
            }
            if (a.offsetEnabled)
            {
                const RETVAL read = IndexedTemporary(a.number, a.offset);
                return Succeeded(read) ? Copy(target, m_table.T(0, 0)) : read;
            }
            if (a.number >= m_table.GetNumTemporaries())
            {
                return kUnsupported;
            }
            return Copy(target, m_table.Temporary(a.number));
        }
        const unsigned int output = a.number + a.offset;
        const unsigned int place = output + m_table.GetOutputScratchBase();
        if (a.indexRegister)
        {
            const RETVAL scaled = ScaledIndex(a.index, a.indexOffset, target, stride);
            return Succeeded(scaled) ? ReadIndexed(row, place, ERecord::OUTPUT, spare) : scaled;
        }
        if (m_cp.IsOutputRegisterIndexed(output))
        {
            return ReadAt(row, place, ERecord::OUTPUT);
        }
        if (output >= m_table.GetNumOutputs())
        {
            return kUnsupported;
        }
        return Copy(target, m_table.Output(output));
    }

private:
    CGen4ChannelParallelShaderDecomposer& m_cp;
    const CGen4ChannelParallelShaderSymbolTable& m_table;
    const SGen4LIRInstructionFlags& m_flags;
    CGen4LIRInstructionList& m_list;
};

SAddress SourceAddress(const CShaderInstruction& instruction, unsigned int i)
{
    const SShaderSourceRegisterToken& token = instruction.GetSourceRegister(i);
    SAddress a;
    a.number = token.GetNumber();
    a.offsetEnabled = token.GetIndirectOffsetEnable();
    a.offset =
        a.offsetEnabled ? static_cast<unsigned int>(instruction.GetSourceIndirectOffset(i)) : 0;
    a.indexRegister = token.GetIndirectRegisterEnable();
    a.index = instruction.GetSourceIndirectRegister(i);
    a.indexOffset = instruction.GetSourceIndirectRegisterOffset(i);
    return a;
}

SAddress DestinationAddress(const CShaderInstruction& instruction, unsigned int d)
{
    const SShaderDestinationRegisterToken& token = instruction.GetDestinationRegister(d);
    SAddress a;
    a.number = token.GetNumber();
    a.offsetEnabled = token.GetIndirectOffsetEnable();
    a.offset = a.offsetEnabled
                   ? static_cast<unsigned int>(instruction.GetDestinationIndirectOffset(d))
                   : 0;
    a.indexRegister = token.GetIndirectRegisterEnable();
    a.index = instruction.GetDestinationIndirectRegister(d);
    a.indexOffset = instruction.GetDestinationIndirectRegisterOffset(d);
    return a;
}
} // namespace

unsigned int CGen4ChannelParallelShaderDecomposer::GetRegisterStride() const
{
    const unsigned int bytes = GetExecutionSize() == 4 ? 16 : 32;
    return bytes / GetDataPortMessageUnitSize(static_cast<DATA_PORT_MESSAGE_ALIGN>(0));
}

// ----- index registers, indexed temporaries and predicates -----

RETVAL CGen4ChannelParallelShaderDecomposer::LoadIndirectSrcToTempRegister(
    const SGen4LIRInstructionFlags& flags, unsigned int t, const SShaderSourceRegisterToken& index,
    unsigned int offset, CGen4LIRInstructionList* list)
{
    if (m_pCPSymbolTable == nullptr || list == nullptr || t != 0)
    {
        return kUnsupported;
    }
    return COperandEmitter(*this, *m_pCPSymbolTable, flags, *list).Index(index, offset);
}

RETVAL CGen4ChannelParallelShaderDecomposer::LoadIndexedTemporaryIndirectOffset(
    const SGen4LIRInstructionFlags& flags, unsigned int t, unsigned int array, unsigned int offset,
    CGen4LIRInstructionList* list)
{
    if (m_pCPSymbolTable == nullptr || list == nullptr || t != 0)
    {
        return kUnsupported;
    }
    return COperandEmitter(*this, *m_pCPSymbolTable, flags, *list).IndexedTemporary(array, offset);
}

// Predicate register `number` into F(k): only predicate register 0 and flags 0 and 1 exist.
static RETVAL CopyPredicate(CGen4ChannelParallelShaderDecomposer& cp,
                            const CGen4ChannelParallelShaderSymbolTable* table,
                            const SGen4LIRInstructionFlags& flags, unsigned int number,
                            unsigned int k, CGen4LIRInstructionList* list)
{
    if (table == nullptr || list == nullptr || number != 0 || k > 1)
    {
        return kUnsupported;
    }
    COperandEmitter e(cp, *table, flags, *list);
    CGen4CommonDataMovementInstruction* copy = nullptr;
    const RETVAL created = e.Data(GEN4_COMMONIL_OPCODE_COPYFLAG, 1, copy);
    if (!Succeeded(created))
    {
        return created;
    }
    copy->SetFlagSource(0, table->Predicate(0));
    copy->SetFlagDestination(0, table->F(k));
    return e.Append(copy);
}

RETVAL CGen4ChannelParallelShaderDecomposer::LoadPredicateSourceRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction, unsigned int i,
    CGen4LIRInstructionList* list)
{
    if (i > 1)
    {
        return kUnsupported;
    }
    return CopyPredicate(*this, m_pCPSymbolTable, flags,
                         instruction.GetSourceRegister(i).GetNumber(), i, list);
}

RETVAL CGen4ChannelParallelShaderDecomposer::LoadPredicateRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction, unsigned int k,
    CGen4LIRInstructionList* list)
{
    return CopyPredicate(*this, m_pCPSymbolTable, flags,
                         instruction.GetPredicateRegister().GetNumber(), k, list);
}

// ----- sources -----

RETVAL CGen4ChannelParallelShaderDecomposer::LoadSourceRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction, unsigned int i,
    const SShaderWriteMask& mask, CGen4LIRInstructionList* list)
{
    if (m_pCPSymbolTable == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const CGen4ChannelParallelShaderSymbolTable& table = *m_pCPSymbolTable;
    COperandEmitter e(*this, table, flags, *list);
    if (!e.HasSourceRow(i))
    {
        return kUnsupported;
    }
    const SShaderSourceRegisterToken& token = instruction.GetSourceRegister(i);
    const unsigned int n = token.GetNumber();
    const unsigned int target = table.S(i, 0);
    const SRow row = e.SourceRow(i);
    const unsigned int spare = instruction.GetHeader().GetSourceRegisterCount();
    const unsigned int stride = GetRegisterStride();
    const SAddress address = SourceAddress(instruction, i);
    const bool indexRegister = address.indexRegister;
    const unsigned int offset = address.offset;

    RETVAL result = kUnsupported;
    switch (token.GetFile())
    {
    case SHADER_REGISTER_FILE_TEMP:
    case SHADER_REGISTER_FILE_OUTPUT:
        result = e.ReadRegister(token.GetFile(), address, row, spare);
        break;
    case SHADER_REGISTER_FILE_INPUT:
    {
        // One block of input registers per input vertex.
        const unsigned int perVertex =
            (m_pOwner != nullptr ? m_pOwner->GetMaxInputAttribute() : 0) + 1;
        const unsigned int input =
            n + offset +
            (token.GetVertexAccessOffsetEnable()
                 ? perVertex * static_cast<unsigned int>(instruction.GetSourceVertexAccessOffset(i))
                 : 0);
        const bool vertexRegister = token.GetVertexAccessRegisterEnable();
        result = 1;
        if (indexRegister)
        {
            result = e.ScaledIndex(instruction.GetSourceIndirectRegister(i),
                                   instruction.GetSourceIndirectRegisterOffset(i), target, stride);
        }
        if (Succeeded(result) && vertexRegister)
        {
            const SShaderSourceRegisterToken& vertex = instruction.GetSourceVertexAccessRegister(i);
            result = e.Index(vertex, static_cast<unsigned int>(
                                         instruction.GetSourceVertexAccessRegisterOffset(i)));
            if (Succeeded(result))
            {
                CGen4CPALUInstruction* scale = nullptr;
                result =
                    e.Alu(indexRegister ? GEN4_CPIL_OPCODE_MAD_IR : GEN4_CPIL_OPCODE_MUL_I, scale);
                if (Succeeded(result))
                {
                    scale->SetRegSource(0, 0, table.T(0, 0));
                    scale->SetRegSourceSwizzle(0, vertex.GetSwizzle());
                    if (indexRegister)
                    {
                        scale->SetRegSource(1, 0, target);
                        scale->SetRegSourceSwizzle(
                            1, instruction.GetSourceIndirectRegister(i).GetSwizzle());
                    }
                    scale->SetRegDestination(0, 0, target);
                    scale->SetImmSourceValue(0, perVertex * stride);
                    result = e.Append(scale);
                }
            }
        }
        if (!Succeeded(result))
        {
            break;
        }
        if (indexRegister || vertexRegister)
        {
            result = e.ReadIndexed(row, table.GetInputScratchBase() + input, ERecord::NONE, spare);
        }
        else
        {
            if (input >= table.GetNumInputs())
            {
                return kUnsupported;
            }
            result = e.Copy(target, table.Input(input));
        }
        break;
    }
    case SHADER_REGISTER_FILE_CONSTANT_BUFFER:
    {
        auto slot = [&](CGen4CommonDataMovementInstruction& load)
        {
            load.SetConstantBufferIndex(n);
            load.SetImmSourceValue(0, offset);
        };
        if (indexRegister)
        {
            const SShaderSourceRegisterToken& index = instruction.GetSourceIndirectRegister(i);
            const unsigned int constantStride =
                16 / GetDataPortMessageUnitSize(static_cast<DATA_PORT_MESSAGE_ALIGN>(0));
            result = e.ScaledIndex(index, instruction.GetSourceIndirectRegisterOffset(i), target,
                                   constantStride);
            if (!Succeeded(result))
            {
                break;
            }
            auto operands = [&](CGen4CommonDataMovementInstruction& load)
            {
                load.SetRegSource(1, 0, target);
                load.SetRegSourceSwizzle(1, index.GetSwizzle());
                slot(load);
            };
            if (!e.Eight())
            {
                if (!e.HasSourceRow(spare))
                {
                    return kUnsupported;
                }
                result = e.Bracket(e.SourceRow(spare), row, GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT,
                                   operands);
                break;
            }
            result = e.Read(GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT, target, operands);
            break;
        }
        if (!e.Eight())
        {
            result = e.Bracket(row, row, GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I, slot);
            break;
        }
        // Outside any if block one block load and a replicate of its constant into both
        // halves; inside one a dual load.
        const bool block = GetIfDepth() == 0;
        result = e.Read(block ? GEN4_COMMONIL_OPCODE_LOADBLOCKCONSTANT_I
                              : GEN4_COMMONIL_OPCODE_LOADDUALCONSTANT_I,
                        target, slot);
        if (Succeeded(result) && block)
        {
            CGen4CommonDataMovementInstruction* replicate = nullptr;
            result = e.Data(GEN4_COMMONIL_OPCODE_REPLICATEVECTOR, 1, replicate);
            if (Succeeded(result))
            {
                replicate->SetRegSource(0, 0, target);
                replicate->SetSourceComponent(0, 0);
                replicate->SetRegDestination(0, 0, target);
                result = e.Append(replicate);
            }
        }
        break;
    }
    case SHADER_REGISTER_FILE_CONSTANT:
    {
        if (n >= kNumConstantRegisters)
        {
            return kUnsupported;
        }
        // A constant register the shader does not declare has no payload register.
        const unsigned int constant = table.ConstantRegister(n);
        if (constant == CGen4ShaderSymbolTable::kNoConstantRegister)
        {
            return kUnsupported;
        }
        if (!e.Eight())
        {
            result = e.Copy(target, constant);
            break;
        }
        // Two constants a register: an odd one in components 4 to 7.
        CGen4CommonDataMovementInstruction* replicate = nullptr;
        result = e.Data(GEN4_COMMONIL_OPCODE_REPLICATEVECTOR, 1, replicate);
        if (Succeeded(result))
        {
            replicate->SetRegSource(0, 0, constant);
            replicate->SetSourceComponent(0, (n & 1) != 0 ? 4 : 0);
            replicate->SetRegDestination(0, 0, target);
            result = e.Append(replicate);
        }
        break;
    }
    case SHADER_REGISTER_FILE_IMMEDIATE:
    {
        uint32_t words[4];
        for (unsigned int c = 0; c < 4; ++c)
        {
            words[c] = instruction.GetSourceImmediateValue(i, static_cast<SHADER_CHANNEL>(c));
        }
        if (n == 1)
        {
            result = e.MoveImmediate(GEN4_CPIL_OPCODE_MOV_I, target, words[0]);
            break;
        }
        unsigned int packed = 0;
        if (MakeRestrictedVec4f(AsFloat(words[0]), AsFloat(words[1]), AsFloat(words[2]),
                                AsFloat(words[3]), packed))
        {
            result = e.MoveImmediate(GEN4_CPIL_OPCODE_VFMOV_I, target, packed);
            break;
        }
        // The whole register defined, then one move per group of channels of equal value
        // that the mask keeps. Values are equal when their words are: grouping them as floats
        // would give 0.0 the sign of a -0.0 in its group, and an integer immediate 0 the word
        // 0x80000000.
        result = e.MoveImmediate(GEN4_CPIL_OPCODE_MOV_I, target, 0);
        unsigned int groups[4] = {};
        unsigned int first[4] = {};
        unsigned int count = 0;
        for (unsigned int c = 0; c < 4; ++c)
        {
            unsigned int g = 0;
            while (g < count && words[first[g]] != words[c])
            {
                ++g;
            }
            if (g == count)
            {
                first[count++] = c;
            }
            groups[g] |= 1u << c;
        }
        for (unsigned int g = 0; g < count && Succeeded(result); ++g)
        {
            const unsigned int channels = groups[g] & mask.m_value & 0xFu;
            if (channels != 0)
            {
                result = e.MoveImmediate(GEN4_CPIL_OPCODE_MOV_I, target, words[first[g]],
                                         SShaderWriteMask(channels));
            }
        }
        break;
    }
    case SHADER_REGISTER_FILE_FILE10:
    {
        CGen4CPALUInstruction* move = nullptr;
        result = e.Alu(GEN4_CPIL_OPCODE_FMOV, move);
        if (Succeeded(result))
        {
            move->SetRegSource(0, 0, table.PrimitiveId());
            move->SetRegSourceSwizzle(0, SShaderSwizzle(0));
            move->SetRegDestination(0, 0, target);
            result = e.Append(move);
        }
        break;
    }
    default:
        return kUnsupported;
    }
    if (!Succeeded(result) || !IsIntegerSourceWorkaroundRequired(instruction, i))
    {
        return result;
    }
    // The integer source's modifiers applied here, with the default flags.
    CGen4CPALUInstruction* move = nullptr;
    result = e.Alu(GEN4_CPIL_OPCODE_MOV, move);
    if (!Succeeded(result))
    {
        return result;
    }
    move->SetRegSource(0, 0, target);
    move->SetRegDestination(0, 0, target);
    move->SetSourceAbsolute(0, token.GetAbsoluteEnable());
    move->SetSourceNegate(0, token.GetNegateEnable());
    return e.Append(move, false);
}

// ----- destinations -----

RETVAL CGen4ChannelParallelShaderDecomposer::LoadDestinationRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction, unsigned int d,
    CGen4LIRInstructionList* list)
{
    if (m_pCPSymbolTable == nullptr || list == nullptr || d >= kNumDestinationRows)
    {
        return kUnsupported;
    }
    const CGen4ChannelParallelShaderSymbolTable& table = *m_pCPSymbolTable;
    COperandEmitter e(*this, table, flags, *list);
    const SHADER_REGISTER_FILE file = instruction.GetDestinationRegister(d).GetFile();
    if (file != SHADER_REGISTER_FILE_TEMP && file != SHADER_REGISTER_FILE_OUTPUT)
    {
        return kUnsupported;
    }
    return e.ReadRegister(file, DestinationAddress(instruction, d), e.DestinationRow(d),
                          instruction.GetHeader().GetSourceRegisterCount());
}

RETVAL CGen4ChannelParallelShaderDecomposer::StoreDestinationRegister(
    const SGen4LIRInstructionFlags& flags, const CShaderInstruction& instruction, unsigned int d,
    CGen4LIRInstructionList* list, SShaderWriteMask mask)
{
    if (m_pCPSymbolTable == nullptr || list == nullptr || d >= kNumDestinationRows)
    {
        return kUnsupported;
    }
    const CGen4ChannelParallelShaderSymbolTable& table = *m_pCPSymbolTable;
    COperandEmitter e(*this, table, flags, *list);
    const SShaderDestinationRegisterToken& token = instruction.GetDestinationRegister(d);
    const unsigned int n = token.GetNumber();
    const unsigned int data = table.D(d, 0);
    const unsigned int m = table.GetRegSize();
    const SAddress address = DestinationAddress(instruction, d);
    const unsigned int offset = address.offset;
    const bool indexRegister = address.indexRegister;
    // Register-addressed writes take their offsets in S(0, 0).
    auto offsets = [&]() -> RETVAL
    {
        if (!e.HasSourceRow(0))
        {
            return kUnsupported;
        }
        return e.ScaledIndex(address.index, address.indexOffset, table.S(0, 0),
                             GetRegisterStride());
    };
    auto store = [&](unsigned int reg) -> RETVAL
    { return mask.m_value == 0xF ? e.Copy(reg, data) : e.MaskedMove(reg, data, mask); };

    switch (token.GetFile())
    {
    case SHADER_REGISTER_FILE_OUTPUT:
    {
        const unsigned int output = n + offset;
        const unsigned int base = output + table.GetOutputScratchBase();
        if (indexRegister)
        {
            const RETVAL scaled = offsets();
            return Succeeded(scaled) ? e.Write(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG, m,
                                               ERecord::OUTPUT, true, data, base)
                                     : scaled;
        }
        if (IsOutputRegisterIndexed(output))
        {
            // The whole register: the mask is the caller's to have applied. Where the two
            // vertices may take different paths (in an if block or a loop, or in a function,
            // which either path may call), the dual-block write at the same place instead: it
            // stores only the half register of each vertex whose channels run. A block write
            // would also store the other vertex's half, which holds whatever this path left in
            // the register, over what that vertex stored on its own path.
            const bool divergent =
                GetIfDepth() > 0 || GetLoopDepth() > 0 || !DecomposingMainFunction();
            return e.Write(e.Eight() && divergent ? GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I
                                                  : GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I,
                           1, ERecord::OUTPUT, false, data, base);
        }
        if (output >= table.GetNumOutputs())
        {
            return kUnsupported;
        }
        return store(table.Output(output));
    }
    case SHADER_REGISTER_FILE_PREDICATE:
    {
        // Stored from F(0) whatever d and the mask are.
        if (n != 0)
        {
            return kUnsupported;
        }
        CGen4CommonDataMovementInstruction* copy = nullptr;
        const RETVAL created = e.Data(GEN4_COMMONIL_OPCODE_COPYFLAG, 1, copy);
        if (!Succeeded(created))
        {
            return created;
        }
        copy->SetFlagSource(0, table.F(0));
        copy->SetFlagDestination(0, table.Predicate(0));
        return e.Append(copy);
    }
    case SHADER_REGISTER_FILE_TEMP:
        if (indexRegister || token.GetIndirectOffsetEnable())
        {
            if (n >= table.GetNumIndexedTemporaryArrays())
            {
                return kUnsupported;
            }
            const unsigned int base = table.GetTemporaryScratchBase(n) + offset;
            if (!indexRegister)
            {
                return e.Write(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG_I, 1, ERecord::TEMPORARY,
                               false, data, base);
            }
            const RETVAL scaled = offsets();
            return Succeeded(scaled) ? e.Write(GEN4_COMMONIL_OPCODE_WRITEDUALSCRATCHREG, m,
                                               ERecord::TEMPORARY, true, data, base)
                                     : scaled;
        }
        if (n >= table.GetNumTemporaries())
        {
            return kUnsupported;
        }
        return store(table.Temporary(n));
    default:
        return kUnsupported;
    }
}
} // namespace GHAL3D
