// CPublicCommandTransport.h: GHAL3D::CPublicCommandTransport, the interface through which every GPU
// command reaches a command buffer.
#pragma once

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

    // The reserve-then-commit protocol: GetSpace(n, p) reserves n bytes (rounded up to a
    // multiple of 4) at p: 1 granted, 4 the buffer must be flushed first, 2 never. The writer
    // writes at most n bytes from p; PutSpace(u), with u the requested bytes it did not write,
    // commits the rest. A transport without a command buffer answers 2 (nothing can be had).
    virtual RETVAL GetSpace(unsigned int, unsigned char*& position)
    {
        position = nullptr;
        return RETVAL_UNSUPPORTED;
    }
    virtual RETVAL PutSpace(unsigned int) { return RETVAL_SUCCESS; }
    // Closes the current command buffer with an end token of the type and takes the next.
    virtual RETVAL FlushCommandBuffer(FLUSH_TYPE, unsigned char) { return RETVAL_UNSUPPORTED; }
    // The chain-head word of the current command buffer; null without one.
    virtual unsigned char* GetCmdBufJumpHeader() const { return nullptr; }
    // Whether nothing was committed to the current buffer since it was taken.
    virtual bool IsCmdBufEmpty() const { return true; }
    // Returns 1.
    virtual RETVAL Initialize() { return RETVAL_SUCCESS; }
};
} // namespace GHAL3D
