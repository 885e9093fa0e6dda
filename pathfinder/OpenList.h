// The open list: a binary min-heap on F, root at position 1, without decrease-key; a node whose
// G improves is pushed again. Ties keep the older entry on top, which fixes the expansion order.
#ifndef VEXAL_PF_OPEN_LIST_H
#define VEXAL_PF_OPEN_LIST_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VexalPathfinderDll {

struct OpenEntry {
    int32_t F;  // G + H when queued
    uint32_t Node;
};

class OpenList {
   public:
    void Reset() {
        if (m_Heap.empty()) m_Heap.push_back(OpenEntry{0, 0});
        m_Slots = m_Heap.size();
        m_Size = 0;
    }
    bool Empty() const { return m_Size == 0; }
    size_t Size() const { return m_Size; }

    // Never drops an entry: the heap grows as needed.
    void Push(OpenEntry e) {
        size_t i = ++m_Size;
        if (i >= m_Slots) Grow(i);
        OpenEntry* h = m_Heap.data();
        while (i > 1 && e.F < h[i >> 1].F) {
            h[i] = h[i >> 1];
            i >>= 1;
        }
        h[i] = e;
    }

    OpenEntry Pop() {
        OpenEntry* h = m_Heap.data();
        const OpenEntry top = h[1];
        const OpenEntry last = h[m_Size--];
        const size_t n = m_Size;
        // The old last slot holds a key no entry can undercut, so a left child at n needs no
        // test of whether its right sibling exists.
        h[n + 1].F = INT32_MAX;
        size_t i = 1;
        for (;;) {
            size_t c = i << 1;
            if (c > n) break;
            // The right child only when strictly smaller, chosen without a branch.
            c += static_cast<size_t>(h[c + 1].F < h[c].F);
            if (!(h[c].F < last.F)) break;
            h[i] = h[c];
            i = c;
        }
        if (n > 0) h[i] = last;
        return top;
    }

    size_t BytesReserved() const { return m_Heap.capacity() * sizeof(OpenEntry); }
    void Trim(size_t keepEntries) {
        if (m_Heap.capacity() > keepEntries) {
            std::vector<OpenEntry>().swap(m_Heap);
            m_Slots = 0;
        }
    }

   private:
    void Grow(size_t i) {
        m_Heap.resize(i + 1 > 2 * m_Heap.size() ? i + 1 : 2 * m_Heap.size());
        m_Slots = m_Heap.size();
    }

    std::vector<OpenEntry> m_Heap;  // [0] unused
    size_t m_Size = 0;
    size_t m_Slots = 0;  // m_Heap.size(), kept so a push tests one loaded bound
};

}  // namespace VexalPathfinderDll

#endif
