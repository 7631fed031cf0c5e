// The standard security handler: set-up, passwords and file keys against qpdf's, object keys
// and string decryption and encryption.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "crypt_cases.h"
#include "file/crypt.h"

namespace {

using namespace crypttest;

// Copies the first keyLength bytes of the public fileKey field into a string, so that keys can be
// compared in hex against the fixture's expected values after a successful setPassword.
std::string fileKey(const Pdf_Crypt& c) {
    return std::string(reinterpret_cast<const char*>(c.fileKey), static_cast<size_t>(c.keyLength));
}

// Loads the fixture table once, on first call, through a function-local static; every test and
// every later call share that same vector.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = loadCases();
    return all;
}

// For each fixture with a known key, one handler opens with the user password and another with the
// owner password, and both the derived key and the owner flag are checked. The single-password
// checks are then tested on their own, and a wrong password must keep the key found before.
TEST(CryptHandler, EveryFixtureGivesQpdfsKeyFromUserAndOwnerPasswords) {
    for (const Case& c : cases()) {
        // An empty keyUser marks a fixture the handler cannot open; Aes256IsRefusedAtSetUp covers
        // that case.
        if (c.keyUser.empty()) continue;  // unsupported files: below
        SCOPED_TRACE(c.name);
        Pdf_Crypt user;
        // createDecryptor returns nullptr on success; on failure the message from gf_GetError() is
        // streamed so the log shows why.
        ASSERT_EQ(user.createDecryptor(c.encrypt, c.idArray()), nullptr) << gf_GetError()->message;
        // owner starts at true, so the EXPECT_FALSE below shows that setPassword really writes
        // false when only the user password matches.
        bool owner = true;
        ASSERT_EQ(user.setPassword(c.user.c_str(), &owner), nullptr);
        EXPECT_FALSE(owner);
        EXPECT_EQ(tohex(fileKey(user)), tohex(c.keyUser));

        Pdf_Crypt byOwner;
        ASSERT_EQ(byOwner.createDecryptor(c.encrypt, c.idArray()), nullptr);
        // The same owner flag is reused here and must now turn true.
        ASSERT_EQ(byOwner.setPassword(c.owner.c_str(), &owner), nullptr);
        EXPECT_TRUE(owner);
        EXPECT_EQ(tohex(fileKey(byOwner)), tohex(c.keyOwner));

        // The two checks on their own: each password is only what it is.
        auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
        // byOwner already holds the owner-derived key, and each password is checked against its
        // own entry, so both calls succeed.
        EXPECT_EQ(byOwner.setUserPassword(bytes(c.user), static_cast<int>(c.user.size())), nullptr);
        EXPECT_EQ(byOwner.setOwnerPassword(bytes(c.owner), static_cast<int>(c.owner.size())), nullptr);
        // The owner password is not accepted as a user password. The error names the refusing
        // method, so a caller can tell which check failed.
        Gf_Error* e = byOwner.setUserPassword(bytes(c.owner), static_cast<int>(c.owner.size()));
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->function, "Pdf_Crypt::setUserPassword");
        e = byOwner.setOwnerPassword(bytes(c.user), static_cast<int>(c.user.size()));
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, "Wrong password.");
        EXPECT_STREQ(e->function, "Pdf_Crypt::setOwnerPassword");

        // A wrong password is refused and leaves the key found before, ready for another try.
        e = byOwner.setPassword("wrong", &owner);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, "Wrong password.");
        EXPECT_STREQ(e->function, "Pdf_Crypt::setPassword");
        // owner was still true from the earlier owner login, so this shows that a failed
        // setPassword clears the flag.
        EXPECT_FALSE(owner);
        EXPECT_EQ(tohex(fileKey(byOwner)), tohex(c.keyOwner));
    }
}

