// Tests of the command names of the listing against what the Gen4 command processors write:
// every command of the one table of commands, in every family class, is named with the length
// it has, and the flag bits a flush or a pipe control carries do not hide its name; and of the
// names of the state processors' depth-buffer and binding-table-pointers images.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "G4HDL/S3DStateContext.h"
#include "GHAL3D/gen4/state/processor/CGen4CommandProcessor.h"
#include "support/Gen4CommandRows.h"
#include "tools/listing/CommandListing.h"

using namespace GHAL3D;

namespace
{
// The three family classes, without a transport (nothing to tell a front end).
std::vector<std::unique_ptr<CGen4CommandProcessor>> FamilyClasses()
{
    std::vector<std::unique_ptr<CGen4CommandProcessor>> classes;
    classes.emplace_back(new CGen4_0CommandProcessor(nullptr));
    classes.emplace_back(new CGen4_5CommandProcessor(nullptr));
    classes.emplace_back(new CGen5_75CommandProcessor(nullptr));
    return classes;
}

uint32_t DwordAt(const unsigned char* bytes, unsigned int offset)
{
    uint32_t dword = 0;
    std::memcpy(&dword, bytes + offset, sizeof(dword));
    return dword;
}

// The dwords the listing gives a command that starts with the header.
uint32_t ListedDwords(const gfxlisting::CommandName& row, uint32_t header)
{
    return row.dwords != 0 ? row.dwords : (header & 0xFF) + 2;
}
} // namespace

TEST(CommandNames, TheListingNamesEveryCommandOfTheCommandProcessorsWithItsLength)
{
    const char* const classNames[] = {"Gen4_0", "Gen4_5", "Gen5_75"};
    std::vector<std::unique_ptr<CGen4CommandProcessor>> classes = FamilyClasses();
    for (size_t c = 0; c < classes.size(); ++c)
    {
        CGen4CommandProcessor& processor = *classes[c];
        for (const gfxtest::Gen4CommandRow& row : gfxtest::Gen4CommandRows())
        {
            SCOPED_TRACE(std::string(row.command) + ", " + classNames[c]);
            unsigned char buffer[64] = {};
            unsigned char* position = buffer;
            row.send(processor, position);
            if (row.listingName == nullptr)
            {
                EXPECT_EQ(position, buffer);
                continue;
            }
            ASSERT_EQ(static_cast<unsigned int>(position - buffer), row.bytes);
            const uint32_t header = DwordAt(buffer, row.headerOffset);
            const gfxlisting::CommandName* named =
                gfxlisting::FindCommand(header, gfxlisting::CommandNames());
            ASSERT_NE(named, nullptr) << std::hex << header;
            EXPECT_EQ(std::string(named->name), row.listingName);
            EXPECT_EQ(ListedDwords(*named, header) * 4, row.bytes - row.headerOffset);
        }
    }
}

TEST(CommandNames, APipeControlIsNamedWhateverItsFlushFlagsAndOperation)
{
    std::vector<std::unique_ptr<CGen4CommandProcessor>> classes = FamilyClasses();
    const void* address = reinterpret_cast<const void*>(uintptr_t(0x1000));
    for (const std::unique_ptr<CGen4CommandProcessor>& processor : classes)
    {
        for (uint64_t flags = 0; flags < 16; ++flags)
        {
            for (unsigned int operation = 0; operation < 6; ++operation)
            {
                SCOPED_TRACE("flags " + std::to_string(flags) + ", operation " +
                             std::to_string(operation));
                unsigned char buffer[16] = {};
                unsigned char* position = buffer;
                processor->SendPipelineControl(position, FLUSH_TYPE{flags},
                                               static_cast<PIPELINE_OPERATION>(operation), address,
                                               0);
                const gfxlisting::CommandName* named =
                    gfxlisting::FindCommand(DwordAt(buffer, 0), gfxlisting::CommandNames());
                ASSERT_NE(named, nullptr);
                EXPECT_EQ(std::string(named->name), "pipe control");
                EXPECT_EQ(named->dwords, 4u);
            }
        }
    }
}

TEST(CommandNames, AFlushIsNamedWhateverItsFlags)
{
    CGen4_0CommandProcessor processor(nullptr);
    for (uint64_t flags = 0; flags < 8; ++flags)
    {
        SCOPED_TRACE(flags);
        unsigned char buffer[4] = {};
        unsigned char* position = buffer;
        processor.SendFlush(position, FLUSH_TYPE{flags});
        const gfxlisting::CommandName* named =
            gfxlisting::FindCommand(DwordAt(buffer, 0), gfxlisting::CommandNames());
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(std::string(named->name), "flush");
        // A flush is one word whatever its flags, so the command after it keeps its name.
        EXPECT_EQ(named->dwords, 1u);
    }
}

// The depth-buffer and binding-table-pointers images of every family's software state (what
// the state processors send) are named with the length of their command.
TEST(CommandNames, TheDepthBufferAndBindingTablePointersImagesAreNamed)
{
    for (unsigned int family : {3u, 4u, 6u, 7u})
    {
        SCOPED_TRACE(family);
        std::unique_ptr<G4HDL::S3DStateContext> images(new G4HDL::S3DStateContext());
        G4HDL::InitializeContext(nullptr, PLATFORM{10, 7, family},
                                 static_cast<GHAL3D::GHAL3D_DRIVER_MODEL_TYPE>(1), images.get());
        const gfxlisting::CommandName* depth =
            gfxlisting::FindCommand(images->DepthBuffer.DW[0], gfxlisting::CommandNames());
        ASSERT_NE(depth, nullptr) << std::hex << images->DepthBuffer.DW[0];
        EXPECT_EQ(std::string(depth->name), "depth buffer");
        EXPECT_EQ(ListedDwords(*depth, images->DepthBuffer.DW[0]), family == 3 ? 5u : 6u);
        const gfxlisting::CommandName* pointers =
            gfxlisting::FindCommand(images->BindingTablePointers.DW[0], gfxlisting::CommandNames());
        ASSERT_NE(pointers, nullptr);
        EXPECT_EQ(std::string(pointers->name), "binding-table pointers");
        EXPECT_EQ(ListedDwords(*pointers, images->BindingTablePointers.DW[0]) * 4,
                  sizeof(images->BindingTablePointers));
    }
}
