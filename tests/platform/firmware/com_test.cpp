/*
 * Checks a small COM layer that serves the WMI classes: initialisation per thread, object
 * creation, GUID text and byte arrays in variants. Creating an object needs a successful
 * CoInitializeEx on the thread first, so the tests that do so start with one and end with the
 * matching CoUninitialize. The expected return values are exact, down to the reference counts that
 * Release gives back.
 */
#include "platform/firmware/com.h"

#include <gtest/gtest.h>
#include <string>

#include "platform/firmware/wmi.h"

namespace {

TEST(ComTest, ApartmentsCountPerThreadAndKeepTheirModel) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    // Two calls, because S_OK and S_FALSE each count as an initialisation. The refused change of
    // model does not count and must not be balanced.
    CoUninitialize();
    CoUninitialize();
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr),
              CO_E_NOTINITIALIZED);
}

TEST(ComTest, SecurityIsSetOncePerProcess) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    HRESULT first = CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr);
    // Security belongs to the process, so an earlier test in the same run may already have set it.
    // Only the second call has a single possible answer.
    EXPECT_TRUE(first == S_OK || first == RPC_E_TOO_LATE);
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr), RPC_E_TOO_LATE);
    CoUninitialize();
}

TEST(ComTest, OnlyTheWmiClassesAndTheirInterfaces) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    void* object = nullptr;
    const CLSID unknownClass = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // An unknown class fails even though IUnknown is asked for; a known class with a foreign
    // interface fails with E_NOINTERFACE. Neither may leave a pointer in object.
    EXPECT_EQ(CoCreateInstance(unknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemServices, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IWbemRefresher* refresher = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_WbemRefresher, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemRefresher,
                               reinterpret_cast<void**>(&refresher)),
              S_OK);
    IWbemConfigureRefresher* configure = nullptr;
    ASSERT_EQ(refresher->QueryInterface(IID_IWbemConfigureRefresher, reinterpret_cast<void**>(&configure)),
              S_OK);
    // COM requires every interface of an object to give the same IUnknown pointer, which is how
    // two interface pointers are recognised as one object.
    IUnknown* viaRefresher = nullptr;
    IUnknown* viaConfigure = nullptr;
    refresher->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaRefresher));
    configure->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaConfigure));
    EXPECT_EQ(viaRefresher, viaConfigure) << "one object, one identity";
    viaRefresher->Release();
    viaConfigure->Release();
    // Both interfaces share one reference count. With the two IUnknown references gone, this
    // release leaves 1 and the next one destroys the object.
    EXPECT_EQ(configure->Release(), 1u);
    EXPECT_EQ(refresher->Release(), 0u);
    CoUninitialize();
}

TEST(ComTest, GuidTextIsBracedUpperCaseHex) {
    const GUID guid = {0x03020100, 0x0504, 0x0706, {0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}};
    OLECHAR text[GUID_TEXT_SIZE];
    // The text has 32 digits, 4 dashes and 2 braces, 38 characters, and the result also counts the
    // terminator. With one element less, the call returns 0.
    EXPECT_EQ(StringFromGUID2(guid, text, GUID_TEXT_SIZE), GUID_TEXT_SIZE);
    EXPECT_EQ(std::u16string(text), u"{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    EXPECT_EQ(StringFromGUID2(guid, text, GUID_TEXT_SIZE - 1), 0);
}

TEST(ComTest, ByteArraysInVariants) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 3);
    ASSERT_NE(array, nullptr);
    LONG lower = -1;
    LONG upper = -1;
    // Dimensions are numbered from 1 and the upper bound is inclusive: 3 elements from 0 give
    // bounds 0 and 2.
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &lower), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &upper), S_OK);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 2);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &upper), DISP_E_BADINDEX);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
    static_cast<uint8_t*>(data)[2] = 7;
    // Access locks the array, so destroying it is refused and it stays usable. One unaccess
    // releases the lock, and a second finds none.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(array), E_UNEXPECTED);

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_ARRAY | VT_UI1;
    // The variant owns the array from here on: VariantClear destroys it, so the test must not do
    // so again.
    value.parray = array;
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 1), nullptr) << "no fixed element size";
}

}  // namespace
