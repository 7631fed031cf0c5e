// corran filter: runs one stream filter over standard input.
//
//   corran filter -d NAME [--parms DICT] < in > out    decode (FlateDecode, LZWDecode, ...)
//   corran filter -e FlateDecode [--parms DICT]        encode
//
// DICT is dictionary text such as "<</Predictor 12/Columns 4>>". The output is written only
// when the whole input was filtered without an error.
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/stream.h"
#include "command.h"
#include "filters/filters.h"

namespace {

// Reads the flat dictionaries the filters take: names, integers, reals and booleans.
class ParmsReader {
public:
    explicit ParmsReader(const std::string& text) : s_(text) {}

    bool read(Gf_ObjectR* out, std::string* error) {
        Gf_ObjectR dict = Gf_ObjectR::newDict();
        skipWhite();
        if (s_.compare(at_, 2, "<<") != 0) return fail(error, "expected '<<'");
        at_ += 2;
        for (;;) {
            skipWhite();
            if (s_.compare(at_, 2, ">>") == 0) {
                at_ += 2;
                break;
            }
            if (at_ >= s_.size()) return fail(error, "missing '>>'");
            std::string key;
            if (!readName(&key)) return fail(error, "expected a key");
            skipWhite();
            Gf_ObjectR value;
            if (!readValue(&value)) return fail(error, "unreadable value for /" + key);
            dict.putItem(key.c_str(), value);
        }
        skipWhite();
        if (at_ != s_.size()) return fail(error, "text after '>>'");
        *out = dict;
        return true;
    }

private:
    static bool isDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr; }
    static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

    bool fail(std::string* error, const std::string& what) {
        *error = what + " at offset " + std::to_string(at_);
        return false;
    }

    void skipWhite() {
        while (at_ < s_.size() && isWhite(s_[at_])) at_++;
    }

    std::string word() {
        size_t start = at_;
        while (at_ < s_.size() && !isWhite(s_[at_]) && !isDelimiter(s_[at_])) at_++;
        return s_.substr(start, at_ - start);
    }

    bool readName(std::string* out) {
        if (at_ >= s_.size() || s_[at_] != '/') return false;
        at_++;
        *out = word();
        return !out->empty();
    }

    bool readValue(Gf_ObjectR* out) {
        std::string name;
        if (at_ < s_.size() && s_[at_] == '/') {
            if (!readName(&name)) return false;
            *out = Gf_ObjectR::newName(name.c_str());
            return true;
        }
        std::string w = word();
        if (w == "true" || w == "false") {
            *out = Gf_ObjectR::newBool(w == "true");
            return true;
        }
        if (w.empty()) return false;
        const char* first = w.data() + (w[0] == '+' ? 1 : 0);
        const char* last = w.data() + w.size();
        if (w.find('.') == std::string::npos) {
            int v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec != std::errc() || r.ptr != last) return false;
            *out = Gf_ObjectR::newInt(v);
        } else {
            double v = 0;
            auto r = std::from_chars(first, last, v, std::chars_format::fixed);
            if (r.ec != std::errc() || r.ptr != last) return false;
            *out = Gf_ObjectR::newReal(v);
        }
        return true;
    }

    const std::string& s_;
    size_t at_ = 0;
};

typedef Gf_Error* (*Constructor)(Gf_Filter**, Gf_ObjectR);

struct FilterName {
    const char* name;
    Constructor ctor;
    bool takesPredictor;
};

const FilterName kDecoders[] = {
    {"FlateDecode", gf_NewFlateDec, true},       {"LZWDecode", gf_NewLZWDec, true},
    {"ASCII85Decode", gf_NewA85Dec, false},      {"ASCIIHexDecode", gf_NewAHXDec, false},
    {"RunLengthDecode", gf_NewRLDec, false},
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

bool readStdin(std::string* data) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) data->append(chunk, n);
    return !std::ferror(stdin);
}

int usageError(const std::string& message) {
    return corranFail(message + "\nusage: corran filter -d NAME [--parms DICT] | -e FlateDecode [--parms DICT]");
}

int runFilter(const std::vector<std::string>& args) {
    std::string mode, name, parmsText;
    bool haveParms = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-d" || a == "-e") && i + 1 < args.size() && mode.empty()) {
            mode = a;
            name = args[++i];
        } else if (a == "--parms" && i + 1 < args.size() && !haveParms) {
            parmsText = args[++i];
            haveParms = true;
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

    Gf_ObjectR parms;
    if (haveParms) {
        std::string error;
        if (!ParmsReader(parmsText).read(&parms, &error)) return corranFail("filter: cannot read --parms: " + error);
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

CORRAN_COMMAND(filter, "filter", "filter -d NAME [--parms DICT] < in > out | filter -e FlateDecode", runFilter);
