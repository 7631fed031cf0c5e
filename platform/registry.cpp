/*
 * Implements the Registry and RegKey calls over REGEDIT4 store files: one for the machine and one
 * for the current user, with the classes root kept inside the machine file under Software\Classes.
 * Each call maps a root to a Target, resolves the subkey into path components and loads the whole
 * file. Reads only parse. Every change goes through mutate, which creates the folder, takes an
 * exclusive lock on a side file, reloads, applies the change to the tree and, only if something
 * changed, writes a new file and renames it into place. A RegKey holds the file, the stored path
 * and the hidden-prefix length, not a node, so each operation reads the file afresh. importText
 * splits a text by root and merges each part into its store.
 */
#include "platform/registry.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

#include "platform/files.h"
#include "platform/regfile.h"

namespace platform {

namespace {

using regfile::Node;

// How long acquire keeps retrying a held lock before it gives up with Busy.
constexpr std::chrono::seconds kLockPatience{10};

// Permission-like failures map to AccessDenied; every other errno becomes IoError.
RegStatus statusFromErrno(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:  // the store file is a symbolic link
        return RegStatus::AccessDenied;
    default:
        return RegStatus::IoError;
    }
}

// Which file holds a root, and how new files and folders for it are made.
struct Target {
    // hidden is put in front of every path, so an HKCR subkey "CLSID" is looked up as
    // Software\Classes\CLSID in the machine file.
    std::string file;
    const char* fileRoot;           // section prefix inside the file
    std::vector<std::string> hidden;  // components the root hides (HKCR: Software\Classes)
    // The modes apply only when a file or folder is created; writeStoreText keeps an existing
    // store's permission bits.
    mode_t fileMode;
    mode_t dirMode;
};

// ClassesRoot shares the machine file and its prefix and differs only by its hidden components.
// The user store gets owner-only modes.
Target targetFor(const RegistryFiles& files, RegRoot root) {
    switch (root) {
    case RegRoot::CurrentUser:
        // Per-user settings are private to the user.
        return {files.currentUser, "HKEY_CURRENT_USER", {}, 0600, 0700};
    case RegRoot::ClassesRoot:
        return {files.localMachine, "HKEY_LOCAL_MACHINE", {"Software", "Classes"}, 0644, 0755};
    case RegRoot::LocalMachine:
    default:
        return {files.localMachine, "HKEY_LOCAL_MACHINE", {}, 0644, 0755};
    }
}

// The hidden components go first, and depth is checked again on the combined path, because the
// prefix adds to what splitKeyPath allowed. For HKCR, 511 subkey parts pass splitKeyPath but make
// 513 in all and are refused.
RegStatus resolve(const Target& target, std::string_view subkey, std::vector<std::string>* parts) {
    std::vector<std::string> split;
    if (!regfile::splitKeyPath(subkey, &split)) return RegStatus::InvalidName;
    *parts = target.hidden;
    parts->insert(parts->end(), split.begin(), split.end());
    if (parts->size() > regfile::kMaxDepth) return RegStatus::InvalidName;
    return RegStatus::Ok;
}

// Owns one descriptor and closes it on destruction; release hands the descriptor over so the
// destructor leaves it open.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A missing file is an empty store. Anything but a regular file is refused, and the open never
// follows a symbolic link (nor blocks on a FIFO planted in its place).
RegStatus readStoreText(const std::string& path, std::string* text) {
    // Cleared first, so a missing file yields empty text, which parses to an empty tree.
    text->clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // ENOTDIR, where a folder on the path is not a folder, is treated like a missing store.
        if (errno == ENOENT || errno == ENOTDIR) return RegStatus::Ok;
        return statusFromErrno(errno);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return RegStatus::IoError;
    if (!S_ISREG(st.st_mode)) return RegStatus::AccessDenied;
    // The size is checked before reading and again while reading, since the file may grow in
    // between.
    if (static_cast<std::size_t>(st.st_size) > regfile::kMaxFileSize) return RegStatus::BadStore;
    char buf[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return RegStatus::IoError;
        }
        if (n == 0) break;
        text->append(buf, static_cast<std::size_t>(n));
        if (text->size() > regfile::kMaxFileSize) return RegStatus::BadStore;
    }
    return RegStatus::Ok;
}

// A parsed tree together with the problems found while parsing it.
struct Loaded {
    Node root;
    std::vector<std::string> problems;
};

