#pragma once

#include "sending/mdoSendQuadrel.h"

#include <QString>

#include <functional>

class QWidget;

// The platform check of a typed user and password, for the window they were typed in: it takes
// no input until the check is over, so that what it stores is what was checked, and `despues`
// gets the result then, once the check has opened the start gate. False when another routine
// runs (the user was told why).
bool ComprobarCuentaEn(QWidget *ventana, const QString &usuario, const QString &clave,
                       std::function<void(const QString &, const ValoresCuenta &)> despues);
