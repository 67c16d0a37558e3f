#pragma once

#include <QApplication>

#include <functional>

// The application object: reports an exception that escapes an event handler in the standard
// error box and lets the message loop go on.
class Application : public QApplication
{
public:
    // Qt is given the program name alone: the command line is the tool's, and an argument that
    // looks like one of Qt's options (-reverse, -style) must not lay the window out otherwise.
    explicit Application(char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The standard error box with the exception's message. Tests replace it.
    std::function<void(const QString &message)> ShowException;

    // Runs the body under the guard of the entry point: whatever escapes it is shown.
    void runGuarded(const std::function<void()> &body);

private:
    // Within a handler of an exception: shows it.
    void showCurrentException();
    void loadFontsAndTranslation();
};
