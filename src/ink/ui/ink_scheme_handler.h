#pragma once
// Serves the drawing editor page from one folder (the application's is the resource folder
// "excalidraw") under the "vesk-ink" scheme. Every failure (no folder, outside the folder,
// unreadable) answers "not found".
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace vesk {

class InkSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    // Serves the files of `folder`; none: every request is "not found".
    explicit InkSchemeHandler(std::optional<QString> folder, QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    // Registers the "vesk-ink" scheme with the web engine. Must run before the application
    // object is made (main() calls it); later calls do nothing.
    static void registerScheme();

    // The folder it serves.
    const std::optional<QString>& pageFolder() const { return m_folder; }
    // The application's page folder: the resources' "excalidraw"; none when it is not there.
    static std::optional<QString> bundledPageFolder();

private:
    std::optional<QString> m_folder;
};

} // namespace vesk
