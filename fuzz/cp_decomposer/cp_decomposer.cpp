// cp_decomposer: arbitrary bytes as a whole vertex shader (its input and output declarations
// and its main function's instructions) and the kernel key of its compile, decomposed through
// the vertex stage decomposer (prolog, the body through the channel-parallel dispatch, header
// and URB writes) on family 7 and on family 4, or, without a shader, as the kernel that writes
// back the delivered header. The table gives every entry a register of its own. Every run must
// end with a result word, without a crash, a hang, a leak or a read outside its objects.
//
// Layout: byte 0 the form: bit 0 no shader (DecomposeNull), bit 1 the body as opcode records
// (else a token stream), bits 2-4 the position-form work-arounds (byte 17 bits 3 and 4, byte
// 18 bit 2), bit 5 the short URB writes (byte 36 bit 1); byte 1 the key's non-orthogonal
// state, byte 2 the point-size element offset; byte 3 the output count (low 3 bits), then
// three bytes per output (register, usage, mask with bit 4 for indexed); then the input count
// (low 3 bits) and two bytes per input (register, mask with bit 4 for indexed); the rest the
// body. An opcode record is four bytes: the opcode, the destination (file in bits 0-1: temp,
// output, temp, predicate; register in bits 2-5, the mask from the record's last byte), the
// sources (two bits of file each, temp, input, constant, immediate; registers from the last
// byte) and the last byte (mask in bits 0-3, register offsets, comparison and conditional), so
// that every opcode byte reaches the dispatch with the operands its token counts: after the
// whole function, each record's instruction is decomposed once more on its own, so that one
// refused instruction does not hide the ones after it.
//
// With bit 6 of byte 0 the bytes are a geometry shader instead, decomposed through the
// geometry stage decomposer on family 7 and on family 4 (the whole main function), and on
// family 7 also step by step (the buffering prolog, a store per emitted vertex, the epilog)
// under the storage mode, cuts and flags the bytes give. Layout: byte 1 the key's
// non-orthogonal state; byte 2 bits 0-2 the output topology (points, lines, line strip,
// triangles, triangle strip and the two adjacency forms), bit 3 stream output (slots 0 and 2),
// bit 4 scratch buffering, bit 5 run-time bookkeeping, bit 6 pass-through, bit 7 a second
// function; byte 3 the maximum vertex count (low 5 bits); byte 4 the work-arounds (bit 0 byte
// 38 bit 4, bit 1 byte 57 bit 2, bit 2 byte 36 bit 1); byte 5 the emitted-vertex count of the
// step-by-step epilog (low 5 bits); bytes 6-9 its cut set; byte 10 the output count (low 3
// bits) and one byte per output register; the rest opcode records as above (the emit and cut
// opcodes among them).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4GeometryShaderKernelProgramCacheKey.h"
#include "GHAL3D/gen4/state/keys/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "fuzz/FuzzCheck.h"

using namespace GHAL3D;

namespace
{
using gfxfuzz::Check;

constexpr unsigned int kTemporaries = 16;
constexpr unsigned int kInputs = 16;
constexpr unsigned int kOutputs = 16;
constexpr unsigned int kArrays = 2;
constexpr unsigned int kMaxRecords = 256;

// Reads bytes in order; 0 past the end.
struct SReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
};

// The work-around table the decomposers read through the global data; the driver's other
// services are refused (a decomposer never calls them).
class CTable : public GhalInterface
{
public:
    unsigned char bytes[WA_TABLE_SIZE] = {};
    const unsigned char* getWaTable() const override { return bytes; }

