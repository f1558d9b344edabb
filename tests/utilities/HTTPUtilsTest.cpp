#include <ZorCompCore/utilities/HTTPUtils.h>

#include <ZorCompCore/platform/Stream.h>
#include <ZorCompCore/platform/StringList.h>

#include "../localisation/TestHttpServer.h"
#include "TestUtil.h"

#include <QElapsedTimer>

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
