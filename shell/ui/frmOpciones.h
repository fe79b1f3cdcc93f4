#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The options dialog: batch size, contacts-only sending, access password, send interval and the
// main window's background picture.
class frmOpciones : public QDialog
{
    Q_OBJECT
public:
    explicit frmOpciones(QWidget *parent = nullptr);

    QLineEdit *txtmaxlote;
    QCheckBox *Chkcontactos;
    QLineEdit *txtpwdcontactos;
    QLineEdit *txtpwdcontactos2;
    QLineEdit *txttimer;
    QLineEdit *txtimgfondo;
    QPushButton *cmdexaminar;
    QPushButton *cmdAnadir;
    QPushButton *CmdSalir;

    // Stands in the password boxes for the stored password, which is never shown; saving it
    // untouched keeps the password as it is.
    static const QString kClaveSinCambios;

    bool msGuardarOpciones();
    QString msExaminarImagen();
    // The loading met a file without the columns it reads.
    bool baseDatosNoValida() const { return m_baseDatosNoValida; }

    // Opens the dialog modally (or, on a wrong database, the message and the chooser).
    static void ShowModal(QWidget *owner = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void msCargarOpciones();

    bool m_baseDatosNoValida = false;
};
