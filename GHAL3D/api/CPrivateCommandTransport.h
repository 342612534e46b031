// CPrivateCommandTransport.h: GHAL3D::CPrivateCommandTransport, the command transport: the
// current command buffer, the reserve-then-commit protocol over it, the flush that closes the
// buffer and exchanges it for the next through the front end's GhalInterface, the occlusion
// and completion query commands, and the command processor it owns.
//
// The transport serves every core family with this one class. Its Initialize makes the
// command processor of the context's family (CCommandProcessor::Create), through which the
// resource manager, the query processors and the state processors write their pipeline-control
// and memory commands, and takes the first command buffer; its destructor deletes the command
// processor. The buffer itself belongs to the front end and is never given back here.
//
// Space is counted in two 32-bit numbers, the bytes still free (remaining space) and the bytes
// committed (write offset). GetAvailableSpace always holds back room for one pipe-control
// command, so the flush can end every buffer with the resource manager's tag command.
// GetSpace and PutSpace allocate nothing and call nobody.
//
// A buffer request the kernel driver refuses leaves the transport without a buffer (no command
// area, no jump header): every GetSpace then answers 4, and the next flush asks for a buffer
// again instead of closing one, so nothing is ever written into or handed in with a buffer
// that was already given back.
#pragma once

#include "GHAL3D/CPublicCommandTransport.h"

namespace GHAL3D
{
class CContext;
class CCommandProcessor;
class CPrivateResourceManager;
class CPrivateStateProcessor;

class CPrivateCommandTransport : public CPublicCommandTransport
{
public:
    // The context's transport by the object convention (no core-family test); 2 with out null
    // for a null context.
    static RETVAL Create(CContext* context, CPrivateCommandTransport*& out);
    static void Delete(CPrivateCommandTransport*& p);

    explicit CPrivateCommandTransport(CContext* context) : m_pContext(context) {}
    // Deletes the command processor.
    ~CPrivateCommandTransport() override;

    // ----- the interface -----

    // 0; no effect.
    RETVAL Activate() override { return RETVAL_FAILED; }
    // 0 while a reservation is outstanding; otherwise the remaining space less one
    // pipe-control command (0 when less than that is left).
    unsigned int GetAvailableSpace() const override { return AvailableSpace(); }
    // 1 with position at the write offset and size bytes (rounded up to a multiple of 4)
    // reserved there; 4 when they do not fit (always while a reservation is outstanding, or
    // without a buffer), 2 for a request of 0 bytes while one is outstanding.
    //
    // GetSpace and PutSpace are final and defined here: a writer holding the transport as
    // this class (the context hands it out so) gets them inlined, one compare and a few stores
    // per command; callers through the interface reach the same code virtually.
    RETVAL GetSpace(unsigned int size, unsigned char*& position) final
    {
        const unsigned int available = AvailableSpace();
        if (available < size)
        {
            return RETVAL_FLUSH;
        }
        return Reserve(size, available, position);
    }
    // Advances the write offset and takes from the remaining space the requested size less the
    // leftover (a leftover beyond the requested size commits nothing), and ends the
    // reservation. Without one, only the reservation fields are cleared. 1.
    RETVAL PutSpace(unsigned int leftover) final
    {
        if (m_ReservedSize != 0)
        {
            // The requested size never exceeds the remaining space, so neither count wraps.
            const unsigned int committed =
                leftover < m_RequestedSize ? m_RequestedSize - leftover : 0;
            m_WriteOffset += committed;
            m_RemainingSpace -= committed;
        }
        m_ReservedSize = 0; // the requested size means nothing without a reservation
        return RETVAL_SUCCESS;
    }
    // Closes the buffer and takes the next (the flush type is not used):
    //   2 with nothing changed while a reservation is outstanding;
    //   1 after a buffer ended with the tag command and an end token of the type was exchanged;
    //     the deferred resources are released with the new buffer's tag, the dispatch tag is
    //     the tag that ended the old buffer and the pipeline tag has moved on by one;
    //   6 when the tag command had no room (the buffer is still closed and exchanged), 8 when
    //     the next buffer was refused, 14 for both; tags and deferred resources stay;
    //   2 when the persistent resources could not be locked again (the indirect state was
    //     reset).
    // Without a buffer the flush only asks for one: 1 when it got one, 8 when refused.
    // The persistent resources are unlocked before and locked again after, on every path.
    RETVAL FlushCommandBuffer(FLUSH_TYPE flush, unsigned char endTokenType) override;
    unsigned int GetLastTagValue() const override { return m_LastTagValue; }
    unsigned char* GetCmdBufJumpHeader() const override { return m_pJumpHeader; }
    unsigned char* GetCmdBufPtr() const override { return m_pCommandBuffer; }
    bool IsCmdBufEmpty() const override { return m_WriteOffset == 0; }
    // The state processor's Present; 2 without one.
    RETVAL Present() override;
    // A cache flush and a store of the value at the offset of the completion query buffer the
    // state processor has bound; 2 with nothing written when none is bound, else GetSpace's
    // answer.
    RETVAL SendCompletionQuery(uint64_t value) override;
    // Pipe-control commands that store the occlusion count at the offset of the occlusion
    // query buffer the state processor has bound and then the value 8 bytes after it (with one
    // more pipe-control before them under work-around byte 41 bit 0); 2 with nothing written
    // when none is bound, else GetSpace's answer.
    RETVAL SendOcclusionQuery(uint64_t value) override;
    // Makes the command processor (its failure is returned) and takes the first buffer; a
    // refused buffer is not reported: the transport then answers 4 to every request.
    RETVAL Initialize() override;

