#include "services/http/ProxyRoute.h"

#include <QHash>
#include <QTest>

// Which way a request goes as the environment says, read as Qt's own
// transport read it on Linux.
class ProxyRouteTest : public QObject
{
    Q_OBJECT

private slots:
    void routeFollowsTheEnvironment_data();
    void routeFollowsTheEnvironment();
    void noProxyNamesServers_data();
    void noProxyNamesServers();
};

namespace {

// "name=value" pairs, joined by " | ".
ProxyRoute::Environment environmentOf(const QString& pairs)
{
    QHash<QByteArray, QByteArray> values;
    for (const QString& pair : pairs.split(QStringLiteral(" | "), Qt::SkipEmptyParts))
        values.insert(pair.section(u'=', 0, 0).toLatin1(), pair.section(u'=', 1).toUtf8());
    return [values](const char* name) { return values.value(name); };
}

// The route in a word: "direct", "host:port", or the problem.
QString described(const ProxyRoute& route)
{
    if (!route.problem.isEmpty())
        return route.problem;
    return route.direct() ? QStringLiteral("direct") : route.name();
}

} // namespace

void ProxyRouteTest::routeFollowsTheEnvironment_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("authorization");
    const QString https = QStringLiteral("https://api.models.test/v1/messages");
    const QString http = QStringLiteral("http://models.test:8000/v1/chat");
    QTest::newRow("nothing set") << https << "" << "direct" << QByteArray();
    QTest::newRow("https_proxy alone") << https << "https_proxy=http://proxy.corp:3128" << "proxy.corp:3128"
                                       << QByteArray();
    QTest::newRow("HTTPS_PROXY alone") << https << "HTTPS_PROXY=http://proxy.corp:3128" << "proxy.corp:3128"
                                       << QByteArray();
    QTest::newRow("lower case first") << https << "https_proxy=http://low:1 | HTTPS_PROXY=http://up:2" << "low:1"
                                      << QByteArray();
    QTest::newRow("https falls back on http_proxy") << https << "http_proxy=http://proxy.corp:3128"
                                                    << "proxy.corp:3128" << QByteArray();
    QTest::newRow("https falls back on HTTP_PROXY") << https << "HTTP_PROXY=http://proxy.corp:3128"
                                                    << "proxy.corp:3128" << QByteArray();
    QTest::newRow("an empty https_proxy is none") << https << "https_proxy= | http_proxy=http://p:1" << "p:1"
                                                  << QByteArray();
    QTest::newRow("http takes http_proxy, never https_proxy")
        << http << "https_proxy=http://secure:1 | http_proxy=http://plain:2" << "plain:2" << QByteArray();
    QTest::newRow("http ignores https_proxy") << http << "https_proxy=http://secure:1" << "direct" << QByteArray();
    QTest::newRow("all_proxy names other protocols") << https << "all_proxy=http://p:1 | ALL_PROXY=http://p:1"
                                                     << "direct" << QByteArray();
    QTest::newRow("no port: 8080") << https << "https_proxy=http://proxy.corp" << "proxy.corp:8080" << QByteArray();
    QTest::newRow("no scheme") << https << "https_proxy=proxy.corp:3128" << "proxy.corp:3128" << QByteArray();
    QTest::newRow("an address") << https << "https_proxy=http://10.1.2.3:3128/" << "10.1.2.3:3128" << QByteArray();
    QTest::newRow("credentials") << https << "https_proxy=http://ana:p%40ss@proxy.corp:3128" << "proxy.corp:3128"
                                 << "Basic " + QByteArray("ana:p@ss").toBase64();
    QTest::newRow("localhost never") << "http://localhost:8080/v1" << "http_proxy=http://p:1" << "direct"
                                     << QByteArray();
    QTest::newRow("localhost's names never") << "http://localhost.localdomain:8080/v1" << "http_proxy=http://p:1"
                                             << "direct" << QByteArray();
    QTest::newRow("loopback never") << "https://127.0.0.2:8443/v1" << "https_proxy=http://p:1" << "direct"
                                    << QByteArray();
    QTest::newRow("IPv6 loopback never") << "http://[::1]:8080/v1" << "http_proxy=http://p:1" << "direct"
                                         << QByteArray();
    QTest::newRow("a SOCKS proxy is said, not passed by")
        << https << "https_proxy=socks5://proxy.corp:1080"
        << QStringLiteral("Сървърът-посредник „socks5://proxy.corp:1080“ от „https_proxy“ не е HTTP, единственият "
                          "вид, който програмата поддържа. Заявката не е изпратена.")
        << QByteArray();
    QTest::newRow("a proxy over TLS is said, not passed by")
        << https << "HTTPS_PROXY=https://proxy.corp"
        << QStringLiteral("Сървърът-посредник „https://proxy.corp“ от „HTTPS_PROXY“ не е HTTP, единственият вид, "
                          "който програмата поддържа. Заявката не е изпратена.")
        << QByteArray();
    QTest::newRow("a proxy with no valid address, its password unsaid")
        << https << "https_proxy=http://ana:secret@proxy.corp:99999"
        << QStringLiteral("Сървърът-посредник „proxy.corp:99999“ от „https_proxy“ няма валиден адрес. Заявката не е "
                          "изпратена.")
        << QByteArray();
}

