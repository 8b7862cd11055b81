#pragma once
// An ad server on 127.0.0.1 for the advertisement tests. The server has one script,
// "/ad_ini.php", that answers by its query, so answers are given per full request target.
#include "LoopbackHttpServer.h"

#include <map>
#include <mutex>
#include <utility>

class TAdServer {
public:
    static constexpr const char* DescriptionTarget = "/ad_ini.php?MODE=ini&&KIND=s";

    TAdServer() {
        FServer.Route("/ad_ini.php", [this](const THttpRequest& Request, THttpAnswer& Answer) {
            TRouteHandler Handler;
            {
                std::lock_guard Lock(FMutex);
                if (auto Found = FTargets.find(Request.Target); Found != FTargets.end()) Handler = Found->second;
            }
            if (Handler)
                Handler(Request, Answer);
            else
                Answer.Full("404 Not Found", "no such ad");
        });
    }

    // Handler for a request target with its query; other paths than the script's go to
    // the plain server.
    void Route(const QByteArray& Target, TRouteHandler Handler) {
        if (!Target.startsWith("/ad_ini.php?")) return FServer.Route(Target, std::move(Handler));
        std::lock_guard Lock(FMutex);
        FTargets[Target] = std::move(Handler);
    }
    void Serve(const QByteArray& Target, const QByteArray& Body,
               std::vector<std::pair<QByteArray, QByteArray>> Headers = {}) {
        Route(Target,
              [Body, Headers](const THttpRequest&, THttpAnswer& Answer) { Answer.Full("200 OK", Body, Headers); });
    }

    QString Url(const QByteArray& Target) const { return FServer.Url(Target); }
    QString HostAndPort() const { return FServer.HostAndPort(); }
    std::vector<THttpRequest> Requests() { return FServer.Requests(); }

private:
    std::mutex FMutex;
    std::map<QByteArray, TRouteHandler> FTargets;
    TLoopbackHttpServer FServer;  // declared last: its thread ends before the targets go
};
