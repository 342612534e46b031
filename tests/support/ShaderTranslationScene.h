// ShaderTranslationScene.h: one translation in progress, for tests of the program translator's
// builders: a host program (built with the stand-in host's PPStreamBuilder), its stream opened
// by the reader, the driver's program record and variant, and the shader being built.
//
// The record's translation fields start as a translation begins: no redirects, no position
// substitute, empty scratch masks. The maps and the temporary table are what the translation
// driver would lay out, set by the test:
//
//   PPStreamBuilder b;
//   b.AddTemporary(); b.AddParameter(PPParameter::Local(0)); b.AddInstruction(...)...;
//   gfxtest::ShaderTranslationScene scene(b, kGLDStageVertex, key, {{1, 2, 3, 4}});
//   scene.LayTemporaries();            // host temporaries, arrays, then address and scratch
//   ASSERT_EQ(scene.BuildConstants(), kG575ConstantsOK);
//   shdrSourceRegister s;
//   ASSERT_TRUE(initSourceRegister(s, scene.Instruction(0), &scene.info, 2, 0, 0, 0));
//   ... add instructions to scene.shader ...; scene.Evaluate(evaluator) runs them.
//
// Maps and the table come from gfxAllocMem and the scene releases them with cleanupShader, so
// a scene made inside an allocation-failure step leaves nothing behind. Every program is also
// offered to the translation fuzz target's corpus (TranslationCorpus.h). Only for test programs
// that build against the front end.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_ppstream.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shader.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shadercache.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_shaderconstants.h"
#include "GHAL3D/shader/CPixelShader.h"
#include "GHAL3D/shader/CVertexShader.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "support/TranslationCorpus.h"
#include "support/shader/ShaderEvaluator.h"
#include "tSTD/Alloc.h"

namespace gfxtest
{
class ShaderTranslationScene
{
public:
    ShaderTranslationScene(const PlatformHost::PPStreamBuilder& builder, uint8_t stage,
                           uint64_t key = 0, std::vector<GLDHostParameterValue> values = {})
        : host(stage == kGLDStageVertex ? kGLDTargetVertexProgram : kGLDTargetFragmentProgram,
               stage, builder.Build(), std::move(values))
    {
        WriteTranslationSeed(host.stream, stage, key, host.parameterValues);
        openResult = reader.Open(host.stream.Data(), host.stream.Bytes());
        program.hostProgram = &host.record;
        program.currentStream = host.stream.Data();
        program.currentBytes = host.stream.Bytes();
        program.reader = &reader;
        program.redirectIndex = -1;
        program.positionInputIndex = -1;
        program.colorRedirect = -1;
        program.pointSizeRedirect = -1;
        program.clampColor[0] = (key >> 7) & 1u;
        program.clampColor[1] = (key >> 8) & 1u;
        info.program = &program;
        info.key = key;
        if (stage == kGLDStageVertex)
        {
            GHAL3D::CVertexShader* vertex = nullptr;
            GHAL3D::CVertexShader::Create(GHAL3D::SHADER_VERSION_1, vertex);
            shader = vertex;
        }
        else
        {
            GHAL3D::CPixelShader* pixel = nullptr;
            GHAL3D::CPixelShader::Create(GHAL3D::SHADER_VERSION_1, pixel);
            shader = pixel;
        }
    }
    ShaderTranslationScene(const ShaderTranslationScene&) = delete;
    ShaderTranslationScene& operator=(const ShaderTranslationScene&) = delete;
    ~ShaderTranslationScene()
    {
        cleanupShader(&info);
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
    }

