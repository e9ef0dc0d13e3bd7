#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A headless browser started for the DevTools protocol on a pipe: it reads commands on its file
// descriptor 3 and writes replies and events on 4 (a socket pair each), each message a JSON text
// ended by a NUL byte.
// Nothing listens on the network. It runs in a process group of its own with a profile folder of
// its own, and dies with the process that started it (also when that one is killed); the
// destructor ends the whole group and removes the profile. Throws Failure when it cannot start.
class BrowserProcess {
public:
    // The program: the first of the given name found on PATH.
    explicit BrowserProcess(const QString& program);
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;
    ~BrowserProcess();

    // Writes one whole message; false once the browser is gone.
    bool send(const QByteArray& message);
    // The browser's side of messages: read from here until read() returns 0 (it is gone).
    [[nodiscard]] int replies() const { return fromBrowser_; }
    // Ends the group at once; reading then sees the pipe's end.
    void kill();

private:
    QTemporaryDir profile_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
};
