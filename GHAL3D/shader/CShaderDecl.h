// CShaderDecl.h: the declaration sets of the shader IR. A set records which registers of one
// register file a shader declares (GHAL3D::CShaderDecl) and, for inputs, outputs, resources
// and indexed temporary arrays, one packed record per register with what was declared about
// it. Also the value enumerations those records carry (masks, usages, interpolation modes,
// resource and return types).
//
// Every set has a fixed limit: registers 0 to limit - 1 can be declared; anything at or beyond
// it is ignored by every operation and reads as zero. Declaring and the record setters are
// separate: the shader declares a register and then fills its record.
//
// The records are packed with no gaps and read field by field by the stage code, so their bit
// layouts are exact (bit 0 is the least significant bit of a record's first byte). Every
// record setter masks its value to the width of its field, so an out-of-range value never
// reaches a neighbouring field.
//
// Compress shrinks the bit storage and the record array to the declared range once a shader is
// complete; the set can still be read and declared into afterwards (storage grows again).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GHAL3D/ObjectLifetime.h"
#include "GHAL3D/allocator"
#include "GHAL3D/shader/SShaderToken.h"
#include "tSTD/CArray.h"
#include "tSTD/CBitSet.h"
#include "tSTD/CObject.h"
#include "tSTD/CString.h"

namespace GHAL3D
{
// Channel bits of a register: x 1, y 2, z 4, w 8.
enum SHADER_MASK : uint32_t
{
    SHADER_MASK_NONE = 0,
    SHADER_MASK_X = 1,
    SHADER_MASK_Y = 2,
    SHADER_MASK_Z = 4,
    SHADER_MASK_W = 8,
    SHADER_MASK_XY = 3,
    SHADER_MASK_XYZ = 7,
    SHADER_MASK_XYZW = 15,
};

// What a register channel carries; 6 bits wide in every record.
enum SHADER_USAGE : uint32_t
{
    SHADER_USAGE_NONE = 0,
    SHADER_USAGE_POSITION = 1,
    SHADER_USAGE_DEPTH = 2,
    SHADER_USAGE_3 = 3,
    SHADER_USAGE_4 = 4,
    SHADER_USAGE_5 = 5,
    SHADER_USAGE_6 = 6,
    SHADER_USAGE_POINT_SIZE = 7,
    SHADER_USAGE_TEXTURE_COORDINATE = 8,
    SHADER_USAGE_9 = 9,
    SHADER_USAGE_10 = 10,
    SHADER_USAGE_11 = 11,
    SHADER_USAGE_COLOR = 12,
    SHADER_USAGE_SECONDARY_COLOR = 13,
    SHADER_USAGE_FOG_COORDINATE = 14,
    SHADER_USAGE_FOG = 15,
    SHADER_USAGE_EDGE_FLAG = 16,
    SHADER_USAGE_BACK_COLOR = 17,
    SHADER_USAGE_BACK_SECONDARY_COLOR = 18,
    SHADER_USAGE_CLIP_DISTANCE = 19,
    SHADER_USAGE_20 = 20,
    SHADER_USAGE_CULL_DISTANCE = 21,
    SHADER_USAGE_RENDER_TARGET_ARRAY_INDEX = 22,
    SHADER_USAGE_VIEWPORT_ARRAY_INDEX = 23,
    SHADER_USAGE_24 = 24,
    SHADER_USAGE_PRIMITIVE_ID = 25,
    SHADER_USAGE_26 = 26,
    SHADER_USAGE_SAMPLE_INDEX = 27,
    SHADER_USAGE_OUTPUT_MASK = 28,
    SHADER_USAGE_VERTEX_HEADER = 45,
};

// How an input is interpolated; 4 bits wide. 1 takes the default of the input's usage.
enum SHADER_INTERPOLATION_MODE : uint32_t
{
    SHADER_INTERPOLATION_MODE_NONE = 0,
    SHADER_INTERPOLATION_MODE_DEFAULT = 1,
    SHADER_INTERPOLATION_MODE_CONSTANT = 2,
    SHADER_INTERPOLATION_MODE_SMOOTH = 3,
    SHADER_INTERPOLATION_MODE_SMOOTH_CENTROID = 4,
    SHADER_INTERPOLATION_MODE_POSITION = 5,
};

// Dimension of a resource; 4 bits wide. 2 to 6 are the one-, two- and three-dimensional kinds,
// 7 and 8 the cube kinds.
enum SHADER_RESOURCE_TYPE : uint32_t
{
    SHADER_RESOURCE_TYPE_NONE = 0,
    SHADER_RESOURCE_TYPE_BUFFER = 1,
    SHADER_RESOURCE_TYPE_TEXTURE_1D = 2,
    SHADER_RESOURCE_TYPE_TEXTURE_1D_ARRAY = 3,
    SHADER_RESOURCE_TYPE_TEXTURE_2D = 4,
    SHADER_RESOURCE_TYPE_TEXTURE_2D_ARRAY = 5,
    SHADER_RESOURCE_TYPE_TEXTURE_3D = 6,
    SHADER_RESOURCE_TYPE_TEXTURE_CUBE = 7,
    SHADER_RESOURCE_TYPE_TEXTURE_CUBE_ARRAY = 8,
};

// Element type a resource returns; 3 bits wide. 0 to 4 are the typed kinds.
enum SHADER_RESOURCE_RETURN_TYPE : uint32_t
{
    SHADER_RESOURCE_RETURN_TYPE_0 = 0,
    SHADER_RESOURCE_RETURN_TYPE_1 = 1,
    SHADER_RESOURCE_RETURN_TYPE_2 = 2,
    SHADER_RESOURCE_RETURN_TYPE_3 = 3,
    SHADER_RESOURCE_RETURN_TYPE_4 = 4,
    SHADER_RESOURCE_RETURN_TYPE_RAW = 5,
    SHADER_RESOURCE_RETURN_TYPE_STRUCTURED = 6,
};

namespace ShaderDeclBits
{
// Reads `width` (at most 32) bits starting at bit `first` of a little-endian byte record.
uint32_t Get(const uint8_t* bytes, unsigned int first, unsigned int width);
// Replaces those bits with the low `width` bits of value; every other bit is kept.
void Put(uint8_t* bytes, unsigned int first, unsigned int width, uint32_t value);
} // namespace ShaderDeclBits

// Input record, 9 bytes: mask (bits 0-3), interpolation mode (4-7), indexed (8), usage per
// channel (6 bits, channel c at 9 + 6c), usage index per channel (8 bits, channel c at
// 33 + 8c).
struct SShaderInputDeclType
{
    uint8_t m_bytes[9];

