// The multistatus reader on bodies as Radicale and Xandikos send them (fixtures/), on what such
// a reader is easily got wrong by, and on what it must refuse.
#include "carddav/Multistatus.h"

#include <QFile>
#include <QTest>

using namespace carddav;

namespace {

// A missing file ends the whole run through qFatal. Returning an empty array instead would surface
// later as a "not well-formed" error and look like a fault of the reader.
QByteArray fixture(const QString& name)
{
    // The folder comes from the build as a string literal, so the preprocessor can join it to the
    // slash; the file name is appended at run time.
    QFile f(QStringLiteral(CARDDAV_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return f.readAll();
}

// Makes line ends visible, so that a card fits on one summary line and a kept CR can be told from
// a bare LF. The text is taken by value because replace() works in place.
QString shown(QString text)
{
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

// One line per response, each property only when given, so a row states all that was read.
QStringList summary(const Multistatus& m)
{
    // The order of the lines is fixed: token, count of refused hrefs, then the responses as the
    // reader stored them. The expected lists in the rows depend on that order.
    QStringList lines;
    // Null means not given. A token that was given but empty would still print a line, so the two
    // cases stay apart.
    if (!m.syncToken.isNull())
        lines << QStringLiteral("sync-token ") + m.syncToken;
    // Written when the count is not zero, so a row without a "refused" line also asserts that no
    // href was counted as refused.
    if (m.refusedHrefs)
        lines << QStringLiteral("refused %1").arg(m.refusedHrefs);
    for (const Response& r : m.responses) {
        QStringList f;
        // QUrl::path() decodes percent-encoding by default, so %20 prints as a space. Scheme, host
        // and port are not shown, and a row cannot tell them apart by its expected text.
        for (const QUrl& h : r.hrefs)
            f << h.path();
        // The status of the response itself, where 0 stands for none. The status of a propstat
        // does not appear here; it shows through propertyStatus below.
        if (r.status)
            f << QString::number(r.status);
        const Properties& p = r.properties;
        if (!p.etag.isNull()) f << QStringLiteral("etag ") + p.etag;
        // An empty resourcetype prints "type()", while an absent one prints nothing. With both
        // flags set the text is "type(collection addressbook)".
        if (p.resourceTypeGiven)
            f << QStringLiteral("type(%1%2)").arg(p.collection ? "collection" : "")
                     .arg(p.addressBook ? " addressbook" : "");
        if (!p.displayName.isNull()) f << QStringLiteral("name ") + p.displayName;
        if (p.currentUserPrincipal.isValid()) f << QStringLiteral("principal ") + p.currentUserPrincipal.path();
        for (const QUrl& h : p.addressBookHomeSet) f << QStringLiteral("home ") + h.path();
        if (!p.syncToken.isNull()) f << QStringLiteral("token ") + p.syncToken;
        if (!p.addressData.isNull()) f << QStringLiteral("card ") + shown(p.addressData);
        QStringList failed;
        // Lists each property whose status lies outside 200 to 299. That includes 0, the value for
        // a propstat that has no status line.
        for (auto it = r.propertyStatus.begin(); it != r.propertyStatus.end(); ++it)
            if (it.value() < 200 || it.value() >= 300)
                failed << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
        // Sorting makes the text independent of the container's own order. Equal codes fall back
        // to the name, so "404 {DAV:}..." comes before "404 {urn:..." because D sorts before u.
        failed.sort();
        f += failed;
        lines << f.join(QStringLiteral(" | "));
    }
    return lines;
}

// Opens a body and binds the prefixes D and C, which the fragments in the rows below use without
// declaring them again.
const char kD[] = "<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\">";
const char kOk[] = "<D:status>HTTP/1.1 200 OK</D:status>";

// A body of one response with one 200 propstat holding props.
QByteArray one(const char* href, const char* props)
{
    // Starting from a QByteArray makes each + a concatenation; two plain char pointers could not
    // be added. href and props go in unescaped, so a row can pass entities or deliberately broken
    // XML.
    return QByteArray(kD) + "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props
        + "</D:prop>" + kOk + "</D:propstat></D:response></D:multistatus>";
}

// The request URL for the handmade bodies. It is the base for relative hrefs and the origin that
// absolute ones must match. The trailing slash matters: "book/" resolves to /ann/book/ with it and
// to /book/ without.
const QUrl kRadicale(QStringLiteral("http://127.0.0.1:5232/ann/"));

} // namespace

// Qt Test pairs the slots by name: it calls the _data slot first and then runs its partner once
// per row. Renaming one slot of a pair cuts it off from the other.
class TestMultistatus : public QObject {
    Q_OBJECT
private slots:
    void servers_data();
    void servers();
    void faults_data();
    void faults();
    void refused_data();
    void refused();
    void statusLines_data();
    void statusLines();
};

// Each row names a fixture, the URL it is read against and the complete summary expected.
// servers() fetches the columns by name and type, so both have to agree with the QFETCH lines
// there.
void TestMultistatus::servers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QStringList>("read");

    // Failed properties close a summary line in sorted order, so the rows append displayname,
    // getetag, sync-token and then the CardDAV property, leaving out those the server did answer.
    const QString c4 = QStringLiteral("404 {urn:ietf:params:xml:ns:carddav}addressbook-home-set");
    const QString d404 = QStringLiteral("404 {DAV:}displayname");
    const QString e404 = QStringLiteral("404 {DAV:}getetag");
    const QString s404 = QStringLiteral("404 {DAV:}sync-token");
    QTest::newRow("radicale root") << "radicale-root.xml" << "http://127.0.0.1:5232/"
        << QStringList{"/ | type(collection) | principal /ann/ | " + d404 + " | " + e404 + " | " + s404 + " | " + c4};
    // Here the principal and the address book home are the same path, so a client cannot tell the
    // two apart by URL.
    QTest::newRow("radicale principal") << "radicale-principal.xml" << "http://127.0.0.1:5232/ann/"
        << QStringList{"/ann/ | type(collection) | principal /ann/ | home /ann/ | " + d404 + " | " + e404 + " | " + s404};
    // The listing holds the home itself as well as the book below it. What marks the book is the
    // addressbook type, not its place in the answer.
    QTest::newRow("radicale home, depth 1") << "radicale-home.xml" << "http://127.0.0.1:5232/ann/"
        << QStringList{
               "/ann/ | type(collection) | principal /ann/ | home /ann/ | " + d404 + " | " + e404 + " | " + s404,
               "/ann/contacts/ | etag \"8648483a3e6b0e900c9b10acf203e2ddb0e5b7dcdcbf5d777a01d177b26b1aa2\" | "
               "type(collection addressbook) | name Ann & friends | principal /ann/ | "
               "token http://radicale.org/ns/sync/29862305c807885d54992e02a7014ef25d085fe7eab30582f4e021995289aa19 | " + c4};
    // The token belongs to the whole answer and so becomes a line of its own. The card's lines end
    // in a bare LF, which is what an XML parser makes of any literal CR LF.
    QTest::newRow("radicale sync-collection") << "radicale-sync.xml" << "http://127.0.0.1:5232/ann/contacts/"
        << QStringList{
               "sync-token http://radicale.org/ns/sync/29862305c807885d54992e02a7014ef25d085fe7eab30582f4e021995289aa19",
               "/ann/contacts/a b.vcf | etag \"f55489ebb1e1075f969cf803cde4796a69b216048ccf09736e2630f80ec7df25\" | "
               "card BEGIN:VCARD\\nVERSION:3.0\\nUID:a b\\nFN:Ann Smith\\nN:Smith;Ann;;;\\nEND:VCARD\\n"};
    // "type()" says that a resourcetype was given and named neither a collection nor an address
    // book. The Radicale root above does report a collection.
    QTest::newRow("xandikos root") << "xandikos-root.xml" << "http://127.0.0.1:8080/"
        << QStringList{"/ | type() | principal /user/ | " + d404 + " | " + e404 + " | " + s404 + " | " + c4};
    QTest::newRow("xandikos principal") << "xandikos-principal.xml" << "http://127.0.0.1:8080/user/"
        << QStringList{"/user/ | type() | name user | principal /user/ | home /user/contacts/ | " + e404 + " | " + s404};
    // The etag keeps its quotes, as they are part of its value, while the sync token with the same
    // digits has none. The two must not be normalised into each other.
    QTest::newRow("xandikos home, depth 1") << "xandikos-home.xml" << "http://127.0.0.1:8080/user/contacts/"
        << QStringList{
               "/user/contacts/ | etag \"4b825dc642cb6eb9a060e54bf8d69288fbee4904\" | type(collection) | name contacts | "
               "principal /user/ | token 4b825dc642cb6eb9a060e54bf8d69288fbee4904 | " + c4,
               "/user/contacts/addressbook/ | etag \"601df509d7bca0fd0865995708bb587d57ab0603\" | "
               "type(collection addressbook) | name addressbook | principal /user/ | "
               "token 601df509d7bca0fd0865995708bb587d57ab0603 | " + c4};
    // The token after the responses, and address-data refused in a propstat of its own.
    QTest::newRow("xandikos sync-collection") << "xandikos-sync.xml" << "http://127.0.0.1:8080/user/contacts/addressbook/"
        << QStringList{"sync-token 601df509d7bca0fd0865995708bb587d57ab0603",
                       "/user/contacts/addressbook/ann.vcf | etag \"4b51dce44d7ade025b47b032f4acc449ae3b3bba\" | "
                       "404 {urn:ietf:params:xml:ns:carddav}address-data"};
    // Its whole URL percent-encoded: a relative path whose first segment is "http:", not an
    // absolute URL (which, on another port, would be refused).
    QTest::newRow("xandikos, nothing there") << "xandikos-missing.xml" << "http://127.0.0.1:8080/nothing/"
        << QStringList{"/nothing/http://127.0.0.1:52322/nothing/ | 404"};
    // A card gone answers with a status of the response's own and no propstat.
    QTest::newRow("xandikos multiget") << "xandikos-multiget.xml" << "http://127.0.0.1:8080/user/contacts/addressbook/"
        << QStringList{"/user/contacts/addressbook/ann.vcf | etag \"4b51dce44d7ade025b47b032f4acc449ae3b3bba\" | "
                       "card BEGIN:VCARD\\nVERSION:3.0\\nUID:ann\\nFN:Ann Smith\\nN:Smith;Ann;;;\\nEND:VCARD\\n",
                       "/user/contacts/addressbook/gone.vcf | 404"};
}

void TestMultistatus::servers()
{
    QFETCH(QString, file);
    QFETCH(QString, asked);
    QFETCH(QStringList, read);
    // The base is the URL in the row, since hrefs are resolved and their origin compared against
    // the address that was asked.
    const Multistatus m = readMultistatus(fixture(file), QUrl(asked));
    // Checked before the comparison, so a failed read reports the reader's own message rather than
    // a difference between two lists.
    QVERIFY2(m.ok(), qPrintable(m.error));
    QCOMPARE(summary(m), read);
}

// Each of these bodies must be read without an error, even where a part of it is refused or
// unknown. A bad part costs that part, not the whole answer.
void TestMultistatus::faults_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("read");

    // The first three rows spell the same book with different prefixes and must all give this one
    // line.
    const QString book = QStringLiteral("/ann/book/ | type(collection addressbook) | name Book");
    const char bookProps[] = "<D:resourcetype><D:collection/><C:addressbook/></D:resourcetype><D:displayname>Book</D:displayname>";
    QTest::newRow("D: prefix") << one("/ann/book/", bookProps) << QStringList{book};
    QTest::newRow("other prefixes")
        << QByteArray("<a:multistatus xmlns:a=\"DAV:\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\"><a:response>"
                      "<a:href>/ann/book/</a:href><a:propstat><a:prop><a:resourcetype><a:collection/><card:addressbook/>"
                      "</a:resourcetype><a:displayname>Book</a:displayname></a:prop><a:status>HTTP/1.1 200 OK</a:status>"
                      "</a:propstat></a:response></a:multistatus>")
        << QStringList{book};
    // The xmlns on addressbook replaces the default namespace for that element alone, so its
    // sibling collection is still in DAV:.
    QTest::newRow("default namespaces, redeclared inside")
        << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/ann/book/</href><propstat><prop><resourcetype>"
                      "<collection/><addressbook xmlns=\"urn:ietf:params:xml:ns:carddav\"/></resourcetype>"
                      "<displayname>Book</displayname></prop><status>HTTP/1.1 200 OK</status></propstat></response></multistatus>")
        << QStringList{book};
    // The same local names in no namespace, or in CardDAV's, are not DAV's.
    QTest::newRow("names of another namespace")
        << QByteArray("<D:multistatus xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:carddav\"><response><href>/x/</href>"
                      "</response><D:response><D:href>/ann/book/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"
                      "<D:addressbook/></D:resourcetype><C:displayname>Book</C:displayname></D:prop>"
                      "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>")
        << QStringList{"/ann/book/ | type(collection)"};
    // The status stands after the properties it governs, so a value cannot be judged at the moment
    // it is read. "stale" must not become the name, and the later 200 propstat must not lift the
    // earlier 404s.
    QTest::newRow("404 propstat first, 200 after")
        << QByteArray(QByteArray(kD) + "<D:response><D:href>/ann/book/</D:href>"
                      "<D:propstat><D:prop><D:displayname>stale</D:displayname><D:getetag/></D:prop>"
                      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
                      "<D:propstat><D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype></D:prop>" + kOk
                      + "</D:propstat></D:response></D:multistatus>")
        << QStringList{"/ann/book/ | type(collection addressbook) | 404 {DAV:}displayname | 404 {DAV:}getetag"};
    // The home set carries an href, but under a 403. It has to show up as a failed property and
    // not as "home /secret/".
    QTest::newRow("403 propstat beside a 200")
        << QByteArray(QByteArray(kD) + "<D:response><D:href>/ann/book/</D:href>"
                      "<D:propstat><D:prop><D:displayname>Book</D:displayname></D:prop>" + kOk + "</D:propstat>"
                      "<D:propstat><D:prop><C:addressbook-home-set><D:href>/secret/</D:href></C:addressbook-home-set></D:prop>"
                      "<D:status>HTTP/1.1 403 Forbidden</D:status></D:propstat></D:response></D:multistatus>")
        << QStringList{"/ann/book/ | name Book | 403 {urn:ietf:params:xml:ns:carddav}addressbook-home-set"};
    // Without a status the property counts as failed with code 0, and its value is not taken.
    QTest::newRow("propstat without a status")
        << QByteArray(QByteArray(kD) + "<D:response><D:href>/ann/book/</D:href><D:propstat><D:prop>"
                      "<D:displayname>Book</D:displayname></D:prop></D:propstat></D:response></D:multistatus>")
        << QStringList{"/ann/book/ | 0 {DAV:}displayname"};
    // Decoded for the comparison: %20 is a space, %40 an at sign and %2B a plus, which must not
    // turn into a space.
    QTest::newRow("href percent-encoded")
        << one("/ann/Ann%20Smith%40home%2Bwork.vcf", "<D:getetag>\"1\"</D:getetag>")
        << QStringList{"/ann/Ann Smith@home+work.vcf | etag \"1\""};
    // An empty prop under a 200 propstat leaves just the path, because the 200 belongs to the
    // propstat and not to the response.
    QTest::newRow("href relative") << one("book/", "") << QStringList{"/ann/book/"};
    // From /ann/ the two dots lead up to the root, "ann/" leads down again and the single dot adds
    // nothing, which gives /ann/book/.
    QTest::newRow("href with dot segments") << one("../ann/./book/", "") << QStringList{"/ann/book/"};
    // White space around the href is dropped, but the space inside it is part of the name and
    // stays, although a strict URL would have it encoded.
    QTest::newRow("href with spaces around, not encoded")
        << one("\n   /ann/a b.vcf\n ", "") << QStringList{"/ann/a b.vcf"};
    QTest::newRow("href absolute, same host") << one("http://127.0.0.1:5232/ann/book/", "")
                                              << QStringList{"/ann/book/"};
    // A refused href takes its response with it. What remains is the count, so the summary is this
    // single line.
    QTest::newRow("href on another host") << one("http://evil.example/ann/book/", "") << QStringList{"refused 1"};
    // Port 80 is the default for http, but the request went to 5232, so this is another origin.
    QTest::newRow("href on another port") << one("http://127.0.0.1:80/ann/book/", "") << QStringList{"refused 1"};
    // Host and port are those of the request; the scheme alone is enough to refuse it.
    QTest::newRow("href on another scheme") << one("https://127.0.0.1:5232/ann/book/", "") << QStringList{"refused 1"};
    // It begins with a slash like a local path, yet it resolves to a different host. The origin
    // therefore has to be compared after resolving, not on the raw text.
    QTest::newRow("href scheme-relative to another host") << one("//evil.example/ann/", "") << QStringList{"refused 1"};
    // The refusal of the first response does not stop the reading of the second. Its 200 is
    // printed because it is the response's own status.
    QTest::newRow("one response of two refused")
        << QByteArray(QByteArray(kD) + "<D:response><D:href>http://evil.example/x</D:href><D:status>HTTP/1.1 200 OK</D:status>"
                      "</D:response><D:response><D:href>/ann/x</D:href><D:status>HTTP/1.1 200 OK</D:status></D:response></D:multistatus>")
        << QStringList{"refused 1", "/ann/x | 200"};
    // Hrefs inside properties are dropped one by one and do not add to the refused count: the
    // principal stays unset, the foreign home is skipped, and /h/ after it is kept.
    QTest::newRow("principal and home set on another host are not taken")
        << one("/ann/", "<D:current-user-principal><D:href>http://evil.example/ann/</D:href></D:current-user-principal>"
                        "<C:addressbook-home-set><D:href>http://evil.example/h/</D:href><D:href>/h/</D:href></C:addressbook-home-set>")
        << QStringList{"/ann/ | home /h/"};
    // Several homes are kept in the order given. "books/" is resolved against the request URL and
    // becomes /ann/books/.
    QTest::newRow("several home sets, relative")
        << one("/ann/", "<C:addressbook-home-set><D:href>books/</D:href><D:href>/shared/</D:href></C:addressbook-home-set>")
        << QStringList{"/ann/ | home /ann/books/ | home /shared/"};
    // The quotes are still part of the etag when they arrive as entities.
    QTest::newRow("etag in quotes as entities") << one("/ann/a.vcf", "<D:getetag>&quot;abc&quot;</D:getetag>")
                                                << QStringList{"/ann/a.vcf | etag \"abc\""};
    // The white space around goes, while the W/ mark and the quotes stay, since they belong to the
    // value.
    QTest::newRow("weak etag, spaces around") << one("/ann/a.vcf", "<D:getetag>\n  W/\"abc\" </D:getetag>")
                                              << QStringList{"/ann/a.vcf | etag W/\"abc\""};
    // Nothing an If-Match could name.
    QTest::newRow("etag given empty is none") << one("/ann/a.vcf", "<D:getetag> </D:getetag>") << QStringList{"/ann/a.vcf"};
    // CDATA, plain text and the character reference are joined into one value, with the ampersand
    // and angle brackets in the CDATA taken literally. A referenced CR escapes the XML rule that
    // turns line ends into LF. Unlike an etag, the card is not trimmed: its final line end
    // remains.
    QTest::newRow("card in CDATA, its CR kept by a character reference")
        << one("/ann/a.vcf", "<C:address-data><![CDATA[BEGIN:VCARD\nFN:A&B <x>\n]]>END:VCARD&#13;\n</C:address-data>")
        << QStringList{"/ann/a.vcf | card BEGIN:VCARD\\nFN:A&B <x>\\nEND:VCARD\\r\\n"};
    // Text directly inside displayname counts and that of a nested element does not: "Ann" and
    // "'s" are joined, "bold" is left out.
    QTest::newRow("display name with markup inside")
        << one("/ann/book/", "<D:displayname>Ann<x:b xmlns:x=\"urn:x\">bold</x:b>'s</D:displayname>")
        << QStringList{"/ann/book/ | name Ann's"};
    // An href inside something unknown is not the response's.
    QTest::newRow("unknown elements skipped")
        << QByteArray(QByteArray(kD) + "<x:extra xmlns:x=\"urn:x\"><D:response><D:href>/nested/</D:href></D:response></x:extra>"
                      "<D:response><x:meta xmlns:x=\"urn:x\"><D:href>/evil/</D:href></x:meta><D:href>/ann/a.vcf</D:href>"
                      "<D:propstat><D:prop><x:color xmlns:x=\"urn:x\">red</x:color><D:getetag>\"1\"</D:getetag></D:prop>" + kOk
                      + "<D:responsedescription>fine</D:responsedescription></D:propstat><D:error><D:x/></D:error>"
                      "</D:response></D:multistatus>")
        << QStringList{"/ann/a.vcf | etag \"1\""};
    // The same element name means two things by its place: directly under the multistatus it is
    // the token of the whole answer, inside a prop it belongs to that collection. White space
    // around it is trimmed.
    QTest::newRow("sync-token on top and on a response")
        << QByteArray(QByteArray(kD) + "<D:sync-token> t2 </D:sync-token><D:response><D:href>/ann/book/</D:href>"
                      "<D:propstat><D:prop><D:sync-token>t1</D:sync-token></D:prop>" + kOk + "</D:propstat></D:response>"
                      "</D:multistatus>")
        << QStringList{"sync-token t2", "/ann/book/ | token t1"};
    // The token follows the response in the body but comes first in the summary, which has its own
    // fixed order.
    QTest::newRow("a card deleted, in a sync answer")
        << QByteArray(QByteArray(kD) + "<D:response><D:href>/ann/book/gone.vcf</D:href>"
                      "<D:status>HTTP/1.1 404 Not Found</D:status></D:response><D:sync-token>t3</D:sync-token></D:multistatus>")
        << QStringList{"sync-token t3", "/ann/book/gone.vcf | 404"};
    // With no href there is nothing the status could apply to. The response vanishes without
    // counting as refused, and the answer as a whole stays valid.
    QTest::newRow("response without href left out")
        << QByteArray(QByteArray(kD) + "<D:response><D:status>HTTP/1.1 200 OK</D:status></D:response></D:multistatus>")
        << QStringList{};
    // No responses is a valid answer. The empty list also states that no token was read and no
    // href refused.
    QTest::newRow("empty multistatus") << QByteArray("<multistatus xmlns=\"DAV:\"/>") << QStringList{};
    QTest::newRow("resourcetype empty") << one("/ann/a.vcf", "<D:resourcetype/>") << QStringList{"/ann/a.vcf | type()"};
}

