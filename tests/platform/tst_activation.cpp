#include "platform_qt/Activation.h"

#include <QTest>

// The launch's time read from a startup id: the window manager takes the window forward only
// with a time no older than the user's last action, so a wrong reading loses the launch.
class TestActivation : public QObject {
    Q_OBJECT
private slots:
    void launchTime_data()
    {
        QTest::addColumn<QByteArray>("startupId");
        QTest::addColumn<quint32>("time");
        QTest::newRow("GNOME's") << QByteArray("gnome-shell/Vantorel/2417-0-desk_TIME31415926") << 31415926u;
        QTest::newRow("the last of two") << QByteArray("launcher_TIME5-child_TIME7") << 7u;
        QTest::newRow("the largest") << QByteArray("x_TIME4294967295") << 4294967295u;
        // No time to go by: the window is asked forward as before.
        QTest::newRow("none") << QByteArray("kde-launch-1234") << 0u;
        QTest::newRow("empty") << QByteArray() << 0u;
        QTest::newRow("no digits") << QByteArray("x_TIME") << 0u;
        QTest::newRow("more after the digits") << QByteArray("x_TIME12ab") << 0u;
        QTest::newRow("a sign") << QByteArray("x_TIME-12") << 0u;
        QTest::newRow("too large") << QByteArray("x_TIME4294967296") << 0u;
        QTest::newRow("zero, the current time") << QByteArray("x_TIME0") << 0u;
    }
    void launchTime()
    {
        QFETCH(QByteArray, startupId);
        QFETCH(quint32, time);
        QCOMPARE(platform::qt::launchTime(startupId), time);
    }
};

QTEST_GUILESS_MAIN(TestActivation)
#include "tst_activation.moc"
