// reg: inspects and edits the registry store from the command line, in the manner of the
// Windows tool of that name, so an installation can be configured by hand or by scripts.
//
//   reg query  KEY [/v NAME | /ve]
//   reg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]
//   reg delete KEY [/v NAME | /ve] [/f]
//   reg export KEY FILE [/y]
//   reg import FILE
//
// KEY starts with its root: HKLM, HKCU, HKCR or their long names. The store is found as the
// programs find it (BRINDLEWICK_REGISTRY_DIR, or the default places).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/registry.h"

using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;
using platform::RegType;
using platform::RegValue;

namespace {

// Prints the synopsis to stderr; main exits with 2 after it when arguments are missing or wrong,
// and with 0 when help was asked for with /? or --help.
void usage() {
    std::fputs(
        "usage:\n"
        "  reg query  KEY [/v NAME | /ve]\n"
        "  reg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]\n"
        "  reg delete KEY [/v NAME | /ve] [/f]\n"
        "  reg export KEY FILE [/y]\n"
        "  reg import FILE\n"
        "KEY begins with HKLM, HKCU or HKCR (or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT).\n",
        stderr);
}

// Every error goes to stderr with an "ERROR: " prefix, and the result is always 1, so callers can
// write `return fail(...)` to produce the exit code.
int fail(const std::string& message) {
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    return 1;
}

// Appends the store's text for the status to the caller's words, giving for example "cannot open
// the key: " followed by that text.
int fail(RegStatus status, const std::string& what) { return fail(what + ": " + platform::regStatusText(status)); }

struct KeyName {
    RegRoot root;
    std::string subkey;
};

// Splits at the first backslash: "HKCU\Software\X" gives the root text "HKCU" and the subkey
// "Software\X". With no backslash, substr(0, npos) is the whole text and the subkey is empty,
// meaning the root key itself.
bool parseKey(const std::string& text, KeyName* out) {
    const std::size_t sep = text.find('\\');
    if (!platform::parseRegRoot(text.substr(0, sep), &out->root)) return false;
    out->subkey = sep == std::string::npos ? std::string() : text.substr(sep + 1);
    return true;
}

// Matches "/name" or "-name". The argument is lower-cased letter by letter, so name must be given
// in lower case. The length check comes before the loop, so "/v" never matches "ve" and name is
// never read past its end.
bool isOption(const std::string& arg, const char* name) {
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
    const std::string rest = arg.substr(1);
    if (rest.size() != std::char_traits<char>::length(name)) return false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

// "/x", "/xy", "-x": an option letter the tool does not know, rather than a file name.
bool looksLikeOption(const std::string& a) {
    // Only one or two letters (or '?') after the prefix count as an option, so "/opt/f", "-5" or
    // "/abc" fall through to become positional arguments, while "/x" is rejected as unknown.
    if (a.size() < 2 || a.size() > 3 || (a[0] != '/' && a[0] != '-')) return false;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (!((a[i] >= 'a' && a[i] <= 'z') || (a[i] >= 'A' && a[i] <= 'Z') || a[i] == '?')) return false;
    return true;
}

// Each optional stays empty when its option is absent. valueName therefore tells "no /v or /ve"
// apart from the default value, which /ve sets to an empty string.
struct Options {
    std::optional<std::string> valueName;  // "" for the default value (/ve)
    std::optional<std::string> type;
    std::optional<std::string> data;
    // Set by both /f and /y. Of the commands, only export reads it, to allow overwriting an
    // existing file.
    bool force = false;
    // Arguments not taken as options, kept in their order. Export needs exactly one (FILE); query,
    // add and delete reject any.
    std::vector<std::string> positional;
};

// Options may come in any order after the key; the argument after /v, /t and /d is taken as
// it is, even when it starts with "/" (a path such as /opt/f).
bool parseOptions(const std::vector<std::string>& args, std::size_t from, Options* o, std::string* error) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The lambda advances the loop index with ++i, so the consumed argument is skipped by the
        // loop. "/v /d" therefore sets the value name to "/d". It fails when nothing follows or
        // when the same option was already given.
        auto next = [&](std::optional<std::string>* slot, const char* what) {
            if (i + 1 >= args.size()) {
                *error = std::string(what) + " needs an argument";
                return false;
            }
            if (slot->has_value()) {
                *error = std::string(what) + " is given twice";
                return false;
            }
            *slot = args[++i];
            return true;
        };
        if (isOption(a, "v")) {
            if (!next(&o->valueName, "/v")) return false;
        } else if (isOption(a, "ve")) {
            // This handles /v before /ve. The opposite order, /ve then /v, is caught inside next,
            // which reports "/v is given twice" because valueName is already set.
            if (o->valueName) {
                *error = "/v and /ve exclude each other";
                return false;
            }
            o->valueName = std::string();
        } else if (isOption(a, "t")) {
            if (!next(&o->type, "/t")) return false;
        } else if (isOption(a, "d")) {
            if (!next(&o->data, "/d")) return false;
        } else if (isOption(a, "f") || isOption(a, "y")) {
            o->force = true;
        } else if (looksLikeOption(a)) {
            *error = "unknown option " + a;
            return false;
        } else {
            o->positional.push_back(a);
        }
    }
    return true;
}

