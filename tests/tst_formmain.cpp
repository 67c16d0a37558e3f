// The main window: its description, the start-up checks, the status rows, the search and the
// manual selection of a source, the import and "Voir". Handlers are driven directly; boxes and
// the open-file dialog are recorded by the test's interactions.

#include "TestSupport.h"

#include "app/Main_f.h"
#include "app/OpenDialogProcess.h"
#include "platform/drives.h"
#include "search/ListeDossiers.h"
#include "vcl/ImageList.h"
#include "vcl/LabeledEdit.h"
#include "vcl/RadioGroup.h"
#include "vcl/Timer.h"

#include <QAbstractFileIconProvider>
#include <QAccessible>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>

using platform::DRIVE_FIXED;

namespace {

// Expected word for word in the box of the third start-up tick, when the target holds no usable
// configuration. startup() and startupRunsOnItsTimer() compare the whole text, so a change of
// wording in the window has to be made here too.
const QString Invitation = QStringLiteral(
        "Vous n'avez pas de configuration Kivo 3 dans votre dossier cible des données "
        "d'application.\n\nSi vous avez déjà installé Kivo 3 dans un autre dossier, vous "
        "pouvez importer la configuration en lançant une recherche ou en sélectionnant vous "
        "même le fichier de configuration.");
// Expected in two situations: at the second start-up tick when the target already holds a
// non-empty file, and at the import when such a file has appeared since. importAtTheCommit_data()
// also builds its expected probe output from it.
const QString DejaPresente = QStringLiteral(
        "Vous avez déjà une configuration Kivo 3 dans votre dossier cible des données "
        "d'application.\n\nElle sera donc prise en compte automatiquement après installation "
        "de la nouvelle version.");

// The blank line inside matters to startupArgumentNotText(), which compares just the part before
// the first line break.
const QString AucunDossier = QStringLiteral(
        "Aucun dossier n'a été trouvé pour y importer la configuration Kivo 3.\n\n"
        "Le dossier cible n'a pu être ni trouvé ni créé à partir de LOCALAPPDATA, XDG_DATA_HOME "
        "et HOME, et aucun dossier n'a été donné sur la ligne de commande.");
// Derived from the text above so that the two differ in the last clause alone. The copy is needed
// because replace() works in place and AucunDossier is const. If that clause is reworded there,
// the replacement finds nothing and both texts become equal, so the two must be changed together.
// AucunDossier must also stay defined first, since globals of one source file are initialised from
// top to bottom.
const QString AucunDossierLisible =
        QString(AucunDossier)
                .replace("aucun dossier n'a été donné sur la ligne de commande",
                         "le dossier donné sur la ligne de commande n'a pas un nom lisible");

// A status box counts as ticked when it holds a pixmap and as empty when its pixmap is null; which
// image it shows is checked separately by statusImageIsTheScaledTick().
bool shows(const QLabel *box)
{
    return !box->pixmap().isNull();
}

// A stand-in for the desktop's opener of documents, first on the PATH: it logs the file it was
// given and the tool's Wayland setting it inherited, and ends with the status in STATUS.
void writeOpener(const QString &folder)
{
    QDir().mkpath(folder);
    QFile script(folder + "/xdg-open");
    // QVERIFY in a helper returns from the helper alone: the test is marked as failed, but its
    // caller goes on with the next statement.
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The status and the log lie beside the script because their names are built from $0. The
    // expansion with a lone dash gives an empty string for an unset variable, so unset and empty
    // look alike in the log: "/x/Kivo3.ini|" in both cases, against "/x/Kivo3.ini|wayland-egl" for
    // a value that was passed on.
    script.write(
            "#!/bin/sh\n"
            // The status is read before the line is logged: a test that waits for the line
            // may then change the status of the next opening only.
            "status=$(cat \"$0.status\")\n"
            "printf '%s|%s\\n' \"$1\" \"${QT_WAYLAND_CLIENT_BUFFER_INTEGRATION-}\" >> \"$0.log\"\n"
            "exit $status\n");
    // Closing writes out what QFile still buffers, so that the script is complete before anything
    // can run it.
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
}

QStringList openerLog(const QString &folder)
{
    QFile log(folder + "/xdg-open.log");
    // A log that does not exist yet reads as no opening at all. This lets a test poll the size of
    // the list from the moment of the click, before the opener has run for the first time.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Each entry ends with a line break, so a plain split would add an empty last part:
    // "a|\nb|x\n" must count as two openings, not three.
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Fixture around one main window. Each test function, and each data row, runs between init() and
// cleanup() with its own folder, environment and recordings. A typical test calls makeWindow(),
// then runStartup() to pass the three start-up stages, prepares files with planted(), and calls
// the click and timer handlers itself. The results are read from the controls, from the global
// DossiersTrouves and from the boxes, executions and terminations counted in m_interactions.
class TestFormMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void initialState();
    void cheminCibleSecours_data();
    void cheminCibleSecours();

    void afficherEtat_data();
    void afficherEtat();
    void statusImageIsTheScaledTick();

    void startup_data();
    void startup();
    void startupWithoutTargetFolder_data();
    void startupWithoutTargetFolder();
    void startupArgumentNotText();
    void startupRunsOnItsTimer();
    void tickWhileBusyChangesNothing();

    void searchClickClearsTheSource();
    void searchAcceptsSuccessiveFolders();
    void searchFindsNothing();
    void searchHandsTheKeyboardOn();
    void keysPressTheFocusedButton_data();
    void keysPressTheFocusedButton();
    void searchAcceptsEmptyConfiguration();
    void searchWithoutFixedDrive();
    void searchThatFailsLeavesTheWindowUsable();

    void selection_data();
    void selection();
    void selectionCancelled();
    void selectionOfAnotherName_data();
    void selectionOfAnotherName();
    void openDialogListsTheExactNameOnly_data();
    void openDialogListsTheExactNameOnly();
    void selectedFolderNeverFoundBySearch();
    void openDialogShowsHiddenEntries_data();
    void openDialogShowsHiddenEntries();
    void openDialogIconsReadNoFile();

    void import_data();
    void import();
    void importFailedDeleteStillSucceeds();
    void importMoveOntoItselfDeletesNothing();
    void importConfigurationWrittenSinceStartup_data();
    void importConfigurationWrittenSinceStartup();
    void importAtTheCommit_data();
    void importAtTheCommit();
    void importFailureSaysWhy_data();
    void importFailureSaysWhy();

    void voirHandsTheFileToTheDesktop();
    void accessibleNames();

private:
    void makeWindow(const QStringList &arguments = {});
    void runStartup();
    bool rechercher();
    // The default contents are not empty on purpose: an empty Kivo3.ini is accepted as a source
    // but leaves row 5 blank and "Détails" and "Voir" disabled, which would upset tests that only
    // want an ordinary configuration.
    QString planted(const QString &folder, const QByteArray &contents = "[Paramètres]\n");
    QFileDialog *openDialog(bool inItsOwnProcess);
    // Owns the dialog that openDialog(true) returns, so the raw pointer handed to the test stays
    // valid until cleanup() or the next such call.
    std::unique_ptr<QFileDialog> m_dialogCopy;

    std::unique_ptr<QTemporaryDir> m_dir;
    // Environment changes go through this object, so that one test's LOCALAPPDATA, HOME or PATH is
    // handled in a single place and ends with cleanup().
    std::unique_ptr<EnvironmentScope> m_env;
    RecordingInteractions m_interactions;
    FolderDrives m_drives;
    // Declared last, after the interactions and drives whose addresses it is given: members are
    // destroyed in reverse order, so the window goes before what it points to.
    std::unique_ptr<TFormMain> m_window;
};

void TestFormMain::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_env = std::make_unique<EnvironmentScope>();
    // The target folder is thereby inside the temporary folder: a window started now shows
    // "local/Morvane/Kivo3/" under it, as the rows of startup_data() expect, and not the data
    // folder of the user running the tests.
    m_env->set("LOCALAPPDATA", QFile::encodeName(m_dir->path() + "/local"));
    // A fresh object sets the counts back to zero and also drops a whileBoxIsOpen callback left by
    // the previous test, whose captured local variables no longer exist.
    m_interactions = RecordingInteractions();
    m_drives = FolderDrives();
}

void TestFormMain::cleanup()
{
    // The copied dialog uses the same icon provider object as the window's dialog, so it goes
    // before the window. The window in turn goes while its environment and folder are still there.
    m_dialogCopy.reset();
    m_window.reset();
    m_env.reset();
    m_dir.reset();
}

void TestFormMain::makeWindow(const QStringList &arguments)
{
    m_window.reset(); // one main window at a time, as in the tool
    // The window keeps working with the fixture's own recorder and drives, so a drive added to
    // m_drives after this call is still seen by a later search. The first argument stands for the
    // program's name: the folder given on the command line is the one after it.
    m_window = std::make_unique<TFormMain>(
            nullptr,
            TFormMain::Context {&m_interactions, &m_drives,
                                QStringList {"kivo3-import"} + arguments});
    // The timer is already running when the constructor returns. Left on, its real ticks would
    // arrive whenever a test lets events through, and would advance the stages between two direct
    // calls.
    m_window->Timer->stop(); // the tests dispatch the ticks themselves
    FormMain = m_window.get();
}

void TestFormMain::runStartup()
{
    // One tick per stage: the first fills in the target folder, the second looks for a
    // configuration already there, the third enables the search buttons and shows the invitation.
    // This expects a target without a configuration; otherwise the second stage ends the tool and
    // the third is not reached.
    for (int stage = 0; stage < 3; ++stage)
        m_window->TimerTimer();
    // Drops the invitation, so that a test can count the boxes of its own actions from zero. The
    // terminations are not reset here.
    m_interactions.boxes.clear();
}

