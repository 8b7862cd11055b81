// TAsyncUrl against a server of the test's own on 127.0.0.1.
#include "GzipFixtures.h"
#include "LoopbackHttpServer.h"
#include "TestCertificate.h"
#include "online/GzipDecoder.h"
#include "online/kbsAsyncURL.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }

namespace {

// Everything one fetch reported, in the order the handlers ran.
struct TFetchLog {
    // Handlers append in the order they run, so tests can assert on sequences such as the last two
    // entries being "error" then "complete".
    QStringList Events;  // "progress", "error", "complete"
    // One (Position, Max) pair per progress report, in arrival order; its size is also the running
    // report count that Watch compares with AbortAt.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Progress;
    // Holds the text of the last error report; it stays empty when no error was reported.
    QString Error;
    // Set only by the complete handler; Fetch polls it to know that the fetch has finished.
    bool Completed = false;
    bool Success = false;
    // Starts true and is ANDed in every handler, so one call on any thread other than the
    // application's main thread leaves it false for good.
    bool OnUiThread = true;
};

// Hooks the three handlers to Log; Abort is set in the progress report number AbortAt (from 1).
void Watch(TAsyncUrl& Fetcher, TFetchLog& Log, int AbortAt = 0) {
    // Each handler captures Log by reference, so Log must outlive the last handler call; Fetch and
    // the destruction test keep it alive until the fetcher is done.
    Fetcher.SetOnProgress([&Log, AbortAt](TAsyncUrl*, std::uint32_t Position, std::uint32_t Max, bool& Abort) {
        Log.OnUiThread &= QThread::currentThread() == qApp->thread();
        Log.Events << QStringLiteral("progress");
        Log.Progress.emplace_back(Position, Max);
        // The count is taken after appending, so AbortAt 1 aborts in the first report, AbortAt 2
        // in the second, and the default 0 never matches.
        if (int(Log.Progress.size()) == AbortAt) Abort = true;
    });
    Fetcher.SetOnError([&Log](TAsyncUrl*, const QString& Text) {
        Log.OnUiThread &= QThread::currentThread() == qApp->thread();
        Log.Events << QStringLiteral("error");
        Log.Error = Text;
    });
    // Records the flag the fetcher passes on completion; the tests expect this to be the last
    // event of a fetch.
    Fetcher.SetOnComplete([&Log](TAsyncUrl*, bool Success) {
        Log.OnUiThread &= QThread::currentThread() == qApp->thread();
        Log.Events << QStringLiteral("complete");
        Log.Completed = true;
        Log.Success = Success;
    });
}

// Hooks the handlers, starts the fetch with Resume, waits up to 10 s for completion and then calls
// wait(), so the returned log holds everything the fetch reported.
TFetchLog Fetch(TAsyncUrl& Fetcher, int AbortAt = 0) {
    TFetchLog Log;
    Watch(Fetcher, Log, AbortAt);
    Fetcher.Resume();
    // qWaitFor keeps processing events while it polls, which lets handlers delivered to the main
    // thread run; a timeout fails this check, but the test goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log.Completed; }, 10000));
    Fetcher.wait();
    // Checked once after the fetch, so it covers every handler call made during it.
    EXPECT_TRUE(Log.OnUiThread);
    return Log;
}

// Returns the marker "<missing>" when the file cannot be opened, so a check against the expected
// contents fails visibly instead of matching an empty result.
QByteArray ReadFile(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<missing>");
}

// An ASSERT in a void helper returns only from this helper; the calling test keeps running.
void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
}

// Each test gets a fresh server and a fresh temporary folder, which QTemporaryDir removes when the
// fixture is destroyed.
class AsyncUrl : public ::testing::Test {
protected:
    TLoopbackHttpServer Server;
    QTemporaryDir Folder;
    // Joins Name onto the temporary folder's path.
    QString Path(const QString& Name) const { return Folder.filePath(Name); }
};

