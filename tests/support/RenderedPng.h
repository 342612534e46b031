// RenderedPng.h: writes a picture a test rendered (a surface's bytes, or a reference image) as
// a PNG file under the build folder's "rendered" folder, so that a person can look at it when a
// comparison fails. The host program's PNG writer does the writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gfxtest
{
// The folder the pictures go to (created when missing).
std::string RenderedFolder();

// Writes `width` x `height` pixels of B8G8R8A8 words, `pitch` bytes a row, as
// RenderedFolder()/<name>.png; the path written, or empty with the reason in `error`.
std::string WriteRenderedPng(const std::string& name, const uint8_t* bytes, uint32_t width,
                             uint32_t height, uint32_t pitch, std::string& error);
// The same for packed words (a reference image's Bgra8()).
std::string WriteRenderedPng(const std::string& name, const std::vector<uint32_t>& words,
                             uint32_t width, uint32_t height, std::string& error);
} // namespace gfxtest
