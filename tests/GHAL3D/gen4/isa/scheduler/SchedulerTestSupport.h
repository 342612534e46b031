// SchedulerTestSupport.h: what the ISA scheduler's tests share: the surroundings of one
// scheduling call for a core family (a real code-generator context made with its Create, the
// platform table made from it, the pool allocator with its memory statistics made before the
// pool's first allocation, and an empty dependence graph), decoding of builder images
// (support/eu/EUImageBuilder.h) into instruction information and graph nodes, and basic
// blocks over copies of builder code with their built graphs, all of which the fixture
// releases again before the pool goes away; and a context with a kernel in its stream for
// the driver (ContextKernel).
//
//   SchedulerFixture f(7);
//   CEUImageBuilder b(7);
//   b.Op(EU_OPCODE_ADD, 8, R(2, F), R(3, F), R(4, F));
//   CInstInfo* info = f.Decode(b.Code()[0]);      // created and initialised
//   EXPECT_EQ(f.LastResult(), 1u);
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/SEUInstruction.h"
#include "GHAL3D/gen4/isa/scheduler/CBasicBlock.h"
#include "GHAL3D/gen4/isa/scheduler/CDagNode.h"
#include "GHAL3D/gen4/isa/scheduler/CDependenceDAG.h"
#include "GHAL3D/gen4/isa/scheduler/CISPlatform.h"
#include "GHAL3D/gen4/isa/scheduler/CInstInfo.h"
#include "GHAL3D/gen4/isa/scheduler/CMemStatsEn.h"
#include "GHAL3D/gen4/isa/scheduler/CScheduler.h"
#include "GHAL3D/gen4/lir/core/CGen4CodeGeneratorContext.h"
#include "GHAL3D/gen4/lir/core/SKernelCompilerControls.h"
#include "support/FakeGhalInterface.h"
#include "support/eu/EUImageBuilder.h"
#include "GHAL3D/gen4/isa/KernelLibraryTestSupport.h"

namespace gfxtest
{
// A code-generator context of the family with the given capabilities, made with its Create.
inline GHAL3D::CGen4CodeGeneratorContext*
MakeSchedulerContext(const FakeGhalInterface& wa, unsigned int family,
                     const G4HDL::S3DKernelHardwareCapabilities& caps)
{
    GHAL3D::CGen4CodeGeneratorContext* context = nullptr;
    EXPECT_EQ(GHAL3D::CGen4CodeGeneratorContext::Create(wa.GlobalData(), KernelFamily(family), caps,
                                                        context),
              1u);
    return context;
}

// Takes blocks of the request size from the pool until the newest chunk of their size class
// is used up, then gives the last leaveFree of them back: the next leaveFree allocations of that
// class reuse them and the one after needs a new chunk from the general allocator (the one an
// armed allocation failure hits). The other blocks stay taken until the pool goes away.
inline void UseUpChunk(GHAL3D::ISAScheduler::CISPoolAllocator& pool, unsigned long request,
                       unsigned int leaveFree = 0)
{
    typedef GHAL3D::ISAScheduler::CISPoolAllocator Pool;
    const Pool::SPool& s = pool.GetPool(Pool::GetPoolIndex(request + Pool::kHeaderSize));
    std::vector<void*> taken;
    for (;;)
    {
        const bool full = s.m_pChunks != nullptr && s.m_pFree == s.m_pBump &&
                          s.m_pBump > s.m_pChunks + s.m_ChunkSize - s.m_BlockSize;
        if (full)
        {
            break;
        }
        void* block = pool.LocalAllocate(request);
        if (block == nullptr)
        {
            return;
        }
        taken.push_back(block);
    }
    for (unsigned int i = 0; i < leaveFree && !taken.empty(); ++i)
    {
        pool.LocalDeallocate(taken.back());
        taken.pop_back();
    }
}

// Saves the scheduler's process-wide switches (the debug controls and the two master
// switches) and puts them back: tests switch them on for their own length only.
struct ISControlsGuard
{
    uint32_t saved[GHAL3D::ISAScheduler::kISControlCount];
    uint32_t master = GHAL3D::ISAScheduler::g_IsMasterEnable;
    uint32_t renaming = GHAL3D::ISAScheduler::g_IsMasterEnableOptADep;
    ISControlsGuard() { std::memcpy(saved, GHAL3D::ISAScheduler::g_ISControls, sizeof(saved)); }
    ~ISControlsGuard()
    {
        std::memcpy(GHAL3D::ISAScheduler::g_ISControls, saved, sizeof(saved));
        GHAL3D::ISAScheduler::g_IsMasterEnable = master;
        GHAL3D::ISAScheduler::g_IsMasterEnableOptADep = renaming;
    }
    ISControlsGuard(const ISControlsGuard&) = delete;
    ISControlsGuard& operator=(const ISControlsGuard&) = delete;
};

// The surroundings of one scheduling call. Nodes the test puts in the graph's node list are
// released by the graph; Node() keeps a reference of the fixture's own for them.
struct SchedulerFixture
{
    FakeGhalInterface wa;
    GHAL3D::CGen4CodeGeneratorContext* context;
    GHAL3D::ISAScheduler::CISPlatform platform;
    GHAL3D::ISAScheduler::CISPoolAllocator pool;
    GHAL3D::ISAScheduler::CMemStatsEn<> stats{pool};
    GHAL3D::ISAScheduler::CDependenceDAG* graph = nullptr;

