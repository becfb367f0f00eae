#pragma once
// A small open board for the tool tests: consoles, groups and cards in a document registered
// as the open board of the test's own registry, and orders owners of its own that the tools
// write their notes to; the tools are handed both.
#include "board/board.h"
#include "board/board_document.h"
#include "consoles/terminals.h"
#include "orchestration/open_board.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "records/checklist.h"
#include "tools/agent_tools.h"

#include <QString>

#include <functional>
#include <ostream>
#include <stdexcept>

namespace vesk {
inline void PrintTo(const ToolAnswer& a, std::ostream* os)
{
    *os << "{" << (a.ok ? "true" : "false") << ", \"" << a.text.toStdString() << "\"}";
}
} // namespace vesk

namespace vesk::test {

struct ToolBoard {
    BoardDocument doc;
    OpenBoard open;
    TerminalTable terminals;
    Orders orders{terminals};

    ToolBoard() { open.setDocument(&doc); }

    // What the tool socket hands the families: this board's registry and these orders owners.
    AgentTools::Readers readers() { return {{}, &open, &orders}; }
    // The tool socket's handler on this board.
    ToolServer::Handler handler() { return AgentTools::handler(readers()); }
    // One tool call of `console` on this board, as the socket makes it.
    ToolAnswer call(const QUuid& console, const QString& tool, const nlohmann::json& args = nlohmann::json::object())
    {
        return handler()(console, tool, args);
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
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t.id;
    }

    QUuid group(const QString& name, std::vector<QUuid> members)
    {
        Board::Group g;
        g.name = name;
        g.members = std::move(members);
        doc.edit([&](BoardDocument::Edit& e) { e.groups().push_back(g); });
        return g.id;
    }

    const Board& board() const { return doc.board(); }

    const Tile& tile(const QUuid& id) const
    {
        if (const Tile* t = doc.tile(id))
            return *t;
        throw std::runtime_error("no tile");
    }

    // Changes the tile as the user would, through the document.
    void change(const QUuid& id, const std::function<void(Tile&)>& fn)
    {
        if (!doc.editTile(id, BoardDocument::Part::all, fn))
            throw std::runtime_error("no tile");
    }

    QStringList notes() const
    {
        QStringList out;
        for (const auto& e : orders.thread().entries())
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
