/*
 * Pins down a text format of quoted strings, bare integers and #TRUE#/#FALSE# marks, split by
 * commas and line ends and held in Windows-1252 or UTF-8. Parsing is checked from byte arrays in
 * memory. The save and failure tests go through runFileOperation, which runs a lambda, returns
 * false when a FileError stops it and shows at most one box, recorded by ScriptedPlatform. A save
 * first shows its texts to a TextChoice, then builds a FieldWriter from it, writes lines and calls
 * close(). Relative file names resolve in a temporary folder, so makeDataDirectoryCurrent must run
 * after the TempDataDir is made and before the first file is opened.
 */
#include "common/DataDir.h"
#include "common/FieldFile.h"
#include "common/FileErrorRule.h"
#include "testing/TempDataDir.h"
#include "testing/ScriptedPlatform.h"

#include <QDir>
#include <QStringEncoder>
#include <QTest>

using namespace common;

// Lets a list of fields travel in a QVariant, as the "fields" column of writtenForms_data needs
// for addColumn and QFETCH. The macro specialises a Qt template, so it has to stand outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(QList<common::Field>)

namespace {

// Reads the kinds named in `kinds` ("text", "i16", "i32", "bool", "any") one after another.
QVariantList readAll(FieldReader& in, const QStringList& kinds)
{
    // Each call takes the next field from the reader, so the order of the kinds must be the order
    // of the fields in the data. When a read throws, the values gathered so far are lost with this
    // list.
    QVariantList values;
    // Both integer widths are put in the list as int, the type of the plain literals in the
    // tables. A name that matches none of the four tested here is read untyped, which is how "any"
    // is served.
    for (const QString& kind : kinds) {
        if (kind == u"text")
            values << in.readText();
        else if (kind == u"i16")
            values << QVariant::fromValue<int>(in.readInt16());
        else if (kind == u"i32")
            values << QVariant::fromValue<int>(in.readInt32());
        else if (kind == u"bool")
            values << in.readBool();
        else
            values << in.readUntyped();
    }
    return values;
}

// Works through Linux's /proc. Listing the folder takes a descriptor of its own, so the result is
// only good for comparing two calls, not as an exact count.
int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name. There is no shared init or cleanup: a test that touches the disk makes its own
// folder and platform, so no test relies on what another left behind.
class TestFieldFile : public QObject {
    Q_OBJECT
private slots:
    void writtenForms_data();
    void writtenForms();
    void reads_data();
    void reads();
    void readFailures_data();
    void readFailures();
    void encodingRoundTrip_data();
    void encodingRoundTrip();
    void aTextTheChoiceDidNotSeeFailsTheSave();
    void readsEitherEncoding_data();
    void readsEitherEncoding();

    void missingFileIsSilent();
    void shortFileShowsOneBoxAndKeepsWhatWasRead();
    void failedSaveLeavesOldFileWhole();
    void unwritableFileShowsTheSystemReason();
    void writingReplacesTheWholeFile();
    void fileOperationsUseTheDataDirectory();
};

// Each row is one line of the file with its exact bytes. Commas and line breaks inside a text are
// stored as they are, because the quotes around it mark where it ends; nothing is escaped.
void TestFieldFile::writtenForms_data()
{
    QTest::addColumn<QList<Field>>("fields");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text with a comma") << QList<Field>{Field::ofText("Smith, John")} << QByteArray("\"Smith, John\"\r\n");
    QTest::newRow("memo with CR LF and commas")
        << QList<Field>{Field::ofText("line one,\r\nline, two")} << QByteArray("\"line one,\r\nline, two\"\r\n");
    QTest::newRow("empty text") << QList<Field>{Field::ofText("")} << QByteArray("\"\"\r\n");
    QTest::newRow("negative") << QList<Field>{Field::ofInteger(-120)} << QByteArray("-120\r\n");
    QTest::newRow("zero") << QList<Field>{Field::ofInteger(0)} << QByteArray("0\r\n");
    QTest::newRow("true") << QList<Field>{Field::ofBoolean(true)} << QByteArray("#TRUE#\r\n");
    QTest::newRow("false") << QList<Field>{Field::ofBoolean(false)} << QByteArray("#FALSE#\r\n");
    QTest::newRow("two integers on one line") << QList<Field>{Field::ofInteger(5), Field::ofInteger(3)} << QByteArray("5,3\r\n");
    QTest::newRow("mixed line") << QList<Field>{Field::ofText("a"), Field::ofInteger(32767), Field::ofBoolean(false)}
                                << QByteArray("\"a\",32767,#FALSE#\r\n");
    // A typed double quote is stored as U+201D, which Windows-1252 holds as 0x94.
    QTest::newRow("double quote") << QList<Field>{Field::ofText("say \"hi\"")} << QByteArray("\"say \x94hi\x94\"\r\n");
}

