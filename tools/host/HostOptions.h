// HostOptions.h: the host program's command line and the machine it describes.
//
// Parsing has no side effects, so tests drive it directly: ParseHostOptions turns argv into
// HostOptions, and DescribeMachine turns those into the stand-in kernel's services and the
// host's display arrays.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Host/HostFramework.h"
#include "Platform/Kernel/KernelControl.h"

namespace gfxhost
{
// A failure to arm in the stand-in kernel before the driver runs.
struct KernelFailure
{
    PlatformKernel::Operation operation = PlatformKernel::Operation::Call;
    // The connection type as ParseKind translates it, not the word the user typed.
    uint32_t kind = 0;
    // Set for Operation::Call only; for open and link it stays 0 and carries no meaning.
    uint32_t number = 0;
    // Counts from 1: k = 1 refuses the first matching operation. ParseFailure rejects 0.
    uint64_t k = 1;
    // Stays at this default when the option has no CODE part.
    int32_t code = kGfxKernelErrorNoMemory;
    // Filled in last by ParseFailure, so it is set only on a failure that parsed completely.
    std::string text; // as given on the command line
};

// The words keep the order of the --config option, and DescribeMachine copies them one for one
// into a service's configuration.
struct ConfigWords
{
    uint64_t words[5];
};

// Default configuration: an Orvan XG (chip bit 20) with 256 MiB and 512 MiB of memory.
constexpr ConfigWords kDefaultConfig = {{0x00100000u, 0, 256u << 20, 512u << 20, 0}};
// Accelerator a gets the handle 0x1000 + a. DescribeMachine uses the same sum for the services and
// for the displays, and that is what ties a display to its accelerator.
constexpr uint32_t kFirstServiceHandle = 0x1000;

struct HostOptions
{
    std::string pluginPath; // empty: the built plug-in
    uint32_t accelerators = 1;
    // One display per accelerator unless --displays was given.
    uint32_t displays = 1;
    // Needed beside the count because 1 is both the default and a value a user may give:
    // --accelerators 2 alone gets two displays, while --accelerators 2 --displays 1 is refused.
    bool displaysGiven = false;
    // When empty, every accelerator gets kDefaultConfig. ParseHostOptions refuses more entries
    // than there are accelerators.
    std::vector<ConfigWords> configs; // per accelerator in order; the last also serves the rest
    // One entry per --fail, in command-line order; the option may be repeated.
    std::vector<KernelFailure> failures;
    bool kernelLog = false;
    // Print the listing of every command buffer the kernel received, not only its summary.
    bool dumpCommands = false;
    // Print the listings the driver makes of a few sample host programs.
    bool listPrograms = false;
    // Disassemble every kernel the frame's state cache placed.
    bool kernels = false;
    // List only the command buffer of this index (the short and the full listing alike).
    bool bufferGiven = false;
    // Meaningful only with bufferGiven, since 0 is itself a valid index.
    uint32_t buffer = 0;
    // Run the stand-in GPU on the buffers and write the window's back buffer here as a PNG.
    std::string renderPath;
    // The pixel-format attributes to ask for, without their 0 terminator; the default request
    // when none were given.
    bool pixelFormatGiven = false;
    // Empty together with pixelFormatGiven means a request with no attributes, which differs from
    // not giving the option at all.
    std::vector<int32_t> pixelFormat;
};

// The request the host program makes without --pixel-format: double-buffered, 24 colour bits
// with 8 of alpha, 24 depth bits and 8 stencil bits.
inline std::vector<int32_t> DefaultPixelFormat()
{
    // The 5 stands alone as a switch, while 8, 11, 12 and 13 are each followed by their size in
    // bits. The usage text repeats this list.
    return {5, 8, 24, 11, 8, 12, 24, 13, 8};
}

// Help is returned as soon as --help or -h is reached, so arguments after it are not checked. On
// Error the options may be partly filled and are not meant to be used.
enum class ParseResult
{
    Run,
    Help,
    Error,
};

// The defaults are spelled out by hand in this text, so a change to kDefaultConfig,
// DefaultPixelFormat or the defaults of KernelFailure has to be repeated here.
inline std::string HostUsage(const char* program)
{
    return std::string("usage: ") + program +
           " [options]\n"
           "Loads the driver plug-in against the stand-in kernel, draws one frame and prints what\n"
           "the driver reported and sent to the GPU.\n"
           "  --plugin PATH            plug-in to load (default: the one built with this program)\n"
           "  --accelerators N         accelerators of the machine, 1 to 32 (default 1)\n"
           "  --displays N             displays, 1 to 32 and at least one per accelerator,\n"
           "                           shared out in order over the accelerators (default: one\n"
           "                           per accelerator)\n"
           "  --config W0,W1,W2,W3,W4  the five device-configuration words of the next\n"
           "                           accelerator (decimal or 0x hex, 32 bits each); the last\n"
           "                           one given also serves the accelerators after it\n"
           "                           (default 0x100000,0,0x10000000,0x20000000,0)\n"
           "  --fail KIND:WHAT[:K[:CODE]]\n"
           "                           make the kernel refuse the K-th (default 1) operation\n"
           "                           with CODE (default 711, out of memory): KIND is share,\n"
           "                           context or display; WHAT is open, link or a method\n"
           "                           number. One the run never makes is refused with the list\n"
           "                           of those it makes; one that never fired is reported\n"
           "  --pixel-format A,B,...   pixel-format attribute words to ask for (decimal, 0x hex\n"
           "                           or negative; the 0 terminator is added; empty for none)\n"
           "                           instead of the default request 5,8,24,11,8,12,24,13,8\n"
           "  --dump-commands          list every command buffer the kernel received: header,\n"
           "                           patch tokens and headers, end token, commands with their\n"
           "                           fields and dwords, runs of no-ops on one line\n"
           "  --buffer N               list only command buffer N (with or without\n"
           "                           --dump-commands)\n"
           "  --kernels                disassemble every kernel the frame's state cache placed\n"
           "  --kernel-log             print every kernel operation the driver made\n"
           "  --render FILE.png        run the stand-in GPU on every buffer, print what it\n"
           "                           could not execute, and write the window's back buffer\n"
           "                           as the GPU left it to FILE.png (checked before the run)\n"
           "  --list-programs          print the driver's listings of a few sample host\n"
           "                           programs (the ten-line vertex program among them)\n"
           "  --help                   print this and exit\n"
           "Exit status: 0 every entry succeeded; 1 the plug-in could not be loaded, an entry\n"
           "failed, the driver left kernel resources behind, the picture could not be written,\n"
           "or an armed failure was never reached; 2 a bad command line (the message says why);\n"
           "3 the run ended by a signal: the driver ended the client, or it crashed (the\n"
           "message says which step).\n";
}

// Parses an unsigned number (decimal or 0x hex) no greater than `max`.
inline bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value)
{
    // strtoull would accept a sign and turn "-1" into the largest 64-bit number, so signs are
    // refused up front. ParseAttributeWords strips the minus itself before it calls here.
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ')
    {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: "32" and "0x20" both give 32.
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // The whole text has to be consumed: "12x" stops at the x and is refused. On failure the
    // caller's value is left untouched.
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed > max)
    {
        return false;
    }
    value = parsed;
    return true;
}

