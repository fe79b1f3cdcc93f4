/*
 * Turns the causes of failures (system error numbers, Qt file errors and exceptions in flight)
 * into Spanish texts for the user. causaDeFichero and causaDeExcepcion both hand off to
 * causaDelSistema when they can recover a system error number, so that table words every system
 * cause in one place. Each of the other two adds its own texts for failures that carry no number.
 * Whatever no branch matches gets a generic Spanish text, never the system's own wording or
 * what().
 */
#include "runtime/Causas.h"

#include "runtime/automation.h"
#include "runtime/db.h"

#include <QFileDevice>

#include <any>
#include <cerrno>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace runtime {

QString causaDelSistema(int numero)
{
    // Some texts are shared by two codes (ENOSYS and EOPNOTSUPP, ENXIO and ENODEV), so those cases
    // fall through to one return.
    switch (numero) {
    case ENOENT:
        return QStringLiteral("No existe el fichero o la carpeta");
    case EACCES:
        return QStringLiteral("Este usuario no tiene permiso sobre el fichero o su carpeta");
    case EPERM:
        return QStringLiteral("El sistema no permite la operación a este usuario");
    case ENOSPC:
        return QStringLiteral("El disco está lleno");
    case EDQUOT:
        return QStringLiteral("Este usuario ha llegado a su límite de espacio en el disco");
    case EROFS:
        return QStringLiteral("El disco es de solo lectura");
    case EEXIST:
        return QStringLiteral("Ya existe un fichero con ese nombre");
    case EISDIR:
        return QStringLiteral("Es una carpeta, no un fichero");
    case ENOTDIR:
        return QStringLiteral("Una parte de la ruta no es una carpeta");
    case ENOTEMPTY:
        return QStringLiteral("La carpeta no está vacía");
    case EBUSY:
        return QStringLiteral("El fichero o el disco están ocupados por otro programa");
    case EAGAIN:
        return QStringLiteral("Otro programa lo tiene ocupado; inténtelo de nuevo más tarde");
    case ETXTBSY:
        return QStringLiteral("El fichero está en uso por un programa en marcha");
    case EIO:
        return QStringLiteral("Error del disco al leer o escribir");
    case EMFILE:
        return QStringLiteral("El programa tiene demasiados ficheros abiertos");
    case ENFILE:
        return QStringLiteral("El sistema tiene demasiados ficheros abiertos");
    case ENAMETOOLONG:
        return QStringLiteral("El nombre del fichero o su ruta son demasiado largos");
    case ELOOP:
        return QStringLiteral("La ruta tiene demasiados enlaces, o un enlace que lleva a sí mismo");
    case EXDEV:
        return QStringLiteral("No se puede mover el fichero a otro disco");
    case EFBIG:
        return QStringLiteral("El fichero es demasiado grande");
    case ENOMEM:
        return QStringLiteral("No hay memoria suficiente");
    case EINVAL:
        return QStringLiteral("El sistema no admite el valor pedido");
    case EINTR:
        return QStringLiteral("La operación se ha interrumpido");
    case EBADF:
        return QStringLiteral("El fichero no está abierto");
    case ENOLCK:
        return QStringLiteral("El sistema no admite más bloqueos de ficheros");
    case ENOSYS:
    case EOPNOTSUPP:
        return QStringLiteral("El sistema de ficheros no admite esta operación");
    case ESTALE:
        return QStringLiteral("El fichero de la red ya no está disponible");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("El dispositivo no existe o no está disponible");
    default:
        break;
    }
    // Any number not listed, including zero or a negative one, ends here with the number shown,
    // e.g. 999 gives "Error del sistema (nº 999)".
    return QStringLiteral("Error del sistema (nº %1)").arg(numero);
}

