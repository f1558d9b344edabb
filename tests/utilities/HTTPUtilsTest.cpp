#include <ZorCompCore/utilities/HTTPUtils.h>

#include <ZorCompCore/platform/Stream.h>
#include <ZorCompCore/platform/StringList.h>

#include "../localisation/TestHttpServer.h"
#include "TestUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace zor;
using ztest::HttpRequest;
using ztest::HttpResponse;
using ztest::HttpServer;

TEST(HTTPUtils, UrlHelpers)
{
    struct Row
    {
        const char *url;
        bool http, https;
        const char *withProtocol, *withoutProtocol;
    };
    const Row rows[] = {
        {"HTTP://x", true, false, "HTTP://x", "x"},
        {"https://host/p", true, true, "https://host/p", "host/p"},
        {"HtTpS://h", true, true, "HtTpS://h", "h"},
        {"ftp://h/a//b", false, false, "https://ftp://h/a//b", "h/a//b"},
        {"example.org", false, false, "https://example.org", "example.org"},
        {"http:/x", false, false, "https://http:/x", "http:/x"},
        {"", false, false, "https://", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.url);
        const QString url = QString::fromUtf8(r.url);
        EXPECT_EQ(THTTPUtils::IsHTTPUrl(url, false), r.http);
        EXPECT_EQ(THTTPUtils::IsHTTPUrl(url, true), r.https);
        EXPECT_EQ(THTTPUtils::CheckAndAddProtocol(url), QString::fromUtf8(r.withProtocol));
        EXPECT_EQ(THTTPUtils::RemoveProtocol(url), QString::fromUtf8(r.withoutProtocol));
    }
}

TEST(HTTPUtils, ContentTypeHeaderParts)
{
    struct Row
    {
        const char *header, *type, *charset;
    };
    const Row rows[] = {
        {"text/html; charset=UTF-8", "text/html", "UTF-8"},
        {"application/json", "application/json", ""},
        {"text/plain;charset=iso-8859-1; format=flowed", "text/plain", "iso-8859-1"},
        {"", "", ""},
        {"; charset=", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.header);
        EXPECT_EQ(THTTPUtils::ExtractContentType(QString::fromUtf8(r.header)), QString::fromUtf8(r.type));
        EXPECT_EQ(THTTPUtils::ExtractContentEncoding(QString::fromUtf8(r.header)), QString::fromUtf8(r.charset));
    }
}

TEST(HTTPUtils, ParamsEncode)
{
    EXPECT_EQ(THTTPUtils::ParamsEncode(QStringLiteral("\u00e4 b")), QStringLiteral("%C3%A4%20b"));
    EXPECT_EQ(THTTPUtils::ParamsEncode(QStringLiteral("Az09-._~+/=&")), QStringLiteral("Az09-._%7E%2B%2F%3D%26"));
    // The byte form keeps bytes as they are: no UTF-8 step.
    EXPECT_EQ(THTTPUtils::ParamsEncode(QByteArray("\xE4\x00z", 3)), QStringLiteral("%E4%00z"));
    // A character outside the BMP becomes its four UTF-8 bytes.
    EXPECT_EQ(THTTPUtils::ParamsEncode(QString::fromUtf8("\xF0\x9F\x98\x80")), QStringLiteral("%F0%9F%98%80"));

    TStringList list;
    list.Add(QStringLiteral("q=Guten Tag"));
    list.Add(QStringLiteral("source=de"));
    list.Add(QStringLiteral("x=a=b"));
    EXPECT_EQ(THTTPUtils::ParamsEncode(list, QStringLiteral("&")),
              QStringLiteral("q=Guten%20Tag&source=de&x=a%3Db"));
}

TEST(HTTPUtils, AuthenticationFromUrl)
{
    THTTPRequest req;
    THTTPUtils::SetUpAuthByURL(QStringLiteral("https://anna:s%40cret@host/x"), req);
    EXPECT_TRUE(req.BasicAuthentication);
    EXPECT_EQ(req.Username, QStringLiteral("anna"));
    EXPECT_EQ(req.Password, QStringLiteral("s@cret"));

    THTTPUtils::SetUpAuthByURL(QStringLiteral("https://host/x"), req);
    EXPECT_FALSE(req.BasicAuthentication);

    // An empty URL leaves the request alone.
    req.BasicAuthentication = true;
    THTTPUtils::SetUpAuthByURL(QString(), req);
    EXPECT_TRUE(req.BasicAuthentication);
}