// "Rechercher" clicked, then its timer's one tick: the walk. False when the click did not arm
// the timer or the tick left it running.
bool TestFormMain::rechercher()
{
    m_window->ButtonRechercherClick();
    if (!m_window->TimerRecherche->isActive())
        return false;
    // Calling the handler directly replaces the wait of 1000 ms. The handler has to stop its timer
    // itself, which the returned value checks: a timer left running would walk the drives again at
    // each interval.
    m_window->TimerRechercheTimer();
    return !m_window->TimerRecherche->isActive();
}

QString TestFormMain::planted(const QString &folder, const QByteArray &contents)
{
    // The folder is relative to the test's temporary folder, without slashes at its ends. The
    // returned path ends with a separator, the form in which the window shows folders and stores
    // them in its list: planted("c/a") gives "<test folder>/c/a/", which can be compared directly
    // or extended with "Kivo3.ini".
    writeFile(m_dir->path() + "/" + folder + "/Kivo3.ini", contents);
    return m_dir->path() + "/" + folder + "/";
}

void TestFormMain::controls_data()
{
    // The name column is what finds the control; the row's title is only for the report. A name
    // ending in ".label" means the caption that belongs to a labelled edit, which is reached
    // through the edit and not by a name of its own.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontPixels");

    QTest::newRow("Label1") << "Label1" << QRect(46, 14, 736, 42)
                            << "Existence du dossier local des données d'application" << 35;
    QTest::newRow("Label2") << "Label2" << QRect(46, 69, 454, 42)
                            << "Configuration Kivo 3 inexistante" << 35;
    QTest::newRow("Label3") << "Label3" << QRect(46, 124, 539, 42)
                            << "Importer une configuration antérieure" << 35;
    QTest::newRow("LabelParametres")
            << "LabelParametres" << QRect(81, 241, 191, 26) << "Paramètres (Kivo3.ini)" << 21;
    QTest::newRow("ButtonRechercher")
            << "ButtonRechercher" << QRect(619, 124, 144, 42) << "Rechercher" << 21;
    QTest::newRow("ButtonSelectionner")
            << "ButtonSelectionner" << QRect(771, 124, 144, 42) << "Sélectionner" << 21;
    QTest::newRow("ButtonImporter")
            << "ButtonImporter" << QRect(724, 226, 192, 49) << "Importer" << 35;
    QTest::newRow("Button0") << "Button0" << QRect(472, 245, 66, 23) << "Détails" << 16;
    QTest::newRow("Button1") << "Button1" << QRect(544, 245, 41, 23) << "Voir" << 16;
    QTest::newRow("LabeledEditLocalAppData")
            << "LabeledEditLocalAppData" << QRect(621, 88, 294, 21) << "" << 11;
    QTest::newRow("label of LabeledEditLocalAppData")
            << "LabeledEditLocalAppData.label" << QRect(621, 59, 275, 26)
            << "Chemin cible de la configuration" << 21;
    QTest::newRow("LabeledEditDossierCourant")
            << "LabeledEditDossierCourant" << QRect(187, 198, 728, 18) << "" << 11;
    QTest::newRow("label of LabeledEditDossierCourant")
            << "LabeledEditDossierCourant.label" << QRect(45, 194, 139, 26)
            << "Dossier source : " << 21;
    // The spaces around the title are part of the text that is drawn. accessibleNames() expects
    // the name without them.
    QTest::newRow("RadioGroupModeImport")
            << "RadioGroupModeImport" << QRect(621, 220, 97, 55) << " Mode " << 13;
    // The boxes have the proportions of the list's images, 160 by 240: 32 by 48 and 16 by 24 are
    // both two to three, so a tick can fill its box without being distorted.
    QTest::newRow("Image1") << "Image1" << QRect(8, 8, 32, 48) << "" << 35;
    QTest::newRow("Image2") << "Image2" << QRect(8, 62, 32, 48) << "" << 35;
    QTest::newRow("Image3") << "Image3" << QRect(8, 117, 32, 48) << "" << 35;
    QTest::newRow("Image4") << "Image4" << QRect(8, 186, 32, 48) << "" << 35;
    QTest::newRow("Image5") << "Image5" << QRect(59, 242, 16, 24) << "" << 35;
}

void TestFormMain::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, fontPixels);
    makeWindow();

    QWidget *control = nullptr;
    QString shown;
    if (name.endsWith(".label")) {
        // Six characters are cut, the dot included: "LabeledEditLocalAppData.label" becomes
        // "LabeledEditLocalAppData", the object name of the edit.
        auto *edit = m_window->findChild<TLabeledEdit *>(name.chopped(6));
        control = edit->EditLabel;
        shown = edit->EditLabel->text();
    } else {
        control = m_window->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        // Each kind of control keeps its text under a different accessor. For a control of no
        // listed kind the string stays null, which compares equal to the empty text of its row.
        if (auto *l = qobject_cast<QLabel *>(control))
            shown = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(control))
            shown = b->text();
        else if (auto *e = qobject_cast<QLineEdit *>(control))
            shown = e->text();
        else if (auto *g = qobject_cast<QGroupBox *>(control))
            shown = g->title();
    }
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(shown, text);
    QCOMPARE(control->font().pixelSize(), fontPixels);
    // Drawn in Calibri or its metric twin, which the package depends on: the geometry above
    // was laid out for Calibri's widths.
    const QString family = QFontInfo(control->font()).family();
    // QFontInfo tells which font was really matched on this machine, whereas the widget's own
    // font() would just repeat the family that was asked for.
    QVERIFY2(family == "Calibri" || family == "Carlito", qPrintable(family));
}

void TestFormMain::initialState()
{
    {
        // Timer is on from creation.
        TFormMain fresh(nullptr, {&m_interactions, &m_drives, {}});
        // This needs a window of its own, since makeWindow() stops the timer before a test can
        // look at it. The inner block destroys that window before the next one is made.
        QVERIFY(fresh.Timer->isActive());
    }
    makeWindow();
    TFormMain &w = *m_window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Import de configuration Kivo 3"));
    // Equal minimum and maximum sizes fix the window, which the pixel positions checked in
    // controls() rely on.
    QCOMPARE(w.minimumSize(), QSize(924, 284));
    QCOMPARE(w.maximumSize(), QSize(924, 284));
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);

    // Direct children only: the open-file dialog is also a child of the window, and its own
    // buttons, deeper in the tree, are not meant here.
    for (QPushButton *b : w.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(!w.RadioGroupModeImport->isEnabled());
    QCOMPARE(w.RadioGroupModeImport->ItemIndex(), 0);
    QVERIFY(w.LabeledEditLocalAppData->text().isEmpty());
    QVERIFY(w.LabeledEditDossierCourant->text().isEmpty());
    QVERIFY(w.LabeledEditLocalAppData->isReadOnly() && w.LabeledEditDossierCourant->isReadOnly());
    for (const char *box : {"Image1", "Image2", "Image3", "Image4", "Image5"})
        QVERIFY(!shows(w.findChild<QLabel *>(box)));

    QCOMPARE(w.ImageList.Count(), 2);
    QCOMPARE(w.ImageList.GetBitmap(1).size(), QSize(160, 240));
    // Two different tags: the window's is the busy flag that turns ticks away while a stage runs,
    // the timer's is the number of the next start-up stage. Both begin at 0.
    QCOMPARE(w.Tag, 0);
    QCOMPARE(w.Timer->Tag, 0);
    QCOMPARE(w.Timer->interval(), 1000);
    QCOMPARE(w.TimerRecherche->interval(), 1000);
    QVERIFY(!w.TimerRecherche->isActive());
    QCOMPARE(w.Button0->property("Tag").toInt(), 1);
    QCOMPARE(w.Button1->property("Tag").toInt(), 1);

    QCOMPARE(RacineLecteur, QStringLiteral(" :"));
    // The list is global and outlives a window, yet it must be empty for each new one: several
    // tests count its entries from zero after makeWindow() without clearing it themselves.
    QVERIFY(DossiersTrouves && DossiersTrouves->Count() == 0);
    QCOMPARE(w.OpenDialogKivo3Ini->windowTitle(),
             QStringLiteral("Sélectionnez un fichier Kivo3.ini"));
    QCOMPARE(w.OpenDialogKivo3Ini->fileMode(), QFileDialog::ExistingFile);
    QCOMPARE(w.OpenDialogKivo3Ini->nameFilters(), QStringList {"Kivo3.ini (Kivo3.ini)"});
    QCOMPARE(w.OpenDialogKivo3Ini->defaultSuffix(), QStringLiteral("ini"));

    // The tab order follows the description.
    QCOMPARE(w.ButtonRechercher->nextInFocusChain(), w.LabeledEditLocalAppData);
    QCOMPARE(w.Button1->nextInFocusChain(), w.RadioGroupModeImport);
}

void TestFormMain::cheminCibleSecours_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    // A separator is appended whatever the argument is. No argument therefore gives "/" and a
    // folder that already ends with one gets a second, which names the same folder. That "/" must
    // not reach the target field, as startupWithoutTargetFolder() checks.
    QTest::newRow("no argument") << QStringList {} << "/";
    QTest::newRow("folder") << QStringList {"/opt/kivo"} << "/opt/kivo/";
    QTest::newRow("folder ending with separator") << QStringList {"/opt/kivo/"} << "/opt/kivo//";
    QTest::newRow("second argument ignored") << QStringList {"/a", "/b"} << "/a/";
}

void TestFormMain::cheminCibleSecours()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    makeWindow(arguments);
    QCOMPARE(CheminCibleSecours, expected);
}

