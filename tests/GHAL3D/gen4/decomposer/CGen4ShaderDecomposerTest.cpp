// Tests of the decomposer base: the four construction values, the default of every virtual
// operation, the data-port message unit size per family and alignment, and the integer-source
// workaround test over opcodes, workaround bits and source modifiers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GHAL3D/gen4/decomposer/CGen4ShaderDecomposer.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/core/CGen4LIRInstructionList.h"
#include "GHAL3D/gen4/lir/core/CGen4ShaderSymbolTable.h"
#include "support/FakeGhalInterface.h"
#include "support/shader/ShaderIRBuilder.h"

using namespace GHAL3D;
namespace ir = gfxtest::ir;

namespace
{
// The base alone, as the channel-parallel and stage decomposers construct it.
struct BaseDecomposer
{
    // Stays null until CompleteCreate fills it, so a failed creation leaves null here. The
    // constructor can only record that with EXPECT, because gtest's ASSERT macros return from the
    // function and cannot be used in a constructor. Each test therefore checks d.d against null
    // itself before its first call through the arrow operator.
    CGen4ShaderDecomposer* d = nullptr;
    BaseDecomposer(const void* globalData, PLATFORM platform, unsigned int executionSize,
                   const CGen4ShaderSymbolTable* symbols)
    {
        EXPECT_EQ(CompleteCreate(
                      new CGen4ShaderDecomposer(globalData, platform, executionSize, symbols), d),
                  1u);
    }
    ~BaseDecomposer() { CGen4ShaderDecomposer::Delete(d); }
    // Copying is off because the destructor deletes the pointer: two wrappers holding the same
    // decomposer would delete it twice.
    BaseDecomposer(const BaseDecomposer&) = delete;
    BaseDecomposer& operator=(const BaseDecomposer&) = delete;
    CGen4ShaderDecomposer* operator->() const { return d; }
};

struct List
{
    CGen4LIRInstructionList* list = nullptr;
    List() { EXPECT_EQ(CGen4LIRInstructionList::Create(list), 1u); }
    ~List() { CGen4LIRInstructionList::Delete(list); }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
};

// Lets a case table keep the alignment as a plain number beside the family and the expected units,
// and turns it into the parameter type at the call.
DATA_PORT_MESSAGE_ALIGN Align(unsigned int value)
{
    return static_cast<DATA_PORT_MESSAGE_ALIGN>(value);
}
} // namespace

TEST(CGen4ShaderDecomposer, KeepsItsConstructionValues)
{
    gfxtest::FakeGhalInterface ghal;
    const PLATFORM platform = {10, 6, 6};
    CGen4ShaderSymbolTable* symbols = nullptr;
    ASSERT_EQ(CompleteCreate(new CGen4ShaderSymbolTable(2, 0, 0, 0, 0), symbols), 1u);
    {
        // The inner block ends the decomposer's life before the symbol table is looked at again,
        // so the count read after the block covers both construction and deletion.
        BaseDecomposer d(ghal.GlobalData(), platform, 4, symbols);
        ASSERT_NE(d.d, nullptr);
        EXPECT_EQ(d->GetExecutionSize(), 4u);
        EXPECT_EQ(d->GlobalData(), ghal.GlobalData());
        EXPECT_EQ(d->Platform().CoreFamily, 6u);
        EXPECT_EQ(d->Platform().SecondWord, 6u);
        EXPECT_EQ(d->SymbolTable(), symbols);
        EXPECT_EQ(d->GetRefCount(), 1u); // Create's reference only: it owns nothing
    }
    // Still one reference after the decomposer is gone: whatever it did with the table in between
    // is balanced, and the table has outlived it. A release without a matching reference would
    // have dropped the count and made the Delete below a second one.
    EXPECT_EQ(symbols->GetRefCount(), 1u);
    CGen4ShaderSymbolTable::Delete(symbols);
}