// The parse itself cannot fail. Damage shows only in out->problems, which the caller must check.
RegStatus load(const Target& target, Loaded* out) {
    std::string text;
    const RegStatus st = readStoreText(target.file, &text);
    if (st != RegStatus::Ok) return st;
    regfile::parse(text, target.fileRoot, &out->root, &out->problems);
    return RegStatus::Ok;
}

// Missing parents are created first, recursively and with 0755; only the final folder gets mode.
// The recursion ends when folderOf gives back the same path.
RegStatus ensureDir(const std::string& dir, mode_t mode) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? RegStatus::Ok : RegStatus::IoError;
    if (errno != ENOENT) return statusFromErrno(errno);
    const std::string parent = folderOf(dir);
    if (parent != dir) {
        const RegStatus s = ensureDir(parent, 0755);
        if (s != RegStatus::Ok) return s;
    }
    // EEXIST is accepted because another process may create the folder between the stat and the
    // mkdir.
    if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return statusFromErrno(errno);
    return RegStatus::Ok;
}

// The writers' lock: a separate file, because the store itself is replaced by every write.
class StoreLock {
public:
    // The lock file is the store path plus ".lock". flock is tried without blocking and retried
    // every 2 ms until kLockPatience has passed; the non-blocking open cannot hang on a FIFO put
    // in the lock file's place.
    RegStatus acquire(const std::string& storePath, mode_t mode) {
        const std::string path = storePath + ".lock";
        fd_ = Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode)).release();
        if (fd_ < 0) return statusFromErrno(errno);
        const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return RegStatus::IoError;
            if (std::chrono::steady_clock::now() > deadline) return RegStatus::Busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return RegStatus::Ok;
    }
    // An flock lock belongs to the open file description, so closing the only descriptor releases
    // it.
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }

private:
    int fd_ = -1;
};

// Loops because write may take fewer bytes than asked; EINTR retries without counting anything
// written.
RegStatus writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return statusFromErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return RegStatus::Ok;
}