TEST_F(AsyncUrl, SendsItsHeadersAndKeepsABodyInMemory) {
    Server.Serve("/a.txt", "hello");
    TAsyncUrl Fetcher(true);
    Fetcher.SetURL(Server.Url("/a.txt"));
    const TFetchLog Log = Fetch(Fetcher);
    EXPECT_TRUE(Log.Success);
    EXPECT_TRUE(Fetcher.Success());
    EXPECT_EQ(Fetcher.Content(), "hello");
    EXPECT_EQ(Log.Events.last(), "complete");
    EXPECT_FALSE(Log.Events.contains("error"));

    // Exactly one recorded request shows the fetch was made once; header names are looked up here
    // in lower case.
    const std::vector<THttpRequest> Requests = Server.Requests();
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Method, "GET");
    EXPECT_EQ(Requests[0].Headers.value("user-agent"), "Mozilla/4.0 (compatible)");
    EXPECT_EQ(Requests[0].Headers.value("accept-encoding"), "gzip");
}

TEST_F(AsyncUrl, DecodesGzipInAnyLetterCaseAndStoresOtherEncodingsAsReceived) {
    const QByteArray Text = SampleText(100000);  // several 32768-byte blocks
    const QByteArray Packed = Gzip(Text);
    struct TCase {
        QByteArray Encoding;
        bool WithLength;
        QByteArray Expected;
    };
    // A trimmed, case-insensitive "gzip" is decoded, with or without a Content-Length; "x-gzip",
    // "deflate", no header and "identity" leave the packed bytes as received.
    const TCase Cases[] = {
        {"gzip", true, Text},     {"GZIP", true, Text},      {"GZip", false, Text}, {" gzip ", true, Text},
        {"x-gzip", true, Packed}, {"deflate", true, Packed}, {"", true, Packed},    {"identity", false, Packed},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Encoding.toStdString());
        // Replaces the route in each row; the handler reads Case by reference, which holds because
        // the fetch ends within this iteration.
        Server.Route("/body", [&](const THttpRequest&, THttpAnswer& Answer) {
            std::vector<std::pair<QByteArray, QByteArray>> Headers;
            // An empty or blank encoding sends no Content-Encoding header at all, while "identity"
            // is sent as given.
            if (!Case.Encoding.trimmed().isEmpty()) Headers.emplace_back("Content-Encoding", Case.Encoding);
            // Full sends the body with its headers in one go; Head plus Raw sends the same body
            // without an announced length.
            if (Case.WithLength) {
                Answer.Full("200 OK", Packed, Headers);
            } else {
                Answer.Head("200 OK", Headers);
                Answer.Raw(Packed);
            }
        });
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url("/body"));
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_TRUE(Log.Success) << Log.Error.toStdString();
        // Compared inside EXPECT_TRUE, so a mismatch does not print both 100000-byte bodies.
        EXPECT_TRUE(Fetcher.Content() == Case.Expected);
    }
}

TEST_F(AsyncUrl, GzipHeaderFieldsAreSkipped) {
    const QByteArray Text = SampleText(70000);
    // No optional field, all four, the name alone and the extra field alone; the int casts give
    // every element the same type, which the braced list needs in order to deduce one element
    // type.
    for (unsigned char Flags : {0, gfExtra | gfName | gfComment | gfHcrc, int(gfName), int(gfExtra)}) {
        SCOPED_TRACE(int(Flags));
        const QByteArray Member = Gzip(Text, Flags);
        // Fed a few bytes at a time, so that fields straddle the source's reads.
        qsizetype Pos = 0;
        QByteArray Out;
        // The source callback copies at most 7 bytes per call and fewer near the end, e.g. with 3
        // bytes left and a 4096-byte request it returns 3, and 0 once Pos reaches the member's
        // end.
        DecodeGzip(
            [&](char* Buffer, std::size_t Size) {
                const qsizetype Count = std::min<qsizetype>({qsizetype(Size), 7, Member.size() - Pos});
                memcpy(Buffer, Member.constData() + Pos, size_t(Count));
                Pos += Count;
                return std::size_t(Count);
            },
            [&](const char* Buffer, std::size_t Size) { Out.append(Buffer, qsizetype(Size)); }, 1 << 20);
        EXPECT_TRUE(Out == Text);
    }
}

