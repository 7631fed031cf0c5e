// An update list as the server sends it: read line by line as the update manager reads the
// downloaded file, each line parsed into a component entry.
#include <cstdio>
#include <string>

#include "core/update_list.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::guarded([&] {
        std::string path = fuzzsupport::runFolder() + "/update.txt";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return;
        std::fwrite(data, 1, size, out);
        std::fclose(out);
        updater::TextLineReader reader(path);
        std::string piece;
        while (reader.next(&piece)) {
            updater::UpdateEntry entry;
            if (updater::ParseUpdateLine(piece, &entry)) {
                updater::WithoutLineEnd(entry.name);
                updater::ParseInt(entry.version);
            }
        }
    });
}
