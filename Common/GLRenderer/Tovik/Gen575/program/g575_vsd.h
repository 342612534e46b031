// g575_vsd.h: the performance-counter interface: the vsd and vsdctx entries a host profiling
// tool calls, the five built-in counter groups with their names, descriptions and status
// bytes, the table of seven extension functions that an outside component installs for the
// groups numbered 5 and up, the counter data record, packed name blocks and the current
// program as text.
//
// The driver measures nothing: group 0 reads back the host's selectors, groups 2 and 4 read
// zeroes, and groups 1 and 3 hand out the listing of the current vertex or fragment program
// (g575_listing.h), held until the next such call from any context.
//
// Threads: the status bytes, the extension table and the held listing are process-wide; one
// process-wide recursive mutex guards them in every entry. It is always taken before a share
// group's lock (vsdGetProgramString takes both), never while holding one, so no two threads
// can take the two in opposite orders. Extension functions are called without it, so an
// extension may call back into the interface from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tSTD/Export.h"

struct GLDContextRec;

// GL error numbers of the interface.
enum : int32_t
{
    kVsdNoError = 0,
    kVsdInvalidValue = 1281,
    kVsdInvalidOperation = 1282,
    kVsdNotSupported = 1284,
};

// Element type codes of counter data.
enum : uint32_t
{
    kVsdTypeInt8 = 17,
    kVsdTypeInt32 = 20,
    kVsdTypeInt64 = 24,
    kVsdTypeFloat = 36,
    kVsdTypeDouble = 72,
    kVsdTypeCharacter = 129, // one byte per element; an element read as a number is its address
};

// Group operations.
enum : uint32_t
{
    kVsdGroupOpNothing = 4097,
    kVsdGroupOpForwardFirst = 4098,
    kVsdGroupOpForwardLast = 4100,
    kVsdGroupOpCheckFirst = 8193,
    kVsdGroupOpCheckLast = 8195,
    kVsdGroupOpSetMode = 12292,
};

// The built-in groups and their status bits.
constexpr uint32_t kVsdBuiltInGroups = 5;
constexpr uint32_t kVsdGroup0Counters = 144;
constexpr uint32_t kVsdProgramCounters = 8;
enum : uint8_t
{
    kVsdStatusMode = 0x03,    // written by group operation 12292
    kVsdStatusEnabled = 0x10, // may be held only with kVsdStatusAllowed
    kVsdStatusPlain = 0x20,   // held whenever kVsdStatusEnabled is not
    kVsdStatusAllowed = 0x40, // fixed: group 0 only
    kVsdStatusFixed = 0x20 | 0x40,
};

// The counter data record: a host record of 56 bytes at any address. Its two pointers are
// read and written with memcpy (Selectors, Data, SetData); the other fields are plain.
#pragma pack(push, 1)
struct GLDCounterDataRec
{
    int32_t word0;           // must be 0 for the built-in groups
    uint64_t selectorsField; // const uint32_t*: one selector per element, or null for the shape
    uint32_t one12;          // set to 1
    uint32_t type;           // element type code
    uint32_t count;          // element count
    uint32_t one24;          // set to 1 for the built-in groups
    uint32_t count28;        // element count again
    uint32_t zero32;         // set to 0
    uint32_t shapeCount;     // element count, written only for the shape query
    uint64_t dataField;      // void*: the host's buffer, or the program text
    uint32_t stride;         // element stride in bytes
    uint32_t size;           // data size in bytes

    const uint32_t* Selectors() const;
    void* Data() const;
    void SetData(const void* data);
};
#pragma pack(pop)
static_assert(sizeof(GLDCounterDataRec) == 56, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, word0) == 0, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, selectorsField) == 4, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, one12) == 12, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, type) == 16, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, count) == 20, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, one24) == 24, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, count28) == 28, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, zero32) == 32, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, shapeCount) == 36, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, dataField) == 40, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, stride) == 48, "counter data record layout");
static_assert(offsetof(GLDCounterDataRec, size) == 52, "counter data record layout");
static_assert(alignof(GLDCounterDataRec) == 1, "the record may lie at any address");

