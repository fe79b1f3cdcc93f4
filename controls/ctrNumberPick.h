#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A whole number within bounds: a box that takes digits only and an up/down arrow pair that
// adds or subtracts one. Every change of the text is brought into the bounds and reported
// through Change, so the box always holds a number within them once Change arrives.
//
// The host writes MinValue, then MaxValue, then Valor. Enabled reads the box's state; switching
// the picker with QWidget::setEnabled switches the box and both arrows together.
class ctrNumberPick : public QWidget
{
    Q_OBJECT
public:
    explicit ctrNumberPick(QWidget *parent = nullptr);

    qint16 MinValue() const { return m_minValue; }
    // Stores the bound only: the text waits for its next change.
    void setMinValue(qint16 value) { m_minValue = value; }
    qint16 MaxValue() const { return m_maxValue; }
    void setMaxValue(qint16 value) { m_maxValue = value; }
    QString Valor() const;
    // Handled like a typed change: brought into the bounds, Change raised.
    void setValor(const QString &value);
    bool Enabled() const;

    QLineEdit *txtNumber;
    // The arrow pair; its two halves are the buttons "UpDown1Up" and "UpDown1Down".
    QWidget *UpDown1;

    void UpDown1_DownClick();
    void UpDown1_UpClick();

Q_SIGNALS:
    void Change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

public:
    QSize sizeHint() const override;

private:
    void txtNumber_Change();

    qint16 m_minValue = 0;
    qint16 m_maxValue = 0;
};
