// Decoded messages as text; see msg_render.h.
#include "support/msg_render.h"

#include <cstdio>
#include <cstdlib>

namespace zortest {

// The printer's output is one shared setting, so calls must not nest or run in parallel.
std::string Printed(const std::function<void()> &print) {
    char *pcBuf = nullptr;
    size_t ulLen = 0;
    FILE *pf = ::open_memstream(&pcBuf, &ulLen);
    if (pf == nullptr) return "(no stream to print to)";
    PrintSetOutput(pf);
    print();
    PrintSetOutput(nullptr);
    // fclose brings pcBuf and ulLen up to date, so the string is built after it. The buffer is
    // malloc'd by open_memstream and freed here.
    std::fclose(pf);
    std::string s(pcBuf, ulLen);
    std::free(pcBuf);
    return s;
}

std::string RenderMsg(const HttpMsg *pstMsg, const HdrSnapshot *pstHeadSnap) {
    return Printed([&] {
        PrintStartLine(pstMsg);
        PrintHeaders(pstMsg, pstHeadSnap);
    });
}

std::string RenderHdrSet(const HttpHdrBit &stSet) {
    return Printed([&] { PrintHdrSet(&stSet); });
}

std::string RenderText(const uint8_t *pucData, uint32_t ulLength) {
    return Printed([&] { PrintText(pucData, ulLength, 0); });
}

}  // namespace zortest
