// IP address and end-point comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "ssp.h"
#include "support/fake_host.h"

namespace {

// Tables of address and end-point pairs are run through the comparison functions and checked
// against the expected 0 or 1. This helper builds the shared addresses from a type, leading bytes
// and a scope, and leaves the remaining bytes zero. End points are then put together from lists of
// those addresses and compared with and without their ports. A last test covers the check that an
// end point carries exactly one address.
HttpIpAddr Ip(uint32_t type, std::initializer_list<uint8_t> bytes, uint32_t scope = 0) {
    HttpIpAddr a{};
    a.enAddrType = type;
    size_t i = 0;
    for (uint8_t b : bytes) a.aucAddr[i++] = b;
    a.ulScopeId = scope;
    return a;
}

const HttpIpAddr kV4a = Ip(HTTP_IP_ADDR_IPV4, {10, 0, 0, 1});
const HttpIpAddr kV4aTail = Ip(HTTP_IP_ADDR_IPV4, {10, 0, 0, 1, 9, 9, 9});  // bytes behind the 4
const HttpIpAddr kV4b = Ip(HTTP_IP_ADDR_IPV4, {10, 0, 0, 2});
const HttpIpAddr kV6 = Ip(HTTP_IP_ADDR_IPV6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1);
const HttpIpAddr kV6Scope2 =
    Ip(HTTP_IP_ADDR_IPV6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 2);
const HttpIpAddr kV6Last = Ip(HTTP_IP_ADDR_IPV6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 1);
// Has the same leading bytes as the IPv4 address, so only the type can tell the two apart.
const HttpIpAddr kV6AsV4 = Ip(HTTP_IP_ADDR_IPV6, {10, 0, 0, 1});
const HttpIpAddr kOther = Ip(5, {10, 0, 0, 1});

struct IpCase {
    const char *name;
    HttpIpAddr a, b;
    uint32_t same;
};

class IpAddrIsSame : public ::testing::TestWithParam<IpCase> {};

// Each pair is compared in both directions, since the answer must not depend on the order of the
// arguments.
TEST_P(IpAddrIsSame, ComparesByTypeThenBytes) {
    const IpCase &c = GetParam();
    EXPECT_EQ(HttpIpAddrIsSame(&c.a, &c.b), c.same);
    EXPECT_EQ(HttpIpAddrIsSame(&c.b, &c.a), c.same);
}

// Types outside the two known families are never the same, even when an address is compared with
// an identical one.
INSTANTIATE_TEST_SUITE_P(
    Table, IpAddrIsSame,
    ::testing::Values(IpCase{"V4SameFirstFour", kV4a, kV4aTail, 1}, IpCase{"V4Differ", kV4a, kV4b, 0},
                      IpCase{"V6Same", kV6, kV6, 1}, IpCase{"V6OtherScope", kV6, kV6Scope2, 0},
                      IpCase{"V6LastByte", kV6, kV6Last, 0}, IpCase{"V4AndV6", kV4a, kV6AsV4, 0},
                      IpCase{"UnknownType", kOther, kOther, 0},
                      IpCase{"TypeZero", Ip(0, {}), Ip(0, {}), 0}),
    [](const auto &info) { return std::string(info.param.name); });

// The host's compare reports failure through its return value while its result word stays 0, which
// would otherwise read as equal. The return value must therefore be checked first.
TEST(IpAddr, Ipv6FailedHostCompareIsNotTheSame) {
    zortest::FakeHost::Get().memCmpResult = 1;  // the result word stays 0
    EXPECT_EQ(HttpIpv6AddrIsSame(&kV6, &kV6), 0u);
    EXPECT_EQ(HttpIpv4AddrIsSame(&kV4a, &kV4aTail), 1u) << "IPv4 does not ask the host";
}

// The end point only points into the caller's vector, so the vector must outlive it and must not
// grow in the meantime. An empty vector gives a null array.
HttpEndPointAddr Ep(int32_t port, std::vector<HttpIpAddr> &addrs) {
    return HttpEndPointAddr{port, static_cast<uint32_t>(addrs.size()),
                            addrs.empty() ? nullptr : addrs.data()};
}

TEST(EndPoint, IsSameTable) {
    std::vector<HttpIpAddr> a1{kV4a}, a1b{kV4aTail}, b1{kV4b}, v6{kV6};
    std::vector<HttpIpAddr> xx{kV4a, kV4a}, xy{kV4a, kV4b}, yx{kV4b, kV4a}, xz{kV4a, kV6};
    struct Row {
        const char *name;
        HttpEndPointAddr a, b;
        uint32_t flag, same;
    };
    // Only a flag of exactly 1 compares ports, and the address order does not matter. Counts must
    // match but repeats are not tallied: {a, a} against {a, b} is the same, because each address
    // of the first is found in the second. Two empty lists match even if one has an array pointer.
    const Row rows[] = {
        {"PortsIgnored", Ep(80, a1), Ep(8080, a1b), 0, 1},
        {"PortsCompared", Ep(80, a1), Ep(8080, a1), 1, 0},
        {"OnlyFlagOneComparesPorts", Ep(80, a1), Ep(8080, a1), 2, 1},
        {"SamePort", Ep(80, a1), Ep(80, a1b), 1, 1},
        {"OtherAddress", Ep(80, a1), Ep(80, b1), 0, 0},
        {"OtherFamily", Ep(80, a1), Ep(80, v6), 0, 0},
        {"CountsDiffer", Ep(80, a1), Ep(80, xy), 0, 0},
        {"BothEmpty", HttpEndPointAddr{1, 0, nullptr}, HttpEndPointAddr{2, 0, a1.data()}, 0, 1},
        {"OrderFree", Ep(80, xy), Ep(80, yx), 1, 1},
        {"DuplicatesNotCounted", Ep(80, xx), Ep(80, xy), 0, 1},
        {"OneMissing", Ep(80, xy), Ep(80, xz), 0, 0},
        {"NullArrayA", HttpEndPointAddr{80, 1, nullptr}, Ep(80, a1), 0, 0},
        {"NullArrayB", Ep(80, a1), HttpEndPointAddr{80, 1, nullptr}, 0, 0},
        {"NullArrays", HttpEndPointAddr{80, 1, nullptr}, HttpEndPointAddr{80, 1, nullptr}, 0, 0},
    };
    for (const Row &r : rows) EXPECT_EQ(HttpEndPointIsSame(&r.a, &r.b, r.flag), r.same) << r.name;
}

TEST(EndPoint, ValidForANewConnectionWithExactlyOneAddress) {
    std::vector<HttpIpAddr> one{kV4a}, two{kV4a, kV4b};
    // In order: one address, two addresses, a count of one without an array, and an array with a
    // count of zero. Only the first is valid.
    const HttpEndPointAddr rows[] = {Ep(80, one), Ep(80, two), HttpEndPointAddr{80, 1, nullptr},
                                     HttpEndPointAddr{80, 0, one.data()}};
    const uint32_t valid[] = {1, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(HttpUtilEndPointAddrIsValid(&rows[i]), valid[i]) << i;
    EXPECT_EQ(HttpUtilEndPointAddrIsValid(nullptr), 0u);
}

}  // namespace
