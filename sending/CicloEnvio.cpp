#include "sending/CicloEnvio.h"

#include "runtime/Settings.h"
#include "sending/RespuestasPendientes_p.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/mdoSendQuadrel_p.h"
#include "shell/AppEvents.h"
#include "shell/LogModel.h"
#include "shell/Rutinas.h"
#include "shell/mdoImport.h"
#include "shell/mdoMain.h"

#include <QTimer>

using namespace quadrel;

namespace {

constexpr int kLoteDefecto = 25;
constexpr int kLoteMaximo = 500;

CicloEnvio *cicloActual = nullptr;

void marcarEnvio(bool enviando)
{
    estadoEnvio().bEnviando = enviando;
    Q_EMIT AppEvents::instance().sendCycleChanged(enviando);
}

bool envioActivo()
{
    return runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo"),
                                  QStringLiteral("0"))
               .trimmed()
               .toInt() == 1;
}

void logFallo(const QString &contexto)
{
    const Fallo f = fallo(std::current_exception());
    msLog(contexto + f.descripcion);
}

} // namespace

int GetMaxLote()
{
    int lote = kLoteDefecto;
    try {
        const db::Recordset rs =
            cnBaseDatos().query(QStringLiteral("Select maxlote from opciones where id=1"));
        if (rs.RecordCount() == 1) {
            bool ok = false;
            lote = rs.field(QStringLiteral("maxlote")).toString().toInt(&ok);
            if (!ok)
                lote = kLoteDefecto;
        }
    } catch (const db::Error &) {
        lote = kLoteDefecto;
    }
    if (lote < 1 || lote > kLoteMaximo)
        lote = kLoteDefecto;
    return lote;
}

CicloEnvio::CicloEnvio()
    : m_rutina(std::make_unique<RutinaEnCurso>(Rutina::Envio)),
      m_origen(BaseDeRutina::de(cnBaseDatos()))
{
    cicloActual = this;
}

CicloEnvio::~CicloEnvio()
{
    if (cicloActual == this)
        cicloActual = nullptr;
}

CicloEnvio *CicloEnvio::actual()
{
    return cicloActual;
}

void CicloEnvio::start()
{
    // The windows learn of the cycle before anything of it runs: what conflicts with it is
    // disabled from here on.
    marcarEnvio(true);
    QTimer::singleShot(0, this, &CicloEnvio::iniciar);
}

void CicloEnvio::iniciar()
{
    try {
        logModel().clear();
        const QString ruta =
            runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("Path"));
        QString lista = runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("Lista"),
                                               QStringLiteral("-1"));
        if (lista.isEmpty())
            lista = QStringLiteral("-1");
        const QString agregar =
            runtime::Settings::get(QStringLiteral("ImportA"), QStringLiteral("AddContactos"),
                                   QStringLiteral("false"))
                .trimmed();
        const bool agregarContactos =
            agregar.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            agregar.toInt() != 0;
        if (ruta.size() > 3) {
            // The exchange file is imported first, as a job of its own under the cycle's gate;
            // the cycle goes on at its end.
            if (TareaImportacion *importacion =
                    msImportar(ruta, false, true, lista, agregarContactos)) {
                importacion->recordarListaEn(QStringLiteral("ImportA"));
                connect(importacion, &TareaImportacion::finished, this, [this] {
                    estadoEnvio().bImportado = true;
                    QTimer::singleShot(0, this, &CicloEnvio::leerCuentas);
                });
                return;
            }
        }
    } catch (...) {
        fallar();
        return;
    }
    leerCuentas();
}

void CicloEnvio::leerCuentas()
{
    try {
        if (aplicarPendientes(cnBaseDatos())) {
            const db::Recordset canales =
                cnBaseDatos().query(QStringLiteral("select canal from envios group by canal"));
            for (const QVariantList &fila : canales.rows()) {
                if (fila.value(0).isNull()) {
                    // Rows without an account are met like those of a deleted account.
                    msLog(QStringLiteral(
                        "No existen Cuentas definidas para estos mensajes, envios cancelados ..."));
                    continue;
                }
                m_cuentas.append(fila.value(0).toInt());
            }
        }
    } catch (...) {
        fallar();
        return;
    }
    siguienteCuenta();
}

void CicloEnvio::siguienteCuenta()
{
    if (!m_cuentas.isEmpty() && !m_origen.abiertaEn(cnBaseDatos())) {
        msLog(QStringLiteral("El envío empezó en otra base de datos (") + m_origen.archivo +
              QStringLiteral("): no sigue en la abierta."));
        m_cuentas.clear();
    }
    if (m_cuentas.isEmpty()) {
        terminar();
        return;
    }
    auto *lote = new LoteEnvio(m_cuentas.takeFirst(), this);
    connect(lote, &LoteEnvio::finished, this, [this, lote] { loteTerminado(lote); });
    lote->start();
}

void CicloEnvio::loteTerminado(LoteEnvio *lote)
{
    if (!lote->seguir())
        m_cuentas.clear();
    if (const QString anunciada = lote->version(); !anunciada.isNull())
        m_version = anunciada;
    // Back to the event loop between accounts: what waited meanwhile (a repaint, a box's
    // answer) runs before the next batch is read.
    QTimer::singleShot(0, this, &CicloEnvio::siguienteCuenta);
}

void CicloEnvio::fallar()
{
    logFallo(QStringLiteral("Error en SendMessage: "));
    terminar();
}

void CicloEnvio::terminar()
{
    if (m_terminado)
        return;
    m_terminado = true;
    try {
        CheckVersionLog(m_version);
    } catch (...) {
        logFallo(QStringLiteral("Error en SendMessage: "));
    }
    estadoEnvio().bImportado = false;
    // The gate opens before anyone hears of the end: whoever listens may start the next routine.
    m_rutina.reset();
    if (cicloActual == this)
        cicloActual = nullptr;
    marcarEnvio(false);
    Q_EMIT finished();
    deleteLater();
}

CicloEnvio *SendMessage()
{
    // One start gate for every routine that waits on the platform or works on the database:
    // the tick that finds one running does nothing and comes again.
    if (RutinaEnCurso::enCurso())
        return nullptr;
    if (!envioActivo()) {
        // A reply the platform took still goes into its database with sending off: until then
        // the outbox lists messages that went out, and may not be changed by hand.
        try {
            if (respuestaEnEspera(cnBaseDatos())) {
                const RutinaEnCurso enCurso(Rutina::Envio);
                aplicarPendientes(cnBaseDatos());
            }
        } catch (...) {
            logFallo(QStringLiteral("Error en SendMessage: "));
        }
        return nullptr;
    }
    auto *ciclo = new CicloEnvio;
    ciclo->start();
    return ciclo;
}

LoteEnvio *SendMessageCanal(int canal)
{
    if (RutinaEnCurso::enCurso())
        return nullptr;
    auto *lote = new LoteEnvio(canal);
    lote->start();
    return lote;
}
