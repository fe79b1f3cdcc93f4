// The platform's web pages: what the program shows in its embedded browser or opens in the
// desktop's browser. Plain pages; only their paths and the sign-up result form matter.
#include "Platform.h"

#include "Wire.h"

namespace sim {

namespace {

// Wraps page text as a UTF-8 HTML reply with the given status; the last field, the fault slot that
// servletLocked fills only for delayed or closed replies, is left empty.
Reply html(const QString &text, int status = 200)
{
    return Reply{status, text.toUtf8(), "text/html; charset=UTF-8", std::nullopt};
}

// The id and the name are both set to name. Only the value is HTML-escaped, so callers must pass a
// name that is already safe to put in markup.
QString hidden(const QString &name, const QString &value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" id=\"%1\" value=\"%2\">\n")
        .arg(name, htmlEscape(value));
}

} // namespace

// Every page shares this skeleton: the escaped title appears both as the document title and as the
// heading. The body is inserted raw, so any user text inside it must already be escaped by the
// caller, as registerPage and the balance page do.
QString Platform::web(const QString &title, const QString &body) const
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"es\"><head><meta charset=\"UTF-8\">"
                          "<title>%1</title></head>\n<body>\n<h1>%1</h1>\n%2\n</body></html>\n")
        .arg(htmlEscape(title), body);
}

// Matches the path exactly and returns no reply for any other path, leaving the caller to decide
// what to send. The admin path dispatches on its action parameter: one action starts sign-up, one
// registers, and any other action, including a missing one, gets a 400 page.
std::optional<Reply> Platform::page(const QString &path, const QMap<QString, QString> &params)
{
    if (path == QLatin1String("/servlet/admin.AdminQuadrel")) {
        const QString action = params.value(QStringLiteral("action"));
        if (action == QLatin1String("ZQstartRegistration"))
            return signupPage(params);
        if (action == QLatin1String("ZQregister"))
            return registerPage(params);
        return html(
            web(QStringLiteral("Administración"), QStringLiteral("<p>Acción no válida.</p>")), 400);
    }
    if (path == QLatin1String("/") || path == QLatin1String("/index.html")) {
        return html(
            web(QStringLiteral("Plataforma de Dadovezo Corvane"),
                QStringLiteral("<p>Envío de SMS masivos.</p>"
                               "<p><a href=\"/corvane_sms.php\">Corvane Dadovezo SMS</a></p>")));
    }
    if (path == QLatin1String("/indexZQ.html")) {
        return html(
            web(QStringLiteral("Corvane Dadovezo SMS"),
                QStringLiteral("<p id=\"home\">Bienvenido a la Plataforma de Dadovezo "
                               "Corvane.</p><p><a href=\"/novedadeszq.php\">Novedades</a></p>")));
    }
    if (path == QLatin1String("/indexZQ1.html")) {
        return html(
            web(QStringLiteral("Corvane Dadovezo SMS"),
                QStringLiteral("<p id=\"home-new\">Todavía no tiene una cuenta principal.</p>"
                               "<p><a href=\"/servlet/admin.AdminQuadrel?action="
                               "ZQstartRegistration\">Registro gratuito</a></p>")));
    }
    if (path == QLatin1String("/paginas_de_programas/contactzq.php")) {
        return html(
            web(QStringLiteral("Contacto"),
                QStringLiteral("<p id=\"contact\">Corvane Dadovezo SMS. Atención al cliente "
                               "de lunes a viernes.</p>")));
    }
    if (path == QLatin1String("/novedadeszq.php")) {
        return html(web(QStringLiteral("Novedades"),
                        QStringLiteral("<p id=\"news\">Novedades de Corvane Dadovezo SMS.</p>")));
    }
    if (path == QLatin1String("/condiciones_particulares.html")) {
        return html(web(QStringLiteral("Condiciones particulares"),
                        QStringLiteral("<p id=\"conditions\">Condiciones del servicio.</p>")));
    }
    if (path == QLatin1String("/corvane_sms.php")) {
        return html(web(QStringLiteral("Corvane Dadovezo SMS"),
                        QStringLiteral("<p id=\"product\">La nueva versión está disponible.</p>"
                                       "<p><a href=\"/download/Corvane_Mensajes_SMS.zip\">"
                                       "Descargar</a></p>")));
    }
    if (path == QLatin1String("/informacion/recarga_sms.php")) {
        // The account name comes from the u parameter. The balance line appears only when that
        // name matches an account exactly, and the lock is released before any HTML is built.
        const QString user = params.value(QStringLiteral("u"));
        QString balance;
        {
            std::lock_guard lock(mutex_);
            if (const Account *a = findByName(user))
                balance = QString::number(a->balance);
        }
        QString body =
            QStringLiteral("<p>Usuario: <span id=\"user\">%1</span></p>").arg(htmlEscape(user));
        if (!balance.isEmpty())
            body += QStringLiteral("<p>Saldo actual: <span id=\"balance\">%1</span> SMS</p>")
                        .arg(balance);
        return html(web(QStringLiteral("Recarga de SMS"), body));
    }
    if (path == QLatin1String("/download/Corvane_Mensajes_SMS.zip")) {
        // An empty zip archive: the end-of-central-directory record alone.
        QByteArray zip("PK\x05\x06", 4);
        zip.append(18, '\0');
        return Reply{200, zip, "application/zip", std::nullopt};
    }
    return std::nullopt;
}

