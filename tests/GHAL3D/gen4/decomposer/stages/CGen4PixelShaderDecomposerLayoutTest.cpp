// Tests of the pixel kernel's layout and routing: the order of prolog, instructions and epilog
// in each function with the unwritten-destination pass after them, failures in the middle,
// which functions count as the main one, the routing of output moves around the
// channel-serial dispatch with their saturation, the stores into input and output registers,
// and the pixel decomposer under the kernel function list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/channel-serial/CGen4ChannelSerialShaderDecomposer.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4PixelShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4KernelFunctionList.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "GHAL3D/gen4/lir/instructions/CGen4PSWriteRTInstruction.h"
#include "GHAL3D/gen4/state/keys/SGen4PixelShaderKernelProgramCacheKey.h"
#include "support/AllocFailure.h"
#include "support/lir/ChannelSerialProbe.h"
#include "support/lir/LIRBuilder.h"
#include "support/lir/LIRDump.h"
#include "support/lir/PixelStageScene.h"
#include "support/lir/StageSymbolTables.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
using lirtest::CProbeLog;
using lirtest::EPixelShape;
using lirtest::SPixelSymbolTable;
using lirtest::SProbeScript;
namespace ir = gfxtest::ir;
namespace csreg = lirtest::csreg;

namespace
{
typedef CGen4PixelShaderDecomposer PS;

const PLATFORM kFamily7 = {10, 7, 7};

// A probe pixel decomposer of family 7 over a shader and a table of the shape.
struct SProbed
{
    SPixelSymbolTable table;
    SGen4PixelShaderKernelProgramCacheKey key{};
    SProbeScript probe;
    PS* d = nullptr;
    SProbed(const CPixelShader* shader, EPixelShape shape = EPixelShape::SIMD16) : table(shape)
    {
        EXPECT_EQ(lirtest::CPixelProbe::Create(nullptr, kFamily7, table.shape.executionSize, shader,
                                               &key, table.table, probe, d),
                  1u);
    }
    ~SProbed() { PS::Delete(d); }
    SProbed(const SProbed&) = delete;
    SProbed& operator=(const SProbed&) = delete;
    PS* operator->() const { return d; }
};

// The predicate sources the unwritten-destination pass gave each instruction of the list.
std::vector<unsigned int> PredicateSources(const lirtest::LIRList& lir)
{
    std::vector<unsigned int> counts;
    for (unsigned int i = 0; i < lir.size(); ++i)
    {
        counts.push_back(lir[i]->GetNumPredicateRegSources());
    }
    return counts;
}

std::vector<std::string> Dumps(const lirtest::LIRList& lir)
{
    std::vector<std::string> text;
    for (unsigned int i = 0; i < lir.size(); ++i)
    {
        text.push_back(lirtest::DumpInstruction(*lir[i]));
    }
    return text;
}
} // namespace

TEST(CGen4PixelShaderDecomposerLayout, TheMainFunctionIsPrologInstructionsEpilog)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DR(0), ir::In(0)), ir::Add(ir::DR(1), ir::R(0), ir::In(1)),
                             ir::Mov(ir::DOut(0), ir::R(1))},
                            ir::SPixelDecls().Input(0).Input(1).Output(0));
    SProbed p(s.shader);
    ASSERT_NE(p.d, nullptr);
    // With functions the main one is the shader's first: not yet before it is decomposed.
    EXPECT_FALSE(p->DecomposingMainFunction());
    lirtest::LIRList lir;
    EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 1u);
    // The end instruction leaves nothing.
    EXPECT_EQ(p.probe.log,
              (CProbeLog{"Prolog", "UnarySIMD(1)", "BinarySIMD(7)", "UnarySIMD(1)", "Epilog"}));
    ASSERT_EQ(lir.size(), 5u);
    // Every instruction, prolog and epilog included, went through the unwritten-destination
    // pass: each marker writes only x of its register.
    EXPECT_EQ(PredicateSources(lir), (std::vector<unsigned int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(p->CurrentFunction(), s.main);
    EXPECT_TRUE(p->DecomposingMainFunction());
    EXPECT_EQ(p->CurrentShaderFunctionNumber(), 0u);
}

TEST(CGen4PixelShaderDecomposerLayout, AnEmptyMainFunctionStillGetsPrologAndEpilog)
{
    ir::SBuiltPixelShader s({}, ir::SPixelDecls().Output(0));
    SProbed p(s.shader);
    ASSERT_NE(p.d, nullptr);
    lirtest::LIRList lir;
    EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 1u);
    EXPECT_EQ(p.probe.log, (CProbeLog{"Prolog", "Epilog"}));
    EXPECT_EQ(lir.size(), 2u);
}

