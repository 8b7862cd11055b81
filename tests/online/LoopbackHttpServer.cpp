#include "LoopbackHttpServer.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>

// Connection: close goes after the caller's headers, so every answer tells the client what the
// server does anyway: close the socket once the handler returns.
void THttpAnswer::Head(const QByteArray& Status, const std::vector<std::pair<QByteArray, QByteArray>>& Headers) {
    QByteArray Text = "HTTP/1.1 " + Status + "\r\n";
    for (const auto& [Name, Value] : Headers) Text += Name + ": " + Value + "\r\n";
    Text += "Connection: close\r\n\r\n";
    Raw(Text);
}

// The server thread has no event loop to flush the socket, so this waits up to one second per
// round until the buffer is empty. It stops early when the client has disconnected or a round
// times out. Without this, the bytes could still be unsent when the socket is closed.
void THttpAnswer::Raw(const QByteArray& Bytes) {
    FSocket.write(Bytes);
    while (FSocket.bytesToWrite() > 0 && FSocket.state() == QAbstractSocket::ConnectedState)
        if (!FSocket.waitForBytesWritten(1000)) break;
}

void THttpAnswer::Full(const QByteArray& Status, const QByteArray& Body,
                       std::vector<std::pair<QByteArray, QByteArray>> Headers) {
    // The length is always the body's byte count. For example, the 404 body "no such page" gets
    // Content-Length: 12.
    Headers.emplace_back("Content-Length", QByteArray::number(Body.size()));
    Head(Status, Headers);
    Raw(Body);
}

void THttpAnswer::Pause(int Milliseconds) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    // Polls in 20 ms steps so that a stopping server or a departed client ends the pause early.
    // Anything the client sends meanwhile is read and thrown away.
    while (!FStopping && std::chrono::steady_clock::now() < End) {
        // Notices a client that has closed the connection.
        if (FSocket.waitForReadyRead(20) || FSocket.state() != QAbstractSocket::ConnectedState) {
            FSocket.readAll();
            if (FSocket.state() != QAbstractSocket::ConnectedState) return;
        }
    }
}

// FTls stays false here, so the thread creates a plain QTcpServer.
TLoopbackHttpServer::TLoopbackHttpServer() { Start(nullptr); }

// FTls is set in the initializer, before Start runs, because the thread reads it to choose the
// listener type.
TLoopbackHttpServer::TLoopbackHttpServer(const TTlsIdentity& Tls) : FTls(true) { Start(&Tls); }

namespace {

// Hands out its connections as TLS sockets, not yet encrypted (the blocking handshake runs
// on the server's thread, which has no event loop).
class TTlsListener : public QTcpServer {
public:
    // VerifyNone means the server asks for no client certificate. Only the client checks the
    // server's certificate.
    explicit TTlsListener(const TTlsIdentity& Identity) {
        FConfiguration = QSslConfiguration::defaultConfiguration();
        FConfiguration.setLocalCertificate(Identity.Certificate);
        FConfiguration.setPrivateKey(Identity.Key);
        FConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    }

protected:
    // Every accepted connection becomes a QSslSocket, which is what lets the qobject_cast in Start
    // tell TLS connections apart. If the descriptor cannot be taken over, the socket is deleted
    // and the connection is dropped.
    void incomingConnection(qintptr Descriptor) override {
        auto* Socket = new QSslSocket;
        Socket->setSslConfiguration(FConfiguration);
        if (!Socket->setSocketDescriptor(Descriptor)) {
            delete Socket;
            return;
        }
        addPendingConnection(Socket);
    }

private:
    QSslConfiguration FConfiguration;
};

}  // namespace

