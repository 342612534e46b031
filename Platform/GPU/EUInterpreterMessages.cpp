// EUInterpreterMessages.cpp: sends, and the shared functions behind them that the kernels
// use: the math box, URB writes and FF_SYNC, and the data port's reads and writes (OWord
// block, OWord dual block, DWord scattered) over a surface per binding-table index. Every
// message is logged with its payload as it was sent, a data-port message also with every
// dword it moved (byte offset and value).
//
// Descriptor fields by family: the first form (core families 3, 4 and 6) keeps the response
// length in bits 19:16 and the message length in 23:20, core family 7 keeps them in 24:20
// and 28:25; the shared function comes from the decoder of the family, the end of thread
// from instruction bit 127. A send whose source 0 is a GRF register first moves it (in its
// own type and region, over the send's channels) into the first message register; one whose
// source 0 is the null register sends the MRF as it stands. A send runs when any of its
// channels runs (or it has NoMask); one that runs on no channel sends nothing, unless it
// ends the thread.
//
// Responses: the math box writes each channel's result through the send's destination
// region, as an instruction would (sincos: cosines one register after the sines). The power
// raises operand 0 to operand 1; the integer divisions divide operand 1 by operand 0 (the
// divisor comes first, as the ALU instructions' divisions take it). A URB
// message with a response length returns the message header with dword 0 replaced by the
// handle: the next number of the handle counter when the write allocates, the FF_SYNC reply
// word for FF_SYNC, the header's own handle otherwise. A data-port read returns whole
// registers from the destination register on. A data-port write with the write-commit bit
// (15) has a response of exactly one register, one without it none: the commit returns the
// message header, once the write is done. A response that is not wanted (null destination) is
// dropped. With a shared-functions seam set, the URB and data-port messages are served by it
// instead (the handle, the FF_SYNC reply, the bytes or dwords read or written).
//
// Surfaces: binding-table index 0xFF, and any index without a surface of its own, names the
// scratch array; an index with a constant surface names it for reads only (a write through
// it is an error); an index with a test buffer names it for reads and writes. Offsets are in
// bytes. Read forms: an OWord block read takes its byte offset from header dword 2;
// controls 2, 3 and 4 fill one, two or four whole registers, controls 0 and 1 put one OWord
// into the low or the high half of the response register and leave its other half (another
// value's in four-channel code). A dual-block read (message length 2) takes the byte offsets
// of its two blocks from dwords 0 and 4 of the second message register: control 0 puts the
// OWord of the first block into the low half of one register and that of the second into its
// high half; control 2 reads four OWords of each, OWord r of both blocks into register r. A
// DWord scattered read (one or two offset registers after the header) gives each running
// channel the dword at its byte offset: control 2 eight channels, control 3 sixteen, one
// register per eight; the channels that do not run keep their dword. Write forms (type in
// descriptor bits 14:12, control in 11:8): the OWord block write (type 0) stores at header
// dword 2 one OWord (control 0 the low, 1 the high half of the data register) or two, four or
// eight OWords of whole registers (controls 2, 3, 4); the dual-block write (type 1) mirrors
// the dual-block read, its data registers after the offsets register (control 0 one, 2 four);
// the DWord scattered write (type 3; control 2 or 3, the header, then one offset and one data
// register per eight channels) stores each running channel's dword at its byte offset and no
// other. The dual and scattered offsets are taken as they stand (the header's dword 2 is
// logged, not added: the kernels copy r0 into the header). Every offset of a dual or
// scattered write is checked before any dword is stored.
#include "Platform/GPU/EUInterpreter.h"

#include <cmath>

