// The host the decoder fuzz targets run on: the service table over malloc and free, log and
// debug-print callbacks that really format every call with vsnprintf, and two codec contexts
// made once (one decodes every header type, one keeps some of them raw or both raw and decoded).
#ifndef ZORFUZZ_FUZZ_HOST_H
#define ZORFUZZ_FUZZ_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zorhttp/codec.h"
#include "zorhttp/service.h"

namespace zorfuzz {

constexpr int kContexts = 2;
// The host and both contexts, made on first use; aborts when they cannot be made.
HttpCodecContextData *Context(int which);

// How the host runs one input, chosen from the input's bytes (a finding replays the same way):
// with the debug print registered and the trace off, with no debug print (the decoder's short
// paths), with the function trace on (its general readers, every entry printed), or with the
// host refusing one allocation of the input (bMayFail: for targets that judge only results they
// can still check then). At the end of the input every host block it took must be back, else
// the run aborts.
class InputScope {
public:
    InputScope(const uint8_t *data, size_t size, bool bMayFail);
    ~InputScope();
    InputScope(const InputScope &) = delete;
    InputScope &operator=(const InputScope &) = delete;

private:
    size_t m_liveAtStart;
};

// The input in a heap block of exactly its size, so a read one byte past it is caught.
class ExactText {
public:
    ExactText(const uint8_t *data, size_t size)
        : m_data(static_cast<uint8_t *>(std::malloc(size == 0 ? 1 : size))),
          m_size(static_cast<uint32_t>(size)) {
        if (m_data == nullptr) std::abort();
        if (size != 0) std::memcpy(m_data, data, size);
    }
    ~ExactText() { std::free(m_data); }
    ExactText(const ExactText &) = delete;
    ExactText &operator=(const ExactText &) = delete;
    HttpSmString Span() const { return HttpSmString{m_size, m_size == 0 ? nullptr : m_data}; }
    uint8_t *data() const { return m_data; }
    uint32_t size() const { return m_size; }

private:
    uint8_t *m_data;
    uint32_t m_size;
};

}  // namespace zorfuzz

#endif
