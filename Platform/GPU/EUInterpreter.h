// EUInterpreter.h: gfxtest::CEUInterpreter, the interpreter that runs one thread of an EU
// kernel image on a simulated register file, reading every instruction through the driver's
// own decoder; gfxtest::SEUMessage, the record of one message the kernel sent; and
// gfxtest::IEUSharedFunctions, the seam through which the stand-in GPU serves the shared
// functions (URB, data port) of the threads it runs; and gfxtest::SEUTexture with
// CEUSamplerFunction, the textures behind its sampler messages (EUInterpreterSampler.cpp).
// Tests use it on its own.
//
// Usage:
//   gfxtest::CEUInterpreter eu(7);                       // core family 3, 4, 6 or 7
//   ASSERT_TRUE(eu.Load(bytes, size)) << eu.Error();     // native and compacted images
//   eu.SetGRF<float>(4, 0, {1.0f, 2.0f, 3.0f, 4.0f});    // r4.0-3:f
//   ASSERT_EQ(eu.Run(), gfxtest::EU_RUN_END_OF_THREAD) << eu.Error();
//   EXPECT_EQ(eu.GRF<uint32_t>(5, 2), 7u);               // r5.2:ud
//   EXPECT_EQ(eu.Messages().back().Kind, gfxtest::EU_MESSAGE_URB_WRITE);
//
// Registers are addressed as the kernel programs name them: a file, a register number and a
// sub-register counted in elements of the accessor's type (float, uint32_t, int32_t,
// uint16_t, int16_t, uint8_t, int8_t). Architecture registers are named by their number,
// kind | instance (0x10 a0, 0x20 acc0, 0x30 f0, 0x40 mask0, 0x50 ms0, 0x60 msd0, 0x70 sr0,
// 0x80 cr0, 0x91 n1, 0xA0 ip); instances of one kind lie one after the other, 32 bytes each,
// so acc0's 32 bytes are followed by acc1's.
//
// What the machine holds: the GRF and MRF of the family's kernel capabilities (128 and 16
// registers of 32 bytes), every architecture register, the data port's surfaces (a scratch array,
// and per binding-table index a constant surface or a test buffer), the URB handle counter and the
// log of messages (kept whether or not a seam serves them). At construction every register is zero
// but mask0, whose four words (amask: the dispatch mask, imask, lmask, cmask) start as 0xFFFF. Load
// keeps the registers, clears the log and starts the thread at offset 0.
//
// The system routine. A thread runs without one: an instruction that leaves the request bit
// set in cr0.1 is logged as a request and the thread goes on. LoadSystemRoutine, after Load,
// places a routine's code behind the kernel's; a request then also enters it: cr0.2 takes the
// offset of the instruction after the request, cr0.0 bit 31 is set and bit 15 cleared, and the
// thread goes on at the routine's first instruction, in the thread's own registers. The
// routine returns with a write of cr0.0 that leaves bit 15 set and bit 31 clear: the thread
// goes on at cr0.2. A routine that runs past its last instruction ends the run with an error.
//
// What a step does is the plain behaviour of the instruction set as the fields name it; the
// few choices that the encoding leaves open are stated at the code that makes them, and the
// mask-stack model is described in EUInterpreterFlowControl.cpp. Anything the interpreter
// does not model (an opcode, a register type, a message, an operand form) ends the run with
// EU_RUN_ERROR and an Error() naming the instruction's offset, the reason and its
// disassembly line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "G4HDL/SEUInstruction.h"

namespace GHAL3D
{
class CGen4EUInstructionDecoder;
} // namespace GHAL3D

