// Contacts in and out: what files of other programs give, what bad files are told, and the two
// File menu entries of the address book window.
#include "BookFixture.h"
#include "address/forms/AddressForms.h"
#include "platform/Busy.h"
#include "address/AddressStore.h"
#include "address/Contacts.h"
#include "address/ContactsCommands.h"
#include "address/forms/frmAddressBook.h"
#include "testing/TempDataDir.h"
#include "platform_qt/QtPlatform.h"
#include "testing/ScriptedPlatform.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

using namespace address;

namespace {

using Records = QList<QStringList>;

// Pads the list with empty strings up to AddressRecord::fieldCount, so a row need only give the
// fields up to its last filled one: rec({"Ann"}) is a record with a name and eleven empty fields.
// A longer list would not be cut. The order is the one fieldNamed() lists, from the name at 0 to
// the memo at 11.
QStringList rec(std::initializer_list<QString> given)
{
    QStringList r(given);
    // Without the padding, reading() would index past the end of a short list, as it compares by
    // number up to fieldCount.
    while (r.size() < AddressRecord::fieldCount)
        r += QString();
    return r;
}

// Gives a literal written with bare \n the CRLF line ends of a vCard file. The text must not hold
// a \r\n already, since that would come out as \r\r\n, and it ends at its first NUL.
QByteArray crlf(const char* text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// Makes the text of an ADDRESS.DAT with the given number of records: a line with the count and the
// current record, then twelve quoted lines a record, of which only the name is filled. bookFile(2)
// starts with 2,1 and then "Person 1".
QByteArray bookFile(int records)
{
    // The second number is the record shown on opening, counted from 1; an empty book has 0 there,
    // so the line is 0,0.
    QByteArray out = QByteArray::number(records) + "," + QByteArray::number(records ? 1 : 0) + "\r\n";
    for (int i = 0; i < records; ++i) {
        out += "\"Person " + QByteArray::number(i + 1) + "\"\r\n";
        // Starts at 1 because the name, field 0, is already written; the eleven empty lines make
        // up the twelve that a record takes. One line too few would shift each record after it.
        for (int f = 1; f < 12; ++f)
            out += "\"\"\r\n";
    }
    return out;
}

// Two cards with data that is left out between them: a photo of `bytes` base64 characters, on
// one line or folded.
QByteArray cardsAroundAPhoto(const QByteArray& photoHead, qsizetype bytes, bool folded)
{
    // The photo stands inside the first card, so finding Ann and Bob shows that the reader passed
    // over the data, still saw the END:VCARD after it and went on to the next card.
    QByteArray photo = photoHead;
    // Sets aside about the final size, with three more bytes for each fold, so that megabytes
    // added one character at a time do not keep moving the buffer. It is no limit: the appends
    // below may grow past it.
    photo.reserve(photoHead.size() + bytes + bytes / 74 * 3 + 2);
    for (qsizetype i = 0; i < bytes; ++i) {
        // True for i = 0 too, so folded data begins on a continuation line and the head stands
        // alone on its own. Each line is then a space and 74 characters, 75 octets in all.
        if (folded && i % 74 == 0)
            photo += "\r\n ";
        // Runs through the 64 characters of base64 over and over, so the data holds nothing that
        // could be taken for a line end, a colon or the end of the card.
        photo += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64];
    }
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Archer\r\n" + photo
           + "\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Baker\r\nEND:VCARD\r\n";
}

// A CSV file past the start that the format is told from, cut there inside a two-byte character.
QByteArray csvCutInACharacter()
{
    // A longer memo for Bob moves the rows after it by one byte a try. A row has 13 bytes with a
    // \xC3 at offsets 0, 5, 7 and 9, so with the cut among the rows at most five tries, pad 0 to
    // 4, bring one of them to it.
    for (int pad = 0;; ++pad) {
        QByteArray file = "Name,Memo\r\nBob," + QByteArray(pad, 'x') + "\r\n";
        // Goes at least 100 bytes past kStartBytes, so the start the reader looks at is truly only
        // part of the file.
        while (file.size() < contacts::kStartBytes + 100)
            file += "\xC3\x85sa,\xC3\x85\xC3\x85\xC3\x85\r\n";
        // \xC3 is the first byte of a two-byte character. As the last byte of the start it leaves
        // the second byte outside, which must not be taken for a sign that the file is not UTF-8.
        if (file[contacts::kStartBytes - 1] == '\xC3')
            return file;
    }
}

// A card from a phone with much that has no field here: a second email, a birthday, a web page,
// a photo, the phone maker's own properties, a mobile number and no home one.
const QByteArray kRichCard = crlf(
    "BEGIN:VCARD\nVERSION:4.0\nPRODID:-//Example//Phone 1.0//EN\nUID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\n"
    "FN:Ann Smith\nN:Smith;Ann;Q.;Dr.;\nORG:Acme;Sales\nTEL;TYPE=cell:+1 555 0100\n"
    "TEL;TYPE=work;VALUE=uri:tel:+1-555-0199\nEMAIL;TYPE=home:ann@home.example\n"
    "EMAIL;TYPE=work;PREF=1:ann@acme.example\n"
    "ADR;TYPE=home;LABEL=\"1 Main St\\nSpringfield\":;;1 Main St;Springfield;IL;62701;USA\nBDAY:19800501\n"
    "URL:https://ann.example/%7Eann\nPHOTO:data:image/png;base64,iVBORw0KGgo=\n"
    "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Annie;1;;;;;;;;;;;;;\nNOTE:Likes tea\\, and cake\n"
    "REV:20240101T120000Z\nEND:VCARD\n");

// An old phone's card: quoted-printable in a charset of its own, bare types, a web address
// with a comma (a URI, whose commas are no list), a base64 photo.
const QByteArray kOldCard = crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\n"
                                 "TEL;HOME;VOICE:+49 30 1234\nTEL;CELL:+49 170 5555\nX-IRMC-LUID:0002000001CF\n"
                                 "URL:http://example.de/a,b\n"
                                 "PHOTO;ENCODING=BASE64;TYPE=JPEG:\n /9j/4AAQSkZJRg==\n\nEND:VCARD\n");

// A file's content lines, unfolded; a file that is not UTF-8 read as Latin-1. A blank line ends
// a line, whatever comes after it.
QStringList unfolded(const QByteArray& file)
{
    // The decoder notes bad sequences while it decodes, so hasError() means something only after
    // decode() has run.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(file);
    if (utf8.hasError())
        text = QString::fromLatin1(file);
    QStringList lines;
    // Remembers whether the line before was empty. Empty lines are not put in the list, so the
    // list itself could not tell that a continuation had been cut off.
    bool blank = false;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        // Takes off just one space, the one that folding put in; a second one belongs to the text.
        // The old card's "PHOTO;ENCODING=BASE64;TYPE=JPEG:" and its indented next line become one
        // entry this way.
        if (line.startsWith(u' ') && !lines.isEmpty() && !blank)
            lines.last() += line.mid(1);
        else if (!line.isEmpty())
            lines += line;
        // Set after the line is dealt with, so that the test above sees the state of the line
        // before and not of this one.
        blank = line.isEmpty();
    }
    return lines;
}

// Turns a field's name as the edits write it into its number in AddressRecord, by its place in the
// list. The list must therefore keep the order of the record's fields. A name that is not in it
// gives -1, which is no field.
int fieldNamed(const QString& name)
{
    static const QStringList names{"Name",      "Company",   "Phone",     "Work Phone", "Email",     "Fax",
                                   "Address 1", "Address 2", "Address 3", "Address 4",  "Address 5", "Memo"};
    return int(names.indexOf(name));
}

// Two cards without a UID, so an import can tell them from contacts in the book only by their
// fields. Ann has a home number and Bob only a name, which the import tests look for in the window
// and the store.
const QByteArray kTwoCards = crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Ann Smith\nTEL;TYPE=home:555-1\nEND:VCARD\n"
                                  "BEGIN:VCARD\nVERSION:4.0\nFN:Bob Jones\nEND:VCARD\n");

// The address book window on a data folder of its own and a scripted platform, with two helpers
// for what most of the window tests do: lay out a file to import, and look at what the user was
// told.
struct Window : BookFixture {
    // Writes the bytes into the test's data folder and gives back the full path, ready to be
    // queued as the answer to a file dialog.
    QString file(const char* name, const QByteArray& bytes) const
    {
        dir.write(name, bytes);
        return dir.path(name);
    }
    // The text of the message boxes shown so far, oldest first. Comparing the whole list checks
    // their number too: one box too many fails the test as well as a wrong text.
    QStringList prompts() const
    {
        QStringList out;
        for (const auto& b : platform.boxes)
            out += b.prompt;
        return out;
    }
};

} // namespace

// Qt Test runs the private slots as tests, in the order declared; a slot whose name ends in _data
// is not a test but fills the table for the one before that ending, which then runs once a row and
// gets its values with QFETCH.
class TestContacts : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void badFiles_data();
    void badFiles();
    void exportTarget_data();
    void exportTarget();
    void vcardLinesAreFoldedAt75Octets();
    void keptQuotedPrintableLines_data();
    void keptQuotedPrintableLines();
    void keptCardThroughAnEdit_data();
    void keptCardThroughAnEdit();
    void ownCardIsNotKept();
    void phonesByType_data();
    void phonesByType();

    // From here on the tests go through the book, by the window's menu entries or by
    // importContactsFrom() and exportContactsTo(). The last one needs no book, only a message box.
    void menuEntries();
    void importAppendsAndShowsTheFirst();
    void importOfABadFileChangesNothing();
    void importFillsTheBookUpToItsLimit_data();
    void importFillsTheBookUpToItsLimit();
    void importShowsProgressForALargeFile();
    void reimport_data();
    void reimport();
    void commandsWaitWhileTheBookIsBusy();
    void exportWritesTheFormatOfTheName();
    void exportOfAnEmptyBook();
    void exportAsksBeforeReplacingAFileWithAddedExtension();
    void promptsArePlainText();
};

