#pragma once
// Read-only runs of the claude CLI in a repository: a scan proposes project-memory facts, a
// check verifies one stored fact and corrects or rejects it. Each run is one child process
// started through the user's login shell, in the repository folder, with the prompt in
// VESK_PROMPT, standard input from the null device and a time limit (the process group gets
// SIGTERM, then SIGKILL after a short grace).
//
// The answer is read from whatever the run printed: the shell's start-up files may print
// before it and terminal colour sequences may sit anywhere, so the output is cleaned of
// escape sequences and the JSON value asked for is taken among the complete JSON values in
// it (the last one of the right shape: for a scan an array of objects that gives facts, for a
// check an object with "valid" or "text"), then checked field by field.
#include "automation/memory_fact.h"

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vesk::MemoryScan {

// How far a scan looks into the repository.
enum class Effort { quick, balanced, thorough };
const std::array<Effort, 3>& efforts();
QString rawValue(Effort effort);    // "quick", "balanced", "thorough"
QString title(Effort effort);       // "Quick", "Balanced", "Thorough"
QString sentence(Effort effort);    // what the prompt asks to look at

// The prompts.
QString prompt(Effort effort);
QString checkPrompt(const Fact& fact);

// The command line the login shell runs; the same for every scan and check.
QString command();

// The output of `text` without terminal escape sequences (CSI, OSC, DCS and two-character
// ones) and without control characters other than tab, line feed and carriage return.
QString withoutTerminalSequences(const QString& text);

// The facts of a scan's answer: the last JSON array in the output whose elements are all
// objects and that gives at least one fact. An element gives a fact when its "text" is a
// string that is not blank (trimmed); its "kind", lower-cased, names the kind, any other
// value (or none) gives `context`. Each fact gets a new id.
std::vector<Fact> parse(const QString& output);

struct ScanResult {
    std::vector<Fact> facts;            // not empty when the scan worked
    std::optional<QString> error;       // set (possibly empty) when it did not
    friend bool operator==(const ScanResult&, const ScanResult&) = default;
};

struct CheckResult {
    std::optional<QString> text;        // the fact holds, with this (possibly corrected) text
    std::optional<QString> error;       // the run or its answer failed
    // Neither: the fact is wrong and cannot be fixed.
    friend bool operator==(const CheckResult&, const CheckResult&) = default;
};

// What one run's standard output and standard error make of a scan or of the check of `fact`.
ScanResult concludeScan(const QString& out, const QString& err);
CheckResult concludeCheck(const Fact& fact, const QString& out, const QString& err);

// The failure text of a run: the first 300 characters of standard error, or of standard
// output when standard error says nothing (escape sequences and the interactive shell's
// notices about job control removed).
QString errorText(const QString& out, const QString& err);

// One run of the CLI with `prompt` in `repo`; blocks until it ends. A shell that cannot be
// started gives an empty output and the reason as the error text.
struct Output {
    QString out;
    QString err;
};
// The time limit of one run and the grace between SIGTERM and SIGKILL.
struct Limits {
    std::chrono::milliseconds timeout{std::chrono::seconds(360)};
    std::chrono::milliseconds grace{std::chrono::seconds(3)};
};

Output claude(const QString& prompt, const QString& repo, Limits limits = {});

// Start a scan or a check on a thread of its own; `done` runs on the main thread with the
// result, unless `context` is gone by then.
void run(const QString& repo, Effort effort, QObject* context, std::function<void(ScanResult)> done,
         Limits limits = {});
void refresh(const Fact& fact, const QString& repo, QObject* context, std::function<void(CheckResult)> done,
             Limits limits = {});

} // namespace vesk::MemoryScan
