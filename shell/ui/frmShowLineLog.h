#pragma once

#include <QWidget>

class QPlainTextEdit;

// Shows one log line in full, above other windows. It also receives the tray icon's
// notifications for the whole life of the program, so closing it only hides it.
class frmShowLineLog : public QWidget
{
    Q_OBJECT
public:
    explicit frmShowLineLog(QWidget *parent = nullptr);

    QPlainTextEdit *txtLog;

    void mostrarLinea(const QString &line);

    // Mouse messages over the tray icon: 515 a left double click restores the main window,
    // 516 a right-button press pops up its tray menu; any other code is ignored.
    static constexpr int kDobleClicIzquierdo = 515;
    static constexpr int kBotonDerecho = 516;
    void notificacionBandeja(int code);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void colocar();
};
