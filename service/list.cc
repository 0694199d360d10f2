// Counted doubly linked lists over nodes embedded first in each listed block.
#include "diag.h"

// Appends nodes to a doubly linked list and unlinks them again. The nodes belong to the caller:
// nothing is allocated or freed here, only links, the two end pointers and the count change.
// Removal first checks that the neighbours or list ends point back at the node.
HTTP_SOURCE_FILE(106, HTTP_LOGMOD_CM)

extern "C" {

void HttpListAddNode(HttpList *pstList, HttpListNode *pstNode) {
    HTTP_TRACE();
    // The head alone decides emptiness, so the count is set to 1 here, not incremented.
    if (pstList->pstHead == nullptr) {
        pstNode->pstPrev = nullptr;
        pstNode->pstNext = nullptr;
        pstList->pstHead = pstNode;
        pstList->pstTail = pstNode;
        pstList->ulCount = 1;
        return;
    }
    // At the maximum the node is still linked and only the count stays put, because a wrap to 0
    // would make a full list look empty.
    if (pstList->ulCount == UINT32_MAX) {
        HTTP_LOG(2, "[HTTP] UINT32 Roll Backed. FUNC: %s, ExtInfo: pstList=%p, pstNode=%p, ulCount=%lu.",
                 static_cast<void *>(pstList), static_cast<void *>(pstNode),
                 static_cast<unsigned long>(pstList->ulCount));
    } else {
        pstList->ulCount++;
    }
    pstNode->pstNext = nullptr;
    pstNode->pstPrev = pstList->pstTail;
    pstList->pstTail->pstNext = pstNode;
    pstList->pstTail = pstNode;
}

void HttpListDelNode(HttpList *pstList, HttpListNode *pstNode) {
    HTTP_TRACE();
    // A node that is not in this list leaves the list unchanged.
    bool bMember = false;
    // Neighbours are dereferenced, so a node's links must be null or point to live nodes.
    if (pstNode->pstPrev != nullptr) {
        bMember = pstNode->pstPrev->pstNext == pstNode;
    } else {
        bMember = pstList->pstHead == pstNode;
    }
    if (bMember) bMember = (pstNode->pstNext != nullptr) ? pstNode->pstNext->pstPrev == pstNode
                                                         : pstList->pstTail == pstNode;
    if (!bMember) return;
    if (pstNode->pstNext != nullptr) {
        pstNode->pstNext->pstPrev = pstNode->pstPrev;
    } else {
        pstList->pstTail = pstNode->pstPrev;
    }
    if (pstNode->pstPrev != nullptr) {
        pstNode->pstPrev->pstNext = pstNode->pstNext;
    } else {
        pstList->pstHead = pstNode->pstNext;
    }
    if (pstList->ulCount == 0) {
        HTTP_NOTICE("[HTTP] Negative ulCount. FUNC: %s, ExtInfo: pstList=%p, pstNode=%p, ulCount=%lu",
                    static_cast<void *>(pstList), static_cast<void *>(pstNode),
                    static_cast<unsigned long>(pstList->ulCount));
    } else {
        pstList->ulCount--;
    }
    // With both links null, a repeated removal fails the head comparison and changes nothing.
    pstNode->pstPrev = nullptr;
    pstNode->pstNext = nullptr;
}

}  // extern "C"
