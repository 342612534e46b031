// CGen5_75GeometryShaderDecomposerBuffering.cpp: the family-7 geometry kernel's vertex buffer.
// Each emitted vertex (its three URB header registers with rasterization, then its declared
// output registers in increasing order) is stored as one dense record; the epilog reads the
// records back one by one and keeps a window of the last vertices of the current primitive.
//
// Four storage modes, by where the buffer lives and how it is addressed:
//   static registers   header and vertex slots, at compile-time slot numbers (two cursors)
//   indirect registers the same slots as consecutive blocks, at byte offsets computed at
//                      run time from the run-time emitted-vertex count or the epilog's counter
//   static scratch     the buffered-vertex scratch region, at immediate offsets
//   run-time scratch   the same region, at the byte offset in D(0,0)
// Run-time addressing is used whenever the has-flow-control flag is set.
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSDataContainerInstruction.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

#include <cstdint>

namespace GHAL3D
{
namespace
{
using geometry::CSequence;
using geometry::Replicate;
using geometry::Succeeded;

// Emits the code that stores each vertex a geometry kernel produces and reads it back one record
// at a time. StoreOutputVertices and ReadRecord branch on the same two facts, scratch buffering
// and flow control, and must agree on the record layout, since the buffer does not describe
// itself. Without flow control, positions are fixed while the code is emitted, by member cursors
// or the emitted-vertex count; with it, emitted arithmetic computes byte offsets. A read leaves
// the record in S(0, 0) upward, and ReadBufferedVertex then shifts it into the primitive window
// when buffering is required.
constexpr RETVAL kUnsupported = 2;
constexpr unsigned int kHeaderRegisters = 3;
// Immediate scratch offsets and slot numbers count registers, while offsets computed at run time
// count bytes, so register 48 is byte 768. Code that feeds the second kind multiplies by this; the
// first kind must not.
constexpr unsigned int kRegisterBytes = 16;
constexpr unsigned int kScratchReadExecutionSize = 8;

// The three header registers of the vertex being emitted, in record order.
void HeaderRegisters(const CGen4GeometryShaderSymbolTable& t, unsigned int (&h)[3])
{
    // The order matters because the place in this array becomes the place in the record, and
    // ReadRecord gets the registers back by that place alone.
    h[0] = t.VertexURBHeaderLO();
    h[1] = t.VertexURBHeaderHI();
    h[2] = t.VertexURBHeader4DCoordinates();
}

// destination = source.yyyy (or .xxxx) times an immediate (MUL_I), or the full product's low
// half into the second destination (INTMUL_I).
void Multiply(CSequence& s, const CGen4GeometryShaderSymbolTable& t, bool full,
              unsigned int destination, unsigned int source, unsigned int channel,
              uint32_t factor)
{
    // The full form also overwrites D(1, 0) with the other half of the product, so callers can
    // keep nothing there and cannot use it as the destination.
    CGen4CPALUInstruction* product =
        s.Alu(full ? GEN4_CPIL_OPCODE_INTMUL_I : GEN4_CPIL_OPCODE_MUL_I);
    if (product != nullptr)
    {
        if (full)
        {
            product->SetRegDestination(0, 0, t.D(1, 0));
            product->SetRegDestination(1, 0, destination);
        }
        else
        {
            product->SetRegDestination(0, 0, destination);
        }
        product->SetRegSource(0, 0, source);
        // Channel 1 is y, where Control holds the emitted-vertex count for the store; channel 0 is
        // x, where the epilog's counter is for the read.
        product->SetRegSourceSwizzle(0, Replicate(channel));
        product->SetImmSourceValue(0, factor);
    }
    s.Append(product);
}

// destination = source + an immediate (signed ADD_I or unsigned UADD_I).
void AddImmediate(CSequence& s, GEN4_CPIL_OPCODE opcode, unsigned int destination,
                  unsigned int source, uint32_t value)
{
    CGen4CPALUInstruction* add = s.Alu(opcode);
    if (add != nullptr)
    {
        add->SetRegDestination(0, 0, destination);
        add->SetRegSource(0, 0, source);
        add->SetImmSourceValue(0, value);
    }
    s.Append(add);
}
} // namespace

// ----- shader facts -----

unsigned int CGen5_75GeometryShaderDecomposer::DeclaredOutputs() const
{
    const CShaderDecl* outputs =
        GeometryShader() != nullptr ? GeometryShader()->GetOutputRegisterDeclarations() : nullptr;
    return outputs != nullptr ? outputs->GetCount() : 0;
}

// Counts the registers of one record, which is the distance between records in scratch: 5 declared
// outputs give 8 with rasterization and 5 without. Gaps in the output numbers take no space. The
// register modes keep headers and outputs in separate arrays instead, with strides of 3 and the
// output count.
unsigned int CGen5_75GeometryShaderDecomposer::RecordStride() const
{
    return DeclaredOutputs() + (GetRasterizationEnable() ? kHeaderRegisters : 0);
}

// Decides whether ReadBufferedVertex moves a record into the window. When all three conditions are
// false the record stays in the S registers and the window is left untouched.
bool CGen5_75GeometryShaderDecomposer::IsBufferingVerticesRequired() const
{
    return HasFlowControl() || UsesScratchBuffering() || GetStreamOutput() != nullptr;
}

namespace
{
// The declared output registers in increasing order.
template <class F> RETVAL ForEachOutput(const CGeometryShader* shader, F&& f)
{
    // Calls f with the register number r and the dense position j. With outputs 0, 2 and 5
    // declared the calls are (0, 0), (2, 1) and (5, 2), so j fits the packed record while r names
    // the register to load.
    const CShaderDecl* outputs =
        shader != nullptr ? shader->GetOutputRegisterDeclarations() : nullptr;
    if (outputs == nullptr || outputs->GetCount() == 0)
    {
        return 1;
    }
    unsigned int j = 0;
    for (unsigned int r = 0; r <= outputs->GetMaxNumber(); ++r)
    {
        if (!outputs->IsDeclared(r))
        {
            continue;
        }
        const RETVAL result = f(r, j++);
        if (!Succeeded(result))
        {
            return result;
        }
    }
    return 1;
}
} // namespace

// ----- the per-register steps -----

RETVAL CGen5_75GeometryShaderDecomposer::StoreOutputVertexNCFGRFs(CGen4LIRInstructionList* list,
                                                                  unsigned int data)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr || m_HeaderCursor >= t->GetNumOutputBufferedVertexHeaders())
    {
        return kUnsupported;
    }
    const RETVAL result = AppendCopy(t->OutputBufferedVertexHeaders(m_HeaderCursor), data, list);
    if (Succeeded(result))
    {
        // The cursor is a member and is not reset here, so the headers of successive vertices
        // follow one another: header 1 of the third vertex lands in slot 7, where ReadRecord looks
        // for it (3 * 2 + 1). It moves only after a successful copy, so a failure leaves no gap.
        ++m_HeaderCursor;
    }
    return result;
}

