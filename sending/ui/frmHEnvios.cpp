/*
 * Lists the history of sent messages and lets the user resend one row or delete all rows or those
 * before a date. msCargarHistorico clears the list and, when the order is newest first, shows a
 * first small block at once and then reads the rest in larger blocks on a zero-interval timer; any
 * other order is read whole before it is shown. Each block resumes after the last date and row key
 * read (m_ultimoRegistro, m_ultimoRowid), while m_mayorRowid keeps the highest key seen so rows
 * recorded later are appended alone. Rows recorded during a load are flagged in m_nuevas and added
 * by cargaTerminada once m_pendiente falls.
 */
#include "sending/ui/frmHEnvios.h"

#include "controls/ListaModel.h"
#include "controls/ListaVista.h"
#include "controls/MarcoHijo.h"
#include "controls/ShowHeaderIcon.h"
#include "runtime/Clock.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "sending/Caracteres.h"
#include "sending/Historico.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"
#include "shell/ui/ImageLists.h"

#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <string>
#include <utility>

namespace {

// Line break used to build the texts of the message boxes.
const QString kCRLF = QStringLiteral("\r\n");
// The date column shows cell 0; the hidden sort column also reads cell 0, through cellOfColumn.
constexpr int kColumnaFecha = 0;
constexpr int kColumnaOrdenFecha = 5;
// The row's own key in the history, kept beside its texts and never shown.
constexpr int kCeldaFila = 5;
// The first block is small so the newest rows show at once; each timer tick then reads kTramo
// rows, and completarCarga reads eight times that per statement.
constexpr int kPrimerTramo = 2000;
constexpr int kTramo = 25000;

// Rows keep the stored date once; the date column shows it the Spanish way and the hidden
// column as the fourteen digits it sorts by.
class HistoricoModel : public ListaModel
{
public:
    // leerFilas appends six cells per row: date, number, account, message, result and row key.
    explicit HistoricoModel(QObject *parent)
        : ListaModel({QStringLiteral("Enviado      "), QStringLiteral("Número"),
                      QStringLiteral("Cuenta (Remitente)"), QStringLiteral("Mensaje"),
                      QStringLiteral("Resultado"), QStringLiteral("id")},
                     6, parent)
    {}

protected:
    // Column 5 reads the stored date from cell 0, so cell 5 stays free for the row key, which no
    // column shows.
    int cellOfColumn(int column) const override
    {
        return column == kColumnaOrdenFecha ? kColumnaFecha : column;
    }
    QString display(int column, const QString &stored) const override
    {
        // A stored value shaped "yyyy-MM-dd HH:mm:ss" (at least 19 characters, dashes at positions
        // 4 and 7) is sliced directly; anything else goes through db::toDateTime.
        const bool iso = stored.size() >= 19 && stored.at(4) == QLatin1Char('-') &&
                         stored.at(7) == QLatin1Char('-');
        if (column == kColumnaFecha) {
            // Slicing turns "yyyy-MM-dd HH:mm:ss" into "dd/MM/yyyy HH:mm:ss"; characters past the
            // nineteenth are dropped.
            if (iso)
                return stored.mid(8, 2) + QLatin1Char('/') + stored.mid(5, 2) + QLatin1Char('/') +
                       stored.left(4) + QLatin1Char(' ') + stored.mid(11, 8);
            const QDateTime dt = db::toDateTime(stored);
            // A value that is neither ISO-shaped nor parseable is shown as stored.
            return dt.isValid() ? dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : stored;
        }
        if (column == kColumnaOrdenFecha) {
            const QDateTime dt = iso ? QDateTime() : db::toDateTime(stored);
            // An unparseable non-ISO date gets an empty key, so it sorts before every dated row in
            // ascending order.
            if (!iso)
                return dt.isValid() ? dt.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
            // Stripping the separators from the first 19 characters gives the same fourteen digits
            // as the "yyyyMMddHHmmss" format, so both kinds of stored dates sort together as plain
            // strings.
            QString digits = stored.left(19);
            digits.remove(QLatin1Char('-')).remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
            return digits;
        }
        return stored;
    }
};

} // namespace

