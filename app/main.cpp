#include "Application.h"
#include "Main_f.h"

#include "../details/Dtlcfg_f.h"

#include <memory>

int main(int, char *argv[])
{
    Application application(argv);
    application.runGuarded([] {
        auto formMain = std::make_unique<TFormMain>();
        FormMain = formMain.get();
        // Created at start like every form of the application, and never shown.
        auto formDetailConfig = std::make_unique<TFormDetailConfig>(nullptr);
        FormDetailConfig = formDetailConfig.get();
        formMain->show();
        QApplication::exec();
    });
    return 0;
}
