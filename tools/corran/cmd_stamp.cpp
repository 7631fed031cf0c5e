// corran stamp IN OUT IMAGE.jpg [--password PW]: IN (opened with the password) with the JPEG stamped on every page as the watermark that
// Create PDF puts on new files (145 x 30 points, 5 points from the bottom right corner, inside an
// optional-content group "Watermark"), saved as OUT. Every page of the page tree is stamped, an
// XFA document's too. Nothing is printed on success.
#include "command.h"
#include "document/document.h"
#include "document/page.h"
#include "document/watermark.h"
#include "pdf_open.h"

static int runStamp(const std::vector<std::string>& args) {
    const char* usage = "usage: corran stamp IN OUT IMAGE.jpg [--password PW]";
    CorranPdfArgs a;
    std::string err;
    if (!corranParsePdfArgs(args, false, a, err)) return corranFail(err);
    if (a.positional.size() != 2) return corranFail(usage);
    const std::string& in = a.path;
    const std::string& out = a.positional[0];
    const std::string& image = a.positional[1];

    Pdf_JpegInfo jpeg;
    if (!pdf_ReadJpegInfo(image.c_str(), &jpeg)) return corranFail(image + ": not a readable JPEG file");
    const int width = jpeg.width, height = jpeg.height;
    // The image object is always written as DeviceRGB.
    if (jpeg.components != 3) return corranFail(image + ": the watermark must be an RGB JPEG");

    try {
        Pdf_Document doc;
        if (Gf_Error* e = doc.load(in.c_str(), -1, a.password.c_str())) return corranFail(in + ": " + e->message);
        if (Gf_Error* e = doc.loadPageTree()) return corranFail(in + ": " + e->message);
        Gf_ObjectR img;
        if (Gf_Error* e = pdf_AddJpegImage(doc.file.get(), image.c_str(), width, height, &img))
            return corranFail(image + ": " + e->message);
        const int count = doc.getTreePageCount();
        for (int i = 0; i < count; ++i) {
            Pdf_Page* page = doc.getTreePage(i);
            if (!page) return corranFail(in + ": page " + std::to_string(i + 1) + " cannot be loaded");
            char name[16];
            if (Gf_Error* e = page->addXObject(img, name))
                return corranFail(in + ": page " + std::to_string(i + 1) + ": " + e->message);
            Pdf_Watermark stamp;
            stamp.setPage(page);
            if (Gf_Error* e = stamp.apply(img, 145.0, 30.0, 0.0, 100.0, 9, 5.0, 5.0, 1, 1))
                return corranFail(in + ": page " + std::to_string(i + 1) + ": " + e->message);
        }
        if (Gf_Error* e = doc.rebuildPageTree()) return corranFail(in + ": " + e->message);
        if (Gf_Error* e = doc.save(out.c_str(), 0)) return corranFail(out + ": " + e->message);
        doc.close();
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return corranFail(in + ": an object of the wrong kind where the stamp needs a dictionary or array");
    }
    return 0;
}

CORRAN_COMMAND(stamp, "stamp", "stamp IN OUT IMAGE.jpg [--password PW]", runStamp);
