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
        // Created at start like every form of the application, and never shown.
        auto formDetailConfig = std::make_unique<TFormDetailConfig>(nullptr);
        FormDetailConfig = formDetailConfig.get();
        formMain->show();
        QApplication::exec();
    });
    return 0;
}
