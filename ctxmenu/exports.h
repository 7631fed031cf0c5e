// The extension's four exports, as a file manager and an installer call them by name.
#pragma once

#include "platform/minicom.h"

extern "C" {
minicom::HRESULT DllGetClassObject(const minicom::CLSID& clsid, const minicom::IID& iid, void** object);
minicom::HRESULT DllCanUnloadNow();
minicom::HRESULT DllRegisterServer();
minicom::HRESULT DllUnregisterServer();
}
