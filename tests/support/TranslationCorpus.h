// TranslationCorpus.h: adds the host programs that tests build to the corpus of the
// translation fuzz target. With the environment variable GFX_TRANSLATION_CORPUS naming a
// folder, every program passed here is written there as one input file named by its content;
// without it nothing is written. Run a suite with it set, then copy the new files into
// fuzz/translation/corpus.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Host/PPStreamBuilder.h"

namespace gfxtest
{
void WriteTranslationSeed(const PlatformHost::PPStreamImage& stream, uint8_t stage, uint64_t key,
                          const std::vector<GLDHostParameterValue>& values);
} // namespace gfxtest
