/*
 * Declares the About dialog, which shows the platform's contact page in an embedded browser and
 * paints a background picture in its place if navigation fails.
 */
#pragma once

#include <QDialog>
#include <QPixmap>

class PaginaWeb;

// The About window: the platform's contact page.
class frmWinfo : public QDialog
{
    Q_OBJECT
public:
    explicit frmWinfo(QWidget *parent = nullptr);

    PaginaWeb *web() const { return m_web; }
    const QPixmap &picture() const { return m_picture; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void web_NavigateError();

    PaginaWeb *m_web;
    QPixmap m_picture;
};
