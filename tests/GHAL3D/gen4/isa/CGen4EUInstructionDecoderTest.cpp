// Tests of the EU instruction decoder: every field the encoders write reads back through the
// getters (a table of instructions of every form on every generation), raw images for the
// getters' own rules, the fixed values for an out-of-range source index and for the
// three-source hooks, and the factory.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/EUValueHelpers.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "GHAL3D/gen4/isa/ExitCodeImm.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
// Encodes instructions with the encoders, decodes the images and compares the listed getters with
// expected numbers; raw images then test single bit-field rules. The enum G names the getters, so
// tables can hold a getter, a source index and a value: Read turns the enumerator into the call,
// and Name turns it into text for failure messages. Encoders owns the objects a round-trip row
// needs, and the test copies the image out before decoding it. The later tests use the base
// decoder class directly or go through the factory, which returns 1 for success, 8 for exhausted
// memory and 10 for a refused family.
PLATFORM Family(unsigned int family)
{
    return PLATFORM{10, 7, family};
}

// Every getter, by name, so a case lists the values it expects.
enum class G
{
    // The order counts: Name uses the enumerator's value as an index into its list of strings. A
    // new getter goes into the same position in both, and needs a case in Read.
    OpCode,
    AccessMode,
    MaskControl,
    DependencyControl,
    CompressionControl,
    ThreadControl,
    PredicateAlign1,
    PredicateAlign16,
    PredicateInverse,
    ExecutionSize,
    ConditionalModifier,
    MessageDstRegister,
    CompactionControl,
    DebugControl,
    InstructionModifier,
    EndOfThread,
    SrcImmediate,
    ConditionalBranchJIP,
    BreakJIP,
    BreakUIP,
    SharedFunctionId,
    DstFile,
    DstType,
    DstElementSize,
    DstReg,
    DstSub,
    DstAddressMode,
    DstAddressSub,
    DstAddressImmediate,
    DstHStride,
    DstArchType,
    DstArchNumber,
    DstMaskX,
    DstMaskY,
    DstMaskZ,
    DstMaskW,
    Compr4,
    FlagRegister,
    // From here on the getters take a source index; those above ignore the one passed to Read.
    SrcFile,
    SrcType,
    SrcElementSize,
    SrcReg,
    SrcSub,
    SrcAddressMode,
    SrcAddressSub,
    SrcAddressImmediate,
    SrcVStride,
    SrcWidth,
    SrcHStride,
    SrcNegate,
    SrcAbsolute,
    SrcSwizzleX,
    SrcSwizzleY,
    SrcSwizzleZ,
    SrcSwizzleW,
    SrcMathboxDataType,
    SrcArchNumber,
    SrcArchType,
};

// Widens each result to uint32_t, so enums, numbers and bools fit one table; a bool compares as 0
// or 1. i reaches the source getters unchecked, which lets the tests pass indexes beyond the last
// source.
uint32_t Read(const CGen4EUInstructionDecoder& d, G g, unsigned int i)
{
    switch (g)
    {
    case G::OpCode:
        return d.GetOpCode();
    case G::AccessMode:
        return d.GetAccessMode();
    case G::MaskControl:
        return d.GetMaskControl();
    case G::DependencyControl:
        return d.GetDependencyControl();
    case G::CompressionControl:
        return d.GetCompressionControl();
    case G::ThreadControl:
        return d.GetThreadControl();
    case G::PredicateAlign1:
        return d.GetPredicateControlAlign1();
    case G::PredicateAlign16:
        return d.GetPredicateControlAlign16();
    case G::PredicateInverse:
        return d.GetPredicateInverse();
    case G::ExecutionSize:
        return d.GetExecutionSize();
    case G::ConditionalModifier:
        return d.GetConditionalModifier();
    case G::MessageDstRegister:
        return d.GetMessageDstRegisterNumber();
    case G::CompactionControl:
        return d.GetCompactionControl();
    case G::DebugControl:
        return d.GetDebugControl();
    case G::InstructionModifier:
        return d.GetInstructionModifier();
    case G::EndOfThread:
        return d.GetEndOfThread();
    case G::SrcImmediate:
        return d.GetSrcImmediate();
    case G::ConditionalBranchJIP:
        return d.GetConditionalBranchJIP();
    case G::BreakJIP:
        return d.GetBreakJIP();
    case G::BreakUIP:
        return d.GetBreakUIP();
    case G::SharedFunctionId:
        return d.GetSharedFunctionId();
    case G::DstFile:
        return d.GetDstRegisterFile();
    case G::DstType:
        return d.GetDstRegisterType();
    case G::DstElementSize:
        return d.GetDstElementSize();
    case G::DstReg:
        return d.GetDstRegisterNumber();
    case G::DstSub:
        return d.GetDstSubRegisterNumber();
    case G::DstAddressMode:
        return d.GetDstAddressMode();
    case G::DstAddressSub:
        return d.GetDstAddressSubRegisterNumber();
    case G::DstAddressImmediate:
        return d.GetDstAddressImmediate();
    case G::DstHStride:
        return d.GetDstHorizontalStride();
    case G::DstArchType:
        return d.GetDstArchitectureRegisterType();
    case G::DstArchNumber:
        return d.GetDstArchitectureRegisterNumber();
    case G::DstMaskX:
        return d.GetDstChannelWriteMaskX();
    case G::DstMaskY:
        return d.GetDstChannelWriteMaskY();
    case G::DstMaskZ:
        return d.GetDstChannelWriteMaskZ();
    case G::DstMaskW:
        return d.GetDstChannelWriteMaskW();
    case G::Compr4:
        return d.IsCompr4CompressionControl();
    case G::FlagRegister:
        return d.GetFlagRegisterNumber();
    case G::SrcFile:
        return d.GetSrcRegisterFile(i);
    case G::SrcType:
        return d.GetSrcRegisterType(i);
    case G::SrcElementSize:
        return d.GetSrcElementSize(i);
    case G::SrcReg:
        return d.GetSrcRegisterNumber(i);
    case G::SrcSub:
        return d.GetSrcSubRegisterNumber(i);
    case G::SrcAddressMode:
        return d.GetSrcAddressMode(i);
    case G::SrcAddressSub:
        return d.GetSrcAddressSubRegisterNumber(i);
    case G::SrcAddressImmediate:
        return d.GetSrcAddressImmediate(i);
    case G::SrcVStride:
        return d.GetSrcVerticalStride(i);
    case G::SrcWidth:
        return d.GetSrcWidth(i);
    case G::SrcHStride:
        return d.GetSrcHorizontalStride(i);
    case G::SrcNegate:
        return d.GetSrcModifierNegate(i);
    case G::SrcAbsolute:
        return d.GetSrcModifierAbsolute(i);
    case G::SrcSwizzleX:
        return d.GetSrcChannelSelectX(i);
    case G::SrcSwizzleY:
        return d.GetSrcChannelSelectY(i);
    case G::SrcSwizzleZ:
        return d.GetSrcChannelSelectZ(i);
    case G::SrcSwizzleW:
        return d.GetSrcChannelSelectW(i);
    case G::SrcMathboxDataType:
        return d.GetSrcMathboxDataType(i);
    case G::SrcArchNumber:
        return d.GetSrcArchitectureRegisterNumber(i);
    case G::SrcArchType:
        return d.GetSrcArchitectureRegisterType(i);
    }
    // Reached for a value that has no case above. No table expects this number, so the comparison
    // fails instead of passing by chance.
    return 0xDEADBEEF;
}

