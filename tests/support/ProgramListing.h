// ProgramListing.h: the driver's listing of a built host program stream, as a string.
#pragma once

#include <string>

#include "Common/GLRenderer/Tovik/Gen575/program/g575_listing.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "tSTD/Alloc.h"

namespace gfxtest
{
// The program targets, short.
constexpr uint32_t kVP = kGLDTargetVertexProgram;
constexpr uint32_t kFP = kGLDTargetFragmentProgram;
constexpr uint32_t kVS = kGLDTargetVertexShader;
constexpr uint32_t kFS = kGLDTargetFragmentShader;
constexpr uint32_t kGS = kGLDTargetGeometryShader;

// glrHideousPPHack's text for the stream the builder makes; "<null>" when it lists none.
inline std::string List(const PlatformHost::PPStreamBuilder& builder, uint32_t target)
{
    const PlatformHost::PPStreamImage image = builder.Build();
    char* text = glrHideousPPHack(image.Data(), target, image.Bytes());
    if (text == nullptr)
    {
        return "<null>";
    }
    std::string listed(text);
    gfxSystemFree(text);
    return listed;
}
} // namespace gfxtest