// Guards the fixture table: the named variants must exist. The parsed fields of two of them are
// then read without any password.
TEST(CryptHandler, FixturesCoverTheRevisionsAndOptions) {
    // The table must keep the variants the key tests rely on.
    for (const char* name : {"rc4-40", "rc4-128", "rc4-128-v4", "rc4-128-restricted", "rc4-128-latin1", "aes-128",
                             "aes-128-empty-user", "aes-128-cleartext-metadata", "aes-256"}) {
        // Only the presence of an encrypt dictionary is checked; findCase looks the fixture up by
        // name.
        const Case& c = findCase(cases(), name);
        EXPECT_TRUE(c.encrypt) << name;
    }
    Pdf_Crypt c40, meta, latin;
    ASSERT_EQ(c40.createDecryptor(findCase(cases(), "rc4-40").encrypt, findCase(cases(), "rc4-40").idArray()), nullptr);
    // rc4-40 parses as revision 2 with a 5-byte (40-bit) key. The object key length is 5 + 5 = 10,
    // from the standard handler's rule of key length plus five, capped at 16.
    EXPECT_EQ(c40.R, 2);
    EXPECT_EQ(c40.keyLength, 5);
    EXPECT_EQ(c40.objectKeyLength, 10);
    const Case& m = findCase(cases(), "aes-128-cleartext-metadata");
    ASSERT_EQ(meta.createDecryptor(m.encrypt, m.idArray()), nullptr);
    EXPECT_FALSE(meta.encryptMetadata);
    EXPECT_EQ(meta.method, 2);
    // A V 4 dictionary whose crypt filters are read ends up with V reported as 2, as the message
    // says.
    EXPECT_EQ(meta.V, 2) << "V 4 runs as V 2 once the crypt filters are read";
    // The latin1 fixture's user password is a single non-ASCII byte, so passwords must reach the
    // key derivation as raw bytes.
    EXPECT_EQ(findCase(cases(), "rc4-128-latin1").user, "\xe9");
}

TEST(CryptHandler, EmptyUserPasswordOpensAsUser) {
    const Case& c = findCase(cases(), "aes-128-empty-user");
    Pdf_Crypt crypt;
    ASSERT_EQ(crypt.createDecryptor(c.encrypt, c.idArray()), nullptr);
    bool owner = true;
    // The empty-user fixture opens as user with an empty string, and the nullptr call below shows
    // that a null password is treated the same way.
    ASSERT_EQ(crypt.setPassword("", &owner), nullptr);
    EXPECT_FALSE(owner);
    ASSERT_EQ(crypt.setPassword(nullptr, &owner), nullptr);
    EXPECT_FALSE(owner);
    EXPECT_EQ(tohex(fileKey(crypt)), tohex(c.keyUser));
    // And a file with a real user password does not open with an empty one.
    const Case& d = findCase(cases(), "aes-128");
    Pdf_Crypt other;
    ASSERT_EQ(other.createDecryptor(d.encrypt, d.idArray()), nullptr);
    // aes-128 has a non-empty user password, so the empty one is refused with the usual
    // wrong-password message.
    Gf_Error* e = other.setPassword("", &owner);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "Wrong password.");
}

TEST(CryptHandler, OnlyTheFirst32PasswordBytesCount) {
    // "user" completed with the padding string is 32 bytes; anything after them is ignored.
    const unsigned char padding[28] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00,
                                       0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6,
                                       0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE};
    // "user" (4 bytes) plus the 28 bytes gives the 32 bytes that count, followed by a 14-byte
    // tail, 46 bytes in all, which must give the same key as "user" alone.
    std::string password = "user" + std::string(reinterpret_cast<const char*>(padding), 28) + "tail beyond 32";
    // Both an RC4 fixture and an AES fixture are used, so the 32-byte limit is checked for each
    // key derivation.
    for (const char* name : {"rc4-40", "aes-128"}) {
        const Case& c = findCase(cases(), name);
        Pdf_Crypt crypt;
        ASSERT_EQ(crypt.createDecryptor(c.encrypt, c.idArray()), nullptr);
        EXPECT_EQ(crypt.setUserPassword(reinterpret_cast<const unsigned char*>(password.data()),
                                        static_cast<int>(password.size())),
                  nullptr)
            << name;
        EXPECT_EQ(tohex(fileKey(crypt)), tohex(c.keyUser)) << name;
        // A negative length counts as the empty password.
        EXPECT_NE(crypt.setUserPassword(reinterpret_cast<const unsigned char*>("user"), -3), nullptr);
    }
}

