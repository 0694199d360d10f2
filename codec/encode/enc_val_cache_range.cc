// Value writers of the date headers, Age, Range and Content-Range.
#include "enc_val_cache.h"

#include "enc_date.h"
#include "diag.h"

// Turns header records into field-value text by appending pieces to the message from left to
// right. The header entry points take the record as a void pointer, cast it to the type they
// expect and hand its fields to the shared date, number, character, run or list writers. A result
// of 0 means the piece went in; a nonzero code ends the chain and is returned, so later pieces are
// not attempted. No state is kept here between calls, and nothing here takes back pieces that were
// appended before a failure.
HTTP_SOURCE_FILE(86, HTTP_LOGMOD_CODEC)

namespace {

// Marks a byte position that was not given. Position 0 is a real position, so absence needs a
// value from the other end of the range; 4294967295 can therefore not be written as a position of
// a byte-range-spec.
constexpr uint32_t kAbsentPos = 0xFFFFFFFFu;
constexpr uint16_t kUndecodedYear = 0xFFFF;  // an Expires text that was not a date
constexpr char kBytesUnit[] = "bytes";

// The date record of a date header. The date writer may widen a two-digit year in the record
// itself, so the record is handed on as it is, without a copy.
uint32_t EncodeDateHdr(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg, const void *pvHdr) {
    HTTP_TRACE();
    // Because the date writer may change the record through this pointer, the object behind pvHdr
    // must not itself be defined const, and a caller may find its year changed after encoding.
    return HttpEncodeDate(pstEncodeState, pstAbnfMsg,
                          const_cast<HttpDate *>(static_cast<const HttpDate *>(pvHdr)));
}

uint32_t AddBytesUnit(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg) {
    HTTP_TRACE();
    // sizeof counts the terminating zero of the array, 6 for "bytes", so 1 is taken off to append
    // 5 characters.
    return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, kBytesUnit, sizeof kBytesUnit - 1,
                            HTTP_ENC_KIND_ADD_STR,
                            "[HTTP] Add bytes-unit failed. FUNC: %s ExtInfo: Ret=0x%X");
}

}  // namespace

extern "C" {

// pvHdr has to point to an HttpDate, since the cast cannot check the type. A null pointer is not
// tested on this path; it reaches the date writer as it is.
uint32_t HttpEncodeHdrDate(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                           const void *pvHdr) {
    HTTP_TRACE();
    return EncodeDateHdr(pstEncodeState, pstAbnfMsg, pvHdr);
}

uint32_t HttpEncodeHdrLastModified(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const void *pvHdr) {
    HTTP_TRACE();
    return EncodeDateHdr(pstEncodeState, pstAbnfMsg, pvHdr);
}

uint32_t HttpEncodeHdrIfModiSince(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                  const void *pvHdr) {
    HTTP_TRACE();
    return EncodeDateHdr(pstEncodeState, pstAbnfMsg, pvHdr);
}

uint32_t HttpEncodeHdrIfUnmodiSince(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const void *pvHdr) {
    HTTP_TRACE();
    return EncodeDateHdr(pstEncodeState, pstAbnfMsg, pvHdr);
}

// Differs from the other date headers in one case: a record marked as undecoded still gets a
// value, so an Expires text that could not be read as a date does not go to the date writer.
uint32_t HttpEncodeHdrExpires(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                              const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstDate = static_cast<const HttpDate *>(pvHdr);
    // The null test has to come before the year is read. A null record fails the condition and
    // takes the common date path below. The length 2 covers the blank and the digit.
    if (pstDate != nullptr && pstDate->usYear == kUndecodedYear)
        return HTTP_ENC_ADD_RUN(pstEncodeState, pstAbnfMsg, " 0", 2, HTTP_ENC_KIND_ADD_STR,
                                "[HTTP] Add '0' for an invalid date failed when encoding Expires "
                                "header. FUNC: %s ExtInfo: Ret=0x%X");
    return EncodeDateHdr(pstEncodeState, pstAbnfMsg, pvHdr);
}

uint32_t HttpEncodeHdrAge(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                          const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstAge = static_cast<const HttpAgeHdr *>(pvHdr);
    // The age is read through the pointer in the next step, so a null record is refused before
    // anything is appended.
    if (pstAge == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState, "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstAge = %p",
                               pstAge);
    return HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, pstAge->ulAgeValue,
                            "[HTTP] Add age-value failed. FUNC: %s ExtInfo: Ret=0x%X");
}

