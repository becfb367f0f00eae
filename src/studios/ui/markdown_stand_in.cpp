/*
 * Shows Markdown through Qt's own reader in a text browser and turns link clicks into callbacks.
 * The constructor keeps the browser from following links, so a click ends in activate(), which
 * routes the address and calls the matching hook if one is set. setMarkdownText() stores the base
 * that activate() later resolves relative links against.
 */
#include "studios/ui/markdown_stand_in.h"

#include "files/markdown.h"
#include "ui_kit/theme.h"

#include <QDesktopServices>
#include <QTextDocument>

namespace vesk {

MarkdownStandIn::MarkdownStandIn(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("markdownStandIn"));
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    document()->setDocumentMargin(24);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Theme::surface1());
    pal.setColor(QPalette::Text, Theme::text());
    pal.setColor(QPalette::Link, Theme::accent());
    setPalette(pal);
    setFont(Theme::systemFont(14));
    openOutside = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { activate(url); });
}

void MarkdownStandIn::setMarkdownText(const QString& markdown, const QUrl& base)
{
    // Both must match: the same text under another base leads its relative links elsewhere.
    if (markdown == m_markdown && base == m_base)
        return;
    m_markdown = markdown;
    m_base = base;
    // The text's own HTML stays text: it could name files and addresses to load.
    document()->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                      | QTextDocument::MarkdownNoHTML));
}

void MarkdownStandIn::activate(const QUrl& url)
{
    const Markdown::LinkRoute r = Markdown::route(url.isRelative() && m_base.isValid() ? m_base.resolved(url) : url);
    switch (r.kind) {
    case Markdown::LinkRoute::Kind::note:
        if (openNote)
            openNote(r.note);
        break;
    case Markdown::LinkRoute::Kind::file:
        if (openFile)
            openFile(r.path);
        break;
    case Markdown::LinkRoute::Kind::outside:
        if (openOutside)
            openOutside(r.url);
        break;
    case Markdown::LinkRoute::Kind::none:
        break;
    }
}

QVariant MarkdownStandIn::loadResource(int, const QUrl&)
{
    return {};
}

} // namespace vesk

#include "moc_markdown_stand_in.cpp"
