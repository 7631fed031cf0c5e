// Small PDF files for the viewer tests: pages of given sizes, each with a filled box.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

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

// pdf with the header of object num spoiled ("num 0 oXj", same length, so that the table still
// points at it): a page tree that lists that object lists a page that cannot be loaded.
inline std::string spoiledObject(std::string pdf, int num) {
    const std::string header = "\n" + std::to_string(num) + " 0 obj";
    const std::size_t at = pdf.find(header);
    if (at != std::string::npos) pdf.replace(at, header.size(), "\n" + std::to_string(num) + " 0 oXj");
    return pdf;
}

// Letter pages, each with the line "<label> page <n>" at the top and "- <n> -" at the foot, so
// that a checker can tell which page of which file ended up where.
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
        // A line at the top and one at the foot, so that either end of the page shows text.
        b.stream(content, "BT /F1 24 Tf 72 700 Td (" + label + " page " + std::to_string(i) + ") Tj ET\n"
                          "BT /F1 12 Tf 290 40 Td (- " + std::to_string(i) + " -) Tj ET\n");
    }
    b.obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.trailer("/Root 1 0 R");
    return b.build();
}

// One letter page showing one grey image of side x side samples, stored as Flate data a
// thousandth of its size: at the default 20000 (400 MB of samples, 400 KB in the file) any
// drawer spends seconds on it, and one that keeps the samples whole needs the memory.
inline std::string flateBombPdf(int side = 20000) {
    const std::size_t total = static_cast<std::size_t>(side) * side;
    // A full flush ends each piece on a byte with the window forgotten, so the deflate data of
    // one zero mebibyte can simply be repeated; the rest and the end follow in a piece of their own.
    auto deflate = [](std::size_t zeros, int flush) {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
        const std::string in(zeros, '\0');
        std::string out(deflateBound(&z, zeros) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        ::deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return out;
    };
    const std::size_t mebibyte = 1u << 20;
    const std::string piece = deflate(mebibyte, Z_FULL_FLUSH);
    std::string data = "\x78\x9c";
    for (std::size_t i = 0; i < total / mebibyte; ++i) data += piece;
    data += deflate(total % mebibyte, Z_FINISH);
    // The Adler-32 of zeros: the first sum stays 1, the second counts them.
    const unsigned long adler = 1ul | ((total % 65521ul) << 16);
    for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((adler >> shift) & 0xFF);

    minipdf::Builder b;
    b.obj(1, minipdf::catalog(2));
    b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 5 0 R >> >> "
             "/Contents 4 0 R >>");
    b.stream(4, "q 500 0 0 600 56 96 cm /Im1 Do Q\n");
    b.stream(5, data,
             "/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
                 " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode");
    b.trailer("/Root 1 0 R");
    return b.build();
}

// The file encrypted by qpdf with AES-128: the user password opens it, the owner password
// also lifts its restrictions; without allowModify, changing it is not permitted. False when
// qpdf fails.
inline bool encryptedCopy(const std::string& from, const std::string& to, const std::string& user,
                          const std::string& owner, bool allowModify = true) {
    auto quoted = [](const std::string& s) {
        std::string out = "'";
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    const std::string command = "qpdf --encrypt " + quoted(user) + " " + quoted(owner) + " 128 --use-aes=y" +
                                (allowModify ? "" : " --modify=none") + " -- " + quoted(from) + " " + quoted(to) +
                                " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace viewertest
