// The registry stand-in: HKLM, HKCU and HKCR kept in REGEDIT4-style text files.
//
// One file per root (HKLM.reg, HKCU.reg); HKCR is HKLM "Software\Classes". Key and value names
// compare without regard to letter case and keep the case they were created with; keys and
// values enumerate in sorted order. Every change takes the store's lock, reads the current file,
// writes a temporary file and renames it over the store, so concurrent writers lose nothing and
// readers never see half a file. Store files are opened without following symbolic links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegRoot { LocalMachine, CurrentUser, ClassesRoot };

// Numbered as the Windows registry numbers its types, so exported files read the same.
enum class RegType : std::uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4 };

enum class RegStatus {
    Ok,
    NotFound,      // no such key or value
    MoreData,      // the value does not fit the room the caller gave
    NoMoreItems,   // enumeration index past the end
    AccessDenied,  // no permission, a read-only key, or a store file that is a symbolic link
    HasSubkeys,    // a key with subkeys cannot be deleted
    WrongType,     // the value exists with another type
    InvalidName,   // an empty, too long or malformed key or value name
    BadStore,      // the store file is damaged; it is not rewritten so nothing in it is lost
    Busy,          // another writer held the lock for too long
    IoError,
};
const char* regStatusText(RegStatus status);

struct RegValue {
    RegType type = RegType::None;
    // Sz and ExpandSz: UTF-8 text without terminator; Dword: 4 bytes little-endian; others raw.
    std::string data;

    static RegValue string(std::string_view text);
    static RegValue dword(std::uint32_t number);
    static RegValue binary(std::string_view bytes);
};

enum class RegAccess { Read, ReadWrite };

// Where the two store files are.
struct RegistryFiles {
    std::string localMachine;  // HKLM.reg (HKCR lives in it too)
    std::string currentUser;   // HKCU.reg
};

class RegKey;
namespace regfile {
struct Node;
}

class Registry {
public:
    explicit Registry(RegistryFiles files);
    // BRINDLEWICK_REGISTRY_DIR puts both files in that folder; otherwise HKLM is
    // /var/lib/brindlewick/registry/HKLM.reg and HKCU is $XDG_CONFIG_HOME/brindlewick/HKCU.reg.
    static Registry fromEnvironment();
    const RegistryFiles& files() const { return files_; }

    // Subkeys are paths with "\" separators; "" is the root itself.
    RegStatus openKey(RegRoot root, std::string_view subkey, RegAccess access, RegKey* out) const;
    // Creates the key and any missing parents; opens it for reading and writing.
    RegStatus createKey(RegRoot root, std::string_view subkey, RegKey* out, bool* created = nullptr) const;
    // Fails with HasSubkeys while the key has subkeys.
    RegStatus deleteKey(RegRoot root, std::string_view subkey) const;
    // Deletes the key with everything below it in one change.
    RegStatus deleteTree(RegRoot root, std::string_view subkey) const;
    // The key and its subtree as REGEDIT4 text, section names starting with the root's full name.
    RegStatus exportKey(RegRoot root, std::string_view subkey, std::string* text) const;
    // Reads REGEDIT4 text (as exportKey writes it) into the store: every key in it is created
    // and every value written over the one the store has. Sections of HKEY_LOCAL_MACHINE,
    // HKEY_CURRENT_USER and HKEY_CLASSES_ROOT (or HKLM, HKCU, HKCR). A text with lines that
    // cannot be read changes nothing: BadStore, with the lines in *problems ("line N: ...").
    RegStatus importText(std::string_view text, std::vector<std::string>* problems) const;

private:
    RegistryFiles files_;
};

class RegKey {
public:
    RegKey() = default;
    bool isOpen() const { return open_; }
    RegRoot root() const { return root_; }
    // The key's path below its root, in the case it is stored with ("" for the root).
    std::string path() const;
    // The full name, such as "HKEY_LOCAL_MACHINE\SOFTWARE\Brindlewick".
    std::string fullName() const;

    // storedName, when given, receives the name in the case it is stored with.
    RegStatus queryValue(std::string_view name, RegValue* out, std::string* storedName = nullptr) const;
    // Text values (Sz, ExpandSz) of at most maxChars characters; longer ones give MoreData and
    // leave *out untouched. Other types give WrongType.
    RegStatus queryString(std::string_view name, std::size_t maxChars, std::string* out) const;
    // Only a 4-byte Dword value counts as a number.
    RegStatus queryDword(std::string_view name, std::uint32_t* out) const;

    RegStatus setValue(std::string_view name, const RegValue& value) const;
    RegStatus setString(std::string_view name, std::string_view text) const;
    RegStatus setDword(std::string_view name, std::uint32_t number) const;
    RegStatus deleteValue(std::string_view name) const;

    // Sorted without regard to case; index past the end gives NoMoreItems.
    RegStatus enumSubkey(std::size_t index, std::string* name) const;
    RegStatus enumValue(std::size_t index, std::string* name, RegValue* value = nullptr) const;
    RegStatus subkeyNames(std::vector<std::string>* names) const;
    RegStatus valueNames(std::vector<std::string>* names) const;

    void close() { *this = RegKey(); }

private:
    friend class Registry;
    RegStatus readNode(const std::function<RegStatus(const regfile::Node&)>& look) const;
    bool open_ = false;
    bool writable_ = false;
    RegRoot root_ = RegRoot::LocalMachine;
    std::string file_;                  // the store file that holds the key
    std::vector<std::string> inFile_;   // path from the file's root, stored case
    std::size_t hiddenPrefix_ = 0;      // components of inFile_ that the root hides (HKCR)
};

// Reads a string value of at most 260 characters; the default when anything fails (missing key
// or value, another type, a longer value, an unreadable store).
std::string ReadRegString(std::string_view subkey, std::string_view valueName,
                          std::string_view defaultValue, RegRoot root);
std::string ReadRegString(const Registry& registry, std::string_view subkey,
                          std::string_view valueName, std::string_view defaultValue, RegRoot root);

// "HKLM", "HKEY_LOCAL_MACHINE", "hkcu" ... to a root; false for anything else.
bool parseRegRoot(std::string_view text, RegRoot* root);
const char* regRootName(RegRoot root);  // "HKEY_LOCAL_MACHINE" ...

}  // namespace platform
