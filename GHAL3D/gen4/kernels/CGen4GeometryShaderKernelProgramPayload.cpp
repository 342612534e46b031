// CGen4GeometryShaderKernelProgramPayload.cpp: the geometry symbol table of a compile: its
// sizes, the payload of the geometry thread in half-GRF units (R0, the SVBI values, the
// constants with the SVBI maxima, the vertices of the input primitive), the URB and constant
// windows, the instruction-pointer stack, the output buffering of family 7 and the decomposer's
// virtual registers.
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderKernelProgram.h"

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"

namespace GHAL3D
{
namespace
{
// Lays out the registers of a geometry kernel. The symbol table is first created with its sizes;
// LoadShaderSymbolTable then walks the thread payload in delivery order, each allocation advancing
// the table's payload count, and hands out virtual registers after that. On the way it sets the
// URB and constant window members of the program from the counts reached so far, so its steps
// cannot be reordered freely. Family 7 changes single steps through overridden hooks, and its own
// LoadShaderSymbolTable runs the common walk before adding the output buffer and the counters.
constexpr RETVAL kSuccess = 1;
constexpr RETVAL kUnsupported = 2;

// Byte and bit of the workaround flag that LoadShaderSymbolTable tests. When it is set, adjacent
// vertices still take up payload units, but RecordedVertex leaves them out of the table.
constexpr unsigned int kAdjacentVerticesWaByte = 38;
constexpr unsigned char kAdjacentVerticesWaMask = 0x20;

// Scratch sources of the channel-parallel table: families 3 to 6, and family 7.
constexpr unsigned int kScratchSources = 34;
constexpr unsigned int kGen5_75ScratchSources = 36;
// Constant slots the symbol table records.
constexpr unsigned int kRecordedConstants = 32;
// Bytes of one flow-control stack entry.
constexpr unsigned int kIPStackEntryBytes = 4;

// `units` consecutive payload units; the first.
unsigned int Payload(CGen4GeometryShaderSymbolTable& t, unsigned int units)
{
    // The first unit is taken outside the loop, so a request for 0 would still take one. A caller
    // whose size can be 0 tests it first, as the instruction-pointer stack does.
    const unsigned int first = t.AllocatePayloadGRFRegister();
    for (unsigned int i = 1; i < units; ++i)
    {
        t.AllocatePayloadGRFRegister();
    }
    return first;
}

// `units` consecutive virtual registers; the first.
unsigned int Virtual(CGen4GeometryShaderSymbolTable& t, unsigned int units)
{
    const unsigned int first = t.AllocateVirtualRegister();
    for (unsigned int i = 1; i < units; ++i)
    {
        t.AllocateVirtualRegister();
    }
    return first;
}

// The recorded vertex of delivered vertex v, or -1 when the kernel skips it: with the adjacent
// vertices delivered, a line keeps vertices 1 and 2 of four, a triangle 0, 2 and 4 of six.
int RecordedVertex(unsigned int v, unsigned int delivered, uint32_t primitive)
{
    if (primitive == 1 && delivered == 4)
    {
        // Of vertices 0 to 3, vertex 1 becomes recorded vertex 0, vertex 2 becomes 1, and the two
        // ends give -1.
        return v == 1 || v == 2 ? static_cast<int>(v) - 1 : -1;
    }
    if (primitive == 2 && delivered == 6)
    {
        // Vertices 0, 2 and 4 become 0, 1 and 2; the odd ones give -1.
        return v % 2 == 0 ? static_cast<int>(v / 2) : -1;
    }
    // All other cases keep their number. That includes the 0xFFFFFFFF passed as the primitive when
    // the workaround flag is clear, which matches neither test above.
    return static_cast<int>(v);
}
} // namespace

RETVAL
CGen4GeometryShaderKernelProgram::CreateGeometryShaderSymbolTable(
    CGen4GeometryShaderSymbolTable*& out)
{
    const CGeometryShader* shader = GeometryShader();
    // Inputs are stored at vertex * declared count + register, so 5 declared inputs on 3 vertices
    // need 15 entries. The two zeros ask for no buffered vertices and no buffered headers.
    return CGen4GeometryShaderSymbolTable::Create(
        2, DeclaredCount(shader->GetTemporaryRegisterDeclarations()),
        DeclaredCount(shader->GetInputRegisterDeclarations()) * m_InputVertexCount,
        DeclaredCount(shader->GetOutputRegisterDeclarations()),
        DeclaredCount(shader->GetIndexedTemporaryArrayDeclarations()), 0, 0, kScratchSources, out);
}

RETVAL CGen5_75GeometryShaderKernelProgram::CreateGeometryShaderSymbolTable(
    CGen4GeometryShaderSymbolTable*& out)
{
    const CGeometryShader* shader = GeometryShader();
    const unsigned int m = MaxOutputVertices();
    // Each buffered vertex needs OutputRegisters() entries and 3 more for its header: 4 vertices
    // of 5 registers ask for 20 and 12. When they do not fit, both sizes are 0 and
    // LoadShaderSymbolTable turns to scratch.
    const bool fits = BufferedOutputFits();
    return CGen4GeometryShaderSymbolTable::Create(
        2, DeclaredCount(shader->GetTemporaryRegisterDeclarations()),
        DeclaredCount(shader->GetInputRegisterDeclarations()) * m_InputVertexCount,
        DeclaredCount(shader->GetOutputRegisterDeclarations()),
        DeclaredCount(shader->GetIndexedTemporaryArrayDeclarations()),
        fits ? m * OutputRegisters() : 0, fits ? 3 * m : 0, kGen5_75ScratchSources, out);
}

void CGen4GeometryShaderKernelProgram::AllocateMaxSVBIRegisters(CGen4GeometryShaderSymbolTable& t)
{
    // Row 0 of the constant data holds the SVBI maxima; it is read only with a stream output.
    if (m_pStreamOutput != nullptr)
    {
        ++m_ConstantURBEntryReadLength;
        t.SetMaxSVBI(Payload(t, 2));
    }
    else
    {
        ++m_ConstantURBEntryReadOffset;
    }
}

void CGen5_75GeometryShaderKernelProgram::AllocateMaxSVBIRegisters(CGen4GeometryShaderSymbolTable&)
{
    // Row 0 is stepped over even with a stream output, because the SVBI maximum gets a virtual
    // register in LoadShaderSymbolTable instead of payload units.
    ++m_ConstantURBEntryReadOffset;
}

void CGen4GeometryShaderKernelProgram::Add4DNDCSpacePosition(CGen4GeometryShaderSymbolTable&,
                                                             unsigned int&)
{
}

void CGen5_75GeometryShaderKernelProgram::Add4DNDCSpacePosition(CGen4GeometryShaderSymbolTable& t,
                                                                unsigned int& count)
{
    // The position is not recorded, but it lies behind the vertex header in the payload. Its two
    // units must be taken and counted, or the inputs after it would be looked for two units too
    // early.
    Payload(t, 2);
    count += 2;
}

void CGen4GeometryShaderKernelProgram::UpdateURBAllocationSize() {}

void CGen5_75GeometryShaderKernelProgram::UpdateURBAllocationSize()
{
    // Runs before the size is halved, so outside the getup mode these two units add exactly one to
    // the final size.
    m_URBAllocationSize += 2;
}

void CGen4GeometryShaderKernelProgram::URBHeader4DCoordinatesVirtRegAllocation(
    CGen4GeometryShaderSymbolTable&)
{
}

void CGen5_75GeometryShaderKernelProgram::URBHeader4DCoordinatesVirtRegAllocation(
    CGen4GeometryShaderSymbolTable& t)
{
    t.SetVertexURBHeader4DCoordinates(Virtual(t, 1));
}

void CGen4GeometryShaderKernelProgram::AllocatePayloadRegistersForControlFlowGSShaders(
    CGen4GeometryShaderSymbolTable&)
{
}

void CGen4_5GeometryShaderKernelProgram::AllocatePayloadRegistersForControlFlowGSShaders(
    CGen4GeometryShaderSymbolTable&)
{
}

// Decides whether run-time emits may use payload registers for the output buffer. It is asked
// twice in a compile, once to place the units and once to choose between registers and scratch,
// and both answers must agree.
bool CGen5_75GeometryShaderKernelProgram::IsControlFlowGRFsUsageEnabled() const
{
    const CGeometryShader* shader = GeometryShader();
    if (shader == nullptr || shader->GetStreamOutput() != nullptr ||
        shader->ViewportArrayIndexVariesWithinTriStrip() || shader->DeclaresRTAIndex())
    {
        return false;
    }
    const uint32_t primitive = shader->GetInputPrimitive();
    return primitive != 3 && primitive != 4;
}

void CGen5_75GeometryShaderKernelProgram::AllocatePayloadRegistersForControlFlowGSShaders(
    CGen4GeometryShaderSymbolTable& t)
{
    // The same tests decide in LoadShaderSymbolTable whether the buffer gets its offset registers
    // or goes to scratch. A change here needs the matching change there, or offsets could be set
    // up for units that were never placed.
    if (!BufferedOutputFits() || t.IsBufferedOutputGRFsLimitExceeded() ||
        !IsControlFlowGRFsUsageEnabled())
    {
        return;
    }
    // Consecutive units, so that the decomposer can address a vertex through a register.
    const unsigned int m = MaxOutputVertices();
    // All headers come first, then all vertices: 4 vertices of 5 registers take 12 units followed
    // by 20.
    for (unsigned int i = 0; i < 3 * m; ++i)
    {
        t.SetOutputBufferedVertexHeaders(i, Payload(t, 1));
    }
    for (unsigned int i = 0; i < m * OutputRegisters(); ++i)
    {
        t.SetOutputBufferedVertices(i, Payload(t, 1));
    }
}

void CGen4GeometryShaderKernelProgram::AllocateIndexedTemporaryArrays(
    CGen4GeometryShaderSymbolTable& t)
{
    const CShaderIndexedTemporaryArrayDecl* arrays =
        GeometryShader()->GetIndexedTemporaryArrayDeclarations();
    const unsigned int count = DeclaredCount(arrays);
    // The declarations are touched only inside the loop, so a count of 0 allocates nothing. An
    // undeclared array keeps its index but takes no scratch.
    for (unsigned int i = 0; i < count; ++i)
    {
        if (arrays->IsDeclared(i))
        {
            const unsigned int size = arrays->GetSize(i);
            t.SetIndexedTemporaryArraySize(i, size);
            t.AllocateIndexedTemporaryScratchRegisters(size);
        }
    }
}

RETVAL CGen4GeometryShaderKernelProgram::LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& t)
{
    const CGeometryShader* shader = GeometryShader();
    // A vertex count of 0 has to be refused here, since the read length per vertex is found by
    // dividing by it.
    if (shader == nullptr || m_InputVertexCount == 0)
    {
        return kUnsupported;
    }
    const bool streamOutput = m_pStreamOutput != nullptr;
    const bool family7 = Platform().CoreFamily == 7;

    // 1-4: R0 (and the getup mode's extra units), the SVBI values, the payload start.
    m_URBAllocationSize = 0;
    m_URBEntryReadLength = 0;
    // Two half-GRF units fill one GRF. Each part ahead of the vertices takes an even number of
    // units, which keeps the first vertex on a whole GRF.
    t.SetPayloadR0(Payload(t, 2));
    if (m_GetupMode)
    {
        Payload(t, 4);
    }
    if (m_SVBIPayloadEnable)
    {
        t.SetPayloadR1(Payload(t, 2));
    }
    // Converts units to GRFs, rounding up: R0 and the SVBI values are 4 units, so the start is (4
    // + 1) / 2 = 2. It is taken before the getup registers below raise the count.
    m_URBPayloadStartRegister = (t.GetNumPayloadGRFRegisters() + 1) / 2;
    if (m_GetupMode)
    {
        t.SetGetupFromGeometryShaderPayloadR0(Payload(t, 2));
        t.SetPayloadR1(Payload(t, 2));
    }

    // 5: the constant window, in pairs of constant registers per row.
    m_ConstantURBEntryReadOffset = 0;
    m_ConstantURBEntryReadLength = 0;
    const CShaderDecl* constants = shader->GetConstantRegisterDeclarations();
    const unsigned int constantCount = DeclaredCount(constants);
    unsigned int pair = 0;
    // The window is one contiguous run, so leading undeclared pairs can be skipped only when row 0
    // is not needed. Before family 7 a stream output reads the SVBI maxima from that row, and the
    // offset has to stay 0.
    if (constantCount != 0 && (family7 || !streamOutput))
    {
        while (2 * pair < constantCount && !constants->IsDeclared(2 * pair) &&
               !constants->IsDeclared(2 * pair + 1))
        {
            ++pair;
            ++m_ConstantURBEntryReadOffset;
        }
    }
    // Belongs between the skip and the loop, because the maxima, when read, come ahead of the
    // constants. With a count of 6, constants 0 to 3 undeclared and no stream output, the skip
    // gives offset 2, this call makes it 3, and the loop then reads one row.
    AllocateMaxSVBIRegisters(t);
    // Testing for 0 keeps constantCount - 1 from wrapping. Gaps behind the first declared pair are
    // read too: a count of 5 with constant 0 declared covers pairs 0 to 2, which is 6 units.
    for (; constantCount != 0 && pair <= (constantCount - 1) / 2; ++pair)
    {
        ++m_ConstantURBEntryReadLength;
        for (unsigned int k = 0; k < 2; ++k)
        {
            const unsigned int reg = Payload(t, 1);
            // Constants beyond the limit still take their units, because the window delivers them,
            // but their place is not recorded.
            if (2 * pair + k < kRecordedConstants)
            {
                t.SetConstantRegister(2 * pair + k, reg);
            }
        }
    }
    // With neither constants nor a stream output, the skipped row 0 would leave an offset of 1 on
    // an empty window.
    if (m_ConstantURBEntryReadLength == 0)
    {
        m_ConstantURBEntryReadOffset = 0;
    }

    // 6-7: the vertices of the input primitive, each from a whole GRF.
    m_URBEntryReadOffset = 0;
    const unsigned int inputStart = t.GetNumPayloadGRFRegisters();
    const CShaderInputDecl* inputs = shader->GetInputRegisterDeclarations();
    const unsigned int inputCount = DeclaredCount(inputs);
    const bool indexedInputs =
        (inputs != nullptr && inputs->HasIndexing()) || shader->UsesIndirectVertexIndexing();
    const bool primitiveId =
        shader->DeclaresInputPrimitiveId() ||
        (m_pKey != nullptr && m_pKey->NonOrthogonalState.GetPassThroughPrimitiveIdEnable());
    const bool adjacent = GhalWaBit(GlobalData(), kAdjacentVerticesWaByte, kAdjacentVerticesWaMask);
    const uint32_t primitive =
        adjacent ? static_cast<uint32_t>(shader->GetInputPrimitive()) : 0xFFFFFFFF;
    for (unsigned int v = 0; v < m_InputVertexCount; ++v)
    {
        const int recorded = RecordedVertex(v, m_InputVertexCount, primitive);
        unsigned int count = 0;
        // The payload carries vertex headers only when m_pGeometryShader is null. Here and below,
        // a vertex that is not recorded still takes its units, so that the next one is found in
        // the right place.
        if (m_pGeometryShader == nullptr)
        {
            const unsigned int header = Payload(t, 2);
            if (recorded >= 0)
            {
                t.SetVertexShaderVertexHeader(static_cast<unsigned int>(recorded), header);
            }
            count += 2;
            Add4DNDCSpacePosition(t, count);
        }
        if (primitiveId)
        {
            const unsigned int id = Payload(t, 1);
            if (recorded >= 0)
            {
                t.SetInputPrimitiveId(static_cast<unsigned int>(recorded), id);
            }
            ++count;
        }
        for (unsigned int i = 0; i < inputCount; ++i)
        {
            // Every register index takes a slot, declared or not, so each recorded vertex covers
            // the same inputCount slots and an index computed at run time can reach them.
            if (indexedInputs && recorded >= 0)
            {
                t.AllocateIndexedInputScratchRegister();
            }
            if (inputs->IsDeclared(i))
            {
                const unsigned int reg = Payload(t, 1);
                if (recorded >= 0)
                {
                    t.SetInput(static_cast<unsigned int>(recorded) * inputCount + i, reg);
                }
                ++count;
            }
        }
        // Pads to a whole GRF: a primitive id and 4 inputs make 5 units and get a sixth.
        if (count % 2 != 0)
        {
            Payload(t, 1);
        }
    }

    // 8: the URB windows.
    const unsigned int units = t.GetNumPayloadGRFRegisters();
    // GRFs to read for one vertex, unrecorded vertices included in the average: 3 vertices filling
    // 18 units have 6 each, and (6 + 1) / 2 = 3.
    const unsigned int perVertexRead = ((units - inputStart) / m_InputVertexCount + 1) / 2;
    if (m_GetupFeeding)
    {
        m_URBEntryReadLength = perVertexRead;
        m_URBAllocationSize = units + 2;
    }
    else if (m_GetupMode)
    {
        m_URBEntryReadOffset = 1;
        // The test keeps the unsigned subtraction from wrapping below 5 units.
        m_URBEntryReadLength = units >= 5 ? (units - 5) / 2 : 0;
        m_URBAllocationSize = 2;
        m_ConstantURBEntryReadOffset = 0;
        m_ConstantURBEntryReadLength = 0;
    }
    else
    {
        m_URBEntryReadLength = perVertexRead;
        const bool primitiveIdRequest =
            m_pKey != nullptr && m_pKey->NonOrthogonalState.GetPassThroughPrimitiveIdEnable();
        m_URBAllocationSize = DeclaredCount(shader->GetOutputRegisterDeclarations()) + 2 +
                              (primitiveIdRequest ? 1 : 0);
    }
    UpdateURBAllocationSize();
    // Turns half-GRF units into whole ones, rounded up. Five outputs, the 2 extra units and a
    // primitive id make 8 and give 4; family 7 has added 2 by now and gets 5. The getup size is
    // not scaled.
    if (!m_GetupMode)
    {
        m_URBAllocationSize = (m_URBAllocationSize + 1) / 2;
    }
    if (t.GetNumPayloadGRFRegisters() % 2 != 0)
    {
        Payload(t, 1);
    }

    // 9: the instruction-pointer stack, in pairs of units.
    if (!m_GetupFeeding)
    {
        const unsigned int depth = MainCallDepth();
        const unsigned int perRegister =
            m_KernelCaps.GetWord(G4HDL::KERNELCAPS_REGISTER_SIZE) / kIPStackEntryBytes;
        // Leaves at least one spare entry: with 8 entries per register, depth 3 gives 11 / 8 = 1
        // register and depth 8 gives 16 / 8 = 2. A depth of 0 needs no stack.
        const unsigned int n =
            depth != 0 && perRegister != 0 ? (depth + perRegister) / perRegister : 0;
        t.SetIPStackSize(2 * n);
        if (n != 0)
        {
            t.SetIPStackLocation(Payload(t, 2 * n));
        }
    }

    // 10: family 7 places the buffered vertices of a shader with run-time emit bookkeeping in
    // consecutive payload units.
    if (HasFlowControlOutput())
    {
        AllocatePayloadRegistersForControlFlowGSShaders(t);
    }

    // 11: the decomposer's virtual registers.
    t.SetURBMessageHeader(Virtual(t, 2));
    t.SetControl(Virtual(t, 2));
    t.SetInverseW(Virtual(t, 2));
    t.SetVertexURBHeaderLO(Virtual(t, 1));
    t.SetVertexURBHeaderHI(Virtual(t, 1));
    URBHeader4DCoordinatesVirtRegAllocation(t);
    t.SetPrimitiveId(Virtual(t, 2));
    t.SetStreamOutputStatistics(Virtual(t, 2));
    for (unsigned int i = 0; i < 4; ++i)
    {
        t.SetStreamVertexBufferIndex(i, Virtual(t, 2));
    }
    for (unsigned int k = 0; k < CGen4GeometryShaderSymbolTable::kBufferedVertexColumns; ++k)
    {
        for (unsigned int i = 0; i < t.GetNumBufferedOutputRegistersAndHeader(); ++i)
        {
            t.SetBufferedVertices(k, i, Virtual(t, 1));
        }
    }
    constexpr unsigned int kColumns = CGen4ChannelParallelShaderSymbolTable::kColumns;
    for (unsigned int i = 0; i < t.GetNumCPScratchSources(); ++i)
    {
        for (unsigned int k = 0; k < kColumns; ++k)
        {
            t.SetS(i, k, Virtual(t, 1));
        }
    }
    for (unsigned int i = 0; i < 4; ++i)
    {
        for (unsigned int k = 0; k < kColumns; ++k)
        {
            t.SetD(i, k, Virtual(t, 1));
        }
    }
    t.SetF(0, Virtual(t, 1));
    t.SetF(1, Virtual(t, 1));
    for (unsigned int k = 0; k < kColumns; ++k)
    {
        t.SetT(0, k, Virtual(t, 1));
    }
    t.SetPredicate(0, Virtual(t, 1));
    const CShaderDecl* temporaries = shader->GetTemporaryRegisterDeclarations();
    for (unsigned int i = 0; i < DeclaredCount(temporaries); ++i)
    {
        if (temporaries->IsDeclared(i))
        {
            t.SetTemporary(i, Virtual(t, 1));
        }
    }
    const CShaderOutputDecl* outputs = shader->GetOutputRegisterDeclarations();
    for (unsigned int i = 0; i < DeclaredCount(outputs); ++i)
    {
        // With indexing, undeclared outputs take a scratch slot as well, so slot numbers follow
        // output numbers. Declared outputs still get a virtual register too.
        if (outputs->HasIndexing())
        {
            t.AllocateIndexedOutputScratchRegister();
        }
        if (outputs->IsDeclared(i))
        {
            t.SetOutput(i, Virtual(t, 1));
        }
    }
    return kSuccess;
}