extern "C"
{
    // ----- The extension table -----
    // A slot as stored; each is called through its own type below.
    typedef void (*GLRInternalFunc)(void);
    typedef int32_t (*GLRInternalNumGroupsFunc)(GLDContextRec* context, void* argument);
    typedef int32_t (*GLRInternalGroupInfoFunc)(GLDContextRec* context, uint32_t count,
                                                uint32_t* counters, const char** names,
                                                const char** descriptions);
    typedef int32_t (*GLRInternalCtrInfoFunc)(GLDContextRec* context, int32_t group,
                                              const char* const** names,
                                              const char* const** descriptions);
    typedef int32_t (*GLRInternalCtrStatusFunc)(int32_t group, uint32_t counter, uint32_t bits,
                                                uint32_t* error);
    typedef int32_t (*GLRInternalGroupOpFunc)(GLDContextRec* context, int32_t group,
                                              uint32_t operation, void* data);
    typedef int32_t (*GLRInternalCtrDataFunc)(GLDContextRec* context, int32_t group,
                                              GLDCounterDataRec* record);
    // The host's function for glrDefineInternalFunctions: fills the slots it serves.
    typedef int32_t (*GLRDefineInternalFunctionsFunc)(GLRInternalFunc* table, void* argument);
}

// Slots of glrInternal, in order.
enum : uint32_t
{
    kGLRInternalNumGroups = 0,
    kGLRInternalGroupInfo,
    kGLRInternalCtrInfo,
    kGLRInternalSetCtrStatus,
    kGLRInternalClearCtrStatus,
    kGLRInternalGroupOp,
    kGLRInternalCtrData,
    kGLRInternalSlots,
};

