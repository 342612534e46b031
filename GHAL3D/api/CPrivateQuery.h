// CPrivateQuery.h: GHAL3D::CPrivateQuery, one query of a query processor: its kind, the
// pipeline tag that completes it and, for every kind but completion, the graphics-heap block
// of its data size that the GPU writes.
//
// Unlike other objects, a new query starts with no reference: the query processor that files
// it in its handle table takes the one reference. The block goes back to the query
// processor's graphics heap manager when the query is destroyed, and waits there on the busy
// list until the GPU has passed the query's tag.
#pragma once

#include "GHAL3D/CPublicQueryProcessor.h"

namespace GHAL3D
{
class CPrivateQueryProcessor;

class CPrivateQuery : public CPublicQuery
{
public:
    // Block alignment in the graphics heap.
    static constexpr unsigned int kDataAlignment = 64;

    // Makes the query (reference count 0) and initializes it: 1 with out set; otherwise out
    // null, nothing left, and 8 without storage or Initialize's failure.
    static RETVAL Create(QUERY_TYPE type, unsigned int size, CPrivateQueryProcessor* owner,
                         CPrivateQuery*& out);
    // Drops the filing reference and nulls the pointer; a query that was never filed (no
    // reference) is destroyed at once.
    static void Delete(CPrivateQuery*& query);

    CPrivateQuery(CPrivateQueryProcessor* owner, QUERY_TYPE type, unsigned int size)
        : m_pQueryProcessor(owner), m_Type(type), m_DataSize(size)
    {
    }
    // Gives the block back to its heap manager.
    ~CPrivateQuery() override;

    QUERY_TYPE GetQueryType() const override { return m_Type; }
    // The query's tag, and the block's when it has one.
    void SetCompletionTag(PIPETAG tag) override;
    PIPETAG GetCompletionTag() const override { return m_CompletionTag; }
    CGraphicsHeapBlock* GetGraphicsHeapBlock() const override { return m_pGraphicsHeapBlock; }
    // A completion query: 1 with no block. Any other: a block of the data size, 64-byte
    // aligned, from the owner's heap manager; on failure the manager's result with bit 4 (16)
    // added, e.g. 0x10010 for an exhausted heap or 0x14 when the oldest busy tag is not sent
    // yet; 2 without an owner or heap manager.
    virtual RETVAL Initialize();

    CPrivateQueryProcessor* QueryProcessor() const { return m_pQueryProcessor; }
    unsigned int GetDataSize() const { return m_DataSize; }
    // Lets go of the block without giving its space back, for a teardown in which tags can no
    // longer be tested: the space goes with the heap manager.
    void AbandonGraphicsHeapBlock();

private:
    CPrivateQueryProcessor* m_pQueryProcessor; // owner
    CGraphicsHeapBlock* m_pGraphicsHeapBlock = nullptr;
    QUERY_TYPE m_Type;
    PIPETAG m_CompletionTag = 0;
    unsigned int m_DataSize;
};
} // namespace GHAL3D