    bool allocateHeap(unsigned int, void**, void**) override { return false; }
    bool deallocateHeap(void**) override { return false; }
    bool allocatePipeControlPage(unsigned int, void**, void**, void**) override { return false; }
    bool deallocatePipeControlPage(void**) override { return false; }
    bool allocateHeirDepthBuffer(unsigned int, unsigned int, void**) override { return false; }
    bool deallocateHeirDepthBuffer(void**) override { return false; }
    bool allocateSeparateStencilBuffer(unsigned int, unsigned int, void**) override
    {
        return false;
    }
    bool deallocateSeparateStencilBuffer(void**) override { return false; }
    unsigned int getCommandBuffer(unsigned char**, unsigned char**, unsigned int*,
                                  unsigned int*) override
    {
        return 0;
    }
    void writeEndToken(unsigned char*, unsigned char) override {}
    void setPipeControlInfo(unsigned int, unsigned long long) override {}
    unsigned char* writeIndexBufferToken(unsigned char* p) override { return p; }
    unsigned char* writeVertexBufferToken(unsigned char* p) override { return p; }
    unsigned char* writeDrawingRectangleToken(unsigned char* p) override { return p; }
    unsigned char* writeStoreRegisterToMemoryToken(unsigned char* p) override { return p; }
    unsigned char* writeStoreDataImmediateToken(unsigned char* p) override { return p; }
    unsigned char* writeBindingTablePointersToken(unsigned char* p) override { return p; }
    unsigned char* writeGeneralStateSizeToken(unsigned char* p) override { return p; }
    unsigned char* writeIndirectStateBaseAddressPatchHeader(unsigned char* p, void*, void*) override
    {
        return p;
    }
    unsigned char* writeDepthBufferPatchHeader(unsigned char* p, void*) override { return p; }
    unsigned char* writeBindingTablePatchHeader(unsigned char* p,
                                                tSTD::CArray<SSHSlots, CAllocator>*,
                                                tSTD::CBuffer<CAllocator>*) override
    {
        return p;
    }
    unsigned char* writeHeirDepthBufferPatchHeader(unsigned char* p, void*) override { return p; }
    unsigned char* writeStencilBufferPatchHeader(unsigned char* p, void*) override { return p; }
    unsigned int getIndirectStateBaseAddressPatchHeaderSize(void*, void*) override { return 0; }
    unsigned int getDepthBufferPatchHeaderSize(void*) override { return 0; }
    unsigned int getBindingTablePatchHeaderSize(tSTD::CArray<SSHSlots, CAllocator>*) override
    {
        return 0;
    }
    unsigned int getDrawingRectanglePatchHeaderSize() override { return 0; }
    unsigned int getHeirDepthBufferPatchHeaderSize(void*) override { return 0; }
    unsigned int getStencilBufferPatchHeaderSize(void*) override { return 0; }
};

// Every entry its own register, numbered from 1.
void Fill(CGen4VertexShaderSymbolTable& t)
{
    unsigned int n = 1;
    t.SetPayloadR0(n++);
    t.SetPrimitiveId(n++);
    t.SetVUEHeaderL(n++);
    t.SetVUEHeaderH(n++);
    t.SetVUEHeader4DNDCSpacePosition(n++);
    t.SetPointWidthConstants(n++);
    for (unsigned int i = 0; i < CGen4ShaderSymbolTable::kNumConstantRegisters; ++i)
    {
        t.SetConstantRegister(i, n++);
    }
    for (unsigned int i = 0; i < kTemporaries; ++i)
    {
        t.SetTemporary(i, n++);
    }
    for (unsigned int i = 0; i < kInputs; ++i)
    {
        t.SetInput(i, n++);
        t.AllocateIndexedInputScratchRegister();
    }
    for (unsigned int i = 0; i < kOutputs; ++i)
    {
        t.SetOutput(i, n++);
        t.AllocateIndexedOutputScratchRegister();
    }
    for (unsigned int c = 0; c < CGen4ChannelParallelShaderSymbolTable::kColumns; ++c)
    {
        for (unsigned int i = 0; i < t.GetNumCPScratchSources(); ++i)
        {
            t.SetS(i, c, n++);
        }
        for (unsigned int i = 0; i < 4; ++i)
        {
            t.SetD(i, c, n++);
        }
        t.SetT(0, c, n++);
    }
    t.SetF(0, n++);
    t.SetF(1, n++);
    t.SetPredicate(0, n++);
    for (unsigned int i = 0; i < 32; ++i)
    {
        t.SetI(i, n++);
    }
    for (unsigned int a = 0; a < kArrays; ++a)
    {
        t.AllocateIndexedTemporaryScratchRegisters(4);
        t.SetIndexedTemporaryArraySize(a, 4);
    }
    t.SetIPStackSize(2);
    t.SetIPStackLocation(n);
}