// Describes one broken set-up: the fixture to start from, a change made to a copy of its Encrypt
// dictionary and ID array, and the function name and message the resulting error must carry.
struct SetUpCase {
    const char* what;
    const char* base;  // fixture whose dictionary is changed
    // The change may replace either object outright, which is why both are passed by non-const
    // reference.
    void (*change)(Gf_ObjectR& dict, Gf_ObjectR& ids);
    const char* function;
    const char* message;
};

// Makes a string object of n 'x' bytes, used where an entry needs a string of a given length or a
// value of the wrong type.
Gf_ObjectR bytes(size_t n) { return Gf_ObjectR::newString(std::string(n, 'x').data(), static_cast<int>(n)); }

// Builds a crypt filter dictionary. A null cfm or a zero length leaves that entry out, so cases
// can test how a missing CFM or Length is read.
Gf_ObjectR cryptFilter(const char* cfm, int length) {
    Gf_ObjectR f = Gf_ObjectR::newDict();
    if (cfm) f.putItem("CFM", Gf_ObjectR::newName(cfm));
    if (length) f.putItem("Length", Gf_ObjectR::newInt(length));
    return f;
}

// Each entry breaks one thing in an otherwise valid fixture. The expected function shows which
// stage rejects it: parseEncDict for missing or mistyped entries, parseCryptFilter for StmF/StrF
// lookup, and createDecryptor for values and combinations.
const SetUpCase kSetUpCases[] = {
    {"public-key handler", "aes-128",
     [](Gf_ObjectR& d, Gf_ObjectR&) {
         // The whole dictionary is replaced, so only the non-standard Filter and SubFilter are
         // left to reject.
         d = Gf_ObjectR::newDict();
         d.putItem("Filter", Gf_ObjectR::newName("Adobe.PubSec"));
         d.putItem("SubFilter", Gf_ObjectR::newName("adbe.pkcs7.s5"));
         d.putItem("V", Gf_ObjectR::newInt(4));
     },
     "Pdf_Crypt::createDecryptor", "unsupported security handler: Adobe.PubSec"},
    {"V 3", "rc4-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("V", Gf_ObjectR::newInt(3)); },
     "Pdf_Crypt::createDecryptor", "unsupported encryption algorithm: 3"},
    {"V 0", "rc4-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("V", Gf_ObjectR::newInt(0)); },
     "Pdf_Crypt::createDecryptor", "unsupported encryption algorithm: 0"},
    {"no V", "rc4-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.deleteItem("V"); }, "Pdf_Crypt::createDecryptor",
     "unsupported encryption algorithm: 0"},
    {"StmF Identity", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("StmF", Gf_ObjectR::newName("Identity")); },
     "Pdf_Crypt::parseCryptFilter", "corrupt encryption filter dictionary"},
    {"StrF absent", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.deleteItem("StrF"); },
     "Pdf_Crypt::parseCryptFilter", "corrupt encryption filter dictionary"},
    {"V 4 without CF", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.deleteItem("CF"); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"AESV2 streams, V2 strings", "aes-128",
     [](Gf_ObjectR& d, Gf_ObjectR&) {
         // StmF still names StdCF (AESV2), while StrF is pointed at a new RC4 filter, so streams
         // and strings would use different methods.
         d.getItem("CF").putItem("RC4", cryptFilter("V2", 16));
         d.putItem("StrF", Gf_ObjectR::newName("RC4"));
     },
     "Pdf_Crypt::createDecryptor", "stream encryption algorithm (AESV2) != string encryption algorithm(V2)"},
    {"AESV3 crypt filter", "aes-128",
     [](Gf_ObjectR& d, Gf_ObjectR&) { d.getItem("CF").putItem("StdCF", cryptFilter("AESV3", 32)); },
     "Pdf_Crypt::createDecryptor", "unsupported stream encryption method: AESV3"},
    {"CFM None", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.getItem("CF").putItem("StdCF", cryptFilter("None", 16)); },
     "Pdf_Crypt::createDecryptor", "unsupported stream encryption method: None"},
    {"string method None", "aes-128",
     [](Gf_ObjectR& d, Gf_ObjectR&) {
         // A CFM None filter is used for strings only. Its Length is left out because cryptFilter
         // skips zero.
         d.getItem("CF").putItem("Plain", cryptFilter("None", 0));
         d.putItem("StrF", Gf_ObjectR::newName("Plain"));
     },
     "Pdf_Crypt::createDecryptor", "unsupported string encryption: None"},
    {"RC4 filters of different lengths", "rc4-128-v4",
     [](Gf_ObjectR& d, Gf_ObjectR&) {
         // StdCF in rc4-128-v4 is 128 bits, so a 40-bit string filter gives the "128 vs. 40"
         // mismatch.
         d.getItem("CF").putItem("Short", cryptFilter("V2", 40));
         d.putItem("StrF", Gf_ObjectR::newName("Short"));
     },
     "Pdf_Crypt::createDecryptor", "unsupport encryption key lengths: 128 vs. 40"},
    {"Length 129", "rc4-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("Length", Gf_ObjectR::newInt(129)); },
     "Pdf_Crypt::createDecryptor", "corrupt encryption dictionary"},
    {"Length 136", "rc4-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("Length", Gf_ObjectR::newInt(136)); },
     "Pdf_Crypt::createDecryptor", "corrupt encryption dictionary"},
    {"Length -8", "rc4-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("Length", Gf_ObjectR::newInt(-8)); },
     "Pdf_Crypt::createDecryptor", "corrupt encryption dictionary"},
    {"RC4 crypt filter Length 4 (32 bits)", "rc4-128-v4",
     [](Gf_ObjectR& d, Gf_ObjectR&) { d.getItem("CF").putItem("StdCF", cryptFilter("V2", 4)); },
     "Pdf_Crypt::createDecryptor", "corrupt encryption dictionary"},
    {"O of 31 bytes", "rc4-40", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("O", bytes(31)); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"U a name", "rc4-40", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("U", Gf_ObjectR::newName("U")); },
     "Pdf_Crypt::parseEncDict", "corrupt encryption dictionary"},
    {"no P", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.deleteItem("P"); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"no R", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.deleteItem("R"); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"no Filter", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.deleteItem("Filter"); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"V a string", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("V", bytes(1)); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"EncryptMetadata a number", "aes-128",
     [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("EncryptMetadata", Gf_ObjectR::newInt(0)); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"Encrypt not a dictionary", "aes-128", [](Gf_ObjectR& d, Gf_ObjectR&) { d = Gf_ObjectR::newArray(0); },
     "Pdf_Crypt::parseEncDict", "corrupt encryption dictionary"},
    {"reference without a resolver", "rc4-128",
     [](Gf_ObjectR& d, Gf_ObjectR&) { d.putItem("Length", Gf_ObjectR::newIndirect(9, 0)); }, "Pdf_Crypt::parseEncDict",
     "corrupt encryption dictionary"},
    {"ID of one string", "aes-128",
     [](Gf_ObjectR&, Gf_ObjectR& ids) {
         // The first ID string is kept before ids is rebound, so the one-element array still holds
         // a valid string.
         Gf_ObjectR first = ids.getAt(0);
         ids = Gf_ObjectR::newArray(1);
         ids.pushItem(first);
     },
     "Pdf_Crypt::createDecryptor", "corrupt encryption dictionary"},
    {"ID not an array", "aes-128", [](Gf_ObjectR&, Gf_ObjectR& ids) { ids = ids.getAt(0); },
     "Pdf_Crypt::createDecryptor", "corrupt encryption dictionary"},
    {"ID starting with a number", "aes-128",
     [](Gf_ObjectR&, Gf_ObjectR& ids) {
         // The second string is kept so that only the type of the first element is wrong.
         Gf_ObjectR second = ids.getAt(1);
         ids = Gf_ObjectR::newArray(2);
         ids.pushItem(Gf_ObjectR::newInt(1));
         ids.pushItem(second);
     },
     "Pdf_Crypt::createDecryptor", "corrupt encryption dictionary"},
};

