// Runs one step of the tool and prints what it did, so that a test can run it as an
// unprivileged user: root passes every permission check.
// Usage: kivo3-probe import SOURCE_FOLDER TARGET_FOLDER MODE
//        kivo3-probe walk FOLDER      (walk after walk until nothing is found)

#include "TestSupport.h"

#include "../app/LabeledEdit.h"
#include "../app/Main_f.h"
#include "../app/RadioGroup.h"
#include "../app/Timer.h"
#include "../platform/files.h"
#include "../search/RechercheDisque.h"

#include <QApplication>

#include <cstdio>

namespace {

class PrintingInteractions : public RecordingInteractions
{
public:
    void MessageBox(QWidget *, const QString &text, const QString &caption, int icon) override
    {
        std::printf("%s|%s|%d\n", qPrintable(caption), qPrintable(text), icon);
    }
    void Terminate() override { std::printf("terminate\n"); }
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

int walk(const QString &folder)
{
    search::ListeDossiers found;
    PrintingProgress progress;
    search::RechercheDisque walk(QStringLiteral("Kivo3.ini"), found, progress);
    // Walk after walk, each find with the presence test that the later steps make of its file.
    while (walk.parcourirDossier(folder)) {
        const QString find = found.Strings(found.Count() - 1);
        std::printf("found %s %s\n", qPrintable(find),
                    platform::fileExists(find + "Kivo3.ini") ? "present" : "absent");
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 4 && arguments.at(0) == "import")
        return importer(arguments.mid(1));
    if (arguments.size() == 2 && arguments.at(0) == "walk")
        return walk(arguments.at(1));
    return 2;
}
