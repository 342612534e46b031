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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "GHAL3D/gen4/decomposer/CGen4VertexShaderDecomposer.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/CGen4VertexShaderSymbolTable.h"
#include "GHAL3D/gen4/state/cache/SGen4VertexShaderKernelProgramCacheKey.h"
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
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
RETVAL AddMain(CVertexShader* shader)
{
    CShaderFunction* main = nullptr;
    RETVAL result = CShaderFunction::Create(true, 0, 0, main);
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 14))
    {
        return 0;
    }
    SReader r{data, size};
    const uint8_t form = r.Next();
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
