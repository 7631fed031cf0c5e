// The encrypted fixture table (tests/fixtures/crypt/cases.txt, made by make_fixtures.py from
// qpdf's view of each file) and small helpers shared by the security-handler tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "objects/object.h"
#include "paths.h"

namespace crypttest {

// Turns each pair of hex digits into one byte. The loop needs two characters, so a trailing odd
// digit is skipped: for "0a1" only i = 0 runs, giving the single byte 0x0a. An empty string gives
// no bytes.
inline std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Writes two lowercase digits per byte, high nibble first. For example 0xa7 is 167: 167 >> 4 = 10
// gives 'a', and 167 & 15 = 7 gives '7'.
inline std::string tohex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// One encrypted value of a fixture. num and gen are handed to the handler's per-object calls along
// with the stored bytes.
struct Sample {
    int num = 0;
    int gen = 0;
    std::string stored;  // as in the file
    std::string plain;   // as qpdf reads it
};

// Everything one fixture row set gives: the Encrypt dictionary and the IDs needed to set up a
// handler, both passwords, the key each password should derive, and the samples to check.
struct Case {
    std::string name;
    Gf_ObjectR encrypt;  // the Encrypt dictionary, rebuilt from the table
    std::string id0, id1;
    std::string user, owner;        // password bytes
    std::string keyUser, keyOwner;  // file keys qpdf derives (empty for unsupported files)
    std::vector<Sample> streams;
    std::vector<Sample> strings;

    // A two-element array, id0 then id1, as byte strings. It is passed beside the Encrypt
    // dictionary when a handler is set up.
    Gf_ObjectR idArray() const {
        Gf_ObjectR a = Gf_ObjectR::newArray(2);
        a.pushItem(Gf_ObjectR::newString(id0.data(), static_cast<int>(id0.size())));
        a.pushItem(Gf_ObjectR::newString(id1.data(), static_cast<int>(id1.size())));
        return a;
    }
};

// Stores value under a slash-separated path of dictionary keys, making the inner dictionaries.
inline void putPath(Gf_ObjectR dict, const std::string& path, const Gf_ObjectR& value) {
    // For "A/B" with no A stored, a new dictionary is put under A and value goes under B inside
    // it. An existing A is reused, so later paths with the same head add to one inner dictionary.
    size_t slash = path.find('/');
    if (slash == std::string::npos) {
        dict.putItem(path.c_str(), value);
        return;
    }
    std::string head = path.substr(0, slash);
    Gf_ObjectR inner = dict.getItem(head.c_str());
    if (!inner) {
        inner = Gf_ObjectR::newDict();
        dict.putItem(head.c_str(), inner);
    }
    putPath(inner, path.substr(slash + 1), value);
}

// Reads one directive per line and skips blank and '#' lines. "case" starts a fresh Case that the
// following lines fill, and "end" appends it, so only cases closed by "end" are returned.
inline std::vector<Case> loadCases() {
    std::ifstream in(testpaths::fixture("crypt/cases.txt"));
    // This is a nonfatal failure: the loop then reads nothing, and the count check below fails as
    // well.
    EXPECT_TRUE(in.good()) << "missing crypt/cases.txt";
    std::vector<Case> cases;
    std::string line;
    Case c;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        if (!(words >> tag) || tag[0] == '#') continue;
        if (tag == "case") {
            c = Case();
            words >> c.name;
            c.encrypt = Gf_ObjectR::newDict();
        } else if (tag == "enc") {
            // Each "enc" line sets one Encrypt entry: a slash path, a type (int, name, bool or
            // string) and the value, with strings in hex.
            std::string path, type, value;
            words >> path >> type >> value;
            Gf_ObjectR v;
            if (type == "int") v = Gf_ObjectR::newInt(std::stoi(value));
            else if (type == "name") v = Gf_ObjectR::newName(value.c_str());
            else if (type == "bool") v = Gf_ObjectR::newBool(value == "true");
            else if (type == "string") {
                std::string bytes = unhex(value);
                v = Gf_ObjectR::newString(bytes.data(), static_cast<int>(bytes.size()));
            }
            putPath(c.encrypt, path, v);
        } else if (tag == "stream" || tag == "string") {
            Sample s;
            std::string stored, plain;
            // The object and generation numbers, then the stored and the plain bytes, both in hex.
            words >> s.num >> s.gen >> stored >> plain;
            s.stored = unhex(stored);
            s.plain = unhex(plain);
            (tag == "stream" ? c.streams : c.strings).push_back(s);
        } else if (tag == "end") {
            cases.push_back(c);
        } else {
            std::string value;
            words >> value;  // may be empty (an empty password)
            if (tag == "id0") c.id0 = unhex(value);
            else if (tag == "id1") c.id1 = unhex(value);
            else if (tag == "user") c.user = unhex(value);
            else if (tag == "owner") c.owner = unhex(value);
            else if (tag == "key-user") c.keyUser = unhex(value);
            else if (tag == "key-owner") c.keyOwner = unhex(value);
        }
    }
    EXPECT_GE(cases.size(), 9u);
    return cases;
}

// Returns a reference into cases, so the vector must outlive it. When no case matches, it records
// a nonfatal failure and returns a shared empty Case, so the test can go on.
inline const Case& findCase(const std::vector<Case>& cases, const std::string& name) {
    for (const auto& c : cases)
        if (c.name == name) return c;
    ADD_FAILURE() << "no fixture case " << name;
    static Case none;
    return none;
}

}  // namespace crypttest

namespace crypttest {

// A copy of a dictionary tree (dictionaries copied, everything else shared), for tests that
// change entries of a fixture's Encrypt dictionary.
inline Gf_ObjectR copyDict(const Gf_ObjectR& d) {
    // Only nested dictionaries are copied. Entries of the copy can be changed or added without
    // touching the fixture, but arrays and strings inside it are the same objects.
    Gf_ObjectR out = Gf_ObjectR::newDict();
    for (const auto& entry : d.dict().items)
        out.dict().items[entry.first] = entry.second.isType(GF_DICT) ? copyDict(entry.second) : entry.second;
    return out;
}

// The length is passed, so every byte is kept, zero bytes included.
inline Gf_ObjectR str(const std::string& bytes) {
    return Gf_ObjectR::newString(bytes.data(), static_cast<int>(bytes.size()));
}

// Reads the bytes back by the stored length; this is the inverse of str.
inline std::string bytesOf(const Gf_ObjectR& s) { return std::string(s.toStrBuf(), static_cast<size_t>(s.toStrLen())); }

}  // namespace crypttest
