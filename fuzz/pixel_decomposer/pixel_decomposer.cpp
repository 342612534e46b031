// pixel_decomposer: arbitrary bytes as a pixel shader (its input and output declarations and
// its instruction token stream) and the kernel key of its compile, decomposed whole into the
// LIR of a pixel kernel: on family 7 in SIMD16 and on family 4 in SIMD32 (the first byte's low
// bit), over a symbol table whose every entry names a register of its own. Every run must end
// with a result word, without a crash, a hang, a leak or a read outside its objects.
//
// Layout: byte 0 the form; bytes 1-36 the key; byte 37 the input count (low 3 bits), then four
// bytes per input (register, usage, interpolation mode, mask); then the output count (low 3
// bits) and four bytes per output (register, usage, mask, usage index); the rest the token
// stream of the main function.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4PixelShaderSymbolTable.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CShaderFunction.h"
#include "GHAL3D/shader/CShaderInstruction.h"
#include "GHAL3D/shader/CShaderInstructionList.h"
#include "fuzz/FuzzCheck.h"

using namespace GHAL3D;

namespace
{
using gfxfuzz::Check;

constexpr unsigned int kTemporaries = 16;
constexpr unsigned int kInputs = 32;
constexpr unsigned int kOutputs = 8;

// Reads bytes in order; 0 past the end.
struct SReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
};

// Every entry its own register, numbered from 1.
void Fill(CGen4PixelShaderSymbolTable& t)
{
    unsigned int n = 1;
    for (unsigned int h = 0; h < 2; ++h)
    {
        t.SetPayloadR0(h, n++);
        t.SetPayloadR1(h, n++);
        t.SetAntialiasAlphaDestinationStencil(h, n++);
        for (unsigned int c = 0; c < 4; ++c)
        {
            t.SetPredicate(0, c, h, n++);
            t.SetT(0, c, h, n++);
            for (unsigned int f = 0; f < 2; ++f)
            {
                t.SetF(f, h, n++);
                t.SetInputLookupTable(f, c, h, n++);
            }
            for (unsigned int k = 0; k < 2; ++k)
            {
                for (unsigned int r = 0; r < kTemporaries; ++r)
                {
                    t.SetTemporary(r, c, h, k, n++);
                }
                for (unsigned int r = 0; r < kInputs; ++r)
                {
                    t.SetInput(r, c, h, k, n++);
                }
                for (unsigned int r = 0; r < kOutputs; ++r)
                {
                    t.SetOutput(r, c, h, k, n++);
                }
                for (unsigned int a = 0; a < 9; ++a)
                {
                    t.SetS(a, c, h, k, n++);
                }
                for (unsigned int a = 0; a < 2; ++a)
                {
                    t.SetD(a, c, h, k, n++);
                }
            }
        }
        for (unsigned int i = 0; i < 2; ++i)
        {
            t.SetInterpolatedDepth(h, i, n++);
            t.SetDestinationDepth(h, i, n++);
            t.SetPixelDeltaX(h, i, n++);
            t.SetPixelDeltaY(h, i, n++);
            t.SetPixelInvW(h, i, n++);
            t.SetPixelW(h, i, n++);
            t.SetFog(h, i, n++);
        }
        for (unsigned int j = 0; j < 4; ++j)
        {
            t.SetPixelDeltaXY(h, j, n++);
            t.SetInterleavedNonPerspectiveB0B1(h, j, n++);
            t.SetInterleavedPerspectiveB0B1(h, j, n++);
        }
    }
    for (unsigned int i = 0; i < CGen4ShaderSymbolTable::kNumConstantRegisters; ++i)
    {
        t.SetConstantRegister(i, n++);
    }
    t.SetRenderTargetConstants(n++);
    t.SetFogConstants(n++);
    const unsigned int position = n++;
    for (unsigned int i = 0; i < 4; ++i)
    {
        t.SetPositionInterpolant(i, position);
        t.SetBarycentricInterpolant(i, n + i / 2);
    }
    n += 2;
    for (unsigned int r = 0; r < kInputs; ++r)
    {
        for (unsigned int c = 0; c < 4; ++c)
        {
            t.SetInputInterpolant(r, c, n + c / 2);
            if (r < CGen4PixelShaderSymbolTable::kMaxClipDistanceInputs)
            {
                t.SetClipDistanceInterpolant(r, c, n + 2 + c / 2);
            }
        }
        n += 4;
    }
}

