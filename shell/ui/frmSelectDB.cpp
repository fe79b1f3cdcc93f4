#include "shell/ui/frmSelectDB.h"

#include "addressbook/Agenda.h"
#include "shell/ValoresTexto.h"
#include "shell/ui/ImageLists.h"
#include "shell/ui/mdiMain.h"

#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Settings.h"
#include "sending/Permisos.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/AppEvents.h"
#include "shell/mdoDB.h"
#include "shell/mdoMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kTr = QStringLiteral("Tr");
const QString kInterval = QStringLiteral("Interval");
const int kIntervalos[] = {5, 10, 20, 30, 45, 60};

template <class W> W *nombrar(W *w, const char *name)
{
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

void periodoPrincipal(int segundos)
{
    if (mdiMain *main = runtime::Forms::find<mdiMain>()) {
        main->Timer1->setInterval(segundos * 1000);
        main->Timer1->stop();
        main->Timer1->start();
    }
}

} // namespace

frmSelectDB::frmSelectDB(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectDB"));
    setModal(true);

    Frame2 = nombrar(new QGroupBox(QStringLiteral("Selección Actual"), this), "Frame2");
    lblactual = nombrar(new QLabel(Frame2), "lblactual");
    Frame1 = nombrar(new QGroupBox(QStringLiteral("Nueva selección"), this), "Frame1");
    lblFichero = nombrar(new QLabel(Frame1), "lblFichero");
    for (QLabel *l : {lblactual, lblFichero}) {
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setMinimumWidth(360);
    }
    cmdexaminar = nombrar(new QPushButton(QStringLiteral("Examinar"), this), "cmdexaminar");
    chkContactos = nombrar(new QCheckBox(QStringLiteral("Importar Contactos de Dadovezo"), this),
                           "chkContactos");
    lbllista = nombrar(new QLabel(QStringLiteral("Añadir Contactos a Lista"), this), "lbllista");
    Cmblista = nombrar(new QComboBox(this), "Cmblista");
    Label1 = nombrar(new QLabel(QStringLiteral("Nombre de lista"), this), "Label1");
    lista = nombrar(new QLineEdit(this), "lista");
    lblIntervalo =
        nombrar(new QLabel(QStringLiteral("Intervalo de chequeo "), this), "lblIntervalo");
    cmbIntervalo = nombrar(new QComboBox(this), "cmbIntervalo");
    cmdAdd = nombrar(new QPushButton(QStringLiteral("&Aceptar selección"), this), "cmdAdd");
    cmdClose = nombrar(new QPushButton(QStringLiteral("&Cancelar"), this), "cmdClose");
    XPButton1 = nombrar(new QPushButton(QStringLiteral("&Probar conexión"), this), "XPButton1");
    XPButton2 = nombrar(new QPushButton(QStringLiteral("Anular Importación"), this), "XPButton2");
    for (QPushButton *b : {cmdexaminar, cmdAdd, cmdClose, XPButton1, XPButton2})
        b->setAutoDefault(false);
    Label1->hide();
    lista->hide();

    auto *f2 = new QVBoxLayout(Frame2);
    f2->addWidget(lblactual);
    auto *f1 = new QHBoxLayout(Frame1);
    f1->addWidget(lblFichero, 1);
    f1->addWidget(cmdexaminar);
    auto *opciones = new QGridLayout;
    opciones->addWidget(chkContactos, 0, 0, 1, 2);
    opciones->addWidget(lbllista, 1, 0);
    opciones->addWidget(Cmblista, 1, 1);
    opciones->addWidget(Label1, 2, 0);
    opciones->addWidget(lista, 2, 1);
    opciones->addWidget(lblIntervalo, 3, 0);
    opciones->addWidget(cmbIntervalo, 3, 1);
    opciones->setColumnStretch(1, 1);
    auto *botones = new QHBoxLayout;
    botones->addWidget(XPButton1);
    botones->addWidget(XPButton2);
    botones->addStretch();
    botones->addWidget(cmdAdd);
    botones->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Frame2);
    layout->addWidget(Frame1);
    layout->addLayout(opciones);
    layout->addStretch();
    layout->addLayout(botones);

    connect(Cmblista, &QComboBox::activated, this, &frmSelectDB::Cmblista_Click);
    Cmblista->installEventFilter(this);
    connect(cmdAdd, &QPushButton::clicked, this, &frmSelectDB::cmdAdd_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmSelectDB::cmdClose_Click);
    connect(cmdexaminar, &QPushButton::clicked, this, &frmSelectDB::cmdexaminar_Click);
    connect(XPButton1, &QPushButton::clicked, this, &frmSelectDB::XPButton1_Click);
    connect(XPButton2, &QPushButton::clicked, this, &frmSelectDB::XPButton2_Click);

    // Load.
    msCargarIntervalos();
    msCargarListas();
    sSeccion.clear();
}

