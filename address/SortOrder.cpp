#include "address/AddressStore.h"

#include <algorithm>
#include <numeric>

namespace address {

namespace {

// Counts of marked positions, with prefix sums and finding the k-th unmarked slot.
class Fenwick {
public:
    explicit Fenwick(int n) : tree(n + 1, 0) {}
    void add(int pos, int delta)
    {
        for (int i = pos + 1; i < static_cast<int>(tree.size()); i += i & -i)
            tree[i] += delta;
    }
    // Marks in [0, pos).
    int prefix(int pos) const
    {
        int s = 0;
        for (int i = pos; i > 0; i -= i & -i)
            s += tree[i];
        return s;
    }
    // The smallest position whose prefix count through it reaches k (k from 1).
    int findKth(int k) const
    {
        int pos = 0;
        int step = 1;
        while (step * 2 < static_cast<int>(tree.size()))
            step *= 2;
        for (; step > 0; step /= 2) {
            if (pos + step < static_cast<int>(tree.size()) && tree[pos + step] < k) {
                pos += step;
                k -= tree[pos];
            }
        }
        return pos; // 0-based
    }

private:
    std::vector<int> tree;
};

} // namespace

QString sortKey(const QString& name)
{
    return name.toUpper();
}

// The exchange sort compares Records(j) with every later record and swaps when j's key is
// greater, so within a group of equal keys the order is decided by the smaller keys around
// them. Walking the book as it stood, a group's order is a queue: a member joins its back, a
// smaller key sends its front to the back. Each group is rebuilt from its members' positions
// and the count of smaller keys between consecutive members, without simulating the swaps.
std::vector<int> sortOrder(const std::vector<QString>& keys)
{
    const int n = static_cast<int>(keys.size());
    std::vector<int> byKey(n);
    std::iota(byKey.begin(), byKey.end(), 0);
    // Stable, so each group lists its members in book order.
    std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) { return keys[a] < keys[b]; });

    std::vector<int> result;
    result.reserve(n);
    Fenwick smaller(n); // positions of the keys below the current group

    for (int start = 0; start < n;) {
        int end = start + 1;
        while (end < n && keys[byKey[end]] == keys[byKey[start]])
            ++end;
        const int k = end - start;

        // The queue as a list L with a front index f: queue = L[f..] + L[..f). A member joining
        // the back is inserted at f; a rotation moves f. Record where each member went in.
        std::vector<int> insertAt(k);
        int front = 0;
        for (int j = 0; j < k; ++j) {
            const int len = j; // members in the queue before this one
            insertAt[j] = front;
            if (len > 0)
                front += 1;
            const int here = byKey[start + j];
            const int next = (j + 1 < k) ? byKey[start + j + 1] : n;
            const int rotations = smaller.prefix(next) - smaller.prefix(here + 1);
            front = (front + rotations) % (len + 1);
        }

        // Replay the insertions backwards into k free slots to find each member's final index.
        std::vector<int> finalList(k);
        Fenwick freeSlots(k);
        for (int i = 0; i < k; ++i)
            freeSlots.add(i, 1);
        for (int j = k - 1; j >= 0; --j) {
            const int slot = freeSlots.findKth(insertAt[j] + 1);
            finalList[slot] = byKey[start + j];
            freeSlots.add(slot, -1);
        }
        for (int i = 0; i < k; ++i)
            result.push_back(finalList[(front + i) % k]);

        for (int i = start; i < end; ++i)
            smaller.add(byKey[i], 1);
        start = end;
    }
    return result;
}

} // namespace address
