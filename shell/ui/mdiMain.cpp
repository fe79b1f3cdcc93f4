#include "shell/ui/mdiMain.h"

#include "shell/MenuPrincipal.h"
#include "shell/ui/ImageLists.h"
#include "shell/ui/frmLog.h"
#include "shell/ui/frmSelectDB.h"
#include "shell/ui/frmShowLineLog.h"
#include "shell/ui/frmpwd.h"

#include "accounts/mdoCanales.h"
#include "controls/MarcoHijo.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/ProgramFolder.h"
#include "runtime/Twips.h"
#include "sending/CicloEnvio.h"
#include "sending/Permisos.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel.h"
#include "shell/AppEvents.h"
#include "shell/Opciones.h"
#include "shell/Rutinas.h"
#include "shell/mdoDB.h"
#include "shell/mdoImport.h"
#include "shell/mdoMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cstdlib>
#include <exception>

namespace {

const QString kActivado = QStringLiteral("&Envío de SMS (Activado)");
const QString kDesactivado = QStringLiteral("&Envío de SMS (Desactivado)");
const QString kBandejaActivado = QStringLiteral("Envío de SMS Activado");
const QString kBandejaDesactivado = QStringLiteral("Envío de SMS desactivado");

mdiMain::Salida &salida()
{
    static mdiMain::Salida s;
    return s;
}

std::optional<bool> &bandejaForzada()
{
    static std::optional<bool> b;
    return b;
}

std::optional<int> &salidaAntesDelBucle()
{
    static std::optional<int> code;
    return code;
}

// The wrong-database notice, then the chooser in database mode. Every window reaches it by
// name ("mdiMain.msBaseDatosNoValida"), whether or not the main window is made.
void msBaseDatosNoValida()
{
    QWidget *owner = runtime::Forms::find<mdiMain>();
    AvisoBaseDatosNoValida(owner);
    frmSelectDB::mostrarPreparado(QStringLiteral("keyBD"), owner);
}

bool abrir(const char *name)
{
    runtime::Forms::run(QLatin1String(name));
    return true;
}

} // namespace

mdiMain::mdiMain(QWidget *parent) : QMainWindow(parent), m_area(new QMdiArea(this))
{
    setObjectName(QStringLiteral("mdiMain"));
    setWindowIcon(ImageLists::iconoAplicacion());
    m_area->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_area);
    setMinimumSize(runtime::Twips::toPixels(QSize(10605, 8070)));
    resize(runtime::Twips::toPixels(QSize(15360, 10800)));
    // The main window ends the process itself (closing, the tray's exit); hiding it to the tray
    // or closing a dialog while it is hidden must not.
    QApplication::setQuitOnLastWindowClosed(false);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30000);
    connect(Timer1, &QTimer::timeout, this, &mdiMain::Timer1_Timer);
    Timer1->start();

    runtime::Forms::setChildHost([this](QWidget *form) { showChild(form); });
    // Whoever starts a cycle (the timer, "Enviar Todo", a forced send), the frame shows it runs:
    // the windows stay live meanwhile, a few actions are refused, and the menu items that
    // conflict with the cycle as a whole show disabled.
    lblEnvio = new QLabel(this);
    lblEnvio->setObjectName(QStringLiteral("lblEnvio"));
    statusBar()->addPermanentWidget(lblEnvio);
    connect(&AppEvents::instance(), &AppEvents::sendCycleChanged, this, [this](bool enviando) {
        lblEnvio->setText(enviando ? QStringLiteral("Enviando Dadovezo ...") : QString());
        if (enviando)
            setCursor(Qt::BusyCursor);
        else
            unsetCursor();
        using permisos::Accion;
        static const std::pair<const char *, Accion> menu[] = {
            {"keyBD", Accion::SeleccionarBase},
            {"keyImportar", Accion::ImportarManual},
            {"keyImportarA", Accion::ImportarAutomatica},
            {"keyImportarUser", Accion::ImportarContactos}};
        for (const auto &[clave, a] : menu)
            accion(QLatin1String(clave))->setEnabled(permisos::Habilitada(a, enviando));
    });
    crearToolbar();
    crearMenuBandeja();
    cargar();
}

