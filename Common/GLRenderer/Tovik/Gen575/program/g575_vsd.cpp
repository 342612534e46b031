// g575_vsd.cpp: the vsd and vsdctx entries: group information, status changes, group
// operations, counter data and its elements, packed names and the current program as text.
#include "Common/GLRenderer/Tovik/Gen575/program/g575_vsd.h"

#include <pthread.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_listing.h"
#include "Common/GLRenderer/Tovik/Gen575/program/g575_program.h"
#include "Common/GLRenderer/Tovik/Gen575/context/g575_shared.h"
#include "tSTD/Alloc.h"

// A slot has three states that the entries tell apart: null before glrDefineInternalFunctions has
// run, the address of glrInternalNop when no extension serves it, or a real function. For most
// entries null means error 1282 and the no-op address means success with nothing done.
GLRInternalFunc glrInternal[kGLRInternalSlots];
// Owns the listing last made by vsdGetProgramString. Records only borrow this pointer, so their
// text dies with the next such call or with g575VsdResetTables.
char* pLastStringVSD = nullptr;

namespace
{
// The static initializer makes the mutex usable before any constructor has run. The _NP suffix
// marks the recursive form as a non-portable pthread extension.
pthread_mutex_t gVsdMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

// Holds the mutex for a scope, so every early return of an entry releases it. Copying is deleted
// because a copy would unlock a second time.
class VsdLock
{
public:
    VsdLock() { g575VsdLock(); }
    ~VsdLock() { g575VsdUnlock(); }
    VsdLock(const VsdLock&) = delete;
    VsdLock& operator=(const VsdLock&) = delete;
};

// Static text that a record may point to. It is never stored in pLastStringVSD, which would lead
// to freeing a literal.
const char kNoCurrentProgram[] = "// NO CURRENT PROGRAM;\n";

// Used as a marker to store and compare; the cast to the generic slot type does not call anything.
GLRInternalFunc NopSlot()
{
    return reinterpret_cast<GLRInternalFunc>(&glrInternalNop);
}

// The extension slot as it stands now.
GLRInternalFunc Slot(uint32_t slot)
{
    // The lock ends with this function, so callers run the extension without it. They must test
    // and call the one copy returned here, because a second read could find a slot that another
    // thread has changed meanwhile.
    VsdLock lock;
    return glrInternal[slot];
}

// Also the bounds check for the built-in tables, which have kVsdBuiltInGroups entries: index them
// only after this returned true.
bool IsBuiltIn(uint32_t group)
{
    return group < kVsdBuiltInGroups;
}

// Extensions number their groups from 0, so group 5 becomes 0 and group 7 becomes 2. vsdctxGroupOp
// may forward an operation on a built-in group too; group 0 then arrives as -5.
int32_t ExtensionGroup(uint32_t group)
{
    return static_cast<int32_t>(group - kVsdBuiltInGroups);
}

// Conversions that are defined for every value: NaN gives 0, values beyond the target's
// range its nearest end.
int64_t TruncateToInt64(double value)
{
    // NaN fails every comparison below and would reach the cast, where converting it to an integer
    // is undefined.
    if (std::isnan(value))
    {
        return 0;
    }
    // 2^63 is exact as a double while INT64_MAX is not, hence >= against 2^63. The lower test is a
    // strict < because -2^63 itself fits.
    if (value >= 9223372036854775808.0)
    {
        return INT64_MAX;
    }
    if (value < -9223372036854775808.0)
    {
        return INT64_MIN;
    }
    return static_cast<int64_t>(value);
}

int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    if (value >= 2147483648.0)
    {
        return INT32_MAX;
    }
    // The bound lies one below INT32_MIN because the cast truncates toward zero: -2147483648.5
    // still becomes -2147483648, which fits.
    if (value <= -2147483649.0)
    {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

float ToFloat(double value)
{
    // Casting a finite double beyond the float range is undefined, so such values become an
    // infinity of the same sign. NaN fails both tests and stays NaN through the cast.
    if (value > FLT_MAX)
    {
        return INFINITY;
    }
    if (value < -FLT_MAX)
    {
        return -INFINITY;
    }
    return static_cast<float>(value);
}

// Bytes an element of the type occupies; 0 for an unknown type.
uint32_t ElementBytes(uint32_t type)
{
    switch (type)
    {
    case kVsdTypeInt8:
    case kVsdTypeCharacter:
        return 1;
    case kVsdTypeInt32:
    case kVsdTypeFloat:
        return 4;
    case kVsdTypeInt64:
    case kVsdTypeDouble:
        return 8;
    default:
        return 0;
    }
}

// The element's address, when the record has data, the index is below its count and the
// whole element lies inside its size; else null.
unsigned char* Element(const GLDCounterDataRec* record, uint32_t index)
{
    if (record == nullptr)
    {
        return nullptr;
    }
    unsigned char* data = static_cast<unsigned char*>(record->Data());
    // The product is formed in 64 bits. With stride 8, index 0x20000000 would wrap to offset 0 in
    // 32 bits and pass the size test below.
    const uint64_t offset = uint64_t(index) * record->stride;
    const uint32_t bytes = ElementBytes(record->type);
    // With stride 8, size 40 and count 9, index 4 ends at 32 + 8 = 40 and is accepted, while index
    // 5 is refused although it is below the count.
    if (data == nullptr || index >= record->count || bytes == 0 || offset + bytes > record->size)
    {
        return nullptr;
    }
    return data + offset;
}

// The host chooses data address and stride, so an element may be misaligned for its type; memcpy
// reads it without that requirement. Store does the same for writing.
template <class T> T Load(const unsigned char* at)
{
    T value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

template <class T> void Store(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof(value));
}

void PutError(uint32_t* error, uint32_t value)
{
    if (error != nullptr)
    {
        *error = value;
    }
}
} // namespace

// ----- The counter data record -----

const uint32_t* GLDCounterDataRec::Selectors() const
{
    // The field starts at byte 4 of a packed record, so it may be misaligned for a 64-bit read
    // even when the record itself is well placed.
    const uint32_t* selectors = nullptr;
    std::memcpy(&selectors,
                reinterpret_cast<const unsigned char*>(this) +
                    offsetof(GLDCounterDataRec, selectorsField),
                sizeof(selectors));
    return selectors;
}

void* GLDCounterDataRec::Data() const
{
    void* data = nullptr;
    std::memcpy(&data,
                reinterpret_cast<const unsigned char*>(this) +
                    offsetof(GLDCounterDataRec, dataField),
                sizeof(data));
    return data;
}

void GLDCounterDataRec::SetData(const void* data)
{
    // Stores the address, not the bytes behind it: the record does not own its data, and whoever
    // set the pointer must keep the target alive. Data() later returns it without the const.
    std::memcpy(reinterpret_cast<unsigned char*>(this) + offsetof(GLDCounterDataRec, dataField),
                &data, sizeof(data));
}

// ----- Process-wide state -----

void g575VsdLock()
{
    pthread_mutex_lock(&gVsdMutex);
}

void g575VsdUnlock()
{
    pthread_mutex_unlock(&gVsdMutex);
}

void g575VsdResetTables()
{
    // Held over the whole reset, so no other thread that takes the lock sees new status bytes
    // beside the old table or a freed listing.
    VsdLock lock;
    g575VsdResetStatus();
    for (GLRInternalFunc& slot : glrInternal)
    {
        slot = nullptr;
    }
    gfxSystemFree(pLastStringVSD);
    pLastStringVSD = nullptr;
}

// ----- Entries -----

extern "C" void vsdBreakpoint(void) {}

// Its address matters more than its body: NopSlot() compares slots with it to recognize those
// without an extension.
extern "C" int32_t glrInternalNop(void)
{
    return 0;
}

extern "C" int32_t glrDefineInternalFunctions(GLRDefineInternalFunctionsFunc define, void* argument)
{
    // The host's function writes the table, so it runs under the lock; the lock is recursive,
    // so it may call the interface on this thread.
    VsdLock lock;
    // Only null slots are filled, so functions installed by an earlier call survive. This happens
    // before the test of define: a call without a function returns 1281 but still turns the empty
    // slots into no-op ones.
    for (GLRInternalFunc& slot : glrInternal)
    {
        if (slot == nullptr)
        {
            slot = NopSlot();
        }
    }
    if (define == nullptr)
    {
        return kVsdInvalidValue;
    }
    // The function gets the live table, not a copy. Other threads wait in Slot() until it returns
    // and so never see it half filled.
    return define(glrInternal, argument);
}

// Ignores its arguments. vsdctxGetCtrData calls it for each element of groups 2 and 4, which is
// why those groups read as zeroes.
extern "C" int64_t vsdctxGetState(GLDContextRec*, uint32_t, uint32_t)
{
    return 0;
}

extern "C" int32_t vsdctxSetState(GLDContextRec*, uint32_t, uint32_t, int64_t)
{
    return -1;
}

extern "C" int32_t vsdIsDriver(void)
{
    return 1;
}

extern "C" int32_t vsdIsSupported0(uint32_t value)
{
    return (value >> 16) == 0 ? 0 : kVsdNotSupported;
}

extern "C" int32_t vsdctxGetNumGroups(GLDContextRec* context, void* argument)
{
    const GLRInternalFunc slot = Slot(kGLRInternalNumGroups);
    // Unlike in the other entries, a null slot is no error here: without an extension the answer
    // is simply the five built-in groups.
    if (slot == nullptr || slot == NopSlot())
    {
        return static_cast<int32_t>(kVsdBuiltInGroups);
    }
    return static_cast<int32_t>(kVsdBuiltInGroups) +
           reinterpret_cast<GLRInternalNumGroupsFunc>(slot)(context, argument);
}

extern "C" int32_t vsdctxGetGroupInfo(GLDContextRec* context, uint32_t count, uint32_t* counters,
                                      const char** names, const char** descriptions)
{
    // Everything is checked before the first write, so this refusal leaves the arrays untouched.
    if (count == 0 || counters == nullptr || names == nullptr || descriptions == nullptr)
    {
        return kVsdInvalidOperation;
    }
    // A count of 3 fills entries 0 to 2 and returns without looking at the slot. A count of 7
    // fills five here and asks the extension for 2, with each array pointer moved on by 5.
    const uint32_t builtIn = count < kVsdBuiltInGroups ? count : kVsdBuiltInGroups;
    for (uint32_t group = 0; group < builtIn; ++group)
    {
        counters[group] = comCtrsPerGroup[group];
        names[group] = comGroupNames[group];
        descriptions[group] = comGroupDesc[group];
    }
    if (count <= kVsdBuiltInGroups)
    {
        return kVsdNoError;
    }
    const GLRInternalFunc slot = Slot(kGLRInternalGroupInfo);
    // The first five entries have already been written when this error is returned.
    if (slot == nullptr)
    {
        return kVsdInvalidOperation;
    }
    // With the no-op in the slot the entries from 5 on stay as the caller left them, and the
    // result is still no error.
    if (slot != NopSlot())
    {
        // Its result is not the entry's.
        reinterpret_cast<GLRInternalGroupInfoFunc>(slot)(
            context, count - kVsdBuiltInGroups, counters + kVsdBuiltInGroups,
            names + kVsdBuiltInGroups, descriptions + kVsdBuiltInGroups);
    }
    return kVsdNoError;
}

extern "C" int32_t vsdctxGetCtrInfo(GLDContextRec* context, uint32_t group,
                                    const char* const** names, const char* const** descriptions)
{
    // The out pointers receive the addresses of the driver's own static tables, so the caller must
    // neither free nor change them. Either pointer may be null when only the other is wanted.
    if (IsBuiltIn(group))
    {
        if (names != nullptr)
        {
            *names = lppCtrName[group];
        }
        if (descriptions != nullptr)
        {
            *descriptions = lppCtrDesc[group];
        }
        return kVsdNoError;
    }
    const GLRInternalFunc slot = Slot(kGLRInternalCtrInfo);
    if (slot == nullptr)
    {
        return kVsdInvalidOperation;
    }
    if (slot == NopSlot())
    {
        return kVsdNoError;
    }
    // Here the extension's result is passed on as the entry's own, unlike in vsdctxGetGroupInfo.
    return reinterpret_cast<GLRInternalCtrInfoFunc>(slot)(context, ExtensionGroup(group), names,
                                                          descriptions);
}

extern "C" int32_t vsdOpStatus(uint32_t set, uint32_t counterCount, uint8_t* const* statusArrays,
                               uint32_t group, uint32_t counter, uint32_t bits, uint32_t* error)
{
    uint32_t local = 0;
    // Bound to a local when the caller gave no error pointer, so the paths below can assign
    // without testing.
    uint32_t& outError = error != nullptr ? *error : local;
    // The byte is read, checked and written back under one lock; otherwise two threads changing
    // different bits could lose one of the changes.
    VsdLock lock;
    // The array pointer is tested before it is indexed. The group itself is taken as a valid
    // index, which ChangeStatus ensures with IsBuiltIn.
    if (counter >= counterCount || statusArrays == nullptr || statusArrays[group] == nullptr)
    {
        outError = kVsdInvalidOperation;
        return 0;
    }
    uint8_t& status = statusArrays[group][counter];
    // Drops the fixed bits from the request, so neither setting nor clearing can touch them: bits
    // 0x70 act as 0x10.
    const uint8_t changed = static_cast<uint8_t>(bits & ~uint32_t(kVsdStatusFixed));
    const uint8_t updated =
        set != 0 ? static_cast<uint8_t>(status | changed) : static_cast<uint8_t>(status & ~changed);
    // Setting 0x10 on a byte of 0x60 gives 0x70, which holds 0x40 and passes. On a byte of 0x20 it
    // gives 0x30, enabled without 0x40, and is refused with the stored byte unchanged.
    const bool valid = (updated & kVsdStatusEnabled) != 0 ? (updated & kVsdStatusAllowed) != 0
                                                          : (updated & kVsdStatusPlain) != 0;
    if (!valid)
    {
        outError = kVsdInvalidOperation;
        return 0;
    }
    status = updated;
    outError = kVsdNoError;
    // A valid byte holds 0x20 or 0x40, so success never returns 0. A byte with the top bit set
    // comes back negative: 0xE0 returns -32.
    return static_cast<int8_t>(updated);
}

namespace
{
int32_t ChangeStatus(uint32_t set, uint32_t group, uint32_t counter, uint32_t bits, uint32_t* error)
{
    if (IsBuiltIn(group))
    {
        return vsdOpStatus(set, comCtrsPerGroup[group], lppCtrStatus, group, counter, bits, error);
    }
    // Setting and clearing have separate slots, so the extension learns which is meant from the
    // function called and gets no set argument.
    const GLRInternalFunc slot =
        Slot(set != 0 ? kGLRInternalSetCtrStatus : kGLRInternalClearCtrStatus);
    if (slot == nullptr)
    {
        return kVsdInvalidOperation;
    }
    if (slot == NopSlot())
    {
        return kVsdNoError;
    }
    return reinterpret_cast<GLRInternalCtrStatusFunc>(slot)(ExtensionGroup(group), counter, bits,
                                                            error);
}

int32_t ForwardGroupOp(GLDContextRec* context, uint32_t group, uint32_t operation, void* data)
{
    const GLRInternalFunc slot = Slot(kGLRInternalGroupOp);
    if (slot == nullptr)
    {
        return kVsdInvalidOperation;
    }
    if (slot == NopSlot())
    {
        return kVsdNoError;
    }
    return reinterpret_cast<GLRInternalGroupOpFunc>(slot)(context, ExtensionGroup(group), operation,
                                                          data);
}
} // namespace

extern "C" int32_t vsdSetCtrStatus(uint32_t group, uint32_t counter, uint32_t bits, uint32_t* error)
{
    return ChangeStatus(1, group, counter, bits, error);
}

extern "C" int32_t vsdClearCtrStatus(uint32_t group, uint32_t counter, uint32_t bits,
                                     uint32_t* error)
{
    return ChangeStatus(0, group, counter, bits, error);
}

extern "C" int32_t vsdctxGroupOp(GLDContextRec* context, uint32_t group, uint32_t operation,
                                 void* data)
{
    if (operation == kVsdGroupOpNothing)
    {
        return kVsdNoError;
    }
    // These ranges are tested before the group is, so operations 4098 to 4100 go to the extension
    // even for a built-in group.
    if (operation >= kVsdGroupOpForwardFirst && operation <= kVsdGroupOpForwardLast)
    {
        return ForwardGroupOp(context, group, operation, data);
    }
    // For these operations the only thing examined is whether data is present, for built-in and
    // extension groups alike; it is not read.
    if (operation >= kVsdGroupOpCheckFirst && operation <= kVsdGroupOpCheckLast)
    {
        return data != nullptr ? kVsdNoError : kVsdInvalidOperation;
    }
    if (!IsBuiltIn(group))
    {
        return ForwardGroupOp(context, group, operation, data);
    }
    if (operation != kVsdGroupOpSetMode)
    {
        return kVsdInvalidValue;
    }
    if (data == nullptr)
    {
        return kVsdInvalidOperation;
    }
    const uint32_t counters = comCtrsPerGroup[group];
    if (counters == 0)
    {
        return kVsdInvalidValue;
    }
    uint32_t word = 0;
    // The host's word may have any alignment. Only its two low bits are used below.
    std::memcpy(&word, data, sizeof(word));
    // One lock spans the loop, so the group's counters change mode together as seen by other
    // holders of the lock.
    VsdLock lock;
    for (uint32_t i = 0; i < counters; ++i)
    {
        uint8_t& status = lppCtrStatus[group][i];
        // A byte of 0x60 and a word of 2 give 0x62. The mode bits play no part in the validity
        // rule of vsdOpStatus, so no check is needed here.
        status = static_cast<uint8_t>((status & ~kVsdStatusMode) | (word & kVsdStatusMode));
    }
    return kVsdNoError;
}

namespace
{
// The integer form truncates floating-point elements; the double form converts integers.
int64_t ElementValue(int64_t*, double value)
{
    return TruncateToInt64(value);
}
// The unnamed pointer is a tag that is never read; its type selects the overload by the wanted
// result, since C++ does not overload on return type.
double ElementValue(double*, double value)
{
    return value;
}
// Converting to double rounds beyond 2^53: 9007199254740993 reads as 9007199254740992.
template <class R> R ElementValue(R*, int64_t value)
{
    return static_cast<R>(value);
}

template <class R> R ReadElement(const GLDCounterDataRec* record, uint32_t index, uint32_t* error)
{
    const unsigned char* at = Element(record, index);
    R* const form = nullptr;
    if (at == nullptr)
    {
        PutError(error, kVsdInvalidOperation);
        return 0;
    }
    PutError(error, kVsdNoError);
    // Element() has already refused unknown types, whose size is 0, so the default case can only
    // be the character type. An unsupported type added to ElementBytes alone would land there and
    // yield an address.
    switch (record->type)
    {
    case kVsdTypeInt8:
        return ElementValue(form, int64_t(Load<int8_t>(at)));
    case kVsdTypeInt32:
        return ElementValue(form, int64_t(Load<int32_t>(at)));
    case kVsdTypeInt64:
        return ElementValue(form, Load<int64_t>(at));
    case kVsdTypeFloat:
        return ElementValue(form, double(Load<float>(at)));
    case kVsdTypeDouble:
        return ElementValue(form, Load<double>(at));
    default: // kVsdTypeCharacter
        return ElementValue(form, static_cast<int64_t>(reinterpret_cast<uintptr_t>(at)));
    }
}

// What each element type stores of an integer and of a double: the double form truncates
// before storing an integer (to 32 bits first for the 8-bit and character elements).
int64_t AsInt64(int64_t value)
{
    return value;
}
int64_t AsInt64(double value)
{
    return TruncateToInt64(value);
}
int32_t AsInt32(int64_t value)
{
    // Going through the unsigned type keeps the low 32 bits: 4294967301 becomes 5.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}
int32_t AsInt32(double value)
{
    return TruncateToInt32(value);
}
float AsFloat(int64_t value)
{
    return static_cast<float>(value);
}
float AsFloat(double value)
{
    return ToFloat(value);
}

template <class V> int32_t WriteElement(GLDCounterDataRec* record, uint32_t index, V value)
{
    unsigned char* at = Element(record, index);
    if (at == nullptr)
    {
        return kVsdInvalidOperation;
    }
    switch (record->type)
    {
    case kVsdTypeInt64:
        Store<int64_t>(at, AsInt64(value));
        break;
    case kVsdTypeDouble:
        Store<double>(at, static_cast<double>(value));
        break;
    case kVsdTypeFloat:
        Store<float>(at, AsFloat(value));
        break;
    case kVsdTypeInt32:
        // Takes the 64-bit conversion and keeps its low half, so 4294967297.0 stores 1. An 8-bit
        // element clamps to 32 bits first, so the same value becomes INT32_MAX and stores 0xFF.
        Store<uint32_t>(at, static_cast<uint32_t>(AsInt64(value)));
        break;
    default: // 8-bit and character elements: the low byte
        Store<uint8_t>(at, static_cast<uint8_t>(AsInt32(value)));
        break;
    }
    return kVsdNoError;
}
} // namespace

extern "C" int64_t vsdGetElement64i(const GLDCounterDataRec* record, uint32_t index,
                                    uint32_t* error)
{
    return ReadElement<int64_t>(record, index, error);
}

extern "C" double vsdGetElement64d(const GLDCounterDataRec* record, uint32_t index, uint32_t* error)
{
    return ReadElement<double>(record, index, error);
}

extern "C" int32_t vsdSetElement64i(GLDCounterDataRec* record, uint32_t index, int64_t value)
{
    // The type of value selects the AsInt64, AsInt32 and AsFloat overloads in WriteElement, so it
    // must stay int64_t here and double in the next entry.
    return WriteElement(record, index, value);
}

extern "C" int32_t vsdSetElement64d(GLDCounterDataRec* record, uint32_t index, double value)
{
    return WriteElement(record, index, value);
}

extern "C" void* vsdMallocPackNames(uint32_t count, const char* const* names, uint32_t* size)
{
    // Cleared first, so that every failing return below leaves a size of 0.
    if (size != nullptr)
    {
        *size = 0;
    }
    if (count != 0 && names == nullptr)
    {
        return nullptr;
    }
    // For "ab" and "abcdefgh" the offsets take 16 bytes, the texts (2 + 8) & ~7 = 8 and (8 + 8) &
    // ~7 = 16, 40 in all, with the texts at 16 and 24. The rounding always leaves room for the
    // NUL: length 7 fills its 8 bytes exactly.
    uint64_t total = 8 * uint64_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (names[i] == nullptr)
        {
            return nullptr;
        }
        total += (std::strlen(names[i]) + 8) & ~uint64_t(7);
    }
    if (total > UINT32_MAX)
    {
        return nullptr; // its size would not fit the 32-bit size
    }
    unsigned char* block = static_cast<unsigned char*>(gfxSystemAlloc(total));
    if (block == nullptr)
    {
        return nullptr;
    }
    // The padding after each text is zero too, so equal names give equal blocks.
    std::memset(block, 0, total);
    uint64_t offset = 8 * uint64_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        std::memcpy(block + 8 * uint64_t(i), &offset, sizeof(offset));
        // The lengths are measured again here while the block was sized by the first pass, so the
        // names must not change during the call.
        const size_t length = std::strlen(names[i]);
        std::memcpy(block + offset, names[i], length + 1);
        offset += (length + 8) & ~uint64_t(7);
    }
    if (size != nullptr)
    {
        *size = static_cast<uint32_t>(total);
    }
    return block;
}

