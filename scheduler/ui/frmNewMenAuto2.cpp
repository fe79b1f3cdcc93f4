#include "scheduler/ui/frmNewMenAuto2.h"

#include "addressbook/Destinatarios.h"
#include "addressbook/ui/frmSeleccionMensaje.h"
#include "controls/ListaItem.h"
#include "controls/ListaVista.h"
#include "controls/OrdenAparte.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/Dialogs.h"
#include "runtime/Twips.h"
#include "scheduler/BorradoDestinatarios.h"
#include "scheduler/Programados.h"
#include "scheduler/ui/ctrScheduledTask.h"
#include "scheduler/ui/frmSeleccionMensaje2.h"
#include "shell/AppEvents.h"
#include "shell/RutinaCorta.h"
#include "shell/Rutinas.h"
#include "shell/TablasEstado.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kErrorMantenimiento =
    QStringLiteral("Error en Mantenimiento de Dadovezo Programados");
const QString kAnadiendo =
    QStringLiteral("Se están añadiendo los contactos elegidos a este envío; espere a que termine.");
const QString kLeyendo =
    QStringLiteral("Se están leyendo los contactos de este envío; espere a que termine.");
const QString kOrdenando =
    QStringLiteral("Se están ordenando los contactos de este envío; espere a que termine.");
const QString kBorrando =
    QStringLiteral("Se están eliminando los contactos de este envío; espere a que termine.");
// Rows listed per turn of the event loop: a few milliseconds' work each.
constexpr qsizetype kFilasPorTramo = 2000;
// Rows freed per turn: freeing is quicker than listing.
constexpr int kFilasPorSoltar = 20000;

void critico(QWidget *owner, const QString &text)
{
    runtime::MsgBox(text, runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, owner);
}

// A picker holding a whole address book takes longer to free than the windows may wait: its lists
// are emptied a slice per turn, from their ends, and the picker goes once they are short.
void soltarPorTramos(QDialog *picker)
{
    for (QTreeWidget *lista : picker->findChildren<QTreeWidget *>()) {
        const int filas = lista->topLevelItemCount();
        if (filas > kFilasPorSoltar) {
            lista->model()->removeRows(filas - kFilasPorSoltar, kFilasPorSoltar);
            QTimer::singleShot(0, picker, [picker] { soltarPorTramos(picker); });
            return;
        }
    }
    picker->deleteLater();
}

// Runs one step of loading a stored schedule into the control; a value it cannot take is
// skipped and the control keeps its own.
template <class F> void paso(F f)
{
    try {
        f();
    } catch (const std::exception &) {
    }
}

} // namespace

