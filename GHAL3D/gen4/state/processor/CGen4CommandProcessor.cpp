// CGen4CommandProcessor.cpp: the commands of the Gen4 command processors and the pipe-control
// encodings of the three family classes.
#include "GHAL3D/gen4/state/processor/CGen4CommandProcessor.h"

#include "G4HDL/CommandTemplates.h"
#include "G4HDL/S3DStateContextTemplates.h"
#include "GHAL3D/CContext.h"
#include "GHAL3D/api/CPrivateCommandTransport.h"

namespace GHAL3D
{
// Encodes commands by editing prepared dword images and copying them into the caller's command
// buffer. The constructors load the images from the G4HDL initial values, and the derived
// constructors then replace single pipe-control dwords. A Send overwrites its argument fields in
// the image, copies the image out and moves the position past it, so bits it leaves alone carry
// over from the previous Send of that command. The overloads taking two words instead of an
// address go through WritePatched with a token writer. Pipe controls share one encoder, steered by
// the family's encoding record.
const uint8_t g_cConvertPipelineOperation[4] = {0, 1, 2, 3};
// Indexed by PIPELINE_OPERATION, as the table above is. The two extra entries map operation 4 to 0
// and 5 to 1; with the four-entry table both would fall past the count and become 0.
const uint8_t g_cConvertPipelineOperationGen5_75[6] = {0, 1, 2, 3, 0, 1};

// The initializer is positional: the count must match the length of the table, since it is the
// bound EncodePipeControl checks before indexing, and the flags must follow the field order of
// SPipeControlEncoding.
const SPipeControlEncoding CGen4_0CommandProcessor::kEncoding = {
    g_cConvertPipelineOperation, 4, false, false, false, true, true};
const SPipeControlEncoding CGen4_5CommandProcessor::kEncoding = {
    g_cConvertPipelineOperation, 4, true, false, false, false, true};
const SPipeControlEncoding CGen5_75CommandProcessor::kEncoding = {
    g_cConvertPipelineOperationGen5_75, 6, true, true, true, false, true};

namespace
{
// Clears as well as sets, because the images persist: a bit left by an earlier Send must go away
// when the argument is false.
uint32_t WithBit(uint32_t dword, unsigned int bit, bool on)
{
    return on ? (dword | (1u << bit)) : (dword & ~(1u << bit));
}

// The bits of a 32-bit graphics address above `lowBits` replace those of the dword; the low
// bits of the dword stay.
uint32_t WithAddress(uint32_t dword, uint32_t address, unsigned int lowBits)
{
    // With lowBits 2 the mask is 3: dword 3 and address 0x1006 give 3 | 0x1004 = 0x1007.
    // Misaligned address bits are dropped, so they cannot disturb flags kept in the low bits.
    const uint32_t low = (1u << lowBits) - 1;
    return (dword & low) | (address & ~low);
}

// Keeps the low 32 bits of a pointer; on a 64-bit build the upper half is discarded, as the
// address fields here are one dword wide.
uint32_t AddressBits(const void* address)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

// Null when there is no transport or the transport has no context; the offset form of
// SendPipelineControl tests for that before using the result.
GhalInterface* GhalOf(const CPrivateCommandTransport* transport)
{
    const CContext* context = transport != nullptr ? transport->Context() : nullptr;
    return context != nullptr ? static_cast<GhalInterface*>(context->GlobalData()) : nullptr;
}
} // namespace

SGen4CommandProcessorContext InitialGen4CommandProcessorContext()
{
    using namespace G4HDL;
    SGen4CommandProcessorContext images = {}; // the three patch records stay zero
    images.Arbitration.DW[0] = g_cInitMIArbOnOff;
    images.BatchBufferEnd.DW[0] = g_cInitMIBatchBufferEnd;
    images.BatchBufferStart.DW[0] = g_cInitMIBatchBufferStart[0];
    images.BatchBufferStart.DW[1] = g_cInitMIBatchBufferStart[1];
    images.Flush = g_cInitMIFlush;
    images.LoadRegisterImmediate = g_cInitMILoadRegisterImmediate;
    for (unsigned int i = 0; i < 5; ++i)
    {
        images.StoreDataImmediate.DW[i] = g_cInitMIStoreDataImm[i];
    }
    images.StoreRegisterToMemory = {
        {g_cInitMIStoreRegisterMemDW0, g_cInitMIStoreRegisterMemDW1, g_cInitMIStoreRegisterMemDW2}};
    images.SourceCopy = {{g_cInit2DSrcCopyBltDW0, g_cInit2DSrcCopyBltDW1, g_cInit2DSrcCopyBltDW2,
                          g_cInit2DSrcCopyBltDW3, g_cInit2DSrcCopyBltDW4, g_cInit2DSrcCopyBltDW5}};
    // The 64-bit initial value is split low dword first, the same order in which EncodePipeControl
    // stores its data.
    images.PipeControl = {{g_cInit3DPipeControlDW0Gen4_0, g_cInit3DPipeControlDW1ADDRESS,
                           static_cast<uint32_t>(g_cInit3DPipeControlQW1),
                           static_cast<uint32_t>(g_cInit3DPipeControlQW1 >> 32)}};
    return images;
}

// Starts with the Gen4_0 pipe-control header whatever the encoding; derived constructors correct
// the image in their bodies, after this one has run.
CGen4CommandProcessor::CGen4CommandProcessor(CPrivateCommandTransport* transport,
                                             const SPipeControlEncoding& encoding)
    : CCommandProcessorTemplate<SGen4CommandProcessorContext>(transport,
                                                              InitialGen4CommandProcessorContext()),
      m_Encoding(encoding), m_pGhal(GhalOf(transport))
{
}

// Replaces the header dword alone; the remaining images stay as the base constructor set them.
CGen4_5CommandProcessor::CGen4_5CommandProcessor(CPrivateCommandTransport* transport,
                                                 const SPipeControlEncoding& encoding)
    : CGen4CommandProcessor(transport, encoding)
{
    m_Context.PipeControl.DW[0] = G4HDL::g_cInit3DPipeControlDW0Gen4_5;
}

// Building on the Gen4_5 class also brings in its header dword, so just the address dword needs
// replacing here.
CGen5_75CommandProcessor::CGen5_75CommandProcessor(CPrivateCommandTransport* transport)
    : CGen4_5CommandProcessor(transport, kEncoding)
{
    m_Context.PipeControl.DW[1] = G4HDL::g_cInit3DPipeControlDW1ADDRESSGen5_75;
}

// Tests 0 and 1 land crosswise in bits 1 and 0, and test 2 is inverted into bit 2. A flush with
// only test 0 true therefore gives low bits 110, which is 6.
RETVAL CGen4CommandProcessor::SendFlush(unsigned char*& position, FLUSH_TYPE flush)
{
    uint32_t& dword = m_Context.Flush.DW[0];
    dword = WithBit(dword, 1, flush.Test(0));
    dword = WithBit(dword, 0, flush.Test(1));
    dword = WithBit(dword, 2, !flush.Test(2));
    WriteImage(position, m_Context.Flush);
    return RETVAL_SUCCESS;
}

RETVAL CGen4CommandProcessor::SendArbitration(unsigned char*& position, bool enable)
{
    m_Context.Arbitration.DW[0] = WithBit(m_Context.Arbitration.DW[0], 0, enable);
    WriteImage(position, m_Context.Arbitration);
    return RETVAL_SUCCESS;
}

RETVAL CGen4CommandProcessor::SendBatchBufferEnd(unsigned char*& position)
{
    WriteImage(position, m_Context.BatchBufferEnd);
    return RETVAL_SUCCESS;
}

// The address field starts at bit 6, so 0x1050 is sent as 0x1040; the low six bits of the dword
// keep their initial values.
RETVAL CGen4CommandProcessor::SendBatchBufferStart(unsigned char*& position, void* address)
{
    m_Context.BatchBufferStart.DW[1] =
        WithAddress(m_Context.BatchBufferStart.DW[1], AddressBits(address), 6);
    WriteImage(position, m_Context.BatchBufferStart);
    return RETVAL_SUCCESS;
}

// The register offset loses its bits 1:0, while the value is stored whole.
RETVAL CGen4CommandProcessor::SendLoadRegisterImmediate(unsigned char*& position, unsigned int reg,
                                                        unsigned int value)
{
    G4HDL::SMILoadRegisterImmediate& image = m_Context.LoadRegisterImmediate;
    image.DW[1] = WithAddress(image.DW[1], reg, 2);
    image.DW[2] = value;
    WriteImage(position, image);
    return RETVAL_SUCCESS;
}

// Data goes low dword first: 0x1122334455667788 puts 0x55667788 in DW[3] and 0x11223344 in DW[4].
RETVAL CGen4CommandProcessor::SendStoreDataImmediate(unsigned char*& position, const void* address,
                                                     uint64_t data)
{
    SMIStoreDataImmediate& image = m_Context.StoreDataImmediate;
    image.DW[2] = WithAddress(image.DW[2], AddressBits(address), 2);
    image.DW[3] = static_cast<uint32_t>(data);
    image.DW[4] = static_cast<uint32_t>(data >> 32);
    WriteImage(position, image);
    return RETVAL_SUCCESS;
}

RETVAL CGen4CommandProcessor::SendStoreRegisterToMemory(unsigned char*& position,
                                                        const void* address, unsigned int reg)
{
    SMIStoreRegisterToMemory& image = m_Context.StoreRegisterToMemory;
    constexpr uint32_t kRegisterBits = 0x0007FFFCu; // bits 18:2
    // Masking both sides keeps the other fields of this dword intact; a register offset with bits
    // above 18 is truncated, so 0x80004 becomes 4.
    image.DW[1] = (image.DW[1] & ~kRegisterBits) | (reg & kRegisterBits);
    image.DW[2] = WithAddress(image.DW[2], AddressBits(address), 2);
    WriteImage(position, image);
    return RETVAL_SUCCESS;
}

RETVAL CGen4CommandProcessor::SendSrcCopyBlt(unsigned char*& position, unsigned int width,
                                             const void* source, unsigned int sourcePitch,
                                             const void* destination, unsigned int destinationPitch)
{
    // Width and pitches share their dwords with other fields, so they are cut to 16 bits: a width
    // of 65536 would be encoded as 0. The upper halves keep the template's values, and both
    // addresses are stored without an alignment mask.
    SBltSourceCopy& image = m_Context.SourceCopy;
    image.DW[1] = (image.DW[1] & 0xFFFF0000u) | (destinationPitch & 0xFFFFu);
    image.DW[2] = (image.DW[2] & 0xFFFF0000u) | (width & 0xFFFFu);
    image.DW[3] = AddressBits(destination);
    image.DW[4] = (image.DW[4] & 0xFFFF0000u) | (sourcePitch & 0xFFFFu);
    image.DW[5] = AddressBits(source);
    WriteImage(position, image);
    return RETVAL_SUCCESS;
}

RETVAL CGen4CommandProcessor::SendStoreDataImmediate(unsigned char*& position, unsigned int word1,
                                                     unsigned int word2, uint64_t data)
{
    SMIStoreDataImmediate& image = m_Context.StoreDataImmediate;
    // Removes the address a direct Send may have left in the shared image, keeping the two low
    // bits; the location is given by word1 and word2 instead.
    image.DW[2] &= 3u;
    image.DW[3] = static_cast<uint32_t>(data);
    image.DW[4] = static_cast<uint32_t>(data >> 32);
    WritePatched(position, m_Context.StoreDataImmediatePatch, word1, word2, image,
                 &GhalInterface::writeStoreDataImmediateToken);
    return RETVAL_SUCCESS;
}

RETVAL CGen4CommandProcessor::SendStoreRegisterToMemory(unsigned char*& position,
                                                        unsigned int word1, unsigned int word2,
                                                        unsigned int reg)
{
    SMIStoreRegisterToMemory& image = m_Context.StoreRegisterToMemory;
    constexpr uint32_t kRegisterBits = 0x0007FFFCu;
    image.DW[1] = (image.DW[1] & ~kRegisterBits) | (reg & kRegisterBits);
    // As in the patched data store, no stale address may remain in the image handed to
    // WritePatched.
    image.DW[2] &= 3u;
    WritePatched(position, m_Context.StoreRegisterToMemoryPatch, word1, word2, image,
                 &GhalInterface::writeStoreRegisterToMemoryToken);
    return RETVAL_SUCCESS;
}

// ----- pipe control -----

void CGen4CommandProcessor::EncodePipeControl(FLUSH_TYPE flush, PIPELINE_OPERATION operation,
                                              uint64_t data)
{
    // Fills the header, the data and possibly bit 0 of DW[1], but leaves the address to the
    // callers and writes nothing to the buffer.
    const SPipeControlEncoding& encoding = m_Encoding;
    S3DPipeControl& image = m_Context.PipeControl;
    // An operation outside the table becomes 0 instead of reading past its end.
    const uint32_t converted =
        operation < encoding.operationCount ? encoding.operations[operation] : 0;
    uint32_t header = image.DW[0];
    // The converted operation occupies bits 15:14, so a converted value of 1 sets 0x4000.
    header = (header & ~0xC000u) | ((converted & 3u) << 14);
    // Tests the unconverted operation, since different operations can share one converted value.
    header = WithBit(header, 13, operation == PIPELINE_OPERATION_WRITE_DEPTH_COUNT);
    header = WithBit(header, 10, encoding.flushBit10 && flush.Test(1));
    header = WithBit(header, 11, flush.Test(0));
    header = WithBit(header, 12, flush.Test(2) || (encoding.depthFlushBit12 && flush.Test(3)));
    header = WithBit(header, 8, false);
    image.DW[0] = header;
    if (encoding.dword1Bit0)
    {
        // Inverted: the bit is set when test 3 is false. WithAddress later keeps the low three
        // bits, so it survives the address store.
        image.DW[1] = WithBit(image.DW[1], 0, !flush.Test(3));
    }
    image.DW[2] = static_cast<uint32_t>(data);
    image.DW[3] = static_cast<uint32_t>(data >> 32);
}

// A null address is still written, as address 0; the offset form below emits nothing in that case.
RETVAL CGen4CommandProcessor::SendPipelineControl(unsigned char*& position, FLUSH_TYPE flush,
                                                  PIPELINE_OPERATION operation, const void* address,
                                                  uint64_t data)
{
    EncodePipeControl(flush, operation, data);
    m_Context.PipeControl.DW[1] = WithAddress(m_Context.PipeControl.DW[1], AddressBits(address), 3);
    WriteImage(position, m_Context.PipeControl);
    return RETVAL_SUCCESS;
}

RETVAL CGen4CommandProcessor::SendPipelineControl(unsigned char*& position, FLUSH_TYPE flush,
                                                  PIPELINE_OPERATION operation, uint64_t data,
                                                  const void* address, unsigned int offset)
{
    // Checked before encoding, so a refusal leaves both the image and the position untouched.
    if (!m_Encoding.offsetForm)
    {
        return RETVAL_UNSUPPORTED;
    }
    EncodePipeControl(flush, operation, data);
    // Success here does not mean a command was written: the image has been encoded, but the
    // position does not move.
    if (address == nullptr)
    {
        return RETVAL_SUCCESS;
    }
    const uint32_t target = AddressBits(address) + offset;
    // Without an operation the address dword keeps the address bits of the previous pipe control.
    if (operation != PIPELINE_OPERATION_NONE)
    {
        uint32_t& dword = m_Context.PipeControl.DW[1];
        dword = WithAddress(dword, target, 3);
        if (m_Encoding.forceGlobalOffset)
        {
            dword |= 4u;
        }
    }
    if (m_pGhal != nullptr)
    {
        // Receives the full target, before its low three bits are masked off, and is called even
        // when the operation is none.
        m_pGhal->setPipeControlInfo(target, data);
    }
    WriteImage(position, m_Context.PipeControl);
    return RETVAL_SUCCESS;
}

} // namespace GHAL3D
