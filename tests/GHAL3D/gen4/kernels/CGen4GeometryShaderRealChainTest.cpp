// Tests of the geometry shader kernel program through the real compile chain: each step runs
// as built, and the steps record what they answered, so the first step that refuses a small
// shader is known.
#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/kernels/CGen4GeometryShaderCompileSteps.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSALUInstruction.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUKernelDisassembler.h"
#include "GHAL3D/gen4/isa/CGen4InstCompactUncompactor.h"
#include "GHAL3D/gen4/kernels/GeometryProgramTestSupport.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/CGen4GeometryShaderSymbolTable.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/shader/CStreamOutput.h"
#include "support/AllocFailure.h"
#include "support/eu/EUInterpreter.h"

using namespace GHAL3D;
using namespace geometrytest;
using namespace gfxtest::ir;

namespace
{
// The real steps, each answer recorded by name.
class CRecordingGeometrySteps : public CGen4GeometryShaderCompileSteps
{
public:
    std::vector<std::pair<std::string, RETVAL>> log;
    bool geometryDecomposer = false;
    uint32_t postIncrement = 0;
    std::string refusing;
    const CGen4ShaderDecomposer* decomposer = nullptr;

    RETVAL CreateDecomposer(const void* globalData, PLATFORM platform, unsigned int executionSize,
                            const CGeometryShader* shader, const CStreamOutput* streamOutput,
                            const SGen4GeometryShaderKernelProgramCacheKey* key,
                            const CGen4GeometryShaderSymbolTable* symbols, bool getupFeeding,
                            bool getupMode, CGen4ShaderDecomposer*& out) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::CreateDecomposer(
            globalData, platform, executionSize, shader, streamOutput, key, symbols, getupFeeding,
            getupMode, out);
        geometryDecomposer = dynamic_cast<CGen4GeometryShaderDecomposer*>(out) != nullptr;
        decomposer = out;
        log.emplace_back("decomposer", r);
        return r;
    }
    uint32_t SVBIPostIncrementStepValue(const CGen4ShaderDecomposer& d) override
    {
        postIncrement = CGen4GeometryShaderCompileSteps::SVBIPostIncrementStepValue(d);
        return postIncrement;
    }
    RETVAL CreateKernelFunctionList(PLATFORM platform, const CShader* shader,
                                    const SKernelCompilerControls& controls,
                                    CGen4ShaderDecomposer* decomposer,
                                    CGen4KernelFunctionList*& out) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::CreateKernelFunctionList(
            platform, shader, controls, decomposer, out);
        log.emplace_back("list", r);
        return r;
    }
    RETVAL VirtualRegistersToRegisters(
        CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
        CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
        const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int grfBudget,
        unsigned int granule, unsigned int flagColors, bool& spilled, unsigned int& registersUsed,
        unsigned int& flagRegistersUsed) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::VirtualRegistersToRegisters(
            list, allocator, spillAllowed, decomposer, symbols, caps, grfBudget, granule,
            flagColors, spilled, registersUsed, flagRegistersUsed);
        log.emplace_back("allocation", r);
        return r;
    }
    RETVAL Convert(CGen4KernelFunctionList& list, CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::Convert(list, context);
        log.emplace_back("convert", r);
        if (decomposer != nullptr)
        {
            postIncrement =
                CGen4GeometryShaderCompileSteps::SVBIPostIncrementStepValue(*decomposer);
        }
        // After a refused conversion, the first instruction, in list order, whose conversion
        // refuses (the chain has failed already, so what these conversions emit is discarded
        // with the program).
        for (unsigned int f = 0; (r & 1) == 0 && refusing.empty() && f < list.GetFunctionCount();
             ++f)
        {
            CGen4LIRInstructionList* l = list.GetFunctionByIndex(f)->GetInstructionList();
            for (unsigned int i = 0; l != nullptr && i < l->GetNumInstructions(); ++i)
            {
                const CGen4LIRInstruction* instruction = l->GetInstruction(i);
                if (instruction != nullptr && (instruction->Convert(context) & 1) == 0)
                {
                    refusing = typeid(*instruction).name();
                    break;
                }
            }
        }
        return r;
    }
    RETVAL ResolveLabels(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::ResolveLabels(context);
        log.emplace_back("labels", r);
        return r;
    }
    RETVAL OptimizeDependencies(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::OptimizeDependencies(context);
        log.emplace_back("dependencies", r);
        return r;
    }
    RETVAL LocalScheduling(CGen4CodeGeneratorContext& context, const CShader* shader,
                           const SKernelCompilerControls& controls) override
    {
        const RETVAL r =
            CGen4GeometryShaderCompileSteps::LocalScheduling(context, shader, controls);
        log.emplace_back("scheduling", r);
        return r;
    }
    RETVAL InstructionCompaction(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CGen4GeometryShaderCompileSteps::InstructionCompaction(context);
        log.emplace_back("compaction", r);
        return r;
    }
};