    uint32_t GetMask() const { return ShaderDeclBits::Get(m_bytes, 0, 4); }
    void SetMask(uint32_t mask) { ShaderDeclBits::Put(m_bytes, 0, 4, mask); }
    uint32_t GetInterpolationMode() const { return ShaderDeclBits::Get(m_bytes, 4, 4); }
    void SetInterpolationMode(uint32_t mode) { ShaderDeclBits::Put(m_bytes, 4, 4, mode); }
    bool IsIndexed() const { return ShaderDeclBits::Get(m_bytes, 8, 1) != 0; }
    void SetIndexed(bool indexed) { ShaderDeclBits::Put(m_bytes, 8, 1, indexed ? 1u : 0u); }
    uint32_t GetUsage(unsigned int c) const { return ShaderDeclBits::Get(m_bytes, 9 + 6 * c, 6); }
    void SetUsage(unsigned int c, uint32_t usage)
    {
        ShaderDeclBits::Put(m_bytes, 9 + 6 * c, 6, usage);
    }
    uint32_t GetUsageIndex(unsigned int c) const
    {
        return ShaderDeclBits::Get(m_bytes, 33 + 8 * c, 8);
    }
    void SetUsageIndex(unsigned int c, uint32_t index)
    {
        ShaderDeclBits::Put(m_bytes, 33 + 8 * c, 8, index);
    }
};

// Output record, 7 bytes: mask (bits 0-3), indexed (4), usage per channel (6 bits, channel c
// at 5 + 6c), usage index per channel (6 bits, channel c at 29 + 6c).
struct SShaderOutputDeclType
{
    uint8_t m_bytes[7];

