// The IMAP calls against a scripted server: the exact lines sent for each way of logging in,
// what is never sent, and how hostile or broken servers end (a clear failure within the
// deadlines, no crash).
#include "LibraryTest.h"
#include "ScriptedServer.h"
#include "Trust.h"
#include "nmail/NMail.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;
using Answer = ScriptedServer::Answer;

const std::string Header = "From: =?UTF-8?B?44Gf44G+?= <tama@example.jp>\r\nSubject: "
                           "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n\r\n";

// A mailbox over IMAP: capabilities as given, the login accepted for "tama"/"secret" (also
// "猫" as the password), two unseen messages with UIDVALIDITY 42, IDLE as the test says.
struct ImapScript
{
    std::string capabilities = "IMAP4rev1 AUTH=PLAIN SASL-IR";
    std::string idleAnswer = "+ idling\r\n";
    std::string waiting; // the tag of an exchange that goes on after a '+'
    std::string idleTag;

    Answer operator()(const std::string& line)
    {
        const std::string tag = line.substr(0, line.find(' '));
        const std::string rest =
            line.find(' ') == std::string::npos ? std::string() : line.substr(line.find(' ') + 1);
        const auto ok = [&](const std::string& t, const std::string& text = "done") {
            return t + " OK " + text + "\r\n";
        };
        if (line == "DONE") {
            return {ok(idleTag)};
        }
        if (!waiting.empty()) {
            // The rest of a login: PLAIN's message, a literal's bytes, an abort after a
            // refused token.
            const std::string t = waiting;
            waiting.clear();
            if (line == "AHRhbWEAc2VjcmV0" || line == "\xe7\x8c\xab") {
                return {ok(t)};
            }
            return {t + " NO [AUTHENTICATIONFAILED] Authentication failed.\r\n"};
        }
        if (rest == "CAPABILITY") {
            return {"* CAPABILITY " + capabilities + "\r\n" + ok(tag)};
        }
        if (rest == "AUTHENTICATE PLAIN AHRhbWEAc2VjcmV0" || rest == "LOGIN tama secret") {
            return {ok(tag, "[CAPABILITY IMAP4rev1 IDLE] Logged in")};
        }
        if (rest == "AUTHENTICATE PLAIN" || rest == "LOGIN tama {3}") {
            waiting = tag;
            return {"+ \r\n"};
        }
        if (rest.rfind("AUTHENTICATE XOAUTH2", 0) == 0) {
            // The token is refused as Dovecot refuses one: a JSON challenge, then NO after the
            // client's empty answer.
            waiting = tag;
            return {"+ eyJzdGF0dXMiOiI0MDEiLCJzY2hlbWVzIjoiYmVhcmVyIn0=\r\n"};
        }
        if (rest == "LIST \"\" \"\"") {
            // Levels parted by ".", as Dovecot's Maildir++ folders are.
            return {"* LIST (\\Noselect) \".\" \"\"\r\n" + ok(tag)};
        }
        if (rest.rfind("EXAMINE ", 0) == 0) {
            return {"* 3 EXISTS\r\n* OK [UIDVALIDITY 42] UIDs valid\r\n" +
                    ok(tag, "[READ-ONLY] Examine completed")};
        }
        if (rest == "UID SEARCH UNSEEN") {
            return {"* SEARCH 9 5\r\n" + ok(tag)};
        }
        if (rest.rfind("UID FETCH ", 0) == 0) {
            const std::string uid = rest.substr(10, rest.find(' ', 10) - 10);
            return {"* 1 FETCH (FLAGS (\\Recent) UID " + uid +
                    " BODY[HEADER.FIELDS (FROM SUBJECT DATE MESSAGE-ID)] {" +
                    std::to_string(Header.size()) + "}\r\n" + Header + ")\r\n" + ok(tag)};
        }
        if (rest == "IDLE") {
            idleTag = tag;
            return {idleAnswer, idleAnswer.find("BYE") != std::string::npos};
        }
        if (rest == "LOGOUT") {
            return {"* BYE Logging out\r\n" + ok(tag), true};
        }
        return {tag + " BAD unknown\r\n"};
    }
};

