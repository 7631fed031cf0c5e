/*
 * Implements the standard security handler for V 1, 2 and 4. It parses the encryption dictionary
 * into fields, derives the file key from a password with MD5 and RC4, and applies per-object RC4
 * or AES-128-CBC keys to strings and streams. createDecryptor must run first: it parses through
 * parseEncDict and setUp, records any failure, and sets method to a nonzero value only on success.
 * setPassword then fills fileKey, and computeObjectKey mixes that key with an object's number and
 * generation for cryptObject, encryptString, encryptObject and cryptStream. While method is 0,
 * cryptObject does nothing and the other object calls return an error.
 */
#include "file/crypt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "file/aes.h"
#include "file/arc4.h"
#include "file/md5.h"

namespace {

// The password padding string and the AES object-key salt of the PDF standard (7.6.3.3,
// algorithms 1 and 2).
const unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                    0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                    0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
const unsigned char kAesSalt[4] = {0x73, 0x41, 0x6C, 0x54};

#define CRYPT_ERROR(function, ...) gf_SetError(function, __FILE__, __LINE__, __VA_ARGS__)

const char* const kParseEncDict = "Pdf_Crypt::parseEncDict";
const char* const kParseCryptFilter = "Pdf_Crypt::parseCryptFilter";
const char* const kCreateDecryptor = "Pdf_Crypt::createDecryptor";

// Clamps to the range 0 to most: clampLength(128, 16) is 16 and clampLength(-3, 16) is 0. Once
// setUp has run, keyLength is in bytes, so the cap of 16 keeps every read within one MD5 digest.
int clampLength(int length, int most) { return length < 0 ? 0 : (length > most ? most : length); }

// The password cut to 32 bytes and completed with the padding string.
void padPassword(const unsigned char* password, int length, unsigned char out[32]) {
    // A null password counts as empty, so all 32 bytes come from the padding string. A 40-byte
    // password keeps only its first 32 bytes.
    int n = password ? clampLength(length, 32) : 0;
    if (n) std::memcpy(out, password, static_cast<size_t>(n));
    std::memcpy(out + n, kPadding, static_cast<size_t>(32 - n));
}

// explicit_bzero is used because a plain memset on memory that is never read again may be removed
// by the optimiser.
void wipe(void* p, size_t n) { explicit_bzero(p, n); }

// P is a 32-bit field; some writers store it unsigned (4294967292 for -4). Both forms give the
// same four bytes, which is all the key derivation looks at.
int permissionsFrom(const Gf_ObjectR& p) {
    // Values in the combined signed and unsigned 32-bit range go through int64 and then uint32, so
    // 4294967292 and -4 both end as -4 (bytes FC FF FF FF). Fractions truncate toward zero. Values
    // outside that range, or NaN, fall back to gf_ToInt.
    double v = p.toReal();
    if (!(v >= -2147483648.0 && v < 4294967296.0)) return gf_ToInt(p);
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

// One object's cipher: the object key, and for AES its schedule, made once per object.
struct ObjectCipher {
    // 1 for RC4 and 2 for AES, the same coding as Pdf_Crypt::method.
    int method = 0;
    unsigned char key[16];
    int keyLength = 0;
    Gf_AesKey aes;
    // Wipes the whole struct, including the object key and the AES round keys.
    ~ObjectCipher() { wipe(this, sizeof *this); }
};

void decryptString(ObjectCipher& c, Gf_String* s) {
    auto* data = reinterpret_cast<unsigned char*>(s->data);
    // RC4 keeps the string's length: a fresh keystream from the object key is applied over the
    // bytes in place.
    if (c.method == 1) {
        Gf_Arc4 rc4;
        gf_Arc4Init(&rc4, c.key, static_cast<size_t>(c.keyLength));
        gf_Arc4Crypt(&rc4, data, data, static_cast<size_t>(s->length));
        wipe(&rc4, sizeof rc4);
        return;
    }
    // AES strings need the 16-byte IV plus at least one block. A string of 16 bytes or fewer is
    // left untouched.
    if (s->length <= 16) return;
    // Only whole blocks after the IV are decrypted; a ragged tail cannot be, and is dropped
    // rather than handed on as if it were text.
    size_t plain = static_cast<size_t>(s->length - 16) / 16 * 16;
    // Copying the IV out first lets the plaintext be written over the IV itself, 16 bytes before
    // its ciphertext. For example, a 45-byte string gives 29 bytes after the IV, so plain is 16
    // and 13 bytes are dropped.
    unsigned char iv[16];
    std::memcpy(iv, data, 16);
    gf_AesCbcDecrypt(&c.aes, iv, data, data + 16, plain);
    if (plain) {
        // The last decrypted byte is taken as the pad count and stripped only when it lies in 1 to
        // 16; any other value keeps the full length. Thirty-two decrypted bytes ending in 0x05
        // yield length 27.
        unsigned pad = data[plain - 1];
        if (pad >= 1 && pad <= 16) plain -= pad;
    }
    s->length = static_cast<int>(plain);
    // plain is at most length minus 16, so the terminator stays inside the original buffer.
    data[plain] = 0;
}

}  // namespace

// A null name and V2 both map to RC4 (1), and AESV2 maps to AES (2). Every other name, including
// the None that parseCryptFilter gives for a missing CFM, yields 0, which setUp reports as
// unsupported.
int pdf_CryptMethodFromName(const char* name) {
    if (!name || std::strcmp(name, "V2") == 0) return 1;
    if (std::strcmp(name, "AESV2") == 0) return 2;
    return 0;
}

// Hashes the first n bytes (clamped to 0 to 16) 50 times, each digest overwriting the buffer, so
// the buffer must hold 16 bytes even when n is smaller.
void pdf_Md5Rehash50(unsigned char* buffer, int n) {
    size_t len = static_cast<size_t>(clampLength(n, 16));
    for (int i = 0; i < 50; i++) {
        Gf_Md5 md5;
        gf_Md5Init(&md5);
        gf_Md5Update(&md5, buffer, len);
        gf_Md5Final(&md5, buffer);
    }
}

// Runs 19 further RC4 passes over data in place. Pass i uses a key made of each key byte XORed
// with i, for i from 1 to 19, and the key length is capped at 16 so k cannot overflow.
void pdf_Rc4Rounds19(const unsigned char* key, int n, unsigned char* data, int length) {
    int len = clampLength(n, 16);
    unsigned char k[16];
    for (int i = 1; i <= 19; i++) {
        for (int j = 0; j < len; j++) k[j] = key[j] ^ static_cast<unsigned char>(i);
        Gf_Arc4 rc4;
        gf_Arc4Init(&rc4, k, static_cast<size_t>(len));
        gf_Arc4Crypt(&rc4, data, data, static_cast<size_t>(length < 0 ? 0 : length));
        wipe(&rc4, sizeof rc4);
    }
    wipe(k, sizeof k);
}

Pdf_Crypt::Pdf_Crypt(Gf_CryptDirection direction) : direction_(direction) { clear(); }

Pdf_Crypt::~Pdf_Crypt() { wipe(fileKey, sizeof fileKey); }

void Pdf_Crypt::clear() {
    std::memset(O, 0, sizeof O);
    std::memset(U, 0, sizeof U);
    P = V = R = keyLength = 0;
    filterName.clear();
    streamMethodName.clear();
    stringMethodName.clear();
    streamKeyLength = stringKeyLength = 0;
    // An absent EncryptMetadata means true, so that is the starting value.
    encryptMetadata = true;
    method = 0;
    encrypt.release();
    id.release();
    wipe(fileKey, sizeof fileKey);
    objectKeyLength = 0;
}

Gf_ObjectR Pdf_Crypt::resolve(const Gf_ObjectR& h) const { return resolver_ ? resolver_(h) : h; }

// Returns nullptr without reading O, U or P when Filter is not Standard or V is not 1, 2 or 4.
// setUp tells those cases apart afterwards by filterName and V.
Gf_Error* Pdf_Crypt::parseEncDict(Gf_ObjectR encryptDict) {
    auto corrupt = [] { return CRYPT_ERROR(kParseEncDict, "corrupt encryption dictionary"); };
    Gf_ObjectR dict = resolve(encryptDict);
    if (!dict.isType(GF_DICT)) return corrupt();

    Gf_ObjectR filter = resolve(dict.getItem("Filter"));
    if (!filter.isType(GF_NAME)) return corrupt();
    filterName = filter.toName();
    // Another handler's dictionary (public-key ones carry no O or U) must end in the
    // unsupported-handler report of the set-up, not in a complaint about its entries.
    if (filterName != "Standard") return nullptr;

    Gf_ObjectR v = resolve(dict.getItem("V"));
    if (v && !v.isType(GF_NUMERIC)) return corrupt();
    V = v ? v.toInt() : 0;
    // Likewise for algorithms this handler cannot run (V 5 has 48-byte O and U).
    if (V != 1 && V != 2 && V != 4) return nullptr;

    Gf_ObjectR r = resolve(dict.getItem("R"));
    if (!r.isType(GF_NUMERIC)) return corrupt();
    R = r.toInt();

    if (V == 1) {
        // V 1 fixes a 40-bit key. V 2 reads Length in bits and uses 40 when it is absent.
        keyLength = 40;
    } else if (V == 2) {
        Gf_ObjectR length = resolve(dict.getItem("Length"));
        if (length && !length.isType(GF_NUMERIC)) return corrupt();
        keyLength = length ? length.toInt() : 40;
    } else {
        Gf_ObjectR cf = resolve(dict.getItem("CF"));
        if (!cf.isType(GF_DICT)) return corrupt();
        Gf_ObjectR stmf = resolve(dict.getItem("StmF"));
        Gf_ObjectR strf = resolve(dict.getItem("StrF"));
        if ((stmf && !stmf.isType(GF_NAME)) || (strf && !strf.isType(GF_NAME))) return corrupt();
        // An absent StmF or StrF defaults to the name Identity, which is then looked up in CF like
        // any other filter name.
        std::string stmName = stmf ? stmf.toName() : "Identity";
        std::string strName = strf ? strf.toName() : "Identity";
        Gf_Error* e = parseCryptFilter(cf, stmName.c_str(), &streamMethodName, &streamKeyLength);
        if (e) return e;
        e = parseCryptFilter(cf, strName.c_str(), &stringMethodName, &stringKeyLength);
        if (e) return e;
        Gf_ObjectR em = resolve(dict.getItem("EncryptMetadata"));
        if (em && !em.isType(GF_BOOL)) return corrupt();
        encryptMetadata = em ? em.toBool() : true;
    }

    Gf_ObjectR o = resolve(dict.getItem("O"));
    Gf_ObjectR u = resolve(dict.getItem("U"));
    // O and U must be exactly 32 bytes, because the password checks compare against them byte for
    // byte.
    if (!o.isType(GF_STRING) || o.toStrLen() != 32) return corrupt();
    if (!u.isType(GF_STRING) || u.toStrLen() != 32) return corrupt();
    std::memcpy(O, o.toStrBuf(), 32);
    std::memcpy(U, u.toStrBuf(), 32);

    Gf_ObjectR p = resolve(dict.getItem("P"));
    if (!p.isType(GF_NUMERIC)) return corrupt();
    P = permissionsFrom(p);
    return nullptr;
}

// Fills the method name and key length of the filter named name inside CF. A missing CFM gives
// None, and a missing Length gives 40 bits.
Gf_Error* Pdf_Crypt::parseCryptFilter(Gf_ObjectR cf, const char* name, std::string* methodName, int* lengthBits) {
    auto corrupt = [] { return CRYPT_ERROR(kParseCryptFilter, "corrupt encryption filter dictionary"); };
    Gf_ObjectR dict = resolve(cf);
    if (!dict.isType(GF_DICT)) return corrupt();
    Gf_ObjectR filter = resolve(dict.getItem(name));
    if (!filter.isType(GF_DICT)) return corrupt();
    Gf_ObjectR cfm = resolve(filter.getItem("CFM"));
    if (cfm && !cfm.isType(GF_NAME)) return corrupt();
    *methodName = cfm ? cfm.toName() : "None";
    Gf_ObjectR length = resolve(filter.getItem("Length"));
    if (length && !length.isType(GF_NUMERIC)) return corrupt();
    int bits = length ? length.toInt() : 40;
    // Some writers give the length in bytes: 5 to 16 bytes read as 40 to 128 bits.
    if (bits >= 5 && bits <= 16) bits *= 8;
    *lengthBits = bits;
    return nullptr;
}

// clear() drops any earlier state first, so one handler can be set up again. On failure the
// function name and message are kept, so later password calls repeat the same error through
// failedSetUp.
Gf_Error* Pdf_Crypt::createDecryptor(Gf_ObjectR encryptDict, Gf_ObjectR idArray) {
    clear();
    setUpFailed_ = false;
    setUpFunction_.clear();
    setUpMessage_.clear();
    Gf_Error* e = setUp(std::move(encryptDict), std::move(idArray));
    if (e) {
        // setUp assigns method only on its success path, so object calls refuse to run after a
        // failed set-up.
        method = 0;
        setUpFailed_ = true;
        setUpFunction_ = e->function;
        setUpMessage_ = e->message;
    }
    return e;
}

Gf_Error* Pdf_Crypt::setUp(Gf_ObjectR encryptDict, Gf_ObjectR idArray) {
    encrypt = resolve(encryptDict);
    Gf_Error* e = parseEncDict(encrypt);
    if (e) return e;
    if (filterName != "Standard")
        return CRYPT_ERROR(kCreateDecryptor, "unsupported security handler: %s", filterName.c_str());

    int m = 0;
    // V 1 and V 2 always mean RC4. V 4 takes its method from the crypt filters, and stream and
    // string filters must agree.
    if (V == 1 || V == 2) {
        m = 1;
    } else if (V == 4) {
        int sm = pdf_CryptMethodFromName(streamMethodName.c_str());
        if (!sm)
            return CRYPT_ERROR(kCreateDecryptor, "unsupported stream encryption method: %s", streamMethodName.c_str());
        int tm = pdf_CryptMethodFromName(stringMethodName.c_str());
        if (!tm) return CRYPT_ERROR(kCreateDecryptor, "unsupported string encryption: %s", stringMethodName.c_str());
        if (sm != tm)
            return CRYPT_ERROR(kCreateDecryptor, "stream encryption algorithm (%s) != string encryption algorithm(%s)",
                               streamMethodName.c_str(), stringMethodName.c_str());
        if (sm == 2) {
            // AESV2 is AES-128 whatever Length says: a crypt filter that leaves Length out
            // (40 by default) must not shorten the key and fail every password.
            keyLength = 128;
        } else {
            if (streamKeyLength != stringKeyLength)
                return CRYPT_ERROR(kCreateDecryptor, "unsupport encryption key lengths: %d vs. %d", streamKeyLength,
                                   stringKeyLength);
            keyLength = streamKeyLength;
        }
        // From here a V 4 dictionary is treated as V 2, so the length check below accepts 5 to 16
        // bytes.
        V = 2;
        m = sm;
    } else {
        return CRYPT_ERROR(kCreateDecryptor, "unsupported encryption algorithm: %d", V);
    }

    // For example, Length 128 gives n 16 and 40 gives 5, while 44 is rejected as not a whole
    // number of bytes. V 1 accepts only n equal to 5.
    if (keyLength % 8 != 0) return CRYPT_ERROR(kCreateDecryptor, "corrupt encryption dictionary");
    int n = keyLength / 8;
    if (V == 1 ? n != 5 : (n < 5 || n > 16)) return CRYPT_ERROR(kCreateDecryptor, "corrupt encryption dictionary");

    Gf_ObjectR ids = resolve(idArray);
    // Only the first identifier string enters the key, but the array must still hold exactly two
    // entries.
    if (!ids.isType(GF_ARRAY) || ids.arraySize() != 2) return CRYPT_ERROR(kCreateDecryptor, "corrupt encryption dictionary");
    Gf_ObjectR first = resolve(ids.getAt(0));
    if (!first.isType(GF_STRING)) return CRYPT_ERROR(kCreateDecryptor, "corrupt encryption dictionary");
    id = first;

    // keyLength switches here from bits to bytes, and every later use reads it as bytes.
    keyLength = n;
    method = m;
    // The object key is the file-key length plus 5, capped at 16: a 5-byte file key gives 10 and a
    // 16-byte one gives 16.
    objectKeyLength = std::min(n + 5, 16);
    wipe(fileKey, sizeof fileKey);
    return nullptr;
}

// Replays the recorded set-up error. When nothing was recorded, as before any createDecryptor
// call, it reports a corrupt dictionary.
Gf_Error* Pdf_Crypt::failedSetUp() const {
    if (setUpMessage_.empty()) return CRYPT_ERROR(kCreateDecryptor, "corrupt encryption dictionary");
    return gf_SetError(setUpFunction_.c_str(), __FILE__, __LINE__, "%s", setUpMessage_.c_str());
}

// MD5 runs over the padded password, O, P as four little-endian bytes, the first identifier string
// and, for R above 3 without metadata encryption, four 0xFF bytes. For R above 2, the first
// keyLength bytes are then rehashed 50 times. fileKey receives all 16 digest bytes, and later uses
// read only keyLength of them.
void Pdf_Crypt::computeKey(const unsigned char* password, int length) {
    unsigned char padded[32];
    padPassword(password, length, padded);
    unsigned char p[4];
    // P of -4 contributes the bytes FC FF FF FF.
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(static_cast<uint32_t>(P) >> (8 * i));
    Gf_Md5 md5;
    gf_Md5Init(&md5);
    gf_Md5Update(&md5, padded, 32);
    gf_Md5Update(&md5, O, 32);
    gf_Md5Update(&md5, p, 4);
    if (id.isType(GF_STRING))
        gf_Md5Update(&md5, reinterpret_cast<const unsigned char*>(id.toStrBuf()), static_cast<size_t>(id.toStrLen()));
    if (R > 3 && !encryptMetadata) {
        static const unsigned char kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        gf_Md5Update(&md5, kNoMetadata, 4);
    }
    gf_Md5Final(&md5, fileKey);
    if (R > 2) pdf_Md5Rehash50(fileKey, clampLength(keyLength, 16));
    wipe(padded, sizeof padded);
}

// For R 2, RC4 of the padding string under the file key gives all 32 bytes. For R 3 and above, it
// takes the MD5 of the padding and the identifier, applies RC4 with the key, then 19 more
// XOR-keyed passes. Only 16 bytes are derived then, so the other 16 are zeroed.
void Pdf_Crypt::computeUValue(const unsigned char* password, int length, unsigned char result[32]) {
    if (length < 0) length = 0;
    computeKey(password, length);
    size_t n = static_cast<size_t>(clampLength(keyLength, 16));
    Gf_Arc4 rc4;
    if (R <= 2) {
        gf_Arc4Init(&rc4, fileKey, n);
        gf_Arc4Crypt(&rc4, result, kPadding, 32);
    } else {
        Gf_Md5 md5;
        gf_Md5Init(&md5);
        gf_Md5Update(&md5, kPadding, 32);
        if (id.isType(GF_STRING))
            gf_Md5Update(&md5, reinterpret_cast<const unsigned char*>(id.toStrBuf()), static_cast<size_t>(id.toStrLen()));
        gf_Md5Final(&md5, result);
        gf_Arc4Init(&rc4, fileKey, n);
        gf_Arc4Crypt(&rc4, result, result, 16);
        pdf_Rc4Rounds19(fileKey, static_cast<int>(n), result, 16);
        std::memset(result + 16, 0, 16);
    }
    wipe(&rc4, sizeof rc4);
}

Gf_Error* Pdf_Crypt::checkUser(const unsigned char* password, int length, const char* function) {
    unsigned char saved[16];
    // The key from any earlier successful check is saved, because computeUValue overwrites
    // fileKey.
    std::memcpy(saved, fileKey, 16);
    unsigned char u[32];
    computeUValue(password, length, u);
    // For R 3 and above only the 16 derived bytes are compared.
    size_t compare = R <= 2 ? 32 : 16;
    bool match = std::memcmp(u, U, compare) == 0;
    // A wrong password leaves the key a right one found earlier, so the handler stays usable.
    if (!match) std::memcpy(fileKey, saved, 16);
    wipe(saved, sizeof saved);
    if (match) return nullptr;
    return CRYPT_ERROR(function, "Wrong password.");
}

Gf_Error* Pdf_Crypt::setUserPassword(const unsigned char* password, int length) {
    if (setUpFailed_ || !method) return failedSetUp();
    return checkUser(password, length, "Pdf_Crypt::setUserPassword");
}

// Recovers the padded user password from O. The MD5 of the padded owner password, rehashed 50
// times for R above 2, keys RC4 that decrypts O; for R above 2 this takes 20 passes with keys
// XORed by 19 down to 0, the reverse of the encrypting order. The result is then checked as a
// 32-byte user password, so a match also sets fileKey.
Gf_Error* Pdf_Crypt::setOwnerPassword(const unsigned char* password, int length) {
    if (setUpFailed_ || !method) return failedSetUp();
    int n = clampLength(keyLength, 16);
    unsigned char padded[32];
    padPassword(password, length, padded);
    unsigned char digest[16];
    Gf_Md5 md5;
    gf_Md5Init(&md5);
    gf_Md5Update(&md5, padded, 32);
    gf_Md5Final(&md5, digest);
    if (R > 2) pdf_Md5Rehash50(digest, n);

    unsigned char user[32];
    std::memcpy(user, O, 32);
    Gf_Arc4 rc4;
    if (R <= 2) {
        gf_Arc4Init(&rc4, digest, static_cast<size_t>(n));
        gf_Arc4Crypt(&rc4, user, user, 32);
    } else {
        unsigned char k[16];
        for (int i = 19; i >= 0; i--) {
            for (int j = 0; j < n; j++) k[j] = digest[j] ^ static_cast<unsigned char>(i);
            gf_Arc4Init(&rc4, k, static_cast<size_t>(n));
            gf_Arc4Crypt(&rc4, user, user, 32);
        }
        wipe(k, sizeof k);
    }
    Gf_Error* e = checkUser(user, 32, "Pdf_Crypt::setOwnerPassword");
    wipe(&rc4, sizeof rc4);
    wipe(digest, sizeof digest);
    wipe(padded, sizeof padded);
    wipe(user, sizeof user);
    return e;
}

// The user password is tried first, so a password that passes both checks leaves *isOwner
// untouched.
bool Pdf_Crypt::tryPassword(const unsigned char* password, int length, bool* isOwner) {
    if (!setUserPassword(password, length)) return true;
    if (!setOwnerPassword(password, length)) {
        if (isOwner) *isOwner = true;
        return true;
    }
    return false;
}

// Keeps the first element of each array when it is a string. Non-arrays, empty arrays and
// non-string first elements are skipped.
void Pdf_Crypt::setOtherIds(const std::vector<Gf_ObjectR>& ids) {
    otherIds_.clear();
    for (const Gf_ObjectR& array : ids) {
        Gf_ObjectR first = array.isType(GF_ARRAY) && array.arraySize() > 0 ? array.getAt(0) : Gf_ObjectR();
        if (first.isType(GF_STRING)) otherIds_.push_back(first);
    }
}

// A null password counts as empty. When the main identifier fails, each other identifier that
// differs from it is tried in turn. A match leaves id set to that identifier, which copyFileKey
// passes on; otherwise id is restored.
Gf_Error* Pdf_Crypt::setPassword(const char* password, bool* isOwner) {
    if (isOwner) *isOwner = false;
    if (setUpFailed_ || !method) return failedSetUp();
    if (!password) password = "";
    auto bytes = reinterpret_cast<const unsigned char*>(password);
    int length = static_cast<int>(std::strlen(password));
    if (tryPassword(bytes, length, isOwner)) return nullptr;
    const Gf_ObjectR mine = id;
    auto same = [](const Gf_ObjectR& a, const Gf_ObjectR& b) {
        return a.isType(GF_STRING) && b.isType(GF_STRING) && a.toStrLen() == b.toStrLen() &&
               std::memcmp(a.toStrBuf(), b.toStrBuf(), static_cast<size_t>(a.toStrLen())) == 0;
    };
    for (const Gf_ObjectR& other : otherIds_) {
        if (same(other, mine)) continue;
        id = other;
        if (tryPassword(bytes, length, isOwner)) {
            gf_Warn("the file key derives from the identifier of another trailer than the last");
            return nullptr;
        }
    }
    id = mine;
    return CRYPT_ERROR("Pdf_Crypt::setPassword", "Wrong password.");
}

void Pdf_Crypt::computeObjectKey(int num, int gen, unsigned char key[16]) {
    // Takes the low three bytes of num and the low two of gen, little-endian: num 0x012345 with
    // gen 2 gives 45 23 01 02 00.
    unsigned char tail[5] = {static_cast<unsigned char>(num), static_cast<unsigned char>(num >> 8),
                             static_cast<unsigned char>(num >> 16), static_cast<unsigned char>(gen),
                             static_cast<unsigned char>(gen >> 8)};
    Gf_Md5 md5;
    gf_Md5Init(&md5);
    gf_Md5Update(&md5, fileKey, static_cast<size_t>(clampLength(keyLength, 16)));
    gf_Md5Update(&md5, tail, 5);
    // For AES the fixed four-byte salt is appended before the digest.
    if (method == 2) gf_Md5Update(&md5, kAesSalt, 4);
    gf_Md5Final(&md5, key);
}

void Pdf_Crypt::copyFileKey(const Pdf_Crypt& from) {
    std::memcpy(fileKey, from.fileKey, sizeof fileKey);
    // The key belongs to its identifier: a file saved with the key must carry that one.
    id = from.id;
}

namespace {

// A signature dictionary's Contents holds the signature over the file's bytes; the standard
// leaves that string unencrypted (ISO 32000-1, 7.6.1), so it is neither decrypted on reading
// nor encrypted on writing.
bool isSignatureDict(const Gf_Dict& dict) {
    // A dictionary counts as a signature only when its Type is the name Sig or DocTimeStamp.
    auto type = dict.items.find("Type");
    if (type == dict.items.end() || !type->second.isType(GF_NAME)) return false;
    const char* name = type->second.toName();
    return std::strcmp(name, "Sig") == 0 || std::strcmp(name, "DocTimeStamp") == 0;
}

bool isClearEntry(const Gf_Dict& dict, const std::string& key, const Gf_ObjectR& value) {
    // Only a string Contents entry of such a dictionary is exempt; every other entry is processed
    // normally.
    return key == "Contents" && value.isType(GF_STRING) && isSignatureDict(dict);
}

}  // namespace

// Decrypts in place every string reachable from obj through arrays and dictionaries, and skips all
// other types. The object key, and for AES its schedule, are computed at the first string, so an
// object without strings costs no hashing.
void Pdf_Crypt::cryptObject(Gf_ObjectR obj, int num, int gen) {
    if (method != 1 && method != 2) return;
    ObjectCipher c;
    bool ready = false;
    // An explicit stack: nesting depth in a file must not become recursion depth here.
    std::vector<Gf_Object*> stack;
    // A null obj leaves the stack empty, so nothing happens.
    if (obj) stack.push_back(obj.get());
    while (!stack.empty()) {
        Gf_Object* o = stack.back();
        stack.pop_back();
        switch (o->type) {
            case GF_STRING:
                if (!ready) {
                    c.method = method;
                    computeObjectKey(num, gen, c.key);
                    c.keyLength = objectKeyLength;
                    if (method == 2) gf_AesSetKey(&c.aes, c.key, 16);
                    ready = true;
                }
                decryptString(c, static_cast<Gf_String*>(o));
                break;
            case GF_ARRAY:
                // Children are processed in reverse push order. Each string is decrypted on its
                // own, so the order does not change the result.
                for (auto& item : static_cast<Gf_Array*>(o)->items)
                    if (item) stack.push_back(item.get());
                break;
            case GF_DICT: {
                const Gf_Dict& dict = *static_cast<Gf_Dict*>(o);
                for (auto& entry : dict.items)
                    if (entry.second && !isClearEntry(dict, entry.first, entry.second))
                        stack.push_back(entry.second.get());
                break;
            }
            default:
                break;
        }
    }
}

// RC4 output has the input's length. AES output is the IV, then the whole blocks, then one padded
// block. For example, 20 bytes give 16 + 16 + 16 = 48 bytes, with the 4-byte tail padded by twelve
// 0x0C bytes; 32 bytes give 64, ending in a full block of 0x10.
Gf_Error* Pdf_Crypt::encryptString(const void* data, int length, int num, int gen, std::vector<unsigned char>* out) {
    if (method != 1 && method != 2) return GF_ERROR("unknown crypt algorithm");
    if (length < 0) length = 0;
    auto src = static_cast<const unsigned char*>(data);
    unsigned char key[16];
    computeObjectKey(num, gen, key);
    Gf_Error* e = nullptr;
    if (method == 1) {
        out->assign(src, src + length);
        Gf_Arc4 rc4;
        gf_Arc4Init(&rc4, key, static_cast<size_t>(objectKeyLength));
        gf_Arc4Crypt(&rc4, out->data(), out->data(), out->size());
        wipe(&rc4, sizeof rc4);
    } else {
        Gf_AesKey aes;
        gf_AesSetKey(&aes, key, 16);
        size_t whole = static_cast<size_t>(length) / 16 * 16;
        size_t rest = static_cast<size_t>(length) - whole;
        out->resize(16 + whole + 16);
        unsigned char iv[16];
        // When no random IV can be had, out is cleared and the error is returned.
        e = gf_AesRandomIv(iv);
        if (!e) {
            std::memcpy(out->data(), iv, 16);
            // The CBC call leaves iv holding the last ciphertext block, so the padded block below
            // chains on from it.
            gf_AesCbcEncrypt(&aes, iv, out->data() + 16, src, whole);
            // Always one padded block at the end, a full one when the text fills its blocks.
            unsigned char last[16];
            unsigned char pad = static_cast<unsigned char>(16 - rest);
            if (rest) std::memcpy(last, src + whole, rest);
            std::memset(last + rest, pad, pad);
            gf_AesCbcEncrypt(&aes, iv, out->data() + 16 + whole, last, 16);
            wipe(last, sizeof last);
        } else {
            out->clear();
        }
        wipe(&aes, sizeof aes);
    }
    wipe(key, sizeof key);
    return e;
}

// Builds an encrypted copy and leaves obj unchanged. Strings get new ciphertext, a fresh random IV
// each under AES; containers are new, and other values are shared with the source. On any error
// out stays released and the partial copy is dropped.
Gf_Error* Pdf_Crypt::encryptObject(Gf_ObjectR obj, int num, int gen, Gf_ObjectR* out) {
    out->release();
    if (method != 1 && method != 2) return GF_ERROR("unknown crypt algorithm");
    // Containers are made empty, linked to their parent at once and filled from the stack, so
    // the copy keeps the source's order without recursion.
    std::vector<std::pair<Gf_ObjectR, Gf_ObjectR>> work;
    std::vector<unsigned char> bytes;
    auto copy = [&](const Gf_ObjectR& src, Gf_ObjectR* dst) -> Gf_Error* {
        switch (src.type()) {
            case GF_STRING: {
                Gf_Error* e = encryptString(src.toStrBuf(), src.toStrLen(), num, gen, &bytes);
                if (e) return e;
                *dst = Gf_ObjectR::newString(bytes.data(), static_cast<int>(bytes.size()));
                return nullptr;
            }
            case GF_ARRAY:
                *dst = Gf_ObjectR::newArray(src.arraySize());
                work.emplace_back(src, *dst);
                return nullptr;
            case GF_DICT:
                *dst = Gf_ObjectR::newDict(src.dictSize());
                work.emplace_back(src, *dst);
                return nullptr;
            default:
                *dst = src;
                return nullptr;
        }
    };
    Gf_ObjectR result;
    Gf_Error* e = copy(obj, &result);
    while (!e && !work.empty()) {
        // Each pair holds a source container and its empty copy, which is already linked into its
        // parent.
        auto [src, dst] = std::move(work.back());
        work.pop_back();
        if (src.isType(GF_ARRAY)) {
            for (const auto& item : src.array().items) {
                Gf_ObjectR c;
                if ((e = copy(item, &c))) break;
                dst.array().items.push_back(std::move(c));
            }
        } else {
            for (const auto& entry : src.dict().items) {
                Gf_ObjectR c = entry.second;
                // c starts as the source value, so an exempt signature Contents is stored
                // unencrypted.
                if (!isClearEntry(src.dict(), entry.first, entry.second) && (e = copy(entry.second, &c))) break;
                dst.dict().items[entry.first] = std::move(c);
            }
        }
    }
    if (e) return e;
    *out = std::move(result);
    return nullptr;
}

// Makes a stream filter keyed for this object: RC4 uses objectKeyLength bytes, and AES always uses
// 16 with direction_ choosing the way. out stays null when the method is unknown.
Gf_Error* Pdf_Crypt::cryptStream(Gf_Filter** out, int num, int gen) {
    *out = nullptr;
    if (method != 1 && method != 2) return GF_ERROR("unknown crypt algorithm");
    unsigned char key[16];
    computeObjectKey(num, gen, key);
    Gf_Error* e = method == 1 ? gf_NewARC4Filter(out, key, objectKeyLength)
                              : gf_NewAESFilter(out, key, 16, direction_);
    wipe(key, sizeof key);
    return e;
}
