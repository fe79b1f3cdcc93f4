#include "controls/ctrNumberPick.h"

#include "runtime/Twips.h"
#include "shell/ValoresTexto.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

QToolButton *flecha(QWidget *parent, const char *name, Qt::ArrowType arrow)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setArrowType(arrow);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    button->setAutoRepeat(true);
    return button;
}

} // namespace

ctrNumberPick::ctrNumberPick(QWidget *parent)
    : QWidget(parent), txtNumber(new QLineEdit(this)), UpDown1(new QWidget(this))
{
    setObjectName(QStringLiteral("ctrNumberPick"));
    txtNumber->setObjectName(QStringLiteral("txtNumber"));
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    txtNumber->setInputMethodHints(Qt::ImhDigitsOnly);
    txtNumber->installEventFilter(this);
    setFocusProxy(txtNumber);

    auto *arriba = flecha(UpDown1, "UpDown1Up", Qt::UpArrow);
    auto *abajo = flecha(UpDown1, "UpDown1Down", Qt::DownArrow);
    auto *pila = new QVBoxLayout(UpDown1);
    pila->setContentsMargins(0, 0, 0, 0);
    pila->setSpacing(0);
    pila->addWidget(arriba);
    pila->addWidget(abajo);
    UpDown1->resize(runtime::Twips::toPixels(240), txtNumber->sizeHint().height());
    setMinimumHeight(txtNumber->minimumSizeHint().height());
    // One line high in any layout, however tall the panel that holds it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(sizeHint());

    connect(txtNumber, &QLineEdit::textChanged, this, [this] { txtNumber_Change(); });
    connect(arriba, &QToolButton::clicked, this, [this] { UpDown1_UpClick(); });
    connect(abajo, &QToolButton::clicked, this, [this] { UpDown1_DownClick(); });
}

QString ctrNumberPick::Valor() const
{
    return txtNumber->text();
}

void ctrNumberPick::setValor(const QString &value)
{
    txtNumber->setText(value);
}

bool ctrNumberPick::Enabled() const
{
    return txtNumber->isEnabled();
}

void ctrNumberPick::txtNumber_Change()
{
    // A text that is no number counts as too great, so an emptied box shows MaxValue. Each
    // replacement is itself a change and runs this step nested, raising Change once more.
    const std::optional<double> value = valorNumerico(txtNumber->text());
    if (!value || *value > m_maxValue)
        txtNumber->setText(QString::number(m_maxValue));
    // With crossed bounds the two replacements would undo each other without end; the upper
    // bound wins then.
    const std::optional<double> now = valorNumerico(txtNumber->text());
    if (m_minValue <= m_maxValue && now && *now < m_minValue)
        txtNumber->setText(QString::number(m_minValue));
    Q_EMIT Change();
}

void ctrNumberPick::UpDown1_DownClick()
{
    // What the arrows step from: the text rounded the way a 16-bit conversion does.
    const std::optional<qint16> value = enteroCorto(txtNumber->text());
    if (value && *value > m_minValue)
        txtNumber->setText(QString::number(*value - 1));
}

void ctrNumberPick::UpDown1_UpClick()
{
    // What the arrows step from: the text rounded the way a 16-bit conversion does.
    const std::optional<qint16> value = enteroCorto(txtNumber->text());
    if (value && *value < m_maxValue)
        txtNumber->setText(QString::number(*value + 1));
}

bool ctrNumberPick::eventFilter(QObject *watched, QEvent *event)
{
    // Only digits get in as typed characters; Backspace, Enter and the clipboard shortcuts are
    // characters too and are dropped. Keys without a character (Delete, the arrows) and Tab,
    // which moves the focus before it could be typed, work as usual.
    if (watched == txtNumber && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (text.isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
            key->key() == Qt::Key_Backtab)
            return false;
        for (const QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize ctrNumberPick::sizeHint() const
{
    return {runtime::Twips::toPixels(800), txtNumber->sizeHint().height()};
}

void ctrNumberPick::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int ancho = UpDown1->width();
    const int texto = qMax(0, width() - ancho);
    txtNumber->setGeometry(0, 0, texto, height());
    UpDown1->setGeometry(texto, 0, ancho, height());
}
