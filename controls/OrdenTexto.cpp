#include "controls/OrdenTexto.h"

#include <QCollator>
#include <QLocale>

const QCollator &ordenEspanol()
{
    // A collator is not to be shared between threads, and lists are sorted on workers too.
    static thread_local const QCollator colador = [] {
        QCollator c(QLocale(QLocale::Spanish, QLocale::Spain));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return colador;
}

int compararTextos(const QString &a, const QString &b)
{
    return ordenEspanol().compare(a, b);
}
