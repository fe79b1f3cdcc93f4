#include "accounts/ui/frmWinfo.h"

#include "accounts/ui/PaginaWeb.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "sending/PlatformService.h"

#include <QPainter>
#include <QShortcut>

namespace {
const bool registered =
    runtime::Forms::registerAction(QStringLiteral("frmWinfo.ShowModal"), [](const QVariantList &) {
        return QVariant(runtime::Forms::get<frmWinfo>()->exec());
    });
}

frmWinfo::frmWinfo(QWidget *parent) : QDialog(parent), m_web(new PaginaWeb(this))
{
    setObjectName(QStringLiteral("frmWinfo"));
    setWindowTitle(QStringLiteral("Acerca de Corvane Dadovezo SMS"));
    m_web->hide();
    // The page takes every key it has the focus for, Escape included; the window's shortcut
    // comes first.
    auto *cerrar = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cerrar, &QShortcut::activated, this, &QDialog::reject);
    connect(m_web, &PaginaWeb::navigateError, this, &frmWinfo::web_NavigateError);
    m_web->navigate(
        QUrl(PlatformService::webHost() + QStringLiteral("/paginas_de_programas/contactzq.php")));
    m_web->show();
}

void frmWinfo::showEvent(QShowEvent *event)
{
    // The browser reaches past the window's right and bottom edges, as it always has.
    resize(runtime::Twips::toPixels(QSize(11850, 8200)));
    m_web->setGeometry(QRect(QPoint(0, 0), runtime::Twips::toPixels(QSize(12200, 8300))));
    QDialog::showEvent(event);
}

void frmWinfo::web_NavigateError()
{
    m_web->hide();
    QPixmap picture;
    if (picture.load(rutaImagenFondo()))
        m_picture = picture;
    update();
}

void frmWinfo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    pintarFondo(painter, rect(), m_picture);
}
