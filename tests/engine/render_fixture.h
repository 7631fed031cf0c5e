// Shared helpers of the renderer tests: a one-page document (200 x 200 units) run through the
// content interpreter and rendered at one device pixel per unit, y down, on white.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "content_fixture.h"
#include "render/pixmap.h"
#include "render/renderer.h"
#include "resources/colorspace.h"

namespace rendertest {

struct Argb {
    int a, r, g, b;
};

// A form XObject's dictionary entries.
inline std::string formEntries(const std::string& extra = "") {
    return "/Type /XObject /Subtype /Form /BBox [0 0 200 200] " + extra;
}

struct Rendered {
    contenttest::PageRun run;
    Gf_PixmapRef pixmap;
    // What the render left out: how many pieces, and the first one's message.
    int64_t leftOut = 0;
    std::string firstLeftOut;

    // Runs the content and renders it; false (with the message) when the content fails.
    bool render(const std::string& content, const std::string& resources = "<< >>",
                const std::function<void(minipdf::Builder&)>& more = {}, int option = 0) {
        if (!run.run(content, resources, more)) return false;
        pdf_InitColorSpaces();
        std::unique_ptr<Gf_Renderer> r(new Gf_Renderer(option ? gDeviceGray : gDeviceRGB, option, 1 << 20));
        Gf_Error* e = r->renderTree(pixmap.out(), run.tree, Gf_Matrix(1, 0, 0, -1, 0, 200), Gf_IRect(0, 0, 200, 200),
                                    option == 0);
        leftOut = r->leftOut;
        firstLeftOut = r->firstLeftOut;
        return e == nullptr && pixmap;
    }

    // The pixel at device (x, y); x, y counted from the top-left corner.
    Argb at(int x, int y) const {
        const Gf_Pixmap* p = pixmap.get();
        const unsigned char* s = p->samples + static_cast<size_t>(y - p->y) * p->stride() + static_cast<size_t>(x - p->x) * p->n;
        if (p->n == 1) return Argb{s[0], s[0], s[0], s[0]};
        return Argb{s[0], s[1], s[2], s[3]};
    }
    // The pixel under user-space point (x, y) of the page.
    Argb user(int x, int y) const { return at(x, 199 - y); }
    bool white(int x, int y) const {
        Argb p = user(x, y);
        return p.r == 255 && p.g == 255 && p.b == 255;
    }
};

}  // namespace rendertest
