// PostScript calculator functions (FunctionType 4): the program is compiled once into a flat
// array of code items and run on a fixed operand stack that lives on the caller's frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "file/file.h"
#include "objects/lexer.h"
#include "resources/function.h"

namespace {

// Reported for every malformed program: a bad token or unknown word while compiling, a misplaced
// if or ifelse, and a code item or program counter the runner cannot use.
const char* const kSyntax = "Syntax Error: postscript calculator";
// A push finds all 100 entries in use (sp already 0); Copy and Index report it when the free room
// is too small.
const char* const kOverflow = "RangeCheck: stackoverflow in calculator";
// A pop, or an operator reaching below the stack, finds fewer entries than it needs.
const char* const kUnderflow = "RangeCheck: stackunderflow in calculator";
// A pop finds an entry of the wrong type; the entry stays on the stack and sp does not move.
const char* const kMismatch = "Type Mismatch error in PostScript calculator.";
// Cases the operators' own checks leave open: a negative count, index or shift distance,
// a conversion whose value has no integer, and an integer division by zero.
const char* const kOperand = "RangeCheck: operand out of range in calculator";
// Reported by idiv and mod when the divisor is 0.
const char* const kUndefined = "RangeCheck: undefinedresult in calculator";

// Degrees per radian: atan multiplies its radian result by it, and cos and sin divide their degree
// argument by it.
const double kDegrees = 57.2957795;

// In byte order: the binary search below relies on it. Opcode = position.
const char* const kOperators[40] = {
    "abs",  "add",  "and",   "atan", "bitshift", "ceiling", "copy",  "cos",   "cvi",   "cvr",
    "div",  "dup",  "eq",    "exch", "exp",      "false",   "floor", "ge",    "gt",    "idiv",
    "index", "le",  "ln",    "log",  "lt",       "mod",     "mul",   "ne",    "neg",   "not",
    "or",   "pop",  "roll",  "round", "sin",     "sqrt",    "sub",   "true",  "truncate", "xor",
};

// Declared in the order of kOperators, so the index findOperator returns is the opcode; the three
// control opcodes in Pdf_PsCode start at 40, just past these.
enum Opcode {
    OP_ABS, OP_ADD, OP_AND, OP_ATAN, OP_BITSHIFT, OP_CEILING, OP_COPY, OP_COS, OP_CVI, OP_CVR,
    OP_DIV, OP_DUP, OP_EQ, OP_EXCH, OP_EXP, OP_FALSE, OP_FLOOR, OP_GE, OP_GT, OP_IDIV,
    OP_INDEX, OP_LE, OP_LN, OP_LOG, OP_LT, OP_MOD, OP_MUL, OP_NE, OP_NEG, OP_NOT,
    OP_OR, OP_POP, OP_ROLL, OP_ROUND, OP_SIN, OP_SQRT, OP_SUB, OP_TRUE, OP_TRUNCATE, OP_XOR,
};

// low and high are exclusive bounds around the match. A word below the middle entry lowers high,
// one above raises low, and an exact match sets both to mid. Example: "zzz" is above every entry,
// low climbs to 39, the loop stops at 39/40 and the result is -1.
int findOperator(const char* word) {
    int low = -1, high = 40;
    while (high - low > 1) {
        int mid = (low + high) / 2;
        int c = std::strcmp(word, kOperators[mid]);
        if (c <= 0) high = mid;
        if (c >= 0) low = mid;
    }
    // low equals high only after an exact match set both; the -1 start stays out.
    return low >= 0 && low == high ? low : -1;
}

// Integer arithmetic wraps around in 32 bits, without the undefined behaviour of signed
// overflow.
inline int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
// Example: addInt(2147483647, 1) gives -2147483648.
inline int32_t addInt(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t subInt(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t mulInt(int32_t a, int32_t b) { return wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The operand stack

void Pdf_PsStack::reset() {
    // Zeroing makes every slot a Bool false; with sp at kSize no slot counts as held.
    std::memset(static_cast<void*>(entries), 0, sizeof entries);
    sp = kSize;
}

// sp < 1 means all kSize slots are held. The check comes before the decrement, so a failed push
// leaves the stack unchanged.
Gf_Error* Pdf_PsStack::PushBool(bool v) {
    if (sp < 1) return GF_ERROR("%s", kOverflow);
    --sp;
    entries[sp].type = Bool;
    entries[sp].i = v ? 1 : 0;
    return nullptr;
}

Gf_Error* Pdf_PsStack::PushInt(int32_t v) {
    if (sp < 1) return GF_ERROR("%s", kOverflow);
    --sp;
    entries[sp].type = Int;
    entries[sp].i = v;
    return nullptr;
}

Gf_Error* Pdf_PsStack::PushReal(double v) {
    if (sp < 1) return GF_ERROR("%s", kOverflow);
    --sp;
    entries[sp].type = Real;
    entries[sp].r = v;
    return nullptr;
}

// Emptiness is checked before the type, so an empty stack reports underflow, not a mismatch.
Gf_Error* Pdf_PsStack::PopBool(bool* v) {
    if (sp >= kSize) return GF_ERROR("%s", kUnderflow);
    if (entries[sp].type != Bool) return GF_ERROR("%s", kMismatch);
    *v = entries[sp++].i != 0;
    return nullptr;
}

Gf_Error* Pdf_PsStack::PopInt(int32_t* v) {
    if (sp >= kSize) return GF_ERROR("%s", kUnderflow);
    if (entries[sp].type != Int) return GF_ERROR("%s", kMismatch);
    *v = entries[sp++].i;
    return nullptr;
}

// Accepts an Int or a Real; an Int is converted to double, so 3 and 3.0 pop the same.
Gf_Error* Pdf_PsStack::PopNum(double* v) {
    if (sp >= kSize) return GF_ERROR("%s", kUnderflow);
    const Entry& e = entries[sp];
    if (e.type == Int) *v = e.i;
    else if (e.type == Real) *v = e.r;
    else return GF_ERROR("%s", kMismatch);
    ++sp;
    return nullptr;
}

Gf_Error* Pdf_PsStack::Pop() {
    if (sp >= kSize) return GF_ERROR("%s", kUnderflow);
    ++sp;
    return nullptr;
}

// Pushes copies of the top count entries, keeping their order. Example, top first: [a b c] with
// count 2 becomes [a b a b c]. The source slots lie at sp and above and the targets below sp, so
// they never overlap. A count of 0 changes nothing.
Gf_Error* Pdf_PsStack::Copy(int count) {
    if (count < 0) return GF_ERROR("%s", kOperand);
    // Copying reaches down count entries: they must be there.
    if (count > depth()) return GF_ERROR("%s", kUnderflow);
    // The copies need count free slots below sp.
    if (sp < count) return GF_ERROR("%s", kOverflow);
    for (int i = 0; i < count; ++i) entries[sp - count + i] = entries[sp + i];
    sp -= count;
    return nullptr;
}

// Pushes a copy of the entry i places below the top: 0 duplicates the top. Example, top first: [a
// b c] with i = 2 becomes [c a b c].
Gf_Error* Pdf_PsStack::Index(int i) {
    if (i < 0) return GF_ERROR("%s", kOperand);
    if (i >= depth()) return GF_ERROR("%s", kUnderflow);
    if (sp < 1) return GF_ERROR("%s", kOverflow);
    // After the decrement the old top sits at sp + 1, so the entry wanted is at sp + i + 1.
    --sp;
    entries[sp] = entries[sp + i + 1];
    return nullptr;
}

// Rotates the top count entries by j places: a positive j moves entries toward the top. A count of
// 0 is a no-op whatever j is.
Gf_Error* Pdf_PsStack::Roll(int count, int j) {
    if (count < 0) return GF_ERROR("%s", kOperand);
    if (count > depth()) return GF_ERROR("%s", kUnderflow);
    if (count == 0) return nullptr;
    // j may be any int, INT_MIN too: reduce it in 64 bits.
    int64_t jj = j;
    // A negative shift becomes the positive shift that gives the same rotation. Example: count 3
    // and j = -1 give r = 1 and jj = 2. Negating in 64 bits keeps INT_MIN in range.
    if (jj < 0) {
        int64_t r = (-jj) % count;
        jj = r == 0 ? 0 : count - r;
    } else {
        jj %= count;
    }
    // jj rotations, each moving the top entry (at sp) to the bottom of the group and the
    // others one place up, are one left rotation of the group by jj.
    std::rotate(entries + sp, entries + sp + jj, entries + sp + count);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Compiling

Gf_Error* Pdf_Function::LoadPostscriptFunc(Pdf_File* file, const Gf_ObjectR& /*dict*/, int num, int gen) {
    // The dictionary is not read: the program text comes from the function's stream, found by
    // object and generation number.
    gf_LogRes("load postscript function %d %d\n", num, gen);
    Gf_InputStream* raw = nullptr;
    if (Gf_Error* e = file->openInputStream(&raw, num, gen)) return e;
    Gf_StreamRef<Gf_Stream> in(raw);

    // The program must open with a brace; white space and comments before it are skipped.
    char buf[64];
    int len = 0;
    // pdf_Lex also returns the token text in buf (64 bytes) and its length in len.
    if (pdf_Lex(in.get(), buf, sizeof buf, &len) != PDF_TOK_OPEN_BRACE)
        return gf_SetError("Pdf_Function::LoadPostscriptFunc", __FILE__, __LINE__, "%s", kSyntax);
    code.clear();
    int pos = 0;
    // Compiles from position 0 at level 1 and stops at the outermost closing brace, which becomes
    // the program's final return. Nothing after that brace is read.
    return ParseCode(in.get(), pos, 1);
}

// Writes item at pos, growing the array when pos is past its end. ParseCode fills the three slots
// that open an if or ifelse only after the procedures behind them are placed, so the array holds
// default items there until then.
Gf_Error* Pdf_Function::placeItem(int pos, const Pdf_PsCode& item) {
    // The limit counts positions, reserved control slots included.
    if (pos >= kMaxCodeItems)
        return gf_SetError("Pdf_Function::ParseCode", __FILE__, __LINE__,
                           "RangeCheck: postscript calculator program too long");
    try {
        if (static_cast<size_t>(pos) >= code.size()) code.resize(static_cast<size_t>(pos) + 1);
    } catch (const std::bad_alloc&) {
        return gf_outOfMemory;
    }
    code[static_cast<size_t>(pos)] = item;
    return nullptr;
}

// Places one procedure's items from pos on, advancing pos, until its closing brace, which places
// an OpReturn and ends the call. level is the brace depth; each nested procedure is parsed by a
// recursive call.
Gf_Error* Pdf_Function::ParseCode(Gf_Stream* stream, int& pos, int level) {
    const char* fn = "Pdf_Function::ParseCode";
    // Procedures nested more than kMaxProcNesting deep are refused before anything of them is
    // read.
    if (level > kMaxProcNesting) return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
    char buf[64];
    int len = 0;
    for (;;) {
        int tok = pdf_Lex(stream, buf, sizeof buf, &len);
        Pdf_PsCode item;
        switch (tok) {
        case PDF_TOK_INT:
            item.kind = Pdf_PsCode::Int;
            item.i = gf_Atoi(buf);
            if (Gf_Error* e = placeItem(pos++, item)) return e;
            break;
        case PDF_TOK_REAL:
            item.kind = Pdf_PsCode::Real;
            item.r = gf_Atof(buf);
            if (Gf_Error* e = placeItem(pos++, item)) return e;
            break;
        // The lexer gives true and false tokens of their own, but buf still holds the word, so
        // findOperator maps them to OP_TRUE and OP_FALSE.
        case PDF_TOK_TRUE:
        case PDF_TOK_FALSE:
        case PDF_TOK_KEYWORD: {
            int op = findOperator(buf);
            // Unknown words end up here, and so do if and ifelse when not preceded by one or two
            // procedures.
            if (op < 0) return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
            item.kind = Pdf_PsCode::Op;
            item.op = op;
            if (Gf_Error* e = placeItem(pos++, item)) return e;
            break;
        }
        // Example: with d = 5, the procedures {1} {2} compile to 8 Int 1, 9 return, 10 Int 2, 11
        // return, leaving pos = 12. Slot 5 gets OpIfElse, 6 a jump to 10 and 7 a jump to 12.
        case PDF_TOK_OPEN_BRACE: {
            // Three items at d: the operator, the jump to the else procedure, the jump past the
            // procedures; the then procedure follows them.
            int d = pos;
            pos += 3;
            if (Gf_Error* e = ParseCode(stream, pos, level + 1)) return e;
            int elseStart = -1;
            // The token after the first procedure decides the form: a second brace starts an else
            // procedure.
            tok = pdf_Lex(stream, buf, sizeof buf, &len);
            if (tok == PDF_TOK_OPEN_BRACE) {
                elseStart = pos;
                if (Gf_Error* e = ParseCode(stream, pos, level + 1)) return e;
                tok = pdf_Lex(stream, buf, sizeof buf, &len);
            }
            // Exactly one procedure must be followed by if, and exactly two by ifelse.
            if (tok != PDF_TOK_KEYWORD) return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
            bool isIf = std::strcmp(buf, "if") == 0 && elseStart < 0;
            bool isIfElse = std::strcmp(buf, "ifelse") == 0 && elseStart >= 0;
            if (!isIf && !isIfElse) return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
            item.kind = Pdf_PsCode::Op;
            item.op = isIf ? Pdf_PsCode::OpIf : Pdf_PsCode::OpIfElse;
            if (Gf_Error* e = placeItem(d, item)) return e;
            if (isIfElse) {
                Pdf_PsCode jump;
                jump.kind = Pdf_PsCode::Jump;
                jump.jump = elseStart;
                if (Gf_Error* e = placeItem(d + 1, jump)) return e;
            }
            Pdf_PsCode past;
            past.kind = Pdf_PsCode::Jump;
            // pos now points past every procedure, where running continues once a branch returns.
            past.jump = pos;
            if (Gf_Error* e = placeItem(d + 2, past)) return e;
            break;
        }
        // Closes the current procedure, the outermost one included.
        case PDF_TOK_CLOSE_BRACE:
            item.kind = Pdf_PsCode::Op;
            item.op = Pdf_PsCode::OpReturn;
            return placeItem(pos++, item);
        default:
            // The end of the data, a name, a string, a bracket or a stray byte.
            return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Running

Gf_Error* Pdf_Function::EvalPostscriptFunc(Pdf_PsStack& st, int start) const {
    const char* fn = "Pdf_Function::EvalPostscriptFunc";
    // start is 0 for a whole program, or the first item of a procedure when an if or ifelse runs
    // one.
    const int count = static_cast<int>(code.size());
    int pc = start;
    for (;;) {
        // The compiler only makes programs that end every procedure with a return and jump
        // inside the array; the bound is kept all the same.
        if (pc < 0 || pc >= count) return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
        const Pdf_PsCode& c = code[static_cast<size_t>(pc)];
        Gf_Error* e = nullptr;
        // Numbers push their value and move on. Jump items are never run: if and ifelse only read
        // their targets.
        switch (c.kind) {
        case Pdf_PsCode::Int:
            if ((e = st.PushInt(c.i))) return e;
            ++pc;
            continue;
        case Pdf_PsCode::Real:
            if ((e = st.PushReal(c.r))) return e;
            ++pc;
            continue;
        case Pdf_PsCode::Op:
            break;
        default:
            return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
        }

        // Set by the pops before any use; initialised for the optimiser, which cannot see that.
        int32_t ia = 0, ib = 0;
        double a, b;
        bool ba = false, bb = false;
        switch (c.op) {
        case Pdf_PsCode::OpReturn:
            return nullptr;
        // The condition must be a Bool. The two jump slots after the operator must exist before
        // they are read.
        case Pdf_PsCode::OpIf:
        case Pdf_PsCode::OpIfElse: {
            if ((e = st.PopBool(&ba))) return e;
            if (pc + 2 >= count) return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
            // The then procedure starts right after the three control slots and runs in a
            // recursive call until its return. The recursion goes no deeper than the compiler
            // allowed procedures to nest.
            if (ba) e = EvalPostscriptFunc(st, pc + 3);
            else if (c.op == Pdf_PsCode::OpIfElse) e = EvalPostscriptFunc(st, code[static_cast<size_t>(pc) + 1].jump);
            if (e) return e;
            // After either branch, or neither for a false if, control goes past both procedures.
            pc = code[static_cast<size_t>(pc) + 2].jump;
            continue;
        }
        case OP_ABS:
            // Ints stay Ints; INT_MIN wraps back to itself.
            if (st.TopIsInt()) {
                st.PopInt(&ib);
                e = st.PushInt(ib < 0 ? subInt(0, ib) : ib);
            } else if (!(e = st.PopNum(&b))) {
                e = st.PushReal(std::fabs(b));
            }
            break;
        case OP_ADD:
        case OP_SUB:
        case OP_MUL:
            // Only two Ints keep integer arithmetic; any Real makes the result Real. Example: 2
            // 3.5 add gives 5.5. The unchecked PopInt calls cannot fail after that test.
            if (st.TopTwoAreInts()) {
                st.PopInt(&ib);
                st.PopInt(&ia);
                e = st.PushInt(c.op == OP_ADD ? addInt(ia, ib) : c.op == OP_SUB ? subInt(ia, ib) : mulInt(ia, ib));
            } else if (!(e = st.PopNum(&b)) && !(e = st.PopNum(&a))) {
                e = st.PushReal(c.op == OP_ADD ? a + b : c.op == OP_SUB ? a - b : a * b);
            }
            break;
        case OP_AND:
        case OP_OR:
        case OP_XOR:
            // On two Ints the operators are bitwise; otherwise both operands must be Bools. A
            // mixed pair fails in PopBool.
            if (st.TopTwoAreInts()) {
                st.PopInt(&ib);
                st.PopInt(&ia);
                e = st.PushInt(c.op == OP_AND ? (ia & ib) : c.op == OP_OR ? (ia | ib) : (ia ^ ib));
            } else if (!(e = st.PopBool(&bb)) && !(e = st.PopBool(&ba))) {
                e = st.PushBool(c.op == OP_AND ? (ba && bb) : c.op == OP_OR ? (ba || bb) : (ba != bb));
            }
            break;
        case OP_ATAN:
            if (!(e = st.PopNum(&b)) && !(e = st.PopNum(&a))) {
                // a, popped second, is the numerator. Example: 1 0 atan gives 90.
                double r = std::atan2(a, b) * kDegrees;
                // atan2 gives -pi for a negative zero numerator: the result stays in (-180, 180].
                if (r <= -180.0) r += 360.0;
                e = st.PushReal(r);
            }
            break;
        case OP_BITSHIFT:
            // A positive shift moves left and a negative one moves right. The right shift is on
            // the unsigned bits, so no sign is carried in. Distances of 32 or more give 0.
            // Example: -8 -1 bitshift gives 2147483644.
            if (!(e = st.PopInt(&ib)) && !(e = st.PopInt(&ia))) {
                uint32_t v = static_cast<uint32_t>(ia);
                if (ib > 0) v = ib >= 32 ? 0 : v << ib;
                else if (ib < 0) v = ib <= -32 ? 0 : v >> -ib;
                e = st.PushInt(wrap(v));
            }
            break;
        case OP_CEILING:
        case OP_FLOOR:
        case OP_ROUND:
        case OP_TRUNCATE:
            // An Int is already whole and stays on the stack as it is.
            if (st.TopIsInt()) break;
            if (!(e = st.PopNum(&b))) {
                double r;
                if (c.op == OP_CEILING) r = std::ceil(b);
                else if (c.op == OP_FLOOR) r = std::floor(b);
                else if (c.op == OP_ROUND) r = b >= 0 ? std::floor(b + 0.5) : std::ceil(b - 0.5);
                else r = b >= 0 ? std::floor(b) : std::ceil(b);
                e = st.PushReal(r);
            }
            break;
        case OP_COPY:
            // The count is popped first, then that many entries below it are copied.
            if (!(e = st.PopInt(&ib))) e = st.Copy(ib);
            break;
        case OP_COS:
        case OP_SIN:
            // Angles are taken in degrees.
            if (!(e = st.PopNum(&b))) e = st.PushReal(c.op == OP_COS ? std::cos(b / kDegrees) : std::sin(b / kDegrees));
            break;
        case OP_CVI:
            if (st.TopIsInt()) break;
            if (!(e = st.PopNum(&b))) {
                // Truncates toward zero: -3.7 gives -3.
                double t = std::trunc(b);
                // NaN, infinities and values beyond the int range have no integer.
                if (!(t >= -2147483648.0 && t <= 2147483647.0)) e = GF_ERROR("%s", kOperand);
                else e = st.PushInt(static_cast<int32_t>(t));
            }
            break;
        case OP_CVR:
            // An Int becomes a Real, and a Real is left in place untouched.
            if (st.TopIsInt()) {
                st.PopInt(&ib);
                e = st.PushReal(ib);
            } else if (!st.TopIsReal()) {
                e = st.PopNum(&b);  // the error of an empty stack or a boolean
            }
            break;
        case OP_DIV:
            // The result is always Real, even for two Ints: 1 2 div gives 0.5. A zero divisor
            // follows IEEE double arithmetic rather than raising an error.
            if (!(e = st.PopNum(&b)) && !(e = st.PopNum(&a))) e = st.PushReal(a / b);
            break;
        case OP_DUP:
            e = st.Copy(1);
            break;
        case OP_EQ:
        case OP_NE:
            if (st.TopTwoAreInts()) {
                st.PopInt(&ib);
                st.PopInt(&ia);
                // Two Ints compare exactly; mixed numbers compare as doubles, so 1 1.0 eq is true;
                // otherwise both must be Bools.
                e = st.PushBool((ia == ib) == (c.op == OP_EQ));
            } else if (st.TopTwoAreNums()) {
                st.PopNum(&b);
                st.PopNum(&a);
                e = st.PushBool((a == b) == (c.op == OP_EQ));
            } else if (!(e = st.PopBool(&bb)) && !(e = st.PopBool(&ba))) {
                e = st.PushBool((ba == bb) == (c.op == OP_EQ));
            }
            break;
        case OP_EXCH:
            e = st.Roll(2, 1);
            break;
        case OP_EXP:
            // Always Real, from std::pow: a is the base and b the exponent.
            if (!(e = st.PopNum(&b)) && !(e = st.PopNum(&a))) e = st.PushReal(std::pow(a, b));
            break;
        case OP_FALSE:
            e = st.PushBool(false);
            break;
        case OP_TRUE:
            e = st.PushBool(true);
            break;
        case OP_GE:
        case OP_GT:
        case OP_LE:
        case OP_LT: {
            bool r;
            if (st.TopTwoAreInts()) {
                st.PopInt(&ib);
                st.PopInt(&ia);
                r = c.op == OP_GE ? ia >= ib : c.op == OP_GT ? ia > ib : c.op == OP_LE ? ia <= ib : ia < ib;
            } else {
                // break leaves the switch with e set, so the unset r is never pushed.
                if ((e = st.PopNum(&b)) || (e = st.PopNum(&a))) break;
                r = c.op == OP_GE ? a >= b : c.op == OP_GT ? a > b : c.op == OP_LE ? a <= b : a < b;
            }
            e = st.PushBool(r);
            break;
        }
        case OP_IDIV:
        case OP_MOD:
            if (!(e = st.PopInt(&ib)) && !(e = st.PopInt(&ia))) {
                // C++ division truncates toward zero, and the remainder takes the dividend's sign.
                // Example: -7 2 idiv gives -3, and -7 2 mod gives -1.
                if (ib == 0) {
                    e = GF_ERROR("%s", kUndefined);
                } else if (ib == -1) {
                    // INT_MIN / -1 does not fit: it wraps, and the remainder is 0.
                    e = st.PushInt(c.op == OP_IDIV ? subInt(0, ia) : 0);
                } else {
                    e = st.PushInt(c.op == OP_IDIV ? ia / ib : ia % ib);
                }
            }
            break;
        case OP_INDEX:
            // Pops the index, then pushes a copy of the entry that many places below the new top.
            if (!(e = st.PopInt(&ib))) e = st.Index(ib);
            break;
        case OP_LN:
        case OP_LOG:
            // No check is made: a negative argument gives NaN and zero gives minus infinity, as
            // std::log does.
            if (!(e = st.PopNum(&b))) e = st.PushReal(c.op == OP_LN ? std::log(b) : std::log10(b));
            break;
        case OP_NEG:
            if (st.TopIsInt()) {
                st.PopInt(&ib);
                e = st.PushInt(subInt(0, ib));
            } else if (!(e = st.PopNum(&b))) {
                e = st.PushReal(-b);
            }
            break;
        case OP_NOT:
            if (st.TopIsInt()) {
                st.PopInt(&ib);
                // On an Int, not is the bitwise complement: 0 not gives -1.
                e = st.PushInt(~ib);
            } else if (!(e = st.PopBool(&bb))) {
                e = st.PushBool(!bb);
            }
            break;
        case OP_POP:
            e = st.Pop();
            break;
        case OP_ROLL:
            // The shift j is popped first, then the count n, as in n j roll.
            if (!(e = st.PopInt(&ib)) && !(e = st.PopInt(&ia))) e = st.Roll(ia, ib);
            break;
        case OP_SQRT:
            // A negative argument gives NaN rather than an error.
            if (!(e = st.PopNum(&b))) e = st.PushReal(std::sqrt(b));
            break;
        // Only the 40 operators and the three control opcodes can be run.
        default:
            return gf_SetError(fn, __FILE__, __LINE__, "%s", kSyntax);
        }
        // An error stops the program at once, with the stack partly changed. evaluate writes its
        // outputs only after a run that succeeds.
        if (e) return e;
        ++pc;
    }
}