TEST_F(AsyncUrl, BrokenGzipBodiesFailWithZlibsMessage) {
    const QByteArray Member = Gzip(SampleText(50000));
    QByteArray Corrupt = Member;
    Corrupt[10] = char(0xff);  // first deflate block header: reserved block type
    struct TCase {
        const char* Name;
        QByteArray Body;
        QString Message;
    };
    // Half a member ends early, which zlib reports as -5 (Z_BUF_ERROR); a reserved block type
    // gives -3 (Z_DATA_ERROR); 6 bytes are shorter than gzip's fixed 10-byte header.
    const TCase Cases[] = {
        {"truncated", Member.left(Member.size() / 2), "zLib decompression error -5: buffer error"},
        {"corrupt", Corrupt, "zLib decompression error -3: data error"},
        {"header only", Member.left(6), "The gzip header is incomplete"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Serve replaces the answer for the same path in each row.
        Server.Serve("/broken", Case.Body, {{"Content-Encoding", "gzip"}});
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url("/broken"));
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_FALSE(Log.Success);
        EXPECT_EQ(Log.Error, Case.Message);
        EXPECT_EQ(Fetcher.ErrorText(), Case.Message);
        // Takes only the last two events, so any progress reports before them do not matter: the
        // error must come just before the completion.
        EXPECT_EQ(Log.Events.mid(Log.Events.size() - 2).join(' ').toStdString(), "error complete");
    }
}

TEST_F(AsyncUrl, EmptyBodyIsASuccess) {
    Server.Serve("/empty", "");
    TAsyncUrl Fetcher(true);
    Fetcher.SetURL(Server.Url("/empty"));
    const TFetchLog Log = Fetch(Fetcher);
    EXPECT_TRUE(Log.Success);
    // A zero-length body leaves Content empty, with no failure.
    EXPECT_TRUE(Fetcher.Content().isEmpty());
}

TEST_F(AsyncUrl, ProgressReportsTheAnnouncedLengthOrZero) {
    const QByteArray Body = SampleText(40000);
    // One row; an ASSERT in it ends only this row, the loop goes on.
    const auto CheckAnswer = [&](bool WithLength) {
        // Sends 40000 bytes in four 10000-byte pieces 30 ms apart, so the client sees the body
        // arrive in several reads.
        Server.Route("/slow", [&](const THttpRequest&, THttpAnswer& Answer) {
            std::vector<std::pair<QByteArray, QByteArray>> Headers;
            // Only the first row announces the length.
            if (WithLength) Headers.emplace_back("Content-Length", QByteArray::number(Body.size()));
            Answer.Head("200 OK", Headers);
            for (qsizetype Pos = 0; Pos < Body.size(); Pos += 10000) {
                Answer.Raw(Body.mid(Pos, 10000));
                Answer.Pause(30);
            }
        });
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url("/slow"));
        const TFetchLog Log = Fetch(Fetcher);
        ASSERT_TRUE(Log.Success) << Log.Error.toStdString();
        EXPECT_TRUE(Fetcher.Content() == Body);
        // At least two reports are required, showing that progress is reported during the transfer
        // and not only once.
        ASSERT_GE(Log.Progress.size(), 2u);
        std::uint32_t Last = 0;
        for (const auto& [Position, Max] : Log.Progress) {
            // Max is the announced length, 40000, or 0 when none was sent; Position never goes
            // down and must end at 40000.
            EXPECT_EQ(Max, WithLength ? std::uint32_t(Body.size()) : 0u);
            EXPECT_GE(Position, Last);
            Last = Position;
        }
        EXPECT_EQ(Last, std::uint32_t(Body.size()));
    };
    for (bool WithLength : {true, false}) {
        SCOPED_TRACE(WithLength ? "with Content-Length" : "without Content-Length");
        CheckAnswer(WithLength);
    }
}