ScriptedServer::Responder responder(std::shared_ptr<ImapScript> script)
{
    auto lock = std::make_shared<std::mutex>();
    return [script, lock](const std::string& line) {
        std::lock_guard guard(*lock);
        return (*script)(line);
    };
}

std::string address(const ScriptedServer& server, const std::string& scheme = "imap")
{
    return scheme + "://127.0.0.1:" + std::to_string(server.port());
}

// TLS in front of a scripted server, as a provider's server speaks it: a throwaway certificate
// for 127.0.0.1, made by openssl and trusted by the library for the test; or, as a stranger's
// server speaks it, the certificate and key of a PEM file, not trusted.
class TlsFront
{
public:
    explicit TlsFront(int backendPort, const QString& strangersPem = {}) : m_backend(backendPort)
    {
        if (!strangersPem.isEmpty()) {
            QFile file(strangersPem);
            file.open(QIODevice::ReadOnly);
            const QByteArray pem = file.readAll();
            m_certificate = QSslCertificate::fromData(pem).value(0);
            m_key = QSslKey(pem.mid(pem.indexOf("-----BEGIN RSA PRIVATE KEY")), QSsl::Rsa);
            startListening();
            return;
        }
        const QString cert = m_folder.filePath(QStringLiteral("cert.pem"));
        const QString key = m_folder.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key,
                       "-out", cert});
        openssl.waitForFinished(30000);
        m_certificate = QSslCertificate::fromPath(cert).value(0);
        QFile keyFile(key);
        keyFile.open(QIODevice::ReadOnly);
        m_key = QSslKey(keyFile.readAll(), QSsl::Rsa);
        nmail::setExtraTrustAnchors({m_certificate});
        startListening();
    }
    ~TlsFront()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
        nmail::setExtraTrustAnchors({});
    }
    int port() const { return m_port; }
    bool valid() const { return !m_certificate.isNull() && !m_key.isNull(); }

private:
    void startListening()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof where;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&where), sizeof where);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &length);
        m_port = ntohs(where.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    void serve()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept(m_listener, nullptr, nullptr);
            QSslSocket tls;
            tls.setSocketDescriptor(client);
            tls.setLocalCertificate(m_certificate);
            tls.setPrivateKey(m_key);
            tls.startServerEncryption();
            QTcpSocket back;
            back.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_backend));
            if (!tls.waitForEncrypted(5000) || !back.waitForConnected(5000)) {
                continue;
            }
            while (!m_stop && tls.state() == QAbstractSocket::ConnectedState &&
                   back.state() == QAbstractSocket::ConnectedState) {
                if (tls.bytesAvailable() > 0 || tls.waitForReadyRead(5)) {
                    back.write(tls.readAll());
                    back.waitForBytesWritten(1000);
                }
                if (back.bytesAvailable() > 0 || back.waitForReadyRead(5)) {
                    tls.write(back.readAll());
                    tls.waitForBytesWritten(1000);
                }
            }
        }
    }

    QTemporaryDir m_folder;
    QSslCertificate m_certificate;
    QSslKey m_key;
    int m_backend;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class ImapSessionTest : public LibraryTest
{
protected:
    // Connects and logs in with the password; the unseen count.
    int32_t login(const std::string& where, int32_t* handle)
    {
        *handle = NMailPop3NewHandle();
        if (const int32_t connected = NMailImapConnectHandle(*handle, where.c_str());
            connected != NMAIL_OK) {
            return connected;
        }
        return NMailImapAuthenticate(*handle, "tama", "secret", NMAIL_IMAP_PASSWORD);
    }

    char subject[TextSize], date[TextSize], from[TextSize], header[TextSize];
};

} // namespace

