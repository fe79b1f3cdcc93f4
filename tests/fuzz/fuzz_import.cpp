// libFuzzer target for the import: any bytes as an import file, read and stored by the body an
// import's worker runs, and any three fields handed to ImportarLinea, against a small database with
// one account and one list. Bad lines are reported in the log and nothing else happens.
#include "runtime/ProgramFolder.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/Settings.h"
#include "runtime/db.h"
#include "shell/LogModel.h"
#include "shell/mdoImport.h"
#include "shell/mdoImport_p.h"
#include "shell/mdoMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

struct Entorno
{
    QTemporaryDir dir;
    runtime::ScriptedDialogs dialogs;
    BaseDeRutina origen; // the database every run imports into
    int runs = 0;

    Entorno()
    {
        runtime::setProgramFolder(dir.path());
        runtime::Settings::setFolder(dir.filePath(QStringLiteral("cfg")));
        QFile schema(QStringLiteral(CVM_SOURCE_DIR "/resources/schema.sql"));
        const QString base = dir.filePath(QStringLiteral("mensajes.mdb"));
        if (!schema.open(QIODevice::ReadOnly) ||
            !db::createDatabase(base, QString::fromUtf8(schema.readAll())) ||
            !cnBaseDatos().open(base))
            qFatal("cannot make the database");
        cnBaseDatos().execute(
            QStringLiteral("insert into Canales (Canal, Nombre, Usuario, Clave, Principal) "
                           "values (3, 'Principal', 'u', 'c', 1)"));
        cnBaseDatos().execute(
            QStringLiteral("insert into Grupos (Grupo, Nombre) values (1, 'Lista')"));
        origen = BaseDeRutina::de(cnBaseDatos());
    }

    // The log and the dialogs are emptied after every run, so that a run frees what it took
    // and the fuzzer's leak check stays quiet unless something really leaks; what the import
    // stores is emptied now and then, so that the database stays small.
    void tidy()
    {
        logModel().clear();
        dialogs.messages.clear();
        if (++runs % 512 != 0)
            return;
        for (const char *table : {"envios", "Abonados", "AboGrup"})
            cnBaseDatos().execute(QStringLiteral("delete from ") + QLatin1String(table));
        cnBaseDatos().execute(QStringLiteral("delete from Grupos where Grupo <> 1"));
    }
};

Entorno *entorno;

QVariant campo(const QString &text)
{
    // A field that starts with U+0018 stands for a Null.
    if (text.startsWith(QChar(0x18)))
        return QVariant();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    entorno = new Entorno;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const bool soloContactos = mode & 2;
    const bool agregarContactos = mode & 4;
    if (mode & 1) {
        const QString path = entorno->dir.filePath(QStringLiteral("entrada.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the import file");
        file.write(bytes);
        file.close();
        const char *listas[] = {"-1", "1", "Nueva", ""};
        importacion::Pedido pedido;
        pedido.base = entorno->origen;
        pedido.ruta = path;
        pedido.carpeta = entorno->dir.path();
        pedido.soloContactos = soloContactos;
        pedido.lista = QLatin1String(listas[(mode >> 3) & 3]);
        pedido.agregarContactos = agregarContactos;
        const std::atomic<bool> parar = false;
        msLogLineas(importacion::ejecutar(pedido, parar).log);
    } else {
        const QStringList f = QString::fromUtf8(bytes).split(QChar(0x1F));
        ImportarLinea(campo(f.value(0)), campo(f.value(1)), campo(f.value(2)),
                      qint16((mode >> 3) & 1), soloContactos, agregarContactos);
    }
    entorno->tidy();
    return 0;
}