// The instructions of a linked kernel, each in its native form, with the byte offset it
// starts at; the zero bytes compaction leaves at the end are not instructions.
struct SDecodedInstruction
{
    unsigned int offset = 0;
    G4HDL::SEUInstruction native = {};
};
struct SDecodedKernel
{
    std::vector<SDecodedInstruction> instructions;
    unsigned int size = 0;
    unsigned int padding = 0;
    bool whole = true;
};

SDecodedKernel DecodeKernel(tSTD::CStream<CAllocator>& stream)
{
    SDecodedKernel k;
    const uint8_t* bytes = static_cast<const uint8_t*>(stream.GetLinearAddress());
    k.size = static_cast<unsigned int>(stream.GetUsedSpace());
    const auto zeroFrom = [&](unsigned int at)
    { return std::all_of(bytes + at, bytes + k.size, [](uint8_t b) { return b == 0; }); };
    unsigned int end = k.size;
    for (unsigned int at = 0; at < k.size; at += 8)
    {
        if (zeroFrom(at))
        {
            end = at;
            break;
        }
    }
    k.padding = k.size - end;
    CGen4InstCompactUncompactor uncompactor;
    for (unsigned int at = 0; at < end;)
    {
        const size_t size = CGen4EUKernelDisassembler::InstructionSize(bytes + at, end - at);
        if (size == 0)
        {
            k.whole = false;
            break;
        }
        SDecodedInstruction d;
        d.offset = at;
        G4HDL::SEUInstruction image = {};
        std::memcpy(&image, bytes + at, size);
        if (size == CGen4EUKernelDisassembler::COMPACTED_INSTRUCTION_SIZE)
        {
            if (!uncompactor.UnCompact(image, d.native))
            {
                k.whole = false;
                break;
            }
        }
        else
        {
            d.native = image;
        }
        k.instructions.push_back(d);
        at += static_cast<unsigned int>(size);
    }
    return k;
}

// The kernel's listing, one native instruction a line after its byte offset.
std::string Listing(CGen4EUInstructionDecoder& decoder, const SDecodedKernel& kernel)
{
    std::string s;
    for (const SDecodedInstruction& d : kernel.instructions)
    {
        decoder.SetInstruction(&d.native);
        CDisassemblyText text;
        disassembleInstruction(decoder, text);
        s += std::to_string(d.offset) + ": " + static_cast<const char*>(text);
    }
    return s;
}

// Every instruction decodes to a known opcode with the landed decoder, some send ends the
// thread, and every branch with a jump count lands on an instruction of this kernel: an if or
// else counts from itself, a jmpi from the instruction after it, in the family's jump units.
void ExpectWholeKernel(unsigned int family, const SDecodedKernel& kernel)
{
    EXPECT_TRUE(kernel.whole);
    EXPECT_LT(kernel.padding, kernel.size);
    CGen4EUInstructionDecoder* decoder = nullptr;
    ASSERT_EQ(CGen4EUInstructionDecoder::Create(gfxtest::KernelFamily(family), decoder), 1u);
    const unsigned int unitBytes =
        16 / gfxtest::KernelCapsOf(family).GetWord(G4HDL::KERNELCAPS_JUMP_UNIT);
    std::vector<unsigned int> starts;
    for (const SDecodedInstruction& d : kernel.instructions)
    {
        starts.push_back(d.offset);
    }
    bool endsThread = false;
    std::vector<long> targets;
    std::vector<size_t> afterEndOfThread;
    for (size_t i = 0; i < kernel.instructions.size(); ++i)
    {
        const SDecodedInstruction& d = kernel.instructions[i];
        decoder->SetInstruction(&d.native);
        const G4HDL::EU_OPCODE opcode = decoder->GetOpCode();
        EXPECT_NE(opcode, G4HDL::EU_OPCODE_ILLEGAL) << "at " << d.offset;
        if (opcode == G4HDL::EU_OPCODE_SEND && decoder->GetEndOfThread())
        {
            endsThread = true;
            if (i + 1 < kernel.instructions.size())
            {
                afterEndOfThread.push_back(i + 1);
            }
        }
        if (opcode == G4HDL::EU_OPCODE_IF || opcode == G4HDL::EU_OPCODE_ELSE ||
            opcode == G4HDL::EU_OPCODE_JMPI)
        {
            const int16_t count = static_cast<int16_t>(decoder->GetSrcImmediate() & 0xFFFF);
            const unsigned int from =
                opcode == G4HDL::EU_OPCODE_JMPI && i + 1 < starts.size() ? starts[i + 1] : d.offset;
            const long target = static_cast<long>(from) + static_cast<long>(count) * unitBytes;
            targets.push_back(target);
            EXPECT_NE(count, 0) << "at " << d.offset;
            EXPECT_TRUE(std::find(starts.begin(), starts.end(), target) != starts.end() ||
                        target == static_cast<long>(kernel.size - kernel.padding))
                << "branch at " << d.offset << " to " << target;
        }
    }
    EXPECT_TRUE(endsThread);
    // Nothing runs after a send that ends the thread: what follows one starts another path (an
    // endif, else or loop end, or a branch target), or the kernel ends.
    for (size_t i : afterEndOfThread)
    {
        const SDecodedInstruction& d = kernel.instructions[i];
        decoder->SetInstruction(&d.native);
        const G4HDL::EU_OPCODE opcode = decoder->GetOpCode();
        const bool startsPath =
            opcode == G4HDL::EU_OPCODE_ENDIF || opcode == G4HDL::EU_OPCODE_ELSE ||
            opcode == G4HDL::EU_OPCODE_WHILE ||
            std::find(targets.begin(), targets.end(), static_cast<long>(d.offset)) != targets.end();
        EXPECT_TRUE(startsPath) << "opcode " << opcode << " at " << d.offset
                                << " after the end of the thread\n"
                                << (startsPath ? std::string() : Listing(*decoder, kernel));
    }
    CGen4EUInstructionDecoder::Delete(decoder);
}

