#include "sdk/firmware/wmi_interface.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/firmware/wmi.h"
#include "sdk/core/orviksdk.h"

namespace {

using platform::wmi::Instance;
using platform::wmi::stProperty;

constexpr const char16_t* CIMV2 = u"root\\cimv2";
constexpr const char16_t* SECURITY_CENTER = u"root\\SecurityCenter";

std::vector<CWMI_Property*> Properties(const CWMIInterface& wmi) {
    std::vector<CWMI_Property*> values;
    CTListIterator<CWMI_Property> iterator(wmi.properties);
    for (CWMI_Property* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        values.push_back(each);
    }
    return values;
}

// WMI as a test describes it, in place of the host's for the test's time.
class WmiInterfaceTest : public testing::Test {
protected:
    void SetUp() override { platform::wmi::UseProvider(&provider); }
    void TearDown() override { platform::wmi::UseProvider(nullptr); }

    void AddSystem() {
        provider.AddInstance(
            CIMV2, u"Win32_BaseBoard",
            {stProperty::Text(u"Manufacturer", u" ASRock "), stProperty::Text(u"Product", u"\"X299 Taichi\""),
             stProperty::Text(u"Version", u"Rev, 1.01  "), stProperty::Null(u"SerialNumber", CIM_STRING)});
        provider.AddInstance(CIMV2, u"Win32_ComputerSystem",
                             {stProperty::Text(u"Manufacturer", u"To Be Filled By O.E.M."),
                              stProperty::Text(u"Model", u"'Model'")});
        provider.AddInstance(CIMV2, u"Win32_BIOS",
                             {stProperty::Text(u"Manufacturer", u"American Megatrends Inc."),
                              stProperty::Text(u"SMBIOSBIOSVersion", u"P1.40"),
                              stProperty::Text(u"ReleaseDate", u"20190315000000.000000+000", CIM_DATETIME),
                              stProperty::Text(u"SerialNumber", u"Default string")});
        provider.AddInstance(CIMV2, u"Win32_PhysicalMemory",
                             {stProperty::Text(u"Capacity", u"8589934592", CIM_UINT64)});
        provider.AddInstance(CIMV2, u"Win32_PhysicalMemory", {stProperty::Null(u"Capacity", CIM_UINT64)});
        provider.AddInstance(CIMV2, u"Win32_PhysicalMemory",
                             {stProperty::Text(u"Capacity", u"4294967296", CIM_UINT64)});
    }

