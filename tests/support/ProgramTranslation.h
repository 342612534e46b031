// ProgramTranslation.h: one whole translation of a host program by PPStreamToGHAL, for tests of
// the translation driver and its opcode cases: the host program (built with the stand-in host's
// PPStreamBuilder), the driver's program record and variant, and the shader it returned.
//
//   PPStreamBuilder b; ... declarations and instructions ...
//   gfxtest::ProgramTranslation p(b, kGLDStageVertex, key, {{1, 2, 3, 4}});
//   ASSERT_NE(p.Translate(), nullptr);
//   CShaderEvaluator e = p.Evaluator();       // the constants where the shader reads them
//   e.SetInput(1, ...); SEvalResult r = p.Run({e})[0];
//   ASSERT_EQ(p.Compile() & 1u, 1u);          // as the state processor compiles it
//
// The variant starts with status 2, as the caller sets it before translating. The scene
// releases the shader and the variant's constant binding table, so a translation inside an
// allocation-failure step leaves nothing behind. Every program is also offered to the
// translation fuzz target's corpus (TranslationCorpus.h). Only for test programs that build
// against the front end.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "GHAL3D/shader/CGen4ShaderCompiler.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "support/TranslationCorpus.h"
#include "support/shader/ShaderEvaluator.h"
#include "support/shader/ShaderListing.h"
#include "tSTD/Alloc.h"

namespace gfxtest
{
class ProgramTranslation
{
public:
    ProgramTranslation(const PlatformHost::PPStreamBuilder& builder, uint8_t stage,
                       uint64_t key = 0, std::vector<GLDHostParameterValue> values = {})
        : host(stage == kGLDStageVertex ? kGLDTargetVertexProgram : kGLDTargetFragmentProgram,
               stage, builder.Build(), std::move(values))
    {
        WriteTranslationSeed(host.stream, stage, key, host.parameterValues);
        program.hostProgram = &host.record;
        program.currentStream = host.stream.Data();
        program.currentBytes = host.stream.Bytes();
        info.program = &program;
        info.key = key;
        info.status = kG575VariantFailed;
    }
    ProgramTranslation(const ProgramTranslation&) = delete;
    ProgramTranslation& operator=(const ProgramTranslation&) = delete;
    ~ProgramTranslation() { Release(); }

    // Runs the translation (again: a shader from before is released first).
    GHAL3D::CShader* Translate()
    {
        Release();
        shader = PPStreamToGHAL(&info);
        return shader;
    }

    // Runs the shader (as translated, or as compiled) on the evaluator, or on four of them as
    // one quad. A list built by appending is indexed first, as the compiler's first step does.
    std::vector<SEvalResult> Run(const std::vector<CShaderEvaluator>& lanes) const
    {
        GHAL3D::CShaderInstructionList* list =
            shader != nullptr ? shader->GetInstructionList() : nullptr;
        if (list != nullptr && (list->FindInstructionPointers() & 1u) == 0)
        {
            SEvalResult failed;
            failed.ok = false;
            failed.error = "the shader's instructions cannot be indexed";
            return std::vector<SEvalResult>(lanes.size(), failed);
        }
        if (lanes.size() == 4)
        {
            return RunQuad(shader, lanes);
        }
        std::vector<SEvalResult> results;
        for (const CShaderEvaluator& lane : lanes)
        {
            results.push_back(lane.Run(shader));
        }
        return results;
    }

    // Compiles the shader as the state processor's CreateVertexShader and CreatePixelShader do.
    GHAL3D::RETVAL Compile()
    {
        GHAL3D::CGen4ShaderCompiler* compiler = nullptr;
        GHAL3D::RETVAL result = GHAL3D::CGen4ShaderCompiler::Create(compiler);
        if ((result & 1u) != 0)
        {
            result = compiler->Compile(shader, GHAL3D::g_cInitShaderCompilerControls);
        }
        GHAL3D::CGen4ShaderCompiler::Delete(compiler);
        return result;
    }