// One instruction of an opcode record, with the operands its opcode token counts.
CShaderInstruction Record(const uint8_t record[4])
{
    CShaderInstruction in;
    in.Init();
    SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
    header.SetOpcode(static_cast<SHADER_OPCODE>(record[0]));
    header.SetComparison(static_cast<SHADER_COMPARISON>(1 + record[3] % 6));
    header.SetConditional(static_cast<SHADER_CONDITIONAL>(1 + (record[3] >> 4) % 2));
    in.SetHeader(header);
    const unsigned int destinations = header.GetDestinationRegisterCount();
    const unsigned int sources = header.GetSourceRegisterCount();
    static const SHADER_REGISTER_FILE kDestinationFiles[] = {
        SHADER_REGISTER_FILE_TEMP, SHADER_REGISTER_FILE_OUTPUT, SHADER_REGISTER_FILE_TEMP,
        SHADER_REGISTER_FILE_PREDICATE};
    static const SHADER_REGISTER_FILE kSourceFiles[] = {
        SHADER_REGISTER_FILE_TEMP, SHADER_REGISTER_FILE_INPUT, SHADER_REGISTER_FILE_CONSTANT,
        SHADER_REGISTER_FILE_IMMEDIATE};
    for (unsigned int d = 0; d < destinations && d < 2; ++d)
    {
        SShaderDestinationRegisterToken token = g_cInitShaderDestinationRegisterToken;
        const SHADER_REGISTER_FILE file = kDestinationFiles[record[1] & 3];
        token.SetFile(file);
        token.SetNumber(file == SHADER_REGISTER_FILE_PREDICATE ? 0 : ((record[1] >> 2) + d) % 8);
        const unsigned int mask = record[3] & 0xF;
        token.SetWriteMask(SShaderWriteMask(mask != 0 ? mask : 0xF));
        in.SetDestinationRegister(d, token);
    }
    for (unsigned int s = 0; s < sources && s < 4; ++s)
    {
        SShaderSourceRegisterToken token = g_cInitShaderSourceRegisterToken;
        const SHADER_REGISTER_FILE file = kSourceFiles[(record[2] >> (2 * s)) & 3];
        token.SetFile(file);
        token.SetNumber(file == SHADER_REGISTER_FILE_IMMEDIATE ? 0 : (record[3] >> s) % 8);
        token.SetSwizzle(SShaderSwizzle((uint32_t(record[2]) * 0x1Bu + s * 0x39u) & 0xFFu));
        in.SetSourceRegister(s, token);
        const uint32_t value = uint32_t(record[3]) * 0x01010101u;
        for (unsigned int c = 0; c < 4; ++c)
        {
            in.SetSourceImmediateValue(s, static_cast<SHADER_CHANNEL>(c), &value);
        }
    }
    return in;
}

// The main function of the shader's instructions (none when they do not read back).
RETVAL AddMain(CShader* shader, unsigned int number = 0)
{
    CShaderFunction* main = nullptr;
    RETVAL result = CShaderFunction::Create(number == 0, number, number, main);
    CShaderInstruction in;
    for (unsigned int i = 0; i < shader->GetInstructionCount() && result == 1; ++i)
    {
        if (shader->GetInstruction(i, in) == 1)
        {
            result = main->GetInstructionList()->AddInstruction(in);
        }
    }
    if (result == 1)
    {
        result = main->GetInstructionList()->FindInstructionPointers();
    }
    if (result == 1)
    {
        result = shader->AddFunction(main);
    }
    CShaderFunction::Delete(main);
    return result;
}

// The declarations of the bytes (from byte 3 on) into the shader; the reader ends after them.
void Declare(CVertexShader* shader, SReader& r)
{
    const unsigned int outputs = r.Next() & 7;
    for (unsigned int i = 0; i < outputs; ++i)
    {
        const unsigned int reg = r.Next() % kOutputs;
        const unsigned int usage = r.Next() & 31;
        const unsigned int mask = r.Next();
        shader->DeclareOutput(reg, static_cast<SHADER_USAGE>(usage), 0,
                              static_cast<SHADER_MASK>(mask & 15));
        if ((mask & 0x10) != 0)
        {
            shader->DeclareIndexedOutput(reg, reg);
        }
    }
    const unsigned int inputs = r.Next() & 7;
    for (unsigned int i = 0; i < inputs; ++i)
    {
        const unsigned int reg = r.Next() % kInputs;
        const unsigned int mask = r.Next();
        shader->DeclareInput(reg, SHADER_USAGE_NONE, static_cast<SHADER_MASK>(mask & 15));
        if ((mask & 0x10) != 0)
        {
            shader->DeclareIndexedInput(reg, reg);
        }
    }
}