void TestFieldFile::writtenForms()
{
    QFETCH(QList<Field>, fields);
    QFETCH(QByteArray, bytes);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // "W.DAT" below is a relative name, so the temporary folder has to be the current one before
    // the writer opens it.
    makeDataDirectoryCurrent();
    TextChoice texts;
    // The choice has to see the texts before the writer exists, since the encoding holds for the
    // whole file and cannot change halfway through.
    for (const Field& f : fields)
        texts.add(f.text);
    QVERIFY(runFileOperation(FileOp::Write, "W.DAT", [&] {
        FieldWriter out("W.DAT", texts);
        // The braced lists have a length fixed in the source, so each row size needs its own case.
        // A row with four fields would write no line and fail the byte comparison; add a case
        // along with such a row.
        switch (fields.size()) {
        case 1: out.writeLine({fields[0]}); break;
        case 2: out.writeLine({fields[0], fields[1]}); break;
        case 3: out.writeLine({fields[0], fields[1], fields[2]}); break;
        }
        // The save takes effect through close(). A lambda that leaves before it keeps the old
        // file, as failedSaveLeavesOldFileWhole shows.
        out.close();
    }));
    QCOMPARE(dir.read("W.DAT"), bytes);
}

// A comma and a line end separate fields equally well, so a reader need not know how the writer
// grouped them: "5,3" and "5", "3" on two lines give the same values.
void TestFieldFile::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QVariantList>("values");
    const QStringList two16{"i16", "i16"};
    QTest::newRow("5,3 on one line") << QByteArray("5,3\r\n") << two16 << QVariantList{5, 3};
    QTest::newRow("5 and 3 on two lines") << QByteArray("5\r\n3\r\n") << two16 << QVariantList{5, 3};
    QTest::newRow("last line without CR LF") << QByteArray("5\r\n3") << two16 << QVariantList{5, 3};
    QTest::newRow("last quoted text without CR LF") << QByteArray("\"a\"\r\n\"b c\"") << QStringList{"text", "text"}
                                                    << QVariantList{"a", "b c"};
    QTest::newRow("memo with commas and CR LF") << QByteArray("\"x, y\r\nz\",\"next\"\r\n") << QStringList{"text", "text"}
                                                << QVariantList{"x, y\r\nz", "next"};
    QTest::newRow("empty text") << QByteArray("\"\"\r\n7\r\n") << QStringList{"text", "i32"} << QVariantList{"", 7};
    QTest::newRow("negative 32-bit") << QByteArray("-120\r\n2147483647\r\n") << QStringList{"i32", "i32"}
                                     << QVariantList{-120, 2147483647};
    QTest::newRow("16-bit limits") << QByteArray("-32768,32767\r\n") << two16 << QVariantList{-32768, 32767};
    QTest::newRow("booleans") << QByteArray("#TRUE#\r\n#FALSE#\r\n") << QStringList{"bool", "bool"} << QVariantList{true, false};
    // The empty first line is a field and reads as 0, then comes 1, then the nothing between the
    // two commas as 0, then 2. Four reads therefore succeed on two visible numbers.
    QTest::newRow("empty line and double comma give empty fields")
        << QByteArray("\r\n1,,2\r\n") << QStringList{"i16", "i16", "i16", "i16"} << QVariantList{0, 1, 0, 2};
    QTest::newRow("blanks before a field are skipped") << QByteArray("  5,  \"a\"\r\n") << QStringList{"i16", "text"}
                                                       << QVariantList{5, "a"};
    QTest::newRow("unquoted text") << QByteArray("hello world,x\r\n") << QStringList{"text", "text"}
                                   << QVariantList{"hello world", "x"};
    // The form in the file decides the type: "500" in quotes stays text, bare 500 becomes a 64-bit
    // integer, and an empty line gives an invalid QVariant rather than 0 or an empty string.
    QTest::newRow("untyped of each form") << QByteArray("\"500\"\r\n#TRUE#\r\n500\r\n\r\n-3\r\n")
                                          << QStringList{"any", "any", "any", "any", "any"}
                                          << QVariantList{"500", true, qint64(500), QVariant(), qint64(-3)};
    // Only finite numbers count as numbers. 2.5e3 becomes the double 2500, but 1e400 is beyond a
    // double's range of about 1.8e308 and stays text, as do the words for infinity and
    // not-a-number.
    QTest::newRow("untyped words and overflow are text") << QByteArray("NaN\r\ninf\r\n-Infinity\r\n1e400\r\n2.5e3\r\n")
                                          << QStringList{"any", "any", "any", "any", "any"}
                                          << QVariantList{"NaN", "inf", "-Infinity", "1e400", 2500.0};
    QTest::newRow("lone LF of a hand edit ends a line") << QByteArray("5\n3\n") << two16 << QVariantList{5, 3};
    QTest::newRow("Windows-1252 byte last in the file") << QByteArray("Caf\xe9") << QStringList{"text"}
                                                        << QVariantList{QString::fromUtf8("Café")};
    // 0xC3 opens a two-byte UTF-8 sequence that never gets its second byte, so the data is not
    // UTF-8 and the byte is read as the Windows-1252 letter.
    QTest::newRow("UTF-8 cut short at the end") << QByteArray("x\xc3") << QStringList{"text"}
                                                << QVariantList{QString::fromUtf8("xÃ")};
    QTest::newRow("junk after a closing quote is dropped") << QByteArray("\"a\"xyz,\"b\"\r\n") << QStringList{"text", "text"}
                                                           << QVariantList{"a", "b"};
}