// Each row is a file with the records it must give, in file order. Data without a field of its own
// is expected in the memo as "Label: value" lines, after the text of the file's own note.
void TestContacts::reading_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Records>("records");
    // The kinds of thing dropped altogether, one entry for each time, such as "group" twice for
    // two group cards. Unlike what is in "kept", they cannot be exported again.
    QTest::addColumn<QStringList>("skipped");
    QTest::addColumn<QStringList>("kept"); // for export, never shown

    // The first work number is the Work Phone, and its ";ext=102" stays with it. The second goes
    // to the memo under the types that still tell something, "cell, video, text": work is in the
    // label already and voice says nothing. City, region and code share an address line, "Quebec,
    // QC G1V 2M2".
    QTest::newRow("RFC 6350 author's card") << crlf(
        "BEGIN:VCARD\nVERSION:4.0\nFN:Simon Perreault\nN:Perreault;Simon;;;ing. jr,M.Sc.\nBDAY:--0203\n"
        "ANNIVERSARY:20090808T1430-0500\nGENDER:M\nLANG;PREF=1:fr\nLANG;PREF=2:en\nORG;TYPE=work:Viagenie\n"
        "ADR;TYPE=work:;Suite D2-630;2875 Laurier;\n Quebec;QC;G1V 2M2;Canada\n"
        "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-418-656-9254;ext=102\n"
        "TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\":tel:+1-418-262-6501\n"
        "EMAIL;TYPE=work:simon.perreault@viagenie.ca\nGEO;TYPE=work:geo:46.772673,-71.282945\n"
        "KEY;TYPE=work;VALUE=uri:\n http://www.viagenie.ca/simon.perreault/simon.asc\nTZ:-0500\n"
        "URL;TYPE=home:http://nomis80.org\nEND:VCARD\n")
        << Records{rec({"Simon Perreault", "Viagenie", "", "+1-418-656-9254;ext=102", "simon.perreault@viagenie.ca", "",
                        "Suite D2-630", "2875 Laurier", "Quebec, QC G1V 2M2", "Canada", "",
                        "Work Phone (cell, video, text): +1-418-262-6501\r\nBirthday: --0203\r\n"
                        "Anniversary: 20090808T1430-0500\r\nGender: M\r\nLanguage: fr\r\nLanguage: en\r\n"
                        "Location (work): geo:46.772673,-71.282945\r\n"
                        "Key (work): http://www.viagenie.ca/simon.perreault/simon.asc\r\nTime zone: -0500\r\n"
                        "Web (home): http://nomis80.org"})}
        << QStringList{} << QStringList{};
    // The folded NOTE line begins with two spaces; unfolding takes one and the other parts the
    // words. The address comes from the parts of ADR and not from LABEL, as the single space
    // before the postal code shows. The email with PREF=1 wins though it stands second.
    QTest::newRow("RFC 6350 escapes, folding and a quoted parameter") << crlf(
        "BEGIN:VCARD\nVERSION:4.0\nFN:Mr. John Q. Public\\, Esq.\nNOTE:This is a long description\n"
        "  that exists on a long line.\\nAnd a second\\, with a comma\\; and more.\n"
        "ADR;GEO=\"geo:12.3457,78.910\";LABEL=\"Mr. John Q. Public, Esq.\\nMail Drop: TNE QB\\n123 Main Street\\n"
        "Any Town, CA  91921-1234\\nU.S.A.\":;;123 Main Street;Any Town;CA;91921-1234;U.S.A.\n"
        "EMAIL;PREF=2:second@example.com\nEMAIL;PREF=1:first@example.com\nEND:VCARD\n")
        << Records{rec({"Mr. John Q. Public, Esq.", "", "", "", "first@example.com", "", "123 Main Street",
                        "Any Town, CA 91921-1234", "U.S.A.", "", "",
                        "This is a long description that exists on a long line.\r\nAnd a second, with a comma; "
                        "and more.\r\nEmail: second@example.com"})}
        << QStringList{} << QStringList{};
    // BEGIN and END are matched in any case, and a blank line between cards is allowed. PREF among
    // an email's types picks it over the other. The space in "CA; 94043" is trimmed, so the line
    // reads "Mountain View, CA 94043".
    QTest::newRow("RFC 2426 two cards of 3.0") << crlf(
        "BEGIN:vCard\nVERSION:3.0\nFN:Frank Dawson\nORG:Lotus Development Corporation\n"
        "ADR;TYPE=WORK,POSTAL,PARCEL:;;6544 Battleford Drive\n ;Raleigh;NC;27613-3502;U.S.A.\n"
        "TEL;TYPE=VOICE,MSG,WORK:+1-919-676-9515\nTEL;TYPE=FAX,WORK:+1-919-676-9564\n"
        "EMAIL;TYPE=INTERNET,PREF:Frank_Dawson@Lotus.com\nEMAIL;TYPE=INTERNET:fdawson@earthlink.net\n"
        "URL:http://home.earthlink.net/~fdawson\nEND:vCard\n\n"
        "BEGIN:vCard\nVERSION:3.0\nFN:Tim Howes\nORG:Netscape Communications Corp.\n"
        "ADR;TYPE=WORK:;;501 E. Middlefield Rd.;Mountain View;\n CA; 94043;U.S.A.\n"
        "TEL;TYPE=VOICE,MSG,WORK:+1-415-937-3419\nTEL;TYPE=FAX,WORK:+1-415-528-4164\n"
        "EMAIL;TYPE=INTERNET:howes@netscape.com\nEND:vCard\n")
        << Records{rec({"Frank Dawson", "Lotus Development Corporation", "", "+1-919-676-9515", "Frank_Dawson@Lotus.com",
                        "+1-919-676-9564", "6544 Battleford Drive", "Raleigh, NC 27613-3502", "U.S.A.", "", "",
                        "Email: fdawson@earthlink.net\r\nWeb: http://home.earthlink.net/~fdawson"}),
                   rec({"Tim Howes", "Netscape Communications Corp.", "", "+1-415-937-3419", "howes@netscape.com",
                        "+1-415-528-4164", "501 E. Middlefield Rd.", "Mountain View, CA 94043", "U.S.A."})}
        << QStringList{} << QStringList{};
    // The card has no FN, so the name is made from N, given name first. =FC is a u-umlaut and =80
    // the euro sign in Windows-1252. The "=" at the end of the note's first line is a soft break,
    // so only the =0D=0A before it makes a new line. A number both WORK and FAX is the Fax.
    QTest::newRow("2.1 from an old phone: quoted-printable Windows-1252, a photo") << crlf(
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\n"
        "TEL;HOME;VOICE:+49 30 1234\nTEL;CELL:+49 170 5555\nTEL;WORK;FAX:+49 30 9999\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=windows-1252:Gr=FC=DFe aus K=F6ln =80 5=0D=0A=\nzweite Zeile\n"
        "PHOTO;ENCODING=BASE64;TYPE=JPEG:\n /9j/4AAQSkZJRgABAQEASABIAAD/2wBDAP\n //////////////////////////////\n\n"
        "END:VCARD\n")
        << Records{rec({"Jürgen Müller", "", "+49 30 1234", "", "", "+49 30 9999", "", "", "", "", "",
                        "Grüße aus Köln € 5\r\nzweite Zeile\r\nPhone (cell): +49 170 5555"})}
        << QStringList{} << QStringList{"photo"};
    // The colon in "app:1" is inside quotes and must not end the head of the line. If it did, the
    // encoding after it would go unseen and the note would keep its =0D=0A as text.
    QTest::newRow("quoted-printable after a quoted parameter with a colon") << crlf(
        "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nNOTE;X-FROM=\"app:1\";ENCODING=QUOTED-PRINTABLE:one=0D=0A=\ntwo\nEND:VCARD\n")
        << Records{rec({"Ann", "", "", "", "", "", "", "", "", "", "", "one\r\ntwo"})} << QStringList{} << QStringList{};
    // The attached card has a BEGIN, an FN and an END of its own. None of them may touch the card
    // around it: the name stays, and the EMAIL after the inner END still belongs to the outer
    // card.
    QTest::newRow("2.1 in UTF-8 quoted-printable, an attached card") << crlf(
        "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=B1=B1=E7=94=B0 =E5=A4=AA=E9=83=8E\n"
        "AGENT:\nBEGIN:VCARD\nVERSION:2.1\nFN:Assistant\nEND:VCARD\nEMAIL;INTERNET:taro@example.jp\nEND:VCARD\n")
        << Records{rec({"山田 太郎", "", "", "", "taro@example.jp"})} << QStringList{"attached card"} << QStringList{};
    // A group is no person and gives no record, whichever way it is marked. KIND:individual is the
    // ordinary case and must not be caught by the same test, so one record is left of three cards.
    QTest::newRow("groups among people: 4.0's and Apple's") << crlf(
        "BEGIN:VCARD\nVERSION:4.0\nKIND:group\nFN:Book club\nMEMBER:urn:uuid:03a0e51f-d1aa-4385-8a53-e29025acd8af\n"
        "END:VCARD\nBEGIN:VCARD\nVERSION:4.0\nKIND:individual\nFN:Ann\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\n"
        "X-ADDRESSBOOKSERVER-KIND:group\nFN:Family\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:1\nEND:VCARD\n")
        << Records{rec({"Ann"})} << QStringList{"group", "group"} << QStringList{};
    // The bytes are not valid UTF-8, so a 3.0 card is read as Windows-1252 instead. \x93, \x94 and
    // \x80 tell it from Latin-1, where they are control characters and not curly quotes and a euro
    // sign.
    QTest::newRow("3.0 in Windows-1252, not UTF-8") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ren\xE9\x20M\xFCller\r\n"
                                                                 "NOTE:\x93quoted\x94 \x80\r\nEND:VCARD\r\n")
                                                    << Records{rec({"René Müller", "", "", "", "", "", "", "", "", "",
                                                                    "", "“quoted” €"})}
                                                    << QStringList{} << QStringList{};
    // The label stands on a line of its own and belongs to the URL through the shared prefix
    // "item1". The memo shows it without the signs around it and in small letters, "Web
    // (homepage)".
    QTest::newRow("4.0 embedded photo and an Apple label") << crlf(
        "BEGIN:VCARD\nVERSION:4.0\nFN:Eve\nPHOTO:data:image/png;base64,iVBORw0KGgo=\n"
        "item1.URL:https://eve.example\nitem1.X-ABLabel:_$!<HomePage>!$_\nEND:VCARD\n")
        << Records{rec({"Eve", "", "", "", "", "", "", "", "", "", "", "Web (homepage): https://eve.example"})}
        << QStringList{} << QStringList{"photo"};
    // A folded name and a quoted-printable note with a soft break, with each line end as a CRLF
    // file converted once more has it (CR CR LF), and as an old Mac wrote it (CR).
    const QByteArray foldedAndSoft(
        "BEGIN:VCARD\nVERSION:2.1\nFN:Ann Arch\n er\n"
        "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=CE=93=CE=B9=CF=8E=CF=81=CE=B3=CE=BF=CF=82 =\n"
        "=CE=A0=CE=B1=CF=80=CE=B1=CE=B4=CF=8C=CF=80=CE=BF=CF=85=CE=BB=CE=BF=CF=82\nEND:VCARD\n");
    // One expected record for both rows below. "Ann Arch" and "er" join without a space, as the
    // only one there is the fold's, while the two Greek names keep the space that stands before
    // the soft break.
    const Records annArcher{rec({"Ann Archer", "", "", "", "", "", "", "", "", "", "", "Γιώργος Παπαδόπουλος"})};
    QTest::newRow("CR CR LF line ends") << QByteArray(foldedAndSoft).replace("\n", "\r\r\n") << annArcher
                                        << QStringList{} << QStringList{};
    QTest::newRow("CR line ends") << QByteArray(foldedAndSoft).replace("\n", "\r") << annArcher << QStringList{}
                                  << QStringList{};
    // The encoder writes no byte-order mark unless told to, so FF FE is put in front by hand; that
    // mark is what tells the reader the encoding. The name begins with a letter that is in neither
    // Latin-1 nor Windows-1252.
    QTest::newRow("UTF-16 with a byte-order mark") << [] {
        QStringEncoder utf16(QStringConverter::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(utf16.encode(QStringLiteral(
                                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Łukasz\r\nEND:VCARD\r\n")));
    }() << Records{rec({"Łukasz"})} << QStringList{} << QStringList{};

    // " ::: " parts several values in one cell: the first mobile number becomes the Phone, as
    // there is no home number, and the second goes to the memo. The address comes from its parts,
    // since "USA" is not in the formatted text. "* myContacts" is a label every contact may have
    // and is left out.
    QTest::newRow("Google CSV") << QByteArray(
        "First Name,Middle Name,Last Name,Phonetic First Name,Nickname,File As,Organization Name,Organization Title,"
        "Birthday,Notes,Labels,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,Phone 1 - Label,"
        "Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,Address 1 - Formatted,Address 1 - Street,"
        "Address 1 - City,Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,Address 1 - Country,"
        "Address 1 - Extended Address\n"
        "Ann,,Smith,,Annie,,Acme,Engineer,1980-05-01,\"Likes tea\nand cake\",* myContacts,* Home,ann@home.example,"
        "Work,ann@acme.example,Mobile,+1 555 0100 ::: +1 555 0101,Work Fax,+1 555 0199,Home,\"1 Main St\n"
        "Springfield, IL 62701\",1 Main St,Springfield,,IL,62701,USA,\n")
        << Records{rec({"Ann Smith", "Acme", "+1 555 0100", "", "ann@home.example", "+1 555 0199", "1 Main St",
                        "Springfield, IL 62701", "USA", "", "",
                        "Likes tea\r\nand cake\r\nPhone (Mobile): +1 555 0101\r\nEmail (Work): ann@acme.example\r\n"
                        "Nickname: Annie\r\nOrganization Title: Engineer\r\nBirthday: 1980-05-01"})}
        << QStringList{} << QStringList{};
    // The name is put together from title, first, middle and last name and suffix. The street is a
    // quoted field with a line break in it, so it fills two address lines. The home address takes
    // the address fields, and the business one goes to the memo on a single line.
    QTest::newRow("Outlook CSV in Windows-1252") << QByteArray(
        "First Name,Middle Name,Last Name,Title,Suffix,Company,Job Title,E-mail Address,E-mail 2 Address,Home Phone,"
        "Mobile Phone,Business Phone,Business Fax,Home Street,Home City,Home State,Home Postal Code,Home Country,"
        "Business Street,Business City,Business Postal Code,Notes,Web Page\r\n"
        "Bob,Q,Jones,Mr.,Jr.,Widgets Ltd,Manager,bob@widgets.example,bob@home.example,020 7946 0000,07700 900000,"
        "020 7946 0001,020 7946 0002,\"10 Downing St\r\nFlat 2\",London,,SW1A 2AA,United Kingdom,1 Business Park,"
        "Reading,RG1 1AA,Caf\xE9 at 5,http://bob.example\r\n")
        << Records{rec({"Mr. Bob Q Jones Jr.", "Widgets Ltd", "020 7946 0000", "020 7946 0001", "bob@widgets.example",
                        "020 7946 0002", "10 Downing St", "Flat 2", "London, SW1A 2AA", "United Kingdom", "",
                        "Café at 5\r\nMobile Phone: 07700 900000\r\nE-mail 2 Address: bob@home.example\r\n"
                        "Business Address: 1 Business Park, Reading, RG1 1AA\r\nJob Title: Manager\r\n"
                        "Web Page: http://bob.example"})}
        << QStringList{} << QStringList{};
    // The header ends in a comma, which makes a last column with no name, and it must do no harm.
    // The home number is the Phone though the work number's column comes first, and the many empty
    // cells leave no memo lines.
    QTest::newRow("Thunderbird CSV") << QByteArray(
        "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone,Home Phone,"
        "Fax Number,Pager Number,Mobile Number,Home Address,Home Address 2,Home City,Home State,Home ZipCode,"
        "Home Country,Work Address,Work Address 2,Work City,Work State,Work ZipCode,Work Country,Job Title,"
        "Department,Organization,Web Page 1,Web Page 2,Birth Year,Birth Month,Birth Day,Custom 1,Custom 2,Custom 3,"
        "Custom 4,Notes,\n"
        "Carla,Rossi,Carla Rossi,,carla@example.it,,,06 1234,06 5678,,,333 1234567,Via Roma 1,Scala B,Roma,RM,00100,"
        "Italia,,,,,,,,,Rossi SpA,,,,,,,,,,Ciao,\n")
        << Records{rec({"Carla Rossi", "Rossi SpA", "06 5678", "06 1234", "carla@example.it", "", "Via Roma 1",
                        "Scala B", "Roma, RM 00100", "Italia", "", "Ciao\r\nMobile Number: 333 1234567"})}
        << QStringList{} << QStringList{};
    // "Unspecified", "Normal" and "False" are what these columns hold when nothing was chosen, so
    // Ann's memo has only the mileage. Bob's values differ from them and are shown, while his
    // empty mileage is not.
    QTest::newRow("Outlook CSV: columns that always hold a value") << QByteArray(
        "First Name,Last Name,Gender,Priority,Private,Sensitivity,Mileage\r\n"
        "Ann,Smith,Unspecified,Normal,False,Normal,12 km\r\nBob,Jones,Male,High,True,Private,\r\n")
        << Records{rec({"Ann Smith", "", "", "", "", "", "", "", "", "", "", "Mileage: 12 km"}),
                   rec({"Bob Jones", "", "", "", "", "", "", "", "", "", "",
                        "Gender: Male\r\nPriority: High\r\nPrivate: True\r\nSensitivity: Private"})}
        << QStringList{} << QStringList{};
    // Ann's Phone is 222, the home number, though the mobile 111 comes before it. Bob has nothing
    // but a pager, so his Phone stays empty and 444 is found in the memo. Of the labels only
    // "Friends", the user's own, is shown.
    QTest::newRow("Google CSV: home before mobile, a pager never the Phone, labels of its own") << QByteArray(
        "Name,Labels,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value,Phone 3 - Type,Phone 3 - Value\r\n"
        "Ann,* myContacts ::: Friends,Mobile,111,Home,222,Pager,333\r\nBob,* myContacts,Pager,444,,,,\r\n")
        << Records{rec({"Ann", "", "222", "", "", "", "", "", "", "", "",
                        "Phone (Mobile): 111\r\nPhone (Pager): 333\r\nLabels: Friends"}),
                   rec({"Bob", "", "", "", "", "", "", "", "", "", "", "Phone (Pager): 444"})}
        << QStringList{} << QStringList{};
    // The mark must be taken off before the first header is compared, or "NAME" would not be
    // found. In the last field a doubled quote stands for one, and the line break inside the
    // quotes is part of the text, not the end of the row.
    QTest::newRow("our CSV with a byte-order mark, case-blind headers") << QByteArray(
        "\xEF\xBB\xBFNAME,company,PHONE,work phone,EMAIL,fax,address 1,Address 2,ADDRESS 3,Address 4,Address 5,memo\r\n"
        "\xC3\x85sa,,,,,,,,,,x,\"a,\"\"b\"\"\r\nc\"\r\n")
        << Records{rec({"Åsa", "", "", "", "", "", "", "", "", "", "x", "a,\"b\"\r\nc"})} << QStringList{}
        << QStringList{};

    // Data longer than a line may be is left out, and passed over however long it is.
    const Records annAndBob{rec({"Ann Archer"}), rec({"Bob Baker"})};
    // 1200 * 1024 is 1228800 characters, over the 1 MB a line may have. The photo is therefore in
    // "skipped" here, where the small photos of the rows above are in "kept".
    QTest::newRow("1.2 MB photo on one line, as a data: URI")
        << cardsAroundAPhoto("PHOTO:data:image/jpeg;base64,", 1200 * 1024, false) << annAndBob << QStringList{"photo"}
        << QStringList{};
    // Each line of the file is only 75 octets long; it is the property put together from them that
    // is too long. Measuring single lines would not show it.
    QTest::newRow("3 MB photo folded, ENCODING=b")
        << cardsAroundAPhoto("PHOTO;ENCODING=b;TYPE=JPEG:", 3 << 20, true) << annAndBob << QStringList{"photo"}
        << QStringList{};
    // The head ends in the colon and the fold, so the first line of the property has no data at
    // all. The group prefix "item1." must not hide that this is a KEY.
    QTest::newRow("2 MB key starting on a continuation line")
        << cardsAroundAPhoto("item1.KEY;ENCODING=b:\r\n ", 2 << 20, false) << annAndBob << QStringList{"key"}
        << QStringList{};
    // The expected records are worked out from the file itself, as the number of rows and the
    // length of Bob's memo depend on kStartBytes. Building the file a second time gives the same
    // bytes.
    QTest::newRow("CSV past the start, cut there inside a character") << csvCutInACharacter() << [] {
        Records r{rec({"Bob", "", "", "", "", "", "", "", "", "", "", QString()})};
        const QByteArray file = csvCutInACharacter();
        // The memo runs from byte 15 to the next line end, so the difference is the number of x
        // that the search for the cut settled on; it may be 0.
        r[0][11] = QString(file.indexOf("\r\n", 15) - 15, u'x'); // "Name,Memo\r\nBob," is 15 bytes
        // Each line ends in one \n. Two of them are the header and Bob's row, which has its
        // expected record already.
        const int rows = int(file.count('\n')) - 2;
        for (int i = 0; i < rows; ++i)
            r += rec({"Åsa", "", "", "", "", "", "", "", "", "", "", "ÅÅÅ"});
        return r;
    }() << QStringList{} << QStringList{};
}

// Compares the result of one read with the row: no error, the same number of records, then field
// by field, and last what was dropped and what is held back for export.
void TestContacts::reading()
{
    QFETCH(QByteArray, file);
    QFETCH(Records, records);
    QFETCH(QStringList, skipped);
    QFETCH(QStringList, kept);
    const contacts::ReadResult read = contacts::readContacts(file, "contacts");
    // Checked before the rest, so that a refused file fails with its message and not merely with a
    // wrong count.
    QCOMPARE(read.error, QString());
    // A difference ends the test here. The loop below relies on it, as it takes the number of
    // records from the row and indexes both lists.
    QCOMPARE(read.records.size(), records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        for (int f = 0; f < AddressRecord::fieldCount; ++f)
            QVERIFY2(read.records[i].field(f) == records[i][f], qPrintable(QString("record %1 field %2: %3").arg(i).arg(f).arg(read.records[i].field(f))));
    QCOMPARE(read.skipped, skipped);
    QCOMPARE(read.kept, kept);
}

// Files that must be refused whole. "says" is a piece of the message, enough to tell which rule
// refused the file and, where there is one, that it names the right line.
void TestContacts::badFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("says");

    // "bad.vcf" is the name badFiles() hands to the reader; nothing is read from disk, the name
    // only goes into the message.
    QTest::newRow("empty") << QByteArray() << "\"bad.vcf\" is empty";
    QTest::newRow("blank lines only") << QByteArray("\r\n  \r\n\n") << "only blank lines";
    QTest::newRow("a letter, neither vCard nor CSV") << QByteArray("Dear Ann,\nthank you for the flowers.\n")
                                                     << "neither a vCard file nor a CSV file";
    // The length must be given: made from the literal alone, the array would end at the first \0
    // and hold 8 bytes. With 16 it has the three NULs and the text after them.
    QTest::newRow("binary junk with NULs") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "not a text file";
    // The same kind of junk, but past the check for NULs, so it has to fail on not looking like
    // either format.
    QTest::newRow("binary junk without NULs") << [] {
        QByteArray junk;
        // The remainder is 0 to 254, so with 1 added no byte is 0. i = 0 gives 1 and i = 1 gives
        // 15, as 7919 leaves 14. The steps reach all 255 values before they repeat.
        for (int i = 0; i < 4000; ++i)
            junk += char(1 + (i * 7919) % 255);
        return junk;
    }() << "neither a vCard file nor a CSV file";
    QTest::newRow("card without END") << crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nBEGIN:VCARD\nEND:VCARD\n")
                                      << "the card that begins on line 1 has no END:VCARD";
    QTest::newRow("second card without END")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEND:VCARD\nBEGIN:VCARD\nFN:Bob\n") << "begins on line 5";
    // A note is text the user would miss, so one that is too long is an error, unlike the photos
    // in reading_data() that are passed over.
    QTest::newRow("a 10 MB line in a card") << "BEGIN:VCARD\r\nNOTE:" + QByteArray(10 << 20, 'a') + "\r\nEND:VCARD\r\n"
                                            << "line 2 is longer than 1 MB";
    QTest::newRow("a 10 MB line in CSV") << "Name,Memo\r\nAnn," + QByteArray(10 << 20, 'a') + "\r\n"
                                         << "line 2 is longer than 1 MB";
    // vCard 4.0 knows no encoding but UTF-8, so there is no falling back to Windows-1252 as there
    // is for the 3.0 card with the same \xE9 in reading_data().
    QTest::newRow("4.0 that is not UTF-8") << crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Ren\xE9\nEND:VCARD\n")
                                           << "line 3 is not valid UTF-8";
    // \xC3 promises a second byte, and \x28, an opening bracket, cannot be one. The mark at the
    // start has claimed UTF-8, so the file is not tried in another encoding.
    QTest::newRow("UTF-8 mark, then not UTF-8") << QByteArray("\xEF\xBB\xBFName\r\nRen\xC3\x28\r\n")
                                                << "line 2 is not valid UTF-8";
    // The open quote takes in the line ends after it, up to the end of the file. The message gives
    // the line where the quote begins, which is where the user has to look.
    QTest::newRow("CSV with a quote that never ends") << QByteArray("Name,Memo\r\nAnn,\"open\r\nand on\r\n")
                                                      << "the quoted field that begins on line 2 never ends";
    // A header makes it a CSV file all right, but no contacts is still an error, not an import of
    // nothing.
    QTest::newRow("CSV header alone") << QByteArray("Name,Phone\r\n") << "holds no contacts";
    // With VALUE=uri the line holds an address and not the picture itself. Only embedded data may
    // be passed over at any length, so the limit counts here.
    QTest::newRow("a 2 MB photo link is no data left out")
        << "BEGIN:VCARD\r\nPHOTO;VALUE=uri:http://example.org/" + QByteArray(2 << 20, 'p') + "\r\nEND:VCARD\r\n"
        << "line 2 is longer than 1 MB";
    // What is done for the photo must end with the photo's line. If it carried over, the long note
    // would be dropped without a word.
    QTest::newRow("a 2 MB note after a photo") << "BEGIN:VCARD\r\nPHOTO:data:image/png;base64,AAAA\r\nNOTE:"
                                                      + QByteArray(2 << 20, 'n') + "\r\nEND:VCARD\r\n"
                                               << "line 3 is longer than 1 MB";
    // 21 bytes 10000 times over are 210000 bytes, so the format has to be told from the start of
    // the file alone. Each line has a comma, which is not enough to make it CSV.
    QTest::newRow("a letter longer than the start") << QByteArray("Dear Ann, thank you.\n").repeated(10000)
                                                    << "neither a vCard file nor a CSV file";
    // 180000 bytes without a single line end, so the start holds no whole line. It must be called
    // neither format, and not a line that is too long, as it is below 1 MB.
    QTest::newRow("a letter on one line longer than the start") << QByteArray("Dear Ann, thanks. ").repeated(10000)
                                                                << "neither a vCard file nor a CSV file";
}

// The message needs only to contain the row's text, and it is printed when it does not. A refused
// file must also give no records, even when some of its cards were good.
void TestContacts::badFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, says);
    const contacts::ReadResult read = contacts::readContacts(file, "bad.vcf");
    QVERIFY2(read.error.contains(says), qPrintable(read.error));
    QVERIFY(read.records.isEmpty());
}

// How the name typed and the filter chosen in the save dialog settle path and format. Filter 0 is
// vCard 4.0, 1 is vCard 3.0 and 2 is CSV. An extension that is known wins over the filter;
// otherwise the filter's is added.
void TestContacts::exportTarget_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    // The formats go through the table as int, and exportTarget() casts its result to int to
    // compare.
    const int v4 = int(contacts::Format::VCard4), v3 = int(contacts::Format::VCard3), csv = int(contacts::Format::Csv);
    QTest::newRow("vCard filter, no extension") << "/h/book" << 0 << "/h/book.vcf" << v4;
    QTest::newRow("vCard 3.0 filter, no extension") << "/h/book" << 1 << "/h/book.vcf" << v3;
    QTest::newRow("CSV filter, no extension") << "/h/book" << 2 << "/h/book.csv" << csv;
    // The extension is added behind the one given, not put in its place: "book.txt" becomes
    // "book.txt.csv", so a name with a dot in it is not cut short.
    QTest::newRow("other extension gets the filter's") << "/h/book.txt" << 2 << "/h/book.txt.csv" << csv;
    QTest::newRow(".csv under the vCard filter") << "/h/book.csv" << 0 << "/h/book.csv" << csv;
    // The extension is known in capitals too, and the path is left as it was typed.
    QTest::newRow(".CSV in capitals") << "/h/book.CSV" << 1 << "/h/book.CSV" << csv;
    // The name says vCard but not which version, and the CSV filter does not help, so it is 4.0.
    QTest::newRow(".vcf under the CSV filter") << "/h/book.vcf" << 2 << "/h/book.vcf" << v4;
    // Here the filter does settle something: the name asks for vCard, and the 3.0 filter gives the
    // version. ".vcard" counts as an extension and gets no ".vcf" behind it.
    QTest::newRow(".vcard under the 3.0 filter") << "/h/book.vcard" << 1 << "/h/book.vcard" << v3;
}