// The shader of the bytes, or null when it cannot be made at all.
CVertexShader* Build(const uint8_t* data, size_t size, bool records)
{
    CVertexShader* shader = nullptr;
    if (CVertexShader::Create(SHADER_VERSION_1, shader) != 1)
    {
        return nullptr;
    }
    SReader r{data, size, 3};
    Declare(shader, r);
    const size_t body = r.at;
    bool built = true;
    if (records)
    {
        for (unsigned int n = 0; n < kMaxRecords && r.at + 4 <= size; ++n)
        {
            uint8_t record[4] = {r.Next(), r.Next(), r.Next(), r.Next()};
            CShaderInstruction in = Record(record);
            if (in.Compile() == 1)
            {
                shader->AddInstruction(in);
            }
        }
        CShaderInstruction end;
        end.Init();
        SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
        header.SetOpcode(SHADER_OPCODE_END);
        end.SetHeader(header);
        built = end.Compile() == 1 && shader->AddInstruction(end) == 1;
    }
    else
    {
        built = body < size && shader->AddToken(data + body, unsigned(size - body)) == 1;
    }
    built = built && shader->PreCompile() == 1;
    if (!built)
    {
        // The declarations alone: an empty main function.
        CVertexShader::Delete(shader);
        if (CVertexShader::Create(SHADER_VERSION_1, shader) != 1)
        {
            return nullptr;
        }
        SReader again{data, size, 3};
        Declare(shader, again);
    }
    if (AddMain(shader) != 1 || shader->PostCompile() != 1)
    {
        CVertexShader::Delete(shader);
        return nullptr;
    }
    return shader;
}
// ----- geometry shaders -----

constexpr unsigned int kGeometryOutputs = 16;
constexpr unsigned int kBufferedVertices = 128;
constexpr unsigned int kBufferedHeaders = 96;
constexpr unsigned int kStagingSlots = 36;

// Every entry of the geometry table its own register pair, numbered from 2.
void FillGeometry(CGen4GeometryShaderSymbolTable& t, bool scratch)
{
    unsigned int n = 2;
    auto next = [&n]() { const unsigned int r = n; n += 2; return r; };
    t.SetPayloadR0(next());
    t.SetPayloadR1(next());
    t.SetGetupFromGeometryShaderPayloadR0(next());
    t.SetPrimitiveId(next());
    for (unsigned int i = 0; i < 6; ++i)
    {
        t.SetInputPrimitiveId(i, next());
        t.SetVertexShaderVertexHeader(i, next());
        next();
    }
    t.SetVertexURBHeaderLO(next());
    t.SetVertexURBHeaderHI(next());
    t.SetVertexURBHeader4DCoordinates(next());
    t.SetInverseW(next());
    t.SetURBMessageHeader(next());
    t.SetControl(next());
    t.SetVertexURBHeaderClipDistLO(next());
    t.SetVertexURBHeaderClipDistHI(next());
    t.SetVertexDataControl(next());
    for (unsigned int i = 0; i < 4; ++i)
    {
        t.SetStreamVertexBufferIndex(i, next());
    }
    t.SetMaxSVBI(next());
    t.SetStreamOutputStatistics(next());
    t.SetNumGeometryShaderPrimitives(next());
    t.SetNumSOPrimsWritten(next());
    for (unsigned int i = 0; i < 8; ++i)
    {
        t.SetBitSet(i, next());
    }
    t.SetBitPos(next());
    t.SetOutputCounter(next());
    t.SetOutputBufferedVertexHeadersOffset(next());
    t.SetOutputBufferedVerticesOffset(next());
    t.SetF(0, next());
    t.SetF(1, next());
    t.SetPredicate(0, next());
    for (unsigned int i = 0; i < CGen4ShaderSymbolTable::kNumConstantRegisters; ++i)
    {
        t.SetConstantRegister(i, next());
    }
    for (unsigned int i = 0; i < t.GetNumTemporaries(); ++i)
    {
        t.SetTemporary(i, next());
    }
    for (unsigned int i = 0; i < t.GetNumInputs(); ++i)
    {
        t.SetInput(i, next());
    }
    for (unsigned int i = 0; i < t.GetNumOutputs(); ++i)
    {
        t.SetOutput(i, next());
        t.AllocateIndexedOutputScratchRegister();
    }
    for (unsigned int c = 0; c < CGen4ChannelParallelShaderSymbolTable::kColumns; ++c)
    {
        for (unsigned int i = 0; i < t.GetNumCPScratchSources(); ++i)
        {
            t.SetS(i, c, n++);
        }
        for (unsigned int i = 0; i < 4; ++i)
        {
            t.SetD(i, c, n++);
        }
        t.SetT(0, c, n++);
    }
    for (unsigned int i = 0; i < 32; ++i)
    {
        t.SetI(i, n++);
    }
    // The register buffer in consecutive registers, as the kernel program lays it out.
    for (unsigned int i = 0; i < t.GetNumOutputBufferedVertexHeaders(); ++i)
    {
        t.SetOutputBufferedVertexHeaders(i, n++);
    }
    for (unsigned int i = 0; i < t.GetNumOutputBufferedVertices(); ++i)
    {
        t.SetOutputBufferedVertices(i, n++);
    }
    for (unsigned int c = 0; c < CGen4GeometryShaderSymbolTable::kBufferedVertexColumns; ++c)
    {
        for (unsigned int j = 0; j < t.GetNumBufferedOutputRegistersAndHeader(); ++j)
        {
            t.SetBufferedVertices(c, j, n++);
        }
    }
    t.SetBufferedOutputGRFsLimitExceeded(scratch);
    if (scratch)
    {
        for (unsigned int i = 0; i < kBufferedVertices; ++i)
        {
            t.AllocateBufferedVerticesScratchRegister();
        }
    }
}