void TestMultistatus::faults()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, read);
    const Multistatus m = readMultistatus(body, kRadicale);
    QVERIFY2(m.ok(), qPrintable(m.error));
    QCOMPARE(summary(m), read);
}

// "says" is a piece of the error message expected; empty means that the body must be read. Qt Test
// checks the type of each value against its column, so maxBytes has to be a qsizetype in every
// row.
void TestMultistatus::refused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qsizetype>("maxBytes");
    QTest::addColumn<QString>("says");

    const QByteArray fine = one("/ann/", "<D:displayname>Ann</D:displayname>");
    // Each entity repeats the one before it several times, so a short body would grow with every
    // level if it were expanded. The expected message names the document type, not the entity.
    QTest::newRow("entities declared")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><multistatus xmlns=\"DAV:\"><response><href>/&c;</href>"
                      "</response></multistatus>")
        << kMaxMultistatusBytes << "document type";
    QTest::newRow("external entity")
        << QByteArray("<!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><multistatus xmlns=\"DAV:\"><response>"
                      "<href>/&x;</href></response></multistatus>")
        << kMaxMultistatusBytes << "document type";
    // No entity is declared here. The declaration alone is enough for a refusal.
    QTest::newRow("document type alone")
        << QByteArray("<!DOCTYPE multistatus><multistatus xmlns=\"DAV:\"/>") << kMaxMultistatusBytes << "document type";
    // Together with the next row this fixes the cap as inclusive: a body one byte longer than
    // maxBytes is refused, and one of exactly maxBytes is read.
    QTest::newRow("over the size cap") << fine << qsizetype(fine.size() - 1) << "too large";
    QTest::newRow("at the size cap is read") << fine << qsizetype(fine.size()) << "";
    // 200 unknown elements inside each other, each properly closed, so depth is the one thing to
    // object to. The pointer from constData() stays valid because the temporary array lives until
    // the whole statement ends.
    QTest::newRow("nested too deeply")
        << one("/ann/", QByteArray("<x:a xmlns:x=\"urn:x\">").repeated(200).append(QByteArray("</x:a>").repeated(200)).constData())
        << kMaxMultistatusBytes << "nested too deeply";
    // Changes a copy, because replace() works in place and the rows after this one still need the
    // intact body.
    QTest::newRow("not well-formed") << QByteArray(fine).replace("</D:href>", "</D:hraf>") << kMaxMultistatusBytes
                                     << "not well-formed";
    // The 20 bytes take away the 16 of the closing multistatus tag and the last 4 of the
    // response's, so the input ends inside a tag.
    QTest::newRow("cut short") << fine.left(fine.size() - 20) << kMaxMultistatusBytes << "not well-formed";
    QTest::newRow("undeclared prefix") << QByteArray("<D:multistatus/>") << kMaxMultistatusBytes << "not well-formed";
    // nbsp is known to HTML but is not among the five entities that XML predefines.
    QTest::newRow("undeclared entity") << one("/&nbsp;/", "") << kMaxMultistatusBytes << "not well-formed";
    // The local name is right but the namespace is missing. The next row has the right namespace
    // and another name, so both parts must match.
    QTest::newRow("multistatus in no namespace") << QByteArray("<multistatus><response/></multistatus>")
                                                 << kMaxMultistatusBytes << "not a WebDAV multistatus";
    QTest::newRow("an error body") << QByteArray("<D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>")
                                   << kMaxMultistatusBytes << "not a WebDAV multistatus";
    // A login page can be well-formed XML, so it passes the parser and has to be turned away by
    // its root element.
    QTest::newRow("html") << QByteArray("<html><body>Login</body></html>") << kMaxMultistatusBytes
                          << "not a WebDAV multistatus";
    // An empty body has no root element. It is an error and must not be taken for an answer
    // without responses.
    QTest::newRow("empty") << QByteArray() << kMaxMultistatusBytes << "not well-formed";
}

