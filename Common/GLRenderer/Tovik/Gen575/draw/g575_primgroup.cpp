// g575_primgroup.cpp: the configuration table of the primitive groups and the treatment of
// the current primitive's group.
#include "Common/GLRenderer/Tovik/Gen575/draw/g575_primgroup.h"

#include <cstring>

#include "Common/GLRenderer/Tovik/Gen575/context/g575_context.h"


namespace
{
// Picks one of nine fixed tables from the point, polygon and fallback settings, then uses it to
// put the context into the mode the current primitive needs. The masks are stored in the host's
// configuration record and the kinds in the dispatch state under the same index, so the update has
// to run before a group is looked up. Programs and point state are marked for renewal only when a
// mode really changes.
constexpr uint16_t kPolygonPoint = 0x1B00;
// Both 16-bit polygon modes compared as one word; the halves are equal, so byte order does not
// matter.
constexpr uint32_t kBothFilled = 0x1B021B02;

// A zero mask marks an unused entry, since it can match no primitive class.
struct Group
{
    uint32_t mask;
    uint8_t kind;
};

// The number identifies the table in force, so it must be unique. Masks may overlap and the first
// match wins, which makes the order of the groups significant.
struct Configuration
{
    uint32_t number;
    Group groups[4];
};

// The configurations, in the order their cases are tested.
const Configuration kRenderModes = {1, {{0x1EBFFFFF, 1}, {0, 0}, {0, 0}, {0, 0}}};
// Same groups as the table before it; only the number differs, so moving between the two still
// counts as a new configuration.
const Configuration kPlainPoints = {2, {{0x1EBFFFFF, 1}, {0, 0}, {0, 0}, {0, 0}}};
const Configuration kSmoothPointsPointSide = {8,
                                              {{0x1EBFCC0E, 1}, {0x1EBE33F1, 4}, {0, 0}, {0, 0}}};
const Configuration kSmoothPoints = {4, {{0x1EBFFFFE, 1}, {0x1EBE0001, 4}, {0, 0}, {0, 0}}};
// Class 0x400 is missing from the first mask and gets kind 3; class 0x4000 is in both and gets
// kind 1.
const Configuration kFilled = {0x10, {{0x1EBFC3FF, 1}, {0x1EBFFC00, 3}, {0, 0}, {0, 0}}};
// Class 0x10 gets kind 3 here, but kind 1 in the filled table.
const Configuration kUnfilled = {0x20, {{0x1EBFC00F, 1}, {0x1EBFFFF0, 3}, {0, 0}, {0, 0}}};
const Configuration kSmoothUnfilledPointSide = {
    0x100, {{0x1EBFC00E, 1}, {0x1EBE0001, 2}, {0x1EBFCC00, 3}, {0x1EBE33F0, 4}}};
const Configuration kSmoothFilled = {0x40,
                                     {{0x1EBFC3FE, 1}, {0x1EBE0001, 2}, {0x1EBFFC00, 3}, {0, 0}}};
const Configuration kSmoothUnfilled = {0x80,
                                       {{0x1EBFC00E, 1}, {0x1EBE0001, 2}, {0x1EBFFFF0, 3}, {0, 0}}};

const Configuration& Choose(const GLDContextRec* ctx, const GLDHostStateRec* host)
{
    const uint32_t r = ctx->hw.fallback;
    const bool smooth = host != nullptr && host->pointSmooth != 0;
    const bool sprite = host != nullptr && host->pointSprite != 0;
    // Point sprites override smoothing, so smooth sprites use the plain-point tables.
    const bool plainPoints = !smooth || sprite;
    uint32_t modes = 0;
    if (host != nullptr)
    {
        std::memcpy(&modes, host->polygonModes, sizeof(modes));
    }
    const bool pointSide = host != nullptr && (host->polygonModes[0] == kPolygonPoint ||
                                               host->polygonModes[1] == kPolygonPoint);
    const bool filled = modes == kBothFilled;
    // This mask and the next leave out 0x80000 and 0x40, the two bits that
    // g575ChoosePrimitiveGroup switches itself; otherwise drawing a primitive could change the
    // configuration chosen here.
    if ((r & 0xF70000u) != 0)
    {
        return kRenderModes;
    }
    if ((r & 0xFFBFu) != 0)
    {
        if (plainPoints)
        {
            return kPlainPoints;
        }
        return pointSide ? kSmoothPointsPointSide : kSmoothPoints;
    }
    if (plainPoints)
    {
        return filled ? kFilled : kUnfilled;
    }
    if (pointSide)
    {
        return kSmoothUnfilledPointSide;
    }
    return filled ? kSmoothFilled : kSmoothUnfilled;
}

// Sets or clears a fallback mode bit; true when it changed.
bool SetMode(uint32_t& fallback, uint32_t bit, bool on)
{
    const uint32_t before = fallback;
    fallback = on ? fallback | bit : fallback & ~bit;
    return fallback != before;
}
} // namespace

