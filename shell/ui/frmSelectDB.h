#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The database and import-file chooser: in database mode it picks, tests and opens the database;
// in import mode it stores an import's file and options in the import's settings section.
class frmSelectDB : public QDialog
{
    Q_OBJECT
public:
    explicit frmSelectDB(QWidget *parent = nullptr);
    ~frmSelectDB() override;

    // Keeps its value between showings: callers set it each time.
    static inline bool bImportacion = false;
    // The import's settings section: "Import", "ImportA" or "ImportUser" ("" means "Import").
    QString sSeccion;

    QGroupBox *Frame2;
    QLabel *lblactual;
    QGroupBox *Frame1;
    QLabel *lblFichero;
    QPushButton *cmdexaminar;
    QCheckBox *chkContactos;
    QLabel *lbllista;
    QComboBox *Cmblista;
    QLabel *Label1;
    QLineEdit *lista;
    QLabel *lblIntervalo;
    QComboBox *cmbIntervalo;
    QPushButton *cmdAdd;
    QPushButton *cmdClose;
    QPushButton *XPButton1;
    QPushButton *XPButton2;

    // The chooser as the menu's commands prepare it: "keyImportar", "keyImportarA",
    // "keyImportarUser" or "keyBD"; shown modally. True when the user accepted an import's file,
    // stored: only then is there an import to run.
    static bool mostrarPreparado(const QString &key, QWidget *owner = nullptr);

Q_SIGNALS:
    void importacionAceptada();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void msAceptarBD();
    bool msGuardarImportacion(bool guardar);
    bool importacionRechazada();
    void Cmblista_Click();
    void cmdAdd_Click();
    void cmdClose_Click();
    void cmdexaminar_Click();
    QString msExaminar();
    void Form_Activate();
    void XPButton1_Click();
    void XPButton2_Click();
    void msCargarIntervalos();
    void msCargarListas();
    void msMostrarEleccion();
    QString seccion() const;

    bool m_activado = false;
    // The send interval in use when the chooser opened, in seconds.
    int m_intervalo = 60;
};