frmHEnvios::frmHEnvios(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmHEnvios"));
    setWindowTitle(QStringLiteral("Dadovezo Enviados"));
    setWindowIcon(ImageLists::imageList4(12));

    modelo = new HistoricoModel(this);
    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(modelo);
    prepararLista(ListView1);
    // The last section does not stretch: repartirColumnas gives the message column whatever width
    // remains.
    ListView1->header()->setStretchLastSection(false);
    ListView1->setColumnHidden(kColumnaOrdenFecha, true);
    // The columns are fitted to the list's width and the rows' texts (see repartirColumnas).
    ListView1->viewport()->installEventFilter(this);
    // The number column's width depends on its longest text, so every reset and every appended
    // block refits the columns.
    connect(modelo, &QAbstractItemModel::modelReset, this, [this] { repartirColumnas(); });
    connect(modelo, &QAbstractItemModel::rowsInserted, this, [this] { repartirColumnas(); });

    Frame1 = new QGroupBox(QStringLiteral("Eliminación de Dadovezo Enviados"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Option1_0 = new QRadioButton(QStringLiteral("Todos"), Frame1);
    Option1_0->setObjectName(QStringLiteral("Option1_0"));
    Option1_1 = new QRadioButton(QStringLiteral("Fecha anterior a:"), Frame1);
    Option1_1->setObjectName(QStringLiteral("Option1_1"));
    txtfecha = new QDateEdit(Frame1);
    txtfecha->setObjectName(QStringLiteral("txtfecha"));
    txtfecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    txtfecha->setCalendarPopup(true);
    // The date for deleting older messages defaults to the runtime clock's today.
    txtfecha->setDate(runtime::Clock::instance().now().date());
    XPButton1 = new QPushButton(QStringLiteral("Eliminar mensajes segun selección"), Frame1);
    XPButton1->setObjectName(QStringLiteral("XPButton1"));
    XPButton2 = new QPushButton(QStringLiteral("&Reenviar Mensaje Seleccionado"), this);
    XPButton2->setObjectName(QStringLiteral("XPButton2"));
    cmdClose = new QPushButton(QStringLiteral("&Cerrar"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto *marco = new QGridLayout(Frame1);
    marco->addWidget(Option1_0, 0, 0);
    marco->addWidget(Option1_1, 1, 0);
    marco->addWidget(txtfecha, 1, 1);
    marco->addWidget(XPButton1, 0, 2, 2, 1);
    marco->setColumnStretch(3, 1);
    auto *botones = new QVBoxLayout;
    botones->addWidget(XPButton2);
    botones->addStretch();
    botones->addWidget(cmdClose);
    auto *pie = new QHBoxLayout;
    pie->addWidget(Frame1, 1);
    pie->addLayout(botones);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addLayout(pie);
    resize(sizeHint());

    // The date edit is usable only while "Fecha anterior a:" is chosen.
    connect(Option1_0, &QRadioButton::clicked, this,
            [this] { txtfecha->setEnabled(Option1_1->isChecked()); });
    connect(Option1_1, &QRadioButton::clicked, this,
            [this] { txtfecha->setEnabled(Option1_1->isChecked()); });
    connect(XPButton1, &QPushButton::clicked, this, [this] { XPButton1_Click(); });
    connect(XPButton2, &QPushButton::clicked, this, [this] { XPButton2_Click(); });
    // A double click resends the row, exactly as the button does.
    connect(ListView1, &QTreeView::doubleClicked, this, [this] { XPButton2_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cerrar(); });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { ListView1_ColumnClick(column); });

    // With interval 0 each tick runs after the event loop has handled pending events, so the
    // window stays responsive between blocks.
    m_tramos = new QTimer(this);
    m_tramos->setInterval(0);
    connect(m_tramos, &QTimer::timeout, this, [this] { cargarTramo(kTramo); });

    Option1_1->setChecked(true);
    txtfecha->setEnabled(true);
    // Newest first: the list keeps itself sorted by the hidden date key, descending.
    modelo->setSortState(kColumnaOrdenFecha, Qt::DescendingOrder);
    modelo->setSortingOn(true);
    msCargarHistorico();
    ShowHeaderIcon(modelo, kColumnaFecha, 1, true);
    // Another database opened: its history is the one shown.
    connect(&AppEvents::instance(), &AppEvents::databaseReopened, this,
            [this] { msCargarHistorico(); });
    // What is sent while the window is open is listed as it is recorded.
    connect(&AppEvents::instance(), &AppEvents::historyChanged, this, [this] {
        // During a load m_mayorRowid is not final yet, so new rows wait for cargaTerminada instead
        // of being read now.
        if (m_pendiente)
            m_nuevas = true;
        else
            anadirNuevas();
    });
}

void frmHEnvios::msCargarHistorico()
{
    m_tramos->stop();
    // The selection is remembered by the texts of columns 0 to 3 and kept until a later block lets
    // it be restored.
    m_seleccion.emplace(ListView1, QList<int>{0, 1, 2, 3});
    modelo->clear();
    m_ultimoRegistro.clear();
    m_ultimoRowid = 0;
    m_mayorRowid = 0;
    m_nuevas = false;
    // Stays true until a block returns fewer rows than asked or a read fails.
    m_pendiente = true;
    // Newest first is the order of the date index: the newest rows show at once and the older
    // ones follow a block at a time while the user can already work.
    if (modelo->sortColumn() == kColumnaOrdenFecha && modelo->sortOrder() == Qt::DescendingOrder) {
        cargarTramo(kPrimerTramo);
        // When the first block already held every row the timer never starts.
        if (m_pendiente)
            m_tramos->start();
    } else {
        // Any other order needs every row before it sorts correctly, so all blocks are read before
        // anything is drawn.
        completarCarga();
        modelo->endFill();
        volverASeleccion();
    }
}

void frmHEnvios::completarCarga()
{
    // Nothing to do when the load has already ended, as after every column click that follows a
    // full load.
    if (!m_pendiente)
        return;
    m_tramos->stop();
    // Read in large blocks and shown once at the end: the list is not drawn in between.
    while (m_pendiente)
        cargarTramo(kTramo * 8, false);
    // The list is drawn once, after the last block, because each block above is read with mostrar
    // false.
    modelo->endFill(true);
    cargaTerminada();
}

void frmHEnvios::cargaTerminada()
{
    // The flag is cleared before reading, so one burst of history changes appends once.
    if (std::exchange(m_nuevas, false))
        anadirNuevas();
}

void frmHEnvios::anadirNuevas()
{
    if (!cnBaseDatos().isOpen())
        return;
    try {
        // Only rows with a key above m_mayorRowid are read, and leerFilas raises it, so repeated
        // events never duplicate rows; recordar false leaves the block resume point where it was.
        leerFilas(*historico::Posteriores(cnBaseDatos(), m_mayorRowid), false);
    } catch (const db::Error &) {
        // The rows read so far join the list; the others show when it is next read whole.
    }
    modelo->endFillInPlace();
}

void frmHEnvios::volverASeleccion()
{
    // Once the remembered row is found again, later blocks stop looking for it.
    if (m_seleccion && m_seleccion->volver())
        m_seleccion.reset();
}

void frmHEnvios::cargarTramo(int limite, bool mostrar)
{
    // A closed database ends the load with what is listed.
    if (!cnBaseDatos().isOpen()) {
        m_pendiente = false;
        return;
    }
    // Rows are found again by their date and row number, so every block is a statement of its
    // own and no read stays open between blocks.
    const bool primero = m_ultimoRegistro.isNull();
    int leidas = 0;
    try {
        leidas = leerFilas(*(primero ? historico::Fechados(cnBaseDatos(), limite)
                                     : historico::FechadosDespues(
                                           cnBaseDatos(), QString::fromUtf8(m_ultimoRegistro),
                                           m_ultimoRowid, limite)),
                           true);
        // A short block means the dated rows are exhausted, so the undated ones are added right
        // after them in the same step.
        if (leidas < limite) {
            // Rows without a date (the program never writes them) go last, as the date order
            // puts them.
            leerFilas(*historico::SinFecha(cnBaseDatos()), false);
        }
    } catch (const db::Error &) {
        // What was read stays listed; the rest cannot be read.
        m_pendiente = false;
        m_tramos->stop();
        // On a failed read the list still shows what was read; completarCarga calls cargaTerminada
        // itself after its loop, hence the mostrar test.
        modelo->endFill(true);
        if (mostrar)
            cargaTerminada();
        return;
    }
    // With limite 2000, a block of 1500 rows ends the load; exactly 2000 leaves it pending, and
    // the next block, possibly empty, ends it.
    if (leidas < limite) {
        m_pendiente = false;
        m_tramos->stop();
    }
    if (mostrar) {
        // A timer block is drawn at once and the remembered selection is tried again.
        modelo->endFill(true);
        volverASeleccion();
        if (!m_pendiente)
            cargaTerminada();
    }
}

int frmHEnvios::leerFilas(db::Cursor &filas, bool recordar)
{
    auto celda = [this, &filas](int i) {
        const QByteArrayView v = filas.text(i);
        modelo->appendCell(v.data(), int(v.size()));
    };
    int leidas = 0;
    QByteArray ultimo;
    while (filas.next()) {
        celda(0);
        celda(1);
        // The account's sender as it was when sent, else the account's number.
        celda(filas.isNull(2) ? 3 : 2);
        celda(4);
        celda(5);
        celda(6);
        // Kept across block reads and appended rows alike, so anadirNuevas knows where newer rows
        // start.
        m_mayorRowid = qMax(m_mayorRowid, filas.integer(6));
        ++leidas;
        // Only block reads move the resume point, to the last row of the block, which is the
        // oldest in date order.
        if (recordar) {
            ultimo = filas.text(0).toByteArray();
            m_ultimoRowid = filas.integer(6);
        }
    }
    // An empty read keeps the previous resume point.
    if (recordar && leidas > 0)
        m_ultimoRegistro = ultimo;
    return leidas;
}

// Accepts padded or unpadded day and month, for example "05/03/yyyy" or "5/3/yyyy".
bool frmHEnvios::EsFecha(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("dd/MM/yyyy")).isValid() ||
           QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy")).isValid();
}

void frmHEnvios::ListView1_ColumnClick(int column)
{
    // Every row is read first, so the sort covers the whole history and not just the blocks loaded
    // so far.
    completarCarga();
    const int k = modelo->sortColumn();
    // A click on the date header counts as the same column as its hidden key: sorted newest first,
    // it turns ascending; a new column always starts ascending.
    const bool mismaColumna = column == k || (column == kColumnaFecha && k == kColumnaOrdenFecha);
    const Qt::SortOrder orden =
        mismaColumna
            ? (modelo->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder)
            : Qt::AscendingOrder;
    // The date is sorted by its fourteen-digit key, not by its "dd/MM/yyyy" text, which would
    // order by day.
    const int columna = column == kColumnaFecha ? kColumnaOrdenFecha : column;
    modelo->sort(columna, orden);
    // The hidden sort key of the date column keeps no arrow of its own.
    mostrarOrden(modelo, columna == kColumnaOrdenFecha ? kColumnaFecha : columna, orden,
                 kColumnaOrdenFecha);
    volverASeleccion();
}

void frmHEnvios::XPButton2_Click()
{
    const QModelIndexList filas = ListView1->selectionModel()->selectedRows();
    if (filas.isEmpty())
        return;
    const int fila = filas.first().row();
    const QString numero = modelo->text(fila, 1);
    const QString texto = modelo->text(fila, 3);
    // The key is read from the stored cell, because no visible column shows it.
    const qint64 clave = modelo->cell(fila, kCeldaFila).toLongLong();
    // An older version recorded texts it could not send whole: such a one goes no more.
    if (const std::optional<QString> rechazo =
            Caracteres::Rechazo(QStringLiteral("El Mensaje"), texto)) {
        runtime::MsgBox(*rechazo, runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    const QString pregunta =
        QStringLiteral("¿Seguro que desea Reenviar el Mensaje Seleccionado? ") + kCRLF + kCRLF +
        QStringLiteral("Mensaje: ") + texto + kCRLF + QStringLiteral("Número: ") + numero + kCRLF +
        QStringLiteral("De fecha : ") + modelo->text(fila, 0);
    // Button 2, No, is the default, as in every other question here.
    if (runtime::MsgBox(pregunta, runtime::Icon::Exclamation, runtime::Buttons::YesNo, {}, 2,
                        this) != runtime::Answer::Yes)
        return;
    // The row is found by its key: the one the user chose, as it went.
    historico::Reenvio reenvio;
    try {
        // Reenviar works from the key alone, so a row deleted elsewhere after the list was read
        // comes back as Borrado.
        reenvio = historico::Reenviar(cnBaseDatos(), clave);
    } catch (const db::Error &e) {
        runtime::MsgBox(QStringLiteral("Error reenviando el mensaje: ") + e.description(),
                        runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    switch (reenvio) {
    case historico::Reenvio::Encolado:
        // The outbox windows are told to read the outbox again, since it now holds the message.
        Q_EMIT AppEvents::instance().outboxChanged();
        runtime::MsgBox(
            QStringLiteral("El mensaje está listo para enviar en la Bandeja de Salida") + kCRLF +
                QStringLiteral("si tiene activado el Modo Transmisor el mensaje se "
                               "enviará en unos segundos."),
            runtime::Icon::Information, runtime::Buttons::OK, {}, 1, this);
        break;
    case historico::Reenvio::Borrado:
        runtime::MsgBox(QStringLiteral("El mensaje ya no está en el Histórico de Envíos: no se ha "
                                       "reenviado"),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        break;
    case historico::Reenvio::DestinoNoValido:
        runtime::MsgBox(QStringLiteral("No se ha podido reenviar el mensaje"),
                        runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        break;
    }
}

void frmHEnvios::XPButton1_Click()
{
    // With neither option checked the button does nothing.
    if (Option1_0->isChecked())
        msBorrarTodos();
    else if (Option1_1->isChecked())
        msBorrarAnteriores();
}

void frmHEnvios::errorAlBorrar(const db::Error &e)
{
    runtime::MsgBox(QStringLiteral("Error eliminando los mensajes: ") + e.description(),
                    runtime::Icon::Critical, runtime::Buttons::OK, {}, 1, this);
}

void frmHEnvios::msBorrarAnteriores()
{
    // The text comes from the date edit, so EsFecha fails only when the edit holds no valid date.
    const QString fecha = txtfecha->date().toString(QStringLiteral("dd/MM/yyyy"));
    if (!EsFecha(fecha)) {
        runtime::MsgBox(
            QStringLiteral("Fecha no válida, por favor introduzca la fecha en formato dd/mm/yyyy"),
            runtime::Icon::Exclamation, runtime::Buttons::OK, {}, 1, this);
        return;
    }
    if (runtime::MsgBox(
            QStringLiteral("Se van a elminar todos los mensajes con fecha anterior a ") + fecha +
                kCRLF + kCRLF + QStringLiteral("¿Está seguro de elminar estos mensajes?"),
            runtime::Icon::Question, runtime::Buttons::YesNo, {}, 2, this) != runtime::Answer::Yes)
        return;
    try {
        // The chosen date is parsed again from the same "dd/MM/yyyy" text that was checked and
        // shown in the question.
        historico::BorrarAnteriores(cnBaseDatos(),
                                    QDate::fromString(fecha, QStringLiteral("dd/MM/yyyy")));
    } catch (const db::Error &e) {
        // The table stays as it was; the list is read again all the same.
        errorAlBorrar(e);
    }
    // The list is read again whether the delete succeeded or failed, so it shows the table as it
    // now is.
    msCargarHistorico();
}

void frmHEnvios::msBorrarTodos()
{
    if (runtime::MsgBox(QStringLiteral("Está seguro de querer eliminar todos los mensajes "
                                       "enviados del histórico?"),
                        // No by default, as every other delete: Enter must not empty the
                        // whole history.
                        runtime::Icon::Question, runtime::Buttons::YesNo, {}, 2,
                        this) != runtime::Answer::Yes)
        return;
    try {
        historico::BorrarTodo(cnBaseDatos());
    } catch (const db::Error &e) {
        // As above.
        errorAlBorrar(e);
    }
    msCargarHistorico();
}

void frmHEnvios::repartirColumnas()
{
    // The date and the number are read whole or not at all: they take what their texts need,
    // the account and the result what their headers need, and the message the rest.
    const QFontMetrics fm(ListView1->font());
    // The width added to each measured text: twice the focus frame's horizontal margin plus one,
    // and six more pixels.
    const int margen = 2 * (ListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 6;
    QHeaderView *cabecera = ListView1->header();
    auto texto = [&](const QString &t) { return fm.horizontalAdvance(t) + margen; };
    // The sample stands for the widest possible shown date; the header wins when it is wider.
    const int fecha =
        qMax(cabecera->sectionSizeHint(0), texto(QStringLiteral("00/00/0000 00:00:00")));
    int numero = cabecera->sectionSizeHint(1);
    // A negative index means no number to measure, and the header alone sets the width.
    const int largo = modelo->longestCell(1);
    if (largo >= 0) {
        const QString mas = modelo->storedCell(largo, 1);
        // The longest number is also measured as that many zeros, so a font whose digits vary in
        // width still fits it.
        numero = qMax(numero, qMax(texto(mas), texto(QString(mas.size(), QLatin1Char('0')))));
    }
    const int cuenta = cabecera->sectionSizeHint(2);
    const int resultado = cabecera->sectionSizeHint(4);
    // The remainder may be negative on a narrow list; the message column still keeps its header's
    // width.
    const int resto = ListView1->viewport()->width() - fecha - numero - cuenta - resultado;
    ListView1->setColumnWidth(0, fecha);
    ListView1->setColumnWidth(1, numero);
    ListView1->setColumnWidth(2, cuenta);
    ListView1->setColumnWidth(3, qMax(cabecera->sectionSizeHint(3), resto));
    ListView1->setColumnWidth(4, resultado);
}

bool frmHEnvios::eventFilter(QObject *watched, QEvent *event)
{
    // Only viewport resizes refit the columns; the event still goes on to the base filter.
    if (watched == ListView1->viewport() && event->type() == QEvent::Resize)
        repartirColumnas();
    return QWidget::eventFilter(watched, event);
}

void frmHEnvios::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    seguirMarco(this, [this] { colocar(); });
}

void frmHEnvios::colocar()
{
    auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget());
    // A maximized or minimized frame keeps its place; only a normal one is moved 60 twips from the
    // corner.
    if (!sub || sub->isMaximized() || sub->isMinimized())
        return;
    sub->move(runtime::Twips::toPixels(60), runtime::Twips::toPixels(60));
}

void frmHEnvios::cerrar()
{
    // Inside the main window the frame is closed, so the frame goes with the form.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

QSize frmHEnvios::sizeHint() const
{
    // The size is set in twips and converted to pixels for the screen.
    return runtime::Twips::toPixels(QSize(10200, 6600));
}

namespace {
// Registered once while the program starts, so the action named "frmHEnvios.Show" opens this
// window as a child.
const bool registrado =
    runtime::Forms::registerAction(QStringLiteral("frmHEnvios.Show"), [](const QVariantList &) {
        runtime::Forms::showChild(runtime::Forms::get<frmHEnvios>());
        return QVariant();
    });
} // namespace
