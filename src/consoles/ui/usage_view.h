#pragma once
// The usage panel the top bar opens from its usage chip: for one Claude account at a time,
// today's tokens, a twelve-month activity heatmap and four figures (total, peak day, streak,
// active days). The figures and their texts come from UsageIndex and UsageFormat; the panel
// only lays them out.
#include "ui_kit/chrome_chip.h"
#include "consoles/usage_index.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QList>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace vesk {

class PillButton;

// 53 weeks of day cells, oldest week on the left, Monday on top, ending with the current week.
class Heatmap : public QWidget {
    Q_OBJECT
public:
    explicit Heatmap(QWidget* parent = nullptr);

    // Day key to a non-negative count.
    void setValues(std::map<QString, int64_t> values);
    const std::map<QString, int64_t>& values() const { return m_values; }

    struct Cell {
        QRectF rect;
        QColor color;
        QString key;
    };
    // The cells as drawn at the current size for the week grid that ends at `today`.
    std::vector<Cell> cells(const QDate& today) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::map<QString, int64_t> m_values;
};

class UsageView : public QWidget {
    Q_OBJECT
public:
    struct Account {
        QString name;
        QString folder;
    };

    // "Main" (the default configuration folder), then every extra account, as they are now.
    explicit UsageView(QWidget* parent = nullptr);

    const QList<Account>& accounts() const { return m_accounts; }
    int account() const { return m_account; }
    // Shows another account and reads its usage.
    void setAccount(int index);

    // The shown account's usage; nothing while it is read.
    const std::optional<UsageDays>& days() const { return m_days; }

Q_SIGNALS:
    // The usage of the shown account arrived.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void refresh();

    QList<Account> m_accounts;
    int m_account = 0;
    std::optional<UsageDays> m_days;
    bool m_shown = false;
    int m_generation = 0;

    QList<PillButton*> m_buttons;
    QLabel* m_today = nullptr;
    QLabel* m_todaySub = nullptr;
    QLabel* m_outputToday = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_peak = nullptr;
    QLabel* m_streak = nullptr;
    QLabel* m_activeDays = nullptr;
    Heatmap* m_heatmap = nullptr;
};

// The top bar's usage chip: the claude logo and, when a five-hour window is open, "resets" with
// the time it is estimated to end; else today's tokens; else only "Tokens". A click opens the
// usage panel in a popover below the chip. While the chip is on screen it reads the reset
// estimate once a minute and today's tokens on every fifth pass (the first included), both on
// workers.
class UsageChip : public ChromeChip {
    Q_OBJECT
public:
    static constexpr int kPassMs = 60'000;

    // `folder`: the configuration folder read; empty means ClaudeConfig::defaultDir() at each pass.
    explicit UsageChip(QString folder = {}, QWidget* parent = nullptr);

    const std::optional<QDateTime>& resets() const { return m_resets; }
    const std::optional<int64_t>& todayTokens() const { return m_todayTokens; }
    void setResets(std::optional<QDateTime> resets);
    void setTodayTokens(std::optional<int64_t> tokens);
    int passes() const { return m_passes; }

    // One pass of the refresh loop now.
    void pass();

    bool showingUsage() const;
    void setShowingUsage(bool on);
    QWidget* popover() const { return m_popover; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QString m_folder;
    std::optional<QDateTime> m_resets;
    std::optional<int64_t> m_todayTokens;
    int m_passes = 0;
    QTimer m_loop;
    QPointer<QWidget> m_popover;
    QElapsedTimer m_closedAt;
};

} // namespace vesk
