#pragma once
// What a view of one tile follows of the open board: that tile's changes alone, and the changes
// that may alter what the card shows of the agents linked to it. A document's followers are
// one child of the document, made at the first use and gone with it. It listens to the
// document once and hands each change of a tile only to that tile's followers, so an edit of
// one card wakes that card's view alone, however many cards the board holds; renaming a console
// wakes the views of the cards that link it, not every card. Main thread only.
#include "board/board_fwd.h"
#include "board/tile_parts.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <vector>

namespace vesk {

// The change signals of one tile (TileFollowers::subscribe, subscribeLinks).
class TileSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed(vesk::TileParts parts);
    void linksChanged();
};

class TileFollowers : public QObject {
    Q_OBJECT
public:
    // The followers of `document` (made as its child at the first call).
    static TileFollowers& of(BoardDocument& document);

    // Follows one tile: `fn` (taking the BoardDocument::Parts touched, or nothing) runs while
    // `context` lives after each transaction that changed the tile with that id, right after the
    // document's tileChanged for it. An edit of another tile never runs it; tiles arriving or
    // leaving and a replaced board have the document's own signals.
    template <class Fn> QMetaObject::Connection subscribe(const QUuid& id, const QObject* context, Fn&& fn)
    {
        return QObject::connect(signalsOf(id), &TileSignals::changed, context, std::forward<Fn>(fn));
    }
    // Follows what the card with that id shows of the tiles it links: `fn` runs while `context`
    // lives once per transaction that changed the card's links or lead, the title of a tile it
    // links (itself or as a member of a linked group), the groups, which tiles the board holds,
    // or replaced the board; when the document reports the transaction (`changed`).
    template <class Fn> QMetaObject::Connection subscribeLinks(const QUuid& id, const QObject* context, Fn&& fn)
    {
        return QObject::connect(signalsOf(id), &TileSignals::linksChanged, context, std::forward<Fn>(fn));
    }
    // The tiles followed so far (kept while the document lives: a tile taken away and brought
    // back keeps its followers).
    qsizetype followed() const { return m_tiles.size(); }
    // While linksChanged is emitted: the tiles whose title the transaction changed.
    const QSet<QUuid>& retitled() const { return m_reported; }

Q_SIGNALS:
    // Once per transaction that may have changed what a card's linked agents show (a tile's
    // links or title, the groups, tiles arriving or leaving, a replaced board), when the
    // document reports the transaction (`changed`); before the tiles' own linksChanged.
    void linksChanged();

private:
    explicit TileFollowers(BoardDocument& document);
    TileSignals* signalsOf(const QUuid& id);
    // The followed tiles a transaction that retitled `retitled` and changed the links of
    // `relinked` may have changed the linked agents of, each once.
    std::vector<TileSignals*> touchedBy(const QSet<QUuid>& retitled, const std::vector<QUuid>& relinked) const;

    BoardDocument& m_document;
    QHash<QUuid, TileSignals*> m_tiles;
    // What the running transaction touched of what links show.
    bool m_links = false;
    bool m_everything = false;  // groups, tiles arriving or leaving, a replaced board
    QSet<QUuid> m_retitled;
    std::vector<QUuid> m_relinked;
    QSet<QUuid> m_reported;  // retitled(), while reported
};

} // namespace vesk
