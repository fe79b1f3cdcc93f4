#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The access-password prompt: the typed text goes to sClaveIntroducida.
class frmpwd : public QDialog
{
    Q_OBJECT
public:
    explicit frmpwd(QWidget *parent = nullptr);

    QLabel *Label2;
    QLineEdit *Text1;
    QPushButton *cmdAnadir;
    QPushButton *CmdSalir;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void cmdAnadir_Click();
    void CmdSalir_Click();
};

// True when no access password is set or the user types it in the prompt.
bool ComprobarAcceso(QWidget *owner);