void TestFormMain::afficherEtat_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("state");
    QTest::addColumn<bool>("buttons"); // "Détails" and "Voir" enabled
    QTest::addColumn<QString>("description"); // what a screen reader says of the box
    const QString done = QStringLiteral("Étape réussie");
    // Gives ten rows, two for each status box. The two buttons follow row 5 alone, and the
    // description follows the state in every row.
    for (int row = 1; row <= 5; ++row) {
        // Only row 5 touches other controls.
        QTest::addRow("row %d ticked", row) << row << true << (row == 5) << done;
        QTest::addRow("row %d cleared", row) << row << false << false << QString();
    }
}

void TestFormMain::afficherEtat()
{
    QFETCH(int, row);
    QFETCH(bool, state);
    QFETCH(bool, buttons);
    QFETCH(QString, description);
    makeWindow();
    auto *box = m_window->findChild<QLabel *>(QStringLiteral("Image%1").arg(row));
    auto described = [box] {
        return QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
    };
    // A box that was never set has no description, just like one that was cleared: a screen reader
    // hears something only once the step has succeeded.
    QCOMPARE(described(), QString());

    // From the other state first, so that each state is seen replacing the other.
    m_window->AfficherEtat(row, !state);
    QCOMPARE(shows(box), !state);
    for (int time = 0; time < 2; ++time) { // twice in a row: the same
        m_window->AfficherEtat(row, state);
        QCOMPARE(shows(box), state);
        QCOMPARE(described(), description);
        QCOMPARE(m_window->Button0->isEnabled(), buttons);
        QCOMPARE(m_window->Button1->isEnabled(), buttons);
        // Showing a state must not open the way to the next step: the search and import buttons
        // belong to the handlers, even when row 4 or 5 is ticked.
        QVERIFY(!m_window->ButtonRechercher->isEnabled() && !m_window->ButtonImporter->isEnabled());
    }
}

void TestFormMain::statusImageIsTheScaledTick()
{
    makeWindow();
    m_window->AfficherEtat(3, true);
    // The green tick of image 1 fills the box; the red cross of image 0 is never shown.
    const QImage shown = m_window->Image3->grab().toImage();
    QCOMPARE(shown.size(), QSize(32, 48));
    int green = 0, red = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Each comparison adds 0 or 1. The thresholds take clearly green or red pixels and
            // leave out the blended ones at the edges of the drawing.
            green += c.green() > 200 && c.red() < 60 && c.blue() < 60;
            red += c.red() > 180 && c.green() < 60;
        }
    }
    // The box has 32 x 48 = 1536 pixels, so the tick has to cover about a tenth of it. A drawing
    // left at a far smaller size, or mostly cut off, would not reach that.
    QVERIFY2(green > 150, qPrintable(QString::number(green)));
    QCOMPARE(red, 0);
    const QImage cross = m_window->ImageList.GetBitmap(0).toImage();
    // One point near the middle of the 160 by 240 image lies on the cross; the corner below must
    // be transparent, so that the window's background shows through.
    QCOMPARE(cross.pixelColor(80, 127), QColor(0xD4, 0, 0));
    QCOMPARE(cross.pixelColor(2, 2).alpha(), 0);
}

void TestFormMain::startup_data()
{
    QTest::addColumn<QString>("localAppData"); // "<unset>": no local data folder at all
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("configuration"); // "<none>": no file in the target
    QTest::addColumn<QString>("target"); // the target field; "<root>" is the test's folder
    // One digit per status row. "100" is a target in the local data folder that already holds a
    // configuration: row 1 is ticked, row 2 stays empty, and row 3 is not reached. "011" is a
    // fallback folder without one: row 1 stays empty because the local data folder is missing, the
    // other two are ticked.
    QTest::addColumn<QString>("rows"); // rows 1, 2, 3: ticked (1) or empty (0)
    QTest::addColumn<bool>("present");

    QTest::newRow("no configuration")
            << "local" << QStringList {} << QByteArray("<none>") << "<root>local/Morvane/Kivo3/"
            << "111" << false;
    QTest::newRow("configuration present")
            << "local" << QStringList {} << QByteArray("a=1") << "<root>local/Morvane/Kivo3/"
            << "100" << true;
    // A file of zero bytes must not stop the tool: the start-up goes on to the invitation exactly
    // as with no file.
    QTest::newRow("empty configuration counts as none")
            << "local" << QStringList {} << QByteArray("") << "<root>local/Morvane/Kivo3/"
            << "111" << false;
    // The fallback is a relative name, so the target is shown as "fallback/" and is resolved
    // against the current folder, which startup() sets to the test's own.
    QTest::newRow("no local data folder, fallback argument")
            << "<unset>" << QStringList {"fallback"} << QByteArray("a=1") << "fallback/"
            << "000" << true;
    // Options that QApplication knows are the tool's first argument all the same.
    QTest::newRow("fallback -reverse")
            << "<unset>" << QStringList {"-reverse", "/srv/x"} << QByteArray("a=1") << "-reverse/"
            << "000" << true;
    QTest::newRow("fallback -style")
            << "<unset>" << QStringList {"-style", "fusion"} << QByteArray("<none>") << "-style/"
            << "011" << false;
    QTest::newRow("fallback path with spaces")
            << "<unset>" << QStringList {"<root>mes jeux/ancien Kivo"} << QByteArray("a=1")
            << "<root>mes jeux/ancien Kivo/"
            << "000" << true;
}

void TestFormMain::startup()
{
    QFETCH(QString, localAppData);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, configuration);
    QFETCH(QString, target);
    QFETCH(QString, rows);
    QFETCH(bool, present);

    const QString root = m_dir->path() + "/";
    target.replace("<root>", root);
    arguments.replaceInStrings("<root>", root);
    if (localAppData == "<unset>") {
        // Unsetting the first variable is not enough, since the target is then looked for through
        // XDG_DATA_HOME and HOME. With one of them left, the command line would not be used.
        m_env->unset("LOCALAPPDATA");
        m_env->unset("XDG_DATA_HOME");
        m_env->unset("HOME");
    } else {
        m_env->set("LOCALAPPDATA", QFile::encodeName(root + localAppData));
    }
    // A relative fallback names a folder of the current one: keep that inside the test's folder.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root);
    // The current folder belongs to the whole process. The guard puts it back even when a failed
    // comparison returns early, before the temporary folder is removed.
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    // filePath() leaves an absolute target as it is and puts a relative one under the root:
    // "fallback/Kivo3.ini" becomes "<root>fallback/Kivo3.ini".
    if (configuration != "<none>")
        writeFile(QDir(root).filePath(target + "Kivo3.ini"), configuration);
    else if (QFile::exists(QDir(root).filePath(target + "Kivo3.ini")))
        QSKIP("this machine has a configuration where the test needs none");

    if (!arguments.isEmpty()) {
        // The same command line given to a process of its own, as the tool reads it.
        QProcess probe;
        // Taken after the changes to LOCALAPPDATA and the others, so the probe sees the same
        // environment as the window below. It also inherits the current folder, which a relative
        // fallback needs.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KIVO3_PROBE", "startup");
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationDirPath() + "/kivo3-probe", arguments);
        QVERIFY(probe.waitForFinished(30000));
        const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split('\n');
        // value() returns an empty string where the output has no such line, so a probe that
        // printed nothing fails the comparison instead of reading past the list.
        QCOMPARE(lines.value(0), "target " + target);
        // QApplication normally removes the options it knows from the arguments, and "-reverse"
        // would turn the layout right to left. Left to right, together with the target above,
        // shows that the option reached the tool as a plain folder name.
        QCOMPARE(lines.value(1), QStringLiteral("left to right")); // Qt took no option
        QCOMPARE(lines.contains("terminate"), present);
    }

    makeWindow(arguments);
    TFormMain &w = *m_window;
    // First stage: the target field is filled and the timer's tag goes from 0 to 1. No box may
    // appear yet.
    w.TimerTimer();
    QCOMPARE(w.LabeledEditLocalAppData->text(), target);
    QCOMPARE(shows(w.Image1), rows[0] == u'1');
    QCOMPARE(w.Timer->Tag, 1);
    QVERIFY(m_interactions.boxes.isEmpty());

    w.TimerTimer();
    QCOMPARE(shows(w.Image2), rows[1] == u'1');
    // The tool ends here, so the stage must not advance: the tag stays at 1, the buttons stay
    // disabled and row 3 stays empty. The remaining checks are for a start-up that goes on.
    if (present) {
        QCOMPARE(m_interactions.boxes.size(), 1);
        QCOMPARE(m_interactions.boxes[0].text, DejaPresente);
        QCOMPARE(m_interactions.boxes[0].caption, TitreApplication);
        QCOMPARE(m_interactions.boxes[0].icon, MB_ICONINFORMATION);
        QCOMPARE(m_interactions.terminations, 1);
        QCOMPARE(w.Timer->Tag, 1);
        QVERIFY(!w.Timer->isActive());
        QVERIFY(!w.ButtonRechercher->isEnabled() && !w.ButtonSelectionner->isEnabled());
        QVERIFY(!shows(w.Image3));
        return;
    }
    QVERIFY(m_interactions.boxes.isEmpty());
    QCOMPARE(w.Timer->Tag, 2);

    // makeWindow() stopped the timer. It is started again so that the check below can tell that
    // the third stage stops it.
    w.Timer->start();
    w.TimerTimer();
    QCOMPARE(shows(w.Image3), rows[2] == u'1');
    QVERIFY(w.ButtonRechercher->isEnabled() && w.ButtonSelectionner->isEnabled());
    QVERIFY(!w.Timer->isActive());
    // The last stage leaves the tag where it was; the end of the sequence is marked by the stopped
    // timer, not by a number.
    QCOMPARE(w.Timer->Tag, 2);
    QCOMPARE(m_interactions.boxes.size(), 1);
    QCOMPARE(m_interactions.boxes[0].text, Invitation);
    QCOMPARE(m_interactions.boxes[0].caption, TitreApplication);
    QCOMPARE(m_interactions.boxes[0].icon, MB_ICONINFORMATION);
    QCOMPARE(m_interactions.terminations, 0);
    QVERIFY(!w.ButtonImporter->isEnabled() && !w.Button0->isEnabled());
}