// Temporary file in the store's folder, then rename: readers see the old or the new file whole.
RegStatus writeStoreText(const Target& target, const std::string& text) {
    // lstat does not follow links, so only a real regular file passes its permission bits to the
    // replacement, and a mode set by hand survives writes. Otherwise the target's default mode is
    // used.
    mode_t mode = target.fileMode;
    struct stat st;
    if (::lstat(target.file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    // mkostemp replaces the six X's with a unique suffix. The temporary file stays in the store's
    // folder, so the rename stays within one filesystem.
    std::string temp = target.file + ".XXXXXX";
    const int raw = ::mkostemp(temp.data(), O_CLOEXEC);
    if (raw < 0) return statusFromErrno(errno);
    Fd fd(raw);
    RegStatus status = writeAll(fd.get(), text);
    // Each step runs only if all before it succeeded: write, chmod, fsync, close, rename. The data
    // reaches the disk before the rename makes it visible.
    if (status == RegStatus::Ok && ::fchmod(fd.get(), mode) != 0) status = statusFromErrno(errno);
    if (status == RegStatus::Ok && ::fsync(fd.get()) != 0) status = statusFromErrno(errno);
    if (status == RegStatus::Ok && ::close(fd.release()) != 0) status = statusFromErrno(errno);
    if (status == RegStatus::Ok && ::rename(temp.c_str(), target.file.c_str()) != 0)
        status = statusFromErrno(errno);
    // After any failure the temporary file is removed and the old store is left as it was.
    if (status != RegStatus::Ok) ::unlink(temp.c_str());
    return status;
}

// Locked read-modify-write of one store file. The change reports whether it changed anything;
// an unchanged store is not rewritten. A damaged store is never rewritten: that would drop the
// lines that could not be read.
RegStatus mutate(const Target& target, const std::function<RegStatus(Node*, bool*)>& change) {
    // The folder must exist before the lock file beside the store can be created.
    RegStatus st = ensureDir(folderOf(target.file), target.dirMode);
    if (st != RegStatus::Ok) return st;
    StoreLock lock;
    st = lock.acquire(target.file, target.fileMode);
    if (st != RegStatus::Ok) return st;
    Loaded loaded;
    st = load(target, &loaded);
    if (st != RegStatus::Ok) return st;
    // Checked after locking, so it reflects the file exactly as it will be replaced.
    if (!loaded.problems.empty()) return RegStatus::BadStore;
    bool changed = false;
    st = change(&loaded.root, &changed);
    // A change that fails or changes nothing leaves the file untouched and its status is returned
    // as is.
    if (st != RegStatus::Ok || !changed) return st;
    return writeStoreText(target, regfile::serialize(loaded.root, target.fileRoot));
}

// The node at parts, or null. The hidden part of a root (HKCR) exists even when the file does
// not have it yet: an empty stand-in node is returned for it.
const Node* findNode(const Node& root, const std::vector<std::string>& parts, std::size_t hidden) {
    static const Node empty;
    const Node* node = &root;
    for (const auto& part : parts) {
        node = node->child(part);
        if (!node) return parts.size() == hidden ? &empty : nullptr;
    }
    return node;
}

Node* findNodeForChange(Node* root, const std::vector<std::string>& parts, std::size_t hidden, bool* changed) {
    Node* node = root;
    for (const auto& part : parts) {
        Node* next = node->child(part);
        if (!next) {
            if (parts.size() != hidden) return nullptr;
            next = node->childOrCreate(part, changed);
        }
        node = next;
    }
    return node;
}

// Each component takes its stored spelling, or the spelling asked for once a component is missing.
// Asking for "software\classes" in a file holding "Software" without Classes gives {"Software",
// "classes"}.
std::vector<std::string> storedPath(const Node& root, const std::vector<std::string>& parts) {
    std::vector<std::string> out;
    const Node* node = &root;
    for (const auto& part : parts) {
        node = node ? node->child(part) : nullptr;
        out.push_back(node ? node->name : part);
    }
    return out;
}

// Both file slots get the same path, so targetFor supplies the root's prefix, hidden components
// and modes while the key keeps its own file.
Target keyTarget(const std::string& file, RegRoot root) {
    RegistryFiles files{file, file};
    return targetFor(files, root);
}

}  // namespace

const char* regStatusText(RegStatus status) {
    switch (status) {
    case RegStatus::Ok: return "success";
    case RegStatus::NotFound: return "the key or value does not exist";
    case RegStatus::MoreData: return "the value is longer than the room given";
    case RegStatus::NoMoreItems: return "no more items";
    case RegStatus::AccessDenied: return "access denied";
    case RegStatus::HasSubkeys: return "the key has subkeys";
    case RegStatus::WrongType: return "the value has another type";
    case RegStatus::InvalidName: return "invalid key or value name";
    case RegStatus::BadStore: return "the registry file is damaged";
    case RegStatus::Busy: return "the registry is locked by another program";
    case RegStatus::IoError: return "input/output error";
    }
    return "unknown error";
}

RegValue RegValue::string(std::string_view text) { return {RegType::Sz, std::string(text)}; }

// Little-endian: 0x12345678 becomes bytes 78 56 34 12, the order that queryDword and appendValue
// read back.
RegValue RegValue::dword(std::uint32_t n) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return {RegType::Dword, bytes};
}

RegValue RegValue::binary(std::string_view bytes) { return {RegType::Binary, std::string(bytes)}; }

Registry::Registry(RegistryFiles files) : files_(std::move(files)) {}

// A non-empty environment directory holds both store files. Trailing slashes are dropped but a
// lone "/" is kept, so "/srv/reg//" gives "/srv/reg/HKLM.reg".
Registry Registry::fromEnvironment() {
    const char* dir = std::getenv("BRINDLEWICK_REGISTRY_DIR");
    if (dir && *dir) {
        std::string d(dir);
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return Registry({d + "/HKLM.reg", d + "/HKCU.reg"});
    }
    std::string config;
    // XDG asks for relative values to be ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        // HOME is preferred. When it is unset or empty, the password entry's home folder is used,
        // and when both fail the path becomes "/.config".
        const char* home = std::getenv("HOME");
        std::string h = home && *home ? home : "";
        if (h.empty()) {
            if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
        }
        config = h + "/.config";
    }
    return Registry({"/var/lib/brindlewick/registry/HKLM.reg", config + "/brindlewick/HKCU.reg"});
}

