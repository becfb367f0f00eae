#pragma once
// What the centre of an empty board shows: over a board without a repository folder the
// open-repository card; over a repository board without tiles the dashed ghost of the first
// agent console (a click or Return adds it) with links to an agent team, a shell or a preset.
#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class QShortcut;

namespace vesk {

class BoardLifecycle;
class RailPopover;

// A plain text button, accent-coloured and underlined under the pointer.
class TextLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TextLinkButton(const QString& title, QWidget* parent = nullptr);
    bool hovering() const { return m_hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hover = false;
};

// The ghost console: 640 x 420 scaled by the board's zoom.
class GhostConsole : public QAbstractButton {
    Q_OBJECT
public:
    explicit GhostConsole(QWidget* parent = nullptr);
    void setZoom(double zoom);
    void setRepoPath(const QString& path) { m_path = path; update(); }
    bool hovering() const { return m_hover; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The caret blinks for a few seconds after the console shows or the pointer comes, then
    // stays lit: an idle window does not wake for it. A blink repaints the caret only.
    static constexpr int kBlinks = 4;
    void blink();
    QRectF caretBox() const;  // console coordinates (640 x 420)
    double m_zoom = 1;
    QString m_path;
    bool m_hover = false;
    bool m_caret = true;
    int m_blinksLeft = 0;
    QTimer m_blink;
};

class EmptyBoard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> add;
        std::function<void()> compose;
        std::function<void()> shell;
        // The preset panel for the "preset" link's popover.
        std::function<QWidget*(QWidget* parent, std::function<void()> done)> presetMenu;
    };

    EmptyBoard(BoardLifecycle* lifecycle, Actions actions, QWidget* parent = nullptr);

    GhostConsole* ghost() const { return m_ghost; }
    TextLinkButton* link(const QString& title) const;
    // Called by the owner each time the card comes on screen: asks for one zoom reset
    // (zoomRequested) when the board is not at 100 %.
    void appeared();
    // The Return key while the card shows.
    void pressReturn();

Q_SIGNALS:
    // "reset" (CanvasView::applyZoom).
    void zoomRequested(const QString& how);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    // Pointer events reach the card only over what it draws (the ghost and the links row); the
    // board beneath takes the rest, its right click included.
    void updateMask();

    BoardLifecycle* m_lifecycle;
    Actions m_actions;
    GhostConsole* m_ghost = nullptr;
    std::vector<TextLinkButton*> m_links;
    QPointer<RailPopover> m_presets;
};

// The card over a board without a repository folder.
class OpenRepoCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit OpenRepoCard(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vesk
