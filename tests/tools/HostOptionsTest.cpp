// HostOptionsTest.cpp: the host program's command line and the machine it describes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/host/HostOptions.h"

namespace
{
using gfxhost::HostOptions;
using gfxhost::ParseResult;

// Puts the program name in front so that the caller's list starts at argv[1], as it would on a
// real command line. The list is taken by value because it is modified, and the count is read
// after the insertion, so it includes the name. The array has no null pointer after its last
// entry: the count alone marks its end.
ParseResult Parse(std::vector<const char*> args, HostOptions& options, std::string& error)
{
    args.insert(args.begin(), "gfxhost");
    return gfxhost::ParseHostOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(HostOptions, DefaultsAreOneAcceleratorAndOneDisplay)
{
    HostOptions options;
    std::string error;
    ASSERT_EQ(Parse({}, options, error), ParseResult::Run);
    EXPECT_EQ(options.accelerators, 1u);
    EXPECT_EQ(options.displays, 1u);
    EXPECT_TRUE(options.pluginPath.empty());
    const gfxhost::Machine machine = gfxhost::DescribeMachine(options);
    // An ASSERT, since the lines below index the first service and would read past an empty vector
    // if the test went on.
    ASSERT_EQ(machine.services.size(), 1u);
    EXPECT_EQ(machine.services[0].configuration[0], 0x100000u);
    // 256 << 20 is 0x10000000 and the next word, 512 << 20, is 0x20000000; both are unsigned so
    // that they compare with the configuration words without a sign mismatch.
    EXPECT_EQ(machine.services[0].configuration[2], 256u << 20);
    EXPECT_EQ(machine.services[0].configuration[3], 512u << 20);
    EXPECT_EQ(machine.displays.mask, 1u);
    // A display refers to its accelerator by the service's handle, not by its index in the
    // services list.
    EXPECT_EQ(machine.displays.services[0], machine.services[0].handle);
    EXPECT_EQ(machine.displays.flags[0], 0u);
}

TEST(HostOptions, AcceptsEveryOptionInBothForms)
{
    HostOptions options;
    std::string error;
    // Values are given both as "--name=value" and as "--name value" in one command line, so a
    // parser that takes one argument too many or too few would misread what follows.
    ASSERT_EQ(Parse({"--accelerators=2", "--displays", "5", "--config", "0x80000,1,2,3,4",
                     "--plugin=/tmp/x.so", "--fail", "context:16:3:99", "--fail=share:open",
                     "--kernel-log", "--dump-commands", "--list-programs", "--render", "a.png",
                     "--kernels", "--buffer=3"},
                    options, error),
              ParseResult::Run)
        << error;
    EXPECT_EQ(options.accelerators, 2u);
    EXPECT_EQ(options.displays, 5u);
    ASSERT_EQ(options.configs.size(), 1u);
    EXPECT_EQ(options.configs[0].words[0], 0x80000u);
    EXPECT_EQ(options.configs[0].words[4], 4u);
    EXPECT_EQ(options.pluginPath, "/tmp/x.so");
    ASSERT_EQ(options.failures.size(), 2u);
    // "context:16:3:99" splits at the colons into KIND context, WHAT 16, K 3 and CODE 99. A number
    // as WHAT makes the operation a Call and is kept as the method number; the word "open" in the
    // second option selects Open instead.
    EXPECT_EQ(options.failures[0].operation, PlatformKernel::Operation::Call);
    EXPECT_EQ(options.failures[0].kind, kGfxConnectionContext);
    EXPECT_EQ(options.failures[0].number, 16u);
    EXPECT_EQ(options.failures[0].k, 3u);
    EXPECT_EQ(options.failures[0].code, 99);
    EXPECT_EQ(options.failures[1].operation, PlatformKernel::Operation::Open);
    EXPECT_EQ(options.failures[1].kind, kGfxConnectionShareGroup);
    // "share:open" leaves out K and CODE: K falls back to 1, and the code to some nonzero result,
    // whose exact value is left free here.
    EXPECT_EQ(options.failures[1].k, 1u);
    EXPECT_NE(options.failures[1].code, 0);
    EXPECT_TRUE(options.kernelLog);
    EXPECT_TRUE(options.dumpCommands);
    EXPECT_TRUE(options.listPrograms);
    EXPECT_EQ(options.renderPath, "a.png");
    EXPECT_TRUE(options.kernels);
    // Index 0 is a valid buffer, so a separate flag has to tell "--buffer 0" from no option at
    // all.
    EXPECT_TRUE(options.bufferGiven);
    EXPECT_EQ(options.buffer, 3u);
    EXPECT_EQ(options.failures[0].text, "context:16:3:99");
    // The same options object is parsed into again without arguments: whatever the first command
    // line set must be gone, so a parse starts from the defaults and does not add to what it
    // finds.
    ASSERT_EQ(Parse({}, options, error), ParseResult::Run);
    EXPECT_TRUE(options.renderPath.empty());
    EXPECT_FALSE(options.dumpCommands);
    EXPECT_FALSE(options.listPrograms);
    EXPECT_FALSE(options.kernels);
    EXPECT_FALSE(options.bufferGiven);

    EXPECT_EQ(Parse({"--accelerators", "1", "--help"}, options, error), ParseResult::Help);
}

TEST(HostOptions, RefusesUnknownOptionsAndBadValues)
{
    // Each row is one command line. The numeric rows sit at the edges: 0x100000000 is one above
    // the largest 32-bit word, -2147483649 is one below INT32_MIN, and "0x" and "-" have no
    // digits. --config takes exactly five words, so four, six and an empty one in the middle are
    // refused. Switches without a value refuse "=...".
    const std::vector<std::vector<const char*>> bad = {
        {"--frobnicate"},
        {"extra"},
        {"-x"},
        {"--accelerators"},
        {"--accelerators", "0"},
        {"--accelerators", "33"},
        {"--accelerators", "-1"},
        {"--accelerators", "2x"},
        {"--accelerators", ""},
        {"--displays", "0x"},
        {"--displays=99999999999999999999999"},
        {"--accelerators", "3", "--displays", "2"},
        {"--config", "1,2,3,4"},
        {"--config", "1,2,3,4,5,6"},
        {"--config", "1,2,,4,5"},
        {"--config", "1,2,3,4,0x100000000"},
        {"--config", "0,0,0,0,0", "--config", "0,0,0,0,0"},
        {"--plugin="},
        {"--fail", "share"},
        {"--fail", "gpu:1"},
        {"--fail", "share:close"},
        {"--fail", "share:1:0"},
        {"--fail", "share:1:1:0"},
        {"--fail", "share:1:1:1:1"},
        {"--buffer"},
        {"--buffer", "-1"},
        {"--buffer", "0x100000000"},
        {"--kernels=1"},
        {"--kernel-log=yes"},
        {"--dump-commands=1"},
        {"--list-programs=all"},
        {"--help=1"},
        {"--pixel-format"},
        {"--pixel-format", "1,x"},
        {"--pixel-format", "1,,2"},
        {"--pixel-format", "-"},
        {"--pixel-format", "0x100000000"},
        {"--pixel-format", "-2147483649"},
        {"--pixel-format", "1 2"},
    };
    for (const std::vector<const char*>& args : bad)
    {
        // Fresh for each row, so that a message left by an earlier row cannot satisfy the check
        // that the error is not empty.
        HostOptions options;
        std::string error;
        std::string line;
        for (const char* arg : args)
        {
            line += std::string(arg) + " ";
        }
        EXPECT_EQ(Parse(args, options, error), ParseResult::Error) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

// Every refusal names the part at fault and what it may be.
TEST(HostOptions, EachRefusalSaysWhy)
{
    const struct
    {
        std::vector<const char*> args;
        // Only a part of the expected message: it is searched for with find, so the wording around
        // it may change without breaking the test.
        const char* why;
    } cases[] = {
        {{"--fail", "share"}, "the form is KIND:WHAT[:K[:CODE]]"},
        {{"--fail", "share:1:1:1:1"}, "the form is KIND:WHAT[:K[:CODE]]"},
        {{"--fail", "gpu:1"}, "KIND 'gpu' is none of share, context and display"},
        {{"--fail", "share:close"}, "WHAT 'close' is neither open, link nor a method number"},
        {{"--fail", "share:1:0"}, "K '0' is not a count from 1"},
        {{"--fail", "share:open:1:0"}, "CODE '0' is not a kernel result from 1 to 0x7fffffff"},
        {{"--fail", "context:16:1:0x80000000"}, "CODE '0x80000000' is not a kernel result"},
        {{"--accelerators", "3", "--displays", "2"}, "--displays 2 is fewer than --accelerators 3"},
        {{"--config", "0,0,0,0,0", "--config", "0,0,0,0,0"},
         "2 --config options for 1 accelerators"},
        {{"--buffer", "x"}, "bad value for --buffer: x (a buffer's index from 0)"},
    };
    for (const auto& c : cases)
    {
        HostOptions options;
        std::string error;
        EXPECT_EQ(Parse(c.args, options, error), ParseResult::Error) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// Without --displays each accelerator drives one display; given, it is kept.
TEST(HostOptions, DisplaysFollowTheAcceleratorsUnlessGiven)
{
    HostOptions options;
    std::string error;
    ASSERT_EQ(Parse({"--accelerators", "3"}, options, error), ParseResult::Run) << error;
    EXPECT_EQ(options.displays, 3u);
    const gfxhost::Machine machine = gfxhost::DescribeMachine(options);
    // Three displays set bits 0 to 2, one bit per display.
    EXPECT_EQ(machine.displays.mask, 0b111u);
    for (uint32_t d = 0; d < 3; ++d)
    {
        EXPECT_EQ(machine.displays.services[d], machine.services[d].handle) << d;
        EXPECT_EQ(machine.displays.flags[d], 0u) << d;
    }
    // The order of the options does not matter.
    ASSERT_EQ(Parse({"--displays", "4", "--accelerators", "2"}, options, error), ParseResult::Run);
    EXPECT_EQ(options.displays, 4u);
    // Equal counts are the lowest accepted: fewer displays than accelerators is an error.
    ASSERT_EQ(Parse({"--accelerators", "2", "--displays", "2"}, options, error), ParseResult::Run);
    EXPECT_EQ(options.displays, 2u);
}

TEST(HostOptions, PixelFormatAttributesAreWordsOfEitherSign)
{
    HostOptions options;
    std::string error;
    ASSERT_EQ(Parse({}, options, error), ParseResult::Run);
    EXPECT_FALSE(options.pixelFormatGiven);
    EXPECT_EQ(gfxhost::DefaultPixelFormat(),
              (std::vector<int32_t>{5, 8, 24, 11, 8, 12, 24, 13, 8}));

    ASSERT_EQ(Parse({"--pixel-format", "5,0x54,-1,0xFFFFFFFF,-2147483648,0"}, options, error),
              ParseResult::Run)
        << error;
    EXPECT_TRUE(options.pixelFormatGiven);
    // Words are kept as 32-bit patterns read as signed: 0xFFFFFFFF and -1 both give -1. The final
    // 0 is kept as an ordinary entry and not dropped as an end mark.
    EXPECT_EQ(options.pixelFormat, (std::vector<int32_t>{5, 0x54, -1, -1, INT32_MIN, 0}));

    // Empty: a request with no attributes; the last option given counts.
    ASSERT_EQ(Parse({"--pixel-format=12,24", "--pixel-format="}, options, error), ParseResult::Run);
    // The flag separates an empty request from none, as the list is empty in the first case too.
    // The second option replaces 12,24 and does not append to it.
    EXPECT_TRUE(options.pixelFormatGiven);
    EXPECT_TRUE(options.pixelFormat.empty());
}

TEST(HostOptions, DisplaysAreSharedOutInRunsOverTheAccelerators)
{
    HostOptions options;
    std::string error;
    ASSERT_EQ(Parse({"--accelerators", "3", "--displays", "5", "--config", "0x100000,0,0,0,0",
                     "--config", "0x80000,0,0,0,0"},
                    options, error),
              ParseResult::Run);
    const gfxhost::Machine machine = gfxhost::DescribeMachine(options);
    ASSERT_EQ(machine.services.size(), 3u);
    EXPECT_EQ(machine.services[0].configuration[0], 0x100000u);
    EXPECT_EQ(machine.services[1].configuration[0], 0x80000u);
    EXPECT_EQ(machine.services[2].configuration[0], 0x80000u); // the last one given serves on
    EXPECT_EQ(machine.displays.mask, 0b11111u);
    // Five displays over three accelerators is one each with two left over, and the first
    // accelerators take the extra ones: runs of 2, 2 and 1. The flag is 0 for the first display of
    // a run and 1 for the one after it, hence 0, 1, 0, 1, 0.
    const uint32_t accelerator[5] = {0, 0, 1, 1, 2};
    const uint8_t flags[5] = {0, 1, 0, 1, 0};
    for (uint32_t d = 0; d < 5; ++d)
    {
        EXPECT_EQ(machine.displays.services[d], machine.services[accelerator[d]].handle) << d;
        EXPECT_EQ(machine.displays.flags[d], flags[d]) << d;
    }
}
} // namespace
