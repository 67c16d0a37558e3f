#pragma once

#include <QApplication>

#include <functional>

class Interactions;

// The application object: reports an exception that escapes an event handler in the standard
// error box and lets the message loop go on.
class Application : public QApplication
{
public:
    // Qt is given the program name alone: the command line is the tool's, and an argument that
    // looks like one of Qt's options (-reverse, -style) must not lay the window out otherwise.
    explicit Application(char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Where the error box of an exception goes: the standard interactions unless tests give
    // theirs.
    void setInteractions(Interactions &interactions) { m_interactions = &interactions; }

    // Runs the body under the guard of the entry point: whatever escapes it is shown.
    void runGuarded(const std::function<void()> &body);

private:
    // Within a handler of an exception: shows it.
    void showCurrentException();
    void showException(const QString &message);
    void loadFontsAndTranslation();

    Interactions *m_interactions;
};