// Any enumerator outside the switch falls through to the numeric form; a type with value 7 would
// print "REG_TYPE(7)".
std::string typeName(RegType t) {
    switch (t) {
    case RegType::Sz: return "REG_SZ";
    case RegType::ExpandSz: return "REG_EXPAND_SZ";
    case RegType::Binary: return "REG_BINARY";
    case RegType::Dword: return "REG_DWORD";
    case RegType::None: return "REG_NONE";
    }
    return "REG_TYPE(" + std::to_string(static_cast<std::uint32_t>(t)) + ")";
}

// Strings are shown as they are. A DWORD is shown in lower-case hex only when it holds exactly 4
// bytes. Every other value, including a DWORD of a different length, is shown as upper-case hex
// bytes, e.g. bytes 0x0A 0xFF give "0AFF".
std::string dataText(const RegValue& v) {
    static const char hex[] = "0123456789ABCDEF";
    if (v.type == RegType::Sz || v.type == RegType::ExpandSz) return v.data;
    if (v.type == RegType::Dword && v.data.size() == 4) {
        std::uint32_t n = 0;
        // The bytes are read little-endian: data 1A 00 00 00 gives n = 0x1A.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
        std::string out = "0x";
        bool started = false;
        // Leading zero nibbles are skipped until the first non-zero one, so 0x1A prints "0x1a".
        // The shift == 0 case makes n = 0 print "0x0" rather than "0x".
        for (int shift = 28; shift >= 0; shift -= 4) {
            const unsigned d = (n >> shift) & 15;
            if (d || started || shift == 0) {
                // Setting bit 0x20 lower-cases 'A'..'F' and leaves '0'..'9' unchanged, since those
                // digits already have that bit.
                out.push_back(static_cast<char>(hex[d] | 0x20));  // lower case, as in "0x1a"
                started = true;
            }
        }
        return out;
    }
    std::string out;
    for (char c : v.data) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// An empty name is the default value and prints as "(Default)". The fields are separated by four
// spaces.
void printValue(const std::string& name, const RegValue& v) {
    std::printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(), typeName(v.type).c_str(),
                dataText(v).c_str());
}