const char* Name(G g)
{
    static const char* const names[] = {
        "OpCode",         "AccessMode",    "MaskControl",   "DependencyControl", "Compression",
        "ThreadControl",  "PredicateA1",   "PredicateA16",  "PredInverse",       "ExecutionSize",
        "CondModifier",   "MessageDstReg", "Compaction",    "DebugControl",      "InstrModifier",
        "EndOfThread",    "SrcImmediate",  "CondBranchJIP", "BreakJIP",          "BreakUIP",
        "SharedFuncId",   "DstFile",       "DstType",       "DstElementSize",    "DstReg",
        "DstSub",         "DstAddrMode",   "DstAddrSub",    "DstAddrImm",        "DstHStride",
        "DstArchType",    "DstArchNumber", "DstMaskX",      "DstMaskY",          "DstMaskZ",
        "DstMaskW",       "Compr4",        "FlagRegister",  "SrcFile",           "SrcType",
        "SrcElementSize", "SrcReg",        "SrcSub",        "SrcAddrMode",       "SrcAddrSub",
        "SrcAddrImm",     "SrcVStride",    "SrcWidth",      "SrcHStride",        "SrcNegate",
        "SrcAbsolute",    "SrcSwizzleX",   "SrcSwizzleY",   "SrcSwizzleZ",       "SrcSwizzleW",
        "SrcMathboxType", "SrcArchNumber", "SrcArchType",
    };
    // No range check: g has to be one of the enumerators, and the list has to have as many strings
    // as the enum has entries.
    return names[static_cast<int>(g)];
}

// One expected value. The source index matters to the source getters alone; for the others it is 0
// and unused.
struct Expect
{
    G getter;
    unsigned int source; // for source getters
    uint32_t value;
};

// For header and destination getters, which have no source index.
Expect H(G g, uint32_t v)
{
    return Expect{g, 0, v};
}
// Builds the same value as H; the separate name shows the reader of a table that the getter is
// read for source 0.
Expect S0(G g, uint32_t v)
{
    return Expect{g, 0, v};
}
Expect S1(G g, uint32_t v)
{
    return Expect{g, 1, v};
}

// Holds one set of encoders, message library and decoder for a single family. The destructor
// deletes all four, so the object is handed on by reference; a copy would delete them a second
// time.
struct Encoders
{
    CGen4EUInstructionEncoder_Align1* a1 = nullptr;
    CGen4EUInstructionEncoder_Align16* a16 = nullptr;
    CGen4MessageDescriptorKernelLibrary* msg = nullptr;
    CGen4EUInstructionDecoder* dec = nullptr;
    // A constructor can't use the fatal assertions, which return from the function, so a failed
    // Create is recorded here and the test checks the decoder pointer itself before using it.
    explicit Encoders(unsigned int family)
    {
        EXPECT_EQ(CGen4EUInstructionEncoder_Align1::Create(Family(family), a1), 1u);
        EXPECT_EQ(CGen4EUInstructionEncoder_Align16::Create(Family(family), a16), 1u);
        EXPECT_EQ(CGen4MessageDescriptorKernelLibrary::Create(Family(family), msg), 1u);
        EXPECT_EQ(CGen4EUInstructionDecoder::Create(Family(family), dec), 1u);
    }
    ~Encoders()
    {
        // Both encoders are deleted through the function of their base class.
        CGen4EUInstructionEncoder::Delete(a1);
        CGen4EUInstructionEncoder::Delete(a16);
        CGen4MessageDescriptorKernelLibrary::Delete(msg);
        CGen4EUInstructionDecoder::Delete(dec);
    }
};

// One instruction to encode and the values to read back. Getters that a row doesn't list aren't
// checked, apart from the access mode.
struct RoundTrip
{
    const char* name;
    unsigned int family;
    // Says which access mode the decoder must report; it doesn't choose the encoder, which the
    // build function does.
    bool align16;
    // Builds the instruction with the family's encoders and returns the image to decode.
    std::function<const SEUInstruction*(Encoders&)> build;
    std::vector<Expect> expected;
};