TEST(CGen4PixelShaderDecomposerLayout, OtherFunctionsGetNeitherPrologNorEpilog)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))}, ir::SPixelDecls().Output(0));
    CShaderFunction* other = nullptr;
    ASSERT_EQ(CShaderFunction::Create(false, 1, 5, other), 1u);
    CShaderInstruction in = ir::Mov(ir::DR(2), ir::R(3)).Get();
    ASSERT_EQ(other->GetInstructionList()->AddInstruction(in), 1u);
    ASSERT_EQ(other->GetInstructionList()->FindInstructionPointers(), 1u);
    ASSERT_EQ(s.shader->AddFunction(other), 1u);

    SProbed p(s.shader);
    ASSERT_NE(p.d, nullptr);
    lirtest::LIRList lir;
    EXPECT_EQ(p->DecomposeFunction(other, lir.get()), 1u);
    EXPECT_EQ(p.probe.log, (CProbeLog{"UnarySIMD(1)"}));
    EXPECT_FALSE(p->DecomposingMainFunction());
    EXPECT_EQ(p->CurrentShaderFunctionNumber(), 5u);
    EXPECT_FALSE(p->ChannelSerialDecomposer()->DecomposingMainFunction());
    EXPECT_EQ(PredicateSources(lir), (std::vector<unsigned int>{1}));
    CShaderFunction::Delete(other);
}

TEST(CGen4PixelShaderDecomposerLayout, WithoutFunctionsOnlyTheNullFunctionIsTheMainOne)
{
    CPixelShader* shader = nullptr;
    ASSERT_EQ(CPixelShader::Create(SHADER_VERSION_1, shader), 1u);
    CShaderFunction* loose = nullptr;
    ASSERT_EQ(CShaderFunction::Create(true, 0, 0, loose), 1u);
    {
        SProbed p(shader);
        ASSERT_NE(p.d, nullptr);
        EXPECT_TRUE(p->DecomposingMainFunction());
        lirtest::LIRList lir;
        // The function is not the shader's: no prolog, and it is not the main one any more.
        EXPECT_EQ(p->DecomposeFunction(loose, lir.get()), 1u);
        EXPECT_TRUE(p.probe.log.empty());
        EXPECT_FALSE(p->DecomposingMainFunction());
        EXPECT_EQ(p->DecomposeFunction(nullptr, lir.get()), 1u);
        EXPECT_EQ(p.probe.log, (CProbeLog{"Prolog", "Epilog"}));
    }
    CShaderFunction::Delete(loose);
    CPixelShader::Delete(shader);
}

TEST(CGen4PixelShaderDecomposerLayout, AFailureInTheMiddleKeepsWhatCameBeforeAndStops)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DR(0), ir::In(0)), ir::Add(ir::DR(1), ir::R(0), ir::In(1)),
                             ir::Mov(ir::DOut(0), ir::R(1))},
                            ir::SPixelDecls().Input(0).Input(1).Output(0));
    SProbed p(s.shader);
    ASSERT_NE(p.d, nullptr);
    p.probe.answers[7] = 2;
    lirtest::LIRList lir;
    EXPECT_EQ(p->DecomposeFunction(s.main, lir.get()), 2u);
    EXPECT_EQ(p.probe.log, (CProbeLog{"Prolog", "UnarySIMD(1)", "BinarySIMD(7)"}));
    // No epilog, and no unwritten-destination pass.
    EXPECT_EQ(PredicateSources(lir), (std::vector<unsigned int>{0, 0, 0}));
}