namespace gfxtest
{
enum EURunResult
{
    EU_RUN_END_OF_THREAD, // a send with the end-of-thread bit was executed
    EU_RUN_END_OF_KERNEL, // the thread ran past the last instruction
    EU_RUN_STEP_LIMIT,    // the step limit was reached first
    EU_RUN_ERROR,         // see Error()
};

enum EUMessageKind
{
    EU_MESSAGE_MATH,
    EU_MESSAGE_URB_WRITE,
    EU_MESSAGE_FF_SYNC,
    EU_MESSAGE_DATA_PORT_READ,
    EU_MESSAGE_DATA_PORT_WRITE,
    // Not a send: a write that left the request bit set in cr0.1 (the kernel asks for the
    // system routine); Reasons holds r0.6 at that moment. The routine runs only when one was
    // loaded with LoadSystemRoutine.
    EU_MESSAGE_SYSTEM_ROUTINE_REQUEST,
    // A data-port write of type 4: the colours of the thread's pixels for a render target.
    EU_MESSAGE_RENDER_TARGET_WRITE,
    // A message to the sampler (shared function 2), answered from the sampler function.
    EU_MESSAGE_SAMPLER,
    // A data-port write of type 5: one stream-output entry (EUInterpreterStreamOut.cpp).
    EU_MESSAGE_STREAMED_VERTEX_BUFFER_WRITE,
};

// What a sampler message asks, as the interpreter reads it from the message type, the message
// length and the SIMD mode (EUInterpreterSampler.cpp gives the table).
enum EUSamplerOperation
{
    EU_SAMPLE,              // a sample at the level of detail of the channel's subspan
    EU_SAMPLE_LOD,          // at the level of a LOD operand
    EU_SAMPLE_BIAS,         // at the subspan's level of detail plus a bias operand
    EU_SAMPLE_GRADIENTS,    // at the level of detail of the message's gradients
    EU_SAMPLE_COMPARE,      // 1.0 where the reference is at most the texel's x, else 0.0
    EU_SAMPLE_COMPARE_LOD,  // the comparison at the LOD operand's level
    EU_SAMPLE_COMPARE_BIAS, // the comparison at the level of detail plus the bias operand
    EU_SAMPLE_KILL_PIXEL,   // a point sample plus the register of chroma-keyed channels
    EU_LOAD,                // the texel at integer coordinates and level
    EU_RESOURCE_INFO,       // the extents at a level and the level count
};

// One sample of one channel as a filtering texture gets it (SEUTexture::Sample): the message's
// operands for the channel and what the level of detail is computed from.
struct SEUSampleRequest
{
    EUSamplerOperation Operation = EU_SAMPLE;
    float Coordinates[3] = {}; // u, v, r
    int Offsets[3] = {};       // the header's texel offsets
    float Lod = 0.0f;          // the LOD operand (LOD forms) or the bias operand (bias forms)
    float Reference = 0.0f;    // the comparison forms' reference
    // The forms that take their level of detail from the pixels around them (sample, bias,
    // comparison, comparison with bias, kill-pixel): the coordinates of two channels one pixel
    // apart along screen x (XFrom, then XTo to its right) and of two one pixel apart along y
    // (YTo below YFrom), from the channel's own subspan when they ran, else from another
    // subspan of the message; HasX and HasY false when no such pair ran (and always in
    // SIMD4x2, whose channels are vertices).
    bool HasX = false;
    bool HasY = false;
    float XFrom[3] = {};
    float XTo[3] = {};
    float YFrom[3] = {};
    float YTo[3] = {};
    // The gradient forms: du/dx, du/dy, dv/dx, dv/dy, dr/dx, dr/dy from the message (0 for
    // those it does not carry).
    float Gradients[6] = {};
};

// One texture as the sampler reads it. Extents of 0 mark an axis the texture lacks (it samples
// as 1 and its resource information answers 0). Texel answers the x, y, z and w dwords of the
// texel at integer coordinates inside the level's extents, and in element 4 whether the texel
// is chroma keyed (not 0: the kill-pixel form reports the channel).
struct SEUTexture
{
    uint32_t Width = 1;
    uint32_t Height = 0;
    uint32_t Depth = 0;
    uint32_t Levels = 1;
    std::function<std::array<uint32_t, 5>(uint32_t x, uint32_t y, uint32_t z, uint32_t level)>
        Texel;
    // Optional filtering: when set, every sample form (all but texel loads and resource
    // information) answers what it returns for the channel's request, comparisons included
    // (their result in all four dwords), in place of the interpreter's point sampling of Texel.
    std::function<std::array<uint32_t, 5>(const SEUSampleRequest& request)> Sample;
};

// Render-target writes (data-port write type 4, descriptor bits 14:12). Message control bits
// 10:8 give the layout of the colour: 0 SIMD16 (red, green, blue and alpha of pixels 0-7 in
// four registers, then those of pixels 8-15 in four more: 8 registers), 4 SIMD8 (one register each:
// 4 registers), 1 SIMD16 replicated (one register whose dwords 0-3 are the red, green, blue and
// alpha of every pixel, as a clear sends them), 2 and 3 SIMD8 dual source (the first and then the
// second colour of the low (2) or high (3) eight pixels: 8 registers); bit 11 marks the last render
// target. The colour is 32-bit float. A message with a header may carry more registers than its
// colour: the stencil or antialias-alpha register (right after the header) and the source and
// destination depths (after the colour, one register each, two for SIMD16); the interpreter
// logs them with the payload (ExtraRegisters).
// A message two registers longer starts with a header: copies of the thread's r0 and r1, whose
// dwords r1.2-r1.5 hold the upper-left pixel (x in bits 15:0, y in 31:16) of the 2 x 2
// subspans the channels cover, four channels each in the order upper-left, upper-right,
// lower-left, lower-right, and r1.7 bits 15:0 the mask of the pixels the windower
// dispatched. A count of 0 data registers: the control is not modelled. A seam gets every
// write, its extra registers included: which ones the message carries is the pixel unit's
// state, which the seam knows.
inline unsigned int RenderTargetDataRegisters(unsigned int control)
{
    switch (control)
    {
    case 0:
        return 8;
    case 1:
        return 1;
    case 4:
        return 4;
    case 2:
    case 3:
        return 8;
    default:
        return 0;
    }
}

// One message as the kernel sent it. The fields of other kinds stay 0.
struct SEUMessage
{
    EUMessageKind Kind = EU_MESSAGE_MATH;
    unsigned int Offset = 0;         // byte offset of the instruction in the kernel
    unsigned int SharedFunction = 0; // 1 math box, 4 data-port read, 5 write, 6 URB
    uint32_t Descriptor = 0;
    unsigned int MessageRegister = 0; // the first MRF register of the payload
    unsigned int MessageLength = 0;
    unsigned int ResponseLength = 0;
    bool EndOfThread = false;
    // The payload as it was sent: MessageLength registers of 8 dwords from MessageRegister.
    std::vector<uint32_t> Payload;

