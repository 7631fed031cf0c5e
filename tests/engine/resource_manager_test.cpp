// Resource handles and the per-file resource cache: counting, the four maps, clearing, and
// the take sequence with its guard against resources that take themselves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/resource.h"

namespace {

// Two resource kinds that count their live instances.
struct Kind1 : Pdf_Resource {
    explicit Kind1(int* alive) : alive(alive) { ++*alive; }
    ~Kind1() override { --*alive; }
    int* alive;
};
struct Kind2 : Pdf_Resource {
    explicit Kind2(int* alive) : alive(alive) { ++*alive; }
    ~Kind2() override { --*alive; }
    int* alive;
};
bool isKind1(const Pdf_Resource* r) { return dynamic_cast<const Kind1*>(r) != nullptr; }
bool isKind2(const Pdf_Resource* r) { return dynamic_cast<const Kind2*>(r) != nullptr; }

TEST(ResourceHandle, CountsAndDeletesAtZero) {
    int alive = 0;
    {
        Pdf_ResourceR a(new Kind1(&alive));
        EXPECT_EQ(a->refCount, 1);
        Pdf_ResourceR b = a;
        EXPECT_EQ(a->refCount, 2);
        // Assigning a handle that already holds the same resource changes nothing.
        b = a;
        EXPECT_EQ(a->refCount, 2);
        b = b;
        EXPECT_EQ(a->refCount, 2);
        b.release();
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refCount, 1);
        // Replacing the only handle's resource through a copy of itself keeps it alive.
        Pdf_ResourceR c(new Kind2(&alive));
        c = a;
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(a->refCount, 2);
        EXPECT_TRUE(a.as<Kind1>());
        EXPECT_FALSE(a.as<Kind2>());
        EXPECT_FALSE(Pdf_ResourceR().as<Kind1>());
    }
    EXPECT_EQ(alive, 0);
}

TEST(ResourceHandle, NameIsCutToItsField) {
    int alive = 0;
    Kind1 k(&alive);
    EXPECT_EQ(k.name[0], 0);
    k.setName("GS0123456789abcdefgh");
    EXPECT_STREQ(k.name, "GS0123456789abc");
}

TEST(ResourceManager, KeysChooseTheMap) {
    int alive = 0;
    Pdf_ResourceManager m;
    Gf_ObjectR ref = Gf_ObjectR::newIndirect(5, 0);
    Gf_ObjectR name = Gf_ObjectR::newName("DeviceRGB");
    Gf_ObjectR array = Gf_ObjectR::newArray(1);
    Pdf_ResourceR r1(new Kind1(&alive)), r2(new Kind1(&alive)), r3(new Kind1(&alive));
    m.storeResource(ref, r1);
    m.storeResource(name, r2);
    m.storeResource(array, r3);
    EXPECT_EQ(m.byRefCount(), 1u);
    EXPECT_EQ(m.byNameCount(), 1u);
    EXPECT_EQ(m.byAddressCount(), 1u);
    // References and names match by value, other keys by object.
    EXPECT_EQ(m.findResource(Gf_ObjectR::newIndirect(5, 0)), r1);
    EXPECT_FALSE(m.findResource(Gf_ObjectR::newIndirect(5, 1)));
    EXPECT_EQ(m.findResource(Gf_ObjectR::newName("DeviceRGB")), r2);
    EXPECT_EQ(m.findResource(array), r3);
    EXPECT_FALSE(m.findResource(Gf_ObjectR::newArray(1)));
    EXPECT_EQ(m.byRefCount() + m.byNameCount() + m.byAddressCount(), 3u);  // lookups add nothing
    m.storeIdentityCMap(0, 2, r1);
    EXPECT_EQ(m.findIdentityCMap(0, 2), r1);
    EXPECT_FALSE(m.findIdentityCMap(1, 2));
}

TEST(ResourceManager, AddressKeysStayAliveWhileCached) {
    // The key object is held by its entry: freeing the caller's handle cannot let a new object
    // reuse the address and find a resource that was never stored for it.
    int alive = 0;
    Pdf_ResourceManager m;
    Gf_Object* address = nullptr;
    {
        Gf_ObjectR key = Gf_ObjectR::newDict();
        address = key.get();
        m.storeResource(key, Pdf_ResourceR(new Kind1(&alive)));
    }
    for (int i = 0; i < 100; ++i) {
        Gf_ObjectR other = Gf_ObjectR::newDict();
        EXPECT_NE(other.get(), address);
        EXPECT_FALSE(m.findResource(other));
    }
    m.clear();
    EXPECT_EQ(alive, 0);
}

