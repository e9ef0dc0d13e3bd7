/*
 * Starts the browser with fork and exec, talks to it over two socket pairs and ends it together
 * with its process group. Whatever the child needs is prepared before the fork, and afterwards
 * each side keeps one end of each pair. The end of the browser's stream is how a reader learns
 * that it is gone, so this process must not keep the browser's ends open.
 */
#include "render/BrowserProcess.h"

#include "text/Failure.h"

#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// Resetting to -1 makes a second call harmless; otherwise it could close an unrelated file that
// has since been given the same number.
void closeQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The browser's command line: headless, driven on the pipe, with its profile in profile.
QList<QByteArray> browserArguments(const QString& path, const QString& profile) {
    QList<QByteArray> arguments{path.toLocal8Bit(),
                                "--headless",
                                "--remote-debugging-pipe",
                                "--disable-gpu",
                                "--disable-dev-shm-usage",
                                "--no-first-run",
                                "--mute-audio",
                                "--user-data-dir=" + profile.toLocal8Bit()};
    // As root the browser refuses its sandbox; every other user keeps it.
    if (::geteuid() == 0)
        arguments << "--no-sandbox";
    arguments << "about:blank";
    return arguments;
}

} // namespace

BrowserProcess::BrowserProcess(const QString& program) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        throw Failure(QStringLiteral("программа %1 не найдена").arg(program));
    if (!profile_.isValid())
        throw Failure(QStringLiteral("не удалось создать временную папку браузера: ") +
                      profile_.errorString());
    // argv points into these byte arrays, so they must stay unchanged until exec. They are built
    // before the fork because allocating memory is not async-signal-safe.
    QList<QByteArray> arguments = browserArguments(path, profile_.path());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Socket pairs rather than pipes: a write to a browser that is gone fails without SIGPIPE.
    int commands[2];
    // The browser gets commands[0] as 3 and answers[1] as 4; commands[1] and answers[0] stay here.
    // The originals close on exec, while the copies made by dup2 stay open.
    int answers[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0)
        throw Failure(QString::fromLocal8Bit(std::strerror(errno)));
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, answers) != 0) {
        ::close(commands[0]);
        ::close(commands[1]);
        throw Failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    // Parent and child both set the process group, so it exists whichever of them runs first.
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died earlier, the
        // child already has another parent and must leave by itself.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(nothing, 0);
        ::dup2(nothing, 1);
        ::dup2(nothing, 2);
        ::dup2(commands[0], 3);
        ::dup2(answers[1], 4);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Saved first, as the closes below may overwrite errno.
    const int forkError = errno;
    ::close(commands[0]);
    ::close(answers[1]);
    ::close(nothing);
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];
    if (pid_ < 0) {
        closeQuietly(toBrowser_);
        closeQuietly(fromBrowser_);
        throw Failure(QString::fromLocal8Bit(std::strerror(forkError)));
    }
    ::setpgid(pid_, pid_);
}

// The group is killed and reaped before the members go, so the profile folder is removed after the
// browser has ended.
BrowserProcess::~BrowserProcess() {
    kill();
    closeQuietly(toBrowser_);
    closeQuietly(fromBrowser_);
}

// One call may take only part of the bytes: if 2 of the 3 bytes of "{}" and its NUL go out, the
// next round sends the last one.
bool BrowserProcess::send(const QByteArray& message) {
    const QByteArray whole = message + '\0';
    for (qsizetype sent = 0; sent < whole.size();) {
        const ssize_t n =
            ::send(toBrowser_, whole.constData() + sent, size_t(whole.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Can be called repeatedly. The guard is essential: with pid_ at -1, the second signal below would
// go to every process this user may signal.
void BrowserProcess::kill() {
    if (pid_ <= 0)
        return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process, so it must not be signalled again.
    pid_ = -1;
}
