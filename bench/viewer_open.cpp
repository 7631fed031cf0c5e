// Opens a PDF file in the viewer's model and prints its page count: the whole process timed from
// outside, against `corran info` on the same file. With "fit", the first page is then fitted to
// the width as the main window does after an open, which looks that page up.
//
//   bench_viewer_open FILE [fit]
#include <cstdio>
#include <string>

#include "viewer/ostrel_control.h"
#include "viewer/viewer_model.h"

int main(int argc, char** argv) {
    const bool fit = argc == 3 && std::string(argv[2]) == "fit";
    if (argc != 2 && !fit) {
        std::fputs("usage: bench_viewer_open FILE [fit]\n", stderr);
        return 2;
    }
    viewer::ViewerModel model;
    model.OpenFile(argv[1]);
    if (!model.LastOpenSucceeded()) {
        std::fprintf(stderr, "bench_viewer_open: %s\n", model.lastError().c_str());
        return 1;
    }
    if (fit) model.SetZoomMode(viewer::kZoomFitWidth);
    std::printf("%d\n", model.GetPageCount());
    return 0;
}
