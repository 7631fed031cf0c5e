// The in-process server: class objects, object counting and registration.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "ctxmenu/exports.h"
#include "ctxmenu/server.h"
#include "ctxmenu_support.h"
#include "paths.h"
#include "platform/registry.h"

using namespace minicom;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;
using platform::RegStatus;

namespace {

const char* const kClassText = "{88354576-F947-47E0-B671-C1A80E2A04EA}";
const char* const kApproved = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";

const CLSID& handlerClass() { return ctxmenu::CLSID_FolivantShellExt; }

TEST(ClassObject, OnlyTheHandlerClassIsServed) {
    EXPECT_EQ(guidToString(handlerClass()), kClassText);

    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DllGetClassObject(IID_IContextMenu, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);

    // A factory asked for an interface it lacks is not left behind.
    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(DllGetClassObject(handlerClass(), IID_IContextMenu, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    EXPECT_EQ(DllGetClassObject(handlerClass(), IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassObject, FactoryCountsAndCreatesHandlers) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(DllGetClassObject(handlerClass(), IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(ctxmenu::ObjectCount(), 1);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);

    // Interfaces of the factory; each success holds it once more.
    IUnknown* unknown = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(factory));
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->QueryInterface(IID_IShellExtInit, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(factory->AddRef(), 3u);
    EXPECT_EQ(factory->Release(), 2u);
    EXPECT_EQ(factory->LockServer(1), S_OK);
    EXPECT_EQ(factory->LockServer(0), S_OK);

    // Aggregation is refused; an interface the handler lacks leaves no handler behind.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(unknown, IID_IContextMenu, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ctxmenu::ObjectCount(), 1);
    EXPECT_EQ(unknown->Release(), 1u);

    IContextMenu* menu = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ctxmenu::ObjectCount(), 2);

    // The factory can go first; the handler alone keeps the library loaded.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(menu->Release(), 0u);
    EXPECT_EQ(ctxmenu::ObjectCount(), 0);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testpaths::tempDir();
        env = std::make_unique<ctxtest::ScopedEnv>("BRINDLEWICK_REGISTRY_DIR", dir);
    }
    platform::Registry store() const { return platform::Registry({dir + "/HKLM.reg", dir + "/HKCU.reg"}); }
    std::string read(RegRoot root, const std::string& key, const std::string& value, const char* absent = "<none>") {
        return platform::ReadRegString(store(), key, value, absent, root);
    }
    bool keyExists(RegRoot root, const std::string& key) {
        RegKey k;
        return store().openKey(root, key, RegAccess::Read, &k) == RegStatus::Ok;
    }

    std::string dir;
    std::unique_ptr<ctxtest::ScopedEnv> env;
};

TEST_F(Registration, WritesTheClassHandlerAndApproval) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string cls = std::string("CLSID\\") + kClassText;
    EXPECT_EQ(read(RegRoot::ClassesRoot, cls, ""), "Folivant");
    // Statically linked into this test, the module is the test program itself.
    char self[PATH_MAX];
    ASSERT_NE(::realpath("/proc/self/exe", self), nullptr);
    EXPECT_EQ(read(RegRoot::ClassesRoot, cls + "\\InProcServer32", ""), self);
    EXPECT_EQ(read(RegRoot::ClassesRoot, cls + "\\InProcServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(read(RegRoot::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Folivant", ""), kClassText);
    EXPECT_EQ(read(RegRoot::LocalMachine, kApproved, kClassText), "Folivant");
    // HKCR lives in the machine's classes.
    EXPECT_EQ(read(RegRoot::LocalMachine, "Software\\Classes\\" + cls, ""), "Folivant");

    // Registering again changes nothing.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(read(RegRoot::ClassesRoot, cls, ""), "Folivant");

    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(keyExists(RegRoot::ClassesRoot, cls));
    EXPECT_FALSE(keyExists(RegRoot::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Folivant"));
    EXPECT_EQ(read(RegRoot::LocalMachine, kApproved, kClassText), "<none>");
    // The shared parents stay for other handlers.
    EXPECT_TRUE(keyExists(RegRoot::ClassesRoot, "*\\shellex\\ContextMenuHandlers"));
    EXPECT_TRUE(keyExists(RegRoot::LocalMachine, kApproved));

    // Nothing left to delete is a failure, as on Windows.
    EXPECT_EQ(DllUnregisterServer(), SELFREG_E_CLASS);
}

TEST_F(Registration, UnregisteringWithoutTheApprovalStillSucceeds) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    RegKey approved;
    ASSERT_EQ(store().openKey(RegRoot::LocalMachine, kApproved, RegAccess::ReadWrite, &approved), RegStatus::Ok);
    ASSERT_EQ(approved.deleteValue(kClassText), RegStatus::Ok);
    EXPECT_EQ(DllUnregisterServer(), S_OK);

    // Nor does it need the approval key at all.
    ASSERT_EQ(DllRegisterServer(), S_OK);
    ASSERT_EQ(store().deleteTree(RegRoot::LocalMachine, kApproved), RegStatus::Ok);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(Registration, StopsAtTheFirstKeyItCannotDelete) {
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::string cls = std::string("CLSID\\") + kClassText;
    // Someone else's subkey below the class key keeps it from being deleted.
    RegKey extra;
    ASSERT_EQ(store().createKey(RegRoot::ClassesRoot, cls + "\\Implemented Categories", &extra), RegStatus::Ok);
    EXPECT_EQ(DllUnregisterServer(), SELFREG_E_CLASS);
    EXPECT_FALSE(keyExists(RegRoot::ClassesRoot, cls + "\\InProcServer32"));
    EXPECT_TRUE(keyExists(RegRoot::ClassesRoot, cls));
    // What comes after the failure is untouched.
    EXPECT_EQ(read(RegRoot::ClassesRoot, "*\\shellex\\ContextMenuHandlers\\Folivant", ""), kClassText);
    EXPECT_EQ(read(RegRoot::LocalMachine, kApproved, kClassText), "Folivant");
}

TEST_F(Registration, AStoreThatCannotBeWrittenFails) {
    // The store's folder lies below a plain file, so no key can be made.
    testpaths::writeFile(dir + "/file", "x");
    ctxtest::ScopedEnv blocked("BRINDLEWICK_REGISTRY_DIR", dir + "/file/registry");
    EXPECT_EQ(DllRegisterServer(), SELFREG_E_CLASS);
    EXPECT_EQ(DllUnregisterServer(), SELFREG_E_CLASS);
}

}  // namespace
