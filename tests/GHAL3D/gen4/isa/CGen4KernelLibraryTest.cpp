// Tests of the kernel library core: construction and the owned objects, the plain append,
// the instruction sink's thread-control, destination and operand steps, reset, and the
// family-8/9 sink. Instructions are built field by field so each case shows the bits the sink
// reads and writes. The flow-control opcodes (34 to 41) are left to the flow-control tests.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "support/FakeGhalInterface.h"
#include "G4HDL/S3DHardwareCapabilities.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionDecoder.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align1.h"
#include "GHAL3D/gen4/isa/CGen4EUInstructionEncoder_Align16.h"
#include "GHAL3D/gen4/isa/CGen4EURegisterAllocator.h"
#include "GHAL3D/gen4/isa/CGen4KernelLibrary.h"
#include "GHAL3D/gen4/isa/CGen4MessageDescriptorKernelLibrary.h"
#include "KernelLibraryTestSupport.h"
#include "support/AllocFailure.h"

using namespace G4HDL;
using namespace GHAL3D;

namespace
{
using gfxtest::CKernelStream;

// Adds what the reset tests need to the shared test library: state set by hand and a check
// that every piece of it is back to its start.
class CTestLibrary : public gfxtest::CTestLibrary
{
public:
    using gfxtest::CTestLibrary::CTestLibrary;

    // Moves each piece of resettable state away from its starting value, so a field that Reset
    // forgets shows up in IsClean. The instruction count and the labels are not set here; the
    // reset test fills those by appending and recording before it calls this.
    void Dirty()
    {
        m_NeedsSystemThread = m_LoopUnderflowPending = m_BreakFixUpPending = true;
        m_ContinueFixUpPending = true;
        m_SingleProgramFlow = true;
        m_NextLabelId = 0x8005;
        m_IfDepth = 3;
        m_LoopDepth = 2;
        m_IfsInLoop = 1;
        m_IfStack.Push(4);
        m_LoopStack.Push(5);
        m_IfCountStack.Push(1);
        // The array elements are written by index, which gives both arrays storage as well as a
        // size. IsClean checks size and capacity, so it can tell a released array from one that
        // was only emptied.
        m_BreakRecords.SetElement(0, (1ull << 32) | 7);
        m_LongJumpTable.Add(64, 0);
        m_LongJumpList.SetElement(0, 64);
    }
    // Holds for a newly constructed library as well as for one after Reset, and the tests use it
    // for both. State added to the library that must not survive into the next kernel belongs here
    // and in Dirty, otherwise the reset test cannot notice it.
    bool IsClean() const
    {
        // Only receives the output of the long-jump lookup below. The key 64 is the one Dirty
        // adds, so the lookup shows that this very entry is gone and not just that the counter
        // went back to zero.
        unsigned int index = 0;
        return !m_NeedsSystemThread && !m_LoopUnderflowPending && !m_BreakFixUpPending &&
               !m_ContinueFixUpPending && !m_SingleProgramFlow && m_InstructionCount == 0 &&
               m_NextLabelId == 0x8000 && m_IfDepth == 0 && m_LoopDepth == 0 && m_IfsInLoop == 0 &&
               m_IfStack.IsEmpty() && m_LoopStack.IsEmpty() && m_IfCountStack.IsEmpty() &&
               m_BreakRecords.GetSize() == 0 && m_BreakRecords.GetMaxSize() == 0 &&
               m_LongJumpList.GetSize() == 0 && m_LongJumpList.GetMaxSize() == 0 &&
               m_LongJumpTable.GetCount() == 0 && !m_LongJumpTable.Get(64, index) &&
               GetLabelCount() == 0;
    }
};

// A stream, a work-around table and a library on them; the tests call Initialize themselves.
struct Fixture
{
    // A plain member, so it exists before the constructor body hands its global data to the
    // library, and it is destroyed only after the destructor body has released the library.
    gfxtest::FakeGhalInterface wa;
    CKernelStream* stream = new CKernelStream();
    CTestLibrary* library;