mdiMain::~mdiMain()
{
    runtime::Forms::setChildHost({});
}

// The process ends: from the running loop by leaving it; before the loop runs (the start-up) the
// start procedure returns the code instead of running it. A dialog's loop may run then: it is
// left too, but the main loop, which has not started, would forget that it was asked to end.
void mdiMain::terminar(int code)
{
    if (salida()) {
        salida()(code);
        return;
    }
    salidaAntesDelBucle() = code;
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(code);
}

void mdiMain::setSalida(Salida s)
{
    salida() = std::move(s);
}

std::optional<int> mdiMain::salidaPedida()
{
    return salidaAntesDelBucle();
}

void mdiMain::setBandejaDisponible(std::optional<bool> available)
{
    bandejaForzada() = available;
}

bool mdiMain::bandejaDisponible() const
{
    if (bandejaForzada())
        return *bandejaForzada();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QAction *mdiMain::accion(const QString &key) const
{
    return findChild<QAction *>(key);
}

void mdiMain::showChild(QWidget *form)
{
    for (QMdiSubWindow *sub : m_area->subWindowList()) {
        if (sub->widget() == form) {
            sub->show();
            m_area->setActiveSubWindow(sub);
            return;
        }
    }
    QMdiSubWindow *sub = m_area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    encajarMarco(sub);
    form->show();
    sub->show();
}

// ---- Load step ------------------------------------------------------------------------------

void mdiMain::cargar()
{
    setWindowTitle(runtime::applicationTitle());

    // The tray icon is prepared here and shown only while the window is hidden. Its notices go
    // to the line viewer, which is made when the first one arrives.
    m_bandeja = new QSystemTrayIcon(windowIcon(), this);
    m_bandeja->setObjectName(QStringLiteral("bandeja"));
    m_bandeja->setToolTip(QStringLiteral("Corvane Dadovezo SMS"));
    connect(m_bandeja, &QSystemTrayIcon::activated, this,
            [](QSystemTrayIcon::ActivationReason reason) {
                int code = 0;
                if (reason == QSystemTrayIcon::DoubleClick)
                    code = frmShowLineLog::kDobleClicIzquierdo;
                else if (reason == QSystemTrayIcon::Context)
                    code = frmShowLineLog::kBotonDerecho;
                runtime::Forms::get<frmShowLineLog>()->notificacionBandeja(code);
            });

    msCrearMenu();

    const bool activo = opciones::AsentarEnvioActivo();
    accion(QStringLiteral("keyTX"))->setChecked(activo);
    mostrarCaptionEnvio(activo);

    const int intervalo = opciones::AsentarIntervalo();

    CargarClaveAcceso();

    Timer1->setInterval(intervalo * 1000);
    Timer1->stop();
    Timer1->start();
    // Programmed runs due from now on are the ticks' to queue; earlier ones are offered at
    // start-up.
    runtime::Forms::run(QStringLiteral("clsTareasPendientes.VigilarDesde"));
}

void mdiMain::msCrearMenu()
{
    using namespace menuprincipal;
    const QList<ItemMenu> items = ItemsMenu();

    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("SmartMenuXP1"));
    QHash<QString, QMenu *> groups;
    for (const ItemMenu &item : items) {
        const QString key = QLatin1String(item.key);
        QIcon icon;
        if (item.lista == Lista::L3)
            icon = ImageLists::imageList3(item.picture);
        else if (item.lista == Lista::L4)
            icon = ImageLists::imageList4(item.picture);
        if (!item.parent) {
            // The bar shows a group's caption; its picture would hide the text there.
            QMenu *menu = bar->addMenu(item.caption);
            menu->setObjectName(key + QStringLiteral("Menu"));
            menu->menuAction()->setObjectName(key);
            groups.insert(key, menu);
            continue;
        }
        QMenu *menu = groups.value(QLatin1String(item.parent));
        QAction *action =
            item.style == 3 ? menu->addSeparator() : menu->addAction(icon, item.caption);
        action->setObjectName(key);
        action->setParent(this);
        if (item.style == 2)
            action->setCheckable(true);
        if (item.style != 3)
            connect(action, &QAction::triggered, this, [this, key] { menuClick(key); });
    }
}