void TestContacts::exportTarget()
{
    QFETCH(QString, chosen);
    QFETCH(int, filter);
    QFETCH(QString, path);
    QFETCH(int, format);
    // The namespace is needed because this test has the same name: without it the compiler finds
    // the member function, which takes no arguments.
    const ExportTarget target = address::exportTarget(chosen, filter);
    QCOMPARE(target.path, path);
    QCOMPARE(int(target.format), format);
}

void TestContacts::vcardLinesAreFoldedAt75Octets()
{
    AddressRecord r;
    // Three-octet characters from an odd offset: a fold inside one would split it.
    r.setField(AddressRecord::Memo, "x" + QString(300, QChar(0x6771)));
    // One-octet characters without a single space, so the folds cannot depend on finding a gap
    // between words.
    r.setField(AddressRecord::Name, QString(200, 'n'));
    const QByteArray out = contacts::writeContacts({r}, contacts::Format::VCard4);
    // Counted so that the test cannot pass on output with no folds in it, where the checks in the
    // loop might have nothing to look at.
    int folds = 0;
    for (const QByteArray& line : out.split('\n')) {
        QVERIFY2(line.size() <= 76, line.constData()); // 75 and the CR
        if (line.startsWith(' '))
            ++folds;
        // Bytes cut out of the middle of a sequence decode to U+FFFD, which encodes to other bytes
        // than were there. After its space a continuation line has 74 octets, and 24 characters of
        // three fill 72, so a plain cut at 75 would leave part of a 25th.
        QVERIFY(QString::fromUtf8(line).toUtf8() == line); // no sequence cut in two
    }
    // The memo's 900 octets alone need about a dozen continuation lines, so ten is a bound with
    // some room below what is expected.
    QVERIFY(folds >= 10);
    // value(0) gives an empty record when the read gave none, so a failure shows as a difference
    // and not as an index out of range.
    QCOMPARE(contacts::readContacts(out, "x").records.value(0), r);
}