TEST(ResourceManager, RemoveAndClearRelease) {
    int alive = 0;
    Pdf_ResourceManager m;
    m.storeByRef(Gf_ObjectR::newIndirect(1, 0), Pdf_ResourceR(new Kind1(&alive)));
    m.storeByRef(Gf_ObjectR::newIndirect(2, 0), Pdf_ResourceR(new Kind1(&alive)));
    m.storeByName("F1", Pdf_ResourceR(new Kind1(&alive)));
    m.storeResource(Gf_ObjectR::newArray(0), Pdf_ResourceR(new Kind1(&alive)));
    m.storeIdentityCMap(0, 1, Pdf_ResourceR(new Kind1(&alive)));
    Pdf_ResourceR kept(new Kind2(&alive));
    m.storeByRef(Gf_ObjectR::newIndirect(3, 0), kept);
    EXPECT_EQ(alive, 6);
    // Removing a reference that is not cached changes nothing.
    m.removeResource(Gf_ObjectR::newIndirect(9, 0));
    m.removeResource(Gf_ObjectR::newName("F1"));
    EXPECT_EQ(alive, 6);
    m.removeResource(Gf_ObjectR::newIndirect(1, 0));
    EXPECT_EQ(alive, 5);
    // Clearing deletes what only the caches held.
    m.clear();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(kept->refCount, 1);
    EXPECT_EQ(m.byRefCount() + m.byNameCount() + m.byAddressCount() + m.identityCount(), 0u);
}

// A resource of Kind1 that holds another.
struct Holder : Kind1 {
    Holder(int* alive, const Pdf_ResourceR& held) : Kind1(alive), held(held) {}
    Pdf_ResourceR held;
};

TEST(ResourceManager, ReleaseUnheldDropsOnlyWhatTheCacheAloneHolds) {
    int alive = 0;
    Pdf_ResourceManager m;
    // 1 alone in the cache; 2 held outside too; 3 of the other kind; 4 held only by 5, which
    // the cache alone holds, so 4 goes once 5 has; 6 under an address key; 7 by name.
    m.storeByRef(Gf_ObjectR::newIndirect(1, 0), Pdf_ResourceR(new Kind1(&alive)));
    Pdf_ResourceR held(new Kind1(&alive));
    m.storeByRef(Gf_ObjectR::newIndirect(2, 0), held);
    m.storeByRef(Gf_ObjectR::newIndirect(3, 0), Pdf_ResourceR(new Kind2(&alive)));
    Pdf_ResourceR inner(new Kind1(&alive));
    m.storeByRef(Gf_ObjectR::newIndirect(4, 0), inner);
    m.storeByRef(Gf_ObjectR::newIndirect(5, 0), Pdf_ResourceR(new Holder(&alive, inner)));
    inner.release();
    m.storeResource(Gf_ObjectR::newArray(0), Pdf_ResourceR(new Kind1(&alive)));
    m.storeByName("N", Pdf_ResourceR(new Kind1(&alive)));
    EXPECT_EQ(alive, 7);

    EXPECT_EQ(m.releaseUnheld(isKind1), 4u);
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(m.findByRef(Gf_ObjectR::newIndirect(2, 0)), held);
    EXPECT_TRUE(m.findByRef(Gf_ObjectR::newIndirect(3, 0)));
    EXPECT_FALSE(m.findByRef(Gf_ObjectR::newIndirect(4, 0)));
    EXPECT_EQ(m.byAddressCount(), 0u);
    // Names stand for the shared spaces and CMaps, which stay.
    EXPECT_TRUE(m.findByName("N"));
    // Once the outside holder lets go, the next call drops it too.
    held.release();
    EXPECT_EQ(m.releaseUnheld(isKind1), 1u);
    EXPECT_EQ(m.releaseUnheld(isKind1), 0u);
    m.clear();
    EXPECT_EQ(alive, 0);
}

