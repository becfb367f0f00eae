#include "ui_kit/web_composition.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QWidget>

#include <algorithm>

namespace vesk::WebComposition {

namespace {

constexpr char kHolder[] = "vesk-web-composition";

// Platforms that draw into memory only have no GPU composition to switch to.
bool composes()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace

void prepare(QWidget& widget)
{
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
    if (parent)
        prepare(*parent);
    return parent;
}

} // namespace vesk::WebComposition