// Writes one of three forms, chosen by which positions are absent. First 500 and last 999 give
// "500-999"; first 9500 with last absent gives "9500-"; first absent with suffix length 500 gives
// "-500". HttpEncodeRangeByteSet passes it to the list writer as the item writer.
uint32_t HttpEncodeSingleByteSet(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                 const HttpByteRangeSpec *pstRangeSet) {
    HTTP_TRACE();
    if (pstRangeSet == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s  ExtInfo: pstRangeSet = %p",
                               pstRangeSet);
    uint32_t ulRet = 0;
    if (pstRangeSet->ulFirstBytePos != kAbsentPos)
        ulRet = HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, pstRangeSet->ulFirstBytePos,
                                 "[HTTP] Add first-byte-pos failed. FUNC: %s ExtInfo: Ret=0x%X");
    // The dash belongs to all three forms, so it is written whether or not a first position
    // preceded it. ulRet starts at 0 so that a skipped first position counts as success here.
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '-',
                                 "[HTTP] Add '-' failed when encoding byte-range-spec. FUNC: %s "
                                 "ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    // Without a first position the spec is a suffix range, and ulLastBytePos is not looked at,
    // whatever it holds.
    if (pstRangeSet->ulFirstBytePos == kAbsentPos)
        return HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, pstRangeSet->ulSuffixLength,
                                "[HTTP] Add suffix-length failed. FUNC: %s ExtInfo: Ret=0x%X");
    // An open-ended range is complete after the dash, so this is success, not an error.
    if (pstRangeSet->ulLastBytePos == kAbsentPos) return 0;
    return HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, pstRangeSet->ulLastBytePos,
                            "[HTTP] Add last-byte-pos failed. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpEncodeRangeByteSet(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                const HttpRangeHdr *pstRange) {
    HTTP_TRACE();
    static constexpr HttpEncodeListSpec kList = {
        "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstRange->ulNoOfByteSet = %u,"
        "pstRange->ppstByteRangeSet = %p",
        "[HTTP] Encode byte-range-spec failed. FUNC: %s ExtInfo: Ret=0x%X Index=%u", 0,
        HttpEncodeAddSeparatorLWS};
    // A null record is turned into a count of 0 and a null array, so this method does not read
    // through it and the list writer gets to judge the empty list. Items are joined by the
    // separator writer named in kList.
    return HttpEncodeList(pstEncodeState, pstAbnfMsg,
                          pstRange != nullptr ? pstRange->ulNoOfByteSet : 0u,
                          pstRange != nullptr ? pstRange->ppstByteRangeSet : nullptr,
                          HttpEncodeSingleByteSet, kList, HTTP_ENC_SITE());
}

// Builds values such as "bytes=0-499" from the unit, "=" and the range set. The record is first
// examined in HttpEncodeRangeByteSet, after "bytes=" has been appended, so a nonzero result does
// not mean that the message is unchanged.
uint32_t HttpEncodeHdrRange(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                            const void *pvHdr) {
    HTTP_TRACE();
    uint32_t ulRet = AddBytesUnit(pstEncodeState, pstAbnfMsg);
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '=',
                                 "[HTTP] Add '=' after bytes-unit failed. FUNC: %s ExtInfo: "
                                 "Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HttpEncodeRangeByteSet(pstEncodeState, pstAbnfMsg,
                                  static_cast<const HttpRangeHdr *>(pvHdr));
}

// Needs a non-null record, which HttpEncodeHdrContentRange checks before the call chain starts.
// Unlike a Range spec, both positions are required here: neither is compared with kAbsentPos, and
// both go out as numbers.
uint32_t HttpEncodeByteRangeRespSpecParam(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                          const HttpContentRangeHdr *pstContentRange) {
    HTTP_TRACE();
    uint32_t ulRet = HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, pstContentRange->ulFirstBytePos,
                                      "[HTTP] Add first-byte-pos failed. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '-',
                                 "[HTTP] Add '-' failed when encoding byte-range-resp-spec. FUNC: "
                                 "%s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    return HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, pstContentRange->ulLastBytePos,
                            "[HTTP] Add last-byte-pos failed. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpEncodeContentRangeSpec(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                    const HttpContentRangeHdr *pstContentRange) {
    HTTP_TRACE();
    uint32_t ulRet = AddBytesUnit(pstEncodeState, pstAbnfMsg);
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, ' ',
                                 "[HTTP] Add SP after bytes-unit failed. FUNC: %s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    // Only the value 1 selects the asterisk; any other value writes the two positions from the
    // record.
    if (pstContentRange->bIsRangeAsterisk == 1)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '*',
                                 "[HTTP] Add '*' for the range failed when encoding Content-Range "
                                 "header. FUNC: %s ExtInfo: Ret=0x%X");
    else
        ulRet = HttpEncodeByteRangeRespSpecParam(pstEncodeState, pstAbnfMsg, pstContentRange);
    // One check serves both branches above, so the slash follows only a range part that was
    // written in full.
    if (ulRet == 0)
        ulRet = HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '/',
                                 "[HTTP] Add '/' failed when encoding Content-Range header. FUNC: "
                                 "%s ExtInfo: Ret=0x%X");
    if (ulRet != 0) return ulRet;
    if (pstContentRange->bIsLengthAsterisk == 1)
        return HTTP_ENC_ADD_CHR(pstEncodeState, pstAbnfMsg, '*',
                                "[HTTP] Add '*' for the instance-length failed when encoding "
                                "Content-Range header. FUNC: %s ExtInfo: Ret=0x%X");
    return HTTP_ENC_ADD_NUM(pstEncodeState, pstAbnfMsg, pstContentRange->ulInstanceLength,
                            "[HTTP] Add instance-length failed. FUNC: %s ExtInfo: Ret=0x%X");
}

uint32_t HttpEncodeHdrContentRange(HttpEncodeState *pstEncodeState, ZorAbnfMsg *pstAbnfMsg,
                                   const void *pvHdr) {
    HTTP_TRACE();
    const auto *pstContentRange = static_cast<const HttpContentRangeHdr *>(pvHdr);
    // This is the one null check for the whole Content-Range chain, made before the unit is
    // appended; the two helpers below it read the record without testing it.
    if (pstContentRange == nullptr)
        return HTTP_ENC_REFUSE(pstEncodeState,
                               "[HTTP] Invalid parameter FUNC: %s ExtInfo: pstContentRange = %p",
                               pstContentRange);
    return HttpEncodeContentRangeSpec(pstEncodeState, pstAbnfMsg, pstContentRange);
}

}  // extern "C"