frmSelectDB::~frmSelectDB()
{
    sSeccion.clear();
}

QString frmSelectDB::seccion() const
{
    return sSeccion.isEmpty() ? QStringLiteral("Import") : sSeccion;
}

void frmSelectDB::msCargarIntervalos()
{
    // The interval in use, also one set in the options that is not among the six offered here:
    // only a choice the user makes replaces it. What the main window would not take as a period
    // reads as its default.
    m_intervalo = 60;
    if (const auto n = valorNumerico(runtime::Settings::get(kTr, kInterval))) {
        if (const auto corto = enteroCorto(*n); corto && *corto > 0)
            m_intervalo = *corto;
    }
    QList<int> valores(std::begin(kIntervalos), std::end(kIntervalos));
    if (!valores.contains(m_intervalo)) {
        valores.append(m_intervalo);
        std::sort(valores.begin(), valores.end());
    }
    cmbIntervalo->clear();
    for (int segundos : valores)
        cmbIntervalo->addItem(QStringLiteral("%1 Segundos").arg(segundos, 2), segundos);
    cmbIntervalo->setCurrentIndex(valores.indexOf(m_intervalo));
}

void frmSelectDB::msCargarListas()
{
    Cmblista->clear();
    Cmblista->addItem(QStringLiteral("No Añadir a Lista"));
    Cmblista->addItem(QStringLiteral("Nueva Lista"));
    try {
        db::Recordset rs = agenda::Listas(cnBaseDatos());
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            const qint64 grupo = rs.integer(QStringLiteral("Grupo"));
            const QString nombre = rs.text(QStringLiteral("Nombre"));
            // Lists may share a name: each item carries its list's number.
            Cmblista->addItem(
                QStringLiteral("%1 - %2").arg(grupo, 3, 10, QLatin1Char('0')).arg(nombre), grupo);
        }
    } catch (const db::Error &) {
        // No database yet (the chooser at start-up), or no lists table: the two fixed items.
    }
    Cmblista->setCurrentIndex(0);
}

void frmSelectDB::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_activado) {
        m_activado = true;
        Form_Activate();
    }
}

void frmSelectDB::Form_Activate()
{
    QString ruta;
    if (bImportacion) {
        setWindowIcon(ImageLists::imageList4(25));
        // The automatic import deletes the file once read: it is proposed where the user may
        // write, beside the user's own database once the program is installed.
        ruta = runtime::Settings::get(seccion(), QStringLiteral("Path"),
                                      runtime::writableProgramFolder() +
                                          QStringLiteral("/intercambio.txt"));
    } else {
        setWindowIcon(ImageLists::imageList4(20));
        // Only shown: the default database is made where the settings name none, not here.
        ruta = runtime::Settings::get(QStringLiteral("BD"), QStringLiteral("Path"),
                                      RutaBaseDatosPorDefecto());
        setWindowTitle(QStringLiteral("Seleccionar Base de Datos"));
        cmdAdd->setEnabled(false);
        for (QWidget *w : {static_cast<QWidget *>(chkContactos), static_cast<QWidget *>(lbllista),
                           static_cast<QWidget *>(Cmblista), static_cast<QWidget *>(lista),
                           static_cast<QWidget *>(Label1)})
            w->hide();
    }
    lblactual->setText(ruta);
    lblFichero->setText(ruta);
    if (bImportacion)
        msMostrarEleccion();
    const bool automatica = sSeccion == QLatin1String("ImportA");
    lblIntervalo->setVisible(automatica);
    cmbIntervalo->setVisible(automatica);
    adjustSize();
}

