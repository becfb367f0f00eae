/*
 * Turns a drawing request into the pieces needed to hand it to an agent: a list of candidate
 * consoles, a go/no-go check, a free target path and the order text. The functions share no state
 * and work from their arguments alone, apart from the path search, which also looks at the disk.
 * Nothing here creates a file or sends anything.
 */
#include "orders/diagram_order.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vesk::DiagramOrder {

std::vector<std::pair<QUuid, QString>> agents(const QHash<QUuid, QUuid>& sessions,
                                              const QHash<QUuid, QPointer<TerminalSession>>& terminals,
                                              const QHash<QUuid, QString>& titles)
{
    std::vector<std::pair<QUuid, QString>> out;
    // The fallback title applies only when the tile has no entry in `titles`; an entry holding an
    // empty string stays empty and sorts first.
    for (auto it = sessions.begin(); it != sessions.end(); ++it)
        if (terminals.contains(it.key()))
            out.emplace_back(it.key(), titles.value(it.key(), QStringLiteral("Claude")));
    // The registry's order is no order: sorted by id first, the title sort keeps ties stable.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // QString's `<` compares code units, so case matters: "Zed" comes before "alpha".
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

bool canSend(const QString& what, const std::optional<QUuid>& agent)
{
    if (!agent)
        return false;
    // Empty text gives false, since `any_of` over an empty range is false.
    return std::any_of(what.begin(), what.end(),
                       [](QChar c) { return c != QLatin1Char(' ') && c != QLatin1Char('\t'); });
}

QString fileFor(const QString& repoFolder, const std::function<bool(const QString&)>& reserved)
{
    const QDir dir(repoFolder);
    // Gaps are filled: with 1 on disk, 2 reserved and 4 on disk, the result is 3. Nothing is
    // claimed here, so a second call returns the same path until a file appears there or
    // `reserved` reports it.
    for (int n = 1;; ++n) {
        // `reserved` receives the cleaned path, the same form that is returned, so claims should
        // be compared in that form.
        const QString path = QDir::cleanPath(dir.filePath(QStringLiteral("diagrams/diagram-%1.excalidraw").arg(n)));
        if (!QFileInfo::exists(path) && !(reserved && reserved(path)))
            return path;
    }
}

QString prompt(const QString& what, const QString& path)
{
    // Joined with `+` because chained `arg()` calls could replace a "%1" typed by the user.
    return QStringLiteral("Draw a diagram: ") + what + QStringLiteral("\nWrite it to the file ") + path
        + QStringLiteral(
              " (overwrite it completely) as JSON: {\"type\":\"excalidraw\",\"version\":2,\"elements\":[ ... ]}. "
              "Elements are simplified, Vesk completes them: rectangle {\"type\":\"rectangle\",\"id\":\"api\","
              "\"x\":0,\"y\":0,\"width\":180,\"height\":70,\"label\":{\"text\":\"API\"}}, ellipse/diamond the "
              "same (\"ellipse\"/\"diamond\"), arrow {\"type\":\"arrow\",\"start\":{\"id\":\"api\"},\"end\":"
              "{\"id\":\"db\"},\"label\":{\"text\":\"reads\"}}, text {\"type\":\"text\",\"x\":0,\"y\":0,"
              "\"text\":\"Title\",\"fontSize\":28}, a zone \u2014 a rectangle with \"strokeStyle\":\"dashed\". "
              "Lay the shapes out without overlaps (step ~260 in x, ~160 in y), chains top to bottom. Reply briefly "
              "when the file is written.");
}

} // namespace vesk::DiagramOrder
