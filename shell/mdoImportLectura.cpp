/*
 * Reads an import file in two passes. analizar reads the whole file once: it takes the SHA-1 of
 * every byte, notes whether the file opens with a UTF-8 BOM and whether any CR appears, checks
 * that the bytes form valid UTF-8, and then rewinds. LectorLineas takes that analysis and hands
 * out one line at a time, from the start or from a given offset. A line ends at CR, or at LF only
 * in files with no CR at all. campos then splits each line into fields.
 */
#include "shell/mdoImport_p.h"

#include <QCryptographicHash>

// The reading of an import's file: its encoding and line ends, then its lines and their fields.

namespace importacion {

Analisis analizar(QFile &file)
{
    Analisis a;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    int pendientes = 0; // continuation bytes still expected
    // minimo is the smallest code point the sequence's length may carry, so overlong forms are
    // refused: C0 80 decodes to 0, which is below 0x80.
    unsigned minimo = 0, valor = 0;
    bool primero = true;
    for (;;) {
        const QByteArray bloque = file.read(64 * 1024);
        if (bloque.isEmpty())
            break;
        hash.addData(bloque);
        if (primero)
            a.bom = bloque.startsWith("\xEF\xBB\xBF");
        primero = false;
        if (!a.hayCR)
            a.hayCR = bloque.contains('\r');
        // pendientes and valor outlive each block, so a sequence split across two blocks is still
        // checked. After the first bad byte only the hashing goes on.
        for (qsizetype i = 0; a.utf8 && i < bloque.size(); ++i) {
            const auto b = static_cast<unsigned char>(bloque.at(i));
            if (pendientes > 0) {
                if ((b & 0xC0) != 0x80) {
                    a.utf8 = false;
                    break;
                }
                valor = (valor << 6) | (b & 0x3F);
                if (--pendientes == 0 &&
                    (valor < minimo || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)))
                    a.utf8 = false;
            } else if (b >= 0x80) {
                if ((b & 0xE0) == 0xC0) {
                    pendientes = 1, minimo = 0x80, valor = b & 0x1F;
                } else if ((b & 0xF0) == 0xE0) {
                    pendientes = 2, minimo = 0x800, valor = b & 0x0F;
                } else if ((b & 0xF8) == 0xF0) {
                    pendientes = 3, minimo = 0x10000, valor = b & 0x07;
                } else {
                    a.utf8 = false;
                }
            }
        }
    }
    // A file that ends inside a multibyte sequence is not UTF-8.
    a.utf8 = a.utf8 && pendientes == 0;
    a.sha1 = hash.result().toHex();
    // Rewinds so the file can be read again from its first byte.
    file.seek(0);
    return a;
}

LectorLineas::LectorLineas(QFile &file, const Analisis &a, qint64 desde)
    : m_file(file), m_finLF(!a.hayCR)
{
    if (desde <= 0) {
        m_file.seek(0);
        if (a.bom)
            m_file.read(3);
        m_base = m_file.pos();
        return;
    }
    // A line handed out last ended at a CR: a LF right after it belongs to that line end.
    char antes = 0;
    m_file.seek(desde - 1);
    m_file.getChar(&antes);
    m_saltarLF = !m_finLF && antes == '\r';
    m_base = desde;
}

bool LectorLineas::siguiente(QByteArray &linea)
{
    for (;;) {
        for (; m_scan < m_buffer.size(); ++m_scan) {
            const char c = m_buffer.at(m_scan);
            if (m_saltarLF) {
                m_saltarLF = false;
                if (c == '\n') {
                    m_pos = m_scan + 1;
                    continue;
                }
            }
            // In a file with CRs, a LF that does not follow a CR stays inside the line's text.
            if (c != '\r' && !(m_finLF && c == '\n'))
                continue;
            const qsizetype inicio = m_pos;
            m_pos = m_scan + 1;
            m_saltarLF = c == '\r';
            // A stretch made only of LFs, such as the second LF in "\r\n\n\r", yields no line.
            if (vacia(inicio, m_scan))
                continue;
            linea = m_buffer.mid(inicio, m_scan - inicio);
            // The return skips the loop's own increment, so the scan steps past the line end here.
            ++m_scan;
            return true;
        }
        // Drops the bytes already handed out. m_base grows by the same amount, so m_base plus
        // m_pos stays the file offset of the next line.
        m_buffer.remove(0, m_pos);
        m_base += m_pos;
        m_scan -= m_pos;
        m_pos = 0;
        if (m_fin) {
            // The last line may have no line end. It is still returned, but counts as no line if
            // it is empty or holds only LFs.
            const bool hay = !vacia(0, m_buffer.size());
            linea = m_buffer;
            m_base += m_buffer.size();
            m_buffer.clear();
            m_scan = 0;
            return hay;
        }
        const QByteArray bloque = m_file.read(kBloque);
        if (bloque.isEmpty())
            m_fin = true;
        else
            m_buffer.append(bloque);
    }
}

// A stray LF between two line ends in a Windows file makes no line of its own.
bool LectorLineas::vacia(qsizetype desde, qsizetype hasta) const
{
    for (qsizetype i = desde; i < hasta; ++i) {
        if (m_buffer.at(i) != '\n')
            return false;
    }
    return true;
}

// Splits one line at ";" into at most three fields; the last keeps any further ";".
QStringList campos(const QString &linea)
{
    // "1;600;a;b" gives "1", "600" and "a;b".
    const qsizetype a = linea.indexOf(QLatin1Char(';'));
    if (a < 0)
        return {linea};
    const qsizetype b = linea.indexOf(QLatin1Char(';'), a + 1);
    if (b < 0)
        return {linea.left(a), linea.mid(a + 1)};
    return {linea.left(a), linea.mid(a + 1, b - a - 1), linea.mid(b + 1)};
}

} // namespace importacion
