#pragma once
// The hint chip: a rotating hint on the order language (a new one every 9 s while the chip is
// on screen), shown over a board with tiles until the user hides hints for good ("hintsHidden").
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace vesk {

class ElidedLabel;
struct Board;

class HintChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int rotationMs = 9000;

    // `board` reads the open board each time the chip redraws.
    explicit HintChip(std::function<const Board&()> board, QWidget* parent = nullptr);

    static bool hintsHidden();
    // Whether the chip has something to show.
    bool wanted() const;
    QString hintText() const;
    // The hint as drawn at the chip's present width.
    QString shownText() const;
    int index() const { return m_index; }
    QToolButton* hideButton() const { return m_hide; }

    // Follows the board and the setting; the owner calls it when the board changes. Says
    // wantedChanged() only when wanted() turns.
    void follow();
    // One rotation step.
    void rotate();

Q_SIGNALS:
    void wantedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::function<const Board&()> m_board;
    int m_index = 0;
    ElidedLabel* m_text = nullptr;
    QToolButton* m_hide = nullptr;
    QTimer m_rotation;
    std::optional<bool> m_wanted;  // as last announced
};

} // namespace vesk