RETVAL CGen5_75GeometryShaderDecomposer::StoreOutputVertexCFGRFs(CGen4LIRInstructionList* list,
                                                                 unsigned int data,
                                                                 unsigned int blockSize,
                                                                 unsigned int blockRegisterCount,
                                                                 unsigned int element)
{
    return OutputData(list, true, true, data, blockSize, blockRegisterCount, element);
}

RETVAL CGen5_75GeometryShaderDecomposer::ReadBufferedVertexCFGRFs(CGen4LIRInstructionList* list,
                                                                  unsigned int blockSize,
                                                                  unsigned int blockRegisterCount,
                                                                  unsigned int& index,
                                                                  unsigned int element)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (t == nullptr || index >= t->GetNumCPScratchSources())
    {
        return kUnsupported;
    }
    const RETVAL result =
        OutputData(list, false, true, t->S(index, 0), blockSize, blockRegisterCount, element);
    if (Succeeded(result))
    {
        ++index;
    }
    return result;
}

// Emits one indirect move between a data register and the slot array. Which slot is touched is
// known only when the kernel runs, so the instruction names each register of the block as an
// operand and takes the byte offset from a register. The caller must already have emitted the code
// that computes that offset.
RETVAL CGen5_75GeometryShaderDecomposer::OutputData(CGen4LIRInstructionList* list, bool store,
                                                    bool headers, unsigned int data,
                                                    unsigned int blockSize,
                                                    unsigned int blockRegisterCount,
                                                    unsigned int element)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    const unsigned int slots =
        headers ? t->GetNumOutputBufferedVertexHeaders() : t->GetNumOutputBufferedVertices();
    // A block past the table would name register 0 among its registers.
    if (blockRegisterCount > blockSize || blockRegisterCount > slots)
    {
        return kUnsupported;
    }
    const unsigned int offset =
        headers ? t->OutputBufferedVertexHeadersOffset() : t->OutputBufferedVerticesOffset();
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    CGen4GSDataContainerInstruction* move = nullptr;
    s.Set(CGen4GSDataContainerInstruction::Create(
        Platform(), store ? GEN4_GSIL_STOREOUTPUTDATA : GEN4_GSIL_LOADOUTPUTDATA,
        GetExecutionSize(), blockSize, move));
    if (move == nullptr)
    {
        return s.Result();
    }
    // A store takes data, offset and slots as sources 0, 1 and 2. A load has no data source, so
    // the slots become source 0 and the data register the destination; the offset stays source 1
    // in both.
    const unsigned int block = store ? 2 : 0;
    for (unsigned int k = 0; k < blockRegisterCount; ++k)
    {
        move->SetRegSource(block, k,
                           headers ? t->OutputBufferedVertexHeaders(k)
                                   : t->OutputBufferedVertices(k));
    }
    if (store)
    {
        move->SetRegSource(0, 0, data);
        move->SetRegSource(1, 0, offset);
    }
    else
    {
        move->SetRegSource(1, 0, offset);
        move->SetRegDestination(0, 0, data);
    }
    // The offset register points at the start of this vertex's slots, and element picks the
    // register among them, so one offset serves the whole vertex.
    move->SetImmSourceValue(0, element);
    s.Append(move);
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::StoreOutputVertexNCFScratchSpace(
    CGen4LIRInstructionList* list, unsigned int data, unsigned int& position)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    // GetEmittedVertexCount() has to include the vertex being stored already. A count of 0 is
    // refused because the subtraction below would wrap to a huge offset.
    if (list == nullptr || t == nullptr || GetEmittedVertexCount() == 0)
    {
        return kUnsupported;
    }
    CGen4CommonDataMovementInstruction* write = nullptr;
    RETVAL result = CGen4CommonDataMovementInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG_I, GetExecutionSize(), 1, write);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int j = 0; j < write->GetSourceRegSize(0); ++j)
    {
        write->SetRegSource(0, j, t->PayloadR0() + j);
    }
    write->SetRegSource(1, 0, data);
    // With a scratch base of 32, a stride of 8, three vertices emitted and position 1 this is 32 +
    // 8 * 2 + 1 = 49. ReadRecord reaches the same place from vertex 2.
    write->SetImmSourceValue(0, t->GetBufferedVerticesScratchBase() +
                                    RecordStride() * (GetEmittedVertexCount() - 1) + position);
    result = list->AddInstruction(write);
    if (Succeeded(result))
    {
        ++position;
    }
    return result;
}

