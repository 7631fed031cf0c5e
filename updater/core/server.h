// The update server and the work folder: where the server is, how its files are named in
// URLs, downloading into the work folder, and the checks a downloaded program has to pass
// before anything runs it.
#pragma once

#include <string>
#include <string_view>

#include "core/services.h"
#include "platform/registry.h"

namespace updater {

// The server's base URL unless HKLM kServerKey "Server" names another one. It lives in the
// machine's part of the registry so that only an administrator can move it.
inline constexpr const char* kDefaultServerUrl = "https://www.brindlewick.com/Update/";
inline constexpr const char* kServerKey = "SOFTWARE\\Brindlewick\\Update Manager";
inline constexpr const char* kServerValue = "Server";
std::string ReadServerUrl(const platform::Registry& registry);

// Programs are fetched from the server and run, so the server is reached over https; plain
// http only to this machine's own loopback addresses (127.0.0.0/8, localhost, [::1]).
bool IsAllowedServerUrl(std::string_view url);

// base followed by relativePath, each "/"-separated segment percent-encoded.
std::string ServerUrl(std::string_view base, std::string_view relativePath);

// The work folder: all-users application data, "/Brindlewick", "/Update", each level made when
// missing (not writable by other users). Returns 1.
int GetUpdateFolder(std::string* out);

// Whether this process can make files in folder (an existing folder).
bool CanWriteFolder(const std::string& folder);

// Deletes localPath and downloads url to it. 0 with string 112 in *message on success; -1 with
// string 120 on failure, also when url is not an allowed server URL.
int DownloadFile(const Services& services, const std::string& url, const std::string& localPath, std::string* message);

// A program this manager runs or hands on to be run: an ELF executable or shared object of at
// least a full header. On success the file is made executable.
bool PrepareDownloadedProgram(const std::string& path);

}  // namespace updater
