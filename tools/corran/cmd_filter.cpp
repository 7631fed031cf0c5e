// corran filter: runs one stream filter over standard input.
//
//   corran filter -d NAME [--parms DICT] < in > out    decode (FlateDecode, LZWDecode, ...)
//   corran filter -d JBIG2Decode [--globals FILE]      with the global segments from FILE
//   corran filter -e FlateDecode [--parms DICT]        encode
//
// DICT is dictionary text such as "<</Predictor 12/Columns 4>>". The output is written only
// when the whole input was filtered without an error.
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/stream.h"
#include "command.h"
#include "filters/filters.h"
#include "objects/parser.h"

namespace {

// Reads --parms as PDF object text through the engine's own parser.
bool readParms(const std::string& text, Gf_ObjectR* out, std::string* error) {
    std::vector<char> buf(65536);
    Gf_BufferInputStream in(text.data(), static_cast<int>(text.size()));
    Gf_ObjectR obj;
    Gf_Error* e = pdf_ParseStreamObject(obj, &in, buf.data(), static_cast<int>(buf.size()));
    if (e) {
        *error = e->message;
        return false;
    }
    if (!obj.isType(GF_DICT)) {
        *error = "expected a dictionary";
        return false;
    }
    *out = obj;
    return true;
}

typedef Gf_Error* (*Constructor)(Gf_Filter**, Gf_ObjectR);

// The fax decoder also takes the stream dictionary, which it does not read.
Gf_Error* newFaxDec(Gf_Filter** out, Gf_ObjectR parms) { return gf_NewFaxDec(out, parms, Gf_ObjectR()); }

struct FilterName {
    const char* name;
    Constructor ctor;
    bool takesPredictor;
};

// The bytes of --globals: there is no file to read a JBIG2Globals reference through.
std::string jbig2Globals;
bool haveJbig2Globals = false;

Gf_Error* newJBIG2Dec(Gf_Filter** out, Gf_ObjectR) {
    if (!haveJbig2Globals) return gf_NewJBIG2DecGlobals(out, nullptr, 0);
    return gf_NewJBIG2DecGlobals(out, reinterpret_cast<const unsigned char*>(jbig2Globals.data()), jbig2Globals.size());
}

const FilterName kDecoders[] = {
    {"FlateDecode", gf_NewFlateDec, true},       {"LZWDecode", gf_NewLZWDec, true},
    {"ASCII85Decode", gf_NewA85Dec, false},      {"ASCIIHexDecode", gf_NewAHXDec, false},
    {"RunLengthDecode", gf_NewRLDec, false},     {"CCITTFaxDecode", newFaxDec, false},
    {"DCTDecode", gf_NewDCTDec, false},          {"JPXDecode", gf_NewJPXDec, false},
    {"JBIG2Decode", newJBIG2Dec, false},
};

const FilterName kEncoders[] = {
    {"FlateDecode", gf_NewFlateEnc, false},
};

// Builds the filter as a stream dictionary would: a decoder with a Predictor entry in its
// parameters gets the predictor behind it.
Gf_Error* buildFilter(Gf_Filter** out, const FilterName& which, const Gf_ObjectR& parms) {
    Gf_FilterRef head;
    if (Gf_Error* e = which.ctor(head.out(), parms)) return e;
    if (!which.takesPredictor || !parms.isType(GF_DICT) || parms.getItem("Predictor").isNull()) {
        *out = head.release();
        return nullptr;
    }
    Gf_FilterRef tail;
    if (Gf_Error* e = gf_NewPredictDec(tail.out(), parms)) return e;
    return gf_NewPipeline(out, head.get(), tail.get());
}

bool readStream(std::FILE* in, std::string* data) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data->append(chunk, n);
    return !std::ferror(in);
}

bool readStdin(std::string* data) { return readStream(stdin, data); }

bool readFile(const std::string& path, std::string* data) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    bool ok = readStream(in, data);
    std::fclose(in);
    return ok;
}

int usageError(const std::string& message) {
    return corranFail(message + "\nusage: corran filter -d NAME [--parms DICT] [--globals FILE] | -e FlateDecode [--parms DICT]");
}

int runFilter(const std::vector<std::string>& args) {
    std::string mode, name, parmsText, globalsPath;
    bool haveParms = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-d" || a == "-e") && i + 1 < args.size() && mode.empty()) {
            mode = a;
            name = args[++i];
        } else if (a == "--parms" && i + 1 < args.size() && !haveParms) {
            parmsText = args[++i];
            haveParms = true;
        } else if (a == "--globals" && i + 1 < args.size() && globalsPath.empty()) {
            globalsPath = args[++i];
            if (globalsPath.empty()) return usageError("filter: --globals needs a file");
        } else {
            return usageError("filter: unexpected argument '" + a + "'");
        }
    }
    if (mode.empty()) return usageError("filter: -d NAME or -e NAME is required");

    const FilterName* which = nullptr;
    if (mode == "-d") {
        for (const FilterName& f : kDecoders)
            if (name == f.name) which = &f;
    } else {
        for (const FilterName& f : kEncoders)
            if (name == f.name) which = &f;
    }
    if (!which) return corranFail("filter: unknown " + std::string(mode == "-d" ? "decoder" : "encoder") + " '" + name + "'");

    if (!globalsPath.empty()) {
        if (mode != "-d" || name != "JBIG2Decode") return usageError("filter: --globals goes with -d JBIG2Decode");
        if (!readFile(globalsPath, &jbig2Globals)) return corranFail("filter: cannot read " + globalsPath);
        haveJbig2Globals = true;
    }

    Gf_ObjectR parms;
    if (haveParms) {
        std::string error;
        if (!readParms(parmsText, &parms, &error)) return corranFail("filter: cannot read --parms: " + error);
    }

    Gf_FilterRef filter;
    if (Gf_Error* e = buildFilter(filter.out(), *which, parms)) return corranFail(e->message);

    std::string input;
    if (!readStdin(&input)) return corranFail("filter: cannot read standard input");
    if (input.size() > static_cast<size_t>(INT_MAX / 2)) return corranFail("filter: input too large");

    Gf_StreamRef<Gf_BufferInputStream> source(new Gf_BufferInputStream(input.data(), static_cast<int>(input.size())));
    Gf_StreamRef<Gf_FilterInputStream> filtered(new Gf_FilterInputStream(filter.get(), source.get()));
    Gf_BufferRef output;
    int n = filtered->readAll(output.out(), static_cast<int>(input.size()));
    if (n < 0) {
        Gf_Error* e = filtered->takeError();
        return corranFail(e ? e->message : "filter: reading the filtered data failed");
    }
    if (n > 0 && std::fwrite(output->base, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n))
        return corranFail("filter: cannot write standard output");
    if (std::fflush(stdout) != 0) return corranFail("filter: cannot write standard output");
    return 0;
}

}  // namespace

CORRAN_COMMAND(filter, "filter", "filter -d NAME [--parms DICT] [--globals FILE] < in > out | filter -e FlateDecode",
               runFilter);