// The family-7 decomposer with the compile-time state the emit and cut keep set from the
// bytes, so that its buffering and epilog run whatever the body decomposed to.
class CFamily7Steps : public CGen5_75GeometryShaderDecomposer
{
public:
    using CGen5_75GeometryShaderDecomposer::CGen5_75GeometryShaderDecomposer;
    static CFamily7Steps* Create(const void* global, const CGeometryShader* shader,
                                 const CStreamOutput* so,
                                 const SGen4GeometryShaderKernelProgramCacheKey* key,
                                 const CGen4GeometryShaderSymbolTable* table,
                                 CGen4GeometryShaderDecomposer*& out)
    {
        CFamily7Steps* steps = new CFamily7Steps(global, PLATFORM{10, 7, 7}, 4, shader, so, key,
                                                 table, false, false);
        const RETVAL result = CompleteGeometryCreate(steps, 4, out);
        Check(result == 1 || result == 2 || result == 8);
        return out != nullptr ? steps : nullptr;
    }
    void SetEmitted(unsigned int count) { m_EmittedVertexCount = count; }
    void SetCut(unsigned int vertex) { m_StaticCutSet.Set(vertex); }
    void SetFlowControl(bool on) { m_HasFlowControl = on; }

protected:
    ~CFamily7Steps() override = default;
};

// The geometry shader of the bytes (from byte 10 on), or null when it cannot be made.
CGeometryShader* BuildGeometry(const uint8_t* data, size_t size, unsigned int topology,
                               unsigned int maxVertices, bool function, bool passThrough)
{
    CGeometryShader* shader = nullptr;
    if (CGeometryShader::Create(SHADER_VERSION_1, shader) != 1)
    {
        return nullptr;
    }
    shader->DeclareOutputTopology(static_cast<PRIMITIVE_TOPOLOGY_TYPE>(topology));
    shader->DeclareMaxOutputVertexCount(maxVertices);
    shader->SetIsPassThrough(passThrough);
    SReader r{data, size, 10};
    const unsigned int outputs = r.Next() & 7;
    for (unsigned int i = 0; i < outputs; ++i)
    {
        shader->DeclareOutput(r.Next() % kGeometryOutputs, SHADER_USAGE_NONE, 0,
                              static_cast<SHADER_MASK>(0xF));
    }
    for (unsigned int n = 0; n < kMaxRecords && r.at + 4 <= size; ++n)
    {
        uint8_t record[4] = {r.Next(), r.Next(), r.Next(), r.Next()};
        CShaderInstruction in = Record(record);
        if (in.Compile() == 1)
        {
            shader->AddInstruction(in);
        }
    }
    CShaderInstruction end;
    end.Init();
    SShaderOpcodeToken header = g_cInitShaderOpcodeToken;
    header.SetOpcode(SHADER_OPCODE_END);
    end.SetHeader(header);
    const bool built = end.Compile() == 1 && shader->AddInstruction(end) == 1 &&
                       shader->PreCompile() == 1 && AddMain(shader) == 1;
    if (!built)
    {
        CGeometryShader::Delete(shader);
        return nullptr;
    }
    if (function)
    {
        // A second function of the shader's own instructions.
        AddMain(shader, 1);
    }
    return shader;
}