// Empty parts are kept, so n separators always give n + 1 parts: "a::b" gives "a", "" and "b", and
// an empty text gives one empty part. The callers rely on this to notice missing fields, as
// ParseNumber refuses an empty part.
inline std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        const size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
        {
            return parts;
        }
        start = at + 1;
    }
}

// Takes the name or its digit, and writes kind only when the text matches.
inline bool ParseKind(const std::string& text, uint32_t& kind)
{
    if (text == "share" || text == "4")
    {
        kind = kGfxConnectionShareGroup;
    }
    else if (text == "context" || text == "1")
    {
        kind = kGfxConnectionContext;
    }
    else if (text == "display" || text == "0")
    {
        kind = kGfxConnectionDisplaySurface;
    }
    else
    {
        return false;
    }
    return true;
}

// KIND:WHAT[:K[:CODE]]; on failure `why` says which part is wrong and what it may be.
inline bool ParseFailure(const std::string& text, KernelFailure& failure, std::string& why)
{
    // "context:open:2:5" refuses the second open of a context connection with code 5. "share:0x10"
    // refuses the first call of method 16 on a share connection with the default code.
    const std::vector<std::string> parts = Split(text, ':');
    if (parts.size() < 2 || parts.size() > 4)
    {
        why = "the form is KIND:WHAT[:K[:CODE]]";
        return false;
    }
    if (!ParseKind(parts[0], failure.kind))
    {
        why = "KIND '" + parts[0] + "' is none of share, context and display";
        return false;
    }
    // Shared scratch for the method number and the code; K is parsed straight into the 64-bit
    // field of the failure.
    uint64_t value = 0;
    if (parts[1] == "open")
    {
        failure.operation = PlatformKernel::Operation::Open;
    }
    else if (parts[1] == "link")
    {
        failure.operation = PlatformKernel::Operation::Link;
    }
    else if (ParseNumber(parts[1], 0xFFFFFFFFu, value))
    {
        failure.operation = PlatformKernel::Operation::Call;
        failure.number = static_cast<uint32_t>(value);
    }
    else
    {
        why = "WHAT '" + parts[1] + "' is neither open, link nor a method number";
        return false;
    }
    // The size test comes first, so parts[2] is read only when it exists; without it k keeps its
    // default of 1.
    if (parts.size() >= 3 && (!ParseNumber(parts[2], UINT64_MAX, failure.k) || failure.k == 0))
    {
        why = "K '" + parts[2] + "' is not a count from 1";
        return false;
    }
    if (parts.size() == 4)
    {
        // The upper bound is the largest int32_t, so the cast below cannot turn the code negative.
        if (!ParseNumber(parts[3], 0x7FFFFFFF, value) || value == 0)
        {
            why = "CODE '" + parts[3] +
                  "' is not a kernel result from 1 to 0x7fffffff (0 is success)";
            return false;
        }
        failure.code = static_cast<int32_t>(value);
    }
    failure.text = text;
    return true;
}

