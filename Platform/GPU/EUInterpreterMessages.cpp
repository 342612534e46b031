// EUInterpreterMessages.cpp: sends, and the shared functions behind them that the kernels
// use: the math box, URB writes and FF_SYNC, and OWord block reads and writes of the data
// port over the scratch array, and the reads of the constant loads (OWord block of one OWord
// to four registers, OWord dual block, DWord scattered) over a constant surface per
// binding-table index. Every message is logged with its payload as it was sent.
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
// registers from the destination register on. A response that is not wanted (null
// destination) is dropped. With a shared-functions seam set, the URB and data-port messages
// are served by it instead (the handle, the FF_SYNC reply, the bytes read or written); only
// OWord block reads go through it, a dual-block or scattered read with a seam set is an error.
//
// Surfaces: binding-table index 0xFF, and any index without a constant surface, names the
// scratch array; an index with one names that surface, which only reads reach. Read forms:
// an OWord block read takes its byte offset from header dword 2; controls 2, 3 and 4 fill
// one, two or four whole registers, controls 0 and 1 put one OWord into the low or the high
// half of the response register and leave its other half (another value's in four-channel
// code). A dual-block read (message length 2) takes the byte offsets of its two blocks from
// dwords 0 and 4 of the second message register: control 0 puts the OWord of the first block
// into the low half of one register and that of the second into its high half; control 2
// reads four OWords of each, OWord r of both blocks into register r. A DWord scattered read
// (one or two offset registers after the header) gives each running channel the dword at its
// byte offset: control 2 eight channels, control 3 sixteen, one register per eight; the
// channels that do not run keep their dword. The DWord scattered write (type 3; control 2 or
// 3, the header, then one offset and one data register per eight channels) stores each running
// channel's dword at its byte offset of the scratch array and no other. The dual and scattered
// offsets are taken as they stand (the header's dword 2 is logged, not added: the kernels copy
// r0 into the header).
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
        ok = SendDataPortWrite(message, runs);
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
    m_Messages.push_back(message);
    if (message.EndOfThread)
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
    m_ConstantSurfaces[bindingTableIndex] = bytes;
    return true;
}

const std::vector<uint8_t>& CEUInterpreter::DataPortSurface(unsigned int bindingTableIndex) const
{
    const auto it = m_ConstantSurfaces.find(bindingTableIndex);
    return it != m_ConstantSurfaces.end() ? it->second : m_Scratch;
}

bool CEUInterpreter::ReadSurface(const SEUMessage& message, uint32_t offset, size_t size,
                                 uint8_t* out)
{
    const std::vector<uint8_t>& surface = DataPortSurface(message.BindingTableIndex);
    if (size_t(offset) + size > surface.size())
    {
        return Fail("data-port read of bytes %u+%zu outside the %zu-byte %s", offset, size,
                    surface.size(), &surface == &m_Scratch ? "scratch array" : "constant surface");
    }
    std::memcpy(out, surface.data() + offset, size);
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
        return WriteResponseBytes(dst, control == 1 ? kOWord : 0, response.data(), size);
    }

    if (type != EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK &&
        type != EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED)
    {
        return Fail("data-port read of type %u with block control %u", type, control);
    }
    if (m_SharedFunctions != nullptr)
    {
        return Fail("data-port read of type %u through the shared-functions seam", type);
    }
    if (type == EU_DATA_PORT_READ_MESSAGE_TYPE_OWORD_DUAL_BLOCK)
    {
        const unsigned int registers = control == 0 ? 1 : control == 2 ? 4 : 0;
        if (registers == 0 || message.MessageLength != 2 || message.ResponseLength != registers)
        {
            return Fail("dual-block read of control %u, message length %u, response length %u",
                        control, message.MessageLength, message.ResponseLength);
        }
        std::vector<uint8_t> response(size_t(registers) * kRegisterBytes, 0);
        for (unsigned int r = 0; r < registers; ++r)
        {
            for (unsigned int block = 0; block < 2; ++block)
            {
                const uint32_t offset = message.Dword(1, 4 * block) + uint32_t(r * kOWord);
                if (!ReadSurface(message, offset, kOWord,
                                 response.data() + r * kRegisterBytes + block * kOWord))
                {
                    return false;
                }
            }
        }
        return WriteResponseRegisters(dst, response.data(), registers);
    }

    const unsigned int channels = control == 2 ? 8 : control == 3 ? 16 : 0;
    const unsigned int registers = channels / 8;
    if (channels == 0 || message.MessageLength != registers + 1 ||
        message.ResponseLength != registers)
    {
        return Fail("scattered read of control %u, message length %u, response length %u", control,
                    message.MessageLength, message.ResponseLength);
    }
    for (unsigned int c = 0; c < channels; ++c)
    {
        if (c >= runs.size() || !runs[c])
        {
            continue;
        }
        uint8_t value[4];
        if (!ReadSurface(message, message.Dword(1 + c / 8, c % 8), sizeof(value), value) ||
            !WriteResponseBytes(dst, size_t(c) * 4, value, sizeof(value)))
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
    // depths of one register per eight pixels.
    const unsigned int perValue = (message.MessageControl & 7) == 0 ? 2 : 1;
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
    if (message.ExtraRegisters != 0 || (message.MessageControl & 7) == 2 ||
        (message.MessageControl & 7) == 3)
    {
        return Fail("render-target write with stencil, depth or a second colour: not served");
    }
    std::string error;
    if (!m_SharedFunctions->RenderTargetWrite(message, error))
    {
        return Fail("render-target write refused: %s", error.c_str());
    }
    return true;
}

