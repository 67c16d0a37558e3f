// The detail window: its description, what it shows of a configuration file, and "Détails".

#include "TestSupport.h"

#include "app/Main_f.h"
#include "details/Dtlcfg_f.h"
#include "platform/dates.h"
#include "platform/fonts.h"
#include "vcl/ImageList.h"
#include "vcl/LabeledEdit.h"
#include "vcl/Timer.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <memory>
#include <sys/stat.h>

namespace {

// Walks the tree from top to bottom, a parent before its children, so lists built from the result
// follow the order on screen. The pointers stay the tree's own and are good only while its window
// lives.
QList<QTreeWidgetItem *> nodes(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> all;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        all << *it;
    return all;
}

// Reads the choice from the image index: 1 marks the option taken from the file, 0 a group and -1
// an option not chosen. The result follows tree order, so its first entry belongs to "Dimensions"
// when that group has a tick.
QStringList ticked(TFormDetailConfig &window)
{
    QStringList out;
    for (QTreeWidgetItem *node : nodes(window.TreeView)) {
        if (TFormDetailConfig::ImageIndex(node) == 1)
            out << node->text(0);
    }
    return out;
}

// Looks at alpha alone: one pixel that is even partly opaque, white included, makes the picture
// not blank. A null pixmap gives an image without pixels and so counts as blank too.
bool blank(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
    return true;
}

} // namespace

// Tests the detail window against a real main window. A test writes a Kivo3.ini under its own
// temporary folder, puts that folder in the main window's LabeledEditDossierCourant, then creates
// and shows the detail window, and that order matters because the window takes its file from this
// field. The helpers above turn the tree into lists that can be compared.
class TestDetailConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void description();
    void tree();
    void boldFieldsReadable();
    void formShow_data();
    void formShow();
    void newWindowReadsTheFileAnew();
    void detailsButtonShowsModallyAndReleases();
    void enlarging();
    void escapeCloses();
    void keptOnTheScreen();
    void treeHasTheKeyboard();
    void selectedOptionShowsNoImage();
    void ticksReadByScreenReaders();
    void checkStatesDrawNothingAndStay();
    void treeImagesDrawnForScaledScreens_data();
    void treeImagesDrawnForScaledScreens();
    void dateTimeText_data();
    void dateTimeText();

private:
    // The closing slash is needed: tests append "Kivo3.ini" directly, and the same text goes into
    // the main window's field. This builds the path and does not create the folder.
    QString source(const QString &name) const { return m_dir->path() + "/" + name + "/"; }

    // Members are destroyed in reverse order, so the main window, declared last, goes before the
    // interactions, the drives and the folder. It holds pointers to the first two, so keep it
    // below them.
    std::unique_ptr<QTemporaryDir> m_dir;
    RecordingInteractions m_interactions;
    FolderDrives m_drives;
    std::unique_ptr<TFormMain> m_main;
};

void TestDetailConfig::initTestCase()
{
    // The fonts the tool loads at start-up, so that the window resolves its family as it does.
    for (const QString &file : platform::extraFontFiles())
        QVERIFY2(QFontDatabase::addApplicationFont(file) >= 0, qPrintable(file));
}

// Qt Test calls this before each test function and before each data row, so a row cannot see the
// files or the window of the one before.
void TestDetailConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_main = std::make_unique<TFormMain>(nullptr,
                                         TFormMain::Context {&m_interactions, &m_drives, {}});
    // Several tests run the event loop, where a tick of the main window's timer could step in
    // between their own steps.
    m_main->Timer->stop();
    // The global must follow the window built for this test, because cleanup() destroys it at the
    // end and the next init() makes another.
    FormMain = m_main.get();
}

void TestDetailConfig::cleanup()
{
    // The window goes first, while the folder named in its field still exists; destroying the
    // QTemporaryDir then removes the folder and its files.
    m_main.reset();
    m_dir.reset();
}