// A list of 32-bit words, each unsigned (up to 0xFFFFFFFF) or negative (down to -2^31);
// an empty text is an empty list.
inline bool ParseAttributeWords(const std::string& text, std::vector<int32_t>& words)
{
    // The list starts afresh, so a repeated --pixel-format replaces the earlier one instead of
    // adding to it.
    words.clear();
    // Split would return one empty part here, which ParseNumber refuses, so the empty list needs
    // its own exit. An empty part within a longer text, as in "5,,8", is still an error.
    if (text.empty())
    {
        return true;
    }
    for (const std::string& part : Split(text, ','))
    {
        // Only one minus is taken off, so "--5" leaves "-5" for ParseNumber, which refuses it.
        const bool negative = !part.empty() && part[0] == '-';
        uint64_t value = 0;
        if (!ParseNumber(negative ? part.substr(1) : part, negative ? 0x80000000u : 0xFFFFFFFFu,
                         value))
        {
            return false;
        }
        // The negation is done in unsigned 64-bit arithmetic and then cut to 32 bits, which also
        // covers -2^31, whose magnitude does not fit an int32_t. "-1" gives 0xFFFFFFFF, the same
        // word as "4294967295".
        const uint32_t bits = static_cast<uint32_t>(negative ? 0u - value : value);
        words.push_back(static_cast<int32_t>(bits));
    }
    return true;
}

// Requires exactly five words. They are stored as they are parsed, so after a failure config may
// hold some of them; ParseHostOptions then drops it.
inline bool ParseConfig(const std::string& text, ConfigWords& config)
{
    const std::vector<std::string> parts = Split(text, ',');
    if (parts.size() != 5)
    {
        return false;
    }
    for (size_t i = 0; i < 5; ++i)
    {
        if (!ParseNumber(parts[i], 0xFFFFFFFFu, config.words[i]))
        {
            return false;
        }
    }
    return true;
}

