// The content interpreter's token loop, operator dispatch, graphics-state stack, run entries,
// and the reading of inline images with their one-entry cache.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "content/interpret.h"
#include "base/cutdata.h"
#include "base/quote.h"
#include "file/file.h"
#include "objects/lexer.h"
#include "objects/parser.h"
#include "objects/serialize.h"
#include "resources/colorspace.h"
#include "resources/extgstate.h"
#include "resources/image.h"
#include "resources/properties.h"
#include "resources/font.h"
#include "resources/type3.h"
#include "resources/xobject.h"

namespace {

const char kRunKeyword[] = "Pdf_CSInterpreter::runKeyword";
const char kRunLoop[] = "Pdf_CSInterpreter::runContentStreamInterpreter";
const char kGsave[] = "Pdf_CSInterpreter::gsave";
const char kGrestore[] = "Pdf_CSInterpreter::grestore";
const char kRunXObject[] = "Pdf_CSInterpreter::runXObject";
const char kRunOne[] = "Pdf_CSInterpreter::RunOne";
const char kRunMany[] = "Pdf_CSInterpreter::RunMany";

// Magnitudes beyond this are clamped, so that no later product of a few of them overflows.
constexpr double kMaxNumber = 1e38;
// Decimal exponents are kept within this while they are accumulated.
constexpr int64_t kMaxExponent = 100000;

double clampNumber(double v) {
    if (v > kMaxNumber) return kMaxNumber;
    if (v < -kMaxNumber) return -kMaxNumber;
    return v;
}

// 5^e by repeated squaring (infinity when it overflows, which then divides to 0).
double powerOfFive(int64_t e) {
    double result = 1, base = 5;
    while (e > 0) {
        if (e & 1) result *= base;
        base *= base;
        e >>= 1;
    }
    return result;
}

// Six slots of converted number texts, each with its value. Content that repeats the same
// numbers at the same distance (the coordinates of repeated drawing) converts them once.
struct RealCache {
    static constexpr int kSlots = 6;
    static constexpr int kSlotSize = 24;
    char text[kSlots][kSlotSize] = {};
    double value[kSlots] = {};
    int ring = 0;

    double convert(const char* token, int len) {
        ring = (ring + 1) % kSlots;
        // Longer texts would not fit a slot: they are converted each time.
        if (len >= kSlotSize) return pdf_StrToNumber(token);
        if (std::memcmp(text[ring], token, static_cast<size_t>(len) + 1) == 0) return value[ring];
        std::memcpy(text[ring], token, static_cast<size_t>(len) + 1);
        value[ring] = pdf_StrToNumber(token);
        return value[ring];
    }
};

// Form, image-wrapper and soft-mask nodes keep the state they were drawn in.
template <class Node>
void snapshotState(Node* node, const Pdf_GState& gs) {
    node->stroke = gs.stroke;
    node->text = gs.text;
    node->extGState = gs.extGState;
    node->extGStateName = gs.extGStateName;
    node->earlierExtGStates = gs.earlierExtGStates;
    node->strokeMaterial = gs.strokeMaterial;
    node->fillMaterial = gs.fillMaterial;
}

// What stays in force under `next` when gs sets it: the current state and the ones before it,
// each kept only while it gives an entry that neither next nor a state set after it gives. So
// there are never more of them than there are ExtGState keys, however often gs runs.
Pdf_ExtGStateChainR chainBefore(const Pdf_GState& gs, const Pdf_ExtGState* next) {
    if (!gs.extGState) return {};
    std::vector<const Pdf_ExtGStateUse*> all;
    if (gs.earlierExtGStates)
        for (const Pdf_ExtGStateUse& use : *gs.earlierExtGStates) all.push_back(&use);
    const Pdf_ExtGStateUse current{gs.extGState, gs.extGStateName};
    all.push_back(&current);
    std::vector<bool> keep(all.size(), false);
    uint32_t given = next->keys;
    size_t kept = 0;
    for (size_t i = all.size(); i-- > 0;) {
        auto* state = all[i]->state.cast<Pdf_ExtGState>();
        const uint32_t keys = state ? state->keys : 0;
        keep[i] = (keys & ~given) != 0;
        given |= keys;
        if (keep[i]) ++kept;
    }
    if (kept == 0) return {};
    // The same states as before: shared, not copied.
    if (gs.earlierExtGStates && kept == gs.earlierExtGStates->size() && !keep.back()) {
        bool same = true;
        for (size_t i = 0; i + 1 < all.size(); ++i) same = same && keep[i];
        if (same) return gs.earlierExtGStates;
    }
    auto chain = std::make_shared<Pdf_ExtGStateChain>();
    chain->reserve(kept);
    for (size_t i = 0; i < all.size(); ++i)
        if (keep[i]) chain->push_back(*all[i]);
    return chain;
}

}  // namespace

// ---- numbers ------------------------------------------------------------------------------------

double pdf_StrToNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f') ++p;
    const char first = *p;
    if (*p == '+' || *p == '-') ++p;
    const double limit = 72057594037927936.0;  // 2^56
    double mantissa = 0;
    int64_t exponent = 0;
    int64_t digits = 0;
    // digits counts the significant digits taken into the mantissa (leading zeros are not).
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (mantissa < limit) {
            mantissa = mantissa * 10 + (*p - '0');
            if (mantissa > 0) ++digits;
        } else if (exponent < kMaxExponent) {
            ++exponent;
        }
    }
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            if (mantissa < limit) {
                mantissa = mantissa * 10 + (*p - '0');
                if (mantissa > 0) ++digits;
                if (exponent > -kMaxExponent) --exponent;
            }
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negative = false;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        int64_t e = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (e < kMaxExponent) e = e * 10 + (*p - '0');
        exponent += negative ? -e : e;
        if (exponent > kMaxExponent) exponent = kMaxExponent;
        if (exponent < -kMaxExponent) exponent = -kMaxExponent;
    }
    if (digits + exponent < -39 || mantissa == 0) return 0;
    double v;
    if (exponent >= 0) {
        // Far beyond the clamp the product is infinite anyway; keep the loop short.
        v = exponent > 400 ? HUGE_VAL : std::ldexp(mantissa * powerOfFive(exponent), static_cast<int>(exponent));
    } else {
        v = std::ldexp(mantissa / powerOfFive(-exponent), static_cast<int>(exponent));
    }
    if (std::isnan(v)) v = 0;
    v = clampNumber(v);
    return first == '-' ? -v : v;
}

// ---- inline-image cache -----------------------------------------------------------------------------

Gf_Error* pdf_NewInlineImageCache(Pdf_InlineImageCache** out) {
    *out = new (std::nothrow) Pdf_InlineImageCache();
    return *out ? nullptr : gf_outOfMemory;
}