int g575UpdatePrimitiveGroups(GLDContextRec* ctx)
{
    G575DispatchState& d = ctx->hw.dispatch;
    const Configuration& chosen = Choose(ctx, g575HostState(ctx));
    if (chosen.number == d.groupConfiguration)
    {
        return 0;
    }
    // All four entries are written, so no group of the previous table survives in a shorter one.
    for (uint32_t g = 0; g < 4; ++g)
    {
        if (ctx->hostConfig != nullptr)
        {
            ctx->hostConfig->primitiveGroupMasks[g] = chosen.groups[g].mask;
        }
        d.groupKinds[g] = chosen.groups[g].kind;
    }
    d.groupConfiguration = chosen.number;
    return 1;
}

void g575ChoosePrimitiveGroup(GLDContextRec* ctx)
{
    G575DispatchState& d = ctx->hw.dispatch;
    const GLDHostStateRec* host = g575HostState(ctx);
    const uint32_t primitive = host == nullptr ? 0 : host->currentPrimitiveClass;
    uint8_t kind = kG575GroupNone;
    for (uint32_t g = 0; g < 4; ++g)
    {
        const uint32_t mask =
            ctx->hostConfig == nullptr ? 0 : ctx->hostConfig->primitiveGroupMasks[g];
        if ((mask & primitive) != 0)
        {
            kind = d.groupKinds[g];
            break;
        }
    }
    uint32_t* w = d.changes == nullptr ? nullptr : d.changes->words;
    // Without a change record the marks land here and are dropped, while the fallback bits and the
    // flag are still updated.
    uint32_t scratch[4] = {};
    if (w == nullptr)
    {
        w = scratch;
    }
    uint32_t& fallback = ctx->hw.fallback;
    bool antialiased = false;
    switch (kind)
    {
    case kG575GroupPlain:
    case kG575GroupAntialiasedPoints:
    case kG575GroupUnfilledPolygons:
    case kG575GroupPolygonsAsPoints:
        // Both bits are set on each pass, so entering one mode leaves the other. Going from
        // unfilled polygons to polygons as points clears 0x40, sets 0x80000 and marks both
        // programs.
        if (SetMode(fallback, kG575FallbackUnfilledPolygons, kind == kG575GroupUnfilledPolygons))
        {
            w[3] |= 0x400000u;
        }
        if (SetMode(fallback, kG575FallbackPolygonsAsPoints, kind == kG575GroupPolygonsAsPoints))
        {
            w[3] |= 0x1000000u;
        }
        antialiased = kind == kG575GroupAntialiasedPoints;
        break;
    default:
        break; // the render-mode bits stay as they are
    }
    // A primitive that matched no group also arrives with the flag off, so it ends antialiased
    // points although its mode bits were kept.
    if ((antialiased ? 1 : 0) != d.antialiasedPoints)
    {
        d.antialiasedPoints = antialiased ? 1 : 0;
        ctx->stateStamps[1] = g575DrawStamp(ctx->shared->stateStamp);
        ctx->stateStamps[0] = g575DrawStamp(ctx->shared->stateStamp);
        w[3] |= 0x1400000u;
        w[0] |= 0x400000u;
    }
}