// A stream output of one entry: output register 0 streamed whole to buffer 0, unless
// `declareBuffer` is false (then no buffer is declared).
struct SStreamOutput
{
    CStreamOutput* so = nullptr;
    explicit SStreamOutput(bool declareBuffer = true)
    {
        EXPECT_EQ(CStreamOutput::Create(1, 16, so), 1u);
        if (declareBuffer && so != nullptr)
        {
            EXPECT_EQ(so->SetStreamOutputDeclaration(0, 0, 0, 0xF), 1u);
        }
    }
    ~SStreamOutput() { CStreamOutput::Delete(so); }
};

std::string Describe(const std::vector<std::pair<std::string, RETVAL>>& log)
{
    std::string s;
    for (const auto& [name, r] : log)
    {
        s += name + "=" + std::to_string(r) + " ";
    }
    return s;
}
} // namespace

// A small shader on families 4, 6 and 7, with rasterization on and off, without a stream
// output and with one that declares no buffer or buffer 0: the real chain makes the family's
// geometry decomposer and runs every step through compaction into a linked kernel that decodes
// whole, ends its thread with nothing after the thread-ending send on its path, and branches
// only within itself. The post-increment comes from the decomposer (none for this shader,
// whose primitive count is not static).
TEST(CGen4GeometryShaderRealChain, AShaderCompilesIntoALinkedKernel)
{
    SGeometryShader gs({Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), End()},
                       SApplicationGeometryDecls());
    SStreamOutput bare(false);
    SStreamOutput declared;
    gfxtest::FakeGhalInterface wa;
    const std::vector<std::pair<std::string, RETVAL>> expected = {
        {"decomposer", 1}, {"list", 1},         {"allocation", 1}, {"convert", 1},
        {"labels", 1},     {"dependencies", 1}, {"scheduling", 1}, {"compaction", 1}};
    for (unsigned int family : {4u, 6u, 7u})
    {
        for (const bool raster : {false, true})
        {
            for (const CStreamOutput* stream : {static_cast<const CStreamOutput*>(nullptr),
                                                static_cast<const CStreamOutput*>(bare.so),
                                                static_cast<const CStreamOutput*>(declared.so)})
            {
                SCOPED_TRACE(family);
                SCOPED_TRACE(raster ? "rasterization on" : "rasterization off");
                SCOPED_TRACE(stream == nullptr   ? "no stream output"
                             : stream == bare.so ? "no buffer declared"
                                                 : "buffer 0 declared");
                SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
                key.NonOrthogonalState.SetRasterizationEnable(raster);
                CRecordingGeometrySteps steps;
                CGen4GeometryShaderCompileSteps::Scope scope(steps);
                CGen4GeometryShaderKernelProgram* program = nullptr;
                ASSERT_EQ(CGen4GeometryShaderKernelProgram::Create(
                              wa.GlobalData(), gfxtest::KernelFamily(family), false,
                              gfxtest::KernelCapsOf(family), nullptr, gs.shader, stream, nullptr,
                              &key, program),
                          1u)
                    << Describe(steps.log);
                ASSERT_NE(program, nullptr);
                EXPECT_EQ(steps.log, expected) << Describe(steps.log);
                EXPECT_TRUE(steps.geometryDecomposer);
                EXPECT_TRUE(steps.refusing.empty()) << steps.refusing;
                EXPECT_EQ(program->GetSVBIPostIncrementValue(),
                          CGen4GeometryShaderKernelProgram::NO_SVBI_POST_INCREMENT);
                EXPECT_EQ(program->GetCompilePasses(), 1u);
                EXPECT_EQ(program->GetSVBIPayloadEnable(), stream != nullptr);
                EXPECT_GT(program->GetGRFRegisterCount(), 0u);
                EXPECT_LE(program->GetGRFRegisterCount(),
                          gfxtest::KernelCapsOf(family).GetWord(G4HDL::KERNELCAPS_GRF_COUNT));
                EXPECT_EQ(program->GetContext()->GetStream(), nullptr);
                const SDecodedKernel kernel = DecodeKernel(*program->GetProgram());
                EXPECT_GE(kernel.instructions.size(), 3u) << kernel.instructions.size();
                ExpectWholeKernel(family, kernel);
                CGen4GeometryShaderKernelProgram::Delete(program);
            }
        }
    }
}

