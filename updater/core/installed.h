// What is installed on this machine, as the registry tells it: the suite's product keys under
// HKLM "SOFTWARE\Brindlewick\<product>" (subkeys named after installed versions, the value
// "Directory" with the installation folder) and the editions' uninstall entries.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace updater {

inline constexpr const char* kProductKeyPrefix = "SOFTWARE\\Brindlewick\\";
inline constexpr const char* kUninstallKeyPrefix = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Products whose installation makes the shared system modules worth checking, in this order.
inline constexpr const char* kCommonModuleProducts[] = {"Quillory", "Folivant 4.5", "Folivant 4.5 Demo",
                                                         "Folivant 4.5 Free", "Folivant 4.5 Form"};

// The product whose setup (kinds 2-6) or module (kinds 7-11) a component kind is; "" otherwise.
std::string ProductOfKind(int kind);
// The edition ("Retail", "Free", "Demo") of kinds 22-24; "" otherwise.
std::string EditionOfKind(int kind);

bool ProductKeyExists(const platform::Registry& registry, std::string_view product);

// true when the product key opens; *out = the name of its last subkey in enumeration order,
// empty when it has none.
bool LastSubkeyName(const platform::Registry& registry, std::string_view product, std::string* out);

// The value's text (at most 260 characters) below root "SOFTWARE\Brindlewick\<product>", or
// defaultValue on any failure.
std::string ReadInstallDirectory(const platform::Registry& registry, std::string_view product,
                                 std::string_view valueName, std::string_view defaultValue, platform::RegRoot root);

// The installer product code of "Retail", "Free" or "Demo" (a GUID in braces); "" otherwise.
std::string EditionProductCode(std::string_view edition);

// true and the "DisplayVersion" of the edition's uninstall entry; false when the key or the
// value is missing.
bool GetUninstallVersion(const platform::Registry& registry, std::string_view edition, std::string* out);

}  // namespace updater