bool CEUInterpreter::SendDataPortWrite(SEUMessage& message, const std::vector<bool>& runs)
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
    if (type == EU_DATA_PORT_WRITE_MESSAGE_TYPE_DWORD_SCATTERED)
    {
        return SendScatteredWrite(message, runs);
    }
    const unsigned int oWords = BlockOWords(message.MessageControl);
    if (type != 0 || oWords == 0)
    {
        return Fail("data-port write of type %u with block control %u", type,
                    message.MessageControl);
    }
    const unsigned int registers = oWords / 2;
    if (message.MessageLength != registers + 1)
    {
        return Fail("data-port write of %u OWords in a message of %u registers", oWords,
                    message.MessageLength);
    }
    message.GlobalOffset = message.Dword(0, 2);
    const size_t size = size_t(registers) * kRegisterBytes;
    if (m_SharedFunctions != nullptr)
    {
        std::string error;
        if (!m_SharedFunctions->DataPortWrite(
                message, reinterpret_cast<const uint8_t*>(message.Payload.data() + 8), size, error))
        {
            return Fail("data-port write refused: %s", error.c_str());
        }
        return true;
    }
    if (m_ConstantSurfaces.count(message.BindingTableIndex) != 0)
    {
        return Fail("data-port write through binding-table index %u, a constant surface",
                    message.BindingTableIndex);
    }
    if (size_t(message.GlobalOffset) + size > m_Scratch.size())
    {
        return Fail("data-port write of bytes %u+%zu outside the %zu-byte scratch array",
                    message.GlobalOffset, size, m_Scratch.size());
    }
    std::memcpy(m_Scratch.data() + message.GlobalOffset, message.Payload.data() + 8, size);
    return true;
}

bool CEUInterpreter::SendScatteredWrite(const SEUMessage& message, const std::vector<bool>& runs)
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
    if (m_SharedFunctions != nullptr)
    {
        return Fail("scattered write through the shared-functions seam");
    }
    if (m_ConstantSurfaces.count(message.BindingTableIndex) != 0)
    {
        return Fail("data-port write through binding-table index %u, a constant surface",
                    message.BindingTableIndex);
    }
    for (unsigned int c = 0; c < channels; ++c)
    {
        if (c >= runs.size() || !runs[c])
        {
            continue;
        }
        const uint32_t offset = message.Dword(1 + c / 8, c % 8);
        const uint32_t value = message.Dword(1 + registers + c / 8, c % 8);
        if (size_t(offset) + sizeof(value) > m_Scratch.size())
        {
            return Fail("scattered write of bytes %u+4 outside the %zu-byte scratch array", offset,
                        m_Scratch.size());
        }
        std::memcpy(m_Scratch.data() + offset, &value, sizeof(value));
    }
    return true;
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
