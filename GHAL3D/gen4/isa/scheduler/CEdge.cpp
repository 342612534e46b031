// CEdge.cpp: dependence edges and their register maps.
#include "GHAL3D/gen4/isa/scheduler/CEdge.h"

#include "GHAL3D/ObjectLifetime.h"

namespace GHAL3D
{
namespace ISAScheduler
{
// The edge comes from the scheduler's pool, and AdoptCreated turns the raw pointer into the result
// code and the reference handed back in out.
RETVAL CEdge::Create(CISPoolAllocator& allocator, CDagNode* pred, CDagNode* succ, EdgeType type,
                     uint32_t latency, RegisterType regType, CEdge*& out)
{
    return AdoptCreated(new (allocator) CEdge(allocator, pred, succ, type, latency, regType), out);
}

void CEdge::Delete(CEdge*& edge)
{
    DeleteObject(edge);
}

CEdge::CEdge(CISPoolAllocator& allocator, CDagNode* pred, CDagNode* succ, EdgeType type,
             uint32_t latency, RegisterType regType)
    : CISPooledObject(allocator), m_Type(type), m_Latency(latency), m_pPred(pred), m_pSucc(succ),
      m_RegisterType(regType)
{
}

// Numbers of 128 and up are dropped silently, because the map has four 32-bit words and a higher
// number would index past them.
void CEdge::SetRegMap(uint32_t reg)
{
    if (reg < kRegMapBits)
    {
        // The upper bits of the number pick the word and the low five pick the bit: register 37 is
        // bit 5 of word 1.
        m_RegMap[reg >> 5] |= 1u << (reg & 31);
    }
}

void CEdge::ClearRegMap(uint32_t reg)
{
    if (reg < kRegMapBits)
    {
        m_RegMap[reg >> 5] &= ~(1u << (reg & 31));
    }
}

bool CEdge::CheckRegMap(uint32_t reg) const
{
    // The range test comes first, so the array is not read for a number without a word.
    return reg < kRegMapBits && (m_RegMap[reg >> 5] & (1u << (reg & 31))) != 0;
}

void CEdge::UpdateRegMap(CRegIterator oldRegs, CRegIterator newRegs)
{
    uint32_t oldReg = 0;
    uint32_t newReg = 0;
    while (oldRegs.GetNextRegister(oldReg) && newRegs.GetNextRegister(newReg))
    {
        // Only the clearing needs this guard, since SetRegMap tests its own number: moving 130 to
        // 5 clears nothing and sets bit 5.
        if (oldReg < kRegMapBits)
        {
            m_RegMap[oldReg >> 5] &= ~(1u << (oldReg & 31));
        }
        SetRegMap(newReg);
    }
}

// One register past 127 makes the answer false, even if the rest of the range has its bits.
bool CEdge::DoesMatchAllRegisters(CRegIterator regs) const
{
    uint32_t reg = 0;
    while (regs.GetNextRegister(reg))
    {
        if (!CheckRegMap(reg))
        {
            return false;
        }
    }
    return true;
}

bool CEdge::DoesMatchAnyRegister(CRegIterator regs) const
{
    uint32_t reg = 0;
    while (regs.GetNextRegister(reg))
    {
        if (CheckRegMap(reg))
        {
            return true;
        }
    }
    return false;
}

const char* CEdge::DisplayType(uint32_t type)
{
    // Indexed by EdgeType value, so the names must follow the order of the enumerators.
    static const char* const kNames[kEdgeTypeCount] = {"BARRIER", "RAW", "WAR", "WAW"};
    return type < kEdgeTypeCount ? kNames[type] : "[Invalid]";
}

const char* CEdge::DisplayRegType(uint32_t regType)
{
    static const char* const kNames[kRegisterTypeCount] = {"GRF",      "MRF",       "ARF_ACC",
                                                           "ARF_FLAG", "ARF_OTHER", "IMM"};
    return regType < kRegisterTypeCount ? kNames[regType] : "[Invalid]";
}
} // namespace ISAScheduler
} // namespace GHAL3D
