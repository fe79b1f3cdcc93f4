#pragma once

#include <QString>

#include <exception>

class QFileDevice;

// Why something failed, said to the user in Spanish whatever the machine's language: the system's
// own descriptions (strerror, Qt's file errors, what() of the standard library) follow the locale
// or are English only, and would reach the log and the boxes as such.
namespace runtime {

// The cause behind a system error number (errno); a number this table does not know is named.
QString causaDelSistema(int numero);

// The cause behind a failed operation on `f`: the system's cause when Qt reports one, otherwise
// what kind of operation failed. Empty when `f` reports no error.
QString causaDeFichero(const QFileDevice &f);

// The cause behind an exception: the database's and the library's own descriptions, a system
// error's number, and a text for each kind the standard library throws. Any other kind gets a
// Spanish text of its own: what() of an exception that is not the program's is not for the user.
QString causaDeExcepcion(const std::exception_ptr &e);

} // namespace runtime
