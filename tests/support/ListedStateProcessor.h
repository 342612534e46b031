// ListedStateProcessor.h: gfxtest::ListedStateProcessor, the family-7 state processor with its
// binding, validation, sync and send replaced, for the clear-processor listing tests: binding
// and validation succeed, and the state it sends is the command images of the current software
// state context that a draw needs (pipelined pointers, binding-table pointers, drawing
// rectangle, depth buffer, vertex elements), as its setters left them, with none of the front
// end's patch headers and tokens. The clear processor builds its commands in a stream of its own
// and copies them into the command buffer; the front end's token chain links tokens by where
// they are written, so the whole send of the real state processor cannot pass through that copy
// yet.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "GHAL3D/gen4/state/processor/CGen5_75StateProcessor.h"
#include "support/NamedCommands.h"

namespace gfxtest
{
// The images SendState and SyncState write, with their direct-state dirty flags.
struct SImage
{
    size_t offset; // in G4HDL::S3DStateContext
    size_t size;
    unsigned int dirtyFlag;
};
inline const SImage kImages[] = {
    {offsetof(G4HDL::S3DStateContext, PipelinedPointers), sizeof(G4HDL::S3DStatePipelinedPointers),
     GHAL3D::DIRECT_STATE_DIRTY_PIPELINED_POINTERS},
    {offsetof(G4HDL::S3DStateContext, BindingTablePointers),
     sizeof(G4HDL::S3DStateBindingTablePointers),
     GHAL3D::DIRECT_STATE_DIRTY_BINDING_TABLE_POINTERS},
    {offsetof(G4HDL::S3DStateContext, DrawingRectangle), sizeof(G4HDL::S3DStateDrawingRectangle),
     GHAL3D::DIRECT_STATE_DIRTY_DRAWING_RECTANGLE},
    {offsetof(G4HDL::S3DStateContext, DepthBuffer), sizeof(G4HDL::S3DStateDepthBuffer),
     GHAL3D::DIRECT_STATE_DIRTY_DEPTH_BUFFER},
    {offsetof(G4HDL::S3DStateContext, VertexElements), sizeof(G4HDL::S3DStateVertexElements),
     GHAL3D::DIRECT_STATE_DIRTY_VERTEX_ELEMENTS},
};

class ListedStateProcessor : public GHAL3D::CGen5_75StateProcessor
{
public:
    explicit ListedStateProcessor(GHAL3D::CContext* context)
        : GHAL3D::CGen5_75StateProcessor(context)
    {
    }

    GHAL3D::RETVAL BindPipeline() override { return GHAL3D::RETVAL_SUCCESS; }
    GHAL3D::RETVAL ValidateState() override { return GHAL3D::RETVAL_SUCCESS; }
    unsigned int GetSendStateSize() const override { return Size(true); }
    unsigned int GetSyncStateSize() const override { return Size(false); }
    GHAL3D::RETVAL SendState(unsigned char*& p) override { return Write(p, true); }
    GHAL3D::RETVAL SyncState(unsigned char*& p) override { return Write(p, false); }

private:
    unsigned int Size(bool whole) const
    {
        const GHAL3D::SGen4StateProcessorContext* context = CurrentSWStateContext();
        unsigned int size = 0;
        for (const SImage& image : kImages)
        {
            size += whole || context->IsDirectStateDirty(image.dirtyFlag)
                        ? static_cast<unsigned int>(image.size)
                        : 0;
        }
        return size;
    }
    GHAL3D::RETVAL Write(unsigned char*& p, bool whole)
    {
        GHAL3D::SGen4StateProcessorContext* context = CurrentSWStateContext();
        const unsigned char* images = reinterpret_cast<const unsigned char*>(&context->Hardware);
        for (const SImage& image : kImages)
        {
            if (whole || context->IsDirectStateDirty(image.dirtyFlag))
            {
                std::memcpy(p, images + image.offset, image.size);
                p += image.size;
            }
        }
        context->SetDirectStateDirtyFlags(0, 0);
        context->SetDirectStateDirtyFlags(1, 0);
        return GHAL3D::RETVAL_SUCCESS;
    }
};

// The state every operation of the clear processor sends first into its own empty stream.
inline const std::vector<std::string> kWholeState = {"pipelined pointers", "binding-table pointers",
                                                     "drawing rectangle", "depth buffer",
                                                     "vertex elements"};

} // namespace gfxtest