// The key must already exist in a fresh load, and the RegKey records only where it lives. *out is
// reset first, so a failure leaves a closed key. access sets writable_ only; no file permission is
// checked here.
RegStatus Registry::openKey(RegRoot root, std::string_view subkey, RegAccess access, RegKey* out) const {
    *out = RegKey();
    const Target target = targetFor(files_, root);
    std::vector<std::string> parts;
    RegStatus st = resolve(target, subkey, &parts);
    if (st != RegStatus::Ok) return st;
    Loaded loaded;
    st = load(target, &loaded);
    if (st != RegStatus::Ok) return st;
    if (!findNode(loaded.root, parts, target.hidden.size())) return RegStatus::NotFound;
    out->open_ = true;
    out->writable_ = access == RegAccess::ReadWrite;
    out->root_ = root;
    out->file_ = target.file;
    // The stored spellings let path() and fullName() show names as the file has them, such as
    // "Software" for a request of "SOFTWARE".
    out->inFile_ = storedPath(loaded.root, parts);
    out->hiddenPrefix_ = target.hidden.size();
    return RegStatus::Ok;
}

// Every missing component is created in one locked write. made ends up holding whether the last
// component was new, which is what *created reports; an existing key causes no write at all.
RegStatus Registry::createKey(RegRoot root, std::string_view subkey, RegKey* out, bool* created) const {
    *out = RegKey();
    if (created) *created = false;
    const Target target = targetFor(files_, root);
    std::vector<std::string> parts;
    RegStatus st = resolve(target, subkey, &parts);
    if (st != RegStatus::Ok) return st;
    std::vector<std::string> stored;
    bool made = false;
    // stored collects, for each component, the spelling kept in the file, whether the key is new
    // or old.
    st = mutate(target, [&](Node* top, bool* changed) {
        Node* node = top;
        for (const auto& part : parts) {
            bool fresh = false;
            node = node->childOrCreate(part, &fresh);
            stored.push_back(node->name);
            made = fresh;
            if (fresh) *changed = true;
        }
        return RegStatus::Ok;
    });
    if (st != RegStatus::Ok) return st;
    if (created) *created = made;
    out->open_ = true;
    out->writable_ = true;
    out->root_ = root;
    out->file_ = target.file;
    out->inFile_ = std::move(stored);
    out->hiddenPrefix_ = target.hidden.size();
    return RegStatus::Ok;
}

// Shared by deleteKey and deleteTree; tree decides whether a key that has subkeys may go.
static RegStatus removeKey(const RegistryFiles& files, RegRoot root, std::string_view subkey, bool tree) {
    const Target target = targetFor(files, root);
    std::vector<std::string> parts;
    RegStatus st = resolve(target, subkey, &parts);
    if (st != RegStatus::Ok) return st;
    // A root (or the part of the file that a root stands for) cannot be deleted.
    if (parts.size() <= target.hidden.size()) return RegStatus::AccessDenied;
    // The parent chain is only looked up, never created, so a missing parent gives NotFound and no
    // write.
    return mutate(target, [&](Node* top, bool* changed) {
        const std::vector<std::string> parentParts(parts.begin(), parts.end() - 1);
        Node* parent = top;
        for (const auto& part : parentParts) {
            parent = parent->child(part);
            if (!parent) return RegStatus::NotFound;
        }
        auto it = parent->subkeys.find(regfile::fold(parts.back()));
        if (it == parent->subkeys.end()) return RegStatus::NotFound;
        // Without tree, a key with subkeys is kept and HasSubkeys is returned; values do not block
        // the deletion.
        if (!tree && !it->second->subkeys.empty()) return RegStatus::HasSubkeys;
        // Erasing the owning pointer drops the whole subtree with it.
        parent->subkeys.erase(it);
        *changed = true;
        return RegStatus::Ok;
    });
}

RegStatus Registry::deleteKey(RegRoot root, std::string_view subkey) const {
    return removeKey(files_, root, subkey, false);
}

RegStatus Registry::deleteTree(RegRoot root, std::string_view subkey) const {
    return removeKey(files_, root, subkey, true);
}