    uint32_t GetMask() const { return ShaderDeclBits::Get(m_bytes, 0, 4); }
    void SetMask(uint32_t mask) { ShaderDeclBits::Put(m_bytes, 0, 4, mask); }
    bool IsIndexed() const { return ShaderDeclBits::Get(m_bytes, 4, 1) != 0; }
    void SetIndexed(bool indexed) { ShaderDeclBits::Put(m_bytes, 4, 1, indexed ? 1u : 0u); }
    uint32_t GetUsage(unsigned int c) const { return ShaderDeclBits::Get(m_bytes, 5 + 6 * c, 6); }
    void SetUsage(unsigned int c, uint32_t usage)
    {
        ShaderDeclBits::Put(m_bytes, 5 + 6 * c, 6, usage);
    }
    uint32_t GetUsageIndex(unsigned int c) const
    {
        return ShaderDeclBits::Get(m_bytes, 29 + 6 * c, 6);
    }
    void SetUsageIndex(unsigned int c, uint32_t index)
    {
        ShaderDeclBits::Put(m_bytes, 29 + 6 * c, 6, index);
    }
};

// Resource record, 14 bytes: byte 0 holds the resource type (bits 0-3) and the return type
// (bits 4-6); then the stride, the byte or structure count and the offset in thread-group
// shared memory as little-endian 32-bit values at bytes 1, 5 and 9; byte 13 bit 0 is the access
// coherency.
struct SShaderResourceDeclType
{
    uint8_t m_types;
    uint8_t m_stride[4];
    uint8_t m_byteOrStructCount[4];
    uint8_t m_tgsmOffset[4];
    uint8_t m_accessCoherency;
};

// Indexed temporary array record: the array's size.
struct SShaderIndexedTemporaryArrayDeclType
{
    uint32_t m_size;
};

static_assert(sizeof(SShaderInputDeclType) == 9, "input records are 9 bytes");
static_assert(sizeof(SShaderOutputDeclType) == 7, "output records are 7 bytes");
static_assert(sizeof(SShaderResourceDeclType) == 14, "resource records are 14 bytes");
static_assert(offsetof(SShaderResourceDeclType, m_stride) == 1, "stride at byte 1");
static_assert(offsetof(SShaderResourceDeclType, m_byteOrStructCount) == 5, "count at byte 5");
static_assert(offsetof(SShaderResourceDeclType, m_tgsmOffset) == 9, "offset at byte 9");
static_assert(offsetof(SShaderResourceDeclType, m_accessCoherency) == 13, "coherency at 13");
static_assert(sizeof(SShaderIndexedTemporaryArrayDeclType) == 4, "array sizes are 32 bits");

// The registers of one file that a shader declares.
class CShaderDecl : public tSTD::CObject<CAllocator>
{
public:
    using CDeclaredBits = tSTD::CBitSet<CAllocator>;

    // Makes a set for registers 0 to limit - 1 holding one reference: 1, or 8 (out is null)
    // when its storage cannot be made.
    static RETVAL Create(unsigned int limit, CShaderDecl*& out);
    // Releases one reference (destroying the set at zero) and nulls the pointer.
    template <class T> static void Delete(T*& set) { DeleteObject(set); }

    // Shrinks the storage to registers 0 to the highest declared one; frees it all when none
    // is declared.
    virtual void Compress();
    virtual void Print(SHADER_REGISTER_FILE file, tSTD::CString<CAllocator>& out) const;
    // Makes the bit storage (and, for the kinds, the record array) at the full limit: 1, or 8.
    virtual RETVAL Initialize();

    // Nothing happens for a register at or beyond the limit or once the storage was freed.
    void Declare(unsigned int i);
    void UnDeclare(unsigned int i);
    bool IsDeclared(unsigned int i) const;
    // The first register at or after i that is not declared: i itself when i is not below the
    // limit or there is no bit storage; the limit when every register from i up is declared.
    unsigned int GetNextUndeclared(unsigned int i) const;

    unsigned int GetMaxNumber() const { return m_max; }
    unsigned int GetMinNumber() const { return m_min; }
    unsigned int GetCount() const { return m_count; }
    unsigned int GetLimit() const { return m_limit; }
    // The bit storage (null after a Compress of an empty set), for tests and diagnostics.
    const CDeclaredBits* GetDeclaredBits() const { return m_declared; }

protected:
    explicit CShaderDecl(unsigned int limit) : m_min(limit), m_limit(limit) {}
    ~CShaderDecl() override;

