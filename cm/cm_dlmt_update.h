// Stream delimiter: making a message block of a framed unit.
#ifndef ZORHTTP_CM_DLMT_UPDATE_H
#define ZORHTTP_CM_DLMT_UPDATE_H

#include <cstdint>

#include "cm_dlmt.h"
#include "cm_internal.h"

// The unit's bytes (from ulBlkOffset) copied into a new block of the link for message m, with
// its block type, last flag and body type (the framing state after the unit). Nothing is left
// behind on failure. Holds: the link's mutex.
[[nodiscard]] uint32_t HttpCmDlmtUpdate(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb, HttpCmMsgCb *pstMsgCb,
                                        const HttpCmDlmtInfo *pstDlmtInfo, const HttpCmDlmtUnit *pstUnit,
                                        const uint8_t *pucStreamData);
// One call's framing of the link's bytes into message m (holds: the link's mutex).
[[nodiscard]] uint32_t HttpCmMsgStreamDelimiter(HttpCmCtx *pstCmCtx, uint32_t ulStreamLen,
                                                const uint8_t *pucStreamData, HttpCmCb *pstCmCb,
                                                HttpCmMsgCb *pstMsgCb, uint32_t *pulRecvDataLen,
                                                uint32_t *pulExpectDataLen);
// The delimiter's body once context and link are found (holds: the link's mutex); the data
// indication runs it too.
[[nodiscard]] uint32_t HttpApiCmLiStreamDelimiterInner(uint32_t ulHttpCmCtxId, uint32_t ulHttpCmCbId,
                                                       uint32_t ulTlLinkId, HttpCmCtx *pstCmCtx,
                                                       HttpCmCb *pstCmCb, uint32_t ulStreamLen,
                                                       const uint8_t *pucStreamData,
                                                       uint32_t *pulRecvDataLen,
                                                       uint32_t *pulExpectDataLen);
// The boundary-only delimiter's choice of the answered request (takes: the delimit mutex) and
// one call's framing on the link's element.
[[nodiscard]] uint32_t HttpCmUpdateMethodTypeExt(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                                 HttpCmExtDlmtInfo *pstExt, uint32_t ulTlLinkId);
[[nodiscard]] uint32_t HttpCmMsgStreamDelimiterExt(HttpCmCtx *pstCmCtx, HttpCmCb *pstCmCb,
                                                   HttpCmExtDlmtInfo *pstExt, uint32_t ulStreamLen,
                                                   const uint8_t *pucStreamData,
                                                   uint32_t *pulRecvDataLen);
// The boundary-only delimiter's check of a unit's body type.
[[nodiscard]] uint32_t HttpCmDlmtUpdateExt(const HttpCmDlmtInfo *pstDlmtInfo, const HttpCmDlmtUnit *pstUnit);

#endif
