/*
 * Runs the CLI on a detached worker thread and turns its output into a stored document. generate()
 * starts the process; the worker cuts its output into lines, parse() makes events of them, and
 * post() queues each one for the main thread, where apply() gathers the text, the result or the
 * error. Once the process has ended, complete() lets conclude() judge what was gathered, then
 * saves and selects the document or reports a failure. The shared Run ties these steps together: a
 * queued call counts only while m_run is still the run it came from.
 */
#include "studios/documents/document_studio.h"

#include "common/clock.h"
#include "common/login_environment.h"
#include "common/std/process_runner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace vesk {

// One run: what its worker reads and what the main thread collects.
struct DocumentStudio::Run {
    DocKind kind = DocKind::overview;
    Effort effort = Effort::balanced;
    QString repo;
    std::optional<QString> final;  // main thread
    std::optional<QString> error;  // main thread
    // Set on the main thread while the process runs and is watched through req.cancel, hence
    // atomic.
    std::atomic<bool> cancel{false};
    // Set by stop() but not by the destructor; conclude() stays silent about a run the user ended.
    std::atomic<bool> stopped{false};
};

DocumentStudio::DocumentStudio(QObject* parent) : QObject(parent) {}

// Asks the process to end but does not wait for it. The detached worker holds its own reference to
// the Run, so the flag outlives the studio.
DocumentStudio::~DocumentStudio()
{
    if (m_run)
        m_run->cancel = true;
}

QString DocumentStudio::prompt(DocKind kind, const QString& custom, Effort effort)
{
    // A custom request takes the place of the brief word for word: "a glossary" gives "Write a
    // glossary for this repository."
    const QString phrase = kind == DocKind::custom ? custom : DocKinds::brief(kind);
    return QStringLiteral("Write ") + phrase
           + QStringLiteral(" for this repository. Read the code to be accurate, but do not modify anything.\n")
           + QStringLiteral("Output ONLY the final document in Markdown (about ") + Efforts::words(effort)
           + QStringLiteral(" words), starting with a single \"# Title\" line \u2014 \n")
           + QStringLiteral("no preamble, no closing remarks. Use headings, short paragraphs, lists, tables and code blocks where useful.\n")
           + QStringLiteral("Write in English.");
}

// The prompt is not part of this text: the shell expands it from VESK_PROMPT, and the double
// quotes keep it one argument whatever characters it holds. A program named it's becomes
// 'it'\''s', which closes the quote, adds an escaped one and opens it again.
QString DocumentStudio::command(const QString& cli)
{
    QString program = cli;
    if (program != QLatin1String("claude")) {
        // Any other program is quoted for the shell as one word.
        program.replace(QLatin1String("'"), QLatin1String("'\\''"));
        program = QLatin1Char('\'') + program + QLatin1Char('\'');
    }
    // With exec the CLI takes over the shell's process, so the exit status or signal seen at the
    // end is the CLI's own.
    return QStringLiteral("exec ") + program
           + QStringLiteral(" -p \"$VESK_PROMPT\" --output-format stream-json --verbose --include-partial-messages"
                            " --allowedTools \"Read,Glob,Grep,LS\""
                            " --disallowedTools \"Bash,Edit,Write,NotebookEdit,WebFetch,WebSearch\""
                            " --setting-sources user --strict-mcp-config");
}

// Gives nothing for a line that is not a JSON object or is of no interest, and the caller drops
// it, so stray shell output does no harm.
std::optional<DocumentStudio::Event> DocumentStudio::parse(const QByteArray& line)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue type = o.value(QLatin1String("type"));
    if (type == QLatin1String("result")) {
        const QJsonValue result = o.value(QLatin1String("result"));
        // Checked before the plain result, because an error line may carry its message in the same
        // "result" key. Only a real JSON true counts as an error.
        if (o.value(QLatin1String("is_error")).toBool(false) && o.value(QLatin1String("is_error")).isBool())
            return Event{Event::failed, result.isString() ? result.toString() : QStringLiteral("claude error")};
        if (o.contains(QLatin1String("result")) && result.isString())
            return Event{Event::result, result.toString()};
        return std::nullopt;
    }
    if (type == QLatin1String("stream_event")) {
        const QJsonValue ev = o.value(QLatin1String("event"));
        if (!ev.isObject())
            return std::nullopt;
        const QJsonObject e = ev.toObject();
        // Each new message empties the streamed text in apply(), so remarks made before an earlier
        // tool call do not end up in the document.
        if (e.value(QLatin1String("type")) == QLatin1String("message_start"))
            return Event{Event::messageStart, {}};
        const QJsonValue delta = e.value(QLatin1String("delta"));
        if (delta.isObject() && delta.toObject().value(QLatin1String("type")) == QLatin1String("text_delta")
            && delta.toObject().value(QLatin1String("text")).isString())
            return Event{Event::text, delta.toObject().value(QLatin1String("text")).toString()};
    }
    return std::nullopt;
}

