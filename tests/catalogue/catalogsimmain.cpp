// catalogsim: serves a simulated PS4/PS5 catalogue, fallback site and image
// host on loopback from a title table, for screenshots and benchmarks.

#include "catalogsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> g_stop {false};

void onSignal(int)
{
    g_stop = true;
}

int fail(const QString &message, int code)
{
    std::fprintf(stderr, "catalogsim: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("catalogsim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Serves a simulated patch catalogue on 127.0.0.1 until interrupted.\n"
        "TITLES is a JSON file: {\"generate\": N, \"titles\": [{\"code\": \"CUSA01234\", "
        "\"title\": ..., \"region\": ..., \"key\": ..., \"versions\": [\"01.00\", "
        "\"01.05\"], \"platform\": \"PS4\", \"cover\": \"webp|tiff|none|broken\", "
        "\"fallback\": true}]} or a plain array of titles.\n"
        "Prints the environment (VARNOCK_PS4_CATALOGUE=... one per line) once it serves."));
    p.addHelpOption();
    p.addPositionalArgument(QStringLiteral("TITLES"), QStringLiteral("title table (JSON)"));
    const QCommandLineOption generate(QStringLiteral("generate"),
                                      QStringLiteral("Serve N generated titles (besides TITLES)."),
                                      QStringLiteral("N"));
    const QCommandLineOption latency(QStringLiteral("latency"),
                                     QStringLiteral("Wait this long before every answer."),
                                     QStringLiteral("MS"), QStringLiteral("0"));
    const QCommandLineOption coverSize(QStringLiteral("cover-size"),
                                       QStringLiteral("Width and height of the covers."),
                                       QStringLiteral("PIXELS"), QStringLiteral("64"));
    const QCommandLineOption ps4(QStringLiteral("ps4-port"), QStringLiteral("PS4 catalogue port."),
                                 QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption ps5(QStringLiteral("ps5-port"), QStringLiteral("PS5 catalogue port."),
                                 QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption image(QStringLiteral("image-port"), QStringLiteral("Image host port."),
                                   QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption fallback(QStringLiteral("fallback-port"),
                                      QStringLiteral("Fallback site port."), QStringLiteral("PORT"),
                                      QStringLiteral("0"));
    const QCommandLineOption tls(
        QStringLiteral("tls"),
        QStringLiteral(
            "Speak HTTPS with a certificate for NAMES (comma-separated host names or "
            "addresses) from a new test authority, whose certificate goes to "
            "FOLDER/test-authority.pem (see --ca-folder) and is printed as VARNOCK_CA_BUNDLE."),
        QStringLiteral("NAMES"));
    const QCommandLineOption caFolder(
        QStringLiteral("ca-folder"),
        QStringLiteral("Where --tls writes test-authority.pem (default: the "
                       "current folder)."),
        QStringLiteral("FOLDER"), QStringLiteral("."));
    p.addOptions({generate, latency, coverSize, ps4, ps5, image, fallback, tls, caFolder});
    p.process(app);

    QVector<catalogsim::Title> titles;
    if (p.positionalArguments().size() > 1)
        return fail(QStringLiteral("one title table at most"), 2);
    if (!p.positionalArguments().isEmpty()) {
        QFile file(p.positionalArguments().constFirst());
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(file.fileName()), 2);
        QString error;
        titles = catalogsim::Simulator::titlesFromJson(file.readAll(), &error);
        if (!error.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(file.fileName(), error), 2);
    }
    auto number = [&p](const QCommandLineOption &o, int *out) {
        bool ok = false;
        *out = p.value(o).toInt(&ok);
        return ok && *out >= 0;
    };
    int n = 0, ms = 0, size = 0;
    catalogsim::Simulator::Ports ports;
    if ((p.isSet(generate) && !number(generate, &n)) || !number(latency, &ms)
        || !number(coverSize, &size) || size == 0 || !number(ps4, &ports.ps4)
        || !number(ps5, &ports.ps5) || !number(image, &ports.image)
        || !number(fallback, &ports.fallback))
        return fail(QStringLiteral("options want whole numbers (see --help)"), 2);
    if (n > 0)
        titles += catalogsim::Simulator::generateTitles(n);

    catalogsim::Simulator sim(titles);
    sim.setLatencyMs(ms);
    sim.setCoverSize(size, size);
    QString caBundle;
    if (p.isSet(tls)) {
        const QStringList names = p.value(tls).split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (names.isEmpty())
            return fail(QStringLiteral("--tls wants at least one name"), 2);
        const TestAuthority authority;
        caBundle = authority.bundleFile(p.value(caFolder));
        if (caBundle.isEmpty())
            return fail(
                QStringLiteral("cannot write test-authority.pem into %1").arg(p.value(caFolder)),
                1);
        sim.setTls(authority.issue(names));
    }
    if (!sim.start(ports))
        return fail(QStringLiteral("cannot listen on the given ports"), 1);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QTextStream out(stdout);
    out << "VARNOCK_PS4_CATALOGUE=" << sim.ps4Url() << '\n'
        << "VARNOCK_PS5_CATALOGUE=" << sim.ps5Url() << '\n'
        << "VARNOCK_PS4_IMAGE_HOST=" << sim.imageHostUrl() << '\n'
        << "VARNOCK_FALLBACK_SITE=" << sim.fallbackUrl() << '\n';
    if (!caBundle.isEmpty())
        out << "VARNOCK_CA_BUNDLE=" << caBundle << '\n';
    out.flush();
    std::fprintf(stderr, "catalogsim: serving %d titles\n", int(titles.size()));
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.stop();
    std::fprintf(stderr, "catalogsim: %d requests served\n", sim.totalRequests());
    return 0;
}