// For every broken set-up, createDecryptor must fail with the expected function and message and
// leave method at 0. Later password attempts and cryptStream must then fail too, without trying
// any keys.
TEST(CryptHandler, SetUpFailuresAndTheirMessages) {
    for (const auto& t : kSetUpCases) {
        SCOPED_TRACE(t.what);
        const Case& c = findCase(cases(), t.base);
        // The change works on a copy, because the fixture table is shared by every test and by
        // later rows of this loop.
        Gf_ObjectR dict = copyDict(c.encrypt);
        Gf_ObjectR ids = c.idArray();
        t.change(dict, ids);
        Pdf_Crypt crypt;
        Gf_Error* e = crypt.createDecryptor(dict, ids);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, t.message);
        EXPECT_STREQ(e->function, t.function);
        EXPECT_EQ(crypt.method, 0);
        // The password test reports the same failure, never a wrong password.
        for (const std::string& pw : {c.user, c.owner, std::string("wrong")}) {
            bool owner = true;
            e = crypt.setPassword(pw.c_str(), &owner);
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->message, t.message);
            EXPECT_FALSE(owner);
        }
        // A non-null dummy value lets the test see that a failed cryptStream writes nullptr into
        // its output pointer. The test never dereferences it.
        Gf_Filter* f = reinterpret_cast<Gf_Filter*>(1);
        e = crypt.cryptStream(&f, 1, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->message, "unknown crypt algorithm");
        EXPECT_EQ(f, nullptr);
    }
}

