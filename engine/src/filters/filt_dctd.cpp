// DCT decoder over libjpeg, fed one input buffer at a time.
//
// libjpeg runs with a suspending data source: when it wants bytes that the current input does
// not hold it backs up to a point it can resume from and returns, and the step asks for more.
// Bytes the library has not taken stay in the input buffer for the next step. Once the input
// has ended, the source hands out an end marker instead, as libjpeg's own sources do: the
// entropy decoder reads ahead of the bits it needs, so data that lacks only its end marker
// still decodes whole, while data cut short makes the library warn, which fails the filter.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "filters/filters.h"

namespace {

enum DctStage {
    kBeforeHeader = 0,
    kHeaderRead = 1,
    kDecompressing = 2,
    kAllLinesRead = 3,
    kFinished = 4,
    kFailed = 5,
};

// libjpeg's standard error manager, extended so that its fatal errors come back to the step
// that called the library instead of ending the process.
struct DctErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct DctSource {
    jpeg_source_mgr pub;
    long skip;          // bytes the library skipped beyond the end of the input it was given
    int starved;        // the library asked for bytes the input did not hold
    int atEnd;          // the input of this step is the last
    int fedEnd;         // an end marker was handed out in place of data
    long warningsAtEnd; // the library's warning count when that happened
};

const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

struct DctFilter : Gf_Filter {
    jpeg_decompress_struct cinfo;
    DctErrorManager err;
    DctSource src;
    int colorTransform;  // -1 when the parameters do not say: decided by the component count
    int stage;
    int created;
};

void dctErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<DctErrorManager*>(cinfo->err);
    cinfo->err->format_message(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void dctInitSource(j_decompress_ptr) {}
void dctTermSource(j_decompress_ptr) {}

boolean dctFillInput(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<DctSource*>(cinfo->src);
    if (!src->atEnd) {
        src->starved = 1;
        return FALSE;
    }
    if (!src->fedEnd) {
        src->fedEnd = 1;
        src->warningsAtEnd = cinfo->err->num_warnings;
    }
    src->pub.next_input_byte = kEndMarker;
    src->pub.bytes_in_buffer = sizeof kEndMarker;
    return TRUE;
}

// The data ran out where the image needed more: the library filled the rest in and warned.
bool cutShort(DctFilter* f) { return f->src.fedEnd && f->cinfo.err->num_warnings > f->src.warningsAtEnd; }

Gf_Error* dctError(const char* function, int line, const char* message) {
    return gf_SetError(function, __FILE__, line, "ioerror in dctd: %s", message);
}

// libjpeg stopped for want of bytes; at the end of the input the source never lets it.
Gf_Error* dctSuspended(DctFilter* f, Gf_Buffer* in) {
    if (!in->eof) return gf_ioNeedIn;
    f->stage = kFailed;
    return dctError("Gf_ProcessDCTDec", __LINE__, "unexpected end of data");
}

Gf_Error* dctCutShort(DctFilter* f) {
    f->stage = kFailed;
    return dctError("Gf_ProcessDCTDec", __LINE__, "unexpected end of data");
}

void chooseColorSpace(DctFilter* f) {
    jpeg_decompress_struct& c = f->cinfo;
    // An Adobe marker states the transform itself; the parameters decide only without one.
    if (c.saw_Adobe_marker) return;
    int transform = f->colorTransform >= 0 ? f->colorTransform : (c.num_components == 3 ? 1 : 0);
    if (c.num_components == 3) c.jpeg_color_space = transform ? JCS_YCbCr : JCS_RGB;
    if (c.num_components == 4) c.jpeg_color_space = transform ? JCS_YCCK : JCS_CMYK;
}

// Runs the stages from where the last step stopped. Nothing here may own a C++ object: a
// library error leaves through longjmp.
Gf_Error* runStages(DctFilter* f, Gf_Buffer* in, Gf_Buffer* out) {
    j_decompress_ptr cinfo = &f->cinfo;
    if (setjmp(f->err.jump)) {
        f->stage = kFailed;
        return dctError("Gf_ProcessDCTDec", __LINE__, f->err.message);
    }
    for (;;) {
        switch (f->stage) {
        case kBeforeHeader: {
            if (jpeg_read_header(cinfo, TRUE) == JPEG_SUSPENDED) return dctSuspended(f, in);
            chooseColorSpace(f);
            // Every line goes to the consumer, which keeps the whole image: a header that
            // claims more than any page needs is refused before anything is decoded.
            long long samples = static_cast<long long>(cinfo->image_width) * cinfo->image_height *
                                cinfo->num_components;
            if (samples > gf_CodecImageLimit) {
                f->stage = kFailed;
                return gf_SetError("Gf_ProcessDCTDec", __FILE__, __LINE__,
                                   "ioerror in dctd: image too large (%u x %u, %d components)",
                                   cinfo->image_width, cinfo->image_height, cinfo->num_components);
            }
            f->stage = kHeaderRead;
            break;
        }
        case kHeaderRead:
            if (!jpeg_start_decompress(cinfo)) return dctSuspended(f, in);
            // Multi-scan data is read whole here.
            if (cutShort(f)) return dctCutShort(f);
            f->stage = kDecompressing;
            break;
        case kDecompressing: {
            size_t line = static_cast<size_t>(cinfo->output_width) * static_cast<size_t>(cinfo->output_components);
            while (cinfo->output_scanline < cinfo->output_height) {
                if (out->room() < line) return gf_ioNeedOut;
                JSAMPROW row = out->wp;
                if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
                    if (f->src.starved) return dctSuspended(f, in);
                    // Neither a line nor a want of input: calling again would not change that.
                    f->stage = kFailed;
                    return dctError("Gf_ProcessDCTDec", __LINE__, "no scanline decoded");
                }
                out->wp += line;
                if (cutShort(f)) return dctCutShort(f);
            }
            f->stage = kAllLinesRead;
            break;
        }
        case kAllLinesRead:
            if (!jpeg_finish_decompress(cinfo)) return dctSuspended(f, in);
            f->stage = kFinished;
            out->eof = 1;
            return gf_ioDone;
        case kFinished:
            out->eof = 1;
            return gf_ioDone;
        default:
            return dctError("Gf_ProcessDCTDec", __LINE__, "decoder already failed");
        }
    }
}

// The step's own part before libjpeg runs: a skip that went past the last input. At the end
// of the input there is nothing left to skip, and the library meets the end marker.
Gf_Error* skipPending(DctFilter* f, Gf_Buffer* in) {
    size_t n = in->available();
    if (static_cast<unsigned long>(f->src.skip) < n) n = static_cast<size_t>(f->src.skip);
    in->rp += n;
    f->src.skip -= static_cast<long>(n);
    if (f->src.skip == 0) return nullptr;
    if (!in->eof) return gf_ioNeedIn;
    f->src.skip = 0;
    return nullptr;
}

}  // namespace