int query(const platform::Registry& reg, const KeyName& key, const Options& o) {
    if (o.type || o.data || !o.positional.empty()) return fail("query takes only /v NAME or /ve");
    RegKey k;
    RegStatus st = reg.openKey(key.root, key.subkey, platform::RegAccess::Read, &k);
    if (st != RegStatus::Ok) return fail(st, "cannot open the key");
    if (o.valueName) {
        RegValue v;
        std::string stored;
        // The name to print comes back from queryValue in stored, not from the argument, so the
        // output shows the name as the store holds it.
        st = k.queryValue(*o.valueName, &v, &stored);
        if (st != RegStatus::Ok) return fail(st, "cannot read the value");
        std::printf("\n%s\n", k.fullName().c_str());
        printValue(stored, v);
        std::printf("\n");
        return 0;
    }
    std::printf("\n%s\n", k.fullName().c_str());
    // Values are fetched by index from 0 until NoMoreItems. Any other non-Ok status stops with
    // exit 1, after the key name and earlier values have already been printed.
    for (std::size_t i = 0;; ++i) {
        std::string name;
        RegValue v;
        st = k.enumValue(i, &name, &v);
        if (st == RegStatus::NoMoreItems) break;
        if (st != RegStatus::Ok) return fail(st, "cannot list the values");
        printValue(name, v);
    }
    std::vector<std::string> subkeys;
    st = k.subkeyNames(&subkeys);
    if (st != RegStatus::Ok) return fail(st, "cannot list the subkeys");
    std::printf("\n");
    // Each subkey is printed as a full path under the key's full name.
    for (const auto& s : subkeys) std::printf("%s\\%s\n", k.fullName().c_str(), s.c_str());
    return 0;
}

// Accepts decimal, or hex after "0x"/"0X": "0x1A" gives 26. A bare "0x" is not treated as hex, so
// from_chars stops at 'x' and fails. A sign, trailing text, or overflow such as "4294967296" also
// fails. Empty text fails too.
bool parseDword(const std::string& text, std::uint32_t* out) {
    const char* b = text.data();
    const char* e = b + text.size();
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        b += 2;
        base = 16;
    }
    if (b == e) return false;
    auto r = std::from_chars(b, e, *out, base);
    return r.ec == std::errc() && r.ptr == e;
}

int add(const platform::Registry& reg, const KeyName& key, const Options& o) {
    if (!o.positional.empty()) return fail("unexpected argument " + o.positional[0]);
    // The type names are compared case-sensitively, so "reg_sz" is rejected. Without /d, a DWORD
    // is 0 and a string is empty.
    const std::string type = o.type.value_or("REG_SZ");
    if (type != "REG_SZ" && type != "REG_DWORD") return fail("the type must be REG_SZ or REG_DWORD");
    RegValue value;
    if (type == "REG_DWORD") {
        std::uint32_t n = 0;
        if (o.data && !parseDword(*o.data, &n)) return fail("REG_DWORD data must be a number from 0 to 4294967295");
        value = RegValue::dword(n);
    } else {
        value = RegValue::string(o.data.value_or(""));
    }
    // /t or /d without a value name is refused before the key is created. "reg add KEY" alone only
    // creates the key.
    if (!o.valueName && (o.type || o.data)) return fail("/t and /d need /v NAME or /ve");
    RegKey k;
    RegStatus st = reg.createKey(key.root, key.subkey, &k);
    if (st != RegStatus::Ok) return fail(st, "cannot create the key");
    if (o.valueName) {
        st = k.setValue(*o.valueName, value);
        if (st != RegStatus::Ok) return fail(st, "cannot write the value");
    }
    std::printf("The operation completed successfully.\n");
    return 0;
}

// With /v or /ve, only that value is deleted, through a read-write open. Otherwise the whole key
// and everything below it is removed. A failed open reports under the same "cannot delete"
// message.
int remove(const platform::Registry& reg, const KeyName& key, const Options& o) {
    if (o.type || o.data || !o.positional.empty()) return fail("delete takes only /v NAME, /ve and /f");
    RegStatus st;
    if (o.valueName) {
        RegKey k;
        st = reg.openKey(key.root, key.subkey, platform::RegAccess::ReadWrite, &k);
        if (st == RegStatus::Ok) st = k.deleteValue(*o.valueName);
    } else {
        st = reg.deleteTree(key.root, key.subkey);
    }
    if (st != RegStatus::Ok) return fail(st, "cannot delete");
    std::printf("The operation completed successfully.\n");
    return 0;
}

