// PatchRecords.h: the records through which the state processors tell the front end's
// GhalInterface what the kernel graphics driver must relocate in a command buffer: the
// binding-table slot groups and their relocation entries, the depth-buffer description, and
// the patch-header records of the state processors' own command images.
//
// The state processors fill them; the GhalInterface's patch writers turn them into patch
// tokens and patch headers in the command buffer. All fields are little-endian words.
#pragma once

#include <cstddef>
#include <cstdint>

// One slot group of a binding: how many relocation entries of the group follow in the
// relocation list, and the mask of the binding slots they were filed under. Seven groups, in
// this order: vertex resources, vertex constants, geometry resources, geometry constants,
// pixel resources, pixel constants, pixel colour buffers.
struct SSHSlots
{
    uint32_t count;    // entries of this group in the relocation list
    uint32_t slotMask; // bit s: a surface filed with slot number s (modulo 32)
};
static_assert(sizeof(SSHSlots) == 8, "a slot group is one 64-bit word");

// The number of slot groups of a binding.
constexpr unsigned int kSSHSlotGroups = 7;

// One relocation entry of the relocation list (a tSTD::CBuffer of them, consumed in group
// order): the surface-state record's offset, whose low word is the entry's slot word, and the
// patch record of the surface's resource (the resource's patch-record pointer).
struct SBindingRelocation
{
    uint32_t slotWord;
    uint32_t unused4;
    const void* patchRecord;
};
static_assert(sizeof(SBindingRelocation) == 16, "a relocation entry is 16 bytes");
static_assert(offsetof(SBindingRelocation, patchRecord) == 8, "");

// The description of the bound depth buffer that the depth-buffer patch writer reads: four
// words that tell the kernel graphics driver where the buffer lies (word 0 the window buffer it
// is, words 1 to 3 the face, level and slice of an attached image) and the shared header of the
// kernel object that backs it. It is the patch record the front end keeps on a depth-stencil
// resource; the state processor hands that record over as it stands.
struct SDepthBufferPatchDescription
{
    uint32_t words[4];
    const void* object; // the kernel object's shared header (its id at byte 0); null for a window
};
static_assert(sizeof(SDepthBufferPatchDescription) == 24, "depth-buffer description layout");
static_assert(offsetof(SDepthBufferPatchDescription, object) == 16, "");

// Patch-header records of the state processors' command images; zero when made.
struct S3DPipeControlPatchHeader
{
    uint32_t words[3] = {};
};
struct S3DStateIndexBufferPatchHeader
{
    uint32_t words[3] = {};
};
struct S3DStateVertexBuffersPatchElementHeader
{
    uint32_t words[2] = {};
};
struct S3DStateVertexBuffersPatchElement
{
    uint32_t words[3] = {};
};
struct S3DStateBindingTablePointersPatchHeader
{
    uint32_t words[1] = {};
};
struct S3DStateConstantBufferPatchHeader
{
    uint32_t words[1] = {};
};
struct SGfxIndirectStateBaseAddressPatchHeader
{
    uint32_t words[4] = {};
};
struct SMIStoreDataImmediatePatchHeader
{
    uint32_t words[3] = {};
};
struct SMIStoreRegisterMemoryPatchHeader
{
    uint32_t words[3] = {};
};
static_assert(sizeof(S3DPipeControlPatchHeader) == 12, "");
static_assert(sizeof(S3DStateIndexBufferPatchHeader) == 12, "");
static_assert(sizeof(S3DStateVertexBuffersPatchElementHeader) == 8, "");
static_assert(sizeof(S3DStateVertexBuffersPatchElement) == 12, "");
static_assert(sizeof(S3DStateBindingTablePointersPatchHeader) == 4, "");
static_assert(sizeof(S3DStateConstantBufferPatchHeader) == 4, "");
static_assert(sizeof(SGfxIndirectStateBaseAddressPatchHeader) == 16, "");
static_assert(sizeof(SMIStoreDataImmediatePatchHeader) == 12, "");
static_assert(sizeof(SMIStoreRegisterMemoryPatchHeader) == 12, "");
