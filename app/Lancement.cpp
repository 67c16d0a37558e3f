#include "Lancement.h"

#include "Application.h"
#include "Main_f.h"

#include "details/Dtlcfg_f.h"

#include <memory>

int lancer(char **argv, search::DriveSource &lecteurs)
{
    Application application(argv);
    application.runGuarded([&] {
        TFormMain::Context context = TFormMain::Context::standard();
        context.drives = &lecteurs;
        auto formMain = std::make_unique<TFormMain>(nullptr, context);
        FormMain = formMain.get();
        // Made at start as the application has always made each of its forms, and never shown:
        // "Détails" makes and shows a window of its own each time.
        auto formDetailConfig = std::make_unique<TFormDetailConfig>(nullptr);
        FormDetailConfig = formDetailConfig.get();
        formMain->show();
        QApplication::exec();
    });
    return 0;
}
