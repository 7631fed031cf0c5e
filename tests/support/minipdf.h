// A small writer of PDF files for tests: numbered objects (dictionaries, streams, anything) with
// a classic cross-reference table, so that a test states exactly the structure it needs.
#pragma once

#include <map>
#include <string>

namespace minipdf {

class Builder {
public:
    // The object's text between "N 0 obj" and "endobj".
    Builder& obj(int num, const std::string& body);
    // A stream object: dictEntries go inside "<< >>" before the Length entry.
    Builder& stream(int num, const std::string& data, const std::string& dictEntries = "");
    // Entries added to the trailer after Size (for example "/Root 1 0 R").
    Builder& trailer(const std::string& entries);
    Builder& header(const std::string& line);

    // The file: header, objects in number order, table, trailer and startxref.
    std::string build() const;

private:
    std::string header_ = "%PDF-1.7";
    std::map<int, std::string> objects_;
    std::string trailer_;
};

// "<< /Type /Catalog /Pages 2 0 R >>" with a Pages root over the given Kids and Count.
std::string catalog(int pagesNum, const std::string& extra = "");

}  // namespace minipdf
