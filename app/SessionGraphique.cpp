/*
 * Swaps Qt's message handler for the guard's lifetime: holdOrFail() stores ordinary messages in
 * one static list and turns a fatal one into an explanation and an exit. The destructor puts the
 * former handler back, then replays the list. The list is shared by all guards, so they must not
 * overlap.
 */
#include "SessionGraphique.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

QStringList &heldMessages()
{
    static QStringList messages;
    return messages;
}

void holdOrFail(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        heldMessages() << message;
        return;
    }
    // Without a display Qt has nothing to draw on: its one fatal message at this point.
    QString text = QStringLiteral("Import de configuration Kivo 3 : cet outil a besoin d'une "
                                  "session graphique, et aucun affichage n'a pu être ouvert "
                                  "(variables DISPLAY et WAYLAND_DISPLAY).\n");
    for (const QString &held : heldMessages())
        text += held + u'\n';
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    // Runs no destructors or exit handlers and need not flush stdio, hence the fflush() above.
    std::_Exit(EXIT_FAILURE); // before Qt aborts
}

} // namespace

SessionGraphiqueRequise::SessionGraphiqueRequise() : m_previous(qInstallMessageHandler(holdOrFail))
{
    heldMessages().clear();
}

SessionGraphiqueRequise::~SessionGraphiqueRequise()
{
    // Restored before the replay, or holdOrFail() would hold the same messages again.
    qInstallMessageHandler(m_previous);
    const QStringList held = std::exchange(heldMessages(), {});
    // Each is replayed as a warning, whatever its first type.
    for (const QString &message : held)
        qWarning("%s", qUtf8Printable(message));
}