// In a block at 0x1000 an offset of 16 becomes the address 0x1010. Unpack a block only once, as a
// second call would add the base again, and with the count it was packed with. A packed block can
// be copied elsewhere; an unpacked one still points into its old place.
extern "C" void* vsdUnpackNames(uint32_t count, void* block)
{
    if (block == nullptr)
    {
        return nullptr;
    }
    unsigned char* bytes = static_cast<unsigned char*>(block);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t entry = 0;
        std::memcpy(&entry, bytes + 8 * uint64_t(i), sizeof(entry));
        entry += reinterpret_cast<uintptr_t>(block);
        std::memcpy(bytes + 8 * uint64_t(i), &entry, sizeof(entry));
    }
    return block;
}

// The texts lie in the same block as the offsets, so one free covers them and ends every address
// vsdUnpackNames produced.
extern "C" void vsdFreePackNames(void* block)
{
    gfxSystemFree(block);
}

extern "C" int32_t vsdGetProgramString(GLDContextRec* context, uint32_t stage,
                                       GLDCounterDataRec* record)
{
    VsdLock lock;
    // The previous listing goes before any argument is looked at, so even a failing call
    // invalidates text handed out earlier.
    gfxSystemFree(pLastStringVSD);
    pLastStringVSD = nullptr;
    if (record == nullptr)
    {
        return kVsdInvalidOperation;
    }
    // From here on each failing return leaves the record empty rather than pointing at the listing
    // just freed.
    record->SetData(nullptr);
    record->size = 0;
    if (context == nullptr)
    {
        return kVsdNoError;
    }
    // Also the bounds check for indexing currentPrograms below.
    if (stage > kGLDStageFragment)
    {
        return kVsdInvalidOperation;
    }

    GLDSharedRec* const shared = context->shared;
    // The share group's lock covers the reading of the current program and its stream. What it
    // returns must go back to g575UnlockShared.
    const bool locked = g575LockShared(shared);
    const GLDPipelineProgramRec* program = context->currentPrograms[stage];
    const char* text = kNoCurrentProgram;
    if (program != nullptr)
    {
        const GLDHostProgramRec* host = program->hostProgram;
        pLastStringVSD = host == nullptr
                             ? nullptr
                             : glrHideousPPHack(host->stream, host->target, host->streamBytes);
        text = pLastStringVSD;
    }
    // Released before the result is judged, so success and failure share one unlock. The text
    // stays valid afterwards because it is held by pLastStringVSD or is the static one.
    g575UnlockShared(shared, locked);
    if (text == nullptr)
    {
        return kVsdInvalidOperation;
    }
    record->SetData(text);
    // The NUL is counted: the 23 characters of the text for no program give a size of 24.
    record->size = static_cast<uint32_t>(std::strlen(text) + 1);
    return kVsdNoError;
}

