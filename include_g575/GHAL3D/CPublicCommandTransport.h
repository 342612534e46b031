// CPublicCommandTransport.h: GHAL3D::CPublicCommandTransport, the interface through which every GPU
// command reaches a command buffer.
//
// Writers follow a reserve-then-commit protocol: GetSpace(n, p) reserves n bytes (rounded up to
// a multiple of 4) at p, the writer writes at most n bytes from p, and PutSpace(u), with u the
// requested bytes it did not write, commits the rest. One reservation may be outstanding at a
// time; a flush closes the current command buffer and exchanges it for the next one.
#pragma once

#include <cstdint>

#include "GHAL3D/FlushType.h"
#include "GHAL3D/RETVAL.h"
#include "GHAL3D/allocator"
#include "tSTD/CObject.h"

namespace GHAL3D
{
class CPublicCommandTransport : public tSTD::CObject<CAllocator>
{
public:
    ~CPublicCommandTransport() override = default;

    // ----- virtual operations, in slot order -----

    virtual RETVAL Activate() = 0;
    // Bytes a request may still take.
    virtual unsigned int GetAvailableSpace() const = 0;
    // Opens a reservation of size bytes at position.
    virtual RETVAL GetSpace(unsigned int size, unsigned char*& position) = 0;
    // Commits the outstanding reservation; leftover is the requested bytes not written.
    virtual RETVAL PutSpace(unsigned int leftover) = 0;
    // Closes the current command buffer with an end token of the type and takes the next.
    virtual RETVAL FlushCommandBuffer(FLUSH_TYPE flush, unsigned char endTokenType) = 0;
    virtual unsigned int GetLastTagValue() const = 0;
    virtual unsigned char* GetCmdBufJumpHeader() const = 0;
    virtual unsigned char* GetCmdBufPtr() const = 0;
    virtual bool IsCmdBufEmpty() const = 0;
    virtual RETVAL Present() = 0;
    virtual RETVAL SendCompletionQuery(uint64_t value) = 0;
    virtual RETVAL SendOcclusionQuery(uint64_t value) = 0;
    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
