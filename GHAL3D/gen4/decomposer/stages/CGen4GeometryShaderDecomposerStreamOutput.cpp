// CGen4GeometryShaderDecomposerStreamOutput.cpp: stream output of the geometry kernel: the
// streamed-vertex-buffer write of one buffered vertex, the store of the current outputs as the
// newest buffered vertex, the per-primitive room check and writes with their counters, the
// family-7 count of written primitives in the URB header; the streamed-vertex-buffer indices
// (SVBI) read in the prolog and written back at the end, the post-increment the family-7 unit
// applies instead; and the stream-output statistics read, counted and written.
//
// The statistics are four 64-bit counters in a register pair, each a low and a high word in two
// adjacent channels; a counter is advanced by an add into the low word that sets a flag on
// carry, then an add into the high word predicated by that flag.
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSSvbWriteInstruction.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "tSTD/CBitSet.h"

namespace GHAL3D
{
namespace
{
using geometry::CSequence;
using geometry::Replicate;
using geometry::Succeeded;
using geometry::SwizzleOf;

// Success in this file is the value 1: functions with nothing to emit return it directly. These
// two codes are the failures raised here, 2 for a missing object or a combination that cannot be
// generated, 8 when recording a handled register fails.
constexpr RETVAL kUnsupported = 2;
constexpr RETVAL kOutOfMemory = 8;
// A declaration with this register value is a gap. It takes no source pair in the vertex write and
// no place in the vertex store, so the loops over entries have to skip it in the same way as
// GetWrittenEntryCount does.
constexpr unsigned int kNoRegister = 0xFFFFFFFFu;
// The geometry kernel program's NO_SVBI_POST_INCREMENT.
constexpr unsigned int kNoPostIncrement = 0xFFFFFFFFu;
constexpr unsigned int kSlots = CStreamOutput::kSlots;
constexpr unsigned int kChannelExecutionSize = 4;
constexpr unsigned int kMessageExecutionSize = 8;
constexpr unsigned int kWriteMaskX = 0x1;
constexpr unsigned int kWriteMaskW = 0x8;
// A swizzle byte holds two bits per destination channel, channel x lowest. 0xE4 is 11 10 01 00,
// which selects w, z, y, x from the top down and so leaves the order unchanged; 0xAA is 10 four
// times, component z everywhere.
constexpr uint8_t kSwizzleZZZZ = 0xAA;
constexpr uint8_t kSwizzleXXXX = 0x00;
constexpr uint8_t kSwizzleWWWW = 0xFF;
constexpr uint8_t kSwizzleXYZW = 0xE4;
// Work-around byte 27 bit 3: an extra primitive counter, and the statistics block addressed
// per thread.
constexpr unsigned int kStatisticsWaByte = 27;
constexpr unsigned char kStatisticsWaMask = 0x08;
// The written-primitive count goes to bits 16 and up of the URB header's primitive word.
constexpr unsigned int kSOPrimsWrittenScale = 0x10000;
// Clears bits 16 to 26 and keeps bits 0 to 15 and 27 to 31, which leaves an eleven-bit field for
// the count.
constexpr unsigned int kSOPrimsWrittenClear = 0xF800FFFFu;

// The data swizzle of a stream-output entry: the lowest written component into channel x.
SShaderSwizzle DataSwizzle(unsigned int mask)
{
    // Only the lowest set bit of the mask decides the swizzle: 0x5 contains x and keeps the order,
    // 0x6 starts at y and gives .yzww. An empty mask also keeps the order.
    if ((mask & 0x1) != 0 || (mask & 0xF) == 0)
    {
        return SwizzleOf(0xE4); // .xyzw
    }
    if ((mask & 0x2) != 0)
    {
        return SwizzleOf(0xF9); // .yzww
    }
    if ((mask & 0x4) != 0)
    {
        return SwizzleOf(0xEE); // .zwzw
    }
    // Reached only when w is the sole bit set among the low four, since the x, y and z cases have
    // returned already.
    return SwizzleOf(0xE7); // .wyzw
}

// The read and the write of the statistics both consult this when they choose per-thread
// addressing, so the two messages address the same block. The extra counter increments depend on
// it too.
bool StatisticsWorkaround(const void* globalData)
{
    return GhalWaBit(globalData, kStatisticsWaByte, kStatisticsWaMask);
}

// A geometry ALU instruction of one register operand each, created in the sequence.
CGen4GSALUInstruction* GsAlu(CSequence& s, GEN4_GSIL_OPCODE opcode, unsigned int destination,
                             unsigned int mask, unsigned int source, uint8_t swizzle,
                             unsigned int immediate)
{
    CGen4GSALUInstruction* in = s.Gs(opcode, kChannelExecutionSize, 1);
    if (in != nullptr)
    {
        in->SetRegDestination(0, 0, destination);
        in->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
        in->SetRegSource(0, 0, source);
        in->SetRegSourceSwizzle(0, SwizzleOf(swizzle));
        // The immediate is dropped when the opcode has no immediate source, so a plain move can go
        // through this helper with a dummy 0.
        if (in->GetNumImmSources() != 0)
        {
            in->SetImmSourceValue(0, immediate);
        }
    }
    return in;
}

// The 64-bit counter in channels c (low word) and c + 1 (high word) of register x advanced by
// one, the carry passing through flag `flag`.
void Increment64(CSequence& s, unsigned int x, unsigned int c, unsigned int flag)
{
    // Example: a low word of 0xFFFFFFFF and a high word of 5 become 0 and 6, because the first add
    // wraps and sets the flag. Both words lie in one register, so c has to be 0 or 2. The previous
    // content of the flag register is lost.
    CGen4GSALUInstruction* low =
        GsAlu(s, GEN4_GSIL_ADD_IMM_OVERFLOW, x, 1u << c, x, kSwizzleXYZW, 1);
    if (low != nullptr)
    {
        low->SetFlagDestination(0, flag);
    }
    s.Append(low);
    CGen4GSALUInstruction* high =
        GsAlu(s, GEN4_GSIL_PREDICATED_ADD_IMM, x, 1u << (c + 1), x, kSwizzleXYZW, 1);
    if (high != nullptr)
    {
        high->SetFlagSource(0, flag);
        // The carry is produced in flag channel c but the high word is added in channel c + 1.
        // Without the replication the second add would test a flag channel that the first add did
        // not write.
        high->SetFlagSourceSwizzle(0, Replicate(c));
    }
    s.Append(high);
}

// A channel-parallel add of an immediate: destination `mask` <- source.swizzle + immediate,
// predicated by F(0) when asked.
void AddImmediate(CSequence& s, unsigned int destination, unsigned int mask, unsigned int source,
                  uint8_t swizzle, unsigned int immediate, bool predicated)
{
    CGen4CPALUInstruction* add = s.Alu(GEN4_CPIL_OPCODE_UADD_I, 1, predicated);
    if (add != nullptr)
    {
        if (predicated)
        {
            // With the unchanged order each channel of the add is governed by its own flag
            // channel.
            add->SetFlagSourceSwizzle(0, SwizzleOf(kSwizzleXYZW));
        }
        add->SetRegDestination(0, 0, destination);
        add->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
        add->SetRegSource(0, 0, source);
        add->SetRegSourceSwizzle(0, SwizzleOf(swizzle));
        add->SetImmSourceValue(0, immediate);
    }
    s.Append(add);
}

// F(0) <- source.swizzle compared with the immediate.
void CompareImmediate(CSequence& s, unsigned int source, uint8_t swizzle, unsigned int immediate,
                      SHADER_COMPARISON comparison, unsigned int flagMask = 0xF)
{
    CGen4CPComparisonInstruction* compare =
        s.Compare(GEN4_CPIL_OPCODE_UCMP_I, comparison, kChannelExecutionSize);
    if (compare != nullptr)
    {
        // A replicating swizzle gives the same answer in every flag channel that is written. A
        // narrower flagMask limits the result to chosen channels, and the instruction that
        // consumes the flag then has to read one of those.
        compare->SetFlagDestinationWriteMask(0, SShaderWriteMask(flagMask));
        compare->SetRegSource(0, 0, source);
        compare->SetRegSourceSwizzle(0, SwizzleOf(swizzle));
        compare->SetImmSourceValue(0, immediate);
    }
    s.Append(compare);
}

// A data-port message of the geometry ALU: source the header pair (and, for a write, the data
// pair), destination the pair given (none when `destination` is kNoRegister).
CGen4GSALUInstruction* DataPort(CSequence& s, GEN4_GSIL_OPCODE opcode, unsigned int executionSize,
                                unsigned int size, unsigned int header, unsigned int data,
                                unsigned int destination0, unsigned int destination1)
{
    CGen4GSALUInstruction* in = s.Gs(opcode, executionSize, size);
    if (in == nullptr)
    {
        return nullptr;
    }
    in->SetRegSource(0, 0, header);
    in->SetRegSource(0, 1, header + 1);
    // Reads have a single register source, the header, so the value their callers pass for data is
    // ignored.
    if (in->GetNumRegSources() > 1)
    {
        in->SetRegSource(1, 0, data);
        in->SetRegSource(1, 1, data + 1);
    }
    // A message created without a register destination ignores both destination arguments, so
    // callers can pass the same pair whether or not they want a response.
    if (in->GetNumRegDestinations() != 0)
    {
        in->SetRegDestination(0, 0, destination0);
        in->SetRegDestination(0, 1, destination1);
    }
    return in;
}
} // namespace

// ----- the vertex write and the vertex store -----

unsigned int CGen4GeometryShaderDecomposer::GetWrittenEntryCount() const
{
    // Stays 0 without a stream-output object. The test for a countable entry matches the one in
    // StreamOutputVertexWrite, which sizes its source list from this number and rejects a nonzero
    // count that differs.
    unsigned int count = 0;
    for (unsigned int e = 0; m_pStreamOutput != nullptr && e < m_pStreamOutput->GetNumEntries();
         ++e)
    {
        const SStreamOutputDeclaration* declaration =
            m_pStreamOutput->GetStreamOutputDeclaration(e);
        if (declaration != nullptr && declaration->m_register != kNoRegister)
        {
            ++count;
        }
    }
    return count;
}

unsigned int CGen4GeometryShaderDecomposer::StreamOutputDataPosition(unsigned int reg,
                                                                     bool compacted) const
{
    if (!compacted)
    {
        // Without compaction a vertex is indexed by output register number, the same index under
        // which StoreVertexData files it.
        return reg;
    }
    // The buffered vertex holds the declared outputs compacted, after three header registers
    // when it is rasterized.
    const CShaderDecl* outputs =
        m_pGeometryShader != nullptr ? m_pGeometryShader->GetOutputRegisterDeclarations() : nullptr;
    // The rank counts declared registers up to and including reg, so it starts at 1 for the first
    // one. With outputs 0, 2 and 3 declared, register 2 has rank 2: position 4 with rasterization,
    // behind header positions 0 to 2 and register 0 at 3, or position 1 without it.
    unsigned int rank = 0;
    if (outputs != nullptr && outputs->GetCount() != 0)
    {
        // The scan stops at the highest declared number, so a register beyond it gets the rank of
        // the last declared output.
        const unsigned int last = reg < outputs->GetMaxNumber() ? reg : outputs->GetMaxNumber();
        for (unsigned int r = 0; r <= last; ++r)
        {
            rank += outputs->IsDeclared(r) ? 1 : 0;
        }
    }
    // Rank 0 without rasterization wraps past every table: the read names register 0.
    return m_RasterizationEnable ? rank + 2 : rank - 1;
}

RETVAL CGen4GeometryShaderDecomposer::StreamOutputBufferWrite(unsigned int vertex,
                                                              unsigned int writtenEntryCount,
                                                              bool flag1, bool flag2, bool flag3,
                                                              CGen4LIRInstructionList* list)
{
    // The form for vertices filed under their register number. StreamOutputPrimitive emits its
    // vertices through this method, and the family-7 class supplies its own version for compacted
    // vertices.
    return StreamOutputVertexWrite(false, vertex, writtenEntryCount, flag1, flag2, flag3, list);
}

RETVAL CGen4GeometryShaderDecomposer::StreamOutputVertexWrite(bool compacted, unsigned int vertex,
                                                              unsigned int writtenEntryCount,
                                                              bool flag1, bool flag2, bool flag3,
                                                              CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (m_pStreamOutput == nullptr || t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // The write has a pair of sources for every entry that names a register: any other count
    // would leave sources unfilled or fill past them.
    if (writtenEntryCount != 0 && writtenEntryCount != GetWrittenEntryCount())
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    CGen4GSSvbWriteInstruction* write = nullptr;
    // Each written entry takes two sources: source 2j is the buffer index and source 2j + 1 the
    // vertex data. Two entries therefore need four sources. A count of 0 creates a write without
    // any entry sources, and the loops below then do nothing.
    s.Set(CGen4GSSvbWriteInstruction::Create(Platform(), GEN4_GSIL_STREAMED_VERTEX_BUFFER_WRITE,
                                             kMessageExecutionSize, 2 * writtenEntryCount, flag1,
                                             flag2, flag3, write));
    if (write == nullptr)
    {
        return s.Result();
    }
    const unsigned int buffered = t->GetNumBufferedOutputRegistersAndHeader();
    // Counts filled source pairs separately from the entry number, because gaps take no pair. For
    // an entry with a register, a gap and another entry with a register, e runs 0, 1, 2 while the
    // pairs are 0 and 1.
    unsigned int j = 0;
    for (unsigned int e = 0; writtenEntryCount != 0 && e < m_pStreamOutput->GetNumEntries(); ++e)
    {
        const SStreamOutputDeclaration* declaration =
            m_pStreamOutput->GetStreamOutputDeclaration(e);
        if (declaration == nullptr || declaration->m_register == kNoRegister)
        {
            continue;
        }
        const unsigned int position = StreamOutputDataPosition(declaration->m_register, compacted);
        // The bounds tests keep the symbol-table lookups inside their tables; an out-of-range
        // slot, vertex or position yields register number 0 instead.
        write->SetRegSource(
            2 * j, 0,
            declaration->m_slot < kSlots ? t->StreamVertexBufferIndex(declaration->m_slot) : 0);
        write->SetRegSource(2 * j + 1, 0,
                            vertex < CGen4GeometryShaderSymbolTable::kBufferedVertexColumns &&
                                    position < buffered
                                ? t->BufferedVertices(vertex, position)
                                : 0);
        // Shifts the lowest written component into x. A mask of 0xC, for instance, reads the data
        // as .zwzw.
        write->SetRegSourceSwizzle(2 * j + 1, DataSwizzle(declaration->m_mask));
        ++j;
    }
    // The write has to precede the adds below, since it reads the index registers at their current
    // value.
    s.Append(write);
    // Every declared buffer moves on by the vertex just written.
    for (unsigned int slot = 0; writtenEntryCount != 0 && slot < kSlots; ++slot)
    {
        // The step is per buffer and not per entry: two entries that go to the same slot are parts
        // of one vertex and advance its index once. Three vertices written from index 10 use 10,
        // 11 and 12 and leave 13.
        if (m_pStreamOutput->IsSlotDeclared(slot))
        {
            AddImmediate(s, t->StreamVertexBufferIndex(slot), kWriteMaskX,
                         t->StreamVertexBufferIndex(slot), kSwizzleXXXX, 1, false);
        }
    }
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::StreamOutputBufferWrite(unsigned int vertex,
                                                                 unsigned int writtenEntryCount,
                                                                 bool flag1, bool flag2, bool flag3,
                                                                 CGen4LIRInstructionList* list)
{
    // Here the buffered vertices contain just the declared outputs, so StreamOutputDataPosition
    // turns register numbers into ranks.
    return StreamOutputVertexWrite(true, vertex, writtenEntryCount, flag1, flag2, flag3, list);
}

RETVAL CGen4GeometryShaderDecomposer::StoreVertexData(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (m_pStreamOutput == nullptr || t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    tSTD::CBitSet<CAllocator> handled;
    const unsigned int entries = m_pStreamOutput->GetNumEntries();
    RETVAL result = 1;
    // Each output register is staged once, however many entries name it.
    for (unsigned int e = 0; e < entries; ++e)
    {
        const SStreamOutputDeclaration* declaration =
            m_pStreamOutput->GetStreamOutputDeclaration(e);
        const unsigned int r = declaration != nullptr ? declaration->m_register : kNoRegister;
        if (r == kNoRegister || handled.IsSet(r))
        {
            continue;
        }
        // Stages output register r in slot r, where the second pass picks it up as S(r, 0). All
        // loads are emitted before any buffered vertex moves.
        result = LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, r, r);
        if (!Succeeded(result))
        {
            return result;
        }
        if (!handled.Set(r))
        {
            return kOutOfMemory;
        }
    }
    // Then the strip's buffered vertices move one place down and the staged outputs become the
    // newest one. A register the buffered-vertex table does not hold would name register 0,
    // the message header: refused.
    handled.Clear();
    // The number of buffered vertices equals the vertices of one primitive: enough for a strip,
    // where each new vertex completes a primitive together with the ones before it.
    const unsigned int n = m_VerticesPerPrimitive;
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    for (unsigned int e = 0; e < entries && s.Ok(); ++e)
    {
        const SStreamOutputDeclaration* declaration =
            m_pStreamOutput->GetStreamOutputDeclaration(e);
        const unsigned int r = declaration != nullptr ? declaration->m_register : kNoRegister;
        if (r == kNoRegister || handled.IsSet(r))
        {
            continue;
        }
        // Zero has to be refused because the newest column is n - 1, which would wrap. The staging
        // loads are already in the list at this point, so a failed call can leave it partly
        // filled.
        if (r >= t->GetNumBufferedOutputRegistersAndHeader() || n == 0 ||
            n > CGen4GeometryShaderSymbolTable::kBufferedVertexColumns)
        {
            return kUnsupported;
        }
        if (n > 1)
        {
            // The moves run from the oldest column up, so each value is read before it is
            // overwritten. With three columns holding A, B, C and a new vertex D, the result is B,
            // C, D; with one column there is nothing to move and D simply replaces the old vertex.
            s.Copy(t->BufferedVertices(0, r), t->BufferedVertices(1, r));
        }
        if (n > 2)
        {
            s.Copy(t->BufferedVertices(1, r), t->BufferedVertices(2, r));
        }
        s.Copy(t->BufferedVertices(n - 1, r), r < t->GetNumCPScratchSources() ? t->S(r, 0) : 0);
        // Marking r as done keeps a second entry for the same register from repeating the shift,
        // which would push the new vertex down and duplicate it.
        if (s.Ok() && !handled.Set(r))
        {
            return kOutOfMemory;
        }
    }
    return s.Result();
}

// ----- the primitive's stream output -----

RETVAL CGen4GeometryShaderDecomposer::StreamOutputPrimitive(bool counters, bool firstFlags,
                                                            bool laterFlags, bool flag3,
                                                            CGen4LIRInstructionList* list)
{
    // The emitted code has two nested conditions: the strip holds enough vertices, then every
    // declared buffer has room. A primitive that would overflow any buffer is written to none of
    // them, so the buffers advance together.
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (m_pStreamOutput == nullptr || t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int entries = GetWrittenEntryCount();
    const unsigned int v = m_VerticesPerPrimitive;
    const unsigned int statistics = t->StreamOutputStatistics();
    // The run-time triangle order stages the strip's parity in S(0, 0), which without a
    // staging slot would be register 0, the message header.
    if (v == 3 && m_HasFlowControl && t->GetNumCPScratchSources() == 0)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);

    // The primitive is complete once the strip holds a primitive's vertices.
    if (m_HasFlowControl)
    {
        // With flow control the strip length is known only at run time and is read from
        // Control().z. The block opened here is closed at the very end of the method.
        CompareImmediate(s, t->Control(), kSwizzleZZZZ, v, SHADER_COMPARISON_GE);
        s.If();
    }
    else if (m_StripVertexCount < v)
    {
        // Without flow control the length is known during generation. For triangles the first two
        // vertices of a strip return here and leave the list untouched.
        return 1;
    }
    // Counts the primitive before the room check, so it is included even if it does not fit.
    // IncrementPrimitiveCount advances the same counter.
    if (counters && StatisticsWorkaround(GlobalData()) && m_pGeometryShader != nullptr)
    {
        Increment64(s, statistics + 1, 0, t->F(0));
    }

    // D(0, 0) counts the buffers the primitive would overflow.
    CGen4CPALUInstruction* clear = s.Alu(GEN4_CPIL_OPCODE_MOV_I);
    // The predicated adds below only ever increase this count, so it has to start from zero for
    // each primitive.
    if (clear != nullptr)
    {
        clear->SetRegDestination(0, 0, t->D(0, 0));
        clear->SetImmSourceValue(0, 0u);
    }
    s.Append(clear);
    for (unsigned int slot = 0; slot < kSlots; ++slot)
    {
        if (!m_pStreamOutput->IsSlotDeclared(slot))
        {
            continue;
        }
        // Computes the index just past the primitive's last vertex. All channels are written but
        // the comparison reads x, the channel that holds the running index.
        AddImmediate(s, t->D(1, 0), 0xF, t->StreamVertexBufferIndex(slot), kSwizzleXYZW, v, false);
        CGen4CPComparisonInstruction* over =
            s.Compare(GEN4_CPIL_OPCODE_UCMP, SHADER_COMPARISON_GT, kChannelExecutionSize);
        // Greater-than lets a primitive fill a buffer exactly: index 4 plus 3 vertices gives 7,
        // which fits a maximum of 7 and overflows a maximum of 6. The x and slot replications make
        // all flag channels agree, so the add below raises every channel of D(0, 0) alike.
        if (over != nullptr)
        {
            over->SetRegSource(0, 0, t->D(1, 0));
            over->SetRegSourceSwizzle(0, SwizzleOf(kSwizzleXXXX));
            over->SetRegSource(1, 0, t->MaxSVBI());
            over->SetRegSourceSwizzle(1, Replicate(slot));
        }
        s.Append(over);
        AddImmediate(s, t->D(0, 0), 0xF, t->D(0, 0), kSwizzleXYZW, 1, true);
    }
    if (counters)
    {
        // The low word of the needed-room counter; its carry is added after the writes.
        CGen4GSALUInstruction* needed =
            GsAlu(s, GEN4_GSIL_ADD_IMM_OVERFLOW, statistics, 0x4, statistics, kSwizzleXYZW, 1);
        if (needed != nullptr)
        {
            // The carry waits in F(1) because the comparisons and counters that follow overwrite
            // F(0), and it is consumed only after the vertex writes. Nothing emitted in between
            // may use F(1).
            needed->SetFlagDestination(0, t->F(1));
        }
        s.Append(needed);
    }

    // Every buffer has room: count the primitive and write its vertices.
    CompareImmediate(s, t->D(0, 0), kSwizzleXYZW, 0, SHADER_COMPARISON_EQ);
    // Opens the block that holds the written-primitive count and the vertex writes; a primitive
    // that does not fit skips both.
    s.If();
    if (counters)
    {
        // Reusing F(0) for the carry is possible because the branch above has already consumed the
        // comparison result.
        Increment64(s, statistics, 0, t->F(0));
    }
    else
    {
        // Without the statistics counters, the written primitives are tallied in this register,
        // which SetNumSOPrimsWritten later merges into the primitive word.
        AddImmediate(s, t->NumSOPrimsWritten(), kWriteMaskX, t->NumSOPrimsWritten(), kSwizzleXYZW,
                     1, false);
    }
    // Tracks the order in which writes are generated: the first one built takes firstFlags, the
    // others take laterFlags.
    bool first = true;
    auto writeVertex = [&](unsigned int vertex)
    {
        const bool flags = first ? firstFlags : laterFlags;
        first = false;
        // Each vertex write is appended to the same list through a sequence of its own, so it
        // lands between the instructions s has emitted before and after it. Its result is passed
        // to s, and after a failure no further write is built.
        if (s.Ok())
        {
            s.Set(StreamOutputBufferWrite(vertex, entries, flags, flags, flag3, list));
        }
    };
    if (v == 3 && m_HasFlowControl)
    {
        // Every second triangle of a strip is written 0, 2, 1 to keep its winding.
        CGen4GSALUInstruction* parity =
            GsAlu(s, GEN4_GSIL_AND_IMM, t->S(0, 0), kWriteMaskX, t->Control(), kSwizzleZZZZ, 1);
        s.Append(parity);
        // The staged value is the low bit of the strip's vertex count. Count 3 gives 1 and takes
        // the ELSE order 0, 1, 2; count 4 gives 0 and takes 0, 2, 1. Only flag channel w receives
        // the answer.
        CompareImmediate(s, t->S(0, 0), kSwizzleXXXX, 0, SHADER_COMPARISON_EQ, kWriteMaskW);
        CGen4CommonFlowControlInstruction* even = nullptr;
        if (s.Ok())
        {
            // Built directly so that its flag source can be given the .w swizzle, the one channel
            // the comparison above has written.
            s.Set(CGen4CommonFlowControlInstruction::Create(Platform(), GEN4_COMMONIL_OPCODE_IF_F,
                                                            GetExecutionSize(), 1, even));
        }
        if (even != nullptr)
        {
            even->SetFlagSource(0, t->F(0));
            even->SetFlagSourceSwizzle(0, SwizzleOf(kSwizzleWWWW));
        }
        s.Append(even);
        writeVertex(0);
        writeVertex(2);
        writeVertex(1);
        s.Flow(GEN4_COMMONIL_OPCODE_ELSE);
        writeVertex(0);
        writeVertex(1);
        writeVertex(2);
        s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    }
    else if (v == 3 && m_StripVertexCount % 2 == 0)
    {
        // The same choice made during generation: vertex count 4, the second triangle of the
        // strip, is even and swaps the last two vertices.
        writeVertex(0);
        writeVertex(2);
        writeVertex(1);
    }
    else
    {
        // Points, lines and the odd-count triangles go out in buffered order.
        for (unsigned int vertex = 0; vertex < v; ++vertex)
        {
            writeVertex(vertex);
        }
    }
    // Closes the room check. What follows applies to a primitive that did not fit as well.
    s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    if (counters)
    {
        // The carry of the needed-room counter's low word.
        CGen4GSALUInstruction* carry = GsAlu(s, GEN4_GSIL_PREDICATED_ADD_IMM, statistics,
                                             kWriteMaskW, statistics, kSwizzleXYZW, 1);
        if (carry != nullptr)
        {
            // The low word sits in channel z, so its carry is in F(1).z, while the high word is
            // added in w; hence the replicated z.
            carry->SetFlagSource(0, t->F(1));
            carry->SetFlagSourceSwizzle(0, SwizzleOf(kSwizzleZZZZ));
        }
        s.Append(carry);
    }
    if (m_HasFlowControl)
    {
        s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    }
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::StreamOutput(CGen4LIRInstructionList* list)
{
    // This family keeps its counts in the statistics registers and passes false for all three
    // flags of the vertex write.
    return StreamOutputPrimitive(true, false, false, false, list);
}

RETVAL CGen4_5GeometryShaderDecomposer::StreamOutput(CGen4LIRInstructionList* list)
{
    // Differs from the base only in the third flag, which follows whether the indices arrive in
    // the payload.
    return StreamOutputPrimitive(true, false, false, m_SVBIPayloadEnable, list);
}

RETVAL CGen5_75GeometryShaderDecomposer::StreamOutput(CGen4LIRInstructionList* list)
{
    // No statistics counters are advanced here; the written-primitive tally is used instead. A
    // pass-through shader sets the flags of its first write and clears the third flag, while any
    // other shader does the opposite.
    const bool passThrough = GeometryShader() != nullptr && GeometryShader()->IsPassThrough();
    return StreamOutputPrimitive(false, passThrough, false, !passThrough, list);
}

RETVAL CGen5_75GeometryShaderDecomposer::SetNumSOPrimsWritten(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // Both halves of the product are staged: without two staging slots they would name
    // register 0, the message header.
    if (t->GetNumCPScratchSources() < 2)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int shifted = t->S(0, 0);
    // Created with operand size 2; the multiply's operands are single registers whatever the
    // size.
    CGen4CPALUInstruction* scale = s.Alu(GEN4_CPIL_OPCODE_INTMUL_I, 2);
    if (scale != nullptr)
    {
        scale->SetRegDestination(0, 0, t->S(1, 0));
        // The second destination is the half of the product used below; the other half goes to
        // S(1, 0) and is not read again here. Multiplying by 0x10000 shifts the count up by 16
        // bits, so 3 becomes 0x30000.
        scale->SetRegDestination(1, 0, shifted);
        scale->SetRegSource(0, 0, t->NumSOPrimsWritten());
        scale->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
        scale->SetRegDestinationWriteMask(1, SShaderWriteMask(kWriteMaskX));
        scale->SetImmSourceValue(0, kSOPrimsWrittenScale);
    }
    s.Append(scale);
    if (!m_HasFlowControl)
    {
        // Header dword 2: the primitive information with the count in bits 16 and up.
        const unsigned int header = t->URBMessageHeader();
        // The header is split so that one channel of its first register can be changed, then
        // joined again into the pair. The OR places the exact count only where the static
        // primitive information has zero bits.
        s.Split(header, header + 1);
        s.Append(
            GsAlu(s, GEN4_GSIL_OR_IMM, header, 0x4, shifted, kSwizzleXXXX, GetPrimitiveInfo()));
        s.Join(header, header + 1, header, header + 1);
        return s.Result();
    }
    // The run-time primitive information in Control().x: bits 16 to 26 take the count.
    s.Append(GsAlu(s, GEN4_GSIL_AND_IMM, t->Control(), kWriteMaskX, t->Control(), kSwizzleXYZW,
                   kSOPrimsWrittenClear));
    // The field was cleared just above, so a count merged earlier cannot mix its bits with the new
    // one.
    CGen4CPALUInstruction* merge = s.Alu(GEN4_CPIL_OPCODE_OR);
    if (merge != nullptr)
    {
        merge->SetRegDestination(0, 0, t->Control());
        merge->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
        merge->SetRegSource(0, 0, t->Control());
        merge->SetRegSourceSwizzle(0, SwizzleOf(kSwizzleXXXX));
        merge->SetRegSource(1, 0, shifted);
        merge->SetRegSourceSwizzle(1, SwizzleOf(kSwizzleXXXX));
    }
    s.Append(merge);
    return s.Result();
}

// ----- the streamed-vertex-buffer indices -----

RETVAL CGen4GeometryShaderDecomposer::ReadSVBIMessages(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (m_pStreamOutput == nullptr || t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    // Numbers the declared buffers without gaps. With slots 0 and 2 declared the messages carry 0
    // and 1, while the registers stay addressed by slot. WriteSVBIMessages numbers them the same
    // way, so each index returns to where it was read from.
    unsigned int k = 0;
    for (unsigned int slot = 0; slot < kSlots && s.Ok(); ++slot)
    {
        if (!m_pStreamOutput->IsSlotDeclared(slot))
        {
            continue;
        }
        const unsigned int index = t->StreamVertexBufferIndex(slot);
        CGen4GSALUInstruction* read =
            DataPort(s, GEN4_GSIL_READ_STREAM_BUFFER_INDEX, kMessageExecutionSize, 2,
                     t->PayloadR0(), 0, index, index + 1);
        if (read != nullptr)
        {
            read->SetStreamVertexBufferIndex(k);
        }
        s.Append(read);
        // The message fills a register pair; the later adds and comparisons work on the single
        // index register, so the pair is split here.
        s.Split(index, index + 1);
        ++k;
    }
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::ReadSVBI(CGen4LIRInstructionList* list)
{
    return ReadSVBIMessages(list);
}

RETVAL CGen4_5GeometryShaderDecomposer::ReadSVBI(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    const CStreamOutput* so = GetStreamOutput();
    // The messages are needed only when the payload supplies neither a thread number nor the index
    // values themselves.
    if (!GetGetupFromGeometryShader() && !m_SVBIPayloadEnable)
    {
        return ReadSVBIMessages(list);
    }
    if (so == nullptr || t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // The payload carries the k-th declared buffer's value in channel k.
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    unsigned int k = 0;
    for (unsigned int slot = 0; slot < kSlots && s.Ok(); ++slot)
    {
        if (!so->IsSlotDeclared(slot))
        {
            continue;
        }
        const unsigned int index = t->StreamVertexBufferIndex(slot);
        if (GetGetupFromGeometryShader())
        {
            // The thread's first index: its number times the vertices every thread writes.
            CGen4CPALUInstruction* first = s.Alu(GEN4_CPIL_OPCODE_UINTMUL_I);
            if (first != nullptr)
            {
                // The upper half of the product goes to the second register of the pair and is not
                // used as an index; the half in the second destination is the starting index.
                first->SetRegDestination(0, 0, index + 1);
                first->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
                first->SetRegDestination(1, 0, index);
                first->SetRegSource(0, 0, t->PayloadR1());
                first->SetRegSourceSwizzle(0, Replicate(k));
                // With 3 vertices per primitive and 2 primitives, each thread covers 6 vertices,
                // so thread number 4 starts at index 24. This relies on each thread writing that
                // same fixed number.
                first->SetImmSourceValue(0, GetVerticesPerPrimitive() * GetNumPrimitives());
            }
            s.Append(first);
        }
        else
        {
            CGen4CPALUInstruction* move = s.Alu(GEN4_CPIL_OPCODE_MOV);
            if (move != nullptr)
            {
                // Only x is needed, as the room check and the index adds read that channel.
                move->SetRegDestination(0, 0, index);
                move->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
                move->SetRegSource(0, 0, t->PayloadR1());
                move->SetRegSourceSwizzle(0, Replicate(k));
            }
            s.Append(move);
        }
        ++k;
    }
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::ReadSVBI(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    // The payload's second register pair: the indices, then the maximum indices.
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int payload = t->PayloadR1();
    s.Split(payload, payload + 1);
    const CStreamOutput* so = GetStreamOutput();
    // The index registers are loaded only in post-increment mode, whereas the maxima below are
    // copied in either mode. The payload channel is chosen by slot number here, not by the running
    // count of declared buffers.
    for (unsigned int slot = 0; m_SVBIPostIncrementMode && so != nullptr && slot < kSlots; ++slot)
    {
        if (so->IsSlotDeclared(slot))
        {
            s.Append(GsAlu(s, GEN4_GSIL_MOV, t->StreamVertexBufferIndex(slot), 0xF, payload,
                           Replicate(slot).m_value, 0));
        }
    }
    // StreamOutputPrimitive compares against this copy, selecting the slot's channel, so it has to
    // be in place before the first room check.
    CGen4CPALUInstruction* maximum = s.Alu(GEN4_CPIL_OPCODE_MOV);
    if (maximum != nullptr)
    {
        maximum->SetRegDestination(0, 0, t->MaxSVBI());
        maximum->SetRegSource(0, 0, payload + 1);
    }
    s.Append(maximum);
    // Restores the payload pair, which was split only to read its halves separately.
    s.Join(payload, payload + 1, payload, payload + 1);
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::WriteSVBIMessages(bool withResponse, bool joinHeader,
                                                        bool perThread,
                                                        CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (m_pStreamOutput == nullptr || t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int header = t->PayloadR0();
    unsigned int k = 0;
    for (unsigned int slot = 0; slot < kSlots && s.Ok(); ++slot)
    {
        if (!m_pStreamOutput->IsSlotDeclared(slot))
        {
            continue;
        }
        const unsigned int index = t->StreamVertexBufferIndex(slot);
        // The message takes the index pair as a unit, so the registers are joined for the write
        // and split again afterwards, ready for further single-register use.
        s.Join(index, index + 1, index, index + 1);
        if (joinHeader)
        {
            s.Join(header, header + 1, header, header + 1);
        }
        CGen4GSALUInstruction* write =
            DataPort(s, GEN4_GSIL_WRITE_STREAM_BUFFER_INDEX, 1, withResponse ? 2 : 0, header, index,
                     t->D(0, 0), t->D(0, 1));
        if (write != nullptr)
        {
            // Selects whether the location is addressed by thread number. When a response is
            // requested it lands in D(0, 0) and D(0, 1), overwriting the overflow count that
            // StreamOutputPrimitive keeps in the former.
            write->SetDataPortIndexedByThreadid(perThread);
            write->SetStreamVertexBufferIndex(k);
            write->SetDataPortDwordCount(1);
        }
        s.Append(write);
        if (joinHeader)
        {
            s.Split(header, header + 1);
        }
        s.Split(index, index + 1);
        ++k;
    }
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::WriteSVBI(bool withResponse, CGen4LIRInstructionList* list)
{
    // The header pair is left as it is, and per-thread addressing is used only when the setup
    // comes from a geometry shader.
    return WriteSVBIMessages(withResponse, false, m_GetupFromGeometryShader, list);
}

RETVAL CGen5_75GeometryShaderDecomposer::WriteSVBI(bool withResponse, CGen4LIRInstructionList* list)
{
    const CStreamOutput* so = GetStreamOutput();
    if (so == nullptr)
    {
        return kUnsupported;
    }
    // Post-increment mode without a declared buffer is refused. Outside that mode the same
    // situation just emits no messages.
    if (m_SVBIPostIncrementMode && so->GetNumDeclaredSlots() == 0)
    {
        return kUnsupported;
    }
    return WriteSVBIMessages(withResponse, true, true, list);
}

unsigned int CGen5_75GeometryShaderDecomposer::GetSVBIPostIncrementStepValue() const
{
    // The step is the total number of vertices the shader writes, for example 3 vertices times 2
    // primitives gives 6. It uses the static primitive count, so it does not reflect a run-time
    // number of primitives.
    return m_SVBIPostIncrementMode ? GetVerticesPerPrimitive() * m_StaticPrimitiveCount
                                   : kNoPostIncrement;
}

// ----- the stream-output statistics -----

RETVAL CGen4GeometryShaderDecomposer::ReadStatistics(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int statistics = t->StreamOutputStatistics();
    CGen4GSALUInstruction* read =
        DataPort(s, GEN4_GSIL_READ_STREAM_OUTPUT_STATISTICS, kMessageExecutionSize, 2,
                 t->PayloadR0(), 0, statistics, statistics + 1);
    if (read != nullptr)
    {
        // WriteStatistics tests the same two conditions; a change to one of them alone would read
        // one block and write another.
        read->SetDataPortIndexedByThreadid(m_GetupFromGeometryShader ||
                                           StatisticsWorkaround(GlobalData()));
        // Eight dwords are the four 64-bit counters, which fill both registers of the pair.
        read->SetDataPortDwordCount(8);
    }
    s.Append(read);
    // Increment64 works on single registers, so the pair has to be split before any counter is
    // advanced.
    s.Split(statistics, statistics + 1);
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::ReadStatistics(CGen4LIRInstructionList*)
{
    // There is nothing to read, because this class generates its stream output without the
    // statistics counters.
    return 1;
}

RETVAL CGen4GeometryShaderDecomposer::IncrementPrimitiveCount(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    // Having no geometry shader counts as success with nothing to emit, and this is tested before
    // the other arguments, so even a null list is accepted in that case.
    if (m_pGeometryShader == nullptr)
    {
        return 1;
    }
    if (t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int v = m_VerticesPerPrimitive;
    if (m_HasFlowControl)
    {
        // Same completeness test as in StreamOutputPrimitive: the count advances once for each
        // vertex that finishes a primitive, not for every vertex emitted.
        CompareImmediate(s, t->Control(), kSwizzleZZZZ, v, SHADER_COMPARISON_GE);
        s.If();
        Increment64(s, t->StreamOutputStatistics() + 1, 0, t->F(0));
        s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    }
    else if (m_StripVertexCount >= v)
    {
        Increment64(s, t->StreamOutputStatistics() + 1, 0, t->F(0));
    }
    return s.Result();
}

RETVAL CGen4GeometryShaderDecomposer::WriteStatistics(bool withResponse,
                                                      CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (t == nullptr || list == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int statistics = t->StreamOutputStatistics();
    const bool workaround = StatisticsWorkaround(GlobalData());
    if (workaround && m_pGeometryShader != nullptr)
    {
        // Advances the counter in channels z and w once per call of this method rather than once
        // per primitive. It has to come before the join, while the registers can still be
        // addressed singly.
        Increment64(s, statistics + 1, 2, t->F(0));
    }
    s.Join(statistics, statistics + 1, statistics, statistics + 1);
    // With a response requested, the returned pair overwrites D(0, 0) and D(0, 1); otherwise the
    // message is created with size 0.
    CGen4GSALUInstruction* write =
        DataPort(s, GEN4_GSIL_WRITE_STREAM_OUTPUT_STATISTICS, kMessageExecutionSize,
                 withResponse ? 2 : 0, t->PayloadR0(), statistics, t->D(0, 0), t->D(0, 1));
    if (write != nullptr)
    {
        write->SetDataPortIndexedByThreadid(workaround || m_GetupFromGeometryShader);
        write->SetDataPortDwordCount(8);
    }
    s.Append(write);
    // Leaves the counters split, the state in which ReadStatistics handed them over, so they can
    // be advanced again.
    s.Split(statistics, statistics + 1);
    return s.Result();
}
} // namespace GHAL3D
