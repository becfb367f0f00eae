#include "ui_kit/web_composition.h"
#include "ui_kit/web_engine_start.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace vesk::WebComposition {

namespace {

constexpr char kHolder[] = "vesk-web-composition";
// Set on a window while a still covers it.
constexpr char kCovered[] = "vesk-web-composition-covered";

// Platforms that draw into memory only have no GPU composition to switch to.
bool composes()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// A still of a shown window laid over it while its native window is made again: a window of its
// own that takes no input, no focus and no place among the windows the user switches between.
// Once the still is on screen the window is prepared under it and the web views waiting for that
// are made; the still goes once the new native window has drawn its first frame, or after
// kGiveUpMs whatever happens (the window is then prepared and the waiting views made at once).
class Still : public QWidget {
public:
    static constexpr int kGiveUpMs = 3000;

    explicit Still(QWidget& window)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                               | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                               | Qt::WindowTransparentForInput)
        , m_window(&window)
        , m_picture(window.grab())
    {
        setObjectName(QStringLiteral("vesk-web-composition-still"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()));
        window.setProperty(kCovered, true);
        QTimer::singleShot(kGiveUpMs, this, [this] { end(); });
    }

    // The still over `window`, if one covers it.
    static Still* over(const QWidget& window)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* still = dynamic_cast<Still*>(w); still && still->m_window == &window)
                return still;
        return nullptr;
    }
    void wait(QObject& context, std::function<void()> make) { m_waiting.push_back({&context, std::move(make)}); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).drawPixmap(0, 0, m_picture);
        if (m_painted)
            return;
        m_painted = true;
        // The picture reaches the screen as this paint ends.
        QTimer::singleShot(0, this, [this] { turn(); });
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
            // The window draws its frame while it handles the exposure.
            QTimer::singleShot(0, this, [this] { end(); });
        return false;
    }

private:
    void turn()
    {
        if (!m_window) {
            end();
            return;
        }
        prepare(*m_window);
        // A native window made again is mapped above every other: the still goes back on top,
        // before the views that waited are made under it.
        raise();
        makeWaiting();
        QWindow* handle = m_window->windowHandle();
        if (!handle || handle->isExposed()) {
            // Not made again after all (a view prepared it meanwhile): nothing to wait for.
            QTimer::singleShot(0, this, [this] { end(); });
            return;
        }
        m_handle = handle;
        handle->installEventFilter(this);
    }
    void makeWaiting()
    {
        // A view made here may wait in turn (it is made at once: the window is prepared).
        for (auto& [context, make] : std::exchange(m_waiting, {}))
            if (context)
                make();
    }
    void end()
    {
        if (m_window && !m_waiting.empty()) {
            // Given up: what waits is not lost, though the window is made again uncovered.
            prepare(*m_window);
            makeWaiting();
        }
        m_waiting.clear();
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = nullptr;
        if (m_window)
            m_window->setProperty(kCovered, QVariant());
        m_window = nullptr;
        hide();
        deleteLater();
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    QPixmap m_picture;
    bool m_painted = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_waiting;
};

} // namespace

void prepareCovered(QWidget& widget)
{
    QWidget* window = widget.window();
    if (prepared(*window))
        return;
    if (window->property(kCovered).toBool())
        return;
    if (!composes() || !window->isVisible() || window->isMinimized()) {
        prepare(*window);
        return;
    }
    auto* still = new Still(*window);
    still->show();
}

void whenPrepared(QWidget& widget, QObject& context, std::function<void()> make)
{
    QWidget* window = widget.window();
    prepareCovered(*window);
    if (Still* still = prepared(*window) ? nullptr : Still::over(*window)) {
        still->wait(context, std::move(make));
        return;
    }
    // Prepared without a still (hidden, or nothing composes), or by a view made meanwhile.
    if (!prepared(*window))
        prepare(*window);
    make();
}

void prepare(QWidget& widget)
{
    // The window's composition shares the engine's context: made first.
    WebEngineStart::ensureSharedContext();
    QWidget* window = widget.window();
    if (prepared(*window))
        return;
    // A texture-drawn child declares the need for GPU composition when it joins a window: the
    // native window is made for it, or made again at once when it exists already. Hidden and
    // empty, it never draws nor takes input. Where nothing composes, a plain widget keeps the
    // state (and goes with the part it is in, as the texture-drawn one would).
    QWidget* holder = composes() ? new QOpenGLWidget : new QWidget;
    holder->setObjectName(QString::fromLatin1(kHolder));
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    holder->setFocusPolicy(Qt::NoFocus);
    holder->setGeometry(0, 0, 0, 0);
    holder->hide();
    holder->setParent(window);
    holder->hide();
    window->setProperty(kHolder, true);
}

bool prepared(const QWidget& widget)
{
    const QWidget* window = widget.window();
    if (window->property(kHolder).toBool())
        return true;
    // A part prepared before it joined the window brought its holder along; a window of its
    // own among the children (a dialog) does not count.
    const auto holders = window->findChildren<QWidget*>(QString::fromLatin1(kHolder));
    return std::any_of(holders.cbegin(), holders.cend(), [window](const QWidget* h) { return h->window() == window; });
}

QWidget* forView(QWidget* parent)
{
    WebEngineStart::ensureSharedContext();
    if (parent)
        prepare(*parent);
    return parent;
}

} // namespace vesk::WebComposition
