// Tests of the kernel-program bases: the output stream and its chunks, the Gen4 facts, the
// constant URB read mask and the alignment of the per-thread scratch size.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "support/AllocFailure.h"

using namespace GHAL3D;

namespace
{
// The third value is the core family: the first test reads it back as 7 through
// Platform().CoreFamily.
const PLATFORM kPlatform{10, 7, 7};

// A kernel program that writes its facts the way the concrete programs do.
class CTestKernelProgram : public CGen4KernelProgram
{
public:
    using CGen4KernelProgram::CGen4KernelProgram;
    // Writes the two protected fields with no range check, so the mask test can feed in offsets
    // and lengths far past bit 63.
    void SetConstantRead(unsigned int offset, unsigned int length)
    {
        m_ConstantURBEntryReadOffset = offset;
        m_ConstantURBEntryReadLength = length;
    }
};

// Holds one counted reference for a scope. A new program starts without a reference of its own, so
// the Acquire here is what the Release in the destructor balances, also when a failed ASSERT
// leaves the test early.
struct Program
{
    CKernelProgram* p;
    explicit Program(CKernelProgram* program) : p(program) { p->Acquire(); }
    ~Program() { p->Release(); }
};

G4HDL::S3DKernelHardwareCapabilities CapsWithMinimumScratch(uint32_t minimum)
{
    // The table is copied before one word is replaced, so the global capabilities that other tests
    // read stay as they are.
    G4HDL::S3DKernelHardwareCapabilities caps = G4HDL::g_cGen5_75HwCaps.Kernel;
    caps.Word[G4HDL::KERNELCAPS_MIN_SCRATCH_SIZE] = minimum;
    return caps;
}
} // namespace

TEST(CKernelProgram, InstructionsFillFourKilobyteChunks)
{
    int dummy = 0;
    Program program(new CKernelProgram(&dummy, kPlatform));
    EXPECT_EQ(program.p->GlobalData(), &dummy);
    EXPECT_EQ(program.p->Platform().CoreFamily, 7u);
    EXPECT_EQ(program.p->GetProgram(), nullptr);
    unsigned char instruction[16];
    // Status 2 is a refusal, as against 1 for success and 8 for a failed allocation in the tests
    // below.
    EXPECT_EQ(program.p->AddInstruction(instruction, 16), 2u) << "no stream before Initialize";

    ASSERT_EQ(program.p->Initialize(), 1u);
    tSTD::CStream<CAllocator>* stream = program.p->GetProgram();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(program.p->Initialize(), 1u);
    EXPECT_EQ(program.p->GetProgram(), stream) << "a second Initialize keeps the stream";

    // 256 records of 16 bytes are exactly 4096, so the first chunk ends up full with no second one
    // opened yet. Filling a record with its own index makes its place in the stream recognisable
    // later; 255 is the last index and still fits a byte.
    for (unsigned int i = 0; i < 256; ++i)
    {
        std::memset(instruction, int(i), sizeof(instruction));
        ASSERT_EQ(program.p->AddInstruction(instruction, 16), 1u);
    }
    EXPECT_EQ(stream->GetSegmentCount(), 1u);
    EXPECT_EQ(stream->GetSegment(0)->GetSize(), 4096u);
    EXPECT_EQ(stream->GetSegment(0)->GetAvailableSpace(), 0u);
    // The buffer still holds the 255 of the last pass, so record 256 repeats that value. With no
    // space left it has to open the second chunk.
    ASSERT_EQ(program.p->AddInstruction(instruction, 16), 1u);
    EXPECT_EQ(stream->GetSegmentCount(), 2u);
    EXPECT_EQ(stream->GetUsedSpace(), 257u * 16);
    // The linear address gives one continuous view over both chunks: byte 3200 lies in the first,
    // byte 4096 is the first byte of the second.
    const unsigned char* bytes = static_cast<const unsigned char*>(stream->GetLinearAddress());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[16 * 200], 200);
    EXPECT_EQ(bytes[16 * 256], 255);

    // A big record gets a chunk of its own size.
    unsigned char big[5000] = {};
    // 5000 bytes exceed a whole 4096-byte chunk. The used space becomes 4112 + 5000 = 9112, so the
    // record is stored complete.
    ASSERT_EQ(program.p->AddInstruction(big, sizeof(big)), 1u);
    EXPECT_EQ(stream->GetUsedSpace(), 257u * 16 + 5000);
    // A null source is refused when it has a length, but accepted with length 0, where there is
    // nothing to copy. Neither call changes the used space.
    EXPECT_EQ(program.p->AddInstruction(nullptr, 16), 2u);
    EXPECT_EQ(program.p->AddInstruction(nullptr, 0), 1u);
    EXPECT_EQ(stream->GetUsedSpace(), 257u * 16 + 5000);

    EXPECT_EQ(program.p->Disassemble(), 1u);
    program.p->SetDumpFilename(1, 2, static_cast<SHADER_TYPE>(4));
    program.p->DumpToFile("kernel");
}