// A kept line whose head says quoted-printable, where a piece ending in "=" is a soft break:
// written and read back, it is the same and takes nothing of the next line.
void TestContacts::keptQuotedPrintableLines_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("value");
    // Not the encoding, so kept as it came; a phone's QUOTED-PRINTABLE note is written anew.
    for (const char* head : {"X-PG;X-CODE=QUOTED-PRINTABLE", "X-PG;ENCODING=QUOTED-PRINTABLE"}) {
        // 20 times 10 bytes, so the 200 octets have to be folded, and the folds come near "="
        // signs that would each be a soft break at the end of a piece.
        QTest::addRow("%s, a long value", head) << QByteArray(head) << QByteArray("Gr=FC=DFe ").repeated(20);
        // The run is longer than a whole line, so there must be a piece made of nothing but "=".
        // Moving the fold back by a character or two does not get round it.
        QTest::addRow("%s, a run of = longer than a line", head) << QByteArray(head) << "a" + QByteArray(200, '=') + "b";
        // The value's own "=" is followed in the card by the one of the soft break, so the line
        // ends in two. The value is short enough to need no fold.
        QTest::addRow("%s, ending in =", head) << QByteArray(head) << QByteArray("Gr=FC=DFe =");
        // The run goes right to the end of the value, so both a fold inside it and the end of the
        // line itself fall on an "=".
        QTest::addRow("%s, a long run of = at the end", head) << QByteArray(head) << "/9j/4AAQ" + QByteArray(100, '=');
    }
}

// Reads a card with the row's line in it, writes it in both versions and reads each back. The TEL
// line after it shows whether the kept line took anything that was not its own.
void TestContacts::keptQuotedPrintableLines()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, value);
    // As a phone of 2.1 writes it, the soft break at the end taking the empty line after it.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Archer;Ann\r\n" + head + ":" + value
        + "=\r\n\r\nTEL;CELL:555\r\nEND:VCARD\r\n";
    const contacts::ReadResult read = contacts::readContacts(card, "in.vcf");
    QCOMPARE(read.error, QString());
    QCOMPARE(read.records.size(), 1);
    // The mobile number is the Phone because the card has no home number. An empty field here
    // would mean that the soft break had taken the TEL line too.
    QCOMPARE(read.records[0].field(AddressRecord::Phone), "555");
    // Each version is written from the records first read, not from what the other gave back, so
    // one failing says nothing about the other.
    for (const contacts::Format format : {contacts::Format::VCard4, contacts::Format::VCard3}) {
        const QByteArray out = contacts::writeContacts(read.records, format);
        for (const QByteArray& line : out.split('\n'))
            QVERIFY2(line.size() <= 76, line.constData()); // 75 and the CR
        const contacts::ReadResult back = contacts::readContacts(out, "back.vcf");
        QCOMPARE(back.error, QString());
        // Compared with what was read from the phone's card, so neither writing nor folding may
        // have changed the record.
        QCOMPARE(back.records, read.records);
    }
}

