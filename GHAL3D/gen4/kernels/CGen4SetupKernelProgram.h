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
// Initialize chooses the compile driver from the key's geometry and fill modes. The drivers
// do not generate code yet: each builds the attribute layout and reports 2 (unsupported), so
// every key compiles to the result 2 and Create discards the program.
#pragma once

#include "GHAL3D/gen4/isa/CGen4KernelProgram.h"
#include "GHAL3D/gen4/kernels/SKernelProgramRegister.h"
#include "GHAL3D/gen4/state/SGen4SetupKernelProgramCacheKey.h"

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

protected:
    // The compile drivers.
    RETVAL CompilePointSetupKernel();
    RETVAL CompileLineSetupKernel();
    RETVAL CompileTriangleSetupKernel();

    // Vertices the chosen kernel holds: 1 point, 2 line, 3 triangle (and 3 for a key with no
    // kernel).
    unsigned int PrimitiveVertexCount() const;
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
    // Until the coefficient code exists, every driver stops here: nothing for a key without
    // attributes, else the attribute layout; 2 either way.
    RETVAL CompileAttributeLayoutOnly();
};
} // namespace GHAL3D
