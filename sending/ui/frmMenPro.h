#pragma once

#include <QWidget>

class QPushButton;
class QTreeWidget;

// The predefined texts: a numbered list of ready-made messages to add, edit, delete and sort.
class frmMenPro : public QWidget
{
    Q_OBJECT
public:
    explicit frmMenPro(QWidget *parent = nullptr);

    // What is stored for a typed text: every "'" becomes "´".
    static QString textoGuardado(const QString &typed);

    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void ListView1_ColumnClick(int column);
    void msCargarLista();

    QTreeWidget *ListView1;
    QPushButton *cmdAdd;
    QPushButton *cmdEdit;
    QPushButton *cmdDelete;
    QPushButton *cmdClose;

    // The size the window opens with, also inside the main window.
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Fila
    {
        qint64 mensaje;
        QString texto;
    };
    void requery();
    // The row of the selected line, by its number; false when nothing is selected.
    bool filaSeleccionada(Fila *fila) const;
    // Says that the chosen text is gone or was changed meanwhile, and nothing was done.
    void filaAusente();

    QList<Fila> m_filas; // the texts in number order, as last read
};
