#pragma once
// Frames that the rows, cards and cells of a planning card report in the card's own coordinate
// space, collected into one map per card and replaced whole when they change. Drop targets
// and automatic scrolling read only this map. A view not laid out yet has no entry.
#include <QHash>
#include <QRectF>

namespace vesk {

template <class Key>
struct Frames {
    QHash<Key, QRectF> rects;

    // Merges `next` into this map key by key; on the same key the later rectangle wins.
    void merge(const QHash<Key, QRectF>& next)
    {
        for (auto it = next.begin(); it != next.end(); ++it)
            rects.insert(it.key(), it.value());
    }
    // Replaces the whole map; false (and nothing done) when nothing changed, so observers
    // lay out again only while frames still move.
    bool replace(const QHash<Key, QRectF>& next)
    {
        if (next == rects)
            return false;
        rects = next;
        return true;
    }
    // The rectangle under `key`, or the zero rectangle when none was reported.
    QRectF value(const Key& key) const { return rects.value(key); }
    bool contains(const Key& key) const { return rects.contains(key); }

    friend bool operator==(const Frames&, const Frames&) = default;
};

} // namespace vesk
