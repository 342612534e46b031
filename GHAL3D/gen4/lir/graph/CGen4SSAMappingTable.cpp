// CGen4SSAMappingTable.cpp: the definition and use mappings of the SSA values, their creation,
// clearing, growth and deletion, the instruction ids, and the two checks of the table against
// the instructions.
#include "GHAL3D/gen4/lir/graph/CGen4SSAMappingTable.h"

#include <new>

#include "GHAL3D/gen4/lir/core/CGen4LIRInstruction.h"

namespace GHAL3D
{
CGen4SSAItemPool::CGen4SSAItemPool(size_t size)
    : m_Size((size + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*))
{
}

CGen4SSAItemPool::~CGen4SSAItemPool()
{
    while (m_pSlabs != nullptr)
    {
        SSlab* slab = m_pSlabs;
        m_pSlabs = slab->m_pNext;
        CAllocator::Free(slab);
    }
}

bool CGen4SSAItemPool::AddSlab()
{
    // The slab's header takes the room of one item, so the items stay pointer-aligned.
    const size_t header = (sizeof(SSlab) + m_Size - 1) / m_Size * m_Size;
    auto* slab = static_cast<SSlab*>(CAllocator::Malloc(header + m_SlabItems * m_Size));
    if (slab == nullptr)
    {
        return false;
    }
    slab->m_pNext = m_pSlabs;
    m_pSlabs = slab;
    m_pNext = reinterpret_cast<char*>(slab) + header;
    m_pEnd = m_pNext + m_SlabItems * m_Size;
    if (m_SlabItems < 2048)
    {
        m_SlabItems *= 2;
    }
    return true;
}

bool CGen4SSAUseList::Append(CGen4LIRInstruction* instruction, CGen4SSAItemPool& blocks)
{
    if (m_Count == m_Capacity)
    {
        CGen4LIRInstruction** users = nullptr;
        uint32_t capacity = kPooledUsers;
        if (m_Capacity == 0)
        {
            users = static_cast<CGen4LIRInstruction**>(blocks.Allocate());
        }
        else
        {
            capacity = m_Capacity * 2;
            if (capacity <= m_Capacity)
            {
                return false;
            }
            users = static_cast<CGen4LIRInstruction**>(
                CAllocator::Malloc(size_t(capacity) * sizeof(CGen4LIRInstruction*)));
        }
        if (users == nullptr)
        {
            return false;
        }
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            users[i] = m_pUsers[i];
        }
        FreeBlock(blocks);
        m_pUsers = users;
        m_Capacity = capacity;
    }
    m_pUsers[m_Count++] = instruction;
    return true;
}

void CGen4SSAUseList::FreeBlock(CGen4SSAItemPool& blocks)
{
    if (m_Capacity == kPooledUsers)
    {
        blocks.Free(m_pUsers);
    }
    else
    {
        CAllocator::Free(m_pUsers);
    }
}

void CGen4SSAUseList::Release(CGen4SSAItemPool& blocks)
{
    FreeBlock(blocks);
    m_pUsers = nullptr;
    m_Count = 0;
    m_Capacity = 0;
}

void CGen4SSAUseList::RemoveAt(unsigned int i)
{
    for (uint32_t k = i + 1; k < m_Count; ++k)
    {
        m_pUsers[k - 1] = m_pUsers[k];
    }
    --m_Count;
}

RETVAL CGen4SSAMappingTable::Create(CGen4SSAMappingTable*& out)
{
    return CompleteCreate(new CGen4SSAMappingTable(), out);
}

CGen4SSAMappingTable::~CGen4SSAMappingTable()
{
    DeleteRegInstMappings();
}

RETVAL CGen4SSAMappingTable::Initialize()
{
    return 1;
}

SRegInstMapping* CGen4SSAMappingTable::Record(unsigned int value) const
{
    return m_pDefMapping != nullptr ? m_pDefMapping->GetElement(value) : nullptr;
}

