// platform-sim: a stand-in for the messaging platform, for development, ./dev run and tests.
// Listens on 127.0.0.1 only. See README.md beside this file for flags and control endpoints.
#include "Platform.h"

#include <httplib.h>

#include <QJsonDocument>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: platform-sim [--port N] [--accounts FILE] [--time-window SECONDS] [--record FILE]\n"
    "                    [--exit-with-parent]\n"
    "  --port 0 picks a free port; the first line on stdout is always \"LISTENING <port>\".\n"
    "  --time-window: how far a request's Time may lie from this machine's clock (default\n"
    "                 86400); a negative value turns the check off.\n";

// Decodes httplib's byte strings as UTF-8; the length is passed so that embedded NUL bytes are
// kept.
QString qs(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// httplib keeps parameters in a multimap, so a key may repeat; the first value seen for each key
// wins and later ones are dropped, e.g. a=1&a=2 gives a=1.
QMap<QString, QString> paramsOf(const httplib::Request &req)
{
    QMap<QString, QString> params;
    for (const auto &[key, value] : req.params) {
        if (!params.contains(qs(key)))
            params.insert(qs(key), qs(value));
    }
    return params;
}

// Builds the entry kept for the request log. The query is the raw text after the first '?' of the
// target, still percent-encoded, and the body comes in as a separate argument because the servlet
// route collects it through a content reader instead of req.body.
sim::RecordedRequest recorded(const httplib::Request &req, const std::string &body)
{
    sim::RecordedRequest r;
    r.method = qs(req.method);
    r.path = qs(req.path);
    const auto question = req.target.find('?');
    if (question != std::string::npos)
        r.query = qs(req.target.substr(question + 1));
    for (const auto &[name, value] : req.headers) {
        // httplib adds these itself; they never came over the wire.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT")
            continue;
        r.headers.append({qs(name), qs(value)});
    }
    r.body = QByteArray(body.data(), qsizetype(body.size()));
    return r;
}

void sendJson(httplib::Response &res, const QJsonDocument &doc)
{
    res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// An empty error means success, answered 200 with "ok"; any other text is sent back with status
// 400.
void sendControlResult(httplib::Response &res, const QString &error)
{
    if (error.isEmpty()) {
        res.set_content("ok\n", "text/plain");
    } else {
        res.status = 400;
        res.set_content((error + QLatin1Char('\n')).toStdString(), "text/plain");
    }
}

// Writes the reply, or fails it the way its fault says: a slow reply waits first, a closed
// connection sends the headers and half of the body, then drops the connection.
void send(httplib::Response &res, const sim::Reply &reply)
{
    res.status = reply.status;
    const std::string type = reply.contentType.toStdString();
    // The body is held by a shared pointer because the content provider runs after send returns
    // and must still own it.
    auto body = std::make_shared<std::string>(reply.body.toStdString());
    if (reply.fault && reply.fault->mode == QLatin1String("slow"))
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.fault->ms));
    if (reply.fault && reply.fault->mode == QLatin1String("close")) {
        // The declared length is the whole body, but only half is written before the provider
        // returns false, so the client sees a truncated reply: a 10-byte body delivers 5 bytes
        // against a length of 10.
        res.set_content_provider(body->size(), type,
                                 [body](size_t, size_t, httplib::DataSink &sink) {
                                     sink.write(body->data(), body->size() / 2);
                                     return false;
                                 });
        return;
    }
    res.set_content(*body, type);
}

void sendPage(sim::Platform &platform, const httplib::Request &req, httplib::Response &res)
{
    // Every page request is recorded first, whatever reply or fault follows.
    platform.record(recorded(req, req.body));
    sim::Reply reply;
    const auto page = platform.page(qs(req.path), paramsOf(req));
    if (page) {
        reply = *page;
    } else {
        reply.status = 404;
        reply.contentType = "text/html; charset=UTF-8";
        reply.body = "<!DOCTYPE html><html><body><h1>404 No encontrado</h1></body></html>";
    }
    // A page fault is checked for every page request, a 404 included. status500 keeps the content
    // type and replaces status and body, close and slow go on to send, and other modes leave the
    // reply as it is.
    if (const auto fault = platform.takePageFault()) {
        if (fault->mode == QLatin1String("status500")) {
            reply.status = 500;
            reply.body =
                "<!DOCTYPE html><html><body><h1>Error interno del servidor</h1></body></html>";
        } else if (fault->mode == QLatin1String("close") || fault->mode == QLatin1String("slow")) {
            reply.fault = fault;
        }
    }
    send(res, reply);
}

} // namespace