extern "C" int32_t vsdctxGetCtrData(GLDContextRec* context, uint32_t group,
                                    GLDCounterDataRec* record)
{
    if (!IsBuiltIn(group))
    {
        const GLRInternalFunc slot = Slot(kGLRInternalCtrData);
        if (slot == nullptr)
        {
            return kVsdInvalidOperation;
        }
        if (slot == NopSlot())
        {
            return kVsdNoError;
        }
        return reinterpret_cast<GLRInternalCtrDataFunc>(slot)(context, ExtensionGroup(group),
                                                              record);
    }
    if (record == nullptr || record->word0 != 0)
    {
        return kVsdInvalidOperation;
    }
    const uint32_t n = comCtrsPerGroup[group];
    // The two groups whose data is a program listing, as characters; the others have 64-bit
    // values.
    const bool text = group == 1 || group == 3;
    const uint32_t stride = text ? 1 : 8;
    record->type = text ? kVsdTypeCharacter : kVsdTypeInt64;
    record->count = n;
    record->one24 = 1;
    record->count28 = n;
    record->zero32 = 0;
    record->one12 = 1;

    const uint32_t* selectors = record->Selectors();
    // A null selector list asks only for the shape: the host learns type, count, stride and size,
    // can provide a buffer and call again with selectors. Eight counters give a size of 64.
    if (selectors == nullptr)
    {
        record->shapeCount = n;
        record->SetData(nullptr);
        record->stride = stride;
        record->size = stride * n;
        if (text)
        {
            // Replaces the null data and the size just set with the listing and its length, so
            // text groups deliver their data already in the shape query.
            return vsdGetProgramString(context, group == 1 ? kGLDStageVertex : kGLDStageFragment,
                                       record);
        }
        return kVsdNoError;
    }
    // A selector list for a program-text group would ask for 64-bit values in a data area of
    // one byte per element: refused.
    unsigned char* data = static_cast<unsigned char*>(record->Data());
    if (text || data == nullptr)
    {
        return kVsdInvalidOperation;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t selector = 0;
        std::memcpy(&selector, reinterpret_cast<const unsigned char*>(selectors) + 4 * i,
                    sizeof(selector));
        // Group 0 echoes the selector, sign-extended: 0xFFFFFFFF comes back as -1. Groups 2 and 4
        // pass kind 0 and 2 to vsdctxGetState.
        const int64_t value = group == 0 ? int64_t(int32_t(selector))
                                         : vsdctxGetState(context, group == 2 ? 0 : 2, selector);
        // Values are written 8 bytes apart from the host's pointer, so its buffer must hold 8 * n
        // bytes.
        std::memcpy(data + uint64_t(i) * stride, &value, sizeof(value));
    }
    return kVsdNoError;
}

extern "C" int32_t vsdGetCtrData(void)
{
    return kVsdInvalidOperation;
}

extern "C" int32_t vsdGroupOp(void)
{
    return kVsdInvalidOperation;
}

extern "C" int32_t vsdGetCtrInfo(void)
{
    return kVsdInvalidOperation;
}

extern "C" int32_t vsdGetGroupInfo(void)
{
    return kVsdInvalidOperation;
}

// The result is an error number and must not be read as a count of groups, which
// vsdctxGetNumGroups returns in the same place.
extern "C" int32_t vsdGetNumGroups(void)
{
    return kVsdInvalidOperation;
}