// The aes-256 fixture is parsed but refused because of its algorithm number, 5. A password attempt
// afterwards repeats that reason and never reports a wrong password.
TEST(CryptHandler, Aes256IsRefusedAtSetUp) {
    const Case& c = findCase(cases(), "aes-256");
    Pdf_Crypt crypt;
    Gf_Error* e = crypt.createDecryptor(c.encrypt, c.idArray());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "unsupported encryption algorithm: 5");
    EXPECT_STREQ(e->function, "Pdf_Crypt::createDecryptor");
    bool owner = true;
    e = crypt.setPassword(c.user.c_str(), &owner);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "unsupported encryption algorithm: 5");
    EXPECT_EQ(std::string(e->message).find("Wrong"), std::string::npos);
}

// Variations that the handler reads leniently: each must still set up and give the owner key of
// the unchanged fixture.
TEST(CryptHandler, LenientReadingsThatKeepValidFilesOpen) {
    const struct {
        const char* what;
        const char* base;
        void (*change)(Gf_ObjectR& dict);
    } cases_[] = {
        // AESV2 is always 128 bits: a crypt filter without Length (40 by default) must not
        // shorten the key, nor may two crypt filters that disagree on it.
        {"AESV2 crypt filter without Length", "aes-128",
         [](Gf_ObjectR& d) { d.getItem("CF").getItem("StdCF").deleteItem("Length"); }},
        {"AESV2 crypt filters of different lengths", "aes-128",
         [](Gf_ObjectR& d) {
             // The second AESV2 filter has no Length and is used for strings, so the two filters
             // disagree on length and the key must still be 128 bits.
             d.getItem("CF").putItem("Other", cryptFilter("AESV2", 0));
             d.putItem("StrF", Gf_ObjectR::newName("Other"));
         }},
        // Crypt filter lengths in bytes.
        {"RC4 crypt filter Length 16 bytes", "rc4-128-v4", [](Gf_ObjectR&) {}},
        {"RC4 crypt filter Length 128 bits", "rc4-128-v4",
         [](Gf_ObjectR& d) { d.getItem("CF").getItem("StdCF").putItem("Length", Gf_ObjectR::newInt(128)); }},
        // P written as an unsigned 32-bit number (read as a real, beyond the int range).
        {"P unsigned", "aes-128", [](Gf_ObjectR& d) { d.putItem("P", Gf_ObjectR::newReal(4294967292.0)); }},
    };
    for (const auto& t : cases_) {
        SCOPED_TRACE(t.what);
        const Case& c = findCase(cases(), t.base);
        Gf_ObjectR dict = copyDict(c.encrypt);
        t.change(dict);
        Pdf_Crypt crypt;
        ASSERT_EQ(crypt.createDecryptor(dict, c.idArray()), nullptr) << gf_GetError()->message;
        // owner starts false here, so EXPECT_TRUE shows that setPassword set it.
        bool owner = false;
        ASSERT_EQ(crypt.setPassword(c.owner.c_str(), &owner), nullptr);
        EXPECT_TRUE(owner);
        EXPECT_EQ(tohex(fileKey(crypt)), tohex(c.keyOwner));
    }
}