frmNewMenAuto2::frmNewMenAuto2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewMenAuto2"));
    setWindowTitle(QStringLiteral("Mantenimiento de Dadovezo Programados"));
    setWindowIcon(ImageLists::imageList4(17));

    XTab1 = new QTabWidget(this);
    XTab1->setObjectName(QStringLiteral("XTab1"));

    // General.
    auto *general = new QWidget(XTab1);
    txtNombre = new QLineEdit(general);
    txtNombre->setObjectName(QStringLiteral("txtNombre"));
    lblTarea = new QLabel(general);
    lblTarea->setObjectName(QStringLiteral("lblTarea"));
    lblTarea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTarea->setFrameShape(QFrame::StyledPanel);
    lblContactos = new QLabel(general);
    lblContactos->setObjectName(QStringLiteral("lblContactos"));
    {
        auto *l = new QGridLayout(general);
        l->addWidget(new QLabel(QStringLiteral("Descripción : "), general), 0, 0);
        l->addWidget(txtNombre, 0, 1);
        l->addWidget(lblTarea, 1, 0, 1, 2);
        l->addWidget(lblContactos, 2, 0, 1, 2);
        l->setRowStretch(1, 1);
    }
    XTab1->addTab(general, QStringLiteral("&General"));

    // Recipients.
    auto *mensajes = new QWidget(XTab1);
    ListView1 = new QTreeWidget(mensajes);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Contacto"), QStringLiteral("Mensaje a enviar")});
    prepararLista(ListView1);
    ListView1->setSortingEnabled(false);
    ListView1->header()->resizeSection(0, runtime::Twips::toPixels(2200));
    cmdAdd = new QPushButton(QStringLiteral("Ag&regar Contactos"), mensajes);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    XPButton1 = new QPushButton(QStringLiteral("&Eliminar Contacto seleccionado"), mensajes);
    XPButton1->setObjectName(QStringLiteral("XPButton1"));
    cmdDelete = new QPushButton(QStringLiteral("E&liminar Todos los Contactos"), mensajes);
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    XPButton3 = new QPushButton(QStringLiteral("&Modificar Dadovezo"), mensajes);
    XPButton3->setObjectName(QStringLiteral("XPButton3"));
    {
        auto *botones = new QHBoxLayout;
        for (QPushButton *b : {cmdAdd, XPButton1, cmdDelete, XPButton3})
            botones->addWidget(b);
        auto *l = new QVBoxLayout(mensajes);
        l->addWidget(ListView1);
        l->addLayout(botones);
    }
    XTab1->addTab(mensajes, QStringLiteral("&Dadovezo"));

    // Schedule.
    auto *programar = new QWidget(XTab1);
    optTask[0] = new QRadioButton(QStringLiteral("No programar"), programar);
    optTask[1] = new QRadioButton(QStringLiteral("Programar tarea"), programar);
    for (int i = 0; i < 2; ++i)
        optTask[i]->setObjectName(QStringLiteral("optTask_%1").arg(i));
    optTask[0]->setChecked(true);
    ctrScheduledTask1 = new ctrScheduledTask(programar);
    ctrScheduledTask1->setObjectName(QStringLiteral("ctrScheduledTask1"));
    ctrScheduledTask1->hide();
    {
        auto *opciones = new QHBoxLayout;
        opciones->addWidget(optTask[0]);
        opciones->addWidget(optTask[1]);
        opciones->addStretch();
        auto *l = new QVBoxLayout(programar);
        l->addLayout(opciones);
        l->addWidget(ctrScheduledTask1, 1);
        l->addStretch();
    }
    XTab1->addTab(programar, QStringLiteral("&Programar"));
    XTab1->setCurrentIndex(0);

    XPButton2 = new QPushButton(QStringLiteral("&Cerrar"), this);
    XPButton2->setObjectName(QStringLiteral("XPButton2"));
    XPButton2->setAutoDefault(false);
    auto *pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(XPButton2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(XTab1);
    layout->addLayout(pie);
    resize(runtime::Twips::toPixels(QSize(8400, 7600)));

    connect(cmdAdd, &QPushButton::clicked, this, [this] { msAgregarContactos(); });
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(XPButton3, &QPushButton::clicked, this, [this] { XPButton3_Click(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && !item->text(0).isEmpty())
            XPButton3_Click();
    });
    connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2_Click(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1_ColumnClick(column); });
    for (int i = 0; i < 2; ++i) {
        connect(optTask[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optTask_Click(i);
        });
    }
    connect(ctrScheduledTask1, &ctrScheduledTask::Change, this, [this] { cambioTarea(); });

    m_ordenAparte = new OrdenAparte(ListView1, kFilasPorTramo);
    connect(m_ordenAparte, &OrdenAparte::ordenada, this, [this] { ordenada(); });

    ShowHeaderIcon(ListView1->model(), 0, 0, true);
}

// ---- Loading ---------------------------------------------------------------------------------

