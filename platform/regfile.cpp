/*
 * Reads and writes the REGEDIT4 text form of a registry store, and compares names without regard
 * to case. parse walks the text line by line and joins continued lines. It checks each section
 * header against the root prefix and builds a Node tree through childOrCreate, filing every key
 * and value under its fold()ed name while keeping the spelling first stored. serialize and
 * serializeSubtree walk a tree back out in folded-name order through appendTree, appendSection and
 * appendValue, choosing a quoted, dword or hex form for each value. The UTF-8 helpers back fold
 * and charCount, so stray bytes pass through unchanged and count as one character each.
 */
#include "platform/regfile.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <utility>

namespace platform {
namespace regfile {

namespace {

// Decodes one UTF-8 sequence at text[*pos]; returns false (and consumes one byte) for a byte
// that does not start a well-formed sequence.
bool decodeUtf8(std::string_view text, std::size_t* pos, char32_t* cp) {
    // The lead byte fixes the sequence length and supplies its payload bits. 0x80–0xC1 and
    // 0xF5–0xFF can never start a well-formed sequence, so they reach the last branch.
    const auto b0 = static_cast<unsigned char>(text[*pos]);
    std::size_t len = 0;
    char32_t value = 0;
    if (b0 < 0x80) {
        *cp = b0;
        ++*pos;
        return true;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        value = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        value = b0 & 0x07;
    } else {
        ++*pos;
        return false;
    }
    // A sequence cut short by the end of the text fails here, before any continuation byte past
    // the end is read.
    if (text.size() - *pos < len) {
        ++*pos;
        return false;
    }
    // Each continuation byte must look like 10xxxxxx and adds six bits. For example E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC.
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[*pos + i]);
        // On every failure only the lead byte is consumed, so the caller resumes at the next byte,
        // which may itself start a valid sequence.
        if ((b & 0xC0) != 0x80) {
            ++*pos;
            return false;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((len == 3 && value < 0x800) || (len == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        ++*pos;
        return false;
    }
    *cp = value;
    *pos += len;
    return true;
}

// Picks the shortest length for the value's range. For example U+00E9 gives C3 A9 (0xC0|3, then
// 0x80|0x29).
void encodeUtf8(char32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// If newlocale fails, loc stays null and fold then folds only ASCII letters.
locale_t foldLocale() {
    // Created once and kept for the process: the folding must not follow the user's locale.
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

// Any byte below 0x20, or 0x7F itself, counts. Bytes of multi-byte UTF-8 sequences are all 0x80 or
// above, so non-ASCII letters never match.
bool hasControl(std::string_view s) {
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

}  // namespace

// The back also drops '\r', so lines from a file with CRLF endings lose their carriage return,
// while a '\r' at the front is kept.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

namespace {

// prefix must already be lowercase, because only s is lowered, and only its ASCII letters. That is
// how "DWORD:" in the data matches "dword:".
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i]) return false;
    }
    return true;
}

// Returns the digit's value 0–15, or -1, which callers test to reject the character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted text starting at s[*pos] == '"', with \\ and \" as the only escapes.
bool parseQuoted(std::string_view s, std::size_t* pos, std::string* out) {
    // On success *pos moves just past the closing quote and out holds the unescaped text. For
    // example the six characters "a\"b" give a"b with *pos = 6. On failure *pos is left where it
    // was.
    if (*pos >= s.size() || s[*pos] != '"') return false;
    std::size_t i = *pos + 1;
    out->clear();
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            // A backslash before any other character, or at the very end, makes the text
            // malformed; it is never kept literally.
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
            out->push_back(s[i + 1]);
            i += 2;
            continue;
        }
        out->push_back(c);
        ++i;
    }
    // Running out of text before a closing quote is a failure.
    return false;
}

// At most eight hex digits, nothing else.
bool parseHex32(std::string_view s, std::uint32_t* value) {
    // Eight digits are the most that 32 bits hold, so the shifts below never lose a digit;
    // "ffffffff" gives 0xFFFFFFFF.
    if (s.empty() || s.size() > 8) return false;
    std::uint32_t v = 0;
    for (char c : s) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}

// "aa,bb,cc" with optional blanks around the bytes; an empty list is allowed.
bool parseHexBytes(std::string_view s, std::string* out) {
    // out is cleared first, so a failed parse leaves only the bytes read so far, not the caller's
    // old contents.
    out->clear();
    s = trim(s);
    if (s.empty()) return true;
    while (true) {
        // Each item between commas must be exactly two hex digits after trimming. " 0a, ff " gives
        // 0x0A and 0xFF, while "aa," fails on its empty last item and "a" fails for having one
        // digit.
        const std::size_t comma = s.find(',');
        const std::string_view item = trim(s.substr(0, comma));
        if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0) return false;
        out->push_back(static_cast<char>(hexDigit(item[0]) * 16 + hexDigit(item[1])));
        if (comma == std::string_view::npos) return true;
        s.remove_prefix(comma + 1);
    }
}

