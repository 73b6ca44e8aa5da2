#include "app/shell/hardware_routes.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/shell/application_services.h"
#include "platform/text/utf8.h"

namespace {

namespace hw = platform::hw;

hw::stRouteRefusal Refusal(hw::HardwareRoute route, hw::RouteRefusal reason) {
    return {route, reason, "", 0, 0};
}

TEST(HardwareRoutesTest, OneLinePerCauseWithTheRoutesItClosed) {
    struct stCase {
        std::vector<hw::stRouteRefusal> refusals;
        const char* lines;
    };
    const stCase cases[] = {
        {{Refusal(hw::ROUTE_PORTS, hw::REFUSAL_NOT_PRIVILEGED),
          Refusal(hw::ROUTE_PHYSICAL_MEMORY, hw::REFUSAL_NOT_PRIVILEGED),
          Refusal(hw::ROUTE_PCI_CONFIG, hw::REFUSAL_NOT_PRIVILEGED),
          Refusal(hw::ROUTE_MSR, hw::REFUSAL_NOT_PRIVILEGED)},
         "  I/O ports, physical memory, PCI configuration space, model-specific registers: not running as "
         "root "
         "(CAP_SYS_RAWIO)\n"},
        {{Refusal(hw::ROUTE_PHYSICAL_MEMORY, hw::REFUSAL_NO_DEVICE),
          Refusal(hw::ROUTE_MSR, hw::REFUSAL_NO_DEVICE), Refusal(hw::ROUTE_PORTS, hw::REFUSAL_NO_DEVICE)},
         "  physical memory: no /dev/mem\n"
         "  model-specific registers: the msr module is not loaded (modprobe msr)\n"
         "  I/O ports: the kernel offers no access to them\n"},
        {{Refusal(hw::ROUTE_PORTS, hw::REFUSAL_LOCKDOWN),
          Refusal(hw::ROUTE_PHYSICAL_MEMORY, hw::REFUSAL_LOCKDOWN),
          Refusal(hw::ROUTE_PCI_CONFIG_WRITES, hw::REFUSAL_LOCKDOWN),
          Refusal(hw::ROUTE_MSR_WRITES, hw::REFUSAL_LOCKDOWN)},
         "  I/O ports, physical memory, PCI configuration writes, model-specific register writes: the kernel "
         "is "
         "locked down\n"},
        {{Refusal(hw::ROUTE_PORTS, hw::REFUSAL_ADDRESSES_HIDDEN),
          Refusal(hw::ROUTE_PHYSICAL_MEMORY, hw::REFUSAL_ADDRESSES_HIDDEN)},
         "  I/O ports: /proc/ioports shows no addresses (CAP_SYS_ADMIN)\n"
         "  physical memory: /proc/iomem shows no addresses (CAP_SYS_ADMIN); only the first megabyte is "
         "read\n"},
        {{{hw::ROUTE_PORTS, hw::REFUSAL_CLAIMED, "nct6775", 0x295, 0x296},
          {hw::ROUTE_PORTS, hw::REFUSAL_CLAIMED, "i801_smbus", 0xEFA0, 0xEFBF},
          {hw::ROUTE_PORTS, hw::REFUSAL_CLAIMED, "nct6775", 0xA00, 0xA0F}},
         "  ports 0295-0296, ports 0a00-0a0f: held by the kernel driver nct6775\n"
         "  ports efa0-efbf: held by the kernel driver i801_smbus\n"},
    };
    for (const stCase& test : cases) {
        EXPECT_EQ(
            DescribeRefusedRoutes(test.refusals),
            std::string("Calvanex could not open these ways to the hardware, so what lies behind them is "
                        "not shown:\n") +
                test.lines);
    }
    EXPECT_EQ(DescribeRefusedRoutes({}), "");
    EXPECT_EQ(SummarizeRefusedRoutes({}), u"");
}

TEST(HardwareRoutesTest, SaysItOnceAndPutsItIntoTheStatusText) {
    const std::vector<hw::stRouteRefusal> closed = {
        Refusal(hw::ROUTE_MSR, hw::REFUSAL_NO_DEVICE),
        {hw::ROUTE_PORTS, hw::REFUSAL_CLAIMED, "it87", 0x290, 0x297}};
    std::string said;
    char16_t status[STATUS_TEXT_SIZE] = {};
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    SayRefusedRoutes(closed, stream, &said, status);
    EXPECT_EQ(std::u16string(status),
              u"Not opened: model-specific registers: the msr module is not loaded (modprobe msr); ports "
              u"0290-0297: held by the kernel driver it87");
    status[0] = 0;
    SayRefusedRoutes(closed, stream, &said, status);
    EXPECT_NE(status[0], 0) << "the status text at the end of every scan";
    SayRefusedRoutes({}, stream, &said, status);

    std::rewind(stream);
    std::string written;
    for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) {
        written += static_cast<char>(c);
    }
    std::fclose(stream);
    EXPECT_EQ(written, DescribeRefusedRoutes(closed)) << "said once";
}

}  // namespace
