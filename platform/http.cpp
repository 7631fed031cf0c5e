/*
 * Downloads an http or https URL into a file with libcurl. downloadToFile first normalises the URL
 * with normaliseHttpUrl, which percent-encodes the path and the query through encodeInto.
 * writeBody then writes the body into a fresh file beside the target. The file is renamed over the
 * target only after a 2xx status, a successful fsync and a successful close. On any failure the
 * temporary file is unlinked and the target stays as it was.
 */
#include "platform/http.h"

#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <unistd.h>

namespace platform {

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool allowedInPath(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':                                   // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':  // sub-delims
    case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
        return true;
    default:
        return false;
    }
}

void encodeInto(std::string* out, const std::string& part, bool query) {
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        // An existing %XX escape is kept, and its two hex digits then pass as allowed characters;
        // a % without two hex digits after it becomes %25, so "a b%zz" turns into "a%20b%25zz".
        if (c == '%' && i + 2 < part.size() && isHex(part[i + 1]) && isHex(part[i + 2])) {
            out->push_back('%');
        } else if (allowedInPath(c) || (query && c == '?')) {
            out->push_back(static_cast<char>(c));
        } else {
            out->push_back('%');
            out->push_back(digits[c >> 4]);
            out->push_back(digits[c & 15]);
        }
    }
}

void globalInit() {
    static std::once_flag once;
    // curl_global_init must not run alongside other curl calls, so call_once makes only the first
    // caller run it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

struct Sink {
    int fd = -1;
    bool failed = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t total = size * count;
    size_t done = 0;
    // write may take only part of the data or be interrupted by a signal, so it is repeated until
    // all total bytes are written; a write of zero bytes counts as failure.
    while (done < total) {
        const ssize_t n = ::write(sink->fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->failed = true;
            return 0;  // makes curl stop with a write error
        }
        done += static_cast<size_t>(n);
    }
    return total;
}

// A fresh file next to path, made with the process's umask like any new file.
int createTemp(const std::string& path, std::string* temp) {
    std::random_device rd;
    for (int attempt = 0; attempt < 16; ++attempt) {
        *temp = path + ".part-" + std::to_string(rd() & 0xFFFFFFu);
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool normaliseHttpUrl(const std::string& url, std::string* out) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (scheme != "http" && scheme != "https") return false;
    std::string rest = url.substr(colon + 3);
    if (const std::size_t hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
    const std::size_t pathStart = rest.find_first_of("/?");
    const std::string authority = rest.substr(0, pathStart);
    if (authority.empty()) return false;
    for (char c : authority) {
        const auto b = static_cast<unsigned char>(c);
        // Control bytes, spaces, non-ASCII bytes and backslashes in the host part reject the URL
        // and are not encoded.
        if (b <= 0x20 || b >= 0x7F || c == '\\') return false;
    }
    std::string path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (path[0] == '?') path.insert(path.begin(), '/');
    const std::size_t q = path.find('?');
    std::string result = scheme + "://" + authority;
    encodeInto(&result, path.substr(0, q), false);
    if (q != std::string::npos) {
        result.push_back('?');
        encodeInto(&result, path.substr(q + 1), true);
    }
    *out = std::move(result);
    return true;
}

DownloadResult downloadToFile(const std::string& url, const std::string& path, const DownloadOptions& options) {
    DownloadResult result;
    std::string target;
    if (!normaliseHttpUrl(url, &target)) {
        result.error = "not an http or https URL: " + url;
        return result;
    }
    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        result.error = "cannot start a transfer";
        return result;
    }
    std::string temp;
    Sink sink;
    sink.fd = createTemp(path, &temp);
    if (sink.fd < 0) {
        result.error = "cannot create a file next to " + path;
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, target.c_str());
    const char* protocols = options.httpsOnly ? "https" : "http,https";
    // The same protocol list binds redirects, so with httpsOnly a redirect to plain http fails the
    // transfer.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    // Keeps libcurl from installing signal handlers or raising signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // With this option an HTTP status of 400 or more ends the transfer with an error code, and the
    // message comes from errorText.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    // When more than one thing failed, the error reported is the first that applies: a write
    // failure, then curl's own text, then a status outside 200 to 299.
    bool ok = rc == CURLE_OK && !sink.failed && result.httpStatus >= 200 && result.httpStatus <= 299;
    if (!ok) {
        if (sink.failed) {
            result.error = "cannot write " + temp;
        } else if (rc != CURLE_OK) {
            result.error = errorText[0] ? errorText : curl_easy_strerror(rc);
        } else {
            result.error = "HTTP status " + std::to_string(result.httpStatus);
        }
    }
    // The data is flushed to disk and the descriptor closed before the rename, so the target is
    // replaced only by a file whose writes all succeeded; a close error counts only while the
    // result is still good.
    if (ok && ::fsync(sink.fd) != 0) {
        ok = false;
        result.error = "cannot write " + temp;
    }
    const int fd = sink.fd;
    sink.fd = -1;
    if (::close(fd) != 0 && ok) {
        ok = false;
        result.error = "cannot write " + temp;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        result.error = "cannot replace " + path;
    }
    if (!ok) ::unlink(temp.c_str());
    result.ok = ok;
    return result;
}

}  // namespace platform