    explicit Fixture(unsigned int family = 7, bool useLabels = false,
                     const S3DKernelHardwareCapabilities& caps = g_cGen5_75HwCaps.Kernel)
    {
        // The fixture takes its own reference before the library is made. The stream therefore
        // outlives the library's reference, and tests can read what was appended for as long as
        // the fixture lives.
        stream->Acquire();
        library = new CTestLibrary(wa.GlobalData(), gfxtest::KernelFamily(family), useLabels,
                                   stream, caps);
        library->Acquire();
    }
    ~Fixture()
    {
        library->Release();
        stream->Release();
    }
    // Finds an instruction by its position in the stream, each one taking 16 bytes: index 3 starts
    // at byte 48. This matches the library's instruction index only while everything before it
    // went in as 16-byte images and no Reset has restarted the count.
    const SEUInstruction& Appended(unsigned int index) const
    {
        return *static_cast<const SEUInstruction*>(stream->GetSegmentAddress(16 * index, 16));
    }
};

// An instruction with GRF sources of type f and the destination given.
constexpr SEUInstruction Make(unsigned int opcode, unsigned int dstFile, unsigned int dstNumber)
{
    // Value initialisation zeroes the whole image, so fields not set below, such as thread
    // control, access mode and compression, start at 0. The tests rely on this when they expect
    // thread control 0 after an append.
    SEUInstruction i{};
    i.Set(EU_FIELD_OPCODE, opcode);
    i.Set(EU_FIELD_DST_REGISTER_FILE, dstFile);
    i.Set(EU_FIELD_DST_REGISTER_TYPE, EU_REGISTER_TYPE_F);
    i.Set(EU_FIELD_DST_REGISTER_NUMBER, dstNumber);
    i.Set(EU_FIELD_SRC0_REGISTER_FILE, EU_REGISTER_FILE_GRF);
    i.Set(EU_FIELD_SRC0_REGISTER_TYPE, EU_REGISTER_TYPE_F);
    // The second source is given a different file and type from the first: an immediate of type D
    // against a GRF of type F. If the sink rewrites the second operand, the change is therefore
    // visible in both fields.
    i.Set(EU_FIELD_SRC1_REGISTER_FILE, EU_REGISTER_FILE_IMM);
    i.Set(EU_FIELD_SRC1_REGISTER_TYPE, EU_REGISTER_TYPE_D);
    i.DW[3] = 0x12345678;
    return i;
}

// Both ends belong to the range, which matches opcodes 34 to 41.
bool IsFlowControl(unsigned int opcode)
{
    return opcode >= EU_OPCODE_IF && opcode <= EU_OPCODE_CONT;
}
} // namespace

TEST(CGen4KernelLibrary, ConstructionCopiesCapabilitiesAndHoldsTheStream)
{
    S3DKernelHardwareCapabilities caps = g_cGen5_75HwCaps.Kernel;
    // The two values are unequal and set by hand, so the register allocator checks after
    // Initialize show that each limit comes from its own capability word: 100 for the GRF limit
    // and 12 for the MRF count.
    caps.Word[KERNELCAPS_GRF_COUNT] = 100;
    caps.Word[KERNELCAPS_MRF_COUNT] = 12;
    Fixture f(7, true, caps);
    caps.Word[KERNELCAPS_GRF_COUNT] = 1; // the library keeps its own copy
    // One reference belongs to the fixture and one to the library.
    EXPECT_EQ(f.stream->GetRefCount(), 2u);
    EXPECT_EQ(f.library->KernelHwCaps().GetWord(KERNELCAPS_GRF_COUNT), 100u);
    EXPECT_TRUE(f.library->UseLabels());
    EXPECT_EQ(f.library->Platform().CoreFamily, 7u);
    EXPECT_EQ(f.library->GlobalData(), f.wa.GlobalData());
    EXPECT_EQ(f.library->GetOutputStream(), f.stream);
    EXPECT_EQ(f.library->MessageDescriptors(), nullptr);
    EXPECT_FALSE(f.library->NeedsSystemThread());
    EXPECT_EQ(f.library->GetInstructionCount(), 0u);
    EXPECT_TRUE(f.library->IsClean());

    ASSERT_EQ(f.library->Initialize(), 1u);
    ASSERT_NE(f.library->MessageDescriptors(), nullptr);
    ASSERT_NE(f.library->RegisterAllocator(), nullptr);
    ASSERT_NE(f.library->Decoder(), nullptr);
    ASSERT_NE(f.library->Align1Encoder(), nullptr);
    ASSERT_NE(f.library->Align16Encoder(), nullptr);
    EXPECT_EQ(f.library->RegisterAllocator()->GetGRFRegisterLimit(), 100u);
    EXPECT_EQ(f.library->RegisterAllocator()->GetNumMRFRegisters(), 12u);

    // A second Initialize keeps what exists.
    CGen4EUInstructionDecoder* decoder = f.library->Decoder();
    EXPECT_EQ(f.library->Initialize(), 1u);
    EXPECT_EQ(f.library->Decoder(), decoder);

    f.library->SetSingleProgramFlow(true);
    EXPECT_TRUE(f.library->GetSingleProgramFlow());
}

