// A host for the framing engine alone: it holds a link's bytes as a host would, hands them to
// the engine as they arrive (in the pieces a test chooses), drops what a unit took and starts
// the next message's state when one completes.
#ifndef ZORTEST_CM_DLMT_DRIVER_H
#define ZORTEST_CM_DLMT_DRIVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "cm_dlmt.h"

namespace zortest {

struct DlmtBlock {
    uint32_t enMsgType;
    uint32_t bIsLastBlk;
    std::string bytes;  // the block's bytes (trimmed line breaks left out)
    uint32_t take;      // the count taken
};

struct DlmtRun {
    std::vector<DlmtBlock> blocks;
    std::vector<std::string> messages;  // the blocks of each complete message, joined
    std::vector<uint32_t> ends;         // offset in the stream of the end of each message
    uint32_t ulErr = 0;                 // the first failure, 0 when none
    uint32_t taken = 0;                 // bytes taken in all
    bool bCloseMode = false;            // the last message runs until the link closes
};

struct DlmtFeed {
    bool bServer = true;
    std::vector<uint32_t> methods;  // client: the method each response answers, in order
    bool bWholeCl = false;
    uint32_t ulMaxCLVal = 0x40000000u;
    uint32_t ulMaxChunkSize = 1u << 20;
};

// Hands the stream over as a host would: the bytes held grow piece by piece (up to each cut
// point, then the rest) and step(held) answers how many of them it took (0: it waits for more
// bytes), or a negative count to stop.
template <typename Step>
void FeedPieces(const std::string &stream, const std::vector<size_t> &cuts, Step step) {
    std::string held;
    size_t arrived = 0;
    std::vector<size_t> points = cuts;
    points.push_back(stream.size());
    for (size_t p : points) {
        if (p <= arrived) continue;
        held.append(stream, arrived, p - arrived);
        arrived = p;
        while (!held.empty()) {
            const int64_t took = step(static_cast<const std::string &>(held));
            if (took < 0) return;
            if (took == 0) break;
            held.erase(0, static_cast<size_t>(took));
        }
    }
}

// Runs the stream through the engine, handing it in at the given cut points (ascending).
inline DlmtRun RunDlmt(const DlmtFeed &feed, const std::string &stream,
                       const std::vector<size_t> &cuts) {
    DlmtRun run;
    HttpCmDlmtInfo st{};
    size_t msgNo = 0;
    auto fresh = [&] {
        HttpCmDlmtResetState(&st, feed.ulMaxCLVal, feed.ulMaxChunkSize);
        if (feed.bServer) st.ulFlags |= HTTP_CM_DLMT_FLAG_SERVER;
    };
    fresh();
    std::string cur;  // blocks of the message in hand
    FeedPieces(stream, cuts, [&](const std::string &held) -> int64_t {
        const uint32_t method =
            feed.bServer ? 0xFFFFFFFFu : (msgNo < feed.methods.size() ? feed.methods[msgNo] : 3u /* GET */);
        HttpCmDlmtInfo work = st;
        HttpCmDlmtUnit unit{};
        const uint32_t ret = HttpCmDlmtFrame(&work, method, feed.bWholeCl ? 1 : 0, static_cast<uint32_t>(held.size()),
                                             reinterpret_cast<const uint8_t *>(held.data()), &unit);
        if (ret != 0) {
            run.ulErr = ret;
            return -1;
        }
        st = work;
        if (unit.ulTakeLen == 0) return 0;
        if (unit.ulTakeLen > held.size() || unit.ulBlkOffset > unit.ulTakeLen) {
            run.ulErr = 0xDEADu;  // never more than given
            return -1;
        }
        DlmtBlock b{unit.enMsgType, unit.bIsLastBlk,
                    held.substr(unit.ulBlkOffset, unit.ulTakeLen - unit.ulBlkOffset), unit.ulTakeLen};
        cur += b.bytes;
        run.blocks.push_back(b);
        run.taken += unit.ulTakeLen;
        const bool bComplete = (st.ulFlags & HTTP_CM_DLMT_FLAG_COMPLETE) != 0;
        if (unit.enMsgType == HTTP_CM_BLK_RSP_INTERIM || bComplete) {
            run.messages.push_back(cur);
            run.ends.push_back(run.taken);
            cur.clear();
        }
        if (bComplete) {
            ++msgNo;
            fresh();
        }
        return unit.ulTakeLen;
    });
    if (run.ulErr == 0 && (st.ulFlags & HTTP_CM_DLMT_FLAG_CLOSE_MODE) != 0) {
        run.bCloseMode = true;
        run.messages.push_back(cur);
        run.ends.push_back(run.taken);
    }
    return run;
}

}  // namespace zortest

#endif