// O and Length are replaced by references 12 and 13, and the dictionary itself is passed as
// reference 11. Set-up and the key can only succeed if every one of them goes through the
// resolver.
TEST(CryptHandler, ResolverLoadsReferencedEntries) {
    const Case& c = findCase(cases(), "rc4-128");
    Gf_ObjectR dict = copyDict(c.encrypt);
    Gf_ObjectR o = dict.getItem("O");
    dict.putItem("O", Gf_ObjectR::newIndirect(12, 0));
    dict.putItem("Length", Gf_ObjectR::newIndirect(13, 0));
    Pdf_Crypt crypt;
    crypt.setResolver([&](const Gf_ObjectR& h) -> Gf_ObjectR {
        // Direct objects pass through unchanged, and unknown object numbers resolve to an empty
        // object.
        if (!h.isType(GF_INDIRECT)) return h;
        if (h.toObjNum() == 11) return dict;
        if (h.toObjNum() == 12) return o;
        // This value stands in for the dictionary's own Length, which the key derivation reads.
        if (h.toObjNum() == 13) return Gf_ObjectR::newInt(128);
        return Gf_ObjectR();
    });
    ASSERT_EQ(crypt.createDecryptor(Gf_ObjectR::newIndirect(11, 0), c.idArray()), nullptr);
    bool owner;
    ASSERT_EQ(crypt.setPassword(c.user.c_str(), &owner), nullptr);
    EXPECT_EQ(tohex(fileKey(crypt)), tohex(c.keyUser));
    // getEncrypt gives the resolved dictionary, not reference 11, and getId gives the first ID
    // string.
    EXPECT_EQ(crypt.getEncrypt(), dict);
    EXPECT_EQ(bytesOf(crypt.getId()), c.id0);
}

// An opened handler for a fixture, by its user password.
std::unique_ptr<Pdf_Crypt> opened(const Case& c, Gf_CryptDirection direction = GF_CRYPT_DECRYPT) {
    auto crypt = std::make_unique<Pdf_Crypt>(direction);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(crypt->createDecryptor(c.encrypt, c.idArray()), nullptr);
    bool owner;
    EXPECT_EQ(crypt->setPassword(c.user.c_str(), &owner), nullptr);
    return crypt;
}

// Puts both stored strings of each fixture into one dictionary, one of them inside a nested array
// next to a name and an integer. A single cryptObject call must decrypt both and leave the other
// types alone.
TEST(CryptHandler, StringsOfEveryFixtureDecryptToQpdfsText) {
    for (const Case& c : cases()) {
        if (c.keyUser.empty()) continue;
        SCOPED_TRACE(c.name);
        auto crypt = opened(c);
        ASSERT_EQ(c.strings.size(), 2u);
        // Both strings of the information dictionary, inside a dictionary and an array.
        Gf_ObjectR info = Gf_ObjectR::newDict();
        Gf_ObjectR list = Gf_ObjectR::newArray(2);
        list.pushItem(str(c.strings[1].stored));
        list.pushItem(Gf_ObjectR::newName("Kept"));
        info.putItem("Title", str(c.strings[0].stored));
        info.putItem("List", list);
        info.putItem("Count", Gf_ObjectR::newInt(3));
        // Both strings are decrypted with the first sample's number and generation, so the test
        // relies on each fixture's two samples sharing them.
        crypt->cryptObject(info, c.strings[0].num, c.strings[0].gen);
        EXPECT_EQ(tohex(bytesOf(info.getItem("Title"))), tohex(c.strings[0].plain));
        EXPECT_EQ(tohex(bytesOf(list.getAt(0))), tohex(c.strings[1].plain));
        EXPECT_STREQ(list.getAt(1).toName(), "Kept");
        // The byte just past the plain text must be 0, so the buffer can still be read as a C
        // string.
        EXPECT_EQ(info.getItem("Title").toStrBuf()[c.strings[0].plain.size()], 0) << "text stays terminated";
    }
}