TEST_F(AsyncUrl, AbortInTheFirstProgressEndsWithErrorThenComplete) {
    Server.Route("/long", [](const THttpRequest&, THttpAnswer& Answer) {
        // 1000000 bytes in 100 pieces 20 ms apart take about two seconds, so an abort in the first
        // report comes well before the body ends.
        Answer.Head("200 OK", {{"Content-Length", "1000000"}});
        for (int i = 0; i < 100; ++i) {
            Answer.Raw(QByteArray(10000, 'x'));
            Answer.Pause(20);
        }
    });
    TAsyncUrl Fetcher(true);
    Fetcher.SetURL(Server.Url("/long"));
    // AbortAt 1 sets Abort in the first progress report.
    const TFetchLog Log = Fetch(Fetcher, 1);
    EXPECT_FALSE(Log.Success);
    // Exactly three events: no progress is reported after the abort, and the error comes before
    // completion.
    EXPECT_EQ(Log.Events.join(' ').toStdString(), "progress error complete");
    EXPECT_FALSE(Log.Error.isEmpty());
}

TEST_F(AsyncUrl, FileDestinationWithoutFileFailsWithoutARequest) {
    TAsyncUrl Fetcher(true);
    Fetcher.SetURL(Server.Url("/a"));
    // cdFile is chosen, but SetContentFile is never called.
    Fetcher.SetContentDestination(cdFile);
    const TFetchLog Log = Fetch(Fetcher);
    EXPECT_FALSE(Log.Success);
    EXPECT_EQ(Log.Error, "ContentDestination is set to cdFile, but no valid ContentFile was entered");
    // After this failure the destination reads cdString again.
    EXPECT_EQ(Fetcher.ContentDestination(), cdString);
    // The failure happens before any request: the server recorded nothing.
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(AsyncUrl, FileDownloadReplacesTheTargetAndDecodesGzip) {
    const QByteArray Text = SampleText(90000);
    Server.Serve("/plain", Text);
    // The mixed-case "Gzip" header must still be decoded before the bytes reach the file.
    Server.Serve("/packed", Gzip(Text), {{"Content-Encoding", "Gzip"}});
    for (const QByteArray Route : {"/plain", "/packed"}) {
        SCOPED_TRACE(Route.toStdString());
        const QString Target = Path(QStringLiteral("target.bin"));
        // Old contents are written first, so the check below shows the download replaced them.
        WriteFile(Target, "old contents");
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url(Route));
        Fetcher.SetContentDestination(cdFile);
        Fetcher.SetContentFile(Target);
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_TRUE(Log.Success) << Log.Error.toStdString();
        EXPECT_TRUE(ReadFile(Target) == Text);
        // After success no Target + ".tmp" file is left beside the target.
        EXPECT_FALSE(QFile::exists(Target + ".tmp"));
    }
}

TEST_F(AsyncUrl, FailedDownloadsLeaveTheTargetUntouched) {
    Server.Route("/redirect", [&](const THttpRequest&, THttpAnswer& Answer) {
        // A 302 pointing at /elsewhere must fail the fetch with its status rather than be
        // followed.
        Answer.Full("302 Found", "", {{"Location", Server.Url("/elsewhere").toLatin1()}});
    });
    const QByteArray Member = Gzip(SampleText(50000));
    Server.Serve("/truncated", Member.left(Member.size() / 2), {{"Content-Encoding", "gzip"}});
    Server.Serve("/elsewhere", "followed");
    struct TCase {
        QByteArray Route;
        QString MessagePart;
    };
    const TCase Cases[] = {
        {"/missing", "404 Not Found"},
        {"/redirect", "302 Found"},
        {"/truncated", "zLib decompression error -5"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Route.toStdString());
        const QString Target = Path(QStringLiteral("kept.bin"));
        WriteFile(Target, "old contents");
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url(Case.Route));
        Fetcher.SetContentDestination(cdFile);
        Fetcher.SetContentFile(Target);
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_FALSE(Log.Success);
        EXPECT_TRUE(Log.Error.contains(Case.MessagePart)) << Log.Error.toStdString();
        EXPECT_EQ(ReadFile(Target), "old contents");
        // At most one file matching kept.bin.* may remain in the folder.
        EXPECT_TRUE(QDir(Folder.path()).entryList({"kept.bin.*"}, QDir::Files).size() <= 1);  // only the .tmp
    }
    // No request ever reached /elsewhere, so the redirect was not followed.
    for (const THttpRequest& Request : Server.Requests()) EXPECT_NE(Request.Target, "/elsewhere");
}

