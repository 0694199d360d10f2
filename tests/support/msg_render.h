// Decoded messages as text, printed by the codec tool's printer (examples/codec_print.c), so a
// test compares two decodes, or a decode with what a table expects, as the tool shows them.
#ifndef ZORTEST_MSG_RENDER_H
#define ZORTEST_MSG_RENDER_H

#include <cstdint>
#include <functional>
#include <string>

#include "codec_print.h"

namespace zortest {

// What the printer calls inside print write, as a string.
std::string Printed(const std::function<void()> &print);
// The start line and the header list; with a snapshot of the head's list, trailer fields marked.
std::string RenderMsg(const HttpMsg *pstMsg, const HdrSnapshot *pstHeadSnap);
// A header set by name and number, or "none".
std::string RenderHdrSet(const HttpHdrBit &stSet);
// Bytes as the printer shows a text, unabridged.
std::string RenderText(const uint8_t *pucData, uint32_t ulLength);

}  // namespace zortest

#endif