void TestDetailConfig::description()
{
    // A local window with a parent is fine here: it is destroyed at the end of the test, before
    // cleanup() deletes the main window, and so leaves its parent's list of children in time.
    TFormDetailConfig window(m_main.get());
    QCOMPARE(window.windowTitle(), QStringLiteral("Détail de la configuration trouvée"));
    QCOMPARE(window.size(), QSize(737, 461));
    QCOMPARE(window.minimumSize(), QSize(737, 461));
    // With the minimum equal to the opening size, this says the window can grow but not shrink;
    // enlarging() checks where the extra room goes.
    QVERIFY(window.maximumSize().width() > 737);
    QVERIFY(!(window.windowFlags()
              & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(QFontInfo(window.font()).family(), QStringLiteral("Tahoma"));
    QVERIFY(window.font().bold());
    QCOMPARE(window.font().pixelSize(), 11);
    QVERIFY(window.findChildren<QPushButton *>().isEmpty());

    struct Field
    {
        TLabeledEdit *edit;
        QRect geometry;
        QString label;
        QRect labelGeometry;
    };
    // Each label ends 3 pixels before its field: 10 + 122 = 132 against 135, and 523 + 48 = 571
    // against 574. The label is plain and the field bold, and the fields stay empty as long as the
    // window has not been shown.
    for (const Field &f : {Field {window.LabeledEditFichierIni,
                                  {135, 8, 377, 13},
                                  "Fichier de configuration : ",
                                  {10, 8, 122, 13}},
                           Field {window.LabeledEditDateHeureModification,
                                  {574, 8, 155, 13},
                                  "Modifié le ",
                                  {523, 8, 48, 13}}}) {
        QCOMPARE(f.edit->geometry(), f.geometry);
        QCOMPARE(f.edit->EditLabel->text(), f.label);
        QCOMPARE(f.edit->EditLabel->geometry(), f.labelGeometry);
        QVERIFY(!f.edit->EditLabel->font().bold());
        QVERIFY(f.edit->font().bold());
        QVERIFY(f.edit->isReadOnly() && !f.edit->hasFrame());
        QVERIFY(f.edit->text().isEmpty());
    }
    // The tree keeps 8 pixels free at the right and the bottom: 8 + 721 = 729 of 737, and 27 + 426
    // = 453 of 461.
    QCOMPARE(window.TreeView->geometry(), QRect(8, 27, 721, 426));
    QCOMPARE(window.TreeView->font().pixelSize(), 16);
    QVERIFY(!window.TreeView->font().bold());
    QCOMPARE(window.TreeView->indentation(), 35);
    QVERIFY(!window.TreeView->rootIsDecorated());
    QCOMPARE(window.TreeView->iconSize(), QSize(48, 48));
    QCOMPARE(window.TreeView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(window.ImageList.GetBitmap(0).size(), QSize(48, 48));
    // Image 1 is the one ticked() looks for; a pixel near its middle must be pure green.
    QCOMPARE(window.ImageList.GetBitmap(1).toImage().pixelColor(24, 28), QColor(0, 255, 0));
}

void TestDetailConfig::tree()
{
    TFormDetailConfig window(m_main.get());
    QStringList shape;
    // Writes a node as its text, a colon and its image index, with two spaces before a child, so
    // one list checks nesting, order, wording and images together. The window is not shown here,
    // so no node has image 1 yet.
    for (QTreeWidgetItem *node : nodes(window.TreeView))
        shape << QStringLiteral("%1%2:%3")
                         .arg(node->parent() ? "  " : "")
                         .arg(node->text(0))
                         .arg(TFormDetailConfig::ImageIndex(node));
    const QStringList expected = {"Dimensions:0",
                                  "  48 x 30:-1",
                                  "  64 x 40:-1",
                                  "  80 x 50:-1",
                                  "  96 x 60:-1",
                                  "  112 x 70:-1",
                                  "Agressivité des fantômes:0",
                                  "  25%:-1",
                                  "  33%:-1",
                                  "  50%:-1",
                                  "Rapport Pilules/Pacgums:0",
                                  "  1/50:-1",
                                  "  1/100:-1",
                                  "  1/150:-1",
                                  "Durée Vulnérabilité Fantômes:0",
                                  "  100 cases:-1",
                                  "  50 cases:-1",
                                  "  25 cases:-1",
                                  "Nombre de fantômes au départ:0",
                                  "  3:-1",
                                  "  4:-1",
                                  "  5:-1",
                                  "  6:-1",
                                  "Nombre de portes:0",
                                  "  1/150 cases:-1",
                                  "  1/75 cases:-1",
                                  "  1/50 cases:-1"};
    QCOMPARE(shape, expected);
}

void TestDetailConfig::boldFieldsReadable()
{
    // The fields' bold is DejaVu Sans Condensed Bold, of Tahoma Bold's widths: fonts-wine's
    // Tahoma Bold leaves a gap after every "/", and Qt's emboldened Tahoma runs "Fi" together.
    TFormDetailConfig window(m_main.get());
    for (TLabeledEdit *field :
         {window.LabeledEditFichierIni, window.LabeledEditDateHeureModification}) {
        // QFontInfo tells which font was really found. The widget's own font() would repeat the
        // family asked for, even if another one had been put in its place.
        const QFontInfo shown(field->font());
        QCOMPARE(shown.family(), QStringLiteral("DejaVu Sans Condensed"));
        QVERIFY(shown.bold());
        QCOMPARE(shown.pixelSize(), 11);
    }
    // The widest date and time of the French format fits its field.
    const QLineEdit *date = window.LabeledEditDateHeureModification;
    // The field is 155 pixels wide, so at most 151 are left for the text once the 4 pixels are
    // taken off.
    const int room = date->contentsRect().width() - date->textMargins().left()
            - date->textMargins().right() - 4; // QLineEdit's own margin on each side
    QVERIFY(QFontMetrics(date->font()).horizontalAdvance("28/12/2026 23:58:08") <= room);
}

void TestDetailConfig::formShow_data()
{
    QTest::addColumn<QString>("kind"); // file, fifo, folder, missing
    QTest::addColumn<bool>("dated");
    QTest::addColumn<QStringList>("ticks");

    // The values count from zero within their group: Dimensions=2 is the third size, "80 x 50",
    // and NombreFantomesDepart=3 is the fourth number, "6". "1/50" and "1/50 cases" are options of
    // two different groups.
    QTest::newRow("configuration")
            << "file" << true
            << QStringList {"80 x 50", "33%", "1/50", "25 cases", "6", "1/50 cases"};
    // Opening a FIFO for reading normally blocks until something writes to it, so a window that
    // simply opened this entry would hang the test.
    QTest::newRow("system entry: no date, defaults") << "fifo" << false << DefaultOptions;
    QTest::newRow("folder named Kivo3.ini") << "folder" << false << DefaultOptions;
    QTest::newRow("gone since its acceptance") << "missing" << false << DefaultOptions;
}

void TestDetailConfig::formShow()
{
    QFETCH(QString, kind);
    QFETCH(bool, dated);
    QFETCH(QStringList, ticks);
    const QString folder = source(kind);
    QDir().mkpath(folder);
    const QString file = folder + "Kivo3.ini";
    // These are Latin-1 bytes with CRLF line ends, while the other tests write their accents as in
    // this source. The "e" after \xE9 is spelled \x65 because it is itself a hexadecimal digit and
    // would otherwise be read as part of the escape.
    if (kind == "file")
        writeFile(file,
                  "[Param\xE8tres]\r\nDimensions=2\r\nAgressivit\xE9=1\r\n"
                  "RapportPilulesPacGums=0\r\nDur\xE9\x65Vulnerabilit\xE9=2\r\n"
                  "NombreFantomesDepart=3\r\nNombrePortes=2\r\n");
    else if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    else if (kind == "folder")
        QDir().mkpath(file);
    m_main->LabeledEditDossierCourant->setText(folder);

    TFormDetailConfig window(m_main.get());
    window.show();
    QCOMPARE(window.LabeledEditFichierIni->text(), file);
    // The expected text goes through the same formatting function as the tool, so this checks
    // which date is shown; dateTimeText() checks how it is written.
    const QString expectedDate =
            dated ? platform::dateTimeToStr(QFileInfo(file).lastModified()) : QString();
    QCOMPARE(window.LabeledEditDateHeureModification->text(), expectedDate);
    // Guards the comparison above: if the formatting gave an empty text for a real file, both
    // sides would be equal and prove nothing.
    QCOMPARE(window.LabeledEditDateHeureModification->text().isEmpty(), !dated);
    // Options have no children and cannot be expanded, so the check is on the groups alone.
    for (QTreeWidgetItem *node : nodes(window.TreeView))
        QVERIFY(node->childCount() == 0 || node->isExpanded());
    QCOMPARE(ticked(window), ticks);
}

void TestDetailConfig::newWindowReadsTheFileAnew()
{
    const QString folder = source("changing");
    writeFile(folder + "Kivo3.ini", "[Paramètres]\nDimensions=1\n");
    m_main->LabeledEditDossierCourant->setText(folder);
    {
        TFormDetailConfig first(m_main.get());
        first.show();
        // The first tick is the one in "Dimensions", the top group: value 1 is its second option,
        // "64 x 40", and value 3 further down is its fourth, "96 x 60".
        QCOMPARE(ticked(first).first(), QStringLiteral("64 x 40"));
    }
    writeFile(folder + "Kivo3.ini", "[Paramètres]\nDimensions=3\n");
    TFormDetailConfig second(m_main.get());
    second.show();
    QCOMPARE(ticked(second).first(), QStringLiteral("96 x 60"));
    // The old tick must be gone as well, not merely joined by the new one.
    QVERIFY(!ticked(second).contains(QStringLiteral("64 x 40")));
}

void TestDetailConfig::detailsButtonShowsModallyAndReleases()
{
    const QString folder = source("modal");
    writeFile(folder + "Kivo3.ini", "[Paramètres]\nDimensions=4\n");
    m_main->LabeledEditDossierCourant->setText(folder);
    m_main->show();

    // A QPointer turns null when its window is destroyed, so it can show both that the window
    // appeared and, at the end, that it was released.
    QPointer<TFormDetailConfig> shown;
    bool wasModal = false;
    QTimer closer;
    closer.setInterval(10);
    // Button0Click() returns only after the modal window closes, so the window has to be examined
    // and closed from a timer that runs in its event loop. The findings go into wasModal for the
    // checks made afterwards.
    connect(&closer, &QTimer::timeout, this, [&] {
        if (auto *w = qobject_cast<TFormDetailConfig *>(QApplication::activeModalWidget())) {
            shown = w;
            wasModal = w->isModal() && w->parentWidget() == m_main.get()
                    && ticked(*w).contains(QStringLiteral("112 x 70"))
                    && !w->LabeledEditDateHeureModification->text().isEmpty();
            w->close();
        }
    });
    closer.start();
    QTimer::singleShot(5000, this, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close(); // a missed window fails the test instead of hanging it
    });
    m_main->Button0Click();
    closer.stop();

    QVERIFY(shown);
    QVERIFY(wasModal);
    // This must come before the wait below, while the window still exists: it is released a little
    // after the click returns, once the event loop runs again.
    QCOMPARE(FormDetailConfig.data(), shown.data());
    QTRY_VERIFY(shown.isNull()); // released
}

void TestDetailConfig::enlarging()
{
    m_main->LabeledEditDossierCourant->setText(source("enlarged"));
    TFormDetailConfig window(m_main.get());
    window.show();
    // Adds 200 pixels each way. The file name field widens from 377 to 577, the date and its label
    // move right from 574 to 774 and from 523 to 723 at the same width, and the tree grows by 200
    // in both directions.
    window.resize(937, 661);
    QTRY_COMPARE(window.LabeledEditFichierIni->geometry(), QRect(135, 8, 577, 13));
    QCOMPARE(window.LabeledEditDateHeureModification->geometry(), QRect(774, 8, 155, 13));
    QCOMPARE(window.LabeledEditDateHeureModification->EditLabel->geometry(), QRect(723, 8, 48, 13));
    QCOMPARE(window.TreeView->geometry(), QRect(8, 27, 921, 626));
}

void TestDetailConfig::escapeCloses()
{
    m_main->LabeledEditDossierCourant->setText(source("escape"));
    TFormDetailConfig window(m_main.get());
    window.show();
    // Key events sent to the window go to its focus widget, so it has to be active first.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Through the window, as the keys come, shortcuts included.
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    // Return must leave the window open, and it is tried first because nothing could be learnt
    // from it after Escape.
    QVERIFY(window.isVisible());
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

// Centred on a main window at the top of the screen, the taller detail window would open with
// its title bar above it.
void TestDetailConfig::keptOnTheScreen()
{
    m_main->LabeledEditDossierCourant->setText(source("screen"));
    // The available geometry leaves out panels and docks, so the window must keep clear of those
    // too.
    const QRect room = m_main->screen()->availableGeometry();
    m_main->show();
    m_main->move(room.topLeft());
    TFormDetailConfig window(m_main.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The frame geometry includes the title bar, which is the part that would leave the screen; it
    // is read once the window is exposed.
    QVERIFY2(room.contains(window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2")
                                .arg(window.frameGeometry().x())
                                .arg(window.frameGeometry().y())));
}

// Out of the Tab chain, the tree still has the keyboard from the start: the arrows move through
// it and scroll it down to the last group.
void TestDetailConfig::treeHasTheKeyboard()
{
    m_main->LabeledEditDossierCourant->setText(source("keyboard"));
    TFormDetailConfig window(m_main.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), window.TreeView);
    // ClickFocus keeps the tree out of the Tab chain, so the focus checked above cannot come from
    // there.
    QCOMPARE(window.TreeView->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(window.TreeView->currentItem(), window.TreeView->topLevelItem(0));
    // The groups are expanded, so Down goes from "Dimensions" into its first option, and End
    // reaches the last option of the last group.
    QTest::keyClick(window.TreeView, Qt::Key_Down);
    QCOMPARE(window.TreeView->currentItem()->text(0), QStringLiteral("48 x 30"));
    QTest::keyClick(window.TreeView, Qt::Key_End);
    QCOMPARE(window.TreeView->currentItem()->text(0), QStringLiteral("1/50 cases"));
    // A value above zero proves that the tree had to scroll; the next check makes sure the last
    // row is wholly in view.
    QVERIFY(window.TreeView->verticalScrollBar()->value() > 0);
    const QRect last = window.TreeView->visualItemRect(window.TreeView->currentItem());
    QVERIFY(window.TreeView->viewport()->rect().contains(last));
}

void TestDetailConfig::selectedOptionShowsNoImage()
{
    const QString folder = source("selected");
    writeFile(folder + "Kivo3.ini", "[Paramètres]\nDimensions=0\n");
    m_main->LabeledEditDossierCourant->setText(folder);
    TFormDetailConfig window(m_main.get());
    window.show();
    QTreeWidgetItem *group = window.TreeView->topLevelItem(0);
    QTreeWidgetItem *option = group->child(0);
    QTreeWidgetItem *plain = group->child(1);
    QCOMPARE(TFormDetailConfig::ImageIndex(option), 1);
    QVERIFY(!blank(option->icon(0).pixmap(48, 48, QIcon::Normal)));
    // The icon holds a separate, empty picture for the selected state of an option, while a group
    // keeps its picture when selected.
    QVERIFY(blank(option->icon(0).pixmap(48, 48, QIcon::Selected)));
    QVERIFY(!blank(group->icon(0).pixmap(48, 48, QIcon::Selected)));
    QVERIFY(blank(plain->icon(0).pixmap(48, 48, QIcon::Normal)));
}

void TestDetailConfig::ticksReadByScreenReaders()
{
    const QString folder = source("read");
    writeFile(folder + "Kivo3.ini", "[Paramètres]\nDimensions=2\nNombrePortes=1\n");
    m_main->LabeledEditDossierCourant->setText(folder);
    TFormDetailConfig window(m_main.get());
    window.show();

    // Qt owns and caches this interface, so the test must not delete it.
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(window.TreeView);
    QVERIFY(tree);
    QStringList checked, options;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface *cell = tree->child(i);
        if (cell->role() != QAccessible::TreeItem)
            continue; // the hidden header
        const QString name = cell->text(QAccessible::Name);
        if (cell->state().expandable) {
            QVERIFY2(!cell->state().checked, qPrintable(name));
            QVERIFY2(cell->state().expanded, qPrintable(name));
        } else {
            options << name;
            QVERIFY2(!cell->state().expanded, qPrintable(name)); // a leaf is never "expanded"
        }
        if (cell->state().checked)
            checked << name;
    }
    QCOMPARE(options.size(), 21);
    // The accessible names add words to the option's text. Both lists follow tree order, so they
    // can be compared whole, and the spoken ticks must match the drawn ones.
    QStringList spoken;
    for (const QString &option : ticked(window))
        spoken << option + ", réglage du fichier";
    QCOMPARE(checked, spoken);
    // One tick for each of the six groups, though the file sets just two keys: the other groups
    // show a choice as well. That leaves 21 - 6 = 15 options read as "non retenu".
    QCOMPARE(checked.size(), 6);
    // The words tell the file's options from the others, whatever a screen reader makes of the
    // check state.
    QVERIFY(checked.contains("80 x 50, réglage du fichier"));
    QVERIFY(checked.contains("1/75 cases, réglage du fichier"));
    QVERIFY(options.contains("48 x 30, non retenu"));
    QCOMPARE(options.filter(", non retenu").size(), 15);
}

void TestDetailConfig::checkStatesDrawNothingAndStay()
{
    const QString folder = source("drawn");
    writeFile(folder + "Kivo3.ini", "[Paramètres]\nDimensions=0\n");
    m_main->LabeledEditDossierCourant->setText(folder);
    TFormDetailConfig window(m_main.get());
    window.show();
    const QList<QTreeWidgetItem *> all = nodes(window.TreeView);

    // Space on the current option, as a screen-reader user reading with the arrows might press.
    QTreeWidgetItem *plain = window.TreeView->topLevelItem(0)->child(1);
    // Space is the key with which Qt's views toggle a checkable item. Both directions are tried:
    // an option not chosen must stay unchecked, and the ticked one must stay checked.
    window.TreeView->setCurrentItem(plain);
    QTest::keyClick(window.TreeView->viewport(), Qt::Key_Space);
    QCOMPARE(plain->checkState(0), Qt::Unchecked);
    QTreeWidgetItem *tick = window.TreeView->topLevelItem(0)->child(0);
    window.TreeView->setCurrentItem(tick);
    QTest::keyClick(window.TreeView->viewport(), Qt::Key_Space);
    QCOMPARE(tick->checkState(0), Qt::Checked);

    // The tree looks the same with the check states as without them.
    window.TreeView->clearSelection();
    // A selected row is drawn differently and hides its option's image, so neither selection nor
    // current item may remain in the pictures compared.
    window.TreeView->setCurrentItem(nullptr);
    const QImage withStates = window.TreeView->grab().toImage();
    // An invalid QVariant removes the check state altogether, whereas Qt::Unchecked would still be
    // a state that a view draws a box for.
    for (QTreeWidgetItem *node : all)
        node->setData(0, Qt::CheckStateRole, QVariant());
    QCOMPARE(window.TreeView->grab().toImage(), withStates);
}

void TestDetailConfig::treeImagesDrawnForScaledScreens_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("drawing"); // the picture the node's image is made from
    // At scale 1 the 48-pixel picture serves as it is. Any larger scale must start from the "@2x"
    // one: 1.25 needs 60 pixels and 1.5 needs 72, both reduced from it.
    QTest::newRow("1") << 1.0 << "";
    QTest::newRow("1.25") << 1.25 << "@2x";
    QTest::newRow("1.5") << 1.5 << "@2x";
    QTest::newRow("2") << 2.0 << "@2x";
}

void TestDetailConfig::treeImagesDrawnForScaledScreens()
{
    QFETCH(qreal, scale);
    QFETCH(QString, drawing);
    const QString folder = source("scaled");
    writeFile(folder + "Kivo3.ini", "[Paramètres]\nDimensions=0\n");
    m_main->LabeledEditDossierCourant->setText(folder);
    TFormDetailConfig window(m_main.get());
    window.show();
    QTreeWidgetItem *group = window.TreeView->topLevelItem(0);
    const int side = qRound(48 * scale);
    // How far an image is from a drawing brought to its size: the sum of the channels' gaps.
    auto distance = [side](const QImage &image, const QString &resource) {
        const QImage drawn =
                QImage(resource)
                        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
        qint64 sum = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb a = image.pixel(x, y), b = drawn.pixel(x, y);
                sum += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b))
                        + qAbs(qBlue(a) - qBlue(b));
            }
        return sum;
    };
    for (auto [node, name] :
         {std::pair {group, "arbre-groupe"}, {group->child(0), "arbre-coche"}}) {
        // Painted as the tree paints it on a screen of that scale.
        QImage shown(side, side, QImage::Format_RGB32);
        shown.fill(Qt::white);
        // With this ratio the painter works in logical units, so the 48 x 48 rectangle below fills
        // the whole image, 60 x 60 real pixels at 1.25.
        shown.setDevicePixelRatio(scale);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter painter(&shown);
            node->icon(0).paint(&painter, QRect(0, 0, 48, 48));
        }
        // Within a level or two of the drawing reduced smoothly: not an enlarged smaller one.
        const QString chosen = QStringLiteral(":/images/%1%2.png").arg(name, drawing);
        const qint64 gap = distance(shown, chosen);
        // Allows an average gap of 2 levels in each of the 3 channels, which is 13824 in all for
        // 48 x 48 pixels and 21600 for 60 x 60. Single pixels may differ by more.
        QVERIFY2(gap <= 2 * 3 * side * side,
                 qPrintable(QStringLiteral("%1: %2").arg(name).arg(gap)));
    }
}