// Looks at one line only: "## My Tool " gives "My Tool", while a first line of "###" falls back to
// the kind's title even if text follows.
QString DocumentStudio::titleOf(const QString& text, DocKind kind)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty()) {
        QString first = lines.first();
        qsizetype i = 0;
        while (i < first.size() && first[i] == QLatin1Char('#'))
            ++i;
        first = first.mid(i);
        qsizetype a = 0, b = first.size();
        auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (a < b && blank(first[a]))
            ++a;
        while (b > a && blank(first[b - 1]))
            --b;
        first = first.mid(a, b - a);
        if (!first.isEmpty())
            return first;
    }
    return DocKinds::title(kind);
}

// The order of the checks decides what the user reads. A failed start and an error result come
// first and give no document, even if text was streamed; after that, any text left is kept, and
// the exit only decides whether it counts as complete.
DocumentStudio::Conclusion DocumentStudio::conclude(DocKind kind, Effort effort, const std::optional<QString>& final,
                                                    const std::optional<QString>& error, const QString& streaming,
                                                    const End& end)
{
    Conclusion c;
    if (!end.started) {
        c.message = QStringLiteral("Couldn't start claude");
        c.detail = end.startError;
        return c;
    }
    if (error) {
        c.message = QStringLiteral("Couldn't generate the document");
        c.detail = *error;
        return c;
    }
    // The final result wins over the stream whenever there is one, even an empty one; the streamed
    // text serves runs cut short before it came.
    const QString text = (final ? *final : streaming).trimmed();
    const bool cleanExit = end.exited && end.exitCode == 0;
    QString why;
    // A process that was stopped or timed out also ends abnormally, so these two must be tested
    // before the signal and the exit status, or the message would name the wrong cause.
    if (end.stopped)
        why.clear();  // the user stopped it: no message
    else if (end.timedOut)
        why = QStringLiteral("The run took too long and was stopped.");
    else if (!end.exited)
        why = QStringLiteral("claude ended on a signal.");
    else if (end.exitCode != 0)
        why = QStringLiteral("claude exited with status %1.").arg(end.exitCode);
    else if (!final)
        why = QStringLiteral("claude ended without a result.");
    if (text.isEmpty()) {
        if (!end.stopped) {
            c.message = QStringLiteral("Couldn't generate the document");
            c.detail = why.isEmpty() ? QStringLiteral("claude wrote no text.") : why;
            if (!end.errorOutput.isEmpty())
                c.detail += QLatin1Char('\n') + end.errorOutput;
        }
        return c;
    }
    VeskDocument doc;
    doc.kind = DocKinds::rawValue(kind);
    doc.title = titleOf(text, kind);
    doc.date = Clock::system().now();
    doc.effort = Efforts::rawValue(effort);
    doc.markdown = text;
    // Both are needed: a result followed by exit status 1 is stored as incomplete, and so is
    // streamed text with status 0 but no result.
    doc.complete = cleanExit && final.has_value();
    c.document = doc;
    if (!doc.complete && !why.isEmpty()) {
        c.message = QStringLiteral("The document is incomplete");
        c.detail = why + QStringLiteral(" What was written so far is kept.");
        if (!end.errorOutput.isEmpty())
            c.detail += QLatin1Char('\n') + end.errorOutput;
    }
    return c;
}

void DocumentStudio::setSelected(const std::optional<QUuid>& id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    Q_EMIT selectedChanged();
}

void DocumentStudio::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

bool DocumentStudio::save(const VeskDocument& doc, const QString& repo, QString* error)
{
    const bool ok = DocumentLibrary::save(doc, repo, error);
    ++m_version;
    Q_EMIT libraryChanged();
    return ok;
}

void DocumentStudio::remove(const VeskDocument& doc, const QString& repo)
{
    DocumentLibrary::remove(doc, repo);
    ++m_version;
    Q_EMIT libraryChanged();
}

void DocumentStudio::refreshPreview()
{
    // With the interval of 1000 ms, text arriving 400 ms after the last update waits, and a piece
    // arriving at 1001 ms shows both. An empty stream passes at once, so old text vanishes as soon
    // as a run or message starts. Held-back text is still in m_streaming, which is what complete()
    // reads.
    if (!m_streaming.isEmpty() && m_previewAt.isValid() && m_previewAt.elapsed() <= m_previewInterval)
        return;
    m_previewAt.start();
    if (m_preview != m_streaming) {
        m_preview = m_streaming;
        Q_EMIT previewChanged(m_preview);
    }
}

void DocumentStudio::apply(const Event& event)
{
    switch (event.kind) {
    case Event::text:
        m_streaming += event.value;
        refreshPreview();
        break;
    case Event::messageStart:
        m_streaming.clear();
        refreshPreview();
        break;
    case Event::result:
        if (m_run)
            m_run->final = event.value;
        break;
    case Event::failed:
        if (m_run)
            m_run->error = event.value;
        break;
    }
}