// Each way of logging in, by the lines it sends; the cases that must send no credentials at
// all send nothing after CAPABILITY.
TEST_F(ImapSessionTest, LoginSendsTheExactLines)
{
    struct Row
    {
        const char* name;
        std::string capabilities;
        std::string scheme;
        const char* secret; // code page 932
        int32_t result;
        Lines lines;
        bool pinned = false; // a certificate is pinned for the server
    };
    const std::vector<Row> rows = {
        {"PLAIN with SASL-IR",
         "IMAP4rev1 AUTH=PLAIN SASL-IR",
         "imap",
         "secret",
         2,
         {"A1 CAPABILITY", "A2 AUTHENTICATE PLAIN AHRhbWEAc2VjcmV0", "A3 EXAMINE INBOX",
          "A4 UID SEARCH UNSEEN"}},
        {"PLAIN after the go-ahead",
         "IMAP4rev1 AUTH=PLAIN",
         "imap",
         "secret",
         2,
         {"A1 CAPABILITY", "A2 AUTHENTICATE PLAIN", "AHRhbWEAc2VjcmV0", "A3 CAPABILITY",
          "A4 EXAMINE INBOX", "A5 UID SEARCH UNSEEN"}},
        {"LOGIN without PLAIN",
         "IMAP4rev1",
         "imap",
         "secret",
         2,
         {"A1 CAPABILITY", "A2 LOGIN tama secret", "A3 EXAMINE INBOX", "A4 UID SEARCH UNSEEN"}},
        {"LOGIN with a literal",
         "IMAP4rev1",
         "imap",
         "\x94\x4c",
         2,
         {"A1 CAPABILITY", "A2 LOGIN tama {3}", "\xe7\x8c\xab", "A3 CAPABILITY", "A4 EXAMINE INBOX",
          "A5 UID SEARCH UNSEEN"}},
        {"LOGINDISABLED",
         "IMAP4rev1 AUTH=PLAIN LOGINDISABLED",
         "imap",
         "secret",
         NMAIL_ERR_LOGIN,
         {"A1 CAPABILITY"}},
        {"STARTTLS required but not offered",
         "IMAP4rev1 AUTH=PLAIN",
         "imap+starttls",
         "secret",
         NMAIL_ERR_TLS_MISSING,
         {"A1 CAPABILITY"}},
        {"a pinned server without STARTTLS",
         "IMAP4rev1 AUTH=PLAIN",
         "imap",
         "secret",
         NMAIL_ERR_TLS_MISSING,
         {"A1 CAPABILITY"},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto script = std::make_shared<ImapScript>();
        script->capabilities = row.capabilities;
        ScriptedServer server("* OK ready\r\n", responder(script));
        const std::string where = address(server, row.scheme);
        NMailSetPinnedCertificate(where.c_str(),
                                  row.pinned ? std::string(64, 'A').c_str() : nullptr);
        const int32_t handle = NMailPop3NewHandle();
        int32_t result = NMailImapConnectHandle(handle, where.c_str());
        NMailSetPinnedCertificate(where.c_str(), nullptr);
        if (result == NMAIL_OK) {
            result = NMailImapAuthenticate(handle, "tama", row.secret, NMAIL_IMAP_PASSWORD);
            NMailPop3Close(handle);
        }
        EXPECT_EQ(result, row.result) << lastMessage();
        Lines sent = server.lines();
        if (!sent.empty() && sent.back().ends_with(" LOGOUT")) {
            sent.pop_back();
        }
        EXPECT_EQ(sent, row.lines);
    }
}

TEST_F(ImapSessionTest, UnseenIdsAndHeadersFollowTheSearch)
{
    auto script = std::make_shared<ImapScript>();
    ScriptedServer server("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SASL-IR] ready\r\n",
                          responder(script));
    int32_t handle = -1;
    ASSERT_EQ(login(address(server) + "/Lists/\x94\x4c", &handle), 2) << lastMessage();
    char id[TextSize];
    ASSERT_EQ(NMailImapGetUnseenId(handle, 1, id), NMAIL_OK);
    EXPECT_STREQ(id, "42/5");
    ASSERT_EQ(NMailImapGetUnseenId(handle, 2, id), NMAIL_OK);
    EXPECT_STREQ(id, "42/9");
    EXPECT_EQ(NMailImapGetUnseenId(handle, 3, id), NMAIL_ERR_ARGUMENT);
    ASSERT_EQ(NMailImapGetMailStatus(handle, 2, subject, date, from, header), NMAIL_OK)
        << lastMessage();
    const auto cp932 = [](const char* text) {
        return QStringDecoder("windows-31j").decode(QByteArray(text)).operator QString();
    };
    EXPECT_EQ(cp932(subject), u"テスト"_qs);
    EXPECT_EQ(cp932(from), u"たま <tama@example.jp>"_qs);
    EXPECT_EQ(NMailImapHasIdle(handle), 1);
    EXPECT_EQ(NMailPop3IsEncrypted(handle), 0);
    EXPECT_EQ(NMailPop3Close(handle), NMAIL_OK);
    const Lines expected = {
        "A1 AUTHENTICATE PLAIN AHRhbWEAc2VjcmV0",
        "A2 LIST \"\" \"\"",
        "A3 EXAMINE Lists.&cys-",
        "A4 UID SEARCH UNSEEN",
        "A5 UID FETCH 9 (UID BODY.PEEK[HEADER.FIELDS (FROM SUBJECT DATE MESSAGE-ID)])",
        "A6 LOGOUT"};
    EXPECT_EQ(server.lines(), expected);
}

// A refused token is answered as the server asks (an empty line for XOAUTH2) and reported as
// such, so the caller renews it; over a plain connection no token is sent at all.
TEST_F(ImapSessionTest, BearerTokens)
{
    auto script = std::make_shared<ImapScript>();
    script->capabilities = "IMAP4rev1 AUTH=XOAUTH2 SASL-IR";
    ScriptedServer server("* OK ready\r\n", responder(script));
    int32_t handle = NMailPop3NewHandle();
    ASSERT_EQ(NMailImapConnectHandle(handle, address(server).c_str()), NMAIL_OK);
    EXPECT_EQ(NMailImapAuthenticate(handle, "tama", "token", NMAIL_IMAP_BEARER),
              NMAIL_ERR_TLS_MISSING);
    NMailPop3Close(handle);
    EXPECT_EQ(server.lines(), (Lines{"A1 CAPABILITY", "A2 LOGOUT"}));

    TlsFront tls(server.port());
    ASSERT_TRUE(tls.valid());
    handle = NMailPop3NewHandle();
    const std::string where = "imaps://127.0.0.1:" + std::to_string(tls.port());
    ASSERT_EQ(NMailImapConnectHandle(handle, where.c_str()), NMAIL_OK) << lastMessage();
    EXPECT_EQ(NMailPop3IsEncrypted(handle), 1);
    EXPECT_EQ(NMailImapAuthenticate(handle, "tama", "token", NMAIL_IMAP_BEARER),
              NMAIL_ERR_TOKEN_REFUSED);
    EXPECT_NE(lastMessage().find("Authentication failed."), std::string::npos) << lastMessage();
    NMailPop3Close(handle);
    const Lines sent = server.lines();
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(sent[3], "A2 AUTHENTICATE XOAUTH2 " + QByteArray("user=tama\x01"
                                                               "auth=Bearer token\x01\x01")
                                                        .toBase64()
                                                        .toStdString());
    EXPECT_EQ(sent[4], "");
}

// A stranger's certificate goes before the user, who decides whether to trust it: its subject,
// the server's own words, is shown as one short line however it was made.
TEST_F(ImapSessionTest, AStrangersCertificateIsDescribedOnOneShortLine)
{
    ScriptedServer server("* OK ready\r\n", [](const std::string&) { return Answer{""}; });
    // A common name of sixty lines, 1,600 characters; certificate tools refuse over 64.
    TlsFront tls(server.port(), QStringLiteral(MOFURIN_TEST_DATA "/certificates/long-subject.pem"));
    ASSERT_TRUE(tls.valid());
    const int32_t handle = NMailPop3NewHandle();
    const std::string where = "imaps://127.0.0.1:" + std::to_string(tls.port());
    EXPECT_EQ(NMailImapConnectHandle(handle, where.c_str()), NMAIL_ERR_CERTIFICATE)
        << lastMessage();
    const QString named = libraryText(NMAIL_MESSAGE_CERTIFICATE_SUBJECT);
    EXPECT_TRUE(named.startsWith(u"ニャー meow meow"_qs)) << named.toStdString();
    EXPECT_LT(named.size(), 300) << named.toStdString();
    for (const QChar c : named) {
        EXPECT_NE(c.category(), QChar::Other_Control) << named.toStdString();
    }
    EXPECT_EQ(libraryText(NMAIL_MESSAGE_CERTIFICATE_FINGERPRINT).count(u':'), 31);
}

// Servers that misbehave right after the greeting, or instead of it: each ends the connect
// with its own failure within the deadlines.
TEST_F(ImapSessionTest, HostileServersEndTheConnect)
{
    struct Row
    {
        const char* name;
        std::string greeting;
        Answer answer; // to CAPABILITY
        int32_t result;
    };
    const std::vector<Row> rows = {
        {"absurd literal",
         "* OK ready\r\n",
         {"* CAPABILITY {99999999999}\r\n"},
         NMAIL_ERR_PROTOCOL},
        {"endless line", "* OK ready\r\n", {std::string(3 << 20, 'x')}, NMAIL_ERR_PROTOCOL},
        {"garbage", "* OK ready\r\n", {"\x01\x02\xff garbage\r\n"}, NMAIL_ERR_PROTOCOL},
        {"silence after the greeting", "* OK ready\r\n", {""}, NMAIL_ERR_TIMEOUT},
        {"no greeting", "", {""}, NMAIL_ERR_CONNECT},
        {"BYE as greeting", "* BYE too busy\r\n", {""}, NMAIL_ERR_CONNECT},
        {"BYE to CAPABILITY", "* OK ready\r\n", {"* BYE going away\r\n", true}, NMAIL_ERR_CLOSED},
        {"a foreign tag a megabyte long",
         "* OK ready\r\n",
         {[] {
             std::string tag;
             while (tag.size() < (1 << 20))
                 tag += "meow.";
             return tag + " OK done\r\n";
         }()},
         NMAIL_ERR_PROTOCOL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(row.greeting, [&](const std::string&) { return row.answer; });
        QElapsedTimer clock;
        clock.start();
        const int32_t handle = NMailPop3NewHandle();
        EXPECT_EQ(NMailImapConnectHandle(handle, address(server).c_str()), row.result)
            << lastMessage();
        EXPECT_LT(clock.elapsed(), 4000);
        // The reason becomes an error box: what the server said is shown, but never so much
        // that the box outgrows the screen.
        EXPECT_LT(lastMessage().size(), 1000u);
        EXPECT_EQ(NMailPop3Close(handle), NMAIL_ERR_ARGUMENT); // released by the failure
    }
}

TEST_F(ImapSessionTest, IdleEndsOnAnnouncementTimeByeAndCancel)
{
    auto script = std::make_shared<ImapScript>();
    ScriptedServer server("* OK ready\r\n", responder(script));
    int32_t handle = -1;
    // A delivery announced: 1, and IDLE ended with DONE.
    script->idleAnswer = "+ idling\r\n* 4 EXISTS\r\n* 1 RECENT\r\n";
    ASSERT_EQ(login(address(server), &handle), 2) << lastMessage();
    EXPECT_EQ(NMailImapIdle(handle, 60000), 1) << lastMessage();
    EXPECT_EQ(server.lines().back(), "DONE");
    EXPECT_EQ(NMailImapRefresh(handle), 2);

    // Nothing happened in time: 0, and the session goes on.
    script->idleAnswer = "+ idling\r\n";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(NMailImapIdle(handle, 300), 0) << lastMessage();
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_EQ(NMailImapRefresh(handle), 2) << lastMessage();

    // A cancel from another thread ends the wait at once.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        NMailPop3Cancel(handle);
    });
    clock.restart();
    EXPECT_EQ(NMailImapIdle(handle, 60000), NMAIL_ERR_CLOSED);
    EXPECT_LT(clock.elapsed(), 1000);
    canceller.join();
    NMailPop3Close(handle);

    // BYE while idling: the connection is over, with the server's words.
    script->idleAnswer = "+ idling\r\n* BYE Server shutting down\r\n";
    ASSERT_EQ(login(address(server), &handle), 2) << lastMessage();
    EXPECT_EQ(NMailImapIdle(handle, 60000), NMAIL_ERR_CLOSED);
    EXPECT_NE(lastMessage().find("Server shutting down"), std::string::npos) << lastMessage();
    EXPECT_EQ(NMailImapRefresh(handle), NMAIL_ERR_CLOSED);
    NMailPop3Close(handle);
}
