// Test helpers for header value records: a test-owned arena to build source values from (none
// of it goes through the host's ledger), deep comparisons that also catch shared pointers, and
// the memory controls the value tests copy into.
#ifndef ZORTEST_DSM_VAL_SUPPORT_H
#define ZORTEST_DSM_VAL_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dsm_internal.h"
#include "values_general.h"
#include "values_media.h"
#include "ssp.h"
#include "support/fake_host.h"

namespace zortest::val {

// Source values built by a test; freed by the arena, never by the stack.
class Arena {
public:
    template <typename T>
    T *New() {
        auto sp = std::make_shared<T>();  // value-initialised: all zero
        m_keep.push_back(sp);
        return sp.get();
    }
    template <typename T>
    T **Arr(std::initializer_list<T *> items) {
        auto sp = std::make_shared<std::vector<T *>>(items);
        m_keep.push_back(sp);
        return sp->data();
    }
    HttpSmString *Str(const std::string &text) {
        auto sp = std::make_shared<std::string>(text);
        m_keep.push_back(sp);
        auto *s = New<HttpSmString>();
        s->ulLength = static_cast<uint32_t>(sp->size());
        s->pucData = sp->empty() ? nullptr : reinterpret_cast<uint8_t *>(sp->data());
        return s;
    }
    HttpNameValue *Nv(const std::string &name, const std::string &value, uint32_t quoted = 0) {
        auto *nv = New<HttpNameValue>();
        nv->pstrName = Str(name);
        nv->stValue.enValueType = quoted;
        nv->stValue.pstrValue = Str(value);
        return nv;
    }
    HttpAcceptParam *Aparam(const std::string &q, std::initializer_list<HttpNameValue *> ext) {
        auto *p = New<HttpAcceptParam>();
        p->pstQvalue = Str(q);
        p->ulNoOfAcceptExt = static_cast<uint32_t>(ext.size());
        p->ppstAcceptExt = ext.size() ? Arr(ext) : nullptr;
        return p;
    }

private:
    std::vector<std::shared_ptr<void>> m_keep;
};

// The dynamic system memory control: every block is one host allocation, so the ledger shows
// whether a clear gave every block back.
inline HttpMemCp *SysMem() { return &g_httpSmpSspInfo.stSysMemCp; }

// A page memory, released when the holder goes.
class PageMem {
public:
    PageMem() { EXPECT_EQ(HttpApiMmUsrCreateBufMem(512, 512, &m_mem), 0u); }
    ~PageMem() { HttpApiMmUsrReleaseBufMem(&m_mem); }
    HttpMemCp *get() const { return m_mem; }

private:
    HttpMemCp *m_mem = nullptr;
};

template <typename T>
bool IsZero(const T &rec) {
    T zero;
    std::memset(&zero, 0, sizeof(zero));
    return std::memcmp(&rec, &zero, sizeof(T)) == 0;
}

// ---- deep comparison: equal content, and no pointer of the copy shared with the source ----
// Declared first, so the list template finds every item's overload.
inline void ExpectSame(const HttpAcceptParam *a, const HttpAcceptParam *b, const std::string &at);
inline void ExpectSame(const HttpMediaType *a, const HttpMediaType *b, const std::string &at);
inline void ExpectSame(const HttpMediaRange *a, const HttpMediaRange *b, const std::string &at);
inline void ExpectSame(const HttpCharset *a, const HttpCharset *b, const std::string &at);
inline void ExpectSame(const HttpConnectionVal *a, const HttpConnectionVal *b, const std::string &at);
inline void ExpectSame(const HttpTransCoding *a, const HttpTransCoding *b, const std::string &at);
inline void ExpectSame(const HttpTCoding *a, const HttpTCoding *b, const std::string &at);

inline void ExpectSame(const HttpSmString *a, const HttpSmString *b, const std::string &at) {
    if (a == nullptr) {
        EXPECT_EQ(b, nullptr) << at;
        return;
    }
    ASSERT_NE(b, nullptr) << at;
    EXPECT_NE(a, b) << at << ": string record shared";
    ASSERT_EQ(a->ulLength, b->ulLength) << at;
    if (a->ulLength == 0) return;
    ASSERT_NE(b->pucData, nullptr) << at;
    EXPECT_NE(a->pucData, b->pucData) << at << ": string bytes shared";
    EXPECT_EQ(std::memcmp(a->pucData, b->pucData, a->ulLength), 0) << at;
}

inline void ExpectSame(const HttpNameValue *a, const HttpNameValue *b, const std::string &at) {
    ExpectSame(a->pstrName, b->pstrName, at + ".name");
    EXPECT_EQ(a->stValue.enValueType, b->stValue.enValueType) << at;
    ExpectSame(a->stValue.pstrValue, b->stValue.pstrValue, at + ".value");
}

// Lists: same count; an empty list has no array; items compared by the item's ExpectSame.
template <typename T>
void ExpectSameList(uint32_t na, T *const *pa, uint32_t nb, T *const *pb, const std::string &at) {
    ASSERT_EQ(na, nb) << at;
    if (na == 0) {
        EXPECT_EQ(pb, nullptr) << at;
        return;
    }
    ASSERT_NE(pb, nullptr) << at;
    EXPECT_NE(static_cast<const void *>(pa), static_cast<const void *>(pb)) << at << ": array shared";
    for (uint32_t i = 0; i < na; ++i) {
        const std::string item = at + "[" + std::to_string(i) + "]";
        ASSERT_NE(pb[i], nullptr) << item;
        EXPECT_NE(pa[i], pb[i]) << item << ": item shared";
        ExpectSame(pa[i], pb[i], item);
    }
}

inline void ExpectSame(const HttpAcceptParam *a, const HttpAcceptParam *b, const std::string &at) {
    if (a == nullptr) {
        EXPECT_EQ(b, nullptr) << at;
        return;
    }
    ASSERT_NE(b, nullptr) << at;
    EXPECT_NE(a, b) << at << ": accept-params shared";
    ExpectSame(a->pstQvalue, b->pstQvalue, at + ".q");
    ExpectSameList(a->ulNoOfAcceptExt, a->ppstAcceptExt, b->ulNoOfAcceptExt, b->ppstAcceptExt,
                   at + ".ext");
}

inline void ExpectSame(const HttpMediaType *a, const HttpMediaType *b, const std::string &at) {
    ExpectSame(a->pstrMediaType, b->pstrMediaType, at + ".type");
    ExpectSame(a->pstrSubMediaType, b->pstrSubMediaType, at + ".subtype");
    ExpectSameList(a->ulNoOfParameter, a->ppstParameter, b->ulNoOfParameter, b->ppstParameter,
                   at + ".param");
}

inline void ExpectSame(const HttpMediaRange *a, const HttpMediaRange *b, const std::string &at) {
    EXPECT_EQ(a->bAllMediaType, b->bAllMediaType) << at;
    EXPECT_EQ(a->bAllSubMediaType, b->bAllSubMediaType) << at;
    ExpectSame(a->bAllMediaType ? nullptr : a->pstrMediaType, b->pstrMediaType, at + ".type");
    ExpectSame(a->bAllSubMediaType ? nullptr : a->pstrSubMediaType, b->pstrSubMediaType,
               at + ".subtype");
    ExpectSameList(a->ulNoOfParameter, a->ppstParameter, b->ulNoOfParameter, b->ppstParameter,
                   at + ".param");
    ExpectSame(a->pstAcptParam, b->pstAcptParam, at + ".aparam");
}

inline void ExpectSame(const HttpCharset *a, const HttpCharset *b, const std::string &at) {
    EXPECT_EQ(a->enCharsetType, b->enCharsetType) << at;
    ExpectSame(a->pstrCharset, b->pstrCharset, at + ".charset");
    ExpectSame(a->pstQvalue, b->pstQvalue, at + ".q");
}

inline void ExpectSame(const HttpConnectionVal *a, const HttpConnectionVal *b,
                       const std::string &at) {
    EXPECT_EQ(a->enConnectionValue, b->enConnectionValue) << at;
    ExpectSame(a->enConnectionValue == HTTP_CONNECTION_EXTENSION ? a->pstConnectionValue : nullptr,
               b->pstConnectionValue, at + ".token");
}

inline void ExpectSame(const HttpTransCoding *a, const HttpTransCoding *b, const std::string &at) {
    EXPECT_EQ(a->enTransCodingType, b->enTransCodingType) << at;
    ExpectSame(a->pstrExtEncodingAttr, b->pstrExtEncodingAttr, at + ".token");
    ExpectSameList(a->ulNoOfParameter, a->ppstParameter, b->ulNoOfParameter, b->ppstParameter,
                   at + ".param");
}

inline void ExpectSame(const HttpTCoding *a, const HttpTCoding *b, const std::string &at) {
    EXPECT_EQ(a->enTCodingType, b->enTCodingType) << at;
    if (a->enTCodingType != HTTP_TCODING_EXTENSION) {
        // Any other type keeps only its type.
        HttpTCoding only{};
        only.enTCodingType = a->enTCodingType;
        EXPECT_EQ(std::memcmp(&only, b, sizeof(only)), 0) << at;
        return;
    }
    ExpectSame(a->pstrTransferExtTkn, b->pstrTransferExtTkn, at + ".token");
    ExpectSameList(a->ulNoOfParameter, a->ppstParameter, b->ulNoOfParameter, b->ppstParameter,
                   at + ".param");
    ExpectSame(a->pstAcptParam, b->pstAcptParam, at + ".aparam");
}

inline void ExpectSame(const HttpHostPort *a, const HttpHostPort *b, const std::string &at) {
    EXPECT_EQ(a->enHostType, b->enHostType) << at;
    EXPECT_EQ(a->ulScopeId, b->ulScopeId) << at;
    EXPECT_EQ(a->iPort, b->iPort) << at;
    if (a->enHostType == HTTP_HOST_TYPE_REG_NAME)
        ExpectSame(a->uHostContent.pstrRegName, b->uHostContent.pstrRegName, at + ".name");
    else
        EXPECT_EQ(std::memcmp(a->uHostContent.aucIpAddr, b->uHostContent.aucIpAddr, 16), 0) << at;
}

// One registry-shaped value operation pair with a builder of its source and a deep comparison.
struct ValueCase {
    const char *name;
    uint32_t ulSize;  // size of the value record
    HttpDsmCopyHdrFunc pfnCopy;
    HttpDsmClearHdrFunc pfnClear;  // NULL: nothing to release
    void *(*pfnBuild)(Arena &);
    void (*pfnSame)(const void *src, const void *dst);
};

inline std::ostream &operator<<(std::ostream &os, const ValueCase &c) { return os << c.name; }

// Copies every case into the system memory (checked deep, then cleared: every block back, record
// zero) and into a page memory (checked deep).
inline void RunRoundTrip(const ValueCase &c) {
    Arena arena;
    void *pvSrc = c.pfnBuild(arena);
    std::vector<uint8_t> dst(c.ulSize, 0);
    const size_t before = FakeHost::Get().LiveCount();
    ASSERT_EQ(c.pfnCopy(pvSrc, SysMem(), dst.data()), 0u);
    c.pfnSame(pvSrc, dst.data());
    if (c.pfnClear != nullptr) {
        c.pfnClear(SysMem(), dst.data());
        // A second clear of the zeroed record is harmless.
        c.pfnClear(SysMem(), dst.data());
    }
    EXPECT_EQ(FakeHost::Get().LiveCount(), before) << "the clear left blocks allocated";
    if (c.pfnClear != nullptr)
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t b) { return b == 0; }))
            << "the clear left the record non-zero";

    PageMem page;
    std::vector<uint8_t> dst2(c.ulSize, 0);
    ASSERT_EQ(c.pfnCopy(pvSrc, page.get(), dst2.data()), 0u);
    c.pfnSame(pvSrc, dst2.data());
}

