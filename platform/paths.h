// Special folders: where the all-users application data, the shared system modules and our own
// program file are. Tests move the first two below a temporary root.
#pragma once

#include <string>

namespace platform {

// All-users application data: <root>/var/lib.
std::string commonAppDataDir();
// The folder of shared modules: <root>/usr/lib/brindlewick/system.
std::string systemDir();
// The user's home folder: $HOME when it is set, else the account's entry ("" when neither).
std::string homeDir();
// The running program's own file (/proc/self/exe), or the path set for tests.
std::string ownExecutablePath();

// Puts the special folders below root ("" or "/" restores the real ones).
void setFilesystemRoot(const std::string& root);
// Makes ownExecutablePath report path ("" restores /proc/self/exe).
void setOwnExecutablePath(const std::string& path);

}  // namespace platform