void pdf_DropInlineImageCache(Pdf_InlineImageCache* cache) { delete cache; }

void pdf_FindInlineImage(Pdf_ResourceR* out, Pdf_InlineImageCache* cache, Gf_Stream* stream,
                         const Gf_ObjectR& resources) {
    out->release();
    if (!cache || !cache->image || !stream || cache->resources != resources) return;
    Gf_Buffer* b = stream->buffer;
    const size_t n = static_cast<size_t>(cache->length);
    if (b->available() < n) return;
    if (std::memcmp(b->rp, cache->bytes, n) != 0) return;
    stream->seek(static_cast<int64_t>(n), 1);
    *out = cache->image;
}

void pdf_StoreInlineImage(Pdf_InlineImageCache* cache, const Pdf_ResourceR& image, Gf_Stream* stream, int length,
                          const Gf_ObjectR& resources) {
    if (!cache || !stream || length < 1 || length > Pdf_InlineImageCache::kMaxBytes) return;
    Gf_Buffer* b = stream->buffer;
    // The bytes must still be in the buffer just before the read position.
    if (b->rp - b->base < length) return;
    std::memcpy(cache->bytes, b->rp - length, static_cast<size_t>(length));
    cache->length = length;
    cache->image = image;
    cache->resources = resources;
}

// ---- construction -----------------------------------------------------------------------------------

Pdf_CSInterpreter::Pdf_CSInterpreter(int flag) {
    gstates.reset(new (std::nothrow) Pdf_GState[kMaxGStates]);
    path = new (std::nothrow) Gf_PathNode();
    textString = new (std::nothrow) Gf_TextString();
    Gf_GroupNode* root = new (std::nothrow) Gf_GroupNode();
    initError = gf_NewDisplayTree(&tree);
    if (!gstates || !path || !textString || !root || initError) {
        delete root;
        initError = gf_outOfMemory;
        return;
    }
    tree->root = root;
    groupStack.push_back(root);
    if (flag) {
        gstates[0].strokeMaterial.kind = Pdf_Material::None;
        gstates[0].fillMaterial.kind = Pdf_Material::None;
    }
}

Pdf_CSInterpreter::~Pdf_CSInterpreter() {
    gstateIndex = 0;
    delete path;
    delete textNode;
    delete textString;
    clearStack();
    // The tree belongs to whoever took it; one left here is dropped.
    if (tree) gf_DropDisplayTree(tree);
}

void Pdf_CSInterpreter::clearStack() {
    for (int i = 0; i < operandCount; ++i) operands[i].release();
    operandCount = 0;
}

void Pdf_CSInterpreter::appendNode(Gf_Node* node) {
    // The root is never removed from the stack, so there is always a place.
    Gf_Node* parent = groupStack.empty() ? tree->root : groupStack.back();
    Gf_Node::appendChild(parent, node);
    if (nestedDepth_ > 0) ++nestedNodes_;
}

bool Pdf_CSInterpreter::sameLayers(const Layers& a, const Layers& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].props != b[i].props) return false;
    return true;
}

void Pdf_CSInterpreter::appendDrawing(Gf_Node* node, const Layers* layers) {
    Gf_Node* parent = groupStack.empty() ? tree->root : groupStack.back();
    // An image drawn by Do goes into its wrapper, which was marked as a whole.
    if (parent->kind != Gf_Node::Group) {
        appendNode(node);
        return;
    }
    Layers inForce;
    if (!layers) {
        layersInForce(inForce);
        layers = &inForce;
    }
    if (layers->empty()) {
        appendNode(node);
        return;
    }
    if (openMarked_ && parent->lastChild == openMarkedOuter_ && sameLayers(*layers, openLayers_)) {
        Gf_Node::appendChild(openMarked_, node);
        if (nestedDepth_ > 0) ++nestedNodes_;
        return;
    }
    // A group still open in a layer hides the node already.
    Layers marks;
    for (const Layer& layer : *layers) {
        bool carried = false;
        for (auto it = groupStack.rbegin(); it != groupStack.rend() && !carried; ++it)
            carried = (*it)->kind == Gf_Node::Group && static_cast<Gf_GroupNode*>(*it)->optionalContent == layer.props;
        if (!carried) marks.push_back(layer);
    }
    if (marks.empty()) {
        appendNode(node);
        return;
    }
    Gf_GroupNode* outer = nullptr;
    Gf_GroupNode* inner = nullptr;
    for (const Layer& layer : marks) {
        auto* group = new Gf_GroupNode();
        group->optionalContent = layer.props;
        group->optionalContentName = layer.name;
        group->marked = 1;
        if (!outer) {
            outer = group;
            appendNode(group);
        } else {
            Gf_Node::appendChild(inner, group);
            if (nestedDepth_ > 0) ++nestedNodes_;
        }
        inner = group;
    }
    Gf_Node::appendChild(inner, node);
    if (nestedDepth_ > 0) ++nestedNodes_;
    openMarkedOuter_ = outer;
    openMarked_ = inner;
    openLayers_ = *layers;
}

void Pdf_CSInterpreter::layersInForce(Layers& out) const {
    out.clear();
    // The walk is bounded too: a layer opened again and again inside itself adds no layer.
    int steps = 0;
    for (size_t at = ocInForce_.empty() ? 0 : ocInForce_.back(); at && out.size() < kMaxLayers && steps < 64;
         at = at >= 2 ? ocInForce_[at - 2] : 0, ++steps) {
        const Pdf_ResourceR& props = ocStack[at - 1];
        bool seen = false;
        for (const Layer& layer : out) seen = seen || layer.props == props;
        if (!seen) out.push_back(Layer{props, ocNameStack[at - 1]});
    }
    std::reverse(out.begin(), out.end());
}

void Pdf_CSInterpreter::pushMarkedContent(const Pdf_ResourceR& props, const std::string& name, bool isOc) {
    const size_t below = ocInForce_.empty() ? 0 : ocInForce_.back();
    ocStack.push_back(props);
    ocNameStack.push_back(props ? name : std::string());
    ocInForce_.push_back(isOc && props ? ocStack.size() : below);
    openMarked_ = openMarkedOuter_ = nullptr;
}

void Pdf_CSInterpreter::popMarkedContent() {
    // An EMC without its BDC closes nothing.
    if (ocStack.empty()) return;
    ocStack.pop_back();
    ocNameStack.pop_back();
    ocInForce_.pop_back();
    openMarked_ = openMarkedOuter_ = nullptr;
}

