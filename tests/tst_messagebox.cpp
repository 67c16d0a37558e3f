// The message boxes as the user gets them: the real QMessageBox behind the windows' seam, its
// text shown as written, and its size within the screen whatever the path it names.

#include "app/Interactions.h"
#include "app/MessageBoxes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

struct Shown
{
    bool seen = false;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextInteractionFlags interaction;
    QString text;
    QString details;
    QRect box; // the box's frame, in screen coordinates
    QRect okButton; // the OK button, in the box's coordinates
    QRect boxWithDetails; // the box once its details are shown; empty without details
};

// Opens the box through the seam the windows use, and reads it while its modal loop runs.
Shown showThroughTheSeam(const QString &text, int icon = MB_ICONERROR,
                         const QString &details = QString())
{
    Shown shown;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, &reader, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        reader.stop();
        shown.seen = true;
        shown.format = box->textFormat();
        shown.interaction = box->textInteractionFlags();
        shown.text = box->text();
        shown.details = box->detailedText();
        shown.box = box->frameGeometry();
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        shown.okButton = QRect(ok->mapTo(box, QPoint(0, 0)), ok->size());
        for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
            if (button != ok && !shown.details.isEmpty() && button->isVisible()) {
                button->click(); // "Show Details..."
                QCoreApplication::processEvents();
                shown.boxWithDetails = box->frameGeometry();
            }
        }
        box->done(0);
    });
    reader.start();
    QTimer::singleShot(5000, &reader, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close(); // a missed box fails the test instead of hanging it
    });
    Interactions::standard().MessageBox(nullptr, text, QStringLiteral("L'import a échoué !"), icon,
                                        details);
    return shown;
}

QString longPath(qsizetype length, const QString &segment)
{
    QString path;
    while (path.size() < length)
        path += segment;
    return path.left(length);
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textShownLiterally_data();
    void textShownLiterally();
    void boxFitsTheScreen_data();
    void boxFitsTheScreen();
    void detailsSayWhy_data();
    void detailsSayWhy();
    void ownerGoesWhileTheBoxIsOpen();
    void boxCentredOnItsWindow();
    void iconNamedAndTitleWhole_data();
    void iconNamedAndTitleWhole();
};

void TestMessageBox::textShownLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("tags in a folder name, error box")
            << "Impossible de copier '/home/léa/jeux <i>vieux</i>/Kivo3.ini' dans '/t/' !"
            << MB_ICONERROR;
    QTest::newRow("entity in a folder name, information box")
            << "Impossible de supprimer '/srv/a &lt; b/<b>Kivo3.ini' !" << MB_ICONINFORMATION;
}

void TestMessageBox::textShownLiterally()
{
    QFETCH(QString, text);
    QFETCH(int, icon);
    const Shown shown = showThroughTheSeam(text, icon);
    QVERIFY(shown.seen);
    QCOMPARE(shown.format, Qt::PlainText);
    QCOMPARE(shown.text, text);
    QVERIFY(shown.details.isEmpty()); // short enough: no details to show
}

void TestMessageBox::boxFitsTheScreen_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("4,000-character path")
            << "/home/" + longPath(4000, "dossier de sauvegarde/") + "/Kivo3.ini";
    QTest::newRow("4,000 characters without a separator") << "/" + longPath(4000, "k");
    QTest::newRow("names holding line feeds") << "/tmp/" + longPath(4000, "a\n");
    QTest::newRow("characters outside the BMP") << "/" + longPath(4000, "😀");
    // Odd offsets: a cut point falls inside a pair.
    QTest::newRow("characters outside the BMP, odd start") << "/a" + longPath(4000, "😀");
}

void TestMessageBox::boxFitsTheScreen()
{
    QFETCH(QString, path);
    const QString text = "Impossible de copier '" + path + "' dans '/home/léa/.local/share/' !";
    const Shown shown = showThroughTheSeam(text);
    QVERIFY(shown.seen);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(shown.box.width() <= screen.width() && shown.box.height() <= screen.height(),
             qPrintable(QStringLiteral("%1x%2").arg(shown.box.width()).arg(shown.box.height())));
    QVERIFY(QRect(QPoint(0, 0), shown.box.size()).contains(shown.okButton));
    QVERIFY(!shown.boxWithDetails.isEmpty());
    QVERIFY(shown.boxWithDetails.height() <= screen.height());
    // What the box leaves out is in its details, and the text shown can be selected.
    QCOMPARE(shown.details, text);
    QVERIFY(shown.text.startsWith("Impossible de copier '/"));
    QVERIFY(shown.text.endsWith("' !"));
    QVERIFY(shown.interaction & Qt::TextSelectableByMouse);
    QVERIFY(shown.text.isValidUtf16());
}

