// CGen4SetupKernelProgram.h: GHAL3D::CGen4SetupKernelProgram, the strips-and-fans (setup)
// kernel: the EU program the strips-and-fans unit runs once per primitive. It reads the
// primitive's vertices from the URB, computes for every attribute the pixel stage reads the
// interpolation coefficients, and writes them back to the URB.
//
// Everything about the kernel is decided by its cache key (SGen4SetupKernelProgramCacheKey),
// which the cache entry owns and which must outlive the program. The program builds the
// attribute layout that all three compile drivers (point, line, triangle) share:
//   - the element slot table: where each of the first 32 outputs of the previous stage lies
//     in one vertex's URB data (two 4-dword slots per 256-bit register);
//   - the active element list: one record per attribute the kernel sets up, position first,
//     then the barycentric record, the clip distances and the pixel-shader inputs in order;
//   - the colour and fog classification, which decides the default colours the kernel reads
//     from its constant data, and the back-colour locations for two-sided colour;
//   - the default-value code, which points records the previous stage does not write at a
//     register of (0, 0, 0, 1) or at the default colours;
//   - the default interpolation mode of an input that asks for the default.
//
// The list holds at most 32 records; a key that needs more (position, barycentric record,
// clip distances and inputs together) is refused: the list comes back empty and the compile
// fails with 2.
//
// Initialize chooses the compile driver from the key's geometry and fill modes: the point,
// the line or the triangle kernel. Each driver lays out the registers (the payload, the
// constant register of the default colours, V vertices of URB data, the inverse determinant,
// the default value and the barycentric value registers, then the working registers),
// emits the determinant inversion, the default-value code and the barycentric values, and
// hands over to the coefficient routine of its class:
//   - CGen4SetupKernelProgramTriangle.cpp: what the three share (the inverse determinant,
//     the barycentric values, the Z and 1/W substitution, the perspective rule and multiply,
//     the triangle plane equation) and the triangle routine;
//   - CGen4SetupKernelProgramLinePoint.cpp: the line and the point routines and the point
//     sprites;
//   - CGen4SetupKernelProgramFlatShading.cpp: the provoking-vertex jump tables of constant
//     (flat) attributes and the two-sided colour copy;
//   - CGen4SetupKernelProgramDrivers.cpp: the drivers and the gather of the working
//     registers.
// The coefficient routines write, per pair of active records, three rows to the URB entry:
// the X slopes, the Y slopes and the constant terms of the pair's eight channels; the write
// of the last pair ends the thread.
#pragma once

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"
#include "GHAL3D/gen4/state/keys/SGen4SetupKernelProgramCacheKey.h"

