// g575_shaderdeclarations.h: the register layout and declarations of a translation: host
// temporaries followed by the temporaries the translation adds, the address registers and the
// scratch pool; temporary arrays; constant registers and the stage's constant buffer; and the
// vertex or fragment input and output tables with the draw-buffer rules.
//
// Counts and indices from the stream are bounded by what the shader can declare: temporaries
// and their arrays, input registers, output registers, texture-coordinate indices (at most 7).
// A kind the tables do not know, or a value beyond those bounds, makes the program malformed:
// the diagnostic line, then failure.
#pragma once

struct G575Translation;

// Lays out and declares every register of the shader and fills the program record's
// temporary table, attribute map and output map (gfxAllocMem; cleanupShader frees them), its
// redirects and position registers, and the variant's vertex output mask. Reads the constant
// binding table built before. False when the translation fails: out of memory, a fragment
// program reading the facing attribute, or a malformed program (diagnostic printed).
bool g575DeclareRegisters(G575Translation& t);