namespace {

// Copies the keys and values of from into to; false when the tree is deeper than a store may be.
bool mergeTree(const Node& from, Node* to, std::size_t depth, bool* changed) {
    // Returns false once depth passes kMaxDepth, which bounds the recursion.
    if (depth > regfile::kMaxDepth) return false;
    // A value is copied when it is missing or its spelling, type or data differ, so importing the
    // same text twice reports no change and causes no write.
    for (const auto& [folded, value] : from.values) {
        auto it = to->values.find(folded);
        if (it != to->values.end() && it->second.name == value.name && it->second.value.type == value.value.type &&
            it->second.value.data == value.value.data)
            continue;
        to->values[folded] = value;
        *changed = true;
    }
    for (const auto& [folded, child] : from.subkeys)
        if (!mergeTree(*child, to->childOrCreate(child->name, changed), depth + 1, changed)) return false;
    return true;
}

// One root's share of an import text: its sections (renamed to the file's own root), and empty
// lines in place of everything else, so that problems carry the lines of the whole text.
struct ImportPart {
    std::string text;
    // Set once a section for this root appears; a part without sections is parsed but never
    // merged.
    bool used = false;
};

}  // namespace

// Splits the text by root, parses both parts, then merges them. Nothing is written unless the
// whole text parses without a problem. The machine store is merged before the user store, each
// under its own lock, so a failure on the user store leaves the machine changes written.
RegStatus Registry::importText(std::string_view text, std::vector<std::string>* problems) const {
    std::vector<std::string> ignored;
    if (!problems) problems = &ignored;
    problems->clear();
    if (text.size() > regfile::kMaxFileSize) {
        problems->push_back("the text is larger than a store may be");
        return RegStatus::BadStore;
    }
    ImportPart machine, user;
    ImportPart* current = &machine;  // lines before any section are read (and refused) once
    bool header = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        const std::string_view t = regfile::trim(line);
        // Blank lines and comments before the header fall through and are added as lines like any
        // other, so line numbers stay aligned.
        if (header && !t.empty() && t.front() != ';') {
            header = false;
            if (t != "REGEDIT4") {
                problems->push_back("line 1: the text does not start with REGEDIT4");
                return RegStatus::BadStore;
            }
            // The header line goes to every part, whose parse expects it.
            machine.text += line + "\n";
            user.text += line + "\n";
            continue;
        }
        // HKCR sections are renamed onto the machine file's classes path, so
        // "[HKEY_CLASSES_ROOT\CLSID]" becomes "[HKEY_LOCAL_MACHINE\Software\Classes\CLSID]". Short
        // names like HKCU are accepted through parseRegRoot.
        if (!t.empty() && t.front() == '[' && t.back() == ']') {
            const std::string_view inside = t.substr(1, t.size() - 2);
            const std::size_t sep = inside.find('\\');
            const std::string rest = sep == std::string_view::npos ? std::string() : std::string(inside.substr(sep));
            RegRoot root;
            if (platform::parseRegRoot(inside.substr(0, sep), &root)) {
                current = root == RegRoot::CurrentUser ? &user : &machine;
                const Target target = targetFor(files_, root);
                std::string name = target.fileRoot;
                for (const std::string& part : target.hidden) name += "\\" + part;
                line = "[" + name + rest + "]";
            } else {
                current = &machine;  // its parse reports the key as outside the store
            }
            // An unknown root also marks the machine part, but its parse problem stops the import
            // before any merge.
            current->used = true;
        }
        (current == &machine ? machine : user).text += line + "\n";
        (current == &machine ? user : machine).text += "\n";
    }
    // Both parses append to the same list, machine first. Each part has one line per input line,
    // so problems carry the line numbers of the whole text.
    Node machineTree, userTree;
    regfile::parse(machine.text, "HKEY_LOCAL_MACHINE", &machineTree, problems);
    regfile::parse(user.text, "HKEY_CURRENT_USER", &userTree, problems);
    // Any problem in either part stops the import before either store is touched.
    if (!problems->empty()) return RegStatus::BadStore;
    for (const auto& [part, tree, root] : {std::tuple<const ImportPart&, const Node&, RegRoot>{machine, machineTree, RegRoot::LocalMachine},
                                           std::tuple<const ImportPart&, const Node&, RegRoot>{user, userTree, RegRoot::CurrentUser}}) {
        if (!part.used) continue;
        const Node& from = tree;
        const RegStatus st = mutate(targetFor(files_, root), [&from](Node* store, bool* changed) {
            // A merge that exceeds the depth limit reports InvalidName, and mutate then leaves
            // that store unwritten.
            return mergeTree(from, store, 0, changed) ? RegStatus::Ok : RegStatus::InvalidName;
        });
        if (st != RegStatus::Ok) return st;
    }
    return RegStatus::Ok;
}