RETVAL CGen5_75GeometryShaderDecomposer::StoreOutputVertexCFScratchSpace(
    CGen4LIRInstructionList* list, unsigned int data)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    CGen4CommonDataMovementInstruction* write = nullptr;
    const RETVAL result = CGen4CommonDataMovementInstruction::Create(
        Platform(), GEN4_COMMONIL_OPCODE_WRITEBLOCKSCRATCHREG, GetExecutionSize(), 1, write);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int j = 0; j < write->GetSourceRegSize(0); ++j)
    {
        write->SetRegSource(0, j, t->PayloadR0() + j);
    }
    write->SetRegSource(1, 0, data);
    // The address is whatever byte offset D(0, 0) holds when the kernel gets here. This method
    // does not advance it, so UpdateOffset has to follow before the next register.
    write->SetRegSource(2, 0, t->D(0, 0));
    return list->AddInstruction(write);
}

namespace
{
// The scratch read of one record register into S(k, 0..R-1): the join of the staging block,
// the read (at an immediate offset, or at D(0,0)), the split.
RETVAL ReadScratchRegister(PLATFORM platform, unsigned int executionSize,
                           const CGen4GeometryShaderSymbolTable& t, CGen4LIRInstructionList* list,
                           unsigned int k, bool immediate, unsigned int offset)
{
    // One S value spans this many registers, held in the columns S(k, 0) to S(k, parts - 1), so
    // more parts than columns cannot be named.
    const unsigned int parts = t.GetRegSize();
    if (k >= t.GetNumCPScratchSources() || parts == 0 ||
        parts > CGen4ChannelParallelShaderSymbolTable::kColumns)
    {
        return kUnsupported;
    }
    CGen4CommonJoinInstruction* join = nullptr;
    RETVAL result = CGen4CommonJoinInstruction::Create(platform, GEN4_COMMONIL_OPCODE_JOINREG,
                                                       executionSize, 1, parts, join);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int j = 0; j < parts; ++j)
    {
        // Each part is both source and destination, so the join moves no value to another
        // register; it ties the parts together as one destination operand for the read.
        join->SetRegSource(j, 0, t.S(k, j));
        join->SetRegDestination(0, j, t.S(k, j));
    }
    result = list->AddInstruction(join);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CommonDataMovementInstruction* read = nullptr;
    result = CGen4CommonDataMovementInstruction::Create(
        platform,
        immediate ? GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG_I : GEN4_COMMONIL_OPCODE_READDUALSCRATCHREG,
        executionSize, 2, read);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int j = 0; j < parts && j < read->GetSourceRegSize(0); ++j)
    {
        read->SetRegSource(0, j, t.PayloadR0() + j);
    }
    for (unsigned int j = 0; j < parts && j < read->GetDestinationRegSize(0); ++j)
    {
        read->SetRegDestination(0, j, t.S(k, j));
    }
    // The two opcodes take their address differently: an immediate counted in registers, or D(0,
    // 0) counted in bytes as a second source.
    if (immediate)
    {
        read->SetImmSourceValue(0, offset);
    }
    else
    {
        read->SetRegSource(1, 0, t.D(0, 0));
    }
    result = list->AddInstruction(read);
    if (!Succeeded(result))
    {
        return result;
    }
    CGen4CommonSplitInstruction* split = nullptr;
    result = CGen4CommonSplitInstruction::Create(platform, GEN4_COMMONIL_OPCODE_SPLITREG,
                                                 kScratchReadExecutionSize, parts, 1, split);
    if (!Succeeded(result))
    {
        return result;
    }
    for (unsigned int j = 0; j < parts; ++j)
    {
        split->SetRegSource(0, j, t.S(k, j));
        split->SetRegDestination(j, 0, t.S(k, j));
    }
    return list->AddInstruction(split);
}
} // namespace

