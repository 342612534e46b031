// GpuVertices.cpp: the stand-in GPU's vertex buffers (resolved through the vertex-buffer
// token's record), its vertex fetch into the vertex unit's URB entries and the vertex unit's
// thread on the EU interpreter.
//
// A vertex element is two dwords: dword 0 bits 10:0 the source offset in bytes, 24:16 the
// format, 26 valid, 31:27 the vertex buffer; dword 1 bits 7:0 the destination offset in dwords
// and the component controls of components 0 to 3 in bits 30:28, 26:24, 22:20, 18:16. A buffer
// is four dwords: dword 0 bits 11:0 the pitch, bit 13 the null buffer, 31:27 the buffer index.
#include "Platform/GPU/GpuVertices.h"

#include <cstdio>
#include <cstring>

#include "Platform/Kernel/PatchTokens.h"

namespace PlatformGPU
{
namespace
{
constexpr uint32_t kNullBufferBit = 1u << 13;
constexpr uint32_t kInstanceDataBit = 1u << 26;
constexpr uint32_t kFloatOne = 0x3f800000;
constexpr uint32_t kGrfRegisters = 128; // of the interpreter's register file

std::string Text(const char* format, uint32_t a, uint32_t b = 0, unsigned long long c = 0)
{
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}
} // namespace

uint32_t VertexFormatComponents(uint32_t format)
{
    switch (format)
    {
    case 0: // R32G32B32A32 float
        return 4;
    case 64: // R32G32B32 float
        return 3;
    case 133: // R32G32 float
        return 2;
    case 216: // R32 float
    case 214: // R32 signed integer
    case 215: // R32 unsigned integer
        return 1;
    default:
        return 0;
    }
}

namespace
{
// Whether the format's components are integers: a missing fourth component is then the
// integer 1, not 1.0.
bool IntegerVertexFormat(uint32_t format)
{
    return format == 214 || format == 215;
}
} // namespace

bool FetchVertex(const VertexBuffer* buffers, const uint32_t* elements, uint32_t count,
                 uint32_t index, uint32_t instance, uint32_t startInstance, uint32_t* out,
                 uint32_t outDwords, std::string& error)
{
    std::memset(out, 0, 4ull * outDwords);
    bool invalidBefore = false;
    for (uint32_t e = 0; e < count; ++e)
    {
        const uint32_t dw0 = elements[2 * e];
        const uint32_t dw1 = elements[2 * e + 1];
        if ((dw0 >> 26 & 1) == 0)
        {
            invalidBefore = true;
            continue;
        }
        // The family's element states name no destination: element e fills dwords 4e to
        // 4e + 3 of the entry. Whether an invalid element keeps its place is not modelled.
        if (invalidBefore)
        {
            error = Text("vertex element %u is valid after an invalid one: its place in the "
                         "entry is not modelled",
                         e);
            return false;
        }
        const uint32_t format = dw0 >> 16 & 0x1FF;
        const uint32_t components = VertexFormatComponents(format);
        const uint32_t bufferIndex = dw0 >> 27;
        const uint32_t source = dw0 & 0x7FF;
        const uint32_t destination = 4 * e;
        // A format's missing components.
        uint32_t fetched[4] = {0, 0, 0, IntegerVertexFormat(format) ? 1u : kFloatOne};
        bool reads = false;
        for (uint32_t k = 0; k < 4; ++k)
        {
            reads = reads || (dw1 >> (28 - 4 * k) & 7) == 1;
        }
        if (reads)
        {
            if (components == 0)
            {
                error = Text("vertex element %u: format %u is not modelled", e, format);
                return false;
            }
            if (bufferIndex >= kVertexBufferCount || !buffers[bufferIndex].set ||
                (buffers[bufferIndex].dw[0] & kNullBufferBit) != 0)
            {
                error = Text("vertex element %u reads vertex buffer %u, which is not set", e,
                             bufferIndex);
                return false;
            }
            const VertexBuffer& buffer = buffers[bufferIndex];
            if (!buffer.unresolved.empty())
            {
                error = Text("vertex element %u reads vertex buffer %u: ", e, bufferIndex) +
                        buffer.unresolved;
                return false;
            }
            // Instance data (dword 0 bit 26) advances by one element every step-rate
            // (dword 3) instances from the start instance; a step rate of 0 never advances.
            const uint32_t stepRate = buffer.dw[3];
            const uint32_t element =
                (buffer.dw[0] & kInstanceDataBit) == 0
                    ? index
                    : startInstance + (stepRate == 0 ? 0 : instance / stepRate);
            const uint64_t at = uint64_t(element) * (buffer.dw[0] & 0xFFF) + source;
            if (!buffer.memory.Holds(at, 4ull * components))
            {
                error = Text((buffer.dw[0] & kInstanceDataBit) == 0
                                 ? "vertex element %u reads vertex %u past the end of its "
                                   "%llu-byte vertex buffer"
                                 : "vertex element %u reads instance element %u past the end of "
                                   "its %llu-byte vertex buffer",
                             e, element, buffer.memory.size);
                return false;
            }
            std::memcpy(fetched, buffer.memory.bytes + at, 4ull * components);
        }
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t control = dw1 >> (28 - 4 * k) & 7;
            uint32_t value = 0;
            switch (control)
            {
            case 0: // no store
                continue;
            case 1:
                value = fetched[k];
                break;
            case 2:
                value = 0;
                break;
            case 3:
                value = kFloatOne;
                break;
            case 4:
                value = 1;
                break;
            case 5:
                value = index;
                break;
            case 6:
                value = instance;
                break;
            default:
                error = Text("vertex element %u: component control %u is not modelled", e, control);
                return false;
            }
            if (destination + k >= outDwords)
            {
                error = Text("vertex element %u stores past its %u-dword URB entry", e, outDwords);
                return false;
            }
            out[destination + k] = value;
        }
    }
    return true;
}