// Every allocation of a copy into the system memory fails once in turn: the copy reports it and
// the clear of the partly filled destination gives every block back.
inline void RunCopySweep(const ValueCase &c) {
    if (c.pfnClear == nullptr) return;  // a record with nothing to release allocates nothing
    Arena arena;
    void *pvSrc = c.pfnBuild(arena);
    std::vector<uint8_t> dst(c.ulSize, 0);
    AllocFailureSweep([&] { return c.pfnCopy(pvSrc, SysMem(), dst.data()); },
                      [&] {
                          if (c.pfnClear != nullptr) c.pfnClear(SysMem(), dst.data());
                          std::fill(dst.begin(), dst.end(), 0);
                      });
}

inline void ExpectRefused(uint32_t ulRet, uint32_t ulKind, uint32_t ulFile) {
    EXPECT_EQ(HTTP_ERR_KIND(ulRet), ulKind) << std::hex << ulRet;
    EXPECT_EQ(HTTP_ERR_FILE(ulRet), ulFile) << std::hex << ulRet;
}

// A source a copy refuses (or fails on), with the code's kind and file and a part of its log.
struct Refusal {
    const char *name;
    void *(*build)(Arena &);
    HttpDsmCopyHdrFunc copy;
    HttpDsmClearHdrFunc clear;  // NULL: nothing to release
    uint32_t kind;
    uint32_t file;
    const char *log;
    bool nothingAllocated;  // refused before anything was allocated
};