namespace GHAL3D
{
class CGen4SetupKernelLibrary;
class CGen4GeometryShaderKernelProgram;
class CVertexShader;
class CGeometryShader;
class CStreamOutput;
struct SGen4GeometryShaderKernelProgramCacheKey;

// One attribute the setup kernel sets up.
struct SGen4SetupActiveElement
{
    // Register offset of the attribute inside one vertex's URB data (slot / 2); a GRF number
    // when SourceIsAbsoluteRegister is set.
    unsigned int SourceRegister;
    // Dword offset inside that register: 0 or 4.
    unsigned int SourceSubRegister;
    // The SPreUnitOutput element (previous-stage output) that supplies the attribute.
    unsigned int PreUnitElementIndex;
    // The SPostUnitInput element (pixel-shader input) that receives it;
    // SETUP_NO_POST_UNIT_ELEMENT for none.
    unsigned int PostUnitElementIndex;
    // The previous stage does not supply the attribute, or an override forces the default.
    bool UseDefaultValue;
    // SourceRegister is a GRF that holds the value for every vertex.
    bool SourceIsAbsoluteRegister;
    // With the above: vertex v's value lies in SourceRegister + v (the barycentric record).
    bool AddVertexIndexToRegister;
    // Channel-x usage index of the SPreUnitOutput element.
    unsigned int UsageIndex;
    bool IsPrimaryColor;
    bool IsSecondaryColor;
    // Where the back-facing colours lie in the vertex data (two-sided colour).
    unsigned int BackPrimaryColorRegister;
    unsigned int BackPrimaryColorSubRegister;
    unsigned int BackSecondaryColorRegister;
    unsigned int BackSecondaryColorSubRegister;
    bool IsBarycentric;
    // The record made for the key's fog source index.
    bool IsFog;
    // The SPostUnitInput element holds usage 25 (primitive id) in some channel.
    bool UsesPrimitiveId;
};

// One texture coordinate the previous stage writes for a pixel-shader input.
struct SGen4SetupTextureCoordinate
{
    unsigned int PreUnitElementIndex;
    unsigned int PostUnitElementIndex;
    unsigned int Register;    // slot / 2
    unsigned int SubRegister; // (slot % 2) * 4
    // Not read by the setup kernel.
    unsigned char Reserved;
};

// The previous stage's elements in the order of the attribute slots of one vertex's URB data:
// the pixel-shader inputs that read a primitive id the previous stage does not write, then
// the enabled previous-stage outputs 0 to 31. Entries past the list's end hold
// SETUP_NO_ELEMENT. The list has 32 entries: slots beyond them (outputs 32 and 33, or a slot
// pushed out by a primitive id) have no entry and are never treated as constant.
struct SGen4SetupAttributeOrderList
{
    static constexpr unsigned int MAX_ENTRIES = 32;
    static constexpr unsigned int SETUP_NO_ELEMENT = 0xFFFFFFFF;
    unsigned int Element[MAX_ENTRIES];
};

class CGen4SetupKernelProgram : public CGen4KernelProgram
{
public:
    static constexpr unsigned int MAX_ACTIVE_ELEMENTS = 32;
    static constexpr unsigned int MAX_TEXTURE_COORDINATE_RECORDS = 32;
    // The element slot table covers the first 32 outputs of the previous stage.
    static constexpr unsigned int SLOT_TABLE_ENTRIES = 32;
    static constexpr unsigned int SETUP_NO_POST_UNIT_ELEMENT = 0x1FFFFFFF;
    static constexpr unsigned int SETUP_NO_SLOT = 0xFFFFFFFF;

    // The compile driver a key asks for.
    enum SETUP_KERNEL
    {
        SETUP_KERNEL_NONE,     // no kernel is defined for the key
        SETUP_KERNEL_POINT,    // geometry 0; geometry 2 with both fill modes point
        SETUP_KERNEL_LINE,     // geometry 1; geometry 2 with both fill modes wireframe
        SETUP_KERNEL_TRIANGLE, // geometry 2 with both fill modes solid
    };

    // Allocates and constructs the program for the key, takes the first reference and runs
    // Initialize; on a result without bit 0 the program is released and out is null. The
    // shaders, the stream output and the geometry-shader key are not read: the program
    // depends on the setup key alone. Initialize's result is returned unchanged; 8 when the
    // program cannot be allocated, 2 for a null key (nothing is made).
    static RETVAL Create(const void* globalData, PLATFORM platform,
                         const G4HDL::S3DKernelHardwareCapabilities& caps,
                         CVertexShader* vertexShader, CGeometryShader* geometryShader,
                         CStreamOutput* streamOutput, const SGen4SetupKernelProgramCacheKey* key,
                         const SGen4GeometryShaderKernelProgramCacheKey* geometryShaderKey,
                         CGen4SetupKernelProgram*& out);
    // Drops one reference (the program is destroyed at the last) and nulls p; a null pointer
    // is only nulled.
    static void Delete(CGen4SetupKernelProgram*& p);

    // Keeps the key pointer (a null key reads as all zero) and zeroes the layout.
    CGen4SetupKernelProgram(const void* globalData, PLATFORM platform,
                            const G4HDL::S3DKernelHardwareCapabilities& caps,
                            const SGen4SetupKernelProgramCacheKey* key);
    // Releases the library, then the base releases the stream. The key is not freed.
    ~CGen4SetupKernelProgram() override;

    // The base initialisation, the library, the compile driver of the key, then the
    // dependency and compaction passes; the unit-state facts (binding-table entry count, URB
    // entry read offset 1, constant URB entry read offset 0 and length) are set whatever the
    // driver's outcome. Returns the result of the last step that ran.
    RETVAL Initialize() override;
    // i plus the system-thread binding-table entry count.
    unsigned int GetResourceBindingTableIndex(unsigned int i) override;
    // The setup kernel never chains a geometry-shader program: null.
    virtual CGen4GeometryShaderKernelProgram* GeometryShaderKernelProgram() const;