namespace {

// Runs `fn` on the main thread while `studio` still exists.
template <class Fn> void post(const QPointer<DocumentStudio>& studio, Fn fn)
{
    // Queued on the application object, not on the studio, since the studio may be gone by then.
    // The guarded pointer is tested inside the call, on the main thread, where the studio cannot
    // be destroyed between the test and the use.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [studio, fn = std::move(fn)] {
            if (studio)
                fn(studio.data());
        }, Qt::QueuedConnection);
}

} // namespace

void DocumentStudio::generate(DocKind kind, const QString& custom, Effort effort, const QString& repo)
{
    if (m_running)
        return;
    m_streaming.clear();
    refreshPreview();
    setRunning(true);

    auto run = std::make_shared<Run>();
    run->kind = kind;
    run->effort = effort;
    run->repo = repo;
    m_run = run;

    ProcessRequest req;
    req.program = loginShell().toStdString();
    req.arguments = loginShellArguments(command(m_cli).toStdString());
    req.environment = loginEnvironment();
    req.environment["VESK_PROMPT"] = prompt(kind, custom, effort).toStdString();
    req.workingDirectory = repo.toStdString();
    req.captureStderr = true;
    req.stderrDescriptor = kLoginShellStderr;
    req.timeout = std::chrono::milliseconds(m_timeoutOverride ? *m_timeoutOverride : Efforts::timeoutSeconds(effort) * 1000);
    req.grace = std::chrono::seconds(2);
    // A bare pointer into the Run; it stays valid because the worker's lambda holds the shared
    // pointer until runProcess() has returned.
    req.cancel = &run->cancel;

    const QPointer<DocumentStudio> self(this);
    std::thread([req = std::move(req), run, self]() mutable {
        std::string buffer;
        // The drain: lines are cut only at newline bytes, so a line or a character split over
        // reads is joined first; events reach the main thread in line order.
        auto drain = [&buffer, run, self](std::string_view chunk) {
            // After a chunk of one full line and half of the next, the full line is parsed and the
            // half stays in the buffer for the next chunk.
            buffer.append(chunk);
            size_t start = 0;
            for (size_t nl; (nl = buffer.find('\n', start)) != std::string::npos; start = nl + 1) {
                if (auto ev = parse(QByteArray(buffer.data() + start, static_cast<qsizetype>(nl - start))))
                    post(self, [run, ev = *ev](DocumentStudio* s) {
                        if (s->m_run == run)
                            s->apply(ev);
                    });
            }
            buffer.erase(0, start);
        };
        req.onStdout = drain;
        const ProcessResult r = runProcess(req);
        // Ends a last line that came without a newline. If nothing was left over, this makes an
        // empty line, which parse() rejects.
        drain("\n");
        End end;
        end.started = r.started;
        end.startError = QString::fromStdString(r.startError);
        end.exited = r.exited;
        end.exitCode = r.exitCode;
        end.timedOut = r.timedOut;
        end.stopped = r.cancelled || run->stopped;
        QString err = QString::fromUtf8(r.err).trimmed();
        // Keeps the end of the error output, where the cause of a failure usually stands; 5000
        // characters lose their first 1000.
        if (err.size() > 4000)
            err = err.right(4000);
        end.errorOutput = err;
        // Posted after all the events and to the same receiver, so the result or error is already
        // in the Run when complete() reads it.
        post(self, [run, end](DocumentStudio* s) {
            if (s->m_run == run)
                s->complete(end);
        });
    }).detach();
}

void DocumentStudio::stop()
{
    if (m_run) {
        // Set before cancel, so that a worker that sees the cancellation also finds the reason for
        // it.
        m_run->stopped = true;
        m_run->cancel = true;
    }
}

void DocumentStudio::complete(const End& end)
{
    const std::shared_ptr<Run> run = m_run;
    m_run.reset();
    // Must come before setRunning(false): a slot on that signal may call generate(), which clears
    // m_streaming.
    const Conclusion c = conclude(run->kind, run->effort, run->final, run->error, m_streaming, end);
    setRunning(false);
    QString saveError;
    // A failed save replaces the conclusion's own message and leaves the selection as it was.
    if (c.document && !save(*c.document, run->repo, &saveError)) {
        Q_EMIT failed(QStringLiteral("Couldn't save the document"), saveError);
        return;
    }
    if (c.document) {
        const auto docs = library(run->repo);
        setSelected(docs.empty() ? std::nullopt : std::optional<QUuid>(docs.front().id));
    }
    if (!c.message.isEmpty())
        Q_EMIT failed(c.message, c.detail);
}

} // namespace vesk

#include "moc_document_studio.cpp"