    // URB write and FF_SYNC.
    unsigned int UrbOffset = 0; // global offset in rows
    unsigned int Swizzle = 0;
    bool Complete = false;
    bool Used = false;
    bool Allocate = false;
    uint32_t ReturnedHandle = 0; // dword 0 of the response, when there is one

    // Data port (render-target writes too).
    unsigned int BindingTableIndex = 0;
    bool Header = false; // render-target write: the payload starts with r0 and r1
    // Render-target write: the registers beyond the header and the colour (stencil or
    // antialias alpha, depths).
    unsigned int ExtraRegisters = 0;
    unsigned int MessageControl = 0;
    uint32_t GlobalOffset = 0; // bytes, header dword 2
    // Data-port reads and writes (not render-target writes): the message type of the
    // descriptor (0 OWord block, 1 OWord dual block, 3 DWord scattered), the write-commit bit
    // (15) of a write, and every dword the message moved, in the order it moved them: its byte
    // offset in the surface and its value (the value read, or the value stored). Channels that
    // do not run move nothing and have no entry.
    unsigned int DataPortMessageType = 0;
    bool WriteCommit = false;
    std::vector<uint32_t> AccessOffsets;
    std::vector<uint32_t> AccessDwords;
    // Streamed-vertex-buffer write: the destination index (dword 5 of the message) and
    // whether its element lay inside the buffer and was stored.
    uint32_t StreamOutputIndex = 0;
    bool StreamOutputStored = false;

    // Math box.
    unsigned int MathFunction = 0;

    // Sampler (BindingTableIndex and Header above too: whether the payload starts with a
    // header register; the first form always has one). SimdMode: 0 SIMD4x2, 1 SIMD8, 2 SIMD16;
    // ReturnFormat: the first form's field on core family 3, else 0; HeaderDword2: dword 2 of
    // the header (the texel offsets and the disabled channels), 0 without a header.
    unsigned int SamplerIndex = 0;
    unsigned int MessageType = 0;
    unsigned int SimdMode = 0;
    unsigned int ReturnFormat = 0;
    EUSamplerOperation SamplerOperation = EU_SAMPLE;
    uint32_t HeaderDword2 = 0;

    // System-routine request.
    uint32_t Reasons = 0;

