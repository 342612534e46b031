// Gen4ContextFields.h: gfxtest::ChangedFields, which compares two copies of a Gen4 software
// state context field by field, and gfxtest::DirtyFlagsOnlyGained, which tells a dirty-flag
// field that only gained bits.
//
// Every byte of the 12,288-byte context is compared. A difference is named by the field it lies
// in: "Public.<member>" for the public part, "Gen4.<member>" for the Gen4 API block,
// "Hardware.<image>" for the command images and unit records (an array of images by its name),
// "Tail.<member>"; bytes outside every named field by their section and offset
// ("Reserved+0x10").
#pragma once

#include <string>
#include <vector>

#include "GHAL3D/gen4/state/processor/SGen4StateProcessorContext.h"

namespace gfxtest
{
// The names of the fields whose bytes differ, in context order, each once.
std::vector<std::string> ChangedFields(const GHAL3D::SGen4StateProcessorContext& before,
                                       const GHAL3D::SGen4StateProcessorContext& after);
// True for a dirty-flag field of ChangedFields whose bits were only gained: a context made
// current again has its state sent again in full, which is no change of that state.
bool DirtyFlagsOnlyGained(const std::string& field,
                          const GHAL3D::SGen4StateProcessorContext& before,
                          const GHAL3D::SGen4StateProcessorContext& after);
} // namespace gfxtest