TEST(CGen4PixelShaderDecomposerLayout, OutputMovesBypassTheDispatchOnlyWithoutFlowControl)
{
    struct Case
    {
        const char* name;
        ir::Program program;
        const char* logged; // the entry of the move, the last one logged
        unsigned int ifDepth;
    };
    const ir::CIns satAll = ir::Mov(ir::DOut(0).Saturate(), ir::In(0));
    const ir::CIns satXyz = ir::Mov(ir::DOut(0, 0x7).Saturate(), ir::In(0));
    const Case cases[] = {
        // The shader reports output 0 saturated: the render-target write clamps it, so the
        // move itself goes straight to the unary handler without its clamp.
        {"full-mask saturating move", {satAll}, "UnarySIMD(1)", 0},
        // Not reported saturated: the move keeps its clamp.
        {"partial saturating move", {satXyz}, "UnarySIMD(1) sat", 0},
        {"move into a temporary",
         {ir::Mov(ir::DR(0).Saturate(), ir::In(0))},
         "UnarySIMD(1) sat",
         0},
        // With flow control every instruction goes through the dispatch, which keeps the
        // if depth.
        {"inside flow control",
         {ir::If(SHADER_CONDITIONAL_ZERO, ir::In(0).X()), satAll},
         "UnarySIMD(1) sat",
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ir::SBuiltPixelShader s(c.program, ir::SPixelDecls().Input(0).Output(0));
        SProbed p(s.shader);
        ASSERT_NE(p.d, nullptr);
        lirtest::LIRList lir;
        for (unsigned int i = 0; i < c.program.size(); ++i)
        {
            EXPECT_EQ(p->Decompose(i, s.main->GetInstructionList(), lir.get()), 1u);
        }
        ASSERT_FALSE(p.probe.log.empty());
        EXPECT_EQ(p.probe.log.back(), c.logged);
        EXPECT_EQ(p->ChannelSerialDecomposer()->GetIfDepth(), c.ifDepth);
    }
}

TEST(CGen4PixelShaderDecomposerLayout, StoresCopyPerPassAndMirrorIndexedRegisters)
{
    struct Case
    {
        const char* name;
        EPixelShape shape;
        SHADER_REGISTER_FILE file;
        unsigned int reg, channel, value, valueChannel;
        std::vector<std::string> lir;
        unsigned int outputWrites;
    };
    // Output 1 is indexed, input 2 is indexed; indexed inputs take 8 scratch registers, so
    // the output scratch base is 8.
    const Case cases[] = {
        {"indexed output, two passes",
         EPixelShape::SIMD32,
         SHADER_REGISTER_FILE_OUTPUT,
         1,
         2,
         0,
         1,
         {// passes 0 and 1: Output(1, 2, p) <- D(0, 1, p)
          "COPYREG (16) r[30024,30025] <- r[1204,1205]",
          "COPYREG (16) r[30026,30027] <- r[1206,1207]",
          // ((4 x 1 + 2) x 2 + p) x 2 + 8: 32 and 34
          "WRITEBLOCKSCRATCHREG_I (16) <- r1, r[1204,1205], #0x20 {MrfSrc(3)}",
          "WRITEBLOCKSCRATCHREG_I (16) <- r2, r[1206,1207], #0x22 {MrfSrc(3)}"},
         2},
        {"plain output",
         EPixelShape::SIMD16,
         SHADER_REGISTER_FILE_OUTPUT,
         0,
         3,
         1,
         0,
         // Output(0, 3, 0) <- D(1, 0, 0)
         {"COPYREG (16) r[30012,30013] <- r[1216,1217]"},
         0},
        {"indexed input, scratch form",
         EPixelShape::SIMD16,
         SHADER_REGISTER_FILE_INPUT,
         2,
         1,
         0,
         3,
         {// Input(2, 1, 0) <- D(0, 3, 0); then at (4 x 2 + 1) x 2 = 18, no base
          "COPYREG (16) r[20036,20037] <- r[1212,1213]",
          "WRITEBLOCKSCRATCHREG_I (16) <- r1, r[1212,1213], #0x12 {MrfSrc(3)}"},
         0},
        {"indexed input, SIMD8 index form",
         EPixelShape::SIMD8,
         SHADER_REGISTER_FILE_INPUT,
         2,
         0,
         0,
         0,
         // Input(2, 0, 0, 0) <- D(0, 0, 0, 0); no scratch copy
         {"COPYREG (8) r20032 <- r1200"},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ir::SBuiltPixelShader s(
            {ir::Mov(ir::DOut(0), ir::In(0))},
            ir::SPixelDecls().Input(0).Output(0).Output(1).IndexedInputs(2, 2).IndexedOutputs(1,
                                                                                              1));
        SProbed p(s.shader, c.shape);
        ASSERT_NE(p.d, nullptr);
        for (unsigned int i = 0; i < 8; ++i)
        {
            p.table->AllocateIndexedInputScratchRegister();
        }
        lirtest::LIRList lir;
        EXPECT_EQ(p->StoreRegister(lir.get(), c.value, static_cast<SHADER_CHANNEL>(c.valueChannel),
                                   c.file, c.reg, static_cast<SHADER_CHANNEL>(c.channel)),
                  1u);
        EXPECT_EQ(Dumps(lir), c.lir);
        EXPECT_EQ(p->GetNumOutputScratchSpaceWrites(), c.outputWrites);
    }
}

TEST(CGen4PixelShaderDecomposerLayout, StoredRegistersAreReadBackAtTheSameScratchRows)
{
    // Input 2 and output 1 are indexed; what StoreRegister writes to scratch, the channel-serial
    // loads read at the same rows: the indexed-input source load (element 2) and the
    // destination load of the indexed output.
    ir::SBuiltPixelShader s(
        {ir::Mov(ir::DOut(0), ir::In(0))},
        ir::SPixelDecls().Input(0).Output(0).Output(1).IndexedInputs(2, 2).IndexedOutputs(1, 1));
    auto rows = [](const lirtest::LIRList& lir)
    {
        std::vector<std::string> found;
        for (const std::string& line : Dumps(lir))
        {
            if (line.find("SCRATCHREG") != std::string::npos)
            {
                const size_t at = line.rfind("#0x");
                found.push_back(line.substr(at, line.find(" {") - at));
            }
        }
        return found;
    };
    for (EPixelShape shape : {EPixelShape::SIMD16, EPixelShape::SIMD32})
    {
        SProbed p(s.shader, shape);
        ASSERT_NE(p.d, nullptr);
        for (unsigned int i = 0; i < 8; ++i)
        {
            p.table->AllocateIndexedInputScratchRegister();
        }
        CGen4ChannelSerialShaderDecomposer* cs = p->ChannelSerialDecomposer();
        ASSERT_NE(cs, nullptr);
        const SGen4LIRInstructionFlags flags = g_cInitGen4LIRInstructionFlags;
        for (SHADER_REGISTER_FILE file : {SHADER_REGISTER_FILE_INPUT, SHADER_REGISTER_FILE_OUTPUT})
        {
            SCOPED_TRACE(file);
            const unsigned int reg = file == SHADER_REGISTER_FILE_INPUT ? 2 : 1;
            lirtest::LIRList stored;
            ASSERT_EQ(
                p->StoreRegister(stored.get(), 0, SHADER_CHANNEL_X, file, reg, SHADER_CHANNEL_Z),
                1u);
            lirtest::LIRList loaded;
            if (file == SHADER_REGISTER_FILE_INPUT)
            {
                ir::SOperand input = ir::In(reg).IndexedBy(SHADER_REGISTER_FILE_TEMP, 1, 0).Z();
                ASSERT_EQ(cs->LoadSourceRegister(flags, ir::Mov(ir::DR(0), input).Get(), 0, 2,
                                                 loaded.get()),
                          1u);
            }
            else
            {
                ASSERT_EQ(cs->LoadDestinationRegister(flags, ir::Mov(ir::DOut(reg), ir::R(0)).Get(),
                                                      0, 2, loaded.get()),
                          1u);
            }
            EXPECT_EQ(rows(stored).size(), p.table.shape.passes);
            EXPECT_EQ(rows(loaded), rows(stored));
        }
    }
}

TEST(CGen4PixelShaderDecomposerLayout, StoresOutsideTheTableOrTheFilesAnswerTwo)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DOut(0), ir::In(0))}, ir::SPixelDecls().Output(0));
    SProbed p(s.shader); // 4 inputs and 4 outputs
    ASSERT_NE(p.d, nullptr);
    struct Case
    {
        SHADER_REGISTER_FILE file;
        unsigned int reg, channel;
    } const cases[] = {
        {SHADER_REGISTER_FILE_TEMP, 0, 0},   {SHADER_REGISTER_FILE_CONSTANT, 0, 0},
        {SHADER_REGISTER_FILE_OUTPUT, 4, 0}, {SHADER_REGISTER_FILE_INPUT, 9, 0},
        {SHADER_REGISTER_FILE_INPUT, 0, 4},  {SHADER_REGISTER_FILE_OUTPUT, 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases)
    {
        lirtest::LIRList lir;
        EXPECT_EQ(p->StoreRegister(lir.get(), 0, static_cast<SHADER_CHANNEL>(0), c.file, c.reg,
                                   static_cast<SHADER_CHANNEL>(c.channel)),
                  2u)
            << c.file << " " << c.reg << " " << c.channel;
        EXPECT_EQ(lir.size(), 0u);
    }
    EXPECT_EQ(p->GetNumOutputScratchSpaceWrites(), 0u);
}