TEST(CGen4ShaderDecomposer, EveryOperationHasItsNeutralDefault)
{
    // Null global data and a null symbol table are passed on purpose of the checks below: every
    // default must be answered without either of them.
    BaseDecomposer d(nullptr, PLATFORM{10, 7, 7}, 8, nullptr);
    ASSERT_NE(d.d, nullptr);

    // Sampler, resource, UAV and shared-memory queries: false and 0, the return types and the
    // stride 7.
    for (unsigned int i : {0u, 1u, 15u, 127u})
    {
        EXPECT_FALSE(d->GetSamplerColorSpaceConversionEnable(i));
        EXPECT_EQ(d->GetSamplerColorSpaceConversionMode(i), 0u);
        EXPECT_FALSE(d->GetSamplerChromaKeyEnable(i));
        EXPECT_EQ(d->GetSamplerChromaKeyMode(i), 0u);
        EXPECT_FALSE(d->GetForceSampleInstruction(i));
        EXPECT_EQ(d->GetShaderResourceType(i), 0u);
        EXPECT_EQ(d->GetShaderUAVType(i), 0u);
        EXPECT_EQ(d->GetShaderTGSMType(i), 0u);
        EXPECT_EQ(d->GetShaderResourceReturnType(i), 7u);
        EXPECT_EQ(d->GetShaderUAVReturnType(i), 7u);
        EXPECT_EQ(d->GetShaderTGSMReturnType(i), 7u);
        EXPECT_EQ(d->GetShaderResourceStride(i, SHADER_REGISTER_FILE_RESOURCE), 7u);
        EXPECT_EQ(d->GetShaderResourceStride(i, SHADER_REGISTER_FILE_UAV), 7u);
        EXPECT_EQ(d->GetTGSMRegisterByteOffset(i), 0u);
        EXPECT_FALSE(d->IsOutputRegisterIndexed(i));
        EXPECT_FALSE(d->IsInputRegisterIndexed(i));
    }
    EXPECT_EQ(d->GetMaxIndexedInputRegisterNum(), 0u);
    EXPECT_EQ(d->GetNumIndexedInputRegisters(), 0u);
    EXPECT_FALSE(d->UsesScratchSpaceIndirectInputs());
    EXPECT_TRUE(d->DecomposingMainFunction());
    EXPECT_EQ(d->CurrentShaderFunctionNumber(), 0u);

    // Label operations are not supported here; the label getters answer 0.
    EXPECT_EQ(d->PushLoopLabels(), 2u);
    EXPECT_EQ(d->PopLoopLabels(), 2u);
    EXPECT_EQ(d->PushOneJIPLabel(), 2u);
    EXPECT_EQ(d->PopOneJIPLabel(), 2u);
    EXPECT_EQ(d->PushOneBreakLabel(), 2u);
    EXPECT_EQ(d->PopOneBreakLabel(), 2u);
    // 77 is a marker that differs from the 0 the label getters answer. A refused GetFunctionLabel
    // that still cleared its output would leave 0 here, and the check after the call would see it.
    unsigned int label = 77;
    EXPECT_EQ(d->GetFunctionLabel(3, label), 2u);
    EXPECT_EQ(label, 77u) << "the label is left untouched";
    EXPECT_EQ(d->GetLoopLabel(), 0u);
    EXPECT_EQ(d->GetContinueLabel(), 0u);
    EXPECT_EQ(d->GetBreakLabel(), 0u);
    EXPECT_EQ(d->GetJIPLabel(), 0u);
    // False even though GetJIPLabel answers 0 just above, so a 0 label from the base does not go
    // together with a true answer here.
    EXPECT_FALSE(d->NoJIPLabel());
    EXPECT_FALSE(d->UsesIPBasedFlowControl());

    // Counters and depths stay 0 whatever is added or tracked.
    d->AddTemporaryScratchSpaceWrite();
    d->AddOutputScratchSpaceWrite();
    d->AddSpillFillScratchSpaceReadWrite();
    d->TrackMaxIfDepth(5);
    d->TrackMaxLoopDepth(6);
    // The getters are read after the adds and the tracking calls. Read before them, they would be
    // 0 for a decomposer that does count as well, and the check would prove nothing.
    EXPECT_EQ(d->GetNumTemporaryScratchSpaceWrites(), 0u);
    EXPECT_EQ(d->GetNumOutputScratchSpaceWrites(), 0u);
    EXPECT_EQ(d->GetNumSpillFillScratchSpaceReadWrites(), 0u);
    EXPECT_EQ(d->GetMaxIfDepth(), 0u);
    EXPECT_EQ(d->GetMaxLoopDepth(), 0u);
    EXPECT_EQ(d->GetMaxInputAttribute(), 0u);
    // Result 2 marks an operation the base refuses, 1 one that succeeds without doing anything. A
    // stage that needs to record a killed pixel must override this one, while Initialize may be
    // left as it is.
    EXPECT_EQ(d->SetKillsPixel(), 2u);
    EXPECT_EQ(d->Initialize(), 1u);

    // Decomposing succeeds with nothing appended; spill and fill are not supported.
    List list;
    ASSERT_NE(list.list, nullptr);
    EXPECT_EQ(d->DecomposeFunction(nullptr, list.list), 1u);
    EXPECT_EQ(d->DecomposeNull(list.list), 1u);
    EXPECT_EQ(d->Decompose(0, nullptr, list.list), 1u);
    CGen4ShaderDecomposer::CInstructionOrder order;
    CGen4ShaderDecomposer::CInstructionOrder::CIterator position = order.End();
    // A const object without an initializer compiles only because the type sets up its own
    // members, so the flags have defined default values.
    const SGen4LIRInstructionFlags flags;
    EXPECT_EQ(d->InsertRegSpill(flags, list.list, position, order, 20, 2, 5), 2u);
    EXPECT_EQ(d->InsertRegFill(flags, list.list, position, order, 20, 2, 5, false), 2u);
    // Both containers are checked after all five calls: the three decompose calls that succeed and
    // the spill and fill that are refused must alike leave no instruction in the list and no entry
    // in the order.
    EXPECT_EQ(list.list->GetNumInstructions(), 0u);
    EXPECT_EQ(order.GetCount(), 0u);
}

