#pragma once
// The link graph of a vault: every note a dot with its name, every link a line; the selected
// note and its links in the accent colour. A click within 20 points of a dot opens that note.
// The layout comes from the vault (laid out again only after a change). Main thread.
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vesk {

class Vault;

class NoteGraphView : public QWidget {
    Q_OBJECT
public:
    explicit NoteGraphView(QWidget* parent = nullptr);
    void setVault(const Vault* vault);
    void setSelected(const QString& note);
    std::function<void(const QString& note)> open;

    // Each note's centre in widget coordinates, in the vault's order.
    std::vector<QPointF> centres() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF area() const;
    const Vault* m_vault = nullptr;
    QString m_selected;
};

} // namespace vesk
