#pragma once
// Serves the drawing editor page from the resource folder "excalidraw" under the "vesk-ink"
// scheme. Every failure (no folder, outside the folder, unreadable) answers "not found".
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace vesk {

class InkSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit InkSchemeHandler(QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Registers the "vesk-ink" scheme with the web engine. Must run before the application
    // object is made (main() calls it); later calls do nothing.
    static void registerScheme();

    // The page folder: the resources' "excalidraw" unless a test set another one.
    static std::optional<QString> pageFolder();
    static void setPageFolder(const QString& folder);  // empty: the resources' folder again
};

} // namespace vesk
