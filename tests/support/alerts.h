#pragma once
// Finding and answering the application's alert in window tests. A question shows once the
// event that asked it is over and answers on a later turn: tests wait for the alert, click it
// as a user would, and wait for what the answer leads to.
#include "support/wait.h"
#include "ui_kit/vesk_alert.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace vesk::test {

// The alert on screen, if any.
inline VeskAlert* shownAlert()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* alert = qobject_cast<VeskAlert*>(w); alert && alert->isVisible())
            return alert;
    return nullptr;
}

// Waits for an alert to come up; null when none did within `ms`.
inline VeskAlert* awaitAlert(int ms = 10000)
{
    VeskAlert* alert = nullptr;
    waitFor([&] { return (alert = shownAlert()) != nullptr; }, ms);
    return alert;
}

// Runs the turns of the event loop that are due now, and the ones they queue: a question asked
// from them is on screen afterwards, an answer handed on.
inline void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Clicks the alert's button titled `title`; Esc when it has none. False when it has none.
inline bool answerAlert(VeskAlert* alert, const QString& title)
{
    for (QPushButton* b : alert->buttons())
        if (b->text() == title) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    QTest::keyClick(alert, Qt::Key_Escape);
    return false;
}

} // namespace vesk::test