// Picks the form from the data's first characters: a quote, then "dword:", then "hex". *value is
// written only on success; on failure *why names the fault for the caller's problem list.
bool parseData(std::string_view data, RegValue* value, std::string* why) {
    data = trim(data);
    if (!data.empty() && data[0] == '"') {
        std::size_t pos = 0;
        std::string text;
        // Anything but blanks after the closing quote makes the string malformed.
        if (!parseQuoted(data, &pos, &text) || !trim(data.substr(pos)).empty()) {
            *why = "malformed string data";
            return false;
        }
        *value = RegValue::string(text);
        return true;
    }
    if (startsWithNoCase(data, "dword:")) {
        std::uint32_t number = 0;
        // The 6 skips "dword:". What follows must be one to eight hex digits with no blanks.
        if (!parseHex32(data.substr(6), &number)) {
            *why = "malformed dword data";
            return false;
        }
        *value = RegValue::dword(number);
        return true;
    }
    // "hex" alone means binary. "hex(N)" carries the type as the hex number N, so any type number
    // can be stored as bytes.
    if (startsWithNoCase(data, "hex")) {
        std::string_view rest = data.substr(3);
        std::uint32_t type = static_cast<std::uint32_t>(RegType::Binary);
        if (!rest.empty() && rest[0] == '(') {
            const std::size_t close = rest.find(')');
            // The text between the parentheses must itself be one to eight hex digits, so "hex():"
            // fails.
            if (close == std::string_view::npos || !parseHex32(rest.substr(1, close - 1), &type)) {
                *why = "malformed hex type";
                return false;
            }
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest[0] != ':') {
            *why = "malformed hex data";
            return false;
        }
        std::string bytes;
        if (!parseHexBytes(rest.substr(1), &bytes)) {
            *why = "malformed hex data";
            return false;
        }
        // The type number is cast without a check against the named types, so other type numbers
        // survive a load and are written back by number in appendValue.
        value->type = static_cast<RegType>(type);
        // Text types written as hex carry their terminating zero byte.
        if ((value->type == RegType::Sz || value->type == RegType::ExpandSz) && !bytes.empty() &&
            bytes.back() == '\0')
            bytes.pop_back();
        value->data = std::move(bytes);
        return true;
    }
    *why = data == "-" ? "value deletions do not belong in a store file" : "unknown data type";
    return false;
}

// Inverse of parseQuoted: only backslash and quote are escaped, so parseQuoted reads the result
// back to the same bytes.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Writes comma-separated two-digit lowercase hex. With terminator a final 00 is added, the zero
// byte that parseData strips again from text types; "AB" becomes 41,42,00.
void appendHex(std::string* out, std::string_view bytes, bool terminator) {
    static const char digits[] = "0123456789abcdef";
    bool first = true;
    auto put = [&](unsigned char b) {
        if (!first) out->push_back(',');
        first = false;
        out->push_back(digits[b >> 4]);
        out->push_back(digits[b & 15]);
    };
    for (char c : bytes) put(static_cast<unsigned char>(c));
    if (terminator) put(0);
}

// The empty name is the default value and is written as @.
void appendValue(std::string* out, const NamedValue& nv) {
    *out += nv.name.empty() ? std::string("@") : quote(nv.name);
    out->push_back('=');
    const RegValue& v = nv.value;
    const auto type = static_cast<std::uint32_t>(v.type);
    // Only Sz is ever quoted. A string holding a control byte cannot sit on one quoted line, so it
    // falls through to the hex form.
    if (v.type == RegType::Sz && !hasControl(v.data)) {
        *out += quote(v.data);
    } else if (v.type == RegType::Dword && v.data.size() == 4) {
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
        static const char digits[] = "0123456789abcdef";
        *out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) out->push_back(digits[(n >> shift) & 15]);
    } else {
        // Other types carry their number in lowercase hex without leading zeros; type 0x2A gives
        // "hex(2a):". The do loop still emits "0" for type 0.
        if (v.type == RegType::Binary) {
            *out += "hex:";
        } else {
            static const char digits[] = "0123456789abcdef";
            std::string t;
            std::uint32_t n = type;
            do {
                t.insert(t.begin(), digits[n & 15]);
                n >>= 4;
            } while (n);
            *out += "hex(" + t + "):";
        }
        // Text types get a trailing 00 so they round-trip through parseData.
        appendHex(out, v.data, v.type == RegType::Sz || v.type == RegType::ExpandSz);
    }
    out->push_back('\n');
}