TEST(CGen4KernelLibrary, DestructionDropsTheStreamReference)
{
    CKernelStream* stream = new CKernelStream();
    stream->Acquire();
    // Global data is null here, and both construction and Initialize are expected to work without
    // it.
    CGen4KernelLibrary* library = new CGen4KernelLibrary(nullptr, gfxtest::KernelFamily(3), false,
                                                         stream, g_cGen4_0HwCaps.Kernel);
    library->Acquire();
    ASSERT_EQ(library->Initialize(), 1u);
    EXPECT_EQ(stream->GetRefCount(), 2u);
    library->Release();
    EXPECT_EQ(stream->GetRefCount(), 1u);
    stream->Release();

    // A library made without a stream gets one later; replacing it moves the reference.
    CKernelStream* first = new CKernelStream();
    CKernelStream* second = new CKernelStream();
    first->Acquire();
    second->Acquire();
    {
        // The library is a local of this block, so its destructor runs at the closing brace. That
        // is what brings the second stream back to one reference in the check after the block.
        CTestLibrary stackLibrary(nullptr, gfxtest::KernelFamily(4), false, nullptr,
                                  g_cGen4_5HwCaps.Kernel);
        ASSERT_EQ(stackLibrary.Initialize(), 1u);
        SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 4);
        EXPECT_EQ(stackLibrary.AddInstruction(&add, 16), 2u) << "no stream yet";
        stackLibrary.UseStream(first);
        EXPECT_EQ(first->GetRefCount(), 2u);
        EXPECT_EQ(stackLibrary.AddInstruction(&add, 16), 1u);
        stackLibrary.UseStream(second);
        EXPECT_EQ(first->GetRefCount(), 1u);
        EXPECT_EQ(second->GetRefCount(), 2u);
    }
    EXPECT_EQ(second->GetRefCount(), 1u);
    // Only the append made while this stream was attached reached it: the one before UseStream was
    // refused, and replacing the stream did not copy or move its content.
    EXPECT_EQ(first->GetUsedSpace(), 16u);
    first->Release();
    second->Release();
}

TEST(CGen4KernelLibrary, InitializeStopsAtTheFirstFailureInOrder)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            // Built before the failure point is armed, so the constructor's allocations succeed
            // and only those made inside Initialize can fail.
            Fixture f;
            p.Arm();
            const RETVAL result = f.library->Initialize();
            // Disarming reports whether an allocation was made to fail, which decides the branch
            // below. It also has to come before the second Initialize, which is expected to
            // succeed.
            const bool failed = p.Disarm();
            // The order of the entries is the creation order, and the prefix check below depends
            // on it. An object newly created by Initialize has to be inserted at its matching
            // place.
            const bool exists[5] = {
                f.library->MessageDescriptors() != nullptr,
                f.library->RegisterAllocator() != nullptr, f.library->Decoder() != nullptr,
                f.library->Align1Encoder() != nullptr, f.library->Align16Encoder() != nullptr};
            if (failed)
            {
                EXPECT_EQ(result, 8u);
                // The Align16 encoder is made last, so a failure anywhere in the sequence means it
                // cannot exist.
                EXPECT_FALSE(exists[4]);
                // The objects made are a prefix of the creation order.
                for (unsigned int i = 1; i < 5; ++i)
                {
                    // Fails when an object exists while the one before it does not. With the first
                    // two made and the rest missing each step passes; with the first and third
                    // made but not the second, the check fails at i = 2.
                    EXPECT_FALSE(exists[i] && !exists[i - 1]) << "object " << i;
                }
                // A later call completes the set.
                EXPECT_EQ(f.library->Initialize(), 1u);
            }
            else
            {
                EXPECT_EQ(result, 1u);
                for (bool e : exists)
                {
                    EXPECT_TRUE(e);
                }
            }
        }); // the destructor releases whatever exists: nothing may leak

    // A family no creator serves: the first creator's own code, nothing made.
    for (unsigned int family : {5u, 8u, 9u, 10u})
    {
        Fixture f(family);
        EXPECT_EQ(f.library->Initialize(), 2u) << family;
        EXPECT_EQ(f.library->MessageDescriptors(), nullptr);
        EXPECT_EQ(f.library->RegisterAllocator(), nullptr);
    }
}

TEST(CGen4KernelLibrary, InitializeRefusesALibraryWhoseTablesWereNotMade)
{
    // The constructor makes the label table and the long-jump table. When either could not be
    // made, Initialize fails with 8 before it makes anything; a library that initialises
    // records its labels and makes its long jumps (every branch is made long here).
    const unsigned int savedPolicy = g_CompilerForceLongJumpPolicy;
    g_CompilerForceLongJumpPolicy = 1;
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::FakeGhalInterface wa;
            CKernelStream* stream = new CKernelStream();
            stream->Acquire();
            // Only the constructor runs while the failure point is armed. A constructor has no
            // status to return, so a table that could not be made has to be remembered and
            // reported by Initialize.
            p.Arm();
            CTestLibrary* library = new CTestLibrary(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                     true, stream, g_cGen5_75HwCaps.Kernel);
            p.Disarm();
            // Null means the memory for the library itself was refused. Its constructor did not
            // run then, so the stream holds just the reference taken above and one Release is
            // enough.
            if (library == nullptr)
            {
                stream->Release();
                return;
            }
            library->Acquire();
            const RETVAL result = library->Initialize();
            if (result == 1)
            {
                EXPECT_EQ(library->RecordLabel(1), 1u);
                const SEUInstruction jump = gfxtest::Instruction(EU_OPCODE_JMPI, 1);
                // The qualified name calls the base class append directly and so skips the
                // instruction sink. The jump enters the stream without operand or thread-control
                // changes and without being counted.
                EXPECT_EQ(library->CKernelLibrary::AddInstruction(&jump, 16), 1u);
                EXPECT_EQ(library->ResolveLabels(nullptr), 1u);
                // The jmpi takes 16 bytes and the long jump adds 32, which makes 48.
                EXPECT_EQ(stream->GetUsedSpace(), 48u) << "the jmpi with its long jump";
            }
            else
            {
                EXPECT_EQ(result, 8u);
                EXPECT_EQ(library->MessageDescriptors(), nullptr) << "nothing made";
            }
            library->Release();
            stream->Release();
        });
    // The policy is a global shared by the whole test process, so the saved value is put back for
    // the tests that run later.
    g_CompilerForceLongJumpPolicy = savedPolicy;
}