    // 0 or 1: the 256-bit constant register that carries the default colours.
    unsigned int GetConstantURBEntryReadLength() const { return m_ConstantURBReadLength; }
    unsigned int GetConstantURBEntryReadOffset() const { return 0; }
    // The system-thread binding-table entry count.
    unsigned int ComputeBindingTableEntryCount() const;
    // Every attribute channel: 0xFF.
    unsigned int AttributeUsageMask(unsigned int, unsigned int) const { return 0xFF; }

    // The driver for the key: by geometry, and for triangles by the two fill modes.
    SETUP_KERNEL SelectCompileDriver() const;
    // Attribute slots per vertex: the enabled entries among all 34 SPreUnitOutput elements,
    // plus one for every enabled pixel-shader input with usage 25 (primitive id) while no
    // previous-stage output among the first 32 carries it.
    unsigned int GetAttributeCount() const;
    // 256-bit registers of one vertex's URB data: the attribute count / 2, rounded up.
    unsigned int GetVertexRegisterStride() const;

    // Fills the element slot table, the active element list and the texture-coordinate list
    // (list may be null: nothing is recorded); returns the active element count, also stored
    // in the program, and stores the texture-coordinate count through count (when not null).
    // 0, with an empty list and a count of 0, when the key needs more than 32 records.
    unsigned int BuildActiveVertexElementsList(SGen4SetupTextureCoordinate* list,
                                               unsigned int* count);
    // The first records of the list on a filled slot table: the position (from the given
    // element), the barycentric record when the key asks for it, one record per delivered
    // clip-distance output. Returns the index of the next free record (the count so far).
    unsigned int BuildVertexElementsListHeader(unsigned int positionElement);
    // The colour and fog classification of the list; returns the constant colour count (0,
    // 1 or 2 default colours needed).
    unsigned int ProcessCURBEData();
    // The back-colour locations of the colour records. Always 1.
    RETVAL FindBackColors();
    // Emits the default-value code and points the default records at their values; needs
    // the library (2 before Initialize made it) and the constant and vertex data registers
    // of the driver. Returns the first failing result word, or 1.
    RETVAL ProcessDefaultValues(unsigned int vertexRegisterStride);
    // The first texture-coordinate record whose previous-stage or pixel-shader element has
    // channel-x usage 8 and whose previous-stage element's channel-x usage index is
    // usageIndex: its position through result and 1; 0 (result untouched) when there is
    // none, the count is 0 or a pointer is null.
    unsigned int FindTextureCoordinate(unsigned int* result, unsigned int usageIndex,
                                       const SGen4SetupTextureCoordinate* list,
                                       unsigned int count) const;
    // The interpolation mode an input with mode 1 (default) gets: 2 (constant) for no input,
    // 5 for the position, the key's colour, texture-coordinate or fog default by usage, else
    // 2.
    SHADER_INTERPOLATION_MODE DetermineDefaultInterpolationMode(unsigned int postUnitElement) const;

    // The shared part of every compile driver after the payload: the list, the
    // classification (constant colour count and constant URB read length) and, with
    // two-sided colour, the back colours. 2 when the list would need more than 32 records.
    RETVAL PrepareAttributeLayout(SGen4SetupTextureCoordinate* list, unsigned int& count);

    const SGen4SetupKernelProgramCacheKey& Key() const { return *m_pKey; }

    // Channel usages of a key's element: the usage of one channel; whether some channel, or
    // channel x, holds the usage; bit c set for every channel c that holds it.
    static SHADER_USAGE UsageOf(const SURBElementDeclExt& element, unsigned int channel);
    static bool HasUsage(const SURBElementDeclExt& element, SHADER_USAGE usage);
    static bool HasChannelXUsage(const SURBElementDeclExt& element, SHADER_USAGE usage);
    static unsigned short ChannelMask(const SURBElementDeclExt& element, SHADER_USAGE usage);

protected:
    // The compile drivers: each builds its kernel into the program's stream and sets the URB
    // payload start register, the URB entry read length, the GRF register count (also after
    // a failure) and, through its coefficient routine, the URB allocation size. 2 without
    // emitting anything when the key has no attribute slot or needs more than 32 records;
    // otherwise the first failing result word, or 1.
    RETVAL CompilePointSetupKernel();
    RETVAL CompileLineSetupKernel();
    RETVAL CompileTriangleSetupKernel();
    // Steps 1 and 2 of Initialize: the base initialisation (the stream) and the library.
    RETVAL InitializeLibrary();