class HTTPUtilsServer : public ::testing::Test
{
protected:
    std::mutex seenMutex;
    HttpRequest seen;
    // Declared last so that it stops before the members its handler writes are destroyed.
    HttpServer server{[this](const HttpRequest &r) { return handle(r); }};

    HttpResponse handle(const HttpRequest &r)
    {
        {
            std::lock_guard lock(seenMutex);
            seen = r;
        }
        HttpResponse resp;
        if (r.target == "/latin1") {
            resp.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=ISO-8859-1")));
            resp.body = "Gr\xFC\xDF" "e";
        } else if (r.target == "/utf8") {
            resp.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
            resp.body = "Gr\xC3\xBC\xC3\x9F" "e";
        } else if (r.target == "/echo") {
            resp.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
            resp.body = r.method + ' ' + r.header("Content-Type") + ' ' + r.body;
        } else if (r.target == "/auth") {
            resp.body = r.header("Authorization");
        } else if (r.target == "/moved") {
            resp.status = 302;
            resp.reason = "Found";
            resp.headers.append(qMakePair(QByteArray("Location"), QByteArray("/final")));
        } else if (r.target == "/final") {
            resp.body = "arrived " + r.method + ' ' + r.body;
        } else if (r.target == "/stall") {
            server.WaitReleased(std::chrono::seconds(10));
        } else if (r.target == "/drop") {
            resp.dropConnection = true;
        } else {
            resp.status = 404;
            resp.reason = "Not Found";
            resp.body = "no such page";
        }
        return resp;
    }
};

TEST_F(HTTPUtilsServer, GetDecodesByCharset)
{
    EXPECT_EQ(THTTPUtils::Get(server.Url(QStringLiteral("/latin1")), 5000), QStringLiteral("Gr\u00fc\u00dfe"));
    EXPECT_EQ(THTTPUtils::Get(server.Url(QStringLiteral("/utf8")), 5000), QStringLiteral("Gr\u00fc\u00dfe"));

    TMemoryStream stream;
    THTTPUtils::Get(server.Url(QStringLiteral("/latin1")), stream, 5000);
    EXPECT_EQ(stream.ToBytes(), QByteArray("Gr\xFC\xDF" "e"));
}

TEST_F(HTTPUtilsServer, PostSendsBodyAndContentType)
{
    TBytesStream source(QByteArray("{\"a\":1}"));
    TMemoryStream answer;
    THTTPUtils::Post(server.Url(QStringLiteral("/echo")), source, answer, 5000,
                     QStringLiteral("application/json"));
    EXPECT_EQ(answer.ToBytes(), QByteArray("POST application/json {\"a\":1}"));

    TStringList form;
    form.Add(QStringLiteral("text=a b"));
    TMemoryStream formAnswer;
    THTTPUtils::Post(server.Url(QStringLiteral("/echo")), form, formAnswer, 5000);
    EXPECT_EQ(formAnswer.ToBytes(), QByteArray("POST application/x-www-form-urlencoded text=a%20b"));
}

TEST_F(HTTPUtilsServer, FollowsRedirectsKeepingThePost)
{
    TBytesStream source(QByteArray("payload"));
    EXPECT_EQ(THTTPUtils::Post(server.Url(QStringLiteral("/moved")), source, 5000),
              QStringLiteral("arrived POST payload"));
    const THTTPResponse r = THTTPUtils::Request(QStringLiteral("GET"), server.Url(QStringLiteral("/moved")),
                                                {}, {}, 5000, hoNoRedirects);
    EXPECT_EQ(r.ResponseCode, 302);
}

TEST_F(HTTPUtilsServer, BasicAuthenticationFromUrl)
{
    const QString url = QStringLiteral("http://anna:geheim@127.0.0.1:%1/auth").arg(server.Port());
    EXPECT_EQ(THTTPUtils::Get(url, 5000), QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("anna:geheim").toBase64()));
    EXPECT_EQ(THTTPUtils::Get(server.Url(QStringLiteral("/auth")), 5000), QString());
}

