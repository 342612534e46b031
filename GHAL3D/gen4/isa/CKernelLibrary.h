// CKernelLibrary.h: GHAL3D::CKernelLibrary, the generation-independent base of the kernel
// libraries: the global data and platform a kernel is built for, the output stream that
// receives its instructions, and the label structures that let branches name their targets
// by label id until the kernel is complete.
//
// A library builds one kernel at a time; Reset prepares it for the next. The stream is
// reference counted: the library holds one reference, the owner that takes the finished
// kernel acquires its own.
#pragma once

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "tSTD/CArray.h"
#include "tSTD/CHashTable.h"
#include "tSTD/CObject.h"
#include "tSTD/CStream.h"

namespace GHAL3D
{
class CKernelLibrary : public tSTD::CObject<CAllocator>
{
public:
    typedef tSTD::CStream<CAllocator> CKernelStream;

    // Takes a reference on the stream when it is not null.
    CKernelLibrary(const void* globalData, PLATFORM platform, bool useLabels,
                   CKernelStream* stream);
    // Drops the stream reference (destroying the stream at the last one).
    ~CKernelLibrary() override;

    virtual RETVAL Initialize() = 0;
    // Forgets every recorded label. The stream is not touched.
    virtual void Reset();

    // Appends size bytes to the stream (in the current segment when it has room, else in a
    // new zero-filled segment of at least 4096 bytes). 1; 8 when no segment can be had
    // (nothing is appended); 2 without a stream, or for a null image with a non-zero size.
    RETVAL AddInstruction(const void* image, unsigned int size);

    // Binds the label id to the current end of the output stream, where the next instruction
    // goes. 1; 2 for a library without labels or without a stream (nothing recorded); 8 when
    // memory runs out (nothing recorded). An id recorded twice keeps both records, and the
    // newer is found first.
    RETVAL RecordLabel(unsigned int labelId);

    PLATFORM Platform() const { return m_Platform; }
    const void* GlobalData() const { return m_pGlobalData; }
    bool UseLabels() const { return m_UseLabels; }
    CKernelStream* GetOutputStream() const { return m_pStream; }
    // Number of labels recorded since the last Reset.
    unsigned int GetLabelCount() const { return m_LabelIds.GetSize(); }

protected:
    // Replaces the stream (for owners that have none at construction): the new one is
    // acquired, then the old one released.
    void SetOutputStream(CKernelStream* stream);

    // The byte offset of the newest record of the label id; false when it was never recorded.
    bool FindLabelOffset(unsigned int labelId, unsigned int& offset) const;

    // Label id -> label record index (the newest record of an id is found first).
    tSTD::CHashTable<unsigned int, unsigned int, CAllocator> m_LabelTable;
    // Label record index -> label id, and -> byte offset in the output stream.
    tSTD::CArray<unsigned int, CAllocator> m_LabelIds;
    tSTD::CArray<unsigned int, CAllocator> m_LabelOffsets;

private:
    CKernelLibrary(const CKernelLibrary&) = delete;
    CKernelLibrary& operator=(const CKernelLibrary&) = delete;

    const void* m_pGlobalData;
    PLATFORM m_Platform;
    bool m_UseLabels;
    CKernelStream* m_pStream;
};
} // namespace GHAL3D