#include "G4HDL/EUMessageTypes.h"
#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace gfxtest
{
namespace
{
constexpr unsigned int kMathBox = 1;
constexpr unsigned int kSampler = 2;
constexpr unsigned int kDataPortRead = 4;
constexpr unsigned int kDataPortWrite = 5;
constexpr unsigned int kUrb = 6;

// The data-port write type of render-target writes.
constexpr unsigned int kRenderTargetWriteType = 4;
// The data-port write type of stream-output entries.
constexpr unsigned int kStreamedVertexBufferWriteType = 5;

// The read message type of a later-form descriptor's 3-bit type code (bits 13:11); 0xFF for a
// code that names no type.
unsigned int ReadTypeOfCode(unsigned int code)
{
    static const unsigned int kTypes[8] = {0, 4, 1, 5, 2, 0xFF, 3, 0xFF};
    return kTypes[code & 7];
}

// OWords moved by an OWord block message of the block-size control: 2, 4 or 8; 0 for the
// one-OWord forms, which no kernel uses.
unsigned int BlockOWords(unsigned int control)
{
    switch (control)
    {
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 8;
    default:
        return 0;
    }
}
} // namespace

bool CEUInterpreter::ExecuteSend()
{
    SDestination dst;
    if (!DecodeDestination(dst))
    {
        return false;
    }
    if (m_Decoder->GetSrcRegisterFile(1) != EU_REGISTER_FILE_IMM)
    {
        return Fail("send with a register descriptor");
    }
    SEUMessage message;
    message.Offset = m_Step.Offset;
    message.SharedFunction = m_Decoder->GetSharedFunctionId();
    message.Descriptor = m_Decoder->GetSrcImmediate();
    message.MessageRegister = m_Decoder->GetMessageDstRegisterNumber();
    message.EndOfThread = m_Decoder->GetEndOfThread();
    const uint32_t d = message.Descriptor;
    message.ResponseLength = m_Family == 7 ? (d >> 20) & 31 : (d >> 16) & 15;
    message.MessageLength = m_Family == 7 ? (d >> 25) & 15 : (d >> 20) & 15;

    std::vector<bool> runs(m_Step.Channels, false);
    bool anyRuns = false;
    for (unsigned int i = 0; i < m_Step.Channels; ++i)
    {
        const unsigned int channel = m_Step.ChannelBase + i;
        bool predicate = true;
        if (ChannelEnabled(channel))
        {
            if (!Predicate(channel, predicate))
            {
                return false;
            }
            runs[i] = predicate;
            anyRuns = anyRuns || predicate;
        }
    }
    if (!anyRuns && !message.EndOfThread)
    {
        return true;
    }

    SSpace mrf;
    FileSpace(EU_REGISTER_FILE_MRF, mrf);
    if (m_Decoder->GetSrcRegisterFile(0) == EU_REGISTER_FILE_GRF)
    {
        SSource src;
        if (!DecodeSource(0, src))
        {
            return false;
        }
        for (unsigned int i = 0; i < m_Step.Channels; ++i)
        {
            SValue value;
            if (runs[i] &&
                (!ReadSource(src, 0, i, i * src.Size, value) ||
                 !WriteElement(mrf, size_t(message.MessageRegister) * kRegisterBytes + i * src.Size,
                               src.Type, value, false, nullptr)))
            {
                return false;
            }
        }
    }
    const size_t first = size_t(message.MessageRegister) * kRegisterBytes;
    const size_t bytes = size_t(message.MessageLength) * kRegisterBytes;
    if (first + bytes > m_Mrf.size())
    {
        return Fail("message of %u registers from m%u beyond the MRF", message.MessageLength,
                    message.MessageRegister);
    }
    message.Payload.resize(bytes / 4);
    std::memcpy(message.Payload.data(), m_Mrf.data() + first, bytes);

    bool ok = false;
    switch (message.SharedFunction)
    {
    case kMathBox:
        ok = SendMath(message, dst, runs);
        break;
    case kSampler:
        ok = SendSampler(message, dst, runs);
        break;
    case kDataPortRead:
        ok = SendDataPortRead(message, dst, runs);
        break;
    case kDataPortWrite:
        ok = SendDataPortWrite(message, dst, runs);
        break;
    case kUrb:
        ok = SendUrb(message, dst);
        break;
    default:
        return Fail("message to shared function %u", message.SharedFunction);
    }
    if (!ok)
    {
        return false;
    }
    const bool ends = message.EndOfThread;
    m_Messages.push_back(std::move(message));
    if (ends)
    {
        m_Ended = true;
    }
    return true;
}

bool CEUInterpreter::SendMath(SEUMessage& message, const SDestination& dst,
                              const std::vector<bool>& runs)
{
    message.Kind = EU_MESSAGE_MATH;
    const uint32_t d = message.Descriptor;
    message.MathFunction = d & 15;
    const bool signedIntegers = ((d >> 4) & 1) != 0;
    const bool saturate = ((d >> 6) & 1) != 0 || m_Decoder->GetInstructionModifier();
    const unsigned int function = message.MathFunction;
    const bool binary = function == EU_MATHBOX_FUNCTION_POW ||
                        function == EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT ||
                        function == EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER;
    // Each operand takes one register per eight channels.
    const unsigned int perOperand = m_Step.Channels > 8 ? 2 : 1;
    if (message.MessageLength < (binary ? 2 : 1) * perOperand)
    {
        return Fail("math message of %u registers for %u channels", message.MessageLength,
                    m_Step.Channels);
    }
    for (unsigned int i = 0; i < m_Step.Channels; ++i)
    {
        if (!runs[i])
        {
            continue;
        }
        const uint32_t xBits = message.Payload[i];
        const uint32_t yBits = binary ? message.Payload[perOperand * 8 + i] : 0;
        float x;
        float y;
        std::memcpy(&x, &xBits, 4);
        std::memcpy(&y, &yBits, 4);
        SValue results[2];
        unsigned int count = 1;
        results[0].Float = true;
        switch (function)
        {
        case EU_MATHBOX_FUNCTION_INV:
            results[0].F = 1.0f / x;
            break;
        case EU_MATHBOX_FUNCTION_LOG:
            results[0].F = std::log2(x);
            break;
        case EU_MATHBOX_FUNCTION_EXP:
            results[0].F = std::exp2(x);
            break;
        case EU_MATHBOX_FUNCTION_SQRT:
            results[0].F = std::sqrt(x);
            break;
        case EU_MATHBOX_FUNCTION_RSQ:
            results[0].F = 1.0f / std::sqrt(x);
            break;
        case EU_MATHBOX_FUNCTION_SIN:
            results[0].F = std::sin(x);
            break;
        case EU_MATHBOX_FUNCTION_COS:
            results[0].F = std::cos(x);
            break;
        case EU_MATHBOX_FUNCTION_SINCOS:
            results[0].F = std::sin(x);
            results[1].Float = true;
            results[1].F = std::cos(x);
            count = 2;
            break;
        case EU_MATHBOX_FUNCTION_POW:
            results[0].F = std::pow(x, y);
            break;
        case EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT:
        case EU_MATHBOX_FUNCTION_INT_DIV_REMAINDER:
        {
            // Operand 0 is the divisor, operand 1 the dividend.
            const int64_t b = signedIntegers ? int64_t(int32_t(xBits)) : int64_t(xBits);
            const int64_t a = signedIntegers ? int64_t(int32_t(yBits)) : int64_t(yBits);
            if (b == 0)
            {
                return Fail("integer division by zero in channel %u", i);
            }
            results[0].Float = false;
            results[0].I = function == EU_MATHBOX_FUNCTION_INT_DIV_QUOTIENT ? a / b : a % b;
            break;
        }
        default:
            return Fail("math function %u", function);
        }
        for (unsigned int r = 0; r < count; ++r)
        {
            size_t byte = 0;
            bool masked = false;
            if (!DestinationAddress(dst, 0, i, byte, masked))
            {
                return false;
            }
            byte += size_t(r) * perOperand * kRegisterBytes;
            if (!masked && !WriteElement(dst.Space, byte, dst.Type, results[r],
                                         saturate && results[r].Float, nullptr))
            {
                return false;
            }
        }
    }
    return true;
}

bool CEUInterpreter::SendUrb(SEUMessage& message, const SDestination& dst)
{
    const uint32_t d = message.Descriptor;
    // Only core family 7 names the URB opcode; the first form always writes.
    const unsigned int opcode = m_Family == 7 ? d & 15 : EU_URB_OPCODE_WRITE;
    if (opcode != EU_URB_OPCODE_WRITE && opcode != EU_URB_OPCODE_FF_SYNC)
    {
        return Fail("URB opcode %u", opcode);
    }
    if (message.MessageLength == 0)
    {
        return Fail("URB message without a header");
    }
    message.Kind = opcode == EU_URB_OPCODE_FF_SYNC ? EU_MESSAGE_FF_SYNC : EU_MESSAGE_URB_WRITE;
    message.UrbOffset = (d >> 4) & 63;
    message.Swizzle = (d >> 10) & 3;
    message.Allocate = ((d >> 13) & 1) != 0;
    message.Used = ((d >> 14) & 1) != 0;
    message.Complete = ((d >> 15) & 1) != 0;
    uint32_t handle = message.Handle();
    if (m_SharedFunctions != nullptr)
    {
        std::string error;
        const bool served = opcode == EU_URB_OPCODE_FF_SYNC
                                ? m_SharedFunctions->FFSync(message, handle, error)
                                : m_SharedFunctions->UrbWrite(message, handle, error);
        if (!served)
        {
            return Fail("URB message refused: %s", error.c_str());
        }
    }
    if (message.ResponseLength == 0)
    {
        return true;
    }
    if (m_SharedFunctions == nullptr && opcode == EU_URB_OPCODE_FF_SYNC)
    {
        handle = m_FFSyncReply;
    }
    else if (m_SharedFunctions == nullptr && message.Allocate)
    {
        handle = m_NextHandle++;
    }
    message.ReturnedHandle = handle;
    std::vector<uint8_t> response(size_t(message.ResponseLength) * kRegisterBytes, 0);
    std::memcpy(response.data(), message.Payload.data(), kRegisterBytes);
    std::memcpy(response.data(), &handle, sizeof(handle));
    return WriteResponseRegisters(dst, response.data(), message.ResponseLength);
}

bool CEUInterpreter::SetConstantSurface(unsigned int bindingTableIndex,
                                        const std::vector<uint8_t>& bytes)
{
    if (bindingTableIndex >= 0xFF)
    {
        return false;
    }
    m_Surfaces[bindingTableIndex] = SSurface{bytes, false};
    return true;
}

bool CEUInterpreter::SetTestBuffer(unsigned int bindingTableIndex,
                                   const std::vector<uint8_t>& bytes)
{
    if (bindingTableIndex >= 0xFF)
    {
        return false;
    }
    m_Surfaces[bindingTableIndex] = SSurface{bytes, true};
    return true;
}

const std::vector<uint8_t>* CEUInterpreter::TestBuffer(unsigned int bindingTableIndex) const
{
    const auto it = m_Surfaces.find(bindingTableIndex);
    return it != m_Surfaces.end() && it->second.Writable ? &it->second.Bytes : nullptr;
}

uint32_t CEUInterpreter::TestBufferDword(unsigned int bindingTableIndex, size_t index) const
{
    const std::vector<uint8_t>* buffer = TestBuffer(bindingTableIndex);
    uint32_t value = 0;
    if (buffer != nullptr && (index + 1) * 4 <= buffer->size())
    {
        std::memcpy(&value, buffer->data() + index * 4, 4);
    }
    return value;
}

const std::vector<uint8_t>& CEUInterpreter::DataPortSurface(unsigned int bindingTableIndex) const
{
    const auto it = m_Surfaces.find(bindingTableIndex);
    return it != m_Surfaces.end() ? it->second.Bytes : m_Scratch;
}

const char* CEUInterpreter::DataPortSurfaceName(unsigned int bindingTableIndex) const
{
    const auto it = m_Surfaces.find(bindingTableIndex);
    if (it == m_Surfaces.end())
    {
        return "scratch array";
    }
    return it->second.Writable ? "test buffer" : "constant surface";
}

bool CEUInterpreter::ReadSurface(const SEUMessage& message, uint32_t offset, size_t size,
                                 uint8_t* out)
{
    const std::vector<uint8_t>& surface = DataPortSurface(message.BindingTableIndex);
    if (size_t(offset) + size > surface.size())
    {
        return Fail("data-port read of bytes %u+%zu outside the %zu-byte %s", offset, size,
                    surface.size(), DataPortSurfaceName(message.BindingTableIndex));
    }
    std::memcpy(out, surface.data() + offset, size);
    return true;
}

std::vector<uint8_t>* CEUInterpreter::WritableSurface(const SEUMessage& message)
{
    const auto it = m_Surfaces.find(message.BindingTableIndex);
    if (it == m_Surfaces.end())
    {
        return &m_Scratch;
    }
    if (!it->second.Writable)
    {
        Fail("data-port write through binding-table index %u, a constant surface",
             message.BindingTableIndex);
        return nullptr;
    }
    return &it->second.Bytes;
}

bool CEUInterpreter::ReadDwords(SEUMessage& message, const std::vector<uint32_t>& offsets,
                                std::vector<uint32_t>& values)
{
    values.assign(offsets.size(), 0);
    if (m_SharedFunctions != nullptr)
    {
        std::string error;
        if (!m_SharedFunctions->DataPortReadDwords(message, offsets, values, error))
        {
            return Fail("data-port read refused: %s", error.c_str());
        }
        if (values.size() != offsets.size())
        {
            return Fail("data-port read served %zu dwords for %zu offsets", values.size(),
                        offsets.size());
        }
    }
    else
    {
        for (size_t i = 0; i < offsets.size(); ++i)
        {
            uint8_t bytes[4];
            if (!ReadSurface(message, offsets[i], sizeof(bytes), bytes))
            {
                return false;
            }
            std::memcpy(&values[i], bytes, sizeof(bytes));
        }
    }
    message.AccessOffsets.insert(message.AccessOffsets.end(), offsets.begin(), offsets.end());
    message.AccessDwords.insert(message.AccessDwords.end(), values.begin(), values.end());
    return true;
}

bool CEUInterpreter::WriteDwords(SEUMessage& message, const char* what,
                                 const std::vector<uint32_t>& offsets,
                                 const std::vector<uint32_t>& values)
{
    if (m_SharedFunctions != nullptr)
    {
        std::string error;
        if (!m_SharedFunctions->DataPortWriteDwords(message, offsets, values, error))
        {
            return Fail("data-port write refused: %s", error.c_str());
        }
    }
    else
    {
        std::vector<uint8_t>* surface = WritableSurface(message);
        if (surface == nullptr)
        {
            return false;
        }
        // Every offset is checked before anything is stored.
        for (const uint32_t offset : offsets)
        {
            if (size_t(offset) + 4 > surface->size())
            {
                return Fail("%s of bytes %u+4 outside the %zu-byte %s", what, offset,
                            surface->size(), DataPortSurfaceName(message.BindingTableIndex));
            }
        }
        for (size_t i = 0; i < offsets.size(); ++i)
        {
            std::memcpy(surface->data() + offsets[i], &values[i], 4);
        }
    }
    message.AccessOffsets.insert(message.AccessOffsets.end(), offsets.begin(), offsets.end());
    message.AccessDwords.insert(message.AccessDwords.end(), values.begin(), values.end());
    return true;
}

bool CEUInterpreter::SendDataPortRead(SEUMessage& message, const SDestination& dst,
                                      const std::vector<bool>& runs)
{
    message.Kind = EU_MESSAGE_DATA_PORT_READ;
    const uint32_t d = message.Descriptor;
    message.BindingTableIndex = d & 0xFF;
    // Core family 3 keeps a 4-bit control and the message type's value in bits 13:12; the
    // later families a 3-bit control and a type code in bits 13:11 (0, 2 and 6 for the three
    // types read here).
    const unsigned int type = m_Family == 3 ? (d >> 12) & 3 : ReadTypeOfCode(d >> 11);
    message.MessageControl = m_Family == 3 ? (d >> 8) & 15 : (d >> 8) & 7;
    message.DataPortMessageType = type;
    const unsigned int control = message.MessageControl;
    if (message.MessageLength == 0)
    {
        return Fail("data-port read without a header");
    }
    message.GlobalOffset = message.Dword(0, 2);
    constexpr size_t kOWord = 16;

    if (type == EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_BLOCK)
    {
        const bool oneOWord = control == 0 || control == 1;
        const unsigned int oWords = oneOWord ? 1 : BlockOWords(control);
        const unsigned int registers = oneOWord ? 1 : oWords / 2;
        if (oWords == 0)
        {
            return Fail("data-port read of type %u with block control %u", type, control);
        }
        if (message.ResponseLength != registers)
        {
            return Fail("data-port read of %u OWords with a response of %u registers", oWords,
                        message.ResponseLength);
        }
        const size_t size = oWords * kOWord;
        std::vector<uint8_t> response(size, 0);
        if (m_SharedFunctions != nullptr)
        {
            std::string error;
            if (!m_SharedFunctions->DataPortRead(message, response.data(), size, error))
            {
                return Fail("data-port read refused: %s", error.c_str());
            }
        }
        else if (!ReadSurface(message, message.GlobalOffset, size, response.data()))
        {
            return false;
        }
        for (size_t i = 0; i < size / 4; ++i)
        {
            uint32_t value;
            std::memcpy(&value, response.data() + 4 * i, 4);
            message.AccessOffsets.push_back(message.GlobalOffset + uint32_t(4 * i));
            message.AccessDwords.push_back(value);
        }
        return WriteResponseBytes(dst, control == 1 ? kOWord : 0, response.data(), size);
    }

    if (type == EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK)
    {
        const unsigned int registers = control == 0 ? 1 : control == 2 ? 4 : 0;
        if (registers == 0 || message.MessageLength != 2 || message.ResponseLength != registers)
        {
            return Fail("dual-block read of control %u, message length %u, response length %u",
                        control, message.MessageLength, message.ResponseLength);
        }
        // Register r holds OWord r of the first block in its low half, of the second in its
        // high half.
        std::vector<uint32_t> offsets;
        for (unsigned int r = 0; r < registers; ++r)
        {
            for (unsigned int block = 0; block < 2; ++block)
            {
                for (unsigned int j = 0; j < 4; ++j)
                {
                    offsets.push_back(message.Dword(1, 4 * block) + uint32_t(r * kOWord + 4 * j));
                }
            }
        }
        std::vector<uint32_t> values;
        if (!ReadDwords(message, offsets, values))
        {
            return false;
        }
        return WriteResponseRegisters(dst, reinterpret_cast<const uint8_t*>(values.data()),
                                      registers);
    }

    if (type != EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED)
    {
        return Fail("data-port read of type %u with block control %u", type, control);
    }
    const unsigned int channels = control == 2 ? 8 : control == 3 ? 16 : 0;
    const unsigned int registers = channels / 8;
    if (channels == 0 || message.MessageLength != registers + 1 ||
        message.ResponseLength != registers)
    {
        return Fail("scattered read of control %u, message length %u, response length %u", control,
                    message.MessageLength, message.ResponseLength);
    }
    std::vector<unsigned int> running;
    std::vector<uint32_t> offsets;
    for (unsigned int c = 0; c < channels; ++c)
    {
        if (c < runs.size() && runs[c])
        {
            running.push_back(c);
            offsets.push_back(message.Dword(1 + c / 8, c % 8));
        }
    }
    std::vector<uint32_t> values;
    if (!ReadDwords(message, offsets, values))
    {
        return false;
    }
    for (size_t i = 0; i < running.size(); ++i)
    {
        if (!WriteResponseBytes(dst, size_t(running[i]) * 4,
                                reinterpret_cast<const uint8_t*>(&values[i]), 4))
        {
            return false;
        }
    }
    return true;
}

bool CEUInterpreter::SendRenderTargetWrite(SEUMessage& message)
{
    message.Kind = EU_MESSAGE_RENDER_TARGET_WRITE;
    const unsigned int data = RenderTargetDataRegisters(message.MessageControl & 7);
    if (data == 0)
    {
        return Fail("render-target write of message control %u", message.MessageControl);
    }
    // Beyond the header and the colour: one stencil or antialias-alpha register and the two
    // depths of one register per eight pixels (two for the sixteen of a SIMD16 write).
    const unsigned int control = message.MessageControl & 7;
    const unsigned int perValue = control == 0 || control == 1 ? 2 : 1;
    const unsigned int most = data + 2 + 1 + 2 * perValue;
    if (message.MessageLength != data &&
        (message.MessageLength < data + 2 || message.MessageLength > most))
    {
        return Fail("render-target write of %u data registers in a message of %u registers", data,
                    message.MessageLength);
    }
    message.Header = message.MessageLength >= data + 2;
    message.ExtraRegisters = message.Header ? message.MessageLength - data - 2 : 0;
    if (m_SharedFunctions == nullptr)
    {
        return true;
    }
    std::string error;
    if (!m_SharedFunctions->RenderTargetWrite(message, error))
    {
        return Fail("render-target write refused: %s", error.c_str());
    }
    return true;
}

bool CEUInterpreter::SendDataPortWrite(SEUMessage& message, const SDestination& dst,
                                       const std::vector<bool>& runs)
{
    message.Kind = EU_MESSAGE_DATA_PORT_WRITE;
    const uint32_t d = message.Descriptor;
    message.BindingTableIndex = d & 0xFF;
    message.MessageControl = (d >> 8) & 15;
    const unsigned int type = (d >> 12) & 7;
    if (type == kRenderTargetWriteType)
    {
        return SendRenderTargetWrite(message);
    }
    message.DataPortMessageType = type;
    // Bit 15 asks for the write-commit response: one register, sent once the write is done.
    message.WriteCommit = ((d >> 15) & 1) != 0;
    if (message.ResponseLength != (message.WriteCommit ? 1u : 0u))
    {
        return Fail("data-port write %s write commit with a response of %u registers",
                    message.WriteCommit ? "with" : "without", message.ResponseLength);
    }
    bool ok = false;
    switch (type)
    {
    case EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_BLOCK:
        ok = SendBlockWrite(message);
        break;
    case EU_DATA_PORT_WRITE_MESSAGE_TYPE_OWORD_DUAL_BLOCK:
        ok = SendDualBlockWrite(message);
        break;
    case EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED:
        ok = SendScatteredWrite(message, runs);
        break;
    case kStreamedVertexBufferWriteType:
        ok = SendStreamedVertexBufferWrite(message);
        break;
    default:
        return Fail("data-port write of type %u with block control %u", type,
                    message.MessageControl);
    }
    return ok && (!message.WriteCommit || WriteCommitResponse(message, dst));
}

bool CEUInterpreter::SendBlockWrite(SEUMessage& message)
{
    // Controls 0 and 1 store one OWord, the low or the high half of the data register; 2, 3
    // and 4 store two, four or eight OWords from whole registers.
    const unsigned int control = message.MessageControl;
    const bool oneOWord = control == 0 || control == 1;
    const unsigned int oWords = oneOWord ? 1 : BlockOWords(control);
    if (oWords == 0)
    {
        return Fail("data-port write of type 0 with block control %u", control);
    }
    const unsigned int registers = oneOWord ? 1 : oWords / 2;
    if (message.MessageLength != registers + 1)
    {
        return Fail("data-port write of %u OWords in a message of %u registers", oWords,
                    message.MessageLength);
    }
    message.GlobalOffset = message.Dword(0, 2);
    const size_t size = size_t(oWords) * 16;
    const uint32_t* data = message.Payload.data() + 8 + (control == 1 ? 4 : 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    if (m_SharedFunctions != nullptr)
    {
        std::string error;
        if (!m_SharedFunctions->DataPortWrite(message, bytes, size, error))
        {
            return Fail("data-port write refused: %s", error.c_str());
        }
    }
    else
    {
        std::vector<uint8_t>* surface = WritableSurface(message);
        if (surface == nullptr)
        {
            return false;
        }
        if (size_t(message.GlobalOffset) + size > surface->size())
        {
            return Fail("data-port write of bytes %u+%zu outside the %zu-byte %s",
                        message.GlobalOffset, size, surface->size(),
                        DataPortSurfaceName(message.BindingTableIndex));
        }
        std::memcpy(surface->data() + message.GlobalOffset, bytes, size);
    }
    for (size_t i = 0; i < size / 4; ++i)
    {
        message.AccessOffsets.push_back(message.GlobalOffset + uint32_t(4 * i));
        message.AccessDwords.push_back(data[i]);
    }
    return true;
}

bool CEUInterpreter::SendDualBlockWrite(SEUMessage& message)
{
    // The header, the register of the two blocks' byte offsets (dwords 0 and 4), then the
    // data: control 0 one register (the first block's OWord in its low half, the second's in
    // its high half), control 2 four registers, OWord r of both blocks in register r.
    const unsigned int control = message.MessageControl;
    const unsigned int registers = control == 0 ? 1 : control == 2 ? 4 : 0;
    if (registers == 0 || message.MessageLength != 2 + registers)
    {
        return Fail("dual-block write of control %u in a message of %u registers", control,
                    message.MessageLength);
    }
    message.GlobalOffset = message.Dword(0, 2);
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> values;
    for (unsigned int r = 0; r < registers; ++r)
    {
        for (unsigned int block = 0; block < 2; ++block)
        {
            for (unsigned int j = 0; j < 4; ++j)
            {
                offsets.push_back(message.Dword(1, 4 * block) + 16 * r + 4 * j);
                values.push_back(message.Dword(2 + r, 4 * block + j));
            }
        }
    }
    return WriteDwords(message, "dual-block write", offsets, values);
}

bool CEUInterpreter::SendScatteredWrite(SEUMessage& message, const std::vector<bool>& runs)
{
    // Control 2 carries eight channels, 3 sixteen: the header, a register of offsets and one
    // of data per eight channels.
    const unsigned int control = message.MessageControl;
    const unsigned int channels = control == 2 ? 8 : control == 3 ? 16 : 0;
    const unsigned int registers = channels / 8;
    if (channels == 0 || message.MessageLength != 1 + 2 * registers)
    {
        return Fail("scattered write of control %u in a message of %u registers", control,
                    message.MessageLength);
    }
    message.GlobalOffset = message.Dword(0, 2);
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> values;
    for (unsigned int c = 0; c < channels; ++c)
    {
        if (c < runs.size() && runs[c])
        {
            offsets.push_back(message.Dword(1 + c / 8, c % 8));
            values.push_back(message.Dword(1 + registers + c / 8, c % 8));
        }
    }
    return WriteDwords(message, "scattered write", offsets, values);
}

bool CEUInterpreter::WriteCommitResponse(const SEUMessage& message, const SDestination& dst)
{
    // The commit carries no data the kernel uses; it returns the message header, so that a
    // test can see the response register written.
    return WriteResponseRegisters(dst, reinterpret_cast<const uint8_t*>(message.Payload.data()), 1);
}

bool CEUInterpreter::WriteResponseBytes(const SDestination& dst, size_t at, const uint8_t* bytes,
                                        size_t size)
{
    if (dst.Null)
    {
        return true;
    }
    if (dst.Indirect || dst.Base % kRegisterBytes != 0)
    {
        return Fail("response into a destination that does not start a register");
    }
    if (dst.Base + at + size > dst.Space.Size)
    {
        return Fail("response of %zu bytes beyond %s", at + size, dst.Space.Name);
    }
    std::memcpy(dst.Space.Bytes + dst.Base + at, bytes, size);
    if (dst.Space.ArfKind != 0xFF)
    {
        AfterArfWrite(dst.Space, dst.Base + at, size);
    }
    return true;
}
} // namespace gfxtest
