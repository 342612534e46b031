// CGen4_5StateProcessor.h: GHAL3D::CGen4_5StateProcessor, the base of the state processors of
// render-core families 4, 6 and 7, and GHAL3D::CPellwinGAStateProcessor, the state processor of
// family 4: the family's hardware images in every software state context and a stream-output
// thread buffer.
#pragma once

#include "GHAL3D/gen4/state/processor/CGen4PrivateStateProcessor.h"

namespace GHAL3D
{
class CGen4_5StateProcessor : public CGen4PrivateStateProcessor
{
public:
    explicit CGen4_5StateProcessor(CContext* context) : CGen4PrivateStateProcessor(context) {}
    ~CGen4_5StateProcessor() override = default;

    // MaxStreamOutputWriterThreads of the hardware record (24 on families 4 and 6).
    unsigned int GetMaxNumOfThreadsWritingToSO() const override;
    // Dword `index` of the strips-and-fans image (families 4, 6 and 7): DW0 to DW3, DW6 and
    // DW7 whole, DW4 without bits 30:10 (threads, URB entries, statistics), DW5 reduced to bits
    // 4:0 (without the viewport pointer); 0 for any other index.
    unsigned int GetStripsFansStateDescriptorData(unsigned int index) const override;
    // Families 4, 6 and 7 have no depth-buffer coordinate offset to enable: nothing.
    void SetDepthBufferCoordinateOffsetEnable(bool) override {}
    // Both offsets rounded down to a multiple of 8 and cut to 16 bits: x into bits 31:16 and
    // y into bits 15:0 of the depth-buffer image's DW5; no flag is raised.
    void SetDepthBufferCoordinateOffset(long x, long y) override;
    // Families 4, 6 and 7 have no data return format: nothing.
    void SetSurfaceStateDataReturnFormat(unsigned int) override {}
    // x into surface-state DW5 bits 31:25, y into bits 23:20.
    void SetSurfaceStateTileOffsets(unsigned int x, unsigned int y) override;
    // Families 4 and 6: DW0 bit 9 cleared; family 7 overrides it.
    void SetSurfaceStateCubemapCornerMode(unsigned int faceEnables) override;

    // ----- validation, syncing and sending (CGen4_5StateProcessorSync.cpp) -----
    //
    // The general forms, then the antialiased-line parameters (flag 30, compared) and the
    // four GS stream vertex-buffer indexes (flags 43 to 46, never compared) after them.
    RETVAL ValidateState() override;
    unsigned int GetSyncStateSize() const override;
    // Appends what the flags held before the general form cleared them; 0 when the general
    // form wrote nothing.
    RETVAL SyncState(unsigned char*& buffer) override;
    unsigned int GetSendStateSize() const override;
    RETVAL SendState(unsigned char*& buffer) override;
    // GS DW6 bit 28 (CGen4_5StateProcessorUnitDescriptors.cpp).
    void SetGeometryShaderSVBIPayloadEnable(bool enable) override;
    // Dword `index` of the windower image (families 4 and 6): DW4 only bit 1, DW5 without
    // 2:0, 22:19 and 31:25, DW0 to DW3, DW6 and DW7 whole; 0 for any other index.
    unsigned int GetWindowerStateDescriptorData(unsigned int index) const override;
    // Dword 2 of the slot's SVBI image; always marked.
    void SetStreamVertexBufferIndex(unsigned int slot, unsigned int value) override;
};

class CPellwinGAStateProcessor : public CGen4ThreadBufferFamily<CGen4_5StateProcessor>
{
public:
    explicit CPellwinGAStateProcessor(CContext* context)
        : CGen4ThreadBufferFamily<CGen4_5StateProcessor>(context)
    {
    }
    ~CPellwinGAStateProcessor() override = default;
};
} // namespace GHAL3D
