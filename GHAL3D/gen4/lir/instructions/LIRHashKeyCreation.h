// The first steps every instruction class takes when it makes its own value-numbering key:
// refuse operands the key cannot hold, make the key, fill the header common to all keys.
#pragma once

#include "GHAL3D/gen4/lir/CGen4LIRInstruction.h"
#include "GHAL3D/gen4/lir/SGen4LIRValueNumberingHashKey.h"

namespace GHAL3D
{

// 2 when `fits` is false (nothing made); otherwise the key's or the header's failure word, or
// success. `key` and `own` point at the new key whenever one was made, so the caller's key
// is released by whoever took it even when the header failed.
template <class TKey>
RETVAL CreateOwnHashKey(const CGen4LIRInstruction& instruction, bool fits,
                        SGen4LIRValueNumberingHashKey*& key, TKey*& own)
{
    key = nullptr;
    own = nullptr;
    if (!fits)
    {
        return 2;
    }
    const RETVAL created = TKey::Create(own);
    key = own;
    if ((created & 1) == 0)
    {
        return created;
    }
    return instruction.CGen4LIRInstruction::CreateHashKey(key);
}

} // namespace GHAL3D
