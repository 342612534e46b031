// KernelControl.h: the control surface of the stand-in kernel graphics driver.
//
// Tests and the host program use it to describe the machine (accelerator services and their
// device-configuration words), to make a chosen operation fail, to read the log of every
// operation with its inputs and results, to count open connections and to move the GPU's
// completed timestamp. The driver never includes this header; it sees only
// KernelConnection.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Kernel/KernelConnection.h"

namespace PlatformKernel
{
// One accelerator service.
struct ServiceConfig
{
    uint32_t handle = 0;            // the service handle the host hands the driver; non-zero
    uint64_t configuration[5] = {}; // results of share-group method 1, in order
};

// The operations of the connection service, as logged and as failure targets.
enum class Operation : uint8_t
{
    Open,
    Close,
    Call,
    Map,
    Unmap,
    Link,
};

const char* OperationName(Operation operation);
// "share group", "context", "display surface"; "?" for any other kind.
const char* KindName(uint32_t kind);
// The method's name in the kernel's method table; null when the kind has no such method.
const char* MethodName(uint32_t kind, uint32_t method);

// A kind value for operations on an unknown connection.
constexpr uint32_t kUnknownKind = 0xFFFFFFFFu;

// One logged operation. `number` is the method number (Call), the memory type (Map, Unmap),
// the linked share-group connection (Link), 0 otherwise. Inputs are copied as given; the
// outputs are what the kernel wrote (empty when it refused).
struct CallRecord
{
    Operation operation = Operation::Call;
    GfxKernelConnection connection = 0; // the new connection for a successful Open
    uint32_t kind = kUnknownKind;
    uint32_t service = 0;
    uint32_t number = 0;
    std::vector<uint64_t> inScalars;
    std::vector<uint8_t> inStruct;
    std::vector<uint64_t> outScalars;
    std::vector<uint8_t> outStruct;
    int32_t result = 0;
    bool counted = false;  // passed the kernel's checks, so armed failures counted it
    bool injected = false; // the result came from a failure armed with FailAt
};

// Forgets everything: closes every connection (freeing its mappings), drops the services, the
// log and every armed failure. The next connection handle is not reset, so a handle from
// before a reset is never valid after it.
void Reset();

// Adds an accelerator service. Returns false (and adds nothing) for handle 0 or a handle that
// is already configured. The service's device status page starts zeroed.
bool AddService(const ServiceConfig& service);
void ConfigureServices(const ServiceConfig* services, size_t count);

// Makes the k-th operation from now (k >= 1) of `operation` on a connection of `kind` with
// `number` (method or memory type; ignored for Open and Link) return `code` without doing
// anything. Only operations that pass the kernel's own checks are counted. Each armed failure
// fires once; several may be armed. Close cannot be failed: a valid close always succeeds.
void FailAt(Operation operation, uint32_t kind, uint32_t number, uint64_t k, int32_t code);
// Shorthand for a method call of a connection kind.
inline void FailMethod(uint32_t kind, uint32_t method, uint64_t k, int32_t code)
{
    FailAt(Operation::Call, kind, method, k, code);
}
// Disarms every failure; returns how many armed failures had fired since they were armed.
size_t ClearFailures();
// Armed failures that have not fired yet.
size_t PendingFailures();

// The log of every operation since the last Reset or ClearLog.
std::vector<CallRecord> Log();
size_t LogSize();
void ClearLog();

// Connections open now, of every kind or of one.
size_t OpenConnections();
size_t OpenConnections(uint32_t kind);
bool IsOpen(GfxKernelConnection connection);
// The share-group connection a context connection is linked to; 0 when none.
GfxKernelConnection LinkedShareGroup(GfxKernelConnection context);

// The device status page of a service (null for an unknown service), and its completed
// timestamp word.
void* StatusPage(uint32_t service);
bool SetCompletedTimestamp(uint32_t service, uint32_t timestamp);
} // namespace PlatformKernel
