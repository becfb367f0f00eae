#pragma once
// A menu item that runs a stored action when chosen, so context menus are built from actions.
#include <QAction>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class ClosureMenuItem : public QAction {
    Q_OBJECT
public:
    // `symbol` names the item's icon (Icons); an unknown name, or none, shows no image.
    // The item has no keyboard shortcut.
    ClosureMenuItem(const QString& title, const std::optional<QString>& symbol, std::function<void()> action,
                    QObject* parent = nullptr);

public Q_SLOTS:
    // Runs the action once.
    void fire();

private:
    std::function<void()> m_handler;
};

} // namespace vesk