void frmNewMenAuto2::setCodigo(qint32 codigo)
{
    m_codigo = codigo;
    lblContactos->clear();
    lblTarea->setText(QStringLiteral("No hay ninguna tarea programada"));

    std::optional<Programa> leido;
    try {
        leido = programados::Leer(cnBaseDatos(), codigo);
    } catch (const db::Error &) {
    }
    if (!leido)
        return;
    const Programa &p = *leido;

    optTask[p.programada ? 1 : 0]->setChecked(true);
    ctrScheduledTask &t = *ctrScheduledTask1;
    auto requerido = [](const auto &valor) {
        if (!valor)
            throw std::invalid_argument("vacío");
        return *valor;
    };
    paso([&] { t.setHora(requerido(p.hora).toString(QStringLiteral("HH:mm"))); });
    paso([&] { t.setPeriodicidad(requerido(p.periodicidad)); });
    paso([&] { t.setP_Fecha_Ini(requerido(p.fechaIni)); });
    paso([&] { t.setP_Fecha_Fin(requerido(p.fechaFin)); });
    switch (t.Periodicidad()) {
    case 0:
        paso([&] { t.setP_UnaSolaVez_Fecha(requerido(p.fechaIni)); });
        paso([&] { t.setP_Fecha_Ini(requerido(p.fechaIni)); });
        paso([&] { t.setP_Fecha_Fin(requerido(p.fechaFin)); });
        break;
    case 1:
        paso([&] { t.setP_Diaria_Cada(qint16(requerido(p.cada))); });
        break;
    case 2:
        paso([&] { t.setP_Semanal_Cada(qint16(requerido(p.cada))); });
        paso([&] { t.setP_Semanal_Dias(qint16(requerido(p.diasSemana))); });
        break;
    case 3:
        t.setP_Mensual_Es_Dia(p.mensualEsDia);
        if (t.p_Mensual_Es_Dia()) {
            paso([&] { t.setP_Mensual_Dia_Mes(qint16(requerido(p.mensualDiaMes))); });
        } else {
            paso([&] { t.setP_Mensual_Num_Semana(requerido(p.mensualNumSemana)); });
            paso([&] { t.setP_Mensual_dia_Semana(requerido(p.mensualDiaSemana)); });
        }
        break;
    case 4:
        paso([&] { t.setP_Anual_Dia(qint16(requerido(p.anualDia))); });
        paso([&] { t.setP_Anual_Mes(qint16(requerido(p.anualMes))); });
        break;
    default:
        break;
    }

    txtNombre->setText(p.nombre);
    msRecargarContactos();
    cambioTarea();
    m_existe = true;
}

// ---- Schedule --------------------------------------------------------------------------------

void frmNewMenAuto2::optTask_Click(int index)
{
    ctrScheduledTask1->setVisible(index == 1);
    cambioTarea();
}

void frmNewMenAuto2::cambioTarea()
{
    // The send's last run stays as it is: it is the only record of the runs already queued,
    // and the next run of a changed schedule is worked out from the new values anyway.
    if (optTask[0]->isChecked()) {
        lblTarea->setText(QStringLiteral("No hay ninguna tera programada"));
        return;
    }
    lblTarea->setText(resumen(*ctrScheduledTask1));
}

// ---- Recipients ------------------------------------------------------------------------------

void frmNewMenAuto2::msRecargarContactos()
{
    db::Connection &c = cnBaseDatos();
    // Counted only as far as it decides anything: a long send takes a while to count too.
    qint64 cuantos = 0;
    try {
        cuantos = c.scalar(QStringLiteral("select count(*) from (select 1 from AboAuto where "
                                          "Automatico = ? limit ?)"),
                           {m_codigo, kFilasPorTramo + 1})
                      .toLongLong();
    } catch (const db::Error &) {
    }
    if (cuantos <= kFilasPorTramo) {
        m_filas.clear();
        try {
            m_filas = programados::Mensajes(c, m_codigo);
        } catch (const db::Error &) {
        }
        msCargarLista();
        return;
    }
    // A long send takes longer to read than the windows may wait: it is read elsewhere and
    // listed a slice per turn; the window takes no change meanwhile.
    auto filas = std::make_shared<QList<programados::Mensaje>>();
    m_leidas = filas;
    m_espera = kLeyendo;
    m_anadiendo = true;
    m_lector.empezar(
        c.path(), this,
        [filas, codigo = m_codigo](db::Connection &propia) {
            *filas = programados::Mensajes(propia, codigo);
        },
        &frmNewMenAuto2::leido);
}