void FuzzGeometry(const uint8_t* data, size_t size)
{
    SReader r{data, size, 1};
    SGen4GeometryShaderKernelProgramCacheKey key{};
    key.NonOrthogonalState.Value = r.Next();
    const uint8_t shape = r.Next();
    static const unsigned int kTopologies[] = {0, 2, 4, 10, 12, 19, 20, 21};
    const unsigned int topology = kTopologies[shape & 7];
    const bool streamOutput = (shape & 0x08) != 0;
    const bool scratch = (shape & 0x10) != 0;
    const bool flow = (shape & 0x20) != 0;
    const unsigned int maxVertices = r.Next() & 31;
    const uint8_t was = r.Next();
    const unsigned int emitted = r.Next() & 31;
    uint32_t cuts = 0;
    for (unsigned int i = 0; i < 4; ++i)
    {
        cuts |= uint32_t(r.Next()) << (8 * i);
    }
    CTable wa;
    wa.bytes[38] = (was & 1) != 0 ? 0x10 : 0;
    wa.bytes[57] = (was & 2) != 0 ? 0x04 : 0;
    wa.bytes[36] = (was & 4) != 0 ? 0x02 : 0;
    const void* global = static_cast<const GhalInterface*>(&wa);

    CGeometryShader* shader = BuildGeometry(data, size, topology, maxVertices,
                                            (shape & 0x80) != 0, (shape & 0x40) != 0);
    if (shader == nullptr)
    {
        return;
    }
    CStreamOutput* so = nullptr;
    if (streamOutput)
    {
        Check(CStreamOutput::Create(2, 16, so) == 1);
        Check(so->SetStreamOutputDeclaration(0, 0, 0, 0xF) == 1);
        Check(so->SetStreamOutputDeclaration(1, 2, 1, 0x3) == 1);
    }
    CGen4GeometryShaderSymbolTable* table = nullptr;
    Check(CGen4GeometryShaderSymbolTable::Create(2, kTemporaries, kInputs, kGeometryOutputs, 0,
                                                 kBufferedVertices, kBufferedHeaders,
                                                 kStagingSlots, table) == 1);
    FillGeometry(*table, scratch);

    // The whole main function on both families.
    for (unsigned int family : {7u, 4u})
    {
        CGen4GeometryShaderDecomposer* d = nullptr;
        const RETVAL created = CGen4GeometryShaderDecomposer::Create(
            global, PLATFORM{10, family, family}, 4, shader, so, &key, table, false, false, d);
        Check(created == 1 || created == 2 || created == 8);
        if (d == nullptr)
        {
            continue;
        }
        CGen4LIRInstructionList* list = nullptr;
        Check(CGen4LIRInstructionList::Create(list) == 1);
        const RETVAL result = d->DecomposeFunction(shader->GetMainFunction(), list);
        Check(result == 1 || result == 2 || result == 8);
        CGen4LIRInstructionList::Delete(list);
        CGen4GeometryShaderDecomposer::Delete(d);
    }

    // Family 7 step by step: the buffering prolog, one store per emitted vertex, the epilog.
    CGen4GeometryShaderDecomposer* d = nullptr;
    CFamily7Steps* steps = CFamily7Steps::Create(global, shader, so, &key, table, d);
    if (steps != nullptr)
    {
        steps->SetFlowControl(flow || steps->HasFlowControl());
        for (unsigned int v = 0; v < 32; ++v)
        {
            if (((cuts >> v) & 1) != 0)
            {
                steps->SetCut(v);
            }
        }
        CGen4LIRInstructionList* list = nullptr;
        Check(CGen4LIRInstructionList::Create(list) == 1);
        RETVAL result = steps->InitializeBufferingRegisters(list);
        Check(result == 1 || result == 2 || result == 8);
        for (unsigned int v = 0; v < emitted && result == 1; ++v)
        {
            steps->SetEmitted(v + 1);
            result = steps->StoreOutputVertices(list);
            Check(result == 1 || result == 2 || result == 8);
        }
        steps->SetEmitted(emitted);
        result = steps->AddEpilog(list);
        Check(result == 1 || result == 2 || result == 8);
        // Every epilog leaves the cursors and the no-allocation flag reset.
        Check(steps->GetVertexCursor() == 0 && steps->GetHeaderCursor() == 0 &&
              !steps->GetNoAllocation());
        CGen4LIRInstructionList::Delete(list);
        CGen4GeometryShaderDecomposer::Delete(d);
    }
    CGen4GeometryShaderSymbolTable::Delete(table);
    CStreamOutput::Delete(so);
    CGeometryShader::Delete(shader);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 14))
    {
        return 0;
    }
    SReader r{data, size};
    const uint8_t form = r.Next();
    if ((form & 0x40) != 0)
    {
        FuzzGeometry(data, size);
        return 0;
    }
    SGen4VertexShaderKernelProgramCacheKey key{};
    key.NonOrthogonalState.Value = r.Next();
    key.PreUnitOutput.SetPointSizeVertexElementOffset(r.Next() % 35);
    CTable wa;
    wa.bytes[17] = static_cast<unsigned char>(((form & 0x04) != 0 ? 0x08 : 0) |
                                              ((form & 0x08) != 0 ? 0x10 : 0));
    wa.bytes[18] = (form & 0x10) != 0 ? 0x04 : 0;
    wa.bytes[36] = (form & 0x20) != 0 ? 0x02 : 0;
    const void* global = static_cast<const GhalInterface*>(&wa);

    CVertexShader* shader = (form & 1) != 0 ? nullptr : Build(data, size, (form & 2) != 0);
    if ((form & 1) == 0 && shader == nullptr)
    {
        return 0;
    }
    CGen4VertexShaderSymbolTable* table = nullptr;
    Check(CGen4VertexShaderSymbolTable::Create(1, kTemporaries, kInputs, kOutputs, kArrays,
                                               table) == 1);
    Fill(*table);
    for (unsigned int family : {7u, 4u})
    {
        CGen4VertexShaderDecomposer* d = nullptr;
        Check(CGen4VertexShaderDecomposer::Create(global, PLATFORM{10, family, family}, 8, shader,
                                                  &key, table, d) == 1 &&
              d != nullptr);
        CGen4LIRInstructionList* list = nullptr;
        Check(CGen4LIRInstructionList::Create(list) == 1);
        const RETVAL result = shader != nullptr
                                  ? d->DecomposeFunction(shader->GetMainFunction(), list)
                                  : d->DecomposeNull(list);
        Check(result == 1 || result == 2 || result == 8);
        // A kernel that decomposed ends with the URB write that ends the thread.
        if (result == 1)
        {
            Check(list->GetNumInstructions() != 0 &&
                  list->GetInstruction(list->GetNumInstructions() - 1)->IsEndOfThreadInstruction());
        }
        // Opcode records: every instruction of the body through the dispatch, also those after
        // the first one the whole function stopped at.
        CShaderFunction* main = shader != nullptr ? shader->GetMainFunction() : nullptr;
        if ((form & 2) != 0 && main != nullptr)
        {
            CShaderInstructionList* instructions = main->GetInstructionList();
            for (unsigned int i = 0; i < instructions->GetInstructionCount(); ++i)
            {
                const RETVAL one = d->Decompose(i, instructions, list);
                Check(one == 1 || one == 2 || one == 8);
            }
        }
        CGen4LIRInstructionList::Delete(list);
        CGen4VertexShaderDecomposer::Delete(d);
    }
    CGen4VertexShaderSymbolTable::Delete(table);
    CVertexShader::Delete(shader);
    return 0;
}