    template <class T> static RETVAL CreateSet(unsigned int limit, T*& out)
    {
        return CompleteCreate(new T(limit), out);
    }

    // The bit storage alone (what the plain set's Initialize and Compress do).
    RETVAL InitializeBits();
    // Resizes the bit storage to n bits, or frees it for 0.
    void CompressBits(unsigned int n);
    // max + 1 when something is declared, else 0.
    unsigned int CompressedLength() const { return m_count > 0 ? m_max + 1 : 0; }

private:
    CDeclaredBits* m_declared = nullptr;
    unsigned int m_max = 0;
    unsigned int m_min;
    unsigned int m_count = 0;
    const unsigned int m_limit;
};

// A set with one packed record per register. The record array starts with one zeroed record
// per register up to the limit and grows again (never beyond the limit) when a record beyond
// it is written after a Compress; a register without a record reads as all zero.
template <class Record> class CShaderRecordDecl : public CShaderDecl
{
public:
    using CRecordArray = tSTD::CArray<Record, CAllocator>;

    void Compress() override;
    RETVAL Initialize() override;

    // The record array (null after a Compress of an empty set), for tests and diagnostics.
    const CRecordArray* GetRecords() const { return m_records; }

protected:
    explicit CShaderRecordDecl(unsigned int limit) : CShaderDecl(limit) {}
    ~CShaderRecordDecl() override;

    // Record i, or a zero record when there is none.
    Record ReadRecord(unsigned int i) const;
    // Applies edit to record i, growing the array to hold it; false, with nothing changed,
    // when there is no array, i is not below the limit or the array cannot grow.
    template <class Edit> bool EditRecord(unsigned int i, Edit&& edit)
    {
        if (m_records == nullptr || i >= GetLimit())
        {
            return false;
        }
        Record record = m_records->GetElement(i);
        edit(record);
        return m_records->SetElement(i, record);
    }
    bool HasRecord(unsigned int i) const
    {
        return m_records != nullptr && m_records->IsValidIndex(i);
    }

private:
    CRecordArray* m_records = nullptr;
};

// Input and output sets share the indexed-register bookkeeping.
template <class Record> class CShaderIORegisterDecl : public CShaderRecordDecl<Record>
{
public:
    // Adds the channels to the register's mask (never removes any).
    void SetMask(unsigned int i, SHADER_MASK mask);
    SHADER_MASK GetMask(unsigned int i) const;
    // Sets or clears the register's indexed bit; setting it also sets has-indexing, which is
    // never cleared.
    void SetIndexed(unsigned int i, bool indexed);
    bool IsIndexed(unsigned int i) const;
    bool HasIndexing() const { return m_hasIndexing != 0; }
    // Whether register i has a record (it reads as zero otherwise).
    bool HasRecordFor(unsigned int i) const { return this->HasRecord(i); }

protected:
    explicit CShaderIORegisterDecl(unsigned int limit) : CShaderRecordDecl<Record>(limit) {}

    uint8_t m_hasIndexing = 0;
    unsigned int m_maxIndexed = 0;
    unsigned int m_minIndexed = 0;
    unsigned int m_numIndexed = 0;
};

class CShaderInputDecl : public CShaderIORegisterDecl<SShaderInputDeclType>
{
public:
    static RETVAL Create(unsigned int limit, CShaderInputDecl*& out)
    {
        return CreateSet(limit, out);
    }
    static void Delete(CShaderInputDecl*& set) { CShaderDecl::Delete(set); }

    void SetUsage(unsigned int i, SHADER_CHANNEL c, SHADER_USAGE usage);
    SHADER_USAGE GetUsage(unsigned int i, SHADER_CHANNEL c) const;
    void SetUsageIndex(unsigned int i, SHADER_CHANNEL c, unsigned int index);
    unsigned int GetUsageIndex(unsigned int i, SHADER_CHANNEL c) const;
    void SetInterpolationMode(unsigned int i, SHADER_INTERPOLATION_MODE mode);
    SHADER_INTERPOLATION_MODE GetInterpolationMode(unsigned int i) const;

