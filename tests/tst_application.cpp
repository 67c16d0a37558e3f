// The entry point's guard: an exception that escapes window creation, the message loop or an
// event handler is shown in the standard error box, and the loop goes on.

#include "../app/Application.h"

#include <QTest>
#include <QTimer>

#include <stdexcept>

class TestApplication : public QObject
{
    Q_OBJECT

public:
    explicit TestApplication(Application &application) : m_application(application)
    {
        m_application.ShowException = [this](const QString &message) {
            m_shown.append(message);
        };
    }

private Q_SLOTS:
    void init() { m_shown.clear(); }
    void guardShowsStandardAndOtherExceptions();
    void exceptionInEventHandlerKeepsTheLoopGoing();

private:
    Application &m_application;
    QStringList m_shown;
};

void TestApplication::guardShowsStandardAndOtherExceptions()
{
    bool after = false;
    m_application.runGuarded([] { throw std::runtime_error("création impossible"); });
    m_application.runGuarded([] { throw 42; });
    m_application.runGuarded([&] { after = true; });
    QCOMPARE(m_shown, (QStringList {QStringLiteral("création impossible"), QString()}));
    QVERIFY(after);
}

void TestApplication::exceptionInEventHandlerKeepsTheLoopGoing()
{
    QObject receiver;
    bool later = false;
    QTimer::singleShot(0, &receiver, [] { throw std::runtime_error("dans un gestionnaire"); });
    QTimer::singleShot(5, &receiver, [&] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(m_shown, QStringList {QStringLiteral("dans un gestionnaire")});
}

int main(int argc, char *argv[])
{
    Application application(argv);
    TestApplication test(application);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