RETVAL CGen4_0GeometryShaderKernelProgram::LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& t)
{
    // The common walk leaves the indexed arrays to the overrides; family 7 takes scratch for its
    // buffered vertices before it allocates them.
    const RETVAL result = CGen4GeometryShaderKernelProgram::LoadShaderSymbolTable(t);
    if (Succeeded(result))
    {
        AllocateIndexedTemporaryArrays(t);
    }
    return result;
}

RETVAL CGen4_5GeometryShaderKernelProgram::LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& t)
{
    const RETVAL result = CGen4GeometryShaderKernelProgram::LoadShaderSymbolTable(t);
    if (Succeeded(result))
    {
        AllocateIndexedTemporaryArrays(t);
    }
    return result;
}

RETVAL CGen5_75GeometryShaderKernelProgram::LoadShaderSymbolTable(CGen4GeometryShaderSymbolTable& t)
{
    const RETVAL result = CGen4GeometryShaderKernelProgram::LoadShaderSymbolTable(t);
    if (!Succeeded(result))
    {
        return result;
    }
    t.SetNumSOPrimsWritten(Virtual(t, 1));
    t.SetNumGeometryShaderPrimitives(Virtual(t, 1));
    t.SetMaxSVBI(Virtual(t, 1));

    // Output buffering: registers while the vertices and their headers fit, else scratch. A
    // shader whose emit bookkeeping runs at run time addresses the buffer through a register,
    // so it gets the consecutive payload units (placed above) or scratch, never separate
    // virtual registers.
    const unsigned int m = MaxOutputVertices();
    const unsigned int o = OutputRegisters();
    bool exceeded = t.IsBufferedOutputGRFsLimitExceeded() || !BufferedOutputFits();
    if (!exceeded)
    {
        if (!HasFlowControlOutput())
        {
            for (unsigned int i = 0; i < m * o; ++i)
            {
                t.SetOutputBufferedVertices(i, Virtual(t, 1));
            }
            for (unsigned int i = 0; i < 3 * m; ++i)
            {
                t.SetOutputBufferedVertexHeaders(i, Virtual(t, 1));
            }
        }
        else if (IsControlFlowGRFsUsageEnabled())
        {
            // The buffer itself already lies in the payload units placed during the common walk,
            // so only the two offsets are allocated here.
            t.SetOutputBufferedVertexHeadersOffset(Virtual(t, 1));
            t.SetOutputBufferedVerticesOffset(Virtual(t, 1));
        }
        else
        {
            // Run-time emits that may not use payload registers take the same scratch path as
            // output that is too large.
            exceeded = true;
        }
    }
    if (exceeded)
    {
        t.SetBufferedOutputGRFsLimitExceeded(true);
        // Each vertex takes its output registers and 3 for the header: 4 vertices of 5 registers
        // need (5 + 3) * 4 = 32. Computing in 64 bits keeps a 32-bit overflow from cutting the
        // loop short.
        for (uint64_t i = 0; i < (uint64_t(o) + 3) * m; ++i)
        {
            t.AllocateBufferedVerticesScratchRegister();
        }
    }
    AllocateIndexedTemporaryArrays(t);
    if (HasFlowControlOutput())
    {
        t.SetOutputCounter(Virtual(t, 1));
        for (unsigned int i = 0; i < 8; ++i)
        {
            t.SetBitSet(i, Virtual(t, 1));
        }
        t.SetBitPos(Virtual(t, 1));
    }
    return kSuccess;
}
} // namespace GHAL3D