    // An evaluator with every constant of the variant's binding table where the shader reads
    // it (a constant register or a slot of the stage's constant buffer), its values taken from
    // the parameter-value table or the stream (integer elements converted), as the constant
    // upload places them. Constants from the host's GL state or the driver context read 0.
    CShaderEvaluator Evaluator() const
    {
        CShaderEvaluator e;
        for (uint32_t r = 0; r < info.constantRecordCount; ++r)
        {
            const G575ConstantBinding& record = info.constantTable[r];
            SEvalVec4 value;
            for (uint32_t c = 0; c < 4; ++c)
            {
                value.bits[c] = Component(record, c);
            }
            SetConstantRecord(e, r, value);
        }
        return e;
    }

    // Gives record `r` of the variant's binding table the value where the shader reads it:
    // its constant register or its slot of the stage's constant buffer (0 vertex, 4 fragment).
    // For the constants taken from the host's GL state or the driver context.
    void SetConstantRecord(CShaderEvaluator& e, uint32_t r, const SEvalVec4& value) const
    {
        ASSERT_LT(r, info.constantRecordCount);
        const G575ConstantBinding& record = info.constantTable[r];
        const uint32_t buffer = host.record.stage == kGLDStageVertex ? kG575VertexConstantBuffer
                                                                     : kG575FragmentConstantBuffer;
        if (record.placement == kG575PlacementRegister)
        {
            e.SetConstant(record.number, value);
        }
        else if (record.placement == kG575PlacementBuffer)
        {
            e.SetConstantBuffer(buffer, uint32_t(record.baseIndex) + record.number, value);
        }
    }

    // The shader's undivided instruction list as text (before Compile).
    std::vector<std::string> Listing() const
    {
        GHAL3D::CShaderInstructionList* list =
            shader != nullptr ? shader->GetInstructionList() : nullptr;
        if (list == nullptr || (list->FindInstructionPointers() & 1u) == 0)
        {
            return {};
        }
        return gfxtest::Listing(list);
    }

    // The listing without the end instruction and the label instructions.
    std::vector<std::string> Body() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : Listing())
        {
            if (line != "end" && line.rfind("label", 0) != 0)
            {
                lines.push_back(line);
            }
        }
        return lines;
    }

    PlatformHost::HostProgram host;
    GLDPipelineProgramRec program{};
    ShaderInfoRec info{};
    GHAL3D::CShader* shader = nullptr;

private:
    uint32_t Component(const G575ConstantBinding& record, uint32_t c) const
    {
        const uint64_t offset = uint64_t(record.offset) + 4ull * record.stride * c;
        const unsigned char* base = nullptr;
        uint64_t bytes = 0;
        if (record.source == kG575SourceParameterValues)
        {
            base = reinterpret_cast<const unsigned char*>(host.parameterValues.data());
            bytes = host.parameterValues.size() * sizeof(GLDHostParameterValue);
        }
        else if (record.source == kG575SourceStream)
        {
            base = reinterpret_cast<const unsigned char*>(host.stream.Data());
            bytes = host.stream.Bytes();
        }
        uint32_t word = 0;
        if (base != nullptr && offset + 4 <= bytes)
        {
            std::memcpy(&word, base + offset, sizeof(word));
        }
        if (record.convert != 0)
        {
            const float converted = static_cast<float>(static_cast<int32_t>(word));
            std::memcpy(&word, &converted, sizeof(word));
        }
        return word;
    }

    void Release()
    {
        if (shader != nullptr && shader->GetType() == GHAL3D::SHADER_TYPE_VERTEX)
        {
            GHAL3D::CVertexShader* vertex = static_cast<GHAL3D::CVertexShader*>(shader);
            GHAL3D::CVertexShader::Delete(vertex);
        }
        else if (shader != nullptr)
        {
            GHAL3D::CPixelShader* pixel = static_cast<GHAL3D::CPixelShader*>(shader);
            GHAL3D::CPixelShader::Delete(pixel);
        }
        shader = nullptr;
        cleanupShader(&info);
        gfxFreeMem(info.shadowUnits, __FILE__, __LINE__);
        info.shadowUnits = nullptr;
    }
};
} // namespace gfxtest
