/*
 * Collects numbered PDF object bodies in a map and writes them out as one file. obj and stream
 * replace any earlier body with the same number, and trailer and header replace their earlier
 * values. build lays the objects out in ascending number order and records each one's byte offset.
 * It then writes a cross-reference table covering every number from 0 to the highest, followed by
 * the trailer and the startxref offset.
 */
#include "minipdf.h"

#include <cstdio>

namespace minipdf {

Builder& Builder::obj(int num, const std::string& body) {
    objects_[num] = body;
    return *this;
}

Builder& Builder::stream(int num, const std::string& data, const std::string& dictEntries) {
    // Length counts the bytes of data alone, not the newlines around it: data "abc" with
    // dictEntries "/Filter /X" gives "<< /Filter /X /Length 3 >>".
    std::string body = "<< " + dictEntries + (dictEntries.empty() ? "" : " ") + "/Length " +
                       std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    objects_[num] = body;
    return *this;
}

Builder& Builder::trailer(const std::string& entries) {
    trailer_ = entries;
    return *this;
}

Builder& Builder::header(const std::string& line) {
    header_ = line;
    return *this;
}

std::string Builder::build() const {
    std::string out = header_ + "\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, size_t> offsets;
    for (const auto& kv : objects_) {
        offsets[kv.first] = out.size();
        out += std::to_string(kv.first) + " 0 obj\n" + kv.second + "\nendobj\n";
    }
    // The table size is the highest number plus one. Objects 1 and 3 give size 4, with row 2
    // written as free; no objects gives size 1, holding only the free object 0.
    int size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    char row[32];
    for (int n = 1; n < size; ++n) {
        auto it = offsets.find(n);
        // Every row is 20 bytes, beginning with a ten-digit offset counted from the first byte of
        // the header.
        if (it != offsets.end()) std::snprintf(row, sizeof row, "%010zu 00000 n \n", it->second);
        else std::snprintf(row, sizeof row, "0000000000 00000 f \n");
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer_ + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string catalog(int pagesNum, const std::string& extra) {
    // Only the catalog dictionary is returned. extra is placed directly before ">>", so catalog(2)
    // gives "<< /Type /Catalog /Pages 2 0 R >>".
    return "<< /Type /Catalog /Pages " + std::to_string(pagesNum) + " 0 R " + extra + ">>";
}

}  // namespace minipdf
