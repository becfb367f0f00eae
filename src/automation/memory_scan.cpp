/*
 * Runs the claude command line tool in a repository through the login shell and turns what it
 * prints into proposed facts or a verdict on one fact. The blocking run and the reading of its
 * answer happen on a background thread, and the result is posted to the main thread. The raw
 * output is first cleaned of terminal sequences, then searched for complete JSON values, of which
 * the last fitting one is taken; without one, the outcome is an error text made from the output.
 * The reading depends only on its arguments, which lets it run off the main thread.
 */
#include "automation/memory_scan.h"

#include "common/login_environment.h"
#include "common/std/json_parse.h"
#include "common/std/process_runner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <thread>

namespace vesk::MemoryScan {

const std::array<Effort, 3>& efforts()
{
    static const std::array<Effort, 3> all = {Effort::quick, Effort::balanced, Effort::thorough};
    return all;
}

QString rawValue(Effort effort)
{
    switch (effort) {
    case Effort::quick: return QStringLiteral("quick");
    case Effort::thorough: return QStringLiteral("thorough");
    // Leaves the switch so that a value outside the enum is treated as balanced too.
    case Effort::balanced: break;
    }
    return QStringLiteral("balanced");
}

QString title(Effort effort)
{
    QString raw = rawValue(effort);
    raw[0] = raw[0].toUpper();
    return raw;
}

QString sentence(Effort effort)
{
    switch (effort) {
    case Effort::quick: return QStringLiteral("Look only at the README, manifest/build files and the top-level layout.");
    case Effort::thorough:
        return QStringLiteral("Explore the repository thoroughly: manifests, scripts, main modules, tests and docs.");
    case Effort::balanced: break;
    }
    return QStringLiteral("Look at the README, manifests, build/test scripts and skim the main source directories.");
}

// The format asked for here is the one parse reads: an array of objects with "kind" and "text".
// The kind names are spelled out in the string, so a change to the kinds in FactKinds needs a
// change here as well.
QString prompt(Effort effort)
{
    return QStringLiteral("You are writing a briefing about this repository for other coding agents. Do not modify anything. ") +
           sentence(effort) +
           QStringLiteral("\nReply with ONLY a JSON array (no prose, no code fence) of 6 to 14 facts: "
                          "[{\"kind\": \"...\", \"text\": \"...\"}].\n"
                          "kind is one of: architecture, structure, commands, conventions, gotchas, context.\n"
                          "Each text is one concrete, verifiable sentence (max ~250 characters): how to build/run/test, "
                          "where things live,\nproject conventions, pitfalls to avoid. Write the texts in English.");
}

// The keys "valid" and "text" asked for here are the ones concludeCheck looks up, so the two have
// to change together.
QString checkPrompt(const Fact& fact)
{
    return QStringLiteral("Check this fact about the repository against the actual files. Do not modify anything.\nFact (") +
           FactKinds::rawValue(fact.kind) + QStringLiteral("): ") + fact.text +
           QStringLiteral("\nReply with ONLY a JSON object (no prose, no code fence): {\"valid\": true|false, \"text\": \"...\"}.\n"
                          "valid=false if the fact is wrong and cannot be fixed; otherwise text is the fact, corrected if needed,\n"
                          "one concrete sentence (max ~250 characters) in English.");
}

// The prompt comes in as a quoted variable: the shell expands it but does not parse the result
// again, so quotes, line breaks or "$" in a fact's text stay plain text. exec replaces the shell
// with the tool instead of leaving it waiting as a parent.
QString command()
{
    return QStringLiteral("exec claude -p \"$VESK_PROMPT\" --allowedTools \"Read,Glob,Grep,LS\" "
                          "--disallowedTools \"Bash,Edit,Write,NotebookEdit,WebFetch,WebSearch\" "
                          "--output-format text --setting-sources user --strict-mcp-config");
}

QString withoutTerminalSequences(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    // The end of a string sequence (OSC, DCS, SOS, PM, APC): BEL or ST (ESC \ or U+009C).
    auto skipString = [&](qsizetype i) {
        while (i < n) {
            const ushort c = text.at(i).unicode();
            if (c == 0x07 || c == 0x9C)
                return i + 1;
            if (c == 0x1B && i + 1 < n && text.at(i + 1) == QLatin1Char('\\'))
                return i + 2;
            ++i;
        }
        // Without a terminator the sequence runs to the end, and all text after its start is
        // dropped.
        return n;
    };
    // The end of a control sequence: parameter and intermediate bytes, then one final byte.
    auto skipCsi = [&](qsizetype i) {
        while (i < n) {
            const ushort c = text.at(i).unicode();
            ++i;
            if (c >= 0x40 && c <= 0x7E)
                return i;
            // i has already moved past c, so returning i - 1 hands c back to the main loop: a line
            // feed inside a broken sequence is still copied.
            if (c < 0x20 || c > 0x7E)  // not part of a control sequence: it ends here
                return i - 1;
        }
        return n;
    };
    // Each branch moves i forward, and only the last step copies. For ESC [ 3 1 m o k, skipCsi
    // starts at the 3 and stops after the final byte m, so "ok" remains.
    for (qsizetype i = 0; i < n;) {
        const ushort c = text.at(i).unicode();
        if (c == 0x1B) {
            if (i + 1 >= n) {
                ++i;
                continue;
            }
            const ushort next = text.at(i + 1).unicode();
            if (next == '[')
                i = skipCsi(i + 2);
            else if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_')
                i = skipString(i + 2);
            else if (next >= 0x20 && next <= 0x2F)  // ESC, intermediates, final byte: "ESC ( B"
                i = std::min(n, i + 3);
            else
                i += 2;
            continue;
        }
        // U+009B is the single-character form of ESC [, so its parameters start one position
        // later, not two.
        if (c == 0x9B) {
            i = skipCsi(i + 1);
            continue;
        }
        // The single-character forms of the string openers handled above after ESC: DCS, OSC, SOS,
        // PM and APC.
        if (c == 0x90 || c == 0x9D || c == 0x98 || c == 0x9E || c == 0x9F) {
            i = skipString(i + 1);
            continue;
        }
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (!control || c == '\t' || c == '\n' || c == '\r')
            out.append(text.at(i));
        ++i;
    }
    return out;
}

namespace {

// The index one past the bracket that closes the one at `start`, or npos when the text ends
// first or a bracket of the other kind closes it. Brackets inside JSON strings do not count.
size_t closingEnd(const std::string& s, size_t start)
{
    // A stack of the closers still owed, innermost last. For [{"a":"]"}] it grows to "]}", the
    // bracket inside the string is passed over, then "}" and "]" are popped and the result is 11,
    // the length of the text.
    std::string expected;
    bool inString = false;
    bool escaped = false;
    for (size_t i = start; i < s.size(); ++i) {
        const char c = s[i];
        if (inString) {
            // The flag covers just the one character after a backslash, so an escaped quote does
            // not end the string and a double backslash does not escape what follows it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[': expected.push_back(']'); break;
        case '{': expected.push_back('}'); break;
        case ']':
        case '}':
            if (expected.empty() || expected.back() != c)
                return std::string::npos;
            expected.pop_back();
            if (expected.empty())
                return i + 1;
            break;
        default: break;
        }
    }
    return std::string::npos;
}

// The complete JSON arrays and objects in the text, in order, none inside another.
std::vector<nlohmann::json> jsonValues(const QString& output)
{
    const std::string s = withoutTerminalSequences(output).toStdString();
    std::vector<nlohmann::json> values;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '[' && s[i] != '{')
            continue;
        // When a bracket has no match or its span is not valid JSON, the search moves on by one
        // character, so a value further in or further on is still found: in [note] {"valid":true}
        // the first span fails to parse and the object is taken.
        const size_t end = closingEnd(s, i);
        if (end == std::string::npos)
            continue;
        if (auto value = parseJson(std::string_view(s).substr(i, end - i))) {
            values.push_back(std::move(*value));
            // Together with the loop's ++i this resumes right after the value, which keeps the
            // values nested in it out of the list.
            i = end - 1;
        }
    }
    return values;
}