CGen4SSAMappingTable::CUseList* CGen4SSAMappingTable::Users(unsigned int value) const
{
    return m_pUseMapping != nullptr ? m_pUseMapping->GetElement(value) : nullptr;
}

// ----- creation, clearing and deletion -----

namespace
{
// Gives every element of the mapping (records or use lists) back through release, then frees
// the mapping.
template <class Mapping, class Release> void DeleteMapping(Mapping*& mapping, Release release)
{
    if (mapping == nullptr)
    {
        return;
    }
    for (unsigned int v = 0; v < mapping->GetSize(); ++v)
    {
        if (auto* element = mapping->GetElement(v))
        {
            release(element);
        }
    }
    tSTD::SafeDelete(mapping);
}

// A new mapping of n empty elements in place of the old one (already deleted): true when it
// has them; otherwise it stays when keep is set and goes when not.
template <class Mapping> bool MakeMapping(Mapping*& mapping, unsigned int n, bool keep)
{
    mapping = new Mapping(n);
    if (mapping != nullptr && mapping->GetSize() == n)
    {
        return true;
    }
    if (!keep)
    {
        tSTD::SafeDelete(mapping);
    }
    return false;
}
} // namespace

void CGen4SSAMappingTable::FreeDefMapping()
{
    DeleteMapping(m_pDefMapping, [this](SRegInstMapping* record) { m_Records.Free(record); });
}

void CGen4SSAMappingTable::FreeUseMapping()
{
    DeleteMapping(m_pUseMapping,
                  [this](CUseList* list)
                  {
                      list->Release(m_UserBlocks);
                      m_Lists.Free(list);
                  });
}

RETVAL CGen4SSAMappingTable::CreateRegInstMapping(unsigned int n)
{
    const RETVAL result = CreateRegDefInstMapping(n);
    return (result & 1) != 0 ? CreateRegUseInstMapping(n) : result;
}

RETVAL CGen4SSAMappingTable::CreateRegDefInstMapping(unsigned int n)
{
    FreeDefMapping();
    return MakeMapping(m_pDefMapping, n, false) ? 1 : 8;
}

RETVAL CGen4SSAMappingTable::CreateRegUseInstMapping(unsigned int n)
{
    FreeUseMapping();
    return MakeMapping(m_pUseMapping, n, false) ? 1 : 8;
}

RETVAL CGen4SSAMappingTable::ClearRegInstMapping(unsigned int n)
{
    const RETVAL result = ClearRegDefInstMapping(n);
    return (result & 1) != 0 ? ClearRegUseInstMapping(n) : result;
}

RETVAL CGen4SSAMappingTable::ClearRegDefInstMapping(unsigned int n)
{
    FreeDefMapping();
    return MakeMapping(m_pDefMapping, n, true) ? 1 : 8;
}

RETVAL CGen4SSAMappingTable::ClearRegUseInstMapping(unsigned int n)
{
    FreeUseMapping();
    return MakeMapping(m_pUseMapping, n, true) ? 1 : 8;
}

void CGen4SSAMappingTable::DeleteRegInstMappings()
{
    DeleteRegDefInstMapping();
    DeleteRegUseInstMapping();
}

void CGen4SSAMappingTable::DeleteRegDefInstMapping()
{
    FreeDefMapping();
}

void CGen4SSAMappingTable::DeleteRegUseInstMapping()
{
    FreeUseMapping();
}

void CGen4SSAMappingTable::ResizeRegDefInstMapping(unsigned int n)
{
    if (m_pDefMapping == nullptr)
    {
        CreateRegInstMapping(n);
        return;
    }
    const unsigned int count = m_pDefMapping->GetSize();
    if (n < count)
    {
        // The records beyond go, and their elements are emptied so that a later growth within
        // the capacity shows no stale pointer.
        for (unsigned int v = n; v < count; ++v)
        {
            if (SRegInstMapping* record = m_pDefMapping->GetElement(v))
            {
                m_Records.Free(record);
                m_pDefMapping->SetElement(v, nullptr);
            }
        }
        if (n == 0)
        {
            m_pDefMapping->Delete(); // CreateArray cannot make a size of 0
        }
        else
        {
            m_pDefMapping->CreateArray(n);
        }
        return;
    }
    // Value n exists with no record (a failed growth leaves the mapping as it was).
    m_pDefMapping->SetElement(n, nullptr);
}