// Alignment matters in families 8 and 9 only. The table holds their neighbours 7 and 10 too, so a
// range test that is off by one at either end fails: {7, 0} expects 1 where {8, 0} expects 16.
TEST(CGen4ShaderDecomposer, DataPortMessageUnitSizeByFamilyAndAlignment)
{
    struct Case
    {
        unsigned int family, align, units;
    };
    const Case cases[] = {
        // Families 8 and 9: 16 for block alignment, 4 for dword alignment, 1 otherwise.
        {8, 0, 16},
        {8, 1, 4},
        {8, 2, 1},
        {8, 9, 1},
        {9, 0, 16},
        {9, 1, 4},
        {9, 3, 1},
        // Every other family counts in single units.
        {3, 0, 1},
        {4, 1, 1},
        {6, 0, 1},
        {7, 0, 1},
        {7, 1, 1},
        {5, 0, 1},
        {10, 0, 1},
        {0, 1, 1},
    };
    for (const Case& c : cases)
    {
        BaseDecomposer d(nullptr, PLATFORM{10, c.family, c.family}, 8, nullptr);
        ASSERT_NE(d.d, nullptr);
        EXPECT_EQ(d->GetDataPortMessageUnitSize(Align(c.align)), c.units)
            << "family " << c.family << ", alignment " << c.align;
    }
}