    // Dword d of payload register r (r counted from the message register); 0 outside.
    uint32_t Dword(unsigned int r, unsigned int d) const
    {
        const size_t i = size_t(r) * 8 + d;
        return d < 8 && i < Payload.size() ? Payload[i] : 0;
    }
    // The URB handle (header dword 0) and the data rows after the header.
    uint32_t Handle() const { return Dword(0, 0); }
    unsigned int Rows() const { return MessageLength > 0 ? MessageLength - 1 : 0; }
};

// The shared functions behind URB and data-port messages. Without one (the default) the
// interpreter serves them itself: allocating URB writes return the handle counter, FF_SYNC the
// reply word, and data-port reads and writes address the surface of their binding-table index
// (a test buffer, a constant surface or the scratch array). With one, each such message is
// handed to it after its fields are decoded (the message as logged); a false return ends the
// run with EU_RUN_ERROR and the reason set in `error`. OWord block messages go to
// DataPortRead and DataPortWrite; dual-block and DWord scattered ones to DataPortReadDwords
// and DataPortWriteDwords, which a seam that does not serve them leaves as they are (they
// refuse).
class IEUSharedFunctions
{
public:
    virtual ~IEUSharedFunctions() = default;
    // A URB write: `handle` holds the header's handle and takes the one the response returns
    // (a fresh one for an allocating write).
    virtual bool UrbWrite(const SEUMessage& message, uint32_t& handle, std::string& error) = 0;
    // FF_SYNC: `handle` takes dword 0 of the response.
    virtual bool FFSync(const SEUMessage& message, uint32_t& handle, std::string& error) = 0;
    // OWord block read of `size` bytes into `response` through the message's binding-table
    // index at its global offset; the write stores `size` bytes of `data`.
    virtual bool DataPortRead(const SEUMessage& message, uint8_t* response, size_t size,
                              std::string& error) = 0;
    virtual bool DataPortWrite(const SEUMessage& message, const uint8_t* data, size_t size,
                               std::string& error) = 0;
    // A dual-block or DWord scattered read: `values` takes the dword at each byte offset of
    // `offsets` (as many as there are offsets), through the message's binding-table index.
    virtual bool DataPortReadDwords(const SEUMessage& message, const std::vector<uint32_t>& offsets,
                                    std::vector<uint32_t>& values, std::string& error)
    {
        (void)message;
        (void)offsets;
        (void)values;
        error = "dual-block and scattered data-port reads are not served";
        return false;
    }
    // A dual-block or DWord scattered write: stores values[i] at byte offset offsets[i].
    virtual bool DataPortWriteDwords(const SEUMessage& message,
                                     const std::vector<uint32_t>& offsets,
                                     const std::vector<uint32_t>& values, std::string& error)
    {
        (void)message;
        (void)offsets;
        (void)values;
        error = "dual-block and scattered data-port writes are not served";
        return false;
    }
    // A render-target write (its payload as logged). Without a seam the interpreter only logs
    // it; a seam that does not serve them refuses.
    virtual bool RenderTargetWrite(const SEUMessage& message, std::string& error)
    {
        (void)message;
        error = "render-target writes are not served";
        return false;
    }
};

// The textures behind sampler messages: fills `texture` for the message's binding-table and
// sampler indexes (the message as logged, its payload included); false, with `error` set,
// refuses the message and ends the run with EU_RUN_ERROR.
typedef std::function<bool(const SEUMessage& message, SEUTexture& texture, std::string& error)>
    CEUSamplerFunction;

class CEUInterpreter
{
public:
    static constexpr unsigned int kDefaultStepLimit = 100000;

    // A thread of the core family (3, 4, 6 or 7); any other family makes Load fail.
    explicit CEUInterpreter(unsigned int family);
    ~CEUInterpreter();
    CEUInterpreter(const CEUInterpreter&) = delete;
    CEUInterpreter& operator=(const CEUInterpreter&) = delete;

    // Copies the kernel and starts the thread at its first instruction; false (Error() says
    // why) for an unsupported family or a kernel whose last instruction is cut short.
    bool Load(const void* kernel, size_t size);
    bool Load(const std::vector<G4HDL::SEUInstruction>& instructions)
    {
        return Load(instructions.data(), instructions.size() * sizeof(G4HDL::SEUInstruction));
    }
    // Starts the thread again at the first instruction of the image the last Load copied, as a
    // Load of the same bytes would (the system routine dropped), without copying and marking
    // the image again: a dispatch runs one kernel for many threads. False, nothing changed,
    // when no image is loaded.
    bool Restart();
    // Restart when the last Load copied `size` bytes from `kernel`, else Load: a unit that runs
    // the same kernel for many threads copies and marks its image once. The caller promises
    // that the bytes there have not changed since that Load.
    bool Reload(const void* kernel, size_t size);
    // Places the system routine behind the loaded kernel (see above); false, with the kernel
    // as it was, when nothing is loaded or the routine's last instruction is cut short.
    bool LoadSystemRoutine(const void* routine, size_t size);
    // Whether the thread is in the system routine; the routine's first byte in the image.
    bool InSystemRoutine() const { return m_InRoutine; }
    unsigned int SystemRoutineStart() const { return unsigned(m_KernelEnd); }

    // Runs until the thread ends, leaves the kernel, fails or has executed maxSteps
    // instructions in this call. A run that stopped at the step limit can be resumed.
    EURunResult Run(unsigned int maxSteps = kDefaultStepLimit);
    const std::string& Error() const { return m_Error; }
    unsigned int Steps() const { return m_Steps; } // instructions executed since Load
    unsigned int Ip() const { return m_Ip; }       // byte offset of the next instruction

