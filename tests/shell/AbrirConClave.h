#pragma once

#include "accounts/mdoCanales.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/LogModel.h"
#include "shell/Secrets.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

// The accounts of the key-file cases, by Canal: name, user and password.
struct CuentaDeClave
{
    int canal;
    QString nombre, clave;
};
inline const QList<CuentaDeClave> kCuentasDeClave = {
    {1, QStringLiteral("Cuenta_uno"), QStringLiteral("Un0-clave")},
    {2, QStringLiteral("Cuenta_dos"), QStringLiteral("D0s-clave ñ")},
    {3, QStringLiteral("Cuenta_tres"), QStringLiteral("Tr3s-clave")}};

// What a program sees as it opens a database through its own open: the boxes shown, each
// account's password as it reads ("nombre=clave", "nombre" alone when it does not read), and what
// the account editor's store of the first account's password said (empty when it was stored).
struct VistoAlAbrir
{
    bool abierta = false;
    QStringList cajas, claves, registro;
    QString guardado;

    QJsonObject json() const
    {
        return {{QStringLiteral("abierta"), abierta},
                {QStringLiteral("cajas"), QJsonArray::fromStringList(cajas)},
                {QStringLiteral("claves"), QJsonArray::fromStringList(claves)},
                {QStringLiteral("registro"), QJsonArray::fromStringList(registro)},
                {QStringLiteral("guardado"), guardado}};
    }
    static VistoAlAbrir desde(const QJsonObject &o)
    {
        auto lista = [&](const char *k) {
            QStringList out;
            for (const QJsonValue &v : o.value(QLatin1String(k)).toArray())
                out << v.toString();
            return out;
        };
        VistoAlAbrir v;
        v.abierta = o.value(QStringLiteral("abierta")).toBool();
        v.cajas = lista("cajas");
        v.claves = lista("claves");
        v.registro = lista("registro");
        v.guardado = o.value(QStringLiteral("guardado")).toString();
        return v;
    }
};

// `entre` runs between the open and the store; without `guardar`, nothing is stored. With
// `deInicio` the database is opened as start-up opens the one the settings name, and the user
// picks no other.
inline VistoAlAbrir abrirYGuardar(const QString &ruta, runtime::ScriptedDialogs &dialogs,
                                  const std::function<void()> &entre = {}, bool guardar = true,
                                  bool deInicio = false)
{
    VistoAlAbrir v;
    dialogs.clear();
    logModel().clear();
    if (deInicio) {
        runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), ruta);
        v.abierta = AbrirBaseDatosDeInicio([] { return false; });
    } else {
        v.abierta = AbrirBaseDatos(ruta);
    }
    v.cajas = dialogs.texts();
    if (!v.abierta)
        return v;
    const db::Recordset rs =
        cnBaseDatos().query(QStringLiteral("select Nombre, Clave from Canales order by Canal"));
    for (const QVariantList &row : rs.rows()) {
        const std::optional<QString> clave = Secrets::decrypt(row.at(1).toString());
        v.claves << (clave ? row.at(0).toString() + QLatin1Char('=') + *clave
                           : row.at(0).toString());
    }
    if (entre)
        entre();
    v.registro = logModel().lines();
    if (!guardar)
        return v;
    Canales::DatosEditor d;
    d.nombre = kCuentasDeClave.first().nombre;
    d.host = QStringLiteral("localhost");
    d.usuario = QStringLiteral("uno");
    d.clave = kCuentasDeClave.first().clave;
    try {
        Canales::ActualizarDesdeEditor(qint16(kCuentasDeClave.first().canal), d);
    } catch (const std::exception &e) {
        // As the editor's box shows it.
        v.guardado = QString::fromLocal8Bit(e.what());
    }
    v.registro = logModel().lines();
    return v;
}