void mdiMain::crearToolbar()
{
    using namespace menuprincipal;
    const QList<BotonToolbar> botones = BotonesToolbar();
    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Toolbar1->setIconSize(QSize(32, 32));
    for (const BotonToolbar &b : botones) {
        const QString key = QLatin1String(b.key);
        QAction *action = Toolbar1->addAction(ImageLists::imageList1(b.picture), b.caption);
        action->setObjectName(key);
        action->setStatusTip(b.descripcion);
        action->setToolTip(b.tooltip.isEmpty() ? b.caption : b.tooltip);
        connect(action, &QAction::triggered, this, [this, key] { toolbarClick(key); });
    }
}

void mdiMain::crearMenuBandeja()
{
    mnuopciones = new QMenu(QStringLiteral("Opciones"), this);
    mnuopciones->setObjectName(QStringLiteral("mnuopciones"));
    const QList<menuprincipal::ItemBandeja> items = menuprincipal::ItemsBandeja();
    for (const auto &[name, caption] : items) {
        const QString key = QLatin1String(name);
        QAction *action = caption == QLatin1String("-") ? mnuopciones->addSeparator()
                                                        : mnuopciones->addAction(caption);
        action->setObjectName(key);
        if (key == QLatin1String("mnutx"))
            action->setCheckable(true);
        if (!action->isSeparator())
            connect(action, &QAction::triggered, this, [this, key] { trayClick(key); });
    }
}

// ---- Resize, activation, closing ------------------------------------------------------------

void mdiMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    colocarVentanas();
}

void mdiMain::colocarVentanas()
{
    if (m_colocando)
        return;
    m_colocando = true;
    runtime::Forms::get<frmLog>()->msPosicionar();
    if (!m_redimensionado) {
        m_redimensionado = true;
        runtime::Forms::run(QStringLiteral("frmweb.Load"));
    }
    runtime::Forms::run(QStringLiteral("frmweb.msPosicionar"));
    m_colocando = false;
}

void mdiMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        const Qt::WindowStates state = windowState();
        if (state & (Qt::WindowMinimized | Qt::WindowMaximized))
            setWindowState(state & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    }
}

void mdiMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_activado)
        return;
    m_activado = true;
    colocarVentanas();
    primeraActivacion();
}

void mdiMain::closeEvent(QCloseEvent *event)
{
    // Asked again while its question is up (the tray's "Salir"): that question answers both.
    if (m_preguntandoCierre) {
        event->ignore();
        return;
    }
    // A routine that let this close in (its wait, a log line) stands on the windows' stack:
    // closing would destroy them under it.
    if (m_cerrada || RechazarSalida(this)) {
        event->setAccepted(m_cerrada);
        return;
    }
    // Closing from here on, before any question: a tick or a forced send that comes while the
    // user reads it starts nothing, so no batch is in flight when the database closes.
    m_cerrada = true;
    const bool enMarcha = Timer1->isActive();
    Timer1->stop();
    // What the user did under the question (a balance asked, a list published) is a routine
    // the close must wait for as much as one running before.
    const bool salir = [this] {
        const QScopedValueRollback pregunta(m_preguntandoCierre, true);
        return SalirSinPerderRespuestas(this);
    }();
    if (!salir || RechazarSalida(this)) {
        m_cerrada = false;
        if (enMarcha)
            Timer1->start();
        event->ignore();
        return;
    }
    // The process ends without closing its windows: a message taken back for change goes back
    // to the outbox while the database is still open.
    runtime::Forms::run(QStringLiteral("frmEnvio.devolverRetirado"));
    cnBaseDatos().close();
    m_bandeja->hide();
    m_enBandeja = false;
    event->accept();
    terminar(0);
}

bool mdiMain::IsFormLoaded(const QWidget *form) const
{
    if (!form)
        return false;
    const QList<QWidget *> windows = QApplication::allWidgets();
    for (QWidget *w : windows) {
        if (w == form && (w->isWindow() || qobject_cast<QMdiSubWindow *>(w->parentWidget())))
            return true;
    }
    return false;
}

// ---- Main loop, sending switch -------------------------------------------------------------