// openKey confirms the key and captures its stored path, then the file is loaded again to walk to
// it. The key's full name heads the export, so an HKCR key appears under HKEY_CLASSES_ROOT rather
// than the machine path.
RegStatus Registry::exportKey(RegRoot root, std::string_view subkey, std::string* text) const {
    RegKey key;
    RegStatus st = openKey(root, subkey, RegAccess::Read, &key);
    if (st != RegStatus::Ok) return st;
    const Target target = targetFor(files_, root);
    Loaded loaded;
    st = load(target, &loaded);
    if (st != RegStatus::Ok) return st;
    const Node* node = findNode(loaded.root, key.inFile_, key.hiddenPrefix_);
    if (!node) return RegStatus::NotFound;
    *text = regfile::serializeSubtree(*node, key.fullName());
    return RegStatus::Ok;
}

// Skips the hidden prefix. For an HKCR key stored as {Software, Classes, CLSID}, path() is
// "CLSID", and the root key gives "".
std::string RegKey::path() const {
    std::string out;
    for (std::size_t i = hiddenPrefix_; i < inFile_.size(); ++i) {
        if (!out.empty()) out.push_back('\\');
        out += inFile_[i];
    }
    return out;
}

std::string RegKey::fullName() const {
    const std::string p = path();
    return p.empty() ? std::string(regRootName(root_)) : std::string(regRootName(root_)) + "\\" + p;
}

// Every read reloads the file and walks to the node again, so a key deleted since it was opened
// gives NotFound. Load problems are not checked here; reads see whatever lines parsed.
RegStatus RegKey::readNode(const std::function<RegStatus(const regfile::Node&)>& look) const {
    if (!open_) return RegStatus::InvalidName;
    Loaded loaded;
    const RegStatus st = load(keyTarget(file_, root_), &loaded);
    if (st != RegStatus::Ok) return st;
    const Node* node = findNode(loaded.root, inFile_, hiddenPrefix_);
    if (!node) return RegStatus::NotFound;
    return look(*node);
}

RegStatus RegKey::queryValue(std::string_view name, RegValue* out, std::string* storedName) const {
    return readNode([&](const Node& node) {
        // Lookup is by folded name; storedName receives the file's spelling.
        auto it = node.values.find(regfile::fold(name));
        if (it == node.values.end()) return RegStatus::NotFound;
        *out = it->second.value;
        if (storedName) *storedName = it->second.name;
        return RegStatus::Ok;
    });
}

// maxChars counts characters, not bytes, and a text of exactly maxChars passes. Both Sz and
// ExpandSz are accepted.
RegStatus RegKey::queryString(std::string_view name, std::size_t maxChars, std::string* out) const {
    RegValue v;
    const RegStatus st = queryValue(name, &v);
    if (st != RegStatus::Ok) return st;
    if (v.type != RegType::Sz && v.type != RegType::ExpandSz) return RegStatus::WrongType;
    if (regfile::charCount(v.data) > maxChars) return RegStatus::MoreData;
    *out = std::move(v.data);
    return RegStatus::Ok;
}

RegStatus RegKey::queryDword(std::string_view name, std::uint32_t* out) const {
    RegValue v;
    const RegStatus st = queryValue(name, &v);
    if (st != RegStatus::Ok) return st;
    // The four bytes are read little-endian, the reverse of RegValue::dword.
    if (v.type != RegType::Dword || v.data.size() != 4) return RegStatus::WrongType;
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
    *out = n;
    return RegStatus::Ok;
}

RegStatus RegKey::setValue(std::string_view name, const RegValue& value) const {
    // A closed key gives InvalidName and a read-only key AccessDenied before the file is touched.
    if (!open_) return RegStatus::InvalidName;
    if (!writable_) return RegStatus::AccessDenied;
    if (!regfile::validValueName(name)) return RegStatus::InvalidName;
    const Target target = keyTarget(file_, root_);
    return mutate(target, [&](Node* top, bool* changed) {
        // findNodeForChange may already have set *changed by creating hidden components, so a
        // write can follow even when the value itself is unchanged.
        Node* node = findNodeForChange(top, inFile_, hiddenPrefix_, changed);
        if (!node) return RegStatus::NotFound;
        const std::string key = regfile::fold(name);
        auto it = node->values.find(key);
        if (it != node->values.end()) {
            // The first spelling of a name stays, as it does for keys.
            if (it->second.value.type == value.type && it->second.value.data == value.data) return RegStatus::Ok;
            it->second.value = value;
        } else {
            node->values.emplace(key, regfile::NamedValue{std::string(name), value});
        }
        *changed = true;
        return RegStatus::Ok;
    });
}

