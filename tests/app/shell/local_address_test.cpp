#include "app/shell/local_address.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// a.b.c.d in network order: a in the lowest byte.
constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a | (b << 8) | (c << 16) | (d << 24);
}

class CScriptedAddressDialog : public IAddressDialog {
public:
    explicit CScriptedAddressDialog(int answer) : m_answer(answer) {}
    int SelectAddress(const std::vector<uint32_t>& addresses) override {
        offered = addresses;
        return m_answer;
    }
    std::vector<uint32_t> offered;

private:
    int m_answer;
};

TEST(LocalAddress, LoopbackAndTheEmptyAddressAreNeverCandidates) {
    struct stCase {
        const char* why;
        std::vector<uint32_t> interfaces;
        std::vector<uint32_t> candidates;
    };
    const stCase cases[] = {
        {"Debian's host-name address",
         {Ipv4(127, 0, 0, 1), Ipv4(127, 0, 1, 1), Ipv4(10, 0, 0, 5)},
         {Ipv4(10, 0, 0, 5)}},
        {"only loopback", {Ipv4(127, 0, 0, 1), Ipv4(127, 255, 255, 254)}, {}},
        {"no interfaces", {}, {}},
        {"an unconfigured interface", {0, Ipv4(192, 168, 1, 20)}, {Ipv4(192, 168, 1, 20)}},
        {"127 as the last octet is no loopback", {Ipv4(10, 1, 2, 127)}, {Ipv4(10, 1, 2, 127)}},
        {"several, in their order",
         {Ipv4(192, 168, 1, 20), Ipv4(127, 0, 0, 1), Ipv4(10, 0, 0, 5)},
         {Ipv4(192, 168, 1, 20), Ipv4(10, 0, 0, 5)}},
    };
    for (const stCase& c : cases) {
        EXPECT_EQ(LocalAddressCandidates(c.interfaces), c.candidates) << c.why;
    }
}

TEST(LocalAddress, TheUserPicksOnlyAmongSeveral) {
    const std::vector<uint32_t> one = {Ipv4(127, 0, 1, 1), Ipv4(10, 0, 0, 5)};
    CScriptedAddressDialog unused(1);
    EXPECT_EQ(ChooseLocalAddress(one, unused), Ipv4(10, 0, 0, 5));
    EXPECT_TRUE(unused.offered.empty()) << "no dialog for one candidate";
    EXPECT_EQ(ChooseLocalAddress(std::vector<uint32_t>{Ipv4(127, 0, 0, 1)}, unused), 0u);

    const std::vector<uint32_t> several = {Ipv4(127, 0, 0, 1), Ipv4(10, 0, 0, 5), Ipv4(192, 168, 1, 20)};
    CScriptedAddressDialog second(1);
    EXPECT_EQ(ChooseLocalAddress(several, second), Ipv4(192, 168, 1, 20));
    EXPECT_EQ(second.offered, (std::vector<uint32_t>{Ipv4(10, 0, 0, 5), Ipv4(192, 168, 1, 20)}));
    CScriptedAddressDialog closed(-1);
    EXPECT_EQ(ChooseLocalAddress(several, closed), 0u) << "closed without a choice";
    CScriptedAddressDialog beyond(2);
    EXPECT_EQ(ChooseLocalAddress(several, beyond), 0u);
    IAddressDialog standard;
    EXPECT_EQ(ChooseLocalAddress(several, standard), Ipv4(10, 0, 0, 5)) << "the offered first one";
}

}  // namespace
