// The registry store's in-memory tree and its REGEDIT4 text form. Internal to the registry.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform {
namespace regfile {

// Limits that keep a hand-edited or hostile store file from costing unbounded work.
constexpr std::size_t kMaxKeyNameChars = 255;
constexpr std::size_t kMaxValueNameChars = 16383;
constexpr std::size_t kMaxDepth = 512;
constexpr std::size_t kMaxFileSize = 64u << 20;

struct NamedValue {
    std::string name;  // as stored
    RegValue value;
};

struct Node {
    std::string name;  // as stored
    std::map<std::string, NamedValue> values;              // by folded name
    std::map<std::string, std::unique_ptr<Node>> subkeys;  // by folded name

    Node* child(std::string_view name) const;
    Node* childOrCreate(std::string_view name, bool* created);
};

// Case folding for name comparison: ASCII letters and the letters that the C.UTF-8 locale
// knows, independent of the process locale. Bytes that are not UTF-8 are kept as they are.
std::string fold(std::string_view name);
// Without the blanks (and a carriage return) at its ends.
std::string_view trim(std::string_view s);
// Characters (code points; stray bytes count one each).
std::size_t charCount(std::string_view text);

// Splits a subkey path at "\". One leading and one trailing "\" are tolerated; empty
// components, control characters and names over the limit are refused.
bool splitKeyPath(std::string_view path, std::vector<std::string>* parts);
bool validValueName(std::string_view name);

// Parses a store file's text into root. Lines that cannot be read are listed in problems
// ("line N: ...") and skipped; the rest is kept. rootName is the section prefix,
// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
void parse(std::string_view text, const char* rootName, Node* root, std::vector<std::string>* problems);

// The whole tree as a store file.
std::string serialize(const Node& root, const char* rootName);
// One key and its subtree, sections named from displayName ("HKEY_CLASSES_ROOT\CLSID").
std::string serializeSubtree(const Node& key, const std::string& displayName);

}  // namespace regfile
}  // namespace platform
