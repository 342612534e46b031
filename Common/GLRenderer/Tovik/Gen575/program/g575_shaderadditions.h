// g575_shaderadditions.h: the code a translation adds before and after the host program's
// instructions for GL state the program does not see (position invariance, user clip planes,
// points, the window-position flip into framebuffer objects), chosen by the variant key and the
// program's options.
#pragma once

struct G575Translation;

// Before the first host instruction, after the labels are known. False when an instruction
// cannot be added (the translation then fails).
bool g575AddCodeBeforeInstructions(G575Translation& t);
// After the last host instruction, once the label list is freed.
bool g575AddCodeAfterInstructions(G575Translation& t);
