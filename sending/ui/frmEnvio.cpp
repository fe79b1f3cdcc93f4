#include "sending/ui/frmEnvio.h"

#include "addressbook/Destinatarios.h"
#include "controls/ListaModel.h"
#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "controls/ShowHeaderIcon.h"
#include "controls/XPButton.h"
#include "controls/crtAutoComplete.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Settings.h"
#include "runtime/Twips.h"
#include "sending/Outbox.h"
#include "sending/PlatformService.h"
#include "sending/mdoSendQuadrel.h"
#include "sending/ui/frmSelecMenPro.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The list's sort direction outlives the window: it flips on every header click for the rest
// of the program's run. 0 unset, 1 on (descending), 2 off.
int s_ordenBandeja = 0;

// The switch picture: a lit green lamp while sending is on, a red one while it is off.
QPixmap imagenEnvio(bool activo)
{
    const int side = 32;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = activo ? QColor(0, 160, 0) : QColor(200, 0, 0);
    QRadialGradient glow(QPointF(12, 11), 16);
    glow.setColorAt(0, color.lighter(170));
    glow.setColorAt(1, color);
    p.setBrush(glow);
    p.setPen(QPen(color.darker(150), 1.5));
    p.drawEllipse(QRectF(3, 3, side - 6, side - 6));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    if (activo) {
        p.drawLine(QPointF(10, 16), QPointF(14, 21));
        p.drawLine(QPointF(14, 21), QPointF(22, 11));
    } else {
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    }
    return pixmap;
}

QString textoSaldo(const QVariant &saldo)
{
    // No balance is known until the platform has given one: nought credits would be a guess.
    if (saldo.isNull())
        return QStringLiteral("Saldo desconocido");
    const double v = saldo.toDouble();
    // The balance reads as the user's locale writes numbers: a comma before any decimals.
    return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" Créditos");
}

// "Dd/Mm hh:Nn:ss" of a stored date and time.
QString fechaBandeja(const char *text, int length)
{
    // The stored form is "yyyy-MM-dd HH:mm:ss": cut it up rather than parse a million dates.
    if (length >= 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ') {
        char out[14] = {text[8],  text[9], '/',      text[5],  text[6], ' ',      text[11],
                        text[12], ':',     text[14], text[15], ':',     text[17], text[18]};
        return QString::fromLatin1(out, 14);
    }
    const QDateTime dt = db::toDateTime(QString::fromUtf8(text, length));
    return dt.isValid() ? dt.toString(QStringLiteral("dd/MM HH:mm:ss"))
                        : QString::fromUtf8(text, length);
}

class LabelDobleClic : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> alDobleClic;

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        if (alDobleClic)
            alDobleClic();
    }
};

} // namespace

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
    modelo = new ListaModel({QStringLiteral("Id"), QStringLiteral("Fecha"),
                             QStringLiteral("Destinatario"), QStringLiteral("Cuenta (Remitente)"),
                             QStringLiteral("Mensaje")},
                            5, this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(modelo);
    prepararLista(ListView1);
    const int anchos[] = {700, 1500, 1800, 2200};
    for (int i = 0; i < 4; ++i)
        ListView1->setColumnWidth(i, runtime::Twips::toPixels(anchos[i]));
    lblcont = new QLabel(this);
    lblcont->setObjectName(QStringLiteral("lblcont"));

    auto *switchPicture = new LabelDobleClic(this);
    imgmt = switchPicture;
    imgmt->setObjectName(QStringLiteral("imgmt"));
    imgmt->setToolTip(QStringLiteral("Doble click para activar/desactivar envío"));
    switchPicture->alDobleClic = [this] { imgmt_DblClick(); };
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
    // Whichever window is in front: an account the user cannot see in the box cannot be used.
    connect(&AppEvents::instance(), &AppEvents::accountsChanged, this,
            [this] { msCargarCanales(); });

    Form_Load();
}

frmEnvio::~frmEnvio() = default;