    // ----- ordinary members -----

    // GetSpace without its first availability test.
    RETVAL GetSpaceUnsecure(unsigned int size, unsigned char*& position);
    // No effect; true.
    bool AllocateCommandBuffer() { return true; }
    bool FreeCommandBuffer() { return true; }

    CContext* Context() const { return m_pContext; }
    CCommandProcessor* CommandProcessor() const { return m_pCommandProcessor; }
    // Bytes committed since the start of the command area, and bytes still free in it.
    unsigned int GetWriteOffset() const { return m_WriteOffset; }
    // The position the outstanding reservation handed out (always the write position), null
    // while none is outstanding; and its size as requested and as reserved (rounded up).
    unsigned char* GetReservedPointer() const
    {
        return m_ReservedSize != 0 ? m_pCommandBuffer + m_WriteOffset : nullptr;
    }
    unsigned int GetRequestedSize() const { return m_ReservedSize != 0 ? m_RequestedSize : 0; }
    unsigned int GetReservedSize() const { return m_ReservedSize; }
    unsigned int GetRemainingSpace() const { return m_RemainingSpace; }

protected:
    unsigned int AvailableSpace() const
    {
        if (m_ReservedSize != 0 || m_RemainingSpace < m_PipelineControlSize)
        {
            return 0;
        }
        return m_RemainingSpace - m_PipelineControlSize;
    }
    // Steps 3 to 5 of GetSpace against the given number of free bytes.
    RETVAL Reserve(unsigned int size, unsigned int available, unsigned char*& position)
    {
        if (m_ReservedSize != 0)
        {
            return RETVAL_UNSUPPORTED;
        }
        m_RequestedSize = size;
        const uint64_t rounded = (uint64_t(size) + 3) & ~uint64_t(3);
        if (available < rounded || m_pCommandBuffer == nullptr)
        {
            position = nullptr;
            return RETVAL_FLUSH;
        }
        position = m_pCommandBuffer + m_WriteOffset;
        m_ReservedSize = static_cast<unsigned int>(rounded);
        return RETVAL_SUCCESS;
    }
    // Asks the front end for the next buffer (handing the current one, if any, in): true with
    // the new buffer; false with none.
    bool NextCommandBuffer();
    CPrivateResourceManager* ResourceManager() const;
    CPrivateStateProcessor* StateProcessor() const;

    CContext* m_pContext;
    CCommandProcessor* m_pCommandProcessor = nullptr; // owned
    unsigned char* m_pJumpHeader = nullptr;
    unsigned char* m_pCommandBuffer = nullptr; // start of the command area; null without a buffer
    void* m_pGlobalData = nullptr;             // the context's GhalInterface
    unsigned int m_RemainingSpace = 0;
    unsigned int m_WriteOffset = 0;
    unsigned int m_LastTagValue = 0;
    // The outstanding reservation: its size as requested, and rounded up to a multiple of 4
    // (non-zero exactly while one is outstanding). It always starts at the write position,
    // so its position is not kept apart (GetReservedPointer).
    unsigned int m_RequestedSize = 0;
    unsigned int m_ReservedSize = 0;
    // The command processor's pipe-control size, read once at Initialize (a family's command
    // sizes are fixed), so a request costs no call.
    unsigned int m_PipelineControlSize = 0;
};
} // namespace GHAL3D