TEST(CGen4PixelShaderDecomposerLayout, WithoutMemoryTheLayoutAndTheStoresAnswerEight)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DR(0), ir::In(0)), ir::Mov(ir::DOut(0), ir::R(0))},
                            ir::SPixelDecls().Input(0).Output(0).IndexedOutputs(0, 0));
    gfxtest::ForEachAllocationFailure(
        [&](gfxtest::AllocFailurePoint& a)
        {
            SProbed p(s.shader, EPixelShape::SIMD32);
            ASSERT_NE(p.d, nullptr);
            lirtest::LIRList lir;
            a.Arm();
            const RETVAL laid = p->DecomposeFunction(s.main, lir.get());
            const RETVAL stored =
                (laid & 1) != 0 ? p->StoreRegister(lir.get(), 0, static_cast<SHADER_CHANNEL>(1),
                                                   SHADER_REGISTER_FILE_OUTPUT, 0,
                                                   static_cast<SHADER_CHANNEL>(2))
                                : 0;
            if (a.Disarm())
            {
                // A marker, a list slot, the instruction reads, a store's instruction: 8. (The
                // unwritten-destination pass may lose a predicate source without a result.)
                EXPECT_TRUE(laid == 8u || stored == 8u || (laid == 1u && stored == 1u));
            }
            else
            {
                EXPECT_EQ(laid, 1u);
                EXPECT_EQ(stored, 1u);
                EXPECT_EQ(lir.size(), 4u + 4u);
            }
        });
}

