// LIRConvertListing.h: the EU code that LIR conversion wrote into a kernel stream, as the
// driver's disassembler lists it, for tests of the instructions' Convert to compare with
// expected text: one instruction a line, without its offset.
//
//   EXPECT_EQ(lirtest::DisassembledLines(*f.stream),
//             "mov       (8) r20<1>:ud  r10<8;8,1>:ud  { Align1 }\n");
#pragma once

#include <string>

#include "G4HDL/Platform.h"
#include "GHAL3D/allocator"
#include "tSTD/CStream.h"

namespace lirtest
{
// The lines of the stream's code from instruction `first` on (16-byte native instructions),
// disassembled for the platform's family (family 7 by default).
std::string DisassembledLines(const tSTD::CStream<GHAL3D::CAllocator>& stream,
                              unsigned int first = 0, PLATFORM platform = PLATFORM{10, 7, 7});
} // namespace lirtest
