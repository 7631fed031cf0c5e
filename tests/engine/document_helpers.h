// Shared helpers of the document tests: documents made from builder text and loaded from memory.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/error.h"
#include "document/document.h"
#include "minipdf.h"

namespace doctest {

// A document loaded from a memory block that it keeps alive as long as itself.
struct MemDoc {
    std::string bytes;
    Pdf_Document doc;
    Gf_Error* load(const std::string& data, const char* password = "") {
        doc.close();
        bytes = data;
        return doc.load(bytes.data(), static_cast<int>(bytes.size()), password);
    }
};

inline std::string message(const Gf_Error* e) { return e ? e->message : std::string("(none)"); }

// A catalog (1), a Pages root (2) over Kids and Count, plus the given objects.
inline minipdf::Builder withPages(const std::string& kids, const std::string& count,
                                  const std::string& rootExtra = "") {
    minipdf::Builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + count + " " + rootExtra + ">>");
    b.trailer("/Root 1 0 R");
    return b;
}

inline std::string leaf(int parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R " + extra + ">>";
}

}  // namespace doctest