TEST(CKernelProgram, StreamOutlivesTheProgramWhenTaken)
{
    CKernelProgram* program = new CKernelProgram(nullptr, kPlatform);
    program->Acquire();
    ASSERT_EQ(program->Initialize(), 1u);
    tSTD::CStream<CAllocator>* stream = program->GetProgram();
    // The program holds the first reference to its stream and this adds a second. When the program
    // goes, it gives back its own, and the stream stays valid until the last Release below.
    stream->Acquire();
    EXPECT_EQ(stream->GetRefCount(), 2u);
    program->Release();
    EXPECT_EQ(stream->GetRefCount(), 1u);
    stream->Release();
}

TEST(CKernelProgram, InitializeAndAppendUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // The program is built before the failure is armed, so the allocation that fails is
            // one made by Initialize.
            Program program(new CKernelProgram(nullptr, kPlatform));
            p.Arm();
            const RETVAL result = program.p->Initialize();
            // The stream's own optional bookkeeping may fail without failing the stream.
            if (p.Disarm() && result != 1)
            {
                EXPECT_EQ(result, 8u);
                // A failed Initialize must leave no half-built stream behind for GetProgram to
                // hand out.
                EXPECT_EQ(program.p->GetProgram(), nullptr);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_NE(program.p->GetProgram(), nullptr);
            }
        });
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            Program program(new CKernelProgram(nullptr, kPlatform));
            ASSERT_EQ(program.p->Initialize(), 1u);
            const unsigned char instruction[16] = {1};
            // Filling the chunk before arming forces the next append to allocate. With space left
            // in the chunk it could succeed without reaching the failure point.
            for (unsigned int i = 0; i < 256; ++i)
            {
                ASSERT_EQ(program.p->AddInstruction(instruction, 16), 1u);
            }
            p.Arm();
            const RETVAL result = program.p->AddInstruction(instruction, 16);
            if (p.Disarm())
            {
                EXPECT_EQ(result, 8u);
                // A failed append leaves the stream at its earlier 4096 bytes; a successful one
                // brings it to 4112.
                EXPECT_EQ(program.p->GetProgram()->GetUsedSpace(), 256u * 16);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                EXPECT_EQ(program.p->GetProgram()->GetUsedSpace(), 257u * 16);
            }
        });
}