// An imported card, edited here and exported: every content line but those of what was edited is
// the card's own, byte for byte, and reads back as the edited record.
void TestContacts::keptCardThroughAnEdit_data()
{
    // A row is a card, the version to write, the edits made to its record and the changes those
    // must make to the card's lines. A line that is not in "changes" must come out as it went in
    // and in its old place.
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("edits");   // "Field=value"; "Memo-line", "Memo+line", "Memo:old>new",
                                              // "Memo^line" (moved to the end); "saved" (through the
                                              // book's files)
    QTest::addColumn<QStringList>("changes"); // "old => new", "-old" (gone), "+new" (added at the end)
    const int v4 = int(contacts::Format::VCard4), v3 = int(contacts::Format::VCard3);

    // The plain case on which the others rest: with no edit and the same version, a card full of
    // properties the book has no field for comes out with the same lines.
    QTest::newRow("nothing edited") << kRichCard << v4 << QStringList{} << QStringList{};
    // The new name replaces both FN and N. The last word becomes the family name, and the middle
    // name and title of the old N go, as they are no part of what was typed.
    QTest::newRow("the name") << kRichCard << v4 << QStringList{"Name=Ann Jones"}
                              << QStringList{"FN:Ann Smith => FN:Ann Jones", "N:Smith;Ann;Q.;Dr.; => N:Jones;Ann;;;"};
    QTest::newRow("the mobile, which is the Phone: it stays a mobile")
        << kRichCard << v4 << QStringList{"Phone=+1 555 0111"}
        << QStringList{"TEL;TYPE=cell:+1 555 0100 => TEL;TYPE=cell:+1 555 0111"};
    // "+1 555 0198 ext. 3" is no tel: URI, so VALUE=uri would be false for it and becomes
    // VALUE=text. The type stays as it was.
    QTest::newRow("a work number given as a tel: URI")
        << kRichCard << v4 << QStringList{"Work Phone=+1 555 0198 ext. 3"}
        << QStringList{"TEL;TYPE=work;VALUE=uri:tel:+1-555-0199 => TEL;TYPE=work;VALUE=text:+1 555 0198 ext. 3"};
    // An emptied field takes its whole line with it. The department "Sales" goes too, as it means
    // nothing without the company.
    QTest::newRow("the company emptied") << kRichCard << v4 << QStringList{"Company="} << QStringList{"-ORG:Acme;Sales"};
    // The card had no fax, so a line is added at the end. VALUE=text is written out because a 4.0
    // card would take a bare TEL for a URI.
    QTest::newRow("a fax added") << kRichCard << v4 << QStringList{"Fax=+1 555 0177"}
                                 << QStringList{"+TEL;TYPE=fax;VALUE=text:+1 555 0177"};
    // The three address lines can no longer be told apart as street, city and country, so they go
    // into the street part as one text, with \n between them and the comma escaped. The LABEL
    // goes, as it holds the old address.
    QTest::newRow("an address line")
        << kRichCard << v4 << QStringList{"Address 1=2 Side St"}
        << QStringList{"ADR;TYPE=home;LABEL=\"1 Main St\\nSpringfield\":;;1 Main St;Springfield;IL;62701;USA => "
                       "ADR;TYPE=home:;;2 Side St\\nSpringfield\\, IL 62701\\nUSA;;;;"};
    // Two addresses with a LABEL line each. Only the home one fills the address fields, so its ADR
    // is written anew and its LABEL removed; the work address, which was not edited, keeps both
    // lines.
    QTest::newRow("a 3.0 address with a label of its own: the label goes with it, the other's stays")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nUID:ann-1@example.org\nFN:Ann\nN:;Ann;;;\n"
                "ADR;TYPE=home,pref:;;1 Main St;Springfield;IL;62701;USA\n"
                "LABEL;TYPE=home:1 Main St\\nSpringfield\\, IL 62701\\nUSA\n"
                "ADR;TYPE=work:;;9 Office Rd;Springfield;IL;62702;USA\n"
                "LABEL;TYPE=work:9 Office Rd\\nSpringfield\\, IL 62702\\nUSA\nEND:VCARD\n")
        << v3 << QStringList{"Address 1=2 Side St"}
        << QStringList{"ADR;TYPE=home,pref:;;1 Main St;Springfield;IL;62701;USA => "
                       "ADR;TYPE=home,pref:;;2 Side St\\nSpringfield\\, IL 62701\\nUSA;;;;",
                       "-LABEL;TYPE=home:1 Main St\\nSpringfield\\, IL 62701\\nUSA"};
    // The memo line is how the book shows BDAY, so removing it is the user's way to delete the
    // property.
    QTest::newRow("the birthday's memo line removed") << kRichCard << v4 << QStringList{"Memo-Birthday: 19800501"}
                                                     << QStringList{"-BDAY:19800501"};
    // The changed line no longer matches what BDAY would show, so BDAY is removed and the new text
    // joins the note. Keeping both would show two birthdays after the next import.
    QTest::newRow("the birthday's memo line changed: the text is the user's")
        << kRichCard << v4 << QStringList{"Memo:Birthday: 19800501>Birthday: 19800502"}
        << QStringList{"-BDAY:19800501", "NOTE:Likes tea\\, and cake => NOTE:Likes tea\\, and cake\\nBirthday: 19800502"};
    // The line is looked for anywhere in the memo, not at its old place, so moving it to the end
    // leaves the EMAIL line alone and puts nothing in the note.
    QTest::newRow("a memo line moved: it still stands for its property")
        << kRichCard << v4 << QStringList{"Memo^Email (home): ann@home.example"} << QStringList{};
    // The text taken out has \r\n at its end because kRichCard has been through crlf() already.
    // With no NOTE to add to, a new one comes at the end of the card.
    QTest::newRow("a line typed into the memo of a card with no note")
        << QByteArray(kRichCard).replace("NOTE:Likes tea\\, and cake\r\n", "") << v4
        << QStringList{"Memo+Call after six"} << QStringList{"+NOTE:Call after six"};
    // A file that is not UTF-8: a line of a charset of its own is kept so that, as text, it
    // reads as it did; one in the file's own encoding is text already.
    QTest::newRow("a Windows-1252 card with a charset of its own")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=ISO-8859-1:Ren\xE9\r\nNOTE:Caf\xE9\r\n"
                      "TITLE;CHARSET=ISO-8859-1:Ma\xEEtre\r\nEND:VCARD\r\n")
        << v3 << QStringList{}
        << QStringList{"FN;CHARSET=ISO-8859-1:Ren\u00e9 => FN:Ren\u00e9",
                       "TITLE;CHARSET=ISO-8859-1:Ma\u00eetre => TITLE:Ma\u00eetre", "+N:Ren\u00e9;;;;"};
    // The book stores a double quote as U+201D: a field or memo line that held one is not edited.
    QTest::newRow("a double quote, through the book's files")
        << crlf("BEGIN:VCARD\nVERSION:4.0\nUID:ann-1@example.org\nFN:Ann \"Annie\" Smith\nN:Smith;Ann;;;\n"
                "NICKNAME:\"Annie\"\nNOTE:Says \"hi\"\nEND:VCARD\n")
        << v4 << QStringList{"saved"} << QStringList{};
    // The line is made again because the address changed, yet its parameters have to survive. The
    // list of types needs no quotes and loses them; "Sales, EMEA: Ann" has a comma and a colon,
    // and without quotes the colon would end the head.
    QTest::newRow("a quoted parameter of commas and a colon, its line made anew")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nUID:ann-1@example.org\nFN:Ann\nN:;Ann;;;\n"
                "EMAIL;TYPE=\"work,internet\";X-LABEL=\"Sales, EMEA: Ann\":ann@acme.example\nEND:VCARD\n")
        << v3 << QStringList{"Email=ann@new.example"}
        << QStringList{"EMAIL;TYPE=\"work,internet\";X-LABEL=\"Sales, EMEA: Ann\":ann@acme.example => "
                       "EMAIL;TYPE=work,internet;X-LABEL=\"Sales, EMEA: Ann\":ann@new.example"};
    // CHARSET goes because the line is now text like the rest, but the quoted parameter beside it
    // stays, quotes and all. N is added as vCard 3.0 requires one; a name of a single word is put
    // in the family part.
    QTest::newRow("a Windows-1252 line of a charset of its own and a quoted parameter")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ren\xE9\r\n"
                      "TITLE;CHARSET=ISO-8859-1;X-SINCE=\"1999, 2001: Paris\":Ma\xEEtre\r\nEND:VCARD\r\n")
        << v3 << QStringList{}
        << QStringList{"TITLE;CHARSET=ISO-8859-1;X-SINCE=\"1999, 2001: Paris\":Ma\u00eetre => "
                       "TITLE;X-SINCE=\"1999, 2001: Paris\":Ma\u00eetre",
                       "+N:Ren\u00e9;;;;"};
    // After a blank line (as 2.1's base64 data ends) an indented line continues nothing.
    QTest::newRow("an indented line after a blank one")
        << crlf("BEGIN:VCARD\nVERSION:3.0\nUID:ann-1@example.org\nFN:Ann\nN:;Ann;;;\n\n X-PET:Rex\nEND:VCARD\n") << v3
        << QStringList{} << QStringList{" X-PET:Rex => X-PET:Rex"};
    // The typed line comes last in the memo, behind the "Label: value" lines, and must still be
    // known as the user's and joined to the note with \n.
    QTest::newRow("a line typed into the memo") << kRichCard << v4 << QStringList{"Memo+Call after six"}
                                                << QStringList{"NOTE:Likes tea\\, and cake => NOTE:Likes tea\\, and "
                                                               "cake\\nCall after six"};
    // Edits and a change of version in one go. Besides VERSION only the photo needs another form,
    // as 3.0 has inline data with ENCODING=b and the picture's type as a parameter.
    QTest::newRow("name and phone, as vCard 3.0")
        << kRichCard << v3 << QStringList{"Name=Ann Jones", "Phone=+1 555 0111"}
        << QStringList{"VERSION:4.0 => VERSION:3.0", "FN:Ann Smith => FN:Ann Jones", "N:Smith;Ann;Q.;Dr.; => N:Jones;Ann;;;",
                       "TEL;TYPE=cell:+1 555 0100 => TEL;TYPE=cell:+1 555 0111",
                       "PHOTO:data:image/png;base64,iVBORw0KGgo= => PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo="};
    // Without VALUE, a TEL is a URI to 4.0 and text to 3.0: the number stays the number.
    QTest::newRow("a 4.0 tel: URI of no VALUE, as 3.0")
        << QByteArray(kRichCard).replace("TEL;TYPE=cell:+1 555 0100", "TEL;TYPE=cell:tel:+1-555-0100") << v3
        << QStringList{}
        << QStringList{"VERSION:4.0 => VERSION:3.0", "TEL;TYPE=cell:tel:+1-555-0100 => TEL;TYPE=cell:+1-555-0100",
                       "PHOTO:data:image/png;base64,iVBORw0KGgo= => PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo="};
    // A 4.0 photo, logo or sound is a URI unless said otherwise; to 3.0 it is binary data.
    const QByteArray withPhoto = "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:ann-1@example.org\r\nFN:Ann\r\nN:;Ann;;;\r\n"
                                 "PHOTO\r\nEND:VCARD\r\n";
    // Scheme, media type and "BASE64" are matched in any case. The data after the comma is copied
    // as it stands, since capitals matter in base64. The replace works on a copy, so withPhoto
    // serves the rows below too.
    QTest::newRow("a 4.0 data: URI in capitals, as 3.0")
        << QByteArray(withPhoto).replace("PHOTO", "PHOTO:DATA:IMAGE/PNG;BASE64,iVBORw0KGgo=") << v3 << QStringList{}
        << QStringList{"VERSION:4.0 => VERSION:3.0",
                       "PHOTO:DATA:IMAGE/PNG;BASE64,iVBORw0KGgo= => PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo="};
    // A link has no data to unpack, so it stays a link, and VALUE=uri tells a 3.0 reader not to
    // take it for binary data.
    QTest::newRow("a 4.0 photo's web address, as 3.0")
        << QByteArray(withPhoto).replace("PHOTO", "PHOTO:https://example.org/ann.jpg") << v3 << QStringList{}
        << QStringList{"VERSION:4.0 => VERSION:3.0",
                       "PHOTO:https://example.org/ann.jpg => PHOTO;VALUE=uri:https://example.org/ann.jpg"};
    // The data is percent-encoded text, which ENCODING=b could not describe. It is written as a
    // URI like the web address above, with the data: part left whole.
    QTest::newRow("a 4.0 data: URI not in base64, as 3.0")
        << QByteArray(withPhoto).replace("PHOTO", "LOGO:data:image/svg+xml,%3Csvg%2F%3E") << v3 << QStringList{}
        << QStringList{"VERSION:4.0 => VERSION:3.0",
                       "LOGO:data:image/svg+xml,%3Csvg%2F%3E => LOGO;VALUE=uri:data:image/svg+xml,%3Csvg%2F%3E"};
    // The rich card turned into 3.0 by hand, with the photo in the form that version uses, so that
    // the rows below start from a 3.0 card with the same content.
    const QByteArray card3 = QByteArray(kRichCard)
                                 .replace("VERSION:4.0", "VERSION:3.0")
                                 .replace("PHOTO:data:image/png;base64,", "PHOTO;ENCODING=b;TYPE=PNG:");
    QTest::newRow("a 3.0 card's name, as 3.0") << card3 << v3 << QStringList{"Name=Ann Jones"}
                                               << QStringList{"FN:Ann Smith => FN:Ann Jones",
                                                              "N:Smith;Ann;Q.;Dr.; => N:Jones;Ann;;;"};
    // The way back of the photo: TYPE=PNG becomes image/png in a data: URI, and ENCODING, which
    // 4.0 does not have, goes.
    QTest::newRow("a 3.0 card as 4.0") << card3 << v4 << QStringList{}
                                       << QStringList{"VERSION:3.0 => VERSION:4.0",
                                                      "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgo= => "
                                                      "PHOTO:data:image/png;base64,iVBORw0KGgo="};
    // 2.1 is read, not written: its lines are made again as plain UTF-8 text of the version written.
    const QStringList oldAsNew{"N;CHARSET=WINDOWS-1252;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen => N:Müller;Jürgen",
                               "TEL;HOME;VOICE:+49 30 1234 => TEL;TYPE=HOME,VOICE:+49 30 1234",
                               "TEL;CELL:+49 170 5555 => TEL;TYPE=CELL:+49 170 5555", "+FN:Jürgen Müller"};
    // 2.1's bare PREF is a type to 3.0; 4.0 has a parameter for it.
    const QByteArray oldPref = crlf("BEGIN:VCARD\nVERSION:2.1\nN:Smith;Ann\nTEL;HOME;VOICE;PREF:111\nTEL;CELL:222\nEND:VCARD\n");
    // The changes that are the same in both versions: the bare CELL becomes TYPE=CELL, and FN is
    // added from N, as a 2.1 card may do without it and 3.0 and 4.0 may not.
    const QStringList oldPrefAsNew{"TEL;CELL:222 => TEL;TYPE=CELL:222", "+FN:Ann Smith"};
    // The row's own changes are joined to the shared ones by +, which binds tighter than <<, so
    // the table gets one list. PREF stays among the types here.
    QTest::newRow("a 2.1 card's preferred number as 3.0")
        << oldPref << v3 << QStringList{}
        << QStringList{"VERSION:2.1 => VERSION:3.0", "TEL;HOME;VOICE;PREF:111 => TEL;TYPE=HOME,VOICE,PREF:111"} + oldPrefAsNew;
    // The same card, but PREF is taken out of the types and written as PREF=1, while HOME and
    // VOICE stay.
    QTest::newRow("a 2.1 card's preferred number as 4.0")
        << oldPref << v4 << QStringList{}
        << QStringList{"VERSION:2.1 => VERSION:4.0", "TEL;HOME;VOICE;PREF:111 => TEL;TYPE=HOME,VOICE;PREF=1:111"} + oldPrefAsNew;
    // The parameters of the photo come out as TYPE and then ENCODING=b. The URL with a comma is in
    // no change, so the comma must not get a backslash.
    QTest::newRow("a 2.1 card as 3.0")
        << kOldCard << v3 << QStringList{}
        << QStringList{"VERSION:2.1 => VERSION:3.0",
                       "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRg== => PHOTO;TYPE=JPEG;ENCODING=b:/9j/4AAQSkZJRg=="}
               + oldAsNew;
    // Type and data are put together in one data: URI, so no parameter is left on the line. The
    // shared changes are the same as for 3.0.
    QTest::newRow("a 2.1 card as 4.0")
        << kOldCard << v4 << QStringList{}
        << QStringList{"VERSION:2.1 => VERSION:4.0",
                       "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRg== => PHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRg=="}
               + oldAsNew;
}

