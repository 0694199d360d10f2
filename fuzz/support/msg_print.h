// Decoded messages as text, printed by the codec tool's printer (examples/codec_print.c) into a
// string: the same-outcome tests compare two decodes by it and the model differ shows values
// with it. Header-only and free of any test framework; the program links codec_print.c.
#ifndef ZORFUZZ_MSG_PRINT_H
#define ZORFUZZ_MSG_PRINT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec_print.h"

namespace zorfuzz {

// What the printer calls inside print write, as a string.
template <typename F>
std::string Printed(F &&print) {
    char *pcBuf = nullptr;
    size_t ulLen = 0;
    FILE *pf = ::open_memstream(&pcBuf, &ulLen);
    if (pf == nullptr) return "(no stream to print to)";
    PrintSetOutput(pf);
    print();
    PrintSetOutput(nullptr);
    std::fclose(pf);
    std::string s(pcBuf, ulLen);
    std::free(pcBuf);
    return s;
}

// Bytes as the printer shows a text: at most ulMax of them (0: all).
inline std::string PrintedText(const uint8_t *pucData, uint32_t ulLength, uint32_t ulMax = 0) {
    return Printed([&] { PrintText(pucData, ulLength, ulMax); });
}

// The start line and the header list; with a snapshot of the head's list, trailer fields marked.
inline std::string PrintedMsg(const HttpMsg *pstMsg, const HdrSnapshot *pstHeadSnap) {
    return Printed([&] {
        PrintStartLine(pstMsg);
        PrintHeaders(pstMsg, pstHeadSnap);
    });
}

// A header set by name and number, or "none".
inline std::string PrintedHdrSet(const HttpHdrBit &stSet) {
    return Printed([&] { PrintHdrSet(&stSet); });
}

// The typed value of a header, as the tool prints it after the header's name.
inline std::string PrintedValue(uint32_t enHdrType, const void *pvHdr) {
    return Printed([&] { PrintTypedValue(enHdrType, pvHdr); });
}

// The same on one line, as the value case tables hold it: every item of a list led by " | ",
// without the ": " (or ": | ") that follows the header's name.
inline std::string PrintedValueLine(uint32_t enHdrType, const void *pvHdr) {
    std::string s = Printed([&] {
        PrintSetItemLead(" | ");
        PrintTypedValue(enHdrType, pvHdr);
        PrintSetItemLead(nullptr);
    });
    for (const char *lead : {": | ", ": ", ":"}) {
        if (s.rfind(lead, 0) == 0) return s.substr(std::char_traits<char>::length(lead));
    }
    return s;
}

}  // namespace zorfuzz

#endif
