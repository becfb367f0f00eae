/*
 * Prints HTML to a PDF file through a web page without a view. exportTo() creates an Exporter,
 * which serves and loads the HTML, prints it once loaded, reports through the callback and then
 * deletes itself. The steps are driven by signals, so exportTo() returns before the result is
 * known. Two flags keep the order: one marks that printing has begun, the other that the result
 * was reported. exportWithDialog() puts a save dialog in front and shows an alert on failure.
 */
#include "studios/ui/paged_pdf.h"
#include "studios/ui/served_pages.h"

#include "ui_kit/floating.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/web_engine_start.h"
#include "ui_kit/web_views.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace vesk::PagedPDF {

namespace {

// Has no parent and belongs to itself: finish() is what leads to its deletion, so each path
// through the class has to end there.
class Exporter : public QObject {
public:
    // The comma expression makes sure the shared context exists before the page is constructed.
    Exporter(const QString& target, const QSizeF& paper, const QMarginsF& marginsMm,
             std::function<void(bool, const QString&)> done)
        : m_page((WebEngineStart::ensureSharedContext(), new QWebEnginePage(this))), m_host(ServedPages::newHost()), m_target(target), m_paper(paper),
          m_margins(marginsMm), m_done(std::move(done))
    {
        exporters().insert(this);
        ServedPages::installOn(m_page->profile());
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        connect(m_page, &QWebEnginePage::loadFinished, this, &Exporter::loaded);
        connect(m_page, &QWebEnginePage::pdfPrintingFinished, this, [this](const QString&, bool ok) {
            finish(ok, ok ? QString() : QStringLiteral("The PDF file %1 could not be written.").arg(m_target));
        });
    }
    ~Exporter() override
    {
        // The HTML is served until here, which covers the whole of printing.
        ServedPages::withdraw(m_host);
        exporters().remove(this);
    }

    static QSet<Exporter*>& exporters()
    {
        static QSet<Exporter*> set;
        return set;
    }

    void start(const QString& html, const QUrl& base, int limitMs)
    {
        // The limit covers loading alone; once printing has begun the timer does nothing. Having
        // the exporter as its context, it is dropped if the exporter is deleted first.
        QTimer::singleShot(limitMs, this, [this] {
            if (!m_printing)
                finish(false, QStringLiteral("The page to print did not load."));
        });
        // Served from memory: a page of any size loads (a data URL stops at 2 MB).
        m_page->load(ServedPages::serve(m_host, html, base));
    }

private:
    void loaded(bool ok)
    {
        // A load signal that arrives after the time limit, or a second one, must not start
        // printing.
        if (m_printing || m_finished)
            return;
        if (!ok) {
            finish(false, QStringLiteral("The page to print did not load."));
            return;
        }
        m_printing = true;
        // An inch is 72 points or 25.4 mm, so a margin of 10 mm becomes about 28.3 points, the
        // unit the paper size is already in.
        constexpr double pointsPerMm = 72.0 / 25.4;
        const QPageLayout layout(QPageSize(m_paper, QPageSize::Point), QPageLayout::Portrait, m_margins * pointsPerMm,
                                 QPageLayout::Point);
        // Returns at once; pdfPrintingFinished brings the result and calls finish().
        m_page->printToPdf(m_target, layout);
    }

    void finish(bool ok, const QString& error)
    {
        // The timer, a failed load and the end of printing can all lead here; the first one
        // decides the result and `done` runs once.
        if (m_finished)
            return;
        m_finished = true;
        if (m_done)
            m_done(ok, error);
        // Deferred because this runs inside a signal of the page, which is a child of the exporter
        // and would be destroyed with it.
        deleteLater();
    }

    QWebEnginePage* m_page;
    QString m_host;
    QString m_target;
    QSizeF m_paper;
    QMarginsF m_margins;
    std::function<void(bool, const QString&)> m_done;
    bool m_printing = false;
    bool m_finished = false;
};

} // namespace

void exportTo(const QString& html, const QUrl& base, const QString& target, const QSizeF& paper,
              const QMarginsF& marginsMm, std::function<void(bool, const QString&)> done, int loadLimitMs)
{
    // The page is printed by the web engine: where web views are off the export fails, and says why.
    if (!WebViews::available()) {
        // Reported from the event loop, so here too `done` runs after exportTo() has returned.
        QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] {
            if (done)
                done(false, WebViews::notice());
        });
        return;
    }
    auto* exporter = new Exporter(target, paper, marginsMm, std::move(done));
    exporter->start(html, base, loadLimitMs);
}

QFileDialog* exportWithDialog(const QString& html, const QUrl& base, const QString& name, const QSizeF& paper,
                              const QMarginsF& marginsMm, QWidget* parent)
{
    // Opened, not run: the click that asked for it returns at once (a card's click on the
    // canvas must not wait in a nested loop), and the dialog is a window of its own.
    auto* dialog = new QFileDialog(parent, QStringLiteral("Export PDF"), QDir::home().filePath(name + QStringLiteral(".pdf")),
                                   QStringLiteral("PDF (*.pdf)"));
    dialog->setObjectName(QStringLiteral("exportPdf"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The dialog deletes itself when closed, so the returned pointer must not be kept beyond that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Floating::centreOn(dialog, parent);
    // The export may end long after the dialog has closed and the parent is gone; the alert then
    // belongs to the application instead.
    QPointer<QWidget> owner(parent);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [html, base, paper, marginsMm, owner](const QString& target) {
        if (target.isEmpty())
            return;
        exportTo(html, base, target, paper, marginsMm, [owner](bool ok, const QString& error) {
            if (ok)
                return;
            alertPrompts().inform(QStringLiteral("Couldn't export the PDF"), error,
                                  owner ? static_cast<QObject*>(owner.data()) : QCoreApplication::instance());
        });
    });
    dialog->open();
    return dialog;
}

// An exporter is counted until it is destroyed, so the number drops shortly after `done` has run,
// not before it.
int running() { return static_cast<int>(Exporter::exporters().size()); }

} // namespace vesk::PagedPDF