// Values come out in folded-name order, and a blank line ends each section.
void appendSection(std::string* out, const Node& node, const std::string& name) {
    *out += "[" + name + "]\n";
    for (const auto& kv : node.values) appendValue(out, kv.second);
    out->push_back('\n');
}

// Pre-order walk without recursion: the depth is bounded, but the stack need not be.
void appendTree(std::string* out, const Node& top, const std::string& topName, bool topSection) {
    // Each entry carries its full section name, built by appending the child's stored spelling. A
    // top named "HKEY_LOCAL_MACHINE" with child "Software" gives "HKEY_LOCAL_MACHINE\Software".
    std::vector<std::pair<const Node*, std::string>> stack;
    stack.emplace_back(&top, topName);
    bool first = true;
    while (!stack.empty()) {
        auto [node, name] = std::move(stack.back());
        stack.pop_back();
        // When topSection is false, only the top's own header is skipped; every descendant is
        // still written.
        if (!first || topSection) appendSection(out, *node, name);
        first = false;
        // Pushed in reverse so the smallest name comes out first.
        for (auto it = node->subkeys.rbegin(); it != node->subkeys.rend(); ++it)
            stack.emplace_back(it->second.get(), name + "\\" + it->second->name);
    }
}

}  // namespace

// Lookup is by folded name, so "SOFTWARE" finds a key stored as "Software".
Node* Node::child(std::string_view childName) const {
    auto it = subkeys.find(fold(childName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

// An existing key keeps its first spelling. *created is set only when a node is made and is
// otherwise left alone, so a caller can gather it over several calls.
Node* Node::childOrCreate(std::string_view childName, bool* created) {
    std::string key = fold(childName);
    auto it = subkeys.find(key);
    if (it != subkeys.end()) return it->second.get();
    auto node = std::make_unique<Node>();
    node->name = std::string(childName);
    Node* raw = node.get();
    subkeys.emplace(std::move(key), std::move(node));
    if (created) *created = true;
    return raw;
}

// ASCII letters are lowered directly, other code points go through towlower_l in the fixed locale,
// and undecodable bytes are copied unchanged. So "ÄB" folds to "äb" when the locale maps Ä.
std::string fold(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    locale_t loc = foldLocale();
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t start = pos;
        char32_t cp = 0;
        if (!decodeUtf8(name, &pos, &cp)) {
            out.push_back(name[start]);
            continue;
        }
        if (cp < 0x80) {
            if (cp >= 'A' && cp <= 'Z') cp = cp - 'A' + 'a';
        } else if (loc) {
            cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
        }
        encodeUtf8(cp, &out);
    }
    return out;
}

// The result of decodeUtf8 is not needed here: it advances pos either way, so each valid sequence
// or stray byte adds one.
std::size_t charCount(std::string_view text) {
    std::size_t n = 0, pos = 0;
    char32_t cp;
    while (pos < text.size()) {
        decodeUtf8(text, &pos, &cp);
        ++n;
    }
    return n;
}

// parts is cleared first. An empty path, or a lone "\", gives no parts and succeeds, naming the
// starting key itself. Two backslashes in a row give an empty component, which fails.
bool splitKeyPath(std::string_view path, std::vector<std::string>* parts) {
    parts->clear();
    if (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return true;
    while (true) {
        const std::size_t sep = path.find('\\');
        const std::string_view part = path.substr(0, sep);
        // The limit counts characters, not bytes, so a 255-character name of multi-byte letters
        // passes.
        if (part.empty() || hasControl(part) || charCount(part) > kMaxKeyNameChars) return false;
        parts->emplace_back(part);
        // The depth check comes after the push, so exactly kMaxDepth parts are accepted and one
        // more is refused.
        if (parts->size() > kMaxDepth) return false;
        if (sep == std::string_view::npos) return true;
        path.remove_prefix(sep + 1);
    }
}

// Only NUL, line feed and carriage return are refused. Other control bytes are allowed, and quote
// writes them as they are.
bool validValueName(std::string_view name) {
    for (char c : name)
        if (c == '\0' || c == '\n' || c == '\r') return false;
    return charCount(name) <= kMaxValueNameChars;
}

// Problems are appended, not cleared, so one list can gather several parses. root only gains
// nodes: keys are found or made with childOrCreate, and values are assigned by folded name, so a
// later duplicate wins.
void parse(std::string_view text, const char* rootName, Node* root, std::vector<std::string>* problems) {
    auto problem = [&](std::size_t line, const std::string& why) {
        problems->push_back("line " + std::to_string(line) + ": " + why);
    };
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Section headers are compared folded, so a lowercase root prefix matches too.
    const std::string foldedRoot = fold(rootName);
    // current is null until a valid header, and again after any bad one, so values under an
    // unreadable section are reported instead of landing in the previous key.
    Node* current = nullptr;
    bool sawHeader = false;
    std::size_t pos = 0, lineNo = 0;
    while (pos < text.size()) {
        // One logical line: hex data may continue over lines ending in "\".
        std::string logical;
        const std::size_t firstLine = lineNo + 1;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            // A continuation line is trimmed before it is joined, so its indentation does not end
            // up inside the data.
            if (!logical.empty()) line = trim(line);
            logical.append(line.data(), line.size());
            const std::string_view t = trim(logical);
            // Joining stops at a blank line, at a section header, or at a line whose trimmed end
            // is not a backslash; otherwise the backslash is dropped and the next line joins. For
            // example "hex:01,02,\" followed by "  03" make "hex:01,02,03".
            if (t.empty() || t.front() == '[' || t.back() != '\\') break;
            logical.assign(t.substr(0, t.size() - 1));
        }
        const std::string_view line = trim(logical);
        if (line.empty() || line.front() == ';') continue;
        // The first line that is neither blank nor a comment must be REGEDIT4. If it is not, one
        // problem is recorded and that line is still parsed as ordinary content.
        if (!sawHeader) {
            sawHeader = true;
            if (line == "REGEDIT4") continue;
            problem(firstLine, "the file does not start with REGEDIT4");
        }
        if (line.front() == '[') {
            current = nullptr;
            if (line.back() != ']') {
                problem(firstLine, "unterminated key name");
                continue;
            }
            // Only the first component names the root; the rest goes through splitKeyPath. A
            // header naming just the root makes root itself current.
            const std::string_view inside = line.substr(1, line.size() - 2);
            const std::size_t sep = inside.find('\\');
            if (fold(inside.substr(0, sep)) != foldedRoot) {
                problem(firstLine, "key outside " + std::string(rootName));
                continue;
            }
            std::vector<std::string> parts;
            if (sep != std::string_view::npos && !splitKeyPath(inside.substr(sep + 1), &parts)) {
                problem(firstLine, "invalid key name");
                continue;
            }
            // Missing intermediate keys are created, so a section deeper than any before it still
            // lands in place.
            Node* node = root;
            for (const auto& part : parts) node = node->childOrCreate(part, nullptr);
            current = node;
            continue;
        }
        if (!current) {
            problem(firstLine, "value outside a readable key");
            continue;
        }
        std::string name;
        std::size_t at = 0;
        // @ names the default value, stored under the empty name.
        if (line.front() == '@') {
            at = 1;
        } else if (!parseQuoted(line, &at, &name)) {
            problem(firstLine, "malformed value name");
            continue;
        }
        const std::string_view rest = trim(line.substr(at));
        // validValueName runs after unquoting, so an escaped quote or backslash counts as one
        // character.
        if (rest.empty() || rest.front() != '=' || !validValueName(name)) {
            problem(firstLine, "malformed value line");
            continue;
        }
        RegValue value;
        std::string why;
        if (!parseData(rest.substr(1), &value, &why)) {
            problem(firstLine, why);
            continue;
        }
        // Stored under the folded name, so a later line with the same name in any case replaces
        // both the value and its spelling.
        current->values[fold(name)] = NamedValue{name, std::move(value)};
    }
}

// The root's own section is written only when it holds values, so a store with only subkeys has no
// bare root header.
std::string serialize(const Node& root, const char* rootName) {
    std::string out = "REGEDIT4\n\n";
    appendTree(&out, root, rootName, !root.values.empty());
    return out;
}

// The top section is always written, even when empty, so exporting an empty key still names it.
std::string serializeSubtree(const Node& key, const std::string& displayName) {
    std::string out = "REGEDIT4\n\n";
    appendTree(&out, key, displayName, true);
    return out;
}

}  // namespace regfile
}  // namespace platform
