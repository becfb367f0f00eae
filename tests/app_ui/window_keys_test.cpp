// The window's key filters (its undo's Ctrl+Z and the gate that keeps Ctrl keys for the field
// that types them) with the keyboard in a web page. The keys then also go to the page's own
// items, and while the page is taken apart its items still get a key as the focus leaves them:
// the filters ask nothing of an object before they know it is the focus widget (asking one
// that is half destroyed is a fault the sanitizers report), and the page keeps its keys.
#include "app/ui/menus.h"
#include "shell/window_undo.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace vesk {
namespace {

using test::waitFor;

// A step of the window's history that counts how often it was taken back.
class CountedStep : public QUndoCommand {
public:
    explicit CountedStep(int& undone) : m_undone(undone) {}
    void undo() override { ++m_undone; }
    void redo() override {}

private:
    int& m_undone;
};

TEST(WindowKeys, KeysInAWebPageReachThePageAndLeaveTheWindowsHistory)
{
    WindowUndo undo;
    ShortcutGate::install();
    QWidget window;
    undo.attach(&window);
    int undone = 0;
    undo.stack().push(new CountedStep(undone));
    ASSERT_TRUE(undo.stack().canUndo());

    auto* web = new QWebEngineView(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(web);
    bool loaded = false;
    QObject::connect(web, &QWebEngineView::loadFinished, web, [&](bool ok) { loaded = ok; });
    web->setHtml(QStringLiteral("<html><body><textarea id='t'></textarea></body></html>"));
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(waitFor([&] { return loaded; }, 60000)) << "the page did not load";

    const auto eval = [&](const QString& script) {
        QVariant result;
        bool done = false;
        web->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }, 30000)) << script.toStdString();
        return result;
    };
    QApplication::setActiveWindow(&window);
    web->setFocus();
    eval(QStringLiteral("document.getElementById('t').focus(); document.activeElement.id"));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() && web->isAncestorOf(QApplication::focusWidget()); }))
        << "the keyboard is not in the page";

    // Typing, a Ctrl key the window also has (Ctrl+A), and Ctrl+Z: all of them the page's.
    QWindow* keys = window.windowHandle();
    for (const char c : {'a', 'b', 'c'})
        QTest::keyClick(keys, c);
    ASSERT_TRUE(waitFor([&] { return eval(QStringLiteral("document.getElementById('t').value")).toString() == "abc"; },
                        30000))
        << "the typing did not reach the page";
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return eval(QStringLiteral("document.getElementById('t').value")).toString() != "abc"; },
                        30000))
        << "the page did not undo its typing";
    EXPECT_EQ(undone, 0) << "Ctrl+Z in the page took back the window's step";

    // The page goes while the keyboard is in it: the focus leaves its items with a key of its
    // own while they are being taken apart.
    delete web;
    QCoreApplication::processEvents();
    EXPECT_EQ(undone, 0);
    EXPECT_TRUE(undo.stack().canUndo());
}

} // namespace
} // namespace vesk
