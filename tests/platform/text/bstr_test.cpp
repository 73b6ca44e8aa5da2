#include "platform/text/bstr.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(BstrTest, KeepsLengthAndEmbeddedZeros) {
    BSTR text = SysAllocString(u"Win32_BIOS");
    EXPECT_EQ(SysStringLen(text), 10u);
    EXPECT_EQ(std::u16string(text), u"Win32_BIOS");
    SysFreeString(text);

    const char16_t withZero[] = {u'a', 0, u'b'};
    BSTR counted = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(SysStringLen(counted), 3u);
    EXPECT_EQ(counted[1], 0);
    EXPECT_EQ(counted[3], 0) << "terminated after the counted characters";
    SysFreeString(counted);
}

TEST(BstrTest, NullStringsAreEmpty) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    BSTR blank = SysAllocStringLen(nullptr, 2);
    EXPECT_EQ(SysStringLen(blank), 2u);
    EXPECT_EQ(blank[0], 0);
    SysFreeString(blank);
}

}  // namespace
