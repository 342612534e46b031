// CGen5StateProcessor.h: GHAL3D::CGen5StateProcessor, the base of the state processors of
// render-core families 6 and 7, and GHAL3D::CGen5_5StateProcessor, the state processor of
// family 6: the family's hardware images in every software state context and a stream-output
// thread buffer.
#pragma once

#include "GHAL3D/gen4/state/processor/CGen4_5StateProcessor.h"

namespace GHAL3D
{
class CGen5StateProcessor : public CGen4_5StateProcessor
{
public:
    explicit CGen5StateProcessor(CContext* context) : CGen4_5StateProcessor(context) {}
    ~CGen5StateProcessor() override = default;
};

class CGen5_5StateProcessor : public CGen4ThreadBufferFamily<CGen5StateProcessor>
{
public:
    explicit CGen5_5StateProcessor(CContext* context)
        : CGen4ThreadBufferFamily<CGen5StateProcessor>(context)
    {
    }
    ~CGen5_5StateProcessor() override = default;
};
} // namespace GHAL3D