    void SetMaxIndexedInputRegisterNum(unsigned int n) { m_maxIndexed = n; }
    unsigned int GetMaxIndexedInputRegisterNum() const { return m_maxIndexed; }
    void SetMinIndexedInputRegisterNum(unsigned int n) { m_minIndexed = n; }
    unsigned int GetMinIndexedInputRegisterNum() const { return m_minIndexed; }
    void SetNumIndexedInputRegisters(unsigned int n) { m_numIndexed = n; }
    unsigned int GetNumIndexedInputRegisters() const { return m_numIndexed; }

protected:
    friend class CShaderDecl;
    explicit CShaderInputDecl(unsigned int limit) : CShaderIORegisterDecl(limit) {}
};

class CShaderOutputDecl : public CShaderIORegisterDecl<SShaderOutputDeclType>
{
public:
    static RETVAL Create(unsigned int limit, CShaderOutputDecl*& out)
    {
        return CreateSet(limit, out);
    }
    static void Delete(CShaderOutputDecl*& set) { CShaderDecl::Delete(set); }

    // Replaces both the usage and the usage index of channel c.
    void SetUsage(unsigned int i, SHADER_CHANNEL c, SHADER_USAGE usage, unsigned int index);
    SHADER_USAGE GetUsage(unsigned int i, SHADER_CHANNEL c) const;
    unsigned int GetUsageIndex(unsigned int i, SHADER_CHANNEL c) const;

    void SetMaxIndexedOutputRegisterNum(unsigned int n) { m_maxIndexed = n; }
    unsigned int GetMaxIndexedOutputRegisterNum() const { return m_maxIndexed; }
    void SetMinIndexedOutputRegisterNum(unsigned int n) { m_minIndexed = n; }
    unsigned int GetMinIndexedOutputRegisterNum() const { return m_minIndexed; }
    void SetNumIndexedOutputRegisters(unsigned int n) { m_numIndexed = n; }
    unsigned int GetNumIndexedOutputRegisters() const { return m_numIndexed; }

protected:
    friend class CShaderDecl;
    explicit CShaderOutputDecl(unsigned int limit) : CShaderIORegisterDecl(limit) {}
};

// Resources, unordered-access views and shared-memory declarations.
class CShaderResourceDecl : public CShaderRecordDecl<SShaderResourceDeclType>
{
public:
    static RETVAL Create(unsigned int limit, CShaderResourceDecl*& out)
    {
        return CreateSet(limit, out);
    }
    static void Delete(CShaderResourceDecl*& set) { CShaderDecl::Delete(set); }

    void SetResourceType(unsigned int i, SHADER_RESOURCE_TYPE type);
    SHADER_RESOURCE_TYPE GetResourceType(unsigned int i) const;
    void SetReturnType(unsigned int i, SHADER_RESOURCE_RETURN_TYPE type);
    SHADER_RESOURCE_RETURN_TYPE GetReturnType(unsigned int i) const;
    void SetStride(unsigned int i, unsigned int stride);
    unsigned int GetResourceStride(unsigned int i) const;
    void SetByteOrStructCount(unsigned int i, unsigned int count);
    unsigned int GetByteOrStructCount(unsigned int i) const;
    void SetTGSMOffset(unsigned int i, unsigned int offset);
    unsigned int GetTGSMOffset(unsigned int i) const;
    void SetAccessCoherency(unsigned int i, bool coherent);
    bool GetAccessCoherency(unsigned int i) const;

protected:
    friend class CShaderDecl;
    explicit CShaderResourceDecl(unsigned int limit) : CShaderRecordDecl(limit) {}
};

class CShaderIndexedTemporaryArrayDecl
    : public CShaderRecordDecl<SShaderIndexedTemporaryArrayDeclType>
{
public:
    static RETVAL Create(unsigned int limit, CShaderIndexedTemporaryArrayDecl*& out)
    {
        return CreateSet(limit, out);
    }
    static void Delete(CShaderIndexedTemporaryArrayDecl*& set) { CShaderDecl::Delete(set); }

    void SetSize(unsigned int i, unsigned int size);
    unsigned int GetSize(unsigned int i) const;

protected:
    friend class CShaderDecl;
    explicit CShaderIndexedTemporaryArrayDecl(unsigned int limit) : CShaderRecordDecl(limit) {}
};
} // namespace GHAL3D