TEST(CGen4KernelLibrary, DestinationKindsAndThreadControl)
{
    struct Case
    {
        // The upper four bits of the architecture register number; the lower four select a
        // register within the kind.
        unsigned int kind;
        bool switchWithCheck; // work-around clear
        bool refused;         // work-around clear
    };
    // One row for each of the sixteen kinds. With the work-around clear, 0x00 to 0x30 and 0xA0
    // pass unchanged, 0x40 to 0x90 get a thread switch, and 0xB0 and above are refused.
    const Case cases[] = {
        {0x00, false, false}, {0x10, false, false}, {0x20, false, false}, {0x30, false, false},
        {0x40, true, false},  {0x50, true, false},  {0x60, true, false},  {0x70, true, false},
        {0x80, true, false},  {0x90, true, false},  {0xA0, false, false}, {0xB0, false, true},
        {0xC0, false, true},  {0xD0, false, true},  {0xE0, false, true},  {0xF0, false, true},
    };
    for (bool skipCheck : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " skip " << skipCheck);
            // A new fixture for each case keeps the instruction count and the stream at zero, so
            // the checks below can use absolute values.
            Fixture f;
            // The last argument turns the work-around entry on or off. With it on, the sink skips
            // the kind check: no kind is refused, and 0x80 is the only one that still switches.
            f.wa.Set(18, 0x20, skipCheck);
            ASSERT_EQ(f.library->Initialize(), 1u);
            // The register number is not the bare kind: kind 0x40 gives 0x41. The sink has to mask
            // off the low bits before it compares, or none of the rows would match.
            SEUInstruction mov = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_ARF, c.kind | 1);
            // The rest of byte 1 (dependency and compression control) is kept.
            mov.Set(EU_FIELD_DEPENDENCY_CONTROL, 3);
            mov.Set(EU_FIELD_COMPRESSION_CONTROL, 2);
            const bool refused = c.refused && !skipCheck;
            // A control-register destination switches whatever the work-around says.
            const bool expectSwitch = skipCheck ? c.kind == 0x80 : c.switchWithCheck;

            const RETVAL result = f.library->AddInstruction(&mov, 16);
            EXPECT_EQ(result, refused ? 2u : 1u);
            EXPECT_EQ(mov.Get(EU_FIELD_THREAD_CONTROL), expectSwitch ? 2u : 0u);
            EXPECT_EQ(mov.Get(EU_FIELD_DEPENDENCY_CONTROL), 3u);
            EXPECT_EQ(mov.Get(EU_FIELD_COMPRESSION_CONTROL), 2u);
            EXPECT_EQ(f.library->GetInstructionCount(), refused ? 0u : 1u);
            EXPECT_EQ(f.stream->GetUsedSpace(), refused ? 0u : 16u);
            if (!refused)
            {
                // The caller's image is compared after the call, so this shows that the stream
                // received the instruction with thread control already changed.
                EXPECT_EQ(std::memcmp(&f.Appended(0), &mov, 16), 0);
            }
        }
    }

    // An atomic cr0 write becomes "Switch"; a general register numbered like a kind is not
    // an architecture register and passes untouched.
    Fixture f;
    ASSERT_EQ(f.library->Initialize(), 1u);
    SEUInstruction cr0 = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_ARF, 0x80);
    cr0.Set(EU_FIELD_THREAD_CONTROL, EU_THREAD_CONTROL_ATOMIC);
    EXPECT_EQ(f.library->AddInstruction(&cr0, 16), 1u);
    EXPECT_EQ(cr0.Get(EU_FIELD_THREAD_CONTROL), 2u);
    SEUInstruction grf = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_GRF, 0xB0);
    EXPECT_EQ(f.library->AddInstruction(&grf, 16), 1u);
    EXPECT_EQ(grf.Get(EU_FIELD_THREAD_CONTROL), 0u);
}