// ----- definitions -----

RETVAL CGen4SSAMappingTable::AddRecord(unsigned int value, CGen4LIRInstruction* instruction,
                                       CPosition position, CGen4LIRBasicBlock* block)
{
    if (m_pDefMapping == nullptr)
    {
        m_pDefMapping = new CDefMapping();
        if (m_pDefMapping == nullptr)
        {
            return 8;
        }
    }
    void* item = m_Records.Allocate();
    if (item == nullptr)
    {
        return 8;
    }
    SRegInstMapping* record = new (item) SRegInstMapping{instruction, position, block};
    if (!m_pDefMapping->SetElement(value, record))
    {
        m_Records.Free(record);
        return 8;
    }
    return 1;
}

RETVAL CGen4SSAMappingTable::SetRegDefInstMapping(unsigned int value,
                                                  CGen4LIRInstruction* instruction)
{
    if (SRegInstMapping* record = Record(value))
    {
        record->m_pInstruction = instruction;
        return 1;
    }
    return AddRecord(value, instruction, CPosition(), nullptr);
}

RETVAL CGen4SSAMappingTable::SetRegDefInstMapping(unsigned int value,
                                                  CGen4LIRInstruction* instruction,
                                                  CPosition position, CGen4LIRBasicBlock* block)
{
    SRegInstMapping* record = Record(value);
    if (instruction == nullptr)
    {
        if (record == nullptr)
        {
            return 10;
        }
        *record = SRegInstMapping{nullptr, position, block};
        return 1;
    }
    if (instruction->GetId() == 0)
    {
        instruction->SetId(++m_NumInstructions);
    }
    if (record != nullptr)
    {
        *record = SRegInstMapping{instruction, position, block};
        return 1;
    }
    return AddRecord(value, instruction, position, block);
}

CGen4LIRInstruction* CGen4SSAMappingTable::GetRegDefInstMapping(unsigned int value) const
{
    const SRegInstMapping* record = Record(value);
    return record != nullptr ? record->m_pInstruction : nullptr;
}

void CGen4SSAMappingTable::ResetRegDefInstMapping()
{
    if (m_pDefMapping == nullptr)
    {
        return;
    }
    for (unsigned int v = 0; v < m_pDefMapping->GetSize(); ++v)
    {
        if (SRegInstMapping* record = m_pDefMapping->GetElement(v))
        {
            record->m_pInstruction = nullptr;
        }
    }
}

void CGen4SSAMappingTable::SetBasicBlock(unsigned int value, CGen4LIRBasicBlock* block)
{
    if (SRegInstMapping* record = Record(value))
    {
        record->m_pBlock = block;
    }
}

CGen4LIRBasicBlock* CGen4SSAMappingTable::GetBasicBlock(unsigned int value) const
{
    const SRegInstMapping* record = Record(value);
    return record != nullptr ? record->m_pBlock : nullptr;
}

// ----- uses -----

CGen4SSAMappingTable::CUseList* CGen4SSAMappingTable::UsersToAddTo(unsigned int value)
{
    if (m_pUseMapping == nullptr)
    {
        m_pUseMapping = new CUseMapping();
        if (m_pUseMapping == nullptr)
        {
            return nullptr;
        }
    }
    CUseList* list = m_pUseMapping->GetElement(value);
    if (list == nullptr)
    {
        void* item = m_Lists.Allocate();
        if (item == nullptr)
        {
            return nullptr;
        }
        list = new (item) CUseList();
        if (!m_pUseMapping->SetElement(value, list))
        {
            m_Lists.Free(list);
            return nullptr;
        }
    }
    return list;
}

