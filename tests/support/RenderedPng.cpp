// RenderedPng.cpp: the rendered pictures' folder and their PNG files.
#include "support/RenderedPng.h"

#include <sys/stat.h>

#include "Platform/Kernel/KernelControl.h"
#include "tools/render/SurfacePng.h"

namespace gfxtest
{
std::string RenderedFolder()
{
    // mkdir makes a single level, so the parent of this folder must already exist.
    const std::string folder = GFX_RENDERED_FOLDER;
    ::mkdir(folder.c_str(), 0777); // already there: nothing to do
    return folder;
}

std::string WriteRenderedPng(const std::string& name, const uint8_t* bytes, uint32_t width,
                             uint32_t height, uint32_t pitch, std::string& error)
{
    PlatformKernel::SurfaceMemory plane;
    // The plane borrows the caller's pixels through a non-const pointer, so they must outlive the
    // write below.
    plane.bytes = const_cast<uint8_t*>(bytes);
    // Widened first so the product cannot wrap at 32 bits; row padding counts, so pitch 256 and
    // height 4 give 1024 whatever the width.
    plane.size = uint64_t(pitch) * height;
    plane.pitch = pitch;
    plane.width = width;
    plane.height = height;
    plane.bytesPerPixel = 4;
    plane.formatCode = 4; // B8G8R8A8
    const std::string path = RenderedFolder() + "/" + name + ".png";
    return gfxrender::WriteSurfacePng(path, plane, error) ? path : std::string();
}

std::string WriteRenderedPng(const std::string& name, const std::vector<uint32_t>& words,
                             uint32_t width, uint32_t height, std::string& error)
{
    // Surplus words pass and are ignored: a 4 x 2 picture needs 8, so 7 are refused and 9
    // accepted.
    if (words.size() < size_t(width) * height)
    {
        error = "fewer words than pixels";
        return std::string();
    }
    // Rows are packed, so the pitch is four bytes a pixel: width 640 gives 2560.
    return WriteRenderedPng(name, reinterpret_cast<const uint8_t*>(words.data()), width, height,
                            width * 4, error);
}
} // namespace gfxtest