void frmNewMenAuto2::leido()
{
    const std::shared_ptr<QList<programados::Mensaje>> filas = std::exchange(m_leidas, nullptr);
    try {
        m_lector.recoger();
    } catch (...) {
        // Listed as the database gave them: none.
        filas->clear();
    }
    if (m_cierre) {
        m_anadiendo = false;
        return QDialog::done(*std::exchange(m_cierre, std::nullopt));
    }
    m_filas = std::move(*filas);
    msCargarLista();
}

void frmNewMenAuto2::contarMensajes()
{
    lblContactos->setText(QStringLiteral("Este envío tiene ") + QString::number(m_filas.size()) +
                          QStringLiteral(" mensaje(s)"));
}

void frmNewMenAuto2::msCargarLista()
{
    contarMensajes();
    m_cargadas = 0;
    msCargarTramo(++m_carga);
}

void frmNewMenAuto2::msCargarTramo(int carga)
{
    // A slice of a filling that a newer one replaced has nothing left to do.
    if (carga != m_carga)
        return;
    if (m_cargadas == 0) {
        // The rows listed before go first, from the end, a slice per turn when they are many.
        const int viejas = ListView1->topLevelItemCount();
        if (viejas > kFilasPorSoltar) {
            ListView1->model()->removeRows(viejas - kFilasPorSoltar, kFilasPorSoltar);
            QTimer::singleShot(0, this, [this, carga] { msCargarTramo(carga); });
            return;
        }
        ListView1->clear();
    }
    const qsizetype hasta = std::min(m_filas.size(), qsizetype(m_cargadas) + kFilasPorTramo);
    QList<QTreeWidgetItem *> items;
    items.reserve(hasta - m_cargadas);
    for (qsizetype i = m_cargadas; i < hasta; ++i) {
        const programados::Mensaje &f = m_filas.at(i);
        auto *item = new ListaItem({f.alias, f.mensaje});
        item->setData(0, Qt::UserRole, f.id);
        items.append(item);
    }
    ListView1->addTopLevelItems(items);
    m_cargadas = int(hasta);
    if (m_cargadas < m_filas.size()) {
        // A long list goes in over several turns, so that the windows are redrawn meanwhile.
        QTimer::singleShot(0, this, [this, carga] { msCargarTramo(carga); });
        return;
    }
    // Listed in the order of the last header click, sorted elsewhere when long.
    if (ListView1->property("ordenActivo").toBool() &&
        !m_ordenAparte->ordenar(ListView1->header()->sortIndicatorSection(),
                                ListView1->header()->sortIndicatorOrder()))
        return;
    if (m_anadiendo && !m_trabajador.ocupado())
        finAnadido();
}

qint64 frmNewMenAuto2::idSeleccionado() const
{
    const QList<QTreeWidgetItem *> elegidos = ListView1->selectedItems();
    if (elegidos.isEmpty())
        return -1;
    return elegidos.first()->data(0, Qt::UserRole).toLongLong();
}

void frmNewMenAuto2::frmAux_CambiaMensaje(const QString &mensaje, bool prefijoAlias)
{
    m_mensaje = mensaje;
    m_prefijoAlias = prefijoAlias;
}

// What an addition works on and what it gives back; the worker's alone while it runs.
struct frmNewMenAuto2::Anadido
{
    QString archivo;
    qint32 codigo = 0;
    QString nombre;
    QList<destinatarios::Destino> lineas;
    QString mensaje;
    bool prefijoAlias = false;

