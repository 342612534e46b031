// CGen4CommandProcessor.h: GHAL3D::CGen4CommandProcessor, the command processor of the Gen4
// families (flushes, batch-buffer start and end, arbitration, register loads and stores, data
// stores, pipeline controls with their post-sync writes, one-row blitter copies), and its three
// family classes CGen4_0CommandProcessor (core family 3), CGen4_5CommandProcessor (families 4
// and 6) and CGen5_75CommandProcessor (family 7).
//
// Every Send stores its arguments into the command's image (SGen4CommandProcessorContext),
// copies the image to the buffer pointer and advances the pointer; none checks for space, so
// the caller reserves what the size query answers first. The families differ only in how a
// pipe-control command encodes its flush flags and post-sync operation:
//
//   family class  dword 0 bit 10  bit 11   bit 12          dword 1 bit 0       operations
//   Gen4_0        clear           flag 0   flag 2          kept                0-3
//   Gen4_5        flag 1          flag 0   flag 2          kept                0-3
//   Gen5_75       flag 1          flag 0   flag 2 or 3     set unless flag 3   0-3, and 5 as 1
//
// (flag n is FLUSH_TYPE bit n); each family class gives the base its row of this table
// (SPipeControlEncoding). Every form clears dword 0 bit 8, puts the converted operation
// into bits 15:14 and sets bit 13 for a depth-count write. Storing an address keeps the three
// low bits of dword 1 in every family (they start as 4). The form with an address and an offset
// tells the front end (GhalInterface::setPipeControlInfo) which value goes to which address;
// with a null address it writes nothing and tells nothing. Every family has that form: it is
// the tag command of the resource manager, and a family without it would write no tag and
// leave every wait on its tags unfinished.
//
// The patched store forms write a 12-byte patch record before the command and let the front end
// turn the record's first dword into a patch token, so that the kernel driver fills in the
// address from the record's two words at submission: 12 + 20 bytes for the store of data,
// 12 + 12 for the store of a register (CCommandProcessor::kPatchRecordSize plus the command).
//
// The command transport makes the processor (through the factory) and owns it; the front end's
// GhalInterface is taken from the transport's context at construction.
#pragma once

#include <cstdint>

#include "GHAL3D/GhalInterface.h"
#include "GHAL3D/gen4/state/processor/CCommandProcessorTemplate.h"
#include "GHAL3D/gen4/state/processor/SGen4CommandProcessorContext.h"

namespace GHAL3D
{
// Post-sync operation numbers as the pipe-control command encodes them, by PIPELINE_OPERATION;
// an operation beyond a table encodes as 0 (none).
extern const uint8_t g_cConvertPipelineOperation[4];
extern const uint8_t g_cConvertPipelineOperationGen5_75[6];

// How a family encodes a pipe-control command (the table above).
struct SPipeControlEncoding
{
    const uint8_t* operations;
    unsigned int operationCount;
    bool flushBit10;        // dword 0 bit 10 = flag 1 (else always clear)
    bool depthFlushBit12;   // flag 3 also sets dword 0 bit 12
    bool dword1Bit0;        // dword 1 bit 0 = not flag 3 (else kept)
    bool forceGlobalOffset; // the address-and-offset form sets dword 1 bit 2
    bool offsetForm;        // the family has the address-and-offset form (every Gen4 family)
};

class CGen4CommandProcessor : public CCommandProcessorTemplate<SGen4CommandProcessorContext>
{
public:
    static constexpr unsigned int kFlushSize = sizeof(G4HDL::SMIFlush);
    static constexpr unsigned int kArbitrationSize = sizeof(SMIArbitration);
    static constexpr unsigned int kBatchBufferEndSize = sizeof(SMIBatchBufferEnd);
    static constexpr unsigned int kBatchBufferStartSize = sizeof(SMIBatchBufferStart);
    static constexpr unsigned int kLoadRegisterImmediateSize =
        sizeof(G4HDL::SMILoadRegisterImmediate);
    static constexpr unsigned int kStoreDataImmediateSize = sizeof(SMIStoreDataImmediate);
    static constexpr unsigned int kStoreRegisterToMemorySize = sizeof(SMIStoreRegisterToMemory);
    static constexpr unsigned int kPipelineControlSize = sizeof(S3DPipeControl);
    static constexpr unsigned int kSrcCopyBltSize = sizeof(SBltSourceCopy);
    static_assert(kPatchRecordSize == sizeof(SGen4CommandPatchRecord), "patch record");

    // The family class gives its pipe-control encoding (a static table that outlives it).
    CGen4CommandProcessor(CPrivateCommandTransport* transport,
                          const SPipeControlEncoding& encoding);
    ~CGen4CommandProcessor() override = default;

