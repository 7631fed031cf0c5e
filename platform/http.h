// Downloads over HTTP and HTTPS into files.
//
// Only http and https URLs are fetched, also across redirects (a redirect to file:, ftp: and
// the like fails). Any final status outside 200-299 is a failure, and so is a body that ends
// early. The body goes to a temporary file next to the target, which is renamed over the target
// only when everything succeeded: a failed download leaves the target as it was.
#pragma once

#include <string>

namespace platform {

struct DownloadOptions {
    long connectTimeoutMs = 15000;
    // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds is abandoned.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 30;
    long maxRedirects = 5;
    // Fetch over https only, redirects included: a redirect can then never downgrade the
    // transfer to plain http.
    bool httpsOnly = false;
};

struct DownloadResult {
    bool ok = false;
    long httpStatus = 0;  // the final response's status, 0 when none arrived
    std::string error;    // why it failed, for logs and messages
};

DownloadResult downloadToFile(const std::string& url, const std::string& path, const DownloadOptions& options = {});

// Checks that url is http or https and percent-encodes the bytes that may not stand in its
// path and query (spaces, non-ASCII, control characters); "%" followed by two hex digits is
// taken as already encoded. The fragment is dropped. False for other schemes or a malformed
// host part.
bool normaliseHttpUrl(const std::string& url, std::string* out);

}  // namespace platform