void Pdf_CSInterpreter::leaveOut(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    gf_Warn("%s", message);
    if (tree && tree->leftOut++ == 0) tree->firstLeftOut = message;
}

void Pdf_CSInterpreter::leaveOutTake(unsigned long long errorsBefore, const char* missing, const char* name) {
    // The record may still hold the message of an earlier step: it is the cause only when the
    // take filled it.
    const Gf_Error* e = gf_GetError();
    if (gf_ErrorCount() != errorsBefore && e->message[0]) leaveOut("%s", e->message);
    else leaveOut("%s: '%s'", missing, gf_Quoted(name).c_str());
}

Gf_Error* Pdf_CSInterpreter::skipOperator(const char* keyword) {
    leaveOut("Syntax Error: in content stream: '%s'", gf_Quoted(keyword).c_str());
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::nestedLimit() {
    if (nestedRuns_ > kMaxNestedRuns || nestedNodes_ > kMaxNestedNodes)
        return gf_SetError(kRunLoop, __FILE__, __LINE__, "Syntax Error: content too complex");
    return nullptr;
}

// ---- graphics-state stack -----------------------------------------------------------------------------

Gf_Error* Pdf_CSInterpreter::gsave() {
    if (gstateIndex >= kMaxGStates - 1)
        return gf_SetError(kGsave, __FILE__, __LINE__, "gstate overflow in content stream");
    gstates[gstateIndex + 1] = gstates[gstateIndex];
    ++gstateIndex;
    auto* group = new Gf_GroupNode();
    if (!ocStack.empty()) {
        group->optionalContent = ocStack.back();
        group->optionalContentName = ocNameStack.back();
    }
    appendNode(group);
    groupStack.push_back(group);
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::grestore() {
    if (gstateIndex <= 0) return gf_SetError(kGrestore, __FILE__, __LINE__, "gstate underflow in content stream");
    --gstateIndex;
    if (groupStack.size() > 1) groupStack.pop_back();
    return nullptr;
}

// ---- the token loop ------------------------------------------------------------------------------------

struct Pdf_CSRun {
    Pdf_CSInterpreter* in;
    explicit Pdf_CSRun(Pdf_CSInterpreter* interp) : in(interp) {
        if (in->runDepth_ == 0) {
            in->nestedRuns_ = 0;
            in->nestedNodes_ = 0;
        }
        ++in->runDepth_;
    }
    ~Pdf_CSRun() { --in->runDepth_; }
};

Gf_Error* Pdf_CSInterpreter::runContentStreamInterpreter(Pdf_File* file, Pdf_ResourceManager* rm,
                                                         Gf_ObjectR resources, Gf_Stream* stream) {
    if (initError) return initError;
    if (!stream) return gf_SetError(kRunLoop, __FILE__, __LINE__, "Syntax Error: in content stream");
    Pdf_CSRun run(this);
    // The operator being carried out, named by the error of a typed access; a nested run
    // gives the outer operator back when it ends.
    struct KeywordScope {
        const char*& kw;
        const char* saved;
        explicit KeywordScope(const char*& k) : kw(k), saved(k) { kw = ""; }
        ~KeywordScope() { kw = saved; }
    } keywordScope(keyword_);
    try {
        auto& pool = tokenBuffers_;
        const size_t level = static_cast<size_t>(runDepth_ - 1);
        while (pool.size() <= level) pool.emplace_back(new char[kTokenSize]);
        char* buf = pool[level].get();
        RealCache reals;
        for (;;) {
            if (operandCount >= 31)
                return gf_SetError(kRunLoop, __FILE__, __LINE__, "stack overflow in content stream");
            int len = 0;
            const int tok = pdf_Lex(stream, buf, kTokenSize, &len);

            if (openArray) {
                switch (tok) {
                case PDF_TOK_INT:
                case PDF_TOK_REAL:
                    openArray.pushItem(Gf_ObjectR::newReal(pdf_StrToNumber(buf)));
                    continue;
                case PDF_TOK_STRING:
                    openArray.pushItem(Gf_ObjectR::newString(buf, len));
                    continue;
                case PDF_TOK_CLOSE_ARRAY:
                    operands[operandCount++] = openArray;
                    openArray.release();
                    continue;
                case PDF_TOK_EOF:
                    return nullptr;
                default:
                    clearStack();
                    return gf_SetError(kRunLoop, __FILE__, __LINE__, "Syntax Error: in content stream");
                }
            }

            switch (tok) {
            case PDF_TOK_EOF:
                return nullptr;
            case PDF_TOK_OPEN_ARRAY:
                openArray = Gf_ObjectR::newArray(8);
                continue;
            case PDF_TOK_OPEN_DICT: {
                Gf_ObjectR dict;
                if (Gf_Error* e = pdf_ParseDict(dict, stream, buf, kTokenSize)) return e;
                operands[operandCount++] = dict;
                continue;
            }
            case PDF_TOK_NAME:
                operands[operandCount++] = Gf_ObjectR::newName(buf);
                continue;
            case PDF_TOK_STRING:
                operands[operandCount++] = Gf_ObjectR::newString(buf, len);
                continue;
            case PDF_TOK_TRUE:
                operands[operandCount++] = Gf_ObjectR::newBool(true);
                continue;
            case PDF_TOK_FALSE:
                operands[operandCount++] = Gf_ObjectR::newBool(false);
                continue;
            case PDF_TOK_NULL:
                operands[operandCount++] = Gf_ObjectR::newNull();
                continue;
            case PDF_TOK_INT:
                reals.ring = (reals.ring + 1) % RealCache::kSlots;
                operands[operandCount++] = Gf_ObjectR::newReal(static_cast<double>(gf_Atoi(buf)));
                continue;
            case PDF_TOK_REAL:
                operands[operandCount++] = Gf_ObjectR::newReal(reals.convert(buf, len));
                continue;
            case PDF_TOK_KEYWORD: {
                Gf_Error* e;
                if (buf[0] == 'B' && buf[1] == 'I' && buf[2] == 0) {
                    keyword_ = "BI";  // the reader reuses the token buffer
                    e = readInlineImage(file, rm, resources, stream, buf, kTokenSize);
                } else {
                    keyword_ = buf;
                    try {
                        e = runKeyword(file, rm, resources, buf);
                    } catch (const Gf_ObjectR::TypeInvalid&) {
                        // An operand of the wrong type where the operator needs one: the
                        // operator is left out, as one given the wrong number of operands.
                        e = skipOperator(buf);
                    }
                }
                keyword_ = "";
                if (e) return e;
                clearStack();
                if (nestedDepth_ > 0)
                    if (Gf_Error* lim = nestedLimit()) return lim;
                continue;
            }
            default:
                clearStack();
                return gf_SetError(kRunLoop, __FILE__, __LINE__, "Syntax Error: in content stream");
            }
        }
    } catch (const Gf_ObjectR::TypeInvalid&) {
        // A typed access outside the operators (an inline image's dictionary, say).
        if (keyword_[0])
            return gf_SetError(kRunKeyword, __FILE__, __LINE__, "Syntax Error: in content stream: '%s'",
                               gf_Quoted(keyword_).c_str());
        return gf_SetError(kRunLoop, __FILE__, __LINE__, "Syntax Error: in content stream");
    } catch (const std::bad_alloc&) {
        return gf_outOfMemory;
    }
}

// ---- run entries ---------------------------------------------------------------------------------------

namespace {

// Loads a content stream decoded into out, followed by one space so that the last token of one
// stream cannot run into the first of the next. cut gets why the decoding stopped at a fault in
// the data, when it did: the content read is then only the part before it.
Gf_Error* loadContent(Pdf_File* file, const Gf_ObjectR& ref, Gf_Buffer** out, const char* who, std::string* cut) {
    *out = nullptr;
    cut->clear();
    if (!file || !ref.isType(GF_INDIRECT))
        return gf_SetError(who, __FILE__, __LINE__, "Syntax Error: in content stream");
    Gf_Buffer* b = nullptr;
    if (Gf_Error* e = gf_ReadNotingCut(cut, [&] { return file->loadStream(&b, ref.toObjNum(), ref.toGenNum()); })) {
        if (b) gf_DropBuffer(b);
        return e;
    }
    if (b->wp >= b->end) {
        if (Gf_Error* e = gf_GrowBuffer(b)) {
            gf_DropBuffer(b);
            return e;
        }
    }
    *b->wp++ = ' ';
    *out = b;
    return nullptr;
}

// The exceptions that typed access and containers let through end at the run entries.
template <class Run>
Gf_Error* guardedRun(const char* who, Run&& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return gf_outOfMemory;
    } catch (const Gf_ObjectR::TypeInvalid&) {
        return gf_SetError(who, __FILE__, __LINE__, "Syntax Error: in content stream");
    }
}

}  // namespace

Gf_Error* Pdf_CSInterpreter::runBuffer(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                       Gf_Buffer* content, const char* who, bool* atEnd) {
    Gf_StreamRef<> in;
    try {
        in.reset(new Gf_BufferInputStream(content));
    } catch (const std::exception& ex) {
        return gf_SetError(who, __FILE__, __LINE__, "%s", ex.what());
    }
    Gf_Error* e = runContentStreamInterpreter(file, rm, resources, in.get());
    if (atEnd) *atEnd = in->peekByte() < 0;
    return e;
}

Gf_Error* Pdf_CSInterpreter::RunOne(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                    Gf_ObjectR contents) {
    if (initError) return initError;
    gf_LogPage("simple content stream\n");
    return guardedRun(kRunOne, [&]() -> Gf_Error* {
        Gf_BufferRef data;
        std::string cut;
        if (Gf_Error* e = loadContent(file, contents, data.out(), kRunOne, &cut)) return e;
        // What followed the fault is lost to this reading, though other readers may get more.
        if (!cut.empty()) leaveOut(kCutContent, contents.toObjNum(), contents.toGenNum(), cut.c_str());
        return runBuffer(file, rm, resources, data.get(), kRunOne);
    });
}

Gf_Error* Pdf_CSInterpreter::RunMany(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                     Gf_ObjectR contentsArray) {
    if (initError) return initError;
    // The arrays being run now, so that an array that holds itself stops instead of recursing.
    static thread_local std::vector<const Gf_Object*> open;
    return guardedRun(kRunMany, [&]() -> Gf_Error* {
        Gf_ObjectR array = file ? file->resolve(contentsArray) : contentsArray;
        const int n = array.arraySize();
        gf_LogPage("multiple content streams: %d\n", n);
        for (const Gf_Object* o : open)
            if (o == array.get()) return gf_SetError(kRunMany, __FILE__, __LINE__, "Syntax Error: in content stream");
        if (open.size() >= 64) return gf_SetError(kRunMany, __FILE__, __LINE__, "Syntax Error: in content stream");
        open.push_back(array.get());
        struct Pop {
            ~Pop() { open.pop_back(); }
        } pop;

        // The streams are joined and run as one, so that operators and text objects may span
        // their boundaries. A stream cut short ends its text where the damage is, often inside
        // an operator's operands or a string: the text joined up to it is run on its own, and
        // what it leaves open is dropped, so that the next stream starts on an operator
        // boundary instead of lending its operators to the cut one's last operands.
        Gf_BufferRef joined;
        Gf_StreamRef<Gf_BufferOutputStream> sink;
        auto startJoining = [&]() -> Gf_Error* {
            if (Gf_Error* e = gf_NewBuffer(joined.out(), 32768)) return e;
            sink.reset(new Gf_BufferOutputStream(joined.get()));
            return nullptr;
        };
        auto runJoined = [&](bool endsCut) -> Gf_Error* {
            if (Gf_Error* e = sink->close()) return e;
            sink.reset();
            bool atEnd = false;
            Gf_Error* e = runBuffer(file, rm, resources, joined.get(), kRunMany, &atEnd);
            if (!endsCut) return e;
            // A fault in the last token is the cut itself, already named.
            if (e && atEnd) e = nullptr;
            clearStack();
            openArray.release();
            return e;
        };
        if (Gf_Error* e = startJoining()) return e;
        for (int i = 0; i < n; ++i) {
            Gf_ObjectR element = array.getAt(static_cast<unsigned>(i));
            Gf_ObjectR resolved = file ? file->resolve(element) : element;
            if (resolved.isType(GF_ARRAY)) {
                // Run at once, ahead of the text collected so far.
                if (Gf_Error* e = RunMany(file, rm, resources, resolved)) return e;
                continue;
            }
            Gf_BufferRef data;
            std::string cut;
            if (Gf_Error* e = loadContent(file, element, data.out(), kRunMany, &cut)) return e;
            if (!cut.empty()) leaveOut(kCutContent, element.toObjNum(), element.toGenNum(), cut.c_str());
            const int64_t len = data->wp - data->base;
            if (sink->write(data->base, static_cast<int>(len)) < 0) {
                Gf_Error* e = sink->takeError();
                return e ? e : gf_SetError(kRunMany, __FILE__, __LINE__, "ioerror: cannot join content streams");
            }
            if (!cut.empty() && i + 1 < n) {
                if (Gf_Error* e = runJoined(true)) return e;
                if (Gf_Error* e = startJoining()) return e;
            }
        }
        return runJoined(false);
    });
}

// ---- nested runs ----------------------------------------------------------------------------------------

Gf_Error* Pdf_CSInterpreter::runNested(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                       const Gf_Buffer* content, const char* who) {
    ++nestedRuns_;
    if (Gf_Error* e = nestedLimit()) return e;
    const unsigned char* data = content ? content->base : nullptr;
    const int64_t len = content ? content->wp - content->base : 0;
    Gf_StreamRef<> in;
    try {
        // A stream of its own over the bytes: a form that reaches itself again must not move
        // the outer run's read position.
        in.reset(new Gf_BufferInputStream(data, static_cast<int>(len)));
    } catch (const std::exception& ex) {
        return gf_SetError(who, __FILE__, __LINE__, "%s", ex.what());
    }
    ++nestedDepth_;
    Gf_Error* e = runContentStreamInterpreter(file, rm, resources, in.get());
    --nestedDepth_;
    return e;
}

Gf_Error* Pdf_CSInterpreter::runXObject(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                        const Pdf_ResourceR& form, const char* name, const Gf_ObjectR* dict) {
    auto* xo = form.cast<Pdf_XObject>();
    if (!xo) return nullptr;
    Pdf_GState& gs = state();
    auto* node = new Gf_XObjectNode();
    node->name = name ? name : "";
    node->matrix = xo->matrix;
    snapshotState(node, gs);
    if (dict) ownLayer(file, rm, *dict, node);
    appendDrawing(node);
    groupStack.push_back(node);
    if (Gf_Error* e = gsave()) return e;
    // Drawn as far as its content goes, and named: the page lacks what the rest would draw.
    if (!xo->cut.empty()) leaveOut(kCutContent, xo->num, xo->gen, xo->cut.c_str());
    Gf_ObjectR res = xo->resources ? xo->resources : resources;
    if (Gf_Error* e = runNested(file, rm, res, xo->content, kRunXObject)) return e;
    if (groupStack.size() > 1) groupStack.pop_back();
    return grestore();
}

// ---- operator dispatch ------------------------------------------------------------------------------------

namespace {

// A number the operator requires: anything else raises Gf_ObjectR::TypeInvalid.
double num(const Gf_ObjectR& o) { return o.toReal(); }
// A number where anything else reads 0.
double lenient(const Gf_ObjectR& o) { return o.isType(GF_NUMERIC) ? o.toReal() : 0; }

Gf_ObjectR resolveIn(Pdf_File* file, const Gf_ObjectR& o) { return file ? file->resolve(o) : o; }

// True when the first filter an inline image's dictionary names is DCT.
bool firstFilterIsDct(Pdf_File* file, const Gf_ObjectR& dict) {
    if (!dict.isType(GF_DICT)) return false;
    Gf_ObjectR f = resolveIn(file, dict.getItemAlt("Filter", "F"));
    if (f.isType(GF_ARRAY)) f = f.arraySize() > 0 ? resolveIn(file, f.getAt(0)) : Gf_ObjectR();
    return f.isType(GF_NAME) && (!std::strcmp(f.toName(), "DCT") || !std::strcmp(f.toName(), "DCTDecode"));
}

// The Resources' dictionary of one category (Font, XObject, ...), null when there is none.
// Resources that are not a dictionary raise Gf_ObjectR::TypeInvalid like any typed access.
Gf_ObjectR category(Pdf_File* file, const Gf_ObjectR& resources, const char* key) {
    Gf_ObjectR d = resolveIn(file, resources.getItem(key));
    return d.isType(GF_DICT) ? d : Gf_ObjectR();
}

Gf_Matrix matrixOf(const Gf_ObjectR* op) {
    return Gf_Matrix(num(op[0]), num(op[1]), num(op[2]), num(op[3]), num(op[4]), num(op[5]));
}

Gf_Matrix translation(double tx, double ty) {
    Gf_Matrix m;
    m.translate(tx, ty);
    return m;
}

}  // namespace

void Pdf_CSInterpreter::nextLine() {
    translation(0, -state().text.leading).concat(lineMatrix, lineMatrix);
    textMatrix = lineMatrix;
}

Gf_Error* Pdf_CSInterpreter::runKeyword(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                        const char* kw) {
    const int n = operandCount;
    const Gf_ObjectR* op = operands;
    Pdf_GState& gs = state();
#define NEED(k) \
    if (n != (k)) return skipOperator(kw)

    if (kw[0] == 0 || kw[1] == 0) {
        switch (kw[0]) {
        case 'q': NEED(0); return gsave();
        case 'Q': NEED(0); return grestore();
        case 'w': NEED(1); gs.stroke.lineWidth = num(op[0]); return nullptr;
        case 'J': NEED(1); gs.stroke.lineCap = gf_RealToInt(lenient(op[0])); return nullptr;
        case 'j': NEED(1); gs.stroke.lineJoin = gf_RealToInt(lenient(op[0])); return nullptr;
        case 'M': NEED(1); gs.stroke.miterLimit = num(op[0]); return nullptr;
        case 'd': NEED(2); return opDash();
        case 'i': NEED(1); return nullptr;
        case 'm': NEED(2); return path->moveTo(num(op[0]), num(op[1]));
        case 'l':
            NEED(2);
            path->rectangleOnly = 0;
            return path->lineTo(num(op[0]), num(op[1]));
        case 'c':
            NEED(6);
            path->rectangleOnly = 0;
            return path->curveTo(num(op[0]), num(op[1]), num(op[2]), num(op[3]), num(op[4]), num(op[5]));
        case 'v':
            NEED(4);
            path->rectangleOnly = 0;
            return path->curveToV(num(op[0]), num(op[1]), num(op[2]), num(op[3]));
        case 'y':
            NEED(4);
            path->rectangleOnly = 0;
            return path->curveToY(num(op[0]), num(op[1]), num(op[2]), num(op[3]));
        case 'h': NEED(0); return path->closePath();
        case 'S': NEED(0); return paintPath(Gf_PathNode::Stroke);
        case 's': NEED(0); return paintPath(Gf_PathNode::CloseStroke);
        case 'F':
        case 'f': NEED(0); return paintPath(Gf_PathNode::Fill);
        case 'B': NEED(0); return paintPath(Gf_PathNode::FillStroke);
        case 'b': NEED(0); return paintPath(Gf_PathNode::CloseFillStroke);
        case 'n': NEED(0); return paintPath(Gf_PathNode::NoPaint);
        case 'W': NEED(0); pendingClip = 1; return nullptr;
        case 'g':
        case 'G': {
            NEED(1);
            const bool stroke = kw[0] == 'G';
            const double v[1] = {num(op[0])};
            if (Gf_Error* e = setColorSpace(stroke, gDeviceGray, "")) return e;
            return setColor(stroke, v, 1);
        }
        case 'k':
        case 'K': {
            NEED(4);
            const bool stroke = kw[0] == 'K';
            const double v[4] = {num(op[0]), num(op[1]), num(op[2]), num(op[3])};
            if (Gf_Error* e = setColorSpace(stroke, gDeviceCMYK, "")) return e;
            return setColor(stroke, v, 4);
        }
        case '\'': {
            NEED(1);
            nextLine();
            Gf_ObjectR s = op[0];
            return showText(s);
        }
        case '"': {
            NEED(3);
            gs.text.wordSpacing = num(op[0]);
            gs.text.charSpacing = num(op[1]);
            nextLine();
            Gf_ObjectR s = op[2];
            return showText(s);
        }
        default:
            if (compatDepth != 0) return nullptr;
            return skipOperator(kw);
        }
    }

    auto is = [kw](const char* name) { return std::strcmp(kw, name) == 0; };
    switch (kw[0]) {
    case 'B':
        if (is("BX")) { NEED(0); ++compatDepth; return nullptr; }
        if (is("BMC")) {
            NEED(1);
            dropMark(Gf_ObjectR());
            pushMarkedContent(Pdf_ResourceR(), std::string(), false);
            return nullptr;
        }
        if (is("BDC")) { NEED(2); return opMarkedContent(file, rm, resources); }
        if (is("B*")) { NEED(0); return paintPath(Gf_PathNode::EvenOddFillStroke); }
        if (is("BT")) { NEED(0); return beginText(); }
        break;
    case 'E':
        if (is("EX")) { NEED(0); --compatDepth; return nullptr; }
        if (is("EMC")) {
            NEED(0);
            popMarkedContent();
            return nullptr;
        }
        if (is("ET")) { NEED(0); return endText(); }
        break;
    case 'M':
        if (is("MP")) {
            NEED(1);
            dropMark(Gf_ObjectR());
            return nullptr;
        }
        break;
    case 'D':
        if (is("DP")) {
            NEED(2);
            Gf_ObjectR dict = resources.isType(GF_DICT) ? category(file, resources, "Properties") : Gf_ObjectR();
            dropMark(resolveIn(file, op[1].isType(GF_NAME) && dict ? dict.getItem(op[1].toName()) : op[1]));
            return nullptr;
        }
        if (is("Do")) { NEED(1); return opXObject(file, rm, resources); }
        break;
    case 'c':
        if (is("cm")) { NEED(6); return opConcat(); }
        if (is("cs")) { NEED(1); return opColorSpace(file, rm, resources, false); }
        break;
    case 'r':
        if (is("ri")) { NEED(1); return nullptr; }
        if (is("re")) {
            NEED(4);
            // Kept at the size the content gave: the renderer draws one too thin to show as a
            // hairline (Gf_PathNode::drawnPath), and writing it back keeps it as it was.
            const double x = num(op[0]), y = num(op[1]), w = num(op[2]), h = num(op[3]);
            path->moveTo(x, y);
            path->lineTo(x + w, y);
            path->lineTo(x + w, y + h);
            path->lineTo(x, y + h);
            return path->closePath();
        }
        if (is("rg")) {
            NEED(3);
            const double v[3] = {num(op[0]), num(op[1]), num(op[2])};
            if (Gf_Error* e = setColorSpace(false, gDeviceRGB, "")) return e;
            return setColor(false, v, 3);
        }
        break;
    case 'R':
        if (is("RG")) {
            NEED(3);
            const double v[3] = {num(op[0]), num(op[1]), num(op[2])};
            if (Gf_Error* e = setColorSpace(true, gDeviceRGB, "")) return e;
            return setColor(true, v, 3);
        }
        break;
    case 'g':
        if (is("gs")) { NEED(1); return opExtGState(file, rm, resources); }
        break;
    case 'f':
        if (is("f*")) { NEED(0); return paintPath(Gf_PathNode::EvenOddFill); }
        break;
    case 'b':
        if (is("b*")) { NEED(0); return paintPath(Gf_PathNode::CloseEvenOddFillStroke); }
        break;
    case 'W':
        if (is("W*")) { NEED(0); pendingClip = 2; return nullptr; }
        break;
    case 'C':
        if (is("CS")) { NEED(1); return opColorSpace(file, rm, resources, true); }
        break;
    case 's':
        if (is("sc") || is("scn")) return opSetColor(file, rm, resources, false, kw);
        if (is("sh")) { NEED(1); return opShade(file, rm, resources); }
        break;
    case 'S':
        if (is("SC") || is("SCN")) return opSetColor(file, rm, resources, true, kw);
        break;
    case 'T':
        switch (kw[1]) {
        case 'c': if (!kw[2]) { NEED(1); gs.text.charSpacing = num(op[0]); return nullptr; } break;
        case 'w': if (!kw[2]) { NEED(1); gs.text.wordSpacing = num(op[0]); return nullptr; } break;
        case 'z': if (!kw[2]) { NEED(1); gs.text.horizontalScale = num(op[0]) / 100; return nullptr; } break;
        case 'L': if (!kw[2]) { NEED(1); gs.text.leading = num(op[0]); return nullptr; } break;
        case 'f': if (!kw[2]) { NEED(2); return opFont(file, rm, resources); } break;
        case 'r':
            if (!kw[2]) {
                NEED(1);
                gs.text.renderMode = static_cast<uint8_t>(gf_RealToInt(lenient(op[0])));
                return nullptr;
            }
            break;
        case 's': if (!kw[2]) { NEED(1); gs.text.rise = num(op[0]); return nullptr; } break;
        case 'd':
        case 'D':
            if (!kw[2]) {
                NEED(2);
                const double tx = num(op[0]), ty = num(op[1]);
                if (kw[1] == 'D') gs.text.leading = -ty;
                translation(tx, ty).concat(lineMatrix, lineMatrix);
                textMatrix = lineMatrix;
                return nullptr;
            }
            break;
        case 'm':
            if (!kw[2]) {
                NEED(6);
                textMatrix = matrixOf(op);
                lineMatrix = textMatrix;
                return nullptr;
            }
            break;
        case '*': if (!kw[2]) { NEED(0); nextLine(); return nullptr; } break;
        case 'j':
        case 'J':
            if (!kw[2]) {
                NEED(1);
                Gf_ObjectR s = op[0];
                return showText(s);
            }
            break;
        default: break;
        }
        break;
    case 'd':
        // A glyph procedure's first d0 or d1 says how the glyph paints; the Type 3 font that
        // runs it reads that afterwards. Anywhere else they change nothing.
        if (is("d0")) {
            if (glyphKind == NoGlyphKind) glyphKind = ColouredGlyph;
            return nullptr;
        }
        if (is("d1")) {
            if (glyphKind != NoGlyphKind) return nullptr;
            glyphKind = ShapeGlyph;
            if (n == 6 && op[2].isType(GF_NUMERIC) && op[3].isType(GF_NUMERIC) && op[4].isType(GF_NUMERIC) &&
                op[5].isType(GF_NUMERIC)) {
                const double x0 = op[2].toReal(), y0 = op[3].toReal(), x1 = op[4].toReal(), y1 = op[5].toReal();
                glyphBox = Gf_Rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), 0);
            }
            return nullptr;
        }
        break;
    default: break;
    }