TEST(CGen4KernelLibrary, MaskStateOpcodesSwitchUnlessTheCheckIsSkipped)
{
    for (unsigned int opcode : {EU_OPCODE_MSAVE, EU_OPCODE_MRESTORE, EU_OPCODE_PUSH, EU_OPCODE_POP})
    {
        for (bool skipCheck : {false, true})
        {
            Fixture f;
            f.wa.Set(18, 0x20, skipCheck);
            ASSERT_EQ(f.library->Initialize(), 1u);
            // The destination is a general register, which causes no switch by itself, so a switch
            // seen here can come only from the opcode.
            SEUInstruction i = Make(opcode, EU_REGISTER_FILE_GRF, 2);
            EXPECT_EQ(f.library->AddInstruction(&i, 16), 1u);
            EXPECT_EQ(i.Get(EU_FIELD_THREAD_CONTROL), skipCheck ? 0u : 2u) << opcode;
        }
    }
    // The work-around table is read at every instruction, not once.
    Fixture f;
    ASSERT_EQ(f.library->Initialize(), 1u);
    SEUInstruction mask = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_ARF, 0x50);
    EXPECT_EQ(f.library->AddInstruction(&mask, 16), 1u);
    EXPECT_EQ(mask.Get(EU_FIELD_THREAD_CONTROL), 2u);
    // The entry is turned on between two appends to the same library, without another Initialize.
    // The first mask write switches and the identical second one does not.
    f.wa.Set(18, 0x20);
    SEUInstruction again = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_ARF, 0x50);
    EXPECT_EQ(f.library->AddInstruction(&again, 16), 1u);
    EXPECT_EQ(again.Get(EU_FIELD_THREAD_CONTROL), 0u);
}

TEST(CGen4KernelLibrary, OperandNormalisationByOpcode)
{
    enum
    {
        // Has to stay the first enumerator: the class table is zero-initialised, so an opcode
        // listed in none of the loops below counts as rejected.
        REJECTED,
        NONE,
        ONE,
        TWO
    };
    unsigned int classes[128] = {};
    for (unsigned int op : {0, 37, 38, 126})
    {
        classes[op] = NONE;
    }
    for (unsigned int op : {1, 4, 44, 45, 46, 47, 48, 67, 68, 69, 70, 71, 74})
    {
        classes[op] = ONE;
    }
    for (unsigned int op : {2,  5,  6,  7,  8,  9,  10, 11, 12, 16, 17, 32, 34, 35, 36, 39, 40,
                            41, 42, 49, 64, 65, 66, 72, 73, 80, 81, 84, 85, 86, 87, 88, 89, 90})
    {
        classes[op] = TWO;
    }
    for (unsigned int opcode = 0; opcode < 128; ++opcode)
    {
        if (IsFlowControl(opcode))
        {
            continue;
        }
        // Operand normalisation must not depend on the access mode, so each opcode runs with both
        // values and the same expectations.
        for (unsigned int access : {0u, 1u})
        {
            SCOPED_TRACE(testing::Message() << "opcode " << opcode << " access " << access);
            Fixture f;
            ASSERT_EQ(f.library->Initialize(), 1u);
            SEUInstruction i = Make(opcode, EU_REGISTER_FILE_GRF, 3);
            i.Set(EU_FIELD_ACCESS_MODE, access);
            i.SetBit(47, true); // above the operand fields: always kept
            // Copied once the image is complete and before the append, because the sink writes its
            // changes back into the caller's image.
            const SEUInstruction before = i;
            const RETVAL result = f.library->AddInstruction(&i, 16);
            EXPECT_EQ(result, classes[opcode] == REJECTED ? 2u : 1u);
            EXPECT_EQ(f.library->GetInstructionCount(), classes[opcode] == REJECTED ? 0u : 1u);
            EXPECT_TRUE(i.GetBit(47));
            EXPECT_EQ(i.Get(EU_FIELD_DST_REGISTER_FILE), before.Get(EU_FIELD_DST_REGISTER_FILE));
            EXPECT_EQ(i.Get(EU_FIELD_DST_REGISTER_TYPE), before.Get(EU_FIELD_DST_REGISTER_TYPE));
            // Only thread control may change in the header (the mask-state opcodes).
            EXPECT_EQ(i.DW[0] & ~0xC000u, before.DW[0] & ~0xC000u);
            EXPECT_EQ(i.DW[2], before.DW[2]);
            EXPECT_EQ(i.DW[3], before.DW[3]);
            switch (classes[opcode])
            {
            // A rejected opcode shares the check of the opcodes without operands: its source
            // fields are cleared in the caller's image even though nothing is appended.
            case REJECTED:
            case NONE:
                // Shifting the second dword right by 5 and keeping ten bits selects its bits 5 to
                // 14, which are bits 37 to 46 of the instruction. They hold the file and type of
                // both sources; the destination fields below and bit 47 above stay out.
                EXPECT_EQ((i.DW[1] >> 5) & 0x3FF, 0u) << "bits 46:37 cleared";
                break;
            case ONE:
                EXPECT_EQ(i.Get(EU_FIELD_SRC0_REGISTER_FILE), unsigned(EU_REGISTER_FILE_GRF));
                EXPECT_EQ(i.Get(EU_FIELD_SRC0_REGISTER_TYPE), unsigned(EU_REGISTER_TYPE_F));
                // The unused second source becomes file 0 and takes the type of the first source.
                // Make gave it an immediate of type D, so both fields must have been rewritten.
                EXPECT_EQ(i.Get(EU_FIELD_SRC1_REGISTER_FILE), 0u);
                EXPECT_EQ(i.Get(EU_FIELD_SRC1_REGISTER_TYPE), unsigned(EU_REGISTER_TYPE_F));
                break;
            case TWO:
                EXPECT_EQ(i.DW[1], before.DW[1]);
                break;
            }
        }
    }
}