TEST(CryptHandler, ObjectKeysDependOnNumberAndGeneration) {
    const Case& c = findCase(cases(), "rc4-40");
    auto crypt = opened(c);
    Gf_ObjectR s = str(c.strings[0].stored);
    // Generation plus one gives a different object key, so the same bytes no longer decrypt to the
    // plain text.
    crypt->cryptObject(s, c.strings[0].num, c.strings[0].gen + 1);
    EXPECT_NE(bytesOf(s), c.strings[0].plain);
    unsigned char a[16], b[16];
    crypt->computeObjectKey(5, 0, a);
    // 5 and 5 + 2^24 = 16777221 differ only in the fourth byte, so they must give identical
    // 16-byte keys.
    crypt->computeObjectKey(5 + (1 << 24), 0, b);
    EXPECT_EQ(std::memcmp(a, b, 16), 0) << "only the low three bytes of the number count";
}

TEST(CryptHandler, AesStringEdgeCases) {
    const Case& c = findCase(cases(), "aes-128");
    auto crypt = opened(c);
    const int num = 7, gen = 0;
    // Encrypts with object 7, generation 0, and returns the IV-prefixed ciphertext as a string;
    // decrypted below uses the same object.
    auto encrypted = [&](const std::string& plain) {
        std::vector<unsigned char> out;
        EXPECT_EQ(crypt->encryptString(plain.data(), static_cast<int>(plain.size()), num, gen, &out), nullptr);
        return std::string(out.begin(), out.end());
    };
    auto decrypted = [&](const std::string& stored) {
        Gf_ObjectR s = str(stored);
        crypt->cryptObject(s, num, gen);
        return bytesOf(s);
    };
    // IV plus one block holds at most 15 bytes of text.
    std::string one = encrypted("fifteen bytes!!");
    // 16 bytes of IV plus one 16-byte block: 15 bytes of text plus one padding byte fill that
    // block.
    ASSERT_EQ(one.size(), 32u);
    EXPECT_EQ(decrypted(one), "fifteen bytes!!");
    // Empty text encrypts to an IV and one full padding block, and decrypts back to empty.
    EXPECT_EQ(decrypted(encrypted("")), "");
    // A whole block of text gets a whole block of padding.
    EXPECT_EQ(encrypted(std::string(16, 'a')).size(), 48u);
    EXPECT_EQ(decrypted(encrypted(std::string(16, 'a'))), std::string(16, 'a'));
    // 16 bytes or fewer: nothing to decrypt, left alone.
    EXPECT_EQ(decrypted("0123456789abcdef"), "0123456789abcdef");
    EXPECT_EQ(decrypted("short"), "short");
    // A ragged tail after the whole blocks is dropped, never passed on as text.
    std::string two = encrypted("twenty bytes of text");
    // 20 bytes of text pad to 32, plus the 16-byte IV, gives 48.
    ASSERT_EQ(two.size(), 48u);
    // 53 bytes: the 48 whole-block bytes decrypt and the 5 extra are discarded.
    EXPECT_EQ(decrypted(two + "12345"), "twenty bytes of text");
    // 21 bytes hold an IV and only a partial block, so the result is empty rather than the input,
    // unlike the 5-byte "short" above.
    EXPECT_EQ(decrypted(one.substr(0, 16) + "12345"), "") << "IV and a partial block";
    // A last byte that cannot be padding (0 or above 16) cuts nothing.
    std::string text(31, 'z');
    text += '\x20';
    std::string cut = encrypted(text).substr(0, 48);  // without the padding block
    EXPECT_EQ(decrypted(cut), text);
    // A last byte of 0 is not valid padding either, so the full 32 bytes come back.
    text.back() = '\0';
    cut = encrypted(text).substr(0, 48);
    EXPECT_EQ(decrypted(cut), text);
    // Two encryptions of the same text use different IVs.
    EXPECT_NE(encrypted("same"), encrypted("same"));
}

