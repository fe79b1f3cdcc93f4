#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QListWidget;

// The recipients box: a one-line text of ";"-separated entries that offers, while the user
// types, the names of a search list matching the entry at the caret. Down and Up move through
// the offers, Enter takes one in place of the entry; Enter with no offers moves on to the host's
// message box (txtMensaje).
class crtAutoComplete : public QWidget
{
    Q_OBJECT
public:
    explicit crtAutoComplete(QWidget *parent = nullptr);
    ~crtAutoComplete() override;

    QString SearchList() const { return m_searchList; }
    void setSearchList(const QString &value) { m_searchList = value; }
    // The separator of SearchList (spelled so); entries of the line are always split at ";".
    QString Delimeter() const { return m_delimeter; }
    void setDelimeter(const QString &value) { m_delimeter = value; }
    QString Texto() const;
    void setTexto(const QString &value);

    // Bound of the entry around character position p (counted from 1): forward, the position of
    // the first ";" at or after p, or length + 1; backward, the position just after the last ";"
    // before p, or p itself when there is none.
    int findLimit(int p, bool forward) const;

    QLineEdit *Text1;
    QListWidget *List1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Token
    {
        QString text;
        int start = 0; // first character of the span, from 0
        int end = 0;   // one past its last character
    };
    Token tokenAtCaret() const;
    void keyReleased(int key);
    void rebuildOffers(const QString &token);
    void dropOffers();
    void placeList();
    void moveToMessageBox();

    QString m_searchList;
    QString m_delimeter;
};