    platform::wmi::TableProvider provider;
    CWMIInterface wmi;
};

TEST_F(WmiInterfaceTest, ScanFillsTheRecordsFromCimv2) {
    AddSystem();
    EXPECT_EQ(wmi.Scan(), 1);
    EXPECT_STREQ(wmi.baseboard->manufacturer, "ASRock ");
    EXPECT_STREQ(wmi.baseboard->product, "X299 Taichi");
    EXPECT_STREQ(wmi.baseboard->version, "Rev, 1.01") << "commas stay";
    EXPECT_STREQ(wmi.baseboard->serial, "") << "a null value";
    EXPECT_STREQ(wmi.system->manufacturer, "To Be Filled By O.E.M.");
    EXPECT_STREQ(wmi.system->model, "Model");
    EXPECT_STREQ(wmi.bios->manufacturer, "American Megatrends Inc.");
    EXPECT_STREQ(wmi.bios->version, "P1.40");
    EXPECT_STREQ(wmi.bios->releaseDate, "03/15/2019");
    EXPECT_STREQ(wmi.bios->serial, "Default string");
    std::vector<int> capacities;
    CTListIterator<CWMI_MemoryDevice> iterator(wmi.memoryDevices);
    for (CWMI_MemoryDevice* each = iterator.GetFirst(); each != nullptr; each = iterator.GetNext()) {
        capacities.push_back(each->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{8192, 4096}));
    EXPECT_STREQ(wmi.securityCenter->antivirusCompany, "") << "no security center";
}

TEST_F(WmiInterfaceTest, SecurityCenterTextsStayAsGiven) {
    provider.AddInstance(
        SECURITY_CENTER, u"AntiVirusProduct",
        {stProperty::Text(u"companyName", u" Vendor, Inc. "), stProperty::Text(u"displayName", u"'AV'"),
         stProperty::Text(u"versionNumber", std::u16string(200, u'9')),
         stProperty::Integer(u"productUptoDate", CIM_UINT32, 1)});
    provider.AddInstance(SECURITY_CENTER, u"FirewallProduct", {stProperty::Text(u"companyName", u"Wall Co")});
    EXPECT_EQ(wmi.Scan(), 1);
    EXPECT_STREQ(wmi.securityCenter->antivirusCompany, " Vendor, Inc. ");
    EXPECT_STREQ(wmi.securityCenter->antivirusName, "'AV'");
    EXPECT_EQ(std::string(wmi.securityCenter->antivirusVersion), std::string(127, '9'));
    EXPECT_EQ(wmi.securityCenter->antivirusUpToDate, 1);
    EXPECT_STREQ(wmi.securityCenter->firewallCompany, "Wall Co");
    EXPECT_STREQ(wmi.baseboard->product, "") << "no root\\cimv2";
}

TEST_F(WmiInterfaceTest, QueryPropertyByCimType) {
    provider.AddInstance(
        CIMV2, u"Kinds",
        {stProperty::Integer(u"Value", CIM_SINT8, -5), stProperty::Text(u"Date", u"2019031", CIM_DATETIME)});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Integer(u"Value", CIM_UINT8, 200)});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Integer(u"Value", CIM_SINT16, -300)});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Integer(u"Value", CIM_UINT16, 60000)});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Integer(u"Value", CIM_UINT32, 0xFFFFFFFF)});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Text(u"Value", u"18446744073709551615", CIM_UINT64)});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Bytes(u"Value", {1, 2, 3})});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Text(u"Value", u"text")});
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Text(u"Value", u"", 11)});  // a boolean
    provider.AddInstance(CIMV2, u"Kinds", {stProperty::Text(u"Other", u"no Value")});
    ASSERT_EQ(wmi.Connect(u"\\\\.\\root\\cimv2"), 1);

    ASSERT_EQ(wmi.QueryProperty("Kinds", u"Value"), 8);
    std::vector<CWMI_Property*> values = Properties(wmi);
    const int kinds[] = {WMI_VALUE_INTEGER, WMI_VALUE_INTEGER, WMI_VALUE_INTEGER, WMI_VALUE_INTEGER,
                         WMI_VALUE_INTEGER, WMI_VALUE_REAL,    WMI_VALUE_BYTES,   WMI_VALUE_STRING};
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i]->kind, kinds[i]) << i;
    }
    EXPECT_EQ(values[0]->integer, -5);
    EXPECT_EQ(values[1]->integer, 200);
    EXPECT_EQ(values[2]->integer, -300);
    EXPECT_EQ(values[3]->integer, 60000);
    EXPECT_EQ(values[4]->integer, -1);
    EXPECT_EQ(values[5]->real, 18446744073709551615.0);
    ASSERT_EQ(values[6]->byteCount, 3);
    EXPECT_EQ(values[6]->bytes[2], 3);
    EXPECT_STREQ(values[7]->text, "text");

    EXPECT_EQ(wmi.QueryProperty("Kinds", u"Date"), 0) << "a date of fewer than eight digits";
    EXPECT_EQ(wmi.QueryProperty("Missing", u"Value"), 0);
    EXPECT_TRUE(Properties(wmi).empty());
    provider.AddClass(CIMV2, u"Empty");
    EXPECT_EQ(wmi.QueryProperty("Empty", u"Value"), 0);
    wmi.Disconnect();
    EXPECT_EQ(wmi.QueryProperty("Kinds", u"Value"), 0) << "not connected";
}

// Each connection enters the thread's COM apartment once and leaves it again, also when it
// fails half way.
TEST_F(WmiInterfaceTest, ConnectionsLeaveTheApartmentAsTheyFoundIt) {
    provider.AddNamespace(CIMV2);
    EXPECT_EQ(wmi.Connect(u"\\\\.\\root\\SecurityCenter"), 0);
    ASSERT_EQ(wmi.Connect(u"\\\\.\\root\\cimv2"), 1);
    wmi.Disconnect();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK) << "no apartment left entered";
    CoUninitialize();
}

TEST(WmiTrimValueTest, BlanksAndQuotesButNotCommas) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"   ", ""}, {"a  ", "a"}, {" a ", "a "}, {"\"a, 'b'\"", "a, b"},
    };
    for (const auto& [text, trimmed] : cases) {
        char value[WMI_TEXT_SIZE];
        std::strcpy(value, text);
        CWMIInterface::TrimValue(value);
        EXPECT_STREQ(value, trimmed) << "[" << text << "]";
    }
}

TEST_F(WmiInterfaceTest, TheCreatorAlwaysKeepsTheInterface) {
    ORVIKSDK::DeleteInstance();
    ORVIKSDK* sdk = ORVIKSDK::GetInstance();
    EXPECT_EQ(sdk->CreateWMIInterface(), 1);
    ASSERT_NE(sdk->wmiInterface, nullptr);
    EXPECT_EQ(sdk->FindInterface(INTERFACE_TYPE_WMI), sdk->wmiInterface);
    ORVIKSDK::DeleteInstance();
}

}  // namespace