TEST_F(AsyncUrl, AServerThatStopsSendingFailsAfterTheStallTimeout) {
    // The first route sends nothing at all for 3000 ms; the second sends its head and 1000 of the
    // 100000 announced bytes, then goes silent for 3000 ms.
    Server.Route("/stall-head", [](const THttpRequest&, THttpAnswer& Answer) { Answer.Pause(3000); });
    Server.Route("/stall-body", [](const THttpRequest&, THttpAnswer& Answer) {
        Answer.Head("200 OK", {{"Content-Length", "100000"}});
        Answer.Raw(QByteArray(1000, 'x'));
        Answer.Pause(3000);
    });
    for (const QByteArray Route : {"/stall-head", "/stall-body"}) {
        SCOPED_TRACE(Route.toStdString());
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url(Route));
        // 200 ms of silence gives the "0.2 seconds" in the message; finishing within 2500 ms shows
        // the fetch did not wait out the 3000 ms pause.
        Fetcher.SetStallTimeout(200);
        QElapsedTimer Clock;
        Clock.start();
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_FALSE(Log.Success);
        EXPECT_EQ(Log.Error, "The server sent nothing for 0.2 seconds; the transfer was given up");
        EXPECT_LT(Clock.elapsed(), 2500);
    }
}

// A server that keeps sending a byte now and then never stalls, yet the transfer ends at its
// time limit, or, for a large download, once its average rate falls below the minimum.
TEST_F(AsyncUrl, AServerThatDripsItsAnswerFailsAtTheTimeLimit) {
    // One byte every 50 ms for about five seconds, so the line is never silent for the 1000 ms
    // stall timeout.
    Server.Route("/drip", [](const THttpRequest&, THttpAnswer& Answer) {
        Answer.Head("200 OK", {{"Content-Length", "100000"}});
        for (int i = 0; i < 100; ++i) {
            Answer.Raw("x");
            Answer.Pause(50);
        }
    });
    // MinRate 0 leaves only the 500 ms time limit; 1 << 20 bytes per second, shown as 1024 KB, is
    // far above one byte per 50 ms, so the rate check ends the transfer instead.
    const struct {
        std::uint64_t MinRate;
        QString Error;
    } Cases[] = {
        {0, QStringLiteral("The transfer did not finish within 0.5 seconds; it was given up")},
        {1 << 20, QStringLiteral("The transfer was slower than 1024 KB per second; it was given up")},
    };
    for (const auto& Case : Cases) {
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url("/drip"));
        Fetcher.SetStallTimeout(1000);
        Fetcher.SetTimeLimit(500, Case.MinRate);
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_FALSE(Log.Success);
        EXPECT_EQ(Log.Error, Case.Error);
    }
}