bool ReadIndex(const IndexBuffer& buffer, uint32_t position, uint32_t& index, bool& cut,
               std::string& error)
{
    const uint32_t format = buffer.dw[0] >> 8 & 3;
    const uint32_t bytes = 1u << format;
    const uint64_t at = uint64_t(position) * bytes;
    if (!buffer.memory.Holds(at, bytes))
    {
        char text[96];
        std::snprintf(text, sizeof(text),
                      "index %u lies past the end of the %llu-byte index buffer", position,
                      static_cast<unsigned long long>(buffer.memory.size));
        error = text;
        return false;
    }
    index = 0;
    std::memcpy(&index, buffer.memory.bytes + at, bytes);
    const uint32_t all = format == 2 ? 0xFFFFFFFFu : (1u << 8 * bytes) - 1;
    cut = (buffer.dw[0] >> 10 & 1) != 0 && index == all;
    return true;
}

bool RunVertexThread(gfxtest::CEUInterpreter& eu, Urb& urb, uint32_t dw2, uint32_t dw3,
                     const void* kernel, size_t bytes, uint32_t first, uint32_t second,
                     uint32_t constants, std::string& error)
{
    const uint32_t constantLength = dw3 >> 25 & 0x3F;
    const uint32_t readLength = dw3 >> 11 & 0x3F;
    const uint32_t readOffset = dw3 >> 4 & 0x3F;
    const uint32_t start = dw3 & 0xF;
    // The constants: constant read length 32-byte units of the command streamer's entry from
    // the constant read offset, one a register from the payload start register, the same for
    // both vertices.
    std::vector<uint32_t> constantData;
    if (!ReadConstants(urb, "vertex", dw3, constants, constantData, error))
    {
        return false;
    }
    const uint32_t registers = 2 * readLength;
    if (constantLength + registers != 0 && start == 0)
    {
        error = "the vertex URB read would land on r0, the thread header";
        return false;
    }
    if (start + constantLength + registers > kGrfRegisters)
    {
        error = Text("the vertex URB read of %u registers from r%u runs past the last register",
                     constantLength + registers, start);
        return false;
    }
    // Each vertex's read: readLength 32-byte units from readOffset, four dwords a register.
    const bool pair = second != kNoUrbHandle;
    std::vector<uint32_t> reads[2];
    for (uint32_t v = 0; v < (pair ? 2u : 1u); ++v)
    {
        reads[v].assign(8ull * readLength, 0);
        if (!urb.Read(kUrbVS, v == 0 ? first : second, readOffset, reads[v].data(), readLength,
                      error))
        {
            return false;
        }
    }
    std::vector<uint32_t> payload(8ull * registers);
    for (uint32_t r = 0; r < registers; ++r)
    {
        for (uint32_t d = 0; d < 4; ++d)
        {
            payload[8 * r + d] = reads[0][4 * r + d];
            payload[8 * r + 4 + d] = pair ? reads[1][4 * r + d] : 0;
        }
    }
    UrbThread thread(urb, kUrbVS, pair);
    thread.SetScratchSpace("VS", dw2);
    eu.ResetRegisters();
    eu.SetSharedFunctions(&thread);
    eu.SetGRF<uint32_t>(0, 0, {first, 0, 0, 0, pair ? second : 0});
    if (constantLength != 0)
    {
        eu.SetGRF<uint32_t>(start, 0, constantData);
    }
    if (registers != 0)
    {
        eu.SetGRF<uint32_t>(start + constantLength, 0, payload);
    }
    eu.SetDispatchMask(pair ? 0xFF : 0x0F);
    if (!eu.Reload(kernel, bytes))
    {
        eu.SetSharedFunctions(nullptr);
        error = "the vertex kernel does not load: " + eu.Error();
        return false;
    }
    const gfxtest::EURunResult result = eu.Run();
    eu.SetSharedFunctions(nullptr);
    if (result != gfxtest::EU_RUN_END_OF_THREAD)
    {
        error = ThreadFailure("the vertex thread", result, eu);
        return false;
    }
    return true;
}