extern "C"
{
    GFX_EXPORT void vsdBreakpoint(void);
    // Stands in a slot that no extension serves; never called by the driver. Returns 0.
    GFX_EXPORT int32_t glrInternalNop(void);
    // Puts glrInternalNop into every empty slot of glrInternal, then calls `define` with the
    // table and the argument and returns its result; 1281 without a function.
    GFX_EXPORT int32_t glrDefineInternalFunctions(GLRDefineInternalFunctionsFunc define,
                                                  void* argument);

    GFX_EXPORT int64_t vsdctxGetState(GLDContextRec* context, uint32_t kind, uint32_t counter);
    GFX_EXPORT int32_t vsdctxSetState(GLDContextRec* context, uint32_t kind, uint32_t counter,
                                      int64_t value);
    GFX_EXPORT int32_t vsdIsDriver(void);
    // 0 when the high 16 bits are zero, else 1284.
    GFX_EXPORT int32_t vsdIsSupported0(uint32_t value);

    // 5, plus the group-count extension's result.
    GFX_EXPORT int32_t vsdctxGetNumGroups(GLDContextRec* context, void* argument);
    // Fills the first min(count, 5) entries of the three arrays from the built-in groups and
    // hands the rest to the group-information extension; 1282 for a zero count, a null array
    // or an empty slot.
    GFX_EXPORT int32_t vsdctxGetGroupInfo(GLDContextRec* context, uint32_t count,
                                          uint32_t* counters, const char** names,
                                          const char** descriptions);
    // A built-in group's name and description arrays, where the out pointers are given.
    GFX_EXPORT int32_t vsdctxGetCtrInfo(GLDContextRec* context, uint32_t group,
                                        const char* const** names,
                                        const char* const** descriptions);
    // Sets (`set` not 0) or clears the caller's bits (less the fixed 0x20 and 0x40) in status
    // byte `counter` of `statusArrays[group]`, which has `counterCount` bytes. Returns the new
    // byte (as a signed byte) with error 0, or 0 with error 1282 when the counter is out of
    // range or the byte would break the rule of bits 0x10, 0x20 and 0x40.
    GFX_EXPORT int32_t vsdOpStatus(uint32_t set, uint32_t counterCount,
                                   uint8_t* const* statusArrays, uint32_t group, uint32_t counter,
                                   uint32_t bits, uint32_t* error);
    GFX_EXPORT int32_t vsdSetCtrStatus(uint32_t group, uint32_t counter, uint32_t bits,
                                       uint32_t* error);
    GFX_EXPORT int32_t vsdClearCtrStatus(uint32_t group, uint32_t counter, uint32_t bits,
                                         uint32_t* error);
    GFX_EXPORT int32_t vsdctxGroupOp(GLDContextRec* context, uint32_t group, uint32_t operation,
                                     void* data);

    // Element `index` of the record's data, as a 64-bit integer or a double; 0 with error
    // 1282 (when `error` is given) for no data, an index not below the count, an element not
    // wholly inside the data size or an unknown type.
    GFX_EXPORT int64_t vsdGetElement64i(const GLDCounterDataRec* record, uint32_t index,
                                        uint32_t* error);
    GFX_EXPORT double vsdGetElement64d(const GLDCounterDataRec* record, uint32_t index,
                                       uint32_t* error);
    GFX_EXPORT int32_t vsdSetElement64i(GLDCounterDataRec* record, uint32_t index, int64_t value);
    GFX_EXPORT int32_t vsdSetElement64d(GLDCounterDataRec* record, uint32_t index, double value);

    // One block: `count` 64-bit offsets of the texts from the block's start, then the texts,
    // each NUL-terminated in its length + 8 with the low three bits cleared. The block's size
    // goes to `size` when given. Null and size 0 when memory runs out or a text is missing.
    GFX_EXPORT void* vsdMallocPackNames(uint32_t count, const char* const* names, uint32_t* size);
    // Turns the block's offsets into addresses in place; returns the block.
    GFX_EXPORT void* vsdUnpackNames(uint32_t count, void* block);
    GFX_EXPORT void vsdFreePackNames(void* block);

    // The listing of the stage's current program (0 vertex, 2 fragment) as the record's data
    // and its length with the NUL as its size, or "// NO CURRENT PROGRAM;\n" without one; 0.
    // On any failure the data is null and the size 0: 1282 for a stage above 2, a null record
    // or a listing that could not be made; 0 without a context.
    GFX_EXPORT int32_t vsdGetProgramString(GLDContextRec* context, uint32_t stage,
                                           GLDCounterDataRec* record);
    GFX_EXPORT int32_t vsdctxGetCtrData(GLDContextRec* context, uint32_t group,
                                        GLDCounterDataRec* record);

    // The entries without a context serve nothing: 1282, reading no argument.
    GFX_EXPORT int32_t vsdGetCtrData(void);
    GFX_EXPORT int32_t vsdGroupOp(void);
    GFX_EXPORT int32_t vsdGetCtrInfo(void);
    GFX_EXPORT int32_t vsdGetGroupInfo(void);
    GFX_EXPORT int32_t vsdGetNumGroups(void);
}

// ----- The built-in groups (g575_vsdgroups.cpp) -----
extern const uint32_t comCtrsPerGroup[kVsdBuiltInGroups];
extern const char* const comGroupNames[kVsdBuiltInGroups];
extern const char* const comGroupDesc[kVsdBuiltInGroups];
extern const char* const* const lppCtrName[kVsdBuiltInGroups];
extern const char* const* const lppCtrDesc[kVsdBuiltInGroups];
extern uint8_t* const lppCtrStatus[kVsdBuiltInGroups];
extern const char* const* const group0CtrNames;
extern const char* const* const group0CtrDesc;
extern uint8_t group0Status[kVsdGroup0Counters];
extern uint8_t group1Status[1];
extern uint8_t group2Status[kVsdProgramCounters];
extern uint8_t group3Status[1];
extern uint8_t group4Status[kVsdProgramCounters];
// The starting status bytes: 0x60 for group 0, 0x20 for the others.
void g575VsdResetStatus();

// ----- Process-wide state of the entries (g575_vsd.cpp) -----
extern GLRInternalFunc glrInternal[kGLRInternalSlots];
extern char* pLastStringVSD;
// Takes and releases the interface's process-wide mutex (recursive).
void g575VsdLock();
void g575VsdUnlock();
// Back to the state of a fresh process: starting status bytes, an empty extension table and no
// held listing (freed). For tests.
void g575VsdResetTables();
