// CPrimitiveProcessorTemplate.h: GHAL3D::CPrimitiveProcessorTemplate, the layer of a primitive
// processor that keeps the prepared image of its draw command (TImage, a plain record of dword
// images in the GPU's format).
//
// The front end's setters store the parameters of the next draw into the image, and each Send
// completes the image and copies it whole, so every field keeps its value from one draw to
// the next until it is set again.
#pragma once

#include <type_traits>

#include "GHAL3D/api/CPrivatePrimitiveProcessor.h"

namespace GHAL3D
{
template <class TImage> class CPrimitiveProcessorTemplate : public CPrivatePrimitiveProcessor
{
    static_assert(std::is_trivially_copyable<TImage>::value, "the image is copied bytewise");

public:
    CPrimitiveProcessorTemplate(CContext* context, const TImage& initial)
        : CPrivatePrimitiveProcessor(context), m_Primitive(initial)
    {
    }
    ~CPrimitiveProcessorTemplate() override = default;

    // The private layer's.
    RETVAL Initialize() override { return CPrivatePrimitiveProcessor::Initialize(); }

    // The image as it stands.
    const TImage& PrimitiveImage() const { return m_Primitive; }

protected:
    TImage m_Primitive;
};
} // namespace GHAL3D
