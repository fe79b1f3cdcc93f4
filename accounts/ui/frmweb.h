#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

class PaginaWeb;

// The page window: lies behind the child windows over the main window's free area and shows
// the background picture of the options or the platform's home page.
class frmweb : public QWidget
{
    Q_OBJECT
public:
    explicit frmweb(QWidget *parent = nullptr);

    // Fills the main window's client area above the log panel.
    void msPosicionar();
    // The options' picture, or the home page (which depends on a principal account).
    void cargarfondo();

    PaginaWeb *web() const { return m_web; }
    const QPixmap &picture() const { return m_picture; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void colocar(QWidget *cliente);
    void web_NavigateError();
    bool hayPrincipal() const;

    PaginaWeb *m_web;
    QPixmap m_picture;
    // Which home page is shown: with or without a principal account; empty while a picture is.
    std::optional<bool> m_paginaPrincipal;
};
