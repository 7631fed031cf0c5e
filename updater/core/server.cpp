/*
 * Checks and builds the update server's URLs and prepares the local side of a download.
 * DownloadFile fetches only URLs that IsAllowedServerUrl accepts, and ServerUrl encodes paths
 * below the base that ReadServerUrl gives. GetUpdateFolder makes the folder downloads go to, and
 * PrepareDownloadedProgram checks a fetched file before making it executable.
 */
#include "core/server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/strings.h"
#include "platform/paths.h"

namespace updater {

namespace {

// Only text is folded to lower case, so prefix must already be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool isLoopbackHost(std::string_view host) {
    if (host == "[::1]") return true;
    std::string lower(host);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "localhost") return true;
    // Exactly four decimal parts of at most three digits, the first 127.
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// An existing directory counts as made; an existing file of that name does not.
bool makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string ReadServerUrl(const platform::Registry& registry) {
    return platform::ReadRegString(registry, kServerKey, kServerValue, kDefaultServerUrl, platform::RegRoot::LocalMachine);
}

bool IsAllowedServerUrl(std::string_view url) {
    std::size_t authorityStart;
    bool https;
    if (startsWithNoCase(url, "https://")) {
        https = true;
        authorityStart = 8;
    } else if (startsWithNoCase(url, "http://")) {
        https = false;
        authorityStart = 7;
    } else {
        return false;
    }
    const std::size_t end = url.find_first_of("/?#", authorityStart);
    std::string_view authority = url.substr(authorityStart, end == std::string_view::npos ? std::string_view::npos : end - authorityStart);
    if (authority.empty()) return false;
    if (https) return true;
    // user:password@ before the host would hide where the request really goes.
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    // A bracketed host keeps its brackets and may only be followed by a port, so "[::1]:8080"
    // leaves "[::1]". Otherwise a colon starts the port, so "localhost:8080" leaves "localhost".
    if (host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return false;
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
        host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return isLoopbackHost(host);
}

std::string ServerUrl(std::string_view base, std::string_view relativePath) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url(base);
    if (url.empty() || url.back() != '/') url.push_back('/');
    for (const char c : relativePath) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           std::strchr("-._~!$&'()*+,;=:@/", c) != nullptr;
        // strchr also matches a NUL byte against its own terminator, hence the b != 0 test. A
        // space becomes "%20", bytes 0xC3 0xA9 become "%C3%A9", and "%" becomes "%25", so text
        // that is already encoded is encoded again.
        if (plain && b != 0) {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(kHex[b >> 4]);
            url.push_back(kHex[b & 15]);
        }
    }
    return url;
}

// mkdir makes one level only. So create_directories makes the parents first, and the maker folder
// is made before the work folder.
int GetUpdateFolder(std::string* out) {
    const std::string appData = platform::commonAppDataDir();
    std::error_code ec;
    std::filesystem::create_directories(appData, ec);
    const std::string maker = appData + "/Brindlewick";
    const std::string work = maker + "/Update";
    makeFolder(maker);
    makeFolder(work);
    *out = work;
    return 1;
}

bool CanWriteFolder(const std::string& folder) {
    // Trying is the only sure test: permissions, ACLs, read-only mounts and root all count.
    std::string probe = folder + "/.brw-write-test-XXXXXX";
    // mkstemp fills in the XXXXXX and creates the file exclusively, so an existing file never
    // passes as the probe.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

int DownloadFile(const Services& services, const std::string& url, const std::string& localPath, std::string* message) {
    ::unlink(localPath.c_str());
    bool ok = false;
    if (IsAllowedServerUrl(url)) {
        platform::DownloadOptions options = services.download;
        options.httpsOnly = startsWithNoCase(url, "https://");
        ok = platform::downloadToFile(url, localPath, options).ok;
    }
    if (message) *message = LoadString(ok ? IDS_MUST_DOWNLOAD : IDS_NO_LIST, services.language);
    return ok ? 0 : -1;
}

bool PrepareDownloadedProgram(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link as the last component. The checks and the chmod all go
    // through this one descriptor, so they apply to the same file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    unsigned char header[64];
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // All 64 bytes of a 64-bit ELF header are required. Then come the magic, a class of 1 or 2,
    // and a data encoding of 1 (little-endian) or 2 (big-endian).
    bool ok = regular && got == sizeof header && std::memcmp(header, "\x7F" "ELF", 4) == 0 &&
              (header[4] == 1 || header[4] == 2) && (header[5] == 1 || header[5] == 2);
    if (ok) {
        // e_type: an executable or a shared object (position-independent programs are the latter).
        const unsigned type = header[5] == 1 ? header[16] | (header[17] << 8) : (header[16] << 8) | header[17];
        ok = type == 2 || type == 3;
    }
    if (ok) ok = ::fchmod(fd, 0755) == 0;
    ::close(fd);
    return ok;
}

}  // namespace updater