// Options take their value as the next argument or after '='. On Error, `error` says why.
inline ParseResult ParseHostOptions(int argc, const char* const* argv, HostOptions& options,
                                    std::string& error)
{
    // Everything goes back to its default first, so nothing from an earlier parse into the same
    // object survives.
    options = HostOptions();
    for (int i = 1; i < argc; ++i)
    {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        // Only the first '=' splits, and only in arguments that start with two dashes:
        // "--plugin=/a=b" yields the path "/a=b". An empty value after '=' still counts as given.
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos)
        {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        if (name == "--help" || name == "-h")
        {
            if (hasValue)
            {
                error = "option " + name + " takes no value";
                return ParseResult::Error;
            }
            return ParseResult::Help;
        }
        // The conditional below yields the chosen bool itself, so one assignment sets it. Its last
        // branch stands for --list-programs, which means a flag added to this test needs a branch
        // of its own there.
        if (name == "--kernel-log" || name == "--dump-commands" || name == "--list-programs" ||
            name == "--kernels")
        {
            if (hasValue)
            {
                error = "option " + name + " takes no value";
                return ParseResult::Error;
            }
            (name == "--kernel-log"      ? options.kernelLog
             : name == "--dump-commands" ? options.dumpCommands
             : name == "--kernels"       ? options.kernels
                                         : options.listPrograms) = true;
            continue;
        }
        // Unknown names are turned away before a value is taken, so the message names the option
        // rather than a missing value. The final else further down relies on this list: whatever
        // reaches it is --fail.
        if (name != "--plugin" && name != "--accelerators" && name != "--displays" &&
            name != "--config" && name != "--fail" && name != "--pixel-format" &&
            name != "--render" && name != "--buffer")
        {
            error = "unknown option " + std::string(argv[i]);
            return ParseResult::Error;
        }
        if (!hasValue)
        {
            if (i + 1 >= argc)
            {
                error = "option " + name + " needs a value";
                return ParseResult::Error;
            }
            // The next argument is taken whatever it starts with, which lets a pixel format begin
            // with a negative word. The increment keeps the loop from reading it again as an
            // option.
            value = argv[++i];
        }
        uint64_t number = 0;
        if (name == "--plugin")
        {
            if (value.empty())
            {
                error = "option --plugin needs a path";
                return ParseResult::Error;
            }
            options.pluginPath = value;
        }
        else if (name == "--render")
        {
            if (value.empty())
            {
                error = "option --render needs a file name";
                return ParseResult::Error;
            }
            options.renderPath = value;
        }
        else if (name == "--accelerators" || name == "--displays")
        {
            // Zero is refused for both counts; DescribeMachine divides by the number of displays.
            if (!ParseNumber(value, kGLDMaxDisplays, number) || number == 0)
            {
                error = "bad value for " + name + ": " + value + " (1 to 32)";
                return ParseResult::Error;
            }
            (name == "--accelerators" ? options.accelerators : options.displays) =
                static_cast<uint32_t>(number);
            // The or keeps the flag set when --accelerators comes after --displays.
            options.displaysGiven = options.displaysGiven || name == "--displays";
        }
        else if (name == "--buffer")
        {
            if (!ParseNumber(value, 0xFFFFFFFFu, number))
            {
                error = "bad value for --buffer: " + value + " (a buffer's index from 0)";
                return ParseResult::Error;
            }
            options.bufferGiven = true;
            options.buffer = static_cast<uint32_t>(number);
        }
        else if (name == "--config")
        {
            ConfigWords config;
            if (!ParseConfig(value, config))
            {
                error = "bad value for --config: " + value + " (five 32-bit words)";
                return ParseResult::Error;
            }
            // The first --config belongs to accelerator 0, the second to accelerator 1, and so on,
            // wherever they stand among the other options.
            options.configs.push_back(config);
        }
        else if (name == "--pixel-format")
        {
            if (!ParseAttributeWords(value, options.pixelFormat))
            {
                error = "bad value for --pixel-format: " + value +
                        " (32-bit words separated by commas)";
                return ParseResult::Error;
            }
            options.pixelFormatGiven = true;
        }
        else
        {
            KernelFailure failure;
            std::string why;
            if (!ParseFailure(value, failure, why))
            {
                error = "bad value for --fail: " + value + ": " + why;
                return ParseResult::Error;
            }
            options.failures.push_back(failure);
        }
    }
    // These checks wait until all arguments are read, because --accelerators, --displays and
    // --config may come in any order.
    if (!options.displaysGiven)
    {
        options.displays = options.accelerators;
    }
    if (options.displays < options.accelerators)
    {
        error = "every accelerator needs a display: --displays " +
                std::to_string(options.displays) + " is fewer than --accelerators " +
                std::to_string(options.accelerators);
        return ParseResult::Error;
    }
    if (options.configs.size() > options.accelerators)
    {
        error = std::to_string(options.configs.size()) + " --config options for " +
                std::to_string(options.accelerators) +
                " accelerators: give at most one per accelerator";
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

// The machine the options describe: one kernel service per accelerator, and the displays in
// order, accelerator a driving a contiguous run of them (the first of each run has flag 0).
struct Machine
{
    // Indexed by accelerator, in the order of the handles.
    std::vector<PlatformKernel::ServiceConfig> services;
    PlatformHost::HostDisplays displays;
};

// Expects options that ParseHostOptions accepted: with at least as many displays as accelerators,
// the division below gives every accelerator one or more displays.
inline Machine DescribeMachine(const HostOptions& options)
{
    Machine machine;
    for (uint32_t a = 0; a < options.accelerators; ++a)
    {
        PlatformKernel::ServiceConfig service;
        service.handle = kFirstServiceHandle + a;
        // With two configurations and four accelerators, accelerator 0 gets the first and
        // accelerators 1, 2 and 3 the second. The empty case is tested first because back() needs
        // an element.
        const ConfigWords& config = options.configs.empty()      ? kDefaultConfig
                                    : a < options.configs.size() ? options.configs[a]
                                                                 : options.configs.back();
        for (int w = 0; w < 5; ++w)
        {
            service.configuration[w] = config.words[w];
        }
        machine.services.push_back(service);
    }
    // No accelerator has this index, so display 0 always starts a run and gets flag 0.
    uint32_t previous = UINT32_MAX;
    for (uint32_t d = 0; d < options.displays; ++d)
    {
        // Multiplying before dividing spreads the displays evenly. Five displays on two
        // accelerators give 0/5, 2/5, 4/5, 6/5 and 8/5, that is accelerators 0, 0, 0, 1, 1 with
        // flags 0, 1, 1, 0, 1. The result never decreases, so comparing with the previous
        // accelerator is enough to find where a run starts.
        const uint32_t accelerator = d * options.accelerators / options.displays;
        machine.displays.SetDisplay(d, kFirstServiceHandle + accelerator,
                                    accelerator == previous ? 1 : 0);
        previous = accelerator;
    }
    return machine;
}
} // namespace gfxhost