RETVAL CGen4SSAMappingTable::AddRegUseInstMapping(unsigned int value,
                                                  CGen4LIRInstruction* instruction)
{
    CUseList* list = UsersToAddTo(value);
    if (list == nullptr)
    {
        return 8;
    }
    if (list->Find(instruction) != list->GetCount())
    {
        return 1;
    }
    return list->Append(instruction, m_UserBlocks) ? 1 : 8;
}

RETVAL CGen4SSAMappingTable::AddRegUseInstMappingInSweep(unsigned int value,
                                                         CGen4LIRInstruction* instruction)
{
    CUseList* list = UsersToAddTo(value);
    if (list == nullptr)
    {
        return 8;
    }
    if (!list->IsEmpty() && list->GetUser(list->GetCount() - 1) == instruction)
    {
        return 1;
    }
    return list->Append(instruction, m_UserBlocks) ? 1 : 8;
}

bool CGen4SSAMappingTable::RemoveRegUseInstMapping(unsigned int value,
                                                   CGen4LIRInstruction* instruction)
{
    CUseList* list = Users(value);
    if (list == nullptr)
    {
        return false;
    }
    const unsigned int i = list->Find(instruction);
    if (i == list->GetCount())
    {
        return false;
    }
    list->RemoveAt(i);
    return true;
}

bool CGen4SSAMappingTable::FindRegUseInstMapping(unsigned int value,
                                                 const CGen4LIRInstruction* instruction) const
{
    const CUseList* list = Users(value);
    return list != nullptr && list->Find(instruction) != list->GetCount();
}

unsigned int CGen4SSAMappingTable::GetRegUseInstMappingSize(unsigned int value) const
{
    const CUseList* list = Users(value);
    return list != nullptr ? list->GetCount() : 0;
}

CGen4LIRInstruction* CGen4SSAMappingTable::GetRegUseInstMapping(unsigned int value,
                                                                unsigned int i) const
{
    const CUseList* list = Users(value);
    return list != nullptr && i < list->GetCount() ? list->GetUser(i) : nullptr;
}

void CGen4SSAMappingTable::ResetRegUseInstMapping()
{
    if (m_pUseMapping == nullptr)
    {
        return;
    }
    for (unsigned int v = 0; v < m_pUseMapping->GetSize(); ++v)
    {
        if (CUseList* list = m_pUseMapping->GetElement(v))
        {
            list->Clear();
        }
    }
}

// ----- the checks -----

bool CGen4SSAMappingTable::Validate(bool print) const
{
    bool valid = m_pDefMapping != nullptr ? ValidateUseDefMapping(print) : true;
    if (valid && m_pUseMapping != nullptr)
    {
        valid = ValidateDefUseMapping(print);
    }
    return valid;
}

bool CGen4SSAMappingTable::ValidateUseDefMapping(bool) const
{
    bool valid = true;
    const unsigned int count = m_pDefMapping != nullptr ? m_pDefMapping->GetSize() : 0;
    for (unsigned int v = 0; v < count; ++v)
    {
        const SRegInstMapping* record = m_pDefMapping->GetElement(v);
        if (record == nullptr || record->m_pInstruction == nullptr)
        {
            continue;
        }
        const CGen4LIRInstruction& instruction = *record->m_pInstruction;
        if ((instruction.GetNumRawDestinations() == 0 &&
             instruction.GetNumFlagDestinations() == 0) ||
            !instruction.WritesRegister(v))
        {
            valid = false;
        }
    }
    return valid;
}

bool CGen4SSAMappingTable::ValidateDefUseMapping(bool) const
{
    bool valid = true;
    const unsigned int count = m_pUseMapping != nullptr ? m_pUseMapping->GetSize() : 0;
    for (unsigned int v = 0; v < count; ++v)
    {
        CUseList* list = m_pUseMapping->GetElement(v);
        if (list == nullptr)
        {
            continue;
        }
        for (unsigned int i = 0; i < list->GetCount(); ++i)
        {
            const CGen4LIRInstruction* user = list->GetUser(i);
            if (user == nullptr || !user->ReadsRegister(v))
            {
                valid = false;
            }
        }
    }
    return valid;
}
} // namespace GHAL3D