// HTTPS with a certificate the client trusts works; one it does not trust fails the fetch
// with the reason, and nothing is read from that server.
TEST(AsyncUrlTls, TrustedCertificatesWorkAndOthersFailWithTheReason) {
    const TTlsIdentity Trusted = MakeLoopbackIdentity("Tessora test server");
    const TTlsIdentity Stranger = MakeLoopbackIdentity("Someone else");
    TLoopbackHttpServer Good(Trusted), Bad(Stranger);
    Good.Serve("/a.txt", "over tls");
    Bad.Serve("/a.txt", "should not arrive");
    // The default configuration is process-wide, so it is saved here and put back after both
    // fetches.
    const QSslConfiguration Saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration Configuration = Saved;
    // Only the trusted identity's certificate joins the CA list; the stranger's stays unknown to
    // the client.
    Configuration.addCaCertificate(Trusted.Certificate);
    QSslConfiguration::setDefaultConfiguration(Configuration);
    {
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Good.Url("/a.txt"));
        // The server built with an identity must give an https address, or this fetch would not
        // use TLS.
        ASSERT_TRUE(Fetcher.URL().startsWith("https://"));
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_TRUE(Log.Success) << Log.Error.toStdString();
        EXPECT_EQ(Fetcher.Content(), "over tls");
    }
    {
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Bad.Url("/a.txt"));
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_FALSE(Log.Success);
        EXPECT_TRUE(Log.Error.contains("SSL", Qt::CaseInsensitive)) << Log.Error.toStdString();
        EXPECT_TRUE(Fetcher.Content().isEmpty());
        // The handshake failed before any request was sent.
        EXPECT_TRUE(Bad.Requests().empty());
    }
    QSslConfiguration::setDefaultConfiguration(Saved);
}

TEST_F(AsyncUrl, BodiesAreBoundedAfterDecoding) {
    // 17 MiB of zeros packs into a few kilobytes.
    Server.Serve("/bomb", Gzip(QByteArray(17 << 20, '\0')), {{"Content-Encoding", "gzip"}});
    Server.Serve("/big", QByteArray(5000, 'b'));
    {
        TAsyncUrl Fetcher(true);  // default memory limit
        Fetcher.SetURL(Server.Url("/bomb"));
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_FALSE(Log.Success);
        // 16777216 bytes is 16 MiB, one MiB less than the 17 MiB of zeros.
        EXPECT_EQ(Log.Error, "The decoded body is larger than 16777216 bytes");
    }
    struct TCase {
        QByteArray Route;
        TContentDestination Destination;
    };
    // The bomb and the 5000-byte body go to a file, and the 5000-byte body also goes to memory.
    for (const TCase& Case : {TCase{"/bomb", cdFile}, TCase{"/big", cdFile}, TCase{"/big", cdString}}) {
        SCOPED_TRACE(Case.Route.toStdString() + (Case.Destination == cdFile ? " file" : " string"));
        const QString Target = Path(QStringLiteral("limited.bin"));
        TAsyncUrl Fetcher(true);
        Fetcher.SetURL(Server.Url(Case.Route));
        Fetcher.SetContentDestination(Case.Destination);
        Fetcher.SetContentFile(Target);
        // The string row lowers the first limit to 4096 and the file rows lower the second, the
        // other staying at 1 << 30, so the first bounds memory and the second the file; 5000 bytes
        // exceed 4096 either way.
        Fetcher.SetBodyLimits(Case.Destination == cdString ? 4096 : 1 << 30,
                              Case.Destination == cdFile ? 4096 : 1 << 30);
        const TFetchLog Log = Fetch(Fetcher);
        EXPECT_FALSE(Log.Success);
        EXPECT_TRUE(Log.Error.contains("4096")) << Log.Error.toStdString();
        // A failed file download leaves no target at all, not even the part already decoded.
        EXPECT_FALSE(QFile::exists(Target));
    }
}

TEST_F(AsyncUrl, UsesAProxyThatAsksForAPassword) {
    Server.Route("/via-proxy", [](const THttpRequest& Request, THttpAnswer& Answer) {
        // Acts as the proxy: without the expected Basic credentials it answers 407 with a
        // challenge, otherwise it echoes the request target.
        if (Request.Headers.value("proxy-authorization") != "Basic " + QByteArray("ann:s3cret").toBase64())
            Answer.Full("407 Proxy Authentication Required", "", {{"Proxy-Authenticate", "Basic realm=\"test\""}});
        else
            Answer.Full("200 OK", "proxied " + Request.Target);
    });
    for (const QString& Password : {QStringLiteral("s3cret"), QStringLiteral("wrong")}) {
        SCOPED_TRACE(Password.toStdString());
        TAsyncUrl Fetcher(true);
        // The proxy is the test server itself; the origin named in the address does not exist.
        Fetcher.SetURL(QStringLiteral("http://origin.invalid/via-proxy"));
        // The fields in order are enabled, host, user, password and port; host and port are the
        // test server's own.
        Fetcher.SetProxy({true, QStringLiteral("127.0.0.1"), QStringLiteral("ann"), Password, Server.Port()});
        const TFetchLog Log = Fetch(Fetcher);
        if (Password == "s3cret") {
            EXPECT_TRUE(Log.Success) << Log.Error.toStdString();
            // The echoed target is the full address, as a proxy receives it.
            EXPECT_EQ(Fetcher.Content(), "proxied http://origin.invalid/via-proxy");
        } else {
            // With a wrong password the fetch fails; the error text is not checked here.
            EXPECT_FALSE(Log.Success);
        }
    }
}

