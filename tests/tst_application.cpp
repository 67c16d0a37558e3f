// The entry point's guard: an exception that escapes window creation, the message loop or an
// event handler is shown in the standard error box, and the loop goes on.

#include "TestSupport.h"

#include "app/Application.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

// The tests share one application and one recorder: the constructor hands the recorder over, so
// the boxes the guard shows land in a list that shown() reads back.
class TestApplication : public QObject
{
    Q_OBJECT

public:
    explicit TestApplication(Application &application) : m_application(application)
    {
        m_application.setInteractions(m_interactions);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function, so a box from one is not counted in the next.
    void init() { m_interactions.boxes.clear(); }
    void guardShowsStandardAndOtherExceptions();
    void exceptionInEventHandlerKeepsTheLoopGoing();

private:
    QStringList shown() const
    {
        QStringList texts;
        for (const Box &box : m_interactions.boxes) {
            // A box with another icon or caption is left out, so the comparison of texts then
            // fails.
            if (box.icon == MB_ICONERROR && box.caption == QCoreApplication::applicationName())
                texts << box.text;
        }
        return texts;
    }

    Application &m_application;
    RecordingInteractions m_interactions;
};

void TestApplication::guardShowsStandardAndOtherExceptions()
{
    bool after = false;
    m_application.runGuarded([] { throw std::runtime_error("création impossible"); });
    // An int has no what() to show: its box is still expected, with an empty text.
    m_application.runGuarded([] { throw 42; });
    m_application.runGuarded([&] { after = true; });
    QCOMPARE(shown(), (QStringList {QStringLiteral("création impossible"), QString()}));
    QVERIFY(after);
}

void TestApplication::exceptionInEventHandlerKeepsTheLoopGoing()
{
    QObject receiver;
    bool later = false;
    QTimer::singleShot(0, &receiver, [] { throw std::runtime_error("dans un gestionnaire"); });
    // Due after the throwing timer, so it fires only if the loop outlived the exception.
    QTimer::singleShot(5, &receiver, [&] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(shown(), QStringList {QStringLiteral("dans un gestionnaire")});
}

int main(int argc, char *argv[])
{
    // Built first, since the test keeps a reference to it and its timers need a running
    // application object.
    Application application(argv);
    TestApplication test(application);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
