// Content-Type, Accept, Accept-Charset and Accept-Patch values and accept-params: deep copies and
// clears, refusals and the edges where the copies differ.
#include <gtest/gtest.h>

#include "dsm_internal.h"
#include "dsm/val_support.h"

using namespace zortest::val;
using zortest::FakeHost;

namespace {

template <typename T>
const T *As(const void *pv) {
    return static_cast<const T *>(pv);
}

HttpMediaType *Media(Arena &a, const char *type, const char *sub,
                     std::initializer_list<HttpNameValue *> params = {}) {
    auto *m = a.New<HttpMediaType>();
    m->pstrMediaType = type ? a.Str(type) : nullptr;
    m->pstrSubMediaType = sub ? a.Str(sub) : nullptr;
    m->ulNoOfParameter = static_cast<uint32_t>(params.size());
    m->ppstParameter = params.size() ? a.Arr(params) : nullptr;
    return m;
}

// A media range; a null type or subtype is "*".
HttpMediaRange *Range(Arena &a, const char *type, const char *sub,
                      std::initializer_list<HttpNameValue *> params, HttpAcceptParam *ap) {
    auto *r = a.New<HttpMediaRange>();
    r->bAllMediaType = type == nullptr;
    r->bAllSubMediaType = sub == nullptr;
    r->pstrMediaType = type ? a.Str(type) : nullptr;
    r->pstrSubMediaType = sub ? a.Str(sub) : nullptr;
    r->ulNoOfParameter = static_cast<uint32_t>(params.size());
    r->ppstParameter = params.size() ? a.Arr(params) : nullptr;
    r->pstAcptParam = ap;
    return r;
}

HttpCharset *Charset(Arena &a, const char *name, const char *q) {
    auto *c = a.New<HttpCharset>();
    c->enCharsetType = name ? HTTP_CHARSET_TYPE_NAMED : HTTP_CHARSET_TYPE_ALL;
    c->pstrCharset = name ? a.Str(name) : nullptr;
    c->pstQvalue = q ? a.Str(q) : nullptr;
    return c;
}

HttpAccept *Accept(Arena &a, std::initializer_list<HttpMediaRange *> items) {
    auto *h = a.New<HttpAccept>();
    h->ulNoOfAcceptVal = static_cast<uint32_t>(items.size());
    h->ppstAcceptVal = a.Arr(items);
    return h;
}

HttpAcceptPatch *Patch(Arena &a, std::initializer_list<HttpMediaType *> items) {
    auto *h = a.New<HttpAcceptPatch>();
    h->ulNoOfAcceptPatchMedia = static_cast<uint32_t>(items.size());
    h->ppstMediaType = a.Arr(items);
    return h;
}

// ---- builders of valid sources ----

void *BuildContentType(Arena &a) {
    return Media(a, "text", "html", {a.Nv("charset", "utf-8"), a.Nv("x", "a b", 1)});
}
void SameContentType(const void *s, const void *d) {
    ExpectSame(As<HttpMediaType>(s), As<HttpMediaType>(d), "ct");
}

void *BuildAccept(Arena &a) {
    return Accept(a, {Range(a, nullptr, nullptr, {}, nullptr),
                      Range(a, "text", nullptr, {a.Nv("level", "1")},
                            a.Aparam("0.5", {a.Nv("ext", "1"), a.Nv("e2", "v", 1)})),
                      Range(a, "application", "json", {}, a.Aparam("1.0", {})),
                      Range(a, "image", "png", {a.Nv("a", "b"), a.Nv("c", "")}, nullptr)});
}
void SameAccept(const void *s, const void *d) {
    auto *a = As<HttpAccept>(s);
    auto *b = As<HttpAccept>(d);
    ExpectSameList(a->ulNoOfAcceptVal, a->ppstAcceptVal, b->ulNoOfAcceptVal, b->ppstAcceptVal,
                   "accept");
}

void *BuildAcceptCharset(Arena &a) {
    auto *h = a.New<HttpAcceptCharset>();
    h->ppstAcptChrsetLst =
        a.Arr({Charset(a, "utf-8", "0.8"), Charset(a, nullptr, nullptr), Charset(a, "latin1", "")});
    h->ulNoOfCharset = 3;
    return h;
}
void SameAcceptCharset(const void *s, const void *d) {
    auto *a = As<HttpAcceptCharset>(s);
    auto *b = As<HttpAcceptCharset>(d);
    ExpectSameList(a->ulNoOfCharset, a->ppstAcptChrsetLst, b->ulNoOfCharset, b->ppstAcptChrsetLst,
                   "charset");
}

void *BuildAcceptPatch(Arena &a) {
    return Patch(a, {Media(a, "application", "json"),
                     Media(a, "text", "plain", {a.Nv("charset", "utf-8")})});
}
void SameAcceptPatch(const void *s, const void *d) {
    auto *a = As<HttpAcceptPatch>(s);
    auto *b = As<HttpAcceptPatch>(d);
    ExpectSameList(a->ulNoOfAcceptPatchMedia, a->ppstMediaType, b->ulNoOfAcceptPatchMedia,
                   b->ppstMediaType, "patch");
}

const ValueCase kCases[] = {
    {"ContentType", sizeof(HttpMediaType), HttpDsmCopyContentType, HttpDsmClearContentType,
     BuildContentType, SameContentType},
    {"Accept", sizeof(HttpAccept), HttpDsmCopyAccept, HttpDsmClearAccept, BuildAccept, SameAccept},
    {"AcceptCharset", sizeof(HttpAcceptCharset), HttpDsmCopyAcceptCharset,
     HttpDsmClearAcceptCharset, BuildAcceptCharset, SameAcceptCharset},
    {"AcceptPatch", sizeof(HttpAcceptPatch), HttpDsmCopyAcceptPatch, HttpDsmClearAcceptPatch,
     BuildAcceptPatch, SameAcceptPatch},
};

class MediaValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(MediaValue, DeepCopyAndClearGiveEveryBlockBack) { RunRoundTrip(GetParam()); }
TEST_P(MediaValue, EveryFailedAllocationIsReportedAndClearable) { RunCopySweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, MediaValue, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MediaValueRegistry, RowsNameTheseOperations) {
    ExpectRegistryRows({
        {HTTP_HDR_TYPE_ACCEPT_CHARSET, HttpDsmCopyAcceptCharset, HttpDsmClearAcceptCharset,
         sizeof(HttpAcceptCharset)},
        {HTTP_HDR_TYPE_CONTENT_TYPE, HttpDsmCopyContentType, HttpDsmClearContentType,
         sizeof(HttpMediaType)},
        {HTTP_HDR_TYPE_ACCEPT, HttpDsmCopyAccept, HttpDsmClearAccept, sizeof(HttpAccept)},
        {HTTP_HDR_TYPE_ACCEPT_PATCH, HttpDsmCopyAcceptPatch, HttpDsmClearAcceptPatch,
         sizeof(HttpAcceptPatch)},
    });
}

// ---- refusals ----


constexpr uint32_t kHugeCount = 0x80000000u;  // its array does not fit the 32-bit size type

const Refusal kRefusals[] = {
    {"AcceptCountAllOnes",
     [](Arena &a) -> void * {
         auto *h = Accept(a, {Range(a, nullptr, nullptr, {}, nullptr)});
         h->ulNoOfAcceptVal = 0xFFFFFFFFu;
         return h;
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 122, "pstInAccept->ulNoOfAcceptVal = 4294967295",
     true},
    {"AcceptNoArray",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpAccept>();
         h->ulNoOfAcceptVal = 1;
         return h;
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 122, "pstInAccept->ppstAcceptVal = (nil)", true},
    {"AcceptHugeCount",
     [](Arena &a) -> void * {
         auto *h = Accept(a, {Range(a, nullptr, nullptr, {}, nullptr)});
         h->ulNoOfAcceptVal = kHugeCount;
         return h;
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 122, "[HTTP] Invalid parameter FUNC:", true},
    {"AcceptNullItem",
     [](Arena &a) -> void * {
         return Accept(a, {Range(a, "text", "html", {}, nullptr),
                           static_cast<HttpMediaRange *>(nullptr)});
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 122,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyAllAcceptValue ExtInfo: pstInAcceptVal = (nil)", false},
    {"AcceptNamedTypeWithoutString",
     [](Arena &a) -> void * {
         auto *r = Range(a, "text", "html", {}, nullptr);
         r->pstrSubMediaType = nullptr;
         return Accept(a, {r});
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 101, "[HTTP] HttpSmCloneString fail FUNC:", false},
    {"MediaRangeParameterCountWithoutArray",
     [](Arena &a) -> void * {
         auto *r = Range(a, "text", "html", {}, nullptr);
         r->ulNoOfParameter = 2;
         return Accept(a, {r});
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 122,
     "[HTTP] Invalid Parameter FUNC: HttpDsmCopyMediaRange ExtInfo: pstInMediaRange->"
     "ppstParameter = (nil) ",
     false},
    {"AcceptParamsWithoutQvalue",
     [](Arena &a) -> void * {
         auto *ap = a.Aparam("1", {});
         ap->pstQvalue = nullptr;
         return Accept(a, {Range(a, "text", "html", {}, ap)});
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 101, "HttpSmCloneString fail for qvalue", false},
    {"AcceptExtensionCountWithoutArray",
     [](Arena &a) -> void * {
         auto *ap = a.Aparam("1", {});
         ap->ulNoOfAcceptExt = 1;
         return Accept(a, {Range(a, "text", "html", {}, ap)});
     },
     HttpDsmCopyAccept, HttpDsmClearAccept, 4, 122, "pstInAcceptParam->ppstAcceptExt = (nil)",
     false},
    {"AcceptCharsetCountZero",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpAcceptCharset>();
         h->ppstAcptChrsetLst = a.Arr({Charset(a, "utf-8", nullptr)});
         return h;
     },
     HttpDsmCopyAcceptCharset, HttpDsmClearAcceptCharset, 4, 123,
     "pstInAcceptCharset->ulNoOfCharset = 0,", true},
    {"AcceptCharsetCountAllOnes",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpAcceptCharset>();
         h->ulNoOfCharset = 0xFFFFFFFFu;
         h->ppstAcptChrsetLst = a.Arr({Charset(a, "utf-8", nullptr)});
         return h;
     },
     HttpDsmCopyAcceptCharset, HttpDsmClearAcceptCharset, 4, 123,
     "pstInAcceptCharset->ulNoOfCharset = -1,", true},
    {"AcceptCharsetNullItem",
     [](Arena &a) -> void * {
         auto *h = a.New<HttpAcceptCharset>();
         h->ulNoOfCharset = 2;
         h->ppstAcptChrsetLst =
             a.Arr({Charset(a, "utf-8", nullptr), static_cast<HttpCharset *>(nullptr)});
         return h;
     },
     HttpDsmCopyAcceptCharset, HttpDsmClearAcceptCharset, 4, 123,
     "[HTTP] Invalid Param FUNC: HttpDsmCopyCharset ExtInfo: pstInCharset = (nil)", false},
    {"ContentTypeNullParameter",
     [](Arena &a) -> void * {
         auto *m = Media(a, "text", "html");
         m->ulNoOfParameter = 1;
         m->ppstParameter = a.Arr({static_cast<HttpNameValue *>(nullptr)});
         return m;
     },
     HttpDsmCopyContentType, HttpDsmClearContentType, 4, 120,
     "[HTTP] HttpDsmCopyNameValue return fail FUNC: HttpDsmCopySubMediaTypeInContentType "
     "ExtInfo:pstMemCp",
     false},
    {"AcceptPatchSecondItemNull",
     [](Arena &a) -> void * {
         return Patch(a, {Media(a, "text", "plain"), static_cast<HttpMediaType *>(nullptr)});
     },
     HttpDsmCopyAcceptPatch, HttpDsmClearAcceptPatch, 4, 122, "->ppstMediaType[1] = (nil)",
     true /* the work list is released again */},
    {"AcceptPatchItemWithNullParameter",
     [](Arena &a) -> void * {
         auto *m = Media(a, "text", "plain");
         m->ulNoOfParameter = 1;
         m->ppstParameter = a.Arr({static_cast<HttpNameValue *>(nullptr)});
         return Patch(a, {m});
     },
     HttpDsmCopyAcceptPatch, HttpDsmClearAcceptPatch, 4, 120,
     "HttpDsmValidateParamInContentType return fail", true},
};

class MediaRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(MediaRefusal, RefusedWithItsKindAndLog) { RunRefusal(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Values, MediaRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- edges ----

TEST(MediaValueEdges, EmptyAcceptCopiesAndLeavesTheDestinationAsItWas) {
    HttpAccept in{0, nullptr};
    HttpAccept out{5, reinterpret_cast<HttpMediaRange **>(&in)};
    const HttpAccept before = out;
    EXPECT_EQ(HttpDsmCopyAccept(&in, SysMem(), &out), 0u);
    EXPECT_EQ(std::memcmp(&before, &out, sizeof(out)), 0);
}

TEST(MediaValueEdges, EmptyAcceptPatchCopiesAsEmpty) {
    Arena a;
    HttpAcceptPatch noArray{2, nullptr};
    HttpAcceptPatch countZero{0, a.Arr({Media(a, "a", "b")})};
    for (HttpAcceptPatch *in : {&noArray, &countZero}) {
        HttpAcceptPatch out{9, reinterpret_cast<HttpMediaType **>(in)};
        EXPECT_EQ(HttpDsmCopyAcceptPatch(in, SysMem(), &out), 0u);
        EXPECT_TRUE(IsZero(out));
    }
}

TEST(MediaValueEdges, AcceptPatchFailureLeavesTheDestinationEmpty) {
    Arena a;
    auto *in = static_cast<HttpAcceptPatch *>(Named(kRefusals, "AcceptPatchSecondItemNull").build(a));
    HttpAcceptPatch out{};
    EXPECT_NE(HttpDsmCopyAcceptPatch(in, SysMem(), &out), 0u);
    EXPECT_TRUE(IsZero(out));
}

// The Content-Type parameters carry a count without an array over; a media range refuses it.
TEST(MediaValueEdges, ContentTypeCarriesAParameterCountWithoutArray) {
    Arena a;
    HttpMediaType *in = Media(a, "text", nullptr);
    in->ulNoOfParameter = 2;
    HttpMediaType out{};
    ASSERT_EQ(HttpDsmCopyContentType(in, SysMem(), &out), 0u);
    EXPECT_EQ(out.ulNoOfParameter, 2u);
    EXPECT_EQ(out.ppstParameter, nullptr);
    EXPECT_EQ(out.pstrSubMediaType, nullptr);  // an absent subtype stays absent
    HttpDsmClearContentType(SysMem(), &out);
    EXPECT_TRUE(IsZero(out));
}

// A "*" type with a stray string: the copy does not copy it and the clear does not release it
// (the string belongs to the test; a release would be caught by the host).
TEST(MediaValueEdges, StarTypeStringIsNeitherCopiedNorReleased) {
    Arena a;
    HttpMediaRange *r = Range(a, nullptr, nullptr, {}, nullptr);
    r->pstrMediaType = a.Str("stray");
    r->pstrSubMediaType = a.Str("stray2");
    HttpMediaRange out{};
    ASSERT_EQ(HttpDsmCopyMediaRange(r, SysMem(), &out), 0u);
    EXPECT_EQ(out.pstrMediaType, nullptr);
    EXPECT_EQ(out.pstrSubMediaType, nullptr);
    HttpDsmClearAcceptMediaRange(SysMem(), r);
    EXPECT_NE(r->pstrMediaType, nullptr);
}

TEST(MediaValueEdges, AcceptParamsFailureLeavesTheItemWithoutAndNothingBehind) {
    Arena a;
    auto *in = static_cast<HttpAccept *>(Named(kRefusals, "AcceptParamsWithoutQvalue").build(a));
    HttpAccept out{};
    EXPECT_NE(HttpDsmCopyAccept(in, SysMem(), &out), 0u);
    ASSERT_EQ(out.ulNoOfAcceptVal, 1u);
    ASSERT_NE(out.ppstAcceptVal[0], nullptr);
    EXPECT_EQ(out.ppstAcceptVal[0]->pstAcptParam, nullptr);
    HttpDsmClearAccept(SysMem(), &out);
    EXPECT_TRUE(IsZero(out));
}

TEST(MediaValueEdges, AcceptParamsWithoutExtensionsCopyWithoutArray) {
    Arena a;
    HttpAcceptParam *in = a.Aparam("0.3", {});
    HttpAcceptParam *out = reinterpret_cast<HttpAcceptParam *>(&a);
    ASSERT_EQ(HttpDsmCopyAcceptParam(in, SysMem(), &out), 0u);
    ASSERT_NE(out, nullptr);
    ExpectSame(in, out, "aparam");
    HttpDsmClearAcceptParam(SysMem(), out);
    SysMem()->pfnFree(out);
}

// A clear that meets an absent Accept item stops there: the items before it are released, the
// record keeps its count and array.
TEST(MediaValueEdges, AcceptClearStopsAtAnAbsentItem) {
    Arena a;
    HttpAccept *in = Accept(a, {Range(a, "text", "html", {a.Nv("a", "b")}, a.Aparam("1", {})),
                                Range(a, "text", "plain", {}, nullptr)});
    HttpAccept out{};
    ASSERT_EQ(HttpDsmCopyAccept(in, SysMem(), &out), 0u);
    // Take the second item out, as a host might have left it.
    HttpMediaRange *second = out.ppstAcceptVal[1];
    HttpDsmClearAcceptMediaRange(SysMem(), second);
    SysMem()->pfnFree(second);
    out.ppstAcceptVal[1] = nullptr;
    HttpMediaRange **arr = out.ppstAcceptVal;

    HttpDsmClearAccept(SysMem(), &out);
    EXPECT_TRUE(FakeHost::Get().LogContains("pstAccept->ppstAcceptVal[ulIter] = (nil)"));
    EXPECT_EQ(out.ulNoOfAcceptVal, 2u);
    EXPECT_EQ(out.ppstAcceptVal, arr);
    EXPECT_EQ(arr[0], nullptr);               // released, and not left dangling
    EXPECT_EQ(FakeHost::Get().LiveCount(), 1u);  // only the array is left
    HttpDsmClearAccept(SysMem(), &out);          // a second clear releases nothing twice
    SysMem()->pfnFree(arr);
}

}  // namespace