// Both counters are values of the emitting code, so stepping them costs no instruction.
// ReadBufferedVertexCFScratchSpace steps only index, because its offset lives in D(0, 0) and is
// advanced by emitted code.
RETVAL CGen5_75GeometryShaderDecomposer::ReadBufferedVertexNCFScratchSpace(
    CGen4LIRInstructionList* list, unsigned int& offset, unsigned int& index)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    const RETVAL result =
        ReadScratchRegister(Platform(), GetExecutionSize(), *t, list, index, true, offset);
    if (Succeeded(result))
    {
        ++offset;
        ++index;
    }
    return result;
}

RETVAL CGen5_75GeometryShaderDecomposer::ReadBufferedVertexCFScratchSpace(
    CGen4LIRInstructionList* list, unsigned int& index)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    const RETVAL result =
        ReadScratchRegister(Platform(), GetExecutionSize(), *t, list, index, false, 0);
    if (Succeeded(result))
    {
        ++index;
    }
    return result;
}

// Emits an addition that the kernel executes, moving D(0, 0) on by one register, for instance from
// byte 768 to 784. The run-time scratch loops need one after each write or read, or the next
// access would hit the same register.
RETVAL CGen5_75GeometryShaderDecomposer::UpdateOffset(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    AddImmediate(s, GEN4_CPIL_OPCODE_ADD_I, t->D(0, 0), t->D(0, 0), kRegisterBytes);
    return s.Result();
}