// Works the row's edits into the record, works its changes into the card's own lines, and compares
// the second with what is written for the first. Then reads the result back and compares it with
// the edited record.
void TestContacts::keptCardThroughAnEdit()
{
    QFETCH(QByteArray, card);
    QFETCH(int, format);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, changes);
    const contacts::ReadResult read = contacts::readContacts(card, "card.vcf");
    QCOMPARE(read.records.size(), 1);
    AddressRecord r = read.records[0];
    // The record must carry its card along. Without it the export could only write the fields, and
    // the lines expected below would be missing.
    QVERIFY(!r.card.isEmpty());
    // What has no field is shown in the memo.
    if (card == kRichCard)
        QVERIFY2(r.field(AddressRecord::Memo).contains("\r\nBirthday: 19800501\r\n"), qPrintable(r.field(AddressRecord::Memo)));
    // Edits are made one after another on the same record, so a later one sees what an earlier one
    // did.
    for (const QString& edit : edits) {
        if (edit == u"saved") {
            // Puts the record through the book's files and back. The store is shared by the whole
            // program, so it is emptied before loading: a record found afterwards can only have
            // come from the files.
            testing::TempDataDir dir;
            testing::ScriptedPlatform platform;
            store() = AddressStore{};
            store().Records = {r};
            store().CurrentRecord = 1;
            Save_Address_Book();
            store() = AddressStore{};
            Load_Address_Book();
            QCOMPARE(store().RecordCount(), 1);
            r = store().Record(1);
        } else if (edit.startsWith("Memo")) {
            // The memo is edited as a list of lines. The fifth character of the edit says how: -
            // removes a line, + adds one at the end, ^ moves one to the end, and with anything
            // else, a colon in the rows, the line before > is replaced by the text after it.
            QStringList memo = r.field(AddressRecord::Memo).split("\r\n");
            if (edit[4] == u'-')
                QVERIFY(memo.removeOne(edit.mid(5)));
            else if (edit[4] == u'+')
                memo += edit.mid(5);
            else if (edit[4] == u'^' && memo.removeOne(edit.mid(5)))
                memo += edit.mid(5);
            else
                memo.replace(memo.indexOf(edit.mid(5).section(u'>', 0, 0)), edit.section(u'>', 1));
            r.setField(AddressRecord::Memo, memo.join("\r\n"));
        } else {
            // Everything after the first = is the new text. "Company=" has nothing there and so
            // empties the field.
            r.setField(fieldNamed(edit.section(u'=', 0, 0)), edit.section(u'=', 1));
        }
    }

    // The expected lines start as the card's own and are changed step by step, so whatever the row
    // does not mention is checked to be unchanged and in order.
    QStringList expected = unfolded(card);
    for (const QString& change : changes) {
        // Goes in before the last line, which is END:VCARD. Several added lines keep the order in
        // which the row gives them, each one coming after the one before.
        if (change.startsWith(u'+')) {
            expected.insert(expected.size() - 1, change.mid(1));
            continue;
        }
        const QString old = change.startsWith(u'-') ? change.mid(1) : change.section(" => ", 0, 0);
        // The whole line must match, after unfolding. A row whose old line is not in the card
        // stops at the check below with that line shown, and does not go on with an index of -1.
        const qsizetype at = expected.indexOf(old);
        QVERIFY2(at >= 0, qPrintable(old));
        if (change.startsWith(u'-'))
            expected.removeAt(at);
        else
            expected[at] = change.section(" => ", 1);
    }
    const QByteArray out = contacts::writeContacts({r}, contacts::Format(format));
    // Compares unfolded lines, so it does not matter where the writer folds, but order, spelling
    // and number of the lines all do.
    QCOMPARE(unfolded(out), expected);
    // Read back, the card is the record as edited: nothing written twice, nothing lost. What was
    // typed among the memo's "Label: value" lines is in the note, which comes before them.
    const contacts::ReadResult back = contacts::readContacts(out, "back.vcf");
    QCOMPARE(back.records.size(), 1);
    // The book's files hold U+201D where a double quote was, so after "saved" the record and the
    // card differ in that sign alone. Both sides are turned into the stored form before they are
    // compared.
    const auto asStored = [](QString text) { return text.replace(u'"', QChar(0x201D)); };
    // Stops before Memo, the last field, whose lines may come back in another order and which is
    // compared on its own below.
    for (int f = 0; f < AddressRecord::Memo; ++f)
        QCOMPARE(asStored(back.records[0].field(f)), asStored(r.field(f)));
    QStringList memoBack = asStored(back.records[0].field(AddressRecord::Memo)).split("\r\n");
    QStringList memo = asStored(r.field(AddressRecord::Memo)).split("\r\n");
    // Sorting both sides takes the order out of the comparison. A line that was lost or written
    // twice still shows, as the lists would differ in length.
    memoBack.sort();
    memo.sort();
    QCOMPARE(memoBack, memo);
    // A photo or other data held back for export must be there after the round trip too, in the
    // same kinds and number.
    QCOMPARE(back.kept, read.kept);
}

// A card our export wrote says nothing the fields do not: it is not kept, it keeps its UID, and
// written again it is the same card.
void TestContacts::ownCardIsNotKept()
{
    // A record with the things that are easily lost: an address whose first line is empty, a line
    // break and a comma in the memo. The second record has only a name.
    AddressRecord a;
    a.setField(AddressRecord::Name, "Ann Smith");
    a.setField(AddressRecord::Phone, "555-1");
    a.setField(AddressRecord::Address2, "Springfield");
    a.setField(AddressRecord::Memo, "one\r\ntwo, three");
    a.uid = "urn:uuid:0f8e2e6a-7c1d-4b6e-9a35-2d4c7b1e5f00";
    AddressRecord b;
    b.setField(AddressRecord::Name, "Bob");
    b.uid = "urn:uuid:1f8e2e6a-7c1d-4b6e-9a35-2d4c7b1e5f01";
    for (const contacts::Format format : {contacts::Format::VCard4, contacts::Format::VCard3}) {
        const QByteArray out = contacts::writeContacts({a, b}, format);
        // "UID:" and the 45 characters of the urn make 49 octets, so the line is not folded and
        // can be looked for in one piece.
        QVERIFY(out.contains("\r\nUID:urn:uuid:0f8e2e6a-7c1d-4b6e-9a35-2d4c7b1e5f00\r\n"));
        const contacts::ReadResult read = contacts::readContacts(out, "ours.vcf");
        // The brackets round the list keep the macro from taking the comma in {a, b} for one
        // between its own arguments.
        QCOMPARE(read.records, (QList<AddressRecord>{a, b}));
        for (qsizetype i = 0; i < 2; ++i) {
            // Checked by itself, beside the comparison of the records, because a later import
            // knows a contact again by its uid.
            QCOMPARE(read.records[i].uid, (QList<AddressRecord>{a, b})[i].uid);
            // An empty card means that the fields say all there is, so nothing needs to be held
            // beside them.
            QVERIFY(read.records[i].card.isEmpty());
        }
        // Byte for byte the same, so exporting, importing and exporting again does not change a
        // file.
        QCOMPARE(contacts::writeContacts(read.records, format), out);
    }
}

// Phone takes a home number, else a mobile, else one of no kind but voice; Work Phone a work
// number, Fax a fax; the others go to the memo. Written out again, each keeps its types.
void TestContacts::phonesByType_data()
{
    // The rows give only the TEL lines; phonesByType() puts the card around them. The memo column
    // is the whole memo, so a number shown in a field must not be there a second time.
    QTest::addColumn<QByteArray>("tels");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("workPhone");
    QTest::addColumn<QString>("fax");
    QTest::addColumn<QString>("memo");
    QTest::newRow("Android: the mobile before the home number")
        << QByteArray("TEL;TYPE=CELL:111\nTEL;TYPE=HOME:222\n") << "222" << "" << "" << "Phone (cell): 111";
    QTest::newRow("a mobile alone") << QByteArray("TEL;TYPE=CELL:111\n") << "111" << "" << "" << "";
    // The kind of number counts before the order: the mobile becomes the Phone though the one with
    // no type stands first, and that one goes to the memo without a type in brackets.
    QTest::newRow("a mobile before one of no type") << QByteArray("TEL:333\nTEL;TYPE=cell:111\n") << "111" << "" << ""
                                                    << "Phone: 333";
    QTest::newRow("voice alone") << QByteArray("TEL;TYPE=VOICE:333\n") << "333" << "" << "" << "";
    QTest::newRow("a pager is never the Phone") << QByteArray("TEL;TYPE=PAGER:444\n") << "" << "" << ""
                                                << "Phone (pager): 444";
    // Among numbers of the same kind the preferred one is taken, here the second. Without PREF it
    // could not be told from the first.
    QTest::newRow("two home numbers: the preferred one") << QByteArray("TEL;TYPE=home:1\nTEL;TYPE=home;PREF=1:2\n")
                                                         << "2" << "" << "" << "Phone (home): 1";
    // Being a fax counts before home or work. The first fax, 7, takes the field and 6 goes to the
    // memo; neither may turn up as Phone or Work Phone.
    QTest::newRow("work and faxes") << QByteArray("TEL;TYPE=FAX,HOME:7\nTEL;TYPE=WORK:5\nTEL;TYPE=WORK,FAX:6\n") << ""
                                    << "5" << "7" << "Fax (work): 6";
    // 8 is both work and mobile. It goes to Work Phone and is then used up, so the Phone is the
    // other mobile, 9, and the memo stays empty.
    QTest::newRow("a work mobile is a work number") << QByteArray("TEL;TYPE=work,cell:8\nTEL;TYPE=cell:9\n") << "9"
                                                    << "8" << "" << "";
    // This row brings its own VERSION line, since the types stand bare, without TYPE=, only in
    // 2.1.
    QTest::newRow("2.1's bare types") << QByteArray("VERSION:2.1\nTEL;CELL:1\nTEL;HOME;VOICE:2\nTEL;WORK:3\n") << "2"
                                      << "3" << "" << "Phone (cell): 1";
    // The field shows the number without "tel:", but the line written again must be the URI it
    // was.
    QTest::newRow("4.0 tel: URIs") << QByteArray("VERSION:4.0\nTEL;VALUE=uri;TYPE=cell:tel:+1-555-0100\n")
                                   << "+1-555-0100" << "" << "" << "";
}