void mdiMain::Timer1_Timer()
{
    // The start gate: while a routine runs (a cycle, a pass, an import, a publication, a balance
    // query) the tick does nothing and comes again at the next one.
    if (m_cerrada || RutinaEnCurso::enCurso())
        return;
    Timer1->stop();
    // The due-run pass goes first, a send at a time from the event loop; the cycle starts once
    // it is over.
    QPointer<QObject> pasada;
    try {
        pasada =
            runtime::Forms::run(QStringLiteral("clsTareasPendientes.ReLoad")).value<QObject *>();
    } catch (const std::exception &) {
        // The pass reports its own failures; whatever still escapes must not stop the timer.
        msLog(CausaDelError());
    }
    if (pasada)
        connect(pasada, &QObject::destroyed, this, &mdiMain::enviarTrasPasada);
    else
        enviarTrasPasada();
}

void mdiMain::enviarTrasPasada()
{
    if (m_cerrada)
        return;
    CicloEnvio *ciclo = nullptr;
    try {
        // Through the same gate: a routine that started while the pass ran goes first.
        ciclo = SendMessage();
    } catch (const std::exception &) {
        // The cycle reports its own failures; whatever still escapes must not stop the timer.
        msLog(CausaDelError());
    }
    // The next period counts from the cycle's end, as it did when the tick waited for it.
    if (ciclo)
        connect(ciclo, &CicloEnvio::finished, this, [this] {
            if (!m_cerrada)
                Timer1->start();
        });
    else
        Timer1->start();
}

void mdiMain::msForzarEnvio()
{
    if (permisos::Rechazar(permisos::Accion::ForzarEnvio, this))
        return;
    Timer1_Timer();
}

bool mdiMain::envioActivo() const
{
    return accion(QStringLiteral("keyTX"))->isChecked();
}

void mdiMain::mostrarCaptionEnvio(bool activo)
{
    accion(QStringLiteral("keyTX"))->setText(activo ? kActivado : kDesactivado);
    QAction *mnutx = accion(QStringLiteral("mnutx"));
    mnutx->setText(activo ? kBandejaActivado : kBandejaDesactivado);
    mnutx->setChecked(activo);
}

void mdiMain::msActualizarEstadoEnvio()
{
    const bool activo = envioActivo();
    opciones::GuardarEnvioActivo(activo);
    mostrarCaptionEnvio(activo);
    // The send window shows the switch its own way (button, label colour, picture), whether it
    // is in front or not.
    Q_EMIT AppEvents::instance().sendingSwitched(activo);
}

// ---- Commands ------------------------------------------------------------------------------

void mdiMain::menuClick(const QString &key)
{
    using permisos::Accion;
    auto paso = [this] { return ComprobarAcceso(this); };
    if (key == QLatin1String("keyExit")) {
        close();
    } else if (key == QLatin1String("keyEnviar")) {
        paso() && abrir("frmEnvio.Show");
    } else if (key == QLatin1String("keyHEnviados")) {
        paso() && abrir("frmHEnvios.Show");
    } else if (key == QLatin1String("keyPMensajes")) {
        paso() && abrir("frmMenPro.Show");
    } else if (key == QLatin1String("keyPAuto")) {
        paso() && abrir("frmMenAuto.Show");
    } else if (key == QLatin1String("keyUsuarios")) {
        paso() && abrir("frmAbonados.Show");
    } else if (key == QLatin1String("keyGrupos")) {
        paso() && abrir("frmGrupos.Show");
    } else if (key == QLatin1String("keyBD")) {
        // A routine may start while the access password is asked.
        if (permisos::Confirmada(Accion::SeleccionarBase, this, paso))
            msPrepararSelector(key);
    } else if (key == QLatin1String("keyCanales")) {
        paso() && abrir("frmCanales.Show");
    } else if (key == QLatin1String("keyTX")) {
        if (paso()) {
            msActualizarEstadoEnvio();
        } else {
            // A refused password must not switch sending: the send window follows the mark.
            QAction *tx = accion(key);
            tx->setChecked(!tx->isChecked());
        }
    } else if (key == QLatin1String("keyHelp")) {
        msAyuda();
    } else if (key == QLatin1String("keyHome01")) {
        msRecarga();
    } else if (key == QLatin1String("keyHome02") || key == QLatin1String("keyPListas")) {
        msAbrirURL(PlatformService::webHostWithoutScheme());
    } else if (key == QLatin1String("keyHome07")) {
        msAbrirURL(PlatformService::webHostWithoutScheme() + QStringLiteral("/novedadeszq.php"));
    } else if (key == QLatin1String("keyHome03")) {
        msAbrirURL(PlatformService::webHostWithoutScheme() +
                   QStringLiteral("/condiciones_particulares.html"));
    } else if (key == QLatin1String("keyHome06")) {
        msAbrirURL(QStringLiteral("mailto:") + PlatformService::contactMail());
    } else if (key == QLatin1String("keyHome05")) {
        abrir("frmWinfo.ShowModal");
    } else if (key == QLatin1String("keyImportar")) {
        if (!permisos::Rechazar(Accion::ImportarManual, this) && paso())
            importarManual();
    } else if (key == QLatin1String("keyImportarA")) {
        if (!permisos::Rechazar(Accion::ImportarAutomatica, this) && paso())
            msPrepararSelector(key);
    } else if (key == QLatin1String("keyImportarUser")) {
        if (!permisos::Rechazar(Accion::ImportarContactos, this) && paso())
            importarContactos();
    } else if (key == QLatin1String("keyopc")) {
        paso() && abrir("frmOpciones.ShowModal");
    }
}