bool Machine::VertexBuffers(const Command& c)
{
    // The patch record before the command: {token, count, count x {handle, offset, 0}}.
    const PlatformKernel::SubmittedToken* token = c.announced;
    const bool patched = token != nullptr && token->type == kGfxTokenVertexBuffer;
    const uint32_t patches = patched ? Word(token->offset + 4) : 0;
    for (uint32_t b = 0; 1 + 4 * b + 3 < c.dwords; ++b)
    {
        const uint32_t* dw = c.dw + 1 + 4 * b;
        const uint32_t index = dw[0] >> 27;
        if (index >= kVertexBufferCount)
        {
            return Fail(c, "buffer %u names vertex buffer %u past the last", b, index);
        }
        VertexBuffer& buffer = m_State.vertexBuffers[index];
        buffer = VertexBuffer();
        buffer.set = true;
        std::memcpy(buffer.dw, dw, sizeof(buffer.dw));
        if ((dw[0] & kNullBufferBit) != 0)
        {
            continue;
        }
        if (b >= patches)
        {
            buffer.unresolved =
                "no vertex-buffer token entry announces it: its address resolves to nothing";
            continue;
        }
        const uint32_t entry = token->offset + 8 + 12 * b;
        const uint32_t object = Word(entry);
        const uint32_t offset = Word(entry + 4);
        uint64_t objectBytes = 0;
        if (!BufferRange(object, offset, buffer.memory, objectBytes))
        {
            char reason[96];
            if (buffer.memory.object == 0)
            {
                std::snprintf(reason, sizeof(reason),
                              "the address resolves to no object: handle %u", object);
            }
            else
            {
                std::snprintf(reason, sizeof(reason),
                              "it starts at %u, past the end of its %llu-byte object", offset,
                              static_cast<unsigned long long>(objectBytes));
            }
            buffer.unresolved = reason;
            buffer.memory = Range();
        }
    }
    return true;
}

bool Machine::BufferRange(uint32_t object, uint32_t offset, Range& range, uint64_t& objectBytes)
{
    // The handle is the kernel id of a vertex buffer the connection holds (the front end's own
    // vertex data) when one has it, else a kernel object (a buffer object).
    range = Range();
    range.bytes = m_Memory.VertexBufferBytes(object, range.size);
    if (range.bytes == nullptr)
    {
        range = ObjectRange(object);
    }
    objectBytes = range.size;
    if (range.bytes == nullptr || offset > range.size)
    {
        range.object = range.bytes == nullptr ? 0 : object;
        range.bytes = nullptr;
        return false;
    }
    range.bytes += offset;
    range.size -= offset;
    return true;
}