// Checks where each number went, then exports the record and checks that the TEL lines are those
// of the card, in the same order and with the same types.
void TestContacts::phonesByType()
{
    QFETCH(QByteArray, tels);
    QFETCH(QString, phone);
    QFETCH(QString, workPhone);
    QFETCH(QString, fax);
    QFETCH(QString, memo);
    // 3.0 is the version for rows that do not name one. Adding it to the others would give their
    // card two VERSION lines.
    const QByteArray version = tels.startsWith("VERSION:") ? QByteArray() : QByteArray("VERSION:3.0\n");
    const QByteArray card = crlf(("BEGIN:VCARD\n" + version + tels + "FN:Ann\nEND:VCARD\n").constData());
    const contacts::ReadResult read = contacts::readContacts(card, "phones.vcf");
    QCOMPARE(read.records.size(), 1);
    const AddressRecord& r = read.records[0];
    QCOMPARE(r.field(AddressRecord::Phone), phone);
    QCOMPARE(r.field(AddressRecord::WorkPhone), workPhone);
    QCOMPARE(r.field(AddressRecord::Fax), fax);
    QCOMPARE(r.field(AddressRecord::Memo), memo);
    const bool v21 = card.contains("VERSION:2.1");
    if (v21)
        return; // its lines are made again: see keptCardThroughAnEdit
    // Written in the version it was read in, as otherwise the lines would rightly differ from the
    // card's.
    const contacts::Format format = card.contains("VERSION:4.0") ? contacts::Format::VCard4 : contacts::Format::VCard3;
    QStringList written;
    for (const QString& line : unfolded(contacts::writeContacts({r}, format)))
        if (line.startsWith("TEL"))
            written += line;
    QStringList given;
    for (const QString& line : unfolded(card))
        if (line.startsWith("TEL"))
            given += line;
    // Numbers that were shown only in the memo are among these lines too, so a number without a
    // field is not lost on export.
    QCOMPARE(written, given);
}

// Checks place, captions, access keys and state of the two entries in the window as it is with no
// records.
void TestContacts::menuEntries()
{
    Window w;
    frmAddressBook* book = w.open();
    QMenu* file = book->findChild<QMenu*>("mnuFile");
    QStringList names;
    for (QAction* a : file->actions())
        names += a->objectName();
    // The whole menu in order, lines between the groups included, so an entry added or moved
    // elsewhere in it fails here as well.
    QCOMPARE(names, QStringList({"mnuFileSave", "mnuFilebar", "mnuFilePrintRecord", "mnuFilePrintAll", "mnuFileImport",
                                 "mnuFileExport", "mnuFileSynchronise", "mnufileLine", "mnuFileExit"}));
    QCOMPARE(w.entry("mnuFileImport")->text(), QString("&Import Contacts..."));
    QCOMPARE(w.entry("mnuFileExport")->text(), QString("Expor&t Contacts..."));
    // Their access keys belong to no other caption of the window.
    QStringList captions;
    // Takes the actions of the window as a whole, not only those of the File menu, as access keys
    // of different menus and controls can be in each other's way.
    for (QAction* a : book->findChildren<QAction*>())
        captions += a->text();
    // Labels, buttons and group boxes keep their captions under different names, so each kind is
    // asked in its own way. QAbstractButton takes in check boxes and option buttons too.
    for (QWidget* c : book->findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(c))
            captions += l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(c))
            captions += b->text();
        if (auto* g = qobject_cast<QGroupBox*>(c))
            captions += g->title();
    }
    for (const char* entry : {"mnuFileImport", "mnuFileExport"}) {
        const QKeySequence key = QKeySequence::mnemonic(w.entry(entry)->text());
        QVERIFY(!key.isEmpty());
        // Each match adds 1. The entry's own caption is in the list, so the right count is 1 and
        // not 0.
        int holders = 0;
        for (const QString& caption : captions)
            holders += QKeySequence::mnemonic(caption) == key;
        QCOMPARE(holders, 1);
    }
    // Both stay available with an empty book: there is always something to import.
    QVERIFY(w.entry("mnuFileImport")->isEnabled());
    QVERIFY(w.entry("mnuFileExport")->isEnabled());
}

// Follows one import from the menu to the file on disk: the dialog, the message, the record shown,
// the edit that was open, and the book as it is saved.
void TestContacts::importAppendsAndShowsTheFirst()
{
    Window w;
    w.dir.write("ADDRESS.DAT", bookFile(2));
    w.open();
    // Set in the text box only, not yet in the store, so the import has something to lose if it
    // does not commit the record first.
    w.line("txtName")->setText("Person 1, edited");
    const QString path = w.file("two.vcf", kTwoCards);
    // The dialog is not shown; the scripted platform gives the next queued choice, here the path
    // and filter 0. The choice has to be queued before the entry is triggered.
    w.platform.fileChoices.enqueue({path, 0});
    w.entry("mnuFileImport")->trigger();

    QCOMPARE(w.platform.fileDialogs.size(), 1);
    QVERIFY(!w.platform.fileDialogs[0].save);
    QCOMPARE(w.platform.fileDialogs[0].title, QString("Import Contacts"));
    QVERIFY(w.platform.fileDialogs[0].filters.join(";").contains("*.vcf *.vcard"));
    QVERIFY(w.platform.fileDialogs[0].filters.join(";").contains("*.csv"));
    QCOMPARE(w.prompts(), QStringList{"Imported 2 contacts."});
    QCOMPARE(w.platform.boxes[0].code, int(platform::MsgOkInformation));
    // The book had two records and the cards are added behind them, so the first new one is record
    // 3.
    QCOMPARE(w.label(), QString("Record 3 of 4"));
    QCOMPARE(w.line("txtName")->text(), QString("Ann Smith"));
    QCOMPARE(w.line("txtPhone")->text(), QString("555-1"));
    // The edit shown before the import was committed, not lost.
    QCOMPARE(store().Record(1).field(AddressRecord::Name), QString("Person 1, edited"));
    QCOMPARE(store().Record(4).field(AddressRecord::Name), QString("Bob Jones"));

    // A second import starts in the folder of the first.
    w.entry("mnuFileImport")->trigger();
    // Nothing was queued for this second dialog, so it counts as cancelled. It is still noted with
    // its start folder, and the book stays at four records.
    QCOMPARE(w.platform.fileDialogs[1].start, QFileInfo(path).absolutePath());
    QCOMPARE(store().RecordCount(), 4);

    // Closing the window saves the book. The file then begins with 4,3: four records, and the
    // third, the first of the import, as the current one.
    w.book()->unload();
    QVERIFY(w.dir.read("ADDRESS.DAT").startsWith("4,3\r\n\"Person 1, edited\""));
    QVERIFY(w.dir.read("ADDRESS.DAT").contains("\"Bob Jones\""));
}

// An import that fails must leave the records, the place in the book and the label as they were,
// whatever the reason for failing.
void TestContacts::importOfABadFileChangesNothing()
{
    Window w;
    w.dir.write("ADDRESS.DAT", bookFile(3));
    w.open();
    // Moves off the first record, so that a jump back to the start would be seen.
    w.entry("mnuRecordNext")->trigger();
    // A copy and not a reference, as store() gives the live book and would otherwise be compared
    // with itself.
    const AddressStore before = store();
    // A card without END, a file that is not there, and the path for an empty name: one fails on
    // its content and the others before there is any.
    for (const QString& path : {w.file("broken.vcf", crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Ann\n")),
                                w.dir.path("missing.vcf"), w.dir.path("")}) {
        // Cleared for each path, so that the count of one below is the count for this path alone.
        w.platform.boxes.clear();
        w.platform.fileChoices.enqueue({path, 0});
        w.entry("mnuFileImport")->trigger();
        QCOMPARE(w.platform.boxes.size(), 1);
        QCOMPARE(w.platform.boxes[0].code, int(platform::MsgOkExclamation));
        QVERIFY2(w.platform.boxes[0].prompt.contains("Nothing was imported"), qPrintable(w.platform.boxes[0].prompt));
        QCOMPARE(store().Records, before.Records);
        QCOMPARE(store().CurrentRecord, before.CurrentRecord);
        QCOMPARE(w.label(), QString("Record 2 of 3"));
    }
    // Cancelling the dialog does nothing at all.
    w.platform.boxes.clear();
    // With no choice queued the dialog gives no file. That is no error, so there must be no
    // message either.
    w.entry("mnuFileImport")->trigger();
    QVERIFY(w.platform.boxes.isEmpty());
    QCOMPARE(store().Records, before.Records);
}

// kMaxRecords is 32767. The rows start just below it and at it, and the file has five contacts
// each time.
void TestContacts::importFillsTheBookUpToItsLimit_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("prompt");
    // 32765 records leave room for two, so of five contacts two are added and the message owns up
    // to the other three.
    QTest::newRow("room for two of five") << kMaxRecords - 2 << 2
                                          << "Imported 2 contacts.\n\n3 more did not fit and were not imported: the "
                                             "address book holds at most 32767 records.";
    // With no room at all the message is another one and names the file, since "Imported 0
    // contacts" would not say why.
    QTest::newRow("full") << kMaxRecords << 0
                          << "The address book is full: it holds 32767 records, the most it can hold. None of the 5 "
                             "contacts in \"five.csv\" were imported.";
}

void TestContacts::importFillsTheBookUpToItsLimit()
{
    QFETCH(int, already);
    QFETCH(int, added);
    QFETCH(QString, prompt);
    Window w;
    // Written before the window is opened, as the book is loaded then.
    w.dir.write("ADDRESS.DAT", bookFile(already));
    w.open();
    QCOMPARE(int(store().RecordCount()), already);
    w.platform.fileChoices.enqueue({w.file("five.csv", "Name\r\nA\r\nB\r\nC\r\nD\r\nE\r\n"), 0});
    w.entry("mnuFileImport")->trigger();
    QCOMPARE(w.prompts(), QStringList{prompt});
    QCOMPARE(int(store().RecordCount()), already + added);
    if (added) {
        // A is record 32766 and B is 32767, the last that fits: the book takes contacts from the
        // front of the file and stops when it is full.
        QCOMPARE(store().Record(already + 1).field(AddressRecord::Name), QString("A"));
        QCOMPARE(store().Record(kMaxRecords).field(AddressRecord::Name), QString("B"));
        // The first contact imported is shown, as after an import that fits. With nothing added
        // there is no such record, so this is checked only for the first row.
        QCOMPARE(int(store().CurrentRecord), already + 1);
    }
}

// While a large file is read the progress window must be up and the program marked busy, and both
// must be over at the end.
void TestContacts::importShowsProgressForALargeFile()
{
    Window w;
    w.open();
    QByteArray big;
    // 3000 cards, enough for the import to hand control to the platform on the way; for a small
    // file onPump might not be called and nothing would be seen.
    for (int i = 0; i < 3000; ++i)
        big += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    QStringList shown;
    bool busyWhilePumping = true;
    // Called while the import lets the platform work through its events, the only moment at which
    // a test can look at a window that is gone again when trigger() returns. Each title is noted
    // once, however often it is called.
    w.platform.onPump = [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "frmProgress" && top->isVisible() && !shown.contains(top->windowTitle()))
                shown += top->windowTitle();
        // Once false it stays false, so a single call without the busy mark is enough to fail.
        busyWhilePumping = busyWhilePumping && platform::isBusy();
    };
    w.platform.fileChoices.enqueue({w.file("big.vcf", big), 0});
    w.entry("mnuFileImport")->trigger();
    // The function refers to local variables that are destroyed before the window is, as they were
    // made after it. It must not be called any more when the window goes.
    w.platform.onPump = nullptr;
    QCOMPARE(shown, QStringList{"Import Contacts"});
    QVERIFY(busyWhilePumping);
    QVERIFY(!platform::isBusy());
    QCOMPARE(int(store().RecordCount()), 3000);
    QCOMPARE(w.prompts(), QStringList{"Imported 3000 contacts."});
    // The book was empty: its controls come alive with the first record shown.
    QCOMPARE(w.label(), QString("Record 1 of 3000"));
    // The numbers in the names start at 0, so record 1 is "Person 0".
    QCOMPARE(w.line("txtName")->text(), QString("Person 0"));
    QVERIFY(w.line("txtName")->isEnabled());
    QVERIFY(w.entry("mnuFileSave")->isEnabled());
}

