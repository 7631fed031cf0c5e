// Where the data of a stream whose Length cannot be trusted ends. The bytes after the data's
// start are read once for the places that can end it (endstream, endobj, object headers, the
// cross-reference keywords), and the end is chosen by weighing them together with the Length
// and with where the file's table puts the next object: data is full of bytes that look like
// headers and endobj (an attached PDF, a text that names the keywords, a string in a content
// stream), and one of them alone must never end it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/stream.h"

// The places found in a stretch of a file, each list in file order.
struct Pdf_StreamEvents {
    std::vector<int64_t> endstreams;  // offset of each endstream keyword
    struct Endobj {
        int64_t at;
        // What follows it after white space and comments: the next object's header (its number),
        // a cross-reference keyword or the end of the file (-1), or anything else (-2): only the
        // first two make it an object's end that the data cannot have made by chance.
        int nextNum;
        int64_t nextAt;  // where that header starts, -1 for the others
    };
    std::vector<Endobj> endobjs;
    struct Header {
        int64_t at;  // of its first digit
        int num;
        int gen;
    };
    std::vector<Header> headers;  // "NUM GEN obj", whatever byte comes before the number
    std::vector<int64_t> sections;  // "xref", "startxref" after white space
    // Where an object may end, as data does not make by chance: an endobj followed by a header
    // or a cross-reference keyword (or the end of the file), and a header that starts a line.
    struct Boundary {
        int64_t at;        // of the endobj, or of the header
        int num;           // the header's number there or after it; -1 for a keyword or the end
        int64_t headerAt;  // where that header starts
        bool isEndobj;
    };
    std::vector<Boundary> objectEnds;
};

// Reads a stretch of the file from a start, block by block, collecting its places; it can be
// taken further later, so that a search that finds its answer early reads no more.
class Pdf_StreamScanner {
public:
    Pdf_StreamScanner(Gf_Stream* s, int64_t from, int64_t fileLength);
    // Collects every place that starts before to (or up to the end of the data).
    Gf_Error* advance(int64_t to);
    // Every place starting before this offset has been collected.
    int64_t scanned() const { return done_; }
    bool atEnd() const { return done_ >= fileLength_; }
    Pdf_StreamEvents events;

private:
    // What follows an endobj whose white space runs past the bytes in hand.
    int endobjFollower(int64_t after);
    Gf_Stream* s_;
    int64_t from_;
    int64_t fileLength_;
    int64_t done_;
};

// How the data's end was chosen.
enum class Pdf_StreamEndKind {
    Length,        // the Length leads to endstream
    Endstream,     // an endstream chosen by the places around it
    KeywordLength, // no endstream: the Length leads to the object's damaged keyword or its end
    Keyword,       // no endstream: up to the object's damaged endstream keyword
    Endobj,        // no endstream: up to the object's endobj
    NextObject,    // no endstream nor endobj: up to the next object's header or row
    Section,       // no endstream nor endobj: up to the cross-reference section
    EndOfFile,     // nothing ends it before the end of the file
};

struct Pdf_StreamEnd {
    int64_t endstream = -1;  // offset of the endstream keyword that ends the data, -1 without one
    // Without an endstream: where the object ends (its endobj, the next object's header or row,
    // the cross-reference section); -1 when nothing comes before the end of the file.
    int64_t bound = -1;
    bool boundIsHeader = false;
    Pdf_StreamEndKind kind = Pdf_StreamEndKind::EndOfFile;
    int64_t dataEnd = 0;  // the end of the data
    // Moved past white space and a line end that follow the keyword stream: the data starts here.
    int64_t dataStart = -1;
    std::string damagedKeyword;  // the damaged endstream left out of the data
    // The Length ends short of the object's end and no damaged keyword lies between: what the
    // bytes between are cannot be told. The data is taken up to the object's end.
    bool unsure = false;
};

// What the choice needs to know of the file beside the stream's bytes.
struct Pdf_StreamEndQuery {
    int64_t from = 0;     // the data's first byte
    int64_t length = -1;  // the Length's value, -1 when it has none that is usable
    // Where the file's table puts the next object (or its cross-reference section): the data
    // ends before it whatever its bytes say. The end of the file when nothing is known.
    int64_t limit = 0;
    // The limit is where the table puts the next object or section, not only the end of the file.
    bool nextKnown = false;
    // Whether a header after an endobj inside the data is an object of the file: with a table, a
    // header of a number whose row leads elsewhere is a copy inside the data (an attached PDF).
    // Null: every such header is.
    std::function<bool(int num, int64_t at)> fileObject;
};

// Chooses the end from the places in events, which must cover [query.from, query.limit) or up to
// where the choice is made (see pdf_StreamEndDecided). s serves the few bytes around the places.
Gf_Error* pdf_ChooseStreamEnd(Gf_Stream* s, const Pdf_StreamEvents& events, const Pdf_StreamEndQuery& query,
                              Pdf_StreamEnd* out);
// Whether places collected up to scanned already decide the choice.
bool pdf_StreamEndDecided(const Pdf_StreamEvents& events, const Pdf_StreamEndQuery& query, int64_t scanned);

// Whether the bytes at offset at are the keyword endstream after any PDF white space.
Gf_Error* pdf_EndstreamFollows(Gf_Stream* s, int64_t at, bool* yes);
// Where the data starts when spaces or tabs stand between the keyword stream and its line end,
// and the data begins at from (after one of them): the offset after the line end, or -1.
int64_t pdf_PaddedStreamStart(Gf_Stream* s, int64_t from);