    // Registers. An out-of-range access changes nothing (a read gives zeros); it sets Error()
    // and makes the next Run end with EU_RUN_ERROR (until the next Load).
    template <class T>
    void Set(G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
             std::initializer_list<T> values)
    {
        SetBytes(file, reg, sub * sizeof(T), values.begin(), values.size() * sizeof(T));
    }
    template <class T>
    void Set(G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
             const std::vector<T>& values)
    {
        SetBytes(file, reg, sub * sizeof(T), values.data(), values.size() * sizeof(T));
    }
    template <class T>
    std::vector<T> Get(G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub,
                       unsigned int count) const
    {
        std::vector<T> out(count);
        const uint8_t* p = const_cast<CEUInterpreter*>(this)->RegisterBytes(
            file, reg, sub * sizeof(T), count * sizeof(T));
        if (p != nullptr && count != 0)
        {
            std::memcpy(out.data(), p, count * sizeof(T));
        }
        return out;
    }
    template <class T> T Get(G4HDL::EU_REGISTER_FILE file, unsigned int reg, unsigned int sub) const
    {
        return Get<T>(file, reg, sub, 1)[0];
    }

    template <class T> void SetGRF(unsigned int reg, unsigned int sub, std::initializer_list<T> v)
    {
        Set<T>(G4HDL::EU_REGISTER_FILE_GRF, reg, sub, v);
    }
    template <class T> void SetGRF(unsigned int reg, unsigned int sub, const std::vector<T>& v)
    {
        Set<T>(G4HDL::EU_REGISTER_FILE_GRF, reg, sub, v);
    }
    template <class T> T GRF(unsigned int reg, unsigned int sub) const
    {
        return Get<T>(G4HDL::EU_REGISTER_FILE_GRF, reg, sub);
    }
    template <class T>
    std::vector<T> GRF(unsigned int reg, unsigned int sub, unsigned int count) const
    {
        return Get<T>(G4HDL::EU_REGISTER_FILE_GRF, reg, sub, count);
    }
    template <class T> void SetMRF(unsigned int reg, unsigned int sub, std::initializer_list<T> v)
    {
        Set<T>(G4HDL::EU_REGISTER_FILE_MRF, reg, sub, v);
    }
    template <class T> void SetMRF(unsigned int reg, unsigned int sub, const std::vector<T>& v)
    {
        Set<T>(G4HDL::EU_REGISTER_FILE_MRF, reg, sub, v);
    }
    template <class T> T MRF(unsigned int reg, unsigned int sub) const
    {
        return Get<T>(G4HDL::EU_REGISTER_FILE_MRF, reg, sub);
    }
    template <class T>
    std::vector<T> MRF(unsigned int reg, unsigned int sub, unsigned int count) const
    {
        return Get<T>(G4HDL::EU_REGISTER_FILE_MRF, reg, sub, count);
    }
    template <class T> void SetARF(unsigned int reg, unsigned int sub, std::initializer_list<T> v)
    {
        Set<T>(G4HDL::EU_REGISTER_FILE_ARF, reg, sub, v);
    }
    template <class T> void SetARF(unsigned int reg, unsigned int sub, const std::vector<T>& v)
    {
        Set<T>(G4HDL::EU_REGISTER_FILE_ARF, reg, sub, v);
    }
    template <class T> T ARF(unsigned int reg, unsigned int sub) const
    {
        return Get<T>(G4HDL::EU_REGISTER_FILE_ARF, reg, sub);
    }

    // Puts every register back as construction left it (zero, mask0's words 0xFFFF), for the
    // next thread of a dispatch; the kernel, the log and the seam stay.
    void ResetRegisters();

    // Shorthands for the words the flow control works on.
    uint16_t Flag(unsigned int sub) const { return ARF<uint16_t>(0x30, sub); }
    void SetFlag(unsigned int sub, uint16_t value) { SetARF<uint16_t>(0x30, sub, {value}); }
    void SetDispatchMask(uint16_t mask) { SetARF<uint16_t>(0x40, 0, {mask}); }
    uint16_t IfMask() const { return ARF<uint16_t>(0x40, 1); }
    uint16_t LoopMask() const { return ARF<uint16_t>(0x40, 2); }
    uint16_t ContinueMask() const { return ARF<uint16_t>(0x40, 3); }
    unsigned int IfDepth() const { return ARF<uint16_t>(0x60, 0); }
    unsigned int LoopDepth() const { return ARF<uint16_t>(0x60, 1); }