// For each openable fixture, a writing handler takes the reader's file key and encrypts a nested
// object into a new copy. The source keeps its plain strings, the reference is unchanged, and the
// reader decrypts the copy back.
TEST(CryptHandler, WritingHandlerEncryptsCopiesThatReadBack) {
    for (const Case& c : cases()) {
        if (c.keyUser.empty()) continue;
        SCOPED_TRACE(c.name);
        auto reader = opened(c);
        Pdf_Crypt writer(GF_CRYPT_ENCRYPT);
        ASSERT_EQ(writer.createDecryptor(c.encrypt, c.idArray()), nullptr);
        // The writer has been given no password, so the key found by the reader's password is
        // copied in after its own set-up.
        writer.copyFileKey(*reader);

        Gf_ObjectR inner = Gf_ObjectR::newDict();
        inner.putItem("Deep", str(c.strings[1].plain));
        Gf_ObjectR arr = Gf_ObjectR::newArray(3);
        arr.pushItem(str(c.strings[0].plain));
        arr.pushItem(Gf_ObjectR::newIndirect(4, 0));
        arr.pushItem(inner);
        Gf_ObjectR obj = Gf_ObjectR::newDict();
        obj.putItem("A", arr);
        obj.putItem("T", str("x"));

        Gf_ObjectR copy;
        // Encrypts with object 12, generation 0; the reader below must decrypt with the same pair.
        ASSERT_EQ(writer.encryptObject(obj, 12, 0, &copy), nullptr);
        ASSERT_TRUE(copy.isType(GF_DICT));
        // The source keeps its plain strings.
        EXPECT_EQ(bytesOf(arr.getAt(0)), c.strings[0].plain);
        EXPECT_EQ(bytesOf(inner.getItem("Deep")), c.strings[1].plain);
        EXPECT_NE(copy.getItem("A"), arr);
        EXPECT_NE(bytesOf(copy.getItem("A").getAt(0)), c.strings[0].plain);
        // Indirect references are copied as they are, not encrypted.
        EXPECT_EQ(copy.getItem("A").getAt(1).toObjNum(), 4);

        reader->cryptObject(copy, 12, 0);
        EXPECT_EQ(bytesOf(copy.getItem("A").getAt(0)), c.strings[0].plain);
        EXPECT_EQ(bytesOf(copy.getItem("A").getAt(2).getItem("Deep")), c.strings[1].plain);
        EXPECT_EQ(bytesOf(copy.getItem("T")), "x");
    }
}

// Each of the rc4-128 fixture's samples is encrypted with its own number and generation and must
// match the stored bytes exactly.
TEST(CryptHandler, RC4WritingReproducesTheFilesOwnStrings) {
    // RC4 has no IV: encrypting qpdf's plain text must give the file's bytes exactly.
    const Case& c = findCase(cases(), "rc4-128");
    auto reader = opened(c);
    Pdf_Crypt writer(GF_CRYPT_ENCRYPT);
    ASSERT_EQ(writer.createDecryptor(c.encrypt, c.idArray()), nullptr);
    writer.copyFileKey(*reader);
    for (const Sample& s : c.strings) {
        std::vector<unsigned char> out;
        ASSERT_EQ(writer.encryptString(s.plain.data(), static_cast<int>(s.plain.size()), s.num, s.gen, &out), nullptr);
        EXPECT_EQ(tohex(std::string(out.begin(), out.end())), tohex(s.stored));
    }
}

}  // namespace