// The value must hold a string, since get throws for another type; the callers test is_string
// first.
QString trimmed(const nlohmann::json& value)
{
    return QString::fromStdString(value.get<std::string>()).trimmed();
}

// Expects an array of objects, which parse makes sure of. An unusable element is skipped and the
// others are kept, where FactJson::decode would refuse the whole list.
std::vector<Fact> factsOf(const nlohmann::json& array)
{
    std::vector<Fact> facts;
    for (const auto& item : array) {
        const auto text = item.find("text");
        if (text == item.end() || !text->is_string())
            continue;
        const QString body = trimmed(*text);
        if (body.isEmpty())
            continue;
        Fact fact;
        fact.text = body;
        if (const auto kind = item.find("kind"); kind != item.end() && kind->is_string())
            fact.kind = FactKinds::fromRawValue(QString::fromStdString(kind->get<std::string>()).toLower())
                            .value_or(Fact::Kind::context);
        facts.push_back(std::move(fact));
    }
    return facts;
}

} // namespace

std::vector<Fact> parse(const QString& output)
{
    const auto values = jsonValues(output);
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (!it->is_array())
            continue;
        // Stays true for an empty array, which then gives no facts, so the search goes on to
        // earlier values.
        bool objects = true;
        for (const auto& item : *it)
            objects = objects && item.is_object();
        if (!objects)
            continue;
        if (auto facts = factsOf(*it); !facts.empty())
            return facts;
    }
    return {};
}