void mdiMain::toolbarClick(const QString &key)
{
    const QString k = key.toUpper();
    auto paso = [this] { return ComprobarAcceso(this); };
    if (k == QLatin1String("SALIR"))
        close();
    else if (k == QLatin1String("CANALES"))
        paso() && abrir("frmCanales.Show");
    else if (k == QLatin1String("HISTORICO"))
        paso() && abrir("frmHEnvios.Show");
    else if (k == QLatin1String("ENVIO"))
        paso() && abrir("frmEnvio.Show");
    else if (k == QLatin1String("INFORMACION"))
        msAyuda();
    else if (k == QLatin1String("PROG"))
        paso() && abrir("frmMenAuto.Show");
    else if (k == QLatin1String("RECARGA"))
        msRecarga();
    else if (k == QLatin1String("OCULTAR"))
        msOcultar();
}

void mdiMain::trayClick(const QString &item)
{
    auto paso = [this] { return ComprobarAcceso(this); };
    if (item == QLatin1String("mnucerrar")) {
        close();
    } else if (item == QLatin1String("mnuayuda")) {
        mnurestaurar_Click();
        msAyuda();
    } else if (item == QLatin1String("mnutx")) {
        QAction *tx = accion(QStringLiteral("keyTX"));
        tx->setChecked(!tx->isChecked());
        msActualizarEstadoEnvio();
    } else if (item == QLatin1String("mnuenviados")) {
        mnurestaurar_Click();
        paso() && abrir("frmHEnvios.Show");
    } else if (item == QLatin1String("mnuprogramar")) {
        mnurestaurar_Click();
        paso() && abrir("frmMenAuto.Show");
    } else if (item == QLatin1String("mnuenviar")) {
        mnurestaurar_Click();
        paso() && abrir("frmEnvio.Show");
    } else if (item == QLatin1String("mnurestaurar")) {
        mnurestaurar_Click();
    }
}

void mdiMain::msOcultar()
{
    if (!bandejaDisponible()) {
        // Without a notification area the window could never come back: it is minimised.
        showMinimized();
        return;
    }
    m_bandeja->show();
    m_enBandeja = true;
    hide();
}

void mdiMain::mnurestaurar_Click()
{
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    m_bandeja->hide();
    m_enBandeja = false;
    // A window the desktop holds minimised comes back only when asked as a normal window and
    // brought forward.
    showNormal();
    raise();
    activateWindow();
}

void mdiMain::mostrarMenuBandeja(const QPoint &pos)
{
    mnuopciones->popup(pos);
}

bool mdiMain::msPrepararSelector(const QString &key)
{
    return frmSelectDB::mostrarPreparado(key, this);
}