TEST_F(HTTPUtilsServer, ProtocolErrorsCarryStatusAndBody)
{
    try {
        THTTPUtils::Get(server.Url(QStringLiteral("/missing")), 5000);
        FAIL() << "no exception";
    } catch (const EHTTPProtocolException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP/1.1 404 Not Found"));
        EXPECT_EQ(e.ErrorCode, 404);
        EXPECT_EQ(e.ErrorMessage, QStringLiteral("no such page"));
    }
    EXPECT_EQ(THTTPUtils::Get(server.Url(QStringLiteral("/missing")), hoNoProtocolErrorException, 5000, 0),
              QStringLiteral("no such page"));
}

TEST_F(HTTPUtilsServer, TransportFailuresRaise)
{
    QElapsedTimer timer;
    timer.start();
    try {
        THTTPUtils::Get(server.Url(QStringLiteral("/stall")), 300);
        FAIL() << "no exception";
    } catch (const EHTTPSocketError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Read timed out."));
    }
    EXPECT_LT(timer.elapsed(), 5000);

    EXPECT_THROW(THTTPUtils::Get(server.Url(QStringLiteral("/drop")), 5000), EHTTPSocketError);

    int closedPort = 0;
    {
        HttpServer gone([](const HttpRequest &) { return HttpResponse{}; });
        closedPort = gone.Port();
    }
    try {
        THTTPUtils::Get(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), 2000);
        FAIL() << "no exception";
    } catch (const EHTTPSocketError &e) {
        EXPECT_FALSE(e.Message().isEmpty());
        EXPECT_NE(e.ErrorCode, 0);
    }
}

TEST(HTTPUtils, HeaderLinkNeedsTheExactParameter)
{
    struct Row
    {
        const char *link;
        bool found;
        const char *address;
    };
    const Row rows[] = {
        {"<https://a/1>;rel=\"prev\", <https://a/3>;rel=\"next\"", true, "https://a/3"},
        {"<https://a/3>;rel=\"next\"", true, "https://a/3"},
        // A blank after the semicolon is not the text looked for.
        {"<https://a/3>; rel=\"next\"", false, ""},
        {"<https://a/3>;rel=next", false, ""},
        {"<https://a/3>;REL=\"next\"", false, ""},
        // Everything up to the character before the semicolon, whatever it is.
        {"<https://a/3> ;rel=\"next\"", true, "https://a/3>"},
        {"https://a/3;rel=\"next\"", false, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.link);
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "text/plain"}, {"link", r.link},
                                                    {"Link", "<https://other>;rel=\"next\""}};
        QString value = QStringLiteral("stale");
        EXPECT_EQ(THTTPUtils::GetHeaderLink(headers, QStringLiteral("rel"), QStringLiteral("next"), value), r.found);
        EXPECT_EQ(value, QString::fromUtf8(r.address));

        TStringList lines;
        lines.Add(QStringLiteral("Content-Type: text/plain"));
        lines.Add(QStringLiteral("Link: ") + QString::fromUtf8(r.link));
        value = QStringLiteral("stale");
        EXPECT_EQ(THTTPUtils::GetHeaderLink(lines, QStringLiteral("rel"), QStringLiteral("next"), value), r.found);
        EXPECT_EQ(value, QString::fromUtf8(r.address));
    }
    QString value = QStringLiteral("stale");
    EXPECT_FALSE(THTTPUtils::GetHeaderLink(QList<QPair<QByteArray, QByteArray>>{}, QStringLiteral("rel"),
                                           QStringLiteral("next"), value));
    EXPECT_TRUE(value.isEmpty());
}