void TestFormMain::startupWithoutTargetFolder_data()
{
    QTest::addColumn<QByteArray>("localAppData"); // "<unset>", or a path under the test's folder
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    QTest::newRow("nothing set, no argument")
            << QByteArray("<unset>") << QStringList {} << AucunDossier;
    // LOCALAPPDATA is set but names an ordinary file, under which no folder can be created. With
    // the other variables unset, the outcome must be the same as with nothing set.
    QTest::newRow("LOCALAPPDATA names a file, no argument")
            << QByteArray("file") << QStringList {} << AucunDossier;
    // What the command line gave, empty or not text, is no folder either.
    QTest::newRow("an empty argument")
            << QByteArray("<unset>") << QStringList {""} << AucunDossierLisible;
}

void TestFormMain::startupWithoutTargetFolder()
{
    QFETCH(QByteArray, localAppData);
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    m_env->unset("LOCALAPPDATA");
    m_env->unset("XDG_DATA_HOME");
    m_env->unset("HOME");
    if (localAppData != "<unset>") {
        // The file is written before the variable names it, so that the path already exists and is
        // not a folder when the start-up tries it.
        writeFile(m_dir->path() + "/" + localAppData);
        m_env->set("LOCALAPPDATA", QFile::encodeName(m_dir->path() + "/") + localAppData);
    }
    makeWindow(arguments);
    TFormMain &w = *m_window;
    w.Timer->start();
    // A single tick is enough: without a target the first stage reports the error and ends the
    // tool, and the later stages have nothing to work on. The timer was started above so that its
    // stop can be seen.
    w.TimerTimer();
    QCOMPARE(m_interactions.boxes.size(), 1);
    QCOMPARE(m_interactions.boxes[0].text, said);
    QCOMPARE(m_interactions.boxes[0].caption, TitreApplication);
    QCOMPARE(m_interactions.boxes[0].icon, MB_ICONERROR);
    QCOMPARE(m_interactions.terminations, 1);
    QVERIFY(!w.Timer->isActive());
    QVERIFY(!shows(w.Image1));
    // The root is never shown as a target, and nothing can be imported.
    QCOMPARE(w.LabeledEditLocalAppData->text(), QString());
    QVERIFY(!w.ButtonRechercher->isEnabled() && !w.ButtonSelectionner->isEnabled());
}

void TestFormMain::startupArgumentNotText()
{
    // An argument whose last byte is no UTF-8, beside a folder named as its decoded text.
    const QByteArray root = QFile::encodeName(m_dir->path());
    // The three last bytes are U+FFFD, the character that stands for undecodable input. This is
    // the folder that would be picked if the decoded text of the argument were used as a name;
    // that it is still empty at the end shows that nothing was created in it.
    QVERIFY(QDir().mkpath(QFile::decodeName(root + "/cible\xef\xbf\xbd")));
    // In the shell command below, $0 is the probe and $1 the beginning of the folder's path.
    // printf adds the byte with octal value 351, or E9, which opens a UTF-8 sequence that nothing
    // completes. exec puts the probe in the shell's place, so the process waited for is the probe
    // itself.
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KIVO3_PROBE", "startup");
    for (const char *name : {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"})
        environment.remove(name);
    probe.setProcessEnvironment(environment);
    // QProcess passes texts; the shell passes the bytes.
    probe.start("/bin/sh",
                {"-c", "exec \"$0\" \"$1$(printf '\\351')\"",
                 QCoreApplication::applicationDirPath() + "/kivo3-probe",
                 QFile::decodeName(root + "/cible")});
    QVERIFY(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    QCOMPARE(out.section(u'\n', 0, 0),
             "Import de configuration Kivo 3|" + AucunDossier.section(u'\n', 0, 0));
    // After the error box the probe ends and prints its target field, which must be empty: the
    // line is the word "target", a space and nothing more.
    QVERIFY2(out.contains("\nterminate\ntarget \n"), qPrintable(out));
    QVERIFY(QDir(QFile::decodeName(root + "/cible\xef\xbf\xbd")).isEmpty());
}

void TestFormMain::startupRunsOnItsTimer()
{
    makeWindow();
    m_window->Timer->start();
    // Three ticks, 1000 ms apart, take about three seconds; the limit leaves as much again for a
    // slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!m_interactions.boxes.isEmpty(), 6000);
    QCOMPARE(m_interactions.boxes[0].text, Invitation);
    QVERIFY(shows(m_window->Image1) && shows(m_window->Image2) && shows(m_window->Image3));
    QVERIFY(!m_window->Timer->isActive());
}

void TestFormMain::tickWhileBusyChangesNothing()
{
    makeWindow();
    // Two ticks bring the window to its third stage, the one that opens the invitation box.
    m_window->TimerTimer();
    m_window->TimerTimer();
    // A tick that the invitation box's own loop dispatches is turned away.
    int ticksWhileOpen = 0;
    // The recorder runs this while the box counts as open, as a real message box would let timers
    // fire from its own event loop. The window's tag is 1 at that moment, so the nested call must
    // return at once. Without that test the nested tick would run the same stage again and open a
    // second box inside the first.
    m_interactions.whileBoxIsOpen = [&] {
        ++ticksWhileOpen;
        QCOMPARE(m_window->Tag, 1);
        m_window->TimerTimer();
        QCOMPARE(m_window->Timer->Tag, 2);
    };
    m_window->TimerTimer();
    // The count shows that the callback really ran; otherwise the single box below would prove
    // nothing about nested ticks.
    QCOMPARE(ticksWhileOpen, 1);
    QCOMPARE(m_interactions.boxes.size(), 1);
    QCOMPARE(m_window->Tag, 0);

    // A flag left at 1 by a failed stage stops the sequence where it is.
    makeWindow();
    m_window->Tag = 1;
    m_window->TimerTimer();
    QCOMPARE(m_window->Timer->Tag, 0);
    QVERIFY(m_window->LabeledEditLocalAppData->text().isEmpty());
    QVERIFY(!shows(m_window->Image1));
}

void TestFormMain::searchClickClearsTheSource()
{
    makeWindow();
    runStartup();
    // Here the drive letter C stands for a folder of the test, so the walk never leaves the
    // temporary folder.
    m_drives.add(u'C', DRIVE_FIXED, m_dir->path() + "/disk");
    planted("disk/old");
    QVERIFY(rechercher());
    QVERIFY(m_window->ButtonImporter->isEnabled() && m_window->Button0->isEnabled());
    // Planted between the two searches: if the click itself walked the drives, this folder would
    // already be in the list at the end.
    planted("disk/new");

    // Only the click this time, without the timer's tick that rechercher() adds, to see the window
    // in the state between the two.
    m_window->ButtonRechercherClick();
    TFormMain &w = *m_window;
    QVERIFY(!shows(w.Image4) && !shows(w.Image5));
    // Cleared for a screen reader too.
    for (QLabel *box : {w.Image4, w.Image5})
        QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description),
                 QString());
    QVERIFY(w.LabeledEditDossierCourant->text().isEmpty());
    for (QWidget *c : std::initializer_list<QWidget *> {w.Button0, w.Button1, w.ButtonRechercher,
                                                        w.ButtonSelectionner, w.ButtonImporter,
                                                        w.RadioGroupModeImport})
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    // The armed timer is what will make the buttons usable again: its handler runs the walk and
    // then enables them.
    QVERIFY(w.TimerRecherche->isActive());
    // The list keeps what was accepted; the walk waits for the timer: the click itself does not
    // find the folder planted since.
    QCOMPARE(DossiersTrouves->Count(), 1);
}

void TestFormMain::searchAcceptsSuccessiveFolders()
{
    makeWindow();
    runStartup();
    m_drives.add(u'C', DRIVE_FIXED, m_dir->path() + "/c");
    m_drives.add(u'D', DRIVE_FIXED, m_dir->path() + "/d");
    // Creates the files and fixes the expected order at once. A folder comes before the folders
    // inside it, so "c/a" precedes "c/a/inner", and drive C is finished before drive D.
    const QStringList expected = {planted("c/a"), planted("c/a/inner"), planted("d")};

    for (const QString &folder : expected) {
        QVERIFY(rechercher()); // the timer fires once per click
        QCOMPARE(m_window->LabeledEditDossierCourant->text(), folder);
        QVERIFY(shows(m_window->Image4) && shows(m_window->Image5));
        QVERIFY(m_window->Button0->isEnabled() && m_window->Button1->isEnabled());
        QVERIFY(m_window->ButtonImporter->isEnabled()
                && m_window->RadioGroupModeImport->isEnabled());
        QVERIFY(m_window->ButtonRechercher->isEnabled()
                && m_window->ButtonSelectionner->isEnabled());
        // Each accepted folder is appended to the list, and the next search passes over what is
        // already there. That is how three clicks with the same files give three different
        // folders.
        QCOMPARE(DossiersTrouves->Strings(DossiersTrouves->Count() - 1), folder);
    }
    QCOMPARE(DossiersTrouves->Count(), 3);
}

void TestFormMain::searchFindsNothing()
{
    makeWindow();
    runStartup();
    m_drives.add(u'C', DRIVE_FIXED, m_dir->path() + "/c");
    planted("c/only");
    QVERIFY(rechercher());
    // The first search accepts the one folder there is; the second meets it again, skips it as
    // already listed and ends with nothing.
    QVERIFY(rechercher());

    TFormMain &w = *m_window;
    QVERIFY(!shows(w.Image4));
    QVERIFY(!shows(w.Image5));
    QVERIFY(w.LabeledEditDossierCourant->text().isEmpty());
    QVERIFY(!w.ButtonImporter->isEnabled() && !w.RadioGroupModeImport->isEnabled());
    QVERIFY(!w.Button0->isEnabled() && !w.Button1->isEnabled());
    QVERIFY(w.ButtonRechercher->isEnabled() && w.ButtonSelectionner->isEnabled());
    // A search without result opens no box. It is told by the empty row and field, and by the
    // description given to the button in searchHandsTheKeyboardOn().
    QVERIFY(m_interactions.boxes.isEmpty());
}

// The button that started the search is disabled meanwhile and loses the keyboard: it goes to
// the next step, whose button tells a screen reader what was found.
void TestFormMain::searchHandsTheKeyboardOn()
{
    makeWindow();
    runStartup();
    m_drives.add(u'C', DRIVE_FIXED, m_dir->path() + "/c");
    const QString found = planted("c/only");
    TFormMain &w = *m_window;
    // focusWidget() gives the child that would have the keyboard once the window is active, so the
    // test does not need to show the window.
    w.ButtonRechercher->setFocus();

    QVERIFY(rechercher());
    QCOMPARE(w.focusWidget(), w.ButtonImporter);
    QCOMPARE(w.ButtonImporter->accessibleDescription(),
             "Configuration Kivo 3 trouvée dans " + found);
    QVERIFY(w.ButtonRechercher->accessibleDescription().isEmpty());

    // Nothing is left to find, so the import button is disabled again and cannot take the
    // keyboard. It returns to the search button, and the description moves there with it: just one
    // of the two buttons has one at a time.
    QVERIFY(rechercher());
    QCOMPARE(w.focusWidget(), w.ButtonRechercher);
    QCOMPARE(w.ButtonRechercher->accessibleDescription(),
             QStringLiteral("Aucune autre configuration Kivo 3 trouvée"));
    QVERIFY(w.ButtonImporter->accessibleDescription().isEmpty());

    // A file chosen by hand is not what the search found.
    m_interactions.fileToChoose = found + "Kivo3.ini";
    w.ButtonSelectionnerClick();
    QVERIFY(w.ButtonRechercher->accessibleDescription().isEmpty());
    QVERIFY(w.ButtonImporter->accessibleDescription().isEmpty());
}

void TestFormMain::keysPressTheFocusedButton_data()
{
    QTest::addColumn<int>("key");
    // A QPushButton reacts to Space by itself, but to Return and Enter only as a default or
    // auto-default button. The first two rows therefore check something that the third does not.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

void TestFormMain::keysPressTheFocusedButton()
{
    QFETCH(int, key);
    makeWindow();
    runStartup();
    QTest::keyClick(m_window->ButtonRechercher, Qt::Key(key));
    QVERIFY(m_window->TimerRecherche->isActive()); // the search started
}

void TestFormMain::searchAcceptsEmptyConfiguration()
{
    makeWindow();
    runStartup();
    m_drives.add(u'C', DRIVE_FIXED, m_dir->path() + "/c");
    // An empty file is still a source that can be imported: row 4 and the import controls follow
    // the folder found, while row 5, "Détails" and "Voir" follow the contents.
    const QString folder = planted("c/empty", "");
    QVERIFY(rechercher());
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), folder);
    QVERIFY(shows(m_window->Image4));
    QVERIFY(!shows(m_window->Image5));
    QVERIFY(!m_window->Button0->isEnabled() && !m_window->Button1->isEnabled());
    QVERIFY(m_window->ButtonImporter->isEnabled() && m_window->RadioGroupModeImport->isEnabled());
}