void TestMultistatus::refused()
{
    QFETCH(QByteArray, body);
    QFETCH(qsizetype, maxBytes);
    QFETCH(QString, says);
    const Multistatus m = readMultistatus(body, kRadicale, maxBytes);
    // This case needs its own branch: contains() is true for an empty string whatever the message,
    // so the check below would pass on any error.
    if (says.isEmpty()) {
        QVERIFY2(m.ok(), qPrintable(m.error));
        QCOMPARE(m.responses.size(), 1);
        return;
    }
    QVERIFY2(m.error.contains(says), qPrintable(m.error));
    // A refused body yields no responses at all, so a caller cannot act on the part read before
    // the error.
    QVERIFY(m.responses.isEmpty());
}

// 0 is the answer for any line that cannot be read as a status, the same value that summary()
// treats as no status or as a failed property.
void TestMultistatus::statusLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("code");
    QTest::newRow("200") << "HTTP/1.1 200 OK" << 200;
    // The reason phrase may be missing, and white space around the line is ignored.
    QTest::newRow("no reason, spaces around") << "  HTTP/1.0 404\n" << 404;
    // The version needs no minor number.
    QTest::newRow("HTTP/2") << "HTTP/2 507 Insufficient Storage" << 507;
    QTest::newRow("no version") << "200 OK" << 0;
    // The two characters after the 2 are capital letters O, not zeros.
    QTest::newRow("not a number") << "HTTP/1.1 2OO OK" << 0;
    // A status code has exactly three digits; 20 is not accepted as a number of its own.
    QTest::newRow("two digits") << "HTTP/1.1 20 OK" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestMultistatus::statusLines()
{
    QFETCH(QString, line);
    QFETCH(int, code);
    QCOMPARE(statusCode(line), code);
}

QTEST_GUILESS_MAIN(TestMultistatus)
#include "tst_multistatus.moc"
