#pragma once
// Asking an agent to draw a diagram: which consoles may be asked, when a request can go, the
// file the agent writes and the order it is given. The diagram form of the left rail and the
// drawing layer's request book both build on these.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

class TerminalSession;

namespace DiagramOrder {

// The consoles with an agent session and a running terminal, each with its title ("Claude"
// without one), sorted by title; ties keep the tile ids' order, so the list is stable.
std::vector<std::pair<QUuid, QString>> agents(const QHash<QUuid, QUuid>& sessions,
                                              const QHash<QUuid, QPointer<TerminalSession>>& terminals,
                                              const QHash<QUuid, QString>& titles);

// Whether a request can go: an agent is chosen and `what` holds more than spaces and tabs
// (line breaks count as text).
bool canSend(const QString& what, const std::optional<QUuid>& agent);

// The first "<repo>/diagrams/diagram-<N>.excalidraw" (N from 1) that no file holds and
// `reserved`, when given, does not claim.
QString fileFor(const QString& repoFolder, const std::function<bool(const QString&)>& reserved = {});

// The order that asks an agent to draw `what` (as typed) into the file at `path`.
QString prompt(const QString& what, const QString& path);

} // namespace DiagramOrder
} // namespace vesk
