#pragma once

#include <QString>

class QCollator;

// The program's lists sort names and texts as Spanish does (es_ES): "Ñ" after "N", accented
// letters beside their plain ones, case ignored.
const QCollator &ordenEspanol();
int compararTextos(const QString &a, const QString &b);