    QString errorSeleccion; // the chosen lines could not be resolved
    bool ninguno = false;   // they reach no contact: nothing was written
    programados::Agregado agregado;
    QList<programados::Mensaje> filas;
};

bool frmNewMenAuto2::soloLectura() const
{
    return m_espera == kLeyendo || m_espera == kOrdenando;
}

bool frmNewMenAuto2::ocupado()
{
    if (!m_anadiendo)
        return false;
    runtime::MsgBox(m_espera, runtime::Icon::Information, runtime::Buttons::OK, {}, 1, this);
    return true;
}

void frmNewMenAuto2::msAgregarContactos()
{
    if (ocupado())
        return;
    db::Connection &c = cnBaseDatos();
    const QString nombre = txtNombre->text();
    try {
        if (programados::NombreOcupado(c, nombre, m_codigo)) {
            critico(this,
                    QStringLiteral("El nombre seleccionado para este Envío Múltiple ya existe..."));
            return;
        }
    } catch (const db::Error &e) {
        critico(this, kErrorMantenimiento + kCrLf + e.description());
        return;
    }

    // Adding is refused while every contact is being deleted: the contacts it would add are
    // going, and their places in programmed sends with them.
    if (const std::optional<QString> motivo =
            MotivoOcupado([](Rutina r) { return r == Rutina::BorrarContactos; })) {
        runtime::MsgBox(*motivo, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }

    QList<destinatarios::Destino> lineas;
    {
        auto *frmAux = new frmSeleccionMensaje(this);
        frmAux->setEntregarLineas(true);
        connect(
            frmAux, &frmSeleccionMensaje::CambiaMensaje, this,
            [this](QString &mensaje, bool &prefijo) { frmAux_CambiaMensaje(mensaje, prefijo); });
        if (frmAux->exec() == QDialog::Accepted)
            lineas = frmAux->lineas();
        soltarPorTramos(frmAux);
    }
    if (lineas.isEmpty())
        return;

    // A whole list reaches many contacts: they are read, written and read back on the worker,
    // through a connection of its own to the same file, in one transaction there. The main
    // connection holds nothing meanwhile, and the window takes no other change until the end.
    auto a = std::make_shared<Anadido>();
    a->archivo = BaseDeRutina::de(c).archivo;
    a->codigo = m_codigo;
    a->nombre = nombre;
    a->lineas = std::move(lineas);
    a->mensaje = m_mensaje;
    a->prefijoAlias = m_prefijoAlias;
    m_anadido = a;
    m_anadiendo = true;
    m_espera = kAnadiendo;
    // A routine of the start gate until its rows are written: quitting, another database or a
    // routine that would start meanwhile waits for it, so the worker writes into the database
    // the program holds, and only there.
    m_rutina = std::make_unique<RutinaCorta>(Rutina::AnadirDestinatarios);
    m_trabajador.empezar(
        this,
        [a] {
            db::Connection propia;
            QString motivo;
            if (!propia.open(a->archivo, db::kModeShareDenyNone, &motivo))
                throw db::Error(db::ErrorKind::Other, motivo);
            propia.setRoutine(MotivoRutina(Rutina::AnadirDestinatarios));
            QList<destinatarios::Contacto> contactos;
            try {
                contactos = destinatarios::ContactosElegidos(propia, a->lineas);
            } catch (const db::Error &e) {
                a->errorSeleccion = e.description();
                return;
            }
            if (contactos.isEmpty()) {
                a->ninguno = true;
                return;
            }
            QList<programados::Destino> destinos;
            destinos.reserve(contactos.size());
            for (const destinatarios::Contacto &k : contactos)
                destinos.append({k.codigo, k.alias});
            a->agregado = programados::AgregarMensajes(propia, a->codigo, a->nombre, destinos,
                                                       a->mensaje, a->prefijoAlias);
            if (a->agregado.sinFila)
                return;
            try {
                a->filas = programados::Mensajes(propia, a->codigo);
            } catch (const db::Error &) {
            }
        },
        &frmNewMenAuto2::anadidos);
}

void frmNewMenAuto2::anadidos()
{
    const std::shared_ptr<Anadido> a = std::exchange(m_anadido, nullptr);
    // The gate opens before any box of the addition's own.
    const std::unique_ptr<RutinaCorta> rutina = std::move(m_rutina);
    try {
        m_trabajador.recoger();
    } catch (const db::Error &e) {
        critico(this, kErrorMantenimiento + kCrLf + e.description());
        return finAnadido();
    } catch (...) {
        critico(this, kErrorMantenimiento);
        return finAnadido();
    }
    if (!a->errorSeleccion.isEmpty()) {
        critico(this, QStringLiteral("Error en Funcion Seleccionar Destinatarios") + kCrLf +
                          a->errorSeleccion);
        return finAnadido();
    }
    if (a->ninguno)
        return finAnadido();
    const programados::Agregado &r = a->agregado;
    if (r.sinFila) {
        critico(this, r.habiaFila ? QStringLiteral("Imposible Modificar este Mensaje")
                                  : QStringLiteral("Imposible dar de Alta este Mensaje"));
        return finAnadido();
    }
    if (!r.fallo.isEmpty())
        critico(this, kErrorMantenimiento + kCrLf + r.fallo);
    Q_EMIT AppEvents::instance().programadosChanged();
    m_filas = std::move(a->filas);
    // The addition ends with the last slice listed.
    msCargarLista();
}

void frmNewMenAuto2::finAnadido()
{
    m_anadiendo = false;
    Q_EMIT contactosAnadidos();
}

void frmNewMenAuto2::cmdDelete_Click()
{
    if (ocupado() || m_filas.isEmpty() || RechazarInicio(this))
        return;
    if (runtime::MsgBox(QStringLiteral("Esta seguro que desea eliminar todos los Contactos para "
                                       "este mensaje automático ?"),
                        runtime::Icon::Question, runtime::Buttons::YesNo, {}, 1,
                        this) != runtime::Answer::Yes ||
        RechazarInicio(this))
        return;
    // Many recipients take longer to delete than the database's write lock may be held: a
    // routine of the gate deletes them a slice at a time, whole even after a kill.
    m_espera = kBorrando;
    m_anadiendo = true;
    auto *job = new BorradoDestinatarios(cnBaseDatos(), m_codigo, this);
    connect(job, &BorradoDestinatarios::finished, this, [this, job] {
        if (job->borrados() > 0)
            Q_EMIT AppEvents::instance().programadosChanged();
        if (!job->fallo().isEmpty()) {
            critico(this, kErrorMantenimiento + kCrLf + job->fallo());
            // Listed as the database holds them.
            return msRecargarContactos();
        }
        m_filas.clear();
        msCargarLista();
    });
    job->start();
}

void frmNewMenAuto2::XPButton1_Click()
{
    if (ocupado())
        return;
    const qint64 id = idSeleccionado();
    if (id < 0)
        return;
    try {
        programados::BorrarMensaje(cnBaseDatos(), id);
    } catch (const db::Error &) {
        return;
    }
    Q_EMIT AppEvents::instance().programadosChanged();
    // Only that row goes from the list: reading and listing a long send again would hold the
    // windows.
    m_filas.removeIf([id](const programados::Mensaje &f) { return f.id == id; });
    if (m_cargadas > m_filas.size())
        m_cargadas = int(m_filas.size());
    for (QTreeWidgetItem *item : ListView1->selectedItems()) {
        if (item->data(0, Qt::UserRole).toLongLong() == id)
            delete item;
    }
    contarMensajes();
}

void frmNewMenAuto2::XPButton3_Click()
{
    if (ocupado())
        return;
    const QList<QTreeWidgetItem *> elegidos = ListView1->selectedItems();
    if (elegidos.isEmpty())
        return;
    frmSeleccionMensaje2 frmAux2(this);
    connect(&frmAux2, &frmSeleccionMensaje2::changeMensaje, this,
            [this](qint64 id, const QString &mensaje) { frmAux2_changeMensaje(id, mensaje); });
    frmAux2.setId_AboAuto(elegidos.first()->data(0, Qt::UserRole).toLongLong());
    frmAux2.setMensaje(elegidos.first()->text(1));
    frmAux2.exec();
}

void frmNewMenAuto2::frmAux2_changeMensaje(qint64 id, const QString &mensaje)
{
    try {
        programados::CambiarMensaje(cnBaseDatos(), id, mensaje);
    } catch (const db::Error &e) {
        critico(this, kErrorMantenimiento + kCrLf + e.description());
        return;
    }
    // Only that row changes in the list.
    for (programados::Mensaje &f : m_filas) {
        if (f.id == id)
            f.mensaje = mensaje;
    }
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ListView1->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toLongLong() == id)
            item->setText(1, mensaje);
    }
}