#undef NEED
    if (compatDepth == 0) gf_Warn("Syntax Error in content stream: '%s'", gf_Quoted(kw).c_str());
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::opDash() {
    Gf_ObjectR array = operands[0];
    const int count = array.arraySize();  // raises TypeInvalid for a non-array
    if (count > Pdf_ExtGState::kMaxDash)
        return gf_SetError(kRunKeyword, __FILE__, __LINE__, "RangeCheck: too large dash pattern");
    double values[Pdf_ExtGState::kMaxDash];
    for (int i = 0; i < count; ++i) values[i] = lenient(array.getAt(static_cast<unsigned>(i)));
    const double phase = num(operands[1]);
    state().stroke.dash.set(values, count, phase);
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::opConcat() {
    const Gf_Matrix m = matrixOf(operands);
    Pdf_GState& gs = state();
    m.concat(gs.ctm, gs.ctm);
    auto* node = new Gf_TransformNode();
    node->matrix = m;
    appendNode(node);
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::opMarkedContent(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources) {
    Pdf_ResourceR props;
    std::string name;
    Gf_ObjectR dict = category(file, resources, "Properties");
    if (dict && operands[1].isType(GF_NAME)) {
        Gf_ObjectR entry = dict.getItem(operands[1].toName());
        if (entry && rm) {
            props = rm->takeProperties(file, entry, operands[1].toName());
            name = operands[1].toName();
        }
    }
    const bool isOc = operands[0].isType(GF_NAME) && !std::strcmp(operands[0].toName(), "OC");
    // Only optional content with its properties reaches the tree; anything else a section says
    // is lost when the tree is written back.
    if (!(isOc && props)) {
        Gf_ObjectR given = operands[1].isType(GF_NAME) && dict ? dict.getItem(operands[1].toName()) : operands[1];
        dropMark(resolveIn(file, given));
    }
    pushMarkedContent(props, name, isOc);
    return nullptr;
}

void Pdf_CSInterpreter::dropMark(const Gf_ObjectR& properties) {
    // A form's or soft mask's own content is not written with the tree (it stays the XObject's).
    if (!tree || nestedDepth_ > 0) return;
    static const struct {
        const char* key;
        uint32_t bit;
    } kKinds[] = {{"ActualText", GF_MARK_ACTUALTEXT}, {"Alt", GF_MARK_ALT}, {"E", GF_MARK_EXPANSION},
                  {"Lang", GF_MARK_LANG}, {"MCID", GF_MARK_MCID}};
    uint32_t kinds = 0;
    if (properties.isType(GF_DICT))
        for (const auto& k : kKinds)
            if (properties.getItem(k.key)) kinds |= k.bit;
    tree->droppedMarks |= kinds ? kinds : GF_MARK_TAG;
}

void Pdf_CSInterpreter::ownLayer(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& xobject,
                                 Gf_XObjectNode* node) {
    Gf_ObjectR oc = xobject.isType(GF_DICT) ? xobject.getItem("OC") : Gf_ObjectR();
    if (!oc || !rm || !file) return;
    // Loaded as the properties BDC /OC names are, so that the same group or membership gives
    // the same answer; properties that do not load hide nothing, as there.
    node->optionalContent = rm->takeProperties(file, oc, "");
    if (!node->optionalContent) return;
    node->optionalContentName = oc.isType(GF_INDIRECT)
                                    ? std::to_string(oc.toObjNum()) + " " + std::to_string(oc.toGenNum()) + " R"
                                    : "inline";
}

Gf_Error* Pdf_CSInterpreter::opExtGState(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources) {
    const char* name = operands[0].toName();
    Gf_ObjectR dict = category(file, resources, "ExtGState");
    Gf_ObjectR entry = dict ? dict.getItem(name) : Gf_ObjectR();
    Pdf_ResourceR handle = entry && rm ? rm->takeExtGState(file, entry, name) : Pdf_ResourceR();
    auto* egs = handle.cast<Pdf_ExtGState>();
    if (!egs) return gf_SetError(kRunKeyword, __FILE__, __LINE__, "Syntax Error: Missing extgstate resource");

    Pdf_GState& gs = state();
    gs.earlierExtGStates = chainBefore(gs, egs);
    gs.extGState = handle;
    gs.extGStateName = name;
    if (egs->has[Pdf_ExtGState::HasLineWidth]) gs.stroke.lineWidth = egs->lineWidth;
    if (egs->has[Pdf_ExtGState::HasLineCap]) gs.stroke.lineCap = egs->lineCap;
    if (egs->has[Pdf_ExtGState::HasLineJoin]) gs.stroke.lineJoin = egs->lineJoin;
    if (egs->has[Pdf_ExtGState::HasMiterLimit]) gs.stroke.miterLimit = egs->miterLimit;
    if (egs->has[Pdf_ExtGState::HasDash]) gs.stroke.dash = egs->dash;
    if (egs->has[Pdf_ExtGState::HasFont]) {
        gs.text.font = egs->font;
        gs.text.fontSize = egs->fontSize;
        // The font has no name in the page's Font resources: whoever writes it back names it.
        gs.text.fontName.clear();
    }
    if (egs->has[Pdf_ExtGState::HasStrokeAlpha]) gs.strokeAlpha = egs->strokeAlpha;
    if (egs->has[Pdf_ExtGState::HasFillAlpha]) gs.fillAlpha = egs->fillAlpha;

    auto* form = egs->softMask.cast<Pdf_XObject>();
    if (!form) return nullptr;
    clearStack();
    auto* node = new Gf_SMaskNode();
    node->matrix = form->matrix;
    snapshotState(node, gs);
    // Keep the form while its content runs: a nested gs may load other states.
    Pdf_ResourceR keep = egs->softMask;
    appendNode(node);
    groupStack.push_back(node);
    if (Gf_Error* e = gsave()) return e;
    if (!form->cut.empty()) leaveOut(kCutContent, form->num, form->gen, form->cut.c_str());
    Gf_ObjectR res = form->resources ? form->resources : resources;
    if (Gf_Error* e = runNested(file, rm, res, form->content, kRunKeyword)) return e;
    if (groupStack.size() > 1) groupStack.pop_back();
    return grestore();
}

Gf_Error* Pdf_CSInterpreter::opFont(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources) {
    const char* name = operands[0].toName();
    const double size = num(operands[1]);
    // A font that cannot be found, or whose codes cannot be read, leaves the font in force as
    // it was: the text shown with it is drawn as far as that goes.
    Gf_ObjectR dict = category(file, resources, "Font");
    if (!dict) {
        leaveOut("Syntax Error: Missing font resource");
        return nullptr;
    }
    Gf_ObjectR entry = dict.getItem(name);
    // A name the dictionary lacks falls back to its first font.
    if (!entry && dict.dictSize() > 0) entry = dict.valueAt(0);
    Pdf_ResourceR font;
    Gf_ObjectR fontDict = resolveIn(file, entry);
    if (fontDict.isType(GF_DICT) && rm) {
        // Lent for the take: a Type 3 font without Resources runs its glyphs with these.
        Gf_ObjectR saved = file->contentResources;
        file->contentResources = resources;
        font = rm->takeFont(file, fontDict, entry.isType(GF_INDIRECT) ? entry : Gf_ObjectR(), 1);
        file->contentResources = saved;
    }
    if (!font) {
        leaveOut("Syntax Error: Missing font resource");
        return nullptr;
    }
    // A glyph that begins with d1 is drawn as a shape in the text's colour, and its box is not
    // used to cache it: said once per font and page, not once per glyph.
    auto* type3 = font.cast<Pdf_Type3Font>();
    if (type3 && type3->shapeGlyphCount() > 0 &&
        std::find(shapeFontsWarned_.begin(), shapeFontsWarned_.end(), type3) == shapeFontsWarned_.end()) {
        shapeFontsWarned_.push_back(type3);
        gf_Warn("unimplemented: d1 charprocs");
    }
    Pdf_GState& gs = state();
    gs.text.font = font;
    gs.text.fontSize = size;
    gs.text.fontName = name;
    return nullptr;
}

Gf_Error* Pdf_CSInterpreter::opXObject(Pdf_File* file, Pdf_ResourceManager* rm, const Gf_ObjectR& resources) {
    // An XObject that cannot be found or loaded is left out, and the run goes on.
    static const char kMissing[] = "Syntax Error: Missing xobject resource";
    const std::string name = operands[0].toName();
    Gf_ObjectR dict = category(file, resources, "XObject");
    if (!dict) {
        // For whoever reads the debug log: what the Resources held instead.
        gf_LogDebug("Do /%s without an XObject dictionary\n", name.c_str());
        leaveOut(kMissing);
        return nullptr;
    }
    Gf_ObjectR entry = dict.getItem(name.c_str());
    Gf_ObjectR xdict = entry;
    if (entry.isType(GF_INDIRECT)) {
        Gf_Error* e = file ? file->loadIndirect(entry, xdict) : nullptr;
        if (e || !file) {
            leaveOut("%s", e ? e->message : kMissing);
            return nullptr;
        }
    }
    Gf_ObjectR subtype = xdict.isType(GF_DICT) ? resolveIn(file, xdict.getItem("Subtype")) : Gf_ObjectR();
    const char* kind = subtype.isType(GF_NAME) ? subtype.toName() : "";

    if (!std::strcmp(kind, "Image")) {
        const unsigned long long errors = gf_ErrorCount();
        Pdf_ResourceR image = rm ? rm->takeImage(file, entry, name.c_str()) : Pdf_ResourceR();
        if (!image) {
            leaveOutTake(errors, kMissing, name.c_str());
            return nullptr;
        }
        Pdf_GState& gs = state();
        auto* wrapper = new Gf_XObjectNode();
        wrapper->name = name;
        snapshotState(wrapper, gs);
        ownLayer(file, rm, xdict, wrapper);
        appendDrawing(wrapper);
        groupStack.push_back(wrapper);
        Gf_Error* e = addImageNode(image);
        if (!e) {
            // The wrapper carries the ExtGState.
            wrapper->lastChild->extGState.release();
            wrapper->lastChild->extGStateName.clear();
            wrapper->lastChild->earlierExtGStates.reset();
        }
        groupStack.pop_back();
        return e;
    }
    if (!std::strcmp(kind, "Form")) {
        const unsigned long long errors = gf_ErrorCount();
        Pdf_ResourceR form = rm ? rm->takeXObject(file, entry, name.c_str()) : Pdf_ResourceR();
        if (!form) {
            leaveOutTake(errors, kMissing, name.c_str());
            return nullptr;
        }
        clearStack();
        return runXObject(file, rm, resources, form, name.c_str(), &xdict);
    }
    // PostScript XObjects draw nothing in any reader.
    if (!std::strcmp(kind, "PS")) return nullptr;
    leaveOut(kMissing);
    return nullptr;
}

// ---- inline images ---------------------------------------------------------------------------------------

Gf_Error* Pdf_CSInterpreter::readInlineImage(Pdf_File* file, Pdf_ResourceManager* rm, Gf_ObjectR resources,
                                             Gf_Stream* stream, char* buf, int size) {
    Pdf_InlineImageCache* cache = file ? file->inlineImageCache : nullptr;
    const int64_t p0 = stream->tell();
    Pdf_ResourceR image;
    pdf_FindInlineImage(&image, cache, stream, resources);
    if (!image) {
        Gf_ObjectR dict;
        if (Gf_Error* e = pdf_ParseDict(dict, stream, buf, size)) return e;
        // The white space after ID is one byte; but a CR LF there before DCT data is both, as a
        // JPEG stream starts with its marker and never with LF. Other data may start with LF,
        // which is then its first byte.
        if (stream->readByte() == '\r' && stream->peekByte() == '\n' && firstFilterIsDct(file, dict))
            stream->readByte();
        if (Gf_Error* e = pdf_LoadInlineImage(&image, file, rm, resources, dict, stream)) return e;
        int len = 0;
        const int tok = pdf_Lex(stream, buf, size, &len);
        if (tok != PDF_TOK_KEYWORD || std::strcmp(buf, "EI") != 0) gf_Warn("Syntax Error: corrupt inline image");
        const int64_t length = stream->tell() - p0;
        if (length > 0 && length <= Pdf_InlineImageCache::kMaxBytes)
            pdf_StoreInlineImage(cache, image, stream, static_cast<int>(length), resources);
    }
    return addImageNode(image);
}