void TestFieldFile::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, kinds);
    QFETCH(QVariantList, values);
    // Reads from memory, so no data folder is needed. The name serves the error texts, which
    // readFailures checks.
    FieldReader in = FieldReader::fromBytes(bytes, "T.DAT");
    QCOMPARE(readAll(in, kinds), values);
}

// The limits are tried one step outside: 32767 and -32768 pass in reads_data, 32768 and -32769
// fail here. An empty file differs from an empty line: it has no field at all, so even a text read
// runs past the end.
void TestFieldFile::readFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<int>("code");
    QTest::newRow("ends one field early") << QByteArray("5\r\n") << QStringList{"i16", "i16"} << int(FileError::InputPastEnd);
    QTest::newRow("empty file") << QByteArray() << QStringList{"text"} << int(FileError::InputPastEnd);
    QTest::newRow("16-bit overflow") << QByteArray("32768\r\n") << QStringList{"i16"} << int(FileError::Overflow);
    QTest::newRow("16-bit underflow") << QByteArray("-32769\r\n") << QStringList{"i16"} << int(FileError::Overflow);
    QTest::newRow("32-bit overflow") << QByteArray("2147483648\r\n") << QStringList{"i32"} << int(FileError::Overflow);
    // Too long even for a 64-bit integer, yet it must still be reported as an overflow and not as
    // text that is no number.
    QTest::newRow("very long number") << QByteArray("99999999999999999999999\r\n") << QStringList{"i32"} << int(FileError::Overflow);
    QTest::newRow("word for a number") << QByteArray("abc\r\n") << QStringList{"i32"} << int(FileError::TypeMismatch);
    // A fraction is refused, not rounded to a whole number.
    QTest::newRow("fraction for a number") << QByteArray("1.5\r\n") << QStringList{"i32"} << int(FileError::TypeMismatch);
    QTest::newRow("word for a boolean") << QByteArray("yes\r\n") << QStringList{"bool"} << int(FileError::TypeMismatch);
}

void TestFieldFile::readFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, kinds);
    QFETCH(int, code);
    FieldReader in = FieldReader::fromBytes(bytes, "T.DAT");
    // The failure may come at any read in the list; in the first row 5 is read well and the second
    // read throws. QFAIL is reached only if nothing was thrown.
    try {
        readAll(in, kinds);
        QFAIL("the read did not fail");
    } catch (const FileError& e) {
        QCOMPARE(e.code(), code);
        QVERIFY2(e.description().contains("T.DAT"), qPrintable(e.description()));
    }
}