// ---- Closing ---------------------------------------------------------------------------------

void frmNewMenAuto2::XPButton2_Click()
{
    // The schedule is the send's row, which a read of its recipients leaves alone.
    if (!soloLectura() && ocupado())
        return;
    std::optional<programados::Horario> horario;
    if (optTask[1]->isChecked()) {
        const ctrScheduledTask &t = *ctrScheduledTask1;
        programados::Horario h;
        h.hora = t.Hora();
        h.periodicidad = t.Periodicidad();
        h.fechaIni = h.periodicidad == 0 ? t.p_UnaSolaVez_Fecha() : t.p_Fecha_Ini();
        h.fechaFin = t.p_Fecha_Fin();
        h.cada = h.periodicidad == 2 ? t.p_Semanal_Cada() : t.p_Diaria_Cada();
        h.diasSemana = t.p_Semanal_Dias();
        h.mensualEsDia = t.p_Mensual_Es_Dia();
        h.mensualDiaMes = t.p_Mensual_Dia_Mes();
        h.mensualNumSemana = t.p_Mensual_Num_Semana();
        h.mensualDiaSemana = t.p_Mensual_dia_Semana();
        h.anualDia = t.p_Anual_Dia();
        h.anualMes = t.p_Anual_Mes();
        horario = h;
    }
    try {
        programados::GuardarHorario(cnBaseDatos(), m_codigo, txtNombre->text(), horario);
        Q_EMIT AppEvents::instance().programadosChanged();
    } catch (const db::Error &e) {
        // The schedule stays on screen: closing now would lose it without a word.
        critico(this, QStringLiteral("Imposible Modificar este Mensaje") + kCrLf + e.description());
        return;
    }
    accept();
}

void frmNewMenAuto2::reject()
{
    // The window system's close and Esc come here too.
    if (!soloLectura() && ocupado())
        return;
    QDialog::reject();
}

void frmNewMenAuto2::done(int resultado)
{
    // The rows being read or sorted are the worker's until it is over: the window goes once it
    // is.
    if (m_lector.ocupado() || m_ordenAparte->enCurso()) {
        if (!m_cierre)
            m_cierre = resultado;
        return;
    }
    QDialog::done(resultado);
}

void frmNewMenAuto2::ListView1_ColumnClick(int column)
{
    if (ocupado())
        return;
    const Qt::SortOrder orden = alternarOrden(m_orden);
    ListView1->setProperty("ordenActivo", true);
    mostrarOrden(ListView1->model(), column, orden);
    if (m_ordenAparte->ordenar(column, orden))
        return;
    m_espera = kOrdenando;
    m_anadiendo = true;
}

void frmNewMenAuto2::ordenada()
{
    if (m_cierre) {
        m_anadiendo = false;
        return QDialog::done(*std::exchange(m_cierre, std::nullopt));
    }
    if (m_anadiendo && !m_trabajador.ocupado())
        finAnadido();
}
