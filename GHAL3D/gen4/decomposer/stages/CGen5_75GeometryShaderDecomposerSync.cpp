// CGen5_75GeometryShaderDecomposerSync.cpp: the family-7 geometry kernel's synchronisation
// with the fixed-function unit (the FF_SYNC message, which reports the thread's primitive
// count, may allocate its URB handle and returns the four stream vertex buffer indices) and
// its prolog, which sets up the registers of vertex buffering and of the run-time emit
// bookkeeping.
#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryLIRSequence.h"
#include "GHAL3D/gen4/decomposer/stages/CGen4GeometryShaderDecomposer.h"
#include "GHAL3D/gen4/lir/instructions/CGen4GSURBInstruction.h"
#include "GHAL3D/shader/CGeometryShader.h"
#include "GHAL3D/shader/CShaderDecl.h"
#include "GHAL3D/shader/CStreamOutput.h"

#include <cstdint>
#include <new>
#include <vector>

namespace GHAL3D
{
namespace
{
using geometry::CSequence;
using geometry::Replicate;
using geometry::Succeeded;

constexpr RETVAL kUnsupported = 2;
constexpr unsigned int kWriteMaskX = 0x1;
constexpr unsigned int kWriteMaskY = 0x2;
constexpr unsigned int kSyncExecutionSize = 8;
// A returned handle word above this carries a handle in its low 31 bits.
constexpr uint32_t kHandleValid = 0x80000000u;
constexpr uint32_t kHandleMask = 0x7FFFFFFFu;
// The work-arounds of the allocate decision with stream output and no rasterization.
constexpr unsigned int kSyncAllocateWaByte = 38;
constexpr unsigned char kSyncAllocateWaMask = 0x10;
constexpr unsigned int kLateAllocateWaByte = 57;
constexpr unsigned char kLateAllocateWaMask = 0x04;
// The byte masks 01, 02, 04, 08 and 10, 20, 40, 80 with which single cut bits are tested.
constexpr uint32_t kBitPositionsLow = 0x08040201u;
constexpr uint32_t kBitPositionsHigh = 0x80402010u;

// One unsigned-dword immediate (MOV_I) or packed float-vector immediate (VFMOV_I) move.
void MoveImmediate(CSequence& s, GEN4_CPIL_OPCODE opcode, unsigned int destination,
                   unsigned int mask, uint32_t value)
{
    CGen4CPALUInstruction* move = s.Alu(opcode);
    if (move != nullptr)
    {
        move->SetRegDestination(0, 0, destination);
        move->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
        move->SetImmSourceValue(0, value);
    }
    s.Append(move);
}

// The registers first .. first + count - 1 joined into one block (a no-op for the register
// allocator's sake: the block is addressed as a whole).
void JoinBlock(CSequence& s, PLATFORM platform, unsigned int executionSize,
               const std::vector<unsigned int>& registers)
{
    if (!s.Ok() || registers.empty())
    {
        return;
    }
    CGen4CommonJoinInstruction* join = nullptr;
    s.Set(CGen4CommonJoinInstruction::Create(platform, GEN4_COMMONIL_OPCODE_JOINREG, executionSize,
                                             1, static_cast<unsigned int>(registers.size()),
                                             join));
    if (join == nullptr)
    {
        return;
    }
    for (unsigned int k = 0; k < registers.size(); ++k)
    {
        join->SetRegSource(k, 0, registers[k]);
        join->SetRegDestination(0, k, registers[k]);
    }
    s.Append(join);
}
} // namespace

RETVAL CGen5_75GeometryShaderDecomposer::FFSync(CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    const CStreamOutput* so = GetStreamOutput();
    const bool passThrough = GeometryShader() != nullptr && GeometryShader()->IsPassThrough();
    const unsigned int h = t->URBMessageHeader();
    const unsigned int d00 = t->D(0, 0);
    const unsigned int d01 = t->D(0, 1);
    const unsigned int counter = t->NumGeometryShaderPrimitives();
    const unsigned int p = GetVerticesPerPrimitive();
    CSequence s(Platform(), GetExecutionSize(), *t, list);

    // 1-3: the primitive count into dword 1 and, with stream output, the count and the count
    // of stream-output vertices into the halves of dword 0.
    s.Split(h, h + 1);
    const unsigned int mask = (passThrough ? 0u : kWriteMaskY) | (so != nullptr ? kWriteMaskX : 0u);
    if (!HasFlowControl())
    {
        MoveImmediate(s, GEN4_CPIL_OPCODE_MOV_I, h, mask, m_StaticPrimitiveCount);
        if (so != nullptr)
        {
            CGen4GSALUInstruction* both = s.Gs(GEN4_GSIL_OR_IMM, GetExecutionSize(), 1);
            if (both != nullptr)
            {
                both->SetRegDestination(0, 0, h);
                both->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
                both->SetRegSource(0, 0, h);
                both->SetImmSourceValue(0, (m_StaticPrimitiveCount * p) << 16);
            }
            s.Append(both);
        }
    }
    else
    {
        CGen4GSALUInstruction* move = s.Gs(GEN4_GSIL_MOV, GetExecutionSize(), 1);
        if (move != nullptr)
        {
            move->SetRegDestination(0, 0, h);
            move->SetRegDestinationWriteMask(0, SShaderWriteMask(mask));
            move->SetRegSource(0, 0, counter);
            move->SetRegSourceSwizzle(0, Replicate(0));
        }
        s.Append(move);
        if (so != nullptr)
        {
            // The product's low 32 bits land in the second destination, S(0,0).
            CGen4CPALUInstruction* product = s.Alu(GEN4_CPIL_OPCODE_INTMUL_I);
            if (product != nullptr)
            {
                product->SetRegDestination(0, 0, t->S(1, 0));
                product->SetRegDestination(1, 0, t->S(0, 0));
                product->SetRegSource(0, 0, counter);
                product->SetImmSourceValue(0, p << 16);
            }
            s.Append(product);
            CGen4CPALUInstruction* both = s.Alu(GEN4_CPIL_OPCODE_OR);
            if (both != nullptr)
            {
                both->SetRegDestination(0, 0, h);
                both->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
                both->SetRegSource(0, 0, h);
                both->SetRegSource(1, 0, t->S(0, 0));
            }
            s.Append(both);
        }
    }
    // 4, 5: the header and the response as whole hardware registers.
    s.Join(h, h + 1, h, h + 1);
    s.Join(d00, d01, d00, d01);

    // 6: whether the message allocates the thread's URB handle.
    bool allocate = true;
    if (so != nullptr && !GetRasterizationEnable())
    {
        allocate = GhalWaBit(GlobalData(), kSyncAllocateWaByte, kSyncAllocateWaMask) &&
                   !GhalWaBit(GlobalData(), kLateAllocateWaByte, kLateAllocateWaMask);
    }
    if (so != nullptr)
    {
        m_NoAllocation = !allocate;
    }

    // 7, 8: the message, and its response split again.
    if (s.Ok())
    {
        CGen4GSURBInstruction* sync = nullptr;
        s.Set(CGen4GSURBInstruction::Create(Platform(), GEN4_GSIL_FF_SYNC, kSyncExecutionSize, 1, 1,
                                            0, false, false, false, allocate,
                                            G4HDL::EU_URB_SWIZZLE_CONTROL{}, sync));
        if (sync != nullptr)
        {
            sync->SetRegSource(0, 0, h);
            sync->SetRegSource(0, 1, h + 1);
            sync->SetRegDestination(0, 0, d00);
            sync->SetRegDestination(0, 1, d01);
        }
        s.Append(sync);
    }
    s.Split(d00, d01);

    // 9: the stream vertex buffer indices of the declared slots: slots 0-2 from response
    // dwords 1-3, slot 3 from dword 4.
    if (so != nullptr)
    {
        for (unsigned int i = 0; i < 4; ++i)
        {
            if (!so->IsSlotDeclared(i))
            {
                continue;
            }
            CGen4GSALUInstruction* move = s.Gs(GEN4_GSIL_MOV, GetExecutionSize(), 1);
            if (move != nullptr)
            {
                move->SetRegDestination(0, 0, t->StreamVertexBufferIndex(i));
                move->SetRegSource(0, 0, i < 3 ? d00 : d01);
                move->SetRegSourceSwizzle(0, Replicate(i < 3 ? i + 1 : 0));
            }
            s.Append(move);
        }
    }

    // 10: a returned handle replaces header dword 0.
    if (allocate)
    {
        CGen4CPComparisonInstruction* test =
            s.Compare(GEN4_CPIL_OPCODE_UCMP_I, SHADER_COMPARISON_GT, GetExecutionSize());
        if (test != nullptr)
        {
            test->SetRegSource(0, 0, d00);
            test->SetRegSourceSwizzle(0, Replicate(0));
            test->SetImmSourceValue(0, kHandleValid);
        }
        s.Append(test);
        s.If();
        s.Split(h, h + 1);
        CGen4GSALUInstruction* handle = s.Gs(GEN4_GSIL_AND_IMM, GetExecutionSize(), 1);
        if (handle != nullptr)
        {
            handle->SetRegDestination(0, 0, h);
            handle->SetRegDestinationWriteMask(0, SShaderWriteMask(kWriteMaskX));
            handle->SetRegSource(0, 0, d00);
            handle->SetImmSourceValue(0, kHandleMask);
        }
        s.Append(handle);
        s.Flow(GEN4_COMMONIL_OPCODE_ENDIF);
    }
    return s.Result();
}

RETVAL CGen5_75GeometryShaderDecomposer::AddProlog(CGen4LIRInstructionList* list)
{
    m_SVBIPostIncrementMode = GeometryShader() != nullptr && GeometryShader()->IsPassThrough() &&
                          !GetRasterizationEnable() && GetStreamOutput() != nullptr;
    const RETVAL result = CGen4GeometryShaderDecomposer::AddProlog(list);
    if (!Succeeded(result))
    {
        return result;
    }
    return InitializeBufferingRegisters(list);
}

RETVAL CGen5_75GeometryShaderDecomposer::InitializeBufferingRegisters(
    CGen4LIRInstructionList* list)
{
    const CGen4GeometryShaderSymbolTable* t = GeometrySymbolTable();
    if (list == nullptr || t == nullptr)
    {
        return kUnsupported;
    }
    const bool registers = !t->IsBufferedOutputGRFsLimitExceeded();
    const unsigned int m = MaxOutputVertexCount();
    const unsigned int o = DeclaredOutputs();
    // Slots the table does not hold would name register 0, the message header: refuse them
    // before anything is written.
    if (registers && (uint64_t(3) * m > t->GetNumOutputBufferedVertexHeaders() ||
                      uint64_t(m) * o > t->GetNumOutputBufferedVertices()))
    {
        return kUnsupported;
    }
    CSequence s(Platform(), GetExecutionSize(), *t, list);
    const unsigned int all = 0xF;
    try
    {
        if (HasFlowControl())
        {
            std::vector<unsigned int> cuts;
            for (unsigned int i = 0; i < 8; ++i)
            {
                MoveImmediate(s, GEN4_CPIL_OPCODE_VFMOV_I, t->BitSet(i), all, 0);
                cuts.push_back(t->BitSet(i));
            }
            JoinBlock(s, Platform(), GetExecutionSize(), cuts);
            MoveImmediate(s, GEN4_CPIL_OPCODE_MOV_I, t->BitPos(), kWriteMaskX, kBitPositionsLow);
            MoveImmediate(s, GEN4_CPIL_OPCODE_MOV_I, t->BitPos(), kWriteMaskY, kBitPositionsHigh);
            MoveImmediate(s, GEN4_CPIL_OPCODE_VFMOV_I, t->NumGeometryShaderPrimitives(), all, 0);
        }
        MoveImmediate(s, GEN4_CPIL_OPCODE_VFMOV_I, t->NumSOPrimsWritten(), all, 0);
        if (registers)
        {
            std::vector<unsigned int> block;
            for (unsigned int i = 0; i < 3 * m; ++i)
            {
                MoveImmediate(s, GEN4_CPIL_OPCODE_VFMOV_I, t->OutputBufferedVertexHeaders(i), all,
                              0);
                block.push_back(t->OutputBufferedVertexHeaders(i));
            }
            JoinBlock(s, Platform(), GetExecutionSize(), block);
            if (HasFlowControl())
            {
                MoveImmediate(s, GEN4_CPIL_OPCODE_VFMOV_I, t->OutputBufferedVertexHeadersOffset(),
                              all, 0);
            }
            block.clear();
            for (unsigned int i = 0; i < m * o; ++i)
            {
                MoveImmediate(s, GEN4_CPIL_OPCODE_VFMOV_I, t->OutputBufferedVertices(i), all, 0);
                block.push_back(t->OutputBufferedVertices(i));
            }
            JoinBlock(s, Platform(), GetExecutionSize(), block);
            if (HasFlowControl())
            {
                MoveImmediate(s, GEN4_CPIL_OPCODE_VFMOV_I, t->OutputBufferedVerticesOffset(), all,
                              0);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return 8;
    }
    return s.Result();
}
} // namespace GHAL3D