// Windows-1252 is expected where it can hold every text and the finished file would not pass for
// UTF-8; otherwise the whole file is UTF-8. What counts is the file's bytes together, quotes and
// line ends included, not each text alone.
void TestFieldFile::encodingRoundTrip_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("ascii") << QStringList{"Plain, text"} << QByteArray("windows-1252");
    QTest::newRow("western") << QStringList{QString::fromUtf8("Café Müller €5 – “ok”")} << QByteArray("windows-1252");
    QTest::newRow("cyrillic") << QStringList{QString::fromUtf8("Жанна Петрова")} << QByteArray("UTF-8");
    QTest::newRow("cjk and emoji") << QStringList{QString::fromUtf8("東京 🙂")} << QByteArray("UTF-8");
    // These Windows-1252 bytes happen to be valid UTF-8 ("é"): stored as UTF-8 to read back right.
    QTest::newRow("latin that looks like utf-8") << QStringList{QString::fromUtf8("Ã©")} << QByteArray("UTF-8");
    // A typed quote is stored as U+201D, byte 0x94: after "Ã" (0xC3) the two read as UTF-8 "Ô".
    QTest::newRow("a typed quote that makes utf-8") << QStringList{QString::fromUtf8("Ã\"")} << QByteArray("UTF-8");
    // Split over two texts the same bytes have a quote between them: no UTF-8.
    QTest::newRow("utf-8 look-alike split over two texts")
        << QStringList{QString::fromUtf8("Ã"), QString::fromUtf8("©")} << QByteArray("windows-1252");
    // The first text alone would fit Windows-1252, so a choice that stopped there would be unable
    // to store the last one.
    QTest::newRow("western first, cyrillic in the last text")
        << QStringList{QString::fromUtf8("Café"), QString(), QString::fromUtf8("Жанна")} << QByteArray("UTF-8");
    // The file as a whole is no UTF-8 (a lone 0xE9), so it reads back as Windows-1252.
    QTest::newRow("western, then a text that looks like utf-8")
        << QStringList{QString::fromUtf8("Café"), QString::fromUtf8("Ã©")} << QByteArray("windows-1252");
}

void TestFieldFile::encodingRoundTrip()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, encoding);
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    makeDataDirectoryCurrent();
    TextChoice choice;
    for (const QString& t : texts)
        choice.add(t);
    QVERIFY(runFileOperation(FileOp::Write, "X.DAT", [&] {
        FieldWriter out("X.DAT", choice);
        for (const QString& t : texts)
            out.writeLine({Field::ofText(t), Field::ofInteger(1)});
        out.close();
    }));
    // The expected bytes are built apart from the writer's file output: all lines are joined first
    // and then encoded in one go by Qt, so a change of encoding between lines would show.
    const QByteArray bytes = dir.read("X.DAT");
    QString whole;
    for (const QString& t : texts)
        whole += formatLine({Field::ofText(t), Field::ofInteger(1)});
    QStringEncoder expected(encoding.constData());
    QCOMPARE(bytes, QByteArray(expected.encode(whole)));

    QStringList back;
    QVERIFY(runFileOperation(FileOp::Read, "X.DAT", [&] {
        FieldReader in("X.DAT");
        for (qsizetype i = 0; i < texts.size(); ++i) {
            back += in.readText();
            QCOMPARE(in.readInt32(), 1);
        }
    }));
    // A straight quote does not come back as typed, since inside a field it would end the text.
    // The expected strings get the same U+201D that was stored.
    QStringList stored = texts;
    for (QString& t : stored)
        t.replace(u'"', QChar(0x201D));
    QCOMPARE(back, stored);
    QVERIFY(platform.boxes.isEmpty());
}

