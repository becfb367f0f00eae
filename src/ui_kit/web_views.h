#pragma once
// Whether this process may make web views at all. The web engine starts its pages in a sandbox
// and, where it cannot, ends the whole process at the first page, profile or view that starts it:
// it never runs its sandbox for root, and its sandbox needs user namespaces, which some systems
// do not let programs make. Every maker of a web view, a page or a profile asks available() first
// and, where the answer is no, shows its plain stand-in instead (the note's text, a card's
// notice, no drawing editor); the window says why once, with notice().
//
// The answer is decided once per process, at the first question (or begun early with
// decideSoon()), and written to the log when web views are off. Main thread only.
#include <QString>

#include <optional>

namespace vesk::WebViews {

// What the answer is made from.
struct Facts {
    // The process runs as root (its real user id is 0).
    bool root = false;
    // The user turned the engine's sandbox off: QTWEBENGINE_DISABLE_SANDBOX set, or
    // "--no-sandbox" among QTWEBENGINE_CHROMIUM_FLAGS.
    bool sandboxOff = false;
    // A process may make a user namespace, and another inside it, as the sandbox does. Only
    // looked at when neither of the above decides.
    bool userNamespaces = true;
};

// The facts of this process. `probe` false leaves userNamespaces true without trying.
Facts facts(bool probe = true);

// Whether a child of this process can make a user namespace and, inside it, another one: what
// the engine's sandbox does before it starts a page. Costs one short-lived child process.
bool userNamespacesWork();

// Why web views are off with `facts`, and what the user can do, as one text; none when they are on.
std::optional<QString> refusal(const Facts& facts);

// Begins to find the answer beside the main thread, so that the child process the probe costs
// is waited for while the application starts; the first question takes the answer.
void decideSoon();

// Whether web views may be made in this process.
bool available();

// Why web views are off and what the user can do; empty while they are on.
QString reason();
// "Web views are off: " and the reason; empty while web views are on.
QString notice();

// Decides the answer for the rest of the process instead of the facts: off with `reason`, on with
// none. For tests of the stand-ins; a process that has made a web view keeps it.
void decide(std::optional<QString> reason);

} // namespace vesk::WebViews