void TestDetailConfig::dateTimeText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");

    // The values are chosen to tell formats apart: day 17 cannot be taken for a month, hour 14
    // becomes 2 on a twelve-hour clock, and 5 and 9 show the leading zeros.
    QTest::newRow("fr_FR") << "fr_FR" << QTime(14, 5, 9) << "17/12/2026 14:05:09";
    // A time of exactly midnight is left out of the text; the next row shows that one second later
    // it is written in full.
    QTest::newRow("fr_FR, midnight: date alone") << "fr_FR" << QTime(0, 0) << "17/12/2026";
    QTest::newRow("fr_FR, a second past midnight")
            << "fr_FR" << QTime(0, 0, 1) << "17/12/2026 00:00:01";
    QTest::newRow("en_US") << "en_US" << QTime(14, 5, 9) << "12/17/26 2:05:09 PM";
    QTest::newRow("de_DE") << "de_DE" << QTime(14, 5, 9) << "17.12.26 14:05:09";
    // The zone in brackets, or after a comma, in the locale's format.
    QTest::newRow("es_ES") << "es_ES" << QTime(14, 5, 9) << "17/12/26 14:05:09";
    QTest::newRow("ca_ES") << "ca_ES" << QTime(14, 5, 9) << "17/12/26 14:05:09";
    QTest::newRow("hr_HR") << "hr_HR" << QTime(14, 5, 9) << "17. 12. 2026. 14:05:09";
    QTest::newRow("sq_AL") << "sq_AL" << QTime(14, 5, 9) << "17.12.26 2:05:09 E PASDITES";
    QTest::newRow("be_BY") << "be_BY" << QTime(14, 5, 9) << "17.12.26 14:05:09";
    QTest::newRow("fa_IR") << "fa_IR" << QTime(14, 5, 9) << "۲۰۲۶/۱۲/۱۷ ۱۴:۰۵:۰۹";
    // The zone first; words of the locale around the time stay.
    QTest::newRow("zh_CN") << "zh_CN" << QTime(14, 5, 9) << "2026/12/17 14:05:09";
    QTest::newRow("fr_CA") << "fr_CA" << QTime(14, 5, 9) << "2026-12-17 14 h 05 min 09 s";
    QTest::newRow("bg_BG") << "bg_BG" << QTime(14, 5, 9) << "17.12.26 г. 14:05:09 ч.";
}

void TestDetailConfig::dateTimeText()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    QFETCH(QString, text);
    // A default-constructed QLocale is the current default, so it has to be taken before the
    // change. The default applies to the whole process, and the guard restores it even when the
    // comparison fails and returns early.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    QCOMPARE(platform::dateTimeToStr(QDateTime(QDate(2026, 12, 17), time)), text);
}

QTEST_MAIN(TestDetailConfig)
#include "tst_detailconfig.moc"