// The import's list and contacts as stored, so that accepting the chooser unchanged keeps them:
// a list number (one an import made under a typed name included), or a new list's name.
void frmSelectDB::msMostrarEleccion()
{
    const QString sec = seccion();
    const QString guardada = runtime::Settings::get(sec, QStringLiteral("Lista"));
    const std::optional<double> numero = valorNumerico(guardada);
    int item = 0;
    if (!guardada.trimmed().isEmpty() && !(numero && *numero == -1)) {
        item = numero && *numero == std::floor(*numero)
                   ? Cmblista->findData(QVariant::fromValue(qint64(*numero)))
                   : -1;
        // The import makes a list of what no list has: the chooser shows it so.
        if (item < 0) {
            item = 1;
            lista->setText(guardada);
        }
    }
    Cmblista->setCurrentIndex(item);
    Cmblista_Click();
    chkContactos->setChecked(
        valorBooleano(runtime::Settings::get(sec, QStringLiteral("AddContactos"))).value_or(false));
}

bool frmSelectDB::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Cmblista && event->type() == QEvent::KeyPress)
        QTimer::singleShot(0, this, &frmSelectDB::Cmblista_Click);
    return QDialog::eventFilter(watched, event);
}

void frmSelectDB::Cmblista_Click()
{
    const bool nueva = Cmblista->currentIndex() == 1;
    Label1->setVisible(nueva);
    lista->setVisible(nueva);
}

QString frmSelectDB::msExaminar()
{
    runtime::FileOpenRequest request;
    if (bImportacion) {
        request.title = QStringLiteral("Seleccione Fichero de intercambio");
        request.filter = QStringLiteral("Ficheros (*.txt)|*.txt|Todos (*.*)|*.*");
    } else {
        request.title = QStringLiteral("Seleccione su Base de Datos");
        request.filter = QStringLiteral("Bases de Datos (*.mdb)|*.mdb|Todos (*.*)|*.*");
    }
    request.startAt(lblactual->text());
    request.mustExist = true;
    const std::optional<QString> chosen = runtime::Dialogs::instance().fileOpen(request, this);
    return chosen.value_or(QString());
}

void frmSelectDB::cmdexaminar_Click()
{
    const QString ruta = msExaminar();
    if (ruta.isEmpty())
        return;
    // Another file: accepted only once it has been tried.
    if (!bImportacion && ruta != lblFichero->text())
        cmdAdd->setEnabled(false);
    lblFichero->setText(ruta);
}

