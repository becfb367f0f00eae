#pragma once
// How text becomes the address of a web tile's tab: what the address field, the start page's
// port field and its buttons hand over, which addresses a tile keeps, and how a tab is labelled
// before its page reports a title. Pure; any thread.
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace vesk::WebAddress {

// The address typed text opens, or none when it gives no http or https URL. Spaces and tabs are
// trimmed from both ends (line breaks are not); then, first rule that applies: a decimal integer
// is a port on this machine ("5173" -> http://localhost:5173); text with "://" is taken as it
// is; text starting with "localhost" or "127." gets "http://"; anything else "https://".
std::optional<QUrl> fromTyped(const QString& text);

// Whether a tile keeps `address` in its tabs and url: an empty tab, or an http, https or about
// address.
bool isKept(const QString& address);

// The label of a tab without a page title: the address's host (with ":" and the port when it
// names one), or "New tab".
QString tabLabel(const QString& address);

// What the start page's port field hands to fromTyped: "localhost:" and the field's text with
// ":" and spaces trimmed from both ends (a path after the port goes along).
QString portText(const QString& field);

// The address of a usual development-server port's button.
QString portAddress(int port);

// The start page's quick-open sites, in the order shown.
struct QuickOpen {
    QString label;
    QString host;
    QString symbol;
};
const std::vector<QuickOpen>& quickOpen();

} // namespace vesk::WebAddress