    // Messages.
    const std::vector<SEUMessage>& Messages() const { return m_Messages; }
    // The array that data-port reads and writes address through binding-table index 0xFF and
    // every index without a surface of its own, zero-filled at the given size.
    void SetScratchSize(size_t bytes) { m_Scratch.assign(bytes, 0); }
    std::vector<uint8_t>& Scratch() { return m_Scratch; }
    // A read-only constant surface behind a binding-table index below 0xFF: data-port reads
    // through that index (OWord block, dual-block and DWord scattered) address its bytes, a
    // write through it ends the run with an error. False, with nothing set, for 0xFF, which
    // always names the scratch array. The surfaces stay across Load and ResetRegisters.
    bool SetConstantSurface(unsigned int bindingTableIndex, const std::vector<uint8_t>& bytes);
    // A test buffer behind a binding-table index below 0xFF, holding `bytes` at the start:
    // every data-port write through that index (OWord block, dual block, DWord scattered)
    // lands in it and every read reads it, so a test sees exactly what the kernel stored where.
    // It replaces a constant surface of the index (and SetConstantSurface replaces it). False,
    // with nothing set, for 0xFF. Buffers stay across Load and ResetRegisters.
    bool SetTestBuffer(unsigned int bindingTableIndex, const std::vector<uint8_t>& bytes);
    // The test buffer of the index as the kernel left it; null when the index has none.
    const std::vector<uint8_t>* TestBuffer(unsigned int bindingTableIndex) const;
    // Dword `index` (counted in dwords from byte 0) of the index's test buffer; 0 outside it
    // or without one.
    uint32_t TestBufferDword(unsigned int bindingTableIndex, size_t index) const;
    // The handle the next allocating URB write returns in dword 0 of its response; each one
    // returns the next number.
    void SetNextURBHandle(uint32_t handle) { m_NextHandle = handle; }
    // Dword 0 of every FF_SYNC response.
    void SetFFSyncReply(uint32_t reply) { m_FFSyncReply = reply; }

    // The shared functions' seam (see IEUSharedFunctions); null for the interpreter's own.
    // The interpreter does not own it.
    void SetSharedFunctions(IEUSharedFunctions* functions) { m_SharedFunctions = functions; }

    // The sampler's textures (see CEUSamplerFunction); without one a sampler message ends the
    // run with an error.
    void SetSampler(CEUSamplerFunction sampler) { m_Sampler = std::move(sampler); }

    // With tracing on, every executed instruction appends "0xOOOO: <disassembly>" to Trace().
    void SetTrace(bool on) { m_TraceOn = on; }
    const std::string& Trace() const { return m_Trace; }

private:
    // One element value on its way from the sources to the destination: an integer of any
    // source type widened to 64 bits, or a float. RawBits marks a value whose bits are stored
    // as they stand (a compare's all-ones or zero result).
    struct SValue
    {
        bool Float = false;
        float F = 0.0f;
        int64_t I = 0;
        unsigned int Bits = 32; // width of the integer's source type
        bool RawBits = false;
    };

    // A byte range an operand addresses: one register file, or all instances of one
    // architecture register kind.
    struct SSpace
    {
        uint8_t* Bytes = nullptr;
        size_t Size = 0;
        unsigned int ArfKind = 0xFF; // kind >> 4 for the architecture file, else 0xFF
        const char* Name = "";
    };

    struct SSource
    {
        bool Immediate = false;
        uint32_t Imm = 0;
        G4HDL::EU_REGISTER_TYPE Type = G4HDL::EU_REGISTER_TYPE_UD;
        unsigned int Size = 4;
        SSpace Space;
        bool Indirect = false;
        unsigned int AddrSub = 0;
        int AddrImm = 0;
        size_t Base = 0; // direct: byte address of the first element
        unsigned int VStride = 0, Width = 1, HStride = 0;
        bool VxH = false;
        unsigned int Swizzle[4] = {0, 1, 2, 3};
        bool Negate = false, Abs = false;
        bool Scalar = false; // <0;1,0>: compressed halves read the same element
    };

    struct SDestination
    {
        G4HDL::EU_REGISTER_TYPE Type = G4HDL::EU_REGISTER_TYPE_UD;
        unsigned int Size = 4;
        SSpace Space;
        bool Null = false;
        bool Indirect = false;
        unsigned int AddrSub = 0;
        int AddrImm = 0;
        size_t Base = 0;
        unsigned int HStride = 1;
        unsigned int WriteMask = 0xF;
        unsigned int HalfStep = 32; // bytes between the halves of a compressed instruction
    };

    // The instruction being executed.
    struct SStep
    {
        unsigned int Offset = 0;
        unsigned int Size = 16;
        G4HDL::SEUInstruction Native = {};
        unsigned int Opcode = 0;
        bool Align16 = false;
        unsigned int Channels = 1;     // execution size
        unsigned int Halves = 1;       // 2 for a compressed instruction
        unsigned int HalfChannels = 1; // channels per half
        unsigned int ChannelBase = 0;  // 8 for the second half (SecHalf)
        bool NoMask = false, NoCMask = false;
    };

    // A pending element write.
    struct SWrite
    {
        size_t Byte;
        SValue Value;
    };