    explicit SchedulerFixture(unsigned int family = 7)
        : context(MakeSchedulerContext(wa, family, KernelCapsOf(family))), platform(*context)
    {
        EXPECT_EQ(GHAL3D::ISAScheduler::CDependenceDAG::Create(pool, platform, graph), 1u);
    }
    ~SchedulerFixture()
    {
        for (GHAL3D::ISAScheduler::CInstInfo*& info : infos)
        {
            GHAL3D::ISAScheduler::CInstInfo::Delete(info);
        }
        for (GHAL3D::ISAScheduler::CDagNode*& node : nodes)
        {
            GHAL3D::ISAScheduler::CDagNode::Delete(node);
        }
        for (GHAL3D::ISAScheduler::CBasicBlock*& block : blocks)
        {
            GHAL3D::ISAScheduler::CBasicBlock::Delete(block);
        }
        GHAL3D::ISAScheduler::CDependenceDAG::Delete(graph);
        GHAL3D::CGen4CodeGeneratorContext::Delete(context);
    }
    SchedulerFixture(const SchedulerFixture&) = delete;
    SchedulerFixture& operator=(const SchedulerFixture&) = delete;

    // A copy of the image that stays in place while information points at it.
    G4HDL::SEUInstruction* Keep(const G4HDL::SEUInstruction& image)
    {
        images.push_back(image);
        return &images.back();
    }

    // Instruction information for a copy of the image, created and initialised (null when
    // Create failed); LastResult() tells Initialize's result. An a0.0 descriptor, when given,
    // is resolved between the two.
    GHAL3D::ISAScheduler::CInstInfo* Decode(const G4HDL::SEUInstruction& image,
                                            uint32_t a0Descriptor = 0)
    {
        GHAL3D::ISAScheduler::CInstInfo* info = nullptr;
        result = GHAL3D::ISAScheduler::CInstInfo::Create(pool, Keep(image), *graph, info);
        if (info == nullptr)
        {
            return nullptr;
        }
        if (a0Descriptor != 0)
        {
            info->ResolveSendA0Indirect(a0Descriptor);
        }
        result = info->Initialize();
        infos.push_back(info);
        return info;
    }

    // A graph node for a copy of the image (null when Create failed; LastResult() tells).
    GHAL3D::ISAScheduler::CDagNode* Node(const G4HDL::SEUInstruction& image, uint32_t instNum = 0)
    {
        GHAL3D::ISAScheduler::CDagNode* node = nullptr;
        result = GHAL3D::ISAScheduler::CDagNode::Create(pool, instNum, Keep(image), *graph, node);
        if (node != nullptr)
        {
            nodes.push_back(node);
        }
        return node;
    }

    // A block over a copy of the code that stays in place, with the schedule flag set as the
    // driver sets it for a block that ends at a boundary, and its graph made and built by
    // CreateDAG (null when the block cannot be made; LastResult() tells CreateDAG's result).
    GHAL3D::ISAScheduler::CBasicBlock*
    Block(const std::vector<G4HDL::SEUInstruction>& code,
          GHAL3D::Gen4ISACodeSchedulerMode mode = GHAL3D::GEN4_ISA_SCHEDULER_MODE_PIXEL16,
          unsigned int renameRequest = 0)
    {
        codes.push_back(code);
        GHAL3D::ISAScheduler::CBasicBlock* block = nullptr;
        result = GHAL3D::ISAScheduler::CBasicBlock::Create(
            pool, platform, mode, codes.back().data(), unsigned(code.size()), 0, block);
        if (block == nullptr)
        {
            return nullptr;
        }
        blocks.push_back(block);
        block->SetScheduleable(true);
        result = block->CreateDAG(renameRequest);
        return block;
    }

