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

}  // namespace viewertest