    // EUInterpreter.cpp: loading, the run loop, dispatch and errors.
    bool Step();
    bool FetchAt(unsigned int offset, G4HDL::SEUInstruction& native, unsigned int& size);
    // Marks the instruction starts of the image from byte from on; false at a cut-short one.
    bool MarkInstructions(size_t from);
    // The request bit's entry into the system routine, and its return (false for a return
    // address that is no instruction of the kernel).
    void EnterSystemRoutine();
    bool ReturnFromSystemRoutine();
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Unsupported(const char* what);
    std::string DisassemblyLine() const;
    uint8_t* RegisterBytes(G4HDL::EU_REGISTER_FILE file, unsigned int reg, size_t offset,
                           size_t size);
    void SetBytes(G4HDL::EU_REGISTER_FILE file, unsigned int reg, size_t offset, const void* bytes,
                  size_t size)
    {
        uint8_t* p = RegisterBytes(file, reg, offset, size);
        if (p != nullptr && size != 0)
        {
            std::memcpy(p, bytes, size);
        }
    }
    bool SetNextIp(int64_t target);
    uint32_t KernelCap(unsigned int word) const;

    // EUInterpreterOperands.cpp: operand decoding, regions, conversions, masks, predicates.
    bool DecodeExecution();
    bool ArfSpace(unsigned int number, SSpace& space, size_t& base);
    bool FileSpace(G4HDL::EU_REGISTER_FILE file, SSpace& space);
    bool DecodeSource(unsigned int i, SSource& src);
    bool DecodeDestination(SDestination& dst);
    bool SourceAddress(const SSource& src, unsigned int half, unsigned int index, size_t& byte);
    bool ReadSource(const SSource& src, unsigned int half, unsigned int index,
                    unsigned int vectorByte, SValue& value);
    bool DestinationAddress(const SDestination& dst, unsigned int half, unsigned int index,
                            size_t& byte, bool& masked);
    unsigned int VectorByte(const SDestination& dst, unsigned int index) const;
    bool ReadElement(const SSpace& space, size_t byte, G4HDL::EU_REGISTER_TYPE type, SValue& value);
    bool WriteElement(const SSpace& space, size_t byte, G4HDL::EU_REGISTER_TYPE type,
                      const SValue& value, bool saturate, SValue* written);
    bool Convert(const SValue& value, G4HDL::EU_REGISTER_TYPE type, bool saturate, SValue& out);
    // Word w of the first register of an architecture register kind (kind >> 4).
    uint16_t ArfWord(unsigned int kind, unsigned int word) const;
    void SetArfWord(unsigned int kind, unsigned int word, uint16_t value);
    uint16_t MaskWord(unsigned int word) const;
    void SetMaskWord(unsigned int word, uint16_t value);
    bool ChannelEnabled(unsigned int channel) const;
    bool FlowEnabled(unsigned int channel) const;
    bool Predicate(unsigned int channel, bool& value);
    bool Predicated() const;
    uint16_t FlagWord(unsigned int sub) const;
    void SetFlagBit(unsigned int sub, unsigned int channel, bool value);
    bool Condition(unsigned int modifier, const SValue& result, bool exactFits, bool& value);
    bool Compare(unsigned int modifier, const SValue& a, const SValue& b, bool& value);
    bool CompareNaN(unsigned int modifier, const SValue& a, const SValue& b, bool& value);
    void AfterArfWrite(const SSpace& space, size_t byte, size_t size);

    // EUInterpreterAlu.cpp: the data-processing opcodes.
    bool ExecuteAlu();
    bool ExecuteDotProduct();
    bool ExecutePlaneOrLine();
    bool Compute(const SValue& a, const SValue& b, const SValue& acc, bool predicate,
                 SValue& result);
    bool WriteResults(const SDestination& dst, const std::vector<SWrite>& writes);

    // EUInterpreterFlowControl.cpp: structured flow control, jumps and mask-stack pops.
    bool ExecuteFlowControl();
    bool ExecuteJmpi();
    bool ExecutePop();
    bool Jump(int64_t units);
    bool SingleProgramFlow() const;
    unsigned int IfLevel(unsigned int channel) const;
    void SetIfLevel(unsigned int channel, unsigned int level);
    unsigned int LoopLevel(unsigned int channel) const;
    void SetLoopLevel(unsigned int channel, unsigned int level);
    bool PopIfLevels(unsigned int count);
    bool PopLoopLevel();
    bool Participates(unsigned int channel) const;
    bool AnyParticipantEnabled() const;

