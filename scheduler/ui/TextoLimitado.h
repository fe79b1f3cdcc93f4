#pragma once

#include <QPlainTextEdit>

// A several-line text box that takes no typing beyond its maximum length. A longer text put in
// by the program is shown whole and may only get shorter, so that nothing stored is cut.
class TextoLimitado : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TextoLimitado(int maximo, QWidget *parent = nullptr);

    void setTexto(const QString &texto);
    QString texto() const { return toPlainText(); }

private:
    void limitar();

    int m_maximo;
    QString m_anterior;
    bool m_limitando = false;
};