void ProxyRouteTest::routeFollowsTheEnvironment()
{
    QFETCH(QString, url);
    QFETCH(QString, environment);
    QFETCH(QString, route);
    QFETCH(QByteArray, authorization);
    const ProxyRoute chosen = ProxyRoute::to(QUrl(url), environmentOf(environment));
    QCOMPARE(described(chosen), route);
    QCOMPARE(chosen.authorization, authorization);
}

void ProxyRouteTest::noProxyNamesServers_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("noProxy");
    QTest::addColumn<bool>("direct");
    const QString lan = QStringLiteral("http://gpu.lab.example.org:8000/v1");
    QTest::newRow("the host") << lan << "gpu.lab.example.org" << true;
    QTest::newRow("the host, in capitals") << lan << "GPU.Lab.Example.ORG" << true;
    QTest::newRow("the host, among others, with blanks") << lan << "intranet, gpu.lab.example.org ,10.0.0.1" << true;
    QTest::newRow("its domain") << lan << "example.org" << true;
    QTest::newRow("its domain, with a dot") << lan << ".lab.example.org" << true;
    QTest::newRow("its domain, with a star") << lan << "*.example.org" << true;
    QTest::newRow("its domain, with a trailing dot") << lan << "example.org." << true;
    QTest::newRow("a name it merely ends with") << lan << "ample.org" << false;
    QTest::newRow("a name below it") << lan << "x.gpu.lab.example.org" << false;
    QTest::newRow("the host and its port") << lan << "gpu.lab.example.org:8000" << true;
    QTest::newRow("the host and another port") << lan << "gpu.lab.example.org:8001" << false;
    QTest::newRow("the domain and the default port") << "https://api.example.org/v1" << ".example.org:443" << true;
    QTest::newRow("everything") << lan << "*" << true;
    QTest::newRow("the address") << "http://10.0.0.5:8000/v1" << "10.0.0.5" << true;
    QTest::newRow("another address") << "http://10.0.0.5:8000/v1" << "10.0.0.6" << false;
    QTest::newRow("the address and its port") << "http://10.0.0.5:8000/v1" << "10.0.0.5:8000" << true;
    QTest::newRow("the address and another port") << "http://10.0.0.5:8000/v1" << "10.0.0.5:9000" << false;
    QTest::newRow("its network") << "http://10.0.0.5:8000/v1" << "10.0.0.0/8" << true;
    QTest::newRow("its network by mask") << "http://192.168.1.9/v1" << "192.168.0.0/16" << true;
    QTest::newRow("another network") << "http://10.0.0.5:8000/v1" << "192.168.0.0/16" << false;
    QTest::newRow("an IPv6 address") << "http://[fd00::5]:8000/v1" << "fd00::5" << true;
    QTest::newRow("an IPv6 address and its port") << "http://[fd00::5]:8000/v1" << "[fd00::5]:8000" << true;
    QTest::newRow("an IPv6 network") << "http://[fd00::5]:8000/v1" << "fd00::/8" << true;
    QTest::newRow("a network names no host by name") << lan << "10.0.0.0/8" << false;
    QTest::newRow("a name names no address") << "http://10.0.0.5/v1" << "example.org" << false;
    QTest::newRow("an empty list") << lan << " , " << false;
}

void ProxyRouteTest::noProxyNamesServers()
{
    QFETCH(QString, url);
    QFETCH(QString, noProxy);
    QFETCH(bool, direct);
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const QString environment = QStringLiteral("http_proxy=http://proxy.corp:3128 | %1=%2").arg(name, noProxy);
        QCOMPARE(ProxyRoute::to(QUrl(url), environmentOf(environment)).direct(), direct);
    }
}

QTEST_GUILESS_MAIN(ProxyRouteTest)
#include "tst_proxyroute.moc"
