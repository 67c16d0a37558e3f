// Runs one step of the tool and prints what it did, so that a test can run it as an
// unprivileged user: root passes every permission check.
// Usage: kivo3-probe import SOURCE_FOLDER TARGET_FOLDER MODE
//        kivo3-probe walk FOLDER [always]   (walk after walk until nothing is found; "always"
//                                            reads ahead whatever the disk does)
//        KIVO3_PROBE=startup kivo3-probe [ARGUMENTS OF THE TOOL]

#include "TestSupport.h"

#include "app/Application.h"
#include "app/Main_f.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "search/RechercheDisque.h"
#include "vcl/LabeledEdit.h"
#include "vcl/RadioGroup.h"
#include "vcl/Timer.h"

#include <QApplication>

#include <cstdio>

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

} // namespace

int main(int, char *argv[])
{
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
