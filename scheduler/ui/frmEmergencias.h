#pragma once

#include "scheduler/Programados.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;

// Queues a programmed send at once, whatever its schedule, and shows the send window.
class frmEmergencias : public QWidget
{
    Q_OBJECT
public:
    explicit frmEmergencias(QWidget *parent = nullptr);

    // No programmed send to offer: the window says so and closes instead of showing.
    bool sinDatos() const { return m_sinDatos; }

    void cmdEnviar_Click();
    void ListView1_DblClick();
    void msCargarLista();

    QTreeWidget *ListView1;
    QPushButton *cmdEnviar;
    QPushButton *cmdClose;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cerrar();

    QList<programados::Linea> m_lineas;
    bool m_sinDatos = false;
    // A send was pressed: the window queues it and closes.
    bool m_enviando = false;
};
