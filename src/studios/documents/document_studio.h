#pragma once
// The document studio's state and its one run at a time: the claude CLI, started
// through the user's login shell inside the repository with read-only tools, writes one
// Markdown document; its stream of JSON lines is read on a worker thread, the text reaches a
// preview republished at most once a second, and when the process ends the text is stored in
// the repository's library and selected.
//
// The run goes through the process runner (its own process group, a deadline by effort,
// SIGKILL after the grace). Its error output is kept: every failure (the shell or the CLI
// cannot start, an error result, a time-out, a non-zero exit, a save that failed) is
// reported through `failed`, never as a finished document. A run cut short with text keeps
// that text as an incomplete document and says why.
//
// The composition root builds the one studio of the window and hands it to the panel and the
// failure alerts. Main thread only; the worker hands its results back through a guarded pointer.
#include "studios/documents/document.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace vesk {

class DocumentStudio : public QObject {
    Q_OBJECT
public:
    explicit DocumentStudio(QObject* parent = nullptr);
    ~DocumentStudio() override;

    // One parsed output line.
    struct Event {
        enum Kind { text, result, failed, messageStart } kind = text;
        QString value;
        friend bool operator==(const Event&, const Event&) = default;
    };

    // --- Pure parts of a run ---------------------------------------------------------------
    static QString prompt(DocKind kind, const QString& custom, Effort effort);
    // The shell's command text; `cli` is "claude" for the real run (tests name another).
    static QString command(const QString& cli);
    static std::optional<Event> parse(const QByteArray& line);
    // The first non-empty line without its leading "#" and surrounding spaces and tabs;
    // the kind's title when nothing is left.
    static QString titleOf(const QString& text, DocKind kind);

    // How a run ended, as the worker saw it.
    struct End {
        bool started = false;
        QString startError;
        bool exited = false;
        int exitCode = -1;
        bool timedOut = false;
        bool stopped = false;
        QString errorOutput;  // the CLI's standard error, trimmed
    };
    // What the end of a run makes of its text: the document to store (if any) and the
    // message to show (empty when none).
    struct Conclusion {
        std::optional<VeskDocument> document;
        QString message;
        QString detail;
    };
    static Conclusion conclude(DocKind kind, Effort effort, const std::optional<QString>& final,
                               const std::optional<QString>& error, const QString& streaming, const End& end);

    // --- State -----------------------------------------------------------------------------
    bool running() const { return m_running; }
    QString preview() const { return m_preview; }
    int version() const { return m_version; }
    std::optional<QUuid> selected() const { return m_selected; }
    void setSelected(const std::optional<QUuid>& id);

    // Starts a run (nothing while one is under way). The repository folder is a local path.
    void generate(DocKind kind, const QString& custom, Effort effort, const QString& repo);
    // Stops the run; what was written so far is kept as an incomplete document.
    void stop();

    // The library, through the studio so that views hear of changes (`libraryChanged`).
    std::vector<VeskDocument> library(const QString& repo) const { return DocumentLibrary::library(repo); }
    bool save(const VeskDocument& doc, const QString& repo, QString* error = nullptr);
    void remove(const VeskDocument& doc, const QString& repo);

    // For tests: the CLI the shell execs ("claude"), the preview throttle.
    void setCli(const QString& cli) { m_cli = cli; }
    void setPreviewInterval(int ms) { m_previewInterval = ms; }
    void setTimeoutOverride(std::optional<int> ms) { m_timeoutOverride = ms; }

Q_SIGNALS:
    void runningChanged(bool running);
    void previewChanged(const QString& preview);
    void selectedChanged();
    void libraryChanged();
    // A failure to show the user: a short message and the detail (the CLI's own words).
    void failed(const QString& message, const QString& detail);

private:
    struct Run;
    void apply(const Event& event);
    void refreshPreview();
    void complete(const End& end);
    void setRunning(bool running);

    bool m_running = false;
    QString m_streaming;
    QString m_preview;
    QElapsedTimer m_previewAt;  // since the preview last followed the stream
    int m_version = 0;
    std::optional<QUuid> m_selected;
    std::shared_ptr<Run> m_run;
    QString m_cli = QStringLiteral("claude");
    int m_previewInterval = 1000;
    std::optional<int> m_timeoutOverride;
};

} // namespace vesk