void TestFormMain::searchWithoutFixedDrive()
{
    makeWindow();
    runStartup();
    m_drives.add(u'E', platform::DRIVE_REMOVABLE, m_dir->path() + "/usb");
    planted("usb");
    m_window->LabeledEditDossierCourant->setText("untouched");
    // The walk is called without the button and its timer, whose handlers clear the field
    // themselves. The text set above thus shows that the walk alone changes nothing when no fixed
    // drive exists; a removable one is passed over even though it holds a configuration.
    QVERIFY(!m_window->RechercherConfiguration(QString()));
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), QStringLiteral("untouched"));
    QCOMPARE(RacineLecteur, QStringLiteral("Z:"));
}

// Drives that cannot be listed: the search fails with an error.
class FailingDrives : public search::DriveSource
{
public:
    platform::DriveTable lecteurs() const override
    {
        // Thrown from inside the walk, so it has to pass through the timer's handler on its way to
        // the test.
        throw std::system_error(EAGAIN, std::generic_category());
    }
};

void TestFormMain::searchThatFailsLeavesTheWindowUsable()
{
    FailingDrives failing;
    // Built directly, since makeWindow() hands over the fixture's drives. Its start-up timer is
    // therefore still on, until the third stage run by runStartup() stops it.
    m_window.reset(new TFormMain(nullptr, {&m_interactions, &failing, {}}));
    runStartup();
    m_window->ButtonRechercherClick();
    // Stands for a folder name left in the field by a walk in progress. After the failure it must
    // be gone, or it would look like an accepted source.
    m_window->LabeledEditDossierCourant->setText(m_dir->path() + "/passed/through/");
    // The error is not swallowed: the handler lets it through, but only after putting the window
    // back in order, so that the user can search again or select a file.
    QVERIFY_THROWS_EXCEPTION(std::system_error, m_window->TimerRechercheTimer());
    QVERIFY(m_window->ButtonRechercher->isEnabled() && m_window->ButtonSelectionner->isEnabled());
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), QString());
    QVERIFY(!m_window->ButtonImporter->isEnabled());
    m_window.reset(); // before the drives it was given
}

void TestFormMain::selection_data()
{
    QTest::addColumn<QByteArray>("contents"); // "<none>": no Kivo3.ini in the folder
    QTest::addColumn<QString>("chosenName");
    QTest::addColumn<bool>("usable");
    QTest::newRow("configuration") << QByteArray("x") << "Kivo3.ini" << true;
    QTest::newRow("empty configuration") << QByteArray("") << "Kivo3.ini" << false;
}

void TestFormMain::selection()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, chosenName);
    QFETCH(bool, usable);
    makeWindow();
    runStartup();
    // A search that found nothing first: row 4 keeps its state.
    QVERIFY(rechercher());

    const QString folder = m_dir->path() + "/chosen/";
    writeFile(folder + chosenName, contents == "<none>" ? QByteArray("y") : contents);
    m_interactions.fileToChoose = folder + chosenName;
    m_window->ButtonSelectionnerClick();
    // Unlike the search, a selection does not skip a folder that is already listed, hence two
    // entries for the same path.
    m_window->ButtonSelectionnerClick(); // the same folder twice: appended again

    QCOMPARE(m_interactions.executions, 2);
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), folder);
    QCOMPARE(DossiersTrouves->Count(), 2);
    QCOMPARE(DossiersTrouves->Strings(1), folder);
    // Row 4 reports the search and not the selection, so it stays empty although a source is now
    // chosen.
    QVERIFY(!shows(m_window->Image4));
    QCOMPARE(shows(m_window->Image5), usable);
    QCOMPARE(m_window->Button0->isEnabled(), usable);
    // The import is offered for an empty file as well; "usable" concerns only row 5 and the two
    // buttons beside it.
    QVERIFY(m_window->ButtonImporter->isEnabled() && m_window->RadioGroupModeImport->isEnabled());
    QVERIFY(m_window->ButtonRechercher->isEnabled());
    QVERIFY(m_interactions.boxes.isEmpty());
}

void TestFormMain::selectionCancelled()
{
    makeWindow();
    runStartup();
    m_window->LabeledEditDossierCourant->setText("kept/");
    // With no file to choose, the recorded dialog counts as cancelled. The single execution below
    // shows that it was opened all the same.
    m_interactions.fileToChoose.clear();
    m_window->ButtonSelectionnerClick();
    QCOMPARE(m_interactions.executions, 1);
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), QStringLiteral("kept/"));
    QCOMPARE(DossiersTrouves->Count(), 0);
    QVERIFY(!m_window->ButtonImporter->isEnabled() && !shows(m_window->Image5));
}

void TestFormMain::selectionOfAnotherName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("configurationBeside");
    QTest::newRow("another file typed in") << "other.ini" << false;
    QTest::newRow("other letter case, alone") << "KIVO3.INI" << false;
    // The most delicate row: the folder does hold a real Kivo3.ini, but the user picked its
    // neighbour. Taking the folder alone from the choice would import a file that was not chosen.
    QTest::newRow("other letter case, beside the configuration") << "kivo3.ini" << true;
}

void TestFormMain::selectionOfAnotherName()
{
    QFETCH(QString, chosen);
    QFETCH(bool, configurationBeside);
    makeWindow();
    runStartup();
    const QString folder = m_dir->path() + "/chosen/";
    writeFile(folder + chosen, "[Paramètres]\n");
    if (configurationBeside)
        writeFile(folder + "Kivo3.ini", "[Paramètres]\n");
    m_interactions.fileToChoose = folder + chosen;
    m_window->ButtonSelectionnerClick();
    // Not the file chosen: as though nothing was.
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), QString());
    QCOMPARE(DossiersTrouves->Count(), 0);
    QVERIFY(!m_window->ButtonImporter->isEnabled() && !m_window->Button0->isEnabled());
}