void TestMessageBox::detailsSayWhy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // <text>: the whole text
    const QString cause = QStringLiteral("Il n'y a plus de place sur le disque.");
    QTest::newRow("short text: the cause alone")
            << "Impossible de copier '/a/Kivo3.ini' dans '/b/' !" << cause;
    QTest::newRow("long text: the cause, then the whole text") << "Impossible de copier '/"
                    + longPath(4000, "k") + "' dans '/b/' !" << cause + "\n\n<text>";
}

void TestMessageBox::detailsSayWhy()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const Shown shown = showThroughTheSeam(text, MB_ICONERROR,
                                           QStringLiteral("Il n'y a plus de place sur le disque."));
    QVERIFY(shown.seen);
    QCOMPARE(shown.details, expected.replace("<text>", text));
    // The box's own text stays as given, or shortened in its middle.
    QVERIFY(shown.text.startsWith("Impossible de copier '/"));
    QVERIFY(!shown.boxWithDetails.isEmpty());
}

void TestMessageBox::ownerGoesWhileTheBoxIsOpen()
{
    // The tool ending under an open box takes the box with its window: deleted once only.
    auto *owner = new QWidget;
    owner->show();
    QPointer<QMessageBox> open;
    QTimer deleter;
    QObject::connect(&deleter, &QTimer::timeout, &deleter, [&] {
        if (!open && (open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))) {
            delete owner;
            owner = nullptr;
        }
    });
    deleter.start(10);
    QTimer::singleShot(5000, &deleter, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            w->close();
    });
    Interactions::standard().MessageBox(owner, QStringLiteral("Erreur"), QString(), MB_ICONERROR);
    deleter.stop();
    QVERIFY(!owner);
    QVERIFY(open.isNull());
}

void TestMessageBox::boxCentredOnItsWindow()
{
    // A box wraps a long line as it shows, after it is told that it is shown: centred with the
    // size it has at last, where its frame is known from the start.
    QWidget owner;
    owner.setGeometry(100, 150, 900, 300);
    owner.show();
    const std::unique_ptr<QMessageBox> box(
            createMessageBox(&owner,
                             QStringLiteral("Aucune application ne peut ouvrir le fichier "
                                            "'/home/léa/Jeux/Sauvegardes/Kivo 3/Kivo3.ini'."),
                             QStringLiteral("Ouverture impossible"), QMessageBox::Critical));
    box->show();
    const QPoint off = box->frameGeometry().center() - owner.frameGeometry().center();
    QVERIFY2(off.manhattanLength() <= 1,
             qPrintable(QStringLiteral("off by %1,%2").arg(off.x()).arg(off.y())));
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"

void TestMessageBox::iconNamedAndTitleWhole_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("success") << int(QMessageBox::Information)
                             << QStringLiteral("L'import a réussi !")
                             << QStringLiteral("Information");
    QTest::newRow("failure") << int(QMessageBox::Critical) << QStringLiteral("L'import a échoué !")
                             << QStringLiteral("Erreur");
}

void TestMessageBox::iconNamedAndTitleWhole()
{
    QFETCH(int, icon);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    const std::unique_ptr<QMessageBox> box(
            createMessageBox(nullptr, QStringLiteral("1 fichier(s) ont été copié(s) !"), caption,
                             QMessageBox::Icon(icon)));
    box->show();
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
    QVERIFY(label && !label->pixmap().isNull());
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), name);

    // A title bar drawn by Qt (Wayland) centres the title in 14-pixel bold and keeps three
    // 18-pixel buttons, their spacing and margins (82 pixels) on the right of it.
    QFont titleFont = box->font();
    titleFont.setPixelSize(14);
    titleFont.setBold(true);
    QVERIFY2(box->width() >= QFontMetrics(titleFont).horizontalAdvance(caption) + 2 * 82,
             qPrintable(QString::number(box->width())));
}