TEST(CGen4KernelProgram, InitialFactsAndOverridableIndices)
{
    Program holder(new CTestKernelProgram(nullptr, kPlatform, G4HDL::g_cGen5_75HwCaps.Kernel));
    CTestKernelProgram* program = static_cast<CTestKernelProgram*>(holder.p);
    EXPECT_EQ(program->GetBindingTableEntryCount(), 0u);
    EXPECT_EQ(program->GetConstantURBEntryReadOffset(), 0u);
    EXPECT_EQ(program->GetConstantURBEntryReadLength(), 0u);
    EXPECT_EQ(program->GetURBAllocationSize(), 0u);
    EXPECT_EQ(program->GetURBPayloadStartRegister(), 0u);
    EXPECT_EQ(program->GetURBEntryReadOffset(), 0u);
    EXPECT_EQ(program->GetURBEntryReadLength(), 0u);
    EXPECT_EQ(program->GetGRFRegisterCount(), 0u);
    EXPECT_EQ(program->GetPerThreadScratchSpaceSize(), 0u);
    EXPECT_FALSE(program->GetNeedsSystemThread());
    // The system thread's table counts one entry even though the program's own binding table is
    // empty.
    EXPECT_EQ(program->GetSystemThreadBindingTableEntryCount(), 1u);
    EXPECT_EQ(program->GetSystemThreadBindingTableIndex(), 0u);
    // The base class answers 0 for slot 3 as well; it does no mapping of its own.
    EXPECT_EQ(program->GetResourceBindingTableIndex(3), 0u);
    EXPECT_EQ(program->GetConstantBufferBindingTableIndex(3), 0u);
    EXPECT_EQ(program->Disassemble(), 1u);
    // Comparing addresses shows that the program keeps a reference to the caller's table and no
    // copy, so the table must outlive the program.
    EXPECT_EQ(&program->KernelHwCaps(), &G4HDL::g_cGen5_75HwCaps.Kernel);
    ASSERT_EQ(program->Initialize(), 1u);
    EXPECT_NE(program->GetProgram(), nullptr);
}

TEST(CGen4KernelProgram, ConstantURBEntryReadMask)
{
    Program holder(new CTestKernelProgram(nullptr, kPlatform, G4HDL::g_cGen5_75HwCaps.Kernel));
    CTestKernelProgram* program = static_cast<CTestKernelProgram*>(holder.p);
    struct Case
    {
        unsigned int offset, length;
        uint64_t mask;
    };
    // The mask has length ones starting at bit offset: offset 2 and length 3 set bits 2, 3 and 4,
    // giving 4 + 8 + 16 = 0x1C. Lengths and offsets of 64 matter because shifting a 64-bit value
    // by 64 is undefined in C++. In the last row the 32-bit sum of both would wrap to 0xFFFFFFFE.
    const Case cases[] = {
        {2, 3, 0x1C},
        {0, 0, 0},
        {0, 1, 1},
        {0, 64, ~uint64_t(0)},
        {1, 64, ~uint64_t(1)},          // bits past 63 are left out
        {60, 8, 0xF000000000000000ull}, // the same
        {63, 1, 0x8000000000000000ull},
        {64, 1, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0},
    };
    for (const Case& c : cases)
    {
        program->SetConstantRead(c.offset, c.length);
        EXPECT_EQ(program->GetConstantURBEntryReadMask(), c.mask) << c.offset << " " << c.length;
    }
}

TEST(CGen4KernelProgram, AlignPerThreadScratchSpaceSize)
{
    struct Case
    {
        uint32_t minimum;
        unsigned int size;
        unsigned int aligned;
    };
    // The minimum is doubled until it reaches the size: 3000, 6000, 12000 for 6001. From 3000 the
    // largest step that fits is 3145728000, so 0xFFFFFFFF is refused. A result of 0 therefore
    // stands both for no scratch and for a refused size.
    const Case cases[] = {
        {1024, 0, 0},
        {1024, 1, 1024},
        {1024, 1024, 1024},
        {1024, 1025, 2048},
        {1024, 0x80000000u, 0x80000000u},
        // No doubling of 1024 above 2^31 fits 32 bits: refused, not looped or wrapped.
        {1024, 0x80000001u, 0},
        {1024, 0xFFFFFFFFu, 0},
        {3000, 6001, 12000},
        {3000, 0xFFFFFFFFu, 0},
        {0, 5, 8}, // a zero minimum would never grow
        {0, 1, 1},
    };
    for (const Case& c : cases)
    {
        // Declared before the holder, so it is destroyed after the program that refers to it.
        const G4HDL::S3DKernelHardwareCapabilities caps = CapsWithMinimumScratch(c.minimum);
        Program holder(new CTestKernelProgram(nullptr, kPlatform, caps));
        const CGen4KernelProgram* program = static_cast<CGen4KernelProgram*>(holder.p);
        EXPECT_EQ(program->AlignPerThreadScratchSpaceSize(c.size), c.aligned)
            << c.minimum << " " << c.size;
    }
}