// The window's open-file dialog, or the one its own process shows: made from what it is told of
// the window's.
QFileDialog *TestFormMain::openDialog(bool inItsOwnProcess)
{
    QFileDialog *dialog = m_window->OpenDialogKivo3Ini;
    if (!inItsOwnProcess)
        return dialog;
    m_dialogCopy = std::make_unique<QFileDialog>();
    // The settings make the round trip through the request as they do between two processes. The
    // window number and the four sides of the frame all differ, so a value lost or put in
    // another's place is noticed below.
    const auto parent = OpenDialogProcess::applyRequest(
            OpenDialogProcess::request(*dialog, 42, {1, 2, 3, 4}), *m_dialogCopy);
    if (!parent || parent->window != 42 || parent->frame != QRect(1, 2, 3, 4))
        return nullptr;
    // The properties are read by name. A name that QFileDialog does not have gives an invalid
    // value on both sides and so compares equal: spell a new entry exactly.
    for (const char *property :
         {"windowTitle", "acceptMode", "fileMode", "defaultSuffix", "options", "sizeGripEnabled"}) {
        if (m_dialogCopy->property(property) != dialog->property(property))
            return nullptr;
    }
    // These two are not Qt properties and need their own accessors. The provider is compared as a
    // pointer, so the copy has to use the same object.
    if (m_dialogCopy->nameFilters() != dialog->nameFilters()
        || m_dialogCopy->iconProvider() != dialog->iconProvider())
        return nullptr;
    return m_dialogCopy.get();
}

void TestFormMain::openDialogListsTheExactNameOnly_data()
{
    QTest::addColumn<bool>("inItsOwnProcess");
    QTest::newRow("in the window's process") << false;
    QTest::newRow("in its own process") << true;
}

void TestFormMain::openDialogListsTheExactNameOnly()
{
    QFETCH(bool, inItsOwnProcess);
    makeWindow();
    QFileDialog *dialog = openDialog(inItsOwnProcess);
    QVERIFY(dialog);
    const QString folder = m_dir->path() + "/names";
    // Four of the names differ only in letter case. All of them can exist together where the file
    // system tells case apart.
    for (const QString name : {"Kivo3.ini", "KIVO3.INI", "kivo3.ini", "Kivo3.INI", "other.ini"})
        writeFile(folder + "/" + name);
    QDir().mkpath(folder + "/Sous-dossier");
    dialog->setDirectory(folder);
    // Qt's own dialog lists files through this model, so reading it gives what the user would see,
    // after name and hidden-file filters, without showing the dialog.
    auto *model = dialog->findChild<QFileSystemModel *>();
    QVERIFY(model);
    auto listed = [&] {
        QStringList names;
        const QModelIndex index = model->index(folder);
        for (int row = 0; row < model->rowCount(index); ++row)
            names << model->fileName(model->index(row, 0, index));
        names.sort();
        return names;
    };
    // The model reads a folder in the background, so the list starts empty. The subfolder is a
    // good sign to wait for, as name filters apply to files and a folder stays visible for
    // navigation.
    QTRY_VERIFY(listed().contains("Sous-dossier"));
    QCOMPARE(listed(), (QStringList {"Kivo3.ini", "Sous-dossier"}));
}

void TestFormMain::selectedFolderNeverFoundBySearch()
{
    makeWindow();
    runStartup();
    m_drives.add(u'C', DRIVE_FIXED, m_dir->path() + "/c");
    const QString first = planted("c/First");
    const QString second = planted("c/Second");
    // The selection puts the first folder in the same list that the search consults. The next
    // search must therefore go on to the second, although both are on the drive.
    m_interactions.fileToChoose = first + "Kivo3.ini";
    m_window->ButtonSelectionnerClick();
    QVERIFY(rechercher());
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), second);
}

void TestFormMain::openDialogShowsHiddenEntries_data()
{
    openDialogListsTheExactNameOnly_data();
}

void TestFormMain::openDialogShowsHiddenEntries()
{
    QFETCH(bool, inItsOwnProcess);
    makeWindow();
    QFileDialog *dialog = openDialog(inItsOwnProcess);
    QVERIFY(dialog);
    // The hidden entries and the exact name filter depend on Qt's own dialog; a native one would
    // apply its own rules and have no model to inspect.
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QVERIFY(dialog->filter() & QDir::Hidden);
    // A leading dot makes the folder hidden. It is a place where a configuration may well lie, so
    // the user has to be able to go into it.
    QDir().mkpath(m_dir->path() + "/home/.wine");
    QDir().mkpath(m_dir->path() + "/home/jeux");
    dialog->setDirectory(m_dir->path() + "/home");
    auto *model = dialog->findChild<QFileSystemModel *>();
    QVERIFY(model);
    auto listed = [&] {
        QStringList names;
        const QModelIndex folder = model->index(m_dir->path() + "/home");
        for (int row = 0; row < model->rowCount(folder); ++row)
            names << model->fileName(model->index(row, 0, folder));
        return names;
    };
    QTRY_VERIFY(listed().contains("jeux"));
    QVERIFY(listed().contains(".wine"));
}

void TestFormMain::openDialogIconsReadNoFile()
{
    makeWindow();
    const QAbstractFileIconProvider *provider = m_window->OpenDialogKivo3Ini->iconProvider();
    QVERIFY(provider);
    // A file whose contents say what it is, and a FIFO without a writer, whose opening waits.
    const QString folder = m_dir->path() + "/shown";
    writeFile(folder + "/Kivo3.ini", "[Paramètres]\n");
    // The PNG signature under a name without extension: only by reading the contents could a
    // provider tell that this is an image.
    writeFile(folder + "/image", "\x89PNG\r\n\x1a\n");
    // Opening a FIFO for reading waits until someone writes to it, so a provider that opened each
    // entry would hang on this one.
    QVERIFY(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600) == 0);

    // Non-blocking, because the expected result is that there is no event: read() then returns -1
    // at once and the loop below does not run. A blocking read would wait for ever in the
    // successful case.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    auto close = qScopeGuard([watch] { ::close(watch); });
    // Set after the files are written, so that the test's own openings are not among the events.
    QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS)
            >= 0);
    QList<QIcon> icons;
    QStringList types;
    // The empty name makes a path ending with a separator, so the folder itself is asked for an
    // icon and a type too.
    for (const QString name : {"Kivo3.ini", "image", "pipe", ""}) {
        const QFileInfo entry(folder + "/" + name);
        icons << provider->icon(entry);
        types << provider->type(entry);
    }

    // The kernel saw no file of the folder opened.
    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    QStringList opened;
    for (ssize_t at = 0; at < got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(events + at);
        opened << QString::fromUtf8(event->len ? event->name : "");
        // The events have no fixed size: the header is followed by len bytes of name, padding
        // included. An event about the watched folder itself has len 0 and no name, and is listed
        // as an empty string.
        at += ssize_t(sizeof(inotify_event) + event->len);
    }
    QCOMPARE(opened, QStringList());
    for (const QIcon &icon : std::as_const(icons))
        QVERIFY(!icon.isNull());
    QVERIFY(!types.contains(QString()));
}

void TestFormMain::import_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sourceFolder"); // under the test's folder
    QTest::addColumn<bool>("removeSourceFirst");
    QTest::addColumn<bool>("removeTargetFirst");
    // The markers in angle brackets are replaced in import(): the source by the full path of the
    // file, the target by the folder with its final separator.
    QTest::addColumn<QStringList>("boxes"); // caption|text of each box, in order
    QTest::addColumn<bool>("sourceLeft");
    QTest::addColumn<bool>("copied");

    QTest::newRow("copy") << 0 << "old" << false << false
                          << QStringList {"L'import a réussi !|1 fichier(s) ont été copié(s) !"}
                          << true << true;
    QTest::newRow("move") << 1 << "old" << false << false
                          << QStringList {"L'import a réussi !|1 fichier(s) ont été déplacé(s) !"}
                          << false << true;
    QTest::newRow("source removed after acceptance")
            << 1 << "old" << true << false
            << QStringList {"L'import a échoué !|Impossible de copier '<source>' dans '<target>' !"}
            << false << false;
    QTest::newRow("target folder gone")
            << 0 << "old" << false << true
            << QStringList {"L'import a échoué !|Impossible de copier '<source>' dans '<target>' !"}
            << true << false;
    // The folder's name holds marks that printf and QString::arg() would replace. The message must
    // show it unchanged, so the paths may not be used as a format or go through a second
    // substitution.
    QTest::newRow("paths holding %s and %1")
            << 0 << "100%s %1 %d" << true << false
            << QStringList {"L'import a échoué !|Impossible de copier '<source>' dans '<target>' !"}
            << false << false;
}

void TestFormMain::import()
{
    QFETCH(int, mode);
    QFETCH(QString, sourceFolder);
    QFETCH(bool, removeSourceFirst);
    QFETCH(bool, removeTargetFirst);
    QFETCH(QStringList, boxes);
    QFETCH(bool, sourceLeft);
    QFETCH(bool, copied);

    makeWindow();
    runStartup();
    const QString target = m_window->LabeledEditLocalAppData->text();
    // Written after the start-up and empty, so it does not count as a configuration and may be
    // overwritten.
    writeFile(target + "Kivo3.ini", ""); // an empty one is replaced
    const QString source = planted(sourceFolder, "[Paramètres]\nDimensions=2\n");
    m_interactions.fileToChoose = source + "Kivo3.ini";
    m_window->ButtonSelectionnerClick();
    m_window->RadioGroupModeImport->setItemIndex(mode);
    // The removals come after the selection, which had already enabled the import button. They
    // stand for files that vanish between the choice and the click.
    if (removeSourceFirst)
        QFile::remove(source + "Kivo3.ini");
    if (removeTargetFirst)
        QDir(target).removeRecursively();

    m_window->ButtonImporterClick();

    QStringList shown;
    for (const Box &box : std::as_const(m_interactions.boxes)) {
        shown << box.caption + "|" + box.text;
        QCOMPARE(box.icon,
                 box.caption.startsWith("L'import a réussi") ? MB_ICONINFORMATION : MB_ICONERROR);
    }
    boxes.replaceInStrings("<source>", source + "Kivo3.ini");
    boxes.replaceInStrings("<target>", target);
    QCOMPARE(shown, boxes);
    QCOMPARE(QFile::exists(source + "Kivo3.ini"), sourceLeft);
    // In the failing rows this only requires that the target does not hold the source's text.
    QCOMPARE(readFile(target + "Kivo3.ini") == "[Paramètres]\nDimensions=2\n", copied);
    QCOMPARE(m_interactions.terminations, copied ? 1 : 0);
    // A failed copy leaves the window as it was, ready for another try.
    QCOMPARE(m_window->ButtonImporter->isEnabled(), true);
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), source);
}

