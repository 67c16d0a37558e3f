// A job run off the window's thread: input to the windows of its start discarded, a box opened
// meanwhile usable, a close that ends the tool even when the job never returns, the folder the
// walk entered shown, and an exception of the job shown by the application's guard.

#include "TestSupport.h"

#include "app/AffichageDossier.h"
#include "app/Application.h"
#include "app/BackgroundJob.h"
#include "app/MessageBoxes.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits, on the job's thread, until the flag is set or the time is up: a job of a test never
// hangs the test, even against a broken runner. Whether the flag was set.
bool waitFor(const std::atomic<bool> &flag, std::chrono::milliseconds limit = 5s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!flag) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A shown window with controls that take input.
struct Window
{
    QWidget widget;
    QLineEdit *edit = new QLineEdit(&widget);
    QRadioButton *radio = new QRadioButton(QStringLiteral("Déplacer"), &widget);

    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        layout->addWidget(edit);
        layout->addWidget(radio);
        widget.show();
    }
};

// Records when the process would have ended, and lets the hung job go then.
class EndingInteractions : public RecordingInteractions
{
public:
    std::atomic<bool> *release = nullptr;
    QElapsedTimer sinceClose;
    qint64 endedAfter = -1;

    void EndProcessNow() override
    {
        RecordingInteractions::EndProcessNow();
        endedAfter = sinceClose.elapsed();
        if (release)
            *release = true;
    }
};

} // namespace

class TestBackgroundJob : public QObject
{
    Q_OBJECT

public:
    explicit TestBackgroundJob(Application &application) : m_application(application)
    {
        m_application.setInteractions(m_interactions);
    }

private Q_SLOTS:
    void init() { m_interactions = EndingInteractions(); }
    void inputToTheWindowsOfTheStartIsDiscarded();
    void actionsOfEveryRouteRefused();
    void boxOpenedDuringTheJobTakesInput_data();
    void boxOpenedDuringTheJobTakesInput();
    void closeEndsTheTool_data();
    void closeEndsTheTool();
    void folderEnteredIsShown();
    void exceptionReachesTheApplicationGuard();

private:
    Application &m_application;
    EndingInteractions m_interactions;
};

void TestBackgroundJob::inputToTheWindowsOfTheStartIsDiscarded()
{
    Window window;
    std::atomic<bool> sent = false;
    QTimer::singleShot(0, &window.widget, [&] {
        QTest::keyClicks(window.edit, QStringLiteral("abc"));
        // On its round mark: the rest of the button's width takes no click.
        QTest::mouseClick(window.radio, Qt::LeftButton, {}, QPoint(6, window.radio->height() / 2));
        sent = true;
    });
    BackgroundJob job(m_interactions);
    bool inputSent = false;
    job.run([&] { inputSent = waitFor(sent); });
    QVERIFY(inputSent);

    QCOMPARE(window.edit->text(), QString());
    QVERIFY(!window.radio->isChecked());
    // The same input acts once the job is over.
    QTest::keyClicks(window.edit, QStringLiteral("abc"));
    QTest::mouseClick(window.radio, Qt::LeftButton, {}, QPoint(6, window.radio->height() / 2));
    QCOMPARE(window.edit->text(), QStringLiteral("abc"));
    QVERIFY(window.radio->isChecked());
}

// Whatever way an action comes, it is refused during a job: a screen reader's "Press" is a call to
// the button, not an event, and input may be aimed at no window. Screen readers are told the
// controls are busy; afterwards they are usable again and the focus is back.
void TestBackgroundJob::actionsOfEveryRouteRefused()
{
    Window window;
    auto *button = new QPushButton(QStringLiteral("Importer"), &window.widget);
    window.widget.layout()->addWidget(button);
    int clicks = 0;
    connect(button, &QPushButton::clicked, &window.widget, [&] { ++clicks; });
    QApplication::setActiveWindow(&window.widget);
    window.edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), window.edit);
    struct Receiver : QObject
    {
        int keys = 0;
        bool event(QEvent *event) override
        {
            keys += event->type() == QEvent::KeyPress;
            return QObject::event(event);
        }
    } nowhere;

    std::atomic<bool> done = false;
    bool busy = false;
    bool pressed = true;
    QTimer::singleShot(0, &window.widget, [&] {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        busy = accessible->state().disabled;
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        pressed = button->isDown();
        QCoreApplication::postEvent(
                &nowhere,
                new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        done = true;
    });
    BackgroundJob job(m_interactions);
    job.run([&] { waitFor(done); });
    QVERIFY(busy);
    QVERIFY(!pressed);
    QCOMPARE(clicks, 0);
    QCOMPARE(nowhere.keys, 0);
    QVERIFY(button->isEnabled() && window.edit->isEnabled());
    QCOMPARE(QApplication::focusWidget(), window.edit);
}

