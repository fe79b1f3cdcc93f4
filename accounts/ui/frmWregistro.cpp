/*
 * Implements the web sign-up dialog. It loads the platform's registration start page, and after
 * each finished load on a platform page it reads the form "frmregwok". A form whose "result" is
 * "ok" and that carries "username" and "passwd" is stored through NewChannel. Once an account is
 * stored, m_guardada stops every later read, so one window stores at most one account.
 */
#include "accounts/ui/frmWregistro.h"

#include "accounts/mdoCanales.h"
#include "accounts/ui/PaginaWeb.h"
#include "runtime/Dialogs.h"
#include "runtime/Forms.h"
#include "runtime/Twips.h"
#include "sending/PlatformService.h"
#include "shell/AppEvents.h"
#include "shell/mdoMain.h"

#include <QPointer>

using runtime::Buttons;
using runtime::Icon;

namespace {
// Lets other code open the sign-up by the name "frmWregistro.ShowModal" and receive exec()'s
// result.
const bool registered = runtime::Forms::registerAction(
    QStringLiteral("frmWregistro.ShowModal"),
    [](const QVariantList &) { return QVariant(runtime::Forms::get<frmWregistro>()->exec()); });
}

frmWregistro::frmWregistro(QWidget *parent) : QDialog(parent), m_web(new PaginaWeb(this))
{
    setObjectName(QStringLiteral("frmWregistro"));
    setWindowTitle(QStringLiteral("Registro de Cuenta Corvane Dadovezo"));
    m_web->hide();
    connect(m_web, &PaginaWeb::documentComplete, this, &frmWregistro::web_DocumentComplete);
    m_web->navigate(QUrl(PlatformService::webHost() +
                         QStringLiteral("/servlet/admin.AdminQuadrel?action=ZQstartRegistration")));
    m_web->show();
}

void frmWregistro::showEvent(QShowEvent *event)
{
    resize(runtime::Twips::toPixels(QSize(12100, 8850)));
    // Sizes are in twips, converted to pixels; the browser is inset by 120 twips from the top-left
    // corner.
    m_web->setGeometry(runtime::Twips::toPixels(QRect(120, 120, 11800, 8300)));
    QDialog::showEvent(event);
}

void frmWregistro::web_DocumentComplete()
{
    // Only the platform's own pages may hand over an account, and only one per sign-up.
    if (m_guardada || !esPaginaPlataforma(m_web->url()))
        return;
    // The form is read through a callback, which may run after this dialog is gone; the guarded
    // pointer is checked before anything else.
    QPointer<frmWregistro> self(this);
    m_web->leerFormulario(
        QStringLiteral("frmregwok"),
        {QStringLiteral("result"), QStringLiteral("username"), QStringLiteral("passwd")},
        [self](std::optional<QVariantMap> campos) {
            // m_guardada is checked again because another page load may have stored an account
            // while this form was being read.
            if (!self || self->m_guardada || !campos)
                return;
            if (campos->value(QStringLiteral("result")).toString() != QLatin1String("ok"))
                return;
            if (!campos->contains(QStringLiteral("username")) ||
                !campos->contains(QStringLiteral("passwd")))
                return;
            // The page may have moved on while the form was read.
            if (!esPaginaPlataforma(self->m_web->url()))
                return;
            self->NewChannel(campos->value(QStringLiteral("username")).toString(),
                             campos->value(QStringLiteral("passwd")).toString());
        });
}

// Returns true whenever AltaRegistroWeb throws nothing, even when its result is not Guardada. Only
// Guardada sets m_guardada and announces the change. A MissingField error shows the database
// notice and then the error's description as well.
bool frmWregistro::NewChannel(const QString &usuario, const QString &clave)
{
    try {
        if (Canales::AltaRegistroWeb(usuario, clave) == Canales::Alta::Guardada) {
            m_guardada = true;
            Q_EMIT AppEvents::instance().accountsChanged();
        }
        return true;
    } catch (const db::Error &e) {
        if (e.kind() == db::ErrorKind::MissingField)
            AvisoBaseDatosNoValida(this);
        runtime::MsgBox(e.description(), Icon::None, Buttons::OK, {}, 1, this);
    } catch (const std::exception &) {
        runtime::MsgBox(CausaDelError(), Icon::None, Buttons::OK, {}, 1, this);
    }
    return false;
}