TEST_F(AsyncUrl, RefusesAddressesOtherThanHttp) {
    TAsyncUrl Fetcher(true);
    // A file: address must fail and leave no content.
    Fetcher.SetURL(QStringLiteral("file:///etc/hostname"));
    const TFetchLog Log = Fetch(Fetcher);
    EXPECT_FALSE(Log.Success);
    EXPECT_TRUE(Fetcher.Content().isEmpty());
}

TEST_F(AsyncUrl, DestroyingARunningFetcherRunsItsEventsAndDoesNotDeadlock) {
    Server.Route("/drip", [](const THttpRequest&, THttpAnswer& Answer) {
        // 8000 bytes in eight 1000-byte pieces 25 ms apart take about 200 ms.
        Answer.Head("200 OK", {{"Content-Length", "8000"}});
        for (int i = 0; i < 8; ++i) {
            Answer.Raw(QByteArray(1000, 'd'));
            Answer.Pause(25);
        }
    });
    // Log is declared before the fetcher, so it outlives it while the handlers run during reset.
    TFetchLog Log;
    auto Fetcher = std::make_unique<TAsyncUrl>(true);
    Fetcher->SetURL(Server.Url("/drip"));
    Watch(*Fetcher, Log);
    Fetcher->Resume();
    // Waiting for the first report makes sure the fetch is mid-transfer when the fetcher is
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Log.Progress.empty(); }, 5000));
    Fetcher.reset();  // waits for the thread, which keeps handing progress over meanwhile
    // Destruction let the transfer finish: completion with success and a final position of 8000.
    EXPECT_TRUE(Log.Completed);
    EXPECT_TRUE(Log.Success);
    EXPECT_EQ(Log.Progress.back().first, 8000u);
}

TEST_F(AsyncUrl, AHandlerMayDeleteItsFetcher) {
    Server.Serve("/a", "a");
    // Created with new because the complete handler deletes it itself.
    TAsyncUrl* Fetcher = new TAsyncUrl(true);
    Fetcher->SetURL(Server.Url("/a"));
    bool Done = false;
    Fetcher->SetOnComplete([&](TAsyncUrl* Sender, bool) {
        delete Sender;
        Done = true;
    });
    Fetcher->Resume();
    // Passes when completion arrives and the delete inside it neither crashes nor hangs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Done; }, 5000));
}

TEST_F(AsyncUrl, FreeOnTerminateDeletesTheFetcherAfterComplete) {
    Server.Serve("/a", "a");
    // QPointer becomes null when the object it tracks is deleted, which is what the wait below
    // polls for.
    QPointer<TAsyncUrl> Fetcher = new TAsyncUrl(true);
    Fetcher->SetURL(Server.Url("/a"));
    Fetcher->SetFreeOnTerminate(true);
    QByteArray Seen;
    // Content is read inside the handler, while the fetcher still exists.
    Fetcher->SetOnComplete([&](TAsyncUrl* Sender, bool) { Seen = Sender->Content(); });
    Fetcher->Resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Fetcher.isNull(); }, 5000));
    // Seen shows that completion ran before the fetcher was deleted.
    EXPECT_EQ(Seen, "a");
}

}  // namespace
