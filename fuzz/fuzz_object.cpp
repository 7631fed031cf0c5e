// Object text through the parser and back through the serialiser: whatever parses must write
// out as text that parses to the same text again.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "objects/serialize.h"

namespace {

std::string print(const Gf_ObjectR& obj, bool tight) {
    int length = gf_SprintObject(nullptr, 0, obj, tight);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    gf_SprintObject(text.data(), length + 1, obj, tight);
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        std::string text(reinterpret_cast<const char*>(data), size);
        Gf_ObjectR obj = fuzzsupport::parseObjectText(text);
        if (!obj) return;
        std::string once = print(obj, true);
        print(obj, false);
        Gf_ObjectR again = fuzzsupport::parseObjectText(once);
        std::string twice = again ? print(again, true) : std::string("<does not parse>");
        if (once != twice) {
            std::fprintf(stderr, "serialised text does not read back:\n%s\n%s\n", once.c_str(), twice.c_str());
            std::abort();
        }
    });
}
