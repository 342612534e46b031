// CGen4_0StateProcessor.h: GHAL3D::CGen4_0StateProcessor, the state processor of render-core
// family 3: the Gen4 state processor with the family's hardware images in every software state
// context and a stream-output thread buffer of one thread.
#pragma once

#include "GHAL3D/gen4/state/CGen4PrivateStateProcessor.h"

namespace GHAL3D
{
class CGen4_0StateProcessor : public CGen4ThreadBufferFamily<CGen4PrivateStateProcessor>
{
public:
    explicit CGen4_0StateProcessor(CContext* context)
        : CGen4ThreadBufferFamily<CGen4PrivateStateProcessor>(context)
    {
    }
    ~CGen4_0StateProcessor() override = default;
};
} // namespace GHAL3D
