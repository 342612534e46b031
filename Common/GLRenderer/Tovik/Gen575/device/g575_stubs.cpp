// g575_stubs.cpp: the compute entries, which fail at once, and the entries that do nothing.
#include "Common/GLRenderer/Tovik/Gen575/device/g575_stubs.h"

// Turns the entry lists of the header into function bodies: one defining macro per kind of result
// is handed to each list as its X, so the list that declares an entry also defines it and the two
// cannot drift apart. No body touches state, so the order of calls does not matter.
#define G575_DEFINE_FAILING_ENTRY(name)                                                            \
    extern "C" uint32_t name(void)                                                                 \
    {                                                                                              \
        return kG575ComputeFailure;                                                                \
    }
#define G575_DEFINE_ZERO_ENTRY(name)                                                               \
    extern "C" uint32_t name(void)                                                                 \
    {                                                                                              \
        return 0;                                                                                  \
    }
#define G575_DEFINE_VOID_ENTRY(name)                                                               \
    extern "C" void name(void) {}

// Moving an entry to another of these lists changes its result, and for the void list its return
// type, in declaration and definition at once.
G575_COMPUTE_FAILING_ENTRIES(G575_DEFINE_FAILING_ENTRY)
G575_COMPUTE_ZERO_ENTRIES(G575_DEFINE_ZERO_ENTRY)
G575_COMPUTE_VOID_ENTRIES(G575_DEFINE_VOID_ENTRY)

extern "C" int32_t gldReclaimFramebuffer(void)
{
    return 0;
}

extern "C" int32_t gldDiscardFramebuffer(void)
{
    return 0;
}

extern "C" void glrNoop(void) {}

extern "C" void glrDebugPoint(void) {}
