#pragma once

#include "../support/EntornoBase.h"

#include "runtime/Forms.h"
#include "scheduler/clsNextTarea.h"
#include "scheduler/clsTareasPendientes.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

// A fresh database from the shipped schema and a clock standing still on Wednesday 16/03/2005
// 10:00:00, with helpers to store programmed sends, contacts and recipients.
struct Entorno : EntornoBase
{
    Entorno() : EntornoBase(momento(QStringLiteral("16/03/2005 10:00:00")))
    {
        crearBase(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
        // Each test is a program of its own: no pass of an earlier one counts.
        clsTareasPendientes::VigilarDesde({});
    }
    ~Entorno()
    {
        for (QWidget *w : runtime::Forms::loaded())
            delete w;
    }

    // Opens a modal window of ours and, once it is up, lets the test act on it.
    static void enModal(const std::function<void()> &abrir,
                        const std::function<void(QWidget *)> &actuar)
    {
        bool visto = false;
        QTimer::singleShot(0, [&] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                visto = true;
                actuar(w);
            }
        });
        abrir();
        QVERIFY(visto);
    }

    // "dd/MM/yyyy HH:mm:ss" or "dd/MM/yyyy HH:mm" as a wall-clock value.
    static QDateTime momento(const QString &text)
    {
        const QString t = text.size() == 16 ? text + QStringLiteral(":00") : text;
        const QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!dt.isValid())
            qFatal("bad test date");
        return clsNextTarea::Momento(dt.date(), dt.time());
    }
    static QDate dia(const QString &text)
    {
        return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
    }
    // The same as an instant of the local time; a trailing " +02" gives the offset from UTC,
    // for the hour the clocks go back, which shows each of its times twice.
    static QDateTime instante(const QString &text)
    {
        const qsizetype mas = text.indexOf(QLatin1Char('+'));
        const QDateTime m = momento(mas < 0 ? text : text.left(mas).trimmed());
        if (mas < 0)
            return QDateTime(m.date(), m.time());
        return QDateTime(m.date(), m.time(), Qt::OffsetFromUTC, text.mid(mas + 1).toInt() * 3600)
            .toLocalTime();
    }
    void ahora(const QString &text) { clock.set(instante(text)); }

    // A scheduled send: columns as the editor writes them, plus any others given by name.
    static void programar(int codigo, int periodicidad, const QString &hora,
                          const QString &fechaIni, const QString &fechaFin = QString(),
                          const QVariantMap &otras = {})
    {
        exec(QStringLiteral("insert into Automaticos (Codigo,Nombre,TareaProgramada,Hora,"
                            "Periodicidad,FechaIni,FechaFin) values (?,?,1,?,?,?,?)"),
             {codigo, QStringLiteral("Envío Múltiple nº %1").arg(codigo),
              QStringLiteral("1899-12-30 %1:00").arg(hora), periodicidad,
              QDateTime(dia(fechaIni), QTime(0, 0)),
              QDateTime(fechaFin.isEmpty() ? QDate(9999, 12, 31) : dia(fechaFin), QTime(0, 0))});
        for (auto it = otras.cbegin(); it != otras.cend(); ++it) {
            exec(QStringLiteral("update Automaticos set %1=? where Codigo=?").arg(it.key()),
                 {it.value(), codigo});
        }
    }
    static void contacto(const QString &numero, const QString &alias, int canal = 1)
    {
        exec(QStringLiteral("insert into Abonados (Codigo,Alias,Canal) values (?,?,?)"),
             {numero, alias, canal});
    }
    // Three contacts on three accounts, numbers written three ways.
    static void contactosDePrueba()
    {
        contacto(QStringLiteral("0034600000001"), QStringLiteral("Ana"), 1);
        contacto(QStringLiteral("+34600000002"), QStringLiteral("Luis"), 2);
        contacto(QStringLiteral("600000003"), QStringLiteral("Pedro"), 3);
    }
    static void destinatario(int automatico, const QString &numero, const QString &mensaje)
    {
        exec(QStringLiteral("insert into AboAuto (Automatico,Abonado,Mensaje) values (?,?,?)"),
             {automatico, numero, mensaje});
    }
    static QString ultimaTarea(int codigo)
    {
        return scalar(QStringLiteral("select UltimaTarea from Automaticos where Codigo=?"),
                      {codigo})
            .toString();
    }
    static int enCola() { return scalar(QStringLiteral("select count(*) from envios")).toInt(); }
};
