/*
 * Checks the reference-counted object handle Gf_ObjectR and the dictionary and array operations
 * reached through it. Member accessors such as toInt throw TypeInvalid on a null handle or on the
 * wrong type. The free gf_To* functions return zero, false or an empty string in those cases, and
 * the as* views return a null handle. The count field, read through operator->, follows how many
 * handles and containers hold an object, so copies, replacements and container teardown are
 * checked by watching it rise and fall. Dictionary and array writes report a bad key or target by
 * returning a Gf_Error instead of throwing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "objects/object.h"

namespace {

TEST(ObjectHandle, NullHandleHasDefaultsAndThrowsOnTypedAccess) {
    Gf_ObjectR h;
    // None of the type codes from 0 to 8 match a null handle.
    for (int code = 0; code <= 8; ++code) EXPECT_FALSE(h.isType(code)) << code;
    EXPECT_TRUE(h.asName().isNull());
    EXPECT_TRUE(h.asDict().isNull());
    EXPECT_TRUE(h.asArray().isNull());
    EXPECT_TRUE(h.asPointer().isNull());
    EXPECT_FALSE(gf_ToBool(h));
    EXPECT_EQ(gf_ToInt(h), 0);
    EXPECT_EQ(gf_ToReal(h), 0.0);
    EXPECT_STREQ(gf_ToName(h), "");
    EXPECT_STREQ(gf_ToStrBuf(h), "");
    EXPECT_EQ(gf_ToStrLen(h), 0);
    EXPECT_EQ(gf_ToObjNum(h), 0);
    EXPECT_EQ(gf_ToGenNum(h), 0);
    EXPECT_THROW(h.toInt(), Gf_ObjectR::TypeInvalid);
    EXPECT_THROW(h.toName(), Gf_ObjectR::TypeInvalid);
    EXPECT_THROW(h.dictSize(), Gf_ObjectR::TypeInvalid);
    EXPECT_THROW(h.getItem("Type"), Gf_ObjectR::TypeInvalid);
    EXPECT_THROW(h.getAt(0), Gf_ObjectR::TypeInvalid);
}

TEST(ObjectHandle, WrongTypeThrowsButFreeAccessorsDefault) {
    Gf_ObjectR name = Gf_ObjectR::newName("Page");
    EXPECT_THROW(name.toInt(), Gf_ObjectR::TypeInvalid);
    EXPECT_EQ(gf_ToInt(name), 0);
    Gf_ObjectR num = Gf_ObjectR::newInt(7);
    EXPECT_STREQ(gf_ToStrBuf(num), "");
    EXPECT_EQ(gf_ToStrLen(num), 0);
    EXPECT_THROW(num.toStrBuf(), Gf_ObjectR::TypeInvalid);
    // A view that matches the stored type returns the same object, not a converted copy.
    EXPECT_TRUE(num.asNumeric() == num);
    EXPECT_TRUE(num.asString().isNull());
}

TEST(ObjectHandle, IntegerViewOfReals) {
    struct Case {
        double in;
        int out;
    } cases[] = {{2.5, 3}, {2.4, 2}, {-2.5, -2}, {-2.7, -2}, {0.0, 0}, {1e20, 2147483647}, {-1e20, -2147483647 - 1}};
    for (const auto& c : cases) {
        Gf_ObjectR r = Gf_ObjectR::newReal(c.in);
        EXPECT_EQ(r.toInt(), c.out) << c.in;
        EXPECT_EQ(gf_ToInt(r), c.out) << c.in;
    }
    EXPECT_EQ(Gf_ObjectR::newInt(-5).toReal(), -5.0);
    EXPECT_FALSE(Gf_ObjectR::newInt(1).isReal());
    EXPECT_TRUE(Gf_ObjectR::newReal(1).isReal());
}

TEST(ObjectHandle, CountsFollowCopiesAssignmentsAndSelfAssignment) {
    Gf_ObjectR a = Gf_ObjectR::newName("X");
    EXPECT_EQ(a->count, 1u);
    {
        Gf_ObjectR b = a;
        EXPECT_EQ(a->count, 2u);
        b = a;  // another handle of the same object
        EXPECT_EQ(a->count, 2u);
        Gf_ObjectR& self = b;
        // Self-assignment through a reference must not change the count, even while another handle
        // shares the object.
        b = self;
        EXPECT_EQ(a->count, 2u);
    }
    EXPECT_EQ(a->count, 1u);
    Gf_ObjectR& alias = a;
    // When this handle is the only holder, self-assignment must not release the object before
    // re-taking it. The later toName shows it is still alive.
    a = alias;
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a->count, 1u);
    EXPECT_STREQ(a.toName(), "X");
}

TEST(Dict, KeysIterateInByteOrder) {
    Gf_ObjectR d = Gf_ObjectR::newDict(3);
    d.putItem("Type", Gf_ObjectR::newName("Page"));
    d.putItem("Length", Gf_ObjectR::newInt(3));
    d.putItem("Filter", Gf_ObjectR::newName("FlateDecode"));
    d.putItem("a", Gf_ObjectR::newInt(1));
    d.putItem("Fi", Gf_ObjectR::newInt(2));
    // Byte order puts a prefix before its longer keys ("Fi" before "Filter") and every uppercase
    // key before "a".
    const char* expected[] = {"Fi", "Filter", "Length", "Type", "a"};
    ASSERT_EQ(d.dictSize(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(d.keyAt(i).toName(), expected[i]);
    EXPECT_TRUE(d.keyAt(5).isNull());
    EXPECT_TRUE(d.keyAt(-1).isNull());
    EXPECT_TRUE(d.valueAt(5).isNull());
    // Length is the third key in sorted order, so index 2 holds its value 3.
    EXPECT_EQ(d.valueAt(2).toInt(), 3);
}

TEST(Dict, ReplacingAValueReleasesTheOldOne) {
    Gf_ObjectR d = Gf_ObjectR::newDict();
    Gf_ObjectR first = Gf_ObjectR::newInt(1);
    d.putItem("K", first);
    // The dictionary takes its own reference, so the count is the test's handle plus the
    // dictionary's.
    EXPECT_EQ(first->count, 2u);
    d.putItem("K", Gf_ObjectR::newInt(2));
    EXPECT_EQ(first->count, 1u);
    EXPECT_EQ(d.dictSize(), 1);
    EXPECT_EQ(d.getItem("K").toInt(), 2);
    // Putting a value that only the dictionary held, under its own key, keeps it alive.
    d.putItem("K", d.getItem("K"));
    EXPECT_EQ(d.getItem("K").toInt(), 2);
    d.deleteItem("K");
    // Deleting a key that is not there does nothing and returns normally.
    d.deleteItem("absent");
    EXPECT_EQ(d.dictSize(), 0);
}

TEST(Dict, ObjectKeysAndAlternatives) {
    Gf_ObjectR d = Gf_ObjectR::newDict();
    const char ab[] = {'a', 0, 'b'};
    // The string key holds a, NUL, b, yet lookups by the C string "a" and by the name a both find
    // it.
    EXPECT_EQ(d.putItem(Gf_ObjectR::newString(ab, 3), Gf_ObjectR::newInt(9)), nullptr);
    EXPECT_EQ(d.getItem("a").toInt(), 9);
    EXPECT_EQ(d.getItem(Gf_ObjectR::newString(ab, 3)).toInt(), 9);
    EXPECT_EQ(d.getItem(Gf_ObjectR::newName("a")).toInt(), 9);
    EXPECT_TRUE(d.getItem(Gf_ObjectR::newInt(1)).isNull());
    EXPECT_TRUE(d.getItem(Gf_ObjectR()).isNull());

    // Keys other than strings and names are refused with an error, and the dictionary keeps its
    // single entry.
    Gf_Error* e = d.putItem(Gf_ObjectR::newInt(3), Gf_ObjectR::newInt(1));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "typecheck in Dict::PutItem");
    EXPECT_STREQ(e->function, "Gf_Dict::putItem");
    EXPECT_EQ(d.dictSize(), 1);

    d.putItem("F", Gf_ObjectR::newName("Fl"));
    // getItemAlt uses the second key only while the first is absent; once Filter exists, it wins
    // over F.
    EXPECT_STREQ(d.getItemAlt("Filter", "F").toName(), "Fl");
    d.putItem("Filter", Gf_ObjectR::newName("FlateDecode"));
    EXPECT_STREQ(d.getItemAlt("Filter", "F").toName(), "FlateDecode");
}

TEST(Array, PushGetAndBounds) {
    Gf_ObjectR a = Gf_ObjectR::newArray(0);
    EXPECT_EQ(a.arraySize(), 0);
    EXPECT_EQ(a.pushItem(Gf_ObjectR::newInt(1)), nullptr);
    a.pushItem(Gf_ObjectR::newIndirect(4, 0));
    EXPECT_EQ(a.arraySize(), 2);
    EXPECT_EQ(a.getAt(1).toObjNum(), 4);
    // Casting -1 to unsigned gives the largest index, which lands out of range and yields a null
    // handle instead of failing.
    EXPECT_TRUE(a.getAt(static_cast<unsigned>(-1)).isNull());
    EXPECT_TRUE(a.getAt(2).isNull());

    Gf_ObjectR notArray = Gf_ObjectR::newDict();
    Gf_Error* e = notArray.pushItem(Gf_ObjectR::newInt(1));
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->message, "typecheck in arraypush");
}

TEST(Objects, FactoriesAndPayloads) {
    const char bytes[] = {'x', 0, 'y'};
    Gf_ObjectR s = Gf_ObjectR::newString(bytes, 3);
    EXPECT_EQ(s.toStrLen(), 3);
    EXPECT_EQ(std::memcmp(s.toStrBuf(), bytes, 3), 0);
    // The string buffer keeps its embedded NUL and ends with an extra zero byte after its length.
    EXPECT_EQ(s.toStrBuf()[3], 0);
    int marker = 0;
    EXPECT_EQ(Gf_ObjectR::newPointer(&marker).toPointer(), &marker);
    EXPECT_TRUE(Gf_ObjectR::newBool(true).toBool());
    EXPECT_TRUE(Gf_ObjectR::newNull().isType(GF_NULL));
    Gf_ObjectR ind = Gf_ObjectR::newIndirect(12, 3);
    EXPECT_EQ(ind.toObjNum(), 12);
    EXPECT_EQ(ind.toGenNum(), 3);
    EXPECT_EQ(gf_ToGenNum(ind), 3);
}

TEST(Objects, ContainerReleaseFreesTheTreeButSharedPartsSurvive) {
    Gf_ObjectR shared = Gf_ObjectR::newName("Shared");
    {
        Gf_ObjectR d = Gf_ObjectR::newDict();
        Gf_ObjectR a = Gf_ObjectR::newArray(2);
        a.pushItem(shared);
        d.putItem("A", a);
        EXPECT_EQ(shared->count, 2u);
    }
    // Destroying the dictionary released the array inside it in turn, so only the test's own
    // handle still holds the shared name.
    EXPECT_EQ(shared->count, 1u);
}

}  // namespace