// The ways a geometry thread ends, on families 4, 6 and 7 with rasterization on and off and
// with and without a stream output: the last vertex's own write or the closing write after
// the walk, the write from the emit that reaches the declared maximum (three emits of at most
// three), a strip cut in the middle, and an emit under flow control, which makes the end of
// the thread a run-time test (the thread-ending send then closes an if). In every kernel
// nothing follows a thread-ending send on its path.
TEST(CGen4GeometryShaderRealChain, EveryWayAThreadEndsLeavesNothingAfterIt)
{
    struct SCase
    {
        const char* name;
        Program program;
    };
    const SCase cases[] = {
        {"three emits reach the maximum",
         {Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), Bare(SHADER_OPCODE_EMIT),
          Bare(SHADER_OPCODE_EMIT), End()}},
        {"a cut between two emits",
         {Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), Bare(SHADER_OPCODE_CUT),
          Bare(SHADER_OPCODE_EMIT), End()}},
        {"a cut after the last emit",
         {Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), Bare(SHADER_OPCODE_EMIT),
          Bare(SHADER_OPCODE_CUT), End()}},
        {"an emit under an if",
         {Mov(DOut(0), In(0)), If(SHADER_CONDITIONAL_NONZERO, In(0).X()), Bare(SHADER_OPCODE_EMIT),
          EndIf(), Bare(SHADER_OPCODE_EMIT), End()}},
        {"no emit", {Mov(DOut(0), In(0)), End()}},
    };
    SStreamOutput declared;
    gfxtest::FakeGhalInterface wa;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SGeometryShader gs(c.program, SApplicationGeometryDecls());
        for (unsigned int family : {4u, 6u, 7u})
        {
            for (const bool raster : {false, true})
            {
                for (const CStreamOutput* stream : {static_cast<const CStreamOutput*>(nullptr),
                                                    static_cast<const CStreamOutput*>(declared.so)})
                {
                    SCOPED_TRACE(family);
                    SCOPED_TRACE(raster ? "rasterization on" : "rasterization off");
                    SCOPED_TRACE(stream != nullptr ? "stream output" : "no stream output");
                    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
                    key.NonOrthogonalState.SetRasterizationEnable(raster);
                    CRecordingGeometrySteps steps;
                    CGen4GeometryShaderCompileSteps::Scope scope(steps);
                    CGen4GeometryShaderKernelProgram* program = nullptr;
                    ASSERT_EQ(CGen4GeometryShaderKernelProgram::Create(
                                  wa.GlobalData(), gfxtest::KernelFamily(family), false,
                                  gfxtest::KernelCapsOf(family), nullptr, gs.shader, stream,
                                  nullptr, &key, program),
                              1u)
                        << Describe(steps.log) << steps.refusing;
                    ExpectWholeKernel(family, DecodeKernel(*program->GetProgram()));
                    CGen4GeometryShaderKernelProgram::Delete(program);
                }
            }
        }
    }
}