bool Machine::IndexBufferCommand(const Command& c)
{
    // {header with the format (bits 9:8) and the cut enable (bit 10), start address, end
    // address}; the addresses are the driver's, their difference the bytes from the first index.
    IndexBuffer& buffer = m_State.indexBuffer;
    buffer = IndexBuffer();
    if (c.dwords < 3)
    {
        return Fail(c, "the command has %u dwords, not 3", c.dwords);
    }
    std::memcpy(buffer.dw, c.dw, sizeof(buffer.dw));
    buffer.set = true;
    if ((c.dw[0] >> 8 & 3) == 3)
    {
        return Fail(c, "index format 3 is not modelled");
    }
    const PlatformKernel::SubmittedToken* token = c.announced;
    if (token == nullptr || token->type != kGfxTokenIndexBuffer)
    {
        return Fail(c, "no index-buffer token announces it: its address resolves to nothing");
    }
    const uint32_t object = Word(token->offset + 4);
    const uint32_t offset = Word(token->offset + 8);
    if (object == 0)
    {
        return true; // no index buffer is bound: a draw that reads one fails
    }
    uint64_t objectBytes = 0;
    if (!BufferRange(object, offset, buffer.memory, objectBytes))
    {
        return buffer.memory.object == 0
                   ? Fail(c, "the address resolves to no object: index buffer handle %u", object)
                   : Fail(c, "the index buffer starts at %u, past the end of its %llu-byte object",
                          offset, static_cast<unsigned long long>(objectBytes));
    }
    const uint32_t start = c.dw[1];
    const uint32_t end = c.dw[2];
    if (end >= start && end - start < buffer.memory.size)
    {
        buffer.memory.size = end - start;
    }
    return true;
}

bool Machine::FetchVertices(const Command& c, uint32_t instance, std::vector<uint32_t>& handles)
{
    // 3D primitive: dword 0 bit 15 random (indexed) access; dwords 1-5 vertex count, start
    // vertex (with indices: the first index), instance count, start instance, base vertex
    // (added to each index).
    const bool indexed = (c.dw[0] >> 15 & 1) != 0;
    const IndexBuffer& indices = m_State.indexBuffer;
    if (indexed && (!indices.set || indices.memory.bytes == nullptr))
    {
        return Fail(c, "an indexed draw without an index buffer");
    }
    const uint32_t vertices = c.dw[1];
    const uint32_t start = c.dw[2];
    if (m_State.vertexElements.empty())
    {
        return Fail(c, "no vertex elements are set");
    }
    // VS record dword 4: bits 17:11 the URB entries (in fours on family 7), 23:19 their size
    // in rows less one.
    const uint32_t dw4 = m_Units[kUnitVS].record[4];
    const uint32_t entries = 4 * (dw4 >> 11 & 0x7F);
    const uint32_t rows = (dw4 >> 19 & 0x1F) + 1;
    std::string error;
    if (instance == 0 && !m_Urb.SetEntries(kUrbVS, entries, rows, error))
    {
        return Fail(c, "%s", error.c_str());
    }
    const uint32_t elements = static_cast<uint32_t>(m_State.vertexElements.size() / 2);
    std::vector<uint32_t> vertex(rows * kUrbRowBytes / 4);
    for (uint32_t v = 0; v < vertices; ++v)
    {
        uint32_t index = start + v;
        if (indexed)
        {
            bool cut = false;
            if (!ReadIndex(indices, start + v, index, cut, error))
            {
                return Fail(c, "%s", error.c_str());
            }
            if (cut)
            {
                handles.push_back(kCutVertex);
                continue;
            }
            index += c.dw[5];
        }
        uint32_t handle = 0;
        if (!FetchVertex(m_State.vertexBuffers, m_State.vertexElements.data(), elements, index,
                         instance, c.dw[4], vertex.data(), static_cast<uint32_t>(vertex.size()),
                         error) ||
            !m_Urb.Allocate(kUrbVS, handle, error) ||
            !m_Urb.Write(kUrbVS, handle, 0, vertex.data(), rows * kUrbRowBytes / kUrbUnitBytes,
                         error))
        {
            return c.dw[3] > 1
                       ? Fail(c, "instance %u, vertex %u: %s", instance, index, error.c_str())
                       : Fail(c, "vertex %u: %s", index, error.c_str());
        }
        handles.push_back(handle);
    }
    return true;
}

bool Machine::ReleaseVertices(const Command& c, const std::vector<uint32_t>& handles)
{
    std::string error;
    for (uint32_t handle : handles)
    {
        if (handle != kCutVertex && !m_Urb.Release(kUrbVS, handle, error))
        {
            return Fail(c, "%s", error.c_str());
        }
    }
    return true;
}
} // namespace PlatformGPU
