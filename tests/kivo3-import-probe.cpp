// Runs one import of the main window and prints its message boxes, so that a test can run it
// as an unprivileged user: root passes every permission check.
// Usage: kivo3-import-probe SOURCE_FOLDER TARGET_FOLDER MODE

#include "TestSupport.h"

#include "../app/LabeledEdit.h"
#include "../app/Main_f.h"
#include "../app/RadioGroup.h"
#include "../app/Timer.h"

#include <QApplication>

#include <cstdio>

class PrintingInteractions : public RecordingInteractions
{
public:
    void MessageBox(QWidget *, const QString &text, const QString &caption, int icon) override
    {
        std::printf("%s|%s|%d\n", qPrintable(caption), qPrintable(text), icon);
    }
    void Terminate() override { std::printf("terminate\n"); }
};

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 2;
    PrintingInteractions interactions;
    FolderDrives drives;
    TFormMain window(nullptr, {&interactions, &drives, {}});
    window.Timer->stop();
    window.LabeledEditDossierCourant->setText(arguments.at(1));
    window.LabeledEditLocalAppData->setText(arguments.at(2));
    window.RadioGroupModeImport->setItemIndex(arguments.at(3).toInt());
    window.ButtonImporterClick();
    return 0;
}
