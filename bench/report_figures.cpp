// Reads the Google Benchmark JSON files of one ./dev bench run and prints every figure of
// figures.txt beside its bound, saying which fall short. Exit status 1 when one does.
//
// A term names one measurement: binary:benchmark:field, where the benchmark's name is given
// without the "/iterations:N", "/repeats:N", "/min_time:T", "/real_time" and "/manual_time"
// parts the library adds, and field is real_time or cpu_time (in milliseconds, whatever unit the
// benchmark reports in) or the name of a counter (items_per_second, or one of the benchmark's
// own). A benchmark run several times gives the median of its runs. An expression is terms and
// numbers joined by "*" and "/", left to right.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Every run of every benchmark, by "binary:benchmark".
using Runs = QMap<QString, QList<QJsonObject>>;

// Strips the parts the library adds, including "/threads:N", so "BM_Foo/8/iterations:1/real_time"
// becomes "BM_Foo/8".
QString plainName(QString name)
{
    static const QRegularExpression added(
        QStringLiteral("/(iterations|repeats|min_time|threads):[^/]*|/real_time|/manual_time"));
    return name.remove(added);
}

// Maps each "binary:benchmark" to its runs. The binary is the JSON file's name without its last
// extension, so "bench_x.json" gives "bench_x". A file that cannot be opened is skipped, and one
// that is not a JSON object adds nothing.
Runs readResults(const QString &folder)
{
    Runs runs;
    const QDir dir(folder);
    for (const QString &file : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString binary = QFileInfo(file).completeBaseName();
        const QJsonArray benchmarks = QJsonDocument::fromJson(f.readAll())
                                          .object()
                                          .value(QStringLiteral("benchmarks"))
                                          .toArray();
        for (const QJsonValue &v : benchmarks) {
            const QJsonObject b = v.toObject();
            // A run that failed gives no figure.
            if (b.value(QStringLiteral("error_occurred")).toBool())
                continue;
            const QString runType = b.value(QStringLiteral("run_type")).toString();
            const QString aggregate = b.value(QStringLiteral("aggregate_name")).toString();
            // Single runs, or the median where only the aggregates were reported.
            if (runType == QLatin1String("aggregate") && aggregate != QLatin1String("median"))
                continue;
            const QString name = plainName(b.value(QStringLiteral("run_name")).toString());
            runs[binary + QLatin1Char(':') + name].append(b);
        }
    }
    // Where both single runs and their median are there, the median stands for them.
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        QList<QJsonObject> medians;
        for (const QJsonObject &b : *it)
            if (b.value(QStringLiteral("run_type")).toString() == QLatin1String("aggregate"))
                medians << b;
        if (!medians.isEmpty())
            *it = medians;
    }
    return runs;
}

// Converts a time to milliseconds; 2500000 "ns" gives 2.5. Milliseconds and any unit it does not
// know pass through unchanged.
double toMilliseconds(double value, const QString &unit)
{
    if (unit == QLatin1String("ns"))
        return value / 1e6;
    if (unit == QLatin1String("us"))
        return value / 1e3;
    if (unit == QLatin1String("s"))
        return value * 1e3;
    return value;
}

