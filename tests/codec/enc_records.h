// Value records of the general headers built for encoder tests: strings over test-owned texts
// and records kept at fixed addresses for as long as the arena lives.
#ifndef ZORTEST_ENC_RECORDS_H
#define ZORTEST_ENC_RECORDS_H

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "zorhttp/dsm.h"

namespace zortest {

// Records of one case, kept at fixed addresses for as long as the case runs.
class Arena {
public:
    HttpSmString *S(const std::string &text) {
        m_texts.push_back(text);
        m_strs.push_back(HttpSmString{static_cast<uint32_t>(m_texts.back().size()),
                                        reinterpret_cast<uint8_t *>(m_texts.back().data())});
        return &m_strs.back();
    }
    template <typename T>
    T *New() {
        auto p = std::make_shared<T>();
        *p = T{};
        m_objs.push_back(p);
        return p.get();
    }
    template <typename T>
    T **Arr(std::initializer_list<T *> items) {
        auto p = std::shared_ptr<T *[]>(new T *[items.size() + 1]());
        size_t i = 0;
        for (T *item : items) p[i++] = item;
        m_objs.push_back(p);
        return p.get();
    }
    HttpNameValue *Nv(const std::string &name, const char *value = nullptr, bool quoted = false) {
        auto *nv = New<HttpNameValue>();
        nv->pstrName = S(name);
        if (value != nullptr) nv->stValue.pstrValue = S(value);
        nv->stValue.enValueType = quoted ? HTTP_VALUE_TYPE_QUOTED_STRING : HTTP_VALUE_TYPE_TOKEN;
        return nv;
    }
    HttpConnectionHdr *Conn(std::initializer_list<HttpConnectionVal *> items) {
        auto *h = New<HttpConnectionHdr>();
        h->ulNoOfConnection = static_cast<uint32_t>(items.size());
        h->ppstConnectionList = Arr(items);
        return h;
    }
    HttpConnectionVal *ConnVal(uint32_t type, const char *ext = nullptr) {
        auto *v = New<HttpConnectionVal>();
        v->enConnectionValue = type;
        if (ext != nullptr) v->pstConnectionValue = S(ext);
        return v;
    }
    HttpContentEncodingHdr *Ce(std::initializer_list<HttpSmString *> items) {
        auto *h = New<HttpContentEncodingHdr>();
        h->ulNoOfEncoding = static_cast<uint32_t>(items.size());
        h->ppstrContentEncodingType = Arr(items);
        return h;
    }
    HttpExpectation *Continue() {
        auto *e = New<HttpExpectation>();
        e->enExpectType = HTTP_EXPECT_100_CONTINUE;
        return e;
    }
    HttpExpectation *ExpectExt(HttpNameValue *nv, std::initializer_list<HttpNameValue *> params) {
        auto *e = New<HttpExpectation>();
        e->pstExpectExt = New<HttpExpectExt>();
        e->pstExpectExt->stNameValue = *nv;
        e->pstExpectExt->ulNoOfParameter = static_cast<uint32_t>(params.size());
        if (params.size() != 0) e->pstExpectExt->ppstParameter = Arr(params);
        return e;
    }
    HttpExpectHdr *Expect(std::initializer_list<HttpExpectation *> items) {
        auto *h = New<HttpExpectHdr>();
        h->ulNoOfExpect = static_cast<uint32_t>(items.size());
        h->ppstExpect = Arr(items);
        return h;
    }
    HttpWarningValue *Warn(uint32_t code, const std::string &agent, const char *text = nullptr,
                           const HttpDate *date = nullptr) {
        auto *w = New<HttpWarningValue>();
        w->enWarnCode = code;
        w->stWarnAgent = *S(agent);
        if (text != nullptr) w->pstrWarnText = S(text);
        if (date != nullptr) {
            w->pstWarnDate = New<HttpDate>();
            *w->pstWarnDate = *date;
        }
        return w;
    }
    HttpWarningHdr *Warning(std::initializer_list<HttpWarningValue *> items) {
        auto *h = New<HttpWarningHdr>();
        h->ulNoOfWarningValue = static_cast<uint32_t>(items.size());
        h->ppstWarningValue = Arr(items);
        return h;
    }
    HttpTransCoding *Chunked(uint32_t type = HTTP_TRANS_CODING_CHUNKED) {
        auto *c = New<HttpTransCoding>();
        c->enTransCodingType = type;
        return c;
    }
    HttpTransCoding *Coding(const std::string &token, std::initializer_list<HttpNameValue *> params) {
        auto *c = New<HttpTransCoding>();
        c->pstrExtEncodingAttr = S(token);
        c->ulNoOfParameter = static_cast<uint32_t>(params.size());
        if (params.size() != 0) c->ppstParameter = Arr(params);
        return c;
    }
    HttpTransferEncodingHdr *Te(std::initializer_list<HttpTransCoding *> items) {
        auto *h = New<HttpTransferEncodingHdr>();
        h->ulNoOfTransCoding = static_cast<uint32_t>(items.size());
        h->ppstTransCoding = Arr(items);
        return h;
    }
    HttpProduct *Product(const std::string &name, const char *version = nullptr) {
        auto *p = New<HttpProduct>();
        p->pstrProductName = S(name);
        if (version != nullptr) p->pstrProductVersion = S(version);
        return p;
    }
    HttpUpgradeHdr *Upgrade(std::initializer_list<HttpProduct *> products) {
        auto *h = New<HttpUpgradeHdr>();
        std::vector<HttpUpgradeVal *> vals;
        for (HttpProduct *p : products) {
            auto *v = New<HttpUpgradeVal>();
            v->pstProduct = p;
            vals.push_back(v);
        }
        h->ulNoOfUpgradeVal = static_cast<uint32_t>(vals.size());
        h->ppstUpgradeVal = ArrOf(vals);
        return h;
    }
    HttpUserAgentVal *UaProduct(HttpProduct *p) {
        auto *v = New<HttpUserAgentVal>();
        v->enUserAgentValType = HTTP_USER_AGENT_PRODUCT;
        v->uUserAgentVal.pstProduct = p;
        return v;
    }
    HttpUserAgentVal *UaComment(const char *comment) {
        auto *v = New<HttpUserAgentVal>();
        v->enUserAgentValType = HTTP_USER_AGENT_COMMENT;
        v->uUserAgentVal.pstComment = (comment != nullptr) ? S(comment) : nullptr;
        return v;
    }
    HttpUserAgentHdr *Ua(std::initializer_list<HttpUserAgentVal *> items) {
        auto *h = New<HttpUserAgentHdr>();
        h->ulNoOfUserAgentVal = static_cast<uint32_t>(items.size());
        h->ppstUserAgentVal = Arr(items);
        return h;
    }
    HttpHostPort *RegHost(const std::string &name, int32_t port) {
        auto *h = New<HttpHostPort>();
        h->enHostType = HTTP_HOST_TYPE_REG_NAME;
        h->uHostContent.pstrRegName = S(name);
        h->ulScopeId = 0xFFFFFFFFu;
        h->iPort = port;
        return h;
    }
    HttpHostPort *Ipv4Host(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int32_t port) {
        auto *h = New<HttpHostPort>();
        h->enHostType = HTTP_HOST_TYPE_IPV4;
        h->uHostContent.aucIpAddr[0] = a;
        h->uHostContent.aucIpAddr[1] = b;
        h->uHostContent.aucIpAddr[2] = c;
        h->uHostContent.aucIpAddr[3] = d;
        h->iPort = port;
        return h;
    }

private:
    template <typename T>
    T **ArrOf(const std::vector<T *> &items) {
        auto p = std::shared_ptr<T *[]>(new T *[items.size() + 1]());
        for (size_t i = 0; i < items.size(); ++i) p[i] = items[i];
        m_objs.push_back(p);
        return p.get();
    }
    std::deque<std::string> m_texts;
    std::deque<HttpSmString> m_strs;
    std::vector<std::shared_ptr<void>> m_objs;
};

}  // namespace zortest

#endif
