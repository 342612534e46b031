// ProgramListing.h: the driver's listing of a built host program stream, as a string.
#pragma once

#include <string>

#include "Common/GLRenderer/Tovik/Gen575/g575_listing.h"
#include "Platform/Host/PPStreamBuilder.h"
#include "tSTD/Alloc.h"

namespace gfxtest
{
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