// The choice sees only "Cafe" and settles on an encoding without Cyrillic letters. Writing such a
// letter must then fail the save with a box, not put a substitute character in the file, and the
// old content stays.
void TestFieldFile::aTextTheChoiceDidNotSeeFailsTheSave()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    makeDataDirectoryCurrent();
    dir.write("X.DAT", "\"old\"\r\n");
    TextChoice choice;
    choice.add(QStringLiteral("Cafe"));
    QVERIFY(!runFileOperation(FileOp::Write, "X.DAT", [&] {
        FieldWriter out("X.DAT", choice);
        out.writeLine({Field::ofText(QString::fromUtf8("Жанна"))});
        out.close();
    }));
    QCOMPARE(platform.boxes.size(), 1);
    QCOMPARE(dir.read("X.DAT"), QByteArray("\"old\"\r\n"));
}

void TestFieldFile::readsEitherEncoding_data()
{
    QTest::addColumn<QByteArray>("text");  // the bytes of one quoted field
    QTest::addColumn<QString>("expected");
    const QByteArray ascii(40000, 'a'); // past the reader's first pieces
    const QString asciiText(40000, u'a');
    QTest::newRow("Windows-1252") << QByteArray("Caf\xe9 \x80") << QString::fromUtf8("Café €");
    QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 \xe2\x82\xac") << QString::fromUtf8("Café €");
    QTest::newRow("UTF-8 after 40000 ASCII bytes") << ascii + "\xc3\xa9" << asciiText + QString::fromUtf8("é");
    // A lone 0xE9 followed by the closing quote is no UTF-8, and the reader learns this only after
    // 40000 bytes that fit both encodings.
    QTest::newRow("Windows-1252 after 40000 ASCII bytes") << ascii + "\xe9" << asciiText + QString::fromUtf8("é");
    // The first bytes past ASCII read as UTF-8; one far behind them does not: all is Windows-1252.
    QTest::newRow("UTF-8 look-alike first, Windows-1252 40000 bytes on")
        << "\xc3\xa9" + ascii + "\xe9" << QString::fromUtf8("Ã©") + asciiText + QString::fromUtf8("é");
    // The reader's pieces are 16 KB: a sequence cut by the end of one.
    QTest::newRow("UTF-8 cut by a piece's end")
        << QByteArray(16 * 1024 - 2, 'b') + "\xe2\x82\xac" << QString(16 * 1024 - 2, u'b') + QString::fromUtf8("€");
    // 0xE2 0x82 are the first two of the three bytes of a euro sign. The closing quote follows
    // instead of the third, so both are read as Windows-1252 characters.
    QTest::newRow("UTF-8 cut short at the very end") << ascii + "\xe2\x82" << asciiText + QString::fromUtf8("â‚");
    // U+FEFF in a text is a character like any other; only at a file's very start is it a mark.
    QTest::newRow("U+FEFF the first character past ASCII") << QByteArray("Ann\xef\xbb\xbfSmith")
                                                           << QString::fromUtf8("Ann\uFEFFSmith");
    QTest::newRow("U+FEFF past ASCII 40000 bytes on") << ascii + "\xef\xbb\xbf\xc3\xa9"
                                                      << asciiText + QChar(0xFEFF) + QString::fromUtf8("é");
}

void TestFieldFile::readsEitherEncoding()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    // The opening quote moves the text on by one byte. In the row with 16382 letters the quote and
    // letters fill 16383 bytes, so 0xE2 is the last byte of the first 16384 and its two followers
    // start the next piece. The 7 behind the text shows that the reader stopped at the right
    // place.
    const QByteArray bytes = "\"" + text + "\"\r\n7\r\n";
    FieldReader fromMemory = FieldReader::fromBytes(bytes, "A.DAT");
    QCOMPARE(fromMemory.readText(), expected);
    QCOMPARE(fromMemory.readInt32(), 7);
    testing::TempDataDir dir;
    dir.write("A.DAT", bytes);
    // The same bytes must read alike from disk. The full path makes the current folder irrelevant
    // here.
    FieldReader fromFile(dir.path("A.DAT"));
    QCOMPARE(fromFile.readText(), expected);
    QCOMPARE(fromFile.readInt32(), 7);
}

// A missing file counts as a failed read but brings no box. The exception comes before the
// assignment, so the caller's value of 42 survives.
void TestFieldFile::missingFileIsSilent()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    makeDataDirectoryCurrent();
    qint32 value = 42;
    QVERIFY(!runFileOperation(FileOp::Read, "NONE.DAT", [&] {
        FieldReader in("NONE.DAT");
        value = in.readInt32();
    }));
    QCOMPARE(value, 42);
    QVERIFY(platform.boxes.isEmpty());
}