// An emitted vertex reaches the URB only when the key says vertices go to the rasterizer:
// with the bit set, the kernel of `mov o0, l(1, 2, 3, 4); emit` run on the EU interpreter
// sends URB writes, one of them ending the thread, and one carries the output's four values
// after its header; with the bit clear (and no stream output) every URB write is header-only:
// the output moves have no reader and go, and the kernel only closes its entry. Either way the
// write that ends the thread carries its message header: the thread's URB handle (from the
// payload on families 3 to 6, from the synchronisation's answer on family 7) in dword 0 and,
// for the rasterized vertex, the primitive info of a lone triangle-strip vertex (type 5,
// PrimStart and PrimEnd: 0x17) in dword 2. The output is computed straight into its message
// register, so a header lost behind it shows here.
TEST(CGen4GeometryShaderRealChain, AnEmittedVertexReachesTheURBOnlyWhenRasterized)
{
    SGeometryShader gs(
        {Mov(DOut(0), ImmF4(1.0f, 2.0f, 3.0f, 4.0f)), Bare(SHADER_OPCODE_EMIT), End()},
        SApplicationGeometryDecls());
    gfxtest::FakeGhalInterface wa;
    const uint32_t one = 0x3F800000u, two = 0x40000000u, three = 0x40400000u, four = 0x40800000u;
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        for (bool raster : {true, false})
        {
            SCOPED_TRACE(family);
            SCOPED_TRACE(raster);
            SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
            key.NonOrthogonalState.SetRasterizationEnable(raster);
            CGen4GeometryShaderKernelProgram* program = nullptr;
            ASSERT_EQ(CGen4GeometryShaderKernelProgram::Create(
                          wa.GlobalData(), gfxtest::KernelFamily(family), false,
                          gfxtest::KernelCapsOf(family), nullptr, gs.shader, nullptr, nullptr, &key,
                          program),
                      1u);
            ASSERT_NE(program, nullptr);
            // Without the zero tail compaction leaves.
            tSTD::CStream<CAllocator>& stream = *program->GetProgram();
            const SDecodedKernel kernel = DecodeKernel(stream);
            gfxtest::CEUInterpreter eu(family);
            const bool loaded = eu.Load(stream.GetLinearAddress(), kernel.size - kernel.padding);
            EXPECT_TRUE(loaded) << eu.Error();
            const uint32_t handle = 0x00C0FFE0u;
            eu.Set<uint32_t>(G4HDL::EU_REGISTER_FILE_GRF, 0, 0, {handle});
            eu.SetFFSyncReply(handle);
            const gfxtest::EURunResult run = loaded ? eu.Run() : gfxtest::EU_RUN_ERROR;
            EXPECT_EQ(run, gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
            unsigned int urbWrites = 0;
            bool endsThread = false;
            bool carriesVertex = false;
            for (const gfxtest::SEUMessage& m : eu.Messages())
            {
                if (m.Kind != gfxtest::EU_MESSAGE_URB_WRITE)
                {
                    continue;
                }
                ++urbWrites;
                endsThread = endsThread || m.EndOfThread;
                if (m.EndOfThread)
                {
                    EXPECT_EQ(m.Handle(), handle);
                    EXPECT_TRUE(!raster || m.Dword(0, 2) == 0x17u) << std::hex << m.Dword(0, 2);
                }
                EXPECT_TRUE(raster || m.MessageLength == 1) << m.MessageLength;
                for (size_t i = 8; i + 3 < m.Payload.size(); ++i)
                {
                    carriesVertex =
                        carriesVertex || (m.Payload[i] == one && m.Payload[i + 1] == two &&
                                          m.Payload[i + 2] == three && m.Payload[i + 3] == four);
                }
            }
            EXPECT_GE(urbWrites, 1u);
            EXPECT_TRUE(endsThread);
            EXPECT_EQ(carriesVertex, raster);
            CGen4GeometryShaderKernelProgram::Delete(program);
        }
    }
}

// Without an application shader the program's own shaders go through the real chain: the
// pass-through shader of a stream output (a triangle list) and the conversion shader of a quad
// list for the clipper's triangles, each from the vertex shader's outputs, on families 4 and 7.
TEST(CGen4GeometryShaderRealChain, TheSynthesisedShadersCompileIntoLinkedKernels)
{
    SStreamOutput so;
    SVertexOutputs vs({{0, 1}, {1, 12}});
    gfxtest::FakeGhalInterface wa;
    for (unsigned int family : {4u, 7u})
    {
        for (bool passThrough : {true, false})
        {
            SCOPED_TRACE(family);
            SCOPED_TRACE(passThrough);
            SGen4GeometryShaderKernelProgramCacheKey key =
                passThrough ? KeyOf(10, 10) : KeyOf(17, 12);
            CRecordingGeometrySteps steps;
            CGen4GeometryShaderCompileSteps::Scope scope(steps);
            CGen4GeometryShaderKernelProgram* program = nullptr;
            ASSERT_EQ(CGen4GeometryShaderKernelProgram::Create(
                          wa.GlobalData(), gfxtest::KernelFamily(family), false,
                          gfxtest::KernelCapsOf(family), vs.shader, nullptr,
                          passThrough ? so.so : nullptr, nullptr, &key, program),
                      1u)
                << Describe(steps.log) << steps.refusing;
            ASSERT_NE(program->GetSynthesisedShader(), nullptr);
            EXPECT_TRUE(steps.geometryDecomposer);
            // Family 7 streams the pass-through shader's vertices with rasterization off, so
            // the indices post-increment by the one triangle's three vertices per thread.
            EXPECT_EQ(program->GetSVBIPostIncrementValue(),
                      family == 7 && passThrough
                          ? 3u
                          : CGen4GeometryShaderKernelProgram::NO_SVBI_POST_INCREMENT);
            ExpectWholeKernel(family, DecodeKernel(*program->GetProgram()));
            CGen4GeometryShaderKernelProgram::Delete(program);
        }
    }
}

