#include "web/ui/web_composition.h"

#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QWidget>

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
    window->setProperty(kHolder, true);
    if (!composes())
        return;
    // A texture-drawn child declares the need for GPU composition when it joins a window: the
    // native window is made for it, or made again at once when it exists already. Hidden and
    // empty, it never draws nor takes input.
    auto* holder = new QOpenGLWidget;
    holder->setObjectName(QString::fromLatin1(kHolder));
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    holder->setFocusPolicy(Qt::NoFocus);
    holder->setGeometry(0, 0, 0, 0);
    holder->hide();
    holder->setParent(window);
    holder->hide();
}

bool prepared(const QWidget& widget)
{
    return widget.window()->property(kHolder).toBool();
}

} // namespace vesk::WebComposition
