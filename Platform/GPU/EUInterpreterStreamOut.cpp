// EUInterpreterStreamOut.cpp: the streamed-vertex-buffer write (data-port
// write, message type 5), with which a geometry thread writes one stream-output
// entry of a vertex.
//
// The message is one register: dwords 0-3 the entry's data, dword 5 the
// destination index in the buffer of the binding-table index. The stand-in's
// buffers are test buffers (SetTestBuffer) of four-dword elements: the write
// stores dwords 0-3 at byte offset 16 x index. An index whose element lies past
// the buffer's end stores nothing, as the hardware drops writes beyond a buffer
// (the empty write of a thread without stream output sends an index past every
// buffer only for its message control); the message is logged either way, with
// the index and whether it was stored. A binding-table index without a test
// buffer, a message of another length and a seam set end the run with an error.
#include "Platform/GPU/EUInterpreter.h"

namespace gfxtest
{
namespace
{
constexpr unsigned int kIndexDword = 5;
constexpr unsigned int kElementDwords = 4;
} // namespace

bool CEUInterpreter::SendStreamedVertexBufferWrite(SEUMessage& message)
{
    message.Kind = EU_MESSAGE_STREAMED_VERTEX_BUFFER_WRITE;
    if (message.MessageLength != 1)
    {
        return Fail("streamed-vertex-buffer write in a message of %u registers",
                    message.MessageLength);
    }
    if (m_SharedFunctions != nullptr)
    {
        return Fail("streamed-vertex-buffer write through the shared-functions seam");
    }
    const std::vector<uint8_t>* buffer = TestBuffer(message.BindingTableIndex);
    if (buffer == nullptr)
    {
        return Fail("streamed-vertex-buffer write through binding-table index %u, "
                    "which has no "
                    "test buffer",
                    message.BindingTableIndex);
    }
    const uint32_t index = message.Dword(0, kIndexDword);
    message.StreamOutputIndex = index;
    const uint64_t end = (uint64_t(index) + 1) * kElementDwords * 4;
    if (end > buffer->size())
    {
        return true;
    }
    std::vector<uint32_t> offsets(kElementDwords);
    std::vector<uint32_t> values(kElementDwords);
    for (unsigned int d = 0; d < kElementDwords; ++d)
    {
        offsets[d] = uint32_t((uint64_t(index) * kElementDwords + d) * 4);
        values[d] = message.Dword(0, d);
    }
    message.StreamOutputStored = true;
    return WriteDwords(message, "streamed-vertex-buffer write", offsets, values);
}
} // namespace gfxtest