// A contact already in the book is not added again: a card by its UID, one without a UID (or a
// CSV row) by its fields, as the book's files hold them. The box says how many were there.
void TestContacts::reimport_data()
{
    // "first" is imported into an empty book and "second" into the book as saved and loaded again.
    // The prompt is that of the second import, and "records" is the count after it.
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second"); // "export": the book exported as vCard after the first
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<int>("records");
    // Two cards with UIDs, one of each version. Bob's birthday has no field, so his record also
    // has a memo line and a card of its own to keep.
    const QByteArray withUids = crlf("BEGIN:VCARD\nVERSION:4.0\nUID:ann@example.org\nFN:Ann\nEND:VCARD\n"
                                     "BEGIN:VCARD\nVERSION:3.0\nUID:bob@example.org\nFN:Bob\nBDAY:1970-01-01\nEND:VCARD\n");
    const QString allThere = "All 2 contacts in \"second\" are already in the address book. Nothing was imported.";
    QTest::newRow("the same cards with UIDs") << withUids << withUids << allThere << 2;
    QTest::newRow("the same cards without UIDs") << kTwoCards << kTwoCards << allThere << 2;
    QTest::newRow("the same CSV") << QByteArray("Name,Phone\r\nAnn,1\r\nBob,2\r\n")
                                  << QByteArray("Name,Phone\r\nAnn,1\r\nBob,2\r\n") << allThere << 2;
    // kTwoCards has no UIDs, but the book gives each contact one, as reimport() checks at its end,
    // and the export writes it. The exported cards are known again by it.
    QTest::newRow("the book's own export") << kTwoCards << QByteArray("export") << allThere << 2;
    // The search from 10 passes the BEGIN at 0 and finds that of the second card, so left() gives
    // the first card alone. The second import then brings Ann again and Bob for the first time.
    QTest::newRow("one there, one new")
        << QByteArray(withUids).left(withUids.indexOf("BEGIN:VCARD", 10)) << withUids
        << "Imported 1 contact.\n\n1 contact was already in the address book and was not added again." << 2;
    // The UID decides before the fields do: Robert is still the contact with Bob's UID, so he is
    // not added.
    QTest::newRow("a card of the same UID, changed elsewhere")
        << withUids << QByteArray(withUids).replace("FN:Bob", "FN:Robert") << allThere << 2;
    // The other way round: all fields are the same, but a card with another UID is another
    // contact. Ann is there, the second Bob is added, which makes three.
    QTest::newRow("the same fields under another UID")
        << withUids << QByteArray(withUids).replace("bob@example.org", "robert@example.org")
        << "Imported 1 contact.\n\n1 contact was already in the address book and was not added again." << 3;
    // The contacts of a file are compared with each other too. The second Bob finds the first,
    // just added, and is counted as already there.
    QTest::newRow("one twice in the file") << QByteArray("Name\r\nAnn\r\n") << QByteArray("Name\r\nBob\r\nBob\r\n")
                                           << "Imported 1 contact.\n\n1 contact was already in the address book and "
                                              "was not added again."
                                           << 2;
    // The message has three parts here, each with a blank line before the next: what was added,
    // what was there, and what is kept but not shown. Only Eve's photo counts.
    QTest::newRow("one there, one new with a photo kept")
        << kTwoCards
        << crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Bob Jones\nEND:VCARD\nBEGIN:VCARD\nVERSION:4.0\nFN:Eve\n"
                "PHOTO:data:image/png;base64,iVBORw0KGgo=\nEND:VCARD\n")
        << "Imported 1 contact.\n\n1 contact was already in the address book and was not added again.\n\nKept for "
           "export, not shown in the address book: 1 photo."
        << 3;
    // The book stores a double quote as U+201D.
    QTest::newRow("the same CSV with a double quote") << QByteArray("Name,Phone\r\n\"Ann \"\"Annie\"\" Smith\",1\r\n")
                                                      << QByteArray("Name,Phone\r\n\"Ann \"\"Annie\"\" Smith\",1\r\n")
                                                      << "The contact in \"second\" is already in the address book. "
                                                         "Nothing was imported."
                                                      << 1;
    // A single contact has a sentence of its own, without "All" and a number. The book keeps the
    // two records of the first import.
    QTest::newRow("one card, there") << kTwoCards << QByteArray(kTwoCards).left(kTwoCards.indexOf("BEGIN:VCARD", 10))
                                     << "The contact in \"second\" is already in the address book. Nothing was imported."
                                     << 2;
}

void TestContacts::reimport()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, prompt);
    QFETCH(int, records);
    // Makes the warning that QString gives for an arg() with no place left for it into a failure,
    // so a message put together with too many arguments does not pass.
    QTest::failOnWarning(QRegularExpression("^QString::arg")); // a box's text made wrongly
    // Both must exist before the store is loaded or saved, as they give this run a data folder and
    // a platform of its own in place of the window fixture.
    testing::TempDataDir dir;
    testing::ScriptedPlatform platform;
    store() = AddressStore{};
    dir.write("first", first);
    importContactsFrom(dir.path("first"));
    Save_Address_Book(); // as the book is between two runs
    store() = AddressStore{};
    Load_Address_Book();
    const int firstCount = store().RecordCount();
    // The export has to come after the book was loaded again, so that it writes the UIDs as the
    // files hold them.
    if (second == "export")
        exportContactsTo(dir.path("second"), contacts::Format::VCard4);
    else
        dir.write("second", second);
    // The first import and the export may have shown boxes of their own; only that of the second
    // import is to be counted.
    platform.boxes.clear();
    importContactsFrom(dir.path("second"));
    QCOMPARE(platform.boxes.size(), 1);
    QCOMPARE(platform.boxes[0].prompt, prompt);
    QCOMPARE(int(store().RecordCount()), records);
    QVERIFY(firstCount <= records);
    QSet<QString> uids;
    for (const AddressRecord& r : store().Records)
        uids.insert(r.uid);
    // A set holds equal values once, so its size matches the count only when no two records share
    // a UID. An empty one would pass if it were the only one, hence the next check.
    QCOMPARE(int(uids.size()), records);
    QVERIFY(!uids.contains(QString()));
}

// While the program is busy both entries must do nothing at all: no dialog and no change to the
// book.
void TestContacts::commandsWaitWhileTheBookIsBusy()
{
    Window w;
    w.dir.write("ADDRESS.DAT", bookFile(1));
    w.open();
    {
        // The busy mark lasts as long as this object, so the inner braces decide what is tested
        // under it.
        const platform::Busy busy;
        // A file is queued on purpose: if the entry did run, it would find a choice waiting and
        // the count of records would show it.
        w.platform.fileChoices.enqueue({w.file("two.vcf", kTwoCards), 0});
        w.entry("mnuFileImport")->trigger();
        w.entry("mnuFileExport")->trigger();
    }
    QVERIFY(w.platform.fileDialogs.isEmpty());
    QCOMPARE(int(store().RecordCount()), 1);
}

// Exports twice with the CSV filter, once under a bare name and once as "book.vcf", to show from
// the files themselves that the name given decides the format.
void TestContacts::exportWritesTheFormatOfTheName()
{
    Window w;
    w.dir.write("ADDRESS.DAT", bookFile(2));
    w.open();
    // Left uncommitted on purpose. The export must take in what is on the screen, and the comma in
    // it makes the CSV writer quote the field.
    w.line("txtCompany")->setText("Shown, not yet committed");
    // Choices are handed out in the order they were queued, one for each of the two triggers
    // below.
    w.platform.fileChoices.enqueue({w.dir.path("book"), 2});
    w.platform.fileChoices.enqueue({w.dir.path("book.vcf"), 2});
    w.entry("mnuFileExport")->trigger();
    w.entry("mnuFileExport")->trigger();
    QCOMPARE(w.platform.fileDialogs.size(), 2);
    QVERIFY(w.platform.fileDialogs[0].save);
    QCOMPARE(w.platform.fileDialogs[0].title, QString("Export Contacts"));
    QVERIFY(w.platform.fileDialogs[0].start.endsWith("/Contacts.vcf"));
    // The message names the file really written: "book" was typed, and the box says "book.csv".
    QCOMPARE(w.prompts(), QStringList({"Exported 2 contacts to \"" + w.dir.path("book.csv") + "\".",
                                       "Exported 2 contacts to \"" + w.dir.path("book.vcf") + "\"."}));
    QVERIFY(w.dir.read("book.csv").startsWith("Name,Company,Phone,Work Phone,Email,Fax,Address 1,"));
    QVERIFY(w.dir.read("book.csv").contains("Person 1,\"Shown, not yet committed\","));
    // A record made in the book has no card to repeat, so its vCard is written from the fields, in
    // version 4.0.
    QVERIFY(w.dir.read("book.vcf").startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person 1\r\n"));
    QCOMPARE(w.dir.read("book.vcf").count("BEGIN:VCARD"), 2);
}

// There is no ADDRESS.DAT, so the book opens empty. The entry is enabled all the same, and the
// check comes before the dialog: the user is not asked for a name that would not be used.
void TestContacts::exportOfAnEmptyBook()
{
    Window w;
    w.open();
    w.entry("mnuFileExport")->trigger();
    QVERIFY(w.platform.fileDialogs.isEmpty());
    QCOMPARE(w.prompts(), QStringList{"The address book has no records to export."});
}

// The dialog was given "book" and cannot have asked about "book.vcf", which only comes about when
// the extension is added. The question is therefore the export's own.
void TestContacts::exportAsksBeforeReplacingAFileWithAddedExtension()
{
    Window w;
    w.dir.write("ADDRESS.DAT", bookFile(1));
    w.dir.write("book.vcf", "keep me");
    w.open();
    w.platform.fileChoices.enqueue({w.dir.path("book"), 0});
    // Answers to message boxes have a queue of their own, apart from the file choices. The
    // question about replacing the file takes this one.
    w.platform.answers.enqueue(platform::ResultNo);
    w.entry("mnuFileExport")->trigger();
    QCOMPARE(w.prompts(), QStringList{"\"" + w.dir.path("book.vcf") + "\" already exists. Do you want to replace it?"});
    // After No the file has its old content, and the list of prompts above shows that no export
    // was reported.
    QCOMPARE(w.dir.read("book.vcf"), QByteArray("keep me"));
    w.platform.fileChoices.enqueue({w.dir.path("book"), 0});
    w.platform.answers.enqueue(platform::ResultYes);
    w.entry("mnuFileExport")->trigger();
    QVERIFY(w.dir.read("book.vcf").startsWith("BEGIN:VCARD"));
}

void TestContacts::promptsArePlainText()
{
    // A file name is the user's text: "<b>" in it is shown as it stands.
    platform::qt::QtPlatform platform(QStringLiteral("Vantorel"));
    // Starts as something other than the expected value, so the test fails too if no message box
    // was found.
    Qt::TextFormat format = Qt::AutoText;
    // messageBox() returns only when the box is closed, so the look at it has to be arranged
    // beforehand. A timer of 0 fires as soon as the box runs its event loop.
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                format = box->textFormat();
                // Closes the box, which lets messageBox() return. Without it the test would wait
                // for a user.
                box->accept();
            }
    });
    platform.messageBox("Cannot read \"<b>bold</b>.vcf\"", platform::MsgOkExclamation, "Import Contacts");
    QCOMPARE(format, Qt::PlainText);
}

// Makes the application object and runs the tests. As the class with Q_OBJECT is declared in a
// .cpp file, the .moc file with its meta-object code has to be included here, after the class.
QTEST_MAIN(TestContacts)
#include "tst_contacts.moc"
#include "widgets/Form.h"