TEST(CGen4KernelLibrary, NotAndNopAndRefusedOpcodes)
{
    Fixture f;
    ASSERT_EQ(f.library->Initialize(), 1u);
    SEUInstruction notInstruction = Make(EU_OPCODE_NOT, EU_REGISTER_FILE_GRF, 3);
    // With UW in place of Make's F, the checks below show that the second source copies the first
    // one's type and is not set to a fixed type.
    notInstruction.Set(EU_FIELD_SRC0_REGISTER_TYPE, EU_REGISTER_TYPE_UW);
    EXPECT_EQ(f.library->AddInstruction(&notInstruction, 16), 1u);
    EXPECT_EQ(notInstruction.Get(EU_FIELD_SRC1_REGISTER_FILE), 0u);
    EXPECT_EQ(notInstruction.Get(EU_FIELD_SRC1_REGISTER_TYPE), unsigned(EU_REGISTER_TYPE_UW));

    SEUInstruction nop = Make(EU_OPCODE_NOP, EU_REGISTER_FILE_GRF, 3);
    EXPECT_EQ(f.library->AddInstruction(&nop, 16), 1u);
    EXPECT_EQ((nop.DW[1] >> 5) & 0x3FF, 0u);
    // Index 1, because the NOT above was appended first.
    EXPECT_EQ(std::memcmp(&f.Appended(1), &nop, 16), 0);

    for (unsigned int opcode : {50u, 125u, 127u, 3u})
    {
        SEUInstruction refused = Make(opcode, EU_REGISTER_FILE_GRF, 3);
        EXPECT_EQ(f.library->AddInstruction(&refused, 16), 2u) << opcode;
    }
    // Only the NOT and the NOP were accepted. The refused opcodes left both the count and the 32
    // bytes in the stream alone.
    EXPECT_EQ(f.library->GetInstructionCount(), 2u);
    EXPECT_EQ(f.stream->GetUsedSpace(), 32u);

    // A refused destination and a refused opcode in one instruction: still status 2, and the
    // normalisation has been applied to the caller's image.
    SEUInstruction both = Make(125, EU_REGISTER_FILE_ARF, 0xC0);
    EXPECT_EQ(f.library->AddInstruction(&both, 16), 2u);
    EXPECT_EQ((both.DW[1] >> 5) & 0x3FF, 0u);
    EXPECT_EQ(f.library->GetInstructionCount(), 2u);
}

TEST(CGen4KernelLibrary, InstructionsFillChunksAndCountUp)
{
    Fixture f;
    ASSERT_EQ(f.library->Initialize(), 1u);
    // 256 instructions of 16 bytes are 4096 bytes, exactly one segment. The next append is the
    // first that needs a second segment.
    for (unsigned int n = 0; n < 256; ++n)
    {
        SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, n & 0x7F);
        ASSERT_EQ(f.library->AddInstruction(&add, 16), 1u);
        ASSERT_EQ(f.library->GetInstructionCount(), n + 1);
    }
    EXPECT_EQ(f.stream->GetSegmentCount(), 1u);
    EXPECT_EQ(f.stream->GetSegment(0)->GetAvailableSpace(), 0u);
    SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 1);
    ASSERT_EQ(f.library->AddInstruction(&add, 16), 1u);
    EXPECT_EQ(f.stream->GetSegmentCount(), 2u);
    EXPECT_EQ(f.stream->GetUsedSpace(), 257u * 16);
    // Reads back an instruction from the middle of the first segment after the second was opened.
    // The masked number for index 200 is 72, so a misplaced instruction would show a different
    // destination.
    EXPECT_EQ(f.Appended(200).Get(EU_FIELD_DST_REGISTER_NUMBER), 200u & 0x7F);

    // The plain append of the base takes any size.
    unsigned char bytes[40] = {};
    // Forty bytes are not a multiple of 16, a size the instruction sink refuses but the base class
    // takes.
    EXPECT_EQ(f.library->CKernelLibrary::AddInstruction(bytes, sizeof(bytes)), 1u);
    EXPECT_EQ(f.stream->GetUsedSpace(), 257u * 16 + 40);
    EXPECT_EQ(f.library->GetInstructionCount(), 257u) << "the plain append counts nothing";
}