void TestBackgroundJob::boxOpenedDuringTheJobTakesInput_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"Return", "Escape", "click on OK", "close()"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestBackgroundJob::boxOpenedDuringTheJobTakesInput()
{
    QFETCH(QString, how);
    Window window;
    std::atomic<bool> boxClosed = false;
    bool closedByInput = false;
    // As an error shown by the application's guard would: a modal box inside the job's loop.
    QTimer::singleShot(0, &window.widget, [&] {
        const auto box = createMessageBox(&window.widget, QStringLiteral("Erreur"),
                                          QStringLiteral("kivo3"), QMessageBox::Critical);
        box->exec();
        boxClosed = true;
    });
    QTimer input;
    QObject::connect(&input, &QTimer::timeout, &window.widget, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || closedByInput)
            return;
        closedByInput = true; // the input is sent once; only the fallback closes it otherwise
        if (how == "Return")
            QTest::keyClick(box, Qt::Key_Return);
        else if (how == "Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == "click on OK")
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        else
            box->close();
        QTimer::singleShot(2000, box, [box] { box->done(0); }); // the fallback
    });
    input.start(10);
    QElapsedTimer timer;
    timer.start();
    BackgroundJob job(m_interactions);
    job.run([&] { waitFor(boxClosed); });

    QVERIFY(boxClosed);
    QVERIFY2(timer.elapsed() < 1500, "the box stayed open until the fallback closed it");
    QVERIFY(!job.closeRequested());
    QVERIFY(window.widget.isVisible());
}

void TestBackgroundJob::closeEndsTheTool_data()
{
    QTest::addColumn<bool>("jobHonoursStop");
    QTest::newRow("the job stops") << true;
    QTest::newRow("the job hangs in the kernel") << false;
}

void TestBackgroundJob::closeEndsTheTool()
{
    QFETCH(bool, jobHonoursStop);
    Window window;
    QWidget other; // every window vanishes, not only the one closed
    other.show();
    std::atomic<bool> started = false;
    std::atomic<bool> stopped = false;
    std::atomic<bool> released = false;
    m_interactions.release = &released;
    bool hiddenAtOnce = false;
    QTimer::singleShot(0, &window.widget, [&] {
        m_interactions.sinceClose.start();
        window.widget.close();
        hiddenAtOnce = !window.widget.isVisible() && !other.isVisible();
    });
    BackgroundJob job(m_interactions);
    job.run(
            [&] {
                started = true;
                waitFor(jobHonoursStop ? stopped : released);
            },
            [&] { stopped = true; });

    QVERIFY(started);
    QVERIFY(job.closeRequested());
    QVERIFY(stopped);
    QVERIFY(hiddenAtOnce);
    if (jobHonoursStop) {
        QCOMPARE(m_interactions.processEnds, 0); // the tool ends as usual, its handler says so
    } else {
        QCOMPARE(m_interactions.processEnds, 1);
        QVERIFY2(m_interactions.endedAfter >= BackgroundJob::StopMilliseconds * 95 / 100,
                 qPrintable(QString::number(m_interactions.endedAfter)));
        QVERIFY2(m_interactions.endedAfter < 900,
                 qPrintable(QString::number(m_interactions.endedAfter)));
    }
}

void TestBackgroundJob::folderEnteredIsShown()
{
    QLineEdit field;
    AffichageDossier affichage(&field);
    std::atomic<bool> firstShown = false;
    QObject::connect(&field, &QLineEdit::textChanged, &field, [&](const QString &text) {
        if (text == "/un/")
            firstShown = true;
    });
    BackgroundJob job(m_interactions, &affichage);
    bool shownDuringTheJob = false;
    job.run([&] {
        affichage.entered("/un/");
        shownDuringTheJob = waitFor(firstShown);
        affichage.entered("/deux/");
        affichage.entered("/trois/");
    });
    QVERIFY(shownDuringTheJob);
    QCOMPARE(field.text(), QStringLiteral("/trois/")); // the last one, once the job is over
}

void TestBackgroundJob::exceptionReachesTheApplicationGuard()
{
    QObject receiver;
    bool after = false;
    QTimer::singleShot(0, &receiver, [this] {
        BackgroundJob job(m_interactions);
        job.run([] { throw std::runtime_error("lecture impossible"); });
    });
    QTimer::singleShot(5, &receiver, [&] { after = true; });
    QTRY_VERIFY(after);
    QTRY_COMPARE(m_interactions.boxes.size(), 1);
    QCOMPARE(m_interactions.boxes.constFirst().text, QStringLiteral("lecture impossible"));
    QCOMPARE(m_interactions.boxes.constFirst().icon, MB_ICONERROR);
}

int main(int argc, char *argv[])
{
    Application application(argv);
    TestBackgroundJob test(application);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backgroundjob.moc"
