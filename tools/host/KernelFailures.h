// KernelFailures.h: the host program's checks of the kernel failures armed with --fail.
//
// Header-only, so that the tests drive it directly.
//
// A failure names an operation of a connection kind (an open, a link or a numbered method);
// it fires at the K-th such operation the kernel counts. Before the run, each armed failure is
// held against what a run without failures does with the kernel (KernelUse): one whose kind,
// operation or method that run never makes can never fire, and is refused with the list of
// what the run makes. After the run, each armed failure is matched with the operation it
// failed, or reported as armed and never reached (its K was beyond the run's count).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Kernel/KernelControl.h"
#include "tools/host/HostOptions.h"

namespace gfxhost
{
// One operation a failure can name: an open or a link of a connection kind (number 0), or a
// call of a method of the kind.
struct KernelUseEntry
{
    PlatformKernel::Operation operation = PlatformKernel::Operation::Call;
    uint32_t kind = 0;
    uint32_t number = 0;
};

// What a run did with the kernel, per connection kind: whether it opened and linked such
// connections and which methods it called. Only operations the kernel counted (those that
// passed its checks) are kept: an armed failure counts nothing else.
class KernelUse
{
public:
    void Add(const KernelUseEntry& entry);
    // Every counted open, link and call of the log.
    void AddLog(const std::vector<PlatformKernel::CallRecord>& log);
    bool Uses(const KernelUseEntry& entry) const;
    // The entries in order of kind, then opens, links and methods.
    std::vector<KernelUseEntry> Entries() const;
    // "share group: open, methods 0 (start), 1 (device configuration); context: open, link,
    // methods 0 (set drawable), ..."; "nothing" for a run that made no such operation.
    std::string Text() const;

private:
    struct Kind
    {
        bool open = false;
        bool link = false;
        std::set<uint32_t> methods;
    };
    std::map<uint32_t, Kind> m_kinds;
};

// Whether the run `use` describes makes the operation the failure names; when it does not,
// `why` says so and lists what the run makes.
bool FailureCanFire(const KernelFailure& failure, const KernelUse& use, std::string& why);

// One line per armed failure, in the order given: "--fail TEXT: fired: <the operation it
// failed> = <code> (<name>)", or "--fail TEXT: armed, never reached" with the count of such
// operations the run made. `neverReached` counts the second kind.
std::vector<std::string> FailureReport(const std::vector<KernelFailure>& failures,
                                       const std::vector<PlatformKernel::CallRecord>& log,
                                       size_t& neverReached);

// "open share group", "link context", "call context method 16 (next command buffer)".
std::string OperationText(const KernelUseEntry& entry);

// ----- implementation -----
namespace failuredetail
{
using PlatformKernel::CallRecord;
using PlatformKernel::Operation;

// Opens and links carry no number the failure compares.
inline bool Numbered(Operation operation)
{
    return operation != Operation::Open && operation != Operation::Link;
}

inline bool Targets(const KernelFailure& failure, const CallRecord& record)
{
    return record.operation == failure.operation && record.kind == failure.kind &&
           (!Numbered(failure.operation) || record.number == failure.number);
}

inline std::string Hex(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", static_cast<uint32_t>(value));
    return text;
}

inline std::string ResultText(int32_t result)
{
    const char* name = GfxKernelResultName(result);
    return Hex(result) + (name != nullptr ? std::string(" (") + name + ")" : std::string());
}
} // namespace failuredetail

inline void KernelUse::Add(const KernelUseEntry& entry)
{
    switch (entry.operation)
    {
    case PlatformKernel::Operation::Open:
        m_kinds[entry.kind].open = true;
        break;
    case PlatformKernel::Operation::Link:
        m_kinds[entry.kind].link = true;
        break;
    case PlatformKernel::Operation::Call:
        m_kinds[entry.kind].methods.insert(entry.number);
        break;
    default:
        break; // closes, maps and unmaps cannot be failed from the command line
    }
}

inline void KernelUse::AddLog(const std::vector<PlatformKernel::CallRecord>& log)
{
    for (const PlatformKernel::CallRecord& record : log)
    {
        if (record.counted && (record.operation == PlatformKernel::Operation::Open ||
                               record.operation == PlatformKernel::Operation::Link ||
                               record.operation == PlatformKernel::Operation::Call))
        {
            Add(KernelUseEntry{record.operation, record.kind,
                               failuredetail::Numbered(record.operation) ? record.number : 0});
        }
    }
}

inline bool KernelUse::Uses(const KernelUseEntry& entry) const
{
    const auto found = m_kinds.find(entry.kind);
    if (found == m_kinds.end())
    {
        return false;
    }
    switch (entry.operation)
    {
    case PlatformKernel::Operation::Open:
        return found->second.open;
    case PlatformKernel::Operation::Link:
        return found->second.link;
    case PlatformKernel::Operation::Call:
        return found->second.methods.count(entry.number) != 0;
    default:
        return false;
    }
}

inline std::vector<KernelUseEntry> KernelUse::Entries() const
{
    std::vector<KernelUseEntry> entries;
    for (const auto& kind : m_kinds)
    {
        if (kind.second.open)
        {
            entries.push_back(KernelUseEntry{PlatformKernel::Operation::Open, kind.first, 0});
        }
        if (kind.second.link)
        {
            entries.push_back(KernelUseEntry{PlatformKernel::Operation::Link, kind.first, 0});
        }
        for (uint32_t method : kind.second.methods)
        {
            entries.push_back(KernelUseEntry{PlatformKernel::Operation::Call, kind.first, method});
        }
    }
    return entries;
}

inline std::string KernelUse::Text() const
{
    std::string text;
    for (const auto& kind : m_kinds)
    {
        std::vector<std::string> parts;
        if (kind.second.open)
        {
            parts.push_back("open");
        }
        if (kind.second.link)
        {
            parts.push_back("link");
        }
        std::string methods;
        for (uint32_t method : kind.second.methods)
        {
            const char* name = PlatformKernel::MethodName(kind.first, method);
            methods += (methods.empty() ? "" : ", ") + std::to_string(method) +
                       (name != nullptr ? std::string(" (") + name + ")" : std::string());
        }
        if (!methods.empty())
        {
            parts.push_back((kind.second.methods.size() == 1 ? "method " : "methods ") + methods);
        }
        std::string joined;
        for (const std::string& part : parts)
        {
            joined += (joined.empty() ? "" : ", ") + part;
        }
        text += std::string(text.empty() ? "" : "; ") + PlatformKernel::KindName(kind.first) +
                ": " + joined;
    }
    return text.empty() ? "nothing" : text;
}

inline std::string OperationText(const KernelUseEntry& entry)
{
    const std::string kind = PlatformKernel::KindName(entry.kind);
    switch (entry.operation)
    {
    case PlatformKernel::Operation::Open:
        return "open " + kind;
    case PlatformKernel::Operation::Link:
        return "link " + kind;
    default:
    {
        const char* name = PlatformKernel::MethodName(entry.kind, entry.number);
        return "call " + kind + " method " + std::to_string(entry.number) +
               (name != nullptr ? std::string(" (") + name + ")" : std::string());
    }
    }
}

inline bool FailureCanFire(const KernelFailure& failure, const KernelUse& use, std::string& why)
{
    const KernelUseEntry wanted{failure.operation, failure.kind,
                                failuredetail::Numbered(failure.operation) ? failure.number : 0};
    if (use.Uses(wanted))
    {
        return true;
    }
    const std::string kind = PlatformKernel::KindName(failure.kind);
    switch (failure.operation)
    {
    case PlatformKernel::Operation::Open:
        why = "the run opens no " + kind + " connection";
        break;
    case PlatformKernel::Operation::Link:
        why = "the run links no " + kind + " connection";
        break;
    default:
        why = "the run never calls " + kind + " method " + std::to_string(failure.number);
        break;
    }
    why += "; it makes " + use.Text();
    return false;
}

inline std::vector<std::string> FailureReport(const std::vector<KernelFailure>& failures,
                                              const std::vector<PlatformKernel::CallRecord>& log,
                                              size_t& neverReached)
{
    // Each injected operation belongs to the first failure of its target and code that has
    // none yet: two failures of one target fire in the order of their counts.
    std::vector<const PlatformKernel::CallRecord*> fired(failures.size(), nullptr);
    for (const PlatformKernel::CallRecord& record : log)
    {
        if (!record.injected)
        {
            continue;
        }
        for (size_t i = 0; i < failures.size(); ++i)
        {
            if (fired[i] == nullptr && failuredetail::Targets(failures[i], record) &&
                record.result == failures[i].code)
            {
                fired[i] = &record;
                break;
            }
        }
    }
    std::vector<std::string> lines;
    neverReached = 0;
    for (size_t i = 0; i < failures.size(); ++i)
    {
        const KernelFailure& failure = failures[i];
        const KernelUseEntry target{failure.operation, failure.kind,
                                    failuredetail::Numbered(failure.operation) ? failure.number
                                                                               : 0};
        std::string line = "--fail " + failure.text + ": ";
        if (fired[i] != nullptr)
        {
            char where[48];
            if (failure.operation == PlatformKernel::Operation::Open)
            {
                std::snprintf(where, sizeof(where), " of service 0x%x", fired[i]->service);
            }
            else
            {
                std::snprintf(where, sizeof(where), " on connection %u", fired[i]->connection);
            }
            line += "fired: " + OperationText(target) + where + " = " +
                    failuredetail::ResultText(fired[i]->result);
        }
        else
        {
            ++neverReached;
            uint64_t made = 0;
            for (const PlatformKernel::CallRecord& record : log)
            {
                made += record.counted && failuredetail::Targets(failure, record) ? 1 : 0;
            }
            line += "armed, never reached: K is " + std::to_string(failure.k) +
                    ", and the run made " + std::to_string(made) + " (" + OperationText(target) +
                    ")";
        }
        lines.push_back(line);
    }
    return lines;
}
} // namespace gfxhost