// The test picks out the while row by its position, index 13, so a new row goes after the last
// one, or that index has to change with it.
const RoundTrip kRoundTrips[] = {
    {"Align1 register ALU with every header field",
     3,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_ADD);
         // Given as a channel count and read back as its power of two: 8 gives code 3. The sources
         // below set no region, yet read back as 4, 3, 1, which is <8;8,1>; the data-port send
         // further down, with size code 0, reads back 0, 0, 0.
         a.SetExecutionSize(8);
         // The sub-register is given in elements and stored in bytes: element 1 of type W reads
         // back as 2, and element 3 of type F in the next line as 12.
         a.SetDst(EU_REGISTER_FILE_GRF, 2, 1, EU_REGISTER_TYPE_W);
         a.SetSrc(0, EU_REGISTER_FILE_GRF, 10, 3, EU_REGISTER_TYPE_F);
         a.SetSrc(1, EU_REGISTER_FILE_GRF, 11, 0, EU_REGISTER_TYPE_F);
         // One modifier on each source, and a different one, so a mix-up of the two sources or of
         // the two bits shows in the four values expected for them.
         a.SetSrcAbsolute(0, true);
         a.SetSrcNegate(1, true);
         a.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_G);
         a.SetDstSaturate(true);
         a.SetFlagRegisterNumber(1);
         a.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
         a.SetPredicateInverse(true);
         a.SetDependencyControl(EU_DEPENDENCY_CONTROL_NODDCLR);
         a.SetMaskControl(EU_MASK_CONTROL_NOMASK);
         a.SetThreadControl(EU_THREAD_CONTROL_SWITCH);
         a.SetCompressionControl(EU_COMPRESSION_CONTROL_SECHALF);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 64),
      H(G::AccessMode, 0),
      H(G::ExecutionSize, 3),
      H(G::ConditionalModifier, 3),
      H(G::InstructionModifier, 1),
      H(G::FlagRegister, 1),
      H(G::PredicateAlign1, 1),
      H(G::PredicateInverse, 1),
      H(G::DependencyControl, 1),
      H(G::MaskControl, 1),
      H(G::ThreadControl, 2),
      H(G::CompressionControl, 1),
      H(G::CompactionControl, 0),
      H(G::DebugControl, 0),
      H(G::EndOfThread, 0),
      H(G::DstFile, 1),
      H(G::DstType, 3),
      H(G::DstElementSize, 2),
      H(G::DstReg, 2),
      H(G::DstSub, 2),
      H(G::DstAddressMode, 0),
      H(G::DstHStride, 1),
      H(G::Compr4, 0),
      S0(G::SrcFile, 1),
      S0(G::SrcType, 7),
      S0(G::SrcElementSize, 4),
      S0(G::SrcReg, 10),
      S0(G::SrcSub, 12),
      S0(G::SrcAddressMode, 0),
      S0(G::SrcVStride, 4),
      S0(G::SrcWidth, 3),
      S0(G::SrcHStride, 1),
      S0(G::SrcAbsolute, 1),
      S0(G::SrcNegate, 0),
      S1(G::SrcFile, 1),
      S1(G::SrcType, 7),
      S1(G::SrcReg, 11),
      S1(G::SrcSub, 0),
      S1(G::SrcVStride, 4),
      S1(G::SrcWidth, 3),
      S1(G::SrcHStride, 1),
      S1(G::SrcNegate, 1),
      S1(G::SrcAbsolute, 0),
      S0(G::SrcMathboxDataType, 0)}},
    {"Align1 float immediate source 1, accumulator destination",
     7,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_MUL);
         a.SetExecutionSize(16);
         // The two mask bits are read as one number: NoMask gives 1, as in the row before, and
         // NoCMask gives 2.
         a.SetMaskControl(EU_MASK_CONTROL_NOCMASK);
         // The register number joins kind and index: 0x20 for the accumulator plus 1 is 0x21,
         // which the decoder splits again into 0x20 and 1.
         a.SetDst(EU_REGISTER_FILE_ARF,
                  ArchitectureRegisterNumber(EU_ARCHITECTURE_REGISTER_TYPE_ACCUMULATOR, 1), 0,
                  EU_REGISTER_TYPE_F);
         a.SetSrc(0, EU_REGISTER_FILE_GRF, 4, 0, EU_REGISTER_TYPE_F);
         // The immediate keeps the bit pattern of the float, not a converted integer: 2.5 is 1.25
         // times 2, which is 0x40200000.
         a.SetSrcImmediate(1u, 2.5f, EU_REGISTER_TYPE_F);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 65), H(G::ExecutionSize, 4), H(G::MaskControl, 2), H(G::DstFile, 0),
      H(G::DstReg, 0x21), H(G::DstArchType, 0x20), H(G::DstArchNumber, 1), H(G::DstType, 7),
      S0(G::SrcReg, 4), S0(G::SrcVStride, 4), S0(G::SrcWidth, 3), S0(G::SrcHStride, 1),
      S1(G::SrcFile, 3), S1(G::SrcType, 7), H(G::SrcImmediate, 0x40200000)}},
    {"Align1 vector-float immediate source 0",
     4,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_MOV);
         a.SetExecutionSize(4);
         a.SetDst(EU_REGISTER_FILE_GRF, 3, 0, EU_REGISTER_TYPE_F);
         unsigned int vf = 0;
         // Packs four floats into a byte each, the first in the lowest byte: 0.0 is 0x00, 1.0 is
         // 0x30, 0.5 is 0x20 and 2.0 is 0x40, which together read 0x40203000.
         MakeRestrictedVec4f(0.0f, 1.0f, 0.5f, 2.0f, vf);
         // The element size follows from the type code alone, so code 5 gives 1 byte even though
         // the value is a packed vector. Source 1 is left untouched and reads as file 0, type 0.
         a.SetSrcImmediate(0, vf, EU_REGISTER_TYPE_VF);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 1), H(G::ExecutionSize, 2), S0(G::SrcFile, 3), S0(G::SrcType, 5),
      S0(G::SrcElementSize, 1), H(G::SrcImmediate, 0x40203000), S1(G::SrcFile, 0),
      S1(G::SrcType, 0)}},
    {"Align1 indirect destination and VxH source",
     6,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_MOV);
         a.SetExecutionSize(8);
         // A negative offset is stored in ten bits: 0x400 - 4 = 0x3FC. The getter returns these
         // bits without extending the sign.
         a.SetIndirectDst(EU_REGISTER_FILE_GRF, 2, -4, EU_REGISTER_TYPE_F);
         a.SetIndirectDstRegion(2);
         // The expected kind 0x20 isn't set by any call. For an indirect source the decoder takes
         // it from the high nibble of the offset's low byte, and 40 is 0x28.
         a.SetIndirectSrc(0, EU_REGISTER_FILE_GRF, 1, 40, EU_REGISTER_TYPE_UD);
         // Takes a width and a horizontal stride only; the vertical stride reads back as code 15,
         // the VxH form, and width 4 as code 2.
         a.SetIndirectSrcRegion(0, 4, 1);
         return a.GetInstructionPointer();
     },
     {H(G::DstAddressMode, 1), H(G::DstAddressSub, 2), H(G::DstAddressImmediate, 0x3FC),
      H(G::DstHStride, 2), S0(G::SrcAddressMode, 1), S0(G::SrcAddressSub, 1),
      S0(G::SrcAddressImmediate, 40), S0(G::SrcVStride, 15), S0(G::SrcWidth, 2),
      S0(G::SrcHStride, 1), S0(G::SrcArchType, 0x20), S0(G::SrcType, 0), S0(G::SrcFile, 1)}},
    {"Align1 architecture-register sources",
     7,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_AND);
         // Kind 0x30 with index 1 gives 0x31. Source 1 passes the kind alone, so its index reads
         // as 0 and its number as 0xA0, all eight bits kept.
         a.SetSrc(0, EU_REGISTER_FILE_ARF,
                  ArchitectureRegisterNumber(EU_ARCHITECTURE_REGISTER_TYPE_FLAG, 1), 0,
                  EU_REGISTER_TYPE_UW);
         a.SetSrc(1, EU_REGISTER_FILE_ARF, EU_ARCHITECTURE_REGISTER_TYPE_IP, 0,
                  EU_REGISTER_TYPE_UD);
         // A scalar region: vertical stride 0, width 1 and horizontal stride 0 are stored as codes
         // 0, 0, 0.
         a.SetSrcRegion(1, 0, 1, 0);
         return a.GetInstructionPointer();
     },
     {S0(G::SrcFile, 0), S0(G::SrcReg, 0x31), S0(G::SrcArchType, 0x30), S0(G::SrcArchNumber, 1),
      S0(G::SrcType, 2), S0(G::SrcElementSize, 2), S1(G::SrcFile, 0), S1(G::SrcReg, 0xA0),
      S1(G::SrcArchType, 0xA0), S1(G::SrcArchNumber, 0), S1(G::SrcVStride, 0), S1(G::SrcWidth, 0),
      S1(G::SrcHStride, 0)}},
    {"Align1 MRF destination 130, compressed",
     7,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_MOV);
         a.SetExecutionSize(16);
         a.SetCompressionControl(EU_COMPRESSION_CONTROL_COMPRESSED);
         // 130 is 128 + 2. For an MRF destination bit 7 marks Compr4, so the register reads back
         // as 2 and the mark has its own getter.
         a.SetDst(EU_REGISTER_FILE_MRF, 130, 0, EU_REGISTER_TYPE_F);
         return a.GetInstructionPointer();
     },
     {H(G::DstFile, 2), H(G::DstReg, 2), H(G::Compr4, 1), H(G::CompressionControl, 2)}},
    {"Align16 register ALU",
     3,
     true,
     [](Encoders& e)
     {
         auto& a = *e.a16;
         a.Init();
         a.SetOpCode(EU_OPCODE_DP4);
         a.SetExecutionSize(8);
         // Element 4 of type F is byte 16, the upper half of the register. Align16 has one bit for
         // this position, so the getter gives 0 or 16.
         a.SetDst(EU_REGISTER_FILE_GRF, 5, 4, EU_REGISTER_TYPE_F);
         // The arguments are x, y, z, w, so this enables x and z.
         a.SetDstWriteMask(true, false, true, false);
         a.SetSrc(0, EU_REGISTER_FILE_GRF, 7, 0, EU_REGISTER_TYPE_F);
         // Every channel is moved, so an exchanged pair would show: Y, X, W, Z reads back as 1, 0,
         // 3, 2. Source 1 sets no swizzle and keeps the identity 0, 1, 2, 3.
         a.SetSrcSwizzle(0, EU_CHANNEL_Y, EU_CHANNEL_X, EU_CHANNEL_W, EU_CHANNEL_Z);
         a.SetSrc(1, EU_REGISTER_FILE_GRF, 8, 4, EU_REGISTER_TYPE_F);
         // Source 1 gets vertical stride 0 here, while source 0 keeps code 3, a stride of 4.
         a.SetSrcRegion(1, 0);
         a.SetSrcNegate(1, true);
         a.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN16_REPLICATE_W);
         a.SetConditionalModifier(EU_CONDITIONAL_MODIFIER_NZ);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 84),
      H(G::AccessMode, 1),
      H(G::ExecutionSize, 3),
      H(G::DstReg, 5),
      H(G::DstSub, 16),
      H(G::DstMaskX, 1),
      H(G::DstMaskY, 0),
      H(G::DstMaskZ, 1),
      H(G::DstMaskW, 0),
      H(G::PredicateAlign16, 5),
      H(G::ConditionalModifier, 2),
      S0(G::SrcReg, 7),
      S0(G::SrcSub, 0),
      S0(G::SrcVStride, 3),
      S0(G::SrcSwizzleX, 1),
      S0(G::SrcSwizzleY, 0),
      S0(G::SrcSwizzleZ, 3),
      S0(G::SrcSwizzleW, 2),
      S1(G::SrcReg, 8),
      S1(G::SrcSub, 16),
      S1(G::SrcVStride, 0),
      S1(G::SrcSwizzleX, 0),
      S1(G::SrcSwizzleY, 1),
      S1(G::SrcSwizzleZ, 2),
      S1(G::SrcSwizzleW, 3),
      S1(G::SrcNegate, 1)}},
    {"Align16 indirect operands",
     7,
     true,
     [](Encoders& e)
     {
         auto& a = *e.a16;
         a.Init();
         a.SetOpCode(EU_OPCODE_MOV);
         // Stored in units of 16 bytes in six bits. -17 / 16 is -1 in integer division, which is
         // 0x3F in six bits, and the getter multiplies by 16 again: 0x3F0, with the odd byte lost.
         a.SetIndirectDst(EU_REGISTER_FILE_GRF, 1, -17, EU_REGISTER_TYPE_F);
         // 48 is stored as 3 units and read back as 3, because the source getter doesn't scale.
         // Code that handles both operands has to allow for this difference.
         a.SetIndirectSrc(1, EU_REGISTER_FILE_GRF, 3, 48, EU_REGISTER_TYPE_D);
         a.SetIndirectSrcRegion(1, 16);
         return a.GetInstructionPointer();
     },
     {H(G::DstAddressMode, 1), H(G::DstAddressSub, 1), H(G::DstAddressImmediate, 0x3F * 16),
      H(G::DstMaskX, 1), H(G::DstMaskW, 1), S1(G::SrcAddressMode, 1), S1(G::SrcAddressSub, 3),
      S1(G::SrcAddressImmediate, 3), S1(G::SrcVStride, 5), S1(G::SrcType, 1), S1(G::SrcSwizzleZ, 2),
      S1(G::SrcSwizzleW, 3)}},
    {"Align16 integer immediate to an MRF destination",
     6,
     true,
     [](Encoders& e)
     {
         auto& a = *e.a16;
         a.Init();
         a.SetOpCode(EU_OPCODE_MOV);
         a.SetExecutionSize(4);
         a.SetDst(EU_REGISTER_FILE_MRF, 1, 0, EU_REGISTER_TYPE_D);
         // Stored in two's complement over the full 32 bits: 0xFFFFFFFD.
         a.SetSrcImmediate(0, -3, EU_REGISTER_TYPE_D);
         return a.GetInstructionPointer();
     },
     {H(G::DstFile, 2), H(G::DstReg, 1), H(G::Compr4, 0), H(G::DstType, 1), S0(G::SrcFile, 3),
      S0(G::SrcType, 1), H(G::SrcImmediate, 0xFFFFFFFD)}},
    {"Align1 send, first generation, ends the thread",
     3,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         // Takes the place of Init and SetOpCode; the opcode reads back as 49 without being set.
         a.InitSend();
         a.SetExecutionSize(8);
         a.SetDst(EU_REGISTER_FILE_GRF, 20, 0, EU_REGISTER_TYPE_UW);
         // The message register and the conditional modifier are the same field of a send, so both
         // getters are expected to give 2.
         a.SetMessageDstRegisterNumber(2);
         a.SetSendSrc0NoMove(0, EU_REGISTER_TYPE_UD);
         // The descriptor 0x8641A450 carries more than the message: bit 31 is the end of the
         // thread, and bits 27:24 hold 6, the shared function that this family reads from there.
         a.SetSrcImmediate(1u,
                           e.msg->UrbWrite(4, 1, 5, true, true, false, true,
                                           static_cast<EU_URB_SWIZZLE_CONTROL>(1),
                                           EU_URB_OPCODE_WRITE),
                           EU_REGISTER_TYPE_UD);
         a.SetSharedFunctionID(6); // no effect: the descriptor names it
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 49), H(G::MessageDstRegister, 2), H(G::ConditionalModifier, 2), H(G::DstReg, 20),
      H(G::DstType, 2), S0(G::SrcFile, 0), S0(G::SrcType, 0), S0(G::SrcReg, 0), S0(G::SrcSub, 0),
      S0(G::SrcVStride, 4), S0(G::SrcWidth, 3), S0(G::SrcHStride, 1), S1(G::SrcFile, 3),
      S1(G::SrcType, 0), H(G::SrcImmediate, 0x8641A450), H(G::EndOfThread, 1),
      H(G::SharedFunctionId, 6)}},
    {"Align1 send, core family 7, data-port read",
     7,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         // No execution size is set in this row, so it reads back as code 0 and the region of
         // source 0 as 0, 0, 0.
         a.InitSend();
         a.SetDst(EU_REGISTER_FILE_GRF, 12, 0, EU_REGISTER_TYPE_UD);
         a.SetMessageDstRegisterNumber(1);
         a.SetSendSrc0NoMove(0, EU_REGISTER_TYPE_UD);
         const auto target = static_cast<DATA_PORT_TARGET_CACHE>(1);
         a.SetSrcImmediate(1u,
                           e.msg->DataPortRead(1, 2, false,
                                               EU_DATA_PORT_READ_MESSAGE_TYPE_DWORD_SCATTERED, 5,
                                               false, target, 7),
                           EU_REGISTER_TYPE_UD);
         // On family 7 the function is kept outside the descriptor, so it needs this call. The
         // descriptor 0x02287507 has 2 in bits 27:24, which tells a read from the wrong place
         // apart from the expected 4.
         a.SetSharedFunctionID_DataPortRead(target);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 49), H(G::ExecutionSize, 0), H(G::MessageDstRegister, 1), H(G::DstReg, 12),
      H(G::SharedFunctionId, 4), H(G::EndOfThread, 0), H(G::SrcImmediate, 0x02287507),
      S0(G::SrcFile, 0), S0(G::SrcVStride, 0), S0(G::SrcWidth, 0), S0(G::SrcHStride, 0)}},
    {"Align16 send, core family 7, FF sync",
     7,
     true,
     [](Encoders& e)
     {
         auto& a = *e.a16;
         a.InitSend();
         a.SetMessageDstRegisterNumber(2);
         a.SetSendSrc0NoMove(0, EU_REGISTER_TYPE_F);
         a.SetSrcImmediate(1u, e.msg->FFSync(1, 1, true, EU_URB_OPCODE_FF_SYNC),
                           EU_REGISTER_TYPE_UD);
         // Again separate from the descriptor, whose bits 27:24 hold 2 and not 6.
         a.SetSharedFunctionID(6);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 49), H(G::AccessMode, 1), H(G::SharedFunctionId, 6), H(G::MessageDstRegister, 2),
      H(G::SrcImmediate, 0x02182001), H(G::DstMaskX, 1), H(G::DstMaskY, 1), H(G::DstMaskZ, 1),
      H(G::DstMaskW, 1), S0(G::SrcFile, 0), S0(G::SrcType, 7), S0(G::SrcReg, 0),
      S0(G::SrcVStride, 3), S0(G::SrcSub, 0), S0(G::SrcSwizzleX, 0), S0(G::SrcSwizzleY, 1),
      S1(G::SrcFile, 3)}},
    {"Align1 if with jump and pop counts",
     4,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_IF);
         a.SetExecutionSize(8);
         a.SetPredicateControl(EU_PREDICATE_CONTROL_ALIGN1_NORMAL);
         // The jump goes into the low 16 bits and the count into the bits above: 3 << 16 | 0xFFFF
         // = 0x3FFFF. The two break getters read these halves back without a sign.
         a.SetSrcImmediate(1u, SetExitCodeImm(-1L, 3u), EU_REGISTER_TYPE_D);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 34), H(G::PredicateAlign1, 1), H(G::SrcImmediate, 0x3FFFF),
      H(G::BreakJIP, 0xFFFF), H(G::BreakUIP, 3), S1(G::SrcFile, 3), S1(G::SrcType, 1)}},
    {"Align1 while with JIP and UIP",
     7,
     false,
     [](Encoders& e)
     {
         auto& a = *e.a1;
         a.Init();
         a.SetOpCode(EU_OPCODE_WHILE);
         a.SetExecutionSize(8);
         // Both distances are negative here, each cut to 16 bits: -3 gives 0xFFFD in the upper
         // half and -2 gives 0xFFFE in the lower.
         a.SetSrcImmediate(1u, SetExitCodeImm(-2L, -3L), EU_REGISTER_TYPE_D);
         // Written straight into the image, after the setters, because this jump field lies in the
         // upper half of the second word, apart from the immediate. Those bits otherwise describe
         // the destination, so the row expects no destination values. 0xFFF0 differs from both
         // halves of the immediate.
         a.GetInstructionPointer()->Set(EU_FIELD_CONDITIONAL_BRANCH_JIP, 0xFFF0);
         return a.GetInstructionPointer();
     },
     {H(G::OpCode, 39), H(G::SrcImmediate, 0xFFFDFFFE), H(G::BreakJIP, 0xFFFE),
      H(G::BreakUIP, 0xFFFD), H(G::ConditionalBranchJIP, 0xFFF0)}},
};
} // namespace