// Family 7 post-increments the indices of the declared buffers only: a stream output that
// declares none gives the pass-through shader nothing to stream, and the compile is refused
// with nothing left behind.
TEST(CGen4GeometryShaderRealChain, Family7PassThroughRefusesAStreamOutputWithoutBuffers)
{
    SStreamOutput so(false);
    SVertexOutputs vs({{0, 1}, {1, 12}});
    gfxtest::FakeGhalInterface wa;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(10, 10);
    CRecordingGeometrySteps steps;
    CGen4GeometryShaderCompileSteps::Scope scope(steps);
    CGen4GeometryShaderKernelProgram* program = nullptr;
    EXPECT_EQ(CGen4GeometryShaderKernelProgram::Create(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                       false, gfxtest::KernelCapsOf(7), vs.shader,
                                                       nullptr, so.so, nullptr, &key, program),
              2u)
        << Describe(steps.log);
    EXPECT_EQ(program, nullptr);
}

namespace
{
// The real steps, with the first register allocation reported as spilled; what the stream,
// the kernel library and the boundary list held as each pass began converting, and the
// stream's size after each pass resolved its labels.
class CSpillingGeometrySteps : public CRecordingGeometrySteps
{
public:
    struct SPassStart
    {
        uint64_t usedSpace = 0;
        unsigned int instructionCount = 0;
        unsigned int boundaries = 0;
    };
    std::vector<SPassStart> starts;
    std::vector<uint64_t> resolvedSizes;
    std::vector<bool> limitExceeded;
    unsigned int allocations = 0;

    RETVAL CreateDecomposer(const void* globalData, PLATFORM platform, unsigned int executionSize,
                            const CGeometryShader* shader, const CStreamOutput* streamOutput,
                            const SGen4GeometryShaderKernelProgramCacheKey* key,
                            const CGen4GeometryShaderSymbolTable* symbols, bool getupFeeding,
                            bool getupMode, CGen4ShaderDecomposer*& out) override
    {
        limitExceeded.push_back(symbols->IsBufferedOutputGRFsLimitExceeded());
        return CRecordingGeometrySteps::CreateDecomposer(globalData, platform, executionSize,
                                                         shader, streamOutput, key, symbols,
                                                         getupFeeding, getupMode, out);
    }
    RETVAL VirtualRegistersToRegisters(
        CGen4KernelFunctionList& list, CGen4EURegisterAllocator* allocator, bool spillAllowed,
        CGen4ShaderDecomposer* decomposer, CGen4ShaderSymbolTable* symbols,
        const G4HDL::S3DKernelHardwareCapabilities& caps, unsigned int grfBudget,
        unsigned int granule, unsigned int flagColors, bool& spilled, unsigned int& registersUsed,
        unsigned int& flagRegistersUsed) override
    {
        const RETVAL r = CRecordingGeometrySteps::VirtualRegistersToRegisters(
            list, allocator, spillAllowed, decomposer, symbols, caps, grfBudget, granule,
            flagColors, spilled, registersUsed, flagRegistersUsed);
        spilled = spilled || allocations++ == 0;
        return r;
    }
    RETVAL Convert(CGen4KernelFunctionList& list, CGen4CodeGeneratorContext& context) override
    {
        SPassStart start;
        start.usedSpace = context.GetStream()->GetUsedSpace();
        start.instructionCount = context.GetInstructionCount();
        start.boundaries =
            context.GetBBBoundaries() != nullptr ? context.GetBBBoundaries()->GetSize() : 0;
        starts.push_back(start);
        return CRecordingGeometrySteps::Convert(list, context);
    }
    RETVAL ResolveLabels(CGen4CodeGeneratorContext& context) override
    {
        const RETVAL r = CRecordingGeometrySteps::ResolveLabels(context);
        resolvedSizes.push_back(context.GetStream()->GetUsedSpace());
        return r;
    }
};
} // namespace

