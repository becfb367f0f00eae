#include "studios/code/highlight_rules.h"

#include <QRegularExpression>
#include <QSet>

namespace vesk::HighlightRules {

namespace {

const QRegularExpression& keywords()
{
    static const QRegularExpression re(QStringLiteral(
        "\\b(?:func|let|var|if|else|for|while|return|import|struct|class|enum|case|switch|guard|in|try|"
        "await|async|throw|throws|extension|protocol|static|private|public|final|self|nil|true|false|def|"
        "const|function|export|from|type|interface|new|null|undefined|fn|pub|impl|use|mut|match|package|"
        "go|defer|select|yield|lambda|with|as|is|not|and|or|None|True|False)\\b"));
    return re;
}

const QRegularExpression& numbers()
{
    static const QRegularExpression re(QStringLiteral("\\b\\d+(?:\\.\\d+)?\\b"));
    return re;
}

const QRegularExpression& hashComment()
{
    static const QRegularExpression re(QStringLiteral("(?m)(?:^|\\s)#(?!!)[^\\n]*"));
    return re;
}

void paint(std::vector<Role>& out, qsizetype start, qsizetype length, Role role)
{
    std::fill(out.begin() + start, out.begin() + start + length, role);
}

void paintAll(std::vector<Role>& out, const QString& text, const QRegularExpression& re, Role role)
{
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        paint(out, m.capturedStart(), m.capturedLength(), role);
    }
}

// The end (exclusive) of a quoted string opened at `p`, or -1: any run of characters other
// than the quote, a backslash or a line feed, or of a backslash and a character other than a
// line feed, then the quote.
qsizetype quoted(const QString& t, qsizetype p, QChar quote)
{
    const qsizetype n = t.size();
    for (qsizetype i = p + 1; i < n; ++i) {
        const QChar c = t[i];
        if (c == quote)
            return i + 1;
        if (c == QLatin1Char('\n'))
            return -1;
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= n || t[i + 1] == QLatin1Char('\n'))
                return -1;
            ++i;
        }
    }
    return -1;
}

} // namespace

QString literalPattern()
{
    return QStringLiteral("(//[^\\n]*|/\\*[\\s\\S]*?\\*/)|"
                          "(\"(?:[^\"\\\\\\n]|\\\\.)*\"|'(?:[^'\\\\\\n]|\\\\.)*'|`[^`]*`)");
}

bool colours(const QString& ext)
{
    const QString e = ext.toLower();
    return !(e.isEmpty() || e == QLatin1String("md") || e == QLatin1String("txt"));
}

bool hashLanguage(const QString& ext)
{
    static const QSet<QString> langs{"py", "sh", "bash", "zsh", "rb", "yml", "yaml", "toml", "r", "pl", "conf", "dockerfile"};
    return langs.contains(ext.toLower());
}

std::vector<Literal> literals(const QString& t)
{
    std::vector<Literal> out;
    const qsizetype n = t.size();
    // The first "*/" at or after `closeFrom`, kept across openers: every opener looks
    // further right than the one before, so the search never goes back.
    qsizetype closeFrom = -1;
    qsizetype close = -1;
    qsizetype nextBacktick = -2;  // -2: not looked up yet
    qsizetype p = 0;
    while (p < n) {
        const QChar c = t[p];
        qsizetype end = -1;
        bool comment = false;
        if (c == QLatin1Char('/') && p + 1 < n && t[p + 1] == QLatin1Char('/')) {
            end = t.indexOf(QLatin1Char('\n'), p + 2);
            if (end < 0)
                end = n;
            comment = true;
        } else if (c == QLatin1Char('/') && p + 1 < n && t[p + 1] == QLatin1Char('*')) {
            // The nearest "*/" at p + 2 or later: the last search still answers when it
            // started at or before p + 2 and found nothing or something at p + 2 or later.
            if (!(closeFrom >= 0 && closeFrom <= p + 2 && (close < 0 || close >= p + 2))) {
                closeFrom = p + 2;
                close = t.indexOf(QLatin1String("*/"), p + 2);
            }
            if (close >= 0) {
                end = close + 2;
                comment = true;
            }
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            end = quoted(t, p, c);
        } else if (c == QLatin1Char('`')) {
            if (nextBacktick == -2 || (nextBacktick != -1 && nextBacktick <= p))
                nextBacktick = t.indexOf(QLatin1Char('`'), p + 1);
            if (nextBacktick >= 0)
                end = nextBacktick + 1;
        }
        if (end > p) {
            out.push_back({p, end - p, comment});
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

std::vector<Role> roles(const QString& text, const QString& ext)
{
    std::vector<Role> out(static_cast<size_t>(text.size()), plain);
    if (!colours(ext) || text.isEmpty())
        return out;
    // UTF-8 size without making the bytes: 1 for ASCII, 2 below U+0800, 3 for the rest of
    // the basic plane, 4 for a surrogate pair (2 units).
    qsizetype bytes = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    if (bytes >= kByteLimit)
        return out;
    paintAll(out, text, keywords(), keyword);
    paintAll(out, text, numbers(), number);
    for (const Literal& l : literals(text))
        paint(out, l.start, l.length, l.comment ? comment : string);
    if (hashLanguage(ext))
        paintAll(out, text, hashComment(), comment);
    return out;
}

std::vector<Span> spans(const std::vector<Role>& roles, qsizetype from, qsizetype to)
{
    std::vector<Span> out;
    to = std::min<qsizetype>(to, static_cast<qsizetype>(roles.size()));
    qsizetype i = std::max<qsizetype>(from, 0);
    while (i < to) {
        const Role r = roles[i];
        qsizetype j = i + 1;
        while (j < to && roles[j] == r)
            ++j;
        if (r != plain)
            out.push_back({i, j - i, r});
        i = j;
    }
    return out;
}

} // namespace vesk::HighlightRules