void mdiMain::importarManual()
{
    // The settings hold the last file chosen, imported already: only a file the user accepts
    // now is imported.
    if (!msPrepararSelector(QStringLiteral("keyImportar")))
        return;
    const AjustesImportacion a = LeerAjustesImportacion(false);
    // A cycle may have started while the chooser was open.
    if (!a.hayFichero() || permisos::Rechazar(permisos::Accion::ImportarManual, this))
        return;
    // The send window opens once the import is over, its rows stored.
    auto despues = [this] {
        estadoEnvio().bImportado = true;
        if (!m_cerrada && ComprobarAcceso(this))
            abrir("frmEnvio.Show");
    };
    if (TareaImportacion *importacion =
            msImportar(a.ruta, false, false, a.lista, a.agregarContactos)) {
        importacion->recordarListaEn(QStringLiteral("Import"));
        connect(importacion, &TareaImportacion::finished, this, despues);
    } else
        despues();
}

void mdiMain::importarContactos()
{
    if (!msPrepararSelector(QStringLiteral("keyImportarUser")))
        return;
    const AjustesImportacion a = LeerAjustesImportacion(true);
    // A cycle may have started while the chooser was open.
    if (!a.hayFichero() || permisos::Rechazar(permisos::Accion::ImportarContactos, this))
        return;
    auto despues = [this] {
        if (!m_cerrada)
            abrir("frmAbonados.Show");
    };
    if (TareaImportacion *importacion =
            msImportar(a.ruta, true, false, a.lista, a.agregarContactos)) {
        importacion->recordarListaEn(QStringLiteral("ImportUser"));
        connect(importacion, &TareaImportacion::finished, this, despues);
    } else
        despues();
}

void mdiMain::msRecarga()
{
    QWidget *owner = runtime::Forms::find<mdiMain>();
    try {
        const std::optional<QString> usuario = Canales::UsuarioPrincipal();
        if (!usuario) {
            runtime::MsgBox(QStringLiteral("No dispone de ninguna Cuenta en la aplicación"),
                            runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, owner);
            return;
        }
        // The user name goes into the address percent-encoded, whatever it holds.
        msAbrirURL(Canales::UrlRecarga(*usuario));
    } catch (const db::Error &e) {
        if (e.number() == db::kMissingFieldNumber)
            msBaseDatosNoValida();
    }
}

// ---- Routines other windows call by name ----------------------------------------------------

namespace {
template <class F> runtime::Forms::Action conVentana(F f)
{
    return [f](const QVariantList &args) -> QVariant {
        if (mdiMain *main = runtime::Forms::find<mdiMain>())
            return f(main, args);
        return {};
    };
}

const bool registered = [] {
    using runtime::Forms::registerAction;
    registerAction(QStringLiteral("mdiMain.msPrimeraVez"), [](const QVariantList &) {
        mdiMain::msPrimeraVez();
        return QVariant();
    });
    registerAction(QStringLiteral("mdiMain.msRecarga"), [](const QVariantList &) {
        mdiMain::msRecarga();
        return QVariant();
    });
    registerAction(QStringLiteral("mdiMain.msBaseDatosNoValida"), [](const QVariantList &) {
        msBaseDatosNoValida();
        return QVariant();
    });
    registerAction(QStringLiteral("mdiMain.msForzarEnvio"),
                   conVentana([](mdiMain *m, const QVariantList &) {
                       m->msForzarEnvio();
                       return QVariant();
                   }));
    registerAction(QStringLiteral("mdiMain.mnurestaurar_Click"),
                   conVentana([](mdiMain *m, const QVariantList &) {
                       m->mnurestaurar_Click();
                       return QVariant();
                   }));
    // The send window's switch picture sets the mark (its argument) and applies it; the send
    // window reads the mark back.
    registerAction(QStringLiteral("mdiMain.msActualizarEstadoEnvio"),
                   conVentana([](mdiMain *m, const QVariantList &args) {
                       if (!args.isEmpty())
                           m->accion(QStringLiteral("keyTX"))->setChecked(args.first().toBool());
                       m->msActualizarEstadoEnvio();
                       return QVariant();
                   }));
    registerAction(
        QStringLiteral("mdiMain.msEstadoEnvio"),
        conVentana([](mdiMain *m, const QVariantList &) { return QVariant(m->envioActivo()); }));
    return true;
}();
} // namespace