void frmEnvio::Form_Load()
{
    m_avisarErrores = true;
    iCanal = -1;
    iLongTextos = 0;
    sAvisoTextos.clear();
    msCargarCanales();
    if (m_descargado) {
        m_avisarErrores = false;
        return;
    }
    msAbrirBandeja();
    reflejarEnvio();
    m_cuenta = 0;
    msCargarBandeja();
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

void frmEnvio::msCargarCanales()
{
    try {
        db::Recordset rs = outbox::Cuentas(cnBaseDatos());
        if (rs.RecordCount() == 0 && !m_enPrimeraVez) {
            // The first-run setup may store the first account while this window is still
            // loading, before anyone can reach it by name: it is read again here.
            QPointer<frmEnvio> self(this);
            m_enPrimeraVez = true;
            try {
                runtime::Forms::run(QStringLiteral("mdiMain.msPrimeraVez"));
            } catch (...) {
                if (self)
                    m_enPrimeraVez = false;
                throw;
            }
            if (!self)
                return;
            m_enPrimeraVez = false;
            rs = outbox::Cuentas(cnBaseDatos());
        }
        if (rs.RecordCount() > 0) {
            if (ImageCombo1->count() > 0) {
                // With entries but none selected the chosen account stays what it was.
                const int elegido = canalSeleccionado();
                if (elegido >= 0)
                    iCanal = elegido;
                ImageCombo1->clear();
            }
            const QIcon icono = ImageLists::imageList4(19);
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
                const int canal = int(rs.integer(QStringLiteral("Canal")));
                QString texto = rs.text(QStringLiteral("Nombre")) + QStringLiteral("   (") +
                                textoSaldo(rs.field(QStringLiteral("Saldo"))) + QLatin1Char(')');
                const QString remitente = rs.text(QStringLiteral("Remitente")).trimmed();
                if (!remitente.isEmpty())
                    texto += QStringLiteral("  Remitente: ") + remitente;
                ImageCombo1->addItem(icono, texto, QStringLiteral("c") + QString::number(canal));
                const int textos = int(rs.text(QStringLiteral("tini")).size() +
                                       rs.text(QStringLiteral("tfin")).size());
                if (iCanal == -1 && rs.integer(QStringLiteral("Principal")) == 1) {
                    ImageCombo1->setCurrentIndex(ImageCombo1->count() - 1);
                    iCanal = canal;
                    iLongTextos = textos;
                } else if (canal == iCanal) {
                    ImageCombo1->setCurrentIndex(ImageCombo1->count() - 1);
                    iLongTextos = textos;
                }
            }
        }
        sAvisoTextos = iLongTextos >= 1 ? QStringLiteral(" Incluye textos inicio/fin") : QString();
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
    const QString clave = ImageCombo1->currentData().toString();
    if (ImageCombo1->currentIndex() < 0 || !clave.startsWith(QLatin1Char('c')))
        return -1;
    bool ok = false;
    const int canal = clave.mid(1).toInt(&ok);
    return ok ? canal : -1;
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
    const int n = int(txtMensaje->toPlainText().size()) + iLongTextos;
    lblCaracteres->setText(QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + sAvisoTextos);
    lblmas->setVisible(n > PlatformService::kCaracteresSms);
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
        // Leaving the account box is when the choice counts (the popup opening is not leaving).
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
            msCargarCanales();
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
    QApplication::processEvents();
    if (!self)
        return;
    auto restaurar = [this, &antes] { cmdAnadir->setCursor(antes); };

    txtDestinos->setText(crtAutoComplete1->Texto());
    lblCaracteres->clear();
    const QString mensaje = txtMensaje->toPlainText();
    if (mensaje.trimmed().isEmpty()) {
        restaurar();
        return;
    }
    if (txtDestinos->text().trimmed().isEmpty()) {
        runtime::MsgBox(QStringLiteral("No seleccionó destinatarios para este mensaje .."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        restaurar();
        return;
    }
    // Messages go out through an account that exists: with none selected (or one deleted
    // meanwhile) nothing is queued, rather than rows no account will ever send.
    const int canal = canalSeleccionado();
    bool existe = false;
    try {
        existe = canal >= 0 && outbox::ExisteCuenta(cnBaseDatos(), canal);
    } catch (const db::Error &) {
        existe = false;
    }
    if (!existe) {
        runtime::MsgBox(QStringLiteral("No ha seleccionado ninguna Cuenta para este mensaje .."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        restaurar();
        return;
    }

    const bool soloContactos = outbox::SoloContactos(cnBaseDatos());
    const outbox::Resultado r =
        outbox::Anadir(cnBaseDatos(), txtDestinos->text(), mensaje, canal, soloContactos);
    if (!self)
        return;
    if (r.encolados > 0) {
        // What the boxes held went out: a message taken back for change is queued again.
        m_retirado.reset();
        Q_EMIT AppEvents::instance().outboxChanged();
    }

    msAbrirBandeja();
    if (!self)
        return;
    txtDestinos->setText(r.rechazados);
    if (r.rechazados.isEmpty())
        txtMensaje->clear();
    crtAutoComplete1->setTexto(r.rechazados);
    m_avisarErrores = true;
    msCargarBandeja();
    m_avisarErrores = false;
    restaurar();
}

void frmEnvio::cmdAbonados_Click()
{
    sDestinos.clear();
    runtime::Forms::run(QStringLiteral("frmSeleccion.ShowModal"));
    txtDestinos->setText(sDestinos);
    crtAutoComplete1->setTexto(txtDestinos->text());
}

// ---------------------------------------------------------------------------------------------
// Outbox list

void frmEnvio::msAbrirBandeja()
{
    m_cuenta = -1;
    QApplication::processEvents();
}

void frmEnvio::rellenarLista()
{
    const std::unique_ptr<db::Cursor> cursor = outbox::LeerBandeja(cnBaseDatos());
    db::Cursor &filas = *cursor;
    modelo->clear(qMax(0, m_cuenta));
    auto celda = [this, &filas](int i) {
        const QByteArrayView v = filas.text(i);
        modelo->appendCell(v.data(), int(v.size()));
    };
    QByteArray cuenta;
    try {
        while (filas.next()) {
            celda(0);
            const QByteArrayView fecha = filas.text(1);
            modelo->appendCell(fechaBandeja(fecha.data(), int(fecha.size())));
            celda(4);
            cuenta = filas.text(2).toByteArray().trimmed();
            const QByteArray remitente = filas.text(3).toByteArray().trimmed();
            if (!remitente.isEmpty())
                cuenta += " (" + remitente + ")";
            modelo->appendCell(cuenta.constData(), int(cuenta.size()));
            celda(5);
        }
    } catch (const db::Error &) {
        modelo->endFill();
        throw;
    }
    modelo->endFill();
}

void frmEnvio::msCargarBandeja()
{
    try {
        const int filas = outbox::Pendientes(cnBaseDatos());
        if (filas == 0) {
            if (modelo->rowCount() > 0)
                modelo->clear();
            m_cuenta = 0;
        } else if (filas != m_cuenta) {
            m_cuenta = filas;
            rellenarLista();
        }
        lblcont->setText(filas < 1 ? QString()
                                   : QString::number(filas) +
                                         QStringLiteral(" mensajes listos para enviar"));
    } catch (const db::Error &e) {
        // The timer and the row commands keep the list as it was; opening the window and
        // queuing say why the outbox cannot be read.
        if (m_avisarErrores)
            runtime::MsgBox(QStringLiteral("Encontrado Error: ") + e.description(),
                            runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
    }
}

void frmEnvio::msActualizaLista()
{
    msAbrirBandeja();
    m_cuenta = -1;
    msCargarBandeja();
}

int frmEnvio::filaSeleccionada() const
{
    const QModelIndexList filas = ListView1->selectionModel()->selectedRows();
    return filas.isEmpty() ? -1 : filas.first().row();
}

QString frmEnvio::preguntaFila(const QString &inicio, int fila) const
{
    return inicio + kCRLF + QStringLiteral("Mensaje: ") + modelo->text(fila, 4) + kCRLF +
           QStringLiteral("Terminal: ") + modelo->text(fila, 2) + kCRLF +
           QStringLiteral("De fecha : ") + modelo->text(fila, 1);
}

bool frmEnvio::confirmarFila(const QString &inicio, int fila)
{
    return runtime::MsgBox(preguntaFila(inicio, fila), runtime::Icon::Exclamation,
                           runtime::Buttons::YesNo, {}, 2, this) == runtime::Answer::Yes;
}

// The outbox changed under the list: the others hear of it and the list is read again.
void frmEnvio::bandejaCambiada()
{
    Q_EMIT AppEvents::instance().outboxChanged();
    msCargarBandeja();
    QApplication::processEvents();
}

void frmEnvio::cmdEliminar_Click()
{
    const int fila = filaSeleccionada();
    if (fila < 0)
        return;
    const QString id = modelo->text(fila, 0);
    if (!confirmarFila(QStringLiteral("¿Realmente desea eliminar el "), fila))
        return;
    try {
        outbox::Eliminar(cnBaseDatos(), id);
    } catch (const db::Error &) {
        return;
    }
    bandejaCambiada();
}

void frmEnvio::cmdEliminarTodos_Click()
{
    if (runtime::MsgBox(
            QStringLiteral(
                "¿Realmente desea eliminar todos los mensajes de la Bandeja de Salida?") +
                kCRLF,
            runtime::Icon::Exclamation, runtime::Buttons::YesNo, {}, 2,
            this) != runtime::Answer::Yes)
        return;
    try {
        outbox::Vaciar(cnBaseDatos());
    } catch (const db::Error &) {
        return;
    }
    bandejaCambiada();
}

void frmEnvio::cmdModificar_Click()
{
    const int fila = filaSeleccionada();
    if (fila < 0)
        return;
    const QString id = modelo->text(fila, 0);
    if (!confirmarFila(QStringLiteral("Desea modificar el "), fila))
        return;
    if (id.isEmpty())
        return;
    // The boxes hold one message: one taken back before and not queued again leaves them now,
    // so it goes back to the outbox first.
    devolverRetirado();
    try {
        std::optional<outbox::Retirado> r = outbox::Retirar(cnBaseDatos(), id.toLongLong());
        if (!r)
            return;
        const QString abonado = r->fila.value(2).toString();
        txtDestinos->setText(abonado);
        crtAutoComplete1->setTexto(abonado);
        txtMensaje->setPlainText(r->fila.value(3).toString());
        m_retirado = std::move(r);
    } catch (const db::Error &) {
        return;
    }
    bandejaCambiada();
}

void frmEnvio::devolverRetirado()
{
    if (!m_retirado)
        return;
    try {
        outbox::Devolver(cnBaseDatos(), *m_retirado);
    } catch (const db::Error &e) {
        msLog(QStringLiteral("No se pudo devolver el mensaje a la Bandeja de Salida --> ") +
              m_retirado->fila.value(2).toString() + QStringLiteral(" (") + e.description() +
              QLatin1Char(')'));
        return;
    }
    m_retirado.reset();
    Q_EMIT AppEvents::instance().outboxChanged();
}

void frmEnvio::ListView1_ColumnClick(int column)
{
    const Qt::SortOrder orden = alternarOrden(s_ordenBandeja);
    modelo->sort(column, orden);
    mostrarOrden(modelo, column, orden);
}

// ---------------------------------------------------------------------------------------------
// Commands

void frmEnvio::cmdEnviar_Click()
{
    QPointer<frmEnvio> self(this);
    cmdAnadir_Click();
    if (!self)
        return;
    if (!bEnviando) {
        cmdEnviar->setCursor(Qt::BusyCursor);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        runtime::Forms::run(QStringLiteral("mdiMain.msForzarEnvio"));
        QApplication::restoreOverrideCursor();
        if (!self)
            return;
        msAbrirBandeja();
        msCargarBandeja();
        msCargarCanales();
        if (!self)
            return;
    }
    cmdEnviar->setEnabled(envioActivo());
    cmdEnviar->unsetCursor();
}

void frmEnvio::cmdSaldo_MouseDown()
{
    const int canal = canalSeleccionado();
    if (canal < 0) {
        runtime::MsgBox(QStringLiteral("No ha seleccionado ninguna Cuenta .."),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    const QString resultado = SendAutCuenta(qint16(canal));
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

bool frmEnvio::envioActivo() const
{
    // The main window's menu holds the switch while the program runs; without it, the stored
    // setting is the state.
    const QVariant estado = runtime::Forms::run(QStringLiteral("mdiMain.msEstadoEnvio"));
    if (estado.isValid())
        return estado.toBool();
    return runtime::Settings::get(QStringLiteral("Tr"), QStringLiteral("Activo"),
                                  QStringLiteral("1"))
               .trimmed()
               .toInt() != 0;
}

void frmEnvio::reflejarEnvio()
{
    msEstadoEnvio(envioActivo());
}

void frmEnvio::msEstadoEnvio(bool activo)
{
    cmdEnviar->setEnabled(activo);
    lmt->setText(activo ? QStringLiteral("Envío de SMS Activado")
                        : QStringLiteral("Envío de SMS Desactivado"));
    QPalette paleta = lmt->palette();
    paleta.setColor(QPalette::WindowText, activo ? QColor(0, 128, 0) : QColor(255, 0, 0));
    lmt->setPalette(paleta);
    imgmt->setPixmap(imagenEnvio(activo));
    imgmt->setProperty("imagen", activo ? 1 : 2);
}

void frmEnvio::imgmt_DblClick()
{
    const bool activar = !envioActivo();
    // The main window's menu item, tray item and setting follow; without a main window the
    // setting alone holds the switch.
    if (runtime::Forms::run(QStringLiteral("mdiMain.msEstadoEnvio")).isValid())
        runtime::Forms::run(QStringLiteral("mdiMain.msActualizarEstadoEnvio"), {activar});
    else
        runtime::Settings::set(QStringLiteral("Tr"), QStringLiteral("Activo"),
                               activar ? QStringLiteral("1") : QStringLiteral("0"));
    msEstadoEnvio(activar);
}

void frmEnvio::Timer1_Timer()
{
    msCargarBandeja();
    reflejarEnvio();
    QApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// Window

void frmEnvio::cerrar()
{
    m_descargado = true;
    Timer1->stop();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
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
            connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *activa) {
                if (activa && activa == parentWidget())
                    colocarAlActivar();
            });
            if (area->activeSubWindow() == sub)
                colocarAlActivar();
        }
    }
}

void frmEnvio::colocarAlActivar()
{
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!sub || sub->isMaximized() || sub->isMinimized())
        return;
    sub->move(runtime::Twips::toPixels(100), runtime::Twips::toPixels(100));
    QApplication::processEvents();
}

void frmEnvio::colocarAlCambiarTamano()
{
    centrarMarco(this);
}

// ---------------------------------------------------------------------------------------------
// Routines other windows call by name

QSize frmEnvio::sizeHint() const
{
    return runtime::Twips::toPixels(QSize(11400, 8400));
}

namespace {

const bool registrado = [] {
    using runtime::Forms::registerAction;
    registerAction(QStringLiteral("frmEnvio.Show"), [](const QVariantList &) {
        frmEnvio *form = runtime::Forms::get<frmEnvio>();
        if (form->descargado()) {
            runtime::Forms::unload<frmEnvio>();
            return QVariant(false);
        }
        runtime::Forms::showChild(form);
        return QVariant(true);
    });
    registerAction(QStringLiteral("frmEnvio.msCargarCanales"), [](const QVariantList &) {
        if (frmEnvio *form = runtime::Forms::find<frmEnvio>())
            form->msCargarCanales();
        return QVariant();
    });
    registerAction(QStringLiteral("frmEnvio.msActualizaLista"), [](const QVariantList &) {
        if (frmEnvio *form = runtime::Forms::find<frmEnvio>())
            form->msActualizaLista();
        return QVariant();
    });
    registerAction(QStringLiteral("frmEnvio.devolverRetirado"), [](const QVariantList &) {
        if (frmEnvio *form = runtime::Forms::find<frmEnvio>())
            form->devolverRetirado();
        return QVariant();
    });
    registerAction(QStringLiteral("frmEnvio.msEstadoEnvio"), [](const QVariantList &args) {
        if (frmEnvio *form = runtime::Forms::find<frmEnvio>())
            form->msEstadoEnvio(args.value(0).toBool());
        return QVariant();
    });
    registerAction(QStringLiteral("frmEnvio.txtMensaje_cambiar"), [](const QVariantList &) {
        if (frmEnvio *form = runtime::Forms::find<frmEnvio>())
            form->txtMensaje_cambiar();
        return QVariant();
    });
    return true;
}();

} // namespace
