// EventText.cpp: formatting of logged calls and the queries of an event list.
#include "support/EventText.h"

#include <cstdio>
#include <cstring>

namespace gfxtest
{
using namespace GHAL3D;

CEvent& CEvent::operator<<(float value)
{
    char text[32];
    // %g keeps at most six significant digits and drops trailing zeros, so 1.0f is logged as 1 and
    // 0.25f as 0.25; two floats that differ only beyond the sixth digit give the same text.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    Separate();
    m_Text << text;
    return *this;
}

CEvent& CEvent::operator<<(const SVertexElement& e)
{
    // The casts log the usage and format as plain numbers, and the enable flag as 1 or 0.
    Separate();
    m_Text << '{' << unsigned(e.Usage) << ' ' << e.UsageIndex << ' ' << unsigned(e.Format) << ' '
           << e.VertexBufferIndex << ' ' << e.ByteOffset << ' ' << (e.Enable ? 1 : 0) << '}';
    return *this;
}

CEvent& CEvent::Four(float a, float b, float c, float d)
{
    char text[96];
    std::snprintf(text, sizeof text, "{%g %g %g %g}", static_cast<double>(a),
                  static_cast<double>(b), static_cast<double>(c), static_cast<double>(d));
    Separate();
    m_Text << text;
    return *this;
}

CEvent& CEvent::operator<<(const SColor& c)
{
    return Four(c.red, c.green, c.blue, c.alpha);
}

CEvent& CEvent::operator<<(const SVector4<float>& v)
{
    return Four(v.x, v.y, v.z, v.w);
}

CEvent& CEvent::operator<<(const SRange<float>& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "{%g %g}", static_cast<double>(r.minimum),
                  static_cast<double>(r.maximum));
    Separate();
    m_Text << text;
    return *this;
}

CEvent& CEvent::operator<<(const SRectangle<float>& r)
{
    // The order is left, right, top, bottom, the same as in the unsigned overload, so expected
    // texts must not list the corners as left, top, right, bottom.
    return Four(r.left, r.right, r.top, r.bottom);
}

CEvent& CEvent::operator<<(const SRectangle<unsigned int>& r)
{
    Separate();
    m_Text << '{' << r.left << ' ' << r.right << ' ' << r.top << ' ' << r.bottom << '}';
    return *this;
}

CEvent& CEvent::operator<<(const SViewport& v)
{
    // The position passes through 64-bit integers and so is logged without a fraction, while the
    // depth range keeps its decimals.
    const int64_t x = v.x;
    const int64_t y = v.y;
    const float minimum = v.minimumDepth;
    const float maximum = v.maximumDepth;
    char text[160];
    std::snprintf(text, sizeof text, "{%lld %lld %d %d %g %g}", static_cast<long long>(x),
                  static_cast<long long>(y), static_cast<int>(v.width), static_cast<int>(v.height),
                  static_cast<double>(minimum), static_cast<double>(maximum));
    Separate();
    m_Text << text;
    return *this;
}

CEvent& CEvent::operator<<(const SStatisticsMode& mode)
{
    Separate();
    m_Text << mode.Mode;
    return *this;
}

std::vector<std::string> EventLog::Starting(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& event : events)
    {
        // An event shorter than the prefix doesn't match, and an empty prefix matches every event.
        if (event.compare(0, prefix.size(), prefix) == 0)
        {
            found.push_back(event);
        }
    }
    return found;
}

std::vector<std::string> EventLog::StartingAny(const std::vector<std::string>& prefixes) const
{
    std::vector<std::string> found;
    for (const std::string& event : events)
    {
        for (const std::string& prefix : prefixes)
        {
            if (event.compare(0, prefix.size(), prefix) == 0)
            {
                found.push_back(event);
                // Stopping at the first match lists an event once even when several prefixes fit
                // it; the result keeps the order of the log, not that of the prefixes.
                break;
            }
        }
    }
    return found;
}

// The result includes the matching event itself. Without a match the whole log comes back, which
// looks the same as a match on the first event.
std::vector<std::string> EventLog::From(const std::string& from) const
{
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (events[i].compare(0, from.size(), from) == 0)
        {
            return std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(i),
                                            events.end());
        }
    }
    return events;
}

// Replays the log while tracking the current state context, starting from initial. With initial 1
// and the log SetA(5), SetSWStateContext(2), SetB(6), handle 2 yields only SetB(6) and handle 1
// only SetA(5).
std::vector<std::string> EventLog::WrittenIn(unsigned int handle, unsigned int initial) const
{
    // These are prefixes: Create drops every call whose name begins so, whereas an entry ending in
    // a parenthesis drops only the call of exactly that name.
    static const char* const kNoContextState[] = {
        "Create",          "Delete",         "View(",
        "Sampler(",        "Activate",       "FlushCommand",
        "SendPrimitive",   "SetAccessType",  "SetBaseVertexOffset",
        "SetStartVertex",  "SetVertexCount", "SetStartInstance",
        "SetInstanceCount"};
    const std::string kSwitch = "SetSWStateContext(";
    unsigned int current = initial;
    std::vector<std::string> written;
    for (const std::string& event : events)
    {
        if (event.compare(0, kSwitch.size(), kSwitch) == 0)
        {
            // stoul stops at the closing parenthesis and throws if no number follows the opening
            // one. The switch itself is never listed.
            current = static_cast<unsigned int>(std::stoul(event.substr(kSwitch.size())));
            continue;
        }
        bool state = true;
        for (const char* prefix : kNoContextState)
        {
            state = state && event.compare(0, std::strlen(prefix), prefix) != 0;
        }
        if (state && current == handle)
        {
            written.push_back(event);
        }
    }
    return written;
}
} // namespace gfxtest
