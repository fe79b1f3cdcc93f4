// Each hostile text through the paths that store or look up a text, beside the same text with
// every character but letters, digits and spaces made a plain letter, through the same path, on
// an address book of 50,000 contacts. A text may cost what its length and its letters cost, and
// nothing for the quotes, patterns, controls or characters beyond the 16-bit plane it holds.
#include "BenchEnv.h"

#include "addressbook/Agenda.h"
#include "addressbook/Destinatarios.h"
#include "sending/Outbox.h"
#include "shell/mdoImport.h"
#include "support/TextosHostiles.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

namespace {

constexpr int kContactos = 50000;
constexpr int kVeces = 25;
const QString kNumero = QStringLiteral("0034612345678");

struct Camino
{
    const char *nombre;
    std::function<void(const QString &)> preparar; // untimed, before each run
    std::function<void(const QString &)> hacer;    // the timed step
    std::function<void()> deshacer;                // untimed, after each run
    bool nombresUnicos = false;                    // the book keeps its names unique
};

void exec(const QString &sql, const QVariantList &params = {})
{
    cnBaseDatos().execute(sql, params);
}

QList<Camino> caminos()
{
    const auto nada = [](const QString &) {};
    const auto sinContacto = [] {
        exec(QStringLiteral("delete from Abonados where Codigo = ?"), {kNumero});
    };
    const auto conContacto = [](const QString &texto) {
        exec(QStringLiteral("insert into Abonados (Codigo, Alias, Comentario, Canal) values (?, "
                            "?, '', 1)"),
             {kNumero, texto});
    };
    return {
        {"queue a message", nada,
         [](const QString &texto) {
             outbox::Anadir(cnBaseDatos(), QStringLiteral("612345678"), texto, 1, false);
         },
         [] { exec(QStringLiteral("delete from envios")); }},
        {"save a new contact", nada,
         [](const QString &texto) {
             agenda::GuardarContacto(cnBaseDatos(), {kNumero, texto, texto, 1}, true, {});
         },
         sinContacto},
        {"find a contact by its name", conContacto,
         [](const QString &texto) { destinatarios::BuscarAlias(cnBaseDatos(), texto); },
         sinContacto},
        // In a book that keeps names unique, a new number under a taken name: the import counts
        // the names it prefixes, and stores the contact renamed.
        {"import a contact whose name is taken", conContacto,
         [](const QString &texto) {
             ImportarLinea(1, QStringLiteral("612345670"), texto, -1, true, true);
         },
         [] {
             exec(QStringLiteral("delete from Abonados where Codigo in (?, '0034612345670')"),
                  {kNumero});
         },
         true},
    };
}

double mediana(QList<qint64> v)
{
    std::sort(v.begin(), v.end());
    return double(v.at(v.size() / 2));
}

qint64 medir(const Camino &c, const QString &texto)
{
    c.preparar(texto);
    QElapsedTimer t;
    t.start();
    c.hacer(texto);
    const qint64 ns = t.nsecsElapsed();
    c.deshacer();
    return ns;
}

// Counter worst_ratio: of every hostile text, the highest median time over the median time of
// its plain counterpart.
void BM_TextosHostiles(benchmark::State &state)
{
    BenchEnv env;
    exec(QStringLiteral("insert into Canales (Canal, Nombre, Principal) values (1, 'Uno', 1)"));
    {
        db::Transaction t(cnBaseDatos());
        for (int i = 0; i < kContactos; ++i)
            exec(QStringLiteral("insert into Abonados (Codigo, Alias, Comentario, Canal) values "
                                "(?, ?, '', 1)"),
                 {QStringLiteral("00346%1").arg(10000000 + i),
                  QStringLiteral("Contacto %1").arg(i)});
        t.commit();
    }
    const Camino camino = caminos().at(state.range(0));
    if (camino.nombresUnicos)
        exec(QStringLiteral("create unique index Abonados_AliasUnico on Abonados (Alias)"));
    state.SetLabel(camino.nombre);
    double peor = 0;
    for (auto _ : state) {
        for (const cvm::test::TextoHostil &h : cvm::test::textosHostiles()) {
            QString llano = h.texto;
            for (QChar &c : llano) {
                if (!c.isLetterOrNumber() && c != QLatin1Char(' '))
                    c = QLatin1Char('x');
            }
            QList<qint64> hostil, plano;
            for (int i = 0; i < kVeces; ++i) {
                hostil << medir(camino, h.texto);
                plano << medir(camino, llano);
            }
            peor = std::max(peor, mediana(hostil) / mediana(plano));
        }
        logModel().clear();
    }
    state.counters["worst_ratio"] = peor;
}
BENCHMARK(BM_TextosHostiles)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks(argc, argv);
}