    // The instruction indices of every node of the block's graph, node-list order, each
    // node's bundle in bundle order.
    static std::vector<std::vector<unsigned int>>
    NodeMembers(const GHAL3D::ISAScheduler::CBasicBlock& block)
    {
        std::vector<std::vector<unsigned int>> out;
        const GHAL3D::ISAScheduler::CDependenceDAG* dag = block.GetDAG();
        for (auto it = dag->GetNodes().Begin(); it != dag->GetNodes().End(); ++it)
        {
            out.push_back(Members(block, **it));
        }
        return out;
    }
    // The instruction indices of one node's bundle.
    static std::vector<unsigned int> Members(const GHAL3D::ISAScheduler::CBasicBlock& block,
                                             const GHAL3D::ISAScheduler::CDagNode& node)
    {
        std::vector<unsigned int> out;
        for (auto m = node.GetBundle().Begin(); m != node.GetBundle().End(); ++m)
        {
            out.push_back(unsigned((*m)->GetISAInstruction() - block.GetInstructions()));
        }
        return out;
    }

    GHAL3D::RETVAL LastResult() const { return result; }

    std::deque<std::vector<G4HDL::SEUInstruction>> codes;
    std::vector<GHAL3D::ISAScheduler::CBasicBlock*> blocks;
    std::deque<G4HDL::SEUInstruction> images;
    std::vector<GHAL3D::ISAScheduler::CInstInfo*> infos;
    std::vector<GHAL3D::ISAScheduler::CDagNode*> nodes;
    GHAL3D::RETVAL result = 0;
};
// A code-generator context of the family, made with its Create, with a stream of its own
// selected for the mode and the boundary list emptied as an emission walk starts; code is
// appended past the sink (as it stands), and the boundary list can be set to any list.
struct ContextKernel
{
    FakeGhalInterface wa;
    GHAL3D::CGen4CodeGeneratorContext* context = nullptr;
    CKernelStream* stream = new CKernelStream();
    unsigned int family;

    explicit ContextKernel(unsigned int family = 7, GHAL3D::Gen4ISACodeSchedulerMode mode =
                                                        GHAL3D::GEN4_ISA_SCHEDULER_MODE_PIXEL16)
        : family(family)
    {
        stream->Acquire();
        context = MakeSchedulerContext(wa, family, KernelCapsOf(family));
        if (context != nullptr)
        {
            context->SetStream(stream, mode);
            context->ResetBBBoundaries();
        }
    }
    ~ContextKernel()
    {
        GHAL3D::CGen4CodeGeneratorContext::Delete(context);
        stream->Release();
    }
    ContextKernel(const ContextKernel&) = delete;
    ContextKernel& operator=(const ContextKernel&) = delete;

    void Add(const std::vector<G4HDL::SEUInstruction>& code)
    {
        for (const G4HDL::SEUInstruction& i : code)
        {
            ASSERT_EQ(context->GHAL3D::CKernelLibrary::AddInstruction(&i, 16), 1u);
        }
    }
    void SetBoundaries(const std::vector<unsigned int>& boundaries)
    {
        context->ResetBBBoundaries();
        for (unsigned int i = 0; i < boundaries.size(); ++i)
        {
            ASSERT_TRUE(context->GetBBBoundaries()->SetElement(i, boundaries[i]));
        }
    }
    std::vector<unsigned int> Boundaries() const
    {
        std::vector<unsigned int> out;
        const GHAL3D::CGen4CodeGeneratorContext::CBoundaryList* list = context->GetBBBoundaries();
        for (unsigned int i = 0; list != nullptr && i < list->GetSize(); ++i)
        {
            out.push_back(list->GetElement(i));
        }
        return out;
    }
    // The stream's instructions as they stand.
    std::vector<G4HDL::SEUInstruction> Code() const
    {
        std::vector<G4HDL::SEUInstruction> out(stream->GetUsedSpace() / 16);
        for (unsigned int i = 0; i < out.size(); ++i)
        {
            std::memcpy(&out[i], stream->GetSegmentAddress(16 * i, 16), 16);
        }
        return out;
    }
    GHAL3D::RETVAL Schedule(const GHAL3D::SKernelCompilerControls& controls =
                                GHAL3D::g_cGen4InitPSKernelCompilerControls)
    {
        return context->LocalScheduling(nullptr, controls);
    }
};
} // namespace gfxtest
