// Running the build's command-line programs from tests, with both outputs captured.
#pragma once

#include <string>
#include <vector>

namespace testcli {

struct Result {
    int status = -1;  // the exit status, -1 when the program did not exit normally
    std::string out, err;
};

// A shell word that stands for text as it is.
std::string quote(const std::string& text);
// Runs <build>/bin/<program> with the arguments.
Result run(const std::string& program, const std::vector<std::string>& args);
// Samples of a P6 image (as corran render writes it) that are not white; -1 when the bytes are
// no such image.
int inked(const std::string& ppm);
// The first word of each line of a listing (corran objects, corran repair), as "1 2 3 ".
std::string firstWords(const std::string& listing);

}  // namespace testcli
