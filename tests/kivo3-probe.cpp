// Runs one step of the tool and prints what it did, so that a test can run it as an
// unprivileged user: root passes every permission check.
// Usage: kivo3-probe import SOURCE_FOLDER TARGET_FOLDER MODE
//        kivo3-probe copy SOURCE_FOLDER TARGET_FOLDER MODE
//                   (the start-up's cleaning and check, then the import alone, on a thread of
//                    its own, without a window; SIGUSR1 is a close of the tool meanwhile)
//        kivo3-probe walk FOLDER [always]   (walk after walk until nothing is found; "always"
//                                            reads ahead whatever the disk does)
//        KIVO3_PROBE=startup kivo3-probe [ARGUMENTS OF THE TOOL]

#include "TestSupport.h"

#include "app/Application.h"
#include "app/Interactions.h"
#include "app/Main_f.h"
#include "import/Import.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "search/RechercheDisque.h"
#include "vcl/LabeledEdit.h"
#include "vcl/RadioGroup.h"
#include "vcl/Timer.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>

namespace {

class PrintingInteractions : public RecordingInteractions
{
public:
    void MessageBox(QWidget *, const QString &text, const QString &caption, int icon,
                    const QString &details) override
    {
        std::printf("%s|%s|%d\n", qPrintable(caption), qPrintable(text), icon);
        if (!details.isEmpty())
            std::printf("details|%s\n", qPrintable(details));
    }
    void Terminate() override
    {
        ++terminations;
        std::printf("terminate\n");
    }
};

class PrintingProgress : public search::Progress
{
public:
    void entered(std::string_view folder) override
    {
        std::printf("entered %.*s\n", int(folder.size()), folder.data());
    }
};

int importer(const QStringList &arguments)
{
    PrintingInteractions interactions;
    FolderDrives drives;
    TFormMain window(nullptr, {&interactions, &drives, {}});
    window.Timer->stop();
    window.LabeledEditDossierCourant->setText(arguments.at(0));
    window.LabeledEditLocalAppData->setText(arguments.at(1));
    window.RadioGroupModeImport->setItemIndex(arguments.at(2).toInt());
    window.ButtonImporterClick();
    return 0;
}

// The start-up checks of a window made as the tool makes it, on the tool's own command line.
int startup()
{
    PrintingInteractions interactions;
    FolderDrives drives;
    TFormMain::Context context = TFormMain::Context::standard();
    context.interactions = &interactions;
    context.drives = &drives;
    TFormMain window(nullptr, context);
    window.Timer->stop();
    window.TimerTimer();
    std::printf("target %s\n", qPrintable(window.LabeledEditLocalAppData->text()));
    std::printf("%s\n", QGuiApplication::isRightToLeft() ? "right to left" : "left to right");
    if (interactions.terminations == 0)
        window.TimerTimer();
    return 0;
}

int walk(const QString &folder, platform::ReadAhead::Mode readAhead)
{
    search::ListeDossiers found;
    PrintingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress, readAhead);
    // Walk after walk, each find with the presence test that the later steps make of its file.
    while (walk.parcourirDossier(folder)) {
        const QString find = found.Strings(found.Count() - 1);
        std::printf("found %s %s\n", qPrintable(find),
                    platform::fileExists(find + "Kivo3.ini") ? "present" : "absent");
    }
    return 0;
}

// What the tool does from its start to the end of an import, as a crash test ends it: the copy's
// file-system calls are counted by the preloaded shim, if there is one.
int copyAlone(char *argv[])
{
    const QString source = QFile::decodeName(argv[2]) + "Kivo3.ini";
    const QString target = QFile::decodeName(argv[3]) + "Kivo3.ini";
    const auto mode = import::ModeImport(std::atoi(argv[4]));
    using Arm = void (*)(bool);
    using Calls = long (*)();
    const auto arm = reinterpret_cast<Arm>(::dlsym(RTLD_DEFAULT, "kivo3_shim_arm"));
    const auto calls = reinterpret_cast<Calls>(::dlsym(RTLD_DEFAULT, "kivo3_shim_calls"));

    // A close comes as SIGUSR1, the end of the copy as SIGUSR2: the main thread waits for either.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    import::ResultatImport resultat;
    std::thread copy([&] {
        if (arm)
            arm(true);
        platform::cleanCopyLeftovers(target);
        if (platform::isConfiguration(target))
            resultat.configurationPresente = true;
        else
            resultat = import::Importer(source, target, mode);
        if (arm)
            arm(false);
        ::kill(::getpid(), SIGUSR2);
    });
    int signal = 0;
    sigwait(&signals, &signal);
    if (signal == SIGUSR1)
        Interactions::standard().EndProcessNow(); // what a close of the window ends with
    copy.join();
    if (resultat.configurationPresente)
        std::printf("present\n");
    else if (!resultat.copie)
        std::printf("failed|%s|%d|%s\n", qPrintable(resultat.erreurCopie.text()),
                    int(resultat.laisse.copyInTarget), qPrintable(resultat.laisse.keptAs));
    else
        std::printf("imported%s\n",
                    mode == import::ModeImport::Deplacer && !resultat.supprime ? " (source kept)"
                                                                               : "");
    if (calls)
        std::printf("calls %ld\n", calls());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything of Qt's: only the copy's own calls are the test's business.
    if (argc == 5 && std::strcmp(argv[1], "copy") == 0)
        return copyAlone(argv);
    Application application(argv);
    if (qEnvironmentVariable("KIVO3_PROBE") == QLatin1String("startup"))
        return startup();
    const QStringList arguments = platform::commandLine().mid(1);
    if (arguments.size() == 4 && arguments.at(0) == "import")
        return importer(arguments.mid(1));
    if ((arguments.size() == 2 || arguments.size() == 3) && arguments.at(0) == "walk")
        return walk(arguments.at(1),
                    arguments.value(2) == QLatin1String("always")
                            ? platform::ReadAhead::Mode::Always
                            : platform::ReadAhead::Mode::WhenDiskIsRead);
    return 2;
}
