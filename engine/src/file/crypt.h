// The standard security handler of an encrypted file (revisions 2 to 4: RC4 40 to 128 bits and
// AES-128 in CBC mode): password checks, the file key, object keys, string decryption and the
// stream crypt filters.
//
// An open file holds two handlers set up from the same Encrypt dictionary and ID: one that
// reads (decrypts) and one that writes (encrypts), into which the reader's file key is copied
// once a password matched (copyFileKey).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "filters/filt_crypt.h"
#include "filters/filter.h"
#include "objects/object.h"

class Pdf_Crypt {
public:
    // Turns an indirect reference into the object it names (a null handle when it cannot be
    // loaded) and returns any other handle itself. Set by the open file; without one,
    // references inside the Encrypt dictionary count as malformed entries.
    using Resolver = std::function<Gf_ObjectR(const Gf_ObjectR&)>;

    explicit Pdf_Crypt(Gf_CryptDirection direction = GF_CRYPT_DECRYPT);
    ~Pdf_Crypt();
    Pdf_Crypt(const Pdf_Crypt&) = delete;
    Pdf_Crypt& operator=(const Pdf_Crypt&) = delete;

    void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }
    Gf_CryptDirection direction() const { return direction_; }

    // Set-up from the Encrypt dictionary and the trailer's ID array. A failure is kept and
    // raised again by every password test, so that an unsupported handler never reads as a
    // wrong password.
    Gf_Error* createDecryptor(Gf_ObjectR encryptDict, Gf_ObjectR idArray);
    Gf_Error* parseEncDict(Gf_ObjectR encryptDict);
    Gf_Error* parseCryptFilter(Gf_ObjectR cf, const char* name, std::string* methodName, int* lengthBits);

    // File identifiers found in the file's other trailers (arrays of two strings). When a
    // password does not check with the identifier the handler was set up with, setPassword tries
    // it with each of these before it concludes that the password is wrong, and keeps the one
    // that checks: a damaged byte in one trailer's /ID then costs nothing.
    void setOtherIds(const std::vector<Gf_ObjectR>& ids);

    // Passwords are bytes (Latin-1 for these revisions); only the first 32 count.
    Gf_Error* setPassword(const char* password, bool* isOwner);
    Gf_Error* setUserPassword(const unsigned char* password, int length);
    Gf_Error* setOwnerPassword(const unsigned char* password, int length);

    void computeKey(const unsigned char* password, int length);
    void computeUValue(const unsigned char* password, int length, unsigned char result[32]);
    void computeObjectKey(int num, int gen, unsigned char key[16]);

    // Decrypts every string inside obj in place (through arrays and dictionaries).
    void cryptObject(Gf_ObjectR obj, int num, int gen);
    // The bytes to write for one plain string of object (num, gen): RC4 output, or a fresh IV
    // followed by the padded AES-CBC ciphertext. Never touches the source.
    Gf_Error* encryptString(const void* data, int length, int num, int gen, std::vector<unsigned char>* out);
    // A copy of obj whose strings are encrypted for object (num, gen); arrays and dictionaries
    // are copied, other objects shared. The source (often a cached, shared object) stays plain.
    Gf_Error* encryptObject(Gf_ObjectR obj, int num, int gen, Gf_ObjectR* out);
    // The crypt filter of one stream object: decrypting for a reading handler, encrypting for a
    // writing one.
    Gf_Error* cryptStream(Gf_Filter** out, int num, int gen);

    Gf_ObjectR getEncrypt() const { return encrypt; }
    Gf_ObjectR getId() const { return id; }
    // Takes over the file key that a password test found in another handler of the same file,
    // with the file identifier it was derived from.
    void copyFileKey(const Pdf_Crypt& from);

    unsigned char O[32];
    unsigned char U[32];
    int P;
    int V;
    int R;
    int keyLength;  // bits as read; after set-up, bytes (n)
    std::string filterName;
    std::string streamMethodName;
    int streamKeyLength;
    std::string stringMethodName;
    int stringKeyLength;
    bool encryptMetadata;
    int method;  // 1 RC4, 2 AES, 0 none (not set up)
    Gf_ObjectR encrypt;
    Gf_ObjectR id;
    unsigned char fileKey[16];
    int objectKeyLength;

private:
    void clear();
    Gf_ObjectR resolve(const Gf_ObjectR& h) const;
    Gf_Error* setUp(Gf_ObjectR encryptDict, Gf_ObjectR idArray);
    Gf_Error* checkUser(const unsigned char* password, int length, const char* function);
    bool tryPassword(const unsigned char* password, int length, bool* isOwner);
    Gf_Error* failedSetUp() const;

    Gf_CryptDirection direction_;
    Resolver resolver_;
    std::vector<Gf_ObjectR> otherIds_;  // first strings of other trailers' identifiers
    bool setUpFailed_ = false;
    std::string setUpFunction_;
    std::string setUpMessage_;
};

// "V2" (or no name) gives 1 (RC4), "AESV2" 2 (AES), anything else 0.
int pdf_CryptMethodFromName(const char* name);
// Fifty rounds of MD5 over the first n bytes of buffer (at least 16 bytes long).
void pdf_Md5Rehash50(unsigned char* buffer, int n);
// Nineteen rounds of RC4 over data with the key's bytes XORed with 1 to 19.
void pdf_Rc4Rounds19(const unsigned char* key, int n, unsigned char* data, int length);
