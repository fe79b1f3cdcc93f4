#include "sending/ui/frmEnvio.h"

#include "addressbook/Destinatarios.h"
#include "addressbook/ui/frmSeleccion.h"
#include "controls/CaracterAjeno.h"
#include "controls/Interruptor.h"
#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "controls/ShowHeaderIcon.h"
#include "controls/XPButton.h"
#include "controls/crtAutoComplete.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "sending/CicloEnvio.h"
#include "sending/ConsultaSaldo.h"
#include "sending/Outbox.h"
#include "sending/Permisos.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/CuentaBandeja.h"
#include "sending/ui/InterruptorEnvio.h"
#include "sending/ui/RellenoBandeja.h"
#include "sending/ui/frmSelecMenPro.h"
#include "shell/AppEvents.h"
#include "shell/Rutinas.h"
#include "shell/mdoImport.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

frmEnvio::frmEnvio(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmEnvio"));
    setWindowTitle(QStringLiteral("Envío de Dadovezo"));
    setWindowIcon(ImageLists::imageList4(16));

    ImageCombo1 = new QComboBox(this);
    ImageCombo1->setObjectName(QStringLiteral("ImageCombo1"));
    ImageCombo1->setPlaceholderText(QStringLiteral("No hay Cuentas"));
    ImageCombo1->setMinimumWidth(runtime::Twips::toPixels(5200));
    ImageCombo1->installEventFilter(this);

    auto *lblDestinos = new QLabel(QStringLiteral("Destinatarios"), this);
    lblDestinos->setObjectName(QStringLiteral("lblDestinatarios"));
    crtAutoComplete1 = new crtAutoComplete(this);
    crtAutoComplete1->setObjectName(QStringLiteral("crtAutoComplete1"));
    // The mirror sits under the entry: the add action and the picker work on its copy.
    txtDestinos = new QLineEdit(this);
    txtDestinos->setObjectName(QStringLiteral("txtDestinos"));
    txtDestinos->hide();
    // A whole address book chosen in the picker fits: no recipient is cut off the line.
    txtDestinos->setMaxLength(std::numeric_limits<int>::max());
    txtDestinos->installEventFilter(this);
    cmdAbonados = new QPushButton(QStringLiteral("&Para ..."), this);
    cmdAbonados->setObjectName(QStringLiteral("cmdAbonados"));

    auto *lblMensaje = new QLabel(QStringLiteral("Texto del Mensaje"), this);
    lblMensaje->setObjectName(QStringLiteral("lblMensaje"));
    txtMensaje = new QPlainTextEdit(this);
    txtMensaje->setObjectName(QStringLiteral("txtMensaje"));
    txtMensaje->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtMensaje->setTabChangesFocus(true);
    txtMensaje->setFixedHeight(runtime::Twips::toPixels(1300));
    txtMensaje->installEventFilter(this);
    lblCaracteres = new QLabel(this);
    lblCaracteres->setObjectName(QStringLiteral("lblCaracteres"));
    lblmas = new QLabel(QStringLiteral("Necesita más de un SMS"), this);
    lblmas->setObjectName(QStringLiteral("lblmas"));
    lblmas->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0); font-weight: bold;"));
    lblmas->hide();
    cmdAnadir = new QPushButton(QStringLiteral("&Enviar Mensaje"), this);
    cmdAnadir->setObjectName(QStringLiteral("cmdAñadir"));
    cmdAnadir->setToolTip(QStringLiteral("Agrega el Mensaje a la Bandeja de Salida"));
    cmdMenPro = new QPushButton(QStringLiteral("Mensaje Predefinido"), this);
    cmdMenPro->setObjectName(QStringLiteral("cmdMenPro"));
    cmdMenPro->setToolTip(QStringLiteral("Añadir Mensaje Predefinido"));
    cmdEnvMult = new QPushButton(QStringLiteral("Mensaje Programado"), this);
    cmdEnvMult->setObjectName(QStringLiteral("cmdEnvMult"));
    cmdEnvMult->setToolTip(QStringLiteral("Añadir Mensaje Programado para envío inmediato"));

    auto *lblBandeja = new QLabel(QStringLiteral("Bandeja de Salida"), this);
    lblBandeja->setObjectName(QStringLiteral("lblBandeja"));
    modelo = new BandejaModelo(this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(modelo);
    m_relleno = new RellenoBandeja(modelo, ListView1);
    connect(m_relleno, &RellenoBandeja::tomadas, this, [this](int filas, qint64 ultimo) {
        m_cuenta = filas;
        m_ultimoId = ultimo;
        lblcont->setText(outbox::TextoPendientes(filas));
    });
    prepararLista(ListView1);
    const int anchos[] = {700, 1500, 1800, 2200};
    for (int i = 0; i < 4; ++i)
        ListView1->setColumnWidth(i, runtime::Twips::toPixels(anchos[i]));
    lblcont = new QLabel(this);
    lblcont->setObjectName(QStringLiteral("lblcont"));

    imgmt = new LabelDobleClic([this] { imgmt_DblClick(); }, this);
    imgmt->setObjectName(QStringLiteral("imgmt"));
    imgmt->setToolTip(QStringLiteral("Doble click para activar/desactivar envío"));
    lmt = new QLabel(this);
    lmt->setObjectName(QStringLiteral("lmt"));
    QFont negrita = lmt->font();
    negrita.setBold(true);
    lmt->setFont(negrita);
    // Room for the longer of its two texts: switching must not move the buttons under it.
    lmt->setText(QStringLiteral("Envío de SMS Desactivado"));
    lmt->setMinimumWidth(lmt->sizeHint().width());

    cmdEnviar = new QPushButton(QStringLiteral("Enviar &Todo"), this);
    cmdEnviar->setObjectName(QStringLiteral("cmdEnviar"));
    cmdEnviar->setToolTip(
        QStringLiteral("Envia de inmediato todos los Dadovezo de la Bandeja de Salida"));
    cmdEliminar = new QPushButton(QStringLiteral("Elimi&nar   mensaje"), this);
    cmdEliminar->setObjectName(QStringLiteral("cmdEliminar"));
    cmdModificar = new QPushButton(QStringLiteral("Mo&dificar  mensaje"), this);
    cmdModificar->setObjectName(QStringLiteral("cmdModificar"));
    cmdEliminarTodos = new QPushButton(QStringLiteral("Elimina&r  Todos"), this);
    cmdEliminarTodos->setObjectName(QStringLiteral("cmdEliminarTodos"));
    CmdSalir = new QPushButton(QStringLiteral("&Cerrar"), this);
    CmdSalir->setObjectName(QStringLiteral("CmdSalir"));
    cmdSaldo = nuevoXPButton(this, "cmdSaldo", QStringLiteral("Ver Saldo"), QStringLiteral("saldo"),
                             0x00FFFFFF, 0x000080FF);
    cmdSaldo->setToolTip(QStringLiteral("Consultar Saldo de Cuenta"));
    cmdRecarga = nuevoXPButton(this, "cmdRecarga", QStringLiteral("Recarga"),
                               QStringLiteral("recarga"), 0x00FFFFFF, 0x000080FF);
    cmdRecarga->setToolTip(QStringLiteral("Ir a página de Recarga de Saldo"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10000);

    // Layout: composing on top, the outbox under it, the switch and the commands at the side.
    auto *arriba = new QGridLayout;
    arriba->addWidget(ImageCombo1, 0, 0, 1, 2);
    auto *saldo = new QHBoxLayout;
    saldo->addWidget(cmdSaldo);
    saldo->addWidget(cmdRecarga);
    saldo->addStretch();
    arriba->addLayout(saldo, 0, 2);
    arriba->addWidget(lblDestinos, 1, 0, 1, 2);
    arriba->addWidget(crtAutoComplete1, 2, 0, 1, 2);
    arriba->addWidget(cmdAbonados, 2, 2, Qt::AlignLeft);
    arriba->addWidget(lblMensaje, 3, 0);
    auto *contador = new QHBoxLayout;
    contador->addStretch();
    contador->addWidget(lblmas);
    contador->addWidget(lblCaracteres);
    arriba->addLayout(contador, 3, 1);
    arriba->addWidget(txtMensaje, 4, 0, 1, 2);
    auto *acciones = new QVBoxLayout;
    acciones->addWidget(cmdAnadir);
    acciones->addWidget(cmdMenPro);
    acciones->addWidget(cmdEnvMult);
    acciones->addStretch();
    arriba->addLayout(acciones, 4, 2);
    arriba->setColumnStretch(1, 1);

    auto *abajo = new QGridLayout;
    abajo->addWidget(lblBandeja, 0, 0);
    abajo->addWidget(lblcont, 0, 1, Qt::AlignRight);
    abajo->addWidget(ListView1, 1, 0, 1, 2);
    auto *comandos = new QVBoxLayout;
    auto *interruptor = new QHBoxLayout;
    interruptor->addWidget(imgmt);
    interruptor->addWidget(lmt, 1);
    comandos->addLayout(interruptor);
    comandos->addWidget(cmdEnviar);
    comandos->addSpacing(8);
    comandos->addWidget(cmdEliminar);
    comandos->addWidget(cmdModificar);
    comandos->addWidget(cmdEliminarTodos);
    comandos->addStretch();
    comandos->addWidget(CmdSalir);
    abajo->addLayout(comandos, 1, 2);
    abajo->setColumnStretch(0, 1);
    abajo->setRowStretch(1, 1);

    auto *todo = new QVBoxLayout(this);
    todo->addLayout(arriba);
    todo->addSpacing(6);
    todo->addLayout(abajo, 1);
    resize(sizeHint());

    // The warning follows the box whoever changes its text: queuing empties it, a message taken
    // back for change fills it.
    connect(txtMensaje, &QPlainTextEdit::textChanged, this, &frmEnvio::avisarLargo);
    connect(crtAutoComplete1->Text1, &QLineEdit::textChanged, this,
            [this](const QString &linea) { m_eleccion.seguir(linea); });
    connect(cmdAnadir, &QPushButton::clicked, this, [this] { cmdAnadir_Click(); });
    connect(cmdAbonados, &QPushButton::clicked, this, [this] { cmdAbonados_Click(); });
    connect(cmdEliminar, &QPushButton::clicked, this, [this] { cmdEliminar_Click(); });
    connect(cmdEliminarTodos, &QPushButton::clicked, this, [this] { cmdEliminarTodos_Click(); });
    connect(cmdModificar, &QPushButton::clicked, this, [this] { cmdModificar_Click(); });
    connect(ListView1, &QTreeView::doubleClicked, this, [this] { cmdModificar_Click(); });
    connect(cmdEnviar, &QPushButton::clicked, this, [this] { cmdEnviar_Click(); });
    connect(cmdSaldo, &XPButton::MouseDown, this, [this] { cmdSaldo_MouseDown(); });
    connect(cmdRecarga, &XPButton::MouseDown, this, [this] { cmdRecarga_MouseDown(); });
    connect(cmdEnvMult, &QPushButton::clicked, this, [this] { cmdEnvMult_Click(); });
    connect(cmdMenPro, &QPushButton::clicked, this, [this] { cmdMenPro_Click(); });
    connect(CmdSalir, &QPushButton::clicked, this, [this] { cerrar(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1_ColumnClick(column); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    m_contador = new CuentaBandeja(this);
    connect(m_contador, &CuentaBandeja::contada, this,
            [this](const QString &archivo, const outbox::Marca &marca) {
                // A count of a database left meanwhile, or taken halfway through an import, says
                // nothing of the outbox shown now.
                if (archivo != cnBaseDatos().path() || TareaImportacion::actual())
                    return;
                try {
                    msCargarBandeja(marca);
                } catch (const db::Error &) {
                    // The list stays as it was, as the timer's refill at once left it.
                }
            });
    // Whichever window is in front: an account the user cannot see in the box cannot be used.
    connect(&AppEvents::instance(), &AppEvents::accountsChanged, this,
            [this] { msCargarCanales(); });
    connect(&AppEvents::instance(), &AppEvents::importStored, this, [this] { seguirBandeja(); });
    // Whoever changed the outbox (a cycle, a due run, a resend, this window), the list shows
    // it now, whatever its number of rows.
    connect(&AppEvents::instance(), &AppEvents::outboxChanged, this, [this] { seguirBandeja(); });
    // The switch changed in the menus: this window shows it at once, in front or not.
    connect(&AppEvents::instance(), &AppEvents::sendingSwitched, this,
            [this](bool activo) { msEstadoEnvio(activo); });
    // Another database opened under the window: its accounts, outbox and names are the ones
    // shown from now on, and no account chosen in the one left stands.
    connect(&AppEvents::instance(), &AppEvents::databaseReopened, this, [this] {
        ImageCombo1->clear();
        iCanal = -1;
        iLongTextos = 0;
        QPointer<frmEnvio> self(this);
        msCargarCanales();
        if (!self || !cnBaseDatos().isOpen())
            return;
        msActualizaLista();
        try {
            msCargarAlias();
        } catch (const db::Error &) {
            // The names offered as the user types stay out; typing a number works the same.
            crtAutoComplete1->setSearchList(QString());
        }
    });
    // Emptying the outbox waits for the cycle; "Enviar Todo" still queues what the boxes hold.
    auto ciclo = [this](bool enviando) {
        cmdEliminarTodos->setEnabled(
            permisos::Habilitada(permisos::Accion::VaciarBandeja, enviando));
    };
    connect(&AppEvents::instance(), &AppEvents::sendCycleChanged, this, ciclo);
    ciclo(estadoEnvio().bEnviando);

    Form_Load();
}

frmEnvio::~frmEnvio()
{
    // The outbox changes below are no news to a window that is going.
    QObject::disconnect(&AppEvents::instance(), nullptr, this, nullptr);
    // However the window goes (its close, its frame or the main window taking it along), a
    // message taken back for change goes back into the outbox first.
    devolverRetirado();
}

void frmEnvio::Form_Load()
{
    m_avisarErrores = true;
    iCanal = -1;
    iLongTextos = 0;
    msCargarCanales();
    if (m_descargado) {
        m_avisarErrores = false;
        return;
    }
    msAbrirBandeja();
    reflejarEnvio();
    m_cuenta = 0;
    msCargarBandeja();
    m_cargada = true;
    try {
        msCargarAlias();
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Encontrado Error: ") + e.description(),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
    }
    modelo->setSortState(0, Qt::AscendingOrder);
    ShowHeaderIcon(modelo, 0, 0, true);
    Timer1->start();
    m_avisarErrores = false;
}

// ---------------------------------------------------------------------------------------------
// Accounts

void frmEnvio::msCargarCanales(bool primeraVez)
{
    try {
        QList<outbox::CuentaEnvio> cuentas = outbox::CuentasEnvio(cnBaseDatos());
        if (cuentas.isEmpty() && primeraVez && !m_enPrimeraVez) {
            // The first-run setup may store the first account while this window is still
            // loading, before anyone can reach it by name: it is read again here.
            QPointer<frmEnvio> self(this);
            m_enPrimeraVez = true;
            {
                const auto fin = qScopeGuard([&] {
                    if (self)
                        m_enPrimeraVez = false;
                });
                runtime::Forms::run(QStringLiteral("mdiMain.msPrimeraVez"));
            }
            // The first-run setup may have closed the program, or the database for the chooser.
            if (!self || !cnBaseDatos().isOpen())
                return;
            cuentas = outbox::CuentasEnvio(cnBaseDatos());
        }
        if (!cuentas.isEmpty()) {
            const int elegida = outbox::CuentaElegida(cuentas, canalSeleccionado(), iCanal);
            ImageCombo1->clear();
            const QIcon icono = ImageLists::imageList4(19);
            for (const outbox::CuentaEnvio &cuenta : cuentas)
                ImageCombo1->addItem(icono, cuenta.texto, outbox::ClaveCuenta(cuenta.canal));
            iCanal = -1;
            if (elegida >= 0) {
                ImageCombo1->setCurrentIndex(elegida);
                iCanal = cuentas[elegida].canal;
                iLongTextos = cuentas[elegida].longitudTextos;
            }
        } else {
            // The last account was deleted: a box still showing it would offer what no longer
            // exists, and a send would be refused for an account the user sees chosen.
            ImageCombo1->clear();
            iCanal = -1;
            iLongTextos = 0;
        }
        actualizarContador();
    } catch (const db::Error &e) {
        if (e.kind() == db::ErrorKind::MissingField) {
            // The chooser may reopen the database while this window still stands: close first.
            cerrar();
            runtime::Forms::run(QStringLiteral("mdiMain.msBaseDatosNoValida"));
        } else {
            runtime::MsgBox(QStringLiteral("Encontrado Error: ") + e.description(),
                            runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        }
    }
}

int frmEnvio::canalSeleccionado() const
{
    if (ImageCombo1->currentIndex() < 0)
        return -1;
    return outbox::CanalDeClave(ImageCombo1->currentData().toString());
}

void frmEnvio::msCargarAlias()
{
    const QString nombres = destinatarios::ListaAlias(cnBaseDatos());
    crtAutoComplete1->setDelimeter(QStringLiteral(";"));
    crtAutoComplete1->setSearchList(nombres);
}

// ---------------------------------------------------------------------------------------------
// Message box and counter

void frmEnvio::actualizarContador()
{
    const int caracteres = int(txtMensaje->toPlainText().size());
    lblCaracteres->setText(outbox::TextoContador(caracteres, iLongTextos));
    avisarLargo();
}

void frmEnvio::avisarLargo()
{
    lblmas->setVisible(int(txtMensaje->toPlainText().size()) + iLongTextos >
                       PlatformService::kCaracteresSms);
}

void frmEnvio::txtMensaje_cambiar()
{
    actualizarContador();
}

bool frmEnvio::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == txtMensaje) {
        if (type == QEvent::KeyPress || type == QEvent::FocusOut) {
            actualizarContador();
        } else if (type == QEvent::KeyRelease) {
            actualizarContador();
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape)
                txtMensaje->clear();
            else if (key == Qt::Key_F2)
                cmdMenPro_Click();
        }
    } else if (watched == txtDestinos) {
        if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                txtMensaje->setFocus();
                return true;
            }
        } else if (type == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape)
                txtDestinos->clear();
            else if (key == Qt::Key_F2)
                cmdAbonados_Click();
        }
    } else if (watched == ImageCombo1 && type == QEvent::FocusOut) {
        // Leaving the account box is when the choice counts. Its popup opening is not leaving
        // it, nor is the program going to the background or closing (the database may be closed
        // by then).
        const Qt::FocusReason razon = static_cast<QFocusEvent *>(event)->reason();
        // No question comes from here: it would take the keys typed for the next box.
        if (razon != Qt::PopupFocusReason && razon != Qt::ActiveWindowFocusReason)
            msCargarCanales(false);
    } else if (watched == parentWidget() && type == QEvent::Resize) {
        colocarAlCambiarTamano();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Queuing

void frmEnvio::cmdAnadir_Click()
{
    const QCursor antes = cmdAnadir->cursor();
    cmdAnadir->setCursor(Qt::BusyCursor);
    QPointer<frmEnvio> self(this);
    // Every way out puts the cursor back, unless the window went meanwhile.
    const auto restaurar = qScopeGuard([this, &self, &antes] {
        if (self)
            cmdAnadir->setCursor(antes);
    });

    txtDestinos->setText(crtAutoComplete1->Texto());
    lblCaracteres->clear();
    const QString mensaje = txtMensaje->toPlainText();
    if (mensaje.trimmed().isEmpty())
        return;
    if (txtDestinos->text().trimmed().isEmpty()) {
        runtime::MsgBox(QStringLiteral("No seleccionó destinatarios para este mensaje .."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    if (RechazarCaracterAjeno(txtMensaje, QStringLiteral("El Mensaje"), this))
        return;
    const QString destinos = txtDestinos->text();
    const std::optional<outbox::Resultado> r = outbox::AnadirEnCuenta(
        cnBaseDatos(), destinos, mensaje, canalSeleccionado(), m_retirado ? m_retirado->id : 0,
        m_eleccion.claves(destinos.split(QLatin1Char(';'))));
    if (!r) {
        runtime::MsgBox(QStringLiteral("No ha seleccionado ninguna Cuenta para este mensaje .."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    if (!self)
        return;
    if (r->encolados > 0) {
        // What the boxes held went out: a message taken back for change is queued again.
        m_retirado.reset();
        // The list here reads it as every window does, and says why when it cannot.
        m_avisarErrores = true;
        Q_EMIT AppEvents::instance().outboxChanged();
        if (!self)
            return;
        m_avisarErrores = false;
    }
    txtDestinos->setText(r->rechazados);
    if (r->rechazados.isEmpty())
        txtMensaje->clear();
    crtAutoComplete1->setTexto(r->rechazados);
}

void frmEnvio::cmdAbonados_Click()
{
    sDestinos.clear();
    frmSeleccion::elegidos().clear();
    runtime::Forms::run(QStringLiteral("frmSeleccion.ShowModal"));
    // The line shows names; the message goes to the contacts chosen, by their numbers.
    m_eleccion.poner(frmSeleccion::elegidos());
    frmSeleccion::elegidos().clear();
    txtDestinos->setText(sDestinos);
    crtAutoComplete1->setTexto(txtDestinos->text());
}

// ---------------------------------------------------------------------------------------------
// Commands

void frmEnvio::cmdEnviar_Click()
{
    QPointer<frmEnvio> self(this);
    cmdAnadir_Click();
    if (!self)
        return;
    // What the boxes held is queued all the same; only the forced send waits for the cycle.
    if (!permisos::Rechazar(permisos::Accion::ForzarEnvio, this)) {
        // The cycle goes on its own: the list and the accounts are read again when it ends,
        // whether or not this window is still open then.
        runtime::Forms::run(QStringLiteral("mdiMain.msForzarEnvio"));
        if (!self)
            return;
        if (CicloEnvio *ciclo = CicloEnvio::actual())
            connect(ciclo, &CicloEnvio::finished, this, &frmEnvio::alTerminarEnvio,
                    Qt::UniqueConnection);
        else
            alTerminarEnvio();
    }
}

void frmEnvio::alTerminarEnvio()
{
    comprobarBandeja();
    msCargarCanales();
}

void frmEnvio::cmdSaldo_MouseDown()
{
    if (RechazarInicio(this))
        return;
    const int canal = canalSeleccionado();
    if (canal < 0) {
        runtime::MsgBox(QStringLiteral("No ha seleccionado ninguna Cuenta .."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    // The answer comes once the query is over: its box holds nothing, and a window closed
    // meanwhile hears nothing of it.
    if (ConsultaSaldo *consulta = SendAutCuenta(qint16(canal), this))
        connect(consulta, &ConsultaSaldo::finished, this, [this, consulta] {
            alConsultarSaldo(consulta->resultado(), consulta->claveIlegible());
        });
}

void frmEnvio::alConsultarSaldo(const QString &resultado, const QString &sinClave)
{
    if (!sinClave.isEmpty()) {
        runtime::MsgBox(sinClave, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    if (!resultado.isEmpty() && resultado != QLatin1String("-1")) {
        if (resultado != QLatin1String("-2"))
            msCargarCanales();
        else
            runtime::MsgBox(QStringLiteral("Error de conexión. Imposible conectar con Corvane "
                                           "Dadovezo, revise su conexión a Internet."),
                            runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
    } else {
        runtime::MsgBox(QStringLiteral("Autentificación Denegada, Revise Usuario y Contraseña y "
                                       "que su Cuenta esté ACTIVA."),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
    }
}

void frmEnvio::cmdRecarga_MouseDown()
{
    runtime::Forms::run(QStringLiteral("mdiMain.msRecarga"));
}

void frmEnvio::cmdEnvMult_Click()
{
    runtime::Forms::run(QStringLiteral("frmEmergencias.Show"));
}

void frmEnvio::cmdMenPro_Click()
{
    frmSelecMenPro::mostrar(this);
}

// ---------------------------------------------------------------------------------------------
// Sending switch

void frmEnvio::reflejarEnvio()
{
    msEstadoEnvio(interruptor::EnvioActivo());
}

void frmEnvio::msEstadoEnvio(bool activo)
{
    cmdEnviar->setEnabled(activo);
    lmt->setText(activo ? QStringLiteral("Envío de SMS Activado")
                        : QStringLiteral("Envío de SMS Desactivado"));
    QPalette paleta = lmt->palette();
    paleta.setColor(QPalette::WindowText, activo ? QColor(0, 128, 0) : QColor(255, 0, 0));
    lmt->setPalette(paleta);
    imgmt->setPixmap(imagenInterruptor(activo));
    imgmt->setProperty("imagen", activo ? 1 : 2);
}

void frmEnvio::imgmt_DblClick()
{
    const bool activar = !interruptor::EnvioActivo();
    interruptor::CambiarEnvio(activar);
    msEstadoEnvio(activar);
}

void frmEnvio::Timer1_Timer()
{
    // An import's rows are read once it is over (importStored), never halfway through its
    // transaction.
    if (TareaImportacion::actual())
        return;
    comprobarBandeja();
    reflejarEnvio();
}

void frmEnvio::comprobarBandeja()
{
    // A large outbox takes longer to count than a frame: it is counted on a worker, and the list
    // follows the count when it comes. A small one is counted at once.
    if (m_cuenta >= 0 && m_cuenta < RellenoBandeja::kFilasAparte)
        msCargarBandeja();
    else
        m_contador->pedir(cnBaseDatos().path());
}

// ---------------------------------------------------------------------------------------------
// Window

void frmEnvio::cerrar()
{
    // The window changes only once its close goes ahead: one refused (a routine runs for it)
    // leaves it as it was, to be shown again and closed later.
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!(sub ? sub->close() : close()))
        return;
    m_descargado = true;
    Timer1->stop();
}

void frmEnvio::closeEvent(QCloseEvent *event)
{
    devolverRetirado();
    QWidget::closeEvent(event);
}

void frmEnvio::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_enganchado)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        m_enganchado = true;
        sub->installEventFilter(this);
        if (QMdiArea *area = sub->mdiArea()) {
            // Activation may come inside the delivery of a click's press: the window moves once
            // the press is over, so that the release lands where the press did.
            connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *activa) {
                if (activa && activa == parentWidget())
                    QMetaObject::invokeMethod(this, &frmEnvio::colocarAlActivar,
                                              Qt::QueuedConnection);
            });
            if (area->activeSubWindow() == sub)
                colocarAlActivar();
        }
    }
}

void frmEnvio::colocarAlActivar()
{
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    QMdiArea *area = sub ? sub->mdiArea() : nullptr;
    if (!area || area->activeSubWindow() != sub || sub->isMaximized() || sub->isMinimized())
        return;
    moverMarco(sub, QPoint(runtime::Twips::toPixels(100), runtime::Twips::toPixels(100)));
}

void frmEnvio::colocarAlCambiarTamano()
{
    centrarMarco(this);
}

QSize frmEnvio::sizeHint() const
{
    return runtime::Twips::toPixels(QSize(11400, 8400));
}