TEST(CGen4KernelLibrary, BadImagesAndUninitialisedLibrariesAreRefused)
{
    Fixture f;
    SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 2);
    EXPECT_EQ(f.library->AddInstruction(&add, 16), 2u) << "no decoder before Initialize";
    ASSERT_EQ(f.library->Initialize(), 1u);
    // The size has to be exactly one instruction: half an instruction is refused, and so are two
    // at once.
    EXPECT_EQ(f.library->AddInstruction(&add, 8), 2u);
    EXPECT_EQ(f.library->AddInstruction(&add, 32), 2u);
    EXPECT_EQ(f.library->AddInstruction(nullptr, 16), 2u);
    EXPECT_EQ(f.library->CKernelLibrary::AddInstruction(nullptr, 16), 2u);
    EXPECT_EQ(f.library->GetInstructionCount(), 0u);
    EXPECT_EQ(f.stream->GetUsedSpace(), 0u);

    // An unaligned image, and a read-only image that needs no change, are accepted.
    unsigned char buffer[17];
    // The extra byte in the buffer leaves room for a full 16-byte image at offset 1.
    std::memcpy(buffer + 1, &add, 16);
    EXPECT_EQ(f.library->AddInstruction(buffer + 1, 16), 1u);
    // A static constexpr object may be placed in read-only memory, where even writing back the
    // same value would fault. An ADD with a general destination keeps both operands and needs no
    // switch, so the sink has to leave the image unwritten.
    static constexpr SEUInstruction kConstantAdd = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 2);
    EXPECT_EQ(f.library->AddInstruction(&kConstantAdd, 16), 1u);
    EXPECT_EQ(f.library->GetInstructionCount(), 2u);
}

TEST(CGen4KernelLibrary, AppendFailureUnderAllocationFailure)
{
    // Family 7 goes through the whole sink, family 8 through the family-8/9 sink.
    for (unsigned int family : {7u, 8u})
    {
        SCOPED_TRACE(family);
        gfxtest::ForEachAllocationFailure(
            [family](gfxtest::AllocFailurePoint& p)
            {
                Fixture f(family);
                // The result is not checked because it differs by family: family 8 gets status 2
                // from Initialize, yet its sink still appends.
                f.library->Initialize();
                // Fills the first segment to its last byte, so the append made while armed has to
                // allocate a new one. With space left it might need no allocation, and the failure
                // branch would not be reached.
                for (unsigned int n = 0; n < 256; ++n)
                {
                    SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 2);
                    ASSERT_EQ(f.library->AddInstruction(&add, 16), 1u);
                }
                // A control-register write is used because both sinks switch for it, so the final
                // check can be the same for the two families.
                SEUInstruction cr0 = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_ARF, 0x80);
                p.Arm();
                const RETVAL result = f.library->AddInstruction(&cr0, 16);
                if (p.Disarm())
                {
                    EXPECT_EQ(result, 8u);
                    // A failed append leaves no trace in the library or the stream: the count and
                    // the used space are those from before the call.
                    EXPECT_EQ(f.library->GetInstructionCount(), 256u);
                    EXPECT_EQ(f.stream->GetUsedSpace(), 256u * 16);
                }
                else
                {
                    EXPECT_EQ(result, 1u);
                    EXPECT_EQ(f.library->GetInstructionCount(), 257u);
                }
                EXPECT_EQ(cr0.Get(EU_FIELD_THREAD_CONTROL), 2u)
                    << "the image is changed either way";
            });
    }
}

TEST(CGen4KernelLibrary, WholeLifeUnderAllocationFailure)
{
    gfxtest::ForEachAllocationFailure(
        [](gfxtest::AllocFailurePoint& p)
        {
            gfxtest::FakeGhalInterface wa;
            // Armed before the stream is made, so the failure can fall anywhere in the sequence:
            // the stream, the library, Initialize, an append or the label.
            p.Arm();
            CKernelStream* stream = new CKernelStream();
            if (stream == nullptr)
            {
                return;
            }
            stream->Acquire();
            CTestLibrary* library = new CTestLibrary(wa.GlobalData(), gfxtest::KernelFamily(7),
                                                     true, stream, g_cGen5_75HwCaps.Kernel);
            if (library != nullptr)
            {
                library->Acquire();
                RETVAL result = library->Initialize();
                EXPECT_TRUE(result == 1 || result == 8) << result;
                if (result == 1)
                {
                    // 300 instructions go past the 256 that fill one segment, so opening a second
                    // segment is covered too. The loop carries on after a failure, and later
                    // appends must still return one of the two known codes.
                    for (unsigned int n = 0; n < 300; ++n)
                    {
                        SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 2);
                        result = library->AddInstruction(&add, 16);
                        EXPECT_TRUE(result == 1 || result == 8) << result;
                    }
                    // The result is ignored, as recording may be what fails. After Reset the label
                    // must be missing in either case.
                    library->RecordTestLabel(3, 16);
                    library->Reset();
                    EXPECT_EQ(library->GetInstructionCount(), 0u);
                    EXPECT_FALSE(library->FindLabel(3));
                }
                library->Release();
            }
            stream->Release();
            p.Disarm();
        });
}