    // The temporary table: the stream's temporaries (elements of its temporary arrays marked
    // as such) and `extra` further temporaries; the address registers and the scratch pool
    // follow them. Each array is declared to the shader.
    void LayTemporaries(uint32_t extra = 0)
    {
        const uint32_t temporaries = reader.Count(kG575PPTemporaries);
        program.addressBase = temporaries + extra;
        program.scratchBase = program.addressBase + reader.AddressRegisterCount();
        program.temporaryCount = program.scratchBase;
        gfxFreeMem(program.temporaryTable, __FILE__, __LINE__);
        program.temporaryTable = static_cast<G575TemporaryEntry*>(gfxAllocMem(
            sizeof(G575TemporaryEntry) * (program.scratchBase + 1), __FILE__, __LINE__));
        ASSERT_NE(program.temporaryTable, nullptr);
        std::memset(program.temporaryTable, 0, sizeof(G575TemporaryEntry) * program.scratchBase);
        for (uint32_t a = 0; a < reader.Count(kG575PPTemporaryArrays); ++a)
        {
            G575PPArrayWord array;
            ASSERT_EQ(reader.Array(kG575PPTemporaryArrays, a, array), kG575PPOK);
            shader->DeclareIndexedTemporaryArray(array.First(), array.Last() + 1 - array.First());
            for (uint32_t t = array.First(); t <= array.Last(); ++t)
            {
                program.temporaryTable[t] = {kG575TemporaryArrayElement,
                                             static_cast<uint16_t>(array.First()),
                                             static_cast<uint16_t>(t - array.First())};
            }
        }
    }
    // The IR register of each host attribute and each host result.
    void MapAttributes(const std::vector<uint32_t>& map)
    {
        SetMap(program.attributeMap, program.attributeCount, map);
    }
    void MapOutputs(const std::vector<uint32_t>& map)
    {
        SetMap(program.outputMap, program.outputCount, map);
    }

    G575ConstantTableResult BuildConstants(const G575ConstantPrescan& prescan = {})
    {
        return buildConstantTable(&info, prescan, clipPlanes);
    }
    const G575ConstantBinding& Record(uint32_t r) const { return info.constantTable[r]; }

    // Runs the instructions added to the shader so far on the evaluator.
    SEvalResult Evaluate(const CShaderEvaluator& evaluator) const
    {
        GHAL3D::CShaderInstructionList* list = shader->GetInstructionList();
        if (list == nullptr || (list->FindInstructionPointers() & 1u) == 0)
        {
            SEvalResult failed;
            failed.ok = false;
            failed.error = "the shader's instructions cannot be indexed";
            return failed;
        }
        return evaluator.Run(shader);
    }

    // Instructions added to the shader so far (a list that holds no bytes cannot be indexed).
    uint32_t AddedInstructions() const
    {
        GHAL3D::CShaderInstructionList* list = shader->GetInstructionList();
        return list != nullptr && (list->FindInstructionPointers() & 1u) != 0
                   ? list->GetInstructionCount()
                   : 0;
    }

    // Host instruction n of the stream.
    G575PPInstruction Instruction(uint32_t n) const
    {
        G575PPInstruction instruction;
        EXPECT_TRUE(reader.First(instruction));
        for (uint32_t i = 0; i < n; ++i)
        {
            EXPECT_TRUE(reader.Next(instruction));
        }
        return instruction;
    }

    PlatformHost::HostProgram host;
    G575PPStreamReader reader;
    G575PPResult openResult = kG575PPNoStream;
    GLDPipelineProgramRec program{};
    ShaderInfoRec info{};
    G575ClipPlane clipPlanes[kG575ClipPlanes] = {};
    GHAL3D::CShader* shader = nullptr;

private:
    static void SetMap(uint32_t*& table, uint32_t& count, const std::vector<uint32_t>& map)
    {
        gfxFreeMem(table, __FILE__, __LINE__);
        table = static_cast<uint32_t*>(
            gfxAllocMem(sizeof(uint32_t) * (map.size() + 1), __FILE__, __LINE__));
        ASSERT_NE(table, nullptr);
        std::memcpy(table, map.data(), sizeof(uint32_t) * map.size());
        count = static_cast<uint32_t>(map.size());
    }
};
} // namespace gfxtest
