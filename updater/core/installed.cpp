/*
 * Answers what is installed by asking the registry. Component kinds are mapped to product and
 * edition names. A product's key under kProductKeyPrefix is opened to test it, to list its version
 * subkeys or to read its folder. An edition's uninstall version is read through its fixed product
 * code. Each function takes the Registry from its caller and opens its own key for reading.
 */
#include "core/installed.h"

namespace updater {

// Each kind k from 2 to 6 names the same product as kind k + 5: the first as its setup, the second
// as its module. Any other kind gives "".
std::string ProductOfKind(int kind) {
    switch (kind) {
        case 2: case 7: return "Folivant 4.5";
        case 3: case 8: return "Folivant 4.5 Free";
        case 4: case 9: return "Folivant 4.5 Demo";
        case 5: case 10: return "Folivant 4.5 Form";
        case 6: case 11: return "Quillory";
        default: return {};
    }
}

std::string EditionOfKind(int kind) {
    switch (kind) {
        case 22: return "Retail";
        case 23: return "Free";
        case 24: return "Demo";
        default: return {};
    }
}

bool ProductKeyExists(const platform::Registry& registry, std::string_view product) {
    platform::RegKey key;
    return registry.openKey(platform::RegRoot::LocalMachine, std::string(kProductKeyPrefix) + std::string(product),
                            platform::RegAccess::Read, &key) == platform::RegStatus::Ok;
}

bool LastSubkeyName(const platform::Registry& registry, std::string_view product, std::string* out) {
    // Cleared first, so *out is empty when the key cannot be opened, the enumeration fails or the
    // last name is longer than 255 characters. Only the first of these returns false.
    out->clear();
    platform::RegKey key;
    if (registry.openKey(platform::RegRoot::LocalMachine, std::string(kProductKeyPrefix) + std::string(product),
                         platform::RegAccess::Read, &key) != platform::RegStatus::Ok)
        return false;
    std::vector<std::string> names;
    if (key.subkeyNames(&names) == platform::RegStatus::Ok && !names.empty() && names.back().size() <= 255)
        *out = names.back();
    return true;
}

std::string ReadInstallDirectory(const platform::Registry& registry, std::string_view product,
                                 std::string_view valueName, std::string_view defaultValue, platform::RegRoot root) {
    return platform::ReadRegString(registry, std::string(kProductKeyPrefix) + std::string(product), valueName,
                                   defaultValue, root);
}

std::string EditionProductCode(std::string_view edition) {
    if (edition == "Retail") return "{5C2E7A41-93B0-4D6F-8E15-2A9C4B7D0F31}";
    if (edition == "Free") return "{A8F3162D-4E7B-4C92-B05A-7D31E9C6F842}";
    if (edition == "Demo") return "{3D9B0E57-C6A2-4F18-9B74-E1F58A2C6D03}";
    return {};
}

bool GetUninstallVersion(const platform::Registry& registry, std::string_view edition, std::string* out) {
    const std::string code = EditionProductCode(edition);
    // An edition other than the three exact strings, a different letter case included, returns
    // false before the registry is touched, leaving *out unchanged.
    if (code.empty()) return false;
    platform::RegKey key;
    if (registry.openKey(platform::RegRoot::LocalMachine, kUninstallKeyPrefix + code, platform::RegAccess::Read, &key) !=
        platform::RegStatus::Ok)
        return false;
    // The value is read into 256 bytes of wide characters: 127 and the terminator.
    std::string value;
    if (key.queryString("DisplayVersion", 127, &value) != platform::RegStatus::Ok) return false;
    *out = value;
    return true;
}

}  // namespace updater
