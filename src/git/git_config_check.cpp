// The configuration check: which entry of a repository's configuration could make git
// start an outside program. The runner already switches off hooks and the file-system
// monitor on the command line; what is left (filters, helpers, transports, merge drivers)
// is read here so callers can refuse or read less.
#include "git/git.h"

namespace vesk::Git {

namespace {

bool flagged(const QString& key, bool merge)
{
    static const char* const prefixes[] = {
        "filter.", "credential.", "gpg.", "core.sshcommand", "core.gitproxy", "core.askpass",
        "core.alternaterefscommand", "url.", "protocol.",
    };
    for (const char* prefix : prefixes)
        if (key.startsWith(QLatin1String(prefix)))
            return true;
    if (key.startsWith(QLatin1String("remote."))
        && (key.endsWith(QLatin1String(".uploadpack")) || key.endsWith(QLatin1String(".receivepack"))
            || key.endsWith(QLatin1String(".vcs"))))
        return true;
    return merge && key.startsWith(QLatin1String("merge.")) && key.endsWith(QLatin1String(".driver"));
}

} // namespace

std::optional<QString> riskyConfig(const QString& folder, bool merge)
{
    const Result listing = run(folder, {QStringLiteral("config"), QStringLiteral("--list"),
                                        QStringLiteral("--show-scope"), QStringLiteral("--includes")},
                               20);
    if (!listing.ok)
        return QStringLiteral("config");

    const QStringList lines = listing.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0 || tab == line.size() - 1)
            continue;  // no tab, or an empty scope or entry: a continuation line
        const QStringView scope = QStringView(line).left(tab);
        // The runner's own "-c" overrides come with the scope "command"; the user's global
        // configuration is trusted.
        if (scope == QLatin1String("global") || scope == QLatin1String("command"))
            continue;
        const QStringView entry = QStringView(line).mid(tab + 1);
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? entry : entry.left(eq)).toString().toLower();
        if (flagged(key, merge))
            return key;
    }
    return std::nullopt;
}

} // namespace vesk::Git