TEST(CGen4KernelLibrary, ResetPreparesTheNextKernel)
{
    Fixture f(7, true);
    ASSERT_EQ(f.library->Initialize(), 1u);
    for (unsigned int n = 0; n < 3; ++n)
    {
        SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 2);
        ASSERT_EQ(f.library->AddInstruction(&add, 16), 1u);
    }
    ASSERT_TRUE(f.library->RecordTestLabel(7, 16));
    ASSERT_TRUE(f.library->RecordTestLabel(60, 32)); // the same bucket as 7
    // After the reset, label 7 must not be found at all, so removing just one of its two entries
    // would not be enough. The shared bucket with label 60 checks likewise that a whole chain is
    // emptied.
    ASSERT_TRUE(f.library->RecordTestLabel(7, 48));  // recorded twice
    f.library->Dirty();
    ASSERT_FALSE(f.library->IsClean());
    CGen4EUInstructionDecoder* decoder = f.library->Decoder();

    f.library->Reset();
    EXPECT_TRUE(f.library->IsClean());
    EXPECT_FALSE(f.library->FindLabel(7));
    EXPECT_FALSE(f.library->FindLabel(60));
    EXPECT_EQ(f.stream->GetUsedSpace(), 48u) << "the stream is not touched";
    EXPECT_EQ(f.library->Decoder(), decoder) << "nor are the owned objects";
    EXPECT_FALSE(f.library->GetSingleProgramFlow());

    // The next instruction is index 0 again, and labels can be recorded anew.
    SEUInstruction add = Make(EU_OPCODE_ADD, EU_REGISTER_FILE_GRF, 2);
    // This is the fourth instruction in the stream but the first of the new kernel. Count and
    // stream position part ways after a Reset because the stream keeps its content.
    ASSERT_EQ(f.library->AddInstruction(&add, 16), 1u);
    EXPECT_EQ(f.library->GetInstructionCount(), 1u);
    EXPECT_TRUE(f.library->RecordTestLabel(7, 64));
    EXPECT_TRUE(f.library->FindLabel(7));
    // A count of 1 after three earlier recordings shows that the old labels were dropped and not
    // merely hidden from the lookup.
    EXPECT_EQ(f.library->GetLabelCount(), 1u);
    f.library->Reset();
    EXPECT_TRUE(f.library->IsClean());
}

TEST(CGen4KernelLibrary, FamiliesEightAndNineOnlySwitchForTheControlRegister)
{
    for (unsigned int family : {8u, 9u})
    {
        SCOPED_TRACE(family);
        Fixture f(family);
        // Appending still works below, since this sink needs none of the objects that Initialize
        // makes. Family 7, in contrast, refuses an append before Initialize because it has no
        // decoder.
        EXPECT_EQ(f.library->Initialize(), 2u) << "no creator serves these families";

        SEUInstruction cr0 = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_ARF, 0x80);
        EXPECT_EQ(f.library->AddInstruction(&cr0, 16), 1u);
        EXPECT_EQ(cr0.Get(EU_FIELD_THREAD_CONTROL), 2u);

        // No kind check, no normalisation, no mask-state switch.
        SEUInstruction unknownKind = Make(EU_OPCODE_MOV, EU_REGISTER_FILE_ARF, 0xB0);
        SEUInstruction sendc = Make(EU_OPCODE_SENDC, EU_REGISTER_FILE_GRF, 2);
        // Would switch on family 7 for two reasons, the mask-state opcode and the 0x50
        // destination. Here it has to pass unchanged.
        SEUInstruction pop = Make(EU_OPCODE_POP, EU_REGISTER_FILE_ARF, 0x50);
        const SEUInstruction before[3] = {unknownKind, sendc, pop};
        // Calls the family-8/9 sink by name, while the two appends after it go through
        // AddInstruction. All three are held to the same result, so the general entry must choose
        // this sink by family.
        EXPECT_EQ(f.library->AddGen6Instruction(&unknownKind, 16), 1u);
        EXPECT_EQ(f.library->AddInstruction(&sendc, 16), 1u);
        EXPECT_EQ(f.library->AddInstruction(&pop, 16), 1u);
        EXPECT_EQ(std::memcmp(&unknownKind, &before[0], 16), 0);
        EXPECT_EQ(std::memcmp(&sendc, &before[1], 16), 0);
        EXPECT_EQ(std::memcmp(&pop, &before[2], 16), 0);
        // The control-register write and the three unchanged instructions make four, which puts
        // the POP at index 3.
        EXPECT_EQ(f.library->GetInstructionCount(), 4u);
        EXPECT_EQ(std::memcmp(&f.Appended(3), &pop, 16), 0);
        // This sink checks the image size as well: 12 bytes is not a whole instruction.
        EXPECT_EQ(f.library->AddGen6Instruction(&cr0, 12), 2u);
    }
}
