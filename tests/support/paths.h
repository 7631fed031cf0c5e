// Where tests find the source tree, the shared corpus and the built programs.
#pragma once

#include <string>
#include <vector>

namespace testpaths {
std::string sourceDir();
std::string fixture(const std::string& relative);  // tests/fixtures/<relative>
std::string corpusDir();
std::string bin(const std::string& program);  // <build>/bin/<program>
// A fresh temporary directory, removed when the process exits.
std::string tempDir();
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);
}  // namespace testpaths