    // EUInterpreterMessages.cpp: sends and the shared functions behind them.
    bool ExecuteSend();
    bool SendMath(SEUMessage& message, const SDestination& dst, const std::vector<bool>& runs);
    bool SendUrb(SEUMessage& message, const SDestination& dst);
    bool SendDataPortRead(SEUMessage& message, const SDestination& dst,
                          const std::vector<bool>& runs);
    // The bytes a data-port message of the binding-table index addresses: its test buffer or
    // constant surface, or the scratch array; and the name errors give them.
    const std::vector<uint8_t>& DataPortSurface(unsigned int bindingTableIndex) const;
    const char* DataPortSurfaceName(unsigned int bindingTableIndex) const;
    // Copies size bytes at offset of the surface to out; false (Error() set) outside it.
    bool ReadSurface(const SEUMessage& message, uint32_t offset, size_t size, uint8_t* out);
    // The surface a write through the message's binding-table index stores into (its test
    // buffer or the scratch array); null (Error() set) for a constant surface.
    std::vector<uint8_t>* WritableSurface(const SEUMessage& message);
    // The dwords of a dual-block or scattered message, at their byte offsets: read into
    // `values`, or stored from them, through the seam or the surface; each is logged.
    bool ReadDwords(SEUMessage& message, const std::vector<uint32_t>& offsets,
                    std::vector<uint32_t>& values);
    bool WriteDwords(SEUMessage& message, const char* what, const std::vector<uint32_t>& offsets,
                     const std::vector<uint32_t>& values);
    bool SendDataPortWrite(SEUMessage& message, const SDestination& dst,
                           const std::vector<bool>& runs);
    // The OWord block, dual-block and DWord scattered writes, after the descriptor's fields
    // are decoded.
    bool SendBlockWrite(SEUMessage& message);
    bool SendDualBlockWrite(SEUMessage& message);
    bool SendScatteredWrite(SEUMessage& message, const std::vector<bool>& runs);
    // The write-commit response of a served data-port write.
    bool WriteCommitResponse(const SEUMessage& message, const SDestination& dst);
    bool SendRenderTargetWrite(SEUMessage& message);
    // EUInterpreterStreamOut.cpp: the streamed-vertex-buffer write into the test buffers.
    bool SendStreamedVertexBufferWrite(SEUMessage& message);
    // EUInterpreterSampler.cpp: the sampler messages of both descriptor forms.
    bool SendSampler(SEUMessage& message, const SDestination& dst, const std::vector<bool>& runs);
    bool WriteResponseRegisters(const SDestination& dst, const uint8_t* bytes,
                                unsigned int registers)
    {
        return WriteResponseBytes(dst, 0, bytes, size_t(registers) * kRegisterBytes);
    }
    // size bytes of a response, at byte `at` from the destination register on.
    bool WriteResponseBytes(const SDestination& dst, size_t at, const uint8_t* bytes, size_t size);

    unsigned int m_Family;
    GHAL3D::CGen4EUInstructionDecoder* m_Decoder = nullptr;
    unsigned int m_DecoderResult = 0; // of the decoder's creation; 0 when none was tried
    unsigned int m_JumpUnitBytes = 16;

    std::vector<uint8_t> m_Kernel;
    const void* m_LoadedFrom = nullptr;   // the kernel the last Load copied, for Reload
    std::vector<bool> m_InstructionStart; // by byte offset, the end of the kernel included
    unsigned int m_Ip = 0;
    unsigned int m_Steps = 0;
    bool m_Loaded = false;
    bool m_Marked = false; // the image of the last Load is copied and marked
    bool m_Ended = false;
    bool m_Failed = false;
    std::string m_Error;

    SStep m_Step;
    bool m_IpWritten = false;
    unsigned int m_NextIp = 0;
    bool m_ControlWritten = false;     // cr0.1 was written
    bool m_ControlBitsWritten = false; // cr0.0 was written
    size_t m_KernelEnd = 0;            // the end of the kernel: the routine starts here
    bool m_HasRoutine = false;
    bool m_InRoutine = false;

    static constexpr unsigned int kRegisterBytes = 32;
    static constexpr unsigned int kArfKinds = 11;
    static constexpr unsigned int kArfInstances = 16;
    std::vector<uint8_t> m_Grf;
    std::vector<uint8_t> m_Mrf;
    uint8_t m_Arf[kArfKinds][kArfInstances * kRegisterBytes] = {};
    uint8_t m_NullBytes[kArfInstances * kRegisterBytes] = {};

    std::vector<SEUMessage> m_Messages;
    // The pending element and flag writes of the ALU instruction being executed, kept from one
    // instruction to the next so that executing one allocates nothing.
    std::vector<SWrite> m_Writes;
    std::vector<SWrite> m_AccumulatorWrites;
    std::vector<std::pair<unsigned int, bool>> m_FlagWrites;
    std::vector<uint8_t> m_Scratch;
    // The surfaces of binding-table indices below 0xFF; a writable one is a test buffer.
    struct SSurface
    {
        std::vector<uint8_t> Bytes;
        bool Writable = false;
    };
    std::map<unsigned int, SSurface> m_Surfaces;
    uint32_t m_NextHandle = 1;
    uint32_t m_FFSyncReply = 0;
    IEUSharedFunctions* m_SharedFunctions = nullptr;
    CEUSamplerFunction m_Sampler;

    bool m_TraceOn = false;
    std::string m_Trace;
};
} // namespace gfxtest