void TestFormMain::importFailedDeleteStillSucceeds()
{
    // The permission bits do not stop root, so the refused delete has to happen in a process that
    // runs as an ordinary user.
    if (!canDropPrivileges())
        QSKIP("cannot drop to the user nobody here: a refused delete cannot be made as root");
    // The source lies in a folder that nobody may write: the copy works, the delete cannot.
    const QString root = m_dir->path();
    const QFile::Permissions before = QFile::permissions(root);
    // A temporary folder is open to its owner alone; without these bits the unprivileged probe
    // could not even reach the files inside it.
    QFile::setPermissions(root, before | QFile::ExeOther | QFile::ReadOther);
    auto restore = qScopeGuard([&] { QFile::setPermissions(root, before); });
    // Deleting a file needs the right to write in its folder, not in the file. The folder made
    // here belongs to the user running the test, so the probe can read the file but not remove it.
    writeFile(root + "/locked/Kivo3.ini", "settings");
    QDir().mkpath(root + "/target");
    // QFile's flags use one hexadecimal digit each for owner, user, group and others; 7 in each
    // lets the probe create the copy.
    QFile::setPermissions(root + "/target", QFileDevice::Permissions(0x7777));

    int exitCode = -1;
    const QByteArray out =
            runUnprivileged(QCoreApplication::applicationDirPath() + "/kivo3-probe",
                            {"import", root + "/locked/", root + "/target/", "1"}, &exitCode);
    QCOMPARE(exitCode, 0);
    // The probe prints a box as caption, text and icon separated by bars, with 16 for an error and
    // 64 for information. The refused delete is told first, then the import still counts as a
    // success and ends the tool, since the configuration is in place.
    const QString expected =
            QStringLiteral("Import impossible|Impossible de supprimer '%1/locked/Kivo3.ini' !|16\n"
                           "details|L'accès est refusé.\n"
                           "L'import a réussi !|1 fichier(s) ont été déplacé(s) !|64\n"
                           "terminate\n")
                    .arg(root);
    QCOMPARE(QString::fromUtf8(out), expected);
    QCOMPARE(readFile(root + "/locked/Kivo3.ini"), QByteArray("settings"));
    QCOMPARE(readFile(root + "/target/Kivo3.ini"), QByteArray("settings"));
}

void TestFormMain::importMoveOntoItselfDeletesNothing()
{
    // The walk can find the target folder itself when its file is empty: a move must not then
    // delete the only copy.
    makeWindow();
    runStartup();
    const QString target = m_window->LabeledEditLocalAppData->text();
    writeFile(target + "Kivo3.ini", "");
    // The drive's root is the target folder itself, so the first folder the walk looks at is the
    // one the import would write to.
    m_drives.add(u'C', DRIVE_FIXED, target);
    QVERIFY(rechercher());
    QCOMPARE(m_window->LabeledEditDossierCourant->text(), target);
    m_window->RadioGroupModeImport->setItemIndex(1);

    m_window->ButtonImporterClick();
    QCOMPARE(m_interactions.boxes.size(), 1);
    QCOMPARE(m_interactions.boxes[0].caption, QStringLiteral("L'import a échoué !"));
    QVERIFY(QFile::exists(target + "Kivo3.ini"));
    QCOMPARE(m_interactions.terminations, 0);
}

void TestFormMain::importConfigurationWrittenSinceStartup_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("copy") << 0;
    QTest::newRow("move") << 1;
}

void TestFormMain::importConfigurationWrittenSinceStartup()
{
    QFETCH(int, mode);
    makeWindow();
    runStartup();
    const QString source = planted("old", "[Paramètres]\nDimensions=2\n");
    m_interactions.fileToChoose = source + "Kivo3.ini";
    m_window->ButtonSelectionnerClick();
    m_window->RadioGroupModeImport->setItemIndex(mode);
    // The game, or another window of the tool, writes a configuration meanwhile.
    const QString target = m_window->LabeledEditLocalAppData->text() + "Kivo3.ini";
    // Written after the start-up had found the target free, so the check of the second stage no
    // longer holds. The click has to look again.
    writeFile(target, "[Paramètres]\nDimensions=4\n");

    m_window->ButtonImporterClick();
    QCOMPARE(m_interactions.boxes.size(), 1);
    QCOMPARE(m_interactions.boxes[0].text, DejaPresente);
    QCOMPARE(m_interactions.boxes[0].caption, TitreApplication);
    QCOMPARE(m_interactions.boxes[0].icon, MB_ICONINFORMATION);
    QCOMPARE(m_interactions.terminations, 1);
    // Neither file may change: the newer configuration stays, and even in the move mode the source
    // is kept, because nothing was imported.
    QCOMPARE(readFile(target), QByteArray("[Paramètres]\nDimensions=4\n"));
    QCOMPARE(readFile(source + "Kivo3.ini"), QByteArray("[Paramètres]\nDimensions=2\n"));
}

void TestFormMain::importAtTheCommit_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("targetBefore"); // "<none>": no Kivo3.ini in the target
    // Each entry is a NAME=value setting for the shim that the probe runs with; an empty list
    // leaves the system calls as they are.
    QTest::addColumn<QStringList>("shim"); // <target>: the target file
    QTest::addColumn<QString>("output"); // the boxes, as the probe prints them
    // "<none>", "<copy>", "<written>", "<empty>", "<left>" (the copy, the import failed)
    QTest::addColumn<QByteArray>("targetAfter");

    const QString present = "Import de configuration Kivo 3|" + DejaPresente + "|64\nterminate\n";
    // Both modes must react alike to trouble at the end of the copy. For the move it also means
    // that the source is not deleted.
    for (const int mode : {0, 1}) {
        const QString name = mode ? " (move)" : " (copy)";
        QTest::addRow("written while the copy runs%s", qPrintable(name))
                << mode << QByteArray("<none>")
                << QStringList {"KIVO3_SHIM_WRITE_ON_FSYNC=<target>"} << present
                << QByteArray("<written>");
        QTest::addRow("an empty one filled at the last moment%s", qPrintable(name))
                << mode << QByteArray("")
                << QStringList {"KIVO3_SHIM_WRITE_BEFORE_EXCHANGE=<target>"} << present
                << QByteArray("<written>");
        QTest::addRow("written while the copy runs, no rename flags%s", qPrintable(name))
                << mode << QByteArray("<none>")
                << QStringList {"KIVO3_SHIM_WRITE_ON_FSYNC=<target>",
                                "KIVO3_SHIM_NO_RENAME_FLAGS=1"}
                << present << QByteArray("<written>");
        // The copy already has its final name when the flush of the folder fails. The import
        // counts as failed, so the copy is taken out again and the target ends without a file.
        QTest::addRow("folder flush fails%s", qPrintable(name))
                << mode << QByteArray("<none>") << QStringList {"KIVO3_SHIM_FAIL_FOLDER_FSYNC=1"}
                << "L'import a échoué !|Impossible de copier '<source>' dans '<folder>' !|16\n"
                   "details|Erreur d'entrée-sortie sur le disque.\n"
                << QByteArray("<none>");
    }
    // The empty file the copy was exchanged with comes back.
    QTest::newRow("folder flush fails after an exchange")
            << 1 << QByteArray("") << QStringList {"KIVO3_SHIM_FAIL_FOLDER_FSYNC=1"}
            << "L'import a échoué !|Impossible de copier '<source>' dans '<folder>' !|16\n"
               "details|Erreur d'entrée-sortie sur le disque.\n"
            << QByteArray("<empty>");
    // The disk turned read-only after the error: the copy cannot be taken back out, and the box
    // says so; the move keeps its source.
    QTest::newRow("folder flush fails, then the disk is read-only")
            << 1 << QByteArray("<none>")
            << QStringList {"KIVO3_SHIM_FAIL_FOLDER_FSYNC=1", "KIVO3_SHIM_READ_ONLY_AFTER=1"}
            << "L'import a échoué !|Impossible de copier '<source>' dans '<folder>' !|16\n"
               "details|Erreur d'entrée-sortie sur le disque.\nLa copie n'a pas pu être "
               "retirée : elle est dans le dossier cible sous le nom 'Kivo3.ini', et le fichier "
               "source est conservé.\n"
            << QByteArray("<left>");
    QTest::newRow("no rename flags, free target")
            << 1 << QByteArray("<none>") << QStringList {"KIVO3_SHIM_NO_RENAME_FLAGS=1"}
            << "L'import a réussi !|1 fichier(s) ont été déplacé(s) !|64\nterminate\n"
            << QByteArray("<copy>");
    QTest::newRow("empty one replaced") << 1 << QByteArray("") << QStringList {}
                                        << "L'import a réussi !|1 fichier(s) ont été déplacé(s) "
                                           "!|64\nterminate\n"
                                        << QByteArray("<copy>");
}

