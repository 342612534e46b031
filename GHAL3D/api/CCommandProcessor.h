// CCommandProcessor.h: GHAL3D::CCommandProcessor, the interface that writes the
// memory-interface, pipeline-control and blitter commands around the draws (flushes, batch
// buffer starts and ends, register loads and stores, immediate stores into memory, pipeline
// controls with a post-sync write, source copies), and GHAL3D::PIPELINE_OPERATION.
//
// Every Send writes one command at the pointer it is given and advances the pointer past it;
// every size getter answers the bytes its Send counterpart writes, and 0 means the family has
// no such command. The command transport makes the one command processor of a context in its
// Initialize, by the per-family factory below, and deletes it with itself; the encodings
// belong to the per-family classes.
#pragma once

#include <cstdint>

#include "GHAL3D/FlushType.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPrivateCommandTransport;

// The post-sync operation of a pipeline-control command.
enum PIPELINE_OPERATION : unsigned int
{
    PIPELINE_OPERATION_NONE = 0,
    PIPELINE_OPERATION_WRITE_IMMEDIATE = 1,   // the given 64-bit value to the given address
    PIPELINE_OPERATION_WRITE_DEPTH_COUNT = 2, // the occlusion counter to the given address
    PIPELINE_OPERATION_WRITE_TIMESTAMP = 3,   // a timestamp to the given address
};

class CCommandProcessor : public tSTD::CObject<CAllocator>
{
public:
    // Bytes of the patch record a patched store writes before its command: the handle forms
    // of SendStoreDataImmediate and SendStoreRegisterToMemory write this many bytes more than
    // the size their address forms answer.
    static constexpr unsigned int kPatchRecordSize = 12;

    // The command processor of the transport's core family (read from the transport's
    // context), by the object convention; 2 with out null for a family without one, a null
    // transport or a transport without context.
    static RETVAL Create(CPrivateCommandTransport* transport, CCommandProcessor*& out);
    static void Delete(CCommandProcessor*& p);

    explicit CCommandProcessor(CPrivateCommandTransport* transport) : m_pTransport(transport) {}
    ~CCommandProcessor() override { m_pTransport = nullptr; }

    virtual RETVAL SendFlush(unsigned char*& position, FLUSH_TYPE flush) = 0;
    virtual RETVAL SendArbitration(unsigned char*& position, bool enable) = 0;
    virtual RETVAL SendBatchBufferEnd(unsigned char*& position) = 0;
    virtual RETVAL SendBatchBufferStart(unsigned char*& position, void* address) = 0;
    virtual RETVAL SendLoadRegisterImmediate(unsigned char*& position, unsigned int reg,
                                             unsigned int value) = 0;
    virtual RETVAL SendStoreDataImmediate(unsigned char*& position, const void* address,
                                          uint64_t value) = 0;
    virtual RETVAL SendStoreRegisterToMemory(unsigned char*& position, const void* address,
                                             unsigned int reg) = 0;
    virtual RETVAL SendPipelineControl(unsigned char*& position, FLUSH_TYPE flush,
                                       PIPELINE_OPERATION operation, const void* address,
                                       uint64_t value) = 0;
    virtual RETVAL SendSrcCopyBlt(unsigned char*& position, unsigned int value0, const void* source,
                                  unsigned int value1, const void* destination,
                                  unsigned int value2) = 0;
    // No such command in these families: nothing written, the pointer stays.
    virtual RETVAL SendLoadRegisterFromMemory(unsigned char*& position, const void* address,
                                              unsigned int reg);
    // Stores the value at the offset of the memory named by a kernel-driver handle (the front
    // end relocates the handle at submission): kPatchRecordSize + GetStoreDataImmediateSize()
    // bytes.
    virtual RETVAL SendStoreDataImmediate(unsigned char*& position, unsigned int handle,
                                          unsigned int offset, uint64_t value) = 0;
    // The same for the store of a register: kPatchRecordSize + GetStoreRegisterToMemorySize().
    virtual RETVAL SendStoreRegisterToMemory(unsigned char*& position, unsigned int value0,
                                             unsigned int value1, unsigned int value2) = 0;
    // One pipeline-control command whose post-sync operation stores at the graphics address
    // plus the offset.
    virtual RETVAL SendPipelineControl(unsigned char*& position, FLUSH_TYPE flush,
                                       PIPELINE_OPERATION operation, uint64_t value,
                                       const void* address, unsigned int offset) = 0;

    virtual unsigned int GetFlushSize() const = 0;
    virtual unsigned int GetArbitrationSize() const = 0;
    virtual unsigned int GetBatchBufferEndSize() const = 0;
    virtual unsigned int GetBatchBufferStartSize() const = 0;
    virtual unsigned int GetLoadRegisterImmediateSize() const = 0;
    virtual unsigned int GetStoreDataImmediateSize() const = 0;
    virtual unsigned int GetStoreRegisterToMemorySize() const = 0;
    virtual unsigned int GetPipelineControlSize() const = 0;
    virtual unsigned int GetSrcCopyBltSize() const = 0;
    virtual unsigned int GetLoadRegisterFromMemorySize() const { return 0; }

    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }

    CPrivateCommandTransport* CommandTransport() const { return m_pTransport; }

private:
    CPrivateCommandTransport* m_pTransport;
};
} // namespace GHAL3D
