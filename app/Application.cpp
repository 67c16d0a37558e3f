#include "Application.h"
#include "Interactions.h"

#include "platform/fonts.h"

#include <QFontDatabase>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

namespace {

int &programNameOnly()
{
    static int count = 1; // Qt keeps a reference to it
    return count;
}

} // namespace

Application::Application(char **argv)
    : QApplication(programNameOnly(), argv), m_interactions(&Interactions::standard())
{
    loadFontsAndTranslation();
    // The same id as the desktop entry, so that compositors find the icon.
    setDesktopFileName(QStringLiteral("fr.morvane.Kivo3Import"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/linux/fr.morvane.Kivo3Import-32.png"));
    icon.addFile(QStringLiteral(":/images/linux/fr.morvane.Kivo3Import-48.png"));
    setWindowIcon(icon);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
        return false;
    }
}

void Application::runGuarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        showCurrentException();
    }
}

void Application::showCurrentException()
{
    try {
        throw;
    } catch (const std::exception &error) {
        showException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showException(QString()); // not a standard exception: nothing to say of it
    }
}

void Application::showException(const QString &message)
{
    // The standard error box of the application.
    m_interactions->MessageBox(QApplication::activeWindow(), message,
                               QCoreApplication::applicationName(), MB_ICONERROR);
}

void Application::loadFontsAndTranslation()
{
    for (const QString &file : platform::extraFontFiles())
        QFontDatabase::addApplicationFont(file);

    // Qt's own texts (dialog buttons) in French like the rest of the tool.
    auto *translator = new QTranslator(this);
    if (translator->load(QLocale(QLocale::French), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
}