void TestFieldFile::shortFileShowsOneBoxAndKeepsWhatWasRead()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    dir.write("S.DAT", "11\r\n22\r\n");
    makeDataDirectoryCurrent();
    // The starting values tell the outcomes apart: a and b keep what was read before the failure,
    // as nothing is rolled back, while c stays -1 because its read throws before assigning.
    qint32 a = 0, b = 0, c = -1;
    const int before = openDescriptors();
    QVERIFY(!runFileOperation(FileOp::Read, "S.DAT", [&] {
        FieldReader in("S.DAT");
        a = in.readInt32();
        b = in.readInt32();
        c = in.readInt32();
    }));
    // The reader was left by an exception, so this shows that its destructor still closed the
    // file.
    QCOMPARE(openDescriptors(), before);
    QCOMPARE(a, 11);
    QCOMPARE(b, 22);
    QCOMPARE(c, -1);
    QCOMPARE(platform.boxes.size(), 1);
    QCOMPARE(platform.boxes[0].code, 0);
    QCOMPARE(platform.boxes[0].title, QString());
    QVERIFY(platform.boxes[0].prompt.contains("S.DAT"));
}

void TestFieldFile::failedSaveLeavesOldFileWhole()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    const QByteArray old = "\"old\"\r\n\"content\"\r\n";
    dir.write("K.DAT", old);
    makeDataDirectoryCurrent();
    // Throwing by hand after a line is written, but before close(), acts out a disk that fills up
    // midway. The box must show the exception's own text unchanged.
    QVERIFY(!runFileOperation(FileOp::Write, "K.DAT", [&] {
        FieldWriter out("K.DAT");
        out.writeLine({Field::ofText("new")});
        throw FileError(FileError::DiskFull, "No space left on device");
    }));
    QCOMPARE(dir.read("K.DAT"), old);
    QCOMPARE(platform.boxes.size(), 1);
    QCOMPARE(platform.boxes[0].prompt, QString("No space left on device"));
    // No half-written replacement is left beside it.
    QCOMPARE(QDir(dir.path(".")).entryList(QDir::Files), QStringList{"K.DAT"});
}

// Only the start of the message is compared, because the rest is the system's wording. The folder
// in the file's place must still be there afterwards.
void TestFieldFile::unwritableFileShowsTheSystemReason()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    QVERIFY(QDir(dir.path(".")).mkdir("D.DAT")); // a folder where the file should be
    makeDataDirectoryCurrent();
    QVERIFY(!runFileOperation(FileOp::Write, "D.DAT", [&] {
        FieldWriter out("D.DAT");
        out.writeLine({Field::ofInteger(1)});
        out.close();
    }));
    QCOMPARE(platform.boxes.size(), 1);
    QVERIFY2(platform.boxes[0].prompt.startsWith("Cannot write \"D.DAT\": "), qPrintable(platform.boxes[0].prompt));
    QVERIFY(QFileInfo(dir.path("D.DAT")).isDir());
}

void TestFieldFile::writingReplacesTheWholeFile()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // The old file has 15 bytes and the new one 3, so any old tail left behind by writing over it
    // in place would show up.
    dir.write("R.DAT", "1\r\n2\r\n3\r\n4\r\n5\r\n");
    makeDataDirectoryCurrent();
    QVERIFY(runFileOperation(FileOp::Write, "R.DAT", [&] {
        FieldWriter out("R.DAT");
        out.writeLine({Field::ofInteger(9)});
        out.close();
    }));
    QCOMPARE(dir.read("R.DAT"), QByteArray("9\r\n"));
}

void TestFieldFile::fileOperationsUseTheDataDirectory()
{
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    // Moves away first, so that the check cannot pass on a current folder left from before. Both
    // paths are made canonical because the temporary folder may be reached through a link.
    QDir::setCurrent(QDir::tempPath());
    makeDataDirectoryCurrent();
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(dir.path(".")).canonicalFilePath());
}

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestFieldFile)
#include "tst_fieldfile.moc"
