#include "Lancement.h"

#include "Application.h"
#include "DessinSansOpenGL.h"
#include "FilsDeDessin.h"
#include "Main_f.h"
#include "OpenDialogProcess.h"
#include "SessionGraphique.h"

#include "details/Dtlcfg_f.h"

#include <cstring>
#include <memory>
#include <optional>

int lancer(char **argv, search::DriveSource &lecteurs)
{
    dessinerSansOpenGL();
    garderFilsDeDessin();
    if (argv[0] && argv[1] && std::strcmp(argv[1], OpenDialogProcess::Option) == 0)
        return OpenDialogProcess::executeInChild(argv);
    std::optional<Application> construite;
    {
        const SessionGraphiqueRequise session;
        construite.emplace(argv);
    }
    trouverDessinSansOpenGL();
    Application &application = *construite;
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