void gf_DctSkipInput(jpeg_decompress_struct* cinfo, long n) {
    if (n <= 0) return;
    auto* src = reinterpret_cast<DctSource*>(cinfo->src);
    if (static_cast<unsigned long>(n) > src->pub.bytes_in_buffer) {
        src->skip += n - static_cast<long>(src->pub.bytes_in_buffer);
        src->pub.next_input_byte += src->pub.bytes_in_buffer;
        src->pub.bytes_in_buffer = 0;
    } else {
        src->pub.next_input_byte += n;
        src->pub.bytes_in_buffer -= static_cast<size_t>(n);
    }
}

void gf_DctOutputMessage(jpeg_common_struct* cinfo) {
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    // Damage the decoder worked around: the image is still decoded, so this is a warning.
    gf_Warn("dct: %s", text);
}

Gf_Error* gf_NewDCTDec(Gf_Filter** out, Gf_ObjectR params) {
    *out = nullptr;
    int colorTransform = -1;
    if (params.isType(GF_DICT)) {
        Gf_ObjectR ct = params.getItem("ColorTransform");
        if (ct.isType(GF_NUMERIC)) colorTransform = gf_ToInt(ct);
    }
    params.release();

    DctFilter* f = nullptr;
    if (gf_NewFilterRecord(&f, "DCTDec", Gf_ProcessDCTDec, gf_DropDCTDec)) return gf_outOfMemory;
    f->colorTransform = colorTransform;
    f->stage = kBeforeHeader;

    f->cinfo.err = jpeg_std_error(&f->err.pub);
    f->err.pub.error_exit = dctErrorExit;
    f->err.pub.output_message = gf_DctOutputMessage;
    if (setjmp(f->err.jump)) {
        Gf_Error* e = dctError("gf_NewDCTDec", __LINE__, f->err.message);
        // A half-made object still frees what it allocated; without a memory manager it
        // does nothing.
        jpeg_destroy_decompress(&f->cinfo);
        std::free(f);
        return e;
    }
    jpeg_create_decompress(&f->cinfo);
    f->created = 1;
    // libjpeg keeps whole-image coefficient arrays for progressive data; without backing
    // store this makes an oversized request an error rather than an allocation.
    f->cinfo.mem->max_memory_to_use = 4 * gf_CodecImageLimit;

    f->src.pub.init_source = dctInitSource;
    f->src.pub.fill_input_buffer = dctFillInput;
    f->src.pub.skip_input_data = gf_DctSkipInput;
    f->src.pub.resync_to_restart = jpeg_resync_to_restart;
    f->src.pub.term_source = dctTermSource;
    f->src.pub.next_input_byte = nullptr;
    f->src.pub.bytes_in_buffer = 0;
    f->src.skip = 0;
    f->cinfo.src = &f->src.pub;
    *out = f;
    return nullptr;
}

Gf_Error* Gf_ProcessDCTDec(Gf_Filter* filter, Gf_Buffer* in, Gf_Buffer* out) {
    auto* f = static_cast<DctFilter*>(filter);
    if (f->stage == kFinished) {
        out->eof = 1;
        return gf_ioDone;
    }
    if (f->stage == kFailed) return dctError("Gf_ProcessDCTDec", __LINE__, "decoder already failed");
    if (f->src.skip > 0) {
        if (Gf_Error* e = skipPending(f, in)) return e;
    }
    f->src.pub.next_input_byte = in->rp;
    f->src.pub.bytes_in_buffer = in->available();
    f->src.starved = 0;
    f->src.atEnd = in->eof;
    Gf_Error* e = runStages(f, in, out);
    // What the library has not taken stays in the buffer for the next step; once it reads the
    // end marker handed out in place of data, the input is all taken.
    const JOCTET* next = f->src.pub.next_input_byte;
    if (next >= kEndMarker && next <= kEndMarker + sizeof kEndMarker)
        in->rp = in->wp;
    else
        in->rp = const_cast<unsigned char*>(next);
    return e;
}

void gf_DropDCTDec(Gf_Filter* filter) {
    auto* f = static_cast<DctFilter*>(filter);
    if (!f->created) return;
    if (setjmp(f->err.jump)) {
        gf_Warn("ioerror in dct: jpeg_destroy_decompress: %s", f->err.message);
        return;
    }
    jpeg_destroy_decompress(&f->cinfo);
}