    // What the three kernels share (CGen4SetupKernelProgramTriangle.cpp).
    //
    // One send to the math box, appended raw: destination (8 float channels) := 1 / each of
    // the eight dwords of the determinant's register, so channel 2 holds 1 / determinant.
    RETVAL InvertDeterminant(const SKernelProgramRegister& destination,
                             const SKernelProgramRegister& determinant);
    // Three fresh GRFs B0 = 0, B1 = (1/W1, 0, 1, 0 | 1, 0, 1, 0), B2 = (0, 1/W2, 0, 1 | 0, 1, 0,
    // 1); the first barycentric record is pointed at B0. First failing result, else 1.
    RETVAL GenerateBaryCoordinates();
    // mov (2) of the vertex's Z and 1/W into channels sub and sub + 1 of W, appended raw.
    RETVAL CopyZInvW(const SKernelProgramRegister& w, const SKernelProgramRegister& z,
                     unsigned int sub);
    // The channels of a pair that are multiplied by 1/W: bits 0-3 the first attribute (pre-
    // and post-unit element indices A), bits 4-7 the second (B; ignored when the pair mask is
    // 15).
    unsigned int PerspectiveCorrectionMask(unsigned int preA, unsigned int postA, unsigned int preB,
                                           unsigned int postB, unsigned int pairMask) const;
    // The perspective multiply of the three, two or one working registers by their 1/W under
    // the mask: the flag register takes the mask when it differs from the pair mask (and is
    // not 255), and the pair mask again afterwards when the pair is predicated. Nothing for a
    // mask of 0.
    RETVAL PerspectiveCorrectionTriangle(
        const SKernelProgramRegister& w0, const SKernelProgramRegister& w1,
        const SKernelProgramRegister& w2, const SKernelProgramRegister& inverseW0,
        const SKernelProgramRegister& inverseW1, const SKernelProgramRegister& inverseW2,
        unsigned int mask, unsigned int pairMask, G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    RETVAL PerspectiveCorrectionLine(const SKernelProgramRegister& w0,
                                     const SKernelProgramRegister& w1,
                                     const SKernelProgramRegister& inverseW0,
                                     const SKernelProgramRegister& inverseW1, unsigned int mask,
                                     unsigned int pairMask,
                                     G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    RETVAL PerspectiveCorrectionPoint(const SKernelProgramRegister& w,
                                      const SKernelProgramRegister& inverseW, unsigned int mask,
                                      unsigned int pairMask,
                                      G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    // mov (1) of one float channel from src.srcSub to dst.dstSub.
    RETVAL BarycentricSetupCopy(const SKernelProgramRegister& dst,
                                const SKernelProgramRegister& src, unsigned int dstSub,
                                unsigned int srcSub);

    // The triangle kernel's coefficients: the flat-shading jump table, then per pair of
    // records the gather, the Z and 1/W substitution, the perspective multiply, the plane
    // equation and the URB write (or the barycentric rows). The texture-coordinate list is not
    // read. First failing result, else 1; the URB allocation size is the pairs times the URB
    // write stride.
    RETVAL CalculateTriangleInterpolationCoefficients(unsigned int attributeCount,
                                                      unsigned int vertexRegisterStride,
                                                      SGen4SetupTextureCoordinate* coordinates,
                                                      unsigned int coordinateCount,
                                                      const SKernelProgramRegister& inverseDet);
    // The same for lines (two vertices, slopes from the one edge delta) and points (vertex 0's
    // values in all three working registers, point-sprite coordinates); the point routine
    // also ignores the attribute count.
    RETVAL CalculateLineInterpolationCoefficients(unsigned int attributeCount,
                                                  unsigned int vertexRegisterStride,
                                                  SGen4SetupTextureCoordinate* coordinates,
                                                  unsigned int coordinateCount,
                                                  const SKernelProgramRegister& inverseDet);
    RETVAL CalculatePointInterpolationCoefficients(unsigned int attributeCount,
                                                   unsigned int vertexRegisterStride,
                                                   SGen4SetupTextureCoordinate* coordinates,
                                                   unsigned int coordinateCount,
                                                   const SKernelProgramRegister& inverseDet);
    // The point-sprite block: when any texture coordinate has sprites enabled, vertex 0's
    // data is copied over vertices 1 and 2, six GRFs take the sprite coordinates of the two
    // origin modes and the sprite records are redirected to them. spritesActive (when not
    // null) tells whether it ran. First failing result, else 1.
    RETVAL PointSprites(unsigned int vertexRegisterStride, bool* spritesActive);

    // The gather of pair k of P into the working registers (CGen4SetupKernelProgramDrivers.cpp):
    // the record at the element cursor into channels 0-3 of every vertex's register and, for a
    // pair of two, the next record into channels 4-7 (the cursor then moves on by 2). Returns
    // the pair channel mask (15 for a last pair of one record, else 255) and sets *last for
    // the last pair; the first failing emission lands in result, which stays untouched while
    // the emissions succeed.
    unsigned int SetupWorkingRegisters(unsigned int vertexRegisterStride,
                                       const SKernelProgramRegister& w0,
                                       const SKernelProgramRegister& w1,
                                       const SKernelProgramRegister& w2, unsigned int pair,
                                       unsigned int pairCount, bool* last, RETVAL& result);
    // Lines: vertices 0 and 1.
    unsigned int SetupWorkingRegisters(unsigned int vertexRegisterStride,
                                       const SKernelProgramRegister& w0,
                                       const SKernelProgramRegister& w1, unsigned int pair,
                                       unsigned int pairCount, bool* last, RETVAL& result);
    // Points: every vertex reads vertex 0's data unless the sprites are active; colours
    // always come from vertex 0.
    unsigned int SetupWorkingRegisters(unsigned int vertexRegisterStride,
                                       const SKernelProgramRegister& w0,
                                       const SKernelProgramRegister& w1,
                                       const SKernelProgramRegister& w2, bool& spritesActive,
                                       unsigned int pair, unsigned int pairCount, bool* last,
                                       RETVAL& result);

    // Flat shading and two-sided colour (CGen4SetupKernelProgramFlatShading.cpp).
    //
    // Fills the attribute order list from the key; returns the number of entries.
    unsigned int BuildAttributeOrderList(SGen4SetupAttributeOrderList& list) const;
    // The list built from the key, and the number of registers holding a constant attribute.
    unsigned int FlatRegisterCount(unsigned int attributeCount, unsigned int vertexRegisterStride,
                                   SGen4SetupAttributeOrderList& list) const;
    // The interpolation mode of attribute slot s: that of the pixel-shader input with the
    // index of the slot's list entry (its default resolved), 0 for a disabled input or a
    // slot without an entry.
    unsigned int AttributeSlotMode(unsigned int slot, unsigned int attributeCount,
                                   const SGen4SetupAttributeOrderList& list) const;
    // Register r's flat mask: 0x0F when its first slot is constant, 0xF0 when its second is.
    unsigned int RegisterFlatMask(unsigned int r, unsigned int attributeCount,
                                  const SGen4SetupAttributeOrderList& list) const;
    // The registers of one vertex's data that hold a constant attribute (0 for stride 0).
    unsigned int
    CaluculateProvVtxInstructionsRequired(unsigned int attributeCount,
                                          unsigned int vertexRegisterStride,
                                          const SGen4SetupAttributeOrderList& list) const;
    // One copy per register with a constant half: 8 channels for both halves, 4 for one.
    RETVAL CopyProvokingVertexAttributes(unsigned int attributeCount,
                                         unsigned int vertexRegisterStride,
                                         const SGen4SetupAttributeOrderList& list,
                                         const SKernelProgramRegister& destination,
                                         const SKernelProgramRegister& source);
    // mul (1) of the provoking-vertex index by the block length k times the jump distance
    // scale, in place, appended raw: the index becomes the jump into the table.
    RETVAL ChangeProvVtxToRelativeAddress(const SKernelProgramRegister& provokingVertex,
                                          unsigned int blockLength);
    // The jump tables that copy the provoking vertex's constant attributes over the other
    // vertices' (nothing when no attribute is constant).
    RETVAL CopyProvokingVertexTriangle(unsigned int attributeCount,
                                       unsigned int vertexRegisterStride,
                                       const SKernelProgramRegister& provokingVertex,
                                       const SKernelProgramRegister& v0,
                                       const SKernelProgramRegister& v1,
                                       const SKernelProgramRegister& v2);
    RETVAL CopyProvokingVertexLine(unsigned int attributeCount, unsigned int vertexRegisterStride,
                                   const SKernelProgramRegister& provokingVertex,
                                   const SKernelProgramRegister& v0,
                                   const SKernelProgramRegister& v1);
    // For the record at the element cursor: the back-facing test of r1.0 bit 17 into f0.0,
    // the front colour into half secondHalf of destination, then the back colour over it for
    // a back-facing primitive. A record whose colour is a default (an absolute register) keeps
    // it on both faces.
    RETVAL TwoSidedColorCopy(const SKernelProgramRegister& destination,
                             unsigned int vertexRegisterOffset, unsigned int vertex,
                             bool secondHalf);
    // Whether the gather takes the two-sided copy for the record.
    bool UsesTwoSidedColor(const SGen4SetupActiveElement& record) const;

    // Vertices the chosen kernel holds: 1 point, 2 line, 3 triangle (and 3 for a key with no
    // kernel).
    unsigned int PrimitiveVertexCount() const;
    // Some previous-stage output among the first 32 writes the primitive id.
    bool PreviousStageWritesPrimitiveId() const;
    // Pixel-shader input i is enabled and reads the primitive id.
    bool ReadsPrimitiveId(unsigned int i) const;
    // The slots in front of the previous stage's data: one per input that reads a primitive
    // id the previous stage does not write.
    unsigned int PrimitiveIdSlots() const;
    // SPreUnitOutput element e reaches the kernel: among the first 32, and enabled.
    bool IsDelivered(unsigned int e) const;
    // The SPreUnitOutput element that feeds pixel-shader input i.
    unsigned int RemappedElement(unsigned int i) const;
    // The slot of element e; SETUP_NO_SLOT past the table or when e is not delivered.
    unsigned int SlotOf(unsigned int e) const;
    // Steps 1 and 2 of the list: the slots, the position and fog source elements.
    void BuildElementSlotTable(unsigned int& positionElement, unsigned int& fogSourceElement);
    // The next free record, zeroed with no pixel-shader element; null (and the overflow
    // flag set) when the list is full.
    SGen4SetupActiveElement* AppendRecord();
    // A pixel-shader input with a clip-distance usage: attaches it to the first clip-distance
    // record the first time and to the second afterwards; false when that record does not
    // exist (the input then gets a record of its own).
    bool AttachClipDistanceInput(unsigned int postUnitElement);

    // How many default colours the kernel reads from its constant data: 0, 1 or 2.
    unsigned int m_ConstantColorCount = 0;
    // The constant colour count / 2 rounded up, in 256-bit registers: 0 or 1.
    unsigned int m_ConstantURBReadLength = 0;
    // The GRF that receives the constant data: the payload register count.
    unsigned int m_ConstantRegister = 0;
    // The first GRF of vertex 0's URB data; vertex v starts at it + v * stride.
    unsigned int m_VertexDataRegister = 0;
    // The record the working-register routines are gathering.
    unsigned int m_ElementCursor = 0;
    unsigned int m_ElementSlot[SLOT_TABLE_ENTRIES] = {};
    SGen4SetupActiveElement m_ActiveElements[MAX_ACTIVE_ELEMENTS] = {};
    unsigned int m_ActiveElementCount = 0;
    // The key the program was made for; owned by the cache entry.
    const SGen4SetupKernelProgramCacheKey* m_pKey;
    // Indices in the active element list of the first clip-distance record and of the last
    // further one.
    unsigned int m_FirstClipDistanceRecord = 0;
    unsigned int m_SecondClipDistanceRecord = 0;
    // Clip-distance records made, and clip-distance inputs attached to them.
    unsigned int m_ClipDistanceRecordCount = 0;
    unsigned int m_ClipDistanceInputCount = 0;
    // The key needed more records than the list holds.
    bool m_ActiveElementListOverflow = false;

    // What the strips-and-fans unit delivers in the thread payload.
    const SKernelProgramRegister m_Determinant;     // r1.2
    const SKernelProgramRegister m_ProvokingVertex; // r1.1
    const SKernelProgramRegister m_DeltaX0;         // r1.3
    const SKernelProgramRegister m_DeltaX2;         // r1.4
    const SKernelProgramRegister m_DeltaY0;         // r1.5
    const SKernelProgramRegister m_DeltaY2;         // r1.6
    const SKernelProgramRegister m_Z0;              // r2.0
    const SKernelProgramRegister m_InverseW0;       // r2.1
    const SKernelProgramRegister m_Z1;              // r2.2
    const SKernelProgramRegister m_InverseW1;       // r2.3
    const SKernelProgramRegister m_Z2;              // r2.4
    const SKernelProgramRegister m_InverseW2;       // r2.5

    // Owned; made by Initialize.
    CGen4SetupKernelLibrary* m_pLibrary = nullptr;

private:
    // The driver of the kernel (the number of vertices it reserves data for is 3 for points and
    // triangles, 2 for lines).
    RETVAL CompileSetupKernel(SETUP_KERNEL kernel);
    // An input's mode with the default resolved; 0 for no input or a disabled one.
    unsigned int EffectiveInterpolationMode(unsigned int postUnitElement) const;
    // The source of the record for vertex v: an absolute register (plus v when the record
    // says so), else the record's place in the vertex data dataOffset registers after the
    // first vertex's.
    SKernelProgramRegister RecordSource(const SGen4SetupActiveElement& record, unsigned int v,
                                        unsigned int dataOffset) const;
    // The gather shared by the three forms: vertices working registers, vertex v's data at
    // dataOffset[v] registers after vertex 0's, its colours at colorOffset[v].
    unsigned int GatherPair(const SKernelProgramRegister* w, unsigned int vertices,
                            const unsigned int* dataOffset, const unsigned int* colorOffset,
                            unsigned int pair, unsigned int pairCount, bool* last, RETVAL& result);
    // The perspective multiply of count working registers (see PerspectiveCorrectionTriangle).
    RETVAL PerspectiveCorrection(const SKernelProgramRegister* w,
                                 const SKernelProgramRegister* inverseW, unsigned int count,
                                 unsigned int mask, unsigned int pairMask,
                                 G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate);
    // The records of pair k: first and, when present, second (null otherwise).
    const SGen4SetupActiveElement* PairRecord(unsigned int pair, unsigned int half) const;
    // The perspective mask of pair k (of mask pairMask).
    unsigned int PairPerspectiveMask(unsigned int pair, unsigned int pairMask) const;
    // Which half of pair k holds the position (its previous-stage output has usage 1 in
    // channel x): 0, 1, or 2 for none.
    unsigned int PairPositionHalf(unsigned int pair, unsigned int pairMask) const;
    // The flag register takes a pair mask of one record (15), whose arithmetic then runs
    // under normal predication; a pair of two runs unpredicated.
    RETVAL BeginPair(unsigned int pairMask, G4HDL::EU_PREDICATE_CONTROL_ALIGN1& predicate);
    // The plane equation of the working registers w (temporaries D1, D2, T of the triangle
    // or D, E of the line) under the predicate, written to the URB at offset; the write ends
    // the thread when last.
    RETVAL TrianglePlaneEquation(const SKernelProgramRegister* w,
                                 const SKernelProgramRegister* temporaries,
                                 const SKernelProgramRegister& inverseDet,
                                 G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate, bool last,
                                 unsigned int offset);
    RETVAL LinePlaneEquation(const SKernelProgramRegister* w,
                             const SKernelProgramRegister* temporaries,
                             const SKernelProgramRegister& inverseDet,
                             G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate, bool last,
                             unsigned int offset);
    // The raw rows of a barycentric pair: W1 - W0, W2 - W0 (0 for lines), W0.
    RETVAL BarycentricRows(const SKernelProgramRegister* w, unsigned int vertices,
                           G4HDL::EU_PREDICATE_CONTROL_ALIGN1 predicate, bool last,
                           unsigned int offset);
    // The pair loop of the kernel's coefficient routine, after its registers are allocated
    // and its opening (jump table or sprite block) emitted; sets the URB allocation size.
    RETVAL EmitCoefficientPairs(SETUP_KERNEL kernel, unsigned int vertexRegisterStride,
                                const SKernelProgramRegister* w,
                                const SKernelProgramRegister* temporaries, bool spritesActive,
                                const SKernelProgramRegister& inverseDet);
    // The library's encoder image appended raw to the program's stream.
    RETVAL AppendRaw();
    // The coefficient routine's registers, one GRF each: the temporaries, then the working
    // registers.
    void AllocateWorkingRegisters(SKernelProgramRegister* temporaries, unsigned int temporaryCount,
                                  SKernelProgramRegister* w, unsigned int workingCount);
    // GRF number, element sub.
    static SKernelProgramRegister GrfOperand(unsigned int number, unsigned int sub = 0);
};
} // namespace GHAL3D