inline std::ostream &operator<<(std::ostream &os, const Refusal &r) { return os << r.name; }

template <size_t N>
const Refusal &Named(const Refusal (&rows)[N], const std::string &name) {
    for (const Refusal &r : rows)
        if (name == r.name) return r;
    ADD_FAILURE() << "no refusal named " << name;
    return rows[0];
}

// Runs a refusal into the system memory; the clear of the destination then gives back whatever
// the failed copy made.
inline void RunRefusal(const Refusal &r) {
    Arena arena;
    void *pvSrc = r.build(arena);
    uint8_t dst[64] = {};
    const size_t before = FakeHost::Get().LiveCount();
    ExpectRefused(r.copy(pvSrc, SysMem(), dst), r.kind, r.file);
    EXPECT_TRUE(FakeHost::Get().LogContains(r.log)) << r.log;
    if (r.nothingAllocated) EXPECT_EQ(FakeHost::Get().LiveCount(), before);
    if (r.clear != nullptr) r.clear(SysMem(), dst);
    EXPECT_EQ(FakeHost::Get().LiveCount(), before);
}

// The registry rows of some header types name these operations and record sizes.
struct RegistryRow {
    uint32_t type;
    HttpDsmCopyHdrFunc copy;
    HttpDsmClearHdrFunc clear;
    uint32_t size;
};

inline void ExpectRegistryRows(std::initializer_list<RegistryRow> rows) {
    ASSERT_EQ(HttpDsmInit(512, 512), 0u);
    for (const RegistryRow &r : rows) {
        const HttpDsmHdrInfo &info = g_httpDsmInfo.astHdrInfo[r.type];
        EXPECT_EQ(info.pfHttpCopyHdr, r.copy) << r.type;
        EXPECT_EQ(info.pfHttpClearHdr, r.clear) << r.type;
        EXPECT_EQ(info.ulHdrSize, r.size) << r.type;
    }
    HttpDsmDeInit();
}

}  // namespace zortest::val

#endif
