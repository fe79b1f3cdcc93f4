#pragma once

#include <QDialog>

class PaginaWeb;

// The web sign-up: the platform's sign-up pages in an embedded browser; the result page's form
// "frmregwok" hands over the new account, which is stored.
class frmWregistro : public QDialog
{
    Q_OBJECT
public:
    explicit frmWregistro(QWidget *parent = nullptr);

    // Stores the account; true when no error occurred.
    bool NewChannel(const QString &usuario, const QString &clave);

    PaginaWeb *web() const { return m_web; }
    // An account has been stored from this window.
    bool cuentaGuardada() const { return m_guardada; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void web_DocumentComplete();

    PaginaWeb *m_web;
    bool m_guardada = false;
};
