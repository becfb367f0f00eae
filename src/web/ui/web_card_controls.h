#pragma once
// What the web card's bar reads of the card (its model and its page's state) and hands its
// clicks to (the card's operations). The web card is one. Main thread only.
class QPoint;
class QString;
class QWidget;

namespace vesk {

struct WebDevice;
class WebState;
class WebTileState;

class WebCardControls {
public:
    virtual const WebTileState& model() const = 0;
    virtual WebState* state() const = 0;

    virtual void open(const QString& text) = 0;
    virtual void switchTo(int index) = 0;
    virtual void newTab() = 0;
    virtual void closeTab(int index) = 0;
    virtual void reload() = 0;
    virtual void setDevice(const WebDevice& device) = 0;
    virtual void setLandscape(bool landscape) = 0;
    virtual void setZoom(double zoom) = 0;
    // Whether the page's address can go to the system browser, and sends it.
    virtual bool canOpenInBrowser() const = 0;
    virtual void openInBrowser() = 0;
    // The screen point below `widget`, where the bar's popups open.
    virtual QPoint globalBelow(QWidget* widget) const = 0;

protected:
    ~WebCardControls() = default;
};

} // namespace vesk