// The site-wide settings from setSignup are copied under the lock, then the per-request result and
// noform parameters override them. Example: a stored noForm of false with noform=1 in the query
// gives a page whose later registration carries no result form.
Reply Platform::signupPage(const QMap<QString, QString> &params)
{
    QString result, instantUser, instantPassword;
    bool noForm = false;
    {
        std::lock_guard lock(mutex_);
        result = signup_.result;
        noForm = signup_.noForm;
        instantUser = signup_.instantUser;
        instantPassword = signup_.instantPassword;
    }
    if (params.contains(QStringLiteral("result")))
        result = params.value(QStringLiteral("result"));
    if (params.contains(QStringLiteral("noform")))
        noForm = params.value(QStringLiteral("noform")) == QLatin1String("1");
    // Instant mode skips the form and registers straight away with the stored credentials. A
    // second visit therefore reports that the user already exists, because the first visit created
    // the account.
    if (!instantUser.isEmpty()) {
        return registerPage({{QStringLiteral("usuario"), instantUser},
                             {QStringLiteral("clave"), instantPassword},
                             {QStringLiteral("simresult"), result},
                             {QStringLiteral("simnoform"), noForm ? "1" : "0"}});
    }
    // The chosen result and noform settings travel as the hidden simresult and simnoform fields.
    // registerPage handles a separate request and can only see them this way.
    const QString form =
        QStringLiteral("<form name=\"frmregistro\" id=\"frmregistro\" method=\"post\" "
                       "action=\"/servlet/admin.AdminQuadrel\">\n") +
        hidden(QStringLiteral("action"), QStringLiteral("ZQregister")) +
        hidden(QStringLiteral("simresult"), result) +
        hidden(QStringLiteral("simnoform"), noForm ? QStringLiteral("1") : QStringLiteral("0")) +
        QStringLiteral("<p>Usuario <input type=\"text\" name=\"usuario\" id=\"usuario\"></p>\n"
                       "<p>Contraseña <input type=\"password\" name=\"clave\" id=\"clave\"></p>\n"
                       "<p>Móvil <input type=\"text\" name=\"movil\" id=\"movil\"></p>\n"
                       "<p>Correo <input type=\"text\" name=\"email\" id=\"email\"></p>\n"
                       "<p><input type=\"submit\" id=\"enviar\" value=\"Registrarse\"></p>\n"
                       "</form>");
    return html(web(QStringLiteral("Registro gratuito"), form));
}

// Creates an account from the posted fields: the name is trimmed, the password is kept as typed,
// the balance starts at 10 and the mobile is taken from movil. Every other Account field keeps its
// Account{} value.
Reply Platform::registerPage(const QMap<QString, QString> &params)
{
    const QString user = params.value(QStringLiteral("usuario")).trimmed();
    const QString password = params.value(QStringLiteral("clave"));
    // With no simresult field, the success form reports ok.
    const QString result = params.value(QStringLiteral("simresult"), QStringLiteral("ok"));
    const bool noForm = params.value(QStringLiteral("simnoform")) == QLatin1String("1");

    QString problem;
    // An empty name after trimming, or an empty password, is refused before the lock is taken. The
    // duplicate check and the append share one locked section, so two concurrent sign-ups with the
    // same name cannot both be added.
    if (user.isEmpty() || password.isEmpty()) {
        problem = QStringLiteral("Escriba un usuario y una contraseña.");
    } else {
        std::lock_guard lock(mutex_);
        if (findByName(user)) {
            problem = QStringLiteral("El usuario ya existe.");
        } else {
            Account account;
            account.user = user;
            account.password = password;
            account.balance = 10;
            account.mobile = params.value(QStringLiteral("movil"));
            accounts_.append(account);
        }
    }

    QString body;
    if (!problem.isEmpty()) {
        body =
            QStringLiteral("<p id=\"error\">%1</p>"
                           "<p><a href=\"/servlet/admin.AdminQuadrel?action=ZQstartRegistration\">"
                           "Volver</a></p>")
                .arg(htmlEscape(problem));
        // Unless noForm is set, the error page also carries a frmregwok form whose result is
        // error; with noForm only the visible text remains.
        if (!noForm) {
            body += QStringLiteral("<form name=\"frmregwok\" id=\"frmregwok\">\n") +
                    hidden(QStringLiteral("result"), QStringLiteral("error")) +
                    QStringLiteral("</form>");
        }
        return html(web(QStringLiteral("Registro no completado"), body));
    }
    body = QStringLiteral("<p id=\"done\">Su cuenta <b>%1</b> ha sido creada.</p>")
               .arg(htmlEscape(user));
    // On success the frmregwok form returns result, username and the plain password in hidden
    // fields. Example: posting usuario=u1 and clave=x with no simresult yields result=ok,
    // username=u1 and passwd=x. With noForm the page shows only the confirmation text.
    if (!noForm) {
        body += QStringLiteral("<form name=\"frmregwok\" id=\"frmregwok\">\n") +
                hidden(QStringLiteral("result"), result) +
                hidden(QStringLiteral("username"), user) +
                hidden(QStringLiteral("passwd"), password) + QStringLiteral("</form>");
    }
    return html(web(QStringLiteral("Registro completado"), body));
}

} // namespace sim
