// Shared main of the test executables. Every executable runs with its own private data root
// ($VESK_HOME) so tests never touch a user's boards, and with a home folder of its own ($HOME)
// so the login shells the tests start read no start-up files of the machine's user: those can
// take seconds, or wait a minute on a lock another shell left behind, and a test's timing must
// not depend on them. Listing the tests needs no display and creates no application object,
// because CTest lists them at build time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef VESK_TEST_GUI
#include <QApplication>
#endif

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <execinfo.h>
#include <unistd.h>

namespace {

// A test that crashes says where: the stack of the crashing thread goes to standard error
// (CTest keeps it in the log), then the signal takes its usual course. The sanitizers print
// their own reports, so their builds keep their handlers.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void printStack(int sig)
{
    static const char head[] = "\n*** Crashed on signal ";
    char number[4] = {char('0' + sig / 10 % 10), char('0' + sig % 10), '\n', 0};
    [[maybe_unused]] auto a = write(STDERR_FILENO, head, sizeof head - 1);
    [[maybe_unused]] auto b = write(STDERR_FILENO, number, 3);
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
    std::signal(sig, SIG_DFL);
    raise(sig);
}

void printStackOnCrash()
{
    // Loads the unwinder now: loading it inside the handler could allocate.
    void* warm[1];
    backtrace(warm, 1);
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa{};
    sa.sa_handler = printStack;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &sa, nullptr);
}
#else
void printStackOnCrash() {}
#endif

} // namespace

int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            listing = true;

    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    printStackOnCrash();

    std::string tmpl = (std::filesystem::temp_directory_path() / "vesk-home-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        return 2;
    const std::string home = tmpl;
    setenv("VESK_HOME", home.c_str(), 1);

    std::string userTmpl = (std::filesystem::temp_directory_path() / "vesk-user-XXXXXX").string();
    if (!mkdtemp(userTmpl.data()))
        return 2;
    const std::string user = userTmpl;
    setenv("HOME", user.c_str(), 1);
    // Commits made in tests need a name; the user's own configuration stays out of reach.
    std::ofstream(user + "/.gitconfig") << "[user]\n\tname = Vesk Tests\n\temail = tests@vesk.invalid\n";

    std::unique_ptr<QCoreApplication> app;
#ifdef VESK_TEST_GUI
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QApplication>(argc, argv);
#else
    app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    const int rc = RUN_ALL_TESTS();
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::remove_all(user, ec);
    return rc;
}
