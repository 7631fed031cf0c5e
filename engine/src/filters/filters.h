// Constructors and step functions of the engine's stream filters.
//
// Every constructor returns null and stores a new filter with one reference through out, or
// returns an error and leaves nothing to drop. Parameter handles are taken by value; a null
// handle or one that is not a dictionary means no parameters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/filt_crypt.h"  // the crypt filters of encrypted streams
#include "filters/filter.h"

class Pdf_File;
struct jpeg_common_struct;
struct jpeg_decompress_struct;

// Flate over zlib ("FlateDec", "FlateEnc"). The decoder reads raw deflate data when the
// parameters hold /ZIP true; the encoder's level is /Effort (zlib's default otherwise).
Gf_Error* gf_NewFlateDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewFlateEnc(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* Gf_ProcessFlateDec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
Gf_Error* Gf_ProcessFlateEnc(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
void gf_DropFlateDec(Gf_Filter* f);
void gf_DropFlateEnc(Gf_Filter* f);
void* gf_ZlibAlloc(void* opaque, unsigned items, unsigned size);
void gf_ZlibFree(void* opaque, void* address);

// "NullFilter": copies at most length bytes and leaves the rest of its input unread.
Gf_Error* gf_NewNullFilter(Gf_Filter** out, int length);
Gf_Error* Gf_ProcessNullFilter(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);

// "Pipeline": head's output feeds tail. Takes its own references to both filters.
Gf_Error* gf_NewPipeline(Gf_Filter** out, Gf_Filter* head, Gf_Filter* tail);
Gf_Error* Gf_ProcessPipeline(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
void gf_DropPipeline(Gf_Filter* f);

// Text and run-length decoders ("AHXDec", "A85Dec", "RLD"); they read no parameters.
Gf_Error* gf_NewAHXDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewA85Dec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* gf_NewRLDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* Gf_ProcessAHXDec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
Gf_Error* Gf_ProcessA85Dec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
Gf_Error* Gf_ProcessRLDec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);

// "LZWDec": /EarlyChange (default 1, any non-zero value counts as 1).
Gf_Error* gf_NewLZWDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* Gf_ProcessLZWDec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);

// "Predict": /Predictor (1, 2 or 10 and above), /Columns, /Colors, /BitsPerComponent.
Gf_Error* gf_NewPredictDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* Gf_ProcessPredict(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
void gf_DropPredict(Gf_Filter* f);
// Sample x of bpc bits (1, 2, 4, 8 or 16, most significant first) in a row; other sizes read 0.
int gf_PredictGetComponent(const unsigned char* line, int x, int bpc);
// Stores sample x of a row; sub-byte samples are or-ed in, so the row starts cleared.
void gf_PredictPutComponent(unsigned char* line, int x, int bpc, int value);

// "FaxDec": CCITT fax data (T.4 one- and two-dimensional, T.6) into packed one-bit rows, 0
// black unless /BlackIs1. Reads /K, /EndOfLine, /EncodedByteAlign, /Columns, /Rows,
// /EndOfBlock and /BlackIs1; the stream dictionary is not used.
Gf_Error* gf_NewFaxDec(Gf_Filter** out, Gf_ObjectR params, Gf_ObjectR streamDict);
Gf_Error* Gf_ProcessFaxDec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
void gf_DropFaxDec(Gf_Filter* f);

// Bytes the filters skip between data: 0, 8, 9, 10, 12, 13, 32 and 127 (not 11).
bool gf_IsWhite(int c);

// The image codec decoders refuse an image whose decoded samples (width x height x
// components, one byte each) would exceed this, before the codec allocates for it.
constexpr long long gf_CodecImageLimit = 1LL << 28;

// "DCTDec" over libjpeg: /ColorTransform (without it, 1 for three components and 0 otherwise;
// an Adobe marker in the data overrides either). Writes output width x components bytes per
// line.
Gf_Error* gf_NewDCTDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* Gf_ProcessDCTDec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
void gf_DropDCTDec(Gf_Filter* f);
// The data source's skip: a skip beyond the bytes at hand is finished in the next step.
void gf_DctSkipInput(jpeg_decompress_struct* cinfo, long n);
// libjpeg's warnings, to standard error.
void gf_DctOutputMessage(jpeg_common_struct* cinfo);

// "JBIG2Dec" over jbig2dec: /JBIG2Globals, a reference to a stream read whole through file
// (not read without a file). Writes the page's rows with 0 for black. imagePixels, the image's
// Width x Height when known (else 0), bounds the decoding work together with the page size the
// data claims: damaged data that passes the bound ends in an ioerror.
Gf_Error* gf_NewJBIG2Dec(Gf_Filter** out, Gf_ObjectR params, Pdf_File* file, long long imagePixels = 0);
// The same with the global segments given as bytes (null: none).
Gf_Error* gf_NewJBIG2DecGlobals(Gf_Filter** out, const unsigned char* globals, size_t length,
                                long long imagePixels = 0);
Gf_Error* Gf_ProcessJBIG2Dec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
void gf_DropJBIG2Dec(Gf_Filter* f);

// "JPXDec" over OpenJPEG: no parameters. Collects the whole stream, then writes the image in
// one step as 8-bit samples of 1, 3 (RGB) or 4 channels; it asks for output room until the
// whole image fits.
Gf_Error* gf_NewJPXDec(Gf_Filter** out, Gf_ObjectR params);
Gf_Error* Gf_ProcessJPXDec(Gf_Filter* f, Gf_Buffer* in, Gf_Buffer* out);
void gf_DropJPXDec(Gf_Filter* f);
