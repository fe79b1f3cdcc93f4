#pragma once

#include <QDate>
#include <QWidget>

#include <array>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QRadioButton;
class QTimeEdit;
class ctrNumberPick;

// Edits the schedule of one programmed send. It keeps no data of its own: every property reads
// or writes one inner control, and every edit, the user's or a property write, is checked where
// a rule applies and reported through the one Change signal.
//
// Writing a list property with a value further outside its range than "no selection" throws
// std::invalid_argument and changes nothing; so does an unreadable Hora.
class ctrScheduledTask : public QWidget
{
    Q_OBJECT
public:
    explicit ctrScheduledTask(QWidget *parent = nullptr);

    // The date that stands for "no end date".
    static QDate sinFin() { return QDate(9999, 12, 31); }

    int Periodicidad() const;
    void setPeriodicidad(int value);
    QString Hora() const;
    void setHora(const QString &value);
    QDate p_UnaSolaVez_Fecha() const;
    void setP_UnaSolaVez_Fecha(const QDate &value);
    qint16 p_Diaria_Cada() const;
    void setP_Diaria_Cada(qint16 value);
    qint16 p_Semanal_Cada() const;
    void setP_Semanal_Cada(qint16 value);
    qint16 p_Semanal_Dias() const;
    void setP_Semanal_Dias(qint16 value);
    bool p_Mensual_Es_Dia() const;
    void setP_Mensual_Es_Dia(bool value);
    qint16 p_Mensual_Dia_Mes() const;
    void setP_Mensual_Dia_Mes(qint16 value);
    int p_Mensual_Num_Semana() const;
    void setP_Mensual_Num_Semana(int value);
    int p_Mensual_dia_Semana() const;
    void setP_Mensual_dia_Semana(int value);
    qint16 p_Anual_Dia() const;
    void setP_Anual_Dia(qint16 value);
    qint16 p_Anual_Mes() const;
    void setP_Anual_Mes(qint16 value);
    QDate p_Fecha_Ini() const;
    void setP_Fecha_Ini(const QDate &value);
    bool p_Fecha_Es_Fin() const;
    QDate p_Fecha_Fin() const;
    void setP_Fecha_Fin(const QDate &value);

    QComboBox *cmbTipoTask;
    QTimeEdit *dpHora;
    QCalendarWidget *mvFecha;
    ctrNumberPick *crtNumberPick1;
    ctrNumberPick *crtNumberPick2;
    std::array<QCheckBox *, 7> chkDay;
    std::array<QRadioButton *, 2> Option1;
    ctrNumberPick *crtNumberPick3;
    QComboBox *cmbMesSemana;
    QComboBox *cmbMesDia;
    ctrNumberPick *crtNumberPickAnualDia;
    QComboBox *cmbAnualMes;
    QDateEdit *dpFechaIni;
    QCheckBox *chkFechaFin;
    QDateEdit *dpFechaFin;
    std::array<QGroupBox *, 5> frame1;
    QGroupBox *frameFechaIniFechaFin;

    // The handlers of the inner controls, as the user's edits run them.
    void cmbTipoTask_Click();
    void chkDay_Click(int index);
    void Option1_Click(int index);
    void chkFechaFin_Click();
    void dpFechaIni_Change();
    void dpFechaFin_Change();
    void mvFecha_DateClick();

Q_SIGNALS:
    void Change();

private:
    void cambio();
    // Sets a date picker without running its handler.
    void fijar(QDateEdit *picker, const QDate &date);
    void fijarDia(const QDate &date);
    static void seleccionar(QComboBox *list, int value, int maximo);

    bool m_iniciando = true;
    bool m_escribiendo = false;
};