void TestFormMain::importAtTheCommit()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, targetBefore);
    QFETCH(QStringList, shim);
    QFETCH(QString, output);
    QFETCH(QByteArray, targetAfter);

    const QByteArray copy = "[Paramètres]\nDimensions=2\n";
    const QByteArray written = "[Paramètres]\nDimensions=4\n";
    const QString source = planted("old", copy);
    const QString folder = m_dir->path() + "/target/";
    QDir().mkpath(folder);
    if (targetBefore != "<none>")
        writeFile(folder + "Kivo3.ini", targetBefore);
    // The shim needs the real path, which exists only once the test's folder does; the data rows
    // can just hold the marker.
    shim.replaceInStrings("<target>", folder + "Kivo3.ini");

    int exitCode = -1;
    const QByteArray out =
            runProbeWithShim({"import", source, folder, QString::number(mode)}, shim, &exitCode);
    // The probe ends with 0 for a failed import too. Success or failure is read from the printed
    // boxes, and nonzero would mean that the probe itself went wrong.
    QCOMPARE(exitCode, 0);
    output.replace("<source>", source + "Kivo3.ini").replace("<folder>", folder);
    QCOMPARE(QString::fromUtf8(out), output);
    const bool imported = targetAfter == "<copy>";
    const QByteArray expected = imported || targetAfter == "<left>" ? copy
            : targetAfter == "<written>"                            ? written
            : targetAfter == "<empty>"                              ? QByteArray()
                                                                    : QByteArray("<missing>");
    QCOMPARE(readFile(folder + "Kivo3.ini"), expected);
    // A move keeps its source unless the copy is in place.
    QCOMPARE(QFile::exists(source + "Kivo3.ini"), !(imported && mode == 1));
    // Nothing of the copy is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             targetAfter == "<none>" ? QStringList() : QStringList {"Kivo3.ini"});
}

void TestFormMain::importFailureSaysWhy_data()
{
    // Run in a mount namespace of its own before the move: $T the target folder, $S the source's.
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("details");
    // The disk holds 64 KiB, that is 65536 bytes, while the source has 262144 semicolons after its
    // heading, so the copy runs out of space part of the way.
    QTest::newRow("disk full") << R"(mount -t tmpfs -o size=64k tmpfs "$T")"
                               << "Il n'y a plus de place sur le disque.";
    QTest::newRow("read-only target") << R"(mount -t tmpfs tmpfs "$T" && mount -o remount,ro "$T")"
                                      << "Le système de fichiers est en lecture seule.";
    QTest::newRow("source vanished") << R"(rm "$S/Kivo3.ini")"
                                     << "Le fichier ou le dossier n'existe pas.";
}

void TestFormMain::importFailureSaysWhy()
{
    QFETCH(QString, setUp);
    QFETCH(QString, details);
    // Larger than the small disk.
    const QString source = planted("old", "[Paramètres]\n" + QByteArray(256 * 1024, ';'));
    const QString target = m_dir->path() + "/target/";
    QDir().mkpath(target);

    QProcess probe;
    // The mounts exist only in this namespace and vanish with it. Private propagation keeps them
    // from the rest of the machine. Status 77 marks a preparation that failed, as opposed to an
    // import that did. The target is listed inside the same shell because a file on the mounted
    // disk cannot be seen from the test.
    probe.start("unshare",
                {"--mount", "--propagation", "private", "sh", "-c",
                 "T=$1; S=$2; " + setUp
                         + " || exit 77; \"$0\" import \"$S\" \"$T\" 1; echo \"left:$(ls -A "
                           "\"$T\")\"",
                 QCoreApplication::applicationDirPath() + "/kivo3-probe", target, source});
    if (!probe.waitForStarted())
        QSKIP("unshare (util-linux) is missing");
    QVERIFY(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    // Two ways in which the machine cannot run the test: the shell's own 77, or unshare refused
    // before the shell could print anything. Both skip the row, with the error output as the
    // reason.
    if (probe.exitCode() == 77 || (probe.exitCode() != 0 && out.isEmpty()))
        QSKIP(qPrintable("cannot mount a file system here (root and a mount namespace are "
                         "needed): "
                         + QString::fromLocal8Bit(probe.readAllStandardError())));
    qInfo("%s", qPrintable(out.section(u'\n', 1, 1)));
    // Nothing after "left:" means that no partial copy stayed in the target. The three values are
    // given to arg() in one call, so a percent sign in a path is not taken for another
    // placeholder.
    QCOMPARE(
            out,
            QStringLiteral("L'import a échoué !|Impossible de copier '%1Kivo3.ini' dans '%2' !|16\n"
                           "details|%3\nleft:\n")
                    .arg(source, target, details));
    // A move whose copy failed keeps its source.
    QCOMPARE(QFile::exists(source + "Kivo3.ini"), !setUp.startsWith("rm"));
}

void TestFormMain::voirHandsTheFileToTheDesktop()
{
    makeWindow();
    const QString bin = m_dir->path() + "/bin";
    writeOpener(bin);
    // Placed before the rest of the PATH so that this opener is found first, while sh and cat are
    // still found further on.
    m_env->set("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    // No desktop portal: a bus that is not there.
    m_env->set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(bin) + "/no-bus");
    const QString source = m_dir->path() + "/source/";
    QVERIFY(QDir().mkpath(source));
    writeFile(source + "Kivo3.ini", "[Paramètres]\n");
    m_window->LabeledEditDossierCourant->setText(source);
    // The opener reads this file at each run, so it must be written before the click whose outcome
    // it sets.
    auto status = [&](const QByteArray &code) {
        writeFile(bin + "/xdg-open.status", code);
    };

    // The tool's own way off OpenGL is not the viewer's; a user's own setting is.
    status("0");
    // This value is the tool's own and must not reach the viewer: the log line ends right after
    // the bar. The second value, set as a user would, has to be passed on.
    m_env->set("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "kivo3-shm");
    m_window->Button1Click();
    // The opener is a separate process and the click does not wait for it, so the log is polled.
    QTRY_COMPARE(openerLog(bin).size(), 1);
    m_env->set("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "wayland-egl");
    m_window->Button1Click(); // every press asks again
    QTRY_COMPARE(openerLog(bin).size(), 2);
    QCOMPARE(openerLog(bin),
             QStringList({source + "Kivo3.ini|", source + "Kivo3.ini|wayland-egl"}));
    // The setting is withheld from the child process only; the tool's own environment must keep
    // its value.
    QCOMPARE(qgetenv("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"), QByteArray("wayland-egl"));

    // The opener says that no application, or none that can start, takes the file; with no
    // chooser of the desktop's either, the user is told. The openings above, ended before this
    // one began, told nothing.
    status("4");
    m_window->Button1Click();
    // The refusal is known only when the opener has ended, some time after the click has returned.
    // The size of one then also shows that the two successful openings told nothing.
    QTRY_VERIFY(!m_interactions.boxes.isEmpty());
    QCOMPARE(m_interactions.boxes.size(), 1);
    QCOMPARE(m_interactions.boxes.at(0).text,
             "Aucune application ne peut ouvrir le fichier '" + source + "Kivo3.ini'.");
    QCOMPARE(m_interactions.boxes.at(0).icon, MB_ICONERROR);

    // Without the opener at all.
    QVERIFY(QFile::remove(bin + "/xdg-open"));
    // The PATH now holds just the folder from which the opener was removed, so one installed on
    // the machine cannot take its place.
    m_env->set("PATH", QFile::encodeName(bin));
    m_window->Button1Click();
    QTRY_COMPARE(m_interactions.boxes.size(), 2);
}

void TestFormMain::accessibleNames()
{
    makeWindow();
    auto name = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    auto description = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    };
    // Every control a screen reader can reach has a name it can speak.
    for (QWidget *w : m_window->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isWindow())
            continue; // the open-file dialog, a window of its own
        // Trimmed, because a name made of spaces would pass as not empty but say nothing.
        QVERIFY2(!name(w).trimmed().isEmpty(), qPrintable(w->objectName()));
    }
    QCOMPARE(name(m_window->LabeledEditLocalAppData),
             QStringLiteral("Chemin cible de la configuration"));
    // The caption on screen is "Dossier source : " with a space at its end, which the spoken name
    // leaves out.
    QCOMPARE(name(m_window->LabeledEditDossierCourant), QStringLiteral("Dossier source :"));
    // The read-only fields say so, and their text is read as it is shown.
    m_window->LabeledEditDossierCourant->setText(QStringLiteral("/jeux/Kivo 3/"));
    for (QWidget *field :
         {m_window->LabeledEditLocalAppData, m_window->LabeledEditDossierCourant}) {
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(field);
        QVERIFY2(!read->state().editable && read->state().readOnly,
                 qPrintable(field->objectName()));
    }
    QAccessibleTextInterface *source =
            QAccessible::queryAccessibleInterface(m_window->LabeledEditDossierCourant)
                    ->textInterface();
    QVERIFY(source);
    QCOMPARE(source->text(0, source->characterCount()), QStringLiteral("/jeux/Kivo 3/"));
    // The end offset is not included. In "/jeux/Kivo 3/" the K is at 6 and the last separator at
    // 12, so the range holds the six characters "Kivo 3".
    QCOMPARE(source->text(6, 12), QStringLiteral("Kivo 3"));
    QCOMPARE(name(m_window->RadioGroupModeImport), QStringLiteral("Mode"));
    const auto items = m_window->RadioGroupModeImport->findChildren<QRadioButton *>();
    QCOMPARE(items.size(), 2);
    QCOMPARE(name(items[0]), QStringLiteral("Copier"));
    QCOMPARE(name(items[1]), QStringLiteral("Déplacer"));
    // The group says "Mode" once: its items do not repeat it.
    QCOMPARE(description(items[1]), QString());
    // The box has no text of its own, so it borrows the caption beside it. With the description
    // set by AfficherEtat(), a screen reader can say both the step and that it succeeded.
    QCOMPARE(name(m_window->Image1), m_window->Label1->text());
    QCOMPARE(name(m_window->Button0), QStringLiteral("Détails"));
}

// The main() made here creates the QApplication that widgets need and runs the private slots in
// the order of their declaration. The include after it must stay: the Q_OBJECT class is defined in
// this source file, so its generated code has to be compiled along with it.
QTEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
