#pragma once

#include "scheduler/Programados.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;

// The programmed sends with their number of messages, next run and last run; adds, edits and
// deletes them through the editor.
class frmMenAuto : public QWidget
{
    Q_OBJECT
public:
    explicit frmMenAuto(QWidget *parent = nullptr);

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

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<programados::Linea> m_lineas;
    // The sort direction, ascending at every load: 1 descending, 2 ascending.
    int m_orden = 2;
};