// ----- the store -----

RETVAL CGen5_75GeometryShaderDecomposer::StoreOutputVertices(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    unsigned int header[3];
    HeaderRegisters(*t, header);
    const bool raster = GetRasterizationEnable();
    const unsigned int o = DeclaredOutputs();
    const unsigned int m = MaxOutputVertexCount();
    const unsigned int control = t->Control();
    // Output r staged in S(r, 0), the register the store reads.
    auto load = [&](unsigned int r) { return LoadRegister(list, SHADER_REGISTER_FILE_OUTPUT, r, r); };

    if (!UsesScratchBuffering() && !HasFlowControl())
    {
        RETVAL result = 1;
        for (unsigned int h = 0; raster && h < kHeaderRegisters && Succeeded(result); ++h)
        {
            result = StoreOutputVertexNCFGRFs(list, header[h]);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        return ForEachOutput(GeometryShader(),
                             [&](unsigned int r, unsigned int) -> RETVAL
                             {
                                 if (m_VertexCursor >= t->GetNumOutputBufferedVertices())
                                 {
                                     return kUnsupported;
                                 }
                                 RETVAL stored = load(r);
                                 if (Succeeded(stored))
                                 {
                                     stored = AppendCopy(
                                         t->OutputBufferedVertices(m_VertexCursor), t->S(r, 0),
                                         list);
                                 }
                                 if (Succeeded(stored))
                                 {
                                     ++m_VertexCursor;
                                 }
                                 return stored;
                             });
    }
    if (!UsesScratchBuffering())
    {
        CSequence s(Platform(), GetExecutionSize(), *t, list);
        if (raster)
        {
            // Control.y serves as the zero-based index of this vertex's record, so it must not
            // count this vertex yet, unlike the emitted-vertex count in the static scratch mode.
            // For index 2 the header offset is 2 * 48 = 96 bytes, and it serves all three stores.
            Multiply(s, *t, false, t->OutputBufferedVertexHeadersOffset(), control, 1,
                     kHeaderRegisters * kRegisterBytes);
            for (unsigned int h = 0; h < kHeaderRegisters && s.Ok(); ++h)
            {
                s.Set(StoreOutputVertexCFGRFs(list, header[h], kHeaderRegisters * m,
                                              kHeaderRegisters * m, h));
            }
        }
        // Outputs have their own array and stride: with 5 outputs, index 2 starts at byte 160. All
        // of them use this one offset, so it is computed once, before the loop.
        Multiply(s, *t, false, t->OutputBufferedVerticesOffset(), control, 1, o * kRegisterBytes);
        if (!s.Ok())
        {
            return s.Result();
        }
        return ForEachOutput(GeometryShader(),
                             [&](unsigned int r, unsigned int j) -> RETVAL
                             {
                                 const RETVAL loaded = load(r);
                                 // The element is j and not r, because the record is packed; r
                                 // only selects the register and its staging row.
                                 return Succeeded(loaded)
                                            ? OutputData(list, true, false, t->S(r, 0), m * o,
                                                         m * o, j)
                                            : loaded;
                             });
    }
    if (!HasFlowControl())
    {
        // One position runs through headers and outputs, passed by reference and advanced by each
        // successful store, so the outputs start at 3 with rasterization and at 0 without.
        unsigned int position = 0;
        RETVAL result = 1;
        for (unsigned int h = 0; raster && h < kHeaderRegisters && Succeeded(result); ++h)
        {
            result = StoreOutputVertexNCFScratchSpace(list, header[h], position);
        }
        if (!Succeeded(result))
        {
            return result;
        }
        return ForEachOutput(GeometryShader(),
                             [&](unsigned int r, unsigned int) -> RETVAL
                             {
                                 const RETVAL loaded = load(r);
                                 return Succeeded(loaded)
                                            ? StoreOutputVertexNCFScratchSpace(list, t->S(r, 0),
                                                                               position)
                                            : loaded;
                             });
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    // The address of the first register is built in D(0, 0): index 2, a stride of 8 and a base of
    // 32 give 256 + 512 = 768, the byte form of register 48. D(0, 0) must keep the running offset
    // until the last store, and the full product also overwrites D(1, 0).
    Multiply(s, *t, true, t->D(0, 0), control, 1, RecordStride() * kRegisterBytes);
    AddImmediate(s, GEN4_CPIL_OPCODE_ADD_I, t->D(0, 0), t->D(0, 0),
                 t->GetBufferedVerticesScratchBase() * kRegisterBytes);
    for (unsigned int h = 0; raster && h < kHeaderRegisters && s.Ok(); ++h)
    {
        s.Set(StoreOutputVertexCFScratchSpace(list, header[h]));
        s.Set(UpdateOffset(list));
    }
    if (!s.Ok())
    {
        return s.Result();
    }
    return ForEachOutput(GeometryShader(),
                         [&](unsigned int r, unsigned int) -> RETVAL
                         {
                             RETVAL stored = load(r);
                             if (Succeeded(stored))
                             {
                                 stored = StoreOutputVertexCFScratchSpace(list, t->S(r, 0));
                             }
                             return Succeeded(stored) ? UpdateOffset(list) : stored;
                         });
}

// ----- the read -----

RETVAL CGen5_75GeometryShaderDecomposer::ReadRecord(unsigned int vertex,
                                                    CGen4LIRInstructionList* list)
{
    // The caller has already tested list and table, so they are used here without a test. The
    // vertex argument selects the record only without flow control; with it the epilog's counter
    // does so at run time, and the argument is ignored. In each mode the record ends up in S(0, 0)
    // upward, headers first.
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    const bool raster = GetRasterizationEnable();
    const unsigned int o = DeclaredOutputs();
    const unsigned int m = MaxOutputVertexCount();
    const unsigned int counter = t->OutputCounter();
    const unsigned int records = RecordStride();
    unsigned int k = 0;

    if (!UsesScratchBuffering() && !HasFlowControl())
    {
        // Every slot and S value is a destination or a read the table must hold.
        if (uint64_t(kHeaderRegisters) * vertex + kHeaderRegisters >
                t->GetNumOutputBufferedVertexHeaders() && raster)
        {
            return kUnsupported;
        }
        // The products are 64-bit so that a large vertex number cannot wrap and pass. Vertex 2
        // with 5 outputs needs 15 slots, 10 to 14 being its own.
        if (uint64_t(vertex) * o + o > t->GetNumOutputBufferedVertices() ||
            records > t->GetNumCPScratchSources())
        {
            return kUnsupported;
        }
        CSequence s(Platform(), GetExecutionSize(), *t, list);
        for (unsigned int h = 0; raster && h < kHeaderRegisters; ++h)
        {
            s.Copy(t->S(k++, 0), t->OutputBufferedVertexHeaders(kHeaderRegisters * vertex + h));
        }
        for (unsigned int j = 0; j < o; ++j)
        {
            s.Copy(t->S(k++, 0), t->OutputBufferedVertices(vertex * o + j));
        }
        return s.Result();
    }
    if (!UsesScratchBuffering())
    {
        CSequence s(Platform(), GetExecutionSize(), *t, list);
        if (raster)
        {
            Multiply(s, *t, false, t->OutputBufferedVertexHeadersOffset(), counter, 0,
                     kHeaderRegisters * kRegisterBytes);
            for (unsigned int h = 0; h < kHeaderRegisters && s.Ok(); ++h)
            {
                s.Set(ReadBufferedVertexCFGRFs(list, kHeaderRegisters * m, kHeaderRegisters * m,
                                               k, h));
            }
        }
        Multiply(s, *t, false, t->OutputBufferedVerticesOffset(), counter, 0, o * kRegisterBytes);
        for (unsigned int j = 0; j < o && s.Ok(); ++j)
        {
            // ReadBufferedVertexCFGRFs makes this test and advances k itself; OutputData does
            // neither, so both are done here for the outputs.
            if (k >= t->GetNumCPScratchSources())
            {
                return kUnsupported;
            }
            s.Set(OutputData(list, false, false, t->S(k, 0), m * o, m * o, j));
            ++k;
        }
        return s.Result();
    }
    if (!HasFlowControl())
    {
        // Headers and outputs are contiguous in scratch, so one loop over the whole stride reads
        // both; offset and k are advanced by the callee.
        unsigned int offset = t->GetBufferedVerticesScratchBase() + vertex * records;
        RETVAL result = 1;
        for (unsigned int i = 0; i < records && Succeeded(result); ++i)
        {
            result = ReadBufferedVertexNCFScratchSpace(list, offset, k);
        }
        return result;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    Multiply(s, *t, false, t->D(0, 0), counter, 0, records * kRegisterBytes);
    AddImmediate(s, GEN4_CPIL_OPCODE_ADD_I, t->D(0, 0), t->D(0, 0),
                 t->GetBufferedVerticesScratchBase() * kRegisterBytes);
    for (unsigned int i = 0; i < records && s.Ok(); ++i)
    {
        s.Set(ReadBufferedVertexCFScratchSpace(list, k));
        s.Set(UpdateOffset(list));
    }
    return s.Result();
}

// Drops the oldest vertex of the window and appends the record in S. With three vertices per
// primitive a window of A, B, C and a new D becomes B, C, D. The order of copies matters: column 0
// must take column 1 before column 1 takes column 2, or B would be lost.
RETVAL CGen5_75GeometryShaderDecomposer::ShiftWindow(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    const unsigned int p = GetVerticesPerPrimitive();
    const unsigned int records = RecordStride();
    // Both the window and the S rows must hold a whole record, and a primitive size of 0 would
    // make the column p - 1 wrap.
    if (p == 0 || p > CGen4GeometryShaderSymbolTable::kBufferedVertexColumns ||
        records > t->GetNumBufferedOutputRegistersAndHeader() ||
        records > t->GetNumCPScratchSources())
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    for (unsigned int u = 0; u < records && s.Ok(); ++u)
    {
        if (p > 1)
        {
            s.Copy(t->BufferedVertices(0, u), t->BufferedVertices(1, u));
        }
        if (p == 3)
        {
            s.Copy(t->BufferedVertices(1, u), t->BufferedVertices(2, u));
        }
        // Comes last because with two or three vertices the column it fills has just been copied
        // down; with one vertex it is the only copy.
        s.Copy(t->BufferedVertices(p - 1, u), t->S(u, 0));
    }
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::ReadBufferedVertex(unsigned int vertex,
                                                            CGen4LIRInstructionList* list)
{
    if (list == nullptr || GeometrySymbolTable() == nullptr)
    {
        return kUnsupported;
    }
    const RETVAL result = ReadRecord(vertex, list);
    // A record that was only partly read must not enter the window, so a failure returns first.
    // When buffering is not required the caller finds the vertex in the S rows alone.
    if (!Succeeded(result) || !IsBufferingVerticesRequired())
    {
        return result;
    }
    return ShiftWindow(list);
}
} // namespace GHAL3D