TEST(EUInstructionDecoderTest, ReadsBackWhatTheEncodersWrote)
{
    for (const RoundTrip& c : kRoundTrips)
    {
        SCOPED_TRACE(c.name);
        // New objects for each row, so no field set for one instruction can show up in the next.
        Encoders e(c.family);
        ASSERT_NE(e.dec, nullptr);
        // Copied, so that decoding works on a separate image and not on the encoder's own storage.
        const SEUInstruction image = *c.build(e);
        e.dec->SetInstruction(&image);
        // Checked for every row, including those that don't list the access mode.
        EXPECT_EQ(e.dec->GetAccessMode(), c.align16 ? 1u : 0u);
        for (const Expect& x : c.expected)
        {
            EXPECT_EQ(Read(*e.dec, x.getter, x.source), x.value)
                << Name(x.getter) << " of source " << x.source;
        }
        // Comparing addresses works because the loop takes each row by reference; with a copy the
        // condition would never hold.
        if (&c == &kRoundTrips[13]) // the while: unpack its JIP and UIP
        {
            long jip = 0;
            long uip = 0;
            // Undoes SetExitCodeImm, this time with the sign: 0xFFFE comes back as -2 and 0xFFFD
            // as -3.
            GetExitCodeImm(static_cast<unsigned long>(e.dec->GetSrcImmediate()), jip, uip);
            EXPECT_EQ(jip, -2);
            EXPECT_EQ(uip, -3);
        }
    }
}