// Family 7, the first allocation spilling: the second pass runs the real chain from an empty
// stream, a reset kernel library (no instruction counted) and an empty boundary list, with the
// buffered output vertices in scratch. The linked kernel is that pass's instructions alone
// (compaction keeps the stream's size): it decodes whole and its branches resolve within it.
// Without the spill the same shader compiles once, its vertices in registers.
TEST(CGen4GeometryShaderRealChain, Family7SecondPassLinksItsOwnInstructionsOnly)
{
    SGeometryShader gs({Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), End()},
                       SApplicationGeometryDecls());
    SStreamOutput so;
    gfxtest::FakeGhalInterface wa;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
    for (const CStreamOutput* stream :
         {static_cast<const CStreamOutput*>(nullptr), static_cast<const CStreamOutput*>(so.so)})
    {
        SCOPED_TRACE(stream != nullptr);
        CSpillingGeometrySteps steps;
        CGen4GeometryShaderCompileSteps::Scope scope(steps);
        CGen4GeometryShaderKernelProgram* program = nullptr;
        ASSERT_EQ(CGen4GeometryShaderKernelProgram::Create(
                      wa.GlobalData(), gfxtest::KernelFamily(7), false, gfxtest::KernelCapsOf(7),
                      nullptr, gs.shader, stream, nullptr, &key, program),
                  1u)
            << Describe(steps.log);
        EXPECT_EQ(program->GetCompilePasses(), 2u);
        EXPECT_EQ(steps.limitExceeded, (std::vector<bool>{false, true}));
        ASSERT_EQ(steps.starts.size(), 2u);
        ASSERT_EQ(steps.resolvedSizes.size(), 2u);
        EXPECT_EQ(steps.starts[0].usedSpace, 0u);
        EXPECT_GT(steps.resolvedSizes[0], 0u);
        EXPECT_EQ(steps.starts[1].usedSpace, 0u);
        EXPECT_EQ(steps.starts[1].instructionCount, 0u);
        EXPECT_EQ(steps.starts[1].boundaries, 0u);
        EXPECT_GT(program->GetScratchRegisterCount(), 0u);
        EXPECT_GT(program->GetPerThreadScratchSpaceSize(), 0u);
        tSTD::CStream<CAllocator>* linked = program->GetProgram();
        EXPECT_EQ(linked->GetUsedSpace(), steps.resolvedSizes[1]);
        const SDecodedKernel kernel = DecodeKernel(*linked);
        ExpectWholeKernel(7, kernel);
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

namespace
{
// The real steps, with the buffered output layout of each symbol table the decomposer got.
class CLayoutGeometrySteps : public CRecordingGeometrySteps
{
public:
    struct SLayout
    {
        unsigned int payloadUnits = 0;
        bool limitExceeded = false;
        unsigned int scratch = 0;
        std::vector<unsigned int> headers;
        std::vector<unsigned int> vertices;
    };
    std::vector<SLayout> layouts;

    RETVAL CreateDecomposer(const void* globalData, PLATFORM platform, unsigned int executionSize,
                            const CGeometryShader* shader, const CStreamOutput* streamOutput,
                            const SGen4GeometryShaderKernelProgramCacheKey* key,
                            const CGen4GeometryShaderSymbolTable* symbols, bool getupFeeding,
                            bool getupMode, CGen4ShaderDecomposer*& out) override
    {
        SLayout l;
        l.payloadUnits = symbols->GetNumPayloadGRFRegisters();
        l.limitExceeded = symbols->IsBufferedOutputGRFsLimitExceeded();
        l.scratch = symbols->GetNumBufferedVerticesScratchRegisters();
        for (unsigned int i = 0; i < symbols->GetNumOutputBufferedVertexHeaders(); ++i)
        {
            l.headers.push_back(symbols->OutputBufferedVertexHeaders(i));
        }
        for (unsigned int i = 0; i < symbols->GetNumOutputBufferedVertices(); ++i)
        {
            l.vertices.push_back(symbols->OutputBufferedVertices(i));
        }
        layouts.push_back(l);
        return CRecordingGeometrySteps::CreateDecomposer(globalData, platform, executionSize,
                                                         shader, streamOutput, key, symbols,
                                                         getupFeeding, getupMode, out);
    }
};
} // namespace

// A shader of two functions without flow control (the emit comes before the call): the
// decomposer keeps its emit bookkeeping at run time and addresses the buffered vertices
// through a register, so on family 7 the headers and vertices are consecutive payload units
// (three vertices of three header and two output units), never separate virtual registers;
// with a render-target array index declared the payload is not allowed and they go to scratch.
// Both compile through the real chain into kernels that decode whole.
TEST(CGen4GeometryShaderRealChain, TwoFunctionsWithoutFlowControlBufferConsecutivelyOrInScratch)
{
    const Program twoFunctions = {Mov(DOut(0), In(0)),
                                  Bare(SHADER_OPCODE_EMIT),
                                  Call(1),
                                  Ret(),
                                  Label(1),
                                  Mov(DOut(1), In(0)),
                                  Ret()};
    SApplicationGeometryDecls d;
    d.outputs = {0, 1};
    SGeometryShader gs(twoFunctions, d);
    ASSERT_GT(gs.shader->GetFunctionCount(), 1u);
    ASSERT_FALSE(gs.shader->HasEmitOrCutInsideFlowControl());
    gfxtest::FakeGhalInterface wa;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
    for (bool rtaIndex : {false, true})
    {
        SCOPED_TRACE(rtaIndex);
        if (rtaIndex)
        {
            gs.shader->DeclareOutput(2, SHADER_USAGE(22), 2, SHADER_MASK_X);
            ASSERT_TRUE(gs.shader->DeclaresRTAIndex());
        }
        CLayoutGeometrySteps steps;
        CGen4GeometryShaderCompileSteps::Scope scope(steps);
        CGen4GeometryShaderKernelProgram* program = nullptr;
        ASSERT_EQ(CGen4GeometryShaderKernelProgram::Create(
                      wa.GlobalData(), gfxtest::KernelFamily(7), false, gfxtest::KernelCapsOf(7),
                      nullptr, gs.shader, nullptr, nullptr, &key, program),
                  1u)
            << Describe(steps.log) << steps.refusing;
        ASSERT_FALSE(steps.layouts.empty());
        const CLayoutGeometrySteps::SLayout& l = steps.layouts[0];
        if (!rtaIndex)
        {
            EXPECT_FALSE(l.limitExceeded);
            ASSERT_EQ(l.headers.size(), 9u);
            ASSERT_EQ(l.vertices.size(), 6u);
            for (unsigned int i = 0; i < 9; ++i)
            {
                EXPECT_EQ(l.headers[i], l.headers[0] + i);
            }
            for (unsigned int i = 0; i < 6; ++i)
            {
                EXPECT_EQ(l.vertices[i], l.headers[0] + 9 + i);
                EXPECT_LT(l.vertices[i], l.payloadUnits);
            }
            EXPECT_EQ(program->GetScratchRegisterCount(), 0u);
        }
        else
        {
            EXPECT_TRUE(l.limitExceeded);
            EXPECT_EQ(l.scratch, (3u + 3u) * 3u);
            EXPECT_GE(program->GetScratchRegisterCount(), l.scratch);
        }
        ExpectWholeKernel(7, DecodeKernel(*program->GetProgram()));
        CGen4GeometryShaderKernelProgram::Delete(program);
    }
}

// Every allocation failure of a whole compile (the decomposer's, the back end's and, on
// family 7, those of a second pass after a spill included) gives either the kernel made
// without failures or the failing word with a null program, and leaks nothing.
TEST(CGen4GeometryShaderRealChain, AllocationFailuresLeaveNothingBehind)
{
    SGeometryShader gs({Mov(DOut(0), In(0)), Bare(SHADER_OPCODE_EMIT), End()},
                       SApplicationGeometryDecls());
    SStreamOutput so;
    gfxtest::FakeGhalInterface wa;
    SGen4GeometryShaderKernelProgramCacheKey key = KeyOf(12, 12);
    for (unsigned int family : {4u, 7u})
    {
        for (bool spill : {false, true})
        {
            if (spill && family != 7)
            {
                continue;
            }
            SCOPED_TRACE(family);
            SCOPED_TRACE(spill);
            const uint64_t failed = gfxtest::ForEachAllocationFailure(
                [&](gfxtest::AllocFailurePoint& p)
                {
                    CGen4GeometryShaderKernelProgram* program = nullptr;
                    CRecordingGeometrySteps recording;
                    CSpillingGeometrySteps spilling;
                    CGen4GeometryShaderCompileSteps::Scope scope(
                        spill ? static_cast<CGen4GeometryShaderCompileSteps&>(spilling)
                              : recording);
                    p.Arm();
                    const RETVAL r = CGen4GeometryShaderKernelProgram::Create(
                        wa.GlobalData(), gfxtest::KernelFamily(family), false,
                        gfxtest::KernelCapsOf(family), nullptr, gs.shader, so.so, nullptr, &key,
                        program);
                    const bool armed = p.Disarm();
                    if (r == 1u)
                    {
                        // Some failed allocations of the back end are absorbed.
                        ASSERT_NE(program, nullptr);
                        CGen4GeometryShaderKernelProgram::Delete(program);
                        return;
                    }
                    EXPECT_TRUE(armed);
                    // Every failed allocation answers out of memory: 2 would tell the caller
                    // the shader can never compile, so it would not free memory and retry.
                    EXPECT_EQ(r, 8u) << "allocation " << p.Step();
                    EXPECT_EQ(program, nullptr);
                });
            EXPECT_GT(failed, 0u);
        }
    }
}