// The main function of the shader's instructions (none when they do not read back).
RETVAL AddMain(CPixelShader* shader)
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
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 14))
    {
        return 0;
    }
    SReader r{data, size};
    const bool simd32 = (r.Next() & 1) != 0;
    SGen4PixelShaderKernelProgramCacheKey key{};
    uint8_t keyBytes[sizeof(key)] = {};
    for (uint8_t& b : keyBytes)
    {
        b = r.Next();
    }
    std::memcpy(&key, keyBytes, sizeof(key));

    CPixelShader* shader = nullptr;
    if (CPixelShader::Create(SHADER_VERSION_1, shader) != 1)
    {
        return 0;
    }
    const unsigned int inputs = r.Next() & 7;
    for (unsigned int i = 0; i < inputs; ++i)
    {
        const unsigned int reg = r.Next() % kInputs;
        const unsigned int usage = r.Next() & 31;
        const unsigned int mode = r.Next() & 15;
        const unsigned int mask = r.Next() & 15;
        shader->DeclareInput(reg, static_cast<SHADER_USAGE>(usage), 0,
                             static_cast<SHADER_MASK>(mask),
                             static_cast<SHADER_INTERPOLATION_MODE>(mode));
    }
    const unsigned int outputs = r.Next() & 7;
    for (unsigned int i = 0; i < outputs; ++i)
    {
        const unsigned int reg = r.Next() % kOutputs;
        const unsigned int usage = r.Next() & 31;
        const unsigned int mask = r.Next() & 15;
        const unsigned int index = r.Next() & 7;
        shader->DeclareOutput(reg, static_cast<SHADER_USAGE>(usage), index,
                              static_cast<SHADER_MASK>(mask));
    }
    bool built = r.at < size && shader->AddToken(data + r.at, unsigned(size - r.at)) == 1 &&
                 shader->PreCompile() == 1;
    // Registers the table has no room for would name the thread header: not a compile.
    const CShaderDecl* temps = shader->GetTemporaryRegisterDeclarations();
    if (temps != nullptr && temps->GetCount() != 0 && temps->GetMaxNumber() >= kTemporaries)
    {
        built = false;
    }
    if (!built)
    {
        // The declarations alone: an empty main function.
        CPixelShader::Delete(shader);
        if (CPixelShader::Create(SHADER_VERSION_1, shader) != 1)
        {
            return 0;
        }
        SReader again{data, size, 1 + sizeof(key)};
        const unsigned int n = again.Next() & 7;
        for (unsigned int i = 0; i < n; ++i)
        {
            const unsigned int reg = again.Next() % kInputs;
            const unsigned int usage = again.Next() & 31;
            const unsigned int mode = again.Next() & 15;
            const unsigned int mask = again.Next() & 15;
            shader->DeclareInput(reg, static_cast<SHADER_USAGE>(usage), 0,
                                 static_cast<SHADER_MASK>(mask),
                                 static_cast<SHADER_INTERPOLATION_MODE>(mode));
        }
        const unsigned int m = again.Next() & 7;
        for (unsigned int i = 0; i < m; ++i)
        {
            const unsigned int reg = again.Next() % kOutputs;
            const unsigned int usage = again.Next() & 31;
            const unsigned int mask = again.Next() & 15;
            const unsigned int index = again.Next() & 7;
            shader->DeclareOutput(reg, static_cast<SHADER_USAGE>(usage), index,
                                  static_cast<SHADER_MASK>(mask));
        }
    }
    if (AddMain(shader) != 1 || shader->PostCompile() != 1)
    {
        CPixelShader::Delete(shader);
        return 0;
    }

    CGen4PixelShaderSymbolTable* table = nullptr;
    Check(CGen4PixelShaderSymbolTable::Create(simd32 ? 2 : 1, 2, kTemporaries, kInputs, kOutputs, 0,
                                              table) == 1);
    Fill(*table);
    const PLATFORM platform = simd32 ? PLATFORM{10, 4, 4} : PLATFORM{10, 7, 7};
    CGen4PixelShaderDecomposer* d = nullptr;
    const RETVAL created =
        CGen4PixelShaderDecomposer::Create(nullptr, platform, 16, shader, &key, table, d);
    Check(created == 1 && d != nullptr);
    CGen4LIRInstructionList* list = nullptr;
    Check(CGen4LIRInstructionList::Create(list) == 1);
    const RETVAL result = d->DecomposeFunction(shader->GetMainFunction(), list);
    Check(result == 1 || result == 2 || result == 8);
    CGen4LIRInstructionList::Delete(list);
    CGen4PixelShaderDecomposer::Delete(d);
    CGen4PixelShaderSymbolTable::Delete(table);
    CPixelShader::Delete(shader);
    return 0;
}
