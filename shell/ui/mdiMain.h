#pragma once

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

// The main window: the frame every other window lives in, with the menu, the toolbar, the tray
// icon and the main timer that drives all automatic work.
class mdiMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit mdiMain(QWidget *parent = nullptr);
    ~mdiMain() override;

    QMdiArea *mdiArea() const { return m_area; }
    // Shows a window as a child of the frame (modeless).
    void showChild(QWidget *form);

    QTimer *Timer1;
    QToolBar *Toolbar1;
    // The status bar's note that a send cycle runs.
    QLabel *lblEnvio;
    QMenu *mnuopciones;
    QSystemTrayIcon *bandeja() const { return m_bandeja; }
    // A menu item, toolbar button or tray item by its key.
    QAction *accion(const QString &key) const;

    // The first-run check: no usable principal account leads to the first-run setup. A user who
    // leaves the setup's first choice without choosing closes the main window (the program).
    static void msPrimeraVez();
    void mnurestaurar_Click();
    bool IsFormLoaded(const QWidget *form) const;
    // One main-loop tick at once.
    void msForzarEnvio();
    // The principal account's top-up page.
    static void msRecarga();
    // Applies the check mark of "keyTX" to the setting, the captions and the send window.
    void msActualizarEstadoEnvio();
    bool envioActivo() const;

    // The command dispatch of the menu, the toolbar and the tray menu, by key.
    void menuClick(const QString &key);
    void toolbarClick(const QString &key);
    void trayClick(const QString &item);
    void msOcultar();
    bool enBandeja() const { return m_enBandeja; }
    void mostrarMenuBandeja(const QPoint &pos);

    // How the process ends (tests record the exit code instead).
    using Salida = std::function<void(int)>;
    static void setSalida(Salida salida);
    // The exit code asked for while the start-up ran, before the event loop: the start procedure
    // ends with it rather than running the loop.
    static std::optional<int> salidaPedida();
    // Ends the process with `code` (through the exit set above, when there is one).
    static void terminar(int code);
    // Tests run where there is no tray; empty restores the real answer.
    static void setBandejaDisponible(std::optional<bool> available);

Q_SIGNALS:
    // The first activation is over: the database open, the first-run check ended (its balance
    // query and that query's version question included) and the missed runs' question answered.
    // The access gate and the send window of the start wait for it.
    void primeraActivacionTerminada();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void cargar();
    void msCrearMenu();
    void crearToolbar();
    void crearMenuBandeja();
    void primeraActivacion();
    void Timer1_Timer();
    void enviarTrasPasada();
    void colocarVentanas();
    // True when the user accepted an import's file.
    bool msPrepararSelector(const QString &key);
    void importarManual();
    void importarContactos();
    void mostrarCaptionEnvio(bool activo);
    bool bandejaDisponible() const;

    QMdiArea *m_area;
    QSystemTrayIcon *m_bandeja = nullptr;
    bool m_activado = false;
    bool m_redimensionado = false;
    bool m_colocando = false;
    bool m_enBandeja = false;
    // Its close was accepted: the database is closed and the process is ending.
    bool m_cerrada = false;
    bool m_preguntandoCierre = false;
};