QString errorText(const QString& out, const QString& err)
{
    // An interactive shell without a terminal (as every run here is) reports that it has no
    // job control before anything else; that says nothing about the run.
    static const QRegularExpression shellNotice(
        QStringLiteral("^[^\\n:]*: (cannot set terminal process group \\([^\\n]*|no job control in this shell)\\n?"),
        QRegularExpression::MultilineOption);
    // The sequences go first, so that one in the middle of a notice cannot keep the pattern from
    // matching.
    QString e = withoutTerminalSequences(err);
    e.remove(shellNotice);
    // If standard error held nothing but notices it is blank by now, and standard output is used:
    // a lone "bash: no job control in this shell" does not become the message. When both are empty
    // the message is empty as well.
    const QString source = e.trimmed().isEmpty() ? withoutTerminalSequences(out) : e;
    return source.left(300);
}

ScanResult concludeScan(const QString& out, const QString& err)
{
    // The exit status is not part of Output, so success is judged by the answer alone: a run that
    // ends normally but gives no facts is a failed scan.
    auto facts = parse(out);
    if (!facts.empty())
        return {std::move(facts), std::nullopt};
    return {{}, errorText(out, err)};
}

CheckResult concludeCheck(const Fact& fact, const QString& out, const QString& err)
{
    // The answer is the last object that says something of the fact; other objects (a
    // profile's noise, say) are not it.
    const auto values = jsonValues(out);
    const auto answer = std::find_if(values.rbegin(), values.rend(), [](const nlohmann::json& v) {
        return v.is_object() && (v.contains("valid") || v.contains("text"));
    });
    if (answer == values.rend())
        return {std::nullopt, errorText(out, err)};
    // Only a boolean false rejects the fact, and a text beside it is then ignored. {"valid": "no"}
    // is no boolean and falls through to the text, and {"valid": true} without a text keeps the
    // fact's own wording.
    if (const auto valid = answer->find("valid"); valid != answer->end() && valid->is_boolean() && !valid->get<bool>())
        return {};
    if (const auto text = answer->find("text"); text != answer->end() && text->is_string())
        if (QString t = trimmed(*text); !t.isEmpty())
            return {t, std::nullopt};
    return {fact.text, std::nullopt};
}

Output claude(const QString& prompt, const QString& repo, Limits limits)
{
    ProcessRequest req;
    req.program = loginShell().toStdString();
    req.arguments = loginShellArguments(command().toStdString());
    req.environment = loginEnvironment();
    // Set after the login environment is assigned, which would otherwise overwrite it. command()
    // reads the variable by this name.
    req.environment["VESK_PROMPT"] = prompt.toStdString();
    req.workingDirectory = repo.toStdString();
    req.captureStderr = true;
    req.stderrDescriptor = kLoginShellStderr;
    req.timeout = limits.timeout;
    req.grace = limits.grace;
    const ProcessResult r = runProcess(req);
    // Only a failed start is handled apart. A run that was stopped or ended with an error still
    // returns what it printed, and the conclude functions judge it by that.
    if (!r.started)
        return {QString(), QString::fromStdString(r.startError)};
    return {QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

namespace {

// Runs `work` on a thread of its own and hands its result to `done` on the main thread while
// `context` lives.
template <class Result>
void background(QObject* context, std::function<Result()> work, std::function<void(Result)> done)
{
    // The worker just carries this guard along; the test and the call to done both happen in the
    // queued lambda on the main thread. context therefore has to be destroyed on the main thread
    // too, or it could vanish between the test and the call.
    QPointer<QObject> guard(context);
    // Nothing joins the detached thread, so work must own all it uses; run and refresh capture
    // copies for that reason.
    std::thread([work = std::move(work), done = std::move(done), guard]() mutable {
        Result result = work();
        // Without an application object there is no event loop to post to, and the result is
        // dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [guard, done = std::move(done), result = std::move(result)]() mutable {
                if (guard)
                    done(std::move(result));
            }, Qt::QueuedConnection);
    }).detach();
}

} // namespace

void run(const QString& repo, Effort effort, QObject* context, std::function<void(ScanResult)> done, Limits limits)
{
    background<ScanResult>(context, [repo, effort, limits] {
        const Output o = claude(prompt(effort), repo, limits);
        return concludeScan(o.out, o.err);
    }, std::move(done));
}

void refresh(const Fact& fact, const QString& repo, QObject* context, std::function<void(CheckResult)> done,
             Limits limits)
{
    // The whole fact is copied, so concludeCheck can fall back on the text the check was started
    // with.
    background<CheckResult>(context, [fact, repo, limits] {
        const Output o = claude(checkPrompt(fact), repo, limits);
        return concludeCheck(fact, o.out, o.err);
    }, std::move(done));
}

} // namespace vesk::MemoryScan