    // Bit 1 = flag 0 (state and instruction cache invalidate), bit 0 = flag 1, bit 2 (render
    // cache flush inhibit) = not flag 2.
    RETVAL SendFlush(unsigned char*& position, FLUSH_TYPE flush) override;
    RETVAL SendArbitration(unsigned char*& position, bool enable) override;
    RETVAL SendBatchBufferEnd(unsigned char*& position) override;
    // Address bits 31:6 into dword 1.
    RETVAL SendBatchBufferStart(unsigned char*& position, void* address) override;
    // Register offset bits 31:2 into dword 1, the value into dword 2.
    RETVAL SendLoadRegisterImmediate(unsigned char*& position, unsigned int reg,
                                     unsigned int value) override;
    // Address bits 31:2 into dword 2, the data into dwords 3 and 4.
    RETVAL SendStoreDataImmediate(unsigned char*& position, const void* address,
                                  uint64_t data) override;
    // Register offset bits 18:2 into dword 1, address bits 31:2 into dword 2.
    RETVAL SendStoreRegisterToMemory(unsigned char*& position, const void* address,
                                     unsigned int reg) override;
    // Destination pitch, width in bytes, destination address, source pitch, source address;
    // the height stays 1.
    RETVAL SendSrcCopyBlt(unsigned char*& position, unsigned int width, const void* source,
                          unsigned int sourcePitch, const void* destination,
                          unsigned int destinationPitch) override;
    // The pipe control to an address with the family's encoding: always 16 bytes.
    RETVAL SendPipelineControl(unsigned char*& position, FLUSH_TYPE flush,
                               PIPELINE_OPERATION operation, const void* address,
                               uint64_t data) override;
    // The address-and-offset form with the family's encoding: 16 bytes and the front end's
    // notice, or nothing for a null address; 2 with nothing written or changed in a family
    // without the form.
    RETVAL SendPipelineControl(unsigned char*& position, FLUSH_TYPE flush,
                               PIPELINE_OPERATION operation, uint64_t data, const void* address,
                               unsigned int offset) override;
    // The patched forms: the two words into dwords 1 and 2 of the patch record, the command's
    // address bits cleared; the record, then the command, then the record's first dword made
    // a patch token (when the context has a GhalInterface).
    RETVAL SendStoreDataImmediate(unsigned char*& position, unsigned int word1, unsigned int word2,
                                  uint64_t data) override;
    RETVAL SendStoreRegisterToMemory(unsigned char*& position, unsigned int word1,
                                     unsigned int word2, unsigned int reg) override;

    unsigned int GetFlushSize() const override { return kFlushSize; }
    unsigned int GetArbitrationSize() const override { return kArbitrationSize; }
    unsigned int GetBatchBufferEndSize() const override { return kBatchBufferEndSize; }
    unsigned int GetBatchBufferStartSize() const override { return kBatchBufferStartSize; }
    unsigned int GetLoadRegisterImmediateSize() const override
    {
        return kLoadRegisterImmediateSize;
    }
    unsigned int GetStoreDataImmediateSize() const override { return kStoreDataImmediateSize; }
    unsigned int GetStoreRegisterToMemorySize() const override
    {
        return kStoreRegisterToMemorySize;
    }
    unsigned int GetPipelineControlSize() const override { return kPipelineControlSize; }
    unsigned int GetSrcCopyBltSize() const override { return kSrcCopyBltSize; }

    RETVAL Initialize() override { return CCommandProcessor::Initialize(); }

    GhalInterface* Ghal() const { return m_pGhal; }

private:
    // The patch record with the two words, then the command's image; then the front end's
    // token (when there is a GhalInterface) is made of the record's first dword.
    template <class TImage>
    void WritePatched(unsigned char*& position, SGen4CommandPatchRecord& record, unsigned int word1,
                      unsigned int word2, const TImage& image,
                      unsigned char* (GhalInterface::*token)(unsigned char*))
    {
        record.DW[1] = word1;
        record.DW[2] = word2;
        unsigned char* const recordPosition = position;
        WriteImage(position, record);
        WriteImage(position, image);
        if (m_pGhal != nullptr)
        {
            (m_pGhal->*token)(recordPosition);
        }
    }
    // The flush and operation bits of both forms, and the data.
    void EncodePipeControl(FLUSH_TYPE flush, PIPELINE_OPERATION operation, uint64_t data);

    const SPipeControlEncoding& m_Encoding;
    GhalInterface* m_pGhal; // the front end's, not owned; null without global data
};

class CGen4_0CommandProcessor : public CGen4CommandProcessor
{
public:
    static const SPipeControlEncoding kEncoding;

    explicit CGen4_0CommandProcessor(CPrivateCommandTransport* transport)
        : CGen4CommandProcessor(transport, kEncoding)
    {
    }
};

class CGen4_5CommandProcessor : public CGen4CommandProcessor
{
public:
    static const SPipeControlEncoding kEncoding;

    explicit CGen4_5CommandProcessor(CPrivateCommandTransport* transport)
        : CGen4_5CommandProcessor(transport, kEncoding)
    {
    }

protected:
    // The family's pipe-control header, also for the family-7 class.
    CGen4_5CommandProcessor(CPrivateCommandTransport* transport,
                            const SPipeControlEncoding& encoding);
};

class CGen5_75CommandProcessor : public CGen4_5CommandProcessor
{
public:
    static const SPipeControlEncoding kEncoding;

    // The family's pipe-control address dword.
    explicit CGen5_75CommandProcessor(CPrivateCommandTransport* transport);
};
} // namespace GHAL3D
