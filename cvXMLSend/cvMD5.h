#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace cvxml {

// MD5 message digest (RFC 1321) of a text taken as its Windows-1252 bytes.
class cvMD5
{
public:
    // 32 upper-case hexadecimal digits.
    QString DigestStrToHexStr(const QString &text);
    // The same over bytes given as they are.
    QString DigestBytesToHexStr(const QByteArray &bytes);

    void MD5Init();
    void MD5Update(qsizetype count, const unsigned char *bytes);
    void MD5Final();
    QString GetValues() const;

private:
    void transform(const unsigned char block[64]);

    std::uint32_t m_state[4] = {};
    std::uint64_t m_count = 0;
    unsigned char m_buffer[64] = {};
};

} // namespace cvxml