TEST(ResourceManager, TakeLoadsOnceAndReplacesOtherKinds) {
    int alive = 0, loads = 0;
    Pdf_ResourceManager m;
    Gf_ObjectR key = Gf_ObjectR::newIndirect(7, 0);
    auto load1 = [&](Pdf_ResourceR& out) -> Gf_Error* {
        ++loads;
        out = Pdf_ResourceR(new Kind1(&alive));
        return nullptr;
    };
    Pdf_ResourceR a = m.take(key, isKind1, load1, "take1");
    Pdf_ResourceR b = m.take(Gf_ObjectR::newIndirect(7, 0), isKind1, load1, "take1");
    EXPECT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(loads, 1);
    // Taken as another kind: a fresh load that replaces the first in the cache.
    auto load2 = [&](Pdf_ResourceR& out) -> Gf_Error* {
        ++loads;
        out = Pdf_ResourceR(new Kind2(&alive));
        return nullptr;
    };
    Pdf_ResourceR c = m.take(key, isKind2, load2, "take2");
    EXPECT_TRUE(c.as<Kind2>());
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(m.findResource(key), c);
    // A failing loader gives a null handle, stores nothing and leaves its error recorded.
    Gf_ObjectR other = Gf_ObjectR::newIndirect(8, 0);
    Pdf_ResourceR d = m.take(other, isKind1, [&](Pdf_ResourceR& out) -> Gf_Error* {
        out = Pdf_ResourceR(new Kind1(&alive));
        return gf_SetError("Loader", __FILE__, __LINE__, "Syntax Error: broken");
    }, "take1");
    EXPECT_FALSE(d);
    EXPECT_FALSE(m.findResource(other));
    EXPECT_STREQ(gf_GetError()->message, "Syntax Error: broken");
    a.release();
    b.release();
    c.release();
    m.clear();
    EXPECT_EQ(alive, 0);
}

TEST(ResourceManager, TakeThatReentersItsKeyGetsTheGuard) {
    int alive = 0;
    Pdf_ResourceManager m;
    Gf_ObjectR key = Gf_ObjectR::newIndirect(4, 0);
    Pdf_ResourceR inner;
    std::string innerError;
    // A colour space based on itself: its loader takes its own key.
    std::function<Gf_Error*(Pdf_ResourceR&)> load = [&](Pdf_ResourceR& out) -> Gf_Error* {
        inner = m.take(key, isKind1, load, "Pdf_ResourceManager::takeColorSpace");
        innerError = gf_GetError()->message;
        if (!inner) return gf_SetError("Loader", __FILE__, __LINE__, "Syntax Error: base space failed");
        out = Pdf_ResourceR(new Kind1(&alive));
        return nullptr;
    };
    Pdf_ResourceR r = m.take(key, isKind1, load, "Pdf_ResourceManager::takeColorSpace");
    EXPECT_FALSE(inner);
    EXPECT_FALSE(r);
    EXPECT_EQ(innerError.rfind("Syntax Error: ", 0), 0u) << innerError;
    EXPECT_EQ(alive, 0);
    // The key is free again: a loader that does not recurse now succeeds.
    r = m.take(key, isKind1, [&](Pdf_ResourceR& out) -> Gf_Error* {
        out = Pdf_ResourceR(new Kind1(&alive));
        return nullptr;
    }, "t");
    EXPECT_TRUE(r);
}

TEST(ResourceManager, TakeNestingIsCapped) {
    int alive = 0;
    Pdf_ResourceManager m;
    int depth = 0, deepest = 0;
    // Each resource takes the next one (distinct keys), far deeper than the cap.
    std::function<Gf_Error*(Pdf_ResourceR&)> load = [&](Pdf_ResourceR& out) -> Gf_Error* {
        ++depth;
        deepest = std::max(deepest, depth);
        Pdf_ResourceR next = m.take(Gf_ObjectR::newIndirect(depth + 1, 0), isKind1, load, "t");
        --depth;
        out = Pdf_ResourceR(new Kind1(&alive));
        return nullptr;
    };
    Pdf_ResourceR r = m.take(Gf_ObjectR::newIndirect(1, 0), isKind1, load, "t");
    EXPECT_TRUE(r);
    EXPECT_EQ(deepest, Pdf_ResourceManager::kMaxTakeDepth);
    EXPECT_STREQ(gf_GetError()->message, "Syntax Error: resources nested too deeply");
}

TEST(ResourceManager, ThrowingLoaderLeavesTheKeyFree) {
    int alive = 0;
    Pdf_ResourceManager m;
    Gf_ObjectR key = Gf_ObjectR::newName("X");
    EXPECT_THROW(m.take(key, isKind1, [](Pdf_ResourceR&) -> Gf_Error* { throw Gf_ObjectR::TypeInvalid(); }, "t"),
                 Gf_ObjectR::TypeInvalid);
    EXPECT_FALSE(m.isLoading(key));
    Pdf_ResourceR r = m.take(key, isKind1, [&](Pdf_ResourceR& out) -> Gf_Error* {
        out = Pdf_ResourceR(new Kind1(&alive));
        return nullptr;
    }, "t");
    EXPECT_TRUE(r);
}

}  // namespace