TEST(HTTPUtils, EntityReferences)
{
    EXPECT_EQ(THTTPUtils::ResolveEntityRef(QStringLiteral("#8211")), QStringLiteral("\u2013"));
    EXPECT_EQ(THTTPUtils::ResolveEntityRef(QStringLiteral("#65")), QStringLiteral("A"));
    EXPECT_EQ(THTTPUtils::ResolveEntityRef(QStringLiteral("#$41")), QStringLiteral("A"));
    // Above the BMP: a surrogate pair.
    EXPECT_EQ(THTTPUtils::ResolveEntityRef(QStringLiteral("#128512")), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(THTTPUtils::ResolveEntityRef(QStringLiteral("#1114111")).size(), 2);
    // Names are not looked up: they come back as they are.
    EXPECT_EQ(THTTPUtils::ResolveEntityRef(QStringLiteral("amp")), QStringLiteral("amp"));
    // StrToInt reads "x41" as hexadecimal, as it does everywhere.
    EXPECT_EQ(THTTPUtils::ResolveEntityRef(QStringLiteral("#x41")), QStringLiteral("A"));
    for (const char *bad : {"#", "#y41", "#12a", "#-1", "#1114112", "#99999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(THTTPUtils::ResolveEntityRef(QString::fromLatin1(bad)), EConvertError);
    }

    EXPECT_EQ(THTTPUtils::ReplaceEntities(QStringLiteral("a &amp; b")), QStringLiteral("a amp b"));
    EXPECT_EQ(THTTPUtils::ReplaceEntities(QStringLiteral("&#72;&#105;!")), QStringLiteral("Hi!"));
    // The scan goes on after the replacement: a resolved "&" does not start a new one.
    EXPECT_EQ(THTTPUtils::ReplaceEntities(QStringLiteral("&#38;#65; x")), QStringLiteral("&#65; x"));
    // An ampersand with no semicolon after it ends the scan.
    EXPECT_EQ(THTTPUtils::ReplaceEntities(QStringLiteral("&#65; & no end")), QStringLiteral("A & no end"));
    // The span reaches the next semicolon, blanks and all.
    EXPECT_EQ(THTTPUtils::ReplaceEntities(QStringLiteral("x & y; z")), QStringLiteral("x  y z"));
    EXPECT_THROW(THTTPUtils::ReplaceEntities(QStringLiteral("&#zz;")), EConvertError);
}

TEST(HTTPUtils, InternationalUrlEncodesTheDirectory)
{
    struct Row
    {
        const char *url, *expected;
    };
    const Row rows[] = {
        {"https://h\xC3\xA4st/d\xC3\xBC r/sub/f\xC3\xBC.html?q=\xC3\xA4#top",
         "https://h\xC3\xA4st%2Fd%C3%BC%20r%2Fsub%2Ff\xC3\xBC.html?q=\xC3\xA4#top"},
        {"http://host:8080/", "http://host:8080%2F"},
        {"http://host/file", "http://host%2Ffile"},
        {"http://host", "http://host"},
        {"http://host?a/b", "http://host?a/b"},
        {"dir a/file", "dir a%2Ffile"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(THTTPUtils::GetInternationalURL(QString::fromUtf8(r.url)), QString::fromUtf8(r.expected));
    }
}

namespace {

// Throw-away certificates: a CA, an intermediate CA under it, a server
// certificate for 127.0.0.1 signed by the intermediate (served with it), and
// a client certificate whose key is encrypted with "geheim".
class Certificates
{
public:
    Certificates()
    {
        const char *ec = "ec_paramgen_curve:prime256v1";
        ok = writeFile("ext.cnf", "subjectAltName=IP:127.0.0.1\n")
             && writeFile("ca.cnf", "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n")
             && run({"req", "-x509", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "ca.key",
                     "-out", "ca.pem", "-subj", "/CN=Test CA", "-days", "2"})
             && run({"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "int.key",
                     "-out", "int.csr", "-subj", "/CN=Test Intermediate"})
             && run({"x509", "-req", "-in", "int.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "int.pem", "-days", "2", "-extfile", "ca.cnf"})
             && run({"req", "-newkey", "ec", "-pkeyopt", ec, "-nodes", "-keyout", "server.key",
                     "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
             && run({"x509", "-req", "-in", "server.csr", "-CA", "int.pem", "-CAkey", "int.key",
                     "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"})
             && run({"req", "-newkey", "ec", "-pkeyopt", ec, "-keyout", "client.key", "-passout",
                     "pass:geheim", "-out", "client.csr", "-subj", "/CN=anna"})
             && run({"x509", "-req", "-in", "client.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "client.pem", "-days", "2"});
        QFile server(path("server.pem")), intermediate(path("int.pem"));
        ok = ok && server.open(QIODevice::ReadOnly) && intermediate.open(QIODevice::ReadOnly)
             && writeFile("chain.pem", server.readAll() + intermediate.readAll());
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    bool ok = false;

private:
    bool writeFile(const char *name, const QByteArray &bytes)
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    bool run(std::initializer_list<const char *> args)
    {
        QStringList list;
        for (const char *a : args)
            list << QString::fromLatin1(a);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), list);
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QTemporaryDir dir;
};

} // namespace

class HTTPSClient : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { certs = new Certificates; }
    static void TearDownTestSuite()
    {
        delete certs;
        certs = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(certs->ok) << "openssl could not make the test certificates";
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(ZOR_TEST_DATA "/https_server.py"), certs->path("chain.pem"),
                      certs->path("server.key"), certs->path("ca.pem")});
        ASSERT_TRUE(server.waitForReadyRead(15000)) << server.readAllStandardError().toStdString();
        port = server.readLine().trimmed().toInt();
        ASSERT_GT(port, 0);
    }
    void TearDown() override
    {
        server.kill();
        server.waitForFinished();
    }
    QString url(const char *path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path)); }

    static Certificates *certs;
    QProcess server;
    int port = 0;
};
Certificates *HTTPSClient::certs = nullptr;

TEST_F(HTTPSClient, VerifiesCertificatesUnlessToldNot)
{
    // Our CA is in no system store: the default client must refuse.
    TIdSSLHTTP client;
    client.SetReadTimeout(10000);
    EXPECT_THROW(client.Get(url("/a")), EHTTPSocketError);
    EXPECT_THROW(THTTPUtils::Get(url("/a"), 10000), EHTTPSocketError);

    client.SSLOptions().RootCertFile = certs->path("ca.pem");
    EXPECT_EQ(client.Get(url("/trusted")), QStringLiteral("client=none path=/trusted"));

    // The chain is server <- intermediate <- CA: a depth of 0 allows no
    // intermediate.
    client.SSLOptions().VerifyDepth = 0;
    EXPECT_THROW(client.Get(url("/a")), EHTTPSocketError);

    TIdSSLHTTP trusting;
    trusting.SSLOptions().VerifyPeer = false;
    EXPECT_EQ(trusting.Get(url("/any")), QStringLiteral("client=none path=/any"));
    EXPECT_EQ(THTTPUtils::Get(url("/opt"), hoNoPeerVerification, 10000, 0), QStringLiteral("client=none path=/opt"));
}

TEST_F(HTTPSClient, SendsTheClientCertificateWithItsPassword)
{
    TIdSSLHTTP client;
    client.SetReadTimeout(10000);
    client.SSLOptions().RootCertFile = certs->path("ca.pem");
    client.SSLOptions().CertFile = certs->path("client.pem");
    client.SSLOptions().KeyFile = certs->path("client.key");
    client.SetSSLCertPassword(QStringLiteral("falsch"));
    EXPECT_THROW(client.Get(url("/x")), EHTTPSocketError);
    client.SetSSLCertPassword(QStringLiteral("geheim"));
    EXPECT_EQ(client.Get(url("/x")), QStringLiteral("client=anna path=/x"));
}

TEST_F(HTTPUtilsServer, ClientTakesCredentialsPerRequest)
{
    TIdSSLHTTP client;
    client.SetReadTimeout(5000);
    const QString withUser = QStringLiteral("http://anna:geheim@127.0.0.1:%1/auth").arg(server.Port());
    EXPECT_EQ(client.Get(withUser), QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("anna:geheim").toBase64()));
    // The next URL has no user: nothing of the previous one may travel with it.
    EXPECT_EQ(client.Get(server.Url(QStringLiteral("/auth"))), QString());

    client.SetHandleRedirects(false);
    EXPECT_EQ(client.DoRequest(QStringLiteral("GET"), server.Url(QStringLiteral("/moved"))).ResponseCode, 302);
    client.SetHandleRedirects(true);
    EXPECT_EQ(client.Get(server.Url(QStringLiteral("/moved"))), QStringLiteral("arrived GET "));
}
