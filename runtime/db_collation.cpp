#include "runtime/db_p.h"

#include <QList>

#include <algorithm>
#include <memory>

namespace db {

namespace {

constexpr int kBusyTimeoutMs = 3000;

// Text comparisons ignore case, accented letters included, as the program expects of its data.
int compareNoCase(void *, int lenA, const void *a, int lenB, const void *b)
{
    // Keys are mostly plain ASCII (numbers, most names): those are compared in place, with the
    // same order as the full comparison below, which only text beyond ASCII needs.
    const auto *pa = static_cast<const unsigned char *>(a);
    const auto *pb = static_cast<const unsigned char *>(b);
    const int n = std::min(lenA, lenB);
    bool ascii = true;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = pa[i];
        unsigned char cb = pb[i];
        if ((ca | cb) & 0x80) {
            ascii = false;
            break;
        }
        if (ca == cb)
            continue;
        if (ca >= 'A' && ca <= 'Z')
            ca = ca - 'A' + 'a';
        if (cb >= 'A' && cb <= 'Z')
            cb = cb - 'A' + 'a';
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (ascii)
        return lenA < lenB ? -1 : (lenA > lenB ? 1 : 0);
    const QString sa = QString::fromUtf8(static_cast<const char *>(a), lenA);
    const QString sb = QString::fromUtf8(static_cast<const char *>(b), lenB);
    return sa.compare(sb, Qt::CaseInsensitive);
}

// UCASE and LCASE (and UPPER, LOWER) for every letter, not only ASCII as SQLite's own.
void mapCase(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool upper)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
    const QByteArray mapped = (upper ? text.toUpper() : text.toLower()).toUtf8();
    sqlite3_result_text(ctx, mapped.constData(), int(mapped.size()), SQLITE_TRANSIENT);
}

void upperCase(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    mapCase(ctx, argc, argv, true);
}

void lowerCase(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    mapCase(ctx, argc, argv, false);
}

// LIKE as the program's statements expect it: "%" and "_" wildcards, case ignored for every
// letter (SQLite's own LIKE only folds ASCII). The pattern may come from a file, so the match
// goes back only to the latest "%" when a run fails: time grows with pattern times text, never
// exponentially with the number of "%".
struct LikePattern
{
    struct Token
    {
        enum { Literal, One, Any } kind;
        uint ch;
    };
    QList<Token> tokens;
    qsizetype patternBytes = 0;
    QByteArray escape; // as SQLite handed it, before folding
};

LikePattern compileLike(const QList<uint> &pattern, uint escape)
{
    LikePattern compiled;
    QList<LikePattern::Token> &tokens = compiled.tokens;
    tokens.reserve(pattern.size());
    for (qsizetype p = 0; p < pattern.size(); ++p) {
        const uint c = pattern.at(p);
        if (escape != 0 && c == escape && p + 1 < pattern.size())
            tokens.append({LikePattern::Token::Literal, pattern.at(++p)});
        else if (c == '%') {
            if (tokens.isEmpty() || tokens.last().kind != LikePattern::Token::Any)
                tokens.append({LikePattern::Token::Any, 0});
        } else if (c == '_')
            tokens.append({LikePattern::Token::One, 0});
        else
            tokens.append({LikePattern::Token::Literal, c});
    }
    return compiled;
}

bool likeMatch(const LikePattern &pattern, const QList<uint> &text)
{
    using Token = LikePattern::Token;
    const QList<Token> &tokens = pattern.tokens;
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype anyAt = -1; // the latest "%" met, and where in the text its run started
    qsizetype anyFrom = 0;
    while (t < text.size()) {
        if (p < tokens.size() && tokens.at(p).kind == Token::Any) {
            anyAt = p++;
            anyFrom = t;
        } else if (p < tokens.size() &&
                   (tokens.at(p).kind == Token::One || tokens.at(p).ch == text.at(t))) {
            ++p;
            ++t;
        } else if (anyAt >= 0) {
            p = anyAt + 1;
            t = ++anyFrom;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens.at(p).kind == Token::Any)
        ++p;
    return p == tokens.size();
}

void likeFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    auto bytesOf = [&](int i) {
        return QByteArray::fromRawData(reinterpret_cast<const char *>(sqlite3_value_text(argv[i])),
                                       sqlite3_value_bytes(argv[i]));
    };
    // Whole characters, so that "_" stands for one letter also beyond the basic plane.
    auto folded = [](const QByteArray &bytes) {
        return QString::fromUtf8(bytes).toCaseFolded().toUcs4();
    };
    // A pattern that stays the same over the rows of a statement (a bound name, say) is folded
    // and read once: a long one would otherwise cost its length again for every row. SQLite
    // keeps what is handed to it only while the argument stays the same.
    const QByteArray escapeBytes = argc == 3 ? bytesOf(2) : QByteArray();
    auto *kept = static_cast<LikePattern *>(sqlite3_get_auxdata(ctx, 0));
    if (!kept || kept->patternBytes != sqlite3_value_bytes(argv[0]) ||
        kept->escape != escapeBytes) {
        uint escape = 0;
        if (argc == 3) {
            const QList<uint> e = folded(escapeBytes);
            if (e.size() != 1) {
                sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = e.at(0);
        }
        auto compiled = std::make_unique<LikePattern>(compileLike(folded(bytesOf(0)), escape));
        compiled->patternBytes = sqlite3_value_bytes(argv[0]);
        compiled->escape = QByteArray(escapeBytes.constData(), escapeBytes.size());
        const bool matched = likeMatch(*compiled, folded(bytesOf(1)));
        // SQLite may drop what it is handed at once, so the match above came first.
        sqlite3_set_auxdata(ctx, 0, compiled.release(),
                            [](void *p) { delete static_cast<LikePattern *>(p); });
        sqlite3_result_int(ctx, matched ? 1 : 0);
        return;
    }
    sqlite3_result_int(ctx, likeMatch(*kept, folded(bytesOf(1))) ? 1 : 0);
}

} // namespace

namespace detail {

int configure(sqlite3 *handle)
{
    sqlite3_extended_result_codes(handle, 1);
    int rc = sqlite3_busy_timeout(handle, kBusyTimeoutMs);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_collation_v2(handle, "NOCASE", SQLITE_UTF8, nullptr, compareNoCase,
                                         nullptr);
    using Fn = void (*)(sqlite3_context *, int, sqlite3_value **);
    const struct
    {
        const char *name;
        int arguments;
        Fn fn;
    } functions[] = {{"UCASE", 1, upperCase}, {"UPPER", 1, upperCase},   {"LCASE", 1, lowerCase},
                     {"LOWER", 1, lowerCase}, {"LIKE", 2, likeFunction}, {"LIKE", 3, likeFunction}};
    const int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    for (const auto &f : functions) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function_v2(handle, f.name, f.arguments, fnFlags, nullptr, f.fn,
                                            nullptr, nullptr, nullptr);
    }
    return rc;
}

} // namespace detail

QString likeLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace db
