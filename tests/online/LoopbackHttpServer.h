#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the online tests. It runs on a thread of its
// own (so it keeps answering while the test's thread waits inside a fetcher's destructor)
// and serves one connection at a time, closing each after its answer. A route's handler
// writes the whole answer itself, so a test can send anything: odd headers, no length,
// slow or stalled bodies, broken data.
#include <QByteArray>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class QTcpSocket;

struct THttpRequest {
    QByteArray Method, Target;
    QMap<QByteArray, QByteArray> Headers;  // names lower-cased
};

class THttpAnswer {
public:
    explicit THttpAnswer(QTcpSocket& Socket, const std::atomic<bool>& Stopping)
        : FSocket(Socket), FStopping(Stopping) {}
    // Status line and headers; Connection: close is added.
    void Head(const QByteArray& Status, const std::vector<std::pair<QByteArray, QByteArray>>& Headers = {});
    void Raw(const QByteArray& Bytes);
    // Head and body with a Content-Length.
    void Full(const QByteArray& Status, const QByteArray& Body,
              std::vector<std::pair<QByteArray, QByteArray>> Headers = {});
    // Sleeps, ending early when the server stops or the client has gone.
    void Pause(int Milliseconds);

private:
    QTcpSocket& FSocket;
    const std::atomic<bool>& FStopping;
};

using TRouteHandler = std::function<void(const THttpRequest&, THttpAnswer&)>;

// A certificate and its key: the server then speaks HTTPS.
struct TTlsIdentity {
    QSslCertificate Certificate;
    QSslKey Key;
};

class TLoopbackHttpServer {
public:
    TLoopbackHttpServer();
    explicit TLoopbackHttpServer(const TTlsIdentity& Tls);
    ~TLoopbackHttpServer();
    TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
    TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

    // Handler for a path (the request target without host and query); unknown paths get
    // 404. A proxy request (absolute target) is routed by its path too.
    void Route(const QByteArray& Path, TRouteHandler Handler);
    // Answer with fixed bytes, status 200 and the given headers.
    void Serve(const QByteArray& Path, const QByteArray& Body,
               std::vector<std::pair<QByteArray, QByteArray>> Headers = {});

    quint16 Port() const { return FPort; }
    QString Url(const QByteArray& Path) const;
    QString HostAndPort() const;
    // Every request received so far, in order.
    std::vector<THttpRequest> Requests();

private:
    void Start(const TTlsIdentity* Tls);
    void Handle(QTcpSocket& Socket);

    std::thread FThread;
    std::atomic<bool> FStopping{false};
    quint16 FPort = 0;
    bool FTls = false;
    std::mutex FMutex;
    std::map<QByteArray, TRouteHandler> FRoutes;
    std::vector<THttpRequest> FRequests;
};
