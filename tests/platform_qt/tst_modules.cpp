// What the program does when a module it loads at the first use is not there or is no module:
// the print says why in its error box, the secret store counts as none, nothing crashes. (The
// modules themselves are loaded by the built program in e2e/modules.sh.)
#include "platform/PrinterSurface.h"
#include "platform_qt/ModulePrinter.h"
#include "platform_qt/Modules.h"
#include "platform_qt/QtPlatform.h"
#include "testing/RecordingPrinter.h"
#include "testing/ScriptedPlatform.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

class TestModules : public QObject {
    Q_OBJECT
private slots:
    void entryOfNoModule_data();
    void entryOfNoModule();
    void printWithoutModule();
    void secretsWithoutModule();
};

void TestModules::entryOfNoModule_data()
{
    QTest::addColumn<QByteArray>("content"); // of the file standing as the module; null: none
    QTest::addColumn<QString>("said");
    QTest::newRow("not there") << QByteArray() << QStringLiteral("vantorel-tst-%1.so is not installed (looked in ");
    QTest::newRow("not a library") << QByteArray("not a module\n") << QStringLiteral("vantorel-tst-%1.so");
}

void TestModules::entryOfNoModule()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    const QString module = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QTest::currentDataTag()).replace(u' ', u'-');
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/vantorel-tst-%1.so").arg(module));
    if (!content.isNull()) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
    }
    QString why;
    const QByteArray name = QStringLiteral("tst-%1").arg(module).toUtf8();
    const QFunctionPointer entry = platform::qt::moduleEntry(name.constData(), "entry", &why);
    file.remove();
    QVERIFY(!entry);
    QVERIFY2(why.contains(said.arg(module)), qPrintable(why));
}

void TestModules::printWithoutModule()
{
    testing::ScriptedPlatform platform;
    testing::RecordingPrinter outer;
    {
        platform::qt::ModulePrinter printer;
        QCOMPARE(&platform::printer(), &printer);
        // Throwing away a document never begun loads nothing and fails nothing.
        printer.Abandon();
        const bool printed = platform::runPrintJob([](platform::PrinterSurface& surface) {
            surface.PrintSetup(QString());
            surface.PrintLine(QStringLiteral("never"));
            surface.EndDoc();
        });
        QVERIFY(!printed);
        QCOMPARE(platform.boxes.size(), 1);
        QVERIFY2(platform.boxes[0].prompt.startsWith(QStringLiteral("A printing error has occured!")), qPrintable(platform.boxes[0].prompt));
        QVERIFY2(platform.boxes[0].prompt.contains(QStringLiteral("Printing could not start: vantorel-print.so is not installed")),
                 qPrintable(platform.boxes[0].prompt));
    }
    QCOMPARE(&platform::printer(), &outer);
    QVERIFY(outer.Transcript.isEmpty());
}

void TestModules::secretsWithoutModule()
{
    platform::qt::QtPlatform platform(QStringLiteral("Vantorel"));
    int answers = 0;
    bool read = false;
    bool stored = true;
    platform.readSecret(QStringLiteral("ann@example.org"), [&](platform::Platform::SecretAnswer answer, const QString& secret) {
        ++answers;
        read = answer == platform::Platform::SecretAnswer::NoStore && secret.isEmpty();
    });
    platform.writeSecret(QStringLiteral("ann@example.org"), QStringLiteral("pass"), [&](bool done) {
        ++answers;
        stored = done;
    });
    // Answered from the event loop, never inside the call.
    QCOMPARE(answers, 0);
    QTRY_COMPARE(answers, 2);
    QVERIFY(read);
    QVERIFY(!stored);
}

QTEST_MAIN(TestModules)
#include "tst_modules.moc"
