#include "controls/crtAutoComplete.h"

#include "runtime/Twips.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <limits>

crtAutoComplete::crtAutoComplete(QWidget *parent)
    : QWidget(parent), Text1(new QLineEdit(this)), List1(new QListWidget(this))
{
    setObjectName(QStringLiteral("crtAutoComplete"));
    Text1->setObjectName(QStringLiteral("Text1"));
    // A line of thousands of recipients is whole: none of them is cut off.
    Text1->setMaxLength(std::numeric_limits<int>::max());
    List1->setObjectName(QStringLiteral("List1"));
    Text1->setToolTip(
        QStringLiteral("Si desea enviar el mensajes a más de un contacto, separe los mismo por ;"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Text1);
    setFocusProxy(Text1);
    setFixedHeight(Text1->sizeHint().height());

    // The offers float over whatever lies under the box; they never take the focus, so the
    // caret stays in the text while the user moves through them.
    List1->setFocusPolicy(Qt::NoFocus);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    List1->setFixedWidth(runtime::Twips::toPixels(2175));
    List1->clear();
    List1->hide();
    Text1->installEventFilter(this);
}

crtAutoComplete::~crtAutoComplete()
{
    // The offers may live on the host window while they are shown.
    if (List1 && List1->parent() != this)
        delete List1;
}

QString crtAutoComplete::Texto() const
{
    return Text1->text();
}

void crtAutoComplete::setTexto(const QString &value)
{
    Text1->setText(value);
}

int crtAutoComplete::findLimit(int p, bool forward) const
{
    const QString t = Text1->text();
    const int length = int(t.size());
    auto at = [&t](int pos) { return pos >= 1 && pos <= t.size() ? t.at(pos - 1) : QChar(); };
    if (forward) {
        for (int q = p; q >= 1; ++q) {
            if (at(q) == QLatin1Char(';'))
                return q;
            if (q >= length)
                return length + 1;
        }
        return length + 1;
    }
    for (int q = p; q >= 1; --q) {
        if (at(q - 1) == QLatin1Char(';'))
            return q;
    }
    return p;
}

crtAutoComplete::Token crtAutoComplete::tokenAtCaret() const
{
    const QString t = Text1->text();
    const int caret = Text1->cursorPosition();
    Token token;
    if (!t.left(caret).contains(QLatin1Char(';'))) {
        const int semicolon = int(t.indexOf(QLatin1Char(';')));
        token.start = 0;
        token.end = semicolon < 0 ? int(t.size()) : semicolon;
        token.text = t.left(token.end).trimmed();
        return token;
    }
    const int end = findLimit(caret, true);
    const int start = findLimit(caret, false);
    token.start = start - 1;
    token.end = end - 1;
    QString text = t.mid(start - 1, qMax(0, end - start));
    int blanks = 0;
    while (blanks < text.size() && text.at(blanks).isSpace())
        ++blanks;
    token.text = text.mid(blanks);
    return token;
}

bool crtAutoComplete::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                const int count = List1->count();
                const int current = List1->currentRow();
                if (key == Qt::Key_Down && count > 0 && current < count - 1)
                    List1->setCurrentRow(current + 1);
                else if (key == Qt::Key_Up && current >= 0)
                    List1->setCurrentRow(current - 1);
                return true;
            }
            break;
        }
        case QEvent::KeyRelease:
            keyReleased(static_cast<QKeyEvent *>(event)->key());
            break;
        case QEvent::FocusOut:
            dropOffers();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void crtAutoComplete::keyReleased(int key)
{
    if (key == Qt::Key_Down || key == Qt::Key_Up)
        return;
    const Token token = tokenAtCaret();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With offers shown but none chosen (Up past the first), Enter keeps the line as typed
        // rather than wiping the entry.
        if (List1->count() > 0 && List1->currentRow() >= 0) {
            const QString t = Text1->text();
            const QString chosen = List1->currentItem()->text();
            Text1->setText(t.left(token.start) + chosen + t.mid(token.end));
            Text1->setCursorPosition(token.start + int(chosen.size()));
            dropOffers();
        } else {
            dropOffers();
            moveToMessageBox();
        }
        return;
    }
    rebuildOffers(token.text);
}

void crtAutoComplete::rebuildOffers(const QString &token)
{
    List1->clear();
    if (!token.isEmpty() && m_searchList.contains(token, Qt::CaseInsensitive)) {
        // An empty separator leaves the whole search list as one candidate.
        const QStringList parts =
            m_delimeter.isEmpty() ? QStringList{m_searchList} : m_searchList.split(m_delimeter);
        const QString first = token.left(1);
        for (const QString &part : parts) {
            const QString candidate = part.trimmed();
            if (candidate.contains(token, Qt::CaseInsensitive) &&
                candidate.left(1).compare(first, Qt::CaseInsensitive) == 0) {
                if (Text1->hasSelectedText())
                    Text1->insert(QString());
                List1->addItem(candidate);
            }
        }
    }
    const int n = List1->count();
    if (n == 0) {
        List1->hide();
        return;
    }
    List1->setCurrentRow(0);
    // Room for two offers at least and five at most (the list scrolls beyond), counted in the
    // list's real rows: rows of 210 twips were smaller than today's fonts, so three or four
    // offers came with a scroll bar.
    const int filas = qBound(2, n, 5);
    const int alto = filas * List1->sizeHintForRow(0) + 2 * List1->frameWidth();
    List1->setFixedHeight(qMax(alto, runtime::Twips::toPixels(filas * 210)));
    placeList();
    List1->show();
    List1->raise();
}

void crtAutoComplete::placeList()
{
    // Under the text, over the host's other controls: the offers belong to the host window
    // while they are shown, so that they are not clipped to this one-line box.
    QWidget *host = window();
    if (host && host != this && List1->parentWidget() != host) {
        List1->setParent(host);
        List1->setFocusPolicy(Qt::NoFocus);
    }
    const QPoint underText(runtime::Twips::toPixels(120),
                           Text1->height() + runtime::Twips::toPixels(45));
    List1->move(List1->parentWidget() == this ? underText
                                              : mapTo(List1->parentWidget(), underText));
}

void crtAutoComplete::dropOffers()
{
    List1->clear();
    List1->hide();
}

void crtAutoComplete::moveToMessageBox()
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *box = w->findChild<QWidget *>(QStringLiteral("txtMensaje"))) {
            box->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void crtAutoComplete::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Text1->setFixedWidth(qMax(0, width() - runtime::Twips::toPixels(10)));
}