RegStatus RegKey::setString(std::string_view name, std::string_view text) const {
    return setValue(name, RegValue::string(text));
}

RegStatus RegKey::setDword(std::string_view name, std::uint32_t number) const {
    return setValue(name, RegValue::dword(number));
}

// findNodeForChange's creation flag goes to unused, so creating hidden components alone never
// counts as a change; only an actual erase does.
RegStatus RegKey::deleteValue(std::string_view name) const {
    if (!open_) return RegStatus::InvalidName;
    if (!writable_) return RegStatus::AccessDenied;
    const Target target = keyTarget(file_, root_);
    return mutate(target, [&](Node* top, bool* changed) {
        bool unused = false;
        Node* node = findNodeForChange(top, inFile_, hiddenPrefix_, &unused);
        if (!node) return RegStatus::NotFound;
        if (node->values.erase(regfile::fold(name)) == 0) return RegStatus::NotFound;
        *changed = true;
        return RegStatus::Ok;
    });
}

RegStatus RegKey::subkeyNames(std::vector<std::string>* names) const {
    return readNode([&](const Node& node) {
        names->clear();
        // Names come in folded-name order, with the spelling stored in the file.
        for (const auto& kv : node.subkeys) names->push_back(kv.second->name);
        return RegStatus::Ok;
    });
}

RegStatus RegKey::valueNames(std::vector<std::string>* names) const {
    return readNode([&](const Node& node) {
        names->clear();
        for (const auto& kv : node.values) names->push_back(kv.second.name);
        return RegStatus::Ok;
    });
}

// index counts in folded-name order over a fresh load on each call, so a write by another process
// between calls can shift which name an index gives.
RegStatus RegKey::enumSubkey(std::size_t index, std::string* name) const {
    return readNode([&](const Node& node) {
        if (index >= node.subkeys.size()) return RegStatus::NoMoreItems;
        auto it = node.subkeys.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(index));
        *name = it->second->name;
        return RegStatus::Ok;
    });
}

RegStatus RegKey::enumValue(std::size_t index, std::string* name, RegValue* value) const {
    return readNode([&](const Node& node) {
        if (index >= node.values.size()) return RegStatus::NoMoreItems;
        auto it = node.values.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(index));
        *name = it->second.name;
        if (value) *value = it->second.value;
        return RegStatus::Ok;
    });
}

// Any failure, such as a missing key or value, a wrong type or a text over kRoom characters,
// yields defaultValue; a 261-character string returns the default.
std::string ReadRegString(const Registry& registry, std::string_view subkey, std::string_view valueName,
                          std::string_view defaultValue, RegRoot root) {
    // The value must fit 260 characters: the room the callers give it, plus its terminator.
    constexpr std::size_t kRoom = 260;
    std::string result(defaultValue);
    RegKey key;
    if (registry.openKey(root, subkey, RegAccess::Read, &key) != RegStatus::Ok) return result;
    std::string text;
    if (key.queryString(valueName, kRoom, &text) == RegStatus::Ok) result = std::move(text);
    return result;
}

std::string ReadRegString(std::string_view subkey, std::string_view valueName, std::string_view defaultValue,
                          RegRoot root) {
    // Builds a new Registry from the environment on every call.
    return ReadRegString(Registry::fromEnvironment(), subkey, valueName, defaultValue, root);
}

// The comparison is folded, so "HKLM", "hklm" and "Hkey_Local_Machine" all match. Other text
// returns false and leaves *root untouched.
bool parseRegRoot(std::string_view text, RegRoot* root) {
    const std::string f = regfile::fold(text);
    if (f == "hklm" || f == "hkey_local_machine") {
        *root = RegRoot::LocalMachine;
    } else if (f == "hkcu" || f == "hkey_current_user") {
        *root = RegRoot::CurrentUser;
    } else if (f == "hkcr" || f == "hkey_classes_root") {
        *root = RegRoot::ClassesRoot;
    } else {
        return false;
    }
    return true;
}

// ClassesRoot has its own name here even though it shares the machine file.
const char* regRootName(RegRoot root) {
    switch (root) {
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegRoot::LocalMachine:
    default: return "HKEY_LOCAL_MACHINE";
    }
}

}  // namespace platform
