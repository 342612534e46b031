// EventText.h: the text of logged calls and the lists they make, shared by the recording doubles
// of the state processor.
//
// CEvent formats one call "Name(a, b, ...)": bools as 0 and 1, integers and enumerations in
// decimal, floats as %g, vertex elements as "{usage index format buffer offset enable}",
// colours, vectors, ranges and rectangles as "{a b c d}" in their field order, viewports as
// "{x y width height minimum maximum}", pointers as "ptr" or "null" (never an address, so no
// text depends on where memory lies).
//
// EventLog is a list of such texts with the queries the tests ask of it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "GHAL3D/CPublicQueryProcessor.h"
#include "GHAL3D/SRange.h"
#include "GHAL3D/SRectangle.h"
#include "GHAL3D/SVector4.h"
#include "GHAL3D/SViewport.h"
#include "GHAL3D/shader/SURBElementDecl.h"
#include "tSTD/ValueTypes.h"

namespace gfxtest
{
class CEvent
{
public:
    explicit CEvent(const char* name) { m_Text << name << '('; }
    template <class T> CEvent& operator<<(const T& value)
    {
        Separate();
        m_Text << value;
        return *this;
    }
    template <class T> CEvent& operator<<(T* pointer)
    {
        Separate();
        m_Text << (pointer != nullptr ? "ptr" : "null");
        return *this;
    }
    CEvent& operator<<(bool value)
    {
        Separate();
        m_Text << (value ? 1 : 0);
        return *this;
    }
    CEvent& operator<<(float value);
    CEvent& operator<<(const GHAL3D::SVertexElement& element);
    CEvent& operator<<(const GHAL3D::SColor& color);
    CEvent& operator<<(const GHAL3D::SVector4<float>& vector);
    CEvent& operator<<(const GHAL3D::SRange<float>& range);
    CEvent& operator<<(const GHAL3D::SRectangle<float>& rectangle);
    CEvent& operator<<(const GHAL3D::SRectangle<unsigned int>& rectangle);
    CEvent& operator<<(const GHAL3D::SViewport& viewport);
    CEvent& operator<<(const GHAL3D::SStatisticsMode& mode);
    std::string Text() const { return m_Text.str() + ")"; }

private:
    void Separate()
    {
        if (m_Count++ != 0)
        {
            m_Text << ", ";
        }
    }
    // "{a b c d}" of four floats.
    CEvent& Four(float a, float b, float c, float d);

    std::ostringstream m_Text;
    unsigned int m_Count = 0;
};

struct EventLog
{
    std::vector<std::string> events;

    // The events whose text starts with the prefix.
    std::vector<std::string> Starting(const std::string& prefix) const;
    // The events that start with any of the prefixes, in order.
    std::vector<std::string> StartingAny(const std::vector<std::string>& prefixes) const;
    size_t Count(const std::string& prefix) const { return Starting(prefix).size(); }
    // The events from the first that starts with `from` (all of them when none does).
    std::vector<std::string> From(const std::string& from) const;
    // What was set in the software state context `handle` (current at first when `initial`
    // names it): the events logged while it was current, leaving out the context switches and
    // what belongs to no context (handle tables, views and samplers, the transport, the primitive
    // processor's parameters).
    std::vector<std::string> WrittenIn(unsigned int handle, unsigned int initial) const;
};
} // namespace gfxtest
