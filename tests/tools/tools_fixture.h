#pragma once
// A small open board for the tool tests: consoles, groups and cards, with a stand-in for the
// canvas that carries card writes out on the board, and the orders thread cleared.
#include "board/board.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "tools/agent_tools.h"

#include <QString>

#include <ostream>

namespace vesk {
inline void PrintTo(const ToolAnswer& a, std::ostream* os)
{
    *os << "{" << (a.ok ? "true" : "false") << ", \"" << a.text.toStdString() << "\"}";
}
} // namespace vesk

namespace vesk::test {

struct ToolBoard {
    Board board;

    ToolBoard()
    {
        AgentTools::setBoard(&board);
        Orchestration::shared().command = [this](const Canvas::Command& c) {
            for (Tile& t : board.tiles)
                if (t.id == c.tile && c.kind == Canvas::Command::Kind::update) {
                    c.edit(t);
                    return;
                }
        };
        Orders::shared().setThread({});
    }
    ~ToolBoard()
    {
        AgentTools::setBoard(nullptr);
        Orchestration::shared().command = nullptr;
    }

    QUuid add(const QString& kind, const QString& title, QRectF frame = {}, std::vector<QUuid> links = {},
              std::optional<Checklist> checklist = std::nullopt)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        t.frame = frame;
        if (!links.empty())
            t.links = links;
        t.checklist = std::move(checklist);
        board.tiles.push_back(t);
        return t.id;
    }

    QUuid group(const QString& name, std::vector<QUuid> members)
    {
        Board::Group g;
        g.name = name;
        g.members = std::move(members);
        if (!board.groups)
            board.groups = std::vector<Board::Group>{};
        board.groups->push_back(g);
        return g.id;
    }

    Tile& tile(const QUuid& id)
    {
        for (Tile& t : board.tiles)
            if (t.id == id)
                return t;
        throw std::runtime_error("no tile");
    }

    QStringList notes() const
    {
        QStringList out;
        for (const auto& e : Orders::shared().thread())
            out << e.text;
        return out;
    }
};

inline Checklist checklistOf(std::initializer_list<std::pair<const char*, bool>> items, bool byAgent = false)
{
    Checklist c;
    for (const auto& [text, done] : items) {
        Checklist::Item i;
        i.text = QString::fromUtf8(text);
        i.done = done;
        if (byAgent)
            i.byAgent = true;
        c.items.push_back(i);
    }
    return c;
}

} // namespace vesk::test
