// CCommandProcessorTemplate.h: GHAL3D::CCommandProcessorTemplate, the layer of a command
// processor that keeps one prepared image of every command it writes (TContext, a plain record
// of dword images) and copies images into the command buffer.
//
// A Send stores its arguments into the command's image and copies the image whole; the image
// keeps every bit the arguments do not set until the next Send of that command. Copies never
// check for space: the caller has reserved the size the matching size query gives.
#pragma once

#include <cstring>
#include <type_traits>

#include "GHAL3D/api/CCommandProcessor.h"

namespace GHAL3D
{
template <class TContext> class CCommandProcessorTemplate : public CCommandProcessor
{
    static_assert(std::is_trivially_copyable<TContext>::value, "images are copied bytewise");

public:
    CCommandProcessorTemplate(CPrivateCommandTransport* transport, const TContext& initial)
        : CCommandProcessor(transport), m_Context(initial)
    {
    }
    ~CCommandProcessorTemplate() override = default;

    // The images as they stand.
    const TContext& CommandProcessorContext() const { return m_Context; }

protected:
    // Copies the image to the position and advances the position past it.
    template <class TImage> static void WriteImage(unsigned char*& position, const TImage& image)
    {
        std::memcpy(position, &image, sizeof(TImage));
        position += sizeof(TImage);
    }

    TContext m_Context;
};
} // namespace GHAL3D
