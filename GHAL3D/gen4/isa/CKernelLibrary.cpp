// CKernelLibrary.cpp: construction, plain append and reset of the kernel-library base.
#include "GHAL3D/gen4/isa/CKernelLibrary.h"

#include <cstring>

namespace GHAL3D
{
namespace
{
// The label table is asked for room for 64 labels, which gives its smallest prime, 53 buckets.
constexpr unsigned int kLabelTableSize = 64;
} // namespace

CKernelLibrary::CKernelLibrary(const void* globalData, PLATFORM platform, bool useLabels,
                               CKernelStream* stream)
    : m_LabelTable(kLabelTableSize), m_pGlobalData(globalData), m_Platform(platform),
      m_UseLabels(useLabels), m_pStream(stream)
{
    if (m_pStream != nullptr)
    {
        m_pStream->Acquire();
    }
}

CKernelLibrary::~CKernelLibrary()
{
    if (m_pStream != nullptr)
    {
        m_pStream->Release();
        m_pStream = nullptr;
    }
}

void CKernelLibrary::SetOutputStream(CKernelStream* stream)
{
    if (stream != nullptr)
    {
        stream->Acquire();
    }
    if (m_pStream != nullptr)
    {
        m_pStream->Release();
    }
    m_pStream = stream;
}

void CKernelLibrary::Reset()
{
    // Newest record first, so an id recorded twice loses its newest entry each time.
    for (unsigned int r = m_LabelIds.GetSize(); r-- > 0;)
    {
        unsigned int index = 0;
        m_LabelTable.Remove(m_LabelIds.GetElement(r), index);
    }
    m_LabelIds.Delete();
    m_LabelOffsets.Delete();
}

RETVAL CKernelLibrary::RecordLabel(unsigned int labelId)
{
    if (!m_UseLabels || m_pStream == nullptr)
    {
        return 2;
    }
    const unsigned int record = m_LabelIds.GetSize();
    if (!m_LabelTable.Add(labelId, record))
    {
        return 8;
    }
    if (!m_LabelIds.SetElement(record, labelId) ||
        !m_LabelOffsets.SetElement(record, m_pStream->GetUsedSpace()))
    {
        // All three entries or none: the table entry goes again and the id array shrinks
        // back (CreateArray cannot shrink to 0, so an empty array is released instead).
        unsigned int removed = 0;
        m_LabelTable.Remove(labelId, removed);
        if (record == 0)
        {
            m_LabelIds.Delete();
        }
        else
        {
            m_LabelIds.CreateArray(record);
        }
        return 8;
    }
    return 1;
}

bool CKernelLibrary::FindLabelOffset(unsigned int labelId, unsigned int& offset) const
{
    unsigned int record = 0;
    if (!m_LabelTable.Get(labelId, record) || record >= m_LabelOffsets.GetSize())
    {
        return false;
    }
    offset = m_LabelOffsets.GetElement(record);
    return true;
}

RETVAL CKernelLibrary::AddInstruction(const void* image, unsigned int size)
{
    if (m_pStream == nullptr || (image == nullptr && size != 0))
    {
        return 2;
    }
    if (size == 0)
    {
        return 1;
    }
    void* space = m_pStream->GetSpace(size);
    if (space == nullptr)
    {
        return 8;
    }
    std::memcpy(space, image, size);
    return 1;
}
} // namespace GHAL3D