// The answer is true only when three things meet: the opcode is in the integer set, bit 1 of
// workaround byte 19 is set, and the source asked about has exactly one of negate and absolute.
// The test varies one of them at a time while the others hold.
TEST(CGen4ShaderDecomposer, IntegerSourceWorkaroundNeedsTheOpcodeTheBitAndOneModifier)
{
    gfxtest::FakeGhalInterface ghal;
    BaseDecomposer d(ghal.GlobalData(), PLATFORM{10, 7, 7}, 8, nullptr);
    ASSERT_NE(d.d, nullptr);

    // Source 1 carries the modifiers; source 0 is plain.
    auto instruction = [](unsigned int opcode, bool negate, bool absolute)
    {
        ir::SOperand s = ir::R(2);
        if (negate)
        {
            s = s.Neg();
        }
        if (absolute)
        {
            s = s.Abs();
        }
        return ir::CIns(static_cast<SHADER_OPCODE>(opcode)).S(ir::R(1)).S(s).Get();
    };
    const unsigned int integerOpcodes[] = {3, 52, 53, 54, 55, 56, 57, 66, 76, 79, 131};
    // Holds the direct neighbours of the integer opcodes: 2 and 4 around 3, 51 and 58 around the
    // run 52 to 57, 65 and 67 around 66, and so on up to 130 and 132 around 131. A range drawn one
    // too wide is caught here.
    const unsigned int otherOpcodes[] = {0, 2, 4, 5, 51, 58, 65, 67, 75, 77, 78, 80, 130, 132};

    ghal.Set(19, 0x02);
    for (unsigned int opcode : integerOpcodes)
    {
        EXPECT_TRUE(d->IsIntegerSourceWorkaroundRequired(instruction(opcode, true, false), 1))
            << opcode << ": negate alone";
        EXPECT_TRUE(d->IsIntegerSourceWorkaroundRequired(instruction(opcode, false, true), 1))
            << opcode << ": absolute alone";
        EXPECT_FALSE(d->IsIntegerSourceWorkaroundRequired(instruction(opcode, true, true), 1))
            << opcode << ": both modifiers";
        EXPECT_FALSE(d->IsIntegerSourceWorkaroundRequired(instruction(opcode, false, false), 1))
            << opcode << ": no modifier";
        // Source 1 is negated but source 0 is asked about, so the modifiers have to be read from
        // the source index given and not from the instruction as a whole.
        EXPECT_FALSE(d->IsIntegerSourceWorkaroundRequired(instruction(opcode, true, false), 0))
            << opcode << ": another source's modifier";
    }
    for (unsigned int opcode : otherOpcodes)
    {
        EXPECT_FALSE(d->IsIntegerSourceWorkaroundRequired(instruction(opcode, true, false), 1))
            << opcode;
    }

    // Only bit 1 of byte 19 enables it.
    const CShaderInstruction negated = instruction(52, true, false);
    ghal.Clear();
    EXPECT_FALSE(d->IsIntegerSourceWorkaroundRequired(negated, 1));
    // 0xFD is 1111 1101 in binary: every bit of the byte except bit 1.
    ghal.Set(19, 0xFD);
    EXPECT_FALSE(d->IsIntegerSourceWorkaroundRequired(negated, 1));
    ghal.Clear();
    // The right bit in the bytes on either side, with byte 19 cleared, must not count. Setting
    // byte 19 next, with both neighbours still set, turns the answer to true.
    ghal.Set(18, 0x02).Set(20, 0x02);
    EXPECT_FALSE(d->IsIntegerSourceWorkaroundRequired(negated, 1));
    ghal.Set(19, 0x02);
    EXPECT_TRUE(d->IsIntegerSourceWorkaroundRequired(negated, 1));
    EXPECT_GT(ghal.TableReads(), 0u) << "read through the global data's table";

    // Without global data there is no table and no workaround.
    BaseDecomposer bare(nullptr, PLATFORM{10, 7, 7}, 8, nullptr);
    ASSERT_NE(bare.d, nullptr);
    EXPECT_FALSE(bare->IsIntegerSourceWorkaroundRequired(negated, 1));
}