// Splits at the last colon, so a benchmark name may hold colons: "bench_x:BM_Foo/0:real_time"
// looks up "bench_x:BM_Foo/0" and reads "real_time". With no colon, or an unknown key, the result
// is empty.
std::optional<double> measurement(const Runs &runs, const QString &term)
{
    const qsizetype colon = term.lastIndexOf(QLatin1Char(':'));
    const auto it = runs.find(term.left(colon));
    if (colon < 0 || it == runs.end())
        return std::nullopt;
    const QString field = term.mid(colon + 1);
    QList<double> values;
    for (const QJsonObject &b : *it) {
        const QJsonValue v = b.value(field);
        // Runs that do not hold the field as a number are skipped, so a counter missing from some
        // runs uses the runs that have it.
        if (!v.isDouble())
            continue;
        const bool time = field == QLatin1String("real_time") || field == QLatin1String("cpu_time");
        values << (time ? toMilliseconds(v.toDouble(),
                                         b.value(QStringLiteral("time_unit")).toString())
                        : v.toDouble());
    }
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // Median of the values: for {2, 4, 6, 8} it is the mean of the two middle values, (4 + 6) / 2
    // = 5.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Reads tokens separated by spaces, so operators must stand apart from terms. There is no
// precedence: "a / b * 2" is (a / b) * 2. An operator before the first value, or after the last,
// changes nothing. An empty expression gives a lone empty token, which is not a term, so the
// result is empty.
std::optional<double> evaluate(const Runs &runs, const QString &expression)
{
    const QStringList tokens = expression.simplified().split(QLatin1Char(' '));
    std::optional<double> result;
    QChar op = QLatin1Char('*');
    for (const QString &token : tokens) {
        if (token == QLatin1String("*") || token == QLatin1String("/")) {
            op = token.at(0);
            continue;
        }
        bool isNumber = false;
        // A token that parses as a number is a constant; anything else is a measurement.
        double value = token.toDouble(&isNumber);
        if (!isNumber) {
            const std::optional<double> m = measurement(runs, token);
            // One missing term leaves the whole expression unmeasured.
            if (!m)
                return std::nullopt;
            value = *m;
        }
        result = !result ? value : op == QLatin1Char('*') ? *result * value : *result / value;
    }
    return result;
}

QString number(double v)
{
    // Values of 100 and up print with no decimals, so 1234.56 becomes "1235". Smaller values print
    // with three significant digits: 12.345 becomes "12.3" and 0.012345 becomes "0.0123".
    return v >= 100 ? QString::number(v, 'f', 0) : QString::number(v, 'g', 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Exit status 2 marks a usage or input error, as distinct from 1 for figures that fall short
    // or were not measured.
    if (argc != 3) {
        std::fprintf(stderr, "usage: report_figures FIGURES_FILE RESULTS_FOLDER\n");
        return 2;
    }
    QFile figures(QString::fromLocal8Bit(argv[1]));
    if (!figures.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const Runs runs = readResults(QString::fromLocal8Bit(argv[2]));

    struct Row
    {
        QString figure, measured, bound, result;
    };
    QList<Row> rows;
    int shortOf = 0, missing = 0, floors = 0;
    QTextStream in(&figures);
    // Blank lines and lines starting with '#' are skipped. Any other line must have exactly five
    // '|' fields, or the program stops with status 2.
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // figure | value | <= or >= | bound | unit
        const QStringList f = line.split(QLatin1Char('|'));
        if (f.size() != 5) {
            std::fprintf(stderr, "not a figure line: %s\n", qPrintable(line));
            return 2;
        }
        const QString op = f.at(2).trimmed(), unit = f.at(4).trimmed();
        const std::optional<double> value = evaluate(runs, f.at(1));
        Row row{f.at(0).trimmed(), {}, {}, {}};
        // A figure others are measured against, with no bound of its own.
        if (op == QLatin1String("floor")) {
            row.measured = value ? number(*value) + QLatin1Char(' ') + unit : QStringLiteral("-");
            row.bound = QStringLiteral("(floor)");
            row.result = value ? QString() : QStringLiteral("NOT MEASURED");
            missing += value ? 0 : 1;
            ++floors;
            rows << row;
            continue;
        }
        const std::optional<double> bound = evaluate(runs, f.at(3));
        row.bound = op + QLatin1Char(' ') + (bound ? number(*bound) : QStringLiteral("?")) +
                    QLatin1Char(' ') + unit;
        // The row is unmeasured when either side has no value.
        if (!value || !bound) {
            row.measured = QStringLiteral("-");
            row.result = QStringLiteral("NOT MEASURED");
            ++missing;
        } else {
            row.measured = number(*value) + QLatin1Char(' ') + unit;
            // Any operator other than "<=" and "floor" is checked as ">=".
            const bool ok = op == QLatin1String("<=") ? *value <= *bound : *value >= *bound;
            row.result = ok ? QStringLiteral("ok") : QStringLiteral("SHORT");
            shortOf += ok ? 0 : 1;
        }
        rows << row;
    }

    // The widths start at the lengths of the column titles, "Figure", "Measured" and "Bound", and
    // grow to fit the longest cell.
    qsizetype w[3] = {6, 8, 5};
    for (const Row &r : rows) {
        w[0] = std::max(w[0], r.figure.size());
        w[1] = std::max(w[1], r.measured.size());
        w[2] = std::max(w[2], r.bound.size());
    }
    QTextStream out(stdout);
    const auto print = [&](const QString &a, const QString &b, const QString &c, const QString &d) {
        out << a.leftJustified(w[0]) << "  " << b.rightJustified(w[1]) << "  "
            << c.leftJustified(w[2]) << "  " << d << '\n';
    };
    out << '\n';
    print(QStringLiteral("Figure"), QStringLiteral("Measured"), QStringLiteral("Bound"),
          QStringLiteral("Result"));
    print(QString(w[0], QLatin1Char('-')), QString(w[1], QLatin1Char('-')),
          QString(w[2], QLatin1Char('-')), QStringLiteral("------"));
    for (const Row &r : rows)
        print(r.figure, r.measured, r.bound, r.result);
    // Floor rows are left out of the count of bounded figures.
    out << '\n'
        << rows.size() - floors - shortOf - missing << " of " << rows.size() - floors
        << " bounded figures within bounds";
    if (shortOf)
        out << ", " << shortOf << " short";
    if (missing)
        out << ", " << missing << " not measured";
    out << ".\n";
    // Status 1 when any figure falls short or was not measured, 0 otherwise.
    return shortOf || missing ? 1 : 0;
}