// Identity is copied into the lambda because Tls may point at a constructor argument that dies
// before the thread does. Port is captured by reference, which works only because Start blocks on
// Ready.get() until the thread has called set_value.
void TLoopbackHttpServer::Start(const TTlsIdentity* Tls) {
    std::promise<quint16> Port;
    std::future<quint16> Ready = Port.get_future();
    const TTlsIdentity Identity = Tls ? *Tls : TTlsIdentity();
    FThread = std::thread([this, &Port, Identity] {
        std::unique_ptr<QTcpServer> Listener =
            FTls ? std::make_unique<TTlsListener>(Identity) : std::make_unique<QTcpServer>();
        // Port 0 lets the system choose a free port, so tests can run side by side.
        Listener->listen(QHostAddress::LocalHost, 0);
        // Set only after listen, so the port that Port() and Url() report is the listening one (0
        // if listen failed).
        Port.set_value(Listener->serverPort());
        while (!FStopping) {
            // The short timeout keeps FStopping noticed within about 20 ms when no client
            // connects.
            if (!Listener->waitForNewConnection(20)) continue;
            while (QTcpSocket* Socket = Listener->nextPendingConnection()) {
                auto* Secure = qobject_cast<QSslSocket*>(Socket);
                if (Secure) Secure->startServerEncryption();
                // A client that refuses the certificate ends the handshake: nothing to answer.
                if (!Secure || Secure->waitForEncrypted(5000)) Handle(*Socket);
                // Each connection is closed after one answer. The socket gets up to a second to
                // finish disconnecting before it is deleted.
                Socket->disconnectFromHost();
                if (Socket->state() != QAbstractSocket::UnconnectedState) Socket->waitForDisconnected(1000);
                delete Socket;
            }
        }
    });
    FPort = Ready.get();
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
    FStopping = true;
    FThread.join();
}

// Takes the mutex because Handle looks up FRoutes on the server thread. Routing a path a second
// time replaces its handler.
void TLoopbackHttpServer::Route(const QByteArray& Path, TRouteHandler Handler) {
    std::lock_guard Lock(FMutex);
    FRoutes[Path] = std::move(Handler);
}

void TLoopbackHttpServer::Serve(const QByteArray& Path, const QByteArray& Body,
                                std::vector<std::pair<QByteArray, QByteArray>> Headers) {
    // Body and Headers are copied into the handler, so the caller's values may change or die
    // afterwards.
    Route(Path, [Body, Headers](const THttpRequest&, THttpAnswer& Answer) { Answer.Full("200 OK", Body, Headers); });
}

QString TLoopbackHttpServer::HostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }

QString TLoopbackHttpServer::Url(const QByteArray& Path) const {
    return (FTls ? QStringLiteral("https://") : QStringLiteral("http://")) + HostAndPort() + QString::fromLatin1(Path);
}

// Returns a copy taken under the lock, so callers can walk it while the server keeps recording.
std::vector<THttpRequest> TLoopbackHttpServer::Requests() {
    std::lock_guard Lock(FMutex);
    return FRequests;
}

// Reads until the blank line that ends the head. It gives up if the server is stopping, after 2 s
// of silence, or once more than 65536 bytes arrive without the blank line. No body is read.
void TLoopbackHttpServer::Handle(QTcpSocket& Socket) {
    QByteArray Head;
    while (!Head.contains("\r\n\r\n")) {
        if (FStopping || !Socket.waitForReadyRead(2000)) return;
        Head += Socket.readAll();
        if (Head.size() > 65536) return;
    }
    THttpRequest Request;
    // Splits on '\n' only; trimmed() then drops each line's '\r'. Header names are lower-cased,
    // and a repeated header keeps its last value.
    const QList<QByteArray> Lines = Head.left(Head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> First = Lines.value(0).trimmed().split(' ');
    Request.Method = First.value(0);
    Request.Target = First.value(1);
    for (qsizetype i = 1; i < Lines.size(); ++i) {
        const qsizetype Colon = Lines[i].indexOf(':');
        if (Colon > 0) Request.Headers[Lines[i].left(Colon).trimmed().toLower()] = Lines[i].mid(Colon + 1).trimmed();
    }
    QByteArray Path = Request.Target;
    if (!Path.startsWith('/')) Path = QUrl(QString::fromLatin1(Path)).path(QUrl::FullyEncoded).toLatin1();
    if (const qsizetype Query = Path.indexOf('?'); Query >= 0) Path.truncate(Query);

    TRouteHandler Handler;
    {
        std::lock_guard Lock(FMutex);
        FRequests.push_back(Request);
        if (auto It = FRoutes.find(Path); It != FRoutes.end()) Handler = It->second;
    }
    THttpAnswer Answer(Socket, FStopping);
    // A path with no route gets a fixed 404 answer with a body.
    if (Handler)
        Handler(Request, Answer);
    else
        Answer.Full("404 Not Found", "no such page");
}