// The kernel function list over the real decomposer, no marker in between: the main function's
// LIR is the list the decomposer lays down for the function by itself, the prolog, the real
// channel-serial moves (a register copy per channel, into the temporary and then the output),
// the epilog, and it ends with the write that ends the thread.
TEST(CGen4PixelShaderDecomposerLayout, TheKernelFunctionListDecomposesThroughThePixelDecomposer)
{
    ir::SBuiltPixelShader s({ir::Mov(ir::DR(0), ir::In(0)), ir::Mov(ir::DOut(0), ir::R(0))},
                            ir::SPixelDecls()
                                .Input(0, SHADER_USAGE_COLOR, SHADER_INTERPOLATION_MODE_CONSTANT)
                                .Output(0)
                                .Compiled());
    auto scene = [&](lirtest::SPixelStageScene& sc)
    {
        sc.key.NonOrthogonalState.SetColorWriteEnable(true);
        return sc.Create();
    };
    lirtest::SPixelStageScene direct(7, EPixelShape::SIMD16, s.shader);
    ASSERT_TRUE(scene(direct));
    ASSERT_EQ(direct.d->DecomposeFunction(s.main, direct.g.list.get()), 1u);
    lirtest::SPixelStageScene listed(7, EPixelShape::SIMD16, s.shader);
    ASSERT_TRUE(scene(listed));
    CGen4KernelFunctionList* list = nullptr;
    ASSERT_EQ(CGen4KernelFunctionList::Create(kFamily7, s.shader, g_cGen4InitKernelCompilerControls,
                                              listed.d, list),
              1u);
    ASSERT_EQ(list->GetFunctionCount(), 1u);
    const CGen4KernelFunction* main = list->GetMainFunction();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetShaderFunction(), s.main);
    const CGen4LIRInstructionList* lir = main->GetInstructionList();
    const std::string dump = lirtest::DumpList(*lir);
    EXPECT_EQ(dump, lirtest::DumpList(*direct.g.list.get()));
    // Per channel the body stores once into r0 and once into o0 (the prolog's starting value
    // is the output's other store).
    auto stores = [&](unsigned int first)
    {
        const std::string line =
            "COPYREG (16) r[" + std::to_string(first) + "," + std::to_string(first + 1) + "] <- ";
        unsigned int n = 0;
        for (size_t at = dump.find(line); at != std::string::npos; at = dump.find(line, at + 1))
        {
            ++n;
        }
        return n;
    };
    for (unsigned int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(stores(csreg::Temporary(0, c, 0, 0)), 1u) << c;
        EXPECT_EQ(stores(csreg::Output(0, c, 0, 0)), 2u) << c;
    }
    ASSERT_GT(lir->GetNumInstructions(), 0u);
    const CGen4LIRInstruction* last = lir->GetInstruction(lir->GetNumInstructions() - 1);
    ASSERT_EQ(last->GetLIRInstructionType(), GEN4_LIR_INSTRUCTION_TYPE_PS_WRITE_RT);
    EXPECT_TRUE(static_cast<const CGen4PSWriteRTInstruction*>(last)->GetLastWrite());
    CGen4KernelFunctionList::Delete(list);
}
