// CEdge.h: GHAL3D::ISAScheduler::CEdge, one dependence of the scheduler's dependence graph:
// from an earlier node (the predecessor) to a later one (the successor), with its kind, its
// latency in cycles, the kind of register that causes it and the set of those registers.
//
// Every edge points forward in program order; the successor may issue only when the
// predecessor has issued and the latency has passed. The register map is a fixed set of 128
// bits, so all registers that cause the same kind of dependence between two nodes share one
// edge: register numbers as the operands' ranges yield them (general and message register
// numbers, flag numbers, an architecture register's type >> 4, bit 0 for ordering edges).
// Numbers past 127 have no bit: they are never set and never match.
#pragma once

#include <cstdint>

#include "G4HDL/Platform.h"
#include "GHAL3D/gen4/isa/scheduler/COpndInfo.h"
#include "GHAL3D/gen4/isa/scheduler/ISSchedulerTypes.h"

namespace GHAL3D
{
namespace ISAScheduler
{
class CDagNode;

class CEdge : public CISPooledObject
{
public:
    static constexpr unsigned int kRegMapBits = 128;

    // An edge with an empty register map and a clear not-removable mark, holding the caller's
    // reference; 8 (null) when the memory cannot be had.
    static RETVAL Create(CISPoolAllocator& allocator, CDagNode* pred, CDagNode* succ, EdgeType type,
                         uint32_t latency, RegisterType regType, CEdge*& out);
    // Releases one reference (destroying at the last) and nulls the pointer.
    static void Delete(CEdge*& edge);

    CEdge(CISPoolAllocator& allocator, CDagNode* pred, CDagNode* succ, EdgeType type,
          uint32_t latency, RegisterType regType);
    ~CEdge() override = default;

    EdgeType GetType() const { return EdgeType(m_Type); }
    uint32_t GetLatency() const { return m_Latency; }
    CDagNode* GetPred() const { return m_pPred; }
    CDagNode* GetSucc() const { return m_pSucc; }
    RegisterType GetRegisterType() const { return RegisterType(m_RegisterType); }

    void SetRegMap(uint32_t reg);
    bool CheckRegMap(uint32_t reg) const;
    void ClearRegMap(uint32_t reg);
    // Takes registers from both ranges in step while both yield one, moving each old
    // register's bit to the new one (renaming moved the dependence).
    void UpdateRegMap(CRegIterator oldRegs, CRegIterator newRegs);
    // Every register of the range has its bit (true for an empty range).
    bool DoesMatchAllRegisters(CRegIterator regs) const;
    // Some register of the range has its bit (false for an empty range).
    bool DoesMatchAnyRegister(CRegIterator regs) const;

    void ADepMarkNotRemovable() { m_NotRemovable = 1; }
    bool ADepIsNotRemoveable() const { return m_NotRemovable != 0; }

    const char* GetDisplayType() const { return DisplayType(m_Type); }
    const char* GetDisplayRegType() const { return DisplayRegType(m_RegisterType); }
    // "BARRIER", "RAW", "WAR", "WAW"; "GRF" ... "IMM"; "[Invalid]" for other values.
    static const char* DisplayType(uint32_t type);
    static const char* DisplayRegType(uint32_t regType);

private:
    uint32_t m_Type;
    uint32_t m_Latency;
    CDagNode* m_pPred;
    CDagNode* m_pSucc;
    uint8_t m_NotRemovable = 0;
    uint32_t m_RegisterType;
    uint32_t m_RegMap[kRegMapBits / 32] = {};
};
} // namespace ISAScheduler
} // namespace GHAL3D
