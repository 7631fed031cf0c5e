/*
 * Keeps the main window's start-up placement in the registry's product key under the local machine
 * root, and moves a stored rectangle that no display shows back onto the primary display.
 * RestoreWindowPlacement reads the maximised flag and, only when it is zero, the four edges
 * through readNumber; a missing or oversized value falls back to maximised and stores that flag.
 * FitToDisplays then checks that decision against the screens. SaveWindowPlacement writes the same
 * five names when the window closes, so both directions must keep them identical.
 */
#include "core/window_placement.h"

#include <cstring>
#include <string>

#include "core/app_strings.h"

namespace editor {

namespace {

using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;
using platform::RegValue;

// Values longer than this count as missing, as the reading buffer holds no more.
constexpr std::size_t kMaxValueBytes = 128;

// A stored number of any type: its first four bytes, little-endian; shorter data is padded
// with zeros so nothing is read past what is stored.
bool readNumber(const RegKey& key, const char* name, std::int32_t* out) {
    RegValue value;
    // A failed query and data over 128 bytes both count as missing, and the caller then falls back
    // to maximised.
    if (key.queryValue(name, &value) != RegStatus::Ok || value.data.size() > kMaxValueBytes) return false;
    unsigned char bytes[4] = {0, 0, 0, 0};
    std::memcpy(bytes, value.data.data(), std::min<std::size_t>(4, value.data.size()));
    // The top byte is widened before the 24-bit shift so it never shifts into a signed int. For
    // example, bytes 2C 01 give 300, and FF FF FF FF give -1 once cast to int32.
    const std::uint32_t number = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    *out = static_cast<std::int32_t>(number);
    return true;
}

PlacementDecision maximiseAndRemember(const platform::Registry& registry) {
    RegKey key;
    // Writing 1 means the next start finds a complete value; a failed write still gives the
    // maximised default.
    if (registry.createKey(RegRoot::LocalMachine, kProductKey, &key) == RegStatus::Ok) key.setDword("WS_MAXIMIZED", 1);
    return PlacementDecision{};
}

}  // namespace

PlacementDecision RestoreWindowPlacement(const platform::Registry& registry) {
    RegKey key;
    // Without the key nothing is written; the default decision is maximised.
    if (registry.openKey(RegRoot::LocalMachine, kProductKey, platform::RegAccess::Read, &key) != RegStatus::Ok)
        return PlacementDecision{};
    std::int32_t maximised = 1;
    if (!readNumber(key, "WS_MAXIMIZED", &maximised)) return maximiseAndRemember(registry);
    // Any nonzero value, 2 for instance, counts as maximised.
    if (maximised != 0) return PlacementDecision{};
    PlacementDecision decision;
    const char* names[4] = {"WPOS_X0", "WPOS_Y0", "WPOS_X1", "WPOS_Y1"};
    std::int32_t* fields[4] = {&decision.rect.left, &decision.rect.top, &decision.rect.right, &decision.rect.bottom};
    // The names and fields pair up as left, top, right, bottom. One unreadable edge discards the
    // edges already read and stores maximised.
    for (int i = 0; i < 4; ++i)
        if (!readNumber(key, names[i], fields[i])) return maximiseAndRemember(registry);
    decision.maximised = false;
    return decision;
}

PlacementDecision FitToDisplays(const PlacementDecision& decision, const std::vector<WindowRect>& displays) {
    if (decision.maximised || displays.empty()) return decision;
    // Stored numbers can be anything: worked out wide.
    const WindowRect& r = decision.rect;
    for (const WindowRect& d : displays) {
        // The test is strict, so a rectangle that only touches a display is outside it. For
        // example, left 0 and right 100 against a display starting at 100 fail the check right >
        // left.
        const bool overlaps = static_cast<long long>(r.left) < d.right && static_cast<long long>(r.right) > d.left &&
                              static_cast<long long>(r.top) < d.bottom && static_cast<long long>(r.bottom) > d.top;
        if (overlaps) return decision;
    }
    const WindowRect& primary = displays.front();
    const long long width = static_cast<long long>(r.right) - r.left, height = static_cast<long long>(r.bottom) - r.top;
    const long long roomX = static_cast<long long>(primary.right) - primary.left;
    const long long roomY = static_cast<long long>(primary.bottom) - primary.top;
    // An empty or inverted rectangle, or one wider or taller than the primary display (2000 wide
    // on 1920), opens maximised.
    if (width <= 0 || height <= 0 || width > roomX || height > roomY) return PlacementDecision{};
    PlacementDecision placed;
    placed.maximised = false;
    // On a primary display of 0,0,1920,1080, an 800×600 window lands at 560,240 to 1360,840.
    placed.rect.left = static_cast<std::int32_t>(primary.left + (roomX - width) / 2);
    placed.rect.top = static_cast<std::int32_t>(primary.top + (roomY - height) / 2);
    placed.rect.right = static_cast<std::int32_t>(placed.rect.left + width);
    placed.rect.bottom = static_cast<std::int32_t>(placed.rect.top + height);
    return placed;
}

void SaveWindowPlacement(const platform::Registry& registry, WindowState state, const WindowRect& rect) {
    // Minimised writes nothing, so the placement from before stays stored.
    if (state == WindowState::Minimised) return;
    RegKey key;
    if (registry.createKey(RegRoot::LocalMachine, kProductKey, &key) != RegStatus::Ok) return;
    // Only the flag is written; the old rectangle stays, unread while the flag is nonzero.
    if (state == WindowState::Maximised) {
        key.setDword("WS_MAXIMIZED", 1);
        return;
    }
    key.setDword("WS_MAXIMIZED", 0);
    // The casts keep the bit pattern, so a negative edge such as -8 reads back as -8.
    key.setDword("WPOS_X0", static_cast<std::uint32_t>(rect.left));
    key.setDword("WPOS_Y0", static_cast<std::uint32_t>(rect.top));
    key.setDword("WPOS_X1", static_cast<std::uint32_t>(rect.right));
    key.setDword("WPOS_Y1", static_cast<std::uint32_t>(rect.bottom));
}

}  // namespace editor