int main(int argc, char **argv)
{
    int port = 0;
    QString accountsPath, recordPath;
    qint64 timeWindow = 86400;
    bool exitWithParent = false;
    // A flag missing its value, an unknown flag, or --help all print the usage; only --help and -h
    // exit 0, the rest exit 2. Numbers go through atoi, so --port abc becomes 0 and picks a free
    // port.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--accounts" && hasValue) {
            accountsPath = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--time-window" && hasValue) {
            timeWindow = std::atoll(argv[++i]);
        } else if (arg == "--record" && hasValue) {
            recordPath = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--exit-with-parent") {
            exitWithParent = true;
        } else {
            std::fputs(kUsage, arg == "--help" || arg == "-h" ? stdout : stderr);
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    sim::Platform platform;
    QString error;
    if (!accountsPath.isEmpty() && !platform.loadAccounts(accountsPath, &error)) {
        std::fprintf(stderr, "platform-sim: %s\n", qPrintable(error));
        return 1;
    }
    platform.setTimeWindow(timeWindow);
    if (!recordPath.isEmpty() && !platform.setRecordFile(recordPath, &error)) {
        std::fprintf(stderr, "platform-sim: %s\n", qPrintable(error));
        return 1;
    }

    // Signals are taken by one thread with sigwait, so stopping the server happens outside a
    // signal handler. Block them before httplib starts its worker threads.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // SIGTERM is among the blocked signals, so the parent's death reaches the sigwait thread and
    // stops the server normally. If the parent had already gone and the process was reparented to
    // pid 1 before prctl took effect, the process exits at once.
    if (exitWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1)
            return 0;
    }

    httplib::Server server;
    // An exception escaping any handler becomes a plain-text 500 reply.
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            res.status = 500;
            res.set_content("platform-sim: internal error\n", "text/plain");
        });

    // The message service reads its body through a content reader: httplib refuses form-encoded
    // bodies over 8 KiB otherwise, and a batch of 500 messages is far larger.
    server.Post("/servlet/corvaneMessage.servlet.Servlet",
                [&](const httplib::Request &req, httplib::Response &res,
                    const httplib::ContentReader &reader) {
                    std::string body;
                    reader([&](const char *data, size_t length) {
                        body.append(data, length);
                        return true;
                    });
                    platform.record(recorded(req, body));
                    // ms defaults to 2000 when absent and becomes 0 when not a number; an absent
                    // fault parameter arrives as an empty string.
                    const int ms =
                        req.has_param("ms") ? std::atoi(req.get_param_value("ms").c_str()) : 2000;
                    send(res, platform.servlet(QByteArray(body.data(), qsizetype(body.size())),
                                               qs(req.get_param_value("fault")), ms));
                });

    // Control reads return snapshots of the platform's state as compact JSON.
    server.Get("/_sim/requests", [&](const httplib::Request &, httplib::Response &res) {
        sendJson(res, QJsonDocument(platform.requests()));
    });
    server.Get("/_sim/messages", [&](const httplib::Request &, httplib::Response &res) {
        sendJson(res, QJsonDocument(platform.messages()));
    });
    server.Get("/_sim/accounts", [&](const httplib::Request &, httplib::Response &res) {
        sendJson(res, QJsonDocument(platform.accounts()));
    });
    server.Get("/_sim/lists", [&](const httplib::Request &, httplib::Response &res) {
        sendJson(res, QJsonDocument(platform.lists()));
    });
    server.Post("/_sim/reset", [&](const httplib::Request &, httplib::Response &res) {
        platform.reset();
        sendControlResult(res, {});
    });
    // Control writes take their settings from query or form parameters and answer ok, or 400 with
    // the platform's error text.
    server.Post("/_sim/fault", [&](const httplib::Request &req, httplib::Response &res) {
        sendControlResult(res, platform.setFault(paramsOf(req)));
    });
    server.Post("/_sim/account", [&](const httplib::Request &req, httplib::Response &res) {
        sendControlResult(res, platform.setAccount(paramsOf(req)));
    });
    server.Post("/_sim/config", [&](const httplib::Request &req, httplib::Response &res) {
        sendControlResult(res, platform.setConfig(paramsOf(req)));
    });
    server.Post("/_sim/signup", [&](const httplib::Request &req, httplib::Response &res) {
        sendControlResult(res, platform.setSignup(paramsOf(req)));
    });

    // The catch-all routes are registered last; httplib tries handlers in registration order, so
    // the servlet and /_sim paths match before these.
    server.Get(R"(/.*)", [&](const httplib::Request &req, httplib::Response &res) {
        sendPage(platform, req, res);
    });
    server.Post(R"(/.*)", [&](const httplib::Request &req, httplib::Response &res) {
        sendPage(platform, req, res);
    });

    // Always binds to loopback. Port 0 lets the system choose and reports the chosen port, a fixed
    // port is used as given, and -1 marks a failure either way.
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound < 0) {
        std::fprintf(stderr, "platform-sim: cannot listen on 127.0.0.1:%d: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    std::printf("LISTENING %d\n", bound);
    // The flush makes the LISTENING line reach a parent reading through a pipe right away, since
    // stdout is buffered when it is not a terminal.
    std::fflush(stdout);

    std::atomic<bool> signalled = false;
    // Waits for SIGTERM, SIGINT or SIGHUP, which are blocked in every thread, and stops the server
    // from an ordinary thread.
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = true;
        server.stop();
    });
    // Blocks serving requests until the stopper calls stop or the server ends on its own.
    const bool ok = server.listen_after_bind();
    // Wakes the stopper when the server ended on its own.
    if (!signalled)
        pthread_kill(stopper.native_handle(), SIGTERM);
    // Either a signal already ended the stopper, or the SIGTERM sent to it just above is taken by
    // its sigwait.
    stopper.join();
    return ok ? 0 : 1;
}