TEST(EUInstructionDecoderTest, RawImageRules)
{
    // Made without the factory, so no family is involved.
    CGen4EUInstructionDecoder d; // the base class reads what every variant reads
    struct Case
    {
        const char* name;
        SEUInstruction image;
        std::vector<Expect> expected;
    };
    // Each image is four 32-bit words, the lowest bits first. In the first two rows the second
    // word has 0x13 in bits 20:16. With bit 8 of the first word set, for Align16, only the top one
    // of these five bits counts and gives 16; without it all five count and give 19. In the
    // architecture row the destination number is 0x9B: kind 0x90, index 11, and 0x1B from the
    // plain register getter, which drops bit 7.
    const Case cases[] = {
        {"Align16 half bit gives 16", {{0x100, 0x00130000, 0, 0}}, {H(G::DstSub, 16)}},
        {"Align1 sub-register is five bits", {{0, 0x00130000, 0, 0}}, {H(G::DstSub, 19)}},
        {"MRF 130 uncompressed is still Compr4",
         {{0, 0x10400002, 0, 0}},
         {H(G::DstReg, 2), H(G::Compr4, 1), H(G::CompressionControl, 0), H(G::DstFile, 2)}},
        {"GRF register with bit 7 set is not Compr4",
         {{0x2000, 0x10400001, 0, 0}},
         {H(G::DstReg, 2), H(G::Compr4, 0), H(G::CompressionControl, 2)}},
        {"Align16 address immediates: destination times 16, source raw",
         {{0x100, 0x80300000, 0x00008030, 0x00008030}},
         {H(G::DstAddressImmediate, 48), S0(G::SrcAddressImmediate, 3),
          S1(G::SrcAddressImmediate, 3)}},
        {"Align1 address immediates are ten bits",
         {{0, 0x83FF0000, 0x000083FF, 0x0000A1FF}},
         {H(G::DstAddressImmediate, 0x3FF), S0(G::SrcAddressImmediate, 0x3FF),
          S1(G::SrcAddressImmediate, 0x1FF)}},
        {"mask control from two bits", {{0x10000200, 0, 0, 0}}, {H(G::MaskControl, 3)}},
        {"fields without a meaning decode to themselves",
         {{0x7FE0F07F, 0xFFFF, 0x0001C000, 0}},
         {H(G::OpCode, 0x7F), H(G::ExecutionSize, 7), H(G::ConditionalModifier, 15),
          H(G::CompactionControl, 1), H(G::DebugControl, 1), H(G::ThreadControl, 3),
          H(G::CompressionControl, 3), H(G::PredicateAlign16, 0), H(G::DstType, 7),
          S0(G::SrcType, 7), S1(G::SrcType, 7), H(G::DstFile, 3), S1(G::SrcFile, 3)}},
        {"source 0 indirect: kind from the high nibble of byte 8",
         {{0, 0, 0x000080A0, 0x0000A1FF}},
         {S0(G::SrcArchType, 0xA0), S0(G::SrcAddressMode, 1), S1(G::SrcArchType, 0x00),
          S1(G::SrcAddressMode, 1)}},
        {"destination architecture kind and number",
         {{0, 0x13600000, 0, 0}},
         {H(G::DstArchType, 0x90), H(G::DstArchNumber, 11), H(G::DstReg, 0x1B),
          H(G::DstAddressSub, 4)}},
        {"jump fields as 16-bit words",
         {{0, 0xFFFE0000, 0, 0x8001FFFF}},
         {H(G::ConditionalBranchJIP, 0xFFFE), H(G::BreakJIP, 0xFFFF), H(G::BreakUIP, 0x8001),
          H(G::EndOfThread, 1), H(G::SrcImmediate, 0x8001FFFF)}},
        {"shared function in the base class: bits 27:24",
         {{0x02000031, 0, 0x60000000, 0x04000000}},
         {H(G::SharedFunctionId, 2), H(G::MessageDstRegister, 2)}},
        {"element sizes by type",
         {{0, 0x7000 | 0x280 | 0x18, 0, 0}},
         {H(G::DstElementSize, 2), S0(G::SrcElementSize, 1), S1(G::SrcElementSize, 4)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same decoder is pointed at one image after another, so a value held over from the
        // case before would show up as a wrong one.
        d.SetInstruction(&c.image);
        for (const Expect& x : c.expected)
        {
            EXPECT_EQ(Read(d, x.getter, x.source), x.value)
                << Name(x.getter) << " of source " << x.source;
        }
    }
}

TEST(EUInstructionDecoderTest, OutOfRangeSourceIndexGivesFixedValues)
{
    CGen4EUInstructionDecoder d;
    // With every bit set, an expected 0 can't have been read from the image.
    const SEUInstruction ones = {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    d.SetInstruction(&ones);
    struct Fixed
    {
        G getter;
        uint32_t value;
    };
    // The values describe a plain operand: GRF file, type F of four bytes, register 0, no
    // modifiers and the identity swizzle 0, 1, 2, 3.
    const Fixed fixed[] = {
        {G::SrcFile, 1},        {G::SrcType, 7},
        {G::SrcElementSize, 4}, {G::SrcReg, 0},
        {G::SrcSub, 0},         {G::SrcAddressMode, 0},
        {G::SrcAddressSub, 0},  {G::SrcAddressImmediate, 0},
        {G::SrcVStride, 0},     {G::SrcWidth, 0},
        {G::SrcHStride, 0},     {G::SrcNegate, 0},
        {G::SrcAbsolute, 0},    {G::SrcSwizzleX, 0},
        {G::SrcSwizzleY, 1},    {G::SrcSwizzleZ, 2},
        {G::SrcSwizzleW, 3},    {G::SrcMathboxDataType, 0},
        {G::SrcArchNumber, 0},  {G::SrcArchType, 0},
    };
    // 2 is the first index past the two sources, and the largest unsigned value is what -1 turns
    // into.
    for (unsigned int i : {2u, 3u, 0xFFFFFFFFu})
    {
        for (const Fixed& f : fixed)
        {
            EXPECT_EQ(Read(d, f.getter, i), f.value) << Name(f.getter) << " of source " << i;
        }
    }
}

TEST(EUInstructionDecoderTest, GenerationQueriesAndSharedFunctionPlace)
{
    // A send whose header, bits 95:92 and descriptor bits 27:24 all name different functions.
    const SEUInstruction send = {{0x02000031, 0x0C21, 0x60000000, 0x04000000}};
    struct Case
    {
        unsigned int family;
        bool extended;
        unsigned int sharedFunction;
    };
    // The three places hold 2, 6 and 4. Families 3, 4 and 6 read the descriptor and get 4; family
    // 7 reads bits 95:92 and gets 6. A result of 2 would mean the base class's rule was used.
    const Case cases[] = {{3, false, 4}, {4, false, 4}, {6, false, 4}, {7, true, 6}};
    for (const Case& c : cases)
    {
        CGen4EUInstructionDecoder* d = nullptr;
        ASSERT_EQ(CGen4EUInstructionDecoder::Create(Family(c.family), d), 1u);
        // Checks which class the factory made: one serves family 7 and another the remaining
        // families.
        EXPECT_EQ(dynamic_cast<CGen5_75EUInstructionDecoder*>(d) != nullptr, c.family == 7);
        EXPECT_EQ(dynamic_cast<CGen4_0EUInstructionDecoder*>(d) != nullptr, c.family != 7);
        // A new decoder has one reference, which the Delete below gives up.
        EXPECT_EQ(d->GetRefCount(), 1u);
        d->SetInstruction(&send);
        EXPECT_EQ(d->HasExtendedMessageDescriptor(), c.extended) << c.family;
        EXPECT_EQ(d->GetSharedFunctionId(), c.sharedFunction) << c.family;
        // From here to the ternary check the answers are the same on every family in the table.
        // The casts turn the enum results into plain numbers for the comparison.
        EXPECT_FALSE(d->SupportsGT());
        EXPECT_TRUE(d->HasMessageDestination());
        EXPECT_FALSE(d->HasAccWrControl());
        EXPECT_TRUE(d->HasMaskControl());
        EXPECT_EQ(static_cast<unsigned int>(d->GetWrEnControl()), 0u);
        EXPECT_EQ(static_cast<unsigned int>(d->GetAccWrControl()), 0u);
        EXPECT_EQ(static_cast<unsigned int>(d->GetFunctionControl_func()), 1u);
        EXPECT_FALSE(d->IsTernaryInstruction());
        // Called on a decoder that the factory has already returned; it must succeed here too.
        EXPECT_EQ(d->Initialize(), 1u);
        CGen4EUInstructionDecoder::Delete(d);
        EXPECT_EQ(d, nullptr);
        // Delete cleared the pointer the first time, and a second call with null has to be
        // harmless.
        CGen4EUInstructionDecoder::Delete(d);
    }
}

TEST(EUInstructionDecoderTest, FactoryRefusesOtherFamiliesAndReportsExhaustedMemory)
{
    // Includes 5, which lies between accepted families, so a plain range check from 3 to 7 would
    // fail here.
    for (unsigned int family : {0u, 1u, 2u, 5u, 8u, 9u, 0xFFFFFFFFu})
    {
        // Starts from a non-null value that is never dereferenced, so the null expected below must
        // have been written by Create.
        CGen4EUInstructionDecoder* d = reinterpret_cast<CGen4EUInstructionDecoder*>(1);
        EXPECT_EQ(CGen4EUInstructionDecoder::Create(Family(family), d), 10u) << family;
        EXPECT_EQ(d, nullptr);
    }
    // One family for each of the two classes the factory makes.
    for (unsigned int family : {3u, 7u})
    {
        gfxtest::ForEachAllocationFailure(
            [&](gfxtest::AllocFailurePoint& p)
            {
                CGen4EUInstructionDecoder* d = nullptr;
                // Armed right before Create, so the allocation that fails is one made by the
                // factory.
                p.Arm();
                const RETVAL r = CGen4EUInstructionDecoder::Create(Family(family), d);
                // True when an allocation failed in this run; then Create has to report 8 and
                // leave the pointer null. Otherwise the run must have succeeded.
                if (p.Disarm())
                {
                    EXPECT_EQ(r, 8u);
                    EXPECT_EQ(d, nullptr);
                }
                else
                {
                    EXPECT_EQ(r, 1u);
                }
                // Shared by both outcomes: it frees the decoder of a successful run and gets null
                // after a failed one.
                CGen4EUInstructionDecoder::Delete(d);
            });
    }
}

TEST(EUInstructionDecoderTest, NullInstructionDecodesAsZero)
{
    CGen4EUInstructionDecoder d;
    EXPECT_EQ(d.GetOpCode(), 0u); // before any SetInstruction
    const SEUInstruction nop = {{0x7E, 0, 0, 0}};
    // A non-zero opcode comes first, so the zero after the null pointer shows that the old
    // instruction was dropped.
    d.SetInstruction(&nop);
    EXPECT_EQ(d.GetOpCode(), EU_OPCODE_NOP);
    d.SetInstruction(nullptr);
    EXPECT_EQ(d.GetOpCode(), 0u);
    EXPECT_EQ(d.GetSrcImmediate(), 0u);
    // File code 0 is ARF, so a missing instruction reads as one with architecture registers, not
    // as one without operands.
    EXPECT_EQ(d.GetSrcRegisterFile(1), EU_REGISTER_FILE_ARF);
}

namespace
{
// A three-source form: its flag setter marks every instruction ternary.
class CTernaryDecoder : public CGen4EUInstructionDecoder
{
public:
    // The test doesn't call this itself; after SetInstruction the flag has to be set, which the
    // assertion on IsTernaryInstruction checks.
    void InitializeTernaryFlag() override { m_Ternary = true; }
};
} // namespace

TEST(EUInstructionDecoderTest, TernaryFlagDefersToTheHooks)
{
    CTernaryDecoder d;
    // Every bit set, so each deferring getter differs from what the bits would give.
    const SEUInstruction ones = {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
    d.SetInstruction(&ones);
    // Fatal, because the values below hold for a ternary instruction and would all mislead if the
    // flag weren't set.
    ASSERT_TRUE(d.IsTernaryInstruction());
    struct Fixed
    {
        G getter;
        unsigned int source;
        uint32_t value;
    };
    // These are the base class's answers for a three-source form. They differ in part from those
    // for a source index out of range: the swizzle is 0 for y, z and w instead of the identity,
    // and negate and absolute are 1 instead of 0.
    const Fixed fixed[] = {
        {G::DstFile, 0, 1},
        {G::DstType, 0, 7},
        {G::DstElementSize, 0, 4},
        {G::DstReg, 0, 0},
        {G::DstSub, 0, 0},
        {G::DstAddressMode, 0, 0},
        {G::DstMaskX, 0, 1},
        {G::DstMaskW, 0, 1},
        {G::FlagRegister, 0, 0},
        {G::Compr4, 0, 0},
        {G::SrcFile, 2, 1},
        {G::SrcType, 0, 7},
        {G::SrcElementSize, 1, 4},
        {G::SrcReg, 0, 0},
        {G::SrcSub, 1, 0},
        {G::SrcAddressMode, 0, 0},
        {G::SrcNegate, 0, 1},
        {G::SrcAbsolute, 2, 1},
        {G::SrcSwizzleX, 0, 0},
        {G::SrcSwizzleY, 0, 0},
        {G::SrcSwizzleZ, 1, 0},
        {G::SrcSwizzleW, 1, 0},
        {G::SrcMathboxDataType, 0, 0},
        {G::SrcArchType, 0, 0xF0}, // direct rule on a ternary instruction
        {G::OpCode, 0, 0x7F},      // header getters ignore the flag
    };
    for (const Fixed& f : fixed)
    {
        EXPECT_EQ(Read(d, f.getter, f.source), f.value) << Name(f.getter);
    }
}
