// Diagnostics shared by every module: error codes, location ids, log, trace, Entry print,
// maintenance notices and the report of a failed bounds-checked copy.
//
// Each translation unit opens with HTTP_SOURCE_FILE(number, log module) so that codes and
// location ids carry the right source-file number without anyone counting lines.
#ifndef ZOR_SERVICE_DIAG_H
#define ZOR_SERVICE_DIAG_H

#include <cstdint>

#include "zor_secure.h"
#include "ssp.h"

#define HTTP_SOURCE_FILE(fileNo, logModule)               \
    namespace {                                           \
    [[maybe_unused]] constexpr uint32_t kFileNo = (fileNo);  \
    [[maybe_unused]] constexpr uint32_t kLogMod = (logModule); \
    }

// Line numbers are 14 bits in a code; keep every file below 16384 lines.
#define HTTP_ERR(kind) ((kFileNo << 24) | ((static_cast<uint32_t>(__LINE__) & 0x3FFFu) << 10) | \
                        static_cast<uint32_t>(kind))
#define HTTP_LOCID() ((kLogMod << 24) | (kFileNo << 16) | static_cast<uint32_t>(__LINE__))
// Mutex lock/unlock location: no module byte.
#define HTTP_LOCK_LOC() ((kFileNo << 16) | static_cast<uint32_t>(__LINE__))

namespace zor {
inline uint32_t DebugSwitch() {
    return g_httpSmpSspInfo.ulDebugSwitch.load(std::memory_order_relaxed);
}
}  // namespace zor

// Log through the host's callback, if any, under the current function's name.
#define HTTP_LOG(level, fmt, ...) HTTP_LOG_AS(level, __func__, fmt, ##__VA_ARGS__)
// Log under another function's name (several steps log as their caller).
#define HTTP_LOG_AS(level, funcName, fmt, ...)                                              \
    do {                                                                                   \
        HttpLogCallBackFunc pfnLog_ = g_httpSmpSspInfo.pfnLogCallBack;                     \
        if (pfnLog_ != nullptr) pfnLog_((level), HTTP_LOCID(), fmt, (funcName), ##__VA_ARGS__); \
    } while (0)

// Log a text that names no function: the arguments follow the format directly.
#define HTTP_LOG_BARE(level, fmt, ...)                                                     \
    do {                                                                                   \
        HttpLogCallBackFunc pfnLog_ = g_httpSmpSspInfo.pfnLogCallBack;                     \
        if (pfnLog_ != nullptr) pfnLog_((level), HTTP_LOCID(), fmt, ##__VA_ARGS__);        \
    } while (0)

// Function-entry trace, only while switch bit 1 is on.
#define HTTP_TRACE() HTTP_TRACE_AS(__func__)
// The same under another function's name (steps that trace as their caller).
#define HTTP_TRACE_AS(funcName)                                                           \
    do {                                                                                  \
        HttpDbgCallBackFunc pfnDbg_ = g_httpSmpSspInfo.pfnDbgCallBack;                    \
        if (pfnDbg_ != nullptr && (::zor::DebugSwitch() & HTTP_SWITCH_FUNC_TRACE) != 0)    \
            pfnDbg_(1, 0, "FILE:%d Func:%s", static_cast<int>(kFileNo), (funcName));       \
    } while (0)

// The same under the number of another source file (inline steps that trace as the function of
// that file they stand for).
#define HTTP_TRACE_FILE_AS(fileNo, funcName)                                              \
    do {                                                                                  \
        [[maybe_unused]] constexpr uint32_t kFileNo = (fileNo);                           \
        HTTP_TRACE_AS(funcName);                                                          \
    } while (0)

// A debug print under the current function's name, whenever a debug print exists.
#define HTTP_DBG_PRINT(level, fmt, ...)                                                    \
    do {                                                                                   \
        HttpDbgCallBackFunc pfnDbg_ = g_httpSmpSspInfo.pfnDbgCallBack;                     \
        if (pfnDbg_ != nullptr) pfnDbg_((level), HTTP_LOCID(), fmt, __func__, ##__VA_ARGS__); \
    } while (0)

// The same under another function's name (shared steps that print as their caller).
#define HTTP_DBG_PRINT_AS(level, funcName, fmt, ...)                                       \
    do {                                                                                   \
        HttpDbgCallBackFunc pfnDbg_ = g_httpSmpSspInfo.pfnDbgCallBack;                     \
        if (pfnDbg_ != nullptr) pfnDbg_((level), HTTP_LOCID(), fmt, (funcName), ##__VA_ARGS__); \
    } while (0)

// "Entry" print of the registration, init and console functions.
#define HTTP_ENTRY_PRINT() HTTP_DBG_PRINT(2, "Function:%s Entry !\r\n")

// Notices that go to the debug print only while the maintenance-print switch (bit 3) is on.
#define HTTP_NOTICE(fmt, ...)                                                              \
    do {                                                                                   \
        HttpDbgCallBackFunc pfnDbg_ = g_httpSmpSspInfo.pfnDbgCallBack;                     \
        if (pfnDbg_ != nullptr && (::zor::DebugSwitch() & HTTP_SWITCH_MAINT_PRINT) != 0)    \
            pfnDbg_(2, HTTP_LOCID(), fmt, __func__, ##__VA_ARGS__);                        \
    } while (0)

// A bounds-checked call that fails is reported and work goes on; evaluates to true on success.
#define HTTP_SECURE(call) \
    (((call) == 0) ? true : (HttpAbnormalSecureFunc(HTTP_LOCID(), __func__), false))
#define HTTP_MEMCPY_S(dst, dstMax, src, n) \
    static_cast<void>(HTTP_SECURE(memcpy_s((dst), (dstMax), (src), (n))))
#define HTTP_MEMSET_S(dst, dstMax, c, n) \
    static_cast<void>(HTTP_SECURE(memset_s((dst), (dstMax), (c), (n))))

namespace zor {

// Checked size arithmetic: false when the result does not fit.
template <typename T>
[[nodiscard]] inline bool CheckedAdd(T a, T b, T *out) {
    return !__builtin_add_overflow(a, b, out);
}
template <typename T>
[[nodiscard]] inline bool CheckedMul(T a, T b, T *out) {
    return !__builtin_mul_overflow(a, b, out);
}

// A bounded, NUL-terminated copy of a string that is not terminated, for "%s".
template <uint32_t N = 128>
class LogText {
public:
    LogText(const uint8_t *data, uint32_t len) {
        uint32_t n = (data == nullptr) ? 0 : (len < N - 1 ? len : N - 1);
        for (uint32_t i = 0; i < n; ++i) m_buf[i] = static_cast<char>(data[i]);
        m_buf[n] = '\0';
    }
    explicit LogText(const HttpSmString *s)
        : LogText(s ? s->pucData : nullptr, s ? s->ulLength : 0) {}
    const char *c_str() const { return m_buf; }

private:
    char m_buf[N];
};

// The "%s%c" form: all but the last byte, then the last byte, from a bounded copy.
template <uint32_t N = 128>
class LogTextSplit {
public:
    LogTextSplit(const uint8_t *data, uint32_t len)
        : m_head(data, (data != nullptr && len > 0) ? len - 1 : 0),
          m_last((data != nullptr && len > 0) ? data[len - 1] : ' ') {}
    explicit LogTextSplit(const HttpSmString *s)
        : LogTextSplit(s ? s->pucData : nullptr, s ? s->ulLength : 0) {}
    const char *head() const { return m_head.c_str(); }
    int last() const { return m_last; }

private:
    LogText<N> m_head;
    int m_last;
};

}  // namespace zor

#endif