// Same-folder temporary file and rename, so an existing file is replaced whole or not at all.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    std::random_device rd;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // A random 24-bit suffix names the temporary file. O_EXCL never reuses an existing name,
        // and EEXIST retries up to 16 times. O_NOFOLLOW refuses a symlink at that name, and any
        // other error stops at once.
        temp = path + ".tmp-" + std::to_string(rd() & 0xFFFFFFu);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = "cannot create a file next to " + path;
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever. An EINTR
        // interruption simply retries.
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    // The rename happens only after every byte is written and close has succeeded, so a partial
    // file never takes the target's place. On failure the temporary file is removed.
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        *error = "cannot write " + path;
    }
    return ok;
}

int exportKey(const platform::Registry& reg, const KeyName& key, const Options& o) {
    if (o.type || o.data || o.valueName) return fail("export takes KEY FILE [/y]");
    if (o.positional.size() != 1) return fail("export needs one FILE");
    const std::string& file = o.positional[0];
    struct stat st;
    // lstat counts even a dangling symlink as existing. The check runs before exporting, so a
    // refused overwrite does no export work.
    if (!o.force && ::lstat(file.c_str(), &st) == 0) return fail(file + " exists; add /y to overwrite it");
    std::string text;
    const RegStatus status = reg.exportKey(key.root, key.subkey, &text);
    if (status != RegStatus::Ok) return fail(status, "cannot export the key");
    std::string error;
    if (!writeFileAtomically(file, text, &error)) return fail(error);
    std::printf("The operation completed successfully.\n");
    return 0;
}

// Keys and values of a REGEDIT4 file into the store; a file with unreadable lines changes
// nothing.
int importFile(const platform::Registry& reg, const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot read " + file + ": " + std::strerror(errno));
    std::string text;
    char buf[65536];
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // The input is capped at 64 MiB (64 << 20 bytes). A larger file is reported like a read
        // error, and nothing is imported.
        if (text.size() > (64u << 20)) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (!ok) return fail("cannot read " + file);
    std::vector<std::string> problems;
    const RegStatus st = reg.importText(text, &problems);
    // Every problem line is printed with the file name, even when the overall status is Ok. The
    // status alone decides the exit code.
    for (const std::string& p : problems) std::fprintf(stderr, "ERROR: %s %s\n", file.c_str(), p.c_str());
    if (st != RegStatus::Ok) return fail(st, "cannot import " + file);
    std::printf("The operation completed successfully.\n");
    return 0;
}

}  // namespace

// Exit codes: 2 for usage errors, 1 for any failure reported through fail, 0 for success. The
// command word is compared in lower case, so "QUERY" works.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || isOption(args[0], "?") || args[0] == "--help") {
        usage();
        return args.empty() ? 2 : 0;
    }
    std::string command = args[0];
    for (char& c : command)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (command != "query" && command != "add" && command != "delete" && command != "export" && command != "import") {
        usage();
        return 2;
    }
    if (args.size() < 2) {
        usage();
        return 2;
    }
    // Import is handled before key parsing because its second argument is a file, not a key. Any
    // argument after it is refused.
    if (command == "import") {
        if (args.size() != 2) return fail("import takes one FILE");
        return importFile(platform::Registry::fromEnvironment(), args[1]);
    }
    KeyName key;
    if (!parseKey(args[1], &key)) return fail("the key must begin with HKLM, HKCU or HKCR: " + args[1]);
    Options options;
    std::string error;
    // Options are checked before the store is located, so a bad command line ends with exit 1
    // before any registry call.
    if (!parseOptions(args, 2, &options, &error)) return fail(error);
    const platform::Registry reg = platform::Registry::fromEnvironment();
    if (command == "query") return query(reg, key, options);
    if (command == "add") return add(reg, key, options);
    if (command == "delete") return remove(reg, key, options);
    // The check above allowed only five commands, and four are handled earlier, so export is the
    // only one left here.
    return exportKey(reg, key, options);
}
