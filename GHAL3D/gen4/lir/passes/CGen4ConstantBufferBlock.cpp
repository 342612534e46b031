// CGen4ConstantBufferBlock.cpp: creation of a merge candidate and its slot counts.
#include "GHAL3D/gen4/lir/passes/CGen4ConstantBufferBlock.h"

#include <cstring>

#include "GHAL3D/gen4/lir/core/LIRInstructionCreate.h"
#include "GHAL3D/shader/SShaderToken.h"

namespace GHAL3D
{
RETVAL CGen4ConstantBufferBlock::Create(unsigned int windowSize, CGen4ConstantBufferBlock*& out)
{
    return CompleteInstructionCreate(new CGen4ConstantBufferBlock, out, windowSize);
}

RETVAL CGen4ConstantBufferBlock::Initialize(unsigned int windowSize)
{
    m_Key = SGen4ConstantBufferLoadKey{};
    m_Key.m_IndexSwizzle = g_cInitShaderSwizzle.m_value;
    m_WindowSize = windowSize;
    // A window of 16 takes 64 bytes; a window of 0 still takes 4, so a null result means lack of
    // memory, not an empty request.
    const size_t bytes = sizeof(uint32_t) * (windowSize != 0 ? windowSize : 1);
    m_Key.m_pSlotCounts = static_cast<uint32_t*>(CAllocator::Malloc(bytes));
    if (m_Key.m_pSlotCounts == nullptr)
    {
        return 8;
    }
    // Merging takes a zero count to mean that no load reads the slot, so counting must start from
    // zero.
    std::memset(m_Key.m_pSlotCounts, 0, bytes);
    return 1;
}

CGen4ConstantBufferBlock::~CGen4ConstantBufferBlock()
{
    // Blocks cannot be copied, so no second block frees this array.
    CAllocator::Free(m_Key.m_pSlotCounts);
}
} // namespace GHAL3D