void frmSelectDB::XPButton1_Click()
{
    const QString ruta = lblFichero->text();
    const SondeoBaseDatos sondeo = msSondearBaseDatos(ruta);
    QString motivo;
    const bool utilizable =
        sondeo.estado == EstadoBaseDatos::Valida || sondeo.estado == EstadoBaseDatos::Antigua;
    // Accepting it would be refused: the user hears why now. A database another user's program
    // has open may not even be readable here, and is no less valid for it.
    // The button the box names is there to press while the box says so; a file refused keeps
    // it disabled, rather than have it repeat the refusal.
    cmdAdd->setEnabled(false);
    auto aceptada = [this](const QString &texto) {
        cmdAdd->setEnabled(true);
        cmdAdd->setFocus();
        runtime::MsgBox(texto, runtime::Icon::Information, runtime::Buttons::OK, {}, 1, this);
    };
    if (sondeo.estado == EstadoBaseDatos::EnOtroPrograma ||
        (utilizable && BaseDatosAbiertaEnOtroPrograma(ruta))) {
        runtime::MsgBox(TextoAbiertaEnOtroPrograma(ruta), runtime::Icon::Exclamation,
                        runtime::Buttons::OK, {}, 1, this);
        return;
    }
    switch (sondeo.estado) {
    case EstadoBaseDatos::Valida:
        aceptada(QStringLiteral("Base de datos aceptada, pulse Aceptar Selección"));
        break;
    case EstadoBaseDatos::Antigua:
        if (msActualizarBaseDatos(ruta, &motivo))
            aceptada(
                QStringLiteral("Base de datos actualizada y aceptada, pulse Aceptar Selección"));
        else
            runtime::MsgBox(QStringLiteral("Error Actualizando Base de Datos\r\n") + motivo,
                            runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        break;
    case EstadoBaseDatos::SoloLectura:
        runtime::MsgBox(TextoSoloLectura(sondeo), runtime::Icon::Exclamation, runtime::Buttons::OK,
                        {}, 1, this);
        break;
    case EstadoBaseDatos::LadoCerrado:
        runtime::MsgBox(sondeo.motivo, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1,
                        this);
        break;
    case EstadoBaseDatos::EnOtroPrograma:
    case EstadoBaseDatos::Inservible:
        runtime::MsgBox(QStringLiteral("Base de datos no valida\r\n") + sondeo.motivo,
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        break;
    }
}

void frmSelectDB::msAceptarBD()
{
    // Every routine works on the open database to its end, and one may have started while the
    // chooser was open.
    if (permisos::Rechazar(permisos::Accion::SeleccionarBase, this))
        return;
    const QString ruta = lblFichero->text();
    const SondeoBaseDatos sondeo = msSondearBaseDatos(ruta);
    if (sondeo.estado == EstadoBaseDatos::SoloLectura) {
        runtime::MsgBox(TextoSoloLectura(sondeo), runtime::Icon::Exclamation, runtime::Buttons::OK,
                        {}, 1, this);
        return;
    }
    if (sondeo.estado == EstadoBaseDatos::EnOtroPrograma ||
        sondeo.estado == EstadoBaseDatos::LadoCerrado) {
        runtime::MsgBox(sondeo.motivo, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1,
                        this);
        return;
    }
    if (sondeo.estado != EstadoBaseDatos::Valida) {
        runtime::MsgBox(QStringLiteral("Base de datos no valida"), runtime::Icon::Exclamation,
                        runtime::Buttons::OK, {}, 1, this);
        return;
    }
    // A message taken back for change goes back into the outbox when the send window lets it
    // go: after a switch to another file that would be another database's, under its accounts.
    if (!EsBaseDatosAbierta(ruta) &&
        runtime::Forms::run(QStringLiteral("frmEnvio.hayRetirado")).toBool()) {
        runtime::MsgBox(QStringLiteral("No se puede cambiar de base de datos mientras haya un "
                                       "mensaje retirado para modificar en la ventana de envío."
                                       "\r\n\r\nVuelva a enviarlo o cierre esa ventana, y "
                                       "seleccione de nuevo la base de datos."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    // A platform reply the open database has not taken yet, and that could not be kept beside
    // it, would be lost with the switch.
    QString motivo;
    if (!PendientesAntesDeCambiarBase(&motivo)) {
        runtime::MsgBox(QStringLiteral("No se puede cambiar de base de datos mientras la respuesta "
                                       "de un envío no esté guardada.\r\n\r\n") +
                            motivo,
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    bool avisado = false;
    QString porQue;
    if (!AbrirBaseDatos(ruta, &avisado, &porQue)) {
        if (!avisado) {
            // The database open until now stays open: the user hears why, and which one it is.
            QString texto = QStringLiteral("Imposible conectar con la base de datos");
            if (!porQue.isEmpty())
                texto += QStringLiteral("\r\n") + porQue;
            if (cnBaseDatos().isOpen())
                texto += QStringLiteral("\r\n\r\nSigue abierta la base de datos ") +
                         cnBaseDatos().path() + QLatin1Char('.');
            runtime::MsgBox(texto, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        }
        return;
    }
    runtime::Settings::set(QStringLiteral("BD"), QStringLiteral("Path"), ruta);
    // Every open window reads the database now, the chooser out of the way of any question
    // that brings.
    close();
    Q_EMIT AppEvents::instance().databaseReopened();
}

bool frmSelectDB::msGuardarImportacion(bool guardar)
{
    if (importacionRechazada())
        return false;
    const QString sec = seccion();
    if (!guardar) {
        runtime::Settings::set(sec, QStringLiteral("Path"), QString());
        return false;
    }
    const QString ruta = lblFichero->text();
    if (ruta.isEmpty())
        return false;
    runtime::Settings::set(sec, QStringLiteral("Path"), ruta);

    QString textoLista;
    const int item = Cmblista->currentIndex();
    if (item <= 0)
        textoLista = QStringLiteral("-1");
    else if (item == 1)
        textoLista = lista->text();
    else
        textoLista = QString::number(Cmblista->itemData(item).toLongLong());
    runtime::Settings::set(sec, QStringLiteral("Lista"), textoLista);
    runtime::Settings::set(sec, QStringLiteral("AddContactos"),
                           chkContactos->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // The interval box belongs to the automatic import, and is hidden in the other modes.
    const int segundos = cmbIntervalo->currentData().toInt();
    if (sSeccion == QLatin1String("ImportA") && segundos > 0 && segundos != m_intervalo) {
        runtime::Settings::set(kTr, kInterval, QString::number(segundos));
        periodoPrincipal(segundos);
    }
    return true;
}

// The exchange file is the cycle's: a cycle that started while the chooser was open keeps it
// as it was.
bool frmSelectDB::importacionRechazada()
{
    return sSeccion == QLatin1String("ImportA") &&
           permisos::Rechazar(permisos::Accion::ImportarAutomatica, this);
}

void frmSelectDB::cmdAdd_Click()
{
    if (bImportacion) {
        if (msGuardarImportacion(true))
            Q_EMIT importacionAceptada();
    } else
        msAceptarBD();
    close();
}

void frmSelectDB::cmdClose_Click()
{
    if (bImportacion)
        msGuardarImportacion(false);
    else
        msAceptarBD();
    close();
}

void frmSelectDB::XPButton2_Click()
{
    if (bImportacion) {
        if (importacionRechazada()) {
            close();
            return;
        }
        // Switching an import off leaves the main timer running: sending goes on without it.
        lblFichero->clear();
        runtime::Settings::set(seccion(), QStringLiteral("Path"), QString());
    } else {
        msAceptarBD();
    }
    close();
}

bool frmSelectDB::mostrarPreparado(const QString &key, QWidget *owner)
{
    frmSelectDB *f = runtime::Forms::get<frmSelectDB>();
    // Escape, the close box, "Cancelar" and "Anular Importación" leave no import to run.
    bool aceptada = false;
    const QMetaObject::Connection aviso =
        connect(f, &frmSelectDB::importacionAceptada, f, [&aceptada] { aceptada = true; });
    if (owner && f->parentWidget() != owner)
        f->setParent(owner, f->windowFlags() | Qt::Dialog);
    if (key == QLatin1String("keyBD")) {
        f->setWindowTitle(QStringLiteral("    Seleccionar Base de Datos"));
        bImportacion = false;
        f->XPButton1->show();
        for (QWidget *w :
             {static_cast<QWidget *>(f->XPButton2), static_cast<QWidget *>(f->chkContactos),
              static_cast<QWidget *>(f->Cmblista), static_cast<QWidget *>(f->lbllista)})
            w->hide();
    } else {
        QString caption;
        QString seccion;
        if (key == QLatin1String("keyImportar")) {
            caption = QStringLiteral("    Seleccionar fichero de Importación Manual");
            seccion = QStringLiteral("Import");
        } else if (key == QLatin1String("keyImportarA")) {
            caption = QStringLiteral("    Seleccionar fichero de Importacion Automática");
            seccion = QStringLiteral("ImportA");
        } else {
            caption = QStringLiteral("    Seleccionar fichero de Importación de Contactos");
            seccion = QStringLiteral("ImportUser");
            f->chkContactos->hide();
        }
        f->setWindowTitle(caption);
        bImportacion = true;
        f->XPButton1->hide();
        f->sSeccion = seccion;
    }
    f->exec();
    disconnect(aviso);
    return aceptada;
}

namespace {
const bool registered = runtime::Forms::registerAction(
    QStringLiteral("frmSelectDB.ShowModal"), [](const QVariantList &args) {
        frmSelectDB *f = runtime::Forms::get<frmSelectDB>();
        if (!args.isEmpty()) {
            frmSelectDB::bImportacion = args.value(0).toBool();
            if (frmSelectDB::bImportacion) {
                f->XPButton1->hide();
                f->sSeccion = args.value(1).toString();
                if (f->sSeccion == QLatin1String("ImportUser"))
                    f->chkContactos->hide();
            } else {
                f->XPButton1->show();
                f->XPButton2->hide();
                f->Cmblista->hide();
                f->lbllista->hide();
            }
        }
        f->exec();
        return QVariant();
    });
} // namespace
