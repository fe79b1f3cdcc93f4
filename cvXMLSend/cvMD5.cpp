/*
 * Computes an MD5 digest and gives it as 32 upper-case hex digits. DigestBytesToHexStr runs the
 * required sequence MD5Init, then MD5Update, then MD5Final, then GetValues over the shared
 * m_state, m_count and m_buffer. MD5Update keeps a partial block in m_buffer across calls.
 * DigestStrToHexStr first maps text to single-byte codes, so unmappable characters are hashed as
 * '?'.
 */
#include "cvMD5.h"

#include "runtime/Ansi.h"

#include <cstring>

namespace cvxml {

namespace {

// Step i of transform adds entry i.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Shift counts are 4..23, so neither shift reaches 32.
constexpr std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

QString cvMD5::DigestStrToHexStr(const QString &text)
{
    return DigestBytesToHexStr(Ansi::fromUnicode(text));
}

QString cvMD5::DigestBytesToHexStr(const QByteArray &bytes)
{
    MD5Init();
    MD5Update(bytes.size(), reinterpret_cast<const unsigned char *>(bytes.constData()));
    MD5Final();
    return GetValues();
}

void cvMD5::MD5Init()
{
    m_count = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
}

void cvMD5::MD5Update(qsizetype count, const unsigned char *bytes)
{
    // Bytes left in the buffer from earlier calls. With used=60 and count=10, four bytes fill and
    // transform the buffer, then six go to its start.
    qsizetype used = qsizetype(m_count % 64);
    m_count += std::uint64_t(count);
    qsizetype i = 0;
    if (used > 0) {
        const qsizetype take = qMin<qsizetype>(64 - used, count);
        std::memcpy(m_buffer + used, bytes, size_t(take));
        i = take;
        if (used + take < 64)
            return;
        transform(m_buffer);
    }
    // Whole blocks are hashed straight from the input without copying.
    for (; i + 64 <= count; i += 64)
        transform(bytes + i);
    if (i < count)
        std::memcpy(m_buffer, bytes + i, size_t(count - i));
}

void cvMD5::MD5Final()
{
    // Taken before padding, because the two MD5Update calls below also add to m_count.
    const std::uint64_t bits = m_count * 8;
    unsigned char padding[72] = {0x80};
    const qsizetype used = qsizetype(m_count % 64);
    // Pads so that eight length bytes end a block. used=10 gives 46, ending at byte 64. used=60
    // gives 60, ending at byte 128. The largest pad is 64, which fits padding's 72.
    const qsizetype padLength = used < 56 ? 56 - used : 120 - used;
    MD5Update(padLength, padding);
    unsigned char length[8];
    // The bit length is appended least significant byte first.
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(bits >> (8 * i));
    MD5Update(8, length);
}

QString cvMD5::GetValues() const
{
    static const char digits[] = "0123456789ABCDEF";
    QString out(32, Qt::Uninitialized);
    QChar *p = out.data();
    // Each word is printed low byte first, so 0x67452301 yields "01234567".
    for (std::uint32_t word : m_state) {
        for (int b = 0; b < 4; ++b) {
            const unsigned byte = (word >> (8 * b)) & 0xFF;
            *p++ = QLatin1Char(digits[byte >> 4]);
            *p++ = QLatin1Char(digits[byte & 15]);
        }
    }
    return out;
}

void cvMD5::transform(const unsigned char block[64])
{
    std::uint32_t x[16];
    // Words are read little-endian from the block.
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[4 * i]) | (std::uint32_t(block[4 * i + 1]) << 8) |
               (std::uint32_t(block[4 * i + 2]) << 16) | (std::uint32_t(block[4 * i + 3]) << 24);
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        std::uint32_t f;
        int g;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        // The four registers rotate each step, and only b takes the new value.
        const std::uint32_t next = b + rotl(a + f + kSine[i] + x[g], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding the block's result to the prior state chains the blocks.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

} // namespace cvxml