QString causaDeFichero(const QFileDevice &f)
{
    // Empty is returned only for NoError; every other path below returns a non-empty text.
    if (f.error() == QFileDevice::NoError)
        return {};
    // Qt keeps the system's text of the number, not the number: it is found again among the
    // texts the system gives.
    const QString texto = f.errorString();
    // Numbers 1 to 199 are tried in order and the first whose text equals Qt's wins, e.g. ENOENT's
    // text leads to "No existe el fichero o la carpeta".
    for (int numero = 1; numero < 200; ++numero) {
        if (qt_error_string(numero) == texto)
            return causaDelSistema(numero);
    }
    // Reached when no number in that range gives Qt's text: the kind of operation Qt records then
    // chooses the wording.
    switch (f.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("No se ha podido leer el fichero");
    case QFileDevice::WriteError:
        return QStringLiteral("No se ha podido escribir el fichero");
    case QFileDevice::OpenError:
        return QStringLiteral("No se ha podido abrir el fichero");
    case QFileDevice::ResourceError:
        return QStringLiteral("Faltan recursos del sistema (memoria, espacio o ficheros abiertos)");
    case QFileDevice::AbortError:
        return QStringLiteral("La operación con el fichero se ha interrumpido");
    case QFileDevice::TimeOutError:
        return QStringLiteral("El fichero no ha respondido a tiempo");
    case QFileDevice::RemoveError:
        return QStringLiteral("No se ha podido borrar el fichero");
    case QFileDevice::RenameError:
        return QStringLiteral("No se ha podido cambiar el nombre del fichero");
    case QFileDevice::PositionError:
        return QStringLiteral("No se ha podido llegar a la posición pedida del fichero");
    case QFileDevice::ResizeError:
        return QStringLiteral("No se ha podido cambiar el tamaño del fichero");
    case QFileDevice::PermissionsError:
        return QStringLiteral("No se han podido cambiar los permisos del fichero");
    case QFileDevice::CopyError:
        return QStringLiteral("No se ha podido copiar el fichero");
    default:
        break;
    }
    // Kinds not listed above, such as UnspecifiedError, end here.
    return QStringLiteral("Error del fichero");
}

QString causaDeExcepcion(const std::exception_ptr &e)
{
    // Rethrowing recovers the stored exception's dynamic type. Handlers are tried top to bottom,
    // so each derived type must stay above its base: length_error, out_of_range, invalid_argument
    // and domain_error above logic_error, and everything above std::exception.
    try {
        std::rethrow_exception(e);
    } catch (const db::Error &err) {
        return err.description();
    } catch (const automation::Error &err) {
        return automation::userText(err);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("No hay memoria suficiente");
    } catch (const std::system_error &err) {
        const std::error_category &categoria = err.code().category();
        // Only the generic and system categories carry errno values. Other categories get the file
        // text below, e.g. std::ios_base::failure, a system_error usually in iostream_category.
        if (categoria == std::generic_category() || categoria == std::system_category())
            return causaDelSistema(err.code().value());
        return QStringLiteral("Error al leer o escribir un fichero");
    } catch (const std::length_error &) {
        return QStringLiteral("Un dato es demasiado grande para la memoria del programa");
    } catch (const std::out_of_range &) {
        return QStringLiteral("Un elemento pedido no existe");
    } catch (const std::invalid_argument &) {
        return QStringLiteral("Un valor no es válido");
    } catch (const std::domain_error &) {
        return QStringLiteral("Un valor está fuera de lo que la operación admite");
    } catch (const std::overflow_error &) {
        return QStringLiteral("Un número es demasiado grande");
    } catch (const std::underflow_error &) {
        return QStringLiteral("Un número es demasiado pequeño");
    } catch (const std::range_error &) {
        return QStringLiteral("Un resultado está fuera de lo que se puede calcular");
    } catch (const std::bad_cast &) {
        return QStringLiteral("Un valor no es del tipo esperado");
    } catch (const std::bad_variant_access &) {
        return QStringLiteral("Falta un valor que la operación necesita");
    } catch (const std::bad_optional_access &) {
        return QStringLiteral("Falta un valor que la operación necesita");
    } catch (const std::bad_function_call &) {
        return QStringLiteral("Falta una parte del programa que la operación necesita");
    } catch (const std::bad_weak_ptr &) {
        return QStringLiteral("Falta una parte del programa que la operación necesita");
    } catch (const std::logic_error &) {
        return QStringLiteral("Error interno del programa");
    } catch (const std::exception &) {
        return QStringLiteral("Error inesperado del programa");
    } catch (...) {
    }
    // Reached only after catch (...), i.e. when the thrown object does not derive from
    // std::exception, e.g. a thrown int.
    return QStringLiteral("error desconocido");
}

} // namespace runtime
