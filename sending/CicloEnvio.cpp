#include "sending/mdoSendQuadrel.h"

#include "runtime/Settings.h"
#include "sending/RespuestasPendientes_p.h"
#include "sending/mdoSendQuadrel_p.h"
#include "shell/AppEvents.h"
#include "shell/LogModel.h"
#include "shell/Rutinas.h"
#include "shell/mdoImport.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopedValueRollback>

bool quadrel::enCiclo = false;

using namespace quadrel;

namespace {

constexpr int kLoteDefecto = 25;
constexpr int kLoteMaximo = 500;

void marcarEnvio(bool enviando)
{
    estadoEnvio().bEnviando = enviando;
    Q_EMIT AppEvents::instance().sendCycleChanged(enviando);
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

void SendMessage()
{
    if (enCiclo)
        return;
    bool iniciado = false;
    try {
        if (runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo"),
                                   QStringLiteral("0"))
                .trimmed()
                .toInt() != 1) {
            // A reply the platform took still goes into its database with sending off: until
            // then the outbox lists messages that went out, and may not be changed by hand.
            if (respuestaEnEspera(cnBaseDatos())) {
                const QScopedValueRollback<bool> unaVez(enCiclo, true);
                const RutinaEnCurso enCurso(Rutina::Envio);
                aplicarPendientes(cnBaseDatos());
            }
            return;
        }
        const QScopedValueRollback<bool> unaVez(enCiclo, true);
        const RutinaEnCurso enCurso(Rutina::Envio);
        // The newest version the cycle's replies announce; a balance query asked meanwhile has
        // its own.
        QString version;
        logModel().clear();
        marcarEnvio(true);
        iniciado = true;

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
            msImportar(ruta, false, true, lista, agregarContactos);
            estadoEnvio().bImportado = true;
        }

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
                if (!enviarLote(fila.value(0).toInt(), &version))
                    break;
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
        marcarEnvio(false);
        estadoEnvio().bImportado = false;
        CheckVersionLog(version);
    } catch (...) {
        const Fallo f = fallo(std::current_exception());
        msLog(QStringLiteral("Error en SendMessage: ") + f.descripcion);
        if (iniciado) {
            marcarEnvio(false);
            estadoEnvio().bImportado = false;
        }
    }
}

void SendMessageCanal(int canal)
{
    enviarLote(canal);
}
