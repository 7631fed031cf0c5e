// Small PDF files for the viewer tests: pages of given sizes, each with a filled box.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "minipdf.h"

namespace viewertest {

// sizes: width and height of each page in points; rotate: the pages' /Rotate.
inline std::string samplePdf(const std::vector<std::pair<int, int>>& sizes, int rotate = 0) {
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2));
    std::string kids;
    int num = 3;
    for (const auto& size : sizes) {
        const int page = num++, content = num++;
        kids += std::to_string(page) + " 0 R ";
        b.obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(size.first) + " " +
                        std::to_string(size.second) + "] /Rotate " + std::to_string(rotate) + " /Contents " +
                        std::to_string(content) + " 0 R >>");
        b.stream(content, "0.2 0.4 0.8 rg 20 20 " + std::to_string(size.first / 2) + " " +
                              std::to_string(size.second / 3) + " re f\n");
    }
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>");
    b.trailer("/Root 1 0 R");
    return b.build();
}

// Letter pages, each with one line of text "<label> page <n>", so that a checker can tell which
// page of which file ended up where.
inline std::string textPdf(const std::string& label, int pages) {
    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2));
    b.obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    int num = 4;
    for (int i = 1; i <= pages; ++i) {
        const int page = num++, content = num++;
        kids += std::to_string(page) + " 0 R ";
        b.obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents " + std::to_string(content) + " 0 R >>");
        b.stream(content, "BT /F1 24 Tf 72 700 Td (" + label + " page " + std::to_string(i) + ") Tj ET\n");
    }
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.trailer("/Root 1 0 R");
    return b.build();
}

}  // namespace viewertest
